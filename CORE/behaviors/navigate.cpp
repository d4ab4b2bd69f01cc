/*
 * Moves a moby one step per call and reports the outcome as a NAV_* code, which the wrappers
 * further down turn into animation, facing the hero or progress along a point list. Navigate_Move
 * springs the speed, builds a step along the moby's forward row and lets nav->state choose between
 * walking, jump wind-up and flight. That state carries over between calls: a jump goes from ground
 * through wind-up to airborne, a ledge goes straight to airborne, and landing returns to ground.
 * Navigate_Init or Navigate_Setup has to succeed first, because they set the starting state and
 * jump counter. Speeds and gravity are amounts per call, with no time factor.
 */
#include "CORE/behaviors/navigate.h"

#include <cmath>

#include "CORE/behaviors/NavUtil.h"
#include "CORE/hero_target.h"
#include "CORE/system_callbacks.h"
#include "ENGINE/moby_services.h"
#include "ENGINE/trigger.h"
#include "MOBYS/EnemyController/EnemyController.h"
#include "MOBYS/TriggerCollection/TriggerCollection.h"
#include "SHARED/Collision/collision.h"
#include "SHARED/error.h"
#include "SHARED/geom_boxes.h"

namespace {

constexpr const char* kPath = "CORE/behaviors/navigate";
constexpr float kArrival = 0.15f;
constexpr float kSlowing = 1.0f;
// Lower end of the slow-down ramp. A params->speed at or below it is used as it is, without a
// ramp.
constexpr float kMinSpeed = 0.033333335f;
constexpr float kWalkDrop = 0.2f;
constexpr float kProbeDrop = 0.75f;
constexpr float kProbeStep = 0.2f;
constexpr float kWallHeight = 0.4f;
// The cosine of 45 degrees, compared with the up component of a face normal: steeper faces are
// walls.
constexpr float kWallSlope = 0.70710677f;
// Compared with a squared distance, so it stands for 0.3 units of movement.
constexpr float kStuckSq = 0.09f;
constexpr float kBlend = 0.15f;
constexpr float kZeroSq = 2.3841858e-7f;
constexpr float kStraight = 0.00001f;

VEC3 Position(const Moby* m) { return {m->matrix.m[12], m->matrix.m[13], m->matrix.m[14]}; }
void SetPosition(Moby* m, const VEC3& p) {
  m->matrix.m[12] = p.x;
  m->matrix.m[13] = p.y;
  m->matrix.m[14] = p.z;
}
// Callers treat a null result as having no avoid collection.
Moby* Avoid(const Navigate* nav) { return NavUtil_AsCollection(nav->avoid); }
const NavCurve* Bend(const Navigate* nav) { return static_cast<const NavCurve*>(nav->bend); }

// Horizontal unit direction from x and z; false (and the input left as given) when too short.
bool FlatUnit(VEC3* out, float x, float z) {
  const float sq = x * x + z * z;
  *out = {x, 0.0f, z};
  // Guards the division below. Several callers ignore the result and go on with the near-zero
  // vector, so their facing products come out near zero.
  if (sq < kZeroSq) return false;
  const float inv = 1.0f / std::sqrt(sq);
  *out = {x * inv, 0.0f, z * inv};
  return true;
}

// The spring states live in the Navigate record, so a turn continues smoothly from one call to the
// next.
void Turn(Navigate* nav, Moby* moby, const VEC3& direction, const NavigateParams* params) {
  MOTION_TurnFacing(moby, &nav->turn[0], &nav->turn[1], &direction, &params->turnSpring);
}

// A missing curve is fine; one that is present needs exactly two points. On failure the state and
// jump counter keep their old values.
bool CheckBend(Navigate* nav, Moby* moby, const char* function, int line) {
  const NavCurve* curve = Bend(nav);
  if (curve && curve->pointCount != 2) {
    ERR_SetContext(ERR_FATAL, function, kPath, line, "");
    ERR_Report("\"%s\" has a bend curve \"%s\" that doesn't have two points in it. That is invalid.",
               BOG_SignatureName(moby->uid), BOG_SignatureName(curve->unused0));
    return false;
  }
  // Starting at 2 makes the first Navigate_TryJump test for a wall at once instead of skipping a
  // call.
  nav->jumpCounter = 2;
  nav->state = NAV_STATE_GROUND;
  return true;
}

// Clamps into the bounds volume: true when the point had to be pulled back.
bool ClampIntoBounds(Navigate* nav, VEC3* p) { return nav->bounds && !TRIGGER_ClampPointInside(nav->bounds, p); }

// The floor within the drop of the point (it moves onto it); floor gets the height found below.
bool SnapFloor(VEC3* p, float drop, float* floor = nullptr) {
  float height;
  const bool ok = MOTION_SnapToFloor(p, &height, 0, drop) != 0;
  if (floor) *floor = height;
  return ok;
}

}  // namespace

