// Shared state of the kernel stand-in: one lock and one condition for every object, a registry
// of objects by id, the calling thread's record, and the wait that all blocking calls share.
// Waiters re-test their own condition on every wake-up, so one condition serves all objects.
#pragma once
#include <pthread.h>

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/kernel/kernel.h"

namespace plat::kern {

enum class Kind { kThread, kCallback, kMutex, kEventFlag, kSema, kMbx, kFpl };

struct Object {
  Kind kind;
  int32_t id = 0;
  char name[32] = {};
  bool deleted = false;  // set when deleted while someone may still wait on it
  explicit Object(Kind k) : kind(k) {}
  virtual ~Object() = default;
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
int& WaitingCount();  // threads blocked in a kernel wait now (Lock() held)

// Registry (callers hold Lock()).
int32_t Register(std::shared_ptr<Object> obj, const char* name);
std::shared_ptr<Object> Find(int32_t id, Kind kind);
template <class T>
std::shared_ptr<T> FindAs(int32_t id, Kind kind) {
  return std::static_pointer_cast<T>(Find(id, kind));
}
// Marks the object deleted, drops it from the registry and wakes every waiter.
void Unregister(int32_t id);
int CountObjects(bool withThreads);

// The calling thread's record; host threads get one on first use (Lock() held).
Thread* Self();
void SetSelf(std::shared_ptr<Thread> t);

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

}  // namespace plat::kern

#include "platform/kernel/kernel_wait.inl"
