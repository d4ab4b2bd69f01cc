// test-labels: maths
#include "SHARED/rotation.h"

#include <gtest/gtest.h>

#include <cmath>

#include "SHARED/maths_test_util.h"
#include "SHARED/matrix.h"
#include "SHARED/scalar.h"

namespace {

using mtest::Rng;

// Row i starts at element 4 * i, and the fourth (w) element is dropped. Vectors multiply from the
// left, so rows 0, 1 and 2 of a rotation are the images of the x, y and z axes.
VEC3 Row(const MATRIX4& m, int i) { return VEC3{m.m[i * 4], m.m[i * 4 + 1], m.m[i * 4 + 2]}; }

// Unit lengths and zero dot products would also pass for a mirrored frame. The triple product
// tells them apart, being +1 for a rotation and -1 for a reflection. The tolerance applies to
// squared lengths, so a length may be off by about half of it.
void ExpectOrthonormal(const VEC3& r0, const VEC3& r1, const VEC3& r2, float tol) {
  EXPECT_NEAR(V3LenSq(r0), 1.0f, tol);
  EXPECT_NEAR(V3LenSq(r1), 1.0f, tol);
  EXPECT_NEAR(V3LenSq(r2), 1.0f, tol);
  EXPECT_NEAR(V3Dot(r0, r1), 0.0f, tol);
  EXPECT_NEAR(V3Dot(r0, r2), 0.0f, tol);
  EXPECT_NEAR(V3Dot(r1, r2), 0.0f, tol);
  EXPECT_NEAR(V3Dot(V3Cross(r0, r1), r2), 1.0f, tol) << "right-handed";
}

TEST(Rotation, QuarterTurnAboutYTakesXToMinusZ) {
  MATRIX4 m, axis;
  MTX_RotationY(&m, MATH_HALF_PI);
  VEC3 x{1, 0, 0}, z{0, 0, 1}, out;
  MTX_TransformVec(&out, &m, &x);
  EXPECT_VEC3_NEAR(out, (VEC3{0, 0, -1}), 1e-6f);
  MTX_TransformVec(&out, &m, &z);
  EXPECT_VEC3_NEAR(out, (VEC3{1, 0, 0}), 1e-6f);
  MTX_FromAxisAngle(&axis, 0, 1, 0, MATH_HALF_PI);
  // All 16 elements are compared, which covers the w column and the translation row too. The
  // tolerance is not zero because the axis-angle builder takes its sine from the platform while
  // the other derives it from the cosine.
  for (int i = 0; i < 16; i++) EXPECT_NEAR(axis.m[i], m.m[i], 1e-6f) << i;
  // About x a quarter turn takes y to z; about z, x to y.
  VEC3 y{0, 1, 0};
  MTX_RotationX(&m, MATH_HALF_PI);
  MTX_TransformVec(&out, &m, &y);
  EXPECT_VEC3_NEAR(out, (VEC3{0, 0, 1}), 1e-6f);
  MTX_RotationZ(&m, MATH_HALF_PI);
  MTX_TransformVec(&out, &m, &x);
  EXPECT_VEC3_NEAR(out, (VEC3{0, 1, 0}), 1e-6f);
}

TEST(Rotation, BuildersGiveOrthonormalMatricesAndAgree) {
  Rng rng(1);
  for (int n = 0; n < 100; n++) {
    // Both signs are drawn because a sine taken from sqrt(1 - cos²) has to get its sign back from
    // the angle.
    float angle = rng.Uniform(-3.1f, 3.1f);
    VEC3 axis = rng.Unit();
    MATRIX4 m;
    MATRIX3 m3;
    for (auto build : {MTX_RotationX, MTX_RotationY, MTX_RotationZ}) {
      build(&m, angle);
      ExpectOrthonormal(Row(m, 0), Row(m, 1), Row(m, 2), 1e-5f);
      EXPECT_EQ(m.m[15], 1.0f);
      EXPECT_EQ(m.m[12], 0.0f);
    }
    MTX_RotationY(&m, angle);
    MTX3_RotationY(&m3, angle);
    // With zero tolerance the 3x3 builder must give the very values of the 4x4 one, not merely
    // close ones.
    for (int i = 0; i < 3; i++) EXPECT_VEC3_NEAR(m3.row[i], Row(m, i), 0.0f);
    MTX_RotationZ(&m, angle);
    MTX3_RotationZ(&m3, angle);
    for (int i = 0; i < 3; i++) EXPECT_VEC3_NEAR(m3.row[i], Row(m, i), 0.0f);

    MTX_FromAxisAngleVec(&m, &axis, angle);
    ExpectOrthonormal(Row(m, 0), Row(m, 1), Row(m, 2), 1e-5f);
    VEC3 turned;
    MTX_TransformVec(&turned, &m, &axis);
    EXPECT_VEC3_NEAR(turned, axis, 1e-5f);  // the axis stays
    MTX3_FromAxisAngleVec(&m3, &axis, angle);
    for (int i = 0; i < 3; i++) EXPECT_VEC3_NEAR(m3.row[i], Row(m, i), 0.0f);
    MTX3_FromAxisAngle(&m3, axis.x, axis.y, axis.z, angle);
    for (int i = 0; i < 3; i++) EXPECT_VEC3_NEAR(m3.row[i], Row(m, i), 0.0f);

    // Rotating a matrix by a sine and cosine is the product with the axis rotation.
    MATRIX3 src, rot, expect, got;
    // m still holds the rotation about the random axis, so src is a general rotation and not a
    // simple one about x, y or z.
    MTX_ToMtx3(&src, &m);
    // The axis is already of unit length: 0.36 + 0.64 = 1.
    MTX3_FromAxisAngle(&rot, 0.6f, 0.0f, 0.8f, 0.5f);
    MTX3_Mul(&expect, &src, &rot);
    MTX3_RotateAxisSinCos(&got, &src, 0.6f, 0.0f, 0.8f, std::sin(0.5f), std::cos(0.5f));
    for (int i = 0; i < 9; i++) EXPECT_NEAR(got.m[i], expect.m[i], 1e-6f);
    // With dst and src the same matrix, an element overwritten before its last use would spoil the
    // rest of its row, so the result must equal the separate-output one exactly.
    MTX3_RotateAxisSinCos(&src, &src, 0.6f, 0.0f, 0.8f, std::sin(0.5f), std::cos(0.5f));  // in place
    for (int i = 0; i < 9; i++) EXPECT_EQ(src.m[i], got.m[i]);
  }
}

TEST(Rotation, YawPitchIsPitchAfterYaw) {
  MATRIX4 m;
  // The value 5 marks every element, so one that the builder leaves alone can be told from one it
  // sets to 0 or 1.
  for (float& e : m.m) e = 5.0f;
  MTX_FromYawPitch(&m, 0.0f, 0.0f);
  // In the first three rows the diagonal sits at indices 0, 5 and 10, the multiples of 5.
  for (int i = 0; i < 12; i++) EXPECT_EQ(m.m[i], (i % 5 == 0) ? 1.0f : 0.0f) << i;
  for (int i = 12; i < 16; i++) EXPECT_EQ(m.m[i], 5.0f) << "row 3 not written";
  MTX_FromYawPitch(&m, 0.0f, MATH_HALF_PI);
  EXPECT_VEC3_NEAR(Row(m, 2), (VEC3{0, -1, 0}), 1e-6f);  // facing straight down

  Rng rng(2);
  for (int n = 0; n < 50; n++) {
    // Both ranges stop short of the places where the angles cannot be read back. At a pitch of
    // ±pi/2 the forward row has no x or z left to give a yaw, and at ±pi the yaw could return with
    // the other sign.
    float yaw = rng.Uniform(-3.1f, 3.1f), pitch = rng.Uniform(-1.5f, 1.5f);
    MATRIX4 rx, ry, ref;
    MTX_RotationX(&rx, pitch);
    MTX_RotationY(&ry, yaw);
    // In this order a vector is pitched about x first and the result is then turned about y. The
    // forward row becomes (cos p sin y, -sin p, cos p cos y), which is why atan2(x, z) and
    // -asin(y) recover the two angles below.
    MTX_Mul(&ref, &rx, &ry);
    MTX_FromYawPitch(&m, yaw, pitch);
    for (int i = 0; i < 12; i++) EXPECT_NEAR(m.m[i], ref.m[i], 1e-6f);
    MATRIX3 m3;
    MTX3_FromYawPitch(&m3, yaw, pitch);
    for (int i = 0; i < 3; i++) EXPECT_VEC3_NEAR(m3.row[i], Row(m, i), 0.0f);
    // And back from the forward row.
    VEC3 fwd = Row(m, 2);
    float y2, p2;
    VEC_ToYawPitch(&y2, &p2, &fwd);
    EXPECT_NEAR(y2, yaw, 1e-4f);
    // The tolerance is wider than for the matrices because asin is steep near ±1: at a pitch of
    // 1.5 the cosine is about 0.07, so an error in the y component grows some 14 times.
    EXPECT_NEAR(p2, pitch, 1e-4f);
  }
}

TEST(Rotation, YawAndPitchOfDirections) {
  // Upward directions have negative pitch. For vertical ones x and z are both 0, and the expected
  // yaw is 0.
  struct Case {
    VEC3 d;
    float yaw, pitch;
  } cases[] = {
      {{1, 0, 0}, MATH_HALF_PI, 0.0f},
      {{0, 0, 1}, 0.0f, 0.0f},
      {{0, 1, 0}, 0.0f, -MATH_HALF_PI},
      {{0, -1, 0}, 0.0f, MATH_HALF_PI},
      {{0, 1.0000001f, 0}, 0.0f, -MATH_HALF_PI},  // rounding just past 1: no NaN
  };
  for (const Case& c : cases) {
    float yaw, pitch;
    VEC_ToYawPitch(&yaw, &pitch, &c.d);
    EXPECT_FLOAT_EQ(yaw, c.yaw);
    EXPECT_FLOAT_EQ(pitch, c.pitch);
  }
}

TEST(Rotation, RotatingVectorsAgreesWithTheMatrices) {
  Rng rng(3);
  for (int n = 0; n < 50; n++) {
    VEC3 v = rng.Vec(3.0f), axis = rng.Unit(), a, b;
    float angle = rng.Uniform(-3.1f, 3.1f);
    MATRIX3 ry;
    MTX3_RotationY(&ry, angle);
    MTX3_TransformVec(&a, &ry, &v);
    VEC_RotateY(&b, &v, angle);
    EXPECT_VEC3_NEAR(a, b, 1e-5f);
    VEC_RotateAxisAngle(&a, &v, &axis, angle);
    VEC_RotateAroundAxis(&b, &v, &axis, std::sin(angle), std::cos(angle));
    EXPECT_VEC3_NEAR(a, b, 1e-4f);
    VEC3 in = v;
    // Each output component depends on all three inputs, so the function must not read v again
    // after it starts writing dst.
    VEC_RotateAroundAxis(&in, &in, &axis, std::sin(angle), std::cos(angle));  // in place
    EXPECT_VEC3_NEAR(in, b, 0.0f);
  }
  VEC3 u{1, 0, 0}, w{0, 1, 0}, o0, o1;
  // Sine 1 and cosine 0 make a quarter turn: o0 becomes w and o1 becomes -u.
  VEC_RotatePair(&o0, &o1, &u, &w, 1.0f, 0.0f);
  EXPECT_VEC3_NEAR(o0, (VEC3{0, 1, 0}), 0.0f);
  EXPECT_VEC3_NEAR(o1, (VEC3{-1, 0, 0}), 0.0f);
}

TEST(Rotation, RotateBasisAboutXLeavesXAlone) {
  VEC3 i0{1, 1, 0}, i1{2, 0, 1}, i2{3, 1, 1};
  // The outputs start with x values of 7, 8 and 9, unlike the inputs' 1, 2 and 3, so a copied x
  // would show.
  VEC3 o0{7, 7, 7}, o1{8, 8, 8}, o2{9, 9, 9};
  // A quarter turn maps (y, z) to (-z, y), so i2's (1, 1) becomes (-1, 1).
  VEC_RotateBasisAboutX(&o0, &o1, &o2, &i0, &i1, &i2, 1.0f, 0.0f);
  EXPECT_VEC3_NEAR(o0, (VEC3{7, 0, 1}), 0.0f);
  EXPECT_VEC3_NEAR(o1, (VEC3{8, -1, 0}), 0.0f);
  EXPECT_VEC3_NEAR(o2, (VEC3{9, -1, 1}), 0.0f);
}

TEST(Rotation, RotateTowardTurnsInTheCommonPlane) {
  VEC4 v{1, 0, 0, 7}, w{0, 1, 0, 0}, out;
  // v x w points along +z here, so a positive angle carries x toward y.
  VEC_RotateToward(&out, &v, &w, 0.3f);
  EXPECT_NEAR(out.x, std::cos(0.3f), 1e-6f);
  EXPECT_NEAR(out.y, std::sin(0.3f), 1e-6f);
  EXPECT_NEAR(out.z, 0.0f, 1e-6f);
  EXPECT_EQ(out.w, 7.0f);
  VEC4 par{2, 0, 0, 3};  // parallel: the raw zero axis leaves cos(angle) times v
  // With a zero axis the sine term and the along-axis term of the rotation formula both vanish.
  // The result is therefore shortened to about 0.955 of v instead of keeping its length.
  VEC_RotateToward(&out, &v, &par, 0.3f);
  EXPECT_FLOAT_EQ(out.x, std::cos(0.3f));
  EXPECT_EQ(out.y, 0.0f);
  EXPECT_EQ(out.w, 7.0f);
}

TEST(Rotation, AngleBetween) {
  VEC3 x{1, 0, 0}, zero{0, 0, 0}, mx{-2, 0, 0};
  // five lies 5 degrees from x, and close lies 0.03 radians, about 1.72 degrees, which falls under
  // the cutoff checked below.
  VEC3 five{std::cos(0.0872665f), std::sin(0.0872665f), 0}, close{std::cos(0.03f), std::sin(0.03f), 0};
  EXPECT_EQ(VEC_AngleBetween(&x, &zero, 0), 0.0f);
  // mx has length 2 and the dot product is -2, so the lengths must be divided out to reach a
  // cosine of -1 and an angle of pi.
  EXPECT_FLOAT_EQ(VEC_AngleBetween(&x, &mx, 0), MATH_PI);
  EXPECT_NEAR(VEC_AngleBetween(&x, &five, 0), 0.0873f, 1e-4f);
  EXPECT_NEAR(VEC_AngleBetween(&x, &five, 1), 0.0873f, 1e-4f);
  EXPECT_EQ(VEC_AngleBetween(&x, &close, 0), 0.0f) << "closer than about 1.79 degrees";
  VEC3 y3{0, 3, 0};
  EXPECT_FLOAT_EQ(VEC_AngleBetween(&x, &y3, 0x100), MATH_HALF_PI) << "only the low byte flags unit inputs";
}

// handed is +1 for the plain builders and -1 for the Left ones. d must be of unit length, since
// the cross product of two perpendicular unit vectors is compared with d itself, up to sign.
void ExpectFrame(const VEC3& o0, const VEC3& o1, const VEC3& d, float handed) {
  EXPECT_NEAR(V3LenSq(o0), 1.0f, 1e-5f);
  EXPECT_NEAR(V3LenSq(o1), 1.0f, 1e-5f);
  EXPECT_NEAR(V3Dot(o0, d), 0.0f, 1e-5f);
  EXPECT_NEAR(V3Dot(o1, d), 0.0f, 1e-5f);
  EXPECT_VEC3_NEAR(V3Cross(o0, o1), V3Scale(d, handed), 1e-5f);
}

TEST(RotationFrames, KnownDirections) {
  struct Case {
    VEC3 d, o0, o1;
    bool left;
  } cases[] = {
      {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}, false},
      {{0, 0, 1}, {-1, 0, 0}, {0, 1, 0}, true},
      {{0, 1, 0}, {1, 0, 0}, {0, 0, -1}, false},
      {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}, false},
  };
  // The expected vectors can be checked by hand: for d = +y, x cross -z is +y, so that frame is
  // right-handed. For d = +z the left frame differs from the right one in the sign of o0.
  for (const Case& c : cases) {
    VEC3 o0, o1;
    (c.left ? VEC_MakeBasisFromDirLeft : VEC_MakeBasisFromDir)(&o0, &o1, &c.d);
    EXPECT_VEC3_NEAR(o0, c.o0, 1e-7f);
    EXPECT_VEC3_NEAR(o1, c.o1, 1e-7f);
  }
}

