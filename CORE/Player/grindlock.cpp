// The hero's side of a grind-rail lock: the beam that carries the hero into the lock and out
// again (states 75 to 78), and the lock rail's set-up and end.
#include <cmath>

#include "CORE/Player/grind.h"
#include "CORE/Player/player.h"
#include "SHARED/maths.h"
#include "CORE/Player/firstperson.h"
#include "CORE/Player/ride.h"
#include "CORE/Player/weapon_select.h"
#include "EFFECTS/MobyGlow.h"
#include "ENGINE/controller.h"
#include "ENGINE/follow_camera.h"
#include "ENGINE/moby_services.h"
#include "ENGINE/rendereffect.h"
#include "MOBYS/Gadwick.h"
#include "MOBYS/GrindrailBomb/GrindrailBomb.h"
#include "MOBYS/GrindrailController/GrindrailController.h"
#include "MOBYS/GrindrailGate/GrindrailGate.h"
#include "MOBYS/GrindrailSwitch/GrindrailSwitch.h"
#include "MOBYS/ShrinkBeam/ShrinkBeam.h"

namespace {

// Runs the beam as a small state machine: GRINDLOCK_Enter prepares a state, GRINDLOCK_Update
// advances it, and GRINDLOCK_Exit tidies up. The beam's ends, size, scale and travel progress sit
// in the shared GRIND_LockBeam() block, so each state picks up where the last left off. State 75
// leads to 76 and 77 to 78 by writing requestedState, while 76 holds at the target until
// PLAYER_ReleaseGrindLock or PLAYER_EndGrindLockRide moves the hero on. The rail's camera and
// bloom settings live in GRIND_LockState(), filled on release and wound up by GRIND_EndLockRide.
constexpr VEC3 kBeamSize{0.75f, 1.4f, 0.75f};
constexpr int32_t kShrinkRay = 20;
const MobyGlowDesc kGlow = {110, 0.3f, 0.35f, 0x3355FF55, 3, 3, 0.05f, 0.125f, nullptr, 0};

// Reads three floats from a four-float matrix row: r = 1 serves as up and r = 2 as forward, while
// row 3 (elements 12 to 14) holds the position.
VEC3 Row(const Player* p, int r) { return {p->matrix.m[4 * r], p->matrix.m[4 * r + 1], p->matrix.m[4 * r + 2]}; }
VEC3 HeroPos(const Player* p) {
  const Moby* m = p->heroMoby;
  return m ? VEC3{m->matrix.m[12], m->matrix.m[13], m->matrix.m[14]}
           : VEC3{p->matrix.m[12], p->matrix.m[13], p->matrix.m[14]};
}

// The beam's ends and size at scale s from the base point.
void BeamAt(Player* p, const VEC3& base, float s) {
  // The start sits half of s above the base and the end lies s ahead of it. At s = 0.5 that is
  // 0.25 up, 0.5 forward, and a size of 0.375 by 0.7 by 0.375.
  GrindLockBeam* b = GRIND_LockBeam();
  const VEC3 up = Row(p, 1), fwd = Row(p, 2);
  b->lockBeamScale = s;
  b->lockBeamStart = {base.x + up.x * 0.5f * s, base.y + up.y * 0.5f * s, base.z + up.z * 0.5f * s};
  b->lockBeamEnd = {b->lockBeamStart.x + fwd.x * s, b->lockBeamStart.y + fwd.y * s, b->lockBeamStart.z + fwd.z * s};
  b->lockBeamSize = {kBeamSize.x * s, kBeamSize.y * s, kBeamSize.z * s};
}

// The ends and size are passed by address, so BeamAt must have filled them before this call.
void SpawnBeam(Player* p) {
  GrindLockBeam* b = GRIND_LockBeam();
  p->grindLock.lockBeam = ShrinkBeam_Spawn(&b->lockBeamEnd, &b->lockBeamStart, &b->lockBeamSize);
  MobyGlow_Start(p->heroMoby, &kGlow, nullptr);
}

void Shrink(Player* p) {
  GrindLockBeam* b = GRIND_LockBeam();
  CONTROLLER_SetEnabledMask(GRIND_LOCK_CHANNEL);
  // The timings below belong to animation 94, so if another one is playing, this update only snaps
  // to it and leaves the beam for the next.
  if (p->currentAnim != 94) {
    PLAYER_SnapAnim(p, 94, 0.0f);
    return;
  }
  if (PLAYER_IsAnimDone(p, 0)) {
    p->requestedState = 76;
    return;
  }
  const float t = p->heroMoby ? MOBY_GetAnimTime(p->heroMoby) : 0.0f;
  // The test for an existing beam keeps this to one spawn. The hero's position is saved at that
  // moment, and later frames shrink the beam around that fixed point.
  if (t > 0.73333335f && !p->grindLock.lockBeam && p->heroMoby) {
    b->lockSavedPos = HeroPos(p);
    BeamAt(p, b->lockSavedPos, 1.0f);
    SpawnBeam(p);
  } else if (t > 0.8f && t < 1.0666667f && p->grindLock.lockBeam) {
    // Scale falls from 1 at 0.8 to 0 at 1.0666667; at 0.9333333 it is 0.5.
    BeamAt(p, b->lockSavedPos, (1.0666667f - t) / 0.2666667f);
  }
}

void TravelIn(Player* p) {
  GrindLockBeam* b = GRIND_LockBeam();
  CONTROLLER_SetEnabledMask(GRIND_LOCK_CHANNEL);
  const float t = b->lockProgress;
  const VEC3 &from = b->lockSavedPos, &to = b->lockTarget;
  b->lockBeamStart.x = from.x * (1.0f - t) + to.x * t;
  b->lockBeamStart.z = from.z * (1.0f - t) + to.z * t;
  // Height uses an ease-out curve while x and z move linearly: at t = 0.5 the beam is halfway
  // across but already 75% of the way up or down to the target.
  b->lockBeamStart.y = from.y + (to.y - from.y) * (2.0f * t - t * t);
  const VEC3 up = Row(p, 1), fwd = Row(p, 2);
  // The scale is whatever Shrink last set through BeamAt, so the end keeps the same offset from
  // the start all the way.
  const float s = b->lockBeamScale;
  b->lockBeamEnd = {b->lockBeamStart.x + fwd.x * s + up.x * 0.5f * s, b->lockBeamStart.y + fwd.y * s + up.y * 0.5f * s,
                    b->lockBeamStart.z + fwd.z * s + up.z * 0.5f * s};
  // The clamp makes progress land on exactly 1.0, which PLAYER_InGrindLock tests with ==. Letting
  // it overshoot would make that test fail.
  b->lockProgress = std::fmin(1.0f, t + GRIND_LOCK_STEP);
}

void TravelOut(Player* p) {
  GrindLockBeam* b = GRIND_LockBeam();
  CONTROLLER_SetEnabledMask(GRIND_LOCK_CHANNEL);
  const float t = b->lockProgress;
  // The first update with a hero moby only creates the beam and returns, so progress stays at 0
  // until the next one.
  if (p->heroMoby && !p->grindLock.lockBeam) {
    b->lockSavedPos = HeroPos(p);
    BeamAt(p, b->lockSavedPos, 1.0f);
    b->lockBeamScale = 0.1f;
    b->lockBeamSize = {kBeamSize.x * 0.1f, kBeamSize.y * 0.1f, kBeamSize.z * 0.1f};
    SpawnBeam(p);
    return;
  }
  // Progress is not clamped here, unlike in TravelIn: it has to pass 1.0 before state 78 is
  // requested.
  if (t > 1.0f) {
    p->requestedState = 78;
    return;
  }
  if (p->grindLock.lockBeam) {
    // The roles are swapped from TravelIn: the beam leaves lockTarget and arrives at the hero's
    // saved position.
    const VEC3 &from = b->lockTarget, &to = b->lockSavedPos;
    b->lockBeamStart.x = from.x * (1.0f - t) + to.x * t;
    b->lockBeamStart.z = from.z * (1.0f - t) + to.z * t;
    const float u = 1.0f - t;
    // Height follows a smoothstep in the remaining fraction u, with both extremes pinned to the
    // exact end heights. At t = 0.75, u is 0.25 and about 0.156 of the height difference is left.
    b->lockBeamStart.y = u <= 0.0001f ? to.y : u >= 0.999f ? from.y : to.y + (from.y - to.y) * (3 * u * u - 2 * u * u * u);
  }
  b->lockProgress += GRIND_LOCK_STEP;
}

void Grow(Player* p) {
  GrindLockBeam* b = GRIND_LockBeam();
  if (PLAYER_IsAnimDone(p, 0)) {
    CONTROLLER_SetEnabledMask(2);
    PLAYER_RestoreLockWeapon(p);
    return;
  }
  const float t = p->heroMoby ? MOBY_GetAnimTime(p->heroMoby) : 0.0f;
  if (t > 1.3666667f) PLAYER_EndLockBeam(p);
  else if (t >= 0.43333334f && t <= 1.0f) BeamAt(p, b->lockSavedPos, (t - 0.43333334f) / 0.56666666f);
  CONTROLLER_SetEnabledMask(GRIND_LOCK_CHANNEL);
}

void SetupLockRail(Moby* start) {
  GrindLockState* l = GRIND_LockState();
  const VEC3 at{start->matrix.m[12], start->matrix.m[13], start->matrix.m[14]};
  VEC3 centre, half;
  GrindrailControllerPvars* pv = GrindrailController_FindNearest(&centre, &half, &at);
  // The start moby's forward row is the fallback direction, kept when no controller is found or
  // its path gives no usable direction.
  l->cameraDir = {start->matrix.m[8], start->matrix.m[9], start->matrix.m[10]};
  l->cameraDist = 10.0f, l->cameraHeight = 5.0f, l->cameraPitch = 0.0f;
  if (pv) {
    float v[5];
    GRIND_GetRailCamera(v, pv);
    const BogCurve* path = static_cast<const BogCurve*>(pv->path);
    VEC3 a, b;
    if (GRIND_CurvePointAt(&a, path, 0, 0.0f, 0.0f, 0.0f) && GRIND_CurvePointAt(&b, path, 0, 0.0f, 0.0f, v[0])) {
      const VEC3 d{b.x - a.x, b.y - a.y, b.z - a.z};
      const float len = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
      // Points closer than 2^-11 give no reliable direction, and the check also prevents a
      // division by zero.
      if (len > 0x1p-11f) l->cameraDir = {d.x / len, d.y / len, d.z / len};
    }
    l->cameraDist = v[1], l->cameraHeight = v[2], l->cameraPitch = v[4];
  }
  l->lockMode = 1, l->lockCameraPlaced = 0, l->lockGrindStarted = 0;
  GrindrailGate_CollectOnSegment(&centre, &half);
  GrindrailSwitch_CollectOnSegment(&centre, &half);
  GrindrailBomb_CollectOnSegment(&centre, &half);
  l->cameraFrozen = 0, l->freezePending = 0;
}

// Needs SetupLockRail to have run first, since the camera direction, distance, height and pitch
// all come from the lock state.
void PlaceAtLockStart(Player* p, Moby* start) {
  GrindLockState* l = GRIND_LockState();
  PLAYER_PlaceAtMoby(p, start);
  CAM_SetFollowYawToward(&l->cameraDir, 0, 3, 1.0f);
  CAM_SetFollowDistance(0, 3, l->cameraDist, 1.0f);
  CAM_SetFollowHeight(0, 3, l->cameraHeight, 1.0f);
  CAM_SetFollowPitch(0, 3, l->cameraPitch, 1.0f);
  l->lockCameraPlaced = 1;
  // Bloom is saved before being forced on, so that GRIND_EndLockRide can put the old setting back.
  l->savedBloom = RENDEREFFECT_UseBloom;
  RENDEREFFECT_UseBloom = 1;
}

}  // namespace

