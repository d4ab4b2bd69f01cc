// For tests: the words of a display list with the jumps over in-list memory followed, the draws
// it holds and the textured vertices the HUD writes.
#pragma once
#include <cstdint>
#include <vector>

namespace hudtest {

struct Draw {
  uint32_t prim, count, type;
  uintptr_t vertices;
};

// The list's words with the jumps over in-list memory followed, and its draws.
struct Walk {
  std::vector<uint32_t> words;
  std::vector<Draw> draws;
};
inline Walk WalkList(const uint32_t* begin, const uint32_t* end) {
  Walk out;
  uint32_t base = 0, vaddr = 0, vtype = 0;
  for (const uint32_t* p = begin; p < end; ++p) {
    const uint32_t cmd = *p >> 24, arg = *p & 0xFFFFFFu;
    if (cmd == 0x10) base = (arg >> 16) << 24;
    if (cmd == 0x08) {
      p = reinterpret_cast<const uint32_t*>(uintptr_t(base | arg)) - 1;
      continue;
    }
    out.words.push_back(*p);
    if (cmd == 0x01) vaddr = base | arg;
    if (cmd == 0x12) vtype = arg;
    if (cmd == 0x04) out.draws.push_back({arg >> 16 & 7, arg & 0xFFFF, vtype, vaddr});
  }
  return out;
}

struct TexturedVertex {
  uint16_t u, v;
  uint32_t colour;
  int16_t x, y, z, pad;
};

// The textured draws (glyphs, sprites) whose first corner lies within the bounds, edges included.
inline int TexturedDrawsWithin(const Walk& w, int left, int top, int right, int bottom) {
  int n = 0;
  for (const Draw& d : w.draws) {
    if (!(d.type & 3u)) continue;
    const auto* v = reinterpret_cast<const TexturedVertex*>(d.vertices);
    n += v[0].x >= left && v[0].x <= right && v[0].y >= top && v[0].y <= bottom;
  }
  return n;
}

}  // namespace hudtest
