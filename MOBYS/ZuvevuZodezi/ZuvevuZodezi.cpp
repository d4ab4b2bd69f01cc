// The napalm bubble's spawn on the slam's ground, its growth, riding and burst, and the napalm
// particles' burning.
#include "MOBYS/ZuvevuZodezi/ZuvevuZodezi.h"

#include <cmath>
#include <cstdlib>

#include "CORE/Player/player.h"
#include "CORE/Player/weapon_select.h"
#include "EFFECTS/MobyFlame.h"
#include "EFFECTS/fx_common.h"
#include "EFFECTS/particles.h"
#include "EFFECTS/ramp_particles.h"
#include "EFFECTS/transient.h"
#include "ENGINE/coll_query.h"
#include "ENGINE/damage.h"
#include "ENGINE/material.h"
#include "ENGINE/moby_passes.h"
#include "ENGINE/moby_services.h"
#include "ENGINE/sound/sound.h"
#include "MOBYS/weapon_common.h"
#include "SHARED/matrix.h"

namespace {

// Spawns a bubble on a surface, swells it by a fixed step per update and bursts it into two sprays
// of napalm, whose particles do the burning. Spawn builds the matrix, fills the private data and
// ties the bubble to a carrier where allowed; Update follows that carrier, grows the bubble and
// ends it through Burst and then destruction. TypeLoad has to come first: it registers the two
// particle classes that Burst passes on, and hands over BurnParticles, which calls Burn for each
// particle. The class ids are file-wide, so the bubbles share one pair.
constexpr float kStartScale = 0.1f;
constexpr float kGrowth = 0.01666667f;
constexpr float kBurstScale = 0.85f;
constexpr float kBurstLift = 0.2f;
constexpr float kBurnRadius = 1.0f;
constexpr int32_t kBurnSearch = 32;
constexpr int32_t kBurn = 252, kFlame = 253;
constexpr float kUnitTolerance = 0.00001f;
constexpr float kZeroSq = 2.3841858e-7f;
// Tested against the class's flags. The 0x8 in Update is tested against the moby's own flags and
// is a separate bit.
constexpr uint32_t kClassFlagCarrier = 0x8;
constexpr int32_t kBurstEffect = 28;

const NapalmFxParams kSprayA = {0.4f, 0.5f, 40.0f, 40.0f, 0.45f, 0.8f, 0.0111111f, 1.0f, 1.2f, 0xFFFFFFFFu};
const NapalmFxParams kSprayB = {0.2f, 0.3f, 25.0f, 25.0f, 0.3f, 0.35f, 0.0111111f, 0.5f, 0.6f, 0xFFFFFFFFu};

int32_t s_blobClass = -1;
int32_t s_splatClass = -1;

ZuvevuZodeziPrivate* Priv(Moby* m) { return static_cast<ZuvevuZodeziPrivate*>(m->privateData); }

// Checks row lengths only, by their squares: a carrier scaled by 1.1 gives 1.21 and is refused.
bool UnitRows(const MATRIX4& m) {
  for (int r = 0; r < 3; ++r)
    if (std::fabs(V3LenSq(WEAPON_Row(m, r)) - 1.0f) > kUnitTolerance) return false;
  return true;
}
bool IsCarrier(const Moby* m) {
  return m->type && m->type->mobyClass && (m->type->mobyClass->flags & kClassFlagCarrier);
}
void SetDiagonal(MATRIX4* m, float s) { m->m[0] = m->m[5] = m->m[10] = s; }

// The burst reads the moby's matrix, so it has to come before the destruction. Callers must not
// touch the moby afterwards.
void BurstAndDestroy(Moby* moby) {
  ZuvevuZodezi_Burst(moby);
  MOBY_DestroyMoby(moby, 1);
}

}  // namespace

int32_t ZuvevuZodezi_BlobClass() { return s_blobClass; }
int32_t ZuvevuZodezi_SplatClass() { return s_splatClass; }

