// test-labels: herobody
#include <cmath>

#include <gtest/gtest.h>

#include "CORE/Player/hero_test_world.h"
#include "CORE/Player/player.h"
#include "ENGINE/anim_skeleton.h"
#include "SHARED/matrix.h"

namespace {

using herotest::HeroWorld;
constexpr float kPass = 1.0f / 60.0f;

class HeroLegs : public HeroWorld {
 protected:
  // The left leg of a fresh hero, its foot at the point, over a floor at the height (none: no floor).
  LegAdapt& Leg(VEC3 foot, float floorY, bool floor = true) {
    colw::Mesh m;
    // The floorless case still has a mesh, but its one small patch lies far to the side, so the
    // probe under the foot finds nothing.
    if (floor) AddFlat(&m, floorY, -50, -50, 50, 50, herotest::kPlain);
    else AddFlat(&m, -500.0f, 200, 200, 201, 201, herotest::kPlain);
    UseWorld(m);
    Player& p = Hero();
    LegAdapt& r = p.legAdapt[0];
    r.footPoint = foot;
    // Foot point and frame are set by hand in place of LEGADAPT_UpdateFoot, so no skeleton is
    // needed; the identity leaves the floor's normal unturned.
    MTX3_Identity(&r.footFrame);
    return r;
  }
  // A frame: two passes.
  static void Frame(LegAdapt& r, bool on) {
    LEGADAPT_Step(&r, on, kPass);
    LEGADAPT_Step(&r, on, kPass);
  }
};

TEST_F(HeroLegs, AFloorAboveTheFootBendsTheLegUpToItsLimit) {
  LegAdapt& r = Leg({0, 0, 0}, 0.1f);
  for (int frame = 1; frame <= 15; ++frame) {
    Frame(r, true);
    EXPECT_NEAR(r.gap, -0.1f, 1e-5f);
    // Each pass adds 0.1 * 50 / 60, so a frame adds about 0.167 and the limit of 2 is reached at
    // frame 12. The last three frames check that it holds.
    EXPECT_NEAR(r.bend, std::fmin(frame * 0.1f * 50.0f / 30.0f, 2.0f), 1e-4f) << frame;
    EXPECT_TRUE(LEGADAPT_IsActive(&r));
  }
  EXPECT_FLOAT_EQ(r.bend, 2.0f);
  EXPECT_NEAR(r.shinOverride.rotation[1], -std::sin(-2.0f / 2.0f), 1e-5f) << "the shin turns against the thigh";
  // A floor below the foot lets the bend fall back.
  r.footPoint.y = 0.4f;
  // The gap is now 0.3, which takes off 0.25 per pass: four frames would do, and the rest show
  // that the bend stops at exactly zero.
  Frame(r, true);
  EXPECT_LT(r.bend, 2.0f);
  for (int i = 0; i < 30; ++i) Frame(r, true);
  EXPECT_EQ(r.bend, 0.0f);
}

TEST_F(HeroLegs, NoFloorRelaxesTheLegEvenWhileOn) {
  LegAdapt& r = Leg({0, 0, 0}, 0, false);
  r.bend = 0.5f;
  r.tilt = 0.2f;
  Frame(r, true);
  EXPECT_NEAR(r.bend, 0.5f - 2 * kPass, 1e-6f);
  // Tilt relaxes at a tenth of the bend's rate.
  EXPECT_NEAR(r.tilt, 0.2f - 0.2f * kPass, 1e-6f);
  EXPECT_EQ(r.gap, 0.0f);
}

TEST_F(HeroLegs, SwitchedOffTheOverridesStayUntilBothAnglesSettle) {
  LegAdapt& r = Leg({0, 0, 0}, 0.1f);
  LEGADAPT_SetActive(&r, true);
  r.bend = 0.5f;
  int passes = 0;
  while (r.bend > 1e-4f) {
    ASSERT_TRUE(LEGADAPT_IsActive(&r)) << passes;
    LEGADAPT_Step(&r, false, kPass);
    ++passes;
  }
  // From 0.5 at 1/60 per pass; the margin of one allows for rounding.
  EXPECT_NEAR(passes, 30, 1);
  EXPECT_TRUE(LEGADAPT_IsActive(&r));
  // The step tests the angles before relaxing them, so the pass that reaches zero still leaves the
  // overrides on and one more turns them off.
  LEGADAPT_Step(&r, false, kPass);
  EXPECT_FALSE(LEGADAPT_IsActive(&r));
  // A tilt that has not settled keeps them too.
  LEGADAPT_SetActive(&r, true);
  r.tilt = 0.01f;
  EXPECT_FALSE(LEGADAPT_SetActive(&r, false));
  EXPECT_TRUE(LEGADAPT_IsActive(&r));
}

TEST_F(HeroLegs, ThePelvisRisesOnlyWithBothLegsBent) {
  Leg({0, 0, 0}, 0.0f);
  LegAdapt* legs = heroObject.legAdapt;
  float lift = 0.0f;
  legs[0].bend = 0.5f, legs[1].bend = 0.0f;
  LEGADAPT_UpdateLift(legs, &lift, kPass);
  EXPECT_EQ(lift, 0.0f);
  legs[1].bend = 0.25f;
  LEGADAPT_UpdateLift(legs, &lift, kPass);
  // The smaller bend sets the rate, so the leg at 0.5 has no say.
  EXPECT_FLOAT_EQ(lift, 0.25f * 0.06f * kPass);
  legs[0].bend = legs[1].bend = 0.0f;
  lift = 0.01f;
  LEGADAPT_UpdateLift(legs, &lift, kPass);
  EXPECT_FLOAT_EQ(lift, 0.01f - 0.06f * kPass);
}

TEST_F(HeroLegs, ASkeletonWithoutTheFootJointLeavesTheLegAsItWas) {
  LegAdapt& r = Leg({1, 2, 3}, 0.1f);
  static ANIM_JointTransform bind[50];
  ANIM_Skeleton small{};
  small.bindPose = bind;
  small.jointCount = 50;  // no joint 103 (the left foot) nor 96 (the right)
  ANIM_SetSkeleton(&small);
  // Switched on first, so that finding them off below is the work of LEGADAPT_UpdateFoot.
  LEGADAPT_SetActive(&r, true);
  r.bend = 0.3f;
  MATRIX4 hero{};
  hero.m[0] = hero.m[5] = hero.m[10] = hero.m[15] = 1.0f;
  LEGADAPT_UpdateFoot(&r, &hero, 1.0f, 0.0f);
  EXPECT_FALSE(LEGADAPT_IsActive(&r));
  EXPECT_EQ(r.footPoint.x, 1.0f);
  // The missing pose makes the step return at once, although it asks for the leg to be on.
  Frame(r, true);
  EXPECT_FALSE(LEGADAPT_IsActive(&r)) << "not turned on again";
  EXPECT_EQ(r.bend, 0.3f);
  // The skeleton is a local of this test, so it must be unset before the test returns.
  ANIM_SetSkeleton(nullptr);
}

}  // namespace
