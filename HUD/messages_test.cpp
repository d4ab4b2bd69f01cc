// test-labels: messages
// The message queue and box, the subtitles and the save indicator, over a localisation database
// made by the project's writer, a queue and a worker record of their own (the worker's states
// set by hand).
#include "HUD/messages.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "CORE/game_state.h"
#include "CORE/gamestate_accessors.h"
#include "CORE/gamestate_block.h"
#include "CORE/launch.h"
#include "HUD/dialog.h"
#include "HUD/gamemenu.h"
#include "HUD/locdb.h"
#include "HUD/screen.h"
#include "HUD/save_test_support.h"
#include "HUD/saverequest.h"
#include "HUD/subtitle.h"
#include "platform/kernel/kernel.h"
#include "tools/hudtool/locwriter.h"

namespace {

LauncherBlock g_launcher;
alignas(16) uint8_t g_texts[LOC_MAIN_BYTES];
int32_t Requested() {
  GameStateMachine m;
  GAME_GetStateRecord(&m);
  return m.requested;
}
int32_t RequestedArgument() {
  GameStateMachine m;
  GAME_GetStateRecord(&m);
  return m.argument;
}
constexpr uint32_t kCross = 0x4000;

std::vector<uint8_t> g_subtitles;

void LoadTexts(const std::vector<hudw::LocEntry>& entries, const std::vector<uint8_t>& subtitles) {
  LoadMainTexts(g_texts, entries, subtitles);
}

class Messages : public testing::Test {
 protected:
  void SetUp() override {
    std::memset(&g_launcher, 0, sizeof g_launcher);
    g_launcher.messageMutex = uint32_t(sceKernelCreateMutex("messages", KERNEL_MUTEX_ATTR_RECURSIVE, 0, nullptr));
    g_launcher.saveNotice = 1;
    LAUNCH_SetBlock(&g_launcher);
    GS_Attach(reinterpret_cast<GameStateBlock*>(g_launcher.gameState), 1);
    record_ = reinterpret_cast<SaveWorkerRecord*>(g_launcher.saveWorker);
    MakeIdleWorker(record_);
    SAVE_ModuleReset();
    SAVE_SetWorkerRecord(record_);
    GAME_StateModuleReset();
    SCREEN_ModuleReset();
    HUD_DialogReset();
    HUD_MessagesModuleReset();
    HUD_MessagesReset(240, 136);
    HUD_SaveIndicatorReset();
    std::vector<hudw::LocEntry> texts;
    for (int32_t id : {312, 1809, 1816, 1818, 1832, 100, 101, 102}) texts.push_back({id, "text " + std::to_string(id)});
    texts.push_back({200, std::string(30, 'a')});
    texts.push_back({201, std::string(60, 'b')});
    texts.push_back({202, std::string(40, 'c') + " " + std::string(40, 'd')});
    g_subtitles = Table({{200, 100}, {201, 300}, {202, 1000}});
    LoadTexts(texts, g_subtitles);
    reinterpret_cast<GameStateBlock*>(g_launcher.gameState)->option3 = 1;
  }
  void TearDown() override {
    SUBTITLE_SetTable(nullptr, 0);
    HUD_MessagesModuleReset();
    SAVE_ModuleReset();
    GS_Attach(nullptr, 0);
    LAUNCH_SetBlock(nullptr);
  }
  // One group of one clip with these (text id, start time) lines.
  static std::vector<uint8_t> Table(const std::vector<std::pair<int32_t, uint32_t>>& lines) {
    std::vector<int32_t> words = {2, 2, int32_t(lines.size()), 0, 1, 0, int32_t(lines.size())};
    for (auto& l : lines) words.insert(words.end(), {l.first, int32_t(l.second)});
    std::vector<uint8_t> out(words.size() * 4);
    std::memcpy(out.data(), words.data(), out.size());
    return out;
  }
  MessageQueue* Queue() { return reinterpret_cast<MessageQueue*>(g_launcher.messageQueue); }
  void Busy(bool saving) {
    record_->number = saving ? record_->lastNumber + 1 : record_->lastNumber;
    record_->stack[0].status = saving ? SAVE_WORKER_SAVING : SAVE_WORKER_IDLE;
  }
  SaveWorkerRecord* record_ = nullptr;
};

TEST_F(Messages, QueueHoldsEightAndReplacesByPrecedence) {
  for (int i = 1; i <= 8; ++i) EXPECT_EQ(HUD_QueueMessage(i, 100, 312), 1);
  EXPECT_EQ(HUD_QueueMessage(9, 100, 312), 0);
  EXPECT_EQ(Queue()->count, 8u);
  EXPECT_EQ(Queue()->head, Queue()->tail);
  EXPECT_NE(QUEUE8_Front(Queue()), nullptr);
  EXPECT_EQ(QUEUE8_At(Queue(), 8), nullptr);
  QueuedMessage m{};
  while (QUEUE8_Pop(Queue(), &m)) {
  }
  EXPECT_EQ(m.id, 8);
  EXPECT_EQ(QUEUE8_Pop(Queue(), nullptr), 0);

  struct Case {
    int32_t queued, incoming, result, kept;
  } cases[] = {{1832, 1816, 0, 1832}, {1816, 1832, 1, 1832}, {1818, 1816, 1, 1816}, {1816, 1818, 0, 1816},
               {100, 1818, 1, 1818}};
  for (const Case& c : cases) {
    HUD_QueueMessage(4, 101, 312);
    HUD_QueueMessage(5, c.queued, 312);
    EXPECT_EQ(HUD_QueueMessage(5, c.incoming, 312), c.result) << c.queued << " <- " << c.incoming;
    EXPECT_EQ(QUEUE8_At(Queue(), 1)->textId, c.kept);
    EXPECT_EQ(Queue()->count, 2u);
    while (QUEUE8_DropFront(Queue())) {
    }
  }
}

TEST_F(Messages, ShowAnswerAndClose) {
  ASSERT_EQ(HUD_QueueMessage(7, 100, 312), 1);
  HUD_MessagesUpdate(0);
  EXPECT_EQ(HUD_MessageCurrentId(), 7);
  EXPECT_STREQ(HUD_MessageText(), "text 100");
  EXPECT_EQ(Requested(), GAME_STATE_MENU) << "the notification screen opens";
  EXPECT_EQ(RequestedArgument(), 34);
  // The shown id takes a new text at once, the queue untouched.
  EXPECT_EQ(HUD_QueueMessage(7, 101, 312), 1);
  EXPECT_STREQ(HUD_MessageText(), "text 101");
  EXPECT_EQ(Queue()->count, 0u);
  // CROSS in the first update after the opening is not read; in the second it answers.
  HUD_MessagesUpdate(kCross);
  EXPECT_TRUE(HUD_MessageActive());
  HUD_MessagesUpdate(0);
  HUD_MessagesUpdate(0);
  EXPECT_TRUE(HUD_MessageActive()) << "an unanswered message stays";
  HUD_MessagesUpdate(kCross);
  EXPECT_EQ(HUD_MessageCounter(), 1);
  HUD_MessagesUpdate(0);
  EXPECT_FALSE(HUD_MessageActive());
  EXPECT_EQ(HUD_MessageCurrentId(), 0);
}

// A dialog shown by a screen stays frozen while a message shows and takes up its count again on
// the fifth update from the one in which the message closed.
TEST_F(Messages, ADialogResumesAfterTheMessage) {
  HUD_ShowDialog(HUD_DIALOG_OK, "text 100", nullptr, nullptr);
  HUD_QueueMessage(7, 101, 312);
  auto frame = [](uint32_t pad) {
    HUD_MessagesUpdate(pad);
    HUD_DialogUpdate(pad);
  };
  frame(0);
  const int32_t frozen = HUD_DialogTimer();
  frame(0);
  frame(kCross);
  EXPECT_EQ(HUD_DialogTimer(), frozen) << "frozen while the message shows";
  frame(0);  // the message closes
  EXPECT_FALSE(HUD_MessageActive());
  int updates = 1;
  while (HUD_DialogTimer() == frozen && updates < 20) {
    frame(0);
    ++updates;
  }
  EXPECT_EQ(updates, 5);
}

TEST_F(Messages, TheSaveNoticeShowsWhileTheWorkerIsBusy) {
  Busy(true);
  HUD_QueueMessage(5, 1816, 312);
  HUD_MessagesUpdate(0);
  EXPECT_FALSE(HUD_MessageActive()) << "other messages wait for the worker";
  // The indicator's frame queues the notice at the back and lets it through.
  HUD_SaveIndicatorUpdate();
  EXPECT_EQ(Queue()->count, 2u);
  HUD_MessagesUpdate(0);
  EXPECT_FALSE(HUD_MessageActive()) << "the front entry is not the notice: the force is dropped";
  while (QUEUE8_DropFront(Queue())) {
  }
  HUD_QueueMessage(3, 1809, 312);
  HUD_MessageSetForced(true);
  HUD_MessagesUpdate(0);
  EXPECT_EQ(HUD_MessageCurrentId(), 3);
  EXPECT_STREQ(HUD_MessageText(), "text 1809");
}

TEST_F(Messages, Subtitles) {
  struct Case {
    uint32_t time;
    const char* text;  // null: none
  } cases[] = {{99, nullptr}, {100, "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"}, {189, "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"},
               {190, nullptr}, {300, nullptr}};
  std::string sixty(60, 'b');
  for (const Case& c : cases) {
    const char* t = SUBTITLE_GetText(0, 0, c.time);
    if (c.time == 300) {
      ASSERT_NE(t, nullptr);
      EXPECT_EQ(std::string(t), sixty);
      continue;
    }
    if (c.text) {
      ASSERT_NE(t, nullptr) << c.time;
      EXPECT_STREQ(t, c.text);
    } else {
      EXPECT_EQ(t, nullptr) << c.time;
    }
  }
  EXPECT_NE(SUBTITLE_GetText(0, 0, 300 + 119), nullptr);
  EXPECT_EQ(SUBTITLE_GetText(0, 0, 300 + 120), nullptr);
  // 81 characters: cut at the blank (index 40) while elapsed is below 80, then the rest.
  EXPECT_EQ(std::string(SUBTITLE_GetText(0, 0, 1000 + 79)), std::string(40, 'c') + " ");
  EXPECT_EQ(std::string(SUBTITLE_GetText(0, 0, 1000 + 80)), std::string(40, 'd'));
  // Four buffers in turn.
  const char* seen[5];
  for (int i = 0; i < 5; ++i) seen[i] = SUBTITLE_GetText(0, 0, 150);
  EXPECT_NE(seen[0], seen[1]);
  EXPECT_NE(seen[0], seen[3]);
  EXPECT_EQ(seen[0], seen[4]);
  // Out of range, subtitles off, and a table whose indices point outside it.
  EXPECT_EQ(SUBTITLE_GetText(1, 0, 150), nullptr);
  EXPECT_EQ(SUBTITLE_GetText(0, 1, 150), nullptr);
  EXPECT_EQ(SUBTITLE_GetText(-1, 0, 150), nullptr);
  reinterpret_cast<GameStateBlock*>(g_launcher.gameState)->option3 = 0;
  EXPECT_EQ(SUBTITLE_GetText(0, 0, 150), nullptr);
  reinterpret_cast<GameStateBlock*>(g_launcher.gameState)->option3 = 1;
  std::vector<uint8_t> bad = Table({{200, 100}});
  int32_t lineEnd = 1000;
  std::memcpy(bad.data() + 24, &lineEnd, 4);  // the clip claims 1000 lines of a table of 1
  SUBTITLE_SetTable(bad.data(), uint32_t(bad.size()));
  EXPECT_EQ(SUBTITLE_GetText(0, 0, 150), nullptr);
  int32_t groupEnd = 50;
  bad = Table({{200, 100}});
  std::memcpy(bad.data() + 16, &groupEnd, 4);  // group 0 claims 50 clips of a table of 1
  SUBTITLE_SetTable(bad.data(), uint32_t(bad.size()));
  EXPECT_EQ(SUBTITLE_GetText(0, 5, 150), nullptr);
  // Counts that claim more than the table holds: nothing is read past its bytes.
  bad = Table({{200, 100}});
  SUBTITLE_SetTable(bad.data(), uint32_t(bad.size()) - 1);
  EXPECT_EQ(SUBTITLE_GetText(0, 0, 150), nullptr);
  SUBTITLE_SetTable(bad.data(), uint32_t(bad.size()));
  EXPECT_NE(SUBTITLE_GetText(0, 0, 150), nullptr) << "the same table whole";
  SUBTITLE_SetTable(nullptr, 0);
  EXPECT_EQ(SUBTITLE_GetText(0, 0, 150), nullptr);
}

TEST_F(Messages, SaveIndicatorAndNotice) {
  Busy(true);
  float angle = HUD_SaveIndicatorAngle();
  for (int i = 1; i <= 9; ++i) {
    HUD_SaveIndicatorUpdate();
    EXPECT_EQ(HUD_SaveIndicatorCounter(), 2) << "lit for 3, one counted down";
    EXPECT_EQ(HUD_SaveIndicatorAlpha(), std::min(224, 30 * i));
    EXPECT_FLOAT_EQ(HUD_SaveIndicatorAngle(), angle + 0.25f);
    angle = HUD_SaveIndicatorAngle();
  }
  EXPECT_EQ(Queue()->count, 1u) << "the notice, once";
  EXPECT_EQ(QUEUE8_Front(Queue())->textId, 1809);
  Busy(false);
  HUD_SaveIndicatorUpdate();
  EXPECT_EQ(HUD_SaveIndicatorAlpha(), 224);
  HUD_SaveIndicatorUpdate();
  EXPECT_EQ(HUD_SaveIndicatorAlpha(), 194);
  HUD_SaveIndicatorUpdate();
  EXPECT_EQ(HUD_SaveIndicatorAlpha(), 164);
  // Once per game state, even when the queue refused it.
  while (QUEUE8_DropFront(Queue())) {
  }
  Busy(true);
  HUD_SaveIndicatorUpdate();
  EXPECT_EQ(Queue()->count, 0u);
  GS_SetFlagBit(145, 0, 0);
  for (int i = 0; i < 8; ++i) HUD_QueueMessage(10 + i, 100, 312);
  HUD_SaveIndicatorUpdate();
  EXPECT_NE(GS_GetFlagBit(145, 0), 0);
  // With the launcher's switch at 0 the notice is never queued.
  while (QUEUE8_DropFront(Queue())) {
  }
  GS_SetFlagBit(145, 0, 0);
  g_launcher.saveNotice = 0;
  HUD_SaveIndicatorUpdate();
  EXPECT_EQ(Queue()->count, 0u);
  // 0x40 and 0x2000 with no slot: the save/load screen opens.
  Busy(false);
  record_->status = SAVE_STATUS_READY | SAVE_STATUS_ASK_SCREEN | SAVE_STATUS_FLAG3;
  record_->slot = -1;
  SCRNGAME_ModuleReset();
  HUD_SaveIndicatorUpdate();
  EXPECT_EQ(Requested(), GAME_STATE_MENU);
  EXPECT_EQ(RequestedArgument(), 6) << "the save/load screen opens";
  EXPECT_EQ(SCRNGAME_State().openedBySaveSystem, 1) << "as the save screen";
  EXPECT_EQ(record_->status & SAVE_STATUS_FLAG3, 0u);
  GAME_StateModuleReset();
  SCREEN_ModuleReset();
  record_->slot = 0;
  HUD_SaveIndicatorUpdate();
  EXPECT_EQ(Requested(), 0);
}

}  // namespace
