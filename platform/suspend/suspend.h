// The host's stand-in for the console's power calls: the host never sleeps, so the lock, unlock
// and tick only count what happened (tests and the launcher read the counts).
#pragma once
#include <cstdint>

extern "C" {
int32_t sceKernelPowerLock(int32_t type);
// Below zero the depth stays 0 (the call is counted still).
int32_t sceKernelPowerUnlock(int32_t type);
int32_t sceKernelPowerTick(int32_t type);
}

namespace plat {

struct SuspendCounts {
  int locks;
  int unlocks;
  int ticks;
  int depth;          // locks minus unlocks, not below 0
  int32_t lastTickType;
};
SuspendCounts SuspendGetCounts();
void SuspendReset();

}  // namespace plat
