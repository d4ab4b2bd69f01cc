// Empty functions of the HUD (screen manager, HUD frame, faders, messages, texts, save
// requests), for the calls the game shell makes before the HUD is built. Each reports to the stub
// recorder (CORE/stub_recorder.h) and does nothing; queries answer what the recorder answers (0
// without one).
#pragma once
#include <cstdint>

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
bool HUD_Update();
void HUD_Draw();
void HUD_Begin2DFrame();
void HUD_Begin2DFrameB();
// True while the HUD draws the screen fader itself (quick select shown over play), so that the
// play draw leaves it out.
bool HUD_FaderHidden();
void* HUD_ShowOneLiner(const char* text, int32_t blink, int32_t frames);
// Plays the named speech line and shows localised text `textId` as a one-line message for 90
// frames.
void HUD_ShowOneLinerId(const char* speech, int32_t textId);
void HUD_ShowBoltCounter(int32_t frames);
// Registered in slot 1 of the launcher's two callback tables; they do nothing.
void HUD_HostCallbackNop();
void HUD_HostCallbackNop2();

// Screen fader.
void FADE_Start(uint32_t colour, int32_t riseStep, int32_t fallStep, int32_t holdFrames, int32_t volumeFollow);
void FADE_Update();
bool FADE_IsDone();
void FADE_Draw();

// Save requests, and the request records of the save worker and of the background texture
// streamer inside the launcher's block.
void SAVE_SetWorkerRecord(void* record);
void BACKG_TEXTSTREAMER_SetRequestBlock(void* record);
bool SAVE_RequestSave(int32_t level);

// Map, help, dialogs and the save code.
void HUDMAP_ResetAllMasks();
int HUD_ShowHelp(const char* speech, int32_t helpId, int32_t frames);
extern const char* HUD_LastHelpSpeech;  // the voice line of the last help request, for tests
void HUD_ShowAmmoPanel(int32_t ticks);
// The weapon panel: its ammunition count and total, and showing it for a number of frames.
void HUD_SetWeaponPanel(int32_t count, int32_t total);
void HUD_ShowWeaponPanel(int32_t frames);
void HUD_SetWeaponPanelCount(int32_t count);
// Takes the one-line message off the screen.
void HUD_ClearOneLiner();
void HUD_ShowDialog(int32_t kind, const char* text, const char* text2, const char* text3);
int32_t HUD_DialogResult();
void SAVE_ClearFlag13();
// True while the save worker has a request pending or running.
bool SAVE_IsBusy(int which);
// The worker's last error value (0 when there is no worker record).
int SAVE_GetLastError(void);
// The worker record's screen-blocked byte, read under the worker mutex.
uint8_t SAVE_GetWorkerBlocked(int which);
// The guard record of MUTEX_Lock and MUTEX_Unlock.
struct MUTEX_Guard {
  uint32_t held;
};
void MUTEX_Lock(MUTEX_Guard* guard, uint32_t mutexId);
void MUTEX_Unlock(MUTEX_Guard* guard, int flags);

// Level load: the HUD file, the reset of every widget and the save icon.
void HUD_Load();
void HUD_Reset(const VEC4* heroPosition);
// The subtitle module takes the loaded language's subtitle table (null: none).
void SUBTITLE_SetTable(const void* table);
bool SAVE_LoadIcon(uint32_t kind, uint32_t option);

void HUD_ClearHelpText();
