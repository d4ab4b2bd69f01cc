// The follow camera's trail and final placement (pipeline step 9): each frame's pose goes into a
// ring of up to 128 poses, the camera walks along them at a pace set by a spring, the reached
// pose is smoothed, pushed out of geometry, given a near clip plane in front of walls, and turned
// into the camera's position and an orientation that looks at a smoothed look point.
#include "ENGINE/camera.h"
#include "ENGINE/coll_query.h"
#include "ENGINE/coll_sweep.h"
#include "ENGINE/follow_internal.h"
#include "SHARED/matrix.h"
#include "SHARED/quat.h"
#include "SHARED/rotation.h"

using namespace follow;

namespace {

// Lets the camera travel the path its poses have recorded instead of jumping to the newest one.
// CAM_TrailRecord appends at the new end of the ring and CAM_TrailFollow consumes from the old
// end, keeping its place inside the oldest segment in a CameraPath between frames, so the ring
// start and that path have to move together. The reached pose and its change since the last frame
// feed the smoothing and the collision push. CAM_FinalPosition has to run before CAM_FinalOrient,
// which reads the position back from the camera matrix.
FollowCamera& F = g_follow;

// The most steps one trail segment is cut into: a teleport far across the level must not stall
// the frame.
constexpr int32_t kMaxSegmentSteps = 4096;

// The mask acts as a modulo only because the ring size is a power of two. Callers may pass indices
// past the end: with 128 poses, index 130 reads entry 2.
const CameraPose& RingAt(const CameraPose* ring, int32_t i) { return ring[i & (CAM_TRAIL_POSES - 1)]; }

// The camera point of a pose with its pivot taken as zero.
VEC3 PoseOffset(const CameraPose& p) {
  MATRIX4 m;
  MTX_FromQuatFast(&m, &p.orientation);
  VEC3 out;
  const VEC3 zero{};
  CAM_SpherePoint4(&out, &m, &zero, p.yaw, p.pitch, p.radius);
  return out;
}

VEC3 CameraPoint(const CameraPose& p) { return V3Add(PoseOffset(p), p.pivot); }

float StepLength(const CameraPose& a, const CameraPose& b) {
  VEC3 d = V3Add(V3Sub(PoseOffset(a), PoseOffset(b)), V3Scale(V3Sub(b.pivot, a.pivot), T.trailPivotWeight));
  return std::sqrt(V3LenSq(d));
}

// Gives at least one step, so callers can divide by the result: a length of 2.5 at density 4 gives
// 11, and a length of 0 gives 1. The negated comparison also sends a NaN to the cap, before the
// cast to an integer.
int32_t StepsFor(float length, float density) {
  const float n = length * density;
  if (!(n < float(kMaxSegmentSteps))) return kMaxSegmentSteps;
  return int32_t(n) + 1;
}

// Needs stepFrom and stepTo to be set first, and marks the whole step as still to be walked.
void SetStep(CameraPath* path) {
  path->fromPoint = CameraPoint(path->stepFrom);
  path->toPoint = CameraPoint(path->stepTo);
  path->step = V3Sub(path->toPoint, path->fromPoint);
  path->stepLength = path->stepLeft = StepLength(path->stepFrom, path->stepTo);
}

// The arm scale of a reach: 1 at the wanted reach, nearScaleMin / clearRadius at none.
float ArmScale(float reach) {
  // A zero clearRadius makes q 1 and so the scale 1 at any reach. With nearScaleMin = 0.2 and
  // clearRadius = 0.4, q is 0.5 and half the wanted reach gives 0.75.
  const float q = F.tuning.clearRadius != 0.0f ? F.tuning.nearScaleMin / F.tuning.clearRadius : 1.0f;
  return q + (1.0f - q) * reach * F.wantedReachInv;
}

void PoseToFrame(MATRIX3* out, const QUAT& q) { MTX3_MakeFromQuat(out, &q); }

// Sphere angles chase their raw values, or take them at once in the frame of a snap.
void SmoothSphere(FollowSmoothed* yaw, FollowSmoothed* pitch, FollowSmoothed* radius, const FollowRate& yawRate,
                  const FollowRate& pitchRate, const FollowRate& radiusRate) {
  if (Flag(CAM_FOLLOW_SNAPPED)) {
    for (FollowSmoothed* s : {yaw, pitch, radius}) {
      s->value = s->raw;
      s->speed = 0.0f;
    }
    return;
  }
  // Only yaw goes through the angle chase; pitch and radius are chased as plain numbers.
  ChaseAngle(yaw, yaw->raw, yawRate);
  Chase(pitch, pitch->raw, pitchRate);
  Chase(radius, radius->raw, radiusRate);
}

}  // namespace

