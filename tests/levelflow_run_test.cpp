// test-labels: levelflow
// Whole-program runs of the demo level: the launcher boots the demo archive, plays it headless
// and leaves through the level exit; the same run twice prints the same summary; damaged demo
// archives boot with their fallbacks or fail cleanly with their message.
#include <algorithm>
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
           "launcher: run 1: reports: 0 warnings, 0 fatal, 0 other",  // the blob-shadow picture among them
           "launcher: no next level; done",
       }) {
    EXPECT_NE(a.output.find(line), std::string::npos) << line << "\n" << a.output;
  }
  EXPECT_NE(a.output.find("ms to the first frame"), std::string::npos) << a.output;
  RunResult b = RunLauncher(args);
  EXPECT_EQ(b.status, 0);
  EXPECT_EQ(Summary(a.output), Summary(b.output)) << "the same run twice";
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
