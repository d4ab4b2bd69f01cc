/*
 * Puts marks, ground splats and particle bursts around the hero, and makes the splats hurt what
 * they touch. The init functions prepare shared ramp and scale records and store class numbers in
 * s_cls; until then a number is -1 and the spawning calls return without effect. A mark's point
 * and axes are worked out in world space, then moved into the frame of the moby it sticks to, so
 * that it follows that moby. The per-particle updates go the other way, through the moby's current
 * matrix, before they deal damage or emit flames and smoke.
 */
#include "EFFECTS/HeroFx.h"

#include <cmath>
#include <cstdlib>
#include <initializer_list>

#include "CORE/Player/player.h"
#include "EFFECTS/MobyPoison.h"
#include "EFFECTS/fx_classes.h"
#include "EFFECTS/fx_common.h"
#include "EFFECTS/transient.h"
#include "EFFECTS/weaponfx_types.h"
#include "ENGINE/coll_query.h"
#include "ENGINE/damage.h"
#include "ENGINE/grid_handle.h"
#include "ENGINE/moby.h"
#include "SHARED/matrix.h"

namespace {

// A squared length: 2^-22 matches a vector about 0.0005 long.
constexpr float kMinLenSq = 0x1p-22f;
constexpr float kRate = 3.3333335f;
constexpr float kRateCone = 0.9238795f;  // the cosine of 22.5 degrees
constexpr float kFiveDegrees = 0.087266468f;
constexpr int32_t kGroundDamageEntry = 242;
constexpr int32_t kGroundPoisonEntry = 243;
constexpr float kGroundPoisonFrames = 120.0f;
constexpr float kGroundDamageRadius = 0.5f;
constexpr float kGroundOffset = 0.02f;

// The shift binds tighter than the or, so the texture number lands from bit 16 upward, and the low
// 16 bits stay as the caller gave them.
uint32_t Key(int32_t slot, uint32_t bits) { return bits | FX_LevelTexture(slot) << 16; }
VEC3 Row(const MATRIX4& m, int32_t r) { return VEC3{m.m[4 * r], m.m[4 * r + 1], m.m[4 * r + 2]}; }
// A vector too short to divide by safely comes back unchanged, so the result is not always of
// length 1; a zero vector stays zero.
VEC3 Unit(const VEC3& v) {
  const float l2 = V3LenSq(v);
  return l2 < kMinLenSq ? v : V3Scale(v, 1.0f / std::sqrt(l2));
}

// ---- Module A ----
PARFX_RampKey s_keysA[3] = {{0.0f, 0xAAFFFFFFu, 1.0f}, {0.8f, 0xAAFFFFFFu, 1.0f}, {1.0f, 0x00FFFFFFu, 1.0f}};
PARFX_Ramp s_rampA = {65.0f, 65.0f, 0.3f, 0.3f, s_keysA, 3};
PARFX_Scale s_discA = {0.0f, 0.05f};
// Not const: HeroFxA_EmitRate overwrites the centre, axes and base velocity on each emission, so
// those initial values are only placeholders.
FX_SpinQuadDesc s_rateDesc = {{0, 0, 0}, 5.0f, 6.0f, 0.05f, 0.15f, 0.25f, 0.3f, 0.002f, 0.0f, 0.10471977f,
                              {0x22FFFF89u, 0x22FFFF89u}, 0.9f, 1.0f, MATRIX3{}, kRateCone, VEC3{}};
const FX_EmitDesc kBurstA = {{0x22FFFF89u, 0x88FFFFBCu}, {0x00FFFF89u, 0x00FFFFBCu}, 10, 12, -0.01f, -0.02f,
                             {0.05f, 0.15f}, {0.25f, 0.3f}, 0.052359883f, 0.10471977f, {0.99f, 0.995f}};

// ---- Module B ----
PARFX_RampKey s_keysB[3] = {{0.0f, 0x99FFFFFFu, 1.0f}, {0.8f, 0x99FFFFFFu, 1.0f}, {1.0f, 0x00FFFFFFu, 1.0f}};
PARFX_Ramp s_rampB = {65.0f, 65.0f, 0.3f, 0.3f, s_keysB, 3};
PARFX_Scale s_discB = {0.0f, 0.05f};

// ---- Module C ----
PARFX_RampKey s_keysG0[4] = {{0.0f, 0xFF30A78Au, 0.1f}, {0.1f, 0xFF30A78Au, 1.0f}, {0.8f, 0xFF30A78Au, 1.0f},
                             {1.0f, 0x0030A78Au, 1.0f}};
PARFX_RampKey s_keysG1[4] = {{0.0f, 0xFF30A78Au, 0.1f}, {0.1f, 0xFF30A78Au, 1.0f}, {0.8f, 0xFF30A78Au, 1.0f},
                             {1.0f, 0x0030A78Au, 1.0f}};
PARFX_Ramp s_rampG0 = {120.0f, 120.0f, 1.0f, 1.2f, s_keysG0, 4};
PARFX_Ramp s_rampG1 = {120.0f, 120.0f, 2.0f, 2.2f, s_keysG1, 4};
PARFX_RampKey s_keysC[3] = {{0.0f, 0xAAFFFFFFu, 1.0f}, {0.8f, 0xAAFFFFFFu, 1.0f}, {1.0f, 0x00FFFFFFu, 1.0f}};
PARFX_Ramp s_rampC = {65.0f, 65.0f, 0.3f, 0.3f, s_keysC, 3};
PARFX_Scale s_discC = {0.0f, 0.05f};
const NapalmFxParams kNapalm[2] = {
    {0.1f, 0.1f, 9.0f, 15.0f, 0.083333336f, 0.16666667f, 0.03f, 0.3f, 0.45f, 0xFFFFFFFFu},
    {0.05f, 0.1f, 9.0f, 15.0f, 0.3f, 0.35f, 0.011111112f, 0.3f, 0.45f, 0xFFFFFFFFu},
};
const FX_EmitDesc kBurstC = {{0x22009154u, 0x8811D7BAu}, {0x00009154u, 0x0011D7BAu}, 5, 10, 0.01f, 0.02f,
                             {0.05f, 0.15f}, {0.25f, 0.3f}, 0.052359883f, 0.10471977f, {0.99f, 0.995f}};

// ---- Module D ----
PARFX_RampKey s_keysD[13] = {
    {0.0f, 0xFF0F8FC4u, 1.0f},  {0.05f, 0xFF0F3FC4u, 1.0f}, {0.1f, 0xFF0F5FC4u, 1.0f}, {0.15f, 0xFF0F7FC4u, 1.0f},
    {0.2f, 0xFF0F1FC4u, 1.0f},  {0.25f, 0xFF0F8FC4u, 1.0f}, {0.3f, 0xFF0F3FC4u, 1.0f}, {0.35f, 0xFF0F6FC4u, 1.0f},
    {0.4f, 0xFF0F3FC4u, 1.0f},  {0.45f, 0xFF0F6FC4u, 1.0f}, {0.5f, 0xFF222222u, 1.0f}, {0.9f, 0xFF222222u, 1.0f},
    {1.0f, 0x00222222u, 1.0f}};
// The colour changes at each step of 0.05 up to 0.45, becomes 222222 at 0.5, holds until 0.9, and
// its top byte then falls to 0 at 1.0.
PARFX_Ramp s_rampD = {120.0f, 120.0f, 0.22f, 0.22f, s_keysD, 13};
PARFX_Scale s_discD = {0.0f, 0.05f};
constexpr float kFlameOffset = 0.4f;
constexpr float kRiseMin = 0.026666669f, kRiseMax = 0.053333338f;
const FX_EmitDesc kSmoke = {{0x22444444u, 0x88666666u}, {0x00666666u, 0x00999999u}, 8, 10, 0.01f, 0.02f,
                            {0.06f, 0.07f}, {0.09f, 0.11f}, 0.052359883f, 0.10471977f, {0.99f, 0.995f}};

// Zero counts as a valid class number here, so -1 marks an unregistered class and the checks test
// for below zero.
constexpr HeroFxClasses kNoClasses = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
HeroFxClasses s_cls = kNoClasses;

void Burst(int32_t particleClass, const MATRIX4* frame, float disc, const FX_EmitDesc* desc, int32_t count) {
  if (particleClass < 0 || !frame) return;
  const FX_ClassRef cls{uint32_t(particleClass), 0};
  const FX_EmitSource2 source{frame, kFiveDegrees, disc, desc};
  FX_EmitFromDesc2(&cls, &source, count, 0.0f, 0.0f);
}

// A moby a mark may stick to: its type draws marks (class flag 0x10, neither 0x20 nor 0x02) and it
// is active and not dying or hidden.
Moby* AttachableMoby(const CollisionResult* surface) {
  if (!surface || surface->kind != OBJ_KIND_MOBY) return nullptr;
  Moby* m = static_cast<Moby*>(surface->object);
  if (!m || !m->type || !m->type->mobyClass) return nullptr;
  const uint32_t cf = m->type->mobyClass->flags;
  // Bit 0x10 must be set, and either bit of 0x22 is enough to refuse: flags 0x11 pass, 0x12 and
  // 0x30 do not.
  if (!(cf & 0x10u) || (cf & 0x22u)) return nullptr;
  if (!(m->flags & MOBY_FLAG_ACTIVE) || (m->flags & 0x2Eu)) return nullptr;
  return m;
}

// Point and axes into the moby's frame.
void ToMobyFrame(const Moby* m, VEC3* point, VEC3* r, VEC3* s) {
  MATRIX4 inv;
  if (!MTX_Invert(&inv, &m->matrix)) return;
  VEC3 p;
  MTX_TransformPoint(&p, &inv, point);
  *point = p;
  // The axes are directions, so they go through the inverse with its translation cleared;
  // otherwise the moby's position would be added to them.
  const MATRIX4 rot = [&] {
    MATRIX4 k = inv;
    k.m[12] = k.m[13] = k.m[14] = 0.0f;
    return k;
  }();
  MTX_TransformPoint(&p, &rot, r);
  *r = p;
  MTX_TransformPoint(&p, &rot, s);
  *s = p;
}

template <typename T, typename F>
void EachParticle(PAR_Emitter* e, F f) {
  // The block list is a ring closed by the emitter itself, so reaching the emitter's own address
  // ends the walk. An empty emitter ends it at once.
  for (PAR_Block* b = e->oldest; b != reinterpret_cast<PAR_Block*>(e); b = b->next) {
    // Live particles sit in one run starting at b->first. The start pointer is taken once per
    // block, so f may change a particle but must not remove one.
    T* p = static_cast<T*>(b->data) + b->first;
    for (uint32_t i = 0; i < b->count; ++i) f(p[i]);
  }
}

// World position of a point stored with the particle, through its moby when attached.
VEC3 World(const RampParticleA& p, const VEC3& local, bool direction) {
  if (!p.moby) return local;
  VEC3 out;
  MATRIX4 m = p.moby->matrix;
  // A direction must turn with the moby but not move with it, hence the cleared translation; a
  // position keeps it.
  if (direction) m.m[12] = m.m[13] = m.m[14] = 0.0f;
  MTX_TransformPoint(&out, &m, &local);
  return out;
}

MATRIX4 Unrotated(const VEC3& at) {
  MATRIX4 m{};
  m.m[0] = m.m[5] = m.m[10] = m.m[15] = 1.0f;
  m.m[12] = at.x, m.m[13] = at.y, m.m[14] = at.z;
  return m;
}

}  // namespace

