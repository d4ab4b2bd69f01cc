// test-labels: crates
// The demo level's crates in a whole-program run with the demo's pad script and the moby dump at
// frames 20 and 1690: the stack in front of "turret one" rests at 0, 1 and 2, the turret's volleys
// (it wakes once the hero reaches the hazard patch, about frame 1590) break it from below, and the
// broken crates pay their bolts.
#include <cmath>
#include <cstdio>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "tests/run_launcher.h"
#include "tools/wadtool/wadwriter.h"

namespace {

std::string Uid(const char* name) {
  char text[16];
  std::snprintf(text, sizeof text, "<0x%08X>", wadw::NameSignature(name));
  return text;
}

struct Line {
  unsigned flags = 0;
  float y = 0;
  unsigned state = 0;
};

TEST(CratesRun, TheTurretBreaksTheStackFromBelowAndTheRestStaysStacked) {
  const std::string here = __FILE__;
  const std::string pad = here.substr(0, here.rfind("/tests/")) + "/tools/levels/demo/demo.pad";
  RunResult r = RunDemoDisc("--frames 1691 --moby-dump 20,1690 --pad-script " + pad);
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(r.output.find("Unable to create moby"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find(" warnings, 0 fatal"), std::string::npos) << r.output;
  std::map<int, unsigned> bolts;
  std::map<int, std::map<std::string, Line>> mobys;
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
      bolts[f] = spawned;
    } else if (std::sscanf(line.c_str(), "moby %31s %63s state %u %u flags 0x%X pos %f %f %f", uid, cls, &s, &s2,
                           &flags, &x, &y, &z) == 8) {
      mobys[frame][uid] = {flags, y, s};
    }
  }
  const char* stack[] = {"crate bottom", "crate ammo", "crate top"};
  for (const char* name : {"crate bottom", "crate ammo", "crate top", "crate health", "crate explosive",
                           "crate by the explosive", "crate chunk controller"})
    ASSERT_TRUE(mobys[20].count(Uid(name))) << name;
  for (int i = 0; i < 3; ++i) {
    const Line& l = mobys[20][Uid(stack[i])];
    EXPECT_EQ(l.flags & 1u, 1u) << stack[i];
    EXPECT_NEAR(l.y, float(i), 0.001f) << stack[i] << " rests on the one below";
  }
  EXPECT_EQ(mobys[20][Uid("turret one")].state, 1u) << "asleep until the hero reaches the hazard patch";
  EXPECT_EQ(mobys[1690][Uid("turret one")].state, 3u) << "awake and firing";
  EXPECT_EQ(mobys[1690][Uid("crate bottom")].flags & 1u, 0u) << "broken by the turret";
  std::set<int> heights;
  for (const char* name : stack) {
    const Line& l = mobys[1690][Uid(name)];
    if (!(l.flags & 1u)) continue;
    EXPECT_NEAR(l.y, std::round(l.y), 0.001f) << name << " rests at a whole height";
    heights.insert(int(std::lround(l.y)));
  }
  int expected = 0;
  for (int h : heights) EXPECT_EQ(h, expected++) << "no gaps from the floor up";
  EXPECT_GT(bolts[1690], bolts[20]) << "the broken crates paid bolts";
}

}  // namespace
