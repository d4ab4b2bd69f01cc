// The display-list processor: queue, flow commands, register state, vertex decoding, transform,
// lighting, clipping and primitive assembly. Pixels are made in ge_raster.cpp.
#include "platform/ge/ge.h"

#include <emmintrin.h>
#include <link.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdarg>
#include <cstddef>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

#include "platform/ge/ge_internal.h"
#include "platform/memmap/memmap.h"

namespace ge {

// Runs display lists: words are fetched from the list at the front of a queue, state commands go
// into one shared register file, and draw commands turn vertices into screen-space primitives for
// the rasteriser. Calls that queue a list, move its stall address or continue it take the queue's
// lock and run lists on the caller's own thread until the queue is empty or its front list stalls
// or pauses. A draw checks its memory, gathers its state, transforms its vertices into a shared
// array and assembles them, sharing large draws among workers. Draws may be recorded and
// rasterised later, so they are flushed before callbacks run, before a run returns and before
// memory they may have written is read as vertices, indices or a palette.
Regs g_regs;

namespace {

constexpr uint32_t kAddrMask = 0x1FFFFFFFu;
constexpr uint32_t kMaxFaults = 256;

void (*g_reportHook)(const char*) = nullptr;
// A fault is reported once for each pair of kind and command address, so a list that is run again
// every frame does not repeat its messages. Reset empties the set.
std::set<std::pair<uint32_t, uint32_t>> g_faults;  // (kind hash, address)
FILE* g_trace = nullptr;
uint64_t g_commandCount = 0;

// A half-open span of addresses: lo belongs to it, hi does not.
struct Range {
  uint32_t lo, hi;
};
std::vector<Range> g_images;  // program images below 0x10000000
std::mutex g_imageMutex;

// Called by dl_iterate_phdr for each loaded object. It keeps the loadable segments that end at or
// below 0x10000000, so the narrowing to 32 bits loses nothing. Returning zero lets the walk go on
// to the next object.
int CollectImage(dl_phdr_info* info, size_t, void* out) {
  auto* v = static_cast<std::vector<Range>*>(out);
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const auto& ph = info->dlpi_phdr[i];
    if (ph.p_type != PT_LOAD) continue;
    uint64_t lo = uint64_t(info->dlpi_addr) + ph.p_vaddr;
    uint64_t hi = lo + ph.p_memsz;
    if (hi <= 0x10000000u) v->push_back({uint32_t(lo), uint32_t(hi)});
  }
  return 0;
}

// The loader's counts of objects ever loaded and unloaded: the image set is gathered again only
// when one of them has moved, so a refused draw costs no walk over the loaded objects.
struct LoadCounts {
  unsigned long long adds = 0, subs = 0;
  bool operator==(const LoadCounts&) const = default;
};
LoadCounts g_imageCounts;
bool g_imagesKnown = false;

// The size tells whether the C library's structure is long enough to hold the two counters. When
// it is not, both counts stay zero, which ReadableRange takes as unknown. The nonzero return value
// ends the walk after the first object.
int ReadLoadCounts(dl_phdr_info* info, size_t size, void* out) {
  auto* c = static_cast<LoadCounts*>(out);
  if (size >= offsetof(dl_phdr_info, dlpi_subs) + sizeof info->dlpi_subs) {
    c->adds = info->dlpi_adds;
    c->subs = info->dlpi_subs;
  }
  return 1;  // the counts are the same in every entry
}

// The span has to fit inside a single segment; one that runs from a segment into its neighbour is
// refused. The end is computed in 64 bits so that an address near the top of the range cannot
// wrap.
bool InImages(uint32_t a, uint32_t size) {
  uint64_t end = uint64_t(a) + size;
  for (const Range& r : g_images)
    if (a >= r.lo && end <= r.hi) return true;
  return false;
}

}  // namespace

namespace {

// Tests an address, without its top three bits, from the cheapest check to the dearest: console
// memory, memory of a replay, the segments already gathered, and last a fresh walk over the loaded
// objects. From 0x10000000 upward nothing but console memory is accepted.
bool ReadableRange(uint32_t addr, uint32_t size) {
  uint32_t a = addr & kAddrMask;
  if (uint64_t(a) + size > 0x20000000u) return false;
  if (plat::IsConsoleMemory(a, size)) return true;
  if (a >= 0x10000000u) return false;
  if (ReplayReadable(a, size)) return true;
  std::lock_guard<std::mutex> lock(g_imageMutex);
  if (g_imagesKnown && InImages(a, size)) return true;
  // A module may have been loaded or unloaded since the last look.
  LoadCounts now;
  dl_iterate_phdr(ReadLoadCounts, &now);
  // With unchanged counts a new walk would find the same segments, so the refusal stands. A count
  // of zero means the loader gave no counters, and then each miss gathers the segments again.
  if (g_imagesKnown && now == g_imageCounts && now.adds != 0) return false;
  g_images.clear();
  dl_iterate_phdr(CollectImage, &g_images);
  g_imageCounts = now;
  g_imagesKnown = true;
  return InImages(a, size);
}

}  // namespace

// Tests a range and, while reads are being recorded, also notes it as read. Code about to read
// list data goes through here and not through ReadableRange, or the recording would lack those
// bytes.
bool Readable(uint32_t addr, uint32_t size) {
  if (!ReadableRange(addr, size)) return false;
  if (g_recordReads) RecordRead(addr, size);
  return true;
}

// The kind is reduced to a 32-bit FNV-1a hash, so the set holds no strings. The extra format
// arguments are appended to the common text and cut off at the end of the line buffer. The 256th
// distinct fault is replaced by the closing notice, and later ones return before they are
// formatted.
void Fault(const char* kind, uint32_t cmdAddr, uint32_t word, const char* fmt, ...) {
  uint32_t h = 2166136261u;
  for (const char* p = kind; *p; ++p) h = (h ^ uint8_t(*p)) * 16777619u;
  if (g_faults.size() >= kMaxFaults) return;
  if (!g_faults.insert({h, cmdAddr}).second) return;
  char line[256];
  int n = std::snprintf(line, sizeof line, "ge: %s: command 0x%02X (0x%08X) at 0x%08X", kind,
                        word >> 24, word, cmdAddr);
  if (fmt && n > 0 && n < int(sizeof line)) {
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(line + n, sizeof line - n, fmt, ap);
    va_end(ap);
  }
  if (g_faults.size() == kMaxFaults) std::snprintf(line, sizeof line, "ge: too many faults; further ones are not reported");
  if (g_reportHook)
    g_reportHook(line);
  else
    std::fprintf(stderr, "%s\n", line);
}

namespace {

// ---------------------------------------------------------------------------------------------
// Command table

bool g_known[256];

// Marks the opcodes that Execute may store in its default case. One that is left unmarked is
// reported there as unknown and its argument is dropped, so a new state command has to be added
// here as well.
void InitKnown() {
  static const uint8_t kState[] = {
      CMD_NOP, CMD_VADDR, CMD_IADDR, CMD_PRIM, CMD_BEZIER, CMD_SPLINE, CMD_JUMP, CMD_CALL, CMD_RET,
      CMD_END, CMD_SIGNAL, CMD_FINISH, CMD_BASE, CMD_VTYPE, CMD_LIGHTING, CMD_CLIP, CMD_CULL,
      CMD_TEXTURE, CMD_FOG, CMD_DITHER, CMD_BLEND, CMD_ATEST, CMD_ZTEST, CMD_STEST, CMD_CTEST,
      CMD_BONE_SEL, CMD_BONE_DATA, CMD_PATCH_DIV, CMD_PATCH_PRIM, CMD_PATCH_FACE, CMD_WORLD_SEL,
      CMD_WORLD_DATA, CMD_VIEW_SEL, CMD_VIEW_DATA, CMD_PROJ_SEL, CMD_PROJ_DATA, CMD_TEXMTX_SEL,
      CMD_TEXMTX_DATA, CMD_SHADE, CMD_COLOR_MATERIAL, CMD_EMISSIVE, CMD_MAT_AMBIENT,
      CMD_MAT_DIFFUSE, CMD_MAT_SPECULAR, CMD_MAT_ALPHA, CMD_SPEC_POWER, CMD_AMBIENT,
      CMD_AMBIENT_ALPHA, CMD_LIGHT_MODE, CMD_FRONT_FACE, CMD_FBP, CMD_FBW, CMD_ZBP, CMD_ZBW,
      CMD_CLUT_ADDR, CMD_CLUT_ADDR_HI, CMD_TEX_MAP, CMD_TEX_SHADE, CMD_TEX_MODE, CMD_TEX_FORMAT,
      CMD_CLUT_LOAD, CMD_CLUT_MODE, CMD_TEX_FILTER, CMD_TEX_WRAP, CMD_TEX_LEVEL, CMD_TEX_FUNC,
      CMD_TEX_ENV, CMD_TEX_FLUSH, CMD_TEX_SYNC, CMD_FOG_FAR, CMD_FOG_RANGE, CMD_FOG_COLOR, CMD_PSM,
      CMD_CLEAR, CMD_SCISSOR1, CMD_SCISSOR2, CMD_CTEST_FUNC, CMD_CTEST_REF, CMD_CTEST_MASK,
      CMD_ATEST_FUNC, CMD_STEST_FUNC, CMD_STEST_OP, CMD_ZTEST_FUNC, CMD_BLEND_FUNC, CMD_BLEND_FIXA,
      CMD_BLEND_FIXB, CMD_ZMASK};
  for (uint8_t c : kState) g_known[c] = true;
  for (int c = CMD_LIGHT0; c < CMD_LIGHT0 + 4; ++c) g_known[c] = true;
  for (int c = CMD_VP_XSCALE; c <= CMD_OFFSET_Y; ++c) g_known[c] = true;
  // This loop and the viewport one depend on the numeric order of the opcodes: whatever lies
  // between the two ends counts as known.
  for (int c = CMD_LIGHT_TYPE0; c < CMD_FRONT_FACE; ++c) g_known[c] = true;
  for (int c = CMD_TEX_ADDR0; c < CMD_TEX_ADDR0 + 16; ++c) g_known[c] = true;
  for (int c = CMD_TEX_SIZE0; c < CMD_TEX_SIZE0 + 8; ++c) g_known[c] = true;
  for (int c = CMD_DITHER0; c < CMD_DITHER0 + 4; ++c) g_known[c] = true;
}

// ---------------------------------------------------------------------------------------------
// Vertices

struct Layout {
  // Bytes from one vertex to the next, morph targets included. Among the offsets below, -1 means
  // that the vertex has no such field.
  int size = 0;
  int wOff = -1, wFmt = 0, wCount = 0;
  int tOff = -1, tFmt = 0;
  int cOff = -1, cFmt = 0;
  int nOff = -1, nFmt = 0;
  int pOff = 0, pFmt = 0;
  bool through = false;
};

// Rounds v up to a multiple of a, which must be a power of two: Align(5, 4) gives 8.
int Align(int v, int a) { return (v + a - 1) & ~(a - 1); }

// Lays the fields out in the fixed order weights, texture, colour, normal, position, each aligned
// to its own component size. With 8-bit texture coordinates, a 32-bit colour and 16-bit positions,
// they start at 0, 4 and 8, and the end at 14 is rounded up to a size of 16.
Layout MakeLayout(uint32_t vt) {
  static const int kSize[4] = {0, 1, 2, 4};
  static const int kColorSize[8] = {0, 0, 0, 0, 2, 2, 2, 4};
  Layout l;
  int off = 0, maxAlign = 1;
  auto place = [&](int compSize, int count) {
    off = Align(off, compSize);
    int at = off;
    off += compSize * count;
    if (compSize > maxAlign) maxAlign = compSize;
    return at;
  };
  l.wFmt = (vt >> VT_WEIGHT_SHIFT) & 3;
  if (l.wFmt) {
    l.wCount = ((vt >> VT_WCOUNT_SHIFT) & 7) + 1;
    l.wOff = place(kSize[l.wFmt], l.wCount);
  }
  l.tFmt = (vt >> VT_TEX_SHIFT) & 3;
  if (l.tFmt) l.tOff = place(kSize[l.tFmt], 2);
  l.cFmt = (vt >> VT_COLOR_SHIFT) & 7;
  // Colour formats without a size are treated as no colour at all, so DecodeVertex falls back to
  // the material.
  if (kColorSize[l.cFmt]) l.cOff = place(kColorSize[l.cFmt], 1);
  else l.cFmt = 0;
  l.nFmt = (vt >> VT_NORMAL_SHIFT) & 3;
  if (l.nFmt) l.nOff = place(kSize[l.nFmt], 3);
  l.pFmt = (vt >> VT_POS_SHIFT) & 3;
  // Position is the one field that is never absent: format 0 is laid out and read as floats.
  l.pOff = place(l.pFmt ? kSize[l.pFmt] : 4, 3);
  if (!l.pFmt) l.pFmt = 3;
  // Padding to the largest component keeps the fields aligned in every following vertex, not just
  // in the first.
  l.size = Align(off, maxAlign);
  int morph = ((vt >> 18) & 7) + 1;  // morph targets are stored but only the first one is used
  l.size *= morph;
  l.through = (vt & VT_THROUGH) != 0;
  return l;
}

// A decoded vertex in model space.
struct MVert {
  float pos[3];
  float nrm[3];
  float uv[2];
  // Channels run from 0 to 255 here and in the later stages, not from 0 to 1.
  float col[4];
  // Only the first wCount weights are written by DecodeVertex; the rest hold nothing meaningful.
  float w[8];
};

// Format 1 is bytes, 2 is 16-bit integers, and others are read as floats, which ignore both the
// scales and the sign flag. The copies through memcpy make the read valid at whatever alignment
// the list's data has.
inline float ReadComp(const uint8_t* p, int fmt, int i, bool isSigned, float scale8, float scale16) {
  switch (fmt) {
    case 1: return isSigned ? float(int8_t(p[i])) * scale8 : float(p[i]) * scale8;
    case 2: {
      uint16_t v;
      std::memcpy(&v, p + 2 * i, 2);
      return isSigned ? float(int16_t(v)) * scale16 : float(v) * scale16;
    }
    default: {
      float f;
      std::memcpy(&f, p + 4 * i, 4);
      return f;
    }
  }
}

// The top bits are repeated in the low ones so that full scale reaches 255: a five-bit 31 becomes
// 248 | 7 and a six-bit 63 becomes 252 | 3, both 255.
inline void Expand565(uint32_t v, float* c) {
  uint32_t r = v & 31, g = (v >> 5) & 63, b = (v >> 11) & 31;
  c[0] = float((r << 3) | (r >> 2));
  c[1] = float((g << 2) | (g >> 4));
  c[2] = float((b << 3) | (b >> 2));
  c[3] = 255.f;
}
inline void Expand5551(uint32_t v, float* c) {
  uint32_t r = v & 31, g = (v >> 5) & 31, b = (v >> 10) & 31;
  c[0] = float((r << 3) | (r >> 2));
  c[1] = float((g << 3) | (g >> 2));
  c[2] = float((b << 3) | (b >> 2));
  c[3] = (v & 0x8000) ? 255.f : 0.f;
}
// Multiplying by 17 repeats the four bits in both halves of the byte, so 15 becomes 255.
inline void Expand4444(uint32_t v, float* c) {
  for (int i = 0; i < 4; ++i) c[i] = float(((v >> (4 * i)) & 15) * 17);
}
inline void Expand8888(uint32_t v, float* c) {
  for (int i = 0; i < 4; ++i) c[i] = float((v >> (8 * i)) & 255);
}

// A command has 24 bits of argument, so alpha comes from a register of its own. Red is the lowest
// byte.
inline void ColorFromWord(uint32_t rgb, uint32_t alpha, float* c) {
  c[0] = float(rgb & 255);
  c[1] = float((rgb >> 8) & 255);
  c[2] = float((rgb >> 16) & 255);
  c[3] = float(alpha & 255);
}

// Reads one vertex into floats. Integer texture coordinates and positions are scaled to units, so
// 64 in a byte gives 0.5, but in through mode they stay the texels and pixels they are. Without a
// colour the vertex takes the material's ambient colour and alpha, and without a normal it takes
// +z. TransformLanes makes the same choices for four vertices and has to be changed together with
// this.
void DecodeVertex(const Layout& l, const uint8_t* v, MVert& m) {
  const bool t = l.through;
  for (int i = 0; i < l.wCount; ++i) m.w[i] = ReadComp(v + l.wOff, l.wFmt, i, false, 1.f / 128, 1.f / 32768);
  if (l.tOff >= 0) {
    float s8 = t ? 1.f : 1.f / 128, s16 = t ? 1.f : 1.f / 32768;
    m.uv[0] = ReadComp(v + l.tOff, l.tFmt, 0, false, s8, s16);
    m.uv[1] = ReadComp(v + l.tOff, l.tFmt, 1, false, s8, s16);
  } else {
    m.uv[0] = m.uv[1] = 0;
  }
  if (l.cOff >= 0) {
    const uint8_t* p = v + l.cOff;
    if (l.cFmt == 7) {
      uint32_t w;
      std::memcpy(&w, p, 4);
      Expand8888(w, m.col);
    } else {
      uint16_t w;
      std::memcpy(&w, p, 2);
      if (l.cFmt == 4) Expand565(w, m.col);
      else if (l.cFmt == 5) Expand5551(w, m.col);
      else Expand4444(w, m.col);
    }
  } else {
    const Regs& r = g_regs;
    ColorFromWord(r.r[CMD_MAT_AMBIENT], r.r[CMD_MAT_ALPHA], m.col);
  }
  if (l.nOff >= 0) {
    for (int i = 0; i < 3; ++i) m.nrm[i] = ReadComp(v + l.nOff, l.nFmt, i, true, 1.f / 128, 1.f / 32768);
  } else {
    m.nrm[0] = m.nrm[1] = 0;
    m.nrm[2] = 1;
  }
  if (t) {
    // Screen coordinates: x and y signed, depth unsigned.
    m.pos[0] = ReadComp(v + l.pOff, l.pFmt, 0, true, 1.f, 1.f);
    m.pos[1] = ReadComp(v + l.pOff, l.pFmt, 1, true, 1.f, 1.f);
    m.pos[2] = ReadComp(v + l.pOff, l.pFmt, 2, false, 1.f, 1.f);
  } else {
    for (int i = 0; i < 3; ++i) m.pos[i] = ReadComp(v + l.pOff, l.pFmt, i, true, 1.f / 128, 1.f / 32768);
  }
}

// ---------------------------------------------------------------------------------------------
// Transform and lighting

// A vertex in clip space with its attributes (not yet divided by w).
struct CVert {
  float c[4];
  // Texture u, v and q, four colour channels from 0 to 255, and the fog factor, indexed by the A_
  // constants.
  float a[A_COUNT];
};

// The state of one draw, gathered once before its vertices are made. The transform still reads
// bones, the world and texture matrices and some light registers straight from g_regs, so the
// registers must not change until the last vertex is done.
struct DrawCtx {
  Layout l;
  bool lighting;
  bool fog;
  int mapMode, mapSrc;
  float texW, texH;
  float su, sv, ou, ov;
  float wvp[16];  // world x view x projection (4x4, row vectors)
  float wv[12];
  float eye[3];
  float fogFar, fogRange;
  // The lighting state, the same for every vertex of a draw: gathered once per draw with the very
  // operations LightVertex made per vertex, so every lit colour keeps its bits.
  struct Light {
    // Kind 0 is a directional light, 2 a spot light, and the others are point lights. Components 1
    // adds a specular term, while 2 raises the diffuse term itself to the specular power.
    int comps, kind;
    float L[3];  // directional: the normalised direction; else the position
    float k0, k1, k2;
    float sd[3], cut, spotExp;  // spot: normalised direction, cut-off, exponent
    float la[3], ld[3], ls[3];  // colours / 255
  };
  float ma[4], md[4], ms[4];  // material colours 0..255 (a vertex colour may replace them)
  float ma255[3], md255[3], ms255[3], me255[3], ga255[3], gaAlpha;
  uint32_t colorMaterial;
  float power;
  Light lights[4];
  int lightCount;
};

// out must not be p, because p is still read after the first component has been written.
inline void Mul43(const float* p, const float* m, float* out) {  // (p,1) x 4x3
  for (int j = 0; j < 3; ++j) out[j] = p[0] * m[j] + p[1] * m[3 + j] + p[2] * m[6 + j] + m[9 + j];
}
inline void Mul33(const float* p, const float* m, float* out) {
  for (int j = 0; j < 3; ++j) out[j] = p[0] * m[j] + p[1] * m[3 + j] + p[2] * m[6 + j];
}
// The rows of a are multiplied as row vectors. Only its fourth row, the translation, has an
// implied 1 in the last column, so only that row picks up b's translation. Mul43x44 does the same
// with a full projection matrix on the right.
void Mul43x43(const float* a, const float* b, float* out) {  // both 4x3 with implied (0,0,0,1)
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 3; ++j)
      out[i * 3 + j] = a[i * 3] * b[j] + a[i * 3 + 1] * b[3 + j] + a[i * 3 + 2] * b[6 + j] + (i == 3 ? b[9 + j] : 0.f);
}
void Mul43x44(const float* a, const float* b, float* out) {
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      out[i * 4 + j] = a[i * 3] * b[j] + a[i * 3 + 1] * b[4 + j] + a[i * 3 + 2] * b[8 + j] + (i == 3 ? b[12 + j] : 0.f);
}

