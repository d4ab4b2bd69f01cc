// The follow camera's record, tuning, life cycle and frame pipeline: the up axis, the target, the
// springs, the reach, the yaw lag, the snap and the end-of-frame reset (see follow_camera.h).
#include <cstring>

#include "CORE/gamestate_block.h"
#include "ENGINE/camera.h"
#include "ENGINE/controller.h"
#include "ENGINE/follow_internal.h"
#include "SHARED/rotation.h"
#include "SHARED/scalar.h"

namespace {

// One frame in seconds, 1/30. It turns the per-second rates into per-frame ones and is also the
// time step of the trail spring.
constexpr float kStep = 0.033333335f;

// Rates per second with their decays; the per-frame rates are filled in at start-up.
constexpr FollowRate Rate(float r, float d) { return FollowRate{r, 0.0f, d}; }
constexpr FollowCopied Copied(float v) { return FollowCopied{v, 0.0f}; }

// Each decay is exp(-rate * kStep), worked out by hand: a rate of 8 gives exp(-0.26667) =
// 0.765928. The start-up conversion fills in k but leaves d alone, so a changed rate needs its
// decay changed with it.
FollowTuning g_tuning = {
    Rate(10.0f, 0.716531f),                    // upTurnRate
    0.3f,                                      // pivotHeight
    Copied(5.0f), 1.0f,                        // defaultDistance, distanceSpeedScale
    Copied(1.14f), 1.0f,                       // defaultHeight, heightSpeedScale
    Copied(0.0f),                              // defaultPitch
    -1.308997f, 0.8726646f,                    // pitchLimitLow, pitchLimitHigh
    Rate(8.0f, 0.765928f), 1.5f,               // pitchFixRate, pitchFixGain
    Copied(5.12831f),                          // trailSampleScale
    15.0f,                                     // reachWaitFrames
    Rate(1.5f, 0.951229f),                     // reachEaseRate
    Rate(8.0f, 0.765928f),                     // autoYawRate
    Rate(8.0f, 0.765928f),                     // lagYawRate
    0.1745329f,                                // lagYawMax
    Rate(50.0f, 0.188876f), Rate(35.0f, 0.311403f), Rate(60.0f, 0.135335f), Rate(30.0f, 0.367879f),
    1.0f,                                      // defaultFollowFactor
    Rate(8.0f, 0.765928f), 1.0f, 1.0f,         // autoYawMoveRate, pitchFollowGain, pitchFollowScale
    1.0f, 0.5f,                                // defaultDistanceScale, defaultDistanceScaleSide
    Copied(0.4f), 0.5f,                        // defaultLookHeight, lookHeightSpeedScale
    Rate(15.0f, 0.606531f), 0.25f,             // lookHeightRate, lookShiftScale
    Rate(5.0f, 0.846482f), Rate(1.0f, 0.967216f),   // shiftRate, shiftReleaseRate
    Rate(8.0f, 0.765928f), Rate(40.0f, 0.263597f),  // lookPointRate, lookBlendRate
    1.0f,                                      // targetReblendTime
    7.330383f, 0.6f,                           // lookAtTurnMax, lookAtGain
    50.26548f, 50.26548f, 2.617994f,           // yawAccel, yawDecel, yawSpeedMax
    6.283185f, 8.377581f, 2.356194f,           // pitchAccel, pitchDecel, pitchSpeedMax
    2.094395f,                                 // recentreSnapAngle
    {0.3f, 0.85f, 0.0f, 0.0f, -0.2f, 0.5f, 0.2f, 1.2f, 0.9f, 50.0f, 0.7f, 0.0f, 0.0f, 0.0f, 0.2f, 1.2f, 1.0f, 0.1f},
    0.0f,                                      // pushProbeDefault (copied)
    Rate(50.0f, 0.188876f), Rate(35.0f, 0.311403f), Rate(60.0f, 0.135335f), Rate(30.0f, 0.367879f),
    0.9f, Rate(20.0f, 0.513417f), 1.0f,        // pushProbeScale, pushRate, pushGain
    0.5f,                                      // trailSmooth
    15.0f,                                     // trailAdvanceScale
    30.0f, 20.0f,                              // trailSpringSpread, trailSpringFrequency
    1.0f,                                      // trailPivotWeight
    0.0f, 0.01f,                               // trailCatchUpStart, trailCatchUpGain
};

// CAM_ConvertFollowTuning reaches the rates through this list, so a rate left out keeps a
// per-frame value of 0. The entries must fill CAM_FOLLOW_RATES, because unfilled slots would be
// null pointers that the conversion loop dereferences.
FollowRate* const g_rates[CAM_FOLLOW_RATES] = {
    &g_tuning.upTurnRate,      &g_tuning.pitchFixRate,   &g_tuning.reachEaseRate,  &g_tuning.autoYawRate,
    &g_tuning.lagYawRate,      &g_tuning.posePivotRate,  &g_tuning.poseYawRate,    &g_tuning.posePitchRate,
    &g_tuning.poseRadiusRate,  &g_tuning.autoYawMoveRate, &g_tuning.lookHeightRate, &g_tuning.shiftRate,
    &g_tuning.shiftReleaseRate, &g_tuning.lookPointRate, &g_tuning.lookBlendRate,  &g_tuning.finalPivotRate,
    &g_tuning.finalYawRate,    &g_tuning.finalPitchRate, &g_tuning.finalRadiusRate, &g_tuning.pushRate,
};

// The module's static initialiser: the per-frame rates before the game's main runs.
struct FollowStartup {
  // g_startup stands below g_tuning and g_rates because objects in one source file are initialised
  // in order of definition. Static initialisers elsewhere cannot count on the converted values.
  FollowStartup() { CAM_ConvertFollowTuning(); }
} g_startup;

}  // namespace

