// The scatter gun: the fire gate with its refire delay and the delayed volley, the charge of mod 5,
// the lock of mod 6, and the volley itself, which damages the near sphere and the cone at once and
// only then sends its tracers, so that no missing tracer ever saves a victim.
#include "MOBYS/ScatterGun/ScatterGun.h"

#include <cmath>
#include <cstring>

#include "CORE/Player/autoaim.h"
#include "SHARED/maths.h"
#include "CORE/Player/firstperson.h"
#include "CORE/Player/aim.h"
#include "CORE/Player/player.h"
#include "CORE/Player/weapon.h"
#include "CORE/Player/weapon_select.h"
#include "EFFECTS/sprites.h"
#include "EFFECTS/transient.h"
#include "ENGINE/camera.h"
#include "ENGINE/camera_shake.h"
#include "ENGINE/coll_query.h"
#include "ENGINE/damage.h"
#include "ENGINE/draw.h"
#include "ENGINE/grid_handle.h"
#include "ENGINE/light.h"
#include "ENGINE/moby_services.h"
#include "ENGINE/motion.h"
#include "ENGINE/sort.h"
#include "ENGINE/sound/sound.h"
#include "MOBYS/weapon_common.h"
#include "SHARED/WAD/loader.h"
#include "SHARED/rotation.h"