inline float Dot3(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
// A vector no longer than 1e-20 is left as it is, so a zero normal stays zero and does not turn
// into NaN.
inline void Normalize3(float* v) {
  float l = std::sqrt(Dot3(v, v));
  if (l > 1e-20f) {
    v[0] /= l;
    v[1] /= l;
    v[2] /= l;
  }
}

// A colour's three channels over 255 in one division of lanes (the same quotients).
inline void Over255(const float* c, float* out) {
  // The store needs four aligned floats, while the callers' arrays have room for three, hence the
  // copy.
  alignas(16) float q[4];
  _mm_store_ps(q, _mm_div_ps(_mm_setr_ps(c[0], c[1], c[2], 0.f), _mm_set1_ps(255.f)));
  std::memcpy(out, q, 3 * sizeof(float));
}

// Decodes material and light registers into d, which happens only for draws with lighting on; for
// others these fields, the light count among them, are left unset and must not be read.
void SetupLights(DrawCtx& d) {
  const Regs& R = g_regs;
  float me[4], ga[4];
  ColorFromWord(R.r[CMD_MAT_AMBIENT], R.r[CMD_MAT_ALPHA], d.ma);
  ColorFromWord(R.r[CMD_MAT_DIFFUSE], 0, d.md);
  ColorFromWord(R.r[CMD_MAT_SPECULAR], 0, d.ms);
  ColorFromWord(R.r[CMD_EMISSIVE], 0, me);
  ColorFromWord(R.r[CMD_AMBIENT], R.r[CMD_AMBIENT_ALPHA], ga);
  Over255(d.ma, d.ma255);
  Over255(d.md, d.md255);
  Over255(d.ms, d.ms255);
  Over255(me, d.me255);
  Over255(ga, d.ga255);
  d.gaAlpha = ga[3];
  d.colorMaterial = R.r[CMD_COLOR_MATERIAL];
  d.power = ArgFloat(R.r[CMD_SPEC_POWER]);
  d.lightCount = 0;
  for (int n = 0; n < 4; ++n) {
    // Lights that are off leave no gap: with lights 1 and 3 on, they take slots 0 and 1 and the
    // count is 2. The registers are still picked by n.
    if (!(R.r[CMD_LIGHT0 + n] & 1)) continue;
    DrawCtx::Light& o = d.lights[d.lightCount++];
    uint32_t type = R.r[CMD_LIGHT_TYPE0 + n];
    o.comps = type & 3;
    o.kind = (type >> 8) & 3;
    for (int i = 0; i < 3; ++i) o.L[i] = ArgFloat(R.r[CMD_LIGHT_POS0 + 3 * n + i]);
    // A directional light's position is its direction. Other lights keep the true position, since
    // their distance to the vertex matters for attenuation.
    if (o.kind == 0) Normalize3(o.L);
    o.k0 = ArgFloat(R.r[CMD_LIGHT_ATT0 + 3 * n]);
    o.k1 = ArgFloat(R.r[CMD_LIGHT_ATT0 + 3 * n + 1]);
    o.k2 = ArgFloat(R.r[CMD_LIGHT_ATT0 + 3 * n + 2]);
    for (int i = 0; i < 3; ++i) o.sd[i] = ArgFloat(R.r[CMD_LIGHT_DIR0 + 3 * n + i]);
    Normalize3(o.sd);
    o.cut = ArgFloat(R.r[CMD_SPOT_CUT0 + n]);
    o.spotExp = ArgFloat(R.r[CMD_SPOT_EXP0 + n]);
    float la[4], ld[4], ls[4];
    ColorFromWord(R.r[CMD_LIGHT_COLOR0 + 3 * n], 0, la);
    ColorFromWord(R.r[CMD_LIGHT_COLOR0 + 3 * n + 1], 0, ld);
    ColorFromWord(R.r[CMD_LIGHT_COLOR0 + 3 * n + 2], 0, ls);
    Over255(la, o.la);
    Over255(ld, o.ld);
    Over255(ls, o.ls);
  }
}

// Fills d from the registers for one draw. Through-mode draws are never lit or fogged, whatever
// the registers say, because their vertices are already final screen data.
void SetupCtx(DrawCtx& d, const Layout& l) {
  const Regs& R = g_regs;
  d.l = l;
  d.lighting = (R.r[CMD_LIGHTING] & 1) && !l.through;
  d.fog = (R.r[CMD_FOG] & 1) && !l.through;
  d.mapMode = R.r[CMD_TEX_MAP] & 3;
  d.mapSrc = (R.r[CMD_TEX_MAP] >> 8) & 3;
  uint32_t sz = R.r[CMD_TEX_SIZE0];
  // Texture sizes are stored as powers of two, width in the low four bits and height from bit 8: a
  // 9 stands for 512 texels.
  d.texW = float(1 << std::min<uint32_t>(sz & 15, 15));
  d.texH = float(1 << std::min<uint32_t>((sz >> 8) & 15, 15));
  d.su = ArgFloat(R.r[CMD_TEX_SCALE_U]);
  d.sv = ArgFloat(R.r[CMD_TEX_SCALE_V]);
  d.ou = ArgFloat(R.r[CMD_TEX_OFFSET_U]);
  d.ov = ArgFloat(R.r[CMD_TEX_OFFSET_V]);
  // Draws in a row mostly keep their matrices, so the products are made again only when one of
  // them changed (same bits in, same bits out).
  static struct {
    bool made = false;
    float world[12], view[12], proj[16], wv[12], wvp[16];
  } last;
  // The comparison is by bytes and the cache outlives the draw. The view product is made first
  // because the projection product is built on it. Draws run with the queue's lock held, which is
  // what protects this static.
  if (!last.made || std::memcmp(last.world, R.world, sizeof last.world) || std::memcmp(last.view, R.view, sizeof last.view) ||
      std::memcmp(last.proj, R.proj, sizeof last.proj)) {
    std::memcpy(last.world, R.world, sizeof last.world);
    std::memcpy(last.view, R.view, sizeof last.view);
    std::memcpy(last.proj, R.proj, sizeof last.proj);
    Mul43x43(R.world, R.view, last.wv);
    Mul43x44(last.wv, R.proj, last.wvp);
    last.made = true;
  }
  std::memcpy(d.wv, last.wv, sizeof d.wv);
  std::memcpy(d.wvp, last.wvp, sizeof d.wvp);
  // The eye in world space: the view matrix is a rigid transform, so -t x R^T.
  const float* v = R.view;
  // The translation is turned back by the rotation's transpose and negated. A view that only moves
  // by (0, 0, -5) gives an eye at (0, 0, 5).
  for (int i = 0; i < 3; ++i) d.eye[i] = -(v[9] * v[i * 3] + v[10] * v[i * 3 + 1] + v[11] * v[i * 3 + 2]);
  d.fogFar = ArgFloat(R.r[CMD_FOG_FAR]);
  d.fogRange = ArgFloat(R.r[CMD_FOG_RANGE]);
  if (d.lighting) SetupLights(d);
}

// Starts from emission plus global ambient and adds each light's ambient, diffuse and specular
// parts. Position and normal are in world space, and colours go in and come out as 0 to 255. The
// colour-material bits let the vertex colour stand in for ambient (1), diffuse (2) or specular
// (4), and are ignored when the vertices carry no colour. The order of the operations is mirrored
// in TransformLanes and has to stay the same in both, or their results differ in the last bits.
void LightVertex(const DrawCtx& d, const float* pw, const float* nw, const float* vcol, bool hasColor, float* out) {
  const uint32_t cm = hasColor ? d.colorMaterial : 0;
  // A colour taken from the vertex is scaled here; the others were scaled once for the draw.
  float vc255[3];
  if (cm & 7)
    for (int i = 0; i < 3; ++i) vc255[i] = vcol[i] / 255.f;
  const float* ma = (cm & 1) ? vc255 : d.ma255;
  const float* md = (cm & 2) ? vc255 : d.md255;
  const float* ms = (cm & 4) ? vc255 : d.ms255;
  float acc[3];
  for (int i = 0; i < 3; ++i) acc[i] = d.me255[i] + d.ga255[i] * ma[i];
  const float power = d.power;
  for (int n = 0; n < d.lightCount; ++n) {
    const DrawCtx::Light& lt = d.lights[n];
    float L[3];
    float att = 1.f, spot = 1.f;
    if (lt.kind == 0) {
      std::memcpy(L, lt.L, sizeof L);
    } else {
      for (int i = 0; i < 3; ++i) L[i] = lt.L[i] - pw[i];
      float dist = std::sqrt(Dot3(L, L));
      if (dist > 1e-20f)
        for (float& x : L) x /= dist;
      // With k0 = 0, k1 = 0.5, k2 = 0 and a distance of 4, the divisor is 2 and the light counts
      // half. A divisor of zero or less turns attenuation off, so no infinite or negative light
      // appears.
      float den = lt.k0 + lt.k1 * dist + lt.k2 * dist * dist;
      att = den > 1e-20f ? 1.f / den : 1.f;
      if (lt.kind == 2) {
        // L points from the vertex to the light, so the negated product is 1 on the axis of the
        // cone. The cut-off is compared with this cosine directly and is not an angle.
        float c = -Dot3(L, lt.sd);
        spot = c >= lt.cut ? (c > 0 ? std::pow(c, lt.spotExp) : 0.f) : 0.f;
      }
    }
    float ndl = std::max(0.f, Dot3(nw, L));
    if (lt.comps == 2) ndl = ndl > 0 ? std::pow(ndl, power) : 0.f;
    float specular = 0;
    // A surface turned away from the light gets no highlight, even where the half vector would
    // give one.
    if (lt.comps == 1 && ndl > 0) {
      float h[3];
      float e[3] = {d.eye[0] - pw[0], d.eye[1] - pw[1], d.eye[2] - pw[2]};
      Normalize3(e);
      for (int i = 0; i < 3; ++i) h[i] = L[i] + e[i];
      Normalize3(h);
      float ndh = std::max(0.f, Dot3(nw, h));
      specular = ndh > 0 ? std::pow(ndh, power) : 0.f;
    }
    float f = att * spot;
    for (int i = 0; i < 3; ++i) acc[i] += f * (lt.la[i] * ma[i] + ndl * lt.ld[i] * md[i] + specular * lt.ls[i] * ms[i]);
  }
  // Clamping waits until all lights are summed, so a sum that is too bright saturates once and the
  // order of lights matters only for rounding.
  for (int i = 0; i < 3; ++i) out[i] = std::min(1.f, std::max(0.f, acc[i])) * 255.f;
  // Lights have no part in alpha: it is the global ambient alpha times the material's or the
  // vertex's, so 255 with 128 gives 128.
  out[3] = d.gaAlpha * ((cm & 1) ? vcol[3] : d.ma[3]) / 255.f;
}

// Takes a decoded vertex to clip space and fills in its attributes. Through-mode vertices are
// passed on with w, q and fog set to 1, so the later stages leave them unchanged. For the others
// the order is skinning, projection, lighting, texture coordinates and fog, since the later steps
// use the skinned position and normal.
void TransformVertex(const DrawCtx& d, const MVert& m, CVert& o) {
  const Regs& R = g_regs;
  if (d.l.through) {
    o.c[0] = m.pos[0];
    o.c[1] = m.pos[1];
    o.c[2] = m.pos[2];
    o.c[3] = 1.f;
    o.a[A_U] = m.uv[0];
    o.a[A_V] = m.uv[1];
    o.a[A_Q] = 1.f;
    for (int i = 0; i < 4; ++i) o.a[A_R + i] = m.col[i];
    o.a[A_FOG] = 1.f;
    return;
  }
  float p[3], n[3];
  if (d.l.wCount) {
    // Each bone transforms the vertex on its own and the results are summed by weight. The weights
    // are used as given: if they do not add up to 1, the position is scaled along with them.
    p[0] = p[1] = p[2] = n[0] = n[1] = n[2] = 0;
    for (int b = 0; b < d.l.wCount; ++b) {
      float t[3], tn[3];
      Mul43(m.pos, R.bones + 12 * b, t);
      Mul33(m.nrm, R.bones + 12 * b, tn);
      for (int i = 0; i < 3; ++i) {
        p[i] += m.w[b] * t[i];
        n[i] += m.w[b] * tn[i];
      }
    }
  } else {
    std::memcpy(p, m.pos, sizeof p);
    std::memcpy(n, m.nrm, sizeof n);
  }
  const float* M = d.wvp;
  for (int j = 0; j < 4; ++j) o.c[j] = p[0] * M[j] + p[1] * M[4 + j] + p[2] * M[8 + j] + M[12 + j];
  float pw[3], nw[3];
  // The world position and normal are left unset when neither lighting nor environment mapping is
  // on, and nothing below reads them then.
  bool needWorld = d.lighting || d.mapMode == 2;
  if (needWorld) {
    Mul43(p, R.world, pw);
    Mul33(n, R.world, nw);
    Normalize3(nw);
  }
  float col[4];
  if (d.lighting) LightVertex(d, pw, nw, m.col, d.l.cOff >= 0, col);
  else std::memcpy(col, m.col, sizeof col);
  for (int i = 0; i < 4; ++i) o.a[A_R + i] = col[i];
  float u, v, q = 1.f;
  // The texture matrix is applied to the skinned position, the texture coordinates, or the normal
  // with or without normalisation. Its third output becomes q, the divisor for projected textures.
  if (d.mapMode == 1) {
    float src[3];
    switch (d.mapSrc) {
      case 0: std::memcpy(src, p, sizeof src); break;
      case 1: src[0] = m.uv[0]; src[1] = m.uv[1]; src[2] = 0; break;
      case 2: std::memcpy(src, n, sizeof src); Normalize3(src); break;
      default: std::memcpy(src, n, sizeof src); break;
    }
    float stq[3];
    Mul43(src, R.texmtx, stq);
    u = stq[0];
    v = stq[1];
    q = stq[2];
  } else if (d.mapMode == 2) {
    // Environment mapping: two lights, chosen by the low bits and by the bits from 8 up, give u
    // and v as the cosine between the normal and the light. The lights need not be switched on. A
    // scale and offset of 0.5 each take the cosine's -1 to 1 into 0 to 1.
    uint32_t sh = R.r[CMD_TEX_SHADE];
    float uvv[2];
    for (int k = 0; k < 2; ++k) {
      int n2 = (sh >> (8 * k)) & 3;
      float L[3];
      for (int i = 0; i < 3; ++i) L[i] = ArgFloat(R.r[CMD_LIGHT_POS0 + 3 * n2 + i]);
      if (((R.r[CMD_LIGHT_TYPE0 + n2] >> 8) & 3) != 0)
        for (int i = 0; i < 3; ++i) L[i] -= pw[i];
      Normalize3(L);
      uvv[k] = Dot3(nw, L);
    }
    u = uvv[0] * d.su + d.ou;
    v = uvv[1] * d.sv + d.ov;
  } else {
    u = m.uv[0] * d.su + d.ou;
    v = m.uv[1] * d.sv + d.ov;
  }
  // From here on u and v are in texels, as through-mode coordinates are from the start. q is not
  // scaled.
  o.a[A_U] = u * d.texW;
  o.a[A_V] = v * d.texH;
  o.a[A_Q] = q;
  float f = 1.f;
  if (d.fog) {
    // View-space z is negative in front of the eye. With a far value of 100 and a range factor of
    // 0.02, z = -75 gives 0.5, -100 gives 0 and everything nearer than 50 is clamped to 1, the
    // value that unfogged vertices carry.
    float zv = p[0] * d.wv[2] + p[1] * d.wv[5] + p[2] * d.wv[8] + d.wv[11];
    f = std::min(1.f, std::max(0.f, (d.fogFar + zv) * d.fogRange));
  }
  o.a[A_FOG] = f;
}

// ---------------------------------------------------------------------------------------------
// Clipping and projection

struct Proj {
  float xs, ys, zs, xc, yc, zc, ox, oy;
  bool clipFar, cull, ccwFront, flat;
};
// Read by PlaneDist, Project and Culled instead of being passed along, so SetupProj has to run
// before the first vertex of a draw is finished.
Proj g_proj;

void SetupProj() {
  const Regs& R = g_regs;
  Proj& p = g_proj;
  p.xs = ArgFloat(R.r[CMD_VP_XSCALE]);
  p.ys = ArgFloat(R.r[CMD_VP_YSCALE]);
  p.zs = ArgFloat(R.r[CMD_VP_ZSCALE]);
  p.xc = ArgFloat(R.r[CMD_VP_XCENTER]);
  p.yc = ArgFloat(R.r[CMD_VP_YCENTER]);
  p.zc = ArgFloat(R.r[CMD_VP_ZCENTER]);
  // The offsets are in sixteenths of a pixel: 28672 means 1792 pixels.
  p.ox = float(R.r[CMD_OFFSET_X] & 0xFFFF) / 16.f;
  p.oy = float(R.r[CMD_OFFSET_Y] & 0xFFFF) / 16.f;
  p.clipFar = R.r[CMD_CLIP] & 1;
  p.cull = R.r[CMD_CULL] & 1;
  p.ccwFront = R.r[CMD_FRONT_FACE] & 1;
  // Bit 0 of the shade register means smooth shading; when it is clear, each primitive takes the
  // colour of its last vertex.
  p.flat = !(R.r[CMD_SHADE] & 1);
}

constexpr int kPlanes = 7;

// Signed measure of how far a vertex lies inside a plane; negative is outside. The screen test x *
// xs / w + xc >= 0 is multiplied through by w, so no division is needed and the value stays linear
// along an edge, which the clipping relies on to find the crossing. A plane that is off returns 1,
// which is inside. Plane 2 keeps w above zero for Project. The lanes' distances in TransformLanes
// follow the same numbering.
inline float PlaneDist(const CVert& v, int plane) {
  const Proj& p = g_proj;
  const float *c = v.c;
  switch (plane) {
    case 0: return c[2] + c[3];                                   // near
    case 1: return p.clipFar ? c[3] - c[2] : 1.f;                 // far
    case 2: return c[3] - 1e-6f;                                  // in front of the eye
    case 3: return c[0] * p.xs + p.xc * c[3];                     // guard band, GE x >= 0
    case 4: return 4096.f * c[3] - (c[0] * p.xs + p.xc * c[3]);   // GE x <= 4096
    case 5: {                                                      // GE y >= 0
      return c[1] * p.ys + p.yc * c[3];
    }
    default: return 4096.f * c[3] - (c[1] * p.ys + p.yc * c[3]);  // GE y <= 4096
  }
}

// Meant for vertices inside all planes, since it divides by w. With x = 1, w = 2, a scale of 240,
// a centre of 2048 and an offset of 1808, the pixel is 120 + 2048 - 1808 = 360. Depth is clamped
// to 16 bits.
inline void Project(const CVert& c, RVert& r) {
  const Proj& p = g_proj;
  float iw = 1.f / c.c[3];
  r.x = c.c[0] * iw * p.xs + p.xc - p.ox;
  r.y = c.c[1] * iw * p.ys + p.yc - p.oy;
  float z = c.c[2] * iw * p.zs + p.zc;
  r.z = z < 0.f ? 0.f : (z > 65535.f ? 65535.f : z);
  r.iw = iw;
  // Attributes divided by w run linearly across the screen; the stored 1/w lets them be recovered
  // at each pixel.
  for (int i = 0; i < A_COUNT; ++i) r.a[i] = c.a[i] * iw;
}

// Coordinates and attributes pass unchanged, with 1/w set to 1; just the depth is clamped to its
// 16-bit range.
inline void ThroughVert(const CVert& c, RVert& r) {
  r.x = c.c[0];
  r.y = c.c[1];
  r.z = c.c[2] < 0.f ? 0.f : (c.c[2] > 65535.f ? 65535.f : c.c[2]);
  r.iw = 1.f;
  std::memcpy(r.a, c.a, sizeof r.a);
}

// Bit i is set when the vertex is outside plane i. Zero therefore means that no clipping is needed
// and that the vertex may be projected.
inline uint32_t Outcode(const CVert& v) {
  uint32_t o = 0;
  for (int i = 0; i < kPlanes; ++i)
    if (PlaneDist(v, i) < 0) o |= 1u << i;
  return o;
}

// Works before the division by w, where attributes vary linearly along an edge, so a vertex made
// by clipping gets the value it would have had there in perspective.
void Lerp(const CVert& a, const CVert& b, float t, CVert& o) {
  for (int i = 0; i < 4; ++i) o.c[i] = a.c[i] + (b.c[i] - a.c[i]) * t;
  for (int i = 0; i < A_COUNT; ++i) o.a[i] = a.a[i] + (b.a[i] - a.a[i]) * t;
}

// The last vertex's colour has not been divided by w, so it is multiplied by this corner's own 1/w
// to match the corner's other attributes.
void FlatColor(RVert& r, const CVert& last) {
  for (int i = 0; i < 4; ++i) r.a[A_R + i] = last.a[A_R + i] * r.iw;
}

// A vertex as the primitives take it: in clip space, with its clip outcode and, when it lies inside
// every plane (or is a through-mode vertex, never clipped), its projection, made once with the
// vertex for all the primitives that share it.
struct TVert {
  CVert c;
  // Has meaning only while the outcode is zero; clipped primitives project their new corners
  // themselves.
  RVert r;
  uint32_t out;
};

void FinishVertex(TVert& t, bool through) {
  if (through) {
    t.out = 0;
    ThroughVert(t.c, t.r);
    return;
  }
  t.out = Outcode(t.c);
  // A vertex outside a plane may have a w of zero or less, so it is not projected here.
  if (!t.out) Project(t.c, t.r);
}

// With pixel rows growing downward a negative area runs counter-clockwise as the picture is seen
// (and in the projection's space, y up).
bool Culled(const RVert* const* r, int n) {
  const Proj& p = g_proj;
  if (!p.cull) return false;
  // The shoelace sum, twice the signed area. For the corners (0,0), (0,10), (10,0) it is -100,
  // which is counter-clockwise as seen with rows growing downward. An area of zero counts as
  // clockwise. Doubles keep small triangles at large coordinates from losing their sign.
  double area = 0;
  for (int i = 0; i < n; ++i) {
    const RVert& s = *r[i];
    const RVert& e = *r[(i + 1) % n];
    area += double(s.x) * e.y - double(e.x) * s.y;
  }
  bool ccw = area < 0;
  return ccw != p.ccwFront;
}

// Culls and rasterises one triangle, clipping it first if a corner lies outside a plane. The
// common case, with all corners inside, uses the projections made with the vertices and copies
// nothing unless the shading is flat.
void DrawTriangle(const TVert& ta, const TVert& tb, const TVert& tc, bool through) {
  const Proj& p = g_proj;
  const CVert &a = ta.c, &b = tb.c, &c = tc.c;
  const uint32_t oa = ta.out, ob = tb.out, oc = tc.out;
  if (!(oa | ob | oc)) {
    // Nothing to clip (through-mode triangles never are): the corners are the vertices' own
    // projections, copied only to take the last one's colour.
    const RVert* corner[3] = {&ta.r, &tb.r, &tc.r};
    RVert r[3];
    if (p.flat) {
      for (int i = 0; i < 3; ++i) {
        r[i] = *corner[i];
        FlatColor(r[i], c);
        corner[i] = &r[i];
      }
    }
    if (!through && Culled(corner, 3)) return;
    RasterTriangle(*corner[0], *corner[1], *corner[2]);
    return;
  }
  // All three corners are outside the same plane, so no part of the triangle can be visible.
  if (oa & ob & oc) return;
  // Clipping a convex polygon against one plane adds at most one corner, so three corners and
  // seven planes give at most ten.
  CVert bufA[12], bufB[12];
  int n = 3;
  bufA[0] = a;
  bufA[1] = b;
  bufA[2] = c;
  CVert* in = bufA;
  CVert* out = bufB;
  uint32_t any = oa | ob | oc;
  for (int pl = 0; pl < kPlanes && any; ++pl) {
    // New corners lie between old ones, so a plane that had no original corner outside needs no
    // pass.
    if (!(any & (1u << pl))) continue;
    int m = 0;
    for (int i = 0; i < n; ++i) {
      const CVert& s = in[i];
      const CVert& e = in[(i + 1) % n];
      float ds = PlaneDist(s, pl), de = PlaneDist(e, pl);
      if (ds >= 0) out[m++] = s;
      // Where an edge crosses the plane, the point of crossing is added: distances of 3 and -1
      // give 3 / 4, three quarters of the way from s to e.
      if ((ds >= 0) != (de >= 0) && m < 12) Lerp(s, e, ds / (ds - de), out[m++]);
    }
    std::swap(in, out);
    n = m;
    if (n < 3) return;
  }
  RVert r[12];
  const RVert* corner[12];
  for (int i = 0; i < n; ++i) {
    Project(in[i], r[i]);
    // The flat colour is that of the original third vertex, even when clipping has cut that vertex
    // away.
    if (p.flat) FlatColor(r[i], c);
    corner[i] = &r[i];
  }
  if (Culled(corner, n)) return;
  // The clipped polygon is convex, so a fan from its first corner covers it. Culling has already
  // looked at the whole polygon, so the pieces are not tested one by one.
  for (int i = 1; i + 1 < n; ++i) RasterTriangle(r[0], r[i], r[i + 1]);
}

// Shortens the segment in place, plane by plane, so each plane sees the ends left by the one
// before. False means that both ends were outside one plane and nothing is left to draw.
bool ClipSegment(CVert& a, CVert& b) {
  for (int pl = 0; pl < kPlanes; ++pl) {
    float da = PlaneDist(a, pl), db = PlaneDist(b, pl);
    if (da < 0 && db < 0) return false;
    if (da < 0) {
      CVert t;
      Lerp(a, b, da / (da - db), t);
      a = t;
    } else if (db < 0) {
      CVert t;
      // The fraction is measured from a in both branches: distances of 3 and -1 give 0.75, and -1
      // and 3 give 0.25 above.
      Lerp(a, b, da / (da - db), t);
      b = t;
    }
  }
  return true;
}

void DrawPair(int prim, const TVert& ta, const TVert& tb) {
  // Kept from before clipping, so a flat line takes its second vertex's own colour and not one
  // interpolated at the cut.
  const CVert& b0 = tb.c;
  RVert ra, rb;
  if (!(ta.out | tb.out)) {  // nothing to clip (through mode never is)
    ra = ta.r;
    rb = tb.r;
  } else {
    if (prim == PRIM_SPRITES) return;  // drawn only with both corners inside the clip volume
    CVert a = ta.c, b = tb.c;
    if (!ClipSegment(a, b)) return;
    Project(a, ra);
    Project(b, rb);
  }
  if (prim == PRIM_SPRITES) {
    RasterSprite(ra, rb);
  } else {
    if (g_proj.flat) FlatColor(ra, b0), FlatColor(rb, b0);
    RasterLine(ra, rb);
  }
}

// A point has no extent to clip: it is drawn if its vertex is inside all planes, and dropped
// otherwise.
void DrawPointV(const TVert& a) {
  if (!a.out) RasterPoint(a.r);
}

// ---------------------------------------------------------------------------------------------
// Draw commands

// A draw's vertices. A draw's transform writes every slot it uses whole, so the array grows
// without setting them (zeroing six thousand vertices cost as much as a fifth of their transform).
std::unique_ptr<TVert[]> g_cverts;
// The capacity only grows, while the count is that of the latest draw to reach its transform in
// DrawPrim, which LastDrawVertexBits reads. Patches use an array of their own and change neither.
int g_cvertCapacity = 0, g_cvertCount = 0;
std::vector<MVert> g_mverts;

// Splits a run of vertices into primitives in list order. Leftover vertices that do not fill a
// primitive are ignored, so seven vertices make two triangles. It works from the pointer it is
// given, which lets a worker pass just its own chunk.
void Assemble(int prim, const TVert* v, int count, bool through) {
  switch (prim) {
    case PRIM_POINTS:
      for (int i = 0; i < count; ++i) DrawPointV(v[i]);
      break;
    case PRIM_LINES:
      for (int i = 0; i + 1 < count; i += 2) DrawPair(prim, v[i], v[i + 1]);
      break;
    case PRIM_LINE_STRIP:
      for (int i = 0; i + 1 < count; ++i) DrawPair(prim, v[i], v[i + 1]);
      break;
    case PRIM_TRIANGLES:
      for (int i = 0; i + 2 < count; i += 3) DrawTriangle(v[i], v[i + 1], v[i + 2], through);
      break;
    case PRIM_STRIP:
      // Odd triangles are taken in swapped order so that the whole strip keeps one winding; the
      // third vertex stays last (flat shading takes its colour).
      for (int i = 0; i + 2 < count; ++i) {
        if (i & 1) DrawTriangle(v[i + 1], v[i], v[i + 2], through);
        else DrawTriangle(v[i], v[i + 1], v[i + 2], through);
      }
      break;
    case PRIM_FAN:
      for (int i = 1; i + 1 < count; ++i) DrawTriangle(v[0], v[i], v[i + 1], through);
      break;
    case PRIM_SPRITES:
      for (int i = 0; i + 1 < count; i += 2) DrawPair(prim, v[i], v[i + 1]);
      break;
    default:
      break;
  }
}

// Widens the indices to 32 bits and returns the largest, from which the caller works out how many
// bytes of vertices to check. Nothing is written to the results when the index range cannot be
// read.
bool ReadIndices(uint32_t cmdAddr, uint32_t word, int count, int ifmt, std::vector<uint32_t>& idx, uint32_t& maxIdx) {
  static const int kIdxSize[4] = {0, 1, 2, 4};
  const int isz = kIdxSize[ifmt];
  uint32_t ia = g_regs.r[CMD_IADDR] & kAddrMask;  // already a full address (see CMD_IADDR)
  if (!Readable(ia, uint32_t(count) * isz)) {
    Fault("indices outside memory", cmdAddr, word, " (indices at 0x%08X, %d of them)", ia, count);
    return false;
  }
  idx.resize(count);
  const uint8_t* p = static_cast<const uint8_t*>(plat::Ptr(ia));
  maxIdx = 0;
  for (int i = 0; i < count; ++i) {
    uint32_t v;
    if (isz == 1) v = p[i];
    else if (isz == 2) { uint16_t s; std::memcpy(&s, p + 2 * i, 2); v = s; }
    else std::memcpy(&v, p + 4 * i, 4);
    idx[i] = v;
    if (v > maxIdx) maxIdx = v;
  }
  return true;
}

// The vertex and index addresses are kept as full addresses in these two slots.
uint32_t& VAddr() { return g_regs.r[CMD_VADDR]; }
uint32_t& IAddr() { return g_regs.r[CMD_IADDR]; }

// Vertices or indices in VRAM may have been drawn by recorded draws: those go first.
void FlushIfVertexDataInVram() {
  // The range takes in the mirrors of VRAM, as the same pixels can be reached through each of
  // them.
  const uint32_t lo = plat::kVramBase, hi = plat::kVramBase + plat::kVramMirrors * plat::kVramSize;
  const uint32_t v = g_regs.r[CMD_VADDR] & kAddrMask, i = g_regs.r[CMD_IADDR] & kAddrMask;
  if ((v >= lo && v < hi) || (i >= lo && i < hi)) FlushDraws();
}

// A draw's vertices, decoded and transformed into g_cverts: each vertex depends on its own bytes
// and the draw's state alone, so a large draw's chunks are shared among the workers and the
// assembly that follows, in list order, sees the same vertices whatever thread made them.
constexpr int kVertexChunk = 256;
struct VertexJob {
  const DrawCtx* d;
  const uint8_t* base;
  const uint32_t* idx;  // null: the vertices in order
  int count;
  bool lanes;  // four at a time (SetVertexLanes)
};
// Set by the list's thread before the work is shared out and only read by the workers. Its
// pointers lead to local variables of DrawPrim, so it has no meaning once that draw has returned.
VertexJob g_vertexJob;

// The same front end four vertices at a time, a vertex to a lane of SSE2 registers: each lane
// makes the scalar routines' IEEE operations in their order (the products and sums as written,
// the same divisions and square roots, no fused multiply-adds), so a vertex gets the same bits
// either way; powers, which have no lane form, are taken a lane at a time with the scalar pow.
// Every draw's vertices go this way (a patch's go one at a time).
bool g_vertexLanes = true;

inline __m128 Splat(float f) { return _mm_set1_ps(f); }
inline __m128 Add(__m128 a, __m128 b) { return _mm_add_ps(a, b); }
inline __m128 Mul(__m128 a, __m128 b) { return _mm_mul_ps(a, b); }
// Works bit by bit, so a mask lane has to be all ones or all zeros, as the SSE compares produce.
inline __m128 Select(__m128 mask, __m128 a, __m128 b) { return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b)); }

