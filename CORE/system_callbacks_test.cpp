// test-labels: shell
// The launcher's callback tables and hooks, and the language mapping.
#include <cstring>

#include <gtest/gtest.h>

#include "CORE/shell_test_support.h"
#include "CORE/system_callbacks.h"
#include "ENGINE/video.h"
#include "HUD/hud.h"
#include "platform/kernel/kernel.h"
#include "platform/utility/utility.h"

namespace {

// Never called here. The tests compare addresses, and two functions let them tell slot 15 from
// slot 3.
void CallbackA() {}
void CallbackB() {}

// Adds real mutexes to the block, because the setters lock the ids stored there. The base set-up
// runs first as it has to provide block_, and the mutexes are deleted before the base tears down.
class CallbackTest : public shelltest::ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    // The initial count 0 creates the mutex unlocked, so the first setter can take it.
    block_->callbackMutex1 = uint32_t(sceKernelCreateMutex("callbacks 1", 0, 0, nullptr));
    block_->callbackMutex2 = uint32_t(sceKernelCreateMutex("callbacks 2", 0, 0, nullptr));
  }
  void TearDown() override {
    sceKernelDeleteMutex(int32_t(block_->callbackMutex1));
    sceKernelDeleteMutex(int32_t(block_->callbackMutex2));
    ShellTest::TearDown();
  }
};

// Lets one test body run over both tables. The table is given as an offset, not a pointer, because
// the block belongs to the fixture and is not known when this constant array is built.
struct TableOps {
  const char* name;
  bool (*set)(uint32_t, LAUNCH_HostCallback);
  bool (*clear)(uint32_t);
  size_t functionsOffset;
};
const TableOps kTables[] = {
    {"table 1", SYS_SetHostCallback, SYS_ClearHostCallback, offsetof(LauncherBlock, callbacks1)},
    {"table 2", SYS_SetHostCallback2, SYS_ClearHostCallback2, offsetof(LauncherBlock, callbacks2)},
};

TEST_F(CallbackTest, SlotsAboveFifteenAreRefusedAndClearingClearsTheValueWord) {
  for (const TableOps& t : kTables) {
    SCOPED_TRACE(t.name);
    auto* functions = reinterpret_cast<LAUNCH_HostCallback*>(reinterpret_cast<uint8_t*>(block_) + t.functionsOffset);
    // Relies on the block's layout: the value words must follow directly after the 16 function
    // pointers. A field placed between them would break this test.
    uint32_t* values = reinterpret_cast<uint32_t*>(functions + 16);
    // Each slot gets its own value, so a write to the wrong slot shows up: slot 3 holds 0xA003 and
    // slot 15 holds 0xA00F.
    for (uint32_t slot = 0; slot < 16; ++slot) values[slot] = 0xA000u + slot;  // written by the launcher
    values[16] = 0x5EC0ED;  // the word after the table

    EXPECT_TRUE(t.set(15, CallbackA));
    EXPECT_TRUE(t.set(3, CallbackB));
    // The first slot past the end, the one after it, and the largest unsigned value, which is what
    // -1 turns into.
    for (uint32_t slot : {16u, 17u, 0xFFFFFFFFu}) {
      EXPECT_FALSE(t.set(slot, CallbackA)) << slot;
      EXPECT_FALSE(t.clear(slot)) << slot;
    }
    EXPECT_EQ(values[16], 0x5EC0EDu) << "nothing written past the table";
    EXPECT_EQ(functions[15], CallbackA);
    EXPECT_EQ(functions[3], CallbackB);
    EXPECT_EQ(values[3], 0xA003u) << "setting writes only the function";

    // Clearing slot 3 must leave slot 15 alone, both its function and its value 0xA00F.
    EXPECT_TRUE(t.clear(3));
    EXPECT_EQ(functions[3], nullptr);
    EXPECT_EQ(values[3], 0u);
    EXPECT_EQ(functions[15], CallbackA);
    EXPECT_EQ(values[15], 0xA00Fu);
  }
}