namespace {

constexpr uint32_t kFireButton = 0x2000;
constexpr uint32_t kFireAbility = 0x20;
constexpr uint32_t kLockOnAbility = 0x100000;
constexpr int32_t kModWideCone = 4, kModCharge = 5, kModLockOn = 6;
constexpr VEC4 kMuzzle{0.13f, -1.1f, 0.0f, 1.0f};
constexpr float kWallOffset = 0.02f;
// Indexed by weapon level, masked to 0 to 7 by the users. With a base of 12 the reach is 12 at
// levels 0 and 1, 15 at level 2 and 18 from level 3 on.
constexpr float kReachFactor[8] = {1.0f, 1.0f, 1.25f, 1.5f, 1.5f, 1.5f, 1.5f, 1.5f};
constexpr float kReach = 12.0f;
constexpr float kCone = 6.0f, kWideCone = 10.5f;
// The charge grows once per update while the button is held. From 0.1 it takes 52 steps to pass
// the cap and ends near 7.03, so it can overshoot 7 by less than one step.
constexpr float kChargeStart = 0.1f, kChargeStep = 0.13333334f, kChargeCap = 7.0f;
constexpr float kChargeDamage = 1.0f / 7.0f;
constexpr float kRefire = 1.5f;
// Counted in updates, not in dt. The small excess over 6 leaves 0.000119 after six steps, so the
// seventh, counting the one on the press itself, lets the volley go.
constexpr float kStillDelay = 6.000119f, kMovingDelay = 0.50001f;
constexpr float kStillSpeed = 0.01f;
constexpr uint32_t kLightColour = 0xFF7FCCFF;
constexpr float kLightRadius = 50.0f, kLightFade = 12.0f;
constexpr uint16_t kGatherMask = 0x129, kGatherValue = 0x101;
constexpr uint16_t kSightMask = 0x868;
constexpr int32_t kGatherMax = 32;
constexpr int32_t kMaxVictimTracers = 5;
constexpr int32_t kFanTracers = 8;

const AutoAimParams kAim = {0.30901f, 0.95105f, 0.05234f, 0.99863f, 3.0f, {4.5f, 5.0f}, 1, 1, 1, 1, 0};

GDE_Sound* s_chargeSound;
// Shared by all scatter guns, so two guns charging at once turn each other's glow.
float s_glowAngle;
uint32_t s_glowKeys[2];

ScatterGunPrivate* Priv(Moby* m) { return static_cast<ScatterGunPrivate*>(m->privateData); }
int32_t Slot(const Player* p) { return p ? p->playerSlot : -1; }
bool HasMod(int32_t mod, const Player* p) { return WEAPON_HasMod(SCATTER_GUN_WEAPON, mod, Slot(p)); }
VEC3 Xyz(const VEC4& v) { return VEC3{v.x, v.y, v.z}; }
VEC3 Pos(const Moby* m) { return VEC3{m->matrix.m[12], m->matrix.m[13], m->matrix.m[14]}; }
VEC4 Point(const VEC3& v) { return VEC4{v.x, v.y, v.z, 1.0f}; }
VEC4 Dir(const VEC3& v) { return VEC4{v.x, v.y, v.z, 0.0f}; }

// The muzzle through the gun's matrix with its rotation rows made unit length, so that a scaled
// model does not move the muzzle. With the gun pushed against a wall the volley starts just off
// the wall's face, never inside or beyond it.
VEC4 MuzzleOf(const Moby* m, const Player* owner) {
  if (owner && owner->weaponWallContact)
    return Point(V3MulAdd(owner->weaponWallPoint, owner->weaponWallNormal, kWallOffset));
  VEC3 r[3];
  for (int i = 0; i < 3; ++i) r[i] = WEAPON_UnitOrSelf(WEAPON_Row(m->matrix, i));
  VEC3 p = Pos(m);
  p = V3MulAdd(p, r[0], kMuzzle.x);
  p = V3MulAdd(p, r[1], kMuzzle.y);
  p = V3MulAdd(p, r[2], kMuzzle.z);
  return Point(p);
}


// A line-of-sight blocker that still lets the volley through: a moby of kind 1, 2, 4 or 5.
bool PassingMoby(const CollisionResult& r) {
  if (r.kind != OBJ_KIND_MOBY || !r.object) return false;
  const Moby* m = static_cast<const Moby*>(r.object);
  // A moby without a type counts as kind 0 and blocks the volley.
  const uint8_t k = m->type ? m->type->kind : 0;
  return k == 1 || k == 2 || k == 4 || k == 5;
}

// Vertical speed is left out: a player moving straight up or down counts as standing still.
float HorizontalSpeed(const Player* p) { return std::sqrt(p->velocity.x * p->velocity.x + p->velocity.z * p->velocity.z); }

// The lock of mod 6: taken from a kind-1 auto-aim result, searched again while the locked moby
// has gone.
void UpdateLock(ScatterGunPrivate* g, Player* p, VEC4* aim, const MATRIX4* look, const VEC4& muzzle, int32_t level) {
  if (!(HasMod(kModLockOn, p) && (p->flags & kLockOnAbility) && p->state != 31)) {
    g->lockTarget = nullptr;
    g->locked = 0;
    return;
  }
  // A lock holds until its target is gone; looking away does not drop it.
  if (g->locked && !WEAPON_LockGone(g->lockTarget)) return;
  // The search gets a copy, so the caller's aim stays as it was whatever is written to the
  // direction.
  VEC4 dir = *aim;
  Moby* t = PLAYER_FindAutoAimTarget(p, &dir, look, &muzzle, PLAYER_IsFreeControl(p) != 0, &kAim,
                                     kReach * kReachFactor[level & 7]);
  // Any other result clears the lock, and the search runs again on the next update.
  if (t && t->type && t->type->kind == MOBY_KIND_ENEMY) {
    g->lockTarget = t;
    g->locked = 1;
  } else {
    g->lockTarget = nullptr;
    g->locked = 0;
  }
}

void Volley(Moby* moby, Player* p, const VEC4& muzzle, const VEC4& aim, const MATRIX4* look, float reach, float cone,
            float scale, int32_t level) {
  ScatterGunPrivate* g = Priv(moby);
  if (g->chargeSound) MOBY_StopSound(g->chargeSound);
  // Cleared after the stop so that ScatterGun_Destroy does not stop the same sound again.
  g->chargeSound = nullptr;
  if (PLAYER_IsPlayer(p)) {
    const VEC3 kick = V3Scale(WEAPON_Row(moby->matrix, 2), 20.0f);
    CAM_ShakeAddImpulse(&kick);
  } else {
    const VEC3 at = Pos(moby);
    CAM_ShakeFromPoint(&at, 25.0f, 144.0f, 0.0f, 0.0f, 0.0f);
  }
  const int32_t upgraded = WEAPON_IsUpgraded(SCATTER_GUN_WEAPON, Slot(p));
  const int32_t n = ScatterGun_Blast(moby, &muzzle, &aim, 57 + level, 1, reach, cone, scale);
  // Tracers already sent at victims are taken off the fan. A charge of 7.03 with 3 victim tracers
  // leaves 8 + 7 - 3 = 12; without a charge at least 3 remain, as the blast sends no more than 5.
  const int32_t fan = kFanTracers + int32_t(g->charge) - n;
  // Must follow the fan count, which reads the charge. Zero also reopens the gate in
  // ScatterGun_Update.
  g->charge = 0.0f;
  const VEC3 a = Xyz(aim), up = WEAPON_Row(*look, 1), side = V3Cross(a, up);
  for (int32_t i = 0; i < fan; ++i) {
    // The random point is pushed out to the unit circle, so the fan forms a rim instead of filling
    // the cone. A point almost at the centre is left alone to avoid dividing by zero.
    float x = WEAPON_Uniform(-0.5f, 0.5f), y = WEAPON_Uniform(-0.5f, 0.5f);
    const float l2 = x * x + y * y;
    if (l2 >= 2.3841858e-7f) {
      const float inv = 1.0f / std::sqrt(l2);
      x *= inv;
      y *= inv;
    }
    VEC3 d = V3Scale(a, reach);
    // The absolute value keeps the fan on the up side of the aim. With reach 12 and cone 6 the rim
    // lies 3 units off the axis at 12 units, about 14 degrees.
    d = V3MulAdd(d, up, std::fabs(x) * cone * 0.5f);
    d = V3MulAdd(d, side, y * cone * 0.5f);
    d = WEAPON_UnitOrSelf(d);
    ScatterGunShot_Spawn(reach, moby, &muzzle, &d, upgraded);
  }
  // Smoke, the muzzle flash and, for the hero, a glow over the screen.
  const VEC3 m = Xyz(muzzle);
  for (int i = 0; i < 4; ++i) {
    const VEC3 at{m.x + WEAPON_Uniform(-0.2f, 0.2f), m.y + WEAPON_Uniform(-0.2f, 0.2f), m.z + WEAPON_Uniform(-0.2f, 0.2f)};
    const VEC3 rise{0.0f, 0.01f, 0.0f};
    FX_SpawnParticle(0, &at, &rise, 0x80808080, 1, 52, 1, 0, 0, WEAPON_Uniform(0.75f, 2.0f), 0.0f,
                     WEAPON_Uniform(25.0f, 35.0f), 10.0f, 0.0f, 0.02f, 1.0f, 0.0f);
  }
  const uint32_t flash[2][3] = {{0xAA4080FF, 0xCC4080FF, 0x99FFFFFF}, {0xAAFF8080, 0xCCFF8080, 0x99FFFFFF}};
  const float sizes[3] = {3.0f, 2.4f, 2.0f};
  for (int i = 0; i < 3; ++i)
    FX_SpawnParticle(0, &m, nullptr, flash[upgraded ? 1 : 0][i], 1, i == 1 ? 37 : 52, 1, 0, 0, sizes[i], 0.0f, 4.0f,
                     1.0f, i == 1 ? -0.5f : 0.5f, 0.0f, 1.0f, 0.0f);
  if (PLAYER_IsPlayer(p)) FX_SpawnGlowParticle(0, nullptr, 0xAAFFFFFF, 0, 7, nullptr, 5.0f, 5.0f, 0.5f);
  // Restarts the light at full radius; ScatterGun_Update fades it from this same frame on.
  g->light.position = m;
  g->light.radius = kLightRadius;
}

}  // namespace

