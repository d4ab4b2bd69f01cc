// The Bovinator: the lock on a charge-table enemy, the charge while fire is held, the strike that
// turns the enemy into a cow, and the beam (body, sparks, ribbons, light) in the post-pose pass.
#include "MOBYS/Bovinator/Bovinator.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "SHARED/maths.h"
#include "SHARED/signature.h"
#include "CORE/Player/firstperson.h"
#include "CORE/Player/ride.h"
#include "CORE/Player/aim.h"
#include "CORE/Player/player.h"
#include "CORE/Player/weapon.h"
#include "CORE/Player/weapon_select.h"
#include "CORE/game_main.h"
#include "EFFECTS/beams.h"
#include "EFFECTS/fx_common.h"
#include "ENGINE/coll_query.h"
#include "ENGINE/damage.h"
#include "ENGINE/light.h"
#include "ENGINE/motion.h"
#include "ENGINE/moby_services.h"
#include "ENGINE/sound/sound.h"
#include "HUD/widgets.h"
#include "MOBYS/MutantCow/MutantCow.h"
#include "MOBYS/weapon_common.h"
#include "SHARED/WAD/loader.h"
#include "SHARED/matrix.h"

namespace {

// Runs a held beam weapon in two stages that share the private block and moby->state. Update
// searches for a target, keeps or drops the lock, adds charge while fire is held and strikes once
// the charge passes the target type's value; it also sets state to 1 or 0. UpdateBeam, installed
// by Init as the mixer's post-pose hook, draws only while state is 1 and measures from the posed
// muzzle. Init zeroes the block, owner included, so Update does nothing until an owner is set.
// TypeLoad fills the effect classes, keys and sound that all instances share.
constexpr uint32_t kFireButton = 0x2000;
constexpr uint32_t kFireAbility = 0x20;
constexpr float kLockHold = 0.7f;
constexpr VEC4 kMuzzle{0.13f, -0.9f, 0.0f, 1.0f};
constexpr float kBlend = 0.1f;
constexpr float kWidthFactor = 0.65f;
constexpr float kLightRadius = 8.0f, kLightFade = 5.0f;
constexpr float kSparkJitter = 1.5f;
constexpr float kRibbonWidthA = 0.06f, kRibbonWidthB = 0.2f, kRibbonDensity = 3.0f;
constexpr float kWallOffset = 0.02f;
// Squared length below which a direction is left unnormalised, so that a zero matrix row doesn't
// lead to a division by zero.
constexpr float kZeroSq = 2.384186e-07f;
// Indexed by the upgrade flag: element 0 for the plain weapon, element 1 for the upgraded one.
// Keep both colour arrays in that order.
constexpr uint32_t kColourA[2] = {0xDDFF44FF, 0xDDFFFF44};
constexpr uint32_t kColourB[2] = {0xDDFF5020, 0xDD2050FF};
constexpr Signature kBeamSound = 0x71EE0217;
constexpr uint32_t kTextureField = 0x07FF0000u;
const BovinatorStreakParams kSparks = {0.04f, 0.0f, 0.55f, 0.05f, 0.02f, 0.15f, 0.5f};

int32_t s_ribbonClass = -1, s_sparkClass = -1, s_burstClass[3] = {-1, -1, -1};
uint32_t s_beamKey = 0x80006044u, s_ribbonKey = 0xE8007044u;
GDE_Sound* s_beamSound = nullptr;

BovinatorPrivate* Priv(Moby* m) { return static_cast<BovinatorPrivate*>(m->privateData); }
int32_t Slot(const Player* p) { return p ? p->playerSlot : -1; }
VEC3 Row(const MATRIX4& m, int r) { return WEAPON_Row(m, r); }
// Replaces the 11-bit texture field at bits 16 to 26 and keeps the other bits of the key. The
// shift binds tighter than the mask, so a texture number above 0x7FF is cut instead of spilling
// into the higher bits. Clearing the field first lets TypeLoad run again on a key that is already
// filled in.
uint32_t WithSlot(uint32_t key, int32_t slot) { return (key & ~kTextureField) | (FX_LevelTexture(slot) << 16 & kTextureField); }
int32_t Level(const Player* p) { return WEAPON_GetLevel(BOVINATOR_WEAPON, Slot(p)); }
bool Upgraded(const Player* p) { return WEAPON_IsUpgraded(BOVINATOR_WEAPON, Slot(p)) != 0; }
VEC3 MuzzleOf(const Moby* m) {
  VEC4 w;
  MTX_TransformVec4(&w, &m->matrix, &kMuzzle);
  return VEC3{w.x, w.y, w.z};
}
// AsFloat and AsWord copy the bits through memcpy, because beamDraw holds floats and integers side
// by side in uint32_t words. A cast would convert the value: AsWord(0.5f) is 0x3F000000, not 0.
float AsFloat(uint32_t w) {
  float f;
  std::memcpy(&f, &w, 4);
  return f;
}
uint32_t AsWord(float f) {
  uint32_t w;
  std::memcpy(&w, &f, 4);
  return w;
}
uint32_t RandomBlend(const Player* p) {
  const bool up = Upgraded(p);
  return MATH_LerpColor(kColourA[up], kColourB[up], WEAPON_Rand01());
}
// In a hero state outside this list Update takes the stop branch, even with the button still held.
bool FiringState(int32_t state) {
  return state == 0 || state == 1 || state == 2 || state == 31 || state == 35 || state == 52;
}

void TargetSparkle(Moby* moby) {
  BovinatorPrivate* b = Priv(moby);
  if (!b->target) return;
  VEC4 aim;
  MOBY_GetAimPoint(b->target, &aim, 0, 0);
  const VEC3 at{aim.x, aim.y, aim.z};
  // Picks an evenly spread direction on the unit sphere: a uniform z and a uniform angle, with r
  // the radius of the circle at that height. For z = 0.6, r is 0.8. The fmax keeps rounding from
  // putting a negative number under the root.
  const float z = WEAPON_Uniform(-1.0f, 1.0f), a = WEAPON_Uniform(-3.1415927f, 3.1415927f);
  const float r = std::sqrt(std::fmax(0.0f, 1.0f - z * z));
  const VEC3 dir{std::cos(a) * r, std::sin(a) * r, z};
  // Picks only between the first two burst classes; the third belongs to the ribbons in
  // UpdateBeam.
  const int32_t cls = s_burstClass[std::rand() & 1];
  if (cls >= 0)
    BovinatorFx_SpawnBurst(cls, &at, &dir, RandomBlend(b->owner), 0.1f, 0.4f, WEAPON_Uniform(0.07f, 0.15f), 8.0f, 3.0f,
                           0.0f);
}

}  // namespace