void Navigate_FixLinks(Navigate* nav) {
  MOBY_FixTriggerLink(&nav->bounds);
  MOBY_FixCurveLink(&nav->bend);
  MOBY_FixMobyLink(&nav->avoid);
}

// The links are fixed first because CheckBend already reads through the bend link.
int32_t Navigate_Init(Navigate* nav, Moby* moby) {
  Navigate_FixLinks(nav);
  return CheckBend(nav, moby, "Navigate_Init", 100) ? 1 : 0;
}

// Restarts the state and jump counter but leaves the links alone, so they must be usable already.
int32_t Navigate_Setup(Navigate* nav, Moby* moby) { return CheckBend(nav, moby, "Navigate_Setup", 142) ? 1 : 0; }

// Picks the point to head for: the target itself (returns 1) or, when the gate's line separates
// position and target, a point on the gate (returns 0). A VEC2 holds x and then z here, so its y
// is a world z.
int32_t NAV_CurvePoint(const Navigate* nav, VEC2* out, const VEC3* position) {
  const NavCurve* curve = Bend(nav);
  *out = nav->target;
  if (!curve || curve->pointCount < 2) return 1;
  const VEC2 p0{curve->points[0].x, curve->points[0].z}, p1{curve->points[1].x, curve->points[1].z};
  // n is perpendicular to the gate, so the sign of a dot product with it tells the side. For a
  // gate from (0,0) to (4,0), n is (0,-4): a position at (1,-2) gives 8 and a target at (3,2)
  // gives -8, so the path has to bend.
  const VEC2 d{p1.x - p0.x, p1.y - p0.y}, n{d.y, -d.x};
  const float side = (position->x - p0.x) * n.x + (position->z - p0.y) * n.y;
  const float targetSide = (nav->target.x - p0.x) * n.x + (nav->target.y - p0.y) * n.y;
  // A point exactly on the line gives 0 and counts with the negative side.
  if ((side > 0.0f) == (targetSide > 0.0f)) return 1;
  // Where the line from the target through the position crosses the gate.
  const VEC3 a{p0.x, p0.y, 0}, u{d.x, d.y, 0};
  const VEC3 b{nav->target.x, nav->target.y, 0}, v{position->x - nav->target.x, position->z - nav->target.y, 0};
  float s = COL_LineParam2D(&a, &u, &b, &v);
  if (!(s >= 0.0f)) s = 0.0f;  // also a parallel line's undefined crossing
  // Beyond the gate's end the nearer end is used. On the gate from (0,0) to (4,0), a path from
  // (5,-2) to (9,2) crosses at x = 7, so s is 1.75 and becomes 1, giving (4,0).
  if (s > 1.0f) s = 1.0f;
  *out = {p0.x + d.x * s, p0.y + d.y * s};
  return 0;
}

float Navigate_WantedSpeed(const Navigate* nav, const VEC3* position, const NavigateParams* params, uint32_t flags) {
  const float wanted = params->speed;
  if (!(flags & NAV_SLOW_NEAR) || !(params->speed > kMinSpeed)) return wanted;
  const float dx = nav->target.x - position->x, dz = nav->target.y - position->z;
  const float dist = std::sqrt(dx * dx + dz * dz);
  // Matches the arrival radius of NAV_FollowPath, using the speed left by the previous call. With
  // a speed of 0.2 the ramp runs from 0.35 to 1.35 away; at 0.85 it is halfway, so a params->speed
  // of 0.2 gives about 0.117. Closer than r the full speed returns, since arrival takes over
  // there.
  const float r = nav->speed + kArrival;
  if (r < dist && dist < r + kSlowing) return kMinSpeed + (params->speed - kMinSpeed) * (dist - r) / kSlowing;
  return wanted;
}

