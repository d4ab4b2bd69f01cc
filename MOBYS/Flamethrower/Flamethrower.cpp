// The Flamethrower: firing state, ammunition and emission in Update; the flame chain, its damage,
// the wall cut, the nozzle particles, the after-glow and the Spitfire launch in the post-pose pass.
#include "MOBYS/Flamethrower/Flamethrower.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "CORE/DynaGrid.h"
#include "SHARED/maths.h"
#include "CORE/Player/weapon_select.h"
#include "CORE/Player/firstperson.h"
#include "CORE/Player/ride.h"
#include "CORE/Player/player.h"
#include "CORE/Player/weapon.h"
#include "EFFECTS/MobyFlame.h"
#include "EFFECTS/fx_classes.h"
#include "EFFECTS/fx_common.h"
#include "EFFECTS/streaks.h"
#include "EFFECTS/transient.h"
#include "EFFECTS/weaponfx_types.h"
#include "ENGINE/coll_query.h"
#include "ENGINE/fx_primitives.h"
#include "ENGINE/grid.h"
#include "ENGINE/light.h"
#include "ENGINE/moby_services.h"
#include "MOBYS/Spitfire/Spitfire.h"
#include "MOBYS/weapon_common.h"
#include "SHARED/geom_boxes.h"
#include "SHARED/matrix.h"
#include "SHARED/rotation.h"