// Searched from the top, and the first match wins. The count constant must follow the number of
// rows: with too few rows the rest would be zero entries that need no charge. A value of 0.2 takes
// about 27 charging updates at level 0 and about 6 at level 3.
const BovinatorCharge Bovinator_ChargeTable[BOVINATOR_CHARGE_TYPES] = {
    {0x1530E24E, 1.0f},  {0x85BA8382, 0.2f},  {0xB66D8CE9, 0.2f},  {0x35CFBE9C, 0.2f},  {0x36582BC7, 1.8f},
    {0xAF517A7D, 1.45f}, {0xB79DC866, 1.8f},  {0xEB86864B, 3.0f},  {0xE18D413F, 0.2f},  {0x3862E7F9, 0.2f},
    {0x30D4C2E5, 0.2f},  {0x6DE6BC38, 0.35f}, {0x7189465F, 0.5f},  {0x975DBB8D, 1.2f},  {0xE1FB4893, 0.35f},
    {0x4FF0E803, 0.75f}, {0x6A813BA3, 0.2f},  {0x0565BC58, 0.2f},  {0x4B96A937, 0.75f}, {0x6513E0ED, 2.45f},
    {0xC036BEB8, 1.55f}, {0x1EFDDE59, 0.35f}, {0xB2A5C8F8, 0.5f},  {0xB2D1DADA, 1.2f},  {0x2BD88B60, 1.0f},
    {0x34965B3D, 0.2f},  {0x128C157B, 0.2f},  {0x658B25ED, 0.2f},  {0xC4D353A2, 0.8f},  {0x5DDA0218, 1.0f},
    {0x54A0CB18, 0.35f}, {0xC7358C6B, 4.0f},  {0x12819E8D, 1.5f},  {0xC53C70CE, 2.0f},
};

