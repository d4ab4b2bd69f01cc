// The grind-rail pieces: the start and end of a lock ride (every piece of a controller's box
// brought into play, then all taken out: 300 pieces over 4 controllers), and one frame of 100 live
// bombs (their spin, glow sprites and lightweight models). Goal: each under 1 percent of the
// 33.3 ms frame (counter frame_%).
#include <benchmark/benchmark.h>

#include "CORE/Lightweight/LW_Model.h"
#include "ENGINE/draw.h"
#include "ENGINE/view.h"
#include "MOBYS/GrindrailController/grindrail_test_world.h"
#include "bench/frame_share.h"

namespace {

// Two benchmarks over one pattern: place the pieces in a test world, build its grid, run each
// piece's init, then time only the lambda given to BENCH_MeasureFrameShare. The first walks four
// separate boxes, collecting and then updating the pieces; the second collects one cluster of
// bombs up front and times the actor update and draw passes. Both reset the global actor pools
// before returning, while their local world still exists.
constexpr int kControllers = 4, kGates = 60, kSwitches = 120, kBombs = 120;

// Shares the pieces out evenly, so per must be a multiple of kControllers. With i = 17 and per =
// 60, box is 1 and the slot is 17 % 15 = 2, giving x = 100 and, at a spacing of 2, z = -11.
void Place(Moby* m, Signature uid, int i, int per, float along) {
  const int box = i * kControllers / per;
  MobyTestWorld::Place(m, uid, 100.0f * float(box), 0.5f, -15.0f + float(i % (per / kControllers)) * along);
}

void BM_RailPieces(benchmark::State& state) {
  grindtest::World w(kControllers, kGates, kSwitches, kBombs, 2);
  for (int c = 0; c < kControllers; ++c) {
    MobyTestWorld::Place(w.Controller(c), 0xC0 + c, 100.0f * float(c), 0, 0);
    *GrindrailController_Box(w.Controller(c)) = {{100.0f * float(c), 0, 0}, {20, 10, 20}};
  }
  for (int i = 0; i < kGates; ++i) Place(w.Gate(i), 0x1000 + i, i, kGates, 2.0f);
  for (int i = 0; i < kSwitches; ++i) {
    Place(w.Switch(i), 0x2000 + i, i, kSwitches, 1.0f);
    auto* p = static_cast<GrindrailSwitchPvars*>(w.Switch(i)->pvars);
    // Consecutive switches pair up on one gate as members 0 and 1, and both land in that gate's
    // box: switch 31 takes gate 15, each in box 1.
    p->gate = w.Gate(i / 2);
    p->gateMember = i % 2;
  }
  for (int i = 0; i < kBombs; ++i) Place(w.Bomb(i), 0x3000 + i, i, kBombs, 1.0f);
  w.BuildGrid();
  grindtest::World::Actors();
  GrindrailBomb_TypeLoad(w.bombs_);
  for (int i = 0; i < kGates; ++i) GrindrailGate_Init(w.Gate(i));
  for (int i = 0; i < kSwitches; ++i) GrindrailSwitch_Init(w.Switch(i));
  for (int i = 0; i < kBombs; ++i) GrindrailBomb_Init(w.Bomb(i));
  int32_t live = 0;
  BENCH_MeasureFrameShare(state, [&] {
    for (int c = 0; c < kControllers; ++c) {
      // Lies inside box c, whose neighbours are 100 units away, so the nearest controller is the
      // intended one.
      const VEC3 start{100.0f * float(c), 0, -10};
      VEC3 centre, half;
      GrindrailController_FindNearest(&centre, &half, &start);
      GrindrailGate_CollectOnSegment(&centre, &half);
      GrindrailSwitch_CollectOnSegment(&centre, &half);
      GrindrailBomb_CollectOnSegment(&centre, &half);
      // Restarts for each controller, so bombs_live reports the last controller's count, not a
      // sum.
      live = 0;
      // Counted before the updates below, while the collected bombs still hold their models.
      for (int i = 0; i < kBombs; ++i) live += GrindrailBomb_State(w.Bomb(i))->model != nullptr;
      GrindrailGate_UpdateAll();
      GrindrailSwitch_UpdateAll();
      GrindrailBomb_UpdateAll();
    }
  });
  state.counters["bombs_live"] = double(live);
  ACTOR_ResetPools();
}
BENCHMARK(BM_RailPieces);

void BM_RailBombs(benchmark::State& state) {
  constexpr int kLive = 100;
  grindtest::World w(1, 0, 0, kLive, 2);
  for (int i = 0; i < kLive; ++i)
    MobyTestWorld::Place(w.Bomb(i), 0x3000 + i, float(i % 10) * 1.5f - 7.0f, float(i / 10) * 0.8f - 4.0f, 12.0f);
  w.BuildGrid();
  grindtest::World::Actors();
  grindtest::DrawView();
  MATRIX4 cam{};
  cam.m[0] = cam.m[5] = cam.m[10] = cam.m[15] = 1.0f;
  VIEW_SetCamera(&cam);
  VIEW_SetPerspective(VIEW_HorizontalFov(VIEW_BOOT_FOV), VIEW_BOOT_FOV, 0.5f, 1000.0f);
  VIEW_BuildFrustum(nullptr, nullptr, nullptr, nullptr);
  FRUSTUM_SetCurrent(nullptr);
  LW_LevelReset();
  LW_ReserveInstances(kLive);
  LW_AllocInstanceBlocks();
  GrindrailBomb_TypeLoad(w.bombs_);
  for (int i = 0; i < kLive; ++i) GrindrailBomb_Init(w.Bomb(i));
  // Reaches past the whole 10 by 10 bomb sheet, which spans x -7 to 6.5 and y -4 to 3.2 at z = 12.
  const VEC3 centre{0, 0, 12}, half{20, 20, 20};
  GrindrailBomb_CollectOnSegment(&centre, &half);
  BENCH_MeasureFrameShare(state, [&] {
    DRAW_BeginFrame();
    LW_BeginFrame();
    ACTOR_UpdateAll();
    ACTOR_DrawAll();
    ACTOR_LateDrawAll();
  });
  // Both counters are read before the reset and shutdown below.
  state.counters["items"] = double(DRAW_ItemCount());
  state.counters["models"] = double(GrindrailBomb_ModelClass(0)->actors.total);
  ACTOR_ResetPools();
  DRAW_Shutdown();
}
BENCHMARK(BM_RailBombs);

}  // namespace
