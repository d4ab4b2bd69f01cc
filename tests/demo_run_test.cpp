// test-labels: demo
// The demo as the README's demo list tells it: the demo level played headless for 3000 frames with
// its pad script, each show of the list checked from the run's summary, its moby dumps and its frame
// hashes; the run leaves for level 23 without a warning, its pictures are never washed out for
// longer than a second, and a second run shows the same pictures.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/display/png_reader.h"
#include "tests/run_launcher.h"
#include "tests/run_shows.h"
#include "tools/levelwriter/json.h"
#include "tools/levelwriter/leveldesc.h"
#include "tools/wadtool/wadwriter.h"

namespace {

using runshows::kAway;
using runshows::kHero;
using runshows::kLine;
using runshows::kMoby;

// One row of the table below. The kind decides which of the later fields mean something, and the
// defaults let a row stop after its last useful field: a kLine row gives three values, a kMoby row
// all five. A kHero row fills what and cls only to reach the states behind them.
struct Show {
  const char* show;
  runshows::Kind kind;
  const char* what;             // pattern (kLine), moby name (kMoby), test (kAway)
  // Must be set in each kMoby row, since the test compares it with a std::string, which a null
  // pointer does not allow.
  const char* cls = nullptr;    // kMoby: the moby's class
  // A kMoby row with an empty list can't pass, because its check looks for a dumped state in this
  // list.
  std::vector<int> states = {};  // kHero: states in order; kMoby: any of these type states
};

// The README's demo list, one row a show. Each show of the README has its row here; a change to
// the demo list changes this table in the same commit.
const Show kShows[] = {
    // The level
    {"the level drawn: floor, walls, ramp and ledge, stairs, rocks, bushes, panes, sky box", kLine,
     "launcher: run 1: frame hash [0-9a-f]{16} over [0-9]+ shown frames"},
    {"the hazard patch west of the start", kHero, "", nullptr, {66}},
    {"the glow-marked lamp glows without washing the picture out", kAway,
     "DemoRun.TheGlowMarkedLampGlowsWithoutWashingThePictureOut"},
    // Menus first
    {"START opens and closes the root menu, TRIANGLE the quick-select ring (game state 6 twice; once more on the road)",
     kLine, "launcher: run 1: 13 state changes: 1 4 6 4 6 4 8 4 6 4 6 4 7"},
    {"the pause menu's walk: root menu, map, game menu, a save with its icon and notice", kAway,
     "pausemenu_run_test"},
    {"the quick-select ring's release keeps the wrench, then the walk", kHero, "", nullptr, {2, 0}},
    // The hero
    {"the Blaster taken out of the wrench and fired", kHero, "", nullptr, {23}},
    {"the Blaster's shots", kLine, "spawned: [^\n]*Blaster 2, BlasterShot 9"},
    {"the wrench taken back with a swing", kHero, "", nullptr, {23, 9}},
    {"a tap jump, a double jump, the Rotorpack's hover and the landing", kHero, "", nullptr, {9, 3, 4, 6, 15, 4, 5}},
    {"up the ramp and off the far edge of the ledge", kLine, "hero: [^\n]* highest y 4\\.00;"},
    {"the three-hit wrench combo", kHero, "", nullptr, {15, 9, 10, 11}},
    // Movement modes
    {"the hero hangs from the block's ledge, shimmies and climbs up (state 24)", kHero, "", nullptr, {11, 24, 4, 5}},
    {"it floats and paddles across the pool and climbs out on its shelf (state 27)", kHero, "", nullptr, {24, 27, 0}},
    {"it walks onto the magnetic wedge in gripboots and off it (state 31)", kHero, "", nullptr, {27, 31, 4}},
    {"the combo strikes the crate below the ledge, which breaks", kMoby, "crate below the ledge", "Crate", {2}},
    {"staggers at each touch of the hazard patch, dies, and the level restarts (game state 8)", kHero, "", nullptr,
     {11, 66, 66, 66, 66, 43}},
    {"footsteps leave dust", kAway, "levelflow_run_test: PadScriptWalksTheHeroOverTheStep"},
    {"a step in the shallow water throws water splashes", kLine, "spawned: [^\n]*Splash [1-9]"},
    // The road to the exit
    {"the regain pickup gives the weapons back", kLine, "hero: [^\n]*; weapon [0-9]+; owned 2 4 16;"},
    {"the computer cutscene: the flight to the computer", kMoby, "computer cutscene", "Lvl06MapCutscene", {1}},
    {"the computer cutscene over", kMoby, "computer cutscene", "Lvl06MapCutscene", {3}},
    {"the gate's destroy volume unlocks the sliding door (locked first)", kMoby, "door one", "Lvl06Door", {10}},
    {"the sliding door opens for the hero", kMoby, "door one", "Lvl06Door", {6, 7}},
    {"the continue point saves the game", kLine, "save worker: request 2 code 1 done, result 0x00000000"},
    {"the hut door, the end volume, the end movies and level 23", kLine, "launcher: next level 23"},
    {"the cut camera and the camera volume", kAway, "camera_log_run_test"},
    // Creatures and enemies
    {"the chiming creature, panned to its side", kAway, "sound_run_test"},
    {"a wandering nurse", kMoby, "nurse wanderer", "BustyNurse", {4}},
    {"an idle nurse", kMoby, "nurse idle", "BustyNurse", {3}},
    {"an attacking nurse", kMoby, "nurse attacker", "BustyNurse", {6, 9}},
    {"after the restart a nurse of her own controller comes to the hero", kMoby, "nurse ambusher", "BustyNurse", {6}},
    {"her slap hurts the hero: the knock after the restart, and he walks on", kHero, "", nullptr, {43, 20, 0, 2}},
    {"the arena's heavy torso, released by its wave, fights", kMoby, "torso one", "HeavyTorso01", {10, 11, 12, 13, 14}},
    {"the sentry turret wakes and fires", kMoby, "turret one", "SentryTurret01", {3}},
    {"the sentry turret's shots", kLine, "spawned: [^\n]*SentryTurret01Shot [0-9]+"},
    {"the turret's shots reach the hero on the hazard patch (damage kind 1)", kLine,
     "hero hits by damage kind:[^\n]* 1:[1-9]"},
    {"the explosive crate's blast beside the patch reaches him (damage kind 0)", kLine,
     "hero hits by damage kind: 0:[1-9]"},
    {"the moving sentry trigger and the spinning rock", kAway, "enemies_run_test"},
    {"a robot head mounts the headless torso, which comes alive", kMoby, "torso headless", "HeavyTorso01", {7, 10}},
    {"the robot head on its way to the torso", kMoby, "head to torso", "TMRobotHeadC", {31, 19, 25}},
    {"a medic shields the sleeping second turret", kMoby, "medic shielding", "MedicBot", {13}},
    {"the medic's shield", kLine, "spawned: [^\n]*MedicBotShield [0-9]+"},
    {"the manned medic turret waits for the hero", kMoby, "medic turret", "Lvl06MedicTurret", {0}},
    // Weapons and pickups
    {"the wrench, the companion pack and the Rotorpack of the hero's set-up", kLine,
     "spawned: Wrench [0-9]+, CogsyPack [0-9]+, Rotorpack [0-9]+"},
    {"the Blaster's shots draw its muzzle flash, bright then faint, and light the muzzle", kAway,
     "blaster_flash_run_test"},
    {"the Tethershot, the decoy, the shrink beam and the model-only weapon types", kAway, "menus_run_test"},
    {"the vacuum cannon with its manager and comets, the shield caster's bubble and bolt: loaded, no report", kLine,
     "reports: 0 warnings, 0 fatal"},
    {"the scatter gun, the crossbow and the Barrage with their shots, loaded without a report", kLine,
     "reports: 0 warnings, 0 fatal"},
    {"the VeruvEvizez beam weapon's type, loaded with its sounds, effects and particle classes", kAway,
     "MOBYS_VeruvEvizez_VeruvEvizez_test"},
    {"the bolt budget: the nurse that dies on her own pays 10 bolts", kAway, "bolts_run_test"},
    {"collected bolts leave a trail of sparks", kAway,
     "MOBYS_BoltController_BoltActor_test: AFlyingBoltLeavesPairsOfTrailParticlesAboveAndBelowIt"},
    {"the ammo pickup", kLine, "spawned: [^\n]*PowerupAmmo [0-9]+"},
    {"the triple-wave beacon's six rings in each of the two lives", kLine, "spawned: [^\n]*ElectroshockWave 12,"},
    {"the regain pickup and the flamethrower pickup", kAway, "levelflow_run_test"},
    {"the titanium bolt in the south-west room waits, turning with its glows", kMoby, "titanium one", "TitaniumBolt",
     {0}},
    {"the armor piece in the south-west room waits under its flare", kMoby, "armor one", "ArmorPickup", {0}},
    {"the titanium bolt's and the armor piece's pick-up scenes", kAway,
     "MOBYS_TitaniumBolt_TitaniumBolt_test, MOBYS_ArmorPickup_ArmorPickup_test"},
    {"the six armor piece types, loaded without a report", kLine, "reports: 0 warnings, 0 fatal"},
    {"the agents weapon's controller started, its drones, shots, glove and bomb reserved", kMoby, "agent controller",
     "AgentController", {0}},
    {"the flamethrower, its Spitfire fireball, the Bovinator, the Polarizer and the water gun are loaded",
     kAway,
     "MOBYS_Flamethrower_Flamethrower_test, MOBYS_Spitfire_Spitfire_test, MOBYS_Bovinator_Bovinator_test, "
     "MOBYS_Polarizer_Polarizer_test, MOBYS_Vozudirozizu_Vozudirozizu_test"},
    {"the acid glove taken out through the quick-select ring throws two acid bombs on the road", kLine,
     "spawned: [^\n]*Acidglove 1, Zevidazi [2-9]"},
    {"the ice block and crystal and the napalm bubble of the wrench's armor sets, loaded without a report",
     kAway, "MOBYS_MobyIce_MobyIce_test, MOBYS_ZuvevuZodezi_ZuvevuZodezi_test, MOBYS_Wrench_WrenchArmor_test"},
    {"the cows, mad cows and cow bells, the gravity crystal and the ground shards reserved: loaded, no report",
     kLine, "reports: 0 warnings, 0 fatal"},
    // Crates
    {"the breakable crates in front of the start broken by enemy fire", kAway, "crates_run_test"},
    {"the crate stack broken from below by the turret's volleys", kMoby, "crate bottom", "Crate", {2}},
    {"the health crate and the explosive crate", kAway, "crates_run_test"},
    {"a breaking crate throws a spinning quad and two splinters", kAway,
     "MOBYS_Crate_Crate_test: WhatEachDamageKindDoesToEachType"},
    // Grind rails
    {"the rail lock, updated once, waits idle", kMoby, "rail lock", "GrindrailLock", {1}},
    {"the level door kept shut by the rail lock", kMoby, "lock door", "Lvl06Door", {13}},
    {"the rail controller, gate, switches and bombs load without a report, out of play", kAway,
     "MOBYS_GrindrailController_GrindrailController_test"},
    {"on the road the hero grabs the rail, jumps, hops onto the rail beside it, rides off its end and lands",
     kHero, "", nullptr, {43, 20, 55, 5}},
    {"by the hut door, after the landing, the hero opens the first-person view, turns it and closes it", kHero, "",
     nullptr, {55, 5, 35, 0}},
    {"the grind-rail lock's ride (the demo hero owns no shrink ray)", kAway, "CORE_Player_grind_test"},
    // The HUD, streams and movies, the command line
    {"the HUD: bolt counter and health panel, the level exit's fade", kAway, "hudpanels_run_test"},
    {"the level's song and movies on the disc", kAway, "movie_run_test"},
    {"a parked Blaster level-up, the quick-select set-up, a damaged save", kAway, "levelup_run_test, launcher_save_test"},
    // The option, language, planet and challenge screens (command line)
    {"the sound options reached from the game menu lower the music volume while LEFT is held", kAway,
     "travelscreens_run_test"},
    {"--open-screen 25@30 and RIGHT switch the game's language at once", kAway, "travelscreens_run_test"},
    {"--open-screen 16@30 shows the star map once the planet package has arrived in stages", kAway,
     "travelscreens_run_test, HUD_planetmenu_test"},
    {"--open-screen 21@30 lists the four challenges, only the first pickable, its prize \"???\"", kAway,
     "travelscreens_run_test, HUD_actionmenus_test"},
    // The armor, armor-set and gadget screens
    {"--open-screen 12@30: the armor screen, the hero turning under R; 20 and 5 the armor sets and gadgets", kAway,
     "gearscreens_run_test"},
    // The weapons and extras screens
    {"the weapons screen and the extras' screens: cheats, skins shop, skill points, cinematics", kAway,
     "gearscreens_run_test"},
    // Level media, sky traffic, the vendor and the placeholders
    {"the yard's song (06A) while the hero is in the music zone", kMoby, "song yard", "LevelMusic", {0}},
    {"the calm song (06B) once the road leaves the zone", kMoby, "song calm", "LevelMusic", {0}},
    {"the song ducked under the continue point's speech line (LANG00/mt_continue_point)", kAway,
     "MOBYS_LevelMusic_LevelMusic_test"},
    {"the intro movie waits for an entry from level 5: a new game does not create it", kMoby, "intro movie",
     "IntroMovie", {1}},
    {"the south-west room's movie trigger (movie 06e)", kMoby, "movie trigger", "MovieTrigger", {4}},
    {"the south-west room's looping hum", kMoby, "room hum", "PositionalSound", {0}},
    {"the car lane aloft: four flying cars emitted once, the lane itself hidden", kMoby, "car lane",
     "FlyingCarLightweightDirectional", {0}},
    {"the vendor 5 units behind the start", kMoby, "vendor", "vendor", {0}},
    {"the matrix marker and the crate crusher", kMoby, "crate crusher", "CrateCrusher", {0}},
    {"the flying cars' lanes, wrap and fade", kAway, "MOBYS_FlyingCarLightweightDirectional_FlyingCarLightweightDirectional_test"},
    // Its own data only
    {"every text the run looks up is on the disc", kLine, "launcher: run 1: missing texts: 0\n"},
    {"every sound the run asks for is on the disc", kLine, "launcher: run 1: missing sounds: 0\n"},
};

// One dump line of a placed moby.
struct Dumped {
  // Taken from the last dump header above the line, or -1 when no header came before it.
  int frame;
  std::string cls;
  int state;
};

// Collects, in output order, the dump lines of one placed moby. A dump is a header line with the
// frame number followed by lines for mobys, so the scan remembers the latest header's frame and
// stamps it on each match. The answer is empty when the moby stands in no dump, which the caller
// checks before it looks at states.
std::vector<Dumped> DumpsOf(const std::string& output, const std::string& name) {
  const std::string uid = runshows::DumpUid(name);
  std::vector<Dumped> out;
  std::istringstream in(output);
  std::string line;
  int frame = -1;
  while (std::getline(in, line)) {
    // rfind with position 0 can match only at the start of the line, so it serves as a prefix test
    // and the same words further along a line don't count.
    if (line.rfind("moby-dump frame ", 0) == 0) {
      // The prefix is 16 characters long, so the number starts at index 16; atoi stops at the
      // first character that is not a digit, which leaves the rest of the header unread.
      frame = std::atoi(line.c_str() + 16);
    } else if (line.rfind(std::string("moby ") + uid + " ", 0) == 0) {
      // Skips "moby " (5 characters), the uid and the space after it. With a uid of 12 characters
      // the class name starts at index 18.
      std::istringstream words(line.substr(6 + uid.size()));
      // The state stays -1 if the line ends before its number.
      Dumped d{frame, "", -1};
      std::string word;
      // The middle word is the label "state", read only to step over it. Of the numbers after it
      // just the first is taken, the one that the rows' states are compared with.
      words >> d.cls >> word >> d.state;
      out.push_back(d);
    }
  }
  return out;
}

TEST(DemoRun, EveryShowOfTheReadmeDemoListAndTheSameRunTwice) {
  // A dump every 100 frames, and every frame while the combo meets the crate.
  std::string dumps = "850-900";
  // Adds 27 frames, 100 to 2700, to the range. Frame 900 is named by both, which does no harm, as
  // the checks ask only whether all or any of the dump lines fit. A moby state that comes and goes
  // between two dumps, or appears after frame 2700, is not seen, so a new row for a brief state
  // needs its frames added here.
  for (int f = 100; f <= 2700; f += 100) dumps += "," + std::to_string(f);
  // These options are shared by both runs, so that the second differs from the first only in
  // writing no pictures. The frame hashes are asked for here because the two runs are compared at
  // the end.
  const std::string args = "--frames 3000 --frame-hash --moby-dump " + dumps + " --pad-script " + SourceRoot() +
                           "/tools/levels/demo/demo.pad";
  // mkdtemp writes the folder's final name into this array, so it has to be a writable array and
  // not a pointer to a literal.
  char pngs[] = "/tmp/dpx_demo_png_XXXXXX";
  ASSERT_NE(mkdtemp(pngs), nullptr);
  const RunResult a = RunDemoDisc(args + " --png-dir " + pngs + " --png-every 10");
  // No washed-out stretch: the demo asks for no full-screen colour but black.
  runshows::ExpectNoWashedStretch(pngs, 10, {});
  // Comes after the check for washed-out pictures, which reads the folder, and before the first
  // assertion on the run, so that a failed run leaves no pictures behind.
  std::system((std::string("rm -rf ") + pngs).c_str());
  // Stops here when the run failed: the rows below would otherwise each report a show that never
  // had the chance to appear.
  ASSERT_EQ(a.status, 0) << a.output;
  // The callback judges the kMoby rows and returns at once for the other kinds. A failed ASSERT
  // inside it leaves only the callback, not the whole test.
  runshows::ExpectShows(kShows, a.output, [&](const Show& s) {
    if (s.kind != kMoby) return;
    const std::vector<Dumped> d = DumpsOf(a.output, s.what);
    // Has to come before the class check, because all_of is true for an empty list and a moby
    // missing from the dumps would pass it.
    ASSERT_FALSE(d.empty()) << s.what << " is in no dump";
    // The class must hold in every dump line of the moby, while the state below needs to fit in
    // one of them. For "door one" with {6, 7}, a single dump in state 7 is enough, whatever the
    // door does in the others.
    EXPECT_TRUE(std::all_of(d.begin(), d.end(), [&](const Dumped& x) { return x.cls == s.cls; })) << s.cls;
    EXPECT_TRUE(std::any_of(d.begin(), d.end(), [&](const Dumped& x) {
      return std::find(s.states.begin(), s.states.end(), x.state) != s.states.end();
    })) << s.what << ": none of the states at any dump";
  });
  // The hero line's own order, the level's exit, and no warning from the demo's own data.
  std::vector<int> hero;
  // Only for the failure messages, where it shows what the hero went through.
  std::string trail;
  ASSERT_TRUE(HeroStates(a.output, &hero, &trail)) << a.output;
  // This chain and the next are judged separately, so neither says anything about the order
  // between their states.
  EXPECT_TRUE(InOrder(hero, {3, 6, 15})) << trail;
  EXPECT_TRUE(InOrder(hero, {9, 10, 11, 66, 43})) << trail;
  EXPECT_NE(a.output.find("launcher: next level 23"), std::string::npos) << a.output;
  EXPECT_NE(a.output.find("launcher: run 1: reports: 0 warnings, 0 fatal, 0 other"), std::string::npos) << a.output;
  // The colon matters: the summary's "0 warnings, 0 fatal" does not contain "warning:", so a clean
  // summary line can't trip this search.
  EXPECT_EQ(a.output.find("warning:"), std::string::npos) << a.output;
  // The same run again shows the same pictures, the end movies' frames among them.
  const RunResult b = RunDemoDisc(args);
  ASSERT_EQ(b.status, 0) << b.output;
  runshows::ExpectSameFrames(a, b);
}

// The demo's level description with `from` replaced by `to` (the text must hold `from`), built into
// a disc of its own and run; the frames go to png/ under the run's folder, which the caller removes.
RunResult RunEditedDemo(const std::string& from, const std::string& to, const std::string& options,
                        std::string* root) {
  // The edit is made on the text in memory and the demo's own level.json is never written. Each
  // failure before the launch comes back as a result whose output holds the reason, so the
  // caller's check of the status can print it.
  RunResult r;
  const std::string dir = SourceRoot() + "/tools/levels/demo";
  std::ifstream in(dir + "/level.json");
  std::stringstream text;
  text << in.rdbuf();
  std::string json = text.str();
  const size_t at = json.find(from);
  // Without this test a text that is not found would reach replace with npos, which throws. At
  // this point root has not been set, so the caller has no folder to remove.
  if (at == std::string::npos) {
    r.output = "the demo's level description has no " + from;
    return r;
  }
  // Only the first occurrence is replaced; the two texts may differ in length.
  json.replace(at, from.size(), to);
  char tmpl[] = "/tmp/dpx_glow_XXXXXX";
  *root = mkdtemp(tmpl);
  lvlw::Json parsed;
  lvlw::LevelBuild level;
  std::string error, wad;
  // The steps run left to right and stop at the first failure, so error holds the message of the
  // step that failed. The folder dir is passed along because the parsed text no longer carries the
  // place it was read from.
  if (!lvlw::Json::Parse(json, &parsed, &error) || !lvlw::BuildLevel(parsed, dir, &level, &error) ||
      !lvlw::WriteLevelDisc(level, *root + "/disc", &wad, &error)) {
    r.output = error;
    return r;
  }
  // The disc, the save folder and the pictures all lie under root, so the caller can remove
  // everything at once, but only after it has read the pictures.
  return RunLauncher("--disc " + *root + "/disc --save-dir " + *root + "/save --watchdog 60 --png-dir " + *root +
                     "/png " + options);
}

// The lamp above the hazard patch wears the glow mark. At frame 270 the camera, turned round, looks
// at it over the wall behind the start: the picture differs from the same run without the mark only
// round the lamp, where it is brighter; the rest of the picture stays as it was.
TEST(DemoRun, TheGlowMarkedLampGlowsWithoutWashingThePictureOut) {
  // Has to match level.json character for character, spaces included, since it is searched for as
  // plain text. A change to the lamp's entry there must be repeated here; the second text is the
  // same entry without its flags.
  const std::string marked = R"({"flags": 4, "layers": [{"textures": ["demo_lamp"]}]})";
  const std::string plain = R"({"layers": [{"textures": ["demo_lamp"]}]})";
  // The interval of 270 makes frame 270 one that is kept, and 271 frames are enough to reach it.
  // To look at another frame, change both numbers and the two file names below together.
  const std::string options = "--frames 271 --png-every 270 --pad-script " + SourceRoot() + "/tools/levels/demo/demo.pad";
  std::string withRoot, withoutRoot;
  // Replaces the entry by itself, so that both runs go through the same build and differ only in
  // the mark.
  const RunResult with = RunEditedDemo(marked, marked, options, &withRoot);
  const RunResult without = RunEditedDemo(marked, plain, options, &withoutRoot);
  pngread::Picture a, b;
  std::string error;
  // The result is kept and not asserted at once, because the folders must be removed first; the
  // pixels are in memory by then. If the first picture can't be read the second is not tried, and
  // error tells of the first.
  const bool read = pngread::ReadFile(withRoot + "/png/frame00270.png", &a, &error) &&
                    pngread::ReadFile(withoutRoot + "/png/frame00270.png", &b, &error);
  std::system(("rm -rf " + withRoot + " " + withoutRoot).c_str());
  // The runs are checked before the reading, so that a failed run is reported with its own output
  // and not as a missing picture.
  ASSERT_EQ(with.status, 0) << with.output;
  ASSERT_EQ(without.status, 0) << without.output;
  ASSERT_TRUE(read) << error;
  // The loop walks both pictures with the width, height and step taken from the first, so equal
  // sizes are a condition for the indexing as well as a check.
  ASSERT_EQ(a.width, b.width);
  ASSERT_EQ(a.height, b.height);
  const uint32_t w = a.width, h = a.height;
  // Bytes per pixel: 640 x 448 pixels in 860,160 bytes give 3. The loop reads three bytes of each
  // pixel, so the step must be at least 3; a fourth byte would be stepped over and not compared.
  const size_t step = a.pixels.size() / (size_t(w) * h);
  // The box starts inside out, left and top past the last index and right and bottom at 0, so the
  // first changed pixel sets all four edges.
  uint32_t changed = 0, brighter = 0, left = w, top = h, right = 0, bottom = 0;
  double sumWith = 0, sumWithout = 0;
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      // The widening to size_t comes before the multiplication, so the index is not computed in 32
      // bits.
      const uint8_t* p = &a.pixels[(size_t(y) * w + x) * step];
      const uint8_t* q = &b.pixels[(size_t(y) * w + x) * step];
      const int lit = p[0] + p[1] + p[2], unlit = q[0] + q[1] + q[2];
      sumWith += lit;
      sumWithout += unlit;
      // Compares sums, not channels: 10, 20, 30 against 30, 20, 10 counts as unchanged. Skipped
      // pixels add the same to both totals, so they don't affect the difference taken at the end.
      if (lit == unlit) continue;
      ++changed;
      // A margin of 24 over the three channels, 8 each on average: 125 against 100 counts as
      // brighter, 124 against 100 does not. A pixel that got darker still widens the box.
      if (lit > unlit + 24) ++brighter;
      left = std::min(left, x), right = std::max(right, x), top = std::min(top, y), bottom = std::max(bottom, y);
    }
  EXPECT_GT(brighter, 200u) << "the lamp's glow";
  // Must stop the test here: with no changed pixel, right - left would be 0 - w, which wraps to a
  // huge unsigned number in the next check.
  ASSERT_GT(changed, 0u);
  // Measured on the outermost changed pixels, so a single one far from the lamp is enough to fail.
  // At a width of 640 the limit is 213, which allows a distance of up to 212.
  EXPECT_LT(right - left, w / 3) << "the glow stays round the lamp (" << left << ".." << right << ")";
  EXPECT_LT(bottom - top, h / 3) << "the glow stays round the lamp (" << top << ".." << bottom << ")";
  // The mean rise per channel on the scale of 0 to 255. For 640 x 448 the totals are divided by
  // 860,160, so they may differ by just under 1,720,320. A negative result passes, as only
  // brightening is limited here.
  EXPECT_LT((sumWith - sumWithout) / (3.0 * w * h), 2.0) << "the picture as a whole is not brighter";
}

}  // namespace
