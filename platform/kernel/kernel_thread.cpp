// Threads over host threads.
//
// A kernel thread owns at most one host thread at a time; each start makes a new one, so a
// thread that has ended can be started again. Ending early (sceKernelExitThread) unwinds the
// host thread with pthread_exit, which runs the destructors on its stack. A thread that deletes
// itself stays known to the launcher's finish wait until its host thread is joined.
#include <pthread.h>

#include <algorithm>
#include <cstring>
#include <list>

#include "platform/kernel/kernel_internal.h"
#include "platform/notice/notice.h"

namespace plat::kern {
namespace {

// Self-deleted threads whose host thread may still be finishing (Lock() held to touch).
std::list<std::shared_ptr<Thread>>& Finishing() {
  static auto* finishing = new std::list<std::shared_ptr<Thread>>();
  return *finishing;
}

// Host stacks are larger than the console's: host code (and the sanitizers) use more of it.
size_t HostStackSize(int32_t consoleSize) {
  return std::max<size_t>(static_cast<size_t>(consoleSize) * 4u, 2u * 1024u * 1024u);
}

// Runs when the thread's entry returns or the thread exits early.
struct RunEnd {
  Thread* t;
  ~RunEnd() {
    std::lock_guard<std::mutex> hold(Lock());
    t->hostLive = false;
    if (t->deleteOnExit) {
      t->state = KernelThreadState::kDeleted;
    } else {
      t->state = KernelThreadState::kDormant;
    }
    Cond().notify_all();
  }
};

void* Trampoline(void* arg) {
  auto* handoff = static_cast<std::shared_ptr<Thread>*>(arg);
  std::shared_ptr<Thread> t = std::move(*handoff);
  delete handoff;
  PrepareHostThread();
  SetSelf(t);
  RunEnd end{t.get()};
  void* block = t->args.empty() ? nullptr : t->args.data();
  const int status = t->entry(static_cast<uint32_t>(t->args.size()), block);
  std::lock_guard<std::mutex> hold(Lock());
  t->exitStatus = status;
  return nullptr;
}

// Joins a host thread that has left (or is leaving) the kernel's code. Lock() must not be held.
void JoinHost(const std::shared_ptr<Thread>& t) {
  pthread_t host;
  {
    std::unique_lock<std::mutex> lk(Lock());
    WaitUntil(lk, nullptr, nullptr, false, [&] { return !t->hostLive; });
    if (!t->hostJoinable) return;
    t->hostJoinable = false;
    host = t->host;
  }
  pthread_join(host, nullptr);
}

// Joins self-deleted threads that have finished. Lock() must not be held.
void ReapFinished() {
  std::vector<std::shared_ptr<Thread>> done;
  {
    std::lock_guard<std::mutex> hold(Lock());
    for (auto it = Finishing().begin(); it != Finishing().end();) {
      if (!(*it)->hostLive) {
        done.push_back(*it);
        it = Finishing().erase(it);
      } else {
        ++it;
      }
    }
  }
  for (auto& t : done) JoinHost(t);
}

int32_t ExitSelf(int32_t status, bool deleteToo, const char* call) {
  std::shared_ptr<Thread> t;
  {
    std::lock_guard<std::mutex> hold(Lock());
    Thread* self = Self();
    if (self->adopted) {
      NoteOnce(call, "called on a host thread the kernel did not create; it returns instead");
      return KERNEL_ERROR_ILLEGAL_THID;
    }
    self->exitStatus = status;
    if (deleteToo) {
      self->deleteOnExit = true;
      auto obj = FindAs<Thread>(self->id, Kind::kThread);
      Finishing().push_back(obj);
      Unregister(self->id);
    }
  }
  pthread_exit(nullptr);
}

int32_t WaitEnd(int32_t thid, uint32_t* timeout, bool serveCallbacks) {
  std::unique_lock<std::mutex> lk(Lock());
  auto t = FindAs<Thread>(thid, Kind::kThread);
  if (t == nullptr) return KERNEL_ERROR_UNKNOWN_THID;
  if (t.get() == Self()) return KERNEL_ERROR_ILLEGAL_THID;
  // A thread that deletes itself while we wait still gives its exit status.
  int32_t r = WaitUntil(lk, nullptr, timeout, serveCallbacks,
                        [&] { return t->state != KernelThreadState::kRunning; });
  return r != 0 ? r : t->exitStatus;
}

}  // namespace
}  // namespace plat::kern