namespace {

constexpr uint32_t kFireButton = 0x2000;
constexpr uint32_t kFireAbility = 0x20;
// Updates of firing that one unit of ammunition lasts. The count is compared with moby->unk70,
// which rises by one per Update.
constexpr float kAmmoUpdates = 15.0f;
// Bounds fireFrames, and with it what the growth mod can add in one pass (90 * 0.1 = 9) and the
// charge handed to the Spitfire.
constexpr float kFireFramesCap = 90.0f;
constexpr float kGrowth = 0.1f;
constexpr float kBlend = 0.15f;
constexpr uint32_t kLightColour = 0xFF2299FF;
constexpr float kLightRadius = 15.0f;
// The farthest a chain point may travel in one pass, in world units. A smaller value makes the
// flame lag more behind a turning weapon.
constexpr float kChainStep = 0.6666667f;
constexpr float kRadius0 = 0.75f, kRadius8 = 0.4f;
constexpr float kProbeTilt = 0.3490659f;
constexpr float kStreakReach = 2.0f;
// kSpringDecay is exp(-kSpringRate). The two belong together: the step in AfterGlow is the
// closed-form solution of a critically damped spring, and changing one alone would make the glow
// point overshoot or drag.
constexpr float kSpringRate = 0.05f, kSpringDecay = 0.9512295f;
constexpr float kGlowRise = 1.2f;
constexpr int32_t kGlowFrames = 300, kGlowFadeFrames = 60;
constexpr float kSpitfireOffset = -0.35f;
constexpr float kSpitfireSpeed = 0.4f;
constexpr int32_t kSpitfireEntry = 81;
constexpr int32_t kJoint = 6;
// Compared with a squared length, so it stands for a length of 2^-11, about 0.0005.
constexpr float kTiny = 0x1p-22f;
constexpr uint8_t kFiring = 1;

constexpr uint32_t kSetA[6] = {0xFF4080FF, 0x884080FF, 0xFF4080FF, 0xFF4080FF, 0xFF4080FF, 0xFF70B0FF};
constexpr uint32_t kSetB[6] = {0xFFFFFFFF, 0x884080FF, 0xFF4080FF, 0xFFFFFFFF, 0xFF4080FF, 0xFF70B0FF};
constexpr int32_t kDripPair[2] = {int32_t(0xFF4080FF), int32_t(0xFFFFFFFF)};
constexpr VEC4 kNozzle{0.2f, -1.3f, 0.0f, 1.0f};

const FX_GlowSpriteDesc kGlowDesc = {0.8f, 1.2f, 0.1f, 0.2f, 0.3f, 0.4f, 0.005f, 0.01f, 30, 60, 9.0f, 9.0f,
                                     0.3490659f, 6};
const FX_StreakParams kPuff[2] = {
    {0.05f, 0.1f, 5.0f, 10.0f, 0.05f, 0.4f, 0.8f, 1.0f, 0.0f, 1.0f, 0xFF00FFFF},
    {0.1f, 0.2f, 5.0f, 10.0f, 0.05f, 0.4f, 0.8f, 1.0f, 0.01f, 2.0f, 0xFF00FFFF},
};

// Type-wide state: the puff class, the emission timer, the pass counters and the glow frame the
// after-glow sprites follow (one held weapon at a time).
int32_t s_puffClass = -1;
float s_emitTimer = 1.0f;
// Wrapping counters that act when they are 0: emitted drips every 10th emission, drips along the
// flame every 7th firing pass, the wall probe every 3rd damage pass.
uint32_t s_emitDrips = 0, s_passDrips = 0, s_probes = 0;
// Static because the glow sprites keep a pointer to it as their anchor and read it after AfterGlow
// has returned.
MATRIX4 s_glowFrame{};

// What a flame sprite keeps in its user bytes.
struct FlameFields {
  Moby* weapon;
  VEC3 offset;  // the start in the weapon's frame
  VEC3 spread;
  float length;
  float alpha, alphaStep;
  uint8_t spin;
  uint8_t firstFrame;
};
// FX_Fields lays this struct over the primitive's user bytes, so a field added beyond their size
// would overwrite whatever follows them.
static_assert(sizeof(FlameFields) <= sizeof(FX_BeamPrimitive::user));

FlamethrowerPrivate* Priv(Moby* m) { return static_cast<FlamethrowerPrivate*>(m->privateData); }
// Gives -1 when there is no owner, which lets the level and mod queries below be called without a
// null check at each site.
int32_t Slot(const Player* p) { return p ? p->playerSlot : -1; }
VEC3 Row(const MATRIX4& m, int r) { return WEAPON_Row(m, r); }
VEC3 Pos(const MATRIX4& m) { return Row(m, 3); }
void SetRow(MATRIX4* m, int r, const VEC3& v, float w = 0.0f) { m->row[r] = VEC4{v.x, v.y, v.z, w}; }
bool Upgraded(const Player* p) { return WEAPON_IsUpgraded(FLAMETHROWER_WEAPON, Slot(p)) != 0; }
bool HasMod(int32_t mod, const Player* p) { return WEAPON_HasMod(FLAMETHROWER_WEAPON, mod, Slot(p)); }
VEC3 NozzleWorld(const Moby* m) {
  VEC4 w;
  MTX_TransformVec4(&w, &m->matrix, &kNozzle);
  return VEC3{w.x, w.y, w.z};
}
// Returns a near-zero vector unchanged instead of dividing by its length, so the result is not
// guaranteed to have unit length.
VEC3 UnitOr(const VEC3& v) {
  const float l2 = V3LenSq(v);
  return l2 < kTiny ? v : V3Scale(v, 1.0f / std::sqrt(l2));
}
// Keeps the colour and zeroes the top byte, for ribbon ends that fade to nothing: 0xFF4080FF
// becomes 0x004080FF.
uint32_t NoAlpha(uint32_t c) { return c & 0x00FFFFFFu; }
// The nozzle joint of this frame's pose; a moby without a pose (no mixer) uses its own frame.
MATRIX4 JointFrame(const Moby* m) {
  MATRIX4 j = m->matrix;
  if (m->mixer) MOBY_GetJointWorldMatrix(m, &j, kJoint);
  return j;
}
VEC3 JointPos(const Moby* m) { return Pos(JointFrame(m)); }

void FlameSpriteUpdate(void* record, void*) {
  auto* s = static_cast<FX_BeamPrimitive*>(record);
  auto* f = FX_Fields<FlameFields>(s);
  // Scrolls the texture backwards, wrapping at 255. The added 255 keeps the dividend from going
  // negative: offset 10 with spin 50 gives 215.
  s->textureOffset = uint8_t((int32_t(s->textureOffset) - int32_t(f->spin) + 255) % 255);
  const Moby* w = f->weapon;
  VEC4 start;
  const VEC4 local{f->offset.x, f->offset.y, f->offset.z, 1.0f};
  MTX_TransformVec4(&start, &w->matrix, &local);
  const VEC3 S{start.x, start.y, start.z};
  // The flame runs along the negative of the weapon's row 1. Start and target are rebuilt from the
  // current matrix on each update, so a living sprite stays attached to a moving weapon.
  const VEC3 D = V3Add(V3Scale(Row(w->matrix, 1), -f->length), f->spread);
  const VEC3 target = V3Add(S, D);
  s->start = S;
  // The first update puts the end straight on the target, so the lag below starts from the
  // weapon's present pose and not from the one at spawn time.
  if (f->firstFrame) {
    s->end = target;
    f->firstFrame = 0;
  } else {
    const VEC3 d = V3Sub(target, s->end);
    // The far end trails its target, closing a fifth of the gap, or half of it once the gap
    // exceeds length - 1. A sprite of length 3.6 therefore catches up faster beyond 2.6 units.
    const float k = V3LenSq(d) <= (f->length - 1.0f) * (f->length - 1.0f) ? 0.2f : 0.5f;
    const VEC3 e = V3MulAdd(s->end, d, k);
    const VEC3 toE = V3Sub(e, S);
    const float l = std::sqrt(V3LenSq(toE));
    // Easing in a straight line would shorten the ribbon during a turn, so the end is pushed back
    // out to the full length from the start. A zero distance has no direction to scale and takes
    // the target instead.
    s->end = l > 0.0f ? V3MulAdd(S, toE, std::sqrt(V3LenSq(D)) / l) : target;
    // Height does not lag: only x and z keep the trailing position, so the final length can differ
    // a little from the one just restored.
    s->end.y = target.y;
  }
  // Alpha is kept as a float because the colour's byte would lose the fraction of each step. It is
  // freed only below 0, so the cast and shift that follow see a value from 0 to 255, and the
  // record must not be touched after the free.
  f->alpha -= f->alphaStep;
  if (f->alpha < 0.0f) {
    PAR_Free(s);
    return;
  }
  s->startColour = (s->startColour & 0x00FFFFFFu) | uint32_t(int32_t(f->alpha)) << 24;
}

// Replaces the standard streak function on the wall streaks: it adds a texture scroll and then
// hands over to FX_UpdateStreak for the rest.
void StreakUpdate(void* record, void* function) {
  auto* s = static_cast<FX_BeamPrimitive*>(record);
  s->textureOffset = uint8_t((int32_t(s->textureOffset) - 14 + 255) % 255);
  FX_UpdateStreak(record, function);
}

void SpawnFlameSprite(Moby* m, const VEC3& offset, const VEC3& spread, uint32_t colour, int32_t slot, uint8_t spin,
                      float endFactor, float reach, float width, float fade, uint32_t second) {
  FX_BeamPrimitive* s = FX_SpawnPrimitive3(2, 1, int32_t(FX_LevelTexture(slot)), 0, 0);
  // With no primitive to be had the sprite is simply skipped; callers get no signal.
  if (!s) return;
  auto* f = FX_Fields<FlameFields>(s);
  f->weapon = m;
  f->offset = offset;
  f->spread = spread;
  VEC4 start;
  const VEC4 local{offset.x, offset.y, offset.z, 1.0f};
  MTX_TransformVec4(&start, &m->matrix, &local);
  s->start = VEC3{start.x, start.y, start.z};
  s->end = V3Add(V3MulAdd(s->start, Row(m->matrix, 1), -reach), spread);
  // Measured after the spread has been added, so it is the true starting length and not the bare
  // reach.
  f->length = std::sqrt(V3LenSq(V3Sub(s->end, s->start)));
  s->startWidth = width;
  s->endWidth = endFactor * width;
  s->startColour = colour;
  s->endColour = second;
  f->alpha = float(colour >> 24);
  // Alpha 255 over 30 frames gives a step of 8.5: it reaches 0 on the 30th update and the sprite
  // is freed on the 31st. A fade of 0 would divide by zero, so the whole alpha becomes the step.
  f->alphaStep = fade > 0.0f ? f->alpha / fade : f->alpha;
  f->spin = spin;
  f->firstFrame = 1;
  s->function = FlameSpriteUpdate;
}

// Clears each slot and the count, so a second call does nothing. It runs when a new shot begins
// and when the weapon is destroyed.
void FreeGlow(FlamethrowerPrivate* f) {
  for (uint32_t i = 0; i < f->glowCount && i < 128; ++i) {
    if (f->glowSprites[i]) PAR_Free(f->glowSprites[i]);
    f->glowSprites[i] = nullptr;
  }
  f->glowCount = 0;
}

void NozzleParticle(const VEC3& at, int32_t kind, uint32_t colour, int32_t blend, int32_t slot, float size,
                    float spin) {
  FX_SpawnParticle(kind, &at, nullptr, colour, blend, slot, 0, 1, 0, size, 0.0f, 2.00004f, 1.0f, spin, -0.1f, 1.0f,
                   0.0f);
}

// The after-glow: the glow point on its spring behind the rest place above the nozzle, the sprites
// following the glow frame and, in the last 60 passes, freed as their fade-out ends.
void AfterGlow(Moby* m, FlamethrowerPrivate* f, bool upgraded) {
  VEC3 J = JointPos(m);
  J = V3MulAdd(J, Row(m->matrix, 1), upgraded ? -0.3f : -0.2f);
  const VEC3 T{J.x, J.y + kGlowRise, J.z};
  MATRIX4& G = s_glowFrame;
  // Update sets the countdown to exactly this value when firing stops, which makes this branch run
  // once per after-glow: it builds an upright frame and spawns the sprites on it.
  if (f->glowCountdown == kGlowFrames) {
    G = MATRIX4{};
    G.m[0] = G.m[5] = G.m[10] = 1.0f;
    SetRow(&G, 3, J, 1.0f);
    f->glowCount = uint32_t(FX_SpawnAttachedGlowSprites(f->glowSprites, &kGlowDesc, &G, 1, 1));
    // The glow point borrows the first flame chain entry. The two uses do not collide because
    // starting to fire sets chainReset, which rebuilds the whole chain.
    f->chain[0] = T;
  } else {
    VEC3& point = f->chain[0];
    const VEC3 d = V3Sub(point, T);
    const float x = std::sqrt(V3LenSq(d));
    // One spring step on the distance x alone; the direction from the rest place is kept. From x =
    // 1 at rest, v is 0.05, x2 is 1.05 * 0.9512 = 0.9988 and the new speed is about -0.0024, so
    // the return starts gently.
    const float v = f->glowSpeed + kSpringRate * x;
    const float x2 = (x + v) * kSpringDecay;
    f->glowSpeed = v * kSpringDecay - kSpringRate * x2;
    // Having reached or passed the rest place, the point is set on it and the speed cleared, since
    // a distance along d cannot be negative.
    if (x2 <= 0.0f) {
      f->glowSpeed = 0.0f;
      point = T;
    } else {
      point = x > 0.0f ? V3MulAdd(T, d, x2 / x) : T;
    }
    // Row 1 of the glow frame points from the nozzle to the glow point, with the other two rows
    // built at right angles to it. A point straight above gives back the upright axes: r1 = y, r0
    // = y cross z = x, r2 = x cross y = z.
    const VEC3 r1 = UnitOr(V3Sub(point, J));
    const VEC3 r0 = UnitOr(V3Cross(r1, VEC3{0.0f, 0.0f, 1.0f}));
    SetRow(&G, 0, r0);
    SetRow(&G, 1, r1);
    SetRow(&G, 2, V3Cross(r0, r1));
    SetRow(&G, 3, J, 1.0f);
  }
  for (uint32_t i = 0; i < f->glowCount;) {
    auto* s = reinterpret_cast<FX_BeamPrimitive*>(f->glowSprites[i]);
    auto* r = FX_Fields<RayFields>(s);
    r->anchor = &G;
    if (f->glowCountdown <= kGlowFadeFrames && r->alpha > r->peak && r->alpha + r->fadeOut <= 0.0f) {
      PAR_Free(s);
      f->glowCount -= 1;
      // The last sprite moves into the freed slot and i stays put, so the moved one is still
      // handled in this pass. Order in the array is not kept.
      f->glowSprites[i] = f->glowSprites[f->glowCount];
      f->glowSprites[f->glowCount] = nullptr;
      continue;
    }
    FX_UpdateGlowSprite(s, nullptr);
    ++i;
  }
  f->glowCountdown -= 1;
}

}  // namespace

