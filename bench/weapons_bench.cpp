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
#include "ENGINE/sort.h"
#include "MOBYS/BlasterShot/BlasterShot.h"
#include "MOBYS/ChameleonDecoy/ChameleonDecoy.h"
#include "MOBYS/ElectroBall/ElectroBall.h"
#include "MOBYS/ElectroshockWave/ElectroshockWave.h"
#include "MOBYS/ShockRocketShot/ShockRocketShot.h"
#include "MOBYS/ShrinkBeam/ShrinkBeam.h"
#include "MOBYS/Wrench/Wrench.h"
#include "MOBYS/electricXplo/electricXplo.h"
#include "bench/bench_data.h"
#include "bench/bench_targets.h"
#include "bench/frame_share.h"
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

}  // namespace

// ---- The electric weapons ------------------------------------------------------------------------
// A busy electric frame: eight target arcs held open in the shared arc slots, four shock rockets in
// flight (steering, line query, proximity gather and strikes, trail) with their balls and bursts,
// and a burning ring's band over 16 mobys, among the 2,000 targets of the terrain. The goal: under
// 2 percent of the 33.3 ms frame on one core.
namespace {

int64_t g_electricHits = 0;

struct ElectricScene {
  MobyTestWorld world{8, kMobys + 80, 896};
  benchdata::TargetField field;
  MobyType *shots = nullptr, *balls = nullptr, *bursts = nullptr, *waves = nullptr;
  struct alignas(16) Mixer {
    ANIM_Mixer mixer{};
  };
  std::vector<Mixer> mixers = std::vector<Mixer>(16);
  Moby* wave = nullptr;
  VEC3 arcStarts[ELECTRO_BALL_SLOTS];
  int32_t arcs[ELECTRO_BALL_SLOTS] = {};
  GameStateBlock gameState{};
  const VEC3 centre{250.0f, 0.0f, 400.0f};

  void Launch(Moby* rocketTarget) {
    const float x = 20.0f + field.Rand() * 460.0f, z = 20.0f + field.Rand() * 760.0f, a = field.Rand() * 6.2831855f;
    const VEC3 at{x, benchdata::TerrainHeight(x, z) + 1.0f, z};
    const VEC3 dir{std::sin(a), 0.0f, std::cos(a)};
    ShockRocketShot_Spawn(&heroObject, &at, &dir, 1, rocketTarget, 1);
  }

