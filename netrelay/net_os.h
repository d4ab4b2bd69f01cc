// The few kernel services the library uses, behind one thin seam.
//
// Ids are > 0; failures are <= 0 (a kernel error). The mutex may be locked again by the thread
// that holds it; TryLock never waits.
#pragma once
#include <cstdint>

using NetThreadEntry = int (*)(uint32_t argSize, void* arg);

int32_t netrelayOsCreateMutex(const char* name);
int32_t netrelayOsDeleteMutex(int32_t mutex);
int32_t netrelayOsLock(int32_t mutex);
bool netrelayOsTryLock(int32_t mutex);
void netrelayOsUnlock(int32_t mutex);

int32_t netrelayOsCreateThread(const char* name, NetThreadEntry entry, uint32_t priority, uint32_t stackSize,
                               uint32_t attributes);
int32_t netrelayOsStartThread(int32_t thread);
int32_t netrelayOsWaitThreadEnd(int32_t thread);
int32_t netrelayOsDeleteThread(int32_t thread);

void netrelayOsDelay(uint32_t microseconds);
// The system clock in microseconds.
uint64_t netrelayOsNowUs();
