// One frame of a weapon's aiming among 2,000 mobys (spheres in the DynaGrid that answer the
// Damage hook) over the 50,000-triangle terrain: a flat and a 3D auto-aim search, one trajectory
// solve and one wrench swing test. The goal: under 1 percent of the 33.3 ms frame on one core
// (counter frame_pct).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "CORE/DynaGrid.h"
#include "CORE/Player/WrenchShared.h"
#include "CORE/Player/aim.h"
#include "CORE/Player/autoaim.h"
#include "CORE/Player/player.h"
#include "CORE/gamestate_block.h"
#include "ENGINE/moby.h"
#include "ENGINE/moby_services.h"
#include "ENGINE/moby_test_world.h"
#include "bench/bench_data.h"
#include "bench/bench_targets.h"
#include "platform/memmap/memmap.h"

namespace {

constexpr int kMobys = 2000;

WrenchShared g_wrench;
int32_t Struck(Moby*, Moby* m, const VEC3*) { return WrenchShared_AddHit(&g_wrench, m) ? 1 : 0; }

struct Field {
  MobyTestWorld world{2, kMobys + 16, 64};
  benchdata::TargetField field;
  GameStateBlock gameState{};
  Moby* gun = nullptr;
  Moby wrench{};
  VEC3 heroAt{};
  Field() {
    GS_Attach(&gameState, 0);
    MEM_AttachBlock(plat::Ptr(plat::kUserMemBase + 0x200000u), 0x1000000u);
    benchdata::LoadTerrain();
    field.Add(world, kMobys);
    MobyType* guns = world.AddType(nullptr, 1, 0, 1);
    world.Install();
    DYNAGRID_Init(38.0f);
    field.EnterGrid();
    // The hero in the middle of the field, looking along +z.
    PLAYER_Init(&heroObject);
    heroObject.flags |= 0x20;
    heroAt = {250.0f, benchdata::TerrainHeight(250.0f, 400.0f), 400.0f};
    MATRIX4 unit{};
    unit.m[0] = unit.m[5] = unit.m[10] = unit.m[15] = 1.0f;
    heroObject.matrix = heroObject.lookMatrix = unit;
    heroObject.matrix.row[3] = VEC4{heroAt.x, heroAt.y, heroAt.z, 1.0f};
    heroObject.lookMatrix.row[3] = VEC4{heroAt.x, heroAt.y + 1.5f, heroAt.z, 1.0f};
    gun = &guns->instances[0];
    MobyTestWorld::Place(gun, 1, heroAt.x, heroAt.y + 1.0f, heroAt.z);
    PLAYER_SetOwner(gun, &heroObject);
    heroObject.heroMoby = gun;
    wrench.matrix = unit;
    wrench.matrix.row[3] = heroObject.matrix.row[3];
    WrenchShared_Init(&g_wrench);
  }
};

void BM_CombatAimingFrame(benchmark::State& state) {
  static Field f;
  const AutoAimParams params{0.5f, 0.7f, 0.4f, 0.8f, 0.5f, {0, 0}, 0, 0, 0, 0, 0};
  AimTuning tuning{};
  tuning.muzzle = {0, 1, 0.5f};
  tuning.dropFactor = 1.0f;
  tuning.gravity = 0.01f;
  tuning.speed = 0.4f;
  tuning.minNormalY = 0.5f;
  tuning.acceptPlain = 1;
  Reticle r{};
  RETICLE_InitStyle(&r, 0, 0, 0, nullptr);
  const VEC4 origin{f.heroAt.x, f.heroAt.y + 1.5f, f.heroAt.z, 1.0f};
  const VEC3 points[4] = {{f.heroAt.x - 0.5f, f.heroAt.y + 1.0f, f.heroAt.z + 0.8f},
                          {f.heroAt.x, f.heroAt.y + 1.0f, f.heroAt.z + 1.0f},
                          {f.heroAt.x + 0.5f, f.heroAt.y + 1.0f, f.heroAt.z + 0.8f},
                          {f.heroAt.x + 0.8f, f.heroAt.y + 1.0f, f.heroAt.z + 0.4f}};
  const WrenchCallbacks cb{Struck};
  int64_t found = 0;
  for (auto _ : state) {
    Moby* list[16];
    VEC4 dir{};
    found += PLAYER_FindAutoAimTargets(&heroObject, 16, list, &dir, &heroObject.lookMatrix, &origin, false, &params, 40.0f);
    found += PLAYER_FindAutoAimTargets(&heroObject, 16, list, &dir, &heroObject.lookMatrix, &origin, true, &params, 40.0f);
    VEC3 landing;
    found += AIM_SolveTrajectory(f.gun, &heroObject.lookMatrix, 0, &landing, &r, &tuning, 0);
    g_wrench.hitCount = 0;
    g_wrench.impactShown = 0;
    WrenchShared_SwingStrikes(&g_wrench, &f.wrench, f.gun, points, 4, &cb, 0.5f);
  }
  benchmark::DoNotOptimize(found);
  // The seconds of one iteration as a percentage of the 33.3 ms frame.
  state.counters["frame_pct"] = benchmark::Counter(3.3333333e-4, benchmark::Counter::kIsIterationInvariantRate |
                                                                     benchmark::Counter::kInvert);
}
BENCHMARK(BM_CombatAimingFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
