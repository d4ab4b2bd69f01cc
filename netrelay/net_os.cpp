// The kernel seam over the kernel's thread manager.
#include "netrelay/net_os.h"

#include "platform/kernel/kernel.h"

int32_t netrelayOsCreateMutex(const char* name) { return sceKernelCreateMutex(name, KERNEL_MUTEX_ATTR_RECURSIVE, 0, nullptr); }
int32_t netrelayOsDeleteMutex(int32_t mutex) { return sceKernelDeleteMutex(mutex); }
// The holder keeps the lock only for a few queue operations: trying a little before sleeping on
// it saves the update thread a sleep and a wake-up per message.
int32_t netrelayOsLock(int32_t mutex) {
  for (int i = 0; i < 64; ++i) {
    if (sceKernelTryLockMutex(mutex, 1) == 0) return 0;
    __builtin_ia32_pause();
  }
  return sceKernelLockMutex(mutex, 1, nullptr);
}
bool netrelayOsTryLock(int32_t mutex) { return sceKernelTryLockMutex(mutex, 1) == 0; }
void netrelayOsUnlock(int32_t mutex) { sceKernelUnlockMutex(mutex, 1); }

int32_t netrelayOsCreateThread(const char* name, NetThreadEntry entry, uint32_t priority, uint32_t stackSize,
                               uint32_t attributes) {
  return sceKernelCreateThread(name, entry, static_cast<int32_t>(priority), static_cast<int32_t>(stackSize), attributes,
                               nullptr);
}
int32_t netrelayOsStartThread(int32_t thread) { return sceKernelStartThread(thread, 0, nullptr); }
int32_t netrelayOsWaitThreadEnd(int32_t thread) { return sceKernelWaitThreadEnd(thread, nullptr); }
int32_t netrelayOsDeleteThread(int32_t thread) { return sceKernelDeleteThread(thread); }

void netrelayOsDelay(uint32_t microseconds) { sceKernelDelayThread(microseconds); }
uint64_t netrelayOsNowUs() { return sceKernelGetSystemTimeWide(); }
