// Collision tests against a 50,000-triangle world mesh: rolling terrain of 125 x 200 quads, each
// 4 units square, on a grid of 8-unit cells. The goal: a frame's worth of ground probes (300) in
// under 2 percent of the 33.3 ms frame, that is 0.67 ms per batch.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "SHARED/Collision/collision.h"
#include "bench/bench_data.h"
#include "SHARED/mempool.h"
#include "platform/memmap/memmap.h"
#include "tools/colwriter/colwriter.h"

namespace {

constexpr int kQuadsX = benchdata::kTerrainQuadsX, kQuadsZ = benchdata::kTerrainQuadsZ;
constexpr float kQuad = benchdata::kTerrainQuad;
constexpr int kBatch = 300;  // probes in a frame

float Height(float x, float z) { return benchdata::TerrainHeight(x, z); }

struct World {
  ColMesh* mesh = nullptr;
  std::vector<VEC3> probes;     // above the terrain
  std::vector<VEC3> scratch;
};

World& Get() {
  static World w;
  if (w.mesh) return w;
  MEM_AttachBlock(plat::Ptr(plat::kUserMemBase + 0x200000u), 0x1000000u);
  w.mesh = benchdata::LoadTerrain();
  uint32_t r = 12345;
  for (int i = 0; i < 4096; i++) {
    r = r * 1664525u + 1013904223u;
    const float x = float(r >> 8) * 0x1p-24f * kQuadsX * kQuad;
    r = r * 1664525u + 1013904223u;
    const float z = float(r >> 8) * 0x1p-24f * kQuadsZ * kQuad;
    w.probes.push_back(VEC3{x, Height(x, z) + 1.5f, z});  // a character's height above the ground
  }
  w.scratch.resize(size_t(w.mesh->vertexCount));
  return w;
}

void BM_GroundHeightFrame(benchmark::State& state) {
  World& w = Get();
  size_t next = 0;
  int32_t found = 0;
  for (auto _ : state) {
    for (int i = 0; i < kBatch; i++) {
      float drop;
      found += COL_GetGroundHeight(&w.probes[next], &drop) >= 0;
      next = (next + 1) & 4095;
    }
  }
  benchmark::DoNotOptimize(found);
  state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_GroundHeightFrame)->Unit(benchmark::kMicrosecond);

void BM_RayDownFrame(benchmark::State& state) {
  World& w = Get();
  size_t next = 0;
  int32_t found = 0;
  for (auto _ : state) {
    for (int i = 0; i < kBatch; i++) {
      float drop = 10;
      found += COL_RayDownVsMesh(&drop, nullptr, nullptr, &w.probes[next], w.mesh);
      next = (next + 1) & 4095;
    }
  }
  benchmark::DoNotOptimize(found);
  state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_RayDownFrame)->Unit(benchmark::kMicrosecond);

// Lines of sight 40 units long across the terrain, through the grid walk.
void BM_RayFrame(benchmark::State& state) {
  World& w = Get();
  size_t next = 0;
  int32_t found = 0;
  const VEC3 dir = V3Normalized(VEC3{0.6f, -0.05f, 0.8f});
  for (auto _ : state) {
    for (int i = 0; i < kBatch; i++) {
      float t;
      found += COL_RayVsMesh(&t, nullptr, nullptr, &w.probes[next], &dir, w.mesh, 0, 40);
      next = (next + 1) & 4095;
    }
  }
  benchmark::DoNotOptimize(found);
  state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_RayFrame)->Unit(benchmark::kMicrosecond);

// One capsule sweep over the whole mesh: every vertex into the capsule's frame, every triangle
// tested (the form used on the small meshes of mobys).
void BM_CapsuleSweep(benchmark::State& state) {
  World& w = Get();
  MATRIX4 id{};
  id.m[0] = id.m[5] = id.m[10] = id.m[15] = 1;
  const VEC3 dir = V3Normalized(VEC3{1, 0, 0.5f});
  size_t next = 0;
  int32_t found = 0;
  for (auto _ : state) {
    float weights[3], d2, axis;
    VEC3 contact;
    found += COL_CapsuleVsMesh(weights, &d2, &axis, &contact, &w.probes[next], &dir, w.mesh, &id, w.scratch.data(),
                               3, 1.6f) != nullptr;
    next = (next + 1) & 4095;
  }
  benchmark::DoNotOptimize(found);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CapsuleSweep)->Unit(benchmark::kMicrosecond);

}  // namespace
