// The Blaster: aiming at up to two auto-aim or locked targets, the fire gate with its refire
// delay, the second gun's delayed shot and the volley that spawns BlasterShots and spends one
// unit of ammunition. BlasterAkimbo is the second gun: a model with its own glow and muzzle light
// that only the Blaster moves and fires.
#include "MOBYS/Blaster/Blaster.h"

#include <cmath>
#include <cstring>

#include "CORE/Player/player.h"
#include "CORE/Player/weapon.h"
#include "CORE/Player/weapon_select.h"
#include "EFFECTS/spawner.h"
#include "ENGINE/camera.h"
#include "ENGINE/follow_camera.h"
#include "ENGINE/moby_services.h"
#include "MOBYS/BlasterShot/BlasterShot.h"
#include "MOBYS/weapon_common.h"
#include "CORE/Player/firstperson.h"

namespace {

constexpr uint32_t kFireButton = 0x2000;
// Tested against the first word that PLAYER_GetFlags fills, while kLockOnAbility is tested against
// p->flags directly.
constexpr uint32_t kFireAbility = 0x20;
constexpr uint32_t kLockOnAbility = 0x100000;
constexpr int32_t kModDoubleBarrel = 1, kModLockOn = 2;
constexpr int32_t kSwitchPutAway = 12;
constexpr float kZeroSq = 2.3841858e-7f;
// The target search reaches this times the owner's rangeFactor, minus 1, so a factor of 1 gives
// 20.
constexpr float kShotRange = 21.0f;
constexpr VEC4 kMuzzle{0.0f, -0.95f, 0.0f, 1.0f};
constexpr float kBarrelSpread = 0.2f;
constexpr float kSecondGunWindowLow = 0.1666667f, kSecondGunWindowHigh = 0.3f;
constexpr float kSecondGunShotTime = 0.4333334f;
constexpr float kFireAnimCutOff = 0.3f;
// Counts Updates, not seconds. The Update that sets it already takes 1 off, and the small excess
// keeps the value just above zero for four more, so the shot leaves five Updates after the last
// one that set it.
constexpr float kDelayedFireFrames = 5.0001f;
constexpr float kTargetOrderReach = 20.0f;
constexpr float kFirstShotTime = 0.03333334f;

BlasterPrivate* Priv(Moby* m) { return static_cast<BlasterPrivate*>(m->privateData); }
BlasterAkimboPrivate* AkimboPriv(Moby* m) { return static_cast<BlasterAkimboPrivate*>(m->privateData); }

// Multiplies v as a row vector, so the translation in m[12] to m[14] is scaled by v.w: pass w = 1
// for points such as kMuzzle and w = 0 for directions.
VEC4 Apply(const MATRIX4& m, const VEC4& v) {
  VEC4 r;
  r.x = v.x * m.m[0] + v.y * m.m[4] + v.z * m.m[8] + v.w * m.m[12];
  r.y = v.x * m.m[1] + v.y * m.m[5] + v.z * m.m[9] + v.w * m.m[13];
  r.z = v.x * m.m[2] + v.y * m.m[6] + v.z * m.m[10] + v.w * m.m[14];
  r.w = v.x * m.m[3] + v.y * m.m[7] + v.z * m.m[11] + v.w * m.m[15];
  return r;
}
VEC3 Xyz(const VEC4& v) { return VEC3{v.x, v.y, v.z}; }
VEC3 Pos(const Moby* m) { return VEC3{m->matrix.m[12], m->matrix.m[13], m->matrix.m[14]}; }
VEC3 Unit(const VEC3& v) { return WEAPON_UnitOrSelf(v); }
int32_t Slot(const Player* p) { return p ? p->playerSlot : -1; }

bool HasMod(int32_t mod, const Player* p) { return WEAPON_HasMod(BLASTER_WEAPON, mod, Slot(p)); }


}  // namespace

// Each record opens with the sine and cosine of its cone's half angle: 18 degrees in the first, 35
// in the second. A target 25 degrees off the look axis is therefore found with the second record
// alone.
const AutoAimParams Blaster_AimRecords[2] = {
    {0.30901f, 0.95105f, 0.05234f, 0.99863f, 3.0f, {4.5f, 5.0f}, 1, 1, 1, 1, 0},
    {0.57357f, 0.81915f, 0.05234f, 0.99863f, 3.0f, {4.5f, 5.0f}, 1, 1, 1, 1, 0},
};

