// Per-level enemy strength: for each level (indexed by level number - 1) the health and the
// damage of the four enemy tiers, one row for the normal game and one for challenge mode. Tier 0
// is the robot head, tier 1 the medic, tier 2 the heavy torso; other enemies read these tiers too.
#pragma once
#include <cstdint>

// The level this build plays.
constexpr int32_t LEVEL_Number = 6;

struct EnemyTierRow {
  float health[2][4];  // [normal, challenge][tier]
  float damage[2][4];
};
static_assert(sizeof(EnemyTierRow) == 64);

extern const EnemyTierRow EnemyTierTable[10];

// Health and damage of a tier on this build's level in the current mode (GS_IsChallengeMode).
float ENEMY_TierHealth(int32_t tier);
float ENEMY_TierDamage(int32_t tier);
