// test-labels: vendors
// The vendor screens: the list build by screen, the price of the selected item, purchases with
// exactly the bolts, the amount chooser, the saved game's weapon list count and the exit.
#include "HUD/vendor.h"

#include <gtest/gtest.h>

#include "HUD/vendor_test_support.h"

namespace {

constexpr uint32_t kCross = 0x4000, kRight = 0x20, kUp = 0x10;

class Vendor : public vendortest::VendorScreenTest {
 protected:
  void SetUp() override {
    VendorScreenTest::SetUp();
    SCRNVENDOR_ModuleReset();
    // Two weapons with ammunition for sale, each lacking some.
    for (uint32_t id = 1; id < WEAPON_COUNT && ammo_.size() < 2; ++id) {
      const WeaponLevel* level = WEAPON_GetLevelInfo(id, -1);
      if (id == 7 || !level || !WEAPON_HasAmmoPrice(id) || level->ammoPrice <= 0 || level->maxAmmo < 20) continue;
      ammo_.push_back(id);
    }
    ASSERT_EQ(ammo_.size(), 2u);
    for (uint32_t id : ammo_) {
      WeaponInfo* w = WEAPON_GetInfo(id, -1);
      w->owned = 1;
      w->ammo = WEAPON_GetLevelInfo(id, -1)->maxAmmo - 13;
    }
  }
  void Frame(uint32_t pressed = 0) {
    CONTROLLER_SetPressed(0x6B10, pressed);
    SCRNVENDOR_Update();
  }
  const WeaponLevel& Level(uint32_t id) { return *WEAPON_GetLevelInfo(id, -1); }
  std::vector<uint32_t> ammo_;
};

TEST_F(Vendor, ListByScreenFiveTimesTheAmmunitionOnEighteen) {
  for (int32_t screen : {VENDOR_SCREEN, VENDOR_DEAR_SCREEN}) {
    SCRNVENDOR_SetPriceScreen(screen);
    SCRNVENDOR_UpdateListData();
    const VendorList* l = SCRNVENDOR_List();
    ASSERT_EQ(l->count, 3) << screen;
    const float factor = screen == VENDOR_DEAR_SCREEN ? 5.0f : 1.0f;
    float total = 0;
    for (uint32_t id : ammo_) total += 13.0f * float(Level(id).ammoPrice) * factor;
    EXPECT_EQ(l->items[0].price, int32_t(uint32_t(total))) << "the maximise-ammo total";
    EXPECT_EQ(l->items[0].icon, VENDOR_MAXIMISE_ICON);
    EXPECT_EQ(l->items[0].weapon, 0);
    EXPECT_EQ(l->items[1].price, int32_t(float(Level(ammo_[0]).ammoPrice) * factor));
    EXPECT_EQ(l->items[1].kind, VENDOR_ITEM_AMMO);
    EXPECT_EQ(l->items[1].overlay, VENDOR_AMMO_OVERLAY);
  }
}

TEST_F(Vendor, SavedWeaponListCountIsBoundedAndNewWeaponsNeedSellWeapons) {
  GameStateBlock* b = GS_GetBlock();
  uint32_t sold = 0;
  for (uint32_t id = 2; id < WEAPON_COUNT && !sold; ++id)
    if (!WEAPON_IsOwned(id, -1) && WEAPON_GetLevelInfo(id, -1) && id != 17 &&
        id != 18 && id != 20 && id != 22)
      sold = id;
  ASSERT_NE(sold, 0u);
  for (uint32_t i = 0; i < GS_VENDOR_SLOTS; ++i) b->vendorList[i] = int32_t(sold);
  b->vendorCount = 100000;  // as a corrupt saved game brings it
  SCRNVENDOR_SetPriceScreen(VENDOR_SCREEN);
  SCRNVENDOR_UpdateListData();
  EXPECT_EQ(SCRNVENDOR_List()->count, 3) << "no new weapons without sell weapons";
  SCRNVENDOR_SetSellWeapons(1);
  SCRNVENDOR_UpdateListData();
  EXPECT_EQ(SCRNVENDOR_List()->count, 3 + int32_t(GS_VENDOR_SLOTS)) << "the list's 25 entries at most";
  SCRNVENDOR_SetPriceScreen(VENDOR_DEAR_SCREEN);
  SCRNVENDOR_UpdateListData();
  EXPECT_EQ(SCRNVENDOR_List()->count, 3) << "new weapons only on screen 9";
  SCRNVENDOR_SetSellWeapons(0);
}

TEST_F(Vendor, SelectedPriceIsTheItemsOwnAndExactBoltsBuyIt) {
  SCRNVENDOR_SetPriceScreen(VENDOR_SCREEN);
  SCRNVENDOR_Enter();
  Frame();
  Frame();
  ASSERT_EQ(SCRNVENDOR_State().phase, VENDOR_OPEN) << "open after two frames";
  const int32_t total = SCRNVENDOR_List()->items[0].price;
  ASSERT_EQ(VENDORLIST_Select(SCRNVENDOR_List(), 1), 1);
  Frame();
  EXPECT_EQ(SCRNVENDOR_State().selectedPrice, SCRNVENDOR_List()->items[1].price);
  ASSERT_EQ(VENDORLIST_Select(SCRNVENDOR_List(), 0), 1);
  Frame();
  EXPECT_EQ(SCRNVENDOR_State().selectedPrice, total) << "the maximise-ammo item charges its own total";

  GS_GetBlock()->bolts = total;
  Frame(kCross);
  EXPECT_EQ(SCRNVENDOR_State().step, VENDOR_CHOSEN);
  Frame();
  EXPECT_EQ(GS_GetBlock()->bolts, 0);
  for (uint32_t id : ammo_) EXPECT_EQ(WEAPON_GetInfo(id, -1)->ammo, Level(id).maxAmmo);
  EXPECT_TRUE(SCRNVENDOR_State().bought);
  EXPECT_EQ(SCRNVENDOR_List()->count, 0) << "every weapon full";
}

TEST_F(Vendor, AmountStaysWithinRoomAndBoltsAndZeroStillCounts) {
  SCRNVENDOR_SetPriceScreen(VENDOR_SCREEN);
  const int32_t unit = Level(ammo_[0]).ammoPrice;
  GS_GetBlock()->bolts = unit * 5 + 1;
  SCRNVENDOR_Enter();
  Frame();
  Frame();
  ASSERT_EQ(VENDORLIST_Select(SCRNVENDOR_List(), 1), 1);
  Frame(kCross);
  Frame();
  ASSERT_EQ(SCRNVENDOR_State().step, VENDOR_AMOUNT);
  EXPECT_EQ(SCRNVENDOR_State().amount, 5) << "what the bolts pay for";
  Frame(kUp);
  Frame(kRight);
  EXPECT_EQ(SCRNVENDOR_State().amount, 5);
  for (int i = 0; i < 6; ++i) Frame(0x80);
  EXPECT_EQ(SCRNVENDOR_State().amount, 0);
  const int32_t before = WEAPON_GetInfo(ammo_[0], -1)->ammo;
  Frame(kCross);
  EXPECT_EQ(GS_GetBlock()->bolts, unit * 5 + 1) << "amount 0 buys nothing for 0 bolts";
  EXPECT_EQ(WEAPON_GetInfo(ammo_[0], -1)->ammo, before);
  EXPECT_TRUE(SCRNVENDOR_State().bought) << "and still counts as a purchase";
  SCRNVENDOR_Exit();
}

TEST(VendorPlacement, TablesByKind) {
  struct Case {
    VendorItem item;
    float scale;
  } cases[] = {
      {{1, VENDOR_MAXIMISE_ICON, 12, 0, 1, 0, VENDOR_ITEM_AMMO}, 0.7f},
      {{1, 5, 12, 0, 1, 2, VENDOR_ITEM_AMMO}, 1.2f},
      {{1, 5, 0, 0, 0, 7, VENDOR_ITEM_NEXT_LEVEL}, 39.0f},
      {{1, 5, 0, 0, 0, 7, VENDOR_ITEM_WEAPON}, 49.0f},
      {{1, 5, 0, 0, 0, 14, VENDOR_ITEM_WEAPON}, 7.0f},
      {{1, 5, 0, 0, 0, 19, VENDOR_ITEM_NEXT_LEVEL}, 7.0f},
  };
  for (const Case& c : cases) EXPECT_EQ(SCRNVENDOR_Placement(c.item).scale, c.scale) << c.item.weapon;
}

}  // namespace
