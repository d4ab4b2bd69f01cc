// The ice block's freeze, release and thaw; the crystal's growth, riding, collision entry, freezing
// and shattering; the cold mist and sparkles both give off.
#include "MOBYS/MobyIce/MobyIce.h"

#include <cmath>
#include <cstdlib>

#include "CORE/Player/player.h"
#include "CORE/Player/weapon_select.h"
#include "EFFECTS/MobyGlow.h"
#include "EFFECTS/fx_classes.h"
#include "EFFECTS/fx_common.h"
#include "EFFECTS/transient.h"
#include "ENGINE/coll_query.h"
#include "ENGINE/damage.h"
#include "ENGINE/moby_services.h"
#include "ENGINE/sound/sound.h"
#include "MOBYS/enemy_grid.h"
#include "MOBYS/weapon_common.h"
#include "SHARED/matrix.h"

namespace {

constexpr float kBlockTime = 45.0f, kCrystalLife = 105.0f, kThawTime = 45.0f;
constexpr float kBlockScaleMax = 0.25f;
constexpr float kStartScale = 0.1f;
constexpr float kHeroTouchRadius = 0.7f, kHeroCentreHeight = 0.75f;
constexpr uint32_t kFrozenTint = 0xFFFFF040u;
constexpr float kUnitTolerance = 0.00001f;
constexpr float kZeroSq = 2.3841858e-7f;
constexpr int32_t kFrozen = 249, kReleased = 250;
constexpr uint32_t kClassFlagNoFreeze = 0x2, kClassFlagCarrier = 0x8;
constexpr uint32_t kFlagsNoFreeze = 0x4000 | 0x8;
constexpr uint32_t kGoneFlag = 0x8;
constexpr uint16_t kCrystalGridBits = 0x10;
constexpr Signature kExempt[] = {0x6DE6BC38, 0xB132D54A, 0x131380AC, 0xB9CDB17C, 0xEB86864B};
constexpr int32_t kFreezeSearch = 8;

// The mist: white to pale blue, 25 to 30 frames, growing from 0.05..0.15 to 0.25..0.3; its speed
// is set per ice from the length of its row 2.
constexpr FX_EmitDesc kMist = {{0xFFFFFFFF, 0xFFCCCCFF}, {0x00FFFFFF, 0x00CCCCFF}, 25, 30, 0.0f, 0.0f,
                               {0.05f, 0.15f}, {0.25f, 0.3f}, 0.0523599f, 0.10472f, {0.99f, 0.995f}};

// All ice instances share this class reference. Its id reads as negative until MobyIce_TypeLoad
// registers the class, and MobyIce_Mist emits no mist while it does.
FX_ClassRef s_mist = {uint32_t(-1), 0};

MobyIcePrivate* Priv(Moby* m) { return static_cast<MobyIcePrivate*>(m->privateData); }
VEC3 Pos(const Moby* m) { return WEAPON_Row(m->matrix, 3); }

// Compares squared lengths, so no root is needed: a row of length 2 gives 4 - 1 = 3 and fails. The
// rigid inverse taken in MobyIce_SpawnCrystal holds only for unit rows.
bool UnitRows(const MATRIX4& m) {
  for (int r = 0; r < 3; ++r)
    if (std::fabs(V3LenSq(WEAPON_Row(m, r)) - 1.0f) > kUnitTolerance) return false;
  return true;
}
bool IsCarrier(const Moby* m) {
  return m->type && m->type->mobyClass && (m->type->mobyClass->flags & kClassFlagCarrier);
}
bool Gone(const Moby* m) { return !(m->flags & MOBY_FLAG_ACTIVE) || (m->flags & (MOBY_FLAG_DYING | kGoneFlag)); }

// The instances of the current level's ice type; none without one. Looked up each time, so that
// no level reads the instance range of the one before it.
struct Range {
  Moby* first;
  Moby* end;
};
Range Instances() {
  const MobyType* t = WEAPON_FindLevelType(MOBY_ICE_SIG);
  if (!t || !t->instances) return {nullptr, nullptr};
  return {t->instances, t->instances + t->instanceCount};
}

// Entries 249 and 250 go out with no point and no direction, the ice as source.
int32_t Send(Moby* target, int32_t entry, Moby* ice) {
  // Returns 0 when there is no hook or no entry to send; otherwise the result is the hook's own
  // answer, which UpdateBlock compares with 3.
  if (!target || !target->type || !target->type->damage) return 0;
  const DamageEntry* e = DAMAGE_GetEntry(entry);
  if (!e) return 0;
  const float amount = e->mode == DAMAGE_HALF_OVER_AREA ? e->amount * 0.5f : e->amount;
  return target->type->damage(target, e->kind, e->grade, nullptr, nullptr, ice, amount);
}

void PlayShared(Moby* moby, int32_t index) {
  if (GDE_Sound* s = WEAPON_GetSharedSound(index))
    MOBY_PlaySound(moby, s, nullptr, 0, 0, 0, 0, 0, s->volume, s->nearDist, s->farDist, s->pitch);
}

// One of the two forms at random, then the other when the first finds no free instance.
Moby* SpawnEither(const MATRIX4* matrix) {
  MobyType* type = WEAPON_FindLevelType(MOBY_ICE_SIG);
  if (!type) return nullptr;
  const bool second = (std::rand() & 1) != 0;
  Moby* ice = MOBY_SpawnMoby(type, second ? MOBY_ICE_FORM_B : MOBY_ICE_SIG, matrix, 255);
  if (!ice) ice = MOBY_SpawnMoby(type, second ? MOBY_ICE_SIG : MOBY_ICE_FORM_B, matrix, 255);
  // Both spawn functions write through Priv without a test, so an instance that lacks its private
  // block counts as no spawn.
  if (ice && !ice->privateData) return nullptr;
  return ice;
}

// Sets an absolute length whatever the row had before, keeping its direction and w. A row of
// almost no length has no usable direction and stays as it is, which also avoids dividing by zero.
void SetRowLength(MATRIX4* m, int r, float length) {
  VEC3 row = WEAPON_Row(*m, r);
  const float sq = V3LenSq(row);
  if (sq < kZeroSq) return;
  row = V3Scale(row, length / std::sqrt(sq));
  m->row[r] = VEC4{row.x, row.y, row.z, m->row[r].w};
}

// Multiplies the present length, so the result equals f only when the row had unit length.
void ScaleRow(MATRIX4* m, int r, float f) {
  m->row[r].x *= f;
  m->row[r].y *= f;
  m->row[r].z *= f;
}

void Finish(Moby* ice) {
  MobyIce_Shatter(ice);
  MOBY_DestroyMoby(ice, 1);
}

// The order matters: follow the carrier, grow, test the hero, test the lifetime, then freeze. Each
// ending returns at once, so a crystal that shatters in this update encases nobody.
void UpdateCrystal(Moby* moby, MobyIcePrivate* c) {
  bool rescale = false;
  if (Moby* carrier = c->target) {
    if (Gone(carrier)) {
      Finish(moby);
      return;
    }
    if (IsCarrier(carrier)) {
      // This replaces the position that MobyIce_Update copied from the carrier, putting the
      // crystal back at its own offset. relMatrix was taken before the crystal was shrunk, so the
      // product has the wrong row lengths and must be rescaled each time.
      MTX34_MulToMtx(&moby->matrix, &c->relMatrix, &carrier->matrix);
      rescale = true;
    }
  }
  MobyIce_Mist(moby);
  if (c->scale < c->targetScale) {
    // From 0.1 to a target of 0.5, the slow kind needs about 14 to 20 updates and the fast kind 4
    // to 6. The test comes before the addition, so the final scale may pass the target by less
    // than one step.
    c->scale += c->mode == MOBY_ICE_SLOW_CRYSTAL ? WEAPON_Uniform(0.02f, 0.03f) : WEAPON_Uniform(0.07f, 0.12f);
    rescale = true;
  }
  if (rescale) {
    SetRowLength(&moby->matrix, 1, c->scale);
    SetRowLength(&moby->matrix, 0, c->scale);
    SetRowLength(&moby->matrix, 2, c->scale);
  }
  const MobyForm* form = moby->type && moby->type->forms ? &moby->type->forms[moby->form] : nullptr;
  if (form && form->prims[0] && form->prims[0]->prims) {
    // A crystal without an owner tests the global hero instead. A form without primitives skips
    // this test and can end only by its timer or its carrier.
    const Player* hero = c->owner ? c->owner : &heroObject;
    VEC3 centre = WEAPON_Row(hero->matrix, 3);
    centre.y += kHeroCentreHeight;
    if (COLL_SphereVsMobyPrims(&centre, form->prims[0]->prims, form->prims[0]->count, moby, kHeroTouchRadius)) {
      Finish(moby);
      return;
    }
  }
  if (moby->unk70 <= 0.0f) {
    Finish(moby);
    return;
  }
  Moby* found[kFreezeSearch];
  const VEC3 at = Pos(moby);
  // The search radius is the current scale, so the reach grows with the crystal. At most eight
  // mobys are taken per update, and MobyIce_Spawn refuses those that are unsuitable or already
  // encased.
  const int32_t n = COLL_GatherMobysTouchingSphere(found, kFreezeSearch, &at, 0x469, 0x1, 2, 1, c->scale);
  for (int32_t i = 0; i < n; ++i) MobyIce_Spawn(c->owner, found[i]);
}

// A block with no target has nobody to release and just ends. Otherwise the target is checked
// before anything is sent to it as a living enemy.
void UpdateBlock(Moby* moby, MobyIcePrivate* b) {
  Moby* target = b->target;
  if (!target) {
    Finish(moby);
    return;
  }
  if (Gone(target)) {
    Send(target, kReleased, moby);
    Finish(moby);
    return;
  }
  MOBY_FlashColour(target, kFrozenTint, 1, 0);
  MobyIce_Mist(moby);
  if (moby->unk70 <= 0.0f) {
    Send(target, kReleased, moby);
    MobyIce_Shatter(moby);
    moby->unk70 = kThawTime;
    // Leaving the acting state keeps MobyIce_Destroy from sending another release when the thaw
    // ends. The hidden instance lives on only to fade the tint, with unk70 now counting the thaw.
    moby->state = MOBY_ICE_THAWING;
    moby->flags |= MOBY_FLAG_HIDDEN;
    return;
  }
  // The freeze is sent again on every update. An answer of 3 ends the block at once, without the
  // thaw.
  if (Send(target, kFrozen, moby) == 3) Finish(moby);
}

}  // namespace