// ---- Blaster hooks ----------------------------------------------------------------------------

int32_t Blaster_Init(Moby* moby) {
  BlasterPrivate* b = Priv(moby);
  b->owner = nullptr;
  RETICLE_InitStyle(&b->reticles[0], 0, 0, 0, nullptr);
  RETICLE_InitStyle(&b->reticles[1], 0, 0, 0, nullptr);
  WEAPONFX_Clear(&b->glow);
  WEAPONFX_InitLight(&b->muzzleLight);
  b->fireAnimState = 0;
  // The first shot has to wait 1/3 s after Init, which is the tenth Update at 30 a second.
  b->refireDelay = 0.3333333f;
  b->triggerHeld = b->secondShotQueued = 0;
  b->fireDelay = 0.0f;
  moby->unk46 = 0;
  WEAPON_SetPartFlags(&moby->groupMask, BLASTER_WEAPON, Slot(&heroObject), -1);
  // Stays null below the upgrade, and also when the level has no BlasterAkimbo type. The rest of
  // the code takes null to mean one gun.
  b->secondGun = WEAPON_IsUpgraded(BLASTER_WEAPON, Slot(&heroObject)) ? Blaster_SpawnAkimbo(moby, &heroObject) : nullptr;
  b->lockTarget[0] = b->lockTarget[1] = nullptr;
  b->locked[0] = b->locked[1] = 0;
  b->timeSinceShot = 0.0f;
  const VEC3 hold{-0.5f, -0.4f, 0.8f}, muzzle{0.0f, -0.95f, 0.0f};
  PLAYER_SetWeaponHold(&heroObject, &hold, &muzzle, 1, 0.6f, 0.4f, 20.0f);
  return MOBY_INIT_CREATED;
}

