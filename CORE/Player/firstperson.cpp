/*
 * Runs the first-person aiming view: it flies the camera from its current place to the hero's eye,
 * lets stick and pad turn it, and holds the weapon before it. PLAYER_EnterFirstPerson starts mode
 * 1 (entering); 2 is aiming, 3 leaving, 4 ready to close and 5 closed. Each frame
 * FIRSTPERSON_UpdateState moves the hero, then FIRSTPERSON_Update derives eye, camera, view matrix
 * and weapon pose in that order, since each builds on the one before. The state lives in the
 * player's firstPerson block, which the overlay, crosshair and tint drawing also read.
 */
#include "CORE/Player/firstperson.h"

#include <algorithm>
#include <cmath>

#include "CORE/Player/player.h"
#include "SHARED/maths.h"
#include "CORE/Player/weapon.h"
#include "CORE/gamestate_block.h"
#include "ENGINE/camera.h"
#include "ENGINE/controller.h"
#include "ENGINE/coll_sweep.h"
#include "ENGINE/draw.h"
#include "ENGINE/follow_camera.h"
#include "ENGINE/material.h"
#include "ENGINE/moby.h"
#include "ENGINE/moby_passes.h"
#include "ENGINE/moby_services.h"
#include "ENGINE/sound/sound.h"
#include "ENGINE/view.h"
#include "HUD/hud2d.h"
#include "HUD/hudsound.h"
#include "MOBYS/Tethershot/Tethershot.h"
#include "MOBYS/Wrench/Wrench.h"
#include "SHARED/WAD/loader.h"
#include "SHARED/matrix.h"
#include "SHARED/rotation.h"
#include "platform/gu/gu.h"

