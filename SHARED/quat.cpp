// Quaternions. The vector-unit routines of the console (the interpolation and the fast matrix
// conversion) are plain functions here with the same results.
#include "SHARED/quat.h"

#include <cmath>
#include <cstring>

#include "SHARED/scalar.h"

namespace {

// The nine rotation elements of q, row by row.
void QuatRows(float (&r)[3][3], const QUAT& q) {
  // Nothing is normalised here, so q must be of unit length to give a rotation. For a quarter turn
  // about y, y = w = 0.7071 and row 0 becomes (1 - 1, 0, -1) = (0, 0, -1).
  float x = q.x, y = q.y, z = q.z, w = q.w;
  r[0][0] = 1.0f - 2.0f * (y * y + z * z);
  r[0][1] = 2.0f * (x * y + z * w);
  r[0][2] = 2.0f * (x * z - y * w);
  r[1][0] = 2.0f * (x * y - z * w);
  r[1][1] = 1.0f - 2.0f * (x * x + z * z);
  r[1][2] = 2.0f * (y * z + x * w);
  r[2][0] = 2.0f * (x * z + y * w);
  r[2][1] = 2.0f * (y * z - x * w);
  r[2][2] = 1.0f - 2.0f * (x * x + y * y);
}

// Writes elements 0-2, 4-6 and 8-10 only. The w column and row 3 are left to the caller, and the
// public conversions differ in just that.
void StoreRows4(MATRIX4* m, const float (&r)[3][3]) {
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 3; j++) m->m[i * 4 + j] = r[i][j];
}

// The quaternion of three rotation rows: the largest of the four candidates is picked (ties
// prefer w, then x, then y) and made positive.
QUAT QuatFromRows(const float (&m)[3][3]) {
  // For a unit quaternion these are 4w² - 1, 4x² - 1, 4y² - 1 and 4z² - 1, so the largest belongs
  // to the largest component. That component is at least 0.5, which keeps the division below well
  // away from zero.
  float t0 = m[0][0] + m[1][1] + m[2][2];
  float t1 = m[0][0] - m[1][1] - m[2][2];
  float t2 = m[1][1] - m[0][0] - m[2][2];
  float t3 = m[2][2] - m[0][0] - m[1][1];
  int pick = 0;
  float best = t0;
  if (t1 > best) pick = 1, best = t1;
  if (t2 > best) pick = 2, best = t2;
  if (t3 > best) pick = 3, best = t3;
  // The picked component itself. Sums and differences of mirrored elements are four times a
  // product of two components, so multiplying by h = 1 / (4 x half) leaves the other one. Half a
  // turn about x has diagonal (1, -1, -1): t1 = 3, half = 1, and the rest are 0.
  float half = std::sqrt(best + 1.0f) / 2.0f;
  float h = 0.25f / half;
  QUAT q;
  switch (pick) {
    case 0:
      q.w = half;
      q.x = (m[1][2] - m[2][1]) * h;
      q.y = (m[2][0] - m[0][2]) * h;
      q.z = (m[0][1] - m[1][0]) * h;
      break;
    case 1:
      q.x = half;
      q.w = (m[1][2] - m[2][1]) * h;
      q.y = (m[0][1] + m[1][0]) * h;
      q.z = (m[2][0] + m[0][2]) * h;
      break;
    case 2:
      q.y = half;
      q.w = (m[2][0] - m[0][2]) * h;
      q.x = (m[0][1] + m[1][0]) * h;
      q.z = (m[1][2] + m[2][1]) * h;
      break;
    default:
      q.z = half;
      q.w = (m[0][1] - m[1][0]) * h;
      q.x = (m[2][0] + m[0][2]) * h;
      q.y = (m[1][2] + m[2][1]) * h;
      break;
  }
  return q;
}

float Dot4(const QUAT& a, const QUAT& b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }

// A plain weighted sum; the length of the result depends on the weights, and signs are the
// caller's concern.
QUAT Blend(const QUAT& a, float ka, const QUAT& b, float kb) {
  return QUAT{a.x * ka + b.x * kb, a.y * ka + b.y * kb, a.z * ka + b.z * kb, a.w * ka + b.w * kb};
}

float Sine(float angle) {
  float s, c;
  MATH_SinCos(&s, &c, angle);
  return s;
}

}  // namespace

void QUAT_Mul(QUAT* dst, const QUAT* pa, const QUAT* pb) {
  // Copies, so dst may be either operand.
  QUAT a = *pa, b = *pb;
  QUAT o;
  o.x = a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y;
  o.y = a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x;
  o.z = a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w;
  o.w = a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z;
  *dst = o;
}

void QUAT_Conjugate(QUAT* dst, const QUAT* q) { *dst = QUAT{-q->x, -q->y, -q->z, q->w}; }

float QUAT_FromAxisAngle(QUAT* dst, const VEC3* axis, float angle) {
  float s, c;
  // The quaternion holds half the angle: a quarter turn about y gives (0, 0.7071, 0, 0.7071). The
  // result is of unit length only if the axis is.
  MATH_SinCos(&s, &c, angle * 0.5f);
  *dst = QUAT{axis->x * s, axis->y * s, axis->z * s, c};
  return c;
}

