/*
 * Runs an expanding ring moby: it counts down a delay, then on one update sets up the ribbons and
 * deals the one-time damage, and on later updates grows the radius, fades the colour and feeds the
 * ribbons. The type load has to run before a wave starts, as it fills the sine table and ribbon
 * class that starting and drawing read. A wave's own state sits in its moby's private data, and
 * the moby's state byte tells Destroy whether there are emitters to release.
 */
#include "MOBYS/ElectroshockWave/ElectroshockWave.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "CORE/Player/armor.h"
#include "CORE/Player/player.h"
#include "EFFECTS/MobyFlame.h"
#include "EFFECTS/MobyPoison.h"
#include "ENGINE/coll_query.h"
#include "ENGINE/moby_services.h"
#include "ENGINE/sound/sound.h"
#include "ENGINE/sort.h"
#include "MOBYS/weapon_common.h"
#include "SHARED/WAD/loader.h"

namespace {

// Seconds per update, 1/30. Update ignores its dt argument, so the hold and fade timers advance by
// this fixed step.
constexpr float kFrame = 0.03333334f;
constexpr float kGrowth = 0.35f;
constexpr float kHoldTime = 0.25f, kFadeTime = 0.25f;
constexpr float kBand = 1.0f, kBandHeight = 1.0f, kBandDrop = 0.5f;
constexpr float kPoisonStrength = 180.0f;
constexpr int32_t kSlamEntry = 245, kRingEntry = 254, kBurnEntry = 255, kPoisonEntry = 256;
constexpr float kSlamRadius = 4.75f, kRingRadius = 3.5f;
// Searches: up to 16 mobys of kinds 1, 2, 4 and 5.
constexpr int32_t kSearchMax = 16;
constexpr uint16_t kSearchMask = 0x469, kSearchValue = 0x1;
// One bit per kind: 0x36 is binary 110110, so bits 1, 2, 4 and 5.
constexpr uint32_t kSearchKinds = 0x36;
constexpr float kChordAngle = 0.33069396f;  // 2 pi / 19
constexpr float kZeroSq = 2.3841858e-7f;

// Indexed by wave kind. In each row the two colours share a tint and differ in the top byte, the
// alpha: 255 against 0.
const RibbonParams kParams[4] = {
    {8.0f, -0.165347f, -0.165347f, 0xFFFFFFFFu, 0x00FFFFFFu, 1.0f, 0.0f, 1.0f, 0.0f},
    {3.0f, -0.165347f, -0.165347f, 0xFFFFFFFFu, 0x00FFFFFFu, 1.0f, 0.0f, 1.0f, 0.0f},
    {3.0f, -0.165347f, -0.165347f, 0xFF4080FFu, 0x004080FFu, 1.0f, 0.0f, 1.0f, 0.0f},
    {3.0f, -0.165347f, -0.165347f, 0xFF80FF40u, 0x0080FF40u, 1.0f, 0.0f, 1.0f, 0.0f},
};

// The ring table: sine and cosine of i x 2 pi / 19, i = 0 to 19.
float s_ring[ELECTROSHOCK_RIBBONS + 1][2];
int32_t s_ribbonClass = -1;

ElectroshockWavePrivate* Priv(Moby* m) { return static_cast<ElectroshockWavePrivate*>(m->privateData); }
VEC3 Pos(const Moby* m) { return VEC3{m->matrix.m[12], m->matrix.m[13], m->matrix.m[14]}; }

// The array must have room for kSearchMax pointers, the limit passed to the search.
int32_t Gather(Moby** out, const Moby* wave, float radius) {
  const VEC3 at = Pos(wave);
  return COLL_GatherMobysTouchingSphere(out, kSearchMax, &at, kSearchMask, kSearchValue, kSearchKinds, 1, radius);
}

void Draw(Moby* moby) {
  ElectroshockWavePrivate* w = Priv(moby);
  const VEC3 p = Pos(moby);
  VEC3 point[ELECTROSHOCK_RIBBONS + 1];
  // Twenty points for nineteen chords: the last lies at a full turn, on top of the first, and
  // closes the ring.
  for (int32_t i = 0; i <= ELECTROSHOCK_RIBBONS; ++i)
    point[i] = VEC3{p.x + s_ring[i][0] * w->radius, p.y, p.z + s_ring[i][1] * w->radius};
  // The polygon is regular, so the length of one chord serves to normalise all nineteen.
  const float dx = point[0].x - point[1].x, dz = point[0].z - point[1].z;
  const float chord = std::sqrt(dx * dx + dz * dz);
  if (chord <= 0.0f) return;
  for (int32_t i = 1; i <= ELECTROSHOCK_RIBBONS; ++i) {
    RibbonSource s{};
    s.position = V3Scale(V3Add(point[i - 1], point[i]), 0.5f);
    s.cross = V3Scale(V3Sub(point[i - 1], point[i]), 1.0f / chord);
    // Width grows with the ring, as the chord does: 2 r sin(pi / 19), about 0.33 r.
    s.width = w->radius;
    s.v = 0.0f;
    FX_RibbonAddPointNear(&w->ribbons[i - 1], &s, 0, 0.0f);
  }
}

}  // namespace

