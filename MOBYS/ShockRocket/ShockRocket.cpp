/*
 * Runs a hand-held launcher that fires one rocket or a charged volley at auto-aimed targets. Each
 * update places the muzzle, counts down the refire delay, gathers and marks targets and keeps the
 * optional camera lock before it looks at the trigger. A shot then passes from the update to
 * ShockRocket_FireRockets, which spawns the rockets, and on to ShockRocket_AfterFire if at least
 * one appeared. Charge, delay, lock and animation state live in the private data; until its owner
 * is set, the launcher only keeps its hold pose.
 */
#include "MOBYS/ShockRocket/ShockRocket.h"

#include <algorithm>
#include <cmath>

#include "CORE/Player/player.h"
#include "CORE/Player/weapon.h"
#include "CORE/Player/weapon_select.h"
#include "ENGINE/camera.h"
#include "ENGINE/follow_camera.h"
#include "ENGINE/moby_services.h"
#include "ENGINE/sound/sound.h"
#include "HUD/hudsound.h"
#include "MOBYS/ElectroBall/ElectroBall.h"
#include "MOBYS/ShockRocketShot/ShockRocketShot.h"
#include "MOBYS/electricXplo/electricXplo.h"
#include "MOBYS/weapon_common.h"
#include "SHARED/WAD/loader.h"
#include "SHARED/matrix.h"
#include "CORE/Player/firstperson.h"

namespace {

constexpr uint32_t kFireButton = 0x2000;
constexpr uint32_t kFireAbility = 0x20;
constexpr uint32_t kLockOnAbility = 0x100000;
constexpr int32_t kModBall = 19, kModCharge = 20, kModLock = 21;
constexpr float kRefire = 60.0f;
// Charge grows by a thirtieth per update, so about thirty updates of holding add one to its whole
// part.
constexpr float kChargeRate = 0.033333335f, kChargeMax = 4.0f;
constexpr float kAimRange = 25.0f;
constexpr float kWallOffset = 0.02f;
const VEC3 kMuzzle{0.25f, -1.0f, 0.0f};
const VEC3 kHold{-0.2f, -0.7f, 0.5f};
GDE_Sound* s_launchSound;

ShockRocketPrivate* Priv(Moby* m) { return static_cast<ShockRocketPrivate*>(m->privateData); }
int32_t Slot(const Player* p) { return p ? p->playerSlot : -1; }
bool HasMod(int32_t mod, const Player* p) { return WEAPON_HasMod(SHOCK_ROCKET_WEAPON, mod, Slot(p)); }
void Hold() { PLAYER_SetWeaponHold(&heroObject, &kHold, &kMuzzle, 1, 0.6f, 0.4f, 20.0f); }
// A charge of 0 gives 1 rocket and 2.5 gives 3. The clamp matters at full charge, where 4.0 would
// give 5 while kVolleys has four rows.
int32_t VolleySize(float charge) { return std::clamp(int32_t(charge) + 1, 1, SHOCK_ROCKET_MAX_VOLLEY); }
// Does not accept null, so callers test the pointer first.
bool Gone(const Moby* m) { return !(m->flags & MOBY_FLAG_ACTIVE) || (m->flags & (0x8 | MOBY_FLAG_DYING | 0x400)); }
// The cursor over the targets moves on after each rocket, back to the first past the last one.
int32_t NextTarget(int32_t t, Moby* const* targets) {
  // With two targets the cursor runs 0, 1, 0, 1; with none it stays at 0, where the entry is null.
  // The bound is tested before the array is read.
  ++t;
  return t >= SHOCK_ROCKET_MAX_VOLLEY || !targets[t] ? 0 : t;
}
// Which volley directions the rockets of an n-rocket volley take.
constexpr int32_t kVolleys[4][4] = {{0}, {1, 2}, {0, 1, 2}, {0, 1, 2, 3}};

}  // namespace

const AutoAimParams ShockRocket_AimRecord = {0.37461f, 0.92718f, 0.05234f, 0.99863f, 1.0f, {4.5f, 5.0f}, 0, 1, 1, 1, 0};
// Directions in look space, about unit length: the first three lean some 5.7 degrees up or to a
// side, the last is straight ahead. A two-rocket volley takes entries 1 and 2 and so spreads
// sideways.
const VEC3 ShockRocket_VolleyDirections[4] = {
    {0.0f, 0.0995f, 0.995f}, {0.0995f, 0.0f, 0.995f}, {-0.0995f, 0.0f, 0.995f}, {0.0f, 0.0f, 1.0f}};

