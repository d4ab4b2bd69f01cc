// Rotations, frames and turning.
#include "SHARED/rotation.h"

#include <cmath>
#include <cstring>

#include "SHARED/matrix.h"
#include "SHARED/scalar.h"

namespace {

// The nine elements of R(n, angle) for the sine s and cosine c.
void AxisRows(float (&r)[3][3], float x, float y, float z, float s, float c) {
  // Needs a unit axis. The t terms keep the part along the axis, c scales the part across it and s
  // adds the sideways part. With the y axis, s = 1 and c = 0, row 0 is (0, 0, -1), the same as
  // RotYRows.
  float t = 1.0f - c;
  r[0][0] = t * x * x + c;
  r[0][1] = t * x * y + s * z;
  r[0][2] = t * x * z - s * y;
  r[1][0] = t * x * y - s * z;
  r[1][1] = t * y * y + c;
  r[1][2] = t * y * z + s * x;
  r[2][0] = t * x * z + s * y;
  r[2][1] = t * y * z - s * x;
  r[2][2] = t * z * z + c;
}

// The product RotX(pitch) x RotY(yaw): with row vectors pitch acts first, then yaw. Row 2 is the
// forward direction (cp sy, -sp, cp cy), so a positive pitch points it toward -y. VEC_ToYawPitch
// reads the angles back from that row.
void YawPitchRows(float (&r)[3][3], float yaw, float pitch) {
  float sy, cy, sp, cp;
  MATH_SinCos(&sy, &cy, yaw);
  MATH_SinCos(&sp, &cp, pitch);
  r[0][0] = cy, r[0][1] = 0.0f, r[0][2] = -sy;
  r[1][0] = sp * sy, r[1][1] = cp, r[1][2] = sp * cy;
  r[2][0] = cp * sy, r[2][1] = -sp, r[2][2] = cp * cy;
}

// A whole MATRIX4 from three rotation rows: w column (0, 0, 0, 1), translation 0.
void Whole(MATRIX4* m, const float (&r)[3][3]) {
  *m = MATRIX4{{r[0][0], r[0][1], r[0][2], 0.0f, r[1][0], r[1][1], r[1][2], 0.0f, r[2][0], r[2][1], r[2][2], 0.0f,
                0.0f, 0.0f, 0.0f, 1.0f}};
}

void Nine(MATRIX3* m, const float (&r)[3][3]) {
  *m = MATRIX3{{r[0][0], r[0][1], r[0][2], r[1][0], r[1][1], r[1][2], r[2][0], r[2][1], r[2][2]}};
}

void RotXRows(float (&r)[3][3], float s, float c) {
  const float rows[3][3] = {{1.0f, 0.0f, 0.0f}, {0.0f, c, s}, {0.0f, -s, c}};
  std::memcpy(r, rows, sizeof rows);
}

void RotYRows(float (&r)[3][3], float s, float c) {
  const float rows[3][3] = {{c, 0.0f, -s}, {0.0f, 1.0f, 0.0f}, {s, 0.0f, c}};
  std::memcpy(r, rows, sizeof rows);
}

void RotZRows(float (&r)[3][3], float s, float c) {
  const float rows[3][3] = {{c, s, 0.0f}, {-s, c, 0.0f}, {0.0f, 0.0f, 1.0f}};
  std::memcpy(r, rows, sizeof rows);
}

// Shares the sine and cosine step between the three axes; the row layout is chosen at compile
// time.
template <void (*Rows)(float (&)[3][3], float, float)>
void AxisRotation(float (&r)[3][3], float angle) {
  float s, c;
  MATH_SinCos(&s, &c, angle);
  Rows(r, s, c);
}

// v turned about the unit axis n by the angle with sine s and cosine c.
VEC3 RotateAround(const VEC3& v, const VEC3& n, float s, float c) {
  // The part of v along n does not turn. The rest is scaled by c, and the cross product supplies
  // the part at right angles. A quarter turn of (0, 0, 1) about y gives (1, 0, 0).
  VEC3 along = V3Scale(n, V3Dot(v, n));
  return V3Add(V3Add(along, V3Scale(V3Sub(v, along), c)), V3Scale(V3Cross(n, v), s));
}

// The vertical-direction fallback pair shared by the direction and up builders:
// o0 = (y² + z², -xy, -xz) / sqrt(y² + z²), o1 = (0, z, -y) / sqrt(y² + z²) (negated if left).
void VerticalPair(VEC3* o0, VEC3* o1, const VEC3& d, bool left) {
  // For directions close to the y axis, where y² + z² is near 1. For d = (0, 1, 0) the pair is (1,
  // 0, 0) and (0, 0, -1), or (0, 0, 1) for the left form.
  float v = d.y * d.y + d.z * d.z;
  float k = MATH_InvSqrtOrZero(v);
  *o0 = VEC3{v * k, -d.x * d.y * k, -d.x * d.z * k};
  *o1 = left ? VEC3{0.0f, -d.z * k, d.y * k} : VEC3{0.0f, d.z * k, -d.y * k};
}

}  // namespace

