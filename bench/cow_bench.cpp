// One frame of the wrench's crystals and the Bovinator's cows on a flat floor: 16
// cows grazing, hopping about and searching for enemies, 3 gravity crystals absorbing turret shots
// with their arcs, and 24 crystal ground shards hitting the 32 enemies standing in them. The
// goal: under 2 percent of the 33.3 ms frame (counter frame_%).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "CORE/DynaGrid.h"
#include "CORE/gamestate_block.h"
#include "EFFECTS/spawner.h"
#include "ENGINE/moby_passes.h"
#include "ENGINE/moby_test_world.h"
#include "MOBYS/CowBell/CowBell.h"
#include "MOBYS/CrystalGroundShard/CrystalGroundShard.h"
#include "MOBYS/GravityCrystal/GravityCrystal.h"
#include "MOBYS/MutantCow/MutantCow.h"
#include "MOBYS/enemy_grid.h"
#include "MOBYS/levelobject_test_world.h"
#include "SHARED/Collision/collision.h"
#include "SHARED/error_capture.h"
#include "SHARED/mempool.h"
#include "platform/memmap/memmap.h"
#include "tools/colwriter/colwriter.h"

namespace {

constexpr uint32_t kCows = 16, kCrystals = 3, kShards = 24, kEnemies = 32, kShots = 12;
// Counted up by the enemies' damage hook and zeroed after the warm-up, so hits_per_frame covers
// only the measured frames.
uint32_t s_hits = 0;

// An enemy that stands in the grid and takes every hit without dying.
const MobyClass kEnemyClass = {
    .name = "BenchEnemy",
    .init = [](Moby* m) {
      // The private block is itself the GridNode, so privateSize below must stay at least
      // sizeof(GridNode). Linking happens here, which is why the enemies are initialised only
      // after DYNAGRID_Init.
      ENEMYGRID_InitNode(static_cast<GridNode*>(m->privateData), m);
      ENEMYGRID_Link(static_cast<GridNode*>(m->privateData), m, 0);
      return int32_t(MOBY_INIT_CREATED);
    },
    .destroy = [](Moby*) {},
    .update = [](Moby*, float) {},
    .damage = [](Moby*, int32_t, int32_t, const VEC4*, const VEC4*, Moby*, float) {
      ++s_hits;
      return int32_t(2);
    },
    .privateSize = sizeof(GridNode)};
const MobyClass kShotClass = {.name = "BenchShot",
                              .init = [](Moby*) { return int32_t(MOBY_INIT_CREATED); },
                              .destroy = [](Moby*) {},
                              .update = [](Moby*, float) {}};

// Copies the bytes into 64-byte aligned pool memory, so the result outlives the caller's vector.
// Gives null when the allocation fails.
void* InPool(const std::vector<uint8_t>& bytes) {
  void* p = MEM_AllocAligned(64, uint32_t(bytes.size()), 0, "bench", __LINE__);
  if (p) std::memcpy(p, bytes.data(), bytes.size());
  return p;
}

// A flat floor of 120 x 120 units as the world mesh (the program runs from any folder).
bool BuildFloor(std::string* error) {
  // The pool needs its memory before InPool allocates from it.
  MEM_AttachBlock(plat::Ptr(plat::kUserMemBase + 0x400000u), 0x800000u);
  COL_Reset();
  std::vector<colw::Surface> surfaces(1);
  surfaces[0].name = "Plain";
  std::vector<uint8_t> std, file;
  // The order inside the condition matters: WriteStd must fill the buffer before InPool copies it
  // and its size is read. The surface named here is the one the floor quad refers to.
  if (!colw::WriteStd(surfaces, &std, error) || COL_Init(InPool(std), uint32_t(std.size())) != 1) return false;
  colw::Mesh mesh;
  // The corner order makes the floor face up: the first edge (0, 0, 120) crossed with the second
  // (120, 0, 0) points along +y.
  mesh.AddQuad({-60, 0, -60}, {-60, 0, 60}, {60, 0, 60}, {60, 0, -60}, colw::SurfaceId("Plain"));
  if (!colw::WriteCol(mesh, colw::GridOptions{}, &file, error)) return false;
  ColMesh* m = COL_LoadMesh(InPool(file), uint32_t(file.size()));
  if (!m) {
    *error = "the floor does not load";
    return false;
  }
  COL_SetWorldMesh(m);
  return true;
}

// No rotation, with the position in m[12] to m[14], the elements prepare reads back from the
// crystals.
MATRIX4 At(float x, float y, float z) { return MATRIX4{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1}}; }

