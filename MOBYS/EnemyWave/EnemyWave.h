// The enemy wave: an invisible moby that holds back up to 12 placed mobys until its start
// conditions hold (a moby's end, the hero in a volume, a previous wave), then releases them all
// at once or one at a time after random delays, counts their deaths and removes itself when all
// are gone. It can also wait until the controller its members will join has room for them.
#pragma once
#include <cstddef>
#include <cstdint>

#include "ENGINE/moby.h"

// Level data: "MobyLink destroyedMoby; ... u8 pad[ 9 ];".
struct EnemyWavePvars {
  MobyLink destroyedMoby;
  TriggerLink trigger;
  MobyLink previousWave;
  float timer;
  float delayRandMax;
  MobyLink enemyControllerToCheck;
  uint8_t mobyToCheckState;
  Toggle prevWaveDestroyed;
  uint8_t enemyInControllerCount;
  uint8_t pad[9];
};
static_assert(sizeof(EnemyWavePvars) == 36);
static_assert(offsetof(EnemyWavePvars, mobyToCheckState) == 24 && offsetof(EnemyWavePvars, enemyInControllerCount) == 26);

typedef void (*EnemyWaveRelease)(Moby* member);
enum { ENEMYWAVE_SLOTS = 12 };

// The private block (104 bytes), cleared by the fix-links hook.
struct EnemyWaveState {
  Moby* members[ENEMYWAVE_SLOTS];
  EnemyWaveRelease releaseCallbacks[ENEMYWAVE_SLOTS];
  uint8_t memberCount;
  uint8_t reserved;
  uint16_t destroyedSet;  // bit per member slot
  uint16_t releasedSet;
  uint8_t previousDone;
  uint8_t releasedCount;
};
static_assert(sizeof(EnemyWaveState) == 104);

enum : uint8_t {
  ENEMYWAVE_WAITING = 0, ENEMYWAVE_TIMER = 1, ENEMYWAVE_RELEASING = 2, ENEMYWAVE_RELEASED = 3, ENEMYWAVE_HELD = 4,
};
// Member flags while a wave holds it.
enum : uint32_t { ENEMYWAVE_HELD_FLAGS = 0x10 | 0x20 | 0x400 };

extern const MobyClass EnemyWave_Class;

int32_t EnemyWave_Init(Moby* wave);
void EnemyWave_Destroy(Moby* wave);
void EnemyWave_Update(Moby* wave, float dt);
void EnemyWave_FixLinks(Moby* wave);

// Holds the moby until the wave releases it; 0 (with the warning) when the wave is full.
int32_t EnemyWave_AddMoby(Moby* wave, Moby* moby, EnemyWaveRelease release);
// The contract of an enemy's Init for its enemyWave link: 1 when the wave now holds the enemy;
// 0 when there is no link, the wave is full, or the link names no wave (then the release
// callback has run at once).
int32_t EnemyWave_Setup(Moby* enemy, MobyLink* link, EnemyWaveRelease release);
void EnemyWave_Start(Moby* wave);
void EnemyWave_ReleaseAll(Moby* wave);
