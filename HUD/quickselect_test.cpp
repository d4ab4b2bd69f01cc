// test-labels: menus faults
// Quick select in the game shell: the tap and the hold, the ring over play or as screen 1, the
// stick's settle, dead zone and sectors, the d-pad table, the pages, and the set-up screen's grid,
// slot cursor, moves and save.
#include "HUD/quickselect.h"

#include "CORE/Player/player.h"
#include "CORE/Player/weapon.h"
#include "CORE/Player/weapon_test_fixture.h"
#include "CORE/shell_test_support.h"
#include "ENGINE/controller.h"
#include "HUD/fade.h"
#include "HUD/screen.h"
#include "platform/ctrl/ctrl.h"

namespace {

using shelltest::Count;
constexpr uint32_t TRIANGLE = 0x1000, UP = 0x10, RIGHT = 0x20, DOWN = 0x40, LEFT = 0x80;

class QuickSelect : public shelltest::ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    SCREEN_ModuleReset();
    QUICKSELECT_ModuleReset();
    Enter(GAME_STATE_PLAY);
    GS_GetBlock()->option13 = 0;
    int32_t* slots = GS_GetQuickSelect();
    for (int i = 0; i < 8; ++i) slots[i] = 0;
    slots[2] = 4;  // up
    QUICKSELECT_BindSlots();
    Player* hero = PLAYER_GetHero();
    hero->weapon.current = hero->weapon.last = 2;
    hero->weapon.previous = 3;
    hero->weapon.request[0] = 0;
  }
  // One play frame of quick select with these buttons held and this stick.
  void Tick(uint32_t held, uint8_t x = 128, uint8_t y = 128, uint32_t edges = 0) {
    ++GAME_FrameCounter;
    pad_.buttons = held, pad_.stickX = x, pad_.stickY = y;
    QUICKSELECT_Update(&pad_, edges);
  }
  int32_t Selected() { return QUICKSELECT_CurrentPage()->selected; }
  int32_t Requested() { return PLAYER_GetHero()->weapon.request[0]; }
  PadState pad_{};
};

TEST_F(QuickSelect, ATapSwitchesBackAndAHoldOpensTheRingOverPlay) {
  for (int i = 0; i < 3; ++i) Tick(TRIANGLE);
  EXPECT_EQ(QUICKSELECT_State(), QUICKSELECT_IDLE);
  Tick(0);
  EXPECT_EQ(Requested(), 3) << "three held frames: the previous weapon";

  PLAYER_GetHero()->weapon.request[0] = 0;
  for (int i = 0; i < 4; ++i) Tick(TRIANGLE);
  EXPECT_EQ(QUICKSELECT_State(), QUICKSELECT_OPEN);
  EXPECT_TRUE(QUICKSELECT_Overlay());
  EXPECT_TRUE(HUD_FaderHidden());
  EXPECT_EQ(CONTROLLER_GetEnabledMask(), 0x80u);
  EXPECT_EQ(FADE_ScreenFader()->colour, 0x80000000u) << "the world dimmed behind the ring";
  EXPECT_EQ(State(), GAME_STATE_PLAY);
  // The stick straight up once it has settled picks slot 2, which holds weapon 4.
  for (int i = 0; i < 6; ++i) Tick(TRIANGLE, 128, 0);
  EXPECT_EQ(Selected(), 2);
  Tick(0);
  EXPECT_EQ(QUICKSELECT_State(), QUICKSELECT_CLOSED);
  EXPECT_FALSE(QUICKSELECT_Overlay());
  EXPECT_EQ(Requested(), 4) << "the release equips the slot's weapon, no tap switch";
  Tick(0);
  EXPECT_EQ(Requested(), 4) << "a ring held past its opening frame is no tap either";
  EXPECT_EQ(SCREEN_WeaponOnLeave(), 4);
  EXPECT_EQ(CONTROLLER_GetEnabledMask(), 2u);

  // An empty slot equips nothing.
  PLAYER_GetHero()->weapon.request[0] = 0;
  for (int i = 0; i < 4; ++i) Tick(TRIANGLE);
  for (int i = 0; i < 6; ++i) Tick(TRIANGLE, 255, 128);
  EXPECT_EQ(Selected(), 0);
  Tick(0);
  EXPECT_EQ(Requested(), 0);
}

