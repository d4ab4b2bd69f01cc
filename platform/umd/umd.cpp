/*
 * Simulates the disc drive with an injected state and a few counters, all guarded by one mutex.
 * State queries and waits go through one read function, which counts the read and uses up one
 * injected read before it falls back to the usable state. An injected event therefore lasts for a
 * number of reads, not for a time, and whoever reads first consumes it.
 */
#include "platform/umd/umd.h"

#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/kernel/kernel.h"

namespace plat {
namespace {

std::mutex g_lock;
int32_t g_injectedState = 0;
int g_injectedReads = 0;
int g_activations = 0;
int g_statReads = 0;

int32_t ReadState() {
  std::lock_guard<std::mutex> hold(g_lock);
  ++g_statReads;
  if (g_injectedReads > 0) {
    --g_injectedReads;
    return g_injectedState;
  }
  return UMD_STAT_USABLE;
}

bool IsDiscDrive(const char* drive) { return drive != nullptr && std::strcmp(drive, "disc0:") == 0; }

// Waits in 1 ms steps until the state holds one of the bits; 0 timeout means no limit.
int32_t WaitFor(int32_t stat, uint32_t timeout, bool serveCallbacks) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::microseconds(timeout);
  for (;;) {
    // The state is tested before the deadline, so a wait that is already satisfied succeeds
    // however short its timeout.
    if (ReadState() & stat) return 0;
    if (timeout != 0 && std::chrono::steady_clock::now() >= deadline) return UMD_ERROR_TIMEOUT;
    // The lock is not held here, so a callback may itself query the drive, and other threads can
    // inject an event during a wait.
    if (serveCallbacks) sceKernelCheckCallback();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

}  // namespace

void UmdInjectEvent(int32_t state, int reads) {
  std::lock_guard<std::mutex> hold(g_lock);
  g_injectedState = state;
  g_injectedReads = reads;
}

void UmdReset() {
  std::lock_guard<std::mutex> hold(g_lock);
  g_injectedState = 0;
  g_injectedReads = 0;
  g_activations = 0;
  g_statReads = 0;
}

int UmdActivateCount() {
  std::lock_guard<std::mutex> hold(g_lock);
  return g_activations;
}

int UmdDriveStatReads() {
  std::lock_guard<std::mutex> hold(g_lock);
  return g_statReads;
}

}  // namespace plat

extern "C" {

int32_t sceUmdActivate(int32_t mode, const char* drive) {
  if (mode != 1 || !plat::IsDiscDrive(drive)) return UMD_ERROR_ILLEGAL_DRIVE;
  std::lock_guard<std::mutex> hold(plat::g_lock);
  ++plat::g_activations;
  return 0;
}

int32_t sceUmdDeactivate(int32_t mode, const char* drive) {
  if (mode != 1 || !plat::IsDiscDrive(drive)) return UMD_ERROR_ILLEGAL_DRIVE;
  return 0;
}

// This check also uses up one injected read.
int32_t sceUmdCheckMedium(void) { return (plat::ReadState() & UMD_STAT_PRESENT) ? 1 : 0; }

int32_t sceUmdGetDriveStat(void) { return plat::ReadState(); }

int32_t sceUmdWaitDriveStat(int32_t stat) { return plat::WaitFor(stat, 0, false); }

int32_t sceUmdWaitDriveStatWithTimer(int32_t stat, uint32_t timeout) {
  return plat::WaitFor(stat, timeout, false);
}

int32_t sceUmdWaitDriveStatCB(int32_t stat, uint32_t timeout) {
  return plat::WaitFor(stat, timeout, true);
}

}  // extern "C"
