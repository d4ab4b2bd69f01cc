/*
 * Serves allocations from one large block by moving a cursor upward. The block comes from the
 * kernel at start-up or is attached by a caller, and either way all accounting restarts with it.
 * Only the latest allocation can be freed or grown in place; older ones go together by rolling
 * back to a mark. Each allocation is also charged to a category and to its source line for
 * reports. A separate routine builds a sorted map of modules, free memory and the pool. The state
 * is global and changed without locking.
 */
#include "SHARED/mempool.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ENGINE/texture.h"
#include "SHARED/error.h"
#include "platform/dcache/dcache.h"
#include "platform/kernel/kernel.h"
#include "platform/sysmem/sysmem.h"

// Kept outside MemPool so that restarting the pool does not clear it. peakBytes carries over from
// one block to the next, while poolSize follows the latest block.
MemPoolPeak MEM_PoolPeak = {};

namespace {

// While a block is attached, remaining equals base + totalSize - cursor, and any code that moves
// the cursor must adjust both. last is null or the start of the latest allocation.
MemPool memPool;
MemCallSite memCallSites[MEM_CALL_SITE_RECORDS];
uint32_t memCallSitesUsed;
MemRegion memMap[MEM_MAP_MAX_REGIONS];
uint32_t memMapCount;

constexpr uint32_t kUncachedBit = 0x40000000u;
constexpr uint32_t kAddressMask = 0x1FFFFFFFu;  // the address without the cache-mode bits

// Keeps the low 32 bits, the width of an address on the platform, so that the masks above can be
// applied.
uint32_t Address(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }

void ChargeCallSite(const char* file, int line, uint32_t bytes) {
  // A call site is identified by the hash of its file name plus the line. The file pointer is
  // stored without copying the text, so it must outlive the table, as a string literal does.
  // Freeing and rolling back do not reduce these totals.
  uint32_t hash = TEX_HashName(file);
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

void NotePeak() { MEM_PoolPeak.peakBytes = std::max(MEM_PoolPeak.peakBytes, memPool.totalSize - memPool.remaining); }

void StartPool(uint8_t* block, uint32_t size, int32_t poolId) {
  // A null block resets the pool to empty but keeps the last real pool size in the peak record.
  if (block) MEM_PoolPeak.poolSize = size;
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

void Report(int severity, const char* function, int line, const char* text) {
  ERR_SetContext(severity, function, "SHARED/mempool", line, "");
  ERR_Report("%s", text);
}

const char* DeallocationError(int32_t code) {
  switch (code) {
    case KERNEL_ERROR_ILLEGAL_CONTEXT: return "SCE_KERNEL_ERROR_ILLEGAL_CONTEXT";
    case KERNEL_ERROR_ILLEGAL_MEMBLOCK: return "SCE_KERNEL_ERROR_ILLEGAL_MEMBLOCK";
    case KERNEL_ERROR_UNKNOWN_FPLID: return "SCE_KERNEL_ERROR_UNKNOWN_FPLID";
    case SYSMEM_ERROR_ILLEGAL_ADDR: return "SCE_KERNEL_ERROR_ILLEGAL_ADDR";
    case int32_t(0x800200D1u): return "SCE_KERNEL_ERROR_ILLEGAL_PERM";
    default: return "unknown error";
  }
}

// Regions beyond the table's capacity are dropped silently, and long names are cut to fit the
// field.
void AddRegion(const char* name, uint32_t start, uint32_t size) {
  if (memMapCount == MEM_MAP_MAX_REGIONS) return;
  MemRegion& r = memMap[memMapCount++];
  std::snprintf(r.name, sizeof r.name, "%s", name);
  r.start = start;
  r.size = size;
}

}  // namespace

void MEM_InitializeMemory() {
  std::free(std::malloc(16));  // the runtime heap is set up before the pool takes user memory
  // Leaves an empty pool in case creation fails: with remaining at 0, every allocation is refused.
  StartPool(nullptr, 0, 0);

  int32_t largest = sceKernelMaxFreeMemSize();
  int32_t total = sceKernelTotalFreeMemSize();
  if (total != largest) {
    ERR_SetContext(ERR_WARNING, "MEM_InitializeMemory", "SHARED/mempool", __LINE__, "");
    ERR_Report("Kernel memory is fragmented!  %d bytes may be wasted.", total - largest);
  }

  // Too little free memory to leave the reserve counts as a failed creation, not as a huge size.
  int32_t id = -1;
  void* block = nullptr;
  if (largest > MEM_SYSTEM_RESERVE) {
    uint32_t size = uint32_t(largest) - MEM_SYSTEM_RESERVE;
    // The kernel pool consists of a single block of the full size, so one allocation takes all of
    // it. If that allocation fails, the pool is deleted again so that its memory is not held.
    id = sceKernelCreateFpl("HeapFPL1", SYSMEM_PARTITION_USER, 0, size, 1, nullptr);
    if (id >= 0 && sceKernelTryAllocateFpl(id, &block) < 0) {
      sceKernelDeleteFpl(id);
      block = nullptr;
    }
    if (block) {
      StartPool(static_cast<uint8_t*>(block), size, id);
      return;
    }
  }
  Report(ERR_FATAL, "MEM_InitializeMemory", __LINE__, "FATAL - Memory Pool Allocation failed");
}

void MEM_DeinitializeMemory() {
  // The block has to go back before its pool can be deleted. After a failure in either step the
  // function returns with the accounting unchanged.
  int32_t result = sceKernelFreeFpl(memPool.poolId, memPool.base);
  if (result >= 0) result = sceKernelDeleteFpl(memPool.poolId);
  if (result < 0) {
    char text[96];
    std::snprintf(text, sizeof text, "Memory Pool Deallocation failed (%s)", DeallocationError(result));
    Report(ERR_FATAL, "MEM_DeinitializeMemory", __LINE__, text);
    return;
  }
  // Nothing may be handed out of the released block: the accounting stays for a last report.
  memPool.base = memPool.cursor = memPool.last = nullptr;
  memPool.totalSize = memPool.remaining = 0;
  memPool.poolId = 0;
}

void MEM_ReportMemoryMap(const char* /*title*/) {
  memMapCount = 0;
  char name[64];

  static int32_t ids[256];
  int32_t count = 0;
  if (sceKernelGetModuleIdList(ids, sizeof ids, &count) >= 0) {
    // count may exceed the array, hence the second limit.
    for (int32_t m = 0; m < count && m < 256; ++m) {
      KernelModuleInfo info = {};
      info.size = sizeof info;
      if (sceKernelQueryModuleInfo(ids[m], &info) < 0) continue;
      for (int s = 0; s < info.segmentCount && s < 4; ++s) {
        std::snprintf(name, sizeof name, "%s segment %d", info.name, s);
        AddRegion(name, info.segmentAddr[s], info.segmentSize[s]);
      }
    }
  }

  // Free user memory, found by taking the largest free block again and again.
  int32_t temp[16];
  void* blocks[16];
  int taken = 0;
  // Each block found stays allocated while the next is sought; otherwise the kernel would report
  // the same largest block again. The loop below gives them all back.
  for (int attempt = 0; attempt < 16; ++attempt) {
    int32_t largest = sceKernelMaxFreeMemSize();
    if (largest <= 0) break;
    int32_t id = sceKernelCreateFpl("temp fpl", SYSMEM_PARTITION_USER, 0, uint32_t(largest), 1, nullptr);
    if (id < 0) break;
    void* block = nullptr;
    if (sceKernelTryAllocateFpl(id, &block) < 0) {
      sceKernelDeleteFpl(id);
      break;
    }
    temp[taken] = id;
    blocks[taken++] = block;
    std::snprintf(name, sizeof name, "free block %d", attempt);
    AddRegion(name, Address(block), uint32_t(largest));
  }
  while (taken > 0) {
    --taken;
    sceKernelFreeFpl(temp[taken], blocks[taken]);
    sceKernelDeleteFpl(temp[taken]);
  }

  bool above = false;
  // The sum is 64 bits wide so that a region near the top of the address space cannot wrap. If
  // nothing reaches beyond 0x0A000000, the range from there to 0x0B800000 is listed as unused,
  // which is where the region added last begins.
  for (uint32_t i = 0; i < memMapCount; ++i) above |= uint64_t(memMap[i].start) + memMap[i].size > 0x0A000000u;
  if (!above) AddRegion("unused in 32mb mode", 0x0A000000u, 0x1800000u);
  if (memPool.base) AddRegion("main allocation block", Address(memPool.base), memPool.totalSize);
  AddRegion("Unusable 8mb block", 0x0B800000u, 0x800000u);
  std::stable_sort(memMap, memMap + memMapCount,
                   [](const MemRegion& a, const MemRegion& b) { return a.start < b.start; });
}

void MEM_AttachBlock(void* block, uint32_t size) { StartPool(static_cast<uint8_t*>(block), size, 0); }

void* MEM_AllocAligned(uint32_t alignment, uint32_t size, uint32_t category, const char* file, int line) {
  if (alignment == 0 || (alignment & (alignment - 1))) return nullptr;
  // Strictly below, and a whole alignment step reserved even when none is needed; summed wide so
  // that a huge size cannot wrap into a small one.
  if (uint64_t(alignment) + size >= memPool.remaining) return nullptr;
  // The negated address masked with alignment - 1 is the padding needed: for an address ending in
  // 0x14 and alignment 16 it is 12, giving 0x20. The padding is charged with the size, but last
  // points behind it, so MEM_FreeLast does not recover it.
  uint8_t* start = memPool.cursor + ((0u - Address(memPool.cursor)) & (alignment - 1));
  uint32_t used = uint32_t(start - memPool.cursor) + size;
  memPool.remaining -= used;
  memPool.cursor = start + size;
  memPool.last = start;
  memPool.allocationCount += 1;
  NotePeak();
  MEM_AddCategoryBytes(category, used);
  ChargeCallSite(file, line, used);
  return start;
}

void* MEM_Alloc(uint32_t size, uint32_t category, const char* file, int line) {
  return MEM_AllocAligned(MEM_DEFAULT_ALIGNMENT, size, category, file, line);
}

void* MEM_AllocZeroed(uint32_t count, uint32_t elementSize, uint32_t category, const char* file, int line) {
  // The product is formed in 64 bits: 0x10000 elements of 0x10000 bytes would wrap to 0 in 32
  // bits, but are refused here.
  uint64_t bytes = uint64_t(count) * elementSize;
  if (bytes > 0xFFFFFFFFu) return nullptr;
  void* p = MEM_AllocAligned(MEM_DEFAULT_ALIGNMENT, uint32_t(bytes), category, file, line);
  if (p) std::memset(p, 0, size_t(bytes));
  return p;
}

void* MEM_AllocUncached(uint32_t size, uint32_t category, const char* file, int line) {
  // Refuses sizes that would wrap to a small value when rounded up.
  if (size > 0xFFFFFFFFu - (MEM_UNCACHED_ALIGNMENT - 1)) return nullptr;
  size = (size + MEM_UNCACHED_ALIGNMENT - 1) & ~uint32_t(MEM_UNCACHED_ALIGNMENT - 1);
  void* p = MEM_AllocAligned(MEM_UNCACHED_ALIGNMENT, size, category, file, line);
  if (!p) return nullptr;
  // Dirty cache lines must be flushed before the block is used through its uncached address, or a
  // later write-back could overwrite data stored there.
  sceKernelDcacheWritebackInvalidateRange(p, size);
  return reinterpret_cast<void*>(uintptr_t((Address(p) & kAddressMask) | kUncachedBit));
}

// Other pointers, null included, are ignored. last stays set, so freeing the same block twice in a
// row returns 0 bytes the second time.
void MEM_FreeLast(void* pointer) {
  if (!IsLast(pointer)) return;
  memPool.remaining += uint32_t(memPool.cursor - memPool.last);
  memPool.cursor = memPool.last;
}

int MEM_ExtendLast(void* pointer, uint32_t newSize) {
  // Growing another block than the most recent one would hand its caller the next block's bytes.
  if (!IsLast(pointer)) return 0;
  uint32_t growth = newSize - uint32_t(memPool.cursor - memPool.last);  // a shrink wraps and is refused
  // Growing from 100 to 150 bytes takes 50 more, and the block does not move. Unlike an
  // allocation, growth may use up the pool to its last byte. It is not charged to a category or
  // call site.
  if (growth > memPool.remaining) return 0;
  memPool.remaining -= growth;
  memPool.cursor += growth;
  NotePeak();
  return 1;
}

MemMark MEM_GetMark() { return MemMark{memPool.base, memPool.cursor, memPool.last}; }

// Releases everything allocated since the mark, so pointers to those blocks become invalid. A mark
// from a different block, or one above the current cursor after an earlier rollback, is refused
// with 0. Restoring last lets the allocation before the mark be grown or freed again.
int MEM_RollBack(const MemMark& mark) {
  if (!memPool.base || mark.base != memPool.base || mark.cursor < memPool.base || mark.cursor > memPool.cursor)
    return 0;
  memPool.remaining += uint32_t(memPool.cursor - mark.cursor);
  memPool.cursor = mark.cursor;
  memPool.last = mark.last;
  return 1;
}

void MEM_AddCategoryBytes(uint32_t category, uint32_t bytes) {
  // An unknown category is left out of the statistics, but the allocation itself still succeeds.
  if (category < MEM_CATEGORY_COUNT) memPool.categoryBytes[category] += bytes;
}

const MemPool* MEM_GetPool() { return &memPool; }

const MemCallSite* MEM_GetCallSites(uint32_t* used) {
  if (used) *used = memCallSitesUsed;
  return memCallSites;
}

// The returned table is the live one, rebuilt by the next MEM_ReportMemoryMap call.
const MemRegion* MEM_GetMemoryMap(uint32_t* count) {
  if (count) *count = memMapCount;
  return memMap;
}
