// The game-state machine. The module is always in one game state; GAME_Frame dispatches on it
// every frame. Any code may request a change during a frame; the change is applied once per
// frame, after that frame's draw, by GAME_ApplyStateChange: leave action of the old state, switch,
// enter action of the new one. The handlers of the states whose frames are not ordinary play
// (start, leave, restart, reload, pause, frozen) and the level-exit request live here too.
#pragma once
#include <cstdint>

enum : int32_t {
  GAME_STATE_NONE = 0,  // before the first change is applied
  GAME_STATE_START = 1,
  GAME_STATE_PLAY = 4,
  GAME_STATE_LEVEL_UP = 5,  // weapon level-up presentation
  GAME_STATE_MENU = 6,
  GAME_STATE_LEAVE_LEVEL = 7,
  GAME_STATE_RESTART_LEVEL = 8,
  GAME_STATE_RELOAD_LEVEL = 9,
  GAME_STATE_PAUSE = 10,
  GAME_STATE_FROZEN = 11,  // frozen behind a message
};

struct GameStateMachine {
  int32_t current;    // the state being run
  int32_t requested;  // the state asked for; 0 = no request
  int32_t argument;   // given with the request; passed to the enter action, then cleared
};
static_assert(sizeof(GameStateMachine) == 12);

// Requests a change. In the menu with the screen manager's redirect flag set, the request opens
// screen 35 instead; a pending restart is never replaced by a menu; otherwise a later request
// in the same frame replaces an earlier one.
void GAME_SetState(int32_t state, int32_t argument);
bool GAME_IsState(int32_t state);
bool GAME_IsNextState(int32_t state);
bool GAME_HasPendingState();
void GAME_GetStateRecord(GameStateMachine* out);
// Once per frame, from GAME_Frame.
void GAME_ApplyStateChange();

void GAME_RequestStart();    // state 1: the last step of the level boot
void GAME_RequestPlay();     // state 4
void GAME_RequestRestart();  // state 8

// Asks to leave the level towards `level` (0: towards no level). With recordExit the level left is
// recorded and an armed weapon level-up is parked for the next level (1 to 10). Returns 1.
int32_t GAME_LevelExitRequest(int32_t level, int32_t recordExit);

// Frame handlers of states 1 and 7 to 11.
void GAME_UpdateStart();
int32_t GAME_UpdateLeaveLevel();  // 1 once the fade is done (the result word has been written)
void GAME_DrawLeaveLevel();
void GAME_RestartLevel();
void GAME_ReloadLevel();
void GAME_UpdatePause();
void GAME_UpdateFrozen();

// While set, leaving the level saves the game. Set when the level's texts are loaded; cleared by
// the save/load screens when a saved game is loaded and by the game-reset toggle.
void GAME_SetSaveOnExit(int on);
int GAME_GetSaveOnExit();

// Back to the state of a freshly loaded module (each run of the module starts there).
void GAME_StateModuleReset();
