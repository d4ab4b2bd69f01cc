/*
 * Steps springs, facings, falls and curve positions by one update per call, with no time step;
 * velocities and curve cursors belong to the caller and must be kept between calls. The scalar
 * spring underlies the vector spring and the turning functions, which write their result into the
 * rows of the moby's matrix. Floor probes share one downward query, and the snapping forms move
 * the point when its floor is accepted. Curve functions work on points and stored segment lengths.
 * The rest resolves link lists, tests the hero's position, sets moby flags and hands out weapon
 * experience.
 */
#include "ENGINE/motion.h"

#include <cmath>

#include "CORE/DynaGrid.h"
#include "CORE/build_level.h"
#include "CORE/Player/player.h"
#include "SHARED/maths.h"
#include "CORE/Player/weapon.h"
#include "CORE/Player/weapon_select.h"
#include "CORE/Player/ride.h"
#include "CORE/frame_timing.h"
#include "CORE/hero_target.h"
#include "EFFECTS/MobyFlame.h"
#include "ENGINE/coll_query.h"
#include "ENGINE/moby.h"
#include "HUD/panels.h"
#include "MOBYS/EnemyController/EnemyController.h"
#include "HUD/locdb.h"
#include "SHARED/geom_capsules.h"

namespace {

// Compared with squared lengths: vectors shorter than 2^-11, about 0.0005, are not normalised,
// which avoids dividing by almost nothing.
constexpr float kTinySq = 0x1p-22f;
// Reported as the floor height when a probe finds nothing; it lies far below any level, so height
// comparisons still work.
constexpr float kNoFloor = -1e30f;
constexpr float kTwoPi = 2.0f * MATH_PI;

// The limit is symmetric and must not be negative.
float Clamp(float v, float limit) { return v > limit ? limit : v < -limit ? -limit : v; }

// Corrects by one turn at most, so the input must lie within three half-turns of zero. For example
// 3.5 becomes 3.5 - 6.283 = -2.783.
float Wrap(float a) {
  if (a > MATH_PI) a -= kTwoPi;
  else if (a < -MATH_PI) a += kTwoPi;
  return a;
}

// Gives the first three floats of a matrix row; writing through it leaves the fourth alone. Here
// row 0 is the side axis, row 1 up and row 2 forward.
VEC3* RowPtr(Moby* m, int r) { return reinterpret_cast<VEC3*>(&m->matrix.row[r]); }

// A vector too short to normalise comes back unchanged, so the result is not guaranteed to have
// length 1.
VEC3 NormalizedOrSame(const VEC3& v) {
  float l2 = V3LenSq(v);
  return l2 < kTinySq ? v : V3Scale(v, 1.0f / std::sqrt(l2));
}

}  // namespace

// ---- Springs -------------------------------------------------------------------------------------

void MOTION_Spring(float* value, float* velocity, float target, float k, float d, float maxSpeed) {
  *velocity = Clamp(k * (target - *value) - d * *velocity, maxSpeed);
  *value += *velocity;
}

// Adds to the old velocity, where MOTION_Spring replaces it and uses the old one for damping
// alone. With k 0.5, d 0.25, an error of 8 and velocity 4, this gives 4 + 4 - 1 = 7 and
// MOTION_Spring 4 - 1 = 3.
void MOTION_SpringClamped(float* value, float* velocity, float target, float k, float d, float maxSpeed) {
  *velocity = Clamp(*velocity + k * (target - *value) - d * *velocity, maxSpeed);
  *value += *velocity;
}

// Two full steps per call, the second starting from the first one's result. With k 0.5 and d 0, a
// value goes from 0 toward 8 by way of 4 to 6. The speed limit holds per step, so one call can
// move by twice maxSpeed.
void MOTION_Spring2(float* value, float* velocity, float target, float k, float d, float maxSpeed) {
  MOTION_Spring(value, velocity, target, k, d, maxSpeed);
  MOTION_Spring(value, velocity, target, k, d, maxSpeed);
}

