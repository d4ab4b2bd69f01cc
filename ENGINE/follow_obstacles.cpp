// The follow camera's obstacle stage: the arm fitted around the level's collision (near
// clearance, arm sweep, line test), the damping of its corrections and the limit on how far the
// fitted camera may jump in one frame (see follow_camera.h).
#include <algorithm>

#include "ENGINE/camera_sweep.h"
#include "ENGINE/coll_query.h"
#include "ENGINE/coll_sweep.h"
#include "ENGINE/follow_internal.h"
#include "SHARED/matrix.h"

namespace {

using namespace follow;

// Fits the camera arm to the level in one stage per frame. CAM_FollowAvoidObstacles copies the
// shared state F into a CameraObstacleFit, lets CAM_FitArm move yaw, pitch, reach and carries in
// that record, then damps and limits the result before writing it back. F.escapeDir has to be
// chosen before the fit, because the sweep request reads it. The fit is not free of side effects
// on F: a sweep hit also damps the yaw and pitch speeds there. Obstacle tests run between shifted
// arm ends, so each result is turned back into a reach from the pivot.
FollowCamera& F = g_follow;

// Objects and triangles that never block the camera: grid flags 0x20 or 0x1000, polygon flag 0x10.
constexpr uint16_t kMask = 0x1020, kValue = 0, kPolyMask = 0x10;
// Compared with squared lengths, so vectors shorter than about 0.0005 (2^-11) count as having no
// direction.
constexpr float kTinySq = 2.3841858e-7f;  // 2^-22
constexpr float kMaxJump = 50.0f;
constexpr float kAvoidDamping = 0.8f;
constexpr float kPitchKeep = 0.01745329f;  // 1 degree
constexpr int kMaxPasses = 16;

float ReachScale(float reach) { return reach * F.wantedReachInv; }

// unit(v), or false (out untouched) when v has no length.
bool UnitOf(VEC3* out, const VEC3& v) {
  const float l2 = V3LenSq(v);
  if (l2 < kTinySq) return false;
  *out = V3Scale(v, 1.0f / std::sqrt(l2));
  return true;
}

// The end is the camera point with the arm shift taken off, and the start is the pivot moved by
// the carries along up and along up x n. Lengths measured between these ends are therefore not
// reaches; ReachOfEnd converts them.
void Ends(VEC3* start, VEC3* end, const VEC3& P, const VEC3& X, const VEC3& n, float a, float carryUp,
          float carrySide) {
  const VEC3 up = Up();
  *start = V3MulAdd(V3MulAdd(P, up, carryUp), V3Normalized(V3Cross(up, n)), carrySide);
  *end = X;
  CAM_SubArmShift(end, &n, a);
}

// The reach of a camera end t: its distance from the pivot with the arm shift put back, kept
// between minReach and the wanted reach.
float ReachOfEnd(const VEC3& t, const VEC3& P, const VEC3& dir, float a) {
  VEC3 W = V3Sub(t, P);
  CAM_AddArmShift(&W, &dir, a);
  // The wanted reach is applied last, so it wins even when it is smaller than minReach.
  return std::min(std::max(F.tuning.minReach, std::sqrt(V3LenSq(W))), F.wantedReach);
}

// A correction e damped by the speed J of the previous ones; J becomes the next speed.
float Damp(float e, float* J) {
  // Only a speed of the opposite sign holds a correction back, and never past zero. With e = 0.4
  // and J = -0.1, 0.3 is applied and J becomes (-0.1 + 0.3) * 0.8 = 0.16. With J = -1 nothing is
  // applied and J decays to -0.8.
  if (e < 0.0f && *J > 0.0f) e = std::min(e + *J, 0.0f);
  else if (e >= 0.0f && *J < 0.0f) e = std::max(e + *J, 0.0f);
  *J = (*J + e) * kAvoidDamping;
  return e;
}

}  // namespace

int32_t CAM_CollideOn() { return Flag(CAM_FOLLOW_COLLIDE) ? 1 : 0; }

void CAM_ArmOffset(VEC3* out, float yaw, float pitch, float d, float h) { *out = ArmOffset(yaw, pitch, d, h); }

