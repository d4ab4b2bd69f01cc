/*
 * Raises a crystal that swallows nearby enemy shots until something breaks it. Spawn places it and
 * ties it to its owner and platform; from then on each Update follows the platform, grows the
 * crystal, tests for contact, absorbs at most one shot and advances the arcs, in that order. The
 * arc slots are the shared budget: Absorb claims one, and it comes back when its arc finishes or
 * the crystal is destroyed. TypeLoad fills in the particle class ids behind the arcs, glitter and
 * debris, so it has to run before the first crystal exists.
 */
#include "MOBYS/GravityCrystal/GravityCrystal.h"

#include <cmath>
#include <cstdlib>

#include "CORE/Player/armor.h"
#include "CORE/Player/player.h"
#include "EFFECTS/fx_classes.h"
#include "EFFECTS/particles.h"
#include "EFFECTS/spawner.h"
#include "ENGINE/coll_query.h"
#include "ENGINE/moby_services.h"
#include "ENGINE/sort.h"
#include "MOBYS/enemy_grid.h"

namespace {

constexpr float kGlowHeight = 0.5f;
constexpr float kLife = 450.0f;
constexpr float kSizeMin = 2.5f, kSizeMax = 3.0f, kGrowth = 0.5f;
constexpr float kAbsorbRadius = 2.0f, kTouchRadius = 0.25f;
// Measured from the hero's origin, the touch sphere spans heights 0.05 to 1.45.
constexpr float kHeroRadius = 0.7f, kHeroCentre = 0.75f;
constexpr float kGlitterHeight = 0.075f;
constexpr int32_t kChips = 10;
constexpr float kPi = 3.14159265f;
// Bits 16 to 26 of a particle class word, which hold the texture slot; TypeLoad replaces just
// these.
constexpr uint32_t kTextureField = 0x07FF0000u;

const FX_DebrisParams kDebris = {0.05f, 0.1f, 0.08f, 0.12f, {0xFFFF00FFu, 0xFF660066u}, 4, 4, 1, 0, 0.005555556f,
                                 0.0f, 0.9f};
const FX_EmitDesc kGlitter = {{0xFF000000u, 0xFF440044u}, {0x00000000u, 0x00440044u}, 25, 30, 0.0f, 0.0f,
                              {0.05f, 0.15f}, {0.25f, 0.3f}, 0.05235988f, 0.1047198f, {0.99f, 0.995f}};
int32_t s_debrisClass = -1;
FX_ClassRef s_glitter = {uint32_t(-1), 0};

GravityCrystalState* St(Moby* m) { return static_cast<GravityCrystalState*>(m->privateData); }
VEC3 Pos(const Moby* m) { return {m->matrix.m[12], m->matrix.m[13], m->matrix.m[14]}; }
VEC3 Up(const Moby* m) { return {m->matrix.m[4], m->matrix.m[5], m->matrix.m[6]}; }

MobyType* FindType(Signature sig) {
  const MobyLevel* level = MOBY_GetLevel();
  for (uint32_t i = 0; level && i < level->typeCount; ++i)
    if (level->types[i].name == sig) return &level->types[i];
  return nullptr;
}

// Resets the spawner before its node returns to the pool. Pointer and flag are cleared together,
// because Update follows the pointer of each slot marked in use without a null check.
void FreeArc(GravityCrystalState* s, uint32_t slot) {
  SPAWNER_Reset(s->arc[slot]);
  EFFECT_PoolFree(s->arc[slot]);
  s->arc[slot] = nullptr;
  s->inUse[slot] = 0;
}

// Tests the hero's sphere against the first primitive set of the crystal's form. A form without
// primitives can't be touched this way.
bool HeroTouches(Moby* m) {
  const MobyForm* form = MOBY_GetForm(m);
  const MobyPrimSet* set = form ? form->prims[0] : nullptr;
  if (!set || !set->count) return false;
  const VEC4& h = heroObject.matrix.row[3];
  const VEC3 centre{h.x, h.y + kHeroCentre, h.z};
  return COLL_SphereVsMobyPrims(&centre, set->prims, set->count, m, kHeroRadius) != 0;
}

}  // namespace

// Not const, because TypeLoad writes the class id into it.
SpawnerDesc GravityCrystal_Arc = {10,   0.2f, 0.0f, 0.1f, 0, 0.1f,  0.1f, 0.5f, SPAWNER_ALL_AT_ONCE,
                                  SPAWNER_ALL_FADING, 0xFFFFFFFFu, 0.05f, 0.05f, 0.01f, 0.02f, 0.5f, 0.75f};

