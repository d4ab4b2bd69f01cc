// For the weapon tests: a fresh game state in level 6, the weapon records as the module starts
// with them, a recorder of the calls seen, and texts loaded as the localisation database.
#pragma once
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "CORE/Player/weapon.h"
#include "CORE/gamestate_fixture.h"
#include "tests/call_recorder.h"
#include "HUD/locdb.h"
#include "tools/hudtool/locwriter.h"

namespace weapontest {


// The records as the module starts with them; every test starts from them.
struct Pristine {
  WeaponInfo records[WEAPON_COUNT];
  Pristine() {
    for (uint32_t id = 0; id < WEAPON_COUNT; ++id) records[id] = *WEAPON_GetInfo(id, -1);
  }
};
inline const Pristine& Start() {
  static Pristine p;
  return p;
}

// Texts by id, and the calls seen.
inline std::vector<std::string> g_calls;
inline std::vector<std::pair<int32_t, std::string>> g_texts;

// Loads g_texts as the main localisation database, in memory (one language), so that
// LOCDBAS_GetString answers them.
inline void UseTexts() {
  static uint8_t buffer[64 * 1024];
  hudw::LocDesc desc;
  desc.languages.resize(1);
  for (auto& [id, text] : g_texts) desc.languages[0].entries.push_back({id, text});
  std::vector<uint8_t> bytes;
  std::string error;
  ASSERT_TRUE(hudw::BuildLoc(desc, &bytes, &error)) << error;
  ASSERT_LE(bytes.size(), sizeof buffer);
  std::memcpy(buffer, bytes.data(), bytes.size());
  LOCDBAS_InitDatabase(LOCDBAS_MainDatabase(), buffer, nullptr, sizeof buffer);
  ASSERT_TRUE(LOCDBAS_LoadDatabase(LOCDBAS_MainDatabase(), 0, 0));
}
inline int32_t Recorder(const char* name, int32_t argc, int32_t a, int32_t b) {
  std::string call = name;
  if (argc > 0) call += "(" + std::to_string(a) + (argc > 1 ? "," + std::to_string(b) : "") + ")";
  g_calls.push_back(call);
  return 0;
}

class Weapons : public FreshGameState {
 protected:
  void SetUp() override {
    Start();
    FreshGameState::SetUp();
    for (uint32_t id = 0; id < WEAPON_COUNT; ++id) *WEAPON_GetInfo(id, -1) = Start().records[id];
    block->currentLevel = 6;
    g_calls.clear();
    g_texts.clear();
    CALL_Recorder = Recorder;
  }
  void TearDown() override { CALL_Recorder = nullptr; }
  static WeaponInfo& W(uint32_t id) { return *WEAPON_GetInfo(id, -1); }
};

}  // namespace weapontest