namespace {

// The view's own clock: every timer steps by a sixtieth a frame.
constexpr float kStep = 1.0f / 60.0f;
constexpr float kPi = 3.14159265f;
constexpr float kEnterTime = 0.3f;
constexpr float kHalfTime = 0.15f;
// Blend falls from 1 to 0 during the 0.3 s of entering, so 1 - 0.7 = 0.3 is reached after 0.21 s;
// the hero is hidden from then on.
constexpr float kHideBlend = 1.0f - 0.21f / 0.3f;
constexpr float kExitCameraTime = 0.6f;
constexpr float kEnterRise = 1.0f;
constexpr float kLeaveRise = 0.5f;
constexpr float kForwardOffset = -0.5f;
// Radians: 65 degrees up and 55 degrees down, as a negative pitch looks up.
constexpr float kPitchMin = -1.134464f, kPitchMax = 0.9599311f;
constexpr VEC3 kWeaponDrop{-0.25f, -0.5f, 0.0f};
constexpr float kViewSphereHeight = 1.0f, kViewSphereRadius = 0.8f;
constexpr float kHeroSphereHeight = 0.75f, kHeroSphereRadius = 0.4f;
// Critically damped push-back spring: angular frequency 15 over a 1/30 step.
const float kSpringK = 15.0f * (1.0f / 30.0f);
// This is e to the power -0.5, where 0.5 is kSpringK; the two must change together or the spring
// is no longer critically damped.
constexpr float kSpringDecay = 0.6065307f;
constexpr float kFlashDecay = 0.3f;
constexpr float kPulsePeriod = 1.0f;
constexpr float kTintDecay = 0.4f;
constexpr float kTintScale = 1.0f;
constexpr VEC3 kExtraOffset{0.0f, 0.0f, -0.98f};
constexpr uint32_t kToggle = 0x1, kFire = 0x2000, kWrenchButton = 0x8000;
constexpr uint32_t kHeroHiddenFlag = 0x40000u;
constexpr int32_t kOverlayLayer = 26;

// Eases in and out with no speed at either end: 0.25 gives 0.125, 0.5 gives 0.5, 0.75 gives 0.875.
float Ease(float x) { return x < 0.5f ? 2.0f * x * x : 1.0f - 2.0f * (1.0f - x) * (1.0f - x); }
VEC3 Xyz(const VEC4& v) { return VEC3{v.x, v.y, v.z}; }
VEC4 Xyzw(const VEC3& v, float w) { return VEC4{v.x, v.y, v.z, w}; }

float EyeHeight() { return heroObject.state == 33 || heroObject.state == 57 ? 0.6f : 1.1f; }

// Full input accelerates up to the limit; released input brakes to 0 by the deceleration a frame.
float TurnStep(float w, float input, float limit, float accel, float decel) {
  // Braking applies only above the limit for the present input. With the yaw values full speed
  // (0.0262) takes 8 frames to reach and 2 to lose; a full reversal slows by the acceleration
  // alone, since the speed is still within the limit.
  w += accel * input;
  const float l = limit * std::fabs(input);
  if (w > l) w = std::max(l, w - decel);
  if (w < -l) w = std::min(-l, w + decel);
  return w;
}

void AimStep(Player* p, PlayerFirstPerson& fp) {
  float x = p->stickX, y = p->stickY;
  if (CONTROLLER_IsLeft(p->padHeld)) x += 1.0f;
  if (CONTROLLER_IsRight(p->padHeld)) x -= 1.0f;
  if (p->padHeld & 0x40u) y -= 1.0f;
  if (p->padHeld & 0x10u) y += 1.0f;
  float g11 = 1.0f, g12 = 1.0f;
  if (const GameStateBlock* gs = GS_GetBlock()) g11 = gs->option11, g12 = gs->option12;
  // Clamping after the gain lets a high option value reach full speed with less deflection, but
  // never exceed it, even with stick and pad pushed together.
  const float u = std::clamp(x * g11, -1.0f, 1.0f);
  const float v = std::clamp(-(y * g12), -1.0f, 1.0f);
  // The factor scales the turn, not the stored speed, so a change of factor takes effect at once
  // without disturbing the acceleration.
  const float s = fp.aimSpeedFn && p->heldWeapon ? fp.aimSpeedFn(p) : 1.0f;
  // Speeds are in radians per frame, so a limit takes one factor of kStep and an acceleration two.
  const float t2 = kStep * kStep;
  fp.yawSpeed = TurnStep(fp.yawSpeed, u, kPi / 2.0f * kStep, 4.0f * kPi * t2, 16.0f * kPi * t2);
  fp.yaw += s * fp.yawSpeed;
  fp.pitchSpeed = TurnStep(fp.pitchSpeed, v, kPi / 4.0f * kStep, 2.0f * kPi * t2, 16.0f * kPi * t2);
  fp.pitch += s * fp.pitchSpeed;
  if (fp.pitch < kPitchMin || fp.pitch > kPitchMax) {
    fp.pitch = std::clamp(fp.pitch, kPitchMin, kPitchMax);
    // Without this, speed gathered against the stop would have to be worked off before the view
    // could turn back.
    fp.pitchSpeed = 0.0f;
  }
}

// Sets the exact end values, because the last entering step is drawn with blend still above 0.
// Setting flag 0x02 lets the held weapon be placed.
void FinishEntering(Player* p, PlayerFirstPerson& fp) {
  fp.viewMode = 2;
  fp.flags |= 0x02u;
  fp.blend = 1.0f;
  fp.crosshairAlpha = 1.0f;
  fp.blendRate = -kStep / kHalfTime;
  fp.forwardOffset = kForwardOffset;
  fp.sphereHeight = kViewSphereHeight;
  fp.sphereRadius = kViewSphereRadius;
  PLAYER_SnapAnim(p, 0, 0.0f);
}

void BlendStep(Player* p, PlayerFirstPerson& fp) {
  const VEC3 up = fp.basis.row[1];
  switch (fp.viewMode) {
    case 1: {
      // Blend counts down here, so it is the weight of the starting pose: 1 is the old camera, 0
      // the eye.
      const float a = fp.blend;
      fp.sphereHeight = kViewSphereHeight + (kHeroSphereHeight - kViewSphereHeight) * a;
      fp.sphereRadius = kViewSphereRadius + (kHeroSphereRadius - kViewSphereRadius) * a;
      const float d = Ease(a), o = 1.0f - d;
      fp.pitch = fp.pitchTarget + (fp.pitchStart - fp.pitchTarget) * d;
      // The camera arcs over the eye and comes down onto it.
      VEC3 c = V3Scale(V3MulAdd(fp.eyePos, up, kEnterRise), o);
      c = V3MulAdd(c, fp.startPos, d);
      // Over the straight path the camera rises by o - o^4: 0 at both ends and 0.4375 at o = 0.5.
      fp.cameraPos = V3MulAdd(c, up, -kEnterRise * o * o * o * o);
      fp.forwardOffset = kForwardOffset * o;
      // In the second half a2 runs from 1 to 0, so the weapon comes up from its lowered place
      // while the crosshair fades in.
      if (a <= 0.5f) {
        const float a2 = 2.0f * a, r = Ease(a2);
        fp.holdOffset = V3MulAdd(fp.holdBase, kWeaponDrop, r);
        fp.flags |= 0x02u;
        fp.crosshairAlpha = 1.0f - a2;
      }
      if (a <= kHideBlend && !(fp.flags & 0x10u)) FIRSTPERSON_SetHeroVisible(p, false);
      fp.blend += fp.blendRate;
      break;
    }
    case 2:
      fp.cameraPos = fp.eyePos;
      AimStep(p, fp);
      fp.holdOffset = fp.holdBase;
      break;
    case 3: {
      const float b = Ease(fp.blend);
      fp.holdOffset = V3MulAdd(fp.holdBase, kWeaponDrop, b);
      fp.crosshairAlpha = 1.0f - fp.blend;
      // The view levels out from the pitch saved at the button press; the yaw is kept.
      fp.pitch = fp.pitchStart * (1.0f - b);
      fp.cameraPos = V3MulAdd(fp.eyePos, up, kLeaveRise * b);
      fp.blend += fp.blendRate;
      break;
    }
    default: break;
  }
}

// Flag 0x01 makes a held button count as one press. PLAYER_CheckFirstPersonButton shares it, so
// the press that opened the view cannot also close it.
void ToggleStep(Player* p, PlayerFirstPerson& fp) {
  bool press = false;
  if (!(p->padHeld & kToggle)) {
    fp.flags &= ~0x01u;
  } else if (!(fp.flags & 0x01u)) {
    fp.flags |= 0x01u;
    press = true;
    HUD_PlaySound(7);
  }
  if (fp.viewMode == 1) {
    // A press in the first half of entering closes directly, with no leaving motion, as neither
    // the weapon is up nor the hero hidden yet. A later press is ignored until mode 2 and needs a
    // new release.
    if (press && fp.blend >= 0.5f) fp.viewMode = 4;
  } else if (fp.viewMode == 2) {
    if (press) {
      fp.blend = 0.0f;
      fp.pitchStart = fp.pitch;
      fp.blendRate = kStep / kHalfTime;
      fp.viewMode = 3;
    }
  } else if (fp.viewMode == 3) {
    if (fp.blend >= 1.0f) fp.viewMode = 4;
  }
}

void BuildView(PlayerFirstPerson& fp) {
  MATRIX3 turn, rot;
  MTX3_FromYawPitch(&turn, fp.yaw, fp.pitch);
  MTX3_Mul(&rot, &turn, &fp.basis);
  for (int i = 0; i < 3; ++i) fp.viewMatrix.row[i] = Xyzw(rot.row[i], 0.0f);
  // The offset follows the turned forward row, so at -0.5 the camera circles half a unit behind
  // the eye instead of turning on the spot.
  fp.viewMatrix.row[3] = Xyzw(V3MulAdd(fp.cameraPos, rot.row[2], fp.forwardOffset), 1.0f);
}

// 0xFFFF is also what the hero's own mesh gets while hidden; the held pieces are then drawn by the
// overlay hook.
void HideMask(Player* p, Moby* m) {
  if (m) m->groupMask = (p->firstPerson.flags & 0x10u) ? 0xFFFFu : p->weapon.animOption;
}

}  // namespace

