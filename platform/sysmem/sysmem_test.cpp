// test-labels: platform
#include "platform/sysmem/sysmem.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/memmap/memmap.h"

namespace {

constexpr uint32_t kUser = plat::kUserMemBase;
constexpr uint32_t kEnd = plat::kMemEnd;

void* At(uint32_t a) { return plat::Ptr(a); }

// The rows run in order against one growing set of blocks, so each expected address depends on the
// blocks placed before it. Moving or inserting a row changes the answers of later ones. The sizes
// also need an empty partition at the start, hence the assertion on the block count.
TEST(Sysmem, PlacementFreeSpaceAndRefusals) {
  ASSERT_EQ(plat::SysmemBlockCount(), 0);
  EXPECT_EQ(sceKernelMaxFreeMemSize(), 24 * 1024 * 1024);
  EXPECT_EQ(sceKernelTotalFreeMemSize(), 24 * 1024 * 1024);

  // addr is the fixed address for SYSMEM_BLOCK_ADDR and the alignment for the two aligned types.
  // Example: with alignment 0x100000, 0x08800000 is held by the first block and 0x08900000 by the
  // third, so the fourth lands at 0x08A00000.
  struct Case {
    int32_t type;
    uint32_t size;
    uint32_t addr;
    // 0 can mark a refusal because user memory starts at 0x08800000, so no block has head 0.
    uint32_t wantHead;  // 0: refused with wantError
    int32_t wantError;
  } cases[] = {
      {SYSMEM_BLOCK_LOW, 1000, 0, kUser, 0},  // taken as 1024
      {SYSMEM_BLOCK_HIGH, 0x100, 0, kEnd - 0x100, 0},
      {SYSMEM_BLOCK_ADDR, 0x10000, 0x08900000, 0x08900000, 0},
      {SYSMEM_BLOCK_LOW_ALIGNED, 0x100, 0x100000, 0x08A00000, 0},
      {SYSMEM_BLOCK_HIGH_ALIGNED, 0x100, 0x10000, 0x09FF0000, 0},
      {SYSMEM_BLOCK_LOW, 0x100, 0, kUser + 0x400, 0},  // right after the first block
      {SYSMEM_BLOCK_ADDR, 0x100, 0x08900100, 0, SYSMEM_ERROR_MEMBLOCK_ALLOC_FAILED},
      {SYSMEM_BLOCK_ADDR, 0x100, 0x08000000, 0, SYSMEM_ERROR_ILLEGAL_ADDR},
      {SYSMEM_BLOCK_LOW_ALIGNED, 0x100, 3, 0, SYSMEM_ERROR_ILLEGAL_ADDR},
      {5, 0x100, 0, 0, SYSMEM_ERROR_ILLEGAL_MEMBLOCK_TYPE},
      {SYSMEM_BLOCK_LOW, 0, 0, 0, SYSMEM_ERROR_MEMBLOCK_ALLOC_FAILED},
      {SYSMEM_BLOCK_LOW, 0x1800000, 0, 0, SYSMEM_ERROR_MEMBLOCK_ALLOC_FAILED},  // no longer fits
  };
  std::vector<int32_t> blocks;
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    const int32_t id = sceKernelAllocPartitionMemory(2, "block", c.type, c.size, At(c.addr));
    // A refused row must leave no block behind; the totals checked below count just the six
    // accepted ones.
    if (c.wantHead == 0) {
      EXPECT_EQ(id, c.wantError) << "case " << i;
      continue;
    }
    ASSERT_GT(id, 0) << "case " << i;
    EXPECT_EQ(plat::Addr(sceKernelGetBlockHeadAddr(id)), c.wantHead) << "case " << i;
    blocks.push_back(id);
  }
  EXPECT_EQ(sceKernelAllocPartitionMemory(1, "kernel", 0, 0x100, nullptr), SYSMEM_ERROR_ILLEGAL_PARTITION);

  // Free ranges now: the largest runs from the aligned block at 0x08A00000 to the one at 0x09FF0000.
  EXPECT_EQ(sceKernelMaxFreeMemSize(), 0x09FF0000 - 0x08A00100);
  // The 1000-byte request counts as 0x400, so 0x10800 bytes are taken in all.
  EXPECT_EQ(sceKernelTotalFreeMemSize(), 24 * 1024 * 1024 - (0x400 + 0x100 + 0x10000 + 0x100 + 0x100 + 0x100));

