// The ElectroshockWave: a flat ring of light that races outward along the ground from a point and
// fades. Kind 0 is the wrench slam's; kinds 1, 2 and 3 are the triple-wave beacon's. Kinds 0 and 1
// damage everything within a fixed radius once, when the wave starts; kind 2 sets on fire and
// kind 3 poisons every moby the growing ring passes over. The ring is drawn by nineteen ribbons,
// one per chord of a 19-sided polygon, each given a point at its chord's middle every frame.
#pragma once
#include <cstdint>

#include "EFFECTS/beams.h"
#include "ENGINE/moby.h"

constexpr Signature ELECTROSHOCK_WAVE_SIG = 0xEA0FA0A2;  // "ELECTROSHOCKWAVE"
constexpr int32_t ELECTROSHOCK_RIBBONS = 19;

// The type state byte: waiting for its delay, then started.
enum { ELECTROSHOCK_WAITING = 0, ELECTROSHOCK_STARTED = 1 };

struct ElectroshockWavePrivate {
  float radius;
  RibbonParams ribbonParams;  // shared by the 19 ribbons; its head alpha falls as the wave fades
  RibbonEmitter ribbons[ELECTROSHOCK_RIBBONS];
  float holdTime;  // seconds before the fade starts
  float fadeTime;  // seconds of fading left
  int32_t alphaStep;
  float delay;  // frames before the wave starts
  int32_t kind;
};

extern const MobyClass ElectroshockWave_Class;

// A wave of the kind (0 to 3) at the position, starting after delay frames; null when the level
// has no ElectroshockWave type or no free instance. The direction is not used.
Moby* ElectroshockWave_Spawn(const VEC3* position, const VEC3* direction, int32_t kind, uint32_t delay);

int32_t ElectroshockWave_Init(Moby* moby);
void ElectroshockWave_Destroy(Moby* moby);
void ElectroshockWave_Update(Moby* moby, float dt);
void ElectroshockWave_TypeLoad(MobyType* type);
// Kind 0 deals entry 245, kind 1 entry 254, to every moby within the radius (no kill experience).
void ElectroshockWave_Damage(Moby* wave, int32_t kind, float radius);
// Kind 2 burns, kind 3 poisons the mobys of the band between the two radii.

void ElectroshockWave_Ignite(Moby* wave, int32_t kind, float outer, float inner);
