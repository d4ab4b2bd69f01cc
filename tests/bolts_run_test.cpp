// test-labels: bolts pickups
// The demo level's bolt budget and pickups in a whole-program run: a neutral pad and the moby dump
// at frames 10 and 140.
#include <cstdio>
#include <cstdlib>
#include <map>
#include <regex>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "tests/run_launcher.h"
#include "tools/levelwriter/leveldesc.h"
#include "tools/wadtool/wadwriter.h"

namespace {

// Cuts the compiler's path of this source at the last "/tests/", which leaves the folder that
// holds tools/. The path has to contain that part: otherwise rfind answers npos and the whole file
// name comes back.
std::string SourceDir() {
  std::string f = __FILE__;
  return f.substr(0, f.rfind("/tests/"));
}

// The dump names mobys by signature, and the maps below are keyed by that text, so the brackets
// and upper-case digits must match it exactly. The text takes 12 characters and a terminator of
// the 16.
std::string Uid(const char* name) {
  char text[16];
  std::snprintf(text, sizeof text, "<0x%08X>", wadw::NameSignature(name));
  return text;
}

TEST(BoltsRun, TheNurseDoomedPaysAndThePickupsRestAndWait) {
  char tmpl[] = "/tmp/dpx_bolts_XXXXXX";
  const std::string root = mkdtemp(tmpl);
  lvlw::LevelBuild level;
  std::string error, wad;
  ASSERT_TRUE(lvlw::BuildLevelFile(SourceDir() + "/tools/levels/demo/level.json", &level, &error)) << error;
  ASSERT_TRUE(lvlw::WriteLevelDisc(level, root + "/disc", &wad, &error)) << error;
  RunResult r = RunLauncher("--disc " + root + "/disc --save-dir " + root + "/save --watchdog 60 --frames 150 "
                            "--moby-dump 10,140");
  // The output is already held in r, so the folder can go before the checks, any of which may
  // leave the test early.
  std::system(("rm -rf " + root).c_str());
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(r.output.find("Unable to create moby"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find(" warnings, 0 fatal"), std::string::npos) << r.output;
  EXPECT_FALSE(std::regex_search(r.output, std::regex("warning: [^\n]*(Bolt|WeaponPickup)"))) << r.output;
  std::map<int, std::pair<unsigned, unsigned>> tallies;
  std::map<int, std::map<std::string, unsigned>> states;
  std::istringstream in(r.output);
  std::string line;
  int frame = -1;
  while (std::getline(in, line)) {
    int f;
    float x, y, z;
    unsigned spawned, collected, s, s2, flags;
    char uid[32], cls[64];
    if (std::sscanf(line.c_str(), "moby-dump frame %d hero %f %f %f bolts %u %u", &f, &x, &y, &z, &spawned,
                    &collected) == 6) {
      frame = f;
      tallies[f] = {spawned, collected};
    } else if (std::sscanf(line.c_str(), "moby %31s %63s state %u %u flags 0x%X", uid, cls, &s, &s2, &flags) == 5) {
      // The state counts only with flag bit 0 set: state 2 with flags 0x10 is stored as 0xFF and
      // matches none of the states expected below.
      states[frame][uid] = (flags & 1u) ? s : 0xFFu;  // 0xFF: inactive
    }
  }
  // Checked by count first, because operator[] would quietly add an empty entry for a frame that
  // was never dumped.
  ASSERT_EQ(tallies.count(10), 1u) << r.output;
  ASSERT_EQ(tallies.count(140), 1u) << r.output;
  EXPECT_GT(tallies[10].first, 0u) << "the doomed nurse's bolts";
  EXPECT_EQ(states[140][Uid("bolt budget")], 0u);
  EXPECT_EQ(states[140][Uid("ammo north-east")], 2u) << "resting";
  EXPECT_EQ(states[140][Uid("regain pickup")], 1u) << "active, in regain mode";
}

}  // namespace
