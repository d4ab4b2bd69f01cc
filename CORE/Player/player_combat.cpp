// The wrench combo (9, 10, 11) and the wrench throw (36); the weapon action states the held
// weapon's moby asks for through its state byte (23, 30, 56, 61, 62, 72); the stance overlay the
// upper body plays while a weapon is held.
#include <cmath>

#include "CORE/Player/WrenchShared.h"
#include "CORE/Player/player.h"
#include "CORE/Player/weapon.h"
#include "ENGINE/moby.h"
#include "ENGINE/moby_services.h"
#include "ENGINE/motion.h"
#include "MOBYS/Tethershot/Tethershot.h"

namespace {

constexpr uint32_t kSquare = 0x8000, kCircle = 0x2000;
// A bit of p->flags, not of the pad words. It remembers a Square press made early in the window
// until the swing may chain.
constexpr uint32_t kComboPressed = 0x8000000u;
constexpr float kDeg = 3.14159265f / 180.0f;

float AnimTime(const Player* p) { return p->heroMoby ? MOBY_GetAnimTime(p->heroMoby) : 0.0f; }
bool Wrench(const Player* p) { return p->weapon.current == 1; }
bool WrenchReady(const Player* p) { return p->heldWeapon && p->weapon.ready && Wrench(p); }
bool WeaponReady(const Player* p) { return p->heldWeapon && p->weapon.ready && !Wrench(p); }
int32_t HoldKind(const Player* p) { return WEAPON_GetHoldKind(p->weapon.current); }
// 254 stands for no held moby. It matches no row of the handshake table and lies outside the range
// Consume clears.
int32_t HeldState(const Player* p) { return p->heldWeapon ? p->heldWeapon->state : 254; }
// Answers the held moby by setting its state byte back to 0. Only 4 to 253 count as requests; 0 to
// 3 and the top two values stay as they are.
void Consume(Player* p) {
  if (p->heldWeapon && p->heldWeapon->state >= 4 && p->heldWeapon->state <= 253) p->heldWeapon->state = 0;
}

// kScale stiffens the spring for this one step and leaves p->speed.k unchanged.
void SpeedStep(Player* p, float target, float kScale) {
  p->speed.target = target;
  MOTION_Spring(&p->speed.value, &p->speed.velocity, p->speed.target, p->speed.k * kScale, p->speed.d,
                p->speed.maxSpeed);
}
void Steer(Player* p) {
  p->heading.k = 0.15f;
  PLAYER_SteerAndSpeed(p);
}
// True when the state is running or already asked for, so the stance code does not also answer a
// shot that the state will handle.
bool Requested(const Player* p, int32_t s) { return p->state == s || p->requestedState == s; }

// All times are animation times of the swing. A press counts between windowStart and windowEnd,
// the chain happens only past after, and next is -1 when no swing follows.
struct Swing {
  float steerEnd, slowEnd, windowStart, windowEnd, after;
  int32_t next;
};
// The windows of the three swings (the last has none).
constexpr Swing kSwings[3] = {
    {0.4f, 0.6666667f, 0.7f, 1.0666667f, 0.8f, 10},
    {0.26666668f, 0.53333336f, 0.33333334f, 0.9f, 0.6666667f, 11},
    {0.16666667f, 0.6f, -1.0f, -1.0f, 0.0f, -1},
};

}  // namespace

// Valid only in states 9, 10 and 11, since the state minus 9 indexes kSwings.
void PLAYER_UpdateSwing(Player* p) {
  const int32_t s = p->state;
  const Swing& w = kSwings[s - 9];
  const float t = AnimTime(p);
  if (s == 9) {
    if (WrenchReady(p)) {
      if (p->weapon.fallback != 1) WRENCH_PlaySwingSound(p->heldWeapon);
      if (MOBY_GetCurrentAnimId(p->heldWeapon) != 3 && !MOBY_HasSecondaryAnim(p->heldWeapon))
        MOBY_SnapMobyAnim(p->heldWeapon, 3, 0.0f);
    }
  } else if (!p->comboHitDone && t > (s == 10 ? 0.06666667f : 0.2f)) {
    // Set even when no moby is held, so the wrench's animation is restarted at most once per
    // swing.
    p->comboHitDone = 1;
    if (p->heldWeapon) MOBY_SnapMobyAnim(p->heldWeapon, 3, 0.0f);
  }
  if (t < w.steerEnd) Steer(p);
  // The speed aims at 0.08 only between steerEnd and slowEnd. Before and after that it is pulled
  // to 0 with 1.5 times the stiffness.
  if (t >= w.steerEnd && t < w.slowEnd) SpeedStep(p, 0.08f, 1.0f);
  else SpeedStep(p, 0.0f, 1.5f);
  PLAYER_MoveAlongHeading(p);
  PLAYER_GroundProbe(p, true);
  if (w.next >= 0 && t >= w.windowStart && t <= w.windowEnd) {
    if (p->padPressed & kSquare) p->flags |= kComboPressed;
    // In swing 10 a press at 0.4 is remembered and starts swing 11 once t passes 0.6666667. The
    // return keeps the animation-done test below from replacing that request with 0.
    if ((p->flags & kComboPressed) && t > w.after) {
      p->requestedState = int16_t(w.next);
      return;
    }
  }
  if (PLAYER_IsAnimDone(p, 0)) p->requestedState = 0;
}

