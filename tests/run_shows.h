// The run tests of the README's lists (the demo and the tour): a table of shows checked against
// one run's printed output, and the same frames from a second run.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include "tests/run_launcher.h"
#include "tools/wadtool/wadwriter.h"

namespace runshows {

// How a show is proven (each list uses the kinds it needs):
//  kLine:  a line of the run matches the pattern;
//  kHero:  the hero line's states hold the given states in this order (others between them);
//  kMoby:  a placed moby (by name) of the class shows one of the given type states at some dump;
//  kAway:  the show is not in the scripted run; the named whole-program test plays and checks it;
//  kOut:   the placed moby (by name) is out of play (not active) at the moby dump of the row's frame;
//  kStay:  the hero stands at the moby dump of the row's last frame where he stood at its frame;
//  kState: the placed moby (by name) is in play and in the given state at that dump.
enum Kind { kLine, kHero, kMoby, kAway, kOut, kStay, kState };

// A placed moby's uid as the moby dump prints it ("<0x...>").
inline std::string DumpUid(const std::string& name) {
  char uid[16];
  std::snprintf(uid, sizeof uid, "<0x%08X>", wadw::NameSignature(name));
  return uid;
}

// Checks every row of a list's table against the run's output: the kLine and kHero rows here,
// every other row by `other`(row).
template <class Show, size_t N, class Other>
void ExpectShows(const Show (&shows)[N], const std::string& output, Other other) {
  std::vector<int> hero;
  std::string trail;
  ASSERT_TRUE(HeroStates(output, &hero, &trail)) << output;
  for (const Show& s : shows) {
    SCOPED_TRACE(s.show);
    if (s.kind == kLine)
      EXPECT_TRUE(std::regex_search(output, std::regex(s.what))) << s.what;
    else if (s.kind == kHero)
      EXPECT_TRUE(InOrder(hero, s.states)) << trail;
    else
      other(s);
  }
}

// Two runs show the same frames: as many, with the same hash.
inline void ExpectSameFrames(const RunResult& a, const RunResult& b) {
  const std::regex hash("launcher: run 1: frame hash ([0-9a-f]{16}) over ([0-9]+) shown frames");
  std::smatch ha, hb;
  ASSERT_TRUE(std::regex_search(a.output, ha, hash)) << a.output;
  ASSERT_TRUE(std::regex_search(b.output, hb, hash)) << b.output;
  EXPECT_EQ(ha[2].str(), hb[2].str()) << "frames shown";
  EXPECT_EQ(ha[1].str(), hb[1].str()) << "the run hash";
}

}  // namespace runshows
