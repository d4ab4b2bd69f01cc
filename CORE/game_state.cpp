#include "CORE/game_state.h"

#include "CORE/build_level.h"
#include "CORE/frame_timing.h"
#include "CORE/game_main.h"
#include "CORE/gamestate_accessors.h"
#include "CORE/launch.h"
#include "CORE/level.h"
#include "CORE/weapon_upgrade.h"
#include "ENGINE/controller.h"
#include "ENGINE/UTIL/PSPSystem.h"
#include "ENGINE/rendereffect.h"
#include "ENGINE/camera.h"
#include "HUD/hud2d.h"
#include "HUD/fade.h"
#include "HUD/saverequest.h"
#include "HUD/panels.h"
#include "HUD/quickselect.h"
#include "HUD/screen.h"
#include "HUD/locdb.h"
#include "platform/kernel/kernel.h"

namespace {

constexpr int32_t kLevelUpParkFlag = 144;     // game flag byte holding a level-up for the next level
constexpr int32_t kMenuRedirectScreen = 35;   // opened instead of a state change while redirected
constexpr int32_t kFrozenMessageText = 1749;  // localised text shown in state 11
constexpr uint32_t kButtonStart = 0x8;
constexpr uint32_t kLeaveLevelInputMask = 0x200;

GameStateMachine s_machine = {};
int32_t s_nextLevel = -1;
uint8_t s_levelLeft = 0;
uint8_t s_saveOnExit = 1;

void EnterState(int32_t state, int32_t argument) {
  switch (state) {
    case GAME_STATE_START:
      SCREEN_ResetAll();
      break;
    case GAME_STATE_LEVEL_UP:
      UPGRADE_Begin(GAME_GetArmedLevelUpWeapon());
      GAME_DisarmLevelUp();
      break;
    case GAME_STATE_MENU:
      SCREEN_EnterMenuMode(argument);
      break;
    case GAME_STATE_LEAVE_LEVEL:
      // The first exit request decides where the run goes next.
      if (s_nextLevel == -1) s_nextLevel = argument;
      if (s_nextLevel != 0 && s_saveOnExit) {
        GS_StoreWeaponState();
        SAVE_RequestSave(GS_GetCurrentLevel());
      }
      break;
    default:
      break;
  }
}

void LeaveState(int32_t state) {
  switch (state) {
    case GAME_STATE_START:
      HUD_SetQuickSelectDelay(20);  // no quick select in the first 20 frames of play
      break;
    case GAME_STATE_LEVEL_UP:
      // The presentation switches the distortion off; level 5 draws with it on.
      if (GAME_LEVEL_NUMBER == 5) RENDEREFFECT_DistortionOn = 1;
      break;
    case GAME_STATE_MENU:
      SCREEN_LeaveMenuMode();
      break;
    default:
      break;
  }
}

}  // namespace

void GAME_SetState(int32_t state, int32_t argument) {
  if (s_machine.current == GAME_STATE_MENU && SCREEN_Flag()) {
    SCREEN_Request(kMenuRedirectScreen);
    return;
  }
  if (s_machine.requested == GAME_STATE_RESTART_LEVEL && state == GAME_STATE_MENU) return;
  s_machine.requested = state;
  s_machine.argument = argument;
}

bool GAME_IsState(int32_t state) { return s_machine.current == state; }
bool GAME_IsNextState(int32_t state) { return s_machine.requested == state; }
bool GAME_HasPendingState() { return s_machine.requested != 0; }
void GAME_GetStateRecord(GameStateMachine* out) { *out = s_machine; }

void GAME_ApplyStateChange() {
  if (s_machine.requested == 0) return;
  if (s_machine.requested == s_machine.current) {
    s_machine.requested = 0;
    return;
  }
  LeaveState(s_machine.current);
  // The menu may only be left once the texture streamer and the save system are idle; the frame
  // loop stalls here, serving callbacks, until then.
  while (s_machine.current == GAME_STATE_MENU && !SCREEN_CanLeaveMenuMode()) sceKernelDelayThreadCB(100);
  if (s_machine.current == GAME_STATE_MENU && s_machine.requested == GAME_STATE_PLAY) {
    // Back to play from the menu means back to the state the menu was opened from.
    s_machine.requested = SCREEN_ReturnMode();
    SCREEN_SetReturnMode(0);
  } else if (s_machine.requested == GAME_STATE_MENU) {
    SCREEN_SetReturnMode(s_machine.current);
  }
  s_machine.current = s_machine.requested;
  s_machine.requested = 0;
  GAME_HostRun& run = GAME_HostRunRecord;
  if (run.stateChanges < GAME_HOST_STATE_TRAIL) run.states[run.stateChanges] = s_machine.current;
  ++run.stateChanges;
  EnterState(s_machine.current, s_machine.argument);
  s_machine.argument = 0;
}

