// The follow camera's requests, switches and queries, and the orbit-camera builder for screens
// (see follow_camera.h).
#include "ENGINE/follow_internal.h"
#include "SHARED/rotation.h"

using namespace follow;

namespace {

// Stores what the game asks of the follow camera in one shared record, g_follow, for the camera's
// update to use. Distance, heights, yaw and pitch pass through Request, where priorities decide,
// while switches become flag bits and other values are simply overwritten. Most calls move nothing
// by themselves; a target jump and an immediate up vector are the ones that change the current
// state at once. The queries read the same record, and the orbit builder works from its arguments
// alone.
FollowCamera& F = g_follow;

}  // namespace

void CAM_SetFollowDistance(int32_t priority, int32_t mode, float distance, float rate) {
  // A lower priority than the one in force is ignored, and an equal one replaces it, so among
  // equals the last caller wins.
  Request(&F.distance, priority, mode, distance, rate);
}
void CAM_SetFollowHeight(int32_t priority, int32_t mode, float height, float rate) {
  Request(&F.height, priority, mode, height, rate);
}
void CAM_SetFollowLookHeight(int32_t priority, int32_t mode, float height, float rate) {
  Request(&F.lookHeight, priority, mode, height, rate);
}
void CAM_SetFollowPitch(int32_t priority, int32_t mode, float pitch, float rate) {
  // Stored before the priority is checked, so a refused request still changes it: 0.2 at priority
  // 10 followed by 0.5 at priority 1 leaves the target at 0.2 and the base at 0.5.
  F.pitchBase = pitch;
  Request(&F.pitch, priority, mode, pitch, rate);
}

void CAM_SetFollowYaw(int32_t priority, int32_t mode, float yaw, float rate) {
  // Takes off the nearest number of whole turns: 4.0 becomes about -2.283.
  yaw = yaw - kTwoPi * std::nearbyint(yaw / kTwoPi);
  // Happens before Request, so even a steering request that loses on priority ends the yaw lag.
  if (mode != CAM_SPRING_DEFAULT) SetFlag(CAM_FOLLOW_LAG_YAW_ON | CAM_FOLLOW_LAG_YAW_WAS, false);
  // While this flag is set, the caller's mode gives way to a snap, and the DONE flag notes that a
  // yaw was asked for. Priority still decides whether the request counts.
  if (Flag(CAM_FOLLOW_SNAP_BEHIND)) {
    SetFlag(CAM_FOLLOW_SNAP_BEHIND_DONE, true);
    mode = CAM_SPRING_SNAP;
  }
  Request(&F.yaw, priority, mode, yaw, rate);
}

void CAM_SetFollowDistanceDefault(int32_t priority, int32_t mode, float rate) {
  // Reads the slot that is filled at start-up, so the tuning table must have been converted first.
  CAM_SetFollowDistance(priority, mode, T.defaultDistance.copy, rate);
}
void CAM_SetFollowHeightDefault(int32_t priority, int32_t mode, float rate) {
  CAM_SetFollowHeight(priority, mode, T.defaultHeight.copy, rate);
}
void CAM_SetFollowPitchZero(int32_t priority, int32_t mode, float rate) { CAM_SetFollowPitch(priority, mode, 0.0f, rate); }
void CAM_SetFollowLookHeightZero(int32_t priority, int32_t mode, float rate) {
  CAM_SetFollowLookHeight(priority, mode, 0.0f, rate);
}

void CAM_SetFollowYawAngle(int32_t priority, int32_t mode, float a, float rate) {
  const float c = std::cos(a), s = std::sin(a);
  const VEC3 side = Side(), forward = Forward();
  // The angle is measured in the world's xz plane. Its direction (cos a, sin a) is projected on
  // the frame's side and forward axes; with side on +x and forward on +z the result is a itself.
  float yaw = MATH_Atan2(c * forward.x + s * forward.z, c * side.x + s * side.z);
  CAM_SetFollowYaw(priority, mode, yaw, rate);
}

void CAM_SetFollowYawToward(const VEC3* direction, int32_t priority, int32_t mode, float rate) {
  // The direction is where the target faces, and the camera goes to the opposite side: facing
  // along forward gives a yaw of -pi/2.
  CAM_SetFollowYaw(priority, mode, CAM_YawBehind(direction, &F.frame), rate);
}

