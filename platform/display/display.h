// The host's stand-in for the console's display: the vertical blank (59.94 per second).
#pragma once
#include <cstdint>

extern "C" {
// Waits for the start of the next vertical blank. Headless runs use the kernel's virtual clock:
// the blank happens at once and the clock moves on by one field. Otherwise it waits in real time.
int32_t sceDisplayWaitVblankStart(void);
int32_t sceDisplayWaitVblankStartCB(void);
// Number of vertical blanks since start.
uint32_t sceDisplayGetVcount(void);
}
