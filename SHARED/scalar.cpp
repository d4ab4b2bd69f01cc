// Scalar helpers, polynomial solvers, spring step matrices and random points.
#include "SHARED/scalar.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

uint32_t FloatBits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, sizeof u);
  return u;
}

float BitsFloat(uint32_t u) {
  float f;
  std::memcpy(&f, &u, sizeof f);
  return f;
}

// The exact step of a critically damped spring with the double decay rate lam: the limit both
// spring forms reach when their two rates meet (where their own formulas divide by zero).
void CriticalStep(float* m, float lam, float dt) {
  float e = std::exp(lam * dt);
  m[0] = e * (1.0f - lam * dt);
  m[1] = e * dt;
  m[2] = -lam * lam * dt * e;
  m[3] = e * (1.0f + lam * dt);
}

// The two unit vectors perpendicular to the unit direction (x, y, z) that the random frames use:
// horizontal first when the direction is not vertical.
void RandomFrame(VEC3* u, VEC3* w, const VEC3& d, bool coneForm) {
  float x = d.x, y = d.y, z = d.z;
  float h = x * x + z * z;
  if (h > MATH_ZERO_LENGTH_SQ) {
    float k = MATH_InvSqrtOrZero(h);
    if (coneForm) {
      *u = VEC3{-z * k, 0.0f, x * k};
      *w = VEC3{x * y * k, -h * k, y * z * k};
    } else {
      *u = VEC3{z * k, 0.0f, -x * k};
      *w = VEC3{-x * y * k, h * k, -y * z * k};
    }
  } else {
    float v = y * y + z * z;
    float k = MATH_InvSqrtOrZero(v);
    *u = VEC3{v * k, -x * y * k, -x * z * k};
    *w = VEC3{0.0f, z * k, -y * k};
  }
}

VEC2 PolarPoint(float radius, float angle, float* cosine) {
  float s, c;
  MATH_SinCos(&s, &c, angle);
  *cosine = c;
  return VEC2{radius * c, radius * s};
}

// Draws tilt between min and max from one successor, negated when another rounds to 1.
float RandomTilt(float tiltMin, float tiltMax, float kValue, float kSign) {
  float tilt = tiltMin + MATH_RAND_UNIT * kValue * (tiltMax - tiltMin);
  return std::rint(MATH_RAND_UNIT * kSign) == 1.0f ? -tilt : tilt;
}

}  // namespace

float MATH_ACos(float x) {
  // Rounding can carry a cosine just past +-1; asin would then give NaN.
  if (x > 1.0f) x = 1.0f;
  if (x < -1.0f) x = -1.0f;
  if (x < 0.70710678f) return MATH_HALF_PI - std::asin(x);
  return std::asin(std::sqrt(1.0f - x * x));
}

float MATH_CubeRoot(float x) {
  uint32_t bits = FloatBits(x);
  int32_t e = static_cast<int32_t>((bits >> 23) & 0xFFu);
  int32_t k = (e + 2) / 3;
  // m keeps the sign and mantissa, with the exponent moved into [0.125, 1).
  uint32_t mBits = (bits & 0x807FFFFFu) | (static_cast<uint32_t>(e - 3 * k + 126) << 23);
  float m = BitsFloat(mBits);
  float n = (((45.254833f * m + 192.27983f) * m + 119.16548f) * m + 13.432502f) * m + 0.16361612f;
  float dd = (((14.808841f * m + 151.9714f) * m + 168.52544f) * m + 33.990593f) * m + 1.0f;
  float f = n / dd;
  // f lies in [0.5, 1): its exponent field is 126, and the result takes k + 84. Moving f's own
  // exponent by k - 42 gives the same bits there and stays right should f round up to 1.
  uint32_t fBits = FloatBits(f) & 0x7FFFFFFFu;
  return BitsFloat(fBits + (static_cast<uint32_t>(k - 42) << 23));
}

