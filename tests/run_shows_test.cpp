// test-labels: demo tour
// The picture check of the run tests: which pictures count as washed out, and which stretches of
// them are too long.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "tests/run_shows.h"

namespace {

// A 100 x 100 picture of `rest` with its first `share` pixels (of 10000) in `first`.
pngread::Picture Picture(int share, uint8_t first[3], uint8_t rest[3]) {
  // IsWashed works out its bytes per pixel from the buffer size: 30000 bytes over 100 x 100 pixels
  // give 3, so exactly three bytes must go in for each pixel.
  pngread::Picture p;
  p.width = p.height = 100;
  for (int i = 0; i < 10000; ++i) {
    const uint8_t* c = i < share ? first : rest;
    p.pixels.insert(p.pixels.end(), c, c + 3);
  }
  return p;
}

TEST(RunPictures, WashedOutIsBrightOrOneColourThatIsNotBlack) {
  struct Case {
    const char* what;
    int share;
    uint8_t first[3], rest[3];
    bool washed;
  };
  // A share of 10000 leaves `rest` unused. Mean 40 stays unwashed because the limit must be
  // exceeded. Cyan's mean is about 212, below 225, so only the one-colour rule can catch it. In
  // the last two rows green 222 falls in level 13 and 230 or 226 in level 14, so each cell holds
  // half, and the means, about 227.1 and 224.8, decide.
  const Case cases[] = {
      {"white", 10000, {255, 255, 255}, {0, 0, 0}, true},
      {"black", 10000, {0, 0, 0}, {0, 0, 0}, false},
      {"near black (mean 40)", 10000, {40, 40, 40}, {0, 0, 0}, false},
      {"one cyan", 10000, {112, 255, 255}, {0, 0, 0}, true},
      {"cyan over three quarters", 7500, {112, 255, 255}, {0, 0, 90}, true},
      {"cyan over less than three quarters", 7499, {112, 255, 255}, {0, 0, 90}, false},
      // Two colours, neither over three quarters, mean brightness 225 and a little below it.
      {"light, two colours", 5000, {230, 230, 230}, {226, 222, 230}, true},
      {"a little less light", 5000, {226, 226, 226}, {226, 222, 226}, false},
  };
  for (const Case& c : cases) {
    // Picture takes pointers to non-const bytes, which the arrays of a const Case cannot give.
    uint8_t first[3] = {c.first[0], c.first[1], c.first[2]}, rest[3] = {c.rest[0], c.rest[1], c.rest[2]};
    EXPECT_EQ(runshows::IsWashed(Picture(c.share, first, rest)), c.washed) << c.what;
  }
}

TEST(RunPictures, OnlyStretchesLongerThanASecondOutsideTheAllowedColoursCount) {
  using Frames = std::vector<std::pair<int, bool>>;
  auto frames = [](int from, int to, std::vector<int> washed) {
    Frames out;
    // The step must equal the `every` of 10 passed to LongStretches below.
    for (int n = from; n <= to; n += 10)
      out.emplace_back(n, std::find(washed.begin(), washed.end(), n) != washed.end());
    return out;
  };
  const std::vector<runshows::FullScreenColour> fade = {{200, 260, "a fade"}};
  struct Case {
    const char* what;
    Frames seen;
    std::vector<runshows::FullScreenColour> allowed;
    std::vector<std::pair<int, int>> stretches;
  };
  // Each stretch ends 9 frames after its last washed one: 20 to 40 gives 20-49, exactly 30 and not
  // too long. Washed up to 250 ends at 259, inside the fade; up to 260 ends at 269, so the whole
  // stretch is reported.
  const Case cases[] = {
      {"three washed frames are 30 frames", frames(0, 100, {20, 30, 40}), {}, {}},
      {"four are 40", frames(0, 100, {20, 30, 40, 50}), {}, {{20, 59}}},
      {"a stretch at the end of the run", frames(0, 100, {70, 80, 90, 100}), {}, {{70, 109}}},
      {"two stretches", frames(0, 200, {0, 10, 20, 30, 100, 110, 120, 130, 140}), {}, {{0, 39}, {100, 149}}},
      {"a stretch within the allowed frames", frames(150, 300, {200, 210, 220, 230, 240, 250}), fade, {}},
      {"a stretch running past them", frames(150, 300, {220, 230, 240, 250, 260}), fade, {{220, 269}}},
  };
  for (const Case& c : cases) {
    std::vector<std::pair<int, int>> got;
    // Stretch has no equality operator, so the results are compared as pairs.
    for (const runshows::Stretch& s : runshows::LongStretches(c.seen, 10, 30, c.allowed)) got.emplace_back(s.first, s.last);
    EXPECT_EQ(got, c.stretches) << c.what;
  }
}

}  // namespace
