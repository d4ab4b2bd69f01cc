// test-labels: levelflow display
// Whole-program runs of the demo level: the launcher boots the demo archive, plays it headless
// and leaves through the level exit; the same run twice prints the same summary; damaged demo
// archives boot with their fallbacks or fail cleanly with their message.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "SHARED/WAD/wad.h"
#include "SHARED/signature.h"
#include "platform/display/png_reader.h"
#include "tests/run_launcher.h"
#include "tools/levelwriter/leveldesc.h"

namespace {

// The repository, from this file's place in it.
std::string SourceDir() {
  std::string f = __FILE__;
  return f.substr(0, f.rfind("/tests/"));
}


// Lines of the output that tell what the run did, without its real-time load and drawing times.
std::string Summary(const std::string& output) {
  std::string s =
      std::regex_replace(output, std::regex("launcher: run [0-9]+: (load time|graphics engine) [^\n]*\n"), "");
  return std::regex_replace(s, std::regex("/tmp/dpx_demo_[A-Za-z0-9]+"), "DISC");
}

class DemoRunTest : public testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/dpx_demo_XXXXXX";
    root_ = mkdtemp(tmpl);
    std::string error;
    ASSERT_TRUE(lvlw::BuildLevelFile(SourceDir() + "/tools/levels/demo/level.json", &level_, &error)) << error;
  }
  void TearDown() override { std::system(("rm -rf " + root_).c_str()); }

  // Writes the demo disc, its assets edited first; gives the launcher's arguments for it.
  std::string WriteDisc(const std::function<void(std::vector<wadw::Asset>*)>& edit = nullptr) {
    lvlw::LevelBuild level = level_;
    if (edit) edit(&level.assets);
    std::string wad, error;
    const std::string disc = root_ + "/disc";
    std::system(("rm -rf " + disc).c_str());
    EXPECT_TRUE(lvlw::WriteLevelDisc(level, disc, &wad, &error)) << error;
    wadFile_ = wad;
    return "--disc " + disc + " --save-dir " + root_ + "/save --watchdog 60";
  }

  std::string root_, wadFile_;
  lvlw::LevelBuild level_;
};

TEST_F(DemoRunTest, PlaysThreeHundredFramesAndLeavesThroughTheLevelExit) {
  const std::string args = WriteDisc() + " --frames 300";
  RunResult a = RunLauncher(args);
  ASSERT_EQ(a.status, 0) << a.output;
  for (const char* line : {
           "launcher: run 1: level archive ART/LEVELS/level06/DATA/level06.mb.wad loaded",
           "launcher: frame 300 reached, the game leaves the level",
           "launcher: run 1 ended: 309 frames, 1 value packets, result 0, play time 298 frames",  // 8 frames of fade-out
           "launcher: run 1: 3 state changes: 1 4 7",  // start, play, leave level
           // the disc holds every sound, text and type the demo's types ask for
           "launcher: run 1: reports: 0 warnings, 0 fatal, 0 other",
           "launcher: run 1: actors: 64 blocks of 4096 bytes",
           "launcher: run 1: particles: 64 blocks of 4096 bytes, ",
           // the hero's set-up spawns its wrench, companion pack and rotorpack, the level script's
           // request for the wrench a second one; the Blaster waits for fire
           "launcher: run 1: spawned: Wrench 2, CogsyPack 1, Rotorpack 1, ",
           "launcher: no next level; done",
       }) {
    EXPECT_NE(a.output.find(line), std::string::npos) << line << "\n" << a.output;
  }
  EXPECT_NE(a.output.find("ms to the first frame"), std::string::npos) << a.output;
  EXPECT_TRUE(std::regex_search(a.output, std::regex("launcher: run 1: graphics engine [0-9.]+ ms a frame, worst [0-9.]+ ms; the game [0-9.]+ ms a frame\n")))
      << a.output;
  EXPECT_TRUE(std::regex_search(a.output, std::regex("launcher: run 1: pool peak [0-9.]+ MB of [0-9.]+ MB"))) << a.output;
  // Once more on the reference rasterizer, then on the fast path with three workers: the same run
  // and the same pictures.
  RunResult b = RunLauncher(args + " --ge reference --png-dir " + root_ + "/ref --png-every 60");
  EXPECT_EQ(b.status, 0);
  EXPECT_EQ(Summary(a.output), Summary(b.output)) << "the same run twice";
  RunResult c = RunLauncher(args + " --ge fast:3 --png-dir " + root_ + "/fast --png-every 60");
  EXPECT_EQ(c.status, 0);
  for (int frame = 0; frame < 300; frame += 60) {
    char name[32];
    std::snprintf(name, sizeof name, "/frame%05d.png", frame);
    std::ifstream ref(root_ + "/ref" + name, std::ios::binary), fast(root_ + "/fast" + name, std::ios::binary);
    const std::string want((std::istreambuf_iterator<char>(ref)), {}), got((std::istreambuf_iterator<char>(fast)), {});
    EXPECT_FALSE(want.empty()) << name;
    EXPECT_EQ(want, got) << name << " differs between the reference and the fast path";
  }
}

