// The vacuum cannon's comets in flight: a launched comet idles on its launch frame, then flies
// straight in eight sphere-tested sub-steps a frame, spinning and growing to its stored scale,
// and bursts on the first thing it touches (burning from weapon level 1, with an area blast from
// level 3) or after 30 frames. The cannon's mod 31 sends it on to up to three further targets.
#include <cmath>

#include "CORE/Player/player.h"
#include "CORE/Player/weapon.h"
#include "CORE/Player/weapon_select.h"
#include "EFFECTS/MobyFlame.h"
#include "EFFECTS/particles.h"
#include "EFFECTS/transient.h"
#include "ENGINE/coll_query.h"
#include "ENGINE/collision_result.h"
#include "ENGINE/damage.h"
#include "ENGINE/grid_handle.h"
#include "ENGINE/moby_passes.h"
#include "ENGINE/moby_services.h"
#include "ENGINE/sound/sound.h"
#include "MOBYS/VacuumCannon/VacuumCannon.h"
#include "MOBYS/VacuumCannon/vacuum_internal.h"

namespace {

// Flies launched comets from a private block that VacuumCannonComet_Spawn must fill before the
// first update. Weapon level and mod are copied there, so a later upgrade leaves a comet already
// in flight unchanged. Each update tests the frame's path, reacts to a contact and only then
// writes the new position, so the damage code still sees where the frame began. Tie comets share
// that update and add a draw callback over the instance range recorded at type load.
constexpr float kLaunchScale = 0.3f, kGrowth = 0.3f, kSpeed = 1.5f;
constexpr float kLife = 30.0f, kSubStep = 0.2f, kContactRadius = 0.2f, kBlastRadius = 1.5f;
constexpr float kRetargetRadius = 10.0f;
constexpr uint16_t kContactMask = 0x28;
constexpr int32_t kBounceMod = 31, kMaxBounces = 3, kSkipAfterRetarget = 2;
constexpr int32_t kEffectBlast = 6, kEffectBurst = 7;
constexpr int32_t kSoundBlast = 5, kSoundBurst = 3;
constexpr int32_t kBlastLevel = 3;
constexpr int32_t kEntryHit = 182, kEntryBounceHit = 190, kEntryBlast = 198, kEntryBurning = 207;
constexpr VEC3 kFirePoints[4] = {{0, 0, 0}, {1, 0, 0}, {0, 0.67f, 0.45f}, {-0.5f, -0.3f, 0.2f}};

// Half-open range of tie comet instances. Both ends are null until a type with instances loads,
// which makes the draw loop end at once.
Moby* s_tieFirst = nullptr;
Moby* s_tieEnd = nullptr;

VacuumCannonCometPrivate* Priv(Moby* m) { return static_cast<VacuumCannonCometPrivate*>(m->privateData); }
int32_t Slot(const Player* p) { return p ? p->playerSlot : -1; }

void Effect(int32_t type, const VEC3& at) { FX_SpawnEffect(type, &at); }
void SharedSound(int32_t index, const VEC3& at) {
  if (GDE_Sound* s = WEAPON_GetSharedSound(index)) SND_PlayAt(s, &at, nullptr, 0.0f);
}
// Only the first strike can blast: once a comet has bounced, it merely bursts, whatever its level.
bool Blasts(const VacuumCannonCometPrivate* c) { return c->level >= kBlastLevel && c->bounces == 0; }
// Centred on the comet's matrix, which still holds the frame's start, so the centre can lie up to
// 1.5 units short of the contact. The entry follows the level: level 3 uses 198 + 3 = 201.
void Blast(Moby* comet) {
  VacuumCannonCometPrivate* c = Priv(comet);
  const VEC3 at = vacuum::Pos(comet);
  DAMAGE_ApplyInSphere(&at, kEntryBlast + c->level, comet, c->owner, VACUUM_WEAPON, 0x129, 0x101, 54, kBlastRadius);
}

void Hit(Moby* comet, Moby* victim) {
  VacuumCannonCometPrivate* c = Priv(comet);
  VEC4 aim;
  // Read before any damage is dealt, because a victim's damage hook may destroy it and the effect
  // and sound below still need the point.
  MOBY_GetAimPoint(victim, &aim, 0, 0);
  const VEC3 aim3 = vacuum::Xyz(aim);
  const VEC3 at = vacuum::Pos(comet);
  const VEC4 point{at.x, at.y, at.z, 1.0f};
  const VEC4 dir{c->direction.x, c->direction.y, c->direction.z, 1.0f};
  const bool blast = Blasts(c);
  // The blast comes on top of the direct hit, so a victim within its radius is damaged twice, by
  // the blast first.
  if (blast) Blast(comet);
  const int32_t entry = (c->bounces == 0 ? kEntryHit : kEntryBounceHit) + c->level;
  WEAPON_DamageVictim(victim, entry, &point, &dir, comet, c->owner, VACUUM_WEAPON, nullptr);
  Effect(blast ? kEffectBlast : kEffectBurst, aim3);
  SharedSound(blast ? kSoundBlast : kSoundBurst, aim3);
  if (c->level >= 1 && MobyFlame_CanIgnite(victim))
    MobyFlame_StartPreset(victim, uint32_t(kEntryBurning + c->level), 0, nullptr, 0.0f);
}

// Handles contacts that cannot take damage themselves, such as scenery or a moby whose type has no
// damage hook. A blast can still hurt mobys nearby.
void Impact(Moby* comet) {
  VacuumCannonCometPrivate* c = Priv(comet);
  const VEC3 at = vacuum::Pos(comet);
  if (Blasts(c)) {
    Blast(comet);
    Effect(kEffectBlast, at);
    SharedSound(kSoundBlast, at);
  } else {
    Effect(kEffectBurst, at);
    SharedSound(kSoundBurst, at);
  }
}

void LiftAlongUp(Moby* comet, float amount) {
  const VEC3 up = WEAPON_UnitOrSelf(vacuum::Row(comet->matrix, 1));
  const VEC3 p = V3MulAdd(vacuum::Pos(comet), up, amount);
  comet->matrix.row[3] = VEC4{p.x, p.y, p.z, 1.0f};
}

}  // namespace

