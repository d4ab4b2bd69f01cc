// test-labels: heroair
#include <cmath>

#include <gtest/gtest.h>

#include "CORE/Player/hero_test_world.h"
#include "CORE/Player/player.h"
#include "ENGINE/animation.h"

namespace {

using herotest::HeroWorld;
// Checks states that hold the hero: the bouncy sprout and the turret mount. Apply() requests a
// state and lets PLAYER_ChangeStates() enter it; AnimDone() then sets or clears the done flag by
// hand, so that no animation time has to pass before an update moves on. Bounce() joins these into
// one whole bounce, and the hero's bounceCount carries over to the next.
constexpr uint32_t kCross = 0x4000;

class HeroHeld : public HeroWorld {
 protected:
  Player& OnSprout() {
    colw::Mesh m;
    AddFlat(&m, 0.0f, -50, -50, 50, 50, herotest::kPlain);
    UseWorld(m);
    Player& p = Hero();
    ANIM_InitMixer(&mixer_);
    // AnimDone() writes to slot 0, so that slot has to be the primary track.
    mixer_.primary = &mixer_.trackSlots[0];
    moby_.mixer = &mixer_;
    p.floorObject = &sprout_;
    return p;
  }
  void Apply(Player& p, int32_t s) {
    p.requestedState = int16_t(s);
    PLAYER_ChangeStates(&p);
  }
  void AnimDone(bool done) {
    if (done) mixer_.trackSlots[0].flags |= ANIM_TRACK_DONE;
    else mixer_.trackSlots[0].flags &= ~uint32_t(ANIM_TRACK_DONE);
  }
  // One bounce left to run its course: the squash, then the release.
  float Bounce(Player& p) {
    Apply(p, 70);
    p.padPressed = 0;
    AnimDone(true);
    PLAYER_UpdateBouncySprout(&p);
    EXPECT_EQ(p.currentAnim, 88);
    // The first update went from the squash to the release, which now needs an end of its own.
    AnimDone(true);
    PLAYER_UpdateBouncySprout(&p);
    EXPECT_EQ(p.requestedState, 71);
    return p.bounceSpeed;
  }
  alignas(16) ANIM_Mixer mixer_{};
  Moby sprout_{};
};

TEST_F(HeroHeld, BouncesRiseOnTheSameSproutAndStayAtTheTop) {
  Player& p = OnSprout();
  const float speeds[] = {0.25f, 0.3333333f, 0.4166667f, 0.4166667f, 0.4166667f};
  // bounceCount picks the speed and then rises, but not past 2: 0, 1, 2, 2, 2.
  for (float want : speeds) EXPECT_FLOAT_EQ(Bounce(p), want);
  // The jump of the bounce takes the speed.
  Apply(p, 71);
  EXPECT_FLOAT_EQ(p.velocity.y, 0.4166667f);
  EXPECT_EQ(p.jumpHoldDelay, 5);
  EXPECT_EQ(p.doubleJumpWindow, 15);
  // Another sprout: the landing starts the count again.
  p.bounceCount = 0;
  EXPECT_FLOAT_EQ(Bounce(p), 0.25f);
}

TEST_F(HeroHeld, CrossDuringTheSquashReleasesAtOnceAtTheTopSpeed) {
  Player& p = OnSprout();
  Apply(p, 70);
  EXPECT_EQ(p.currentAnim, 86);
  // With the squash unfinished, only the button can bring on the release.
  AnimDone(false);
  calls_.names.clear();
  p.padPressed = kCross;
  PLAYER_UpdateBouncySprout(&p);
  EXPECT_EQ(p.currentAnim, 88) << "the release blends in";
  EXPECT_FLOAT_EQ(p.bounceSpeed, 0.4166667f);
  EXPECT_EQ(p.bounceCount, 2);
  // A second press changes nothing.
  p.bounceCount = 1;
  // The button still reads as pressed, but a bounce speed is already chosen; otherwise the count
  // would go back to 2.
  PLAYER_UpdateBouncySprout(&p);
  EXPECT_EQ(p.bounceCount, 1);
  EXPECT_EQ(p.requestedState, -1);
  AnimDone(true);
  PLAYER_UpdateBouncySprout(&p);
  EXPECT_EQ(p.requestedState, 71);
  EXPECT_FLOAT_EQ(p.bounceSpeed, 0.4166667f);
  EXPECT_EQ(p.bounceCount, 1) << "a chosen speed is not counted again";
}

TEST_F(HeroHeld, TheLevel8CounterCountsOnlyInARunningChallenge) {
  // The counter is a static of the player code, not part of the hero. The zeros below need it to
  // be 0 on entry, and the clear at the end leaves it so.
  Player& p = OnSprout();
  p.levelStats[0] = 0;
  EXPECT_EQ(PLAYER_CountBounce(&p, 8, false), 0) << "no challenge";
  p.levelStats[0] = 64;
  EXPECT_EQ(PLAYER_CountBounce(&p, 8, false), 0) << "not a challenge";
  p.levelStats[0] = 5;
  EXPECT_EQ(PLAYER_CountBounce(&p, 6, false), 0) << "another level";
  EXPECT_EQ(PLAYER_CountBounce(&p, 8, false), 1);
  EXPECT_EQ(PLAYER_CountBounce(&p, 8, false), 2);
  EXPECT_EQ(PLAYER_CountBounce(&p, 8, true), 0);
}

TEST_F(HeroHeld, TurretMountSeatsAtTheAnimationsEndAndThePresentationRunsNothing) {
  colw::Mesh m;
  AddFlat(&m, 0.0f, -50, -50, 50, 50, herotest::kPlain);
  m.AddBox({0.2f, -1.0f, -5.0f}, {2.0f, 3.0f, 5.0f}, herotest::Id(herotest::kPlain));
  UseWorld(m);
  Player& p = Hero();
  ANIM_InitMixer(&mixer_);
  mixer_.primary = &mixer_.trackSlots[0];
  moby_.mixer = &mixer_;
  Apply(p, 39);
  AnimDone(false);
  PLAYER_UpdatePass(&p, 1.0f / 30.0f);
  EXPECT_EQ(p.state, 39);
  AnimDone(true);
  PLAYER_UpdatePass(&p, 1.0f / 30.0f);
  EXPECT_EQ(p.state, 38);
  // 67 runs no update at all: the hero inside the wall is not pushed out.
  Apply(p, 67);
  // The box face is at 0.2. A body radius of 0.4 would need x = -0.2, a push of 0.3, well over the
  // 0.1 asked for at the end.
  p.matrix.row[3].x = 0.1f;
  const float x = p.matrix.row[3].x;
  PLAYER_UpdateState(&p);
  EXPECT_EQ(p.matrix.row[3].x, x);
  // Set directly, so that no state entry can move the hero and only the update differs.
  p.state = 38;
  PLAYER_UpdateState(&p);
  EXPECT_GT(std::fabs(p.matrix.row[3].x - x), 0.1f) << "38 runs the default update";
}

}  // namespace
