// Vector and matrix library: products, transforms, inverses, conversions, local translation and
// scaling of MATRIX4, MATRIX34 and MATRIX3, plus a few scalar and container helpers.
//
// Every function accepts its destination as one of its sources (VEC_Reflect and VEC_Combine2
// included). Elements of a destination that a function does not name are left as they were.
// "Affine" operands are read by the xyz of their rows only, their w column taken as (0, 0, 0, 1).
#pragma once
#include <cstdint>

#include "SHARED/maths.h"

// Products: dst = a x b (a applied first).
void MTX_Mul(MATRIX4* dst, const MATRIX4* a, const MATRIX4* b);            // all 16 elements
void MTX_MulAffine(MATRIX4* dst, const MATRIX4* a, const MATRIX4* b);      // xyz of the 4 rows
void MTX_MulTo34(MATRIX34* dst, const MATRIX4* a, const MATRIX4* b);       // affine
void MTX_MulMtx34(MATRIX4* dst, const MATRIX4* a, const MATRIX34* b);      // w column 0,0,0,1
void MTX34_MulToMtx(MATRIX4* dst, const MATRIX34* a, const MATRIX4* b);    // w column 0,0,0,1
void MTX34_MulFullMtx(MATRIX4* dst, const MATRIX34* a, const MATRIX4* b);  // b all 16
void MTX34_MulMtx(MATRIX34* dst, const MATRIX34* a, const MATRIX4* b);
void MTX34_Mul(MATRIX34* dst, const MATRIX34* a, const MATRIX34* b);
void MTX3_Mul(MATRIX3* dst, const MATRIX3* a, const MATRIX3* b);
void MTX3_Mul2(MATRIX3* dst, const MATRIX3* a, const MATRIX3* b);
void MTX3_MulMtx(MATRIX3* dst, const MATRIX3* a, const MATRIX4* b);        // b's rotation rows
void MTX_MulMtx3ToMtx3(MATRIX3* dst, const MATRIX4* a, const MATRIX3* b);  // a's rotation rows
void MTX3_MulToMtx(MATRIX4* dst, const MATRIX3* a, const MATRIX3* b);      // xyz of rows 0-2
void MTX_MulMtx3Rows(MATRIX4* dst, const MATRIX4* a, const MATRIX3* b);    // xyz of rows 0-2
// xyz of rows 0-2 = a's rotation x b; the w column and row 3 are copied from a.
void MTX_MulRotation(MATRIX4* dst, const MATRIX4* a, const MATRIX3* b);

// Transforms.
void MTX_TransformPoint(VEC3* dst, const MATRIX4* m, const VEC3* p);
void MTX_TransformVec(VEC3* dst, const MATRIX4* m, const VEC3* v);
void MTX_TransformVec4(VEC4* dst, const MATRIX4* m, const VEC4* v);
void MTX34_TransformPoint(VEC3* dst, const MATRIX34* m, const VEC3* p);
void MTX34_TransformXYZ(VEC3* dst, const MATRIX34* m, float x, float y, float z);
void MTX3_TransformVec(VEC3* dst, const MATRIX3* m, const VEC3* v);
void MTX3_TransformVecTransposed(VEC3* dst, const MATRIX3* m, const VEC3* v);
// Arrays step 12 bytes; a count of zero or less writes nothing.
void MTX_TransformPointArray(VEC3* dst, const MATRIX4* m, const VEC3* src, int32_t count);
void MTX_TransformVecArray(VEC3* dst, const MATRIX4* m, const VEC3* src, int32_t count);
void MTX3_TransformVecArray(VEC3* dst, const MATRIX3* m, const VEC3* src, int32_t count);
// The point in a rigid matrix's own frame.
void MTX_InvTransformPoint(VEC3* dst, const MATRIX4* m, const VEC3* p);
// The same for a uniformly scaled matrix (divided by the squared length of row 0).
void MTX_InvTransformPointScaled(VEC3* dst, const MATRIX4* m, const VEC3* p);
// Orthogonal rows of any lengths: component i divided by the squared length of row i.
void MTX34_InvTransformPointScaled(VEC3* dst, const MATRIX34* m, const VEC3* p);
void MTX3_InvTransformVecScaled(VEC3* dst, const MATRIX3* m, const VEC3* v);
// v x inverse(m) for any invertible m (no test for a singular matrix).
void MTX3_InvTransformVec(VEC3* dst, const MATRIX3* m, const VEC3* v);