// ---- Set-up and queries ------------------------------------------------------------------------

void FIRSTPERSON_Init(Player* p) {
  PlayerFirstPerson& fp = p->firstPerson;
  fp.viewMode = 5;
  fp.flags = uint8_t((fp.flags & ~0x01u) | 0x04u);
  fp.crosshairTexture = LOADER_LoadTexture(57, 8);
  fp.crosshairAlpha = 0.0f;
  // The camera settings point into this same player, so the Player must stay at its address while
  // the view is used.
  fp.cameraUser = CameraFixedFov{&fp.viewMatrix, 0.0f, CAM_GetDefaultFov()};
}

void FIRSTPERSON_ResetFov(Player* p) { p->firstPerson.cameraUser.fov = CAM_GetDefaultFov(); }

bool PLAYER_InFirstPersonView(const Player* p) {
  const int32_t m = p->firstPerson.viewMode;
  return m >= 1 && m <= 3;
}
bool PLAYER_InFirstPerson(const Player* p) { return p->firstPerson.viewMode == 2; }
int32_t PLAYER_IsFreeControl(const Player* p) { return PLAYER_InFirstPersonView(p) ? 1 : 0; }
MATRIX4* PLAYER_GetFirstPersonBlock(Player* p) { return &p->firstPerson.weaponMatrix; }
void PLAYER_GetFirstPersonSphere(const Player* p, float* height, float* radius) {
  *height = p->firstPerson.sphereHeight;
  *radius = p->firstPerson.sphereRadius;
}
float PLAYER_FirstPersonRadiusGain(const Player* p) { return p->firstPerson.sphereRadius - kHeroSphereRadius; }
float PLAYER_AimHeightAboveGround(const Player* p) { return PLAYER_FirstPersonRadiusGain(p); }

