// test-labels: enemies enemyctl
// The demo level's nurses and enemy controllers in a whole-program run: a neutral pad, the moby
// dump at frames 60 and 150, and what each placed enemy must be doing by then.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <array>
#include <map>
#include <sstream>
#include <regex>
#include <string>

#include <gtest/gtest.h>

#include "tests/run_launcher.h"
#include "tools/levelwriter/leveldesc.h"
#include "tools/wadtool/wadwriter.h"

namespace {

struct DumpLine {
  std::string cls;
  unsigned state = 0, state2 = 0, flags = 0;
  float x = 0, y = 0, z = 0;
};
// frame -> uid text (spawned mobys: "<0x00000000>#n") -> line; the hero's position by frame.
struct Dump {
  std::map<int, std::map<std::string, DumpLine>> mobys;
  std::map<int, std::array<float, 3>> hero;
};

Dump Parse(const std::string& output) {
  Dump d;
  std::istringstream in(output);
  std::string line;
  int frame = -1;
  while (std::getline(in, line)) {
    float x, y, z;
    int f;
    char uid[32], cls[64];
    unsigned s, s2, flags;
    if (std::sscanf(line.c_str(), "moby-dump frame %d hero %f %f %f", &f, &x, &y, &z) == 4) {
      frame = f;
      d.hero[f] = {x, y, z};
    } else if (std::sscanf(line.c_str(), "moby %31s %63s state %u %u flags 0x%X pos %f %f %f", uid, cls, &s, &s2, &flags,
                           &x, &y, &z) == 8) {
      std::string key = uid;
      // Spawned mobys carry no uid: each keeps a line of its own.
      if (key == "<0x00000000>") key += "#" + std::to_string(d.mobys[frame].size());
      d.mobys[frame][key] = {cls, s, s2, flags, x, y, z};
    }
  }
  return d;
}

std::string Uid(const char* name) {
  char text[16];
  std::snprintf(text, sizeof text, "<0x%08X>", wadw::NameSignature(name));
  return text;
}

RunResult RunDemo(const std::string& options) { return RunDemoDisc(options); }

TEST(EnemiesRun, TheDemoNursesIdleWanderAttackAndTheDoomedOneIsGone) {
  RunResult r = RunDemo("--frames 160 --moby-dump 60,150");
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(r.output.find("Unable to create moby"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find(" warnings, 0 fatal"), std::string::npos) << r.output;
  // The run's warnings are the hero's (its sounds and companion types): none names these types.
  EXPECT_FALSE(std::regex_search(r.output, std::regex("warning: [^\n]*(Nurse|nurse|EnemyController|controller|Wave)")))
      << r.output;
  const Dump d = Parse(r.output);
  ASSERT_EQ(d.mobys.count(60), 1u) << r.output;
  ASSERT_EQ(d.mobys.count(150), 1u) << r.output;
  auto at = [&](int frame, const char* name) {
    auto& f = d.mobys.at(frame);
    auto it = f.find(Uid(name));
    EXPECT_NE(it, f.end()) << name;
    return it == f.end() ? DumpLine{} : it->second;
  };
  for (const char* c : {"yard controller", "doomed controller"}) {
    EXPECT_EQ(at(150, c).cls, "EnemyController");
    EXPECT_EQ(at(150, c).state, 1u) << c;
  }
  EXPECT_EQ(at(150, "nurse wanderer").state, 4u);
  EXPECT_EQ(at(150, "nurse idle").state, 3u);
  const DumpLine a60 = at(60, "nurse attacker"), a150 = at(150, "nurse attacker");
  EXPECT_TRUE(a150.state == 6 || a150.state == 9) << a150.state;
  auto dist = [&](int frame, const DumpLine& l) {
    const auto& h = d.hero.at(frame);
    return std::hypot(l.x - h[0], l.z - h[2]);
  };
  EXPECT_TRUE(dist(150, a150) <= 3.0f || dist(150, a150) < dist(60, a60)) << dist(60, a60) << " " << dist(150, a150);
  EXPECT_EQ(at(150, "nurse doomed").flags & 1u, 0u) << "the doomed nurse is inactive";
}

// The demo's heavy torso, sentry turret and its trigger with a neutral pad: the torso is held by
// its wave until the timer after the empty first wave, then fights; the turret sleeps until its
// wave wakes it and then fires; the trigger moves along its path.
TEST(EnemiesRun, TheDemoTorsoTurretAndTriggerWakeAndFight) {
  RunResult r = RunDemo("--frames 181 --moby-dump 20,30,90,100-129,180");
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(r.output.find("Unable to create moby"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find(" warnings, 0 fatal"), std::string::npos) << r.output;
  // None of them is refused or misses a link (a full shot reserve only loses shots).
  EXPECT_FALSE(std::regex_search(r.output, std::regex("warning: (HeavyTorso01|SecurityTurret01|SentryTurret01Trigger) ")))
      << r.output;
  const Dump d = Parse(r.output);
  auto at = [&](int frame, const char* name) {
    auto fr = d.mobys.find(frame);
    if (fr == d.mobys.end()) {
      ADD_FAILURE() << "no dump at " << frame;
      return DumpLine{};
    }
    auto it = fr->second.find(Uid(name));
    EXPECT_NE(it, fr->second.end()) << name << " at " << frame;
    return it == fr->second.end() ? DumpLine{} : it->second;
  };
  const DumpLine t30 = at(30, "torso one"), t90 = at(90, "torso one"), t180 = at(180, "torso one");
  EXPECT_EQ(t30.cls, "HeavyTorso01");
  EXPECT_EQ(t30.flags & 0x420u, 0x420u) << std::hex << t30.flags;
  EXPECT_EQ(t90.flags & 0x420u, 0u) << std::hex << t90.flags;
  EXPECT_GE(t180.state, 10u);
  EXPECT_LE(t180.state, 14u);
  // The turret's wave waits for the hero on the hazard patch, which this still pad never reaches
  // (crates_run_test and the demo test see it wake and fire).
  EXPECT_EQ(at(20, "turret one").state, 1u);
  EXPECT_EQ(at(129, "turret one").state, 1u);
  bool shot = false;
  for (int f = 100; f <= 129; ++f) {
    auto fr = d.mobys.find(f);
    if (fr == d.mobys.end()) continue;
    for (const auto& [uid, line] : fr->second) shot = shot || (line.cls == "SentryTurret01Shot" && (line.flags & 1u));
  }
  EXPECT_FALSE(shot) << "no shot between frames 100 and 129";
  const DumpLine g30 = at(30, "turret trigger"), g90 = at(90, "turret trigger");
  EXPECT_TRUE(g90.state == 0 || g90.state == 3) << g90.state;
  EXPECT_GT(std::hypot(g90.x - g30.x, g90.z - g30.z), 1.0f);
}

TEST(EnemiesRun, TheMobyDumpOptionRefusesBadLists) {
  for (const char* bad : {"", "0", "5-3", "a", "1,,2", "7-"}) {
    RunResult r = RunLauncher(std::string("--moby-dump '") + bad + "'");
    EXPECT_EQ(r.status, 2) << bad;
    EXPECT_NE(r.output.find("--moby-dump takes frames and ranges"), std::string::npos) << bad << r.output;
  }
}

}  // namespace