void Navigate_UpdateSpeed(Navigate* nav, const VEC3* position, const NavigateParams* params, uint32_t flags) {
  const float wanted = Navigate_WantedSpeed(nav, position, params, flags);
  MOTION_Spring2(&nav->speed, &nav->speedSpring, wanted, params->speedSpring[0], params->speedSpring[1],
                 params->speedSpring[2]);
}

namespace {

// The step follows the way the moby faces now, not the direction to the target; the turn made
// later in the walk is what bends the path. The speed is updated first, so this call's step
// already uses it.
VEC3 ForwardStep(Navigate* nav, Moby* moby, const NavigateParams* params, uint32_t flags) {
  const VEC3 p = Position(moby);
  Navigate_UpdateSpeed(nav, &p, params, flags);
  return {moby->matrix.m[8] * nav->speed, moby->matrix.m[9] * nav->speed, moby->matrix.m[10] * nav->speed};
}

}  // namespace

int32_t Navigate_Move(Navigate* nav, Moby* moby, const NavigateParams* params, uint32_t flags, float floorDrop) {
  const VEC3 step = ForwardStep(nav, moby, params, flags);
  return Navigate_GoToPoint(nav, moby, &step, params, flags, floorDrop);
}

// Unlike Navigate_Move, this skips the switch on nav->state and runs the walking code in any
// state.
int32_t Navigate_MoveOnPath(Navigate* nav, Moby* moby, const NavigateParams* params, uint32_t flags,
                            float floorDrop) {
  const VEC3 step = ForwardStep(nav, moby, params, flags);
  return NAV_FollowPath(nav, moby, &step, params, flags, floorDrop);
}

// The destination is nav->target; step is only the displacement wanted for this call.
int32_t Navigate_GoToPoint(Navigate* nav, Moby* moby, const VEC3* step, const NavigateParams* params, uint32_t flags,
                           float floorDrop) {
  switch (nav->state) {
    case NAV_STATE_GROUND:
    case NAV_STATE_NO_FLOOR:
      return NAV_FollowPath(nav, moby, step, params, flags, floorDrop);
    case NAV_STATE_AIRBORNE:
      return Navigate_AirStep(nav, moby, step, params, flags);
    case NAV_STATE_WINDUP:
      // The moby stands still during the wind-up. The call that ends it only changes the state,
      // and the next one takes the first air step.
      if (MOBY_GetAnimTime(moby) >= params->jumpWindup) nav->state = NAV_STATE_AIRBORNE;
      return NAV_MOVED;
    default:
      ERR_SetContext(ERR_FATAL, "Navigate_GoToPoint", kPath, 258, "");
      ERR_Report("Invalid navigate state \"%i\"", int(nav->state));
      return NAV_INVALID;
  }
}