void MOTION_SpringAngle(float* angle, float* velocity, float target, float k, float d, float maxSpeed) {
  // Takes the short way round: from 3 to -3 the raw error is -6, which wraps to 0.283, so the
  // angle goes on through pi. Angle and target must both lie within -pi to pi for one wrap to be
  // enough.
  float error = Wrap(target - *angle);
  *velocity = Clamp(k * error - d * *velocity, maxSpeed);
  *angle = Wrap(*angle + *velocity);
}

// The axes are independent, so maxSpeed limits each component and not the length of the motion.
void MOTION_SpringVec(VEC3* value, VEC3* velocity, const VEC3* target, const MotionSpringParams* p) {
  MOTION_Spring2(&value->x, &velocity->x, target->x, p->k, p->d, p->maxSpeed);
  MOTION_Spring2(&value->y, &velocity->y, target->y, p->k, p->d, p->maxSpeed);
  MOTION_Spring2(&value->z, &velocity->z, target->z, p->k, p->d, p->maxSpeed);
}

// Target and value start equal and the velocity is zero, so the spring rests until a new target is
// set.
void MOTION_Init(MotionSpring* s, float value, float k, float d, float maxSpeed) {
  *s = MotionSpring{value, value, 0.0f, k, d, maxSpeed};
}

void MOTION_InitVecSpring(MotionVecSpring* s, const VEC4* start, float k, float d, float maxSpeed) {
  // A null start means the origin.
  VEC4 v = start ? *start : VEC4{0, 0, 0, 0};
  *s = MotionVecSpring{v, v, VEC4{0, 0, 0, 0}, k, d, maxSpeed};
}

// Without the parameters, dst takes over the motion but keeps its own stiffness, damping and speed
// limit.
void MOTION_CopyState(MotionSpring* dst, const MotionSpring* src, uint8_t withParameters) {
  dst->target = src->target;
  dst->value = src->value;
  dst->velocity = src->velocity;
  if (withParameters) {
    dst->k = src->k;
    dst->d = src->d;
    dst->maxSpeed = src->maxSpeed;
  }
}

// ---- Facing --------------------------------------------------------------------------------------

void MOTION_TurnFacing(Moby* moby, float* vx, float* vz, const VEC3* direction, const MotionSpringParams* p) {
  // Springs the forward axis in the ground plane and derives the side axis from it. Row 1 is not
  // touched, so the moby is expected to be upright. The direction's length matters, since it is
  // the spring's target.
  VEC3* fwd = RowPtr(moby, 2);
  // A direction straight behind pulls the forward axis along itself: the springs shorten it and
  // the normalisation below gives it back unchanged, so the turn would never start. Such a step
  // turns toward the moby's side (row 0) instead, and the next ones go on from there.
  VEC3 want{direction->x, 0.0f, direction->z};
  const float length2 = want.x * want.x + want.z * want.z;
  // Cross and dot product in the ground plane. Comparing across squared with length2 makes the
  // test for "straight behind" independent of the direction's length.
  const float across = fwd->x * want.z - fwd->z * want.x;
  const float along = fwd->x * want.x + fwd->z * want.z;
  // The turning velocity along the side axis. If there already is some, the springs will leave the
  // straight line by themselves and no detour is needed.
  const float sideways = *vx * fwd->z - *vz * fwd->x;
  if (along < 0.0f && across * across < kTinySq * length2 && sideways * sideways < kTinySq) {
    const float length = std::sqrt(length2);
    // With forward (0, 0, 1) and a wanted direction of (0, 0, -1), the target for this step
    // becomes (1, 0, 0).
    want = {fwd->z * length, 0.0f, -fwd->x * length};
  }
  MOTION_Spring2(&fwd->x, vx, want.x, p->k, p->d, p->maxSpeed);
  MOTION_Spring2(&fwd->z, vz, want.z, p->k, p->d, p->maxSpeed);
  fwd->y = 0.0f;
  float l2 = fwd->x * fwd->x + fwd->z * fwd->z;
  // The springs can shrink the axis to almost nothing; it then stays as it is rather than being
  // divided by a tiny length.
  if (!(l2 < kTinySq)) {
    float k = 1.0f / std::sqrt(l2);
    fwd->x *= k;
    fwd->z *= k;
  }
  *RowPtr(moby, 0) = VEC3{fwd->z, 0.0f, -fwd->x};
}

