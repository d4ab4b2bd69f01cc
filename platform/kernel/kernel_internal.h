// Shared state of the kernel stand-in.
//
// Threads and callbacks live in a registry under one lock and one condition (Lock(), Cond()):
// they change rarely, and their waits re-test their own condition on every wake-up.
//
// The synchronisation objects (mutexes, event flags, semaphores, mailboxes, pools) are the hot
// path and share nothing: each kind has its own table of records, found from the id without any
// lock, and each record has its own small lock and its own queue of waiting threads. A waker takes
// exactly the waiters that can proceed off the queue and wakes each on its own parking place.
//
// Ids: bit 31 clear, bits 28-30 the kind (so an id of another kind is never found), then for the
// synchronisation objects a 14-bit generation and a 14-bit index into the kind's table. The
// records are never freed (a record is reused for a later object of the same kind), so a caller
// racing a delete still touches valid memory, and its id check under the record's lock fails.
#pragma once
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/kernel/kernel.h"

namespace plat::kern {

enum class Kind { kThread, kCallback, kMutex, kEventFlag, kSema, kMbx, kFpl };

constexpr int kKindShift = 28;
constexpr int kGenShift = 14;
constexpr uint32_t kIndexMask = (1u << kGenShift) - 1;
constexpr uint32_t kGenMask = (1u << (kKindShift - kGenShift)) - 1;
constexpr int32_t KindBits(Kind k) { return (static_cast<int32_t>(k) + 1) << kKindShift; }
constexpr bool IsKind(int32_t id, Kind k) { return id > 0 && (id & (7 << kKindShift)) == KindBits(k); }

// ---- Threads and callbacks (the registry, under Lock()) ----------------------------------------

struct Object {
  Kind kind;
  int32_t id = 0;
  char name[32] = {};
  bool deleted = false;  // set when deleted while someone may still wait on it
  explicit Object(Kind k) : kind(k) {}
  virtual ~Object() = default;
};

// Where a thread sleeps in a wait on a synchronisation object. Only its own thread waits on it.
struct Parker {
  std::mutex m;
  std::condition_variable cv;
  bool notified = false;  // a callback of this thread was notified since it last looked
};

struct Thread : Object {
  Thread() : Object(Kind::kThread) {}
  KernelThreadEntry entry = nullptr;
  int32_t initPriority = 0;
  int32_t currentPriority = 0;
  int32_t stackSize = 0;
  uint32_t attr = 0;
  plat::KernelThreadState state = plat::KernelThreadState::kDormant;
  int32_t exitStatus = 0;
  uint32_t startCount = 0;
  bool adopted = false;       // a host thread the kernel did not create
  bool deleteOnExit = false;  // ended through sceKernelExitDeleteThread
  bool hostLive = false;      // its host thread has not yet left the kernel's code
  bool hostJoinable = false;  // a host thread exists that nobody has joined yet
  pthread_t host{};
  std::vector<uint8_t> args;  // the copy of the argument block of the current run
  Parker parker;
};

struct Callback : Object {
  Callback() : Object(Kind::kCallback) {}
  KernelCallbackFunction func = nullptr;
  void* common = nullptr;
  int32_t owner = 0;
  int32_t notifyCount = 0;
  int32_t notifyArg = 0;
};

std::mutex& Lock();
std::condition_variable& Cond();
std::atomic<int>& WaitingCount();  // threads blocked in a kernel wait now

// Registry of threads and callbacks (callers hold Lock()).
int32_t Register(std::shared_ptr<Object> obj, const char* name);
std::shared_ptr<Object> Find(int32_t id, Kind kind);
template <class T>
std::shared_ptr<T> FindAs(int32_t id, Kind kind) {
  return std::static_pointer_cast<T>(Find(id, kind));
}
// Marks the object deleted, drops it from the registry and wakes every waiter.
void Unregister(int32_t id);
int CountObjects(bool withThreads);

// The calling thread's record; host threads get one on first use. Self() needs Lock() held;
// Current() takes it only the first time on a host thread.
Thread* Self();
Thread* Current();
void SetSelf(std::shared_ptr<Thread> t);

// Sets up the calling host thread for the kernel's timed waits (once per thread).
void PrepareHostThread();

// Waits (Lock() held through `lk`) until ready() is true. 0 when ready, KERNEL_ERROR_WAIT_DELETE
// when obj was deleted meanwhile, KERNEL_ERROR_WAIT_TIMEOUT when *timeout microseconds passed.
// The time left is written back to *timeout. serveCallbacks runs the thread's notified
// callbacks (without the lock) while it waits.
template <class Ready>
int32_t WaitUntil(std::unique_lock<std::mutex>& lk, const Object* obj, uint32_t* timeout,
                  bool serveCallbacks, Ready ready);

// Runs the calling thread's notified callbacks; Lock() must NOT be held. Result: any ran.
bool RunPendingCallbacks();
bool SelfHasPendingCallbacks();  // Lock() held

// ---- Synchronisation objects -------------------------------------------------------------------

// The record lock: held for a few instructions at a time and never across a sleep.
class SpinLock {
 public:
  void lock() {
    while (held_.exchange(true, std::memory_order_acquire)) {
      for (int spins = 0; held_.load(std::memory_order_relaxed); ++spins) Relax(spins);
    }
  }
  void unlock() { held_.store(false, std::memory_order_release); }
  // A short pause in a spin; after a while it gives the processor away (the holder may have
  // been preempted).
  static void Relax(int spins);