// Component i of a field of four vertices, as ReadComp reads it (the format looked at once).
[[gnu::always_inline]] inline __m128 ReadLanes(const uint8_t* const* v, int off, int fmt, int i, bool isSigned, float scale8, float scale16) {
  // Built in registers, not stored a lane at a time and loaded whole (which stalls the load); the
  // integers convert exactly, so converting in lanes and scaling there is ReadComp's arithmetic.
  auto at = [&](int k, int size) { return v[k] + off + size * i; };
  switch (fmt) {
    case 1: {
      auto b = [&](int k) { return isSigned ? int(int8_t(*at(k, 1))) : int(*at(k, 1)); };
      return Mul(_mm_cvtepi32_ps(_mm_setr_epi32(b(0), b(1), b(2), b(3))), Splat(scale8));
    }
    case 2: {
      auto h = [&](int k) {
        uint16_t u;
        std::memcpy(&u, at(k, 2), 2);
        return isSigned ? int(int16_t(u)) : int(u);
      };
      return Mul(_mm_cvtepi32_ps(_mm_setr_epi32(h(0), h(1), h(2), h(3))), Splat(scale16));
    }
    default: {
      auto f = [&](int k) {
        float x;
        std::memcpy(&x, at(k, 4), 4);
        return x;
      };
      return _mm_setr_ps(f(0), f(1), f(2), f(3));
    }
  }
}

