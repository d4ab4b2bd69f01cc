// test-labels: hudframe
// The screen faders: their envelope frame by frame, what they draw and the volumes they follow.
#include "HUD/fade.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "CORE/gamestate_block.h"
#include "ENGINE/sound/sound.h"
#include "HUD/hud_list_walk.h"
#include "platform/gu/gu.h"

namespace {

TEST(Fade, InitStartAndHeldStart) {
  FadeState f;
  FADE_InitState(&f);
  EXPECT_EQ(f.target, 128);
  EXPECT_EQ(f.riseStep, 32);
  EXPECT_EQ(f.fallStep, 32);
  EXPECT_EQ(f.alpha, 0);
  EXPECT_EQ(f.colour, 0xFFFFFFu);
  EXPECT_EQ(f.hold, 0);
  EXPECT_EQ(f.volumeFollow, 0u);
  // Zero steps become 1: rise 1 a frame to 255, hold, then fall 1 a frame.
  FADE_StateStart(&f, 0xFF000000u, 0, 0, 255, 0);
  EXPECT_EQ(f.target, 255);
  std::vector<int32_t> alpha;
  for (int i = 0; i < 600; ++i) {
    FADE_UpdateState(&f);
    alpha.push_back(f.alpha);
  }
  // Update n leaves alpha at n + 1 while rising, so the top is reached at index 254. From there it
  // loses 1 per update: index 255 + k holds 254 - k, giving 1 at 508 and 0 at 509. The remaining
  // updates show that it stays at 0.
  EXPECT_EQ(alpha[0], 1);
  EXPECT_EQ(alpha[253], 254);
  EXPECT_EQ(alpha[254], 255);
  EXPECT_TRUE(FADE_StateIsDone(&f) == (f.alpha == f.target));
  EXPECT_EQ(alpha[255], 254) << "the 255-frame hold ends as the top is reached";
  EXPECT_EQ(alpha[508], 1);
  EXPECT_EQ(alpha[509], 0);
  EXPECT_EQ(alpha[599], 0);
  // A new start keeps the current alpha; the hold is a byte.
  f.alpha = 40;
  FADE_StateStart(&f, 0x80123456u, 300, 2, 0x102, 1);
  EXPECT_EQ(f.alpha, 40);
  EXPECT_EQ(f.riseStep, uint8_t(300));
  EXPECT_EQ(f.hold, 2);
  EXPECT_EQ(f.colour, 0x80123456u);

  // Held: fully on at once, a 0 fall step stays 0; with hold 0 it falls at once.
  FADE_StateStartHeld(&f, 0xC0ABCDEFu, 0, 0);
  EXPECT_EQ(f.alpha, 0xC0);
  EXPECT_EQ(f.colour, 0xABCDEFu);
  EXPECT_EQ(f.riseStep, 0);
  EXPECT_EQ(f.fallStep, 0);
  EXPECT_EQ(f.volumeFollow, 1u) << "volume follow unchanged";
  // Cleared so that the updates below test alpha alone and leave the volumes untouched.
  f.volumeFollow = 0;
  FADE_UpdateState(&f);
  EXPECT_EQ(f.alpha, 0xC0) << "a 0 fall step is not raised to 1";
  FADE_StateStartHeld(&f, 0xC0ABCDEFu, 16, 0);
  FADE_UpdateState(&f);
  EXPECT_EQ(f.alpha, 0xB0) << "hold 0 falls at once";
}

TEST(Fade, DrawsNoMoreThanItsTargetAndFollowsVolumes) {
  alignas(16) static uint32_t list[1024];
  FadeState f;
  FADE_InitState(&f);
  // With steps of 100 alpha goes 100, then 128 where 200 is cut to the target, stays there until
  // the ten hold frames are used up, and falls through 28 to 0.
  FADE_StateStart(&f, 0x80FFFFFFu, 100, 100, 10, 0);
  uint32_t highest = 0;
  for (int i = 0; i < 20; ++i) {
    FADE_UpdateState(&f);
    sceGuStart(GU_CALL, list, sizeof list);
    FADE_StateDraw(&f);
    const hudtest::Walk w = hudtest::WalkList(list, static_cast<const uint32_t*>(sceGuGetCursor()));
    sceGuFinish();
    if (f.alpha == 0) {
      EXPECT_TRUE(w.draws.empty());
      continue;
    }
    ASSERT_EQ(w.draws.size(), 1u);
    // The first word of a vertex is its colour, with alpha in the top byte, so the drawn alpha can
    // be read straight from the display list.
    const auto* v = reinterpret_cast<const uint32_t*>(w.draws[0].vertices);
    highest = std::max(highest, v[0] >> 24);
    EXPECT_EQ(v[0] & 0xFFFFFFu, 0xFFFFFFu);
  }
  EXPECT_EQ(highest, 128u) << "a target of 128 never draws above half";

  std::unique_ptr<GameStateBlock> block(new GameStateBlock());
  block->musicVolume = 200;
  block->effectsVolume = 255;
  GS_Attach(block.get(), 1);
  // A hold of 1 with no rise keeps alpha at 255 for one update, which scales the volumes by 0. The
  // next update falls by 255 at once and scales them by 1.
  FADE_StateStartHeld(&f, 0xFF000000u, 255, 1);
  f.volumeFollow = 1;
  FADE_UpdateState(&f);
  EXPECT_EQ(f.alpha, 255);
  EXPECT_EQ(SND_GetListener()->effectsVolume, 0.0f);
  FADE_UpdateState(&f);
  EXPECT_EQ(f.alpha, 0);
  EXPECT_EQ(SND_GetListener()->effectsVolume, 1.0f) << "the stored volume, unscaled";
  // Detached before the block is freed at the end of the test, so the game state keeps no pointer
  // to dead memory.
  GS_Attach(nullptr, 1);
}

TEST(Fade, ModuleFadersAreSeparate) {
  FADE_Reset();
  FADE_OverlayReset();
  FADE_Start(0xFF000000u, 32, 32, 3, 0);
  EXPECT_TRUE(FADE_IsDone() == false);
  FADE_Update();
  EXPECT_EQ(FADE_ScreenFader()->alpha, 32);
  EXPECT_EQ(FADE_OverlayFader()->alpha, 0);
  FADE_OverlayStart(0x40000000u, 8, 8, 3, 0);
  FADE_OverlayUpdate();
  EXPECT_EQ(FADE_OverlayFader()->alpha, 8);
  FADE_StartHeld(0x20000000u, 1, 5);
  // A held start sets alpha and target to the same value, so the fader counts as done before any
  // update.
  EXPECT_TRUE(FADE_IsDone());
  FADE_Reset();
  FADE_OverlayReset();
}

}  // namespace
