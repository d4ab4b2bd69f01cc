// test-labels: travelscreens
// The demo run's option, planet, challenge and language screens opened with --open-screen: each
// draws over the dimmed world in place of the placeholder page; RIGHT on the language grid loads
// the second language at once; the sound options reached from the game menu lower the music
// volume while LEFT is held. And the demo's texts hold every text these screens read, in each of
// the eleven languages.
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
#include "tools/hudtool/locwriter.h"
#include "tools/levelwriter/json.h"
#include "tools/levelwriter/leveldesc.h"

namespace {

using picturetest::Differing;
using picturetest::ReadFrame;
using picturetest::SourceDir;

class TravelScreensRun : public DemoDiscRun {
 protected:
  // Runs 101 frames with the screen opened at frame 30; answers the folder of the pictures.
  std::string Run(const std::string& open, const std::string& pad = "") {
    return RunOpenScreen(open, 101, pad.empty() ? "" : "--pad-script " + SourceDir() + "/tools/levels/demo/" + pad);
  }
};

TEST_F(TravelScreensRun, EachScreenDrawsOverThePlayFrame) {
  for (const int screen : {7, 16, 21, 25}) {
    SCOPED_TRACE(screen);
    const std::string png = Run(std::to_string(screen) + "@30");
    EXPECT_GT(Differing(ReadFrame(png, 25), ReadFrame(png, 100)), 2000) << "against play";
  }
}

TEST_F(TravelScreensRun, RightOnTheLanguageGridLoadsTheSecondLanguage) {
  const std::string still = Run("25@30"), moved = Run("25@30", "language.pad");
  EXPECT_LT(Differing(ReadFrame(still, 45), ReadFrame(moved, 45)), 50) << "the same before the press";
  // The title, the language's name and the move hint are in the second language's words.
  EXPECT_GT(Differing(ReadFrame(still, 100), ReadFrame(moved, 100), 0, 14, 480, 40), 30);
  EXPECT_GT(Differing(ReadFrame(still, 100), ReadFrame(moved, 100), 0, 196, 480, 256), 100);
}

TEST_F(TravelScreensRun, SoundOptionsFromTheGameMenuLowerTheMusicWhileLeftIsHeld) {
  const std::string png = Run("6@30", "soundoptions.pad");
  // The music bar (its rectangle 292..408 x 86..104) loses its green from the right.
  const pngread::Picture before = ReadFrame(png, 65), after = ReadFrame(png, 100);
  EXPECT_GT(Differing(before, after, 292, 90, 408, 104), 500);
  EXPECT_LT(Differing(before, after, 292, 118, 408, 132), 20) << "the effects bar stays";
}

// The texts the option, language, planet, challenge and two-action screens read.
const int kTexts[] = {226, 232, 240, 241, 242, 243, 244, 245, 246, 249, 250, 254, 255, 256, 257, 258, 261, 262,
                      263, 264, 274, 310, 313, 319, 320, 321, 362, 407, 408, 411, 440, 441, 442, 443, 444, 445,
                      446, 447, 448, 449, 451, 452, 455, 456, 457, 458, 459, 460, 461, 540, 545, 546, 549, 1088,
                      149, 157, 347, 348, 349, 350, 351, 352, 353, 354, 355, 356, 357};

TEST(TravelScreensTexts, EveryLanguageOfTheDemoHoldsTheScreensTexts) {
  const lvlw::Json json = demohud::Read("texts.json");
  std::string error;
  hudw::LocDesc desc;
  ASSERT_TRUE(hudw::LocFromJson(json, &desc, &error)) << error;
  ASSERT_EQ(desc.languages.size(), 11u) << "a section for every language code of the grid";
  demohud::ExpectEveryLanguageHolds({std::begin(kTexts), std::end(kTexts)});
  // Code 3 reads differently from the English copies.
  const auto textOf = [&](size_t l, int id) {
    for (const hudw::LocEntry& e : desc.languages[l].entries)
      if (e.id == id) return e.text;
    return std::string();
  };
  EXPECT_NE(textOf(3, 407), textOf(0, 407));
  EXPECT_EQ(textOf(5, 407), textOf(0, 407));
}

}  // namespace