TEST_F(QuickSelect, ThePausingOptionOpensScreenOneAndTheDelayHoldsThePad) {
  GS_GetBlock()->option13 = 1;
  for (int i = 0; i < 4; ++i) Tick(TRIANGLE);
  EXPECT_FALSE(QUICKSELECT_Overlay());
  GameStateMachine m;
  GAME_GetStateRecord(&m);
  EXPECT_EQ(m.requested, GAME_STATE_MENU);
  EXPECT_EQ(m.argument, 1);
  GAME_ApplyStateChange();
  EXPECT_EQ(SCREEN_Current(), 1);
  Tick(0);
  GAME_GetStateRecord(&m);
  EXPECT_EQ(m.requested, GAME_STATE_PLAY) << "the release returns to play";
  GAME_ApplyStateChange();

  QUICKSELECT_ModuleReset();
  QUICKSELECT_BindSlots();
  HUD_SetQuickSelectDelay(20);
  for (int i = 0; i < 20; ++i) Tick(TRIANGLE);
  EXPECT_EQ(QUICKSELECT_State(), QUICKSELECT_IDLE) << "the pad ignored for 20 frames";
  for (int i = 0; i < 4; ++i) Tick(TRIANGLE);
  EXPECT_NE(QUICKSELECT_State(), QUICKSELECT_IDLE);
}

TEST_F(QuickSelect, TheStickSettlesThenPointsOutsideItsDeadZone) {
  // Pushed fully to the side when the ring opens, the stick is ignored for 5 frames.
  for (int i = 0; i < 4; ++i) Tick(TRIANGLE, 255, 128);
  for (int i = 0; i < 5; ++i) {
    Tick(TRIANGLE, 0, 128);
    EXPECT_EQ(Selected(), -1) << "settling, frame " << i;
  }
  Tick(TRIANGLE, 0, 128);
  EXPECT_EQ(Selected(), 4);
  Tick(0);
  // Back towards the centre ends the settle at once, and so does a d-pad button.
  for (int i = 0; i < 4; ++i) Tick(TRIANGLE, 255, 128);
  Tick(TRIANGLE, 200, 128);
  Tick(TRIANGLE, 0, 128);
  EXPECT_EQ(Selected(), 4);
  Tick(0);
  for (int i = 0; i < 4; ++i) Tick(TRIANGLE, 255, 128);
  Tick(TRIANGLE | DOWN, 255, 128, DOWN);
  EXPECT_EQ(Selected(), 6);

  struct Case {
    uint8_t x, y;
    int32_t slot;
  } cases[] = {{255, 128, 0}, {128, 0, 2}, {0, 128, 4}, {128, 255, 6}, {255, 0, 1}, {0, 255, 5},
               {223, 128, -1}, {224, 128, 0}, {128, 32, 2}, {128, 33, -1}, {128, 128, -1}};
  for (const Case& c : cases) EXPECT_EQ(QUICKSELECT_StickSlot(c.x, c.y, 8), c.slot) << int(c.x) << " " << int(c.y);
  EXPECT_EQ(QUICKSELECT_StickSlot(128, 0, 4), 1);
  EXPECT_EQ(QUICKSELECT_StickSlot(255, 120, 8), 0) << "just below the right: wraps to slot 0";
}

