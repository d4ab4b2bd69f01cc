// The game menu (screen 6): save, load, the quick-select set-up, the two option screens and quit.
// It is also the save screen the save system opens on its own when the launcher asks the player
// to save: it then asks at once and saves on yes. Saves and loads are requests to the launcher's
// save worker; the screen follows the worker's request number, code, result and status bits, puts
// up its questions with the dialog box, dims while the worker is busy and restarts play from a
// loaded game. Beside it: the wait screen (38), which runs an action once its test answers yes
// (quit with a deferred save saves first there), the notification screen (34), which stands while
// the launcher's message queue has messages, and the message screen (37), which waits for the
// open dialog to close.
#pragma once
#include <cstdint>

#include "HUD/menulist.h"

constexpr int32_t GAMEMENU_SCREEN = 6, NOTIFY_SCREEN = 34, MESSAGEBOX_SCREEN = 37, WAIT_SCREEN = 38;
// The quit path of a launcher in one of these modes (its word at 100) goes through this screen id,
// which has no operations of its own.
constexpr int32_t GAMEMENU_QUIT_SCREEN = 67;
constexpr uint32_t GAMEMENU_QUIT_MODE_BITS = 0x30;

enum : int32_t {
  SCRNGAME_SAVE_IDLE = 0,
  SCRNGAME_SAVE_ASKED = 1,     // the save system asked; the question comes on the next update
  SCRNGAME_SAVE_QUESTION = 2,  // the save question is up
  SCRNGAME_SAVE_SAVING = 3,
  SCRNGAME_SAVE_FINISHED = 4,  // leave the screen
  SCRNGAME_ERROR_NONE = 0,
  SCRNGAME_ERROR_QUESTION = 1,
  SCRNGAME_ERROR_RETRYING = 2,
  SCRNGAME_LOAD_NONE = 0,
  SCRNGAME_LOAD_REQUESTED = 1,
  SCRNGAME_LOAD_AWAY = 2,  // requested, and the screen was left for a notification
};
// The item values that are actions of this screen.
enum : int32_t { SCRNGAME_SAVE = 1000, SCRNGAME_LOAD = 1001, SCRNGAME_QUIT_TOO = 1002, SCRNGAME_QUIT = 1003 };

struct GameMenuState {
  int32_t saveState, errorState, loadState;
  int32_t lastRequest;   // the worker's request number seen last
  int32_t returnScreen;  // where TRIANGLE goes instead of 3, once
  uint8_t openedBySaveSystem;
  uint8_t powerLockHeld;
  uint8_t hudToggled;    // the hidden sequence was completed on this visit
  uint8_t saveBeforeQuit;
  int32_t sequencePosition;  // 0 to 8
};
const GameMenuState& SCRNGAME_State();
MenuList* SCRNGAME_List();
// The error question's text as last shown (text 998 with the worker's number).
const char* SCRNGAME_ErrorText();
// The eight buttons that, pressed in order on this screen, flip the HUD's hidden byte
// (docs/pause-menu.md).
extern const uint32_t SCRNGAME_HiddenSequence[8];

// Set by the save indicator before it opens screen 6.
void SAVEMENU_SetOpenedBySaveSystem(uint8_t value);
// The screen TRIANGLE leads to instead of the root menu, used once (the two-action menus).
void SCRNGAME_SetReturnScreen(int32_t screen);
// The wait screen's test (whether to act) and action; null gives the always-yes test and the
// return to play.
void SCRNWAIT_SetCallbacks(bool (*test)(), void (*action)());

void SCRNGAME_Enter();
void SCRNGAME_Exit();
void SCRNGAME_Update();
void SCRNGAME_Draw();
void SCRNWAIT_Enter();
void SCRNWAIT_Exit();
void SCRNWAIT_Update();
void SCRNWAIT_Draw();
void SCRNNOTIFY_Enter();
void SCRNNOTIFY_Exit();
void SCRNNOTIFY_Update();
void SCRNNOTIFY_Draw();
void SCRNMSGBOX_Enter();
void SCRNMSGBOX_Exit();
void SCRNMSGBOX_Update();
void SCRNMSGBOX_Draw();

// Back to a freshly started module.
void SCRNGAME_ModuleReset();