const HeroFxClasses* HeroFx_GetClasses() { return &s_cls; }
// Only the numbers are dropped. This also reopens the guards in HeroGroundFx_Init and
// HeroFxD_Init, which would otherwise skip registering again.
void HeroFx_ForgetClasses() { s_cls = kNoClasses; }

// ---- Shared -------------------------------------------------------------------------------------

int32_t AttachedFx_Init(uint32_t key, PARFX_Ramp* ramp, PARFX_Scale* disc, PAR_UpdateCallback update) {
  PARFX_InitRamp(ramp);
  PARFX_InitScale(disc);
  return PARFX_RegisterA(key, update);
}

int32_t GroundFx_Init(uint32_t key, PARFX_Ramp* ramp, PARFX_Scale* disc, PAR_UpdateCallback update) {
  PARFX_InitRamp(ramp);
  PARFX_InitScale(disc);
  return PARFX_RegisterB(key, update);
}

void AttachedFx_Update(int32_t particleClass, const MATRIX4* frame, const CollisionResult* surface, PARFX_Ramp* ramp,
                       PARFX_Scale* disc, int32_t useAxis1) {
  if (particleClass < 0 || !frame || !surface) return;
  // The chosen joint axis gives the mark's s axis, negated. Crossing the surface normal with it
  // gives an r axis that lies in the surface and is square to the joint axis. The origin is pulled
  // back 0.1 along the joint axis.
  const VEC3 a = Row(*frame, useAxis1 ? 1 : 0);
  VEC3 s = V3Scale(a, -1.0f);
  VEC3 r = V3Cross(surface->normal, s);
  VEC3 origin = V3MulAdd(Row(*frame, 3), a, -0.1f);
  Moby* m = AttachableMoby(surface);
  if (m) ToMobyFrame(m, &origin, &r, &s);
  const PARFX_SpawnDesc d{ramp, disc, &origin, &r, &s, m};
  PARFX_SpawnA(particleClass, &d, 1, 0.0f, 0.0f);
}