using namespace plat::kern;
using plat::KernelThreadState;

extern "C" {

int32_t sceKernelCreateThread(const char* name, KernelThreadEntry entry, int32_t initPriority,
                              int32_t stackSize, uint32_t attr, void* option) {
  if (entry == nullptr) return KERNEL_ERROR_ILLEGAL_ENTRY;
  if (initPriority < 1 || initPriority > 126) return KERNEL_ERROR_ILLEGAL_PRIORITY;
  if (stackSize < 512) return KERNEL_ERROR_ILLEGAL_STACK_SIZE;
  plat::NoteOnce("sceKernelCreateThread",
                 "priorities are recorded; the host schedules its threads itself and "
                 "serves waiters in the order they came, not by priority");
  ReapFinished();
  std::lock_guard<std::mutex> hold(Lock());
  auto t = std::make_shared<Thread>();
  t->entry = entry;
  t->initPriority = t->currentPriority = initPriority;
  t->stackSize = stackSize;
  t->attr = attr;
  return Register(t, name);
}

int32_t sceKernelStartThread(int32_t thid, uint32_t argSize, const void* argBlock) {
  std::shared_ptr<Thread> t;
  {
    std::lock_guard<std::mutex> hold(Lock());
    t = FindAs<Thread>(thid, Kind::kThread);
    if (t == nullptr) return KERNEL_ERROR_UNKNOWN_THID;
    if (t->state != KernelThreadState::kDormant) return KERNEL_ERROR_NOT_DORMANT;
    // Claim the thread before the lock is dropped, so that a second start is refused.
    t->state = KernelThreadState::kRunning;
  }
  JoinHost(t);  // the host thread of the previous run, if any
  std::lock_guard<std::mutex> hold(Lock());
  if (argBlock != nullptr && argSize > 0) {
    const auto* bytes = static_cast<const uint8_t*>(argBlock);
    t->args.assign(bytes, bytes + argSize);
  } else {
    t->args.clear();
  }
  t->currentPriority = t->initPriority;
  t->exitStatus = 0;
  t->hostLive = true;
  ++t->startCount;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, HostStackSize(t->stackSize));
  auto* handoff = new std::shared_ptr<Thread>(t);
  const int err = pthread_create(&t->host, &attr, Trampoline, handoff);
  pthread_attr_destroy(&attr);
  if (err != 0) {
    delete handoff;
    t->hostLive = false;
    t->state = KernelThreadState::kDormant;
    return KERNEL_ERROR_NO_MEMORY;
  }
  t->hostJoinable = true;
  return 0;
}

int32_t sceKernelExitThread(int32_t status) {
  return ExitSelf(status, false, "sceKernelExitThread");
}

int32_t sceKernelExitDeleteThread(int32_t status) {
  return ExitSelf(status, true, "sceKernelExitDeleteThread");
}

int32_t sceKernelDeleteThread(int32_t thid) {
  std::shared_ptr<Thread> t;
  {
    std::lock_guard<std::mutex> hold(Lock());
    t = FindAs<Thread>(thid, Kind::kThread);
    if (t == nullptr) return KERNEL_ERROR_UNKNOWN_THID;
    if (t.get() == Self() || t->adopted) return KERNEL_ERROR_ILLEGAL_THID;
    if (t->state != KernelThreadState::kDormant) return KERNEL_ERROR_NOT_DORMANT;
    t->state = KernelThreadState::kDeleted;
    Unregister(thid);
  }
  JoinHost(t);
  return 0;
}

