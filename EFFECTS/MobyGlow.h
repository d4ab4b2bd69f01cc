// Moby tints: colours added to a moby for the current frame (a hit flash, a pulse) and the glow
// ramps, which fade a moby's tint from neutral to a colour, hold it and fade it back over real
// seconds. The moby renderer reads the tint from the moby's colour word and its FADE and ADDITIVE
// flags.
#pragma once
#include <cstdint>

#include "ENGINE/anim_types.h"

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

// ---- The glow on a moby: camera-facing sprites along the bones of its skeleton ----

struct MobyGlowDesc {
  uint32_t spritesPerFrame;
  float minSize, maxSize;
  uint32_t colour;  // ABGR
  uint32_t unusedA, unusedB;
  float unusedC, unusedD;
  const uint32_t* excludedJoints;
  uint32_t excludedCount;
};
static_assert(sizeof(MobyGlowDesc) == 40);

struct MobyGlowEntry {
  Moby* moby;  // null: a free slot
  ANIM_MobyHook savedHook;
  const MobyGlowDesc* desc;
  const uint8_t* jointMask;  // a byte a joint, 0 = none on it; null = every joint
};
static_assert(sizeof(MobyGlowEntry) == 16);

// The hero's glow: 110 sprites of 0.3 to 0.35, joints 0 and 1 left bare.
extern const MobyGlowDesc MobyGlow_HeroDesc;

// Starts a glow; a moby already glowing takes the new description and mask in its own slot.
void MobyGlow_Start(Moby* moby, const MobyGlowDesc* desc, const uint8_t* jointMask);
// 0 when the moby has no glow; else removes it and gives 1.
int32_t MobyGlow_Stop(Moby* moby);
void MobyGlow_Init();
MobyGlowEntry* MobyGlow_Find(const Moby* moby);
ANIM_MobyHook MobyGlow_GetSavedHook(const Moby* moby);
void MobyGlow_SetSavedHook(Moby* moby, ANIM_MobyHook hook);
void MobyGlow_DrawHook(Moby* moby);
int32_t MobyGlow_Count();
// The glow's draw key (its texture bits set at the first start).
uint32_t MobyGlow_DrawKey();
// Back to the state of a freshly loaded module.
void MobyGlow_ModuleReset();
// At level load: the sines and cosines of 0, 30, ... 330 degrees.
void GLOW_SinCosTable();
extern float GLOW_Sin[12], GLOW_Cos[12];