// A traced frame of play holds each lit shrub's lighting block: light mode, ambient colour and
// alpha, material ambient and alpha, its baked lights as directional lights, the remaining lights
// off and lighting on.
TEST_F(DemoRunTest, TracedFrameHoldsTheShrubsLightingBlocks) {
  const std::string trace = root_ + "/trace.txt";
  RunResult r = RunLauncher(WriteDisc() + " --frames 4 --trace " + trace);
  ASSERT_EQ(r.status, 0) << r.output;
  std::vector<uint32_t> words;
  FILE* f = std::fopen(trace.c_str(), "r");
  ASSERT_NE(f, nullptr);
  char line[256];
  while (std::fgets(line, sizeof line, f)) {
    unsigned address, word;
    if (std::sscanf(line, "%x %x", &address, &word) == 2) words.push_back(word);
  }
  std::fclose(f);
  const std::vector<uint32_t> head = {0x5E000000, 0x5C7F7F7F, 0x5D0000FF, 0x557F7F7F, 0x580000FF};
  int blocks[4] = {};  // by the number of baked lights
  for (size_t i = 0; i + head.size() < words.size(); ++i) {
    if (!std::equal(head.begin(), head.end(), words.begin() + i)) continue;
    size_t k = i + head.size();
    uint32_t lights = 0;
    bool baked = false;
    while (k + 6 <= words.size() && (words[k] >> 24) == 0x5F + lights) {
      baked = baked || (lights == 0 && words[k + 4] == 0x90C0D0E0u);  // the demo's sun colour first
      EXPECT_EQ(words[k + 5], (0x18 + lights) << 24 | 1) << "light " << lights << " on";
      k += 6;
      ++lights;
    }
    for (uint32_t n = lights; n < 4; ++n, ++k) EXPECT_EQ(words[k], (0x18 + n) << 24) << "light " << n << " off";
    EXPECT_EQ(words[k], 0x17000001u) << "lighting on";
    if (baked && lights >= 1 && lights <= 3) ++blocks[lights];
  }
  EXPECT_GE(blocks[1], 1) << "the shrub with one light";
  EXPECT_GE(blocks[2], 1) << "the shrub with two lights";
  EXPECT_GE(blocks[3], 1) << "the shrub with three lights";
}

// The frames the launcher writes while the demo plays decode, with a reader of our own, to whole
// pictures, each at most half the picture's raw size (the textured world compresses less than the clear colour).
TEST_F(DemoRunTest, FramesWrittenWhilePlayingDecodeAndAreSmall) {
  const std::string png = root_ + "/png";
  RunResult r = RunLauncher(WriteDisc() + " --frames 90 --png-dir " + png + " --png-every 30");
  ASSERT_EQ(r.status, 0) << r.output;
  int frames = 0;
  for (int n = 30; n <= 90; n += 30) {
    char name[32];
    std::snprintf(name, sizeof name, "/frame%05d.png", n);
    pngread::Picture p;
    std::string error;
    size_t size = 0;
    if (!pngread::ReadFile(png + name, &p, &error, &size)) continue;  // the run may end before
    frames++;
    EXPECT_EQ(p.width, 480u);
    EXPECT_EQ(p.height, 272u);
    EXPECT_EQ(p.colourType, 2);
    EXPECT_LE(size, 272u * (480u * 3u + 1u) / 2u) << name;
  }
  EXPECT_GE(frames, 2);
}

