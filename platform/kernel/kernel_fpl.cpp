// Fixed-size memory pools, carved from user-memory partition blocks.
#include <cstdint>

#include "platform/kernel/kernel_internal.h"
#include "platform/sysmem/sysmem.h"

namespace plat::kern {
namespace {

struct Fpl : Object {
  Fpl() : Object(Kind::kFpl) {}
  int32_t block = 0;  // the partition block that holds the pool
  uint8_t* base = nullptr;
  uint32_t blockSize = 0;
  std::vector<bool> taken;
  uint32_t free = 0;
};

// Lock() held, a block is free.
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
  std::unique_lock<std::mutex> lk(Lock());
  auto p = FindAs<Fpl>(id, Kind::kFpl);
  if (p == nullptr) return KERNEL_ERROR_UNKNOWN_FPLID;
  if (block == nullptr) return KERNEL_ERROR_ILLEGAL_ADDR;
  int32_t r = WaitUntil(lk, p.get(), timeout, serveCallbacks, [&] { return p->free > 0; });
  if (r != 0) return r;
  *block = Take(*p);
  return 0;
}

}  // namespace
}  // namespace plat::kern

using namespace plat::kern;

extern "C" {

int32_t sceKernelCreateFpl(const char* name, int32_t partitionId, uint32_t attr, uint32_t blockSize,
                           uint32_t numBlocks, void* option) {
  if (partitionId != SYSMEM_PARTITION_USER) return SYSMEM_ERROR_ILLEGAL_PARTITION;
  if (blockSize == 0 || numBlocks == 0 || blockSize > 0xFFFFFFF0u) return KERNEL_ERROR_ILLEGAL_MEMSIZE;
  const uint32_t step = (blockSize + 15u) & ~15u;
  const uint64_t total = static_cast<uint64_t>(step) * numBlocks;
  if (total > 0xFFFFFFFFull) return KERNEL_ERROR_NO_MEMORY;
  void* head = nullptr;
  const int32_t part = sceKernelAllocPartitionMemory(
      SYSMEM_PARTITION_USER, name, (attr & KERNEL_FPL_ATTR_HIGH) ? SYSMEM_BLOCK_HIGH : SYSMEM_BLOCK_LOW,
      static_cast<uint32_t>(total), nullptr);
  if (part < 0) return KERNEL_ERROR_NO_MEMORY;
  head = sceKernelGetBlockHeadAddr(part);
  std::lock_guard<std::mutex> hold(Lock());
  auto p = std::make_shared<Fpl>();
  p->block = part;
  p->base = static_cast<uint8_t*>(head);
  p->blockSize = step;
  p->taken.assign(numBlocks, false);
  p->free = numBlocks;
  return Register(p, name);
}

int32_t sceKernelDeleteFpl(int32_t id) {
  int32_t part;
  {
    std::lock_guard<std::mutex> hold(Lock());
    auto p = FindAs<Fpl>(id, Kind::kFpl);
    if (p == nullptr) return KERNEL_ERROR_UNKNOWN_FPLID;
    part = p->block;
    Unregister(id);
  }
  sceKernelFreePartitionMemory(part);
  return 0;
}

int32_t sceKernelAllocateFpl(int32_t id, void** block, uint32_t* timeout) {
  return Allocate(id, block, timeout, false);
}

int32_t sceKernelAllocateFplCB(int32_t id, void** block, uint32_t* timeout) {
  return Allocate(id, block, timeout, true);
}

int32_t sceKernelTryAllocateFpl(int32_t id, void** block) {
  std::lock_guard<std::mutex> hold(Lock());
  auto p = FindAs<Fpl>(id, Kind::kFpl);
  if (p == nullptr) return KERNEL_ERROR_UNKNOWN_FPLID;
  if (block == nullptr) return KERNEL_ERROR_ILLEGAL_ADDR;
  if (p->free == 0) return KERNEL_ERROR_NO_MEMORY;
  *block = Take(*p);
  return 0;
}

int32_t sceKernelFreeFpl(int32_t id, void* block) {
  std::lock_guard<std::mutex> hold(Lock());
  auto p = FindAs<Fpl>(id, Kind::kFpl);
  if (p == nullptr) return KERNEL_ERROR_UNKNOWN_FPLID;
  const auto* at = static_cast<const uint8_t*>(block);
  const size_t span = static_cast<size_t>(p->blockSize) * p->taken.size();
  if (at < p->base || at >= p->base + span) return KERNEL_ERROR_ILLEGAL_MEMBLOCK;
  const size_t offset = static_cast<size_t>(at - p->base);
  const size_t index = offset / p->blockSize;
  if (offset % p->blockSize != 0 || !p->taken[index]) return KERNEL_ERROR_ILLEGAL_MEMBLOCK;
  p->taken[index] = false;
  ++p->free;
  Cond().notify_all();
  return 0;
}

}  // extern "C"
