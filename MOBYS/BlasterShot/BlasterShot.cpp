/*
 * Moves, draws and ends the bolts that the Blaster fires. Spawn fills the private block of a new
 * moby, and from then on Update drives everything once a frame: it advances the shot, queries the
 * segment just covered, deals damage on a contact, then calls the draw and spark routines. Those
 * also advance the spin, trail length and texture scroll kept in that block. Draw keys, particle
 * classes and burst settings are file-wide and shared by all shots; level colours go into the
 * shared settings just before each emission.
 */
#include "MOBYS/BlasterShot/BlasterShot.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

#include "CORE/Player/player.h"
#include "CORE/Player/weapon.h"
#include "EFFECTS/fx_classes.h"
#include "EFFECTS/particles.h"
#include "EFFECTS/weaponfx_types.h"
#include "ENGINE/par.h"
#include "SHARED/maths.h"
#include "ENGINE/camera.h"
#include "ENGINE/coll_query.h"
#include "ENGINE/draw.h"
#include "ENGINE/grid_handle.h"
#include "ENGINE/light.h"
#include "ENGINE/sort.h"
#include "ENGINE/sound/sound.h"
#include "MOBYS/Blaster/Blaster.h"
#include "MOBYS/weapon_common.h"
#include "SHARED/WAD/loader.h"

