// test-labels: sound
// Whole-program runs of the demo level with its sound written to a WAV file: the chime creature
// rings about once a second from the listener's left, and two runs write the same file. The
// level's songs are left off that disc, so that the chime is heard alone.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/run_launcher.h"
#include "tools/levelwriter/json.h"
#include "tools/levelwriter/leveldesc.h"

namespace {

TEST(SoundRun, DemoChimesAboutTenTimesFromTheLeftAndReplaysByteForByte) {
  char tmpl[] = "/tmp/dpx_sound_XXXXXX";
  const std::string root = mkdtemp(tmpl);
  // The songs' streams under other names: their music objects are refused and no song plays.
  const std::string dir = SourceRoot() + "/tools/levels/demo";
  std::stringstream text;
  text << std::ifstream(dir + "/level.json").rdbuf();
  std::string json = text.str();
  for (const char* song : {"\"name\": \"06A\"", "\"name\": \"06B\""}) {
    const size_t at = json.find(song);
    ASSERT_NE(at, std::string::npos) << song;
    json.replace(at + 9, 1, "X");
  }
  lvlw::Json root_json;
  lvlw::LevelBuild level;
  std::string wad, error;
  ASSERT_TRUE(lvlw::Json::Parse(json, &root_json, &error)) << error;
  ASSERT_TRUE(lvlw::BuildLevel(root_json, dir, &level, &error)) << error;
  ASSERT_TRUE(lvlw::WriteLevelDisc(level, root + "/disc", &wad, &error)) << error;
  const std::string args = "--disc " + root + "/disc --save-dir " + root + "/save --frames 300 --watchdog 60 --wav ";
  RunResult a = RunLauncher(args + root + "/a.wav");
  ASSERT_EQ(a.status, 0) << a.output;
  EXPECT_NE(a.output.find("launcher: run 1: 443 sound blocks output"), std::string::npos) << a.output;
  RunResult b = RunLauncher(args + root + "/b.wav");
  ASSERT_EQ(b.status, 0) << b.output;
  std::vector<uint8_t> wa = ReadWholeFile(root + "/a.wav"), wb = ReadWholeFile(root + "/b.wav");
  ASSERT_EQ(wa.size(), 44u + 443u * 4096u);
  EXPECT_TRUE(wa == wb) << "two runs write the same WAV";
  // Onsets: 0.1 s windows whose left-channel level rises above a threshold.
  const int16_t* s = reinterpret_cast<const int16_t*>(wa.data() + 44);
  const size_t frames = (wa.size() - 44) / 4;
  int onsets = 0;
  double left = 0, right = 0, prev = 0;
  for (size_t w = 0; w + 4410 <= frames; w += 4410) {
    double e = 0;
    for (size_t i = w; i < w + 4410; ++i) {
      e += std::abs(s[2 * i]);
      left += double(s[2 * i]) * s[2 * i];
      right += double(s[2 * i + 1]) * s[2 * i + 1];
    }
    e /= 4410;
    if (e > 300 && prev <= 300) ++onsets;
    prev = e;
  }
  EXPECT_GE(onsets, 9);
  EXPECT_LE(onsets, 11);
  // The follow camera stands 5 units behind the start facing +z, so the creature at (2, 0, 2) is
  // about 16 degrees to its left.
  EXPECT_GT(left, 1.4 * right) << "the creature is on the listener's left";
  std::system(("rm -rf " + root).c_str());
}

}  // namespace