// Tapers linearly from the nozzle outwards: 0.75 at k = 0, 0.575 at k = 4, 0.4875 at k = 6.
float Flamethrower_SphereRadius(int32_t k) { return kRadius0 + (kRadius8 - kRadius0) * float(k) / 8.0f; }

// ---- Hooks -------------------------------------------------------------------------------------

int32_t Flamethrower_Init(Moby* moby) {
  if (moby->mixer) moby->mixer->postPoseHook = Flamethrower_PostPose;
  FlamethrowerPrivate* f = Priv(moby);
  // Clears the owner too, so Update returns at once until an owner has been assigned. flameLength
  // has to be set after this.
  std::memset(static_cast<void*>(f), 0, sizeof *f);
  f->flameLength = Upgraded(&heroObject) ? 12.0f : 3.0f;
  WEAPON_SetPartFlags(&moby->groupMask, FLAMETHROWER_WEAPON, Slot(&heroObject), -1);
  const VEC3 hold{-0.5f, -0.6f, 0.5f}, muzzle{0.0f, 0.0f, 0.0f};
  PLAYER_SetWeaponHold(&heroObject, &hold, &muzzle, 1, 0.6f, 0.4f, 3.0f);
  moby->flags |= MOBY_FLAG_KEEP_PROCESSING;
  return MOBY_INIT_CREATED;
}