// Runs in a fixed order: aim, timers, effects, end of the fire animation, then the fire gate. The
// gate relies on the aim directions and timers of this same Update. Delays given in seconds use
// dt, but fireDelay drops by 1 per call, so running this twice a frame halves that delay in
// frames.
void Blaster_Update(Moby* moby, float dt) {
  BlasterPrivate* b = Priv(moby);
  Player* p = b->owner;
  if (!p) return;
  Moby* second = b->secondGun;
  // The second gun carries MOBY_FLAG_OWNER_UPDATES and is updated from here, ahead of the aiming
  // that reads its matrix.
  if (second && second->type && second->type->update) second->type->update(second, dt);

  // Aiming.
  const bool freeControl = PLAYER_IsFreeControl(p) != 0;
  const int32_t G = second ? 2 : 1;
  const AutoAimParams* record = &Blaster_AimRecords[WEAPON_IsUpgraded(BLASTER_WEAPON, Slot(p)) ? 1 : 0];
  const MATRIX4* look = PLAYER_GetLookMatrix(p);
  VEC4 origin[2], aim[2], muzzle[2];
  for (int32_t g = 0; g < G; ++g) {
    // Both searches start from the first gun's muzzle. The per-gun muzzle is used later, to point
    // each gun at its own target.
    origin[g] = Apply(moby->matrix, kMuzzle);
    aim[g] = look->row[2];
    muzzle[g] = Apply(g == 1 ? second->matrix : moby->matrix, kMuzzle);
  }
  Moby* t[2] = {nullptr, nullptr};
  // H counts the targets that may be aimed at in this Update. It can be lower than the number of
  // filled t slots, because a fresh lock fills a slot without being counted.
  int32_t H = 0;
  bool cameraFlag = false;
  const float R = kShotRange * p->weapon.rangeFactor - 1.0f;
  if (HasMod(kModLockOn, p) && (p->flags & kLockOnAbility) && p->state != 31) {
    Moby* candidates[12];
    const int32_t n = PLAYER_FindAutoAimTargets(p, 12, candidates, aim, look, origin, freeControl, record, R);
    for (int32_t g = 0; g < G; ++g) {
      if (!b->locked[g]) {
        if (g < n) {
          // A new lock is stored but does not raise H, so by itself it brings no reticle, turning
          // or aiming until a later Update finds the same moby again.
          t[g] = b->lockTarget[g] = candidates[g];
          b->locked[g] = 1;
        }
        continue;
      }
      for (int32_t i = n - 1; i >= 0; --i) {
        // A held lock counts only while the search still returns its moby and that moby is an
        // enemy.
        if (candidates[i] == b->lockTarget[g] && candidates[i]->type && candidates[i]->type->kind == MOBY_KIND_ENEMY) {
          t[g] = candidates[i];
          ++H;
          cameraFlag = true;
        }
      }
      // Missing from the search is not enough to lose the lock. A target that merely left the cone
      // keeps its slot, and the gun has no target from it for now.
      if (!t[g] && WEAPON_LockGone(b->lockTarget[g])) {
        b->lockTarget[g] = nullptr;
        b->locked[g] = 0;
      }
    }
  } else {
    Moby* candidates[2] = {nullptr, nullptr};
    const int32_t n = PLAYER_FindAutoAimTargets(p, G, candidates, aim, look, origin, freeControl, record, R);
    for (int32_t g = 0; g < G; ++g) {
      if (g < n) {
        t[g] = candidates[g];
        ++H;
      }
    }
    // Leaving lock-on forgets both locks, so coming back to it picks targets afresh.
    b->lockTarget[0] = b->lockTarget[1] = nullptr;
    b->locked[0] = b->locked[1] = 0;
  }
  const bool isHero = PLAYER_IsPlayer(p) != 0;
  if (isHero && cameraFlag && (t[0] || t[1])) {
    WEAPON_LockCamera(Pos(t[0] ? t[0] : t[1]));
  }
  if (H > 0) {
    const VEC3 heroPos = p->heroMoby ? Pos(p->heroMoby) : Xyz(p->matrix.row[3]);
    if (H == 2 && t[0] && t[1]) {
      // Measures from a point 20 units from the hero along the look matrix's first row and gives
      // the nearer target to the second gun. With the hero at the origin and that row along +x,
      // targets at x = 3 and x = -3 lie 17 and 23 away, so the one at x = 3 ends in t[1]. Only the
      // local slots swap; lockTarget keeps its order.
      const VEC3 point = V3MulAdd(heroPos, Xyz(look->row[0]), kTargetOrderReach);
      if (V3LenSq(V3Sub(Pos(t[0]), point)) < V3LenSq(V3Sub(Pos(t[1]), point))) {
        Moby* s = t[0];
        t[0] = t[1];
        t[1] = s;
      }
    } else if (H == 1 && !t[0] && t[1]) {
      // Moves a lone target to slot 0. The code below reads t[0] unchecked whenever H is above
      // zero and loops over slots 0 to H - 1.
      t[0] = t[1];
      t[1] = nullptr;
    }
    for (int32_t g = 0; g < H; ++g) {
      if (!t[g] || !isHero) continue;
      RETICLE_SetTarget(&b->reticles[g], 1, t[g], 1);
      VEC4 at;
      MOBY_GetAimPoint(t[g], &at, 1, 0);
      const VEC3 at3{at.x, at.y, at.z};
      RETICLE_Draw(&b->reticles[g], &at3, 0);
    }
    PLAYER_FlashCrosshair(p);
    VEC3 flat[2];
    const VEC3 up = Unit(Xyz(p->matrix.row[1]));
    for (int32_t g = 0; g < H && t[g]; ++g) {
      VEC4 aimPoint;
      MOBY_GetAimPoint4(t[g], &aimPoint, 0, 0);
      // Shots fly from the gun's own muzzle to the aim point. The flattened direction below starts
      // at the player instead, has its part along the player's up axis removed, and goes to
      // p->weapon.aim rather than to the shots.
      const VEC3 d = Unit(V3Sub(Xyz(aimPoint), Xyz(muzzle[g])));
      aim[g] = VEC4{d.x, d.y, d.z, 0.0f};
      VEC3 f = Unit(V3Sub(Pos(t[g]), Xyz(p->matrix.row[3])));
      f = Unit(V3Sub(f, V3Scale(up, V3Dot(f, up))));
      flat[g] = f;
    }
    VEC3 face = Pos(t[0]);
    if (G == 2 && H == 2) {
      // With two targets the player faces the point midway between them.
      face = V3Scale(V3Add(Pos(t[0]), Pos(t[1])), 0.5f);
    } else if (G == 2) {
      // Two guns on one target fire in parallel: the second copies the first gun's direction,
      // since the loop above filled slot 0 only.
      aim[1] = aim[0];
      flat[1] = flat[0];
    }
    p->flags |= PF_LOOK_AT;
    VEC3 facing = V3Sub(face, Xyz(p->matrix.row[3]));
    // Dropping the height makes the player turn level, even towards a target above or below.
    facing.y = 0.0f;
    p->lookDir = Unit(facing);
    p->weapon.aim[0] = flat[0];
    p->weapon.aim[1] = G == 2 ? flat[1] : Xyz(look->row[2]);
  }

  // Timers.
  b->refireDelay -= dt;
  // The gate compares the delay with exactly zero, so this clamp is what lets it open.
  if (b->refireDelay < 0.0f) b->refireDelay = 0.0f;
  float& T = b->timeSinceShot;
  // Zero means no volley is being timed, which is why a first shot starts the timer at
  // kFirstShotTime and not at 0.
  if (T != 0.0f) {
    T += dt;
    if (T > kSecondGunWindowLow && T < kSecondGunWindowHigh && WEAPON_CheckAmmo(p) && G == 2 && b->triggerHeld &&
        (p->padHeld & kFireButton))
      b->secondShotQueued = 1;
  }

  // Effects.
  if (p->weapon.switchState != kSwitchPutAway) {
    WEAPONFX_UpdateFlash(moby, &b->glow, HasMod(kModDoubleBarrel, p) ? 0.15f : 0.0f);
    WEAPONFX_Update(moby, &b->muzzleLight);
  }

  // The end of the fire animation. A model without animations is always done with it: then only
  // the shot timer ends a volley while it runs, or the second gun's window would never open.
  const bool animDone = MOBY_IsAnimDone(moby, 0) && (moby->mixer || T == 0.0f);
  // A queued second shot holds the volley open past the 0.3 s cut-off. Otherwise the timer would
  // be reset here before it reached the 0.4333 s at which the second gun fires.
  if (b->fireAnimState == 3 && (animDone || (T > kFireAnimCutOff && !b->secondShotQueued))) {
    moby->state = BLASTER_READY;
    b->fireAnimState = 0;
    MOBY_BlendMobyAnim(moby, 0, 0, 1, 0.1f, 0.0f);
    if (p->state == 69) {
      p->requestedState = 0;
      p->currentAnim = 91;
      if (p->heroMoby) MOBY_BlendMobyAnim(p->heroMoby, 91, 0, 1, 0.2f, 0.0f);
    }
    T = 0.0f;
    b->secondShotQueued = 0;
  }

  // The fire gate.
  if (!isHero) {
    // An owner who is not the hero gets the effects but never reaches the gate, so the light is
    // advanced here as well as at the end.
    WEAPONFX_UpdateLight(&b->muzzleLight);
    return;
  }
  const uint8_t stateFound = moby->state;
  // The gun to fire in this Update: 0 for the first, 1 for the second, -1 for none.
  int32_t F = -1;
  uint32_t flags = 0, flags2 = 0;
  PLAYER_GetFlags(p, &flags, &flags2);
  // BLASTER_FIRED_GUN1 is absent from the accepted states. With two guns the gate sets that state
  // itself, which shuts it until Blaster_AfterFire puts in BLASTER_FIRED_GUN0 or the fire
  // animation ends.
  if (b->refireDelay == 0.0f && WEAPON_CheckAmmo(p) && (flags & kFireAbility) &&
      (moby->state == BLASTER_READY || moby->state == BLASTER_FIRED_GUN0)) {
    if (p->padHeld & kFireButton) {
      F = 0;
      b->triggerHeld = 1;
      moby->state = G == 2 ? BLASTER_FIRED_GUN1 : BLASTER_FIRED_GUN0;
      // With one gun the gate stays open during the delay, so each Update with fire held starts
      // the count again: held on frames 10 to 14, the shot leaves on frame 19.
      if (p->state == 5) b->fireDelay = kDelayedFireFrames;
    }
  } else if (T > kSecondGunShotTime && b->secondShotQueued) {
    // Comes about 0.43 s after the first shot, ahead of the upgraded refire delay of 0.5 s.
    // Clearing triggerHeld stops another second shot from being queued until the gate opens again.
    F = 1;
    b->triggerHeld = 0;
  }
  if (b->fireDelay != 0.0f) {
    b->fireDelay -= 1.0f;
    if (b->fireDelay <= 0.0f) {
      b->fireDelay = 0.0f;
      // The delayed shot leaves even if the button has been released by now.
      F = 0;
    } else {
      F = -1;
    }
  }
  if (F >= 0) {
    VEC4 points[2];
    int32_t count = 0;
    Blaster_GetMuzzles(moby, points, &count, F);
    // Shots that could not spawn leave the gate's state as it found it, so the next frame tries
    // again: with two guns the gate's own state would otherwise shut the gate for good.
    if (!Blaster_FireShots(moby, points, aim, F, count) && F == 0) moby->state = stateFound;
  }
  WEAPONFX_UpdateLight(&b->muzzleLight);
}

