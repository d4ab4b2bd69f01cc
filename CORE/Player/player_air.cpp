// The hero in the air: the jump, strafe jump and sprout bounce, falling, the double jump, the
// Rotorpack long jump, hover and hover jump, the air wrench attack and the wall jump, with the
// tests that lead from one air state to another. Speeds and accelerations are per update pass
// (two a frame); every air state ends through the landing test of the floor probe.
#include <cmath>

#include "SHARED/maths.h"
#include "CORE/Player/weapon.h"
#include "CORE/Player/weapon_select.h"
#include "CORE/Player/hookshot.h"
#include "CORE/Player/player.h"
#include "ENGINE/coll_query.h"
#include "ENGINE/follow_camera.h"
#include "ENGINE/moby.h"
#include "ENGINE/moby_services.h"
#include "ENGINE/sound/sound.h"
#include "MOBYS/Tethershot/Tethershot.h"
#include "SHARED/matrix.h"

// Cap on p->jumpLift while Cross is held; PLAYER_UpdateJumpHold clamps to it and PLAYER_InitTuning
// writes the same 0.007 again.
float PLAYER_JumpLiftLimit = 0.012f - 0.005f;

namespace {

constexpr uint32_t kCross = 0x4000, kSquare = 0x8000, kCircle = 0x2000;
// Any one of these flags is enough to refuse an attack started with Square.
constexpr uint32_t kActionsBlocked = PF_NO_HOLD_WEAPON | 0x10000000u | 0x2000000u;
// Squared length, so vectors shorter than about 0.0005 count as having no direction and are not
// normalised.
constexpr float kMinLenSq = 0x1p-22f;
// Lowest vertical speed per pass that the long jump and the hover jump may set.
constexpr float kFallFloor = -0.38f;

VEC3 Xyz(const VEC4& v) { return VEC3{v.x, v.y, v.z}; }

// Drops the height and scales the rest to length 1: (3, 5, 4) gives (0.6, 0, 0.8). A nearly
// vertical input has no flat direction; the result is then false and *out holds the short vector
// unscaled, which avoids a division by zero.
bool FlatUnit(VEC3* out, const VEC3& v) {
  VEC3 f{v.x, 0.0f, v.z};
  float l2 = V3LenSq(f);
  *out = l2 >= kMinLenSq ? V3Scale(f, 1.0f / std::sqrt(l2)) : f;
  return l2 >= kMinLenSq;
}

bool Pressed(const Player* p, uint32_t b) { return (p->padPressed & b) != 0; }
bool Held(const Player* p, uint32_t b) { return (p->padHeld & b) != 0; }

// kScale stiffens the spring for this one call; the stored p->speed.k is left as it is.
void SpringSpeed(Player* p, float kScale = 1.0f) {
  MOTION_Spring(&p->speed.value, &p->speed.velocity, p->speed.target, p->speed.k * kScale, p->speed.d,
                p->speed.maxSpeed);
}

// jumpLift is added to gravity for this step and p->gravity stays unchanged, so whatever raises or
// decays the lift shapes the arc from the next pass on.
void GravityStep(Player* p) {
  PLAYER_ApplyGravity(p, p->gravity + p->jumpLift);
  PLAYER_CheckApex(p);
}

void FallingMark(Player* p) {
  if (p->airPhase == 2) p->flags |= 0x40u;
}

void SteerAndMove(Player* p) {
  PLAYER_SteerAndSpeed(p);
  PLAYER_MoveAlongHeading(p);
}

// The state of a heading spring without its parameters.
void CopyHeadingState(MotionVecSpring* dst, const MotionVecSpring& src) {
  // dst keeps its own stiffness and other parameters, so a swapped direction still turns with the
  // tuning already in p->heading.
  dst->value = src.value;
  dst->target = src.target;
  dst->velocity = src.velocity;
}

// Free-look in the air: the hero moves along the saved jump direction while it turns to face the
// camera direction.
struct FacingSwap {
  bool on = false;
  // The whole heading spring, parameters included; it is filled in only when on is true.
  MotionVecSpring keep{};
};

// State 53 swaps whichever way the saved direction points. The other listed states swap only if it
// lies more than 90 degrees from row[2] of the input frame: a saved -z against a +z row gives a
// dot product of -1 and swaps, while +z does not. Weapon 1 keeps the ordinary facing.
bool SwapWanted(const Player* p) {
  if (!(p->flags & PF_FREELOOK) || (p->flags & PF_NO_ROTOR_JUMP) || p->weapon.current == 1) return false;
  switch (p->state) {
    case 53: return true;
    case 3:
    case 71:
    case 4:
    case 6: return V3Dot(Xyz(p->headingBackup.value), Xyz(p->inputFrame.row[2])) < 0.0f;
    default: return false;
  }
}

// Call before steering and pair with SwapAfter. With the swap on, p->heading holds the saved
// direction, so the steering and movement in between act on that. With it off, the backup is
// refreshed instead, so a later swap starts from the latest heading.
FacingSwap SwapBefore(Player* p) {
  FacingSwap s;
  s.on = SwapWanted(p);
  if (s.on) {
    s.keep = p->heading;
    CopyHeadingState(&p->heading, p->headingBackup);
  } else {
    CopyHeadingState(&p->headingBackup, p->heading);
  }
  return s;
}

void SwapAfter(Player* p, const FacingSwap& s) {
  if (!s.on) return;
  // The steered direction goes back to the backup before the facing is restored; in the other
  // order this pass's steering would be lost.
  CopyHeadingState(&p->headingBackup, p->heading);
  p->heading = s.keep;
  if (p->state != 53) p->heading.k = 0.05f;
  VEC3 f;
  FlatUnit(&f, Xyz(p->inputFrame.row[2]));
  p->heading.target = VEC4{f.x, 0.0f, f.z, p->heading.target.w};
  p->turnAmount = 1.0f;
  // The turn made during the steering went into the saved direction, so the restored facing needs
  // a turn of its own.
  PLAYER_TurnHeading(p);
}

bool AnimDone(Player* p) { return PLAYER_IsAnimDone(p, 0); }
// Without a moby the time reads 0, which holds state 16 in its wind-up and the wall jump in its
// pull.
float AnimTime(const Player* p) { return p->heroMoby ? MOBY_GetAnimTime(p->heroMoby) : 0.0f; }

// While rising (phase 1) a non-zero window stays open and costs nothing. While falling (phase 2)
// each call spends one, so the window counts passes of the fall. Any other phase is refused.
bool AirWindowOpen(Player* p, int32_t* window) {
  if (*window == 0) return false;
  if (p->airPhase == 1) return true;
  if (p->airPhase == 2) return PLAYER_ConsumeWindow(window);
  return false;
}

}  // namespace

