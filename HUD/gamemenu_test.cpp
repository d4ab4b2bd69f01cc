// test-labels: pausemenu menus
// The game menu over a save worker record set by hand: save and load allowed only while the worker
// is idle, a menu save followed through its request number, the full-card error question and its
// retry, the save the save system asks for, a finished load (also across a notification), the quit
// paths, the hidden sequence and the return screen; the wait, notification and message screens.
#include "HUD/gamemenu.h"

#include "CORE/game_state.h"
#include "CORE/gamestate_accessors.h"
#include "CORE/launch.h"
#include "ENGINE/controller.h"
#include "HUD/dialog.h"
#include "HUD/fade.h"
#include "HUD/hud.h"
#include "HUD/hud_widget_fixture.h"
#include "HUD/messages.h"
#include "HUD/save_test_support.h"
#include "HUD/saverequest.h"
#include "HUD/screen.h"
#include "platform/kernel/kernel.h"

namespace {

constexpr uint32_t kStart = 0x8, kTriangle = 0x1000, kCross = 0x4000, kSquare = 0x8000, kDown = 0x40;

class GameMenu : public hudwidgets::WidgetTest {
 protected:
  void SetUp() override {
    WidgetTest::SetUp();
    GAME_StateModuleReset();
    SCREEN_ModuleReset();
    SCRNGAME_ModuleReset();
    SAVE_ModuleReset();
    HUD_MessagesModuleReset();
    HUD_DialogReset();
    HUD_CloseDialog(1);
    HUD_SetHidden(false);
    FADE_OverlayReset();
    CONTROLLER_SetEnabledMask(0x200);
    record_ = reinterpret_cast<SaveWorkerRecord*>(launch_.saveWorker);
    MakeIdleWorker(record_);
    SAVE_SetWorkerRecord(record_);
    launch_.messageMutex = uint32_t(sceKernelCreateMutex("queue", KERNEL_MUTEX_ATTR_RECURSIVE, 0, nullptr));
    Texts({{306, "Quit?"}, {1820, "Save now?"}, {998, "Card error %d (%s)"}, {549, "Yes"}, {548, "Retry"}, {310, "No"}},
          {});
  }
  void TearDown() override {
    CONTROLLER_SetPressed(0x6B10, 0);
    HUD_CloseDialog(1);
    SAVE_ModuleReset();
    HUD_MessagesModuleReset();
    WidgetTest::TearDown();
  }
  // One menu frame as the screen manager runs it: the dialog reads the pad, then the screen.
  void Frame(uint32_t pressed = 0) {
    HUD_DialogUpdate(pressed);
    CONTROLLER_SetPressed(0x6B10, pressed);
    SCRNGAME_Update();
  }
  // Answers the question on show: the dialog takes input from its second update on.
  void Answer(uint32_t button) {
    Frame();
    Frame(button);
    Frame();
  }
  // The worker takes the request written last and finishes it with `result`.
  void WorkerDone(int32_t result) {
    record_->lastCode = record_->code;
    record_->lastNumber = record_->number;
    record_->result = result;
  }
  static int32_t Requested() {
    GameStateMachine m;
    GAME_GetStateRecord(&m);
    return m.requested;
  }
  SaveWorkerRecord* record_ = nullptr;
};

TEST_F(GameMenu, ItemsAndWhenSaveAndLoadMayBePicked) {
  MenuList* list = SCRNGAME_List();
  const int32_t rows[][5] = {{247, 795, 253, 801, 1000}, {248, 796, 254, 802, 1001}, {224, 797, 255, 803, 10},
                             {249, 798, 256, 804, 8},    {250, 799, 257, 805, 7},    {251, 800, 258, 806, 1003}};
  ASSERT_EQ(list->count, 6u);
  EXPECT_FLOAT_EQ(list->textScale, 0.9f);
  for (uint32_t i = 0; i < 6; ++i) {
    const MenuListItem* item = list->items[i];
    EXPECT_EQ(item->cells[0].text, rows[i][0]);
    EXPECT_EQ(item->cells[0].element, rows[i][1]);
    EXPECT_EQ(item->cells[0].rectElement, rows[i][2]);
    EXPECT_EQ(item->element, rows[i][3]);
    EXPECT_EQ(item->values[0], rows[i][4]);
  }
  struct Case {
    uint32_t status;
    bool busy, flag146, open;
  };
  for (const Case c : {Case{0, false, false, true}, {SAVE_STATUS_NO_INDICATOR, false, false, false},
                       {0, true, false, false}, {0, false, true, false}}) {
    MakeIdleWorker(record_);
    record_->status = c.status;
    if (c.busy) record_->number = 5;
    GS_SetFlag(146, c.flag146 ? 1 : 0, 0xFF);
    SCRNGAME_Enter();
    Frame();
    for (uint32_t i = 0; i < 2; ++i) {
      EXPECT_EQ(list->items[i]->enabled, c.open) << c.status << c.busy << c.flag146;
      EXPECT_TRUE(list->items[i]->visible);
    }
  }
  GS_SetFlag(146, 0, 0xFF);
  // The quick-select set-up is off on the special levels.
  for (auto [level, on] : {std::pair{6, true}, {15, false}, {21, false}}) {
    block_->currentLevel = level;
    SCRNGAME_Enter();
    EXPECT_EQ(list->items[2]->enabled, on) << level;
  }
}

TEST_F(GameMenu, AMenuSaveDimsAndFreezesUntilTheWorkerIsDoneAndAFullCardAsksToRetry) {
  SCRNGAME_Enter();
  MENULIST_Select(SCRNGAME_List(), 0);
  Frame(kCross);
  EXPECT_EQ(record_->code, SAVE_CODE_3);
  EXPECT_EQ(record_->number, 1);
  EXPECT_EQ(launch_.powerLockCount, 1u) << "a save holds the power lock";
  // Busy: dimmed, and neither the menu nor the hidden sequence reads the pad.
  Frame(kDown);
  EXPECT_EQ(FADE_OverlayFader()->target, 0xE0);
  EXPECT_EQ(SCRNGAME_List()->selected, 0);
  Frame(SCRNGAME_HiddenSequence[0]);
  EXPECT_EQ(SCRNGAME_State().sequencePosition, 0);
  EXPECT_FALSE(SCRNGAME_List()->items[0]->enabled);
  // Done, the card full: the error question with the worker's number.
  record_->detail = 17;
  WorkerDone(SAVE_ERROR_NO_SPACE);
  Frame();
  EXPECT_EQ(SCRNGAME_State().errorState, SCRNGAME_ERROR_QUESTION);
  ASSERT_TRUE(HUD_DialogActive());
  EXPECT_EQ(HUD_DialogKind(), HUD_DIALOG_YES_NO);
  EXPECT_EQ(HUD_DialogTimer(), 10);
  // Yes: request 8, then the save again once the worker has answered it.
  Answer(kSquare);
  EXPECT_EQ(record_->code, SAVE_CODE_8);
  EXPECT_EQ(SCRNGAME_State().errorState, SCRNGAME_ERROR_RETRYING);
  WorkerDone(0);
  Frame();
  EXPECT_EQ(record_->code, SAVE_CODE_3);
  EXPECT_EQ(record_->number, 3);
  EXPECT_EQ(SCRNGAME_State().errorState, SCRNGAME_ERROR_NONE);
  WorkerDone(0);
  Frame();
  EXPECT_EQ(SCRNGAME_State().lastRequest, 3) << "the save is seen done";
  EXPECT_FALSE(HUD_DialogActive());
  Frame();
  EXPECT_EQ(launch_.powerLockCount, 0u) << "released once the menu runs again";
  EXPECT_EQ(Requested(), 0) << "a menu save stays on the menu";
}

TEST_F(GameMenu, TheErrorQuestionFormatsTheDetailAndNoAbandonsTheSave) {
  SCRNGAME_Enter();
  Frame(kCross);
  record_->detail = -3;
  WorkerDone(SAVE_ERROR_NO_SPACE);
  Frame();
  Frame();
  // Only the integer conversion takes the number; the text one stays as it is.
  EXPECT_STREQ(SCRNGAME_ErrorText(), "Card error -3 (%s)");
  Answer(kTriangle);
  EXPECT_FALSE(HUD_DialogActive());
  EXPECT_EQ(SCRNGAME_State().saveState, SCRNGAME_SAVE_FINISHED);
  EXPECT_EQ(SCRNGAME_State().lastRequest, 1);
  EXPECT_EQ(record_->number, 1) << "no retry";
  Frame();
  EXPECT_EQ(Requested(), GAME_STATE_PLAY) << "no previous screen: back to play";
}

TEST_F(GameMenu, TheSaveSystemAsksOnTheFirstIdleFrameAndSavesOnYes) {
  for (uint32_t answer : {kSquare, kTriangle}) {
    GAME_StateModuleReset();
    MakeIdleWorker(record_);
    SAVEMENU_SetOpenedBySaveSystem(1);
    SCRNGAME_Enter();
    EXPECT_EQ(SCRNGAME_State().saveState, SCRNGAME_SAVE_ASKED);
    EXPECT_EQ(launch_.powerLockCount, 1u);
    Frame();
    EXPECT_EQ(SCRNGAME_State().saveState, SCRNGAME_SAVE_QUESTION);
    ASSERT_TRUE(HUD_DialogActive());
    Answer(answer);
    if (answer == kSquare) {
      EXPECT_EQ(record_->code, SAVE_CODE_3);
      EXPECT_EQ(SCRNGAME_State().saveState, SCRNGAME_SAVE_SAVING);
      WorkerDone(0);
      Frame();
      EXPECT_EQ(SCRNGAME_State().saveState, SCRNGAME_SAVE_FINISHED);
    } else {
      EXPECT_EQ(record_->number, 0) << "no: nothing saved";
    }
    Frame();
    EXPECT_EQ(Requested(), GAME_STATE_PLAY);
    SCRNGAME_Exit();
    EXPECT_EQ(launch_.powerLockCount, 0u);
    EXPECT_EQ(SCRNGAME_State().openedBySaveSystem, 0);
  }
  // Bit 0x2000 found set on the menu makes it the asked save; bit 0x4 then takes the question down.
  SCRNGAME_Enter();
  record_->status |= SAVE_STATUS_ASK_SCREEN;
  Frame();
  EXPECT_EQ(SCRNGAME_State().saveState, SCRNGAME_SAVE_ASKED);
  EXPECT_EQ(record_->status & SAVE_STATUS_ASK_SCREEN, 0u);
  Frame();
  ASSERT_TRUE(HUD_DialogActive());
  record_->status |= SAVE_STATUS_NO_INDICATOR;
  Frame();
  EXPECT_FALSE(HUD_DialogActive());
  EXPECT_EQ(SCRNGAME_State().saveState, SCRNGAME_SAVE_IDLE);
}

TEST_F(GameMenu, AFinishedLoadRestartsPlayAlsoAfterANotification) {
  block_->destinationLevel = 4;
  for (bool away : {false, true}) {
    GAME_StateModuleReset();
    SCREEN_ModuleReset();
    GAME_SetSaveOnExit(1);
    SCRNGAME_Enter();
    MENULIST_Select(SCRNGAME_List(), 1);
    Frame(kCross);
    ASSERT_EQ(record_->code, SAVE_CODE_LOAD);
    if (away) {
      SCREEN_PushAndRequest(NOTIFY_SCREEN);
      SCRNGAME_Exit();
      EXPECT_EQ(SCRNGAME_State().loadState, SCRNGAME_LOAD_AWAY);
      WorkerDone(0);
      SCRNGAME_Enter();  // back from the notification: the request number is seen already
    } else {
      WorkerDone(0);
    }
    Frame();
    EXPECT_EQ(Requested(), GAME_STATE_LEAVE_LEVEL) << away;
    EXPECT_FALSE(GAME_GetSaveOnExit());
    SCRNGAME_Exit();
  }
  // A failed load stays on the menu with its states cleared.
  GAME_StateModuleReset();
  SCRNGAME_Enter();
  Frame(kCross);
  WorkerDone(SAVE_ERROR_NO_SPACE);
  Frame();
  EXPECT_EQ(Requested(), 0);
  EXPECT_EQ(SCRNGAME_State().loadState, SCRNGAME_LOAD_NONE);
}

TEST_F(GameMenu, QuitGoesThroughScreen67TheWaitScreenOrTheLevelExit) {
  struct Case {
    uint32_t modeBits;
    bool pending;
    int32_t screen, state;
  };
  for (const Case c : {Case{0x10, false, 67, 0}, {0x20, true, 67, 0}, {0, false, 0, GAME_STATE_LEAVE_LEVEL},
                       {0, true, WAIT_SCREEN, 0}}) {
    GAME_StateModuleReset();
    SCREEN_ModuleReset();
    launch_.modeBits = c.modeBits;
    SAVE_SetPending(c.pending);
    SCRNGAME_Enter();
    MENULIST_Select(SCRNGAME_List(), 5);
    Frame(kCross);
    ASSERT_TRUE(HUD_DialogActive());
    Answer(kSquare);
    EXPECT_EQ(SCREEN_Pending(), c.screen) << c.modeBits;
    EXPECT_EQ(Requested(), c.state) << c.modeBits;
    EXPECT_EQ(SCRNGAME_State().saveBeforeQuit, c.screen == WAIT_SCREEN);
  }
  // The wait screen saves the deferred save first, then quits once the worker is idle.
  SCRNWAIT_Enter();
  record_->status = 0;
  SCRNWAIT_Update();
  EXPECT_EQ(record_->code, 0) << "neither 0x4 nor 0x40: not yet";
  record_->status = SAVE_STATUS_READY;
  SCRNWAIT_Update();
  EXPECT_EQ(record_->code, SAVE_CODE_SAVE);
  EXPECT_EQ(Requested(), 0);
  SCRNWAIT_Update();
  EXPECT_EQ(Requested(), 0) << "the save is running";
  WorkerDone(0);
  SCRNWAIT_Update();
  EXPECT_EQ(Requested(), GAME_STATE_LEAVE_LEVEL);
  // Left, the callbacks go back to the defaults: return to play at once.
  SCRNWAIT_Exit();
  GAME_StateModuleReset();
  SCRNWAIT_Enter();
  SCRNWAIT_Update();
  EXPECT_EQ(Requested(), GAME_STATE_PLAY);
}

TEST_F(GameMenu, TheHiddenSequenceFlipsTheHudAndAWrongButtonRestartsIt) {
  SCRNGAME_Enter();
  for (int i = 0; i < 5; ++i) Frame(SCRNGAME_HiddenSequence[i]);
  EXPECT_EQ(SCRNGAME_State().sequencePosition, 5);
  Frame(kDown);
  EXPECT_EQ(SCRNGAME_State().sequencePosition, 0) << "a wrong button restarts it";
  for (uint32_t b : SCRNGAME_HiddenSequence) Frame(b);
  EXPECT_TRUE(HUD_IsHidden());
  EXPECT_EQ(SCRNGAME_State().sequencePosition, 0);
  ASSERT_TRUE(HUD_DialogActive());
  EXPECT_EQ(HUD_DialogKind(), HUD_DIALOG_NONE);
  int frames = 0;
  while (Requested() == 0 && frames < 100) Frame(), ++frames;
  EXPECT_EQ(frames, 30) << "its message stays 30 frames, then play";
  EXPECT_EQ(Requested(), GAME_STATE_PLAY);
  // Entered again on a later visit, it turns the HUD back.
  GAME_StateModuleReset();
  SCRNGAME_Enter();
  for (uint32_t b : SCRNGAME_HiddenSequence) Frame(b);
  EXPECT_FALSE(HUD_IsHidden());
}

TEST_F(GameMenu, TriangleTakesTheReturnScreenOnceThenTheRootMenu) {
  SCRNGAME_SetReturnScreen(22);
  SCRNGAME_Enter();
  Frame(kTriangle);
  EXPECT_EQ(SCREEN_Pending(), 22);
  Frame(kTriangle);
  EXPECT_EQ(SCREEN_Pending(), 3);
  Frame(kStart);
  EXPECT_EQ(Requested(), GAME_STATE_PLAY);
}

// The notification screen stands while messages wait: a full queue has its tail back on its head.
TEST_F(GameMenu, TheNotificationScreenWaitsWhileTheQueueHoldsMessages) {
  ASSERT_EQ(HUD_MessagesQueue(), reinterpret_cast<MessageQueue*>(launch_.messageQueue));
  for (int i = 0; i < 8; ++i) ASSERT_EQ(HUD_QueueMessage(10 + i, 100, 312), 1);
  MessageQueue* q = HUD_MessagesQueue();
  ASSERT_EQ(q->tail, q->head);
  CONTROLLER_SetEnabledMask(0x2);
  SCREEN_SetReturnMode(GAME_STATE_PLAY);
  SCRNNOTIFY_Enter();
  EXPECT_EQ(CONTROLLER_GetEnabledMask(), 0x200u);
  SCRNNOTIFY_Update();
  EXPECT_EQ(Requested(), 0) << "eight messages wait";
  while (QUEUE8_DropFront(q)) {
  }
  SCRNNOTIFY_Update();
  EXPECT_EQ(Requested(), GAME_STATE_PLAY);
  SCRNNOTIFY_Exit();
  EXPECT_EQ(CONTROLLER_GetEnabledMask(), 0x2u);
}

TEST_F(GameMenu, TheMessageScreenWaitsForTheDialog) {
  HUD_ShowDialog(HUD_DIALOG_OK, "Hello", nullptr, nullptr);
  SCRNMSGBOX_Update();
  EXPECT_EQ(Requested(), 0);
  HUD_CloseDialog(1);
  SCRNMSGBOX_Update();
  EXPECT_EQ(Requested(), GAME_STATE_PLAY);
}

}  // namespace
