/*
 * Writes the header, then for each present set an 8-byte set record followed by its primitives,
 * and enters the set's offset in header word 12 or 16.
 */
#include "tools/levelwriter/pcolwriter.h"

#include "tools/levelwriter/blob.h"

namespace lvlw {

std::vector<uint8_t> WritePcol(const PcolFile& f, PcolLayout* layout) {
  Blob b;
  b.Reserve(kPcolHeaderSize, 16);
  const char* tag = f.tag ? f.tag : "PCOL";
  for (int k = 0; k < 4; k++) b.Put8(uint32_t(k), uint8_t(tag[k]));
  b.Put32(4, f.version >= 0 ? uint32_t(f.version) : kPcolVersion);
  PcolLayout L;
  for (int s = 0; s < 2; s++) {
    if (!f.present[s]) continue;
    uint32_t set = b.Reserve(8, 16);
    uint32_t prims = b.Reserve(kPrimitiveSize * uint32_t(f.sets[s].size()), 16);
    // The count takes one byte, so a set can hold at most 255 primitives.
    b.Put8(set, uint8_t(f.sets[s].size()));
    b.PutOffset(set + 4, prims);
    for (size_t i = 0; i < f.sets[s].size(); i++) {
      const Primitive& p = f.sets[s][i];
      uint32_t r = prims + uint32_t(i) * kPrimitiveSize;
      b.Put32(r, uint32_t(p.kind));
      for (int k = 0; k < 3; k++) {
        // Position fills bytes 4 to 15 and size bytes 20 to 31, around the constant 1.0 at 16.
        b.PutF(r + 4 + 4 * k, p.position[k]);
        b.PutF(r + 20 + 4 * k, p.size[k]);
      }
      b.PutF(r + 16, 1.0f);
    }
    b.PutOffset(12 + 4 * s, set);
    L.sets[s] = set;
    L.primitives[s] = prims;
  }
  b.Align(16);
  // Comes after the final alignment so that the size includes the padding.
  b.Put32(8, f.sizeWord >= 0 ? uint32_t(f.sizeWord) : b.size());
  if (layout) *layout = L;
  return b.bytes();
}

}  // namespace lvlw
