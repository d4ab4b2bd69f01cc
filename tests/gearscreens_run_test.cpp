// test-labels: gearscreens menus
// The gear and extras screens played through the launcher: START opens the root menu, the pad
// walks to each screen and back, and a frame of each is compared with play before the menu: each
// screen draws its own page over (or in place of) the dimmed world, no screen shows the
// placeholder page, and the cheats screen streams its picture of a locked cheat. The armor (12),
// armor-set (20) and gadget (5) screens are opened with --open-screen: the two armor screens cover
// the world with their own page, the gadget screen draws over it, and R held turns the armor
// screen's hero; the previews of the armor screens and the skins shop show the whole hero.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "HUD/dialog.h"
#include "platform/display/png_reader.h"
#include "tests/picture_support.h"
#include "tests/demo_disc.h"
#include "tests/demo_hud_data.h"
#include "tests/run_launcher.h"
#include "tools/levelwriter/json.h"
#include "tools/levelwriter/leveldesc.h"

namespace {

using picturetest::At;
using picturetest::Differing;
using picturetest::Near;
using picturetest::ReadFrame;
using picturetest::Rgb;
using demohud::Numbers;
using demohud::Read;
using picturetest::SourceDir;

class GearScreensRun : public DemoDiscRun {};

// Pixels of the placeholder page's sprite 7 (a ring in (255, 208, 64) round (240, 84)).
int PlaceholderRing(const pngread::Picture& p) {
  int n = 0;
  for (int y = 68; y <= 100; ++y)
    for (int x = 224; x <= 256; ++x) n += Near(At(p, x, y), {0xFF, 0xD0, 0x40}, 40);
  return n;
}

// The walk, one screen a row: the presses that take it there from the screen before, the frame
// compared with play, the presses that leave it. The root menu lists map, weapons, gadgets, armor,
// ...; the extras menu cheats, skins, skill points, cinematics and armor sets. Both armor screens
// go back to play, so the armor grid is reached from a second visit to the root menu (which opens
// on its first item).
struct Stop {
  const char* in;
  int frame;
  const char* out;
  const char* screen;
  int least;  // pixels that must differ from play
};
const Stop kStops[] = {
    {"20 START\n25 DOWN\n30 CROSS\n", 40, "45 TRIANGLE\n", "weapons (4)", 2000},
    {"50 DOWN\n55 CROSS\n", 65, "70 TRIANGLE\n", "gadgets (5)", 2000},
    {"75 DOWN\n80 DOWN\n85 DOWN\n90 DOWN\n95 CROSS\n", 105, "", "extras (29)", 2000},
    {"110 CROSS\n", 125, "130 TRIANGLE\n", "cheats (30)", 2000},
    {"135 DOWN\n140 CROSS\n", 155, "160 TRIANGLE\n", "skins shop (31)", 20000},
    {"165 DOWN\n170 CROSS\n", 185, "190 TRIANGLE\n", "skill points (32)", 2000},
    {"195 DOWN\n200 CROSS\n", 215, "220 TRIANGLE\n", "cinematics (33)", 2000},
    {"225 DOWN\n230 CROSS\n", 245, "250 TRIANGLE\n", "armor sets (20)", 20000},
    {"260 START\n265 DOWN\n270 DOWN\n275 DOWN\n280 CROSS\n", 295, "300 TRIANGLE\n", "armor (12)", 20000},
};
constexpr int kCheats = 3, kAfterCheats = 135, kFrames = 311;

TEST_F(GearScreensRun, FromTheRootMenuThroughWeaponsAndTheExtrasScreens) {
  {
    std::ofstream pad(root_ + "/walk.pad");
    for (const Stop& s : kStops) pad << s.in << s.out;
  }
  const RunResult r = RunOnDisc("--png-dir " + root_ + "/png --png-every 5 --frames " + std::to_string(kFrames) +
                                " --pad-script " + root_ + "/walk.pad");
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("state changes: 1 4 6 4 6 4 7"), std::string::npos) << "two menu visits: " << r.output;
  EXPECT_NE(r.output.find("reports: 0 warnings"), std::string::npos) << r.output;

  const pngread::Picture play = Frame(15);
  const pngread::Picture* previous = nullptr;
  std::vector<pngread::Picture> frames;
  frames.reserve(std::size(kStops));
  for (const Stop& s : kStops) {
    frames.push_back(Frame(s.frame));
    const pngread::Picture& p = frames.back();
    EXPECT_GE(Differing(play, p), s.least) << s.screen;
    EXPECT_LT(PlaceholderRing(p), 40) << s.screen << " shows the placeholder page";
    if (previous) {
      EXPECT_GT(Differing(*previous, p), 500) << s.screen << " looks like the screen before it";
    }
    previous = &p;
  }
  // The demo's new game has no skill points: the first cheat is locked, its picture the padlock.
  EXPECT_TRUE(Near(At(frames[kCheats], 343, 123), {0x90, 0x90, 0x90}, 30)) << "the locked cheat's picture";
  EXPECT_FALSE(Near(At(Frame(kAfterCheats), 343, 123), {0x90, 0x90, 0x90}, 30)) << "gone with the screen";
}