int32_t ShockRocket_Init(Moby* moby) {
  ShockRocketPrivate* r = Priv(moby);
  r->owner = nullptr;
  for (Reticle& reticle : r->reticles) RETICLE_InitStyle(&reticle, 0, 68, 69, nullptr);
  r->lockTarget = nullptr;
  r->refire = 0.0f;
  r->locked = 0;
  r->fireAnimState = 0;
  r->charge = 0.0f;
  Hold();
  WEAPON_SetPartFlags(&moby->groupMask, SHOCK_ROCKET_WEAPON, Slot(&heroObject), -1);
  return MOBY_INIT_CREATED;
}

void ShockRocket_Destroy(Moby*) {}

void ShockRocket_Update(Moby* moby, float) {
  ShockRocketPrivate* r = Priv(moby);
  Player* p = r->owner;
  Hold();
  if (!p) return;
  if (p->weaponWallContact) {
    // Against a wall the rockets start just off the contact point, along its normal, instead of at
    // the model's muzzle.
    r->muzzle = V3MulAdd(p->weaponWallPoint, p->weaponWallNormal, kWallOffset);
  } else {
    MTX_TransformPoint(&r->muzzle, &moby->matrix, &kMuzzle);
  }
  // Counts updates, not seconds. Clamping to exactly zero is what lets the firing test below
  // compare with 0.0f.
  r->refire = std::max(r->refire - 1.0f, 0.0f);
  if (r->fireAnimState == 3 && MOBY_IsAnimDone(moby, 0)) {
    moby->state = SHOCK_ROCKET_READY;
    r->fireAnimState = 0;
    MOBY_BlendMobyAnim(moby, 0, 0, 1, 0.1f, 0.0f);
  }
  const bool charging = HasMod(kModCharge, p);
  // Taken before this update adds any charge. The size also sets how many targets are sought, so
  // more can be marked as the charge grows.
  const int32_t n = charging ? VolleySize(r->charge) : 1;

  uint32_t flags = 0, flags2 = 0;
  PLAYER_GetFlags(p, &flags, &flags2);
  const MATRIX4* look = PLAYER_GetLookMatrix(p);
  const bool isPlayer = PLAYER_IsPlayer(p) != 0;
  const bool control = isPlayer && PLAYER_IsFreeControl(p) != 0;
  Moby* targets[SHOCK_ROCKET_MAX_VOLLEY] = {};
  VEC4 aim = look->row[2];
  const VEC4 origin{r->muzzle.x, r->muzzle.y, r->muzzle.z, 1.0f};
  const int32_t k = PLAYER_FindAutoAimTargets(p, n, targets, &aim, look, &origin, control, &ShockRocket_AimRecord,
                                              kAimRange);
  for (int32_t i = 0; i < k; ++i) {
    VEC4 at;
    MOBY_GetAimPoint(targets[i], &at, 0, 1);
    const VEC3 at3{at.x, at.y, at.z};
    if (isPlayer) {
      RETICLE_SetTarget(&r->reticles[i], 1, targets[i], 1);
      RETICLE_Draw(&r->reticles[i], &at3, 0);
    }
    // Only the first target turns the owner, and the height difference is dropped to keep the look
    // direction level.
    if (i == 0) {
      PLAYER_FlashCrosshair(p);
      p->flags |= PF_LOOK_AT;
      VEC3 facing = V3Sub(at3, WEAPON_Row(p->matrix, 3));
      facing.y = 0.0f;
      p->lookDir = WEAPON_UnitOrSelf(facing);
    }
  }

  // The camera lock of mod 21.
  if (HasMod(kModLock, p) && (p->flags & kLockOnAbility) && p->state != 31) {
    // A live lock stays on its target even when auto aim now prefers another. Once it is lost,
    // only the first auto-aim target can replace it, and only if it is an enemy.
    if (!(r->locked && r->lockTarget && !Gone(r->lockTarget))) {
      if (k > 0 && targets[0]->type && targets[0]->type->kind == MOBY_KIND_ENEMY) {
        r->lockTarget = targets[0];
        r->locked = 1;
      } else {
        r->lockTarget = nullptr;
        r->locked = 0;
      }
    }
    if (isPlayer && r->locked) {
      CAM_SetFollowDistance(100, 2, 5.0f, 1.0f);
      CAM_SetFollowHeight(100, 2, 1.14f, 1.0f);
      const VEC3 at = WEAPON_Row(r->lockTarget->matrix, 3);
      CAM_SetLookAt(&at, 0, 1.0f, -CAM_GetFov());
    }
  } else {
    r->lockTarget = nullptr;
    r->locked = 0;
  }

  // The fired state is accepted too, so the next shot waits for the refire delay and not for the
  // end of the fire animation.
  if (!isPlayer || r->refire != 0.0f || !WEAPON_CheckAmmo(p) || !(flags & kFireAbility) ||
      !(moby->state == SHOCK_ROCKET_READY || moby->state == SHOCK_ROCKET_FIRED))
    return;
  const bool held = (p->padHeld & kFireButton) != 0;
  if (charging) {
    if (held) {
      // The cue sounds when the whole part of the charge rises, for example from 0.98 to 1.01.
      const int32_t before = int32_t(r->charge);
      r->charge = std::min(r->charge + kChargeRate, kChargeMax);
      if (int32_t(r->charge) > before) HUD_PlaySound(HUD_CUE_SCREEN_OPEN);
      return;
    }
    // With the charge mod the shot leaves on release; no charge means the button was not held, so
    // nothing fires.
    if (r->charge == 0.0f) return;
  } else if (!held) {
    return;
  }
  VEC3 directions[SHOCK_ROCKET_MAX_VOLLEY];
  const VEC3 forward = WEAPON_Row(*look, 2);
  for (int32_t j = 0, t = 0; j < n; ++j, t = NextTarget(t, targets)) {
    // A first rocket with a target, or a lone one under free control, follows the look direction
    // exactly. The others take their volley entry: three rockets with a target use forward, 1 and
    // 2.
    if ((control && n == 1) || (j == 0 && targets[t])) {
      directions[j] = forward;
    } else {
      MTX_TransformVec(&directions[j], look, &ShockRocket_VolleyDirections[kVolleys[n - 1][j]]);
    }
  }
  ShockRocket_FireRockets(moby, &r->muzzle, directions, targets, n);
}

