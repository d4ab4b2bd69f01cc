// The Barrage: its locks (reticles on up to six or seven auto-aim targets), the salvo from the
// launcher's fixed launch points, the 24-frame cooldown with the reload sound, and the upgraded
// blast round the weapon.
#include "MOBYS/Barrage/Barrage.h"

#include <cmath>
#include <cstdlib>

#include "SHARED/maths.h"
#include "CORE/Player/firstperson.h"
#include "CORE/Player/aim.h"
#include "CORE/Player/player.h"
#include "CORE/Player/weapon.h"
#include "CORE/Player/weapon_select.h"
#include "EFFECTS/particles.h"
#include "EFFECTS/transient.h"
#include "ENGINE/camera_shake.h"
#include "ENGINE/coll_query.h"
#include "ENGINE/damage.h"
#include "ENGINE/moby_services.h"
#include "ENGINE/motion.h"
#include "ENGINE/sound/sound.h"
#include "MOBYS/weapon_common.h"
#include "SHARED/WAD/loader.h"

namespace {

// The two fire bits belong to different words: this one is tested against the held pad buttons,
// kFireAbility against the first flag word from PLAYER_GetFlags. A salvo needs both.
constexpr uint32_t kFireButton = 0x2000;
constexpr uint32_t kFireAbility = 0x20;
// Both count calls of Update, not seconds. The counter starts at 24 after a salvo and loses 1 per
// call, so the reload sound comes on the fourth call (24, 23, 22, 21, 20) and the next salvo is
// possible on the twenty-fourth.
constexpr float kCooldown = 24.0f, kReloadAt = 20.0f;
constexpr float kRocketSpeed = 0.8000001f;
constexpr float kAimRange = 20.0f;
constexpr float kBlastRadius = 15.0f;
constexpr int32_t kBlastMax = 16;
constexpr int32_t kBlastEntry = 239;
constexpr VEC3 kMuzzle{0.25f, -1.0f, 0.0f};
// Squared length below which a vector counts as having no direction and is not normalised.
constexpr float kZeroSq = 2.3841858e-7f;

// Launch points in the model's space, by upgrade state; the seventh of the plain launcher is
// never used.
constexpr VEC3 kLaunch[2][BARRAGE_MAX_ROCKETS] = {
    {{0.063f, -0.863f, 0.112f}, {0.173f, -0.863f, 0.05f}, {0.296f, -0.863f, 0.048f}, {0.399f, -0.863f, 0.112f},
     {0.296f, -0.863f, 0.176f}, {0.173f, -0.863f, 0.176f}, {0.0f, 0.0f, 0.0f}},
    {{0.138f, -0.829f, 0.099f}, {0.264f, -0.829f, 0.096f}, {0.082f, -0.829f, 0.211f}, {0.202f, -0.829f, 0.213f},
     {0.32f, -0.829f, 0.212f}, {0.137f, -0.829f, 0.325f}, {0.264f, -0.829f, 0.326f}},
};

GDE_Sound* s_reloadSound;

BarragePrivate* Priv(Moby* m) { return static_cast<BarragePrivate*>(m->privateData); }
int32_t Slot(const Player* p) { return p ? p->playerSlot : -1; }
VEC3 Pos(const Moby* m) { return VEC3{m->matrix.m[12], m->matrix.m[13], m->matrix.m[14]}; }
// Takes a point from model space to the world with row vectors: the rows scale and turn it, then
// the translation in elements 12 to 14 is added. With identity rows and a translation of (10, 0,
// 0), kMuzzle lands at (10.25, -1, 0).
VEC3 Through(const MATRIX4& m, const VEC3& v) {
  return VEC3{v.x * m.m[0] + v.y * m.m[4] + v.z * m.m[8] + m.m[12], v.x * m.m[1] + v.y * m.m[5] + v.z * m.m[9] + m.m[13],
              v.x * m.m[2] + v.y * m.m[6] + v.z * m.m[10] + m.m[14]};
}
VEC3 AimPoint(const Moby* m, uint8_t towardCamera) {
  VEC4 p;
  MOBY_GetAimPoint(m, &p, towardCamera, 0);
  return VEC3{p.x, p.y, p.z};
}

}  // namespace

