// The camera module: two small stacks of camera modes, the view camera built from the active
// stack each frame, the frame's field of view and clip range, and two ready-made modes (a fixed
// camera, a fixed camera with its own field of view) plus a blend from one camera into a mode.
//
// A camera mode is a callback that returns a camera record, any record whose first member is the
// MATRIX4 placing the camera in the world (rows 0 to 2 its axes, row 2 forward, row 3 its
// position). Stack 0 is the active stack; its top mode's camera becomes the view camera, to which
// the camera shake (ENGINE/camera_shake.h) adds its offset before the view is built.
#pragma once
#include <cstdint>

#include "SHARED/maths.h"

// (horizontal view angle in/out, vertical field of view in/out, stack index, user data) -> the
// camera record of this frame, or null.
typedef void* (*CameraModeFn)(float* viewAngle, float* fov, int32_t stack, void* user);

enum { CAM_STACK_ENTRIES = 4, CAM_STACK_COUNT = 2 };

struct CameraModeEntry {
  CameraModeFn fn;
  void* user;
};

struct CameraStack {
  CameraModeEntry entries[CAM_STACK_ENTRIES];  // entry 0 the base mode
  int32_t index;                               // the entry that runs
  void* camera;                                // what the top mode returned in the latest update
  float viewAngle;
  float fov;
};

// Owned by the caller of CAM_StartBlend; it must live until the blend has handed over. The blend
// record is itself the blend mode's camera record.
struct CameraBlend {
  MATRIX4 camera;
  float t;     // 1 at the start: the weight parameter of the start camera
  float step;  // added to t after each blended frame (negative)
  CameraModeFn target;
  void* targetUser;
  VEC3 startPosition;
  QUAT startOrientation;
};

// User data of CAM_FixedModeFov.
struct CameraFixedFov {
  void* camera;
  float viewAngle;  // 0: derived from the field of view
  float fov;
};

constexpr float CAM_DEFAULT_FOV = 0.5497787f;
constexpr float CAM_DEFAULT_NEAR = 1.0f;
constexpr float CAM_DEFAULT_FAR = 10000.0f;

// Frame and set-up.
void CAM_Init();
void CAM_Reset();
void CAM_LevelLoaded();
void CAM_BeginFrame();
void CAM_Update();
void CAM_BuildView();
// The view camera once CAM_Update has run, else null.
MATRIX4* CAM_GetViewCamera();

// Stacks. A stack holds a base mode and at most three pushed modes: a push onto a full stack and a
// pop at the base mode are refused with a report.
void CAM_SetBaseMode(int32_t stack, CameraModeFn fn, void* user);
void CAM_PushMode(int32_t stack, CameraModeFn fn, void* user);
void CAM_PopMode(int32_t stack);
CameraModeFn CAM_GetMode(int32_t stack);
void* CAM_GetStackCamera(int32_t stack);

// Angles and clip range.
void CAM_SetFov(float fov);
void CAM_SetViewAngle(float angle);
float CAM_GetViewAngle();
float CAM_GetFov();
float CAM_GetDefaultFov();
float CAM_GetFrameFov();
void CAM_LatchFrameFov();
void CAM_SetClipRange(float nearClip, float farClip);
float CAM_GetNearClip();
float CAM_GetFarClip();

// Ready-made modes.
void* CAM_FixedMode(float* viewAngle, float* fov, int32_t stack, void* user);
void* CAM_FixedModeFov(float* viewAngle, float* fov, int32_t stack, void* user);
void CAM_StartBlend(int32_t stack, CameraModeFn target, void* targetUser, const MATRIX4* from, CameraBlend* blend,
                    float step);
void* CAM_BlendMode(float* viewAngle, float* fov, int32_t stack, void* user);

// Start-up: what the module's static initialisers do (tests call them to start afresh).
void CAM_StaticInit();