float MATH_SolveCubic(float a, float b, float c) {
  float q = (a * a - 3.0f * b) * 0.11111111f;
  float r = (a * (a * a - 4.5f * b) + 13.5f * c) * 0.037037037f;
  float q3 = q * q * q;
  float g = q3 - r * r;
  if (g <= MATH_ZERO_LENGTH_SQ) {
    float h = MATH_CubeRoot(std::sqrt((std::fabs(g) - g) * 0.5f) + std::fabs(r));
    // h + q/h is smallest at h = sqrt(q); with three nearly equal roots (q and r both tiny)
    // the cube root of |r| can fall far below it and q/h explode.
    if (q > 0.0f) {
      float sq = std::sqrt(q);
      if (h < sq) h = sq;
    }
    float s = h + q / h;
    return (r >= 0.0f ? -s : s) - 0.33333334f * a;
  }
  float y = r / std::sqrt(q3);
  float cc;
  if (std::fabs(y) <= 0.85f) {
    // cos(acos(y) / 3) by its series about 0.
    static const float kSeries[9] = {0.8660254f,    0.16666667f,  -0.048112523f, 0.024691358f, -0.015592021f,
                                     0.010973937f,  -0.008257996f, 0.0065030735f, -0.005292327f};
    cc = kSeries[8];
    for (int i = 7; i >= 0; i--) cc = cc * y + kSeries[i];
  } else {
    cc = std::cos(MATH_ACos(y) / 3.0f);
  }
  return -2.0f * std::sqrt(q) * cc - 0.33333334f * a;
}

