// test-labels: gearscreens
// The gadget screen: the grid wraps, CROSS on what cannot be held does and plays nothing, an item
// plays the refusal, the info box stops the d-pad but not CROSS, and a gadget whose model type is
// not loaded has no model while the rest of the screen is drawn.
#include "HUD/gadgetscreen.h"

#include <gtest/gtest.h>

#include "CORE/Player/weapon.h"
#include "HUD/vendor_test_support.h"

namespace {

using hudwidgets::Cues;

constexpr uint32_t kMenu = 0x6B10, kUp = 0x10, kDown = 0x40, kLeft = 0x80, kRight = 0x20, kCross = 0x4000,
                   kSquare = 0x8000;

class Gadgets : public vendortest::VendorScreenTest {
 protected:
  void SetUp() override {
    VendorScreenTest::SetUp();
    SCRNGADGETS_ModuleReset();
    SCRNGADGETS_Enter();
    Cues().clear();
  }
  void TearDown() override {
    for (uint32_t id = 0; id < WEAPON_COUNT; ++id) WEAPON_GetInfo(id, -1)->kind = weapontest::Start().records[id].kind;
    VendorScreenTest::TearDown();
  }
  void Frame(uint32_t pressed = 0) {
    CONTROLLER_SetPressed(kMenu, pressed);
    SCRNGADGETS_Update();
    CONTROLLER_SetPressed(kMenu, 0);
  }
  // Puts the cursor on the cell of gadget `id`.
  void CursorOn(int32_t id) {
    for (int32_t r = 0; r < GADGET_ROWS; ++r)
      for (int32_t c = 0; c < GADGET_COLUMNS; ++c)
        if (GADGET_GRID[r][c] == id) {
          while (SCRNGADGETS_State().row != r) Frame(kDown);
          while (SCRNGADGETS_State().column != c) Frame(kRight);
          Cues().clear();
          return;
        }
    FAIL() << "no cell holds " << id;
  }
  const GadgetScreenState& S() { return SCRNGADGETS_State(); }
};

TEST_F(Gadgets, GridWrapsBothWays) {
  struct Case {
    uint32_t button;
    int32_t column, row;
  };
  const Case cases[] = {{kLeft, 3, 0}, {kRight, 0, 0}, {kUp, 0, 1}, {kDown, 0, 0}, {kRight, 1, 0}};
  for (const Case& c : cases) {
    Frame(c.button);
    EXPECT_EQ(S().column, c.column) << c.button;
    EXPECT_EQ(S().row, c.row) << c.button;
  }
  EXPECT_EQ(Cues(), std::vector<int32_t>(5, HUD_CUE_NAV));
}

TEST_F(Gadgets, CrossOnlyEquipsAHoldableGadgetAndAnItemIsRefused) {
  const int32_t id = GADGET_GRID[0][1];
  CursorOn(id);
  for (int32_t owned : {0, 2}) {
    WEAPON_GetInfo(uint32_t(id), -1)->owned = owned;
    Frame(kCross);
    Frame(kSquare);
    EXPECT_TRUE(Cues().empty()) << "owned state " << owned;
    EXPECT_EQ(S().equippedColumn, -1);
    EXPECT_EQ(S().infoBox, 0);
  }
  WEAPON_GetInfo(uint32_t(id), -1)->owned = 1;
  WEAPON_GetInfo(uint32_t(id), -1)->kind = 3;
  Frame(kCross);
  EXPECT_EQ(Cues(), std::vector<int32_t>{HUD_CUE_WRONG}) << "an item";
  EXPECT_EQ(S().equippedColumn, -1);
  EXPECT_EQ(SCREEN_WeaponOnLeave(), 0);
  WEAPON_GetInfo(uint32_t(id), -1)->kind = 0;
  Cues().clear();

  // With the info box on the d-pad stays but CROSS still equips.
  Frame(kSquare);
  ASSERT_EQ(S().infoBox, 1);
  Frame(kRight);
  Frame(kDown);
  EXPECT_EQ(S().column, 1);
  EXPECT_EQ(S().row, 0);
  Frame(kCross);
  EXPECT_EQ(S().equippedColumn, 1);
  EXPECT_EQ(S().equippedRow, 0);
  EXPECT_EQ(SCREEN_WeaponOnLeave(), id);
  EXPECT_EQ(Cues(), (std::vector<int32_t>{HUD_CUE_CONFIRM, HUD_CUE_CONFIRM}));
  SCRNGADGETS_Draw();

  // Entering again finds the equipped cell from the weapon to equip on leave.
  SCRNGADGETS_ModuleReset();
  SCRNGADGETS_Enter();
  EXPECT_EQ(S().equippedColumn, 1);
  EXPECT_EQ(S().equippedRow, 0);
}

TEST_F(Gadgets, AnUnloadedModelTypeShowsNoModel) {
  const int32_t id = GADGET_GRID[1][0];
  CursorOn(id);
  WEAPON_GetInfo(uint32_t(id), -1)->owned = 1;
  Frame();
  const WeaponLevel* level = WEAPON_GetLevelInfo(uint32_t(id), -1);
  ASSERT_NE(level, nullptr);
  EXPECT_EQ(S().previewType, level->mobyClass);
  EXPECT_EQ(S().form, nullptr) << "no level is loaded";
  MobyForm* form = reinterpret_cast<MobyForm*>(1);
  EXPECT_EQ(SCRNGADGETS_FindForm(0, level->mobyForm, &form), 0);
  EXPECT_EQ(form, nullptr);
  SCRNGADGETS_Draw();
  WEAPON_GetInfo(uint32_t(id), -1)->owned = 0;
  Frame();
  EXPECT_EQ(S().previewType, 0u) << "a gadget not owned has no preview";
}

}  // namespace
