// The VacuumCannon's suction tube: seven rings in a springy chain that trails from the muzzle and
// bends toward the target, pulsing, with a scrolling tube texture, flat ripples in the first six
// rings and twenty swirl sprites spiralling along the tube into the muzzle. The weapon keeps the
// state in its private block, starts it once and draws it every frame, which also advances it.
#pragma once
#include <cstdint>

#include "SHARED/maths.h"

struct Moby;

enum { VACUUMFX_RINGS = 7, VACUUMFX_SWIRLS = 20, VACUUMFX_TUBE_VERTICES = 182 };

struct VacuumCannonRing {
  VEC3 position;
  VEC3 velocity;
  float radius;
  float pulse;  // 0 to 1
  uint32_t colour;
};
static_assert(sizeof(VacuumCannonRing) == 36);

struct VacuumCannonSwirl {
  int32_t ring;
  float angle;     // radians about the tube
  float progress;  // 0 to 1 toward the previous ring or the muzzle
  uint32_t key;
  float size;
  uint32_t colour;
};
static_assert(sizeof(VacuumCannonSwirl) == 24);

struct VacuumCannonFxState {
  Moby* owner;  // the weapon; the first word of its private block is the owning Player
  float phaseAround, phaseAlong;  // texture phases, 0 to 1
  VacuumCannonRing rings[VACUUMFX_RINGS];
  VacuumCannonSwirl swirls[VACUUMFX_SWIRLS];
};

// The module's tuning (the reciprocals are made by VacuumCannonFx_StaticInit).
struct VacuumCannonFxTuning {
  VEC3 mouth;  // the cannon's muzzle in its model space
  float muzzleRadius, muzzleRadiusInv;
  float ringRadius[VACUUMFX_RINGS];
  float spacing[VACUUMFX_RINGS];  // to the previous ring, or for ring 0 to the muzzle
  float spacingInv[VACUUMFX_RINGS];
  uint32_t tubeKey, rippleKey, swirlKeyA, swirlKeyB;  // texture bits: level slots until Init
};
extern VacuumCannonFxTuning VacuumCannonFx_Tuning;

// The four keys' textures from the level's texture slots; at the owner's type load.
void VacuumCannonFx_Init();
void VacuumCannonFx_StaticInit();
// Lays the rings out straight from the muzzle, back along the moby's row 1, and restarts every
// swirl on a random ring.
void VacuumCannonFx_Update(Moby* moby, VacuumCannonFxState* state);
// Advances and draws the tube toward the target (or along the owner's look without one).
void VacuumCannonFx_Draw(VacuumCannonFxState* state, const VEC3* muzzle, Moby* target);

void VacuumCannonFx_StepRings(VacuumCannonFxState* state, const VEC3* muzzle, Moby* target);
void VacuumCannonFx_SpringRing(VacuumCannonRing* ring, const VEC3* goal, const VEC3* carried);
void VacuumCannonFx_ConstrainRing(VacuumCannonRing* ring, const VEC3* previous, float spacing);
void VacuumCannonFx_ResetSwirl(VacuumCannonSwirl* swirl, bool randomRing);
void VacuumCannonFx_StepSwirls(VacuumCannonFxState* state, const VEC3* muzzle);
// A ring's radius at its pulse: tri then smoothstep, swelling it by up to 0.35.
float VacuumCannonFx_PulsedRadius(float radius, float pulse);