void GRINDLOCK_Enter(Player* p, int32_t state) {
  GrindLockBeam* b = GRIND_LockBeam();
  switch (state) {
    case 75:
      if (p->rotorpack) Rotorpack_Retract(p->rotorpack);
      p->airPhase = 0;
      p->velocity.y = 0.0f;
      // Must come before the switch below, or the saved weapon would be kShrinkRay itself.
      p->grindLock.lockSavedWeapon = p->weapon.current;
      WEAPON_Switch(p, kShrinkRay);
      PLAYER_PlayAnim(p, 94, 0, 1, 0.1f, 0.0f);
      b->lockProgress = 0.0f;
      PLAYER_SetVisible(p, true);
      break;
    case 76:
      PLAYER_SetVisible(p, false);
      b->lockProgress = 0.0f;
      break;
    case 77:
      if (p->rotorpack) Rotorpack_Retract(p->rotorpack);
      PLAYER_SnapAnim(p, 0, 0.0f);
      p->airPhase = 0;
      p->velocity.y = 0.0f;
      PLAYER_SetVisible(p, false);
      b->lockProgress = 0.0f;
      break;
    case 78:
      PLAYER_SnapAnim(p, 95, 0.0f);
      b->lockProgress = 0.0f;
      WEAPON_Switch(p, kShrinkRay);
      PLAYER_SetVisible(p, true);
      break;
    default: break;
  }
}

