// Motion helpers shared by moby types, the hero and the camera: one-step damped springs, turning a
// moby's facing, a fall step and floor probes on the collision queries, level-relative link
// lists, polyline curves, a few small tests, and the weapon helpers that pass kills and
// experience on to the HUD.
#pragma once
#include <cstdint>

#include "ENGINE/collision_result.h"
#include "SHARED/maths.h"

// Advances values that the caller owns by one step per call: springs, turns and fall steps change
// position and velocity through pointers, and the caller passes the same variables back next time.
// Curve evaluation works alike on a cursor kept by the caller. Probes and curve queries return an
// int32_t and write the rest through pointers.
struct Moby;
struct Player;

// State and parameters of one scalar spring: k scales the distance to the target, d scales the old
// velocity that is subtracted, and maxSpeed bounds the resulting velocity.
struct MotionSpring {
  float value, target, velocity, k, d, maxSpeed;
};
struct MotionVecSpring {
  VEC4 value, target, velocity;
  float k, d, maxSpeed;
};
struct MotionSpringParams {
  float k, d, maxSpeed;
};
struct MotionSphere {
  VEC3 centre;
  float radius;
};
// A curve of a pvars block: points (16 bytes each), the length of the segment starting at each
// point, the total length and the point count.
struct MotionCurvePoint {
  float x, y, z, w;
};
struct MotionCurve {
  MotionCurvePoint* points;
  float* lengths;
  // The last point's entry in lengths need not be part of this: the tests pair lengths 4, 6 and 7
  // with a total of 10.
  float total;
  uint16_t count;
};

// Springs.
void MOTION_Spring(float* value, float* velocity, float target, float k, float d, float maxSpeed);
// Adds its change to the old velocity where MOTION_Spring replaces it. With value 0, target 2,
// velocity 4 and k = d = 0.5 it gives 4 + 1 - 2 = 3, against -1.
void MOTION_SpringClamped(float* value, float* velocity, float target, float k, float d, float maxSpeed);
void MOTION_Spring2(float* value, float* velocity, float target, float k, float d, float maxSpeed);
// Works in radians and takes the shorter way round, so 3 to -3 passes through pi with a positive
// velocity.
void MOTION_SpringAngle(float* angle, float* velocity, float target, float k, float d, float maxSpeed);
void MOTION_SpringVec(VEC3* value, VEC3* velocity, const VEC3* target, const MotionSpringParams* params);
void MOTION_Init(MotionSpring* spring, float value, float k, float d, float maxSpeed);
void MOTION_InitVecSpring(MotionVecSpring* spring, const VEC4* start, float k, float d, float maxSpeed);
void MOTION_CopyState(MotionSpring* dst, const MotionSpring* src, uint8_t withParameters);

// Facing.
void MOTION_TurnFacing(Moby* moby, float* velocityX, float* velocityZ, const VEC3* direction,
                       const MotionSpringParams* params);
// Returns a dot product that reaches 1 when the moby faces the point, and 0 for a point straight
// above, which gives no horizontal direction to turn to.
float MOTION_TurnToward(Moby* moby, float* velocityX, float* velocityZ, const VEC3* point,
                        const MotionSpringParams* params);
float MOTION_TurnTowardHero(Moby* moby, float* velocityX, float* velocityZ, const MotionSpringParams* params);
void MOTION_FaceVelocity(Moby* moby, VEC3* velocity, const VEC3* target, const MotionSpringParams* params,
                         const VEC3* up);
void MOTION_SpringFrame(VEC4* frame, const VEC3* target, VEC3* velocity, const MotionSpringParams* params);

// Falling and floors.
int32_t MOTION_FallStep(MotionSphere* sphere, VEC3* velocity, uint16_t mask, uint16_t value, float gravity);
int32_t MOTION_FallStepOffset(VEC3* point, VEC3* velocity, uint16_t mask, uint16_t value, float offset, float gravity);
// Returns 0 and sets the height to -1e30 when nothing lies below, so test the result before using
// the height.
int32_t MOTION_ProbeFloor(const VEC3* point, float* height, uint8_t rejectFlagged, uint16_t mask, uint16_t value,
                          float step);
int32_t MOTION_SnapToFloor(VEC3* point, float* height, uint8_t rejectFlagged, float step);
int32_t MOTION_ProbeFloorSloped(const VEC3* point, float* height, CollisionResult* result, float step);
int32_t MOTION_SnapToFloorEx(VEC3* point, float* height, CollisionResult* result, float step);
float MOTION_HeroHeightAboveFloor();
int32_t LEVEL_IsBelowFloorPlane(float* plane, float height);

// Links.
uint32_t MOTION_FixMobyLinkList(uint32_t* links, uint32_t count);
void MOTION_FixLinkList(uint32_t* links, uint32_t count);

// Curves.
enum { CURVE_MOVED_ON = 0, CURVE_MOVED_BACK = 1, CURVE_AT_CURSOR = 2, CURVE_END = 3, CURVE_START = 4 };
// A curve without points gives an inverted box, min 2000 and max -2000.
void MOTION_CurveBounds(VEC3* min, VEC3* max, const MotionCurve* curve);
int32_t MOTION_CurveIsClosed(const MotionCurve* curve, float distanceSq);
// start is the distance at which segment index begins and along the distance into it. Without
// loop, distances beyond the ends stop there; with loop they wrap by total, so on a length of 10,
// 11 becomes 1 and -2 becomes 8.
int32_t MOTION_CurveEval(VEC3* out, const MotionCurve* curve, float* start, int32_t* index, float* along, uint8_t loop,
                         float distance);
int32_t MOTION_CurveNearestPoint(VEC3* out, const MotionCurve* curve, const VEC3* p, int32_t* segment, float* along,
                                 const VEC3* direction, const float* maxDistanceSq);
int32_t MOTION_CurveNearestPointEx(VEC3* out, const MotionCurve* curve, const VEC3* p, const VEC3* direction,
                                   float* bestSq, int32_t* segment, float* parameter);
// The factor is 1 for a width of 0; with width 0.2, t = 0.1 and t = 0.9 both give 0.5.
void MOTION_EndFadeFactor(float* out, float t, float width);
void MOTION_CornerPoint2D(VEC2* out, const VEC2* p, const VEC2* q, const VEC2* a, const VEC2* u, const VEC2* v,
                          float da, float db);

// Tests and small helpers.
int32_t MOTION_IsHeroInCone(const Moby* moby, float heightBand, float radiusSq, float minDot);
int32_t MOTION_IsLeftOf(const VEC3* a, const VEC3* b);
// Scales by 127 and drops the fraction: 0.5 gives 63, 0.999 gives 126.
void MOTION_PackNormal(int8_t out[3], const VEC3* v);
int32_t MOTION_IsClass(const Moby* moby);
void MOTION_StopMobyFlame(Moby* moby);
void MOTION_SetCollFlag(Moby* moby, uint8_t on, Moby* owner, uint8_t slot);
void MOTION_NullHook();
void MOTION_NullHookF(float);

// Weapons.
int32_t WEAPON_GiveExperience(Player* player, int32_t weapon, uint32_t amount);
int32_t WEAPON_GiveKillExperience(Player* player, int32_t weapon, Moby* moby, int32_t damageResult);
void WEAPON_ShowLevelMessage(Player* player, int32_t weapon);
