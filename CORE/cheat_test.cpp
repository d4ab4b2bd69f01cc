// test-labels: gamestate
#include "CORE/cheat.h"

#include <cstring>
#include <memory>

#include <gtest/gtest.h>

#include "CORE/gamestate_fixture.h"

#include "CORE/gamestate_accessors.h"
#include "CORE/Player/player.h"
#include "SHARED/maths.h"
#include "ENGINE/view.h"

namespace {

class Toggles : public FreshGameState {
 protected:
  void SetUp() override {
    FreshGameState::SetUp();
    CHEAT_Reset();
  }
};

TEST_F(Toggles, BitsLiveInTheGameState) {
  CHEAT_Enable(4);
  CHEAT_Enable(13);
  EXPECT_EQ(block->toggles, (1u << 4) | (1u << 13));
  EXPECT_TRUE(CHEAT_IsOn(4));
  CHEAT_Toggle(4);
  CHEAT_Toggle(0);
  EXPECT_EQ(block->toggles, (1u << 0) | (1u << 13));
  CHEAT_Disable(13);
  EXPECT_FALSE(CHEAT_IsOn(13));
  // Numbers past the 15 toggles are never switched.
  CHEAT_Enable(15);
  CHEAT_Enable(-1);
  CHEAT_Toggle(31);
  EXPECT_EQ(block->toggles, 1u << 0);
  block->toggles = 0xFFFFFFFFu;
  EXPECT_FALSE(CHEAT_IsOn(32));
  EXPECT_FALSE(CHEAT_IsOn(-3));
}

TEST_F(Toggles, RandomWeaponEvery150FramesOfALevelledWeapon) {
  CHEAT_Enable(CHEAT_RANDOM_WEAPONS);
  // One candidate besides the weapon in hand: every 150th frame switches to it.
  int switches = 0;
  for (int frame = 1; frame <= 450; ++frame) {
    int32_t pick = CHEAT_RandomWeaponStep(5, 2, 1u << 9);
    if (pick >= 0) {
      EXPECT_EQ(pick, 9);
      EXPECT_EQ(frame % 150, 0) << frame;
      ++switches;
    }
  }
  EXPECT_EQ(switches, 3);

  // The wrench or a weapon without levels in hand holds the countdown; no candidate picks nothing
  // but the countdown starts again.
  struct Case { int32_t current, kind; uint32_t candidates; int frames; int32_t pick; };
  for (Case c : {Case{1, 2, 1u << 9, 150, -1}, Case{5, 1, 1u << 9, 150, -1}, Case{5, 3, 1u << 9, 150, -1},
                 Case{5, 2, 0, 150, -1}, Case{5, 2, 1u << 12, 149, -1}, Case{5, 2, 1u << 12, 1, 12}}) {
    int32_t pick = -1;
    for (int i = 0; i < c.frames; ++i) pick = CHEAT_RandomWeaponStep(c.current, c.kind, c.candidates);
    EXPECT_EQ(pick, c.pick) << c.current << " " << c.kind << " " << c.candidates;
  }

  // Several candidates: one of them.
  for (int i = 0; i < 149; ++i) CHEAT_RandomWeaponStep(5, 2, 0x0C);
  int32_t pick = CHEAT_RandomWeaponStep(5, 2, 0x0C);
  EXPECT_TRUE(pick == 2 || pick == 3) << pick;
}

TEST_F(Toggles, ResetQuestion) {
  CHEAT_Enable(CHEAT_RESET_GAME);
  EXPECT_TRUE(CHEAT_IsResetQuestionOpen());
  CHEAT_AnswerResetQuestion(0);  // no answer yet
  EXPECT_TRUE(CHEAT_IsResetQuestionOpen());
  // No: the question and toggle 11 are withdrawn, without the handler.
  CHEAT_AnswerResetQuestion(2);
  EXPECT_FALSE(CHEAT_IsResetQuestionOpen());
  EXPECT_FALSE(CHEAT_IsOn(CHEAT_RESET_GAME));

  // Switching it off withdraws the question too.
  CHEAT_Enable(CHEAT_RESET_GAME);
  CHEAT_Disable(CHEAT_RESET_GAME);
  EXPECT_FALSE(CHEAT_IsResetQuestionOpen());

  // Yes: a new game that keeps the options and cannot be saved.
  block->musicVolume = 30;
  block->bolts = 1234;
  CHEAT_Enable(CHEAT_RESET_GAME);
  CHEAT_AnswerResetQuestion(1);
  EXPECT_FALSE(CHEAT_IsResetQuestionOpen());
  EXPECT_EQ(block->musicVolume, 30);
  EXPECT_EQ(block->bolts, 0);
  EXPECT_EQ(block->flags[GS_FLAG_SAVE_DISABLED], 255);
  EXPECT_EQ(block->toggles, 0u);
}

TEST_F(Toggles, CameraMirrorFlipsTheXColumn) {
  MATRIX4 view, projection;
  const MATRIX4 viewIn = *VIEW_GetViewMatrix(), projectionIn = *VIEW_GetProjectionMatrix();
  CHEAT_CameraMirror(&view, &projection);
  EXPECT_EQ(std::memcmp(&view, &viewIn, sizeof view), 0);
  EXPECT_EQ(std::memcmp(&projection, &projectionIn, sizeof projection), 0);
  CHEAT_Enable(CHEAT_MIRROR);
  CHEAT_CameraMirror(&view, &projection);
  for (int i = 0; i < 16; ++i) {
    float sign = i % 4 == 0 ? -1.0f : 1.0f;
    EXPECT_EQ(view.m[i], sign * viewIn.m[i]) << i;
    EXPECT_EQ(projection.m[i], sign * projectionIn.m[i]) << i;
  }
}

TEST_F(Toggles, SlotTable) {
  std::memset(CHEAT_GetSlotTable(), 0x5A, 64 * 12);
  CHEAT_ClearSlotTable();
  for (int i = 0; i < 64 * 12; ++i) ASSERT_EQ(CHEAT_GetSlotTable()[i], 0) << i;
}

}  // namespace