// Walks one step in a fixed order: arrival, bounds, floor, avoidance and turn, then a possible
// jump. NAV_STATE_NO_FLOOR skips the floor checks, so the height then changes only by step->y or
// by what clamping and avoidance do to it.
int32_t NAV_FollowPath(Navigate* nav, Moby* moby, const VEC3* step, const NavigateParams* params, uint32_t flags,
                       float floorDrop) {
  const VEC3 old = Position(moby);
  VEC2 aim;
  const int32_t straight = NAV_CurvePoint(nav, &aim, &old);
  const float ax = aim.x - old.x, az = aim.y - old.z;
  const float dist = std::sqrt(ax * ax + az * az);
  const float stepLen = std::sqrt(step->x * step->x + step->z * step->z);

  // Arrival counts only when no gate lies between, as the aim is then the real target. Adding the
  // step length keeps a fast walker from overshooting: with a step of 0.1 it is placed on the
  // target from 0.25 away.
  if (straight && dist <= kArrival + stepLen) {
    VEC3 p{nav->target.x, old.y, nav->target.y};
    if (!(flags & NAV_NO_CLAMP)) ClampIntoBounds(nav, &p);
    // With no floor close below the target the moby keeps its old x and z, yet the call still
    // reports arrival.
    if (nav->state != NAV_STATE_NO_FLOOR && !SnapFloor(&p, kWalkDrop)) {
      p.x = old.x;
      p.z = old.z;
    }
    SetPosition(moby, p);
    return NAV_ARRIVED;
  }

  VEC3 p{old.x + step->x, old.y + step->y, old.z + step->z};
  // A pulled-back step is still taken and the moby still turns; the flag only makes the result
  // NAV_BLOCKED at the end, before any jump is tried.
  const bool pulled = !(flags & NAV_NO_CLAMP) && ClampIntoBounds(nav, &p);
  if (nav->state != NAV_STATE_NO_FLOOR) {
    float floor;
    if (!SnapFloor(&p, floorDrop, &floor)) {
      SetPosition(moby, old);
      const float drop = old.y - floor;
      // Walking off a ledge needs permission and a limited depth. From 4 above the ground, a
      // maxDrop of 5 starts a fall, while 3 leaves the moby blocked at its old place.
      if (nav->jumpAllowed && drop > 0.0f && drop < params->maxDrop) {
        // A fall begins without upward speed; gravity builds it up in Navigate_AirStep.
        nav->verticalSpeed = 0.0f;
        nav->state = NAV_STATE_AIRBORNE;
        return NAV_AIRBORNE;
      }
      return NAV_BLOCKED;
    }
  }
  SetPosition(moby, p);

  // Aiming at its own position (through a gate) gives no direction: the facing stays.
  VEC3 direction{0, 0, 0};
  const bool heading = dist * dist >= kZeroSq;
  if (heading) {
    direction = {ax / dist, 0.0f, az / dist};
    if (!(flags & NAV_NO_AVOID)) {
      VEC3 q = Position(moby);
      // Avoidance may change both the direction and the position, so q is written back before
      // turning, and a jump tried below uses the changed direction.
      Navigate_AvoidTriggersOf(nav, &direction, &q, &aim);
      SetPosition(moby, q);
    }
    Turn(nav, moby, direction, params);
  }
  if (pulled) return NAV_BLOCKED;
  if (!nav->jumpAllowed || params->jumpHeight <= 0.0f || !heading) return NAV_MOVED;
  return Navigate_TryJump(nav, moby, &direction, params, flags);
}

int32_t Navigate_TryJump(Navigate* nav, Moby* moby, const VEC3* direction, const NavigateParams* params,
                         uint32_t flags) {
  nav->jumpCounter += 1;
  // Limits the wall test to every second call: from 0 the first call counts to 1 and stops, the
  // next reaches 2, tests and starts over.
  if (nav->jumpCounter < 2) return NAV_MOVED;
  nav->jumpCounter = 0;
  // The division below needs a positive gravity; without one there is no jump.
  if (!(params->gravity > 0.0f)) return NAV_MOVED;
  // The number of calls needed to rise to jumpHeight. With a height of 1 and gravity of 0.02 it is
  // 10, which gives a lift-off speed of 0.2 and, at a speed of 0.1, a reach of 1.
  const float t = std::sqrt(2.0f * params->jumpHeight / params->gravity);
  const VEC3 p = Position(moby);
  const float reach = t * params->speed;
  const VEC3 landing{p.x + direction->x * reach, p.y + direction->y * reach, p.z + direction->z * reach};
  if (!Navigate_IsWallAhead(nav, &p, &landing, flags)) return NAV_MOVED;
  // A wall without a usable landing blocks the walker; without a wall it simply keeps walking.
  if (!Navigate_HasLanding(nav, &landing, params)) return NAV_BLOCKED;
  // The reach was worked out with the full speed, so the jump starts from that instead of a speed
  // still building up.
  nav->speed = params->speed;
  nav->verticalSpeed = t * params->gravity;
  nav->state = NAV_STATE_WINDUP;
  return NAV_JUMPED;
}

// Casts a segment from the position to the landing, raised by 0.4 so that low steps do not count
// as walls.
int32_t Navigate_IsWallAhead(Navigate* nav, const VEC3* position, const VEC3* landing, uint32_t flags) {
  GeomSegment seg;
  seg.start = {position->x, position->y + kWallHeight, position->z};
  seg.end = {landing->x, landing->y + kWallHeight, landing->z};
  seg.delta = {seg.end.x - seg.start.x, seg.end.y - seg.start.y, seg.end.z - seg.start.z};
  float param;
  const int32_t tri = COL_SegmentVsWorld(&seg, &param);
  if (tri < 0) return 0;
  // A hit on a face of 45 degrees or flatter is ground to walk up, not a wall.
  if (COL_GetWorldMesh()->triangles[tri].face.y >= kWallSlope) return 0;
  if (!(flags & NAV_NO_AVOID) && Avoid(nav)) {
    const VEC3 hit{seg.start.x + seg.delta.x * param, seg.start.y + seg.delta.y * param,
                   seg.start.z + seg.delta.z * param};
    // A wall hit inside an avoid trigger is not jumped, since the walker steers around it.
    // NAV_NO_AVOID turns this exception off.
    if (TriggerCollection_FindContaining(Avoid(nav), &hit)) return 0;
  }
  return 1;
}