void Blaster_Destroy(Moby* moby) {
  BlasterPrivate* b = Priv(moby);
  WEAPONFX_ReleaseSprites(&b->glow);
  if (Moby* second = b->secondGun) {
    MOBY_DestroyMoby(second, 1);
    // Ends the dying state at once, so the second gun does not outlast the Blaster.
    if (second->flags & MOBY_FLAG_DYING) MOBY_ClearDeathState(second);
    b->secondGun = nullptr;
  }
}

void Blaster_TypeLoad(MobyType*) {
  EFFECT_InitClasses();
  WEAPONFX_BindTextures();
}

// ---- Operations -------------------------------------------------------------------------------

Moby* Blaster_SpawnAkimbo(Moby*, Player* owner) {
  MobyType* type = WEAPON_FindLevelType(BLASTER_AKIMBO_SIG);
  if (!type || !owner) return nullptr;
  Moby* m = MOBY_SpawnMoby(type, BLASTER_SIG, nullptr, 255);
  if (!m) return nullptr;
  // BlasterAkimbo_Init leaves owner null, so it is filled in here. BlasterAkimbo_Destroy needs it
  // to clear the heldExtra link set on the next line.
  AkimboPriv(m)->owner = owner;
  owner->heldExtra = m;
  m->flags |= MOBY_FLAG_OWNER_UPDATES;
  WEAPON_SetPartFlags(&m->groupMask, BLASTER_WEAPON, Slot(owner), -1);
  return m;
}