TEST(RotationFrames, EveryBuilderGivesAUnitFrameOfItsHandedness) {
  Rng rng(4);
  VEC3 up{0, 1, 0};
  for (int n = 0; n < 200; n++) {
    // Every fourth direction is vertical, where the hints fail and the fallbacks take over.
    VEC3 d = n % 4 == 0 ? VEC3{0, n % 8 == 0 ? 1.0f : -1.0f, 0} : rng.Unit();
    // For vertical directions the hint is parallel or opposite to d, so their cross product is
    // zero, while the fallback along x is perpendicular to d. The FromUp builders get no fallback
    // argument and must still return a full frame for such a hint.
    VEC3 hint = n % 4 == 0 ? up : rng.Unit(), fallback{1, 0, 0}, o0, o1;
    VEC_MakeBasis(&o0, &o1, &d, &hint, &fallback);
    ExpectFrame(o0, o1, d, 1.0f);
    VEC_MakeBasisLeft(&o0, &o1, &d, &hint, &fallback);
    ExpectFrame(o0, o1, d, -1.0f);
    VEC_MakeBasisFromUp(&o0, &o1, &d, &hint);
    ExpectFrame(o0, o1, d, 1.0f);
    VEC_MakeBasisFromUpLeft(&o0, &o1, &d, &hint);
    ExpectFrame(o0, o1, d, -1.0f);
    VEC_MakeBasisFromDir(&o0, &o1, &d);
    ExpectFrame(o0, o1, d, 1.0f);
    VEC_MakeBasisFromDirLeft(&o0, &o1, &d);
    ExpectFrame(o0, o1, d, -1.0f);
  }
}

