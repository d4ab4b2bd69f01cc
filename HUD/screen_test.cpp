// test-labels: menus
// The screen manager inside the game shell: when SCREEN_Open is refused and what it leaves of the
// controller mask, screen requests and the history, the order of menu mode's enter and leave, the
// quick-select delay after a menu, the world behind the screens, the unmirrored menu, the fader,
// and the placeholder screen of ids without operations.
#include "HUD/screen.h"

#include <cmath>
#include <numbers>
#include "HUD/texturestreamer.h"

#include "CORE/Lightweight/LW_Model.h"
#include "CORE/Player/player.h"
#include "CORE/shell_test_support.h"
#include "ENGINE/controller.h"
#include "ENGINE/material.h"
#include "HUD/fade.h"
#include "HUD/mapscreen.h"
#include "HUD/quickselect.h"
#include "platform/ctrl/ctrl.h"

namespace {

using shelltest::Only;
using Calls = std::vector<std::string>;

uint32_t g_held = 0;
bool Held(uint32_t* buttons, uint8_t* lx, uint8_t* ly) {
  *buttons = g_held;
  *lx = *ly = 128;
  return true;
}

class Screens : public shelltest::ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    SCREEN_ModuleReset();
    QUICKSELECT_ModuleReset();
    plat::CtrlReset();
    plat::CtrlSetLiveSource(Held);
    ASSERT_EQ(CONTROLLER_Init(), 1);
    g_held = 0;
    Enter(GAME_STATE_PLAY);
  }
  void TearDown() override {
    for (int32_t id : {7, 8}) SCREEN_SetOps(id, {});
    plat::CtrlSetLiveSource(nullptr);
    ShellTest::TearDown();
  }
  void Press(uint32_t buttons) {
    g_held = buttons;
    plat::CtrlSample();
  }
  // Opens `id` from play and applies the change, as the end of a frame does.
  void OpenMenu(int32_t id) {
    ASSERT_EQ(SCREEN_Open(id, 0), 1);
    GAME_ApplyStateChange();
    ASSERT_EQ(State(), GAME_STATE_MENU);
  }
  static inline Calls* s_log = nullptr;
};

TEST_F(Screens, OpenIsRefusedInMenusWithAChangePendingAndWhileBlockedWithoutTouchingTheMask) {
  CONTROLLER_SetEnabledMask(2);
  SCREEN_SetOpenBlock(5);
  EXPECT_EQ(SCREEN_Open(3, 0), 0);
  EXPECT_EQ(CONTROLLER_GetEnabledMask(), 2u) << "play input stays on after a refused open";
  for (int i = 0; i < 4; ++i) SCREEN_TickOpenBlock();
  EXPECT_EQ(SCREEN_Open(3, 0), 0) << "still one frame of the block";
  SCREEN_TickOpenBlock();
  GAME_SetState(GAME_STATE_LEAVE_LEVEL, 0);
  EXPECT_EQ(SCREEN_Open(3, 0), 0) << "a change pending";
  GAME_ApplyStateChange();
  Enter(GAME_STATE_PLAY);
  CONTROLLER_SetEnabledMask(2);
  ASSERT_EQ(SCREEN_Open(3, 0), 1);
  EXPECT_EQ(CONTROLLER_GetEnabledMask(), 0x200u);
  EXPECT_EQ(SCREEN_Manager().savedControllerMask, 2) << "play's mask is what the menu restores";
  GAME_ApplyStateChange();
  EXPECT_EQ(SCREEN_Current(), 3);
  EXPECT_EQ(SCREEN_Open(4, 0), 0) << "already in menu mode";
  GAME_SetState(GAME_STATE_PLAY, 0);
  GAME_ApplyStateChange();
  EXPECT_EQ(State(), GAME_STATE_PLAY);
  EXPECT_EQ(CONTROLLER_GetEnabledMask(), 2u);
  // The quick-select ring keeps the mask it has.
  ASSERT_EQ(SCREEN_Open(1, 0), 1);
  EXPECT_EQ(CONTROLLER_GetEnabledMask(), 2u);
}