// A window of 15 gives 15 true results and then false; it does not go below zero here.
bool PLAYER_ConsumeWindow(int32_t* window) {
  if (*window <= 0) return false;
  *window -= 1;
  return true;
}

// The press is looked at before the count drops, so with one frame left a jump is still granted.
bool PLAYER_TryCoyoteJump(Player* p) {
  if (p->coyoteFrames <= 0) return false;
  if (Pressed(p, kCross)) {
    p->requestedState = 3;
    // Use up the press so that the double jump test cannot read the same one again.
    p->padPressed &= ~kCross;
    return true;
  }
  p->coyoteFrames -= 1;
  return false;
}

// Casts two probes along the heading, one from the hero's position and one 0.75 above it. Both
// must hit within 0.75 and return the same normal, so the hero only jumps off one flat, upright
// piece of wall.
bool PLAYER_TryWallJump(Player* p) {
  if (!(p->flags & PF_FIRE_POSE) || !Pressed(p, kCross)) return false;
  VEC3 pos = Xyz(p->matrix.row[3]);
  VEC3 dir = Xyz(p->heading.value);
  VEC3 upper{pos.x, pos.y + 0.75f, pos.z};
  float d = 0.0f;
  CollisionResult r{};
  if (!COLL_LosQuery(&d, &r, &upper, &dir, 0x838, 0, 0, 0.75f)) return false;
  if (r.polyFlags & (0x1 | 0x80)) return false;
  // 0.03 allows a lean of under two degrees from upright.
  if (std::fabs(r.normal.y) > 0.03f) return false;
  // Written before the remaining tests, so the value belongs to a wall jump only when this
  // function returns true.
  p->wallNormal = VEC4{r.normal.x, r.normal.y, r.normal.z, 0.0f};
  const VEC4& fwd = p->matrix.row[2];
  // -0.866 is the cosine of 150 degrees: the body must face the wall to within 30 degrees. Turned
  // by 20 degrees the dot product is -0.94 and passes; by 40 degrees it is -0.77 and is refused.
  if (r.normal.x * fwd.x + r.normal.z * fwd.z > -0.866f) return false;
  CollisionResult lower{};
  float dl = 0.0f;
  if (!COLL_LosQuery(&dl, &lower, &pos, &dir, 0x838, 0, 0, 0.75f)) return false;
  if (std::fabs(lower.normal.x - r.normal.x) > 0.001f || std::fabs(lower.normal.y - r.normal.y) > 0.001f ||
      std::fabs(lower.normal.z - r.normal.z) > 0.001f)
    return false;
  // The lower probe's distance gives the wall point at the hero's own height, the end of the pull
  // in PLAYER_UpdateWallJump.
  p->wallJumpTarget = V3Add(pos, V3Scale(dir, dl));
  p->wallJumpStart = p->matrix.row[3];
  p->requestedState = 58;
  return true;
}