TEST(RotationFrames, HintAlongTheDirectionUsesTheFallback) {
  // The hint is three times d, so the parallel case must be recognised whatever the hint's length.
  VEC3 d{0, 0, 1}, hint{0, 0, 3}, fallback{0, 1, 0}, o0, o1;
  VEC_MakeBasis(&o0, &o1, &d, &hint, &fallback);
  // Here d x fallback is (-1, 0, 0). Right-handedness then makes o0 the fallback itself, (0, 1,
  // 0).
  EXPECT_VEC3_NEAR(o1, V3Normalized(V3Cross(d, fallback)), 1e-6f);
  ExpectFrame(o0, o1, d, 1.0f);
  // The outputs may overwrite the direction.
  VEC3 dd = d, other;
  // dd is both the direction and the first output, so d has to be used up before o0 is stored.
  VEC_MakeBasis(&dd, &other, &dd, &hint, &fallback);
  EXPECT_VEC3_NEAR(dd, o0, 0.0f);
}

// No frame exists around a zero vector, so the values are left open and just have to be finite. A
// plain division by the length would give NaN, which spreads through later arithmetic.
TEST(RotationFrames, ZeroDirectionsGiveNoNaN) {
  VEC3 zero{0, 0, 0}, up{0, 1, 0}, o0, o1;
  VEC_MakeBasis(&o0, &o1, &zero, &up, &up);
  EXPECT_TRUE(mtest::IsFinite(o0) && mtest::IsFinite(o1));
  VEC_MakeBasisFromUp(&o0, &o1, &zero, &up);
  EXPECT_TRUE(mtest::IsFinite(o0) && mtest::IsFinite(o1));
  VEC_MakeBasisFromDir(&o0, &o1, &zero);
  EXPECT_TRUE(mtest::IsFinite(o0) && mtest::IsFinite(o1));
  VEC_MakeBasisFromDirLeft(&o0, &o1, &zero);
  EXPECT_TRUE(mtest::IsFinite(o0) && mtest::IsFinite(o1));
}

