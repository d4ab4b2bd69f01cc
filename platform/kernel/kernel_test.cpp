// test-labels: platform
#include "platform/kernel/kernel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

#include "platform/memmap/memmap.h"
#include "platform/notice/notice.h"
#include "platform/sysmem/sysmem.h"

namespace {

// A kernel thread that runs a closure; the closure's address travels in the argument block.
struct Job {
  // The value it returns becomes the thread's exit status through JobEntry, so Join can hand it
  // back to the test.
  std::function<int()> fn;
};

// The block carries the address of a Job, not the Job itself, so the size to expect is that of a
// pointer. The memcpy reads the pointer without relying on how the block is aligned.
int JobEntry(uint32_t size, void* block) {
  Job* job = nullptr;
  EXPECT_EQ(size, sizeof(job));
  std::memcpy(&job, block, sizeof(job));
  return job->fn();
}

// The argument passed to the start call is the address of this function's own parameter. That
// works because the kernel copies the block before the start returns. The Job it points to is not
// copied, so the caller must keep it alive and in place until the thread has ended.
int32_t Spawn(Job* job) {
  const int32_t id = sceKernelCreateThread("job", JobEntry, 40, 0x4000, 0, nullptr);
  EXPECT_GT(id, 0);
  EXPECT_EQ(sceKernelStartThread(id, sizeof(job), &job), 0);
  return id;
}

// Waits with no time limit and takes the status before the delete, since the id is unknown
// afterwards. A thread that deletes itself on exit cannot be joined this way: the delete here
// would fail the expectation.
int32_t Join(int32_t id) {
  const int32_t status = sceKernelWaitThreadEnd(id, nullptr);
  EXPECT_EQ(sceKernelDeleteThread(id), 0);
  return status;
}

// Waits (without a clock) until n threads are blocked inside the kernel.
void UntilBlocked(int n) {
  while (plat::KernelWaitingCount() < n) std::this_thread::yield();
}

// ---- Threads ----

int CopyEntry(uint32_t size, void* block) {
  const auto* bytes = static_cast<const uint8_t*>(block);
  // Size and contents both enter the result: bytes 1, 2, 3 give 3 * 1000 + 6 = 3006. With size 0
  // the loop never touches the block, so a null block is fine and the result is 0.
  int sum = static_cast<int>(size) * 1000;
  for (uint32_t i = 0; i < size; ++i) sum += bytes[i];
  return sum;
}

TEST(KernelThread, RecordsItsSettingsAndCopiesTheArgumentBlock) {
  const int32_t id = sceKernelCreateThread("dpx level main", CopyEntry, 44, 128 * 1024,
                                           KERNEL_THREAD_ATTR_VFPU, nullptr);
  ASSERT_GT(id, 0);
  plat::KernelThreadInfo info;
  ASSERT_EQ(plat::KernelGetThreadInfo(id, &info), 0);
  EXPECT_STREQ(info.name, "dpx level main");
  EXPECT_EQ(info.initPriority, 44);
  EXPECT_EQ(info.stackSize, 128 * 1024);
  EXPECT_EQ(info.attr, KERNEL_THREAD_ATTR_VFPU);
  // A created thread does not run until it is started.
  EXPECT_EQ(info.state, plat::KernelThreadState::kDormant);

  uint8_t block[3] = {1, 2, 3};
  ASSERT_EQ(sceKernelStartThread(id, sizeof(block), block), 0);
  block[0] = 100;  // the thread has its own copy
  // A thread that read the caller's array after the write above would return 3000 + 100 + 2 + 3 =
  // 3105, so 3006 shows that it summed the bytes as they were at the start call.
  EXPECT_EQ(sceKernelWaitThreadEnd(id, nullptr), 3006);
  // An ended thread is dormant and may run again, here without a block.
  EXPECT_EQ(sceKernelGetThreadExitStatus(id), 3006);
  ASSERT_EQ(sceKernelStartThread(id, 0, nullptr), 0);
  EXPECT_EQ(sceKernelWaitThreadEnd(id, nullptr), 0);
  ASSERT_EQ(plat::KernelGetThreadInfo(id, &info), 0);
  // The count covers both runs, so it belongs to the thread record and is not reset when the
  // thread ends.
  EXPECT_EQ(info.startCount, 2u);
  EXPECT_EQ(sceKernelDeleteThread(id), 0);
  EXPECT_EQ(sceKernelStartThread(id, 0, nullptr), KERNEL_ERROR_UNKNOWN_THID);
}

// Each row spoils one setting and keeps the others at accepted values, so the code that comes back
// can only be about that setting. Priorities 0 and 127 are both already out of range.
TEST(KernelThread, RefusesBadSettings) {
  struct Case {
    KernelThreadEntry entry;
    int32_t priority;
    int32_t stack;
    int32_t want;
  } cases[] = {
      {nullptr, 44, 4096, KERNEL_ERROR_ILLEGAL_ENTRY},
      {CopyEntry, 0, 4096, KERNEL_ERROR_ILLEGAL_PRIORITY},
      {CopyEntry, 127, 4096, KERNEL_ERROR_ILLEGAL_PRIORITY},
      {CopyEntry, 44, 256, KERNEL_ERROR_ILLEGAL_STACK_SIZE},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sceKernelCreateThread("bad", c.entry, c.priority, c.stack, 0, nullptr), c.want);
  }
  // Zero, a negative number and the largest positive id all take the same path as an id that was
  // deleted: an error code, with no wait even though the timeout is null.
  for (int32_t unknown : {0, -1, 0x7FFFFFFF}) {
    EXPECT_EQ(sceKernelStartThread(unknown, 0, nullptr), KERNEL_ERROR_UNKNOWN_THID);
    EXPECT_EQ(sceKernelDeleteThread(unknown), KERNEL_ERROR_UNKNOWN_THID);
    EXPECT_EQ(sceKernelWaitThreadEnd(unknown, nullptr), KERNEL_ERROR_UNKNOWN_THID);
  }
  // The calling thread gets a different code from an unknown id: it is recognised, but may not be
  // deleted.
  EXPECT_EQ(sceKernelDeleteThread(sceKernelGetThreadId()), KERNEL_ERROR_ILLEGAL_THID);
}

// The refusal comes back on each call, while the message is printed once per process. The thread
// is never started, so it is still dormant and the delete at the end succeeds.
TEST(KernelThread, TerminateIsRefusedAndSaysSoOnce) {
  const int32_t id = sceKernelCreateThread("t", CopyEntry, 44, 4096, 0, nullptr);
  testing::internal::CaptureStderr();
  EXPECT_EQ(sceKernelTerminateThread(id), KERNEL_ERROR_ILLEGAL_CONTEXT);
  const std::string first = testing::internal::GetCapturedStderr();
  if (!first.empty()) {  // empty when an earlier repetition of this test printed it
    EXPECT_EQ(first, "platform: sceKernelTerminateThread: host threads cannot be stopped from outside; refused\n");
  }
  // Holds in a repeated run too, where the captured text above is empty because the note was
  // already printed.
  EXPECT_TRUE(plat::NoteWasPrinted("sceKernelTerminateThread"));
  testing::internal::CaptureStderr();
  EXPECT_EQ(sceKernelTerminateThread(id), KERNEL_ERROR_ILLEGAL_CONTEXT);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(sceKernelDeleteThread(id), 0);
}

