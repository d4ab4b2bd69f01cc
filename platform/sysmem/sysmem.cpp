// Minimal first cut: the queries answer for an empty user memory; blocks come later.
#include "platform/sysmem/sysmem.h"

#include "platform/memmap/memmap.h"

extern "C" {
int32_t sceKernelMaxFreeMemSize(void) { return static_cast<int32_t>(plat::kUserMemSize); }
int32_t sceKernelTotalFreeMemSize(void) { return static_cast<int32_t>(plat::kUserMemSize); }
int32_t sceKernelAllocPartitionMemory(int32_t, const char*, int32_t, uint32_t, void*) { return SYSMEM_ERROR_MEMBLOCK_ALLOC_FAILED; }
int32_t sceKernelFreePartitionMemory(int32_t) { return SYSMEM_ERROR_UNKNOWN_UID; }
void* sceKernelGetBlockHeadAddr(int32_t) { return nullptr; }
int32_t sceKernelGetModuleIdList(int32_t*, uint32_t, int32_t* count) { if (count) *count = 0; return 0; }
int32_t sceKernelQueryModuleInfo(int32_t, KernelModuleInfo*) { return SYSMEM_ERROR_UNKNOWN_MODULE; }
}

namespace plat {
int32_t SysmemRegisterModule(const char*, const void*) { return SYSMEM_ERROR_UNKNOWN_MODULE; }
void SysmemUnregisterModule(int32_t) {}
int SysmemBlockCount() { return 0; }
}  // namespace plat