// Indexed by the locked flag; the records differ only in their first pair of numbers.
const AutoAimParams Bovinator_AimRecords[2] = {
    {0.1908f, 0.98162f, 0.1908f, 0.98162f, 3.0f, {4.5f, 5.0f}, 0, 1, 1, 1, 1},
    {0.25882f, 0.96593f, 0.1908f, 0.98162f, 3.0f, {4.5f, 5.0f}, 0, 1, 1, 1, 1},
};

// Charge added by each firing update, not scaled by dt, so charging time follows the update rate.
// Levels outside 0 to 3 are clamped. The strike needs more than the listed value: 4.0 at level 3
// is about 120 steps of 1/30, and the strike comes on the 121st.
float Bovinator_ChargeRate(int32_t level) {
  static const float kRate[4] = {0.007407407f, 0.01111111f, 0.01666667f, 0.03333334f};
  return kRate[level < 0 ? 0 : level > 3 ? 3 : level];
}

// The extra unit while locked keeps a target at the edge from flickering in and out: at level 0 it
// is taken within 5 but kept up to 6. UpdateBeam uses the same value as the beam's full length.
float Bovinator_Range(int32_t level, bool locked) { return (level >= 2 ? 8.0f : 5.0f) + (locked ? 1.0f : 0.0f); }

float Bovinator_GetTypeScale(const Moby* moby) {
  if (!moby || !moby->type) return -1.0f;
  for (const BovinatorCharge& c : Bovinator_ChargeTable)
    if (c.type == moby->type->name) return c.needed;
  return -1.0f;
}

// For a null or unlisted candidate this writes only chargeNeeded = -1 and leaves the old target
// and lock in place. Update tests for -1 right afterwards and clears the rest, so other callers
// must do the same.
void Bovinator_SetTarget(Moby* moby, Moby* candidate) {
  BovinatorPrivate* b = Priv(moby);
  b->chargeNeeded = Bovinator_GetTypeScale(candidate);
  if (b->chargeNeeded != -1.0f) {
    b->target = candidate;
    b->locked = 1;
  }
}

void Bovinator_ClearTarget(Moby* moby) {
  BovinatorPrivate* b = Priv(moby);
  b->charge = 0.0f;
  b->target = nullptr;
  b->locked = 0;
  b->chargeNeeded = -1.0f;
  moby->unk70 = 0.0f;
}

int32_t Bovinator_Init(Moby* moby) {
  BovinatorPrivate* b = Priv(moby);
  // Wipes the owner and all handles, so the owner has to be set after Init. That is also why the
  // lines below ask heroObject for level and slot.
  std::memset(static_cast<void*>(b), 0, sizeof *b);
  b->muzzle = MuzzleOf(moby);
  RETICLE_InitStyle(&b->reticle, 0, 0, 0, nullptr);
  // The zero left by the memset would pass as a valid charge value; -1 is what marks no target.
  b->chargeNeeded = -1.0f;
  b->savedForm = moby->form;
  const uint32_t colour = Level(&heroObject) >= 3 ? 0x8840FFFFu : 0x88FF40FFu;
  // Words 1 and 2 (width factor and length) are rewritten by UpdateBeam on each draw; the others
  // keep these values. Word 8, here 12, is the ring count, and word 13 the colour.
  const uint32_t draw[14] = {AsWord(0.2f), AsWord(kWidthFactor), AsWord(0.0f), 4, AsWord(0.1f), AsWord(0.0f),
                             0x7800, 0, 12, AsWord(4.0f), AsWord(0.5f), AsWord(0.0f), 2, colour};
  std::memcpy(b->beamDraw, draw, sizeof draw);
  b->ribbonParamsA = BovinatorWobble{0.0f, 4.0f, 0.5f, 0.0f};
  b->ribbonParamsB = BovinatorWobble{0.5f, 4.0f, 0.5f, 0.0f};
  if (moby->mixer) moby->mixer->postPoseHook = Bovinator_UpdateBeam;
  moby->state = 0;
  b->light = BovinatorLight{kColourA[0], kLightFade, 0.0f, {}};
  WEAPON_SetPartFlags(&moby->groupMask, BOVINATOR_WEAPON, Slot(&heroObject), -1);
  const VEC3 hold{-0.5f, -0.5f, 0.7f}, muzzle{kMuzzle.x, kMuzzle.y, kMuzzle.z};
  PLAYER_SetWeaponHold(&heroObject, &hold, &muzzle, 1, 0.6f, 0.4f, 10.0f);
  moby->flags |= MOBY_FLAG_KEEP_PROCESSING;
  return MOBY_INIT_CREATED;
}