// The demo's pad script (its first 820 frames): START opens the placeholder pause screen (game
// state 6) at frame 20 and closes it at 50; TRIANGLE held from 80 to 100 opens the quick-select ring
// (state 6 again) and its release, with the stick centred, keeps the wrench. Then, from frame 130,
// the walk: forward over the low step, a stop, sideways, a stop, with the Blaster taken out from
// the wrench and fired on the way; at frame 340 SQUARE takes the wrench back and swings it; then a
// jump, a double jump and the Rotorpack's hover, the run up the ramp and off the ledge.
TEST_F(DemoRunTest, PadScriptWalksTheHeroOverTheStep) {
  const std::string args =
      WriteDisc() + " --frames 820 --pad-script " + SourceDir() + "/tools/levels/demo/demo.pad";
  RunResult a = RunLauncher(args);
  ASSERT_EQ(a.status, 0) << a.output;
  EXPECT_NE(a.output.find("launcher: run 1: 7 state changes: 1 4 6 4 6 4 7"), std::string::npos) << a.output;
  std::smatch m;
  const std::regex line("hero: start \\(0\\.00, 0\\.00, 0\\.00\\) end \\([^)]*\\) walked ([0-9.]+) highest y ([0-9.]+); states ([^;\n]*); ([^\n]*)");
  ASSERT_TRUE(std::regex_search(a.output, m, line)) << a.output;
  EXPECT_GE(std::stof(m[1]), 25.0f);
  EXPECT_GE(std::stof(m[2]), 3.9f) << "up on the ledge";
  // walk, the Blaster taken out (23), the wrench swing at frame 340 (9), the tap jump, the double
  // jump and the hover once the swing is over (3, 4, 6, 15, 4, 5), and the walks and falls of the
  // ramp and the ledge
  EXPECT_EQ(m[3].str(), "2, 0, 23, 0, 2, 0, 9, 0, 3, 4, 6, 15, 4, 5, 2, 0, 2, 0, 2, 4, 5, 2, 0");
  EXPECT_EQ(m[4].str(), "weapon 1; owned 2 4 16; ammo 2:51 4:5 16:0")
      << "the wrench back in the hand; nine Blaster shots spent";
  // The wrench of the set-up and of the level script's request, the Blaster and its shots, and the
  // wrench again when it is taken back (the weapon switch destroys the held moby of the weapon put
  // away); the shielding medic's shield comes up among them.
  EXPECT_NE(a.output.find("spawned: Wrench 3, CogsyPack 1, Rotorpack 1, MedicBotShield 1, PowerupHealth 1, "),
            std::string::npos)
      << a.output;
  EXPECT_NE(a.output.find("Blaster 1, BlasterShot 9"), std::string::npos) << a.output;
  RunResult b = RunLauncher(args);
  EXPECT_EQ(Summary(a.output), Summary(b.output)) << "the same run twice";
}