// Does nothing for a moby of another type. The previous second gun is replaced in the record
// without being destroyed.
void Blaster_SetAkimbo(Moby* moby, Moby* secondGun) {
  if (moby && moby->type && moby->type->name == BLASTER_SIG && moby->privateData) Priv(moby)->secondGun = secondGun;
}

// Writes one point, or two with the double barrel, so points must have room for two. Gun 1 falls
// back to the first gun's matrix when there is no second gun.
void Blaster_GetMuzzles(Moby* moby, VEC4* points, int32_t* count, int32_t gun) {
  BlasterPrivate* b = Priv(moby);
  const MATRIX4& m = gun == 1 && b->secondGun ? b->secondGun->matrix : moby->matrix;
  if (HasMod(kModDoubleBarrel, b->owner)) {
    points[0] = Apply(m, VEC4{0.0f, -0.95f, kBarrelSpread, 1.0f});
    points[1] = Apply(m, VEC4{0.0f, -0.95f, -kBarrelSpread, 1.0f});
    *count = 2;
  } else {
    points[0] = Apply(m, kMuzzle);
    *count = 1;
  }
}

bool Blaster_FireShots(Moby* moby, const VEC4* points, const VEC4* directions, int32_t gun, int32_t count) {
  if (!moby || !moby->type || moby->type->name != BLASTER_SIG) return false;
  const int32_t level = WEAPON_GetLevel(BLASTER_WEAPON, Slot(Priv(moby)->owner));
  bool any = false;
  // The |= does not short-circuit, so a barrel whose shot fails to spawn does not hold back the
  // other. One success is enough to charge the volley; with none, ammunition, timers and effects
  // stay untouched.
  for (int32_t i = 0; i < count; ++i) any |= Blaster_FireShot(moby, &points[i], &directions[gun], level);
  if (any) Blaster_AfterFire(moby, gun, count);
  return any;
}

