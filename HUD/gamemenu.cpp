/*
 * Runs the save, load and quit menu and three small helper screens, each through enter, exit,
 * update and draw calls. One state record holds the open question, the save or load in flight and
 * the last worker request already dealt with, and the update picks its next step from it. That
 * update passes its gates in a fixed order: a running message, an open question, a busy worker,
 * and only then the hidden button sequence, a save asked for from outside and the menu input.
 * Quitting with a deferred save sets the wait screen's test and action before requesting that
 * screen.
 */
#include "HUD/gamemenu.h"

#include "CORE/build_level.h"
#include "CORE/cheat.h"
#include "CORE/game_state.h"
#include "CORE/gamestate_accessors.h"
#include "CORE/launch.h"
#include "CORE/level_backup.h"
#include "ENGINE/controller.h"
#include "ENGINE/sound/sound.h"
#include "ENGINE/video.h"
#include "HUD/dialog.h"
#include "HUD/fade.h"
#include "HUD/hud.h"
#include "HUD/hudsound.h"
#include "HUD/locdb.h"
#include "HUD/messages.h"
#include "HUD/quickselect.h"
#include "HUD/rootmenu.h"
#include "HUD/saverequest.h"
#include "HUD/screen.h"
#include "HUD/textformat.h"
#include "platform/ctrl/ctrl.h"

const uint32_t SCRNGAME_HiddenSequence[8] = {CTRL_LTRIGGER, CTRL_LTRIGGER, CTRL_RTRIGGER, CTRL_RTRIGGER,
                                             PAD_LEFT,      PAD_RIGHT,     PAD_LEFT,      PAD_RIGHT};

