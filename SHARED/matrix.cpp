// Vector and matrix library. Every routine reads all of its sources into locals before it writes,
// so a destination may be one of its sources.
#include "SHARED/matrix.h"

#include <cmath>
#include <cstring>

// The routines here run many times a frame: their helpers are always inlined and their small
// loops fully unrolled, so each public routine is straight-line code.
#define MATRIX_INLINE inline __attribute__((always_inline))

namespace {

// The xyz of four rows (rotation and translation) of an affine matrix of either form.
struct Affine {
  // Rows 0 to 2 are the axes and row 3 the translation, packed without gaps exactly like MATRIX34,
  // which lets that form be loaded and stored with one memcpy.
  float r[4][3];
};

// Nine rotation floats, three rows of three.
struct Rot {
  // Packed like MATRIX3 and like the first nine floats of a MATRIX34, so a plain float pointer can
  // stand for either.
  float r[3][3];
};

// Steps four floats a row and skips the fourth, so whatever the w column holds has no influence on
// affine routines.
MATRIX_INLINE Affine LoadAffine(const MATRIX4* m) {
  Affine a;
#pragma GCC unroll 4
  for (int i = 0; i < 4; i++)
#pragma GCC unroll 4
    for (int j = 0; j < 3; j++) a.r[i][j] = m->m[i * 4 + j];
  return a;
}

MATRIX_INLINE Affine LoadAffine(const MATRIX34* m) {
  Affine a;
  std::memcpy(a.r, m->m, sizeof a.r);
  return a;
}

MATRIX_INLINE Rot LoadRot(const MATRIX4* m) {
  Rot a;
#pragma GCC unroll 4
  for (int i = 0; i < 3; i++)
#pragma GCC unroll 4
    for (int j = 0; j < 3; j++) a.r[i][j] = m->m[i * 4 + j];
  return a;
}

// The pointer must have nine readable floats: a whole MATRIX3, or the axis rows at the start of a
// MATRIX34.
MATRIX_INLINE Rot LoadRot(const float* nine) {
  Rot a;
  std::memcpy(a.r, nine, sizeof a.r);
  return a;
}

// Each result row is a row of a carried through b, which is why a acts first under the row-vector
// convention.
MATRIX_INLINE Rot MulRot(const Rot& a, const Rot& b) {
  Rot o;
#pragma GCC unroll 4
  for (int i = 0; i < 3; i++)
#pragma GCC unroll 4
    for (int j = 0; j < 3; j++) o.r[i][j] = a.r[i][0] * b.r[0][j] + a.r[i][1] * b.r[1][j] + a.r[i][2] * b.r[2][j];
  return o;
}

// The implied w column is 0 for the axis rows and 1 for the translation row, so only row 3 picks
// up b's translation. For example, a translating by (1, 0, 0) and b scaling by 2 then moving by
// (0, 5, 0) give a row 3 of (2, 5, 0).
MATRIX_INLINE Affine MulAffine(const Affine& a, const Affine& b) {
  Affine o;
#pragma GCC unroll 4
  for (int i = 0; i < 3; i++)
#pragma GCC unroll 4
    for (int j = 0; j < 3; j++) o.r[i][j] = a.r[i][0] * b.r[0][j] + a.r[i][1] * b.r[1][j] + a.r[i][2] * b.r[2][j];
#pragma GCC unroll 4
  for (int j = 0; j < 3; j++)
    o.r[3][j] = a.r[3][0] * b.r[0][j] + a.r[3][1] * b.r[1][j] + a.r[3][2] * b.r[2][j] + b.r[3][j];
  return o;
}

// Writes the xyz of all four rows; the w column is left as it was.
MATRIX_INLINE void StoreAffineXYZ(MATRIX4* dst, const Affine& a) {
#pragma GCC unroll 4
  for (int i = 0; i < 4; i++)
#pragma GCC unroll 4
    for (int j = 0; j < 3; j++) dst->m[i * 4 + j] = a.r[i][j];
}

// Writes all four rows with the w column (0, 0, 0, 1).
MATRIX_INLINE void StoreAffineFull(MATRIX4* dst, const Affine& a) {
  StoreAffineXYZ(dst, a);
  // Elements 3, 7, 11 and 15 are the w column, which StoreAffineXYZ leaves alone; setting them
  // makes the result valid even in a destination that was never initialised.
  dst->m[3] = 0.0f;
  dst->m[7] = 0.0f;
  dst->m[11] = 0.0f;
  dst->m[15] = 1.0f;
}

MATRIX_INLINE void StoreAffine(MATRIX34* dst, const Affine& a) { std::memcpy(dst->m, a.r, sizeof a.r); }

// Writes the xyz of rows 0 to 2 only.
MATRIX_INLINE void StoreRotXYZ(MATRIX4* dst, const Rot& a) {
#pragma GCC unroll 4
  for (int i = 0; i < 3; i++)
#pragma GCC unroll 4
    for (int j = 0; j < 3; j++) dst->m[i * 4 + j] = a.r[i][j];
}

MATRIX_INLINE void StoreRot(float* nine, const Rot& a) { std::memcpy(nine, a.r, sizeof a.r); }

// p.x * row0 + p.y * row1 + p.z * row2 for rows that lie `stride` floats apart.
MATRIX_INLINE VEC3 RowCombine(const float* m, int stride, float x, float y, float z) {
  // The stride is 4 for a MATRIX4 and 3 for the packed forms. The result is returned by value, so
  // a caller can assign it over the input vector.
  const float* r0 = m;
  const float* r1 = m + stride;
  const float* r2 = m + 2 * stride;
  return VEC3{x * r0[0] + y * r1[0] + z * r2[0], x * r0[1] + y * r1[1] + z * r2[1],
              x * r0[2] + y * r1[2] + z * r2[2]};
}

MATRIX_INLINE VEC3 RowOf(const float* m, int stride, int i) {
  const float* r = m + i * stride;
  return VEC3{r[0], r[1], r[2]};
}

// Inverse of three rotation rows by cofactors over the determinant (no singularity test).
MATRIX_INLINE Rot InvertRot(const Rot& a) {
  const float(&m)[3][3] = a.r;
  // c0 to c2 are the cofactors of column 0. They form the first row of the inverse before
  // division, and the determinant is expanded from them.
  float c0 = m[1][1] * m[2][2] - m[1][2] * m[2][1];
  float c1 = m[0][2] * m[2][1] - m[0][1] * m[2][2];
  float c2 = m[0][1] * m[1][2] - m[0][2] * m[1][1];
  float det = m[0][0] * c0 + m[1][0] * c1 + m[2][0] * c2;
  // The caller must supply an invertible matrix, as a zero determinant would divide by zero here.
  // For a diagonal of 2, 4, 5, c0 is 20 and det is 40, so the first element becomes 0.5.
  float k = 1.0f / det;
  Rot o;
  o.r[0][0] = c0 * k;
  o.r[0][1] = c1 * k;
  o.r[0][2] = c2 * k;
  o.r[1][0] = (m[1][2] * m[2][0] - m[1][0] * m[2][2]) * k;
  o.r[1][1] = (m[0][0] * m[2][2] - m[0][2] * m[2][0]) * k;
  o.r[1][2] = (m[0][2] * m[1][0] - m[0][0] * m[1][2]) * k;
  o.r[2][0] = (m[1][0] * m[2][1] - m[1][1] * m[2][0]) * k;
  o.r[2][1] = (m[0][1] * m[2][0] - m[0][0] * m[2][1]) * k;
  o.r[2][2] = (m[0][0] * m[1][1] - m[0][1] * m[1][0]) * k;
  return o;
}

// Rigid inverse of an affine matrix: transposed rotation, translation -(t.row0, t.row1, t.row2);
// scaled by k for the uniformly scaled form.
MATRIX_INLINE Affine InvertRigid(const Affine& a, float k) {
  // Transposing inverts only orthonormal rows. With rows of common length s the transpose is too
  // large by s squared, so k must be 1 / s squared, or 1 for a rigid matrix. For s = 2 an element
  // 2 becomes 2 * 0.25 = 0.5.
  Affine o;
#pragma GCC unroll 4
  for (int i = 0; i < 3; i++)
#pragma GCC unroll 4
    for (int j = 0; j < 3; j++) o.r[i][j] = a.r[j][i] * k;
  const float* t = a.r[3];
#pragma GCC unroll 4
  // Uses the original rows, not the transposed ones, and applies k once. With s = 2 and a
  // translation of (6, 0, 0) this gives -(12) * 0.25 = -3, and indeed 6 * 0.5 - 3 = 0.
  for (int i = 0; i < 3; i++) o.r[3][i] = -(t[0] * a.r[i][0] + t[1] * a.r[i][1] + t[2] * a.r[i][2]) * k;
  return o;
}

// The offset is measured along the matrix's own axes, so scaled rows scale the movement too: x = 3
// with a row 0 of (2, 0, 0) moves by 6. The matrix is taken by value, so the source stays
// unchanged.
MATRIX_INLINE Affine TranslateLocal(Affine a, float x, float y, float z) {
#pragma GCC unroll 4
  for (int j = 0; j < 3; j++) a.r[3][j] = a.r[3][j] + x * a.r[0][j] + y * a.r[1][j] + z * a.r[2][j];
  return a;
}

// Serves both Rot and Affine. Only rows 0 to 2 are touched, so the translation of an Affine keeps
// its value.
template <typename M>
MATRIX_INLINE M ScaleRows(M a, float x, float y, float z) {
  const float f[3] = {x, y, z};
#pragma GCC unroll 4
  for (int i = 0; i < 3; i++)
#pragma GCC unroll 4
    for (int j = 0; j < 3; j++) a.r[i][j] *= f[i];
  return a;
}

// On a MATRIX34 the nine floats end just before the translation row, which therefore stays as it
// is.
MATRIX_INLINE void ScaleNineInPlace(float* nine, float x, float y, float z) {
  StoreRot(nine, ScaleRows(LoadRot(nine), x, y, z));
}

// Each element is read completely before its slot is written, so dst may be the same array as src.
MATRIX_INLINE void TransformArray(VEC3* dst, const MATRIX4* m, const VEC3* src, int32_t count, bool translate) {
  for (int32_t i = 0; i < count; i++) {
    VEC3 v = RowCombine(m->m, 4, src[i].x, src[i].y, src[i].z);
    // Points take the translation in row 3; directions must not, or moving an object would change
    // them.
    if (translate) v = V3Add(v, RowOf(m->m, 4, 3));
    dst[i] = v;
  }
}

}  // namespace