// Expects the comet's matrix to be placed and turned already, since its third row becomes the
// flight direction. A null comet is passed back as null, and without a cannon the owner is null
// and the slot -1.
Moby* VacuumCannonComet_Spawn(Moby* cannon, Moby* comet, float targetScale) {
  if (!comet) return nullptr;
  VacuumCannonCometPrivate* c = Priv(comet);
  // Reads the owner as the first field of the cannon's private block, so `owner` must stay first
  // in VacuumCannonPrivate.
  c->owner = cannon && cannon->privateData ? *static_cast<Player**>(cannon->privateData) : nullptr;
  c->level = WEAPON_GetLevel(VACUUM_WEAPON, Slot(c->owner));
  c->direction = WEAPON_UnitOrSelf(vacuum::Row(comet->matrix, 2));
  c->speed = kSpeed;
  c->cannon = cannon;
  c->targetScale = targetScale;
  c->ageGate = 0;
  c->scale = kLaunchScale;
  c->bounceMod = WEAPON_HasMod(VACUUM_WEAPON, kBounceMod, Slot(c->owner)) ? 1 : 0;
  c->bounces = c->skipFrames = 0;
  c->excluded[0] = c->excluded[1] = c->excluded[2] = nullptr;
  if (c->level > 0 && MobyFlame_CanIgnite(comet)) MobyFlame_Start(comet, 0, nullptr, 0, 0.0f, 0.0f);
  c->spinSpeed = WEAPON_Uniform(0.5f, 0.7f);
  c->spinAxis = vacuum::RandomUnit();
  comet->unk70 = 0.0f;
  comet->flags |= MOBY_FLAG_NO_ANIMATION;
  vacuum::Rescale(&comet->matrix, kLaunchScale);
  return comet;
}