TEST_F(GearScreensRun, ArmorScreensCoverTheWorldAndTheGadgetScreenDrawsOverIt) {
  struct Case {
    int screen, drawn;
  };
  const Case cases[] = {{12, 20000}, {20, 20000}, {5, 2000}};
  pngread::Picture shown[3];
  for (int i = 0; i < 3; ++i) {
    const std::string png = RunOpenScreen(std::to_string(cases[i].screen) + "@30", 61);
    shown[i] = ReadFrame(png, 60);
    EXPECT_GT(Differing(ReadFrame(png, 25), shown[i]), cases[i].drawn) << "screen " << cases[i].screen;
  }
  EXPECT_GT(Differing(shown[0], shown[1]), 200) << "the armor grid and the armor-set list are different pages";
  // R held from frame 40 turns the hero: frame 60 against the same frame of the still run. The
  // hero stands about 75 pixels tall in the preview, so a turn changes a few hundred pixels.
  {
    std::ofstream pad(root_ + "/turn.pad");
    pad << "40-60 R\n";
  }
  const pngread::Picture turned = ReadFrame(RunOpenScreen("12@30", 61, "--pad-script " + root_ + "/turn.pad"), 60);
  EXPECT_GT(Differing(shown[0], turned), 150) << "the hero turns under R";
}

// The hero previews of the armor (12), armor-set (20) and skins shop (31) screens show the whole
// hero: the box figure's lit colour lies inside the screen, clear of the title row at the top and of
// the button texts at the bottom. Drawn at the screens' scales (7 and 8) a hero modelled at world
// size filled the upper half of the screen from its top edge.
TEST_F(GearScreensRun, TheHeroPreviewsShowTheWholeHeroInsideTheScreen) {
  const Rgb hero{185, 107, 74};
  for (const char* screen : {"12@30", "20@30", "31@30"}) {
    SCOPED_TRACE(screen);
    const pngread::Picture p = ReadFrame(RunOpenScreen(screen, 61), 60);
    int top = int(p.height), bottom = -1, left = int(p.width), right = -1, n = 0;
    for (int y = 0; y < int(p.height); ++y)
      for (int x = 0; x < int(p.width); ++x) {
        if (!Near(At(p, x, y), hero, 30)) continue;
        ++n, top = std::min(top, y), bottom = std::max(bottom, y), left = std::min(left, x), right = std::max(right, x);
      }
    EXPECT_GT(n, 500) << "no hero in the preview";
    EXPECT_GE(top, 30) << "the hero reaches the title row";
    EXPECT_LE(bottom, 245) << "the hero reaches the button texts";
    EXPECT_GT(left, 0);
    EXPECT_LT(right, int(p.width) - 1);
  }
}

TEST(GearScreensData, TheDemoHoldsTheLayoutsElementsSpritesAndTextsTheScreensName) {
  const lvlw::Json layout = Read("layout.json"), sprites = Read("sprites.json"), texts = Read("texts.json");
  std::set<int> elements, want = {993, 662, 1264};
  for (const lvlw::Json& e : layout.Get("elements")->items()) elements.insert(int(e.Get("n")->number()));
  for (auto [first, last] : {std::pair{647, 659}, {663, 672}, {674, 675}, {996, 1008}, {1012, 1024}, {977, 986},
                             {566, 570}, {366, 374}, {375, 380}, {381, 381}, {386, 392}, {394, 396}, {545, 560},
                             {562, 565}})
    for (int n = first; n <= last; ++n) want.insert(n);
  for (int n : want) EXPECT_TRUE(elements.count(n)) << "element " << n;
  const lvlw::Json& screens = *layout.Get("screens");
  for (int s : {41, 42, 43, 58, 59, 66}) {
    ASSERT_LT(size_t(s), screens.size());
    const lvlw::Json& list = *screens[size_t(s)].Get("elements");
    EXPECT_GT(list.size(), 0u) << "screen " << s;
    for (const lvlw::Json& e : list.items()) EXPECT_TRUE(elements.count(int(e.number()))) << "screen " << s;
  }
  std::set<int> have;
  for (const lvlw::Json& e : sprites.Get("sprites")->items()) have.insert(int(e.Get("n")->number()));
  for (int n : {7, 14, 59, 60, 61}) EXPECT_TRUE(have.count(n)) << "sprite " << n;
  // The cheats, skins, skill points (names and descriptions) and movies, and screen 10's slots.
  std::set<int> ids = {280, 4061};
  for (int i = 4001; i <= 4015; ++i) ids.insert(i);
  for (int i = 4018; i <= 4022; ++i) ids.insert(i);
  for (int i = 4025; i <= 4048; ++i) ids.insert(i), ids.insert(i + 26);
  for (int i : {4077, 4078, 4079, 4085, 4087, 4089, 4096, 4106, 4110, 4114, 4122}) ids.insert(i);
  for (const lvlw::Json& language : texts.Get("languages")->items()) {
    const lvlw::Json* t = language.Get("texts");
    if (!t) continue;  // "like": a copy of a language checked here already
    for (int id : ids) EXPECT_NE(t->Get(std::to_string(id)), nullptr) << "text " << id;
    EXPECT_EQ(t->Get("280")->str().find("UNDEF"), std::string::npos);
    EXPECT_NE(t->Get("4061")->str().find("%d"), std::string::npos) << "the skill point's amount";
  }
}

