// test-labels: levelmedia pickups
// The armor pickup: which pieces are created, the driver that hides and carries one, the pick-up
// scene along the hero's animation, the alternate character's touch, and the six piece types.
#include "MOBYS/ArmorPickup/ArmorPickup.h"

#include <gtest/gtest.h>

#include <cmath>

#include "CORE/Player/armor.h"
#include "CORE/gamestate_accessors.h"
#include "CORE/gamestate_block.h"
#include "MOBYS/scene_pickup_test_rig.h"
#include "SHARED/error_capture.h"

namespace {

using scenetest::SceneRig;

constexpr Signature kChest = 0xFBE89F1A;   // armor piece entry 0
constexpr Signature kEighth = 0x4F87D775;  // entry 8
constexpr Signature kPlain = 0x00C0FFEE;   // no armor piece

class ArmorPickups : public SceneRig {
 protected:
  ArmorPickups() : SceneRig(&ArmorPickup_Class, 2, 3) {
    type_->forms[0].name = kChest;
    type_->forms[1].name = kEighth;
    type_->forms[2].name = kPlain;
  }
  ArmorPickupPvars* P(int i = 0) { return static_cast<ArmorPickupPvars*>(M(i)->pvars); }
  void Place(int i, uint8_t form, float x, float z) {
    M(i)->matrix = MATRIX4{};
    M(i)->matrix.m[0] = M(i)->matrix.m[5] = M(i)->matrix.m[10] = M(i)->matrix.m[15] = 1.0f;
    MobyTestWorld::Place(M(i), 0x900 + uint32_t(i), x, 0, z);
    M(i)->form = form;
    M(i)->state = 0;
    M(i)->flags &= ~uint32_t(MOBY_FLAG_HIDDEN);
    *P(i) = ArmorPickupPvars{};
    P(i)->camera.dist = 3.0f;
  }
  template <class L>
  L Link(const void* p) {
    return reinterpret_cast<L>(uintptr_t(world_.OffsetOf(p)));
  }
  void Frame(int i = 0) { ArmorPickup_Update(M(i), 1.0f / 30.0f); }
};

TEST_F(ArmorPickups, OwnedPiecesAndPiecesForMorePlaythroughsAreNotCreated) {
  ARMOR_UnlockPiece(0);
  struct Case {
    uint8_t form;
    bool owned;
    uint32_t playthroughs, required;
    int32_t result;
    int severity;
    const char* text;
  } cases[] = {
      {2, false, 0, 0, 0, ERR_FATAL,
       "<0x00000900> has a form named <0x00C0FFEE> (Signature 0x00c0ffee), which is not included in the ArmorPickup "
       "type list"},
      {0, true, 0, 0, -1, ERR_WARNING,
       "<0x00000900> has a form named <0xFBE89F1A> (Signature 0xfbe89f1a), which is already owned by the player. Not "
       "creating the moby."},
      {1, false, 1, 2, -1, ERR_WARNING,
       "<0x00000900> has a form named <0x4F87D775> (Signature 0x4f87d775), and you have not won the game enough times "
       "to see it. Not creating the moby."},
      // Unsigned: a requirement of 2^31 is not met by 5.
      {1, false, 5, 0x80000000u, -1, ERR_WARNING,
       "<0x00000900> has a form named <0x4F87D775> (Signature 0x4f87d775), and you have not won the game enough times "
       "to see it. Not creating the moby."},
      {1, false, 2, 2, 1, 0, nullptr},
      {1, false, 0, 0, 1, 0, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.required);
    Place(0, c.form, 2, 0);
    block->playthroughs = c.playthroughs;
    P()->playthroughReq = c.required;
    ErrCapture reports;
    EXPECT_EQ(ArmorPickup_Init(M()), c.result);
    if (c.text) {
      ASSERT_EQ(reports.all().size(), 1u);
      EXPECT_EQ(reports.all()[0].first, c.severity);
      EXPECT_EQ(reports.Text(0), c.text);
    } else {
      EXPECT_TRUE(reports.all().empty());
      EXPECT_EQ(M()->unk46, 8) << "the piece entry";
      EXPECT_EQ(M()->updateDistance, 40);
      EXPECT_FLOAT_EQ(M()->matrix.m[0], 1.5f) << "drawn at 1.5 times its size";
      EXPECT_FLOAT_EQ(M()->matrix.m[12], 2.0f);
    }
  }
}

// Hidden and out of reach while its driver's state is 0; seen once the driver moves on, following
// the driver.
TEST_F(ArmorPickups, ADriverInStateZeroHidesThePickupWhichThenFollowsIt) {
  MobyTestWorld::Place(Driver(), 0x800, 5, 0, 0);
  Driver()->state = 0;
  Place(0, 0, 5, 1);
  P()->driver = Link<MobyLink>(Driver());
  ASSERT_EQ(ArmorPickup_Init(M()), 1);
  EXPECT_TRUE(M()->flags & MOBY_FLAG_HIDDEN);
  lotest::PlaceHero(5, 0, 1);
  Frame();
  EXPECT_TRUE(M()->flags & MOBY_FLAG_HIDDEN);
  EXPECT_EQ(M()->state, ARMORPICKUP_WAITING) << "not collected while hidden";
  EXPECT_FALSE(Pushed());
  lotest::PlaceHero(30, 0, 30);
  Driver()->state = 1;
  Driver()->matrix.m[12] = 8;
  Frame();
  EXPECT_FALSE(M()->flags & MOBY_FLAG_HIDDEN);
  EXPECT_FLOAT_EQ(M()->matrix.m[12], 8.0f);
  Driver()->matrix.m[14] = -2;
  Frame();
  EXPECT_FLOAT_EQ(M()->matrix.m[14], -1.0f);
}

TEST_F(ArmorPickups, TheSceneUnlocksAndWearsThePieceNamesItAndSaves) {
  // The scene's placement: a moby facing +x at (4, 0, 0).
  MobyTestWorld::Place(Driver(), 0x800, 4, 0, 0);
  Driver()->matrix.m[0] = 0, Driver()->matrix.m[2] = -1, Driver()->matrix.m[8] = 1, Driver()->matrix.m[10] = 0;
  Place(0, 0, 2, 2);
  P()->playerMatrix = Link<MobyLink>(Driver());
  ASSERT_EQ(ArmorPickup_Init(M()), 1);
  lotest::PlaceHero(2.5f, 0, 3);
  Frame();
  ASSERT_EQ(M()->state, ARMORPICKUP_PICKING_UP);
  EXPECT_EQ(ArmorPickup_Current(), M());
  EXPECT_EQ(heroObject.state, 67);
  EXPECT_EQ(heroObject.requestedState, 67);
  EXPECT_EQ(heroObject.weapon.switchState, 12) << "the weapon put away";
  EXPECT_FALSE(MOBY_IsEnemyUpdateOn());
  EXPECT_TRUE(Pushed());
  EXPECT_EQ(mixer_.postPoseHook, ArmorPickup_AnimEvent);
  EXPECT_EQ(mixer_.primary->animation, &anims_[81]);
  // Upright at unit size, facing +x, 0.6 in front of the placement and 0.15 up; the hero on it.
  EXPECT_NEAR(M()->matrix.m[8], 1.0f, 1e-5f);
  EXPECT_NEAR(M()->matrix.m[5], 1.0f, 1e-5f);
  EXPECT_NEAR(M()->matrix.m[12], 4.6f, 1e-5f);
  EXPECT_NEAR(M()->matrix.m[13], 0.15f, 1e-5f);
  EXPECT_NEAR(heroObject.matrix.m[12], 4.0f, 1e-5f);
  EXPECT_NEAR(heroObject.matrix.m[8], 1.0f, 1e-5f);

  // The hand: tracked above 0.46666667 s only; the first call takes its place, later ones move the
  // piece by its second component along the hero's up row and its first along his forward row.
  At(0.46666667f);
  Hand(0.1f, 1.0f, 0.0f);
  ArmorPickup_AnimEvent(Body());
  At(0.5f);
  ArmorPickup_AnimEvent(Body());
  EXPECT_NEAR(M()->matrix.m[12], 4.6f, 1e-5f);
  At(1.0f);
  Hand(0.3f, 1.5f, 0.0f);
  ArmorPickup_AnimEvent(Body());
  EXPECT_NEAR(M()->matrix.m[13], 0.65f, 1e-5f);
  EXPECT_NEAR(M()->matrix.m[12], 4.8f, 1e-5f);
  At(1.2333333f);
  Hand(0.9f, 1.5f, 0.0f);
  ArmorPickup_AnimEvent(Body());
  EXPECT_NEAR(M()->matrix.m[12], 4.8f, 1e-5f) << "the hand is let go";
  EXPECT_EQ(scenetest::OwnHookCalls(), 4);

  At(2.7f);
  Frame();
  EXPECT_FALSE(M()->flags & MOBY_FLAG_ACTIVE);
  EXPECT_TRUE(ARMOR_IsPieceUnlocked(0));
  EXPECT_EQ(ARMOR_GetWornSet(0), 1) << "worn";
  EXPECT_STREQ(ArmorPickup_LastText(), "Found the Tyhrranoid Chestplate");
  EXPECT_STREQ(HUD_OneLinerView().text, "Found the Tyhrranoid Chestplate");
  EXPECT_EQ(HUD_OneLinerView().displayFrames, 90);
  EXPECT_TRUE(SAVE_IsPending());
  EXPECT_TRUE(MOBY_IsEnemyUpdateOn());
  EXPECT_FALSE(Pushed());
  EXPECT_EQ(heroObject.state, 0);
  EXPECT_NE(heroObject.weapon.switchState, 12) << "the wrench taken out";
  EXPECT_EQ(mixer_.postPoseHook, scenetest::OwnHook);
  EXPECT_EQ(ArmorPickup_Current(), nullptr);
}

// Entry 8 sits at its own height in the scene, 0.2 back; in gripboots the hero is not moved and
// goes back to the boots; the alternate character takes a piece on touch, without a scene.
TEST_F(ArmorPickups, EntryEightGripbootsAndTheAlternateCharacter) {
  Place(0, 1, 0, 0);
  ASSERT_EQ(ArmorPickup_Init(M()), 1);
  lotest::PlaceHero(0, 0, 0.5f);
  Frame();
  EXPECT_NEAR(M()->matrix.m[13], 27.861f, 1e-4f);
  EXPECT_NEAR(M()->matrix.m[14], 0.4f, 1e-5f);
  At(2.7f);
  Frame();
  ASSERT_FALSE(M()->flags & MOBY_FLAG_ACTIVE);

  Place(1, 0, 10, 0);
  P(1)->gripboots = 1;
  ASSERT_EQ(ArmorPickup_Init(M(1)), 1);
  lotest::PlaceHero(10, 0, 0.5f);
  mixer_.flags = ANIM_MIX_NOT_DRAWN;  // the blend snaps
  Frame(1);
  ASSERT_EQ(M(1)->state, ARMORPICKUP_PICKING_UP);
  EXPECT_FALSE(Pushed());
  EXPECT_NEAR(heroObject.matrix.m[14], 0.5f, 1e-5f) << "not moved";
  At(2.7f);
  Frame(1);
  EXPECT_FALSE(M(1)->flags & MOBY_FLAG_ACTIVE);
  EXPECT_EQ(heroObject.state, 31);

  GS_GetBlock()->armorUnlock[0] = 0;
  Place(1, 0, 10, 0);
  ASSERT_EQ(ArmorPickup_Init(M(1)), 1);
  heroObject.state = 57;
  Frame(1);
  EXPECT_FALSE(M(1)->flags & MOBY_FLAG_ACTIVE);
  EXPECT_TRUE(ARMOR_IsPieceUnlocked(0));
  EXPECT_EQ(heroObject.state, 57);
  EXPECT_FALSE(Pushed());
  EXPECT_TRUE(MOBY_IsEnemyUpdateOn());
}

// The pieces the hero wears: their names, pvars and a private word for their owner.
TEST(ArmorPieceTypes, SixTypesInTheMobyTable) {
  const MobyClass* pieces[] = {&ArmorTorso_Class, &ArmorHelmet_Class, &ArmorLeftHand_Class, &ArmorRightHand_Class,
                               &ArmorLeftFoot_Class, &ArmorRightFoot_Class};
  for (const MobyClass* c : pieces) {
    SCOPED_TRACE(c->name);
    EXPECT_EQ(MOBY_FindClass(SIG_CalcCaseInsensitiveSignature(c->name)), c);
    EXPECT_EQ(c->privateSize, 4u);
    EXPECT_EQ(c->damage, nullptr);
    Moby m{};
    EXPECT_EQ(c->init(&m), 1);
  }
  EXPECT_EQ(ArmorLeftHand_Class.pvarsSize, 16u);
  EXPECT_STREQ(ArmorRightHand_Class.pvarsText, "u32 pad[ 4 ];");
  EXPECT_EQ(ArmorTorso_Class.pvarsText, nullptr);
  EXPECT_EQ(MOBY_FindClass(SIG_CalcCaseInsensitiveSignature("ArmorPickup")), &ArmorPickup_Class);
}

}  // namespace
