// The screen manager and menu mode: the menu screen on show while the game is in state 6, the
// dispatch of its enter, exit, update and draw, the requests that open a screen from play and
// change screens inside menu mode, the screen history, and the per-frame work every menu frame
// shares (pad, dialog, messages, the dimming fader, the frozen world behind the screen). Entering
// menu mode freezes play; leaving it restores what was saved.
#pragma once
#include <cstdint>

#include "HUD/hud2d.h"

// A screen's four operations; screens without them take the placeholder pause screen.
struct ScreenOps {
  void (*enter)();
  void (*exit)();
  void (*update)();
  void (*draw)();
};
constexpr int32_t SCREEN_MAX_ID = 38;

struct ScreenHistory {
  int32_t slots[8];
  int32_t count;
};
struct ScreenManager {
  int32_t defaultScreen;
  int32_t defaultCountdown;
  int32_t current, pending, previous;
  uint8_t openArgument;
  int32_t savedControllerMask;
  int32_t returnState;
  uint8_t historyMode;
  int32_t backTarget;
  ScreenHistory history;
};
const ScreenManager& SCREEN_Manager();
// Installs the operations of screen `id` (null: the placeholder); answers the ones it replaced.
ScreenOps SCREEN_SetOps(int32_t id, const ScreenOps& ops);

int32_t SCREEN_Open(int32_t screen, int32_t argument);
int32_t SCREEN_OpenDefault(int32_t argument);
int32_t SCREEN_SetDefault(int32_t screen);
void SCREEN_TickDefault();
void SCREEN_SetOpenBlock(int32_t frames);
void SCREEN_TickOpenBlock();
bool SCREEN_Request(uint32_t screen);
int32_t SCREEN_Back();
int32_t SCREEN_PushAndRequest(int32_t screen);
int32_t SCREEN_PopHistory();
int32_t SCREEN_DropHistory(int32_t screen);
bool SCREEN_InHistoryMode();
void SCREEN_ClearHistory();
int32_t SCREEN_Current();
int32_t SCREEN_Pending();
int32_t SCREEN_Previous();
uint8_t HUD_MenuArgument();
int32_t SCREEN_Flag();
void SCREEN_SetFlag(int32_t flag);
int32_t SCREEN_ReturnMode();
void SCREEN_SetReturnMode(int32_t state);

void SCREEN_ResetAll();
void SCREEN_EnterMenuMode(int32_t screen);
void SCREEN_LeaveMenuMode();
bool SCREEN_CanLeaveMenuMode();
void SCREEN_Update();
void SCREEN_Draw();
void SCREEN_DrawPauseDebug(const char* text);

// The weapon the hero is asked to switch to when menu mode ends.
int32_t SCREEN_WeaponOnLeave();
void SCREEN_SetWeaponOnLeave(int32_t weapon);
// The hero at menu entry: position x and z, then the facing vector.
const float* SCREEN_HeroSnapshot();
// A highlight ramp from one colour to another over 0 to 1, rising 0.2 and falling 0.05 an update.
HudRamp SCREEN_MakeRamp(uint32_t from, uint32_t to);
// Highlight ramp 0 (A: the selected item's colour of most list screens) and 1 (B).
HudRamp* SCREEN_HighlightRamp(int32_t which);
// The selection pulse of quick select.
void SCREEN_PulseSet(int32_t period, float on, float off);
void SCREEN_PulseTick();
float SCREEN_PulseScale();
// Back to a freshly started module.
void SCREEN_ModuleReset();
