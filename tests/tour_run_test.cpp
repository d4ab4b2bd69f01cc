// test-labels: tour
// The tour: the demo level's second road, played from the tour's saved game (every weapon owned,
// written beside the disc) with its own pad script; its pictures are never washed out for longer
// than a second but where the tour asks for a full-screen colour.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <future>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "CORE/Player/weapon.h"
#include "CORE/build_level.h"
#include "CORE/gamestate_block.h"
#include "CORE/launch.h"
#include "MOBYS/GrindrailLock/GrindrailLock.h"
#include "MOBYS/Lvl06Controller/Lvl06Controller.h"
#include "launcher/save.h"
#include "tests/demo_hud_data.h"
#include "tests/run_launcher.h"
#include "tests/run_shows.h"
#include "tools/hudtool/locwriter.h"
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

  // Plays the tour from a fresh copy of its save (the game saves over the copy on the road), in a
  // save folder of the play's own so that two plays can run at once.
  RunResult Play(const std::string& options, const std::string& save = "save") {
    const std::string dir = root + "/" + save;
    std::system(("rm -rf " + dir + " && mkdir -p " + dir + " && cp " + root + "/disc-tour/dpx1.sav " + dir).c_str());
    return RunLauncher("--disc " + root + "/disc --save-dir " + dir + " --watchdog 60 " + options);
  }

  std::string root;
};

// The tour's own kinds of rows:
//  kStay: within 0.2 units (a jump in place lands a little off where it took off);
//  kState: a torso's 14 is its flinch, which a hit starts: the weapon fired then reached it.
using runshows::kHero;
using runshows::kLine;
using runshows::kOut;
using runshows::kStay;
using runshows::kState;

struct Show {
  const char* show;
  runshows::Kind kind;
  const char* what;              // pattern (kLine), moby name (kOut, kState)
  std::vector<int> states = {};  // kHero: states in order; kState: the one state
  int dumpFrame = 30;            // kOut, kStay, kState: the moby dump read
  int lastFrame = 0;             // kStay: the moby dump compared with it
};

// The tour's moby dumps: the start, the frames at which the tour's targets show the hits, and the
// vendors' section's start and end, and the grind lock's.
constexpr const char* kDumpFrames = "30,1256,1334,1432,1540,1590,1656,1745,2340,2410,2690,2770,3533,3640,4300,4690,4900";
constexpr int kFlinch = 14;