void CAM_ArmOffsetInFrame(VEC3* out, const MATRIX3* frame, float yaw, float pitch, float d, float h) {
  const VEC3 o = ArmOffset(yaw, pitch, d, h);
  MTX3_TransformVec(out, frame, &o);
}

void CAM_ArmPoint(VEC3* out, const MATRIX3* frame, const VEC3* pivot, float yaw, float pitch, float d, float h) {
  VEC3 o;
  CAM_ArmOffsetInFrame(&o, frame, yaw, pitch, d, h);
  *out = V3Add(*pivot, o);
}

void CAM_ArmPointAtReach(VEC3* point, VEC3* dir, const VEC3* pivot, float yaw, float pitch, float reach) {
  // Distance and height shrink by the same share, so a shorter arm keeps its slope and only its
  // length changes.
  const float s = ReachScale(reach);
  const float d = F.distance.current, h = F.height.current - T.pivotHeight;
  CAM_ArmPoint(point, &F.frame, pivot, yaw, pitch, d * s, h * s);
  // At zero reach the point sits on the pivot: the direction is the full arm's.
  if (UnitOf(dir, V3Sub(*point, *pivot))) return;
  VEC3 full;
  CAM_ArmOffsetInFrame(&full, &F.frame, yaw, pitch, d, h);
  // When the full arm has no length either, the direction falls back to straight behind the
  // forward axis, so callers still get a usable one.
  if (!UnitOf(dir, full)) *dir = V3Scale(Forward(), -1.0f);
}

void CAM_ArmShift(VEC3* out, const VEC3* dir, float scale) {
  *out = V3Add(V3Scale(*dir, F.tuning.sideOffset * scale), V3Scale(Up(), F.tuning.upOffset * scale));
}

void CAM_AddArmShift(VEC3* point, const VEC3* dir, float scale) {
  VEC3 s;
  CAM_ArmShift(&s, dir, scale);
  *point = V3Add(*point, s);
}

void CAM_SubArmShift(VEC3* point, const VEC3* dir, float scale) {
  VEC3 s;
  CAM_ArmShift(&s, dir, scale);
  *point = V3Sub(*point, s);
}

void CAM_ArmEnds(VEC3* start, VEC3* end, const VEC3* pivot, const VEC3* cameraPoint, const VEC3* dir, float scale) {
  Ends(start, end, *pivot, *cameraPoint, *dir, scale, F.carryUp, F.carrySide);
}

// Inverse of the arm offset: finds the yaw and pitch that point the arm at a world point. Both
// angles stay as they were when the point lies on the pivot, so callers must pass them in already
// set.
void CAM_ArmAnglesToward(const VEC3* point, const MATRIX3* frame, const VEC3* pivot, float* yaw, float* pitch, float d,
                         float h) {
  VEC3 n;
  if (!UnitOf(&n, ToFrame(*frame, V3Sub(*point, *pivot)))) return;
  *yaw = MATH_Atan2(n.z, n.x);
  // The inner clamp keeps rounding from pushing asin out of its domain; the outer one holds the
  // elevation within 81 degrees. Pitch is the arm's own slope less that elevation: with h = 0, a
  // point 0.2 rad above the pivot gives a pitch of -0.2.
  const float e = std::clamp(std::asin(std::clamp(n.y, -1.0f, 1.0f)), -1.4137167f, 1.4137167f);
  *pitch = MATH_Atan2(h, d) - e;
}

float CAM_ConeClearance(const VEC3* start, const VEC3* dir, float length, float from, float radiusStart,
                        float radiusEnd) {
  // Written as a negated test so that NaN also returns here, and so that the division by length
  // below never sees zero.
  if (!(length > 0.0f)) return length;
  const VEC3 origin = V3MulAdd(*start, *dir, from);
  // The sweep starts part of the way along, so its first radius is the cone's radius there. For
  // length 5, from 2 and radii 0.2 to 0.7 it is 0.2 + 0.5 * 2 / 5 = 0.4.
  const float r0 = radiusStart + (radiusEnd - radiusStart) * from / length;
  const float m = COLL_ConeSweep(&origin, dir, kMask, kValue, kPolyMask, length - from, r0, radiusEnd);
  // A hit within 0.01 of the end counts as clear. Otherwise 0.1 is kept in front of the hit, so a
  // hit right at the origin gives a result slightly below from.
  return from + m < length - 0.01f ? from + m - 0.1f : length;
}

