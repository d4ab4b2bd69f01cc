// Camera stacks, the view camera, field of view and clip range (see camera.h).
#include "ENGINE/camera.h"

#include <cstring>

#include "ENGINE/view.h"
#include "SHARED/error.h"
#include "SHARED/quat.h"

namespace {

constexpr const char* kPath = "ENGINE/camera";

struct CameraModule {
  CameraStack stacks[CAM_STACK_COUNT];
  int32_t active;
  float viewAngle;
  // The working value, reset by CAM_BeginFrame and changed during the frame; frameFov keeps the
  // value last latched by CAM_Update or CAM_LatchFrameFov.
  float fov;
  float frameFov;
  float nearClip;
  float farClip;
  MATRIX4 view;
  // Zero until the first CAM_Update; until then CAM_GetViewCamera gives null.
  uint8_t valid;
};

CameraModule g_cam;

void Identity(MATRIX4* m) {
  std::memset(m, 0, sizeof *m);
  m->m[0] = m->m[5] = m->m[10] = m->m[15] = 1.0f;
}

// The module's static initialiser: runs when the module is loaded, before the game's main.
struct CameraStartup {
  CameraStartup() { CAM_StaticInit(); }
} g_startup;

bool ValidStack(int32_t stack, const char* function) {
  if (stack >= 0 && stack < CAM_STACK_COUNT) return true;
  ERR_SetContext(ERR_WARNING, function, kPath, __LINE__, "");
  ERR_Report("No camera stack %d.", int(stack));
  return false;
}

}  // namespace

// Leaves the field of view at 0; CAM_Init or CAM_BeginFrame must set it before a view is built.
void CAM_StaticInit() {
  std::memset(&g_cam, 0, sizeof g_cam);
  Identity(&g_cam.view);
  g_cam.nearClip = CAM_DEFAULT_NEAR;
  g_cam.farClip = CAM_DEFAULT_FAR;
}

void CAM_Init() { CAM_Reset(); }

// Empties the stacks but keeps the active index, the clip range and the last view camera.
void CAM_Reset() {
  std::memset(g_cam.stacks, 0, sizeof g_cam.stacks);
  CAM_SetFov(CAM_DEFAULT_FOV);
}

void CAM_LevelLoaded() {}

// Undoes the lens and clip changes of the frame before, so a custom clip range has to be set again
// each frame, between this call and CAM_BuildView.
void CAM_BeginFrame() {
  g_cam.nearClip = CAM_DEFAULT_NEAR;
  g_cam.farClip = CAM_DEFAULT_FAR;
  CAM_SetFov(CAM_DEFAULT_FOV);
}

// Runs the top mode of every stack, not just the active one. Each starts from the same frame lens
// and changes its stack's own copy; only the active stack's camera and lens reach the view.
void CAM_Update() {
  for (int32_t i = 0; i < CAM_STACK_COUNT; ++i) {
    CameraStack& s = g_cam.stacks[i];
    s.viewAngle = g_cam.viewAngle;
    s.fov = g_cam.fov;
    const CameraModeEntry& top = s.entries[s.index];
    // A mode may replace its own stack entry during this call, as CAM_BlendMode does; the new
    // entry first runs in the next update.
    s.camera = top.fn != nullptr ? top.fn(&s.viewAngle, &s.fov, i, top.user) : nullptr;
  }
  const CameraStack& a = g_cam.stacks[g_cam.active];
  // A frame whose active mode gives no camera keeps the view camera of the frame before (shake
  // included), rather than reading through a null record.
  if (a.camera != nullptr) std::memcpy(&g_cam.view, a.camera, sizeof(MATRIX4));
  g_cam.valid = 1;
  // Set directly and not through CAM_SetFov, which would derive the angle again and lose one
  // chosen by the mode.
  CAM_SetViewAngle(a.viewAngle);
  g_cam.fov = a.fov;
  g_cam.frameFov = g_cam.fov;
}

void CAM_BuildView() {
  VIEW_SetCamera(&g_cam.view);
  VIEW_SetPerspective(g_cam.viewAngle, g_cam.fov, g_cam.nearClip, g_cam.farClip);
  VIEW_LoadMatrices();
  VIEW_BuildFrustum(nullptr, nullptr, nullptr, nullptr);
  FRUSTUM_SetCurrent(nullptr);
}

MATRIX4* CAM_GetViewCamera() { return g_cam.valid ? &g_cam.view : nullptr; }

// Also drops all pushed modes, since the index returns to 0.
void CAM_SetBaseMode(int32_t stack, CameraModeFn fn, void* user) {
  if (!ValidStack(stack, "CAM_SetBaseMode")) return;
  CameraStack& s = g_cam.stacks[stack];
  s.entries[0] = {fn, user};
  s.index = 0;
}

void CAM_PushMode(int32_t stack, CameraModeFn fn, void* user) {
  if (!ValidStack(stack, "CAM_PushMode")) return;
  CameraStack& s = g_cam.stacks[stack];
  // Entry 0 is the base mode, so at most CAM_STACK_ENTRIES - 1 modes can lie above it.
  if (s.index + 1 >= CAM_STACK_ENTRIES) {
    ERR_SetContext(ERR_WARNING, "CAM_PushMode", kPath, __LINE__, "");
    ERR_Report("Camera stack %d is full (%d modes); the mode is not pushed.", int(stack), CAM_STACK_ENTRIES);
    return;
  }
  s.index += 1;
  s.entries[s.index] = {fn, user};
}

