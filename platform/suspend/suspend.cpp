/*
 * Counts power lock, unlock and tick calls in one mutex-guarded struct and answers 0 to each.
 * SuspendGetCounts copies the struct under the lock, so its fields belong to the same moment.
 */
#include "platform/suspend/suspend.h"

#include <mutex>

namespace plat {
namespace {
std::mutex g_lock;
SuspendCounts g_counts = {};
}  // namespace

SuspendCounts SuspendGetCounts() {
  std::lock_guard<std::mutex> hold(g_lock);
  return g_counts;
}

void SuspendReset() {
  std::lock_guard<std::mutex> hold(g_lock);
  g_counts = {};
}

}  // namespace plat

using plat::g_counts;
using plat::g_lock;

extern "C" {

int32_t sceKernelPowerLock(int32_t) {
  std::lock_guard<std::mutex> hold(g_lock);
  ++g_counts.locks;
  ++g_counts.depth;
  return 0;
}

int32_t sceKernelPowerUnlock(int32_t) {
  std::lock_guard<std::mutex> hold(g_lock);
  ++g_counts.unlocks;
  // A negative depth would make the next lock read as 0 instead of 1.
  if (g_counts.depth > 0) --g_counts.depth;
  return 0;
}

int32_t sceKernelPowerTick(int32_t type) {
  std::lock_guard<std::mutex> hold(g_lock);
  ++g_counts.ticks;
  g_counts.lastTickType = type;
  return 0;
}

}  // extern "C"
