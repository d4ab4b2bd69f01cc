// The alternate character's colour pulse, which level objects use as well.
#pragma once
#include <cstdint>

// A triangle wave over two units of phase: writes a full-alpha colour whose green channel rises
// from 112 to 200 and falls back as the phase runs, then advances the phase by the step and wraps
// it at 2.
void ALTCHAR_PulseColour(uint32_t* colour, float* phase, float step);
