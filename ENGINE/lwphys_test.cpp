// test-labels: physics
#include "ENGINE/lwphys.h"

#include <gtest/gtest.h>

#include <cmath>

#include "ENGINE/behaviour_test_scene.h"
#include "ENGINE/demo_test_world.h"

namespace {

using scene::BoltParams;

TEST(LwphysQueue, RingSizesShiftsAndBudgets) {
  uint16_t storage[512];
  LWPHYS_Queue q{};
  struct Case { int32_t size, divisor, capacity, shift; };
  // A ring never outgrows its storage: 500 ids of storage give a ring of 256.
  for (Case c : {Case{500, 4, 256, 2}, Case{512, 5, 512, 3}, Case{256, 8, 256, 3}, Case{1, 1, 1, 0}, Case{4, 2, 4, 1}}) {
    LWPHYS_QueueInit(&q, storage, c.size, 2, c.divisor, 8);
    EXPECT_EQ(q.capacity, c.capacity) << c.size;
    EXPECT_EQ(q.mask, c.capacity - 1) << c.size;
    EXPECT_EQ(q.shift, c.shift) << c.divisor;
  }
  LWPHYS_QueueInit(&q, storage, 512, 2, 4, 8);
  q.pending = 40;
  LWPHYS_QueueComputeBudget(&q);
  EXPECT_EQ(q.budget, 8);
  q.pending = 10;
  LWPHYS_QueueComputeBudget(&q);
  EXPECT_EQ(q.budget, 4);
  q.pending = 3;
  q.head = 510;
  LWPHYS_QueueConsume(&q);
  EXPECT_EQ(q.pending, 0);
  EXPECT_EQ(q.head, 2);  // wrapped
}

class LwphysTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(world_.Load(&error)) << error;
    params_ = BoltParams();
    LWPHYS_QueueInit(&queue_, storage_, 256, 2, 8, 8);
  }
  LWPHYS_Body Body(VEC3 v) {
    LWPHYS_Body b;
    const VEC3 axis{0, 1, 0};
    LWPHYS_InitBody(&b, &queue_, &params_, &v, &axis, 0.0f, 1.0f);
    return b;
  }
  // A body whose pending contact has come.
  LWPHYS_Body Touching(VEC3 v, VEC3 normal) {
    LWPHYS_Body b = Body(v);
    b.flags = LWPHYS_CONTACT | LWPHYS_QUEUED;
    b.normal = normal;
    b.contactTime = 0;
    return b;
  }
  demoworld::DemoWorld world_;
  LWPHYS_Params params_;
  LWPHYS_Queue queue_{};
  uint16_t storage_[256];
  CollisionResult result_{};
};

TEST_F(LwphysTest, StartFreeTimeIsTheApexOrTheLeastTime) {
  EXPECT_FLOAT_EQ(Body({0, 0.5f, 0}).freeTime, 0.5f / 0.016666668f);
  EXPECT_FLOAT_EQ(Body({1, 0.01f, 0}).freeTime, 3.0f);
  LWPHYS_Body a = Body({0, 0, 0}), b = Body({0, 0, 0});
  EXPECT_EQ(uint16_t(a.id + 1), b.id);
}

TEST_F(LwphysTest, CastsEndAtTheHorizonAndContinueAfterTheLookAhead) {
  // Straight up, high above everything: the whole horizon, then never cast again.
  VEC3 p{0, 300, 0};
  LWPHYS_Body up = Body({0, 0.2f, 0});
  up.freeTime = 0;
  LWPHYS_CastArc(&up, &p, &result_, &params_, 0.1f, 60.0f);
  EXPECT_TRUE(up.flags & LWPHYS_DONE);
  // The same with a short fall depth: cut by the fall, continued from where it ended.
  LWPHYS_Params shallow = params_;
  shallow.fallDepth = 1.0f;
  LWPHYS_PrepareParams(&shallow);
  LWPHYS_Body cut = Body({0, 0.2f, 0});
  cut.freeTime = 0;
  cut.flags = LWPHYS_QUEUED;
  LWPHYS_CastArc(&cut, &p, &result_, &shallow, 0.1f, 60.0f);
  const float g = 0.016666668f, u = 0.2f;
  EXPECT_EQ(cut.flags & (LWPHYS_DONE | LWPHYS_QUEUED), 0);
  EXPECT_NEAR(cut.freeTime, (u + std::sqrt(u * u + 2 * g * 1.0f)) / g, 1e-3f);
  // Sideways at 1 a frame: the look-ahead of 5 cuts the cast at 5 frames.
  LWPHYS_Body side = Body({1, 0, 0});
  side.freeTime = 2;
  side.flags = LWPHYS_QUEUED;
  LWPHYS_CastArc(&side, &p, &result_, &params_, 0.1f, 100.0f);
  EXPECT_EQ(side.flags & (LWPHYS_DONE | LWPHYS_QUEUED), 0);
  EXPECT_FLOAT_EQ(side.freeTime, 7.0f);
}

