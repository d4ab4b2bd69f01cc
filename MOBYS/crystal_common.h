// What the wrench's crystals share: the gravity crystal and the crystal ground shards stand on
// the floor with a heading of their own, ride a moving platform they were raised on, grow by
// rescaling their matrix rows and break into debris chips with a shatter sound.
#pragma once
#include <cstdint>

#include "EFFECTS/weaponfx_types.h"
#include "ENGINE/grid.h"
#include "ENGINE/moby.h"
#include "SHARED/maths.h"

struct CrystalRide {
  Moby* platform;           // null: the world
  MATRIX34 platformMatrix;  // as last followed
  MATRIX34 relative;        // the crystal in the platform's frame, fixed at spawn
};

// Rows: world up x direction (normalised when long enough), direction x row 0, the direction.
void CRYSTAL_Frame(MATRIX4* out, const VEC3* position, const VEC3* direction);
// Rides the moby only when it is a moving platform with unscaled rows.
void CRYSTAL_Attach(CrystalRide* ride, const Moby* crystal, Moby* platform);
enum { CRYSTAL_STILL = 0, CRYSTAL_MOVED = 1, CRYSTAL_LOST = -1 };
// Follows the platform; CRYSTAL_LOST when it has gone (inactive, dying or no longer updated).
int32_t CRYSTAL_Follow(CrystalRide* ride, Moby* crystal);
// A frame of life: the timer counts down and the platform is followed; a crystal whose life ran
// out or whose platform went is destroyed (CRYSTAL_LOST: not to be touched again).
int32_t CRYSTAL_Live(CrystalRide* ride, Moby* crystal);
// Rows 2, 1 and 0 normalised and scaled by size; a row too short is left.
void CRYSTAL_ScaleRows(Moby* crystal, float size);
// (Re-)links the grid entry at the crystal's bounds with its standard flags; unlinks without one.
void CRYSTAL_Link(GridNode* node, Moby* crystal);
// The shatter: shared weapon sound 6 and three bursts of chips over the crystal's height.
void CRYSTAL_Shatter(Moby* crystal, int32_t debrisClass, const FX_DebrisParams* params, int32_t chips);
// The debris class both crystal types share, registered at their type load.
int32_t CRYSTAL_RegisterDebris();
// Plays the sound at the moby with its own volume, ranges and pitch; nothing without one.
struct GDE_Sound;
void CRYSTAL_Play(Moby* moby, GDE_Sound* sound);
