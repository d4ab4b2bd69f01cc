// The hero on grind rails (state 55) and the grind-rail lock (states 75 to 78): the rail table
// built at level start, the grab test, riding, jumping, hopping between curves, the hits of the
// rail's gates, bombs and obstacles, the grind camera, and the lock ride's beam and camera.
#pragma once
#include <cstdint>

#include "CORE/Player/player.h"
#include "ENGINE/motion.h"
#include "SHARED/maths.h"

struct Moby;
struct BogCurve;
struct SND_Positional;
struct GrindrailControllerPvars;

// The hero's place on the ridden curve and the state of the ride (kept in the record's grind block).
struct GrindBlock {
  int32_t grindSegment;
  float grindSegmentDist, grindSegmentStart, grindDist;
  VEC3 grindPosVel;
  Moby* grindRail;  // the controller grabbed last; kept when the hero leaves the rail
  VEC3 grindPos;
  float grindHeight, grindVertSpeed, grindGravity, grindEndY;
  int32_t grindRequest;
  int32_t grindLane;  // -1 the main curve, else an index of the secondary curves
  float grindLaneBlend, grindCollisionDelay, grindKnockSpeed, grindBombCooldown, grindGateCooldown;
  float grindAttackTime;
  int32_t grindLean;  // 0 none, 1 left, 2 right
  Moby* grindGate;
  SND_Positional* grindSound;
  float grindSparkAccum[2];
  float grindFallTime;  // steps since the hero left the rail's end (sub-state 5)
};
static_assert(sizeof(GrindBlock) <= sizeof(Player::grindBlock));
GrindBlock* GRIND_Block(Player* p);

// One rail of the table: the rail start's frame and grab centre, and its controller.
struct GrindRail {
  VEC3 side, up, dir, grabCentre;
  Moby* controller;
};
static_assert(sizeof(GrindRail) == 52);

// The grind camera of the hero: five values each (look lead, distance, height, azimuth and
// elevation in radians) for the rail, the last key passed, the target, spring velocity and current.
struct GrindCamera {
  float rail[5], key[5], target[5], vel[5], cam[5];
  VEC3 lookPoint, lookVel, lookTarget;
  uint8_t lookValid;
};
GrindCamera* GRIND_Camera();

// The lock's state of the grind module.
struct GrindLockState {
  uint8_t lockMode, lockCameraPlaced, lockGrindStarted, cameraFrozen, freezePending;
  VEC3 cameraDir;
  float cameraDist, cameraHeight, cameraPitch;
  uint8_t savedBloom;
};
GrindLockState* GRIND_LockState();

// The lock ride's beam: the records the beam moby keeps reading, and the travel.
struct GrindLockBeam {
  VEC3 lockTarget;
  float lockProgress;
  VEC3 lockBeamStart, lockBeamEnd, lockBeamSize;
  float lockBeamScale;
  VEC3 lockSavedPos;
};
GrindLockBeam* GRIND_LockBeam();

// Tuning shared by the rail and the lock.
constexpr float GRIND_GRAVITY = 2.0f * 2.0f / (25.0f * 25.0f);
constexpr float GRIND_JUMP_SPEED = 2.0f * 2.0f / 25.0f;
constexpr float GRIND_SWITCH_BLEND = 30.0006f;
constexpr float GRIND_LOCK_STEP = 0.08f;
constexpr uint32_t GRIND_INPUT_CHANNEL = 0x1000;
constexpr uint32_t GRIND_LOCK_CHANNEL = 0x4000;

// Level start and hero set-up.
void GRIND_Init(Player* p);
void GRIND_Reset(Player* p);
int32_t GRIND_RailCount();
const GrindRail* GRIND_RailEntry(int32_t i);

// State 55.
void GRIND_FindRailToGrab(Player* p);
void GRIND_EnterState(Player* p);
void GRIND_UpdateState(Player* p);
void GRIND_ExitState(Player* p);
void GRIND_OnDamage(Player* p);
void GRIND_TakeHealth(Player* p, float amount);
bool GRIND_CameraFrozen();

// Curve helpers: fail on curves of fewer than two points.
float CURVE_SumLengths(const BogCurve* c, int32_t n, float start);
bool GRIND_CurveDirection(VEC3* out, const BogCurve* c, int32_t i, float minDistSq);
bool GRIND_CurvePointAt(VEC3* out, const BogCurve* c, int32_t seg, float segStart, float segDist, float d);
MotionCurve GRIND_MotionCurve(const BogCurve* c);

// The rail's default camera values (-1000 picks the built-in default).
void GRIND_GetRailCamera(float out[5], const GrindrailControllerPvars* pv);
// The collision step's gathering of gates, switches and bombs round the sphere; counts clipped.
struct GrindGathered {
  Moby* gates[8];
  Moby* switches[16];
  Moby* bombs[32];
  int32_t gateCount, switchCount, bombCount;
};
void GRIND_GatherObjects(GrindGathered* out, const VEC3* centre, float radius);

// The lock (states 75 to 78) and what the lock object calls.
void GRINDLOCK_Enter(Player* p, int32_t state);
void GRINDLOCK_Update(Player* p, int32_t state);
void GRINDLOCK_Exit(Player* p, int32_t state);
void PLAYER_ForceGrindLockState(Player* p, const VEC3* point);
bool PLAYER_InGrindLock(Player* p);
void PLAYER_ReleaseGrindLock(Player* p, Moby* startMoby);
void PLAYER_EndGrindLockRide(Player* p, const VEC3* point, const MATRIX4* placement);
void GRIND_CameraUpdate();
void GRIND_FreezeCamera();
bool GRIND_PiecesLive();
void GRIND_EndLockRide();
// True while the hero's grind-rail camera is frozen: the map reveal then rests.
bool HUDMAP_IsSuspended();