// A yaw of 0 lies along the frame's x axis and a quarter turn along its z axis. Negative pitch
// lifts the point: radius 4 at pitch -pi / 6 puts it 2 above the pivot along the frame's y axis.
void CAM_SpherePoint(VEC3* out, const MATRIX3* frame, const VEC3* pivot, float yaw, float pitch, float radius) {
  float sy, cy, sp, cp;
  SinCos(Wrap(yaw), &sy, &cy);
  SinCos(pitch, &sp, &cp);
  const VEC3 local{cy * cp * radius, -sp * radius, sy * cp * radius};
  *out = V3Add(*pivot, FromFrame(*frame, local));
}

void CAM_SpherePoint4(VEC3* out, const MATRIX4* frame, const VEC3* pivot, float yaw, float pitch, float radius) {
  MATRIX3 f;
  MTX_ToMtx3(&f, frame);
  CAM_SpherePoint(out, &f, pivot, yaw, pitch, radius);
}

// The inverse of CAM_SpherePoint. A point on the pivot, or a NaN, returns 0 and leaves the three
// outputs unwritten, so the result has to be tested before they are used.
int32_t CAM_SphereAnglesOf(const VEC3* point, const MATRIX3* frame, const VEC3* pivot, float* yaw, float* pitch,
                           float* radius) {
  const VEC3 v = ToFrame(*frame, V3Sub(*point, *pivot));
  const float l2 = V3LenSq(v);
  if (!(l2 >= MATH_ZERO_LENGTH_SQ)) return 0;
  const float l = std::sqrt(l2);
  *yaw = MATH_Atan2(v.z, v.x);
  *pitch = -std::asin(std::fmax(-1.0f, std::fmin(1.0f, v.y / l)));
  *radius = l;
  return 1;
}

// Folds the arm's distance and height into one radius and a steeper pitch: distance 4 and height 3
// give radius 5 and a pitch lowered by atan(3 / 4), about 0.64.
void CAM_ArmToSphere(float* yaw, float* pitch, float* radius, float armYaw, float armPitch, float distance,
                     float height) {
  *yaw = armYaw;
  *pitch = armPitch - MATH_Atan2(height, distance);
  *radius = std::sqrt(distance * distance + height * height);
}

void CAM_TrailRaise(float dy) {
  for (int32_t i = 0; i < F.ringCount; ++i) F.ring[(F.ringStart + i) & (CAM_TRAIL_POSES - 1)].pivot.y += dy;
}

// Builds the result in a local, so out may be the same pose as a or b. Yaw takes the short way
// round: from 3.0 to -3.0 it moves on by about 0.28 through pi, not back through 0.
void CAM_PoseLerp(CameraPose* out, const CameraPose* a, const CameraPose* b, float t) {
  QUAT q;
  QUAT_SlerpCopy(&q, &a->orientation, &b->orientation, t);
  QUAT_Normalize(&q);
  CameraPose r;
  r.orientation = q;
  r.pivot = V3Add(a->pivot, V3Scale(V3Sub(b->pivot, a->pivot), t));
  r.pitch = a->pitch + (b->pitch - a->pitch) * t;
  r.radius = a->radius + (b->radius - a->radius) * t;
  r.yaw = Wrap(a->yaw + Wrap(b->yaw - a->yaw) * t);
  *out = r;
}

