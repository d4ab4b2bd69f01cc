// test-labels: hudpanels
// The demo run's HUD: the hero's health at level start brings the bolt counter and the health
// panel up, so frame 30 shows them (the coin sprite top right, the health bar's gradient).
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
using picturetest::Near;
using picturetest::Rgb;
using picturetest::SourceDir;

TEST(DemoHud, FrameThirtyShowsTheBoltCounterAndTheHealthPanel) {
  char tmpl[] = "/tmp/dpx_hud_XXXXXX";
  const std::string root = mkdtemp(tmpl);
  lvlw::LevelBuild level;
  std::string error, wad;
  ASSERT_TRUE(lvlw::BuildLevelFile(SourceDir() + "/tools/levels/demo/level.json", &level, &error)) << error;
  ASSERT_TRUE(lvlw::WriteLevelDisc(level, root + "/disc", &wad, &error)) << error;
  const RunResult r = RunLauncher("--disc " + root + "/disc --save-dir " + root + "/save --watchdog 60 --frames 31 "
                                  "--png-dir " + root + "/png --png-every 30");
  ASSERT_EQ(r.status, 0) << r.output;
  pngread::Picture p;
  size_t size = 0;
  ASSERT_TRUE(pngread::ReadFile(root + "/png/frame00030.png", &p, &error, &size)) << error;
  // The coin (sprite 7's ring, 0xFF40D0FF) beside the bolts, left of its centre at (458, 18).
  EXPECT_TRUE(Near(At(p, 451, 18), {0xFF, 0xD0, 0x40}, 40))
      << At(p, 451, 18).r << " " << At(p, 451, 18).g << " " << At(p, 451, 18).b;
  // The health bar starts in 0xff09a5d0 at the left of element 72 (12, 244)-(113, 251).
  EXPECT_TRUE(Near(At(p, 14, 248), {0xD0, 0xA5, 0x09}, 40))
      << At(p, 14, 248).r << " " << At(p, 14, 248).g << " " << At(p, 14, 248).b;
  std::system(("rm -rf " + root).c_str());
}

}  // namespace
