// Gripboots (state 31): on magnetic surfaces the hero's up axis follows the surface normal, so it
// walks walls and ceilings, jumps along the normal and falls off where the surface ends.
#include <cmath>

#include "CORE/Player/WrenchShared.h"
#include "CORE/Player/firstperson.h"
#include "CORE/Player/player.h"
#include "SHARED/maths.h"
#include "CORE/Player/player_modes.h"
#include "CORE/Player/weapon.h"
#include "ENGINE/coll_query.h"
#include "ENGINE/follow_camera.h"
#include "ENGINE/moby.h"
#include "ENGINE/moby_services.h"
#include "ENGINE/motion.h"
#include "ENGINE/sound/sound.h"
#include "MOBYS/Gadwick.h"
#include "MOBYS/Tethershot/Tethershot.h"
#include "SHARED/matrix.h"
#include "SHARED/rotation.h"
#include "SHARED/signature.h"

namespace {

// The walk targets are half and one and a half times kWalkSpeed, 0.0225 and 0.0675. The two rows
// of s_loco below hold the same figures, so a new walk speed needs new rows.
constexpr float kWalkSpeed = 0.045f, kStickMin = 0.1f, kWalkTopRate = 0.066f;
constexpr float kJumpLaunch = 0.07f, kHurtLaunch = 0.04f, kGravity = -0.003f;
// The push sphere's centre sits 0.75 above the feet, so radius 0.4 stays clear of the surface
// stood on, while 0.8 reaches past the feet and shoves the hero off a wall he is leaving.
constexpr float kPushHeight = 0.75f, kPushRadius = 0.4f, kSteepPushRadius = 0.8f;
constexpr float kAttackSpeed = 0.08f, kAttackTurnEnd = 0.4f, kAttackSlowEnd = 0.6666667f;
constexpr uint32_t kCross = 0x4000, kSquare = 0x8000, kCircle = 0x2000;
constexpr int32_t kWrench = 1, kTethershot = 16;
constexpr uint16_t kMagneticPoly = 0x4;
// One enum serves two outputs of the probe: its result is 0, 1 or 4, and the surface kind is 3 or
// 4.
enum { kOnSurface = 0, kTooFar = 1, kMagnetic = 3, kNothing = 4 };

// This mode's walk animations: slow and full walks on the magnetic surface.
LocoRow s_loco[2] = {{0.0225f, 0.0225f, 41, 8.0f, 23.0f, 0.0f, 1}, {0.0675f, 0.0675f, 41, 8.0f, 23.0f, 0.0f, 0}};

VEC3 Xyz(const VEC4& v) { return {v.x, v.y, v.z}; }
VEC3 Pos(const Player* p) { return Xyz(p->matrix.row[3]); }
void SetPos(Player* p, const VEC3& v) { p->matrix.row[3] = VEC4{v.x, v.y, v.z, 1.0f}; }
// This is the spring's present value, not its target. StickToSurface writes a new normal to the
// target, so probes and moves keep using the value until it follows.
VEC3 Up(const Player* p) { return Xyz(p->upSpring.value); }

void Sound(Player* p, int slot) {
  GDE_Sound* s = heroSounds[slot];
  if (s && p->heroMoby)
    MOBY_PlaySound(p->heroMoby, s, nullptr, 0, 0, 0, 0, 0, s->volume, s->nearDist, s->farDist, s->pitch);
}
void Anim(Player* p, int32_t id, float blend) { PLAYER_PlayAnim(p, id, 0, 1, blend, 0.0f); }

struct Probe {
  int32_t result = kNothing;
  int32_t kind = kNothing;
  VEC3 point{};
  CollisionResult contact{};
};

}  // namespace

// Gives a reference to the player's own block, not a copy, so a request or jump velocity written
// by one method is there for the next.
GripbootsBlock& MAGNA_Block(Player* p) { return *reinterpret_cast<GripbootsBlock*>(p->gripbootsBlock); }

