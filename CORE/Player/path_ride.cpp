/*
 * Defines the two path-ride globals and restores their unset values.
 */
#include "CORE/Player/path_ride.h"

int32_t SLIDE_RideParticleClass = -1;
GDE_Sound* SLIDE_RideSound = nullptr;

void SLIDE_ResetRideGlobals() {
  SLIDE_RideParticleClass = -1;
  SLIDE_RideSound = nullptr;
}