// Sets up the scene, runs 30 warm-up frames, then times MOBY_UpdateAll alone with its own clock.
// The benchmark's own time per iteration also includes prepare and the counting, so frame_% is the
// figure to read against the goal.
void BM_CowsCrystals(benchmark::State& state) {
  std::string error;
  if (!BuildFloor(&error)) return state.SkipWithError(error.c_str());
  auto block = std::make_unique<GameStateBlock>();
  std::memset(block.get(), 0, sizeof *block);
  GS_Attach(block.get(), 0);
  // A fixed seed gives code that draws on rand() the same sequence in each run.
  std::srand(21);
  // Room for 95 mobys: the five types below take 16 + 3 + 24 + 32 + 12 = 87, and 8 are spare.
  MobyTestWorld world(6, kCows + kCrystals + kShards + kEnemies + kShots + 8, MUTANTCOW_PRIVATE_SIZE, 64);
  MobyCollPrim sphere{MOBY_PRIM_SPHERE, {0, 0.4f, 0}, 0, {0.4f, 0, 0}, {}};
  // Cows, enemies and crystals all point at this one local set, so a change to the sphere changes
  // all three.
  MobyPrimSet set{1, {}, &sphere};
  MobyType* cows = world.AddType(&MutantCow_Class, kCows, 0, 1);
  cows->name = MUTANTCOW_SIG;
  cows->forms[0].name = MUTANTCOW_SIG;
  MobyType* crystals = world.AddType(&GravityCrystal_Class, kCrystals, 0, 2);
  crystals->name = GRAVITYCRYSTAL_SIG;
  MobyType* shards = world.AddType(&CrystalGroundShard_Class, kShards, 0, 2);
  shards->name = CRYSTALSHARD_SIG;
  for (int f = 0; f < 2; ++f) {
    crystals->forms[f].name = GRAVITYCRYSTAL_FORMS[f];
    crystals->forms[f].prims[0] = &set;
    shards->forms[f].name = CRYSTALSHARD_FORMS[f];
  }
  MobyType* enemies = world.AddType(&kEnemyClass, kEnemies, MOBY_KIND_ENEMY, 1);
  MobyType* shots = world.AddType(&kShotClass, kShots, 0, 1);
  shots->name = GRAVITYCRYSTAL_SHOTS[1];
  shots->forms[0].name = 0;
  for (MobyType* t : {cows, enemies}) t->forms[0].prims[0] = t->forms[0].prims[1] = &set;
  world.Install();
  DYNAGRID_Init(38.0f);  // over the installed level
  EFFECT_PoolReset();
  lotest::PlaceHero(0, 0, -30);
  ErrCapture quiet;
  // The bench's own enemy and shot classes set no typeLoad, so they stay out of this list.
  for (MobyType* t : {cows, crystals, shards}) t->mobyClass->typeLoad(t);
  // Eight groups round the start, each with four enemies on three shards; cows 4 units off.
  for (uint32_t i = 0; i < kEnemies; ++i) {
    // Enemy 7 is in group 1, at x = -15 and z = 21.5. Shard 5 below falls in the same group (5 / 3
    // = 1), at x = -15 and z = 21.2.
    const uint32_t g = i / 4;
    const float x = -21.0f + 6.0f * float(g), z = 20.0f + 0.5f * float(i % 4);
    MobyTestWorld::Place(&enemies->instances[i], 0x3000 + i, x, 0.0f, z);
    // Enemies are placed by hand rather than spawned, so init is called here to link them into the
    // grid.
    enemies->mobyClass->init(&enemies->instances[i]);
  }
  const VEC3 facing{0, 0, 1};
  for (uint32_t i = 0; i < kShards; ++i) {
    const VEC3 at{-21.0f + 6.0f * float(i / 3), 0.0f, 20.0f + 0.6f * float(i % 3)};
    CrystalGroundShard_Spawn(nullptr, &at, &facing, nullptr, 0, 30.0f, 0.3f);
  }
  Moby victim{};
  for (uint32_t i = 0; i < kCows; ++i) {
    victim.matrix = At(-21.0f + 3.0f * float(i), 0.0f, 25.0f);
    MutantShared_Update(nullptr, &victim, 2, 0);
  }
  Moby* crystal[kCrystals];
  for (uint32_t i = 0; i < kCrystals; ++i) {
    const VEC3 at{-10.0f + 10.0f * float(i), 0.0f, 0.0f};
    crystal[i] = GravityCrystal_Spawn(nullptr, &at, nullptr);
    // prepare dereferences all three pointers, so a missing crystal ends the run here.
    if (!crystal[i]) return state.SkipWithError("a crystal was refused");
  }
  // Before each frame (untimed): lives topped up, gone cows replaced, finished arcs handed back
  // as the draw pass would, and fresh shots beside the crystals.
  uint32_t frame = 0;
  auto prepare = [&] {
    ++frame;
    for (uint32_t i = 0; i < kCows; ++i) {
      Moby* c = &cows->instances[i];
      if (c->flags & MOBY_FLAG_ACTIVE) {
        c->unk70 = 100.0f;
      } else {
        // The slot number picks the starting spot again: slot 4 gives x = -9.
        victim.matrix = At(-21.0f + 3.0f * float(i), 0.0f, 25.0f);
        MutantShared_Update(nullptr, &victim, 2, 0);
      }
    }
    for (uint32_t i = 0; i < kShards; ++i) shards->instances[i].unk70 = 25.0f;
    for (Moby* c : crystal) {
      c->unk70 = 400.0f;
      auto* s = static_cast<GravityCrystalState*>(c->privateData);
      // Nothing is drawn here, so arcs would not finish by themselves. Every eighth frame, first
      // at frame 8, those in use are marked finished.
      if (frame % 8 == 0)
        for (uint32_t a = 0; a < GRAVITYCRYSTAL_ARCS; ++a)
          if (s->inUse[a]) s->arc[a]->state = SPAWNER_FINISHED;
      // One shot per crystal per frame, 1 unit to its +x side. The shots' update is empty, so they
      // do not move by themselves.
      MATRIX4 m = At(c->matrix.m[12] + 1.0f, 1.0f, c->matrix.m[14]);
      MOBY_SpawnMoby(shots, 0, &m, 255);
    }
  };
  // One second of game time, so that measuring starts with cows, arcs and shots already under way.
  for (int f = 0; f < 30; ++f) {
    prepare();
    MOBY_UpdateAll(1.0f / 30.0f);
  }
  double seconds = 0.0;
  s_hits = 0;
  uint32_t alive = 0, arcs = 0;
  for (auto _ : state) {
    prepare();
    const auto start = std::chrono::steady_clock::now();
    MOBY_UpdateAll(1.0f / 30.0f);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    for (uint32_t i = 0; i < kCows; ++i) alive += (cows->instances[i].flags & MOBY_FLAG_ACTIVE) != 0;
    // Adds up the flags themselves, so the count relies on inUse holding 0 or 1.
    for (Moby* c : crystal)
      for (uint8_t used : static_cast<GravityCrystalState*>(c->privateData)->inUse) arcs += used;
  }
  const double n = state.iterations() ? double(state.iterations()) : 1.0;
  state.counters["cows_alive"] = double(alive) / n;
  state.counters["arcs_running"] = double(arcs) / n;
  state.counters["hits_per_frame"] = double(s_hits) / n;
  // For example, 0.5 s over 1000 iterations is 0.5 ms a frame, or 1.5 percent of 33.3 ms.
  state.counters["frame_%"] = state.iterations() ? 100.0 * seconds / double(state.iterations()) / (1.0 / 30.0) : 0.0;
  // The block and the world are locals that end with this function, so the global state that
  // refers to them is cleared first.
  GS_Attach(nullptr, 0);
  DynaGrid = DynaGridState{};
  COL_Reset();
}
BENCHMARK(BM_CowsCrystals);

}  // namespace
