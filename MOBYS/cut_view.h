// The view maths that the scripted cameras share: a guarded normalisation, the smoothstep blend
// they ease along, and the look rows built from a forward axis and world up.
#pragma once
#include "SHARED/maths.h"

// Normalised when its squared length is at least 2^-22, else as it is.
inline VEC3 CUT_NormaliseGuarded(const VEC3& v) {
  const float l2 = V3LenSq(v);
  return l2 >= MATH_ZERO_LENGTH_SQ ? V3Scale(v, 1.0f / std::sqrt(l2)) : v;
}

// a -> b by 3t^2 - 2t^3 on each coordinate: a itself where t <= 0.0001, b where t >= 0.999.
inline VEC3 CUT_Smoothstep(const VEC3& a, const VEC3& b, float t) {
  if (t <= 0.0001f) return a;
  if (t >= 0.999f) return b;
  const float s = 3.0f * t * t - 2.0f * t * t * t;
  return VEC3{a.x + (b.x - a.x) * s, a.y + (b.y - a.y) * s, a.z + (b.z - a.z) * s};
}

// Rows 0 to 2 of the matrix from a forward axis: forward normalised under the guard, row 0 =
// world up x forward (guarded), row 1 = forward x row 0; the w words 0. The position is kept.
inline void CUT_SetLookRows(MATRIX4* m, const VEC3& forwardIn) {
  const VEC3 forward = CUT_NormaliseGuarded(forwardIn);
  const VEC3 side = CUT_NormaliseGuarded(V3Cross(VEC3{0.0f, 1.0f, 0.0f}, forward));
  const VEC3 up = V3Cross(forward, side);
  m->row[0] = VEC4{side.x, side.y, side.z, 0.0f};
  m->row[1] = VEC4{up.x, up.y, up.z, 0.0f};
  m->row[2] = VEC4{forward.x, forward.y, forward.z, 0.0f};
}

inline VEC3 CUT_Position(const MATRIX4& m) { return VEC3{m.m[12], m.m[13], m.m[14]}; }
inline VEC3 CUT_Forward(const MATRIX4& m) { return VEC3{m.m[8], m.m[9], m.m[10]}; }
inline void CUT_SetPosition(MATRIX4* m, const VEC3& p) {
  m->m[12] = p.x;
  m->m[13] = p.y;
  m->m[14] = p.z;
}