// (a0, a1, a2, 1) x m for the three (or, with lastRow false, a x the 3x3 part) columns j of a
// matrix whose rows are `stride` apart: Mul43's, Mul33's and the projection's order.
inline __m128 Column(const __m128* a, const float* m, int j, int stride, bool lastRow) {
  // The terms are added from left to right as in the scalar code. Floating-point sums depend on
  // their grouping, so adding them in pairs could change the last bits.
  __m128 s = Add(Add(Mul(a[0], Splat(m[j])), Mul(a[1], Splat(m[stride + j]))), Mul(a[2], Splat(m[2 * stride + j])));
  return lastRow ? Add(s, Splat(m[3 * stride + j])) : s;
}

inline __m128 Dot3(const __m128* a, const __m128* b) { return Add(Add(Mul(a[0], b[0]), Mul(a[1], b[1])), Mul(a[2], b[2])); }

// Normalizes v where its length is above 1e-20 and returns the length.
inline __m128 Normalize3(__m128* v) {
  const __m128 l = _mm_sqrt_ps(Dot3(v, v));
  // The division is carried out in every lane, also for a length of zero; the mask then keeps the
  // old components in those lanes.
  const __m128 big = _mm_cmpgt_ps(l, Splat(1e-20f));
  #pragma GCC unroll 8
  for (int i = 0; i < 3; ++i) v[i] = Select(big, _mm_div_ps(v[i], l), v[i]);
  return l;
}

