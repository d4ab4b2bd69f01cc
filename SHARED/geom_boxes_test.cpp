// test-labels: maths
#include "SHARED/geom_boxes.h"

#include <gtest/gtest.h>

#include <cmath>

#include "SHARED/maths_test_util.h"

namespace {

using mtest::Rng;

// Checks the geometry routines of the header in three ways: hand-worked cases with exact expected
// numbers, random shapes tested against properties that must hold, and pairs of forms that must
// agree with each other. Random loops skip draws that cannot show the property, and several count
// the useful ones so that a loop in which nothing hit cannot pass. The constants here serve as box
// axes and directions; with kX, kY and kZ as axes, box coordinates equal world coordinates.
const VEC3 kX{1, 0, 0}, kY{0, 1, 0}, kZ{0, 0, 1}, kDown{0, -1, 0};

// One ray and its expected answer. The sphere is not stored, because the test fixes its centre and
// radius; t and normal are compared only when hit is 1, so rows for misses leave them zero.
struct SphereCase {
  const char* what;
  VEC3 origin, dir;
  float maxLength;
  int32_t hit;
  float t;
  VEC3 normal;
};

// Unit sphere at (0, 0, 5) unless the origin says otherwise.
const SphereCase kSphereCases[] = {
    {"straight at it", {0, 0, 0}, {0, 0, 1}, 10, 1, 4, {0, 0, -1}},
    {"entry beyond the limit", {0, 0, 0}, {0, 0, 1}, 3.9f, 0, 0, {}},
    {"inside: t 0, normal from the centre to the origin", {0, 0.5f, 5}, {0, 0, 1}, 10, 1, 0, {0, 1, 0}},
    {"at the centre", {0, 0, 5}, {1, 0, 0}, 10, 1, 0, {0, 1, 0}},
    {"near root behind, far root ahead", {0, 0, 4.5f}, {0, 0, 1}, 10, 1, 0, {0, 0, -1}},
    {"wholly behind", {0, 0, 7}, {0, 0, 1}, 10, 0, 0, {}},
    {"beside it", {2, 0, 0}, {0, 0, 1}, 10, 0, 0, {}},
    {"grazing", {1, 0, 0}, {0, 0, 1}, 10, 1, 5, {1, 0, 0}},
};

// Sends each row through four forms of the same test, so a change to one form that alters its
// verdict shows up as a disagreement on a named row.
TEST(GeomRaySphere, TableOfCasesForEveryForm) {
  const VEC3 centre{0, 0, 5};
  for (const SphereCase& c : kSphereCases) {
    SCOPED_TRACE(c.what);
    // No hit yields a negative t, so -1 here and the 9s in the normal reveal any write made on a
    // miss.
    float t = -1;
    VEC3 n{9, 9, 9};
    EXPECT_EQ(GEOM_RayVsSphere(&t, &c.origin, &c.dir, &centre, c.maxLength, 1.0f), c.hit);
    EXPECT_EQ(GEOM_RayHitsSphere(&c.origin, &c.dir, &centre, c.maxLength, 1.0f), c.hit);
    EXPECT_EQ(GEOM_RayVsSphereNormal(&t, &n, &c.origin, &c.dir, &centre, c.maxLength, 1.0f), c.hit);
    // For the first row rel is (0, 0, -5), which gives dot products -5 and 25; with radius 1 the
    // near root is 5 - sqrt(25 - 24) = 4.
    VEC3 rel = V3Sub(c.origin, centre);
    float t2 = -1;
    VEC3 n2{9, 9, 9};
    EXPECT_EQ(GEOM_RayVsSphereRel(&t2, &n2, &rel, &c.dir, c.maxLength, 1.0f, V3Dot(c.dir, rel), V3LenSq(rel)), c.hit);
    if (c.hit) {
      EXPECT_NEAR(t, c.t, 1e-5f);
      EXPECT_VEC3_NEAR(n, c.normal, 1e-5f);
      // Equality is exact here and the next tolerance is zero: the two forms must do the same
      // arithmetic, not merely come close.
      EXPECT_EQ(t2, t);
      EXPECT_VEC3_NEAR(n2, n, 0.0f);
    } else {
      EXPECT_EQ(t, -1.0f) << "nothing written on a miss";
      EXPECT_VEC3_NEAR(n, (VEC3{9, 9, 9}), 0.0f);
    }
  }
}

TEST(GeomRaySphere, DownForms) {
  // At x = 0.6 the unit sphere's surface is at height sqrt(1 - 0.36) = 0.8, so a ray falling from
  // y = 3 travels 2.2.
  VEC3 centre{0, 0, 0}, above{0.6f, 3, 0}, n;
  float t;
  ASSERT_EQ(GEOM_DownRayVsSphereNormal(&t, &n, &above, &centre, 5, 1.0f), 1);
  EXPECT_NEAR(t, 3 - 0.8f, 1e-5f);
  EXPECT_VEC3_NEAR(n, (VEC3{0.6f, 0.8f, 0}), 1e-5f);
  // The limits 2.1 and 2.3 bracket the entry at 2.2, so only the second reaches the sphere.
  EXPECT_EQ(GEOM_DownRayHitsSphere(&above, &centre, 2.1f, 1.0f), 0);
  EXPECT_EQ(GEOM_DownRayHitsSphere(&above, &centre, 2.3f, 1.0f), 1);
  // A downward ray starting under the sphere moves away from it, whatever the limit.
  VEC3 below{0, -2, 0};
  EXPECT_EQ(GEOM_DownRayHitsSphere(&below, &centre, 5, 1.0f), 0);
}

TEST(GeomRaySphere, HitsLieOnTheSurface) {
  Rng rng(1);
  int hits = 0;
  for (int n = 0; n < 500; n++) {
    VEC3 centre = rng.Vec(3), origin = rng.Vec(6), normal;
    VEC3 dir = V3Normalized(V3Sub(V3Add(centre, rng.Vec(2)), origin));  // roughly at the sphere
    float r = rng.Uniform(0.5f, 2), t;
    // An origin inside reports t = 0, and that point is not on the surface, so the checks below
    // would not apply.
    if (V3LenSq(V3Sub(origin, centre)) <= r * r) continue;
    if (!GEOM_RayVsSphereNormal(&t, &normal, &origin, &dir, &centre, 20, r * r)) continue;
    hits++;
    VEC3 p = V3MulAdd(origin, dir, t);
    EXPECT_NEAR(std::sqrt(V3LenSq(V3Sub(p, centre))), r, 1e-4f);
    EXPECT_VEC3_NEAR(normal, V3Scale(V3Sub(p, centre), 1 / r), 1e-3f);
    // Zero is allowed because a grazing ray meets the surface at a right angle to the normal.
    EXPECT_LE(V3Dot(normal, dir), 0.0f) << "entered from outside";
  }
  // Without a minimum count the test would pass even if every ray were reported as a miss.
  EXPECT_GT(hits, 50);
}

TEST(GeomBounds, SegmentUnionAndGrowing) {
  VEC3 a{1, 2, 3}, b{4, 0, -1};
  GeomSegment s;
  GEOM_MakeSegment(&a, &b, &s);
  EXPECT_VEC3_NEAR(s.delta, (VEC3{3, -2, -4}), 0.0f);
  VEC3 minA{0, 0, 0}, maxA{1, 1, 1}, minB{-1, 0.5f, 0.5f}, maxB{0.5f, 2, 0.8f};
  // The outputs are also the first box's inputs, so the union must not read a component after
  // overwriting it.
  GEOM_AabbUnion(&minA, &maxA, &minA, &maxA, &minB, &maxB);  // in place
  EXPECT_VEC3_NEAR(minA, (VEC3{-1, 0, 0}), 0.0f);
  EXPECT_VEC3_NEAR(maxA, (VEC3{1, 2, 1}), 0.0f);
  VEC3 p{3, -4, 0.5f};
  // The point lowers only min y, to -4, and raises only max x, to 3; the other four bounds must
  // stay.
  GEOM_AabbAddPoint(&minA, &maxA, &p);
  EXPECT_VEC3_NEAR(minA, (VEC3{-1, -4, 0}), 0.0f);
  EXPECT_VEC3_NEAR(maxA, (VEC3{3, 2, 1}), 0.0f);
  VEC3 c{0, 0, 0};
  // A sphere of radius 5 about the origin reaches past the box on all six sides, so the result is
  // the sphere's own bounds.
  GEOM_AabbAddSphere(&minA, &maxA, &c, 5);
  EXPECT_VEC3_NEAR(minA, (VEC3{-5, -5, -5}), 0.0f);
  EXPECT_VEC3_NEAR(maxA, (VEC3{5, 5, 5}), 0.0f);
}

// Containment alone would accept bounds that are too large; only the oriented box is also checked
// for size, through its extents.
TEST(GeomBounds, BoxConeAndPrismBoundsHoldTheirShapes) {
  Rng rng(2);
  for (int n = 0; n < 50; n++) {
    float r[3][3];
    rng.Rotation(r);
    VEC3 a0{r[0][0], r[0][1], r[0][2]}, a1{r[1][0], r[1][1], r[1][2]}, a2{r[2][0], r[2][1], r[2][2]};
    VEC3 centre = rng.Vec(3), half{rng.Uniform(0.1f, 2), rng.Uniform(0.1f, 2), rng.Uniform(0.1f, 2)}, mn, mx;
    GEOM_ObbToAabb(&mn, &mx, &centre, &half, &a0, &a1, &a2);
    VEC3 ext;
    GEOM_AbsTransformExtents(&ext, &half, &a0, &a1, &a2);
    // The centre moves both bounds equally, so their difference is twice the extents wherever the
    // box lies.
    EXPECT_VEC3_NEAR(V3Sub(mx, mn), V3Scale(ext, 2), 1e-5f);
    VEC3 cw = V3Add(V3Add(V3Scale(a0, centre.x), V3Scale(a1, centre.y)), V3Scale(a2, centre.z));
    // Corners and rim points can lie exactly on a bound, so a small slack absorbs rounding.
    auto inside = [](const VEC3& p, const VEC3& lo, const VEC3& hi) {
      const float e = 1e-4f;
      return p.x >= lo.x - e && p.y >= lo.y - e && p.z >= lo.z - e && p.x <= hi.x + e && p.y <= hi.y + e &&
             p.z <= hi.z + e;
    };
    // Each bit of k picks the sign on one axis: k = 5 gives +x, -y, +z.
    for (int k = 0; k < 8; k++) {  // the box corners, centre given in the box's own axes
      VEC3 corner = cw;
      corner = V3MulAdd(corner, a0, (k & 1 ? 1 : -1) * half.x);
      corner = V3MulAdd(corner, a1, (k & 2 ? 1 : -1) * half.y);
      corner = V3MulAdd(corner, a2, (k & 4 ? 1 : -1) * half.z);
      EXPECT_TRUE(inside(corner, mn, mx));
    }
    // Cone: apex, and points of the base circle.
    float len = rng.Uniform(0.5f, 4), rad = rng.Uniform(0.1f, 2);
    GEOM_ConeBounds(&mn, &mx, &centre, &a2, len, rad);
    EXPECT_TRUE(inside(centre, mn, mx));
    // Sixteen steps of an eighth of pi go once round the base circle; a0 and a1 span its plane
    // because both are perpendicular to the cone's axis a2.
    for (int k = 0; k < 16; k++) {
      float ang = k * 0.3926991f;
      VEC3 p = V3MulAdd(centre, a2, len);
      p = V3MulAdd(p, a0, rad * std::cos(ang));
      p = V3MulAdd(p, a1, rad * std::sin(ang));
      EXPECT_TRUE(inside(p, mn, mx));
    }
    // Extent along the axes: the origin and the rectangle reached at the signed length.
    VEC3 size{half.x, half.y, n % 2 ? -len : len};
    // Odd n passes a negative size.z, so the far rectangle lies behind the origin and the bounds
    // must still hold both.
    GEOM_ObbExtentOnAxes(&mn, &mx, &centre, &size, &a0, &a1, &a2);
    EXPECT_TRUE(inside(centre, mn, mx));
    for (int k = 0; k < 4; k++) {
      VEC3 p = V3MulAdd(centre, a2, size.z);
      p = V3MulAdd(p, a0, (k & 1 ? 1 : -1) * half.x);
      p = V3MulAdd(p, a1, (k & 2 ? 1 : -1) * half.y);
      EXPECT_TRUE(inside(p, mn, mx));
    }
  }
}

TEST(GeomBounds, ConeAlongMinusYIsASquareAroundTheBase) {
  VEC3 apex{1, 5, 2}, mn, mx;
  // The base sits at y = 5 - 3 = 2. The radius widens x to 1 ± 0.5 and z to 2 ± 0.5 but not y,
  // since the base disc is flat in y; the apex sets max y.
  GEOM_ConeBounds(&mn, &mx, &apex, &kDown, 3, 0.5f);
  EXPECT_VEC3_NEAR(mn, (VEC3{0.5f, 2, 1.5f}), 1e-6f);
  EXPECT_VEC3_NEAR(mx, (VEC3{1.5f, 5, 2.5f}), 1e-6f);
}

TEST(GeomBoxes, AabbOverlapWithAndWithoutMargin) {
  VEC3 a{0, 0, 0}, b{1, 0.5f, -1}, h{1, 1, 1};
  EXPECT_EQ(GEOM_AabbOverlap(&a, &b, &h), 1);  // touching counts
  VEC3 far{1.01f, 0, 0};
  EXPECT_EQ(GEOM_AabbOverlap(&a, &far, &h), 0);
  EXPECT_EQ(GEOM_AabbOverlapMargin(&a, &far, &h, 0.0f), 0);
  // The margin widens each half extent to 1.02, enough for the offset of 1.01.
  EXPECT_EQ(GEOM_AabbOverlapMargin(&a, &far, &h, 0.02f), 1);
  // A negative margin shrinks the half extents to 0.99, so the pair that touched at 1 now
  // separates.
  EXPECT_EQ(GEOM_AabbOverlapMargin(&a, &b, &h, -0.01f), 0);
}

TEST(GeomBoxes, SlabTestsOfAnAxisAlignedBox) {
  VEC3 centre{0, 0, 5}, half{1, 1, 1}, origin{0, 0, 0};
  float tin, tout;
  ASSERT_EQ(GEOM_RayVsAabbInterval(&tin, &tout, &origin, &kZ, &centre, &half, 10), 1);
  EXPECT_FLOAT_EQ(tin, 4);
  EXPECT_FLOAT_EQ(tout, 6);
  // The limit of 5 falls between entry at 4 and exit at 6, so the hit stands and only the exit
  // moves.
  ASSERT_EQ(GEOM_RayVsAabbInterval(&tin, &tout, &origin, &kZ, &centre, &half, 5), 1);
  EXPECT_FLOAT_EQ(tout, 5) << "exit clipped to the limit";
  EXPECT_EQ(GEOM_RayVsAabbInterval(&tin, &tout, &origin, &kZ, &centre, &half, 3.9f), 0) << "entry beyond the limit";
  VEC3 beside{1.5f, 0, 0};  // parallel to the x slab and outside it: a miss at every length
  EXPECT_EQ(GEOM_RayVsAabbInterval(&tin, &tout, &beside, &kZ, &centre, &half, 1e6f), 0);
  VEC3 inSlab{0.5f, 0, 0};  // parallel and inside: that slab does not restrict
  ASSERT_EQ(GEOM_RayVsAabbInterval(&tin, &tout, &inSlab, &kZ, &centre, &half, 10), 1);
  EXPECT_FLOAT_EQ(tin, 4);
  // Along -z the box lies wholly behind the origin, so no part of it has a parameter of zero or
  // more.
  VEC3 back{0, 0, -1};
  EXPECT_EQ(GEOM_RayVsAabbInterval(&tin, &tout, &origin, &back, &centre, &half, 10), 0);
}

TEST(GeomBoxes, ObbNormalsOfTheFaceEnteredOrFromInside) {
  VEC3 centre{0, 0, 0}, half{1, 2, 3};
  float t = -1;
  VEC3 n;
  struct Case {
    VEC3 origin, dir;
    float t;
    VEC3 normal;
  } cases[] = {
      {{-5, 0, 0}, {1, 0, 0}, 4, {-1, 0, 0}},
      {{0, 5, 0}, {0, -1, 0}, 3, {0, 1, 0}},
      {{0, 0, 0}, {0.6f, 0, 0.8f}, 0, {-0.6f, 0, -0.8f}},  // inside: the negated local direction
  };
  for (const Case& c : cases) {
    // With world axes for the box, the direction's dot products with the axes are its own
    // components, so c.dir can be passed as localDir. The first ray goes from x = -5 to the face
    // at -1, so t = 4; the second from y = 5 to the face at 2, so t = 3.
    ASSERT_EQ(GEOM_RayVsObbLocalNormal(&t, &n, &c.origin, &c.dir, &centre, &half, &kX, &kY, &kZ, 10), 1);
    EXPECT_FLOAT_EQ(t, c.t);
    EXPECT_VEC3_NEAR(n, c.normal, 1e-6f);
    float t2;
    ASSERT_EQ(GEOM_RayVsObbLocal(&t2, &c.origin, &c.dir, &centre, &half, &kX, &kY, &kZ, 10), 1);
    EXPECT_EQ(t2, t);
  }
}

// A box whose rows are a rotation scaled by s: the scaled forms answer in world units and match
// the unit-axis form on a box with half extents times s.
TEST(GeomBoxes, ScaledBoxesMatchUnitBoxesAndHitTheirSurface) {
  Rng rng(3);
  int hits = 0;
  for (int n = 0; n < 300; n++) {
    float r[3][3];
    rng.Rotation(r);
    float s = rng.Uniform(0.5f, 3), s2 = s * s;
    VEC3 a[3], rows[3];
    // One statement fills both arrays: a[i] is the unit axis and rows[i] the same axis with length
    // s.
    for (int i = 0; i < 3; i++) a[i] = VEC3{r[i][0], r[i][1], r[i][2]}, rows[i] = V3Scale(a[i], s);
    VEC3 centre = rng.Vec(2), half{rng.Uniform(0.2f, 1.5f), rng.Uniform(0.2f, 1.5f), rng.Uniform(0.2f, 1.5f)};
    // The unit-axis form has no scale argument, so the scale goes into its half extents instead.
    VEC3 worldHalf = V3Scale(half, s);
    VEC3 origin = rng.Vec(8);
    VEC3 dir = V3Normalized(V3Sub(V3Add(centre, rng.Vec(1.5f)), origin));  // roughly at the box
    float tu, ts;
    VEC3 ns;
    int32_t hu = GEOM_RayVsObb(&tu, &origin, &dir, &centre, &worldHalf, &a[0], &a[1], &a[2], 20);
    int32_t hs = GEOM_RayVsScaledObbNormal(&ts, &ns, &origin, &dir, &centre, &half, &rows[0], &rows[1], &rows[2],
                                           20, s2);
    EXPECT_EQ(GEOM_RayVsScaledObb(&tu, &origin, &dir, &centre, &half, &rows[0], &rows[1], &rows[2], 20, s2), hs);
    // Stops the test at once, because the comparisons below need both forms to have hit.
    ASSERT_EQ(hu, hs) << "case " << n;
    if (!hs) continue;
    EXPECT_NEAR(tu, ts, 1e-3f);
    // A start inside the box enters through no face, so the face checks below have nothing to
    // test.
    if (ts == 0) continue;
    hits++;
    EXPECT_NEAR(V3LenSq(ns), 1.0f, 1e-4f);
    EXPECT_LT(V3Dot(ns, dir), 0.0f);
    // The hit point lies on the face whose normal was given.
    VEC3 p = V3MulAdd(origin, dir, ts);
    // Projecting on the unit axes keeps world lengths, so these coordinates compare with worldHalf
    // and not with half.
    VEC3 local{V3Dot(V3Sub(p, centre), a[0]), V3Dot(V3Sub(p, centre), a[1]), V3Dot(V3Sub(p, centre), a[2])};
    VEC3 nl{V3Dot(ns, a[0]), V3Dot(ns, a[1]), V3Dot(ns, a[2])};
    float* lc = &local.x;
    float* hc = &worldHalf.x;
    float* nc = &nl.x;
    for (int i = 0; i < 3; i++) {
      // In box axes the normal has one component near ±1 and two near 0, so 0.5 separates them. On
      // the entered axis the point must lie on the face with the normal's sign; on the others it
      // must stay within the extents.
      if (std::fabs(nc[i]) > 0.5f) {
        EXPECT_NEAR(lc[i], nc[i] > 0 ? hc[i] : -hc[i], 1e-3f);
      } else {
        EXPECT_LE(std::fabs(lc[i]), hc[i] + 1e-3f);
      }
    }
  }
  EXPECT_GT(hits, 30);
}

TEST(GeomBoxes, DownRayOnAScaledBox) {
  VEC3 centre{0, 0, 0}, half{1, 1, 1}, r0{2, 0, 0}, r1{0, 2, 0}, r2{0, 0, 2}, origin{0.5f, 10, 0}, n;
  float t;
  // Rows of length 2 need scaleSq 4. The top face is at 1 * 2 = 2, so the fall from 10 takes 8
  // world units, and the limit of 7.9 further down just misses it.
  ASSERT_EQ(GEOM_DownRayVsScaledObbNormal(&t, &n, &origin, &centre, &half, &r0, &r1, &r2, 100, 4), 1);
  EXPECT_FLOAT_EQ(t, 8);  // top face at world height 2
  EXPECT_VEC3_NEAR(n, (VEC3{0, 1, 0}), 1e-6f);
  ASSERT_EQ(GEOM_DownRayVsScaledObb(&t, &origin, &centre, &half, &r0, &r1, &r2, 100, 4), 1);
  EXPECT_FLOAT_EQ(t, 8);
  EXPECT_EQ(GEOM_DownRayVsScaledObb(&t, &origin, &centre, &half, &r0, &r1, &r2, 7.9f, 4), 0);
}

TEST(GeomBoxes, ClipRayToPlanes) {
  VEC3 origin{0, 0, 0}, dir{1, 0, 0};
  float tin = -1, tout = -1;
  // With no planes the interval is the full [0, 10]; both ends start at -1 to show that they are
  // written even then.
  GEOM_ClipRayToPlanes(&tin, &tout, &origin, &dir, nullptr, 0, 10, 0);
  EXPECT_EQ(tin, 0.0f);
  EXPECT_EQ(tout, 10.0f);
  // Keep 2 <= x <= 7: planes x - 2 >= 0 and -x + 7 >= 0; and one nearly parallel plane that the
  // origin lies outside of, which is ignored.
  const VEC4 planes[3] = {{1, 0, 0, -2}, {-1, 0, 0, 7}, {0.0001f, 1, 0, -5}};
  // The third plane's value at the origin is -5 and it grows by only 0.0001 per unit of t, so if
  // it counted, the entry would move to about 50000.
  GEOM_ClipRayToPlanes(&tin, &tout, &origin, &dir, planes, 3, 10, 0);
  EXPECT_FLOAT_EQ(tin, 2);
  EXPECT_FLOAT_EQ(tout, 7);
  // The offset asks for x - 2 >= 0.5 and 7 - x >= 0.5, which narrows the interval to [2.5, 6.5].
  GEOM_ClipRayToPlanes(&tin, &tout, &origin, &dir, planes, 3, 10, 0.5f);  // planes pushed in
  EXPECT_FLOAT_EQ(tin, 2.5f);
  EXPECT_FLOAT_EQ(tout, 6.5f);
  GEOM_ClipRayToPlanes(&tin, &tout, &origin, &dir, planes, 3, 1, 0);  // crossing beyond the interval
  EXPECT_EQ(tin, 0.0f);
  EXPECT_EQ(tout, 1.0f);
}

TEST(GeomBoxes, ClosestPointIsNoFartherThanAnySampledPoint) {
  Rng rng(4);
  for (int n = 0; n < 100; n++) {
    float r[3][3];
    rng.Rotation(r);
    VEC3 a[3];
    for (int i = 0; i < 3; i++) a[i] = VEC3{r[i][0], r[i][1], r[i][2]};
    VEC3 centre = rng.Vec(2), half{rng.Uniform(0.2f, 1.5f), rng.Uniform(0.2f, 1.5f), rng.Uniform(0.2f, 1.5f)};
    VEC3 p = rng.Vec(4), k;
    float d2 = GEOM_ClosestPointOnObb(&k, &centre, &half, &a[0], &a[1], &a[2], &p);
    EXPECT_NEAR(d2, V3LenSq(V3Sub(k, p)), 1e-3f);
    // Each q lies within the half extents, so a sample nearer than d2 would prove that the
    // returned point is not the closest.
    for (int j = 0; j < 50; j++) {
      VEC3 q = centre;
      q = V3MulAdd(q, a[0], rng.Uniform(-half.x, half.x));
      q = V3MulAdd(q, a[1], rng.Uniform(-half.y, half.y));
      q = V3MulAdd(q, a[2], rng.Uniform(-half.z, half.z));
      EXPECT_LE(d2, V3LenSq(V3Sub(q, p)) + 1e-4f);
    }
    // The scaled form gives the same point and world distance.
    float s = rng.Uniform(0.5f, 2);
    VEC3 rows[3] = {V3Scale(a[0], s), V3Scale(a[1], s), V3Scale(a[2], s)}, ks;
    // Dividing by s cancels the length of the rows, so both forms describe the same world box.
    VEC3 unscaled = V3Scale(half, 1 / s);
    float ds = GEOM_ClosestPointOnScaledObb(&ks, &centre, &unscaled, &rows[0], &rows[1], &rows[2], &p);
    EXPECT_NEAR(ds, d2, 1e-3f);
    EXPECT_VEC3_NEAR(ks, k, 1e-4f);
  }
  VEC3 c{0, 0, 0}, h{1, 1, 1}, in{0.5f, -0.2f, 0.1f}, k;
  // A point inside is its own closest point, and the distance must be exactly zero.
  EXPECT_EQ(GEOM_ClosestPointOnObb(&k, &c, &h, &kX, &kY, &kZ, &in), 0.0f);
  EXPECT_VEC3_NEAR(k, in, 1e-7f);
}

TEST(GeomBoxes, SphereAgainstScaledBoxTouchingIsNotOverlap) {
  VEC3 c{0, 0, 0}, h{1, 1, 1}, r0{2, 0, 0}, r1{0, 2, 0}, r2{0, 0, 2};
  VEC3 touching{3, 0, 0}, overlapping{2.9f, 0, 0}, corner{2.6f, 2.6f, 0};
  // The world face is at x = 2 and the sphere at 3 is exactly one radius away; the comparison is
  // strict, so this is no overlap. At 2.9 the squared distance is 0.81, below 1.
  EXPECT_EQ(GEOM_SphereVsObb(&touching, &c, &h, &r0, &r1, &r2, 1.0f, 4), 0);
  EXPECT_EQ(GEOM_SphereVsObb(&overlapping, &c, &h, &r0, &r1, &r2, 1.0f, 4), 1);
  EXPECT_EQ(GEOM_SphereVsObb(&corner, &c, &h, &r0, &r1, &r2, 1.0f, 4), 1);  // 0.6·√2 < 1
}

TEST(GeomBoxes, PushSphereOutOfScaledBox) {
  VEC3 c{1, 1, 1}, h{1, 1, 1}, r0{2, 0, 0}, r1{0, 2, 0}, r2{0, 0, 2};
  VEC3 p = c;  // the very centre of a cube: through axis 2
  // The box spans -1 to 3 on each axis. In box units the radius is 0.5 / 2 = 0.25, so the sphere
  // ends 1.25 units, or 2.5 in the world, from the centre.
  ASSERT_EQ(GEOM_PushSphereOutOfObb(&p, &c, &h, &r0, &r1, &r2, 0.5f, 4), 1);
  EXPECT_VEC3_NEAR(p, (VEC3{1, 1, 1 + 2 * (1 + 0.25f)}), 1e-5f);  // face at 2, plus the radius
  VEC3 nearX{1.5f, 1, 1};  // inside, nearest face +x
  // The face at x = 3 is 1.5 away and the y and z faces 2, so only x changes, to 3 + 0.5.
  ASSERT_EQ(GEOM_PushSphereOutOfObb(&nearX, &c, &h, &r0, &r1, &r2, 0.5f, 4), 1);
  EXPECT_VEC3_NEAR(nearX, (VEC3{3.5f, 1, 1}), 1e-5f);
  VEC3 outside{3.2f, 1, 1.5f};  // 0.2 from the +x face, radius 0.5: moved to 0.5 from it
  ASSERT_EQ(GEOM_PushSphereOutOfObb(&outside, &c, &h, &r0, &r1, &r2, 0.5f, 4), 1);
  EXPECT_VEC3_NEAR(outside, (VEC3{3.5f, 1, 1.5f}), 1e-5f);
  VEC3 far{4, 1, 1}, keep = far;
  // The sphere is 1 from the face at x = 3 with radius 0.5, so its centre must come back unchanged
  // to the last bit.
  EXPECT_EQ(GEOM_PushSphereOutOfObb(&far, &c, &h, &r0, &r1, &r2, 0.5f, 4), 0);
  EXPECT_VEC3_NEAR(far, keep, 0.0f);
}

// The separating-axis test never misses a capsule that truly reaches the box.
TEST(GeomBoxes, CapsuleAgainstBoxFindsEveryRealContact) {
  Rng rng(5);
  VEC3 bmin{-1, -0.5f, -2}, bmax{1, 0.5f, 2};
  int overlaps = 0, separations = 0;
  for (int n = 0; n < 400; n++) {
    float r[3][3];
    rng.Rotation(r);
    float s = rng.Uniform(0.5f, 2);
    VEC3 rows[3], a[3];
    for (int i = 0; i < 3; i++) a[i] = VEC3{r[i][0], r[i][1], r[i][2]}, rows[i] = V3Scale(a[i], s);
    VEC3 origin = rng.Vec(1), start = rng.Vec(5), dir = rng.Unit();
    float len = rng.Uniform(0.1f, 4), radius = rng.Uniform(0.05f, 1);
    // Projecting on a row of length s makes a world length s times longer, so the radius is passed
    // as s * radius to be on the same scale.
    int32_t got = GEOM_CapsuleVsObb(&bmin, &bmax, &rows[0], &rows[1], &rows[2], &origin, &start, &dir, len, s * s,
                                    s * radius);
    // Brute force: the distance from samples of the segment to the world box.
    VEC3 centre = V3Add(origin, V3Add(V3Add(V3Scale(rows[0], 0), V3Scale(rows[1], 0)), V3Scale(rows[2], 0)));
    VEC3 half{(bmax.x - bmin.x) * 0.5f, (bmax.y - bmin.y) * 0.5f, (bmax.z - bmin.z) * 0.5f};
    VEC3 mid{(bmax.x + bmin.x) * 0.5f, (bmax.y + bmin.y) * 0.5f, (bmax.z + bmin.z) * 0.5f};
    // The box is given by min and max about its own origin, so its world centre is that origin
    // plus the midpoint carried along the rows.
    centre = V3Add(origin, V3Add(V3Add(V3Scale(rows[0], mid.x), V3Scale(rows[1], mid.y)), V3Scale(rows[2], mid.z)));
    float best = 1e9f;
    for (int k = 0; k <= 64; k++) {
      VEC3 p = V3MulAdd(start, dir, len * k / 64.0f), q;
      best = std::fmin(best, GEOM_ClosestPointOnScaledObb(&q, &centre, &half, &rows[0], &rows[1], &rows[2], &p));
    }
    // Only real contacts are checked, since the axis test may also report overlap for a capsule
    // that just misses a corner. The 0.95 keeps borderline contacts, where rounding could decide,
    // out of the check.
    if (best < (radius * 0.95f) * (radius * 0.95f)) {
      EXPECT_EQ(got, 1) << "case " << n;
      overlaps++;
    }
    separations += !got;
  }
  EXPECT_GT(overlaps, 20);
  // The check above would also pass if the answer were always 1, so some capsules must be reported
  // as separate.
  EXPECT_GT(separations, 20);
}

TEST(GeomBoxes, CapsuleAgainstBoxSeparatedByAFaceAndByACrossAxis) {
  VEC3 bmin{-1, -1, -1}, bmax{1, 1, 1}, origin{0, 0, 0};
  // Along the x face: a vertical segment at x = 3, radius 1.
  VEC3 start{3, -1, 0}, up{0, 1, 0};
  // The gap from the face at x = 1 to the segment at x = 3 is 2: a radius of 1 leaves them apart
  // and 2.1 closes it.
  EXPECT_EQ(GEOM_CapsuleVsObb(&bmin, &bmax, &kX, &kY, &kZ, &origin, &start, &up, 2, 1, 1.0f), 0);
  EXPECT_EQ(GEOM_CapsuleVsObb(&bmin, &bmax, &kX, &kY, &kZ, &origin, &start, &up, 2, 1, 2.1f), 1);
  // A diagonal segment in the x-z plane passing 0.707 beyond the edge x = z = 1: every face
  // axis sees overlap; only the axis y x direction = (1, 0, 1) separates it, with the box grown
  // by the radius on every face (so up to a radius of 0.5 here).
  VEC3 diagStart{2.5f, 0, 0.5f}, diagDir{-0.70710678f, 0, 0.70710678f};
  // The segment keeps x + z = 3, while the box grown by the radius reaches 2 + 2 * radius: 2.9 for
  // 0.45, which separates them, and 3.6 for 0.8, which does not.
  EXPECT_EQ(GEOM_CapsuleVsObb(&bmin, &bmax, &kX, &kY, &kZ, &origin, &diagStart, &diagDir, 2.828427f, 1, 0.45f), 0);
  EXPECT_EQ(GEOM_CapsuleVsObb(&bmin, &bmax, &kX, &kY, &kZ, &origin, &diagStart, &diagDir, 2.828427f, 1, 0.8f), 1);
}

}  // namespace
