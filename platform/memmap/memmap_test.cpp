// test-labels: platform
#include "platform/memmap/memmap.h"

#include <cfloat>
#include <cstring>

#include <gtest/gtest.h>

namespace {

TEST(MemoryMap, UncachedAliasSeesTheSameMemory) {
  ASSERT_TRUE(plat::ConsoleMemoryMapped());
  struct Case { uint32_t cached; };
  for (Case c : {Case{plat::kSysMemBase}, Case{plat::kUserMemBase + 0x1000}, Case{plat::kMemEnd - 4},
                 Case{plat::kVramBase + 0x100}}) {
    auto* cached = static_cast<volatile uint32_t*>(plat::Ptr(c.cached));
    auto* uncached = static_cast<volatile uint32_t*>(plat::Ptr(c.cached | plat::kUncachedBit));
    *uncached = 0xC0FFEE00u ^ c.cached;
    EXPECT_EQ(*cached, 0xC0FFEE00u ^ c.cached) << std::hex << c.cached;
  }
}

TEST(MemoryMap, VramMirrorsShareTheirPages) {
  auto* base = static_cast<volatile uint8_t*>(plat::Ptr(plat::kVramBase + 64));
  auto* mirror = static_cast<volatile uint8_t*>(plat::Ptr(plat::kVramBase + 3 * plat::kVramSize + 64));
  *mirror = 0x5A;
  EXPECT_EQ(*base, 0x5A);
}

TEST(MemoryMap, ConsoleRangesAreKnown) {
  EXPECT_TRUE(plat::IsConsoleMemory(plat::kUserMemBase, plat::kUserMemSize));
  EXPECT_TRUE(plat::IsConsoleMemory(0x48800000u, 16));
  EXPECT_FALSE(plat::IsConsoleMemory(plat::kMemEnd - 4, 8));
  EXPECT_FALSE(plat::IsConsoleMemory(0x00001000u, 4));
}

TEST(HostProgram, CodeLiesBelowTheGraphicsEngineLimit) {
  // Everything the graphics engine may read must have a 28-bit address.
  EXPECT_LT(plat::Addr(reinterpret_cast<const void*>(&plat::MapConsoleMemory)), 0x10000000u);
}

// Frame counts in the game depend on float32 sums; the build must not widen them.
TEST(FloatModel, SinglePrecisionArithmetic) {
  EXPECT_EQ(FLT_EVAL_METHOD, 0);
  volatile float step = 1.0f / 30.0f;
  float t = 0.0f;
  int frames = 0;
  while (t < 2.0f) {
    t += step;
    ++frames;
  }
  EXPECT_EQ(step, 0.033333335f);
  // In float32, sixty steps of 1/30 sum to 1.9999994, so a two-second timer takes 61 frames;
  // wider arithmetic would end it after 60.
  EXPECT_EQ(frames, 61);
}

}  // namespace
