// Writer of "PCOL" collision primitive files (docs/formats/pcol.md): up to two primitive sets of
// 40-byte primitives (spheres, vertical capsules, boxes) for a moby form.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace lvlw {

constexpr uint32_t kPcolVersion = 2;
constexpr uint32_t kPcolHeaderSize = 20;
constexpr uint32_t kPrimitiveSize = 40;

enum PrimitiveKind : int32_t { kPrimSphere = 0, kPrimCapsule = 4, kPrimBox = 5 };

struct Primitive {
  int32_t kind = kPrimSphere;
  float position[3] = {0, 0, 0};  // sphere centre, capsule base point, box centre
  float size[3] = {0, 0, 0};      // sphere radius; capsule radius, height; box half extents
};

struct PcolFile {
  std::vector<Primitive> sets[2];
  bool present[2] = {true, false};  // a set that is absent has offset 0
  const char* tag = nullptr;        // damage for tests
  int64_t version = -1;
  int64_t sizeWord = -1;
};

struct PcolLayout {
  uint32_t sets[2] = {0, 0};
  uint32_t primitives[2] = {0, 0};
};

std::vector<uint8_t> WritePcol(const PcolFile& file, PcolLayout* layout = nullptr);

}  // namespace lvlw
