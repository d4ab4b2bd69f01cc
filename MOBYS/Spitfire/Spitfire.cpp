// The Spitfire fireball: launch, flight with its flame spirals, the near-enemy fuse and the
// explosion, and the flame particles' class and draw pass.
#include "MOBYS/Spitfire/Spitfire.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "CORE/Player/player.h"
#include "CORE/Player/weapon_select.h"
#include "EFFECTS/MobyFlame.h"
#include "EFFECTS/fx_common.h"
#include "EFFECTS/particle_walk.h"
#include "EFFECTS/particles.h"
#include "ENGINE/coll_query.h"
#include "ENGINE/draw.h"
#include "ENGINE/fx_primitives.h"
#include "ENGINE/moby_services.h"
#include "ENGINE/sound/sound.h"
#include "MOBYS/weapon_common.h"
#include "SHARED/rotation.h"
#include "platform/libc/fastmath.h"

namespace {

constexpr float kMinStrength = 30.0f, kFullStrength = 90.0f;
// Counted in updates, like unk70.
constexpr float kFuse = 5.0f;
constexpr float kFullBonus = 0.18f;
// A third of a full turn, the spacing of the three flame spirals.
constexpr float kSprayTurn = 2.094395f;
constexpr uint32_t kTextureField = 0x07FF0000u;
constexpr int32_t kFlamethrowerWeapon = 10;
constexpr float kTiny = 0x1p-22f;

// Stays -1 until the type is loaded, and Spitfire_EmitFlames makes nothing while it is negative.
int32_t s_flameClass = -1;
uint32_t s_glowKey = 0xA0007044u;

SpitfirePrivate* Priv(Moby* m) { return static_cast<SpitfirePrivate*>(m->privateData); }
VEC3 Pos(const Moby* m) { return WEAPON_Row(m->matrix, 3); }
// Clears the old slot before putting in the new one, so applying it twice gives the same key.
uint32_t WithSlot(uint32_t key, int32_t slot) { return (key & ~kTextureField) | (FX_LevelTexture(slot) << 16 & kTextureField); }

// v turned about the unit axis by an angle given by its cosine, with the positive root for the sine.
VEC3 TurnByCosine(const VEC3& v, const VEC3& axis, float c) {
  VEC3 out;
  // Works only for angles from 0 to pi. For a third of a turn the cosine is -0.5 and the sine
  // 0.866. The fmax covers a cosine that rounding has pushed past 1.
  VEC_RotateAroundAxis(&out, &v, &axis, std::sqrt(std::fmax(0.0f, 1.0f - c * c)), c);
  return out;
}

void PlayShared(Moby* m, int32_t index) {
  if (GDE_Sound* s = WEAPON_GetSharedSound(index))
    MOBY_PlaySound(m, s, nullptr, 0, 0, 0, 0, 0, s->volume, s->nearDist, s->farDist, s->pitch);
}

// Null when there is no owner, in which case no gathered moby is taken for the hero.
const Moby* OwnerHero(const SpitfirePrivate* s) { return s->owner ? s->owner->heroMoby : nullptr; }

uint32_t BlendChannels(uint32_t a, uint32_t b, float u) {
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const float x = float(a >> shift & 0xFF), y = float(b >> shift & 0xFF);
    // Each byte is blended on its own and truncated: 0x66 and 0xCC at u = 0.5 give 0x99.
    out |= uint32_t(int32_t(x * (1.0f - u) + y * u)) << shift;
  }
  return out;
}

}  // namespace

const SpitfireFlameParams Spitfire_FlameParams = {0.15f, 0.2f, 0.2f, 0.025f, 0.3f, 0.3f, 0.1f, 0.1f, 0.1f, 0.05f,
                                                  {0x3366FFFF, 0x33CCFFFF}, {0x770066FF, 0x770066FF}};

// Strength 30 gives 0.84 and strength 90 gives 1.02. The fuse check and the explosion share this
// radius.
float Spitfire_Radius(float strength) { return 0.75f + 0.003f * strength; }
int32_t Spitfire_FlameClass() { return s_flameClass; }

Moby* Spitfire_Spawn(Moby* launcher, const VEC4* position, const VEC3* direction, int32_t damageEntry, float speed,
                     float strength) {
  if (strength < kMinStrength || !position || !direction) return nullptr;
  const MATRIX4 frame = WEAPON_SpawnMatrix(*direction, *position);
  MobyType* type = WEAPON_FindLevelType(SPITFIRE_SIG);
  if (!type) return nullptr;
  const Signature form = type->forms && type->formCount ? type->forms[0].name : 0;
  Moby* m = MOBY_SpawnMoby(type, form, &frame, 255);
  if (!m || !m->privateData) return nullptr;
  // Strength doubles as the lifetime: each update takes 1 off, so a shot of 90 that meets nothing
  // explodes on its 90th update.
  m->unk70 = strength;
  SpitfirePrivate* s = Priv(m);
  // Relies on the launcher's private data beginning with its Player pointer.
  s->owner = launcher && launcher->privateData ? *static_cast<Player**>(launcher->privateData) : nullptr;
  s->direction = *direction;
  s->strength = strength;
  s->sprayAxis = VEC3{0.0f, 1.0f, 0.0f};
  s->speed = speed;
  s->damageEntry = damageEntry;
  PlayShared(m, 0);
  return m;
}

