#include "platform/display/display.h"

#include <chrono>
#include <thread>

#include "platform/kernel/kernel.h"

namespace {

// One field of the console's display: 1001000 / 60 microseconds.
constexpr uint64_t kFieldNumerator = 1001000;
constexpr uint64_t kFieldDenominator = 60;

int32_t WaitBlank(bool serveCallbacks) {
  if (plat::KernelVirtualClock()) {
    // Virtual time: no real wait, but let other threads (the launcher) run.
    std::this_thread::yield();
  } else {
    uint64_t n = plat::KernelVblankCount() + 1;
    using namespace std::chrono;
    static const steady_clock::time_point origin = steady_clock::now();
    steady_clock::time_point due = origin + microseconds(n * kFieldNumerator / kFieldDenominator);
    if (due > steady_clock::now()) std::this_thread::sleep_until(due);
  }
  plat::KernelNotifyVblank();
  if (serveCallbacks) sceKernelCheckCallback();
  return 0;
}

}  // namespace

extern "C" int32_t sceDisplayWaitVblankStart(void) { return WaitBlank(false); }
extern "C" int32_t sceDisplayWaitVblankStartCB(void) { return WaitBlank(true); }
extern "C" uint32_t sceDisplayGetVcount(void) { return uint32_t(plat::KernelVblankCount()); }