// Looks down from jumpHeight above the landing, so ground higher than the take-off counts too.
// With a height of 1 and maxDrop of 5, ground may lie from 1 above the landing point to 5 below
// it.
int32_t Navigate_HasLanding(Navigate*, const VEC3* landing, const NavigateParams* params) {
  const VEC3 from{landing->x, landing->y + params->jumpHeight, landing->z};
  float drop;
  return COL_GetGroundHeight(&from, &drop) >= 0 && drop <= params->jumpHeight + params->maxDrop;
}

int32_t Navigate_AirStep(Navigate* nav, Moby* moby, const VEC3* step, const NavigateParams* params, uint32_t flags) {
  VEC3 p = Position(moby);
  VEC2 aim;
  const int32_t straight = NAV_CurvePoint(nav, &aim, &p);
  const float ax = aim.x - p.x, az = aim.y - p.z;
  const float dist = std::sqrt(ax * ax + az * az);
  const float stepLen = std::sqrt(step->x * step->x + step->z * step->z);
  // In the air only the step length counts as arrival radius. Reaching the target fixes x and z,
  // but the moby keeps flying until it meets the ground.
  if (straight && dist <= stepLen) {
    p.x = nav->target.x;
    p.z = nav->target.y;
  } else {
    p = {p.x + step->x, p.y + step->y, p.z + step->z};
    if (!(flags & NAV_NO_CLAMP)) ClampIntoBounds(nav, &p);
    VEC3 direction{0, 0, 0};
    if (dist > kStraight) direction = {ax / dist, 0.0f, az / dist};
    if (!(flags & NAV_NO_AVOID)) Navigate_AvoidTriggersOf(nav, &direction, &p, &aim);
    if (dist > kStraight) {
      SetPosition(moby, p);
      Turn(nav, moby, direction, params);
    }
  }
  float depth;
  // Lands when the ground is within this call's fall: at a vertical speed of -0.3, ground 0.25
  // below catches the moby. While rising the limit is negative, so the ground just left does not
  // end the jump.
  if (COL_GetGroundHeight(&p, &depth) >= 0 && depth <= -nav->verticalSpeed) {
    p.y -= depth;
    SetPosition(moby, p);
    nav->state = NAV_STATE_GROUND;
    return NAV_LANDED;
  }
  p.y += nav->verticalSpeed;
  // Gravity applies after the move, so a walked-off ledge falls by 0 in the first air step, then
  // by one gravity, then two.
  nav->verticalSpeed -= params->gravity;
  SetPosition(moby, p);
  return NAV_AIRBORNE;
}

void Navigate_PlayMoveAnim(Moby* moby, int32_t result, uint32_t animIds) {
  const uint32_t walk = animIds & 0xFF, air = (animIds >> 8) & 0xFF, land = (animIds >> 16) & 0xFF,
                 jump = animIds >> 24;
  const int32_t current = MOBY_GetCurrentAnimId(moby);
  uint32_t id;
  switch (result) {
    case NAV_MOVED:
      // Walking is reported call after call, so blending again here would keep restarting the
      // animation. The airborne case has the same guard.
      if (current == int32_t(walk)) return;
      id = walk;
      break;
    case NAV_JUMPED:
      id = jump;
      break;
    case NAV_AIRBORNE:
      if (current == int32_t(air)) return;
      // Lets the jump animation play out before the airborne one replaces it.
      if (current == int32_t(jump) && !MOBY_IsAnimDone(moby, 1)) return;
      id = air;
      break;
    case NAV_LANDED:
      id = land;
      break;
    // Arrived, blocked and invalid results leave the current animation running.
    default:
      return;
  }
  MOBY_BlendMobyAnim(moby, id, false, true, kBlend, 0.0f);
}

