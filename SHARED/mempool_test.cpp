// test-labels: memory
#include "SHARED/mempool.h"

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "SHARED/error_capture.h"
#include "platform/kernel/kernel.h"
#include "platform/memmap/memmap.h"
#include "platform/sysmem/sysmem.h"

namespace {

const char kFile[] = "SHARED/WAD/loader";
const char kOther[] = "CORE/level";

// A pool over the top of user memory, away from what the system stand-ins hand out first.
class Pool : public testing::Test {
 protected:
  static constexpr uint32_t kBlock = plat::kUserMemBase + 0x1000000u;
  // Also called in the middle of a test to change the pool's size. Each call lays an empty pool
  // over the same kBlock and starts the accounting afresh, so addresses can be predicted as
  // offsets from kBlock.
  void Attach(uint32_t size) { MEM_AttachBlock(plat::Ptr(kBlock), size); }
  void SetUp() override { Attach(0x10000); }
  const MemPool& pool() { return *MEM_GetPool(); }
  // The cursor as a number, so that tests can compare it with addresses and add sizes to it.
  uint32_t Cursor() { return plat::Addr(pool().cursor); }
};

// A request fits when alignment + size is below the remaining bytes. With 1000 bytes left, 256 +
// 743 = 999 passes and 256 + 744 = 1000 does not, even though the block is empty and no gap would
// be needed.
TEST_F(Pool, FitIsStrictAndReservesAWholeAlignmentStep) {
  struct Case { uint32_t alignment, size; bool fits; };
  const Case cases[] = {
      {16, 984, false},  // 984 + 16 is not below 1000, though it would fit
      {16, 983, true},
      {1, 998, true},
      {1, 999, false},
      {256, 743, true},
      {256, 744, false},
      {16, 0xFFFFFFF8u, false},  // would wrap to a small sum
      {3, 8, false},             // not a power of two
      {0, 8, false},
  };
  for (const Case& c : cases) {
    // Each case needs the full 1000 bytes again, since a successful one before it has moved the
    // cursor.
    Attach(1000);
    void* p = MEM_AllocAligned(c.alignment, c.size, 0, kFile, 1);
    EXPECT_EQ(p != nullptr, c.fits) << c.alignment << " " << c.size;
    // The remainder is taken only for a block that was handed out; this also keeps the case with
    // alignment 0 from dividing by zero.
    if (p) {
      EXPECT_EQ(plat::Addr(p) % c.alignment, 0u);
    }
  }
}

// The first 3 bytes put the cursor at kBlock + 3, so the 64-byte alignment leaves a gap of 61.
// With the 10 bytes asked for, 71 are charged to category 2 and taken from the remaining bytes.
// Freeing returns only the 10.
TEST_F(Pool, AlignmentGapIsChargedAndStaysUsedAfterFreeLast) {
  MEM_AllocAligned(1, 3, 0, kFile, 1);
  uint32_t remaining = pool().remaining;
  void* p = MEM_AllocAligned(64, 10, 2, kFile, 2);
  EXPECT_EQ(plat::Addr(p), kBlock + 64);
  EXPECT_EQ(pool().categoryBytes[2], 64u - 3u + 10u);
  EXPECT_EQ(pool().remaining, remaining - (64 - 3 + 10));
  MEM_FreeLast(p);
  EXPECT_EQ(Cursor(), plat::Addr(p));  // back to the block's start: the gap before it stays used
  EXPECT_EQ(pool().remaining, remaining - (64 - 3));
  EXPECT_EQ(pool().categoryBytes[2], 61u + 10u);  // accounting keeps what was charged
}

// The second block starts at offset 112, the first multiple of 16 after 100, and ends at 162.
// Freeing the first while the second is on top must leave the cursor at 162; freeing the second
// brings it back to 112, where it stays. The allocation count is a running total, so it is still 2
// after the frees.
TEST_F(Pool, OnlyTheLastAllocationIsFreed) {
  void* a = MEM_Alloc(100, 0, kFile, 1);
  void* b = MEM_Alloc(50, 0, kFile, 2);
  uint32_t top = Cursor();
  MEM_FreeLast(a);
  EXPECT_EQ(Cursor(), top);
  MEM_FreeLast(b);
  uint32_t freed = Cursor();
  EXPECT_EQ(freed, plat::Addr(b));
  MEM_FreeLast(b);  // twice changes nothing
  MEM_FreeLast(a);
  EXPECT_EQ(Cursor(), freed);
  EXPECT_EQ(pool().allocationCount, 2u);
}

// With the cursor at offset 4, the block starts at 64 and its 65 bytes become 128, so the cursor
// ends at 192 and category 17 is charged 188: a gap of 60 and the rounded size.
TEST_F(Pool, UncachedAllocationsUseTheAlias) {
  MEM_Alloc(4, 0, kFile, 1);
  uint32_t before = Cursor();
  void* p = MEM_AllocUncached(65, 17, kFile, 2);
  ASSERT_NE(p, nullptr);
  // The pool keeps the cached address in last, while the caller gets the same address with the
  // uncached bit set.
  uint32_t cached = plat::Addr(pool().last);
  EXPECT_EQ(plat::Addr(p), cached | plat::kUncachedBit);
  EXPECT_EQ(cached % 64, 0u);
  EXPECT_EQ(Cursor(), cached + 128);  // size rounded up to 64
  EXPECT_EQ(pool().categoryBytes[17], Cursor() - before);
  // Written through the alias and read back through the cached address, to show that both reach
  // the same memory. Volatile makes both accesses really happen.
  static_cast<volatile uint32_t*>(p)[0] = 0x5EEDu;
  EXPECT_EQ(static_cast<volatile uint32_t*>(plat::Ptr(cached))[0], 0x5EEDu);
  MEM_FreeLast(p);  // the alias names the same block
  EXPECT_EQ(Cursor(), cached);
  Attach(192);
  EXPECT_EQ(MEM_AllocUncached(100, 17, kFile, 3), nullptr);  // 128 + 64 is not below 192
}

TEST_F(Pool, ExtendGrowsOnlyTheLastBlockWithinRoom) {
  void* a = MEM_Alloc(32, 0, kFile, 1);
  void* b = MEM_Alloc(32, 0, kFile, 2);
  uint32_t top = Cursor();
  // Two 32-byte blocks leave 65536 - 64 = 65472 bytes of room.
  uint32_t room = pool().remaining;
  EXPECT_EQ(MEM_ExtendLast(a, 64), 0);  // growing a would run into b
  EXPECT_EQ(MEM_ExtendLast(b, 16), 0);  // shrinking is refused
  EXPECT_EQ(MEM_ExtendLast(b, 32 + room + 1), 0);
  EXPECT_EQ(Cursor(), top);
  // Growth may use up the room exactly, unlike a new allocation, whose test is strict. With
  // nothing remaining even a request for 0 bytes fails, because its alignment step is still
  // reserved.
  EXPECT_EQ(MEM_ExtendLast(b, 32 + room), 1);
  EXPECT_EQ(pool().remaining, 0u);
  EXPECT_EQ(MEM_Alloc(0, 0, kFile, 3), nullptr);
  MEM_FreeLast(b);
  // Freeing the block returns its extended size, not only the 32 bytes first asked for.
  EXPECT_EQ(pool().remaining, room + 32);
}

TEST_F(Pool, CategoriesAreCountedUpTo18) {
  MEM_Alloc(32, 18, kFile, 1);
  MEM_Alloc(32, 19, kFile, 2);  // allocated, not counted
  MEM_AddCategoryBytes(14, 500);
  MEM_AddCategoryBytes(40, 500);
  // Summing all the counters shows that the bytes for categories 19 and 40 did not land in any of
  // them: 32 + 500 = 532. The allocation count is 2 because MEM_AddCategoryBytes adds bytes
  // without counting an allocation.
  uint32_t total = 0;
  for (uint32_t b : pool().categoryBytes) total += b;
  EXPECT_EQ(pool().categoryBytes[18], 32u);
  EXPECT_EQ(pool().categoryBytes[14], 500u);
  EXPECT_EQ(total, 532u);
  EXPECT_EQ(pool().allocationCount, 2u);
}

TEST_F(Pool, CallSitesAreToldApartUpTo1023) {
  Attach(0x100000);
  MEM_Alloc(16, 0, kFile, 1);
  MEM_Alloc(16, 0, kFile, 1);
  MEM_Alloc(16, 0, kOther, 1);
  uint32_t used = 0;
  const MemCallSite* sites = MEM_GetCallSites(&used);
  ASSERT_EQ(used, 2u);
  EXPECT_EQ(sites[0].count, 2u);
  EXPECT_EQ(sites[0].bytes, 32u);
  // This compares pointers, not text: the record holds the very pointer the caller passed.
  EXPECT_EQ(sites[0].file, kFile);
  EXPECT_EQ(sites[1].line, 1u);
  for (int line = 2; line <= 1022; ++line) MEM_Alloc(16, 0, kFile, line);
  MEM_GetCallSites(&used);
  EXPECT_EQ(used, 1023u);
  MEM_Alloc(16, 0, kFile, 5000);  // the 1024th distinct site shares the first record
  sites = MEM_GetCallSites(&used);
  EXPECT_EQ(used, 1023u);
  EXPECT_EQ(sites[0].count, 3u);
  EXPECT_EQ(sites[0].line, 5000u);
}

TEST_F(Pool, ZeroedAllocations) {
  // Dirties the start of the block first, so that the zeros found below can only come from the
  // allocation.
  std::memset(plat::Ptr(kBlock), 0xAB, 256);
  auto* p = static_cast<uint8_t*>(MEM_AllocZeroed(16, 8, 0, kFile, 1));
  ASSERT_NE(p, nullptr);
  for (int i = 0; i < 128; ++i) ASSERT_EQ(p[i], 0) << i;
  EXPECT_NE(MEM_AllocZeroed(0, 8, 0, kFile, 2), nullptr);  // an empty block
  EXPECT_EQ(MEM_AllocZeroed(0x10000, 0x10001, 0, kFile, 3), nullptr);  // the product overflows
}

// The cursor is at 40 when the mark is taken. The three allocations then run to offsets 45, 364
// and 512, the last two after gaps, and one rollback must undo all of it, gaps included.
TEST_F(Pool, RollBackGivesBackAFailedMultiStepLoad) {
  void* before = MEM_Alloc(40, 0, kFile, 1);
  uint32_t cursor = Cursor(), remaining = pool().remaining;
  MemMark mark = MEM_GetMark();
  MEM_AllocAligned(1, 5, 16, kFile, 2);
  MEM_AllocAligned(64, 300, 16, kFile, 3);  // with a gap
  MEM_AllocUncached(100, 17, kFile, 4);
  ASSERT_EQ(MEM_RollBack(mark), 1);
  EXPECT_EQ(Cursor(), cursor);
  EXPECT_EQ(pool().remaining, remaining);
  // This works only if the rollback restored last as well as the cursor; otherwise the block would
  // not count as the most recent one and the call would be ignored.
  MEM_FreeLast(before);  // the allocation before the mark is the most recent again
  EXPECT_EQ(Cursor(), plat::Addr(before));
  EXPECT_EQ(MEM_RollBack(mark), 0);  // a mark beyond the cursor is refused
  EXPECT_EQ(Cursor(), plat::Addr(before));

  // The new pool lies over the same kBlock and is still empty, so the mark's cursor, 40 bytes in,
  // is also beyond this pool's cursor.
  Attach(0x1000);
  EXPECT_EQ(MEM_RollBack(mark), 0);  // a mark of another pool is refused
  MEM_AttachBlock(nullptr, 0);
  EXPECT_EQ(MEM_RollBack(MEM_GetMark()), 0);  // no pool
  EXPECT_EQ(MEM_Alloc(1, 0, kFile, 5), nullptr);
}

// The pool as level boot creates it: from the system's user memory.
class SystemPool : public testing::Test {
 protected:
  // The number of system blocks before the test; TearDown expects the same number, so a pool or
  // probing block that was not given back fails the test.
  void SetUp() override { blocks_ = plat::SysmemBlockCount(); }
  void TearDown() override { EXPECT_EQ(plat::SysmemBlockCount(), blocks_); }
  std::string Text(size_t i) { return reports.Text(i); }
  ErrCapture reports;
  int blocks_ = 0;
};

TEST_F(SystemPool, TakesTheLargestFreeBlockLessTheReserveAndGivesItBack) {
  // Must be read before the pool exists, since the pool takes this block.
  int32_t largest = sceKernelMaxFreeMemSize();
  MEM_InitializeMemory();
  // A reference to the live pool, not a copy, so the checks after MEM_DeinitializeMemory see the
  // emptied state through it.
  const MemPool& pool = *MEM_GetPool();
  ASSERT_NE(pool.base, nullptr);
  EXPECT_GT(pool.poolId, 0);
  EXPECT_EQ(pool.totalSize, uint32_t(largest) - MEM_SYSTEM_RESERVE);
  EXPECT_EQ(pool.remaining, pool.totalSize);
  EXPECT_TRUE(plat::IsConsoleMemory(plat::Addr(pool.base), pool.totalSize));
  EXPECT_NE(MEM_Alloc(100, 0, kFile, 1), nullptr);

  MEM_ReportMemoryMap("Level");
  uint32_t count = 0;
  const MemRegion* map = MEM_GetMemoryMap(&count);
  bool main = false, unusable = false, free = false;
  for (uint32_t i = 0; i < count; ++i) {
    if (i > 0) {
      EXPECT_LE(map[i - 1].start, map[i].start) << map[i].name;
    }
    std::string name = map[i].name;
    main |= name == "main allocation block" && map[i].start == plat::Addr(pool.base) && map[i].size == pool.totalSize;
    unusable |= name == "Unusable 8mb block" && map[i].start == 0x0B800000u && map[i].size == 0x800000u;
    // The prefix is matched because the rest of the name varies. No free block can be larger than
    // the reserve once the pool has taken the rest of the largest one.
    free |= name.rfind("free block ", 0) == 0 && map[i].size <= MEM_SYSTEM_RESERVE;
  }
  EXPECT_TRUE(main);
  EXPECT_TRUE(unusable);
  EXPECT_TRUE(free);
  EXPECT_EQ(plat::SysmemBlockCount(), blocks_ + 1);  // the probing blocks are all given back

  MEM_DeinitializeMemory();
  EXPECT_EQ(pool.base, nullptr);
  EXPECT_EQ(MEM_Alloc(16, 0, kFile, 2), nullptr);  // nothing is handed out of the released block
  // A normal run reports nothing, not even the fragmentation warning.
  EXPECT_TRUE(reports.empty()) << Text(0);
}

TEST_F(SystemPool, ReportsFragmentationAndFailures) {
  // A small block 8 MiB into user memory splits the free space in two. The pool can use only the
  // larger part, and the warning names the difference between the total and the largest free size.
  int32_t hole = sceKernelAllocPartitionMemory(SYSMEM_PARTITION_USER, "hole", SYSMEM_BLOCK_ADDR, 0x1000,
                                               plat::Ptr(plat::kUserMemBase + 0x800000u));
  ASSERT_GT(hole, 0);
  // Measured while the hole is in place and before the pool takes its block, the same state that
  // MEM_InitializeMemory sees.
  int32_t wasted = sceKernelTotalFreeMemSize() - sceKernelMaxFreeMemSize();
  MEM_InitializeMemory();
  EXPECT_NE(MEM_GetPool()->base, nullptr);
  MEM_DeinitializeMemory();
  sceKernelFreePartitionMemory(hole);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports.Severity(0), ERR_WARNING);
  EXPECT_EQ(Text(0), "Kernel memory is fragmented!  " + std::to_string(wasted) + " bytes may be wasted.");

