// Ledge hang (state 24): the grab test run after every pass, the pull-in to the wall, hanging,
// shimmying along the edge, pulling up and climbing over. The mode's fields live in the record's
// ledge block.
#include "CORE/Player/player_modes.h"

#include <cmath>

#include "CORE/DynaGrid.h"
#include "CORE/Player/player.h"
#include "SHARED/maths.h"
#include "CORE/Player/ride.h"
#include "CORE/Player/weapon_select.h"
#include "ENGINE/coll_query.h"
#include "ENGINE/moby.h"
#include "ENGINE/moby_services.h"
#include "ENGINE/motion.h"

namespace {

constexpr float kProbeHeight = 1.6f, kProbeLength = 1.8f, kOpenReach = 0.8f;
// Subtracted from the reach, so successive tests probe the top at different depths. With nothing
// hit ahead the reaches are 0.79, 0.3, 0.7, 0.4 and 0.55: an edge 0.35 away is missed by the
// second and lies within the others.
constexpr float kReachTrims[5] = {0.01f, 0.5f, 0.1f, 0.4f, 0.25f};
constexpr float kSideSpread = 0.3f, kSteepLimit = 0.95f, kFlatness = 0.01f, kEdgeWindow = 0.4f;
constexpr float kHangDistance = 0.5f, kCooldown = 60.0f, kHangBelowTop = 1.44f, kPullInSteps = 10.0f;
constexpr float kClimbLaunch = 0.25f, kClimbSpeed = 0.05f, kShimmySpeed = 0.03f;
constexpr float kRoomBelow = 1.75f;
constexpr uint32_t kTriangle = 0x1000, kCross = 0x4000;
constexpr uint16_t kUnholdable = 0x1;

// The reach trim used by the next grab test: the five values in turn, across all tests.
int s_trim = 0;

VEC3 Pos(const Player* p) { return {p->matrix.row[3].x, p->matrix.row[3].y, p->matrix.row[3].z}; }
void SetPos(Player* p, const VEC3& v) { p->matrix.row[3].x = v.x, p->matrix.row[3].y = v.y, p->matrix.row[3].z = v.z; }
VEC3 Xyz(const VEC4& v) { return {v.x, v.y, v.z}; }

// The ray ends one unit under the first grid's lowest point, and is at least 1 long when the start
// is already near or below it.
float GridDepth(const VEC3& from) {
  float depth = from.y - DynaGrid.grids[0].min.y + 1.0f;
  return depth < 1.0f ? 1.0f : depth;
}

// The hero's own moby stands in the grid like any other: the probes look past it.
const Moby* s_self = nullptr;

// A floor under the point: true with its height and flags.
bool FloorBelow(const VEC3& from, uint16_t mask, float* y, CollisionResult* r) {
  float drop = 0.0f;
  *r = CollisionResult{};
  // The height is written only on a hit, so callers must not read it after false.
  if (!COLL_DownRayQuery(&drop, r, &from, mask, 0, s_self, GridDepth(from))) return false;
  *y = from.y - drop;
  return true;
}

// Compares the squared distance between the normal and straight up, which needs no root. A top
// rising 0.005 per unit passes the 0.01 limit, one rising 0.02 does not.
bool Level(const VEC3& n) {
  float dx = n.x, dy = n.y - 1.0f, dz = n.z;
  return dx * dx + dy * dy + dz * dz < kFlatness * kFlatness;
}

// The line of sight between two points, as COLL_LosBetween sees it but past the hero.
bool Los(const VEC3& a, const VEC3& b, float* fraction, CollisionResult* r) {
  const VEC3 d = V3Sub(b, a);
  const float l2 = V3LenSq(d);
  // Points that nearly coincide count as clear, which also keeps the division by the length away
  // from zero.
  if (l2 < 0x1p-40f) return false;
  const float length = std::sqrt(l2);
  const VEC3 dir = V3Scale(d, 1.0f / length);
  CollisionResult local{};
  float distance = 0.0f;
  // True means the line is blocked. The fraction runs from 0 at a to 1 at b and is left untouched
  // when nothing is hit.
  if (!COLL_LineQueryEx(&distance, r ? r : &local, &a, &dir, 0x28, 0, s_self, length)) return false;
  if (fraction) *fraction = distance / length;
  return true;
}
bool Los(const GeomSegment& s, float* fraction) { return Los(s.start, s.end, fraction, nullptr); }

// A rate of 0 means no rate call at all, not a frozen animation.
void Anim(Player* p, int32_t id, float blend, float rate = 0.0f) {
  PLAYER_PlayAnim(p, id, 0, 1, blend, 0.0f);
  if (rate != 0.0f) PLAYER_SetAnimRate(p, rate);
}

float AnimTime(const Player* p) { return p->heroMoby ? MOBY_GetAnimTime(p->heroMoby) : 0.0f; }

VEC3 ShimmyPoint(const Player* p, bool left) {
  const LedgeBlock& l = LEDGE_Block(p);
  VEC3 at = V3Add(Pos(p), VEC3{0.0f, 1.55f, 0.0f});
  at = V3Add(at, V3Scale(l.side, left ? -0.5f : 0.5f));
  return V3Add(at, V3Scale(l.in, 0.6f));
}

// There is edge to hold at the shimmy point of that side.
bool EdgeAt(const Player* p, bool left) {
  VEC3 at = ShimmyPoint(p, left);
  float y;
  CollisionResult r;
  // The settled gap of 0.11 fits within 0.15; a top that drops by more than about 0.04 there no
  // longer counts as edge.
  return FloorBelow(at, 120, &y, &r) && at.y - y <= 0.15f;
}

// A sideways probe at body height, 0.3 toward the wall, which finds geometry that would block the
// hero's next reach.
void ShimmyWallProbe(const Player* p, bool left, GeomSegment* s) {
  const LedgeBlock& l = LEDGE_Block(p);
  s->start = V3Add(V3Add(Pos(p), VEC3{0.0f, 0.7f, 0.0f}), V3Scale(l.in, 0.3f));
  s->end = V3Add(s->start, V3Scale(Xyz(p->matrix.row[0]), left ? -0.5f : 0.5f));
  s->delta = V3Sub(s->end, s->start);
}

// Triangle is tested first and so wins when both are pressed. True tells the caller to skip its
// stick handling for this step.
bool CheckButtons(Player* p, uint32_t pressed) {
  if (pressed & kTriangle) {
    // Straight into the fall, without its enter action.
    p->state = 4;
    p->airPhase = 2;
    p->jumpLift = 0.0f;
    p->hoverDelay = 15;
    return true;
  }
  if (pressed & kCross) {
    // Only a request: ApplySubState starts the climb animation at the end of the same step.
    LEDGE_Block(p).request = 5;
    return true;
  }
  return false;
}

void ClimbStep(Player* p) {
  p->smWords[0] = p->moveAmount;
  p->speed.target = kClimbSpeed;
  PLAYER_StepSpeed(p);
}

// Each check that fails requests sub-state 2, the still hang. The stick must keep pointing to the
// side being shimmied, so reversing it passes through the hang first.
void Shimmy(Player* p, LedgeBlock& l, bool left) {
  if (CheckButtons(p, p->padPressed)) return;
  bool side = left ? p->stickX < 0.0f : p->stickX > 0.0f;
  if (std::fabs(p->stickY) > 0.9f || !side || !EdgeAt(p, left)) {
    l.request = 2;
    return;
  }
  VEC3 at = ShimmyPoint(p, left);
  float f = 0.0f;
  // Anything within 2 units above the next hold stops the shimmy.
  if (Los(at, V3Add(at, VEC3{0.0f, 2.0f, 0.0f}), &f, nullptr)) {
    l.request = 2;
    return;
  }
  GeomSegment wall;
  ShimmyWallProbe(p, left, &wall);
  // Backs off by the part of the probe beyond the hit: blocked at 0.6 of its 0.5 length, the hero
  // moves 0.2 away, which leaves the obstacle at the probe's end.
  if (Los(wall, &f)) SetPos(p, V3Sub(Pos(p), V3Scale(wall.delta, 1.0f - f)));
  float t = AnimTime(p);
  // The push lasts only while the animation time is between 0.2 and 0.3. Update zeroes the target
  // every step, so outside that window the spring brings the hero to rest.
  if (t > 6.0f / 30.0f && t < 9.0f / 30.0f) l.shimmy.target = left ? -kShimmySpeed : kShimmySpeed;
}

void ApplySubState(Player* p, LedgeBlock& l) {
  // Without this test the animation would restart on every step of an unchanged sub-state.
  if (l.request == int32_t(p->subState)) return;
  switch (l.request) {
    case 2: Anim(p, 28, 0.2f); break;
    case 3: Anim(p, 30, 0.2f, 0.75f); break;
    case 4: Anim(p, 31, 0.2f, 0.75f); break;
    case 5: Anim(p, 29, 0.1f, 0.5f); break;
    case 6:
      p->airPhase = 1;
      p->velocity.y = kClimbLaunch;
      Anim(p, 4, 0.2f);
      break;
    default: break;
  }
  p->subState = uint16_t(l.request);
  p->prevSubState = int16_t(l.request);
}

// The steps of sub-states 1 to 5 end here: a moby against the chest lets go, the shimmy moves.
void Tail(Player* p, LedgeBlock& l) {
  VEC3 centre = V3Add(V3Add(Pos(p), V3Scale(Xyz(p->upSpring.value), 0.75f)), V3Scale(Xyz(p->matrix.row[2]), -0.1f));
  VEC3 contact = centre;
  CollisionResult r{};
  float d = COLL_RayQuery(&contact, &r, &centre, 104, 0, 0, 0.6f);
  const bool own = r.object == p->heroMoby || r.object == p->heldWeapon || r.object == p->rotorpack;
  // A distance equal to the full 0.6 is taken as no contact. The hero's own moby, weapon and
  // rotorpack are excluded, or they could make him let go.
  if (std::fabs(d - 0.6f) > 0.0001f && r.kind == 2 && !own) {
    p->requestedState = 4;
    p->airPhase = 2;
    p->velocity.y = 0.0f;
  }
  MOTION_Spring(&l.shimmy.value, &l.shimmy.velocity, l.shimmy.target, l.shimmy.k, l.shimmy.d, l.shimmy.maxSpeed);
  // The spring's value is a distance per step along the edge, not a position, so it is added to
  // the position each time.
  SetPos(p, V3Add(Pos(p), V3Scale(l.side, l.shimmy.value)));
}

// Also called at the end of the pull-in. With the stick centred it leaves the request as it was,
// so the grab animation can play on.
void Hang(Player* p, LedgeBlock& l) {
  if (CheckButtons(p, p->padPressed)) return;
  if (std::fabs(p->stickY) > 0.9f) return;
  if (p->stickX < 0.0f) l.request = 3;
  else if (p->stickX > 0.0f) l.request = 4;
  else return;
  if (!EdgeAt(p, l.request == 3)) l.request = 2;
}

void Update(Player* p) {
  LedgeBlock& l = LEDGE_Block(p);
  l.shimmy.target = 0.0f;
  switch (p->subState) {
    case 1: {
      // Moves on counts 0 to 9, ten equal steps, which together cover exactly the distance
      // EnterState divided up.
      if (l.blendCount < l.blendSteps) SetPos(p, V3Add(Pos(p), V3Scale(l.in, l.approach)));
      l.blendCount += 1.0f;
      float b = std::fmin(1.0f, l.blendCount / l.blendSteps);
      // Height is blended from fixed end points rather than accumulated: from 1.45 to a hang at
      // 1.31 the first step gives 1.436.
      p->matrix.row[3].y = l.startY + (l.hangY - l.startY) * b;
      VEC4& h = p->heading.value;
      h.x = l.heading0.x + (l.in.x - l.heading0.x) * b;
      h.y = l.heading0.y + (l.in.y - l.heading0.y) * b;
      h.z = l.heading0.z + (l.in.z - l.heading0.z) * b;
      if (PLAYER_IsAnimDone(p, 0)) {
        p->matrix.row[3].y = l.hangY;
        l.request = 2;
        // The target takes the blended heading, so the heading has nothing left to turn back to.
        p->heading.target = p->heading.value;
      }
      // Buttons and stick are ignored until the pull-in is complete, even if the animation has
      // already ended.
      if (b < 1.0f) break;
      Hang(p, l);
      break;
    }
    case 2: Hang(p, l); break;
    case 3:
    case 4: Shimmy(p, l, p->subState == 3); break;
    case 5:
      if (p->heroMoby && !MOBY_HasSecondaryAnim(p->heroMoby) && AnimTime(p) > 0.06666667f) l.request = 6;
      break;
    case 6:
      PLAYER_ApplyGravity(p, p->gravity + p->jumpLift);
      PLAYER_CheckApex(p);
      ClimbStep(p);
      PLAYER_MoveAlongHeading(p);
      if (PLAYER_IsAnimDone(p, 0) || p->airPhase == 2) p->requestedState = 4;
      PLAYER_MoveCollide(p, 104, nullptr, 0.75f, 0.4f, 0.2f);
      // Leaves before Tail: during the climb neither the chest contact nor the shimmy spring may
      // act on the hero.
      return;
    default: break;
  }
  Tail(p, l);
}

}  // namespace