int32_t Spitfire_Init(Moby*) {
  // Runs for each fireball, but the result is the same each time.
  s_glowKey = WithSlot(s_glowKey, 57);
  return MOBY_INIT_CREATED;
}

void Spitfire_Destroy(Moby*) {}

void Spitfire_Update(Moby* moby, float) {
  SpitfirePrivate* s = Priv(moby);
  VEC3 at = Pos(moby);
  float distance = 0.0f;
  CollisionResult hit{};
  // The query covers the coming step from the old position, before the move, so a thin obstacle is
  // not jumped over. A hit on the owner's own hero does not stop the shot.
  if (COLL_LosQuery(&distance, &hit, &at, &s->direction, 0x28, 0, 0, s->speed) &&
      !(hit.kind == OBJ_KIND_MOBY && hit.object && hit.object == OwnerHero(s))) {
    // The explosion reads the position and private block, so it must come before the destroy.
    Spitfire_Explode(moby);
    MOBY_DestroyMoby(moby, 1);
    return;
  }
  at = V3MulAdd(at, s->direction, s->speed);
  moby->matrix.row[3] = VEC4{at.x, at.y, at.z, moby->matrix.m[15]};
  const VEC3 axis = WEAPON_Row(moby->matrix, 2);
  const float c = FMATH_Cos(kSprayTurn);
  // Emits three runs a third of a turn apart. Spitfire_EmitFlames also turns sprayAxis for each
  // flame, so the spirals carry on from one update to the next.
  for (int i = 0; i < 3; ++i) {
    Spitfire_EmitFlames(s_flameClass, &Spitfire_FlameParams, &at, &axis, &s->sprayAxis, s->strength);
    s->sprayAxis = TurnByCosine(s->sprayAxis, axis, c);
  }
  // Only shortens the time left. Without the comparison an enemy staying near would reset the fuse
  // each update; with it the blast follows on the fifth update, counting this one.
  if (Spitfire_CountNearby(moby) > 0 && moby->unk70 > kFuse) moby->unk70 = kFuse;
  moby->unk70 -= 1.0f;
  if (moby->unk70 <= 0.0f) {
    Spitfire_Explode(moby);
    MOBY_DestroyMoby(moby, 1);
  }
}

int32_t Spitfire_CountNearby(Moby* moby) {
  SpitfirePrivate* s = Priv(moby);
  const VEC3 at = Pos(moby);
  Moby* found[32];
  const int32_t n =
      COLL_GatherMobysTouchingSphere(found, 32, &at, 0x129, 0x101, 0x22, 1, Spitfire_Radius(s->strength));
  int32_t count = 0;
  // Adds 1 for each moby that is not the owner's hero, so the shooter does not light the fuse.
  for (int32_t i = 0; i < n; ++i) count += found[i] != OwnerHero(s);
  return count;
}

void Spitfire_Explode(Moby* moby) {
  SpitfirePrivate* s = Priv(moby);
  const VEC3 at = Pos(moby);
  FX_SpawnEffect(7, &at);
  PlayShared(moby, 3);
  Moby* found[32];
  const int32_t n =
      COLL_GatherMobysTouchingSphere(found, 32, &at, 0x129, 0x101, 0x36, 1, Spitfire_Radius(s->strength));
  // A shot with the wrench entry passes no owner to the damage and flame calls.
  const bool wrench = s->damageEntry == SPITFIRE_WRENCH_ENTRY;
  for (int32_t i = 0; i < n; ++i) {
    Moby* v = found[i];
    if (!v->type || !v->type->damage) continue;
    const VEC3 vp = Pos(v);
    VEC3 d = V3Sub(vp, at);
    const float l2 = V3LenSq(d);
    // A victim at the blast centre keeps its tiny vector, which avoids a division by zero.
    if (l2 >= kTiny) d = V3Scale(d, 1.0f / std::sqrt(l2));
    const VEC4 point{vp.x, vp.y, vp.z, 1.0f};
    const VEC4 dir{d.x, d.y, d.z, 0.0f};
    WEAPON_DamageVictim(v, s->damageEntry, &point, &dir, moby, wrench ? nullptr : s->owner, kFlamethrowerWeapon,
                        nullptr);
    if (MobyFlame_CanIgnite(v))
      MobyFlame_StartPreset(v, 82, wrench ? 0 : uint32_t(kFlamethrowerWeapon), wrench ? nullptr : s->owner, 0.0f);
  }
}

int32_t Spitfire_RegisterFlameClass(uint32_t key) {
  ParticleClassDesc d{};
  // The low six bits of the key are replaced by 5: 0x80007059 becomes 0x80007045.
  PAR_InitClassDesc(&d, (key & ~0x3Fu) | 5u, Spitfire_DrawFlames, sizeof(SpitfireFlame), 0, -1, nullptr);
  return PAR_FindOrCreateClass(&d);
}

