// One frame of the weapon effects: eight laser bolts flying over the ground with
// their world tests spread round-robin over frames, the VacuumCannon's suction tube bending toward
// a target, the ShrinkBeam's two helix ribbons and a firing water stream, stepped as their owners
// do and drawn into the draw queue (the helixes by the particle pass, the stream's tube into the
// translucent queue). Each effect is one scene piece with a start and a frame step. The goal:
// under 2 percent of the 33.3 ms frame (counter frame_%).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <memory>

#include "CORE/DynaGrid.h"
#include "CORE/Player/player.h"
#include "EFFECTS/LaserFx.h"
#include "EFFECTS/ShrinkFx.h"
#include "EFFECTS/VacuumCannonFx.h"
#include "EFFECTS/WaterStream.h"
#include "EFFECTS/strip_test_support.h"
#include "bench/frame_share.h"
#include "ENGINE/actor.h"
#include "ENGINE/draw.h"
#include "ENGINE/moby.h"
#include "ENGINE/moby_test_world.h"
#include "ENGINE/sort.h"
#include "SHARED/Collision/collision.h"
#include "SHARED/WAD/loadGde.h"

namespace {

// Eight of the VeruvEvizez's weakest bolts fanned out ahead, tilted down a little so that the far
// ones end on the ground; one is fired each frame fewer than eight fly. Their world tests
// take turns in groups of four (the record's own group size), their moby tests too.
struct LaserBolts {
  static constexpr int kBolts = 8;
  LaserBoltDesc desc = LaserFx_VeruvEvizezDescs[0];
  LaserFxClass cls{};
  int fired = 0;

  void Start() {
    ACTOR_Reset();
    ACTOR_Reserve(4, 1024);
    ACTOR_InitPools();
    LaserFx_Setup(&desc);
    LaserFx_Init(&cls, &desc);
  }
  int Live() const { return cls.actor.firstBlock ? cls.actor.firstBlock->used : 0; }
  void Frame() {
    if (Live() < kBolts) {  // one a frame: the bolts stay staggered along their range
      const int i = fired++ % kBolts;
      const VEC3 origin{-1.4f + 0.4f * float(i), 0.8f, 1.0f};
      const float x = 0.05f * float(i - 4), y = -0.02f * float(i % 4);
      const float n = 1.0f / std::sqrt(x * x + y * y + 1.0f);
      const VEC3 direction{x * n, y * n, n};
      LaserFx_SpawnSegment(&cls, &origin, &direction);
    }
    ACTOR_UpdateAll();
    ACTOR_DrawAll();
  }
  // Bolts a world hit shortened.
  int Stopped() const {
    int n = 0;
    for (int i = 0; i < Live(); ++i)
      n += static_cast<const LaserBolt*>(ACTOR_Element(&cls.actor, cls.actor.firstBlock, i))->endTime < 1.0f;
    return n;
  }
  void Stop() {
    ACTOR_ClearClass(&cls.actor);
    ACTOR_ResetPools();
  }
};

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

// The water stream held on the ground ahead, its aim swinging a little so that the nozzle keeps
// moving: twelve nodes falling onto the floor, cut where they meet it, spraying and splashing.
// Its level holds the eight splashes the stream reserves, of a stand-in Splash type (the stream
// only spawns, starts and reads their state byte).
struct WaterStreamPiece {
  static constexpr MobyClass kSplash = {.name = "Splash",
                                        .init = [](Moby*) { return int32_t(MOBY_INIT_CREATED); },
                                        .destroy = [](Moby*) {},
                                        .update = [](Moby*, float) {}};
  MobyTestWorld level{1, WATERSTREAM_SPLASHES, 32};
  WaterStream stream{};
  int frame = 0;

  void Start() {
    MobyType* splash = level.AddType(&kSplash, WATERSTREAM_SPLASHES);
    splash->name = WATERSTREAM_SPLASH_SIG;
    level.Install();
    WaterStream_Init(&stream);
  }
  void Frame() {
    const float t = float(frame++) * 0.05f;
    const VEC3 nozzle{0.5f * std::sin(t), 1.2f, 1.5f}, aim{0.1f * std::cos(t), 0.05f, 0.4f};
    SORT_BeginFrame();
    WATERSTREAM_Update(&stream, &nozzle, &aim, 1);
    WATERSTREAM_BuildMesh(&stream);
    SORT_EndCallList();
    SORT_DiscardCallList();
    SORT_ResetBuckets();
  }
  void Stop() { WATERSTREAM_Shutdown(&stream); }
};

void BM_WeaponEffects(benchmark::State& state) {
  TEXSIG_ResolveAll();
  StripTestMemory(0x600000, 512, 0x40000, 0x20000);
  // The ground the bolts' world tests run against: the default world mesh, a floor at height 0.
  ColMesh* ground = COL_Init(nullptr, 0) ? COL_CreateDefaultMesh() : nullptr;
  if (!ground) return state.SkipWithError("no world mesh for the bolts' world tests");
  COL_SetWorldMesh(ground);
  DYNAGRID_Init(38.0f);  // empty: no moby in the bolts' way
  StripTestCamera();
  std::srand(33);

  LaserBolts bolts;
  SuctionTube tube;
  HelixBeams helix;
  WaterStreamPiece water;
  water.Start();
  bolts.Start();
  tube.Start();
  helix.Start();
  auto step = [&]() {
    DRAW_BeginFrame();
    bolts.Frame();
    water.Frame();
    tube.Frame();
    helix.Frame();
    PAR_DrawAll(0, 31);
  };
  for (int f = 0; f < 30; ++f) step();  // the tube settled toward its target, the bolts staggered

  BENCH_MeasureFrameShare(state, step);
  // What the frame holds: draw items (bolts, tube, ripples, swirls, helixes), bolts in flight
  // (and those the ground stopped), helix points, water nodes and whether the floor cuts them.
  state.counters["items"] = DRAW_ItemCount();
  state.counters["bolts"] = bolts.Live();
  state.counters["bolts_stopped"] = bolts.Stopped();
  state.counters["helix_points"] = helix.Points();
  state.counters["water_nodes"] = water.stream.count;
  state.counters["water_hit"] = water.stream.hit;
  water.Stop();
  helix.Stop();
  bolts.Stop();
  COL_Reset();
  DRAW_Shutdown();
  PAR_Shutdown();
}
BENCHMARK(BM_WeaponEffects);

}  // namespace
