// test-labels: menus
// The demo run's menus: the pad script's START at frame 20 opens the root menu on its map item over
// the dimmed world, START at 50 closes it, TRIANGLE held from 80 to 100 opens the quick-select
// ring (menu mode again) and the release returns to play; --open-screen shows a screen that no
// path of the game reaches, and the controls picture and the level map.
#include <cstdio>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "platform/display/png_reader.h"
#include "tests/picture_support.h"
#include "tests/demo_disc.h"
#include "tests/run_launcher.h"
#include "tools/levelwriter/leveldesc.h"

namespace {

using picturetest::At;
using picturetest::Near;
using picturetest::Rgb;
using picturetest::SourceDir;

// The mean brightness of a band of rows the placeholder's texts leave free.
double Brightness(const pngread::Picture& p) {
  double sum = 0;
  int n = 0;
  for (int y = 220; y < 272; y += 2)
    for (int x = 0; x < 480; x += 4, ++n) {
      const Rgb c = At(p, x, y);
      sum += c.r + c.g + c.b;
    }
  return sum / n;
}

class MenusRun : public DemoDiscRun {
 protected:
  RunResult Run(const std::string& options) {
    return RunOnDisc("--png-dir " + root_ + "/png --png-every 5 " + options);
  }
};

TEST_F(MenusRun, ThePadScriptPausesAndOpensTheRing) {
  const RunResult r = Run("--frames 121 --pad-script " + SourceDir() + "/tools/levels/demo/demo.pad");
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("launcher: run 1: 7 state changes: 1 4 6 4 6 4 7"), std::string::npos) << r.output;
  const pngread::Picture play = Frame(10), paused = Frame(35), ring = Frame(95), after = Frame(120);
  // The root menu from frame 30 to 40: its first item, the map, lit in the menu's element colour
  // (0xFF09A5D0), the next one in its own blue; no placeholder page (sprite 7 round (240, 84)).
  for (int n : {30, 35, 40}) {
    const pngread::Picture p = Frame(n);
    const Rgb map = At(p, 146, 44), next = At(p, 146, 72), ring7 = At(p, 248, 84);
    EXPECT_TRUE(Near(map, {0xD0, 0xA5, 0x09}, 40)) << n << ": " << map.r << " " << map.g << " " << map.b;
    EXPECT_FALSE(Near(next, {0xD0, 0xA5, 0x09}, 40)) << n;
    EXPECT_GT(next.b, next.r + 40) << n << ": the second item's blue";
    EXPECT_FALSE(Near(ring7, {0xFF, 0xD0, 0x40}, 40)) << n;
  }
  EXPECT_FALSE(Near(At(play, 146, 44), {0xD0, 0xA5, 0x09}, 40)) << "no menu in play";
  EXPECT_LT(Brightness(paused), Brightness(play) * 0.5) << "the world dimmed behind the menu";
  EXPECT_LT(Brightness(ring), Brightness(play) * 0.5) << "and behind the ring";
  // The ring's disc (element 1073) between the slots, left of the centre.
  const Rgb disc = At(ring, 240 - 40, 136 - 20), open = At(after, 240 - 40, 136 - 20);
  EXPECT_NE(disc.r + disc.g + disc.b, open.r + open.g + open.b);
}

TEST_F(MenusRun, OpenScreenShowsScreensNoPathReaches) {
  RunResult r = Run("--frames 41 --open-screen 23@20");
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("state changes: 1 4 6 7"), std::string::npos) << r.output;
  const Rgb c = At(Frame(40), 248, 84);
  EXPECT_TRUE(Near(c, {0xFF, 0xD0, 0x40}, 40)) << "the placeholder's sprite";
  r = Run("--frames 41 --open-screen 10@30");
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("state changes: 1 4 6 7"), std::string::npos) << r.output;
  for (const char* bad : {"10", "0@5", "10@0", "x@5", "300@5"}) {
    r = RunLauncher(std::string("--frames 5 --open-screen ") + bad);
    EXPECT_NE(r.status, 0) << bad;
    EXPECT_NE(r.output.find("--open-screen takes a screen id and a frame"), std::string::npos) << bad << r.output;
  }
}

// The controls picture (13), streamed by the launcher's reader, and the level map (2) with the hero
// arrow, each over the whole screen in place of the dimmed world.
TEST_F(MenusRun, OpenScreenShowsTheControlsPictureAndTheMap) {
  RunResult r = Run("--frames 61 --open-screen 13@30");
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("state changes: 1 4 6 7"), std::string::npos) << r.output;
  const size_t at = r.output.find("stream reader: ");
  ASSERT_NE(at, std::string::npos) << r.output;
  EXPECT_GE(std::atoi(r.output.c_str() + at + 15), 1) << "read by the launcher's reader";
  EXPECT_NE(r.output.find("0 cancelled, 0 failed"), std::string::npos) << r.output;
  // The demo picture's blue frame and grey pad.
  const pngread::Picture controls = Frame(60);
  EXPECT_TRUE(Near(At(controls, 3, 3), {80, 112, 176}, 24));
  EXPECT_TRUE(Near(At(controls, 200, 100), {96, 96, 96}, 24));

  r = Run("--frames 61 --open-screen 2@30");
  ASSERT_EQ(r.status, 0) << r.output;
  const pngread::Picture map = Frame(60);
  EXPECT_TRUE(Near(At(map, 10, 10), {0x00, 0x00, 0x10}, 8)) << "the map screen's own fill";
  // The hero arrow at the window's centre (the map is centred on the hero), in the marker ramp's
  // colours (red to pale yellow), over the green of the revealed map.
  int arrow = 0;
  for (int y = 126; y < 147; ++y)
    for (int x = 225; x < 256; ++x) {
      const Rgb c = At(map, x, y);
      arrow += c.r > 90 && c.r >= c.g && c.r > c.b + 40;
    }
  EXPECT_GT(arrow, 1);
}

}  // namespace