// The result tells how near the surface is and kind tells whether it is magnetic, so a plain floor
// close by gives kOnSurface with kNothing. The point is written only for kOnSurface, the contact
// only on a hit.
int32_t MAGNA_ProbeSurface(const VEC3& point, const VEC3& up, VEC3* out, CollisionResult* contact, int32_t* kind,
                           float nearDist, float lift, float reach) {
  *kind = kNothing;
  // Starting above the point lets a point that has sunk a little under the surface still find it.
  const VEC3 from = V3Add(point, V3Scale(up, lift));
  const VEC3 down = V3Scale(up, -1.0f);
  float distance = 0.0f;
  CollisionResult r{};
  // The hero's own moby stands in the grid too: the probe looks past it.
  if (!COLL_LineQueryEx(&distance, &r, &from, &down, 56, 0, heroObject.heroMoby, reach)) return kNothing;
  *contact = r;
  *kind = (r.polyFlags & kMagneticPoly) ? kMagnetic : kNothing;
  // Taking lift off leaves the gap below the point, negative once the point is under the surface.
  // With nearDist 0, kOnSurface therefore means that the point has passed through.
  if (distance - lift >= nearDist) return kTooFar;
  *out = V3Add(from, V3Scale(down, distance));
  return kOnSurface;
}

