// test-labels: maths
// Degenerate input across the maths library (zero vectors, zero radii, parallel rays, no
// acceleration): each routine gives its fallback or a miss, and never writes NaN.
#include <gtest/gtest.h>

#include <cmath>

#include "SHARED/geom_arcs.h"
#include "SHARED/geom_boxes.h"
#include "SHARED/geom_capsules.h"
#include "SHARED/maths_test_util.h"
#include "SHARED/quat.h"
#include "SHARED/rotation.h"
#include "SHARED/scalar.h"

namespace {

using mtest::IsFinite;

// These constants serve the tests below: kZero stands in for a missing direction, normal, up
// vector, velocity or acceleration, while kX, kUp and kZ double as the axes of an unrotated box.
const VEC3 kZero{0, 0, 0}, kUp{0, 1, 0}, kX{1, 0, 0}, kZ{0, 0, 1};

TEST(MathsDegenerate, ZeroLengthDirectionsAgainstShapes) {
  // The nines in n and t are marker values, so the checks after a hit prove that the routine
  // really wrote its outputs.
  VEC3 origin{0.2f, 0.5f, 0}, centre{0, 0, 0}, half{1, 1, 1}, n{9, 9, 9};
  float t = 9;
  // From inside, a ray without direction hits at 0; from outside it misses.
  EXPECT_EQ(GEOM_RayVsSphereNormal(&t, &n, &origin, &kZero, &centre, 10, 1), 1);
  EXPECT_EQ(t, 0.0f);
  EXPECT_TRUE(IsFinite(n));
  // Five units from the centre lies beyond the radius of 1 and the half extents of 1, so without a
  // direction nothing can be reached.
  VEC3 outside{5, 0, 0};
  EXPECT_EQ(GEOM_RayVsSphere(&t, &outside, &kZero, &centre, 10, 1), 0);
  EXPECT_EQ(GEOM_RayVsObbLocalNormal(&t, &n, &origin, &kZero, &centre, &half, &kX, &kUp, &kZ, 10), 1);
  EXPECT_TRUE(IsFinite(n));
  EXPECT_EQ(GEOM_RayVsObb(&t, &outside, &kZero, &centre, &half, &kX, &kUp, &kZ, 10), 0);
  EXPECT_EQ(GEOM_RayVsCapsuleNormal(&t, &n, &origin, &kZero, &centre, 10, 0.5f, 1), 1);
  EXPECT_TRUE(IsFinite(n));
  EXPECT_EQ(GEOM_RayHitsCapsule(&outside, &kZero, &centre, 10, 0.5f, 1), 0);
  float tin, tout;
  // The plane has a zero normal as well, so nothing narrows the interval and it stays the full 0
  // to 10.
  VEC4 plane{0, 0, 0, 1};
  GEOM_ClipRayToPlanes(&tin, &tout, &origin, &kZero, &plane, 1, 10, 0);
  EXPECT_EQ(tin, 0.0f);
  EXPECT_EQ(tout, 10.0f);
}

TEST(MathsDegenerate, ZeroRadiiAndPointShapes) {
  VEC3 p{0, 0, 0}, centre{0, 0, 0}, surface, n;
  float t, d;
  EXPECT_EQ(GEOM_RayVsSphere(&t, &p, &kX, &centre, 10, 0.0f), 1);  // on a point sphere
  // The ray along x passes one unit beside the point sphere, which a radius of 0 must not catch.
  VEC3 off{0, 1, 0};
  EXPECT_EQ(GEOM_RayVsSphere(&t, &off, &kX, &centre, 10, 0.0f), 0);
  VEC3 q = p;
  EXPECT_EQ(GEOM_PushSphereOutOfCapsule(&q, &centre, 0, 0, 1), 0);
  EXPECT_EQ(GEOM_SphereVsCapsuleContact(&d, &surface, &n, &p, &centre, 0, 0, 1), 0);
  EXPECT_EQ(GEOM_SphereHitsCapsule(&p, &centre, 0, 0, 0), 0);
  VEC3 half{1, 1, 1}, inside{0.1f, 0, 0};
  ASSERT_EQ(GEOM_PushSphereOutOfObb(&inside, &centre, &half, &kX, &kUp, &kZ, 0.0f, 1), 1);
  EXPECT_TRUE(IsFinite(inside));
  // All three corners coincide at (1, 1, 1), so the squared distance from the origin is 1 + 1 + 1
  // = 3. The 2D version below counts two coordinates and gives 2.
  VEC3 a{1, 1, 1}, w;
  float d2 = GEOM_TriangleClosestBarycentric(&w, &p, &a, &a, &a);
  EXPECT_FLOAT_EQ(d2, 3.0f);
  EXPECT_TRUE(IsFinite(w));
  float z;
  EXPECT_FLOAT_EQ(GEOM_TriangleNearest2D(&z, &w, &a, &a, &a), 2.0f);
  EXPECT_TRUE(IsFinite(w));
  VEC3 mn, mx;
  GEOM_ConeBounds(&mn, &mx, &p, &kZero, 1, 1);
  EXPECT_TRUE(IsFinite(mn) && IsFinite(mx));
}

TEST(MathsDegenerate, DirectionsAndRotationsOfZeroVectors) {
  VEC3 out, o1;
  // A zero start has no angle to turn through; the result must be exactly the target, hence the
  // tolerance of 0.
  VEC_SlerpDir(&out, &kZero, &kX, 0.5f);
  EXPECT_VEC3_NEAR(out, kX, 0.0f);
  float speed = 1;
  VEC3 v = kZero;
  VEC_TurnTowardDamped(&v, &speed, &kX, &kUp, 0.3f, 0.74f);
  EXPECT_TRUE(IsFinite(v));
  EXPECT_EQ(VEC_AngleBetween(&kZero, &kZero, 0), 0.0f);
  float yaw, pitch;
  VEC_ToYawPitch(&yaw, &pitch, &kZero);
  EXPECT_EQ(yaw, 0.0f);
  // Negative zero compares equal to zero, so either sign passes.
  EXPECT_EQ(pitch, -0.0f);
  VEC_MakeBasisFromUpLeft(&out, &o1, &kZero, &kUp);
  EXPECT_TRUE(IsFinite(out) && IsFinite(o1));
  VEC_MakeBasisLeft(&out, &o1, &kZero, &kUp, &kUp);
  EXPECT_TRUE(IsFinite(out) && IsFinite(o1));
  VEC3 normal;
  float dist;
  // Two zero edge vectors span no plane, and the normal must be exactly the up vector.
  GEOM_PlaneFromVectors(&normal, &dist, &kX, &kZero, &kZero);
  EXPECT_VEC3_NEAR(normal, kUp, 0.0f);
  MATH_RandomVectorInCone(&out, &kZero, 0.5f, 1.0f);
  EXPECT_TRUE(IsFinite(out));
  QUAT zero{0, 0, 0, 0}, id{0, 0, 0, 1}, q;
  QUAT_Slerp(&q, &zero, &id, 0.5f);
  EXPECT_TRUE(std::isfinite(q.x) && std::isfinite(q.w));
}

TEST(MathsDegenerate, ArcsWithoutAcceleration) {
  VEC3 p{0, 5, 0}, v{0, -1, 0}, centre{0, 0, 0}, half{1, 1, 1}, mn, mx;
  float t = 9, x = 9, tin = 9, tout = 9;
  GEOM_ArcBounds(&mn, &mx, &p, &v, &kZero, 0.5f, 2);
  EXPECT_TRUE(IsFinite(mn) && IsFinite(mx));
  // After 2 seconds at speed -1 the point is at y = 3, and the radius of 0.5 lowers the bound to
  // 2.5.
  EXPECT_FLOAT_EQ(mn.y, 2.5f);
  EXPECT_EQ(GEOM_ArcHitsSphere(&t, &p, &v, &kZero, &centre, 10, 1), 0);  // needs an acceleration
  EXPECT_EQ(GEOM_ArcSphereInterval(&tin, &tout, &p, &v, &kZero, &centre, 10, 1), 0);
  // The misses above must leave t at its marker value.
  EXPECT_EQ(t, 9.0f);
  ASSERT_EQ(GEOM_ArcHitsCylinder(&t, &x, &p, &v, &kZero, &centre, &kZ, 10, 1), 1);  // a straight line
  // Falling from 5 at speed 1, the point meets the surface at height 1 after 4 seconds; the box
  // top below gives the same time.
  EXPECT_FLOAT_EQ(t, 4.0f);
  ASSERT_EQ(GEOM_ArcHitsBoxLocal(&t, &p, &v, &kZero, &centre, &half, 10), 1);
  EXPECT_FLOAT_EQ(t, 4.0f);
  // With no velocity either, the point rests at height 5 and never reaches the plane.
  EXPECT_EQ(GEOM_ArcHitsPlane(&t, &p, &kZero, &kZero, &kUp, 10, 0), 0);
}

}  // namespace