// The README's tour list, one row a show; a change to the list changes this table.
const Show kShows[] = {
    // The tour's saved game
    {"every weapon kept: the hero owns weapons 1 to 24", kLine,
     "; owned 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24; ammo "},
    {"the level script removes the regain pickup it has no use for", kOut, "regain pickup"},
    // Menu screens
    {"START opens and closes the pause menu, TRIANGLE the quick-select ring, twenty-three times in all, and the two "
     "vendors open and close", kLine,
     "launcher: run 1: 55 state changes: 1 4 6 4 6 4 6 4 6 4 6 4 6 4 6 4 "},
    // Hero modes
    {"jump, double jump and the Rotorpack's hover", kHero, "", {3, 4, 15}},
    {"the wrench's three-hit combo", kHero, "", {9, 10, 11}},
    {"the ledge hang and climb, the swim, the gripboots wedge", kHero, "", {24, 27, 31}},
    {"the first-person view: SELECT opens it, the stick turns it, SELECT closes it", kHero, "", {35, 0}},
    {"the slide: its detect area starts it, the run-out ends it standing", kHero, "", {35, 26, 0}},
    {"the grind rail: its grab box takes the hero, he rides off its end and lands", kHero, "", {35, 26, 55, 5}},
    // Weapons through the quick-select ring, each fired
    {"the Blaster and its shots", kLine, "spawned: [^\n]*Blaster [0-9]+, BlasterShot [1-9]"},
    {"the scatter gun and its shots", kLine, "spawned: [^\n]*ScatterGun [0-9]+, ScatterGunShot [1-9]"},
    {"the acid glove and its bombs", kLine, "spawned: [^\n]*Acidglove [0-9]+, Zevidazi [1-9]"},
    {"the shock rocket, its rockets, balls and blasts", kLine,
     "spawned: [^\n]*ShockRocket [0-9]+, ShockRocketShot [1-9][0-9]*, ElectroBall [1-9][0-9]*, electricXplo [1-9]"},
    {"the crossbow and its bolts", kLine, "spawned: [^\n]*CrossbowGun [0-9]+, CrossbowShot [1-9]"},
    // The shots reach the tour's targets ahead of the hero: torso 1 at five units, torso 2 at ten;
    // torso 5, two units ahead and one and a half to the side, in the flame's reach; torso 6 at
    // thirteen, behind torso 2
    {"the Blaster's shots make torso 1 flinch", kState, "tour target torso 1", {kFlinch}, 1256},
    {"the scatter gun's blast reaches torso 2, which flinches", kState, "tour target torso 2", {kFlinch}, 1334},
    {"the acid glove's bomb bursts on torso 1, which flinches", kState, "tour target torso 1", {kFlinch}, 1432},
    {"the crossbow's bolts finish torso 1", kOut, "tour target torso 1", {}, 1540},
    {"the shock rocket's rockets fly on to torso 2, which flinches", kState, "tour target torso 2", {kFlinch}, 1590},
    {"a torso broken up throws its shrapnel", kLine, "spawned: [^\n]*HeavyTorsoShrapnel [1-9]"},
    {"the flamethrower fires (its fuel goes down)", kLine, "spawned: [^\n]*Flamethrower [0-9]+"},
    // The held weapons point forward from the hand: the scatter gun's tracers start at its muzzle,
    // at the hand's height (a muzzle under the floor left them where they started), and the flame
    // and the beam reach the torsos ahead.
    {"the scatter gun's tracers start at the hand's height", kLine,
     "ScatterGunShot state [0-9]+ [0-9]+ flags 0x[0-9A-F]+ pos [-0-9.]+ (0\\.[5-9]|1\\.[0-4])[0-9]* "},
    {"the flamethrower's flame reaches torso 5, which flinches", kState, "tour target torso 5", {kFlinch}, 1656},
    {"the VeruvEvizez beam reaches torso 6, which flinches", kState, "tour target torso 6", {kFlinch}, 1745},
    {"the flamethrower's and the beam's ammunition spent", kLine, "; ammo [^\n]* 10:([0-9]|[1-5][0-9]) 11:1?[0-9]?[0-9] "},
    {"the VeruvEvizez beam", kLine, "spawned: [^\n]*VeruvEvizez [0-9]+"},
    {"the vacuum cannon taken out", kLine, "spawned: [^\n]*VacuumCannonManager [0-9]+, VacuumCannon [0-9]+"},
    // The pause menu's game menu and the quick-select set-up: a second ring, each weapon fired
    {"the game menu's quick-select set-up closed with START, the save and the first save's notice", kLine,
     "save worker: request 2 code 1 done, result 0x00000000"},
    // Four weapons reach no target by their own design: the Tethershot only an anchor (the level has
    // no anchor layer), the Vozudirozizu only the types that answer its water hooks (none do), the
    // Polarizer only the types in its registry (none register), and the shield caster shields the
    // hero (it hurts what touches its bubble; its bolt comes at level 3).
    {"the Tethershot taken out (no anchor in reach)", kLine, "spawned: [^\n]*Tethershot [1-9]"},
    {"the Vozudirozizu (no type answers its water hooks)", kLine, "spawned: [^\n]*Vozudirozizu [0-9]+"},
    {"the Polarizer (no type in its registry)", kLine, "spawned: [^\n]*Polarizer [0-9]+"},
    {"the shield caster, which spends a charge (its bubble shields the hero)", kLine,
     "spawned: [^\n]*ShieldCaster [0-9]+"},
    {"the shield caster's charge spent", kLine, "; ammo [^\n]* 7:4 "},
    {"the hive mine glove, its mine, swarm and bees", kLine,
     "spawned: [^\n]*HiveMineGlove [0-9]+, HiveMine [1-9][0-9]*, SwarmManager [1-9][0-9]*, ExplosiveBee [1-9]"},
    {"the agents glove, its bomb and drones", kLine, "spawned: [^\n]*AgentsGlove [0-9]+, AgentsBomb [1-9][0-9]*, VaduvUdUzov [1-9]"},
    {"the Bovinator", kLine, "spawned: [^\n]*Bovinator [0-9]+"},
    {"the Bovinator turns torso 3 into a cow", kLine, "spawned: [^\n]*Bovinator [0-9]+, MutantCow [1-9]"},
    {"torso 3, turned into the cow, is out of play", kOut, "tour target torso 3", {}, 2340},
    {"the vacuum cannon, taken back out by a tap of TRIANGLE, sucks the cow in", kLine,
     "spawned: [^\n]*MutantCow [1-9][0-9]*, VacuumCannonComet [1-9]"},
    {"the vacuum cannon fires the cow back out (a second comet)", kLine,
     "spawned: [^\n]*MutantCow [1-9][0-9]*, VacuumCannonComet [2-9]"},
    {"the cow's comet reaches torso 4, which flinches", kState, "tour target torso 4", {kFlinch}, 2410},
    {"the hive mine's bees make torso 4 flinch again", kState, "tour target torso 4", {kFlinch}, 2690},
    {"the agents glove's drones walk to torso 5 and strike it: it flinches", kState, "tour target torso 5", {kFlinch},
     3533},
    {"the Barrage and its rockets", kLine, "spawned: [^\n]*Barrage [0-9]+, BarrageRocket [1-9]"},
    {"the Barrage's rockets finish torso 4", kOut, "tour target torso 4", {}, 2770},
    // Each menu screen a player reaches from play, opened and closed (the screen trail: each screen
    // as it opens, 0 back in play)
    {"the map and from it the missions, back to the map and the root menu", kLine, "screen changes: [^\n]* 3 2 15 2 3 "},
    {"the weapons screen, back to the root menu", kLine, "screen changes: [^\n]* 3 4 3 "},
    {"the gadgets screen, back to the root menu", kLine, "screen changes: [^\n]* 3 5 3 "},
    {"the armor screen, closed to play", kLine, "screen changes: [^\n]* 3 12 0 "},
    {"the help menu and its topics, controls and moves pages", kLine, "screen changes: [^\n]* 3 26 27 26 13 26 28 26 3 "},
    {"the game menu and its control and sound options", kLine, "screen changes: [^\n]* 3 6 8 6 7 6 3 "},
    {"the extras and its cheats, skins, skills, cinema and armor sets (closed to play)", kLine,
     "screen changes: [^\n]* 3 29 30 29 31 29 32 29 33 29 20 0"},
    // The vendors, the hero staying on his spot
    {"the tour's vendor, opened by TRIANGLE at the top of a jump in place, closed to play", kLine,
     "screen changes: [^\n]* 0 9 0 "},
    {"the Blaster's ammunition bought there (it lacked 2)", kLine, "; ammo 1:0 2:60 "},
    {"leaving the vendor after the purchase saves", kLine, "save worker: request 3 code 1 done, result 0x00000000"},
    {"the gadgets screen equips the PDA, closed to play", kLine, "screen changes: [^\n]* 0 3 5 0 "},
    {"the hero takes the PDA out", kLine, "spawned: [^\n]*PDA [1-9]"},
    {"the PDA's fire button opens the black market, TRIANGLE closes it", kLine, "screen changes: [^\n]* 0 18 0"},
    {"the hero stands at 4300 where he stood at 3640", kStay, "", {}, 3640, 4300},
    // The grind lock.
    {"the grind lock: TRIANGLE in its prompt area shrinks the hero into it, he rides the tour rail from the "
     "lock's start, comes back out where he stood, grows and stands", kHero, "", {55, 5, 75, 76, 55, 77, 78, 0}},
    {"the shrink ray taken out for the lock, and its beam", kLine, "spawned: [^\n]*ShrinkRayGadwick [1-9][0-9]*, ShrinkBeam [1-9]"},
    {"the hero stands at 4900 where he stood at 4690, before the lock", kStay, "", {}, 4690, 4900},
    // The run
    {"no warning, no fatal report", kLine, "launcher: run 1: reports: 0 warnings, 0 fatal"},
    {"no missing text, no missing sound", kLine, "launcher: run 1: missing texts: 0\nlauncher: run 1: missing sounds: 0\n"},
    {"the frames drawn", kLine, "launcher: run 1: frame hash [0-9a-f]{16} over [0-9]+ shown frames"},
};