// Looks back units beyond the end and takes them off again, which keeps that gap in front of a
// wall. For a wall at 3 with from 1 and back 0.5, h is 2 and the result is 2 + 1 - 0.5 - 0.1 =
// 2.4.
float CAM_LineClearance(const VEC3* start, const VEC3* dir, float length, float from, float back) {
  const VEC3 origin = V3MulAdd(*start, *dir, from);
  CollisionResult result{};
  float h;
  if (COLL_LosQuery(&h, &result, &origin, dir, kMask, kValue, kPolyMask, length - from + back))
    return h + from - back - 0.1f;
  return length;
}

// Sweeps a widening cone over the outer part of the arm, out to its full wanted length v, and
// shortens the reach if something lies inside the present length l.
void CAM_ClearNearCamera(CameraObstacleFit* fit, const VEC3* pivot) {
  const FollowLiveTuning& L = F.tuning;
  const VEC3 P = *pivot;
  const float a1 = ArmScale(fit->reach);
  VEC3 X1, d1, o1, t1;
  CAM_ArmPointAtReach(&X1, &d1, &P, fit->yaw, fit->pitch, fit->reach);
  Ends(&o1, &t1, P, X1, d1, a1, fit->carryUp, fit->carrySide);
  VEC3 u;
  if (!UnitOf(&u, V3Sub(t1, o1))) return;  // no arm to clear along
  const float r = std::sqrt(V3LenSq(V3Sub(t1, o1)));
  const float l = std::max(L.minReach, r);
  VEC3 X2, d2, o2, t2;
  CAM_ArmPointAtReach(&X2, &d2, &P, fit->yaw, fit->pitch, F.wantedReach);
  Ends(&o2, &t2, P, X2, d2, 1.0f, fit->carryUp, fit->carrySide);
  const float v = std::sqrt(V3LenSq(V3Sub(t2, o2)));
  const bool free = Flag(CAM_FOLLOW_FREE_AVOID) && !Flag(CAM_FOLLOW_RECENTRE);
  const float step = free ? 0.75f : 1.0f, margin = free ? 0.75f : 1.5f;
  // The sweep begins margin + 0.1 before the camera end: with l = 5, v = 6 and margin 1.5 it
  // starts at 3.4. Anything nearer the pivot is left to the arm sweep and the line test.
  float c = CAM_ConeClearance(&o1, &u, v, std::min(std::max(L.minReach, l - margin), v) - 0.1f,
                              L.nearScaleMin * 1.03f, a1 * L.clearRadius * 1.03f);
  if (c >= v) return;
  // Set even when the hit lies beyond the present arm. The reach then stays put, but the stage
  // stops its growth toward the obstacle.
  fit->hitNear = 1;
  if (l <= c) return;
  // The step limit comes before the least reach, so minReach has the last word. With l = 5, c = 3
  // and a step of 0.75, c becomes 4.25.
  if (l - c > step) c = l - step;
  if (c < L.minReach) c = L.minReach;
  fit->reach = ReachOfEnd(V3MulAdd(o1, u, c), P, d1, a1);
}

