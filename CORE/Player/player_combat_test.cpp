// test-labels: herocombat
#include <cmath>

#include <gtest/gtest.h>

#include "CORE/Player/hero_test_world.h"
#include "CORE/Player/player.h"
#include "CORE/Player/weapon.h"
#include "ENGINE/animation.h"

namespace {

using herotest::HeroWorld;
constexpr uint32_t kSquare = 0x8000;
constexpr float kStep = 1.0f / 30.0f;

// Gives the hero moby a mixer whose track times and done flag the tests set by hand, so each check
// runs at an exact animation time.
class HeroCombat : public HeroWorld {
 protected:
  // A flat floor at height 0 lies under the hero for the ground probes. The primary track is slot
  // 0, the one whose done flag the tests raise.
  Player& Ready() {
    colw::Mesh m;
    AddFlat(&m, 0.0f, -50, -50, 50, 50, herotest::kPlain);
    UseWorld(m);
    Player& p = Hero();
    ANIM_InitMixer(&mixer_);
    mixer_.primary = &mixer_.trackSlots[0];
    moby_.mixer = &mixer_;
    return p;
  }
  // Goes through PLAYER_ChangeStates instead of writing the state, so enter actions run; the combo
  // test depends on that to clear the remembered press.
  void Apply(Player& p, int32_t s) {
    p.requestedState = int16_t(s);
    PLAYER_ChangeStates(&p);
  }
  void At(float t) { mixer_.trackSlots[0].time = mixer_.trackSlots[1].time = t; }
  // Overwrites padPressed every time, so a press lasts for a single pass.
  void Pass(Player& p, uint32_t pressed = 0) {
    p.padPressed = pressed;
    PLAYER_UpdateState(&p);
  }
  alignas(16) ANIM_Mixer mixer_{};
};

TEST_F(HeroCombat, SquareCarriesTheComboOnlyInsideItsWindowAndAfterItsTime) {
  Player& p = Ready();
  Apply(p, 9);
  At(0.75f);
  Pass(p, kSquare);
  EXPECT_EQ(p.requestedState, -1) << "pressed early in the window: not yet";
  EXPECT_NE(p.flags & 0x8000000u, 0u);
  // Exactly the swing's after time. The comparison is strict, so the chain must wait until 0.81.
  At(0.8f);
  Pass(p);
  EXPECT_EQ(p.requestedState, -1);
  At(0.81f);
  Pass(p);
  EXPECT_EQ(p.requestedState, 10);
  // Pressed at 1.1, past the window: ignored.
  Apply(p, 9);
  EXPECT_EQ(p.flags & 0x8000000u, 0u) << "the enter action clears the press";
  At(1.1f);
  Pass(p, kSquare);
  EXPECT_EQ(p.flags & 0x8000000u, 0u);
  EXPECT_EQ(p.requestedState, -1);
  // Swing 3 has no window; its end returns to standing.
  Apply(p, 11);
  // Inside the swing's slow phase, but with next at -1 the press is not even looked at.
  At(0.5f);
  Pass(p, kSquare);
  EXPECT_EQ(p.requestedState, -1);
  mixer_.trackSlots[0].flags |= ANIM_TRACK_DONE;
  Pass(p);
  EXPECT_EQ(p.requestedState, 0);
}

TEST_F(HeroCombat, TheSecondSwingRestartsTheStrikeOnceAfterItsTime) {
  Player& p = Ready();
  Hold(p, 1, 0);
  Apply(p, 10);
  EXPECT_EQ(p.comboHitDone, 0);
  // Just under the threshold of 0.06666667; 0.07 below is just over it.
  At(0.0666f);
  Pass(p);
  EXPECT_EQ(p.comboHitDone, 0);
  At(0.07f);
  Pass(p);
  EXPECT_EQ(p.comboHitDone, 1);
  At(0.1f);
  p.comboHitDone = 1;
  Pass(p);
  EXPECT_EQ(p.comboHitDone, 1);
  // Without a wrench the swing still runs to its end.
  p.heldWeapon = nullptr;
  Apply(p, 9);
  mixer_.trackSlots[0].flags |= ANIM_TRACK_DONE;
  At(1.2f);
  Pass(p);
  EXPECT_EQ(p.requestedState, 0);
}

// (weapon, held state) -> request and the state byte after; later matches replace earlier ones.
TEST_F(HeroCombat, HandshakeRows) {
  // The weapon number is not the hold kind: weapon 18, for example, matches the table row of kind
  // 8.
  struct Case {
    int32_t weapon;
    uint8_t held;
    int32_t request;
    uint8_t heldAfter;
  } cases[] = {
      {2, 4, 23, 0},    // one-handed shot, consumed
      {3, 8, 56, 0},    // two-handed shot
      {3, 9, 62, 0},    // flamethrower stance
      {4, 5, 30, 0},    // glove throw
      {18, 10, 61, 10}, // gadget use, not consumed
      {11, 11, 72, 11}, // the VeruvEvizez stance
      {2, 8, -1, 8},    // another kind's state: nothing
      {1, 4, -1, 4},    // the wrench takes no action
  };
  for (const Case& c : cases) {
    Player& p = Ready();
    Hold(p, c.weapon, c.held);
    // Cleared by hand so that a case expecting -1 proves that nothing was requested.
    p.requestedState = -1;
    PLAYER_ActionRequests(&p, true, false);
    EXPECT_EQ(p.requestedState, c.request) << c.weapon << " " << int(c.held);
    EXPECT_EQ(weapon_.state, c.heldAfter) << c.weapon;
  }
}

TEST_F(HeroCombat, StancesStartAfterTenFramesOrTenPasses) {
  // Weapon 3 loses frameScale per pass, so 10 runs out in 5 passes at 2.0 and in 10 at 1.0. Weapon
  // 11 loses 1 per pass whatever the frame scale, hence 10 passes at 2.0.
  struct Case {
    int32_t weapon;
    float frameScale;
    int passes;
  } cases[] = {{3, 2.0f, 5}, {3, 1.0f, 10}, {11, 2.0f, 10}};
  for (const Case& c : cases) {
    Player& p = Ready();
    Hold(p, c.weapon, 0);
    p.frameScale = c.frameScale;
    for (int pass = 1; pass <= c.passes; ++pass) {
      PLAYER_UpdateWeaponStance(&p);
      if (pass < c.passes) { ASSERT_NE(p.overlay.wanted, 76) << c.weapon << " pass " << pass; }
    }
    EXPECT_EQ(p.stanceRaiseTimer, 0.0f);
    // The pass that brings the timer to 0 still clears the overlay; only the next one asks for 76.
    PLAYER_UpdateWeaponStance(&p);
    EXPECT_EQ(p.overlay.wanted, 76) << c.weapon;
    EXPECT_EQ(p.overlay.wantedBoneSet, 2);
  }
}

TEST_F(HeroCombat, WalkingOffAOneHandedShotWithTheStickBackStrafesWithTheOldFacing) {
  Player& p = Ready();
  Hold(p, 2, 0);
  Apply(p, 23);
  // A copy taken before the update. The stick points along +X, so the comparison below shows that
  // the steering of the pass was undone.
  const VEC4 facing = p.heading.value;
  p.moveAmount = 1.0f;
  p.moveDir = VEC4{1, 0, 0, 0};
  p.stickY = -1.0f;  // pulled back, in either control option
  p.padHeld = 0x40;
  ASSERT_TRUE(PLAYER_PullBack(&p));
  ASSERT_EQ(p.state, 23);
  PLAYER_UpdateWeaponAction(&p);
  EXPECT_EQ(p.requestedState, 52);
  EXPECT_EQ(p.headingSnapCount, 0.0f);
  EXPECT_EQ(p.heading.value.x, facing.x);
  EXPECT_EQ(p.heading.value.z, facing.z);
  // Pushed forward instead: walking.
  p.requestedState = -1;
  p.stickY = 1.0f;
  p.padHeld = 0;
  PLAYER_UpdateWeaponAction(&p);
  EXPECT_EQ(p.requestedState, 2);
}

}  // namespace