// Turns toward a point, ignoring height, and returns the cosine between the new facing and the
// direction: 1 means it faces the point. A point straight above or below the moby gives a result
// near 0.
float MOTION_TurnToward(Moby* moby, float* vx, float* vz, const VEC3* point, const MotionSpringParams* p) {
  VEC3 d{point->x - moby->matrix.m[12], 0.0f, point->z - moby->matrix.m[14]};
  d = NormalizedOrSame(d);
  MOTION_TurnFacing(moby, vx, vz, &d, p);
  const VEC3* fwd = RowPtr(moby, 2);
  return fwd->x * d.x + fwd->z * d.z;
}

float MOTION_TurnTowardHero(Moby* moby, float* vx, float* vz, const MotionSpringParams* p) {
  const HeroTarget* t = HERO_GetPositionPtr();
  VEC3 hero{t->position.x, t->position.y, t->position.z};
  return MOTION_TurnToward(moby, vx, vz, &hero, p);
}

void MOTION_FaceVelocity(Moby* moby, VEC3* velocity, const VEC3* target, const MotionSpringParams* p, const VEC3* up) {
  VEC3* r0 = RowPtr(moby, 0);
  VEC3* r1 = RowPtr(moby, 1);
  VEC3* r2 = RowPtr(moby, 2);
  // Forward has to be sprung first, because the side axis is built from up and forward, and the
  // new up from those two. The up given must not be parallel to forward, or the side axis has no
  // direction.
  MOTION_SpringVec(r2, velocity, target, p);
  *r2 = NormalizedOrSame(*r2);
  *r0 = NormalizedOrSame(V3Cross(*up, *r2));
  *r1 = V3Cross(*r2, *r0);
  moby->matrix.m[3] = 0.0f;
  moby->matrix.m[7] = 0.0f;
}

void MOTION_SpringFrame(VEC4* frame, const VEC3* target, VEC3* velocity, const MotionSpringParams* p) {
  VEC3* r0 = reinterpret_cast<VEC3*>(&frame[0]);
  VEC3* r1 = reinterpret_cast<VEC3*>(&frame[1]);
  VEC3* r2 = reinterpret_cast<VEC3*>(&frame[2]);
  // Here the up axis is sprung. Forward comes from the old side axis and the new up, then the side
  // axis from those, so the frame tilts while keeping its heading as far as it can.
  MOTION_SpringVec(r1, velocity, target, p);
  *r1 = V3Normalized(*r1);
  *r2 = NormalizedOrSame(V3Cross(*r0, *r1));
  *r0 = V3Cross(*r1, *r2);
}

// ---- Falling and floors --------------------------------------------------------------------------

int32_t MOTION_FallStep(MotionSphere* sphere, VEC3* velocity, uint16_t mask, uint16_t value, float gravity) {
  // Gravity goes in before the move, so the new velocity already counts in this step. A hit does
  // not change the velocity; a caller that comes to rest has to clear it.
  velocity->y -= gravity;
  sphere->centre = V3Add(sphere->centre, *velocity);
  VEC3 moved, contact, push, toContact;
  float distance;
  CollisionResult r{};
  if (!COLL_SweepQuery(&moved, &contact, &push, &toContact, &distance, &r, &sphere->centre, mask, value, sphere->radius))
    return 0;
  sphere->centre = moved;
  // A normal with y of 0.9 or more counts as landing, which is a slope of up to about 26 degrees.
  // Against anything steeper the centre is still corrected, but the result is 0.
  return r.normal.y >= 0.9f;
}

