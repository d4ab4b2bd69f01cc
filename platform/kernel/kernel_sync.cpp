// Mutexes, event flags, semaphores and mailboxes.
//
// Every call works on its own record under the record's lock. A waker hands each waiter what it
// waited for (the mutex itself, semaphore units, the event flag's pattern, a packet) and wakes
// only those it served.
#include <algorithm>
#include <deque>

#include "platform/kernel/kernel_internal.h"

namespace plat::kern {
namespace {

struct Mutex : SyncObject {
  // Thread id, 0 when free: read without the record lock to refuse a trying locker.
  std::atomic<int32_t> owner{0};
  int32_t count = 0;
};

struct EventFlag : SyncObject {
  uint32_t pattern = 0;
};

struct Sema : SyncObject {
  int32_t count = 0;
  int32_t max = 0;
};

struct Mbx : SyncObject {
  std::deque<void*> queue;  // kept outside the packets: a packet is never written
};

constinit Table<Mutex, Kind::kMutex> g_mutexes;
constinit Table<EventFlag, Kind::kEventFlag> g_flags;
constinit Table<Sema, Kind::kSema> g_semas;
constinit Table<Mbx, Kind::kMbx> g_boxes;

// ---- Mutexes ----

bool ValidCount(const Mutex& m, int32_t count) {
  return count > 0 && (count == 1 || (m.attr & KERNEL_MUTEX_ATTR_RECURSIVE));
}

// Record lock held. Takes the mutex when it is free or already the caller's; otherwise returns 1.
int32_t TakeMutex(Mutex& m, int32_t self, int32_t count) {
  const int32_t owner = m.owner.load(std::memory_order_relaxed);
  if (owner == self) {
    if (!(m.attr & KERNEL_MUTEX_ATTR_RECURSIVE)) return KERNEL_ERROR_MUTEX_RECURSIVE;
    if (m.count > INT32_MAX - count) return KERNEL_ERROR_MUTEX_LOCK_OVF;
    m.count += count;
    return 0;
  }
  if (owner != 0) return 1;
  m.owner.store(self, std::memory_order_release);
  m.count = count;
  return 0;
}

// Another thread holds the mutex that id names (read without the record lock: a record reused
// meanwhile loses its id before its owner changes, so an owner read between two equal ids is
// this mutex's).
bool HeldByOther(const Mutex& m, int32_t id, int32_t self) {
  if (m.id.load(std::memory_order_acquire) != id) return false;
  const int32_t owner = m.owner.load(std::memory_order_acquire);
  return owner != 0 && owner != self && m.id.load(std::memory_order_relaxed) == id;
}

int32_t LockMutex(int32_t id, int32_t count, uint32_t* timeout, bool serveCallbacks) {
  Thread* self = Current();
  Locked<Mutex> m(g_mutexes, id);
  if (!m) return KERNEL_ERROR_UNKNOWN_MUTEXID;
  if (!ValidCount(*m, count)) return KERNEL_ERROR_ILLEGAL_COUNT;
  const int32_t r = TakeMutex(*m, self->id, count);
  if (r != 1) return r;
  // The unlock that frees it makes this thread the owner.
  WaitNode node;
  node.thread = self->id;
  node.count = count;
  return ParkFor(m.Leave(), self, node, timeout, serveCallbacks);
}

// ---- Event flags ----

bool ValidMode(uint32_t mode) {
  const uint32_t clear = mode & (KERNEL_EVF_WAIT_CLEAR | KERNEL_EVF_WAIT_CLEARALL);
  return (mode & ~(KERNEL_EVF_WAIT_OR | KERNEL_EVF_WAIT_CLEAR | KERNEL_EVF_WAIT_CLEARALL)) == 0 &&
         clear != (KERNEL_EVF_WAIT_CLEAR | KERNEL_EVF_WAIT_CLEARALL);
}

bool Met(uint32_t pattern, uint32_t bits, uint32_t mode) {
  return (mode & KERNEL_EVF_WAIT_OR) ? (pattern & bits) != 0 : (pattern & bits) == bits;
}

// Record lock held, condition met: reports the pattern and applies the clear mode.
void Consume(EventFlag& f, uint32_t bits, uint32_t mode, uint32_t* outBits) {
  if (outBits != nullptr) *outBits = f.pattern;
  if (mode & KERNEL_EVF_WAIT_CLEARALL) f.pattern = 0;
  if (mode & KERNEL_EVF_WAIT_CLEAR) f.pattern &= ~bits;
}

// The checks that waits and polls share; 0 when the call may go on.
int32_t CheckFlagWait(uint32_t bits, uint32_t mode) {
  if (!ValidMode(mode)) return KERNEL_ERROR_ILLEGAL_MODE;
  if (bits == 0) return KERNEL_ERROR_EVF_ILPAT;
  return 0;
}

int32_t WaitFlag(int32_t id, uint32_t bits, uint32_t mode, uint32_t* outBits, uint32_t* timeout,
                 bool serveCallbacks) {
  Thread* self = Current();
  Locked<EventFlag> f(g_flags, id);
  if (!f) return KERNEL_ERROR_UNKNOWN_EVFID;
  if (int32_t r = CheckFlagWait(bits, mode)) return r;
  if (!f->waiters.Empty() && !(f->attr & KERNEL_EVF_ATTR_MULTI)) return KERNEL_ERROR_EVF_MULTI;
  if (Met(f->pattern, bits, mode)) {
    Consume(*f, bits, mode, outBits);
    return 0;
  }
  WaitNode node;
  node.bits = bits;
  node.mode = mode;
  EventFlag& record = f.Leave();
  const int32_t result = ParkFor(record, self, node, timeout, serveCallbacks);
  if (result == KERNEL_ERROR_WAIT_TIMEOUT) {
    // The pattern as it is at the timeout.
    std::lock_guard<SpinLock> hold(record.guard);
    if (record.id.load(std::memory_order_relaxed) == id) node.pattern = record.pattern;
  }
  if (outBits != nullptr) *outBits = node.pattern;
  return result;
}

// ---- Semaphores ----

int32_t WaitSema(int32_t id, int32_t count, uint32_t* timeout, bool serveCallbacks) {
  Thread* self = Current();
  Locked<Sema> s(g_semas, id);
  if (!s) return KERNEL_ERROR_UNKNOWN_SEMID;
  if (count <= 0 || count > s->max) return KERNEL_ERROR_ILLEGAL_COUNT;
  if (s->count >= count) {
    s->count -= count;
    return 0;
  }
  WaitNode node;
  node.count = count;
  return ParkFor(s.Leave(), self, node, timeout, serveCallbacks);
}

// ---- Mailboxes ----

// Record lock held, a packet queued.
void* Dequeue(Mbx& m) {
  void* p = m.queue.front();
  m.queue.pop_front();
  return p;
}

int32_t ReceiveMbx(int32_t id, void** packet, uint32_t* timeout, bool serveCallbacks) {
  Thread* self = Current();
  Locked<Mbx> m(g_boxes, id);
  if (!m) return KERNEL_ERROR_UNKNOWN_MBXID;
  if (packet == nullptr) return KERNEL_ERROR_ILLEGAL_ADDR;
  return TakeOrWait(m, self, packet, timeout, serveCallbacks, !m->queue.empty(), Dequeue);
}

}  // namespace
}  // namespace plat::kern

