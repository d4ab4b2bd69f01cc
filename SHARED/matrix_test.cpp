// test-labels: maths
#include "SHARED/matrix.h"

#include <gtest/gtest.h>

#include <type_traits>

#include "SHARED/maths_test_util.h"

namespace {

using mtest::Rng;
using mtest::SameBits;

// Elements are stored row by row, so m[i * 4 + j] is row i, column j, and indices 3, 7, 11 and 15
// form the w column. The parameter is a copy, so the caller's matrix keeps its own w column and
// can still be compared later.
MATRIX4 Affine(MATRIX4 m) {
  m.m[3] = m.m[7] = m.m[11] = 0.0f;
  m.m[15] = 1.0f;
  return m;
}

// Row 3 of a MATRIX34 is the translation, so it alone gets w = 1. The w column added here is the
// one Affine writes, which lets a 3x4 result be compared over all 16 elements.
MATRIX4 From34(const MATRIX34& a) {
  MATRIX4 m;
  for (int i = 0; i < 4; i++) m.row[i] = VEC4{a.row[i].x, a.row[i].y, a.row[i].z, i == 3 ? 1.0f : 0.0f};
  return m;
}

// The zeroed start leaves the translation row empty, so only element 15 still has to be set.
// Multiplying such matrices gives the plain 3x3 product in rows 0 to 2.
MATRIX4 From3(const MATRIX3& a) {
  MATRIX4 m{};
  for (int i = 0; i < 3; i++) m.row[i] = VEC4{a.row[i].x, a.row[i].y, a.row[i].z, 0.0f};
  m.m[15] = 1.0f;
  return m;
}

// Drops the w column whatever it holds, so From34(To34(m)) equals Affine(m) rather than m.
MATRIX34 To34(const MATRIX4& a) {
  MATRIX34 m;
  for (int i = 0; i < 4; i++) m.row[i] = VEC3{a.row[i].x, a.row[i].y, a.row[i].z};
  return m;
}

// Drops both the translation row and the w column.
MATRIX3 To3(const MATRIX4& a) {
  MATRIX3 m;
  for (int i = 0; i < 3; i++) m.row[i] = VEC3{a.row[i].x, a.row[i].y, a.row[i].z};
  return m;
}

// A tolerance of 0 demands equal values, though +0 and -0 still count as equal, unlike in the
// SameBits checks.
void ExpectNear(const float* a, const float* b, int n, float tol) {
  for (int i = 0; i < n; i++) EXPECT_NEAR(a[i], b[i], tol) << "element " << i;
}

// The function gives the same bits with its destination equal to each source of the
// destination's type as with a separate destination prepared with that source's contents.
template <typename D, typename A, typename B>
void ExpectAliasSafe(void (*f)(D*, const A*, const B*), const A& a, const B& b) {
  // The branch exists only if the destination has the first source's type, since otherwise the
  // aliased call would not compile. If all three types match, as for MTX_Mul, both branches run.
  // Elements that f does not write also compare equal, because sep and in start as the same copy.
  if constexpr (std::is_same_v<D, A>) {
    D sep = a, in = a;
    f(&sep, &a, &b);
    f(&in, &in, &b);
    EXPECT_TRUE(SameBits(&sep, &in, sizeof(D))) << "destination = first source";
  }
  if constexpr (std::is_same_v<D, B>) {
    D sep = b, in = b;
    f(&sep, &a, &b);
    f(&in, &a, &in);
    EXPECT_TRUE(SameBits(&sep, &in, sizeof(D))) << "destination = second source";
  }
}

// Overload for functions with one source. Lambdas need the type spelled out, as in
// ExpectAliasSafe<MATRIX4>, because template deduction does not look through a lambda's conversion
// to a function pointer.
template <typename D>
void ExpectAliasSafe(void (*f)(D*, const D*), const D& a) {
  D sep = a, in = a;
  f(&sep, &a);
  f(&in, &in);
  EXPECT_TRUE(SameBits(&sep, &in, sizeof(D)));
}

// Each test gets a fresh fixture, so the fixed seed gives every test the same operands. The
// members are initialised in declaration order and draw from rng, which therefore has to stay
// first; adding or moving a draw changes all the values after it.
class MatrixTest : public ::testing::Test {
 protected:
  Rng rng{7};
  MATRIX4 A = rng.Any(2.0f), B = rng.Any(2.0f);
  MATRIX34 A34 = To34(rng.Any(2.0f)), B34 = To34(rng.Any(2.0f));
  MATRIX3 A3 = To3(rng.Any(2.0f)), B3 = To3(rng.Any(2.0f));
  VEC3 v = rng.Vec(3.0f);
  VEC4 v4{1.5f, -2.0f, 0.5f, 2.0f};
};

// A function that wrote a result element before it had read all the source elements still needed
// would give different bits in the aliased call. Operand types vary, so each call tests just the
// positions whose type matches the destination.
TEST_F(MatrixTest, EveryFunctionAcceptsItsDestinationAsASource) {
  ExpectAliasSafe(MTX_Mul, A, B);
  ExpectAliasSafe(MTX_MulAffine, A, B);
  ExpectAliasSafe(MTX_MulMtx34, A, B34);
  ExpectAliasSafe(MTX34_MulToMtx, A34, B);
  ExpectAliasSafe(MTX34_MulFullMtx, A34, B);
  ExpectAliasSafe(MTX34_MulMtx, A34, B);
  ExpectAliasSafe(MTX34_Mul, A34, B34);
  ExpectAliasSafe(MTX3_Mul, A3, B3);
  ExpectAliasSafe(MTX3_Mul2, A3, B3);
  ExpectAliasSafe(MTX3_MulMtx, A3, B);
  ExpectAliasSafe(MTX_MulMtx3ToMtx3, A, B3);
  ExpectAliasSafe(MTX_MulMtx3Rows, A, B3);
  ExpectAliasSafe(MTX_MulRotation, A, B3);
  ExpectAliasSafe(MTX_TransformPoint, A, v);
  ExpectAliasSafe(MTX_TransformVec, A, v);
  ExpectAliasSafe(MTX_TransformVec4, A, v4);
  ExpectAliasSafe(MTX34_TransformPoint, A34, v);
  ExpectAliasSafe(MTX3_TransformVec, A3, v);
  ExpectAliasSafe(MTX3_TransformVecTransposed, A3, v);
  ExpectAliasSafe(MTX_InvTransformPoint, A, v);
  ExpectAliasSafe(MTX_InvTransformPointScaled, A, v);
  ExpectAliasSafe(MTX34_InvTransformPointScaled, A34, v);
  ExpectAliasSafe(MTX3_InvTransformVecScaled, A3, v);
  ExpectAliasSafe(MTX3_InvTransformVec, A3, v);
  ExpectAliasSafe(VEC_Reflect, v, VEC3{0.6f, 0.8f, 0.0f});
  ExpectAliasSafe(MTX3_Transpose, A3);
  ExpectAliasSafe(MTX_InvertRigid, A);
  ExpectAliasSafe(MTX34_InvertRigid, A34);
  // The lambdas fix the extra scalar arguments, which brings these functions to the (destination,
  // source) form that the helper takes. They capture nothing, so they convert to plain function
  // pointers.
  ExpectAliasSafe<MATRIX4>([](MATRIX4* d, const MATRIX4* s) { MTX_Invert(d, s); }, A);
  ExpectAliasSafe<MATRIX4>([](MATRIX4* d, const MATRIX4* s) { MTX_TranslateLocal(d, s, 1, -2, 3); }, A);
  ExpectAliasSafe<MATRIX34>([](MATRIX34* d, const MATRIX34* s) { MTX34_TranslateLocal(d, s, 1, -2, 3); }, A34);
  ExpectAliasSafe<MATRIX3>([](MATRIX3* d, const MATRIX3* s) { MTX3_ScaleRows(d, s, 2, 3, 4); }, A3);
  ExpectAliasSafe<MATRIX4>([](MATRIX4* d, const MATRIX4* s) { MTX_ScaleRowsFull(d, s, 2, 3, 4); }, A);
  ExpectAliasSafe<MATRIX34>([](MATRIX34* d, const MATRIX34* s) { MTX34_ScaleRows(d, s, 2, 3, 4); }, A34);
  ExpectAliasSafe<MATRIX3>([](MATRIX3* d, const MATRIX3* s) { MTX3_ScaleColumns(d, s, 2, 3, 4); }, A3);
  ExpectAliasSafe<MATRIX34>(
      [](MATRIX34* d, const MATRIX34* s) {
        VEC3 n{0.0f, 0.6f, 0.8f};
        MTX34_ScaleAlongAxis(d, s, &n, 0.5f);
      },
      A34);

  // A VEC3 inside a matrix: the combination reads its coefficients before writing.
  MATRIX3 m = A3;
  // VEC_Combine2 weights rows 0 and 2 by the two coefficients. In the overlapping call below, row
  // 0 is at once the destination, an input row and, through its x and y, the coefficient pair.
  VEC2 k{2.0f, -1.0f};
  VEC3 expect;
  VEC_Combine2(&expect, &m, &k);
  VEC_Combine2(&m.row[0], &m, reinterpret_cast<const VEC2*>(&m.row[0]));
  VEC3 sep;
  // The coefficients come from the untouched A3, because row 0 of m has been overwritten by now.
  VEC2 k0{A3.row[0].x, A3.row[0].y};
  VEC_Combine2(&sep, &A3, &k0);
  EXPECT_TRUE(SameBits(&m.row[0], &sep, sizeof sep));
}

// Every product, whatever its operand forms, is the row-major 4x4 product of the operands
// expanded with the w column (0, 0, 0, 1) where they are read as affine.
TEST_F(MatrixTest, ProductsOfEveryFormAgreeWithTheGeneralProduct) {
  // MTX_Mul is first checked against a plain triple loop. After that it supplies the reference for
  // every other form in this test, so a failure here makes the later ones hard to interpret.
  MATRIX4 ref;
  MTX_Mul(&ref, &A, &B);
  MATRIX4 manual{};
  for (int i = 0; i < 4; i++)
    for (int j = 0; j < 4; j++)
      for (int k = 0; k < 4; k++) manual.m[i * 4 + j] += A.m[i * 4 + k] * B.m[k * 4 + j];
  ExpectNear(ref.m, manual.m, 16, 1e-5f);

  MATRIX4 affA = Affine(A), affB = Affine(B);
  MATRIX4 affRef;
  MTX_Mul(&affRef, &affA, &affB);
  // Starting from A makes the untouched w column recognisable: MTX_MulAffine must write three
  // elements per row and leave indices 3, 7, 11 and 15 alone. Comparing whole rows with affRef
  // would fail, since A's own w column is still there.
  MATRIX4 out = A;
  MTX_MulAffine(&out, &A, &B);
  for (int i = 0; i < 4; i++) {
    ExpectNear(&out.m[i * 4], &affRef.m[i * 4], 3, 1e-5f);
    EXPECT_EQ(out.m[i * 4 + 3], A.m[i * 4 + 3]) << "w column kept";
  }
  MATRIX34 o34;
  MTX_MulTo34(&o34, &A, &B);
  ExpectNear(From34(o34).m, affRef.m, 16, 1e-5f);

  // Both MATRIX4 results in this part are compared over 16 elements, so these functions must write
  // the w column (0, 0, 0, 1) themselves, over whatever out held before.
  MATRIX4 b34 = From34(B34), a34 = From34(A34);
  MTX_Mul(&affRef, &affA, &b34);
  MTX_MulMtx34(&out, &A, &B34);
  ExpectNear(out.m, affRef.m, 16, 1e-5f);

  MTX_Mul(&affRef, &a34, &affB);
  MTX34_MulToMtx(&out, &A34, &B);
  ExpectNear(out.m, affRef.m, 16, 1e-5f);
  MTX34_MulMtx(&o34, &A34, &B);
  ExpectNear(From34(o34).m, affRef.m, 16, 1e-5f);

  // Here B goes into the reference with its own w column, not through Affine. That is the
  // difference between MTX34_MulFullMtx and MTX34_MulToMtx: the first uses all 16 elements of B,
  // the second reads B as affine.
  MTX_Mul(&affRef, &a34, &B);
  MTX34_MulFullMtx(&out, &A34, &B);
  ExpectNear(out.m, affRef.m, 16, 1e-5f);

  MTX_Mul(&affRef, &a34, &b34);
  MTX34_Mul(&o34, &A34, &B34);
  ExpectNear(From34(o34).m, affRef.m, 16, 1e-5f);

  // The 3x3 forms: compare the rotation rows only.
  MATRIX4 a3 = From3(A3), b3 = From3(B3), rotA = From3(To3(A)), rotB = From3(To3(B));
  // Twelve elements cover rows 0 to 2. Their w entries are zero on both sides, since From3 puts
  // them there, so in effect nine products are compared.
  MATRIX3 o3;
  MTX_Mul(&affRef, &a3, &b3);
  MTX3_Mul(&o3, &A3, &B3);
  ExpectNear(From3(o3).m, affRef.m, 12, 1e-5f);
  MTX3_Mul2(&o3, &A3, &B3);
  ExpectNear(From3(o3).m, affRef.m, 12, 1e-5f);
  // Filling out with B first shows what MTX3_MulToMtx leaves alone: the whole translation row and
  // the w column must still be B's afterwards.
  out = B;
  MTX3_MulToMtx(&out, &A3, &B3);
  for (int i = 0; i < 3; i++) ExpectNear(&out.m[i * 4], &affRef.m[i * 4], 3, 1e-5f);
  ExpectNear(&out.m[12], &B.m[12], 4, 0.0f);
  EXPECT_EQ(out.m[3], B.m[3]);
  EXPECT_EQ(out.m[11], B.m[11]);

  MTX_Mul(&affRef, &a3, &rotB);
  MTX3_MulMtx(&o3, &A3, &B);
  ExpectNear(From3(o3).m, affRef.m, 12, 1e-5f);

  MTX_Mul(&affRef, &rotA, &b3);
  MTX_MulMtx3ToMtx3(&o3, &A, &B3);
  ExpectNear(From3(o3).m, affRef.m, 12, 1e-5f);
  out = B;
  MTX_MulMtx3Rows(&out, &A, &B3);
  for (int i = 0; i < 3; i++) ExpectNear(&out.m[i * 4], &affRef.m[i * 4], 3, 1e-5f);
  ExpectNear(&out.m[12], &B.m[12], 4, 0.0f);
  EXPECT_EQ(out.m[7], B.m[7]);
  // out still carries B's translation and w column from the previous check, so finding A's values
  // there shows that MTX_MulRotation really copies them, unlike MTX_MulMtx3Rows, which leaves them
  // as they were.
  MTX_MulRotation(&out, &A, &B3);
  for (int i = 0; i < 3; i++) ExpectNear(&out.m[i * 4], &affRef.m[i * 4], 3, 1e-5f);
  for (int i : {3, 7, 11, 12, 13, 14, 15}) EXPECT_EQ(out.m[i], A.m[i]) << "copied from the first operand: " << i;
}

// Points are row vectors, so p * (a * b) equals (p * a) * b and the left operand acts first.
// Swapping the operands would turn and move the point in the other order.
TEST_F(MatrixTest, ProductAppliesTheFirstMatrixFirst) {
  MATRIX4 a = rng.Rigid(5.0f), b = rng.Rigid(5.0f), ab;
  MTX_Mul(&ab, &a, &b);
  VEC3 p{1.0f, 2.0f, -3.0f}, viaA, viaAB, direct;
  MTX_TransformPoint(&viaA, &a, &p);
  MTX_TransformPoint(&viaAB, &b, &viaA);
  MTX_TransformPoint(&direct, &ab, &p);
  EXPECT_VEC3_NEAR(direct, viaAB, 1e-4f);
}

TEST_F(MatrixTest, TransformsOfEachForm) {
  // With m affine, the 4x4, 3x4 and scalar-argument forms must all reach the same ref, which is
  // written out by hand so that it does not depend on the functions under test.
  MATRIX4 m = Affine(A);
  VEC3 p{1.0f, -2.0f, 0.5f}, out, ref;
  ref = VEC3{p.x * m.m[0] + p.y * m.m[4] + p.z * m.m[8] + m.m[12], p.x * m.m[1] + p.y * m.m[5] + p.z * m.m[9] + m.m[13],
             p.x * m.m[2] + p.y * m.m[6] + p.z * m.m[10] + m.m[14]};
  MTX_TransformPoint(&out, &m, &p);
  EXPECT_VEC3_NEAR(out, ref, 1e-5f);
  MATRIX34 m34 = To34(m);
  MTX34_TransformPoint(&out, &m34, &p);
  EXPECT_VEC3_NEAR(out, ref, 1e-5f);
  MTX34_TransformXYZ(&out, &m34, p.x, p.y, p.z);
  EXPECT_VEC3_NEAR(out, ref, 1e-5f);
  // Vectors ignore the translation row, so their expected result is the point result minus
  // elements 12 to 14.
  VEC3 noT = V3Sub(ref, VEC3{m.m[12], m.m[13], m.m[14]});
  MTX_TransformVec(&out, &m, &p);
  EXPECT_VEC3_NEAR(out, noT, 1e-5f);
  MATRIX3 m3 = To3(m);
  MTX3_TransformVec(&out, &m3, &p);
  EXPECT_VEC3_NEAR(out, noT, 1e-5f);
  // Multiplying by the transpose means taking the dot product of the vector with each row, where
  // the plain transform combines the rows weighted by x, y and z.
  MTX3_TransformVecTransposed(&out, &m3, &p);
  EXPECT_VEC3_NEAR(out, (VEC3{V3Dot(p, m3.row[0]), V3Dot(p, m3.row[1]), V3Dot(p, m3.row[2])}), 1e-5f);

  // A is used as it is, not through Affine, because the four-component transform must take in the
  // w column and weight the translation row by v4.w, here 2.
  VEC4 r4;
  MTX_TransformVec4(&r4, &A, &v4);
  for (int j = 0; j < 4; j++)
    EXPECT_NEAR((&r4.x)[j], v4.x * A.m[j] + v4.y * A.m[4 + j] + v4.z * A.m[8 + j] + v4.w * A.m[12 + j], 1e-5f);
}

TEST_F(MatrixTest, ArrayTransformsWriteCountEntriesAndNothingForZeroOrLess) {
  VEC3 src[3] = {{1, 2, 3}, {-1, 0, 2}, {0.5f, 0.5f, -4}};
  // The 9s are sentinels: with a count of 0 or -1 none may change. A loop that treated the count
  // as unsigned would run far past the arrays for -1.
  for (int32_t count : {0, -1}) {
    VEC3 dst[3] = {{9, 9, 9}, {9, 9, 9}, {9, 9, 9}};
    MTX_TransformPointArray(dst, &A, src, count);
    MTX_TransformVecArray(dst, &A, src, count);
    MTX3_TransformVecArray(dst, &A3, src, count);
    for (const VEC3& d : dst) EXPECT_VEC3_NEAR(d, (VEC3{9, 9, 9}), 0.0f);
  }
  VEC3 dst[3] = {{9, 9, 9}, {9, 9, 9}, {9, 9, 9}};
  // A count of 2 must leave the third entry at its sentinel, and each entry written must equal the
  // result of the single-point function exactly.
  MTX_TransformPointArray(dst, &A, src, 2);
  for (int i = 0; i < 2; i++) {
    VEC3 one;
    MTX_TransformPoint(&one, &A, &src[i]);
    EXPECT_VEC3_NEAR(dst[i], one, 0.0f);
  }
  EXPECT_VEC3_NEAR(dst[2], (VEC3{9, 9, 9}), 0.0f);
  MTX_TransformVecArray(src, &A, src, 3);  // in place
  VEC3 first;
  // The in-place call has overwritten src[0], so its original value (1, 2, 3) is repeated here to
  // compute the expected result.
  VEC3 orig{1, 2, 3};
  MTX_TransformVec(&first, &A, &orig);
  EXPECT_VEC3_NEAR(src[0], first, 0.0f);
}

TEST_F(MatrixTest, GeneralInverseRefusesNearlySingularMatrices) {
  MATRIX4 singular = A;
  // Row 2 becomes 2 * row 0 - row 1, so the determinant is zero apart from rounding. The other
  // matrix has an exact mathematical inverse but a determinant of only 0.01^4 = 1e-8, so the
  // function must compare against a threshold and not just against zero.
  for (int j = 0; j < 4; j++) singular.m[8 + j] = 2.0f * singular.m[j] - singular.m[4 + j];  // row 2 dependent
  MATRIX4 tiny{{0.01f, 0, 0, 0, 0, 0.01f, 0, 0, 0, 0, 0.01f, 0, 0, 0, 0, 0.01f}};            // det 1e-8
  for (const MATRIX4& m : {singular, tiny}) {
    MATRIX4 dst = B;
    EXPECT_EQ(MTX_Invert(&dst, &m), 0);
    EXPECT_TRUE(SameBits(&dst, &B, sizeof B)) << "destination untouched";
  }
}

TEST_F(MatrixTest, GeneralInverseTimesTheMatrixIsTheIdentity) {
  Rng r(11);
  for (int n = 0; n < 200; n++) {
    MATRIX4 m = r.Any(3.0f), inv, prod;
    int32_t ok = MTX_Invert(&inv, &m);
    // A random matrix may be nearly singular, and a refusal is then a valid answer, so the case is
    // skipped.
    if (!ok) continue;
    MTX_Mul(&prod, &m, &inv);
    for (int i = 0; i < 16; i++) {
      // The allowed error grows with the largest element of the inverse, because rounding errors
      // in the product scale with it. If that element is 9, the tolerance is 1e-5 * 10 = 1e-4.
      // Indices 0, 5, 10 and 15, the multiples of 5, are the diagonal.
      float cond = 0;
      for (float e : inv.m) cond = std::fmax(cond, std::fabs(e));
      EXPECT_NEAR(prod.m[i], (i % 5 == 0) ? 1.0f : 0.0f, 1e-5f * (1.0f + cond)) << "case " << n << " element " << i;
    }
  }
}

TEST_F(MatrixTest, RigidAndScaledInversesUndoTheirMatrix) {
  Rng r(3);
  for (int n = 0; n < 50; n++) {
    // inv starts as B so that the w column, which MTX_InvertRigid does not write, can be
    // recognised. It has to go through Affine before the product, or B's leftovers would spoil the
    // identity.
    MATRIX4 m = r.Rigid(10.0f), inv = B, prod;
    MTX_InvertRigid(&inv, &m);
    for (int i : {3, 7, 11, 15}) EXPECT_EQ(inv.m[i], B.m[i]) << "w column not written";
    inv = Affine(inv);
    MTX_Mul(&prod, &m, &inv);
    for (int i = 0; i < 16; i++) EXPECT_NEAR(prod.m[i], (i % 5 == 0) ? 1.0f : 0.0f, 1e-5f);

    MATRIX34 m34 = To34(m), inv34;
    MTX34_InvertRigid(&inv34, &m34);
    ExpectNear(From34(inv34).m, inv.m, 16, 1e-6f);

    float s = r.Uniform(0.5f, 3.0f);
    // Scaling the rows leaves the translation row as it is, so scaled maps p to s times its
    // rotated position plus the same translation. Its inverse must therefore divide by s after
    // removing the translation.
    MATRIX4 scaled = m;
    MTX_ScaleRowsInPlace(&scaled, s, s, s);
    MTX34_InvertUniformScale(&inv34, &scaled);
    MATRIX4 inv4 = From34(inv34);
    MTX_Mul(&prod, &scaled, &inv4);
    for (int i = 0; i < 16; i++) EXPECT_NEAR(prod.m[i], (i % 5 == 0) ? 1.0f : 0.0f, 1e-4f);

    // Points back into the frame of the matrix.
    VEC3 p = r.Vec(5.0f), world, back;
    MTX_TransformPoint(&world, &m, &p);
    MTX_InvTransformPoint(&back, &m, &world);
    EXPECT_VEC3_NEAR(back, p, 1e-4f);
    MTX_TransformPoint(&world, &scaled, &p);
    MTX_InvTransformPointScaled(&back, &scaled, &world);
    EXPECT_VEC3_NEAR(back, p, 1e-4f);
  }
}

TEST_F(MatrixTest, ThreeByThreeInversesAndRowScaledInverses) {
  // A is a random matrix and not a rotation, so a mere transpose would fail here: the 3x3 inverse
  // has to be a general one. In a 3x3 matrix the diagonal indices are the multiples of 4.
  MATRIX4 m = A;
  MATRIX3 inv, prod;
  MTX_InvertRotToMtx3(&inv, &m);
  MATRIX3 rot = To3(m);
  MTX3_Mul(&prod, &rot, &inv);
  for (int i = 0; i < 9; i++) EXPECT_NEAR(prod.m[i], (i % 4 == 0) ? 1.0f : 0.0f, 1e-4f);
  VEC3 out, ref;
  MTX3_InvTransformVec(&out, &rot, &v);
  MTX3_TransformVec(&ref, &inv, &v);
  EXPECT_VEC3_NEAR(out, ref, 1e-4f);

  // Orthogonal rows of different lengths.
  MATRIX4 rigid = rng.Rigid(4.0f);
  // With row 0 of length 2, the dot product of the transformed vector with that row is 4 * p.x, so
  // undoing the transform means dividing by the squared length, separately for each row.
  MTX_ScaleRowsInPlace(&rigid, 2.0f, 0.5f, 3.0f);
  MATRIX34 r34 = To34(rigid);
  VEC3 p{1, 2, 3}, world;
  MTX34_TransformPoint(&world, &r34, &p);
  MTX34_InvTransformPointScaled(&out, &r34, &world);
  EXPECT_VEC3_NEAR(out, p, 1e-4f);
  MATRIX3 r3 = To3(rigid);
  MTX3_TransformVec(&world, &r3, &p);
  MTX3_InvTransformVecScaled(&out, &r3, &world);
  EXPECT_VEC3_NEAR(out, p, 1e-4f);
}

TEST_F(MatrixTest, ConversionsAndTransposes) {
  MATRIX3 m3;
  MTX_ToMtx3(&m3, &A);
  ExpectNear(m3.m, To3(A).m, 9, 0.0f);
  MATRIX34 m34;
  MTX_ToMtx34(&m34, &A);
  ExpectNear(m34.m, To34(A).m, 12, 0.0f);
  MATRIX3 t1, t2, back;
  // Two functions produce the same transpose and must agree exactly. The check of element 1
  // against A's element 4 rules out that both merely copy.
  MTX_ToMtx3Transposed(&t1, &A);
  MTX_TransposeToMtx3(&t2, &A);
  MTX3_Transpose(&back, &t1);
  ExpectNear(t1.m, t2.m, 9, 0.0f);
  ExpectNear(back.m, m3.m, 9, 0.0f);
  EXPECT_EQ(t1.m[1], A.m[4]);
  MTX3_Identity(&m3);
  MTX34_Identity(&m34);
  ExpectNear(m3.m, (MATRIX3{{1, 0, 0, 0, 1, 0, 0, 0, 1}}).m, 9, 0.0f);
  ExpectNear(m34.m, (MATRIX34{{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}}).m, 12, 0.0f);
}

TEST_F(MatrixTest, TranslatingMovesAlongTheOwnAxes) {
  MATRIX4 out;
  MTX_TranslateLocal(&out, &A, 1.0f, -2.0f, 3.0f);
  // The new translation must be the image of the local offset under A: the offset combined with
  // A's rows, plus the old translation. Elements 0 to 11 keep A's rotation exactly, while the w
  // column becomes (0, 0, 0, 1).
  VEC3 expect, local{1.0f, -2.0f, 3.0f};
  MTX_TransformPoint(&expect, &A, &local);
  EXPECT_VEC3_NEAR((VEC3{out.m[12], out.m[13], out.m[14]}), expect, 1e-5f);
  ExpectNear(out.m, Affine(A).m, 12, 0.0f);
  EXPECT_EQ(out.m[15], 1.0f);
  MATRIX34 o34, a34 = To34(A);
  MTX34_TranslateLocal(&o34, &a34, 1.0f, -2.0f, 3.0f);
  ExpectNear(o34.m, To34(out).m, 12, 0.0f);
  MTX_TranslateLocalTo34(&o34, &A, 1.0f, -2.0f, 3.0f);
  ExpectNear(o34.m, To34(out).m, 12, 0.0f);
}

TEST_F(MatrixTest, RowScalingScalesInTheOwnFrameAndColumnScalingAfter) {
  // With diag on the left, row i of A is multiplied by the i-th factor, while the translation row
  // meets factor 1 and stays unchanged. MTX_ScaleRowsFull also resets the w column, as the
  // 16-element comparison requires.
  MATRIX4 diag{{2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 0, 0, 0, 1}}, ref, affA = Affine(A);
  MTX_Mul(&ref, &diag, &affA);  // rows: applied first
  MATRIX4 out;
  MTX_ScaleRowsFull(&out, &A, 2, 3, 4);
  ExpectNear(out.m, ref.m, 16, 1e-6f);
  MATRIX34 o34, a34 = To34(A);
  MTX34_ScaleRows(&o34, &a34, 2, 3, 4);
  ExpectNear(o34.m, To34(ref).m, 12, 1e-6f);
  MTX_ScaleRowsTo34(&o34, &A, 2, 3, 4);
  ExpectNear(o34.m, To34(ref).m, 12, 1e-6f);
  MTX34_ScaleRowsInPlace(&a34, 2, 3, 4);
  ExpectNear(a34.m, To34(ref).m, 12, 1e-6f);
  out = A;
  MTX_ScaleRowsInPlace(&out, 2, 3, 4);
  // The in-place form keeps A's w column, so only three elements per row can match ref, and the
  // rest is compared with A itself.
  for (int i = 0; i < 3; i++) ExpectNear(&out.m[i * 4], &ref.m[i * 4], 3, 1e-6f);
  for (int i : {3, 7, 11, 12, 13, 14, 15}) EXPECT_EQ(out.m[i], A.m[i]);
  MATRIX3 o3, a3 = A3;
  MTX3_ScaleRows(&o3, &A3, 2, 3, 4);
  MTX3_ScaleRowsInPlace(&a3, 2, 3, 4);
  ExpectNear(o3.m, a3.m, 9, 0.0f);
  EXPECT_FLOAT_EQ(o3.m[4], A3.m[4] * 3);

  // With diag on the right, the factor belongs to the column: element 1 is multiplied by 3 here,
  // but by 2 when rows are scaled.
  MATRIX4 cols, a3full = From3(A3);
  MTX_Mul(&cols, &a3full, &diag);  // columns: applied after
  MTX3_ScaleColumns(&o3, &A3, 2, 3, 4);
  ExpectNear(From3(o3).m, cols.m, 12, 1e-6f);
  a3 = A3;
  MTX3_ScaleColumnsInPlace(&a3, 2, 3, 4);
  ExpectNear(a3.m, o3.m, 9, 0.0f);
}

TEST_F(MatrixTest, ScaleAlongAxisKeepsOrFlattens) {
  VEC3 n{0.0f, 1.0f, 0.0f};
  MATRIX34 out;
  // A factor of 1 must return the input exactly, and a factor of 0 must remove the whole component
  // along the axis. Row 3 takes part too, so the scaling happens after the matrix, about the
  // origin of the target space.
  MTX34_ScaleAlongAxis(&out, &A34, &n, 1.0f);
  ExpectNear(out.m, A34.m, 12, 0.0f);
  MTX34_ScaleAlongAxis(&out, &A34, &n, 0.0f);
  for (int i = 0; i < 4; i++) {
    EXPECT_EQ(out.row[i].y, 0.0f) << "row " << i << " flattened, translation included";
    EXPECT_EQ(out.row[i].x, A34.row[i].x);
    EXPECT_EQ(out.row[i].z, A34.row[i].z);
  }
  // Along a tilted axis the component along it scales and the rest stays.
  VEC3 axis{0.0f, 0.6f, 0.8f};
  MTX34_ScaleAlongAxis(&out, &A34, &axis, 3.0f);
  for (int i = 0; i < 4; i++) {
    EXPECT_NEAR(V3Dot(out.row[i], axis), 3.0f * V3Dot(A34.row[i], axis), 1e-5f);
    VEC3 perp{1.0f, 0.0f, 0.0f};
    EXPECT_NEAR(V3Dot(out.row[i], perp), V3Dot(A34.row[i], perp), 1e-5f);
  }
}

TEST_F(MatrixTest, VectorHelpers) {
  VEC3 s;
  VEC_Set(&s, 1.0f, 2.0f, 3.0f);
  EXPECT_VEC3_NEAR(s, (VEC3{1, 2, 3}), 0.0f);
  MATRIX3 basis{{1, 0, 0, 0, 1, 0, 0, 0, 1}};
  VEC2 k{2.0f, -3.0f};
  // 2 * row 0 - 3 * row 2 gives (2, 0, -3); row 1 is not used.
  VEC_Combine2(&s, &basis, &k);
  EXPECT_VEC3_NEAR(s, (VEC3{2, 0, -3}), 0.0f);
  VEC3 in{1.0f, -1.0f, 2.0f}, n{0.0f, 1.0f, 0.0f};
  // The dot product with the normal is -1, so subtracting 2 * -1 * n turns y from -1 to 1 and
  // leaves x and z alone.
  VEC_Reflect(&s, &in, &n);
  EXPECT_VEC3_NEAR(s, (VEC3{1, 1, 2}), 0.0f);
}

// Each byte moves by its difference times t, truncated toward zero, so the direction matters: 0 to
// 255 at one half gives 127 (0x7F), while 255 to 0 gives 255 - 127 = 128 (0x80).
TEST(MathScalarHelpers, LerpColorChannelByChannel) {
  struct Case {
    uint32_t a, b;
    float t;
    uint32_t expect;
  } cases[] = {
      {0x000000FFu, 0x00000000u, 0.5f, 0x00000080u},  // 255 + trunc(-127.5)
      {0x00000000u, 0x000000FFu, 0.5f, 0x0000007Fu},
      {0x12345678u, 0x9ABCDEF0u, 0.0f, 0x12345678u},
      {0x12345678u, 0x9ABCDEF0u, 1.0f, 0x9ABCDEF0u},
      {0xFF00FF00u, 0x00FF00FFu, 0.5f, 0x807F807Fu},  // channels do not borrow from each other
  };
  for (const Case& c : cases) EXPECT_EQ(MATH_LerpColor(c.a, c.b, c.t), c.expect) << std::hex << c.a << " " << c.b;
}

// The arguments are in the order y, x. With both negative the result is about -2.99, where a plain
// arctangent of the quotient would give about 0.15.
TEST(MathScalarHelpers, Atan2InDoublePrecision) {
  EXPECT_EQ(MATH_Atan2(1.0f, 1.0f), static_cast<float>(std::atan2(1.0, 1.0)));
  EXPECT_EQ(MATH_Atan2(-0.3f, -2.0f), static_cast<float>(std::atan2(-0.3, -2.0)));
}

TEST(MathScalarHelpers, Stack8TopRecord) {
  // The count follows eight records of 16 bytes, at byte offset 128, and this is the layout the
  // function has to agree with. A count of n makes record n - 1 the top one, and 0 means an empty
  // stack with no top.
  struct {
    uint8_t records[8][16];
    uint32_t count;
  } stack{};
  EXPECT_EQ(STACK8_TopRecord(&stack), nullptr);
  stack.count = 1;
  EXPECT_EQ(STACK8_TopRecord(&stack), &stack.records[0]);
  stack.count = 8;
  EXPECT_EQ(STACK8_TopRecord(&stack), &stack.records[7]);
  stack.count = 9;  // damaged: never past the records
  EXPECT_EQ(STACK8_TopRecord(&stack), nullptr);
}

}  // namespace
