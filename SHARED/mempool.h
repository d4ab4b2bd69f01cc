// The game's memory pool: one fixed block taken from the system at level boot and handed out by a
// bump allocator. Nothing is freed one by one; only the most recent allocation can be given back
// or grown, and a mark lets a multi-step load give back everything it took when it fails. Every
// allocation names an accounting category and its source path and line.
//
// Only the main thread allocates; the pool has no lock.
#pragma once
#include <cstdint>

enum {
  MEM_CATEGORY_COUNT = 19,        // categories 0 to 18 are counted; higher ones are accepted
  MEM_CALL_SITE_RECORDS = 1024,   // at most 1023 call sites are told apart, later ones share record 0
  MEM_DEFAULT_ALIGNMENT = 16,
  MEM_UNCACHED_ALIGNMENT = 64,
  MEM_SYSTEM_RESERVE = 0x40000,   // user memory left to the system and the runtime
  MEM_MAP_MAX_REGIONS = 256 * 4 + 16 + 3,
};

struct MemPool {
  uint8_t* base;        // null when there is no pool
  uint32_t totalSize;
  uint8_t* cursor;      // first free byte
  uint8_t* last;        // start of the most recent allocation
  uint32_t remaining;   // bytes between the cursor and the end of the block
  uint32_t allocationCount;
  int32_t poolId;       // the system's fixed-size pool holding the block
  uint32_t categoryBytes[MEM_CATEGORY_COUNT];
};

struct MemCallSite {
  uint32_t fileHash;    // name hash of the source path
  uint32_t line;
  const char* file;
  uint32_t count;       // allocations made here
  uint32_t bytes;       // bytes charged here, alignment gaps included
};
static_assert(sizeof(MemCallSite) == 20, "five 32-bit words");

// The most bytes a pool has held at once since the module was loaded, and the size of the last
// pool set up; kept after the pool is given back (the launcher reads it by name for its run
// summary).
struct MemPoolPeak {
  uint32_t peakBytes;
  uint32_t poolSize;
};
extern MemPoolPeak MEM_PoolPeak;

// A place in the pool to come back to (MEM_GetMark / MEM_RollBack).
struct MemMark {
  uint8_t* base;
  uint8_t* cursor;
  uint8_t* last;
};

// One region of the memory map report.
struct MemRegion {
  char name[64];
  uint32_t start;
  uint32_t size;
};

// Creates the pool from the largest free block of user memory, less MEM_SYSTEM_RESERVE. A failure
// is reported as fatal and leaves an empty pool, from which every allocation fails.
void MEM_InitializeMemory();

// Gives the block back to the system. On success the pool is empty (every allocation fails);
// on failure it reports the system's error as fatal and leaves the pool as it was.
void MEM_DeinitializeMemory();

// Sets the pool up over a block the caller owns (tools and tests); the accounting starts afresh.
// MEM_DeinitializeMemory does not apply to such a pool.
void MEM_AttachBlock(void* block, uint32_t size);

// Size bytes aligned to alignment (a power of two), or null when alignment + size is not below the
// remaining bytes (a whole alignment step is always reserved).
void* MEM_AllocAligned(uint32_t alignment, uint32_t size, uint32_t category, const char* file, int line);
void* MEM_Alloc(uint32_t size, uint32_t category, const char* file, int line);
// count x elementSize bytes, 16-byte aligned and zeroed; null also when the product overflows.
void* MEM_AllocZeroed(uint32_t count, uint32_t elementSize, uint32_t category, const char* file, int line);
// Size rounded up to 64, 64-byte aligned, returned through the uncached alias (address | 0x40000000)
// for buffers the graphics engine reads.
void* MEM_AllocUncached(uint32_t size, uint32_t category, const char* file, int line);

// Gives back the most recent allocation (through either of its addresses); any other pointer is
// ignored. Accounting totals are not reduced.
void MEM_FreeLast(void* pointer);

// Resizes the most recent allocation in place; 1 when it is that allocation and the pool has room
// for the growth, else 0 and nothing changes. Shrinking is refused. Accounting is not changed.
int MEM_ExtendLast(void* pointer, uint32_t newSize);

// Where the pool stands now.
MemMark MEM_GetMark();
// Gives back everything allocated since the mark (alignment gaps included) and makes the
// allocation that was the most recent at the mark the most recent again. 0 and nothing changes
// when the mark is not of this pool or lies beyond the cursor. Accounting is not reduced.
int MEM_RollBack(const MemMark& mark);

// Adds to a category's total without allocating (data that lies inside an image already charged).
void MEM_AddCategoryBytes(uint32_t category, uint32_t bytes);

// Assembles the memory map (modules, free user memory, the pool, fixed regions), sorted by start.
void MEM_ReportMemoryMap(const char* title);

// Read-only views for reports and tests.
const MemPool* MEM_GetPool();
const MemCallSite* MEM_GetCallSites(uint32_t* used);
const MemRegion* MEM_GetMemoryMap(uint32_t* count);
