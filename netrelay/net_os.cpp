// Interim bodies of the kernel seam over host threads, until the kernel stand-in is on main.
#include "netrelay/net_os.h"

#include <pthread.h>
#include <time.h>

#include <mutex>

namespace {

constexpr int kSlots = 16;
constexpr int32_t kErrNoSlot = static_cast<int32_t>(0x80020190u);
constexpr int32_t kErrBadId = static_cast<int32_t>(0x800201A0u);
constexpr int32_t kErrBadPriority = static_cast<int32_t>(0x8002012Au);

struct Thread {
  bool live;
  bool started;
  NetThreadEntry entry;
  uint32_t stackSize;
  pthread_t handle;
};

std::mutex g_table;
pthread_mutex_t g_mutexes[kSlots];
bool g_mutexLive[kSlots];
Thread g_threads[kSlots];

void* Trampoline(void* arg) {
  Thread* t = static_cast<Thread*>(arg);
  t->entry(0, nullptr);
  return nullptr;
}

}  // namespace

int32_t netrelayOsCreateMutex(const char*) {
  std::lock_guard<std::mutex> g(g_table);
  for (int i = 0; i < kSlots; ++i) {
    if (g_mutexLive[i]) continue;
    pthread_mutexattr_t a;
    pthread_mutexattr_init(&a);
    pthread_mutexattr_settype(&a, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(&g_mutexes[i], &a);
    pthread_mutexattr_destroy(&a);
    g_mutexLive[i] = true;
    return i + 1;
  }
  return kErrNoSlot;
}

int32_t netrelayOsDeleteMutex(int32_t m) {
  std::lock_guard<std::mutex> g(g_table);
  if (m < 1 || m > kSlots || !g_mutexLive[m - 1]) return kErrBadId;
  pthread_mutex_destroy(&g_mutexes[m - 1]);
  g_mutexLive[m - 1] = false;
  return 0;
}

int32_t netrelayOsLock(int32_t m) { return pthread_mutex_lock(&g_mutexes[m - 1]) == 0 ? 0 : kErrBadId; }
bool netrelayOsTryLock(int32_t m) { return pthread_mutex_trylock(&g_mutexes[m - 1]) == 0; }
void netrelayOsUnlock(int32_t m) { pthread_mutex_unlock(&g_mutexes[m - 1]); }

int32_t netrelayOsCreateThread(const char*, NetThreadEntry entry, uint32_t priority, uint32_t stackSize, uint32_t) {
  if (priority < 8 || priority > 120) return kErrBadPriority;
  std::lock_guard<std::mutex> g(g_table);
  for (int i = 0; i < kSlots; ++i) {
    if (g_threads[i].live) continue;
    g_threads[i] = Thread{true, false, entry, stackSize, {}};
    return i + 1;
  }
  return kErrNoSlot;
}

int32_t netrelayOsStartThread(int32_t id) {
  Thread& t = g_threads[id - 1];
  pthread_attr_t a;
  pthread_attr_init(&a);
  // Host threads need more room than the console's (sanitizers, libc); never less than asked.
  pthread_attr_setstacksize(&a, t.stackSize < 256 * 1024 ? 256 * 1024 : t.stackSize);
  int r = pthread_create(&t.handle, &a, Trampoline, &t);
  pthread_attr_destroy(&a);
  if (r != 0) return kErrNoSlot;
  t.started = true;
  return 0;
}

int32_t netrelayOsWaitThreadEnd(int32_t id) {
  Thread& t = g_threads[id - 1];
  if (t.started) pthread_join(t.handle, nullptr);
  t.started = false;
  return 0;
}

int32_t netrelayOsDeleteThread(int32_t id) {
  std::lock_guard<std::mutex> g(g_table);
  g_threads[id - 1] = Thread{};
  return 0;
}

void netrelayOsDelay(uint32_t us) {
  timespec ts{static_cast<time_t>(us / 1000000u), static_cast<long>(us % 1000000u) * 1000L};
  nanosleep(&ts, nullptr);
}
