#include "ENGINE/damage.h"

#include <cmath>

#include "CORE/Player/player.h"
#include "SHARED/maths.h"
#include "ENGINE/coll_query.h"
#include "ENGINE/moby.h"
#include "ENGINE/motion.h"

namespace {

constexpr int32_t kMaxVictims = 16;
constexpr float kZeroSq = 2.3841858e-7f;

// The damage table. The rows 0 to 18, the acid glove's 19 and 20, the agents weapon's 21 to 40,
// the Blaster's 41 to 56, the guns' rows below, the stream weapons' 65 to 83 and 251, the shock
// rocket's 85 to 108, the VeruvEvizez's 109 to 116 and 125 to 140, the hive mine's 141 to 157 and
// the electroshock waves' 245 and 254 to 256 are the ones the game's weapons and enemies are known
// to rely on; every other row given here is this build's own tuning data, and the rest do no
// damage. Continuous rows are written here as per-second amounts; DAMAGE_InitTable turns them into
// per-frame amounts.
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
  // The acid epoxy: kind 6 holds its victim in place, kind 7 lets it go.
  t.entries[19] = {DAMAGE_SINGLE, 0, 6, 0};
  t.entries[20] = {DAMAGE_SINGLE, 0, 7, 0};
  t.entries[21] = t.entries[22] = {DAMAGE_SINGLE, 2, 2, 1};
  // The agents weapon's drones: grenades 23 and 24, lasers 25 to 30, rockets 31 to 35 and the
  // self-destruct 36 to 40.
  const float agents[18] = {3.5f, 5, 1.5f, 3, 10, 15, 28, 50, 4.5f, 7.5f, 11.5f, 21, 37.5f, 12, 96, 136, 232, 398};
  for (int i = 0; i < 18; ++i) t.entries[23 + i] = {DAMAGE_SINGLE, agents[i], 0, i < 13 ? 1 : 2};
  // The Blaster's shots by level index: 41 + level, and 49 + level with the double barrel.
  const float blaster[8] = {1.0f, 3.0f, 5.0f, 4.0f, 13.0f, 18.5f, 26.5f, 44.0f};
  const float doubleBarrel[8] = {1.25f, 3.75f, 6.25f, 5.0f, 15.0f, 21.0f, 30.0f, 50.5f};
  for (int i = 0; i < 8; ++i) {
    t.entries[41 + i] = {DAMAGE_SINGLE, blaster[i], 1, 1};
    t.entries[49 + i] = {DAMAGE_SINGLE, doubleBarrel[i], 1, 1};
  }
  // The hive mine's bees by level index: the strike (141 + level) and the poison an upgraded
  // weapon leaves (149 + level, its amount the poison's); the mine's burst (157).
  const float bee[8] = {9.6f, 19.2f, 28.8f, 38.4f, 72.0f, 118.0f, 190.0f, 275.0f};
  for (int i = 0; i < 8; ++i) {
    t.entries[141 + i] = {DAMAGE_SINGLE, bee[i], 1, 1};
    t.entries[149 + i] = {DAMAGE_CONTINUOUS, 0, 0, 0};
  }
  t.entries[157] = {DAMAGE_SINGLE, 1200, 0, 3};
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
  // The vacuum cannon's comets by weapon level: a direct hit (182 + level), a hit after a bounce
  // (190 + level, three quarters of it), the area blast from level 3 (198 + level, half over its
  // area), the capture notice (206: kind 10, no damage) and the burn a hit leaves from level 1
  // (207 + level, per second). The shield caster's bubble: its touch from level 1 (215 + level,
  // per second) and its bolt from level 3 (223 + level).
  const float comet[8] = {10, 15, 20, 30, 45, 60, 80, 110};
  const float cometBlast[8] = {0, 0, 0, 40, 60, 80, 100, 140};
  const float cometBurn[8] = {0, 3, 4, 5, 6, 8, 10, 12};
  const float shieldTouch[8] = {0, 6, 6, 6, 12, 18, 24, 30};
  const float shieldBolt[8] = {0, 0, 0, 40, 50, 100, 150, 200};
  for (int i = 0; i < 8; ++i) {
    t.entries[182 + i] = {DAMAGE_SINGLE, comet[i], 1, 2};
    t.entries[190 + i] = {DAMAGE_SINGLE, comet[i] * 0.75f, 1, 2};
    t.entries[198 + i] = {DAMAGE_HALF_OVER_AREA, cometBlast[i], 3, 2};
    t.entries[207 + i] = {DAMAGE_CONTINUOUS, cometBurn[i], 5, 0};
    t.entries[215 + i] = {DAMAGE_CONTINUOUS, shieldTouch[i], 1, 0};
    t.entries[223 + i] = {DAMAGE_SINGLE, shieldBolt[i], 1, 2};
  }
  t.entries[206] = {DAMAGE_SINGLE, 0.0f, 10, 1};
  // The guns: the scatter gun's volley by level index (57 + level), the crossbow's direct hits in
  // free control (158 + level, times the zoom stage's factor) and out of it (166 + level) and its
  // blasts (174 + level), the Barrage rockets' contacts (231 + level) and splash (235 + level) and
  // the upgraded Barrage's blast (239).
  const float scatter[8] = {4.0f, 8.0f, 12.0f, 16.0f, 38.0f, 66.0f, 90.0f, 134.0f};
  const float crossbowZoomed[8] = {21.0f, 32.0f, 43.0f, 54.0f, 76.0f, 110.0f, 155.0f, 240.0f};
  const float crossbow[8] = {32.0f, 48.0f, 64.0f, 80.0f, 114.0f, 165.0f, 232.5f, 360.0f};
  const float crossbowBlast[8] = {10.5f, 16.0f, 21.5f, 26.0f, 76.0f, 110.0f, 155.0f, 240.0f};
  for (int i = 0; i < 8; ++i) {
    t.entries[57 + i] = {DAMAGE_SINGLE, scatter[i], 1, i < 3 ? 2 : 3};
    t.entries[158 + i] = {DAMAGE_SINGLE, crossbowZoomed[i], 1, 3};
    t.entries[166 + i] = {DAMAGE_SINGLE, crossbow[i], 1, 3};
    t.entries[174 + i] = {DAMAGE_SINGLE, crossbowBlast[i], 0, 2};
  }
  const float rocket[4] = {75.0f, 105.0f, 150.0f, 220.0f};
  for (int i = 0; i < 4; ++i) {
    t.entries[231 + i] = {DAMAGE_SINGLE, rocket[i], 1, 3};
    t.entries[235 + i] = {DAMAGE_SINGLE, rocket[i], 0, 3};
  }
  t.entries[239] = {DAMAGE_SINGLE, 800.0f, 11, 3};
  // The shock rocket by level: an arc's strike (85 + level), a direct hit (93 + level) and the ball
  // that mod 19 leaves on a struck enemy (101 + level).
  const float shockArc[8] = {24, 32, 45, 60, 85, 120, 170, 250};
  const float shockHit[8] = {48, 32, 45, 60, 85, 120, 170, 250};
  const float shockBall[8] = {3.6f, 4.8f, 6, 7.5f, 10.5f, 15, 22, 33};
  for (int i = 0; i < 8; ++i) {
    t.entries[85 + i] = {DAMAGE_SINGLE, shockArc[i], 0, 1};
    t.entries[93 + i] = {DAMAGE_SINGLE, shockHit[i], 1, 2};
    t.entries[101 + i] = {DAMAGE_SINGLE, shockBall[i], 0, 0};
  }
  // The electroshock waves: the slam's ring (245) and the beacon's damaging ring (254) strike once;
  // its burning (255) and poisoning (256) rings hurt every frame.
  t.entries[245] = {DAMAGE_SINGLE, 96, 0, 2};
  t.entries[254] = {DAMAGE_SINGLE, 64, 0, 2};
  t.entries[255] = {DAMAGE_CONTINUOUS, 40, 0, 0};
  t.entries[256] = {DAMAGE_CONTINUOUS, 12, 0, 0};
  // The stream weapons: the flame by level index (65 + level) and the burning it leaves (73 +
  // level), the Spitfire's blast from the flamethrower (81) and from the wrench (251) with the burn
  // of what it strikes (82), and the Bovinator's strike (83).
  const float flame[8] = {16, 24, 32, 64, 140, 210, 300, 500};
  const float burn[8] = {3, 6, 10, 16, 40, 55, 80, 140};
  for (int i = 0; i < 8; ++i) {
    t.entries[65 + i] = {DAMAGE_CONTINUOUS, flame[i], 0, i < 3 ? 1 : 2};
    t.entries[73 + i] = {DAMAGE_CONTINUOUS, burn[i], 0, 0};
  }
  t.entries[81] = {DAMAGE_SINGLE, 70.0f, 1, 3};
  t.entries[82] = {DAMAGE_CONTINUOUS, 30.0f, 0, 0};
  t.entries[83] = {DAMAGE_SINGLE, 0.0f, 10, 1};
  t.entries[251] = {DAMAGE_SINGLE, 200.0f, 0, 3};
  // The wrench's armor sets: the set-1 flame (240) and slam (241), the set-5 charged hit (246),
  // its blast (247) and flame (248), the ice's frozen (249) and released (250) messages, the napalm's
  // burn (252) and flame (253), the set-13 flame (257) and poison (258).
  t.entries[240] = {DAMAGE_CONTINUOUS, 4, 0, 0};
  t.entries[241] = {DAMAGE_SINGLE, 8, 0, 2};
  t.entries[246] = {DAMAGE_SINGLE, 100, 2, 3};
  t.entries[247] = {DAMAGE_SINGLE, 60, 0, 3};
  t.entries[248] = {DAMAGE_CONTINUOUS, 40, 0, 0};
  t.entries[249] = {DAMAGE_SINGLE, 0, 6, 0};
  t.entries[250] = {DAMAGE_SINGLE, 0, 7, 0};
  t.entries[252] = {DAMAGE_CONTINUOUS, 28, 0, 0};
  t.entries[253] = {DAMAGE_CONTINUOUS, 24, 0, 0};
  t.entries[257] = {DAMAGE_CONTINUOUS, 40, 0, 0};
  t.entries[258] = {DAMAGE_CONTINUOUS, 120, 0, 0};
  // A MutantCow's explosion.
  t.entries[84] = {DAMAGE_SINGLE, 12.0f, 0, 3};
  // A crystal ground shard's touch, twice a frame at most while an enemy stands in it.
  t.entries[244] = {DAMAGE_SINGLE, 1.0f, 1, 1};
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
