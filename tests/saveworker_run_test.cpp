// test-labels: save messages
// The launcher's save worker in whole runs of the demo: a damaged save file, made by the
// launcher's own writer and then altered, is refused at start and its message stands in the
// message box in play (the screen dims behind the box and its text is drawn), while a run
// without a save shows none; the worker's record is ready for the game in both.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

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

}  // namespace