bool GroundFx_Locate(GroundFxPlacement* out, const VEC3* position, const VEC3* direction) {
  // The ray starts 0.3 out along the direction and runs back against it, so a position lying on or
  // slightly below the surface still finds it.
  const VEC3 start = V3MulAdd(*position, *direction, 0.3f);
  const VEC3 down = V3Scale(*direction, -1.0f);
  float t = 50.0f;
  CollisionResult hit{};
  if (!COLL_LosQuery(&t, &hit, &start, &down, 0x28, 0, 0, 10.0f)) return false;
  if (hit.kind == OBJ_KIND_MOBY) {
    const Moby* m = static_cast<const Moby*>(hit.object);
    // World geometry is accepted as ground, but a moby only if its type's kind is 4, 5 or 6. A
    // missing object or type gives -1 and is refused.
    const int32_t k = m && m->type ? m->type->kind : -1;
    if (k != 4 && k != 5 && k != 6) return false;
  }
  // t now holds the hit distance. Stopping 0.02 short lifts the splat off the surface: with a unit
  // direction and t = 0.3, the point is the position plus 0.02 along the direction.
  out->point = V3MulAdd(start, *direction, -(t - kGroundOffset));
  const VEC3 n = hit.normal;
  // The cross product vanishes when the normal runs along z, so y takes over there. For n = (0, 0,
  // 1) this gives s = (1, 0, 0) and r = (0, 1, 0).
  VEC3 s = V3Cross(VEC3{0, 0, 1}, n);
  if (V3LenSq(s) <= 1e-5f) s = V3Cross(VEC3{0, 1, 0}, n);
  out->axisS = Unit(s);
  out->axisR = V3Cross(n, out->axisS);
  out->uA = 0.0f;
  out->uB = 32768.0f;
  // Picks one of two halves of the v range, an even choice where RAND_MAX is 0x7FFFFFFF; u spans
  // the full range either way.
  if (std::rand() < 0x40000000) {
    out->vA = 16384.0f;
    out->vB = 32768.0f;
  } else {
    out->vA = 0.0f;
    out->vB = 16384.0f;
  }
  // Comes last because the steps above need world-space values. A moby accepted as ground may
  // still be refused here, and the splat then stays in world space.
  out->moby = AttachableMoby(&hit);
  if (out->moby) ToMobyFrame(out->moby, &out->point, &out->axisR, &out->axisS);
  return true;
}