int32_t MOTION_FallStepOffset(VEC3* point, VEC3* velocity, uint16_t mask, uint16_t value, float offset,
                              float gravity) {
  // The point is the bottom of the sphere: the offset is both the radius and the height of the
  // centre above it. The same offset is taken off again afterwards.
  MotionSphere s{VEC3{point->x, point->y + offset, point->z}, offset};
  int32_t landed = MOTION_FallStep(&s, velocity, mask, value, gravity);
  *point = VEC3{s.centre.x, s.centre.y - offset, s.centre.z};
  return landed;
}

namespace {

// Probes down from step above the point to the grids' lowest y; the floor height, or kNoFloor.
int32_t Probe(const VEC3* point, float* floor, CollisionResult* result, uint16_t mask, uint16_t value, float step,
              bool sloped) {
  VEC3 from{point->x, point->y + step, point->z};
  // Ends the search at the lowest y of the first grid, measured from the raised starting point.
  float maxDrop = from.y - DynaGrid.grids[0].min.y;
  float drop;
  int32_t found = sloped ? COLL_FloorQuerySloped(&drop, result, &from, mask, value, maxDrop, 0.8f)
                         : COLL_FloorQuery(&drop, result, &from, mask, value, maxDrop);
  *floor = found ? from.y - drop : kNoFloor;
  return found;
}

}  // namespace

int32_t MOTION_ProbeFloor(const VEC3* point, float* height, uint8_t rejectFlagged, uint16_t mask, uint16_t value,
                          float step) {
  CollisionResult r{};
  float floor;
  int32_t found = Probe(point, &floor, &r, mask, value, step, false);
  // Written before the tests below, so a caller gets the height even when the result is 0: the
  // floor that was refused, or kNoFloor.
  if (height) *height = floor;
  if (!found) return 0;
  if (rejectFlagged && (r.polyFlags & 1u)) return 0;
  // Accepts a floor up to step above or below the point. With y 10 and step 0.5, a floor at 9.6
  // passes; one at 9 gives 0, with 9 in height. The second test allows for rounding when step is
  // zero or tiny.
  float gap = std::fabs(floor - point->y);
  return gap <= step || gap <= 1e-5f;
}

int32_t MOTION_SnapToFloor(VEC3* point, float* height, uint8_t rejectFlagged, float step) {
  float floor;
  int32_t ok = MOTION_ProbeFloor(point, &floor, rejectFlagged, 0x38, 0, step);
  // On a refusal the point stays where it was, while height still tells what the probe found.
  if (ok) point->y = floor;
  if (height) *height = floor;
  return ok;
}

int32_t MOTION_ProbeFloorSloped(const VEC3* point, float* height, CollisionResult* result, float step) {
  CollisionResult r{};
  float floor;
  int32_t found = Probe(point, &floor, &r, 0x38, 0, step, true);
  if (height) *height = floor;
  if (!found) return 0;
  float gap = std::fabs(floor - point->y);
  if (!(gap <= step || gap <= 1e-5f)) return 0;
  // Unlike height, result is filled in on success only.
  if (result) *result = r;
  return 1;
}

int32_t MOTION_SnapToFloorEx(VEC3* point, float* height, CollisionResult* result, float step) {
  float floor;
  int32_t ok = MOTION_ProbeFloorSloped(point, &floor, result, step);
  if (ok) point->y = floor;
  if (height) *height = floor;
  return ok;
}

float MOTION_HeroHeightAboveFloor() {
  // Outside those states the player's own ground value is used and no query is made.
  if (!PLAYER_InState33Or57(&heroObject)) return PLAYER_GetGroundValue(&heroObject);
  VEC3 from{heroObject.matrix.m[12], heroObject.matrix.m[13] + 0.2f, heroObject.matrix.m[14]};
  float drop = 1000.0f;
  CollisionResult r{};
  COLL_FloorQuery(&drop, &r, &from, 8, 0, from.y - DynaGrid.grids[0].min.y);
  // The world height of the floor, not the distance down to it. The query's result is not checked;
  // drop is preset to 1000 so that it holds a value in any case.
  return from.y - drop;
}

