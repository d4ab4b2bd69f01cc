// Rotations, frames and turning: rotation matrices about the axes and about any axis, yaw and
// pitch, rotating vectors, orthonormal frames around a direction and two ways of turning one
// direction toward another.
//
// Rotations turn right-handed by +angle (about y by +90° takes +x to -z). Cosines come from the
// platform's cosine and sines from sqrt(1 - cos²) signed like the angle (MATH_SinCos), except in
// the axis-angle builders, which take the platform's sine and cosine.
#pragma once
#include <cstdint>

#include "SHARED/maths.h"

// Whole matrices (w column 0, 0, 0, 1 and translation 0).
void MTX_RotationX(MATRIX4* m, float angle);
void MTX_RotationY(MATRIX4* m, float angle);
void MTX_RotationZ(MATRIX4* m, float angle);
void MTX3_RotationY(MATRIX3* m, float angle);
void MTX3_RotationZ(MATRIX3* m, float angle);
void MTX_FromAxisAngle(MATRIX4* m, float x, float y, float z, float angle);
void MTX_FromAxisAngleVec(MATRIX4* m, const VEC3* axis, float angle);
void MTX3_FromAxisAngle(MATRIX3* m, float x, float y, float z, float angle);
void MTX3_FromAxisAngleVec(MATRIX3* m, const VEC3* axis, float angle);
// dst = src x R((x, y, z), angle) for the given sine and cosine.
void MTX3_RotateAxisSinCos(MATRIX3* dst, const MATRIX3* src, float x, float y, float z, float s, float c);
// Rows 0 to 2 (w 0) of RotationX(pitch) x RotationY(yaw); row 3 is not written.
void MTX_FromYawPitch(MATRIX4* m, float yaw, float pitch);
void MTX3_FromYawPitch(MATRIX3* m, float yaw, float pitch);
// yaw = atan2(d.x, d.z), pitch = -asin(d.y) of a unit direction.
void VEC_ToYawPitch(float* yaw, float* pitch, const VEC3* d);

// Rotating vectors.
void VEC_RotateY(VEC3* dst, const VEC3* v, float angle);
void VEC_RotateAxisAngle(VEC3* dst, const VEC3* v, const VEC3* axis, float angle);
// v turned about the unit axis n by the angle with sine s and cosine c.
void VEC_RotateAroundAxis(VEC3* dst, const VEC3* v, const VEC3* n, float s, float c);
// o0 = c u + s w, o1 = c w - s u.
void VEC_RotatePair(VEC3* o0, VEC3* o1, const VEC3* u, const VEC3* w, float s, float c);
// y and z of each input turned about x; the outputs' x components are not written.
void VEC_RotateBasisAboutX(VEC3* o0, VEC3* o1, VEC3* o2, const VEC3* i0, const VEC3* i1, const VEC3* i2, float s,
                           float c);
// v turned by angle about v x w (toward w for a positive angle); v's fourth component passes.
void VEC_RotateToward(VEC4* dst, const VEC4* v, const VEC4* w, float angle);
// from turned toward to by t times the angle between them, keeping from's length.
void VEC_SlerpDir(VEC3* dst, const VEC3* from, const VEC3* to, float t);
// One damped step of the unit direction v toward target; *speed is kept by the caller.
void VEC_TurnTowardDamped(VEC3* v, float* speed, const VEC3* target, const VEC3* fallback, float a, float b);
// The angle between a and b; a non-zero low byte of unit says both are of unit length.
float VEC_AngleBetween(const VEC3* a, const VEC3* b, uint32_t unit);

// Frames: o0 and o1 complete the unit direction d to an orthonormal frame; the plain builders
// are right-handed (o0 x o1 = d), the Left builders mirrored (o0 x o1 = -d).
void VEC_MakeBasis(VEC3* o0, VEC3* o1, const VEC3* d, const VEC3* hint, const VEC3* fallback);
void VEC_MakeBasisLeft(VEC3* o0, VEC3* o1, const VEC3* d, const VEC3* hint, const VEC3* fallback);
void VEC_MakeBasisFromUp(VEC3* o0, VEC3* o1, const VEC3* d, const VEC3* up);
void VEC_MakeBasisFromUpLeft(VEC3* o0, VEC3* o1, const VEC3* d, const VEC3* up);
void VEC_MakeBasisFromDir(VEC3* o0, VEC3* o1, const VEC3* d);
void VEC_MakeBasisFromDirLeft(VEC3* o0, VEC3* o1, const VEC3* d);
// src re-expressed in the frame (VEC_MakeBasisFromDir(d), d, position); the w column of dst is
// not written.
void MTX_IntoDirFrame(MATRIX4* dst, const MATRIX4* src, const VEC3* position, const VEC3* d);