void Bovinator_TypeLoad(MobyType*) {
  s_beamKey = WithSlot(s_beamKey, 47);
  s_ribbonKey = WithSlot(s_ribbonKey, 37);
  s_ribbonClass = BovinatorFx_RegisterClass(11, FX_LevelTexture(13), 0, 0, 1, 1);
  s_sparkClass = BovinatorFx_Register(WithSlot(0x80005041u, 79));
  s_burstClass[0] = BovinatorFx_RegisterBurst(WithSlot(0x80005041u, 77));
  s_burstClass[1] = BovinatorFx_RegisterBurst(WithSlot(0x80005041u, 78));
  s_burstClass[2] = BovinatorFx_RegisterBurst(WithSlot(0x80003044u, 76));
  s_beamSound = LOADER_FixupSound(kBeamSound);
}

void Bovinator_Update(Moby* moby, float dt) {
  BovinatorPrivate* b = Priv(moby);
  Player* p = b->owner;
  if (!p) return;
  const bool isHero = PLAYER_IsPlayer(p) != 0;
  const int32_t level = Level(p);
  const VEC3 muzzle = MuzzleOf(moby);
  const MATRIX4* look = PLAYER_GetLookMatrix(p);
  VEC4 aim = look->row[2];
  const VEC4 origin{muzzle.x, muzzle.y, muzzle.z, 1.0f};
  // The search depends on last update's lock: a locked weapon uses the second aim record and one
  // more unit of range.
  Moby* candidate = PLAYER_FindAutoAimTarget(p, &aim, look, &origin, true, &Bovinator_AimRecords[b->locked ? 1 : 0],
                                             Bovinator_Range(level, b->locked != 0));
  // A weapon whose owner is not the player stays in this branch while locked, even without a
  // candidate. It never picks a target here, and the timer below never runs out for it.
  if (candidate || (!isHero && b->locked)) {
    if (isHero && candidate != b->target) Bovinator_SetTarget(moby, candidate);
    // Reached when the hero's new candidate is not in the table: the old lock goes at once,
    // without the 0.7 s grace.
    if (b->chargeNeeded == -1.0f) {
      Bovinator_ClearTarget(moby);
    } else {
      if (isHero && candidate) {
        VEC4 at;
        MOBY_GetAimPoint(candidate, &at, 1, 0);
        const VEC3 at3{at.x, at.y, at.z};
        RETICLE_SetTarget(&b->reticle, 1, candidate, 1);
        RETICLE_Draw(&b->reticle, &at3, 0);
      }
      PLAYER_FlashCrosshair(p);
      p->flags |= PF_LOOK_AT;
      if (b->target) {
        VEC3 facing = V3Sub(Row(b->target->matrix, 3), Row(p->matrix, 3));
        facing.y = 0.0f;
        p->lookDir = WEAPON_UnitOrSelf(facing);
      }
      b->locked = 1;
      // Refills the grace time on each update that still has a target in view. Once the candidate
      // is lost the branch below counts it down by dt, about 21 updates at 1/30 s, before the lock
      // is dropped.
      moby->unk70 = kLockHold;
    }
  } else if (isHero) {
    moby->unk70 -= dt;
    if (moby->unk70 <= 0.0f) Bovinator_ClearTarget(moby);
  }
  // Reads the state set by the previous update, so the firing animation starts one update after
  // the fire press. animState keeps the blend from restarting each time.
  if (moby->state == 1 && b->animState != 3) {
    b->animState = 3;
    MOBY_BlendMobyAnim(moby, 3, 0, 1, kBlend, 0.0f);
  }
  if ((p->flags & kFireAbility) && FiringState(p->state) && (p->padHeld & kFireButton)) {
    moby->state = 1;
    // There is one charge for all targets, so changing to another enemy starts from zero.
    // lastTarget survives a released button, but StopFiring has zeroed the charge by then anyway.
    if (b->target && b->target != b->lastTarget) {
      b->charge = 0.0f;
      moby->unk70 = 0.0f;
    }
    // The stored handle keeps the looping call from starting the sound again on each firing
    // update.
    if (s_beamSound && !b->beamSound)
      MOBY_PlaySound(moby, s_beamSound, &b->beamSound, 0, 0, 0, 0, 0, s_beamSound->volume, s_beamSound->nearDist,
                     s_beamSound->farDist, s_beamSound->pitch);
    WEAPON_MarkWeaponUse(false);
    if (b->target && b->locked) {
      b->lastTarget = b->target;
      b->charge += Bovinator_ChargeRate(level);
      TargetSparkle(moby);
      if (isHero) {
        // The last step can carry the charge past the value, hence the cap at 1. The gauge must be
        // set before Transform, which resets chargeNeeded to -1. For other owners the charge grows
        // but no strike happens here.
        HUD_GaugeSet(3, std::fmin(b->charge / b->chargeNeeded, 1.0f));
        if (b->charge > b->chargeNeeded) Bovinator_Transform(moby, b->target);
      }
    } else {
      b->charge = 0.0f;
    }
  } else {
    Bovinator_StopFiring(moby);
  }
  b->muzzle = muzzle;
}

