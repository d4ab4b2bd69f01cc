/*
 * Steers a rocket from launch to explosion, then runs the debris pieces of a broken torso. Init
 * turns the rocket toward its target, and that direction, kept in row 2 of the matrix, drives the
 * obstacle search, the movement and the explosion sparks. The first update measures how far the
 * rocket may fly; each update then adds to unk70 and asks ShouldExplode before moving. When it is
 * time, Blast deals the damage and its answer decides whether Explode shows anything. Debris
 * pieces keep their own state in privateData and count down to one blast each.
 */
#include "MOBYS/TorsoRocket/TorsoRocket.h"

#include <cmath>
#include <cstdlib>

#include "CORE/Player/player.h"
#include "CORE/enemy_tier.h"
#include "CORE/game_main.h"
#include "CORE/gamestate_accessors.h"
#include "CORE/hero_target.h"
#include "ENGINE/coll_query.h"
#include "ENGINE/motion.h"
#include "MOBYS/HeavyTorso01/HeavyTorso01.h"
#include "EFFECTS/particles.h"
#include "EFFECTS/transient.h"

namespace {

constexpr float kPi = 3.14159265f;
constexpr float kStep = 0.5f;
constexpr float kSearch = 40.0f;
constexpr float kHeroZoneSq = 0.4f;
constexpr float kHeroRaise = 0.75f;
constexpr float kTouchRadius = 0.2f;
constexpr float kMedicDamage = 2.0f;
constexpr int32_t kTier = 2;
constexpr int32_t kMaxVictims = 32;
constexpr uint16_t kOutOfQueries = 0x8;

// The scale suits a RAND_MAX of 2^31 - 1. Float rounding then lets the top values give exactly 1,
// so Between can return hi itself.
float Random01() { return float(std::rand()) * 0x1p-31f; }
float Between(float lo, float hi) { return lo + Random01() * (hi - lo); }
// Picking the height evenly and then an angle spreads the points evenly over the sphere's surface.
// A height of 0.6 leaves a circle of radius 0.8. The fmax keeps rounding from handing sqrt a
// negative number.
VEC3 RandomUnit() {
  const float h = Between(-1.0f, 1.0f), a = Between(-kPi, kPi);
  const float flat = std::sqrt(std::fmax(0.0f, 1.0f - h * h));
  return {flat * std::cos(a), h, flat * std::sin(a)};
}

TorsoRocketPvars* Pv(Moby* m) { return static_cast<TorsoRocketPvars*>(m->pvars); }
VEC3 Pos(const Moby* m) { return {m->matrix.m[12], m->matrix.m[13], m->matrix.m[14]}; }
VEC3 Row2(const Moby* m) { return {m->matrix.m[8], m->matrix.m[9], m->matrix.m[10]}; }

// The firing torso's grid entry is left out of the rocket's own queries.
void MarkParent(Moby* m, bool out) {
  // A parent that no longer resolves to a HeavyTorso01 is skipped. Calls come in pairs around a
  // query; a missing second call would leave the torso flagged for later queries too.
  Moby* parent = MOBY_LinkedAs(Pv(m)->pParent, &HeavyTorso01_Class);
  if (parent) HeavyTorso01_SetFlags(parent, uint16_t(~kOutOfQueries), out ? kOutOfQueries : 0);
}

float BlastRadius() { return LEVEL_Number == 6 ? 1.5f : 2.0f; }

// Both classes use this hook because the rocket's explosion and the debris blast both spawn effect
// 0.
void TypeLoad(MobyType*) { FX_InitEffectType(0); }
void NoDestroy(Moby*) {}
const float kNoShares[11] = {};

}  // namespace

const FX_BurstDesc TorsoDebris_Burst = {5, 10, 0.349066f, 1.570796f, 0xFF45BBFFu, 0x004567A2u, 0.02f, 0.1f, 0.5f,
                                        0.025f, 0.003f, 0.1f, 0.4f, 0.0f, 0, 0, 0, 0};
const FX_TrailDesc TorsoDebris_Trail = {{0xAA666666u, 0xBB888888u}, {0x00DDDDDDu, 0x00FFFFFFu}, 15, 30, 0.05f, 0.05f,
                                        20.0f, {0.03f, 0.05f}, {0.2f, 0.3f}, {0.05236f, 0.10472f}, 0.392699f,
                                        {0.9f, 0.95f}, 0x00, 0x02, {0, 0}};
