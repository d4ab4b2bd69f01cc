// Quaternions: product, conjugate, axis-angle, conversion to and from rotation matrices,
// spherical interpolation and a damped turn toward a target orientation.
//
// The matrix of a unit q (row-vector convention) has rows
//   (1 - 2(y² + z²), 2(xy + zw), 2(xz - yw)),
//   (2(xy - zw), 1 - 2(x² + z²), 2(yz + xw)),
//   (2(xz + yw), 2(yz - xw), 1 - 2(x² + y²)),
// and M(a·b) = M(b) x M(a): QUAT_Mul(dst, a, b) applies b first, then a.
#pragma once
#include "SHARED/maths.h"

// Hamilton product a·b.
void QUAT_Mul(QUAT* dst, const QUAT* a, const QUAT* b);
// (-x, -y, -z, w): the inverse rotation of a unit quaternion.
void QUAT_Conjugate(QUAT* dst, const QUAT* q);
// Rotation by angle about the unit axis; returns cos(angle / 2).
float QUAT_FromAxisAngle(QUAT* dst, const VEC3* axis, float angle);
float QUAT_Length(const QUAT* q);
// Scales q to unit length in place (no test for a zero quaternion).
void QUAT_Normalize(QUAT* q);

// xyz of rows 0 to 2; the w column and row 3 are left as they were.
void MTX_FromQuat(MATRIX4* m, const QUAT* q);
// A complete rotation matrix: w column (0, 0, 0, 1), translation 0.
void MTX_MakeFromQuat(MATRIX4* m, const QUAT* q);
// Rows 0 to 2 with their w elements 0; row 3 is not written. On the console this runs on the
// vector unit, which needs m 16-byte aligned; here any alignment works.
MATRIX4* MTX_FromQuatFast(MATRIX4* m, const QUAT* q);
void MTX3_FromQuat(MATRIX3* m, const QUAT* q);
void MTX3_MakeFromQuat(MATRIX3* m, const QUAT* q);
// The quaternion of the rotation rows (the picked component is always positive).
void QUAT_FromMtx(QUAT* q, const MATRIX4* m);
void QUAT_MakeFromMtx(QUAT* q, const MATRIX4* m);
void QUAT_FromMtx3(QUAT* q, const MATRIX3* m);
void QUAT_MakeFromMtx3(QUAT* q, const MATRIX3* m);

// Spherical interpolation from q0 (t = 0) to q1 (t = 1) the shortest way; not renormalised.
QUAT* QUAT_Slerp(QUAT* dst, const QUAT* q0, const QUAT* q1, float t);
// The same for quaternions stored at any 4-byte boundary (for example inside level records):
// each operand is four floats x, y, z, w.
void QUAT_SlerpCopy(void* dst, const void* q0, const void* q1, float t);
// One damped step of q toward target; *speed is the turn's state, kept by the caller.
void QUAT_TurnTowardDamped(QUAT* q, float* speed, const QUAT* target, float a, float b);
