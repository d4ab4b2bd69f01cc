// A frame's weapon work: two weapon update steps of the hero holding the blaster, and the HUD's
// reads of all 25 weapon records (the panel's ammunition numbers, the experience bars and the
// name and level texts). "frame_pct" is the share of the 33.3 ms frame that this costs (goal:
// below 0.1).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <memory>

#include "CORE/Player/player.h"
#include "CORE/Player/weapon.h"
#include "CORE/Player/weapon_select.h"
#include "CORE/gamestate_block.h"

namespace {

void BM_WeaponFrame(benchmark::State& state) {
  auto block = std::make_unique<GameStateBlock>();
  std::memset(block.get(), 0, sizeof(GameStateBlock));
  GS_Attach(block.get(), 0);
  Player& p = heroObject;
  p.playerSlot = -1;
  p.state = 0;
  p.weapon.current = 2;
  p.weapon.switchState = 0;
  p.weapon.ready = 1;
  for (uint32_t id = 0; id < WEAPON_COUNT; ++id) {
    WEAPON_GetInfo(id, -1)->owned = 1;
    WEAPON_GetInfo(id, -1)->experience = 100 * id;
    WEAPON_SetLevel(id, id % 8, -1);
  }
  char text[WEAPON_TEXT_SIZE];
  int64_t sum = 0;
  const float dt = 1.0f / 30.0f;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    WEAPON_Update(&p, dt);
    WEAPON_Update(&p, dt);
    for (int32_t id = 0; id < int32_t(WEAPON_COUNT); ++id) {
      if (const WeaponInfo* w = WEAPON_GetLevelledInfo(uint32_t(id), -1)) {
        const WeaponLevel* l = WEAPON_GetLevelInfo(uint32_t(id), -1);
        sum += w->ammo + (l ? l->maxAmmo : 0);
      }
      sum += int64_t(WEAPON_GetExperienceFraction(id, -1) * 100.0f);
      WEAPON_GetCurrentText(&p, text, id, WEAPON_TEXT_SIZE - 1);
      WEAPON_GetCurrentLevelText(&p, text, id, WEAPON_TEXT_SIZE);
      benchmark::DoNotOptimize(text);
    }
    benchmark::DoNotOptimize(sum);
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  state.counters["frame_pct"] = state.iterations() ? 100.0 * seconds / double(state.iterations()) / (1.0 / 30.0) : 0.0;
}
BENCHMARK(BM_WeaponFrame);

}  // namespace
