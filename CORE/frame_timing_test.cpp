// test-labels: shell
// The frame timer on the kernel's virtual clock.
#include <gtest/gtest.h>

#include "CORE/frame_timing.h"
#include "platform/kernel/kernel.h"

namespace {

TEST(FrameTimer, MeasuresTheTimeBetweenTwoUpdates) {
  struct Case {
    uint64_t before, after;
    bool skip;
    float seconds;
  };
  const Case cases[] = {
      {1000000, 1033333, false, 0.033333f},
      {0xFFFFFF00ull, 0x100000100ull, false, 0.000512f},  // the low word wraps between the frames
      {5000000, 5040000, true, 0.0f},                     // a skipped frame reads 0
  };
  plat::KernelUseVirtualClock(true);
  for (const Case& c : cases) {
    TIMER_ModuleReset();
    plat::KernelSetVirtualClock(c.before);
    TIMER_Update();
    if (c.skip) TIMER_SkipNextFrame();
    plat::KernelSetVirtualClock(c.after);
    TIMER_Update();
    EXPECT_NEAR(TIMER_GetFrameSeconds(), c.seconds, 1e-7f) << c.before;
    EXPECT_NEAR(TIMER_GetFrameRatio(), c.seconds * 30.0f, 1e-5f) << c.before;
  }
  // The skip lasts one frame; the first update after module start measures from 0.
  plat::KernelSetVirtualClock(5073333);
  TIMER_Update();
  EXPECT_NEAR(TIMER_GetFrameSeconds(), 0.033333f, 1e-7f);
  TIMER_ModuleReset();
  plat::KernelSetVirtualClock(2000000);
  TIMER_Update();
  EXPECT_FLOAT_EQ(TIMER_GetFrameSeconds(), 2.0f);
  plat::KernelUseVirtualClock(false);
}

}  // namespace
