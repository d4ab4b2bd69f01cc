// Quick select: the weapon ring that opens while TRIANGLE is held (as menu screen 1, or drawn over
// running play when the pausing option is off); the stick or the d-pad points at a slot and the
// release equips its weapon. A short tap switches back to the previous weapon. Screen 10 is the
// set-up screen that assigns weapons to the eight slots.
#pragma once
#include <cstdint>

struct PadState;

enum : int32_t { QUICKSELECT_IDLE = 0, QUICKSELECT_CLOSED = 1, QUICKSELECT_OPEN = 2, QUICKSELECT_CLOSE = 4 };

struct QuickSelectPage {
  int32_t slotCount;
  int32_t sectors;
  int32_t elementStride;
  int32_t* slots;
  int32_t selected;
  int32_t highlightA, highlightB;
  int32_t gaugeElement;
};

void QUICKSELECT_Update(PadState* pad, uint32_t edges);
void QUICKSELECT_Draw();
void QUICKSELECT_SetPage(int32_t page);
int32_t QUICKSELECT_Page();
QuickSelectPage* QUICKSELECT_CurrentPage();
void QUICKSELECT_BindSlots();
void QUICKSELECT_Enter();
void QUICKSELECT_Exit();
void QUICKSELECT_SetSetupReturn(int32_t screen);
int32_t QUICKSELECT_State();
bool QUICKSELECT_Overlay();
void HUD_SetQuickSelectDelay(int32_t frames);
// Frames left during which quick select ignores the pad.
int32_t QUICKSELECT_Delay();
// True while the ring is shown over running play: the HUD then draws the screen fader itself.
bool HUD_FaderHidden();
// The slot the d-pad moves to from `selected` (-1 none) for the d-pad bits in `edges`.
int32_t QUICKSELECT_NavigateDpad(int32_t selected, uint32_t edges);
// The slot of `sectors` the stick points at, or -1 inside the dead zone.
int32_t QUICKSELECT_StickSlot(uint8_t x, uint8_t y, int32_t sectors);
// Back to a freshly started module: page 0, idle, screens 1 and 10 installed.
void QUICKSELECT_ModuleReset();

// The set-up screen (10).
void QUICKSELECT_SetupEnter();
void QUICKSELECT_SetupExit();
void QUICKSELECT_SetupUpdate();
void QUICKSELECT_SetupDraw();
// The text under the set-up grid for a weapon: its name at its level (the level-4-and-up form
// above level 3), in title case; false, with an empty text, for a weapon without a level record.
bool QUICKSELECT_SetupDescription(char* out, uint32_t size, int32_t weapon);
// The name the ring shows for a slot's weapon: a weapon with levels by its text at its current
// level (into out, at most size - 1 characters), any other by its level record's name text; null
// when the weapon has no level record.
const char* QUICKSELECT_SlotName(char* out, uint32_t size, int32_t weapon);
struct QuickSelectSetup {
  int32_t slots[8];
  uint8_t changed;
  int32_t row, column, cursor;
  int32_t returnScreen;
};
const QuickSelectSetup& QUICKSELECT_SetupState();