void MTX_RotationX(MATRIX4* m, float angle) {
  float r[3][3];
  AxisRotation<RotXRows>(r, angle);
  Whole(m, r);
}

void MTX_RotationY(MATRIX4* m, float angle) {
  float r[3][3];
  AxisRotation<RotYRows>(r, angle);
  Whole(m, r);
}

void MTX_RotationZ(MATRIX4* m, float angle) {
  float r[3][3];
  AxisRotation<RotZRows>(r, angle);
  Whole(m, r);
}

void MTX3_RotationY(MATRIX3* m, float angle) {
  float r[3][3];
  AxisRotation<RotYRows>(r, angle);
  Nine(m, r);
}

void MTX3_RotationZ(MATRIX3* m, float angle) {
  float r[3][3];
  AxisRotation<RotZRows>(r, angle);
  Nine(m, r);
}

void MTX_FromAxisAngle(MATRIX4* m, float x, float y, float z, float angle) {
  float r[3][3];
  AxisRows(r, x, y, z, std::sin(angle), std::cos(angle));
  Whole(m, r);
}

void MTX_FromAxisAngleVec(MATRIX4* m, const VEC3* axis, float angle) {
  MTX_FromAxisAngle(m, axis->x, axis->y, axis->z, angle);
}

void MTX3_FromAxisAngle(MATRIX3* m, float x, float y, float z, float angle) {
  float r[3][3];
  AxisRows(r, x, y, z, std::sin(angle), std::cos(angle));
  Nine(m, r);
}

void MTX3_FromAxisAngleVec(MATRIX3* m, const VEC3* axis, float angle) {
  MTX3_FromAxisAngle(m, axis->x, axis->y, axis->z, angle);
}

void MTX3_RotateAxisSinCos(MATRIX3* dst, const MATRIX3* src, float x, float y, float z, float s, float c) {
  float r[3][3];
  AxisRows(r, x, y, z, s, c);
  MATRIX3 rot;
  Nine(&rot, r);
  // The new rotation stands on the right, so with row vectors it is applied after src.
  MTX3_Mul(dst, src, &rot);
}

void MTX_FromYawPitch(MATRIX4* m, float yaw, float pitch) {
  float r[3][3];
  YawPitchRows(r, yaw, pitch);
  // Row 3 is not written, unlike in Whole, so a translation already in m stays.
  for (int i = 0; i < 3; i++) m->row[i] = VEC4{r[i][0], r[i][1], r[i][2], 0.0f};
}

void MTX3_FromYawPitch(MATRIX3* m, float yaw, float pitch) {
  float r[3][3];
  YawPitchRows(r, yaw, pitch);
  Nine(m, r);
}

// The inverse of row 2 of the yaw and pitch matrix, for a unit d. Straight down, (0, -1, 0), gives
// a pitch of a quarter turn and a yaw of 0, since atan2(0, 0) is 0.
void VEC_ToYawPitch(float* yaw, float* pitch, const VEC3* d) {
  VEC3 v = *d;
  // A unit direction may carry |y| just past 1 from rounding; asin would give NaN.
  float y = std::fmin(std::fmax(v.y, -1.0f), 1.0f);
  *yaw = std::atan2(v.x, v.z);
  *pitch = -std::asin(y);
}