namespace {

constexpr uint32_t kMenuInput = 0x6B10, kStart = 0x8, kTriangle = 0x1000, kCross = 0x4000;
constexpr uint32_t kMenuControllerMask = 0x200;
constexpr uint32_t kBusyDim = 0xE0000000u;
constexpr int32_t kQuestionTimer = 10, kCheatMessageFrames = 30;
// The HUD_DialogResult values for the two buttons; HandleAnswer takes any other value as not
// answered yet.
constexpr int32_t kYes = 1, kNo = 2;
constexpr int32_t kQuitText = 306, kAskedSaveText = 1820, kErrorText = 998;
constexpr int32_t kYesLabel = 549, kRetryLabel = 548, kNoLabel = 310;
constexpr int32_t kAskedSaveCheat = 11;

// The last number of a row is the value IdleStep switches on: 1000 and up are actions of this
// menu, while 10, 8 and 7 are screens to request. The row order is tied to kSaveItem, kLoadItem
// and kSetupItem, so moving a row means changing those indices too.
constexpr MenuListFixedItem kItems[] = {
    {247, 795, 253, 801, SCRNGAME_SAVE}, {248, 796, 254, 802, SCRNGAME_LOAD}, {224, 797, 255, 803, 10},
    {249, 798, 256, 804, 8},             {250, 799, 257, 805, 7},             {251, 800, 258, 806, SCRNGAME_QUIT},
};
constexpr uint32_t kItemCount = sizeof kItems / sizeof *kItems;
constexpr uint32_t kSaveItem = 0, kLoadItem = 1, kSetupItem = 2;

GameMenuState g;
MenuList s_list;
alignas(16) uint8_t s_storage[MENULIST_FixedStorage(kItemCount)];
bool s_built;
char s_errorText[256];

bool (*s_waitTest)();
void (*s_waitAction)();
uint32_t s_notifyMask;

// Built on first use, in static storage. SCRNGAME_ModuleReset clears s_built, so the next call
// builds the list again in the same place.
MenuList* List() {
  if (!s_built) {
    s_built = true;
    MENULIST_BuildFixed(&s_list, s_storage, sizeof s_storage, kItems, kItemCount, 0.9f);
  }
  return &s_list;
}

void ToPlay() { GAME_SetState(GAME_STATE_PLAY, 0); }

// The flag limits this screen to one hold on the launcher's lock. If SCRNGAME_Enter took it and a
// later save question asks again, the second call does nothing and a single release balances it.
void TakePowerLock() {
  if (g.powerLockHeld) return;
  LAUNCH_PowerLock();
  g.powerLockHeld = 1;
}
void ReleasePowerLock() {
  if (!g.powerLockHeld) return;
  LAUNCH_PowerUnlock();
  g.powerLockHeld = 0;
}

bool MovieInProgress() {
  const VID_PlayerState* v = VID_GetPlayerState();
  return v->requested || v->queued;
}

// A request to the worker; a movie in progress is stopped first (it is played again from the
// movie-resume screen), without the stop issuing the deferred save.
int Request(int (*send)(int32_t language)) {
  const bool pending = SAVE_IsPending();
  SAVE_SetPending(false);
  if (MovieInProgress()) SCREEN_MovieInterrupt();
  // The deferred save is still owed after this request, so QuitYes must be able to find it
  // pending.
  SAVE_SetPending(pending);
  return send(int32_t(GS_GetLanguage()));
}
int SCRNGAME_RequestSave() { return Request(SAVE_RequestCode3); }
// loadState marks the load independently of the request number, which SCRNGAME_Enter may already
// have counted as seen by the time IdleStep looks.
int SCRNGAME_RequestLoad() {
  g.loadState = SCRNGAME_LOAD_REQUESTED;
  return Request(SAVE_RequestCode6);
}
int SCRNGAME_RequestRetry() { return Request(SAVE_RequestCode8); }

enum class Question { Quit, AskedSave, Error };
// The question the screen shows (or would show) now.
Question Current() {
  // The error comes first because a failed asked save has both errorState and openedBySaveSystem
  // set, and the retry question must win.
  if (g.errorState != SCRNGAME_ERROR_NONE) return Question::Error;
  return g.openedBySaveSystem ? Question::AskedSave : Question::Quit;
}

// Shown every frame until answered: a show of the same question only keeps it open.
void SCRNGAME_ShowQuestion() {
  switch (Current()) {
    case Question::Error: {
      // The text is the database's: its one number is filled only where it asks for an integer.
      const HudFormatArg detail = HudFormatArg::Int(SAVE_GetErrorDetail());
      HUD_FormatText(s_errorText, sizeof s_errorText, LOCDBAS_GetString(kErrorText), &detail, 1);
      HUD_ShowDialog(HUD_DIALOG_YES_NO, s_errorText, LOCDBAS_GetString(kRetryLabel), LOCDBAS_GetString(kNoLabel));
      HUD_DialogSetTimer(kQuestionTimer);
      break;
    }
    case Question::AskedSave:
      CHEAT_Disable(kAskedSaveCheat);
      HUD_ShowDialog(HUD_DIALOG_YES_NO, LOCDBAS_GetString(kAskedSaveText), LOCDBAS_GetString(kYesLabel),
                     LOCDBAS_GetString(kNoLabel));
      HUD_DialogSetTimer(kQuestionTimer);
      break;
    case Question::Quit:
      HUD_ShowDialog(HUD_DIALOG_YES_NO, LOCDBAS_GetString(kQuitText), LOCDBAS_GetString(kYesLabel),
                     LOCDBAS_GetString(kNoLabel));
      break;
  }
}

// Runs only on entering, so the set-up item keeps its state for the whole visit: on for level 6,
// off for levels 15 and 21. Save and load are re-evaluated by the update instead.
void SCRNGAME_RefreshItems() {
  MENULIST_EnableItem(List(), kSetupItem, LEVEL_IsSpecialLevel(GS_GetCurrentLevel()) ? 0 : 1, 1);
}

// Polled by the wait screen. Once flag 4 or flag 6 is set, the first pass sends the save, clears
// saveBeforeQuit so it is sent once, and answers no; later passes answer yes when the worker is
// idle.
bool SCRNGAME_SaveThenQuitTest() {
  if (HUD_MessageActive()) return false;
  if (SAVE_IsFlag4Clear(0) && !SAVE_HasFlag6(0)) return false;
  if (g.saveBeforeQuit) {
    g.saveBeforeQuit = 0;
    SAVE_RequestSave(GAME_LEVEL_NUMBER);
    return false;
  }
  return !SAVE_IsBusy(0);
}
void SCRNGAME_Quit() { GAME_LevelExitRequest(0, 1); }

bool SCRNWAIT_AlwaysDone() { return true; }
void SCRNWAIT_ReturnToPlay() { ToPlay(); }

// Three ways out, in this order: the launcher's mode bits win even over a deferred save, then a
// deferred save goes through the wait screen, and otherwise the level exit is requested at once.
void QuitYes() {
  VID_Stop();
  HUD_CloseDialog(0);
  GAME_SetSaveOnExit(0);
  SND_SetMusicVolume(0.0f);
  LauncherBlock* launcher = LAUNCH_GetBlock();
  if (launcher && (launcher->modeBits & GAMEMENU_QUIT_MODE_BITS)) {
    GS_StoreSlotSummary(launcher->summarySlot, GS_GetBlock());
    HUD_PlaySound(HUD_CUE_CONFIRM);
    SCREEN_Request(GAMEMENU_QUIT_SCREEN);
  } else if (SAVE_IsPending()) {
    g.saveBeforeQuit = 1;
    SCRNWAIT_SetCallbacks(SCRNGAME_SaveThenQuitTest, SCRNGAME_Quit);
    SCREEN_Request(WAIT_SCREEN);
  } else {
    SCRNGAME_Quit();
  }
}

// Step 3 of the update: the open question's answer.
void HandleAnswer() {
  // Taken once, before the branches below change the fields that Current() reads.
  const Question q = Current();
  const bool saveQuestion = q == Question::AskedSave && g.saveState == SCRNGAME_SAVE_QUESTION;
  // With flag 4 set, an error or save question is withdrawn unanswered and the menu goes idle. The
  // quit question does not depend on the worker and stays up.
  if (!SAVE_IsFlag4Clear(0) && (q == Question::Error || saveQuestion)) {
    g.saveState = SCRNGAME_SAVE_IDLE;
    g.errorState = SCRNGAME_ERROR_NONE;
    g.openedBySaveSystem = 0;
    HUD_CloseDialog(0);
    return;
  }
  switch (HUD_DialogResult()) {
    case kYes:
      if (q == Question::Error) {
        // A retry takes two requests: this one, then the save itself, which SCRNGAME_Update sends
        // when the worker is idle again.
        g.errorState = SCRNGAME_ERROR_RETRYING;
        HUD_CloseDialog(0);
        SCRNGAME_RequestRetry();
      } else if (q == Question::AskedSave) {
        g.saveState = SCRNGAME_SAVE_SAVING;
        HUD_CloseDialog(0);
        SCRNGAME_RequestSave();
      } else {
        QuitYes();
      }
      break;
    case kNo:
      HUD_CloseDialog(0);
      if (q == Question::Error) {
        // IdleStep left the failed request unrecorded; without this it would count as new and
        // raise the same question again.
        g.lastRequest = SAVE_GetSlot();
        g.errorState = SCRNGAME_ERROR_NONE;
        g.saveState = SCRNGAME_SAVE_FINISHED;
      } else if (q == Question::AskedSave) {
        g.saveState = SCRNGAME_SAVE_FINISHED;
      }
      break;
    default:
      SCRNGAME_ShowQuestion();
      break;
  }
}

// A frame without a press keeps the position. The whole pressed word must match, so two buttons in
// one frame count as wrong, and a wrong button is not tried as a new first step: after three
// presses of the left trigger the position is 0, not 1.
void HiddenSequence(uint32_t pressed) {
  if (pressed != 0) {
    if (pressed == SCRNGAME_HiddenSequence[g.sequencePosition]) {
      ++g.sequencePosition;
    } else {
      g.sequencePosition = 0;
    }
    if (g.sequencePosition == 8) {
      g.sequencePosition = 0;
      HUD_SetHidden(!HUD_IsHidden());
      g.hudToggled = 1;
      if (HUD_IsHidden()) {
        HUD_ShowDialog(HUD_DIALOG_NONE, "** CHEAT: IN GAME HUD TURNED ON **", nullptr, nullptr);
        HUD_PlaySound(HUD_CUE_SCREEN_OPEN);
      } else {
        HUD_ShowDialog(HUD_DIALOG_NONE, "** CHEAT: IN GAME HUD TURNED BACK OFF **", nullptr, nullptr);
        HUD_PlaySound(HUD_CUE_SCREEN_CLOSE);
      }
      HUD_DialogSetTimer(kCheatMessageFrames);
    }
  }
  // The closing of the message, not the last button, ends the visit, so play resumes when its 30
  // frames are over. hudToggled keeps this from firing on frames where no dialog was ever opened.
  if (!HUD_DialogActive() && g.hudToggled) {
    HUD_PlaySound(HUD_CUE_SCREEN_CLOSE);
    ToPlay();
  }
}

// Step 9: a finished load or menu save, else the menu's own input.
void IdleStep(uint32_t pressed) {
  const int32_t slot = SAVE_GetSlot();
  const int32_t lastCode = SAVE_GetLastError();
  // The second condition catches a load that finished while a notification was up. If request 5
  // ended then, SCRNGAME_Enter has already stored 5 in lastRequest and the numbers no longer
  // differ.
  if ((slot != g.lastRequest || g.loadState != SCRNGAME_LOAD_NONE) && lastCode == SAVE_CODE_LOAD) {
    MUTEX_Guard guard{0, 0};
    MUTEX_Lock(&guard, SAVE_GetWorkerMutex());
    g.lastRequest = SAVE_GetSlot();
    if (SAVE_GetResult() == 0) {
      GS_LoadWeaponState();
      GAME_SetSaveOnExit(0);
      SAVE_ClearFlag13();
      GAME_LevelExitRequest(GS_GetDestinationLevel(), 0);
    } else if (SAVE_IsFlag4Clear(0)) {
      g.saveState = SCRNGAME_SAVE_IDLE;
      g.errorState = SCRNGAME_ERROR_NONE;
      g.loadState = SCRNGAME_LOAD_NONE;
      g.openedBySaveSystem = 0;
    }
    MUTEX_Unlock(&guard, 2);
    return;
  }
  if (slot != g.lastRequest && lastCode == SAVE_CODE_3) {
    const bool flag4Clear = SAVE_IsFlag4Clear(0);
    if (flag4Clear && SAVE_GetResult() == SAVE_ERROR_NO_SPACE) {
      // lastRequest stays behind on purpose until the question is settled. If save 1 fails, yes
      // sends request 2 and then save 3; when 3 succeeds, the branch below records 3.
      g.errorState = SCRNGAME_ERROR_QUESTION;
      SCRNGAME_ShowQuestion();
    } else {
      if (!flag4Clear) g.errorState = SCRNGAME_ERROR_NONE;
      g.lastRequest = SAVE_GetSlot();
    }
    return;
  }
  MenuList* list = List();
  if (pressed & kStart) {
    HUD_PlaySound(HUD_CUE_SCREEN_CLOSE);
    ToPlay();
  } else if (pressed & kTriangle) {
    HUD_PlaySound(HUD_CUE_CANCEL), HUD_PlaySound(HUD_CUE_SCREEN_CLOSE);
    SCREEN_Request(uint32_t(g.returnScreen != 0 ? g.returnScreen : ROOTMENU_SCREEN));
    // Cleared after use, so the next TRIANGLE leads to the root menu.
    g.returnScreen = 0;
  } else if (const MenuListItem* item = MENULIST_Selected(list); (pressed & kCross) && item && item->enabled) {
    const int32_t value = item->values[0];
    switch (value) {
      case SCRNGAME_SAVE:
        TakePowerLock();
        SCRNGAME_RequestSave();
        break;
      case SCRNGAME_LOAD:
        SCRNGAME_RequestLoad();
        break;
      case SCRNGAME_QUIT_TOO:
      case SCRNGAME_QUIT:
        SCRNGAME_ShowQuestion();
        break;
      case 0:
        ToPlay();
        break;
      // Every other value is itself the number of the screen to open.
      default:
        HUD_PlaySound(HUD_CUE_SCREEN_OPEN);
        if (value == 10) QUICKSELECT_SetSetupReturn(GAMEMENU_SCREEN);
        SCREEN_Request(uint32_t(value));
        break;
    }
    HUD_PlaySound(HUD_CUE_CONFIRM);
  } else {
    // Besides SCRNGAME_Exit, this is where a menu save's lock is given back. It runs on every idle
    // frame without an error, which is harmless as a release without a hold does nothing.
    if (g.errorState == SCRNGAME_ERROR_NONE) ReleasePowerLock();
    MENULIST_HandleInput(list, pressed);
  }
}

}  // namespace