namespace {

constexpr float kRange = 21.0f;
constexpr float kFlightTicks = 10.0f;
constexpr uint32_t kLightColour = 0xFF3FCCFF;
constexpr float kLightRadius = 10.0f;
constexpr float kPullBack = 0.85f;
constexpr uint16_t kLineMask = 0x28;
constexpr float kTwoPi = 6.2831855f;
constexpr uint32_t kBoltBytes = 432, kTrailBytes = 480;

// One look record per level index.
struct ShotLook {
  uint32_t core, bolt;
  float halfSize;
  // Each strip fades by blending from its head colour, alpha 0xFF, to a tail of the same colour
  // with alpha 0.
  uint32_t strip1Head, strip1Tail, strip2Head, strip2Tail;
  float strip1Half, strip2Half;
  uint32_t spark;
  float burst1Size;
  uint32_t burst1Colour;
  float burst2Size;
  uint32_t burst2Colour;
  uint32_t flashColour;
  float flashStart, flashEnd;
  uint32_t flashOn;
};
static_assert(sizeof(ShotLook) == 18 * 4);

constexpr ShotLook kHigh{0x0040C0FF, 0x0040FFFF, 0.7f, 0xFF40C0FF, 0x0040C0FF, 0xFF80FFFF, 0x0080FFFF, 0.5f, 0.3f,
                         0xFF00FFFF, 1.5f, 0xFF00FFFF, 1.0f, 0xFF00FFFF, 0xFFFFFFFF, 0.7f, 0.8f, 1};
constexpr ShotLook kLooks[8] = {
    {0x004080FF, 0x004080FF, 0.55f, 0xFF4080FF, 0x004080FF, 0xFF80C0FF, 0x0080C0FF, 0.4f, 0.25f, 0xFF00FFFF, 1.0f,
     0xFF00FFFF, 1.0f, 0xFF00FFFF, 0xFFFFFFFF, 0.7f, 0.7f, 0},
    {0x00FF8040, 0x00FF8040, 0.55f, 0xFFFF8040, 0x00FF8040, 0xFFFFC080, 0x00FFC080, 0.4f, 0.25f, 0xFFFFC080, 1.0f,
     0xFFFF8040, 1.25f, 0xFFFF8040, 0xFFFF8040, 0.7f, 0.5f, 1},
    {0x00FF80CC, 0x00FF80CC, 0.55f, 0xFFFF80CC, 0x00FF80CC, 0xFFFFC0CC, 0x00FFC0CC, 0.4f, 0.25f, 0xFFFFC0CC, 1.0f,
     0xFFFF80CC, 1.25f, 0xFFFF80CC, 0xFFFF80CC, 0.7f, 0.5f, 1},
    kHigh, kHigh, kHigh, kHigh, kHigh,
};

// Draw keys: the bolt's three quads (pairs of one-triangle fans) and the two trail strips, in
// the full-resolution effect layer with float texture coordinates, colour and position; their
// texture fields (bits 16 to 26) are filled at type load.
constexpr uint32_t kShotFormat = 8;
constexpr uint32_t kShotLayer = 19;
constexpr uint32_t kShotKeyBits = (kShotLayer << DRAW_KEY_LAYER_SHIFT) | DRAW_KEY_ALPHA_TEST | DRAW_KEY_CLAMP |
                                  (1u << DRAW_KEY_BLEND_SHIFT) | (kShotFormat << DRAW_KEY_FORMAT_SHIFT);
constexpr uint32_t kBoltKey = kShotKeyBits | 2u, kTrailKey = kShotKeyBits | 1u;
constexpr uint32_t kTextureField = 0x07FF0000;
uint32_t s_boltKeys[3] = {kBoltKey, kBoltKey, kBoltKey};
uint32_t s_trailKeys[2] = {kTrailKey, kTrailKey};
// A class stays -1 until TypeLoad registers it, and the emitting code skips a class that is still
// -1.
int32_t s_sparkClass = -1, s_burstClass = -1, s_flashClass = -1;
GDE_Sound* s_impactSound;

// The shared spark settings (streaks, per-frame values) and the two impact bursts; the colours and
// burst sizes are the level's.
FX_StreakParams s_sparks = {0.02f, 0.04f, 4, 7, 0.15f, 0.3f, 0.8f, 1.0f, 0.01f, 1.5f, 0};
FX_BurstDesc2 s_bursts[2] = {{0, 0, 6, 10, 0.04f, 0.1f, 0.8f, 1.0f, 0.004f, 0},
                             {0, 0, 4, 8, 0.02f, 0.06f, 0.8f, 1.0f, 0.002f, 0}};

// A vertex of the bolt and trail: float texture coordinates, colour, float position.
using ShotVertex = DRAW_Vertex8;

BlasterShotPrivate* Priv(Moby* m) { return static_cast<BlasterShotPrivate*>(m->privateData); }
VEC3 Pos(const Moby* m) { return VEC3{m->matrix.m[12], m->matrix.m[13], m->matrix.m[14]}; }
// A level outside 0 to 7 falls back to the first row, so a bad index cannot read past the table.
const ShotLook& Look(const BlasterShotPrivate* s) { return kLooks[s->level >= 0 && s->level < 8 ? s->level : 0]; }
// Ten ticks come to about 5.0001 frames, slightly over five, which is why the comparison in Update
// lets the fifth move happen.
float FlightFrames() { return WEAPON_TicksToFrames(kFlightTicks); }
float RangeFactor(const Player* p) { return p ? p->weapon.rangeFactor : 1.0f; }
// Needs both the flag given at spawn and the weapon mod; without an owner the mod is looked up for
// slot -1.
bool SmallCounts(const BlasterShotPrivate* s) {
  return s->smallBurst && WEAPON_HasMod(BLASTER_WEAPON, 1, s->owner ? s->owner->playerSlot : -1);
}
uint32_t WithAlpha(uint32_t colour, uint32_t alpha) { return (colour & 0x00FFFFFFu) | (alpha << 24); }
uint32_t LevelTexture(uint32_t index) { return uint32_t(TEXSIG_Slot(index)); }
// Clears the field before filling it, so a key can take a new slot on a later load without bits of
// the old one remaining. Slot 5 becomes 0x00050000.
uint32_t WithSlot(uint32_t key, uint32_t slot) { return (key & ~kTextureField) | ((slot << 16) & kTextureField); }

MATRIX4 CameraMatrix() { return WEAPON_CameraMatrix(); }
VEC3 Row(const MATRIX4& m, int r) { return WEAPON_Row(m, r); }

// Two triangles of a quad centred on c with half axes a and b.
ShotVertex* PutQuad(ShotVertex* v, const VEC3& c, const VEC3& a, const VEC3& b, uint32_t colour) {
  const VEC3 corner[4] = {V3Sub(V3Sub(c, a), b), V3Sub(V3Add(c, a), b), V3Add(V3Add(c, a), b), V3Add(V3Sub(c, a), b)};
  const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  for (int i : {0, 1, 2, 0, 2, 3}) *v++ = ShotVertex{uv[i][0], uv[i][1], colour, corner[i].x, corner[i].y, corner[i].z};
  return v;
}

}  // namespace