void GroundFx_Spawn(int32_t particleClass, const VEC3* position, const VEC3* direction, PARFX_Ramp* ramp,
                    PARFX_Scale* disc) {
  if (particleClass < 0 || !position || !direction) return;
  GroundFxPlacement p;
  // Finding no ground is an ordinary outcome: no splat is made and the caller is not told.
  if (!GroundFx_Locate(&p, position, direction)) return;
  const PARFX_SpawnDescB d{{ramp, disc, &p.point, &p.axisR, &p.axisS, p.moby}, p.uA, p.vA, p.uB, p.vB};
  PARFX_SpawnB(particleClass, &d, 1, 0.0f, 0.0f);
}

void GroundFx_Update(PAR_Emitter* emitter) {
  // A splat stuck to a moby keeps moby-relative values: it hurts where it is seen.
  EachParticle<RampParticleB>(emitter, [](RampParticleB& p) {
    const VEC3 at = World(p.a, p.a.position, false);
    // Runs for each live splat on each update, so overlapping splats each make their own damage
    // call.
    GroundFx_Damage(&at, kGroundDamageRadius);
  });
}

void GroundFx_Damage(const VEC3* point, float radius) {
  // The array bounds the query: at most 32 mobys are handled per call.
  Moby* found[32];
  const int32_t n = COLL_GatherMobysTouchingSphere(found, 32, point, 0x129, 0x101, 2, 1, radius);
  const DamageEntry* d = DAMAGE_GetEntry(kGroundDamageEntry);
  if (!d) return;
  // The halving is flat, with no regard to distance: an amount of 10 becomes 5 for every moby
  // found.
  const float amount = d->mode == DAMAGE_HALF_OVER_AREA ? d->amount * 0.5f : d->amount;
  Player* hero = &heroObject;
  for (int32_t i = 0; i < n; ++i) {
    Moby* m = found[i];
    if (!m || !m->type || !m->type->damage) continue;
    const VEC3 at{m->matrix.m[12], m->matrix.m[13], m->matrix.m[14]};
    // Points from the moby toward the splat. The contact passed along is the moby's own position,
    // with w = 1 for a point and 0 for the direction.
    const VEC3 dir = Unit(V3Sub(*point, at));
    const VEC4 contact{at.x, at.y, at.z, 1.0f}, direction{dir.x, dir.y, dir.z, 0.0f};
    // Poison depends on the damage callback's answer: only a result of 2 starts it, for 120
    // frames.
    if (m->type->damage(m, d->kind, d->grade, &contact, &direction, hero->heroMoby, amount) == 2)
      MobyPoison_Start(hero, m, kGroundPoisonEntry, 0, kGroundPoisonFrames);
  }
}

