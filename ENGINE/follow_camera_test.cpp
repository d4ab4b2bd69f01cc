// test-labels: camera
#include "ENGINE/follow_camera.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "CORE/cheat.h"
#include "ENGINE/camera.h"
#include "ENGINE/camera_test_world.h"
#include "ENGINE/follow_internal.h"

namespace {

// Plays the follow camera frame by frame against a test world and a scripted pad, then checks the
// state record it leaves behind. Each frame samples the pad, begins the camera frame, hands over
// target and facing, runs the test's own requests and updates the camera last. The end of an
// update puts requests and switches back to their defaults, so a test that needs a lasting setting
// repeats it in every frame. Many tests also write the record through f_ to set up a state
// directly, or place wall meshes in the world for the collision stage.
constexpr float kPi = 3.1415927f;

class Follow : public ::testing::Test {
 protected:
  void SetUp() override {
    game_ = camtest::SetUpGameAndPad();
    camtest::ClearWorld();
    CAM_StaticInit();
    CAM_Reset();
    CAM_InitFollow();
    // Fetched once per test. The pointer stays good across a later static init and push, which
    // FirstFrameAfterAPush checks at its end.
    f_ = CAM_GetFollowState();
  }
  void TearDown() override {
    // The pad source and the world are not part of the fixture object, so they are released here
    // rather than left for the next test.
    plat::CtrlSetLiveSource(nullptr);
    camtest::ClearWorld();
  }
  // One play frame: the pad, the frame's camera start, the owner's requests, then the camera.
  template <typename Requests>
  void Frame(uint32_t held, Requests requests) {
    camtest::SamplePad(held);
    CAM_BeginFrame();
    // No jump and no blend step: the point goes straight into targetTo. Only the first target
    // after a push is treated as a jump by CAM_SetTarget itself.
    CAM_SetTarget(&target_, 0, 0.0f);
    CAM_SetTargetFacing(&facing_);
    // Runs after target and facing, so a request may replace either. Both setters copy their
    // vector, so changing target_ or facing_ inside the callback comes too late for this frame.
    requests();
    CAM_Update();
  }
  void Frame(uint32_t held = 0) {
    Frame(held, [] {});
  }
  void Frames(int n, uint32_t held = 0) {
    for (int i = 0; i < n; ++i) Frame(held);
  }
  // The matrix keeps its axes in rows, so the translation is the fourth row, elements 12 to 14.
  VEC3 Position() const { return VEC3{f_->camera.m[12], f_->camera.m[13], f_->camera.m[14]}; }