// The tour's own full-screen colours, which the picture check lets be.
const std::vector<runshows::FullScreenColour> kFullScreenColours = {
    {4770, 4830, "the grind lock's end area: the screen fades to 0xFFFFFF70 (rise 20, fall 32) while the hero is "
                 "put back where he stood"},
};

// Whether the placed moby of that name is active at the moby dump of that frame, and its state.
bool ActiveAtDump(const std::string& output, const std::string& name, int frame, bool* found, int* state = nullptr) {
  std::smatch m;
  const size_t at = output.find("moby-dump frame " + std::to_string(frame) + " ");
  *found = at != std::string::npos;
  if (!*found) return false;
  const std::string rest = output.substr(at, output.find("moby-dump frame", at + 1) - at);
  *found = std::regex_search(rest, m,
                             std::regex("moby " + runshows::DumpUid(name) + " \\S+ state ([0-9]+) [^\n]* flags 0x([0-9A-F]{8})"));
  if (*found && state) *state = std::stoi(m[1].str());
  return *found && (std::stoul(m[2].str(), nullptr, 16) & 1u) != 0;
}

// The hero's position at the moby dump of that frame ("x y z"), empty when the run has no such dump.
std::string HeroAtDump(const std::string& output, int frame) {
  std::smatch m;
  const std::regex line("moby-dump frame " + std::to_string(frame) + " hero ([-0-9.]+ [-0-9.]+ [-0-9.]+)");
  return std::regex_search(output, m, line) ? m[1].str() : std::string();
}