// The semaphore starts at 0 and is signalled only near the end, so the thread stays unfinished
// through all the checks in between and none of them depends on timing.
TEST(KernelThread, RunningThreadCanBeNeitherStartedNorDeletedAndPriorityChangeIsRecorded) {
  const int32_t gate = sceKernelCreateSema("gate", 0, 0, 1, nullptr);
  // 7 means that the wait ended by taking the unit; a failed wait gives -1, so Join tells the two
  // apart.
  Job job{[&] { return sceKernelWaitSema(gate, 1, nullptr) == 0 ? 7 : -1; }};
  const int32_t id = Spawn(&job);
  EXPECT_EQ(sceKernelStartThread(id, 0, nullptr), KERNEL_ERROR_NOT_DORMANT);
  EXPECT_EQ(sceKernelDeleteThread(id), KERNEL_ERROR_NOT_DORMANT);
  EXPECT_EQ(sceKernelGetThreadExitStatus(id), KERNEL_ERROR_NOT_DORMANT);
  EXPECT_EQ(sceKernelChangeThreadPriority(id, 63), 0);
  plat::KernelThreadInfo info;
  ASSERT_EQ(plat::KernelGetThreadInfo(id, &info), 0);
  // Only the current priority follows the change. The initial one stays at the 40 that Spawn
  // passed to the create call.
  EXPECT_EQ(info.currentPriority, 63);
  EXPECT_EQ(info.initPriority, 40);
  // A timeout of zero turns the wait into a check that returns at once, whereas a null pointer
  // waits without limit.
  uint32_t timeout = 0;
  EXPECT_EQ(sceKernelWaitThreadEnd(id, &timeout), KERNEL_ERROR_WAIT_TIMEOUT);
  ASSERT_EQ(sceKernelSignalSema(gate, 1), 0);
  EXPECT_EQ(Join(id), 7);
  EXPECT_EQ(sceKernelDeleteSema(gate), 0);
}

struct Unwound {
  bool* flag;
  // Runs only if the stack frame is really unwound, which is what the exit test looks for.
  ~Unwound() { *flag = true; }
};

TEST(KernelThread, ExitThreadEndsAtOnceAndUnwinds) {
  bool unwound = false;
  bool after = false;
  Job job{[&] {
    Unwound guard{&unwound};
    // On a kernel thread this call does not return: the rest of the closure is skipped, yet
    // destructors of its locals run. The status is 42 from here, not the 0 of the return below, so
    // closures may hold objects that need cleaning up.
    sceKernelExitThread(42);
    after = true;
    return 0;
  }};
  const int32_t id = Spawn(&job);
  EXPECT_EQ(Join(id), 42);
  EXPECT_TRUE(unwound);
  EXPECT_FALSE(after);
}

// The thread removes its own record as it exits, so Join, which deletes, would fail here. The test
// waits with KernelWaitThreadFinished instead, which still returns 0 for an id that has gone or is
// about to go.
TEST(KernelThread, ExitDeleteLeavesNoThreadAndTheFinishWaitSeesIt) {
  std::atomic<int32_t> selfId{0};
  Job job{[&] {
    selfId = sceKernelGetThreadId();
    sceKernelExitDeleteThread(0);
    return 1;
  }};
  const int32_t id = Spawn(&job);
  EXPECT_EQ(plat::KernelWaitThreadFinished(id, 0), 0);
  EXPECT_EQ(selfId.load(), id);
  EXPECT_EQ(sceKernelDeleteThread(id), KERNEL_ERROR_UNKNOWN_THID);
  plat::KernelThreadInfo info;
  EXPECT_EQ(plat::KernelGetThreadInfo(id, &info), KERNEL_ERROR_UNKNOWN_THID);
  // Exit on a host thread the kernel did not create returns instead.
  EXPECT_EQ(sceKernelExitDeleteThread(0), KERNEL_ERROR_ILLEGAL_THID);
}

// ---- Callbacks and delays ----

struct CallbackLog {
  int runs = 0;
  int lastCount = 0;
  int lastArg = 0;
  // Handed back to the kernel by LogCallback. Zero keeps the callback registered; any other value,
  // such as the 1 set later in the test, has it deleted after that run.
  int result = 0;
};

int LogCallback(int count, int arg, void* common) {
  auto* log = static_cast<CallbackLog*>(common);
  ++log->runs;
  log->lastCount = count;
  log->lastArg = arg;
  return log->result;
}

// A callback belongs to the thread that created it, here the test's own. Others may notify it, but
// it runs only when the owner checks for callbacks or enters a wait that serves them.
TEST(KernelCallback, RunsOnItsOwnerAtCheckOrInACallbackWait) {
  CallbackLog log;
  const int32_t cb = sceKernelCreateCallback("cb", LogCallback, &log);
  ASSERT_GT(cb, 0);
  EXPECT_EQ(sceKernelCheckCallback(), 0);
  // Notified from another thread: it does not run there.
  Job job{[&] {
    sceKernelNotifyCallback(cb, 5);
    sceKernelNotifyCallback(cb, 6);
    return sceKernelCheckCallback();
  }};
  EXPECT_EQ(Join(Spawn(&job)), 0);
  EXPECT_EQ(log.runs, 0);
  EXPECT_EQ(sceKernelCheckCallback(), 1);
  EXPECT_EQ(log.runs, 1);
  // Two notifications before the owner checks are merged into one run: the count says how many
  // there were (2), and only the last argument (6) is kept. A callback that needs each argument
  // cannot rely on one run per notification.
  EXPECT_EQ(log.lastCount, 2);
  EXPECT_EQ(log.lastArg, 6);
  EXPECT_EQ(sceKernelCheckCallback(), 0);

  // A delay with callbacks runs them; one that returns non-zero is deleted.
  log.result = 1;
  sceKernelNotifyCallback(cb, 9);
  // The notification was already pending when the delay began, and the delay still ran it before
  // returning 0.
  EXPECT_EQ(sceKernelDelayThreadCB(1), 0);
  EXPECT_EQ(log.runs, 2);
  EXPECT_EQ(sceKernelNotifyCallback(cb, 1), KERNEL_ERROR_UNKNOWN_CBID);
  EXPECT_EQ(sceKernelDeleteCallback(cb), KERNEL_ERROR_UNKNOWN_CBID);
}