void CAM_PathBegin(CameraPath* path, const CameraPose* a, const CameraPose* b, float density) {
  path->startPoint = CameraPoint(*a);
  path->endPoint = CameraPoint(*b);
  const int32_t steps = StepsFor(std::sqrt(V3LenSq(V3Sub(path->endPoint, path->startPoint))), density);
  path->stepsLeft = steps;
  path->t = 0.0f;
  path->dt = 1.0f / float(steps);
  path->stepFrom = *a;
  CAM_PoseLerp(&path->stepTo, a, b, path->dt);
  SetStep(path);
}

// Measures what is left to walk: the rest of the current step, the remaining steps of the current
// segment, then each later segment sampled afresh. The path must lie in the segment that begins at
// start, since its t is applied to that pair of poses.
float CAM_PathLength(const CameraPath* path, const CameraPose* ring, int32_t start, int32_t count, float density) {
  if (count < 2) return 0.0f;
  const CameraPose& a = RingAt(ring, start);
  const CameraPose& b = RingAt(ring, start + 1);
  float length = path->stepLeft;
  CameraPose from = path->stepTo;
  float t = path->t + path->dt;
  for (int32_t s = path->stepsLeft - 1; s > 0; --s) {
    CameraPose to;
    CAM_PoseLerp(&to, &a, &b, t + path->dt);
    length += StepLength(from, to);
    from = to;
    t += path->dt;
  }
  for (int32_t i = 1; i + 1 < count; ++i) {
    const CameraPose& p = RingAt(ring, start + i);
    const CameraPose& q = RingAt(ring, start + i + 1);
    const int32_t steps = StepsFor(StepLength(p, q), density);
    const float dt = 1.0f / float(steps);
    CameraPose prev = p;
    for (int32_t s = 1; s <= steps; ++s) {
      CameraPose to;
      CAM_PoseLerp(&to, &p, &q, dt * float(s));
      length += StepLength(prev, to);
      prev = to;
    }
  }
  return length;
}

int32_t CAM_PathAdvance(CameraPose* out, CameraPath* path, const CameraPose* ring, int32_t start, int32_t count,
                        float distance, float density) {
  int32_t i = start;
  const int32_t newest = start + count - 1;
  // Each pass uses up one whole step and then goes to the next step, the next segment or the end.
  // The indices stay unmasked so that they can be compared with newest even when the ring wraps.
  while (path->stepLeft < distance) {
    distance -= path->stepLeft;
    if (path->stepsLeft > 1) {
      path->stepsLeft -= 1;
      path->t += path->dt;
      path->stepFrom = path->stepTo;
      CAM_PoseLerp(&path->stepTo, &RingAt(ring, i), &RingAt(ring, i + 1), path->t + path->dt);
      SetStep(path);
    } else if (i + 1 < newest) {
      i += 1;
      CAM_PathBegin(path, &RingAt(ring, i), &RingAt(ring, i + 1), density);
    } else {
      *out = RingAt(ring, newest);
      // The trail is used up: the walk stops on the newest pose with nothing left over, and the
      // caller is left with a ring of one pose.
      path->stepLeft = 0.0f;
      return newest;
    }
  }
  path->stepLeft -= distance;
  // A step of next to no length would make the division below blow up, so the next recorded pose
  // is taken directly. Otherwise t advances by the walked share of the step: t = 0.5, dt = 0.25,
  // stepLength = 2 and stepLeft = 0.5 give 0.6875.
  if (path->stepLength < 1e-4f)
    *out = RingAt(ring, i + 1);
  else
    CAM_PoseLerp(out, &RingAt(ring, i), &RingAt(ring, i + 1),
                 path->t + path->dt * (1.0f - path->stepLeft / path->stepLength));
  return i;
}

