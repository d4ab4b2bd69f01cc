// test-labels: camera
#include "ENGINE/camera.h"

#include <gtest/gtest.h>

#include <cstring>

#include "SHARED/error_capture.h"
#include "SHARED/quat.h"
#include "SHARED/rotation.h"

namespace {

struct TestCamera {
  // CAM_GetViewCamera reads the camera as a MATRIX4 while a mode hands it over as a void pointer,
  // so the matrix stands at the start of the struct.
  MATRIX4 m;
};

MATRIX4 At(float x, float y, float z, float yaw = 0.0f) {
  MATRIX4 m;
  // The rotation is written first because m starts uninitialised; the position then goes over
  // elements 12 to 14, the translation row.
  MTX_RotationY(&m, yaw);
  m.m[12] = x;
  m.m[13] = y;
  m.m[14] = z;
  return m;
}

// A mode that counts its calls and returns its camera (null when asked to).
struct Probe {
  TestCamera camera;
  int calls = 0;
  bool giveNull = false;
  float writeFov = 0.0f;  // written when not 0
};

// Writes nothing but the field of view, and that only on request, so a test can see what the
// camera system keeps when a mode leaves the view angle alone.
void* ProbeMode(float*, float* fov, int32_t, void* user) {
  auto* p = static_cast<Probe*>(user);
  ++p->calls;
  if (p->writeFov != 0.0f) *fov = p->writeFov;
  return p->giveNull ? nullptr : &p->camera;
}

class CameraStacks : public ::testing::Test {
 protected:
  void SetUp() override {
    // The stacks outlive a single test, so each test starts from a fresh reset and does not
    // inherit modes from the one before it.
    CAM_StaticInit();
    CAM_Reset();
  }
};

TEST_F(CameraStacks, ResetGivesDefaultsAndNoCameraUntilTheNextUpdate) {
  EXPECT_FLOAT_EQ(CAM_GetFov(), 0.5497787f);
  EXPECT_NEAR(CAM_GetViewAngle(), 0.9236095f, 1e-6f);
  EXPECT_EQ(CAM_GetNearClip(), 1.0f);
  EXPECT_EQ(CAM_GetFarClip(), 10000.0f);
  EXPECT_EQ(CAM_GetViewCamera(), nullptr) << "no camera before the first update";
  Probe p;
  p.camera.m = At(1, 2, 3);
  CAM_SetBaseMode(0, ProbeMode, &p);
  // Setting a mode does not run it: the stack has no camera until CAM_Update calls the mode.
  EXPECT_EQ(CAM_GetStackCamera(0), nullptr);
  CAM_Update();
  EXPECT_EQ(CAM_GetStackCamera(0), &p.camera);
  ASSERT_NE(CAM_GetViewCamera(), nullptr);
  EXPECT_EQ(CAM_GetViewCamera()->m[13], 2.0f);
  CAM_Reset();
  EXPECT_EQ(CAM_GetStackCamera(0), nullptr);
  EXPECT_EQ(CAM_GetMode(0), nullptr);
}

TEST_F(CameraStacks, BeginFrameUndoesAnEarlierFieldOfViewAndClipRange) {
  CAM_SetFov(1.2f);
  CAM_SetClipRange(0.1f, 50.0f);
  CAM_BeginFrame();
  EXPECT_FLOAT_EQ(CAM_GetFov(), 0.5497787f);
  EXPECT_NEAR(CAM_GetViewAngle(), 0.9236095f, 1e-6f);
  EXPECT_EQ(CAM_GetNearClip(), 1.0f);
  EXPECT_EQ(CAM_GetFarClip(), 10000.0f);
}

TEST_F(CameraStacks, AModeThatWritesOnlyTheFieldOfViewKeepsTheFramesViewAngle) {
  Probe p;
  p.writeFov = 1.0f;
  CAM_SetBaseMode(0, ProbeMode, &p);
  CAM_SetFov(0.7f);
  // Taken after CAM_SetFov but before the update, so it holds the angle that belongs to 0.7 and
  // not to the 1.0 the mode is about to write.
  const float angle = CAM_GetViewAngle();
  CAM_Update();
  EXPECT_EQ(CAM_GetFov(), 1.0f);
  EXPECT_EQ(CAM_GetFrameFov(), 1.0f);
  EXPECT_EQ(CAM_GetViewAngle(), angle) << "the view angle is not derived again from the mode's field of view";
}

TEST_F(CameraStacks, PushPopAndSetBaseMode) {
  Probe base, a, b;
  CAM_SetBaseMode(0, ProbeMode, &base);
  CAM_PushMode(0, ProbeMode, &a);
  CAM_PushMode(0, CAM_FixedMode, &b.camera);
  EXPECT_EQ(CAM_GetMode(0), CAM_FixedMode);
  CAM_Update();
  EXPECT_EQ(CAM_GetStackCamera(0), &b.camera) << "the fixed mode returns its user data";
  EXPECT_EQ(base.calls + a.calls, 0) << "only the top mode runs";
  // The pop uncovers the probe a, which had not run while it was covered; the next update gives it
  // its first call.
  CAM_PopMode(0);
  CAM_Update();
  EXPECT_EQ(a.calls, 1);
  CAM_SetBaseMode(0, ProbeMode, &base);
  EXPECT_EQ(CAM_GetMode(0), ProbeMode);
  CAM_Update();
  EXPECT_EQ(base.calls, 1) << "setting the base mode drops the pushed ones";
  EXPECT_EQ(a.calls, 1);
}

// Mended: a push onto a full stack and a pop at the base are refused with a report.
TEST_F(CameraStacks, PushBeyondFourEntriesAndPopBelowTheBaseAreRefused) {
  // m[0] is the base, m[1] to m[3] fill the stack to its four entries, and m[4] belongs to the
  // push that must be refused.
  Probe m[5];
  CAM_SetBaseMode(0, ProbeMode, &m[0]);
  for (int i = 1; i <= 3; ++i) CAM_PushMode(0, ProbeMode, &m[i]);
  ErrCapture reports;
  // A different mode with its own camera is used here, so an accepted push would show up in the
  // stack camera after the next update.
  CAM_PushMode(0, CAM_FixedMode, &m[4].camera);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports.Text(0), "Camera stack 0 is full (4 modes); the mode is not pushed.");
  CAM_Update();
  EXPECT_EQ(CAM_GetStackCamera(0), &m[3].camera);
  // Three pops bring the four entries down to the base without a report; the fourth pop is the one
  // refused.
  for (int i = 0; i < 3; ++i) CAM_PopMode(0);
  EXPECT_EQ(reports.size(), 1u);
  CAM_PopMode(0);
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports.Text(1), "Camera stack 0 holds only its base mode; nothing is popped.");
  CAM_Update();
  EXPECT_EQ(CAM_GetStackCamera(0), &m[0].camera);
}

