// Navigation of walking enemies and characters: each carries a Navigate record in its pvars and
// asks, once a frame, to be moved one step toward a target point on the ground. The moby walks
// along its own facing at a sprung speed while turning toward the target, stays inside a bounds
// volume, steers around avoid triggers, bends its path through a two-point gate curve, follows
// the floor down small steps and, when allowed, jumps over walls or walks off ledges and falls.
#pragma once
#include <cstddef>
#include <cstdint>

#include "ENGINE/moby.h"
#include "ENGINE/motion.h"
#include "SHARED/BOG/bog.h"
#include "SHARED/maths.h"

// Level data: embedded in pvars as "Navigate nav;".
struct Navigate {
  VEC2 target;          // x, then z
  float turn[2];        // turn spring states of MOTION_TurnFacing
  TriggerLink bounds;   // the moby stays inside it; null for none
  CurveLink bend;       // a gate of exactly two points; null for none
  MobyLink avoid;       // the avoid-trigger collection; null for none
  float speed;
  float speedSpring;
  float verticalSpeed;  // up positive, while airborne
  uint8_t jumpCounter;  // 2 after set-up
  uint8_t state;        // NAV_STATE_*
  uint8_t jumpAllowed;
  uint8_t unused;
};
static_assert(sizeof(Navigate) == 44);
static_assert(offsetof(Navigate, bounds) == 16 && offsetof(Navigate, speed) == 28);
static_assert(offsetof(Navigate, jumpCounter) == 40 && offsetof(Navigate, jumpAllowed) == 42);

enum { NAV_STATE_GROUND = 0, NAV_STATE_AIRBORNE = 1, NAV_STATE_WINDUP = 2, NAV_STATE_NO_FLOOR = 3 };
enum {
  NAV_ARRIVED = 0, NAV_MOVED = 1, NAV_BLOCKED = 2, NAV_JUMPED = 3, NAV_AIRBORNE = 4, NAV_LANDED = 5,
  NAV_INVALID = -1,
};
enum { NAV_PROBE_FREE = 0, NAV_PROBE_NO_FLOOR = 1, NAV_PROBE_AVOID = 2, NAV_PROBE_OUTSIDE = 3 };
enum : uint32_t { NAV_NO_CLAMP = 0x1, NAV_NO_AVOID = 0x2, NAV_SLOW_NEAR = 0x40 };

struct NavigateParams {
  float speedSpring[3];  // k, d, maximum of MOTION_Spring2
  MotionSpringParams turnSpring;
  float speed;
  float gravity;
  float jumpHeight;
  float maxDrop;
  float jumpWindup;  // seconds of the jump animation before lift-off
};

// A bend curve or point list: the level's curve record.
typedef BogCurve NavCurve;

int32_t Navigate_Init(Navigate* nav, Moby* moby);
void Navigate_FixLinks(Navigate* nav);
int32_t Navigate_Setup(Navigate* nav, Moby* moby);

// The speed the spring aims for this frame.
float Navigate_WantedSpeed(const Navigate* nav, const VEC3* position, const NavigateParams* params, uint32_t flags);
void Navigate_UpdateSpeed(Navigate* nav, const VEC3* position, const NavigateParams* params, uint32_t flags);
int32_t Navigate_Move(Navigate* nav, Moby* moby, const NavigateParams* params, uint32_t flags, float floorDrop);
int32_t Navigate_MoveOnPath(Navigate* nav, Moby* moby, const NavigateParams* params, uint32_t flags,
                            float floorDrop);
int32_t Navigate_GoToPoint(Navigate* nav, Moby* moby, const VEC3* step, const NavigateParams* params, uint32_t flags,
                           float floorDrop);
int32_t NAV_FollowPath(Navigate* nav, Moby* moby, const VEC3* step, const NavigateParams* params, uint32_t flags,
                       float floorDrop);
int32_t Navigate_AirStep(Navigate* nav, Moby* moby, const VEC3* step, const NavigateParams* params, uint32_t flags);
int32_t Navigate_TryJump(Navigate* nav, Moby* moby, const VEC3* direction, const NavigateParams* params,
                         uint32_t flags);
int32_t Navigate_IsWallAhead(Navigate* nav, const VEC3* position, const VEC3* landing, uint32_t flags);
int32_t Navigate_HasLanding(Navigate* nav, const VEC3* landing, const NavigateParams* params);

// animIds: bits 0-7 walk, 8-15 airborne, 16-23 landing, 24-31 jump.
int32_t Navigate_AnimStep(Navigate* nav, Moby* moby, const NavigateParams* params, uint32_t animIds, uint32_t flags);
void Navigate_PlayMoveAnim(Moby* moby, int32_t result, uint32_t animIds);
int32_t Navigate_StepOrFaceHero(Navigate* nav, Moby* moby, const NavigateParams* params, uint32_t animIds,
                                uint32_t flags);
int32_t Navigate_MoveOrFaceHero(Navigate* nav, Moby* moby, const NavigateParams* params, uint32_t flags);
int32_t Navigate_FollowPointList(Navigate* nav, Moby* moby, const NavigateParams* params, const NavCurve* curve,
                                 uint8_t* index, uint32_t animIds, uint32_t flags);
int32_t Navigate_FollowPointListEx(Navigate* nav, Moby* moby, const NavigateParams* params, const NavCurve* curve,
                                   uint8_t* index, uint32_t flags);
void Navigate_PlaceOnCurveStart(VEC2* target, Moby* moby, const NavCurve* curve, uint8_t* flag);
int32_t Navigate_ProbeAndTurn(Navigate* nav, Moby* moby, const NavigateParams* params, uint32_t idleAnim,
                              float facingLimit);

int32_t Navigate_ProbePoint(Navigate* nav, const VEC3* point);
int32_t Navigate_IsPointAllowed(Navigate* nav, const VEC3* point, bool checkFloor, float floorDrop);
int32_t NAV_ClampToVolume(Navigate* nav, VEC3* point, bool snapToFloor);
int32_t NAV_CurvePoint(const Navigate* nav, VEC2* out, const VEC3* position);
int32_t Navigate_CheckHeroRange(VEC2* out, Moby* moby, Moby* controller, uint8_t member, bool alternateKind,
                                float minFacing, float maxDistance);
int32_t Navigate_GetAreaBox(VEC3* min, VEC3* max, Moby* moby, Navigate* nav, const NavCurve* curve);
int32_t Navigate_AvoidTriggersOf(Navigate* nav, VEC3* direction, VEC3* position, VEC2* aim);

// The colour record that breakables and level objects hand to the lightweight models.
struct NavRecord {
  uint32_t words[3];
  float values[2];
  uint8_t bytes[3];
};
void NAV_InitRecord(NavRecord* record, uint32_t first, uint32_t second, uint8_t flag);
void NAV_ResetRecord(NavRecord* record);