int32_t LEVEL_IsBelowFloorPlane(float* plane, float height) {
  float level;
  switch (GAME_LEVEL_NUMBER) {
    case 1:
      level = -4.915f;
      break;
    case 16:
      level = 0.0f;
      break;
    default:
      return 0;
  }
  // Exactly on the plane counts as below it. Levels without a plane return 0 earlier, and whenever
  // the result is 0 plane is left unwritten.
  if (height > level) return 0;
  if (plane) *plane = level;
  return 1;
}

// ---- Links ---------------------------------------------------------------------------------------

uint32_t MOTION_FixMobyLinkList(uint32_t* links, uint32_t count) {
  uint32_t resolved = 0;
  // A zero word ends the list before count does. Each word is turned into a link, resolved and
  // stored back in place as 32 bits.
  for (uint32_t i = 0; i < count && links[i]; ++i) {
    MobyLink link = reinterpret_cast<MobyLink>(uintptr_t(links[i]));
    MOBY_FixMobyLink(&link);
    links[i] = uint32_t(reinterpret_cast<uintptr_t>(link));
    // A link that resolves to null has just been stored as zero, so it now ends the list for later
    // readers too. It is not counted, and the entries after it stay unresolved.
    if (!link) break;
    ++resolved;
  }
  return resolved;
}

void MOTION_FixLinkList(uint32_t* links, uint32_t count) {
  // The same walk as for moby links, ending at the same places, but without reporting how many
  // were resolved.
  for (uint32_t i = 0; i < count && links[i]; ++i) {
    CurveLink link = reinterpret_cast<CurveLink>(uintptr_t(links[i]));
    MOBY_FixCurveLink(&link);
    links[i] = uint32_t(reinterpret_cast<uintptr_t>(link));
    if (!link) break;
  }
}

// ---- Curves --------------------------------------------------------------------------------------

namespace {

VEC3 Point(const MotionCurve* c, int32_t i) { return VEC3{c->points[i].x, c->points[i].y, c->points[i].z}; }

}  // namespace

void MOTION_CurveBounds(VEC3* min, VEC3* max, const MotionCurve* curve) {
  *min = V3(2000, 2000, 2000);
  *max = V3(-2000, -2000, -2000);
  // The box starts inside out, so the first point sets both corners if it lies within 2000 of the
  // origin on each axis. A curve without points leaves min above max.
  for (uint32_t i = 0; i < curve->count; ++i) GEOM_AabbAddPoint(min, max, reinterpret_cast<const VEC3*>(&curve->points[i]));
}

int32_t MOTION_CurveIsClosed(const MotionCurve* curve, float distanceSq) {
  // Two points that lie close together are a short line, not a loop.
  if (curve->count < 3) return 0;
  return V3LenSq(V3Sub(Point(curve, 0), Point(curve, curve->count - 1))) <= distanceSq;
}

