/*
 * Runs a damaging shard from spawn to shatter. Spawning runs Init, which draws random life, growth
 * and target size; Spawn then overwrites the life and growth draws with the caller's non-zero
 * values. Update counts the delay down first, then reveals, checks the ride, grows and strikes in
 * that order, so a delayed shard neither grows nor hurts. Destroy shatters it with the debris
 * class that TypeLoad left in a static shared by all shards.
 */
#include "MOBYS/CrystalGroundShard/CrystalGroundShard.h"

#include <cmath>
#include <cstdlib>

#include "CORE/Player/weapon_select.h"
#include "ENGINE/coll_query.h"
#include "ENGINE/damage.h"
#include "MOBYS/enemy_grid.h"

namespace {

constexpr float kLifeMin = 27.0f, kLifeMax = 32.0f;
constexpr float kGrowthA = 0.42f, kGrowthB = 0.25f;
constexpr float kSizeMin = 1.8f, kSizeMax = 2.1f;
constexpr float kLowSphere = 0.117f, kHighSphere = 0.55f;
constexpr float kTiny = 0x1p-22f;
constexpr int32_t kMaxFound = 16;
constexpr int32_t kChips = 3;

const FX_DebrisParams kDebris = {0.05f, 0.1f, 0.08f, 0.12f, {0xFFFFFFFFu, 0xFFFFFFFFu}, 4, 4, 1, 0, 0.005555556f,
                                 0.0f, 0.9f};
int32_t s_debrisClass = -1;

CrystalGroundShardState* St(Moby* m) { return static_cast<CrystalGroundShardState*>(m->privateData); }
// With a 31-bit rand, a draw of 0x40000000 scales to 0.5, so Between(27, 32) gives 29.5. The
// bounds may fall, as the growth pair does: the same draw gives 0.335.
float Between(float a, float b) { return a + float(std::rand()) * 0x1p-31f * (b - a); }

MobyType* FindType() {
  const MobyLevel* level = MOBY_GetLevel();
  for (uint32_t i = 0; level && i < level->typeCount; ++i)
    if (level->types[i].name == CRYSTALSHARD_SIG) return &level->types[i];
  return nullptr;
}

// The damage direction runs from the shard's own origin, not from the sphere's centre, to the
// victim's origin.
void HitAround(Moby* m, const VEC3& centre, float radius) {
  Moby* found[kMaxFound];
  const int32_t n = COLL_GatherMobysTouchingSphere(found, kMaxFound, &centre, 0x129, 0x101, 0x36, 1, radius);
  const DamageEntry* e = DAMAGE_GetEntry(CRYSTALSHARD_ENTRY);
  if (!e) return;
  const float amount = e->mode == DAMAGE_HALF_OVER_AREA ? e->amount * 0.5f : e->amount;
  const VEC3 at{m->matrix.m[12], m->matrix.m[13], m->matrix.m[14]};
  for (int32_t i = 0; i < n; ++i) {
    Moby* v = found[i];
    if (!v->type || !v->type->damage) continue;
    const VEC4 point{v->matrix.m[12], v->matrix.m[13], v->matrix.m[14], 1.0f};
    VEC3 d{point.x - at.x, point.y - at.y, point.z - at.z};
    const float l2 = d.x * d.x + d.y * d.y + d.z * d.z;
    // Origins closer than 2^-11 units skip the division, which has no result at zero distance; the
    // direction then stays the tiny difference itself.
    if (l2 >= kTiny) {
      const float s = 1.0f / std::sqrt(l2);
      d = {d.x * s, d.y * s, d.z * s};
    }
    const VEC4 dir{d.x, d.y, d.z, 0.0f};
    v->type->damage(v, e->kind, e->grade, &point, &dir, m, amount);
  }
}

}  // namespace

const MobyClass CrystalGroundShard_Class = {.name = "CrystalGroundShard",
                                            .init = CrystalGroundShard_Init,
                                            .destroy = CrystalGroundShard_Destroy,
                                            .update = CrystalGroundShard_Update,
                                            .privateSize = sizeof(CrystalGroundShardState),
                                            .typeLoad = CrystalGroundShard_TypeLoad};

