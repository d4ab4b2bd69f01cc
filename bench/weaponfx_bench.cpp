// One frame of the weapon effects: the VacuumCannon's suction tube bending toward a target and
// the ShrinkBeam's two helix ribbons, stepped as their owners do and drawn into the draw queue
// (the helixes by the particle pass). Each effect is one scene piece with a start and a frame
// step; the firing water stream and eight laser bolts with round-robin world tests join as pieces
// of their own. The goal: under 2 percent of the 33.3 ms frame (counter frame_%).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <memory>

#include "CORE/Player/player.h"
#include "EFFECTS/ShrinkFx.h"
#include "EFFECTS/VacuumCannonFx.h"
#include "EFFECTS/strip_test_support.h"
#include "bench/frame_share.h"
#include "ENGINE/draw.h"
#include "ENGINE/moby.h"
#include "ENGINE/sort.h"

namespace {

// The suction tube of a cannon two units ahead, sucking toward a target that circles the tube's
// end, its Player turning its look a little every frame.
struct SuctionTube {
  std::unique_ptr<Player> player = std::make_unique<Player>();
  void* block[4] = {};
  Moby cannon{}, target{};
  VacuumCannonFxState fx{};
  VEC3 muzzle{0.03f, -0.07f, 2.69f};
  int frame = 0;

  void Start() {
    player->matrix.m[0] = player->matrix.m[5] = player->matrix.m[10] = player->matrix.m[15] = 1.0f;
    player->lookMatrix = player->matrix;
    block[0] = player.get();
    cannon.privateData = block;
    cannon.matrix.m[0] = 1.0f;
    cannon.matrix.m[6] = -1.0f;
    cannon.matrix.m[9] = 1.0f;
    cannon.matrix.m[14] = 2.0f;
    cannon.matrix.m[15] = 1.0f;
    target.matrix = player->matrix;
    VacuumCannonFx_Init();
    VacuumCannonFx_Update(&cannon, &fx);
  }
  void Frame() {
    const float t = float(frame++) * 0.05f;
    player->lookMatrix.m[8] = 0.3f * std::sin(t);
    player->lookMatrix.m[10] = std::sqrt(1.0f - player->lookMatrix.m[8] * player->lookMatrix.m[8]);
    target.matrix.m[12] = 2.0f * std::cos(t);
    target.matrix.m[13] = 1.0f * std::sin(t);
    target.matrix.m[14] = 7.0f;
    VacuumCannonFx_Draw(&fx, &muzzle, &target);
  }
};

// The ShrinkBeam's straight look: two helix ribbons between the same moving points, half a turn
// apart, their phases turned every frame.
struct HelixBeams {
  static constexpr ShrinkBeamParams kParams{4.0f, 0.39269909f, 0.25f, 0.1f, 2.5f, 0.1308997f, 1, {}};
  ShrinkBeamEmitter ribbon[2]{};
  VEC3 start{-1.5f, 0.5f, 4.0f}, end{1.5f, 0.0f, 9.0f};
  int frame = 0;

  void Start() {
    const int32_t helix = ShrinkFx_Register(11, DRAW_TEXTURE_NONE, 0, 0, 1, 1);
    ShrinkFx_StartBeam(helix, &ribbon[0], &kParams, &start, &end, 0x8000FFFFu, 0.075f);
    ShrinkFx_StartBeam(helix, &ribbon[1], &kParams, &start, &end, 0x80FFFFFFu, 0.075f);
  }
  void Frame() {
    const float t = float(frame++) * 0.05f;
    end.x = 1.5f * std::cos(t);
    ShrinkBeamEmitter& a = ribbon[0];
    a.phaseA = std::remainder(a.phaseA - 0.5817764f, 6.2831853f);
    a.phaseB = std::remainder(a.phaseB - 0.5817764f, 6.2831853f);
    ribbon[1].phaseA = std::remainder(a.phaseA + 3.1415927f, 6.2831853f);
    ribbon[1].phaseB = a.phaseB;
  }
  int Points() { return EmitterLive(&ribbon[0].emitter) + EmitterLive(&ribbon[1].emitter); }
  void Stop() {
    for (ShrinkBeamEmitter& r : ribbon) ShrinkFx_ReleaseEmitter(&r);
  }
};

void BM_WeaponEffects(benchmark::State& state) {
  TEXSIG_ResolveAll();
  StripTestMemory(0x600000, 512, 0x40000, 0x20000);
  StripTestCamera();
  std::srand(33);

  SuctionTube tube;
  HelixBeams helix;
  tube.Start();
  helix.Start();
  auto step = [&]() {
    DRAW_BeginFrame();
    tube.Frame();
    helix.Frame();
    PAR_DrawAll(0, 31);
  };
  for (int f = 0; f < 30; ++f) step();  // the tube settled toward its target

  BENCH_MeasureFrameShare(state, step);
  // What the frame holds: draw items (tube, ripples, swirls, helixes) and helix points.
  state.counters["items"] = DRAW_ItemCount();
  state.counters["helix_points"] = helix.Points();
  helix.Stop();
  DRAW_Shutdown();
  PAR_Shutdown();
}
BENCHMARK(BM_WeaponEffects);

}  // namespace