// Vector helpers.
void VEC_Set(VEC3* v, float x, float y, float z);
// k.x * row 0 + k.y * row 2: the point of the basis' x-z plane with those coordinates.
void VEC_Combine2(VEC3* dst, const MATRIX3* m, const VEC2* k);
// v - 2 (v.n) n: the reflection of v about the plane with unit normal n.
void VEC_Reflect(VEC3* dst, const VEC3* v, const VEC3* n);

// Conversions and inverses.
void MTX_ToMtx3(MATRIX3* dst, const MATRIX4* m);
void MTX_ToMtx34(MATRIX34* dst, const MATRIX4* m);
void MTX3_Identity(MATRIX3* m);
void MTX34_Identity(MATRIX34* m);
void MTX_ToMtx3Transposed(MATRIX3* dst, const MATRIX4* m);
void MTX_TransposeToMtx3(MATRIX3* dst, const MATRIX4* m);
void MTX3_Transpose(MATRIX3* dst, const MATRIX3* src);
// Inverse of the 3x3 rotation part by cofactors (no singularity test).
void MTX_InvertRotToMtx3(MATRIX3* dst, const MATRIX4* m);
// Inverse of rotation plus translation; the destination's w column is not written.
void MTX_InvertRigid(MATRIX4* dst, const MATRIX4* m);
void MTX34_InvertRigid(MATRIX34* dst, const MATRIX34* m);
// Inverse of a uniformly scaled rigid matrix (the scale taken from row 0).
void MTX34_InvertUniformScale(MATRIX34* dst, const MATRIX4* m);
// General inverse: 1 on success; 0 when |det| < 1e-5, with dst untouched.
int32_t MTX_Invert(MATRIX4* dst, const MATRIX4* m);

// Translating along the own axes and scaling ("rows": in the object's own frame, applied first;
// "columns": applied after the matrix).
void MTX_TranslateLocal(MATRIX4* dst, const MATRIX4* src, float x, float y, float z);
void MTX34_TranslateLocal(MATRIX34* dst, const MATRIX34* src, float x, float y, float z);
void MTX_TranslateLocalTo34(MATRIX34* dst, const MATRIX4* src, float x, float y, float z);
void MTX3_ScaleRows(MATRIX3* dst, const MATRIX3* src, float x, float y, float z);
void MTX_ScaleRowsFull(MATRIX4* dst, const MATRIX4* src, float x, float y, float z);
void MTX34_ScaleRows(MATRIX34* dst, const MATRIX34* src, float x, float y, float z);
void MTX_ScaleRowsTo34(MATRIX34* dst, const MATRIX4* src, float x, float y, float z);
void MTX_ScaleRowsInPlace(MATRIX4* m, float x, float y, float z);
void MTX3_ScaleRowsInPlace(MATRIX3* m, float x, float y, float z);
void MTX34_ScaleRowsInPlace(MATRIX34* m, float x, float y, float z);
void MTX3_ScaleColumns(MATRIX3* dst, const MATRIX3* src, float x, float y, float z);
void MTX3_ScaleColumnsInPlace(MATRIX3* m, float x, float y, float z);
// src x (I + (s - 1) n n^T) on all four rows: a scale by s along the unit axis n about the
// parent's origin.
void MTX34_ScaleAlongAxis(MATRIX34* dst, const MATRIX34* src, const VEC3* n, float s);

// atan2 evaluated in double precision and rounded to float.
float MATH_Atan2(float y, float x);
// Blends two colours of four 8-bit channels: each channel a + trunc((b - a) * t).
uint32_t MATH_LerpColor(uint32_t a, uint32_t b, float t);
// The top of a fixed stack of eight 16-byte records followed by a 32-bit count: the record at
// count - 1, or null when the count is 0 (or, for a damaged stack, above 8).
void* STACK8_TopRecord(void* stack);