void GRINDLOCK_Update(Player* p, int32_t state) {
  switch (state) {
    case 75: Shrink(p); break;
    case 76: TravelIn(p); break;
    case 77: TravelOut(p); break;
    case 78: Grow(p); break;
    default: break;
  }
}

void GRINDLOCK_Exit(Player* p, int32_t state) {
  // A request for state 20 means the sequence is being cut short, so the weapon, and visibility
  // where the state had hidden the hero, are restored here.
  const bool hurt = p->requestedState == 20;
  switch (state) {
    case 75:
    case 77:
      if (hurt) {
        PLAYER_EndLockBeam(p);
        PLAYER_RestoreLockWeapon(p);
        if (state == 77) PLAYER_SetVisible(&heroObject, true);
      }
      // On a normal exit the beam is left alive, because states 76 and 78 go on using the one made
      // in 75 and 77.
      break;
    case 76:
      if (hurt) {
        PLAYER_RestoreLockWeapon(p);
        PLAYER_SetVisible(&heroObject, true);
      }
      PLAYER_EndLockBeam(p);
      break;
    case 78:
      if (hurt) PLAYER_RestoreLockWeapon(p);
      PLAYER_EndLockBeam(p);
      break;
    // Other states return early, so their controller mask is left alone.
    default: return;
  }
  CONTROLLER_SetEnabledMask(2);
}

