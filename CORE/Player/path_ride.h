// What the hero's path-ride mode shares with the slide objects that hand it a path: the strip
// particle class of its trail (-1 until a slide registers it) and the sound it plays while riding.
#pragma once
#include <cstdint>

struct GDE_Sound;

extern int32_t SLIDE_RideParticleClass;
extern GDE_Sound* SLIDE_RideSound;

// Back to the state of a freshly loaded module.
void SLIDE_ResetRideGlobals();