namespace follow {

FollowCamera g_follow;
const FollowTuning& T = g_tuning;
// All zero until CAM_InitFollow fills it.
float g_trailSpring[4];

// Works on the distance to the wanted point, so one scalar speed serves all three axes and the
// point stays on the straight line. If the distance was 4 and the step returns 3, 3/4 of the
// offset remains. A step that reaches or passes the goal lands on it and stops, and a zero
// distance takes the same branch, which avoids dividing by zero.
void ChasePoint(VEC3* value, float* speed, const VEC3& wanted, const FollowRate& rate) {
  VEC3 d = V3Sub(*value, wanted);
  float u = std::sqrt(V3LenSq(d));
  float r = CriticalStep(u, speed, rate);
  if (r <= 0.0f || u <= 0.0f) {
    *value = wanted;
    *speed = 0.0f;
  } else {
    *value = V3MulAdd(wanted, d, r / u);
  }
}

// Tilts the arm (d out, h up) by b in its vertical plane, then swings it round the up axis by a.
// The result is in frame coordinates: side, up, forward. With b = 0 it is d outward and h up; a
// positive b lowers the camera. The length stays sqrt(d * d + h * h).
VEC3 ArmOffset(float a, float b, float d, float h) {
  float sa, ca, sb, cb;
  SinCos(Wrap(a), &sa, &ca);
  SinCos(Wrap(b), &sb, &cb);
  float m = h * sb + d * cb;
  return VEC3{ca * m, h * cb - d * sb, sa * m};
}

namespace {

FollowCamera& F = g_follow;

// The frame's side and forward rebuilt around its up axis (side = up x forward, forward = side x up).
void RebuildFrame() {
  // The up row is the input and is not written back, so callers must store the new up axis before
  // calling.
  VEC3 up = F.frame.row[1], oldForward = F.frame.row[2], oldSide = F.frame.row[0];
  VEC3 side, forward;
  VEC_MakeBasisLeft(&side, &forward, &up, &oldForward, &oldSide);
  F.frame.row[0] = side;
  F.frame.row[2] = forward;
}

// Leaves current alone: the reset takes away the request, not the position the spring has reached.
void Reset(FollowSpring* s, float value) {
  s->target = value;
  s->rate = 1.0f;
  s->priority = 0;
  s->mode = CAM_SPRING_DEFAULT;
}

float ReachOf(float distance, float height) { return std::sqrt(distance * distance + height * height); }

// The inverse of the wanted reach, 0 for an arm of no length (nothing then scales by it).
float InverseReach(float reach) { return reach > MATH_PARALLEL_DOT ? 1.0f / reach : 0.0f; }

// The up axis turns first, because the yaw behind the target is measured in the rebuilt frame. Any
// snap happens here, before the target and springs are stepped.
void UpAndRecentre() {
  VEC3 fallback = Row(F.camera, 2);
  VEC_TurnTowardDamped(&F.frame.row[1], &F.upTurnSpeed, &F.wantedUp, &fallback, T.upTurnRate.k, T.upTurnRate.d);
  RebuildFrame();
  // Passing the priority already in force makes this request tie with it, and a tie is accepted.
  // The snap mode it sets is picked up by the test at the end of this method.
  if (Flag(CAM_FOLLOW_SNAP_BEHIND) && !Flag(CAM_FOLLOW_SNAP_BEHIND_DONE))
    CAM_SetFollowYaw(F.yaw.priority, CAM_SPRING_SNAP, CAM_YawBehind(&F.facing, &F.frame), 1.0f);
  SetFlag(CAM_FOLLOW_FIRST_TARGET | CAM_FOLLOW_SNAP_BEHIND | CAM_FOLLOW_RECENTRE, false);
  if (!Flag(CAM_FOLLOW_NO_RECENTRE) && Flag(CAM_FOLLOW_PAD_TURN)) {
    const PadState* pad = CONTROLLER_GetPadState(0x1802);
    const uint32_t held = pad != nullptr ? pad->buttons : 0;
    if ((held & 0x100) && (held & 0x200)) {
      float a = CAM_YawBehind(&F.facing, &F.frame);
      float e = Wrap(a - F.yaw.current);
      // The limit is 120 degrees. With both buttons held, an error of 90 degrees just raises the
      // recentre flag, while one of 150 degrees sets the yaw target directly and snaps in this
      // frame.
      if (std::fabs(e) < T.recentreSnapAngle) {
        SetFlag(CAM_FOLLOW_RECENTRE, true);
      } else {
        F.yaw.target = a;
        SetFlag(CAM_FOLLOW_SNAP_NOW, true);
      }
    }
  }
  // One spring in snap mode is enough to make all five jump to their targets, along with the rest
  // of the smoothed state.
  if (Flag(CAM_FOLLOW_SNAP_NOW) || F.yaw.mode == CAM_SPRING_SNAP || F.pitch.mode == CAM_SPRING_SNAP ||
      F.distance.mode == CAM_SPRING_SNAP || F.height.mode == CAM_SPRING_SNAP ||
      F.lookHeight.mode == CAM_SPRING_SNAP)
    Snap();
}

void TrackTarget() {
  F.previousTarget = F.targetPoint;
  F.targetT += F.targetStep;
  // With a step of 0.25 the point is halfway after two frames and lands exactly on targetTo at the
  // fourth. Once targetT is 1, each later frame takes the other branch and follows targetTo
  // directly.
  if (F.targetT < 1.0f) {
    F.targetPoint = V3Add(V3Scale(F.targetFrom, 1.0f - F.targetT), V3Scale(F.targetTo, F.targetT));
  } else {
    F.targetT = 1.0f;
    F.targetPoint = F.targetTo;
  }
  const VEC3 up = Up();
  // Movement added through targetOffset is taken out: a target that moved 3 with an offset of 2
  // made a move of 1 by itself. The level part then drops what lies along the up axis, so speed is
  // a distance per frame, not per second.
  F.ownMove = V3Sub(V3Sub(F.targetPoint, F.previousTarget), F.targetOffset);
  F.levelMove = V3MulAdd(F.ownMove, up, -V3Dot(F.ownMove, up));
  F.speed = std::sqrt(V3LenSq(F.levelMove));
  if (F.targetOffset.y != 0.0f) CAM_TrailRaise(F.targetOffset.y);
}

// The linear rule: at most `limit` toward the target.
float Linear(float current, float e, float target, float limit) {
  // With current 2 and a limit of 1, a target of 5 gives 3, while a target of 2.5 is returned
  // exactly, so the value does not oscillate around it.
  if (e < -limit) return current - limit;
  if (e > limit) return current + limit;
  return target;
}

// One frame of a spring; returns the change of its current value.
float StepSpring(FollowSpring* s, bool angle, float speedScale) {
  const float before = s->current;
  float e = s->target - s->current;
  // Takes the short way round, so going from 3.1 to -3.1 is a step of about 0.083 and not -6.2.
  if (angle) e = Wrap(e);
  switch (s->mode) {
    case CAM_SPRING_LINEAR:
      // An angle ends at current + e, the same direction as the target but without a jump of a
      // full turn. Its current value can therefore pass pi.
      s->current = Linear(s->current, e, angle ? s->current + e : s->target, s->rate);
      break;
    case CAM_SPRING_PROPORTIONAL:
      // Here the rate is the share of the remaining difference closed per frame: 0.25 closes a
      // quarter.
      s->current += e * s->rate;
      break;
    case CAM_SPRING_DEFAULT:
      // The limit grows with the target's level movement, so these springs stand still while the
      // target does. A target moving 0.2 in a frame allows a change of 0.2 at scale and rate 1.
      // Yaw and pitch pass a scale of 0 and hold their value in this mode.
      if (speedScale > 0.0f) s->current = Linear(s->current, e, s->target, F.speed * speedScale * s->rate);
      break;
    default:
      break;
  }
  return s->current - before;
}

// Must follow TrackTarget, whose speed limits the default mode. The totals add up the changes
// really made, not the requested ones.
void StepSprings() {
  StepSpring(&F.distance, false, T.distanceSpeedScale);
  StepSpring(&F.height, false, T.heightSpeedScale);
  F.yawTotal = Wrap(F.yawTotal + Wrap(StepSpring(&F.yaw, true, 0.0f)));
  F.pitchTotal += StepSpring(&F.pitch, false, 0.0f);
  StepSpring(&F.lookHeight, false, T.lookHeightSpeedScale);
}

void EaseReach() {
  // Height is measured from the target but the arm starts at the pivot, so the pivot height comes
  // off first. The defaults give sqrt(5 * 5 + 0.84 * 0.84), about 5.07.
  F.wantedReach = ReachOf(F.distance.current, F.height.current - T.pivotHeight);
  F.wantedReachInv = InverseReach(F.wantedReach);
  // An arm that is too short waits reachWaitFrames before it grows; with 15, easing begins on the
  // fifteenth frame in a row. An arm that is long enough restarts the wait, and is not shortened
  // here.
  if (F.reach < F.wantedReach) {
    F.reachWait -= 1.0f;
    if (F.reachWait <= 0.0f) {
      float v = F.reachSpeed;
      F.reach = F.wantedReach + CriticalStep(F.reach - F.wantedReach, &v, T.reachEaseRate);
      // Drops a speed that would carry the arm inward, so the next step does not start by
      // shrinking it.
      F.reachSpeed = v > 0.0f ? v : 0.0f;
    }
  } else {
    F.reachSpeed = 0.0f;
    F.reachWait = T.reachWaitFrames;
  }
}

// Smoothing needs the switch on for two frames running; the first merely stores the current yaw as
// a starting point with no speed.
void LagYaw() {
  const bool on = Flag(CAM_FOLLOW_LAG_YAW_ON), was = Flag(CAM_FOLLOW_LAG_YAW_WAS);
  if (on && was) {
    const float yaw = F.yaw.current;
    float diff = Wrap(F.lagYaw - yaw);
    // Keeps the lagged yaw within 10 degrees of the real one. With lagYaw 0 and yaw 0.3 it moves
    // to about 0.125.
    if (diff < -T.lagYawMax) F.lagYaw = Wrap(yaw - T.lagYawMax);
    else if (diff > T.lagYawMax) F.lagYaw = Wrap(yaw + T.lagYawMax);
    // What decays is the yaw's offset from lagYaw, so the yaw used this frame is held back toward
    // the lagged one.
    float x = CriticalStep(Wrap(yaw - F.lagYaw), &F.lagYawSpeed, T.lagYawRate);
    F.yaw.current = Wrap(F.lagYaw + x);
  } else if (on) {
    F.lagYawSpeed = 0.0f;
    F.lagYaw = F.yaw.current;
  } else {
    F.lagYaw = F.yaw.current;
  }
}

void EndOfFrameReset() {
  SetFlag(CAM_FOLLOW_COLLIDE | CAM_FOLLOW_SWEEP_ARM | CAM_FOLLOW_FREE_AVOID | CAM_FOLLOW_PAD_TURN, true);
  F.wantedUp = VEC3{0.0f, 1.0f, 0.0f};
  const GameStateBlock* gs = GS_GetBlock();
  SetFlag(CAM_FOLLOW_AUTO_BEHIND, gs != nullptr && gs->cameraSwing != 0);
  SetFlag(CAM_FOLLOW_PAD_PITCH | CAM_FOLLOW_NO_RECENTRE | CAM_FOLLOW_SNAPPED | CAM_FOLLOW_LOOKAT_ACTIVE, false);
  // Must come before the next line clears the switch, or LagYaw would never see two frames in a
  // row.
  SetFlag(CAM_FOLLOW_LAG_YAW_WAS, Flag(CAM_FOLLOW_LAG_YAW_ON));
  SetFlag(CAM_FOLLOW_LAG_YAW_ON, false);
  Reset(&F.distance, T.defaultDistance.copy);
  Reset(&F.height, T.defaultHeight.copy);
  // Yaw and pitch have no default angle to return to: their target becomes the present value, so
  // without a request they stay put.
  Reset(&F.yaw, F.yaw.current);
  Reset(&F.pitch, F.pitch.current);
  Reset(&F.lookHeight, T.defaultLookHeight.copy);
  F.pitchBase = T.defaultPitch.copy;
  F.followFactor = T.defaultFollowFactor;
  F.distanceScale = T.defaultDistanceScale;
  F.distanceScaleSide = T.defaultDistanceScaleSide;
  F.targetOffset = VEC3{};
  // Clears just the wanted values; the smoothed values and speeds remain, so a dropped request can
  // fade out.
  F.sideShift.raw = F.forwardShift.raw = 0.0f;
  F.lookBlend.raw = 0.0f;
  F.tuning = T.live;
  // Replaces the table's pushProbe of 0 with the copy of clearRadius made at start-up, 0.85.
  F.tuning.pushProbe = T.pushProbeDefault;
}

}  // namespace

// Puts each stage at its goal with no speed left over, so nothing swings in afterwards. It reads
// the spring targets, wantedUp and targetTo, which must be set before the call.
void Snap() {
  SetFlag(CAM_FOLLOW_PLAYER_TURNED | CAM_FOLLOW_LOOKAT_SUSPENDED | CAM_FOLLOW_SNAP_NOW | CAM_FOLLOW_TARGET_BLENDING,
          false);
  SetFlag(CAM_FOLLOW_TRAIL_RESTART | CAM_FOLLOW_SNAPPED, true);
  F.frame.row[1] = F.wantedUp;
  RebuildFrame();
  F.upTurnSpeed = 0.0f;
  for (FollowSpring* s : {&F.yaw, &F.pitch, &F.distance, &F.height, &F.lookHeight}) {
    s->current = s->target;
    s->rate = 0.0f;
    s->priority = 0;
    s->mode = CAM_SPRING_DEFAULT;
  }
  F.wantedReach = F.reach = ReachOf(F.distance.current, F.height.current - T.pivotHeight);
  F.wantedReachInv = InverseReach(F.wantedReach);
  F.reachSpeed = 0.0f;
  F.reachWait = T.reachWaitFrames;
  F.yawFollowSpeed = 0.0f;
  F.lagYaw = F.yaw.current;

  float yaw, pitch, radius;
  CAM_ArmToSphere(&yaw, &pitch, &radius, F.yaw.target, F.pitch.target, F.distance.target, F.height.target);
  F.pivot = F.posePivot = F.targetTo;
  F.pivotSpeed = 0.0f;
  F.poseYaw = FollowSmoothed{yaw, 0.0f, yaw};
  F.posePitch = FollowSmoothed{pitch, 0.0f, pitch};
  F.poseRadius = FollowSmoothed{radius, 0.0f, radius};
  F.finalPivot = FollowSmoothedPoint{F.targetTo, 0.0f, F.targetTo};
  F.finalYaw = F.poseYaw;
  F.finalPitch = F.posePitch;
  F.finalRadius = F.poseRadius;
  F.autoYaw = F.autoYawSpeed = 0.0f;

  F.targetFrom = F.targetPoint = F.targetTo;
  // Marks the blend as finished. With the previous point equal to the new one and the offset
  // cleared, TrackTarget then measures no movement from the jump.
  F.targetT = 1.0f;
  F.targetStep = 0.0f;
  F.previousTarget = F.targetPoint;
  F.targetOffset = VEC3{};

  F.lookHeightSmooth = FollowSmoothed{F.lookHeight.current, 0.0f, F.lookHeight.current};
  F.sideShift = F.forwardShift = F.lookBlend = FollowSmoothed{};
  const VEC3 look = Pivot();
  F.lookPoint = FollowSmoothedPoint{look, 0.0f, look};

  F.yawInputSpeed = F.pitchInputSpeed = 0.0f;
  F.carryUp = F.carrySide = 0.0f;
  F.avoidYawSpeed = F.avoidPitchSpeed = 0.0f;
  F.pushSpeed = VEC3{};
  F.yawTotal = F.yaw.current;
  F.pitchTotal = F.pitch.current;
  // Empties the trail by its count; the old poses stay in the ring but are no longer part of it.
  F.ringStart = F.ringCount = 0;
  F.trailLagSpeed = 0.0f;
  F.escapeDir = VEC3{};
}

}  // namespace follow