void PLAYER_ForceGrindLockState(Player* p, const VEC3* point) {
  if (PLAYER_InFirstPersonView(p)) PLAYER_ExitFirstPerson(p, 0);
  p->state = p->requestedState = 75;
  // TravelIn heads for this point. The saved position set next is refreshed by Shrink when it
  // spawns the beam.
  GRIND_LockBeam()->lockTarget = *point;
  GRIND_LockBeam()->lockSavedPos = HeroPos(p);
}

bool PLAYER_InGrindLock(Player* p) { return p->state == 76 && GRIND_LockBeam()->lockProgress == 1.0f; }

void PLAYER_ReleaseGrindLock(Player* p, Moby* start) {
  // A null start skips the rail and camera set-up; the hero still returns to state 0 and becomes
  // visible.
  if (start) {
    SetupLockRail(start);
    PlaceAtLockStart(p, start);
  }
  p->requestedState = 0;
  WEAPON_RequestSwitch(p, 1);
  PLAYER_SetVisible(p, true);
  WEAPON_DestroyDeployed();
}

void GRIND_EndLockRide() {
  GrindrailGate_UpdateAll();
  GrindrailSwitch_UpdateAll();
  GrindrailBomb_UpdateAll();
  GrindLockState* l = GRIND_LockState();
  l->lockMode = 0;
  RENDEREFFECT_UseBloom = l->savedBloom;
  if (PLAYER_HasSpecialBoots(&heroObject)) {
    PLAYER_SetArmor(&heroObject, 4, 0);
    PLAYER_SetArmor(&heroObject, 5, 0);
  }
}

void PLAYER_EndGrindLockRide(Player* p, const VEC3* point, const MATRIX4* placement) {
  GRIND_EndLockRide();
  if (p->state != 77) {
    // The request is written before the exit call so that exit code reading requestedState, as
    // GRINDLOCK_Exit does, sees 77 and not an older request.
    p->requestedState = 77;
    PLAYER_ExitState(p);
    p->state = 77;
  }
  PLAYER_SetVisible(p, false);
  // TravelOut uses this as the point the beam sets off from.
  GRIND_LockBeam()->lockTarget = *point;
  PLAYER_SetInvulnerableTime(p, 4.0f);
  // The placement is laid out as a moby's world matrix.
  Moby place{};
  // PLAYER_PlaceAtMoby takes a moby, so a zeroed temporary carries the matrix; it lives only until
  // this function returns.
  place.matrix = *placement;
  PLAYER_PlaceAtMoby(p, &place);
  CAM_PushFollowMode();
}