// The block is a view onto bytes inside the player's record, so writes through the reference
// change the player directly.
LedgeBlock& LEDGE_Block(Player* p) { return *reinterpret_cast<LedgeBlock*>(p->ledgeBlock); }
const LedgeBlock& LEDGE_Block(const Player* p) { return *reinterpret_cast<const LedgeBlock*>(p->ledgeBlock); }

// The remaining fields need no reset here, since the grab test and the state's entry fill them
// before the update reads them.
void LEDGE_Init(Player* p) {
  LEDGE_Block(p).request = 0;
  LEDGE_Block(p).cooldown = 0.0f;
}

void LEDGE_ResetTrims() { s_trim = 0; }

// A successful test only requests state 24 and leaves the wall's direction, the top and the wall
// distance in the block for LEDGE_EnterState. The cooldown counts calls of this function, not
// elapsed time.
bool LEDGE_TryGrab(Player* p) {
  LedgeBlock& l = LEDGE_Block(p);
  s_self = p->heroMoby;
  if (l.cooldown > 0.0f) {
    l.cooldown -= 1.0f;
    return false;
  }
  if (!(p->flags & PF_LEDGE_GRAB)) return false;
  const VEC3 pos = Pos(p);
  const VEC3 heading = Xyz(p->heading.value);
  const VEC3 from = V3Add(pos, VEC3{0.0f, kProbeHeight, 0.0f});
  const float trim = kReachTrims[s_trim];
  // Advances before the geometry is tested, so a refused test still moves on to the next trim.
  s_trim = (s_trim + 1) % 5;
  float f = 0.0f, reach;
  VEC3 side;
  CollisionResult r{};
  if (Los(from, V3Add(from, V3Scale(heading, kProbeLength)), &f, &r)) {
    if (std::fabs(r.normal.y) > kSteepLimit) return false;
    reach = kProbeLength * f - trim;
    side = V3Normalized(VEC3{r.normal.z, 0.0f, -r.normal.x});
  } else {
    reach = kOpenReach - trim;
    side = Xyz(p->matrix.row[0]);
  }
  // Two probes down onto the top, either side of the point ahead.
  const VEC3 ahead = V3Add(pos, V3Scale(heading, reach));
  const VEC3 second = V3Sub(ahead, V3Scale(side, kSideSpread));
  const float startY = second.y + kProbeHeight;
  float topY[2];
  const VEC3 points[2] = {V3Add(ahead, V3Scale(side, kSideSpread)), second};
  for (int i = 0; i < 2; ++i) {
    VEC3 start{points[i].x, startY, points[i].z};
    if (!FloorBelow(start, 0x2078, &topY[i], &r)) return false;
    // The rays start 1.6 above the feet for a level heading, so the window accepts tops from just
    // over 1.2 up to 1.6. A top at 1.62 is above the start and is not found.
    if ((r.polyFlags & kUnholdable) || !Level(r.normal) || startY - topY[i] >= kEdgeWindow) return false;
  }
  const float top = topY[1];
  // Room below: the hero must not be standing just under the edge.
  float floorY;
  // No floor at all counts as enough room. A floor at 1.1 under a top at 2.75 leaves 1.65 and
  // refuses the grab.
  if (FloorBelow(from, 0x2078, &floorY, &r) && ((r.polyFlags & kUnholdable) || top - floorY < kRoomBelow))
    return false;
  // The wall under the edge must stand straight.
  const VEC3 wallFrom{pos.x, top - 0.2f, pos.z};
  const VEC3 wallTo{pos.x + heading.x, top - 0.2f, pos.z + heading.z};
  float wf = 0.0f;
  if (!Los(wallFrom, wallTo, &wf, &r)) return false;
  if (wf <= 0.0001f) wf = 0.01f;
  if (std::fabs(r.normal.y) >= kFlatness) return false;
  // The hit normal faces the hero, so its negative points into the wall.
  const VEC3 in{-r.normal.x, -r.normal.y, -r.normal.z};
  // Nothing on top between the hands and the edge.
  if (Los(VEC3{pos.x, top + 0.02f, pos.z}, VEC3{second.x, top + 0.02f, second.z}, &f, nullptr)) return false;
  l.in = in;
  l.top = top;
  // Up crossed with the inward direction gives the hero's right: facing +z, that is +x.
  // ShimmyPoint and the spring's sign rely on this.
  VEC3 s = V3Cross(VEC3{0.0f, 1.0f, 0.0f}, in);
  if (V3LenSq(s) >= 0x1p-22f) l.side = V3Normalized(s);
  p->requestedState = 24;
  l.approach = wf;
  return true;
}

