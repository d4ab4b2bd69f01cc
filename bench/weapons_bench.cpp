// Also the wrench's frame: the held wrench striking 16 mobys in hero state 10 (post-pose, swing
// segment and the damage of each strike), a decoy's silhouette and a shrink beam's two spirals;
// the goal: under 0.5 percent of the frame.
//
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
#include "ENGINE/anim_types.h"
#include "ENGINE/draw.h"
#include "ENGINE/draw_test_view.h"
#include "ENGINE/par.h"
#include "MOBYS/BlasterShot/BlasterShot.h"
#include "MOBYS/ChameleonDecoy/ChameleonDecoy.h"
#include "MOBYS/ShrinkBeam/ShrinkBeam.h"
#include "MOBYS/VeruvEvizez/VeruvEvizez.h"
#include "MOBYS/Wrench/Wrench.h"
#include "bench/bench_data.h"
#include "bench/bench_targets.h"
#include "platform/memmap/memmap.h"

namespace {

constexpr int kShots = 100;

int32_t Hurt(Moby*, int32_t, int32_t, const VEC4*, const VEC4*, Moby*, float) { return 2; }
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

// The wrench's scene: 16 target mobys round the hero, the Wrench it holds, a decoy and a shrink
// beam with 32 items on each spiral, and a draw queue for the silhouette.
struct WrenchScene {
  MobyTestWorld world{4, 32, 720};
  MobyClass target{};
  Moby* wrench = nullptr;
  Moby* decoy = nullptr;
  Moby* beam = nullptr;
  Moby* victims[16] = {};
  alignas(16) ANIM_Mixer heroMixer{};
  VEC3 start{0.0f, 1.5f, 1.0f}, end{0.0f, 1.5f, 0.0f}, scale{0.75f, 1.4f, 0.75f};
  GameStateBlock gameState{};

  WrenchScene() {
    GS_Attach(&gameState, 0);
    gameState.currentLevel = 6;
    MEM_AttachBlock(plat::Ptr(plat::kUserMemBase + 0x200000u), 0x1000000u);
    target.name = "BenchTarget";
    target.init = [](Moby*) { return int32_t(MOBY_INIT_CREATED); };
    target.destroy = [](Moby*) {};
    target.update = [](Moby*, float) {};
    target.damage = Hurt;
    MobyType* t = world.AddType(&target, 17, 1, 1);
    for (int i = 0; i < 17; ++i) {
      const float a = float(i) * 0.39f;
      MobyTestWorld::Place(&t->instances[i], 500 + uint32_t(i), std::sin(a), 1.0f, std::cos(a));
    }
    MobyType* w = world.AddType(&Wrench_Class, 1, 0, 1);
    w->name = WRENCH_SIG;
    MobyType* d = world.AddType(&ChameleonDecoy_Class, 1, 0, 1);
    d->name = d->forms[0].name = CHAMELEON_DECOY_SIG;
    MobyType* b = world.AddType(&ShrinkBeam_Class, 1, 0, 1);
    b->name = b->forms[0].name = SHRINK_BEAM_SIG;
    world.Install();
    PAR_Shutdown();
    PAR_ClearMemoryRequest();
    PAR_RequestMemory(16 * PAR_BLOCK_BYTES);
    PAR_AllocateMemory();
    ChameleonDecoy_TypeLoad(d);
    ShrinkBeam_TypeLoad(b);
    DRAWTEST_StartQueue();

    heroObject.heroMoby = &t->instances[16];
    heroObject.heroMoby->mixer = &heroMixer;
    heroObject.playerSlot = -1;
    heroObject.matrix = MATRIX4{};
    heroObject.matrix.m[0] = heroObject.matrix.m[5] = heroObject.matrix.m[10] = heroObject.matrix.m[15] = 1.0f;
    heroObject.state = 10;
    for (int i = 0; i < 16; ++i) victims[i] = &t->instances[i];
    MATRIX4 unit = heroObject.matrix;
    wrench = MOBY_SpawnMoby(w, w->forms[0].name, &unit, 255);
    static_cast<WrenchPrivate*>(wrench->privateData)->owner = &heroObject;
    heroObject.heldWeapon = wrench;
    decoy = ChameleonDecoy_Spawn(&heroObject, 25.0f);
    auto* dp = static_cast<ChameleonDecoyPrivate*>(decoy->privateData);
    for (int i = 0; i < CHAMELEON_DECOY_JOINTS; ++i) dp->joints[i] = VEC3{0.01f * float(i), 1.0f, 3.0f};
    beam = ShrinkBeam_Spawn(&start, &end, &scale);
    ShrinkBeam_Update(beam, 1.0f / 30.0f);
    auto* bp = static_cast<ShrinkBeamPrivate*>(beam->privateData);
    for (int i = 0; i < 32; ++i) {
      ShrinkBeam_AddBeamItem(&bp->ribbonA, float(i) / 32.0f);
      ShrinkBeam_AddBeamItem(&bp->ribbonB, float(i) / 32.0f);
    }
  }
};

void BM_WrenchFrame(benchmark::State& state) {
  static WrenchScene scene;
  auto* w = static_cast<WrenchPrivate*>(scene.wrench->privateData);
  auto* bp = static_cast<ShrinkBeamPrivate*>(scene.beam->privateData);
  static DRAW_Vertex8 vertices[2][80];
  uint32_t written = 0;
  for (auto _ : state) {
    DRAW_BeginFrame();
    DRAWTEST_PassThroughCamera();
    Wrench_Update(scene.wrench, 1.0f / 30.0f);
    Wrench_PostPose(scene.wrench);
    w->shared.hitCount = 0;
    for (Moby* v : scene.victims) {
      const VEC3 at{v->matrix.m[12], 1.0f, v->matrix.m[14]};
      Wrench_Hit(scene.wrench, v, &at);
    }
    scene.decoy->unk70 = 20.0f;
    ChameleonDecoy_Burst(scene.decoy);
    ShrinkBeam_Update(scene.beam, 1.0f / 30.0f);
    written += ShrinkBeam_DrawSpiral(vertices[0], 80, &bp->ribbonA.emitter, nullptr);
    written += ShrinkBeam_DrawSpiral(vertices[1], 80, &bp->ribbonB.emitter, nullptr);
  }
  benchmark::DoNotOptimize(written);
  CountFrameShare(state);
}
BENCHMARK(BM_WrenchFrame)->Unit(benchmark::kMicrosecond);

// ---- The VeruvEvizez's trace ---------------------------------------------------------------------
// One drawn frame's trace of the widest piercing beam (level 3: side rays and the larger contact
// sphere) through 32 targets in a row down to the terrain, among the 2,000 sphere targets over the
// 50,000-triangle terrain: locked on the ground, and with a fresh world query every frame. The
// goals: under 1 and under 3 percent of the frame.
int64_t VeruvHits = 0;
struct VeruvScene {
  MobyTestWorld world{3, kMobys + 64, 720};
  benchdata::TargetField field;
  std::vector<GridHandle> handles;
  Moby* weapon = nullptr;
  GameStateBlock gameState{};