void CAM_PopMode(int32_t stack) {
  if (!ValidStack(stack, "CAM_PopMode")) return;
  CameraStack& s = g_cam.stacks[stack];
  if (s.index <= 0) {
    ERR_SetContext(ERR_WARNING, "CAM_PopMode", kPath, __LINE__, "");
    ERR_Report("Camera stack %d holds only its base mode; nothing is popped.", int(stack));
    return;
  }
  s.index -= 1;
}

CameraModeFn CAM_GetMode(int32_t stack) {
  if (!ValidStack(stack, "CAM_GetMode")) return nullptr;
  const CameraStack& s = g_cam.stacks[stack];
  return s.entries[s.index].fn;
}

void* CAM_GetStackCamera(int32_t stack) {
  if (!ValidStack(stack, "CAM_GetStackCamera")) return nullptr;
  return g_cam.stacks[stack].camera;
}

// Overwrites the view angle too; a caller wanting its own angle must call CAM_SetViewAngle
// afterwards.
void CAM_SetFov(float fov) {
  g_cam.fov = fov;
  CAM_SetViewAngle(VIEW_HorizontalFov(fov));
}

void CAM_SetViewAngle(float angle) { g_cam.viewAngle = angle; }
float CAM_GetViewAngle() { return g_cam.viewAngle; }
float CAM_GetFov() { return g_cam.fov; }
float CAM_GetDefaultFov() { return CAM_DEFAULT_FOV; }
float CAM_GetFrameFov() { return g_cam.frameFov; }
void CAM_LatchFrameFov() { g_cam.frameFov = g_cam.fov; }

void CAM_SetClipRange(float nearClip, float farClip) {
  g_cam.nearClip = nearClip;
  g_cam.farClip = farClip;
}
float CAM_GetNearClip() { return g_cam.nearClip; }
float CAM_GetFarClip() { return g_cam.farClip; }

// The user pointer is itself the camera matrix, read again at every update, so it must stay valid
// while the mode is installed.
void* CAM_FixedMode(float*, float*, int32_t, void* user) { return user; }

void* CAM_FixedModeFov(float* viewAngle, float* fov, int32_t, void* user) {
  const auto* f = static_cast<const CameraFixedFov*>(user);
  *fov = f->fov;
  *viewAngle = f->viewAngle != 0.0f ? f->viewAngle : VIEW_HorizontalFov(f->fov);
  return f->camera;
}

// The blend record becomes the mode's user data and must outlive the blend. The time runs from 1
// down to 0, so step must be negative: -0.25 gives four blended frames, and the fifth call hands
// over to the target.
void CAM_StartBlend(int32_t stack, CameraModeFn target, void* targetUser, const MATRIX4* from, CameraBlend* blend,
                    float step) {
  std::memcpy(&blend->camera, from, sizeof(MATRIX4));
  blend->t = 1.0f;
  blend->step = step;
  blend->target = target;
  blend->targetUser = targetUser;
  blend->startPosition = VEC3{from->m[12], from->m[13], from->m[14]};
  QUAT_MakeFromMtx(&blend->startOrientation, from);
  CAM_SetBaseMode(stack, CAM_BlendMode, blend);
}

void* CAM_BlendMode(float* viewAngle, float* fov, int32_t stack, void* user) {
  auto* b = static_cast<CameraBlend*>(user);
  // The target works on copies, so the incoming lens stays available as the start of the lens
  // blend.
  float targetAngle = *viewAngle, targetFov = *fov;
  // The target runs every frame, so the blend follows a moving camera.
  void* result = b->target(&targetAngle, &targetFov, stack, b->targetUser);
  // When the blend is over or the target has no camera, the target becomes the base mode and its
  // result is passed on unblended.
  if (result == nullptr || b->t <= 0.0f) {
    CAM_SetBaseMode(stack, b->target, b->targetUser);
    return result;
  }
  const float t = b->t;
  // w is the share of the start, eased at both ends: t of 1, 0.75, 0.5 and 0.25 gives 1, 0.875,
  // 0.5 and 0.125.
  const float w = t < 0.5f ? 2.0f * t * t : 1.0f - 2.0f * (1.0f - t) * (1.0f - t);
  const auto* target = static_cast<const MATRIX4*>(result);
  QUAT q, r;
  QUAT_MakeFromMtx(&q, target);
  QUAT_SlerpCopy(&r, &q, &b->startOrientation, w);
  MTX_MakeFromQuat(&b->camera, &r);
  for (int i = 0; i < 3; ++i) {
    const float start = (&b->startPosition.x)[i];
    // Elements 12 to 14 hold the position, written after the rotation has filled the matrix.
    b->camera.m[12 + i] = target->m[12 + i] * (1.0f - w) + start * w;
  }
  *viewAngle = targetAngle + (*viewAngle - targetAngle) * w;
  *fov = targetFov + (*fov - targetFov) * w;
  // Advanced after use, so the first frame shows the start position exactly.
  b->t = t + b->step;
  return b;
}