Moby* ZuvevuZodezi_Spawn(const VEC3* position, const CollisionResult* ground, Moby* carrier) {
  if (!position) return nullptr;
  const VEC3 n = ground ? ground->normal : VEC3{0.0f, 1.0f, 0.0f};
  // Builds the axes by cross products. On flat ground, n = (0, 1, 0) gives a = (0, 0, 1), r0 = (1,
  // 0, 0) and r1 = (0, 1, 0), the identity.
  const VEC3 a = V3Cross(VEC3{1.0f, 0.0f, 0.0f}, n);
  VEC3 r0 = V3Cross(VEC3{0.0f, 1.0f, 0.0f}, a);
  // A normal without a y part, such as (1, 0, 0), makes r0 zero; the test keeps that from dividing
  // by zero.
  if (V3LenSq(r0) >= kZeroSq) r0 = V3Scale(r0, 1.0f / std::sqrt(V3LenSq(r0)));
  const VEC3 r1 = V3Cross(a, r0);
  MATRIX4 m{};
  m.row[0] = VEC4{r0.x, r0.y, r0.z, 0.0f};
  m.row[1] = VEC4{r1.x, r1.y, r1.z, 0.0f};
  m.row[2] = VEC4{a.x, a.y, a.z, 0.0f};
  m.row[3] = VEC4{position->x, position->y, position->z, 1.0f};
  MobyType* type = WEAPON_FindLevelType(ZUVEVU_ZODEZI_SIG);
  if (!type) return nullptr;
  Moby* bubble = MOBY_SpawnMoby(type, ZUVEVU_ZODEZI_SIG, &m, 255);
  if (!bubble || !bubble->privateData) return nullptr;
  // The bubble's texture drifts by the moby's own offsets.
  MOBY_SetFirstMaterialFlag(bubble, MATERIAL_FLAG_ITEM_OFFSET);
  bubble->texOffsetU = uint8_t(std::rand() % 255);
  bubble->texOffsetV = uint8_t(std::rand() % 255);
  ZuvevuZodeziPrivate* b = Priv(bubble);
  b->scale = kStartScale;
  SetDiagonal(&bubble->matrix, kStartScale);
  b->carrier = nullptr;
  // The rigid inverse holds only for a matrix without scale, hence the unit-row test. A refused
  // carrier does not stop the spawn: the bubble just stays where it was placed.
  if (carrier && IsCarrier(carrier) && UnitRows(carrier->matrix)) {
    b->carrier = carrier;
    MATRIX4 inverse;
    MTX_InvertRigid(&inverse, &carrier->matrix);
    // Taken once, with the bubble already at its start scale; Update multiplies it by the
    // carrier's current matrix to place the bubble.
    MTX_MulTo34(&b->relMatrix, &bubble->matrix, &inverse);
  }
  return bubble;
}

// Nothing to set up here: Spawn fills the private data once MOBY_SpawnMoby has returned.
int32_t ZuvevuZodezi_Init(Moby*) { return MOBY_INIT_CREATED; }
void ZuvevuZodezi_Destroy(Moby*) {}

void ZuvevuZodezi_Update(Moby* moby, float) {
  ZuvevuZodeziPrivate* b = Priv(moby);
  if (Moby* carrier = b->carrier) {
    // A carrier that is inactive or dying ends the bubble at once, whatever its size, before the
    // carrier's matrix is used.
    if (!(carrier->flags & MOBY_FLAG_ACTIVE) || (carrier->flags & (MOBY_FLAG_DYING | 0x8))) {
      BurstAndDestroy(moby);
      return;
    }
    if (IsCarrier(carrier)) MTX34_MulToMtx(&moby->matrix, &b->relMatrix, &carrier->matrix);
  }
  // The step counts calls, not time, as the dt argument is unused: from 0.1 to past 0.85 takes
  // about 45 updates.
  b->scale += kGrowth;
  // Must follow the carrier's multiplication, which rewrites the whole matrix from relMatrix and
  // would put the diagonal back to its spawn-time size.
  SetDiagonal(&moby->matrix, b->scale);
  // The second byte scrolls back 5 a frame; the first stays.
  moby->texOffsetV = uint8_t(int32_t(float(moby->texOffsetV) + 251.0f));
  if (b->scale > kBurstScale) BurstAndDestroy(moby);
}

void ZuvevuZodezi_Burst(Moby* moby) {
  // This row carries the bubble's scale, so the lift shrinks with it: on flat ground about 0.17 at
  // scale 0.85, but 0.1 at scale 0.5.
  const VEC3 up = WEAPON_Row(moby->matrix, 1);
  const VEC3 at = V3Add(WEAPON_Row(moby->matrix, 3), V3Scale(up, kBurstLift));
  FX_SpawnEffect(kBurstEffect, &at);
  if (GDE_Sound* s = WEAPON_GetSharedSound(2))
    MOBY_PlaySound(moby, s, nullptr, 0, 0, 0, 0, 0, s->volume, s->nearDist, s->farDist, s->pitch);
  const NapalmFx_SpawnDesc a{at, 0.05f, 0.3f, 0, 0.5f, &kSprayA};
  const NapalmFx_SpawnDesc b{at, 0.1f, 0.3f, 0, 0.0f, &kSprayB};
  NapalmFx_Spawn(s_blobClass, s_splatClass, &a, 8, 0.0f, 0.0f);
  NapalmFx_Spawn(s_blobClass, s_splatClass, &b, 8, 0.0f, 0.0f);
}

