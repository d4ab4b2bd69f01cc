// test-labels: levelflow
// Whole-program runs of the demo level: the launcher boots the demo archive, plays it headless
// and leaves through the level exit; the same run twice prints the same summary; damaged demo
// archives boot with their fallbacks or fail cleanly with their message.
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
           "launcher: run 1 ended: 301 frames, 1 value packets, result 0, play time 298 frames",
           "launcher: run 1: 3 state changes: 1 4 7",  // start, play, leave level
           "launcher: run 1: reports: 0 warnings, 0 fatal, 0 other",
           "launcher: no next level; done",
       }) {
    EXPECT_NE(a.output.find(line), std::string::npos) << line << "\n" << a.output;
  }
  EXPECT_NE(a.output.find("ms to the first frame"), std::string::npos) << a.output;
  EXPECT_TRUE(std::regex_search(a.output, std::regex("launcher: run 1: graphics engine [0-9.]+ ms a frame, worst [0-9.]+ ms")))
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