void PLAYER_SetWeaponHold(Player* p, const VEC3* holdBase, const VEC3* aimVector, uint8_t drawInOverlay,
                          float muzzleLength, float probeRadius, float convergence) {
  PlayerFirstPerson& fp = p->firstPerson;
  fp.flags = uint8_t((fp.flags & ~0x04u) | ((drawInOverlay & 1u) ? 0x04u : 0u));
  fp.holdBase = *holdBase;
  fp.aimVector = *aimVector;
  fp.muzzleLength = muzzleLength;
  fp.probeRadius = probeRadius;
  fp.convergence = convergence;
}
void PLAYER_SetAimFlag(Player* p, int32_t on) {
  p->firstPerson.flags = uint8_t((p->firstPerson.flags & ~0x04u) | ((on & 1) ? 0x04u : 0u));
}
void PLAYER_SetAimFloat(Player* p, float fov) { p->firstPerson.cameraUser.fov = fov; }
// PLAYER_EnterFirstPerson clears this function, so it has to be set after entering.
void PLAYER_SetFirstPersonParam(Player* p, PlayerLookRateFn lookRate) { p->firstPerson.aimSpeedFn = lookRate; }
float PLAYER_FrameTime() { return kPi / 2.0f * (1.0f / 30.0f); }
void PLAYER_FlashCrosshair(Player* p) { p->firstPerson.crosshairFlash = 1.0f; }
void PLAYER_StartHitFlash(Player* p) { p->firstPerson.hitFlash = 1.0f; }

// ---- Opening and closing -----------------------------------------------------------------------

bool PLAYER_CheckFirstPersonButton(Player* p, uint32_t held) {
  PlayerFirstPerson& fp = p->firstPerson;
  if (!(held & kToggle)) {
    fp.flags &= ~0x01u;
    return false;
  }
  if (fp.flags & 0x01u) return false;
  // The latch is set before the camera check: a press refused for want of a camera is used up and
  // is not retried while held.
  fp.flags |= 0x01u;
  if (!CAM_GetStackCamera(0)) return false;
  HUD_PlaySound(1);
  return true;
}

void PLAYER_EnterFirstPerson(Player* p, const MATRIX3* basis) {
  PlayerFirstPerson& fp = p->firstPerson;
  fp.viewMode = 1;
  if (basis) {
    fp.basis = *basis;
  } else {
    MTX3_Identity(&fp.basis);
  }
  fp.aimSpeedFn = nullptr;
  // Starting from the current camera avoids a jump on the first frame; with none on the stack the
  // last view matrix is kept.
  if (const MATRIX4* cam = static_cast<const MATRIX4*>(CAM_GetStackCamera(0))) fp.viewMatrix = *cam;
  const VEC3 f = Xyz(fp.viewMatrix.row[2]);
  // Angles are measured within the basis, because BuildView multiplies by it again: a forward
  // equal to basis row 2 gives yaw 0, one equal to row 0 gives pi / 2.
  fp.yaw = std::atan2(V3Dot(f, fp.basis.row[0]), V3Dot(f, fp.basis.row[2]));
  // A unit forward row may dot just above 1 from rounding: asin would give NaN and a NaN view.
  fp.pitchStart = fp.pitch = -std::asin(std::clamp(V3Dot(f, fp.basis.row[1]), -1.0f, 1.0f));
  fp.pitchTarget = 0.0f;
  fp.startPos = Xyz(fp.viewMatrix.row[3]);
  fp.blend = 1.0f;
  fp.yawSpeed = fp.pitchSpeed = 0.0f;
  fp.blendRate = -kStep / kEnterTime;
  fp.eyePos = V3MulAdd(Xyz(p->matrix.row[3]), fp.basis.row[1], EyeHeight());
  fp.flags &= ~0x02u;
  fp.holdOffset = kWeaponDrop;
  fp.crosshairAlpha = 0.0f;
  fp.forwardOffset = 0.0f;
  fp.sphereHeight = kHeroSphereHeight;
  fp.sphereRadius = kHeroSphereRadius;
  fp.pushBack = fp.pushBackSpeed = fp.crosshairFlash = 0.0f;
  fp.crosshairPhase = -kPi;
  fp.cameraPos = fp.startPos;
  PLAYER_PlayAnim(p, 0, 0, 0, 0.12f, 0.0f);
  fp.cameraUser.camera = &fp.viewMatrix;
  fp.cameraUser.viewAngle = 0.0f;
  CAM_SetBaseMode(0, CAM_FixedModeFov, &fp.cameraUser);
}

