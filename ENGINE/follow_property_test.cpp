// test-labels: camera
// The follow camera driven for 10,000 frames by random targets, jumps, blends, pad input, up axes,
// look-at points, tuning and requests, over the demo level's collision: its matrix stays finite
// and orthonormal every frame (no length of 0 and no arc sine out of range reaches it).
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

#include "ENGINE/camera.h"
#include "ENGINE/camera_shake.h"
#include "ENGINE/camera_test_world.h"
#include "ENGINE/follow_camera.h"

namespace {

// Drives the follow camera through one long seeded random run and checks its matrices after every
// update. Each frame feeds pad input, a target and a random mix of requests, then updates the
// camera and the shake, and only then tests the follow matrix, the view matrix and the near clip.
// Many ranges deliberately include degenerate values such as a zero distance or a look-at point on
// the target. The demo level is found through the source path, cut at its last "/ENGINE/".
std::string SourceDir() {
  std::string f = __FILE__;
  return f.substr(0, f.rfind("/ENGINE/"));
}

::testing::AssertionResult Orthonormal(const MATRIX4& m) {
  // Finiteness is tested first because comparisons with NaN are false, so the tolerance checks
  // below would let it through.
  for (int i = 0; i < 16; ++i)
    if (!std::isfinite(m.m[i])) return ::testing::AssertionFailure() << "element " << i << " is " << m.m[i];
  VEC3 r[3];
  // The first three rows are the axes. The fourth row is checked only for being finite.
  for (int i = 0; i < 3; ++i) r[i] = VEC3{m.m[4 * i], m.m[4 * i + 1], m.m[4 * i + 2]};
  for (int i = 0; i < 3; ++i) {
    // The tolerance is on the squared length, so an axis may be off by about 0.001 in length.
    if (std::fabs(V3LenSq(r[i]) - 1.0f) > 2e-3f) return ::testing::AssertionFailure() << "row " << i << " length";
    for (int j = i + 1; j < 3; ++j)
      if (std::fabs(V3Dot(r[i], r[j])) > 2e-3f) return ::testing::AssertionFailure() << "rows " << i << " " << j;
  }
  return ::testing::AssertionSuccess();
}

TEST(FollowProperty, TenThousandRandomFramesKeepTheMatrixFiniteAndOrthonormal) {
  camtest::SetUpGameAndPad();
  ASSERT_TRUE(camtest::SetDemoWorld(SourceDir()));
  CAM_StaticInit();
  CAM_Reset();
  CAM_ShakeReset();
  CAM_InitFollow();

  // The fixed seed makes a failing frame number repeatable with the same standard library; the
  // distributions may give other values in another one.
  std::mt19937 rng(20261219);
  auto uni = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };
  auto chance = [&](float p) { return uni(0.0f, 1.0f) < p; };
  auto pick = [&](int n) { return int(rng() % uint32_t(n)); };

