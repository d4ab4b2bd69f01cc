// Empty functions of the HUD (texture streamer, map, messages, texts, save requests), for the
// calls the game shell makes before the HUD is built. Each reports to the stub recorder
// (CORE/stub_recorder.h) and does nothing; queries answer what the recorder answers (0 without one).
#pragma once
#include <cstdint>

#include "HUD/dialog.h"
#include "HUD/fade.h"
#include "HUD/helpbox.h"
#include "HUD/hud.h"
#include "HUD/panels.h"
#include "HUD/quickselect.h"
#include "HUD/screen.h"
#include "HUD/widgets.h"
#include "SHARED/maths.h"

// Save requests, and the request records of the save worker and of the background texture
// streamer inside the launcher's block.
void SAVE_SetWorkerRecord(void* record);
void BACKG_TEXTSTREAMER_SetRequestBlock(void* record);
bool SAVE_RequestSave(int32_t level);
// The background texture streamer: started and stopped with menu mode, stepped every menu frame.
void BACKG_TEXTSTREAMER_Start();
void BACKG_TEXTSTREAMER_Stop();
void BACKG_TEXTSTREAMER_Update();
bool BACKG_TEXTSTREAMER_IsBusy();
// The save system's status word of a save kind.
int32_t SAVE_GetStatus(int32_t which);

// Map, help, dialogs and the save code.
void HUDMAP_ResetAllMasks();
void SAVE_ClearFlag13();
// True while the save worker has a request pending or running.
bool SAVE_IsBusy(int which);
// The worker's last error value (0 when there is no worker record).
int SAVE_GetLastError(void);
// The worker record's screen-blocked byte, read under the worker mutex.
uint8_t SAVE_GetWorkerBlocked(int which);
// Saving blocked around a movie. Until the save worker lands these two only give the launcher
// its notices: the claim of the volatile memory (signal (0, 50)) and, while the launcher is
// active, its release (the save hook), after which the launcher takes the movie's memory back.
int32_t SAVE_Block();
int32_t SAVE_Unblock();
// The guard record of MUTEX_Lock and MUTEX_Unlock.
struct MUTEX_Guard {
  uint32_t held;
};
void MUTEX_Lock(MUTEX_Guard* guard, uint32_t mutexId);
void MUTEX_Unlock(MUTEX_Guard* guard, int flags);

// Level load: the HUD file, the reset of every widget and the save icon.
// The subtitle module takes the loaded language's subtitle table (null: none).
void SUBTITLE_SetTable(const void* table);
// The subtitle to show at a movie's play time (frames), or null.
const char* SUBTITLE_GetText(int32_t level, int32_t letterIndex, int32_t playTime);
bool SAVE_LoadIcon(uint32_t kind, uint32_t option);

// What the HUD frame calls of the widgets, screens, map, dialog, messages and quick select.
struct PadState;
void ROOTMENU_PresetSelection();
void HUDMAP_InitForLevel(int32_t level, const VEC4* heroPosition);
void HUDMAP_LoadCurrentImages();
void HUDMAP_Update();
void HUD_MessagesReset(int32_t x, int32_t y);
void HUD_MessagesFaderReset();
void HUD_MessagesUpdate(uint32_t buttons);
void HUD_DialogDraw();
void HUD_SaveIndicatorReset();
void HUD_SaveIndicatorUpdate();
void HUD_SaveIndicatorDraw();