// x > 0 ? pow(x, e) : 0 in the lanes where `when` is set, the others 0: the scalar pow, a lane at
// a time.
inline __m128 PowLanes(__m128 x, float e, __m128 when) {
  alignas(16) float f[4];
  _mm_store_ps(f, x);
  // Bit k of the mask belongs to lane k. Switched-off lanes give 0 without a call to pow.
  const int on = _mm_movemask_ps(when);
  for (int k = 0; k < 4; ++k) f[k] = (on >> k & 1) && f[k] > 0 ? std::pow(f[k], e) : 0.f;
  return _mm_load_ps(f);
}

// min(1, max(0, x)) as std::min and std::max take it (maxps and minps return their second
// operand for NaN, as those do).
inline __m128 Clamp01(__m128 x) { return _mm_min_ps(_mm_max_ps(x, _mm_setzero_ps()), Splat(1.f)); }

// Four groups of four lanes to the same four floats of four vertices at `dst` (`step` bytes apart).
inline void StoreLanes(__m128 a, __m128 b, __m128 c, __m128 e, uint8_t* dst, size_t step) {
  // Each register comes in with one field of four vertices. After the transpose each holds four
  // fields of one vertex, which can be stored in one piece.
  _MM_TRANSPOSE4_PS(a, b, c, e);
  _mm_storeu_ps(reinterpret_cast<float*>(dst), a);
  _mm_storeu_ps(reinterpret_cast<float*>(dst + step), b);
  _mm_storeu_ps(reinterpret_cast<float*>(dst + 2 * step), c);
  _mm_storeu_ps(reinterpret_cast<float*>(dst + 3 * step), e);
}

// The first n of four vertices from their lanes: clip coordinates, attributes, projection (x, y,
// z, 1/w), projected attributes and outcodes.
void StoreTVerts(const __m128* c, const __m128* a, const __m128* r, const __m128* ra, __m128i out, TVert* t, int n) {
  // A full group is written straight to its place, a shorter one through a temporary. A chunk of
  // triangles has 255 vertices, so its last group has three, and writing a fourth would overwrite
  // the first vertex of the next chunk, which another worker may be making.
  TVert tmp[4];
  TVert* dst = n == 4 ? t : tmp;
  uint8_t* base = reinterpret_cast<uint8_t*>(dst);
  const size_t step = sizeof(TVert);
  StoreLanes(c[0], c[1], c[2], c[3], base + offsetof(TVert, c.c), step);
  StoreLanes(a[0], a[1], a[2], a[3], base + offsetof(TVert, c.a), step);
  StoreLanes(a[4], a[5], a[6], a[7], base + offsetof(TVert, c.a) + 16, step);
  // Relies on x, y, z and 1/w being four adjacent floats in that order in RVert, and on the
  // attributes filling two groups of four.
  StoreLanes(r[0], r[1], r[2], r[3], base + offsetof(TVert, r.x), step);
  StoreLanes(ra[0], ra[1], ra[2], ra[3], base + offsetof(TVert, r.a), step);
  StoreLanes(ra[4], ra[5], ra[6], ra[7], base + offsetof(TVert, r.a) + 16, step);
  alignas(16) uint32_t o[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(o), out);
  #pragma GCC unroll 8
  for (int k = 0; k < 4; ++k) dst[k].out = o[k];
  if (dst == tmp) std::copy(tmp, tmp + n, t);
}

// DecodeVertex, TransformVertex and FinishVertex for four vertices; the first n are stored. A
// lane whose vertex lies outside a plane gets a projection as well, which nothing reads.
void TransformLanes(const DrawCtx& d, const uint8_t* const* v, TVert* t, int n) {
  const Regs& R = g_regs;
  const Layout& l = d.l;
  const __m128 zero = _mm_setzero_ps(), one = Splat(1.f);
  const float s8 = l.through ? 1.f : 1.f / 128, s16 = l.through ? 1.f : 1.f / 32768;
  __m128 pos[3], nrm[3], uv[2], col[4];
  #pragma GCC unroll 8
  // In through mode x and y are signed and depth is unsigned; otherwise all three are signed, as
  // in DecodeVertex.
  for (int i = 0; i < 3; ++i) pos[i] = ReadLanes(v, l.pOff, l.pFmt, i, !l.through || i < 2, s8, s16);
  if (l.nOff >= 0) {
    #pragma GCC unroll 8
    for (int i = 0; i < 3; ++i) nrm[i] = ReadLanes(v, l.nOff, l.nFmt, i, true, 1.f / 128, 1.f / 32768);
  } else {
    nrm[0] = nrm[1] = zero;
    nrm[2] = one;
  }
  if (l.tOff >= 0) {
    #pragma GCC unroll 8
    for (int i = 0; i < 2; ++i) uv[i] = ReadLanes(v, l.tOff, l.tFmt, i, false, s8, s16);
  } else {
    uv[0] = uv[1] = zero;
  }
  if (l.cOff < 0) {
    float c[4];
    ColorFromWord(R.r[CMD_MAT_AMBIENT], R.r[CMD_MAT_ALPHA], c);
    for (int i = 0; i < 4; ++i) col[i] = Splat(c[i]);
  } else {
    // The channels as integers in lanes, as the Expand routines make them (each converts
    // exactly).
    auto word = [&](int k) {
      uint32_t w;
      std::memcpy(&w, v[k] + l.cOff, 4);
      return int(w);
    };
    auto half = [&](int k) {
      uint16_t h;
      std::memcpy(&h, v[k] + l.cOff, 2);
      return int(h);
    };
    const __m128i W = l.cFmt == 7 ? _mm_setr_epi32(word(0), word(1), word(2), word(3)) : _mm_setr_epi32(half(0), half(1), half(2), half(3));
    // The shift is logical, so a word whose top bit is set does not drag copies of the sign into
    // the alpha field.
    auto field = [&W](int shift, int mask) { return _mm_and_si128(_mm_srli_epi32(W, shift), _mm_set1_epi32(mask)); };
    auto five = [](__m128i f) { return _mm_or_si128(_mm_slli_epi32(f, 3), _mm_srli_epi32(f, 2)); };
    __m128i ch[4];
    switch (l.cFmt) {
      case 4:
        ch[0] = five(field(0, 31));
        ch[1] = _mm_or_si128(_mm_slli_epi32(field(5, 63), 2), _mm_srli_epi32(field(5, 63), 4));
        ch[2] = five(field(11, 31));
        ch[3] = _mm_set1_epi32(255);
        break;
      case 5:
        for (int i = 0; i < 3; ++i) ch[i] = five(field(5 * i, 31));
        // The compare gives all ones or all zeros, so the mask turns the single alpha bit into 255
        // or 0.
        ch[3] = _mm_and_si128(_mm_cmpeq_epi32(field(15, 1), _mm_set1_epi32(1)), _mm_set1_epi32(255));
        break;
      case 6:
        // Shifting by four and merging equals the scalar code's product with 17: 10 becomes 0xAA,
        // which is 170.
        for (int i = 0; i < 4; ++i) ch[i] = _mm_or_si128(_mm_slli_epi32(field(4 * i, 15), 4), field(4 * i, 15));
        break;
      default:
        for (int i = 0; i < 4; ++i) ch[i] = field(8 * i, 255);
        break;
    }
    for (int i = 0; i < 4; ++i) col[i] = _mm_cvtepi32_ps(ch[i]);
  }
  const __m128 zmax = Splat(65535.f);
  if (l.through) {
    // Pixels as they are: ThroughVert's clamped depth and unscaled attributes.
    const __m128 z = Select(_mm_cmplt_ps(pos[2], zero), zero, Select(_mm_cmpgt_ps(pos[2], zmax), zmax, pos[2]));
    const __m128 c[4] = {pos[0], pos[1], pos[2], one}, a[A_COUNT] = {uv[0], uv[1], one, col[0], col[1], col[2], col[3], one};
    const __m128 r[4] = {pos[0], pos[1], z, one};
    // The attributes are passed twice because 1/w is 1 here, so the projected ones are the same.
    // The outcode is zero: such vertices are not clipped.
    StoreTVerts(c, a, r, a, _mm_setzero_si128(), t, n);
    return;
  }
  __m128 p[3], nm[3];
  if (l.wCount) {
    p[0] = p[1] = p[2] = nm[0] = nm[1] = nm[2] = zero;
    for (int b = 0; b < l.wCount; ++b) {
      const __m128 w = ReadLanes(v, l.wOff, l.wFmt, b, false, 1.f / 128, 1.f / 32768);
      const float* B = R.bones + 12 * b;
      #pragma GCC unroll 8
      for (int i = 0; i < 3; ++i) {
        // Here too the transformed value is made whole before it is weighted and added, in the
        // order of the scalar loop.
        p[i] = Add(p[i], Mul(w, Column(pos, B, i, 3, true)));
        nm[i] = Add(nm[i], Mul(w, Column(nrm, B, i, 3, false)));
      }
    }
  } else {
    std::memcpy(p, pos, sizeof p);
    std::memcpy(nm, nrm, sizeof nm);
  }
  __m128 c[4];
  #pragma GCC unroll 8
  for (int j = 0; j < 4; ++j) c[j] = Column(p, d.wvp, j, 4, true);
  // The world position and normal, for lighting and environment mapping (the position only where
  // a point or spot light, a specular one or the mapping reads it).
  __m128 pw[3] = {zero, zero, zero}, nw[3];
  const bool needWorld = d.lighting || d.mapMode == 2;
  if (needWorld) {
    bool needPos = d.mapMode == 2;
    // The light count is looked at only with lighting on, as SetupCtx does not set it otherwise.
    for (int k = 0; k < (d.lighting ? d.lightCount : 0); ++k) needPos |= d.lights[k].kind != 0 || d.lights[k].comps == 1;
    if (needPos)
      for (int j = 0; j < 3; ++j) pw[j] = Column(p, R.world, j, 3, true);
    #pragma GCC unroll 8
    for (int j = 0; j < 3; ++j) nw[j] = Column(nm, R.world, j, 3, false);
    Normalize3(nw);
  }
  if (d.lighting) {
    const uint32_t cm = l.cOff >= 0 ? d.colorMaterial : 0;
    __m128 vc[3] = {zero, zero, zero}, ma[3], md[3], ms[3], acc[3];
    #pragma GCC unroll 8
    for (int i = 0; i < 3; ++i) {
      // Taken before the colour channels are overwritten with the lit result further down.
      if (cm & 7) vc[i] = _mm_div_ps(col[i], Splat(255.f));
      ma[i] = (cm & 1) ? vc[i] : Splat(d.ma255[i]);
      md[i] = (cm & 2) ? vc[i] : Splat(d.md255[i]);
      ms[i] = (cm & 4) ? vc[i] : Splat(d.ms255[i]);
      acc[i] = Add(Splat(d.me255[i]), Mul(Splat(d.ga255[i]), ma[i]));
    }
    for (int k = 0; k < d.lightCount; ++k) {
      const DrawCtx::Light& lt = d.lights[k];
      __m128 L[3], att = one, spot = one;
      if (lt.kind == 0) {
        for (int i = 0; i < 3; ++i) L[i] = Splat(lt.L[i]);
      } else {
        for (int i = 0; i < 3; ++i) L[i] = _mm_sub_ps(Splat(lt.L[i]), pw[i]);
        // Normalising also returns the length from before, which is the distance that the
        // attenuation needs.
        const __m128 dist = Normalize3(L);
        const __m128 den = Add(Add(Splat(lt.k0), Mul(Splat(lt.k1), dist)), Mul(Mul(Splat(lt.k2), dist), dist));
        att = Select(_mm_cmpgt_ps(den, Splat(1e-20f)), _mm_div_ps(one, den), one);
        if (lt.kind == 2) {
          // A stride of 1 makes Column a dot product with the spot direction, and flipping the
          // sign bit negates it exactly.
          const __m128 c = _mm_xor_ps(Column(L, lt.sd, 0, 1, false), Splat(-0.f));
          spot = PowLanes(c, lt.spotExp, _mm_cmpge_ps(c, Splat(lt.cut)));
        }
      }
      __m128 ndl = _mm_max_ps(Dot3(nw, L), zero);
      // Comparing zero with zero sets every lane, so here only the test for a positive base
      // decides.
      if (lt.comps == 2) ndl = PowLanes(ndl, d.power, _mm_cmpeq_ps(zero, zero));
      __m128 specular = zero;
      if (lt.comps == 1) {
        __m128 e[3], h[3];
        for (int i = 0; i < 3; ++i) e[i] = _mm_sub_ps(Splat(d.eye[i]), pw[i]);
        Normalize3(e);
        for (int i = 0; i < 3; ++i) h[i] = Add(L[i], e[i]);
        Normalize3(h);
        specular = PowLanes(_mm_max_ps(Dot3(nw, h), zero), d.power, _mm_cmpgt_ps(ndl, zero));
      }
      const __m128 f = Mul(att, spot);
      #pragma GCC unroll 8
      for (int i = 0; i < 3; ++i)
        acc[i] = Add(acc[i], Mul(f, Add(Add(Mul(Splat(lt.la[i]), ma[i]), Mul(Mul(ndl, Splat(lt.ld[i])), md[i])),
                                        Mul(Mul(specular, Splat(lt.ls[i])), ms[i]))));
    }
    #pragma GCC unroll 8
    for (int i = 0; i < 3; ++i) col[i] = Mul(Clamp01(acc[i]), Splat(255.f));
    // The loop above replaced the three colour channels only, so the fourth is still the vertex's
    // own alpha at this point.
    col[3] = _mm_div_ps(Mul(Splat(d.gaAlpha), (cm & 1) ? col[3] : Splat(d.ma[3])), Splat(255.f));
  }
  __m128 u, tv, q = one;
  if (d.mapMode == 1) {
    __m128 src[3];
    switch (d.mapSrc) {
      case 0: std::memcpy(src, p, sizeof src); break;
      case 1: src[0] = uv[0]; src[1] = uv[1]; src[2] = zero; break;
      case 2: std::memcpy(src, nm, sizeof src); Normalize3(src); break;
      default: std::memcpy(src, nm, sizeof src); break;
    }
    u = Column(src, R.texmtx, 0, 3, true);
    tv = Column(src, R.texmtx, 1, 3, true);
    q = Column(src, R.texmtx, 2, 3, true);
  } else if (d.mapMode == 2) {
    const uint32_t sh = R.r[CMD_TEX_SHADE];
    __m128 uvv[2];
    for (int k = 0; k < 2; ++k) {
      const int n2 = (sh >> (8 * k)) & 3;
      __m128 L[3];
      for (int i = 0; i < 3; ++i) L[i] = Splat(ArgFloat(R.r[CMD_LIGHT_POS0 + 3 * n2 + i]));
      if (((R.r[CMD_LIGHT_TYPE0 + n2] >> 8) & 3) != 0)
        for (int i = 0; i < 3; ++i) L[i] = _mm_sub_ps(L[i], pw[i]);
      Normalize3(L);
      uvv[k] = Dot3(nw, L);
    }
    u = Add(Mul(uvv[0], Splat(d.su)), Splat(d.ou));
    tv = Add(Mul(uvv[1], Splat(d.sv)), Splat(d.ov));
  } else {
    u = Add(Mul(uv[0], Splat(d.su)), Splat(d.ou));
    tv = Add(Mul(uv[1], Splat(d.sv)), Splat(d.ov));
  }
  u = Mul(u, Splat(d.texW));
  tv = Mul(tv, Splat(d.texH));
  __m128 fog = one;
  if (d.fog) fog = Clamp01(Mul(Add(Splat(d.fogFar), Column(p, d.wv, 2, 3, true)), Splat(d.fogRange)));
  // Outcode: a bit for each plane the vertex lies outside (PlaneDist < 0).
  const Proj& P = g_proj;
  const __m128 xs = Splat(P.xs), ys = Splat(P.ys), far = Splat(4096.f);
  const __m128 gx = Add(Mul(c[0], xs), Mul(Splat(P.xc), c[3]));
  const __m128 gy = Add(Mul(c[1], ys), Mul(Splat(P.yc), c[3]));
  // The same planes in the same order as PlaneDist. DrawTriangle tests the outcode's bits by plane
  // number, so an entry moved here would make it clip against the wrong planes.
  const __m128 dist[kPlanes] = {Add(c[2], c[3]),
                                P.clipFar ? _mm_sub_ps(c[3], c[2]) : one,
                                _mm_sub_ps(c[3], Splat(1e-6f)),
                                gx,
                                _mm_sub_ps(Mul(far, c[3]), gx),
                                gy,
                                _mm_sub_ps(Mul(far, c[3]), gy)};
  __m128i out = _mm_setzero_si128();
  #pragma GCC unroll 8
  for (int pl = 0; pl < kPlanes; ++pl)
    out = _mm_or_si128(out, _mm_and_si128(_mm_castps_si128(_mm_cmplt_ps(dist[pl], zero)), _mm_set1_epi32(1 << pl)));
  // Project.
  const __m128 iw = _mm_div_ps(one, c[3]);
  const __m128 x = _mm_sub_ps(Add(Mul(Mul(c[0], iw), xs), Splat(P.xc)), Splat(P.ox));
  const __m128 y = _mm_sub_ps(Add(Mul(Mul(c[1], iw), ys), Splat(P.yc)), Splat(P.oy));
  const __m128 z = Add(Mul(Mul(c[2], iw), Splat(P.zs)), Splat(P.zc));
  const __m128 r[4] = {x, y, Select(_mm_cmplt_ps(z, zero), zero, Select(_mm_cmpgt_ps(z, zmax), zmax, z)), iw};
  const __m128 a[A_COUNT] = {u, tv, q, col[0], col[1], col[2], col[3], fog};
  __m128 ra[A_COUNT];
  #pragma GCC unroll 8
  for (int i = 0; i < A_COUNT; ++i) ra[i] = Mul(a[i], iw);
  StoreTVerts(c, a, r, ra, out, t, n);
}