// A dialog's or message's box fills its layout's anchor rectangle with text, and each label is
// drawn from its label element's bottom down: a label element whose bottom lay inside the anchor
// drew the first save notice's "OK" over its third line.
TEST(GearScreensData, TheDialogLayoutsDrawTheirLabelsBelowTheBoxText) {
  const lvlw::Json layout = Read("layout.json");
  auto bottom = [&](int n) {
    for (const lvlw::Json& e : layout.Get("elements")->items())
      if (int(e.Get("n")->number()) == n) return int((*e.Get("rect"))[size_t(3)].number());
    ADD_FAILURE() << "no element " << n;
    return 0;
  };
  for (const DialogLayout& l : HUD_DialogLayouts)
    for (int label : {l.leftLabel, l.centreLabel, l.rightLabel})
      EXPECT_GE(bottom(label), bottom(l.anchor)) << "label " << label << " of anchor " << l.anchor;
}

TEST(GearScreensData, TheDemoHoldsWhatTheArmorAndGadgetScreensName) {
  const lvlw::Json layout = Read("layout.json"), sprites = Read("sprites.json"), texts = Read("texts.json");
  const std::set<int> elements = Numbers(*layout.Get("elements"));
  std::set<int> want = {408, 410, 411, 412, 413, 414, 416, 662, 865, 1193, 1166};
  for (auto [first, last] : {std::pair{281, 283}, {285, 333}, {400, 407}, {868, 875}, {877, 884}, {1170, 1171},
                             {1173, 1176}})
    for (int n = first; n <= last; ++n) want.insert(n);
  for (int n : want) EXPECT_TRUE(elements.count(n)) << "element " << n;
  const lvlw::Json& screens = *layout.Get("screens");
  for (int s : {37, 38, 45}) {
    ASSERT_LT(size_t(s), screens.size());
    const lvlw::Json& list = *screens[size_t(s)].Get("elements");
    EXPECT_GT(list.size(), 0u) << "screen " << s;
    for (const lvlw::Json& e : list.items()) EXPECT_TRUE(elements.count(int(e.number()))) << "screen " << s;
  }
  // The pieces' icons, the unworn and locked cells, the gadgets' icons.
  const std::set<int> have = Numbers(*sprites.Get("sprites"));
  for (int n : {1, 2, 3, 4, 5, 71, 22, 23, 24, 25, 26, 27, 28, 101}) EXPECT_TRUE(have.count(n)) << "sprite " << n;
  // Titles and hints, the groups, the percent format, the sets' and combinations' names and
  // descriptions, the gadgets' names and descriptions.
  std::set<int> ids = {222, 223, 228, 229, 230, 232, 322, 323, 324, 325, 326, 462, 479, 480, 481, 541, 542,
                       95,  96,  97,  98,  104, 105, 106, 107, 580, 581, 582, 583, 589, 590, 591, 592};
  for (int i = 147; i <= 153; ++i) ids.insert(i);
  for (int i = 158; i <= 171; ++i)
    if (i != 169) ids.insert(i);  // 169 names no combination
  for (int i = 624; i <= 637; ++i) ids.insert(i);
  for (const lvlw::Json& language : texts.Get("languages")->items()) {
    const lvlw::Json* t = language.Get("texts");
    if (!t) continue;  // "like": a copy of a language checked here already
    for (int id : ids) {
      const lvlw::Json* text = t->Get(std::to_string(id));
      EXPECT_NE(text, nullptr) << "text " << id;
      if (text) {
        EXPECT_NE(text->str()[0], '#') << "text " << id << " is a stand-in";
      }
    }
  }
}

}  // namespace
