// test-labels: vendors
// The mod vendor: the strip from the owned weapons' offered, available and missing mods, a
// purchase that spends the price and installs the mod, a weapon whose mods are all installed
// leaving the strip, the save on exit only after a purchase, and the map's two image buffers: the
// picture streamed into the first (the upgraded form's when upgraded, kept while the strip
// scrolls), the strip's items in the second, both given back on leaving.
#include "HUD/modvendor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "HUD/hudmap.h"
#include "HUD/hud_list_walk.h"
#include "HUD/hudmap_test_disc.h"
#include "HUD/hudsound.h"
#include "HUD/panels.h"
#include "HUD/saverequest.h"
#include "HUD/streamer_test_rig.h"
#include "tools/hudtool/w3dwriter.h"
#include "HUD/vendor_test_support.h"

namespace {

using hudwidgets::Cues;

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

namespace {

// The mod pictures' package on a test disc, entry e filled with bytes e, and a stand-in for the
// launcher's reader that finishes each read at once.
class ModVendorPicture : public ModVendor {
 protected:
  void SetUp() override {
    ModVendor::SetUp();
    // A weapon whose first two slots have other pictures, the first another one when upgraded.
    for (uint32_t id = 2; id < WEAPON_COUNT && !weapon_; ++id) {
      const WeaponMod* const* m = WEAPON_GetInfo(id, -1)->mods;
      if (m[0] && m[1] && m[0]->modNumber != m[0]->upgradedModNumber && m[0]->modNumber != m[1]->modNumber &&
          WEAPON_GetLevelInfo(id, -1))
        weapon_ = int32_t(id);
    }
    ASSERT_NE(weapon_, 0);
    WEAPON_GetInfo(2, -1)->owned = 0;
    WEAPON_GetInfo(uint32_t(weapon_), -1)->owned = 1;
    for (int32_t mod = 1; mod < int32_t(WEAPON_MOD_COUNT); ++mod) WEAPON_SetModMark(weapon_, mod, 1, -1);
    GS_GetBlock()->vendorList[0] = weapon_;
    int32_t entries = 1;
    for (uint32_t m = 0; m < WEAPON_MOD_COUNT; ++m)
      if (const WeaponMod* r = WEAPON_GetMod(m)) entries = std::max({entries, r->modNumber, r->upgradedModNumber});
    std::vector<std::vector<uint8_t>> files;
    for (int32_t e = 1; e <= entries; ++e) files.push_back(std::vector<uint8_t>(64, uint8_t(e)));
    package_ = hudw::BuildPakk(files);
    ASSERT_TRUE(disc_.Make({"CODE/HUD/DATA", "ART/HUD/TEXTURES/MAPS"}));
    ASSERT_TRUE(disc_.Write("CODE/HUD/DATA/MODVENDOR.PAK", package_));
    ASSERT_EQ(hudmaptest::LoadLevelMap(disc_), "") << "a level map, whose images the screen borrows";
    ASSERT_TRUE(rig_.Start());
    pictures_[0] = HUDMAP_LockImage(0), pictures_[1] = HUDMAP_LockImage(1);
    HUDMAP_Unlock();
  }
  void TearDown() override {
    rig_.Stop();
    HUDMAP_ModuleReset();
    EXPECT_TRUE(disc_.Remove());
    ModVendor::TearDown();
  }
  void Read() {
    StreamRequestBlock& b = rig_.Block();
    if (b.count == 0) return;
    auto* to = reinterpret_cast<uint8_t*>(uintptr_t(b.buffer));
    for (uint32_t i = 0; i < b.count && b.offset + i < package_.size(); ++i) to[i] = package_[b.offset + i];
    b.count = 0;
    b.status = 0;
  }
  // Frames until the slot shows its picture.
  void Stream() {
    for (int i = 0; i < 20 && BACKG_TEXTSTREAMER_GetSlotState(0) != STREAM_SLOT_SHOWN; ++i) {
      Frame();
      BACKG_TEXTSTREAMER_Update();
      Read();
    }
  }
  // The picture of the selected cell's slot: the upgraded form's when the weapon is upgraded.
  int32_t Expected() {
    const WeaponMod* slot = WEAPON_GetInfo(uint32_t(weapon_), -1)->mods[SCRNMODVENDOR_Strip()->column];
    return slot ? (WEAPON_IsUpgraded(weapon_, -1) ? slot->upgradedModNumber : slot->modNumber) : 0;
  }
  TestDisc disc_;
  std::vector<uint8_t> package_;
  StreamerRig rig_;
  uint8_t* pictures_[2] = {};
  int32_t weapon_ = 0;
};

}  // namespace

// The picture streams into the map's first image buffer, the strip's items live in its second,
// and both go back on leaving; the upgraded weapon shows its upgraded form.
TEST_F(ModVendorPicture, StreamsIntoTheMapsBuffersAndGivesThemBack) {
  ASSERT_TRUE(HUDMAP_IsActive());
  for (int32_t level : {0, 3}) {
    SCOPED_TRACE(level);
    WEAPON_GetInfo(uint32_t(weapon_), -1)->level = level;
    SCRNMODVENDOR_Enter();
    ASSERT_GT(SCRNMODVENDOR_Strip()->count, 0);
    ASSERT_EQ(SCRNMODVENDOR_Strip()->column, 0);
    EXPECT_FALSE(HUDMAP_IsActive()) << "the map lends its images";
    EXPECT_EQ(reinterpret_cast<uint8_t*>(SCRNMODVENDOR_Strip()->items), pictures_[1]);
    ASSERT_TRUE(BACKG_TEXTSTREAMER_IsSlotRegistered(0));
    const int32_t picture = Expected();
    ASSERT_GT(picture, 0);
    std::memset(pictures_[0], 0, 64);
    Stream();
    ASSERT_EQ(BACKG_TEXTSTREAMER_GetSlotState(0), STREAM_SLOT_SHOWN);
    EXPECT_EQ(pictures_[0][0], uint8_t(picture));
    EXPECT_EQ(pictures_[0][63], uint8_t(picture));
    SCRNMODVENDOR_Exit();
    EXPECT_FALSE(BACKG_TEXTSTREAMER_IsSlotRegistered(0)) << "the first buffer returned";
    EXPECT_EQ(SCRNMODVENDOR_Strip()->items, nullptr) << "the second buffer returned";
    EXPECT_TRUE(HUDMAP_IsActive()) << "and the map has them back";
  }
}

// A scroll to another cell keeps the shown picture until it ends.
TEST_F(ModVendorPicture, NotSwitchedWhileScrolling) {
  SCRNMODVENDOR_Enter();
  Stream();
  ASSERT_EQ(BACKG_TEXTSTREAMER_GetSlotState(0), STREAM_SLOT_SHOWN);
  const int32_t first = Expected();
  ModStrip* strip = SCRNMODVENDOR_Strip();
  MODSTRIP_Update(strip, 0x20, 0);  // RIGHT held
  ASSERT_TRUE(MODSTRIP_IsScrolling(strip));
  ASSERT_NE(Expected(), first) << "the next cell has another picture";
  for (int i = 0; i < 200 && MODSTRIP_IsScrolling(strip); ++i) {
    Frame();
    BACKG_TEXTSTREAMER_Update();
    if (MODSTRIP_IsScrolling(strip)) {
      ASSERT_EQ(BACKG_TEXTSTREAMER_GetSlotState(0), STREAM_SLOT_SHOWN) << i;
    }
  }
  Stream();
  EXPECT_EQ(pictures_[0][0], uint8_t(Expected()));
  SCRNMODVENDOR_Exit();
}

// Leaving saves only after a purchase (the worker blocked, so that the asked save stays pending),
// shows the panels for 90 ticks and plays its cue.
TEST_F(ModVendor, LeavingSavesOnlyAfterAPurchase) {
  SAVE_ModuleReset();
  ASSERT_EQ(SAVE_Block(), 1);
  GS_GetBlock()->bolts = 100000000;
  SCRNMODVENDOR_Enter();
  Frame();
  SCRNMODVENDOR_Exit();
  EXPECT_FALSE(SAVE_IsPending()) << "nothing bought";
  SCRNMODVENDOR_Enter();
  Frame();
  BuySelected();
  ASSERT_TRUE(SCRNMODVENDOR_State().bought);
  Cues().clear();
  SCRNMODVENDOR_Exit();
  EXPECT_TRUE(SAVE_IsPending());
  EXPECT_EQ(Cues(), std::vector<int32_t>{HUD_CUE_SCREEN_CLOSE});
  for (int32_t panel : {HUD_PANEL_BOLTS, HUD_PANEL_WEAPON, HUD_PANEL_HEALTH}) {
    EXPECT_EQ(HUD_GetPanel(panel).request, 2) << "panel " << panel << " asked to show";
    EXPECT_EQ(HUD_GetPanel(panel).timer, HUD_TicksToFrames(90)) << "for 90 ticks";
  }
  SAVE_ModuleReset();
}

// Of a weapon's slots, only those whose mod is available are on offer.
TEST_F(ModVendor, OnlyAvailableModsAreOffered) {
  std::vector<int32_t> offered;  // the mod of each of weapon 2's slots, 0 for none
  for (int32_t s = 0; s < 3; ++s) {
    int32_t found = 0;
    for (int32_t mod = 1; mod < int32_t(WEAPON_MOD_COUNT) && !found; ++mod)
      if (WEAPON_ModInSlot(2, mod, s, -1)) found = mod;
    offered.push_back(found);
  }
  ASSERT_GE(std::count_if(offered.begin(), offered.end(), [](int32_t m) { return m != 0; }), 2);
  const int32_t first = offered[0] ? 0 : 1;
  for (int32_t mod : offered)
    if (mod) WEAPON_SetModMark(2, mod, 0, -1);
  ModStrip* strip = SCRNMODVENDOR_Strip();
  SCRNMODVENDOR_Enter();
  EXPECT_EQ(strip->count, 0) << "none available";
  SCRNMODVENDOR_Exit();
  WEAPON_SetModMark(2, offered[size_t(first)], 1, -1);
  SCRNMODVENDOR_Enter();
  ASSERT_EQ(strip->count, 1) << "one available";
  for (int32_t s = 0; s < 3; ++s) EXPECT_EQ(strip->items[0].mod[s], s == first ? offered[size_t(first)] : 0) << s;
  SCRNMODVENDOR_Exit();
}

// With no mods to sell, string 301 stands where the strip would be.
TEST_F(ModVendor, NoModsShowsStringThreeHundredAndOne) {
  auto drawn = [&](const char* text) {
    Texts({{301, text}}, {});
    return DrawnNear(486, SCRNMODVENDOR_Draw);
  };
  for (bool owned : {false, true}) {
    SCOPED_TRACE(owned);
    WEAPON_GetInfo(2, -1)->owned = owned;
    SCRNMODVENDOR_Enter();
    Frame();
    ASSERT_EQ(SCRNMODVENDOR_Strip()->count, owned ? 1 : 0);
    EXPECT_EQ(drawn("NNNNNNNN") - drawn("N"), owned ? 0 : 7);
    SCRNMODVENDOR_Exit();
  }
}
