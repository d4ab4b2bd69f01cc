// test-labels: hero
#include <gtest/gtest.h>

#include "ENGINE/video.h"

#include "CORE/Player/hero_test_world.h"
#include "CORE/Player/player.h"
#include "ENGINE/follow_camera.h"

namespace {

using herotest::HeroWorld;
// Checks the hero's motion helpers one at a time. A test sets the fields a helper reads, calls it
// directly and reads the hero back, so the order of calls inside a test matters: later
// expectations build on what earlier calls left.
class HeroMotion : public HeroWorld {};

TEST_F(HeroMotion, GravityStopsAtTheTerminalSpeedAndTheApexStartsTheFall) {
  Player& p = Hero();
  p.airPhase = 1;
  p.velocity.y = 0.01f;
  // 0.01 - 0.012 leaves about -0.002: the speed has just turned downward when the apex is checked.
  PLAYER_ApplyGravity(&p, -0.012f);
  PLAYER_CheckApex(&p);
  EXPECT_EQ(p.airPhase, 2);
  PLAYER_ApplyGravity(&p, -100.0f);
  EXPECT_EQ(p.velocity.y, -0.38f);
}

TEST_F(HeroMotion, SafePlacementIsSavedOnlyWhileStandingStill) {
  Player& p = Hero({3, 0, 4});
  p.flags |= PF_FOOT_ADAPT;
  p.frameGroundDist = 0.0f;
  PLAYER_SaveSafePlacement(&p);
  EXPECT_EQ(p.safeMatrix.row[3].x, 3.0f);
  // Had either of the next two calls saved, the safe x would read 5 instead of 3.
  p.matrix.row[3].x = 5.0f;
  p.frameGroundDist = 0.02f;
  PLAYER_SaveSafePlacement(&p);
  EXPECT_EQ(p.safeMatrix.row[3].x, 3.0f) << "moving 0.02 a pass";
  p.frameGroundDist = 0.0f;
  p.flags &= ~uint32_t(PF_FOOT_ADAPT);
  PLAYER_SaveSafePlacement(&p);
  EXPECT_EQ(p.safeMatrix.row[3].x, 3.0f) << "not while the state forbids it";
  PLAYER_RestoreSafePlacement(&p);
  EXPECT_EQ(p.matrix.row[3].x, 3.0f);
  EXPECT_EQ(p.airPhase, 0);
}

TEST_F(HeroMotion, AHeldCameraDoesNotMoveThatFrame) {
  Player& p = Hero();
  // The follow camera's target shows whether the hero fed it.
  FollowCamera* follow = CAM_GetFollowState();
  const VEC3 untouched{-99.0f, -99.0f, -99.0f};
  follow->targetTo = untouched;
  PLAYER_FeedCamera(&p);
  EXPECT_NE(follow->targetTo.x, untouched.x);
  PLAYER_HoldCamera(&p, false);
  // The first feed overwrote the marker, so it is put back before the held feed is tried.
  follow->targetTo = untouched;
  PLAYER_FeedCamera(&p);
  EXPECT_EQ(follow->targetTo.x, untouched.x);
  PLAYER_ClearCameraHold(&p);
  EXPECT_FALSE(p.flags & PF_HOLD_CAMERA);
}

TEST_F(HeroMotion, ForcedHurtStatesRespectTheDeathStates) {
  Player& p = Hero();
  p.state = 44;
  calls_.names.clear();
  const uint32_t movieStops = VID_GetPlayerState()->stops;
  PLAYER_ForceHurtState(&p, 45);
  EXPECT_EQ(p.state, 44);
  // The refused request still stops the movie player once.
  EXPECT_EQ(VID_GetPlayerState()->stops, movieStops + 1);
  p.state = 0;
  PLAYER_ForceHurtState(&p, 30);
  EXPECT_EQ(p.state, 0) << "not a hurt state";
  PLAYER_ForceHurtState(&p, 42);
  EXPECT_EQ(p.state, 42);
  EXPECT_TRUE(moby_.flags & 0x8u);
}

TEST_F(HeroMotion, HeadingIsSetAtOnceWithoutItsUpComponent) {
  Player& p = Hero();
  VEC3 d{3.0f, 5.0f, 0.0f};
  PLAYER_SetHeading(&p, &d);
  // Without y, (3, 5, 0) is (3, 0, 0) and x becomes 1; with y kept it would be about 0.51.
  EXPECT_FLOAT_EQ(p.heading.value.x, 1.0f);
  EXPECT_EQ(p.heading.value.y, 0.0f);
  EXPECT_EQ(p.heading.target.x, p.heading.value.x);
  VEC3 up{0.0f, 2.0f, 0.0f};
  PLAYER_SetHeading(&p, &up);
  EXPECT_FLOAT_EQ(p.heading.value.x, 1.0f) << "too short once the up axis is gone: kept";
}

}  // namespace