void PLAYER_UpdateWrenchThrow(Player* p) {
  const float t = AnimTime(p);
  // Until this time the throw only probes the ground; afterwards the hero can steer, act and walk
  // off. If the animation is also done, the request for 0 below wins over the walking request.
  if (t >= 1.1666666f) {
    PLAYER_SteerAndSpeed(p);
    PLAYER_ActionRequests(p, true, false);
    if (p->speed.target > 0.01f) p->requestedState = 2;
    PLAYER_SetAnimRate(p, 1.0f);
  }
  if (PLAYER_IsAnimDone(p, 0)) p->requestedState = 0;
  PLAYER_GroundProbe(p, false);
}

void PLAYER_UpdateWeaponAction(Player* p) {
  const int32_t s = p->state;
  switch (s) {
    case 23:
    case 30:
    case 56:
    case 62: {
      // Copied before PLAYER_SteerAndSpeed so that this pass's steering can be undone. It is put
      // back when the hero starts to strafe (52) and when he walks out of 56 or 62, which keeps
      // the old facing.
      MotionVecSpring kept = p->heading;
      PLAYER_SteerAndSpeed(p);
      PLAYER_ActionRequests(p, false, false);
      if (p->moveAmount > 0.0f) {
        if (PLAYER_PullBack(p) && !Wrench(p)) {
          p->requestedState = 52;
          p->headingSnapCount = 0.0f;
          p->heading = kept;
        } else {
          p->requestedState = 2;
          if (s == 56 || s == 62) p->heading = kept;
        }
      }
      bool end = false;
      if (s == 23) end = PLAYER_IsAnimDone(p, 1);
      else if (s == 30 || s == 56) end = PLAYER_IsAnimDone(p, 0);
      else end = (p->heldWeapon && !(p->padHeld & kCircle)) || WEAPON_CheckAmmo(p) == 0 || p->weapon.current != 10;
      // Tested after the movement requests, so a finished action goes to 0 even if the stick asked
      // for 2 or 52 in the same pass.
      if (end) {
        p->requestedState = 0;
        PLAYER_PlayAnim(p, 0, 0, 1, 0.2f, 0.0f);
      }
      if (s == 23 || s == 30) PLAYER_GroundProbe(p, true);
      break;
    }
    case 61:
      PLAYER_SteerAndSpeed(p);
      PLAYER_ActionRequests(p, false, false);
      if (p->speed.target != 0.0f) p->requestedState = 2;
      // The handshake leaves state byte 10 in place for this action, so the state lasts as long as
      // the held moby keeps that value.
      if (p->heldWeapon && p->heldWeapon->state != 10) {
        p->requestedState = 0;
        PLAYER_PlayAnim(p, 0, 0, 1, 0.2f, 0.0f);
      }
      if (PLAYER_IsPlayer(p)) {
        float floorY = 0.0f, surfaceY = 0.0f;
        int32_t kind = 0;
        // No floor within the probe replaces whatever was requested above with 2. Otherwise the
        // hero's height follows the floor through the spring rather than jumping to it.
        if (PLAYER_ProbeFloor(p, &floorY, &surfaceY, &kind, &p->slideDir, 0.5f, 0.75f) == PROBE_NONE) {
          p->requestedState = 2;
        } else {
          p->groundHeight.target = floorY;
          MOTION_Spring(&p->groundHeight.value, &p->groundHeight.velocity, p->groundHeight.target, p->groundHeight.k,
                        p->groundHeight.d, p->groundHeight.maxSpeed);
          p->matrix.row[3].y = p->groundHeight.value;
        }
      }
      break;
    case 72:
      if (p->flags & PF_FREELOOK) PLAYER_TurnHeading(p);
      if (!p->heldWeapon || p->heldWeapon->state != 11) p->requestedState = 0;
      PLAYER_GroundProbe(p, true);
      break;
    default: break;
  }
}

