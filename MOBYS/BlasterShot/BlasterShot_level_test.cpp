// test-labels: weapons blaster
// The Blaster's types on level data: reserved by a level description, loaded by the level load
// without a report, and spawned into as the weapon does.
#include <string>

#include "MOBYS/Blaster/Blaster.h"
#include "MOBYS/BlasterShot/BlasterShot.h"
#include "MOBYS/WeaponModels/WeaponModels.h"
#include "MOBYS/levelobject_harness.h"
#include "SHARED/error_capture.h"

namespace {

class BlasterLevel : public lotest::LevelHarness {};

TEST_F(BlasterLevel, ReservedShotsLoadQuietlyAndTakeSpawnsUntilFull) {
  ErrCapture reports;
  Load(R"({
    "models": {"ground": {"kind": "static", "tiles": {"size": 16, "count": 2, "divisions": 1}},
               "gun": {"kind": "static", "shape": {"box": [0.1, 0.1, 0.3]}}},
    "world": "ground",
    "collision": {"text": "surface Ground flags=0x1\nuse Ground\nbox -16 -1 -16 16 0 16\n"},
    "mobyTypes": [
      {"name": "Blaster", "reserve": 1, "forms": [{"name": "Blaster", "model": "gun"}]},
      {"name": "BlasterAkimbo", "reserve": 1, "forms": [{"name": "Blaster", "model": "gun"}]},
      {"name": "BlasterShot", "reserve": 4, "forms": [{"name": "BlasterShot", "model": "gun"}]},
      {"name": "PDA", "forms": [{"name": "PDA", "model": "gun"}]},
      {"name": "MapScannerGadget", "forms": [{"name": "MapScannerGadget", "model": "gun"}]}
    ],
    "mobys": []})");
  for (size_t i = 0; i < reports.size(); ++i) {
    const std::string& text = reports.all()[i].second;
    for (const char* name : {"Blaster", "PDA", "MapScanner"}) EXPECT_EQ(text.find(name), std::string::npos) << text;
  }
  const VEC4 at{0, 1, 0, 1};
  const VEC3 dir{0, 0, 1};
  int spawned = 0;
  for (int i = 0; i < 5; ++i) {
    Moby* s = BlasterShot_Spawn(nullptr, &at, &dir, 41, 0, 1, 0.0f, 1.0f);
    if (!s) continue;
    ++spawned;
    EXPECT_NE(s->privateData, nullptr);
    EXPECT_EQ(s->state, 1);
  }
  EXPECT_EQ(spawned, 4) << "the reserve, then none free";
  // Unnamed reserves are not placed: nothing of them is active before a spawn.
  Moby* second = Blaster_SpawnAkimbo(nullptr, &heroObject);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(heroObject.heldExtra, second);
  EXPECT_EQ(Blaster_SpawnAkimbo(nullptr, &heroObject), nullptr);
  heroObject.heldExtra = nullptr;
}

}  // namespace