// ---- Products -------------------------------------------------------------------------------

void MTX_Mul(MATRIX4* dst, const MATRIX4* a, const MATRIX4* b) {
  // The product is collected here because dst may be a or b, and writing directly would destroy
  // elements that later sums still need.
  float o[16];
#pragma GCC unroll 4
  for (int i = 0; i < 4; i++)
#pragma GCC unroll 4
    for (int j = 0; j < 4; j++)
      o[i * 4 + j] = a->m[i * 4 + 0] * b->m[0 + j] + a->m[i * 4 + 1] * b->m[4 + j] + a->m[i * 4 + 2] * b->m[8 + j] +
                     a->m[i * 4 + 3] * b->m[12 + j];
  std::memcpy(dst->m, o, sizeof o);
}

// The w column of dst is not written, so it must already hold valid values if dst is later used as
// a full 4x4.
void MTX_MulAffine(MATRIX4* dst, const MATRIX4* a, const MATRIX4* b) {
  StoreAffineXYZ(dst, MulAffine(LoadAffine(a), LoadAffine(b)));
}

void MTX_MulTo34(MATRIX34* dst, const MATRIX4* a, const MATRIX4* b) {
  StoreAffine(dst, MulAffine(LoadAffine(a), LoadAffine(b)));
}

// Unlike MTX_MulAffine this also sets the w column, so dst needs no earlier contents.
void MTX_MulMtx34(MATRIX4* dst, const MATRIX4* a, const MATRIX34* b) {
  StoreAffineFull(dst, MulAffine(LoadAffine(a), LoadAffine(b)));
}