// A callback-serving wait on an object runs the callback and goes on waiting; a wait the
// callback itself makes is woken only by its own object.
struct NestedWait {
  // The semaphore the callback itself waits on, distinct from the one its thread is already
  // waiting for.
  int32_t inner = 0;
  std::atomic<bool> inCallback{false};
  std::atomic<int32_t> ranOn{0};
  // Starts at 1 so that a 0 at the end can only have come from the wait inside the callback.
  int32_t innerResult = 1;
};

// The thread id is stored before the flag is raised, because the test starts acting as soon as it
// sees the flag. The inner result needs no atomic: it is read only after the thread has been
// joined.
int NestedWaitCallback(int, int, void* common) {
  auto* n = static_cast<NestedWait*>(common);
  n->ranOn = sceKernelGetThreadId();
  n->inCallback = true;
  n->innerResult = sceKernelWaitSema(n->inner, 1, nullptr);
  return 0;
}

TEST(KernelCallback, RunWhileWaitingOnAnObject) {
  const int32_t outer = sceKernelCreateSema("outer", 0, 0, 1, nullptr);
  NestedWait nested;
  nested.inner = sceKernelCreateSema("inner", 0, 0, 1, nullptr);
  // Written by the waiting thread and read by the test. The callback is created before the outer
  // wait begins, so once a thread is seen blocked the id is valid to notify.
  std::atomic<int32_t> cb{0};
  Job waiter{[&] {
    cb = sceKernelCreateCallback("cb", NestedWaitCallback, &nested);
    return sceKernelWaitSemaCB(outer, 1, nullptr);
  }};
  const int32_t id = Spawn(&waiter);
  UntilBlocked(1);
  ASSERT_EQ(sceKernelNotifyCallback(cb, 1), 0);
  while (!nested.inCallback) std::this_thread::yield();
  UntilBlocked(1);  // now in the callback's own wait
  // The outer semaphore is signalled first on purpose. The thread is then inside the callback,
  // waiting on the inner one, and this signal must not end that wait. Its unit has to stay
  // available until the callback returns and the outer wait resumes. The reverse order would not
  // exercise this.
  ASSERT_EQ(sceKernelSignalSema(outer, 1), 0);
  ASSERT_EQ(sceKernelSignalSema(nested.inner, 1), 0);
  EXPECT_EQ(Join(id), 0);
  EXPECT_EQ(nested.ranOn.load(), id);
  EXPECT_EQ(nested.innerResult, 0);
  // Each wait took its own unit: nothing is left over in either.
  EXPECT_EQ(sceKernelPollSema(nested.inner, 1), KERNEL_ERROR_SEMA_ZERO);
  EXPECT_EQ(sceKernelPollSema(outer, 1), KERNEL_ERROR_SEMA_ZERO);
  sceKernelDeleteSema(outer);
  sceKernelDeleteSema(nested.inner);
}

// ---- Mutexes ----

TEST(KernelMutex, UnknownIdsGiveTheConsoleCode) {
  const int32_t gone = sceKernelCreateMutex("gone", 0, 0, nullptr);
  ASSERT_EQ(sceKernelDeleteMutex(gone), 0);
  for (int32_t id : {gone, 0, -5}) {
    // The codes are written as numbers here, so a wrong value in the header's constants would show
    // up too. A deleted id, zero and a negative id are treated alike by all four calls.
    EXPECT_EQ(sceKernelLockMutex(id, 1, nullptr), int32_t(0x800201C3u));
    EXPECT_EQ(sceKernelTryLockMutex(id, 1), int32_t(0x800201C3u));
    EXPECT_EQ(sceKernelUnlockMutex(id, 1), int32_t(0x800201C3u));
    EXPECT_EQ(sceKernelDeleteMutex(id), int32_t(0x800201C3u));
  }
  // An id of another kind is not a mutex.
  const int32_t sema = sceKernelCreateSema("s", 0, 0, 1, nullptr);
  // This id is live, so the lookup must check the kind of object and not merely whether the id is
  // in use.
  EXPECT_EQ(sceKernelLockMutex(sema, 1, nullptr), KERNEL_ERROR_UNKNOWN_MUTEXID);
  sceKernelDeleteSema(sema);
}

// One thread performs all the steps, so none of the locks has to wait. In the first row the
// holder's count goes 1, 3, 4, then one unlock of 4 frees the mutex and the next finds it free.
TEST(KernelMutex, LockCountsOfTheHolder) {
  struct Step {
    int op;  // 0 lock, 1 try, 2 unlock
    int32_t count;
    int32_t want;
  };
  struct Case {
    uint32_t attr;
    // A count above zero makes the creating thread the holder from the start. In the row that
    // starts at 2, unlocking 3 is refused and changes nothing, as the unlock of exactly 2 that
    // follows still succeeds.
    int32_t initCount;
    std::vector<Step> steps;
  } cases[] = {
      {KERNEL_MUTEX_ATTR_RECURSIVE, 0, {{0, 1, 0}, {0, 2, 0}, {1, 1, 0}, {2, 4, 0}, {2, 1, KERNEL_ERROR_MUTEX_UNLOCKED}}},
      {KERNEL_MUTEX_ATTR_RECURSIVE, 2, {{2, 3, KERNEL_ERROR_MUTEX_UNLOCK_UDF}, {2, 2, 0}}},
      {0, 0, {{0, 1, 0}, {0, 1, KERNEL_ERROR_MUTEX_RECURSIVE}, {1, 1, KERNEL_ERROR_MUTEX_RECURSIVE}, {2, 1, 0}}},
      {0, 0, {{0, 2, KERNEL_ERROR_ILLEGAL_COUNT}, {0, 0, KERNEL_ERROR_ILLEGAL_COUNT}, {2, 0, KERNEL_ERROR_ILLEGAL_COUNT}}},
      {0, 0, {{2, 1, KERNEL_ERROR_MUTEX_UNLOCKED}}},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    const int32_t m = sceKernelCreateMutex("m", c.attr, c.initCount, nullptr);
    ASSERT_GT(m, 0);
    for (size_t s = 0; s < c.steps.size(); ++s) {
      const Step& st = c.steps[s];
      const int32_t got = st.op == 0   ? sceKernelLockMutex(m, st.count, nullptr)
                          : st.op == 1 ? sceKernelTryLockMutex(m, st.count)
                                       : sceKernelUnlockMutex(m, st.count);
      // Without the recursive attribute, a second lock by the holder is an error instead of a
      // deadlock, and counts other than 1 are refused even on a free mutex.
      EXPECT_EQ(got, st.want) << "case " << i << " step " << s;
    }
    EXPECT_EQ(sceKernelDeleteMutex(m), 0);
  }
}

