// Empty functions of the HUD (screen manager, HUD frame, faders, messages, texts, save
// requests), for the calls the game shell makes before the HUD is built. Each reports to the stub
// recorder (CORE/stub_recorder.h) and does nothing; queries answer what the recorder answers (0
// without one).
#pragma once
#include <cstdint>

#include "HUD/fade.h"
#include "HUD/helpbox.h"
#include "HUD/hudmap.h"
#include "HUD/messages.h"
#include "HUD/saverequest.h"
#include "HUD/subtitle.h"
#include "HUD/hud.h"
#include "HUD/panels.h"
#include "HUD/widgets.h"
#include "SHARED/maths.h"

// Screen manager and menu mode.
void SCREEN_ResetAll();
void SCREEN_EnterMenuMode(int32_t screen);
void SCREEN_LeaveMenuMode();
bool SCREEN_CanLeaveMenuMode();
int32_t SCREEN_ReturnMode();
void SCREEN_SetReturnMode(int32_t state);
int32_t SCREEN_Flag();
void SCREEN_SetFlag(int32_t flag);
bool SCREEN_Request(uint32_t screen);
void SCREEN_SetOpenBlock(int32_t frames);
void SCREEN_Update();
void SCREEN_Draw();

// HUD frame.
uint8_t HUD_MenuArgument();
void HUD_SetQuickSelectDelay(int32_t frames);
// True while the HUD draws the screen fader itself (quick select shown over play), so that the
// play draw leaves it out.
bool HUD_FaderHidden();


// Save requests, and the request records of the save worker and of the background texture
// streamer inside the launcher's block.
void BACKG_TEXTSTREAMER_SetRequestBlock(void* record);

// Map, help, dialogs and the save code.
void HUD_ShowDialog(int32_t kind, const char* text, const char* text2, const char* text3);
int32_t HUD_DialogResult();

// Level load: the HUD file, the reset of every widget and the save icon.

// Opens a menu screen straight from play (the vendor's second entry is screen 18).
void SCREEN_Open(int32_t screen, int32_t option);
// What the message box asks of the screen manager and the dialog.
int32_t SCREEN_Current();
int32_t SCREEN_PushAndRequest(int32_t screen);
void HUD_DialogSkipFrames(int32_t frames);
// The save/load screen's byte that tells it was opened by the save system.
void SAVEMENU_SetOpenedBySaveSystem(uint8_t value);

// What the HUD frame calls of the widgets, screens, map, dialog, messages and quick select.
struct PadState;
void SCREEN_TickOpenBlock();
void SCREEN_TickDefault();
void SCREEN_OpenDefault(int32_t screen);
void ROOTMENU_PresetSelection();
void HUD_DialogPlace(int32_t x, int32_t y);
void HUD_DialogReset();
void HUD_DialogUpdate(uint32_t buttons);
void HUD_DialogFade();
void HUD_DialogDrawBox();
void QUICKSELECT_BindSlots();
void QUICKSELECT_Update(PadState* pad, uint32_t buttons);
void QUICKSELECT_Draw();