TEST(RotationFrames, IntoDirFrameExpressesTheMatrixInTheFrame) {
  Rng rng(5);
  for (int n = 0; n < 30; n++) {
    // out starts as a copy of src because the w column is not written. Without the copy that
    // column would be uninitialised, both in the point transform and in the bitwise comparison
    // with the in-place result.
    MATRIX4 src = rng.Rigid(5.0f), out = src;
    VEC3 pos = rng.Vec(5.0f), d = rng.Unit(), o0, o1;
    MTX_IntoDirFrame(&out, &src, &pos, &d);
    // Many pairs complete d to a frame, so the expected coordinates must use the same builder that
    // MTX_IntoDirFrame is defined by.
    VEC_MakeBasisFromDir(&o0, &o1, &d);
    // A point through src, then into the frame, equals the point through the result.
    VEC3 p = rng.Vec(2.0f), world, expect, got;
    MTX_TransformPoint(&world, &src, &p);
    VEC3 rel = V3Sub(world, pos);
    // In an orthonormal frame a coordinate is simply the dot product with that axis, so no inverse
    // is needed.
    expect = VEC3{V3Dot(rel, o0), V3Dot(rel, o1), V3Dot(rel, d)};
    MTX_TransformPoint(&got, &out, &p);
    EXPECT_VEC3_NEAR(got, expect, 1e-4f);
    MATRIX4 in = src;
    MTX_IntoDirFrame(&in, &in, &pos, &d);  // in place
    EXPECT_TRUE(mtest::SameBits(&in, &out, sizeof in));
  }
}