TEST_F(CallbackTest, InstallAndRemoveTheGamesCallbacks) {
  // Nonzero values are put in slots that get cleared, so the zeros checked at the end can only
  // come from the removal.
  block_->callbackValues1[0] = 11;
  block_->callbackValues2[1] = 22;
  LAUNCH_InstallCallbacks();
  EXPECT_EQ(block_->callbacks1[0], VID_VolMemCallback);
  EXPECT_EQ(block_->callbacks1[1], HUD_HostCallbackNop);
  EXPECT_EQ(block_->callbacks2[1], HUD_HostCallbackNop2);
  EXPECT_EQ(block_->callbacks2[0], nullptr);
  LAUNCH_RemoveCallbacks();
  // Goes over all 16 slots of both tables, so a callback installed in a further slot but not
  // removed fails here.
  for (int slot = 0; slot < 16; ++slot) {
    EXPECT_EQ(block_->callbacks1[slot], nullptr) << slot;
    EXPECT_EQ(block_->callbacks2[slot], nullptr) << slot;
  }
  EXPECT_EQ(block_->callbackValues1[0], 0u);
  EXPECT_EQ(block_->callbackValues2[1], 0u);
}

// Each hook call goes to the launcher's hook when it is set and gives 0 without it.
int g_signalKind = -1, g_signalValue = -1, g_saves = 0;
int Signal(uint8_t kind, int32_t value) {
  g_signalKind = kind;
  g_signalValue = value;
  return 0;
}
// The comma operator counts the call and then returns 0.
int Save() { return ++g_saves, 0; }
int Alloc(void** out, uint32_t size, const char*, int32_t line) {
  *out = nullptr;
  // Mixes two arguments into the result, so 100 and 7 giving 107 shows that both arrived and that
  // the result came back.
  return int(size) + line;
}
int AllocAligned(void** out, uint32_t alignment, uint32_t size, const char*, int32_t) {
  *out = nullptr;
  // Alignment 64 and size 100 give 164; the line is left out of the sum.
  return int(alignment + size);
}

TEST_F(CallbackTest, HooksAreCalledOnlyWhenTheLauncherSetThem) {
  void* out = nullptr;
  // No hook is set yet, so these calls must report false or 0 without reaching the functions
  // above.
  EXPECT_FALSE(SYS_HostSignal(1, 50));
  EXPECT_FALSE(SYS_HostSaveHook());
  EXPECT_EQ(SYS_HostAlloc(&out, 100, "ENGINE/video", 7), 0);
  EXPECT_EQ(SYS_HostAllocAligned(&out, 64, 100, "ENGINE/video", 7), 0);
  // Still the starting value, which no signal sent here uses, so Signal has not run.
  EXPECT_EQ(g_signalKind, -1);

  block_->signalHook = Signal;
  block_->saveHook = Save;
  block_->allocHook = Alloc;
  block_->allocAlignedHook = AllocAligned;
  EXPECT_TRUE(SYS_HostSignal(1, 50));
  EXPECT_EQ(g_signalKind, 1);
  EXPECT_EQ(g_signalValue, 50);
  EXPECT_TRUE(SYS_HostSaveHook());
  EXPECT_EQ(g_saves, 1);
  EXPECT_EQ(SYS_HostAlloc(&out, 100, "ENGINE/video", 7), 107) << "the hook's result";
  EXPECT_EQ(SYS_HostAllocAligned(&out, 64, 100, "ENGINE/video", 7), 164);
}

// Needs no fixture, since the mapping never reads the launcher's block.
TEST(SystemLanguage, SettingsMapToSystemIdsAndOthersAskTheSystem) {
  struct Case { int32_t setting, systemLanguage, failure, expected; };
  // System language 9 is not among the table's results, so an expected 9 proves that the system
  // was asked, and any other result in a row with 9 proves that its answer was not used.
  const Case cases[] = {
      {0, 9, 0, 1}, {1, 9, 0, 3}, {2, 9, 0, 2}, {3, 9, 0, 5}, {4, 9, 0, 4}, {5, 9, 0, 7}, {6, 9, 0, 6},
      {7, 9, 0, 9},                                     // beyond the settings: the system's language
      {-1, 4, 0, 4},
      {7, 9, UTILITY_ERROR_NOT_SUPPORTED, 1},           // the system cannot tell: 1
      {3, 9, UTILITY_ERROR_NOT_SUPPORTED, 5},           // a mapped setting never asks
  };
  for (const Case& c : cases) {
    plat::UtilitySetLanguage(c.systemLanguage);
    plat::UtilitySetFailure(c.failure);
    EXPECT_EQ(SYS_MapLanguage(c.setting), c.expected) << "setting " << c.setting << " failure " << c.failure;
  }
  // The simulated language and failure outlast the test, so they are set again for whatever runs
  // next in this process.
  plat::UtilitySetFailure(0);
  plat::UtilitySetLanguage(1);
}

}  // namespace
