// What the follow camera's files share: the fixed tuning table, the angle and spring helpers and
// the record itself.
#pragma once
#include <cmath>
#include <initializer_list>

#include "ENGINE/follow_camera.h"
#include "SHARED/matrix.h"
#include "platform/libc/fastmath.h"

// A rate per second with its per-frame rate k = r / 30 (filled in at start-up) and its decay
// d = e^(-r/30).
struct FollowRate {
  float r, k, d;
};

// A value used through a second slot, copied from the first at start-up.
struct FollowCopied {
  float value, copy;
};

struct FollowTuning {
  FollowRate upTurnRate;
  float pivotHeight;
  FollowCopied defaultDistance;
  float distanceSpeedScale;
  FollowCopied defaultHeight;
  float heightSpeedScale;
  FollowCopied defaultPitch;
  float pitchLimitLow, pitchLimitHigh;
  FollowRate pitchFixRate;
  float pitchFixGain;
  FollowCopied trailSampleScale;
  float reachWaitFrames;
  FollowRate reachEaseRate;
  FollowRate autoYawRate;
  FollowRate lagYawRate;
  float lagYawMax;
  FollowRate posePivotRate, poseYawRate, posePitchRate, poseRadiusRate;
  float defaultFollowFactor;
  FollowRate autoYawMoveRate;
  float pitchFollowGain, pitchFollowScale;
  float defaultDistanceScale, defaultDistanceScaleSide;
  FollowCopied defaultLookHeight;
  float lookHeightSpeedScale;
  FollowRate lookHeightRate;
  float lookShiftScale;
  FollowRate shiftRate, shiftReleaseRate;
  FollowRate lookPointRate, lookBlendRate;
  float targetReblendTime;
  float lookAtTurnMax, lookAtGain;
  float yawAccel, yawDecel, yawSpeedMax;
  float pitchAccel, pitchDecel, pitchSpeedMax;
  float recentreSnapAngle;
  FollowLiveTuning live;   // the defaults of the live tuning
  float pushProbeDefault;  // copied at start-up from the default of clearRadius
  FollowRate finalPivotRate, finalYawRate, finalPitchRate, finalRadiusRate;
  float pushProbeScale;
  FollowRate pushRate;
  float pushGain;
  float trailSmooth;
  float trailAdvanceScale;
  float trailSpringSpread, trailSpringFrequency;
  float trailPivotWeight;
  float trailCatchUpStart, trailCatchUpGain;
};

enum { CAM_FOLLOW_RATES = 20 };

// The table and its rates in table order (tests).
const FollowTuning* CAM_GetFollowTuning();
const FollowRate* const* CAM_GetFollowRates();

namespace follow {

extern FollowCamera g_follow;
extern const FollowTuning& T;
// The trail spring's step matrix, built at level boot.
extern float g_trailSpring[4];

constexpr float kTwoPi = 6.2831855f;
constexpr float kPi = 3.1415927f;

// An angle brought to within half a turn of 0 by whole turns.
inline float Wrap(float a) {
  if (a >= -kPi && a <= kPi) return a;
  return a - kTwoPi * std::nearbyint(a / kTwoPi);
}

// The fast cosine and the sine as +-sqrt(1 - cos²) with the sign of the angle.
inline void SinCos(float angle, float* s, float* c) {
  float co = FMATH_Cos(angle);
  float si = std::sqrt(std::fmax(0.0f, 1.0f - co * co));
  *c = co;
  *s = angle < 0.0f ? -si : si;
}

// One exact frame of a critically damped spring: offset x, speed *v; returns the new offset.
inline float CriticalStep(float x, float* v, const FollowRate& rate, float kScale = 1.0f) {
  const float k = rate.k * kScale;
  float u = (*v + x * k) * rate.d;
  float nx = u + x * rate.d;
  *v = u - nx * k;
  return nx;
}

// The value chases its wanted value; angles are wrapped around the step.
inline void Chase(FollowSmoothed* s, float wanted, const FollowRate& rate) {
  s->value = wanted + CriticalStep(s->value - wanted, &s->speed, rate);
}
inline void ChaseAngle(FollowSmoothed* s, float wanted, const FollowRate& rate) {
  s->value = Wrap(wanted + CriticalStep(Wrap(s->value - wanted), &s->speed, rate));
}

// A point chases another along the line between them.
void ChasePoint(VEC3* value, float* speed, const VEC3& wanted, const FollowRate& rate);

inline bool Flag(uint32_t f) { return (g_follow.flags & f) != 0; }
inline void SetFlag(uint32_t f, bool on) {
  if (on)
    g_follow.flags |= f;
  else
    g_follow.flags &= ~f;
}

inline VEC3 Side() { return g_follow.frame.row[0]; }
inline VEC3 Up() { return g_follow.frame.row[1]; }
inline VEC3 Forward() { return g_follow.frame.row[2]; }
inline VEC3 Row3(const MATRIX4& m) { return VEC3{m.m[12], m.m[13], m.m[14]}; }
inline VEC3 Row(const MATRIX4& m, int i) { return VEC3{m.m[4 * i], m.m[4 * i + 1], m.m[4 * i + 2]}; }
inline VEC3 Pivot() { return V3MulAdd(g_follow.targetPoint, Up(), T.pivotHeight); }

// A world vector in frame coordinates and back.
inline VEC3 ToFrame(const MATRIX3& f, const VEC3& v) { return VEC3{V3Dot(v, f.row[0]), V3Dot(v, f.row[1]), V3Dot(v, f.row[2])}; }
inline VEC3 FromFrame(const MATRIX3& f, const VEC3& v) {
  return V3Add(V3Add(V3Scale(f.row[0], v.x), V3Scale(f.row[1], v.y)), V3Scale(f.row[2], v.z));
}

// The arm offset of (yaw a, pitch b, distance d, height h) in frame coordinates.
VEC3 ArmOffset(float a, float b, float d, float h);

// The speed that points against a correction e is moved toward 0 by it and stopped at 0.
inline void DampAgainst(float* speed, float e) {
  if (e < 0.0f && *speed > 0.0f) *speed = std::fmax(*speed + e, 0.0f);
  if (e > 0.0f && *speed < 0.0f) *speed = std::fmin(*speed + e, 0.0f);
}

// A request applies when its priority is at least the one in force.
inline void Request(FollowSpring* s, int32_t priority, int32_t mode, float value, float rate) {
  if (priority < s->priority) return;
  s->target = value;
  s->rate = rate;
  s->priority = priority;
  s->mode = mode;
}

void Snap();

}  // namespace follow
