// The follow camera: the third-person camera that trails the hero, base mode of camera stack 0.
//
// It is driven by one-frame requests: owners tell it each frame where the target is, which way it
// faces and, through small prioritised springs, which distance, height, yaw, pitch and look height
// they want and how fast to get there. A request applies when its priority is at least the one in
// force; at the end of every frame every spring falls back to priority 0, mode 2 (default) and its
// default value, and every per-frame switch to its default.
//
// Each frame the pipeline (CAM_FollowUpdate) turns the up axis, tracks the target, steps the
// springs, reads the shoulder buttons, follows the hero's movement automatically, keeps a look-at
// point in view, fits the arm around obstacles (empty for now), records the pose into a trail of
// up to 128 poses, walks the camera along it, smooths the result, pushes it out of geometry, sets
// the near clip plane against walls in front of it and builds the camera matrix.
//
// Angles are radians; yaw a points along cos(a) side + sin(a) forward of the follow frame, the
// direction from the pivot (0.3 above the target) to the camera. Spring modes: 0 linear, 1
// proportional, 2 default, 3 snap.
#pragma once
#include <cstdint>

#include "SHARED/maths.h"

struct FollowSpring {
  float current;
  float rate;
  float target;
  int32_t priority;
  int32_t mode;
};

enum : int32_t { CAM_SPRING_LINEAR = 0, CAM_SPRING_PROPORTIONAL = 1, CAM_SPRING_DEFAULT = 2, CAM_SPRING_SNAP = 3 };

// Flag bits of FollowCamera::flags.
enum : uint32_t {
  CAM_FOLLOW_COLLIDE = 1u << 0,
  CAM_FOLLOW_SWEEP_ARM = 1u << 1,
  CAM_FOLLOW_FREE_AVOID = 1u << 2,
  CAM_FOLLOW_AUTO_BEHIND = 1u << 3,
  CAM_FOLLOW_PLAYER_TURNED = 1u << 4,
  CAM_FOLLOW_LOOKAT_SUSPENDED = 1u << 5,
  CAM_FOLLOW_RECENTRE = 1u << 6,
  CAM_FOLLOW_TRAIL_RESTART = 1u << 7,
  CAM_FOLLOW_SNAP_NOW = 1u << 8,
  CAM_FOLLOW_SNAPPED = 1u << 9,
  CAM_FOLLOW_PAD_TURN = 1u << 10,
  CAM_FOLLOW_PAD_PITCH = 1u << 11,
  CAM_FOLLOW_NO_RECENTRE = 1u << 12,
  CAM_FOLLOW_FIRST_TARGET = 1u << 13,
  CAM_FOLLOW_SNAP_BEHIND = 1u << 14,
  CAM_FOLLOW_SNAP_BEHIND_DONE = 1u << 15,
  CAM_FOLLOW_TARGET_BLENDING = 1u << 16,
  CAM_FOLLOW_LOOKAT_ACTIVE = 1u << 17,
  CAM_FOLLOW_LAG_YAW_ON = 1u << 18,
  CAM_FOLLOW_LAG_YAW_WAS = 1u << 19,
};

// A value chased by a critically damped spring: what is used, its speed, what it chases.
struct FollowSmoothed {
  float value;
  float speed;
  float raw;
};

struct FollowSmoothedPoint {
  VEC3 value;
  float speed;
  VEC3 raw;
};

// One pose of the trail: the follow frame, the pivot and the camera's sphere angles around it.
struct CameraPose {
  QUAT orientation;
  VEC3 pivot;
  float yaw;
  float pitch;   // positive: the camera below the pivot's horizontal
  float radius;
};

// The trail segment being walked.
struct CameraPath {
  VEC3 startPoint;
  VEC3 endPoint;
  CameraPose stepFrom;
  CameraPose stepTo;
  VEC3 fromPoint;
  VEC3 toPoint;
  VEC3 step;
  float stepLength;
  float stepLeft;
  float t;
  float dt;
  int32_t stepsLeft;
};

enum { CAM_TRAIL_POSES = 128, CAM_FOLLOW_TUNING_COUNT = 18 };