// Strikes through the damage callback of the victim's type with amount 0 and lets the answer
// decide: 0 means refused, so no sound, cow or experience. The initial -1 stays when the type has
// no callback or the damage entry is missing, and counts as a success.
void Bovinator_Transform(Moby* moby, Moby* victim) {
  BovinatorPrivate* b = Priv(moby);
  const DamageEntry* e = DAMAGE_GetEntry(BOVINATOR_ENTRY);
  int32_t result = -1;
  if (victim && victim->type && victim->type->damage && e)
    result = victim->type->damage(victim, e->kind, e->grade, nullptr, nullptr, moby, 0.0f);
  if (result != 0) {
    if (GDE_Sound* s = WEAPON_GetSharedSound(0))
      MOBY_PlaySound(moby, s, nullptr, 0, 0, 0, 0, 0, s->volume, s->nearDist, s->farDist, s->pitch);
    MutantShared_Update(moby, victim, Level(b->owner), 0);
    if (b->owner) WEAPON_GiveKillExperience(b->owner, BOVINATOR_WEAPON, victim, result);
  }
  // Cleared whatever the answer was. With a null target, the next candidate found counts as new,
  // even if it is the same moby, so its charge value is looked up again.
  b->target = nullptr;
  b->charge = 0.0f;
  b->chargeNeeded = -1.0f;
}

// Runs on each update without firing, as well as from Destroy, so it must stand being repeated;
// the ribbon emitters are reset only if they were started.
void Bovinator_StopFiring(Moby* moby) {
  BovinatorPrivate* b = Priv(moby);
  b->charge = 0.0f;
  moby->state = 0;
  b->animState = 0;
  MOBY_BlendMobyAnim(moby, 0, 0, 1, kBlend, 0.0f);
  if (b->beamSound) MOBY_StopSound(b->beamSound);
  if (b->ribbonsOn) {
    FX_EmitterNodeInit(&b->ribbonA.emitter);
    FX_EmitterNodeInit(&b->ribbonB.emitter);
    b->ribbonsOn = 0;
  }
}

void Bovinator_Destroy(Moby* moby) {
  moby->form = Priv(moby)->savedForm;
  Bovinator_StopFiring(moby);
  // Removes the hook only if it is still this one, so a hook installed by someone else stays.
  if (moby->mixer && moby->mixer->postPoseHook == Bovinator_UpdateBeam) moby->mixer->postPoseHook = nullptr;
}

