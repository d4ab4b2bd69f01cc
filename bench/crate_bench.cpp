// One frame of the crates of a busy room: four crate types of 64 crates each in one cell, drawn
// with 4 dynamic lights, and a stack of 8 crates falling. The frame runs the moby update (the
// types' frame hooks), the animation pass (the falling stack) and the draw callbacks into a
// display list that is built but not run. Each iteration lifts the stack back up outside the
// timing.
// The goal: under 3 percent of the 33.3 ms frame on one core (counter frame_pct).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>

#include "CORE/Player/player.h"
#include "CORE/gamestate_block.h"
#include "CORE/behaviors/CrateShared.h"
#include "CORE/level.h"
#include "CORE/level_load_test_support.h"
#include "ENGINE/actor.h"
#include "ENGINE/camera.h"
#include "ENGINE/light.h"
#include "ENGINE/moby_passes.h"
#include "ENGINE/view.h"
#include "MOBYS/Crate/crate_level_desc.h"
#include "bench/bench_level.h"
#include "SHARED/error.h"
#include "SHARED/mempool.h"
#include "platform/gu/gu.h"
#include "tools/colwriter/colwriter.h"
#include "tools/levelwriter/json.h"
#include "tools/levelwriter/leveldesc.h"
#include "tools/levelwriter/levelfixture.h"

namespace {

constexpr int kEach = 64, kStack = 8;
constexpr int kListBytes = 256 * 1024;

std::string Scene() {
  std::string s;
  const char* types[] = {"Crate", "CrateAmmo", "CrateHealth", "CrateExplosive"};
  for (int t = 0; t < 4; ++t)
    for (int i = 0; i < kEach - (t == 0 ? kStack : 0); ++i) {
      if (!s.empty()) s += ",\n";
      const float x = -12.0f + float(i % 8) * 1.5f + float(t % 2) * 13.0f;
      const float z = 4.0f + float(i / 8) * 1.5f + float(t / 2) * 13.0f;
      s += cratetest::Place(std::string(types[t]) + " " + std::to_string(i), types[t], x, 0, z);
    }
  for (int i = 0; i < kStack; ++i)
    s += ",\n" + cratetest::Place("stack " + std::to_string(i), "Crate", 0, float(i), 30.0f);
  return s;
}

bool LoadLevel(std::string* error) {
  return benchlevel::Load(cratetest::Description(Scene(), true, "", false), error);
}

// The stack lifted 20 up on its base, its bottom crate set falling.
void LiftStack(Moby* const* stack) {
  for (int i = 0; i < kStack; ++i) {
    stack[i]->matrix.m[13] = 20.0f + float(i);
    CrateState* c = CrateShared_State(stack[i]);
    c->state = i ? CRATE_ON_CRATE : 0;
    c->above = i + 1 < kStack ? stack[i + 1] : nullptr;
    c->fallSpeed = 0.0f;
  }
  CrateShared_CheckFall(stack[0]);
  CrateShared_State(stack[0])->fallSpeed = 0.0f;
}

void BM_Crates(benchmark::State& state) {
  auto block = std::make_unique<GameStateBlock>();
  std::memset(block.get(), 0, sizeof(GameStateBlock));
  GS_Attach(block.get(), 0);
  std::string error;
  if (!LoadLevel(&error)) return state.SkipWithError(error.c_str());
  heroObject.matrix = MATRIX4{};
  heroObject.matrix.m[0] = heroObject.matrix.m[5] = heroObject.matrix.m[10] = heroObject.matrix.m[15] = 1.0f;
  heroObject.matrix.m[14] = -40.0f;  // away from the explosive crates
  benchlevel::CameraAlongZ(0.0f, 4.0f, -6.0f);  // looking along +z over all of them
  LIGHT_ClearDynamic();
  for (int i = 0; i < 4; ++i) {
    const VEC3 at{-8.0f + 6.0f * float(i), 2.0f, 10.0f + 4.0f * float(i)};
    LIGHT_AddDynamic(&at, 0x00FFC080u, 6.0f);
  }
  Moby* stack[kStack];
  const MobyLevel* level = MOBY_GetLevel();
  for (int i = 0; i < kStack; ++i) {
    const Signature uid = SIG_CalcCaseInsensitiveSignature(("stack " + std::to_string(i)).c_str());
    for (uint32_t m = 0; m < level->mobyCount; ++m)
      if (level->mobys[m].uid == uid) stack[i] = &level->mobys[m];
  }
  auto* list = static_cast<uint32_t*>(MEM_AllocAligned(16, kListBytes, 0, "crate_bench", __LINE__));
  if (!list) return state.SkipWithError("no display list");
  double seconds = 0.0;
  int64_t words = 0, batched = 0;
  for (auto _ : state) {
    state.PauseTiming();
    LiftStack(stack);
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    MOBY_UpdateAll(1.0f / 30.0f);
    MOBY_RunFrameCallbacks();
    MOBY_AnimateAll(1.0f / 30.0f);
    sceGuStart(GU_CALL, list, kListBytes);  // built, not run: the graphics engine is not the CPU's frame
    MOBY_RunDrawCallbacks(0);
    words += sceGuFinish() / 4;
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    batched = 0;
    for (CrateGroup* g = CrateShared_GroupList(); g; g = g->next) batched += g->batches ? g->batches[0].count : 0;
  }
  const double n = state.iterations() ? double(state.iterations()) : 1.0;
  state.counters["batched"] = double(batched);
  state.counters["list_words"] = double(words) / n;
  state.counters["falling"] = CrateShared_FallingList() ? 1.0 : 0.0;
  state.counters["frame_pct"] = state.iterations() ? 100.0 * seconds / n / (1.0 / 30.0) : 0.0;
  LIGHT_ClearDynamic();
  GS_Attach(nullptr, 0);
}
BENCHMARK(BM_Crates);

}  // namespace