void CAM_TrailRecord() {
  QUAT q;
  QUAT_MakeFromMtx3(&q, &F.frame);
  const VEC3 P = Pivot();
  const FollowLiveTuning& L = F.tuning;
  const float den = 1.0f - L.minReach * F.wantedReachInv;
  // Runs from 0 at the minimum reach to 1 at the wanted one: minimum 1, wanted 5 and reach 3 give
  // 0.5. Its complement g brings in the look raise and the pivot shift as the arm shortens. When
  // the two reaches nearly coincide, the divisor vanishes and f is taken as 1.
  const float f = den > MATH_PARALLEL_DOT ? (F.reach - L.minReach) * F.wantedReachInv / den : 1.0f;
  const float g = 1.0f - std::fmax(f, 0.0f);
  const float s = F.reach * F.wantedReachInv;
  const float a = MATH_Atan2((F.height.current - T.pivotHeight) * s + L.lookRaise * g, F.distance.current * s);
  F.yaw.current = Wrap(F.yaw.current);
  // Holds the pitch within 85.5 degrees of level, clear of the poles where yaw loses its meaning.
  const float pitch = std::fmax(-1.4922565f, std::fmin(1.4922565f, F.pitch.current - a));
  if (F.ringCount >= CAM_TRAIL_POSES) {
    F.ringStart = (F.ringStart + 1) & (CAM_TRAIL_POSES - 1);
    F.ringCount -= 1;
    // Dropping the oldest pose removes the start of the segment that the path is walking, so
    // CAM_TrailFollow has to begin a new path.
    SetFlag(CAM_FOLLOW_TRAIL_RESTART, true);
  }
  CameraPose& pose = F.ring[(F.ringStart + F.ringCount) & (CAM_TRAIL_POSES - 1)];
  pose.orientation = q;
  pose.pivot = V3MulAdd(P, Up(), (L.lookDropHeight - F.lookHeightSmooth.raw) * g);
  pose.yaw = F.yaw.current;
  pose.pitch = pitch;
  pose.radius = F.reach;
  F.ringCount += 1;

  // The first two poses bound the segment being walked and the newest is this frame's goal, so
  // smoothing leaves all three alone. With four poses only index 2 changes.
  if (F.ringCount < 4) return;
  const float k = T.trailSmooth;
  for (int pass = 0; pass < 3; ++pass) {
    // Holds the neighbour as it was before this pass changed it, so each pose is averaged from old
    // values on both sides and the result does not depend on the direction of the loop.
    CameraPose previous = F.ring[(F.ringStart + 1) & (CAM_TRAIL_POSES - 1)];
    for (int32_t i = 2; i <= F.ringCount - 2; ++i) {
      CameraPose& p = F.ring[(F.ringStart + i) & (CAM_TRAIL_POSES - 1)];
      const CameraPose& next = F.ring[(F.ringStart + i + 1) & (CAM_TRAIL_POSES - 1)];
      const CameraPose own = p;
      // Brings the neighbours' yaws within half a turn of this one before averaging: for 3.1 and a
      // neighbour at -3.1 the neighbour counts as about 3.18, not as a value on the far side of 0.
      const float prevYaw = own.yaw + Wrap(previous.yaw - own.yaw);
      const float nextYaw = own.yaw + Wrap(next.yaw - own.yaw);
      p.pivot = V3Add(V3Scale(V3Add(previous.pivot, next.pivot), k / 2.0f), V3Scale(own.pivot, 1.0f - k));
      p.yaw = Wrap((prevYaw + nextYaw) * (k / 2.0f) + own.yaw * (1.0f - k));
      p.pitch = (previous.pitch + next.pitch) * (k / 2.0f) + own.pitch * (1.0f - k);
      p.radius = (previous.radius + next.radius) * (k / 2.0f) + own.radius * (1.0f - k);
      previous = own;
    }
  }
}