void VEC_RotateY(VEC3* dst, const VEC3* v, float angle) {
  float s, c;
  MATH_SinCos(&s, &c, angle);
  VEC3 in = *v;
  *dst = VEC3{in.x * c + in.z * s, in.y, -in.x * s + in.z * c};
}

void VEC_RotateAxisAngle(VEC3* dst, const VEC3* v, const VEC3* axis, float angle) {
  MATRIX4 m;
  MTX_FromAxisAngleVec(&m, axis, angle);
  // The matrix has no translation, so transforming v as a point only turns it.
  MTX_TransformPoint(dst, &m, v);
}

void VEC_RotateAroundAxis(VEC3* dst, const VEC3* v, const VEC3* n, float s, float c) {
  *dst = RotateAround(*v, *n, s, c);
}

void VEC_RotatePair(VEC3* o0, VEC3* o1, const VEC3* u, const VEC3* w, float s, float c) {
  // Both inputs are copied before the first output is written, so a pair can be turned in place. A
  // quarter turn gives o0 = w and o1 = -u.
  VEC3 a = *u, b = *w;
  *o0 = V3Add(V3Scale(a, c), V3Scale(b, s));
  *o1 = V3Sub(V3Scale(b, c), V3Scale(a, s));
}

void VEC_RotateBasisAboutX(VEC3* o0, VEC3* o1, VEC3* o2, const VEC3* i0, const VEC3* i1, const VEC3* i2, float s,
                           float c) {
  // All three inputs are read before any output is written. Only y and z are stored: a turn about
  // x leaves x alone, so outputs other than the inputs must already hold their x.
  VEC3 in[3] = {*i0, *i1, *i2};
  VEC3* out[3] = {o0, o1, o2};
  for (int i = 0; i < 3; i++) {
    out[i]->y = in[i].y * c - in[i].z * s;
    out[i]->z = in[i].y * s + in[i].z * c;
  }
}

void VEC_RotateToward(VEC4* dst, const VEC4* v, const VEC4* w, float angle) {
  // v turns in the plane of v and w, by the angle given and not by a share of the angle between
  // them; a larger angle carries it past w.
  VEC3 axis = V3Cross(VEC3{v->x, v->y, v->z}, VEC3{w->x, w->y, w->z});
  float l2 = V3LenSq(axis);
  if (l2 >= MATH_ZERO_LENGTH_SQ) axis = V3Scale(axis, 1.0f / std::sqrt(l2));
  MATRIX4 m;
  MTX_FromAxisAngle(&m, axis.x, axis.y, axis.z, angle);
  MTX_TransformVec4(dst, &m, v);
}

void VEC_SlerpDir(VEC3* dst, const VEC3* from, const VEC3* to, float t) {
  VEC3 f = *from, g = *to;
  VEC3 n = V3Cross(f, g);
  float l2 = V3LenSq(n);
  // Parallel or opposite directions give no axis to turn about; the result is then to itself,
  // whatever t is.
  if (l2 < MATH_ZERO_LENGTH_SQ) {
    *dst = g;
    return;
  }
  float len = std::sqrt(l2);
  // atan2 uses the ratio of sine to cosine, so the inputs need not be of unit length; the result
  // keeps the length of from. From (0, 0, 1) to (1, 0, 0) the angle is a quarter turn, and t = 0.5
  // gives (0.707, 0, 0.707).
  float alpha = std::atan2(len, V3Dot(f, g));
  n = V3Scale(n, 1.0f / len);
  float s, c;
  MATH_SinCos(&s, &c, alpha * t);
  *dst = RotateAround(f, n, s, c);
}

