// Moby tints: colours added to a moby for the current frame (a hit flash, a pulse) and the glow
// ramps, which fade a moby's tint from neutral to a colour, hold it and fade it back over real
// seconds. The moby renderer reads the tint from the moby's colour word and its FADE and ADDITIVE
// flags.
#pragma once
#include <cstdint>

struct Moby;

// Tints the moby for the current frame. Mode 0 sets the FADE flag, bit 0 of the mode the
// ADDITIVE flag. The first tint of a frame sets the colour word; later ones add to it byte by
// byte with saturation, unless the moby's tint replaces (replace with mode 0, or any mode at the
// first tint). At most 16 mobys are tinted in one frame; a 17th is ignored.
void MOBY_FlashColour(Moby* moby, uint32_t colour, uint8_t replace, uint8_t mode);
// Once a frame, before anything tints: every moby tinted in the last frame goes back to neutral.
// A second call in the same frame does nothing.
void MOBY_FlashReset();

// The three preset ramps (kinds 0 to 2): fade-in, hold and fade-out rates per second.
extern const float GLOW_PresetRates[3][3];

// Appends a ramp {moby, neutral white or (black) opaque black, hold colour, rates} while fewer
// than 16 ramps run. A black ramp's tint replaces the frame's other tints.
void GLOW_Add(Moby* moby, uint32_t colour, const float* rates, uint8_t black);
// GLOW_Add with the rates of preset kind 0, 1 or 2; any other kind adds nothing.
void GLOW_AddPreset(Moby* moby, uint32_t colour, int32_t kind, uint8_t black);
// 1 when a ramp tints the moby.
int32_t GLOW_HasEntry(const Moby* moby);
// The moby's first ramp ends (it is removed at the next prune).
void GLOW_End(const Moby* moby);
// Copies every ramp of `from`, phase and state included, to new ramps of `to` while there is
// room; only when 1 to 15 ramps run.
void GLOW_CopyEntries(Moby* to, const Moby* from);
// Once a frame, before GLOW_Update: removes ended ramps and those of mobys that are gone, dying
// or inactive.
void GLOW_Prune();
// Once a frame: steps every ramp by the real length of the last frame and tints its moby.
void GLOW_Update();
// The number of running ramps (for the level's diagnostics and tests).
int32_t GLOW_Count();
// Empties both lists (module start and level load).
void GLOW_ResetAll();
