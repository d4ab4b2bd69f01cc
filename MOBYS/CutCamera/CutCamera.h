// A scripted shot: when the hero enters its activation volume, or when the enemy wave it belongs
// to is done, the view leaves the follow camera for this moby's own matrix, which may first blend
// in from the follow camera, chase a lead point along a path and look at a target moby. Pad input
// is off for the shot, which ends after its time or at the end of its path.
#pragma once
#include <cstddef>
#include <cstdint>

#include "ENGINE/moby.h"
#include "SHARED/maths.h"

// Level data: "f32 time; TriggerLink activate; ... u8 pad2[7];" (48 bytes).
struct CutCameraPvars {
  float time;  // shot length in seconds on the shot clock
  TriggerLink activate;
  CurveLink path;
  MobyLink target;  // null when untyped
  VEC3 targetPos;   // the lead point on the path
  Toggle destroyOnFinish;
  Toggle finishOnPath;
  Toggle bLerpFromActive;
  uint8_t pathPointId;  // the path point being approached, minus one
  MobyLink enemyWave;   // an EnemyWave, null otherwise
  float lerpTime;
  Toggle bNoRespawn;
  uint8_t pad2[7];
};
static_assert(sizeof(CutCameraPvars) == 48);
static_assert(offsetof(CutCameraPvars, targetPos) == 16 && offsetof(CutCameraPvars, destroyOnFinish) == 28);
static_assert(offsetof(CutCameraPvars, enemyWave) == 32 && offsetof(CutCameraPvars, bNoRespawn) == 40);

// The private block (32 bytes).
struct CutCameraState {
  VEC3 savedForward;   // the shot's own start view: the end of the blend
  VEC3 savedPosition;
  float blendRate;     // blend clock per frame
  uint8_t setModeMark;  // install the camera mode on the next update
  uint8_t pad[3];
};
static_assert(sizeof(CutCameraState) == 32);

enum : uint8_t { CUTCAMERA_IDLE = 0, CUTCAMERA_RUNNING = 1 };

extern const MobyClass CutCamera_Class;

int32_t CutCamera_Init(Moby* camera);
void CutCamera_Destroy(Moby* camera);
void CutCamera_Update(Moby* camera, float dt);
// Starts the shot; nothing while it runs.
void CutCamera_Start(Moby* camera);
void CutCamera_Finish(Moby* camera);
