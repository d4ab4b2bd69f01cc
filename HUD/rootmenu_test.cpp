// test-labels: pausemenu menus
// The pause menu's spine: the root and help menus' item tables and what they lead to, the items
// another character cannot pick, where START opens the root menu, the help topics already met, the
// armor set named in its topic, the moves list, the missions list and the movie-resume screen.
#include "HUD/rootmenu.h"

#include "CORE/Player/armor.h"
#include "CORE/Player/player.h"
#include "CORE/game_state.h"
#include "CORE/gamestate_accessors.h"
#include "CORE/missions.h"
#include "ENGINE/controller.h"
#include "HUD/dialog.h"
#include "HUD/gamemenu.h"
#include "HUD/helpbox.h"
#include "HUD/hud_widget_fixture.h"
#include "HUD/hudmap.h"
#include "HUD/hudmap_test_disc.h"
#include "HUD/screen.h"
#include "SHARED/IO/test_disc.h"

namespace {

// The same button bits as in rootmenu.cpp, whose constants are local to that file.
constexpr uint32_t kStart = 0x8, kTriangle = 0x1000, kCross = 0x4000, kDown = 0x40;

class PauseMenu : public hudwidgets::WidgetTest {
 protected:
  // Resets the modules these tests read, and puts the hero in state 0, where all root items are
  // open. The root and help lists are not rebuilt, so their selection and enabled marks carry over
  // from test to test; a test that depends on them sets them itself.
  void SetUp() override {
    WidgetTest::SetUp();
    GAME_StateModuleReset();
    SCREEN_ModuleReset();
    HUDMAP_ModuleReset();
    MISSION_Reset();
    CONTROLLER_SetEnabledMask(0x200);
    heroObject.state = 0;
  }
  // Releases the buttons, since SetUp does not, and a press left behind would reach the next
  // test's updates. The base fixture is torn down last, in the reverse of SetUp.
  void TearDown() override {
    CONTROLLER_SetPressed(0x6B10, 0);
    HUDMAP_ModuleReset();
    WidgetTest::TearDown();
  }
  // The bits stay pressed until the next call, so one press can serve several updates.
  static void Press(uint32_t bits) { CONTROLLER_SetPressed(0x6B10, bits); }
  // The state asked for last, or 0 when none was asked for since the reset.
  static int32_t Requested() {
    GameStateMachine m;
    GAME_GetStateRecord(&m);
    return m.requested;
  }
  // Undoes the cast of LiteralText. Use it only on items added as literals, as in the moves and
  // topics lists; in the others the field is a text id, not an address.
  static const char* Text(const MenuListItem* item) { return reinterpret_cast<const char*>(uintptr_t(item->cells[0].text)); }
};

TEST_F(PauseMenu, RootAndHelpMenusHoldTheirItemTables) {
  struct Row {
    int32_t text, element, rect, itemElement, target;
  };
  // The tables are written out again here, so a change to an item in rootmenu.cpp has to be made
  // in both places.
  const Row root[] = {{365, 781, 246, 788, 2}, {221, 782, 247, 789, 4},  {222, 783, 248, 790, 5},
                      {223, 784, 249, 791, 12}, {225, 785, 250, 792, 26}, {226, 786, 251, 793, 6},
                      {227, 787, 252, 794, 29}};
  const Row help[] = {{482, 890, 438, 893, 27}, {483, 891, 439, 894, 13}, {484, 892, 440, 895, 28}};
  // Both menus go through the same checks, each with its own row count and text scale.
  for (auto [list, rows, count, scale] : {std::tuple{ROOTMENU_List(), root, 7u, 0.9f}, {HELPMENU_List(), help, 3u, 1.0f}}) {
    ASSERT_EQ(list->count, count);
    EXPECT_EQ(list->flags & MENULIST_SCROLLING, 0u) << "fixed layout";
    EXPECT_FLOAT_EQ(list->textScale, scale);
    EXPECT_EQ(list->elementColour, 0xFF09A5D0u);
    EXPECT_EQ(list->selectedTextColour, 0xFFFFFFFFu);
    for (uint32_t i = 0; i < count; ++i) {
      const MenuListItem* item = list->items[i];
      EXPECT_EQ(item->cells[0].text, rows[i].text) << i;
      EXPECT_EQ(item->cells[0].element, rows[i].element) << i;
      EXPECT_EQ(item->cells[0].rectElement, rows[i].rect) << i;
      EXPECT_EQ(item->element, rows[i].itemElement) << i;
      EXPECT_EQ(item->values[0], rows[i].target) << i;
    }
  }
}

TEST_F(PauseMenu, AnotherCharacterCannotPickWeaponsGadgetsArmorOrHelp) {
  // 33 and 57 are the two states that close the items. 58 shows that they are single values and
  // not the start of a range.
  for (auto [state, own] : {std::pair{0, true}, {33, false}, {57, false}, {58, true}}) {
    heroObject.state = state;
    ROOTMENU_Enter();
    // Rows 0, 5 and 6 must stay enabled in each of the states.
    for (uint32_t i = 0; i < 7; ++i)
      EXPECT_EQ(ROOTMENU_List()->items[i]->enabled, (i >= 1 && i <= 4) ? own : true) << "state " << state << " item " << i;
  }
  // A disabled item takes no CROSS; an enabled one opens its screen.
  heroObject.state = 33;
  ROOTMENU_Enter();
  // Row 1 leads to screen 4 and is one of the rows closed in state 33, so CROSS must leave both
  // the screen and the state requests at 0.
  MENULIST_Select(ROOTMENU_List(), 1);
  Press(kCross);
  ROOTMENU_Update();
  EXPECT_EQ(SCREEN_Pending(), 0);
  EXPECT_EQ(Requested(), 0);
  heroObject.state = 0;
  ROOTMENU_Enter();
  // Emptied so that only the sounds of the next update are compared. CROSS is still down from
  // above, and the same row now opens: confirm (1) comes before screen open (6).
  hudwidgets::Cues().clear();
  ROOTMENU_Update();
  EXPECT_EQ(SCREEN_Pending(), 4);
  EXPECT_EQ(hudwidgets::Cues(), (std::vector<int32_t>{1, 6}));
}

TEST_F(PauseMenu, CloseAndBackButtons) {
  struct Case {
    void (*update)();
    uint32_t button;
    int32_t state, screen;
  };
  // After the reset there is no earlier screen, so TRIANGLE in the topics falls through to play.
  // The help menu's TRIANGLE asks for screen 3 directly and leaves the state request at 0.
  const Case cases[] = {{ROOTMENU_Update, kStart, GAME_STATE_PLAY, 0}, {ROOTMENU_Update, kTriangle, GAME_STATE_PLAY, 0},
                        {HELPMENU_Update, kStart, GAME_STATE_PLAY, 0}, {HELPMENU_Update, kTriangle, 0, 3},
                        {HELPTOPICS_Update, kTriangle, GAME_STATE_PLAY, 0}, {HELPMOVES_Update, kStart, GAME_STATE_PLAY, 0}};
  for (const Case& c : cases) {
    // Reset for each case, or a request from the case before would still be seen.
    GAME_StateModuleReset();
    SCREEN_ModuleReset();
    Press(c.button);
    c.update();
    EXPECT_EQ(Requested(), c.state) << c.button;
    EXPECT_EQ(SCREEN_Pending(), c.screen) << c.button;
  }
}

TEST_F(PauseMenu, StartOpensOnTheMapItemOnlyWithAMap) {
  MenuList* list = ROOTMENU_List();
  // Starts on row 5 so that a change to row 0 can be told from no change at all.
  MENULIST_Select(list, 5);
  ROOTMENU_PresetSelection();
  EXPECT_EQ(list->selected, 5) << "no map: the item selected last";

  TestDisc disc;
  ASSERT_TRUE(disc.Make({"ART/HUD/TEXTURES/MAPS"}));
  ASSERT_EQ(hudmaptest::LoadLevelMap(disc), "");
  ASSERT_TRUE(HUDMAP_IsActive());
  ROOTMENU_PresetSelection();
  EXPECT_EQ(list->selected, 0) << "the map item";
  HUDMAP_ModuleReset();
  EXPECT_TRUE(disc.Remove());
}

TEST_F(PauseMenu, HelpTopicsListTheTextsAlreadyShown) {
  // Titles are found at topic number + 1999, so 2002 belongs to -3, 2049 to -50, 2136 to -137 and
  // 2147 to -148. Topic 137 has a title here, which shows that it is left out by its number and
  // not for want of text.
  Texts({{2002, "Jump"}, {2049, "Swim"}, {2136, "Never"}, {2147, "Glide"}}, {{-50, "How to swim"}});
  HELPTOPICS_Enter();
  EXPECT_EQ(HELPTOPICS_List()->count, 0u) << "nothing met yet: the frame alone";
  // Draws with nothing selected, the path on which the selected text is an empty string.
  HELPTOPICS_Draw();
  // Each entry locks an image, so the screen is left before it is entered again.
  HELPTOPICS_Exit();
  // Marked out of order on purpose for the check below: the list order comes from the topic
  // numbers, highest first, and not from the order of meeting them.
  for (int32_t id : {-3, -50, -137, -148, -2}) HUD_MarkHelpShown(id);
  HELPTOPICS_Enter();
  MenuList* list = HELPTOPICS_List();
  ASSERT_EQ(list->count, 3u) << "137 is never listed, 2 is outside the topics";
  const std::pair<int32_t, const char*> expected[] = {{-148, "Glide"}, {-50, "Swim"}, {-3, "Jump"}};
  for (uint32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(list->items[i]->values[0], expected[i].first);
    EXPECT_STREQ(Text(list->items[i]), expected[i].second);
    EXPECT_TRUE(list->items[i]->cells[0].literal);
  }
  MENULIST_Select(list, 1);
  EXPECT_STREQ(HELPTOPICS_SelectedText(), "How to swim");
  HELPTOPICS_Draw();
  HELPTOPICS_Exit();
}

TEST_F(PauseMenu, TheArmorTopicNamesTheSetOfItsFlag) {
  // The name's text id is read from the set itself, so the test does not depend on its value.
  const ArmorSetInfo* set = ARMOR_GetSetInfo(2);
  ASSERT_NE(set, nullptr);
  // 2135 is the title of topic 136. The body has a %d and a second %s that get no argument, to
  // show what one name argument leaves as it is.
  Texts({{2135, "Armor"}, {set->nameText, "Tyhrranoid"}}, {{-136, "The %s set, %d pieces %s"}});
  HUD_MarkHelpShown(-136);
  HELPTOPICS_Enter();
  ASSERT_EQ(HELPTOPICS_List()->count, 1u);
  GS_SetFlag(182, 2, 0xFF);
  EXPECT_STREQ(HELPTOPICS_SelectedText(), "The Tyhrranoid set, %d pieces %s") << "only the text conversion is filled";
  // No set answers to 250, so the lookup gives null and the text comes back unformatted.
  GS_SetFlag(182, 250, 0xFF);
  EXPECT_STREQ(HELPTOPICS_SelectedText(), "The %s set, %d pieces %s") << "no such set: unformatted";
  HELPTOPICS_Exit();
}

TEST_F(PauseMenu, MovesListTheThirteenMovesWithDescriptionAndPicture) {
  std::map<int32_t, std::string> texts;
  // Each name contains its own id, so a move listed in the wrong row fails the comparison.
  for (int32_t i = 3001; i <= 3013; ++i) texts[i] = "move " + std::to_string(i);
  Texts(texts, {});
  HELPMOVES_Enter();
  MenuList* list = HELPMOVES_List();
  ASSERT_EQ(list->count, 13u);
  EXPECT_NE(list->flags & MENULIST_SCROLLING, 0u);
  for (uint32_t n = 0; n < 13; ++n) {
    const int32_t i = 3001 + int32_t(n);
    EXPECT_STREQ(Text(list->items[n]), texts[i].c_str());
    EXPECT_EQ(list->items[n]->values[0], i + 15);
    EXPECT_EQ(list->items[n]->values[1], i - 3000);
  }
  // Moves from row 0 to row 1, so the draw below runs with the second move's description and
  // picture 2.
  Press(kDown);
  HELPMOVES_Update();
  EXPECT_EQ(list->selected, 1);
  HELPMOVES_Draw();
  HELPMOVES_Exit();
}

TEST_F(PauseMenu, MissionsListInReverseWithTheCompletedMarked) {
  std::vector<MissionRecord*> records;
  // Takes the first four main missions of the real table, starting from row 1. The asserted count
  // makes sure there were enough.
  for (uint32_t row = 1; row < MISSION_ROW_COUNT && records.size() < 4; ++row) {
    MissionRow r = MISSION_GetRow(row);
    for (uint32_t i = 0; i < r.count && records.size() < 4; ++i)
      if (r.records[i].kind == MISSION_MAIN) records.push_back(&r.records[i]);
  }
  ASSERT_EQ(records.size(), 4u);
  // Only the third is completed. The missions not touched here stay as MISSION_Reset left them and
  // do not appear in the list.
  for (uint32_t i = 0; i < 4; ++i) records[i]->state = i == 2 ? MISSION_COMPLETED : MISSION_ACTIVE;
  // Four pointers of four bytes. The number is only compared with the buffer size; the records
  // themselves come from MISSION_GetList.
  MISSIONS_FillList(16);
  MenuList* list = MISSIONS_List();
  MissionRecord* const* buffer = MISSIONS_Buffer();
  ASSERT_EQ(list->count, 4u);
  for (uint32_t n = 0; n < 4; ++n) {
    // Row n shows buffer entry 3 - n: row 0 the last record gathered, row 3 the first.
    const MissionRecord* m = buffer[3 - n];
    EXPECT_EQ(list->items[n]->values[1], int32_t(3 - n));
    EXPECT_EQ(list->items[n]->cells[0].text, int32_t(m->titleText));
    EXPECT_EQ(list->items[n]->values[0], int32_t(m->descriptionText));
    EXPECT_EQ(list->items[n]->cells[0].sprite, m->state == MISSION_COMPLETED ? 14 : 0);
  }
  EXPECT_EQ(list->items[0]->cells[0].sprite, 14) << "the completed one sorts last, so shows first";

  // The two sides of the limit: 8192 is refused although only four missions are active, and 8191
  // fills the list again.
  MISSIONS_FillList(8192);
  EXPECT_EQ(MISSIONS_List()->count, 0u) << "more pointers than the buffer holds: an empty list";
  MISSIONS_FillList(8191);
  EXPECT_EQ(MISSIONS_List()->count, 4u);
}

TEST_F(PauseMenu, MissionBannersByLevelRow) {
  // Rows 0 and 11 lie just outside the table on either side and must give 0.
  const int32_t banners[] = {0, 8, 10, 5, 7, 4, 6, 1, 3, 2, 9, 0};
  for (uint32_t row = 0; row < 12; ++row) EXPECT_EQ(MISSIONS_BannerOf(row), banners[row]) << row;
}

TEST_F(PauseMenu, MovieResumeWaitsOnItsNoticeUntilTheMovieIsReady) {
  Texts({{528, "Please wait"}}, {});
  // No movie was started here, so what gets saved is the state of an idle player. The flag goes up
  // all the same.
  SCREEN_MovieInterrupt();
  EXPECT_EQ(SCREEN_Flag(), 1);
  for (int frame = 0; frame < 3; ++frame) {
    // Each update shows the notice again and must not ask for a state while the movie is not
    // ready.
    MOVIERESUME_Update();
    EXPECT_TRUE(HUD_DialogActive()) << frame;
    EXPECT_EQ(Requested(), 0) << frame;
  }
  // Called by hand in place of the player. The next update then asks for play and lowers the flag.
  SCREEN_MovieReady(nullptr);
  MOVIERESUME_Update();
  EXPECT_EQ(Requested(), GAME_STATE_PLAY);
  EXPECT_EQ(SCREEN_Flag(), 0);
  // Clears the dialog state so that it does not reach later tests.
  HUD_DialogReset();
}

}  // namespace