int32_t MOTION_CurveEval(VEC3* out, const MotionCurve* c, float* start, int32_t* index, float* along, uint8_t loop,
                         float distance) {
  // The cursor is start, the distance at which point index lies, and along, the distance past that
  // point. Keeping it between calls lets the walk below begin near the answer.
  const int32_t last = int32_t(c->count) - 1;
  if (c->count == 0) return CURVE_START;
  if (distance >= c->total) {
    if (!loop) {
      *out = Point(c, last);
      *index = last;
      *start = c->total;
      *along = 0.0f;
      return CURVE_END;
    }
    *start = 0.0f;
    *index = 0;
    *along = 0.0f;
    // Takes off one lap and restarts the cursor at the first point: on a curve of length 10,
    // distance 12 becomes 2. One lap is removed per call, so distance must stay below twice the
    // total.
    distance -= c->total;
  } else if (distance <= 0.0f) {
    if (!loop) {
      *out = Point(c, 0);
      *start = 0.0f;
      *index = 0;
      *along = 0.0f;
      return CURVE_START;
    }
    *index = last;
    *start = c->total;
    *along = c->lengths[last];
    // Going back past the start adds one lap: on a curve of length 10, -3 becomes 7, and the walk
    // goes backward from the last point.
    distance += c->total;
  }
  auto place = [&](float a) {
    // No segment begins at the last point, so the one before it is used. A curve of one point uses
    // that point for both ends, and the zero direction leaves the result on it.
    int32_t i = *index < last ? *index : last - 1 >= 0 ? last - 1 : 0;
    VEC3 p0 = Point(c, i), p1 = Point(c, i + 1 <= last ? i + 1 : i);
    VEC3 d = V3Sub(p1, p0);
    float l2 = V3LenSq(d);
    if (!(l2 < kTinySq)) d = V3Scale(d, 1.0f / std::sqrt(l2));
    *out = V3MulAdd(p0, d, a);
  };
  if (distance == *start) {
    place(*along);
    return CURVE_AT_CURSOR;
  }
  int32_t code = CURVE_MOVED_ON;
  if (distance > *start) {
    // With segment lengths 4, 3 and 5 and distance 6 from the beginning, start becomes 4, index 1
    // and along 2. A distance exactly on a point stays on the earlier segment, and the last
    // segment is not passed.
    while (*index < last - 1 && *start + c->lengths[*index] < distance) {
      *start += c->lengths[*index];
      ++*index;
    }
  } else {
    code = CURVE_MOVED_BACK;
    // Steps back until the segment's beginning is no longer beyond the distance.
    while (*index > 0 && *start > distance) {
      --*index;
      *start -= c->lengths[*index];
    }
  }
  *along = distance - *start;
  place(*along);
  return code;
}

int32_t MOTION_CurveNearestPoint(VEC3* out, const MotionCurve* c, const VEC3* p, int32_t* segment, float* along,
                                 const VEC3* direction, const float* maxDistanceSq) {
  int32_t found = 0;
  float best = 0.0f, prevU = 0.0f;
  for (int32_t i = 0; i + 1 < int32_t(c->count); ++i) {
    VEC3 a = Point(c, i), b = Point(c, i + 1), q;
    float u = GEOM_ClosestPointOnSegment(&q, &a, &b, p);
    // u is the position along the segment, outside 0 to 1 when the point projects past an end. At
    // the outside of a corner it is over 1 for one segment and negative for the next; the change
    // of sign lets the second count, so the corner itself can be found.
    bool counts = (u >= 0.0f && u <= 1.0f) || i == 0 || ((u < 0.0f) != (prevU < 0.0f));
    prevU = u;
    if (!counts) continue;
    // Leaves out segments that do not run in the given direction, judged by the dot product with
    // it.
    if (direction && !(V3Dot(V3Sub(b, a), *direction) > 0.0f)) continue;
    float d2 = V3LenSq(V3Sub(q, *p));
    if (maxDistanceSq && d2 > *maxDistanceSq) continue;
    // On equal distances the earlier segment is kept.
    if (found && !(d2 < best)) continue;
    found = 1;
    best = d2;
    *segment = i;
    *along = c->lengths[i] * std::fmin(std::fmax(u, 0.0f), 1.0f);
    *out = q;
  }
  return found;
}

// Here bestSq goes in and out: on entry it is the search limit, on return the best squared
// distance. Passing it on to the next curve finds the nearest over several. The parameter is a
// fraction from 0 to 1 of the segment, not a length.
int32_t MOTION_CurveNearestPointEx(VEC3* out, const MotionCurve* c, const VEC3* p, const VEC3* direction, float* bestSq,
                                   int32_t* segment, float* parameter) {
  int32_t found = 0;
  bool remembered = false;
  const int32_t segments = int32_t(c->count) - 1;
  for (int32_t i = 0; i < segments; ++i) {
    VEC3 a = Point(c, i), b = Point(c, i + 1), q;
    float u = GEOM_ClosestPointOnSegment(&q, &a, &b, p);
    // Besides a projection within the segment, the two ends of the curve count, and so does a
    // corner that the remembered segment pointed past.
    bool counts = (u >= 0.0f && u <= 1.0f) || (u < 0.0f && i == 0) || (u > 1.0f && i == segments - 1) ||
                  (u < 0.0f && remembered);
    bool failed = false;
    if (counts) {
      float d2 = V3LenSq(V3Sub(q, *p));
      if ((direction && !(V3Dot(V3Sub(b, a), *direction) > 0.0f)) || d2 > *bestSq) {
        failed = true;
      } else {
        found = 1;
        *bestSq = d2;
        *out = q;
        if (segment) *segment = i;
        *parameter = std::fmin(std::fmax(u, 0.0f), 1.0f);
      }
    }
    // A segment that was refused for direction or distance does not change what is remembered.
    if (!failed) remembered = u >= 0.0f;
  }
  return found;
}