  GameStateBlock* game_ = nullptr;
  FollowCamera* f_ = nullptr;
  VEC3 target_{0.0f, 0.0f, 0.0f};
  VEC3 facing_{0.0f, 0.0f, 1.0f};
};

TEST_F(Follow, TuningTableIsConvertedAtStartUp) {
  CAM_ConvertFollowTuning();
  const FollowTuning* t = CAM_GetFollowTuning();
  const FollowRate* const* rates = CAM_GetFollowRates();
  // The comparison is exact: k has to come from a multiplication by this very float, since a
  // division by 30 can differ in the last bit.
  for (int i = 0; i < CAM_FOLLOW_RATES; ++i) EXPECT_EQ(rates[i]->k, rates[i]->r * 0.033333335f) << i;
  EXPECT_EQ(t->upTurnRate.k, 10.0f * 0.033333335f);
  EXPECT_EQ(t->defaultDistance.copy, 5.0f);
  EXPECT_EQ(t->defaultHeight.copy, 1.14f);
  EXPECT_EQ(t->defaultPitch.copy, 0.0f);
  EXPECT_EQ(t->trailSampleScale.copy, 5.12831f);
  EXPECT_EQ(t->defaultLookHeight.copy, 0.4f);
  EXPECT_EQ(t->pushProbeDefault, 0.85f);
  // The 18 live values after a frame, whatever an owner set in it.
  Frame(0, [] { CAM_SetFollowTuning(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18); });
  const float defaults[CAM_FOLLOW_TUNING_COUNT] = {0.3f, 0.85f, 0.0f, 0.0f, -0.2f, 0.5f, 0.2f, 1.2f, 0.9f,
                                                   50.0f, 0.7f, 0.0f, 0.0f, 0.85f, 0.2f, 1.2f, 1.0f, 0.1f};
  // Reads the live tuning as an array of floats starting at its first field, so the order of
  // defaults must match the field order of FollowLiveTuning.
  const float* live = &f_->tuning.nearScaleMin;
  for (int i = 0; i < CAM_FOLLOW_TUNING_COUNT; ++i) EXPECT_EQ(live[i], defaults[i]) << i;
}

TEST_F(Follow, HigherPriorityWinsInEitherOrderAndTheLowerAppliesAfterTheReset) {
  Frames(2);
  struct Case { int first, second; float expected; };
  for (Case c : {Case{10, 5, 7.0f}, Case{5, 10, 9.0f}}) {
    // In the first case priority 10 asks for 7 and the later priority 5 for 6, which is refused.
    // In the second, 5 asks for 8 and is then replaced by 10 asking for 9.
    const float values[2] = {c.first == 10 ? 7.0f : 8.0f, c.second == 10 ? 9.0f : 6.0f};
    // A linear rate of 100 is larger than the gap, so the next frame reaches the target in one
    // step and current can be compared exactly.
    CAM_SetFollowDistance(c.first, CAM_SPRING_LINEAR, values[0], 100.0f);
    CAM_SetFollowDistance(c.second, CAM_SPRING_LINEAR, values[1], 100.0f);
    EXPECT_EQ(f_->distance.target, c.expected);
    Frame();
    EXPECT_EQ(f_->distance.current, c.expected);
    EXPECT_EQ(f_->distance.priority, 0) << "the reset";
    // Priority 5 lost to 10 a moment ago; it is accepted now because the frame's end put the
    // priority in force back to 0.
    CAM_SetFollowDistance(5, CAM_SPRING_LINEAR, 4.0f, 100.0f);
    EXPECT_EQ(f_->distance.target, 4.0f);
    Frame();
  }
}

TEST_F(Follow, DefaultModeDistanceAndHeightMoveOnlyWithTheTarget) {
  Frames(3);
  auto request = [] {
    CAM_SetFollowDistance(1, CAM_SPRING_DEFAULT, 9.0f, 1.0f);
    CAM_SetFollowHeight(1, CAM_SPRING_DEFAULT, 3.0f, 1.0f);
  };
  // The target stands still, so ten frames of asking for 9 and 3 leave distance and height where
  // they were.
  for (int i = 0; i < 10; ++i) Frame(0, request);
  EXPECT_EQ(f_->distance.current, 5.0f);
  EXPECT_EQ(f_->height.current, 1.14f);
  // A move of 0.25 in one frame at rate 1 adds 0.25 to both values: 5 becomes 5.25 and 1.14
  // becomes 1.39.
  target_.x += 0.25f;
  Frame(0, request);
  EXPECT_NEAR(f_->distance.current, 5.25f, 1e-5f) << "speed x scale x rate a frame";
  EXPECT_NEAR(f_->height.current, 1.39f, 1e-5f);
}

TEST_F(Follow, YawRequestsTakeTheShortWayRound) {
  Frame(0, [] { CAM_SetFollowYaw(1, CAM_SPRING_SNAP, 3.0f, 0.0f); });
  ASSERT_NEAR(f_->yaw.current, 3.0f, 1e-6f);
  // From 3.0 to -3.0 the short way is 2 pi - 6, about 0.283, across pi. A step of 0.1 therefore
  // gives 3.1, while the long way would give 2.9.
  Frame(0, [] { CAM_SetFollowYaw(1, CAM_SPRING_LINEAR, -3.0f, 0.1f); });
  EXPECT_NEAR(std::fabs(f_->yaw.current), 3.1f, 1e-4f) << "through pi, not back through 0";
  // The remaining signed gap, about -0.183 from 3.1. The proportional request at 0.5 should leave
  // half of it, about -0.092.
  const float off = follow::Wrap(f_->yaw.current + 3.0f);
  Frame(0, [] { CAM_SetFollowYaw(1, CAM_SPRING_PROPORTIONAL, -3.0f, 0.5f); });
  EXPECT_NEAR(follow::Wrap(f_->yaw.current + 3.0f), off * 0.5f, 1e-5f) << "half the short way";
}

TEST_F(Follow, ReachWaitsFifteenFramesThenEasesOut) {
  Frames(3);
  const float wanted = f_->wantedReach;
  f_->reach = 2.0f;  // what the obstacle stage leaves after a pull
  // Fourteen frames must pass without the slightest change; the easing may start only in the next
  // one.
  for (int i = 0; i < 14; ++i) {
    Frame();
    EXPECT_EQ(f_->reach, 2.0f) << i;
  }
  Frame();
  // The fifteenth frame: one critically damped step at 1.5 /s from rest.
  const float k = 1.5f * 0.033333335f, d = 0.951229f, x = 2.0f - wanted;
  // The same arithmetic as CriticalStep with a start speed of 0. With wanted at about 5.070, x is
  // -3.070 and the new offset is x times 0.99879, so the reach moves only from 2.0 to about
  // 2.0037.
  const float u = (0.0f + x * k) * d;
  EXPECT_NEAR(f_->reach, wanted + u + x * d, 1e-5f);
  EXPECT_GT(f_->reachSpeed, 0.0f);
  Frames(5);
  const float eased = f_->reach;
  f_->reach = 2.0f;  // a new pull restarts the wait
  // The wait and the speed are put back together with the reach, because the eased frames above
  // have used up the wait and left a positive speed.
  f_->reachWait = 15.0f;
  f_->reachSpeed = 0.0f;
  Frames(14);
  EXPECT_EQ(f_->reach, 2.0f);
  EXPECT_GT(eased, 2.0f);
}

// L and R together: within 120° of behind the camera swings, beyond it snaps behind at once.
TEST_F(Follow, RecentreSwingsWithin120DegreesAndSnapsBeyond) {
  Frames(3);
  const float yaw0 = f_->yaw.current;  // behind the facing +z: -pi/2
  ASSERT_NEAR(yaw0, -kPi / 2.0f, 1e-5f);
  struct Case { float turn; bool snaps; };
  // The turns are about 86 and 143 degrees, one on each side of the 120 degree limit.
  for (Case c : {Case{1.5f, false}, Case{2.5f, true}}) {
    // Brings the camera back behind +z before each case, so the turn of the facing equals the
    // angle the camera has to cover.
    Frame(0, [] { CAM_SetFollowYaw(1, CAM_SPRING_SNAP, -kPi / 2.0f, 0.0f); });
    facing_ = VEC3{std::sin(c.turn), 0.0f, std::cos(c.turn)};
    const float behind = CAM_YawBehind(&facing_, &f_->frame);
    // 0x300 is R (0x200) and L (0x100) held in the same frame.
    Frame(0x300);
    if (c.snaps) {
      EXPECT_NEAR(f_->yaw.current, behind, 1e-4f);
    } else {
      EXPECT_TRUE(f_->flags & CAM_FOLLOW_RECENTRE);
      EXPECT_GT(std::fabs(f_->yaw.current - yaw0), 0.01f) << "it swings";
      EXPECT_GT(std::fabs(follow::Wrap(f_->yaw.current - behind)), 0.5f) << "but not at once";
      // Two seconds of holding both buttons is enough for the swing to settle behind the target.
      Frames(60, 0x300);
      EXPECT_NEAR(follow::Wrap(f_->yaw.current - behind), 0.0f, 1e-3f);
    }
    facing_ = VEC3{0.0f, 0.0f, 1.0f};
  }
}

TEST_F(Follow, SnapWithAModeThreeRequestMakesTheValueCurrentWithAFreshTrail) {
  // Movement fills the trail with several poses first, so that a count of 1 after the snap proves
  // a restart.
  for (int i = 0; i < 10; ++i) {
    target_.x += 0.3f;
    Frame();
  }
  ASSERT_GT(f_->ringCount, 1);
  Frame(0, [] { CAM_SetFollowDistance(1, CAM_SPRING_SNAP, 8.0f, 0.0f); });
  EXPECT_EQ(f_->distance.current, 8.0f);
  EXPECT_EQ(f_->ringCount, 1);
  EXPECT_EQ(std::memcmp(&f_->trailPose, &f_->ring[f_->ringStart], sizeof(CameraPose)), 0)
      << "with fewer than two poses the trail pose is the newest";
  // The final radius is the length of the arm: 8 out and 1.14 - 0.3 = 0.84 up from the pivot,
  // about 8.044.
  EXPECT_NEAR(f_->finalRadius.value, std::sqrt(8.0f * 8.0f + 0.84f * 0.84f), 1e-4f) << "no easing";
}

// The push: the record starts as the view camera (or identity), the first frame's yaw is behind
// the facing, and every yaw request of that frame is a snap.
TEST_F(Follow, FirstFrameAfterAPush) {
  Frames(5);
  // Copied by value before the push, so the comparison does not depend on what the push does to
  // the view camera.
  const MATRIX4 view = *CAM_GetViewCamera();
  CAM_PushFollowMode();
  EXPECT_EQ(std::memcmp(&f_->camera, &view, sizeof view), 0);
  facing_ = VEC3{1.0f, 0.0f, 0.0f};
  Frame();
  // Behind +x is half a turn, where pi and -pi are the same direction, hence the absolute value.
  EXPECT_NEAR(std::fabs(f_->yaw.current), kPi, 1e-5f) << "behind +x";
  CAM_PushFollowMode();
  // At 0.01 a frame a linear request could not get to 1.0. It does because CAM_SetFollowYaw turns
  // the mode into a snap while CAM_FOLLOW_SNAP_BEHIND is set.
  Frame(0, [] { CAM_SetFollowYaw(3, CAM_SPRING_LINEAR, 1.0f, 0.01f); });
  EXPECT_NEAR(f_->yaw.current, 1.0f, 1e-6f);

  CAM_StaticInit();  // no view camera yet
  CAM_PushFollowMode();
  for (int i = 0; i < 16; ++i) EXPECT_EQ(f_->camera.m[i], (i % 5 == 0) ? 1.0f : 0.0f) << i;
  EXPECT_EQ(CAM_FollowMode(nullptr, nullptr, 0, nullptr), f_);
}

TEST_F(Follow, EndOfFrameResetPutsEverySwitchBack) {
  Frames(2);
  // The tilted up vector has unit length: 0.64 + 0.36 = 1.
  const VEC3 tilted{0.0f, 0.8f, 0.6f}, offset{0.0f, 0.0f, 0.0f};
  Frame(0, [&] {
    CAM_SetFollowFlags012(0, 0, 0);
    CAM_SetFollowOption4(0);
    CAM_SetFollowOption8(1);
    CAM_SetFollowFlag11(1);
    CAM_SetFollowFlag12();
    CAM_SetFollowFlag18(1);
    // With now at 0 only wantedUp is stored and the frame's axes are not replaced on the spot.
    CAM_SetFollowUp(&tilted, 0);
    CAM_SetFollowFactor(0.3f);
    CAM_SetFollowDistanceScales(0.8f, 0.2f);
    CAM_SetOverride(1.0f, 2.0f);
    CAM_SetFollowPitch(4, CAM_SPRING_LINEAR, 0.4f, 0.01f);
    CAM_AddTargetOffset(&offset);
    const VEC3 p{1, 2, 3};
    CAM_SetLookAt(&p, 0, 1.0f, 0.0f);
  });
  // The lag pair changes places: the request turned LAG_YAW_ON on, and after the frame that bit is
  // clear while LAG_YAW_WAS is set.
  const uint32_t on = CAM_FOLLOW_COLLIDE | CAM_FOLLOW_SWEEP_ARM | CAM_FOLLOW_FREE_AVOID | CAM_FOLLOW_PAD_TURN |
                      CAM_FOLLOW_LAG_YAW_WAS;
  const uint32_t off = CAM_FOLLOW_PAD_PITCH | CAM_FOLLOW_NO_RECENTRE | CAM_FOLLOW_SNAPPED |
                       CAM_FOLLOW_LOOKAT_ACTIVE | CAM_FOLLOW_LAG_YAW_ON | CAM_FOLLOW_AUTO_BEHIND;
  EXPECT_EQ(f_->flags & on, on);
  EXPECT_EQ(f_->flags & off, 0u);
  EXPECT_EQ(f_->wantedUp.y, 1.0f);
  EXPECT_EQ(f_->followFactor, 1.0f);
  EXPECT_EQ(f_->distanceScale, 1.0f);
  EXPECT_EQ(f_->distanceScaleSide, 0.5f);
  EXPECT_EQ(f_->sideShift.raw, 0.0f);
  EXPECT_EQ(f_->forwardShift.raw, 0.0f);
  EXPECT_EQ(f_->lookBlend.raw, 0.0f);
  EXPECT_EQ(f_->pitchBase, 0.0f);
  for (const FollowSpring* s : {&f_->distance, &f_->height, &f_->yaw, &f_->pitch, &f_->lookHeight}) {
    EXPECT_EQ(s->priority, 0);
    EXPECT_EQ(s->mode, CAM_SPRING_DEFAULT);
    EXPECT_EQ(s->rate, 1.0f);
  }
  EXPECT_EQ(f_->distance.target, 5.0f);
  EXPECT_EQ(f_->height.target, 1.14f);
  EXPECT_EQ(f_->lookHeight.target, 0.4f);
  // Yaw and pitch have no fixed default to return to. Their target becomes the current angle, so
  // the camera keeps its direction when nobody asks for another.
  EXPECT_EQ(f_->yaw.target, f_->yaw.current);
  EXPECT_EQ(f_->pitch.target, f_->pitch.current);
  // CAM_FOLLOW_AUTO_BEHIND was expected off above; its value after a frame follows this option,
  // not a constant.
  game_->cameraSwing = 1;
  Frame();
  EXPECT_TRUE(f_->flags & CAM_FOLLOW_AUTO_BEHIND) << "copied from the game option";
}

// ---- Controls ---------------------------------------------------------------------------------

TEST_F(Follow, PitchRequestRecordsItsBaseEvenWhenRefused) {
  Frames(2);
  // No frame runs between the two requests, so priority 10 is still in force when priority 1
  // arrives.
  CAM_SetFollowPitch(10, CAM_SPRING_LINEAR, 0.2f, 0.1f);
  CAM_SetFollowPitch(1, CAM_SPRING_LINEAR, 0.5f, 0.1f);
  EXPECT_EQ(f_->pitch.target, 0.2f);
  EXPECT_EQ(f_->pitchBase, 0.5f);
}

TEST_F(Follow, SteeredYawEndsTheLagDefaultModeKeepsIt) {
  Frames(2);
  for (int32_t mode : {0, 1, 2, 3}) {
    // Both lag bits are set again for each mode, because the previous round may have cleared them.
    // Mode 2 is the default mode and the only one that leaves them alone.
    CAM_SetFollowFlag18(1);
    f_->flags |= CAM_FOLLOW_LAG_YAW_WAS;
    CAM_SetFollowYaw(0, mode, 0.5f, 0.1f);
    const uint32_t lag = f_->flags & (CAM_FOLLOW_LAG_YAW_ON | CAM_FOLLOW_LAG_YAW_WAS);
    EXPECT_EQ(lag != 0, mode == 2) << mode;
  }
}

TEST_F(Follow, JumpingTargetShowsNoMovement) {
  Frames(3);
  auto request = [] { CAM_SetFollowDistance(1, CAM_SPRING_DEFAULT, 9.0f, 1.0f); };
  Frame(0, request);
  const VEC3 far{40.0f, 0.0f, 40.0f};
  // The frame is written out by hand because Frame always passes a jump of 0. A jump makes the
  // previous and current target equal, so no speed is measured and the default mode adds nothing
  // to the distance.
  camtest::SamplePad(0);
  CAM_BeginFrame();
  CAM_SetTarget(&far, 1, 0.0f);
  request();
  CAM_Update();
  EXPECT_EQ(f_->speed, 0.0f);
  EXPECT_EQ(f_->distance.current, 5.0f);
  EXPECT_EQ(f_->targetPoint.x, 40.0f);
}

TEST_F(Follow, PushOutOfRadius) {
  Frames(3);
  const VEC3 cam = Position();
  VEC3 out{};
  // Straight above the camera the horizontal distance is 0 and gives no direction, so the point is
  // moved along +z by 1.0 + 0.85 = 1.85 and keeps its height.
  const VEC3 above{cam.x, cam.y + 5.0f, cam.z};
  ASSERT_EQ(CAM_PushOutOfRadius(&out, &above, 1.0f), 1);
  EXPECT_EQ(out.x, cam.x);
  EXPECT_EQ(out.y, cam.y + 5.0f);
  EXPECT_NEAR(out.z, cam.z + 1.85f, 1e-5f);
  // 1.0 away is inside 0.5 + 0.85 = 1.35, so the point slides out along x to 1.35.
  const VEC3 side{cam.x + 1.0f, cam.y, cam.z};
  ASSERT_EQ(CAM_PushOutOfRadius(&out, &side, 0.5f), 1);
  EXPECT_NEAR(out.x, cam.x + 1.35f, 1e-5f);
  // 3.0 is beyond 1.85: the call returns 0 and must leave the output as it was, which the sevens
  // show.
  const VEC3 far{cam.x + 3.0f, cam.y, cam.z};
  out = VEC3{7, 7, 7};
  EXPECT_EQ(CAM_PushOutOfRadius(&out, &far, 1.0f), 0);
  EXPECT_EQ(out.x, 7.0f);
}

TEST_F(Follow, OrbitCameraLooksAtTheCentre) {
  MATRIX4 m;
  const VEC3 centre{10, 0, 0};
  // Yaw and pitch 0 put the camera 4 along +x and 1 up from the centre, at (14, 1, 0). The look
  // point is also 1 up, so the view runs level along -x.
  CAM_BuildOrbitCamera(&m, &centre, 0.0f, 0.0f, 4.0f, 1.0f, 1.0f);
  EXPECT_NEAR(m.m[12], 14.0f, 1e-5f);
  EXPECT_NEAR(m.m[13], 1.0f, 1e-5f);
  EXPECT_NEAR(m.m[8], -1.0f, 1e-5f) << "forward toward the centre";
  EXPECT_EQ(m.m[15], 1.0f);
}

// ---- Steering ---------------------------------------------------------------------------------

TEST_F(Follow, ShoulderButtonsAccelerateAndReverseAtOnce) {
  Frames(3);
  // An acceleration per second squared turned into a step per frame by dividing by 30 twice, about
  // 0.0559 radians.
  const float accel = 50.26548f / 900.0f;
  float before = f_->yaw.current;
  Frame(0x200);  // R from rest
  EXPECT_NEAR(f_->yaw.current - before, accel, 1e-6f);
  // A second full step would give about 0.112, so the limit of about 0.0873 a frame takes over.
  Frame(0x200);
  EXPECT_NEAR(f_->yawInputSpeed, 2.617994f / 30.0f, 1e-6f) << "at most 150 degrees a second";
  Frames(10);
  ASSERT_EQ(f_->yawInputSpeed, 0.0f) << "coasts to a stop";
  game_->cameraYawScale = 0.25f;  // slow enough to stay below the limit
  // About 0.014 a frame; even two steps, 0.028, stay well under the limit.
  const float slow = accel * 0.25f;
  Frame(0x200);
  before = f_->yaw.current;
  Frame(0x100);  // L while turning right
  // The speed goes from +0.014 to -0.028 in a single frame instead of first slowing to 0.
  EXPECT_NEAR(f_->yawInputSpeed, -2.0f * slow, 1e-6f);
  EXPECT_NEAR(f_->yaw.current - before, -2.0f * slow, 1e-5f);
  game_->cameraYawScale = 1.0f;
  Frames(10);
  EXPECT_EQ(f_->yawInputSpeed, 0.0f) << "coasts to a stop";

  CHEAT_Enable(4);  // the mirror toggle turns R the other way
  before = f_->yaw.current;
  Frame(0x200);
  EXPECT_NEAR(f_->yaw.current - before, -accel, 1e-6f);
  // The checks above are EXPECT, which do not leave the test on failure, so the toggle is put back
  // either way.
  CHEAT_Disable(4);
}

TEST_F(Follow, PadTurnClearIgnoresTheShoulderButtons) {
  Frames(3);
  const float before = f_->yaw.current;
  // The switch comes back on at the end of each frame, so it is cleared again in every one. R, L
  // and both together are tried.
  for (uint32_t held : {0x200u, 0x100u, 0x300u}) Frame(held, [] { CAM_SetFollowOption4(0); });
  EXPECT_EQ(f_->yaw.current, before);
  EXPECT_FALSE(f_->flags & CAM_FOLLOW_RECENTRE);
}

TEST_F(Follow, PitchInputStaysInItsRangeButAPitchSetOutsideStays) {
  Frames(3);
  auto padPitch = [] { CAM_SetFollowFlag11(1); };
  for (int i = 0; i < 90; ++i) Frame(0x10, padPitch);  // up: the option word 10 of -1 turns it down
  // The range runs from -50 to 75 degrees. The second bound shows that the pitch really went near
  // the limit and did not just stay put.
  EXPECT_GE(f_->pitch.current, -0.8726646f);
  EXPECT_LT(f_->pitch.current, -0.7f);
  for (int i = 0; i < 120; ++i) Frame(0x40, padPitch);
  EXPECT_LE(f_->pitch.current, 1.308997f);
  EXPECT_GT(f_->pitch.current, 1.2f);
  Frame(0, [] { CAM_SetFollowPitch(1, CAM_SPRING_SNAP, 1.45f, 0.0f); });
  // Mode 2 with rate 0 adds no movement of its own, so a change could only come from the pad or
  // from a clamp to the range.
  for (int i = 0; i < 5; ++i) Frame(0x40, [] { CAM_SetFollowFlag11(1); CAM_SetFollowPitch(0, 2, 1.45f, 0.0f); });
  EXPECT_NEAR(f_->pitch.current, 1.45f, 1e-6f) << "not pushed back";
  Frame(0x10, padPitch);
  EXPECT_LT(f_->pitch.current, 1.45f) << "but free to move inward";
}

TEST_F(Follow, SwingBehindStopsOnYawInputAndResumesWhenTheHeroMoves) {
  Frames(3);
  // The camera is still behind +z, a quarter turn from where the new facing wants it.
  facing_ = VEC3{1.0f, 0.0f, 0.0f};
  auto swing = [] { CAM_SetFollowOption8(1); };
  Frame(0, swing);
  float a = f_->yaw.current;
  Frame(0, swing);
  EXPECT_NE(f_->yaw.current, a) << "swinging";
  Frame(0x200, swing);
  EXPECT_TRUE(f_->flags & CAM_FOLLOW_PLAYER_TURNED);
  // Frames without the swing let the speed left by R run out, so the equality below tests the
  // swing alone.
  Frames(3);
  a = f_->yaw.current;
  for (int i = 0; i < 3; ++i) Frame(0, swing);
  EXPECT_EQ(f_->yaw.current, a) << "the player turned: no swing";
  target_.z += 0.005f;
  Frame(0, swing);
  EXPECT_TRUE(f_->flags & CAM_FOLLOW_PLAYER_TURNED) << "0.005 a frame is not moving";
  a = f_->yaw.current;
  // 0.2 in a frame counts as moving, which clears the mark of the player's turn and lets the swing
  // go on.
  target_.z += 0.2f;
  Frame(0, swing);
  EXPECT_FALSE(f_->flags & CAM_FOLLOW_PLAYER_TURNED);
  EXPECT_NE(f_->yaw.current, a);
}

TEST_F(Follow, LookAtPointOnTheCameraDoesNothing) {
  Frames(5);
  // The camera's horizontal place around the pivot, from the arm of this frame.
  const VEC3 arm = follow::ArmOffset(f_->yaw.current, f_->pitch.current, f_->distance.current,
                                     f_->height.current - 0.3f);
  const VEC3 pivot = V3MulAdd(f_->targetPoint, f_->frame.row[1], 0.3f);
  // Leaves out the arm's vertical part: the point lies level with the pivot, directly under or
  // over the camera, so it offers no horizontal direction to turn to.
  const VEC3 onCamera = V3Add(pivot, V3Add(V3Scale(f_->frame.row[0], arm.x), V3Scale(f_->frame.row[2], arm.z)));
  float before = f_->yaw.current;
  // Force clears a suspended look-at, so an unchanged yaw comes from the position of the point and
  // not from the suspension.
  Frame(0, [&] { CAM_SetLookAt(&onCamera, 1, 0.5f, 0.0f); });
  EXPECT_EQ(f_->yaw.current, before);
  const VEC3 aside{20.0f, 0.0f, 0.0f};
  Frame(0, [&] { CAM_SetLookAt(&aside, 1, 0.5f, 0.0f); });
  EXPECT_NE(f_->yaw.current, before) << "a point beside the view turns the camera";
}

// ---- Trail and placement ------------------------------------------------------------------------

TEST_F(Follow, StillTargetKeepsATrailOfAtMost128Poses) {
  Frame(0, [] { CAM_SetFollowYaw(1, CAM_SPRING_SNAP, 0.5f, 0.0f); });
  EXPECT_EQ(f_->ringCount, 1);
  VEC3 last = Position();
  for (int i = 0; i < 400; ++i) {
    // 200 moving frames, more than the ring holds, then 200 still ones in which the camera has to
    // come to rest.
    target_.x += i < 200 ? 0.1f : 0.0f;
    Frame();
    ASSERT_LE(f_->ringCount, CAM_TRAIL_POSES);
    ASSERT_GE(f_->ringCount, 1);
    if (i == 399) EXPECT_LT(std::sqrt(V3LenSq(V3Sub(Position(), last))), 1e-3f) << "the camera has stopped";
    last = Position();
  }
}

// Each record adds one pose after the newest; a full ring drops its oldest and restarts the path.
TEST_F(Follow, TrailRecordAddsAPoseAFrameUpTo128) {
  Frame(0, [] { CAM_SetFollowYaw(1, CAM_SPRING_SNAP, 0.5f, 0.0f); });
  ASSERT_EQ(f_->ringCount, 1);
  const int32_t start = f_->ringStart;
  for (int i = 0; i < 200; ++i) {
    f_->targetPoint.x = float(i);
    // Cleared before each record, so the flag seen afterwards was set by this call.
    f_->flags &= ~CAM_FOLLOW_TRAIL_RESTART;
    CAM_TrailRecord();
    // One pose exists before the loop, so call i leaves i + 2. The ring is full at i = 126, and
    // from i = 127 each call drops a pose and asks for a restart.
    const int32_t expected = i + 2 < CAM_TRAIL_POSES ? i + 2 : CAM_TRAIL_POSES;
    ASSERT_EQ(f_->ringCount, expected) << i;
    EXPECT_EQ((f_->flags & CAM_FOLLOW_TRAIL_RESTART) != 0, i + 2 > CAM_TRAIL_POSES) << i;
    const CameraPose& newest = f_->ring[(f_->ringStart + f_->ringCount - 1) % CAM_TRAIL_POSES];
    EXPECT_NEAR(newest.pivot.x, float(i), 1e-4f) << "the newest is not smoothed";
  }
  // 201 poses were written in total and 128 are kept, so the start has moved on by 73, wrapped
  // round the ring.
  EXPECT_EQ(f_->ringStart, (start + 200 + 1 - CAM_TRAIL_POSES) % CAM_TRAIL_POSES);
}

// A wall in front of the camera sets the near clip plane: 0.2 or closer gives 0.1, 1.2 gives 1.0;
// with collide cleared nothing changes.
TEST_F(Follow, NearClipInFrontOfWallsAndNothingWithCollideClear) {
  // Lets the camera settle, since cam is used as its fixed place in all the cases below.
  Frames(60);
  const VEC3 cam = Position();
  auto tuning = [] {  // a push-out probe too small to move the camera
    CAM_SetFollowTuning(0.3f, 0.85f, 0, 0, -0.2f, 0.5f, 0.2f, 1.2f, 0.9f, 50.0f, 0.7f, 0, 0, 0.01f, 0.2f, 1.2f,
                        1.0f, 0.1f);
  };
  struct Case { float gap; bool collide; float nearClip; };
  // Between 0.2 and 1.2 the value rises evenly: at 0.7, halfway, it is 0.1 + 0.5 x 0.9 = 0.55. At
  // 1.3 it stays at 1.0.
  for (Case c : {Case{0.2f, true, 0.1f}, Case{0.7f, true, 0.55f}, Case{1.3f, true, 1.0f},
                 Case{0.2f, false, 1.0f}}) {
    // A wall across x at the camera's side away from the target.
    const float x = cam.x + (cam.x >= 0.0f ? c.gap : -c.gap);
    colw::Mesh wall;
    wall.AddQuad({x, -50, -50}, {x, -50, 50}, {x, 50, 50}, {x, 50, -50}, colw::SurfaceId("Ground"));
    // The same quad with its corners in the opposite order. Both are tried, so the result may not
    // depend on which side of the wall faces the camera.
    colw::Mesh flipped;
    flipped.AddQuad({x, -50, -50}, {x, 50, -50}, {x, 50, 50}, {x, -50, 50}, colw::SurfaceId("Ground"));
    for (const colw::Mesh* m : {&wall, &flipped}) {
      ASSERT_TRUE(camtest::SetWorldMesh(*m));
      Frame(0, [&] {
        if (c.collide) tuning();
        else CAM_SetFollowFlags012(0, 1, 1);  // with the full push-out probe, which would move it
      });
      EXPECT_NEAR(CAM_GetNearClip(), c.nearClip, 2e-3f) << c.gap << " " << c.collide;
      EXPECT_NEAR(Position().x, cam.x, 1e-3f) << "the camera is not pushed";
    }
  }
  // With collide on and the full probe, the same wall 0.2 away pushes the camera off it.
  const float x = cam.x + (cam.x >= 0.0f ? 0.2f : -0.2f);
  colw::Mesh wall;
  wall.AddQuad({x, -50, -50}, {x, -50, 50}, {x, 50, 50}, {x, 50, -50}, colw::SurfaceId("Ground"));
  // Both corner orders in one mesh make a wall that is solid from either side.
  wall.AddQuad({x, -50, -50}, {x, 50, -50}, {x, 50, 50}, {x, -50, 50}, colw::SurfaceId("Ground"));
  ASSERT_TRUE(camtest::SetWorldMesh(wall));
  // The small probe and the cleared collide switch lasted one frame each, so this one runs with
  // the defaults again.
  Frame();
  EXPECT_GT(std::fabs(Position().x - cam.x), 0.01f) << "pushed";
}

// Mended: an arm of no length (distance 0, height at the pivot) and a point on the pivot give no
// NaN: the inverse reach is 0, the sphere angles of the pivot are refused, the matrix stays whole.
TEST_F(Follow, ArmOfNoLengthKeepsTheCameraFinite) {
  Frames(3);
  for (int i = 0; i < 20; ++i) {
    // Ten moving frames and then ten still ones, so the empty arm is met both with and without
    // target movement.
    target_.x += i < 10 ? 0.2f : 0.0f;
    Frame(i % 3 ? 0x200 : 0, [] {
      CAM_SetFollowDistance(5, CAM_SPRING_SNAP, 0.0f, 0.0f);
      // 0.3 is the height of the pivot above the target, so together with distance 0 nothing of
      // the arm is left.
      CAM_SetFollowHeight(5, CAM_SPRING_SNAP, 0.3f, 0.0f);
      CAM_SetFollowFlag11(1);
    });
    EXPECT_EQ(f_->wantedReach, 0.0f);
    EXPECT_EQ(f_->wantedReachInv, 0.0f);
    for (int k = 0; k < 16; ++k) ASSERT_TRUE(std::isfinite(f_->camera.m[k])) << i << " " << k;
  }
  float yaw = 7, pitch = 7, radius = 7;
  const VEC3 p{1, 2, 3};
  // Point and centre are the same, so no angle exists. The three sevens still add up to 21 only if
  // no output was written.
  EXPECT_EQ(CAM_SphereAnglesOf(&p, &f_->frame, &p, &yaw, &pitch, &radius), 0);
  EXPECT_EQ(yaw + pitch + radius, 21.0f) << "outputs untouched";
}

}  // namespace