  reports.clear();
  // Leaves a largest free block of exactly MEM_SYSTEM_RESERVE, so nothing is left for the pool
  // after the reserve is subtracted.
  int32_t most = sceKernelAllocPartitionMemory(SYSMEM_PARTITION_USER, "most", SYSMEM_BLOCK_LOW,
                                               uint32_t(sceKernelMaxFreeMemSize()) - MEM_SYSTEM_RESERVE, nullptr);
  ASSERT_GT(most, 0);
  MEM_InitializeMemory();  // only the reserve is left
  EXPECT_EQ(MEM_GetPool()->base, nullptr);
  EXPECT_EQ(MEM_Alloc(16, 0, kFile, 1), nullptr);
  MEM_DeinitializeMemory();  // there is no pool to give back
  sceKernelFreePartitionMemory(most);
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports.Severity(0), ERR_FATAL);
  EXPECT_EQ(Text(0), "FATAL - Memory Pool Allocation failed");
  EXPECT_EQ(reports.Severity(1), ERR_FATAL);
  EXPECT_EQ(Text(1), "Memory Pool Deallocation failed (SCE_KERNEL_ERROR_UNKNOWN_FPLID)");
  // The full report has the function and source location directly after the message, so the suffix
  // must begin where the text returned by Text ends.
  EXPECT_EQ(reports.all()[1].second.find("  [MEM_DeinitializeMemory - SHARED/mempool:"), Text(1).size());
}

}  // namespace