void CAM_TrailFollow() {
  if (F.ringCount < 2) {
    F.trailPose = F.ring[F.ringStart];
    for (float& c : F.poseChange) c = 0.0f;
    return;
  }
  // Steps per unit of path; an arm of next to no length does not cut the path into dust.
  const float reach = std::fmax(F.wantedReach, 0.5f);
  const float x = 1.0f / ((T.trailAdvanceScale / 30.0f) / T.trailSampleScale.copy * reach);
  if (Flag(CAM_FOLLOW_TRAIL_RESTART)) {
    CAM_PathBegin(&F.path, &F.ring[F.ringStart], &RingAt(F.ring, F.ringStart + 1), x);
    F.trailLagSpeed = 0.0f;
  }
  const float o = CAM_PathLength(&F.path, F.ring, F.ringStart, F.ringCount, x);
  const float* m = g_trailSpring;
  // The spring is a 2 by 2 matrix applied to the lag and its speed. D is the lag to keep after
  // this frame, so the camera walks o - D. A negative D would mean running past the newest pose
  // and is stopped at 0.
  float D = m[0] * o + m[1] * F.trailLagSpeed;
  float speed = m[2] * o + m[3] * F.trailLagSpeed;
  if (D < 0.0f) {
    D = 0.0f;
    speed = 0.0f;
  }
  F.trailLagSpeed = speed;
  float advance = o - D;
  // A long lag speeds the walk up, but by no more than the excess over the start value. With start
  // 4, gain 0.5, lag 6 and an advance of 0.5, the excess is 2 and the advance doubles to 1.
  if (o > T.trailCatchUpStart) {
    const float past = o - T.trailCatchUpStart;
    advance = std::fmin(past, advance * (past * T.trailCatchUpGain + 1.0f));
  }
  advance = std::fmax(advance, 0.01f);
  const CameraPose before = F.trailPose;
  const int32_t reached = CAM_PathAdvance(&F.trailPose, &F.path, F.ring, F.ringStart, F.ringCount, advance, x);
  // The reached index is still unmasked here, so the count has to be reduced before the start is
  // wrapped: from start 126 to reached 129 removes 3 poses and leaves the start at 1.
  F.ringCount -= reached - F.ringStart;
  F.ringStart = reached & (CAM_TRAIL_POSES - 1);
  // A single pose forms no segment, so the next walk has to begin a new path.
  SetFlag(CAM_FOLLOW_TRAIL_RESTART, F.ringCount < 2);
  F.poseChange[0] = F.trailPose.pivot.x - before.pivot.x;
  F.poseChange[1] = F.trailPose.pivot.y - before.pivot.y;
  F.poseChange[2] = F.trailPose.pivot.z - before.pivot.z;
  F.poseChange[3] = F.trailPose.yaw - before.yaw;
  F.poseChange[4] = F.trailPose.pitch - before.pitch;
  F.poseChange[5] = F.trailPose.radius - before.radius;
}

void CAM_PoseSmooth() {
  PoseToFrame(&F.poseFrame, F.trailPose.orientation);
  F.posePivot = F.trailPose.pivot;
  F.poseYaw.raw = F.trailPose.yaw;
  F.posePitch.raw = F.trailPose.pitch;
  F.poseRadius.raw = F.trailPose.radius;
  // F.pivot is the goal that CAM_FinalOrient gives its look point, so this has to run before it
  // and after CAM_TrailFollow.
  ChasePoint(&F.pivot, &F.pivotSpeed, F.posePivot, T.posePivotRate);
  SmoothSphere(&F.poseYaw, &F.posePitch, &F.poseRadius, T.poseYawRate, T.posePitchRate, T.poseRadiusRate);
}