void VacuumCannonComet_Update(Moby* comet, float) {
  VacuumCannonCometPrivate* c = Priv(comet);
  if (c->ageGate < 2) ++c->ageGate;
  // The first update raises the gate to 1 and stops here; the second raises it to 2 and flies.
  if (c->ageGate < 2) return;
  // Counts flight frames: 30 pass the check below and the 31st ends the comet. Expiry shows the
  // effect and sound for the level but deals no damage, and it ignores the bounce mod.
  comet->unk70 += 1.0f;
  if (comet->unk70 > kLife) {
    const VEC3 at = vacuum::Pos(comet);
    Effect(c->level >= kBlastLevel ? kEffectBlast : kEffectBurst, at);
    SharedSound(c->level >= kBlastLevel ? kSoundBlast : kSoundBurst, at);
    MOBY_DestroyMoby(comet, 1);
    return;
  }
  const bool hasForms = comet->type && comet->type->formCount;
  const float G = vacuum::CentreHeight(comet);
  // Moves the position from the form's origin to its middle, so that the path is tested and the
  // spin turns around the centre. The lift is undone at the end with the new up axis and scale.
  if (hasForms) LiftAlongUp(comet, G * c->scale);
  // Counted down before the test, so the 2 set by a retarget drops to 1 and skips one update, then
  // to 0, and the next update tests again.
  if (c->skipFrames) --c->skipFrames;
  // 1.5 / 0.2 + 1 = 8.5, cut to 8 steps of 0.1875 each. That is less than the contact radius, so
  // neighbouring test spheres overlap and leave no gap along the path.
  const int32_t n = int32_t(c->speed / kSubStep + 1.0f);
  const VEC3 start = vacuum::Pos(comet);
  VEC3 next = V3MulAdd(start, c->direction, c->speed);
  bool ended = false;
  if (!c->skipFrames) {
    const Moby* hero = c->owner ? c->owner->heroMoby : nullptr;
    for (int32_t i = 1; i <= n && !ended; ++i) {
      const VEC3 test = V3MulAdd(start, c->direction, float(i) * c->speed / float(n));
      float distance = 0.0f;
      VEC3 contact{};
      CollisionResult hit{};
      next = test;
      if (!COLL_SphereContactQuery(&distance, &contact, &hit, &test, kContactMask, 0, kContactRadius)) continue;
      Moby* struck = hit.kind == OBJ_KIND_MOBY ? static_cast<Moby*>(hit.object) : nullptr;
      // The comet starts beside its owner, so touching the hero or the cannon must not end the
      // flight; the remaining sub-steps are still tested.
      if (struck && (struck == hero || struck == c->cannon)) continue;
      if (struck && struck->type && struck->type->damage)
        Hit(comet, struck);
      else
        Impact(comet);
      ended = true;
    }
  }
  if (ended) {
    // Strikes made at 0, 1 and 2 bounces send the comet on, and the one at 3 destroys it: four
    // strikes in all.
    if (!(c->bounceMod && c->bounces < kMaxBounces)) {
      MOBY_DestroyMoby(comet, 1);
      return;
    }
    VacuumCannonComet_Retarget(comet);
    // Raised only after the strike has been dealt, so the first hit still counts as unbounced when
    // its damage entry and blast are chosen.
    ++c->bounces;
    // Gives up this frame's movement, so the comet leaves from where the frame began and not from
    // inside what it struck.
    next = start;
  }
  // The scale is taken out before the turn and put back after it, which also keeps rounding errors
  // from building up in the axes over many frames.
  vacuum::Orthonormalise(&comet->matrix);
  vacuum::Turn(&comet->matrix, c->spinAxis, c->spinSpeed);
  comet->matrix.row[3] = VEC4{next.x, next.y, next.z, 1.0f};
  // For a target of 1.0 the scale runs 0.3, 0.6, 0.9, 1.0. A target below 0.3 never shrinks the
  // comet, which keeps its launch scale.
  if (c->scale < c->targetScale) c->scale = std::fmin(c->scale + kGrowth, c->targetScale);
  vacuum::Rescale(&comet->matrix, c->scale);
  if (hasForms) LiftAlongUp(comet, -G * c->scale);
}

void VacuumCannonCometTie_Update(Moby* comet, float dt) {
  // Registered before the shared update, which may destroy the comet. The callback needs no moby
  // because it walks the whole instance range.
  MOBY_RegisterDrawCallback(comet, [](void*) { VacuumCannonCometTie_DrawFire(nullptr); }, 1);
  VacuumCannonComet_Update(comet, dt);
}

