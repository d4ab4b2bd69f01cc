// test-labels: maths camera
#include "platform/libc/fastmath.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Samples steps + 1 evenly spaced points with both ends included; each is worked out in double and
// then rounded to the float that both cosines receive.
float MaxError(double from, double to, int steps) {
  float worst = 0.0f;
  for (int i = 0; i <= steps; ++i) {
    float x = float(from + (to - from) * i / steps);
    worst = std::fmax(worst, std::fabs(FMATH_Cos(x) - std::cos(x)));
  }
  return worst;
}

// The bounds documented in fastmath.h.
TEST(FastCos, StaysWithinItsDocumentedErrorOfCosf) {
  EXPECT_LT(MaxError(-2.0 * M_PI, 2.0 * M_PI, 400000), 2.2e-7f);
  EXPECT_LT(MaxError(-1000.0, 1000.0, 400000), 2.5e-7f);
}

TEST(FastCos, KeyAnglesAndSymmetry) {
  EXPECT_EQ(FMATH_Cos(0.0f), 1.0f);
  EXPECT_NEAR(FMATH_Cos(3.1415927f), -1.0f, 1e-7f);
  EXPECT_NEAR(FMATH_Cos(1.5707964f), 0.0f, 1e-7f);
  // Exact equality can hold because the reduction rounds x and -x to opposite turns, and fabs then
  // drops the sign.
  for (float x : {0.3f, 1.2f, 2.9f, 4.0f, 7.5f}) EXPECT_EQ(FMATH_Cos(x), FMATH_Cos(-x)) << x;
  EXPECT_TRUE(std::isnan(FMATH_Cos(NAN)));
}

}  // namespace
