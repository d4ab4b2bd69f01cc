// Empty functions of the level objects, for the calls made before those types are built.
#pragma once
#include <cstdint>

#include "SHARED/maths.h"

void CowBell_ResetCount();

struct Moby;

// The ride object of level 23: the death trigger ends a ride with its fifth kind.
void RIDE_ForceKind5();
// Level objects and weapon types the hero calls: splashes and the swarm counter.
struct VEC3;
void Splash_Spawn(const VEC3* at, const VEC3* up, float speed, float size, float angleA, float angleB);
// (Re)starts a reserved splash at the point, thrown along the normal.
void Splash_Start(Moby* splash, const VEC3* position, const VEC3* normal, uint8_t follow, float radius, float speed,
                  float angleMin, float angleMax);
struct Player;

// The cows: the Bovinator's changed enemy becomes a MutantCow (level below 3) or a MutantMadCow;
// gives the cow, null until the cows are built.
Moby* MutantShared_Update(Moby* striker, Moby* victim, int32_t level, int32_t retry);

// The crystals of the wrench's armor sets: a ground shard growing along the direction and the
// gravity crystal that pulls in shots; null until they are built.
Moby* CrystalGroundShard_Spawn(Player* owner, const VEC3* position, const VEC3* direction, Moby* platform,
                               uint32_t delay, float life, float growth);
Moby* GravityCrystal_Spawn(Player* owner, const VEC3* position, Moby* platform);

// The vendor screen: whether it also lists weapons the hero does not own.
void SCRNVENDOR_SetSellWeapons(int32_t flag);