bool PLAYER_TryDoubleJump(Player* p) {
  if (p->doubleJumpWindow == 0) return false;
  if (p->weapon.current == 12 && p->heldWeapon && p->heldWeapon->state == 1) return false;
  // Runs before the button test on purpose: in a fall the window must shrink on passes without a
  // press too.
  if (!AirWindowOpen(p, &p->doubleJumpWindow)) return false;
  if (!Pressed(p, kCross)) return false;
  p->requestedState = 6;
  // The jump and fall updates return as soon as this succeeds, so this pass's movement has to
  // happen here.
  PLAYER_MoveAlongHeading(p);
  return true;
}

bool PLAYER_TryAirAttack(Player* p) {
  if (!AirWindowOpen(p, &p->airAttackWindow)) return false;
  if (!Pressed(p, kSquare) || (p->flags & kActionsBlocked)) return false;
  // The attack is made with weapon 1, so the switch is requested together with the state.
  WEAPON_RequestSwitch(p, 1);
  p->requestedState = 16;
  PLAYER_MoveAlongHeading(p);
  return true;
}

// Hover waits until the double jump window and the coyote time are both spent, so holding Cross
// cannot take the place of those jumps.
bool PLAYER_TryRotorpackHover(Player* p) {
  if (p->airPhase != 2 || p->doubleJumpWindow > 0 || p->coyoteFrames > 0) return false;
  // Counts down whether or not Cross is held. A delay of 5 lets the fifth call through, and after
  // that hover can begin on any later pass of the fall.
  p->hoverDelay -= 1;
  if (p->hoverDelay > 0) return false;
  if ((p->flags & PF_NO_ROTOR_JUMP) || !Held(p, kCross) || !p->rotorpack) return false;
  p->requestedState = 15;
  return true;
}

// Requests a weapon, not a state, so the callers ignore the result and carry on with their own air
// movement.
bool PLAYER_TryAirHookshot(Player* p) {
  if (p->airPhase == 0 || !PLAYER_IsPlayer(p) || !Held(p, kCircle) || p->weapon.current == 16) return false;
  if (!HOOKSHOT_FindTarget(p, 0)) return false;
  WEAPON_RequestTethershot(p);
  return true;
}

void PLAYER_UpdateJumpHold(Player* p) {
  if (p->airPhase != 1) return;
  if (Held(p, kCross)) {
    // Starting from a delay of 5, four passes add nothing, the fifth gives 0.002, and the next
    // ones 0.004, 0.006 and then the cap of 0.007.
    p->jumpHoldDelay -= 1;
    if (p->jumpHoldDelay <= 0) p->jumpLift = std::fmin(p->jumpLift + 0.002f, PLAYER_JumpLiftLimit);
  } else {
    // Puts the lift out of reach for the rest of this jump, so pressing Cross again adds no
    // height.
    p->jumpHoldDelay = 10000;
  }
}

void PLAYER_DecayJumpLift(Player* p) {
  if (p->airPhase != 2 || p->jumpLift <= 0.0f) return;
  // Removes the lift in small steps rather than at once: a full 0.007 is gone after seven falling
  // passes.
  p->jumpLift = std::fmax(p->jumpLift - 0.001f, 0.0f);
}