TEST(RotationTurning, SlerpDirEndsAndParallelInputs) {
  VEC3 from{2, 0, 0}, to{0, 0, 1}, out;
  VEC_SlerpDir(&out, &from, &to, 0.0f);
  EXPECT_VEC3_NEAR(out, from, 1e-6f);
  VEC_SlerpDir(&out, &from, &to, 1.0f);
  EXPECT_VEC3_NEAR(out, (VEC3{0, 0, 2}), 1e-5f);  // to's direction, from's length
  // Halfway through the 90 degree turn each component is 2 cos 45° = sqrt(2), so the length stays
  // 2.
  VEC_SlerpDir(&out, &from, &to, 0.5f);
  EXPECT_VEC3_NEAR(out, (VEC3{std::sqrt(2.0f), 0, std::sqrt(2.0f)}), 1e-5f);
  // Parallel and opposite vectors span no plane to turn in. The result is then to as given, with
  // its own length (1 and 3 here) and not from's 2, whatever t is.
  VEC3 same{1, 0, 0}, opposite{-3, 0, 0};
  VEC_SlerpDir(&out, &from, &same, 0.5f);
  EXPECT_VEC3_NEAR(out, same, 0.0f);
  VEC_SlerpDir(&out, &from, &opposite, 0.5f);
  EXPECT_VEC3_NEAR(out, opposite, 0.0f);
}