  ElectricScene() {
    GS_Attach(&gameState, 0);
    gameState.currentLevel = 6;
    MEM_AttachBlock(plat::Ptr(plat::kUserMemBase + 0x200000u), 0x1000000u);
    benchdata::LoadTerrain();
    field.Add(world, kMobys);
    field.target.damage = [](Moby*, int32_t, int32_t, const VEC4*, const VEC4*, Moby*, float) {
      ++g_electricHits;
      return int32_t(2);
    };
    field.type->damage = field.target.damage;
    // The last 16 targets stand in a ring round the burning wave, able to burn.
    const float y = benchdata::TerrainHeight(centre.x, centre.z);
    for (int i = 0; i < 16; ++i) {
      const float a = float(i) * 0.3926991f;
      Moby* m = &field.type->instances[kMobys - 1 - i];
      m->matrix.m[12] = centre.x + 2.5f * std::sin(a);
      m->matrix.m[13] = y + 0.5f;
      m->matrix.m[14] = centre.z + 2.5f * std::cos(a);
      m->mixer = &mixers[size_t(i)].mixer;
    }
    shots = world.AddType(&ShockRocketShot_Class, 8, 0, 1);
    shots->name = shots->forms[0].name = SHOCK_ROCKET_SHOT_SIG;
    balls = world.AddType(&ElectroBall_Class, 24, 0, 1);
    balls->name = balls->forms[0].name = ELECTRO_BALL_SIG;
    bursts = world.AddType(&electricXplo_Class, 8, 0, 1);
    bursts->name = ELECTRIC_XPLO_SIG;
    bursts->forms[0].name = 0;
    waves = world.AddType(&ElectroshockWave_Class, 1, 0, 1);
    waves->name = ELECTROSHOCK_WAVE_SIG;
    waves->forms[0].name = 0;
    world.Install();
    DYNAGRID_Init(38.0f);
    field.EnterGrid();
    // The targets' entries carry their collision records' bits, as a moby's own entry does.
    for (Grid& g : DynaGrid.grids) {
      if (!g.cells || !g.entries) continue;
      for (int32_t c = 0; c < g.nx * g.nz; ++c)
        for (uint32_t k = 0; k < g.cells[c].used; ++k) g.entries[g.cells[c].firstSlot + k].flags |= 0x180;
    }
    PAR_Shutdown();
    PAR_ClearMemoryRequest();
    PAR_RequestMemory(32 * PAR_BLOCK_BYTES);
    PAR_AllocateMemory();
    ElectroBall_ModuleReset();
    ElectroBall_TypeLoad(balls);
    ShockRocketShot_TypeLoad(shots);
    ElectroshockWave_TypeLoad(waves);
    electricXplo_LoadEffects();
    DRAWTEST_StartQueue();
    heroObject.heroMoby = nullptr;
    heroObject.playerSlot = -1;
    heroObject.weapon.rangeFactor = 1.0f;
    const VEC3 wavePos{centre.x, y + 0.5f, centre.z};
    const VEC3 dir{0, 0, 1};
    wave = ElectroshockWave_Spawn(&wavePos, &dir, 2, 0);
    for (int32_t i = 0; i < ELECTRO_BALL_SLOTS; ++i) {
      Moby* t = &field.type->instances[i * 7];
      arcStarts[i] = VEC3{t->matrix.m[12] + 2.0f, t->matrix.m[13], t->matrix.m[14]};
    }
    for (int i = 0; i < 4; ++i) Launch(nullptr);
  }

  // Ended effects leave their dying countdown at once so that their instances serve again.
  static void Recycle(MobyType* t) {
    for (uint32_t i = 0; i < t->instanceCount; ++i)
      if (!(t->instances[i].flags & MOBY_FLAG_ACTIVE) && (t->instances[i].flags & MOBY_FLAG_DYING))
        MOBY_ClearDeathState(&t->instances[i]);
  }
  template <class Fn>
  static int Each(MobyType* t, Fn fn) {
    int live = 0;
    for (uint32_t i = 0; i < t->instanceCount; ++i) {
      Moby* m = &t->instances[i];
      if (!(m->flags & MOBY_FLAG_ACTIVE)) continue;
      fn(m);
      live += (m->flags & MOBY_FLAG_ACTIVE) != 0;
    }
    return live;
  }

  void Frame() {
    DRAW_BeginFrame();
    DRAWTEST_PassThroughCamera();
    SORT_BeginFrame();
    dynamicLightCount = 0;
    for (int32_t i = 0; i < ELECTRO_BALL_SLOTS; ++i) {
      if (!ElectroBall_GetSlot(arcs[i])) arcs[i] = ElectroBall_AddSlot(&arcStarts[i], &field.type->instances[i * 7]);
      ElectroBall_UpdateSlot(arcs[i], &arcStarts[i]);
    }
    int live = Each(shots, [](Moby* m) { ShockRocketShot_Update(m, 1.0f / 30.0f); });
    Each(balls, [](Moby* m) { ElectroBall_Update(m, 1.0f / 30.0f); });
    Each(bursts, [](Moby* m) { electricXplo_Update(m, 1.0f / 30.0f); });
    ElectroshockWave_Ignite(wave, 2, 3.0f, 2.0f);
    for (MobyType* t : {shots, balls, bursts}) Recycle(t);
    for (; live < 4; ++live) Launch(nullptr);
  }
};

void BM_ElectricFrame(benchmark::State& state) {
  static ElectricScene scene;
  const int64_t hits = g_electricHits;
  BENCH_MeasureFrameShare(state, [] { scene.Frame(); });
  state.counters["strikes_per_frame"] =
      state.iterations() ? double(g_electricHits - hits) / double(state.iterations()) : 0.0;
}
BENCHMARK(BM_ElectricFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
