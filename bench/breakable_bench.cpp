// One frame in which 20 breakable crates break at once: each break's dust, its three debris
// pieces with their puffs, and the bolts it pays, then the frame's actor update and draw (pieces
// and bolts) into a display list that is built but not run. Each iteration puts the crates back
// outside the timing, as the level start does.
// The goal: under 3 percent of the 33.3 ms frame on one core (counter frame_%).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>

#include "CORE/Breakable.h"
#include "CORE/DynaGrid.h"
#include "CORE/breakable_test_level.h"
#include "CORE/gamestate_block.h"
#include "CORE/level_backup.h"
#include "ENGINE/actor.h"
#include "ENGINE/par.h"
#include "MOBYS/BoltController/BoltActor.h"
#include "bench/bench_level.h"
#include "SHARED/mempool.h"
#include "platform/gu/gu.h"

namespace {

constexpr int kCrates = 20;
constexpr int kListBytes = 256 * 1024;

std::string Crates() {
  std::string s;
  for (int i = 0; i < kCrates; ++i) {
    if (!s.empty()) s += ", ";
    s += "{\"position\": [" + std::to_string(-9 + (i % 10) * 2) + ", 0, " + std::to_string(6 + (i / 10) * 3) + "]}";
  }
  return s;
}

bool LoadLevel(std::string* error) {
  BREAKABLE_BoltTotal = -1;
  if (!benchlevel::Load(breaktest::Level(Crates()), error)) return false;
  if (BREAKABLE_State.recordCount < kCrates) {
    *error = "no crates";
    return false;
  }
  PAR_AllocateMemory();
  return true;
}

void BM_BreakFrame(benchmark::State& state) {
  auto block = std::make_unique<GameStateBlock>();
  std::memset(block.get(), 0, sizeof(GameStateBlock));
  GS_Attach(block.get(), 0);
  std::string error;
  if (!LoadLevel(&error)) return state.SkipWithError(error.c_str());
  benchlevel::CameraAlongZ(0.0f, 3.0f, -6.0f);  // looking along +z over the crates
  auto* list = static_cast<uint32_t*>(MEM_AllocAligned(16, kListBytes, 0, "breakable_bench", __LINE__));
  if (!list) return state.SkipWithError("no display list");
  BreakRecord* crates = BREAKABLE_State.records;  // the crate type's records come first
  double seconds = 0.0;
  int64_t pieces = 0;
  for (auto _ : state) {
    state.PauseTiming();
    LEVEL_RestoreBogBackup();
    DYNAGRID_Reset();
    ResetTieAndShrubCollision();
    BREAKABLE_Reset();
    BoltActor_Reset();
    PAR_ResetAll();
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kCrates; ++i)
      BREAKABLE_Break(reinterpret_cast<Moby*>(&crates[i]), 0, 0, nullptr, nullptr, nullptr, 1.0f);
    BREAKABLE_UpdateSoundTimer();
    ACTOR_UpdateAll();
    PAR_UpdateLayers(0, 31);
    sceGuStart(GU_CALL, list, kListBytes);  // built, not run: the graphics engine is not the CPU's frame
    ACTOR_DrawAll();
    sceGuFinish();
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    pieces = 0;
    for (ActorBlock* b = BREAKABLE_State.debris.cls.actor.firstBlock; b; b = b->next) pieces += b->used;
  }
  const double n = state.iterations() ? double(state.iterations()) : 1.0;
  state.counters["pieces"] = double(pieces);
  state.counters["frame_%"] = state.iterations() ? 100.0 * seconds / n / (1.0 / 30.0) : 0.0;
  GS_Attach(nullptr, 0);
}
BENCHMARK(BM_BreakFrame);

}  // namespace