const GameMenuState& SCRNGAME_State() { return g; }
MenuList* SCRNGAME_List() { return List(); }
const char* SCRNGAME_ErrorText() { return s_errorText; }
// Must be called before SCRNGAME_Enter, which chooses the starting state and takes the power lock
// from it.
void SAVEMENU_SetOpenedBySaveSystem(uint8_t value) { g.openedBySaveSystem = value; }
void SCRNGAME_SetReturnScreen(int32_t screen) { g.returnScreen = screen; }

// loadState is left alone because SCRNGAME_Exit may have set it to SCRNGAME_LOAD_AWAY for this
// return.
void SCRNGAME_Enter() {
  g.saveBeforeQuit = 0;
  g.powerLockHeld = 0;
  g.saveState = g.openedBySaveSystem ? SCRNGAME_SAVE_ASKED : SCRNGAME_SAVE_IDLE;
  g.errorState = SCRNGAME_ERROR_NONE;
  if (g.openedBySaveSystem) TakePowerLock();
  g.lastRequest = SAVE_GetSlot();
  SCRNGAME_RefreshItems();
  g.hudToggled = 0;
}

// saveBeforeQuit is not touched: the wait screen's test still needs it after this menu has closed.
void SCRNGAME_Exit() {
  g.openedBySaveSystem = 0;
  g.saveState = SCRNGAME_SAVE_IDLE;
  g.errorState = SCRNGAME_ERROR_NONE;
  // A load still running when a notification takes the screen is recognised on the way back.
  g.loadState = g.loadState == SCRNGAME_LOAD_REQUESTED && SCREEN_Pending() == NOTIFY_SCREEN ? SCRNGAME_LOAD_AWAY
                                                                                           : SCRNGAME_LOAD_NONE;
  ReleasePowerLock();
}