void Spitfire_TypeLoad(MobyType*) {
  s_flameClass = Spitfire_RegisterFlameClass(WithSlot(0x80007059u, 0));
  FX_InitEffectType(7);
}

int32_t Spitfire_EmitFlames(int32_t particleClass, const SpitfireFlameParams* k, const VEC3* position,
                            const VEC3* axis, VEC3* sprayAxis, float strength) {
  // At least one flame, even when the angle is smaller than one step; count is also a divisor
  // below.
  const int32_t count = std::max(1, int32_t(WEAPON_Uniform(k->minAngle, k->maxAngle) / k->angleStep));
  // Grows linearly from 0 at strength 30 through 0.09 at 60 to 0.18 at 90, and enlarges both the
  // flames and their distance from the centre.
  const float bonus = (strength - kMinStrength) / (kFullStrength - kMinStrength) * kFullBonus;
  if (particleClass < 0) return 0;
  const float c = FMATH_Cos(k->angleStep);
  const int32_t made = fxmod::SpawnRuns<SpitfireFlame>(particleClass, count, [&](SpitfireFlame& p, int32_t i) {
    // Counts down from count to 1, so the first flame starts farthest out. With four flames the
    // offsets are 1, 0.75, 0.5 and 0.25 of the speed, plus the bonus.
    const int32_t n = count - i;
    p.colour = BlendChannels(k->colour[0], k->colour[1], WEAPON_Rand01());
    p.glowColour = BlendChannels(k->glow[0], k->glow[1], float(std::rand()) * 4.656612e-10f);
    p.age = 0.0f;
    // Lifetimes are in seconds at 60 draws each: 0.2 s adds 1/12 per draw.
    p.ageRate = 1.0f / (WEAPON_Uniform(k->minLife, k->maxLife) * 60.0f);
    p.angle = WEAPON_Uniform(-3.1415927f, 3.1415927f);
    p.spin = WEAPON_Uniform(0.0f, k->spin);
    p.size = WEAPON_Uniform(k->minSize, k->maxSize) + bonus;
    p.endSize = p.size * k->endFraction;
    // Kept apart from the colour so that the fade starts from the original alpha at each draw.
    p.startAlpha = int32_t(p.colour >> 24);
    p.velocity = V3Scale(*sprayAxis, k->speed);
    p.position = V3MulAdd(*position, *sprayAxis, float(n) / float(count) * k->speed + bonus);
    *sprayAxis = TurnByCosine(*sprayAxis, *axis, c);
  });
  return made;
}

// Drawing is also the simulation step: each pass ages and moves the flames, so their speed depends
// on how often it is called.
uint32_t Spitfire_DrawFlames(void* out, uint32_t capacity, PAR_Emitter* emitter, const PAR_ClassInfo* info) {
  if (!out || !info || !info->view) return 0;
  auto* v = static_cast<DRAW_Vertex1*>(out);
  const DRAW_View& view = *info->view;
  const uint16_t W = info->textureWidth, H = info->textureHeight;
  return fxmod::Walk<SpitfireFlame>(emitter, capacity, 6, [&](SpitfireFlame& q, uint32_t at) -> int32_t {
    if (q.age >= 1.0f) return -1;
    // Capping at 1 gives a last pass at the end size with zero alpha; the next pass answers -1.
    q.age = std::fmin(1.0f, q.age + q.ageRate);
    const float size = q.size + (q.endSize - q.size) * q.age;
    // A start alpha of 51 at age 0.5 leaves 51 - 25 = 26.
    const int32_t alpha = q.startAlpha - int32_t(float(q.startAlpha) * q.age);
    const uint32_t colour = (q.colour & 0x00FFFFFFu) | uint32_t(std::clamp(alpha, 0, 255)) << 24;
    // With no quad written the flame has still aged, but it neither glows nor moves in this pass.
    if (!FX_WriteScreenQuad(&v[at], &view, q.position, size, std::sin(q.angle), std::cos(q.angle), 0, colour, W, H))
      return 0;
    if (q.age < 0.25f) {
      // The glow shrinks from the flame's starting size to nothing at a quarter of its life; at
      // age 0.125 it is half size.
      const float s = q.size * (1.0f - 4.0f * q.age);
      DRAW_AllocQuad(&q.position, s_glowKey, (q.glowColour & 0x00FFFFFFu) | (colour & 0xFF000000u), 0, s, s);
    }
    // Moves only after the quad and glow are placed, so both use the same position.
    q.position = V3Add(q.position, q.velocity);
    return 6;
  });
}

const MobyClass Spitfire_Class = {.name = "Spitfire",
                                  .init = Spitfire_Init,
                                  .destroy = Spitfire_Destroy,
                                  .update = Spitfire_Update,
                                  .privateSize = sizeof(SpitfirePrivate),
                                  .typeLoad = Spitfire_TypeLoad};