// One pass runs the near clearance, the arm sweep and the line test in turn, each starting from
// what the one before left in fit. With collision off only the reach is written.
int32_t CAM_FitArm(CameraObstacleFit* fit) {
  if (!Flag(CAM_FOLLOW_COLLIDE)) {
    fit->reach = F.wantedReach;
    return 1;
  }
  const FollowLiveTuning& L = F.tuning;
  const VEC3 P = Pivot(), up = Up();
  for (int pass = 0;;) {
    // Has to come first: the arm scale, the distance and the height below are all derived from the
    // reach it may shorten.
    CAM_ClearNearCamera(fit, &P);
    const float a = ArmScale(fit->reach), s = ReachScale(fit->reach);
    const float d = F.distance.current * s, h = (F.height.current - T.pivotHeight) * s;
    VEC3 X, n, o, t;
    CAM_ArmPointAtReach(&X, &n, &P, fit->yaw, fit->pitch, fit->reach);
    Ends(&o, &t, P, X, n, a, fit->carryUp, fit->carrySide);
    const bool sweep = Flag(CAM_FOLLOW_SWEEP_ARM);
    bool hit = false;
    if (sweep) {
      CameraSweepRequest req{};
      req.pivot = P;
      req.armStart = o;
      req.armEnd = t;
      req.startRadius = L.nearScaleMin;
      req.endRadius = a * L.clearRadius;
      req.carryUp = fit->carryUp;
      req.carrySide = fit->carrySide;
      req.upAxis = up;
      // The same axis Ends uses for the side carry, so the carrySide that comes back from the
      // sweep fits the next call to Ends.
      req.sideAxis = V3Normalized(V3Cross(up, n));
      req.carryUpMin = L.carryLow - T.pivotHeight;
      req.carryUpMax = L.carryHigh - T.pivotHeight;
      req.carrySideMax = L.carryHalfWidth;
      req.escapeDir = F.escapeDir;
      hit = CAM_SweepArm(&req, kMask, kValue) != 0;
      o = req.armStart;
      t = req.armEnd;
      fit->carryUp = req.carryUp;
      fit->carrySide = req.carrySide;
    }
    // An arm at its wanted reach that the sweep found clear needs no line test. With the sweep
    // switched off the line test has to run.
    if (!hit && fit->reach == F.wantedReach && sweep) break;
    if (hit) {
      // The shift is put back on the swept end before the angles are taken, since yaw and pitch
      // describe the camera point, not the shifted arm end.
      VEC3 K = V3MulAdd(t, up, L.upOffset), kn = n;
      UnitOf(&kn, V3Sub(K, P));
      K = V3MulAdd(K, kn, L.sideOffset);
      float yaw = fit->yaw, pitch = fit->pitch;
      CAM_ArmAnglesToward(&K, &F.frame, &P, &yaw, &pitch, d, h);
      const float e = Wrap(yaw - fit->yaw);
      DampAgainst(&F.lagYawSpeed, e);
      DampAgainst(&F.yawFollowSpeed, e);
      fit->yaw = yaw;
      // A pitch change below one degree is dropped to keep the view steady. The ends are then
      // rebuilt from the new yaw and old pitch, because the swept ends no longer match the angles.
      if (std::fabs(pitch - fit->pitch) < kPitchKeep) {
        CAM_ArmPointAtReach(&X, &n, &P, fit->yaw, fit->pitch, fit->reach);
        Ends(&o, &t, P, X, n, a, fit->carryUp, fit->carrySide);
      } else {
        DampAgainst(&F.pitchFixSpeed, pitch - fit->pitch);
        fit->pitch = pitch;
      }
    }
    // The line from the start to the camera.
    const VEC3 arm = V3Sub(t, o);
    const float len = std::sqrt(V3LenSq(arm));
    VEC3 dir = n;
    UnitOf(&dir, arm);
    // With minReach 1.2, clearRadius 0.85 and a wall 2.5 along, the line starts at 1.1, hits after
    // 1.4 and gives 1.4 + 1.1 - 0.765 - 0.1 = 1.635.
    const float O = CAM_LineClearance(&o, &dir, F.wantedReach, L.minReach - 0.1f, L.clearRadius * 0.9f);
    float g;
    if (len > O) {
      fit->hitNear = 1;
      g = len - std::min(len - O, L.reachDropMax);
    } else {
      // The arm may grow back by the hero's level movement along it, never past the clear length.
      g = std::min(O, len + std::fabs(V3Dot(F.levelMove, dir)));
    }
    if (O < len) fit->reachSpeed = 0.0f;
    t = V3MulAdd(o, dir, std::max(L.minReach, g));
    fit->reach = ReachOfEnd(t, P, n, a);
    // Only a snapped camera repeats the fit while the sweep still hits; otherwise the correction
    // is spread over frames, one pass in each.
    if (!(Flag(CAM_FOLLOW_SNAPPED) && hit && ++pass < kMaxPasses)) break;
  }
  return 1;
}