void SCRNGAME_Update() {
  if (HUD_MessageActive()) return;
  MenuList* list = List();
  const uint8_t saveable = SAVE_IsFlag4Clear(0) && !SAVE_IsBusy(0) && !GS_IsSaveDisabled() ? 1 : 0;
  MENULIST_EnableItem(list, kSaveItem, saveable, 1);
  MENULIST_EnableItem(list, kLoadItem, saveable, 1);
  const uint32_t pressed = CONTROLLER_GetPressed(kMenuInput);
  // A dialog of kind HUD_DIALOG_NONE has no answer and must pass, so that HiddenSequence can see
  // it close. SCRNGAME_SAVE_ASKED passes too, to reach the switch that puts up its question.
  if (HUD_DialogActive() && HUD_DialogKind() != HUD_DIALOG_NONE && g.saveState != SCRNGAME_SAVE_ASKED) {
    HandleAnswer();
    return;
  }
  // A busy worker freezes the screen, the hidden sequence too.
  if (SAVE_IsBusy(0)) {
    FADE_OverlayStart(kBusyDim, 32, 32, 3, 0);
    return;
  }
  HiddenSequence(pressed);
  // A finished load that has not been handled goes first; otherwise the save question would cover
  // its restart of play.
  if (SAVE_HasFlag13(0) && (SAVE_GetSlot() == g.lastRequest || SAVE_GetLastError() != SAVE_CODE_LOAD)) {
    SAVE_ClearFlag13();
    g.openedBySaveSystem = 1;
    g.saveState = SCRNGAME_SAVE_ASKED;
    TakePowerLock();
  } else {
    if (g.errorState == SCRNGAME_ERROR_RETRYING && !SAVE_IsBusy(0)) {
      g.errorState = SCRNGAME_ERROR_NONE;
      // An asked save is followed through saveState. A save picked from the menu stays
      // SCRNGAME_SAVE_IDLE and is followed by IdleStep through the request number.
      if (g.saveState != SCRNGAME_SAVE_IDLE) g.saveState = SCRNGAME_SAVE_SAVING;
      SCRNGAME_RequestSave();
    }
    switch (g.saveState) {
      case SCRNGAME_SAVE_SAVING:
        if (!SAVE_IsBusy(0)) {
          if (SAVE_IsFlag4Clear(0) && SAVE_GetResult() == SAVE_ERROR_NO_SPACE) {
            g.errorState = SCRNGAME_ERROR_QUESTION;
            SCRNGAME_ShowQuestion();
          } else {
            g.saveState = SCRNGAME_SAVE_FINISHED;
            g.errorState = SCRNGAME_ERROR_NONE;
          }
        }
        break;
      case SCRNGAME_SAVE_ASKED:
        SCRNGAME_ShowQuestion();
        g.saveState = SCRNGAME_SAVE_QUESTION;
        break;
      case SCRNGAME_SAVE_FINISHED:
        HUD_PlaySound(HUD_CUE_SCREEN_CLOSE);
        // Going back to this same menu would only reopen it, so that case, like an empty history,
        // returns to play.
        if (SCREEN_Previous() == GAMEMENU_SCREEN || !SCREEN_Back()) ToPlay();
        break;
      default:
        IdleStep(pressed);
        break;
    }
  }
  list->itemElementColour = HUD_LerpColour(*SCREEN_HighlightRamp(0));
}