int32_t sceKernelTerminateThread(int32_t thid) {
  plat::NoteOnce("sceKernelTerminateThread", "host threads cannot be stopped from outside; refused");
  return KERNEL_ERROR_ILLEGAL_CONTEXT;
}

int32_t sceKernelTerminateDeleteThread(int32_t thid) {
  plat::NoteOnce("sceKernelTerminateDeleteThread",
                 "host threads cannot be stopped from outside; refused");
  return KERNEL_ERROR_ILLEGAL_CONTEXT;
}

int32_t sceKernelGetThreadId(void) {
  std::lock_guard<std::mutex> hold(Lock());
  return Self()->id;
}

int32_t sceKernelChangeThreadPriority(int32_t thid, int32_t priority) {
  if (priority < 1 || priority > 126) return KERNEL_ERROR_ILLEGAL_PRIORITY;
  std::lock_guard<std::mutex> hold(Lock());
  Thread* t = thid == 0 ? Self() : FindAs<Thread>(thid, Kind::kThread).get();
  if (t == nullptr) return KERNEL_ERROR_UNKNOWN_THID;
  if (t->state == KernelThreadState::kDormant) return KERNEL_ERROR_DORMANT;
  t->currentPriority = priority;
  return 0;
}

int32_t sceKernelWaitThreadEnd(int32_t thid, uint32_t* timeout) { return WaitEnd(thid, timeout, false); }

int32_t sceKernelWaitThreadEndCB(int32_t thid, uint32_t* timeout) { return WaitEnd(thid, timeout, true); }

int32_t sceKernelGetThreadExitStatus(int32_t thid) {
  std::lock_guard<std::mutex> hold(Lock());
  auto t = FindAs<Thread>(thid, Kind::kThread);
  if (t == nullptr) return KERNEL_ERROR_UNKNOWN_THID;
  if (t->state != KernelThreadState::kDormant) return KERNEL_ERROR_NOT_DORMANT;
  return t->exitStatus;
}

}  // extern "C"

namespace plat {

int32_t KernelGetThreadInfo(int32_t thid, KernelThreadInfo* out) {
  std::lock_guard<std::mutex> hold(Lock());
  std::shared_ptr<Thread> t = FindAs<Thread>(thid, Kind::kThread);
  if (t == nullptr) {
    for (auto& f : Finishing()) {
      if (f->id == thid) t = f;
    }
  }
  if (t == nullptr) return KERNEL_ERROR_UNKNOWN_THID;
  std::memcpy(out->name, t->name, sizeof(out->name));
  out->initPriority = t->initPriority;
  out->currentPriority = t->currentPriority;
  out->stackSize = t->stackSize;
  out->attr = t->attr;
  out->state = t->state;
  out->exitStatus = t->exitStatus;
  out->startCount = t->startCount;
  return 0;
}

int32_t KernelWaitThreadFinished(int32_t thid, uint64_t timeoutUs) {
  std::shared_ptr<Thread> t;
  {
    std::unique_lock<std::mutex> lk(Lock());
    t = FindAs<Thread>(thid, Kind::kThread);
    if (t == nullptr) {
      for (auto& f : Finishing()) {
        if (f->id == thid) t = f;
      }
    }
    if (t == nullptr) return 0;
    if (t->adopted || t.get() == Self()) return KERNEL_ERROR_ILLEGAL_THID;
    uint32_t left = static_cast<uint32_t>(std::min<uint64_t>(timeoutUs, 0xFFFFFFFFu));
    int32_t r = WaitUntil(lk, nullptr, timeoutUs == 0 ? nullptr : &left, false,
                          [&] { return !t->hostLive; });
    if (r != 0) return r;
    Finishing().remove(t);
  }
  JoinHost(t);
  return 0;
}

}  // namespace plat