const AutoAimParams Barrage_AimRecord = {0.37461f, 0.92718f, 0.17365f, 0.98481f, 1.0f, {4.5f, 5.0f}, 0, 1, 1, 1, 0};

// Update works out the same 7 or 6 for itself, so the two have to change together. Neither may
// exceed BARRAGE_MAX_ROCKETS, which sizes the reticles, the target array and the rows of kLaunch.
int32_t Barrage_RocketsPerSalvo(int32_t slot) { return WEAPON_IsUpgraded(BARRAGE_WEAPON, slot) ? 7 : 6; }

// Leaves the owner null, and Update does nothing until one is set. The hold and the part flags are
// set up for heroObject directly, since there is no owner to ask yet.
int32_t Barrage_Init(Moby* moby) {
  BarragePrivate* b = Priv(moby);
  b->owner = nullptr;
  b->animState = 0;
  for (Reticle& r : b->reticles) RETICLE_InitStyle(&r, 0, 0, 0, nullptr);
  b->reloadSoundPending = 0;
  const VEC3 hold{-0.2f, -0.7f, 0.5f};
  PLAYER_SetWeaponHold(&heroObject, &hold, &kMuzzle, 1, 0.6f, 0.4f, 20.0f);
  WEAPON_SetPartFlags(&moby->groupMask, BARRAGE_WEAPON, Slot(&heroObject), -1);
  return MOBY_INIT_CREATED;
}

void Barrage_Destroy(Moby*) {}

void Barrage_TypeLoad(MobyType*) {
  FX_InitEffectType(30);
  FX_InitEffectType(33);
  s_reloadSound = LOADER_FixupSound(BARRAGE_RELOAD_SOUND);
}

