// The HUD's small widgets that gameplay code switches on for a while: the race panel (progress
// bar, clock and track map), the dual meter, the vertical gauge at the right edge, the pop-up
// prompt and the corner pictures of a zooming weapon. Each keeps a countdown and fades in and
// out by 8 a step while drawn.
#pragma once
#include <cstdint>

#include "SHARED/maths.h"

// Race panel.
void HUD_SetRaceTrack(int32_t mode, int32_t frames);
void HUD_SetRaceProgress(float maximum, float value);
void HUD_SetRaceTime(float clock);
void HUD_SetRacePosition(const VEC3* position);
void HUD_RaceReset();
void HUD_RaceUpdate();
void HUD_RaceDraw();
// The map dot of a world position: nothing without track bounds.
void HUD_RaceMapDot(uint32_t colour, float x, float z);

// Dual meter.
bool HUD_SetMeter(int32_t textId, int32_t frames, float maximum, float value);
int32_t HUD_ResetMeterFill(int32_t full);
bool HUD_DualMeterVisible();
void HUD_DualMeterReset();
void HUD_DualMeterUpdate();
void HUD_DualMeterDraw();

// Gauge.
bool HUD_GaugeSet(int32_t frames, float fill);
bool HUD_GaugeActive();
void HUD_GaugeUpdate();
void HUD_GaugeDraw();

// Pop-up prompt: stays while its owner shows it every frame.
void HUD_ShowPopup(int32_t kind, const char* text);
void HUD_PopupClose(int32_t silent);
void HUD_ResetPopup(int32_t silent);
void HUD_PopupUpdate(uint32_t buttons);
void HUD_PopupDraw();

// Corner pictures.
void HUD_CornerSet(uint32_t colour, int32_t frames, float level);
void HUD_CornerReset();
void HUD_CornerUpdate();
void HUD_CornerDraw();

// What the widgets hold and what their last draw measured, for the tests and tools.
struct HudWidgetsView {
  int32_t raceAlpha, raceCountdown;
  bool raceBounds;
  int32_t raceBarTop;                 // top of the progress bar at the last draw
  int32_t dotX, dotY, dots;           // the last map dot's centre and the dots drawn since the reset
  int32_t meterAlpha, meterCountdown;
  float meterFill;
  int32_t meterBarRight;              // right edge of the meter's bar at the last draw
  int32_t gaugeAlpha, gaugeCountdown;
  int32_t gaugeTop;                   // top of the gauge's fill at the last draw
  int32_t popupCountdown, popupOpen, popupKind;
  int32_t cornerAlpha, cornerCountdown;
  int32_t chargeIcons;                // charge icons at the last draw
};
const HudWidgetsView& HUD_WidgetsView();
