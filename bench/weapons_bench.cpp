// The shots of a busy fight: 100 live BlasterShots a frame, each respawned as it ends, with their
// line queries and draw calls, among 2,000 mobys (spheres in the DynaGrid that answer the Damage
// hook) over the 50,000-triangle terrain. The goal: under 3 percent of the 33.3 ms frame on one core.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "CORE/DynaGrid.h"
#include "CORE/Player/player.h"
#include "CORE/gamestate_block.h"
#include "CORE/stub_recorder.h"
#include "ENGINE/light.h"
#include "ENGINE/moby.h"
#include "ENGINE/moby_services.h"
#include "ENGINE/moby_test_world.h"
#include "MOBYS/BlasterShot/BlasterShot.h"
#include "bench/bench_data.h"
#include "bench/bench_targets.h"
#include "platform/memmap/memmap.h"

namespace {

constexpr int kShots = 100;
constexpr int kMobys = 2000;

struct Fight {
  MobyTestWorld world{2, kMobys + 128, 192};
  benchdata::TargetField field;
  MobyType* shots = nullptr;

  float Rand() { return field.Rand(); }
  // A shot a little above the terrain, flying level in a random direction.
  void Spawn() {
    const float x = 20.0f + Rand() * 460.0f, z = 20.0f + Rand() * 760.0f, a = Rand() * 6.2831855f;
    const VEC4 at{x, benchdata::TerrainHeight(x, z) + 1.0f, z, 1.0f};
    const VEC3 dir{std::sin(a), 0.0f, std::cos(a)};
    if (Moby* s = BlasterShot_Spawn(nullptr, &at, &dir, 41, 0, 1, 0.0f, 1.0f)) BlasterShot_SetOwner(s, &heroObject);
  }

  GameStateBlock gameState{};

  Fight() {
    GS_Attach(&gameState, 0);
    gameState.currentLevel = 6;
    MEM_AttachBlock(plat::Ptr(plat::kUserMemBase + 0x200000u), 0x1000000u);
    benchdata::LoadTerrain();
    field.Add(world, kMobys);
    shots = world.AddType(&BlasterShot_Class, 128, 0, 1);
    shots->name = BLASTER_SHOT_SIG;
    shots->forms[0].name = BLASTER_SHOT_SIG;
    world.Install();
    DYNAGRID_Init(38.0f);
    field.EnterGrid();
    BlasterShot_TypeLoad(shots);
    heroObject.weapon.rangeFactor = 1.0f;
    heroObject.playerSlot = -1;
    for (int i = 0; i < kShots; ++i) Spawn();
  }
};

// The frame share counter: the seconds of one iteration as a percentage of the 33.3 ms frame.
void CountFrameShare(benchmark::State& state) {
  state.counters["frame_%"] = benchmark::Counter(3.3333333e-4, benchmark::Counter::kIsIterationInvariantRate |
                                                                   benchmark::Counter::kInvert);
}

void BM_BlasterShots(benchmark::State& state) {
  static Fight fight;
  MobyType* shots = fight.shots;
  int64_t hits = 0;
  for (auto _ : state) {
    dynamicLightCount = 0;
    int live = 0;
    for (uint32_t i = 0; i < shots->instanceCount; ++i) {
      Moby* s = &shots->instances[i];
      if (!(s->flags & MOBY_FLAG_ACTIVE)) continue;
      BlasterShot_Update(s, 1.0f / 30.0f);
      if (s->flags & MOBY_FLAG_ACTIVE) {
        ++live;
      } else {
        MOBY_ClearDeathState(s);
        ++hits;
      }
    }
    for (; live < kShots; ++live) fight.Spawn();
  }
  benchmark::DoNotOptimize(hits);
  state.SetItemsProcessed(state.iterations() * kShots);
  CountFrameShare(state);
}
BENCHMARK(BM_BlasterShots)->Unit(benchmark::kMicrosecond);

}  // namespace