// Holds the moby in place while the landing animation plays, returning NAV_LANDED without moving
// it; otherwise it moves and picks the animation from the result.
int32_t Navigate_AnimStep(Navigate* nav, Moby* moby, const NavigateParams* params, uint32_t animIds, uint32_t flags) {
  const uint32_t walk = animIds & 0xFF, land = (animIds >> 16) & 0xFF;
  if (moby->mixer && MOBY_GetCurrentAnimId(moby) == int32_t(land)) {
    if (MOBY_IsAnimDone(moby, 1)) {
      // Clearing the speeds makes the walker start again from a standstill instead of with its
      // flight speed.
      nav->speed = nav->speedSpring = nav->verticalSpeed = 0.0f;
      MOBY_BlendMobyAnim(moby, walk, false, true, kBlend, 0.0f);
    }
    return NAV_LANDED;
  }
  const int32_t result = Navigate_Move(nav, moby, params, flags, kWalkDrop);
  Navigate_PlayMoveAnim(moby, result, animIds);
  return result;
}

namespace {

// Returns 1 only when the move was blocked and shifted the moby by at most 0.3, which tells the
// caller it is stuck. The before position must be taken ahead of the move in the same call.
int32_t FaceHeroAfter(Navigate* nav, Moby* moby, const NavigateParams* params, int32_t result, const VEC3& before) {
  if (result == NAV_ARRIVED) {
    const HeroTarget* hero = HERO_GetPositionPtr();
    VEC3 d;
    FlatUnit(&d, hero->position.x - moby->matrix.m[12], hero->position.z - moby->matrix.m[14]);
    Turn(nav, moby, d, params);
    return 0;
  }
  if (result != NAV_BLOCKED) return 0;
  const float dx = moby->matrix.m[12] - before.x, dy = moby->matrix.m[13] - before.y,
              dz = moby->matrix.m[14] - before.z;
  return dx * dx + dy * dy + dz * dz <= kStuckSq ? 1 : 0;
}

// Moves on to the next point after each arrival and returns 1 once the last is reached. With three
// points, an index of 2 becomes 3 and ends the list, leaving the target on the last point. The
// caller sets the target for the starting index.
int32_t FollowList(Navigate* nav, const NavCurve* curve, uint8_t* index, int32_t result) {
  if (result != NAV_ARRIVED) return 0;
  *index += 1;
  if (*index >= curve->pointCount) return 1;
  nav->target = {curve->points[*index].x, curve->points[*index].z};
  return 0;
}

}  // namespace

int32_t Navigate_StepOrFaceHero(Navigate* nav, Moby* moby, const NavigateParams* params, uint32_t animIds,
                                uint32_t flags) {
  const VEC3 before = Position(moby);
  return FaceHeroAfter(nav, moby, params, Navigate_AnimStep(nav, moby, params, animIds, flags), before);
}

int32_t Navigate_MoveOrFaceHero(Navigate* nav, Moby* moby, const NavigateParams* params, uint32_t flags) {
  const VEC3 before = Position(moby);
  return FaceHeroAfter(nav, moby, params, Navigate_Move(nav, moby, params, flags, kWalkDrop), before);
}

int32_t Navigate_FollowPointList(Navigate* nav, Moby* moby, const NavigateParams* params, const NavCurve* curve,
                                 uint8_t* index, uint32_t animIds, uint32_t flags) {
  // Bounds and avoid triggers are switched off because the points themselves lay down the route.
  const int32_t r = Navigate_AnimStep(nav, moby, params, animIds, flags | NAV_NO_CLAMP | NAV_NO_AVOID);
  return FollowList(nav, curve, index, r);
}

int32_t Navigate_FollowPointListEx(Navigate* nav, Moby* moby, const NavigateParams* params, const NavCurve* curve,
                                   uint8_t* index, uint32_t flags) {
  const int32_t r = Navigate_Move(nav, moby, params, flags | NAV_NO_CLAMP | NAV_NO_AVOID, kWalkDrop);
  return FollowList(nav, curve, index, r);
}