  VeruvScene() {
    GS_Attach(&gameState, 0);
    gameState.currentLevel = 6;
    MEM_AttachBlock(plat::Ptr(plat::kUserMemBase + 0x200000u), 0x1000000u);
    benchdata::LoadTerrain();
    // The beam: from 3 above the ground down to the ground 26 ahead, along x where the terrain
    // is level (cos(0.03 z) = 0).
    const float z = 52.35988f;
    const VEC3 O{200.0f, benchdata::TerrainHeight(200.0f, z) + 3.0f, z};
    const VEC3 end{226.0f, benchdata::TerrainHeight(226.0f, z), z};
    const VEC3 D = V3Normalized(V3Sub(end, O));
    field.Add(world, kMobys);
    MobyType* line = world.AddType(&field.target, 32, 1, 1);
    line->forms[0].prims[0] = line->forms[0].prims[1] = &field.set;
    line->damage = [](Moby*, int32_t, int32_t, const VEC4*, const VEC4*, Moby*, float) {
      ++VeruvHits;
      return int32_t(2);
    };
    for (int i = 0; i < 32; ++i) {
      const VEC3 at = V3MulAdd(O, D, 1.0f + 0.7f * float(i));
      MobyTestWorld::Place(&line->instances[i], 5000 + uint32_t(i), at.x, at.y, at.z);
    }
    MobyType* w = world.AddType(&VeruvEvizez_Class, 1, 0, 1);
    w->name = w->forms[0].name = VERUV_SIG;
    world.Install();
    DYNAGRID_Init(38.0f);
    field.EnterGrid();
    // The row of targets along the beam, entered as live enemies with both primitive sets.
    handles.resize(32);
    for (int i = 0; i < 32; ++i) benchdata::EnterInGrid(&handles[i], &line->instances[i], 0x981);
    heroObject.playerSlot = -1;
    heroObject.heroMoby = nullptr;
    WEAPON_SetLevel(VERUV_WEAPON, 3, -1);
    WEAPON_GetInfo(VERUV_WEAPON, -1)->modInstalled[0] = 1;
    MATRIX4 unit{};
    unit.m[0] = unit.m[5] = unit.m[10] = unit.m[15] = 1.0f;
    weapon = MOBY_SpawnMoby(w, VERUV_SIG, &unit, 255);
    auto* v = static_cast<VeruvEvizezPrivate*>(weapon->privateData);
    v->owner = &heroObject;
    MATRIX34& f = v->beam.frame;
    f.row[2] = D;
    f.row[0] = V3Normalized(V3Cross(VEC3{0, 1, 0}, D));
    f.row[1] = V3Cross(D, f.row[0]);
    f.row[3] = O;
  }
  LaserBeam& Beam() { return static_cast<VeruvEvizezPrivate*>(weapon->privateData)->beam; }
  void Trace(bool fresh) {
    LaserBeam& b = Beam();
    if (fresh) {
      b.locked = 0;
      b.lockDist = 0.0f;
      b.prevDir = VEC3{0, 0, 0};
    }
    b.length = VeruvEvizez_LevelParams[3].range;
    LaserBeam_Trace(weapon, &b, &VeruvEvizez_LevelParams[3], true, false);
  }
};

VeruvScene& Veruv() {
  static VeruvScene scene;
  return scene;
}

void VeruvTrace(benchmark::State& state, bool fresh) {
  VeruvScene& scene = Veruv();
  scene.Trace(true);
  VeruvHits = 0;
  for (auto _ : state) scene.Trace(fresh);
  benchmark::DoNotOptimize(scene.Beam().length);
  state.counters["length"] = scene.Beam().length;
  state.counters["hits"] = state.iterations() ? double(VeruvHits) / double(state.iterations()) : 0.0;
  CountFrameShare(state);
}
void BM_VeruvTraceLocked(benchmark::State& state) { VeruvTrace(state, false); }
void BM_VeruvTraceQuery(benchmark::State& state) { VeruvTrace(state, true); }
BENCHMARK(BM_VeruvTraceLocked)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_VeruvTraceQuery)->Unit(benchmark::kMicrosecond);

}  // namespace
