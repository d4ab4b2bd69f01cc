// The moby engine's frame passes and the collision queries of a busy level: 2,000 idle mobys of
// 20 types with a collision sphere each and 5,000 ties, in a built DynaGrid. Each benchmark
// reports its time as a share of the 33.3 ms frame on one core ("frame_%"); the goal is the whole
// moby pass (update, animation and visibility) of 2,000 idle mobys under 5 percent.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "CORE/DynaGrid.h"
#include "CORE/hero_target.h"
#include "tests/call_recorder.h"
#include "ENGINE/coll_query.h"
#include "ENGINE/moby_passes.h"
#include "ENGINE/moby_services.h"
#include "ENGINE/moby_test_world.h"
#include "ENGINE/scenery_test_world.h"
#include "ENGINE/view_test_frusta.h"
#include "SHARED/mempool.h"
#include "platform/memmap/memmap.h"

namespace {

constexpr uint32_t kTypes = 20, kPerType = 100, kTies = 5000;
constexpr float kFrame = 1.0f / 30.0f;

int32_t Init(Moby*) { return 1; }
void Destroy(Moby*) {}
// Reads one field, so that the update touches the moby's memory as a real callback would and is
// not removed as empty.
void Idle(Moby* m, float) { benchmark::DoNotOptimize(m->state); }
int32_t Bounds(VEC3* min, VEC3* max, Moby* m) { return MOBY_GetBounds(min, max, m); }

// Every sphere lies inside the view; every model slot holds the one rigid model.
FakeModel g_model{0x10000004u};
// Installed as CALL_Recorder; every recorded call gets the answer 0.
int32_t Answer(const char*, int32_t, int32_t, int32_t) { return 0; }

// Drawn from rand(), which the constructor seeds with 1, so the layout repeats from run to run
// with the same C library.
float Rand(float lo, float hi) { return lo + (hi - lo) * float(rand()) / float(RAND_MAX); }

// The busy level that all the benchmarks share. The types, primitive set and grid refer to its
// members by address (cls_, prim_, set_, handles_), so a Level must stay where it was built.
class Level {
 public:
  Level() : mobys_(kTypes, kTypes * kPerType), scenery_(kTies, 1) {
    MEM_AttachBlock(plat::Ptr(plat::kUserMemBase + 0x800000u), 0x800000);
    srand(1);
    cls_.init = Init;
    cls_.destroy = Destroy;
    cls_.update = Idle;
    cls_.getGridBounds = Bounds;
    cls_.name = "Idle";
    // A sphere of radius 0.5 centred half a unit up, so that it rests on the moby's origin. Every
    // type shares this one primitive.
    prim_ = MobyCollPrim{MOBY_PRIM_SPHERE, {0, 0.5f, 0}, 0, {0.5f, 0, 0}, {}};
    set_ = MobyPrimSet{1, {}, &prim_};
    for (uint32_t t = 0; t < kTypes; ++t) {
      MobyType* type = mobys_.AddType(&cls_, kPerType, uint8_t(t % 8));
      type->forms[0].prims[0] = &set_;
      // Ids run from 1 to 2,000 without repeats: instance 7 of type 3 gets 308.
      for (uint32_t i = 0; i < kPerType; ++i)
        MobyTestWorld::Place(&type->instances[i], 1 + t * kPerType + i, Rand(-200, 200), Rand(0, 5), Rand(-200, 200));
    }
    mobys_.Install();
    std::vector<VEC3> at(kTies);
    for (VEC3& p : at) p = VEC3{Rand(-200, 200), 0, Rand(-200, 200)};
    TieType* ties = scenery_.AddTies(0, mesh_.mesh(), at);
    TieInstance* tie = ties->instances;
    // The ties are walked with TIE_NextInstance instead of an index, here and when they enter the
    // grid.
    for (uint32_t i = 0; i < kTies; ++i, tie = TIE_NextInstance(tie)) {
      tie->nearDistance = 30;
      tie->fadeLength = 10;
    }
    scenery_.Install();
    CALL_Recorder = Answer;
    FRUSTUM_SetCurrent(TestFrustumEverything());
    UseModelForEveryId(g_model.model());
    DYNAGRID_Init(38.0f);
    // Sized once before the loop, because the grid is given the address of each handle; growing
    // the vector later would move them.
    handles_.resize(kTypes * kPerType);
    for (uint32_t i = 0; i < kTypes * kPerType; ++i) {
      Moby* m = &mobys_.Mobys()[i];
      VEC3 lo, hi;
      MOBY_GetGridBounds(&lo, &hi, m);
      handles_[i] = GridHandle{GRID_NO_SLOT, OBJ_KIND_MOBY, 0, m};
      GRID_InsertBox(&DynaGrid.grids[0], &handles_[i], &lo, &hi, 1);
    }
    tie = ties->instances;
    for (uint32_t i = 0; i < kTies; ++i, tie = TIE_NextInstance(tie)) {
      VEC3 lo, hi;
      TIE_GetGridBox(&lo, &hi, tie);
      // A tie carries its own grid handle, unlike the mobys, and goes in under the flag 0x10 where
      // they use 1.
      GRID_InsertBox(&DynaGrid.grids[0], &tie->grid, &lo, &hi, 0x10);
    }
    MOBY_InitMobys();
    VEC4 hero{0, 1, 0, 1};
    HERO_SetPosition(&hero);
  }

