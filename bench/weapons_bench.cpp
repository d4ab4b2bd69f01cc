// Also the throwing gloves' frame: two acid pools hurting the 32 mobys each stands among every
// frame, and two swarms of five explosive bees hunting among the 2,000 mobys of the field (a swarm
// whose bees have all struck is made again); the goal: under 2 percent of the frame.
//
// Also the stream weapons' frame: the upgraded flamethrower hitting 32 mobys, a Spitfire in flight
// and the Bovinator's and Polarizer's searches among the same 2,000 mobys; the goal: under 2
// percent.
//
// Also the agents weapon's frame: eight laser drones run by their controller among the same
// 2,000 mobys, spreading over the enemies near them (at most 40 passes) and testing their lines
// of fire, with eight lasers and four grenades in flight; the goal: under 3 percent of the frame.
//
// Also the vacuum cannon and the shield caster's frame: the ripple step and the soft-mesh vertices
// of a 492-vertex bubble, six captures flying into the cannon and a comet's sub-steps among the
// 2,000 mobys; the goal: under 1 percent.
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
#include "CORE/Player/weapon.h"
#include "CORE/Player/player.h"
#include "CORE/gamestate_block.h"
#include "tests/call_recorder.h"
#include "ENGINE/light.h"
#include "ENGINE/moby.h"
#include "ENGINE/moby_services.h"
#include "ENGINE/moby_test_world.h"
#include "ENGINE/anim_types.h"
#include "ENGINE/draw.h"
#include "ENGINE/draw_test_view.h"
#include "ENGINE/par.h"
#include "MOBYS/Acidglove/Acidglove.h"
#include "MOBYS/AgentController/AgentController.h"
#include "MOBYS/AgentsGrenade/AgentsGrenade.h"
#include "MOBYS/AgentsLaser/AgentsLaser.h"
#include "MOBYS/Barrage/Barrage.h"
#include "ENGINE/sort.h"
#include "MOBYS/BlasterShot/BlasterShot.h"
#include "MOBYS/CrossbowGun/CrossbowGun.h"
#include "MOBYS/ScatterGun/ScatterGun.h"
#include "MOBYS/ChameleonDecoy/ChameleonDecoy.h"
#include "MOBYS/ShieldCaster/ShieldCaster.h"
#include "MOBYS/ElectroBall/ElectroBall.h"
#include "MOBYS/ExplosiveBee/ExplosiveBee.h"
#include "MOBYS/SwarmManager/SwarmManager.h"
#include "MOBYS/ElectroshockWave/ElectroshockWave.h"
#include "MOBYS/ShockRocketShot/ShockRocketShot.h"
#include "MOBYS/ShrinkBeam/ShrinkBeam.h"
#include "MOBYS/Bovinator/Bovinator.h"
#include "MOBYS/Flamethrower/Flamethrower.h"
#include "MOBYS/Polarizer/Polarizer.h"
#include "MOBYS/Spitfire/Spitfire.h"
#include "MOBYS/VacuumCannon/VacuumCannon.h"
#include "MOBYS/VaduvUdUzov/VaduvUdUzov.h"
#include "MOBYS/VeruvEvizez/VeruvEvizez.h"
#include "MOBYS/Wrench/Wrench.h"
#include "MOBYS/MobyIce/MobyIce.h"
#include "MOBYS/ZuvevuZodezi/ZuvevuZodezi.h"
#include "EFFECTS/MobyFlame.h"
#include "EFFECTS/ramp_particles.h"
#include "SHARED/WAD/loadGde.h"
#include "MOBYS/electricXplo/electricXplo.h"
#include "bench/bench_data.h"
#include "bench/bench_targets.h"
#include "bench/frame_share.h"
#include "platform/memmap/memmap.h"