// Runs the timers first, then the locks, then the trigger. The locks are refreshed during the
// cooldown too, so the reticles stay up between salvos. The time step is ignored: each call counts
// as one frame.
void Barrage_Update(Moby* moby, float) {
  BarragePrivate* b = Priv(moby);
  Player* p = b->owner;
  if (!p) return;
  const bool isHero = PLAYER_IsPlayer(p) != 0;
  const bool control = isHero && PLAYER_IsFreeControl(p);
  uint32_t flags = 0, flags2 = 0;
  PLAYER_GetFlags(p, &flags, &flags2);
  const MATRIX4* look = PLAYER_GetLookMatrix(p);
  const int32_t upgraded = WEAPON_IsUpgraded(BARRAGE_WEAPON, Slot(p)) ? 1 : 0;
  const VEC3 muzzle = Through(moby->matrix, kMuzzle);

  // Clamped at zero because the trigger test below compares with exactly 0.0f.
  moby->unk70 -= 1.0f;
  if (moby->unk70 < 0.0f) moby->unk70 = 0.0f;
  // The test is "at or below", so the pending flag is what keeps the sound from starting again on
  // each later frame.
  if (s_reloadSound && moby->unk70 <= kReloadAt && b->reloadSoundPending) {
    MOBY_PlaySound(moby, s_reloadSound, nullptr, 0, 0, 0, 0, 1, s_reloadSound->volume, s_reloadSound->nearDist,
                   s_reloadSound->farDist, s_reloadSound->pitch);
    b->reloadSoundPending = 0;
  }
  // Returns the model to its idle animation and the state to ready. The trigger does not look at
  // either; only the counter in unk70 holds back the next salvo.
  if (b->animState == 3 && MOBY_IsAnimDone(moby, 0)) {
    moby->state = BARRAGE_READY;
    b->animState = 0;
    MOBY_BlendMobyAnim(moby, 0, 0, 1, 0.1f, 0.0f);
  }

  // The locks.
  const int32_t rockets = upgraded ? 7 : 6;
  // The search gets the address of this vector, and the free rockets below fly along whatever it
  // holds afterwards. It starts as the forward row of the look matrix.
  VEC4 aim = look->row[2];
  const VEC4 origin{muzzle.x, muzzle.y, muzzle.z, 1.0f};
  Moby* targets[BARRAGE_MAX_ROCKETS] = {};
  const int32_t n = PLAYER_FindAutoAimTargets(p, rockets, targets, &aim, look, &origin, control, &Barrage_AimRecord,
                                              kAimRange);
  for (int32_t i = 0; i < n; ++i) {
    const VEC3 at = AimPoint(targets[i], 1);
    RETICLE_SetTarget(&b->reticles[i], 1, targets[i], 1);
    RETICLE_Draw(&b->reticles[i], &at, 0);
    // Only the first target affects the owner: it flashes the crosshair and turns his look
    // direction. The others just get a reticle.
    if (i != 0) continue;
    PLAYER_FlashCrosshair(p);
    p->flags |= PF_LOOK_AT;
    VEC3 facing = V3Sub(AimPoint(targets[0], 0), VEC3{p->matrix.m[12], p->matrix.m[13], p->matrix.m[14]});
    // Flattened so that the owner turns without tilting: an offset of (3, 2, 4) becomes (3, 0, 4)
    // before it is normalised.
    facing.y = 0.0f;
    p->lookDir = WEAPON_UnitOrSelf(facing);
  }

  // The button is tested as held, so keeping it down fires again as soon as the counter reaches
  // zero. An owner who is not the player gets locks but no salvo.
  if (!(isHero && moby->unk70 == 0.0f && WEAPON_CheckAmmo(p) && (flags & kFireAbility) && (p->padHeld & kFireButton)))
    return;
  const VEC3 a{aim.x, aim.y, aim.z};
  // Targets are handed out in the order found, one per launch point. Upgraded with three locks,
  // rockets 0 to 2 home and 3 to 6 fly free.
  for (int32_t i = 0; i < rockets; ++i) {
    const VEC3 launch = Through(moby->matrix, kLaunch[upgraded][i]);
    VEC3 d = a;
    Moby* target = nullptr;
    if (i < n) {
      const VEC3 to = V3Sub(AimPoint(targets[i], 0), launch);
      // A target right on the launch point gives no usable direction, so the rocket keeps the
      // general aim but is still given its target.
      if (V3LenSq(to) >= kZeroSq) d = WEAPON_UnitOrSelf(to);
      target = targets[i];
    }
    Barrage_FireRocket(moby, &launch, &d, target);
  }
  FX_SpawnEffect(30, &muzzle);
  // The three particles share the muzzle position and stand still; entry i of each array belongs
  // to particle i.
  const uint32_t colours[3] = {0xAA4080FF, 0xCC4080FF, 0x99FFFFFF};
  const int32_t textures[3] = {52, 37, 52};
  const float sizes[3] = {7.5f, 6.0f, 5.0f}, turns[3] = {0.5f, -0.5f, 0.2f};
  const VEC3 still{0.0f, 0.0f, 0.0f};
  for (int i = 0; i < 3; ++i)
    FX_SpawnParticle(0, &muzzle, &still, colours[i], 1, textures[i], 1, 0, 0, sizes[i], 0.0f, 4.0f, 1.0f, turns[i],
                     0.0f, 1.0f, 0.0f);
  if (upgraded) Barrage_Blast(moby);
  Barrage_AfterFire(moby);
}