void SCRNGAME_Draw() { MENULIST_Draw(List()); }

// ---- Wait screen (38)
void SCRNWAIT_SetCallbacks(bool (*test)(), void (*action)()) {
  s_waitTest = test ? test : SCRNWAIT_AlwaysDone;
  s_waitAction = action ? action : SCRNWAIT_ReturnToPlay;
}
void SCRNWAIT_Enter() { SCRNWAIT_SetCallbacks(s_waitTest, s_waitAction); }
// Back to the defaults, so that an old quit action cannot run on a later visit.
void SCRNWAIT_Exit() { SCRNWAIT_SetCallbacks(nullptr, nullptr); }
void SCRNWAIT_Update() {
  if (!s_waitTest) SCRNWAIT_SetCallbacks(nullptr, nullptr);
  if (s_waitTest()) s_waitAction();
}
void SCRNWAIT_Draw() {}

// ---- Notification screen (34)
void SCRNNOTIFY_Enter() {
  s_notifyMask = CONTROLLER_GetEnabledMask();
  CONTROLLER_SetEnabledMask(kMenuControllerMask);
}
// Needs a matching enter before it, since it restores the mask stored there.
void SCRNNOTIFY_Exit() {
  CONTROLLER_SetEnabledMask(s_notifyMask);
  s_notifyMask = 0;
}
void SCRNNOTIFY_Update() {
  // The count, read under the queue's mutex: a full queue has its tail back on its head.
  uint32_t waiting = 0;
  if (MessageQueue* q = HUD_MessagesQueue()) {
    MUTEX_Guard guard{0, 0};
    MUTEX_Lock(&guard, q->mutex);
    waiting = q->count;
    MUTEX_Unlock(&guard, 2);
  }
  // Stays until the queue is empty and the last message has also left the display.
  if (waiting != 0 || HUD_MessageActive()) return;
  if (!SCREEN_InHistoryMode()) {
    GAME_SetState(SCREEN_ReturnMode(), 0);
  } else if (!SCREEN_DropHistory(1)) {
    // Under it was a menu screen: back there. Under it was the quick-select ring: the emptied
    // history returns to play on a later update.
    SCREEN_PopHistory();
  }
}
void SCRNNOTIFY_Draw() {}

// ---- Message screen (37)
void SCRNMSGBOX_Enter() {}
void SCRNMSGBOX_Exit() {}
void SCRNMSGBOX_Update() {
  if (HUD_DialogActive()) return;
  HUD_PlaySound(HUD_CUE_CANCEL);
  HUD_CloseDialog(0);
  ToPlay();
}
void SCRNMSGBOX_Draw() {}

void SCRNGAME_ModuleReset() {
  g = GameMenuState{};
  s_built = false;
  s_errorText[0] = 0;
  s_waitTest = nullptr, s_waitAction = nullptr;
  s_notifyMask = 0;
}