bool Blaster_FireShot(Moby* moby, const VEC4* point, const VEC4* direction, int32_t level) {
  Player* owner = Priv(moby)->owner;
  // The damage entry depends on mod and level: at level 1 it is 42 with a single barrel and 50
  // with the double one.
  const int32_t entry = (HasMod(kModDoubleBarrel, owner) ? 49 : 41) + level;
  const VEC3 d = Xyz(*direction);
  Moby* shot = BlasterShot_Spawn(moby, point, &d, entry, int16_t(level), 1, 0.0f, 1.0f);
  if (!shot) return false;
  BlasterShot_SetOwner(shot, owner);
  return true;
}

void Blaster_AfterFire(Moby* moby, int32_t gun, int32_t count) {
  BlasterPrivate* b = Priv(moby);
  // One unit per volley, whatever the count of shots. The ammunition check lies in the gate, not
  // here.
  if (WeaponInfo* info = WEAPON_GetInfo(BLASTER_WEAPON, Slot(b->owner))) info->ammo -= 1;
  b->refireDelay = WEAPON_IsUpgraded(BLASTER_WEAPON, Slot(b->owner)) ? 0.5f : 1.0f;
  if (gun == 1 && b->secondGun) {
    BlasterAkimbo_StartFire(b->secondGun, count);
    // Stops the shot timer, which closes the second gun's window until the first gun fires again.
    b->timeSinceShot = 0.0f;
    moby->state = BLASTER_FIRED_GUN1;
  } else {
    WEAPONFX_StartFire(moby, &b->fireAnimState, &b->muzzleLight, count);
    b->secondShotQueued = 0;
    b->timeSinceShot = kFirstShotTime;
    // Replaces the BLASTER_FIRED_GUN1 set by the gate, so with two guns held fire can start a new
    // volley once the refire delay is over.
    moby->state = BLASTER_FIRED_GUN0;
  }
  WEAPON_MarkWeaponUse(true);
}

// ---- BlasterAkimbo ----------------------------------------------------------------------------

int32_t BlasterAkimbo_Init(Moby* moby) {
  BlasterAkimboPrivate* a = AkimboPriv(moby);
  a->owner = nullptr;
  moby->flags |= MOBY_FLAG_KEEP_PROCESSING;
  WEAPONFX_Clear(&a->glow);
  WEAPONFX_InitLight(&a->muzzleLight);
  a->fireAnimState = 1;
  MOBY_BlendMobyAnim(moby, 1, 0, 1, 0.1f, 0.0f);
  moby->unk46 = 0;
  return MOBY_INIT_CREATED;
}

// Only effects advance here. Aiming, timing and the shots themselves belong to Blaster_Update,
// which calls this.
void BlasterAkimbo_Update(Moby* moby, float) {
  BlasterAkimboPrivate* a = AkimboPriv(moby);
  WEAPONFX_UpdateFlash(moby, &a->glow, 0.0f);
  WEAPONFX_UpdateLight(&a->muzzleLight);
  WEAPONFX_Update(moby, &a->muzzleLight);
}

void BlasterAkimbo_StartFire(Moby* secondGun, int32_t count) {
  BlasterAkimboPrivate* a = AkimboPriv(secondGun);
  WEAPONFX_StartFire(secondGun, &a->fireAnimState, &a->muzzleLight, count);
}

void BlasterAkimbo_Destroy(Moby* moby) {
  BlasterAkimboPrivate* a = AkimboPriv(moby);
  WEAPONFX_ReleaseSprites(&a->glow);
  // The link is cleared only if it still points at this moby, so a different one held there by now
  // is kept.
  if (a->owner && a->owner->heldExtra == moby) a->owner->heldExtra = nullptr;
}

const MobyClass Blaster_Class = {.name = "Blaster",
                                 .init = Blaster_Init,
                                 .destroy = Blaster_Destroy,
                                 .update = Blaster_Update,
                                 .privateSize = sizeof(BlasterPrivate),
                                 .typeLoad = Blaster_TypeLoad};

const MobyClass BlasterAkimbo_Class = {.name = "BlasterAkimbo",
                                       .init = BlasterAkimbo_Init,
                                       .destroy = BlasterAkimbo_Destroy,
                                       .update = BlasterAkimbo_Update,
                                       .privateSize = sizeof(BlasterAkimboPrivate)};
