// For the benchmarks: level data written by the project's writers, placed in the game's pool the
// way the loaders find it.
#pragma once
#include <cstdint>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "SHARED/Collision/collision.h"
#include "SHARED/WAD/wad.h"
#include "SHARED/mempool.h"
#include "tools/colwriter/colwriter.h"

namespace benchdata {

// An asset record with its data right behind it, as a loaded archive holds them.
inline WadAsset* PoolAsset(const std::vector<uint8_t>& data, const char* name) {
  auto* rec = static_cast<uint8_t*>(MEM_AllocAligned(64, uint32_t(WAD_RECORD_SIZE + data.size()), 0, "bench", 1));
  std::memset(rec, 0, WAD_RECORD_SIZE);
  auto* asset = reinterpret_cast<WadAsset*>(rec);
  asset->dataSize = uint32_t(data.size());
  std::strcpy(asset->name, name);
  std::memcpy(rec + WAD_RECORD_SIZE, data.data(), data.size());
  return asset;
}

// The surface types and a collision mesh from their files, copied into the pool and loaded.
inline ColMesh* LoadCollision(const std::vector<uint8_t>& std, const std::vector<uint8_t>& col) {
  COL_Reset();
  void* stdFile = MEM_Alloc(uint32_t(std.size()), 0, "bench", __LINE__);
  std::memcpy(stdFile, std.data(), std.size());
  COL_Init(stdFile, uint32_t(std.size()));
  void* colFile = MEM_AllocAligned(64, uint32_t(col.size()), 0, "bench", __LINE__);
  std::memcpy(colFile, col.data(), col.size());
  return COL_LoadMesh(colFile, uint32_t(col.size()));
}

// A 50,000-triangle world: rolling terrain of 125 x 200 quads, each 4 units square, on a grid of
// 8-unit cells, loaded as the world mesh (the pool attached first).
constexpr int kTerrainQuadsX = 125, kTerrainQuadsZ = 200;
constexpr float kTerrainQuad = 4.0f;
inline float TerrainHeight(float x, float z) {
  return 6.0f * std::sin(x * 0.05f) * std::cos(z * 0.03f) + 2.0f * std::sin(z * 0.11f);
}
inline ColMesh* LoadTerrain() {
  colw::Mesh m;
  const uint32_t ground = colw::SurfaceId("Ground");
  for (int z = 0; z <= kTerrainQuadsZ; z++) {
    for (int x = 0; x <= kTerrainQuadsX; x++)
      m.AddVertex({x * kTerrainQuad, TerrainHeight(x * kTerrainQuad, z * kTerrainQuad), z * kTerrainQuad});
  }
  for (int z = 0; z < kTerrainQuadsZ; z++) {
    for (int x = 0; x < kTerrainQuadsX; x++) {
      const uint32_t a = uint32_t(z * (kTerrainQuadsX + 1) + x), b = a + 1, c = a + kTerrainQuadsX + 1, d = c + 1;
      m.AddTriangle(a, c, b, ground);
      m.AddTriangle(b, c, d, ground);
    }
  }
  std::vector<uint8_t> col, std;
  std::string error;
  colw::Surface s;
  s.name = "Ground";
  s.flags = 1;
  colw::WriteStd({s}, &std, &error);
  colw::WriteCol(m, colw::GridOptions{{8, 8, 8}}, &col, &error);
  ColMesh* mesh = LoadCollision(std, col);
  COL_SetWorldMesh(mesh);
  return mesh;
}

}  // namespace benchdata
