/*
 * Looks up enemy health and damage in a constant table, reading the game mode afresh on each call.
 */
#include "CORE/enemy_tier.h"

#include "CORE/gamestate_accessors.h"

// Only the level this build plays has values; the other rows stay 0.
const EnemyTierRow EnemyTierTable[10] = {
    {}, {}, {}, {}, {},
    {{{10.0f, 32.0f, 64.0f, 0.0f}, {97.0f, 388.0f, 582.0f, 0.0f}},
     {{7.0f, 12.0f, 15.0f, 0.0f}, {82.7f, 137.8f, 206.7f, 0.0f}}},
    {}, {}, {}, {},
};

namespace {
const EnemyTierRow& Row() { return EnemyTierTable[LEVEL_Number - 1]; }
int32_t Mode() { return GS_IsChallengeMode() ? 1 : 0; }
// Clamps to 0..3, so -1 reads tier 0 and 7 reads tier 3, whose values are 0 even in level 6's row.
int32_t Tier(int32_t tier) { return tier < 0 ? 0 : tier > 3 ? 3 : tier; }
}  // namespace

float ENEMY_TierHealth(int32_t tier) { return Row().health[Mode()][Tier(tier)]; }
float ENEMY_TierDamage(int32_t tier) { return Row().damage[Mode()][Tier(tier)]; }
