// test-labels: herobody
#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "CORE/Player/hero_test_world.h"
#include "CORE/Player/player.h"
#include "ENGINE/anim_skeleton.h"
#include "ENGINE/animation.h"
#include "SHARED/signature.h"

namespace {

using herotest::HeroWorld;

uint16_t Mask(const Moby& m) { return uint16_t(m.drawWord & 0xFFFFu); }

class HeroAttach : public HeroWorld {
 protected:
  void SetUp() override {
    HeroWorld::SetUp();
    CALL_Recorder = Record;
    gripForm_.name = SIG_CalcCaseInsensitiveSignature("gripboots");
    gripType_.forms = &gripForm_;
    gripType_.formCount = 1;
  }
  void TearDown() override {
    ANIM_SetSkeleton(nullptr);
    HeroWorld::TearDown();
  }
  static int32_t Record(const char*, int32_t, int32_t, int32_t) { return 0; }
  // A skeleton with every joint the hero places things on, its palette filled with distinct poses.
  void Posed(Player& p) {
    static ANIM_JointTransform bind[105];
    skeleton_ = ANIM_Skeleton{};
    skeleton_.bindPose = bind;
    skeleton_.jointCount = 105;
    ANIM_SetSkeleton(&skeleton_);
    for (int j = 0; j < 105; ++j) {
      ANIM_Palette[j] = MATRIX4{};
      ANIM_Palette[j].m[0] = ANIM_Palette[j].m[5] = ANIM_Palette[j].m[10] = ANIM_Palette[j].m[15] = 1.0f;
      ANIM_Palette[j].row[3] = VEC4{float(j), 0.5f, -float(j), 1.0f};
    }
    ANIM_InitMixer(&mixer_);
    mixer_.hookData = &p;
    moby_.mixer = &mixer_;
    moby_.matrix = MATRIX4{};
    moby_.matrix.m[0] = moby_.matrix.m[5] = moby_.matrix.m[10] = moby_.matrix.m[15] = 1.0f;
  }
  ANIM_Skeleton skeleton_{};
  alignas(16) ANIM_Mixer mixer_{};
  Moby torso_{}, boots_{}, leftHand_{}, rightHand_{}, pack_{}, rotor_{}, weapon_{};
  MobyForm gripForm_{};
  MobyType gripType_{};
};

TEST_F(HeroAttach, ArmorDrawFlagsOfTorsoAndBoots) {
  Player& p = Hero();
  // Torso armor over ordinary boots: the torso hides its own legs part instead of the hero's.
  p.armor[4] = &boots_;
  p.armor[0] = &torso_;
  PLAYER_SetArmorDrawFlags(&p, 0, true);
  EXPECT_EQ(p.armorDrawFlags & 0x28, 0x08);
  EXPECT_EQ(Mask(torso_) & 0x2, 0x2);
  EXPECT_EQ(Mask(moby_), p.armorDrawFlags) << "copied into the hero's part mask";
  // Boots removed under torso armor clear the torso's bit.
  p.armor[4] = nullptr;
  PLAYER_SetArmorDrawFlags(&p, 4, false);
  EXPECT_EQ(Mask(torso_) & 0x2, 0);
  // With gripboots the hero's lower body is covered.
  p.armorDrawFlags = 0;
  torso_.drawWord = 0;
  boots_.type = &gripType_;
  p.armor[4] = &boots_;
  ASSERT_TRUE(PLAYER_HasSpecialBoots(&p));
  PLAYER_SetArmorDrawFlags(&p, 0, true);
  EXPECT_EQ(p.armorDrawFlags & 0x28, 0x28);
  EXPECT_EQ(Mask(torso_) & 0x2, 0);
  // With flags 0x40000 the hero's mask keeps its value.
  moby_.drawWord = 0x1234;
  p.flags |= PF_NO_ARMOR_MIRROR;
  PLAYER_SetArmorDrawFlags(&p, 1, true);
  EXPECT_TRUE(p.armorDrawFlags & 0x10);
  EXPECT_EQ(Mask(moby_), 0x1234);
}

TEST_F(HeroAttach, HidingTheWeaponHandTouchesOnlyTheRightHandArmor) {
  Player& p = Hero();
  p.armor[2] = &leftHand_;
  p.armor[3] = &rightHand_;
  moby_.drawWord = 0;
  EXPECT_TRUE(PLAYER_SetSubMobyHidden(&p, false));
  EXPECT_EQ(Mask(rightHand_), 0x1);
  EXPECT_EQ(Mask(leftHand_), 0);
  EXPECT_EQ(Mask(moby_), 0);
  EXPECT_TRUE(PLAYER_SetSubMobyHidden(&p, true));
  EXPECT_EQ(Mask(rightHand_), 0);
  p.armor[2] = p.armor[3] = nullptr;
  EXPECT_FALSE(PLAYER_SetSubMobyHidden(&p, false));
  EXPECT_EQ(Mask(moby_), 0x40) << "the hero's own hand";
  p.firstPerson.viewMode = 2;
  moby_.drawWord = 0;
  EXPECT_TRUE(PLAYER_SetSubMobyHidden(&p, false));
  EXPECT_EQ(Mask(moby_), 0) << "nothing in the first-person view";
}

// The game state's armor-hide byte takes the worn armor and the level hero's part mask off every
// frame, but never in the first-person view, where the armor belongs to the view's own hiding.
TEST_F(HeroAttach, TheArmorHideByteHidesTheWornArmorOutsideTheFirstPersonView) {
  Player& p = Hero();
  Moby levelHero{};
  p.levelHeroMoby = &levelHero;
  p.armor[0] = &torso_;
  p.armor[4] = &boots_;
  struct Row {
    uint8_t hideByte;
    int32_t viewMode;
    bool hidden;
  };
  for (const Row& r : {Row{0, 0, false}, Row{1, 0, true}, Row{1, 2, false}}) {
    torso_.flags = boots_.flags = 0;
    levelHero.drawWord = 0x7FFF1234;
    block_->armorHidden = r.hideByte;
    p.firstPerson.viewMode = r.viewMode;
    PLAYER_PreUpdate(&p);
    const std::string row = "byte " + std::to_string(r.hideByte) + ", view " + std::to_string(r.viewMode);
    EXPECT_EQ((torso_.flags & MOBY_FLAG_HIDDEN) != 0, r.hidden) << row;
    EXPECT_EQ((boots_.flags & MOBY_FLAG_HIDDEN) != 0, r.hidden) << row;
    EXPECT_EQ(levelHero.drawWord, r.hidden ? 0x7FFF0000 : 0x7FFF1234) << row << ": only the part mask";
  }
}

TEST_F(HeroAttach, ThePoseCallbackPlacesThePackRotorpackWeaponAndLegs) {
  Player& p = Hero();
  Posed(p);
  p.cogsyPack = &pack_;
  p.rotorpack = &rotor_;
  p.heldWeapon = &weapon_;
  p.flags &= ~uint32_t(PF_NO_HOLD_WEAPON);
  p.weapon.holdFlag = 1;
  p.weapon.holdScale = 2.0f;
  for (int frame = 0; frame < 3; ++frame) {
    moby_.matrix.row[3] = VEC4{float(frame), 1.0f, 2.0f, 1.0f};
    PLAYER_AttachHeldItems(&moby_);
    EXPECT_EQ(std::memcmp(&rotor_.matrix, &pack_.matrix, sizeof(MATRIX4)), 0) << frame;
    EXPECT_FLOAT_EQ(pack_.matrix.row[3].x, 5.0f + float(frame)) << "on the back joint";
  }
  EXPECT_TRUE(p.posedThisFrame);
  // The weapon sits on its hold joint, its rows rescaled to the hold scale.
  int32_t joint = int32_t(weapon_.matrix.row[3].z - 2.0f);
  EXPECT_TRUE(joint == -54 || joint == -55 || joint == -56) << joint;
  for (int r = 0; r < 3; ++r) {
    const VEC4& v = weapon_.matrix.row[r];
    EXPECT_NEAR(std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z), 2.0f, 1e-5f) << r;
  }
  // The legs take their feet from the pose: joint 103 left, 96 right.
  EXPECT_FLOAT_EQ(p.legAdapt[0].footPoint.x, 103.0f + 2.0f);
  EXPECT_FLOAT_EQ(p.legAdapt[1].footPoint.x, 96.0f + 2.0f);
}

