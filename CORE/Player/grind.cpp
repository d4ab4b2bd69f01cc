/*
 * Runs the hero's ride on a grind rail (state 55): catching a rail at its start, moving along its
 * curve, jumps, lane switches, attacks, hits and the follow camera. GRIND_Reset builds the rail
 * table, and GRIND_FindRailToGrab tests the hero against it and requests the state. In each step
 * GRIND_UpdateState moves the place on the curve, writes the hero's position and collides him;
 * these parts mostly leave a grindRequest, which ApplySubState turns into the next sub-state at
 * the end. Ride data lives in the player's GrindBlock, while the rail table, camera and lock state
 * are shared file statics.
 */
#include "CORE/Player/grind.h"

#include <cmath>
#include <cstring>
#include <new>

#include "CORE/Player/player.h"
#include "SHARED/maths.h"
#include "CORE/Player/ride.h"
#include "CORE/Player/weapon_select.h"
#include "CORE/Player/WrenchShared.h"
#include "ENGINE/controller.h"
#include "ENGINE/coll_query.h"
#include "ENGINE/follow_camera.h"
#include "ENGINE/grid_handle.h"
#include "ENGINE/moby.h"
#include "ENGINE/moby_services.h"
#include "ENGINE/rendereffect.h"
#include "ENGINE/sound/sound.h"
#include "HUD/helpbox.h"
#include "HUD/quickselect.h"
#include "MOBYS/Gadwick.h"
#include "MOBYS/GrindrailBomb/GrindrailBomb.h"
#include "MOBYS/GrindrailController/GrindrailController.h"
#include "MOBYS/GrindrailGate/GrindrailGate.h"
#include "MOBYS/GrindrailSwitch/GrindrailSwitch.h"
#include "SHARED/BOG/bog.h"
#include "SHARED/Collision/collision.h"
#include "SHARED/geom_boxes.h"
#include "SHARED/geom_capsules.h"
#include "SHARED/matrix.h"
#include "SHARED/mempool.h"
#include "SHARED/rotation.h"
#include "SHARED/signature.h"

