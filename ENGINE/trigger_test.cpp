// test-labels: moby
#include "ENGINE/trigger.h"

#include <cmath>

#include <gtest/gtest.h>

#include "SHARED/error_capture.h"
#include "SHARED/matrix.h"
#include "SHARED/rotation.h"

namespace {

// A volume of the kind with half extents h, turned by yaw about y, centred at c.
TriggerVolume Volume(uint8_t kind, VEC3 h, float yaw = 0.0f, VEC3 c = {0, 0, 0}) {
  TriggerVolume v{};
  MATRIX4 rot;
  MTX_RotationY(&rot, yaw);
  // Each rotated axis row is scaled by its own half extent, so rows 0 to 2 carry both turn and
  // size.
  for (int r = 0; r < 3; ++r) {
    float k = r == 0 ? h.x : r == 1 ? h.y : h.z;
    for (int i = 0; i < 4; ++i) v.world.m[r * 4 + i] = rot.m[r * 4 + i] * k;
  }
  v.world.row[3] = VEC4{c.x, c.y, c.z, 1.0f};
  // The inverse is taken last, once axes and centre are in place; a zero half extent would leave
  // world without an inverse.
  MTX_Invert(&v.toUnit, &v.world);
  v.kind = kind;
  return v;
}

struct InsideCase {
  uint8_t kind;
  VEC3 point;  // in unit coordinates of a volume of half extents (2, 3, 4) centred at (10, 0, -5)
  int32_t inside;
};

TEST(Trigger, InsideTestsOfTheThreeShapes) {
  // The points lie close to each side of the limits: for the sphere 0.36 + 0.36 + 0.25 = 0.97 is
  // inside and 3 * 0.36 = 1.08 outside; for the cylinder 2 * 0.49 = 0.98 is inside and 2 * 0.5184
  // = 1.0368 outside.
  const InsideCase cases[] = {
      {TRIGGER_BOX, {0, 0, 0}, 1},        {TRIGGER_BOX, {1, 1, 1}, 1},  // corner counts
      {TRIGGER_BOX, {1.01f, 0, 0}, 0},    {TRIGGER_BOX, {0, 0, -1.01f}, 0},
      {TRIGGER_SPHERE, {0.6f, 0.6f, 0.5f}, 1}, {TRIGGER_SPHERE, {0.6f, 0.6f, 0.6f}, 0},
      {TRIGGER_SPHERE, {0, -1, 0}, 1},
      {TRIGGER_CYLINDER, {0.7f, 1, 0.7f}, 1}, {TRIGGER_CYLINDER, {0.72f, 0, 0.72f}, 0},
      {TRIGGER_CYLINDER, {0, 1.01f, 0}, 0},
      {7, {0, 0, 0}, 0},  // unknown kind: outside, no report
  };
  ErrCapture reports;
  for (const InsideCase& c : cases) {
    TriggerVolume v = Volume(c.kind, {2, 3, 4}, 0.0f, {10, 0, -5});
    // Takes the unit point to the world by hand, size times coordinate plus centre, so that the
    // expected place does not depend on the matrices under test: (1, 1, 1) becomes (12, 3, -1).
    VEC3 p{10 + 2 * c.point.x, 3 * c.point.y, -5 + 4 * c.point.z};
    EXPECT_EQ(TRIGGER_IsPointInside(&v, &p), c.inside) << int(c.kind) << " " << c.point.x << "," << c.point.y;
  }
  EXPECT_TRUE(reports.empty());
}

// A result of 1 goes with a point that was inside from the start, and expected then equals point.
struct ClampCase {
  uint8_t kind;
  VEC3 point;     // unit coordinates of a unit volume at the origin
  int32_t result;
  VEC3 expected;
};

TEST(Trigger, ClampInsideMovesToTheNearestPointOfTheShape) {
  // (3, -5, 4) is beyond both limits of the cylinder: y stops at -1, and x and z are divided by
  // the radius 5.
  const ClampCase cases[] = {
      {TRIGGER_BOX, {1, 0.5f, -1}, 1, {1, 0.5f, -1}},  // on a face: unchanged
      {TRIGGER_BOX, {3, -2, 0.5f}, 0, {1, -1, 0.5f}},
      {TRIGGER_SPHERE, {0, 0, 2}, 0, {0, 0, 1}},
      {TRIGGER_SPHERE, {0.5f, 0.5f, 0.5f}, 1, {0.5f, 0.5f, 0.5f}},
      {TRIGGER_CYLINDER, {0.5f, 2, 0}, 0, {0.5f, 1, 0}},  // above, inside the circle: onto the top
      {TRIGGER_CYLINDER, {3, -5, 4}, 0, {0.6f, -1, 0.8f}},
  };
  for (const ClampCase& c : cases) {
    TriggerVolume v = Volume(c.kind, {1, 1, 1});
    VEC3 p = c.point;
    EXPECT_EQ(TRIGGER_ClampPointInside(&v, &p), c.result);
    EXPECT_NEAR(p.x, c.expected.x, 1e-6f);
    EXPECT_NEAR(p.y, c.expected.y, 1e-6f);
    EXPECT_NEAR(p.z, c.expected.z, 1e-6f);
  }
}

TEST(Trigger, ClampInsideOfAScaledTurnedBoxWorksInItsOwnSpace) {
  TriggerVolume v = Volume(TRIGGER_BOX, {2, 1, 1}, MATH_HALF_PI, {5, 0, 0});  // long axis along -z
  VEC3 p{5, 0, -4};  // 4 along the long axis: clamped to its end at 2
  // In unit space the point is 2 along x, clamps to 1, and comes back 2 world units from the
  // centre.
  EXPECT_EQ(TRIGGER_ClampPointInside(&v, &p), 0);
  EXPECT_NEAR(p.x, 5.0f, 1e-5f);
  EXPECT_NEAR(p.z, -2.0f, 1e-5f);
}

TEST(Trigger, UnknownKindsAndSpheresReportAndLeaveThePoint) {
  // The reports are checked by position below, so the order of the failing calls matters: the
  // unknown kind in each function, then the sphere.
  ErrCapture reports;
  TriggerVolume odd = Volume(3, {1, 1, 1});
  VEC3 p{5, 5, 5};
  EXPECT_EQ(TRIGGER_ClampPointInside(&odd, &p), 0);
  EXPECT_EQ(p.x, 5.0f);
  float x = 0.1f, z = 0.1f;
  EXPECT_EQ(TRIGGER_ClampPointOutsideXZ(&odd, &x, &z), 0);
  TriggerVolume sphere = Volume(TRIGGER_SPHERE, {1, 1, 1});
  EXPECT_EQ(TRIGGER_ClampPointOutsideXZ(&sphere, &x, &z), 0);
  EXPECT_EQ(x, 0.1f);
  EXPECT_EQ(z, 0.1f);
  ASSERT_EQ(reports.size(), 3u);
  EXPECT_EQ(reports.Text(0), "Volume type 3 is not defined");
  EXPECT_EQ(reports.Text(1), "Volume type 3 is not defined");
  EXPECT_EQ(reports.Severity(2), ERR_FATAL);
  // rfind from position 0 can match only at the start, so this is a prefix test. The name between
  // the quotes is left unchecked.
  EXPECT_EQ(reports.Text(2).rfind("Trigger \"", 0), 0u);
  EXPECT_NE(reports.Text(2).find("is a sphere, so TRIGGER_ClampPointOutsideXZ is not defined"), std::string::npos);
}

// Code 0 marks a point that is not pushed, with outX and outZ equal to the input.
struct PushCase {
  const char* what;
  VEC3 half;
  float x, z;  // world point (volume at the origin, not turned)
  uint8_t code;
  float outX, outZ;
};

TEST(Trigger, PushOutXZLeavesThroughTheNearestSideInTheGivenOrder) {
  // With half extents (3, 1, 1) the centre is 3 from the x sides and 1 from the z sides, and the
  // tie between those goes to -z. In the cube's centre all four distances are 1, which leaves the
  // last branch, -x.
  const PushCase cases[] = {
      {"cube centre: ties go to -x", {1, 1, 1}, 0, 0, 1, -1, 0},
      {"nearer +x", {1, 1, 1}, 0.5f, 0.1f, 2, 1, 0.1f},
      {"nearer -z", {1, 1, 1}, 0.1f, -0.6f, 5, 0.1f, -1},
      {"nearer +z", {1, 1, 1}, 0.1f, 0.6f, 6, 0.1f, 1},
      {"x and +z equally near: x wins", {1, 1, 1}, 0.5f, 0.5f, 2, 1, 0.5f},
      {"-z and +x equally near: +x wins", {1, 1, 1}, 0.5f, -0.5f, 2, 1, -0.5f},
      {"centre of a box short in z", {3, 1, 1}, 0, 0, 5, 0, -1},
      {"on the face: not pushed", {1, 1, 1}, 1.0f, 0, 0, 1.0f, 0},
      {"inside the 0.9999 margin: not pushed", {1, 1, 1}, 0.99995f, 0, 0, 0.99995f, 0},
      {"outside", {1, 1, 1}, 3, 0, 0, 3, 0},
  };
  for (const PushCase& c : cases) {
    TriggerVolume v = Volume(TRIGGER_BOX, c.half);
    float x = c.x, z = c.z;
    EXPECT_EQ(TRIGGER_ClampPointOutsideXZ(&v, &x, &z), c.code) << c.what;
    EXPECT_NEAR(x, c.outX, 1e-6f) << c.what;
    EXPECT_NEAR(z, c.outZ, 1e-6f) << c.what;
  }
}

TEST(Trigger, PushOutXZOfACylinderPutsThePointOnItsSide) {
  TriggerVolume v = Volume(TRIGGER_CYLINDER, {2, 5, 2}, 0.0f, {1, 100, 1});
  float x = 1.3f, z = 1.4f;  // unit (0.15, 0.2): out to radius 1 = world distance 2
  EXPECT_EQ(TRIGGER_ClampPointOutsideXZ(&v, &x, &z), 1);
  EXPECT_NEAR(x, 1 + 2 * 0.6f, 1e-5f);
  EXPECT_NEAR(z, 1 + 2 * 0.8f, 1e-5f);
  x = 1;
  z = 1;  // on the axis: pushed out somewhere on the side
  EXPECT_EQ(TRIGGER_ClampPointOutsideXZ(&v, &x, &z), 1);
  EXPECT_NEAR(std::hypot(x - 1, z - 1), 2.0f, 1e-5f);
  x = 1;
  // Unit radius 0.99996 squares to about 0.99992, above the 0.9999 limit, so the point counts as
  // outside.
  z = 1 + 2 * 0.99996f;  // beyond the margin
  EXPECT_EQ(TRIGGER_ClampPointOutsideXZ(&v, &x, &z), 0);
}

TEST(Trigger, BoundsOfATurnedBoxGrowBySquareRootOfTwo) {
  TriggerVolume straight = Volume(TRIGGER_BOX, {1, 2, 1}, 0.0f, {3, 4, 5});
  TriggerVolume turned = Volume(TRIGGER_BOX, {1, 2, 1}, MATH_PI / 4, {3, 4, 5});
  VEC3 min, max, tmin, tmax;
  TRIGGER_GetBounds(&straight, &min, &max);
  TRIGGER_GetBounds(&turned, &tmin, &tmax);
  EXPECT_FLOAT_EQ(min.x, 2.0f);
  EXPECT_FLOAT_EQ(max.y, 6.0f);
  // At 45 degrees each x and z half size is 0.707 + 0.707 = 1.414 instead of 1; a turn about y
  // leaves the height alone.
  EXPECT_NEAR(tmax.x - tmin.x, std::sqrt(2.0f) * (max.x - min.x), 1e-5f);
  EXPECT_NEAR(tmax.z - tmin.z, std::sqrt(2.0f) * (max.z - min.z), 1e-5f);
  EXPECT_NEAR(tmax.y - tmin.y, max.y - min.y, 1e-6f);
}

}  // namespace