// ---- Module A -----------------------------------------------------------------------------------

void HeroFxA_Init() {
  s_cls.a = AttachedFx_Init(Key(75, 0x800030D9u), &s_rampA, &s_discA, nullptr);
  s_cls.aBurst = FX_RegisterClassRec84(Key(46, 0x800070D9u));
  s_cls.aRate = FX_RegisterClassRec76(Key(46, 0x800070D9u));
}

void HeroFxA_EmitRate(const MATRIX4* frame, float carry) {
  if (s_cls.aRate < 0 || !frame) return;
  // carry is the fraction left from the previous call, and the caller has to advance it. With 0.5,
  // floor(3.83) gives 3 quads and leaves about 0.83.
  const int32_t n = int32_t(std::floor(carry + kRate));
  if (n <= 0) return;
  // The quads leave around the joint's negated axis 2 and carry the hero's motion with them.
  s_rateDesc.axes.row[0] = Row(*frame, 0);
  s_rateDesc.axes.row[1] = Row(*frame, 1);
  s_rateDesc.axes.row[2] = V3Scale(Row(*frame, 2), -1.0f);
  s_rateDesc.centre = Row(*frame, 3);
  const VEC4& v = heroObject.velocity;
  // A quarter of the hero's velocity, scaled by speed and 30: at speed 0.2 the vector is
  // multiplied by 1.5.
  s_rateDesc.baseVelocity = V3Scale(VEC3{v.x, v.y, v.z}, heroObject.speed.value * 30.0f * 0.25f);
  // The last two values space the quads evenly across calls. With carry 0.5 they are 0.15 and 0.3,
  // giving 0.15, 0.45 and 0.75; the next call's carry of 0.83 starts at 0.05, again 0.3 later.
  FX_EmitF(s_cls.aRate, &s_rateDesc, n, (1.0f - carry) / kRate, 1.0f / kRate);
}

