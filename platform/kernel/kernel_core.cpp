// Registry, the calling thread's record, callbacks and delays, and the waits of the
// synchronisation objects.
#include <sched.h>
#include <sys/prctl.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>
#include <thread>

#include "platform/kernel/kernel_internal.h"

namespace plat::kern {
namespace {

std::mutex g_lock;
std::condition_variable g_cond;
uint32_t g_nextSerial = 1;  // threads and callbacks: the low bits of their ids

std::map<int32_t, std::shared_ptr<Object>>& Objects() {
  static auto* objects = new std::map<int32_t, std::shared_ptr<Object>>();
  return *objects;
}

// The calling thread's record, read on every call: a plain pointer needs no per-thread set-up.
thread_local Thread* t_current = nullptr;

// Holds the calling thread's record; for a host thread the kernel did not create, it also
// removes that record when the host thread ends.
struct SelfHolder {
  std::shared_ptr<Thread> thread;
  ~SelfHolder() {
    t_current = nullptr;
    if (thread == nullptr || !thread->adopted) return;
    std::lock_guard<std::mutex> hold(g_lock);
    Objects().erase(thread->id);
    thread->deleted = true;
    g_cond.notify_all();
  }
};
thread_local SelfHolder t_self;

}  // namespace

std::mutex& Lock() { return g_lock; }
std::condition_variable& Cond() { return g_cond; }
std::atomic<int>& WaitingCount() {
  static std::atomic<int> waiting{0};
  return waiting;
}

int32_t Register(std::shared_ptr<Object> obj, const char* name) {
  const int32_t id = KindBits(obj->kind) | static_cast<int32_t>(g_nextSerial++ & ((1u << kKindShift) - 1));
  obj->id = id;
  if (name != nullptr) std::strncpy(obj->name, name, sizeof(obj->name) - 1);
  Objects()[id] = std::move(obj);
  return id;
}

std::shared_ptr<Object> Find(int32_t id, Kind kind) {
  auto it = Objects().find(id);
  if (it == Objects().end() || it->second->kind != kind) return nullptr;
  return it->second;
}

void Unregister(int32_t id) {
  auto it = Objects().find(id);
  if (it == Objects().end()) return;
  it->second->deleted = true;
  Objects().erase(it);
  g_cond.notify_all();
}

int& LiveSyncObjects() {
  static int live = 0;
  return live;
}

int CountObjects(bool withThreads) {
  int n = LiveSyncObjects();
  for (auto& [id, obj] : Objects()) n += withThreads || obj->kind != Kind::kThread;
  return n;
}

Thread* Self() {
  if (t_self.thread == nullptr) {
    auto t = std::make_shared<Thread>();
    t->adopted = true;
    t->state = KernelThreadState::kRunning;
    t->hostLive = true;
    t->initPriority = t->currentPriority = 32;
    PrepareHostThread();
    Register(t, "host thread");
    t_current = t.get();
    t_self.thread = std::move(t);
  }
  return t_self.thread.get();
}

Thread* Current() {
  if (Thread* t = t_current) return t;
  std::lock_guard<std::mutex> hold(g_lock);
  return Self();
}

void SetSelf(std::shared_ptr<Thread> t) {
  t_current = t.get();
  t_self.thread = std::move(t);
}

void PrepareHostThread() {
  // The console's delays and timeouts end when asked; the host's default timer slack (50
  // microseconds) would stretch every short one by up to that much.
  prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
}

bool SelfHasPendingCallbacks() {
  const int32_t self = Self()->id;
  for (auto& [id, obj] : Objects()) {
    if (obj->kind != Kind::kCallback) continue;
    auto* cb = static_cast<Callback*>(obj.get());
    if (cb->owner == self && cb->notifyCount > 0) return true;
  }
  return false;
}

bool RunPendingCallbacks() {
  {
    // Notifications from now on are seen by the next look, so none is lost.
    Parker& p = Current()->parker;
    std::lock_guard<std::mutex> hold(p.m);
    p.notified = false;
  }
  struct Due {
    std::shared_ptr<Callback> cb;
    int32_t count;
    int32_t arg;
  };
  std::vector<Due> due;
  {
    std::lock_guard<std::mutex> hold(g_lock);
    const int32_t self = Self()->id;
    for (auto& [id, obj] : Objects()) {
      if (obj->kind != Kind::kCallback) continue;
      auto cb = std::static_pointer_cast<Callback>(obj);
      if (cb->owner != self || cb->notifyCount == 0) continue;
      due.push_back({cb, cb->notifyCount, cb->notifyArg});
      cb->notifyCount = 0;
    }
  }
  for (Due& d : due) {
    if (d.cb->func(d.count, d.arg, d.cb->common) != 0) {
      std::lock_guard<std::mutex> hold(g_lock);
      if (!d.cb->deleted) Unregister(d.cb->id);
    }
  }
  return !due.empty();
}

// ---- Waits on synchronisation objects ----

void SpinLock::Relax(int spins) {
  if (spins < 100) {
#if defined(__i386__) || defined(__x86_64__)
    __builtin_ia32_pause();
#endif
  } else {
    sched_yield();
  }
}

void WaitQueue::PushBack(WaitNode* n) {
  n->next = nullptr;
  n->prev = tail;
  (tail ? tail->next : head) = n;
  tail = n;
  ++size;
}

void WaitQueue::Remove(WaitNode* n) {
  (n->prev ? n->prev->next : head) = n->next;
  (n->next ? n->next->prev : tail) = n->prev;
  n->prev = n->next = nullptr;
  --size;
}

namespace {

// The waker's last touch of a node. Its waiter returns once it has seen `signalled` and then
// held the parker's lock, so the waker is out of the parking place too.
void Signal(WaitNode* n) {
  Parker& p = *n->parker;
  std::lock_guard<std::mutex> hold(p.m);
  n->signalled.store(true, std::memory_order_release);
  p.cv.notify_one();
}

// How many pauses make the few microseconds a waiter watches its node before it sleeps
// (measured once; 0 on a host with one processor).
int SpinBudget() {
  static const int budget = [] {
    if (std::thread::hardware_concurrency() < 2) return 0;
    constexpr int kProbe = 256;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kProbe; ++i) SpinLock::Relax(0);
    const double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
    constexpr double kWatchNs = 10000;
    return static_cast<int>(std::clamp(kProbe * kWatchNs / std::max(ns, 1.0), 16.0, 8192.0));
  }();
  return budget;
}

// Watches n for the spin budget; true when a waker took it off meanwhile.
bool Watch(const WaitNode& n) {
  const int budget = SpinBudget();
  for (int i = 0; i < budget; ++i) {
    if (n.signalled.load(std::memory_order_acquire)) return true;
    SpinLock::Relax(0);
  }
  return false;
}

}  // namespace