void VEC_TurnTowardDamped(VEC3* pv, float* speed, const VEC3* ptarget, const VEC3* pfallback, float a, float b) {
  VEC3 v = *pv, target = *ptarget;
  VEC3 c = V3Cross(target, v);
  float k = V3Dot(target, v);
  VEC3 aim = target;
  if (k < 0.0f) {
    // More than a quarter turn away: aim a quarter turn from v toward the target, turning about
    // an axis that moves from the cross product to the fallback as the target comes behind.
    VEC3 m = V3Add(V3Scale(c, 1.0f + k), V3Scale(*pfallback, -k));
    // At right angles to v, so the substitute aim is a quarter turn away. With k = -0.25 the axis
    // is 0.75 of the cross product plus 0.25 of the fallback; with k = -1 it is the fallback
    // alone.
    VEC3 side = V3Cross(v, m);
    float l2 = V3LenSq(side);
    aim = l2 < MATH_ZERO_LENGTH_SQ ? target : V3Scale(side, 1.0f / std::sqrt(l2));
    // The fallback may put the aim on the far side; the sign is turned so that v does not move
    // away from the target.
    if (V3Dot(aim, target) < 0.0f) aim = V3Scale(aim, -1.0f);
    // The step below measures its angle from c and k, so both must describe the new aim.
    c = V3Cross(aim, v);
    k = V3Dot(aim, v);
  }
  float c2 = V3LenSq(c);
  if (c2 < MATH_ZERO_LENGTH_SQ) {
    *pv = aim;
    *speed = 0.0f;
    return;
  }
  float clen = std::sqrt(c2);
  float theta = std::atan2(clen, k);
  // The same damped step as in QUAT_TurnTowardDamped: theta is the gap now, phi the gap after the
  // step, and a closing gap has a negative speed.
  float u = (*speed + a * theta) * b;
  float phi = u + b * theta;
  *speed = u - a * phi;
  // A large closing speed would carry v past the aim; it stops there instead.
  if (phi < 0.0f) {
    *pv = aim;
    *speed = 0.0f;
    return;
  }
  float s, co;
  // The axis points along aim x v, so a positive turn leads away from the aim. phi - theta is
  // negative while the gap closes and leaves v at angle phi from the aim.
  MATH_SinCos(&s, &co, phi - theta);
  *pv = RotateAround(v, V3Scale(c, 1.0f / clen), s, co);
}

float VEC_AngleBetween(const VEC3* a, const VEC3* b, uint32_t unit) {
  float k = V3Dot(*a, *b);
  // Only the low byte of unit counts. When it is not zero the lengths are taken to be 1 and the
  // dot product is used as the cosine.
  if ((unit & 0xFFu) == 0) {
    float la = V3LenSq(*a), lb = V3LenSq(*b);
    if (la < MATH_ZERO_LENGTH_SQ || lb < MATH_ZERO_LENGTH_SQ) return 0.0f;
    k = k / std::sqrt(la * lb);
  }
  // Angles within about 0.031 radians of 0 or of half a turn are returned as exactly 0 or MATH_PI.
  // This also keeps the arc cosine's argument inside its range when rounding passes 1.
  if (k >= 0.99951171875f) return 0.0f;
  if (k <= -0.99951171875f) return MATH_PI;
  return std::acos(k);
}

// Completes a unit d to three perpendicular directions with o0 x o1 = d. For d = (0, 0, 1) and
// hint (0, 1, 0) they are (1, 0, 0) and (0, 1, 0): o1 leans toward the hint.
void VEC_MakeBasis(VEC3* o0, VEC3* o1, const VEC3* pd, const VEC3* hint, const VEC3* fallback) {
  VEC3 d = *pd;
  VEC3 x = V3Cross(*hint, d);
  VEC3 a, b;
  // The hint is parallel to d and says nothing about the roll. The fallback then steers o0, not
  // o1, which is why b is computed first here.
  if (V3LenSq(x) < MATH_ZERO_LENGTH_SQ) {
    b = V3Normalized(V3Cross(d, *fallback));
    a = V3Cross(b, d);
  } else {
    a = V3Normalized(x);
    b = V3Cross(d, a);
  }
  *o0 = a;
  *o1 = b;
}