// Every matching row writes its request; a later one replaces an earlier one. The last row
// (the VeruvEvizez stance, 72) is PLAYER_ActionRequests' own, since the turn states test it too.
void PLAYER_WeaponActionHandshake(Player* p) {
  // Kind and state byte are read once, so a Consume inside the loop does not change what the later
  // rows are compared with.
  const int32_t kind = HoldKind(p), held = HeldState(p);
  struct Row {
    int32_t kind, held, request;
    bool consume;
  };
  static constexpr Row kRows[] = {{2, 4, 23, true}, {3, 8, 56, true}, {3, 9, 62, true}, {4, 5, 30, true},
                                  {8, 10, 61, false}};
  for (const Row& r : kRows) {
    if (r.kind != kind || r.held != held) continue;
    p->requestedState = int16_t(r.request);
    if (r.consume) Consume(p);
  }
  if (kind == 7 && (p->padHeld & kCircle) && Tethershot_GetParam(p->heldWeapon) != nullptr) {
    p->requestedState = 37;
    p->weapon.requestFlags[0] = 1;  // no weapon request in this pass
  }
}

// Two timers delay the stance: one before overlay 76 is raised for kinds 3 and 6, one before
// overlay 0 returns for the others. Each branch refills the timer it does not count, so switching
// weapons starts the wait over.
void PLAYER_UpdateWeaponStance(Player* p) {
  const int32_t kind = HoldKind(p);
  PlayerOverlay& o = p->overlay;
  if (!p->heldWeapon) {
    p->stanceRaiseTimer = p->stanceLowerTimer = 10.0f;
  } else if (kind == 3 || kind == 6) {
    p->stanceLowerTimer = 10.0f;
    if (p->stanceRaiseTimer != 0.0f) {
      // Kind 3 counts in frames and kind 6 in calls: with frameScale 2 the wait of 10 takes 5
      // calls for kind 3 and 10 for kind 6. The clamp makes the timer land on exactly 0, which the
      // test above relies on.
      p->stanceRaiseTimer = std::fmax(p->stanceRaiseTimer - (kind == 3 ? p->frameScale : 1.0f), 0.0f);
      PLAYER_SetOverlayAnim(p, PLAYER_OVERLAY_NONE, PLAYER_OVERLAY_NONE, 52);
    } else if (o.boneSet == 52 || o.anim != 76 || !o.active) {
      PLAYER_SetOverlayAnim(p, 76, PLAYER_OVERLAY_NONE, 2);
    }
  } else if (o.active && o.boneSet != 2) {
    p->stanceRaiseTimer = p->stanceLowerTimer = 10.0f;
  } else {
    p->stanceRaiseTimer = 10.0f;
    if (p->stanceLowerTimer == 0.0f) {
      PLAYER_SetOverlayAnim(p, 0, PLAYER_OVERLAY_NONE, 52);
    } else {
      p->stanceLowerTimer = std::fmax(p->stanceLowerTimer - p->frameScale, 0.0f);
      PLAYER_SetOverlayAnim(p, PLAYER_OVERLAY_NONE, PLAYER_OVERLAY_NONE, 52);
    }
  }
  const bool ready = WeaponReady(p);
  if (p->state == 1 && ready && (kind == 2 || kind == 3)) {
    if (kind == 3) {
      PLAYER_SetOverlayAnim(p, 76, PLAYER_OVERLAY_NONE, 2);
      p->torsoTurn.target = -5.0f * kDeg;
    } else {
      PLAYER_SetOverlayAnim(p, 91, PLAYER_OVERLAY_NONE, 52);
      p->torsoTurn.target = (p->weapon.current == 13 ? 45.0f : 30.0f) * kDeg;
    }
  } else {
    // Only the target is written here; PLAYER_BoneCallback moves the torso toward it.
    p->torsoTurn.target = 0.0f;
  }
  if (!ready) return;
  const int32_t held = HeldState(p);
  if (kind == 2 && held == 4 && !Requested(p, 23)) {
    // Returns without consuming, so state byte 4 is still there for a later pass.
    if (p->currentAnim == 25) return;
    if (p->currentAnim != 26) {
      // The kick is put straight into the value with no velocity, and the spring in
      // PLAYER_BoneCallback then carries the torso back toward its target. While animation 26
      // plays, the shot is consumed without a kick.
      p->torsoRecoil.value = 50.0f * kDeg;
      p->torsoRecoil.velocity = 0.0f;
    }
    Consume(p);
  } else if (kind == 3 && (held == 8 || held == 9) && !Requested(p, 56) && p->currentAnim != 72) {
    Consume(p);
  } else if (kind == 4 && held == 5 && !Requested(p, 30) && p->currentAnim != 39) {
    PLAYER_SetOverlayAnim(p, 40, 0, 52);
    Consume(p);
  } else if (kind == 8) {
    if (held == 10) {
      if (p->currentAnim != 78 && !Requested(p, 61) && o.anim != 78) PLAYER_SetOverlayAnim(p, 78, PLAYER_OVERLAY_NONE, 52);
    } else if (o.anim == 78) {
      PLAYER_SetOverlayAnim(p, PLAYER_OVERLAY_NONE, PLAYER_OVERLAY_NONE, 52);
    }
  }
}