// The 18 live tuning values, set to their defaults at every end-of-frame reset.
struct FollowLiveTuning {
  float nearScaleMin, clearRadius, sideOffset, upOffset;
  float carryLow, carryHigh, carryHalfWidth;
  float minReach, reachHoldMin, reachDropMax, lookDropHeight, lookRaise;
  float pushStep, pushProbe;
  float clipNearDist, clipFarDist, clipNear, clipNearMin;
};
static_assert(sizeof(FollowLiveTuning) == CAM_FOLLOW_TUNING_COUNT * sizeof(float));

struct FollowCamera {
  MATRIX4 camera;  // rows 0 to 2 side, up, forward; row 3 the position
  uint32_t flags;
  VEC3 wantedUp;
  float upTurnSpeed;
  MATRIX3 frame;  // row 0 side, row 1 up, row 2 forward
  FollowSpring distance, height, yaw, pitch;
  float pitchBase;
  float reach, wantedReach, wantedReachInv, reachSpeed, reachWait;
  float pitchFixSpeed, yawFollowSpeed;
  // Pose smoothing.
  MATRIX3 poseFrame;
  VEC3 pivot;
  float pivotSpeed;
  VEC3 posePivot;
  FollowSmoothed poseYaw, posePitch, poseRadius;
  float lagYaw, lagYawSpeed;
  float followFactor, autoYaw, autoYawSpeed;
  float distanceScale, distanceScaleSide;
  // Target.
  VEC3 targetPoint, targetFrom, targetTo;
  float targetT, targetStep;
  VEC3 previousTarget;
  VEC3 targetOffset;
  VEC3 ownMove, levelMove;
  float speed;
  VEC3 facing;
  FollowSpring lookHeight;
  // Look stage.
  FollowSmoothed lookHeightSmooth;
  FollowSmoothed sideShift, forwardShift, lookBlend;  // {value, speed, wanted}
  FollowSmoothedPoint lookPoint;
  // Look-at point.
  VEC3 lookAtPoint;
  float lookAtRadius, lookAtReach;
  // Input.
  float yawInputSpeed, pitchInputSpeed, yawInput, pitchInput;
  // Obstacle state.
  float carryUp, carrySide;
  FollowLiveTuning tuning;
  float avoidYawSpeed, avoidPitchSpeed;
  // Final pose.
  MATRIX3 finalFrame;
  FollowSmoothedPoint finalPivot;
  FollowSmoothed finalYaw, finalPitch, finalRadius;
  VEC3 pushSpeed;
  float yawTotal, pitchTotal;
  VEC3 escapeDir;
  // Trail.
  CameraPose trailPose;
  float poseChange[6];  // pivot x, y, z, yaw, pitch, radius
  CameraPath path;
  float trailLagSpeed;
  CameraPose ring[CAM_TRAIL_POSES];
  int32_t ringStart, ringCount;
};

// ---- Life cycle and the mode --------------------------------------------------------------------
void CAM_ConvertFollowTuning();
void CAM_InitFollow();
void CAM_PushFollowMode();
void* CAM_FollowMode(float* viewAngle, float* fov, int32_t stack, void* user);
FollowCamera* CAM_FollowUpdate();
FollowCamera* CAM_GetFollowState();

// ---- Requests (one frame each) ----------------------------------------------------------------
void CAM_SetFollowDistance(int32_t priority, int32_t mode, float distance, float rate);
void CAM_SetFollowHeight(int32_t priority, int32_t mode, float height, float rate);
void CAM_SetFollowYaw(int32_t priority, int32_t mode, float yaw, float rate);
void CAM_SetFollowPitch(int32_t priority, int32_t mode, float pitch, float rate);
void CAM_SetFollowLookHeight(int32_t priority, int32_t mode, float height, float rate);
void CAM_SetFollowDistanceDefault(int32_t priority, int32_t mode, float rate);
void CAM_SetFollowHeightDefault(int32_t priority, int32_t mode, float rate);
void CAM_SetFollowPitchZero(int32_t priority, int32_t mode, float rate);
void CAM_SetFollowLookHeightZero(int32_t priority, int32_t mode, float rate);
void CAM_SetFollowYawAngle(int32_t priority, int32_t mode, float azimuth, float rate);
void CAM_SetFollowYawToward(const VEC3* direction, int32_t priority, int32_t mode, float rate);