bool MobyIce_CanFreeze(const Moby* moby) {
  if (!moby || !moby->type) return false;
  const MobyType* t = moby->type;
  if (t->mobyClass && (t->mobyClass->flags & kClassFlagNoFreeze)) return false;
  if (!moby->mixer) return false;
  if (moby->flags & kFlagsNoFreeze) return false;
  if (t->kind != 1) return false;
  for (Signature s : kExempt)
    if (t->name == s) return false;
  if (!t->damage) return false;
  // A destroyed block keeps naming its enemy until its instance is spawned again.
  const Range r = Instances();
  // Neither the active flag nor the mode is looked at, so a carrier that a crystal rides is
  // refused too. The cost is one pass over all instances for each candidate.
  for (Moby* m = r.first; m && m < r.end; ++m)
    if (m->privateData && Priv(m)->target == moby) return false;
  return true;
}

Moby* MobyIce_Spawn(Player* owner, Moby* enemy) {
  if (!MobyIce_CanFreeze(enemy)) return nullptr;
  Moby* ice = SpawnEither(&enemy->matrix);
  if (!ice) return nullptr;
  MobyIcePrivate* b = Priv(ice);
  b->owner = owner;
  b->target = enemy;
  const MobyForm* form = enemy->type->forms ? &enemy->type->forms[enemy->form] : nullptr;
  float scale = form ? form->aimHeight : 0.0f;
  // An aim height of 0.4 is cut to 0.25, giving rows scaled by 0.25, 0.5 and 0.25; a height of 0.1
  // stays and gives 0.1, 0.2 and 0.1. Without a form the scale is 0.
  if (scale > kBlockScaleMax) scale = kBlockScaleMax;
  b->scale = b->targetScale = scale;
  b->mode = MOBY_ICE_BLOCK;
  // MobyIce_Update counts down before it acts, so the first 44 updates repeat the freeze and the
  // 45th releases the enemy.
  ice->unk70 = kBlockTime;
  ScaleRow(&ice->matrix, 1, 2.0f * scale);
  ScaleRow(&ice->matrix, 0, scale);
  ScaleRow(&ice->matrix, 2, scale);
  PlayShared(ice, 7);
  // The enemy is told at once rather than at the block's first update. The target must already be
  // set by now, since it is what stops a second block on the same enemy.
  Send(enemy, kFrozen, ice);
  return ice;
}

