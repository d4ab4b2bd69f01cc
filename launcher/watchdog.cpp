#include "launcher/watchdog.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>

#include "launcher/launcher.h"

namespace lwatch {
namespace {

std::mutex g_lock;
const char* g_phase = nullptr;  // null: nothing watched
double g_limit = 0;
std::chrono::steady_clock::time_point g_last;

void Watch() {
  for (;;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::lock_guard<std::mutex> hold(g_lock);
    if (g_phase == nullptr) continue;
    const double idle = std::chrono::duration<double>(std::chrono::steady_clock::now() - g_last).count();
    if (idle <= g_limit) continue;
    // What the launcher printed so far goes out first, unless the blocked thread holds stdout
    // (a full pipe): then waiting for it would block the watchdog too.
    if (ftrylockfile(stdout) == 0) {
      fflush_unlocked(stdout);
      funlockfile(stdout);
    }
    std::fprintf(stderr, "launcher: watchdog: %s made no progress for %.0f s; ending it\n", g_phase, g_limit);
    // The blocked thread cannot be unwound: the process ends here.
    _exit(LAUNCHER_STUCK);
  }
}

}  // namespace

void Start() {
  static std::once_flag once;
  std::call_once(once, [] { std::thread(Watch).detach(); });
}

void Enter(const char* phase, double seconds) {
  std::lock_guard<std::mutex> hold(g_lock);
  g_phase = phase;
  g_limit = seconds;
  g_last = std::chrono::steady_clock::now();
}

void Progress() {
  std::lock_guard<std::mutex> hold(g_lock);
  g_last = std::chrono::steady_clock::now();
}

void Leave() {
  std::lock_guard<std::mutex> hold(g_lock);
  g_phase = nullptr;
}

}  // namespace lwatch
