// The grind-rail lock: a puzzle the hero solves by riding the grind rails inside it. In the prompt
// area with the shrink ray owned, TRIANGLE hands the hero to its grind-lock states; once inside,
// the lock clears a linked group, fills the hero's health for the ride and releases the hero at
// the start matrix. The end area finishes the ride: the screen fades, the hero returns where it
// stood with its old health, and the lock is recorded as solved in the game state.
#pragma once
#include <cstddef>
#include <cstdint>

#include "ENGINE/grid_handle.h"
#include "ENGINE/moby.h"
#include "SHARED/maths.h"

struct GrindrailLockPvars {
  TriggerLink promptArea;  // required
  TriggerLink endArea;     // required
  MobyLink matrixMoby;     // the ride's start; required
  uint32_t lockID;         // 1 to 11 in the level data, 0 to 10 after Init: the bit in game flag 78
  MobyLink destroyMobys;   // an optional MobyGroup whose listed members go when the ride starts
  uint32_t pad[3];
};
static_assert(sizeof(GrindrailLockPvars) == 32 && offsetof(GrindrailLockPvars, destroyMobys) == 16);

enum : int32_t { GRINDLOCK_IDLE = 0, GRINDLOCK_ENTERING = 1, GRINDLOCK_RIDING = 2, GRINDLOCK_LEAVING = 3 };

struct GrindrailLockState {
  GridHandle head;
  MATRIX4 heroMatrix;  // where the hero stood before the ride
  float heroHealth;
  int32_t state;       // GRINDLOCK_*
  uint8_t locked;      // 1 until solved
  uint8_t pad[3];
  float exitTimer;     // frames
};
static_assert(sizeof(GrindrailLockState) == 88 && offsetof(GrindrailLockState, state) == 76);

constexpr uint32_t GRINDLOCK_FLAG = 78;
constexpr uint32_t GRINDLOCK_WEAPON = 20;
constexpr int32_t GRINDLOCK_TEXT_PROMPT = 429, GRINDLOCK_TEXT_NO_WEAPON = 431;
constexpr uint32_t GRINDLOCK_BUTTON = 0x1000;  // TRIANGLE

extern const MobyClass GrindrailLock_Class;

int32_t GrindrailLock_Init(Moby* lock);
void GrindrailLock_Destroy(Moby* lock);
void GrindrailLock_Update(Moby* lock, float dt);
int32_t GrindrailLock_GetTargetPoint(VEC3* out1, VEC3* out2, Moby* lock);
GrindrailLockState* GrindrailLock_State(Moby* lock);
void GrindrailLock_ReturnHero(Moby* lock);
// True while the lock is unsolved (the level's door keeps shut); a moby that is not a lock counts
// as locked.
bool GrindrailLock_IsLocked(Moby* lock);
