// Also the throwing gloves' frame: two acid pools hurting the 32 mobys each stands among every
// frame, and two swarms of five explosive bees hunting among the 2,000 mobys of the field (a swarm
// whose bees have all struck is made again); the goal: under 2 percent of the frame.
//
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
#include "MOBYS/Acidglove/Acidglove.h"
#include "MOBYS/BlasterShot/BlasterShot.h"
#include "MOBYS/ExplosiveBee/ExplosiveBee.h"
#include "MOBYS/SwarmManager/SwarmManager.h"
#include "MOBYS/ChameleonDecoy/ChameleonDecoy.h"
#include "MOBYS/ShrinkBeam/ShrinkBeam.h"
#include "MOBYS/Wrench/Wrench.h"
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

// ---- The throwing gloves -----------------------------------------------------------------------

struct GlovesScene {
  MobyTestWorld world{5, kMobys + 160, 720};
  benchdata::TargetField field;
  MobyClass pooled{};
  MobyCollPrim sphere{MOBY_PRIM_SPHERE, {0, 0, 0}, 0, {0.4f, 0, 0}, {}};
  MobyPrimSet set{1, {}, &sphere};
  std::vector<GridHandle> handles;
  MobyType* bombs = nullptr;
  MobyType* swarms = nullptr;
  MobyType* bees = nullptr;
  Moby* pools[2] = {};
  VEC3 poolAt[2], swarmAt[2];
  GameStateBlock gameState{};
  int64_t swarmsMade = 0;

  GlovesScene() {
    GS_Attach(&gameState, 0);
    gameState.currentLevel = 6;
    MEM_AttachBlock(plat::Ptr(plat::kUserMemBase + 0x200000u), 0x1000000u);
    benchdata::LoadTerrain();
    field.Add(world, kMobys);
    pooled = field.target;
    pooled.name = "BenchPooled";
    MobyType* around = world.AddType(&pooled, 64, 2, 1);  // not enemies: the bees leave them alone
    around->forms[0].prims[0] = around->forms[0].prims[1] = &set;
    for (int p = 0; p < 2; ++p) {
      const float x = 100.0f + 250.0f * float(p), z = 300.0f;
      poolAt[p] = VEC3{x, benchdata::TerrainHeight(x, z), z};
      // Above a moby of the field, so that the swarm wakes and its bees strike.
      const Moby* near = &field.type->instances[p * 500];
      swarmAt[p] = VEC3{near->matrix.m[12] + 2.0f, near->matrix.m[13] + 1.0f, near->matrix.m[14]};
      for (int i = 0; i < 32; ++i) {
        const float a = float(i) * 0.19635f, r = 0.6f + 2.2f * float(i % 8) / 8.0f;
        const float mx = x + r * std::cos(a), mz = z + r * std::sin(a);
        MobyTestWorld::Place(&around->instances[p * 32 + i], 9000 + uint32_t(p * 32 + i), mx,
                             benchdata::TerrainHeight(mx, mz) + 0.4f, mz);
      }
    }
    bombs = world.AddType(&Zevidazi_Class, 2, 0, 1);
    bombs->name = bombs->forms[0].name = ZEVIDAZI_SIG;
    swarms = world.AddType(&SwarmManager_Class, 2, 0, 1);
    swarms->name = swarms->forms[0].name = SWARM_MANAGER_SIG;
    bees = world.AddType(&ExplosiveBee_Class, 20, 0, 1);
    bees->name = bees->forms[0].name = EXPLOSIVE_BEE_SIG;
    world.Install();
    DYNAGRID_Init(38.0f);
    field.EnterGrid(0x101);
    handles.resize(around->instanceCount);
    for (uint32_t i = 0; i < around->instanceCount; ++i) {
      Moby* m = &around->instances[i];
      VEC3 lo, hi;
      if (!MOBY_GetGridBounds(&lo, &hi, m)) continue;
      const uint8_t g = DYNAGRID_GridFor(&lo, &hi);
      handles[i] = GridHandle{GRID_NO_SLOT, OBJ_KIND_MOBY, g, m};
      GRID_InsertBox(&DynaGrid.grids[g], &handles[i], &lo, &hi, 0x101);
    }
    PAR_Shutdown();
    PAR_ClearMemoryRequest();
    PAR_RequestMemory(16 * PAR_BLOCK_BYTES);
    PAR_AllocateMemory();
    Zevidazi_TypeLoad(bombs);
    ExplosiveBee_TypeLoad(bees);
    heroObject.heroMoby = nullptr;
    heroObject.playerSlot = -1;
    SwarmManager_PreInit(swarms);
    for (int p = 0; p < 2; ++p) {
      const VEC4 hand{poolAt[p].x, poolAt[p].y + 0.3f, poolAt[p].z, 1.0f}, down{0.0f, -1.0f, 0.0f, 0.0f};
      pools[p] = Zevidazi_Spawn(&heroObject, nullptr, &hand, &down, 0.1f);
      Zevidazi_Land(pools[p], poolAt[p].y, 2.0f);
      static_cast<ZevidaziPrivate*>(pools[p]->privateData)->acidLanded = 1;
    }
  }
  // A swarm above its point with five bees, awake.
  void MakeSwarm(int p) {
    Moby* s = SwarmManager_Spawn(nullptr, &heroObject);
    if (!s) return;
    SwarmManager_SetGoal(s, &swarmAt[p]);
    const VEC3 dir{0.0f, 0.0f, 1.0f};
    for (int i = 0; i < SWARM_MEMBERS; ++i)
      SwarmManager_SetSlot(s, ExplosiveBee_Spawn(nullptr, s, &swarmAt[p], &dir, i, 2), i);
    SwarmManager_Activate(s);
  }
  static void Frame(MobyType* t) {
    for (uint32_t i = 0; i < t->instanceCount; ++i) {
      Moby* m = &t->instances[i];
      if (m->flags & MOBY_FLAG_ACTIVE) t->update(m, 1.0f / 30.0f);
      if (!(m->flags & MOBY_FLAG_ACTIVE) && (m->flags & MOBY_FLAG_DYING)) MOBY_ClearDeathState(m);
    }
  }
};

void BM_GlovesFrame(benchmark::State& state) {
  static GlovesScene scene;
  BENCH_MeasureFrameShare(state, [] {
    for (Moby* pool : scene.pools) static_cast<ZevidaziPrivate*>(pool->privateData)->timer = 4.0f;
    GlovesScene::Frame(scene.bombs);
    GlovesScene::Frame(scene.swarms);
    GlovesScene::Frame(scene.bees);
    for (int p = SwarmManager_GetCount(&heroObject); p < 2; ++p) {
      scene.MakeSwarm(p);
      ++scene.swarmsMade;
    }
  });
  state.counters["swarms_made"] = double(scene.swarmsMade);
}
BENCHMARK(BM_GlovesFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
