// The host's stand-in for the console's data-cache calls. The host has one coherent memory, so
// writing back and invalidating are no-ops with nothing lost.
#pragma once
#include <cstdint>

extern "C" {
void sceKernelDcacheWritebackAll(void);
void sceKernelDcacheWritebackInvalidateAll(void);
void sceKernelDcacheInvalidateAll(void);
void sceKernelDcacheWritebackRange(const void* addr, uint32_t size);
void sceKernelDcacheWritebackInvalidateRange(const void* addr, uint32_t size);
void sceKernelDcacheInvalidateRange(const void* addr, uint32_t size);
}
