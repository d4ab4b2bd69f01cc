// Also the stream weapons' frame (the flamethrower and a Spitfire). Also the wrench's frame: the held wrench striking 16 mobys in hero state 10 (post-pose, swing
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
#include "MOBYS/Bovinator/Bovinator.h"
#include "MOBYS/Flamethrower/Flamethrower.h"
#include "MOBYS/Polarizer/Polarizer.h"
#include "MOBYS/Spitfire/Spitfire.h"
#include "CORE/Player/weapon.h"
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

// The stream weapons' frame: the upgraded flamethrower firing with 32 mobys in its flame (the
// box query, four spheres each, the wall probe every third pass), a Spitfire in flight, and the
// Bovinator's and the Polarizer's target searches (the field's type registered with the
// Polarizer), among 2,000 mobys; the goal: under 2 percent of the frame.
struct StreamScene {
  MobyTestWorld world{6, kMobys + 64, 720};
  benchdata::TargetField field;
  Moby* flamethrower = nullptr;
  Moby* bovinator = nullptr;
  Moby* polarizer = nullptr;
  MobyType* spitfires = nullptr;
  GameStateBlock gameState{};
  VEC3 origin{250.0f, 0.0f, 400.0f};

  StreamScene() {
    GS_Attach(&gameState, 0);
    gameState.currentLevel = 6;
    MEM_AttachBlock(plat::Ptr(plat::kUserMemBase + 0x200000u), 0x1000000u);
    benchdata::LoadTerrain();
    field.gridFlags = 0x101;
    field.Add(world, kMobys);
    origin.y = benchdata::TerrainHeight(origin.x, origin.z) + 1.5f;
    // 32 of them along the flame's 12 units.
    for (int i = 0; i < FLAMETHROWER_MAX_HITS; ++i) {
      const float z = origin.z + 1.0f + 10.0f * float(i) / float(FLAMETHROWER_MAX_HITS);
      MobyTestWorld::Place(&field.type->instances[i], 1000 + uint32_t(i), origin.x + (i & 1 ? 0.3f : -0.3f), origin.y, z);
    }
    MobyType* f = world.AddType(&Flamethrower_Class, 1, 0, 1);
    f->name = FLAMETHROWER_SIG;
    f->forms[0].name = FLAMETHROWER_FORM;
    spitfires = world.AddType(&Spitfire_Class, 2, 0, 1);
    spitfires->name = spitfires->forms[0].name = SPITFIRE_SIG;
    MobyType* b = world.AddType(&Bovinator_Class, 1, 0, 1);
    b->name = b->forms[0].name = BOVINATOR_SIG;
    MobyType* p = world.AddType(&Polarizer_Class, 1, 0, 1);
    p->name = p->forms[0].name = POLARIZER_SIG;
    world.Install();
    DYNAGRID_Init(38.0f);
    field.EnterGrid();
    PAR_Shutdown();
    PAR_ClearMemoryRequest();
    PAR_RequestMemory(16 * PAR_BLOCK_BYTES);
    PAR_AllocateMemory();
    Flamethrower_TypeLoad(f);
    Spitfire_TypeLoad(spitfires);
    Bovinator_TypeLoad(b);
    Polarizer_TypeLoad(p);
    Polarizer_Register(field.type, [](Moby*, Moby*, int32_t) { return int32_t(0); }, [](Moby*) {
      return static_cast<PolarizerHold*>(nullptr);
    }, nullptr);
    heroObject.playerSlot = -1;
    heroObject.weapon.rangeFactor = 1.0f;
    heroObject.flags |= 0x20;
    heroObject.health = 10.0f;
    heroObject.padHeld = 0x2000;
    WEAPON_SetLevel(FLAMETHROWER_WEAPON, 3, -1);
    WEAPON_GetInfo(FLAMETHROWER_WEAPON, -1)->ammo = 90;
    MATRIX4 m{};
    m.row[0] = VEC4{1, 0, 0, 0};
    m.row[1] = VEC4{0, 0, -1, 0};
    m.row[2] = VEC4{0, 1, 0, 0};
    m.row[3] = VEC4{origin.x, origin.y, origin.z, 1};
    flamethrower = MOBY_SpawnMoby(f, FLAMETHROWER_FORM, &m, 255);
    static_cast<FlamethrowerPrivate*>(flamethrower->privateData)->owner = &heroObject;
    flamethrower->unk46 = 1;  // firing
    static_cast<FlamethrowerPrivate*>(flamethrower->privateData)->chainReset = 1;
    // The hero between them, looking along +z.
    heroObject.matrix = m;
    heroObject.matrix.row[0] = VEC4{1, 0, 0, 0};
    heroObject.matrix.row[1] = VEC4{0, 1, 0, 0};
    heroObject.matrix.row[2] = VEC4{0, 0, 1, 0};
    heroObject.lookMatrix = heroObject.matrix;
    bovinator = MOBY_SpawnMoby(b, BOVINATOR_SIG, &m, 255);
    static_cast<BovinatorPrivate*>(bovinator->privateData)->owner = &heroObject;
    polarizer = MOBY_SpawnMoby(p, POLARIZER_SIG, &m, 255);
    static_cast<PolarizerPrivate*>(polarizer->privateData)->owner = &heroObject;
    Launch();
  }
  void Launch() {
    const VEC4 at{origin.x + 5.0f, origin.y + 1.0f, origin.z, 1.0f};
    const VEC3 dir{0.0f, 0.0f, 1.0f};
    Moby launcher{};
    Player* owner = &heroObject;
    launcher.privateData = &owner;
    Spitfire_Spawn(&launcher, &at, &dir, 81, 0.4f, 90.0f);
  }
};

void BM_StreamsFrame(benchmark::State& state) {
  static StreamScene scene;
  Moby* ball = nullptr;
  int64_t hits = 0;
  for (auto _ : state) {
    dynamicLightCount = 0;
    WEAPON_GetInfo(FLAMETHROWER_WEAPON, -1)->ammo = 90;
    Flamethrower_Update(scene.flamethrower, 1.0f / 30.0f);
    Flamethrower_PostPose(scene.flamethrower);
    Bovinator_Update(scene.bovinator, 1.0f / 30.0f);
    Polarizer_FindTarget(scene.polarizer, &heroObject.lookMatrix);
    ball = nullptr;
    for (uint32_t i = 0; i < scene.spitfires->instanceCount; ++i) {
      Moby* s = &scene.spitfires->instances[i];
      if (!(s->flags & MOBY_FLAG_ACTIVE)) continue;
      if (s->flags & MOBY_FLAG_DYING) {
        MOBY_ClearDeathState(s);
        continue;
      }
      Spitfire_Update(s, 1.0f / 30.0f);
      ball = s;
    }
    if (!ball) scene.Launch();
    hits += scene.flamethrower->unk46;
  }
  benchmark::DoNotOptimize(ball);
  benchmark::DoNotOptimize(hits);
  CountFrameShare(state);
}
BENCHMARK(BM_StreamsFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