namespace {

TEST(PauseMenuScreens, TheManagerRunsThePauseMenuScreens) {
  struct Case {
    int32_t id;
    void (*enter)();
    void (*update)();
  };
  // The expected functions by screen number. Screens 6, 34, 37 and 38 are not part of rootmenu.cpp
  // but are registered with the same manager.
  const Case cases[] = {{26, HELPMENU_Enter, HELPMENU_Update},   {13, HELPCONTROLS_Enter, HELPCONTROLS_Update},
                        {28, HELPMOVES_Enter, HELPMOVES_Update}, {27, HELPTOPICS_Enter, HELPTOPICS_Update},
                        {15, MISSIONS_Enter, MISSIONS_Update},   {35, MOVIERESUME_Enter, MOVIERESUME_Update},
                        {3, ROOTMENU_Enter, ROOTMENU_Update},    {6, SCRNGAME_Enter, SCRNGAME_Update},
                        {34, SCRNNOTIFY_Enter, SCRNNOTIFY_Update}, {37, SCRNMSGBOX_Enter, SCRNMSGBOX_Update},
                        {38, SCRNWAIT_Enter, SCRNWAIT_Update}};
  for (const Case& c : cases) {
    // SCREEN_SetOps returns the functions it replaces, so they are read by swapping in an empty
    // set and putting the old one back at once, before any check, which leaves the manager as it
    // was.
    const ScreenOps ops = SCREEN_SetOps(c.id, {});
    SCREEN_SetOps(c.id, ops);
    EXPECT_EQ(ops.enter, c.enter) << c.id;
    EXPECT_EQ(ops.update, c.update) << c.id;
    EXPECT_NE(ops.draw, nullptr) << c.id;
  }
}

}  // namespace
