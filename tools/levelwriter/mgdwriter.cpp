/*
 * Lays the file out front to back in a blob: the header, the optional piece list, then up to two
 * records with their blocks. Each part is reserved first and its offset written afterwards into
 * the word that refers to it.
 */
#include "tools/levelwriter/mgdwriter.h"

#include "tools/levelwriter/blob.h"

namespace lvlw {

std::vector<uint8_t> WriteMgd(const MgdFile& f, MgdLayout* layout) {
  Blob b;
  b.Reserve(kMgdHeaderSize, 16);
  const char* tag = f.tag ? f.tag : "MGD0";
  for (int k = 0; k < 4; k++) b.Put8(uint32_t(k), uint8_t(tag[k]));
  MgdLayout L;
  if (f.hasPieces) {
    L.pieceList = b.Reserve(20, 16);
    L.pieces = b.Reserve(kMgdPieceSize * uint32_t(f.pieces.size()), 16);
    for (size_t i = 0; i < f.pieces.size(); i++) {
      // The writes cover the first 16 of a piece's 24 bytes, so piece 1 has its scale at L.pieces
      // + 36.
      uint32_t r = L.pieces + uint32_t(i) * kMgdPieceSize;
      for (int k = 0; k < 3; k++) b.PutF(r + 4 * k, f.pieces[i].offset[k]);
      b.PutF(r + 12, f.pieces[i].scale);
    }
    b.PutOffset(L.pieceList, L.pieces);
    b.Put32(L.pieceList + 4, uint32_t(f.pieces.size()));
    for (int k = 0; k < 3; k++) b.PutF(L.pieceList + 8 + 4 * k, f.centre[k]);
    b.PutOffset(4, L.pieceList);
  }
  for (int r = 0; r < 2; r++) {
    if (!f.hasRecord[r]) continue;
    uint32_t rec = b.Reserve(12, 16);
    for (int k = 0; k < 3; k++) {
      const std::vector<uint8_t>& block = f.blocks[r][k];
      // An empty block still gets four bytes, so its record word has a place to refer to.
      uint32_t at = block.empty() ? b.Reserve(4, 16) : b.Append(block, 16);
      b.PutOffset(rec + 4 * k, at);
    }
    b.PutOffset(8 + 4 * r, rec);
    L.records[r] = rec;
  }
  b.Align(16);
  if (layout) *layout = L;
  return b.bytes();
}

}  // namespace lvlw
