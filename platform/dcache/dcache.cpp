/*
 * Gives the data-cache calls empty bodies with C linkage; the range forms never read their address
 * or size, so null or zero does nothing too.
 */
#include "platform/dcache/dcache.h"

extern "C" {
void sceKernelDcacheWritebackAll(void) {}
void sceKernelDcacheWritebackInvalidateAll(void) {}
void sceKernelDcacheInvalidateAll(void) {}
void sceKernelDcacheWritebackRange(const void*, uint32_t) {}
void sceKernelDcacheWritebackInvalidateRange(const void*, uint32_t) {}
void sceKernelDcacheInvalidateRange(const void*, uint32_t) {}
}