void CAM_SetTarget(const VEC3* point, uint8_t jump, float blendStep) {
  if (jump != 0 || Flag(CAM_FOLLOW_FIRST_TARGET)) {
    // Setting the previous target as well keeps the leap from being measured as movement.
    F.previousTarget = F.targetTo = F.targetPoint = *point;
    F.targetT = 1.0f;
    if (Flag(CAM_FOLLOW_FIRST_TARGET)) SetFlag(CAM_FOLLOW_SNAP_NOW, true);
    SetFlag(CAM_FOLLOW_TARGET_BLENDING, false);
  } else if (blendStep <= 0.0f) {
    F.targetTo = *point;
    // The first plain call after blended ones starts one last blend from the point reached so far,
    // which avoids a hop. Clearing the flag lets later plain calls move targetTo without starting
    // that blend over.
    if (Flag(CAM_FOLLOW_TARGET_BLENDING)) {
      F.targetFrom = F.targetPoint;
      F.targetT = 0.0f;
      // The share of the blend done in one frame; a time of 0.5 s, for example, would give 1/15,
      // or 15 frames.
      F.targetStep = (1.0f / 30.0f) / T.targetReblendTime;
      SetFlag(CAM_FOLLOW_TARGET_BLENDING, false);
    }
  } else {
    // Each blended call begins again from the current point with targetT at 0, so calling it every
    // frame keeps restarting the blend.
    F.targetFrom = F.targetPoint;
    F.targetTo = *point;
    F.targetT = 0.0f;
    F.targetStep = blendStep;
    SetFlag(CAM_FOLLOW_TARGET_BLENDING, true);
  }
}

// Offsets add up, so several callers can each contribute; the facing below keeps only the last one
// given.
void CAM_AddTargetOffset(const VEC3* offset) { F.targetOffset = V3Add(F.targetOffset, *offset); }
void CAM_SetTargetFacing(const VEC3* facing) { F.facing = *facing; }

void CAM_SetFollowUp(const VEC3* up, uint8_t now) {
  F.wantedUp = *up;
  if (now == 0) return;
  // The old axes are copied before the rows are overwritten, because the new basis is built from
  // them.
  VEC3 oldForward = F.frame.row[2], oldSide = F.frame.row[0], side, forward;
  F.frame.row[1] = *up;
  VEC_MakeBasisLeft(&side, &forward, up, &oldForward, &oldSide);
  F.frame.row[0] = side;
  F.frame.row[2] = forward;
  // Without this, turning speed left from an earlier tilt would carry the frame past the up vector
  // just set.
  F.upTurnSpeed = 0.0f;
}

void CAM_SetLookAt(const VEC3* point, uint8_t force, float radius, float reach) {
  F.lookAtPoint = *point;
  F.lookAtRadius = radius;
  F.lookAtReach = reach;
  SetFlag(CAM_FOLLOW_LOOKAT_ACTIVE, true);
  // Without force, a look-at that has been suspended stays suspended even though its point is
  // updated.
  if (force != 0) SetFlag(CAM_FOLLOW_LOOKAT_SUSPENDED, false);
}

void CAM_SetOverride(float side, float forward) {
  F.sideShift.raw = side;
  F.forwardShift.raw = forward;
}
void CAM_SetFollowFactor(float factor) { F.followFactor = factor; }
void CAM_SetFollowDistanceScales(float scale, float sideScale) {
  F.distanceScale = scale;
  F.distanceScaleSide = sideScale;
}

void CAM_SetFollowTuning(float nearScaleMin, float clearRadius, float sideOffset, float upOffset, float carryLow,
                         float carryHigh, float carryHalfWidth, float minReach, float reachHoldMin,
                         float reachDropMax, float lookDropHeight, float lookRaise, float pushStep, float pushProbe,
                         float clipNearDist, float clipFarDist, float clipNear, float clipNearMin) {
  // The fields are filled by position, so the order here must follow FollowLiveTuning. All are
  // floats, and the compiler would accept two swapped ones.
  F.tuning = FollowLiveTuning{nearScaleMin, clearRadius, sideOffset,  upOffset,     carryLow,       carryHigh,
                              carryHalfWidth, minReach,  reachHoldMin, reachDropMax, lookDropHeight, lookRaise,
                              pushStep,     pushProbe,   clipNearDist, clipFarDist,  clipNear,       clipNearMin};
}

