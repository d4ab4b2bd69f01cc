// Calls into the HUD's save code and its mutex guard made before they are built. Each is an
// empty function here until the HUD replaces this file.
#pragma once
#include <cstdint>

// The guard record of MUTEX_Lock and MUTEX_Unlock.
struct MUTEX_Guard {
  uint32_t held;
};

// True while the save worker has a request pending or running. Until the HUD exists: never.
bool SAVE_IsBusy(int which);
// The worker's last error value (0 when there is no worker record).
int SAVE_GetLastError(void);
// The worker record's screen-blocked byte, read under the worker mutex.
uint8_t SAVE_GetWorkerBlocked(int which);
void MUTEX_Lock(MUTEX_Guard* guard, uint32_t mutexId);
void MUTEX_Unlock(MUTEX_Guard* guard, int flags);