// The rest of the demo's pad script: the wrench combo (9, 10, 11), the ledge, the pool and the
// magnetic wedge east of the ramp (24, 27, 31), the run back to the hazard patch beside the start, a stagger (66) at each touch once the immunity has run out, the death (43) and
// the level's restart (game state 8), after which the level plays on.
TEST_F(DemoRunTest, PadScriptSwingsTheWrenchAndDiesOnTheHazardPatch) {
  const std::string args =
      WriteDisc() + " --frames 2020 --pad-script " + SourceDir() + "/tools/levels/demo/demo.pad";
  RunResult a = RunLauncher(args);
  ASSERT_EQ(a.status, 0) << a.output;
  EXPECT_NE(a.output.find("launcher: run 1: 9 state changes: 1 4 6 4 6 4 8 4 7"), std::string::npos) << a.output;
  // Every new wrench and the restarted hero find their sounds and the companion pack.
  EXPECT_NE(a.output.find("launcher: run 1: reports: 0 warnings, 0 fatal, 0 other"), std::string::npos) << a.output;
  std::smatch m;
  ASSERT_TRUE(std::regex_search(a.output, m, std::regex("hero: [^\n]*; states ([^;\n]*);"))) << a.output;
  const std::string states = m[1].str();
  const std::string first = "2, 0, 23, 0, 2, 0, 9, 0, 3, 4, 6, 15, 4, 5, 2, 0, 2, 0, 2, 4, 5, 2, 0, 9, ";
  EXPECT_EQ(states.substr(0, first.size()), first) << "the first 820 frames";
  // The first stagger on the patch's edge, a few steps on to its unshielded part, and the staggers
  // there until the death
  EXPECT_NE(states.find("9, 10, 11, 0, 2, 3, 4, 24, "), std::string::npos) << states;
  EXPECT_NE(states.find(", 31, 4, 5, 2, 0, 2, 66, 0, 2, 0, 66, 0, 66"), std::string::npos) << states;
  EXPECT_EQ(states.size() >= 4 ? states.substr(states.size() - 4) : states, ", 43") << states;
}

// After the restart the pad script walks the level's road to the exit: the gate's destroy volume
// unlocks "door one", which slides open as the hero comes and shuts behind him; the hut door of the
// level end opens once its four controllers are empty, and the end volume behind it completes the
// level, whose exit leads to level 23. On the way the regain pickup plays the computer cutscene
// (it exists after the restart only), and a cut camera and a camera volume frame the road. Past the
// continue point the hero grabs the rail lying along the road (55), jumps on it, hops onto the rail
// beside it, rides off that one's end and lands (5) before the hut door, where he opens the first-person
// view (35), turns it, closes it (0) and walks on.
TEST_F(DemoRunTest, PadScriptWalksTheRoadToTheExit) {
  std::string dumps;
  for (int f = 100; f <= 3000; f += 100) dumps += (dumps.empty() ? "" : ",") + std::to_string(f);
  const std::string args = WriteDisc() + " --frames 3000 --moby-dump " + dumps + " --pad-script " + SourceDir() +
                           "/tools/levels/demo/demo.pad";
  RunResult a = RunLauncher(args);
  ASSERT_EQ(a.status, 0) << a.output;
  EXPECT_NE(a.output.find("launcher: next level 23"), std::string::npos) << a.output;
  EXPECT_NE(a.output.find("launcher: run 1: 13 state changes: 1 4 6 4 6 4 8 4 6 4 6 4 7"), std::string::npos) << a.output;
  EXPECT_NE(a.output.find("launcher: run 1: reports: 0 warnings, 0 fatal, 0 other"), std::string::npos) << a.output;
  EXPECT_EQ(a.output.find("Unable to create moby"), std::string::npos) << a.output;
  std::smatch hero;
  ASSERT_TRUE(std::regex_search(a.output, hero, std::regex("hero: [^\n]*; states ([^;\n]*);"))) << a.output;
  EXPECT_NE(hero[1].str().find(", 20, 0, 2, 0, 2, 55, 5, 35, 0, 2"), std::string::npos)
      << "the knock, then the ride and the landing, the first-person view by the hut door and the walk on: "
      << hero[1].str();
  // The type state of a placed moby at each dump.
  auto statesOf = [&a](const char* name, const char* type) {
    char uid[16];
    std::snprintf(uid, sizeof uid, "<0x%08X>", SIG_CalcCaseInsensitiveSignature(name));
    const std::string line = std::string("moby ") + uid + " " + type + " state ";
    std::vector<int> states;
    for (size_t at = a.output.find(line); at != std::string::npos; at = a.output.find(line, at + 1))
      states.push_back(std::atoi(a.output.c_str() + at + line.size()));
    return states;
  };
  const std::vector<int> states = statesOf("door one", "Lvl06Door");
  ASSERT_FALSE(states.empty()) << a.output;
  EXPECT_EQ(states.front(), 10) << "locked by the gate's controller";
  EXPECT_TRUE(std::any_of(states.begin(), states.end(), [](int s) { return s == 6 || s == 7; }))
      << "opening or open at some dump";
  const std::vector<int> cut = statesOf("computer cutscene", "Lvl06MapCutscene");
  EXPECT_TRUE(std::find(cut.begin(), cut.end(), 1) != cut.end()) << "the flight at some dump";
  EXPECT_TRUE(std::find(cut.begin(), cut.end(), 3) != cut.end()) << "over at some dump";
}