float QUAT_Length(const QUAT* q) {
  float sum = q->x * q->x + q->y * q->y + q->z * q->z + q->w * q->w;
  return static_cast<float>(std::sqrt(static_cast<double>(sum)));
}

void QUAT_Normalize(QUAT* q) {
  float k = 1.0f / QUAT_Length(q);
  *q = QUAT{q->x * k, q->y * k, q->z * k, q->w * k};
}

void MTX_FromQuat(MATRIX4* m, const QUAT* q) {
  float r[3][3];
  QuatRows(r, *q);
  StoreRows4(m, r);
}

void MTX_MakeFromQuat(MATRIX4* m, const QUAT* q) {
  MTX_FromQuat(m, q);
  m->m[3] = m->m[7] = m->m[11] = 0.0f;
  m->row[3] = VEC4{0.0f, 0.0f, 0.0f, 1.0f};
}

MATRIX4* MTX_FromQuatFast(MATRIX4* m, const QUAT* q) {
  // Row 3 is not touched, so a translation already in m survives.
  MTX_FromQuat(m, q);
  m->m[3] = m->m[7] = m->m[11] = 0.0f;
  return m;
}

void MTX3_FromQuat(MATRIX3* m, const QUAT* q) {
  float r[3][3];
  QuatRows(r, *q);
  std::memcpy(m->m, r, sizeof r);
}

void MTX3_MakeFromQuat(MATRIX3* m, const QUAT* q) { MTX3_FromQuat(m, q); }

void QUAT_FromMtx(QUAT* q, const MATRIX4* m) {
  float r[3][3];
  // Reads only the rotation part. Scale is not removed, so the rows must be orthonormal.
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 3; j++) r[i][j] = m->m[i * 4 + j];
  *q = QuatFromRows(r);
}

void QUAT_MakeFromMtx(QUAT* q, const MATRIX4* m) { QUAT_FromMtx(q, m); }

void QUAT_FromMtx3(QUAT* q, const MATRIX3* m) {
  float r[3][3];
  std::memcpy(r, m->m, sizeof r);
  *q = QuatFromRows(r);
}

void QUAT_MakeFromMtx3(QUAT* q, const MATRIX3* m) { QUAT_FromMtx3(q, m); }

QUAT* QUAT_Slerp(QUAT* dst, const QUAT* pq0, const QUAT* pq1, float t) {
  QUAT q0 = *pq0, q1 = *pq1;
  float d = Dot4(q0, q1);
  // Rounding can carry the dot product of unit quaternions just past 1, outside the range of the
  // arc cosine.
  if (d > 1.0f) d = 1.0f;
  if (d < -1.0f) d = -1.0f;
  // Within about 0.0625 radians the sines are too close to a straight line to matter, and a linear
  // blend avoids dividing by a small sine. The result is slightly shorter than unit length.
  if (d >= 0.998046875f) {
    *dst = Blend(q0, 1.0f - t, q1, t);
    return dst;
  }
  float theta = MATH_ACos(std::fabs(d));
  // q and -q are the same rotation. Negating q1 when the dot product is negative takes the shorter
  // arc and matches theta, which was computed from the absolute value.
  if (d < 0.0f) q1 = QUAT{-q1.x, -q1.y, -q1.z, -q1.w};
  float st = Sine(theta);
  if (st < 5e-5f) {
    *dst = q0;
    return dst;
  }
  float k = 1.0f / st;
  *dst = Blend(q0, Sine((1.0f - t) * theta) * k, q1, Sine(t * theta) * k);
  return dst;
}

void QUAT_SlerpCopy(void* dst, const void* q0, const void* q1, float t) {
  // Local copies give the operands proper alignment, and dst is written last, so it may overlap an
  // input.
  QUAT a, b, o;
  std::memcpy(&a, q0, sizeof a);
  std::memcpy(&b, q1, sizeof b);
  QUAT_Slerp(&o, &a, &b, t);
  std::memcpy(dst, &o, sizeof o);
}

void QUAT_TurnTowardDamped(QUAT* q, float* speed, const QUAT* ptarget, float a, float b) {
  QUAT target = *ptarget;
  QUAT from = *q;
  float d = Dot4(from, target);
  // This is the squared sine of the angle between the two, so it is small for target and for
  // -target alike. Snapping here also keeps the division by s below away from zero.
  if (1.0f - d * d < MATH_SMALL_SQ) {
    *q = target;
    *speed = 0.0f;
    return;
  }
  float sigma = d < 0.0f ? -1.0f : 1.0f;
  float theta = MATH_ACos(sigma * d);
  // theta is the gap before the step and phi the gap after it; a negative speed means the gap is
  // closing. From rest with a = 0.3 and b = exp(-0.3) = 0.741, phi is 0.963 theta and the new
  // speed is -0.067 theta.
  float u = (*speed + a * theta) * b;
  float phi = u + b * theta;
  *speed = u - a * phi;
  // The weights place the result at angle phi from the nearer of target and -target: phi = theta
  // gives back from, and phi = 0 gives the target with sign sigma.
  float s = std::sqrt(1.0f - d * d);
  *q = Blend(target, sigma * Sine(theta - phi) / s, from, Sine(phi) / s);
}
