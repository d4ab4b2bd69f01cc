// The cows the Bovinator leaves where an enemy stood. Below weapon level 3 a MutantCow grazes,
// wanders and hops about for a few seconds; from level 1 it also draws the enemies away from the
// hero and blows up (dropping its bell) when an enemy comes close. From level 3 a MutantMadCow
// charges the nearest enemy it sees and explodes against it, turning the enemies caught in the
// blast into cows in their turn. Both ride the moving platforms they stand on.
#pragma once
#include <cstddef>
#include <cstdint>

#include "CORE/behaviors/jumpmove.h"
#include "ENGINE/grid.h"
#include "ENGINE/moby.h"
#include "SHARED/maths.h"

struct Player;

constexpr Signature MUTANTCOW_SIG = 0x9412C3E8;     // "MutantCow"
constexpr Signature MUTANTMADCOW_SIG = 0x7C7A2E3F;  // "MutantMadCow"
constexpr uint32_t MUTANTCOW_PRIVATE_SIZE = 224;

enum : uint8_t {
  MUTANT_IDLE = 1, MUTANT_WALK = 2, MUTANT_GRAZE = 3, MUTANT_CHARGE = 4, MUTANT_END = 5, MUTANT_EXPLODE = 6,
  MUTANT_FADE = 7,
};

struct MutantCowState {
  Player* owner;  // the Bovinator's holder; null when the source had none
  GridNode grid;
  JumpMoveState move;
  VEC3 walkTarget;
  uint32_t level;
  Moby* chargeTarget;  // MutantMadCow
  Moby* platform;      // ridden, or null
  MATRIX34 platformMatrix;  // when last seen
  MATRIX34 onPlatform;      // the cow's matrix relative to the platform
  uint8_t decoyReady, bellDropped;  // MutantCow
};
static_assert(sizeof(MutantCowState) <= MUTANTCOW_PRIVATE_SIZE);

// A movement record: the jump mover's parameters (the cow type ignored by it) and the animation.
struct MutantMovement {
  JumpMoveParams params;
  int32_t animation;
};
static_assert(sizeof(MutantMovement) == 64);
extern const MutantMovement MUTANT_Movement[3];

extern const MobyClass MutantCow_Class;
extern const MobyClass MutantMadCow_Class;

// The cow that replaces the victim: a MutantCow below level 3, else a MutantMadCow; one retry as a
// level-1 MutantCow when none is free. Null when no cow could be made.
Moby* MutantShared_Update(Moby* source, Moby* victim, int32_t level, int32_t retry);
void MutantShared_Hop(Moby* cow, int32_t state);
int32_t MutantShared_Move(Moby* cow, const VEC3* target, int32_t record);
Moby* MutantShared_FindTarget(Moby* cow, bool needSight, float radius);
int32_t MutantShared_Handler(Moby* cow, int32_t kind, int32_t index, const VEC4* position, const VEC4* direction,
                             Moby* source, float amount);
void MutantShared_Ride(Moby* cow);
void MutantCow_DropBell(Moby* cow);
void MutantCow_Explode(Moby* cow, float radius);
void MutantMadCow_Explode(Moby* cow);
void MutantMadCow_Blast(Moby* cow, float radius);
bool MutantMadCow_IsTargetGone(const Moby* target);

int32_t MutantCow_Init(Moby* cow);
void MutantCow_Destroy(Moby* cow);
void MutantCow_Update(Moby* cow, float dt);
void MutantCow_TypeLoad(MobyType* type);
int32_t MutantMadCow_Init(Moby* cow);
void MutantMadCow_Destroy(Moby* cow);
void MutantMadCow_Update(Moby* cow, float dt);
void MutantMadCow_TypeLoad(MobyType* type);