void MOTION_EndFadeFactor(float* out, float t, float width) {
  *out = 1.0f;
  // Without a width there is no fade and the factor stays 1. With width 0.2, t 0.1 and t 0.9 both
  // give 0.5, and everything from 0.2 to 0.8 gives 1. t must not be negative.
  if (!(width > 0.0f)) return;
  if (t > 1.0f) t = 1.0f;
  if (width > t) *out = t / width;
  else if (width > 1.0f - t) *out = (1.0f - t) / width;
}

void MOTION_CornerPoint2D(VEC2* out, const VEC2* p, const VEC2* q, const VEC2* a, const VEC2* u, const VEC2* v,
                          float da, float db) {
  auto dot = [](const VEC2& x, const VEC2& y) { return x.x * y.x + x.y * y.y; };
  auto add = [](const VEC2& x, const VEC2& y, float k) { return VEC2{x.x + y.x * k, x.y + y.y * k}; };
  auto len = [](const VEC2& x, const VEC2& y) { return std::sqrt((x.x - y.x) * (x.x - y.x) + (x.y - y.y) * (x.y - y.y)); };
  // h is the middle of the face of a box around a, da away along u. If q is level with that face
  // or beyond it, no corner is needed and q is the answer.
  VEC2 h = add(*a, *u, da);
  if (dot(*u, *q) >= dot(*u, h)) {
    *out = *q;
    return;
  }
  // The two ends of that face, db to either side along v. A q beyond one end makes that end the
  // corner to use.
  VEC2 t = add(h, *v, db), h2 = add(h, *v, -db);
  if (dot(*v, *q) >= dot(*v, t)) {
    *out = t;
  } else if (dot(*v, *q) <= dot(*v, h2)) {
    *out = h2;
  } else {
    // With q between the ends, compares the ways round: from p to a near corner, then from the far
    // corner on the same side to q. The stretch between is 2 * da on both sides and is left out.
    float viaT = len(*p, t) + len(*q, add(t, *u, -2.0f * da));
    float viaH2 = len(*p, h2) + len(*q, add(h2, *u, -2.0f * da));
    *out = viaT < viaH2 ? t : h2;
  }
}

// ---- Tests and small helpers ---------------------------------------------------------------------

int32_t MOTION_IsHeroInCone(const Moby* moby, float heightBand, float radiusSq, float minDot) {
  VEC4 hero;
  HERO_GetPosition(&hero);
  if (std::fabs(hero.y - moby->matrix.m[13]) > heightBand) return 0;
  float dx = hero.x - moby->matrix.m[12], dz = hero.z - moby->matrix.m[14];
  float d2 = dx * dx + dz * dz;
  if (d2 > radiusSq) return 0;
  // With the hero straight above or below there is no direction; the product becomes 0, so the
  // test passes if minDot is 0 or less.
  float k = d2 > 0.0f ? 1.0f / std::sqrt(d2) : 0.0f;
  // minDot is the cosine of the half angle: 0.5 allows 60 degrees to either side of a level, unit
  // forward axis.
  return (dx * k) * moby->matrix.m[8] + (dz * k) * moby->matrix.m[10] >= minDot;
}