void CAM_FinalPlace() {
  VEC3 old;
  // Last frame's camera point has to be taken before the frame and the final values change; the
  // collision walk starts from it.
  CAM_SpherePoint(&old, &F.finalFrame, &F.finalPivot.value, F.finalYaw.value, F.finalPitch.value,
                  F.finalRadius.value);
  PoseToFrame(&F.finalFrame, F.trailPose.orientation);
  F.finalPivot.raw = F.trailPose.pivot;
  // The final values first move along with the trail, so the springs below only have to close the
  // offset that remains. Values already on their goal stay on it instead of lagging behind a
  // moving trail.
  F.finalPivot.value = V3Add(F.finalPivot.value, VEC3{F.poseChange[0], F.poseChange[1], F.poseChange[2]});
  F.finalYaw.value += F.poseChange[3];
  F.finalPitch.value = std::fmax(-1.5207964f, std::fmin(1.5207964f, F.finalPitch.value + F.poseChange[4]));
  F.finalRadius.value += F.poseChange[5];
  F.finalYaw.raw = F.trailPose.yaw;
  F.finalPitch.raw = F.trailPose.pitch;
  F.finalRadius.raw = F.trailPose.radius;

  ChasePoint(&F.finalPivot.value, &F.finalPivot.speed, F.finalPivot.raw, T.finalPivotRate);
  SmoothSphere(&F.finalYaw, &F.finalPitch, &F.finalRadius, T.finalYawRate, T.finalPitchRate, T.finalRadiusRate);

  if (!Flag(CAM_FOLLOW_COLLIDE)) {
    F.pushSpeed = VEC3{};
    return;
  }
  const FollowLiveTuning& L = F.tuning;
  VEC3 p;
  CAM_SpherePoint(&p, &F.finalFrame, &F.finalPivot.value, F.finalYaw.value, F.finalPitch.value, F.finalRadius.value);
  const float walkStep = L.pushStep * T.pushProbeScale;
  // Sweeps from the old point to the new one in short steps, so that thin geometry between them is
  // not skipped: a move of 1 with a walkStep of 0.3 takes 4 steps of 0.25. A correction carries
  // over into the following steps.
  if (walkStep > 0.1f) {
    const VEC3 move = V3Sub(p, old);
    const int32_t steps = StepsFor(std::sqrt(V3LenSq(move)), 1.0f / walkStep);
    VEC3 at = old;
    for (int32_t i = 1; i <= steps; ++i) {
      at = V3MulAdd(at, move, 1.0f / float(steps));
      VEC3 moved, contact, push, toContact;
      float distance;
      CollisionResult result;
      if (COLL_SweepQuery(&moved, &contact, &push, &toContact, &distance, &result, &at, 0x1020, 0, L.pushStep))
        at = moved;
    }
    p = at;
  }
  VEC3 push{};
  if (COLL_SidePushOut(&push, &p, 0x1020, 0, 0x10, L.pushProbe * ArmScale(F.finalRadius.value)) != 0) {
    const float a = std::sqrt(V3LenSq(push));
    if (a > MATH_PARALLEL_DOT) {
      // The part of the push beyond the margin pushProbe - pushStep is applied at once: probe 0.5,
      // step 0.3 and a push of 0.35 move the point by 0.15.
      const float e = a - (L.pushProbe - L.pushStep);
      if (e > 0.0f) p = V3MulAdd(p, push, e / a);
      for (int i = 0; i < 3; ++i) {
        // Treats the push as an offset from a goal of 0 and moves the point by the part of it the
        // spring closes this frame, which keeps light contact from jerking the camera.
        const float x = -(&push.x)[i];
        const float nx = CriticalStep(x, &(&F.pushSpeed.x)[i], T.pushRate, T.pushGain);
        (&p.x)[i] += nx - x;
      }
    }
  }
  VEC3 contact;
  CollisionResult result;
  const float h = COLL_RayQuery(&contact, &result, &p, 0x20, 0, 0x10, L.clipFarDist);
  if (h < L.clipFarDist) {
    // Grades the near plane by the distance to the hit: clipNearMin at clipNearDist or closer,
    // rising to clipNear at clipFarDist. Without a hit in that range the clip planes are not
    // touched here.
    const float k = (h - L.clipNearDist) / (L.clipFarDist - L.clipNearDist);
    const float nearClip = L.clipNearMin + std::fmax(k, 0.0f) * (L.clipNear - L.clipNearMin);
    CAM_SetClipRange(nearClip, CAM_GetFarClip());
  }
  float y, pt, r;
  // Turns the pushed point back into angles and radius so that the next frame's springs start from
  // where the camera really stands. A point on the pivot has no angles, and the final values then
  // stay as they are.
  if (CAM_SphereAnglesOf(&p, &F.finalFrame, &F.finalPivot.value, &y, &pt, &r)) {
    pt = std::fmax(-1.4922565f, std::fmin(1.4922565f, pt));
    const float dy = Wrap(y - F.finalYaw.value), dp = pt - F.finalPitch.value, dr = r - F.finalRadius.value;
    DampAgainst(&F.finalYaw.speed, dy);
    DampAgainst(&F.finalPitch.speed, dp);
    DampAgainst(&F.finalRadius.speed, dr);
    F.finalYaw.value = Wrap(F.finalYaw.value + dy);
    F.finalPitch.value += dp;
    F.finalRadius.value += dr;
  }
}