// The test thread is the holder at each stage and the jobs contend with it. The recursive
// attribute helps only the holder: another thread is still locked out.
TEST(KernelMutex, OtherThreadsTimeOutWaitAndWakeOnDelete) {
  const int32_t m = sceKernelCreateMutex("m", KERNEL_MUTEX_ATTR_RECURSIVE, 1, nullptr);
  // Passed in as the time allowed and written back as the time remaining, which is 0 once the wait
  // has expired.
  uint32_t left = 1;
  int32_t tryResult = 0;
  int32_t unlockResult = 0;
  Job contender{[&] {
    tryResult = sceKernelTryLockMutex(m, 1);
    unlockResult = sceKernelUnlockMutex(m, 1);
    return sceKernelLockMutex(m, 1, &left);
  }};
  EXPECT_EQ(Join(Spawn(&contender)), int32_t(0x800201A8u));
  EXPECT_EQ(left, 0u);
  EXPECT_EQ(tryResult, KERNEL_ERROR_MUTEX_LOCKED);
  // A thread that is not the holder gets the same code as if the mutex were free, and its attempt
  // does not release the holder's lock: the lock call after it still times out.
  EXPECT_EQ(unlockResult, KERNEL_ERROR_MUTEX_UNLOCKED);

  // A blocked locker gets the mutex when the holder lets go.
  Job taker{[&] {
    const int32_t r = sceKernelLockMutex(m, 1, nullptr);
    // Without this release the test thread could not lock the mutex again for the delete stage.
    sceKernelUnlockMutex(m, 1);
    return r;
  }};
  int32_t id = Spawn(&taker);
  UntilBlocked(1);
  ASSERT_EQ(sceKernelUnlockMutex(m, 1), 0);
  EXPECT_EQ(Join(id), 0);

  // A blocked locker wakes with the delete code when the mutex goes.
  ASSERT_EQ(sceKernelLockMutex(m, 1, nullptr), 0);
  Job waiter{[&] { return sceKernelLockMutex(m, 1, nullptr); }};
  id = Spawn(&waiter);
  UntilBlocked(1);
  // The mutex may be deleted while it is held and has a waiter; the delete itself succeeds and the
  // waiter learns of it through its return code.
  ASSERT_EQ(sceKernelDeleteMutex(m), 0);
  EXPECT_EQ(Join(id), KERNEL_ERROR_WAIT_DELETE);
}

TEST(KernelMutex, UnlockHandsItToTheWaitersInTurn) {
  const int32_t m = sceKernelCreateMutex("m", 0, 1, nullptr);
  const int32_t go = sceKernelCreateSema("go", 0, 0, 2, nullptr);
  std::vector<int> order;  // guarded by m
  auto waiter = [&](int n) {
    // The number is captured by value because the parameter is gone once this lambda returns. The
    // rest is captured by reference and outlives both threads.
    return Job{[&, n] {
      const int32_t r = sceKernelLockMutex(m, 1, nullptr);
      order.push_back(n);
      // Each waiter holds the mutex while it sleeps here, so the mutex stays taken until the test
      // signals, and the second waiter cannot append its number early.
      sceKernelWaitSema(go, 1, nullptr);
      sceKernelUnlockMutex(m, 1);
      return r;
    }};
  };
  Job first = waiter(1), second = waiter(2);
  const int32_t a = Spawn(&first);
  // The second thread is spawned only after the first is queued, which fixes the order that the
  // final comparison relies on.
  UntilBlocked(1);
  const int32_t b = Spawn(&second);
  UntilBlocked(2);
  ASSERT_EQ(sceKernelUnlockMutex(m, 1), 0);
  // The first waiter holds it now, even before it runs: the old holder cannot take it back.
  EXPECT_EQ(sceKernelTryLockMutex(m, 1), KERNEL_ERROR_MUTEX_LOCKED);
  // Both units are given at once, one for each waiter. This fits because the semaphore's maximum
  // is 2.
  ASSERT_EQ(sceKernelSignalSema(go, 2), 0);
  EXPECT_EQ(Join(a), 0);
  EXPECT_EQ(Join(b), 0);
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
  EXPECT_EQ(sceKernelDeleteMutex(m), 0);
  EXPECT_EQ(sceKernelDeleteSema(go), 0);
}

// The counters are deliberately not atomic: only the mutex keeps them right. Different negative
// results from the worker show which call failed.
TEST(KernelMutex, StaysExclusiveBetweenManyThreadsAndKeepsRecursiveCounts) {
  const int32_t m = sceKernelCreateMutex("m", KERNEL_MUTEX_ATTR_RECURSIVE, 0, nullptr);
  constexpr int kThreads = 4, kRounds = 2000;
  int inside = 0;  // plain data the mutex guards
  int total = 0;
  bool overlapped = false;
  Job worker{[&] {
    for (int i = 0; i < kRounds; ++i) {
      // Blocking and trying lockers mixed, each taking the mutex twice over.
      if (i % 2 == 0) {
        if (sceKernelLockMutex(m, 1, nullptr) != 0) return -1;
      } else {
        while (sceKernelTryLockMutex(m, 1) == KERNEL_ERROR_MUTEX_LOCKED) std::this_thread::yield();
      }
      if (sceKernelLockMutex(m, 1, nullptr) != 0) return -2;
      // The counter is back at 0 whenever a thread leaves, so a value other than 1 after the
      // increment means that two threads were inside together.
      overlapped |= ++inside != 1;
      ++total;
      --inside;
      // Releases both levels in one call. The mutex becomes free only when the count reaches zero,
      // so unlocking 1 here would leave it held by this thread.
      if (sceKernelUnlockMutex(m, 2) != 0) return -3;
    }
    return 0;
  }};
  int32_t ids[kThreads];
  for (int32_t& id : ids) id = Spawn(&worker);
  for (int32_t id : ids) EXPECT_EQ(Join(id), 0);
  EXPECT_FALSE(overlapped);
  // 4 threads of 2000 rounds give 8000; a smaller number would mean lost updates.
  EXPECT_EQ(total, kThreads * kRounds);
  EXPECT_EQ(sceKernelUnlockMutex(m, 1), KERNEL_ERROR_MUTEX_UNLOCKED);  // free again
  EXPECT_EQ(sceKernelDeleteMutex(m), 0);
}

// ---- Event flags ----

