// The kernel stand-in's synchronisation objects: mutex lock and unlock (alone, with threads
// blocked on other objects, and contended), semaphore signal and wait, mailbox send and receive,
// each in one thread and handed between two threads. Run by hand: build/default/bin/kernel_bench
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "platform/kernel/kernel.h"

namespace {

int32_t Check(int32_t r) {
  if (r < 0) std::abort();
  return r;
}

// ---- Mutexes ----

void BM_MutexLockUnlock(benchmark::State& state) {
  const int32_t m = Check(sceKernelCreateMutex("bench", 0, 0, nullptr));
  for (auto _ : state) {
    sceKernelLockMutex(m, 1, nullptr);
    sceKernelUnlockMutex(m, 1);
  }
  sceKernelDeleteMutex(m);
}
BENCHMARK(BM_MutexLockUnlock);

// For scale: the host's own mutex.
void BM_HostMutexLockUnlock(benchmark::State& state) {
  std::mutex m;
  for (auto _ : state) {
    m.lock();
    m.unlock();
  }
}
BENCHMARK(BM_HostMutexLockUnlock);

// The network library's pattern: a recursive mutex taken by trying first.
void BM_MutexTryLockUnlockRecursive(benchmark::State& state) {
  const int32_t m = Check(sceKernelCreateMutex("bench", KERNEL_MUTEX_ATTR_RECURSIVE, 0, nullptr));
  for (auto _ : state) {
    sceKernelTryLockMutex(m, 1);
    sceKernelTryLockMutex(m, 1);
    sceKernelUnlockMutex(m, 1);
    sceKernelUnlockMutex(m, 1);
  }
  sceKernelDeleteMutex(m);
}
BENCHMARK(BM_MutexTryLockUnlockRecursive);

// Kernel threads blocked on semaphores of their own while this thread locks and unlocks: an
// unlock should not disturb threads that wait for something else.
int SleeperEntry(uint32_t, void* block) {
  const int32_t sema = *static_cast<int32_t*>(block);
  return sceKernelWaitSema(sema, 1, nullptr);
}

void BM_MutexLockUnlockWithSleepers(benchmark::State& state) {
  const int sleepers = static_cast<int>(state.range(0));
  std::vector<int32_t> threads, semas;
  for (int i = 0; i < sleepers; ++i) {
    int32_t s = Check(sceKernelCreateSema("sleep", 0, 0, 1, nullptr));
    int32_t t = Check(sceKernelCreateThread("sleeper", SleeperEntry, 40, 0x4000, 0, nullptr));
    Check(sceKernelStartThread(t, sizeof s, &s));
    semas.push_back(s);
    threads.push_back(t);
  }
  while (plat::KernelWaitingCount() < sleepers) {
  }
  const int32_t m = Check(sceKernelCreateMutex("bench", 0, 0, nullptr));
  for (auto _ : state) {
    sceKernelLockMutex(m, 1, nullptr);
    sceKernelUnlockMutex(m, 1);
  }
  sceKernelDeleteMutex(m);
  for (int i = 0; i < sleepers; ++i) {
    sceKernelSignalSema(semas[i], 1);
    sceKernelWaitThreadEnd(threads[i], nullptr);
    sceKernelDeleteThread(threads[i]);
    sceKernelDeleteSema(semas[i]);
  }
}
BENCHMARK(BM_MutexLockUnlockWithSleepers)->Arg(4);

// Every benchmark thread takes the same mutex for a short critical section.
int32_t g_shared = 0;
uint64_t g_counter = 0;

void BM_MutexContended(benchmark::State& state) {
  if (state.thread_index() == 0) g_shared = Check(sceKernelCreateMutex("bench", 0, 0, nullptr));
  for (auto _ : state) {
    sceKernelLockMutex(g_shared, 1, nullptr);
    benchmark::DoNotOptimize(++g_counter);
    sceKernelUnlockMutex(g_shared, 1);
  }
  if (state.thread_index() == 0) sceKernelDeleteMutex(g_shared);
}
BENCHMARK(BM_MutexContended)->Threads(2)->Threads(4)->UseRealTime();

// ---- Semaphores ----

void BM_SemaSignalWait(benchmark::State& state) {
  const int32_t s = Check(sceKernelCreateSema("bench", 0, 0, 1, nullptr));
  for (auto _ : state) {
    sceKernelSignalSema(s, 1);
    sceKernelWaitSema(s, 1, nullptr);
  }
  sceKernelDeleteSema(s);
}
BENCHMARK(BM_SemaSignalWait);

// A round trip to a kernel thread and back: each side signals the other's semaphore and waits
// on its own (two wake-ups per iteration).
struct PingPong {
  int32_t ping, pong;
  std::atomic<bool> stop{false};
};

int PongEntry(uint32_t, void* block) {
  PingPong* pp = *static_cast<PingPong**>(block);
  while (sceKernelWaitSema(pp->ping, 1, nullptr) == 0 && !pp->stop.load()) sceKernelSignalSema(pp->pong, 1);
  return 0;
}

void BM_SemaPingPong(benchmark::State& state) {
  PingPong pp;
  pp.ping = Check(sceKernelCreateSema("ping", 0, 0, 1, nullptr));
  pp.pong = Check(sceKernelCreateSema("pong", 0, 0, 1, nullptr));
  PingPong* arg = &pp;
  const int32_t t = Check(sceKernelCreateThread("pong", PongEntry, 40, 0x4000, 0, nullptr));
  Check(sceKernelStartThread(t, sizeof arg, &arg));
  for (auto _ : state) {
    sceKernelSignalSema(pp.ping, 1);
    sceKernelWaitSema(pp.pong, 1, nullptr);
  }
  pp.stop = true;
  sceKernelSignalSema(pp.ping, 1);
  sceKernelWaitThreadEnd(t, nullptr);
  sceKernelDeleteThread(t);
  sceKernelDeleteSema(pp.ping);
  sceKernelDeleteSema(pp.pong);
}
BENCHMARK(BM_SemaPingPong)->UseRealTime();

// ---- Mailboxes ----

void BM_MbxSendReceive(benchmark::State& state) {
  const int32_t box = Check(sceKernelCreateMbx("bench", 0, nullptr));
  KernelMsgPacket packet{};
  void* got = nullptr;
  for (auto _ : state) {
    sceKernelSendMbx(box, &packet);
    sceKernelReceiveMbx(box, &got, nullptr);
  }
  sceKernelDeleteMbx(box);
}
BENCHMARK(BM_MbxSendReceive);

// A producer kernel thread sends a window of packets; this thread receives them and hands each
// one back through a second mailbox.
struct Stream {
  int32_t full, empty;
  KernelMsgPacket packets[16];
};

int ProducerEntry(uint32_t, void* block) {
  Stream* s = *static_cast<Stream**>(block);
  for (KernelMsgPacket& p : s->packets) sceKernelSendMbx(s->full, &p);
  void* p = nullptr;
  while (sceKernelReceiveMbx(s->empty, &p, nullptr) == 0) sceKernelSendMbx(s->full, p);
  return 0;  // the empty box was deleted
}

void BM_MbxStream(benchmark::State& state) {
  Stream s{};
  s.full = Check(sceKernelCreateMbx("full", 0, nullptr));
  s.empty = Check(sceKernelCreateMbx("empty", 0, nullptr));
  Stream* arg = &s;
  const int32_t t = Check(sceKernelCreateThread("producer", ProducerEntry, 40, 0x4000, 0, nullptr));
  Check(sceKernelStartThread(t, sizeof arg, &arg));
  void* got = nullptr;
  for (auto _ : state) {
    sceKernelReceiveMbx(s.full, &got, nullptr);
    sceKernelSendMbx(s.empty, got);
  }
  sceKernelDeleteMbx(s.empty);
  sceKernelWaitThreadEnd(t, nullptr);
  sceKernelDeleteThread(t);
  sceKernelDeleteMbx(s.full);
}
BENCHMARK(BM_MbxStream)->UseRealTime();

}  // namespace
