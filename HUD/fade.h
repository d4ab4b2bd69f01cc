// Screen faders: an envelope that drives the alpha of a full-screen colour, rising towards a
// target while its hold time runs and then falling back to zero, optionally taking the master
// volumes down with it. The HUD keeps two: the screen fader and the save screen's overlay fader.
#pragma once
#include <cstdint>

struct FadeState {
  int32_t target;  // the highest alpha, 0..255
  uint8_t riseStep;
  uint8_t fallStep;
  int32_t alpha;
  uint32_t colour;  // only the low 24 bits are drawn
  int32_t hold;     // frames left of the rising phase
  uint32_t volumeFollow;
};

void FADE_InitState(FadeState* fader);
void FADE_StateStart(FadeState* fader, uint32_t colour, int32_t rise, int32_t fall, int32_t hold, int32_t volumeFollow);
void FADE_StateStartHeld(FadeState* fader, uint32_t colour, int32_t fall, int32_t hold);
bool FADE_StateIsDone(const FadeState* fader);
void FADE_UpdateState(FadeState* fader);
void FADE_StateDraw(const FadeState* fader);

// The screen fader.
void FADE_Reset();
void FADE_Start(uint32_t colour, int32_t riseStep, int32_t fallStep, int32_t holdFrames, int32_t volumeFollow);
void FADE_StartHeld(uint32_t colour, int32_t fallStep, int32_t holdFrames);
bool FADE_IsDone();
void FADE_Update();
void FADE_Draw();
FadeState* FADE_ScreenFader();
// The overlay fader.
void FADE_OverlayReset();
void FADE_OverlayStart(uint32_t colour, int32_t riseStep, int32_t fallStep, int32_t holdFrames, int32_t volumeFollow);
void FADE_OverlayUpdate();
void FADE_OverlayDraw();
FadeState* FADE_OverlayFader();
