// test-labels: vendors
// The mod vendor: the strip from the owned weapons' offered, available and missing mods, a
// purchase that spends the price and installs the mod, a weapon whose mods are all installed
// leaving the strip, the save on exit and the map's buffers returned.
#include "HUD/modvendor.h"

#include <gtest/gtest.h>

#include "HUD/hudmap.h"
#include "HUD/vendor_test_support.h"

namespace {

constexpr uint32_t kCross = 0x4000, kSquare = 0x8000;

class ModVendor : public vendortest::VendorScreenTest {
 protected:
  void SetUp() override {
    VendorScreenTest::SetUp();
    GameStateBlock* b = GS_GetBlock();
    b->vendorList[0] = 2;
    b->vendorCount = 1;
    WeaponInfo* w = WEAPON_GetInfo(2, -1);
    w->owned = 1;
    // Every mod the weapon's slots offer, made available.
    for (int32_t mod = 1; mod < int32_t(WEAPON_MOD_COUNT); ++mod) WEAPON_SetModMark(2, mod, 1, -1);
  }
  void Frame(uint32_t pressed = 0) {
    HUD_DialogUpdate(pressed);
    CONTROLLER_SetPressed(0x6B10, pressed);
    SCRNMODVENDOR_Update();
  }
  int32_t OfferedMods() {
    int32_t n = 0;
    for (int32_t s = 0; s < 3; ++s)
      for (int32_t mod = 1; mod < int32_t(WEAPON_MOD_COUNT); ++mod)
        n += WEAPON_ModInSlot(2, mod, s, -1) && WEAPON_GetModMark(mod) && !WEAPON_HasMod(2, mod, -1);
    return n;
  }
  // Buys the selected cell: CROSS, then SQUARE on the dialog.
  void BuySelected() {
    Frame(kCross);
    for (int i = 0; i < 3; ++i) Frame();
    Frame(kSquare);
    Frame();
  }
};

TEST_F(ModVendor, BuyingInstallsSpendsAndAWeaponWithAllModsLeaves) {
  const int32_t offered = OfferedMods();
  ASSERT_GT(offered, 0);
  GS_GetBlock()->bolts = 100000000;
  SCRNMODVENDOR_Enter();
  ModStrip* strip = SCRNMODVENDOR_Strip();
  ASSERT_EQ(strip->count, 1);
  EXPECT_EQ(strip->items[0].weapon, 2);
  Frame();
  for (int32_t bought = 0; bought < offered && strip->count; ++bought) {
    const ModStripItem* it = MODSTRIP_Selected(strip);
    ASSERT_NE(it, nullptr);
    const int32_t mod = it->mod[strip->column], price = it->price[strip->column];
    const int32_t bolts = GS_GetBlock()->bolts;
    BuySelected();
    EXPECT_TRUE(WEAPON_HasMod(2, mod, -1)) << mod;
    EXPECT_EQ(GS_GetBlock()->bolts, bolts - price);
  }
  EXPECT_EQ(strip->count, 0) << "every mod installed: the weapon leaves the strip";
  EXPECT_TRUE(SCRNMODVENDOR_State().bought);
  SCRNMODVENDOR_Exit();
}

TEST_F(ModVendor, NoModsNothingToBuy) {
  WEAPON_GetInfo(2, -1)->owned = 0;
  GS_GetBlock()->bolts = 100000000;
  SCRNMODVENDOR_Enter();
  EXPECT_EQ(SCRNMODVENDOR_Strip()->count, 0);
  Frame();
  Frame(kCross);
  EXPECT_EQ(SCRNMODVENDOR_State().step, 0);
  EXPECT_FALSE(SCRNMODVENDOR_State().hasItems);
  SCRNMODVENDOR_Draw();
  SCRNMODVENDOR_Exit();
  EXPECT_FALSE(SCRNMODVENDOR_State().bought);
}

}  // namespace