namespace {

constexpr float kRate = 60.0f;
constexpr VEC3 kGrabHalf{1.0f, 1.0f, 3.0f};
// The squared half diagonal of the grab box, 1 + 1 + 9 = 11, so a plain distance test can reject a
// rail before the box test.
constexpr float kGrabRadiusSq = 11.0f;
constexpr float kSwitchRadiusSq = 36.0f;
constexpr float kLeanThreshold = 0.5f;
constexpr float kKnockLaunch = 4.0f / 60.0f;
// Speeds here are per step and gravity per step squared, at 60 steps a second: 4 units/s becomes
// 4/60 and 20 units/s2 becomes 20/3600.
constexpr float kKnockGravity = 20.0f / 3600.0f;
constexpr float kKnockMin = 8.0f / 60.0f, kKnockMax = 16.0f / 60.0f;
constexpr float kProbeRadius = 0.4f;
constexpr VEC3 kProbeOffset{0.0f, 0.5f, 0.0f};
constexpr uint16_t kProbeMask = 104;
constexpr float kGateContactLift = 0.75f;
constexpr float kLongFall = 240.0f;  // steps in the air that end a fall (state 45)
// The five camera values keep one order throughout: look lead along the rail, distance, height,
// azimuth, elevation. The two angles are in degrees in the rail's data and in radians once read.
constexpr float kCamDefault[5] = {15.0f, 10.0f, 5.0f, 0.0f, 0.0f};
constexpr float kDegToRad = 3.14159265f / 180.0f;
constexpr float kCamScale[5] = {1.0f, 1.0f, 1.0f, kDegToRad, kDegToRad};
// Marks a value as not given. In a rail's data it keeps the default above; in a point's key it
// selects the rail's own value.
constexpr float kNoValue = -1000.0f;
constexpr float kTiny = 0x1p-11f;
constexpr uint32_t CROSS = 0x4000, SQUARE = 0x8000;
constexpr int32_t kHelpGrindlock = -117;

GrindRail* s_railTable = nullptr;
int32_t s_railCount = 0;
float s_grabRadius = 0.0f;
// Filled by GRIND_Reset with exp(-10/60). It has to match s_camW, since StepSpring needs the decay
// that belongs to its rate.
float s_camDecay[5];
const float s_camW = 10.0f / kRate;
const float s_lookW = 5.0f / kRate;
const float s_lookDecay = std::exp(-5.0f / kRate);
GrindCamera s_cam;
GrindLockState s_lock;
GrindLockBeam s_beam;
float s_frozenCam[5];
VEC3 s_freezePoint;
// Set once the help text was really shown and cleared by GRIND_Reset, so the hint comes up once
// between resets.
bool s_gateHelpShown = false;

VEC3 Pos(const Player* p) { return {p->matrix.m[12], p->matrix.m[13], p->matrix.m[14]}; }
void SetPos(Player* p, const VEC3& v) { p->matrix.m[12] = v.x, p->matrix.m[13] = v.y, p->matrix.m[14] = v.z; }
VEC3 Row(const Player* p, int r) { return {p->matrix.m[4 * r], p->matrix.m[4 * r + 1], p->matrix.m[4 * r + 2]}; }
VEC3 Add(VEC3 a, VEC3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
VEC3 Sub(VEC3 a, VEC3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
VEC3 Mul(VEC3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
float Dot(VEC3 a, VEC3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
VEC3 P3(const VEC4& v) { return {v.x, v.y, v.z}; }

const BogCurve* AsCurve(CurveLink link) { return static_cast<const BogCurve*>(link); }
GrindrailControllerPvars* Pv(Moby* m) { return m ? static_cast<GrindrailControllerPvars*>(m->pvars) : nullptr; }
bool IsHero(const Player* p) { return p == &heroObject; }
bool Closed(const BogCurve* c) {
  const MotionCurve mc = GRIND_MotionCurve(c);
  return MOTION_CurveIsClosed(&mc, 0.0625f) != 0;
}
float SegLen(const BogCurve* c, int32_t i) { return BOG_CurveLengths(c)[i]; }

// The curve ridden now: the main one or a secondary one.
const BogCurve* Ridden(GrindBlock* g) {
  GrindrailControllerPvars* pv = Pv(g->grindRail);
  if (!pv) return nullptr;
  // Lane -1 is the main path; 0 and up index the secondary paths.
  return AsCurve(g->grindLane < 0 ? pv->path : pv->secPaths[g->grindLane]);
}

// Two points are the least that make a segment. Callers use pointCount - 2 as the last segment's
// index, which would be negative for a single point.
bool Usable(const BogCurve* c) { return c && c->points && c->extra && c->pointCount >= 2; }

void Sound(Player* p, int32_t i) {
  if (p->heroMoby) GrindrailBomb_PlaySound(p->heroMoby, i);
}
void StartLoop(Player* p, GrindBlock* g) {
  if (p->heroMoby) GrindrailBomb_PlaySoundHandle(&g->grindSound, p->heroMoby, 0);
}
void StopLoop(GrindBlock* g) {
  GrindrailBomb_StopSound(g->grindSound);
  g->grindSound = nullptr;
}
void Anim(Player* p, int32_t id, float blend, float rate = 1.0f, float start = 0.0f) {
  PLAYER_PlayAnim(p, id, 0, 1, blend, start);
  if (rate != 1.0f) PLAYER_SetAnimRate(p, rate);
}

// Puts the hero back onto the curve at its nearest point (a knock-back or a bounce).
void Reproject(Player* p, GrindBlock* g, const BogCurve* c) {
  if (!Usable(c)) return;
  const MotionCurve mc = GRIND_MotionCurve(c);
  VEC3 out;
  int32_t seg = 0;
  float along = 0.0f;
  const VEC3 pos = Pos(p);
  // If no nearest point is found, the place on the curve stays as it was.
  if (!MOTION_CurveNearestPoint(&out, &mc, &pos, &seg, &along, nullptr, nullptr)) return;
  g->grindSegment = seg;
  g->grindSegmentDist = along;
  // Segment, distance in it, its start and the total distance must be changed together, with dist
  // = start + along. In segment 2 after lengths 4 and 5, an along of 1.5 gives start 9 and dist
  // 10.5.
  g->grindSegmentStart = CURVE_SumLengths(c, seg, 0.0f);
  g->grindDist = g->grindSegmentStart + along;
}

void StartKnockBack(Player* p, GrindBlock* g, const BogCurve* c, int32_t request, float speed) {
  g->grindRequest = request;
  g->grindKnockSpeed = speed;
  g->grindVertSpeed = kKnockLaunch;
  g->grindGravity = kKnockGravity;
  // The position spring's forward speed is dropped, or it would carry the hero on toward what he
  // just hit.
  g->grindPosVel = {0, 0, 0};
  Reproject(p, g, c);
}

// The speed is 0.6 of the step's length, kept between 8/60 and 16/60. A step of 0.3 gives 0.18,
// while a step of 0.1 gives 0.06 and is raised to 0.133. It is stored positive, and Move negates
// it to go back along the rail.
void GRIND_StartKnockBack(Player* p, GrindBlock* g, const BogCurve* c, float len) {
  float s = 0.6f * len;
  s = s < kKnockMin ? kKnockMin : s > kKnockMax ? kKnockMax : s;
  StartKnockBack(p, g, c, 7, s);
}
// With a speed of 0 the hero keeps his place on the curve while the bounce animation plays.
void GRIND_StartGateBounce(Player* p, GrindBlock* g, const BogCurve* c) { StartKnockBack(p, g, c, 8, 0.0f); }

// ---- Riding ----

// Moves the place on the curve by step; the point there and MOTION_CurveEval's code.
int32_t Advance(Player* p, GrindBlock* g, const BogCurve* c, float step, VEC3* target) {
  const float length = BOG_CurveTotal(c);
  const int32_t count = c->pointCount;
  // A closed curve wraps once at most, so a step must be shorter than the loop. On a length of
  // 100, a distance of 99.8 and a step of 0.5 give 0.3 in segment 0.
  g->grindDist += step;
  if (Closed(c)) {
    if (g->grindDist >= length) {
      g->grindDist -= length;
      g->grindSegment = 0;
      g->grindSegmentStart = 0.0f;
      g->grindSegmentDist = g->grindDist;
    } else if (g->grindDist < 0.0f) {
      g->grindDist += length;
      // Points number count, so segments run from 0 to count - 2. Going back over the start lands
      // in the last of them.
      g->grindSegment = count - 2;
      g->grindSegmentStart = CURVE_SumLengths(c, count - 2, 0.0f);
      g->grindSegmentDist = g->grindDist - g->grindSegmentStart;
    }
  } else if (g->grindDist >= length) {
    g->grindDist = length;
    g->grindSegment = count - 2;
    g->grindSegmentDist = SegLen(c, count - 2);
    // At an open end the target is put 2 units ahead of the rail position along the heading. The
    // spring thus keeps pulling the hero past the last point, which PassedRailEnd waits for; a
    // target on the point itself would slow him down in front of it.
    VEC3 h = P3(p->heading.value);
    const float l = std::sqrt(Dot(h, h));
    if (l > 0.0f) h = Mul(h, 2.0f / l);
    *target = Add(g->grindPos, h);
    return CURVE_END;
  }
  const MotionCurve mc = GRIND_MotionCurve(c);
  return MOTION_CurveEval(target, &mc, &g->grindSegmentStart, &g->grindSegment, &g->grindSegmentDist, 0,
                          g->grindDist);
}

// Reaching the end of the distance is not enough, as the hero trails his target. The ride ends
// only when the last point lies behind him along his heading.
bool PassedRailEnd(Player* p, const BogCurve* c, int32_t code) {
  if (code != CURVE_END) return false;
  const VEC3 last = P3(c->points[c->pointCount - 1]);
  return Dot(Sub(last, Pos(p)), P3(p->heading.value)) < 0.0f;
}

void ReadInput(Player* p, GrindBlock* g) {
  uint32_t held = 0, pressed = 0;
  float x = 0.0f;
  // While the camera is frozen the buttons and the stick count as released, so no jump, attack or
  // lean can start.
  if (!s_lock.cameraFrozen) {
    if (IsHero(p)) {
      PadState* pad = CONTROLLER_GetPadState(GRIND_INPUT_CHANNEL);
      held = pad ? pad->buttons : 0;
      pressed = CONTROLLER_GetLatchEdges(GRIND_INPUT_CHANNEL);
      x = pad ? CONTROLLER_GetStickXSigned(pad) : 0.0f;
    } else {
      held = p->padHeld;
      pressed = p->padPressed;
      x = p->stickX;
    }
    // Either the stick past half its range or the direction button gives a lean: 1 is left, 2 is
    // right, and left wins when both are held.
    g->grindLean = (x < -kLeanThreshold || CONTROLLER_IsLeft(held)) ? 1
                   : (x > kLeanThreshold || CONTROLLER_IsRight(held)) ? 2
                                                                       : 0;
  } else {
    g->grindLean = 0;
  }
  // A jump with a lean asks for a lane switch (10), which ApplySubState turns into a hop or, with
  // no lane found, into a plain jump.
  if ((pressed & CROSS) && (p->subState == 1 || p->subState == 6)) g->grindRequest = g->grindLean ? 10 : 3;
  if (p->subState != 1) return;
  // Tested after the jump, so when both buttons go down in the same step the attack replaces the
  // jump.
  if (pressed & SQUARE) {
    g->grindRequest = 6;
    return;
  }
  // Animations 66, 67 and 68 are the ride with lean 0, 1 and 2. Any other animation counts as 66,
  // so one still playing is cut short only by a lean.
  const int32_t wanted = 66 + g->grindLean;
  const int32_t current = p->currentAnim == 67 ? 67 : p->currentAnim == 68 ? 68 : 66;
  if (wanted != current) Anim(p, wanted, 0.25f);
}

bool FindSwitchLane(Player* p, GrindBlock* g) {
  GrindrailControllerPvars* pv = Pv(g->grindRail);
  if (!pv) return false;
  // From the main curve the search stops before entry 19, the main curve itself; from a secondary
  // lane it is included, which is the way back.
  const int32_t last = g->grindLane < 0 ? 18 : 19;
  float best = kSwitchRadiusSq;
  const VEC3 pos = Pos(p), side = Row(p, 0), fwd = Row(p, 2);
  int32_t found = -1, fSeg = 0;
  float fAlong = 0.0f;
  for (int32_t i = 0; i <= last; ++i) {
    const BogCurve* c = AsCurve(pv->secPaths[i]);
    if (!Usable(c) || i == g->grindLane) continue;
    const MotionCurve mc = GRIND_MotionCurve(c);
    VEC3 q;
    int32_t seg = 0;
    float along = 0.0f;
    if (!MOTION_CurveNearestPoint(&q, &mc, &pos, &seg, &along, &fwd, &best)) continue;
    const VEC3 off = Sub(q, pos);
    const float s = Dot(off, side);
    // Row 0 points to the side of lean 1, so that lean takes only lanes with a positive offset and
    // lean 2 only negative ones. A lane straight ahead or below gives 0 and suits neither.
    if (g->grindLean == 1 ? !(s > 0.0f) : !(s < 0.0f)) continue;
    if (seg >= c->pointCount - 1) continue;
    // The lane must run the way the hero faces. Otherwise growing distance along it would carry
    // him backward.
    if (!(Dot(Sub(P3(c->points[seg + 1]), P3(c->points[seg])), fwd) > 0.0f)) continue;
    const float d2 = Dot(off, off);
    if (!(d2 < best) && found >= 0) continue;
    best = d2, found = i, fSeg = seg, fAlong = along;
  }
  // The ride data is written only after this test, so a failed search leaves the hero on his lane.
  // grindPos is not moved either: the blend in sub-state 2 closes the gap.
  if (found < 0) return false;
  const BogCurve* c = AsCurve(pv->secPaths[found]);
  // Entry 19 is the main curve itself.
  g->grindLane = found == int32_t(GRINDRAIL_RESERVED_PATH) ? -1 : found;
  g->grindSegment = fSeg;
  g->grindSegmentDist = fAlong;
  g->grindSegmentStart = CURVE_SumLengths(c, fSeg, 0.0f);
  g->grindDist = g->grindSegmentStart + fAlong;
  return true;
}

void DamageSphere(const VEC3& centre, const VEC3& dir, Moby* source, float radius, float amount) {
  Moby* found[16];
  const int32_t n = COLL_GatherMobysTouchingSphere(found, 16, &centre, 361, 257, 44606, 1, radius);
  const VEC4 c4{centre.x, centre.y, centre.z, 0.0f}, d4{dir.x, dir.y, dir.z, 0.0f};
  for (int32_t i = 0; i < n; ++i)
    if (found[i]->type && found[i]->type->damage) found[i]->type->damage(found[i], 2, 1, &c4, &d4, source, amount);
}

void UpdateAttack(Player* p, GrindBlock* g) {
  g->grindAttackTime += 1.0f;
  // The hit window is 8 to 20 frames of the animation, divided by 1.5 because ApplySubState plays
  // it at that rate: 5.33 to 13.33. The counter was raised just before, so damage is dealt on
  // steps 6 to 13, anew on each.
  if (g->grindAttackTime < (kRate * 0.13333334f) / 1.5f || g->grindAttackTime > (kRate * 0.33333334f) / 1.5f) return;
  const VEC3 pos = Pos(p), fwd = Row(p, 2);
  // The two spheres overlap: the wide one reaches 2.5 units ahead, the narrow one 2.75.
  DamageSphere(Add(pos, Mul(fwd, 0.5f)), fwd, p->heroMoby, 2.0f, 1.0f);
  DamageSphere(Add(pos, Mul(fwd, 1.75f)), fwd, p->heroMoby, 1.0f, 1.0f);
}

// The rail-position and heading springs toward the target and the heading along the curve.
void FollowRail(Player* p, GrindBlock* g, const BogCurve* c, const VEC3& target) {
  VEC3 dir;
  // If no later point is far enough away to give a direction, the heading keeps its last target.
  if (GRIND_CurveDirection(&dir, c, g->grindSegment, 1.0f / 64.0f))
    p->heading.target = VEC4{dir.x, dir.y, dir.z, p->heading.target.w};
  MOTION_Spring(&g->grindPos.x, &g->grindPosVel.x, target.x, 0.2f, 0.4f, 0.8f);
  MOTION_Spring(&g->grindPos.y, &g->grindPosVel.y, target.y, 0.2f, 0.4f, 0.8f);
  MOTION_Spring(&g->grindPos.z, &g->grindPosVel.z, target.z, 0.2f, 0.4f, 0.8f);
}

void SpringHeading(Player* p) {
  VEC4& h = p->heading.value;
  MOTION_SpringClamped(&h.x, &p->heading.velocity.x, p->heading.target.x, 0.1f, 0.2f, 0.4f);
  MOTION_SpringClamped(&h.y, &p->heading.velocity.y, p->heading.target.y, 0.1f, 0.2f, 0.4f);
  MOTION_SpringClamped(&h.z, &p->heading.velocity.z, p->heading.target.z, 0.1f, 0.2f, 0.4f);
  // Springing the axes one by one changes the vector's length, so it is made unit again. A length
  // under 2^-11 is left alone to keep the division away from zero.
  const float l2 = h.x * h.x + h.y * h.y + h.z * h.z;
  if (l2 >= 0x1p-22f) {
    const float l = std::sqrt(l2);
    h.x /= l, h.y /= l, h.z /= l;
  }
  // Rows 0 to 2 are rebuilt from the heading; the position in row 3 is untouched.
  VEC3 d{h.x, h.y, h.z}, r0, r1;
  VEC_MakeBasisFromDir(&r0, &r1, &d);
  p->matrix.m[0] = r0.x, p->matrix.m[1] = r0.y, p->matrix.m[2] = r0.z;
  p->matrix.m[4] = r1.x, p->matrix.m[5] = r1.y, p->matrix.m[6] = r1.z;
  p->matrix.m[8] = d.x, p->matrix.m[9] = d.y, p->matrix.m[10] = d.z;
}

void CopyToMoby(Player* p) {
  if (p->heroMoby) p->heroMoby->matrix = p->matrix;
}

// Handles three groups: the fall off a rail (5), riding and hopping (1 to 4 and 6), and being
// thrown back (7 and 8). On the rail it changes only grindPos and grindHeight, from which
// GRIND_UpdateState sets the matrix position. Apart from the end of a lane hop, sub-state changes
// are left as requests.
void Move(Player* p, GrindBlock* g, const BogCurve* c) {
  GrindrailControllerPvars* pv = Pv(g->grindRail);
  const int32_t sub = p->subState;
  if (sub == 5) {
    SpringHeading(p);
    PLAYER_ApplyGravity(p, -g->grindGravity);
    PLAYER_CheckApex(p);
    PLAYER_JumpFallCheckLanding(p);
    MOTION_Spring2(&p->speed.value, &p->speed.velocity, p->speed.target, p->speed.k, p->speed.d, p->speed.maxSpeed);
    const VEC3 dir = P3(p->moveDir);
    PLAYER_MoveAlong(p, &dir, p->speed.value);
    p->turnAmount = 1.0f;
    PLAYER_TurnHeading(p);
    CopyToMoby(p);
    Gadwick_ApplyLoadout(p, 0, 1);
    // During the lock, falling more than one unit below the rail's end asks for state 44, the one
    // also requested when health runs out. The long fall below must not replace it with 45.
    if (s_lock.lockMode && p->matrix.m[13] < g->grindEndY - 1.0f) p->requestedState = 44;
    // Off a rail's end over a hole the fall ends as any long fall does.
    g->grindFallTime += 1.0f;
    if (g->grindFallTime > kLongFall && p->requestedState != 44) p->requestedState = 45;
    return;
  }
  if (sub == 1 || sub == 2 || sub == 3 || sub == 4 || sub == 6) {
    VEC3 target{};
    const int32_t code = Advance(p, g, c, pv->grindrailSp, &target);
    if (sub == 2) {
      // The weight runs from 1 to 0 over the hop. At its start the target is the hero's own rail
      // position, halfway it is the midpoint between that and the new lane, and at the end the
      // lane itself, so he slides over without a jump.
      const float f = g->grindLaneBlend / GRIND_SWITCH_BLEND;
      target = Add(Mul(target, 1.0f - f), Mul(g->grindPos, f));
      g->grindLaneBlend -= 1.0f;
      if (g->grindLaneBlend <= 0.0f) {
        // The hop goes on as a jump: the request follows, or the blend would start again.
        p->subState = 3, p->prevSubState = 3;
        if (g->grindRequest == 2) g->grindRequest = 3;
        g->grindLaneBlend = 0.0f;
      }
    }
    if (PassedRailEnd(p, c, code)) {
      // A hero already in the air keeps his vertical speed past the end; one still on the rail
      // starts his fall from 0.
      if (sub != 2 && sub != 3 && sub != 4) g->grindVertSpeed = 0.0f;
      g->grindRequest = 5;
      g->grindEndY = target.y;
      return;
    }
    ReadInput(p, g);
    // Kept before the spring moves it, because the sparks need both ends of this step's motion.
    const VEC3 oldPos = g->grindPos;
    FollowRail(p, g, c, target);
    SpringHeading(p);
    if (PLAYER_IsAnimDone(p, 0)) {
      // The end of the attack animation (70) brings back plain riding. The jump animation (69)
      // only changes to 66 here, as its landing depends on the height.
      if (p->currentAnim == 70) g->grindRequest = 1;
      if (p->currentAnim == 69 || p->currentAnim == 70) Anim(p, 66, 0.25f);
    }
    if (sub == 6) UpdateAttack(p, g);
    if ((sub == 1 || sub == 6) && PLAYER_GetOverlayAnim(p) != 94) {
      const VEC3 h = P3(p->heading.value);
      GrindrailBomb_EmitGrindSparks(g->grindSparkAccum, p, &oldPos, &g->grindPos, &h);
      if (!g->grindSound && !s_lock.cameraFrozen) {
        Sound(p, 2);
        StartLoop(p, g);
      }
    }
    // A jump is a height above the rail while the place on the curve keeps moving beneath it.
    // Landing is therefore just the height falling below 0, with no rail to search for.
    if (sub == 2 || sub == 3 || sub == 4) {
      g->grindHeight += g->grindVertSpeed;
      g->grindVertSpeed -= g->grindGravity;
      if (g->grindHeight < 0.0f) {
        if (!s_lock.cameraFrozen) Sound(p, 2);
        g->grindRequest = 1;
        g->grindHeight = 0.0f;
        Anim(p, 66, 0.25f);
      }
    }
    return;
  }
  if (sub == 7 || sub == 8) {
    // Set again on each step of the throw, so CollideObjects stays off during it.
    // GRIND_UpdateState then counts it down, and the tests come back on the 15th step after the
    // throw.
    g->grindCollisionDelay = 15.0f;
    VEC3 target{};
    Advance(p, g, c, -g->grindKnockSpeed, &target);
    FollowRail(p, g, c, target);
    SpringHeading(p);
    if (sub == 7) {
      // The height is held at 0, so a hero who lands early waits on the rail until the animation
      // is done.
      g->grindHeight = std::fmax(0.0f, g->grindHeight + g->grindVertSpeed);
      g->grindVertSpeed -= g->grindGravity;
      if (PLAYER_IsAnimDone(p, 0) && p->currentAnim == 19) {
        // Death is decided here, when the knock-back animation has ended, and not at the hit. If
        // he is alive but still above the rail, neither branch applies and the next step tests
        // again.
        if (p->health <= 0.0f) {
          p->requestedState = 44;
        } else if (g->grindHeight <= 0.0f) {
          g->grindRequest = 1;
          g->grindHeight = 0.0f;
          Anim(p, 66, 0.25f);
        }
      }
      return;
    }
    // Without a moby there is no animation time to wait for, and 1.0 lets the bounce end at once.
    const float t = p->heroMoby ? MOBY_GetAnimTime(p->heroMoby) : 1.0f;
    const VEC3 contact = Add(Pos(p), VEC3{0.0f, kGateContactLift, 0.0f});
    if ((t <= 0.8f && !PLAYER_IsAnimDone(p, 0)) || p->currentAnim != 61) {
      GrindrailGate_SetContactPoint(g->grindGate, &contact);
      return;
    }
    // A bounce can begin in the middle of a jump. A hero still above the rail then goes into
    // sub-state 4 and falls back to it, while one on the rail rides on.
    if (p->health <= 0.0f) {
      p->requestedState = 44;
    } else if (g->grindHeight <= 0.0f) {
      g->grindRequest = 1;
      Anim(p, 66, 0.25f);
    } else {
      g->grindRequest = 4;
      Anim(p, 5, 0.25f);
    }
    GrindrailGate_EndContact(g->grindGate);
  }
}

void SetPiecesCollFlags(const GrindGathered& got, uint32_t andMask, uint32_t orMask) {
  for (int32_t i = 0; i < got.gateCount; ++i) GrindrailGate_SetCollFlags(got.gates[i], andMask, orMask);
  for (int32_t i = 0; i < got.switchCount; ++i) GrindrailSwitch_SetCollFlags(got.switches[i], andMask, orMask);
  for (int32_t i = 0; i < got.bombCount; ++i) GrindrailBomb_SetCollFlags(got.bombs[i], andMask, orMask);
}

// Walks the probe sphere along this step's motion in steps of at most its radius; the first
// obstacle met takes a hit and knocks the hero back from where the sphere touched it.
void ProbeMotion(Player* p, GrindBlock* g, const BogCurve* c, const VEC3& motion) {
  VEC3 offset;
  MTX_TransformVec(&offset, &p->matrix, &kProbeOffset);
  // The hero has already been moved, so the motion is subtracted to get the probe's place before
  // the step.
  const VEC3 start = Sub(Add(Pos(p), offset), motion);
  const float len = std::sqrt(Dot(motion, motion));
  if (len < kTiny) return;
  const VEC3 dir = Mul(motion, 1.0f / len);
  // A motion of 0.9 gives ceil(0.9 / 0.4) = 3 steps of 0.3, so the sphere cannot skip over a thin
  // obstacle.
  const int32_t n = int32_t(std::ceil(len / kProbeRadius));
  const VEC3 step = Mul(motion, 1.0f / float(n));
  for (int32_t k = 1; k <= n; ++k) {
    const VEC3 q = Add(start, Mul(step, float(k)));
    VEC3 contact = q;
    CollisionResult r{};
    const float d = COLL_RayQuery(&contact, &r, &q, kProbeMask, 0, 0, kProbeRadius);
    if (r.kind == OBJ_KIND_WORLD && (r.polyFlags & 0x100)) continue;
    // The radius less the distance is how deep the contact lies in the sphere. Less than a quarter
    // of the radius, 0.1, is a graze and is ignored.
    if (kProbeRadius - d < kProbeRadius * 0.25f) continue;
    float t = 0.0f;
    // The contact was found at a sampled place that may lie inside the obstacle. The ray test goes
    // back to where the sphere's centre first came within its radius of that contact, and the hero
    // is put there.
    if (!GEOM_RayVsSphere(&t, &start, &dir, &contact, len, kProbeRadius * kProbeRadius)) continue;
    const VEC3 at = Add(start, Mul(dir, t));
    DamageSphere(contact, dir, p->heroMoby, kProbeRadius, 1.0f);
    SetPos(p, Sub(at, offset));
    GRIND_StartKnockBack(p, g, c, len);
    GRIND_TakeHealth(p, 1.0f);
    return;
  }
}

// The length and direction of a step's motion (the world up axis and length 0 for none).
void MotionDir(const VEC3& motion, VEC3* dir, float* len) {
  const float len2 = Dot(motion, motion);
  *dir = VEC3{0.0f, 1.0f, 0.0f};
  *len = 0.0f;
  if (len2 >= 0x1p-22f) {
    *len = std::sqrt(len2);
    *dir = Mul(motion, 1.0f / *len);
  }
}

bool SweepTouchesGate(Moby* gate, const VEC3& start, const VEC3& dir, float len) {
  // A gate without a form or a collision mesh cannot be touched.
  const MobyForm* form = gate->type && gate->type->forms ? &gate->type->forms[gate->form] : nullptr;
  if (!form || !form->colMesh) return false;
  float d2 = 0.0f, axis = 0.0f;
  VEC3 contactPt;
  return COL_SweepTouchesMobyMesh(&d2, &axis, &contactPt, &start, &dir, form->colMesh, &gate->matrix,
                                  GrindrailGate_GetScratchVerts(), len, kProbeRadius) != 0;
}

// Where the hero is on the rail: what a step that runs into a closed gate takes back.
struct RailPlace {
  int32_t segment, lane;
  float segmentDist, segmentStart, dist;
  VEC3 pos;
};
RailPlace SavePlace(const GrindBlock* g) {
  return {g->grindSegment, g->grindLane, g->grindSegmentDist, g->grindSegmentStart, g->grindDist, g->grindPos};
}

// A closed gate is a barrier whatever the hit's delays and cooldown: a step that would carry the
// hero into one (only closed gates are in the collision grid) is taken back, and he stays at the
// gate, bouncing off it again when the gate cooldown allows, until its switches open it.
void HoldAtClosedGates(Player* p, GrindBlock* g, const RailPlace& place, const VEC3& before) {
  const VEC3 motion = Sub(Pos(p), before);
  VEC3 dir;
  float len;
  MotionDir(motion, &dir, &len);
  if (len == 0.0f) return;
  GrindGathered got;
  const VEC3 centre = Add(before, Mul(motion, 0.5f));
  // A sphere around the middle of the path, half its length plus the probe radius, encloses the
  // whole sweep, so no gate in reach is missed.
  GRIND_GatherObjects(&got, &centre, kProbeRadius + len * 0.5f);
  bool touched = false;
  for (int32_t i = 0; i < got.gateCount && !touched; ++i) touched = SweepTouchesGate(got.gates[i], before, dir, len);
  if (!touched) return;
  // The whole place is put back, not just the position; otherwise the distance would go on growing
  // behind the gate and he would come out past it. The height is kept, so a jump goes on in front
  // of the gate.
  g->grindSegment = place.segment, g->grindLane = place.lane;
  g->grindSegmentDist = place.segmentDist, g->grindSegmentStart = place.segmentStart, g->grindDist = place.dist;
  g->grindPos = place.pos;
  g->grindPosVel = {0, 0, 0};
  SetPos(p, Add(g->grindPos, VEC3{0.0f, g->grindHeight, 0.0f}));
}

void CollideObjects(Player* p, GrindBlock* g, const BogCurve* c, const VEC3& motion) {
  GrindrailControllerPvars* pv = Pv(g->grindRail);
  VEC3 dir;
  float len;
  MotionDir(motion, &dir, &len);
  // The position is already the one after the step, so the sweep's start is found by going back.
  const VEC3 start = Sub(Pos(p), motion);
  GrindGathered got;
  const VEC3 centre = Add(start, Mul(motion, 0.5f));
  GRIND_GatherObjects(&got, &centre, kProbeRadius + len * 0.5f);
  // The cooldowns count down only in here, so they stand still while grindCollisionDelay keeps
  // this method from being called. 60 is one second of tests.
  if (g->grindGateCooldown <= 0.0f) {
    for (int32_t i = 0; i < got.gateCount; ++i) {
      Moby* gate = got.gates[i];
      if (!SweepTouchesGate(gate, start, dir, len)) continue;
      Sound(p, 3);
      Sound(p, 5);
      // The damage is a share of the full health rounded up: a quarter of 10 is 2.5 and costs 3.
      GRIND_TakeHealth(p, std::ceil(pv->gateDamageFrac * p->maxHealth));
      if (!s_gateHelpShown) s_gateHelpShown = HUD_ShowHelp("ht_grindlock_switches", kHelpGrindlock, -1);
      g->grindGate = gate;
      const VEC3 at = Add(Pos(p), VEC3{0.0f, kGateContactLift, 0.0f});
      GrindrailGate_SetContactPoint(gate, &at);
      GrindrailGate_SpawnEffect(&at);
      g->grindGateCooldown = 60.0f;
      GRIND_StartGateBounce(p, g, c);
    }
  } else {
    g->grindGateCooldown -= 1.0f;
  }
  if (g->grindBombCooldown <= 0.0f) {
    for (int32_t i = 0; i < got.bombCount; ++i) {
      Moby* bomb = got.bombs[i];
      VEC4 sphere;
      GrindrailBomb_GetBoundingSphere(&sphere, bomb);
      const VEC3 sc{sphere.x, sphere.y, sphere.z};
      float t = 0.0f;
      if (!GEOM_SegmentCapsuleVsSphere(&t, &sc, &start, &dir, kProbeRadius, len, sphere.w)) continue;
      // The hero must be set to the point of touch before the knock-back starts, because Reproject
      // takes the place on the curve from his position.
      SetPos(p, Add(start, Mul(dir, t)));
      GRIND_StartKnockBack(p, g, c, len);
      GRIND_TakeHealth(p, std::ceil(pv->bombDamageFrac * p->maxHealth));
      g->grindBombCooldown = 60.0f;
      GrindrailBomb_Explode(bomb);
    }
  } else {
    g->grindBombCooldown -= 1.0f;
  }
  // The rail's own pieces were tested above: the world probe looks past them.
  SetPiecesCollFlags(got, 0xFFFFFFFFu, 8);
  ProbeMotion(p, g, c, motion);
  // The same pieces have to get the bit taken off again, or they would stay marked after this
  // step.
  SetPiecesCollFlags(got, ~8u, 0);
}

// ---- Camera ----

void ReadCameraKey(float out[5], const float* key, int32_t n) {
  // A 0 or missing value keeps the last key passed, and kNoValue takes the rail's value. For the
  // key 0, 12, -1000, 90 with four values, the lead stays, the distance is 12, the height is the
  // rail's, the azimuth becomes 1.571 and the elevation stays.
  for (int32_t k = 0; k < 5; ++k) {
    if (k >= n || key[k] == 0.0f) out[k] = s_cam.key[k];
    else if (key[k] == kNoValue) out[k] = s_cam.rail[k];
    else out[k] = key[k] * kCamScale[k];
  }
}

// A point's camera key: its values, null when it has none or they are all 0.
const float* PointKey(const BogCurve* c, int32_t i) {
  const float* v = BOG_CurvePointValues(c, uint32_t(i));
  if (!v) return nullptr;
  for (int32_t k = 0; k < c->valuesPerPoint; ++k)
    if (v[k] != 0.0f) return v;
  return nullptr;
}

// The exact one-step solution of a critically damped spring, so it stays stable; e must be
// exp(-w). From rest, 6 away from the target with w = 1/6 and e = 0.8465, r is 0.8465 and the new
// offset is 5.925.
void StepSpring(float* value, float* vel, float target, float w, float e) {
  const float x = *value - target;
  const float r = (*vel + x * w) * e;
  const float x2 = r + x * e;
  *vel = r - x2 * w;
  *value = x2 + target;
}

void InterpolateCameraKeys(GrindBlock* g, const BogCurve* c) {
  const int32_t count = c->pointCount;
  const bool closed = Closed(c);
  const int32_t n = c->valuesPerPoint < 5 ? c->valuesPerPoint : 5;
  int32_t seg = g->grindSegment < count - 1 ? g->grindSegment : count - 2;
  // Backward.
  float back = g->grindSegmentDist;
  const float* backKey = nullptr;
  // Starts at the point behind the hero and goes back to the first one with a key, adding up the
  // distance. On a closed curve it goes on from the last segment, and the count of points walked
  // ends the search when no point has a key.
  for (int32_t i = seg, walked = 0; walked < count; ++walked) {
    if ((backKey = PointKey(c, i))) break;
    if (i == 0) {
      if (!closed) break;
      i = count - 2;
    } else {
      --i;
    }
    back += SegLen(c, i);
  }
  // Forward.
  float front = SegLen(c, seg) - g->grindSegmentDist;
  const float* frontKey = nullptr;
  for (int32_t i = seg + 1, walked = 0; walked < count; ++walked) {
    if (i >= count - 1 && closed) i = 0;
    if (i == seg || i >= count) break;
    front += SegLen(c, i);
    if ((frontKey = PointKey(c, i))) break;
    ++i;
  }
  float bv[5], fv[5];
  if (backKey) {
    ReadCameraKey(bv, backKey, n);
    // The key behind becomes the last one passed before the key ahead is read. A 0 in the key
    // ahead therefore means no change from the key behind.
    std::memcpy(s_cam.key, bv, sizeof bv);
  } else {
    std::memcpy(bv, s_cam.key, sizeof bv);
  }
  if (frontKey) ReadCameraKey(fv, frontKey, n);
  else std::memcpy(fv, s_cam.key, sizeof fv);
  const float sum = back + front;
  // The mix follows the distance: with back 3 and front 1, values 10 and 14 give 13. Angles are
  // mixed as plain numbers without wrapping, and a sum near 0 takes the key ahead to avoid
  // dividing by it.
  for (int32_t k = 0; k < 5; ++k) s_cam.target[k] = sum < kTiny ? fv[k] : bv[k] + (fv[k] - bv[k]) * back / sum;
  for (int32_t k = 0; k < 5; ++k) StepSpring(&s_cam.cam[k], &s_cam.vel[k], s_cam.target[k], s_camW, s_camDecay[k]);
}

bool LookAtPoint(Player* p, GrindBlock* g, const BogCurve* c, const VEC3& motion, VEC3* out) {
  const bool wasValid = s_cam.lookValid;
  VEC3 t;
  // The point looked at lies the lead distance ahead of the hero on the curve. Near an open end
  // there is no such point, and UpdateCamera then sets no look-at.
  s_cam.lookValid = GRIND_CurvePointAt(&t, c, g->grindSegment, g->grindSegmentStart, g->grindSegmentDist,
                                       g->grindDist + s_cam.cam[0]);
  if (!s_cam.lookValid) return false;
  s_cam.lookTarget = t;
  const VEC3 pos = Pos(p);
  if (wasValid) {
    // Carrying the point along with the hero first leaves the spring only the change relative to
    // him; otherwise the view would lag behind at speed.
    s_cam.lookPoint = Add(s_cam.lookPoint, motion);
    StepSpring(&s_cam.lookPoint.x, &s_cam.lookVel.x, t.x, s_lookW, s_lookDecay);
    StepSpring(&s_cam.lookPoint.y, &s_cam.lookVel.y, t.y, s_lookW, s_lookDecay);
    StepSpring(&s_cam.lookPoint.z, &s_cam.lookVel.z, t.z, s_lookW, s_lookDecay);
  } else {
    // After a gap the point starts on the camera's present forward direction, so the view turns to
    // the rail smoothly instead of jumping.
    const FollowCamera* f = CAM_GetFollowState();
    const VEC3 fwd = f ? f->frame.row[2] : Row(p, 2);
    s_cam.lookTarget = s_cam.lookPoint = Add(pos, Mul(fwd, s_cam.cam[0]));
    s_cam.lookVel = {0, 0, 0};
  }
  const VEC3 off = Sub(s_cam.lookPoint, pos);
  // Turns the look offset about the vertical by the azimuth. At 90 degrees an offset of (0, 0, 1)
  // becomes (1, 0, 0).
  const float a = s_cam.cam[3], cs = std::cos(a), sn = std::sin(a);
  *out = Add(pos, VEC3{off.x * cs + off.z * sn, off.y, -off.x * sn + off.z * cs});
  return true;
}

void UpdateCamera(Player* p, GrindBlock* g, const BogCurve* c, const VEC3& motion) {
  const VEC3 up = Row(p, 1);
  // The values and the target are captured once, on the first update after the freeze. From then
  // on the camera keeps aiming at that spot while the hero rides away.
  if (s_lock.freezePending) {
    s_lock.freezePending = 0;
    std::memcpy(s_frozenCam, s_cam.cam, sizeof s_frozenCam);
    s_freezePoint = Add(Pos(p), Mul(up, p->cameraLift));
  }
  VEC3 target;
  if (s_lock.cameraFrozen) {
    std::memcpy(s_cam.cam, s_frozenCam, sizeof s_frozenCam);
    target = s_freezePoint;
  } else {
    InterpolateCameraKeys(g, c);
    VEC3 look;
    if (LookAtPoint(p, g, c, motion, &look)) CAM_SetLookAt(&look, 0, 0.0f, -3.14159265f);
    target = Add(Pos(p), Mul(up, p->cameraLift));
  }
  CAM_SetTarget(&target, 0, 0.0f);
  CAM_SetOverride(0.0f, 0.0f);
  CAM_SetFollowDistance(0, 1, s_cam.cam[1], 1.0f);
  CAM_SetFollowHeight(0, 1, s_cam.cam[2], 1.0f);
  CAM_SetFollowPitch(0, 1, s_cam.cam[4], 1.0f);
}

bool InitRailCamera(GrindrailControllerPvars* pv) {
  float v[5];
  GRIND_GetRailCamera(v, pv);
  // Key, target and present value all start equal and without speed, so nothing of an earlier
  // rail's camera swings into this ride.
  for (int32_t k = 0; k < 5; ++k) s_cam.rail[k] = s_cam.key[k] = s_cam.target[k] = s_cam.cam[k] = v[k], s_cam.vel[k] = 0;
  const BogCurve* c = AsCurve(pv->path);
  VEC3 t;
  s_cam.lookValid = Usable(c) && GRIND_CurvePointAt(&t, c, 0, 0.0f, 0.0f, s_cam.cam[0]);
  if (s_cam.lookValid) {
    s_cam.lookTarget = s_cam.lookPoint = t;
    s_cam.lookVel = {0, 0, 0};
  }
  return s_cam.lookValid;
}

// Carries out the step's request. A request equal to the present sub-state does nothing, so its
// sounds and animation are not started again.
void ApplySubState(Player* p, GrindBlock* g) {
  if (g->grindRequest == p->subState) return;
  switch (g->grindRequest) {
    case 1:
      if (!g->grindSound && !s_lock.cameraFrozen) StartLoop(p, g);
      GrindrailBomb_ResetSparkTimers(g->grindSparkAccum);
      break;
    case 2:
    case 4: g->grindGravity = GRIND_GRAVITY; break;
    case 10:
      // Request 10 is replaced here and is not stored as a sub-state. A lane found makes it a hop
      // (2), otherwise it is a jump (3), and both share the take-off below.
      if (FindSwitchLane(p, g)) {
        g->grindRequest = 2;
        g->grindLaneBlend = GRIND_SWITCH_BLEND;
      } else {
        g->grindRequest = 3;
      }
      [[fallthrough]];
    case 3:
      Sound(p, 1);
      Anim(p, 69, 0.25f, 0.8f);
      g->grindVertSpeed = GRIND_JUMP_SPEED;
      g->grindHeight = 0.0f;
      g->grindGravity = GRIND_GRAVITY;
      StopLoop(g);
      break;
    case 5: {
      // Phase 1 is rising and 2 falling. The horizontal speed of the rail spring becomes the
      // target speed, so the hero leaves the rail about as fast as he rode.
      p->airPhase = g->grindVertSpeed > 0.0f ? 1 : 2;
      g->grindGravity = GRIND_GRAVITY;
      p->velocity.y = g->grindVertSpeed;
      p->speed.target = std::sqrt(g->grindPosVel.x * g->grindPosVel.x + g->grindPosVel.z * g->grindPosVel.z);
      Anim(p, 5, 0.2f);
      g->grindFallTime = 0.0f;
      break;
    }
    case 6:
      if (p->heldWeapon) WRENCH_PlaySwingSound(p->heldWeapon);
      Anim(p, 70, 0.25f, 1.5f, 0.4f);
      g->grindAttackTime = 0.0f;
      break;
    case 7:
      Sound(p, 4);
      Anim(p, 19, 0.25f);
      g->grindGravity = GRIND_GRAVITY;
      StopLoop(g);
      break;
    case 8:
      // Move waits for animation 61 before it ends the bounce, so the number must be set even when
      // there is no moby to play it on.
      p->currentAnim = 61;
      if (p->heroMoby) MOBY_BlendMobyAnim(p->heroMoby, 61, 0, 1, 0.25f, 0.0f);
      g->grindGravity = GRIND_GRAVITY;
      StopLoop(g);
      break;
    default: break;
  }
  p->subState = uint16_t(g->grindRequest);
  p->prevSubState = int16_t(g->grindRequest);
}

}  // namespace

// The player holds the block as raw storage, which must be large enough and aligned for a
// GrindBlock.
GrindBlock* GRIND_Block(Player* p) { return reinterpret_cast<GrindBlock*>(p->grindBlock); }
GrindCamera* GRIND_Camera() { return &s_cam; }
GrindLockState* GRIND_LockState() { return &s_lock; }
GrindLockBeam* GRIND_LockBeam() { return &s_beam; }
int32_t GRIND_RailCount() { return s_railCount; }
const GrindRail* GRIND_RailEntry(int32_t i) { return i >= 0 && i < s_railCount ? &s_railTable[i] : nullptr; }
bool GRIND_CameraFrozen() { return s_lock.cameraFrozen != 0; }
bool HUDMAP_IsSuspended() { return s_lock.cameraFrozen != 0; }
bool GRIND_PiecesLive() { return s_lock.lockMode != 0; }

// A view, not a copy: points and lengths still belong to the curve, so the result must not outlive
// it. The cast also needs the curve's points to have the layout of MotionCurvePoint.
MotionCurve GRIND_MotionCurve(const BogCurve* c) {
  MotionCurve mc{};
  mc.points = reinterpret_cast<MotionCurvePoint*>(c->points);
  mc.lengths = const_cast<float*>(BOG_CurveLengths(c));
  mc.total = BOG_CurveTotal(c);
  mc.count = c->pointCount;
  return mc;
}

// Adds the first n segment lengths to start, which gives the distance at which segment n begins.
// Without lengths, start comes back unchanged.
float CURVE_SumLengths(const BogCurve* c, int32_t n, float start) {
  const float* l = BOG_CurveLengths(c);
  for (int32_t i = 0; l && i < n && i < c->pointCount; ++i) start += l[i];
  return start;
}

// Measures from point i to the first later point at least sqrt(minDistSq) away, which passes over
// doubled points; 1/64 means 0.125 units. The last point has none after it and uses the segment
// before.
bool GRIND_CurveDirection(VEC3* out, const BogCurve* c, int32_t i, float minDistSq) {
  if (!c || !c->points || c->pointCount < 2 || i < 0 || i >= c->pointCount) return false;
  const int32_t count = c->pointCount;
  const int32_t from = i == count - 1 ? count - 2 : i;
  const VEC3 a = P3(c->points[from]);
  for (int32_t k = from + 1; k < count; ++k) {
    const VEC3 d = Sub(P3(c->points[k]), a);
    const float l2 = Dot(d, d);
    if (l2 >= minDistSq) {
      *out = Mul(d, 1.0f / std::sqrt(l2));
      return true;
    }
  }
  return false;
}

bool GRIND_CurvePointAt(VEC3* out, const BogCurve* c, int32_t seg, float segStart, float segDist, float d) {
  if (!Usable(c)) return false;
  const float length = BOG_CurveTotal(c);
  if (Closed(c)) {
    if (d >= length) {
      // Segment and distances are copies, so looking ahead does not move the hero's own place. One
      // wrap is made at most, which means the lead has to be shorter than a closed rail.
      d -= length, seg = 0, segStart = 0.0f, segDist = d;
    } else if (d < 0.0f) {
      d += length, seg = c->pointCount - 2, segStart = CURVE_SumLengths(c, c->pointCount - 2, 0.0f);
      segDist = d - segStart;
    }
  } else if (d >= length) {
    return false;
  }
  const MotionCurve mc = GRIND_MotionCurve(c);
  return MOTION_CurveEval(out, &mc, &segStart, &seg, &segDist, 0, d) != CURVE_END;
}

void GRIND_GetRailCamera(float out[5], const GrindrailControllerPvars* pv) {
  for (int32_t k = 0; k < 5; ++k) out[k] = kCamDefault[k];
  // Only these three can be left at their defaults. The angles below are taken from the rail as
  // they are and turned into radians.
  if (pv->camDefaultLookLead != kNoValue) out[0] = pv->camDefaultLookLead;
  if (pv->camDefaultDist != kNoValue) out[1] = pv->camDefaultDist;
  if (pv->camDefaultHeight != kNoValue) out[2] = pv->camDefaultHeight;
  out[3] = pv->camDefaultAzimuth * kDegToRad;
  out[4] = pv->camDefaultElevation * kDegToRad;
}

void GRIND_GatherObjects(GrindGathered* out, const VEC3* centre, float radius) {
  out->gateCount = out->switchCount = out->bombCount = 0;
  if (!centre) return;
  Moby* found[64];
  const int32_t n = COLL_GatherMobysTouchingSphere(found, 64, centre, 7295, 5137, 16, 0, radius);
  for (int32_t i = 0; i < n; ++i) {
    Moby* m = found[i];
    const Signature s = m->type ? m->type->name : 0;
    // The output lists hold 8 gates, 16 switches and 32 bombs; what is found beyond that is
    // dropped.
    if (s == GRINDRAIL_GATE_SIG && out->gateCount < 8) out->gates[out->gateCount++] = m;
    else if (s == GRINDRAIL_SWITCH_SIG && out->switchCount < 16) out->switches[out->switchCount++] = m;
    else if (s == GRINDRAIL_BOMB_SIG && out->bombCount < 32) out->bombs[out->bombCount++] = m;
  }
}

void GRIND_Init(Player* p) {
  s_lock.lockMode = s_lock.cameraFrozen = s_lock.freezePending = 0;
  GRIND_Block(p)->grindSound = nullptr;
}

void GRIND_Reset(Player*) {
  s_railTable = nullptr;
  s_railCount = 0;
  s_gateHelpShown = false;
  if (MobyType* type = GRINDRAIL_FindType(GRINDRAIL_CONTROLLER_SIG); type && type->instanceCount) {
    s_railTable = static_cast<GrindRail*>(
        MEM_Alloc(type->instanceCount * uint32_t(sizeof(GrindRail)), 0, "CORE/Player/grindrail", 362));
    for (uint32_t i = 0; s_railTable && i < type->instanceCount; ++i) {
      Moby* m = &type->instances[i];
      GrindrailControllerPvars* pv = Pv(m);
      const BogCurve* path = pv ? AsCurve(pv->path) : nullptr;
      VEC3 dir;
      // Rails without a usable path or a starting direction get no entry, so the count can be
      // lower than the number of controllers.
      if (!Usable(path) || !GRIND_CurveDirection(&dir, path, 0, 1.0f / 64.0f)) continue;
      GrindRail& r = s_railTable[s_railCount++];
      r.dir = dir;
      VEC_MakeBasisFromDir(&r.side, &r.up, &dir);
      // The box centre lies one unit above the first point and 3 along the rail. With half sizes
      // 1, 1 and 3 the box covers the first 6 units of the direction and reaches from the rail to
      // 2 above it.
      r.grabCentre = Add(Add(P3(path->points[0]), r.up), Mul(dir, 3.0f));
      r.controller = m;
    }
  }
  s_grabRadius = std::sqrt(11.0f);
  for (float& d : s_camDecay) d = std::exp(-10.0f / kRate);
}

void GRIND_FindRailToGrab(Player* p) {
  if (p->state == 55 || PLAYER_IsDying(p) || !IsHero(p)) return;
  const VEC3 pos = Pos(p);
  for (int32_t i = 0; i < s_railCount; ++i) {
    const GrindRail& r = s_railTable[i];
    const VEC3 d = Sub(pos, r.grabCentre);
    if (!(Dot(d, d) < kGrabRadiusSq)) continue;
    if (!GEOM_SphereVsObb(&pos, &r.grabCentre, &kGrabHalf, &r.side, &r.up, &r.dir, kGrabRadiusSq, 1.0f)) continue;
    p->requestedState = 55;
    // The rail is noted along with the request, since GRIND_EnterState starts a ride only when one
    // is set. The first match in the table wins.
    GRIND_Block(p)->grindRail = r.controller;
    return;
  }
}

void GRIND_EnterState(Player* p) {
  GrindBlock* g = GRIND_Block(p);
  if (!g->grindRail) {
    GRIND_FindRailToGrab(p);
    return;
  }
  p->subState = 1, p->prevSubState = 1;
  g->grindRequest = 1;
  Anim(p, 66, 0.4f);
  // A ride begins at the very start of the curve wherever in the box the hero was caught. grindPos
  // below starts from his own position, and the spring draws him onto the rail.
  g->grindSegment = 0;
  g->grindSegmentDist = g->grindSegmentStart = g->grindDist = g->grindVertSpeed = g->grindHeight = 0.0f;
  g->grindLane = -1;
  g->grindBombCooldown = 0.0f;
  // Object tests stay off for the first 60 steps, so catching the rail cannot throw him back at
  // once. Closed gates hold him even then.
  g->grindCollisionDelay = kRate;
  g->grindGateCooldown = 0.0f;
  g->grindPos = Pos(p);
  g->grindPosVel = {0, 0, 0};
  p->heading.velocity = VEC4{0, 0, 0, 0};
  g->grindGate = nullptr;
  g->grindLean = 0;
  if (IsHero(p)) {
    InitRailCamera(Pv(g->grindRail));
    CONTROLLER_SetEnabledMask(GRIND_INPUT_CHANNEL);
  }
}

void GRIND_UpdateState(Player* p) {
  GrindBlock* g = GRIND_Block(p);
  const BogCurve* c = Ridden(g);
  if (!g->grindRail || !Usable(c)) {
    GRIND_FindRailToGrab(p);
    return;
  }
  // Both are taken before Move: the difference from this position is the step's motion for the
  // collisions and the camera, and the saved place is what a closed gate restores.
  const VEC3 before = Pos(p);
  const RailPlace place = SavePlace(g);
  Move(p, g, c);
  if (p->subState != 5) {
    if (!p->armor[4]) {
      static const Signature kGrind = SIG_CalcCaseInsensitiveSignature("Grind");
      PLAYER_SetArmor(p, 4, kGrind);
      PLAYER_SetArmor(p, 5, kGrind);
    }
    SetPos(p, Add(g->grindPos, VEC3{0.0f, g->grindHeight, 0.0f}));
    g->grindCollisionDelay -= 1.0f;
    if (g->grindCollisionDelay < 0.0f) CollideObjects(p, g, c, Sub(Pos(p), before));
    // Comes after the hits, so it checks the position they left, and outside the delay, so a
    // closed gate also stops a hero who cannot be hit yet.
    HoldAtClosedGates(p, g, place, before);
    CopyToMoby(p);
    if (s_lock.lockMode) RENDEREFFECT_HeroShadow = 0;
  }
  // Last among the rail's own steps, so a hit found in the collisions replaces a jump or an attack
  // asked for by the input in the same step.
  ApplySubState(p, g);
  if (!IsHero(p) || p->subState == 5) return;
  // The curve is fetched again because ApplySubState may just have changed the lane.
  UpdateCamera(p, g, Ridden(g), Sub(Pos(p), before));
  HUD_SetQuickSelectDelay(20);
  if (p->weapon.current != 1) WEAPON_RequestSwitch(p, 1);
}

void GRIND_ExitState(Player* p) {
  CONTROLLER_SetEnabledMask(2);
  StopLoop(GRIND_Block(p));
}

void GRIND_OnDamage(Player* p) {
  GrindBlock* g = GRIND_Block(p);
  if (!g->grindRail) return;
  // A length of 0.1 comes out below the minimum, so damage from elsewhere gives the slowest
  // knock-back, 8/60 a step. No health is taken here.
  GRIND_StartKnockBack(p, g, Ridden(g), 0.1f);
  g->grindBombCooldown = 60.0f;
}

void GRIND_TakeHealth(Player* p, float amount) {
  if (!IsHero(p)) return;
  // Health stops at 0. What follows from that is left to the end of the knock-back in Move.
  p->health = std::fmax(0.0f, p->health - amount);
}

// ---- The lock's camera operations ----

void GRIND_FreezeCamera() { s_lock.cameraFrozen = s_lock.freezePending = 1; }

void GRIND_CameraUpdate() {
  if (!s_lock.lockMode || !s_lock.lockCameraPlaced) return;
  Player* p = &heroObject;
  // Remembered once the ride has begun, after which the lock no longer places the camera, even if
  // the hero leaves the rail.
  if (p->state == 55) s_lock.lockGrindStarted = 1;
  if (!s_lock.lockGrindStarted) {
    CAM_SetFollowYawToward(&s_lock.cameraDir, 0, 2, 1.0f);
    CAM_SetFollowDistance(0, 1, s_lock.cameraDist, 1.0f);
    CAM_SetFollowHeight(0, 1, s_lock.cameraHeight, 1.0f);
    CAM_SetFollowPitch(0, 1, s_lock.cameraPitch, 1.0f);
  }
  SND_Positional* loop = GRIND_Block(p)->grindSound;
  // The loop loses a fifth of full volume on each update, so from 1.0 it is silent after about
  // five.
  if (s_lock.cameraFrozen && loop) loop->volume = std::fmax(0.0f, loop->volume - 1.0f / 5.0f);
  CAM_SetFollowOption4(0);
}
