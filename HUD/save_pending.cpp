/*
 * Reports no save work, error or block; locking leaves guards untouched.
 */
#include "HUD/save_pending.h"

bool SAVE_IsBusy(int) { return false; }
int SAVE_GetLastError(void) { return 0; }
uint8_t SAVE_GetWorkerBlocked(int) { return 0; }
void MUTEX_Lock(MUTEX_Guard*, uint32_t) {}
void MUTEX_Unlock(MUTEX_Guard*, int) {}
