// test-labels: maths
#include "SHARED/quat.h"

#include <gtest/gtest.h>

#include <cmath>

#include "SHARED/maths_test_util.h"
#include "SHARED/matrix.h"
#include "SHARED/rotation.h"

namespace {

using mtest::Rng;

// The half angle stays within 1.55, short of a quarter turn, so w is always positive. Other
// components can be negative and larger than w.
QUAT RandomUnitQuat(Rng& rng) {
  QUAT q;
  VEC3 axis = rng.Unit();
  QUAT_FromAxisAngle(&q, &axis, rng.Uniform(-3.1f, 3.1f));
  return q;
}

// Compares component by component, so q and -q count as different even though they are the same
// rotation. A tolerance of 0 demands equal values.
void ExpectQuatNear(const QUAT& a, const QUAT& b, float tol) {
  EXPECT_NEAR(a.x, b.x, tol);
  EXPECT_NEAR(a.y, b.y, tol);
  EXPECT_NEAR(a.z, b.z, tol);
  EXPECT_NEAR(a.w, b.w, tol);
}

// For unit quaternions an absolute value of 1 means the same rotation, whatever the signs.
float Dot4(const QUAT& a, const QUAT& b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }

TEST(Quat, AxisAngleSenseMatchesTheRotationMatrices) {
  QUAT q;
  VEC3 y{0, 1, 0};
  float c = QUAT_FromAxisAngle(&q, &y, MATH_HALF_PI);
  const float h = std::sqrt(0.5f);
  ExpectQuatNear(q, QUAT{0, h, 0, h}, 2e-7f);
  // The returned cosine is the very value stored in w, so it is compared exactly.
  EXPECT_EQ(c, q.w);
  MATRIX4 m, rot;
  MTX_MakeFromQuat(&m, &q);
  // With row vectors, row 0 is where the x axis goes and row 2 where the z axis goes: a positive
  // quarter turn about y takes x to -z and z to x.
  EXPECT_VEC3_NEAR((VEC3{m.m[0], m.m[1], m.m[2]}), (VEC3{0, 0, -1}), 1e-6f);
  EXPECT_VEC3_NEAR((VEC3{m.m[8], m.m[9], m.m[10]}), (VEC3{1, 0, 0}), 1e-6f);
  MTX_RotationY(&rot, MATH_HALF_PI);
  for (int i = 0; i < 16; i++) EXPECT_NEAR(m.m[i], rot.m[i], 1e-6f) << i;
  // Negative angles turn the other way.
  QUAT_FromAxisAngle(&q, &y, -MATH_HALF_PI);
  EXPECT_NEAR(q.y, -h, 2e-7f);
}

TEST(Quat, ProductComposesRotationsRightFirst) {
  Rng rng(1);
  for (int n = 0; n < 50; n++) {
    QUAT a = RandomUnitQuat(rng), b = RandomUnitQuat(rng), ab;
    QUAT_Mul(&ab, &a, &b);
    MATRIX4 ma, mb, mab, ref;
    MTX_MakeFromQuat(&ma, &a);
    MTX_MakeFromQuat(&mb, &b);
    MTX_MakeFromQuat(&mab, &ab);
    MTX_Mul(&ref, &mb, &ma);  // b applied first, then a
    for (int i = 0; i < 16; i++) EXPECT_NEAR(mab.m[i], ref.m[i], 1e-5f);

    QUAT conj, id;
    // The conjugate undoes a unit quaternion, so the product is the identity with w = 1.
    QUAT_Conjugate(&conj, &a);
    QUAT_Mul(&id, &a, &conj);
    ExpectQuatNear(id, QUAT{0, 0, 0, 1}, 1e-6f);
    // The destination is also the first operand; the result must match the separate one exactly,
    // which holds because QUAT_Mul copies its inputs first.
    QUAT in = a;  // in place
    QUAT_Mul(&in, &in, &b);
    ExpectQuatNear(in, ab, 0.0f);
  }
}

TEST(Quat, MatrixAndBackGivesTheQuaternionUpToSign) {
  Rng rng(2);
  for (int n = 0; n < 200; n++) {
    QUAT q = RandomUnitQuat(rng), back, back3;
    MATRIX4 m;
    MTX_MakeFromQuat(&m, &q);
    // The rotation rows are orthonormal with determinant 1.
    VEC3 r0{m.m[0], m.m[1], m.m[2]}, r1{m.m[4], m.m[5], m.m[6]}, r2{m.m[8], m.m[9], m.m[10]};
    EXPECT_NEAR(V3LenSq(r0), 1.0f, 1e-5f);
    EXPECT_NEAR(V3Dot(r0, r1), 0.0f, 1e-5f);
    // The triple product tells a rotation from a mirror image, which would give -1 while passing
    // the length and right-angle checks.
    EXPECT_NEAR(V3Dot(V3Cross(r0, r1), r2), 1.0f, 1e-5f);
    QUAT_FromMtx(&back, &m);
    // The conversion makes its picked component positive, so it may return -q. A turn of -3 about
    // x has x = -0.997 and w = 0.071; x is picked and made positive, which flips every sign.
    EXPECT_NEAR(std::fabs(Dot4(back, q)), 1.0f, 1e-5f) << "case " << n;
    MATRIX3 m3;
    MTX3_FromQuat(&m3, &q);
    QUAT_MakeFromMtx3(&back3, &m3);
    // Both matrix types go through the same choice of component, so here even the signs must
    // agree.
    ExpectQuatNear(back3, back, 1e-6f);
  }
}

// One case for each branch of the choice. For the diagonal (-1, 1, -1) the y candidate is 1 + 1 +
// 1 = 3 and the others are -1, so y = sqrt(4) / 2 = 1. The zero off-diagonal elements make the
// other components 0.
TEST(Quat, FromMatrixPicksTheLargestComponent) {
  struct Case {
    MATRIX3 m;
    QUAT expect;
  } cases[] = {
      {{{1, 0, 0, 0, 1, 0, 0, 0, 1}}, {0, 0, 0, 1}},
      {{{1, 0, 0, 0, -1, 0, 0, 0, -1}}, {1, 0, 0, 0}},  // half a turn about x
      {{{-1, 0, 0, 0, 1, 0, 0, 0, -1}}, {0, 1, 0, 0}},
      {{{-1, 0, 0, 0, -1, 0, 0, 0, 1}}, {0, 0, 1, 0}},
  };
  for (const Case& c : cases) {
    QUAT q;
    QUAT_FromMtx3(&q, &c.m);
    ExpectQuatNear(q, c.expect, 1e-7f);
    MATRIX4 m4{};
    for (int i = 0; i < 3; i++) m4.row[i] = VEC4{c.m.row[i].x, c.m.row[i].y, c.m.row[i].z, 0};
    QUAT_MakeFromMtx(&q, &m4);
    ExpectQuatNear(q, c.expect, 1e-7f);
  }
}

TEST(Quat, MatrixFormsWriteOnlyWhatTheySay) {
  QUAT q{0.1f, 0.2f, 0.3f, 0.927362f};
  MATRIX4 m;
  // 7 is a marker that no conversion of this q produces, so an element that still holds it was not
  // written.
  for (float& e : m.m) e = 7.0f;
  MTX_FromQuat(&m, &q);
  for (int i : {3, 7, 11, 12, 13, 14, 15}) EXPECT_EQ(m.m[i], 7.0f);
  MATRIX4 fast;
  for (float& e : fast.m) e = 7.0f;
  EXPECT_EQ(MTX_FromQuatFast(&fast, &q), &fast);
  for (int i : {3, 7, 11}) EXPECT_EQ(fast.m[i], 0.0f);
  for (int i : {12, 13, 14, 15}) EXPECT_EQ(fast.m[i], 7.0f) << "row 3 untouched";
  for (int i : {0, 1, 2, 4, 5, 6, 8, 9, 10}) EXPECT_NEAR(fast.m[i], m.m[i], 1e-6f);
  MTX_MakeFromQuat(&m, &q);
  for (int i : {3, 7, 11, 12, 13, 14}) EXPECT_EQ(m.m[i], 0.0f);
  EXPECT_EQ(m.m[15], 1.0f);
  MATRIX3 a, b;
  MTX3_FromQuat(&a, &q);
  MTX3_MakeFromQuat(&b, &q);
  for (int i = 0; i < 9; i++) EXPECT_EQ(a.m[i], b.m[i]);
}

TEST(Quat, LengthAndNormalize) {
  QUAT q{1, 2, 2, 4};
  // 1 + 4 + 4 + 16 = 25, whose root is 5.
  EXPECT_FLOAT_EQ(QUAT_Length(&q), 5.0f);
  QUAT_Normalize(&q);
  ExpectQuatNear(q, QUAT{0.2f, 0.4f, 0.4f, 0.8f}, 1e-7f);
}

TEST(QuatSlerp, EndsAndEqualInputs) {
  Rng rng(3);
  for (int n = 0; n < 50; n++) {
    QUAT q0 = RandomUnitQuat(rng), q1 = RandomUnitQuat(rng), out;
    // Equal inputs have a dot product of about 1 and take the linear branch, whose weights add up
    // to 1, so q0 comes back at any t.
    for (float t : {0.0f, 0.3f, 1.0f}) {
      QUAT_Slerp(&out, &q0, &q0, t);
      ExpectQuatNear(out, q0, 1e-6f);
    }
    QUAT_Slerp(&out, &q0, &q1, 0.0f);
    ExpectQuatNear(out, q0, 1e-5f);
    QUAT_Slerp(&out, &q0, &q1, 1.0f);
    // When the inputs lie in opposite hemispheres, the interpolation negates q1 and so ends at
    // -q1: the same rotation with the other sign.
    float sign = Dot4(q0, q1) < 0 ? -1.0f : 1.0f;
    ExpectQuatNear(out, QUAT{sign * q1.x, sign * q1.y, sign * q1.z, sign * q1.w}, 1e-5f);
  }
}

TEST(QuatSlerp, HalfwayIsHalfTheTurnTheShortWay) {
  Rng rng(4);
  for (int n = 0; n < 100; n++) {
    VEC3 axis = rng.Unit();
    QUAT base = RandomUnitQuat(rng), turn, half, q1, expect, out;
    // Kept below half a turn, so that going straight from base to q1 is the short way and the half
    // turn is the expected midpoint. The lower end, 0.2, gives a dot product of cos(0.1) = 0.995,
    // which stays out of the linear branch.
    float angle = rng.Uniform(0.2f, 3.0f);
    QUAT_FromAxisAngle(&turn, &axis, angle);
    QUAT_FromAxisAngle(&half, &axis, angle * 0.5f);
    QUAT_Mul(&q1, &turn, &base);
    QUAT_Mul(&expect, &half, &base);
    if (n % 2) q1 = QUAT{-q1.x, -q1.y, -q1.z, -q1.w};  // the same rotation, other hemisphere
    EXPECT_EQ(QUAT_Slerp(&out, &base, &q1, 0.5f), &out);
    ExpectQuatNear(out, expect, 2e-3f);
    EXPECT_NEAR(QUAT_Length(&out), 1.0f, 2e-3f);
  }
}

TEST(QuatSlerp, LinearBlendWhenCloseAndFirstWhenOpposite) {
  // d = 0.999: the unnormalised linear blend.
  QUAT q0{0, 0, 0, 1}, q1{0, std::sqrt(1 - 0.999f * 0.999f), 0, 0.999f}, out;
  QUAT_Slerp(&out, &q0, &q1, 0.5f);
  ExpectQuatNear(out, QUAT{0, 0.5f * q1.y, 0, 0.5f + 0.5f * q1.w}, 1e-7f);
  // The midpoint of a chord lies inside the sphere: here the length is about 0.99975, and it is
  // not scaled back to 1.
  EXPECT_LT(QUAT_Length(&out), 1.0f);
  // q1 = -q0 (d = -1): q0 itself.
  QUAT neg{-q0.x, -q0.y, -q0.z, -q0.w};
  // After q1 is negated the two coincide, the angle is 0 and its sine is below the cut-off, so q0
  // is returned whatever t is.
  QUAT_Slerp(&out, &q0, &neg, 0.4f);
  ExpectQuatNear(out, q0, 0.0f);
  // In place.
  QUAT a{0, 0, 0, 1}, b{0, 1, 0, 0}, sep;
  QUAT_Slerp(&sep, &a, &b, 0.25f);
  // The destination is the first operand, which must not change the result.
  QUAT_Slerp(&a, &a, &b, 0.25f);
  ExpectQuatNear(a, sep, 0.0f);
}

TEST(QuatSlerp, CopyFormTakesUnalignedRecords) {
  // Room for three quaternions after an offset of 4 bytes. The buffer itself is 16-byte aligned,
  // so each of the three is 4-byte aligned but never 16-byte aligned.
  alignas(16) unsigned char buffer[3 * 16 + 4];
  float* q0 = reinterpret_cast<float*>(buffer + 4);
  float* q1 = q0 + 4;
  float* out = q1 + 4;
  const float a[4] = {0, 0, 0, 1}, b[4] = {0, std::sqrt(0.5f), 0, std::sqrt(0.5f)};
  std::memcpy(q0, a, sizeof a);
  std::memcpy(q1, b, sizeof b);
  QUAT_SlerpCopy(out, q0, q1, 0.5f);
  QUAT qa{0, 0, 0, 1}, qb{b[0], b[1], b[2], b[3]}, expect;
  QUAT_Slerp(&expect, &qa, &qb, 0.5f);
  float got[4];
  std::memcpy(got, out, sizeof got);
  ExpectQuatNear(QUAT{got[0], got[1], got[2], got[3]}, expect, 0.0f);
}

TEST(QuatTurn, SnapsAtTheTargetEitherSign) {
  QUAT target{0, std::sqrt(0.5f), 0, std::sqrt(0.5f)};
  // From -target the dot product is -1, which is the same rotation, so the turn is over at once. q
  // becomes target with its own signs, and the speed left over is dropped.
  for (float sign : {1.0f, -1.0f}) {
    QUAT q{sign * target.x, sign * target.y, sign * target.z, sign * target.w};
    float speed = 0.7f;
    QUAT_TurnTowardDamped(&q, &speed, &target, 0.3f, std::exp(-0.3f));
    ExpectQuatNear(q, target, 0.0f);
    EXPECT_EQ(speed, 0.0f);
  }
}

// From rest the critically damped step closes the gap steadily (until float noise near the end,
// where the sines of tiny angles are coarse) and snaps onto the target.
TEST(QuatTurn, ConvergesFromRestAndSnaps) {
  Rng rng(6);
  for (int n = 0; n < 20; n++) {
    QUAT q = RandomUnitQuat(rng), target = RandomUnitQuat(rng);
    // b = exp(-a) is what makes the step critically damped. With no starting speed it approaches
    // the target without passing it.
    float speed = 0.0f, a = 0.3f, b = std::exp(-0.3f);
    // One minus the cosine of the angle between the two quaternions, ignoring sign.
    float last = 1.0f - std::fabs(Dot4(q, target));
    int step = 0;
    // Waits for identical bits, which the loop can reach because the final snap copies target as
    // it is.
    for (; step < 200 && !mtest::SameBits(&q, &target, sizeof q); step++) {
      QUAT_TurnTowardDamped(&q, &speed, &target, a, b);
      float gap = 1.0f - std::fabs(Dot4(q, target));
      // A strict decrease is asked for only while the gap was above 1e-3, an angle of about 0.045.
      if (last > 1e-3f) {
        EXPECT_LT(gap, last) << "case " << n << " step " << step;
      }
      EXPECT_NEAR(QUAT_Length(&q), 1.0f, 5e-3f);
      last = gap;
    }
    EXPECT_LT(step, 200) << "case " << n << " never snapped";
    EXPECT_EQ(speed, 0.0f);
  }
}

}  // namespace
