// Empty functions of the level objects, for the calls made before those types are built.
#pragma once
#include <cstdint>

#include "SHARED/maths.h"

void CowBell_ResetCount();

struct Moby;

// Level start: the level music's localised stream stops.
void LevelMusic_StopLocalized(int32_t flag);
// Plays a localised speech line of the level music by name.
void LevelMusic_PlayLocalized(const char* name);

// The ride object of level 23: the death trigger ends a ride with its fifth kind.
void RIDE_ForceKind5();
// Level objects and weapon types the hero calls: splashes and the swarm counter.
struct VEC3;
void Splash_Spawn(const VEC3* at, const VEC3* up, float speed, float size, float angleA, float angleB);
// (Re)starts a reserved splash at the point, thrown along the normal.
void Splash_Start(Moby* splash, const VEC3* position, const VEC3* normal, uint8_t follow, float radius, float speed,
                  float angleMin, float angleMax);
struct Player;
void SwarmManager_ResetCount(Player* p);

// The agents of the agents glove: destroys every agent in the level.
void AgentController_DestroyAllAgents();

// The robot head of the boss fight: a head the spawner has just made sets off along its path.
struct TriggerVolume;
void TMRobotHeadC_StartFromSpawner(Moby* head, Moby* controller, TriggerVolume* detect, TriggerVolume* bounds,
                                   void* enterPath, bool fromCeiling);
