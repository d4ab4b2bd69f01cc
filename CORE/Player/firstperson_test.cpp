// test-labels: firstperson herospecial
#include "CORE/Player/firstperson.h"

#include <cmath>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "CORE/Player/hero_test_world.h"
#include "CORE/Player/player.h"
#include "ENGINE/camera.h"
#include "ENGINE/follow_camera.h"
#include "SHARED/rotation.h"

namespace {

using herotest::HeroWorld;
constexpr uint32_t kToggle = 0x1;
// In radians, these are -65 and +55 degrees. A stick held at +1 turns the pitch down to the lower
// limit, and one held at -1 up to the higher one.
constexpr float kPitchMin = -1.134464f, kPitchMax = 0.9599311f;

// Gives each test a flat floor at y 0 and a freshly initialised camera module, so that no camera
// mode is carried over from the test before.
class FirstPerson : public HeroWorld {
 protected:
  void SetUp() override {
    HeroWorld::SetUp();
    CAM_StaticInit();
    CAM_Init();
    colw::Mesh m;
    AddFlat(&m, 0.0f, -50, -50, 50, 50, herotest::kPlain);
    UseWorld(m);
  }
  // A camera record on stack 0: 3 behind and 2 above the origin, looking along +z.
  void Camera(const VEC3& forward = {0, 0, 1}) {
    camera_ = MATRIX4{};
    // For a forward of (0, 0, 1) this gives side (1, 0, 0) and up (0, 1, 0). A forward along world
    // up makes the cross product zero, so the straight-down test writes its rows itself after this
    // call.
    VEC3 f = V3Normalized(forward), up{0, 1, 0};
    VEC3 side = V3Normalized(V3Cross(up, f));
    up = V3Cross(f, side);
    camera_.row[0] = VEC4{side.x, side.y, side.z, 0};
    camera_.row[1] = VEC4{up.x, up.y, up.z, 0};
    camera_.row[2] = VEC4{f.x, f.y, f.z, 0};
    camera_.row[3] = VEC4{0, 2, -3, 1};
    // The mode is given a pointer, so the record is a fixture member and not a local that would
    // die with this function.
    CAM_SetBaseMode(0, CAM_FixedMode, &camera_);
    CAM_Update();
  }
  // The camera has to be in place before the view opens, because the starting pitch comes from the
  // camera's forward row.
  Player& Open() {
    Player& p = Hero();
    Camera();
    PLAYER_EnterFirstPerson(&p);
    return p;
  }
  // Steps of the view until the mode leaves `mode`; gives their count (at most `most`).
  static int StepsIn(Player& p, int32_t mode, int most = 100) {
    // The step that changes the mode is counted too, so a blend that finishes on the step after
    // its last one gives one more than its length. The bound `most` keeps a mode that stays put
    // from hanging the test.
    int n = 0;
    while (p.firstPerson.viewMode == mode && n < most) {
      FIRSTPERSON_Update(&p, nullptr);
      ++n;
    }
    return n;
  }
  // The button goes up in the held word only after the step, so the view learns of the release on
  // the next step, not in this one.
  static void Press(Player& p) {
    p.padHeld = kToggle;
    FIRSTPERSON_Update(&p, nullptr);
    p.padHeld = 0;
  }
  MATRIX4 camera_{};
};

TEST_F(FirstPerson, EnteringTakesEighteenStepsLeavingNine) {
  Player& p = Open();
  EXPECT_TRUE(PLAYER_InFirstPersonView(&p));
  EXPECT_EQ(PLAYER_IsFreeControl(&p), 1);
  EXPECT_FALSE(PLAYER_InFirstPerson(&p));
  EXPECT_EQ(StepsIn(p, 1), 19) << "18 blend steps, the finish on the next";
  EXPECT_TRUE(PLAYER_InFirstPerson(&p));
  EXPECT_FLOAT_EQ(p.firstPerson.sphereRadius, 0.8f);
  // The gain is the view's radius less the standing one: 0.8 - 0.4 = 0.4.
  EXPECT_NEAR(PLAYER_FirstPersonRadiusGain(&p), 0.4f, 1e-6f);
  EXPECT_FLOAT_EQ(p.firstPerson.crosshairAlpha, 1.0f);
  Press(p);
  EXPECT_EQ(p.firstPerson.viewMode, 3);
  EXPECT_EQ(StepsIn(p, 3), 9) << "leaving: 9 blend steps after the press";
  EXPECT_EQ(p.firstPerson.viewMode, 4);
  EXPECT_FALSE(PLAYER_InFirstPersonView(&p));
  EXPECT_EQ(PLAYER_IsFreeControl(&p), 0);
  // Mode 4 is an exit still pending. The check carries it out, which is what moves the mode on to
  // 5 and starts the camera blend.
  EXPECT_EQ(FIRSTPERSON_CheckExit(&p), 1);
  EXPECT_EQ(p.firstPerson.viewMode, 5);
  EXPECT_EQ(CAM_GetMode(0), CAM_BlendMode) << "the follow camera blends back";
  EXPECT_NEAR(p.firstPerson.cameraBlend.step, -(1.0f / 30.0f) / 0.6f, 1e-7f) << "over 18 frames";
}

TEST_F(FirstPerson, APressInTheFirstHalfOfEnteringEndsItTheSecondHalfIgnoresIt) {
  struct Case {
    int steps;
    // With 18 even steps from 1 to 0, seven steps and the press leave the blend at 1 - 8/18 =
    // 0.56, so the view ends. Eight steps and the press reach the middle and must already count as
    // the second half.
    int32_t mode;
  } cases[] = {{0, 4}, {1, 4}, {7, 4}, {8, 1}, {9, 1}, {17, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.steps);
    Player& p = Open();
    for (int i = 0; i < c.steps; ++i) FIRSTPERSON_Update(&p, nullptr);
    Press(p);  // the step blends first, then reads the button
    const float blend = p.firstPerson.blend;
    EXPECT_EQ(p.firstPerson.viewMode, c.mode) << "blend " << blend;
    EXPECT_EQ(c.mode == 4, blend >= 0.5f) << "blend " << blend;
  }
}

TEST_F(FirstPerson, AHeldToggleActsOnceWithOneLatchForOpeningAndClosing) {
  Player& p = Hero();
  Camera();
  EXPECT_TRUE(PLAYER_CheckFirstPersonButton(&p, kToggle));
  EXPECT_FALSE(PLAYER_CheckFirstPersonButton(&p, kToggle)) << "held";
  PLAYER_EnterFirstPerson(&p);
  p.padHeld = kToggle;  // still held from the opening press
  EXPECT_EQ(StepsIn(p, 1), 19);
  for (int i = 0; i < 30; ++i) FIRSTPERSON_Update(&p, nullptr);
  EXPECT_EQ(p.firstPerson.viewMode, 2) << "the held button does not close the view";
  p.padHeld = 0;
  // This step with the button up releases the latch. Without it the next press would still be
  // taken for the old one being held.
  FIRSTPERSON_Update(&p, nullptr);
  Press(p);
  EXPECT_EQ(p.firstPerson.viewMode, 3);
  // Without a camera record the view is refused.
  Player& q = Hero();
  // Starting the camera module again leaves stack 0 without a camera record, the condition for the
  // refusal.
  CAM_StaticInit();
  CAM_Init();
  EXPECT_EQ(CAM_GetStackCamera(0), nullptr);
  EXPECT_FALSE(PLAYER_CheckFirstPersonButton(&q, kToggle));
  EXPECT_FALSE(PLAYER_CheckFirstPersonButton(&q, 0));
}

TEST_F(FirstPerson, PitchStopsAtItsLimitsAndReleasedInputStopsTheTurnAtOnce) {
  for (float stickY : {1.0f, -1.0f}) {
    SCOPED_TRACE(stickY);
    Player& p = Open();
    StepsIn(p, 1);
    p.stickY = stickY;
    for (int i = 0; i < 200; ++i) FIRSTPERSON_Update(&p, nullptr);
    EXPECT_FLOAT_EQ(p.firstPerson.pitch, stickY > 0 ? kPitchMin : kPitchMax);
    EXPECT_EQ(p.firstPerson.pitchSpeed, 0.0f);
    for (const float x : p.firstPerson.viewMatrix.m) EXPECT_TRUE(std::isfinite(x));
  }
  Player& p = Open();
  StepsIn(p, 1);
  p.stickX = 1.0f;
  for (int i = 0; i < 60; ++i) FIRSTPERSON_Update(&p, nullptr);
  const float top = p.firstPerson.yawSpeed;
  // A quarter turn per second at 60 steps per second, about 0.0262 radians a step.
  EXPECT_NEAR(top, 3.14159265f / 2.0f / 60.0f, 1e-6f) << "the yaw limit";
  p.stickX = 0.0f;
  FIRSTPERSON_Update(&p, nullptr);
  // One step of braking takes 16 pi / 3600 = 0.0140 from 0.0262 and leaves 0.0122. The next step
  // would go below zero, so the speed must stop at exactly 0 and not reverse.
  EXPECT_NEAR(p.firstPerson.yawSpeed, top - 16.0f * 3.14159265f / 3600.0f, 1e-7f);
  FIRSTPERSON_Update(&p, nullptr);
  EXPECT_EQ(p.firstPerson.yawSpeed, 0.0f) << "braked to 0 within the frame's two passes";
  const float yaw = p.firstPerson.yaw;
  FIRSTPERSON_Update(&p, nullptr);
  EXPECT_EQ(p.firstPerson.yaw, yaw);
}

TEST_F(FirstPerson, TheEyeIsLowerInTheAlternateCharacterAndItsOwnStates) {
  for (int16_t state : {0, 33, 57}) {
    Player& p = Open();
    // The state is changed with the view already open, so the eye height has to be picked anew in
    // the step and not kept from the opening.
    p.state = state;
    FIRSTPERSON_Update(&p, nullptr);
    EXPECT_FLOAT_EQ(p.firstPerson.eyePos.y, state == 0 ? 1.1f : 0.6f) << state;
  }
}

TEST_F(FirstPerson, LeavingTurnsTheHeroToTheLookUnlessStillEntering) {
  Player& p = Open();
  const VEC4 before = p.heading.value;
  FIRSTPERSON_Update(&p, nullptr);
  // A sideways look makes a wrong turn visible: if the exit did use it, the heading would become
  // (1, 0, 0).
  p.lookMatrix.row[2] = VEC4{1, 0, 0, 0};
  PLAYER_ExitFirstPerson(&p, 1);
  EXPECT_EQ(p.heading.value.x, before.x) << "left while entering: the old heading";
  EXPECT_EQ(p.heading.value.z, before.z);
  EXPECT_EQ(CAM_GetMode(0), CAM_FollowMode) << "at once";

  Player& q = Open();
  StepsIn(q, 1);
  q.stickX = -1.0f;  // turn the view a quarter to the side
  for (int i = 0; i < 80; ++i) FIRSTPERSON_Update(&q, nullptr);
  PLAYER_BuildLookMatrix(&q);
  EXPECT_EQ(std::memcmp(&q.lookMatrix, &q.firstPerson.weaponMatrix, sizeof(MATRIX4)), 0)
      << "the look matrix is the weapon matrix while the view is on";
  q.lookMatrix.row[2] = q.firstPerson.viewMatrix.row[2];
  // Leaving keeps only the horizontal part of the look, so the expected heading drops y before it
  // is normalised.
  const VEC3 look{q.lookMatrix.row[2].x, 0.0f, q.lookMatrix.row[2].z};
  PLAYER_ExitFirstPerson(&q, 0);
  const VEC3 want = V3Normalized(look);
  EXPECT_NEAR(q.heading.value.x, want.x, 1e-5f);
  EXPECT_NEAR(q.heading.value.z, want.z, 1e-5f);
}

TEST_F(FirstPerson, AForwardRowJustPastUnitLengthGivesAFiniteView) {
  Player& p = Hero();
  Camera({0, -1, 0});
  // An inverse sine or cosine of a value beyond 1 is NaN, and a NaN pitch would spread through the
  // whole view matrix.
  camera_.row[2] = VEC4{0.0f, -1.0000001f, 0.0f, 0.0f};  // rounding past unit length
  camera_.row[0] = VEC4{1, 0, 0, 0};
  camera_.row[1] = VEC4{0, 0, 1, 0};
  PLAYER_EnterFirstPerson(&p);
  EXPECT_TRUE(std::isfinite(p.firstPerson.pitchStart));
  EXPECT_NEAR(p.firstPerson.pitchStart, 3.14159265f / 2.0f, 1e-5f);
  FIRSTPERSON_Update(&p, nullptr);
  for (const float x : p.firstPerson.viewMatrix.m) EXPECT_TRUE(std::isfinite(x));
}

TEST_F(FirstPerson, TintIsTheHitFlashCubedAndTheCrosshairFlashHoldsThePulse) {
  Player& p = Open();
  PLAYER_StartHitFlash(&p);
  // The first step after the hit still shows the full tint; the flash starts to fade on the
  // second.
  FIRSTPERSON_Update(&p, nullptr);
  EXPECT_FLOAT_EQ(p.firstPerson.tintAlpha, 1.0f);
  FIRSTPERSON_Update(&p, nullptr);
  // 1 - 0.0167 / 0.4 = 0.9583, and its cube is 0.880. At that rate the flash lasts 24 steps.
  const float f = 1.0f - (1.0f / 60.0f) / 0.4f;
  EXPECT_NEAR(p.firstPerson.tintAlpha, f * f * f, 1e-6f);
  PLAYER_FlashCrosshair(&p);
  FIRSTPERSON_Update(&p, nullptr);
  EXPECT_FLOAT_EQ(p.firstPerson.crosshairPhase, -3.14159265f);
  for (int i = 0; i < 30; ++i) FIRSTPERSON_Update(&p, nullptr);
  EXPECT_GT(p.firstPerson.crosshairPhase, -3.14159265f) << "the pulse runs once the flash is over";
}

// The held weapon sits in front of the eye; against a wall the spring (0.5, 0.6065307) pushes it
// back by how far its muzzle would reach in, without overshoot.
TEST_F(FirstPerson, TheHeldWeaponIsPushedBackOutOfAWallBySpring) {
  colw::Mesh m;
  AddFlat(&m, 0.0f, -50, -50, 50, 50, herotest::kPlain);
  m.AddQuad({-5, -1, 0.2f}, {5, -1, 0.2f}, {5, 5, 0.2f}, {-5, 5, 0.2f}, herotest::Id(herotest::kPlain));
  UseWorld(m);
  Player& p = Open();
  Moby weapon{};
  p.heldWeapon = &weapon;
  const VEC3 hold{0.0f, 0.0f, 0.0f}, aim{0.0f, 0.0f, 0.0f};
  PLAYER_SetWeaponHold(&p, &hold, &aim, 1, 1.0f, 0.05f, 10.0f);
  // The entering steps run without a weapon, so the push-back spring is still at rest when the
  // loop below starts.
  StepsIn(p, 1);
  std::vector<float> pushes;
  for (int i = 0; i < 40; ++i) {
    FIRSTPERSON_Update(&p, &weapon);
    pushes.push_back(p.firstPerson.pushBack);
  }
  // The eye is at z 0 looking along +z with the forward offset -0.5: the weapon at z -0.5, its
  // muzzle 1.0 on, so its probe (radius 0.05) meets the wall at z 0.2 after 0.65.
  const float blocked = 1.0f - (0.7f - 0.05f);
  // The muzzle reaches 1.0 but only 0.65 is free, so the push settles at 0.35.
  EXPECT_NEAR(pushes.back(), blocked, 1e-3f);
  for (size_t i = 1; i < pushes.size(); ++i) EXPECT_LE(pushes[i - 1], pushes[i] + 1e-6f) << "no overshoot " << i;
  // The first step from rest, worked by hand: x = -b, tmp = 0.5 x, x' = 1.5 x e.
  EXPECT_NEAR(pushes[0], blocked * (1.0f - 1.5f * 0.6065307f), 1e-4f);
  EXPECT_NEAR(weapon.matrix.row[3].z, p.firstPerson.weaponMatrix.row[3].z - pushes.back(), 1e-4f);
}

}  // namespace