// A null shot is accepted, so the result of a failed Spawn can be passed straight in. Without an
// owner the range factor counts as 1 and no hero moby is excluded from contacts.
void BlasterShot_SetOwner(Moby* shot, Player* owner) {
  if (shot && shot->privateData) Priv(shot)->owner = owner;
}

// The range is divided over the flight: with a speedFactor of 1, 21 / 5.0001 gives about 4.2 units
// a frame. The player's range factor is not applied here, because it extends the life in Update
// and not the speed.
Moby* BlasterShot_Spawn(Moby* source, const VEC4* origin, const VEC3* direction, int32_t damageEntry, int16_t level,
                        uint8_t smallBurst, float, float speedFactor) {
  const float speed = kRange * speedFactor / FlightFrames();
  const MATRIX4 frame = WEAPON_SpawnMatrix(*direction, *origin);
  MobyType* type = WEAPON_FindLevelType(BLASTER_SHOT_SIG);
  if (!type) return nullptr;
  const Signature form = type->forms && type->formCount ? type->forms[0].name : 0;
  Moby* m = MOBY_SpawnMoby(type, form, &frame, 255);
  if (!m || !m->privateData) return nullptr;
  BlasterShotPrivate* s = Priv(m);
  s->velocity = V3Scale(*direction, speed);
  m->state = 1;
  m->unk70 = 0.0f;
  s->damageEntry = damageEntry;
  s->speed = speed;
  s->smallBurst = smallBurst;
  s->source = source;
  s->level = level;
  s->speedFactor = speedFactor;
  s->spinAngle = WEAPON_Uniform(0.0f, kTwoPi);
  s->trailLength = speed;
  m->matrix.row[3] = *origin;
  return m;
}

// Clears the block before Spawn fills it; owner and trailScroll are left to this zeroing, so a
// shot starts unowned and with its texture unscrolled.
int32_t BlasterShot_Init(Moby* moby) {
  std::memset(moby->privateData, 0, sizeof(BlasterShotPrivate));
  return MOBY_INIT_CREATED;
}

void BlasterShot_Destroy(Moby*) {}

// Calls are counted as frames and the time argument is ignored. A contact is resolved before
// drawing so that the bolt appears where it stopped, and destruction comes last because drawing
// and sparks still read the private block.
void BlasterShot_Update(Moby* moby, float) {
  BlasterShotPrivate* s = Priv(moby);
  Player* p = s->owner;
  moby->unk70 += 1.0f;
  // The limit is tested before moving. At range factor 1, counts 1 to 5 are below 5.0001 and move
  // the shot, and the sixth call ends it without a draw.
  if (moby->unk70 >= FlightFrames() * RangeFactor(p)) {
    MOBY_DestroyMoby(moby, 1);
    return;
  }
  const VEC4 oldRow = moby->matrix.row[3];
  const VEC3 old{oldRow.x, oldRow.y, oldRow.z};
  VEC3 now = V3Add(old, s->velocity);
  moby->matrix.m[12] = now.x;
  moby->matrix.m[13] = now.y;
  moby->matrix.m[14] = now.z;
  LIGHT_AddDynamic(&now, kLightColour, kLightRadius);
  float length = 0.0f;
  const VEC3 u = WEAPON_UnitOrSelf(s->velocity, &length);
  float distance = 0.0f;
  CollisionResult hit{};
  bool ended = false;
  // If the contact reported is the owner's hero moby, the frame is treated as having none and the
  // shot keeps its full step.
  if (COLL_LineQueryEx(&distance, &hit, &old, &u, kLineMask, 0, nullptr, length) &&
      !(hit.kind == OBJ_KIND_MOBY && p && hit.object == p->heroMoby)) {
    // Stops the shot short of the surface. A shot at 8.4 that meets something 1.1 units ahead
    // moves 0.85 * 1.1 = 0.935 and ends at about 9.335. Velocity is shortened too, but the trail
    // uses only its direction.
    s->velocity = V3Scale(u, kPullBack * distance);
    now = V3Add(old, s->velocity);
    moby->matrix.m[12] = now.x;
    moby->matrix.m[13] = now.y;
    moby->matrix.m[14] = now.z;
    Moby* victim = hit.kind == OBJ_KIND_MOBY ? static_cast<Moby*>(hit.object) : nullptr;
    // A contact with the world, the firing Blaster or a type without a damage hook skips the
    // damage but still ends the shot.
    if (victim && victim != s->source && victim->type && victim->type->damage) {
      const VEC3 d = WEAPON_UnitOrSelf(V3Sub(now, old));
      const VEC4 direction{d.x, d.y, d.z, 0.0f};
      bool levelUp = false;
      // The damage point passed is the shot's position at the start of the frame, not the contact.
      WEAPON_DamageVictim(victim, s->damageEntry, &oldRow, &direction, moby, p, BLASTER_WEAPON, &levelUp);
      // The second gun comes with level index 3, but only into the Blaster the owner still
      // holds: a Blaster already put away would keep a gun that nothing updates or destroys.
      if (levelUp && WEAPON_GetLevel(BLASTER_WEAPON, p ? p->playerSlot : -1) == 3 &&
          WEAPON_IsActiveOfType(s->source, BLASTER_SIG) && p && p->heldWeapon == s->source) {
        if (Moby* second = Blaster_SpawnAkimbo(moby, p)) {
          Blaster_SetAkimbo(s->source, second);
          static_cast<BlasterAkimboPrivate*>(second->privateData)->owner = p;
        }
      }
    }
    BlasterShot_Impact(moby);
    if (s_impactSound) SND_PlayAt(s_impactSound, &now, nullptr, 0.0f);
    ended = true;
  }
  BlasterShot_DrawBolt(moby);
  BlasterShot_DrawTrail(moby);
  BlasterShot_EmitTrailSparks(moby, &old);
  if (ended) MOBY_DestroyMoby(moby, 1);
}