// The mirrored form, with o1 x o0 = d: every cross product has its operands swapped. o1 still
// leans toward the hint, while o0 points the other way.
void VEC_MakeBasisLeft(VEC3* o0, VEC3* o1, const VEC3* pd, const VEC3* hint, const VEC3* fallback) {
  VEC3 d = *pd;
  VEC3 x = V3Cross(d, *hint);
  VEC3 a, b;
  if (V3LenSq(x) < MATH_ZERO_LENGTH_SQ) {
    b = V3Normalized(V3Cross(*fallback, d));
    a = V3Cross(d, b);
  } else {
    a = V3Normalized(x);
    b = V3Cross(a, d);
  }
  *o0 = a;
  *o1 = b;
}

void VEC_MakeBasisFromUp(VEC3* o0, VEC3* o1, const VEC3* pd, const VEC3* up) {
  VEC3 d = *pd;
  VEC3 x = V3Cross(*up, d);
  // With up along d the cross product vanishes, so a fixed pair built from d alone takes over.
  if (V3LenSq(x) < MATH_ZERO_LENGTH_SQ) {
    VerticalPair(o0, o1, d, false);
    return;
  }
  VEC3 a = V3Normalized(x);
  *o0 = a;
  *o1 = V3Cross(d, a);
}

void VEC_MakeBasisFromUpLeft(VEC3* o0, VEC3* o1, const VEC3* pd, const VEC3* up) {
  VEC3 d = *pd;
  VEC3 x = V3Cross(d, *up);
  if (V3LenSq(x) < MATH_ZERO_LENGTH_SQ) {
    VerticalPair(o0, o1, d, true);
    return;
  }
  VEC3 a = V3Normalized(x);
  *o0 = a;
  *o1 = V3Cross(a, d);
}

void VEC_MakeBasisFromDir(VEC3* o0, VEC3* o1, const VEC3* pd) {
  VEC3 d = *pd;
  float h = d.x * d.x + d.z * d.z;
  if (h < MATH_ZERO_LENGTH_SQ) {
    VerticalPair(o0, o1, d, false);
    return;
  }
  float k = 1.0f / std::sqrt(h);
  // The cross product of (0, 1, 0) and d, written out, so o0 is always horizontal. For d = (1, 0,
  // 0) it is (0, 0, -1), and o1 is (0, 1, 0).
  VEC3 a{d.z * k, 0.0f, -d.x * k};
  *o0 = a;
  *o1 = V3Cross(d, a);
}

void VEC_MakeBasisFromDirLeft(VEC3* o0, VEC3* o1, const VEC3* pd) {
  VEC3 d = *pd;
  float h = d.x * d.x + d.z * d.z;
  if (h < MATH_ZERO_LENGTH_SQ) {
    VerticalPair(o0, o1, d, true);
    return;
  }
  float k = 1.0f / std::sqrt(h);
  // The opposite horizontal direction from VEC_MakeBasisFromDir; the swapped cross product below
  // keeps o1 the same.
  VEC3 a{-d.z * k, 0.0f, d.x * k};
  *o0 = a;
  *o1 = V3Cross(a, d);
}

void MTX_IntoDirFrame(MATRIX4* dst, const MATRIX4* src, const VEC3* position, const VEC3* d) {
  VEC3 o0, o1;
  VEC_MakeBasisFromDir(&o0, &o1, d);
  // Rows 0 to 2 are the axes, with d as the third, and row 3 is the origin. d must be of unit
  // length, because the rigid inverse holds only for perpendicular unit axes.
  MATRIX4 frame{{o0.x, o0.y, o0.z, 0.0f, o1.x, o1.y, o1.z, 0.0f, d->x, d->y, d->z, 0.0f, position->x, position->y,
                 position->z, 1.0f}};
  MATRIX4 inverse = frame;
  MTX_InvertRigid(&inverse, &frame);
  // Applies src first and then the inverse frame, which expresses src relative to the frame; a src
  // located at position ends with translation 0.
  MTX_MulAffine(dst, src, &inverse);
}
