// test-labels: weapons streams
// The stream and beam weapon types on level data: loaded by the level load without a report that
// names them, and spawned as the weapon selection spawns them, from each weapon's level record.
#include <string>

#include "CORE/Player/weapon.h"
#include "MOBYS/Flamethrower/Flamethrower.h"
#include "MOBYS/Spitfire/Spitfire.h"
#include "MOBYS/levelobject_harness.h"
#include "MOBYS/weapon_common.h"
#include "SHARED/error_capture.h"

namespace {

class StreamWeaponsLevel : public lotest::LevelHarness {};

TEST_F(StreamWeaponsLevel, TypesLoadQuietlyAndSpawnFromTheirWeaponRecords) {
  ErrCapture reports;
  Load(R"({
    "models": {"ground": {"kind": "static", "tiles": {"size": 16, "count": 2, "divisions": 1}},
               "gun": {"kind": "static", "shape": {"box": [0.1, 0.1, 0.3]}}},
    "world": "ground",
    "collision": {"text": "surface Ground flags=0x1\nuse Ground\nbox -16 -1 -16 16 0 16\n"},
    "mobyTypes": [
      {"name": "Flamethrower", "reserve": 1, "forms": [{"name": "Flamethrower", "signature": "0x848209C9", "model": "gun"}]},
      {"name": "Spitfire", "reserve": 2, "forms": [{"name": "Spitfire", "model": "gun"}]},
      {"name": "Bovinator", "reserve": 1, "forms": [{"name": "Bovinator", "model": "gun"}]},
      {"name": "Polarizer", "reserve": 1, "forms": [{"name": "Polarizer", "model": "gun"}]},
      {"name": "Vozudirozizu", "reserve": 1, "forms": [{"name": "Vozudirozizu", "signature": "0xDC1BFEC5", "model": "gun"}]}
    ],
    "mobys": []})");
  for (size_t i = 0; i < reports.size(); ++i) {
    const std::string& text = reports.all()[i].second;
    for (const char* name : {"Flamethrower", "Spitfire", "Bovinator", "Polarizer", "Vozudirozizu"})
      EXPECT_EQ(text.find(name), std::string::npos) << text;
  }
  // The held weapons by their level records' type and form.
  for (uint32_t weapon : {10u, 13u, 18u}) {
    SCOPED_TRACE(weapon);
    const WeaponLevel* level = WEAPON_GetLevelStats(weapon, 0, -1);
    ASSERT_NE(level, nullptr);
    MobyType* type = WEAPON_FindLevelType(level->mobyClass);
    ASSERT_NE(type, nullptr);
    Moby* m = MOBY_SpawnMoby(type, level->mobyForm, nullptr, 255);
    ASSERT_NE(m, nullptr);
    MOBY_DestroyMoby(m, 0);
  }
  // The Vozudirozizu's Init reserves Splash mobys for its stream, a type this build lacks: only its
  // type and form are looked up here.
  const WeaponLevel* water = WEAPON_GetLevelStats(17, 0, -1);
  ASSERT_NE(water, nullptr);
  MobyType* waterType = WEAPON_FindLevelType(water->mobyClass);
  ASSERT_NE(waterType, nullptr);
  ASSERT_GE(waterType->formCount, 1);
  EXPECT_EQ(waterType->forms[0].name, water->mobyForm);
  const VEC4 at{0, 1, 0, 1};
  const VEC3 dir{0, 0, 1};
  EXPECT_NE(Spitfire_Spawn(nullptr, &at, &dir, 81, 0.4f, 30.0f), nullptr);
}

}  // namespace