using namespace follow;

const FollowTuning* CAM_GetFollowTuning() { return &g_tuning; }
const FollowRate* const* CAM_GetFollowRates() { return g_rates; }

// Can be run again without harm, since k and the copies are derived from fields it does not
// change. A rate of 10 becomes 0.3333 per frame.
void CAM_ConvertFollowTuning() {
  for (FollowRate* r : g_rates) r->k = r->r * kStep;
  for (FollowCopied* c : {&g_tuning.defaultDistance, &g_tuning.defaultHeight, &g_tuning.defaultPitch,
                          &g_tuning.trailSampleScale, &g_tuning.defaultLookHeight})
    c->copy = c->value;
  g_tuning.pushProbeDefault = g_tuning.live.clearRadius;
}

void CAM_InitFollow() {
  MATH_SpringMatrixOverdamped(g_trailSpring, T.trailSpringFrequency, T.trailSpringSpread, kStep);
  CAM_PushFollowMode();
}

void CAM_PushFollowMode() {
  FollowCamera& f = g_follow;
  CAM_SetBaseMode(0, CAM_FollowMode, nullptr);
  // Neither the reset nor the snap below clears these two, so they last until the first update,
  // which can then place the camera behind the target.
  SetFlag(CAM_FOLLOW_FIRST_TARGET | CAM_FOLLOW_SNAP_BEHIND, true);
  SetFlag(CAM_FOLLOW_SNAP_BEHIND_DONE | CAM_FOLLOW_RECENTRE | CAM_FOLLOW_LAG_YAW_ON, false);
  if (const MATRIX4* view = CAM_GetViewCamera()) {
    f.camera = *view;
  } else {
    std::memset(&f.camera, 0, sizeof f.camera);
    f.camera.m[0] = f.camera.m[5] = f.camera.m[10] = f.camera.m[15] = 1.0f;
  }
  MTX3_Identity(&f.frame);
  // Must precede the reset, which copies the current yaw and pitch into their targets; the snap
  // then copies those targets back.
  f.yaw.current = f.pitch.current = f.pitchFixSpeed = 0.0f;
  f.targetTo = VEC3{};
  f.facing = VEC3{0.0f, 0.0f, 1.0f};
  EndOfFrameReset();
  Snap();
}

void* CAM_FollowMode(float*, float*, int32_t, void*) { return CAM_FollowUpdate(); }

// Requests have to be made before this call, as the closing reset discards them. The returned
// pointer is to the one shared record, whose springs already hold their defaults while its camera
// matrix is this frame's result.
FollowCamera* CAM_FollowUpdate() {
  // Taken before any stage can turn the camera, so the obstacle stage receives the yaw the frame
  // began with.
  const float startYaw = g_follow.yaw.current;
  UpAndRecentre();
  TrackTarget();
  StepSprings();
  EaseReach();
  LagYaw();
  CAM_FollowReadPad();
  CAM_FollowAutoTurn();
  CAM_FollowLookAt();
  CAM_FollowPitchInput();
  CAM_FollowYawInput();
  CAM_FollowAvoidObstacles(startYaw);
  CAM_TrailRecord();
  CAM_TrailFollow();
  CAM_PoseSmooth();
  CAM_FinalPlace();
  CAM_FinalPosition();
  CAM_FinalOrient();
  EndOfFrameReset();
  return &g_follow;
}

FollowCamera* CAM_GetFollowState() { return &g_follow; }

int32_t CAM_FollowAvoidObstacles(float) { return 1; }