void Flamethrower_Destroy(Moby* moby) {
  FlamethrowerPrivate* f = Priv(moby);
  FreeGlow(f);
  // The hook is removed only if it is still this one, so a hook installed later by other code
  // survives.
  if (moby->mixer && moby->mixer->postPoseHook == Flamethrower_PostPose) moby->mixer->postPoseHook = nullptr;
  f->owner = nullptr;
}

void Flamethrower_TypeLoad(MobyType*) {
  // Registered once: the class number outlives a reload of the type, while the timer and counters
  // below start afresh. The texture number is masked to the 11 bits from bit 16 up, so it cannot
  // spill into the rest of the word.
  if (s_puffClass == -1) s_puffClass = FX_RegisterClassRec44(0x90003045u | (FX_LevelTexture(60) << 16 & 0x07FF0000u));
  s_emitTimer = 1.0f;
  s_emitDrips = s_passDrips = s_probes = 0;
}

void Flamethrower_Update(Moby* moby, float) {
  FlamethrowerPrivate* f = Priv(moby);
  Player* p = f->owner;
  if (!p) return;
  uint32_t flags = 0, flags2 = 0;
  PLAYER_GetFlags(p, &flags, &flags2);
  WeaponInfo* info = WEAPON_GetInfo(FLAMETHROWER_WEAPON, Slot(p));
  // Tells PostPose that one update has passed. PostPose clears it, so a pose evaluated twice for
  // one update does not deal damage or advance the glow twice.
  f->updateRan = 1;
  const bool spitfireMod = HasMod(FLAMETHROWER_MOD_SPITFIRE, p);
  if (moby->unk46 == kFiring) {
    moby->unk70 += 1.0f;
    f->fireFrames = std::fmin(f->fireFrames + 1.0f, kFireFramesCap);
    if (moby->unk70 >= kAmmoUpdates) {
      // The stop branch leaves this count standing, so short bursts add up: 10 updates and then 5
      // cost one unit together.
      moby->unk70 -= kAmmoUpdates;
      if (info) info->ammo -= 1;
    }
    Flamethrower_Emit(moby);
    const VEC3 at = Pos(moby->matrix);
    LIGHT_AddDynamic(&at, kLightColour, kLightRadius);
    // Going on needs only the held button, ammunition and a living player; the ability flag and
    // WEAPON_CheckAmmo matter just for starting.
    if ((p->padHeld & kFireButton) && info && info->ammo != 0 && p->health > 0.0f) {
      if (p->state != 62 && p->frameMove.x == 0.0f && p->frameMove.z == 0.0f) moby->state = 9;
      return;
    }
    moby->state = 0;
    moby->unk46 = 0;
    MOBY_BlendMobyAnim(moby, 0, 0, 1, kBlend, 0.0f);
    // Hands over to the after-glow, which PostPose runs while unk46 is no longer kFiring and the
    // countdown is above 0.
    f->glowCountdown = kGlowFrames;
    f->glowSpeed = 0.0f;
    if (spitfireMod) f->spitfireRequest = 1;
    return;
  }
  if ((flags & kFireAbility) && WEAPON_CheckAmmo(p) && (p->padHeld & kFireButton)) {
    // A new shot ends the old after-glow at once. The chain reset makes the flame points start on
    // the weapon's line instead of travelling there from where they were last left.
    FreeGlow(f);
    f->glowCountdown = 0;
    f->chainReset = 1;
    moby->unk46 = kFiring;
    moby->state = 9;
    MOBY_BlendMobyAnim(moby, 3, 0, 1, kBlend, 0.0f);
  }
  const uint8_t hidden = (moby->flags & MOBY_FLAG_HIDDEN) ? 1 : 0;
  // Looking at the first sprite is enough, as Flamethrower_SetGlowHidden gives them all the same
  // value.
  if (f->glowCount && f->glowSprites[0] && reinterpret_cast<FX_BeamPrimitive*>(f->glowSprites[0])->hidden != hidden)
    Flamethrower_SetGlowHidden(moby, hidden);
  if (spitfireMod) f->spitfireRequest = 1;
}