TEST_F(HeroAttach, TheFirstPersonViewLeavesTheHerosOwnWeaponInPlace) {
  Player& p = Hero();
  Posed(p);
  p.heldWeapon = &weapon_;
  p.flags &= ~uint32_t(PF_NO_HOLD_WEAPON);
  p.firstPerson.viewMode = 2;
  weapon_.matrix.row[3] = VEC4{-7, -7, -7, 1};
  PLAYER_AttachHeldItems(&moby_);
  EXPECT_EQ(weapon_.matrix.row[3].x, -7.0f);
  // Another Player record is placed.
  static Player other;
  other = p;
  mixer_.hookData = &other;
  PLAYER_AttachHeldItems(&moby_);
  EXPECT_NE(weapon_.matrix.row[3].x, -7.0f);
  // A hidden hero moby places nothing.
  weapon_.matrix.row[3].x = -7.0f;
  moby_.flags |= 0x20;
  PLAYER_AttachHeldItems(&moby_);
  EXPECT_EQ(weapon_.matrix.row[3].x, -7.0f);
}

TEST_F(HeroAttach, SkinnedAttachmentsCopyTheHerosPoseAndPoseFromTheCopy) {
  Player& p = Hero();
  ANIM_InitMixer(&mixer_);
  mixer_.hookData = &p;
  moby_.mixer = &mixer_;
  // A skinned weapon and a skinned helmet of four joints driven by hero joints 10 to 13.
  static uint8_t bones[4] = {10, 11, 12, 13};
  static ANIM_JointTransform bind[4];
  static ANIM_Skeleton skin{};
  skin.jointCount = 4;
  skin.boneList = bones;
  skin.bindPose = bind;
  static ANIM_Skeleton* lods[6] = {&skin, &skin, &skin, &skin, &skin, &skin};
  alignas(16) static ANIM_Mixer weaponMixer{}, helmetMixer{};
  Moby helmet{};
  for (ANIM_Mixer* m : {&weaponMixer, &helmetMixer}) {
    ANIM_InitMixer(m);
    m->trackSlots[0].skeletons = lods;
  }
  weapon_.mixer = &weaponMixer;
  helmet.mixer = &helmetMixer;
  p.heldWeapon = &weapon_;
  p.weapon.visible = 1;
  p.armor[1] = &helmet;
  for (int j = 10; j < 14; ++j) ANIM_Pose[j].translation = VEC4{float(j), 0, 0, 0};
  EXPECT_EQ(PLAYER_AttachedAnimCallback(&moby_), 1);
  EXPECT_EQ(weaponMixer.poseHook, &PLAYER_HeldWeaponJointCallback);
  EXPECT_EQ(helmetMixer.poseHook, &PLAYER_GetArmorBoneMatrix);
  EXPECT_EQ(p.heldWeaponJoints[0].translation.x, 0.0f) << "the first two are the identity";
  EXPECT_EQ(p.heldWeaponJoints[1].rotation.w, 1.0f);
  EXPECT_EQ(p.heldWeaponJoints[2].translation.x, 12.0f);
  EXPECT_EQ(p.armorJoints[1][3].translation.x, 13.0f);
  // A weapon put away is left alone.
  weaponMixer.poseHook = nullptr;
  p.weapon.visible = 0;
  PLAYER_AttachedAnimCallback(&moby_);
  EXPECT_EQ(weaponMixer.poseHook, nullptr);
  // Without a Player in the hero's mixer nothing is shared.
  mixer_.hookData = nullptr;
  EXPECT_EQ(PLAYER_AttachedAnimCallback(&moby_), 0);
}

TEST_F(HeroAttach, ReleasedBackItemsAreShownAndTheirSlotsCleared) {
  Player& p = Hero();
  Moby a{}, b{};
  a.flags = b.flags = 0x20;
  p.backItemA = &a;
  p.backItemB = &b;
  PLAYER_ReleaseBackItemA(&p);
  PLAYER_ReleaseBackItemB(&p);
  EXPECT_EQ(p.backItemA, nullptr);
  EXPECT_EQ(p.backItemB, nullptr);
  EXPECT_EQ(a.flags & 0x20, 0u);
  EXPECT_EQ(b.flags & 0x20, 0u);
  PLAYER_ReleaseBackItemC(&p);  // an empty slot: nothing to do
  EXPECT_EQ(p.backItemC, nullptr);
}

}  // namespace