// The quads are built from the camera's first two axes, so they face the viewer. Without room the
// function returns before touching spinAngle, so the spin pauses.
void BlasterShot_DrawBolt(Moby* moby) {
  if (DRAW_DataRemaining() < kBoltBytes) return;
  auto* v = static_cast<ShotVertex*>(DRAW_ReserveVertices(kBoltBytes / sizeof(ShotVertex), kShotFormat));
  if (!v) return;
  BlasterShotPrivate* s = Priv(moby);
  const ShotLook& look = Look(s);
  const MATRIX4 cam = CameraMatrix();
  const VEC3 c = Pos(moby), a = V3Scale(Row(cam, 0), look.halfSize), b = V3Scale(Row(cam, 1), look.halfSize);
  PutQuad(v, c, a, b, WithAlpha(look.core, 0xC8));
  DRAW_PushItem(v, 6, s_boltKeys[0], 3, 0, nullptr);
  const float cs = std::cos(s->spinAngle), sn = std::sin(s->spinAngle);
  // Rotates both half axes by the same angle, which keeps them perpendicular. Both spinning quads
  // use ta and tb, so the angle advanced between them takes effect on the next draw.
  const VEC3 ta = V3Add(V3Scale(a, cs), V3Scale(b, sn)), tb = V3Sub(V3Scale(b, cs), V3Scale(a, sn));
  PutQuad(v + 6, c, V3Scale(ta, 0.6f), V3Scale(tb, 0.6f), WithAlpha(look.bolt, 0xFF));
  DRAW_PushItem(v + 6, 6, s_boltKeys[1], 3, 0, nullptr);
  s->spinAngle += 1.0f;
  if (s->spinAngle >= kTwoPi) s->spinAngle -= kTwoPi;
  PutQuad(v + 12, c, V3Scale(ta, 0.9f), V3Scale(tb, 0.9f), WithAlpha(look.bolt, 0xFF));
  DRAW_PushItem(v + 12, 6, s_boltKeys[2], 3, 0, nullptr);
}

