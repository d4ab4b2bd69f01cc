// test-labels: heromodes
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
  UseWorld(m);
  Player& p = Hero({0, 3, 0});
  ANIM_InitMixer(&mixer_);
  moby_.mixer = &mixer_;
  p.requestedState = 31;
  PLAYER_ChangeStates(&p);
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

}  // namespace