// Mended: a frame whose active mode gives no camera keeps the view camera it had.
TEST_F(CameraStacks, AFrameWithoutACameraKeepsTheLastViewCamera) {
  Probe p;
  p.camera.m = At(4, 5, 6);
  CAM_SetBaseMode(0, ProbeMode, &p);
  CAM_Update();
  p.giveNull = true;
  // The probe's matrix moves although it returns null, so a view still showing 4 proves that the
  // new matrix was not picked up.
  p.camera.m = At(7, 8, 9);
  CAM_Update();
  ASSERT_NE(CAM_GetViewCamera(), nullptr);
  EXPECT_EQ(CAM_GetStackCamera(0), nullptr);
  EXPECT_EQ(CAM_GetViewCamera()->m[12], 4.0f);
  CAM_SetBaseMode(0, nullptr, nullptr);
  CAM_Update();
  EXPECT_EQ(CAM_GetViewCamera()->m[14], 6.0f) << "no callback at all: the same";
}

TEST_F(CameraStacks, FixedModeFovWritesItsAngles) {
  TestCamera c{At(0, 0, 0)};
  // The second value is the view angle and the third the field of view; an angle of 0 asks for one
  // derived from the field of view.
  CameraFixedFov withAngle{&c, 1.5f, 0.8f}, derived{&c, 0.0f, 0.5497787f};
  CAM_SetBaseMode(0, CAM_FixedModeFov, &withAngle);
  CAM_Update();
  EXPECT_EQ(CAM_GetFov(), 0.8f);
  EXPECT_EQ(CAM_GetViewAngle(), 1.5f);
  CAM_SetBaseMode(0, CAM_FixedModeFov, &derived);
  CAM_Update();
  EXPECT_NEAR(CAM_GetViewAngle(), 0.9236095f, 1e-6f);
}