Moby* MobyIce_SpawnCrystal(Player* owner, const MATRIX4* matrix, Moby* carrier, float targetScale) {
  if (!matrix) return nullptr;
  Moby* ice = SpawnEither(matrix);
  if (!ice) return nullptr;
  MobyIcePrivate* c = Priv(ice);
  c->owner = owner;
  // Cleared first, because a reused instance can still name its former target and an unsuitable
  // carrier must leave the crystal standing free.
  c->target = nullptr;
  if (carrier && IsCarrier(carrier) && UnitRows(carrier->matrix)) {
    c->target = carrier;
    MATRIX4 inverse;
    MTX_InvertRigid(&inverse, &carrier->matrix);
    // Stores the crystal's place relative to the carrier. UpdateCrystal multiplies it by the
    // carrier's current matrix to follow both movement and rotation.
    MTX_MulTo34(&c->relMatrix, &ice->matrix, &inverse);
  }
  c->targetScale = targetScale;
  c->scale = kStartScale;
  c->mode = (std::rand() & 1) ? MOBY_ICE_FAST_CRYSTAL : MOBY_ICE_SLOW_CRYSTAL;
  ice->unk70 = kCrystalLife;
  // A crystal without bounds stays out of the grid but still freezes and shatters.
  ENEMYGRID_InitNode(&c->gridLink, ice);
  ENEMYGRID_Link(&c->gridLink, ice, kCrystalGridBits);
  // Comes after relMatrix is taken, so that the stored offset keeps the caller's row lengths and
  // not the starting size.
  for (int r = 0; r < 3; ++r) ScaleRow(&ice->matrix, r, kStartScale);
  return ice;
}

