// Helpers for the maths tests: a fixed-seed generator of inputs and a few comparisons.
#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>

#include "SHARED/maths.h"

namespace mtest {

// xorshift64*: the same inputs on every machine and standard library.
class Rng {
 public:
  explicit Rng(uint64_t seed) : s_(seed * 0x9E3779B97F4A7C15ull + 1) {}
  uint32_t Next() {
    s_ ^= s_ >> 12;
    s_ ^= s_ << 25;
    s_ ^= s_ >> 27;
    return static_cast<uint32_t>((s_ * 0x2545F4914F6CDD1Dull) >> 32);
  }
  float Uniform(float lo, float hi) { return lo + (hi - lo) * static_cast<float>(Next() >> 8) * 0x1p-24f; }
  VEC3 Vec(float range) { return VEC3{Uniform(-range, range), Uniform(-range, range), Uniform(-range, range)}; }
  VEC3 Unit() {
    for (;;) {
      VEC3 v = Vec(1.0f);
      float l2 = V3LenSq(v);
      if (l2 > 0.01f && l2 <= 1.0f) return V3Scale(v, 1.0f / std::sqrt(l2));
    }
  }
  // A random proper rotation in the rotation rows of m (Gram-Schmidt of two random vectors).
  void Rotation(float (&r)[3][3]) {
    VEC3 a = Unit();
    VEC3 b = V3Normalized(V3Cross(a, Unit()));
    VEC3 c = V3Cross(a, b);
    const VEC3 rows[3] = {a, b, c};
    for (int i = 0; i < 3; i++) r[i][0] = rows[i].x, r[i][1] = rows[i].y, r[i][2] = rows[i].z;
  }
  // A rigid MATRIX4 (w column 0, 0, 0, 1) with a translation within range.
  MATRIX4 Rigid(float range) {
    float r[3][3];
    Rotation(r);
    VEC3 t = Vec(range);
    return MATRIX4{{r[0][0], r[0][1], r[0][2], 0, r[1][0], r[1][1], r[1][2], 0, r[2][0], r[2][1], r[2][2], 0, t.x,
                    t.y, t.z, 1}};
  }
  // Sixteen arbitrary elements.
  MATRIX4 Any(float range) {
    MATRIX4 m;
    for (float& e : m.m) e = Uniform(-range, range);
    return m;
  }

 private:
  uint64_t s_;
};

inline bool SameBits(const void* a, const void* b, size_t n) { return std::memcmp(a, b, n) == 0; }

inline bool IsFinite(const VEC3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

}  // namespace mtest

#define EXPECT_VEC3_NEAR(a, b, tol)          \
  do {                                       \
    VEC3 ea_ = (a), eb_ = (b);               \
    EXPECT_NEAR(ea_.x, eb_.x, tol) << "x";   \
    EXPECT_NEAR(ea_.y, eb_.y, tol) << "y";   \
    EXPECT_NEAR(ea_.z, eb_.z, tol) << "z";   \
  } while (0)
