// Also the agents weapon's frame: eight laser drones run by their controller among the same
// 2,000 mobys, spreading over the enemies near them (at most 40 passes) and testing their lines
// of fire, with eight lasers and four grenades in flight; the goal: under 3 percent of the frame.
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
#include "MOBYS/AgentController/AgentController.h"
#include "MOBYS/AgentsGrenade/AgentsGrenade.h"
#include "MOBYS/AgentsLaser/AgentsLaser.h"
#include "MOBYS/BlasterShot/BlasterShot.h"
#include "MOBYS/ChameleonDecoy/ChameleonDecoy.h"
#include "MOBYS/ShrinkBeam/ShrinkBeam.h"
#include "MOBYS/VaduvUdUzov/VaduvUdUzov.h"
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

// ---- The agents weapon's frame --------------------------------------------------------------

// Eight walking laser drones of the controller round the hero in the middle of the target field,
// a dozen of the targets brought near them, and their shots.
struct AgentsScene {
  static constexpr int kDrones = 8, kLasers = 8, kGrenades = 4;
  MobyTestWorld world{8, kMobys + 64, 256};
  benchdata::TargetField field;
  MobyType* controller = nullptr;
  MobyType* lasers = nullptr;
  MobyType* grenades = nullptr;
  VEC3 centre{250.0f, 0.0f, 400.0f};
  GameStateBlock gameState{};

  float Rand() { return field.Rand(); }
  VEC3 Around(float radius) {
    const float a = Rand() * 6.2831855f, r = radius * (0.3f + 0.7f * Rand());
    const float x = centre.x + r * std::sin(a), z = centre.z + r * std::cos(a);
    return V3(x, benchdata::TerrainHeight(x, z) + 1.0f, z);
  }
  Moby* Controller() { return &controller->instances[0]; }
  void Release() {
    VEC3 at = Around(3.0f);
    at.y -= 1.0f;
    CollisionResult hit{};
    Moby** first = nullptr;
    const int32_t n = AgentController_ReleaseAgents(&at, &hit, &first);
    for (int32_t i = 0; i < n; ++i) VaduvUdUzov_Activate(first[i], nullptr);
  }
  void Laser() {
    const VEC3 at = Around(6.0f), dir{std::sin(Rand() * 6.28f), 0.0f, std::cos(Rand() * 6.28f)};
    AgentsLaser_Spawn(&dir, &at, nullptr);
  }
  void Grenade() {
    const VEC3 at = Around(6.0f);
    const VEC3 dir = V3Normalized(V3(Rand() - 0.5f, 0.6f, Rand() - 0.5f));
    AgentsGrenade_Launch(&dir, &at, nullptr);
  }

  AgentsScene() {
    GS_Attach(&gameState, 0);
    gameState.currentLevel = 6;
    MEM_AttachBlock(plat::Ptr(plat::kUserMemBase + 0x200000u), 0x1000000u);
    benchdata::LoadTerrain();
    field.Add(world, kMobys);
    for (int i = 0; i < 12; ++i) {
      const VEC3 at = Around(12.0f);
      MobyTestWorld::Place(&field.type->instances[i], 1000 + uint32_t(i), at.x, at.y, at.z);
    }
    controller = world.AddType(&AgentController_Class, 1, 0, 1);
    controller->name = AGENT_CONTROLLER_SIG;
    MobyType* drones = world.AddType(&VaduvUdUzov_Class, kDrones, 0, 1);
    drones->name = drones->forms[0].name = VADUV_SIG;
    lasers = world.AddType(&AgentsLaser_Class, kLasers, 0, 1);
    lasers->name = AGENTS_LASER_SIG;
    lasers->forms[0].name = 0;
    grenades = world.AddType(&AgentsGrenade_Class, kGrenades, 0, 1);
    grenades->name = grenades->forms[0].name = AGENTS_GRENADE_SIG;
    world.Install();
    DYNAGRID_Init(38.0f);
    field.EnterGrid();
    // Enemies the drones' searches admit.
    for (const GridHandle& h : field.handles)
      if (h.index != GRID_NO_SLOT) DynaGrid.grids[h.grid].entries[h.index].flags |= 0x100;
    PAR_Shutdown();
    PAR_ClearMemoryRequest();
    PAR_RequestMemory(16 * PAR_BLOCK_BYTES);
    PAR_AllocateMemory();
    AgentsLaser_TypeLoad(lasers);
    WEAPON_GetInfo(AGENTS_WEAPON, -1)->level = 2;
    heroObject.matrix = MATRIX4{};
    heroObject.matrix.m[0] = heroObject.matrix.m[5] = heroObject.matrix.m[10] = heroObject.matrix.m[15] = 1.0f;
    heroObject.matrix.m[12] = centre.x;
    heroObject.matrix.m[13] = benchdata::TerrainHeight(centre.x, centre.z);
    heroObject.matrix.m[14] = centre.z;
    heroObject.heroMoby = nullptr;
    heroObject.playerSlot = -1;
    AgentController_Reset();
    Release();
    Release();
  }
};

void BM_AgentsFrame(benchmark::State& state) {
  static AgentsScene scene;
  auto* c = static_cast<AgentControllerPrivate*>(scene.Controller()->privateData);
  uint32_t tested = 0;
  int64_t aimed = 0;
  for (auto _ : state) {
    dynamicLightCount = 0;
    AgentController_Update(scene.Controller(), 1.0f / 30.0f);
    for (uint32_t i = 0; i < c->count; ++i) {
      Moby* d = c->agents[i];
      d->unk70 = float(VADUV_LIFETIME);
      aimed += VaduvUdUzov_State(d)->target != nullptr;
      VEC3 dir;
      float dist;
      tested += VaduvUdUzov_CheckLineOfFire(d, &dir, &dist);
    }
    int live = 0;
    for (uint32_t i = 0; i < scene.lasers->instanceCount; ++i) {
      Moby* l = &scene.lasers->instances[i];
      if (!(l->flags & MOBY_FLAG_ACTIVE)) continue;
      AgentsLaser_Update(l, 1.0f / 30.0f);
      if (l->flags & MOBY_FLAG_ACTIVE) ++live;
      else MOBY_ClearDeathState(l);
    }
    for (; live < AgentsScene::kLasers; ++live) scene.Laser();
    live = 0;
    for (uint32_t i = 0; i < scene.grenades->instanceCount; ++i) {
      Moby* g = &scene.grenades->instances[i];
      if (!(g->flags & MOBY_FLAG_ACTIVE)) continue;
      AgentsGrenade_Update(g, 1.0f / 30.0f);
      if (g->flags & MOBY_FLAG_ACTIVE) ++live;
      else MOBY_ClearDeathState(g);
    }
    for (; live < AgentsScene::kGrenades; ++live) scene.Grenade();
    if (c->count < AgentsScene::kDrones) scene.Release();
  }
  benchmark::DoNotOptimize(tested);
  // Drones with an enemy, on average a frame.
  state.counters["aimed"] = state.iterations() ? double(aimed) / double(state.iterations()) : 0.0;
  CountFrameShare(state);
}
BENCHMARK(BM_AgentsFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
