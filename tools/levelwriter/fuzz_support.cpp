// The platform calls that the game code built into the fuzz targets makes: the pool is attached to
// a block of the target's own, so the console's memory calls only have to refuse.
#include "tools/levelwriter/fuzz_support.h"

#include <cstdlib>
#include <cstring>

#include "SHARED/mempool.h"
#include "platform/dcache/dcache.h"
#include "platform/kernel/kernel.h"
#include "platform/sysmem/sysmem.h"

extern "C" {
int32_t sceKernelMaxFreeMemSize(void) { return 0; }
int32_t sceKernelTotalFreeMemSize(void) { return 0; }
int32_t sceKernelCreateFpl(const char*, int32_t, uint32_t, uint32_t, uint32_t, void*) { return -1; }
int32_t sceKernelDeleteFpl(int32_t) { return -1; }
int32_t sceKernelTryAllocateFpl(int32_t, void**) { return -1; }
int32_t sceKernelFreeFpl(int32_t, void*) { return -1; }
int32_t sceKernelGetModuleIdList(int32_t*, uint32_t, int32_t*) { return -1; }
int32_t sceKernelQueryModuleInfo(int32_t, KernelModuleInfo*) { return -1; }
void sceKernelDcacheWritebackAll(void) {}
void sceKernelDcacheWritebackInvalidateRange(const void*, uint32_t) {}
}

namespace lvlfuzz {

namespace {
constexpr uint32_t kPoolSize = 32u << 20;
volatile uint8_t s_sink;
}  // namespace

void ResetPool() {
  static void* pool = std::aligned_alloc(64, kPoolSize);
  MEM_AttachBlock(pool, kPoolSize);
}

uint8_t* Copy(const uint8_t* data, size_t size, size_t before) {
  void* block = nullptr;
  if (posix_memalign(&block, 64, before + size + (size ? 0 : 1)) != 0) std::abort();
  uint8_t* p = static_cast<uint8_t*>(block);
  std::memset(p, 0, before);
  if (size) std::memcpy(p + before, data, size);
  return p;
}

void Release(uint8_t* block) { std::free(block); }

void Touch(const void* p) { s_sink = s_sink + *static_cast<const volatile uint8_t*>(p); }

}  // namespace lvlfuzz