// Makes the vertices from first up to but not including end and writes their slots in g_cverts and
// no others, so threads with separate ranges need no lock. Both paths give the same bits; the
// scalar one serves when lanes are switched off.
void TransformVertices(int first, int end) {
  const VertexJob& j = g_vertexJob;
  if (j.lanes) {
    for (int i = first; i < end; i += 4) {
      const uint8_t* v[4];
      #pragma GCC unroll 8
      for (int k = 0; k < 4; ++k) {
        const int e = std::min(i + k, end - 1);  // lanes past the end repeat the last vertex
        v[k] = j.base + size_t(j.idx ? j.idx[e] : uint32_t(e)) * j.d->l.size;
      }
      TransformLanes(*j.d, v, &g_cverts[i], std::min(4, end - i));
    }
    return;
  }
  MVert m;
  for (int i = first; i < end; ++i) {
    const uint32_t k = j.idx ? j.idx[i] : uint32_t(i);
    DecodeVertex(j.d->l, j.base + size_t(k) * j.d->l.size, m);
    TransformVertex(*j.d, m, g_cverts[i].c);
    FinishVertex(g_cverts[i], j.d->l.through);
  }
}

// The last chunk is cut off at the draw's count: with 600 vertices, chunk 2 covers 512 to 599.
void TransformChunk(int chunk) {
  TransformVertices(chunk * kVertexChunk, std::min(g_vertexJob.count, (chunk + 1) * kVertexChunk));
}

// A draw of primitives that share no vertices (triangles, sprites, lines or points) is also
// assembled by chunks, each right after its vertices, into records bound in list order after: the
// list processor's thread would otherwise clip, cull and record them all while the workers wait.
struct AssemblyJob {
  int prim, chunkVertices;
  bool through;
};
AssemblyJob g_assemblyJob;

// The vertices of each of the primitives a chunk may assemble (0: the draw is not assembled by chunks).
int VerticesEach(int prim) {
  switch (prim) {
    case PRIM_TRIANGLES: return 3;
    case PRIM_POINTS: return 1;
    case PRIM_LINES:
    case PRIM_SPRITES: return 2;
    default: return 0;
  }
}

// Runs on whichever thread takes the chunk. The vertices come first, then the assembly is enclosed
// by two RecordChunk calls, so that its records are filed under this chunk and -1 ends that. The
// chunk's vertex count is a multiple of the primitive's size, so it needs no vertex made by
// another thread.
void TransformAndAssembleChunk(int chunk) {
  const AssemblyJob& a = g_assemblyJob;
  const int first = chunk * a.chunkVertices, end = std::min(g_vertexJob.count, first + a.chunkVertices);
  TransformVertices(first, end);
  RecordChunk(chunk);
  Assemble(a.prim, &g_cverts[first], end - first, a.through);
  RecordChunk(-1);
}

// Carries out one PRIM command: primitive type in bits 16 to 18, vertex count in the low 16 bits.
// The order matters. The address registers move on first, then the vertex range is checked, then
// recorded draws that may write it are flushed, and only then is the state set up and the memory
// read.
void DrawPrim(uint32_t cmdAddr, uint32_t word) {
  const int prim = (word >> 16) & 7;
  const int count = word & 0xFFFF;
  const uint32_t vt = g_regs.r[CMD_VTYPE];
  const Layout l = MakeLayout(vt);
  const int ifmt = (vt >> VT_INDEX_SHIFT) & 3;
  if (prim == 7) {
    Fault("unknown primitive", cmdAddr, word);
    return;
  }
  if (count == 0) return;
  std::vector<uint32_t> idx;
  uint32_t maxIdx = uint32_t(count - 1);
  uint32_t va = VAddr() & kAddrMask;
  if (ifmt) {
    // Indices and vertices that recorded draws may have drawn over are read after those draws.
    FlushDrawsWriting(IAddr() & kAddrMask, uint64_t(count) * (ifmt == 3 ? 4 : ifmt));
    if (!ReadIndices(cmdAddr, word, count, ifmt, idx, maxIdx)) {
      // Index format 3 takes four bytes, formats 1 and 2 take as many bytes as their number. The
      // address moves on even when the indices cannot be read, so a following draw that continues
      // from it finds its own indices.
      IAddr() += count * (ifmt == 3 ? 4 : ifmt);
      return;
    }
    IAddr() += count * (ifmt == 3 ? 4 : ifmt);
  } else {
    // A draw without indices uses up its vertices, so the next one carries on behind them. An
    // indexed draw leaves the vertex address alone, and several such draws can share one set of
    // vertices.
    VAddr() += uint32_t(count) * l.size;
  }
  // An index can be any 32-bit number, so the size is computed in 64 bits and compared with a
  // limit before it is narrowed for the range check.
  uint64_t bytes = (uint64_t(maxIdx) + 1) * l.size;
  if (bytes > 0x10000000u || !Readable(va, uint32_t(bytes))) {
    Fault("vertices outside memory", cmdAddr, word, " (vertices at 0x%08X, %llu bytes)", va,
          (unsigned long long)bytes);
    return;
  }
  FlushDrawsWriting(va, bytes);
  if (!BeginDraw(cmdAddr, word, l.through, l.cOff >= 0)) return;
  DrawCtx d;
  SetupCtx(d, l);
  SetupProj();
  // The old contents are dropped and not copied, since the draw writes each slot it uses. new
  // without parentheses leaves the floats unset, which is where the time is saved.
  if (count > g_cvertCapacity) {
    g_cverts.reset(new TVert[count]);
    g_cvertCapacity = count;
  }
  g_cvertCount = count;
  g_vertexJob = VertexJob{&d, static_cast<const uint8_t*>(plat::Ptr(va)), ifmt ? idx.data() : nullptr, count, g_vertexLanes};
  // Fewer than 512 vertices are less than two full chunks, and this thread makes them by itself.
  if (count < 2 * kVertexChunk) {
    TransformVertices(0, count);
  } else if (const int each = VerticesEach(prim), chunk = each ? kVertexChunk / each * each : 0;
             chunk && BeginChunkRecords((count + chunk - 1) / chunk, chunk / each)) {
    // The chunk is the largest multiple of the primitive's vertices that fits in 256, so no
    // primitive is split: triangles get 255. A draw of 1000 triangle vertices makes four chunks,
    // the last with 235. Strips and fans share vertices between primitives, so they take the
    // branch below.
    g_assemblyJob = AssemblyJob{prim, chunk, l.through};
    ShareAmongWorkers((count + chunk - 1) / chunk, TransformAndAssembleChunk);
    return EndChunkRecords();
  } else {
    ShareAmongWorkers((count + kVertexChunk - 1) / kVertexChunk, TransformChunk);
  }
  // Reached by small draws, by strips and fans, and when chunk records could not be begun. The
  // primitives are made here in list order, after the last vertex is finished.
  Assemble(prim, g_cverts.get(), count, l.through);
}

// Patches: cubic Bezier or B-spline surfaces over a grid of control points, tessellated into
// triangles (or lines or points) and sent through the ordinary vertex path.
void BSplineKnots(int n, bool openStart, bool openEnd, std::vector<float>& k) {
  // n control points, degree 3, n + 4 knots; an open end repeats its knot so the surface reaches
  // the end control point.
  k.resize(n + 4);
  // Evenly spaced knots that place the first full span at 0. For five control points with both
  // ends open, the result after the loops below is 0, 0, 0, 0, 1, 2, 2, 2, 2.
  for (int i = 0; i < n + 4; ++i) k[i] = float(i - 3);
  if (openStart)
    for (int i = 0; i < 4; ++i) k[i] = 0;
  if (openEnd)
    for (int i = n; i < n + 4; ++i) k[i] = float(n - 3);
}

// The Cox-de Boor recursion: the weight of control point i for degree p is a blend of two weights
// of degree p - 1. Degree 0 is 1 inside a single knot span and 0 elsewhere.
float BSplineBasis(const std::vector<float>& k, int i, int p, float t) {
  if (p == 0) {
    // Spans include their start but not their end, so a parameter on the very last knot would
    // belong to none and all weights would be zero. Here the last span that is not empty takes it
    // in.
    bool last = (t >= k.back() - 1e-6f);
    return ((t >= k[i] && t < k[i + 1]) || (last && t >= k[i] && t <= k[i + 1] && k[i] < k[i + 1] &&
                                           k[i + 1] >= k.back() - 1e-6f))
               ? 1.f
               : 0.f;
  }
  float a = 0, b = 0;
  float d1 = k[i + p] - k[i], d2 = k[i + p + 1] - k[i + 1];
  // Repeated knots make a divisor of zero; that term then counts as zero.
  if (d1 > 0) a = (t - k[i]) / d1 * BSplineBasis(k, i, p - 1, t);
  if (d2 > 0) b = (k[i + p + 1] - t) / d2 * BSplineBasis(k, i + 1, p - 1, t);
  return a + b;
}