  // The block is console memory, also through the uncached view.
  auto* head = static_cast<uint32_t*>(sceKernelGetBlockHeadAddr(blocks[0]));
  head[0] = 0x12345678u;
  EXPECT_EQ(*static_cast<uint32_t*>(plat::Ptr(plat::Addr(head) | plat::kUncachedBit)), 0x12345678u);

  // Freed in the order of allocation, not in reverse; the size check below then shows that the
  // free ranges have joined into one again.
  for (int32_t id : blocks) EXPECT_EQ(sceKernelFreePartitionMemory(id), 0);
  EXPECT_EQ(sceKernelFreePartitionMemory(blocks[0]), SYSMEM_ERROR_UNKNOWN_UID);
  EXPECT_EQ(sceKernelGetBlockHeadAddr(blocks[0]), nullptr);
  EXPECT_EQ(sceKernelMaxFreeMemSize(), 24 * 1024 * 1024);
  EXPECT_EQ(plat::SysmemBlockCount(), 0);
}

// Block a takes the lowest megabyte and b the next. Freeing a leaves a 1 MB hole below b and 22 MB
// above it: total 23 MB, largest 22 MB, difference 0x100000.
TEST(Sysmem, FragmentedFreeMemoryIsTold) {
  const int32_t a = sceKernelAllocPartitionMemory(2, "a", SYSMEM_BLOCK_LOW, 0x100000, nullptr);
  const int32_t b = sceKernelAllocPartitionMemory(2, "b", SYSMEM_BLOCK_LOW, 0x100000, nullptr);
  ASSERT_EQ(sceKernelFreePartitionMemory(a), 0);
  EXPECT_EQ(sceKernelTotalFreeMemSize() - sceKernelMaxFreeMemSize(), 0x100000);
  ASSERT_EQ(sceKernelFreePartitionMemory(b), 0);
  EXPECT_EQ(sceKernelTotalFreeMemSize(), sceKernelMaxFreeMemSize());
}

// Its address lies in the test program's own code, which gives the registrations below a loaded
// object to find.
int ModuleMarker() { return 7; }

TEST(Sysmem, ModuleListAnswersForTheProgramAndRegisteredModules) {
  int32_t ids[4] = {};
  int32_t count = 0;
  ASSERT_EQ(sceKernelGetModuleIdList(ids, sizeof(ids), &count), 0);
  ASSERT_EQ(count, 1);
  KernelModuleInfo info;
  ASSERT_EQ(sceKernelQueryModuleInfo(ids[0], &info), 0);
  EXPECT_STREQ(info.name, "launcher");
  EXPECT_EQ(info.size, 96u);

  // Registering under the program's own name replaces the stand-in entry; another module adds one.
  const int32_t launcher = plat::SysmemRegisterModule("launcher", reinterpret_cast<const void*>(&ModuleMarker));
  const int32_t module = plat::SysmemRegisterModule("dpx1", reinterpret_cast<const void*>(&ModuleMarker));
  ASSERT_GT(launcher, 0);
  ASSERT_GT(module, 0);
  // Console user memory belongs to no loaded object, so the lookup has to fail.
  EXPECT_LT(plat::SysmemRegisterModule("nowhere", At(kUser)), 0);
  // The buffer size limits the ids written, not the count reported.
  ASSERT_EQ(sceKernelGetModuleIdList(ids, sizeof(int32_t), &count), 0);  // room for one id
  EXPECT_EQ(count, 2);
  EXPECT_EQ(ids[0], launcher);

  ASSERT_EQ(sceKernelQueryModuleInfo(module, &info), 0);
  EXPECT_STREQ(info.name, "dpx1");
  ASSERT_GE(info.segmentCount, 1);
  const uint32_t marker = plat::Addr(reinterpret_cast<const void*>(&ModuleMarker));
  // The marker may lie in whichever segment holds the code, so one match is enough; segment ends
  // are exclusive.
  bool inside = false;
  for (int i = 0; i < info.segmentCount; ++i) {
    inside |= marker >= info.segmentAddr[i] && marker < info.segmentAddr[i] + info.segmentSize[i];
  }
  EXPECT_TRUE(inside);

  plat::SysmemUnregisterModule(module);
  EXPECT_EQ(sceKernelQueryModuleInfo(module, &info), SYSMEM_ERROR_UNKNOWN_MODULE);
  // The registered launcher is still in the list, which leaves one module.
  ASSERT_EQ(sceKernelGetModuleIdList(ids, sizeof(ids), &count), 0);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(sceKernelGetModuleIdList(nullptr, 4, &count), SYSMEM_ERROR_ILLEGAL_ADDR);
  EXPECT_EQ(ModuleMarker(), 7);
}

}  // namespace