// Needs the values of a successful LEDGE_TryGrab, and may run only once per grab because it
// rewrites the approach in place.
void LEDGE_EnterState(Player* p) {
  LedgeBlock& l = LEDGE_Block(p);
  p->subState = 1;
  l.request = 1;
  p->prevSubState = 1;
  Anim(p, 27, 0.1f, 1.1f);
  l.startY = p->matrix.row[3].y;
  l.hangY = l.top - kHangBelowTop;
  l.blendSteps = kPullInSteps;
  l.blendCount = 0.0f;
  WEAPON_Select(p, false);
  l.heading0 = p->heading.value;
  p->smWords[0] = 0.0f;
  p->speed.value = p->speed.target = p->speed.velocity = 0.0f;
  p->heading.target = p->heading.value;
  p->heading.velocity = VEC4{0.0f, 0.0f, 0.0f, 0.0f};
  // Turns the measured wall distance into a move per step. At 0.35 from the wall this is (0.35 -
  // 0.5) / 10 = -0.015, so a hero who is too close backs away.
  l.approach = (l.approach - kHangDistance) / l.blendSteps;
  l.cooldown = kCooldown;
  l.shimmy = MotionSpring{0.0f, 0.0f, 0.0f, 0.3f, 0.2f, 10000.0f};
}

void LEDGE_UpdateState(Player* p) {
  // Set again here because the grab test may last have run for another player record, and the
  // probes below depend on it.
  s_self = p->heroMoby;
  Update(p);
  // Runs after Update so that a request made in this step takes effect in this step.
  ApplySubState(p, LEDGE_Block(p));
}
