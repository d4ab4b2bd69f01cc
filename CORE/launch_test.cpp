// test-labels: launcher
#include "CORE/launch.h"

#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/kernel/kernel.h"
#include "platform/memmap/memmap.h"
#include "platform/suspend/suspend.h"

namespace {

struct ParseCase {
  std::vector<std::string> args;
  bool withLevel;
  uint32_t flags;
  int32_t level;  // expected through levelOut (when withLevel)
  int32_t block, inBox, outBox, ig, im;
};

class ParseArgs : public testing::TestWithParam<ParseCase> {};

TEST_P(ParseArgs, FlagsAndValues) {
  const ParseCase& c = GetParam();
  LAUNCH_Reset();
  std::vector<char*> argv;
  for (const std::string& s : c.args) argv.push_back(const_cast<char*>(s.c_str()));
  int32_t level = 12345;
  uint32_t flags = GAME_ParseArgs(int(argv.size()), argv.data(), c.withLevel ? &level : nullptr);
  EXPECT_EQ(flags, c.flags);
  if (c.withLevel) { EXPECT_EQ(level, c.level); }
  EXPECT_EQ(plat::Addr(LAUNCH_GetBlock()), uint32_t(c.block));
  EXPECT_EQ(LAUNCH_GetInBox(), c.inBox);
  EXPECT_EQ(LAUNCH_GetOutBox(), c.outBox);
  EXPECT_EQ(LAUNCH_GetIgNumber(), c.ig);
  EXPECT_EQ(LAUNCH_GetImNumber(), c.im);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ParseArgs,
    testing::Values(
        // The launcher's own command line.
        ParseCase{{"dpx1", "-g", "134283264", "-mm", "5", "-mt", "6"}, false, 0x8 | 0x10 | 0x20, 0, 134283264, 5, 6, 0, 0},
        // -g with extra characters is -g; numbers take leading blanks and a sign and stop at a non-digit.
        ParseCase{{"-gxyz", "  +77abc", "-ig", "-3", "-im", "x9"}, false, 0x8 | 0x2 | 0x4, 0, 77, 0, 0, -3, 0},
        // -mx is ignored and does not take the next argument, which is then not an option either.
        ParseCase{{"-mx", "-mm", "4"}, false, 0x10, 0, 0, 4, 0, 0, 0},
        ParseCase{{"-mx", "9", "-c"}, false, 0x800, 0, 0, 0, 0, 0, 0},
        // -l with a null levelOut consumes its number and sets no flag; with one, stores and flags.
        ParseCase{{"-l", "5", "-s"}, false, 0x400, 0, 0, 0, 0, 0, 0},
        ParseCase{{"-l", "5", "-s"}, true, 0x40 | 0x400, 5, 0, 0, 0, 0, 0},
        // -n and -t words are compared whole and case-sensitively; others are consumed silently.
        ParseCase{{"-n", "apctl", "-t", "ctf"}, false, 0x100 | 0x8000, 0, 0, 0, 0, 0, 0},
        ParseCase{{"-n", "adhoc", "-t", "im"}, false, 0x200 | 0x2000, 0, 0, 0, 0, 0, 0},
        ParseCase{{"-n", "ADHOC", "-c", "-t", "dm"}, false, 0x800 | 0x4000, 0, 0, 0, 0, 0, 0},
        ParseCase{{"-n", "wifi", "-t", "imx", "-c"}, false, 0x800, 0, 0, 0, 0, 0, 0},
        // -w skips its argument; words without '-' are ignored; unknown options are ignored.
        ParseCase{{"-w", "-c", "plain", "-z", "-s"}, false, 0x400, 0, 0, 0, 0, 0, 0},
        // Running out of arguments leaves the value unset.
        ParseCase{{"-mt"}, false, 0x20, 0, 0, 0, 0, 0, 0},
        ParseCase{{"-l"}, true, 0, 12345, 0, 0, 0, 0, 0}));

// A launcher block in system memory with real kernel objects, as the launcher makes it.
class LaunchLink : public testing::Test {
 protected:
  void SetUp() override {
    LAUNCH_Reset();
    block_ = static_cast<LauncherBlock*>(plat::Ptr(plat::kSysMemBase + 0x20000));
    std::memset(block_, 0, sizeof(*block_));
    block_->mode = 2;
    block_->result = -1;
    block_->powerLockMutex = uint32_t(sceKernelCreateMutex("power", KERNEL_MUTEX_ATTR_RECURSIVE, 0, nullptr));
    toGame_ = sceKernelCreateMbx("to game", 0, nullptr);
    fromGame_ = sceKernelCreateMbx("from game", 0, nullptr);
    std::string g = std::to_string(plat::Addr(block_)), mm = std::to_string(toGame_), mt = std::to_string(fromGame_);
    const char* argv[] = {"-g", g.c_str(), "-mm", mm.c_str(), "-mt", mt.c_str()};
    GAME_ParseArgs(6, const_cast<char**>(argv), nullptr);
  }
  void TearDown() override {
    sceKernelDeleteMutex(int32_t(block_->powerLockMutex));
    sceKernelDeleteMbx(toGame_);
    sceKernelDeleteMbx(fromGame_);
    LAUNCH_Reset();
  }
  LaunchPacket* Send(uint32_t code, uint32_t value) {
    packets_.push_back(LaunchPacket{0, 0, {0, 0, 0}, code, value});
    sceKernelSendMbx(toGame_, &packets_.back());
    return &packets_.back();
  }
  LauncherBlock* block_ = nullptr;
  int32_t toGame_ = 0, fromGame_ = 0;
  std::deque<LaunchPacket> packets_;
};

TEST_F(LaunchLink, MailboxPacketsAreActedOnAndAcknowledged) {
  LaunchPacket* unknown = Send(0x40000003u, 99);
  LaunchPacket* outbox = Send(LAUNCH_CODE_NEW_OUTBOX, 42);
  LaunchPacket* value = Send(LAUNCH_CODE_VALUE, 7);
  LAUNCH_PollMailbox(0);
  EXPECT_EQ(unknown->code, LAUNCH_CODE_ACK);
  EXPECT_EQ(outbox->code, LAUNCH_CODE_NEW_OUTBOX) << "one packet per poll";
  EXPECT_EQ(LAUNCH_GetOutBox(), fromGame_);
  EXPECT_EQ(LAUNCH_GetBlock(), block_);
  LAUNCH_PollMailbox(0);
  EXPECT_EQ(outbox->code, LAUNCH_CODE_ACK);
  EXPECT_EQ(LAUNCH_GetOutBox(), 42);
  LAUNCH_PollMailbox(1);
  EXPECT_EQ(value->code, LAUNCH_CODE_ACK);
  EXPECT_EQ(LAUNCH_GetLauncherValue(), 7);
  LAUNCH_PollMailbox(0);  // nothing queued: no effect
  EXPECT_EQ(LAUNCH_GetLauncherValue(), 7);
}

TEST_F(LaunchLink, MovedBlockIsUsedByTheVeryNextAccess) {
  auto* moved = static_cast<LauncherBlock*>(plat::Ptr(plat::kSysMemBase + 0x100000));
  std::memcpy(moved, block_, sizeof(*block_));
  moved->result = 17;
  Send(LAUNCH_CODE_NEW_BLOCK, plat::Addr(moved));
  EXPECT_EQ(LAUNCH_GetResult(), -1);
  LAUNCH_PollMailbox(0);
  EXPECT_EQ(LAUNCH_GetResult(), 17);
  LAUNCH_SetHandshake(2);
  EXPECT_EQ(moved->handshake, 2u);
  EXPECT_EQ(block_->handshake, 0u);
}

TEST_F(LaunchLink, ValueAndExitPacketsReachTheLauncher) {
  LAUNCH_SendValue(1000);
  void* got = nullptr;
  ASSERT_EQ(sceKernelPollMbx(fromGame_, &got), 0);
  auto* p = static_cast<LaunchPacket*>(got);
  EXPECT_EQ(p->code, LAUNCH_CODE_VALUE);
  EXPECT_EQ(p->value, 1000u);
  EXPECT_EQ(p->priority, 0);
  // The value packet is one static record: sending it again while the launcher still holds the
  // first copy must leave the mailbox sound.
  LAUNCH_SendValue(500);
  LAUNCH_SendValue(0);
  ASSERT_EQ(sceKernelPollMbx(fromGame_, &got), 0);
  EXPECT_EQ(static_cast<LaunchPacket*>(got)->value, 0u);
  EXPECT_NE(sceKernelPollMbx(fromGame_, &got), 0);

  LAUNCH_SendExit();
  ASSERT_EQ(sceKernelPollMbx(fromGame_, &got), 0);
  EXPECT_EQ(static_cast<LaunchPacket*>(got)->code, LAUNCH_CODE_EXIT);
  EXPECT_EQ(static_cast<LaunchPacket*>(got)->value, LAUNCH_EXIT_NORMAL);
  LAUNCH_SendExitFailed();
  ASSERT_EQ(sceKernelPollMbx(fromGame_, &got), 0);
  EXPECT_EQ(static_cast<LaunchPacket*>(got)->value, LAUNCH_EXIT_BOOT_FAILED);
}

TEST_F(LaunchLink, NestedPowerLocksTakeTheSystemLockOnce) {
  plat::SuspendReset();
  LAUNCH_PowerUnlock();  // at count 0: nothing
  EXPECT_EQ(plat::SuspendGetCounts().unlocks, 0);
  LAUNCH_PowerLock();
  LAUNCH_PowerLock();
  EXPECT_EQ(block_->powerLockCount, 2u);
  EXPECT_EQ(block_->powerLockTaken, 1);
  EXPECT_EQ(plat::SuspendGetCounts().locks, 1);
  LAUNCH_PowerUnlock();
  EXPECT_EQ(plat::SuspendGetCounts().unlocks, 0);
  LAUNCH_PowerUnlock();
  EXPECT_EQ(plat::SuspendGetCounts().unlocks, 1);
  EXPECT_EQ(block_->powerLockCount, 0u);
  EXPECT_EQ(block_->powerLockTaken, 1) << "the game never clears the taken byte";
}

TEST_F(LaunchLink, ThreadIdIsRecordedOnlyInMode2) {
  EXPECT_EQ(LAUNCH_RecordThreadId(), 1);
  EXPECT_EQ(block_->threadId, uint32_t(sceKernelGetThreadId()));
  block_->mode = 1;
  block_->threadId = 0;
  EXPECT_EQ(LAUNCH_RecordThreadId(), 0);
  EXPECT_EQ(block_->threadId, 0u);
  LAUNCH_SetBlock(nullptr);
  EXPECT_EQ(LAUNCH_RecordThreadId(), 0);
  EXPECT_EQ(LAUNCH_GetResult(), 0) << "without a block no frame may run";
}

}  // namespace
