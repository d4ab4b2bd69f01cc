// Empty functions of the level objects, for the calls made before those types are built.
#pragma once
#include <cstdint>

#include "SHARED/maths.h"

struct Moby;

// Level start: the level music's localised stream stops.
void LevelMusic_StopLocalized(int32_t flag);
// Plays a localised speech line of the level music by name.
void LevelMusic_PlayLocalized(const char* name);

// The ride object of level 23: the death trigger ends a ride with its fifth kind.
void RIDE_ForceKind5();
// The weapon type the hero calls: the swarm counter.
struct Player;

// The help moby the vendor starts when it sells weapon 24.
void CrateCrusherHelp_Spawn();
