// test-labels: herobody
#include <gtest/gtest.h>

#include "CORE/Player/hero_test_world.h"
#include "CORE/Player/player.h"
#include "ENGINE/animation.h"

namespace {

using herotest::HeroWorld;

// Runs the overlay animation against a real mixer and checks what reaches its track and its layer.
// Bound() links moby, type, form and animation set, so that an animation id leads to an entry of
// anims_; a test then names the wanted animation and calls Pass() for each simulated pass. Track
// time and fader are overwritten by hand to place a test at a chosen moment or to make a later
// change visible.
class HeroOverlay : public HeroWorld {
 protected:
  // A hero moby with a mixer and three one-second animations, its overlay layer on bone set 52.
  Player& Bound() {
    Player& p = Hero();
    for (ANIM_Animation& a : anims_) a = ANIM_Animation{}, a.duration = 1.0f;
    set_.animations = anims_;
    set_.count = 3;
    form_.animSet = &set_;
    type_.forms = &form_;
    type_.formCount = 1;
    moby_.type = &type_;
    ANIM_InitMixer(&mixer_);
    moby_.mixer = &mixer_;
    // The mixer must be on the moby by now, because attaching pushes the layer onto it.
    PLAYER_AttachOverlayAnim(&p, 52);
    return p;
  }
  void Pass(Player& p, bool hold) {
    // The update consumes the hold, so it has to be given again before each pass that should keep
    // the overlay.
    if (hold) PLAYER_HoldOverlayAnim(&p);
    PLAYER_UpdateOverlayAnim(&p, false);
  }
  // The slot PLAYER_UpdateOverlayAnim puts its animation in.
  ANIM_Track* Track() { return &mixer_.trackSlots[2]; }
  ANIM_Animation anims_[3]{};
  ANIM_AnimationSet set_{};
  MobyForm form_{};
  MobyType type_{};
  alignas(16) ANIM_Mixer mixer_{};
};

// The id read back is that of the track slot the hero moby's flag 0x100 chooses: the slot its
// newest animation went to, as the grind's spark test reads the lock animation there.
TEST_F(HeroOverlay, TheOverlayIdIsTheAnimationOfTheChosenTrackSlot) {
  Player& p = Bound();
  mixer_.trackSlots[0].animation = &anims_[1];
  mixer_.trackSlots[1].animation = &anims_[2];
  struct Row {
    uint32_t flags;
    int32_t id;
  };
  for (const Row& r : {Row{0, 1}, Row{MOBY_FLAG_TRACK_SLOT, 2}}) {
    moby_.flags = r.flags;
    EXPECT_EQ(PLAYER_GetOverlayAnim(&p), r.id) << r.flags;
  }
  mixer_.trackSlots[1].animation = nullptr;
  EXPECT_EQ(PLAYER_GetOverlayAnim(&p), -1) << "an empty slot";
  moby_.mixer = nullptr;
  EXPECT_EQ(PLAYER_GetOverlayAnim(&p), -1) << "no mixer";
}

TEST_F(HeroOverlay, TheSameAnimationAskedEveryPassPlaysOn) {
  Player& p = Bound();
  PLAYER_SetOverlayAnim(&p, 1, PLAYER_OVERLAY_NONE, 52);
  Pass(p, true);
  ASSERT_TRUE(p.overlay.active);
  EXPECT_EQ(Track()->animation, &anims_[1]);
  EXPECT_EQ(p.overlay.layer.track, Track());
  EXPECT_TRUE(Track()->fader.flags & ANIM_FADER_RUNNING) << "blends in";
  EXPECT_FLOAT_EQ(Track()->fader.duration, 0.1f);
  Track()->time = 0.5f;
  for (int i = 0; i < 5; ++i) {
    PLAYER_SetOverlayAnim(&p, 1, PLAYER_OVERLAY_NONE, 52);
    Pass(p, true);
  }
  EXPECT_FLOAT_EQ(Track()->time, 0.5f) << "not restarted";
  // Another animation restarts with a new blend.
  PLAYER_SetOverlayAnim(&p, 2, PLAYER_OVERLAY_NONE, 52);
  Pass(p, true);
  EXPECT_EQ(Track()->animation, &anims_[2]);
  EXPECT_EQ(Track()->time, 0.0f);
}

TEST_F(HeroOverlay, HoldingWithNoneWantedFadesOutLikeNotHolding) {
  for (bool hold : {false, true}) {
    Player& p = Bound();
    PLAYER_SetOverlayAnim(&p, 1, PLAYER_OVERLAY_NONE, 52);
    Pass(p, true);
    // Wipes the blend-in of the first pass, so the flags read below can only come from the
    // fade-out.
    Track()->fader = ANIM_Fader{};
    if (hold) PLAYER_SetOverlayAnim(&p, PLAYER_OVERLAY_NONE, PLAYER_OVERLAY_NONE, 52);
    Pass(p, hold);
    EXPECT_FALSE(p.overlay.active) << hold;
    EXPECT_TRUE(Track()->fader.flags & ANIM_FADER_FADE_OUT) << hold;
    EXPECT_FLOAT_EQ(Track()->fader.duration, 0.1f) << hold;
    EXPECT_EQ(p.overlay.wanted, PLAYER_OVERLAY_NONE);
    // Nothing more happens once it is out.
    Track()->fader = ANIM_Fader{};
    // With active already 0, neither branch of the update runs.
    Pass(p, false);
    EXPECT_EQ(Track()->fader.flags, 0u);
    // The second round needs a new world; the SetUp() after this is paired with the TearDown()
    // gtest runs at the end.
    TearDown();
    SetUp();
  }
}

TEST_F(HeroOverlay, ABoneSetChangeRebuildsTheLayerAndRestarts) {
  Player& p = Bound();
  PLAYER_SetOverlayAnim(&p, 1, PLAYER_OVERLAY_NONE, 52);
  Pass(p, true);
  Track()->time = 0.4f;
  ASSERT_EQ(mixer_.secondaryCount, 1);
  // The animation stays 1 and only the bone set differs, so that alone must cause the restart.
  PLAYER_SetOverlayAnim(&p, 1, PLAYER_OVERLAY_NONE, 2);
  Pass(p, true);
  EXPECT_EQ(p.overlay.boneSet, 2);
  EXPECT_EQ(p.overlay.layer.rootJoint, 2);
  EXPECT_EQ(mixer_.secondaryCount, 1) << "the old layer is removed";
  EXPECT_EQ(mixer_.secondaries[0], &p.overlay.layer);
  EXPECT_EQ(Track()->time, 0.0f) << "restarted";
}

TEST_F(HeroOverlay, AChainedFollowUpStartsWithoutABlend) {
  Player& p = Bound();
  PLAYER_SetOverlayAnim(&p, 1, 2, 52);
  Pass(p, true);
  Track()->time = 0.5f;
  // The wanted animation outlives a held pass, so holding is enough here without asking again.
  Pass(p, true);
  EXPECT_EQ(p.overlay.anim, 1) << "not yet at its end";
  // At a mixer rate of 1 a pass adds 1/30: 0.97 + 0.033 passes the duration of 1, while 0.5 +
  // 0.033 did not.
  Track()->time = 0.97f;  // ends within this pass
  Pass(p, true);
  EXPECT_EQ(p.overlay.anim, 2);
  EXPECT_EQ(p.overlay.next, PLAYER_OVERLAY_NONE);
  EXPECT_EQ(Track()->animation, &anims_[2]);
  EXPECT_FLOAT_EQ(Track()->weight, -1.0f) << "full weight at once";
  EXPECT_FALSE(Track()->fader.flags & ANIM_FADER_RUNNING);
}

}  // namespace