// Decodes the control points, blends them into a grid of samples, derives normals from the grid
// and sends the samples through the scalar transform. Positions, texture coordinates and colours
// are blended as model-space values, so lighting and projection see the finished surface and not
// the control points.
void DrawPatch(uint32_t cmdAddr, uint32_t word, bool spline) {
  FlushIfVertexDataInVram();
  const int ucount = word & 0xFF, vcount = (word >> 8) & 0xFF;
  const uint32_t vt = g_regs.r[CMD_VTYPE];
  const Layout l = MakeLayout(vt);
  // Neighbouring Bezier patches share their edge points, so each direction needs 3k + 1 of them:
  // 4, 7, 10 and so on. A spline takes any number from 4 up. Through mode is refused because the
  // surface is built in model space.
  if (l.through || ucount < 4 || vcount < 4 || (!spline && ((ucount - 1) % 3 || (vcount - 1) % 3))) {
    Fault("bad patch", cmdAddr, word, " (%d x %d control points)", ucount, vcount);
    return;
  }
  const int n = ucount * vcount;
  const int ifmt = (vt >> VT_INDEX_SHIFT) & 3;
  std::vector<uint32_t> idx;
  uint32_t maxIdx = uint32_t(n - 1);
  uint32_t va = VAddr() & kAddrMask;
  if (ifmt) {
    if (!ReadIndices(cmdAddr, word, n, ifmt, idx, maxIdx)) return;
  }
  uint64_t bytes = (uint64_t(maxIdx) + 1) * l.size;
  if (!Readable(va, uint32_t(bytes))) {
    Fault("vertices outside memory", cmdAddr, word, " (control points at 0x%08X)", va);
    return;
  }
  if (!BeginDraw(cmdAddr, word, false, l.cOff >= 0)) return;
  std::vector<MVert> cp(n);
  const uint8_t* base = static_cast<const uint8_t*>(plat::Ptr(va));
  for (int i = 0; i < n; ++i) DecodeVertex(l, base + size_t(ifmt ? idx[i] : i) * l.size, cp[i]);
  const uint32_t div = g_regs.r[CMD_PATCH_DIV];
  // Keeping the divisions between 1 and 64 avoids an empty grid and a division by zero, and bounds
  // the work.
  const int udiv = std::max(1u, std::min(64u, div & 0xFF)), vdiv = std::max(1u, std::min(64u, (div >> 8) & 0xFF));
  // Per-direction weights of every sample.
  auto weights = [&](int count, int d, int edges, std::vector<std::vector<float>>& w) {
    // Seven Bezier points with four divisions are two patches, so eight segments and nine samples.
    // Five spline points have two spans and give the same numbers.
    int segs = spline ? (count - 3) * d : ((count - 1) / 3) * d;
    w.assign(segs + 1, std::vector<float>(count, 0.f));
    if (spline) {
      std::vector<float> k;
      BSplineKnots(count, edges & 1, (edges >> 1) & 1, k);
      // Between these two knots four basis functions overlap in full, so the weights of a sample
      // add up to 1.
      float t0 = k[3], t1 = k[count];
      for (int s = 0; s <= segs; ++s) {
        float t = t0 + (t1 - t0) * float(s) / float(segs);
        for (int i = 0; i < count; ++i) w[s][i] = BSplineBasis(k, i, 3, t);
      }
    } else {
      for (int s = 0; s <= segs; ++s) {
        // The last sample would start a patch that does not exist, so it is taken as the end of
        // the final one: with seven points and four divisions, sample 8 falls in patch 1 at t = 1.
        int patch = std::min(s / d, (count - 1) / 3 - 1);
        float t = float(s - patch * d) / float(d);
        float it = 1 - t;
        float b[4] = {it * it * it, 3 * t * it * it, 3 * t * t * it, t * t * t};
        for (int i = 0; i < 4; ++i) w[s][patch * 3 + i] = b[i];
      }
    }
  };
  std::vector<std::vector<float>> wu, wv;
  weights(ucount, udiv, spline ? (word >> 16) & 3 : 3, wu);
  weights(vcount, vdiv, spline ? (word >> 18) & 3 : 3, wv);
  const int su = int(wu.size()), sv = int(wv.size());
  // The samples have to start at zero, since the loops below add to them.
  g_mverts.assign(size_t(su) * sv, MVert{});
  for (int j = 0; j < sv; ++j)
    for (int i = 0; i < su; ++i) {
      MVert& o = g_mverts[size_t(j) * su + i];
      for (int y = 0; y < vcount; ++y) {
        float fy = wv[j][y];
        // A cubic sample depends on at most four points in each direction, so skipping zero
        // weights leaves at most 16 of the control points to add up.
        if (fy == 0) continue;
        for (int x = 0; x < ucount; ++x) {
          float f = fy * wu[i][x];
          if (f == 0) continue;
          const MVert& c = cp[size_t(y) * ucount + x];
          for (int k = 0; k < 3; ++k) o.pos[k] += f * c.pos[k];
          for (int k = 0; k < 2; ++k) o.uv[k] += f * c.uv[k];
          for (int k = 0; k < 4; ++k) o.col[k] += f * c.col[k];
        }
      }
      if (l.tOff < 0) {
        // Without texture coordinates of its own, the surface gets u and v that run from 0 to 1
        // across the whole grid.
        o.uv[0] = float(i) / float(su - 1);
        o.uv[1] = float(j) / float(sv - 1);
      }
    }
  // Normals from the neighbouring samples of the grid.
  const bool flip = g_regs.r[CMD_PATCH_FACE] & 1;
  for (int j = 0; j < sv; ++j)
    for (int i = 0; i < su; ++i) {
      // The neighbours are clamped at the borders, so samples there use a one-sided difference and
      // the others a centred one. This is a second pass because the positions on all sides must be
      // complete first.
      const MVert& a = g_mverts[size_t(j) * su + std::min(i + 1, su - 1)];
      const MVert& b = g_mverts[size_t(j) * su + std::max(i - 1, 0)];
      const MVert& c = g_mverts[size_t(std::min(j + 1, sv - 1)) * su + i];
      const MVert& e = g_mverts[size_t(std::max(j - 1, 0)) * su + i];
      float du[3], dv[3], nn[3];
      for (int k = 0; k < 3; ++k) {
        du[k] = a.pos[k] - b.pos[k];
        dv[k] = c.pos[k] - e.pos[k];
      }
      nn[0] = du[1] * dv[2] - du[2] * dv[1];
      nn[1] = du[2] * dv[0] - du[0] * dv[2];
      nn[2] = du[0] * dv[1] - du[1] * dv[0];
      Normalize3(nn);
      MVert& o = g_mverts[size_t(j) * su + i];
      for (int k = 0; k < 3; ++k) o.nrm[k] = flip ? -nn[k] : nn[k];
    }
  Layout lt = l;
  // Samples carry no blended weights, just zeros, so the bone path would move them all to the
  // origin.
  lt.wCount = 0;
  lt.nOff = 0;  // generated normals
  DrawCtx d;
  SetupCtx(d, lt);
  SetupProj();
  std::vector<TVert> cv(g_mverts.size());
  for (size_t i = 0; i < cv.size(); ++i) {
    TransformVertex(d, g_mverts[i], cv[i].c);
    FinishVertex(cv[i], false);
  }
  const int pprim = g_regs.r[CMD_PATCH_PRIM] & 3;
  // Points visit the last row and column too; lines and triangles stop one earlier because each
  // cell reaches for its right and lower neighbours.
  for (int j = 0; j + 1 < sv || (pprim == 2 && j < sv); ++j)
    for (int i = 0; i + 1 < su || (pprim == 2 && i < su); ++i) {
      if (pprim == 2) {
        DrawPointV(cv[size_t(j) * su + i]);
        continue;
      }
      if (j + 1 >= sv || i + 1 >= su) continue;
      const TVert& a = cv[size_t(j) * su + i];
      const TVert& b = cv[size_t(j) * su + i + 1];
      const TVert& c = cv[size_t(j + 1) * su + i];
      const TVert& e = cv[size_t(j + 1) * su + i + 1];
      if (pprim == 1) {
        DrawPair(PRIM_LINES, a, b);
        DrawPair(PRIM_LINES, a, c);
      } else {
        // Both halves of the cell share the diagonal from b to c and are listed with the same
        // winding, so culling treats them alike.
        DrawTriangle(a, b, c, false);
        DrawTriangle(b, e, c, false);
      }
    }
}

// ---------------------------------------------------------------------------------------------
// The queue

enum class Step { Done, Stall, Pause };

// One queued list with its own program counter, call stack and pending signals. Since all of this
// lives here and not in Execute, a list can stop at a stall or a pause and later go on where it
// was.
struct List {
  int id;
  uint32_t start, pc, stall;
  bool hasStall;
  int state;
  int cbid;
  void* arg;
  uint32_t stack[32];
  int sp;
  // Counts over the list's whole life, not per run, so stopping and resuming does not extend its
  // limit.
  uint32_t executed;
  // SIGNAL and FINISH only leave a note here with their argument; the END command that follows
  // acts on it.
  bool signalPending, finishPending, continueRequested;
  uint32_t signalArg, finishArg;
};

// The front list is the one that runs. Finished lists are removed, which is why an id that is not
// found is reported as done.
std::deque<List> g_queue;
// Lists may be queued from more than one thread (movie frames); callbacks run with it held.
std::recursive_mutex g_geMutex;
int g_nextId = 1;
// Set while Run is at work. A callback that queues a list comes back into Run on the same thread,
// which the recursive mutex allows and this flag turns away.
bool g_running = false;
GeCallbackData g_callbacks[16];
bool g_callbackUsed[16];
// It starts out empty, with the low end above the high one, so the first fetch has to pass the
// full check.
uint32_t g_winLo = 1, g_winHi = 0;  // a readable range known to hold the program counter

void Trace(uint32_t addr, uint32_t w) {
  char line[160];
  DecodeCommand(addr, w, line, sizeof line);
  std::fprintf(g_trace, "%s\n", line);
}

// Copies palette entries into the register file at once, so a list may reuse the memory
// afterwards. The count is in blocks of 32 bytes: 8 blocks are 256 bytes, or 64 colours of 32
// bits. Larger requests are cut to the size of the palette.
void LoadClut(uint32_t cmdAddr, uint32_t word) {
  uint32_t blocks = word & 0x3F;
  // The high register's bits 16 to 20 become address bits 24 to 28: a low part of 0x012340 with a
  // high one of 0x090000 gives 0x09012340.
  uint32_t a = (g_regs.r[CMD_CLUT_ADDR] | ((g_regs.r[CMD_CLUT_ADDR_HI] & 0x1F0000) << 8)) & kAddrMask;
  uint32_t bytes = std::min<uint32_t>(blocks * 32, sizeof g_regs.clut);
  if (!Readable(a, bytes)) {
    Fault("palette outside memory", cmdAddr, word, " (palette at 0x%08X)", a);
    return;
  }
  FlushDrawsWriting(a, bytes);  // a palette in VRAM that recorded draws may render into
  BeforePaletteLoad();  // recorded draws read the palette as it was
  std::memcpy(g_regs.clut, plat::Ptr(a), bytes);
}

// Runs one list from its program counter until it ends, reaches its stall address or pauses at a
// signal. Most faults only skip the faulty command; leaving readable memory or exceeding the
// command limit ends the list.
Step Execute(List& L) {
  Regs& R = g_regs;
  for (;;) {
    // Tested before the fetch, so the word at the stall address is not read. The writer of the
    // list may still be filling it in and moves the address on when it is ready.
    if (L.hasStall && L.pc == L.stall) return Step::Stall;
    // The full check is made only when the counter leaves the window, which spares it for nearly
    // each command of an ordinary list.
    if (L.pc < g_winLo || L.pc + 4 > g_winHi) {
      if ((L.pc & 3) || !Readable(L.pc, 4)) {
        Fault("list runs outside memory", L.pc, 0);
        return Step::Done;
      }
      // Take the whole mapped region around the counter as the window.
      uint32_t a = L.pc;
      if (a >= plat::kVramBase && a < plat::kVramBase + plat::kVramMirrors * plat::kVramSize) {
        g_winLo = plat::kVramBase;
        g_winHi = plat::kVramBase + plat::kVramMirrors * plat::kVramSize;
      } else if (a >= plat::kSysMemBase && a < plat::kMemEnd) {
        g_winLo = plat::kSysMemBase;
        g_winHi = plat::kMemEnd;
      } else {
        // Start with just this one word, then widen to the program segment that holds it, if there
        // is one. The end is rounded down to a multiple of four so that a fetch never runs past
        // it.
        g_winLo = a;
        g_winHi = a + 4;
        for (const Range& r : g_images)
          if (a >= r.lo && a + 4 <= r.hi) g_winLo = r.lo, g_winHi = r.hi & ~3u;
      }
    }
    const uint32_t addr = L.pc;
    const uint32_t w = *static_cast<const uint32_t*>(plat::Ptr(addr));
    // Inside the window Readable is not called, so the word has to be noted here for recordings to
    // contain it.
    if (g_recordReads) RecordRead(addr, 4);
    L.pc += 4;
    ++g_commandCount;
    // Ends a list that jumps in circles, which would otherwise hold the queue's lock forever.
    if (++L.executed > kMaxCommandsPerList) {
      Fault("list runs too long (ended)", addr, w);
      return Step::Done;
    }
    if (g_trace) Trace(addr, w);
    const uint32_t cmd = w >> 24, arg = w & 0xFFFFFF;
    switch (cmd) {
      case CMD_NOP: break;
      case CMD_VADDR: R.r[CMD_VADDR] = (R.base | arg) & kAddrMask; break;
      case CMD_IADDR: R.r[CMD_IADDR] = (R.base | arg) & kAddrMask; break;
      case CMD_PRIM: DrawPrim(addr, w); break;
      case CMD_BEZIER: DrawPatch(addr, w, false); break;
      case CMD_SPLINE: DrawPatch(addr, w, true); break;
      case CMD_JUMP:
      case CMD_CALL: {
        uint32_t t = (R.base | arg) & kAddrMask;
        if ((t & 3) || !Readable(t, 4)) {
          // A bad target leaves the counter alone, so the list goes on with the command after the
          // jump or call.
          Fault(cmd == CMD_JUMP ? "jump outside memory" : "call outside memory", addr, w, " (target 0x%08X)", t);
          break;
        }
        if (cmd == CMD_CALL) {
          if (L.sp >= 32) {
            Fault("calls nested too deep", addr, w);
            break;
          }
          // The counter has already moved past the CALL, so this is the address of the command to
          // return to.
          L.stack[L.sp++] = L.pc;
        }
        L.pc = t;
        break;
      }
      case CMD_RET:
        if (L.sp == 0) {
          Fault("return without call", addr, w);
          break;
        }
        L.pc = L.stack[--L.sp];
        break;
      case CMD_SIGNAL: L.signalPending = true; L.signalArg = arg; break;
      case CMD_FINISH: L.finishPending = true; L.finishArg = arg; break;
      case CMD_END: {
        // An END that follows a SIGNAL does not end the list: the callback runs, and execution
        // goes on behind the END unless the signal asked for a pause.
        if (L.signalPending) {
          L.signalPending = false;
          int behaviour = (L.signalArg >> 16) & 0xFF;
          const GeCallbackData* cb = (L.cbid >= 0 && L.cbid < 16 && g_callbackUsed[L.cbid]) ? &g_callbacks[L.cbid] : nullptr;
          // Cleared before the callback, so that only a sceGeContinue made during it can cancel
          // the pause. The pause then does not happen at all.
          L.continueRequested = false;
          FlushDraws();  // the callback (and the caller after a pause) sees every draw before it
          ForgetDecodedTextures();  // and may write texels
          if (cb && cb->signalFunc) cb->signalFunc(int(L.signalArg & 0xFFFF), cb->signalArg);
          if (behaviour == GE_SIGNAL_PAUSE && !L.continueRequested) return Step::Pause;
          L.continueRequested = false;
          break;
        }
        if (L.finishPending) {
          L.finishPending = false;
          const GeCallbackData* cb = (L.cbid >= 0 && L.cbid < 16 && g_callbackUsed[L.cbid]) ? &g_callbacks[L.cbid] : nullptr;
          // As with a signal, the callback may look at the picture or write new textures, so draws
          // are completed and decoded textures forgotten first.
          FlushDraws();
          ForgetDecodedTextures();
          if (cb && cb->finishFunc) cb->finishFunc(int(L.finishArg & 0xFFFF), cb->finishArg);
        }
        return Step::Done;
      }
      // Argument bits 16 to 20 become address bits 24 to 28, so 0x080000 gives a base of
      // 0x08000000. Later addresses are formed by merging in their 24 bits.
      case CMD_BASE: R.base = ((arg >> 16) & 0x1F) << 24; break;
      case CMD_WORLD_SEL: R.worldIdx = arg % 12; break;
      // Each data command stores one value and moves the index on, wrapping at the end, so one
      // select and twelve data commands load a whole matrix. The bones are eight such matrices in
      // one row of 96 values.
      case CMD_WORLD_DATA: R.world[R.worldIdx] = ArgFloat(arg); R.worldIdx = (R.worldIdx + 1) % 12; break;
      case CMD_VIEW_SEL: R.viewIdx = arg % 12; break;
      case CMD_VIEW_DATA: R.view[R.viewIdx] = ArgFloat(arg); R.viewIdx = (R.viewIdx + 1) % 12; break;
      case CMD_PROJ_SEL: R.projIdx = arg % 16; break;
      case CMD_PROJ_DATA: R.proj[R.projIdx] = ArgFloat(arg); R.projIdx = (R.projIdx + 1) % 16; break;
      case CMD_TEXMTX_SEL: R.texIdx = arg % 12; break;
      case CMD_TEXMTX_DATA: R.texmtx[R.texIdx] = ArgFloat(arg); R.texIdx = (R.texIdx + 1) % 12; break;
      case CMD_BONE_SEL: R.boneIdx = arg % 96; break;
      case CMD_BONE_DATA: R.bones[R.boneIdx] = ArgFloat(arg); R.boneIdx = (R.boneIdx + 1) % 96; break;
      case CMD_CLUT_LOAD: LoadClut(addr, w); break;
      default:
        if (!g_known[cmd]) {
          Fault("unknown command", addr, w);
          break;
        }
        // Plain state is only stored; the draws that come later read and interpret it.
        R.r[cmd] = arg;
        break;
    }
  }
}