Moby* CrystalGroundShard_Spawn(Player* owner, const VEC3* position, const VEC3* direction, Moby* platform,
                               uint32_t delay, float life, float growth) {
  MATRIX4 frame;
  CRYSTAL_Frame(&frame, position, direction);
  const int first = std::rand() < 0x40000000 ? 0 : 1;
  MobyType* type = FindType();
  if (!type) return nullptr;
  Moby* m = MOBY_SpawnMoby(type, CRYSTALSHARD_FORMS[first], &frame, 255);
  if (!m) m = MOBY_SpawnMoby(type, CRYSTALSHARD_FORMS[1 - first], &frame, 255);
  if (!m || !m->privateData) return nullptr;
  CrystalGroundShardState* s = St(m);
  s->owner = owner;
  s->delay = delay;
  if (delay) m->flags |= MOBY_FLAG_HIDDEN;
  // Init has already run inside the spawn call, so these writes win over its random draws.
  if (life != 0.0f) m->unk70 = life;
  if (growth != 0.0f) s->growth = growth;
  CRYSTAL_Attach(&s->ride, m, platform);
  return m;
}

int32_t CrystalGroundShard_Init(Moby* m) {
  CrystalGroundShardState* s = St(m);
  m->unk70 = Between(kLifeMin, kLifeMax);
  s->growth = Between(kGrowthA, kGrowthB);
  s->size = 0.1f;
  s->targetSize = Between(kSizeMin, kSizeMax);
  CRYSTAL_ScaleRows(m, s->size);
  // Linked once, at the size of Init, for the whole life.
  ENEMYGRID_InitNode(&s->grid, m);
  ENEMYGRID_Link(&s->grid, m, 0);
  return MOBY_INIT_CREATED;
}

void CrystalGroundShard_Update(Moby* m, float) {
  CrystalGroundShardState* s = St(m);
  if (s->delay) {
    --s->delay;
    return;
  }
  // The hidden flag is also the cue for the sound: a shard spawned with delay 0 was never hidden
  // and rises without it.
  if (m->flags & MOBY_FLAG_HIDDEN) {
    m->flags &= ~MOBY_FLAG_HIDDEN;
    CRYSTAL_Play(m, WEAPON_GetSharedSound(7));
  }
  const int32_t ride = CRYSTAL_Live(&s->ride, m);
  if (ride == CRYSTAL_LOST) return;
  bool changed = ride == CRYSTAL_MOVED;
  // With growth 0.3 and target 2.0, six steps take the size from 0.1 to 1.9, and the seventh is
  // cut from 2.2 to 2.0.
  if (s->size < s->targetSize) {
    s->size = std::fmin(s->size + s->growth, s->targetSize);
    changed = true;
  }
  if (changed) CRYSTAL_ScaleRows(m, s->size);
  CrystalGroundShard_HitMobys(m);
}

// Row 1 already has the length of size, and h1 and h2 multiply by size again, so the centres move
// out with its square. At size 2 they lie 0.468 and 2.2 units along the row, and both spheres have
// the lower one's radius, 0.234.
void CrystalGroundShard_HitMobys(Moby* m) {
  const float size = St(m)->size, h1 = kLowSphere * size, h2 = kHighSphere * size;
  const VEC3 at{m->matrix.m[12], m->matrix.m[13], m->matrix.m[14]};
  const VEC3 up{m->matrix.m[4], m->matrix.m[5], m->matrix.m[6]};
  HitAround(m, {at.x + up.x * h1, at.y + up.y * h1, at.z + up.z * h1}, h1);
  HitAround(m, {at.x + up.x * h2, at.y + up.y * h2, at.z + up.z * h2}, h1);
}

void CrystalGroundShard_Destroy(Moby* m) {
  // The node is part of the shard's private block, so it has to leave the grid before that block
  // goes.
  ENEMYGRID_Unlink(&St(m)->grid);
  CRYSTAL_Shatter(m, s_debrisClass, &kDebris, kChips);
}

void CrystalGroundShard_TypeLoad(MobyType*) { s_debrisClass = CRYSTAL_RegisterDebris(); }
