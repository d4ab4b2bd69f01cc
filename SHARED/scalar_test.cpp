// test-labels: maths
#include "SHARED/scalar.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "SHARED/maths_test_util.h"
#include "platform/libc/rand.h"

namespace {

using mtest::Rng;

float Ulp(float x) { return std::nextafter(std::fabs(x), INFINITY) - std::fabs(x); }

TEST(MathACos, KnownValuesAndNoNaNJustOutsideTheDomain) {
  EXPECT_EQ(MATH_ACos(1.0f), 0.0f);
  EXPECT_FLOAT_EQ(MATH_ACos(0.0f), MATH_HALF_PI);
  EXPECT_FLOAT_EQ(MATH_ACos(-1.0f), MATH_PI);
  EXPECT_NEAR(MATH_ACos(0.5f), 1.0471976f, 1e-6f);
  EXPECT_NEAR(MATH_ACos(0.9f), std::acos(0.9f), 1e-6f);  // the asin(sqrt(1 - x²)) form
  EXPECT_EQ(MATH_ACos(1.0000001f), 0.0f);
  EXPECT_FLOAT_EQ(MATH_ACos(-1.0000001f), MATH_PI);
}

TEST(MathCubeRoot, KnownValues) {
  EXPECT_NEAR(MATH_CubeRoot(8.0f), 2.0f, Ulp(2.0f));
  EXPECT_NEAR(MATH_CubeRoot(1000.0f), 10.0f, Ulp(10.0f));
  EXPECT_NEAR(MATH_CubeRoot(0.125f), 0.5f, Ulp(0.5f));
  EXPECT_NEAR(MATH_CubeRoot(0.0f), 1.8e-13f, 0.1e-13f);  // zero is not special
}

TEST(MathCubeRoot, WithinTwoUlpsAcrossExponentsAndMantissas) {
  // Every residue of the exponent modulo 3, and mantissas up to the largest (where the rational
  // approximation comes closest to 1).
  for (int e = -40; e <= 40; e++) {
    for (float mant : {1.0f, 1.2345f, 1.5f, 1.9f, 1.99999988f}) {
      float x = std::ldexp(mant, e);
      float expect = static_cast<float>(std::cbrt(static_cast<double>(x)));
      EXPECT_NEAR(MATH_CubeRoot(x), expect, 2.0f * Ulp(expect)) << x;
    }
  }
}

TEST(MathSolveCubic, RealRootsOfTheExamples) {
  EXPECT_NEAR(MATH_SolveCubic(-6.0f, 11.0f, -6.0f), 1.0f, 1e-5f);  // (x-1)(x-2)(x-3): the smallest
  EXPECT_NEAR(MATH_SolveCubic(-2.0f, 1.0f, -2.0f), 2.0f, 1e-5f);   // (x-2)(x²+1): Cardano branch
  EXPECT_NEAR(MATH_SolveCubic(0.0f, 0.0f, -8.0f), 2.0f, 1e-5f);    // x³ = 8
}

TEST(MathSolveCubic, ThreeNearlyEqualRootsStayNearThem) {
  // x³ - 0.003 x has roots 0 and +-0.0548 and falls in the one-root branch with q and r tiny.
  float x = MATH_SolveCubic(0.0f, -0.003f, 0.0f);
  EXPECT_LT(std::fabs(x * x * x - 0.003f * x), 1e-4f) << x;
  // Shifted by 5: (y - 5)³ - 0.003 (y - 5).
  float y = MATH_SolveCubic(-15.0f, 75.0f - 0.003f, -125.0f + 0.015f);
  EXPECT_NEAR(y, 5.0f, 0.1f);
}

TEST(MathSolveQuartic, RootCountsAndOrder) {
  float roots[4] = {9, 9, 9, 9};
  EXPECT_EQ(MATH_SolveQuartic(roots, 0.0f, 3.0f, 0.0f, 2.0f), 0);  // (x²+1)(x²+2)
  // (x+2)(x-0.5)(x-1.5)(x-4) = x⁴ - 4x³ - 3.25x² + 14.5x - 6
  ASSERT_EQ(MATH_SolveQuartic(roots, -4.0f, -3.25f, 14.5f, -6.0f), 4);
  const float expect[4] = {4.0f, -2.0f, 0.5f, 1.5f};
  for (int i = 0; i < 4; i++) EXPECT_NEAR(roots[i], expect[i], 0.01f) << i;
}

// Two real roots and a complex pair, as a swept sphere test meets them: the resolvent has one
// real root and the roots come out accurate.
TEST(MathSolveQuartic, RootsOfRandomQuarticsWithOneRealPair) {
  Rng rng(5);
  for (int n = 0; n < 300; n++) {
    double r0 = rng.Uniform(-3, 3), r1 = rng.Uniform(-3, 3);
    double re = rng.Uniform(-3, 3), im = rng.Uniform(0.3f, 3);
    // (x - r0)(x - r1)(x² - 2 re x + re² + im²)
    double s = r0 + r1, pr = r0 * r1, u = -2 * re, w = re * re + im * im;
    double a = u - s, b = w - s * u + pr, c = -s * w + pr * u, d = pr * w;
    float roots[4];
    ASSERT_EQ(MATH_SolveQuartic(roots, float(a), float(b), float(c), float(d)), 2) << "case " << n;
    float lo = std::fmin(roots[0], roots[1]), hi = std::fmax(roots[0], roots[1]);
    EXPECT_NEAR(lo, std::fmin(r0, r1), 2e-3) << "case " << n;
    EXPECT_NEAR(hi, std::fmax(r0, r1), 2e-3) << "case " << n;
  }
}

// Four real roots, among them pairs that nearly cancel (where Ferrari's formulas lose most):
// every root reported lies on a real root.
TEST(MathSolveQuartic, RootsOfRandomQuarticsWithFourRealRoots) {
  Rng rng(8);
  int found = 0;
  for (int n = 0; n < 300; n++) {
    double r[4] = {rng.Uniform(-3, 3), rng.Uniform(-3, 3), rng.Uniform(-3, 3), rng.Uniform(-3, 3)};
    double a = -(r[0] + r[1] + r[2] + r[3]);
    double b = r[0] * r[1] + r[0] * r[2] + r[0] * r[3] + r[1] * r[2] + r[1] * r[3] + r[2] * r[3];
    double c = -(r[0] * r[1] * r[2] + r[0] * r[1] * r[3] + r[0] * r[2] * r[3] + r[1] * r[2] * r[3]);
    double d = r[0] * r[1] * r[2] * r[3];
    float roots[4];
    int32_t count = MATH_SolveQuartic(roots, float(a), float(b), float(c), float(d));
    found += count;
    for (int i = 0; i < count; i++) {
      double best = 1e9;
      for (double ri : r) best = std::fmin(best, std::fabs(roots[i] - ri));
      EXPECT_LT(best, 2e-3) << "case " << n << ": " << roots[i];
    }
  }
  EXPECT_GT(found, 900);
}

TEST(MathSolveQuartic, NoRootsForTwoComplexPairs) {
  Rng rng(9);
  for (int n = 0; n < 300; n++) {
    // (x² - 2 u1 x + u1² + v1²)(x² - 2 u2 x + u2² + v2²)
    double u1 = rng.Uniform(-3, 3), v1 = rng.Uniform(0.2f, 3), u2 = rng.Uniform(-3, 3), v2 = rng.Uniform(0.2f, 3);
    double b1 = -2 * u1, c1 = u1 * u1 + v1 * v1, b2 = -2 * u2, c2 = u2 * u2 + v2 * v2;
    float roots[4];
    EXPECT_EQ(MATH_SolveQuartic(roots, float(b1 + b2), float(c1 + c2 + b1 * b2), float(b1 * c2 + b2 * c1),
                                float(c1 * c2)),
              0)
        << "case " << n;
  }
}

TEST(MathSolveQuartic, ResolventRoundedBelowZeroStillFindsTheRoots) {
  // (x² - 1)(x² - 4): the smallest resolvent root z = -2.5 gives 2z - p = 0 exactly, and the
  // cubic's rounding carries it below 0. Those roots are real all the same.
  float p = -5.0f, r = 4.0f;
  float z = MATH_SolveCubic(-0.5f * p, -r, 0.5f * r * p);
  ASSERT_LT(2.0f * z - p, 0.0f);
  float roots[4];
  ASSERT_EQ(MATH_SolveQuartic(roots, 0.0f, -5.0f, 0.0f, 4.0f), 4);
  std::sort(roots, roots + 4);
  const float expect[4] = {-2.0f, -1.0f, 1.0f, 2.0f};
  for (int i = 0; i < 4; i++) EXPECT_NEAR(roots[i], expect[i], 1e-5f);
  // A clearly negative 2z - p still means no real roots: (x² + 1)².
  EXPECT_EQ(MATH_SolveQuartic(roots, 0.0f, 2.0f, 0.0f, 1.0f), 0);
}

// The exact solution of x'' + c1 x' + c0 x = 0 over dt from (x0, v0), by numerical integration
// in double precision.
void ExactStep(double c1, double c0, double dt, double x0, double v0, double* x, double* v) {
  const int steps = 200000;
  double h = dt / steps;
  double px = x0, pv = v0;
  for (int i = 0; i < steps; i++) {  // classic Runge-Kutta
    auto acc = [&](double xx, double vv) { return -c1 * vv - c0 * xx; };
    double k1x = pv, k1v = acc(px, pv);
    double k2x = pv + 0.5 * h * k1v, k2v = acc(px + 0.5 * h * k1x, pv + 0.5 * h * k1v);
    double k3x = pv + 0.5 * h * k2v, k3v = acc(px + 0.5 * h * k2x, pv + 0.5 * h * k2v);
    double k4x = pv + h * k3v, k4v = acc(px + h * k3x, pv + h * k3v);
    px += h / 6 * (k1x + 2 * k2x + 2 * k3x + k4x);
    pv += h / 6 * (k1v + 2 * k2v + 2 * k3v + k4v);
  }
  *x = px;
  *v = pv;
}

void ExpectMatrixReproduces(const float* m, double c1, double c0, double dt) {
  for (auto [x0, v0] : {std::pair{1.0, 0.0}, std::pair{0.0, 1.0}, std::pair{-0.5, 3.0}}) {
    double x, v;
    ExactStep(c1, c0, dt, x0, v0, &x, &v);
    EXPECT_NEAR(m[0] * x0 + m[1] * v0, x, 1e-5 * (1 + std::fabs(x)));
    EXPECT_NEAR(m[2] * x0 + m[3] * v0, v, 1e-4 * (1 + std::fabs(v)));
  }
}

TEST(MathSpring, StepMatricesAreIdentityAtZeroStep) {
  float m[4];
  MATH_SpringMatrixOverdamped(m, 20.0f, 30.0f, 0.0f);
  EXPECT_NEAR(m[0], 1.0f, 1e-6f);
  EXPECT_NEAR(m[1], 0.0f, 1e-6f);
  EXPECT_NEAR(m[2], 0.0f, 1e-4f);
  EXPECT_NEAR(m[3], 1.0f, 1e-6f);
  MATH_SpringMatrixUnderdamped(m, 62.8319f, 20.0f, 0.0f);
  EXPECT_FLOAT_EQ(m[0], 1.0f);
  EXPECT_EQ(m[1], 0.0f);
  EXPECT_EQ(m[2], 0.0f);
  EXPECT_FLOAT_EQ(m[3], 1.0f);
}

TEST(MathSpring, StepMatricesReproduceTheSpringEquation) {
  float m[4];
  const double dt = 1.0 / 30.0;
  // Overdamped: x'' + D x' + w² x with D = sqrt(s² + 4w²).
  MATH_SpringMatrixOverdamped(m, 20.0f, 30.0f, float(dt));
  ExpectMatrixReproduces(m, std::sqrt(30.0 * 30.0 + 4 * 400.0), 400.0, dt);
  // Underdamped: x'' + b x' + (b²/4 + w²) x.
  MATH_SpringMatrixUnderdamped(m, 62.8319f, 20.0f, float(dt));
  ExpectMatrixReproduces(m, 20.0, 100.0 + 62.8319 * 62.8319, dt);
}

TEST(MathSpring, CriticalLimitsStayFinite) {
  float m[4];
  const double dt = 1.0 / 30.0;
  MATH_SpringMatrixOverdamped(m, 5.0f, 0.0f, float(dt));  // no spread: critically damped
  ExpectMatrixReproduces(m, 10.0, 25.0, dt);
  MATH_SpringMatrixUnderdamped(m, 0.0f, 10.0f, float(dt));  // no oscillation
  ExpectMatrixReproduces(m, 10.0, 25.0, dt);
}

TEST(MathParkMiller, SinglePrecisionSuccessor) {
  struct Case {
    float x, expect;
  } cases[] = {
      {1.0f, 16807.0f},
      {16807.0f, 282475264.0f},     // 282475249 rounded to float
      {127778.0f, 81199.0f},        // one step of the high part
      {1327730.0f, 840321664.0f},   // 840321640 rounded
      {127773010.0f, 2701544.0f},   // negative before the absolute value
      {2147483647.0f, 336140.0f},
  };
  for (const Case& c : cases) EXPECT_EQ(MATH_ParkMillerStep(c.x), c.expect) << c.x;
}

TEST(MathRandomDirections, UnitVectorFromTwoValues) {
  Rng rng(9);
  for (int i = 0; i < 100; i++) {
    float h = float(rng.Next() >> 1), r = float(rng.Next() >> 1);
    VEC3 v;
    float c = MATH_RandomUnitVector(&v, h, r);
    EXPECT_NEAR(V3LenSq(v), 1.0f, 1e-5f);
    EXPECT_NEAR(v.z, h * 0x1p-30f - 1.0f, 1e-6f);
    EXPECT_FLOAT_EQ(c, std::cos(MATH_AngleFromRand(r)));
  }
  VEC3 v;
  MATH_RandomUnitVector(&v, 0.0f, 0.0f);
  EXPECT_VEC3_NEAR(v, (VEC3{0, 0, -1}), 1e-6f);
}

TEST(MathRandomDirections, VectorInConeKeepsItsAngleToTheAxis) {
  Rng rng(10);
  for (int i = 0; i < 100; i++) {
    VEC3 axis = i == 0 ? VEC3{0, 1, 0} : i == 1 ? VEC3{0, -1, 0} : rng.Unit();
    float k = rng.Uniform(-1, 1), phi = rng.Uniform(-3.1f, 3.1f);
    VEC3 v;
    EXPECT_FLOAT_EQ(MATH_RandomVectorInCone(&v, &axis, k, phi), k * k);
    EXPECT_NEAR(V3LenSq(v), 1.0f, 1e-5f);
    EXPECT_NEAR(V3Dot(v, axis), k, 1e-5f);
  }
  // Turning phi moves the vector around the axis.
  VEC3 axis{0, 0, 1}, a, b;
  MATH_RandomVectorInCone(&a, &axis, 0.0f, 0.0f);
  MATH_RandomVectorInCone(&b, &axis, 0.0f, MATH_HALF_PI);
  EXPECT_NEAR(V3Dot(a, b), 0.0f, 1e-5f);
}

TEST(MathRandomDirections, PerpendicularPairDrawsOneValue) {
  Rng rng(12);
  for (int i = 0; i < 50; i++) {
    VEC3 dir = i == 0 ? VEC3{0, 1, 0} : rng.Unit(), u, w;
    plat::ResetRand();
    MATH_RandomPerpendicularPair(&u, &w, &dir);
    int next = rand();
    plat::ResetRand();
    rand();
    EXPECT_EQ(rand(), next) << "exactly one draw";
    EXPECT_NEAR(V3LenSq(u), 1.0f, 1e-5f);
    EXPECT_NEAR(V3LenSq(w), 1.0f, 1e-5f);
    EXPECT_NEAR(V3Dot(u, dir), 0.0f, 1e-5f);
    EXPECT_NEAR(V3Dot(w, dir), 0.0f, 1e-5f);
    EXPECT_NEAR(V3Dot(u, w), 0.0f, 1e-5f);
  }
}

class MathRandomPoints : public ::testing::Test {
 protected:
  // The first values of the sequence, read ahead; then back to its start.
  void SetUp() override {
    plat::ResetRand();
    for (float& d : draws) d = float(rand());
    plat::ResetRand();
  }
  float draws[4];
};

TEST_F(MathRandomPoints, CirclePointsFromOneDrawEach) {
  float r0 = draws[0], r1 = draws[1];
  VEC2 p;
  float c = MATH_RandomUnitCircle(&p);
  float theta = MATH_AngleFromRand(r0);
  EXPECT_FLOAT_EQ(c, std::cos(theta));
  EXPECT_FLOAT_EQ(p.x, std::cos(theta));
  EXPECT_NEAR(p.y, std::sin(theta), 1e-6f);
  MATH_RandomCirclePoint(&p, 3.0f);
  EXPECT_NEAR(p.x, 3.0f * std::cos(MATH_AngleFromRand(r1)), 1e-5f);
  EXPECT_NEAR(p.y, 3.0f * std::sin(MATH_AngleFromRand(r1)), 1e-5f);
}

TEST_F(MathRandomPoints, AnnulusRadiusFollowsTheSameDrawAsItsAngle) {
  float r[2] = {draws[0], draws[1]};
  for (float rv : r) {
    VEC2 p;
    MATH_RandomAnnulusPoint(&p, 2.0f, 5.0f);
    float radius = std::sqrt(p.x * p.x + p.y * p.y);
    EXPECT_NEAR(radius, 2.0f + MATH_RAND_UNIT * MATH_ParkMillerStep(rv) * 3.0f, 1e-5f);
    EXPECT_NEAR(std::atan2(p.y, p.x), MATH_AngleFromRand(rv), 1e-5f);
  }
}

TEST_F(MathRandomPoints, RingPointAndTiltStayInTheirRanges) {
  for (int i = 0; i < 100; i++) {
    VEC2 p, tilt;
    float c = MATH_RandomRingPointAndAngle(&p, &tilt, 0.2f, 0.8f, 1.0f, 2.0f);
    float radius = std::sqrt(p.x * p.x + p.y * p.y);
    EXPECT_GE(radius, 1.0f - 1e-5f);
    EXPECT_LE(radius, 2.0f + 1e-5f);
    EXPECT_EQ(c, tilt.x);
    float angle = std::fabs(std::atan2(tilt.y, tilt.x));
    EXPECT_GE(angle, 0.2f - 1e-4f);
    EXPECT_LE(angle, 0.8f + 1e-4f);
  }
}

TEST_F(MathRandomPoints, RingRecordsChainFromOneDraw) {
  RingRecord untouched{9, 9, 9, 9}, rec[3];
  float seed = draws[0];
  MATH_RandomRingPointsAndAngles(&untouched, 0, 0.2f, 0.8f, 1.0f, 2.0f);
  EXPECT_EQ(untouched.x, 9.0f);
  EXPECT_EQ(float(rand()), draws[1]) << "count 0 still draws one value";

  plat::ResetRand();
  MATH_RandomRingPointsAndAngles(rec, 3, 0.2f, 0.8f, 1.0f, 2.0f);
  EXPECT_EQ(float(rand()), draws[1]) << "one draw for all records";
  float x = seed;
  for (const RingRecord& r : rec) {
    float k3 = MATH_ParkMillerStep(MATH_ParkMillerStep(MATH_ParkMillerStep(x)));
    float radius = 1.0f + MATH_RAND_UNIT * k3 * 1.0f;
    EXPECT_NEAR(r.x, radius * std::cos(MATH_AngleFromRand(x)), 1e-5f);
    EXPECT_NEAR(r.z, radius * std::sin(MATH_AngleFromRand(x)), 1e-5f);
    EXPECT_NEAR(r.cosine * r.cosine + r.sine * r.sine, 1.0f, 1e-5f);
    float tilt = std::fabs(std::atan2(r.sine, r.cosine));
    EXPECT_GE(tilt, 0.2f - 1e-4f);
    EXPECT_LE(tilt, 0.8f + 1e-4f);
    x = k3;  // the next record's seed
  }
}

}  // namespace