TEST(KernelEventFlag, PollModes) {
  struct Case {
    uint32_t pattern, bits, mode;
    int32_t want;
    // The first is what the poll reports, the second what the flag holds afterwards. The report is
    // taken before any clearing: pattern 7 waited on with bits 6 and the clear mode reports 7 and
    // leaves 1.
    uint32_t out, after;
  } cases[] = {
      {0x6, 0x6, KERNEL_EVF_WAIT_AND, 0, 0x6, 0x6},
      {0x4, 0x6, KERNEL_EVF_WAIT_AND, KERNEL_ERROR_EVF_COND, 0x4, 0x4},
      {0x4, 0x6, KERNEL_EVF_WAIT_OR, 0, 0x4, 0x4},
      {0x1, 0x6, KERNEL_EVF_WAIT_OR, KERNEL_ERROR_EVF_COND, 0x1, 0x1},
      {0x7, 0x6, KERNEL_EVF_WAIT_AND | KERNEL_EVF_WAIT_CLEAR, 0, 0x7, 0x1},
      {0x5, 0x6, KERNEL_EVF_WAIT_OR | KERNEL_EVF_WAIT_CLEAR, 0, 0x5, 0x1},
      {0x7, 0x2, KERNEL_EVF_WAIT_OR | KERNEL_EVF_WAIT_CLEARALL, 0, 0x7, 0x0},
      {0x7, 0x0, KERNEL_EVF_WAIT_OR, KERNEL_ERROR_EVF_ILPAT, 0xDEAD, 0x7},
      {0x7, 0x1, 0x2, KERNEL_ERROR_ILLEGAL_MODE, 0xDEAD, 0x7},
      {0x7, 0x1, KERNEL_EVF_WAIT_CLEAR | KERNEL_EVF_WAIT_CLEARALL, KERNEL_ERROR_ILLEGAL_MODE, 0xDEAD, 0x7},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    const int32_t f = sceKernelCreateEventFlag("f", 0, c.pattern, nullptr);
    // A marker that survives only if the poll writes nothing. Refused arguments leave it alone,
    // while an unmet condition still reports the current pattern.
    uint32_t out = 0xDEAD;
    EXPECT_EQ(sceKernelPollEventFlag(f, c.bits, c.mode, &out), c.want) << "case " << i;
    EXPECT_EQ(out, c.out) << "case " << i;
    uint32_t after = 0;
    // Asking for any of the 32 bits without a clear mode reads the pattern and does not change it.
    // If no bit is set the poll fails, but the pattern is still reported.
    sceKernelPollEventFlag(f, 0xFFFFFFFFu, KERNEL_EVF_WAIT_OR, &after);
    EXPECT_EQ(after, c.after) << "case " << i;
    sceKernelDeleteEventFlag(f);
  }
}

TEST(KernelEventFlag, ClearKeepsTheBitsGivenAndWaitsWakeOnSet) {
  const int32_t f = sceKernelCreateEventFlag("video_status_eventflag", 0, 255, nullptr);
  // The argument is a mask of bits to keep, not of bits to clear: 255 & ~2 = 253. Clearing with 0,
  // as done below, therefore empties the flag.
  ASSERT_EQ(sceKernelClearEventFlag(f, ~2u), 0);
  uint32_t out = 0;
  EXPECT_EQ(sceKernelPollEventFlag(f, 2, KERNEL_EVF_WAIT_OR, &out), KERNEL_ERROR_EVF_COND);
  EXPECT_EQ(out, 253u);
  ASSERT_EQ(sceKernelClearEventFlag(f, 0), 0);

  uint32_t waited = 0;
  // Bits 2 and 8 are awaited and 8 | 16 is set, so bit 8 satisfies the wait. It reports 24, then
  // clears its own bits: 24 & ~10 leaves 16, which the poll after the join finds.
  Job waiter{[&] { return sceKernelWaitEventFlag(f, 2 | 8, KERNEL_EVF_WAIT_OR | KERNEL_EVF_WAIT_CLEAR, &waited, nullptr); }};
  const int32_t id = Spawn(&waiter);
  UntilBlocked(1);
  // Only one waiter unless the flag allows more.
  EXPECT_EQ(sceKernelWaitEventFlag(f, 1, KERNEL_EVF_WAIT_OR, nullptr, nullptr), KERNEL_ERROR_EVF_MULTI);
  ASSERT_EQ(sceKernelSetEventFlag(f, 8 | 16), 0);
  EXPECT_EQ(Join(id), 0);
  EXPECT_EQ(waited, 24u);
  EXPECT_EQ(sceKernelPollEventFlag(f, 16, KERNEL_EVF_WAIT_AND, &out), 0);
  EXPECT_EQ(out, 16u);

  uint32_t timeout = 0;
  EXPECT_EQ(sceKernelWaitEventFlag(f, 1, KERNEL_EVF_WAIT_AND, &out, &timeout), KERNEL_ERROR_WAIT_TIMEOUT);
  // A wait that times out still reports the pattern it last saw.
  EXPECT_EQ(out, 16u);
  ASSERT_EQ(sceKernelDeleteEventFlag(f), 0);
  EXPECT_EQ(sceKernelSetEventFlag(f, 1), KERNEL_ERROR_UNKNOWN_EVFID);
}

// Nine threads wait for bit 1 and nine for bit 2. Setting 1 | 4 meets only the first nine, and as
// none of them asks for clearing, each sees the full pattern 5.
TEST(KernelEventFlag, SetWakesOnlyTheWaitersItMeetsAndDeleteWakesTheRest) {
  const int32_t f = sceKernelCreateEventFlag("f", KERNEL_EVF_ATTR_MULTI, 0, nullptr);
  constexpr int kEach = 9;  // more than one wake-up batch
  uint32_t seen[2 * kEach] = {};
  std::vector<Job> jobs;
  for (int i = 0; i < 2 * kEach; ++i) {
    const uint32_t bit = i < kEach ? 1u : 2u;
    jobs.push_back(Job{[&, i, bit] { return sceKernelWaitEventFlag(f, bit, KERNEL_EVF_WAIT_OR, &seen[i], nullptr); }});
  }
  std::vector<int32_t> ids;
  // The threads start only after the vector is complete: Spawn passes on the address of each Job,
  // and a later push_back could move them.
  for (Job& j : jobs) ids.push_back(Spawn(&j));
  UntilBlocked(2 * kEach);
  ASSERT_EQ(sceKernelSetEventFlag(f, 1 | 4), 0);
  for (int i = 0; i < kEach; ++i) {
    EXPECT_EQ(Join(ids[i]), 0);
    EXPECT_EQ(seen[i], 5u);
  }
  // The first nine have been joined by now, so this count shows that the set left the other nine
  // asleep.
  EXPECT_EQ(plat::KernelWaitingCount(), kEach);
  ASSERT_EQ(sceKernelDeleteEventFlag(f), 0);
  for (int i = kEach; i < 2 * kEach; ++i) EXPECT_EQ(Join(ids[i]), KERNEL_ERROR_WAIT_DELETE);
}

// ---- Semaphores ----

