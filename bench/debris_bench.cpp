// One frame of debris: 512 pieces of four descriptions bouncing on the written terrain mesh, each
// frame updated (ageing, bounce physics on the shared query ring, spin, sinking) and drawn into
// lightweight instance blocks and draw lists. Pieces that are gone are thrown again, so every frame
// carries flying, resting, sinking and fading pieces. "frame_pct" is the share of the 33.3 ms
// frame on one core (goal: under 2).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdlib>

#include "CORE/Lightweight/LW_Debris.h"
#include "ENGINE/behaviour_test_scene.h"
#include "ENGINE/view.h"
#include "SHARED/mempool.h"
#include "bench/bench_data.h"
#include "platform/memmap/memmap.h"

namespace {

constexpr int kPieces = 512, kDescs = 4;

struct DebrisScene {
  LW_DebrisParams params{};
  LW_DebrisDesc descs[kDescs]{};
  GDE_TieSubmesh submeshes[kDescs]{};
  uint32_t ret = 0x0B000000u;
  LW_DebrisClass cls{};
  uint32_t thrown = 0;
  uint32_t drawn = 0;  // instance blocks queued in the last frame

  bool Build() {
    MEM_AttachBlock(plat::Ptr(plat::kUserMemBase + 0x200000u), 0x1000000u);
    if (!benchdata::LoadTerrain()) return false;
    ACTOR_Reset();
    ACTOR_Reserve(48, 16 * int32_t(sizeof(LW_DebrisPiece)));
    ACTOR_InitPools();
    LW_LevelReset();
    LW_ReserveInstances(kPieces);
    LW_AllocInstanceBlocks();
    LW_InitQueryQueue();
    LW_ClearQueryQueue();
    // Looking along +z over the terrain from above its start.
    MATRIX4 cam{};
    cam.m[0] = cam.m[5] = cam.m[10] = cam.m[15] = 1.0f;
    cam.m[12] = 250.0f;
    cam.m[13] = 20.0f;
    cam.m[14] = 100.0f;
    VIEW_SetCamera(&cam);
    VIEW_SetPerspective(VIEW_HorizontalFov(VIEW_BOOT_FOV), VIEW_BOOT_FOV, 0.5f, 1000.0f);
    VIEW_BuildFrustum(nullptr, nullptr, nullptr, nullptr);
    FRUSTUM_SetCurrent(nullptr);

    params.lifetime = 128;
    params.fadeTime = 30;
    params.minSpeed = 0.15f;
    params.maxSpeed = 0.4f;
    params.launchCone = 0.5f;
    params.minSpin = 0.05f;
    params.maxSpin = 0.25f;
    params.sinkDelay = 20;
    params.sinkAcceleration = -0.0005f;
    params.physics = scene::DebrisParams();
    params.physics.lookAhead = 60.0f;  // one cast sees a whole throw: the ring serves 8 a frame
    LW_DebrisPrepareParams(&params);
    for (int i = 0; i < kDescs; ++i) {
      LW_DebrisDesc& d = descs[i];
      d.model.kind = LW_KIND_TIE;
      d.model.sphere = VEC4{0, 0, 0, 0.2f + 0.1f * float(i)};
      d.model.scale[0] = d.model.scale[1] = 1.0f;
      submeshes[i].commandsInUse = &ret;
      d.model.lods[0].submeshes = &submeshes[i];
      d.model.lods[0].submeshCount = 1;
      d.radius = 0.2f + 0.1f * float(i);
      d.startOffset = VEC3{0.3f * float(i), 0.2f, 0};
      d.launchDirection = VEC3{0, 1, 0};
    }
    LW_DebrisInitClass(&cls, &params, descs, kDescs, nullptr);
    return true;
  }

  // Throws one piece from one of a few points over the terrain in front of the camera.
  void Throw() {
    const uint32_t n = thrown++;
    const float x = 230.0f + 5.0f * float(n % 9), z = 140.0f + 6.0f * float((n / 9) % 7);
    MATRIX34 m{};
    m.row[0] = VEC3{1, 0, 0};
    m.row[1] = VEC3{0, 1, 0};
    m.row[2] = VEC3{0, 0, 1};
    m.row[3] = VEC3{x, benchdata::TerrainHeight(x, z) + 1.5f, z};
    const MATRIX3 turn{{{1, 0, 0, 0, 1, 0, 0, 0, 1}}};
    LW_DebrisLaunch launch;
    const uint32_t d = n % kDescs;
    LW_DebrisRandomLaunch(&launch, &cls, &descs[d].launchDirection, &turn, float(std::rand()));
    LW_DebrisSpawnAt(&cls, d, &m, &launch, 1.0f + 0.25f * float(n % 3));  // 48 blocks of 16: always room
  }

  int32_t Live() const {
    int32_t n = 0;
    for (const ActorBlock* b = cls.actor.firstBlock; b; b = b->next) n += b->used;
    return n;
  }
  void Frame() {
    // Four throws a frame at most, what a lifetime of 128 frames needs for 512 pieces: a
    // steady mix of ages rather than waves of pieces thrown together.
    for (int32_t live = Live(), n = 0; live < kPieces && n < 4; ++live, ++n) Throw();
    LW_ComputeQueryBudget();
    ACTOR_UpdateAll();  // the debris update, then emptied blocks back to the pool
    ACTOR_DrawAll();
    LW_ConsumeQueryBudget();
    drawn = 0;
    for (int32_t l = 0; l < 2; ++l)
      for (uint32_t e = 0; e < LW_ListCount(l); ++e) drawn += LW_ListEntries(l)[e].blockCount;
    LW_BeginFrame();
  }
};

void BM_DebrisFrame(benchmark::State& state) {
  static DebrisScene scene;
  static const bool built = scene.Build();
  if (!built) return state.SkipWithError("the terrain did not load");
  for (int i = 0; i < 600; ++i) scene.Frame();  // into a steady mix first
  double seconds = 0.0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    scene.Frame();
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  int32_t resting = 0;
  for (ActorBlock* b = scene.cls.actor.firstBlock; b; b = b->next)
    for (int32_t i = 0; i < b->used; ++i)
      resting += (reinterpret_cast<LW_DebrisPiece*>(b->data)[i].body.flags & LWPHYS_AT_REST) != 0;
  state.counters["pieces"] = double(scene.Live());
  state.counters["resting"] = double(resting);
  state.counters["drawn"] = double(scene.drawn);
  state.counters["frame_pct"] = state.iterations() ? 100.0 * seconds / double(state.iterations()) / (1.0 / 30.0) : 0.0;
}
BENCHMARK(BM_DebrisFrame);

}  // namespace