int32_t MATH_SolveQuartic(float* roots, float a, float b, float c, float d) {
  float aa = a * a;
  float p = -0.375f * aa + b;
  float q = 0.125f * aa * a - 0.5f * a * b + c;
  float r = -0.01171875f * aa * aa + 0.0625f * aa * b - 0.25f * a * c + d;
  // The resolvent's root, then Newton steps on the resolvent: the cubic's series is off by up
  // to a few thousandths near y = -0.85, and every root below inherits that error.
  float ca = -0.5f * p, cb = -r, cc = 0.5f * r * p - 0.125f * q * q;
  float z = MATH_SolveCubic(ca, cb, cc);
  {
    auto g = [&](float x) { return ((x + ca) * x + cb) * x + cc; };
    float gz = std::fabs(g(z));
    for (int i = 0; i < 3 && gz != 0.0f; i++) {
      float slope = (3.0f * z + 2.0f * ca) * z + cb;
      if (slope == 0.0f || !std::isfinite(slope)) break;
      float next = z - g(z) / slope;
      float gn = std::fabs(g(next));
      if (!(gn < gz)) break;
      z = next;
      gz = gn;
    }
  }
  float l = 2.0f * z - p;
  float e = z * z - r;
  float m, d1, d2;
  // 2z - p is the square of a sum of two roots (of the depressed quartic) when the roots are
  // real, and near 0 when they pair off with nearly opposite signs: an arc dropping (nearly)
  // straight onto a sphere. There the rounding of z, which the resolvent's near-double root
  // makes large when two roots are close, can carry it below 0 and would lose every root; but
  // with real roots q² = 4 (2z - p)(z² - r) holds, and that gives the small value soundly (z²
  // - r being 0 but for rounding as well when the close roots nearly meet). An arc that passes
  // just beside a sphere comes here too: its would-be roots fail the check below. A value
  // clearly below 0 means no real roots.
  float near = 0x1p-8f * (2.0f * std::fabs(z) + 0.375f * aa + std::fabs(b));
  if (std::fabs(l) < std::fmax(near, MATH_ZERO_LENGTH_SQ)) {
    l = e > 0.0f ? q * q / (4.0f * e) : std::fmax(l, 0.0f);
    z = 0.5f * (p + l);
    e = std::fmax(z * z - r, 0.0f);
    m = std::sqrt(l);
    float k = q < 0.0f ? -std::sqrt(e) : std::sqrt(e);
    d1 = l - 4.0f * (z - k);
    d2 = l - 4.0f * (z + k);
  } else if (l < 0.0f) {
    return 0;
  } else {
    m = std::sqrt(l);
    // k = q / 2m, whose square is z² - r; when 2z - p is small beside z that quotient is mostly
    // rounding, and the root of z² - r (signed like q) is the sound value of the same k.
    float k = q / (2.0f * m);
    if (e >= 0.0f && 2.0f * e >= std::fabs(z) * l) k = q < 0.0f ? -std::sqrt(e) : std::sqrt(e);
    d1 = l - 4.0f * (z - k);
    d2 = l - 4.0f * (z + k);
  }
  float shift = 0.25f * a;
  int32_t n = 0;
  // Ferrari's formulas cancel badly when a root pair is close or 2z - p is small beside z (a
  // sphere or cylinder met at a grazing angle): the raw roots can then be off by tenths. Each
  // root is polished by a few Newton steps on the quartic itself, keeping the best value seen.
  auto polish = [&](float x) {
    auto f = [&](float t) { return (((t + a) * t + b) * t + c) * t + d; };
    float best = x, bestF = std::fabs(f(x));
    for (int i = 0; i < 6 && bestF != 0.0f; i++) {
      float slope = ((4.0f * x + 3.0f * a) * x + 2.0f * b) * x + c;
      if (slope == 0.0f || !std::isfinite(slope)) break;
      x = x - f(x) / slope;
      float fx = std::fabs(f(x));
      if (!std::isfinite(fx)) break;
      if (fx < bestF) best = x, bestF = fx;
    }
    return best;
  };
  // A root must leave the quartic at rounding level: where the formulas lost too much (a near
  // miss or a grazing contact, mostly) a pair that does not is dropped rather than reported.
  auto solves = [&](float x) {
    float x2 = x * x;
    float size = x2 * x2 + std::fabs(a * x2 * x) + std::fabs(b * x2) + std::fabs(c * x) + std::fabs(d);
    return std::fabs((((x + a) * x + b) * x + c) * x + d) <= 0x1p-16f * size;
  };
  if (d1 >= 0.0f) {
    float s = std::sqrt(d1);
    float r0 = polish(-(m - s) * 0.5f - shift), r1 = polish(-(m + s) * 0.5f - shift);
    if (solves(r0) && solves(r1)) roots[n++] = r0, roots[n++] = r1;
  }
  if (d2 >= 0.0f) {
    float s = std::sqrt(d2);
    float r0 = polish((m - s) * 0.5f - shift), r1 = polish((m + s) * 0.5f - shift);
    if (solves(r0) && solves(r1)) roots[n++] = r0, roots[n++] = r1;
  }
  return n;
}

void MATH_SpringMatrixOverdamped(float* m, float omega, float spread, float dt) {
  float dsc = std::sqrt(spread * spread + 4.0f * omega * omega);
  float l1 = (spread - dsc) * 0.5f;
  float l2 = (-spread - dsc) * 0.5f;
  if (l2 == l1) {  // no spread: the critically damped limit
    CriticalStep(m, l1, dt);
    return;
  }
  float e1 = std::exp(l1 * dt);
  float e2 = std::exp(l2 * dt);
  float k = 1.0f / (l2 - l1);
  m[1] = (e2 - e1) * k;
  m[0] = e1 - m[1] * l1;
  m[3] = (e2 * l2 - e1 * l1) * k;
  m[2] = l1 * (e1 - m[3]);
}

void MATH_SpringMatrixUnderdamped(float* m, float omega, float damping, float dt) {
  float sigma = -damping * 0.5f;
  if (omega == 0.0f) {  // no oscillation left: the critically damped limit
    CriticalStep(m, sigma, dt);
    return;
  }
  float e = std::exp(sigma * dt) / omega;
  float si, co;
  MATH_SinCos(&si, &co, omega * dt);
  m[0] = e * (co * omega - sigma * si);
  m[1] = e * si;
  m[2] = -e * si * (sigma * sigma + omega * omega);
  m[3] = e * (sigma * si + co * omega);
}