  VEC3 target{0, 0, 0}, velocity{0, 0, 0};
  // Zero stands in three of the nine places, so a third of the picks release all buttons. A pick
  // is made in about one frame in twenty, which holds input long enough for turns to build up.
  const uint32_t buttons[] = {0, 0, 0, 0x100, 0x200, 0x300, 0x10, 0x40, 0x210};
  uint32_t held = 0;
  for (int frame = 0; frame < 10000; ++frame) {
    if (chance(0.05f)) held = buttons[pick(9)];
    camtest::SamplePad(held);
    CAM_BeginFrame();
    if (chance(0.02f)) velocity = VEC3{uni(-0.5f, 0.5f), uni(-0.1f, 0.1f), uni(-0.5f, 0.5f)};
    target = V3Add(target, velocity);
    // Brings a drifting target back toward the middle once it is more than 60 out in x or z.
    if (std::fabs(target.x) > 60 || std::fabs(target.z) > 60) target = VEC3{uni(-20, 20), uni(0, 3), uni(-20, 20)};
    if (chance(0.01f)) {
      target = VEC3{uni(-60, 60), uni(-5, 10), uni(-60, 60)};
      CAM_SetTarget(&target, 1, 0.0f);
    } else if (chance(0.01f)) {
      // The blend goes to a separate point and leaves target alone, so a later plain call pulls
      // the camera back to the old path.
      VEC3 to{uni(-60, 60), uni(-5, 10), uni(-60, 60)};
      CAM_SetTarget(&to, 0, uni(0.01f, 0.5f));
    } else if (!chance(0.2f)) {
      // About a fifth of the remaining frames set no target at all, which covers updates without a
      // fresh one.
      CAM_SetTarget(&target, 0, 0.0f);
    }
    VEC3 facing{uni(-1, 1), uni(-0.2f, 0.2f), uni(-1, 1)};
    if (chance(0.01f)) facing = VEC3{0, 1, 0};  // straight up: no yaw behind it
    CAM_SetTargetFacing(&facing);
    if (chance(0.05f)) {
      VEC3 offset{uni(-0.3f, 0.3f), uni(-0.3f, 0.3f), uni(-0.3f, 0.3f)};
      CAM_AddTargetOffset(&offset);
    }
    if (chance(0.3f)) {
      const int32_t mode = pick(4), priority = pick(20);
      // Half of the rates may go up to 3, so values above 1 are exercised too.
      const float rate = chance(0.5f) ? uni(0.0f, 1.0f) : uni(0.0f, 3.0f);
      switch (pick(9)) {
        // A tenth of the distances are exactly zero. Together with the height of 0.3 in the next
        // case, which equals the pivot height used by the obstacle tests, the arm can lose all its
        // length.
        case 0: CAM_SetFollowDistance(priority, mode, chance(0.1f) ? 0.0f : uni(0.0f, 20.0f), rate); break;
        case 1: CAM_SetFollowHeight(priority, mode, chance(0.1f) ? 0.3f : uni(-3.0f, 8.0f), rate); break;
        // Goes past three full turns either way, so the yaw has to be wrapped.
        case 2: CAM_SetFollowYaw(priority, mode, uni(-20.0f, 20.0f), rate); break;
        case 3: CAM_SetFollowPitch(priority, mode, uni(-2.0f, 2.0f), rate); break;
        case 4: CAM_SetFollowLookHeight(priority, mode, uni(-2.0f, 4.0f), rate); break;
        case 5: CAM_SetFollowYawAngle(priority, mode, uni(-7.0f, 7.0f), rate); break;
        case 6: {
          VEC3 dir{uni(-1, 1), uni(-1, 1), uni(-1, 1)};
          CAM_SetFollowYawToward(&dir, priority, mode, rate);
          break;
        }
        case 7: CAM_SetFollowDistanceDefault(priority, mode, rate); break;
        default: CAM_SetFollowPitchZero(priority, mode, rate); break;
      }
    }
    if (chance(0.02f)) {
      // The y part may be negative, so the up axis can tip slightly below the horizontal.
      VEC3 up = V3Normalized(VEC3{uni(-1, 1), uni(-0.2f, 1), uni(-1, 1)});
      CAM_SetFollowUp(&up, uint8_t(pick(2)));
    }
    if (chance(0.05f)) {
      // Nearly a third of the look-at points sit on the target itself.
      VEC3 p = chance(0.3f) ? target : VEC3{uni(-60, 60), uni(-2, 6), uni(-60, 60)};
      CAM_SetLookAt(&p, uint8_t(pick(2)), uni(0.0f, 10.0f), uni(-1.0f, 2.0f));
    }
    if (chance(0.05f)) CAM_SetOverride(uni(-2, 2), uni(-2, 2));
    if (chance(0.05f)) CAM_SetFollowFactor(uni(0, 1));
    if (chance(0.05f)) CAM_SetFollowDistanceScales(uni(0.5f, 1.0f), uni(0, 1));
    if (chance(0.05f)) CAM_SetFollowFlags012(uint8_t(pick(2)), uint8_t(pick(2)), uint8_t(pick(2)));
    if (chance(0.1f)) CAM_SetFollowOption8(uint8_t(pick(2)));
    if (chance(0.05f)) CAM_SetFollowOption4(0);
    if (chance(0.1f)) CAM_SetFollowFlag11(1);
    if (chance(0.05f)) CAM_SetFollowFlag12();
    if (chance(0.1f)) CAM_SetFollowFlag18(1);
    if (chance(0.02f))
      CAM_SetFollowTuning(uni(0, 1), uni(0.1f, 1.5f), uni(-1, 1), uni(-1, 1), -0.2f, 0.5f, 0.2f, uni(0.0f, 3.0f),
                          0.9f, uni(0, 60), uni(0, 2), uni(0, 1), uni(0, 0.5f), uni(0, 1.5f), 0.2f, 1.2f, 1.0f, 0.1f);
    if (chance(0.003f)) CAM_PushFollowMode();
    if (chance(0.01f)) {
      const VEC3 c = V3Add(target, VEC3{uni(-5, 5), 0, uni(-5, 5)});
      CAM_ShakeAddSource(&c, 4.0f, 400.0f, uni(0, 1), 0.0f, uni(0, 2), uni(0.1f, 2.0f));
    }

    CAM_Update();
    CAM_ShakeUpdate();
    const FollowCamera* f = CAM_GetFollowState();
    // Checked after the shake update, so a bad value from either update stops the run in the frame
    // where it appears.
    ASSERT_TRUE(Orthonormal(f->camera)) << "frame " << frame;
    ASSERT_TRUE(Orthonormal(*CAM_GetViewCamera())) << "frame " << frame;
    ASSERT_TRUE(std::isfinite(CAM_GetNearClip())) << frame;
  }
  // Detaches the pad source and the level so that later tests in the same process do not inherit
  // them.
  plat::CtrlSetLiveSource(nullptr);
  camtest::ClearWorld();
}

}  // namespace