TEST(KernelSema, CountsAndLimits) {
  struct Bad {
    // A negative start, a start above the maximum, and a maximum of zero.
    int32_t init, max;
  } bad[] = {{-1, 1}, {2, 1}, {0, 0}};
  for (const Bad& b : bad) {
    EXPECT_EQ(sceKernelCreateSema("s", 0, b.init, b.max, nullptr), KERNEL_ERROR_ILLEGAL_COUNT);
  }
  const int32_t s = sceKernelCreateSema("sound_countSema", 0, 1, 2, nullptr);
  // The semaphore has 1 unit of at most 2. Asking for 2 could be met later, so it only fails for
  // now; asking for 3 never could and is an illegal count.
  EXPECT_EQ(sceKernelPollSema(s, 2), KERNEL_ERROR_SEMA_ZERO);
  EXPECT_EQ(sceKernelPollSema(s, 3), KERNEL_ERROR_ILLEGAL_COUNT);
  EXPECT_EQ(sceKernelPollSema(s, 1), 0);
  // A signal that would pass the maximum adds nothing at all, not even the part that fits: the
  // count stays 0 and the wait below times out.
  EXPECT_EQ(sceKernelSignalSema(s, 3), KERNEL_ERROR_SEMA_OVF);
  EXPECT_EQ(sceKernelSignalSema(s, 0), KERNEL_ERROR_ILLEGAL_COUNT);
  uint32_t timeout = 0;
  EXPECT_EQ(sceKernelWaitSema(s, 1, &timeout), KERNEL_ERROR_WAIT_TIMEOUT);

  Job waiter{[&] { return sceKernelWaitSema(s, 2, nullptr); }};
  const int32_t id = Spawn(&waiter);
  UntilBlocked(1);
  ASSERT_EQ(sceKernelSignalSema(s, 1), 0);  // not enough yet
  // A waiter for 2 takes its units together. After the first signal it stays asleep and the single
  // unit stays in the semaphore.
  ASSERT_EQ(sceKernelSignalSema(s, 1), 0);
  EXPECT_EQ(Join(id), 0);
  EXPECT_EQ(sceKernelPollSema(s, 1), KERNEL_ERROR_SEMA_ZERO);
  ASSERT_EQ(sceKernelDeleteSema(s), 0);
  EXPECT_EQ(sceKernelSignalSema(s, 1), KERNEL_ERROR_UNKNOWN_SEMID);
}

// Waiters are looked at in turn, but one that needs more than is there does not hold up those
// behind it. A thread with a large count can thus be overtaken by later, smaller requests.
TEST(KernelSema, SignalServesEachWaiterWhoseCountIsThere) {
  const int32_t s = sceKernelCreateSema("s", 0, 0, 10, nullptr);
  Job wantsThree{[&] { return sceKernelWaitSema(s, 3, nullptr); }};
  Job wantsOne{[&] { return sceKernelWaitSema(s, 1, nullptr); }};
  const int32_t three = Spawn(&wantsThree);
  UntilBlocked(1);
  const int32_t one = Spawn(&wantsOne);
  UntilBlocked(2);
  ASSERT_EQ(sceKernelSignalSema(s, 1), 0);  // only the second waiter can go
  EXPECT_EQ(Join(one), 0);
  EXPECT_EQ(plat::KernelWaitingCount(), 1);
  ASSERT_EQ(sceKernelSignalSema(s, 2), 0);
  // The count is now 2, still short of 3, so the first waiter sleeps until the last unit comes.
  EXPECT_EQ(plat::KernelWaitingCount(), 1);
  ASSERT_EQ(sceKernelSignalSema(s, 1), 0);
  EXPECT_EQ(Join(three), 0);
  EXPECT_EQ(sceKernelPollSema(s, 1), KERNEL_ERROR_SEMA_ZERO);
  EXPECT_EQ(sceKernelDeleteSema(s), 0);
}

// Records of deleted objects are reused; their old ids never name the new objects.
TEST(KernelSema, IdsOfDeletedObjectsStayUnknown) {
  const int objectsBefore = plat::KernelObjectCount();
  std::vector<int32_t> gone;
  for (int i = 0; i < 300; ++i) {
    const int32_t id = sceKernelCreateSema("s", 0, 1, 1, nullptr);
    ASSERT_GT(id, 0);
    // Compared with all earlier ids, not just the last one, so an id that comes round again after
    // some reuses is caught as well.
    for (int32_t old : gone) ASSERT_NE(id, old);
    ASSERT_EQ(sceKernelDeleteSema(id), 0);
    gone.push_back(id);
  }
  const int32_t live = sceKernelCreateSema("s", 0, 1, 1, nullptr);
  for (int32_t old : gone) {
    ASSERT_EQ(sceKernelPollSema(old, 1), KERNEL_ERROR_UNKNOWN_SEMID);
    ASSERT_EQ(sceKernelSignalSema(old, 1), KERNEL_ERROR_UNKNOWN_SEMID);
  }
  // The live semaphore still has exactly its own unit: calls through the old ids did not reach it,
  // even if it occupies one of their records.
  EXPECT_EQ(sceKernelPollSema(live, 1), 0);
  // 300 creations and deletions leave only the live object counted.
  EXPECT_EQ(plat::KernelObjectCount(), objectsBefore + 1);
  sceKernelDeleteSema(live);
}

// ---- Mailboxes ----

struct Packet {
  // Has to come first: the mailbox takes and returns the packet's address, and the tests cast that
  // address back to a Packet.
  KernelMsgPacket header;
  uint32_t code;
  uint32_t value;
};
static_assert(sizeof(Packet) == 16);

TEST(KernelMbx, ZeroCopyInOrderAndASecondSendOfAQueuedPacketKeepsTheQueue) {
  const int32_t box = sceKernelCreateMbx("box", 0, nullptr);
  void* got = nullptr;
  EXPECT_EQ(sceKernelPollMbx(box, &got), int32_t(0x800201B2u));
  // The link is filled with a recognisable value to show later that queueing did not use it.
  Packet a = {{0xAAAAAAAAu, 0, {}}, 0x40000004u, 1};
  Packet b = {{}, 0x40000004u, 2};
  ASSERT_EQ(sceKernelSendMbx(box, &a), 0);
  ASSERT_EQ(sceKernelSendMbx(box, &b), 0);
  a.value = 3;  // refilled and sent again while still queued
  // The packet keeps its place at the front and is not queued twice: the polls give a, then b,
  // then nothing. The new value arrives because only the address is queued, so a sender that
  // refills a queued packet changes what the receiver will read.
  ASSERT_EQ(sceKernelSendMbx(box, &a), 0);
  ASSERT_EQ(sceKernelPollMbx(box, &got), 0);
  EXPECT_EQ(got, &a);
  EXPECT_EQ(static_cast<Packet*>(got)->value, 3u);
  EXPECT_EQ(a.header.link, 0xAAAAAAAAu);  // the kernel wrote nothing into the packet
  static_cast<Packet*>(got)->code = 0x40000005u;
  ASSERT_EQ(sceKernelPollMbx(box, &got), 0);
  EXPECT_EQ(got, &b);
  EXPECT_EQ(sceKernelPollMbx(box, &got), KERNEL_ERROR_MBOX_NOMSG);
  // Once received, the same packet may be sent again.
  ASSERT_EQ(sceKernelSendMbx(box, &a), 0);
  ASSERT_EQ(sceKernelPollMbx(box, &got), 0);
  EXPECT_EQ(got, &a);
  EXPECT_EQ(sceKernelSendMbx(box, nullptr), KERNEL_ERROR_ILLEGAL_ADDR);
  ASSERT_EQ(sceKernelDeleteMbx(box), 0);
  EXPECT_EQ(sceKernelSendMbx(box, &a), KERNEL_ERROR_UNKNOWN_MBXID);
  EXPECT_EQ(sceKernelPollMbx(box, &got), KERNEL_ERROR_UNKNOWN_MBXID);
}