TEST_F(Tour, EveryShowOfTheReadmeTourListAndTheSameRunTwice) {
  const std::string args = std::string("--frames 4900 --frame-hash --moby-dump ") + kDumpFrames + " --pad-script " +
                           SourceRoot() + "/tools/levels/demo/tour.pad";
  // The second play runs beside the first: the same frames and sound.
  auto second = std::async(std::launch::async, [&] { return Play(args, "save2"); });
  const RunResult a = Play(args + " --png-dir " + root + "/png --png-every 10");
  const RunResult b = second.get();
  runshows::ExpectNoWashedStretch(root + "/png", 10, kFullScreenColours);
  ASSERT_EQ(a.status, 0) << a.output;
  runshows::ExpectShows(kShows, a.output, [&](const Show& s) {
    switch (s.kind) {
      case kOut: {
        bool found = false;
        EXPECT_FALSE(ActiveAtDump(a.output, s.what, s.dumpFrame, &found)) << s.what;
        EXPECT_TRUE(found) << s.what << " is in no dump";
        break;
      }
      case kStay: {
        const std::string from = HeroAtDump(a.output, s.dumpFrame), to = HeroAtDump(a.output, s.lastFrame);
        EXPECT_FALSE(from.empty()) << "no hero line at the dump of frame " << s.dumpFrame;
        float a0[3] = {}, a1[3] = {};
        std::sscanf(from.c_str(), "%f %f %f", &a0[0], &a0[1], &a0[2]);
        std::sscanf(to.c_str(), "%f %f %f", &a1[0], &a1[1], &a1[2]);
        EXPECT_LT(std::hypot(a1[0] - a0[0], a1[2] - a0[2]), 0.2f) << "the hero at frames " << s.dumpFrame << " and "
                                                                  << s.lastFrame << ": " << from << ", " << to;
        EXPECT_NEAR(a1[1], a0[1], 0.01f) << from << ", " << to;
        break;
      }
      case kState: {
        bool found = false;
        int state = -1;
        EXPECT_TRUE(ActiveAtDump(a.output, s.what, s.dumpFrame, &found, &state)) << s.what << " is out of play";
        EXPECT_TRUE(found) << s.what << " is in no dump";
        EXPECT_EQ(state, s.states.at(0)) << s.what << " at frame " << s.dumpFrame;
        break;
      }
      default:
        break;
    }
  });
  ASSERT_EQ(b.status, 0) << b.output;
  runshows::ExpectSameFrames(a, b);
}