 private:
  MobyTestWorld mobys_;
  SceneryTestWorld scenery_;
  FakeMesh mesh_{{-1, 0, -1}, {1, 4, 1}};
  MobyClass cls_{};
  MobyCollPrim prim_;
  MobyPrimSet set_;
  std::vector<GridHandle> handles_;
};

// Built on the first call. Each benchmark calls it ahead of its timed loop, so construction is not
// measured.
Level& TheLevel() {
  static Level level;
  return level;
}

// The two flags together make the counter the time per iteration divided by the value given. That
// value is one hundredth of a 1/30 s frame, so 1 ms per iteration shows as 3 percent.
void FrameShare(benchmark::State& state) {
  state.counters["frame_%"] = benchmark::Counter(3.3333333e-4, benchmark::Counter::kIsIterationInvariantRate |
                                                                   benchmark::Counter::kInvert);
}

void BM_UpdatePass(benchmark::State& state) {
  TheLevel();
  for (auto _ : state) MOBY_UpdateAll(kFrame);
  FrameShare(state);
}
BENCHMARK(BM_UpdatePass);

void BM_VisibilityPass(benchmark::State& state) {
  TheLevel();
  for (auto _ : state) {
    MOBY_BuildDrawLists();
    benchmark::DoNotOptimize(MOBY_GetOpaqueList());
  }
  FrameShare(state);
}
BENCHMARK(BM_VisibilityPass);

// The passes run in frame order, with the draw lists built last from the updated and animated
// mobys. The goal of 5 percent is about 1.67 ms.
void BM_WholeMobyPass(benchmark::State& state) {
  TheLevel();
  for (auto _ : state) {
    MOBY_UpdateAll(kFrame);
    MOBY_RunFrameCallbacks();
    MOBY_AnimateAll(kFrame);
    MOBY_BuildDrawLists();
    benchmark::DoNotOptimize(MOBY_GetOpaqueList());
  }
  FrameShare(state);
}
BENCHMARK(BM_WholeMobyPass);

void BM_TieDrawPass(benchmark::State& state) {
  TheLevel();
  VEC3 camera{0, 2, 0};
  for (auto _ : state) TIE_DrawAll(&camera, 0xFFFFFFFFu);
  FrameShare(state);
}
BENCHMARK(BM_TieDrawPass);

// A frame's worth of queries: 50 gathers of radius 8 and 50 lines of 30 units.
void BM_FrameOfQueries(benchmark::State& state) {
  TheLevel();
  MobyDistance out[64];
  // Kept across iterations, so successive frames ask about other places. The pattern repeats after
  // 400 queries, which is 8 iterations.
  uint32_t k = 0;
  for (auto _ : state) {
    for (int q = 0; q < 50; ++q, ++k) {
      // Covers -200 to 199, the area where the mobys stand: k = 10 gives x 170 and z -90. The cast
      // to int comes before the subtraction, which would wrap around in unsigned arithmetic.
      VEC3 c{float(int(k * 37 % 400) - 200), 1, float(int(k * 91 % 400) - 200)};
      benchmark::DoNotOptimize(COLL_GatherMobysInSphere(out, 64, &c, 1, 1, 0xFFFFFFFFu, 8.0f));
      // Of unit length (0.36 + 0.64 = 1), so the 30 passed below is a true distance.
      VEC3 dir{0.6f, 0, 0.8f};
      float d;
      CollisionResult r{};
      benchmark::DoNotOptimize(COLL_LosQuery(&d, &r, &c, &dir, 0, 0, 0, 30.0f));
    }
  }
  FrameShare(state);
}
BENCHMARK(BM_FrameOfQueries);

}  // namespace