void CAM_FinalPosition() {
  VEC3 p;
  CAM_SpherePoint(&p, &F.finalFrame, &F.finalPivot.value, F.finalYaw.value, F.finalPitch.value, F.finalRadius.value);
  F.camera.m[12] = p.x;
  F.camera.m[13] = p.y;
  F.camera.m[14] = p.z;
  F.camera.m[15] = 1.0f;
}

void CAM_FinalOrient() {
  Chase(&F.lookHeightSmooth, F.lookHeight.current, T.lookHeightRate);
  // CAM_TrailRecord reads this raw height when it places the next pose's pivot.
  F.lookHeightSmooth.raw = F.lookHeight.current;
  const VEC3 P = F.pivot;
  Chase(&F.sideShift, F.sideShift.raw, F.sideShift.raw == 0.0f ? T.shiftReleaseRate : T.shiftRate);
  Chase(&F.forwardShift, F.forwardShift.raw, T.shiftRate);
  const VEC3 camPos = Row3(F.camera);
  // The tilt comes from the final pivot, raised by the look height, while the heading further down
  // comes from the blended and shifted look point. Sideways shifts therefore turn the view without
  // tilting it.
  VEC3 v = ToFrame(F.frame, V3Sub(F.finalPivot.value, camPos));
  v.y += F.lookHeightSmooth.value - T.pivotHeight;
  const float vl = std::sqrt(V3LenSq(v));
  const float e = vl > 0.001f ? -std::asin(std::fmax(-1.0f, std::fmin(1.0f, v.y / vl))) : 0.0f;
  F.lookPoint.raw = P;
  ChasePoint(&F.lookPoint.value, &F.lookPoint.speed, F.lookPoint.raw, T.lookPointRate);
  Chase(&F.lookBlend, F.lookBlend.raw, T.lookBlendRate);
  const float blend = F.lookBlend.value;
  VEC3 look = V3Add(V3Scale(F.lookPoint.value, 1.0f - blend), V3Scale(F.finalPivot.value, blend));
  // The camera's rotation rows still hold the previous orientation here, as they are overwritten
  // only at the end; the shifts follow those axes.
  look = V3MulAdd(look, Row(F.camera, 0), F.sideShift.value * T.lookShiftScale);
  look = V3MulAdd(look, Row(F.camera, 2), F.forwardShift.value * T.lookShiftScale);
  const VEC3 d = ToFrame(F.frame, V3Sub(look, camPos));
  // Chosen so that the sine of h follows d.x and its cosine d.z: a look point straight along the
  // frame's z axis gives heading 0.
  const float h = Wrap(-kPi / 2.0f - MATH_Atan2(-d.z, -d.x));
  float se, ce, sh, ch;
  SinCos(e, &se, &ce);
  SinCos(h, &sh, &ch);
  VEC3 forward = FromFrame(F.frame, VEC3{ce * sh, -se, ce * ch});
  forward = V3Normalized(forward);
  const VEC3 up = Up();
  VEC3 side, camUp;
  VEC_MakeBasisFromUp(&side, &camUp, &forward, &up);
  const VEC3 rows[3] = {side, camUp, forward};
  for (int i = 0; i < 3; ++i) {
    F.camera.m[4 * i] = rows[i].x;
    F.camera.m[4 * i + 1] = rows[i].y;
    F.camera.m[4 * i + 2] = rows[i].z;
    F.camera.m[4 * i + 3] = 0.0f;
  }
}