// A blend of step -(1/30)/d: the start camera at t = 1, the ease 2t² / 1 - 2(1 - t)², and the
// hand-over in the frame in which t has reached 0.
TEST_F(CameraStacks, BlendEasesFromTheStartCameraAndHandsOver) {
  Probe target;
  target.camera.m = At(10, 0, 0, 1.0f);
  const MATRIX4 from = At(0, 0, 0, 0.0f);
  CameraBlend blend;
  const float seconds = 0.1f;  // three frames
  // The step is -(1/30) / 0.1 = -1/3 for each update, so t runs 1, 2/3, 1/3, 0. The blend is
  // itself the stack camera meanwhile, so it must outlive the updates.
  CAM_StartBlend(0, ProbeMode, &target, &from, &blend, -(1.0f / 30.0f) / seconds);
  EXPECT_EQ(CAM_GetMode(0), CAM_BlendMode);

  struct Frame { float t; bool handedOver; };
  const Frame frames[] = {{1.0f, false}, {2.0f / 3.0f, false}, {1.0f / 3.0f, false}, {0.0f, true}};
  for (const Frame& f : frames) {
    CAM_Update();
    const MATRIX4* view = CAM_GetViewCamera();
    if (f.handedOver) {
      EXPECT_EQ(CAM_GetStackCamera(0), &target.camera);
      EXPECT_EQ(CAM_GetMode(0), ProbeMode) << "the target runs directly from now on";
      EXPECT_EQ(view->m[12], 10.0f);
      continue;
    }
    // w is the weight of the start camera. At t = 2/3 it is 1 - 2/9 = 7/9, which puts x at 10 *
    // 2/9 = 2.22; at t = 1/3 it is 2/9, and x is 7.78.
    const float w = f.t < 0.5f ? 2.0f * f.t * f.t : 1.0f - 2.0f * (1.0f - f.t) * (1.0f - f.t);
    EXPECT_EQ(CAM_GetStackCamera(0), &blend);
    EXPECT_NEAR(view->m[12], 10.0f * (1.0f - w), 1e-4f) << f.t;
    QUAT q;
    QUAT_MakeFromMtx(&q, view);
    // Both ends turn about Y alone, so the yaw can be read from y and w of the quaternion; it must
    // follow the same weight as the position.
    float yaw = 2.0f * std::atan2(q.y, q.w);
    EXPECT_NEAR(yaw, 1.0f * (1.0f - w), 1e-4f) << f.t;
  }
}

TEST_F(CameraStacks, BlendWhoseTargetGivesNullHandsOverAtOnce) {
  Probe target;
  target.giveNull = true;
  const MATRIX4 from = At(1, 1, 1);
  CameraBlend blend;
  // On a first frame t is 1 and the start camera has the full weight, yet a null target still ends
  // the blend in that very update.
  CAM_StartBlend(0, ProbeMode, &target, &from, &blend, -0.1f);
  CAM_Update();
  EXPECT_EQ(CAM_GetStackCamera(0), nullptr);
  EXPECT_EQ(CAM_GetMode(0), ProbeMode);
}

}  // namespace
