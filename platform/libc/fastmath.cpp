// The fast cosine of the platform (see fastmath.h).
#include "platform/libc/fastmath.h"

#include <cmath>

extern "C" float FMATH_Cos(float x) {
  // 2 pi in two parts, the first with few bits so that whole turns times it are exact.
  constexpr float kTwoPiHigh = 6.28125f;
  constexpr float kTwoPiLow = 1.9353072e-3f;
  constexpr float kInvTwoPi = 0.15915494f;
  constexpr float kPi = 3.1415927f;
  constexpr float kHalfPi = 1.5707964f;
  if (!(x == x)) return x;  // NaN passes through
  float turns = std::nearbyint(x * kInvTwoPi);
  float a = std::fabs((x - turns * kTwoPiHigh) - turns * kTwoPiLow);  // [0, pi] but for rounding
  float sign = 1.0f;
  if (a > kHalfPi) {
    a = kPi - a;
    sign = -1.0f;
  }
  if (a < 0.0f) a = -a;
  float z = a * a;
  float p = 1.0f / 479001600.0f;
  p = p * z - 1.0f / 3628800.0f;
  p = p * z + 1.0f / 40320.0f;
  p = p * z - 1.0f / 720.0f;
  p = p * z + 1.0f / 24.0f;
  p = p * z - 0.5f;
  p = p * z + 1.0f;
  return sign * p;
}