 private:
  std::atomic<bool> held_{false};
};

constexpr int32_t kStillWaiting = 1;

// A thread waiting on a synchronisation object: lives on the waiter's stack while it is queued.
// The request and reply fields are the object kind's own.
struct WaitNode {
  WaitNode* prev = nullptr;
  WaitNode* next = nullptr;
  Parker* parker = nullptr;
  int32_t result = kStillWaiting;  // set by the waker when it takes the node off (record lock)
  // The waker is done with the node: stored under the parker's lock, read by a spinning waiter
  // without it.
  std::atomic<bool> signalled{false};
  int32_t thread = 0;              // mutex: the waiting thread, which becomes the owner
  int32_t count = 0;               // semaphore units or mutex lock count wanted
  uint32_t bits = 0, mode = 0;     // event flag: the wait
  uint32_t pattern = 0;            // event flag: the pattern when met (or at the delete)
  void* item = nullptr;            // mailbox packet or pool block handed over
};

// First in, first out (record lock held).
struct WaitQueue {
  WaitNode* head = nullptr;
  WaitNode* tail = nullptr;
  int size = 0;
  bool Empty() const { return head == nullptr; }
  void PushBack(WaitNode* n);
  void Remove(WaitNode* n);
};

// Wakes the threads whose nodes were taken off a queue. Collected under the record lock and
// woken after it is released (or at once when too many are due).
class Wakeups {
 public:
  ~Wakeups() { Flush(); }
  // Takes n off q with the result and wakes its thread.
  void Take(WaitQueue& q, WaitNode* n, int32_t result);
  void Flush();

 private:
  static constexpr int kMax = 8;
  WaitNode* due_[kMax];
  int count_ = 0;
};

// The common part of every record.
struct SyncObject {
  SpinLock guard;
  uint16_t gen = 0;            // generation of the record's last id (Lock())
  std::atomic<int32_t> id{0};  // 0 while the record is free; changed under guard
  uint32_t attr = 0;           // guard
  char name[32] = {};          // guard
  WaitQueue waiters;           // guard
};

// A wait's limit: the deadline of *timeout, and the time left written back at the end.
struct Deadline {
  using Clock = std::chrono::steady_clock;
  explicit Deadline(const uint32_t* timeout)
      : limited(timeout != nullptr),
        none(limited && *timeout == 0),
        at(limited ? Clock::now() + std::chrono::microseconds(*timeout) : Clock::time_point::max()) {}
  void WriteLeft(uint32_t* timeout, int32_t result) const;
  bool limited;
  bool none;  // a timeout of 0: the wait ends at once
  Clock::time_point at;
};

// Queues n on o (o.guard held), releases the guard and waits until a waker takes the node off
// (its result: 0, or KERNEL_ERROR_WAIT_DELETE) or the deadline passes (the node is taken off
// here: KERNEL_ERROR_WAIT_TIMEOUT). serveCallbacks runs the thread's notified callbacks
// meanwhile. Returns with the guard released.
//
// On a host with more than one processor the waiter watches its node for a few microseconds
// before it sleeps: a waker on another processor often comes that soon, and is then spared the
// host's wake-up and the waiter its latency.
int32_t Park(SyncObject& o, WaitNode& n, const Deadline& deadline, bool serveCallbacks);

// Park for a wait with one deadline: fills in the caller's parking place and writes the time
// left back to *timeout.
int32_t ParkFor(SyncObject& o, Thread* self, WaitNode& n, uint32_t* timeout, bool serveCallbacks);

// Wakes every waiter of o with KERNEL_ERROR_WAIT_DELETE (o.guard held).
void WakeAllDeleted(SyncObject& o, Wakeups& wake);

// Gives item to the first waiter of o, if there is one (o.guard held).
bool HandOver(SyncObject& o, Wakeups& wake, void* item);

// The table of one kind's records. Records are made in blocks as needed and never freed.
template <class T, Kind K>
class Table {
 public:
  // The record the id names, or null when it cannot name one; the caller checks the id under the
  // record's lock.
  T* At(int32_t id) const {
    if (!IsKind(id, K)) return nullptr;
    const uint32_t index = static_cast<uint32_t>(id) & kIndexMask;
    T* block = blocks_[index / kBlock].load(std::memory_order_acquire);
    return block ? &block[index % kBlock] : nullptr;
  }
  // Takes a free record for a new object (Lock() held): init(record) runs under the record's lock
  // before the new id is published. Result: the id, or KERNEL_ERROR_NO_MEMORY when full.
  template <class Init>
  int32_t Create(const char* name, uint32_t attr, Init init);
  // Frees the record of a deleted object (Lock() held, its id already cleared).
  void Release(int32_t id);