TEST_F(Screens, RequestsAndTheHistory) {
  OpenMenu(6);
  EXPECT_FALSE(SCREEN_Request(6)) << "the current screen";
  EXPECT_TRUE(SCREEN_Request(4));
  EXPECT_EQ(SCREEN_Pending(), 4);
  CHEAT_Enable(CHEAT_RANDOM_WEAPONS);
  PLAYER_GetHero()->weapon.current = 2;
  if (!CHEAT_AllowsWeaponSelect()) { EXPECT_FALSE(SCREEN_Request(4)) << "weapon choice off"; }
  CHEAT_Disable(CHEAT_RANDOM_WEAPONS);
  PLAYER_GetHero()->weapon.current = 0;

  // 3 -> 6, then a notification stacked over 6 and popped: 6 keeps its previous screen.
  SCREEN_Request(3);
  SCREEN_Update();
  SCREEN_Request(6);
  SCREEN_Update();
  ASSERT_EQ(SCREEN_Current(), 6);
  ASSERT_EQ(SCREEN_Previous(), 3);
  EXPECT_EQ(SCREEN_PushAndRequest(0), 0);
  ASSERT_EQ(SCREEN_PushAndRequest(34), 1);
  EXPECT_TRUE(SCREEN_InHistoryMode());
  SCREEN_Update();
  EXPECT_EQ(SCREEN_Current(), 34);
  EXPECT_EQ(SCREEN_PopHistory(), 6);
  SCREEN_Update();
  EXPECT_EQ(SCREEN_Current(), 6);
  EXPECT_EQ(SCREEN_Previous(), 3) << "unchanged by the stacked screen";
  SCREEN_Update();
  EXPECT_FALSE(SCREEN_InHistoryMode()) << "cleared once the history is empty";
  EXPECT_EQ(SCREEN_PopHistory(), 0);

  // Nine pushes keep the first eight.
  for (int i = 0; i < 9; ++i) SCREEN_PushAndRequest(10 + i);
  EXPECT_EQ(SCREEN_Manager().history.count, 8);
  EXPECT_EQ(SCREEN_Manager().history.slots[7], 6) << "the eighth push recorded the current screen";
  EXPECT_EQ(SCREEN_DropHistory(99), 0);
  EXPECT_EQ(SCREEN_DropHistory(6), 1);
  EXPECT_EQ(SCREEN_Manager().history.count, 7);
  SCREEN_ClearHistory();
  EXPECT_FALSE(SCREEN_InHistoryMode());
  EXPECT_EQ(SCREEN_Back(), 1);
  EXPECT_EQ(SCREEN_Pending(), 3);
}

// Menu mode's entry and exit around the screen's own operations.
TEST_F(Screens, EnterAndLeaveRunInOrderAndLeavingSetsTheQuickSelectDelay) {
  static Calls* log = &recording_.calls;
  s_log = log;
  SCREEN_SetOps(7, {[] { s_log->push_back("enter 7"); }, [] { s_log->push_back("exit 7"); },
                    [] { s_log->push_back("update 7"); }, [] { s_log->push_back("draw 7"); }});
  SCREEN_SetOps(8, {[] { s_log->push_back("enter 8"); }, [] { s_log->push_back("exit 8"); }, nullptr, nullptr});
  recording_.calls.clear();
  OpenMenu(7);
  const Calls named = {"enter 7", "exit 7", "update 7", "draw 7", "enter 8", "exit 8", "HUD_MessagesUpdate",
                       "HUD_SaveIndicatorUpdate", "SAVE_GetStatus"};
  EXPECT_EQ(Only(recording_.calls, named), (Calls{"enter 7"}));
  EXPECT_FALSE(BACKG_TEXTSTREAMER_IsStopped()) << "menu mode starts the streamer";
  EXPECT_EQ(SCREEN_Current(), 7);
  recording_.calls.clear();
  SCREEN_Request(8);
  Frame();
  EXPECT_EQ(Only(recording_.calls, named),
            (Calls{"update 7", "exit 7", "enter 8"}));
  EXPECT_EQ(SCREEN_Previous(), 7);
  recording_.calls.clear();
  GAME_SetState(GAME_STATE_PLAY, 0);
  GAME_ApplyStateChange();
  EXPECT_EQ(Only(recording_.calls, named),
            (Calls{"exit 8"}));
  EXPECT_TRUE(BACKG_TEXTSTREAMER_IsStopped()) << "and leaving stops it";
  EXPECT_EQ(SCREEN_Current(), 0);
  EXPECT_EQ(QUICKSELECT_Delay(), 20);

  // Leaving the ring sets no delay.
  HUD_SetQuickSelectDelay(0);
  OpenMenu(1);
  GAME_SetState(GAME_STATE_PLAY, 0);
  GAME_ApplyStateChange();
  EXPECT_EQ(QUICKSELECT_Delay(), 0);
}

