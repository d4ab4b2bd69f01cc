// The launcher's own hold of a mutex it shares with the game (the launcher links no game code, so
// not the game's MUTEX_Lock): taken without a timeout for a scope.
#pragma once
#include <cstdint>

#include "platform/kernel/kernel.h"

class LauncherHeld {
 public:
  explicit LauncherHeld(uint32_t id) : id_(int32_t(id)) { sceKernelLockMutex(id_, 1, nullptr); }
  ~LauncherHeld() { sceKernelUnlockMutex(id_, 1); }
  LauncherHeld(const LauncherHeld&) = delete;
  LauncherHeld& operator=(const LauncherHeld&) = delete;

 private:
  int32_t id_;
};