void PLAYER_AirWeaponPose(Player* p, bool allowDraw) {
  if (allowDraw && !p->heldWeapon && Held(p, kCircle)) {
    PLAYER_ShowWeapon(p, true);
  } else if (heroSounds[6] && p->heldWeapon && Pressed(p, kCircle) && WEAPON_HasAmmoFlag(p->weapon.current, -1) &&
             WEAPON_CheckAmmo(p) == 0) {
    GDE_Sound* s = heroSounds[6];
    MOBY_PlaySound(p->heldWeapon, s, nullptr, 0, 0, 0, 0, 0, s->volume, s->nearDist, s->farDist, s->pitch);
  }
  if (allowDraw && p->heldWeapon && p->weapon.ready && p->weapon.current != 1 &&
      WEAPON_GetHoldKind(p->weapon.current) == 7 && Held(p, kCircle)) {
    Moby* anchor = Tethershot_GetParam(p->heldWeapon);
    if (anchor && HOOKSHOT_StartRope(p, anchor)) p->weapon.requestFlags[0] = 1;  // no weapon request in this pass
  }
}

// ---- The air states ------------------------------------------------------------------------------

void PLAYER_UpdateJump(Player* p) {
  if (p->state == 71) CAM_SetFollowLookHeightZero(20, 0, 1.0f);
  GravityStep(p);
  FallingMark(p);
  // The wall jump is tried first, so a Cross press at a suitable wall is not spent on the double
  // jump.
  if (PLAYER_TryWallJump(p) || PLAYER_TryDoubleJump(p)) return;
  PLAYER_TryAirHookshot(p);
  if (PLAYER_TryAirAttack(p)) return;
  PLAYER_UpdateJumpHold(p);
  FacingSwap swap = SwapBefore(p);
  SteerAndMove(p);
  // On this count the heading jumps straight to its target. Its velocity is cleared as well, or
  // the spring would carry it past.
  if (p->headingSnapCount == 1.0f) {
    p->heading.value = VEC4{p->heading.target.x, p->heading.target.y, p->heading.target.z, p->heading.value.w};
    p->heading.velocity = VEC4{0, 0, 0, 0};
  }
  SwapAfter(p, swap);
  if (AnimDone(p) || p->velocity.y < 0.0f) p->requestedState = 4;
}

void PLAYER_UpdateFall(Player* p) {
  GravityStep(p);
  PLAYER_DecayJumpLift(p);
  // The coyote jump comes first: a press just after leaving an edge gives the ordinary jump of
  // state 3 and leaves the double jump unused.
  if (PLAYER_TryCoyoteJump(p) || PLAYER_TryWallJump(p) || PLAYER_TryDoubleJump(p)) return;
  PLAYER_TryAirHookshot(p);
  if (PLAYER_TryAirAttack(p)) return;
  if ((p->flags & PF_ANY_DROP) && PLAYER_JumpFallCheckLanding(p)) return;
  PLAYER_TryRotorpackHover(p);
  PLAYER_AirWeaponPose(p, true);
  if (Pressed(p, kSquare) && !(p->flags & kActionsBlocked)) p->requestedState = 16;
  FacingSwap swap = SwapBefore(p);
  // State 64 steers straight from the stick. With the stick centred the old target stays and the
  // turn amount is zero.
  if (p->state == 64) {
    if (p->moveAmount != 0.0f) p->heading.target = p->moveDir;
    p->turnAmount = p->moveAmount;
    PLAYER_TurnHeading(p);
    SpringSpeed(p);
  } else {
    PLAYER_SteerAndSpeed(p);
  }
  PLAYER_MoveAlongHeading(p);
  SwapAfter(p, swap);
  PLAYER_JumpFallCheckLanding(p);
  // Tested last, so a fall that has lasted too long replaces any state requested earlier in the
  // pass.
  if (p->stateTime > 240.0f) p->requestedState = 45;
}

void PLAYER_UpdateDoubleJump(Player* p) {
  GravityStep(p);
  FacingSwap swap = SwapBefore(p);
  PLAYER_TryAirHookshot(p);
  SteerAndMove(p);
  SwapAfter(p, swap);
  PLAYER_JumpFallCheckLanding(p);
  PLAYER_TryRotorpackHover(p);
  // -1 means that no state is requested. Any way out of the double jump clears the lift, so that
  // it does not carry over into the next state.
  if (PLAYER_TryAirAttack(p) || p->requestedState != -1) {
    p->jumpLift = 0.0f;
  } else if (AnimDone(p)) {
    p->requestedState = 4;
    p->hoverDelay = 0;
    p->jumpLift = 0.0f;
  }
}