bool MobyIce_AnyCrystal() {
  const Range r = Instances();
  // The active flag is needed here because a destroyed crystal keeps its mode in the private
  // block.
  for (Moby* m = r.first; m && m < r.end; ++m)
    if ((m->flags & MOBY_FLAG_ACTIVE) && m->privateData && Priv(m)->mode != MOBY_ICE_BLOCK) return true;
  return false;
}

// Sets only the state and a flag. Owner, target, mode, scale and timer are filled in by whichever
// spawn function asked for the instance.
int32_t MobyIce_Init(Moby* moby) {
  moby->state = MOBY_ICE_ACTING;
  moby->flags |= 0x1000;
  return MOBY_INIT_CREATED;
}

// A crystal must leave the collision grid before its instance can be reused. A block destroyed
// while still acting releases its enemy, which would otherwise stay frozen.
void MobyIce_Destroy(Moby* moby) {
  MobyIcePrivate* p = Priv(moby);
  if (p->mode != MOBY_ICE_BLOCK) {
    GRID_Unlink(&p->gridLink);
    p->gridLink.prev = nullptr;
  } else if (moby->state == MOBY_ICE_ACTING) {
    Send(p->target, kReleased, moby);
  }
}

void MobyIce_TypeLoad(MobyType*) {
  const int32_t id = FX_RegisterClassRec84((FX_LevelTexture(82) << 16) | 0xA00030C1u);
  s_mist = FX_ClassRef{uint32_t(id), 0};
}