void Wakeups::Take(WaitQueue& q, WaitNode* n, int32_t result) {
  q.Remove(n);
  n->result = result;
  if (count_ == kMax) {
    Signal(n);
  } else {
    due_[count_++] = n;
  }
}

void Wakeups::Flush() {
  for (int i = 0; i < count_; ++i) Signal(due_[i]);
  count_ = 0;
}

void WakeAllDeleted(SyncObject& o, Wakeups& wake) {
  while (!o.waiters.Empty()) wake.Take(o.waiters, o.waiters.head, KERNEL_ERROR_WAIT_DELETE);
}

bool HandOver(SyncObject& o, Wakeups& wake, void* item) {
  if (o.waiters.Empty()) return false;
  o.waiters.head->item = item;
  wake.Take(o.waiters, o.waiters.head, 0);
  return true;
}

void Deadline::WriteLeft(uint32_t* timeout, int32_t result) const {
  if (!limited) return;
  const auto left = std::chrono::duration_cast<std::chrono::microseconds>(at - Clock::now());
  *timeout = result == KERNEL_ERROR_WAIT_TIMEOUT || left.count() < 0 ? 0u
                                                                     : static_cast<uint32_t>(left.count());
}

int32_t Park(SyncObject& o, WaitNode& n, const Deadline& deadline, bool serveCallbacks) {
  o.waiters.PushBack(&n);
  ++WaitingCount();
  o.guard.unlock();
  Parker& p = *n.parker;
  if (!deadline.none && Watch(n)) {
    std::lock_guard<std::mutex> waitForTheWaker(p.m);
    --WaitingCount();
    return n.result;
  }
  for (;;) {
    bool callbacks;
    {
      std::unique_lock<std::mutex> lk(p.m);
      auto woken = [&] { return n.signalled.load(std::memory_order_relaxed) || (serveCallbacks && p.notified); };
      if (deadline.limited) {
        p.cv.wait_until(lk, deadline.at, woken);
      } else {
        p.cv.wait(lk, woken);
      }
      if (n.signalled.load(std::memory_order_relaxed)) break;
      callbacks = serveCallbacks && p.notified;
    }
    if (callbacks) {
      // Still queued meanwhile: a waker may take the node off while the callbacks run.
      --WaitingCount();
      RunPendingCallbacks();
      ++WaitingCount();
      continue;
    }
    o.guard.lock();
    const bool queued = n.result == kStillWaiting;
    if (queued) o.waiters.Remove(&n);
    o.guard.unlock();
    if (queued) {
      --WaitingCount();
      return KERNEL_ERROR_WAIT_TIMEOUT;
    }
    // A waker took the node off just as the time ran out: what it handed over counts.
    std::unique_lock<std::mutex> lk(p.m);
    p.cv.wait(lk, [&] { return n.signalled.load(std::memory_order_relaxed); });
    break;
  }
  --WaitingCount();
  return n.result;
}