namespace {

Probe ProbeAt(const VEC3& point, const VEC3& up, float nearDist, float lift, float reach) {
  Probe r;
  r.result = MAGNA_ProbeSurface(point, up, &r.point, &r.contact, &r.kind, nearDist, lift, reach);
  return r;
}

// Resolves a sphere held above the feet along the up axis, then takes the same offset off again,
// so the feet get exactly the shift the sphere got.
void PushOut(Player* p, float height, float radius) {
  const VEC3 up = Up(p);
  VEC3 c = V3Add(Pos(p), V3Scale(up, height));
  COLL_ResolveSphere(&c, 104, 0, radius + (p->airPhase != 0 ? 0.2f : 0.0f));
  SetPos(p, V3Sub(c, V3Scale(up, height)));
}

// Returns true once the hero has been handed to the ordinary fall (state 4). Callers must then
// leave position and up axis alone.
bool CheckFallOff(Player* p, int32_t result, int32_t kind) {
  // Staying needs a magnetic hit. On the ground it must also be near, but in the air too far is
  // fine, as the hero is still coming down to it.
  if (kind == kMagnetic && result != kNothing && (result != kTooFar || p->airPhase != 0)) return false;
  if (PLAYER_HasSpecialBoots(p)) Gadwick_ApplyLoadout(p, 0, 1);
  // Must come before the target is reset below, since it reads the old normal. Up to about 18
  // degrees from level (0.95 is the cosine) no extra push is made.
  if (p->upSpring.target.y < 0.95f) PushOut(p, kPushHeight, kSteepPushRadius);
  p->upSpring.target = VEC4{0.0f, 1.0f, 0.0f, 0.0f};
  p->requestedState = 4;
  p->airPhase = 2;
  p->coyoteFrames = 0;
  return true;
}

void StickToSurface(Player* p) {
  // The previous floor object is replaced only by a real one, so steps without a floor object keep
  // the last one known.
  if (p->floorObject) p->floorObjectPrev = p->floorObject;
  p->floorObject = nullptr;
  Probe s = ProbeAt(Pos(p), Up(p), 0.5f, 1.0f, 3.0f);
  if (s.result == kOnSurface && s.contact.kind == 2) {
    p->floorObject = static_cast<Moby*>(s.contact.object);
    p->floorObjectY = s.point.y;
  }
  // A fall ends the step here. Going on would snap the hero back and overwrite the upright target
  // that CheckFallOff has just set.
  if (CheckFallOff(p, s.result, s.kind)) return;
  if (s.result == kOnSurface) {
    SetPos(p, s.point);
    // The feet snap to the surface at once, but the normal goes to the spring's target, so the
    // hero tilts over an edge between surfaces instead of jerking.
    p->upSpring.target = VEC4{s.contact.normal.x, s.contact.normal.y, s.contact.normal.z, 0.0f};
  }
}

// The velocity field gets just the part along dir. The jump velocity is added to the position
// alone.
void ApplyVelocity(Player* p, const VEC3& dir, float amount) {
  p->velocity = VEC4{dir.x * amount, dir.y * amount, dir.z * amount, 0.0f};
  const GripbootsBlock& g = MAGNA_Block(p);
  SetPos(p, V3Add(V3Add(Pos(p), V3Scale(dir, amount)), Xyz(g.jumpVel)));
}

void AddJumpVelocity(Player* p, float amount) {
  GripbootsBlock& g = MAGNA_Block(p);
  const VEC3 u = V3Scale(Up(p), amount);
  g.jumpVel.x += u.x, g.jumpVel.y += u.y, g.jumpVel.z += u.z;
}

// A speed of exactly zero along the up axis still counts as rising. Landing waits for phase 2.
void CheckApex(Player* p) {
  if (p->airPhase == 1 && V3Dot(Xyz(MAGNA_Block(p).jumpVel), Up(p)) < 0.0f) p->airPhase = 2;
}

void TryLand(Player* p) {
  // While rising the feet are still close to the surface just left, so a landing is not tried
  // before the apex.
  if (p->airPhase != 2) return;
  GripbootsBlock& g = MAGNA_Block(p);
  // Near distance 0 lands the hero when his feet have reached below the surface, and the lift of
  // 0.75 keeps the cast's start above it.
  Probe s = ProbeAt(Pos(p), Up(p), 0.0f, 0.75f, 3.0f);
  if (CheckFallOff(p, s.result, s.kind) || s.result != kOnSurface) return;
  // The impact speed has to be read before jumpVel is cleared. A plain jump back to its own level
  // arrives at about -0.068, too slow for any landing lock.
  const float v = V3Dot(Up(p), Xyz(g.jumpVel));
  SetPos(p, s.point);
  g.request = 4;
  p->landingLockTime = MAGNA_LandingImpact(v);
  g.jumpVel = VEC4{0.0f, 0.0f, 0.0f, 0.0f};
}

VEC3 Unit(const VEC3& v, const VEC3& fallback) {
  const float l2 = V3LenSq(v);
  // Vectors shorter than about 0.0005 (2 to the power -11) give the fallback, which also avoids
  // dividing by zero.
  return l2 < 0x1p-22f ? fallback : V3Scale(v, 1.0f / std::sqrt(l2));
}

// Turns the heading one step towards its target and lays it back into the surface. smWords[0] is
// the stick amount and must be set first. Returns the angle still left.
float TurnHeading(Player* p, const VEC3& up) {
  const VEC3 fallback = Xyz(p->matrix.row[2]);
  VEC3 h = Unit(Xyz(p->heading.value), fallback), t = Unit(Xyz(p->heading.target), fallback);
  p->heading.value = VEC4{h.x, h.y, h.z, 0.0f};
  p->heading.target = VEC4{t.x, t.y, t.z, p->heading.target.w};
  float angle = VEC_AngleBetween(&h, &t, 1);
  // Within about one degree, or with the stick released, the turn stops and both spring velocities
  // are cleared, so the next turn starts from rest.
  if (std::fabs(angle) < 0.017f || p->smWords[0] <= 0.0001f) {
    p->speedScale.velocity = 0.0f;
    p->heading.velocity.x = 0.0f;
    return angle;
  }
  // A target straight against the heading within the surface (on a slope the two are still some
  // way short of opposite, the stick being level): turned about the axis between them, the turn
  // would be a pitch that laying the heading back into the surface undoes, and he would never
  // turn round. Such a turn is made about the surface's up axis.
  const VEC3 inSurface = Unit(V3Sub(t, V3Scale(up, V3Dot(t, up))), t);
  // On a slope of one in two, facing up it with a level stick straight back, heading and target
  // are about 153 degrees apart. Flattened into the surface the target is 180 degrees away, over
  // the limit of 179.
  const bool turnRound = VEC_AngleBetween(&h, &inSurface, 1) > 3.1241393f;
  if (!turnRound && std::fabs(angle) > 3.1241393f) {
    // Vectors that are exactly opposite give no axis to turn about, so the target is nudged a
    // little to give one.
    p->heading.target.x += 0.001f, p->heading.target.y += 0.001f, p->heading.target.z += 0.001f;
    t = Unit(Xyz(p->heading.target), fallback);
  }
  // This is the y part of heading cross target: facing +z with the target at +x gives +1.
  p->turnSign = h.z * t.x - h.x * t.z;
  // The rate is the target of a spring whose value scales the turning stiffness. Half stick gives
  // 0.1 for a 45 degree turn and 0.3 for 120 degrees; full stick gives 1.
  const float rate = p->smWords[0] >= 1.0f ? 1.0f : angle <= 1.5707964f ? 0.1f : 0.3f;
  MOTION_Spring2(&p->speedScale.value, &p->speedScale.velocity, rate, p->speedScale.k, p->speedScale.d,
                 p->speedScale.maxSpeed);
  // The angle spring starts from 0 each step, so x comes out as the angle to turn in this step,
  // while the velocity carries over.
  float x = 0.0f;
  MOTION_SpringAngle(&x, &p->heading.velocity.x, angle, p->speedScale.value * p->heading.k, p->heading.d,
                     p->heading.maxSpeed);
  VEC4 from = p->heading.value, to{t.x, t.y, t.z, 0.0f}, out;
  if (turnRound) {
    MATRIX4 turn;
    MTX_FromAxisAngle(&turn, up.x, up.y, up.z, -x);
    MTX_TransformVec4(&out, &turn, &from);
  } else {
    VEC_RotateToward(&out, &from, &to, x);
  }
  VEC3 r = Xyz(out);
  // Without this projection the heading would lean out of the surface, and Move would carry the
  // hero off it or into it.
  r = Unit(V3Sub(r, V3Scale(up, V3Dot(r, up))), h);
  p->heading.value = VEC4{r.x, r.y, r.z, 0.0f};
  return angle - std::fabs(x);
}

void Steer(Player* p) {
  p->heading.target = VEC4{p->moveDir.x, p->moveDir.y, p->moveDir.z, p->moveDir.w};
  // With the stick at rest the direction may be zero; the target then becomes the present heading
  // and no turn follows.
  const VEC3 t = Unit(Xyz(p->heading.target), Xyz(p->heading.value));
  p->heading.target = VEC4{t.x, t.y, t.z, p->heading.target.w};
  p->smWords[0] = p->moveAmount;
}

// A held weapon that is out and ready, other than the wrench.
Moby* ReadyWeapon(const Player* p) {
  return p->heldWeapon && p->weapon.ready && p->weapon.current != kWrench ? p->heldWeapon : nullptr;
}

// The Tethershot takes over as soon as its shot holds on to something.
void HandOffToTethershot(Player* p) {
  p->requestedState = 37;
  p->weapon.requestFlags[0] = 1;  // no weapon switch is taken this step
}

void ReadButtons(Player* p, uint32_t pressed) {
  GripbootsBlock& g = MAGNA_Block(p);
  // The view button wins over square and square over cross. Cross also returns early, so a jump
  // cannot hand over to the Tethershot in the same step.
  if (p == &heroObject && PLAYER_CheckFirstPersonButton(p, p->padHeld)) {
    g.request = 9;
  } else if (pressed & kSquare) {
    g.request = 5;
  } else if (pressed & kCross) {
    g.request = 2;
    return;
  }
  Moby* held = ReadyWeapon(p);
  if (held && WEAPON_GetHoldKind(p->weapon.current) == 7 && (pressed & kCircle) && Tethershot_GetParam(held))
    HandOffToTethershot(p);
}

// This is an extra spring step on top of the one MAGNA_UpdateState makes, so landing and attacking
// change speed faster than walking does.
void SpeedStep(Player* p, float target, float kScale) {
  p->speed.target = target;
  MOTION_Spring(&p->speed.value, &p->speed.velocity, p->speed.target, p->speed.k * kScale, p->speed.d,
                p->speed.maxSpeed);
}

float AnimTime(const Player* p) { return p->heroMoby ? MOBY_GetAnimTime(p->heroMoby) : 0.0f; }

void Move(Player* p) { ApplyVelocity(p, Xyz(p->heading.value), p->speed.value); }

// Knocked back: the hero turns to face where the hit came from and slides backward, away from
// it. The hurt direction points from the hit to the hero, so the hero faces against it.
void HurtStep(Player* p, float timeLimit, float speed) {
  const VEC3 up = Up(p);
  VEC3 d = V3Scale(p->savedDir, -1.0f);
  // Keeps the facing within the surface. A hit straight along the normal leaves almost nothing
  // here, and TurnHeading then falls back to the matrix's forward row.
  d = V3Sub(d, V3Scale(up, V3Dot(d, up)));
  p->heading.target = VEC4{d.x, d.y, d.z, 0.0f};
  // A full stick amount is faked, because TurnHeading would not turn at all with the stick
  // released.
  p->smWords[0] = 1.0f;
  p->speed.target = AnimTime(p) < timeLimit ? speed : 0.0f;
  TurnHeading(p, up);
  ApplyVelocity(p, V3Scale(Xyz(p->heading.value), -1.0f), p->speed.value);
}

void SnapWrench(Player* p) {
  Moby* w = p->heldWeapon;
  if (w && p->weapon.current == kWrench && MOBY_GetCurrentAnimId(w) != 3) MOBY_SnapMobyAnim(w, 3, 0.0f);
}

// The stick is not read in the air, so the heading target from take-off stays. StickToSurface is
// left out too, as it would pull a rising hero straight back.
void Airborne(Player* p, const VEC3& up) {
  GripbootsBlock& g = MAGNA_Block(p);
  AddJumpVelocity(p, kGravity);
  CheckApex(p);
  TurnHeading(p, up);
  Move(p);
  if (p->subState == 3) TryLand(p);
  else if (PLAYER_IsAnimDone(p, 0)) g.request = 3;
}

void Standing(Player* p, const VEC3& up) {
  GripbootsBlock& g = MAGNA_Block(p);
  p->flags |= 0x2u | 0x20u | 0x10000u;
  PLAYER_OverlayIfNotWrench(p);
  Steer(p);
  TurnHeading(p, up);
  ReadButtons(p, p->padPressed);
  MAGNA_CheckWeaponAction(p);
  StickToSurface(p);
  // Walking is asked for last and only if nothing else was, so a jump, attack or weapon pose from
  // this step is kept.
  if (p->smWords[0] >= kStickMin && g.request == 0) g.request = 1;
}

void Update(Player* p) {
  GripbootsBlock& g = MAGNA_Block(p);
  const VEC3 up = Up(p);
  switch (p->subState) {
    case 0: Standing(p, up); break;
    case 1:
      p->flags |= 0x2u | 0x20u;
      PLAYER_OverlayIfNotWrench(p);
      Steer(p);
      ReadButtons(p, p->padPressed);
      MAGNA_CheckWeaponAction(p);
      TurnHeading(p, up);
      Move(p);
      StickToSurface(p);
      // A stick at 0.05 stops, at 0.5 asks for 0.0225 with the first s_loco row, and at 1.0 for
      // 0.0675 with the second.
      p->speed.target = p->smWords[0] < kStickMin ? 0.0f : p->smWords[0] < 1.0f ? kWalkSpeed * 0.5f : kWalkSpeed * 1.5f;
      if (p->speed.target != 0.0f) {
        PLAYER_SelectLocoAnim(p, s_loco, p->speed.target >= kWalkSpeed ? 1 : 0, kWalkTopRate, 0.0002f);
      } else if (g.request == 1) {
        // Reached only if no button or weapon changed the request. ApplySubState has no case for
        // 0, so the standing animation is started here.
        g.request = 0;
        Anim(p, 0, 0.125f);
      }
      break;
    case 2:
    case 3: Airborne(p, up); break;
    case 4:
      p->flags |= 0x2u;
      SpeedStep(p, 0.0f, 1.5f);
      Move(p);
      // Counts seconds at 30 steps each. A lock of 0.116669 runs out on the fourth step, 0.05 on
      // the second and 0 on the first.
      p->landingLockTime -= 1.0f / 30.0f;
      if (p->landingLockTime > 0.0f) {
        if (PLAYER_IsAnimDone(p, 0)) g.request = 0;
      } else {
        g.request = 0;
        // Standing runs in this same step, so a button pressed as the lock ends is not lost. The
        // request must be 0 first, or Standing would not start a walk.
        Standing(p, up);
      }
      break;
    case 5: {
      p->flags |= 0x2u;
      SnapWrench(p);
      const float t = AnimTime(p);
      if (t < kAttackTurnEnd) {
        p->heading.k = 0.15f;
        Steer(p);
        TurnHeading(p, up);
      }
      // At animation time 0.3 the hero stays put and may still turn, at 0.5 he lunges, and at 0.7
      // he slows down again.
      SpeedStep(p, t >= kAttackTurnEnd && t < kAttackSlowEnd ? kAttackSpeed : 0.0f, 1.5f);
      Move(p);
      StickToSurface(p);
      if (PLAYER_IsAnimDone(p, 0)) g.request = 0;
      break;
    }
    case 6:
      p->flags |= 0x2u;
      if (p->speed.target != 0.0f) g.request = 1;
      if (PLAYER_IsAnimDone(p, 1)) {
        g.request = 0;
        Anim(p, 0, 0.2f);
      }
      break;
    case 7:
      p->flags |= 0x2u | 0x1u;
      StickToSurface(p);
      if ((p->heroMoby && MOBY_HasSecondaryAnim(p->heroMoby)) || AnimTime(p) <= 0.8333333f) {
        HurtStep(p, 0.4f, p->knockSpeed);
      } else {
        // HurtStep left a full stick amount here, so the real one is put back before it is tested.
        p->smWords[0] = p->moveAmount;
        if (p->smWords[0] >= kStickMin) g.request = 1;
      }
      if (PLAYER_IsAnimDone(p, 0)) g.request = 0;
      break;
    case 8:
      HurtStep(p, 0.33333334f, p->knockSpeed);
      Airborne(p, up);
      break;
    case 9: {
      FIRSTPERSON_Update(p, p->heldWeapon);
      if (FIRSTPERSON_CheckExit(p)) {
        g.request = 0;
      } else if (PLAYER_InFirstPerson(p)) {
        p->flags |= 0x20u;
      } else {
        p->flags &= ~0x20u;
      }
      Moby* held = p->heldWeapon;
      // In the view, holding circle is enough, whereas ReadButtons wants a new press. The view is
      // closed before the hand-over.
      if (held && p->weapon.current == kTethershot && (p->padHeld & kCircle) && Tethershot_GetParam(held)) {
        PLAYER_ExitFirstPerson(p, 0);
        HandOffToTethershot(p);
      }
      break;
    }
    case 10:
      if (!p->heldWeapon || p->heldWeapon->state != 11) g.request = 0;
      TurnHeading(p, up);
      StickToSurface(p);
      break;
    default: break;
  }
}

void ApplySubState(Player* p) {
  GripbootsBlock& g = MAGNA_Block(p);
  // Entry actions run once per change; asking again for the running sub-state does not restart its
  // sound or animation.
  if (g.request == int32_t(p->subState)) return;
  const VEC3 up = Up(p);
  switch (g.request) {
    case 1: Anim(p, 41, 0.125f); break;
    case 2:
      Sound(p, 1);
      p->airPhase = 1;
      // The launch replaces any old jump velocity, so leftovers cannot add to the height.
      g.jumpVel = VEC4{up.x * kJumpLaunch, up.y * kJumpLaunch, up.z * kJumpLaunch, 0.0f};
      Anim(p, 4, 0.2f);
      break;
    case 3: Anim(p, 5, 0.2f); break;
    case 4:
      g.jumpVel = VEC4{0.0f, 0.0f, 0.0f, 0.0f};
      // Back on the ground, CheckFallOff is strict about distance again and the push sphere loses
      // its extra 0.2.
      p->airPhase = 0;
      Sound(p, 3);
      Anim(p, 6, 0.1f);
      break;
    case 5:
      if (p->heldWeapon) WRENCH_PlaySwingSound(p->heldWeapon);
      if (PLAYER_PlayAnim(p, 12, 0, 1, 0.1f, 0.4f)) PLAYER_SetAnimRate(p, 1.333f);
      if (p->heldWeapon && MOBY_GetCurrentAnimId(p->heldWeapon) != 3) MOBY_SnapMobyAnim(p->heldWeapon, 3, 0.0f);
      break;
    case 6: Anim(p, 26, 0.05f); break;
    case 7: Anim(p, 18, 0.15f); break;
    case 8:
      p->airPhase = 1;
      g.jumpVel = VEC4{up.x * kHurtLaunch, up.y * kHurtLaunch, up.z * kHurtLaunch, 0.0f};
      Anim(p, 19, 0.15f);
      break;
    case 9: {
      MATRIX3 frame;
      CAM_GetFollowFrame(&frame);
      PLAYER_EnterFirstPerson(p, &frame);
      break;
    }
    case 10: {
      Anim(p, 92, 0.05f);
      const VEC3 r1 = Xyz(p->matrix.row[1]), v = Xyz(p->velocity);
      const VEC3 kept = V3Sub(v, V3Scale(r1, V3Dot(v, r1)));
      p->velocity = VEC4{kept.x, kept.y, kept.z, p->velocity.w};
      break;
    }
    default: break;
  }
  p->subState = uint16_t(g.request);
  p->prevSubState = int16_t(g.request);
}

}  // namespace