void MobyIce_Update(Moby* moby, float) {
  MobyIcePrivate* p = Priv(moby);
  moby->unk70 -= 1.0f;
  // Only the position is copied, so a block keeps the orientation its enemy had at the spawn. This
  // also runs while thawing.
  if (p->target) {
    moby->matrix.m[12] = p->target->matrix.m[12];
    moby->matrix.m[13] = p->target->matrix.m[13];
    moby->matrix.m[14] = p->target->matrix.m[14];
  }
  if (moby->state == MOBY_ICE_THAWING) {
    if (p->target) {
      // t falls towards 0, moving red from 64 and green from 240 up to 255; those start values are
      // the low two bytes of kFrozenTint. With 22 frames left, t is 0.489, red is 161 and green
      // 247.
      const float t = moby->unk70 / kThawTime;
      const uint32_t r = uint32_t(255.0f * (1.0f - t) + 64.0f * t);
      const uint32_t g = uint32_t(255.0f * (1.0f - t) + 240.0f * t);
      MOBY_FlashColour(p->target, 0xFFFF0000u | (g & 0xFF) << 8 | (r & 0xFF), 1, 0);
    }
    if (moby->unk70 <= 0.0f) MOBY_DestroyMoby(moby, 1);
    return;
  }
  if (moby->state != MOBY_ICE_ACTING) return;
  if (p->mode != MOBY_ICE_BLOCK)
    UpdateCrystal(moby, p);
  else
    UpdateBlock(moby, p);
}

// Gives off particles and a sound but changes no state, so the caller must destroy or hide the ice
// itself.
void MobyIce_Shatter(Moby* moby) {
  const VEC3 at = Pos(moby);
  for (int32_t i = 0; i < 32; ++i) {
    const VEC3 position = V3Add(at, FX_RandomUnit());
    const VEC3 velocity = V3Scale(FX_RandomUnit(), 0.15f);
    FX_SpawnParticle(0, &position, &velocity, 0x5599CC99u, 1, (i & 1) ? 40 : 41, 1, 1,
                     int16_t(0), 0.25f - 0.5f * WEAPON_Rand01(), 0.01f, 30.0006f, 15.0003f, 0.2f - 0.4f * WEAPON_Rand01(),
                     0.0f, 1.0f, 0.0f);
  }
  PlayShared(moby, 6);
}

void MobyIce_Mist(Moby* moby) {
  const VEC3 at = Pos(moby);
  // The timer holds whole numbers, so this passes on every fourth update: 44 gives 4400, a
  // multiple of 16, while 43 gives 4300, which leaves 12.
  if ((int32_t(100.0f * moby->unk70) & 15) == 0) {
    VEC3 point = V3Add(at, FX_RandomUnit());
    point.y += 0.75f;
    const VEC3 still{0.0f, 0.0f, 0.0f};
    FX_SpawnParticle(0, &point, &still, 0xFFF8EEC7u, 1, 39, 0, 1, int16_t(0), 0.02f + 0.08f * WEAPON_Rand01(), 0.0003f,
                     30.0f, 30.0f, 0.04f * WEAPON_Rand01() - 0.02f, 0.0f, 1.0f, 0.0f);
  }
  if (int32_t(s_mist.id) < 0) return;
  MATRIX4 from = moby->matrix;
  const VEC3 up = WEAPON_Row(moby->matrix, 1);
  // The shift follows the length of row 1: a block whose row 1 is 0.5 long emits 0.125 along it
  // from its origin.
  from.m[12] += 0.25f * up.x;
  from.m[13] += 0.25f * up.y;
  from.m[14] += 0.25f * up.z;
  FX_EmitDesc desc = kMist;
  // kMist carries zero speeds, so they must be set on the copy: a row 2 of length 0.5 gives 0.75.
  desc.minSpeed = desc.maxSpeed = 1.5f * std::sqrt(V3LenSq(WEAPON_Row(moby->matrix, 2)));
  const FX_EmitSource2 source{&from, 0.08726647f, 0.0f, &desc};
  FX_EmitFromDesc2(&s_mist, &source, 1, 0.0f, 0.0f);
}

const MobyClass MobyIce_Class = {.name = "MobyIce",
                                 .init = MobyIce_Init,
                                 .destroy = MobyIce_Destroy,
                                 .update = MobyIce_Update,
                                 .privateSize = 140,
                                 .typeLoad = MobyIce_TypeLoad};
// The class asks for 140 bytes of private data per instance, so the struct must not outgrow that
// number.
static_assert(sizeof(MobyIcePrivate) <= 140);
