// Helpers of the collision tests: a pool in user memory, files written with the collision writer
// and loaded as the level archive holds them (inside the pool), and the surface types they use.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "SHARED/Collision/collision.h"
#include "SHARED/mempool.h"
#include "platform/memmap/memmap.h"
#include "tools/colwriter/colwriter.h"

namespace ctest {

// Surface types of the test scenes, with distinct polygon flags.
struct SurfaceKind {
  const char* name;
  uint32_t flags;
};
constexpr SurfaceKind kGround{"Ground", 0x0001};
constexpr SurfaceKind kStone{"Stone", 0x0002};
constexpr SurfaceKind kRamp{"Ramp", 0x0004};
constexpr SurfaceKind kWall{"Wall", 0x0008};
constexpr SurfaceKind kCrate{"Crate", 0x0010};

inline uint32_t Id(const SurfaceKind& k) { return colw::SurfaceId(k.name); }

inline std::vector<uint8_t> SceneSurfaces() {
  std::vector<colw::Surface> s;
  for (const SurfaceKind& k : {kGround, kStone, kRamp, kWall, kCrate}) {
    colw::Surface e;
    e.name = k.name;
    e.flags = k.flags | 0xABCD0000u;  // only the low half becomes polygon flags
    s.push_back(e);
  }
  std::vector<uint8_t> out;
  std::string error;
  EXPECT_TRUE(colw::WriteStd(s, &out, &error)) << error;
  return out;
}

inline std::vector<uint8_t> WriteMesh(const colw::Mesh& mesh, float cell) {
  colw::GridOptions grid;
  grid.cell = colw::Vec3{cell, cell, cell};
  std::vector<uint8_t> out;
  std::string error;
  EXPECT_TRUE(colw::WriteCol(mesh, grid, &out, &error)) << error;
  return out;
}

// The index in the surface type table of a surface id (-1 when it is not there).
inline int TypeIndex(uint32_t id) {
  int32_t count = 0;
  const SurfaceTypeDef* defs = COL_GetSurfaceTypes(&count);
  for (int32_t i = 0; i < count; i++) {
    if (defs[i].id == id) return i;
  }
  return -1;
}

// A fresh pool and collision module for each test.
class PoolTest : public testing::Test {
 protected:
  static constexpr uint32_t kPool = plat::kUserMemBase + 0x400000u;
  static constexpr uint32_t kPoolSize = 0x800000u;

  void SetUp() override {
    MEM_AttachBlock(plat::Ptr(kPool), kPoolSize);
    COL_Reset();
  }
  void TearDown() override { COL_Reset(); }

  // A copy of the bytes in the pool, as a loaded archive holds its assets.
  void* InPool(const std::vector<uint8_t>& bytes) {
    void* p = MEM_AllocAligned(64, uint32_t(bytes.size()), 0, "test", __LINE__);
    EXPECT_NE(p, nullptr);
    if (p) std::memcpy(p, bytes.data(), bytes.size());
    return p;
  }
  void InitSurfaces(const std::vector<uint8_t>& file) { ASSERT_EQ(COL_Init(InPool(file), uint32_t(file.size())), 1); }
  ColMesh* Load(const std::vector<uint8_t>& file) { return COL_LoadMesh(InPool(file), uint32_t(file.size())); }
};

}  // namespace ctest
