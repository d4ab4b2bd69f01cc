// test-labels: gearscreens
// The demo run's armor (12), armor-set (20) and gadget (5) screens, opened with --open-screen: the
// two armor screens cover the world with their own page, the gadget screen draws over it.
#include <cstdio>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "platform/display/png_reader.h"
#include "tests/picture_support.h"
#include "tests/run_launcher.h"
#include "tools/levelwriter/leveldesc.h"

namespace {

using picturetest::At;
using picturetest::Rgb;
using picturetest::SourceDir;

pngread::Picture ReadFrame(const std::string& dir, int n) {
  char name[64];
  std::snprintf(name, sizeof name, "/frame%05d.png", n);
  pngread::Picture p;
  std::string error;
  size_t size = 0;
  EXPECT_TRUE(pngread::ReadFile(dir + name, &p, &error, &size)) << error;
  return p;
}

// Pixels of b that differ from a by more than 40 in some channel.
int Differing(const pngread::Picture& a, const pngread::Picture& b) {
  int n = 0;
  for (int y = 0; y < 272; ++y)
    for (int x = 0; x < 480; ++x) {
      const Rgb p = At(a, x, y), q = At(b, x, y);
      n += std::abs(p.r - q.r) > 40 || std::abs(p.g - q.g) > 40 || std::abs(p.b - q.b) > 40;
    }
  return n;
}

TEST(GearScreensRun, ArmorScreensCoverTheWorldAndTheGadgetScreenDrawsOverIt) {
  char tmpl[] = "/tmp/dpx_gearscreens_XXXXXX";
  const std::string root = mkdtemp(tmpl);
  lvlw::LevelBuild level;
  std::string error, wad;
  ASSERT_TRUE(lvlw::BuildLevelFile(SourceDir() + "/tools/levels/demo/level.json", &level, &error)) << error;
  ASSERT_TRUE(lvlw::WriteLevelDisc(level, root + "/disc", &wad, &error)) << error;
  struct Case {
    int screen, drawn;
  };
  const Case cases[] = {{12, 20000}, {20, 20000}, {5, 2000}};
  pngread::Picture shown[3];
  for (int i = 0; i < 3; ++i) {
    const std::string png = root + "/png" + std::to_string(cases[i].screen);
    const RunResult r = RunLauncher("--disc " + root + "/disc --save-dir " + root + "/save --watchdog 60 --png-dir " +
                                    png + " --png-every 5 --frames 61 --open-screen " +
                                    std::to_string(cases[i].screen) + "@30");
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("state changes: 1 4 6 7"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("reports: 0 warnings"), std::string::npos) << r.output;
    shown[i] = ReadFrame(png, 60);
    EXPECT_GT(Differing(ReadFrame(png, 25), shown[i]), cases[i].drawn) << "screen " << cases[i].screen;
  }
  EXPECT_GT(Differing(shown[0], shown[1]), 200) << "the armor grid and the armor-set list are different pages";
  std::system(("rm -rf " + root).c_str());
}

}  // namespace