using namespace plat::kern;

extern "C" {

// ---- Mutexes ----

int32_t sceKernelCreateMutex(const char* name, uint32_t attr, int32_t initCount, void* option) {
  if (initCount < 0 || (initCount > 1 && !(attr & KERNEL_MUTEX_ATTR_RECURSIVE))) {
    return KERNEL_ERROR_ILLEGAL_COUNT;
  }
  std::lock_guard<std::mutex> hold(Lock());
  const int32_t owner = initCount > 0 ? Self()->id : 0;
  return g_mutexes.Create(name, attr, [&](Mutex& m) {
    m.owner.store(owner, std::memory_order_release);
    m.count = initCount;
  });
}

int32_t sceKernelDeleteMutex(int32_t id) {
  return DeleteRecord(g_mutexes, id, KERNEL_ERROR_UNKNOWN_MUTEXID, [](Mutex& m) {
    m.owner.store(0, std::memory_order_release);
    m.count = 0;
  });
}

int32_t sceKernelLockMutex(int32_t id, int32_t count, uint32_t* timeout) {
  return LockMutex(id, count, timeout, false);
}

int32_t sceKernelLockMutexCB(int32_t id, int32_t count, uint32_t* timeout) {
  return LockMutex(id, count, timeout, true);
}

int32_t sceKernelTryLockMutex(int32_t id, int32_t count) {
  const int32_t self = Current()->id;
  Mutex* record = g_mutexes.At(id);
  if (record == nullptr) return KERNEL_ERROR_UNKNOWN_MUTEXID;
  // Refused without touching the record lock, which its holder needs to let go.
  if (count == 1 && HeldByOther(*record, id, self)) return KERNEL_ERROR_MUTEX_LOCKED;
  Locked<Mutex> m(g_mutexes, id);
  if (!m) return KERNEL_ERROR_UNKNOWN_MUTEXID;
  if (!ValidCount(*m, count)) return KERNEL_ERROR_ILLEGAL_COUNT;
  const int32_t r = TakeMutex(*m, self, count);
  return r == 1 ? KERNEL_ERROR_MUTEX_LOCKED : r;
}

int32_t sceKernelUnlockMutex(int32_t id, int32_t count) {
  const int32_t self = Current()->id;
  Wakeups wake;
  Locked<Mutex> m(g_mutexes, id);
  if (!m) return KERNEL_ERROR_UNKNOWN_MUTEXID;
  if (count <= 0) return KERNEL_ERROR_ILLEGAL_COUNT;
  if (m->owner.load(std::memory_order_relaxed) != self) return KERNEL_ERROR_MUTEX_UNLOCKED;
  if (count > m->count) return KERNEL_ERROR_MUTEX_UNLOCK_UDF;
  m->count -= count;
  if (m->count > 0) return 0;
  // The first waiter is the new owner: no other thread can slip in before it wakes.
  WaitNode* next = m->waiters.head;
  m->owner.store(next != nullptr ? next->thread : 0, std::memory_order_release);
  if (next != nullptr) {
    m->count = next->count;
    wake.Take(m->waiters, next, 0);
  }
  return 0;
}

// ---- Event flags ----

int32_t sceKernelCreateEventFlag(const char* name, uint32_t attr, uint32_t initPattern, void* option) {
  std::lock_guard<std::mutex> hold(Lock());
  return g_flags.Create(name, attr, [&](EventFlag& f) { f.pattern = initPattern; });
}

int32_t sceKernelDeleteEventFlag(int32_t id) {
  return DeleteRecord(g_flags, id, KERNEL_ERROR_UNKNOWN_EVFID, [](EventFlag& f) {
    for (WaitNode* n = f.waiters.head; n != nullptr; n = n->next) n->pattern = f.pattern;
  });
}

int32_t sceKernelSetEventFlag(int32_t id, uint32_t bits) {
  Wakeups wake;
  Locked<EventFlag> f(g_flags, id);
  if (!f) return KERNEL_ERROR_UNKNOWN_EVFID;
  f->pattern |= bits;
  // Waiters are served in order; a clearing wait may leave nothing for those behind it.
  for (WaitNode* n = f->waiters.head; n != nullptr;) {
    WaitNode* next = n->next;
    if (Met(f->pattern, n->bits, n->mode)) {
      Consume(*f, n->bits, n->mode, &n->pattern);
      wake.Take(f->waiters, n, 0);
    }
    n = next;
  }
  return 0;
}

int32_t sceKernelClearEventFlag(int32_t id, uint32_t bits) {
  Locked<EventFlag> f(g_flags, id);
  if (!f) return KERNEL_ERROR_UNKNOWN_EVFID;
  f->pattern &= bits;
  return 0;
}

int32_t sceKernelWaitEventFlag(int32_t id, uint32_t bits, uint32_t mode, uint32_t* outBits,
                               uint32_t* timeout) {
  return WaitFlag(id, bits, mode, outBits, timeout, false);
}

int32_t sceKernelWaitEventFlagCB(int32_t id, uint32_t bits, uint32_t mode, uint32_t* outBits,
                                 uint32_t* timeout) {
  return WaitFlag(id, bits, mode, outBits, timeout, true);
}

int32_t sceKernelPollEventFlag(int32_t id, uint32_t bits, uint32_t mode, uint32_t* outBits) {
  Locked<EventFlag> f(g_flags, id);
  if (!f) return KERNEL_ERROR_UNKNOWN_EVFID;
  if (int32_t r = CheckFlagWait(bits, mode)) return r;
  if (!Met(f->pattern, bits, mode)) {
    if (outBits != nullptr) *outBits = f->pattern;
    return KERNEL_ERROR_EVF_COND;
  }
  Consume(*f, bits, mode, outBits);
  return 0;
}

// ---- Semaphores ----

int32_t sceKernelCreateSema(const char* name, uint32_t attr, int32_t initCount, int32_t maxCount,
                            void* option) {
  if (maxCount <= 0 || initCount < 0 || initCount > maxCount) return KERNEL_ERROR_ILLEGAL_COUNT;
  std::lock_guard<std::mutex> hold(Lock());
  return g_semas.Create(name, attr, [&](Sema& s) {
    s.count = initCount;
    s.max = maxCount;
  });
}

int32_t sceKernelDeleteSema(int32_t id) {
  return DeleteRecord(g_semas, id, KERNEL_ERROR_UNKNOWN_SEMID, [](Sema&) {});
}

int32_t sceKernelSignalSema(int32_t id, int32_t count) {
  Wakeups wake;
  Locked<Sema> s(g_semas, id);
  if (!s) return KERNEL_ERROR_UNKNOWN_SEMID;
  if (count <= 0) return KERNEL_ERROR_ILLEGAL_COUNT;
  if (count > s->max - s->count) return KERNEL_ERROR_SEMA_OVF;
  s->count += count;
  // Every waiter whose units are there gets them, in order.
  for (WaitNode* n = s->waiters.head; n != nullptr && s->count > 0;) {
    WaitNode* next = n->next;
    if (n->count <= s->count) {
      s->count -= n->count;
      wake.Take(s->waiters, n, 0);
    }
    n = next;
  }
  return 0;
}

int32_t sceKernelWaitSema(int32_t id, int32_t count, uint32_t* timeout) {
  return WaitSema(id, count, timeout, false);
}

int32_t sceKernelWaitSemaCB(int32_t id, int32_t count, uint32_t* timeout) {
  return WaitSema(id, count, timeout, true);
}

int32_t sceKernelPollSema(int32_t id, int32_t count) {
  Locked<Sema> s(g_semas, id);
  if (!s) return KERNEL_ERROR_UNKNOWN_SEMID;
  if (count <= 0 || count > s->max) return KERNEL_ERROR_ILLEGAL_COUNT;
  if (s->count < count) return KERNEL_ERROR_SEMA_ZERO;
  s->count -= count;
  return 0;
}

// ---- Mailboxes ----

int32_t sceKernelCreateMbx(const char* name, uint32_t attr, void* option) {
  std::lock_guard<std::mutex> hold(Lock());
  return g_boxes.Create(name, attr, [](Mbx&) {});
}

int32_t sceKernelDeleteMbx(int32_t id) {
  return DeleteRecord(g_boxes, id, KERNEL_ERROR_UNKNOWN_MBXID, [](Mbx& m) { m.queue.clear(); });
}

int32_t sceKernelSendMbx(int32_t id, void* packet) {
  Wakeups wake;
  Locked<Mbx> m(g_boxes, id);
  if (!m) return KERNEL_ERROR_UNKNOWN_MBXID;
  if (packet == nullptr) return KERNEL_ERROR_ILLEGAL_ADDR;
  // Receivers wait only while nothing is queued: the first one takes the packet directly.
  if (HandOver(*m, wake, packet)) return 0;
  auto& q = m->queue;
  // A packet still waiting is one message: queueing it twice would hand the receiver the same
  // memory twice, the second time after it had already answered it.
  if (std::find(q.begin(), q.end(), packet) != q.end()) return 0;
  if (m->attr & KERNEL_MBX_ATTR_MSG_PRIORITY) {
    const uint8_t prio = static_cast<const KernelMsgPacket*>(packet)->priority;
    auto at = std::find_if(q.begin(), q.end(), [&](void* p) {
      return static_cast<const KernelMsgPacket*>(p)->priority > prio;
    });
    q.insert(at, packet);
  } else {
    q.push_back(packet);
  }
  return 0;
}

int32_t sceKernelReceiveMbx(int32_t id, void** packet, uint32_t* timeout) {
  return ReceiveMbx(id, packet, timeout, false);
}

int32_t sceKernelReceiveMbxCB(int32_t id, void** packet, uint32_t* timeout) {
  return ReceiveMbx(id, packet, timeout, true);
}

int32_t sceKernelPollMbx(int32_t id, void** packet) {
  Locked<Mbx> m(g_boxes, id);
  if (!m) return KERNEL_ERROR_UNKNOWN_MBXID;
  if (packet == nullptr) return KERNEL_ERROR_ILLEGAL_ADDR;
  if (m->queue.empty()) return KERNEL_ERROR_MBOX_NOMSG;
  *packet = Dequeue(*m);
  return 0;
}

}  // extern "C"
