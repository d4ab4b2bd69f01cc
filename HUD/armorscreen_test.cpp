// test-labels: gearscreens
// The armor grid and the armor-set list: the grid's bounds and scrolls, slides that leave the pad
// and R and L unread, putting a piece on and taking it off, the protection bar's percent, a list
// with every set locked, and a set equipped whole.
#include "HUD/armorscreen.h"

#include <cmath>

#include <gtest/gtest.h>

#include "CORE/Player/armor.h"
#include "CORE/gamestate_accessors.h"
#include "ENGINE/controller.h"
#include "HUD/hud_widget_fixture.h"
#include "HUD/screen.h"

namespace {

using hudwidgets::Cues;

constexpr uint32_t kMenu = 0x6B10, kUp = 0x10, kLeft = 0x80, kRight = 0x20, kCross = 0x4000, kR = 0x200;

// Opens the grid on a freshly reset module for each test, with no combination worn, so the cursor
// starts at row 0, column 3.
class ArmorGrid : public hudwidgets::WidgetTest {
 protected:
  void SetUp() override {
    WidgetTest::SetUp();
    SCREEN_ModuleReset();
    SCRNARMOR_ModuleReset();
    // 0x200 is the R bit that the row slide test holds down.
    CONTROLLER_SetEnabledMask(0x200);
    heroObject.armorCombo = 0;
    SCRNARMOR_Enter();
    // Drops any sounds made by entering, so tests count only their own.
    Cues().clear();
  }
  void TearDown() override {
    SCRNARMOR_Exit();
    // Buttons are cleared here so that held or pressed bits don't reach the next test.
    Held(0);
    CONTROLLER_SetPressed(kMenu, 0);
    WidgetTest::TearDown();
  }
  // Sets the held state, which lasts until it is changed, unlike the presses given to Frame.
  void Held(uint32_t bits) { CONTROLLER_GetPadState(kMenu)->buttons = bits; }
  // One update with the given presses. They are cleared right after, so a press counts for a
  // single frame.
  void Frame(uint32_t pressed = 0) {
    CONTROLLER_SetPressed(kMenu, pressed);
    SCRNARMOR_Update();
    CONTROLLER_SetPressed(kMenu, 0);
  }
  const ArmorScreenState& S() { return SCRNARMOR_State(); }
  // 299 is the element of row 0, so the expected centre comes from the layout and not from a fixed
  // number.
  float RowCentre(int32_t row) { return float(HUD_RectCenterY(ElementRect(299 + row))); }
};

TEST_F(ArmorGrid, EdgesChangeNothingAndScrollsTakeSixSmoothSteps) {
  ASSERT_EQ(S().column, 3);
  // Three presses bring column 3 to 0; the fourth, below, meets the edge.
  Frame(kLeft), Frame(kLeft), Frame(kLeft);
  ASSERT_EQ(S().column, 0);
  Frame(kLeft);
  EXPECT_EQ(S().column, 0);
  EXPECT_EQ(S().offset, 0);
  EXPECT_EQ(S().columnScroll, ARMOR_IDLE) << "column 0 offset 0: LEFT starts nothing";
  EXPECT_TRUE(Cues().empty()) << "column moves play nothing";

  for (int i = 0; i < 4; ++i) Frame(kRight);
  ASSERT_EQ(S().column, 4);
  // The cursor is at column 4 already, so this press scrolls and leaves the column alone.
  Frame(kRight);
  EXPECT_EQ(S().offset, 1);
  EXPECT_EQ(S().columnScroll, ARMOR_SCROLL_RIGHT);
  std::vector<int32_t> pixels;
  for (int i = 0; i < 6; ++i) {
    Frame(kRight | kUp);  // not read while the grid scrolls
    pixels.push_back(S().scrollPixels);
  }
  // Index 1 is the second of six steps, t = 2/6, where 45 * 0.259 is cut to 11.
  const float t2 = 2.0f / 6.0f;
  EXPECT_EQ(pixels[1], int32_t(45.0f * (3 * t2 * t2 - 2 * t2 * t2 * t2)));
  EXPECT_EQ(pixels[5], 45);
  EXPECT_EQ(S().columnScroll, ARMOR_IDLE);
  EXPECT_EQ(S().offset, 1) << "the pad was not read during the scroll";
  EXPECT_EQ(S().row, 0);
  Frame(kRight);
  // The press only starts the scroll; six empty frames carry it to its end.
  for (int i = 0; i < 6; ++i) Frame();
  ASSERT_EQ(S().offset, 2);
  EXPECT_EQ(S().scrollPixels, 90);
  Frame(kRight);
  EXPECT_EQ(S().columnScroll, ARMOR_IDLE) << "column 4 offset 2: RIGHT starts nothing";
  EXPECT_EQ(S().offset, 2);
  EXPECT_EQ(S().column + S().offset + 1, 7) << "the last piece";
  EXPECT_TRUE(Cues().empty());
}

TEST_F(ArmorGrid, RowSlideWrapsSmoothlyAndHoldsThePreviewStill) {
  Frame(kUp);
  EXPECT_EQ(S().row, 3) << "UP from row 0 wraps";
  EXPECT_EQ(Cues(), std::vector<int32_t>{HUD_CUE_NAV});
  const float from = RowCentre(0), to = RowCentre(3);
  // R is held from here to the end of the test, so an angle still at 0 after the slide proves it
  // was not read.
  Held(kR);
  Frame(kUp);
  const float t = 1.0f / 6.0f;
  EXPECT_FLOAT_EQ(S().cursorY, from + (to - from) * (3 * t * t - 2 * t * t * t));
  // With the frame above this makes six steps, the full length of the slide. UP is pressed in
  // each, and one that got through would change the row.
  for (int i = 0; i < 5; ++i) Frame(kUp);
  EXPECT_FLOAT_EQ(S().cursorY, to);
  EXPECT_EQ(S().row, 3) << "UP during the slide is not read";
  EXPECT_EQ(S().angle, 0.0f) << "nor is R";
  EXPECT_EQ(S().rowSlide, ARMOR_IDLE);
  Frame();
  EXPECT_NEAR(S().angle, 0.1f, 1e-6f) << "R turns the preview once the slide is done";
  // Forty more turns of 0.1 would reach about 4.1, past pi, so the limits below hold only if the
  // angle wraps to about -2.18.
  for (int i = 0; i < 40; ++i) Frame();
  EXPECT_LE(S().angle, 3.1416f);
  EXPECT_GE(S().angle, -3.1416f);
}

TEST_F(ArmorGrid, CrossPutsOnTakesOffAndRefusesLockedPieces) {
  // Row 0 is the helmet slot; the cursor is on piece 4.
  const int32_t slot = ARMOR_MapSlot(0), piece = S().column + S().offset + 1;
  Frame(kCross);
  EXPECT_EQ(Cues(), std::vector<int32_t>{HUD_CUE_WRONG}) << "a locked piece is refused";
  EXPECT_EQ(ARMOR_GetWornSet(slot), 0);
  // Setting all bits unlocks this piece for whichever slot the row maps to.
  block_->armorUnlock[piece - 1] = 0xFF;
  Cues().clear();
  Frame(kCross);
  EXPECT_EQ(ARMOR_GetWornSet(slot), piece);
  EXPECT_EQ(S().protection, int32_t(ARMOR_GetTotalProtection() * 100.0f));
  EXPECT_GT(S().protection, 0);
  // The same button on the same cell now finds the piece worn, so it equips 0.
  Frame(kCross);
  EXPECT_EQ(ARMOR_GetWornSet(slot), 0) << "CROSS on the worn piece takes it off";
  EXPECT_EQ(Cues(), (std::vector<int32_t>{HUD_CUE_TOGGLE, HUD_CUE_TOGGLE}));
  EXPECT_EQ(S().protection, 0);
  SCRNARMOR_Draw();  // the whole screen, with no hero form to preview
}

// The grid is entered first and the list on top of it, so teardown leaves them in the reverse
// order.
class ArmorSets : public ArmorGrid {
 protected:
  void SetUp() override {
    ArmorGrid::SetUp();
    SCRNARMORSETS_Enter();
  }
  void TearDown() override {
    SCRNARMORSETS_Exit();
    ArmorGrid::TearDown();
  }
};

TEST_F(ArmorSets, AllLockedShowsThirteenGreyRowsAndCrossDoesNothing) {
  MenuList& l = SCRNARMORSETS_State().list;
  ASSERT_EQ(l.count, 13u);
  for (uint32_t i = 0; i < l.count; ++i) {
    const MenuListItem* it = MENULIST_Item(&l, i);
    EXPECT_EQ(it->values[0], 0) << i;
    for (const MenuListCell& c : it->cells) {
      EXPECT_EQ(c.text, 481) << i;
      EXPECT_EQ(c.sprite, 71) << i;
      EXPECT_EQ(c.normalColour, 0xFF808080u) << i;
      EXPECT_EQ(c.selectedColour, 0xFF808080u) << i;
    }
  }
  // Clears the sounds of entering, so an empty list afterwards shows that CROSS on a locked row
  // played nothing.
  Cues().clear();
  CONTROLLER_SetPressed(kMenu, kCross);
  SCRNARMORSETS_Update();
  EXPECT_TRUE(Cues().empty());
  for (int32_t slot = 0; slot < 6; ++slot) EXPECT_EQ(ARMOR_GetWornSet(slot), 0);
  EXPECT_EQ(heroObject.armorCombo, 0);
  SCRNARMORSETS_Draw();
}

TEST_F(ArmorSets, UnlockedSetsListTheirPiecesTheWornOneSelectedCrossEquipsAll) {
  // Set 11 mixes four armor sets: unlock its combination and every piece of theirs.
  constexpr int32_t kMix = 11;
  const ArmorSet* mix = ARMOR_GetSet(kMix);
  for (uint8_t& bits : block_->armorUnlock) bits = 0xFF;
  // Opens bit 10 for set 11 and bit 2 for set 3. Bit 0 stays clear, so the first row is still
  // locked, which is checked further down.
  GS_SetFlagBit16(130, 1, kMix - 1);
  GS_SetFlagBit16(130, 1, 2);
  heroObject.armorCombo = kMix;
  // The list from SetUp was built with every set locked, so it must be rebuilt to see the new
  // flags.
  SCRNARMOR_BuildSetList();
  MenuList& l = SCRNARMORSETS_State().list;
  EXPECT_EQ(l.selected, kMix - 1) << "the worn combination";
  const MenuListItem* it = MENULIST_Item(&l, kMix - 1);
  EXPECT_EQ(it->cells[0].sprite, ARMOR_GetPieceIcon(mix->helmet, 0));
  EXPECT_EQ(it->cells[3].sprite, ARMOR_GetPieceIcon(mix->feet, 3));
  EXPECT_EQ(uint32_t(it->cells[2].spriteColour), ARMOR_GetSetColour(mix->hands));
  EXPECT_EQ(MENULIST_Item(&l, 0)->cells[0].text, 481);
  // The selection stays on row 10 although nothing counts as worn now, so the value checked at the
  // end can only come from CROSS.
  heroObject.armorCombo = 0;
  Cues().clear();
  CONTROLLER_SetPressed(kMenu, kCross);
  SCRNARMORSETS_Update();
  EXPECT_EQ(ARMOR_GetWornSet(0), mix->torso);
  EXPECT_EQ(ARMOR_GetWornSet(1), mix->helmet);
  EXPECT_EQ(ARMOR_GetWornSet(3), mix->hands);
  // Only slot 3 is passed for the hands, yet slot 2 has to show the same piece.
  EXPECT_EQ(ARMOR_GetWornSet(2), mix->hands);
  EXPECT_EQ(ARMOR_GetWornSet(5), mix->feet);
  EXPECT_EQ(heroObject.armorCombo, kMix);
  EXPECT_EQ(Cues(), std::vector<int32_t>{HUD_CUE_CONFIRM});
  SCRNARMORSETS_Draw();
  // The percent is worked out during the draw, so it has to be checked after one.
  EXPECT_EQ(SCRNARMORSETS_State().protection, int32_t(ARMOR_GetComboProtection(kMix) * 100.0f));
}

}  // namespace