void Bovinator_UpdateBeam(Moby* moby) {
  if (moby->state != 1) return;
  BovinatorPrivate* b = Priv(moby);
  Player* p = b->owner;
  const bool up = Upgraded(p);
  VEC3 dir = V3Scale(Row(moby->matrix, 1), -1.0f);
  if (V3LenSq(dir) >= kZeroSq) dir = V3Scale(dir, 1.0f / std::sqrt(V3LenSq(dir)));
  const float range = Bovinator_Range(Level(p), b->locked != 0);
  float length = range;
  VEC3 start;
  // Against a wall the beam starts 0.02 off the surface and is only 0.02 long; no line query is
  // made. Otherwise it runs from the muzzle to the first hit or the full range.
  if (p && p->weaponWallContact) {
    start = V3MulAdd(p->weaponWallPoint, p->weaponWallNormal, kWallOffset);
    length = kWallOffset;
  } else {
    start = MuzzleOf(moby);
    float hit = 0.0f;
    CollisionResult r{};
    if (COLL_LineQueryEx(&hit, &r, &start, &dir, 40, 0, nullptr, length)) length = hit;
  }
  b->beamStart = start;
  b->beamEnd = V3MulAdd(start, dir, length);
  // The offset from the muzzle saved by the last Update to the start used now, after posing.
  b->beamShift = V3Sub(start, b->muzzle);
  // Sparks.
  const float jitter = kSparkJitter * length / range;
  const VEC3 end{b->beamEnd.x + WEAPON_Uniform(-jitter, jitter), b->beamEnd.y + WEAPON_Uniform(-jitter, jitter),
                 b->beamEnd.z + WEAPON_Uniform(-jitter, jitter)};
  if (s_sparkClass >= 0) BovinatorFx_Spawn(s_sparkClass, &kSparks, &b->beamStart, &end, RandomBlend(p), 2);
  // The beam body: its draw record gives the tube's rings and radii.
  b->beamDraw[2] = AsWord(length);
  b->beamDraw[1] = AsWord(kWidthFactor * length / range);
  const uint32_t rings = b->beamDraw[8];
  const BovinatorTube tube{b->beamDraw[3], rings, AsFloat(b->beamDraw[0]), AsFloat(b->beamDraw[1]),
                           rings ? length / float(rings) : length, AsFloat(b->beamDraw[4]), b->beamDraw[13], 0.0f};
  BovinatorFx_Draw(s_beamKey, &b->beamStart, &dir, &b->beamEnd, &tube);
  // Ribbons.
  if (!b->ribbonsOn) {
    if (s_ribbonClass >= 0) {
      BovinatorFx_InitBeam(&b->ribbonA, s_ribbonClass, &b->beamStart, &b->beamEnd, moby, &b->beamShift, kColourA[up],
                           s_ribbonKey, kRibbonWidthA, kRibbonDensity, &b->ribbonParamsA);
      BovinatorFx_InitBeam(&b->ribbonB, s_ribbonClass, &b->beamStart, &b->beamEnd, moby, &b->beamShift, kColourB[up],
                           s_ribbonKey, kRibbonWidthB, kRibbonDensity, &b->ribbonParamsB);
      b->ribbonsOn = 1;
    }
  } else if (GAME_FrameCounter % 4 == 0 && s_burstClass[2] >= 0) {
    const VEC3 down{0.0f, -1.0f, 0.0f};
    VEC3 at;
    BovinatorFx_GetBeamPoint(&b->ribbonA, &at);
    BovinatorFx_SpawnBurst(s_burstClass[2], &at, &down, kColourA[up], 0.0f, 0.3f, 0.3f, 5.0f, 5.0f, 0.0f);
    BovinatorFx_GetBeamPoint(&b->ribbonB, &at);
    BovinatorFx_SpawnBurst(s_burstClass[2], &at, &down, kColourB[up], 0.0f, 0.3f, 0.3f, 5.0f, 5.0f, 0.0f);
  }
  // Light.
  b->light.position = start;
  b->light.radius = kLightRadius;
  if (b->light.radius > 0.01f) {
    b->light.colour = (std::rand() & 1) ? kColourA[up] : kColourB[up];
    LIGHT_AddDynamic(&b->light.position, b->light.colour, b->light.radius);
    b->light.radius = std::fmax(0.0f, b->light.radius - b->light.fade);
  }
}

const MobyClass Bovinator_Class = {.name = "Bovinator",
                                   .init = Bovinator_Init,
                                   .destroy = Bovinator_Destroy,
                                   .update = Bovinator_Update,
                                   .privateSize = sizeof(BovinatorPrivate),
                                   .typeLoad = Bovinator_TypeLoad};
