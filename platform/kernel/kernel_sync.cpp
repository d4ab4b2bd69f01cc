// Mutexes, event flags, semaphores and mailboxes.
#include <algorithm>
#include <deque>

#include "platform/kernel/kernel_internal.h"
#include "platform/notice/notice.h"

namespace plat::kern {
namespace {

struct Mutex : Object {
  Mutex() : Object(Kind::kMutex) {}
  uint32_t attr = 0;
  int32_t owner = 0;  // thread id, 0 when free
  int32_t count = 0;
};

struct EventFlag : Object {
  EventFlag() : Object(Kind::kEventFlag) {}
  uint32_t attr = 0;
  uint32_t pattern = 0;
  int waiters = 0;
};

struct Sema : Object {
  Sema() : Object(Kind::kSema) {}
  int32_t count = 0;
  int32_t max = 0;
};

struct Mbx : Object {
  Mbx() : Object(Kind::kMbx) {}
  uint32_t attr = 0;
  std::deque<void*> queue;  // kept outside the packets: a packet is never written
};

// ---- Mutexes ----

// Lock() held. Takes the mutex when it is free or already the caller's; otherwise returns 1.
int32_t TakeMutex(Mutex& m, int32_t self, int32_t count) {
  const bool recursive = (m.attr & KERNEL_MUTEX_ATTR_RECURSIVE) != 0;
  if (m.owner == self) {
    if (!recursive) return KERNEL_ERROR_MUTEX_RECURSIVE;
    if (m.count > INT32_MAX - count) return KERNEL_ERROR_MUTEX_LOCK_OVF;
    m.count += count;
    return 0;
  }
  if (m.owner != 0) return 1;
  m.owner = self;
  m.count = count;
  return 0;
}

int32_t LockMutex(int32_t id, int32_t count, uint32_t* timeout, bool serveCallbacks) {
  std::unique_lock<std::mutex> lk(Lock());
  auto m = FindAs<Mutex>(id, Kind::kMutex);
  if (m == nullptr) return KERNEL_ERROR_UNKNOWN_MUTEXID;
  if (count <= 0 || (count > 1 && !(m->attr & KERNEL_MUTEX_ATTR_RECURSIVE))) {
    return KERNEL_ERROR_ILLEGAL_COUNT;
  }
  const int32_t self = Self()->id;
  int32_t r = TakeMutex(*m, self, count);
  if (r != 1) return r;
  r = WaitUntil(lk, m.get(), timeout, serveCallbacks, [&] { return m->owner == 0; });
  if (r != 0) return r;
  m->owner = self;
  m->count = count;
  return 0;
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

// Lock() held, condition met: reports the pattern and applies the clear mode.
void Consume(EventFlag& f, uint32_t bits, uint32_t mode, uint32_t* outBits) {
  if (outBits != nullptr) *outBits = f.pattern;
  if (mode & KERNEL_EVF_WAIT_CLEARALL) f.pattern = 0;
  if (mode & KERNEL_EVF_WAIT_CLEAR) f.pattern &= ~bits;
}

int32_t WaitFlag(int32_t id, uint32_t bits, uint32_t mode, uint32_t* outBits, uint32_t* timeout,
                 bool serveCallbacks) {
  std::unique_lock<std::mutex> lk(Lock());
  auto f = FindAs<EventFlag>(id, Kind::kEventFlag);
  if (f == nullptr) return KERNEL_ERROR_UNKNOWN_EVFID;
  if (!ValidMode(mode)) return KERNEL_ERROR_ILLEGAL_MODE;
  if (bits == 0) return KERNEL_ERROR_EVF_ILPAT;
  if (f->waiters > 0 && !(f->attr & KERNEL_EVF_ATTR_MULTI)) return KERNEL_ERROR_EVF_MULTI;
  ++f->waiters;
  int32_t r = WaitUntil(lk, f.get(), timeout, serveCallbacks, [&] { return Met(f->pattern, bits, mode); });
  --f->waiters;
  if (r == 0) {
    Consume(*f, bits, mode, outBits);
  } else if (outBits != nullptr) {
    *outBits = f->pattern;
  }
  return r;
}

// ---- Semaphores ----

int32_t WaitSema(int32_t id, int32_t count, uint32_t* timeout, bool serveCallbacks) {
  std::unique_lock<std::mutex> lk(Lock());
  auto s = FindAs<Sema>(id, Kind::kSema);
  if (s == nullptr) return KERNEL_ERROR_UNKNOWN_SEMID;
  if (count <= 0 || count > s->max) return KERNEL_ERROR_ILLEGAL_COUNT;
  int32_t r = WaitUntil(lk, s.get(), timeout, serveCallbacks, [&] { return s->count >= count; });
  if (r == 0) s->count -= count;
  return r;
}

// ---- Mailboxes ----

int32_t ReceiveMbx(int32_t id, void** packet, uint32_t* timeout, bool serveCallbacks) {
  std::unique_lock<std::mutex> lk(Lock());
  auto m = FindAs<Mbx>(id, Kind::kMbx);
  if (m == nullptr) return KERNEL_ERROR_UNKNOWN_MBXID;
  if (packet == nullptr) return KERNEL_ERROR_ILLEGAL_ADDR;
  int32_t r = WaitUntil(lk, m.get(), timeout, serveCallbacks, [&] { return !m->queue.empty(); });
  if (r != 0) return r;
  *packet = m->queue.front();
  m->queue.pop_front();
  return 0;
}

int32_t Delete(int32_t id, Kind kind, int32_t unknown) {
  std::lock_guard<std::mutex> hold(Lock());
  if (Find(id, kind) == nullptr) return unknown;
  Unregister(id);
  return 0;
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
  auto m = std::make_shared<Mutex>();
  m->attr = attr;
  if (initCount > 0) {
    m->owner = Self()->id;
    m->count = initCount;
  }
  return Register(m, name);
}

int32_t sceKernelDeleteMutex(int32_t id) {
  return Delete(id, Kind::kMutex, KERNEL_ERROR_UNKNOWN_MUTEXID);
}

int32_t sceKernelLockMutex(int32_t id, int32_t count, uint32_t* timeout) {
  return LockMutex(id, count, timeout, false);
}

int32_t sceKernelLockMutexCB(int32_t id, int32_t count, uint32_t* timeout) {
  return LockMutex(id, count, timeout, true);
}

int32_t sceKernelTryLockMutex(int32_t id, int32_t count) {
  std::lock_guard<std::mutex> hold(Lock());
  auto m = FindAs<Mutex>(id, Kind::kMutex);
  if (m == nullptr) return KERNEL_ERROR_UNKNOWN_MUTEXID;
  if (count <= 0 || (count > 1 && !(m->attr & KERNEL_MUTEX_ATTR_RECURSIVE))) {
    return KERNEL_ERROR_ILLEGAL_COUNT;
  }
  const int32_t r = TakeMutex(*m, Self()->id, count);
  return r == 1 ? KERNEL_ERROR_MUTEX_LOCKED : r;
}

int32_t sceKernelUnlockMutex(int32_t id, int32_t count) {
  std::lock_guard<std::mutex> hold(Lock());
  auto m = FindAs<Mutex>(id, Kind::kMutex);
  if (m == nullptr) return KERNEL_ERROR_UNKNOWN_MUTEXID;
  if (count <= 0) return KERNEL_ERROR_ILLEGAL_COUNT;
  if (m->owner != Self()->id) return KERNEL_ERROR_MUTEX_UNLOCKED;
  if (count > m->count) return KERNEL_ERROR_MUTEX_UNLOCK_UDF;
  m->count -= count;
  if (m->count == 0) {
    m->owner = 0;
    Cond().notify_all();
  }
  return 0;
}

// ---- Event flags ----

int32_t sceKernelCreateEventFlag(const char* name, uint32_t attr, uint32_t initPattern, void* option) {
  std::lock_guard<std::mutex> hold(Lock());
  auto f = std::make_shared<EventFlag>();
  f->attr = attr;
  f->pattern = initPattern;
  return Register(f, name);
}

int32_t sceKernelDeleteEventFlag(int32_t id) {
  return Delete(id, Kind::kEventFlag, KERNEL_ERROR_UNKNOWN_EVFID);
}

int32_t sceKernelSetEventFlag(int32_t id, uint32_t bits) {
  std::lock_guard<std::mutex> hold(Lock());
  auto f = FindAs<EventFlag>(id, Kind::kEventFlag);
  if (f == nullptr) return KERNEL_ERROR_UNKNOWN_EVFID;
  f->pattern |= bits;
  Cond().notify_all();
  return 0;
}

int32_t sceKernelClearEventFlag(int32_t id, uint32_t bits) {
  std::lock_guard<std::mutex> hold(Lock());
  auto f = FindAs<EventFlag>(id, Kind::kEventFlag);
  if (f == nullptr) return KERNEL_ERROR_UNKNOWN_EVFID;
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
  std::lock_guard<std::mutex> hold(Lock());
  auto f = FindAs<EventFlag>(id, Kind::kEventFlag);
  if (f == nullptr) return KERNEL_ERROR_UNKNOWN_EVFID;
  if (!ValidMode(mode)) return KERNEL_ERROR_ILLEGAL_MODE;
  if (bits == 0) return KERNEL_ERROR_EVF_ILPAT;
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
  auto s = std::make_shared<Sema>();
  s->count = initCount;
  s->max = maxCount;
  return Register(s, name);
}

int32_t sceKernelDeleteSema(int32_t id) {
  return Delete(id, Kind::kSema, KERNEL_ERROR_UNKNOWN_SEMID);
}

int32_t sceKernelSignalSema(int32_t id, int32_t count) {
  std::lock_guard<std::mutex> hold(Lock());
  auto s = FindAs<Sema>(id, Kind::kSema);
  if (s == nullptr) return KERNEL_ERROR_UNKNOWN_SEMID;
  if (count <= 0) return KERNEL_ERROR_ILLEGAL_COUNT;
  if (count > s->max - s->count) return KERNEL_ERROR_SEMA_OVF;
  s->count += count;
  Cond().notify_all();
  return 0;
}

int32_t sceKernelWaitSema(int32_t id, int32_t count, uint32_t* timeout) {
  return WaitSema(id, count, timeout, false);
}

int32_t sceKernelWaitSemaCB(int32_t id, int32_t count, uint32_t* timeout) {
  return WaitSema(id, count, timeout, true);
}

int32_t sceKernelPollSema(int32_t id, int32_t count) {
  std::lock_guard<std::mutex> hold(Lock());
  auto s = FindAs<Sema>(id, Kind::kSema);
  if (s == nullptr) return KERNEL_ERROR_UNKNOWN_SEMID;
  if (count <= 0 || count > s->max) return KERNEL_ERROR_ILLEGAL_COUNT;
  if (s->count < count) return KERNEL_ERROR_SEMA_ZERO;
  s->count -= count;
  return 0;
}

// ---- Mailboxes ----

int32_t sceKernelCreateMbx(const char* name, uint32_t attr, void* option) {
  std::lock_guard<std::mutex> hold(Lock());
  auto m = std::make_shared<Mbx>();
  m->attr = attr;
  return Register(m, name);
}

int32_t sceKernelDeleteMbx(int32_t id) {
  return Delete(id, Kind::kMbx, KERNEL_ERROR_UNKNOWN_MBXID);
}

int32_t sceKernelSendMbx(int32_t id, void* packet) {
  std::lock_guard<std::mutex> hold(Lock());
  auto m = FindAs<Mbx>(id, Kind::kMbx);
  if (m == nullptr) return KERNEL_ERROR_UNKNOWN_MBXID;
  if (packet == nullptr) return KERNEL_ERROR_ILLEGAL_ADDR;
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
  Cond().notify_all();
  return 0;
}

int32_t sceKernelReceiveMbx(int32_t id, void** packet, uint32_t* timeout) {
  return ReceiveMbx(id, packet, timeout, false);
}

int32_t sceKernelReceiveMbxCB(int32_t id, void** packet, uint32_t* timeout) {
  return ReceiveMbx(id, packet, timeout, true);
}

int32_t sceKernelPollMbx(int32_t id, void** packet) {
  std::lock_guard<std::mutex> hold(Lock());
  auto m = FindAs<Mbx>(id, Kind::kMbx);
  if (m == nullptr) return KERNEL_ERROR_UNKNOWN_MBXID;
  if (packet == nullptr) return KERNEL_ERROR_ILLEGAL_ADDR;
  if (m->queue.empty()) return KERNEL_ERROR_MBOX_NOMSG;
  *packet = m->queue.front();
  m->queue.pop_front();
  return 0;
}

}  // extern "C"