// Returns 1 if at least one rocket spawned. It does not check ammunition or the refire delay
// itself, and targets must have SHOCK_ROCKET_MAX_VOLLEY entries, null after the last, whatever the
// count.
int32_t ShockRocket_FireRockets(Moby* moby, const VEC3* muzzle, const VEC3* directions, Moby* const* targets,
                                int32_t count) {
  if (!moby || !moby->type || moby->type->name != SHOCK_ROCKET_SIG) return 0;
  ShockRocketPrivate* r = Priv(moby);
  Player* owner = r->owner;
  const int32_t level = WEAPON_GetLevel(SHOCK_ROCKET_WEAPON, Slot(owner));
  const int32_t ballMod = HasMod(kModBall, owner) ? 1 : 0;
  bool any = false;
  // Steps through the targets just as the update did, which keeps each direction paired with its
  // target.
  for (int32_t j = 0, t = 0; j < count; ++j, t = NextTarget(t, targets))
    any |= ShockRocketShot_Spawn(owner, muzzle, &directions[j], level, targets[t], ballMod) != nullptr;
  if (any) ShockRocket_AfterFire(moby);
  // The charge is spent even if no rocket spawned, whereas ammunition and the refire delay are
  // touched only on success.
  r->charge = 0.0f;
  return any ? 1 : 0;
}

// Costs one unit of ammunition per volley, however many rockets it had. Animation state 3 is what
// the update waits on to return the launcher to ready.
void ShockRocket_AfterFire(Moby* moby) {
  ShockRocketPrivate* r = Priv(moby);
  r->refire = kRefire;
  r->fireAnimState = 3;
  MOBY_BlendMobyAnim(moby, 3, 0, 1, 0.1f, 0.0f);
  moby->state = SHOCK_ROCKET_FIRED;
  if (WeaponInfo* info = WEAPON_GetInfo(SHOCK_ROCKET_WEAPON, Slot(r->owner))) info->ammo -= 1;
  if (GDE_Sound* s = s_launchSound)
    MOBY_PlaySound(moby, s, nullptr, 0, 0, 0, 0, 0, s->volume, s->nearDist, s->farDist, s->pitch);
  WEAPON_MarkWeaponUse(true);
}

void ShockRocket_TypeLoad(MobyType*) {
  // Shared by all launchers; while it is null, firing is silent.
  s_launchSound = LOADER_FixupSound(SHOCK_ROCKET_LAUNCH_SOUND);
  electricXplo_LoadEffects();
}

const MobyClass ShockRocket_Class = {.name = "ShockRocket",
                                     .init = ShockRocket_Init,
                                     .destroy = ShockRocket_Destroy,
                                     .update = ShockRocket_Update,
                                     .privateSize = sizeof(ShockRocketPrivate),
                                     .typeLoad = ShockRocket_TypeLoad};
