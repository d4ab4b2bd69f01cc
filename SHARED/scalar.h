// The scalar side of the maths library: arc cosine, cube root, cubic and quartic solvers, the
// step matrices of damped springs, and random directions and circle and ring points.
//
// Random numbers come from the standard library's rand (0 to 2^31 - 1), which the game never
// seeds, so every run replays the same sequence. Each routine's order of draws is part of its
// behaviour. Several routines draw one value and derive more from it by MATH_ParkMillerStep.
#pragma once
#include <cstdint>

#include "SHARED/maths.h"

// 2^-31: a rand value times this lies in [0, 1).
constexpr float MATH_RAND_UNIT = 0x1p-31f;
// 2pi / 2^31: a rand value times this, minus pi, is an angle in [-pi, pi).
constexpr float MATH_RAND_ANGLE = 2.9258362e-9f;

// The sine as sqrt(1 - cos²) with the sign of the angle, from the platform's single-precision
// cosine: the way these routines turn an angle into a cosine and sine.
inline void MATH_SinCos(float* s, float* c, float angle) {
  float co = std::cos(angle);
  float si = std::sqrt(1.0f - co * co);
  *c = co;
  *s = angle < 0.0f ? -si : si;
}

// acos(x) through the arc sine; x is clamped to [-1, 1].
float MATH_ACos(float x);
// The cube root of a finite x >= 0 to about one unit in the last place, from the float's bits.
float MATH_CubeRoot(float x);
// One real root of x³ + a x² + b x + c (the smallest when there are three).
float MATH_SolveCubic(float a, float b, float c);
// The real roots of x⁴ + a x³ + b x² + c x + d (Ferrari, through the smallest resolvent root):
// writes 0, 2 or 4 of them, in pairs, and returns the count. The resolvent root and each root
// are polished by Newton steps, a 2z - p that is 0 but for rounding counts as 0, and a pair
// that does not solve the quartic to rounding level is dropped.
int32_t MATH_SolveQuartic(float* roots, float a, float b, float c, float d);

// Step matrices m[4] with x' = m0 x + m1 v, v' = m2 x + m3 v over one step dt.
void MATH_SpringMatrixOverdamped(float* m, float omega, float spread, float dt);
void MATH_SpringMatrixUnderdamped(float* m, float omega, float damping, float dt);

// The Park-Miller minimal-standard successor of x, in single precision.
float MATH_ParkMillerStep(float x);
// r * 2pi / 2^31 - pi for a random value r.
inline float MATH_AngleFromRand(float r) { return r * MATH_RAND_ANGLE - MATH_PI; }

// A unit vector from two random values h and r (0 to 2^31, as floats); returns cos of its azimuth.
float MATH_RandomUnitVector(VEC3* v, float h, float r);
// The vector at cosine k from the unit axis, turned by phi around it; returns k².
float MATH_RandomVectorInCone(VEC3* v, const VEC3* axis, float k, float phi);
// Draws one rand: two unit vectors perpendicular to dir and to each other, turned about it.
void MATH_RandomPerpendicularPair(VEC3* u, VEC3* w, const VEC3* dir);
// Each draws one rand for the angle; they return its cosine.
float MATH_RandomUnitCircle(VEC2* p);
float MATH_RandomCirclePoint(VEC2* p, float radius);
float MATH_RandomAnnulusPoint(VEC2* p, float inner, float outer);
// One rand and three successors: a point of the ring and a tilt angle given as (cos, sin);
// returns the tilt's cosine.
float MATH_RandomRingPointAndAngle(VEC2* p, VEC2* tilt, float tiltMin, float tiltMax, float inner, float outer);

// A ring point and a tilt angle as cosine and sine, 16 bytes.
struct RingRecord {
  float x, z, cosine, sine;
};
static_assert(sizeof(RingRecord) == 16);

// One rand (drawn even for count 0), then count records chained by successor steps.
void MATH_RandomRingPointsAndAngles(RingRecord* records, int32_t count, float tiltMin, float tiltMax, float inner,
                                    float outer);