void PLAYER_UpdateLongJump(Player* p) {
  p->velocity.y += p->rotorGravity;
  // Makes gravity plus jumpLift equal rotorGravity, the sum GravityStep uses, so a following fall
  // can start with the same pull and let it decay.
  p->jumpLift = p->rotorGravity - p->gravity;
  p->velocity.y = std::fmax(p->velocity.y, kFallFloor);
  if (p->velocity.y < 0.0f) {
    // Set only on the pass where falling begins; repeating it would restart the countdown every
    // pass.
    if (p->airPhase != 2) p->hoverDelay = 5;
    p->airPhase = 2;
  }
  PLAYER_MoveAlongHeading(p);
  if (PLAYER_JumpFallCheckLanding(p)) return;
  PLAYER_TryAirHookshot(p);
  // Movement has already been done, so this speed takes effect on the next pass. The heading is
  // not steered in this state.
  p->speed.target = p->longJumpSpeed;
  SpringSpeed(p);
  if (AnimDone(p)) p->requestedState = 4;
}

void PLAYER_UpdateHover(Player* p) {
  // A fixed sink speed replaces gravity, so no falling speed builds up however long the hover
  // lasts.
  p->velocity.y = -0.02f;
  SteerAndMove(p);
  if (!Held(p, kCross)) {
    p->requestedState = 4;
    p->hoverDelay = 5;
    PLAYER_JumpFallCheckLanding(p);
  } else {
    PLAYER_TryAirHookshot(p);
    PLAYER_AirWeaponPose(p, true);
    PLAYER_JumpFallCheckLanding(p);
  }
}

// State 16 is the wind-up, 17 hangs until a landing is near, and the default branch is the slam.
void PLAYER_UpdateAirAttack(Player* p) {
  p->speed.target = 0.0f;
  SpringSpeed(p, 1.5f);
  // Plain gravity without jumpLift, so lift left over from the jump does not slow the attack.
  PLAYER_ApplyGravity(p, p->gravity);
  PLAYER_CheckApex(p);
  SteerAndMove(p);
  switch (p->state) {
    case 16:
      if (AnimTime(p) > 0.23333333f) {
        p->requestedState = 17;
        // Slows the animation to a tenth while the hero hangs; leaving state 17 sets it back to 1.
        PLAYER_SetAnimRate(p, 0.1f);
      }
      break;
    case 17:
      if (PLAYER_PredictLanding(p)) {
        p->requestedState = 18;
        PLAYER_SetAnimRate(p, 1.0f);
      }
      PLAYER_JumpFallCheckLanding(p);
      break;
    default:
      PLAYER_JumpFallCheckLanding(p);
      if (p->stateTime > 240.0f) p->requestedState = 45;
      // Must follow the landing test: it turns the ordinary landing, state 5, into the slam's own
      // landing, state 19.
      if (p->requestedState == 5) p->requestedState = 19;
      break;
  }
}

