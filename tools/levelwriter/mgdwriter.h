// Writer of "MGD0" mesh game data files (docs/formats/mgd0.md): the debris piece list of a
// breakable tie and two records of three offsets whose blocks the level exporter defines.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

namespace lvlw {

constexpr uint32_t kMgdHeaderSize = 16;
constexpr uint32_t kMgdPieceSize = 24;

struct MgdPiece {
  float offset[3] = {0, 0, 0};
  float scale = 1;
};

struct MgdFile {
  bool hasPieces = false;
  std::vector<MgdPiece> pieces;
  float centre[3] = {0, 0, 0};
  // Words +8 and +12: each absent, or a record of three offsets to these blocks.
  bool hasRecord[2] = {false, false};
  std::array<std::vector<uint8_t>, 3> blocks[2];
  const char* tag = nullptr;  // damage for tests
};

struct MgdLayout {
  uint32_t pieceList = 0, pieces = 0;
  uint32_t records[2] = {0, 0};
};

std::vector<uint8_t> WriteMgd(const MgdFile& file, MgdLayout* layout = nullptr);

}  // namespace lvlw
