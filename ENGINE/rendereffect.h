// Screen effects over the finished 3-D picture: layer 12 over a small copy of the screen, the glow
// of what was drawn with the stencil mark (the recorded bloom on some levels, a small blurred
// picture elsewhere), the edge distortion, the overlay picture, a colour tint and, under two feature
// toggles, a full glow and an old-film look.
#pragma once
#include <cstdint>

enum {
  RENDEREFFECT_SINE_ENTRIES = 128,
  RENDEREFFECT_GRID_COLUMNS = 49,
  RENDEREFFECT_GRID_ROWS = 35,
  RENDEREFFECT_TOGGLE_FULL_GLOW = 13,
  RENDEREFFECT_TOGGLE_OLD_FILM = 5,
  RENDEREFFECT_OVERLAY_WIDTH = 128,
  RENDEREFFECT_OVERLAY_HEIGHT = 64,
};

extern uint8_t RENDEREFFECT_OverlayAlpha;
extern uint8_t RENDEREFFECT_TintOn;
extern uint32_t RENDEREFFECT_TintColour;
extern uint8_t RENDEREFFECT_GlowAlpha;
extern uint8_t RENDEREFFECT_GlowForce;
extern uint8_t RENDEREFFECT_DistortionOn;
extern uint8_t RENDEREFFECT_UseBloom;
extern uint8_t RENDEREFFECT_HeroShadow;  // render the hero into the shadow target
extern float RENDEREFFECT_Time;

void RENDEREFFECT_InitDistortion();
void RENDEREFFECT_SelectForLevel();
// The choice for one level number: the recorded bloom on levels 1, 2, 4, 8, 10, 22 and 23.
void RENDEREFFECT_SelectForLevelNumber(int32_t level);
void RENDEREFFECT_HeroShadowOn(int32_t on);
void RENDEREFFECT_Update(float dt);
void RENDEREFFECT_DrawGlow(uint8_t alpha, uint8_t force);
void RENDEREFFECT_DrawDistortion(float time);
void RENDEREFFECT_DrawTint(uint32_t colour);
void RENDEREFFECT_DrawOverlay(uint8_t alpha);
void RENDEREFFECT_SaveParams();
void RENDEREFFECT_RestoreParams();
void RENDEREFFECT_ClearParams();
// Builds the two bloom recordings; false (after one report) when the pool cannot hold them.
bool RENDEREFFECT_BuildBloom();
// Forgets the tables and recordings (tests, the next run).
void RENDEREFFECT_Reset();

// Tables, for tests.
float RENDEREFFECT_Sin(float angle);
float RENDEREFFECT_Cos(float angle);
uint8_t RENDEREFFECT_Falloff(uint32_t column, uint32_t row);
// The alpha nibble of a distortion vertex for falloff f.
uint32_t RENDEREFFECT_AlphaNibble(uint32_t falloff);
const void* RENDEREFFECT_BloomRecording(uint32_t which);  // 0 built from the frame target, 1 the screen