void MTX34_MulToMtx(MATRIX4* dst, const MATRIX34* a, const MATRIX4* b) {
  StoreAffineFull(dst, MulAffine(LoadAffine(a), LoadAffine(b)));
}

void MTX34_MulFullMtx(MATRIX4* dst, const MATRIX34* a, const MATRIX4* b) {
  // a is read as a 4x4 with w column (0, 0, 0, 1).
  float o[16];
#pragma GCC unroll 4
  for (int i = 0; i < 4; i++)
#pragma GCC unroll 4
    for (int j = 0; j < 4; j++) {
      float s = a->m[i * 3 + 0] * b->m[0 + j] + a->m[i * 3 + 1] * b->m[4 + j] + a->m[i * 3 + 2] * b->m[8 + j];
      // The implied w of a is 1 in row 3 and 0 elsewhere, so b's last row is added there alone. As
      // j runs over all four columns, b's own w column is honoured, whatever it holds.
      o[i * 4 + j] = i == 3 ? s + b->m[12 + j] : s;
    }
  std::memcpy(dst->m, o, sizeof o);
}

void MTX34_MulMtx(MATRIX34* dst, const MATRIX34* a, const MATRIX4* b) {
  StoreAffine(dst, MulAffine(LoadAffine(a), LoadAffine(b)));
}