namespace {

constexpr int kShots = 100;

// The start of every scene: the game state of a level-6 run, the memory pool, and (for the scenes
// among the field of targets) the terrain.
void StartScene(GameStateBlock* gameState, bool terrain) {
  GS_Attach(gameState, 0);
  gameState->currentLevel = 6;
  MEM_AttachBlock(plat::Ptr(plat::kUserMemBase + 0x200000u), 0x1000000u);
  if (terrain) benchdata::LoadTerrain();
}
// Once the world is installed: the DynaGrid, holding the field's targets.
void EnterField(benchdata::TargetField* field) {
  DYNAGRID_Init(38.0f);
  field->EnterGrid();
}
// A particle system of its own for a scene.
void FreshParticles(uint32_t blocks) {
  PAR_Shutdown();
  PAR_ClearMemoryRequest();
  PAR_RequestMemory(blocks * PAR_BLOCK_BYTES);
  PAR_AllocateMemory();
}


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
    StartScene(&gameState, true);
    field.Add(world, kMobys);
    shots = world.AddType(&BlasterShot_Class, 128, 0, 1);
    shots->name = BLASTER_SHOT_SIG;
    shots->forms[0].name = BLASTER_SHOT_SIG;
    world.Install();
    EnterField(&field);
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
    StartScene(&gameState, false);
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
    FreshParticles(16);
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


// The bubble's mesh: 12 rings of 41 vertices round a sphere, each joined to its ring neighbours
// and to the vertices above and below; faces between the rings.
struct BubbleMesh {
  static constexpr int kRings = 12, kAround = 41, kVertices = kRings * kAround;
  ShieldMeshLinks links[kVertices], faceLists[kVertices];
  ShieldMeshVertex vertices[kVertices];
  uint32_t faces[2 * (kRings - 1) * kAround];
  VEC3 faceNormals[2 * (kRings - 1) * kAround];
  uint16_t strips[(kRings - 1) * (2 * kAround + 3)];
  ShieldMesh mesh{};
  GDE_Model model{};
  BubbleMesh() {
    auto at = [](int r, int a) { return uint16_t(r * kAround + (a + kAround) % kAround); };
    uint32_t faceCount = 0;
    for (int r = 0; r < kRings; ++r) {
      const float t = 3.1415927f * (float(r) + 0.5f) / float(kRings);
      for (int a = 0; a < kAround; ++a) {
        const float u = 6.2831855f * float(a) / float(kAround);
        const VEC3 p{std::sin(t) * std::cos(u), std::cos(t), std::sin(t) * std::sin(u)};
        const int i = at(r, a);
        vertices[i] = {0xFFFFFFFF, p, p};
        ShieldMeshLinks& l = links[i];
        l = {};
        l.index[l.count++] = at(r, a - 1);
        l.index[l.count++] = at(r, a + 1);
        if (r > 0) l.index[l.count++] = at(r - 1, a);
        if (r + 1 < kRings) l.index[l.count++] = at(r + 1, a);
        faceLists[i] = {};
      }
    }
    for (int r = 0; r + 1 < kRings; ++r)
      for (int a = 0; a < kAround; ++a) {
        const uint32_t p0 = at(r, a), p1 = at(r + 1, a), p2 = at(r, a + 1), p3 = at(r + 1, a + 1);
        const uint32_t tri[2][3] = {{p0, p1, p2}, {p2, p1, p3}};
        for (const auto& v : tri) {
          faces[faceCount] = v[0] | v[1] << 10 | v[2] << 20;
          for (uint32_t k : v)
            if (faceLists[k].count < SHIELD_MESH_LINKS) faceLists[k].index[faceLists[k].count++] = uint16_t(faceCount);
          ++faceCount;
        }
      }
    uint16_t* s = strips;
    for (int r = 0; r + 1 < kRings; ++r) {
      *s++ = uint16_t(2 * (kAround + 1));
      for (int a = 0; a <= kAround; ++a) {
        *s++ = at(r, a);
        *s++ = at(r + 1, a);
      }
    }
    mesh.version = 2;
    mesh.vertexCount = kVertices;
    mesh.faceCount = faceCount;
    mesh.stripCount = kRings - 1;
    mesh.neighbours = links;
    mesh.faceLists = faceLists;
    mesh.vertices = vertices;
    mesh.faces = faces;
    mesh.faceNormals = faceNormals;
    mesh.strips = strips;
    model.meshType = GDE_MESH_DEFORMABLE;
    model.typeData = &mesh;
  }
};

struct VacuumShieldScene {
  MobyTestWorld world{8, kMobys + 64, sizeof(ShieldCasterPrivate)};
  benchdata::TargetField field;
  BubbleMesh bubbleMesh;
  GameStateBlock gameState{};
  Moby* bubble = nullptr;
  Moby* cannon = nullptr;
  Moby* manager = nullptr;
  MobyType* comets = nullptr;
  Moby* comet = nullptr;
  const VEC3 cometStart{250.0f, 0.0f, 400.0f};