void PLAYER_ExitFirstPerson(Player* p, int32_t instant) {
  PlayerFirstPerson& fp = p->firstPerson;
  fp.crosshairAlpha = fp.tintAlpha = 0.0f;
  FIRSTPERSON_SetHeroVisible(p, true);
  // While still entering, the hero has not been turned by aiming and keeps his heading.
  if (fp.viewMode != 1) {
    const VEC3 f = Xyz(p->lookMatrix.row[2]);
    PLAYER_SetHeading(p, &f);
  }
  const VEC3 view = Xyz(fp.viewMatrix.row[2]);
  CAM_SetFollowYawToward(&view, 1000, 3, 1.0f);
  CAM_SetFollowDistanceDefault(0, 2, 1.0f);
  CAM_SetFollowHeightDefault(0, 2, 1.0f);
  CAM_SetFollowPitchZero(0, 2, 1.0f);
  CAM_SetFollowLookHeightZero(0, 2, 1.0f);
  if (instant) {
    CAM_SetBaseMode(0, CAM_FollowMode, nullptr);
  } else {
    // The blend starts from the view matrix as last built, at 1/18 a step.
    CAM_StartBlend(0, CAM_FollowMode, nullptr, &fp.viewMatrix, &fp.cameraBlend, -(1.0f / 30.0f) / kExitCameraTime);
  }
  // Comes last, since the heading test above still needs the old mode.
  fp.viewMode = 5;
}

int32_t FIRSTPERSON_CheckExit(Player* p) {
  if (p->firstPerson.viewMode == 4) {
    PLAYER_ExitFirstPerson(p, 0);
    return 1;
  }
  return p->firstPerson.viewMode == 5 ? 1 : 0;
}

void FIRSTPERSON_SetHeroVisible(Player* p, bool show) {
  if (!PLAYER_IsPlayer(p)) return;
  PlayerFirstPerson& fp = p->firstPerson;
  // The flag must change before the HideMask calls below, which read it to choose the mask.
  fp.flags = uint8_t(show ? fp.flags & ~0x10u : fp.flags | 0x10u);
  if (show) {
    p->flags &= ~kHeroHiddenFlag;
    if (p->heroMoby) p->heroMoby->groupMask = p->armorDrawFlags;
  } else {
    p->flags |= kHeroHiddenFlag;
    if (p->heroMoby) p->heroMoby->groupMask = 0xFFFFu;
  }
  PLAYER_ShowCogsyPack(p, show);
  PLAYER_ShowRotorpack(p, show);
  PLAYER_ShowArmor(p, show);
  HideMask(p, p->heldWeapon);
  HideMask(p, p->heldExtra);
}

// ---- The frame ---------------------------------------------------------------------------------