void CAM_SetTarget(const VEC3* point, uint8_t jump, float blendStep);
void CAM_AddTargetOffset(const VEC3* offset);
void CAM_SetTargetFacing(const VEC3* facing);
void CAM_SetFollowUp(const VEC3* up, uint8_t now);
void CAM_SetLookAt(const VEC3* point, uint8_t force, float radius, float reach);
void CAM_SetOverride(float side, float forward);
void CAM_SetFollowFactor(float factor);
void CAM_SetFollowDistanceScales(float scale, float sideScale);
void CAM_SetFollowTuning(float nearScaleMin, float clearRadius, float sideOffset, float upOffset, float carryLow,
                         float carryHigh, float carryHalfWidth, float minReach, float reachHoldMin,
                         float reachDropMax, float lookDropHeight, float lookRaise, float pushStep, float pushProbe,
                         float clipNearDist, float clipFarDist, float clipNear, float clipNearMin);

void CAM_SetFollowFlags012(uint8_t collideOn, uint8_t sweepOn, uint8_t freeOn);
void CAM_SetFollowOption8(uint8_t on);
void CAM_SetFollowOption4(uint8_t on);
void CAM_SetFollowFlag11(uint8_t on);
void CAM_SetFollowFlag12();
void CAM_SetFollowFlag18(uint8_t on);

// ---- Queries and helpers ------------------------------------------------------------------------
uint8_t CAM_FollowFlagsClear();
void CAM_GetFollowFrame(MATRIX3* out);
void CAM_GetFollowHeading(VEC3* out);
int32_t CAM_PushOutOfRadius(VEC3* out, const VEC3* point, float radius);
void CAM_BuildOrbitCamera(MATRIX4* out, const VEC3* centre, float yaw, float pitch, float distance, float height,
                          float lookHeight);

// ---- Steering (pipeline steps 4 to 7) -----------------------------------------------------------
void CAM_FollowReadPad();
void CAM_FollowAutoTurn();
void CAM_FollowLookAt();
void CAM_FollowPitchInput();
void CAM_FollowYawInput();
float CAM_AccelerateTurn(float speed, float accel, float decel, float min, float max);
float CAM_YawOf(const VEC3* v, const MATRIX3* frame);
float CAM_YawBehind(const VEC3* v, const MATRIX3* frame);

// ---- Obstacle stage (pipeline step 8) -----------------------------------------------------------
// Not built yet: leaves yaw, pitch and reach as they are and reports the view as acceptable.
int32_t CAM_FollowAvoidObstacles(float startYaw);

// ---- Trail and final placement (pipeline step 9) ------------------------------------------------
void CAM_TrailRecord();
void CAM_TrailFollow();
void CAM_PoseSmooth();
void CAM_FinalPlace();
void CAM_FinalPosition();
void CAM_FinalOrient();
void CAM_TrailRaise(float dy);
void CAM_PoseLerp(CameraPose* out, const CameraPose* a, const CameraPose* b, float t);
void CAM_PathBegin(CameraPath* path, const CameraPose* a, const CameraPose* b, float density);
float CAM_PathLength(const CameraPath* path, const CameraPose* ring, int32_t start, int32_t count, float density);
int32_t CAM_PathAdvance(CameraPose* out, CameraPath* path, const CameraPose* ring, int32_t start, int32_t count,
                        float distance, float density);
void CAM_SpherePoint(VEC3* out, const MATRIX3* frame, const VEC3* pivot, float yaw, float pitch, float radius);
void CAM_SpherePoint4(VEC3* out, const MATRIX4* frame, const VEC3* pivot, float yaw, float pitch, float radius);
// 0 (outputs untouched) when the point lies on the pivot.
int32_t CAM_SphereAnglesOf(const VEC3* point, const MATRIX3* frame, const VEC3* pivot, float* yaw, float* pitch,
                           float* radius);
void CAM_ArmToSphere(float* yaw, float* pitch, float* radius, float armYaw, float armPitch, float distance,
                     float height);
