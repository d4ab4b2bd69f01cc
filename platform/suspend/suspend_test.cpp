// test-labels: platform
#include "platform/suspend/suspend.h"

#include <gtest/gtest.h>

namespace {

TEST(Suspend, CountsNestedLocksUnlocksAndTicks) {
  // The counts are global to the process, so earlier calls must be cleared first.
  plat::SuspendReset();
  struct Step {
    char op;  // l lock, u unlock, t tick
    // Running totals expected after the step, not changes made by it.
    int locks, unlocks, ticks, depth;
  } steps[] = {
      {'l', 1, 0, 0, 1}, {'l', 2, 0, 0, 2}, {'u', 2, 1, 0, 1}, {'u', 2, 2, 0, 0},
      {'u', 2, 3, 0, 0},  // an unlock too many is counted and changes no depth
      {'t', 2, 3, 1, 0}, {'l', 3, 3, 1, 1},
  };
  for (size_t i = 0; i < std::size(steps); ++i) {
    const Step& s = steps[i];
    // The tick passes 6, a non-zero type, so the check after the loop can tell a stored value from
    // the reset one.
    const int32_t r = s.op == 'l' ? sceKernelPowerLock(0) : s.op == 'u' ? sceKernelPowerUnlock(0) : sceKernelPowerTick(6);
    EXPECT_EQ(r, 0);
    const plat::SuspendCounts c = plat::SuspendGetCounts();
    EXPECT_EQ(c.locks, s.locks) << "step " << i;
    EXPECT_EQ(c.unlocks, s.unlocks) << "step " << i;
    EXPECT_EQ(c.ticks, s.ticks) << "step " << i;
    EXPECT_EQ(c.depth, s.depth) << "step " << i;
  }
  EXPECT_EQ(plat::SuspendGetCounts().lastTickType, 6);
  plat::SuspendReset();
  EXPECT_EQ(plat::SuspendGetCounts().locks, 0);
}

}  // namespace