// The animation clock splits this in two: up to 0.2 seconds the hero is drawn to the wall point,
// after that he leaves along the wall normal.
void PLAYER_UpdateWallJump(Player* p) {
  float t = AnimTime(p);
  VEC4& pos = p->matrix.row[3];
  if (t <= 0.2f) {
    float r = t / 0.2f;
    const VEC4& a = p->wallJumpStart;
    const VEC3& b = p->wallJumpTarget;
    if (r <= 0.0001f) {
      pos.x = a.x, pos.y = a.y, pos.z = a.z;
    } else if (r >= 0.999f) {
      pos.x = b.x, pos.y = b.y, pos.z = b.z;
    } else {
      // Eases in and out: r of 0.25 gives 0.156, 0.5 gives 0.5.
      float s = r * r * (3.0f - 2.0f * r);
      pos.x = a.x + (b.x - a.x) * s;
      pos.y = a.y + (b.y - a.y) * s;
      pos.z = a.z + (b.z - a.z) * s;
    }
    const VEC4& n = p->wallNormal;
    p->heading.target = VEC4{-n.x, -n.y, -n.z, p->heading.target.w};
    p->speed.target = 0.13f;
    // Keep the head clear of what lies around the wall point.
    VEC3 centre{pos.x, pos.y + 0.75f, pos.z};
    VEC3 contact = centre;
    CollisionResult res{};
    const float radius = 0.2f + 0.4f;
    float d = COLL_RayQuery(&contact, &res, &centre, 0x68, 0, 0, radius);
    // A distance equal to the radius is taken as no contact.
    if (std::fabs(d - radius) > 0.0001f) {
      VEC3 away = V3Sub(centre, contact);
      float l2 = V3LenSq(away);
      VEC3 moved = l2 < kMinLenSq ? contact : V3Add(contact, V3Scale(away, radius / std::sqrt(l2)));
      VEC3 push = V3Sub(moved, centre);
      // The push moves the target, not the position, so it shows in the next pass's interpolation.
      // A contact 0.4 from the centre moves it by 0.2.
      p->wallJumpTarget.x += push.x;
      p->wallJumpTarget.z += push.z;
      if (res.kind == 2) p->wallJumpTarget.y += push.y;
    }
  } else {
    GravityStep(p);
    p->heading.target = p->wallNormal;
    p->speed.target = 0.13f;
    SpringSpeed(p);
    VEC3 n = Xyz(p->wallNormal);
    // Uses the normal, not the heading, because the heading is still turning round from the wall.
    PLAYER_MoveAlong(p, &n, p->speed.value);
    if (AnimDone(p)) {
      p->requestedState = 4;
      p->hoverDelay = 0;
      p->jumpLift = 0.0f;
    }
  }
  p->speed.k = 0.05f;
  p->turnAmount = 1.0f;
  PLAYER_TurnHeading(p);
  SpringSpeed(p);
}

void PLAYER_UpdateHoverJump(Player* p) {
  // The curve's tangent reaches a right angle at r of about 1.129 and grows without bound: an
  // animation that runs on past the hover's length keeps the value at its end.
  float r = std::fmin(p->hoverTime / p->hoverDuration, 1.0f);
  float f;
  // Sets the pace: the middle fifth of the hover runs through faster, and f makes the last part
  // stronger than the first.
  if (r <= 0.4f) {
    p->hoverTime += 0.95f / 30.0f;
    f = 0.8f;
  } else if (r <= 0.6f) {
    p->hoverTime += 1.7f / 30.0f;
    f = 1.0f;
  } else {
    p->hoverTime += 0.95f / 30.0f;
    f = 1.2f;
  }
  // Zero at the middle and rising to about 5.17 at both ends. The fabs is needed because the
  // tangent is negative in the first half, and a negative base with the power 1.5 gives NaN. Speed
  // starts near 0.224, turns to sinking at r of about 0.27, is -0.03 at the middle and climbs
  // again after about 0.73.
  float lift = std::pow(std::fabs(std::tan(1.248f * (2.0f * r - 1.0f))), 1.5f);
  p->velocity.y = std::fmax(0.03f * f * (2.0f * lift - 1.0f), kFallFloor);
  if (p->hoverTime >= p->hoverDuration) {
    if (p->airPhase != 2) p->hoverDelay = 12;
    p->airPhase = 2;
  }
  FallingMark(p);
  SteerAndMove(p);
  PLAYER_TryRotorpackHover(p);
  if (PLAYER_JumpFallCheckLanding(p)) return;
  PLAYER_TryAirHookshot(p);
  if (AnimDone(p)) p->requestedState = 4;
}

// Overwrites single fields of the shared tables, so values changed at run time return to these
// when it is called.
void PLAYER_InitTuning() {
  PLAYER_RunTable[0].topSpeed = PLAYER_WadeTable[0].topSpeed = PLAYER_StrafeTable[0].topSpeed = 0.0002f;
  PLAYER_RunTable[1].referenceSpeed = 0.008333f;
  PLAYER_RunTable[2].referenceSpeed = 0.08333f;
  PLAYER_WadeTable[1].referenceSpeed = 0.045f;
  PLAYER_StrafeTable[1].referenceSpeed = 0.04f;
  PLAYER_JumpLiftLimit = 0.012f - 0.005f;
}
