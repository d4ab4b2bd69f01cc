// For the benchmarks: a field of sphere targets of one type scattered over the benchmark terrain
// (bench_data.h), each answering the Damage hook, entered in the DynaGrid once the level is
// installed.
#pragma once
#include <cstdint>
#include <vector>

#include "CORE/DynaGrid.h"
#include "ENGINE/moby.h"
#include "ENGINE/moby_services.h"
#include "ENGINE/moby_test_world.h"
#include "bench/bench_data.h"

namespace benchdata {

// Enters a placed moby in the grid its bounds fit with the grid flags given.
inline void EnterInGrid(GridHandle* handle, Moby* m, uint16_t flags) {
  VEC3 lo, hi;
  if (!MOBY_GetGridBounds(&lo, &hi, m)) return;
  const uint8_t g = DYNAGRID_GridFor(&lo, &hi);
  *handle = GridHandle{GRID_NO_SLOT, OBJ_KIND_MOBY, g, m};
  GRID_InsertBox(&DynaGrid.grids[g], handle, &lo, &hi, flags);
}

struct TargetField {
  MobyClass target{};
  MobyCollPrim sphere{MOBY_PRIM_SPHERE, {0, 0, 0}, 0, {0.6f, 0, 0}, {}};
  MobyPrimSet set{1, {}, &sphere};
  std::vector<GridHandle> handles;
  MobyType* type = nullptr;
  uint32_t seed = 12345;
  uint16_t gridFlags = 1;  // the grid flags the targets are entered with

  float Rand() {
    seed = seed * 1664525u + 1013904223u;
    return float(seed >> 8) * 0x1p-24f;
  }
  // count targets (kind 1) over the 500 x 800 terrain, one unit above it.
  void Add(MobyTestWorld& world, int count) {
    target.name = "BenchTarget";
    target.init = [](Moby*) { return int32_t(MOBY_INIT_CREATED); };
    target.destroy = [](Moby*) {};
    target.update = [](Moby*, float) {};
    target.damage = [](Moby*, int32_t, int32_t, const VEC4*, const VEC4*, Moby*, float) { return int32_t(2); };
    target.getGridBounds = [](VEC3* lo, VEC3* hi, Moby* m) { return MOBY_GetBounds(lo, hi, m); };
    type = world.AddType(&target, uint32_t(count), 1, 1);
    type->forms[0].prims[0] = type->forms[0].prims[1] = &set;
    for (int i = 0; i < count; ++i) {
      const float x = Rand() * 500.0f, z = Rand() * 800.0f;
      MobyTestWorld::Place(&type->instances[i], 1000 + uint32_t(i), x, TerrainHeight(x, z) + 1.0f, z);
    }
  }
  // After the world's Install and DYNAGRID_Init.
  void EnterGrid() {
    handles.resize(type->instanceCount);
    for (uint32_t i = 0; i < type->instanceCount; ++i) EnterInGrid(&handles[i], &type->instances[i], gridFlags);
  }
};

}  // namespace benchdata