  VacuumShieldScene() {
    StartScene(&gameState, true);
    field.Add(world, kMobys);
    MobyType* b = world.AddType(&ShieldCaster_Class, 1, 0, 1);
    b->name = SHIELD_CASTER_SIG;
    b->forms[0].name = SHIELD_FORM_SIG;
    b->forms[0].model = &bubbleMesh.model;
    MobyType* g = world.AddType(&VacuumCannonManager_Class, 1, 0, 1);
    g->name = SIG_CalcCaseInsensitiveSignature("VacuumCannonManager");
    MobyType* c = world.AddType(&VacuumCannon_Class, 1, 0, 1);
    c->name = c->forms[0].name = VACUUM_CANNON_SIG;
    comets = world.AddType(&VacuumCannonCometTie_Class, 16, 0, 1);
    comets->name = SIG_CalcCaseInsensitiveSignature("VacuumCannonCometTie");
    comets->forms[0].name = VACUUM_CANNON_SIG;
    world.Install();
    EnterField(&field);
    heroObject.playerSlot = -1;
    heroObject.matrix = MATRIX4{};
    heroObject.matrix.m[0] = heroObject.matrix.m[5] = heroObject.matrix.m[10] = heroObject.matrix.m[15] = 1.0f;
    WEAPON_GetInfo(SHIELD_WEAPON, -1)->ammo = 1;
    bubble = MOBY_SpawnMoby(b, SHIELD_FORM_SIG, nullptr, 255);
    MATRIX4 unit = heroObject.matrix;
    unit.m[13] = 2.0f;
    cannon = MOBY_SpawnMoby(c, VACUUM_CANNON_SIG, &unit, 255);
    static_cast<VacuumCannonPrivate*>(cannon->privateData)->owner = &heroObject;
    heroObject.heldWeapon = cannon;
    manager = static_cast<VacuumCannonPrivate*>(cannon->privateData)->manager;
    auto* gp = static_cast<VacuumCannonManagerPrivate*>(manager->privateData);
    for (int i = 0; i < VACUUM_MAX_IN_FLIGHT; ++i) {
      MATRIX4 at = unit;
      at.m[12] = 3.0f + float(i);
      at.m[14] = 5.0f;
      VacuumInFlight& f = gp->flights[i];
      f.comet = MOBY_SpawnMoby(comets, VACUUM_CANNON_SIG, &at, 255);
      f.comet->flags |= MOBY_FLAG_OWNER_UPDATES;
      f.startScale = 1.0f;
      f.startPosition = VEC3{at.m[12], at.m[13], at.m[14]};
      f.spinAxis = VEC3{0, 1, 0};
      f.spinSpeed = 0.3f;
    }
    gp->inFlight = VACUUM_MAX_IN_FLIGHT;
    auto* sp = static_cast<ShieldCasterPrivate*>(bubble->privateData);
    for (int i = 0; i < BubbleMesh::kVertices; i += 7) sp->heightsA[i] = 104000;
  }
  // A comet flying level over the field; relaunched where it began once it burst or expired.
  void Comet() {
    if (!comet || !(comet->flags & MOBY_FLAG_ACTIVE)) {
      MATRIX4 m{};
      m.m[0] = m.m[5] = m.m[10] = m.m[15] = 1.0f;
      m.row[3] = VEC4{cometStart.x, benchdata::TerrainHeight(cometStart.x, cometStart.z) + 1.0f, cometStart.z, 1.0f};
      comet = VacuumCannonComet_Spawn(cannon, MOBY_SpawnMoby(comets, VACUUM_CANNON_SIG, &m, 255), 1.0f);
      if (!comet) return;
      static_cast<VacuumCannonCometPrivate*>(comet->privateData)->ageGate = 2;
    }
    if (comet->unk70 > 25.0f) {
      comet->unk70 = 0.0f;
      comet->matrix.m[12] = cometStart.x;
      comet->matrix.m[14] = cometStart.z;
    }
    VacuumCannonComet_Update(comet, 1.0f / 30.0f);
  }
};

void BM_VacuumShieldFrame(benchmark::State& state) {
  static VacuumShieldScene scene;
  static ShieldMeshVertex out[BubbleMesh::kVertices];
  auto* gp = static_cast<VacuumCannonManagerPrivate*>(scene.manager->privateData);
  BENCH_MeasureFrameShare(state, [&] {
    ShieldCaster_RippleStep(scene.bubble, &scene.bubbleMesh.mesh);
    ShieldCaster_ShapeVertices(scene.bubble, &scene.bubbleMesh.mesh, out, 16.0f);
    for (int i = 0; i < VACUUM_MAX_IN_FLIGHT; ++i) gp->flights[i].progress = 0.0f;
    VacuumCannonManager_Update(scene.manager, 1.0f / 30.0f);
    scene.Comet();
  });
  benchmark::DoNotOptimize(out[0].position.x);
}
BENCHMARK(BM_VacuumShieldFrame)->Unit(benchmark::kMicrosecond);

// The guns' frame: a scatter-gun volley into 32 targets (the near sphere and the cone, a line of
// sight each, and its tracers' first update), the crossbow's 120-unit aim line and seven Barrage
// rockets in flight (each respawned as it ends), among 2,000 mobys over the 50,000-triangle
// terrain. The goal: under 3 percent of the 33.3 ms frame on one core.
struct GunsScene {
  static constexpr int kTargets = 32, kRockets = 7;
  MobyTestWorld world{10, kMobys + 128, 720};
  benchdata::TargetField field;
  MobyClass target{};
  MobyCollPrim sphere{MOBY_PRIM_SPHERE, {0, 0, 0}, 0, {0.5f, 0, 0}, {}};
  MobyPrimSet set{1, {}, &sphere};
  std::vector<GridHandle> handles;
  MobyType* targets = nullptr;
  MobyType* tracers = nullptr;
  MobyType* rockets = nullptr;
  Moby* scatter = nullptr;
  Moby* crossbow = nullptr;
  VEC3 at{};
  GameStateBlock gameState{};