// Launches one rocket of a salvo. A rocket with a target leaves exactly along the given direction;
// only one without may be spread.
void Barrage_FireRocket(Moby* moby, const VEC3* position, const VEC3* direction, Moby* target) {
  BarragePrivate* b = Priv(moby);
  VEC3 d = *direction;
  if (!target && (std::rand() & 0x7FFFFFFF) >= 0x40000000) {
    // The other half of the free rockets spread, upward only (the absolute cosine).
    const float t = WEAPON_Rand01() * 6.2831855f;
    const MATRIX4* look = PLAYER_GetLookMatrix(b->owner);
    const VEC3 up = WEAPON_Row(*look, 1);
    const VEC3 side = V3Cross(d, up);
    // Ten parts forward to three parts off axis. With d and up perpendicular unit vectors the tilt
    // is atan(0.3), about 16.7 degrees, whatever t is: t = 0 puts it all upward, a quarter turn
    // puts it all sideways.
    VEC3 spread = V3Scale(d, 10.0f);
    spread = V3MulAdd(spread, up, 3.0f * std::fabs(std::cos(t)));
    spread = V3MulAdd(spread, side, 3.0f * std::sin(t));
    if (V3LenSq(spread) >= kZeroSq) d = WEAPON_UnitOrSelf(spread);
  }
  const int32_t level = WEAPON_GetLevel(BARRAGE_WEAPON, Slot(b->owner));
  // Spawn takes no owner, so it is filled in here. The rocket needs it to pass through the firing
  // hero and to credit its damage. If nothing could be spawned the rocket is skipped, and the
  // salvo still costs its ammunition.
  if (Moby* rocket = BarrageRocket_Spawn(position, &d, level, target, kRocketSpeed))
    static_cast<BarrageRocketPrivate*>(rocket->privateData)->owner = b->owner;
}

// Centred on the weapon moby itself, not on the muzzle. At most kBlastMax mobys are gathered, the
// size of the array.
void Barrage_Blast(Moby* moby) {
  BarragePrivate* b = Priv(moby);
  const VEC3 at = Pos(moby);
  Moby* found[kBlastMax];
  const int32_t n = COLL_GatherMobysTouchingSphere(found, kBlastMax, &at, 0x129, 0x101, 0x02, 1, kBlastRadius);
  if (GDE_Sound* sound = WEAPON_GetSharedSound(5))
    MOBY_PlaySound(moby, sound, nullptr, 0, 0, 0, 0, 1, sound->volume, sound->nearDist, sound->farDist, sound->pitch);
  for (int32_t i = 0; i < n; ++i) {
    Moby* m = found[i];
    // The sphere query can return mobys that cannot be hurt; those without a type, a damage
    // handler or the listed flag are passed over.
    if (!m->type || !m->type->damage || !(m->flags & MOBY_FLAG_LISTED)) continue;
    // Read before the damage is dealt, so the effect's place does not depend on what the hit does
    // to the victim.
    const VEC3 point = AimPoint(m, 0);
    WEAPON_DamageVictim(m, kBlastEntry, nullptr, nullptr, moby, b->owner, BARRAGE_WEAPON, nullptr);
    FX_SpawnEffect(33, &point);
  }
}

// Closes a salvo by starting the cooldown, the camera kick and the firing animation, then charging
// the ammunition. It runs once per salvo, not per rocket.
void Barrage_AfterFire(Moby* moby) {
  BarragePrivate* b = Priv(moby);
  Player* p = b->owner;
  const bool upgraded = WEAPON_IsUpgraded(BARRAGE_WEAPON, Slot(p)) != 0;
  moby->unk70 = kCooldown;
  const VEC3 kick = V3Scale(WEAPON_Row(p->matrix, 2), upgraded ? 100.0f : 30.0f);
  CAM_ShakeAddImpulse(&kick);
  if (upgraded && PLAYER_IsPlayer(p)) FX_SpawnGlowParticle(0, nullptr, 0xFFFFFFFF, 0, 7, nullptr, 5.0f, 5.0f, 0.75f);
  b->animState = 3;
  MOBY_BlendMobyAnim(moby, 3, 0, 1, 0.1f, 0.0f);
  moby->state = BARRAGE_FIRED;
  if (WeaponInfo* info = WEAPON_GetInfo(BARRAGE_WEAPON, Slot(p))) {
    info->ammo -= 1;
    // No reload sound after the last shot: going from 2 to 1 sets the flag, going from 1 to 0 does
    // not.
    if (info->ammo != 0) b->reloadSoundPending = 1;
  }
  WEAPON_MarkWeaponUse(true);
}

const MobyClass Barrage_Class = {.name = "Barrage",
                                 .init = Barrage_Init,
                                 .destroy = Barrage_Destroy,
                                 .update = Barrage_Update,
                                 .privateSize = sizeof(BarragePrivate),
                                 .typeLoad = Barrage_TypeLoad};
