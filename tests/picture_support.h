// For the whole-program tests that read the shown frames: the source folder and pixel colours.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/display/png_reader.h"

namespace picturetest {

inline std::string SourceDir() {
  std::string f = __FILE__;
  return f.substr(0, f.rfind("/tests/"));
}

struct Rgb {
  int r, g, b;
};
inline Rgb At(const pngread::Picture& p, int x, int y) {
  const uint8_t* px = &p.pixels[(size_t(y) * p.width + x) * 3];
  return {px[0], px[1], px[2]};
}
inline bool Near(Rgb a, Rgb b, int tolerance) {
  return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

// Frame n of a run's --png-dir folder.
inline pngread::Picture ReadFrame(const std::string& dir, int n) {
  char name[64];
  std::snprintf(name, sizeof name, "/frame%05d.png", n);
  pngread::Picture p;
  std::string error;
  size_t size = 0;
  EXPECT_TRUE(pngread::ReadFile(dir + name, &p, &error, &size)) << error;
  return p;
}
// Pixels of b inside the rectangle (x1 and y1 excluded) that differ from a by more than 40 in some
// channel.
inline int Differing(const pngread::Picture& a, const pngread::Picture& b, int x0 = 0, int y0 = 0, int x1 = 480,
                     int y1 = 272) {
  int n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      const Rgb p = At(a, x, y), q = At(b, x, y);
      n += std::abs(p.r - q.r) > 40 || std::abs(p.g - q.g) > 40 || std::abs(p.b - q.b) > 40;
    }
  return n;
}

}  // namespace picturetest
