/*
 * Computes one step of a green pulse from a phase that the caller keeps between calls.
 */
#include "CORE/Player/altchar_colour.h"

void ALTCHAR_PulseColour(uint32_t* colour, float* phase, float step) {
  const float p = *phase;
  // Phase 1.5 gives 0.5 here, so green comes out at 156.
  const float rise = p < 1.0f ? p : 2.0f - p;
  *colour = 0xFF000000u | (uint32_t(int32_t(112.0f + (200.0f - 112.0f) * 2.0f / 2.0f * rise)) << 8);
  *phase = p + step;
  if (*phase >= 2.0f) *phase -= 2.0f;
}
