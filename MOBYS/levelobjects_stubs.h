// Empty functions of the level objects, for the calls made before those types are built.
#pragma once
#include <cstdint>

#include "SHARED/maths.h"

void CowBell_ResetCount();

// Sets or clears a flag bit of member slot `slot` of an owner moby's member records (an enemy
// controller's private data).
struct Moby;
void EnemyController_SetMemberFlag(Moby* owner, uint8_t slot, uint8_t bit, uint8_t on);

// Level start: the level music's localised stream stops.
void LevelMusic_StopLocalized(int32_t flag);

// Level objects and weapon types the hero calls: splashes, bolt collection, the wrench's
// throw test, the Tethershot's parameter and the swarm counter.
struct VEC3;
void Splash_Spawn(const VEC3* at, const VEC3* up, float speed, float size, float angleA, float angleB);
void BoltActor_SetCollectPoint2(VEC3 point);
void BoltActor_SetCollectRadius(float radius);
bool Wrench_CanThrow(Moby* wrench);
float Tethershot_GetParam(Moby* weapon);
struct Player;
void SwarmManager_ResetCount(Player* p);

// The agents of the agents glove: destroys every agent in the level.
void AgentController_DestroyAllAgents();