void MAGNA_CheckWeaponAction(Player* p) {
  Moby* held = ReadyWeapon(p);
  if (!held) return;
  const int32_t kind = WEAPON_GetHoldKind(p->weapon.current);
  if (kind == 2 && held->state == 4) {
    // Walking on, the shot is an upper-body overlay; standing, the whole body takes the pose.
    if (p->subState == 1 && p->currentAnim != 26) PLAYER_SetOverlayAnim(p, 25, PLAYER_OVERLAY_NONE, p->overlay.boneSet);
    else MAGNA_Block(p).request = 6;
    // Clearing the state uses the shot up. Left at 4, it would ask for the pose again on the next
    // step.
    if (held->state >= 4 && held->state <= 253) held->state = 0;
  } else if (kind == 6 && held->state == 11) {
    // The weapon's state is left alone here, because sub-state 10 lasts as long as it reads 11.
    MAGNA_Block(p).request = 10;
  }
}

// v is the speed along the up axis, negative towards the surface, and the result is in seconds.
// Both limits fall to the harder side: -0.38 gives the long lock and -0.156 the short one.
float MAGNA_LandingImpact(float v) { return v <= -0.38f ? 0.116669f : v > -0.156f ? 0.0f : 0.050000995f; }

void MAGNA_EnterState(Player* p) {
  GripbootsBlock& g = MAGNA_Block(p);
  p->subState = 0;
  g.request = 0;
  p->prevSubState = 0;
  Anim(p, 0, 0.125f);
  // Without this the first step would count the way from wherever the mode was last used.
  g.lastPos = p->matrix.row[3];
  g.moved = 0.0f;
  g.jumpVel = VEC4{0.0f, 0.0f, 0.0f, 0.0f};
}