TEST_F(QuickSelect, TheDpadTableAndThePages) {
  struct Case {
    int32_t from;
    uint32_t edges;
    int32_t to;
  } cases[] = {{0, RIGHT, 0}, {0, UP, 1},   {0, LEFT, 4},  {0, DOWN, 7},  {3, DOWN, 4},   {5, RIGHT, 6},
               {7, UP, 0},    {-1, UP, 2},  {-1, LEFT, 4}, {-1, DOWN, 6}, {2, 0, 2},      {9, UP, -1},
               {2, RIGHT | UP, 1}, {6, UP | LEFT, 2}};
  for (const Case& c : cases) EXPECT_EQ(QUICKSELECT_NavigateDpad(c.from, c.edges), c.to) << c.from << " " << c.edges;
  QUICKSELECT_SetPage(1);
  EXPECT_EQ(QUICKSELECT_NavigateDpad(3, UP), 1);
  EXPECT_EQ(QUICKSELECT_NavigateDpad(-1, DOWN), 3);
  EXPECT_EQ(QUICKSELECT_NavigateDpad(4, DOWN), -1);
  // A page other than 0 holds only while it is set again: the countdown of 2 runs out.
  Tick(0);
  EXPECT_EQ(QUICKSELECT_Page(), 1);
  Tick(0);
  EXPECT_EQ(QUICKSELECT_Page(), 0);
  QUICKSELECT_SetPage(7);
  EXPECT_EQ(QUICKSELECT_Page(), 0) << "pages above 3 are ignored";
  // Page 2 clears its selection above 60 frames.
  for (int i = 0; i < 4; ++i) QUICKSELECT_SetPage(2), Tick(TRIANGLE);
  QUICKSELECT_SetPage(2);
  Tick(TRIANGLE | LEFT, 128, 128, LEFT);
  EXPECT_EQ(Selected(), 2);
  int frames = 0;
  while (Selected() == 2 && frames < 100) QUICKSELECT_SetPage(2), Tick(TRIANGLE), ++frames;
  EXPECT_EQ(frames, 59) << "cleared on the 61st update after the open";
  QUICKSELECT_SetPage(-1);
  Tick(0);
  EXPECT_EQ(QUICKSELECT_Page(), -1) << "off until a page is set";
}

uint32_t g_held = 0;
bool Held(uint32_t* buttons, uint8_t* lx, uint8_t* ly) {
  *buttons = g_held;
  *lx = *ly = 128;
  return true;
}

// The set-up screen through the screen manager: each press is one menu frame, with a frame of
// nothing pressed after it.
TEST_F(QuickSelect, TheSetupGridCursorMovesAndSave) {
  plat::CtrlReset();
  plat::CtrlSetLiveSource(Held);
  ASSERT_EQ(CONTROLLER_Init(), 1);
  for (uint32_t w : {2u, 4u, 3u, 16u, 12u}) WEAPON_GetInfo(w, -1)->owned = 1;
  int32_t* slots = GS_GetQuickSelect();
  slots[0] = 3;
  slots[5] = 4;
  auto press = [&](uint32_t buttons) {
    for (uint32_t b : {buttons, 0u}) {
      g_held = b;
      plat::CtrlSample();
      Frame();
    }
  };
  ASSERT_EQ(SCREEN_Open(10, 0), 1);
  GAME_ApplyStateChange();
  ASSERT_EQ(SCREEN_Current(), 10);
  const QuickSelectSetup& s = QUICKSELECT_SetupState();
  press(UP);
  EXPECT_EQ(s.row, 2) << "up from row 0 wraps";
  press(LEFT);
  EXPECT_EQ(s.column, 4) << "row 2 has five columns";
  press(RIGHT);
  EXPECT_EQ(s.column, 0);
  press(LEFT);
  press(UP);
  press(UP);
  press(RIGHT);
  EXPECT_EQ(s.row, 0);
  EXPECT_EQ(s.column, 5);
  press(DOWN);
  press(DOWN);
  EXPECT_EQ(s.row, 0) << "column 5 has two rows";
  press(0x100);  // L
  EXPECT_EQ(s.cursor, 1);
  press(0x200);  // R
  press(0x200);
  EXPECT_EQ(s.cursor, 7);
  recording_.calls.clear();
  // Column 1 of row 0 is weapon 4, in slot 5: CROSS moves it into slot 7, the cursor steps back.
  press(LEFT);
  press(LEFT);
  press(LEFT);
  press(LEFT);
  ASSERT_EQ(s.column, 1);
  press(0x4000);
  EXPECT_EQ(s.slots[7], 4);
  EXPECT_EQ(s.slots[5], 0) << "moved out of its other slot";
  EXPECT_EQ(s.slots[0], 3);
  EXPECT_EQ(s.cursor, 6);
  EXPECT_EQ(slots[7], 0) << "the game state changes on leaving";
  press(0x8);  // START: back to play
  EXPECT_EQ(State(), GAME_STATE_PLAY);
  EXPECT_EQ(slots[7], 4);
  int32_t code = 0;
  EXPECT_EQ(TakeSaveRequests(&code), 1) << "leaving the set-up screen saves";
  EXPECT_EQ(code, SAVE_CODE_SAVE);

  // Without a CROSS nothing is saved.
  recording_.calls.clear();
  ASSERT_EQ(SCREEN_Open(10, 0), 1);
  GAME_ApplyStateChange();
  press(UP);
  press(0x1000);  // TRIANGLE: the screen it came from, the root menu here
  EXPECT_EQ(SCREEN_Current(), 3);
  GAME_SetState(GAME_STATE_PLAY, 0);
  GAME_ApplyStateChange();
  EXPECT_EQ(TakeSaveRequests(), 0);
  plat::CtrlSetLiveSource(nullptr);
}

