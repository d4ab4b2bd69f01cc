// test-labels: shake camera
#include "ENGINE/camera_shake.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "ENGINE/camera.h"
#include "SHARED/scalar.h"
#include "platform/libc/rand.h"

namespace {

struct Record {
  MATRIX4 m;
};

class Shake : public ::testing::Test {
 protected:
  void SetUp() override {
    CAM_StaticInit();
    CAM_Reset();
    CAM_ShakeReset();
    std::memset(&camera_, 0, sizeof camera_);
    camera_.m.m[0] = camera_.m.m[5] = camera_.m.m[10] = camera_.m.m[15] = 1.0f;
    CAM_SetBaseMode(0, CAM_FixedMode, &camera_);
    CAM_Update();
    plat::ResetRand();
  }
  void MoveCamera(float x, float y, float z) {
    camera_.m.m[12] = x;
    camera_.m.m[13] = y;
    camera_.m.m[14] = z;
    CAM_Update();
  }
  static VEC3 Velocity() { return CAM_GetShake()->velocity; }
  // What one kick direction costs: one rand and its successor.
  static VEC3 Direction(float h) {
    VEC3 u;
    MATH_RandomUnitVector(&u, h, MATH_ParkMillerStep(h));
    return u;
  }
  Record camera_;
};

// Strength is the first draw, the direction the second; the falloff scales push and strength.
TEST_F(Shake, KickFromAPointFallsOffAndDrawsInOrder) {
  struct Case { float q; float factor; };
  // inner 4, outer 36: q = 4 full strength, q = 20 half, q = 36 nothing
  for (Case c : {Case{4.0f, 1.0f}, Case{20.0f, 0.5f}, Case{36.0f, 0.0f}}) {
    CAM_ShakeReset();
    plat::ResetRand();
    const float h1 = float(std::rand()), h2 = float(std::rand()), next = float(std::rand());
    plat::ResetRand();
    const VEC3 point{0.0f, 0.0f, -std::sqrt(c.q)};  // the camera at the origin lies along +z
    CAM_ShakeFromPoint(&point, 4.0f, 36.0f, 2.0f, 1.0f, 3.0f);
    if (c.factor == 0.0f) {
      EXPECT_EQ(V3LenSq(Velocity()), 0.0f);
      EXPECT_EQ(float(std::rand()), h1) << "out of range: no draw";
      continue;
    }
    const float strength = (1.0f + h1 * MATH_RAND_UNIT * (3.0f - 1.0f)) * c.factor;
    const VEC3 u = Direction(h2);
    const VEC3 v = Velocity();
    EXPECT_NEAR(v.x, strength * u.x, 1e-5f) << c.q;
    EXPECT_NEAR(v.y, strength * u.y, 1e-5f) << c.q;
    EXPECT_NEAR(v.z, 2.0f * c.factor + strength * u.z, 1e-5f) << c.q;
    EXPECT_EQ(float(std::rand()), next) << "two draws";
  }
}

TEST_F(Shake, PointOnTheCameraPushesStraightUp) {
  const VEC3 point{0.0005f, 0.0f, 0.0f};
  CAM_ShakeFromPoint(&point, 1.0f, 100.0f, 3.0f, 0.0f, 0.0f);
  EXPECT_EQ(Velocity().x, 0.0f);
  EXPECT_EQ(Velocity().y, 3.0f);
  EXPECT_EQ(Velocity().z, 0.0f);
}

TEST_F(Shake, NothingHappensBeforeTheFirstCameraUpdate) {
  CAM_StaticInit();
  CAM_ShakeReset();
  const VEC3 point{0.0f, 0.0f, 0.0f};
  CAM_ShakeFromPoint(&point, 1.0f, 100.0f, 3.0f, 1.0f, 1.0f);
  CAM_ShakeAddSource(&point, 1.0f, 100.0f, 3.0f, 1.0f, 1.0f, 1.0f);
  EXPECT_EQ(V3LenSq(Velocity()), 0.0f);
  EXPECT_EQ(CAM_GetShake()->count, 0);
}

TEST_F(Shake, SourceAddedOutOfRangeRegistersAndKicksOnceInRange) {
  const VEC3 far{100.0f, 0.0f, 0.0f};
  CAM_ShakeAddSource(&far, 1.0f, 25.0f, 5.0f, 1.0f, 1.0f, 1.0f);
  ASSERT_EQ(CAM_GetShake()->count, 1);
  EXPECT_EQ(V3LenSq(Velocity()), 0.0f) << "no push out of range";
  CAM_ShakeUpdateSources();
  EXPECT_EQ(V3LenSq(Velocity()), 0.0f);
  MoveCamera(100.0f, 0.0f, 0.5f);
  CAM_ShakeUpdateSources();
  // life was 1 - 1/30 at this kick: strength (life)² within the inner radius
  const float life = 1.0f - 0.033333335f;
  EXPECT_NEAR(std::sqrt(V3LenSq(Velocity())), life * life, 1e-5f);
}

TEST_F(Shake, NinthSourceReplacesTheLeastLifeLowestSlotFirst) {
  const float durations[8] = {5, 1, 3, 1, 9, 2, 7, 4};  // slots 1 and 3 fall fastest, equally
  for (int i = 0; i < 8; ++i) {
    const VEC3 c{float(i) * 1000.0f + 500.0f, 0.0f, 0.0f};
    CAM_ShakeAddSource(&c, 1.0f, 4.0f, 0.0f, 0.0f, 0.0f, durations[i]);
  }
  CAM_ShakeUpdateSources();
  const VEC3 ninth{-7.0f, 0.0f, 0.0f};
  CAM_ShakeAddSource(&ninth, 1.0f, 4.0f, 0.0f, 0.0f, 0.0f, 6.0f);
  const CameraShake* s = CAM_GetShake();
  EXPECT_EQ(s->count, 8);
  EXPECT_EQ(s->sources[1].centre.x, -7.0f);
  EXPECT_EQ(s->sources[1].life, 1.0f);
  EXPECT_EQ(s->sources[3].centre.x, 3500.0f) << "the equal one in the higher slot stays";
}

// A source whose life reaches 0 leaves in that frame; the last one moves into its slot and is
// processed in the same pass, once.
TEST_F(Shake, ExpiringSourceLeavesAndTheMovedOneRunsInTheSamePass) {
  const VEC3 here{0.0f, 0.0f, 0.0f};
  CAM_ShakeAddSource(&here, 1.0f, 4.0f, 0.0f, 0.0f, 0.0f, 1.0f / 30.0f);  // one frame of life
  CAM_ShakeAddSource(&here, 1.0f, 4.0f, 0.0f, 0.0f, 0.0f, 1.0f);
  CAM_ShakeAddSource(&here, 1.0f, 4.0f, 0.0f, 0.0f, 0.0f, 2.0f);
  CAM_ShakeUpdateSources();
  const CameraShake* s = CAM_GetShake();
  ASSERT_EQ(s->count, 2);
  EXPECT_FLOAT_EQ(s->sources[0].life, 1.0f - (1.0f / 30.0f) / 2.0f) << "moved in and stepped once";
  EXPECT_FLOAT_EQ(s->sources[1].life, 1.0f - 1.0f / 30.0f);
}

// Period 0.1 s (three frames) and an amplitude that shrinks by e^(-1/3) a frame.
TEST_F(Shake, UndisturbedOffsetRingsDown) {
  const VEC3 kick{0.0f, 6.0f, 0.0f};
  CAM_ShakeAddImpulse(&kick);
  const float omega = 62.831852f, alpha = 10.0f;
  auto amplitude = [&] {
    const CameraShake* s = CAM_GetShake();
    float x = s->offset.y, v = s->velocity.y;  // the spring keeps the velocity per second
    float c = (v + alpha * x) / omega;
    return std::sqrt(x * x + c * c);
  };
  float before = amplitude();
  float samples[7];
  for (int n = 0; n < 7; ++n) {
    CAM_ShakeUpdate();
    samples[n] = CAM_GetShake()->offset.y;
    const float now = amplitude();
    EXPECT_NEAR(now / before, std::exp(-1.0f / 3.0f), 1e-3f) << n;
    before = now;
  }
  for (int n = 0; n + 3 < 7; ++n) EXPECT_NEAR(samples[n + 3], samples[n] * std::exp(-1.0f), 1e-4f) << n;
}

TEST_F(Shake, OffsetMovesTheViewCameraButNeverTheModesMatrix) {
  MoveCamera(1.0f, 2.0f, 3.0f);
  const VEC3 kick{0.0f, 0.0f, 30.0f};
  CAM_ShakeAddImpulse(&kick);
  for (int frame = 0; frame < 5; ++frame) {
    CAM_Update();
    EXPECT_EQ(CAM_GetViewCamera()->m[14], 3.0f) << "the update copies the mode's record afresh";
    CAM_ShakeUpdate();
    EXPECT_FLOAT_EQ(CAM_GetViewCamera()->m[14], 3.0f + CAM_GetShake()->offset.z);
    EXPECT_EQ(camera_.m.m[14], 3.0f);
  }
}

}  // namespace
