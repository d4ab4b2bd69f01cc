// test-labels: query
#include "ENGINE/motion.h"

#include <cmath>

#include <gtest/gtest.h>

#include "ENGINE/coll_test_world.h"

namespace {

// The rows feed the result of a single call, so they pin down the order of work: new velocity
// first, then the clamp, then the value moved by that velocity.
TEST(Motion, SpringsStepOncePerCall) {
  struct Case {
    float k, d, max, value, velocity, target, expectValue, expectVelocity;
  } cases[] = {
      {1, 0, 100, 0, 0, 5, 5, 5},      // reaches the target in one step
      {1, 0, 2, 0, 0, 5, 2, 2},        // unless the speed clamps it
      {0.5f, 0.5f, 100, 0, 4, 2, -1, -1},  // the new velocity replaces the old: 0.5*2 - 0.5*4
  };
  for (const Case& c : cases) {
    float v = c.value, vel = c.velocity;
    MOTION_Spring(&v, &vel, c.target, c.k, c.d, c.max);
    EXPECT_FLOAT_EQ(v, c.expectValue);
    EXPECT_FLOAT_EQ(vel, c.expectVelocity);
  }
  // Same inputs as the last row above, so only the treatment of the old velocity differs between
  // the two springs.
  float v = 0, vel = 4;
  MOTION_SpringClamped(&v, &vel, 2, 0.5f, 0.5f, 100);
  EXPECT_FLOAT_EQ(vel, 3.0f);  // added to the old velocity: 4 + 1 - 2
  // The plain difference is -6, but the wrapped one is 2 * pi - 6, about 0.28. With k = 1 and d =
  // 0 one step covers it, far below the limit of 10.
  float a = 3.0f, av = 0.0f;
  MOTION_SpringAngle(&a, &av, -3.0f, 1.0f, 0.0f, 10.0f);
  EXPECT_GT(av, 0.0f) << "the short way, through pi";
  EXPECT_LE(std::fabs(a), MATH_PI);
  EXPECT_NEAR(a, -3.0f, 1e-5f);
}

TEST(Motion, TurnTowardAPointStraightAboveKeepsTheFacing) {
  Moby m{};
  // An identity matrix makes the moby face +z; the facing is the row at m[8], which the checks
  // below read.
  m.matrix.m[0] = m.matrix.m[5] = m.matrix.m[10] = m.matrix.m[15] = 1.0f;
  MotionSpringParams p{1.0f, 0.0f, 10.0f};
  float vx = 0, vz = 0;
  VEC3 above{0, 10, 0};
  EXPECT_EQ(MOTION_TurnToward(&m, &vx, &vz, &above, &p), 0.0f);
  VEC3 east{10, 0, 0};
  // k = 1 without damping finishes the quarter turn in this one call, so the dot product can be
  // checked at once.
  float dot = MOTION_TurnToward(&m, &vx, &vz, &east, &p);
  EXPECT_NEAR(dot, 1.0f, 1e-5f);
  EXPECT_NEAR(m.matrix.m[8], 1.0f, 1e-5f);
  EXPECT_NEAR(m.matrix.m[2], -1.0f, 1e-5f) << "row 0 = (z, 0, -x)";
}

TEST(Motion, CurveEvaluationByDistance) {
  // Four units along x, then six along z, so a distance maps to a point by hand: 7 is 4 along x
  // and 3 along z.
  MotionCurvePoint pts[3] = {{0, 0, 0, 0}, {4, 0, 0, 0}, {4, 0, 6, 0}};
  float lengths[3] = {4, 6, 7};
  MotionCurve c{pts, lengths, 10.0f, 3};
  struct Case {
    uint8_t loop;
    float distance;
    int32_t code;
    VEC3 point;
  } cases[] = {
      {0, 12, CURVE_END, {4, 0, 6}}, {0, -1, CURVE_START, {0, 0, 0}}, {0, 2, CURVE_MOVED_ON, {2, 0, 0}},
      {0, 7, CURVE_MOVED_ON, {4, 0, 3}}, {0, 4, CURVE_MOVED_ON, {4, 0, 0}},  // a segment's end stays on it
      {1, 11, CURVE_MOVED_ON, {1, 0, 0}},   // total + 1: one unit into the first segment
      {1, -2, CURVE_MOVED_BACK, {4, 0, 4}},  // wraps back from the end
  };
  for (const Case& k : cases) {
    // The cursor starts afresh for each row, otherwise the returned code would depend on the row
    // before.
    float start = 0, along = 0;
    int32_t index = 0;
    VEC3 out{};
    EXPECT_EQ(MOTION_CurveEval(&out, &c, &start, &index, &along, k.loop, k.distance), k.code) << k.distance;
    EXPECT_NEAR(out.x, k.point.x, 1e-5f) << k.distance;
    EXPECT_NEAR(out.z, k.point.z, 1e-5f) << k.distance;
  }
  // The cursor stands one unit into segment 1. Asking for exactly its start distance, 4, counts as
  // being at the cursor; asking for 1 has to walk back to segment 0.
  float start = 4, along = 1;
  int32_t index = 1;
  VEC3 out;
  EXPECT_EQ(MOTION_CurveEval(&out, &c, &start, &index, &along, 0, 4.0f), CURVE_AT_CURSOR);
  EXPECT_NEAR(out.z, 1.0f, 1e-5f) << "the cursor's along is kept";
  EXPECT_EQ(MOTION_CurveEval(&out, &c, &start, &index, &along, 0, 1.0f), CURVE_MOVED_BACK);
  EXPECT_EQ(index, 0);
  VEC3 lo, hi;
  MOTION_CurveBounds(&lo, &hi, &c);
  EXPECT_EQ(hi.z, 6.0f);
  MotionCurve none{pts, lengths, 0, 0};
  MOTION_CurveBounds(&lo, &hi, &none);
  EXPECT_EQ(lo.x, 2000.0f);
  EXPECT_EQ(hi.x, -2000.0f);
}

TEST(Motion, SmallHelpers) {
  float f = 0;
  MOTION_EndFadeFactor(&f, 0.1f, 0.0f);
  EXPECT_EQ(f, 1.0f);
  MOTION_EndFadeFactor(&f, 0.1f, 0.2f);
  EXPECT_FLOAT_EQ(f, 0.5f);
  MOTION_EndFadeFactor(&f, 0.9f, 0.2f);
  EXPECT_NEAR(f, 0.5f, 1e-5f);
  int8_t packed[3];
  // 0.999 * 127 is 126.87, which shows that packing truncates and does not round.
  VEC3 n{0.5f, -1.0f, 0.999f};
  MOTION_PackNormal(packed, &n);
  EXPECT_EQ(packed[0], 63);
  EXPECT_EQ(packed[1], -127);
  EXPECT_EQ(packed[2], 126);
  VEC3 a{0, 0, 1}, b{1, 0, 0};
  EXPECT_EQ(MOTION_IsLeftOf(&a, &b), 1);
  EXPECT_EQ(MOTION_IsLeftOf(&b, &a), 0);
  Moby m{};
  MOTION_SetCollFlag(&m, 1, nullptr, 255);
  EXPECT_EQ(m.flags, MOBY_FLAG_OWNER_UPDATES | MOBY_FLAG_NO_ANIMATION);
  MOTION_SetCollFlag(&m, 0, nullptr, 255);
  EXPECT_EQ(m.flags, 0u);
}

TEST(Motion, LinkListsStopAtTheFirstEmptyOrTypelessLink) {
  MobyTestWorld world(1, 4);
  static MobyClass cls{};
  MobyType* type = world.AddType(&cls, 2);
  Moby* untyped = world.AddUntyped();
  world.Install();
  // The links hold offsets, and the 0 at index 2 ends the list: two entries become addresses,
  // while the valid offset after it must stay an offset.
  uint32_t links[5] = {world.OffsetOf(&type->instances[1]), world.OffsetOf(&type->instances[0]), 0,
                       world.OffsetOf(&type->instances[0]), 0};
  EXPECT_EQ(MOTION_FixMobyLinkList(links, 5), 2u);
  EXPECT_EQ(links[0], uint32_t(reinterpret_cast<uintptr_t>(&type->instances[1])));
  EXPECT_EQ(links[3], world.OffsetOf(&type->instances[0])) << "beyond the end: untouched";
  uint32_t bad[3] = {world.OffsetOf(untyped), world.OffsetOf(&type->instances[0]), 0};
  EXPECT_EQ(MOTION_FixMobyLinkList(bad, 3), 0u);
  EXPECT_EQ(bad[0], 0u) << "a moby without a type is cleared and ends the list";
  EXPECT_EQ(bad[1], world.OffsetOf(&type->instances[0]));
}

TEST(Motion, FloorProbesAndTheFallStep) {
  colltest::World world(4);
  MobyType* type = world.Type(1, 3);
  Moby* floor = &type->instances[0];
  MobyTestWorld::Place(floor, 9, 0, 0, 0);
  // The extents are half sizes, so the top of the floor lies at y = 1, which the snap below
  // expects.
  world.Shape(floor, {colltest::World::Box({0, 0, 0}, {5, 1, 5})});
  world.Build();
  VEC3 p{0, 1.3f, 0};
  float h = 0;
  DynaGrid.grids[0].entries[0].flags = 0;  // the floor probes ask for grid flags with no 0x38 bits
  EXPECT_EQ(MOTION_SnapToFloor(&p, &h, 0, 0.5f), 1);
  EXPECT_NEAR(p.y, 1.0f, 1e-4f);
  // Well outside the box, which reaches only 5 units from the origin in x and z.
  VEC3 far{30, 1, 30};
  EXPECT_EQ(MOTION_ProbeFloor(&far, &h, 0, 0x38, 0, 0.5f), 0);
  EXPECT_EQ(h, -1e30f) << "nothing below";
  // The sphere's bottom starts at 1.1. The fall of 0.2 would put it at 0.9, inside the box, so the
  // centre is held at the top plus the radius, 1.5.
  MotionSphere s{{0, 1.6f, 0}, 0.5f};
  VEC3 v{0, 0, 0};
  // The fall step asks for mask 1 and value 1, so the entry that was cleared for the floor probes
  // needs this bit again.
  DynaGrid.grids[0].entries[0].flags = 1;
  EXPECT_EQ(MOTION_FallStep(&s, &v, 1, 1, 0.2f), 1) << "lands on the top";
  EXPECT_NEAR(s.centre.y, 1.5f, 1e-4f);
  EXPECT_FLOAT_EQ(v.y, -0.2f) << "the contact leaves the velocity";
}

}  // namespace
