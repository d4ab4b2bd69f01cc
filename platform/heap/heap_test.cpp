// test-labels: netrelay platform
#include "platform/heap/heap.h"

#include <gtest/gtest.h>

#include <vector>

TEST(Heap, RunsOutInsideItsBlockAndReusesFreedRuns) {
  int h = sceHeapCreateHeap("t", 1000, 0, nullptr);  // rounded up to 1024
  ASSERT_GT(h, 0);
  EXPECT_EQ(sceHeapGetFreeSize(h), 1024u);
  // 1024 plus a 16-byte header is 1040, more than the block holds.
  EXPECT_EQ(sceHeapAllocHeapMemory(h, 1024), nullptr);  // the bookkeeping needs room too
  std::vector<void*> got;
  while (void* p = sceHeapAllocHeapMemory(h, 100)) {
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
    got.push_back(p);
  }
  // 8 x 128 = 1024, so the last run ends exactly at the end of the block.
  EXPECT_EQ(got.size(), 8u);  // 128 bytes per run of 100
  EXPECT_EQ(sceHeapFreeHeapMemory(h, got[3]), 0);
  EXPECT_EQ(sceHeapFreeHeapMemory(h, got[4]), 0);
  // The joined run has 256 bytes. 200 needs 208 + 16 = 224, and the 32 left over is just enough
  // for a split.
  EXPECT_EQ(sceHeapAllocHeapMemory(h, 200), got[3]);  // the two neighbours were joined
  EXPECT_EQ(sceHeapDeleteHeap(h), 0);
}

TEST(Heap, RefusesBadIdsAndPointers) {
  int h = sceHeapCreateHeap("t", 512, 0, nullptr);
  ASSERT_GT(h, 0);
  char* p = static_cast<char*>(sceHeapAllocHeapMemory(h, 32));
  ASSERT_NE(p, nullptr);
  int local = 0;
  // p + 16 lies inside the live run, where no run starts.
  EXPECT_EQ(sceHeapFreeHeapMemory(h, p + 16), kSceHeapErrBadPointer);
  EXPECT_EQ(sceHeapFreeHeapMemory(h, &local), kSceHeapErrBadPointer);
  EXPECT_EQ(sceHeapFreeHeapMemory(h, p), 0);
  EXPECT_EQ(sceHeapFreeHeapMemory(h, p), kSceHeapErrBadPointer);  // twice
  EXPECT_EQ(sceHeapFreeHeapMemory(h + 7, p), kSceHeapErrBadId);
  EXPECT_EQ(sceHeapAllocHeapMemory(h, 0), nullptr);
  EXPECT_EQ(sceHeapDeleteHeap(h), 0);
  EXPECT_EQ(sceHeapDeleteHeap(h), kSceHeapErrBadId);
  // 8 bytes is less than two headers (32), the smallest size a create accepts.
  EXPECT_LT(sceHeapCreateHeap("t", 8, 0, nullptr), 0);
}