Moby* ElectroshockWave_Spawn(const VEC3* position, const VEC3*, int32_t kind, uint32_t delay) {
  MobyType* type = WEAPON_FindLevelType(ELECTROSHOCK_WAVE_SIG);
  if (!type) return nullptr;
  MATRIX4 m{};
  // Unit axes; Ignite later reads row 1 of this matrix as the up direction.
  m.m[0] = m.m[5] = m.m[10] = 1.0f;
  m.row[3] = VEC4{position->x, position->y, position->z, 1.0f};
  Moby* wave = MOBY_SpawnMoby(type, 0, &m, 255);
  if (!wave || !wave->privateData) return nullptr;
  ElectroshockWavePrivate* w = Priv(wave);
  w->delay = float(delay);
  // Picks sound 3, 4 or 5; a null sound just leaves the wave silent.
  if (GDE_Sound* s = ARMOR_GetSound(std::rand() % 3 + 3))
    MOBY_PlaySound(wave, s, nullptr, 0, 0, 0, 0, 0, s->volume, s->nearDist, s->farDist, s->pitch);
  w->radius = 0.5f;
  w->kind = kind;
  w->holdTime = kHoldTime;
  w->fadeTime = kFadeTime;
  // 255 / 0.25 is 1020 a second, or 34 an update, so the alpha goes 255, 221, 187 and so on.
  w->alphaStep = int32_t(255.0f / kFadeTime * kFrame);
  // The range check protects the table index. Kinds 1 to 3 start smaller and hold for half as
  // long, 0.125 seconds.
  if (kind >= 0 && kind <= 3) {
    w->ribbonParams = kParams[kind];
    if (kind != 0) {
      w->radius = 0.1f;
      w->holdTime *= 0.5f;
    }
  }
  wave->state = ELECTROSHOCK_WAITING;
  return wave;
}

int32_t ElectroshockWave_Init(Moby*) { return MOBY_INIT_CREATED; }

void ElectroshockWave_Destroy(Moby* moby) {
  // The ribbons exist only once the wave has started.
  if (moby->state != ELECTROSHOCK_STARTED) return;
  for (RibbonEmitter& r : Priv(moby)->ribbons) PAR_ReleaseEmitter(&r.emitter);
}

