// test-labels: movie sound display demo
// Whole-program runs of the whole demo with its pad script, which end with the level's two end
// movies: headless, the movies play in step with the run's own clock (every frame of them reaches
// the screen or the sync check's drop, and the sound lasts exactly as long as the run's blanks),
// and a second run writes the same pictures and the same WAV file, byte for byte.
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/run_launcher.h"
#include "tools/levelwriter/leveldesc.h"

namespace {

// The number in the first group of `pattern` in the output, or -1.
double Number(const std::string& output, const char* pattern) {
  std::smatch m;
  if (!std::regex_search(output, m, std::regex(pattern))) return -1;
  return std::atof(m[1].str().c_str());
}

// The first pair of per-picture hash lines that differ between two runs' outputs.
std::string FirstDifference(const std::string& a, const std::string& b) {
  const std::regex line("launcher: shown [0-9]+ frame [0-9]+ hash [0-9a-f]+");
  std::sregex_iterator ia(a.begin(), a.end(), line), ib(b.begin(), b.end(), line), end;
  for (; ia != end && ib != end; ++ia, ++ib)
    if (ia->str() != ib->str()) return ia->str() + "\n" + ib->str();
  return "none";
}

TEST(MovieLockstepRun, EndMoviesPlayInStepWithTheRunAndReplayByteForByte) {
  char tmpl[] = "/tmp/dpx_lockstep_XXXXXX";
  const std::string root = mkdtemp(tmpl);
  lvlw::LevelBuild level;
  std::string wad, error;
  ASSERT_TRUE(lvlw::BuildLevelFile(SourceRoot() + "/tools/levels/demo/level.json", &level, &error)) << error;
  ASSERT_TRUE(lvlw::WriteLevelDisc(level, root + "/disc", &wad, &error)) << error;
  const std::string args = "--disc " + root + "/disc --frames 3000 --frame-hash --watchdog 60 --pad-script " +
                           SourceRoot() + "/tools/levels/demo/demo.pad";
  RunResult a = RunLauncher(args + " --save-dir " + root + "/save-a --wav " + root + "/a.wav");
  ASSERT_EQ(a.status, 0) << a.output;
  ASSERT_NE(a.output.find("launcher: next level 23"), std::string::npos) << "the run reaches the end movies";

  // Both end movies (one second, 30 frames each) play every frame: shown, or dropped by the sync
  // check while the picture catches up with the sound (it starts a unit ahead); a movie held by
  // a stalled clock loses frames to neither and shows far fewer.
  std::smatch m;
  ASSERT_TRUE(std::regex_search(a.output, m,
                                std::regex("launcher: run 1: movies: ([0-9]+) played, ([0-9]+) frames shown, ([0-9]+) dropped")))
      << a.output;
  const int played = std::stoi(m[1]), shownFrames = std::stoi(m[2]), dropped = std::stoi(m[3]);
  EXPECT_EQ(played, 2);
  EXPECT_EQ(shownFrames + dropped, 60);
  // The catch-up drops two or three frames a movie, by where its start falls among the sound's
  // output blocks; a stalled clock loses far more.
  EXPECT_GE(shownFrames, 54) << "at most three frames a movie dropped";

  // The WAV lasts as long as the blanks the channel was reserved for: the channel is at most two
  // blocks (the one playing and the one waiting) ahead of the clock, never behind it.
  const std::vector<uint8_t> wa = ReadWholeFile(root + "/a.wav");
  ASSERT_GT(wa.size(), 44u);
  const double samples = double(wa.size() - 44) / 4.0;
  const double blanks = Number(a.output, "launcher: run 1: sound channel reserved for ([0-9]+) blanks");
  ASSERT_GT(blanks, 0) << a.output;
  const double clockSamples = blanks * 1001.0 / 60000.0 * 44100.0;
  EXPECT_GE(samples, clockSamples - 1024.0);
  EXPECT_LE(samples, clockSamples + 2.0 * 1024.0);
  // And as long as the pictures shown, two blanks each, but for the few blanks without a new
  // picture (a movie's pre-buffering and the sync check's drops).
  const double pictures = Number(a.output, "frame hash [0-9a-f]+ over ([0-9]+) shown frames");
  ASSERT_GT(pictures, 0) << a.output;
  EXPECT_NEAR(samples / 44100.0, pictures * 1001.0 / 30000.0, 0.5) << "seconds of sound for the seconds shown";

  // The same run again: the same pictures, movie frames included, and the same sound.
  RunResult b = RunLauncher(args + " --save-dir " + root + "/save-b --wav " + root + "/b.wav");
  ASSERT_EQ(b.status, 0) << b.output;
  const std::regex runHash("launcher: run 1: frame hash [0-9a-f]+ over [0-9]+ shown frames");
  std::smatch ha, hb;
  ASSERT_TRUE(std::regex_search(a.output, ha, runHash));
  ASSERT_TRUE(std::regex_search(b.output, hb, runHash)) << b.output;
  EXPECT_EQ(ha.str(), hb.str()) << "first picture that differs:\n" << FirstDifference(a.output, b.output);
  EXPECT_TRUE(wa == ReadWholeFile(root + "/b.wav")) << "two runs write the same WAV";
  std::system(("rm -rf " + root).c_str());
}

}  // namespace