const ShrapnelPhysics TorsoDebris_Physics = {0.25f, 0.25f, 1.0f / 60.0f, 0.5f, 0.95f, nullptr};
const ShrapnelParams TorsoDebris_Params = {5.0f / 30.0f, 8.0f / 30.0f, 1.0f / 3.0f, 2.0f / 3.0f, 3.0f, 4.0f};

// The layout text has to keep the field order of TorsoRocketPvars, since Pv casts the raw block to
// that struct. Neither class here has a damage hook, so Blast passes over other rockets and
// debris.
const MobyClass TorsoRocket_Class = {
    "TorsoRocket", TorsoRocket_Init, NoDestroy, TorsoRocket_Update, nullptr,
    "f32 collDist; f32 fallSpeed; f32 baseFlameSize; f32 progress; f32 progressInc; Moby *pParent; u32 pad[2];",
    sizeof(TorsoRocketPvars), 0, nullptr, nullptr, nullptr, nullptr, TypeLoad, kNoShares, kNoShares, 0, nullptr,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
const MobyClass HeavyTorsoShrapnel_Class = {
    "HeavyTorsoShrapnel", HeavyTorsoShrapnel_Init, NoDestroy, HeavyTorsoShrapnel_Update, nullptr, nullptr, 0,
    sizeof(HeavyTorsoShrapnelState), nullptr, nullptr, nullptr, nullptr, TypeLoad, kNoShares, kNoShares, 0, nullptr,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};

int32_t TorsoRocket_Init(Moby* m) {
  TorsoRocketPvars* p = Pv(m);
  m->unk70 = 0.0f;
  p->fallSpeed = 0.0f;
  p->baseFlameSize = 0.1f;
  VEC4 hero;
  HERO_GetPosition(&hero);
  // Only the aim is taken from 0.5 below the rocket; its position stays, so it flies parallel to
  // the aimed line and 0.5 above it.
  const VEC3 start{m->matrix.m[12], m->matrix.m[13] - 0.5f, m->matrix.m[14]};
  const VEC3 target{hero.x, MOTION_HeroHeightAboveFloor(), hero.z};
  VEC3 d{target.x - start.x, target.y - start.y, target.z - start.z};
  const float len = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
  // With the target exactly at the start point there is no direction to normalise, and the spawn
  // matrix's own row 2 is kept.
  if (len > 0.0f) {
    d = {d.x / len, d.y / len, d.z / len};
    m->matrix.m[8] = d.x, m->matrix.m[9] = d.y, m->matrix.m[10] = d.z;
  }
  const VEC3 f = Row2(m);
  // Row 0 = up x forward, row 1 = forward x row 0.
  VEC3 r0{f.z, 0.0f, -f.x};
  const float l0 = std::sqrt(r0.x * r0.x + r0.z * r0.z);
  if (l0 > 0.0f) r0 = {r0.x / l0, 0.0f, r0.z / l0};
  // For a forward of (1, 0, 0), row 0 is (0, 0, -1) and this gives (0, 1, 0), an upright rocket.
  const VEC3 r1{f.y * r0.z - f.z * r0.y, f.z * r0.x - f.x * r0.z, f.x * r0.y - f.y * r0.x};
  m->matrix.m[0] = r0.x, m->matrix.m[1] = r0.y, m->matrix.m[2] = r0.z;
  m->matrix.m[4] = r1.x, m->matrix.m[5] = r1.y, m->matrix.m[6] = r1.z;
  return MOBY_INIT_CREATED;
}

// The cheap distance tests come first, so the collision query runs only when neither has ended the
// flight. Update must have set collDist and advanced unk70 before this call.
int32_t TorsoRocket_ShouldExplode(Moby* m) {
  if (m->unk70 >= Pv(m)->collDist) return 1;
  VEC4 hero;
  HERO_GetPosition(&hero);
  const VEC3 at = Pos(m);
  const float dx = at.x - hero.x, dy = at.y - (hero.y + kHeroRaise), dz = at.z - hero.z;
  // The limit is a squared distance: 0.4 means about 0.63 units around a point 0.75 above the
  // hero's position.
  if (dx * dx + dy * dy + dz * dz < kHeroZoneSq) return 1;
  MarkParent(m, true);
  VEC3 moved, contact;
  const int32_t hit = COLL_MobyQuery(&moved, &contact, &at, 0x28, 0, kTouchRadius);
  MarkParent(m, false);
  return hit ? 1 : 0;
}

int32_t TorsoRocket_Blast(Moby* m) {
  const VEC3 at = Pos(m);
  const VEC4 at4{at.x, at.y, at.z, 1.0f};
  const float r = BlastRadius();
  const float damage = ENEMY_TierDamage(kTier);
  bool effect = true;
  Moby* found[kMaxVictims];
  // The torso is hidden here as well, so the gather does not pick it as a victim of its own
  // rocket.
  MarkParent(m, true);
  const int32_t n = COLL_GatherMobysTouchingSphere(found, kMaxVictims, &at, 0x129, 0x101, 0xFFFF, 0, r);
  MarkParent(m, false);
  static const Signature kMedic = SIG_CalcCaseInsensitiveSignature("MedicBot");
  for (int32_t i = 0; i < n; ++i) {
    Moby* victim = found[i];
    if (!victim->type || !victim->type->damage) continue;
    const VEC4 dir{victim->matrix.m[12] - at.x, victim->matrix.m[13] - at.y, victim->matrix.m[14] - at.z, 0.0f};
    const float amount = victim->type->name == kMedic ? kMedicDamage : damage;
    // One answer of 4 is enough to drop the effect, but the loop goes on so the remaining victims
    // are still damaged.
    if (victim->type->damage(victim, 1, 1, &at4, &dir, m, amount) == 4) effect = false;
  }
  VEC4 hero;
  HERO_GetPosition(&hero);
  const float dx = hero.x - at.x, dy = hero.y - at.y, dz = hero.z - at.z;
  // The hero is reached a little farther out than the gather radius: a radius of 2 gives a squared
  // limit of 5, about 2.24 units, and 1.5 gives 3.25, about 1.80.
  if (dx * dx + dy * dy + dz * dz <= r * r + 1.0f) {
    GeomSegment line;
    line.start = {at.x, at.y + 0.5f, at.z};
    line.end = {hero.x, hero.y + 0.5f, hero.z};
    line.delta = {line.end.x - line.start.x, line.end.y - line.start.y, line.end.z - line.start.z};
    float fraction = 1.0f;
    const VEC3 toHero{dx, dy, dz};
    // A blocked line shields the hero: the damage call is then skipped and cannot affect the
    // effect.
    if (!COLL_LosBetween(&line, &fraction, nullptr) && PLAYER_DamageHero(1, true, &at, &toHero, m, damage) == 4) effect = false;
  }
  return effect ? 1 : 0;
}

void TorsoRocket_Explode(Moby* m) {
  const VEC3 at = Pos(m);
  const VEC3 f = Row2(m);
  FX_SpawnEffect(0, &at);
  for (int i = 0; i < 7; ++i) {
    const VEC3 u = RandomUnit();
    const VEC3 point{at.x + u.x * 0.5f, at.y + u.y * 0.5f, at.z + u.z * 0.5f};
    const VEC3 w = RandomUnit();
    // The flight direction outweighs the random part, so the sparks carry on forward at a speed of
    // 0.18 to 0.22 with a slight spread.
    const VEC3 v{(w.x * 0.1f + f.x) * 0.2f, (w.y * 0.1f + f.y) * 0.2f, (w.z * 0.1f + f.z) * 0.2f};
    FX_SpawnParticle(0, &point, &v, 0xFF4080FFu, 1, 14, 0, 0, 0, Between(0.1f, 0.4f), 0.001f, 60, 50,
                     Between(0.5f, 1.0f), 0.0f, 0.99f, 0.0f);
  }
  for (int i = 0; i < 5; ++i) {
    const VEC3 u = RandomUnit();
    const VEC3 point{at.x + u.x * 0.2f, at.y + u.y * 0.2f, at.z + u.z * 0.2f};
    const VEC3 still{0, 0, 0};
    FX_SpawnParticle(1, &point, &still, 0xFF4080FFu, 1, 14, 0, 0, 0, Between(0.1f, 0.4f), 0.0f, 20, 10,
                     Between(0.5f, 1.0f), Between(0.05f, 0.07f), 0.0f, 0.0f);
  }
}

void TorsoRocket_Update(Moby* m, float) {
  TorsoRocketPvars* p = Pv(m);
  // Runs once per rocket. The obstacle distance is not measured again, so whatever enters the path
  // later is left to the touch test.
  if (m->state == 0) {
    m->unk70 = 0.0f;
    m->state = 1;
    p->progress = 0.0f;
    p->progressInc = 1.0f / 20.0f;
    const VEC3 at = Pos(m), f = Row2(m);
    FX_SpawnGlowParticle(2, &at, 0xFFFFFFFFu, 0, 7, nullptr, 1.0f, 0.0f, 0.333333f);
    MarkParent(m, true);
    float distance = kSearch;
    CollisionResult r{};
    // With nothing found the rocket gets the full 40 units, which is 80 updates of 0.5.
    if (!COLL_LosQuery(&distance, &r, &at, &f, 0x28, 0, 0, kSearch)) distance = kSearch;
    MarkParent(m, false);
    p->collDist = distance;
  }
  // The distance counts whole steps; the movement is scaled by the assist speed, so a slowed
  // rocket explodes short of the obstacle.
  m->unk70 += kStep;
  // Testing before moving means the last update adds no movement. With collDist 10 the rocket ends
  // on update 20 after 19 moves: 9.5 units on at scale 1, 6.65 at scale 0.7.
  if (TorsoRocket_ShouldExplode(m)) {
    if (TorsoRocket_Blast(m)) TorsoRocket_Explode(m);
    MOBY_DestroyMoby(m, 1);
    return;
  }
  const float s = kStep * GS_AssistSpeedScale();
  m->matrix.m[12] += m->matrix.m[8] * s;
  m->matrix.m[13] += m->matrix.m[9] * s;
  m->matrix.m[14] += m->matrix.m[10] * s;
  if (p->progress <= 1.0f) {
    p->progress += p->progressInc;
    const float t = p->progress;
    // A smoothstep from 0.75 to 0.3; halfway it gives 0.525. The upper cutoff also covers a
    // progress that steps past 1, where the cubic would turn back.
    p->baseFlameSize = t <= 0.0001f ? 0.75f : t >= 0.999f ? 0.3f : 0.75f + (0.3f - 0.75f) * (3 * t * t - 2 * t * t * t);
  }
  if ((GAME_FrameCounter & 1) == 0) {
    const VEC3 offset{0.0f, 0.0f, -0.3f}, back{0.0f, 0.0f, -1.0f};
    FX_SpawnFadingSprite(3, &offset, &back, 0xFF204080u, 0xFF204080u, &m->matrix, 1, 9, 0.05f, p->baseFlameSize, 0.25f,
                         0.015f, Random01() * 0.2f);
  }
}

// ---- Torso debris ----------------------------------------------------------------------------

namespace {
// Entry i here belongs with joint i in the next table, so both must keep the same order and
// length.
const Signature kTorsoForms[5] = {0x94090347u, 0x0D0052FDu, 0x7A07626Bu, 0xE463F7C8u, 0x9364C75Eu};
const int32_t kTorsoJoints[5] = {8, 11, 23, 47, 57};
}  // namespace

void HeavyTorsoShrapnel_Spawn(Moby* torso) {
  MobyType* type = DEBRIS_FindLevelType("HeavyTorsoShrapnel");
  for (int i = 0; i < 5; ++i) DEBRIS_SpawnPiece(type, torso, kTorsoForms[i], kTorsoJoints[i], &TorsoDebris_Params);
}

int32_t HeavyTorsoShrapnel_Init(Moby* m) {
  HeavyTorsoShrapnelState* s = static_cast<HeavyTorsoShrapnelState*>(m->privateData);
  s->debris.trail = 0.0f;
  // A random delay of up to half a second keeps the five pieces from all blasting together.
  s->blastTimer = Random01() * 0.5f;
  return MOBY_INIT_CREATED;
}

void HeavyTorsoShrapnel_Update(Moby* m, float) {
  HeavyTorsoShrapnelState* s = static_cast<HeavyTorsoShrapnelState*>(m->privateData);
  // A false answer ends the update before the piece is touched again, so a blast still pending is
  // dropped.
  if (!Shrapnel_Update(m, &s->debris.piece, &TorsoDebris_Physics, 1.0f)) return;
  if (s->blastTimer != -1.0f) {
    // Each update takes off a fixed thirtieth whatever the frame time: 0.21 fires on the seventh
    // update. The countdown stops at the first value not above zero, so it cannot reach the -1
    // mark by itself.
    s->blastTimer -= 1.0f / 30.0f;
    if (s->blastTimer <= 0.0f) {
      const VEC3 at = Pos(m);
      FX_SpawnEffect(0, &at);
      s->blastTimer = -1.0f;
    }
  }
  DEBRIS_Effects(m, &s->debris, &TorsoDebris_Physics, &TorsoDebris_Burst, &TorsoDebris_Trail);
}
