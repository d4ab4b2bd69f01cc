// test-labels: vendors
// The demo run's vendors, opened with --open-screen: the vendor (9), its dear twin (18) and the mod
// vendor (14) each draw their layouts over the dimmed world in place of the placeholder page. And
// the demo's texts hold every text the vendor and its prompt read, in each of the languages.
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "platform/display/png_reader.h"
#include "tests/demo_hud_data.h"
#include "tests/picture_support.h"
#include "tests/run_launcher.h"
#include "tools/hudtool/locwriter.h"
#include "tools/levelwriter/leveldesc.h"

namespace {

using picturetest::Differing;
using picturetest::ReadFrame;
using picturetest::SourceDir;

TEST(VendorsRun, EachVendorScreenDrawsOverThePlayFrame) {
  char tmpl[] = "/tmp/dpx_vendors_XXXXXX";
  const std::string root = mkdtemp(tmpl);
  lvlw::LevelBuild level;
  std::string error, wad;
  ASSERT_TRUE(lvlw::BuildLevelFile(SourceDir() + "/tools/levels/demo/level.json", &level, &error)) << error;
  ASSERT_TRUE(lvlw::WriteLevelDisc(level, root + "/disc", &wad, &error)) << error;
  pngread::Picture shown[3];
  const int screens[3] = {9, 18, 14};
  for (int i = 0; i < 3; ++i) {
    const std::string png = root + "/png" + std::to_string(screens[i]);
    const RunResult r = RunLauncher("--disc " + root + "/disc --save-dir " + root + "/save --watchdog 60 --png-dir " +
                                    png + " --png-every 5 --frames 61 --open-screen " + std::to_string(screens[i]) +
                                    "@30");
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("state changes: 1 4 6 7"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("reports: 0 warnings"), std::string::npos) << r.output;
    shown[i] = ReadFrame(png, 60);
    EXPECT_GT(Differing(ReadFrame(png, 25), shown[i]), 2000) << "screen " << screens[i] << " against play";
  }
  EXPECT_GT(Differing(shown[0], shown[2]), 200) << "the vendor and the mod vendor are different screens";
  std::system(("rm -rf " + root).c_str());
}

// The texts of the vendor moby's prompt (276, shown within its reach: the tour's vendor showed
// "UNDEF_BAD" there) and of the vendor screens: titles, item and price lines, the amount step and
// the confirmation with its answers.
const int kVendorTexts[] = {276, 275, 427, 214, 219, 233, 234, 268, 274, 277, 298, 299, 301, 310, 338, 340, 549};

TEST(VendorTexts, EveryLanguageOfTheDemoHoldsTheVendorsTexts) {
  demohud::ExpectEveryLanguageHolds({std::begin(kVendorTexts), std::end(kVendorTexts)});
}

}  // namespace
