// test-labels: heromodes faults
#include <cmath>

#include <gtest/gtest.h>

#include "CORE/Player/hero_test_world.h"
#include "CORE/Player/player.h"
#include "CORE/Player/player_modes.h"
#include "ENGINE/animation.h"

namespace {

using herotest::HeroWorld;

// A magnetic square x, z in [-2, 2] at height 0, over a plain floor far below.
class Gripboots : public HeroWorld {
 protected:
  Player& OnPlate(VEC3 at) {
    colw::Mesh m;
    AddFlat(&m, 0.0f, -2, -2, 2, 2, herotest::kMagnetic);
    AddFlat(&m, -10.0f, -20, -20, 20, 20, herotest::kPlain);
    return InGripboots(m, at);
  }
  // The hero at the point of the world, in gripboots (31).
  Player& InGripboots(const colw::Mesh& m, VEC3 at) {
    UseWorld(m);
    Player& p = Hero(at);
    ANIM_InitMixer(&mixer_);
    moby_.mixer = &mixer_;
    p.requestedState = 31;
    PLAYER_ChangeStates(&p);
    return p;
  }
  alignas(16) ANIM_Mixer mixer_{};
};

TEST_F(Gripboots, LandingImpactBySpeedAlongTheNormal) {
  EXPECT_FLOAT_EQ(MAGNA_LandingImpact(-0.4f), 0.116669f);
  EXPECT_FLOAT_EQ(MAGNA_LandingImpact(-0.38f), 0.116669f);
  EXPECT_FLOAT_EQ(MAGNA_LandingImpact(-0.2f), 0.050000995f);
  EXPECT_FLOAT_EQ(MAGNA_LandingImpact(-0.1f), 0.0f);
}

TEST_F(Gripboots, WalksOnTheSurfaceAndFallsOffItsEdge) {
  Player& p = OnPlate({0, 0, 0});
  ASSERT_EQ(p.state, 31);
  p.moveDir = VEC4{1, 0, 0, 0};
  p.moveAmount = 1.0f;
  p.heading.value = p.heading.target = VEC4{1, 0, 0, 0};
  int steps = 0;
  while (p.requestedState != 4 && steps < 400) {
    MAGNA_UpdateState(&p);
    ++steps;
  }
  ASSERT_EQ(p.requestedState, 4) << "nothing within reach past the edge";
  EXPECT_EQ(p.airPhase, 2);
  EXPECT_GT(p.matrix.row[3].x, 2.0f);
  EXPECT_NEAR(p.matrix.row[3].y, 0.0f, 1e-4f) << "held to the surface up to the edge";
  EXPECT_FLOAT_EQ(p.upSpring.target.y, 1.0f);
}

TEST_F(Gripboots, SurfaceProbeKindsAndReach) {
  OnPlate({0, 0, 0});
  VEC3 at{};
  CollisionResult c{};
  int32_t kind = 0;
  EXPECT_EQ(MAGNA_ProbeSurface({0, 0.2f, 0}, {0, 1, 0}, &at, &c, &kind, 0.5f, 1.0f, 3.0f), 0);
  EXPECT_EQ(kind, 3);
  EXPECT_NEAR(at.y, 0.0f, 1e-4f);
  EXPECT_EQ(MAGNA_ProbeSurface({0, 0.8f, 0}, {0, 1, 0}, &at, &c, &kind, 0.5f, 1.0f, 3.0f), 1) << "out of near";
  EXPECT_EQ(MAGNA_ProbeSurface({5, 0.2f, 0}, {0, 1, 0}, &at, &c, &kind, 0.5f, 1.0f, 3.0f), 4) << "plain floor 10 below";
}

TEST_F(Gripboots, AJumpFromACeilingGoesAlongItsNormalAndLandsBack) {
  colw::Mesh m;
  // A magnetic ceiling at 3 (facing down) over a plain floor far below.
  m.AddQuad({-5, 3, -5}, {5, 3, -5}, {5, 3, 5}, {-5, 3, 5}, herotest::Id(herotest::kMagnetic));
  AddFlat(&m, -10.0f, -20, -20, 20, 20, herotest::kPlain);
  Player& p = InGripboots(m, {0, 3, 0});
  p.upSpring.value = p.upSpring.target = VEC4{0, -1, 0, 0};
  p.heading.value = p.heading.target = VEC4{0, 0, 1, 0};
  p.padPressed = 0x4000;
  MAGNA_UpdateState(&p);
  p.padPressed = 0;
  ASSERT_EQ(p.subState, 2);
  EXPECT_LT(MAGNA_Block(&p).jumpVel.y, 0.0f) << "along the ceiling's normal, downward";
  float lowest = 3.0f;
  int steps = 0;
  while (p.subState != 4 && p.requestedState != 4 && steps < 200) {
    MAGNA_Block(&p).request = p.subState == 2 ? 3 : MAGNA_Block(&p).request;
    MAGNA_UpdateState(&p);
    lowest = std::fmin(lowest, p.matrix.row[3].y);
    ++steps;
  }
  EXPECT_LT(lowest, 2.5f) << "it left the ceiling";
  ASSERT_EQ(p.subState, 4) << "landed back";
  EXPECT_EQ(p.requestedState, -1);
  EXPECT_NEAR(p.matrix.row[3].y, 3.0f, 1e-4f);
}

// On a magnetic wedge with the stick held exactly against the heading, up the slope, the hero
// turns round in the surface and walks down it, as he does on level ground.
TEST_F(Gripboots, AStickHeldAgainstTheHeadingTurnsHimRoundOnASlope) {
  for (float rise : {0.0f, 2.5f, 5.0f}) {
    SCOPED_TRACE(rise);
    colw::Mesh m;
    m.AddQuad({-5, -rise / 2, -5}, {-5, rise / 2, 5}, {5, rise / 2, 5}, {5, -rise / 2, -5},
              herotest::Id(herotest::kMagnetic));
    AddFlat(&m, -20.0f, -30, -30, 30, 30, herotest::kPlain);
    Player& p = InGripboots(m, {0, 0, 0});
    ASSERT_EQ(p.state, 31);
    const VEC3 upSlope = V3Normalized(VEC3{0, rise, 10});
    const VEC3 normal = V3Normalized(VEC3{0, 10, -rise});
    p.upSpring.value = p.upSpring.target = VEC4{normal.x, normal.y, normal.z, 0};
    p.heading.value = p.heading.target = VEC4{upSlope.x, upSlope.y, upSlope.z, 0};
    int steps = 0;
    while (steps < 150 && p.state == 31 && p.requestedState != 4) {
      p.moveDir = VEC4{0, 0, -1, 0};
      p.moveAmount = 1.0f;
      MAGNA_UpdateState(&p);
      ++steps;
    }
    EXPECT_LT(V3Dot(VEC3{p.heading.value.x, p.heading.value.y, p.heading.value.z}, upSlope), -0.95f)
        << "turned round, down the slope";
    EXPECT_LT(p.matrix.row[3].z, 0.0f) << "and walked down it";
  }
}

}  // namespace