void MTX34_Mul(MATRIX34* dst, const MATRIX34* a, const MATRIX34* b) {
  StoreAffine(dst, MulAffine(LoadAffine(a), LoadAffine(b)));
}

void MTX3_Mul(MATRIX3* dst, const MATRIX3* a, const MATRIX3* b) {
  StoreRot(dst->m, MulRot(LoadRot(a->m), LoadRot(b->m)));
}

void MTX3_Mul2(MATRIX3* dst, const MATRIX3* a, const MATRIX3* b) { MTX3_Mul(dst, a, b); }

void MTX3_MulMtx(MATRIX3* dst, const MATRIX3* a, const MATRIX4* b) {
  StoreRot(dst->m, MulRot(LoadRot(a->m), LoadRot(b)));
}

void MTX_MulMtx3ToMtx3(MATRIX3* dst, const MATRIX4* a, const MATRIX3* b) {
  StoreRot(dst->m, MulRot(LoadRot(a), LoadRot(b->m)));
}

// The w column and the translation of dst survive, so this can replace the orientation of an
// existing matrix in place.
void MTX3_MulToMtx(MATRIX4* dst, const MATRIX3* a, const MATRIX3* b) {
  StoreRotXYZ(dst, MulRot(LoadRot(a->m), LoadRot(b->m)));
}

void MTX_MulMtx3Rows(MATRIX4* dst, const MATRIX4* a, const MATRIX3* b) {
  StoreRotXYZ(dst, MulRot(LoadRot(a), LoadRot(b->m)));
}

void MTX_MulRotation(MATRIX4* dst, const MATRIX4* a, const MATRIX3* b) {
  // Starting from a full copy of a brings over its translation and w column; only the rotation is
  // then replaced. The translation is not turned by b, so the object rotates on the spot.
  MATRIX4 o = *a;
  StoreRotXYZ(&o, MulRot(LoadRot(a), LoadRot(b->m)));
  *dst = o;
}

// ---- Transforms -----------------------------------------------------------------------------

void MTX_TransformPoint(VEC3* dst, const MATRIX4* m, const VEC3* p) {
  *dst = V3Add(RowCombine(m->m, 4, p->x, p->y, p->z), RowOf(m->m, 4, 3));
}

// Row 3 is left out, so this suits directions and offsets. Normals keep their direction only if
// the matrix has no uneven scale.
void MTX_TransformVec(VEC3* dst, const MATRIX4* m, const VEC3* v) { *dst = RowCombine(m->m, 4, v->x, v->y, v->z); }

// Uses all 16 elements: w = 1 includes the translation and w = 0 drops it. The result is not
// divided by its w.
void MTX_TransformVec4(VEC4* dst, const MATRIX4* m, const VEC4* v) {
  const float* r = m->m;
  VEC4 o;
  o.x = v->x * r[0] + v->y * r[4] + v->z * r[8] + v->w * r[12];
  o.y = v->x * r[1] + v->y * r[5] + v->z * r[9] + v->w * r[13];
  o.z = v->x * r[2] + v->y * r[6] + v->z * r[10] + v->w * r[14];
  o.w = v->x * r[3] + v->y * r[7] + v->z * r[11] + v->w * r[15];
  *dst = o;
}

void MTX34_TransformPoint(VEC3* dst, const MATRIX34* m, const VEC3* p) {
  *dst = V3Add(RowCombine(m->m, 3, p->x, p->y, p->z), m->row[3]);
}

void MTX34_TransformXYZ(VEC3* dst, const MATRIX34* m, float x, float y, float z) {
  *dst = V3Add(RowCombine(m->m, 3, x, y, z), m->row[3]);
}

void MTX3_TransformVec(VEC3* dst, const MATRIX3* m, const VEC3* v) { *dst = RowCombine(m->m, 3, v->x, v->y, v->z); }