void Flamethrower_SetGlowHidden(Moby* moby, uint8_t hidden) {
  FlamethrowerPrivate* f = Priv(moby);
  for (uint32_t i = 0; i < f->glowCount && i < 128; ++i)
    if (f->glowSprites[i]) reinterpret_cast<FX_BeamPrimitive*>(f->glowSprites[i])->hidden = hidden;
}

// ---- Emission ----------------------------------------------------------------------------------

void Flamethrower_Emit(Moby* moby) {
  s_emitTimer -= 1.0f;
  if (s_emitTimer > 0.0f) return;
  s_emitTimer = 1.0f;
  FlamethrowerPrivate* f = Priv(moby);
  const bool upgraded = Upgraded(f->owner);
  const VEC3 nozzle{kNozzle.x, kNozzle.y, kNozzle.z};
  // Sprites reach a fifth beyond the flame length used for damage: 3.6 for a length of 3, 14.4 for
  // 12.
  const float reach = f->flameLength * 1.2f;
  const uint32_t second = NoAlpha(kSetA[4]);
  // One sprite in three is a white core without spread, its end twice as wide as its start. The
  // others scatter by up to 1 unit on each axis and widen twelvefold.
  if (std::rand() % 3 == 0) {
    const VEC3 offset{nozzle.x + WEAPON_Uniform(-0.1f, 0.1f), nozzle.y + WEAPON_Uniform(-0.1f, 0.1f),
                      nozzle.z + WEAPON_Uniform(-0.1f, 0.1f)};
    const float width = WEAPON_Uniform(0.05f, upgraded ? 0.15f : 0.1f);
    const float fade = WEAPON_TicksToFrames(WEAPON_Uniform(20.0f, 90.0f));
    SpawnFlameSprite(moby, offset, VEC3{}, 0xFFFFFFFF, 1, 50, 2.0f, reach, width, fade, second);
  } else {
    const VEC3 offset{nozzle.x + WEAPON_Uniform(-0.2f, 0.2f), nozzle.y + WEAPON_Uniform(-0.2f, 0.2f),
                      nozzle.z + WEAPON_Uniform(-0.2f, 0.2f)};
    const VEC3 spread{WEAPON_Uniform(-1.0f, 1.0f), WEAPON_Uniform(-1.0f, 1.0f), WEAPON_Uniform(-1.0f, 1.0f)};
    const float width = WEAPON_Uniform(0.05f, upgraded ? 0.15f : 0.1f);
    const float fade = WEAPON_TicksToFrames(WEAPON_Uniform(20.0f, 90.0f));
    SpawnFlameSprite(moby, offset, spread, upgraded ? kSetB[3] : kSetA[3], 0, 14, 12.0f, reach, width, fade, second);
  }
  const VEC3 world = NozzleWorld(moby);
  if (s_emitDrips == 0) {
    // The random part always points down by 1 to 10 units, so drips mostly fall while the 2 units
    // along the flame carry them slightly forward.
    const VEC3 d = UnitOr(V3Add(V3Scale(Row(moby->matrix, 1), -2.0f),
                                VEC3{WEAPON_Uniform(-5.0f, 5.0f), WEAPON_Uniform(-10.0f, -1.0f),
                                     WEAPON_Uniform(-5.0f, 5.0f)}));
    FX_EmitSpread(&world, &d, kDripPair);
  }
  s_emitDrips = (s_emitDrips + 1) % 10;
  if (std::rand() % (upgraded ? 6 : 8) == 0 && s_puffClass != -1) {
    FX_StreakConeSource src{world, 0.05f, 0.2f, V3Scale(Row(moby->matrix, 1), -1.0f), 0.8f, &kPuff[upgraded ? 1 : 0]};
    FX_EmitB(s_puffClass, &src, 1, 0.0f, 0.0f);
  }
}