void GAME_RequestStart() { GAME_SetState(GAME_STATE_START, 0); }
void GAME_RequestPlay() { GAME_SetState(GAME_STATE_PLAY, 0); }
void GAME_RequestRestart() { GAME_SetState(GAME_STATE_RESTART_LEVEL, 0); }

int32_t GAME_LevelExitRequest(int32_t level, int32_t recordExit) {
  if (recordExit) {
    GS_SetLevelLeft(GAME_LEVEL_NUMBER);
    int32_t weapon = GAME_GetArmedLevelUpWeapon();
    if (level >= 1 && level <= 10 && weapon != 0) {
      // The next level presents the level-up on load.
      GS_SetFlag(kLevelUpParkFlag, uint8_t(weapon & 0xFF), 0xFF);
      GAME_DisarmLevelUp();
    }
  } else {
    SCREEN_SetFlag(0);
  }
  GS_SetDestinationLevel(level);
  GAME_SetState(GAME_STATE_LEAVE_LEVEL, level);
  return 1;
}

void GAME_UpdateStart() {
  GAME_RequestPlay();
  sceKernelDelayThread(100);
}

int32_t GAME_UpdateLeaveLevel() {
  // Renewed every frame: only the leave input stays enabled while the screen fades out.
  CONTROLLER_LimitEnabledMask(kLeaveLevelInputMask, 3);
  FADE_Update();
  // Restarting the fader keeps its alpha and only renews the target: opaque black.
  FADE_Start(0xFF000000u, 32, 32, 3, 0);
  if (!FADE_IsDone()) return 0;
  if (!s_levelLeft) {
    s_levelLeft = 1;
    LAUNCH_SetResult(s_nextLevel);  // ends the main loop at its next test
    GS_ClearContinuePoint();
  }
  return 1;
}

void GAME_DrawLeaveLevel() {
  GAME_BeginDrawFrame(1);
  FADE_Draw();
  HUD_ResetDrawState();
  HUD_Begin2D();
  PSP_EndFrame(0);
}

// Without a backup of the placed objects the level cannot be put back in place: it is left towards
// itself, without saving, and the next run of the module loads it afresh.
namespace {
void LeaveToLoadAfresh() {
  GAME_SetSaveOnExit(0);
  GAME_LevelExitRequest(GAME_LEVEL_NUMBER, 0);
}
}  // namespace

void GAME_RestartLevel() {
  if (LEVEL_RestartNeedsReload()) return LeaveToLoadAfresh();
  LEVEL_Start();
  GAME_RequestPlay();
}

void GAME_ReloadLevel() {
  if (LEVEL_RestartNeedsReload()) {
    LEVEL_ResetGameState();
    return LeaveToLoadAfresh();
  }
  LEVEL_Reload();
  GAME_RequestPlay();
}

void GAME_UpdatePause() {
  CONTROLLER_Update();
  if (CONTROLLER_GetLatchEdges(1) & kButtonStart) {
    SCREEN_SetOpenBlock(5);
    GAME_RequestPlay();
    return;
  }
  CAM_BuildView();
}

void GAME_UpdateFrozen() {
  TIMER_SkipNextFrame();
  FADE_Start(0xA0000000u, 32, 32, 3, 0);
  HUD_ShowOneLiner(LOCDBAS_GetString(kFrozenMessageText), 0, 90);
}

void GAME_SetSaveOnExit(int on) { s_saveOnExit = on ? 1 : 0; }
int GAME_GetSaveOnExit() { return s_saveOnExit; }

void GAME_StateModuleReset() {
  s_machine = {};
  s_nextLevel = -1;
  s_levelLeft = 0;
  s_saveOnExit = 1;
}