// Heads for the first moby gathered, which can be the one just struck; the skipped test lets the
// comet move off first.
void VacuumCannonComet_Retarget(Moby* comet) {
  VacuumCannonCometPrivate* c = Priv(comet);
  const VEC3 at = vacuum::Pos(comet);
  Moby* found[3] = {};
  const int32_t n = COLL_GatherMobysTouchingSphere(found, 3, &at, 0x129, 0x101, 34, 1, kRetargetRadius);
  if (n <= 0) {
    // With nobody in reach, a turn of 30 to 60 degrees about y followed by the negation sends the
    // comet back, 120 to 150 degrees off its old horizontal heading. The vertical part flips too,
    // and the next update tests for contacts as usual.
    VEC3 turned{};
    VEC_RotateY(&turned, &c->direction, WEAPON_Uniform(0.5235988f, 1.047198f));
    c->direction = V3Scale(turned, -1.0f);
    return;
  }
  VEC4 aim;
  MOBY_GetAimPoint(found[0], &aim, 0, 0);
  c->direction = WEAPON_UnitOrSelf(V3Sub(vacuum::Xyz(aim), at));
  c->skipFrames = kSkipAfterRetarget;
}

void VacuumCannonComet_TypeLoad(MobyType*) {
  FX_InitEffectType(kEffectBurst);
  FX_InitEffectType(kEffectBlast);
}

void VacuumCannonCometTie_TypeLoad(MobyType* type) {
  VacuumCannonComet_TypeLoad(type);
  s_tieFirst = type ? type->instances : nullptr;
  s_tieEnd = type && type->instances ? type->instances + type->instanceCount : nullptr;
}

void VacuumCannonCometTie_DrawFire(Moby*) {
  for (Moby* m = s_tieFirst; m && m < s_tieEnd; ++m) {
    // The range covers free instances as well, so both flags must be set before the private block
    // is read.
    if ((m->flags & (MOBY_FLAG_ACTIVE | MOBY_FLAG_LISTED)) != (MOBY_FLAG_ACTIVE | MOBY_FLAG_LISTED)) continue;
    const VacuumCannonCometPrivate* c = Priv(m);
    if (c->level <= 0 || !c->fireFlag) continue;
    for (const VEC3& point : kFirePoints) {
      // The offsets grow with the comet but are added along the world axes, so the fire points do
      // not turn with its spin.
      const VEC3 P = V3MulAdd(vacuum::Pos(m), point, c->scale);
      const VEC3 velocity = V3Scale(V3(0, 1, 0), WEAPON_Uniform(0.02666667f, 0.05333334f));
      const float T = 7.0f + float(std::rand() % 3);
      FX_SpawnParticle(0, &P, &velocity, 0xFF4080FF, 1, 23, 1, 0, 0, 0.15f, 0.0f, T, T * 0.5f, -0.1f, -0.02f, 1.0f,
                       0.0f);
      if (std::rand() % 5 != 0) continue;
      // T is 7, 8 or 9, so k stays below it: with T = 7, T + k lies between 7 and 13.
      const float k = float(std::rand() % int32_t(T));
      const float A = WEAPON_Uniform(0.05f, 0.15f);
      FX_SpawnParticle(2, &P, &velocity, 0xFF808080, 3, 0, 1, 0, 0, A, 0.0f, T + k, T * 0.666f, -0.1f, 0.01f, 1.0f,
                       0.0f);
      const VEC3 Q{P.x + WEAPON_Uniform(-0.05f, 0.05f), P.y + WEAPON_Uniform(-0.05f, 0.05f),
                   P.z + WEAPON_Uniform(-0.05f, 0.05f)};
      FX_SpawnParticle(1, &Q, &velocity, 0x80808080, 1, 0, 1, 0, 0, A, 0.0f, T + k, T * 0.666f, 0.05f, 0.01f, 1.0f,
                       0.0f);
    }
  }
}

// Init sets no private fields; they come from VacuumCannonComet_Spawn.
const MobyClass VacuumCannonComet_Class = {.name = "VacuumCannonComet",
                                           .init = [](Moby*) { return int32_t(MOBY_INIT_CREATED); },
                                           .destroy = [](Moby*) {},
                                           .update = VacuumCannonComet_Update,
                                           .privateSize = sizeof(VacuumCannonCometPrivate),
                                           .typeLoad = VacuumCannonComet_TypeLoad};

// Uses the same private block as the animated comet, because its update hands the moby on to
// VacuumCannonComet_Update.
const MobyClass VacuumCannonCometTie_Class = {.name = "VacuumCannonCometTie",
                                              .init = [](Moby*) { return int32_t(MOBY_INIT_CREATED); },
                                              .destroy = [](Moby*) {},
                                              .update = VacuumCannonCometTie_Update,
                                              .privateSize = sizeof(VacuumCannonCometPrivate),
                                              .typeLoad = VacuumCannonCometTie_TypeLoad};
