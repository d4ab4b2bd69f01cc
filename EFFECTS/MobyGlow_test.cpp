// test-labels: mobyfx
#include "EFFECTS/MobyGlow.h"

#include <gtest/gtest.h>

#include "CORE/frame_timing.h"
#include "CORE/game_main.h"
#include "ENGINE/moby.h"
#include "platform/kernel/kernel.h"

namespace {

class MobyTint : public testing::Test {
 protected:
  void SetUp() override {
    GLOW_ResetAll();
    for (Moby& m : mobys_) {
      m = Moby{};
      m.flags = MOBY_FLAG_ACTIVE;
      m.colour = 0xFF000000u;
    }
    NextFrame();
  }
  void TearDown() override { plat::KernelUseVirtualClock(false); }
  // The shell's moby-effect step at the start of a frame.
  void NextFrame() {
    ++GAME_FrameCounter;
    MOBY_FlashReset();
    GLOW_Prune();
    GLOW_Update();
  }
  Moby mobys_[20];
};

TEST_F(MobyTint, FlashesOfAFrameSaturateAndTheNextFrameIsNeutral) {
  Moby& m = mobys_[0];
  MOBY_FlashColour(&m, 0x00000080u, 0, 0);
  MOBY_FlashColour(&m, 0x004000A0u, 0, 0);
  EXPECT_EQ(m.colour, 0x004000FFu) << "red 0x80 + 0xA0 saturates";
  EXPECT_EQ(m.flags & (MOBY_FLAG_FADE | MOBY_FLAG_ADDITIVE), uint32_t(MOBY_FLAG_FADE));
  NextFrame();
  EXPECT_EQ(m.colour, 0xFF000000u);
  EXPECT_EQ(m.flags & (MOBY_FLAG_FADE | MOBY_FLAG_ADDITIVE), 0u);

  // A first tint in another mode (here additive drawing) makes the moby's tints replace.
  MOBY_FlashColour(&m, 0x00000080u, 0, 1);
  EXPECT_EQ(m.flags & (MOBY_FLAG_FADE | MOBY_FLAG_ADDITIVE), uint32_t(MOBY_FLAG_ADDITIVE));
  MOBY_FlashColour(&m, 0x000000A0u, 0, 1);
  EXPECT_EQ(m.colour, 0x000000A0u);
  NextFrame();

  // A replacing tint in mode 0 replaces, and every later tint of the frame replaces too.
  MOBY_FlashColour(&m, 0x10101010u, 0, 0);
  MOBY_FlashColour(&m, 0x20202020u, 1, 0);
  MOBY_FlashColour(&m, 0x01010101u, 0, 0);
  EXPECT_EQ(m.colour, 0x01010101u);
  EXPECT_NE(m.flags & MOBY_FLAG_FADE, 0u);
}

TEST_F(MobyTint, AResetTwiceInOneFrameDoesNothingTheSecondTime) {
  Moby& m = mobys_[0];
  MOBY_FlashReset();  // same frame as SetUp's
  MOBY_FlashColour(&m, 0x11223344u, 0, 0);
  MOBY_FlashReset();
  EXPECT_EQ(m.colour, 0x11223344u);
  NextFrame();
  EXPECT_EQ(m.colour, 0xFF000000u);
}

TEST_F(MobyTint, ASeventeenthMobyInOneFrameIsIgnored) {
  for (int i = 0; i < 16; ++i) MOBY_FlashColour(&mobys_[i], 0x11111111u, 0, 0);
  MOBY_FlashColour(&mobys_[16], 0x22222222u, 0, 1);
  EXPECT_EQ(mobys_[16].colour, 0xFF000000u);
  EXPECT_EQ(mobys_[16].flags & (MOBY_FLAG_FADE | MOBY_FLAG_ADDITIVE), 0u) << "an unlisted moby would keep its tint";
  MOBY_FlashColour(&mobys_[3], 0x11111111u, 0, 0);  // listed ones still add
  EXPECT_EQ(mobys_[3].colour, 0x22222222u);
}

TEST_F(MobyTint, ABlackRampReplacesTheFramesEarlierAndLaterTints) {
  Moby& m = mobys_[0];
  GLOW_Add(&m, 0xFF0000FFu, GLOW_PresetRates[1], 1);
  ++GAME_FrameCounter;
  MOBY_FlashReset();
  MOBY_FlashColour(&m, 0x00400000u, 0, 0);  // a moby update before the ramp step
  GLOW_Prune();
  GLOW_Update();
  EXPECT_EQ(m.colour, 0xFF000000u) << "phase 0 of a black ramp is opaque black, replacing";
  MOBY_FlashColour(&m, 0x00000010u, 0, 0);
  EXPECT_EQ(m.colour, 0x00000010u) << "after the ramp later tints replace too";
}

TEST_F(MobyTint, PresetKindsOutsideTheTableAddNothing) {
  for (int kind : {3, -1}) GLOW_AddPreset(&mobys_[0], 0xFF00FF00u, kind, 0);
  EXPECT_EQ(GLOW_Count(), 0);
  GLOW_AddPreset(&mobys_[0], 0xFF00FF00u, 2, 0);
  EXPECT_EQ(GLOW_HasEntry(&mobys_[0]), 1);
  for (int i = 0; i < 20; ++i) GLOW_AddPreset(&mobys_[1], 0xFF00FF00u, 0, 0);
  EXPECT_EQ(GLOW_Count(), 16);
}

// A kind-1 ramp lasts 1/9 + 1/6 + 1/3 s of real time: the frame rate changes how many frames that
// is, not how long.
TEST_F(MobyTint, AKindOneRampEndsAfterAboutSixTenthsOfASecondAtAnyFrameRate) {
  plat::KernelUseVirtualClock(true);
  for (int fps : {30, 60, 20}) {
    SCOPED_TRACE(fps);
    GLOW_ResetAll();
    Moby& m = mobys_[0];
    GLOW_AddPreset(&m, 0xFF0000FFu, 1, 0);
    const uint64_t step = 1000000 / uint64_t(fps);
    plat::KernelSetVirtualClock(0);
    TIMER_Update();
    uint64_t elapsed = 0;
    uint32_t peak = 0;
    while (GLOW_HasEntry(&m) && elapsed < 2000000) {
      plat::KernelAdvanceVirtualClock(step);
      elapsed += step;
      TIMER_Update();
      NextFrame();
      if (GLOW_HasEntry(&m)) peak = std::max(peak, 0xFFu - ((m.colour >> 8) & 0xFF));
    }
    // Each phase ends in the update that reaches its end, and the prune of the next frame removes
    // the ramp: up to four frames past the nominal 1/9 + 1/6 + 1/3 s.
    EXPECT_GE(double(elapsed) / 1e6, 0.611);
    EXPECT_LE(double(elapsed) / 1e6, 0.611 + 4.0 / fps);
    EXPECT_EQ(peak, 0xFFu) << "the hold shows the colour itself";
  }
}

TEST_F(MobyTint, PruningExaminesTheEntryMovedIntoAHole) {
  for (int i = 0; i < 4; ++i) GLOW_AddPreset(&mobys_[i], 0xFFFFFFFFu, 0, 0);
  mobys_[1].flags |= 0x2;  // dying
  mobys_[3].flags &= ~uint32_t(MOBY_FLAG_ACTIVE);  // moves into entry 1, and goes too
  GLOW_End(&mobys_[2]);
  GLOW_Prune();
  EXPECT_EQ(GLOW_Count(), 1);
  EXPECT_EQ(GLOW_HasEntry(&mobys_[0]), 1);
}

TEST_F(MobyTint, CopiedRampsKeepPhaseAndStateForTheNewMoby) {
  GLOW_AddPreset(&mobys_[0], 0xFF00FF00u, 0, 0);
  GLOW_AddPreset(&mobys_[1], 0xFF0000FFu, 0, 0);
  GLOW_AddPreset(&mobys_[0], 0xFFFF0000u, 2, 0);
  GLOW_CopyEntries(&mobys_[5], &mobys_[0]);
  EXPECT_EQ(GLOW_Count(), 5);
  GLOW_End(&mobys_[0]);  // ends the moby's first ramp only
  GLOW_Prune();
  EXPECT_EQ(GLOW_HasEntry(&mobys_[0]), 1);
  GLOW_End(&mobys_[0]);
  GLOW_Prune();
  EXPECT_EQ(GLOW_HasEntry(&mobys_[0]), 0);
  EXPECT_EQ(GLOW_HasEntry(&mobys_[5]), 1);
  GLOW_ResetAll();
  GLOW_CopyEntries(&mobys_[5], &mobys_[0]);  // nothing to copy from an empty list
  EXPECT_EQ(GLOW_Count(), 0);
}

}  // namespace
