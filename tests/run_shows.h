// The run tests of the README's lists (the demo and the tour): a table of shows checked against
// one run's printed output, the same frames from a second run, and the run's shown frames checked
// for washed-out stretches.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "platform/display/png_reader.h"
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

// ---- Washed-out pictures --------------------------------------------------------------------------

// A washed-out picture: its mean brightness is 225 or more of 255, or one colour (a cell of 16 x 16
// x 16 levels) covers three quarters of it and that colour is not black (the mean brightness is
// above 40: a black screen is the game's own look between scenes).
inline bool IsWashed(const pngread::Picture& p) {
  const size_t n = size_t(p.width) * p.height;
  if (n == 0) return false;
  const size_t step = p.pixels.size() / n;
  std::vector<uint32_t> cells(4096, 0);
  int64_t light = 0;
  for (size_t i = 0; i < n; ++i) {
    const uint8_t* px = &p.pixels[i * step];
    light += px[0] * 299 + px[1] * 587 + px[2] * 114;
    ++cells[size_t(px[0] / 16) * 256 + size_t(px[1] / 16) * 16 + size_t(px[2] / 16)];
  }
  const double mean = double(light) / 1000.0 / double(n);
  uint32_t top = 0;
  for (uint32_t c : cells) top = std::max(top, c);
  return mean >= 225.0 || (double(top) / double(n) >= 0.75 && mean > 40.0);
}

// Frames a list's own step shows in one colour over the whole screen (a fade), with that step.
struct FullScreenColour {
  int first, last;  // shown frames, both included
  const char* step;
};

// A stretch of washed frames: from its first washed frame to the frame before the next picture
// that is not washed.
struct Stretch {
  int first, last;
};

// The washed stretches longer than `longest` frames of a run whose frames were looked at every
// `every` frames (`washed`: frame number and whether it is washed out, in order), leaving out those
// wholly inside one of `allowed`. A stretch lasts from its first washed frame to the frame before
// the next one looked at.
inline std::vector<Stretch> LongStretches(const std::vector<std::pair<int, bool>>& washed, int every, int longest,
                                          const std::vector<FullScreenColour>& allowed) {
  std::vector<Stretch> stretches;
  int start = -1, last = -1;
  auto close = [&] {
    if (start < 0) return;
    const Stretch s{start, last + every - 1};
    bool inFade = false;
    for (const FullScreenColour& f : allowed) inFade |= s.first >= f.first && s.last <= f.last;
    if (s.last - s.first + 1 > longest && !inFade) stretches.push_back(s);
    start = -1;
  };
  for (const auto& [n, w] : washed) {
    if (!w) {
      close();
      continue;
    }
    if (start < 0) start = n;
    last = n;
  }
  close();
  return stretches;
}

// The PNG frames (frameNNNNN.png) in `dir`, each with whether it is washed out; a frame that
// cannot be read, or two frames further apart than `every` (a stretch nobody looked at), is an
// error.
inline std::vector<std::pair<int, bool>> WashedFrames(const std::string& dir, int every, std::string* error) {
  std::vector<int> numbers;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(dir, ec)) {
    int n = 0;
    if (std::sscanf(e.path().filename().c_str(), "frame%d.png", &n) == 1) numbers.push_back(n);
  }
  std::sort(numbers.begin(), numbers.end());
  std::vector<std::pair<int, bool>> out;
  for (size_t i = 0; i < numbers.size(); ++i) {
    const int n = numbers[i];
    if (i > 0 && n - numbers[i - 1] != every) {
      *error = dir + ": frames " + std::to_string(numbers[i - 1]) + " and " + std::to_string(n) + " are not " +
               std::to_string(every) + " frames apart";
      return {};
    }
    char name[32];
    std::snprintf(name, sizeof name, "/frame%05d.png", n);
    pngread::Picture p;
    if (!pngread::ReadFile(dir + name, &p, error)) {
      *error = dir + name + ": " + *error;
      return {};
    }
    out.emplace_back(n, IsWashed(p));
  }
  return out;
}

// The run's frames in `dir`, written every `every` frames, hold no washed stretch longer than a
// second (30 frames) outside the list's own full-screen colours.
inline void ExpectNoWashedStretch(const std::string& dir, int every, const std::vector<FullScreenColour>& allowed) {
  std::string error;
  const std::vector<std::pair<int, bool>> frames = WashedFrames(dir, every, &error);
  ASSERT_TRUE(error.empty()) << error;
  EXPECT_FALSE(frames.empty()) << "no frames in " << dir;
  for (const Stretch& s : LongStretches(frames, every, 30, allowed)) ADD_FAILURE() << "frames " << s.first << " to " << s.last << " washed out";
}

}  // namespace runshows
