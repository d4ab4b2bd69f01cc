// For the benchmarks: level data written by the project's writers, placed in the game's pool the
// way the loaders find it.
#pragma once
#include <cstdint>
#include <cstring>
#include <vector>

#include "SHARED/Collision/collision.h"
#include "SHARED/WAD/wad.h"
#include "SHARED/mempool.h"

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

}  // namespace benchdata