void ZuvevuZodezi_Burn(const VEC3* centre, float radius) {
  const DamageEntry* e = DAMAGE_GetEntry(kBurn);
  Moby* found[kBurnSearch];
  // At most kBurnSearch mobys come back, the size of the array; others touching the sphere are
  // left out of this call.
  const int32_t n = COLL_GatherMobysTouchingSphere(found, kBurnSearch, centre, 0x129, 0x101, 2, 1, radius);
  const float amount = e->mode == DAMAGE_HALF_OVER_AREA ? e->amount * 0.5f : e->amount;
  for (int32_t i = 0; i < n; ++i) {
    Moby* m = found[i];
    if (!m->type || !m->type->damage) continue;
    // Points from the victim towards the centre of the fire.
    const VEC3 d = WEAPON_UnitOrSelf(V3Sub(*centre, WEAPON_Row(m->matrix, 3)));
    const VEC4 point{m->matrix.m[12], m->matrix.m[13], m->matrix.m[14], 1.0f};
    const VEC4 direction{d.x, d.y, d.z, 0.0f};
    // The hero's moby is passed as the source. Only a victim whose hook answers non-zero can be
    // set alight below.
    const int32_t result = m->type->damage(m, e->kind, e->grade, &point, &direction, heroObject.heroMoby, amount);
    if (result != 0 && MobyFlame_CanIgnite(m)) MobyFlame_StartPreset(m, kFlame, 0, nullptr, 0.0f);
  }
}

void ZuvevuZodezi_BurnParticles(PAR_Emitter* emitter) {
  const PAR_Block* head = reinterpret_cast<const PAR_Block*>(emitter);
  // The emitter itself serves as the list's head, so the walk stops on coming back to it, or on
  // null.
  for (PAR_Block* blk = emitter->oldest; blk && blk != head; blk = blk->next) {
    auto* data = static_cast<RampParticleB*>(blk->data);
    for (uint32_t i = blk->first; i < uint32_t(blk->first) + blk->count; ++i) {
      const RampParticleA& p = data[i].a;
      // Nothing here remembers who was burnt: a moby within reach of three particles has its
      // damage hook called three times in one pass.
      ZuvevuZodezi_Burn(&p.position, kBurnRadius);
      VEC3 at = p.position;
      if (p.moby) MTX_TransformVecArray(&at, &p.moby->matrix, &p.position, 1);
      if (p.moby) at = V3Add(at, WEAPON_Row(p.moby->matrix, 3));
      const VEC3 rise{0.0f, WEAPON_Uniform(0.02666667f, 0.05333334f), 0.0f};
      // 7 to 9, shared by the flame and the smoke below.
      const int32_t life = 7 + std::rand() % 3;
      const float e = float(life);
      FX_SpawnParticle(0, &at, &rise, 0xFF4080FFu, 1, 23, 1, 0, int16_t(0), 0.15f, 0.0f, e, e * 0.5f, -0.1f, -0.02f, 1.0f,
                       0.0f);
      // About one particle in five goes on to smoke in a given pass.
      if (std::rand() % 5 != 0) continue;
      // Adds 0 to life - 1, so with a life of 8 the smoke gets 8 to 15.
      const float extra = float(life ? std::rand() % life : 0);
      const float size = WEAPON_Uniform(0.05f, 0.15f);
      FX_SpawnParticle(2, &at, &rise, 0xFF808080u, 3, 0, 1, 0, int16_t(0), size, 0.0f, e + extra, e * 0.666f, -0.1f, 0.01f,
                       1.0f, 0.0f);
      const VEC3 jitter{at.x + WEAPON_Uniform(-0.05f, 0.05f), at.y + WEAPON_Uniform(-0.05f, 0.05f),
                        at.z + WEAPON_Uniform(-0.05f, 0.05f)};
      // The second puff shares the first one's rise, size and duration, but starts up to 0.05 away
      // on each axis.
      FX_SpawnParticle(1, &jitter, &rise, 0x80808080u, 1, 0, 1, 0, int16_t(0), size, 0.0f, e + extra, e * 0.666f, 0.05f,
                       0.01f, 1.0f, 0.0f);
    }
  }
}

// Registration receives the addresses of both ids, which stay -1 until then. The burst effect is
// prepared here too, ahead of the first Burst.
void ZuvevuZodezi_TypeLoad(MobyType*) {
  NapalmFx_Register(&s_blobClass, (FX_LevelTexture(124) << 16) | 0x580064D9u, &s_splatClass,
                    (FX_LevelTexture(126) << 16) | 0x580024D9u, ZuvevuZodezi_BurnParticles);
  FX_InitEffectType(kBurstEffect);
}

// privateSize must cover ZuvevuZodeziPrivate, because Priv casts the private data to it unchecked.
const MobyClass ZuvevuZodezi_Class = {.name = "ZuvevuZodezi",
                                      .init = ZuvevuZodezi_Init,
                                      .destroy = ZuvevuZodezi_Destroy,
                                      .update = ZuvevuZodezi_Update,
                                      .privateSize = sizeof(ZuvevuZodeziPrivate),
                                      .typeLoad = ZuvevuZodezi_TypeLoad};