float MATH_ParkMillerStep(float x) {
  float q = std::trunc(x * 7.826379e-6f);
  float lo = x - 127773.0f * q;
  return std::fabs(16807.0f * lo - 2836.0f * q);
}

float MATH_RandomUnitVector(VEC3* v, float h, float r) {
  float z = h * 0x1p-30f - 1.0f;
  float s, c;
  MATH_SinCos(&s, &c, MATH_AngleFromRand(r));
  float rho = std::sqrt(1.0f - z * z);
  *v = VEC3{c * rho, s * rho, z};
  return c;
}

float MATH_RandomVectorInCone(VEC3* v, const VEC3* axis, float k, float phi) {
  VEC3 n = *axis;
  VEC3 u, w;
  RandomFrame(&u, &w, n, true);
  float s, c;
  MATH_SinCos(&s, &c, phi);
  float side = std::sqrt(1.0f - k * k);
  VEC3 around = V3Add(V3Scale(u, c), V3Scale(w, s));
  *v = V3Add(V3Scale(n, k), V3Scale(around, side));
  return k * k;
}

void MATH_RandomPerpendicularPair(VEC3* u, VEC3* w, const VEC3* dir) {
  float theta = MATH_AngleFromRand(static_cast<float>(std::rand()));
  VEC3 bu, bw;
  RandomFrame(&bu, &bw, *dir, false);
  float s, c;
  MATH_SinCos(&s, &c, theta);
  *u = V3Add(V3Scale(bu, c), V3Scale(bw, s));
  *w = V3Sub(V3Scale(bw, c), V3Scale(bu, s));
}

float MATH_RandomUnitCircle(VEC2* p) { return MATH_RandomCirclePoint(p, 1.0f); }

float MATH_RandomCirclePoint(VEC2* p, float radius) {
  float c;
  *p = PolarPoint(radius, MATH_AngleFromRand(static_cast<float>(std::rand())), &c);
  return c;
}

float MATH_RandomAnnulusPoint(VEC2* p, float inner, float outer) {
  float r = static_cast<float>(std::rand());
  float radius = inner + MATH_RAND_UNIT * MATH_ParkMillerStep(r) * (outer - inner);
  float c;
  *p = PolarPoint(radius, MATH_AngleFromRand(r), &c);
  return c;
}

float MATH_RandomRingPointAndAngle(VEC2* p, VEC2* tilt, float tiltMin, float tiltMax, float inner, float outer) {
  float r = static_cast<float>(std::rand());
  float k1 = MATH_ParkMillerStep(r);
  float k2 = MATH_ParkMillerStep(k1);
  float k3 = MATH_ParkMillerStep(k2);
  float radius = inner + MATH_RAND_UNIT * k1 * (outer - inner);
  float c;
  *p = PolarPoint(radius, MATH_AngleFromRand(r), &c);
  float tc;
  *tilt = PolarPoint(1.0f, RandomTilt(tiltMin, tiltMax, k2, k3), &tc);
  return tc;
}

void MATH_RandomRingPointsAndAngles(RingRecord* records, int32_t count, float tiltMin, float tiltMax, float inner,
                                    float outer) {
  float x = static_cast<float>(std::rand());
  for (int32_t i = 0; i < count; i++) {
    float k1 = MATH_ParkMillerStep(x);
    float k2 = MATH_ParkMillerStep(k1);
    float k3 = MATH_ParkMillerStep(k2);
    float radius = inner + MATH_RAND_UNIT * k3 * (outer - inner);
    float c;
    VEC2 point = PolarPoint(radius, MATH_AngleFromRand(x), &c);
    float tc;
    VEC2 t = PolarPoint(1.0f, RandomTilt(tiltMin, tiltMax, k1, k2), &tc);
    records[i] = RingRecord{point.x, point.y, t.x, t.y};
    x = k3;
  }
}
