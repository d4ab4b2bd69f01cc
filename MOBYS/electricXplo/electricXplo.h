// electricXplo: a short-lived electric burst of three jagged lightning bolts round a point, drawn
// as two layers of camera-facing ribbons (a thin white core and a wider blue glow) whose texture
// scrolls, with flash and ring particles at its birth and sparks toward the camera for its first
// frames. It lives about 13 frames and deals no damage: the weapon that spawns it does.
#pragma once
#include <cstdint>

#include "ENGINE/moby.h"

constexpr Signature ELECTRIC_XPLO_SIG = 0x1A4357EB;  // "ELECTRICXPLO"
constexpr int32_t ELECTRIC_XPLO_BOLTS = 3, ELECTRIC_XPLO_SEGMENTS = 4;

// The level's pvars of the type, used as the burst's working state.
struct electricXploPvars {
  float lengths[24];  // bolt b uses 6b to 6b + 3
  VEC3 normals[18];   // segment directions, likewise
  float timer;        // frames left
  int32_t scroll;     // texture scroll in 1/2048 units
};
static_assert(sizeof(electricXploPvars) == 320);

extern const MobyClass electricXplo_Class;

// A burst at the position; reports and gives null when the level has no instance to spare.
Moby* electricXplo_Spawn(const void* ignored, const VEC3* position);
// Registers the six particle classes, each only while it is not registered yet.
void electricXplo_LoadEffects();
// The six class ids (-1: not registered), for inspection.
const int32_t* electricXplo_ClassIds();
// Forgets the class ids (a new run of the module, and tests).
void electricXplo_ModuleReset();

int32_t electricXplo_Init(Moby* moby);
void electricXplo_Destroy(Moby* moby);
void electricXplo_Update(Moby* moby, float dt);
void electricXplo_BuildBolts(Moby* moby);
// Queues the two ribbon layers; false when the frame's scratch memory or queue is exhausted.
bool electricXplo_DrawBolts(Moby* moby);