// Dotting with the rows multiplies by the transpose, which undoes MTX3_TransformVec when the rows
// are orthonormal.
void MTX3_TransformVecTransposed(VEC3* dst, const MATRIX3* m, const VEC3* v) {
  VEC3 in = *v;
  *dst = VEC3{V3Dot(in, m->row[0]), V3Dot(in, m->row[1]), V3Dot(in, m->row[2])};
}

void MTX_TransformPointArray(VEC3* dst, const MATRIX4* m, const VEC3* src, int32_t count) {
  TransformArray(dst, m, src, count, true);
}

void MTX_TransformVecArray(VEC3* dst, const MATRIX4* m, const VEC3* src, int32_t count) {
  TransformArray(dst, m, src, count, false);
}

void MTX3_TransformVecArray(VEC3* dst, const MATRIX3* m, const VEC3* src, int32_t count) {
  for (int32_t i = 0; i < count; i++) dst[i] = RowCombine(m->m, 3, src[i].x, src[i].y, src[i].z);
}

// Undoes MTX_TransformPoint: the translation goes first, then each dot product measures the rest
// along one axis. The rows must be orthogonal and of unit length.
void MTX_InvTransformPoint(VEC3* dst, const MATRIX4* m, const VEC3* p) {
  VEC3 d = V3Sub(*p, RowOf(m->m, 4, 3));
  *dst = VEC3{V3Dot(d, RowOf(m->m, 4, 0)), V3Dot(d, RowOf(m->m, 4, 1)), V3Dot(d, RowOf(m->m, 4, 2))};
}

void MTX_InvTransformPointScaled(VEC3* dst, const MATRIX4* m, const VEC3* p) {
  VEC3 d = V3Sub(*p, RowOf(m->m, 4, 3));
  // Row 0 stands for all three, so the scale must be uniform and not zero. With a row 0 of (2, 0,
  // 0) and d.x = 6 the dot product is 12, and 12 / 4 gives the local 3.
  float s2 = V3LenSq(RowOf(m->m, 4, 0));
  *dst = VEC3{V3Dot(d, RowOf(m->m, 4, 0)) / s2, V3Dot(d, RowOf(m->m, 4, 1)) / s2, V3Dot(d, RowOf(m->m, 4, 2)) / s2};
}

// Each row is divided by its own squared length, so the axes may be scaled differently, but they
// must remain orthogonal and none may have zero length.
void MTX34_InvTransformPointScaled(VEC3* dst, const MATRIX34* m, const VEC3* p) {
  VEC3 d = V3Sub(*p, m->row[3]);
  *dst = VEC3{V3Dot(d, m->row[0]) / V3LenSq(m->row[0]), V3Dot(d, m->row[1]) / V3LenSq(m->row[1]),
              V3Dot(d, m->row[2]) / V3LenSq(m->row[2])};
}

void MTX3_InvTransformVecScaled(VEC3* dst, const MATRIX3* m, const VEC3* v) {
  VEC3 d = *v;
  *dst = VEC3{V3Dot(d, m->row[0]) / V3LenSq(m->row[0]), V3Dot(d, m->row[1]) / V3LenSq(m->row[1]),
              V3Dot(d, m->row[2]) / V3LenSq(m->row[2])};
}

// The full inverse also handles rows that are not orthogonal, which the dot product forms above
// cannot, at the price of computing all the cofactors.
void MTX3_InvTransformVec(VEC3* dst, const MATRIX3* m, const VEC3* v) {
  Rot inv = InvertRot(LoadRot(m->m));
  *dst = RowCombine(&inv.r[0][0], 3, v->x, v->y, v->z);
}

// ---- Vector helpers -------------------------------------------------------------------------

void VEC_Set(VEC3* v, float x, float y, float z) { *v = VEC3{x, y, z}; }

// Row 1 is not used, so the result has no part along the basis' y axis when the rows are
// orthogonal.
void VEC_Combine2(VEC3* dst, const MATRIX3* m, const VEC2* k) {
  VEC2 c = *k;
  *dst = V3Add(V3Scale(m->row[0], c.x), V3Scale(m->row[2], c.y));
}

// The factor 2 is right only for a unit n. For v = (1, -1, 0) and n = (0, 1, 0) the dot product is
// -1, and the result is (1, 1, 0).
void VEC_Reflect(VEC3* dst, const VEC3* v, const VEC3* n) {
  VEC3 in = *v;
  VEC3 nn = *n;
  *dst = V3Sub(in, V3Scale(nn, 2.0f * V3Dot(in, nn)));
}

