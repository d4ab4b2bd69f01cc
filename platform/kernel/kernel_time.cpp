// System time: real microseconds since the process started, or the virtual clock of headless
// runs, which moves only at vertical blanks (and when a test moves it).
#include <atomic>
#include <chrono>
#include <mutex>

#include "platform/kernel/kernel.h"

namespace plat {
namespace {

using Clock = std::chrono::steady_clock;

// One field of the 59.94 Hz display is 1001000/60 microseconds; the remainder is carried so
// that any number of fields adds up exactly.
constexpr uint64_t kFieldNumerator = 1001000;
constexpr uint64_t kFieldDenominator = 60;
constexpr int kMaxListeners = 8;

std::mutex g_lock;  // guards everything below but the listener reads
bool g_virtual = false;
uint64_t g_virtualUs = 0;
uint64_t g_fieldRemainder = 0;
int64_t g_realOffset = 0;  // added to the real reading (keeps time monotonic across switches)
uint64_t g_vblanks = 0;
std::atomic<VblankListener> g_listeners[kMaxListeners];

const Clock::time_point& Start() {
  static const Clock::time_point start = Clock::now();
  return start;
}
// Fix the start before main runs, so that the first reading is small but never negative.
[[maybe_unused]] const Clock::time_point& g_startNow = Start();

uint64_t RealUs() {
  return static_cast<uint64_t>(
             std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - Start()).count()) +
         static_cast<uint64_t>(g_realOffset);
}

uint64_t NowUs() {
  std::lock_guard<std::mutex> hold(g_lock);
  return g_virtual ? g_virtualUs : RealUs();
}

}  // namespace

void KernelUseVirtualClock(bool on) {
  std::lock_guard<std::mutex> hold(g_lock);
  if (on == g_virtual) return;
  if (on) {
    g_virtualUs = RealUs();
    g_fieldRemainder = 0;
  } else {
    const uint64_t realNow = RealUs();
    if (g_virtualUs > realNow) g_realOffset += static_cast<int64_t>(g_virtualUs - realNow);
  }
  g_virtual = on;
}

bool KernelVirtualClock() {
  std::lock_guard<std::mutex> hold(g_lock);
  return g_virtual;
}

void KernelAdvanceVirtualClock(uint64_t usec) {
  std::lock_guard<std::mutex> hold(g_lock);
  if (g_virtual) g_virtualUs += usec;
}

void KernelSetVirtualClock(uint64_t usec) {
  std::lock_guard<std::mutex> hold(g_lock);
  g_virtualUs = usec;
  g_fieldRemainder = 0;
}

void KernelNotifyVblank() {
  {
    std::lock_guard<std::mutex> hold(g_lock);
    ++g_vblanks;
    if (g_virtual) {
      g_fieldRemainder += kFieldNumerator;
      g_virtualUs += g_fieldRemainder / kFieldDenominator;
      g_fieldRemainder %= kFieldDenominator;
    }
  }
  for (auto& slot : g_listeners) {
    if (VblankListener fn = slot.load()) fn();
  }
}

uint64_t KernelVblankCount() {
  std::lock_guard<std::mutex> hold(g_lock);
  return g_vblanks;
}

bool KernelAddVblankListener(VblankListener fn) {
  std::lock_guard<std::mutex> hold(g_lock);
  for (auto& slot : g_listeners) {
    if (slot.load() == fn) return true;
  }
  for (auto& slot : g_listeners) {
    if (slot.load() == nullptr) {
      slot.store(fn);
      return true;
    }
  }
  return false;
}

void KernelRemoveVblankListener(VblankListener fn) {
  std::lock_guard<std::mutex> hold(g_lock);
  for (auto& slot : g_listeners) {
    if (slot.load() == fn) slot.store(nullptr);
  }
}

}  // namespace plat

extern "C" {

uint32_t sceKernelGetSystemTimeLow(void) { return static_cast<uint32_t>(plat::NowUs()); }

int64_t sceKernelGetSystemTimeWide(void) { return static_cast<int64_t>(plat::NowUs()); }

}  // extern "C"