void FIRSTPERSON_PlaceHeld(Player* p, Moby* m, const VEC3* offset) {
  PlayerFirstPerson& fp = p->firstPerson;
  const VEC3 a = fp.aimVector;
  // Turns the aim vector from mesh axes to view axes, matching the matrix below: mesh x is up, y
  // is backward and z is left, so (x, y, z) becomes (-z, x, -y).
  const VEC3 p1 = V3Add(fp.holdOffset, VEC3{-a.z, a.x, -a.y});
  // Points the weapon from its aim point to the spot on the view axis at the convergence distance:
  // from (0.3, -0.4, 0) with 10 the direction is along (-0.3, 0.4, 10), so its line meets the
  // crosshair there.
  VEC3 dir = V3Normalized(V3Sub(VEC3{0.0f, 0.0f, fp.convergence}, p1));
  // An aim point exactly on that spot leaves no direction to build a basis from; straight ahead is
  // used instead.
  if (V3LenSq(dir) == 0.0f) dir = VEC3{0.0f, 0.0f, 1.0f};
  VEC3 o0, o1;
  VEC_MakeBasisFromDir(&o0, &o1, &dir);
  MATRIX4 local;
  local.row[0] = Xyzw(o0, 0.0f);
  local.row[1] = Xyzw(o1, 0.0f);
  local.row[2] = Xyzw(dir, 0.0f);
  local.row[3] = Xyzw(fp.holdOffset, 1.0f);
  MTX_MulAffine(&fp.weaponMatrix, &local, &fp.viewMatrix);
  fp.weaponMatrix.row[0].w = fp.weaponMatrix.row[1].w = fp.weaponMatrix.row[2].w = 0.0f;
  fp.weaponMatrix.row[3].w = 1.0f;
  const MATRIX4& w = fp.weaponMatrix;
  MATRIX4 mm;
  mm.row[0] = w.row[1];
  mm.row[1] = VEC4{-w.row[2].x, -w.row[2].y, -w.row[2].z, 0.0f};
  mm.row[2] = VEC4{-w.row[0].x, -w.row[0].y, -w.row[0].z, 0.0f};
  mm.row[3] = w.row[3];
  VEC3 pos;
  // The offset is in mesh axes, so it goes through the matrix before the position row is replaced:
  // kExtraOffset, z = -0.98, shifts the extra piece 0.98 to the right.
  MTX_TransformPoint(&pos, &mm, offset);
  mm.row[3] = Xyzw(pos, 1.0f);
  // Push-back out of walls: how far the muzzle would reach into them.
  const VEC3 f = Xyz(w.row[2]);
  const VEC3 t = Xyz(w.row[3]);
  const VEC3 muzzle = V3MulAdd(pos, f, fp.muzzleLength);
  const VEC3 d = V3Sub(muzzle, t);
  const float len = std::sqrt(V3LenSq(d));
  float blocked = 0.0f;
  if (len > 0.0f) {
    const VEC3 u = V3Scale(d, 1.0f / len);
    // The sweep's answer is held to the segment: past its end nothing is in the way.
    const float free = std::clamp(COLL_SegmentFraction(&t, &u, 0x60, 0, len, fp.probeRadius), 0.0f, len);
    // Only the lost reach along the forward axis counts: a muzzle 1 unit straight ahead with 0.7
    // free gives 0.3.
    blocked = V3Dot(d, f) - V3Dot(u, f) * free;
  }
  // Exact step of a critically damped spring towards the blocked depth, with speed per step. From
  // rest at 0 with 0.3 blocked: x = -0.3, tmp = -0.15, x2 = -0.273, so the push-back becomes 0.027
  // and grows smoothly.
  const float x = fp.pushBack - blocked;
  const float tmp = fp.pushBackSpeed + kSpringK * x;
  const float x2 = (x + tmp) * kSpringDecay;
  fp.pushBackSpeed = tmp * kSpringDecay - kSpringK * x2;
  fp.pushBack = blocked + x2;
  // Only the mesh is pushed back; weaponMatrix, which PLAYER_GetFirstPersonBlock hands out, stays
  // where it was.
  mm.row[3] = Xyzw(V3MulAdd(pos, f, -fp.pushBack), 1.0f);
  if (m) m->matrix = mm;
}