// ---- Conversions and inverses ---------------------------------------------------------------

void MTX_ToMtx3(MATRIX3* dst, const MATRIX4* m) { StoreRot(dst->m, LoadRot(m)); }

void MTX_ToMtx34(MATRIX34* dst, const MATRIX4* m) { StoreAffine(dst, LoadAffine(m)); }

void MTX3_Identity(MATRIX3* m) { *m = MATRIX3{{1, 0, 0, 0, 1, 0, 0, 0, 1}}; }

void MTX34_Identity(MATRIX34* m) { *m = MATRIX34{{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}}; }

// For orthonormal rows the transpose is also the inverse rotation, obtained without a division.
void MTX_ToMtx3Transposed(MATRIX3* dst, const MATRIX4* m) {
  Rot a = LoadRot(m);
  Rot o;
#pragma GCC unroll 4
  for (int i = 0; i < 3; i++)
#pragma GCC unroll 4
    for (int j = 0; j < 3; j++) o.r[i][j] = a.r[j][i];
  StoreRot(dst->m, o);
}

void MTX_TransposeToMtx3(MATRIX3* dst, const MATRIX4* m) { MTX_ToMtx3Transposed(dst, m); }

void MTX3_Transpose(MATRIX3* dst, const MATRIX3* src) {
  Rot a = LoadRot(src->m);
  Rot o;
#pragma GCC unroll 4
  for (int i = 0; i < 3; i++)
#pragma GCC unroll 4
    for (int j = 0; j < 3; j++) o.r[i][j] = a.r[j][i];
  StoreRot(dst->m, o);
}

void MTX_InvertRotToMtx3(MATRIX3* dst, const MATRIX4* m) { StoreRot(dst->m, InvertRot(LoadRot(m))); }

// Valid for orthonormal rows only. As the w column is skipped, dst must already hold one unless it
// is also the source.
void MTX_InvertRigid(MATRIX4* dst, const MATRIX4* m) { StoreAffineXYZ(dst, InvertRigid(LoadAffine(m), 1.0f)); }

void MTX34_InvertRigid(MATRIX34* dst, const MATRIX34* m) { StoreAffine(dst, InvertRigid(LoadAffine(m), 1.0f)); }

void MTX34_InvertUniformScale(MATRIX34* dst, const MATRIX4* m) {
  Affine a = LoadAffine(m);
  // One over the squared length of row 0 is the factor that InvertRigid expects; the other rows
  // must have the same length, which must not be zero.
  float k = 1.0f / (a.r[0][0] * a.r[0][0] + a.r[0][1] * a.r[0][1] + a.r[0][2] * a.r[0][2]);
  StoreAffine(dst, InvertRigid(a, k));
}

