// test-labels: gearscreens menus
// The weapons screen: the cursor's walk over the grid with its short third row, what CROSS, SQUARE
// and CIRCLE do with owned, missing and withheld weapons, the name and mod icons of the cursor
// weapon, the model it looks up in the level; quick-select setup's model of weapon 4; and the
// companion challenge list from the challenge layer's answers.
#include "HUD/weaponsscreen.h"

#include "CORE/Player/weapon.h"
#include "CORE/game_state.h"
#include "ENGINE/moby.h"
#include "HUD/menulist.h"
#include "HUD/quickselect.h"
#include "HUD/vendor_test_support.h"

namespace {

constexpr uint32_t kUp = 0x10, kRight = 0x20, kDown = 0x40, kLeft = 0x80, kCross = 0x4000, kSquare = 0x8000,
                   kCircle = 0x2000;

// Each test gets freshly reset weapons and quick-select modules on top of the vendor fixture.
// Button presses go through the controller state rather than straight into the screen.
class WeaponsScreen : public vendortest::VendorScreenTest {
 protected:
  // The base set-up runs first, then the modules are reset. The cursor and the equipped mark
  // outlive a visit to the screen, so without the reset a test would start where the previous one
  // stopped.
  void SetUp() override {
    VendorScreenTest::SetUp();
    SCRNWEAPONS_ModuleReset();
    QUICKSELECT_ModuleReset();
  }
  // A test's PreviewLevel is a local whose address was handed to MOBY_SetLevel, so the pointer is
  // dropped here before the base tears down and before another test runs.
  void TearDown() override {
    MOBY_SetLevel(nullptr);
    VendorScreenTest::TearDown();
  }
  // One press lasts exactly one update: the bits are set, the screen runs once, and the bits are
  // cleared so that the next call starts with nothing held.
  static void Press(uint32_t bits) {
    CONTROLLER_SetPressed(0x6B10, bits);
    SCRNWEAPONS_Update();
    CONTROLLER_SetPressed(0x6B10, 0);
  }
  // Returns a reference to the live record, so tests change ownership, level and mods in place.
  // The pointer is not checked, so the id must be one that has a record.
  static WeaponInfo& W(int32_t id) { return *WEAPON_GetInfo(uint32_t(id), -1); }
};

// The third row has only columns 0 to 2, so vertical moves from columns 3 and 4 must be remapped.
// Going down from row 1 both land on column 2, while going up from row 0 they land on columns 1
// and 2.
TEST_F(WeaponsScreen, TheCursorWalksTheGridAndItsShortThirdRow) {
  struct Case {
    int32_t row, column;
    uint32_t button;
    int32_t toRow, toColumn;
  };
  const Case cases[] = {
      {1, 4, kDown, 2, 2},  {0, 3, kUp, 2, 1},    {2, 2, kRight, 2, 0}, {2, 0, kLeft, 2, 2},
      {1, 3, kDown, 2, 2},  {0, 3, kDown, 1, 3},  {2, 1, kDown, 0, 1},  {0, 4, kRight, 0, 0},
      {0, 0, kUp, 2, 0},    {0, 0, kLeft, 0, 4},  {0, 4, kUp, 2, 2},    {1, 2, kRight, 1, 3},
  };
  SCRNWEAPONS_Enter();
  for (const Case& c : cases) {
    SCRNWEAPONS_SetCursor(c.row, c.column);
    // Emptied before each press, so the comparison below proves that a move plays cue 8 once and
    // nothing else.
    hudwidgets::Cues().clear();
    Press(c.button);
    EXPECT_EQ(SCRNWEAPONS_State().row, c.toRow) << c.row << "," << c.column << " button " << c.button;
    EXPECT_EQ(SCRNWEAPONS_State().column, c.toColumn) << c.row << "," << c.column << " button " << c.button;
    EXPECT_EQ(hudwidgets::Cues(), std::vector<int32_t>{8});
  }
  // Row 2 ends at column 2, so column 3 is the first empty cell and answers 0.
  EXPECT_EQ(SCRNWEAPONS_GridWeapon(2, 3), 0);
  EXPECT_EQ(SCRNWEAPONS_GridWeapon(1, 1), 12);
}

TEST_F(WeaponsScreen, CrossAndSquareTakeOnlyAnOwnedWeaponThatIsNotWithheld) {
  SCRNWEAPONS_Enter();
  SCRNWEAPONS_SetCursor(0, 1);  // weapon 4
  // Starting from 0 makes the later check meaningful: a refused CROSS must leave the value as it
  // was.
  SCREEN_SetWeaponOnLeave(0);
  // The owned field is more than a yes or no: 0 and 2 are both refused, and only 1, set further
  // down, lets the weapon be taken.
  for (int32_t owned : {0, 2}) {
    W(4).owned = owned;
    hudwidgets::Cues().clear();
    Press(kCross);
    Press(kSquare);
    EXPECT_TRUE(hudwidgets::Cues().empty()) << "owned state " << owned;
    EXPECT_EQ(SCREEN_WeaponOnLeave(), 0);
    EXPECT_EQ(SCRNWEAPONS_State().equippedRow, -1);
    EXPECT_EQ(SCRNWEAPONS_State().infoBox, 0);
  }
  W(4).owned = 1;
  hudwidgets::Cues().clear();
  Press(kCross);
  EXPECT_EQ(SCREEN_WeaponOnLeave(), 4);
  EXPECT_EQ(SCRNWEAPONS_State().equippedRow, 0);
  EXPECT_EQ(SCRNWEAPONS_State().equippedColumn, 1);
  Press(kSquare);
  EXPECT_EQ(SCRNWEAPONS_State().infoBox, 1);
  // One cue comes from the accepted CROSS and one from SQUARE opening the description.
  EXPECT_EQ(hudwidgets::Cues(), (std::vector<int32_t>{1, 1}));
  // With the description up the d-pad stays put; CROSS still equips.
  Press(kRight);
  EXPECT_EQ(SCRNWEAPONS_State().column, 1);
  W(2).owned = 1;
  // The cursor is placed directly because the open description blocks the d-pad. The CROSS that
  // follows therefore shows that equipping still works with the box up.
  SCRNWEAPONS_SetCursor(0, 0);
  Press(kCross);
  EXPECT_EQ(SCREEN_WeaponOnLeave(), 2);
  // Entering again marks the weapon chosen before.
  SCRNWEAPONS_Enter();
  EXPECT_EQ(SCRNWEAPONS_State().equippedColumn, 0);
  EXPECT_EQ(SCRNWEAPONS_State().infoBox, 0);
}

TEST_F(WeaponsScreen, CircleOpensTheSetupThatReturnsHere) {
  SCRNWEAPONS_Enter();
  Press(kCircle);
  // CIRCLE only requests screen 10, so the test reads the pending screen and the return screen
  // stored for the setup.
  EXPECT_EQ(SCREEN_Pending(), 10);
  EXPECT_EQ(QUICKSELECT_SetupState().returnScreen, 4);
}

TEST_F(WeaponsScreen, NameFromLevelFourSmallerInTheLevelColourAndModsNotInstalledFaded) {
  W(4).owned = 1;
  // Level 3 is the last with the plain white, full-size name and level 4 the first with the
  // smaller coloured one, so the two cases pin the boundary.
  for (auto [level, scale, colour] : {std::tuple{0, 1.0f, 0xFFFFFFFFu}, {3, 1.0f, 0xFFFFFFFFu}, {4, 0.75f, 0xFFFFFF89u}}) {
    W(4).level = level;
    const WeaponNameStyle s = SCRNWEAPONS_NameStyle(4);
    EXPECT_FLOAT_EQ(s.scale, scale) << level;
    EXPECT_EQ(s.colour, colour) << level;
  }
  // Looks for the first grid weapon with a mod in slot 0 instead of fixing an id. A found weapon
  // ends both loops, since each tests withMod.
  int32_t withMod = 0;
  for (int32_t row = 0; row < 3 && !withMod; ++row)
    for (int32_t column = 0; column < 5 && !withMod; ++column)
      if (const int32_t w = SCRNWEAPONS_GridWeapon(row, column); w && WEAPON_GetSlotModId(w, 0)) withMod = w;
  ASSERT_NE(withMod, 0) << "a grid weapon with a mod in slot 0";
  W(withMod).modInstalled[0] = 0;
  const uint32_t faded = SCRNWEAPONS_ModIconColour(withMod, 0);
  ASSERT_NE(faded, 0u);
  // The alpha is masked with 0x33, not multiplied: a mod colour with alpha 0xFF gives 0x33.
  EXPECT_EQ(faded >> 24, 0x33u & (WEAPON_GetMod(uint32_t(WEAPON_GetSlotModId(withMod, 0)))->colour >> 24));
  W(withMod).modInstalled[0] = 1;
  EXPECT_EQ(SCRNWEAPONS_ModIconColour(withMod, 0), WEAPON_GetMod(uint32_t(WEAPON_GetSlotModId(withMod, 0)))->colour);
  W(withMod).mods[1] = nullptr;
  EXPECT_EQ(SCRNWEAPONS_ModIconColour(withMod, 1), 0u) << "a slot with no mod shows no icon";
}

// A level of one moby type with two forms, and one placed moby of it.
struct PreviewLevel {
  // The level points into this object's own members, so it must not be copied and must outlive
  // each lookup made through it. The wanted form sits second, behind one with another name, so a
  // search that just took the first form would fail.
  MobyForm forms[2]{};
  MobyType type{};
  Moby moby{};
  MobyLevel level{};
  PreviewLevel(Signature typeName, Signature second, Signature uid) {
    forms[0].name = 0x1111u, forms[1].name = second;
    type.forms = forms;
    type.formCount = 2;
    type.name = typeName;
    moby.type = &type;
    moby.uid = uid;
    moby.flags = MOBY_FLAG_ACTIVE;
    level.types = &type, level.typeCount = 1;
    level.mobys = &moby, level.mobyCount = 1;
    MOBY_SetLevel(&level);
  }
};

TEST_F(WeaponsScreen, TheModelIsTheLevelsFormOfTheWeaponsRecordOrNone) {
  const WeaponLevel* record = WEAPON_GetLevelInfo(4, -1);
  ASSERT_NE(record, nullptr);
  // The preview pair of the record wins when its class is non-zero; otherwise the weapon's own
  // moby class and form are expected.
  const Signature type = record->previewClass ? record->previewClass : record->mobyClass;
  const Signature form = record->previewClass ? record->previewForm : record->mobyForm;
  W(4).owned = 1;
  SCRNWEAPONS_SetCursor(0, 1);
  SCRNWEAPONS_RefreshPreview(0);
  EXPECT_EQ(SCRNWEAPONS_State().form, nullptr) << "no level loaded: no model";
  // The wanted type is recorded even though the lookup found no form.
  EXPECT_EQ(SCRNWEAPONS_State().previewType, type);
  PreviewLevel level(type, form, 0);
  SCRNWEAPONS_RefreshPreview(0);
  EXPECT_EQ(SCRNWEAPONS_State().form, &level.forms[1]);
  SCRNWEAPONS_Draw();  // a form without a model draws nothing of it, the rest is drawn
  // Losing ownership clears both the form and the type, although the level still holds them.
  W(4).owned = 0;
  SCRNWEAPONS_RefreshPreview(0);
  EXPECT_EQ(SCRNWEAPONS_State().form, nullptr);
  EXPECT_EQ(SCRNWEAPONS_State().previewType, 0u);
  EXPECT_FALSE(SCRNWEAPONS_FindForm(type + 1, form)) << "a type the level does not hold";
}

TEST_F(WeaponsScreen, SetupShowsWeaponFoursPlacedMobyWithTheRecordsForm) {
  const WeaponLevel* record = WEAPON_GetLevelInfo(4, -1);
  ASSERT_NE(record, nullptr);
  QUICKSELECT_SetupEnter();
  EXPECT_EQ(SCRNWEAPONS_SetupModel(), nullptr) << "nothing placed";
  {
    // The type is named 0x2222 and the record's class is given as the moby's uid, so the setup can
    // only find it through the placed moby, not by type name.
    PreviewLevel level(0x2222u, record->mobyForm, record->mobyClass);
    QUICKSELECT_SetupEnter();
    EXPECT_EQ(SCRNWEAPONS_SetupModel(), &level.forms[1]);
    QUICKSELECT_SetupDraw();
    level.moby.flags = 0;
    QUICKSELECT_SetupEnter();
    EXPECT_EQ(SCRNWEAPONS_SetupModel(), nullptr) << "a moby no longer active";
  }
  // The moby is found again, but its second form's name is off by one, so neither form matches.
  PreviewLevel other(0x2222u, record->mobyForm + 1, record->mobyClass);
  QUICKSELECT_SetupEnter();
  EXPECT_EQ(SCRNWEAPONS_SetupModel(), nullptr) << "the placed moby has no form of that name";
}

TEST_F(WeaponsScreen, ChallengeListFromTheLayersAnswers) {
  EXPECT_EQ(SCRNCHALLENGE_EntryCount(), 5) << "4 only on level 24";
  SCRNCHALLENGE_Enter();
  EXPECT_EQ(SCRNCHALLENGE_List()->count, 0u) << "no challenges offered";
  SCRNCHALLENGE_Exit();
  const int32_t ids[] = {3, 7};
  SCRNCHALLENGE_SetChallenges(ids, 2);
  SCRNCHALLENGE_Enter();
  // No entry counts as open or done: every entry of each challenge is listed, greyed, unselectable.
  const MenuList* list = SCRNCHALLENGE_List();
  ASSERT_EQ(list->count, 10u);
  for (uint32_t i = 0; i < list->count; ++i) {
    const MenuListItem* item = list->items[i];
    // Entries are grouped by challenge, five each: item 7 belongs to ids[1], which is 7, and is
    // its entry 2.
    EXPECT_EQ(item->values[1], ids[i / 5]) << i;
    EXPECT_EQ(item->values[0], int32_t(i % 5)) << i;
    EXPECT_EQ(item->values[2], 0) << i;
    EXPECT_EQ(item->cells[0].normalColour, 0xFF808080u) << i;
  }
  hudwidgets::Cues().clear();
  // Pressed by hand because the fixture's Press runs the weapons screen's update, not this one's.
  CONTROLLER_SetPressed(0x6B10, kCross);
  SCRNCHALLENGE_Update();
  CONTROLLER_SetPressed(0x6B10, 0);
  EXPECT_TRUE(hudwidgets::Cues().empty()) << "nothing to start";
  SCRNCHALLENGE_Draw();
  SCRNCHALLENGE_Exit();
}

}  // namespace
