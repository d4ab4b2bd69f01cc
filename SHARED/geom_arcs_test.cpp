// test-labels: maths
#include "SHARED/geom_arcs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>

#include "SHARED/maths_test_util.h"
#include "SHARED/rotation.h"

namespace {

using mtest::Rng;

VEC3 At(const VEC3& p, const VEC3& v, const VEC3& a, float t) {
  return V3Add(V3Add(p, V3Scale(v, t)), V3Scale(a, 0.5f * t * t));
}

TEST(GeomArc, BoundsHoldTheStartTheEndAndAnApexWithinTheDuration) {
  VEC3 p{0, 0, 0}, v{1, 1, 0}, a{0, -1, 0}, mn, mx;  // apex at t = 1
  GEOM_ArcBounds(&mn, &mx, &p, &v, &a, 0.1f, 0.5f);
  EXPECT_VEC3_NEAR(mn, (VEC3{-0.1f, -0.1f, -0.1f}), 1e-6f);
  EXPECT_VEC3_NEAR(mx, (VEC3{0.6f, 0.475f, 0.1f}), 1e-6f);  // the end only: the apex comes later
  GEOM_ArcBounds(&mn, &mx, &p, &v, &a, 0.1f, 2.0f);
  EXPECT_NEAR(mx.y, 0.6f, 1e-6f);  // apex (1, 0.5, 0)
  EXPECT_NEAR(mx.x, 2.1f, 1e-6f);

  // Under gravity (an acceleration along one world axis) every sampled point is held.
  Rng rng(1);
  for (int n = 0; n < 50; n++) {
    VEC3 pp = rng.Vec(3), vv = rng.Vec(3), aa{0, -rng.Uniform(0.5f, 3), 0};
    float dur = rng.Uniform(0.1f, 3), r = rng.Uniform(0, 0.5f);
    GEOM_ArcBounds(&mn, &mx, &pp, &vv, &aa, r, dur);
    for (int k = 0; k <= 20; k++) {
      VEC3 q = At(pp, vv, aa, dur * k / 20);
      EXPECT_GE(q.x - r, mn.x - 1e-4f);
      EXPECT_GE(q.y - r, mn.y - 1e-4f);
      EXPECT_GE(q.z - r, mn.z - 1e-4f);
      EXPECT_LE(q.x + r, mx.x + 1e-4f);
      EXPECT_LE(q.y + r, mx.y + 1e-4f);
      EXPECT_LE(q.z + r, mx.z + 1e-4f);
    }
  }
}

TEST(GeomArc, PlaneCases) {
  const VEC3 up{0, 1, 0}, zero{0, 0, 0};
  struct Case {
    const char* what;
    VEC3 p, v, a;
    float max;
    int32_t hit;
    float t;
  } cases[] = {
      {"falling onto the floor", {0, 10, 0}, {0, 0, 0}, {0, -2, 0}, 10, 1, std::sqrt(10.0f)},
      {"after the window", {0, 10, 0}, {0, 0, 0}, {0, -2, 0}, 3, 0, 0},
      {"straight, no acceleration", {0, 1, 0}, {0, -2, 0}, {0, 0, 0}, 10, 1, 0.5f},
      {"already behind, no acceleration toward it", {0, -1, 0}, {0, -1, 0}, {1, 0, 0}, 10, 0, 0},
      {"moving away", {0, 1, 0}, {0, 1, 0}, {0, 0, 0}, 10, 0, 0},
      {"thrown up, falls back through", {0, 1, 0}, {0, 2, 0}, {0, -2, 0}, 10, 1, 1 + std::sqrt(2.0f)},
      {"rising through from below, then back down", {0, -1, 0}, {0, 3, 0}, {0, -2, 0}, 10, 1, 2.618034f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    float t = -1;
    EXPECT_EQ(GEOM_ArcHitsPlane(&t, &c.p, &c.v, &c.a, &up, c.max, 0.0f), c.hit);
    if (c.hit) {
      EXPECT_NEAR(t, c.t, 1e-5f);
    } else {
      EXPECT_EQ(t, -1.0f);
    }
  }
  (void)zero;
}

TEST(GeomArc, SphereHitsLieOnTheSurface) {
  Rng rng(2);
  int hits = 0;
  for (int n = 0; n < 300; n++) {
    VEC3 c = rng.Vec(2), p = rng.Vec(6), a = V3Add(VEC3{0, -2, 0}, rng.Vec(0.5f));
    VEC3 v = V3Scale(V3Sub(c, p), rng.Uniform(0.3f, 1.5f));
    float r = rng.Uniform(0.3f, 1.5f), t;
    if (!GEOM_ArcHitsSphere(&t, &p, &v, &a, &c, 5, r)) continue;
    hits++;
    EXPECT_GE(t, 0.0f);
    EXPECT_NEAR(std::sqrt(V3LenSq(V3Sub(At(p, v, a, t), c))), r, 2e-3f) << "case " << n;
    float tin, tout;
    ASSERT_EQ(GEOM_ArcSphereInterval(&tin, &tout, &p, &v, &a, &c, 5, r), 1);
    if (V3LenSq(V3Sub(p, c)) > r * r) {
      EXPECT_NEAR(tin, t, 1e-4f) << "case " << n;
    }
    EXPECT_LE(tin, tout);
  }
  EXPECT_GT(hits, 50);
}

// Dropping straight onto a sphere's centre line gives a quartic whose roots pair about their
// mean, where the solver's 2z - p is 0 and rounding falls on either side of it.
TEST(GeomArc, StraightDropsOntoASphereAllHit) {
  int n = 0;
  for (float h = 1.5f; h < 20; h += 0.37f)
    for (float g = 0.5f; g < 5; g += 0.61f)
      for (float r = 0.3f; r < 1.3f; r += 0.23f) {
        VEC3 p{0, h, 0}, v{0, 0, 0}, a{0, -g, 0}, c{0, 0, 0};
        float t = -1;
        ASSERT_EQ(GEOM_ArcHitsSphere(&t, &p, &v, &a, &c, 100, r), 1) << h << " " << g << " " << r;
        EXPECT_NEAR(t, std::sqrt(2 * (h - r) / g), 1e-3f * (1 + t));
        n++;
      }
  EXPECT_GT(n, 1000);
}

// The same nearly straight, beside the centre line: the first contact, found in double
// precision by scanning and bisection, agrees unless the arc only grazes the sphere.
TEST(GeomArc, NearlyStraightDropsMeetTheSphereWhenTheyReachIt) {
  int reached = 0;
  for (float vx : {0.001f, 0.05f, 0.2f}) {
    for (float h = 1.5f; h < 12; h += 0.71f)
      for (float g = 0.5f; g < 5; g += 0.93f)
        for (float r = 0.3f; r < 1.3f; r += 0.31f) {
          VEC3 p{0, h, 0}, v{vx, 0, 0}, a{0, -g, 0}, c{0.01f, 0, 0};
          auto dist2 = [&](double t) {
            double x = vx * t - 0.01, y = h - 0.5 * g * t * t;
            return x * x + y * y;
          };
          double truth = -1, closest = 1e9;
          for (double t = 0; t < 20; t += 0.01) {
            closest = std::fmin(closest, dist2(t));
            if (truth < 0 && dist2(t + 0.01) <= double(r) * r) {
              double lo = t, hi = t + 0.01;
              for (int k = 0; k < 50; k++) (dist2(0.5 * (lo + hi)) <= double(r) * r ? hi : lo) = 0.5 * (lo + hi);
              truth = hi;
            }
          }
          float t = -1;
          int32_t hit = GEOM_ArcHitsSphere(&t, &p, &v, &a, &c, 20, r);
          if (truth < 0) {
            EXPECT_EQ(hit, 0) << vx << " " << h << " " << g << " " << r;
          } else if (std::sqrt(closest) < 0.95 * r) {  // clearly reached, not grazed
            reached++;
            ASSERT_EQ(hit, 1) << vx << " " << h << " " << g << " " << r;
            EXPECT_NEAR(t, truth, 1e-3) << vx << " " << h << " " << g << " " << r;
          }
        }
  }
  EXPECT_GT(reached, 300);
}

TEST(GeomArc, SphereFromInsideAndTheInterval) {
  VEC3 c{0, 0, 0}, v{1, 0, 0}, a{0, -1, 0}, p = c;
  float t;
  ASSERT_EQ(GEOM_ArcHitsSphere(&t, &p, &v, &a, &c, 5, 1), 1);
  EXPECT_NEAR(t, std::sqrt(2 * std::sqrt(2.0f) - 2), 1e-4f);  // t² + t⁴/4 = 1: when it leaves
  float tin, tout;
  ASSERT_EQ(GEOM_ArcSphereInterval(&tin, &tout, &p, &v, &a, &c, 5, 1), 1);
  EXPECT_EQ(tin, 0.0f);
  EXPECT_NEAR(tout, t, 1e-4f);
  // Passing through between t1 and t2.
  VEC3 start{-5, 0.2f, 0}, fast{5, 0.5f, 0}, g{0, -1, 0};
  ASSERT_EQ(GEOM_ArcSphereInterval(&tin, &tout, &start, &fast, &g, &c, 5, 1), 1);
  EXPECT_GT(tin, 0.5f);
  EXPECT_LT(tout, 1.5f);
  EXPECT_NEAR(std::sqrt(V3LenSq(At(start, fast, g, tin))), 1.0f, 2e-3f);
  EXPECT_NEAR(std::sqrt(V3LenSq(At(start, fast, g, tout))), 1.0f, 2e-3f);
  // Met only before the window starts: a zero-length span at 0.
  VEC3 past{2, 0, 0}, slight{0, 0.01f, 0};
  ASSERT_EQ(GEOM_ArcSphereInterval(&tin, &tout, &past, &v, &slight, &c, 5, 1), 1);
  EXPECT_EQ(tin, 0.0f);
  EXPECT_EQ(tout, 0.0f);
  // Never met.
  VEC3 far{0, 10, 0};
  EXPECT_EQ(GEOM_ArcSphereInterval(&tin, &tout, &far, &v, &g, &c, 1, 1), 0);
  EXPECT_EQ(GEOM_ArcHitsSphere(&t, &far, &v, &g, &c, 1, 1), 0);
}

TEST(GeomArc, CylinderHitsLieOnTheSurface) {
  Rng rng(3);
  int hits = 0;
  for (int n = 0; n < 300; n++) {
    VEC3 q = rng.Vec(1), axis = n % 5 == 0 ? VEC3{0, 1, 0} : rng.Unit(), p = rng.Vec(5);
    VEC3 a = n % 3 == 0 ? VEC3{0, 0, 0} : rng.Vec(2);  // also straight and along-axis arcs
    VEC3 v = V3Scale(V3Sub(q, p), rng.Uniform(0.3f, 1.5f));
    float r = rng.Uniform(0.3f, 1.2f), t, x;
    if (!GEOM_ArcHitsCylinder(&t, &x, &p, &v, &a, &q, &axis, 5, r)) continue;
    hits++;
    VEC3 w = V3Sub(At(p, v, a, t), q);
    float along = V3Dot(w, axis);
    EXPECT_NEAR(along, x, 1e-3f);
    float off = std::sqrt(std::fmax(V3LenSq(w) - along * along, 0.0f));
    if (t > 0) {
      EXPECT_NEAR(off, r, 2e-3f) << "case " << n;
    } else {
      EXPECT_LE(off, r + 2e-3f);
    }
  }
  EXPECT_GT(hits, 50);
}

TEST(GeomArc, CapsuleBeyondAnEndIsDecidedByThatEndSphere) {
  VEC3 base{0, 0, 0}, up{0, 1, 0}, v{0, 0, 0}, a{0, -2, 0};
  VEC3 above{0.2f, 5, 0};  // within the radius of the axis from the start, above the top
  float t, x;
  ASSERT_EQ(GEOM_ArcHitsCapsule(&t, &x, &above, &v, &a, &base, &up, 5, 2, 0.5f), 1);
  EXPECT_EQ(x, 2.0f);
  EXPECT_NEAR(t, std::sqrt(3 - std::sqrt(0.21f)), 1e-4f);
  // Side hit within the length.
  VEC3 side{-3, 1, 0}, across{3, 0, 0}, tiny{0, 0.001f, 0};
  ASSERT_EQ(GEOM_ArcHitsCapsule(&t, &x, &side, &across, &tiny, &base, &up, 5, 2, 0.5f), 1);
  EXPECT_NEAR(t, 2.5f / 3, 1e-4f);
  EXPECT_NEAR(x, 1.0f, 1e-3f);
  // Meets the cylinder above the top but passes over the top sphere: a miss.
  VEC3 over{-3, 3, 0};
  EXPECT_EQ(GEOM_ArcHitsCapsule(&t, &x, &over, &across, &tiny, &base, &up, 5, 2, 0.5f), 0);
  // Below the base: the lower sphere, axial 0.
  VEC3 below{0.1f, -3, 0}, rise{0, 2, 0}, g{0, -0.1f, 0};
  ASSERT_EQ(GEOM_ArcHitsCapsule(&t, &x, &below, &rise, &g, &base, &up, 5, 2, 0.5f), 1);
  EXPECT_EQ(x, 0.0f);
}

TEST(GeomArc, SlabIntervals) {
  // Thrown up against a ceiling: y = 5t - t² rises above 4 between t = 1 and 4 and falls back.
  VEC2 iv[2] = {{0, 10}, {0, 0}};
  ASSERT_EQ(GEOM_ArcSlabIntervals(iv, 5, -2, -100, 4), 2);
  EXPECT_NEAR(iv[0].x, 0, 1e-6f);
  EXPECT_NEAR(iv[0].y, 1, 1e-5f);
  EXPECT_NEAR(iv[1].x, 4, 1e-5f);
  EXPECT_NEAR(iv[1].y, 10, 1e-6f);
  // The same throw with the axis flipped (opening upward): y = -5t + t² within [-4, 100].
  iv[0] = VEC2{0, 10};
  ASSERT_EQ(GEOM_ArcSlabIntervals(iv, -5, 2, -4, 100), 2);
  EXPECT_NEAR(iv[0].y, 1, 1e-5f);
  EXPECT_NEAR(iv[1].x, 4, 1e-5f);
  // Never reaching a floor above it.
  iv[0] = VEC2{0, 10};
  EXPECT_EQ(GEOM_ArcSlabIntervals(iv, 5, -2, 7, 20), 0);
  // Linear: 2t within [1, 3] is t in [0.5, 1.5]; no motion keeps or drops the whole interval.
  iv[0] = VEC2{0, 10};
  ASSERT_EQ(GEOM_ArcSlabIntervals(iv, 2, 0, 1, 3), 1);
  EXPECT_FLOAT_EQ(iv[0].x, 0.5f);
  EXPECT_FLOAT_EQ(iv[0].y, 1.5f);
  iv[0] = VEC2{0, 10};
  ASSERT_EQ(GEOM_ArcSlabIntervals(iv, 0, 0, -1, 1), 1);
  EXPECT_EQ(iv[0].y, 10.0f);
  EXPECT_EQ(GEOM_ArcSlabIntervals(iv, 0, 0, 1, 2), 0);
  iv[0] = VEC2{0, 10};
  EXPECT_EQ(GEOM_ArcSlabIntervals(iv, -2, 0, 1, 3), 0) << "moving away from the slab";
}

TEST(GeomArc, BoxEntryTimes) {
  VEC3 c{0, 0, 0}, h{1, 1, 1};
  float t = -1;
  VEC3 drop{0, 5, 0}, still{0, 0, 0}, g{0, -2, 0};
  ASSERT_EQ(GEOM_ArcHitsBoxLocal(&t, &drop, &still, &g, &c, &h, 5), 1);
  EXPECT_NEAR(t, 2.0f, 1e-5f);
  // Starting inside and leaving: a miss; leaving and coming back: the re-entry.
  VEC3 in{0, 0.5f, 0}, upv{0, 3, 0};
  t = -1;
  EXPECT_EQ(GEOM_ArcHitsBoxLocal(&t, &in, &upv, &g, &c, &h, 2), 0);
  EXPECT_EQ(t, -1.0f);
  ASSERT_EQ(GEOM_ArcHitsBoxLocal(&t, &in, &upv, &g, &c, &h, 5), 1);
  EXPECT_NEAR(t, 1.5f + std::sqrt(1.75f), 1e-4f);
  // Passing beside the box.
  VEC3 beside{3, 5, 0};
  EXPECT_EQ(GEOM_ArcHitsBoxLocal(&t, &beside, &still, &g, &c, &h, 5), 0);
  // Entering through a side face, with all three slabs limiting the interval.
  VEC3 from{-4, 1.5f, 0.5f}, v{2, 0, 0}, fall{0, -0.5f, 0};
  ASSERT_EQ(GEOM_ArcHitsBoxLocal(&t, &from, &v, &fall, &c, &h, 5), 1);
  EXPECT_NEAR(t, 1.5f, 1e-5f);
  VEC3 at = At(from, v, fall, t);
  EXPECT_NEAR(std::fmax(std::fabs(at.x), std::fmax(std::fabs(at.y), std::fabs(at.z))), 1.0f, 1e-4f);
}

TEST(GeomArc, ObbContactOnTheTopFaceOfAnUprightScaledBox) {
  // Rows of length 2, turned 30 degrees about y, placed at (10, 0, 0).
  MATRIX4 m;
  MTX_RotationY(&m, 0.5235988f);
  for (int i = 0; i < 12; i++) m.m[i] *= (i % 4 == 3) ? 1.0f : 2.0f;
  m.m[12] = 10;
  VEC3 c{0, 0, 0}, h{1, 1, 1}, p{10, 10, 0}, v{0, 0, 0}, a{0, -2, 0}, contact, normal;
  float t;
  ASSERT_EQ(GEOM_ArcHitsObbContact(&t, &contact, &normal, &p, &v, &a, &c, &h, 0.25f, 10, &m), 1);
  EXPECT_NEAR(t, std::sqrt(7.5f), 1e-4f);  // box space: y = 5 - t²/2 reaches 1.25
  EXPECT_VEC3_NEAR(normal, (VEC3{0, 1, 0}), 1e-5f);
  EXPECT_VEC3_NEAR(contact, (VEC3{10, 2, 0}), 1e-4f);
  // Tilted about z: the normal follows row 1.
  MTX_RotationZ(&m, 0.3f);
  m.m[12] = 0;
  VEC3 top{0, 6, 0}, contact2;
  ASSERT_EQ(GEOM_ArcHitsObbContact(&t, &contact2, &normal, &top, &v, &a, &c, &h, 0.0f, 10, &m), 1);
  EXPECT_VEC3_NEAR(normal, (VEC3{m.m[4], m.m[5], m.m[6]}), 1e-5f);
  EXPECT_FALSE(GEOM_ArcHitsObbContact(&t, &contact2, &normal, &top, &v, &a, &c, &h, 0.0f, 1, &m));
}

}  // namespace
