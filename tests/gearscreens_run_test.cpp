// test-labels: gearscreens
// The demo run's armor (12), armor-set (20) and gadget (5) screens, opened with --open-screen: the
// two armor screens cover the world with their own page, the gadget screen draws over it.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "platform/display/png_reader.h"
#include "tests/picture_support.h"
#include "tests/run_launcher.h"
#include "tools/levelwriter/json.h"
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

// What the armor, armor-set and gadget screens name, from the demo's own descriptions.
lvlw::Json Read(const std::string& name) {
  std::ifstream in(SourceDir() + "/tools/levels/demo/hud/" + name);
  std::stringstream text;
  text << in.rdbuf();
  lvlw::Json j;
  std::string error;
  EXPECT_TRUE(lvlw::Json::Parse(text.str(), &j, &error)) << name << ": " << error;
  return j;
}
std::set<int> Numbers(const lvlw::Json& list) {
  std::set<int> out;
  for (const lvlw::Json& e : list.items()) out.insert(int(e.Get("n")->number()));
  return out;
}

TEST(GearScreensData, TheDemoHoldsTheElementsScreensSpritesAndTextsTheScreensName) {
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
