// test-labels: heromodes
#include <cmath>

#include <gtest/gtest.h>

#include "CORE/Player/hero_test_world.h"
#include "CORE/Player/player.h"
#include "CORE/Player/player_modes.h"
#include "ENGINE/animation.h"

namespace {

using herotest::HeroWorld;
// Checks the water state against a small built pool, entering it through a request for state 28
// and then calling WATER_UpdateState by hand. The cases set pad and movement fields directly and
// read subState, requestedState and the matrix, so each depends only on the steps it runs itself.
constexpr uint32_t kCross = 0x4000;
constexpr float kStep = 1.0f / 30.0f;

// A pool 1.5 deep whose surface lies at 0, with a plain floor beyond x = 5.
class Water : public HeroWorld {
 protected:
  // Builds the pool and the mixer before requesting the state, because entering it plays an
  // animation and reads the height at the given place.
  Player& Floating(VEC3 at = {0, 0, 0}) {
    colw::Mesh m;
    AddFlat(&m, -1.5f, -10, -10, 5, 10, herotest::kPlain);
    AddFlat(&m, 0.0f, -10, -10, 5, 10, herotest::kWater);
    AddFlat(&m, 0.0f, 5, -10, 15, 10, herotest::kPlain);
    UseWorld(m);
    Player& p = Hero(at);
    ANIM_InitMixer(&mixer_);
    moby_.mixer = &mixer_;
    p.requestedState = 28;
    PLAYER_ChangeStates(&p);
    return p;
  }
  alignas(16) ANIM_Mixer mixer_{};
};

TEST_F(Water, SplashDownFloatsAndCrossWaitsForTheTimer) {
  Player& p = Floating();
  ASSERT_EQ(p.state, 27);
  EXPECT_NEAR(p.groundHeight.velocity, -0.3f, 1e-6f) << "the splash-down's sink speed";
  EXPECT_FLOAT_EQ(WATER_JumpOutTime(6), 0.50001f);
  EXPECT_FLOAT_EQ(WATER_JumpOutTime(16), 10.0f);
  // Nothing clears the press between passes, so the loop measures the lock alone. The cap of 40
  // stops it should the lock never open.
  p.padPressed = kCross;
  int passes = 0;
  while (p.subState != 2 && passes < 40) {
    PLAYER_UpdateCountdowns(&p, kStep);
    WATER_UpdateState(&p);
    ++passes;
  }
  // 0.50001 takes 16 steps of 1/30 to run down; CROSS counts on the step it reaches 0.
  EXPECT_EQ(passes, 16);
  EXPECT_EQ(p.subState, 2);
}

TEST_F(Water, StandingStillBobsBackToTheEntryHeight) {
  Player& p = Floating();
  float lowest = 0.0f;
  // 600 steps are 20 seconds, long enough for the spring to settle within 0.01 of the surface.
  for (int i = 0; i < 600; ++i) {
    WATER_UpdateState(&p);
    lowest = std::fmin(lowest, p.matrix.row[3].y);
  }
  EXPECT_LT(lowest, -0.2f) << "the splash sinks the hero first";
  EXPECT_NEAR(p.matrix.row[3].y, 0.0f, 0.01f);
  EXPECT_EQ(p.requestedState, -1);
}

TEST_F(Water, PaddlingClimbsOutWhereTheProbeStands) {
  // Over plain ground (no water), the first paddling step climbs out.
  Player& p = Floating({8, 0, 0});
  p.moveAmount = 1.0f;
  p.moveDir = VEC4{1, 0, 0, 0};
  WATER_UpdateState(&p);
  ASSERT_EQ(p.subState, 1);
  EXPECT_EQ(p.requestedState, 0);
  // Over the deep pool it keeps paddling.
  Player& q = Floating({0, 0, 0});
  q.moveAmount = 1.0f;
  q.moveDir = VEC4{1, 0, 0, 0};
  for (int i = 0; i < 10; ++i) WATER_UpdateState(&q);
  EXPECT_EQ(q.subState, 1);
  // The bottom lies 1.5 below the surface, more than the 0.5 that ends paddling.
  EXPECT_EQ(q.requestedState, -1);
  EXPECT_GT(std::hypot(q.matrix.row[3].x, q.matrix.row[3].z), 0.01f) << "paddles";
}

TEST_F(Water, HurtJustAfterJumpingOutIsIgnored) {
  Player& p = Floating();
  struct Case {
    int16_t state;
    float timer;
    int16_t want;
  } cases[] = {{4, 1.0f, -1}, {4, 0.0f, 20}, {27, 1.0f, 20}, {0, 1.0f, 20}};
  for (const Case& c : cases) {
    p.state = c.state;
    // Cleared for each case because sub-state 2 or 3 would drop the hit before state and timer are
    // looked at.
    p.subState = 0;
    p.countdownA = c.timer;
    p.requestedState = -1;
    WATER_OnDamage(&p);
    EXPECT_EQ(p.requestedState, c.want) << "state " << c.state << " timer " << c.timer;
  }
}

}  // namespace
