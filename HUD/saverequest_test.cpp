// test-labels: save
// The game's save requests against the launcher's real save worker in a block of its own: the
// lock rules, the busy test and request numbers, the save request's deferral while blocked, the
// description texts from a localisation database with length-prefixed texts, the icon choice,
// and a save, a load and a failed save through real files.
#include "HUD/saverequest.h"

#include "HUD/save_test_support.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "CORE/gamestate_accessors.h"
#include "CORE/gamestate_block.h"
#include "CORE/launch.h"
#include "HUD/hudmap.h"
#include "HUD/locdb.h"
#include "SHARED/IO/test_disc.h"
#include "launcher/save.h"
#include "launcher/saveworker.h"
#include "platform/kernel/kernel.h"
#include "tools/hudtool/locwriter.h"

namespace {

LauncherBlock g_block;
alignas(16) uint8_t g_texts[LOC_MAIN_BYTES];
std::vector<std::pair<int, int>> g_signals;
int g_saveHooks = 0;

int Signal(uint8_t kind, int32_t value) {
  g_signals.push_back({kind, value});
  return 0;
}
int SaveHook() { return ++g_saveHooks; }

// Texts with the 2-byte big-endian length in front that counts itself.
std::string Prefixed(const std::string& text) {
  const size_t n = text.size() + 2;
  return std::string(1, char(n >> 8)) + char(n & 0xFF) + text;
}

void LoadTexts(const std::vector<hudw::LocEntry>& entries) { LoadMainTexts(g_texts, entries); }

class Save : public testing::Test {
 protected:
  void SetUp() override {
    std::memset(&g_block, 0, sizeof g_block);
    char tmpl[] = "/tmp/dpx_save_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    g_block.messageMutex = uint32_t(sceKernelCreateMutex("messages", KERNEL_MUTEX_ATTR_RECURSIVE, 0, nullptr));
    g_block.saveExchangeMutex = uint32_t(sceKernelCreateMutex("exchange", KERNEL_MUTEX_ATTR_RECURSIVE, 0, nullptr));
    g_block.signalHook = Signal;
    g_block.saveHook = SaveHook;
    g_block.runFlag = 1;
    LAUNCH_SetBlock(&g_block);
    GS_Attach(reinterpret_cast<GameStateBlock*>(g_block.gameState), 1);
    LSWORK_SetQuiet(true);
    LSWORK_Start(&g_block, dir_);
    SAVE_ModuleReset();
    SAVE_SetWorkerRecord(g_block.saveWorker);
    record_ = SAVE_GetWorkerRecord();
    g_signals.clear();
    g_saveHooks = 0;
    LoadTexts({{1794, "Title"}, {1795, "Sub"}, {1796, Prefixed("SAVED GAME")}, {1797, Prefixed("Level: %s")},
               {1798, Prefixed(" Time %s")}, {1799, Prefixed("Bolts %s")}, {1800, Prefixed("Challenge %s")},
               {1801, "Detail"}, {1802, "More"}, {1803, Prefixed("Hero mode")}, {1826, Prefixed("Demo World")}});
  }
  void TearDown() override {
    LSWORK_Stop();
    SAVE_ModuleReset();
    GS_Attach(nullptr, 0);
    LAUNCH_SetBlock(nullptr);
    std::system(("chmod -R u+w '" + dir_ + "'; rm -rf '" + dir_ + "'").c_str());
  }
  void Ticks(int n) {
    for (int i = 0; i < n; ++i) LSWORK_Tick();
  }
  GameStateBlock* State() { return reinterpret_cast<GameStateBlock*>(g_block.gameState); }
  std::string dir_;
  SaveWorkerRecord* record_ = nullptr;
};

TEST_F(Save, MutexRules) {
  MUTEX_Guard g{0, 0};
  MUTEX_Lock(&g, 0x7FFF1234u);  // no such mutex: given up, not held
  EXPECT_EQ(g.held, 0u);
  const uint32_t m = record_->mutex;
  MUTEX_Lock(&g, m);
  EXPECT_EQ(g.held, 1u);
  MUTEX_Lock(&g, m);  // a guard that holds does not lock again: one unlock frees it
  MUTEX_Unlock(&g, 2);
  std::atomic<int> taken{0};
  std::thread other([&] {
    uint32_t timeout = 100000;
    taken = sceKernelLockMutex(int32_t(m), 1, &timeout) == 0 ? 1 : -1;
    if (taken == 1) sceKernelUnlockMutex(int32_t(m), 1);
  });
  other.join();
  EXPECT_EQ(taken, 1);
  MUTEX_LockIf(&g, m, 0);
  EXPECT_EQ(g.held, 0u);
  MUTEX_Unlock(nullptr, 2);
  EXPECT_EQ(SAVE_LOCK_TIMEOUT_US, 5000000u);
}

// The request writes and the icon read take turns with the worker thread on the worker mutex:
// a request waits while another thread holds it, and a busy worker's icon loop leaves it free
// between its attempts.
TEST_F(Save, RequestsAndTheIconReadTakeTurnsOnTheWorkerMutex) {
  const int32_t m = int32_t(record_->mutex);
  std::atomic<bool> held{false}, release{false};
  std::thread holder([&] {
    sceKernelLockMutex(m, 1, nullptr);
    held = true;
    while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    sceKernelUnlockMutex(m, 1);
  });
  while (!held) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  const int32_t before = record_->number;
  std::atomic<int> result{-1};
  std::thread requester([&] { result = SAVE_RequestCode8(0); });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(record_->number, before) << "nothing written while the worker holds the record";
  release = true;
  holder.join();
  requester.join();
  EXPECT_EQ(result, 1);
  EXPECT_EQ(record_->number, before + 1);

  // The worker stays busy with that request: the icon loop runs its rounds without holding on.
  std::atomic<bool> done{false};
  std::thread icon([&] {
    SAVE_LoadIcon(0, 1);
    done = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  uint32_t timeout = 200000;
  const int32_t lock = sceKernelLockMutex(m, 1, &timeout);
  EXPECT_EQ(lock, 0) << "the mutex is free between the icon's attempts";
  if (lock == 0) sceKernelUnlockMutex(m, 1);
  Ticks(1);  // the worker answers request 8; the icon read goes on and ends
  icon.join();
  EXPECT_TRUE(done);
}

TEST_F(Save, BusyTestAndRequestNumbers) {
  EXPECT_FALSE(SAVE_IsBusy(1));
  EXPECT_TRUE(SAVE_HasFlag6(0));
  EXPECT_EQ(SAVE_GetSelectedSlot(), 0);
  record_->lastNumber = -2;
  record_->number = -2;
  EXPECT_EQ(SAVE_NextRequestNumber(), 0);
  record_->lastNumber = 6;
  record_->number = 6;
  EXPECT_EQ(SAVE_NextRequestNumber(), 7);
  struct Case {
    int32_t number, op, status;
    bool busy;
  } cases[] = {{7, 0, 1, true}, {6, 3, 1, true}, {6, 0, 3, true}, {6, 0, 1, false}};
  for (const Case& c : cases) {
    record_->number = c.number;
    record_->stack[0].operation = c.op;
    record_->stack[0].status = c.status;
    EXPECT_EQ(SAVE_IsBusy(1), c.busy) << c.number << " " << c.op << " " << c.status;
    EXPECT_EQ(SAVE_NextRequestNumber(), c.busy ? -1 : 7);
    EXPECT_EQ(SAVE_RequestCode8(0), c.busy ? 0 : 1);
    if (!c.busy) { EXPECT_EQ(record_->code, SAVE_CODE_8); }
    record_->number = 6;
  }
  SAVE_SetStatusBits(SAVE_STATUS_ASK_SCREEN | SAVE_STATUS_FLAG3, 1);
  SAVE_ClearFlag13();
  EXPECT_FALSE(SAVE_HasFlag13(1));
  EXPECT_EQ(SAVE_GetStatus(1), SAVE_WORKER_IDLE);
  SAVE_ModuleReset();  // no record
  EXPECT_FALSE(SAVE_IsBusy(1));
  EXPECT_EQ(SAVE_NextRequestNumber(), -1);
  EXPECT_EQ(SAVE_GetErrorDetail(), -1);
  EXPECT_FALSE(SAVE_RequestSave(1));
  EXPECT_EQ(SAVE_RequestCode3(0), 0);
}

TEST_F(Save, SaveRequestRules) {
  // A negative slot word: refused, and nothing is stored into the game state.
  record_->slot = -1;
  State()->weaponStates[2].ammo = 1234;
  EXPECT_FALSE(SAVE_RequestSave(6));
  EXPECT_EQ(State()->weaponStates[2].ammo, 1234);
  EXPECT_EQ(record_->number, record_->lastNumber);
  record_->slot = 0;

  // Destination 22 is recorded as 3; the request is code 1 with the next number.
  GS_SetDestinationLevel(22);
  const int32_t before = record_->lastNumber;
  ASSERT_TRUE(SAVE_RequestSave(6));
  EXPECT_EQ(GS_GetDestinationLevel(), 3);
  EXPECT_EQ(record_->code, SAVE_CODE_SAVE);
  EXPECT_EQ(record_->number, before + 1);
  EXPECT_EQ(g_saveHooks, 1);
  EXPECT_TRUE(SAVE_IsBusy(1));
  EXPECT_FALSE(SAVE_RequestSave(6)) << "refused while busy";
  Ticks(1);
  EXPECT_EQ(SAVE_GetStatus(0), SAVE_WORKER_SAVING);
  Ticks(int(LSWORK_SAVE_FRAMES) - 1);
  EXPECT_FALSE(SAVE_IsBusy(1));
  EXPECT_EQ(SAVE_GetResult(), 0);

  // Blocked: one save is kept, a second refused; unblocking issues the kept one.
  EXPECT_EQ(SAVE_Block(), 1);
  EXPECT_EQ(SAVE_Block(), 0);
  EXPECT_EQ(g_signals, (std::vector<std::pair<int, int>>{{0, 50}, {0, 50}}));
  EXPECT_EQ(SAVE_GetWorkerBlocked(1), 1);
  const int32_t number = record_->number;
  EXPECT_TRUE(SAVE_RequestSave(4));
  EXPECT_TRUE(SAVE_IsPending());
  EXPECT_FALSE(SAVE_RequestSave(5));
  EXPECT_EQ(record_->number, number);
  EXPECT_EQ(SAVE_Unblock(), 1);
  EXPECT_FALSE(SAVE_IsPending());
  EXPECT_EQ(SAVE_GetWorkerBlocked(1), 0);
  EXPECT_EQ(record_->number, number + 1);
  Ticks(int(LSWORK_SAVE_FRAMES));
}

TEST_F(Save, DescriptionTexts) {
  char buffer[512];
  struct Case {
    uint32_t frames;
    int32_t bolts;
    uint32_t challenge;
    bool flag160;
    const char* expect;
  } cases[] = {
      {(1 * 3600 + 2 * 60 + 59) * 30, 42, 0, false, "SAVED GAME\nLevel: Demo World\nBolts 00000042 Time 01:02"},
      {100u * 108000u, 123456789, 0, false, "SAVED GAME\nLevel: Demo World\nBolts 99999999 Time 99:59"},
      {0, 0, 3, false, "SAVED GAME\nLevel: Demo World\nBolts 00000000 Time 00:00\nChallenge 03"},
      {0, 0, 3, true, "SAVED GAME\nLevel: Demo World\nBolts 00000000 Time 00:00\nHero mode"},
  };
  for (const Case& c : cases) {
    SAVE_FormatDescription(buffer, c.frames, c.bolts, 6, c.challenge, c.flag160);
    EXPECT_STREQ(buffer, c.expect);
  }
  // A level without a name leaves the argument empty.
  SAVE_FormatDescription(buffer, 0, 0, 7, 0, false);
  EXPECT_STREQ(buffer, "SAVED GAME\nLevel: \nBolts 00000000 Time 00:00");
  // The texts go into the worker's five buffers in their order.
  State()->bolts = 42;
  GS_SetDestinationLevel(6);
  SAVE_BuildTexts();
  EXPECT_STREQ(record_->texts[0], "Title");
  EXPECT_STREQ(record_->texts[1], "Sub");
  EXPECT_EQ(std::string(record_->texts[2]).substr(0, 30), "SAVED GAME\nLevel: Demo World\nB");
  EXPECT_STREQ(record_->texts[4], "More");
}

TEST_F(Save, LengthPrefixesFromTheFileAreChecked) {
  // A length past the stored text, one below its own two bytes, and a format with printf codes.
  LoadTexts({{1796, std::string("\x7F\xF0", 2) + "LONG"}, {1797, std::string("\x00\x01", 2) + "L %s %n %d"},
             {1798, Prefixed("")}, {1799, Prefixed("B")}, {1826, Prefixed("World")}});
  const std::vector<uint8_t> before(g_texts, g_texts + 4096);
  char buffer[512];
  SAVE_FormatDescription(buffer, 0, 5, 6, 0, false);
  EXPECT_STREQ(buffer, "LONG\nL World %n %d\nB");
  EXPECT_EQ(std::vector<uint8_t>(g_texts, g_texts + 4096), before) << "the text buffer is left as it was";
}

TEST_F(Save, IconFilesAndTheIconRead) {
  EXPECT_STREQ(SAVE_IconFile(0), "CODE\\HUD\\DATA\\save0.png");
  GS_SetFlag(160, 1, 0xFF);
  EXPECT_STREQ(SAVE_IconFile(1), "CODE\\HUD\\DATA\\mpsave0.png");
  EXPECT_STREQ(SAVE_IconFile(0), "CODE\\HUD\\DATA\\hsave0.png");
  GS_SetFlag(160, 0, 0xFF);
  State()->challengeMode = 1;
  EXPECT_STREQ(SAVE_IconFile(0), "CODE\\HUD\\DATA\\rsave0.png");
  State()->challengeMode = 0;

  TestDisc disc;
  ASSERT_TRUE(disc.Make({"CODE/HUD/DATA"}));
  EXPECT_FALSE(SAVE_LoadIcon(2, 1));
  // Without the file the read ends at once (not after 5000 rounds).
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(SAVE_LoadIcon(0, 1));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  Ticks(1);  // request 10 is answered at once
  EXPECT_EQ(record_->lastCode, SAVE_CODE_ICON);
  ASSERT_TRUE(disc.Write("CODE/HUD/DATA/save0.png", std::vector<uint8_t>(100, 0x5A)));
  EXPECT_TRUE(SAVE_LoadIcon(0, 1));
  EXPECT_EQ(record_->iconBuffer[99], 0x5A);
  EXPECT_EQ(record_->iconKind, 0);
  EXPECT_TRUE(disc.Remove());
}

TEST_F(Save, WorkerSavesLoadsAndReportsAFailedSave) {
  State()->bolts = 777;
  ASSERT_TRUE(SAVE_RequestSave(6));
  Ticks(int(LSWORK_SAVE_FRAMES));
  ASSERT_EQ(SAVE_GetResult(), 0);
  struct stat st;
  ASSERT_EQ(stat(LSAVE_FilePath(dir_).c_str(), &st), 0);
  EXPECT_EQ(st.st_size, 368320);

  State()->bolts = 1;
  ASSERT_EQ(SAVE_RequestCode6(0), 1);
  Ticks(int(LSWORK_LOAD_FRAMES));
  EXPECT_EQ(SAVE_GetResult(), 0);
  EXPECT_EQ(State()->bolts, 777);

  // A save folder that cannot be made (a file stands in its place): the error code, a detail
  // number and the launcher's message; the last save stays.
  const std::string blocked = dir_ + "/file";
  ASSERT_EQ(std::system(("touch '" + blocked + "'").c_str()), 0);
  LSWORK_Stop();
  LSWORK_Start(&g_block, blocked + "/sub");
  ASSERT_TRUE(SAVE_RequestSave(6));
  Ticks(int(LSWORK_SAVE_FRAMES));
  EXPECT_EQ(SAVE_GetResult(), SAVE_ERROR_NO_SPACE);
  EXPECT_NE(SAVE_GetErrorDetail(), 0);
  EXPECT_EQ(g_block.messageCount, 1u);
  int32_t entry[3];
  std::memcpy(entry, g_block.messageQueue, sizeof entry);
  EXPECT_EQ(entry[0], LSWORK_MESSAGE_ID);
  EXPECT_EQ(entry[1], LSWORK_TEXT_SAVE_FAILED);
}

}  // namespace