void CAM_SetFollowFlags012(uint8_t collideOn, uint8_t sweepOn, uint8_t freeOn) {
  SetFlag(CAM_FOLLOW_COLLIDE, collideOn != 0);
  SetFlag(CAM_FOLLOW_SWEEP_ARM, sweepOn != 0);
  SetFlag(CAM_FOLLOW_FREE_AVOID, freeOn != 0);
}
void CAM_SetFollowOption8(uint8_t on) { SetFlag(CAM_FOLLOW_AUTO_BEHIND, on != 0); }
void CAM_SetFollowOption4(uint8_t on) { SetFlag(CAM_FOLLOW_PAD_TURN, on != 0); }
void CAM_SetFollowFlag11(uint8_t on) { SetFlag(CAM_FOLLOW_PAD_PITCH, on != 0); }
void CAM_SetFollowFlag12() { SetFlag(CAM_FOLLOW_NO_RECENTRE, true); }
void CAM_SetFollowFlag18(uint8_t on) { SetFlag(CAM_FOLLOW_LAG_YAW_ON, on != 0); }

uint8_t CAM_FollowFlagsClear() { return !Flag(CAM_FOLLOW_RECENTRE) && !Flag(CAM_FOLLOW_AUTO_BEHIND) ? 1 : 0; }

void CAM_GetFollowFrame(MATRIX3* out) {
  // Built around the wanted up, not the current one, so the result differs from the camera's own
  // frame while that is still turning.
  const VEC3 up = F.wantedUp, forward = Forward(), side = Side();
  VEC3 o0, o2;
  VEC_MakeBasisLeft(&o0, &o2, &up, &forward, &side);
  out->row[0] = o0;
  out->row[1] = up;
  out->row[2] = o2;
}

void CAM_GetFollowHeading(VEC3* out) {
  float s, c;
  // The arm's direction is negated to get the heading from camera to target: a lag yaw of -pi/2
  // gives the frame's forward.
  SinCos(F.lagYaw, &s, &c);
  *out = V3Scale(V3Add(V3Scale(Side(), c), V3Scale(Forward(), s)), -1.0f);
}

int32_t CAM_PushOutOfRadius(VEC3* out, const VEC3* point, float radius) {
  const float r = radius + F.tuning.clearRadius;
  const VEC3 cam = Row3(F.camera);
  const float dx = point->x - cam.x, dz = point->z - cam.z;
  // Only the horizontal distance counts, so the region kept clear is an upright cylinder of any
  // height.
  const float d2 = dx * dx + dz * dz;
  // A point exactly on the edge counts as outside, and out is left untouched.
  if (d2 >= r * r) return 0;
  out->y = point->y;
  // Right over or under the camera there is no direction to push in, and the division below would
  // be by 0, so world +z is used.
  if (d2 < MATH_ZERO_LENGTH_SQ) {
    out->x = point->x;
    out->z = point->z + r;
  } else {
    const float k = r / std::sqrt(d2);
    out->x = cam.x + dx * k;
    out->z = cam.z + dz * k;
  }
  return 1;
}

void CAM_BuildOrbitCamera(MATRIX4* out, const VEC3* centre, float yaw, float pitch, float distance, float height,
                          float lookHeight) {
  out->m[3] = out->m[7] = out->m[11] = 0.0f;
  out->m[15] = 1.0f;
  float sp, cp, sy, cy;
  // SinCos gives the sine the sign of its angle, which holds only within half a turn of 0, so both
  // angles are wrapped first.
  SinCos(Wrap(pitch), &sp, &cp);
  SinCos(Wrap(yaw), &sy, &cy);
  // Turns the pair (distance, height) by the pitch. At 0 it is unchanged; a positive pitch lowers
  // the camera, and at a quarter turn it is distance below the centre.
  const float h = height * sp + distance * cp, v = height * cp - distance * sp;
  const VEC3 offset{cy * h, v, sy * h};
  // Camera and look point are both relative to the centre here, so the centre is added only to the
  // position row.
  VEC3 forward = V3Normalized(V3Sub(VEC3{0.0f, lookHeight, 0.0f}, offset));
  const VEC3 up{0.0f, 1.0f, 0.0f};
  VEC3 side, camUp;
  VEC_MakeBasisFromUp(&side, &camUp, &forward, &up);
  const VEC3 rows[4] = {side, camUp, forward, V3Add(offset, *centre)};
  for (int i = 0; i < 4; ++i) {
    out->m[4 * i] = rows[i].x;
    out->m[4 * i + 1] = rows[i].y;
    out->m[4 * i + 2] = rows[i].z;
  }
}