// Inverts by cofactors over the determinant, sharing twelve 2x2 minors between them. The w column
// takes part, so projections can be inverted as well as affine matrices.
int32_t MTX_Invert(MATRIX4* dst, const MATRIX4* in) {
  const float* a = in->m;
  auto e = [a](int r, int c) { return a[r * 4 + c]; };
  // 2x2 minors of rows 2 and 3 give the cofactors of rows 0 and 1.
  float c0 = e(2, 0) * e(3, 1) - e(2, 1) * e(3, 0);
  float c1 = e(2, 0) * e(3, 2) - e(2, 2) * e(3, 0);
  float c2 = e(2, 0) * e(3, 3) - e(2, 3) * e(3, 0);
  float c3 = e(2, 1) * e(3, 2) - e(2, 2) * e(3, 1);
  float c4 = e(2, 1) * e(3, 3) - e(2, 3) * e(3, 1);
  float c5 = e(2, 2) * e(3, 3) - e(2, 3) * e(3, 2);
  float cof[4][4];
  // cof[i][j] is the cofactor of element (i, j); the signs alternate like a chessboard, hence the
  // leading minus wherever i + j is odd.
  cof[0][0] = e(1, 1) * c5 - e(1, 2) * c4 + e(1, 3) * c3;
  cof[0][1] = -(e(1, 0) * c5 - e(1, 2) * c2 + e(1, 3) * c1);
  cof[0][2] = e(1, 0) * c4 - e(1, 1) * c2 + e(1, 3) * c0;
  cof[0][3] = -(e(1, 0) * c3 - e(1, 1) * c1 + e(1, 2) * c0);
  cof[1][0] = -(e(0, 1) * c5 - e(0, 2) * c4 + e(0, 3) * c3);
  cof[1][1] = e(0, 0) * c5 - e(0, 2) * c2 + e(0, 3) * c1;
  cof[1][2] = -(e(0, 0) * c4 - e(0, 1) * c2 + e(0, 3) * c0);
  cof[1][3] = e(0, 0) * c3 - e(0, 1) * c1 + e(0, 2) * c0;
  // 2x2 minors of rows 0 and 1 give the cofactors of rows 2 and 3.
  float s0 = e(0, 0) * e(1, 1) - e(0, 1) * e(1, 0);
  float s1 = e(0, 0) * e(1, 2) - e(0, 2) * e(1, 0);
  float s2 = e(0, 0) * e(1, 3) - e(0, 3) * e(1, 0);
  float s3 = e(0, 1) * e(1, 2) - e(0, 2) * e(1, 1);
  float s4 = e(0, 1) * e(1, 3) - e(0, 3) * e(1, 1);
  float s5 = e(0, 2) * e(1, 3) - e(0, 3) * e(1, 2);
  cof[2][0] = e(3, 1) * s5 - e(3, 2) * s4 + e(3, 3) * s3;
  cof[2][1] = -(e(3, 0) * s5 - e(3, 2) * s2 + e(3, 3) * s1);
  cof[2][2] = e(3, 0) * s4 - e(3, 1) * s2 + e(3, 3) * s0;
  cof[2][3] = -(e(3, 0) * s3 - e(3, 1) * s1 + e(3, 2) * s0);
  cof[3][0] = -(e(2, 1) * s5 - e(2, 2) * s4 + e(2, 3) * s3);
  cof[3][1] = e(2, 0) * s5 - e(2, 2) * s2 + e(2, 3) * s1;
  cof[3][2] = -(e(2, 0) * s4 - e(2, 1) * s2 + e(2, 3) * s0);
  cof[3][3] = e(2, 0) * s3 - e(2, 1) * s1 + e(2, 2) * s0;
  // Expanding along row 0 reuses cofactors that are already computed.
  float det = e(0, 0) * cof[0][0] + e(0, 1) * cof[0][1] + e(0, 2) * cof[0][2] + e(0, 3) * cof[0][3];
  // The limit is absolute, so it depends on scale: an affine matrix scaled evenly by 0.01 has a
  // determinant of about 1e-6 and is refused although it has an inverse. Callers must check the
  // result before using dst.
  if (std::fabs(det) < 1e-5f) return 0;
  float k = 1.0f / det;
  MATRIX4 o;
#pragma GCC unroll 4
  // The indices are swapped on writing because the inverse is the transpose of the cofactor matrix
  // times 1 / det.
  for (int i = 0; i < 4; i++)
#pragma GCC unroll 4
    for (int j = 0; j < 4; j++) o.m[j * 4 + i] = cof[i][j] * k;
  *dst = o;
  return 1;
}

// ---- Translating and scaling ----------------------------------------------------------------

void MTX_TranslateLocal(MATRIX4* dst, const MATRIX4* src, float x, float y, float z) {
  // The full store resets the w column to (0, 0, 0, 1) whatever src had there.
  StoreAffineFull(dst, TranslateLocal(LoadAffine(src), x, y, z));
}

void MTX34_TranslateLocal(MATRIX34* dst, const MATRIX34* src, float x, float y, float z) {
  StoreAffine(dst, TranslateLocal(LoadAffine(src), x, y, z));
}

void MTX_TranslateLocalTo34(MATRIX34* dst, const MATRIX4* src, float x, float y, float z) {
  StoreAffine(dst, TranslateLocal(LoadAffine(src), x, y, z));
}

void MTX3_ScaleRows(MATRIX3* dst, const MATRIX3* src, float x, float y, float z) {
  StoreRot(dst->m, ScaleRows(LoadRot(src->m), x, y, z));
}

void MTX_ScaleRowsFull(MATRIX4* dst, const MATRIX4* src, float x, float y, float z) {
  // The translation is copied without scaling, so the object grows about its own origin, and the w
  // column is reset.
  StoreAffineFull(dst, ScaleRows(LoadAffine(src), x, y, z));
}

