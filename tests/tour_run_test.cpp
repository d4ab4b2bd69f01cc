// test-labels: tour
// The tour: the demo level's second road, played from the tour's saved game (every weapon owned,
// written beside the disc) with its own pad script.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <regex>
#include <string>

#include <gtest/gtest.h>

#include "CORE/Player/weapon.h"
#include "CORE/gamestate_block.h"
#include "CORE/launch.h"
#include "MOBYS/Lvl06Controller/Lvl06Controller.h"
#include "launcher/save.h"
#include "tests/run_launcher.h"
#include "tools/levelwriter/leveldesc.h"
#include "tools/levelwriter/toursave.h"
#include "tools/wadtool/wadwriter.h"

namespace {

// The demo disc and the tour's save built as mkdisc builds them, in a folder of the test's own.
class Tour : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/dpx_tour_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root = tmpl;
    lvlw::LevelBuild level;
    std::string error, wad;
    ASSERT_TRUE(lvlw::BuildLevelFile(SourceRoot() + "/tools/levels/demo/level.json", &level, &error) &&
                lvlw::WriteLevelDisc(level, root + "/disc", &wad, &error))
        << error;
    ASSERT_TRUE(lvlw::WriteTourSave(lvlw::TourSaveDir(root + "/disc"), &error)) << error;
  }
  void TearDown() override { std::system(("rm -rf " + root).c_str()); }

  // Plays the tour from a fresh copy of its save (the game saves over the copy on the road).
  RunResult Play(const std::string& options) {
    std::system(("rm -rf " + root + "/save && mkdir -p " + root + "/save && cp " + root + "/disc-tour/dpx1.sav " +
                 root + "/save/")
                    .c_str());
    return RunLauncher("--disc " + root + "/disc --save-dir " + root + "/save --watchdog 60 " + options);
  }

  std::string root;
};

TEST_F(Tour, TheSaveBesideTheDiscOwnsEveryWeaponAtLevelZeroWithFullAmmunition) {
  auto block = std::make_unique<LauncherBlock>();
  std::string message;
  ASSERT_EQ(LSAVE_Load(root + "/disc-tour", block.get(), &message), LSAVE_LOADED) << message;
  const auto* gs = reinterpret_cast<const GameStateBlock*>(block->gameState);
  EXPECT_EQ(gs->valid, 1);
  EXPECT_EQ(gs->flags[LVL06_CONTINUE_FLAG], 3) << "the level script would take the weapons";
  for (uint32_t id = 1; id < WEAPON_COUNT; ++id) {
    SCOPED_TRACE(id);
    EXPECT_EQ(gs->weaponStates[id].owned, 1);
    EXPECT_EQ(gs->weaponStates[id].level, 0);
    EXPECT_EQ(gs->weaponStates[id].ammo, WEAPON_GetLevelStats(id, 0, -1)->maxAmmo);
  }
  for (uint32_t i = 0; i < GS_QUICK_SELECT_SLOTS; ++i) EXPECT_EQ(gs->quickSelect[i], lvlw::kTourQuickSelect[i]);
}

TEST_F(Tour, TheLauncherLoadsTheSaveAndTheHeroKeepsEveryWeapon) {
  const RunResult r = Play("--frames 60 --moby-dump 30");
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("launcher: loaded the saved game "), std::string::npos) << r.output;
  std::string owned = "; owned", ammo = "; ammo";
  for (uint32_t id = 1; id < WEAPON_COUNT; ++id) {
    owned += " " + std::to_string(id);
    // The level empties the vacuum cannon on arrival: it fills by what it sucks in.
    const int32_t expected = id == 12 ? 0 : WEAPON_GetLevelStats(id, 0, -1)->maxAmmo;
    ammo += " " + std::to_string(id) + ":" + std::to_string(expected);
  }
  EXPECT_NE(r.output.find(owned + ammo + "\n"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("reports: 0 warnings, 0 fatal"), std::string::npos) << r.output;
  // Withheld weapons (owned 2, as the level script leaves them for a new arrival) are listed as
  // owned too; the script keeps them only for a player it lets keep them, and then it has no use
  // for the regain pickup, which it removes.
  char uid[16];
  std::snprintf(uid, sizeof uid, "<0x%08X>", wadw::NameSignature("regain pickup"));
  std::smatch m;
  ASSERT_TRUE(std::regex_search(r.output, m, std::regex(std::string("moby ") + uid + " WeaponPickup [^\n]* flags 0x([0-9A-F]{8})")))
      << r.output;
  EXPECT_EQ(std::stoul(m[1].str(), nullptr, 16) & 1u, 0u) << "the regain pickup is still in play: the weapons were taken";
}

}  // namespace