const MobyClass GravityCrystal_Class = {.name = "GravityCrystal",
                                        .init = GravityCrystal_Init,
                                        .destroy = GravityCrystal_Destroy,
                                        .update = GravityCrystal_Update,
                                        .privateSize = 200,
                                        .typeLoad = GravityCrystal_TypeLoad};

Moby* GravityCrystal_Spawn(Player* owner, const VEC3* position, Moby* platform) {
  // The halfway test and the 2^-31 scale below both expect rand to return 31-bit values; then the
  // two forms are equally likely and the angle covers a full turn.
  const Signature form = GRAVITYCRYSTAL_FORMS[std::rand() < 0x40000000 ? 0 : 1];
  const float a = float(std::rand()) * 0x1p-31f * 2.0f * kPi;
  const VEC3 d{std::cos(a), 0.0f, std::sin(a)};
  MATRIX4 frame;
  CRYSTAL_Frame(&frame, position, &d);
  MobyType* type = FindType(GRAVITYCRYSTAL_SIG);
  Moby* m = type ? MOBY_SpawnMoby(type, form, &frame, 255) : nullptr;
  if (!m || !m->privateData) return nullptr;
  // Init receives only the moby, so whatever depends on the caller's arguments is set here, after
  // the spawn has succeeded.
  St(m)->owner = owner;
  CRYSTAL_Play(m, ARMOR_GetSound(1));
  CRYSTAL_Attach(&St(m)->ride, m, platform);
  return m;
}

int32_t GravityCrystal_Init(Moby* m) {
  GravityCrystalState* s = St(m);
  m->flags |= 0x80000u | 0x1000u;
  m->unk70 = kLife;
  m->material = 1;
  // The grid node must be initialised and the size set before ScaleAndLink, which uses both.
  ENEMYGRID_InitNode(&s->grid, m);
  s->size = 0.1f;
  GravityCrystal_ScaleAndLink(m);
  s->targetSize = kSizeMin + float(std::rand()) * 0x1p-31f * (kSizeMax - kSizeMin);
  // Destroy frees the arc of each slot marked in use, so the marks must be clear before the
  // crystal can be destroyed.
  for (uint32_t i = 0; i < GRAVITYCRYSTAL_ARCS; ++i) s->inUse[i] = 0, s->arc[i] = nullptr;
  return MOBY_INIT_CREATED;
}

// Keeps the matrix rows and the enemy grid in step; call it after each change of size or position.
void GravityCrystal_ScaleAndLink(Moby* m) {
  CRYSTAL_ScaleRows(m, St(m)->size);
  CRYSTAL_Link(&St(m)->grid, m);
}

int32_t GravityCrystal_FirstFreeSlot(Moby* m) {
  for (uint32_t i = 0; i < GRAVITYCRYSTAL_ARCS; ++i)
    if (!St(m)->inUse[i]) return int32_t(i);
  return -1;
}

int32_t GravityCrystal_HasFreeSlot(Moby* m) { return GravityCrystal_FirstFreeSlot(m) >= 0 ? 1 : 0; }

// Claims a slot and a pool node before touching the shot, so a shortage of either leaves the shot
// flying. The aim point is copied into the private block because the arc outlives the shot, and
// the slot is marked in use only once its spawner is ready.
void GravityCrystal_Absorb(Moby* m, Moby* shot) {
  GravityCrystalState* s = St(m);
  const int32_t slot = GravityCrystal_FirstFreeSlot(m);
  if (slot < 0) return;
  SpawnerNode* node = EFFECT_PoolAlloc();
  if (!node) return;  // the shot lives on
  s->arc[slot] = node;
  VEC4 aim;
  MOBY_GetAimPoint(shot, &aim, 0, 0);
  s->arcEnd[slot] = {aim.x, aim.y, aim.z};
  SPAWNER_Init(node, &GravityCrystal_Arc, &s->glowPoint, &s->arcEnd[slot], reinterpret_cast<const VEC3*>(&m->matrix.m[4]));
  s->inUse[slot] = 1;
  // Picks one of the sounds 3, 4 and 5.
  CRYSTAL_Play(m, ARMOR_GetSound(3 + std::rand() % 3));
  FX_SpawnEffect(2, &s->arcEnd[slot]);
  MOBY_DestroyMoby(shot, 1);
}