// Time spent in Run in total, with the callbacks it makes and the final flush.
double g_engineSeconds = 0;

// Works through the queue from the front until it is empty or the front list stalls or pauses; the
// callers hold the queue's lock. When called from a callback it returns at once, and the loop
// already running reaches the new list in its turn.
void Run() {
  if (g_running) return;
  g_running = true;
  const auto started = std::chrono::steady_clock::now();
  ForgetDecodedTextures();  // the game may have written texels since the last run
  while (!g_queue.empty()) {
    List& L = g_queue.front();
    // A paused list blocks those behind it, as they must not draw before it is finished. A stalled
    // one does the same below.
    if (L.state == GE_LIST_PAUSED) break;
    L.state = GE_LIST_DRAWING;
    Step s = Execute(L);
    if (s == Step::Stall) {
      L.state = GE_LIST_STALLING;
      break;
    }
    if (s == Step::Pause) {
      L.state = GE_LIST_PAUSED;
      break;
    }
    g_queue.pop_front();
  }
  FlushDraws();  // the caller may read or write what the draws touch
  g_engineSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  g_running = false;
}

List* FindList(int id) {
  for (List& L : g_queue)
    if (L.id == id) return &L;
  return nullptr;
}

// Puts the registers into a state in which a draw works without further setup: identity matrices,
// white material, smooth shading, tests that pass everything and a 512-pixel stride. Whatever is
// not named here is zero.
void ResetRegs() {
  std::memset(&g_regs, 0, sizeof g_regs);
  Regs& R = g_regs;
  static const float kIdent43[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
  std::memcpy(R.world, kIdent43, sizeof R.world);
  std::memcpy(R.view, kIdent43, sizeof R.view);
  std::memcpy(R.texmtx, kIdent43, sizeof R.texmtx);
  for (int b = 0; b < 8; ++b) std::memcpy(R.bones + 12 * b, kIdent43, sizeof kIdent43);
  // Every fifth entry of a 4 x 4 matrix lies on its diagonal.
  for (int i = 0; i < 4; ++i) R.proj[i * 5] = 1;
  R.r[CMD_TEX_SCALE_U] = FloatArg(1.f);
  R.r[CMD_TEX_SCALE_V] = FloatArg(1.f);
  R.r[CMD_SHADE] = 1;
  R.r[CMD_MAT_ALPHA] = 0xFF;
  R.r[CMD_MAT_AMBIENT] = 0xFFFFFF;
  // Last row and last column, both inclusive, packed ten bits each: the full 480 x 272 picture.
  R.r[CMD_SCISSOR2] = (271u << 10) | 479u;
  R.r[CMD_FBW] = 512;
  R.r[CMD_ZBW] = 512;
  R.r[CMD_PSM] = PSM_8888;
  R.r[CMD_TEX_FILTER] = 0;
  R.r[CMD_ZTEST_FUNC] = TF_ALWAYS;
  R.r[CMD_ATEST_FUNC] = TF_ALWAYS;
  R.r[CMD_STEST_FUNC] = TF_ALWAYS;
  R.r[CMD_CTEST_FUNC] = TF_ALWAYS;
}

// Its constructor runs during static initialisation, so the command table and registers are filled
// in before main starts. It stands after the objects it writes to, which are constructed in the
// order of their definition.
struct Init {
  Init() {
    InitKnown();
    ResetRegs();
  }
} g_init;

int Enqueue(const void* list, const void* stall, int cbid, void* arg, bool head) {
  std::lock_guard<std::recursive_mutex> lock(g_geMutex);
  // Refused before an id is given out or anything is recorded, so a full queue leaves no trace of
  // the call.
  if (g_queue.size() >= 64) return GE_ERROR_QUEUE_FULL;
  RecordBeforeCall();
  List L{};
  L.id = g_nextId++;
  if (g_nextId <= 0) g_nextId = 1;
  L.start = L.pc = plat::Addr(list) & kAddrMask;
  L.hasStall = stall != nullptr;
  L.stall = plat::Addr(stall) & kAddrMask;
  L.state = GE_LIST_QUEUED;
  L.cbid = cbid;
  L.arg = arg;
  if (head && !g_queue.empty() && !g_running) g_queue.push_front(L);
  else if (head && g_queue.size() > 1) g_queue.insert(g_queue.begin() + 1, L);
  else g_queue.push_back(L);
  int id = L.id;
  // The list is run right away on the caller's thread, so by the time the id is returned the list
  // may already be finished and gone from the queue. The call is recorded after that, with the
  // addresses it was given.
  Run();
  RecordEnqueue(L.start, L.stall, L.hasStall, head, id);
  return id;
}

}  // namespace

void SetReportHook(void (*hook)(const char*)) { g_reportHook = hook; }

// Completes the draws made so far, then drops all queued lists without running them, and forgets
// reported faults and register state. Registered callbacks, the id counter, timing figures and the
// command count are kept.
void Reset() {
  std::lock_guard<std::recursive_mutex> lock(g_geMutex);
  RecordBeforeCall();
  FlushDraws();
  ForgetDecodedTextures();
  g_queue.clear();
  g_faults.clear();
  ResetRegs();
  RecordReset();
}

void SetTrace(FILE* out) { g_trace = out; }
uint64_t CommandCount() { return g_commandCount; }

void SetVertexLanes(bool on) { g_vertexLanes = on; }

// Only the 24 bits that a command can carry are looked at. The size includes padding and morph
// targets.
uint32_t VertexBytes(uint32_t vertexType) { return uint32_t(MakeLayout(vertexType & 0xFFFFFF).size); }

// Returns raw bits and not floats, so two runs can be compared exactly, even for NaN or negative
// zero. Projections of vertices outside a plane are left out because the scalar path does not
// compute them, while the lane path stores a value there.
std::vector<uint32_t> LastDrawVertexBits() {
  std::vector<uint32_t> bits;
  for (int i = 0; i < g_cvertCount; ++i) {
    const TVert& t = g_cverts[i];
    uint32_t w[sizeof(CVert) / 4];
    std::memcpy(w, &t.c, sizeof w);
    bits.insert(bits.end(), w, w + sizeof w / 4);
    bits.push_back(t.out);
    if (t.out) continue;
    uint32_t r[sizeof(RVert) / 4];
    std::memcpy(r, &t.r, sizeof r);
    bits.insert(bits.end(), r, r + sizeof r / 4);
  }
  return bits;
}
double EngineSeconds() {
  std::lock_guard<std::recursive_mutex> lock(g_geMutex);
  return g_engineSeconds;
}

namespace {
FrameTimes g_frameTimes{};
double g_frameStart = 0;  // engine seconds when the current frame began
}  // namespace

// A frame's time is the engine time added since the previous call, so waiting and the caller's own
// work between runs do not count.
void EndFrame() {
  std::lock_guard<std::recursive_mutex> lock(g_geMutex);
  RecordEndFrame();
  const double t = g_engineSeconds - g_frameStart;
  g_frameStart = g_engineSeconds;
  ++g_frameTimes.frames;
  g_frameTimes.totalSeconds += t;
  g_frameTimes.worstSeconds = std::max(g_frameTimes.worstSeconds, t);
}

FrameTimes GetFrameTimes() {
  std::lock_guard<std::recursive_mutex> lock(g_geMutex);
  return g_frameTimes;
}

void ResetFrameTimes() {
  std::lock_guard<std::recursive_mutex> lock(g_geMutex);
  g_frameTimes = FrameTimes{};
  // Without this, engine time from before the reset would be charged to the next frame.
  g_frameStart = g_engineSeconds;
}

}  // namespace ge

using namespace ge;

void* sceGeEdramGetAddr() { return plat::Ptr(plat::kVramBase); }
uint32_t sceGeEdramGetSize() { return plat::kVramSize; }
// The width is kept only to be returned by the next call; addresses are not changed by it.
int sceGeEdramSetAddrTranslation(int width) {
  static int s_width = 0;
  int old = s_width;
  s_width = width;
  return old;
}

// Copies the functions into the first free slot of 16 and returns the slot's number, which lists
// then name as their callback id. A null argument takes a slot with no functions in it.
int sceGeSetCallback(const GeCallbackData* cb) {
  std::lock_guard<std::recursive_mutex> lock(g_geMutex);
  for (int i = 0; i < 16; ++i)
    if (!g_callbackUsed[i]) {
      g_callbackUsed[i] = true;
      g_callbacks[i] = cb ? *cb : GeCallbackData{};
      return i;
    }
  return GE_ERROR_QUEUE_FULL;
}

// Lists that still name this slot keep running, but no longer call anything, because Execute
// checks that the slot is in use.
int sceGeUnsetCallback(int cbid) {
  std::lock_guard<std::recursive_mutex> lock(g_geMutex);
  if (cbid < 0 || cbid >= 16 || !g_callbackUsed[cbid]) return GE_ERROR_INVALID_ID;
  g_callbackUsed[cbid] = false;
  return 0;
}

int sceGeListEnQueue(const void* list, const void* stall, int cbid, void* arg) {
  return Enqueue(list, stall, cbid, arg, false);
}
int sceGeListEnQueueHead(const void* list, const void* stall, int cbid, void* arg) {
  return Enqueue(list, stall, cbid, arg, true);
}

// A list can be seen in the drawing state here only from inside a callback, and it is then
// refused, as Execute is still working on it. Removing a stalled or paused list may free the ones
// behind it, so the queue is run again.
int sceGeListDeQueue(int id) {
  std::lock_guard<std::recursive_mutex> lock(g_geMutex);
  for (auto it = g_queue.begin(); it != g_queue.end(); ++it)
    if (it->id == id) {
      if (it->state == GE_LIST_DRAWING) return GE_ERROR_INVALID_ID;
      RecordBeforeCall();
      g_queue.erase(it);
      Run();
      RecordDequeue(id);
      return 0;
    }
  return GE_ERROR_INVALID_ID;
}

// Moves the point up to which a list may run and lets it go on. A null address lifts the stall, so
// the list runs to its end. A paused list takes the new address but stays paused until
// sceGeContinue.
int sceGeListUpdateStallAddr(int id, const void* stall) {
  std::lock_guard<std::recursive_mutex> lock(g_geMutex);
  List* L = FindList(id);
  if (!L) return GE_ERROR_INVALID_ID;
  RecordBeforeCall();
  L->stall = plat::Addr(stall) & 0x1FFFFFFFu;
  L->hasStall = stall != nullptr;
  if (L->state == GE_LIST_STALLING) L->state = GE_LIST_QUEUED;
  Run();
  // Uses the arguments and not L, because the run may have finished the list and removed it from
  // the queue.
  RecordStall(id, plat::Addr(stall) & 0x1FFFFFFFu, stall != nullptr);
  return 0;
}

// Reports the state without waiting. An id that is not in the queue counts as done, including one
// that was never given out.
int sceGeListSync(int id, int /*mode*/) {
  std::lock_guard<std::recursive_mutex> lock(g_geMutex);
  List* L = FindList(id);
  return L ? L->state : GE_LIST_DONE;
}

// Speaks for the whole queue through its front list, since that is the one holding up the rest.
int sceGeDrawSync(int /*mode*/) {
  std::lock_guard<std::recursive_mutex> lock(g_geMutex);
  return g_queue.empty() ? GE_LIST_DONE : g_queue.front().state; }

// Resumes a list paused by a signal. The drawing state can be seen here only from a callback,
// where the list is still running, so a flag is left for Execute to find when the callback
// returns. In other states the call does nothing and still returns zero.
int sceGeContinue() {
  std::lock_guard<std::recursive_mutex> lock(g_geMutex);
  if (g_queue.empty()) return 0;
  List& L = g_queue.front();
  if (L.state == GE_LIST_DRAWING) {
    L.continueRequested = true;  // from inside a signal callback
    RecordNestedContinue();
    return 0;
  }
  if (L.state == GE_LIST_PAUSED) {
    RecordBeforeCall();
    L.state = GE_LIST_QUEUED;
    Run();
    RecordContinue();
  }
  return 0;
}
