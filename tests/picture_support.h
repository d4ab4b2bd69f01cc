// For the whole-program tests that read the shown frames: the source folder and pixel colours.
#pragma once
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

}  // namespace picturetest