// ---- ScatterGun hooks -------------------------------------------------------------------------

int32_t ScatterGun_Init(Moby* moby) {
  ScatterGunPrivate* g = Priv(moby);
  g->owner = nullptr;
  g->fireAnimState = 0;
  g->fireDelay = 0.0f;
  g->charge = 0.0f;
  g->lockTarget = nullptr;
  g->locked = 0;
  g->chargeSound = nullptr;
  // Measured in dt, unlike fireDelay, so a new gun cannot fire at once.
  g->refireDelay = 0.16667f;
  RETICLE_InitStyle(&g->reticle, 0, 0, 0, nullptr);
  // The charge glow is drawn from this hook, after the pose is set.
  if (moby->mixer) moby->mixer->postPoseHook = ScatterGun_AnimEvent;
  // The hero's slot is used because the gun has no owner yet; until one is set, ScatterGun_Update
  // does nothing.
  WEAPON_SetPartFlags(&moby->groupMask, SCATTER_GUN_WEAPON, Slot(&heroObject), -1);
  g->light = ScatterGunLight{kLightColour, kLightFade, 0.0f, {}};
  const VEC3 hold{-0.5f, -0.5f, 0.7f}, muzzle{0.13f, -1.1f, 0.0f};
  PLAYER_SetWeaponHold(&heroObject, &hold, &muzzle, 1, 0.6f, 0.4f, 10.0f);
  return MOBY_INIT_CREATED;
}