// Hero skins: the demo's one skin loads; a broken skin list leaves the launcher without skins and
// the game without a skin (a warning); a skin mesh too big for the buffer is refused by its size.
TEST_F(DemoRunTest, HeroSkinListAndDamagedSkins) {
  struct Case {
    const char* name;
    std::function<void(const std::string& art)> edit;
    const char* message;
  } cases[] = {
      {"the demo's skin", nullptr, nullptr},
      {"a broken list line",
       [](const std::string& art) { std::FILE* f = std::fopen((art + "/SKINS.LIST").c_str(), "w");
                                    std::fputs("gadwick_skin.gde texture\n", f);
                                    std::fclose(f); },
       "Hero skin 0 is not in the skin list (0 skins)"},
      {"a mesh one byte too big",
       [](const std::string& art) { std::FILE* f = std::fopen((art + "/GADWICK_SKIN.GDE").c_str(), "w");
                                    std::vector<char> bytes(147457, 0);
                                    std::fwrite(bytes.data(), 1, bytes.size(), f);
                                    std::fclose(f); },
       "is 147457 bytes, which exceeds capacity of mesh buffer (147456 bytes)."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string args = WriteDisc() + " --frames 30";
    if (c.edit) c.edit(root_ + "/disc/PSP_GAME/USRDIR/ART");
    RunResult r = RunLauncher(args);
    EXPECT_EQ(r.status, 0) << r.output;
    if (c.message) {
      EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
    } else {
      EXPECT_EQ(r.output.find("hero skin"), std::string::npos) << r.output;
    }
  }
}

// Broken archives: the level boots with its fallbacks, or the boot fails cleanly with the message
// and the launcher's failure status. Nothing crashes.
// Without its window file the HUD reports the missing file once and the level plays to its end.
TEST_F(DemoRunTest, MissingHudLayoutIsReportedOnceAndTheLevelPlays) {
  const std::string args = WriteDisc() + " --frames 30";
  ASSERT_EQ(std::remove((root_ + "/disc/PSP_GAME/USRDIR/CODE/HUD/DATA/MAINHUD.W3D").c_str()), 0);
  const RunResult r = RunLauncher(args);
  EXPECT_EQ(r.status, 0) << r.output;
  const std::string line = "Unable to open CODE\\HUD\\DATA\\MainHud.w3d; the HUD has no layout";
  const size_t at = r.output.find(line);
  EXPECT_NE(at, std::string::npos) << r.output;
  EXPECT_EQ(r.output.find(line, at + 1), std::string::npos) << "reported once";
  EXPECT_NE(r.output.find("3 state changes: 1 4 7"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("reports: 1 warnings, 0 fatal"), std::string::npos) << r.output;
}

TEST_F(DemoRunTest, DamagedArchivesFallBackOrFailCleanly) {
  using Edit = std::function<void(std::vector<wadw::Asset>*)>;
  auto onBog = [](std::function<void(std::vector<uint8_t>&)> f) {
    return Edit([f](std::vector<wadw::Asset>* assets) {
      for (wadw::Asset& a : *assets)
        if (a.type == WAD_TYPE_BOG) f(a.data);
    });
  };
  struct Case {
    const char* name;
    Edit edit;
    bool breakArchiveVersion;
    int status;
    const char* message;
    std::function<void(wadw::Image&)> image = nullptr;  // on the written archive's image
  };
  // Words of the records of the given types, set in the archive as written.
  auto recordWords = [](std::vector<int32_t> types, uint32_t at, std::vector<uint32_t> values) {
    return [=](wadw::Image& im) {
      size_t n = 0;
      for (uint32_t off : im.recordOffsets) {
        int32_t type;
        std::memcpy(&type, &im.data[off - WAD_HEADER_SIZE + 100], 4);
        if (!types.empty() && std::find(types.begin(), types.end(), type) == types.end()) continue;
        std::memcpy(&im.data[off - WAD_HEADER_SIZE + at], &values[n++ % values.size()], 4);
      }
      ASSERT_GT(n, 0u);
    };
  };
  const Case cases[] = {
      {"damaged BOG", onBog([](std::vector<uint8_t>& d) { d.resize(d.size() / 2); }), false, 0, "BOG"},
      {"BOG of another version", onBog([](std::vector<uint8_t>& d) { d[4] = 57; }), false, 0,
       "Game expects BOG file version 58, but BOG file is actually version 57."},
      {"no collision mesh",
       [](std::vector<wadw::Asset>* assets) {
         std::erase_if(*assets, [](const wadw::Asset& a) { return a.type == WAD_TYPE_WORLD_COLLISION; });
       },
       false, 0, "Unable to load world collision mesh.  Using default collision mesh."},
      {"archive of another version", nullptr, true, 1, "file is version 5, but we expect version 6"},
      // The loader's own words of a record may hold anything in the file: the level plays.
      {"world mesh, sky and ties taken as converted", nullptr, false, 0, "",
       recordWords({WAD_TYPE_WORLD_MESH, WAD_TYPE_SKY_MESHES, WAD_TYPE_TIES}, 120, {1, 5, 0x7FFFFFFF})},
      {"conversion results set", nullptr, false, 0, "", recordWords({}, 124, {0x08800040, 1})},
      {"unused word set", nullptr, false, 0, "", recordWords({}, 116, {0xFFFFFFFF, 1})},
  };
  // An empty message: the run reports exactly what a run of the undamaged disc reports.
  std::string cleanReports;
  {
    const RunResult clean = RunLauncher(WriteDisc(nullptr) + " --frames 30");
    const size_t at = clean.output.find("reports: ");
    ASSERT_NE(at, std::string::npos) << clean.output;
    cleanReports = clean.output.substr(at, clean.output.find('\n', at) - at);
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string args = WriteDisc(c.edit) + " --frames 30";
    if (c.breakArchiveVersion) {
      FILE* f = std::fopen(wadFile_.c_str(), "r+b");
      ASSERT_NE(f, nullptr);
      const uint32_t version = 5;
      std::fseek(f, 56, SEEK_SET);
      std::fwrite(&version, 4, 1, f);
      std::fclose(f);
    }
    if (c.image) {
      std::vector<uint8_t> file;
      {
        std::ifstream in(wadFile_, std::ios::binary);
        file.assign(std::istreambuf_iterator<char>(in), {});
      }
      wadw::Image im;
      ASSERT_TRUE(wadw::UnpackFile(file, &im));
      c.image(im);
      ASSERT_TRUE(wadw::WriteFile(wadFile_, wadw::PackImage(im)));
      // The archive tool's check says what the game does.
      EXPECT_EQ(std::system(("bin/wadtool verify " + wadFile_ + " > /dev/null").c_str()), 0);
    }
    RunResult r = RunLauncher(args);
    EXPECT_EQ(r.status, c.status) << r.output;
    EXPECT_NE(r.output.find(*c.message ? std::string(c.message) : cleanReports), std::string::npos) << r.output;
    if (c.status == 0) {
      EXPECT_NE(r.output.find("3 state changes: 1 4 7"), std::string::npos) << r.output;
    } else {
      EXPECT_NE(r.output.find("the module could not boot its level"), std::string::npos) << r.output;
    }
  }
}

}  // namespace