// The count is truncated, so 2.9 emits 2.
void HeroFxA_Emit(const MATRIX4* frame, float count) { Burst(s_cls.aBurst, frame, 0.25f, &kBurstA, int32_t(count)); }

void HeroFxA_Update(const MATRIX4* frame, const CollisionResult* surface, int32_t useAxis1) {
  AttachedFx_Update(s_cls.a, frame, surface, &s_rampA, &s_discA, useAxis1);
}

// ---- Module B -----------------------------------------------------------------------------------

void HeroFxB_Init() { s_cls.b = AttachedFx_Init(Key(121, 0x800030D9u), &s_rampB, &s_discB, nullptr); }

void HeroFxB_Update(const MATRIX4* frame, const CollisionResult* surface, int32_t useAxis1) {
  AttachedFx_Update(s_cls.b, frame, surface, &s_rampB, &s_discB, useAxis1);
}

// ---- Module C -----------------------------------------------------------------------------------

void HeroGroundFx_Init() {
  // The blob class stands for the whole set: once it is registered, nothing below runs again.
  if (s_cls.blob >= 0) return;
  NapalmFx_Register(&s_cls.blob, Key(124, 0x580064D9u), &s_cls.napalmSplat, Key(126, 0x580024D9u), nullptr);
  s_cls.groundSplat = GroundFx_Init(Key(125, 0x580064D9u), &s_rampG0, &s_discC, GroundFx_Update);
  // GroundFx_Init prepares a single ramp, so the large splat's ramp, used with the same class,
  // needs its own call.
  PARFX_InitRamp(&s_rampG1);
  s_cls.c = AttachedFx_Init(Key(123, 0x580034D9u), &s_rampC, &s_discC, nullptr);
  s_cls.cBurst = FX_RegisterClassRec84(Key(46, 0x580074D9u));
}

void HeroGroundFx_Puff(const VEC3* position, int32_t preset) {
  if (!position || s_cls.blob < 0) return;
  // Any nonzero preset selects the second record.
  const NapalmFx_SpawnDesc d{*position, 0.1f, 0.2f, 0, 0.0f, &kNapalm[preset ? 1 : 0]};
  NapalmFx_Spawn(s_cls.blob, s_cls.napalmSplat, &d, 1, 0.0f, 0.0f);
}

void WrenchGroundFx_Spawn(const VEC3* position, const VEC3* direction, int32_t large) {
  // Both sizes share one class and disc and differ only in the ramp: 2.0 and 2.2 for large, 1.0
  // and 1.2 otherwise.
  GroundFx_Spawn(s_cls.groundSplat, position, direction, large ? &s_rampG1 : &s_rampG0, &s_discC);
}

void HeroFxC_Emit(const MATRIX4* frame, float count) { Burst(s_cls.cBurst, frame, 0.25f, &kBurstC, int32_t(count)); }

void HeroFxC_Update(const MATRIX4* frame, const CollisionResult* surface, int32_t useAxis1) {
  AttachedFx_Update(s_cls.c, frame, surface, &s_rampC, &s_discC, useAxis1);
}

// ---- Module D -----------------------------------------------------------------------------------