void ScatterGun_Update(Moby* moby, float dt) {
  ScatterGunPrivate* g = Priv(moby);
  Player* p = g->owner;
  if (!p) return;
  const int32_t level = WEAPON_GetLevel(SCATTER_GUN_WEAPON, Slot(p)) & 7;
  const MATRIX4* look = PLAYER_GetLookMatrix(p);
  const VEC4 muzzle = MuzzleOf(moby, p);
  VEC4 aim = look->row[2];

  g->refireDelay -= dt;
  // The gate below compares with exactly 0, so the delay must stop there and not run negative.
  if (g->refireDelay < 0.0f) g->refireDelay = 0.0f;
  // The gun becomes ready only when the firing animation is done, so a new shot waits for both
  // this and the refire delay.
  if (g->fireAnimState == 3 && MOBY_IsAnimDone(moby, 0)) {
    moby->state = SCATTER_GUN_READY;
    g->fireAnimState = 0;
    MOBY_BlendMobyAnim(moby, 0, 0, 1, 0.1f, 0.0f);
  }

  // The lock turns the hero's camera and marks the target, but does not bend this frame's volley,
  // which leaves along the look matrix.
  UpdateLock(g, p, &aim, look, muzzle, level);
  const bool isHero = PLAYER_IsPlayer(p) != 0;
  if (g->locked && g->lockTarget && isHero) {
    WEAPON_LockCamera(Pos(g->lockTarget));
    PLAYER_FlashCrosshair(p);
    RETICLE_SetTarget(&g->reticle, 1, g->lockTarget, 1);
    VEC4 point;
    MOBY_GetAimPoint(g->lockTarget, &point, 1, 0);
    const VEC3 at3 = Xyz(point);
    RETICLE_Draw(&g->reticle, &at3, 0);
  }

  // The gate and the charge.
  const bool charging = HasMod(kModCharge, p);
  bool fire = false;
  uint32_t flags = 0, flags2 = 0;
  PLAYER_GetFlags(p, &flags, &flags2);
  const bool held = (p->padHeld & kFireButton) != 0;
  // This tests the held button, not a fresh press: without mod 5, holding it fires again as soon
  // as the gun is ready. Ammo is checked here, so for a charged shot that is at the start of the
  // charge.
  if (g->refireDelay == 0.0f && (flags & kFireAbility) && WEAPON_CheckAmmo(p) && moby->state == SCATTER_GUN_READY &&
      g->charge == 0.0f && held) {
    if (charging) {
      g->charge = kChargeStart;
      if (s_chargeSound)
        MOBY_PlaySound(moby, s_chargeSound, &g->chargeSound, 1, 0, 0, 0, 1, s_chargeSound->volume,
                       s_chargeSound->nearDist, s_chargeSound->farDist, s_chargeSound->pitch);
    } else {
      fire = true;
    }
  }
  // The charge stays set while the volley is delayed. Without the fireDelay test a released button
  // would start the shot again on every frame of the delay, spending ammo each time.
  if (g->charge != 0.0f && g->fireDelay == 0.0f) {
    if (!held) {
      fire = true;
    } else if (charging && g->charge < kChargeCap) {
      g->charge += kChargeStep;
      const VEC3 m = Xyz(muzzle);
      FX_SpawnShellSprite(0, &m, 0xFF2080FF, 0x002080FF, 14, 1.5f, 3.5f, 1.5f, 7.0f, 0.0f);
    }
  }

  // With mod 5 the factor runs from just over 2 for a tap to about 4 at full charge. The charge
  // also lengthens the reach: at level 0 a full one gives about 19 instead of 12.
  const float scale = charging ? 2.0f + g->charge * kChargeDamage * 2.0f : 1.0f;
  const float reach = kReach * kReachFactor[level] + g->charge;
  const float cone = HasMod(kModWideCone, p) ? kWideCone : kCone;
  // The button fires only for the hero; the countdown below also serves another owner for whom
  // ScatterGun_StartFire was called. It comes first so that a moving shooter's delay of about 0.5
  // runs out in this same update.
  if (fire && isHero) ScatterGun_StartFire(moby);
  if (g->fireDelay != 0.0f) {
    g->fireDelay -= 1.0f;
    if (g->fireDelay <= 0.0f) {
      g->fireDelay = 0.0f;
      Volley(moby, p, muzzle, aim, look, reach, cone, scale, level);
    }
  }
  ScatterGun_UpdateLight(&g->light);
}