void BlasterShot_DrawTrail(Moby* moby) {
  if (DRAW_DataRemaining() < kTrailBytes) return;
  auto* v = static_cast<ShotVertex*>(DRAW_ReserveVertices(12, kShotFormat));
  if (!v) return;
  BlasterShotPrivate* s = Priv(moby);
  const ShotLook& look = Look(s);
  const MATRIX4 cam = CameraMatrix();
  // The width direction is perpendicular to the view axis and the flight, which turns the flat
  // strips towards the camera. When the shot flies along the view axis the product is close to
  // zero and has no usable direction, so the velocity stands in.
  VEC3 w = V3Cross(Row(cam, 2), s->velocity);
  if (V3LenSq(w) < 2.3841858e-7f) w = s->velocity;
  w = WEAPON_UnitOrSelf(w);
  const VEC3 head = Pos(moby), back = WEAPON_UnitOrSelf(V3Scale(s->velocity, -1.0f));
  auto blend = [](uint32_t a, uint32_t b, float t) {
    uint32_t out = 0;
    // Blends each byte on its own, alpha included, and rounds to nearest: alpha 0xFF to 0 at t 0.3
    // gives 178.5, stored as 179.
    for (int sh = 0; sh < 32; sh += 8) {
      const float x = float((a >> sh) & 0xFF) * (1.0f - t) + float((b >> sh) & 0xFF) * t;
      out |= uint32_t(x + 0.5f) << sh;
    }
    return out;
  };
  // Strip 1: three segments split at 0.3 and 0.7 of its length, as a triangle strip.
  const float len1 = s->trailLength + 1.0f;
  const float cuts[4] = {0.0f, 0.3f, 0.7f, 1.0f};
  ShotVertex* o = v;
  for (float t : cuts) {
    const VEC3 c = V3MulAdd(head, back, len1 * t);
    const uint32_t colour = blend(look.strip1Head, look.strip1Tail, t);
    const float tex = s->trailScroll + t;
    for (float side : {-1.0f, 1.0f}) {
      const VEC3 q = V3MulAdd(c, w, side * look.strip1Half);
      *o++ = ShotVertex{tex, side < 0 ? 0.0f : 1.0f, colour, q.x, q.y, q.z};
    }
  }
  DRAW_PushItem(v, 8, s_trailKeys[0], 0, 0, nullptr);
  s->trailScroll += 0.2f;
  if (s->trailScroll > 1.0f) s->trailScroll -= 1.0f;
  // Strip 2: one quad back for the trail length.
  for (float t : {0.0f, 1.0f}) {
    const VEC3 c = V3MulAdd(head, back, s->trailLength * t);
    const uint32_t colour = t == 0.0f ? look.strip2Head : look.strip2Tail;
    for (float side : {-1.0f, 1.0f}) {
      const VEC3 q = V3MulAdd(c, w, side * look.strip2Half);
      *o++ = ShotVertex{t, side < 0 ? 0.0f : 1.0f, colour, q.x, q.y, q.z};
    }
  }
  DRAW_PushItem(v + 8, 4, s_trailKeys[1], 0, 0, nullptr);
  // Grows by 2 units a draw while a shot at normal speed covers about 4.2, so the tail leaves the
  // spawn point after the first frame.
  s->trailLength += 2.0f;
}

// Spreads the emission along the step just made: count sparks at the new position and at 0.3 and
// 0.6 of the way from old, nine a frame with the normal count of 3.
void BlasterShot_EmitTrailSparks(Moby* moby, const VEC3* old) {
  if (s_sparkClass == -1) return;
  BlasterShotPrivate* s = Priv(moby);
  const int32_t count = SmallCounts(s) ? (s->level < 2 ? 2 : 1) : 3;
  // The settings are shared, so the colour is set again for each shot before emitting.
  s_sparks.colour = Look(s).spark;
  FX_StreakConeSource d = {{}, 0.5f, 0.55f, V3Scale(Row(moby->matrix, 2), -1.0f), 0.98f, &s_sparks};
  const VEC3 now = Pos(moby), move = V3Sub(now, *old);
  for (float t : {-1.0f, 0.3f, 0.6f}) {
    d.position = t < 0.0f ? now : V3MulAdd(*old, move, t);
    FX_EmitB(s_sparkClass, &d, count, 0.0f, 0.0f);
  }
}