int32_t ParkFor(SyncObject& o, Thread* self, WaitNode& n, uint32_t* timeout, bool serveCallbacks) {
  n.parker = &self->parker;
  const Deadline deadline(timeout);
  const int32_t result = Park(o, n, deadline, serveCallbacks);
  deadline.WriteLeft(timeout, result);
  return result;
}

}  // namespace plat::kern

using namespace plat::kern;

namespace {
constexpr uint32_t kVirtualDelayMicros = 500;
}  // namespace

extern "C" {

int32_t sceKernelDelayThread(uint32_t usec) {
  // On the virtual clock a delay moves no time (only the blanks do): it only lets the threads
  // it waits for run, so a long one is cut short rather than left to cost real time. A movie's
  // pre-buffering, which holds the blank while it sleeps 40 ms a pass, would otherwise take half
  // a second of a headless run. Short delays stay as asked, as loops that wait a bounded number
  // of them for another thread give it as long as before.
  if (plat::KernelVirtualClock()) usec = std::min(usec, kVirtualDelayMicros);
  std::this_thread::sleep_for(std::chrono::microseconds(usec));
  return 0;
}

int32_t sceKernelDelayThreadCB(uint32_t usec) {
  std::unique_lock<std::mutex> lk(Lock());
  uint32_t left = usec;
  // The wait ends at the timeout; callbacks run while it lasts.
  WaitUntil(lk, nullptr, &left, true, [] { return false; });
  return 0;
}

int32_t sceKernelCreateCallback(const char* name, KernelCallbackFunction func, void* common) {
  if (func == nullptr) return KERNEL_ERROR_ILLEGAL_ENTRY;
  std::lock_guard<std::mutex> hold(Lock());
  auto cb = std::make_shared<Callback>();
  cb->func = func;
  cb->common = common;
  cb->owner = Self()->id;
  return Register(cb, name);
}

int32_t sceKernelDeleteCallback(int32_t cbid) {
  std::lock_guard<std::mutex> hold(Lock());
  if (Find(cbid, Kind::kCallback) == nullptr) return KERNEL_ERROR_UNKNOWN_CBID;
  Unregister(cbid);
  return 0;
}

int32_t sceKernelNotifyCallback(int32_t cbid, int32_t arg) {
  std::lock_guard<std::mutex> hold(Lock());
  auto cb = FindAs<Callback>(cbid, Kind::kCallback);
  if (cb == nullptr) return KERNEL_ERROR_UNKNOWN_CBID;
  ++cb->notifyCount;
  cb->notifyArg = arg;
  Cond().notify_all();
  // The owner may sleep on an object rather than on the registry's condition.
  if (auto owner = FindAs<Thread>(cb->owner, Kind::kThread)) {
    Parker& p = owner->parker;
    std::lock_guard<std::mutex> note(p.m);
    p.notified = true;
    p.cv.notify_one();
  }
  return 0;
}

int32_t sceKernelCheckCallback(void) { return RunPendingCallbacks() ? 1 : 0; }

}  // extern "C"

namespace plat {

int KernelObjectCount() {
  std::lock_guard<std::mutex> hold(Lock());
  return CountObjects(false);
}

int KernelWaitingCount() { return WaitingCount().load(); }

}  // namespace plat