void ScatterGun_Destroy(Moby* moby) {
  ScatterGunPrivate* g = Priv(moby);
  if (g->chargeSound) MOBY_StopSound(g->chargeSound);
  g->chargeSound = nullptr;
  // The hook is removed only if it is still this gun's, so one set by something else stays.
  if (moby->mixer && moby->mixer->postPoseHook == ScatterGun_AnimEvent) moby->mixer->postPoseHook = nullptr;
}

void ScatterGun_TypeLoad(MobyType*) {
  s_chargeSound = LOADER_FixupSound(SCATTER_GUN_CHARGE_SOUND);
  // Only bits 16 to 26 are replaced, by the texture's slot; the rest of the key is kept. The slot
  // is looked up at load, as it is not a constant.
  s_glowKeys[0] = (0x500050C4u & ~0x07FF0000u) | ((uint32_t(TEXSIG_Slot(14)) << 16) & 0x07FF0000u);
  s_glowKeys[1] = (0x58005044u & ~0x07FF0000u) | ((uint32_t(TEXSIG_Slot(44)) << 16) & 0x07FF0000u);
}

// The charge glow: two counter-turning sprites at the muzzle that grow with the charge.
void ScatterGun_AnimEvent(Moby* moby) {
  ScatterGunPrivate* g = Priv(moby);
  if (g->charge == 0.0f) return;
  const VEC3 m = Xyz(MuzzleOf(moby, g->owner));
  // A charge of 7 gives a size of 0.7 to 0.8, flickering by the random part; the coloured sprite
  // behind is 0.4 larger.
  const float s = g->charge * 0.1f + WEAPON_Rand01() * 0.1f;
  DRAW_AllocQuadEx(&m, s_glowKeys[0], 0x800040FF, 0, s + 0.4f, s + 0.4f, std::cos(s_glowAngle), std::sin(s_glowAngle));
  DRAW_AllocQuadEx(&m, s_glowKeys[1], 0xFFFFFFFF, 0, s, s, std::cos(-s_glowAngle), std::sin(-s_glowAngle));
  s_glowAngle += 0.5f + WEAPON_Uniform(-0.1f, 0.1f);
  if (s_glowAngle > 3.1415927f) s_glowAngle = -3.1415927f;
}