void FIRSTPERSON_Update(Player* p, Moby* heldWeapon) {
  PlayerFirstPerson& fp = p->firstPerson;
  fp.eyePos = V3MulAdd(Xyz(p->matrix.row[3]), fp.basis.row[1], EyeHeight());
  // Tested before BlendStep, so the frame that ends entering already takes aim input.
  if (fp.viewMode == 1 && fp.blend <= 0.0f) FinishEntering(p, fp);
  BlendStep(p, fp);
  if (fp.viewMode >= 1 && fp.viewMode <= 3) ToggleStep(p, fp);
  BuildView(fp);
  if ((fp.flags & 0x02u) && heldWeapon) {
    const VEC3 zero{0.0f, 0.0f, 0.0f};
    FIRSTPERSON_PlaceHeld(p, heldWeapon, &zero);
    if (p->heldExtra) FIRSTPERSON_PlaceHeld(p, p->heldExtra, &kExtraOffset);
    if (!(p->flags & 0x10000000u)) DRAW_AddLayerHook(kOverlayLayer, FIRSTPERSON_DrawOverlay, p);
  }
  // The cube makes the tint drop fast at first: half the flash left gives 0.125. Once the flash is
  // below 0 the cube is too, and FIRSTPERSON_DrawTint skips it.
  fp.tintAlpha = kTintScale * fp.hitFlash * fp.hitFlash * fp.hitFlash;
  fp.hitFlash -= kStep / kTintDecay;
  fp.crosshairFlash -= kStep / kFlashDecay;
  // Holding the phase during a flash makes the pulse restart from the same point afterwards.
  if (fp.crosshairFlash > 0.0f) {
    fp.crosshairPhase = -kPi;
  } else {
    fp.crosshairPhase += 2.0f * kPi * kStep / kPulsePeriod;
    if (fp.crosshairPhase > kPi) fp.crosshairPhase -= 2.0f * kPi;
  }
  HideMask(p, heldWeapon);
  HideMask(p, p->heldExtra);
}

void FIRSTPERSON_UpdateState(Player* p) {
  if (p->requestedState != -1) {
    PLAYER_ExitFirstPerson(p, 0);
    return;
  }
  PlayerFirstPerson& fp = p->firstPerson;
  // Moves before the update because the eye is taken from the hero's matrix; the sphere is the one
  // the last blend step left.
  PLAYER_MoveCollide(p, 0x68, nullptr, fp.sphereHeight, fp.sphereRadius, 0.0f);
  FIRSTPERSON_Update(p, p->heldWeapon);
  Moby* held = p->heldWeapon;
  if (held && (p->padPressed & kFire) && WEAPON_HasAmmoFlag(p->weapon.current, -1) && WEAPON_CheckAmmo(p) == 0 &&
      heroSounds[6]) {
    GDE_Sound* s = heroSounds[6];
    MOBY_PlaySound(held, s, nullptr, 0, 0, 0, 0, 0, s->volume, s->nearDist, s->farDist, s->pitch);
  }
  // The exit sets mode 5, so the request for state 37 must be in place before the check below;
  // otherwise FIRSTPERSON_CheckExit would ask for state 0.
  if (held && p->weapon.current == 16 && (p->padHeld & kFire) && Tethershot_GetParam(held)) {
    PLAYER_ExitFirstPerson(p, 0);
    p->requestedState = 37;
    p->weapon.requestFlags[0] = 1;  // no weapon switch is taken this step
  }
  if (held && p->weapon.current == 1 && (p->padHeld & kWrenchButton)) Wrench_Start(held);
  PLAYER_GroundProbe(p, false);
  if (p->requestedState != -1) {
    // The weapon branch above may have closed the view already; the test keeps it from closing
    // twice.
    if (PLAYER_InFirstPersonView(p)) PLAYER_ExitFirstPerson(p, 0);
  } else if (FIRSTPERSON_CheckExit(p)) {
    p->requestedState = 0;
  } else if (PLAYER_InFirstPerson(p)) {
    p->flags |= PF_WEAPON_USE;
  } else {
    p->flags &= ~uint32_t(PF_WEAPON_USE);
  }
}

// ---- Drawing -----------------------------------------------------------------------------------

namespace {
void DrawOverlayMoby(Moby* m) {
  if (!m) return;
  sceGuTexFilter(GU_LINEAR, GU_LINEAR);
  sceGuTexFunc((m->flags & 0x80u) ? GU_TFX_ADD : GU_TFX_MODULATE, GU_TCC_RGBA);
  sceGuTexWrap(GU_REPEAT, GU_REPEAT);
  sceGuEnable(GU_BLEND);
  sceGuBlendFunc(GU_ADD, GU_SRC_ALPHA, GU_ONE_MINUS_SRC_ALPHA, 0, 0);
  sceGuAlphaFunc(GU_GREATER, 0, 0xFF);
  MOBY_DrawMoby(m, 0xFFFFFFFFu);
  // The material colour is shared state, so it is set to white again for what is drawn next.
  MATERIAL_Colour = 0xFFFFFFFFu;
  sceGuDisable(GU_BLEND);
}
}  // namespace