// Takes the first match and stops, so the order of the type list decides, not the distance. The
// comparison is strict: a shot exactly 2 units away gives 4 < 4 and is left alone.
void GravityCrystal_AbsorbShots(Moby* m) {
  if (!GravityCrystal_HasFreeSlot(m)) return;
  const VEC3 at = Pos(m);
  for (const Signature sig : GRAVITYCRYSTAL_SHOTS) {
    MobyType* type = FindType(sig);
    if (!type) continue;
    for (uint32_t i = 0; i < type->instanceCount; ++i) {
      Moby* shot = &type->instances[i];
      if (!(shot->flags & MOBY_FLAG_ACTIVE)) continue;
      const float dx = shot->matrix.m[12] - at.x, dy = shot->matrix.m[13] - at.y, dz = shot->matrix.m[14] - at.z;
      if (dx * dx + dy * dy + dz * dz < kAbsorbRadius * kAbsorbRadius) {
        GravityCrystal_Absorb(m, shot);
        return;
      }
    }
  }
}

void GravityCrystal_Update(Moby* m, float) {
  GravityCrystalState* s = St(m);
  const int32_t ride = CRYSTAL_Live(&s->ride, m);
  // Once the platform is lost, nothing of the crystal is used any more.
  if (ride == CRYSTAL_LOST) return;
  bool changed = ride == CRYSTAL_MOVED;
  if (s->size < s->targetSize) {
    // Growth stops exactly at the target. With a target of 2.8 the size runs 0.1, 0.6, 1.1, 1.6,
    // 2.1, 2.6, 2.8. Since Init starts below any target, the first pass also sets the glow point
    // before the contact test reads it.
    s->size = std::fmin(s->size + kGrowth, s->targetSize);
    const VEC3 at = Pos(m), up = Up(m);
    s->glowPoint = {at.x + up.x * kGlowHeight, at.y + up.y * kGlowHeight, at.z + up.z * kGlowHeight};
    changed = true;
  }
  if (changed) GravityCrystal_ScaleAndLink(m);
  Moby* touching = nullptr;
  if (COLL_GatherMobysTouchingSphere(&touching, 1, &s->glowPoint, 0xA9, 0x81, 2, 0, kTouchRadius) > 0 ||
      HeroTouches(m)) {
    // Must return at once: Destroy has given the arcs back and unlinked the grid node.
    MOBY_DestroyMoby(m, 1);
    return;
  }
  GravityCrystal_AbsorbShots(m);
  for (uint32_t i = 0; i < GRAVITYCRYSTAL_ARCS; ++i) {
    if (!s->inUse[i]) continue;
    // This runs after the search for shots, so a slot freed here can take a new shot from the next
    // update on.
    if (s->arc[i]->state == SPAWNER_FINISHED)
      FreeArc(s, i);
    else
      SPAWNER_Update(s->arc[i]);
  }
  // Works on a copy, so raising the glitter's origin along the crystal's up axis doesn't move the
  // crystal itself.
  MATRIX4 source = m->matrix;
  const VEC3 up = Up(m);
  source.m[12] += up.x * kGlitterHeight, source.m[13] += up.y * kGlitterHeight, source.m[14] += up.z * kGlitterHeight;
  const FX_EmitSource2 glitter{&source, 0.08726647f, 0.25f, &kGlitter};
  FX_EmitFromDesc2(&s_glitter, &glitter, 4, 0.0f, 0.0f);
}

// Leaves the enemy grid and returns all running arcs to the shared pool before shattering; arcs
// not returned here would be lost to the pool.
void GravityCrystal_Destroy(Moby* m) {
  GravityCrystalState* s = St(m);
  ENEMYGRID_Unlink(&s->grid);
  for (uint32_t i = 0; i < GRAVITYCRYSTAL_ARCS; ++i)
    if (s->inUse[i]) FreeArc(s, i);
  CRYSTAL_Shatter(m, s_debrisClass, &kDebris, kChips);
}

void GravityCrystal_TypeLoad(MobyType*) {
  s_debrisClass = CRYSTAL_RegisterDebris();
  // Clears the texture field of the class word, then inserts the looked-up slot: slot 5 would
  // become 0x00050000. The second mask keeps a larger value out of the neighbouring bits.
  GravityCrystal_Arc.classId =
      uint32_t(SPAWNER_Begin((0x58006441u & ~kTextureField) | ((uint32_t(TEXSIG_Slot(120)) << 16) & kTextureField)));
  const int32_t glitter =
      FX_RegisterClassRec84((0xA00030C1u & ~kTextureField) | ((uint32_t(TEXSIG_Slot(82)) << 16) & kTextureField));
  // A failed registration leaves the reference at its initial id of -1.
  if (glitter >= 0) s_glitter = FX_ClassRef{uint32_t(glitter), 0};
  // Prepares the same effect number that Absorb spawns at the shot's position.
  FX_InitEffectType(2);
}