// ---- Post-pose ---------------------------------------------------------------------------------

void Flamethrower_UpdateChain(Moby* moby, const MATRIX4* F) {
  FlamethrowerPrivate* f = Priv(moby);
  const VEC3 at = Pos(*F), dir = Row(*F, 2);
  for (int k = 0; k < 8; ++k) {
    // The rest places divide the flame evenly, the last at its tip: length 12 puts them at 1.5, 3,
    // 4.5 and so on. The length used is the one the previous pass settled.
    const VEC3 rest = V3MulAdd(at, dir, f->flameLength * float(k + 1) / 8.0f);
    if (f->chainReset) {
      f->chain[k] = rest;
      continue;
    }
    const VEC3 d = V3Sub(rest, f->chain[k]);
    const float l = std::sqrt(V3LenSq(d));
    // Points within one step land on their rest place, which also avoids dividing by a zero
    // distance. Farther ones move 0.667 units, so a quick turn bends the flame.
    f->chain[k] = l < kChainStep ? rest : V3MulAdd(f->chain[k], d, kChainStep / l);
  }
  f->chainReset = 0;
}

// Strikes whatever the chain touches, then on every third pass looks for a wall. The result is the
// new flame length, or -1 when the probe found nothing. F is also an output: its position may be
// moved to the wall.
float Flamethrower_Damage(Moby* moby, MATRIX4* F, bool upgraded) {
  FlamethrowerPrivate* f = Priv(moby);
  Player* p = f->owner;
  const Moby* heroMoby = p ? p->heroMoby : nullptr;
  VEC3 lo = V3Sub(f->chain[0], VEC3{kRadius0, kRadius0, kRadius0});
  VEC3 hi = V3Add(f->chain[0], VEC3{kRadius0, kRadius0, kRadius0});
  // The box uses the largest radius for all four spheres, so it encloses them even though they
  // shrink towards the tip.
  for (int k = 2; k <= 6; k += 2) GEOM_AabbAddSphere(&lo, &hi, &f->chain[k], kRadius0);
  uint32_t n = 0;
  if (DynaGrid.built && DynaGrid.candidates) {
    n = GRID_QueryBox(DynaGrid.candidates, DynaGrid.candidateCapacity, &DynaGrid.grids[0], &lo, &hi, 0x129, 0x101);
    // The second grid's results go behind the first's in the shared buffer, with only the
    // remaining capacity offered.
    n += GRID_QueryBox(DynaGrid.candidates + n, DynaGrid.candidateCapacity - n, &DynaGrid.grids[1], &lo, &hi, 0x129,
                       0x101);
  }
  Moby* hit[FLAMETHROWER_MAX_HITS];
  int32_t at[FLAMETHROWER_MAX_HITS];
  int32_t hits = 0;
  for (uint32_t i = 0; i < n; ++i) {
    const GridHandle* h = DynaGrid.candidates[i];
    if (!h || h->kind != OBJ_KIND_MOBY) continue;
    Moby* v = static_cast<Moby*>(h->owner);
    if (!v || v == heroMoby || !v->type) continue;
    const bool hook = v->type->damage != nullptr;
    if (!hook && !MobyFlame_CanIgnite(v)) continue;
    const MobyForm* form = MOBY_GetForm(v);
    const MobyPrimSet* set = form ? form->prims[0] : nullptr;
    for (int32_t k = 0; k <= 6; k += 2) {
      const float r = Flamethrower_SphereRadius(k);
      // Uses the collision primitives of the moby's form where it has some, and otherwise its box.
      const bool touches = set && set->count && set->prims ? COLL_SphereVsMobyPrims(&f->chain[k], set->prims,
                                                                                    set->count, v, r) != 0
                                                           : COL_TestMobyBox(&f->chain[k], v, r) != 0;
      if (!touches) continue;
      if (hook && hits < FLAMETHROWER_MAX_HITS) {
        bool listed = false;
        // A moby may turn up more than once among the candidates but must be hurt once per pass.
        // The loop also stops at the first touching sphere, so the hit point is the one nearest
        // the nozzle.
        for (int32_t j = 0; j < hits; ++j) listed |= hit[j] == v;
        if (!listed) {
          hit[hits] = v;
          at[hits++] = k;
        }
      }
      break;
    }
  }
  const int32_t level = WEAPON_GetLevel(FLAMETHROWER_WEAPON, Slot(p));
  // Damage waits until the candidates have been read: a damage handler that made its own grid
  // query would overwrite the shared buffer.
  for (int32_t i = 0; i < hits; ++i) {
    Moby* v = hit[i];
    const VEC4 point{f->chain[at[i]].x, f->chain[at[i]].y, f->chain[at[i]].z, 1.0f};
    const VEC3 back = V3Scale(Row(v->matrix, 1), -1.0f);
    const VEC4 dir{back.x, back.y, back.z, 1.0f};
    const int32_t result = WEAPON_DamageVictim(v, 65 + level, &point, &dir, moby, p, FLAMETHROWER_WEAPON, nullptr);
    // A result of 0 leaves the victim unlit. Whether it can burn is asked after the damage, which
    // may have changed its state.
    if (result != 0 && MobyFlame_CanIgnite(v)) MobyFlame_StartPreset(v, uint32_t(73 + level), 10, p, 0.0f);
  }

  // The wall probe, every third pass.
  const uint32_t pass = s_probes;
  s_probes = (s_probes + 1) % 3;
  // On the two passes between probes the current length is handed back unchanged.
  if (pass != 0) return f->flameLength;
  // Probes the full range, not the current length, so a flame cut short by a wall can grow back
  // once the wall is gone.
  const float range = upgraded ? 12.0f : 3.0f;
  const VEC3 r1 = Row(*F, 1), r2 = Row(*F, 2);
  VEC3 v, d;
  // v is a random direction square to the flame. Tilting the flame axis about it by up to 0.349
  // radians, about 20 degrees, scatters the probes over a cone in successive passes.
  VEC_RotateAxisAngle(&v, &r1, &r2, WEAPON_Uniform(0.0f, 6.2831855f));
  const float tilt = WEAPON_Uniform(-kProbeTilt, kProbeTilt) * ((std::rand() & 1) ? 1.0f : -1.0f);
  VEC_RotateAxisAngle(&d, &r2, &v, tilt);
  VEC3 origin = Pos(*F);
  float distance = 0.0f;
  VEC3 normal{};
  bool struck = false;
  if (p && p->weaponWallContact) {
    const VEC3 w = V3Sub(p->weaponWallPoint, origin);
    // The recorded wall point lies behind the nozzle, so the nozzle has gone through the wall. It
    // is pulled back to that point, in F as well, so PostPose draws the nozzle particles there.
    // The small distance keeps the returned length above 0.
    if (V3Dot(w, d) < 0.0f) {
      origin = p->weaponWallPoint;
      SetRow(F, 3, origin, 1.0f);
      distance = 0.01f;
    } else {
      distance = std::sqrt(V3LenSq(w));
    }
    normal = p->weaponWallNormal;
    struck = true;
  } else {
    CollisionResult result{};
    struck = COLL_LosQuery(&distance, &result, &origin, &d, 0x28, 0, 0, range) != 0;
    normal = result.normal;
  }
  if (!struck) return -1.0f;
  const VEC3 m = V3Scale(UnitOr(V3Add(normal, v)), kStreakReach);
  // Stops a tenth short of the wall, so the streak and the flame's end stay in front of it: a wall
  // 2 units away gives 1.8.
  const float h = 0.9f * distance;
  const VEC3 P = V3MulAdd(origin, r2, h);
  const VEC3 Q = V3Add(P, m);
  const float T = WEAPON_Uniform(20.0f, 90.0f);
  const uint32_t c5 = kSetA[5];
  if (FX_BeamPrimitive* s = FX_SpawnStreak(0, &P, &Q, nullptr, c5, NoAlpha(c5), 1, 0, WEAPON_Uniform(0.2f, 0.5f), T, 3,
                                           1, 0, 0)) {
    s->function = StreakUpdate;
    s->endWidth = 2.0f * s->startWidth;
  }
  // Since T is at least 20 this stays positive: T = 20 gives about 0.25 and T = 65 about 1.
  const float t = (T - 5.0001f) / 60.0f;
  FX_SpawnParticleB(2, &P, &normal, 0xFF4080FF, 0, &v, 3, 0, 0.2f, t, 0.9f * t, 0.0f);
  return h;
}