// The step settles within a few thousandths of a radian: below that the turn it asks for is
// smaller than the sine-from-cosine of a float can express, so v stops short of the snap.
TEST(RotationTurning, DampedTurnSettlesOnTheTarget) {
  Rng rng(6);
  for (int n = 0; n < 20; n++) {
    VEC3 v = rng.Unit(), target = rng.Unit(), fallback{0, 1, 0};
    // The speed carries over from step to step, so it starts at zero for each new pair of
    // directions.
    float speed = 0.0f;
    // Larger than any possible angle (at most pi), so the first step passes the shrinking check.
    float last = 10.0f;
    for (int step = 0; step < 300; step++) {
      VEC_TurnTowardDamped(&v, &speed, &target, &fallback, 0.3f, std::exp(-0.3f));
      // v is fed back into 300 steps, so any drift in its length would add up. The bound allows a
      // little of it.
      EXPECT_NEAR(V3LenSq(v), 1.0f, 1e-3f);
      // atan2 of the cross product's length and the dot product stays accurate for tiny angles,
      // where acos is too coarse: one float step below a cosine of 1 is already about 3.5e-4
      // radians.
      float angle = std::atan2(std::sqrt(V3LenSq(V3Cross(v, target))), V3Dot(v, target));
      // Each step must bring v strictly closer until the angle is within 0.01. Nearer than that,
      // rounding may hold it still or nudge it back, so the final bound after the loop takes over.
      if (last > 0.01f) {
        EXPECT_LT(angle, last) << "case " << n << " step " << step;
      }
      last = angle;
    }
    EXPECT_LT(last, 3e-3f) << "case " << n;
  }
}

TEST(RotationTurning, TargetBehindTurnsAboutTheFallback) {
  // v and target are exactly opposite, so their cross product is zero and gives no axis to turn
  // about.
  VEC3 v{0, 0, 1}, target{0, 0, -1}, fallback{0, 1, 0};
  float speed = 0.0f;
  VEC_TurnTowardDamped(&v, &speed, &target, &fallback, 0.3f, std::exp(-0.3f));
  // The aim is v x F = (-1, 0, 0): v turns in the x-z plane toward -x.
  EXPECT_NEAR(v.y, 0.0f, 1e-6f);
  EXPECT_LT(v.x, 0.0f);
  EXPECT_LT(speed, 0.0f);  // the remaining angle is closing
  // Once at the aim the step snaps and clears the speed.
  VEC3 at = target;
  // A non-zero speed is set first, so that the zero found afterwards shows the snap cleared it.
  speed = 0.5f;
  VEC_TurnTowardDamped(&at, &speed, &target, &fallback, 0.3f, std::exp(-0.3f));
  EXPECT_VEC3_NEAR(at, target, 0.0f);
  EXPECT_EQ(speed, 0.0f);
}

}  // namespace
