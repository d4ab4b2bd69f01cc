// test-labels: save messages
// The launcher's save worker in whole runs of the demo: a damaged save file, made by the
// launcher's own writer and then altered, is refused at start and its message stands in the
// message box in play (the screen dims behind the box and its text is drawn), while a run
// without a save shows none; the worker's record is ready for the game in both.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CORE/launch.h"
#include "launcher/save.h"
#include "platform/display/png_reader.h"
#include "tests/run_launcher.h"
#include "tools/levelwriter/leveldesc.h"

namespace {

std::string SourceDir() {
  std::string f = __FILE__;
  return f.substr(0, f.rfind("/tests/"));
}

// Mean brightness and the number of nearly white pixels of the message box's area.
struct Look {
  double mean = 0;
  int white = 0;
};
Look BoxArea(const std::string& png) {
  pngread::Picture p;
  std::string error;
  Look l;
  if (!pngread::ReadFile(png, &p, &error)) return l;
  const int channels = p.colourType == 6 ? 4 : 3;
  int n = 0;
  for (int y = 100; y < 170; ++y) {
    for (int x = 120; x < 360; ++x) {
      const uint8_t* px = &p.pixels[(size_t(y) * p.width + x) * channels];
      const int sum = px[0] + px[1] + px[2];
      l.mean += sum / 3.0;
      l.white += px[0] > 220 && px[1] > 220 && px[2] > 220;
      ++n;
    }
  }
  l.mean /= n;
  return l;
}

TEST(SaveWorkerRun, ADamagedSaveIsRefusedAndItsMessageShowsInPlay) {
  char tmpl[] = "/tmp/dpx_saveworker_XXXXXX";
  const std::string root = mkdtemp(tmpl);
  lvlw::LevelBuild level;
  std::string error, wad;
  ASSERT_TRUE(lvlw::BuildLevelFile(SourceDir() + "/tools/levels/demo/level.json", &level, &error)) << error;
  ASSERT_TRUE(lvlw::WriteLevelDisc(level, root + "/disc", &wad, &error)) << error;

  // A save of the launcher's own writer, one byte of its game state altered.
  auto block = std::make_unique<LauncherBlock>();
  std::string message;
  ASSERT_TRUE(LSAVE_Store(root + "/damaged", block.get(), &message)) << message;
  FILE* f = std::fopen(LSAVE_FilePath(root + "/damaged").c_str(), "r+b");
  ASSERT_NE(f, nullptr);
  std::fseek(f, 32 + 7208, SEEK_SET);
  std::fputc(0x5A, f);
  std::fclose(f);

  const std::string common = "--disc " + root + "/disc --watchdog 60 --frames 31 --png-every 30 ";
  const RunResult damaged = RunLauncher(common + "--save-dir " + root + "/damaged --png-dir " + root + "/png1");
  ASSERT_EQ(damaged.status, 0) << damaged.output;
  EXPECT_NE(damaged.output.find("is damaged (checksum mismatch)"), std::string::npos) << damaged.output;
  const RunResult fresh = RunLauncher(common + "--save-dir " + root + "/fresh --png-dir " + root + "/png2");
  ASSERT_EQ(fresh.status, 0) << fresh.output;

  const Look shown = BoxArea(root + "/png1/frame00030.png");
  const Look plain = BoxArea(root + "/png2/frame00030.png");
  EXPECT_LT(shown.mean, plain.mean * 0.75) << "the message's fader dims the screen";
  EXPECT_GT(shown.white, plain.white + 50) << "the message's text is drawn";
  std::system(("rm -rf " + root).c_str());
}

// Leaving the quick-select set-up screen saves: the worker prints the request it took and its
// result, the save file is written, and its map slot 6 holds the reveal disc around the hero's
// start (map pixel 263, 256 of Map06); a second run loads it without complaint.
TEST(SaveWorkerRun, LeavingTheSetupScreenSavesTheRevealedMap) {
  char tmpl[] = "/tmp/dpx_saveworker_XXXXXX";
  const std::string root = mkdtemp(tmpl);
  lvlw::LevelBuild level;
  std::string error, wad;
  ASSERT_TRUE(lvlw::BuildLevelFile(SourceDir() + "/tools/levels/demo/level.json", &level, &error)) << error;
  ASSERT_TRUE(lvlw::WriteLevelDisc(level, root + "/disc", &wad, &error)) << error;
  FILE* pad = std::fopen((root + "/setup.pad").c_str(), "w");
  ASSERT_NE(pad, nullptr);
  std::fputs("40 CROSS\n50 TRIANGLE\n", pad);
  std::fclose(pad);
  const RunResult r = RunLauncher("--disc " + root + "/disc --save-dir " + root + "/save --watchdog 60 --frames 120 "
                                  "--open-screen 10@30 --pad-script " + root + "/setup.pad");
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("code 1 taken, status 3"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("code 1 done, result 0x00000000"), std::string::npos) << r.output;

  FILE* f = std::fopen(LSAVE_FilePath(root + "/save").c_str(), "rb");
  ASSERT_NE(f, nullptr) << "the save file is written";
  std::vector<uint8_t> file(368320);
  ASSERT_EQ(std::fread(file.data(), 1, file.size(), f), file.size());
  std::fclose(f);
  const uint8_t* slot = file.data() + 32 + 7232 + 6 * 0x4000;
  ASSERT_EQ(std::string(reinterpret_cast<const char*>(slot), 4), "RE00");
  // Unpack the slot's runs and look around the hero's start.
  std::vector<uint8_t> mask;
  for (size_t at = 12; at < 0x4000 && mask.size() < 0x8000;) {
    const uint8_t cb = slot[at];
    const size_t n = (cb & 0x7F) + 1;
    if (cb & 0x80) {
      mask.insert(mask.end(), n, slot[at + 1]);
      at += 2;
    } else {
      mask.insert(mask.end(), slot + at + 1, slot + at + 1 + n);
      at += 1 + n;
    }
  }
  ASSERT_GE(mask.size(), 0x8000u);
  auto bit = [&](int x, int y) { return (mask[size_t(y) * 64 + x / 8] >> (7 - (x & 7))) & 1; };
  int near = 0, far = 0;
  for (int y = 0; y < 512; ++y)
    for (int x = 0; x < 512; ++x) (std::abs(x - 263) <= 10 && std::abs(y - 256) <= 10 ? near : far) += bit(x, y);
  EXPECT_GT(near, 100) << "the disc around the hero";
  EXPECT_EQ(far, 0);

  const RunResult again = RunLauncher("--disc " + root + "/disc --save-dir " + root + "/save --watchdog 60 --frames 5");
  ASSERT_EQ(again.status, 0) << again.output;
  EXPECT_EQ(again.output.find("damaged"), std::string::npos) << again.output;
  std::system(("rm -rf " + root).c_str());
}

}  // namespace