  GunsScene() {
    StartScene(&gameState, true);
    field.Add(world, kMobys);
    target.name = "GunTarget";
    target.init = [](Moby*) { return int32_t(MOBY_INIT_CREATED); };
    target.destroy = [](Moby*) {};
    target.update = [](Moby*, float) {};
    target.damage = Hurt;
    target.getGridBounds = [](VEC3* lo, VEC3* hi, Moby* m) { return MOBY_GetBounds(lo, hi, m); };
    // Target 0 stands in for the hero moby, 2 behind and 1 below the muzzle.
    targets = world.AddType(&target, kTargets + 1, 1, 1);
    targets->forms[0].prims[0] = targets->forms[0].prims[1] = &set;
    // On a crest of the terrain, so that the ground hides none of the targets.
    at = VEC3{250.0f, benchdata::TerrainHeight(250.0f, 380.0f) + 1.5f, 380.0f};
    MobyTestWorld::Place(&targets->instances[0], 900, at.x, at.y - 1.0f, at.z - 2.0f);
    for (int i = 0; i < kTargets; ++i) {
      // A quarter in the near sphere, the rest spread through the cone.
      const bool near = i < kTargets / 4;
      const float z = near ? 0.6f + 0.2f * float(i) : 3.0f + 0.35f * float(i);
      const float x = (float(i % 5) - 2.0f) * (near ? 0.3f : 0.25f * z / 3.0f);
      const float y = benchdata::TerrainHeight(at.x + x, at.z + z) + 1.5f;
      MobyTestWorld::Place(&targets->instances[1 + i], 901 + uint32_t(i), at.x + x, y, at.z + z);
    }
    MobyType* gun = world.AddType(&ScatterGun_Class, 1, 0, 1);
    gun->name = SCATTER_GUN_SIG;
    tracers = world.AddType(&ScatterGunShot_Class, 64, 0, 1);
    tracers->name = tracers->forms[0].name = SCATTER_GUN_SHOT_SIG;
    MobyType* bow = world.AddType(&CrossbowGun_Class, 1, 0, 1);
    bow->name = CROSSBOW_GUN_SIG;
    rockets = world.AddType(&BarrageRocket_Class, 16, 0, 1);
    rockets->name = rockets->forms[0].name = BARRAGE_ROCKET_SIG;
    world.Install();
    EnterField(&field);
    handles.resize(targets->instanceCount);
    // The grid flags of a placed moby with both primitive sets, as the guns' gathers ask.
    for (uint32_t i = 0; i < targets->instanceCount; ++i)
      benchdata::EnterInGrid(&handles[i], &targets->instances[i], 0x1C1);
    FreshParticles(16);
    ScatterGunShot_TypeLoad(tracers);
    BarrageRocket_TypeLoad(rockets);
    heroObject.heroMoby = &targets->instances[0];
    heroObject.playerSlot = -1;
    heroObject.weapon.rangeFactor = 1.0f;
    MATRIX4 unit{};
    unit.m[0] = unit.m[5] = unit.m[10] = unit.m[15] = 1.0f;
    heroObject.matrix = heroObject.lookMatrix = unit;
    heroObject.lookMatrix.row[3] = VEC4{at.x, at.y, at.z, 1.0f};
    MATRIX4 hand = unit;
    hand.row[3] = VEC4{at.x, at.y + 1.1f, at.z, 1.0f};
    scatter = MOBY_SpawnMoby(gun, gun->forms[0].name, &hand, 255);
    static_cast<ScatterGunPrivate*>(scatter->privateData)->owner = &heroObject;
    hand.row[3] = VEC4{at.x, at.y + 0.75f, at.z, 1.0f};
    crossbow = MOBY_SpawnMoby(bow, bow->forms[0].name, &hand, 255);
    static_cast<CrossbowGunPrivate*>(crossbow->privateData)->owner = &heroObject;
    for (int i = 0; i < kRockets; ++i) SpawnRocket(i);
  }
  // A rocket from beside the hero, a little to one side each, toward the targets.
  void SpawnRocket(int i) {
    const VEC3 from{at.x - 1.5f + 0.5f * float(i), at.y + 0.5f, at.z - 1.0f};
    const VEC3 d{0.0f, 0.02f, 1.0f};
    Moby* target = &targets->instances[1 + kTargets / 4 + i];
    if (Moby* r = BarrageRocket_Spawn(&from, &d, 0, target, 0.8000001f))
      static_cast<BarrageRocketPrivate*>(r->privateData)->owner = &heroObject;
  }
  // Ended instances are free again at once (the moby pass would free them a few frames later).
  static void Clear(MobyType* t) {
    for (uint32_t i = 0; i < t->instanceCount; ++i)
      if (t->instances[i].flags & MOBY_FLAG_DYING) MOBY_ClearDeathState(&t->instances[i]);
  }
};

void BM_GunsFrame(benchmark::State& state) {
  static GunsScene scene;
  const VEC4 muzzle{scene.at.x + 0.13f, scene.at.y, scene.at.z, 1.0f};
  const VEC4 aim{0.0f, 0.0f, 1.0f, 0.0f};
  int32_t victimTracers = 0, live = 0;
  BENCH_MeasureFrameShare(state, [&] {
    dynamicLightCount = 0;
    // The volley: damage first, then its victim tracers and a fan of three, and their first update.
    const int32_t n = ScatterGun_Blast(scene.scatter, &muzzle, &aim, 57, 1, 12.0f, 6.0f, 1.0f);
    victimTracers = n;
    for (int i = n; i < 8; ++i) {
      const VEC3 d{0.05f * float(i - 4), 0.03f, 1.0f};
      ScatterGunShot_Spawn(12.0f, scene.scatter, &muzzle, &d, 0);
    }
    for (uint32_t i = 0; i < scene.tracers->instanceCount; ++i) {
      Moby* t = &scene.tracers->instances[i];
      if (!(t->flags & MOBY_FLAG_ACTIVE)) continue;
      ScatterGunShot_Update(t, 1.0f / 30.0f);
      MOBY_DestroyMoby(t, 1);
    }
    GunsScene::Clear(scene.tracers);
    // The crossbow's aim line.
    CrossbowGun_Update(scene.crossbow, 1.0f / 30.0f);
    // The rockets.
    live = 0;
    for (uint32_t i = 0; i < scene.rockets->instanceCount; ++i) {
      Moby* r = &scene.rockets->instances[i];
      if (!(r->flags & MOBY_FLAG_ACTIVE)) continue;
      BarrageRocket_Update(r, 1.0f / 30.0f);
      live += (r->flags & MOBY_FLAG_ACTIVE) != 0;
    }
    GunsScene::Clear(scene.rockets);
    for (int i = live; i < GunsScene::kRockets; ++i) scene.SpawnRocket(i);
  });
  // What the last frame did: the volley's tracers to victims (5 when the cone is full) and the
  // rockets still in flight.
  state.counters["victim_tracers"] = victimTracers;
  state.counters["rockets"] = live;
}
BENCHMARK(BM_GunsFrame)->Unit(benchmark::kMicrosecond);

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
    StartScene(&gameState, true);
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
    EnterField(&field);
    // Enemies the drones' searches admit.
    for (const GridHandle& h : field.handles)
      if (h.index != GRID_NO_SLOT) DynaGrid.grids[h.grid].entries[h.index].flags |= 0x100;
    FreshParticles(16);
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
    StartScene(&gameState, true);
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
    EnterField(&field);
    FreshParticles(16);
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
    StartScene(&gameState, true);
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
    field.gridFlags = 0x101;
    EnterField(&field);
    handles.resize(around->instanceCount);
    for (uint32_t i = 0; i < around->instanceCount; ++i)
      benchdata::EnterInGrid(&handles[i], &around->instances[i], 0x101);
    FreshParticles(16);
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
    StartScene(&gameState, true);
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
    EnterField(&field);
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
    StartScene(&gameState, true);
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
    EnterField(&field);
    // The targets' entries carry their collision records' bits, as a moby's own entry does.
    for (Grid& g : DynaGrid.grids) {
      if (!g.cells || !g.entries) continue;
      for (int32_t c = 0; c < g.nx * g.nz; ++c)
        for (uint32_t k = 0; k < g.cells[c].used; ++k) g.entries[g.cells[c].firstSlot + k].flags |= 0x180;
    }
    FreshParticles(32);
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

// ---- The wrench's armor sets ---------------------------------------------------------------------
// What two armor-set slams leave: eight ice crystals freezing the eight enemies round each (their
// blocks encasing them), and 64 napalm particles burning a crowd of 40 enemies (each particle
// gathering up to 32 of them), among the 2,000 targets of the terrain. The goal: under 3 percent of
// the 33.3 ms frame on one core.
namespace {

int64_t g_armorHits = 0;

struct ArmorFxScene {
  MobyTestWorld world{8, kMobys + 80, 256};
  benchdata::TargetField field;
  MobyType* ice = nullptr;
  struct alignas(16) Mixer {
    ANIM_Mixer mixer{};
  };
  std::vector<Mixer> mixers = std::vector<Mixer>(104);
  std::vector<Moby*> crystals;
  RampParticleB napalm[64] = {};
  PAR_Emitter napalmList{};
  PAR_Block napalmBlock{};
  GameStateBlock gameState{};
  const VEC3 iceCentre{250.0f, 0.0f, 400.0f};
  const VEC3 fireCentre{150.0f, 0.0f, 300.0f};

