// test-labels: maths
#include "SHARED/geom_capsules.h"

#include <gtest/gtest.h>

#include <cmath>

#include "SHARED/maths_test_util.h"

namespace {

using mtest::Rng;

// The capsule's axis runs from (1, 2, 3) to (1, 4, 3), so its surface spans y = 1.5 to 4.5.
// Literals in the tests, such as 4.5 for the top, are worked out from these constants and must
// change with them.
const VEC3 kBase{1, 2, 3};
const float kRadius = 0.5f, kHeight = 2.0f;

// Distance from p to the axis segment of the capsule at kBase.
float AxisDistance(const VEC3& p) {
  // Clamps the height here instead of calling the geometry code, so the results are checked
  // against a separate calculation.
  float y = std::fmin(std::fmax(p.y, kBase.y), kBase.y + kHeight);
  return std::sqrt(V3LenSq(V3Sub(p, VEC3{kBase.x, y, kBase.z})));
}

TEST(GeomCapsule, DownRayCases) {
  // On a miss t and normal are placeholders that are not compared. The start below the base is
  // (0.2, -0.6, 0) from the lower centre: root = sqrt(0.25 - 0.04), about 0.458, and 0.6 exceeds
  // it, so the sphere lies wholly above the start and the ray misses.
  struct Case {
    const char* what;
    VEC3 origin;
    float maxLength;
    int32_t hit;
    float t;
    VEC3 normal;
  } cases[] = {
      {"onto the middle of the top", {1, 10, 3}, 20, 1, 10 - 4.5f, {0, 1, 0}},
      {"top, beyond the length", {1, 10, 3}, 5, 0, 0, {}},
      {"inside the height range, off the axis", {1.3f, 3, 3}, 20, 1, 0, {1, 0, 0}},
      {"inside on the axis", {1, 3, 3}, 20, 1, 0, {0, 1, 0}},
      {"below the base, outside the lower sphere", {1.2f, 1.4f, 3}, 1000, 0, 0, {}},
      {"beside it", {2, 10, 3}, 20, 0, 0, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A hit never yields a negative t, so -1 surviving the call shows that a miss leaves the
    // output unwritten.
    float t = -1;
    VEC3 n{9, 9, 9};
    EXPECT_EQ(GEOM_DownRayVsCapsuleNormal(&t, &n, &c.origin, &kBase, c.maxLength, kRadius, kHeight), c.hit);
    EXPECT_EQ(GEOM_DownRayHitsCapsule(&c.origin, &kBase, c.maxLength, kRadius, kHeight), c.hit);
    if (c.hit) {
      EXPECT_NEAR(t, c.t, 1e-5f);
      EXPECT_VEC3_NEAR(n, c.normal, 1e-5f);
    } else {
      EXPECT_EQ(t, -1.0f);
    }
  }
}

TEST(GeomCapsule, RayHitsLieOnTheSurfaceAndBothFormsAgree) {
  Rng rng(1);
  int hits = 0;
  for (int n = 0; n < 1000; n++) {
    VEC3 origin = V3Add(kBase, rng.Vec(4));
    // A start inside the capsule can report t = 0, a point that is not on the surface, which would
    // break the distance check below.
    if (AxisDistance(origin) <= kRadius) continue;
    // The aim box reaches 1 to each side of the axis and from y = 1 to 5, wider than the capsule,
    // so that rays can miss as well as hit.
    VEC3 aim = V3Add(kBase, VEC3{rng.Uniform(-1, 1), rng.Uniform(-1, 3), rng.Uniform(-1, 1)});
    VEC3 dir = V3Normalized(V3Sub(aim, origin)), normal;
    float t;
    int32_t a = GEOM_RayVsCapsuleNormal(&t, &normal, &origin, &dir, &kBase, 10, kRadius, kHeight);
    // The two forms treat a cylinder entry behind the origin differently: this one rejects or
    // clamps it at once, the other keeps the negative t for its height test. The verdict must
    // still match.
    EXPECT_EQ(GEOM_RayHitsCapsule(&origin, &dir, &kBase, 10, kRadius, kHeight), a) << "case " << n;
    if (!a) continue;
    hits++;
    VEC3 p = V3MulAdd(origin, dir, t);
    EXPECT_NEAR(AxisDistance(p), kRadius, 1e-4f) << "case " << n;
    EXPECT_NEAR(V3LenSq(normal), 1.0f, 1e-4f);
    // A ray coming from outside enters against the outward normal, so the dot product is at most
    // zero, apart from rounding.
    EXPECT_LE(V3Dot(normal, dir), 1e-4f);
  }
  // Keeps the loop from passing with hardly any surface checks made.
  EXPECT_GT(hits, 200);
  // A ray along the axis from above meets the top sphere.
  VEC3 above{1, 8, 3}, down{0, -1, 0}, n;
  float t;
  // A vertical ray has no horizontal part to divide by, so the cylinder entry stays at t = 0. Its
  // height above the base, 8 - 2 = 6, exceeds 2 and sends the test to the top sphere.
  ASSERT_EQ(GEOM_RayVsCapsuleNormal(&t, &n, &above, &down, &kBase, 10, kRadius, kHeight), 1);
  EXPECT_NEAR(t, 8 - 4.5f, 1e-5f);
  EXPECT_VEC3_NEAR(n, (VEC3{0, 1, 0}), 1e-5f);
}

TEST(GeomCapsule, SphereOverlapPushAndContact) {
  VEC3 onAxis{1, 3, 3};
  EXPECT_EQ(GEOM_SphereHitsCapsule(&onAxis, &kBase, 0.2f, kRadius, kHeight), 1);
  // The radii add up to 0.7, and the overlap test is a strict less-than: 0.7 from the axis misses,
  // 0.69 hits.
  VEC3 touching{1.7f, 3, 3}, near{1.69f, 3, 3};
  EXPECT_EQ(GEOM_SphereHitsCapsule(&touching, &kBase, 0.2f, kRadius, kHeight), 0) << "touching is not overlap";
  EXPECT_EQ(GEOM_SphereHitsCapsule(&near, &kBase, 0.2f, kRadius, kHeight), 1);

  VEC3 p = onAxis;  // centred on the axis: out along +z only
  ASSERT_EQ(GEOM_PushSphereOutOfCapsule(&p, &kBase, 0.2f, kRadius, kHeight), 1);
  EXPECT_VEC3_NEAR(p, (VEC3{1, 3, 3.7f}), 1e-6f);
  // The nearest axis point is the upper end (1, 4, 3), so the push follows (0.3, 0.2, 0) and
  // changes y as well as x.
  VEC3 side{1.3f, 4.2f, 3};  // beside the top sphere
  ASSERT_EQ(GEOM_PushSphereOutOfCapsule(&side, &kBase, 0.2f, kRadius, kHeight), 1);
  EXPECT_NEAR(AxisDistance(side), 0.7f, 1e-5f);
  VEC3 far{3, 3, 3}, keep = far;
  EXPECT_EQ(GEOM_PushSphereOutOfCapsule(&far, &kBase, 0.2f, kRadius, kHeight), 0);
  EXPECT_VEC3_NEAR(far, keep, 0.0f);

  float dist;
  VEC3 surface, normal;
  // Only 0.2 from the axis, so 0.2 - 0.5 is clamped to a gap of 0 and the surface point is the
  // sphere centre itself. The normal still points away from the axis.
  VEC3 inside{1.2f, 3, 3};
  ASSERT_EQ(GEOM_SphereVsCapsuleContact(&dist, &surface, &normal, &inside, &kBase, 0.2f, kRadius, kHeight), 1);
  EXPECT_EQ(dist, 0.0f);
  EXPECT_VEC3_NEAR(surface, inside, 1e-6f);
  EXPECT_VEC3_NEAR(normal, (VEC3{1, 0, 0}), 1e-6f);
  VEC3 out{1.6f, 1.5f, 3};  // below the base sphere's centre, outside the capsule
  ASSERT_EQ(GEOM_SphereVsCapsuleContact(&dist, &surface, &normal, &out, &kBase, 0.4f, kRadius, kHeight), 1);
  float d = std::sqrt(0.36f + 0.25f);
  EXPECT_NEAR(dist, d - kRadius, 1e-5f);
  EXPECT_NEAR(AxisDistance(surface), kRadius, 1e-5f);
  // With no direction from the axis to normalise, the contact falls back to +z, the same way the
  // push goes.
  ASSERT_EQ(GEOM_SphereVsCapsuleContact(&dist, &surface, &normal, &onAxis, &kBase, 0.2f, kRadius, kHeight), 1);
  EXPECT_VEC3_NEAR(normal, (VEC3{0, 0, 1}), 0.0f);
  EXPECT_EQ(dist, 0.0f);
}

TEST(GeomCapsule, SegmentCapsuleAgainstSphere) {
  VEC3 start{0, 0, 0}, dir{1, 0, 0}, centre{3, 0.5f, 0};
  float t = -1;
  ASSERT_EQ(GEOM_SegmentCapsuleVsSphere(&t, &centre, &start, &dir, 0.3f, 4, 0.3f), 1);
  EXPECT_FLOAT_EQ(t, 3);
  // The projection lies 4 past the midpoint and is clamped to the half length 2, giving t = 2 + 2.
  // The end (4, 0, 0) is sqrt(4.25) from the centre, about 2.06, within the radii's 2.2.
  VEC3 past{6, 0.5f, 0};
  ASSERT_EQ(GEOM_SegmentCapsuleVsSphere(&t, &past, &start, &dir, 1, 4, 1.2f), 1);
  EXPECT_FLOAT_EQ(t, 4) << "clamped to the end";
  VEC3 far{3, 0.6f, 0};
  t = -1;
  EXPECT_EQ(GEOM_SegmentCapsuleVsSphere(&t, &far, &start, &dir, 0.3f, 4, 0.3f), 0);
  EXPECT_EQ(t, -1.0f);
}

TEST(GeomSegment, ClosestPointOnSegment) {
  VEC3 a{0, 0, 0}, b{2, 0, 0}, out;
  // The result is the raw projection, which may leave [0, 1], while the point is clamped. For x =
  // 3 it is 6 / 4 = 1.5, with the point at the end b.
  struct Case {
    VEC3 p;
    float result;
    VEC3 point;
  } cases[] = {
      {{-1, 1, 0}, -0.5f, {0, 0, 0}},
      {{3, 1, 0}, 1.5f, {2, 0, 0}},
      {{0.5f, 4, 0}, 0.25f, {0.5f, 0, 0}},
  };
  for (const auto& c : cases) {
    EXPECT_FLOAT_EQ(GEOM_ClosestPointOnSegment(&out, &a, &b, &c.p), c.result);
    EXPECT_VEC3_NEAR(out, c.point, 1e-7f);
  }
  // For such a short segment the result tells only the side of the start that p lies on, as a tiny
  // signed value, and the point is the start.
  VEC3 s{1, 1, 1}, e{1.01f, 1, 1}, behind{0, 1, 1}, ahead{5, 1, 1};  // shorter than sqrt(0.001)
  EXPECT_EQ(GEOM_ClosestPointOnSegment(&out, &s, &e, &behind), -0.0001f);
  EXPECT_VEC3_NEAR(out, s, 0.0f);
  EXPECT_EQ(GEOM_ClosestPointOnSegment(&out, &s, &e, &ahead), 0.0001f);
  EXPECT_VEC3_NEAR(out, s, 0.0f);
}

VEC3 Weighted(const VEC3& w, const VEC3& a, const VEC3& b, const VEC3& c) {
  return V3Add(V3Add(V3Scale(a, w.x), V3Scale(b, w.y)), V3Scale(c, w.z));
}

TEST(GeomTriangle, ClosestPointIsNoFartherThanAnySampledPoint) {
  Rng rng(2);
  for (int n = 0; n < 300; n++) {
    VEC3 a = rng.Vec(2), b = rng.Vec(2), c = rng.Vec(2), p = rng.Vec(4), w;
    float d2 = GEOM_TriangleClosestBarycentric(&w, &p, &a, &b, &c);
    EXPECT_GE(d2, 0.0f);
    EXPECT_NEAR(w.x + w.y + w.z, 1.0f, 1e-5f);
    EXPECT_GE(std::fmin(w.x, std::fmin(w.y, w.z)), -1e-5f);
    VEC3 k = Weighted(w, a, b, c);
    // The distance comes from an expanded quadratic whose rounding error grows with its terms, so
    // the tolerance scales with d2.
    EXPECT_NEAR(d2, V3LenSq(V3Sub(k, p)), 1e-3f * (1 + d2));
    for (int j = 0; j < 40; j++) {
      float u = rng.Uniform(0, 1), v = rng.Uniform(0, 1);
      // Folds the half of the unit square outside the triangle back in, so no weight goes
      // negative: (0.8, 0.6) becomes (0.2, 0.4).
      if (u + v > 1) u = 1 - u, v = 1 - v;
      VEC3 q = Weighted(VEC3{1 - u - v, u, v}, a, b, c);
      EXPECT_LE(d2, V3LenSq(V3Sub(q, p)) + 1e-3f) << "case " << n;
    }
  }
}

TEST(GeomTriangle, DegenerateTrianglesGiveFiniteAnswers) {
  VEC3 a{1, 1, 1}, line{2, 1, 1}, line2{3, 1, 1}, p{0, 5, 0}, w;
  // The first pass collapses all three corners into one point, the second puts them on a line.
  // Both make det 0, and the result must be finite and agree with its own weights.
  for (const VEC3* bc : {&a, &line}) {
    float d2 = GEOM_TriangleClosestBarycentric(&w, &p, &a, bc, bc == &a ? &a : &line2);
    EXPECT_TRUE(std::isfinite(d2));
    EXPECT_TRUE(mtest::IsFinite(w));
    EXPECT_NEAR(d2, V3LenSq(V3Sub(p, Weighted(w, a, *bc, bc == &a ? a : line2))), 1e-4f);
  }
}

TEST(GeomTriangle, ClosestPointWithinALimit) {
  VEC3 a{0, 0, 0}, b{2, 0, 0}, c{0, 0, 2}, p{0.5f, 1, 0.5f}, out{9, 9, 9};
  // p is 1 above the triangle's plane, so its squared distance equals the limit, and only a
  // smaller one counts.
  EXPECT_EQ(GEOM_ClosestPointOnTriangleWithin(&out, &p, &a, &b, &c, 1.0f), 0) << "exactly at the limit";
  EXPECT_VEC3_NEAR(out, (VEC3{9, 9, 9}), 0.0f);
  ASSERT_EQ(GEOM_ClosestPointOnTriangleWithin(&out, &p, &a, &b, &c, 1.01f), 1);
  EXPECT_VEC3_NEAR(out, (VEC3{0.5f, 0, 0.5f}), 1e-6f);
}

TEST(GeomTriangle, NearestToTheOriginInTwoDimensions) {
  // Contains the origin in x-y: distance 0 and weights that give the plane's z there.
  VEC3 a{-1, -1, 1}, b{2, -1, 3}, c{-1, 2, 5}, w;
  float z = -1;
  // Exact equality holds because the containing case returns a literal 0. The three cross products
  // are 3 each, so the weights are 1/3 and z = (1 + 3 + 5) / 3 = 3.
  EXPECT_EQ(GEOM_TriangleNearest2D(&z, &w, &a, &b, &c), 0.0f);
  VEC3 at = Weighted(w, a, b, c);
  EXPECT_NEAR(at.x, 0.0f, 1e-6f);
  EXPECT_NEAR(at.y, 0.0f, 1e-6f);
  EXPECT_NEAR(z, at.z, 1e-6f);
  EXPECT_NEAR(z, 1 + 2.0f / 3 * 1 + 4.0f / 3 * 1, 1e-5f);  // z = 1 + (2/3)(x+1) + (4/3)(y+1)
  // Outside: the nearest edge.
  VEC3 d{1, 1, 0}, e{3, 1, 2}, f{1, 3, 4};
  // Edges C-A and A-B both reach vertex d at squared distance 2. The tie stays with C-A, tried
  // first, whose parameter 1 gives the weights (1, 0, 0).
  float d2 = GEOM_TriangleNearest2D(&z, &w, &d, &e, &f);
  EXPECT_FLOAT_EQ(d2, 2.0f);  // vertex d
  EXPECT_VEC3_NEAR(w, (VEC3{1, 0, 0}), 1e-6f);
  EXPECT_EQ(z, 0.0f);
  float param;
  VEC3 p{1, -1, 0}, q{1, 1, 4};
  EXPECT_FLOAT_EQ(GEOM_ClosestOnEdge2D(&z, &param, &p, &q), 1.0f);
  EXPECT_FLOAT_EQ(param, 0.5f);
  EXPECT_FLOAT_EQ(z, 2.0f);
}

TEST(GeomTriangle, CapsuleAgainstTriangleInCapsuleSpace) {
  // A triangle crossing the axis at z = 3, above h = 1: contact at the upper end.
  VEC3 a{-1, -1, 3}, b{2, -1, 3}, c{-1, 2, 3}, w;
  float axis = 9;
  // The large squared radius lets the x-y test pass, so the end-point branch is reached.
  float d2 = GEOM_CapsuleVsTriangleLocal(&axis, &w, &a, &b, &c, 1.0f, 10.0f);
  EXPECT_EQ(axis, 1.0f);
  EXPECT_NEAR(d2, 4.0f, 1e-5f);  // squared 3-D distance from (0, 0, 1)
  // Crossing within the axis: that z, distance 0.
  VEC3 a2{-1, -1, 0.5f}, b2{2, -1, 0.5f}, c2{-1, 2, 0.5f};
  EXPECT_EQ(GEOM_CapsuleVsTriangleLocal(&axis, &w, &a2, &b2, &c2, 1.0f, 1.0f), 0.0f);
  EXPECT_FLOAT_EQ(axis, 0.5f);
  // Too far to the side: the 2-D distance, axis coordinate not written.
  VEC3 a3{3, 3, 0}, b3{4, 3, 0}, c3{3, 4, 0};
  axis = 9;
  // The x-y distance 9 + 9 = 18 exceeds the squared radius 1, so the call returns before choosing
  // an axis coordinate. The weights have been written by then.
  EXPECT_FLOAT_EQ(GEOM_CapsuleVsTriangleLocal(&axis, &w, &a3, &b3, &c3, 1.0f, 1.0f), 18.0f);
  EXPECT_EQ(axis, 9.0f);
}

TEST(GeomPlane, PlaneFromVectors) {
  // The order of u and v sets the normal's sign: u x v is +y here, and swapping them would give
  // -y.
  VEC3 point{0, 2, 0}, u{1, 0, 0}, v{0, 0, -1}, n;
  float d;
  GEOM_PlaneFromVectors(&n, &d, &point, &u, &v);
  EXPECT_VEC3_NEAR(n, (VEC3{0, 1, 0}), 1e-6f);
  EXPECT_FLOAT_EQ(d, -2.0f);
  // The cross product vanishes, so the normal is taken from a basis built around v. Which
  // perpendicular comes out is left open here.
  VEC3 par{0, 0, 2};  // parallel to v: still a unit normal perpendicular to v
  GEOM_PlaneFromVectors(&n, &d, &point, &par, &v);
  EXPECT_NEAR(V3LenSq(n), 1.0f, 1e-6f);
  EXPECT_NEAR(V3Dot(n, v), 0.0f, 1e-6f);
  EXPECT_NEAR(V3Dot(n, point) + d, 0.0f, 1e-6f);
  VEC3 zero{0, 0, 0};
  GEOM_PlaneFromVectors(&n, &d, &point, &zero, &zero);
  EXPECT_VEC3_NEAR(n, (VEC3{0, 1, 0}), 0.0f);
}

}  // namespace