void BlasterShot_Impact(Moby* moby) {
  BlasterShotPrivate* s = Priv(moby);
  const ShotLook& look = Look(s);
  const VEC3 at = Pos(moby);
  const VEC3 E = V3Sub(Row(CameraMatrix(), 3), at);
  const float eLen = std::sqrt(V3LenSq(E));
  const VEC3 lifted = V3Add(E, VEC3{0.0f, 0.5f, 0.0f});
  // Moves the burst 0.1 units towards the camera. With the camera exactly at the impact there is
  // no direction, and the check avoids a division by zero.
  FX_EffectSpriteConeSource burst = {eLen > 0.0f ? V3MulAdd(at, E, 0.1f / eLen) : at, 0.0f, 0.1f,
                                     WEAPON_UnitOrSelf(lifted), 0.3f, nullptr};
  const bool small = SmallCounts(s);
  if (s_burstClass != -1) {
    const float sizes[2] = {look.burst1Size, look.burst2Size};
    const uint32_t colours[2] = {look.burst1Colour, look.burst2Colour};
    const int32_t counts[2] = {small ? 12 : 20, small ? 5 : 7};
    for (int i = 0; i < 2; ++i) {
      // Sizes range from 0.8 of the level's value up to it, so 1.5 gives 1.2 to 1.5.
      s_bursts[i].minSize = 0.8f * sizes[i];
      s_bursts[i].maxSize = sizes[i];
      s_bursts[i].colour = colours[i];
      burst.desc = &s_bursts[i];
      FX_EmitOrbit(uint32_t(s_burstClass), &burst, counts[i], 0.0f, 0.0f);
    }
  }
  if (!look.flashOn || s_flashClass == -1) return;
  int32_t got = 0;
  Particle* f = static_cast<Particle*>(PAR_Spawn(&got, int32_t(s_flashClass), 1));
  if (!f || got < 1) return;
  f->position = V3MulAdd(at, lifted, 0.25f);
  f->velocity = VEC3{0.0f, 0.0f, 0.0f};
  f->startSize = look.flashStart;
  f->endSize = look.flashEnd;
  f->colour = look.flashColour;
  f->life = FlightFrames();
  f->fade = 2.50005f;
  // Spreads the colour's alpha over the fade, which is half of the roughly 5 frames of life: 255 /
  // 2.50005 is about 102 a frame.
  f->alphaStep = float(look.flashColour >> 24) / 2.50005f;
  const float roll = WEAPON_Uniform(-3.1415927f, 3.1415927f);
  f->rollSin = std::sin(roll);
  f->rollCos = std::cos(roll);
  f->spinSin = std::sin(0.1f);
  f->spinCos = std::cos(0.1f);
}

// Texture fields and the sound are refreshed on each load, while a particle class keeps the number
// from its first registration.
void BlasterShot_TypeLoad(MobyType*) {
  s_boltKeys[0] = WithSlot(s_boltKeys[0], LevelTexture(31));
  s_boltKeys[1] = WithSlot(s_boltKeys[1], LevelTexture(12));
  s_boltKeys[2] = WithSlot(s_boltKeys[2], LevelTexture(83));
  s_trailKeys[0] = WithSlot(s_trailKeys[0], LevelTexture(30));
  s_trailKeys[1] = WithSlot(s_trailKeys[1], LevelTexture(30));
  const uint32_t sparkKey = WithSlot(0x90003045u, LevelTexture(60));
  if (s_sparkClass == -1) s_sparkClass = int32_t(FX_RegisterClassRec44(sparkKey));
  if (s_burstClass == -1) s_burstClass = int32_t(FX_RegisterEffectSpriteClass(sparkKey));
  if (s_flashClass == -1) s_flashClass = int32_t(FX_RegisterClassRec80(WithSlot(0xA0003045u, LevelTexture(15))));
  s_impactSound = LOADER_FixupSound(BLASTER_SHOT_IMPACT_SOUND);
}

// privateSize must match the struct that Init clears and Priv casts to.
const MobyClass BlasterShot_Class = {.name = "BlasterShot",
                                     .init = BlasterShot_Init,
                                     .destroy = BlasterShot_Destroy,
                                     .update = BlasterShot_Update,
                                     .privateSize = sizeof(BlasterShotPrivate),
                                     .typeLoad = BlasterShot_TypeLoad};