void FIRSTPERSON_DrawOverlay(int32_t, void* player) {
  Player* p = static_cast<Player*>(player);
  Moby* weapon = p->heldWeapon;
  if (!weapon || !(p->firstPerson.flags & 0x04u)) return;
  const float fov = CAM_GetFov(), nearClip = CAM_GetNearClip(), farClip = CAM_GetFarClip();
  CAM_SetFov(p->firstPerson.cameraUser.fov);
  // A short range keeps a weapon close to the eye from being clipped. Neither this nor the field
  // of view counts until the view is rebuilt and uploaded.
  CAM_SetClipRange(0.05f, 10.0f);
  CAM_BuildView();
  VIEW_UploadMatrices();
  const uint32_t savedDepth = MATERIAL_DepthTest;
  // Depth first, so the weapon's own parts hide each other; then its colours over the world.
  sceGuEnable(GU_DEPTH_TEST);
  sceGuDepthMask(0);
  sceGuEnable(GU_COLOR_TEST);
  sceGuColorFunc(GU_NEVER, 0xFFFFFFu, 0xFFFFFFu);
  sceGuDepthFunc(GU_ALWAYS);
  sceGuDisable(GU_TEXTURE_2D);
  MATERIAL_DepthTest = 1;
  DrawOverlayMoby(weapon);
  DrawOverlayMoby(p->heldExtra);
  sceGuColorFunc(GU_ALWAYS, 0xFFFFFFu, 0xFFFFFFu);
  // On the PSP nearer depths are usually the larger ones, so GEQUAL keeps the front parts.
  sceGuDepthFunc(GU_GEQUAL);
  sceGuEnable(GU_TEXTURE_2D);
  // 7 is GU_GEQUAL, as 1 above is GU_ALWAYS: the material state has to agree with the depth
  // function set directly.
  MATERIAL_DepthTest = 7;
  DrawOverlayMoby(weapon);
  DrawOverlayMoby(p->heldExtra);
  sceGuDisable(GU_COLOR_TEST);
  sceGuDepthFunc(int(savedDepth));
  MATERIAL_DepthTest = savedDepth;
  CAM_SetFov(fov);
  CAM_SetClipRange(nearClip, farClip);
  CAM_BuildView();
  VIEW_UploadMatrices();
}

void FIRSTPERSON_DrawCrosshairSprite(Player* p) {
  const PlayerFirstPerson& fp = p->firstPerson;
  if (fp.crosshairAlpha <= 0.0f) return;
  const float flash = std::max(fp.crosshairFlash, 0.0f);
  const float b = flash * flash;
  const float q = 0.5f + 0.5f * std::sin(fp.crosshairPhase);
  // Pulses between half-transparent white (q = 0) and opaque green (q = 1); a flash pulls it to
  // opaque red.
  const float pulse[4] = {1.0f + (0.0f - 1.0f) * q, 1.0f, 1.0f + (0.0f - 1.0f) * q, 0.5f + (1.0f - 0.5f) * q};
  const float flashTo[4] = {1.0f, 0.0f, 0.0f, 1.0f};
  uint32_t colour = 0;
  for (int i = 0; i < 4; ++i) {
    float c = pulse[i] + (flashTo[i] - pulse[i]) * b;
    if (i == 3) c *= fp.crosshairAlpha;
    // 255.9 turns 1.0 into 255 without reaching 256, which the mask would cut to 0. Red is the
    // lowest byte, alpha the highest.
    colour |= (uint32_t(int32_t(c * 255.9f)) & 0xFFu) << (8 * i);
  }
  HUD_DrawTextureCentered(fp.crosshairTexture, 240, 136, 16, 16, 0, 0, 16, 16, colour);
}

void FIRSTPERSON_DrawTint(Player* p) {
  const float alpha = p->firstPerson.tintAlpha;
  if (alpha <= 0.0f) return;
  HUD_ResetDrawState();
  HUD_Begin2D();
  sceGuBlendFunc(GU_ADD, GU_SRC_ALPHA, GU_ONE_MINUS_SRC_ALPHA, 0, 0);
  // Full red with the alpha in the top byte, over the whole 480 by 272 screen: alpha 0.5 gives
  // 127.
  HUD_FillRect(0, 0, 480, 272, 0x000000FFu | (uint32_t(int32_t(alpha * 255.9f)) << 24));
  HUD_End2D();
}