void MAGNA_UpdateState(Player* p) {
  static const Signature kGrip = SIG_CalcCaseInsensitiveSignature("gripboots");
  if (!p->armor[4]) {
    PLAYER_SetArmor(p, 4, kGrip);
    PLAYER_SetArmor(p, 5, kGrip);
  }
  Update(p);
  // Runs after the sub-state has moved the hero, so walls have the last word on his position
  // before the matrix is copied to the moby.
  PushOut(p, kPushHeight, kPushRadius);
  MOTION_Spring(&p->speed.value, &p->speed.velocity, p->speed.target, p->speed.k, p->speed.d, p->speed.maxSpeed);
  PLAYER_CameraOnHero(p);
  // The matrix stands on the up axis along the heading.
  VEC3 f = Xyz(p->heading.value), r0, r1;
  const VEC3 up = Up(p), side{1.0f, 0.0f, 0.0f};
  VEC_MakeBasis(&r0, &r1, &f, &up, &side);
  p->matrix.row[0] = VEC4{r0.x, r0.y, r0.z, 0.0f};
  p->matrix.row[1] = VEC4{r1.x, r1.y, r1.z, 0.0f};
  p->matrix.row[2] = VEC4{f.x, f.y, f.z, 0.0f};
  if (p->heroMoby) p->heroMoby->matrix = p->matrix;
  // After a fall-off the sub-state request is dropped, so no gripboots animation starts over the
  // fall.
  if (p->requestedState != 4) ApplySubState(p);
  GripbootsBlock& g = MAGNA_Block(p);
  const VEC4 now = p->heroMoby ? p->heroMoby->matrix.row[3] : p->matrix.row[3];
  VEC3 d = V3Sub(Xyz(now), Xyz(g.lastPos));
  // The part along the up axis is removed, so moved counts travel within the surface and a
  // straight jump adds nothing.
  d = V3Sub(d, V3Scale(up, V3Dot(d, up)));
  g.moved = std::sqrt(V3LenSq(d));
  g.lastPos = now;
}