// Uses x and z alone. For a (0, 0, 1) and b (1, 0, 0) the value is 1, so the result is 1; parallel
// vectors give 0.
int32_t MOTION_IsLeftOf(const VEC3* a, const VEC3* b) { return a->z * b->x - a->x * b->z > 0.0f; }

void MOTION_PackNormal(int8_t out[3], const VEC3* v) {
  // Components must lie within -1 to 1 to fit a signed byte. The conversion cuts toward zero, so
  // 0.5 gives 63.
  out[0] = int8_t(v->x * 127.0f);
  out[1] = int8_t(v->y * 127.0f);
  out[2] = int8_t(v->z * 127.0f);
}

int32_t MOTION_IsClass(const Moby* moby) { return moby->type && moby->type->name == 0xC7358C6Bu; }

void MOTION_StopMobyFlame(Moby* moby) { MobyFlame_Stop(moby); }

void MOTION_SetCollFlag(Moby* moby, uint8_t on, Moby* owner, uint8_t slot) {
  // A member of a controller has the flag kept by its owner, and the moby's own owner-updates bit
  // is then left alone. Slot 255 means no place in a controller.
  if (owner && slot != 255) {
    EnemyController_SetMemberFlag(owner, slot, 3, on);
  } else if (on) {
    moby->flags |= MOBY_FLAG_OWNER_UPDATES;
  } else {
    moby->flags &= ~MOBY_FLAG_OWNER_UPDATES;
  }
  // Set or cleared on the moby itself in either case, with or without an owner.
  if (on) moby->flags |= MOBY_FLAG_NO_ANIMATION;
  else moby->flags &= ~MOBY_FLAG_NO_ANIMATION;
}

void MOTION_NullHook() {}
void MOTION_NullHookF(float) {}

// ---- Weapons -------------------------------------------------------------------------------------

int32_t WEAPON_GiveExperience(Player* player, int32_t weapon, uint32_t amount) {
  int32_t levelUp = WEAPON_AddExperience(weapon, amount, PLAYER_GetSlot(player));
  // The parts are refreshed and the level-up mode armed just when the added experience reached a
  // new level.
  if (levelUp) {
    WEAPON_RefreshHeldParts(player, weapon);
    GAME_ArmWeaponLevelUpMode(weapon);
  }
  return levelUp;
}

int32_t WEAPON_GiveKillExperience(Player* player, int32_t weapon, Moby* moby, int32_t damageResult) {
  // The amount is converted to unsigned, so a negative value would turn into a huge one.
  return WEAPON_GiveExperience(player, weapon, uint32_t(MOBY_GetKillExperience(moby, damageResult)));
}

void WEAPON_ShowLevelMessage(Player* player, int32_t weapon) {
  WEAPON_RefreshHeldParts(player, weapon);
  // The held parts are refreshed before this test, so they are brought up to date even when no
  // message is shown.
  if (!PLAYER_IsPlayer(player)) return;
  char name[64];
  WEAPON_GetCurrentText(player, name, weapon, sizeof name);
  name[sizeof name - 1] = 0;
  const char* format = LOCDBAS_GetString(WEAPON_IsUpgraded(weapon, PLAYER_GetSlot(player)) ? 342 : 341);
  // The localised text takes the name at its first "%s"; nothing else in it is a format.
  static char text[256];
  // The static buffer remains valid after the return, but each call overwrites the text of the one
  // before.
  size_t n = 0;
  bool placed = false;
  // Without a localised string the message is the name alone. Both loops stop at 255 characters,
  // which leaves room for the final zero.
  for (const char* f = format ? format : "%s"; *f && n + 1 < sizeof text; ++f) {
    if (!placed && f[0] == '%' && f[1] == 's') {
      for (const char* c = name; *c && n + 1 < sizeof text; ++c) text[n++] = *c;
      placed = true;
      // Skips the "s"; the loop's own step then moves on. Any later "%s" is copied as plain text.
      ++f;
    } else {
      text[n++] = *f;
    }
  }
  text[n] = 0;
  HUD_ShowOneLiner(text, 0, 90);
}