int32_t CAM_FollowAvoidObstacles(float startYaw) {
  const VEC3 P = Pivot(), up = Up();
  VEC3 A, B, dir;
  CAM_ArmPointAtReach(&A, &dir, &P, F.yaw.current, F.pitch.current, F.reach);
  CAM_ArmPointAtReach(&B, &dir, &P, startYaw, F.pitch.current, F.reach);
  // Escape against the pivot's own movement, or against this frame's turn when that was larger.
  const VEC3 m = V3Sub(V3Sub(P, V3MulAdd(F.previousTarget, up, T.pivotHeight)), F.targetOffset);
  // Both points share pivot, pitch and reach, so k is the camera's movement from the yaw change
  // alone.
  const VEC3 k = V3Sub(A, B);
  const float m2 = V3LenSq(m), k2 = V3LenSq(k);
  if (k2 < m2) {
    // Movements under 0.001 leave the previous escape direction in place instead of dividing by
    // almost nothing.
    if (m2 > 1e-6f) F.escapeDir = V3Scale(m, -1.0f / std::sqrt(m2));
  } else if (k2 > 1e-6f) {
    F.escapeDir = V3Scale(k, -1.0f / std::sqrt(k2));
  }
  if (!Flag(CAM_FOLLOW_FREE_AVOID) || Flag(CAM_FOLLOW_RECENTRE))
    F.escapeDir = V3Scale(up, V3Dot(F.escapeDir, up));

  CameraObstacleFit fit{F.carryUp, F.carrySide, F.yaw.current, F.pitch.current, F.reach, F.reachSpeed, 0};
  CAM_FitArm(&fit);

  float yaw = F.yaw.current + Damp(Wrap(fit.yaw - F.yaw.current), &F.avoidYawSpeed);
  float pitch = F.pitch.current + Damp(fit.pitch - F.pitch.current, &F.avoidPitchSpeed);
  float reach = fit.reach;

  // The player's turn into the obstacle is cancelled as far as the correction points against it.
  const float g = Wrap(yaw - F.yaw.current);
  const float v = F.yawInputSpeed;
  float v2 = v;
  if (v < 0.0f && g > 0.0f) v2 = std::min(g + v, 0.0f);
  else if (v >= 0.0f && g < 0.0f) v2 = std::max(g + v, 0.0f);
  // With v = 0.1 and g = -0.04, v2 is 0.06 and the yaw goes back by 0.04. The jump below is
  // measured from this yaw.
  F.yaw.current = F.yaw.current - v + v2;

  // The fitted camera moves at most 50 units in the frame.
  VEC3 B1, B2;
  CAM_ArmPointAtReach(&B1, &dir, &P, F.yaw.current, F.pitch.current, F.reach);
  CAM_ArmPointAtReach(&B2, &dir, &P, yaw, pitch, reach);
  const float jump = std::sqrt(V3LenSq(V3Sub(B2, B1)));
  if (jump > kMaxJump) {
    // The limit scales the changes of the angles and the reach, not the position: a jump of 100
    // gives q = 0.5, half of each change. F.reach must still hold the old value here.
    const float q = kMaxJump / jump;
    yaw = Wrap(F.yaw.current + Wrap(yaw - F.yaw.current) * q);
    pitch = F.pitch.current + (pitch - F.pitch.current) * q;
    reach = F.reach + (reach - F.reach) * q;
  }

  F.carryUp = fit.carryUp;
  F.carrySide = fit.carrySide;
  F.yaw.current = yaw;
  F.pitch.current = pitch;
  F.reach = std::max(reach, F.tuning.minReach);
  F.reachSpeed = fit.reachSpeed;
  // A nearby obstacle stops the growth of the reach and restarts the wait, so the arm does not
  // pump in and out along a broken wall.
  if (fit.hitNear) {
    F.reachSpeed = 0.0f;
    F.reachWait = T.reachWaitFrames;
  }
  return 1;
}