  ArmorFxScene() {
    StartScene(&gameState, true);
    field.gridFlags = 0x101;
    field.Add(world, kMobys);
    field.target.damage = [](Moby*, int32_t, int32_t, const VEC4*, const VEC4*, Moby*, float) {
      ++g_armorHits;
      return int32_t(2);
    };
    field.type->damage = field.target.damage;
    // The last 64 targets stand by the crystals' ring, the 40 before them in the burning crowd.
    for (int i = 0; i < 104; ++i) {
      Moby* m = &field.type->instances[kMobys - 1 - i];
      VEC3 at;
      if (i < 64) {
        const float a = float(i / 8) * 0.7853982f, b = float(i % 8) * 0.7853982f;
        at = VEC3{iceCentre.x + 3.0f * std::sin(a) + 0.6f * std::sin(b), 0.0f,
                  iceCentre.z + 3.0f * std::cos(a) + 0.6f * std::cos(b)};
      } else {
        const float a = float(i) * 2.3999632f, r = 0.8f * std::sqrt(float(i - 64) / 40.0f);
        at = VEC3{fireCentre.x + r * std::sin(a), 0.0f, fireCentre.z + r * std::cos(a)};
      }
      m->matrix.m[12] = at.x;
      m->matrix.m[13] = benchdata::TerrainHeight(at.x, at.z) + 0.5f;
      m->matrix.m[14] = at.z;
      m->mixer = &mixers[size_t(i)].mixer;
    }
    ice = world.AddType(&MobyIce_Class, 8 + 64, 0, 1);
    ice->name = ice->forms[0].name = MOBY_ICE_SIG;
    world.Install();
    EnterField(&field);
    FreshParticles(32);
    MobyIce_TypeLoad(ice);
    DRAWTEST_StartQueue();
    heroObject.heroMoby = nullptr;
    heroObject.playerSlot = -1;
    for (int i = 0; i < 8; ++i) {
      const float a = float(i) * 0.7853982f;
      MATRIX4 m{};
      m.m[0] = m.m[5] = m.m[10] = m.m[15] = 1.0f;
      m.m[12] = iceCentre.x + 3.0f * std::sin(a);
      m.m[14] = iceCentre.z + 3.0f * std::cos(a);
      m.m[13] = benchdata::TerrainHeight(m.m[12], m.m[14]);
      crystals.push_back(MobyIce_SpawnCrystal(&heroObject, &m, nullptr, 0.9f));
    }
    const float y = benchdata::TerrainHeight(fireCentre.x, fireCentre.z) + 0.3f;
    for (int i = 0; i < 64; ++i) {
      const float a = float(i) * 2.3999632f, r = 0.7f * std::sqrt(float(i) / 64.0f);
      napalm[i].a.position = VEC3{fireCentre.x + r * std::sin(a), y, fireCentre.z + r * std::cos(a)};
    }
    napalmBlock.data = napalm;
    napalmBlock.count = 64;
    PAR_Block* head = reinterpret_cast<PAR_Block*>(&napalmList);
    napalmBlock.prev = napalmBlock.next = head;
    napalmList.newest = napalmList.oldest = &napalmBlock;
  }

  void Frame() {
    DRAW_BeginFrame();
    DRAWTEST_PassThroughCamera();
    SORT_BeginFrame();
    // The crystals stay young; the blocks they made run their course.
    for (Moby* c : crystals)
      if (c) c->unk70 = 100.0f;
    for (uint32_t i = 0; i < ice->instanceCount; ++i) {
      Moby* m = &ice->instances[i];
      if (m->flags & MOBY_FLAG_ACTIVE) MobyIce_Update(m, 1.0f / 30.0f);
    }
    ZuvevuZodezi_BurnParticles(&napalmList);
    MobyFlame_Reset();
  }
};

void BM_ArmorFxFrame(benchmark::State& state) {
  static ArmorFxScene scene;
  const int64_t hits = g_armorHits;
  BENCH_MeasureFrameShare(state, [] { scene.Frame(); });
  state.counters["burns_per_frame"] =
      state.iterations() ? double(g_armorHits - hits) / double(state.iterations()) : 0.0;
}
BENCHMARK(BM_ArmorFxFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