TEST(KernelMbx, PriorityOrderWhenAsked) {
  const int32_t box = sceKernelCreateMbx("box", KERNEL_MBX_ATTR_MSG_PRIORITY, nullptr);
  // The second header field is the priority and the last field numbers the packets. Lower
  // priorities come out first and equal ones in sending order: 1, 3, 5, 5 gives packets 1, 3, 0,
  // 2.
  Packet p[4] = {{{0, 5, {}}, 0, 0}, {{0, 1, {}}, 0, 1}, {{0, 5, {}}, 0, 2}, {{0, 3, {}}, 0, 3}};
  for (Packet& q : p) ASSERT_EQ(sceKernelSendMbx(box, &q), 0);
  for (uint32_t want : {1u, 3u, 0u, 2u}) {
    void* got = nullptr;
    ASSERT_EQ(sceKernelPollMbx(box, &got), 0);
    EXPECT_EQ(static_cast<Packet*>(got)->value, want);
  }
  sceKernelDeleteMbx(box);
}

TEST(KernelMbx, BlockingReceiveWakesOnSendTimesOutAndWakesOnDelete) {
  const int32_t box = sceKernelCreateMbx("box", 0, nullptr);
  void* got = nullptr;
  uint32_t timeout = 0;
  EXPECT_EQ(sceKernelReceiveMbx(box, &got, &timeout), KERNEL_ERROR_WAIT_TIMEOUT);
  Packet a = {};
  void* received = nullptr;
  // The same Job serves both rounds, one ended by a send and one by the delete. It keeps no state
  // of its own, and the first thread is joined before the second starts.
  Job receiver{[&] { return sceKernelReceiveMbx(box, &received, nullptr); }};
  int32_t id = Spawn(&receiver);
  UntilBlocked(1);
  ASSERT_EQ(sceKernelSendMbx(box, &a), 0);
  EXPECT_EQ(Join(id), 0);
  EXPECT_EQ(received, &a);

  id = Spawn(&receiver);
  UntilBlocked(1);
  ASSERT_EQ(sceKernelDeleteMbx(box), 0);
  EXPECT_EQ(Join(id), KERNEL_ERROR_WAIT_DELETE);
}

TEST(KernelMbx, PacketsOfSeveralSendersAllArriveEachInItsOrder) {
  const int32_t box = sceKernelCreateMbx("box", 0, nullptr);
  constexpr uint32_t kEach = 500;
  // Sized once, before any thread starts, as the mailbox holds addresses of the elements. Each
  // sender fills its own half, so no packet is shared or sent twice.
  std::vector<Packet> packets(2 * kEach);
  Job sender[2];
  for (uint32_t k = 0; k < 2; ++k) {
    sender[k].fn = [&, k] {
      for (uint32_t i = 0; i < kEach; ++i) {
        Packet& p = packets[k * kEach + i];
        p.code = k;
        p.value = i;
        if (sceKernelSendMbx(box, &p) != 0) return -1;
        if (i % 64 == 0) std::this_thread::yield();  // let the receiver drain and sleep again
      }
      return 0;
    };
  }
  const int32_t a = Spawn(&sender[0]);
  const int32_t b = Spawn(&sender[1]);
  uint32_t next[2] = {0, 0};
  for (uint32_t n = 0; n < 2 * kEach; ++n) {
    void* got = nullptr;
    ASSERT_EQ(sceKernelReceiveMbx(box, &got, nullptr), 0);
    const Packet* p = static_cast<const Packet*>(got);
    ASSERT_LT(p->code, 2u);
    // The two senders may interleave freely; only the order within each is checked. The code,
    // tested just above, is the index of the sender's counter.
    ASSERT_EQ(p->value, next[p->code]++);
  }
  EXPECT_EQ(Join(a), 0);
  EXPECT_EQ(Join(b), 0);
  void* got = nullptr;
  EXPECT_EQ(sceKernelPollMbx(box, &got), KERNEL_ERROR_MBOX_NOMSG);
  sceKernelDeleteMbx(box);
}

// ---- Fixed-size pools ----

TEST(KernelFpl, BlocksFromUserMemory) {
  const int32_t freeBefore = sceKernelTotalFreeMemSize();
  const int32_t pool = sceKernelCreateFpl("fpl", 2, 0, 100, 3, nullptr);
  ASSERT_GT(pool, 0);
  void* b[3];
  for (void*& p : b) ASSERT_EQ(sceKernelTryAllocateFpl(pool, &p), 0);
  // Three blocks of 112 bytes make 336, so the whole pool is covered by the check.
  EXPECT_TRUE(plat::IsConsoleMemory(plat::Addr(b[0]), 336));
  EXPECT_GE(plat::Addr(b[0]), plat::kUserMemBase);
  EXPECT_EQ(plat::Addr(b[1]) - plat::Addr(b[0]), 112u);  // 100 rounded up to 16
  EXPECT_EQ(plat::Addr(b[0]) % 16, 0u);
  void* extra = nullptr;
  EXPECT_EQ(sceKernelTryAllocateFpl(pool, &extra), KERNEL_ERROR_NO_MEMORY);
  uint32_t timeout = 0;
  EXPECT_EQ(sceKernelAllocateFpl(pool, &extra, &timeout), KERNEL_ERROR_WAIT_TIMEOUT);

  uint8_t* mid = static_cast<uint8_t*>(b[1]);
  // An address inside a block, one beyond the end of the pool (block 1 starts at 112, so adding
  // 336 gives 448), and one on this thread's stack. Only the exact start of a block may be freed.
  for (void* wrong : {static_cast<void*>(mid + 4), static_cast<void*>(mid + 336), static_cast<void*>(&timeout)}) {
    EXPECT_EQ(sceKernelFreeFpl(pool, wrong), int32_t(0x800201B6u));
  }
  Job waiter{[&] { return sceKernelAllocateFpl(pool, &extra, nullptr); }};
  const int32_t id = Spawn(&waiter);
  UntilBlocked(1);
  ASSERT_EQ(sceKernelFreeFpl(pool, b[1]), 0);
  EXPECT_EQ(Join(id), 0);
  // The only block freed is the one the sleeping thread receives; the pool has no other to give.
  EXPECT_EQ(extra, b[1]);
  EXPECT_EQ(sceKernelFreeFpl(pool, b[0]), 0);
  EXPECT_EQ(sceKernelFreeFpl(pool, b[0]), KERNEL_ERROR_ILLEGAL_MEMBLOCK);  // twice

  ASSERT_EQ(sceKernelDeleteFpl(pool), 0);
  // Two blocks were still handed out when the pool was deleted. The delete does not wait for them
  // and gives all the memory back, so pointers into the pool are dead from then on.
  EXPECT_EQ(sceKernelTotalFreeMemSize(), freeBefore);
  // A braced list is evaluated from left to right, so all three calls run on a pool that is
  // already deleted.
  for (int32_t r : {sceKernelDeleteFpl(pool), sceKernelTryAllocateFpl(pool, &extra), sceKernelFreeFpl(pool, b[2])}) {
    EXPECT_EQ(r, int32_t(0x8002019Du));
  }
}