// Under the grid the set-up screen names the weapon at its level: above level 3 in the form of
// its level, never the level record's description.
TEST_F(QuickSelect, TheSetupGridNamesTheWeaponAtItsLevel) {
  const WeaponLevel* level = WEAPON_GetLevelInfo(4, -1);
  const WeaponLevel* third = WEAPON_GetLevelStats(4, 3, -1);
  ASSERT_NE(level, nullptr);
  ASSERT_NE(third, nullptr);
  weapontest::g_texts = {{level->nameText, "bomb glove"},
                         {third->nameText, "mega bomb glove"},
                         {level->descriptionText, "throws bombs"},
                         {144, "%s five"}};
  weapontest::UseTexts();
  WeaponInfo* info = WEAPON_GetInfo(4, -1);
  char text[128];
  info->level = 0;
  ASSERT_TRUE(QUICKSELECT_SetupDescription(text, sizeof text, 4));
  EXPECT_STREQ(text, "Bomb Glove");
  info->level = 5;
  ASSERT_TRUE(QUICKSELECT_SetupDescription(text, sizeof text, 4));
  EXPECT_STREQ(text, "Mega Bomb Glove Five");
  EXPECT_FALSE(QUICKSELECT_SetupDescription(text, sizeof text, 0));
  EXPECT_STREQ(text, "");
}

// The ring names a weapon with levels by its text at its current level, so above level 3 it shows
// the form of that level; a gadget keeps its level record's name.
TEST_F(QuickSelect, TheRingNamesAWeaponWithLevelsAtItsLevel) {
  WeaponInfo* info = WEAPON_GetInfo(4, -1);
  info->level = 0;
  const WeaponLevel* level = WEAPON_GetLevelInfo(4, -1);
  const WeaponLevel* third = WEAPON_GetLevelStats(4, 3, -1);
  const WeaponLevel* gadget = WEAPON_GetLevelInfo(16, -1);
  ASSERT_NE(level, nullptr);
  ASSERT_NE(third, nullptr);
  ASSERT_NE(gadget, nullptr);
  ASSERT_EQ(WEAPON_GetLevelledInfo(16, -1), nullptr);
  weapontest::g_texts = {{level->nameText, "bomb glove"},
                         {third->nameText, "mega bomb glove"},
                         {gadget->nameText, "tethershot"},
                         {144, "%s five"}};
  weapontest::UseTexts();
  char text[64];
  EXPECT_STREQ(QUICKSELECT_SlotName(text, sizeof text, 4), "bomb glove");
  info->level = 5;
  EXPECT_STREQ(QUICKSELECT_SlotName(text, sizeof text, 4), "mega bomb glove five");
  EXPECT_STREQ(QUICKSELECT_SlotName(text, sizeof text, 16), "tethershot");
}

}  // namespace