// Puts the moby on the first point facing the second, which becomes the target. The curve needs at
// least one point. The 1 written to flag is also the index of that second point.
void Navigate_PlaceOnCurveStart(VEC2* target, Moby* moby, const NavCurve* curve, uint8_t* flag) {
  const VEC4& p0 = curve->points[0];
  const VEC4& p1 = curve->points[curve->pointCount > 1 ? 1 : 0];
  SetPosition(moby, {p0.x, p0.y, p0.z});
  VEC3 f;
  FlatUnit(&f, p1.x - p0.x, p1.z - p0.z);
  VEC3 side{f.z, 0.0f, -f.x};  // up x forward
  const float sq = side.x * side.x + side.z * side.z;
  if (sq >= kZeroSq) {
    const float inv = 1.0f / std::sqrt(sq);
    side = {side.x * inv, 0.0f, side.z * inv};
  }
  // Forward cross side completes the axes: forward (0,0,1) gives side (1,0,0) and up (0,1,0).
  const VEC3 up{f.y * side.z - f.z * side.y, f.z * side.x - f.x * side.z, f.x * side.y - f.y * side.x};
  moby->matrix.row[0] = {side.x, side.y, side.z, 0.0f};
  moby->matrix.row[1] = {up.x, up.y, up.z, 0.0f};
  moby->matrix.m[8] = f.x;
  moby->matrix.m[9] = f.y;
  moby->matrix.m[10] = f.z;
  *flag = 1;
  *target = {p1.x, p1.z};
}

// Returns 1 when the way toward the target is open. Otherwise it returns 0 after walking out of an
// avoid trigger, turning or going idle.
int32_t Navigate_ProbeAndTurn(Navigate* nav, Moby* moby, const NavigateParams* params, uint32_t idleAnim,
                              float facingLimit) {
  const VEC3 p = Position(moby);
  VEC3 out = p;
  if (Avoid(nav) && TriggerCollection_ClampOutsideXZ(Avoid(nav), &out)) {
    const VEC2 saved = nav->target;
    // Standing inside an avoid trigger, the moby walks toward the pushed-out point first. The real
    // target is only borrowed for that one step and must be put back.
    nav->target = {out.x, out.z};
    Navigate_MoveOnPath(nav, moby, params, 0, kWalkDrop);
    nav->target = saved;
    return 0;
  }
  VEC3 dir;
  const float dx = nav->target.x - p.x, dz = nav->target.y - p.z;
  const float dist = std::sqrt(dx * dx + dz * dz);
  FlatUnit(&dir, dx, dz);
  // Probes no farther than the target, so obstacles behind it do not matter.
  const float reach = dist < kProbeStep ? dist : kProbeStep;
  const VEC3 probe{p.x + dir.x * reach, p.y, p.z + dir.z * reach};
  const int32_t r = Navigate_ProbePoint(nav, &probe);
  if (r == NAV_PROBE_FREE) {
    Turn(nav, moby, dir, params);
    return 1;
  }
  if (r == NAV_PROBE_AVOID) {
    const VEC3 target{nav->target.x, p.y, nav->target.y};
    // An avoid trigger ahead can be steered around, so only the target itself has to be allowed.
    // The floor is not checked here.
    if (Navigate_IsPointAllowed(nav, &target, false, kProbeDrop)) return 1;
  }
  if (MOBY_GetCurrentAnimId(moby) == int32_t(idleAnim)) return 0;
  const float facing = moby->matrix.m[8] * dir.x + moby->matrix.m[10] * dir.z;
  // facing is the cosine of the angle to the target. A moby turned too far away keeps turning; one
  // close enough to the target or facing it well enough goes idle.
  if (dist > kProbeStep && facing < facingLimit)
    Turn(nav, moby, dir, params);
  else
    MOBY_BlendMobyAnim(moby, idleAnim, false, true, kBlend, 0.0f);
  return 0;
}

// Tests bounds, then avoid triggers, then the floor, so a point failing several gets the first
// code. The floor only matters in the ground state.
int32_t Navigate_ProbePoint(Navigate* nav, const VEC3* point) {
  if (nav->bounds && !TRIGGER_IsPointInside(nav->bounds, point)) return NAV_PROBE_OUTSIDE;
  if (Avoid(nav) && TriggerCollection_FindContaining(Avoid(nav), point)) return NAV_PROBE_AVOID;
  if (nav->state != NAV_STATE_GROUND) return NAV_PROBE_FREE;
  // SnapFloor moves the point it is given, so a copy keeps the caller's point unchanged.
  VEC3 copy = *point;
  return SnapFloor(&copy, kProbeDrop) ? NAV_PROBE_FREE : NAV_PROBE_NO_FLOOR;
}