void MTX34_ScaleRows(MATRIX34* dst, const MATRIX34* src, float x, float y, float z) {
  StoreAffine(dst, ScaleRows(LoadAffine(src), x, y, z));
}

void MTX_ScaleRowsTo34(MATRIX34* dst, const MATRIX4* src, float x, float y, float z) {
  StoreAffine(dst, ScaleRows(LoadAffine(src), x, y, z));
}

// Writes only the xyz of rows 0 to 2, in contrast to MTX_ScaleRowsFull; the w column and
// translation stay.
void MTX_ScaleRowsInPlace(MATRIX4* m, float x, float y, float z) { StoreRotXYZ(m, ScaleRows(LoadRot(m), x, y, z)); }

void MTX3_ScaleRowsInPlace(MATRIX3* m, float x, float y, float z) { ScaleNineInPlace(m->m, x, y, z); }

void MTX34_ScaleRowsInPlace(MATRIX34* m, float x, float y, float z) { ScaleNineInPlace(m->m, x, y, z); }

// Factor j applies to column j of every row, which stretches along the parent's axes instead of
// the object's. A row (1, 1, 0) with factors 2, 3, 1 becomes (2, 3, 0).
void MTX3_ScaleColumns(MATRIX3* dst, const MATRIX3* src, float x, float y, float z) {
  Rot a = LoadRot(src->m);
  const float f[3] = {x, y, z};
#pragma GCC unroll 4
  for (int i = 0; i < 3; i++)
#pragma GCC unroll 4
    for (int j = 0; j < 3; j++) a.r[i][j] *= f[j];
  StoreRot(dst->m, a);
}

void MTX3_ScaleColumnsInPlace(MATRIX3* m, float x, float y, float z) { MTX3_ScaleColumns(m, m, x, y, z); }

// Each row keeps its part across n, while its part along n is multiplied by s. So s = 1 changes
// nothing and s = 0 flattens onto the plane through the parent's origin.
void MTX34_ScaleAlongAxis(MATRIX34* dst, const MATRIX34* src, const VEC3* n, float s) {
  VEC3 axis = *n;
  float k = s - 1.0f;
  MATRIX34 o;
#pragma GCC unroll 4
  // Row 3 is included, so the position is scaled as well. With n = (0, 1, 0) and s = 3, a
  // translation of (2, 4, 0) gains 2 * 4 along y and becomes (2, 12, 0).
  for (int i = 0; i < 4; i++) o.row[i] = V3MulAdd(src->row[i], axis, k * V3Dot(src->row[i], axis));
  *dst = o;
}

// ---- Scalar and container helpers -----------------------------------------------------------

float MATH_Atan2(float y, float x) { return static_cast<float>(std::atan2(static_cast<double>(y), static_cast<double>(x))); }

// The four channels are blended separately, so their order within the word does not matter. Keep t
// within 0 to 1: beyond that a channel can leave 0 to 255, and the mask wraps it instead of
// clamping.
uint32_t MATH_LerpColor(uint32_t a, uint32_t b, float t) {
  uint32_t out = 0;
#pragma GCC unroll 4
  for (int shift = 0; shift < 32; shift += 8) {
    int32_t ca = static_cast<int32_t>((a >> shift) & 0xFFu);
    int32_t cb = static_cast<int32_t>((b >> shift) & 0xFFu);
    // The cast truncates toward zero, so the result leans toward a: from 10 to 13 at t = 0.5 gives
    // 11, but from 13 to 10 gives 12. At t = 1 it is exactly b.
    int32_t c = ca + static_cast<int32_t>(static_cast<float>(cb - ca) * t);
    out |= (static_cast<uint32_t>(c) & 0xFFu) << shift;
  }
  return out;
}

// The result points into the stack's own memory, so it is good only while that storage lives and
// the record is not overwritten.
void* STACK8_TopRecord(void* stack) {
  uint8_t* records = static_cast<uint8_t*>(stack);
  uint32_t count;
  // The count follows the eight records, at byte 128; memcpy reads it without requiring any
  // alignment of the stack.
  std::memcpy(&count, records + 8 * 16, sizeof count);
  // A count above eight can only come from a damaged stack; never point past its records.
  if (count == 0 || count > 8) return nullptr;
  // The count is one past the top index: with 3 records the top one starts at byte 32.
  return records + (count - 1) * 16;
}