// Weapons that the tour first took out with a report from the demo's data: each put into the
// ring's first slot through the quick-select set-up, taken out and fired, in a short run of its
// own. The set-up's grid starts on the Blaster (row 0, column 0).
struct TakenOut {
  const char* weapon;
  const char* gridMoves;  // pad lines that move the grid's cursor onto the weapon, from frame 90
  const char* type;       // the class its hand spawns
};
const TakenOut kTakenOut[] = {
    // Its hand shared the acid glove's character, whose throw ticks are sound events without a
    // sound: six reports of a missing sound.
    {"the hive mine glove", "90 DOWN\n95 RIGHT\n100 RIGHT\n", "HiveMineGlove"},
    // Its stream's picture (56 in bank 8) was missing from the demo's data.
    {"the Vozudirozizu", "90 RIGHT\n95 RIGHT\n100 RIGHT\n105 RIGHT\n", "Vozudirozizu"},
    // The demo's data gave its type no reserve to create the held moby in: "Could not create
    // selected weapon!". Its fire button opens the black market, which stays open to the end.
    {"the PDA", "90 DOWN\n95 DOWN\n100 RIGHT\n105 RIGHT\n110 RIGHT\n115 RIGHT\n", "PDA"},
};

TEST_F(Tour, WeaponsTakenOutAndFiredWithoutAReport) {
  for (const TakenOut& t : kTakenOut) {
    SCOPED_TRACE(t.weapon);
    const std::string pad = root + "/takeout.pad";
    {
      std::ofstream out(pad);
      // As the tour: START, five times DOWN and CROSS open the game menu, twice DOWN and CROSS
      // the set-up. CROSS sets the slot, START closes the set-up and saves, CROSS closes the
      // first save's notice; the ring's slot 0 is to the right.
      out << "20 START\n30 DOWN\n35 DOWN\n40 DOWN\n45 DOWN\n50 DOWN\n55 CROSS\n65 DOWN\n70 DOWN\n75 CROSS\n"
          << t.gridMoves << "120 CROSS\n130 START\n190 CROSS\n210-229 TRIANGLE\n210-232 stick 255 128\n240-290 CIRCLE\n";
    }
    const RunResult r = Play("--frames 300 --pad-script " + pad);
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_TRUE(std::regex_search(r.output, std::regex(std::string("spawned: [^\n]*") + t.type + " 1"))) << r.output;
    EXPECT_NE(r.output.find("reports: 0 warnings, 0 fatal"), std::string::npos) << r.output;
  }
}

TEST_F(Tour, TheSaveBesideTheDiscOwnsEveryWeaponAtLevelZeroWithFullAmmunition) {
  auto block = std::make_unique<LauncherBlock>();
  std::string message;
  ASSERT_EQ(LSAVE_Load(root + "/disc-tour", block.get(), &message), LSAVE_LOADED) << message;
  const auto* gs = reinterpret_cast<const GameStateBlock*>(block->gameState);
  EXPECT_EQ(gs->valid, 1);
  EXPECT_EQ(gs->flags[LVL06_CONTINUE_FLAG], 3) << "the level script would take the weapons";
  bool tourSwitch = false;
  for (const GS_LevelSwitch& rec : gs->levelSwitches[GAME_LEVEL_NUMBER])
    tourSwitch |= rec.key == lvlw::kTourSwitchKey && rec.value == 1;
  EXPECT_TRUE(tourSwitch) << "the tour's own mobys would not be created";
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

// The grind lock's two texts, the prompt (429) and the refusal without the shrink ray (431): the
// tour's lock showed "UNDEF_BAD" in its prompt area.
TEST(TourTexts, EveryLanguageOfTheDemoHoldsTheGrindLocksTexts) {
  demohud::ExpectEveryLanguageHolds({GRINDLOCK_TEXT_PROMPT, GRINDLOCK_TEXT_NO_WEAPON});
}

// Every deployment of the shield caster spawns a bubble of its own while the earlier ones live,
// so its type must reserve one for each charge the ammunition holds: with one, random play that
// took it out twice met "Could not create selected weapon!".
TEST(TourData, TheShieldCastersTypeHasRoomForEveryCharge) {
  std::ifstream in(SourceRoot() + "/tools/levels/demo/level.json");
  const nlohmann::json level = nlohmann::json::parse(in, nullptr, true, true);
  int reserve = -1;
  for (const auto& t : level.at("mobyTypes"))
    if (t.value("name", "") == "ShieldCaster") reserve = t.value("reserve", 0);
  ASSERT_GE(reserve, 0) << "no ShieldCaster type";
  const WeaponInfo* info = WEAPON_GetInfo(7, -1);
  ASSERT_NE(info, nullptr);
  for (const WeaponLevel* l : info->levels) {
    if (l) {
      EXPECT_GE(reserve, l->maxAmmo);
    }
  }
}

}  // namespace
