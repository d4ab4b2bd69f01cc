// Registry, the calling thread's record, callbacks and delays.
#include <chrono>
#include <cstring>
#include <map>
#include <thread>

#include "platform/kernel/kernel_internal.h"

namespace plat::kern {
namespace {

std::mutex g_lock;
std::condition_variable g_cond;
int32_t g_nextId = 0x1001;

std::map<int32_t, std::shared_ptr<Object>>& Objects() {
  static auto* objects = new std::map<int32_t, std::shared_ptr<Object>>();
  return *objects;
}

// Holds the calling thread's record; for a host thread the kernel did not create, it also
// removes that record when the host thread ends.
struct SelfHolder {
  std::shared_ptr<Thread> thread;
  ~SelfHolder() {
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
int& WaitingCount() {
  static int waiting = 0;
  return waiting;
}

int32_t Register(std::shared_ptr<Object> obj, const char* name) {
  obj->id = g_nextId++;
  if (name != nullptr) std::strncpy(obj->name, name, sizeof(obj->name) - 1);
  Objects()[obj->id] = std::move(obj);
  return g_nextId - 1;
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

int CountObjects(bool withThreads) {
  int n = 0;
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
    Register(t, "host thread");
    t_self.thread = std::move(t);
  }
  return t_self.thread.get();
}

void SetSelf(std::shared_ptr<Thread> t) { t_self.thread = std::move(t); }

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

}  // namespace plat::kern

using namespace plat::kern;

extern "C" {

int32_t sceKernelDelayThread(uint32_t usec) {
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
  return 0;
}

int32_t sceKernelCheckCallback(void) { return RunPendingCallbacks() ? 1 : 0; }

}  // extern "C"

namespace plat {

int KernelObjectCount() {
  std::lock_guard<std::mutex> hold(Lock());
  return CountObjects(false);
}

int KernelWaitingCount() {
  std::lock_guard<std::mutex> hold(Lock());
  return WaitingCount();
}

}  // namespace plat