TEST_F(Screens, TheWorldBehindTheScreensTheUnmirroredMenuAndTheFader) {
  struct Case {
    int32_t screen, saveStatus;
    bool world;
  } cases[] = {{3, 0, true},   {2, 0, false}, {12, 0, false}, {20, 0, false}, {31, 0, false},
               {23, 6, false}, {23, 11, false}, {23, 12, false}, {23, 5, true}};
  for (const Case& c : cases) {
    Worker()->stack[0].status = c.saveStatus;  // the save worker's state, as the draw reads it
    // The map screen leaves on its first update in a level without a map: a screen that stays
    // stands in for it.
    const ScreenOps map = SCREEN_SetOps(2, {nullptr, nullptr, [] {}, nullptr});
    OpenMenu(c.screen);
    const uint32_t drawn = LW_FramesDrawn();
    Frame();
    SCREEN_SetOps(2, map);
    EXPECT_EQ(LW_FramesDrawn() != drawn, c.world) << c.screen << " " << c.saveStatus;
    const FadeState* f = FADE_ScreenFader();
    EXPECT_EQ(f->colour, 0xC0000000u);
    EXPECT_EQ(f->target, 0xC0);
    EXPECT_EQ(f->hold, 2) << "started again with 3 every menu frame";
    GAME_SetState(GAME_STATE_PLAY, 0);
    GAME_ApplyStateChange();
  }
  Worker()->stack[0].status = SAVE_WORKER_IDLE;
  CHEAT_Enable(4);
  OpenMenu(23);
  MATERIAL_CullSwap = 1;
  GAME_MirrorThisFrame = 1;
  SCREEN_Draw();
  EXPECT_EQ(MATERIAL_CullSwap, 0);
  EXPECT_EQ(GAME_MirrorThisFrame, 0);
  CHEAT_Disable(4);
}

TEST_F(Screens, TheMapScreenGetsTheHeroAsItWasWhenTheMenuOpened) {
  Player* hero = PLAYER_GetHero();
  hero->matrix.m[8] = 0.6f, hero->matrix.m[10] = -0.8f;
  OpenMenu(2);
  hero->matrix.m[8] = 1.0f, hero->matrix.m[10] = 0.0f;  // turning later changes nothing
  EXPECT_FLOAT_EQ(MAPSCREEN_PlaceHeroArrow(256, 256).angle, std::atan2(-0.8f, 0.6f) + std::numbers::pi_v<float> / 2);
}

TEST_F(Screens, AnIdWithoutOperationsShowsThePlaceholderAndStartReturnsToPlay) {
  for (int32_t id : {23, 36, 3}) {
    OpenMenu(id);
    Frame();
    Frame();
    EXPECT_EQ(State(), GAME_STATE_MENU) << id;
    Press(0x8);
    Frame();
    EXPECT_EQ(State(), GAME_STATE_PLAY) << id;
    Press(0);
    Frame();
  }
}

}  // namespace