void HeroFxD_Init() {
  if (s_cls.d < 0) s_cls.d = AttachedFx_Init(Key(75, 0x80007059u), &s_rampD, &s_discD, HeroFxD_UpdateParticles);
  s_cls.dSmoke = FX_RegisterClassRec84(Key(46, 0x800070D9u));
}

void HeroFxD_Update(const MATRIX4* frame, const CollisionResult* surface, int32_t useAxis1) {
  AttachedFx_Update(s_cls.d, frame, surface, &s_rampD, &s_discD, useAxis1);
}

void HeroFxD_UpdateParticles(PAR_Emitter* emitter) {
  // Walks the blocks itself instead of using EachParticle, because particles are removed on the
  // way.
  for (PAR_Block* b = emitter->oldest; b != reinterpret_cast<PAR_Block*>(emitter); b = b->next) {
    auto* base = static_cast<RampParticleA*>(b->data);
    // No increment in the header: after a removal, index i holds a different particle that must be
    // examined too.
    for (uint32_t i = 0; i < b->count;) {
      RampParticleA& p = base[b->first + i];
      // The same flags that bar a moby from receiving a mark remove the mark once they appear
      // later.
      if (p.moby && (!(p.moby->flags & MOBY_FLAG_ACTIVE) || (p.moby->flags & 0x2Eu))) {
        if (i == 0) {
          // Dropping the front particle only moves the start of the run, with no copy.
          ++b->first;
        } else {
          // Fills the hole with the last particle, so order is not kept. With first 4, count 3 and
          // i 1, slot 6 is copied to slot 5. This must precede the decrement, since count locates
          // the last slot.
          p = base[b->first + b->count - 1];
        }
        --b->count;
        continue;
      }
      ++i;
      // Life above 0.5 gives flames, above 0.45 up to 0.5 smoke, and anything lower nothing.
      if (p.life > 0.5f) {
        const VEC3 axis = World(p, p.axisS, true);
        const VEC3 centre = World(p, p.position, false);
        // One flame on each side of the centre, 0.4 along the mark's s axis.
        for (float offset : {kFlameOffset, -kFlameOffset}) {
          const VEC3 at = V3MulAdd(centre, axis, offset);
          const VEC3 up{0.0f, kRiseMin + FX_Rand01() * (kRiseMax - kRiseMin), 0.0f};
          // Gives 3 or 4. The ember life below adds 0 to j - 1, so it is 3 to 5 or 4 to 7.
          const int32_t j = 3 + std::rand() % 2;
          const float life = float(j);
          FX_SpawnParticle(0, &at, &up, 0xFF4080FFu, 1, 23, 1, 0, 0, 0.15f, 0.0f, life, life * 0.5f, -0.1f, -0.02f,
                           1.0f, 0.0f);
          // About one flame in five also throws an ember and a haze particle, the latter shifted
          // by up to 0.05 on each axis.
          if (std::rand() % 5 == 0) {
            const float g = 0.01f + FX_Rand01() * 0.01f;
            const float emberLife = float(j + std::rand() % j);
            FX_SpawnParticle(2, &at, &up, 0xFF808080u, 3, 0, 1, 0, 0, g, 0.0f, emberLife, life * 0.666f, -0.1f,
                             0.0033333336f, 1.0f, 0.0f);
            const VEC3 haze{at.x + FX_RandIn(-0.05f, 0.05f), at.y + FX_RandIn(-0.05f, 0.05f),
                            at.z + FX_RandIn(-0.05f, 0.05f)};
            FX_SpawnParticle(1, &haze, &up, 0x80808080u, 1, 0, 1, 0, 0, g, 0.0f, emberLife, life * 0.666f, 0.05f,
                             0.0033333336f, 1.0f, 0.0f);
          }
        }
      } else if (p.life > 0.45f) {
        // Burst takes a matrix, so the world position is wrapped in one without rotation; the
        // smoke does not turn with the moby.
        const MATRIX4 at = Unrotated(World(p, p.position, false));
        Burst(s_cls.dSmoke, &at, 0.15f, &kSmoke, 3);
      }
    }
  }
}