void MAGNA_ExitState(Player* p) {
  if (p->subState == 9) PLAYER_ExitFirstPerson(p, 0);
  if (PLAYER_HasSpecialBoots(p)) Gadwick_ApplyLoadout(p, 0, 1);
  p->upSpring.target = VEC4{0.0f, 1.0f, 0.0f, 0.0f};
}

void MAGNA_OnDamage(Player* p) {
  GripbootsBlock& g = MAGNA_Block(p);
  // This only leaves a request; the knock-back begins when the next update applies it. A hit in
  // the first-person view just flashes and keeps the view open.
  if (p->subState == 2 || p->subState == 3) g.request = 8;
  else if (p->subState == 9) PLAYER_StartHitFlash(p);
  else g.request = 7;
}

int32_t PLAYER_CameraOnHero(Player* p) {
  if (p != &heroObject) return 0;
  CAM_SetFollowDistance(10, 0, 5.0f, 1.0f);
  CAM_SetFollowHeight(10, 0, 0.0f, 1.0f);
  CAM_SetFollowPitch(10, 0, -0.3f, 1.0f);
  CAM_SetFollowLookHeight(10, 2, 0.2f, 1.0f);
  // MAGNA_UpdateState calls this before it rebuilds the matrix, so the camera gets the up row of
  // the step before.
  const VEC3 up = p->heroMoby ? Xyz(p->heroMoby->matrix.row[1]) : Xyz(p->matrix.row[1]);
  CAM_SetFollowUp(&up, 0);
  CAM_SetFollowDistanceScales(0.8f, 0.5f);
  return 1;
}
