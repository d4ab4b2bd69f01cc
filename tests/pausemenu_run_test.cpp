// test-labels: pausemenu menus
// The pause menu played through the launcher: START opens the root menu on the map item, CROSS
// the map, TRIANGLE back, down to the game menu, CROSS on save: the worker answers request code 3
// with result 0 (a save file written), the save indicator spins, and the first-save notice waits on
// the notification screen for CROSS, which returns to the game menu; START then leaves. Also: the
// demo's window file, sprites and texts hold everything the pause-menu screens name.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "platform/display/png_reader.h"
#include "tests/picture_support.h"
#include "tests/demo_disc.h"
#include "tests/demo_hud_data.h"
#include "tests/run_launcher.h"
#include "tools/levelwriter/json.h"
#include "tools/levelwriter/leveldesc.h"

namespace {

using picturetest::At;
using picturetest::Near;
using picturetest::Rgb;
using demohud::Numbers;
using demohud::Read;
using picturetest::SourceDir;

constexpr Rgb kLit{0xD0, 0xA5, 0x09};  // the menus' element colour on the selected item

class PauseMenuRun : public DemoDiscRun {};

TEST_F(PauseMenuRun, RootMenuMapGameMenuAndASaveWithItsNotice) {
  {
    std::ofstream pad(root_ + "/walk.pad");
    pad << "20 START\n30 CROSS\n40 TRIANGLE\n50 DOWN\n55 DOWN\n60 DOWN\n65 DOWN\n70 DOWN\n80 CROSS\n90 CROSS\n"
           "200 CROSS\n220 START\n";
  }
  const RunResult r = RunOnDisc("--png-dir " +
                                  root_ + "/png --png-every 1 --frames 241 --pad-script " + root_ + "/walk.pad");
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("state changes: 1 4 6 4 7"), std::string::npos) << "one menu visit: " << r.output;
  EXPECT_NE(r.output.find("code 3 done, result 0x00000000"), std::string::npos) << r.output;
  EXPECT_EQ(r.output.find("code 1 "), std::string::npos) << "the game menu asks request 3, not the level's save";
  EXPECT_FALSE(ReadWholeFile(root_ + "/save/dpx1.sav").empty());
  EXPECT_NE(r.output.find("reports: 0 warnings"), std::string::npos) << r.output;

  // The root menu on its map item; the map screen over its dark fill; the game menu on save.
  EXPECT_TRUE(Near(At(Frame(25), 146, 44), kLit, 40)) << "root menu, map item lit";
  EXPECT_TRUE(Near(At(Frame(35), 10, 10), {0x00, 0x00, 0x10}, 8)) << "the map covers the world";
  const pngread::Picture root = Frame(75);
  EXPECT_TRUE(Near(At(root, 146, 38 + 5 * 28 + 6), kLit, 40)) << "back on the root menu, down to the game item";
  EXPECT_TRUE(Near(At(Frame(85), 146, 58), kLit, 40)) << "the game menu on its save item";

  // While the worker saves, the indicator (element 5, 444..459 x 20..35) shows, brighter than the
  // world there before, and turns from frame to frame. How many frames the save takes is the
  // worker's (on a loaded machine it may end the save early), so two lit frames in a row will do.
  auto brightest = [](const pngread::Picture& p) {
    int most = 0;
    for (int y = 20; y <= 35; ++y)
      for (int x = 444; x <= 459; ++x) most = std::max(most, At(p, x, y).r + At(p, x, y).g + At(p, x, y).b);
    return most;
  };
  const int before = brightest(Frame(89));
  int turning = 0;
  for (int n = 90; n < 199 && turning == 0; ++n) {
    const pngread::Picture a = Frame(n), b = Frame(n + 1);
    int differ = 0;
    for (int y = 20; y <= 35; ++y)
      for (int x = 444; x <= 459; ++x) differ += !Near(At(a, x, y), At(b, x, y), 8);
    if (differ > 5 && brightest(a) > before + 40 && brightest(b) > before + 40) turning = n;
  }
  EXPECT_GT(turning, 0) << "the save indicator shows and turns";

  // The notice waits on the notification screen until CROSS at 200: the game menu is not drawn
  // under it, then comes back.
  const pngread::Picture early = Frame(150), late = Frame(195);
  for (const pngread::Picture* p : {&early, &late}) {
    EXPECT_FALSE(Near(At(*p, 146, 58), kLit, 40));
    int text = 0;
    for (int y = 100; y < 170; ++y)
      for (int x = 100; x < 380; ++x) text += At(*p, x, y).r > 200;
    EXPECT_GT(text, 100) << "the notice's text";
  }
  int moved = 0;
  for (int y = 100; y < 170; ++y)
    for (int x = 100; x < 380; ++x) moved += !Near(At(early, x, y), At(late, x, y), 8);
  EXPECT_EQ(moved, 0) << "the notice stands, waiting";
  EXPECT_TRUE(Near(At(Frame(210), 146, 58), kLit, 40)) << "back on the game menu";
}

TEST(PauseMenuData, TheDemoHoldsTheElementsScreensSpritesAndTextsThePauseMenuNames) {
  const lvlw::Json layout = Read("layout.json"), sprites = Read("sprites.json"), texts = Read("texts.json");
  const std::set<int> elements = Numbers(*layout.Get("elements"));
  std::set<int> want = {1209, 1210, 346};
  for (auto [first, last] : {std::pair{781, 806}, {246, 258}, {890, 895}, {438, 440}, {448, 453}, {432, 437},
                             {441, 441}, {443, 443}, {445, 447}, {454, 454}, {459, 464}, {466, 466}, {468, 468}})
    for (int n = first; n <= last; ++n) want.insert(n);
  for (int n : want) EXPECT_TRUE(elements.count(n)) << "element " << n;
  const lvlw::Json& screens = *layout.Get("screens");
  for (int s : {48, 50, 51, 52}) {
    ASSERT_LT(size_t(s), screens.size());
    const lvlw::Json& list = *screens[size_t(s)].Get("elements");
    EXPECT_GT(list.size(), 0u) << "screen " << s;
    for (const lvlw::Json& e : list.items()) EXPECT_TRUE(elements.count(int(e.number()))) << "screen " << s;
  }
  const std::set<int> have = Numbers(*sprites.Get("sprites"));
  for (int n : {1, 2, 3, 4, 7, 14, 45, 46, 48}) EXPECT_TRUE(have.count(n)) << "sprite " << n;
  // Root, game and help menus; map; help screens and missions; the questions; the moves with their
  // descriptions; the names of the help topics the demo's help texts (3 and 4) lead to.
  std::set<int> ids = {365, 221, 222, 223, 225, 226, 227, 247, 248, 224, 249, 250, 251, 482, 483, 484,
                       218, 219, 364, 216, 215, 539, 232, 485, 361, 528, 306, 1820, 998, 549, 548, 310,
                       2002, 2003};
  for (int i = 3001; i <= 3013; ++i) ids.insert(i), ids.insert(i + 15);
  for (const lvlw::Json& language : texts.Get("languages")->items()) {
    const lvlw::Json* t = language.Get("texts");
    if (!t) continue;  // "like": a copy of a language checked here already
    for (int id : ids) EXPECT_NE(t->Get(std::to_string(id)), nullptr) << "text " << id;
  }
  // The error question's one conversion takes the worker's number.
  EXPECT_NE(texts.Get("languages")->items()[0].Get("texts")->Get("998")->str().find("%d"), std::string::npos);
}

}  // namespace