int32_t Navigate_IsPointAllowed(Navigate* nav, const VEC3* point, bool checkFloor, float floorDrop) {
  if (nav->bounds && !TRIGGER_IsPointInside(nav->bounds, point)) return 0;
  if (Avoid(nav) && TriggerCollection_FindContaining(Avoid(nav), point)) return 0;
  if (nav->state != NAV_STATE_GROUND || !checkFloor) return 1;
  VEC3 copy = *point;
  return SnapFloor(&copy, floorDrop) ? 1 : 0;
}

// The push out of avoid triggers comes after the bounds clamp and so has the last word on x and z.
// The result tells only whether a requested floor was found, not whether the point moved.
int32_t NAV_ClampToVolume(Navigate* nav, VEC3* point, bool snapToFloor) {
  if (nav->bounds) TRIGGER_ClampPointInside(nav->bounds, point);
  if (Avoid(nav)) TriggerCollection_ClampOutsideXZ(Avoid(nav), point);
  if (!snapToFloor) return 1;
  return SnapFloor(point, kProbeDrop) ? 1 : 0;
}

// Returns 2 for a hero in range and in front, 0 for no. With a controller, 1 means its query gave
// 3 but the hero is too far away. Only the call without a controller writes out, and it does so
// even when it returns 0.
int32_t Navigate_CheckHeroRange(VEC2* out, Moby* moby, Moby* controller, uint8_t member, bool alternateKind,
                                float minFacing, float maxDistance) {
  VEC4 hero;
  HERO_GetPosition(&hero);
  const float dx = hero.x - moby->matrix.m[12], dz = hero.z - moby->matrix.m[14];
  const float dist = std::sqrt(dx * dx + dz * dz);
  VEC3 dir;
  FlatUnit(&dir, dx, dz);
  // minFacing is a cosine on the ground plane: 0.5 accepts a hero up to 60 degrees to either side.
  const bool facingOk = minFacing <= moby->matrix.m[8] * dir.x + moby->matrix.m[10] * dir.z;
  if (controller) {
    const int32_t r = alternateKind ? NULLHOOK_NavAltControllerQuery(controller, member)
                                    : EnemyController_MemberArrived(controller, member);
    if (r == 0 || r == 1 || !facingOk) return 0;
    if (dist <= maxDistance) return 2;
    return r == 3 ? 1 : 0;
  }
  *out = {hero.x, hero.z};
  return dist <= maxDistance && facingOk ? 2 : 0;
}

// Returns 0 and leaves min and max untouched when there is no bounds volume or no centre for the
// moby.
int32_t Navigate_GetAreaBox(VEC3* min, VEC3* max, Moby* moby, Navigate* nav, const NavCurve* curve) {
  VEC3 centre;
  if (!nav->bounds || !MOBY_GetBoundsCenter(&centre, moby)) return 0;
  const float dx = centre.x - moby->matrix.m[12], dy = centre.y - moby->matrix.m[13],
              dz = centre.z - moby->matrix.m[14];
  // The distance from the moby's origin to its bounds centre. Growing the box by it on all sides
  // covers that offset however the moby is turned.
  const float r = std::sqrt(dx * dx + dy * dy + dz * dz);
  TRIGGER_GetBounds(nav->bounds, min, max);
  for (uint32_t i = 0; curve && i < curve->pointCount; ++i) {
    const VEC3 p{curve->points[i].x, curve->points[i].y, curve->points[i].z};
    GEOM_AabbAddPoint(min, max, &p);
  }
  *min = {min->x - r, min->y - r, min->z - r};
  *max = {max->x + r, max->y + r, max->z + r};
  return 1;
}

int32_t Navigate_AvoidTriggersOf(Navigate* nav, VEC3* direction, VEC3* position, VEC2* aim) {
  return NavUtil_AvoidTriggers(nav->avoid, direction, position, aim);
}

// Leaves the values and the first two bytes alone; NAV_ResetRecord clears exactly those, so a new
// record needs both calls.
void NAV_InitRecord(NavRecord* record, uint32_t first, uint32_t second, uint8_t flag) {
  record->words[0] = 0;
  record->words[1] = first;
  record->words[2] = second;
  record->bytes[2] = flag;
}

// Keeps the words and the flag byte, so a record can be restarted without setting it up again.
void NAV_ResetRecord(NavRecord* record) {
  record->values[0] = record->values[1] = 0.0f;
  record->bytes[0] = record->bytes[1] = 0;
}
