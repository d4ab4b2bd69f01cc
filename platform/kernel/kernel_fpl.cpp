// Fixed-size memory pools, carved from user-memory partition blocks.
#include <cstdint>

#include "platform/kernel/kernel_internal.h"
#include "platform/sysmem/sysmem.h"

namespace plat::kern {
namespace {

// Hands out equal-sized blocks from one partition allocation per pool, with a flag per block
// telling which are out. Creation reserves the memory before the id is published, and deletion
// retires the id before the memory goes back. Allocation takes a free block or queues the caller,
// and a later free passes its block straight to the first waiter.
struct Fpl : SyncObject {
  int32_t block = 0;  // the partition block that holds the pool
  uint8_t* base = nullptr;
  uint32_t blockSize = 0;
  std::vector<bool> taken;
  // Equals the number of false entries in taken, so availability is known without a scan.
  uint32_t free = 0;
};

constinit Table<Fpl, Kind::kFpl> g_pools;

// Record lock held, a block is free.
void* Take(Fpl& p) {
  for (uint32_t i = 0; i < p.taken.size(); ++i) {
    if (!p.taken[i]) {
      p.taken[i] = true;
      --p.free;
      return p.base + static_cast<size_t>(i) * p.blockSize;
    }
  }
  return nullptr;
}

int32_t Allocate(int32_t id, void** block, uint32_t* timeout, bool serveCallbacks) {
  // Fetched before the record lock: Current() may take Lock(), and a delete takes Lock() first,
  // then the record's.
  Thread* self = Current();
  Locked<Fpl> p(g_pools, id);
  if (!p) return KERNEL_ERROR_UNKNOWN_FPLID;
  if (block == nullptr) return KERNEL_ERROR_ILLEGAL_ADDR;
  return TakeOrWait(p, self, block, timeout, serveCallbacks, p->free > 0, Take);
}

}  // namespace
}  // namespace plat::kern

using namespace plat::kern;

extern "C" {

int32_t sceKernelCreateFpl(const char* name, int32_t partitionId, uint32_t attr, uint32_t blockSize,
                           uint32_t numBlocks, void* option) {
  if (partitionId != SYSMEM_PARTITION_USER) return SYSMEM_ERROR_ILLEGAL_PARTITION;
  if (blockSize == 0 || numBlocks == 0 || blockSize > 0xFFFFFFF0u) return KERNEL_ERROR_ILLEGAL_MEMSIZE;
  // Rounds up to 16, so 20 becomes 32; the size limit above keeps the addition from wrapping.
  const uint32_t step = (blockSize + 15u) & ~15u;
  // In 32 bits, 0x10000 blocks of 0x10000 bytes would wrap to 0.
  const uint64_t total = static_cast<uint64_t>(step) * numBlocks;
  if (total > 0xFFFFFFFFull) return KERNEL_ERROR_NO_MEMORY;
  const int32_t part = sceKernelAllocPartitionMemory(
      SYSMEM_PARTITION_USER, name, (attr & KERNEL_FPL_ATTR_HIGH) ? SYSMEM_BLOCK_HIGH : SYSMEM_BLOCK_LOW,
      static_cast<uint32_t>(total), nullptr);
  if (part < 0) return KERNEL_ERROR_NO_MEMORY;
  void* head = sceKernelGetBlockHeadAddr(part);
  int32_t id;
  {
    std::lock_guard<std::mutex> hold(Lock());
    id = g_pools.Create(name, attr, [&](Fpl& p) {
      p.block = part;
      p.base = static_cast<uint8_t*>(head);
      p.blockSize = step;
      p.taken.assign(numBlocks, false);
      p.free = numBlocks;
    });
  }
  // No record took ownership of the memory.
  if (id < 0) sceKernelFreePartitionMemory(part);
  return id;
}

int32_t sceKernelDeleteFpl(int32_t id) {
  int32_t part = 0;
  const int32_t r = DeleteRecord(g_pools, id, KERNEL_ERROR_UNKNOWN_FPLID, [&](Fpl& p) {
    // Copied out because the record may be reused once its lock is gone.
    part = p.block;
    p.taken.clear();
    p.free = 0;
  });
  if (r == 0) sceKernelFreePartitionMemory(part);
  return r;
}

int32_t sceKernelAllocateFpl(int32_t id, void** block, uint32_t* timeout) {
  return Allocate(id, block, timeout, false);
}

int32_t sceKernelAllocateFplCB(int32_t id, void** block, uint32_t* timeout) {
  return Allocate(id, block, timeout, true);
}

int32_t sceKernelTryAllocateFpl(int32_t id, void** block) {
  Locked<Fpl> p(g_pools, id);
  if (!p) return KERNEL_ERROR_UNKNOWN_FPLID;
  if (block == nullptr) return KERNEL_ERROR_ILLEGAL_ADDR;
  if (p->free == 0) return KERNEL_ERROR_NO_MEMORY;
  *block = Take(*p);
  return 0;
}

int32_t sceKernelFreeFpl(int32_t id, void* block) {
  // Declared before the lock, so destroyed after it: the waiter wakes with the record already
  // released.
  Wakeups wake;
  Locked<Fpl> p(g_pools, id);
  if (!p) return KERNEL_ERROR_UNKNOWN_FPLID;
  const auto* at = static_cast<const uint8_t*>(block);
  const size_t span = static_cast<size_t>(p->blockSize) * p->taken.size();
  if (at < p->base || at >= p->base + span) return KERNEL_ERROR_ILLEGAL_MEMBLOCK;
  const size_t offset = static_cast<size_t>(at - p->base);
  const size_t index = offset / p->blockSize;
  // With 32-byte steps, offset 64 is block 2 and offset 40 is refused; a block already free is
  // refused too.
  if (offset % p->blockSize != 0 || !p->taken[index]) return KERNEL_ERROR_ILLEGAL_MEMBLOCK;
  // A waiter takes the block as it is; otherwise it goes back to the pool.
  if (HandOver(*p, wake, block)) return 0;
  // A handed-over block skips this, staying taken with the count unchanged.
  p->taken[index] = false;
  ++p->free;
  return 0;
}

}  // extern "C"
