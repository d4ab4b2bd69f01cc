// test-labels: levelflow
// Whole-program runs of the demo level: the launcher boots the demo archive, plays it headless
// and leaves through the level exit; the same run twice prints the same summary; damaged demo
// archives boot with their fallbacks or fail cleanly with their message.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "SHARED/WAD/wad.h"
#include "tests/run_launcher.h"
#include "tools/levelwriter/leveldesc.h"

namespace {

// The repository, from this file's place in it.
std::string SourceDir() {
  std::string f = __FILE__;
  return f.substr(0, f.rfind("/tests/"));
}


// Lines of the output that tell what the run did, without its real-time load time.
std::string Summary(const std::string& output) {
  std::string s = std::regex_replace(output, std::regex("launcher: run [0-9]+: load time [^\n]*\n"), "");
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
           "launcher: run 1 ended: 301 frames, 1 value packets, result 0, play time 298 frames",
           "launcher: run 1: 3 state changes: 1 4 7",  // start, play, leave level
           // the seven hero sounds, the wrench and the companion pack the demo level does not hold
           "launcher: run 1: reports: 9 warnings, 0 fatal, 0 other",
           "launcher: no next level; done",
       }) {
    EXPECT_NE(a.output.find(line), std::string::npos) << line << "\n" << a.output;
  }
  EXPECT_NE(a.output.find("ms to the first frame"), std::string::npos) << a.output;
  RunResult b = RunLauncher(args);
  EXPECT_EQ(b.status, 0);
  EXPECT_EQ(Summary(a.output), Summary(b.output)) << "the same run twice";
}

// The demo's pad script walks the hero: forward over the low step, a stop, sideways, a stop.
TEST_F(DemoRunTest, PadScriptWalksTheHeroOverTheStep) {
  const std::string args =
      WriteDisc() + " --frames 300 --pad-script " + SourceDir() + "/tools/levels/demo/demo.pad";
  RunResult a = RunLauncher(args);
  ASSERT_EQ(a.status, 0) << a.output;
  std::smatch m;
  const std::regex line("hero: start \\(0\\.00, 0\\.00, 0\\.00\\) end \\([^)]*\\) walked ([0-9.]+) highest y ([0-9.]+); states ([^;\n]*); ([^\n]*)");
  ASSERT_TRUE(std::regex_search(a.output, m, line)) << a.output;
  EXPECT_GE(std::stof(m[1]), 25.0f);
  EXPECT_GE(std::stof(m[2]), 0.35f) << "up on the step";
  EXPECT_EQ(m[3].str(), "2, 0, 2, 0");
  EXPECT_EQ(m[4].str(), "weapon 1; owned 2 4 16; ammo 2:60 4:5 16:0")
      << "the wrench in the hand; the starting weapons filled by the new game";
  RunResult b = RunLauncher(args);
  EXPECT_EQ(Summary(a.output), Summary(b.output)) << "the same run twice";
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
  };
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
    RunResult r = RunLauncher(args);
    EXPECT_EQ(r.status, c.status) << r.output;
    EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
    if (c.status == 0) {
      EXPECT_NE(r.output.find("3 state changes: 1 4 7"), std::string::npos) << r.output;
    } else {
      EXPECT_NE(r.output.find("the module could not boot its level"), std::string::npos) << r.output;
    }
  }
}

}  // namespace
