#include "SHARED/mempool.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "SHARED/error.h"

namespace {

MemPool memPool;
MemCallSite memCallSites[MEM_CALL_SITE_RECORDS];
uint32_t memCallSitesUsed;
MemRegion memMap[MEM_MAP_MAX_REGIONS];
uint32_t memMapCount;

constexpr uint32_t kUncachedBit = 0x40000000u;
constexpr uint32_t kAddressMask = 0x1FFFFFFFu;  // the address without the cache-mode bits

uint32_t Address(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }

// The texture registry's name hash, which keys the call-site table by source path.
uint32_t HashName(const char* text) {
  if (!text) return 0;
  uint32_t h = static_cast<uint32_t>(std::strlen(text));
  for (const char* p = text; *p; ++p)
    h = (h << 4) ^ (h >> 28) ^ static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(*p)));
  return h ^ (h >> 10) ^ (h >> 20);
}

void ChargeCallSite(const char* file, int line, uint32_t bytes) {
  uint32_t hash = HashName(file);
  uint32_t i = 0;
  while (i < memCallSitesUsed && !(memCallSites[i].fileHash == hash && memCallSites[i].line == uint32_t(line))) ++i;
  if (i == memCallSitesUsed) {
    if (memCallSitesUsed < MEM_CALL_SITE_RECORDS - 1)
      ++memCallSitesUsed;
    else
      i = 0;  // table full: every further new site shares the first record
  }
  MemCallSite& site = memCallSites[i];
  site.fileHash = hash;
  site.line = uint32_t(line);
  site.file = file;
  site.count += 1;
  site.bytes += bytes;
}

void StartPool(uint8_t* block, uint32_t size, int32_t poolId) {
  std::memset(&memPool, 0, sizeof memPool);
  std::memset(memCallSites, 0, sizeof memCallSites);
  memCallSitesUsed = 0;
  memPool.poolId = poolId;
  if (!block) return;
  memPool.base = memPool.cursor = block;
  memPool.totalSize = memPool.remaining = size;
}

// Whether p names the most recent allocation, through its cached or its uncached address.
bool IsLast(const void* p) {
  return memPool.last && (Address(p) & kAddressMask) == (Address(memPool.last) & kAddressMask);
}

}  // namespace

void MEM_AttachBlock(void* block, uint32_t size) { StartPool(static_cast<uint8_t*>(block), size, 0); }

void* MEM_AllocAligned(uint32_t alignment, uint32_t size, uint32_t category, const char* file, int line) {
  if (alignment == 0 || (alignment & (alignment - 1))) return nullptr;
  // Strictly below, and a whole alignment step reserved even when none is needed; summed wide so
  // that a huge size cannot wrap into a small one.
  if (uint64_t(alignment) + size >= memPool.remaining) return nullptr;
  uint8_t* start = memPool.cursor + ((0u - Address(memPool.cursor)) & (alignment - 1));
  uint32_t used = uint32_t(start - memPool.cursor) + size;
  memPool.remaining -= used;
  memPool.cursor = start + size;
  memPool.last = start;
  memPool.allocationCount += 1;
  MEM_AddCategoryBytes(category, used);
  ChargeCallSite(file, line, used);
  return start;
}

void* MEM_Alloc(uint32_t size, uint32_t category, const char* file, int line) {
  return MEM_AllocAligned(MEM_DEFAULT_ALIGNMENT, size, category, file, line);
}

void* MEM_AllocZeroed(uint32_t count, uint32_t elementSize, uint32_t category, const char* file, int line) {
  uint64_t bytes = uint64_t(count) * elementSize;
  if (bytes > 0xFFFFFFFFu) return nullptr;
  void* p = MEM_AllocAligned(MEM_DEFAULT_ALIGNMENT, uint32_t(bytes), category, file, line);
  if (p) std::memset(p, 0, size_t(bytes));
  return p;
}

void* MEM_AllocUncached(uint32_t size, uint32_t category, const char* file, int line) {
  if (size > 0xFFFFFFFFu - (MEM_UNCACHED_ALIGNMENT - 1)) return nullptr;
  size = (size + MEM_UNCACHED_ALIGNMENT - 1) & ~uint32_t(MEM_UNCACHED_ALIGNMENT - 1);
  void* p = MEM_AllocAligned(MEM_UNCACHED_ALIGNMENT, size, category, file, line);
  if (!p) return nullptr;
  return reinterpret_cast<void*>(uintptr_t((Address(p) & kAddressMask) | kUncachedBit));
}

void MEM_FreeLast(void* pointer) {
  if (!IsLast(pointer)) return;
  memPool.remaining += uint32_t(memPool.cursor - memPool.last);
  memPool.cursor = memPool.last;
}

int MEM_ExtendLast(void* pointer, uint32_t newSize) {
  // Growing another block than the most recent one would hand its caller the next block's bytes.
  if (!IsLast(pointer)) return 0;
  uint32_t growth = newSize - uint32_t(memPool.cursor - memPool.last);  // a shrink wraps and is refused
  if (growth > memPool.remaining) return 0;
  memPool.remaining -= growth;
  memPool.cursor += growth;
  return 1;
}

MemMark MEM_GetMark() { return MemMark{memPool.base, memPool.cursor, memPool.last}; }

int MEM_RollBack(const MemMark& mark) {
  if (!memPool.base || mark.base != memPool.base || mark.cursor < memPool.base || mark.cursor > memPool.cursor)
    return 0;
  memPool.remaining += uint32_t(memPool.cursor - mark.cursor);
  memPool.cursor = mark.cursor;
  memPool.last = mark.last;
  return 1;
}

void MEM_AddCategoryBytes(uint32_t category, uint32_t bytes) {
  if (category < MEM_CATEGORY_COUNT) memPool.categoryBytes[category] += bytes;
}

const MemPool* MEM_GetPool() { return &memPool; }

const MemCallSite* MEM_GetCallSites(uint32_t* used) {
  if (used) *used = memCallSitesUsed;
  return memCallSites;
}

const MemRegion* MEM_GetMemoryMap(uint32_t* count) {
  if (count) *count = memMapCount;
  return memMap;
}