 private:
  static constexpr uint32_t kSize = kIndexMask + 1;
  static constexpr uint32_t kBlock = 128;
  // Freed indexes are reused oldest first, and only once enough have gathered, so that an id
  // comes back as late as possible.
  static constexpr uint32_t kReuseAfter = 64;
  std::atomic<T*> blocks_[kSize / kBlock] = {};
  uint32_t used_ = 0;  // indexes handed out so far (Lock() for all below)
  uint16_t free_[kSize] = {};
  uint32_t freeHead_ = 0, freeCount_ = 0;
};

int& LiveSyncObjects();  // records of all tables in use (Lock() held)

// The record that id names, with its lock held; empty when id names no live object of the kind.
template <class T>
class Locked {
 public:
  template <class Tab>
  Locked(const Tab& table, int32_t id) : r_(table.At(id)) {
    if (r_ == nullptr) return;
    r_->guard.lock();
    if (r_->id.load(std::memory_order_relaxed) != id) {
      r_->guard.unlock();
      r_ = nullptr;
    }
  }
  ~Locked() {
    if (r_ != nullptr) r_->guard.unlock();
  }
  Locked(const Locked&) = delete;
  Locked& operator=(const Locked&) = delete;
  explicit operator bool() const { return r_ != nullptr; }
  T* operator->() const { return r_; }
  T& operator*() const { return *r_; }
  // Hands the held lock on (to Park, which releases it).
  T& Leave() {
    T* r = r_;
    r_ = nullptr;
    return *r;
  }

 private:
  T* r_;
};

// Gives *out an item: at once when one is available (take(record) runs under the record's lock),
// or the one a waker hands over later.
template <class T, class Take>
int32_t TakeOrWait(Locked<T>& r, Thread* self, void** out, uint32_t* timeout, bool serveCallbacks,
                   bool available, Take take) {
  if (available) {
    *out = take(*r);
    return 0;
  }
  WaitNode node;
  const int32_t result = ParkFor(r.Leave(), self, node, timeout, serveCallbacks);
  if (result == 0) *out = node.item;
  return result;
}

// Deletes the object id names: clear(record) runs on it, then its waiters wake with
// KERNEL_ERROR_WAIT_DELETE. Result 0, or `unknown`.
template <class T, Kind K, class Clear>
int32_t DeleteRecord(Table<T, K>& table, int32_t id, int32_t unknown, Clear clear) {
  std::lock_guard<std::mutex> registry(Lock());
  Wakeups wake;
  Locked<T> r(table, id);
  if (!r) return unknown;
  r->id.store(0, std::memory_order_release);
  clear(*r);
  WakeAllDeleted(*r, wake);
  table.Release(id);
  return 0;
}

}  // namespace plat::kern

#include "platform/kernel/kernel_wait.inl"