TEST_F(LwphysTest, ContactInsideTheMarginBouncesAtTheNextStepMovedBack) {
  LWPHYS_QueueComputeBudget(&queue_);
  const VEC3 start{0, 0.254f, 0};
  VEC3 p = start;
  LWPHYS_Body b = Body({0.05f, -0.1f, 0});
  b.freeTime = 0;
  LWPHYS_CastArc(&b, &p, &result_, &params_, 0.25f, 100.0f);
  ASSERT_TRUE(b.flags & LWPHYS_CONTACT);
  EXPECT_EQ(b.contactTime, 0.0f);
  EXPECT_NEAR(b.normal.y, 1.0f, 1e-4f);
  b.freeTime = 1;
  LWPHYS_Step(&b, &queue_, &p, &result_, &params_, 0.25f, 100.0f);
  EXPECT_TRUE(b.flags & LWPHYS_BOUNCED);
  EXPECT_NEAR(p.x, start.x, 1e-5f);
  EXPECT_NEAR(p.y, start.y, 1e-5f);
  EXPECT_GT(b.velocity.y, 0.0f);  // reflected up
}

TEST_F(LwphysTest, BounceOutcomes) {
  VEC3 p{0, 0, 0};
  // Slower than the rest speed after the bounce: dead stop, whatever the direction.
  LWPHYS_Body slow = Touching({0.004f, -0.005f, 0.003f}, {1, 0, 0});
  LWPHYS_Bounce(&slow, &p, &params_, 0.1f);
  EXPECT_TRUE(slow.flags & LWPHYS_AT_REST);
  EXPECT_EQ(slow.velocity.x, 0.0f);
  EXPECT_EQ(slow.velocity.y, 0.0f);
  // A glancing bounce flies on: free again from its new apex.
  LWPHYS_Body glance = Touching({1, -0.2f, 0}, {0, 1, 0});
  LWPHYS_Bounce(&glance, &p, &params_, 0.1f);
  EXPECT_EQ(glance.flags & (LWPHYS_CONTACT | LWPHYS_QUEUED | LWPHYS_FLOOR_HOP), 0);
  EXPECT_FLOAT_EQ(glance.freeTime, glance.velocity.y / 0.016666668f);
  EXPECT_EQ(glance.count, 1);
  // Straight up off the floor: the floor hop, a vertical hop of 0.3 at g = -0.03 takes 20 frames.
  LWPHYS_Params hop = params_;
  hop.gravity = -0.03f;
  LWPHYS_PrepareParams(&hop);
  LWPHYS_Body vertical = Touching({0, -0.6f, 0}, {0, 1, 0});
  LWPHYS_Bounce(&vertical, &p, &hop, 0.1f);
  EXPECT_TRUE(vertical.flags & LWPHYS_FLOOR_HOP);
  EXPECT_FLOAT_EQ(vertical.velocity.y, 0.3f);
  EXPECT_FLOAT_EQ(vertical.contactTime, 20.0f);

  LWPHYS_FloorState s;
  LWPHYS_GetState(&s, &vertical);
  VEC3 q{0, 0, 0};
  for (int frame = 0; frame < 20; ++frame) EXPECT_EQ(LWPHYS_StepFloor(&s, &q, &hop), 1);
  EXPECT_NEAR(q.y, 0.0f, 1e-4f);  // back on the floor after 20 frames
  if (s.verticalSpeed < 0.0f) LWPHYS_StepFloor(&s, &q, &hop);  // float rounding left a sliver
  EXPECT_NEAR(s.verticalSpeed, 0.15f, 1e-4f);
  EXPECT_NEAR(s.timeToContact, 10.0f, 1e-3f);
}

TEST_F(LwphysTest, ReflectionAndSpinOnWorkedVectors) {
  params_.spinCoupling = 0.5f;
  struct Case {
    VEC3 v, axis;
    float angle;
    VEC3 velocity, newAxis;
    float newAngle;
  };
  const Case cases[] = {
      // Sliding with no spin to couple: friction on the slide, half the fall back, rolling spin.
      {{1, -1, 0}, {0, 1, 0}, 0.0f, {0.95f, 0.5f, 0}, {0, 0, -1}, 0.95f * 0.95f},
      // Falling straight with a spin about -z: the spin rolls the body along +x.
      {{0, -1, 0}, {0, 0, -1}, 0.5f, {0.2375f, 0.5f, 0}, {0, 0, -1}, 0.95f * 0.2375f},
  };
  for (const Case& c : cases) {
    LWPHYS_Body b = Body(c.v);
    b.spinAxis = c.axis;
    b.spinSine = std::sin(c.angle);
    b.spinCosine = std::cos(c.angle);
    b.normal = {0, 1, 0};
    LWPHYS_Reflect(&b, &params_, 1.0f);
    EXPECT_NEAR(b.velocity.x, c.velocity.x, 1e-5f);
    EXPECT_NEAR(b.velocity.y, c.velocity.y, 1e-5f);
    EXPECT_NEAR(b.velocity.z, c.velocity.z, 1e-5f);
    EXPECT_NEAR(b.spinAxis.z, c.newAxis.z, 1e-5f);
    EXPECT_NEAR(std::atan2(b.spinSine, b.spinCosine), c.newAngle, 1e-4f);
  }
  // No sliding left: the spin is damped toward none, the pair stays unit.
  LWPHYS_Body d = Body({0, -1, 0});
  d.spinSine = 1.0f;
  d.spinCosine = 0.0f;
  d.normal = {0, 1, 0};
  LWPHYS_Reflect(&d, &params_, 1.0f);
  const float s = 0.6f, c = 0.4f, len = std::sqrt(s * s + c * c);
  EXPECT_NEAR(d.spinSine, s / len, 1e-5f);
  EXPECT_NEAR(d.spinCosine, c / len, 1e-5f);
}

}  // namespace
