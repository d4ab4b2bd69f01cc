#include "ENGINE/damage.h"

#include <cmath>

#include "CORE/Player/hero_stubs.h"
#include "ENGINE/coll_query.h"
#include "ENGINE/moby.h"
#include "ENGINE/motion.h"

namespace {

constexpr int32_t kMaxVictims = 16;
constexpr float kZeroSq = 2.3841858e-7f;

// The damage table. The rows 0 to 18, 21, 22, the Blaster's 41 to 56 and the VeruvEvizez's 109 to 116
// and 125 to 140 are the ones the game's weapons and enemies
// are known to rely on; every other row is this build's own tuning data (the weapons, enemies
// and effects that pick them are not built yet): an explosion blast that counts half over an
// area, a weak continuous burn and a heavy single hit, then rows of no damage. Continuous rows
// are written here as per-second amounts; DAMAGE_InitTable turns them into per-frame amounts.
struct DamageTable {
  float base;
  DamageEntry entries[DAMAGE_ENTRY_COUNT];
};

constexpr DamageTable MakeTable() {
  DamageTable t{};
  t.base = 0.033333335f;
  for (DamageEntry& e : t.entries) e = {DAMAGE_SINGLE, 0.0f, 0, 1};
  const float hits[8] = {2.5f, 5, 10, 12, 70, 92, 128, 192};
  const float perSecond[8] = {1.5f, 3, 6, 12, 58, 82, 120, 192};
  for (int i = 0; i < 8; ++i) {
    t.entries[1 + i] = {DAMAGE_SINGLE, hits[i], 5, 2};
    t.entries[9 + i] = {DAMAGE_CONTINUOUS, perSecond[i], 5, 0};
  }
  t.entries[17] = t.entries[18] = {DAMAGE_CONTINUOUS, 16, 0, 0};
  t.entries[19] = {DAMAGE_HALF_OVER_AREA, 40, 3, 2};
  t.entries[20] = {DAMAGE_HALF_OVER_AREA, 100, 3, 3};
  t.entries[21] = t.entries[22] = {DAMAGE_SINGLE, 2, 2, 1};
  t.entries[23] = {DAMAGE_CONTINUOUS, 4, 4, 0};
  t.entries[24] = {DAMAGE_SINGLE, 250, 6, 3};
  // The Blaster's shots by level index: 41 + level, and 49 + level with the double barrel.
  const float blaster[8] = {1.0f, 3.0f, 5.0f, 4.0f, 13.0f, 18.5f, 26.5f, 44.0f};
  const float doubleBarrel[8] = {1.25f, 3.75f, 6.25f, 5.0f, 15.0f, 21.0f, 30.0f, 50.5f};
  for (int i = 0; i < 8; ++i) {
    t.entries[41 + i] = {DAMAGE_SINGLE, blaster[i], 1, 1};
    t.entries[49 + i] = {DAMAGE_SINGLE, doubleBarrel[i], 1, 1};
  }
  // The hero's ground splats: a weak burn every frame a moby stands in one, and the poison a
  // hurting touch leaves.
  t.entries[242] = {DAMAGE_CONTINUOUS, 6, 5, 0};
  t.entries[243] = {DAMAGE_CONTINUOUS, 3, 5, 0};
  // The VeruvEvizez beam by level index, per second (it hurts every frame): the default beam at
  // 109 + level, the piercing beam at 125 + level, the contact sphere and side rays at 133 + level.
  const float beam[8] = {150, 215, 305, 400, 520, 685, 890, 1100};
  const float pierce[8] = {187.5f, 268.75f, 381.25f, 500, 650, 856.25f, 1112.5f, 1375};
  for (int i = 0; i < 8; ++i) {
    t.entries[109 + i] = {DAMAGE_CONTINUOUS, beam[i], 1, 3};
    t.entries[125 + i] = {DAMAGE_CONTINUOUS, pierce[i], 11, 3};
    t.entries[133 + i] = {DAMAGE_CONTINUOUS, beam[i] / 3.0f, 1, 3};
  }
  // A laser bolt: one hit where it stops.
  t.entries[117] = {DAMAGE_SINGLE, 20.0f, 1, 2};
  return t;
}

DamageTable s_table = MakeTable();
bool s_initialised = false;

struct TableInit {
  TableInit() { DAMAGE_InitTable(); }
} s_tableInit;

}  // namespace

const float& DAMAGE_Base = s_table.base;

const DamageEntry* DAMAGE_GetEntry(int32_t entry) {
  return entry >= 0 && entry < DAMAGE_ENTRY_COUNT ? &s_table.entries[entry] : nullptr;
}

void DAMAGE_InitTable() {
  if (s_initialised) return;
  s_initialised = true;
  for (DamageEntry& e : s_table.entries) {
    if (e.mode == DAMAGE_CONTINUOUS) e.amount = s_table.base * e.amount;
  }
}

uint32_t DAMAGE_ApplyInSphere(const VEC3* centre, int32_t entry, Moby* source, Player* hero, int32_t weapon,
                              uint32_t mask, int32_t value, int32_t classMask, float radius) {
  const DamageEntry* e = DAMAGE_GetEntry(entry);
  if (!e) return 0;
  Moby* found[kMaxVictims];
  const int32_t count = COLL_GatherMobysTouchingSphere(found, kMaxVictims, centre, uint16_t(mask), uint16_t(value),
                                                       uint32_t(classMask), 1, radius);
  for (int32_t i = 0; i < count; ++i) {
    Moby* m = found[i];
    if (m == source || !m->type || !m->type->damage) continue;
    if (MOTION_IsClass(m)) {
      const uint32_t word = m->privateData ? *static_cast<const uint32_t*>(m->privateData) : 0;
      if (PLAYER_ReturnZero(word, source) == 0) continue;
    }
    const VEC3 pos{m->matrix.m[12], m->matrix.m[13], m->matrix.m[14]};
    VEC3 d{pos.x - centre->x, pos.y - centre->y, pos.z - centre->z};
    const float lenSq = d.x * d.x + d.y * d.y + d.z * d.z;
    if (lenSq < kZeroSq) {
      d = {m->matrix.m[8], m->matrix.m[9], m->matrix.m[10]};
    } else {
      const float inv = 1.0f / std::sqrt(lenSq);
      d = {d.x * inv, d.y * inv, d.z * inv};
    }
    const VEC4 point{pos.x, pos.y, pos.z, 1.0f};
    const VEC4 direction{d.x, d.y, d.z, 0.0f};
    const float amount = e->mode == DAMAGE_HALF_OVER_AREA ? e->amount * 0.5f : e->amount;
    const int32_t result = m->type->damage(m, e->kind, e->grade, &point, &direction, source, amount);
    if (hero && weapon != 0) WEAPON_GiveKillExperience(hero, weapon, m, result);
  }
  return uint32_t(count);
}