int32_t ScatterGun_StartFire(Moby* moby) {
  // Returns 0 for null or any moby that is not a scatter gun, before its private block is read as
  // one.
  if (!moby || !moby->type || moby->type->name != SCATTER_GUN_SIG) return 0;
  ScatterGunPrivate* g = Priv(moby);
  // Ammo is taken here without a check, so a caller must have made sure there is some, as
  // ScatterGun_Update does.
  if (WeaponInfo* info = WEAPON_GetInfo(SCATTER_GUN_WEAPON, Slot(g->owner))) info->ammo -= 1;
  g->refireDelay = kRefire;
  // Standing still the volley leaves on the sixth frame after the press, moving in the same frame.
  g->fireDelay = g->owner && HorizontalSpeed(g->owner) > kStillSpeed ? kMovingDelay : kStillDelay;
  g->fireAnimState = 3;
  MOBY_BlendMobyAnim(moby, 3, 0, 1, 0.1f, 0.0f);
  moby->state = SCATTER_GUN_FIRING;
  WEAPON_MarkWeaponUse(true);
  return 1;
}

// Deals the damage and returns how many tracers went to victims, which Volley takes off its fan.
// With damage 0 the tracers are still sent but nobody is hurt. Without an entry or an owner it
// does nothing and returns 0.
int32_t ScatterGun_Blast(Moby* gun, const VEC4* muzzle, const VEC4* aim, int32_t entry, int32_t damage, float reach,
                         float coneWidth, float scale) {
  Player* p = Priv(gun)->owner;
  const DamageEntry* e = DAMAGE_GetEntry(entry);
  if (!e || !p) return 0;
  const float A = (e->mode == DAMAGE_HALF_OVER_AREA ? e->amount * 0.5f : e->amount) * scale;
  const int32_t upgraded = WEAPON_IsUpgraded(SCATTER_GUN_WEAPON, Slot(p));
  Moby* hero = p->heroMoby;
  const VEC3 m = Xyz(*muzzle), a = Xyz(*aim), gunPos = Pos(gun);
  const VEC4 gunPoint = Point(gunPos);

  // Whether the line from the muzzle to the victim's aim point lets the volley through; the
  // direction is the one from the gun to that point. `worldOnly`: only the world mesh stops it.
  auto sight = [&](Moby* v, VEC3* direction, bool worldOnly) {
    VEC4 ap;
    MOBY_GetAimPoint4(v, &ap, 0, 0);
    float length = 0.0f;
    *direction = WEAPON_UnitOrSelf(V3Sub(Xyz(ap), gunPos), &length);
    float distance = 0.0f;
    CollisionResult r{};
    if (!COLL_LosQuery(&distance, &r, &m, direction, kSightMask, 0, 0, length)) return true;
    // A moby in the way is judged by its kind in both modes; worldOnly matters only for other
    // things that are hit.
    if (r.kind == OBJ_KIND_MOBY) return PassingMoby(r);
    return worldOnly && r.kind != OBJ_KIND_WORLD;
  };
  auto deal = [&](Moby* v, const VEC3& d, float amount) {
    if (!damage) return;
    const VEC4 dir = Dir(d);
    const int32_t result = v->type->damage(v, e->kind, e->grade, &gunPoint, &dir, gun, amount);
    WEAPON_GiveKillExperience(p, SCATTER_GUN_WEAPON, v, result);
  };

  // The near sphere: as far round the muzzle as the hero is from it.
  Moby* near[kGatherMax];
  int32_t nearCount = 0;
  {
    // Without a hero moby the radius is 0.
    const float d = hero ? std::sqrt(V3LenSq(V3Sub(m, Pos(hero)))) : 0.0f;
    const VEC3 centre = V3MulAdd(m, a, -0.1f * d);
    Moby* found[kGatherMax];
    const int32_t n = COLL_GatherMobysTouchingSphere(found, kGatherMax, &centre, kGatherMask, kGatherValue, ~0u, 1, d);
    for (int32_t i = 0; i < n; ++i) {
      Moby* v = found[i];
      if (v == hero || !v->type || !v->type->damage) continue;
      // Noted before the sight test, so a victim that is near but covered is left out of the cone
      // as well.
      near[nearCount++] = v;
      VEC3 dir;
      // Near victims take the full amount whatever their distance, and get no tracer of their own.
      if (sight(v, &dir, false)) deal(v, dir, A);
    }
  }

  // The cone: a quarter to the full amount by the distance from its apex.
  int32_t tracers = 0;
  const VEC3 centre = V3MulAdd(m, a, -1.0f);
  const VEC3 heroUp = hero ? WEAPON_Row(hero->matrix, 1) : VEC3{0.0f, 1.0f, 0.0f};
  // The angle to this edge point is the cone's half angle: with a level aim, width 6 and reach 12
  // give about 27 degrees.
  const VEC3 edge = V3MulAdd(V3Scale(a, reach), V3Cross(a, heroUp), coneWidth);
  const float maxAngle = VEC_AngleBetween(&a, &edge, 0);
  Moby* found[kGatherMax];
  const int32_t n =
      COLL_GatherMobysTouchingSphere(found, kGatherMax, &centre, kGatherMask, kGatherValue, ~0u, 1, reach);
  for (int32_t i = 0; i < n; ++i) {
    Moby* v = found[i];
    if (v == hero || !v->type || !v->type->damage) continue;
    const VEC3 pos = Pos(v);
    // Besides the angle, a victim may be at most one cone width above or below the apex.
    if (std::fabs(pos.y - centre.y) > coneWidth) continue;
    bool wasNear = false;
    for (int32_t j = 0; j < nearCount && !wasNear; ++j) wasNear = near[j] == v;
    // Keeps one volley from hurting the same victim twice.
    if (wasNear) continue;
    const VEC3 to = V3Sub(pos, centre);
    if (VEC_AngleBetween(&a, &to, 0) > maxAngle) continue;
    VEC3 dir;
    if (!sight(v, &dir, true)) continue;
    const float distance = std::sqrt(V3LenSq(to));
    // The amount falls in quarters: with reach 12, distance 3 gives 3 quarters and distance 10
    // gives 1. A large victim can touch the sphere with its centre beyond the reach; the minimum
    // of 1 still gives it a quarter.
    const float steps = std::ceil((1.0f - distance / reach) * 4.0f);
    const float amount = A * (steps > 1.0f ? steps : 1.0f) * 0.25f;
    if (tracers < kMaxVictimTracers) {
      VEC4 ap;
      MOBY_GetAimPoint4(v, &ap, 0, 0);
      const VEC3 td = WEAPON_UnitOrSelf(V3Sub(Xyz(ap), m));
      // Only tracers that really spawned count, so a failed one is made up for in the fan. The
      // damage below does not depend on it.
      if (ScatterGunShot_Spawn(reach, gun, muzzle, &td, upgraded)) ++tracers;
    }
    deal(v, dir, amount);
  }
  return tracers;
}

void ScatterGun_UpdateLight(ScatterGunLight* light) {
  if (!(light->radius > 0.01f)) return;
  // Added before it shrinks, so the first frame has the full 50. With a step of 12 it then goes
  // 38, 26, 14, 2: five lit frames.
  LIGHT_AddDynamic(&light->position, light->colour, light->radius);
  light->radius -= light->fadeStep;
  if (light->radius < 0.0f) light->radius = 0.0f;
}

const MobyClass ScatterGun_Class = {.name = "ScatterGun",
                                    .init = ScatterGun_Init,
                                    .destroy = ScatterGun_Destroy,
                                    .update = ScatterGun_Update,
                                    .privateSize = sizeof(ScatterGunPrivate),
                                    .typeLoad = ScatterGun_TypeLoad};