void Flamethrower_PostPose(Moby* moby) {
  FlamethrowerPrivate* f = Priv(moby);
  if (!f->updateRan) return;
  f->updateRan = 0;
  Player* p = f->owner;
  const bool upgraded = Upgraded(p);
  if (moby->unk46 == kFiring) {
    const MATRIX4 J = JointFrame(moby);
    MATRIX4 F{};
    // Reorders the joint's axes so that row 2 is the flame's direction, the negative of the
    // joint's row 1. The chain, the probe and the drips all rely on that.
    SetRow(&F, 0, Row(J, 2));
    SetRow(&F, 1, Row(J, 0));
    SetRow(&F, 2, V3Scale(Row(J, 1), -1.0f));
    const float jx = WEAPON_Uniform(-0.03f, 0.03f), jy = WEAPON_Uniform(-0.03f, 0.03f), jz = WEAPON_Uniform(-0.03f, 0.03f);
    VEC3 at = V3Add(Pos(J), VEC3{jx, jy, jz});
    at = V3MulAdd(at, Row(moby->matrix, 1), upgraded ? -0.35f : -0.4f);
    SetRow(&F, 3, at, 1.0f);
    // The chain has to be moved before Damage tests it, and the nozzle position read only after
    // Damage, which may have shifted F.
    Flamethrower_UpdateChain(moby, &F);
    const float r = Flamethrower_Damage(moby, &F, upgraded);
    // A miss returns -1 and restores the full length for the weapon's level.
    f->flameLength = r > 0.0f ? r : (upgraded ? 12.0f : 3.0f);
    const VEC3 nozzle = Pos(F);
    NozzleParticle(nozzle, 1, kSetA[2], 3, 83, 0.7f, 0.3f);
    NozzleParticle(nozzle, 0, kSetA[1], 1, 31, upgraded ? 0.6f : 0.5f, -0.2f);
    NozzleParticle(nozzle, 0, upgraded ? kSetB[0] : kSetA[0], 1, 31, upgraded ? 0.5f : 0.4f, -0.1f);
    if (HasMod(FLAMETHROWER_MOD_GROWTH, p)) f->flameLength += f->fireFrames * kGrowth;
    if (s_passDrips == 0) {
      const VEC3 dir = Row(F, 2);
      const VEC3 point = V3MulAdd(nozzle, dir, WEAPON_Uniform(0.3f, f->flameLength));
      FX_EmitSpread(&point, &dir, kDripPair);
    }
    s_passDrips = (s_passDrips + 1) % 7;
    WEAPON_MarkWeaponUse(false);
  } else if (f->glowCountdown != 0) {
    AfterGlow(moby, f, upgraded);
  }
  if (f->spitfireRequest) {
    VEC3 dir{0.0f, 0.0f, 1.0f};
    if (p) dir = Row(*PLAYER_GetLookMatrix(p), 2);
    VEC3 point = JointPos(moby);
    point = V3MulAdd(point, Row(moby->matrix, 1), kSpitfireOffset);
    const VEC4 at{point.x, point.y, point.z, 1.0f};
    // The charge is passed on before it is cleared, so the projectile receives the updates of
    // firing gathered so far, at most 90.
    Spitfire_Spawn(moby, &at, &dir, kSpitfireEntry, kSpitfireSpeed, f->fireFrames);
    f->spitfireRequest = 0;
    f->fireFrames = 0.0f;
  }
}

// The post-pose pass is not listed here: Init installs it on the mixer, so a moby without one gets
// no chain, damage or after-glow.
const MobyClass Flamethrower_Class = {.name = "Flamethrower",
                                      .init = Flamethrower_Init,
                                      .destroy = Flamethrower_Destroy,
                                      .update = Flamethrower_Update,
                                      .privateSize = sizeof(FlamethrowerPrivate),
                                      .typeLoad = Flamethrower_TypeLoad};
