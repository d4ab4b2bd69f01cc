// A 480 x 272 picture like a frame of play, for the display's tests and benchmark: a sky that
// darkens to the horizon, lit chequered ground, flat-shaded boxes and a patch of fine texture.
#pragma once
#include <cstdint>

namespace testpicture {

// Paints into 32-bit pixels (0xAABBGGRR) of the given stride.
inline void Paint(uint32_t* pixels, int stride) {
  uint32_t seed = 2024;
  for (int y = 0; y < 272; y++) {
    for (int x = 0; x < 480; x++) {
      uint32_t r, g, b;
      if (y < 110) {
        r = 40 + y / 2;
        g = 90 + y / 3;
        b = 200 - y / 4;
      } else {
        const uint32_t light = 120 + uint32_t(y - 110) * 3 / 4 - uint32_t(x) / 8;
        const bool dark = ((x / 32) + (y / 16)) & 1;
        r = g = light - (dark ? 40 : 0);
        b = r / 2;
      }
      for (int k = 0; k < 4; k++) {
        const int bx = 40 + k * 110, by = 150 - k * 10;
        if (x >= bx && x < bx + 70 && y >= by && y < by + 60) {
          r = 60 + k * 40;
          g = 180 - k * 30 - (x - bx);
          b = 90;
        }
      }
      if (x >= 300 && x < 380 && y >= 40 && y < 90) {
        seed = seed * 1103515245u + 12345u;
        r = (seed >> 16) & 255;
        g = (seed >> 8) & 255;
        b = seed >> 24;
      }
      pixels[y * stride + x] = 0xFF000000u | (b & 255) << 16 | (g & 255) << 8 | (r & 255);
    }
  }
}

}  // namespace testpicture
