// test-labels: travelscreens menus
// The two-action menus' questions and answers, the challenge select screen's pickable challenges,
// prizes, records and choice, and the level select list.
#include "HUD/actionmenus.h"

#include <cstring>
#include <string>

#include "CORE/build_level.h"
#include "CORE/challenges.h"
#include "CORE/game_state.h"
#include "CORE/gamestate_accessors.h"
#include "ENGINE/controller.h"
#include "HUD/dialog.h"
#include "HUD/fade.h"
#include "HUD/gamemenu.h"
#include "HUD/hud_widget_fixture.h"
#include "HUD/screen.h"

namespace {

// Repeated here because actionmenus.cpp keeps its own button constants in an unnamed namespace.
constexpr uint32_t kStart = 0x8, kTriangle = 0x1000, kCross = 0x4000, kSquare = 0x8000, kDown = 0x40;
constexpr uint32_t kChallengeFlag = 75, kWinsFlag6 = 73;

// Drives the screens through their public functions with simulated pad input, and checks the
// results through the dialog, the requested state and the lists.
class ActionMenus : public hudwidgets::WidgetTest {
 protected:
  void SetUp() override {
    // The base fixture comes first, and the module resets follow so that no list, dialog or state
    // request carries over from an earlier test.
    WidgetTest::SetUp();
    GAME_StateModuleReset();
    SCREEN_ModuleReset();
    SCRNGAME_ModuleReset();
    SCRNACTIONS_ModuleReset();
    HUD_DialogReset();
    HUD_CloseDialog(1);
    CONTROLLER_SetEnabledMask(0x200);
    FADE_Reset();
    // Only the texts these tests compare or draw. For the fourth prize 149 and 157 suffice, since
    // 150 and 156 belong to levels 3 and 22.
    Texts({{451, "First?"}, {452, "Second?"}, {549, "Yes"}, {310, "No"}, {274, "Prize"}, {1088, "\x91\x09Win %s and %s"},
           {149, "Helmet"}, {157, "Boots"}, {457, "Prize: %s"}, {458, "--"}, {362, "Levels"}},
          {});
  }
  void TearDown() override {
    // Presses are stored apart for each input argument, and Frame uses both 0x6B10 and 1, so both
    // are cleared before the next test.
    CONTROLLER_SetPressed(0x6B10, 0);
    CONTROLLER_SetPressed(1, 0);
    HUD_CloseDialog(1);
    WidgetTest::TearDown();
  }
  // Reads the requested state from a copy of the machine's record; the tests expect 0 after a
  // reset, meaning no request.
  static int32_t Requested() {
    GameStateMachine m;
    GAME_GetStateRecord(&m);
    return m.requested;
  }
  // One menu frame: the dialog reads the pad, then the screen.
  static void Frame(void (*update)(), uint32_t pressed = 0, uint32_t mask = 0x6B10) {
    // The dialog gets the press before the screen updates, so an answer takes effect within the
    // same frame.
    HUD_DialogUpdate(pressed);
    CONTROLLER_SetPressed(mask, pressed);
    update();
  }
};

TEST_F(ActionMenus, NoKeepsTheMenuOpenYesRunsTheActionAndReturnsToPlay) {
  struct Case {
    int32_t screen;
    void (*update)();
    uint32_t row;
  };
  // Screen 17 covers the first action and the other two cover the second, which is why the asked
  // action should be row + 1.
  for (const Case c : {Case{ACTIONS17_SCREEN, SCRNACTIONS17_Update, 0}, Case{ACTIONS22_SCREEN, SCRNACTIONS22_Update, 1},
                       Case{ACTIONS24_SCREEN, SCRNACTIONS24_Update, 1}}) {
    SCOPED_TRACE(c.screen);
    // The previous case ended with play requested, which would break the check below that no
    // leaves the request at 0.
    GAME_StateModuleReset();
    MenuList* list = SCRNACTIONS_List(c.screen);
    ASSERT_NE(list, nullptr);
    list->selected = int32_t(c.row);
    Frame(c.update, kCross);
    ASSERT_TRUE(HUD_DialogActive());
    EXPECT_EQ(HUD_DialogKind(), HUD_DIALOG_YES_NO);
    EXPECT_EQ(SCRNACTIONS_Asked(c.screen), c.row + 1);
    // TRIANGLE answers no. The menu must not take the same press as its own cancel key, or play
    // would be requested.
    Frame(c.update), Frame(c.update, kTriangle), Frame(c.update);
    EXPECT_FALSE(HUD_DialogActive());
    EXPECT_EQ(Requested(), 0) << "no keeps the menu";
    // Asked again and answered yes.
    Frame(c.update, kCross);
    ASSERT_TRUE(HUD_DialogActive());
    // Five frames without input show that the question's timer is renewed; it is set to 2 each
    // time.
    for (int i = 0; i < 5; ++i) Frame(c.update);
    EXPECT_TRUE(HUD_DialogActive()) << "an unanswered question stays up";
    EXPECT_EQ(Requested(), 0);
    // SQUARE answers yes.
    Frame(c.update, kSquare), Frame(c.update);
    EXPECT_FALSE(HUD_DialogActive());
    EXPECT_EQ(Requested(), GAME_STATE_PLAY);
  }
}

TEST_F(ActionMenus, SecondActionOfScreen22ClearsTheChallengeMark) {
  // The flag is set first so that the test can tell an action that clears it from one that leaves
  // it alone.
  CHALLENGE_SetFlag(1);
  ASSERT_NE(GS_GetFlag(kChallengeFlag, 0x80), 0);
  SCRNACTIONS_List(ACTIONS22_SCREEN)->selected = 0;
  // One ask and one yes: CROSS opens the question, an idle frame passes, and SQUARE runs the
  // action.
  Frame(SCRNACTIONS22_Update, kCross), Frame(SCRNACTIONS22_Update), Frame(SCRNACTIONS22_Update, kSquare);
  EXPECT_NE(GS_GetFlag(kChallengeFlag, 0x80), 0) << "the first action keeps it";
  GAME_StateModuleReset();
  SCRNACTIONS_List(ACTIONS22_SCREEN)->selected = 1;
  Frame(SCRNACTIONS22_Update, kCross), Frame(SCRNACTIONS22_Update), Frame(SCRNACTIONS22_Update, kSquare);
  EXPECT_EQ(GS_GetFlag(kChallengeFlag, 0x80), 0);
}

TEST_F(ActionMenus, GameMenuItemSetsTheReturnScreenAndStartLeaves) {
  EXPECT_EQ(SCRNACTIONS_List(ACTIONS17_SCREEN)->count, 2u);
  for (const int32_t screen : {ACTIONS22_SCREEN, ACTIONS24_SCREEN}) {
    SCOPED_TRACE(screen);
    SCREEN_ModuleReset();
    SCRNGAME_ModuleReset();
    // The menu stores SCREEN_Current() as the return screen, so the screen has to be really
    // entered here; calling its update alone would not set that.
    SCREEN_EnterMenuMode(screen);
    ASSERT_EQ(SCREEN_Current(), screen);
    MenuList* list = SCRNACTIONS_List(screen);
    ASSERT_EQ(list->count, 3u);
    // Row 2 is the way to the game menu, which only the three-row menus have. It opens no
    // question.
    list->selected = 2;
    Frame(screen == ACTIONS22_SCREEN ? SCRNACTIONS22_Update : SCRNACTIONS24_Update, kCross);
    EXPECT_FALSE(HUD_DialogActive());
    EXPECT_EQ(SCREEN_Pending(), GAMEMENU_SCREEN);
    EXPECT_EQ(SCRNGAME_State().returnScreen, screen);
  }
  // Clears earlier requests, so the play request below can only come from START.
  GAME_StateModuleReset();
  Frame(SCRNACTIONS17_Update, kStart);
  EXPECT_EQ(Requested(), GAME_STATE_PLAY);
}

TEST_F(ActionMenus, ChallengeSelectBeforeAnyWin) {
  static_assert(GAME_LEVEL_NUMBER == 6, "the prize texts below are the level-6 pair's");
  SCRNCHALSELECT_Enter();
  MenuList* list = SCRNCHALSELECT_List();
  ASSERT_EQ(list->count, 4u);
  EXPECT_TRUE(list->items[0]->enabled);
  // With no wins the chain of unlocking stops at the first challenge.
  for (uint32_t n = 1; n < 4; ++n) EXPECT_FALSE(list->items[n]->enabled) << n;
  // The prize text sits in values[2], which Enter fills as value number 3.
  auto prize = [&](uint32_t n) { return std::string(reinterpret_cast<const char*>(uintptr_t(list->items[n]->values[2]))); };
  EXPECT_EQ(prize(0), "???");
  EXPECT_EQ(prize(1), "Prize " + std::to_string(CHALLENGE_GetPrize(1, CHALLENGE_THIS_LEVEL, -1)));
  EXPECT_EQ(prize(3), "Win Helmet and Boots");
  EXPECT_EQ(list->items[0]->cells[0].text, CHALLENGE_GetNameTextId(0, CHALLENGE_THIS_LEVEL));
  // Down cannot reach the closed challenges; CROSS picks the first.
  Frame(SCRNCHALSELECT_Update, kDown);
  EXPECT_EQ(list->selected, 0);
  Frame(SCRNCHALSELECT_Update, kCross);
  EXPECT_EQ(SCRNCHALSELECT_Selected(), 0);
  EXPECT_EQ(Requested(), GAME_STATE_PLAY);
  // The first challenge was picked just above, so both keys also have to replace an existing
  // choice with none.
  for (const uint32_t key : {kStart, kTriangle}) {
    GAME_StateModuleReset();
    Frame(SCRNCHALSELECT_Update, key);
    EXPECT_EQ(SCRNCHALSELECT_Selected(), SCRNCHALSELECT_NONE) << key;
    EXPECT_EQ(Requested(), GAME_STATE_PLAY);
  }
  SCRNCHALSELECT_Exit();
  EXPECT_EQ(FADE_ScreenFader()->alpha, 255) << "the exit starts the held fade";
  EXPECT_EQ(FADE_ScreenFader()->hold, 3);
}

TEST_F(ActionMenus, ChallengeSelectAfterTheFirstWin) {
  GS_SetFlag(kWinsFlag6, 1, 0x03);  // challenge 0 won once
  SCRNCHALSELECT_Enter();
  MenuList* list = SCRNCHALSELECT_List();
  EXPECT_TRUE(list->items[1]->enabled);
  EXPECT_FALSE(list->items[2]->enabled);
  const std::string first = reinterpret_cast<const char*>(uintptr_t(list->items[0]->values[2]));
  EXPECT_EQ(first, "Prize " + std::to_string(CHALLENGE_GetPrize(0, CHALLENGE_THIS_LEVEL, -1)));
  Frame(SCRNCHALSELECT_Update, kDown), Frame(SCRNCHALSELECT_Update, kCross);
  EXPECT_EQ(SCRNCHALSELECT_Selected(), 1);
  // Nothing is checked after this call; it runs the drawing code once with a selected row and
  // filled texts.
  SCRNCHALSELECT_Draw();
}

TEST_F(ActionMenus, RecordsAsMinutesAndSeconds) {
  struct Case {
    uint32_t frames;
    const char* text;
  };
  // The last case is 21899 frames: divided by 30 that is 729 whole seconds, or 12 minutes and 9
  // seconds, with the 29 spare frames dropped.
  for (const Case c : {Case{30 * 65, " 1 : 05"}, Case{29, " 0 : 00"}, Case{30 * 60 * 12 + 30 * 9 + 29, "12 : 09"}}) {
    char out[32];
    SCRNCHALSELECT_FormatRecord(c.frames, out, sizeof out);
    EXPECT_STREQ(out, c.text) << c.frames;
  }
}

TEST_F(ActionMenus, LevelSelectListsFinishedLevelsButNeverTheCurrentOne) {
  // Level 3 is finished but also current, and level 11 is finished but has no table entry, so each
  // tests a different reason for being left out.
  for (const uint32_t level : {1u, 3u, 5u, 11u, 22u}) GS_SetLevelDone(level, 1);
  block_->currentLevel = 3;
  SCRNLEVELS_Enter();
  MenuList* list = SCRNLEVELS_List();
  std::vector<int32_t> levels;
  for (uint32_t i = 0; i < list->count; ++i) levels.push_back(list->items[i]->values[0]);
  EXPECT_EQ(levels, (std::vector<int32_t>{1, 5, 22})) << "level 11 is not in the table";
  EXPECT_STREQ(reinterpret_cast<const char*>(uintptr_t(list->items[2]->cells[0].text)), "Skyboard 1 - lev 22");
  list->selected = 1;
  // Level select reads its input with argument 1, unlike the other screens, so the press has to be
  // stored under 1.
  Frame(SCRNLEVELS_Update, kCross, 1);
  // Row 1 holds level 5, which shows that the row's value is used and not its index.
  EXPECT_EQ(GS_GetDestinationLevel(), 5);
  SCRNLEVELS_Draw();
}

}  // namespace