void ElectroshockWave_Update(Moby* moby, float) {
  ElectroshockWavePrivate* w = Priv(moby);
  // Counted down before the test, so delays 0 and 1 both start on the first update and delay 3 on
  // the third.
  w->delay -= 1.0f;
  if (w->delay > 0.0f) return;
  if (moby->state != ELECTROSHOCK_STARTED) {
    for (RibbonEmitter& r : w->ribbons) FX_InitEmitter(&r, s_ribbonClass, &w->ribbonParams);
    moby->unk70 = 0.0f;
    // Set once the emitters exist, because Destroy goes by this state to release them.
    moby->state = ELECTROSHOCK_STARTED;
    if (w->kind == 0 || w->kind == 1) ElectroshockWave_Damage(moby, w->kind, w->kind == 0 ? kSlamRadius : kRingRadius);
    // The start update neither grows nor draws the ring; the first points are added on the next
    // one.
    return;
  }
  w->radius += kGrowth;
  w->holdTime -= kFrame;
  if (w->holdTime <= 0.0f) {
    w->fadeTime -= kFrame;
    // Clamped at 0, since a negative alpha shifted into the top byte would turn up as a bright
    // one.
    const int32_t alpha = std::max(int32_t(w->ribbonParams.startColour >> 24) - w->alphaStep, 0);
    w->ribbonParams.startColour = (w->ribbonParams.startColour & 0x00FFFFFFu) | uint32_t(alpha) << 24;
    if (w->fadeTime <= 0.0f) {
      MOBY_DestroyMoby(moby, 1);
      return;
    }
  }
  if (w->kind == 2 || w->kind == 3) ElectroshockWave_Ignite(moby, w->kind, w->radius, w->radius - kBand);
  Draw(moby);
}

void ElectroshockWave_Damage(Moby* wave, int32_t kind, float radius) {
  const int32_t entry = kind == 0 ? kSlamEntry : kRingEntry;
  Moby* found[kSearchMax];
  const int32_t n = Gather(found, wave, radius);
  const VEC3 at = Pos(wave);
  for (int32_t i = 0; i < n; ++i) {
    Moby* m = found[i];
    if (!m->type || !m->type->damage) continue;
    VEC3 d = V3Sub(Pos(m), at);
    const float l2 = V3LenSq(d);
    // A victim at the very centre keeps its near-zero difference instead of being divided by a
    // zero length.
    if (l2 >= kZeroSq) d = V3Scale(d, 1.0f / std::sqrt(l2));
    const VEC4 direction{d.x, d.y, d.z, 0.0f};
    WEAPON_DamageVictim(m, entry, &wave->matrix.row[3], &direction, wave, nullptr, 0, nullptr);
  }
}

// The sphere search only collects candidates; the test on horizontal distance and height then
// picks the band. The band is one unit wide and the ring grows 0.35 an update, so a standing moby
// is usually treated on several updates.
void ElectroshockWave_Ignite(Moby* wave, int32_t kind, float outer, float inner) {
  Moby* found[kSearchMax];
  const int32_t n = Gather(found, wave, outer);
  // With the wave at height 0.5 the base is at 0, and mobys at height 1.0 or more are passed over.
  const VEC3 base = V3MulAdd(Pos(wave), WEAPON_Row(wave->matrix, 1), -kBandDrop);
  for (int32_t i = 0; i < n; ++i) {
    Moby* m = found[i];
    if (!m->type || !m->type->damage) continue;
    const VEC3 p = Pos(m);
    const float dx = p.x - base.x, dz = p.z - base.z, d2 = dx * dx + dz * dz;
    if (d2 > outer * outer || d2 < inner * inner || p.y - base.y >= kBandHeight) continue;
    if (kind == 2) {
      if (MobyFlame_CanIgnite(m)) MobyFlame_StartPreset(m, kBurnEntry, 0, nullptr, 0.0f);
    } else if (kind == 3) {
      MobyPoison_Start(&heroObject, m, kPoisonEntry, 0, kPoisonStrength);
    }
  }
}

void ElectroshockWave_TypeLoad(MobyType*) {
  // Runs to 19 inclusive, because Draw reads the closing point too.
  for (int32_t i = 0; i <= ELECTROSHOCK_RIBBONS; ++i) {
    s_ring[i][0] = std::sin(float(i) * kChordAngle);
    s_ring[i][1] = std::cos(float(i) * kChordAngle);
  }
  s_ribbonClass = FX_RegisterClassRec36(11, uint32_t(TEXSIG_Slot(154)), 0, 0, 1, 1, 3);
}

const MobyClass ElectroshockWave_Class = {.name = "ElectroshockWave",
                                          .init = ElectroshockWave_Init,
                                          .destroy = ElectroshockWave_Destroy,
                                          .update = ElectroshockWave_Update,
                                          .privateSize = sizeof(ElectroshockWavePrivate),
                                          .typeLoad = ElectroshockWave_TypeLoad};