TEST(KernelFpl, WholeLargestBlockHighPlacementAndRefusals) {
  // The game's pool takes the largest free block less a reserve; the memory report then takes
  // what is left in one block.
  const uint32_t largest = static_cast<uint32_t>(sceKernelMaxFreeMemSize());
  const int32_t main = sceKernelCreateFpl("HeapFPL1", 2, 0, largest - 0x40000, 1, nullptr);
  ASSERT_GT(main, 0);
  // Exactly the reserve is left, so the pool takes no more user memory than its block needs.
  EXPECT_EQ(sceKernelMaxFreeMemSize(), 0x40000);
  const int32_t rest = sceKernelCreateFpl("temp fpl", 2, KERNEL_FPL_ATTR_HIGH, 0x40000, 1, nullptr);
  ASSERT_GT(rest, 0);
  EXPECT_EQ(sceKernelMaxFreeMemSize(), 0);
  void* top = nullptr;
  ASSERT_EQ(sceKernelTryAllocateFpl(rest, &top), 0);
  // The high attribute places the pool against the upper end of memory, so its single block ends
  // exactly at kMemEnd.
  EXPECT_EQ(plat::Addr(top), plat::kMemEnd - 0x40000);
  EXPECT_EQ(sceKernelCreateFpl("more", 2, 0, 16, 1, nullptr), KERNEL_ERROR_NO_MEMORY);
  EXPECT_EQ(sceKernelDeleteFpl(rest), 0);
  EXPECT_EQ(sceKernelDeleteFpl(main), 0);
  // The two freed areas join up again into a single block of the original size.
  EXPECT_EQ(static_cast<uint32_t>(sceKernelMaxFreeMemSize()), largest);

  EXPECT_EQ(sceKernelCreateFpl("p", 1, 0, 16, 1, nullptr), SYSMEM_ERROR_ILLEGAL_PARTITION);
  EXPECT_EQ(sceKernelCreateFpl("p", 2, 0, 0, 1, nullptr), KERNEL_ERROR_ILLEGAL_MEMSIZE);
  // A block count of zero gives the same code as a block size of zero in the row above.
  EXPECT_EQ(sceKernelCreateFpl("p", 2, 0, 16, 0, nullptr), KERNEL_ERROR_ILLEGAL_MEMSIZE);
}

// ---- System time ----

int g_vblankCalls = 0;
// Listeners are plain functions without a context argument, so the count has to live in a global.
// The test sets it to 0 before registering, which keeps repeated runs correct.
void CountVblank() { ++g_vblankCalls; }

TEST(KernelTime, VirtualClockMovesOnlyAtBlanksExactlyAndWraps) {
  plat::KernelUseVirtualClock(true);
  plat::KernelSetVirtualClock(0);
  EXPECT_EQ(sceKernelGetSystemTimeLow(), 0u);
  g_vblankCalls = 0;
  ASSERT_TRUE(plat::KernelAddVblankListener(CountVblank));
  const uint64_t blanks = plat::KernelVblankCount();
  for (int i = 0; i < 60; ++i) plat::KernelNotifyVblank();
  EXPECT_EQ(sceKernelGetSystemTimeWide(), 1001000);  // 60 fields of 1/59.94 s
  EXPECT_EQ(plat::KernelVblankCount(), blanks + 60);
  EXPECT_EQ(g_vblankCalls, 60);
  // Registration outlasts the test unless it is undone here; the next blank shows that the
  // listener is no longer called while the clock still advances.
  plat::KernelRemoveVblankListener(CountVblank);
  plat::KernelNotifyVblank();
  EXPECT_EQ(g_vblankCalls, 60);
  // The clock keeps fractions of a microsecond between blanks. A field lasts 16683.33, so 61 of
  // them read as 1017683. Adding a rounded 16683 each time would give 1000980 after 60 blanks, 20
  // short of the value checked above.
  EXPECT_EQ(sceKernelGetSystemTimeLow(), 1001000u + 16683u);

  plat::KernelSetVirtualClock(0xFFFFFFF0ull);
  // 0xFFFFFFF0 + 0x20 passes 32 bits: the low reading wraps to 0x10 while the wide one carries on
  // to 0x100000010. Code that compares low readings has to allow for this.
  plat::KernelAdvanceVirtualClock(0x20);
  EXPECT_EQ(sceKernelGetSystemTimeLow(), 0x10u);
  EXPECT_EQ(sceKernelGetSystemTimeWide(), 0x100000010ll);

  // Back to real time: the clock does not go back.
  plat::KernelUseVirtualClock(false);
  EXPECT_GE(sceKernelGetSystemTimeWide(), 0x100000010ll);
  const int64_t a = sceKernelGetSystemTimeWide();
  EXPECT_GE(sceKernelGetSystemTimeWide(), a);
}

// On the virtual clock a delay moves no time, so a long one does not hold the thread for it: an
// hour's delay returns (the test would otherwise outlast its time limit) with the clock unmoved.
TEST(KernelTime, VirtualClockDelayMovesNoTimeAndDoesNotSleepItsLength) {
  plat::KernelUseVirtualClock(true);
  plat::KernelSetVirtualClock(5000);
  // The length is 3,600,000,000 microseconds. The unsigned suffixes matter, as the product fits 32
  // unsigned bits but would overflow a signed int.
  EXPECT_EQ(sceKernelDelayThread(3600u * 1000000u), 0);
  EXPECT_EQ(sceKernelGetSystemTimeWide(), 5000);
  // The clock mode is shared by the whole process, so it is put back to real time for the tests
  // that follow.
  plat::KernelUseVirtualClock(false);
}

}  // namespace
