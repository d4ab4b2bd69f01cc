// The gameplay panels (bolt counter top right, weapon panel top left, health panel), each with a
// small fade-in, hold and fade-out state machine; the one-line message box in the middle of the
// screen; the countdown timer that level scripts feed; and the element bar quick select draws.
#pragma once
#include <cstdint>

// Durations in 1/60-second ticks become frames of the 30 Hz game.
int32_t HUD_TicksToFrames(int32_t ticks);

// One panel's state machine.
struct HudPanel {
  int32_t shownState;  // the state the draw looks at
  int32_t request;     // 0 none, 2 show, 6 hide
  int32_t state;       // 0 initial, 1 reset, 2 hold, 3 fade in, 4 hidden, 5 fade out
  int32_t holdLock;    // while set, show requests are ignored
  uint32_t panelColour;
  int32_t timer;       // frames left in the hold
  float rateIn, rateOut;
  float progress;
};
enum : int32_t { HUD_PANEL_INITIAL = 0, HUD_PANEL_RESET = 1, HUD_PANEL_HOLD = 2, HUD_PANEL_FADE_IN = 3,
                 HUD_PANEL_HIDDEN = 4, HUD_PANEL_FADE_OUT = 5 };
void HUD_PanelStep(HudPanel* panel);
bool HUD_PanelDrawn(const HudPanel& panel);

enum : int32_t { HUD_PANEL_BOLTS = 0, HUD_PANEL_WEAPON = 1, HUD_PANEL_HEALTH = 2 };
const HudPanel& HUD_GetPanel(int32_t which);

void HUD_ShowBoltCounter(int32_t ticks);
void HUD_ShowWeaponPanel(int32_t ticks);
void HUD_ShowHealthPanel(int32_t ticks);
void HUD_HideBoltCounter(int32_t lock);
void HUD_HideWeaponPanel(int32_t lock);
void HUD_HideHealthPanel();
void HUD_ShowPanels();
void HUD_HidePanels(int32_t lock);
void HUD_SetWeaponPanelCount(int32_t count);
void HUD_SetWeaponPanelTotal(int32_t total);
// Both numbers of the ammunition pair at once.
void HUD_SetWeaponPanel(int32_t count, int32_t total);
void HUD_SetBoltsShown(int32_t bolts);
void HUD_SetHealthValue(float health);
// The two words that select the second panel mode (38 while the hero mans the medic turret, 39
// after a hit on the manned hero, 0 when that ends).
extern int32_t HUD_PanelMode[2];

void HUD_PanelsReset();
void HUD_PanelsUpdate();
void HUD_PanelsDraw();

// What the panels hold and what their last draw measured, for the tests and tools.
struct HudPanelsView {
  int32_t boltsShown;
  float boltPulse;
  int32_t boltSpriteW, boltSpriteH;  // the coin sprite's size at the last draw
  int32_t icon, count, total, barMode;
  float fraction, revealFill;
  float health, maximum;
  int32_t expLow, expHigh, expCurrent;
  int32_t healthPixels;  // width of the health bar at the last draw
  bool healthGreyed;     // the rest of the bar was greyed (a maximum below 100)
  int32_t expLeft, expRight;  // the experience bar's rectangle at the last draw (before the 1-pixel trims)
};
const HudPanelsView& HUD_PanelsView();

// One-line message.
void HUD_ShowOneLiner(const char* text, int32_t blink, int32_t frames);
void HUD_ShowOneLinerId(const char* voiceName, int32_t id);
void HUD_ClearOneLiner();
void HUD_HideOneLiner(int32_t lock);
struct HudOneLinerView {
  const char* text;  // the kept copy
  int32_t displayFrames, lockFrames, width;
  int32_t boxLeft, boxRight;
  int32_t element, capLeft, capRight;
  bool shown;
};
HudOneLinerView HUD_OneLinerView();

// Countdown timer.
void HUD_TimerStart(int32_t labelId, int32_t frames, float seconds);
void HUD_TimerReset();
void HUD_TimerUpdate();
void HUD_TimerDraw();
struct HudTimerView {
  int32_t alpha;
  char minutes[12], seconds[12], hundredths[12];
  uint32_t digitColour;  // of the last draw
  bool drawn;
};
const HudTimerView& HUD_TimerView();

void HUD_DrawElementBar(int32_t element, uint32_t colourLeft, uint32_t colourRight, float fill, float growX,
                        float growY);
