// The value types of space shared by the whole game, and the thresholds of the maths library.
//
// Conventions every maths routine follows:
// - Row vectors: a point p becomes p.x*row0 + p.y*row1 + p.z*row2 + row3. A x B applies A first,
//   then B; a child's world matrix is local x parent.
// - y is up, row 2 of an object's matrix is its forward axis; the yaw of a direction is
//   atan2(x, z) and its pitch -asin(y), positive looking down.
// - The destination comes first (GEOM_MakeSegment alone takes it last) and may be one of the
//   sources. Yes-or-no tests return 1 or 0 and write their outputs only on a hit.
// - Everything is single precision: results depend on float rounding, so keep the evaluation
//   order of the formulas.
#pragma once
#include <cmath>
#include <cstdint>

struct VEC2 {
  float x, y;
};

struct VEC3 {
  float x, y, z;
};

struct VEC4 {
  float x, y, z, w;
};

// 16 floats, row-major: rows 0 to 2 the object's x, y and z axes, row 3 the translation; the
// fourth element of each row forms the w column (0, 0, 0, 1 in an affine matrix). Only 4-byte
// aligned: level records hold matrices at offsets that are not multiples of 16.
struct MATRIX4 {
  union {
    float m[16];
    VEC4 row[4];
  };
};

// Three axis rows then the translation, 12 floats; the w column is implied (0, 0, 0, 1).
struct MATRIX34 {
  union {
    float m[12];
    VEC3 row[4];
  };
};

// A rotation (possibly scaled) alone: the first nine floats of a MATRIX34.
struct MATRIX3 {
  union {
    float m[9];
    VEC3 row[3];
  };
};

// Quaternion x, y, z, w (vector part first). 16-byte aligned because the interpolation and the
// fast matrix conversion load and store it as one quad.
struct alignas(16) QUAT {
  float x, y, z, w;
};

static_assert(sizeof(VEC2) == 8);
static_assert(sizeof(VEC3) == 12);
static_assert(sizeof(VEC4) == 16);
static_assert(sizeof(MATRIX4) == 64 && alignof(MATRIX4) == 4);
static_assert(sizeof(MATRIX34) == 48);
static_assert(sizeof(MATRIX3) == 36);
static_assert(sizeof(QUAT) == 16 && alignof(QUAT) == 16);

// Squared lengths below this count as zero (2^-22).
constexpr float MATH_ZERO_LENGTH_SQ = 0x1p-22f;
// Dot products of smaller magnitude count as parallel (2^-11).
constexpr float MATH_PARALLEL_DOT = 0x1p-11f;
// Squared normal length below which a sphere normal falls back to (0, 1, 0).
constexpr float MATH_NORMAL_ZERO_SQ = 1.0000001e-6f;
// Squared planar acceleration below which an arc counts as straight, and the damped turns' snap
// threshold (2^-14).
constexpr float MATH_SMALL_SQ = 0x1p-14f;

constexpr float MATH_PI = 3.1415927f;
constexpr float MATH_HALF_PI = 1.5707964f;

// Small value helpers used inside the library; each keeps the left-to-right order of its sums.
inline VEC3 V3(float x, float y, float z) { return VEC3{x, y, z}; }
inline VEC3 V3Add(const VEC3& a, const VEC3& b) { return VEC3{a.x + b.x, a.y + b.y, a.z + b.z}; }
inline VEC3 V3Sub(const VEC3& a, const VEC3& b) { return VEC3{a.x - b.x, a.y - b.y, a.z - b.z}; }
inline VEC3 V3Scale(const VEC3& a, float k) { return VEC3{a.x * k, a.y * k, a.z * k}; }
inline VEC3 V3MulAdd(const VEC3& a, const VEC3& b, float k) {
  return VEC3{a.x + b.x * k, a.y + b.y * k, a.z + b.z * k};
}
inline float V3Dot(const VEC3& a, const VEC3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline float V3LenSq(const VEC3& a) { return a.x * a.x + a.y * a.y + a.z * a.z; }
inline VEC3 V3Cross(const VEC3& a, const VEC3& b) {
  return VEC3{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
// 1/sqrt(l2), or 0 for a squared length that is not positive: a vector of zero length then
// normalises to the zero vector instead of NaN.
inline float MATH_InvSqrtOrZero(float l2) { return l2 > 0.0f ? 1.0f / std::sqrt(l2) : 0.0f; }
inline VEC3 V3Normalized(const VEC3& a) { return V3Scale(a, MATH_InvSqrtOrZero(V3LenSq(a))); }
