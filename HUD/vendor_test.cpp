// test-labels: vendors
// The vendor screens: the list build by screen (weapon 7 left out of the dear one), the price of
// the selected item, purchases with exactly the bolts, the amount chooser, the saved game's weapon
// list count, the crate crusher's help, and the exit with its save after a purchase.
#include "HUD/vendor.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "HUD/hud_list_walk.h"
#include "HUD/panels.h"
#include "HUD/vendor_test_support.h"
#include "CORE/gamestate_accessors.h"
#include "ENGINE/moby.h"
#include "ENGINE/moby_test_world.h"
#include "HUD/saverequest.h"
#include "MOBYS/Placeholders/Placeholders.h"
#include "SHARED/error_capture.h"

namespace {

using hudwidgets::Cues;

// Bits for CONTROLLER_SetPressed. The tests also pass 0x40 for DOWN, 0x80 for LEFT and 0x8000 for
// SQUARE as plain numbers.
constexpr uint32_t kCross = 0x4000, kRight = 0x20, kUp = 0x10;

// Fixture with exactly two weapons that lack ammunition, so the basic list has three items: the
// maximise item at index 0, then the ammunition of ammo_[0] and ammo_[1]. Counts of 3 and
// selections of index 1 in the tests rest on this.
class Vendor : public vendortest::VendorScreenTest {
 protected:
  void SetUp() override {
    VendorScreenTest::SetUp();
    SCRNVENDOR_ModuleReset();
    // Two weapons with ammunition for sale, each lacking some.
    for (uint32_t id = 1; id < WEAPON_COUNT && ammo_.size() < 2; ++id) {
      const WeaponLevel* level = WEAPON_GetLevelInfo(id, -1);
      // Weapon 7 is passed over because screen 18 leaves its ammunition out, which would give the
      // two screens different counts. A maximum of at least 20 keeps the ammunition above zero
      // once 13 is taken off.
      if (id == 7 || !level || !WEAPON_HasAmmoPrice(id) || level->ammoPrice <= 0 || level->maxAmmo < 20) continue;
      ammo_.push_back(id);
    }
    ASSERT_EQ(ammo_.size(), 2u);
    for (uint32_t id : ammo_) {
      WeaponInfo* w = WEAPON_GetInfo(id, -1);
      w->owned = 1;
      // The gap of 13 is the room the amount chooser is limited to and the factor in the expected
      // totals. It is no multiple of 10, so a step of 10 that gets cut at the limit shows up.
      w->ammo = WEAPON_GetLevelInfo(id, -1)->maxAmmo - 13;
    }
  }
  // Runs one vendor frame. The buttons are set before the update reads them, and the default 0
  // clears the last press, so a button counts for one frame.
  void Frame(uint32_t pressed = 0) {
    CONTROLLER_SetPressed(0x6B10, pressed);
    SCRNVENDOR_Update();
  }
  const WeaponLevel& Level(uint32_t id) { return *WEAPON_GetLevelInfo(id, -1); }
  // The colours of the textured draws (glyphs and sprites) of one vendor frame's draw.
  std::vector<uint32_t> DrawnColours() {
    Restart();
    SCRNVENDOR_Draw();
    // Walks from the start of the list to the current write position, which is where the vendor's
    // draw ended.
    const hudtest::Walk w = hudtest::WalkList(list_, static_cast<const uint32_t*>(sceGuGetCursor()));
    std::vector<uint32_t> out;
    // The low two bits of the vertex type give the texture coordinate format. Draws without one
    // have another vertex layout and must be passed over before the cast. One colour is kept for
    // each draw, that of its first vertex.
    for (const hudtest::Draw& d : w.draws)
      if (d.type & 3u) out.push_back(reinterpret_cast<const hudtest::TexturedVertex*>(d.vertices)[0].colour);
    return out;
  }
  // Opens the vendor and takes the first weapon's ammunition to the amount chooser.
  void ChooseTheFirstWeaponsAmmunition() {
    // A failed ASSERT in this helper returns from the helper alone, so callers wrap it in
    // ASSERT_NO_FATAL_FAILURE. The two frames finish the slide-in; after CROSS, one more frame
    // without a button is needed to reach the chooser.
    SCRNVENDOR_Enter();
    Frame();
    Frame();
    ASSERT_EQ(VENDORLIST_Select(SCRNVENDOR_List(), 1), 1);
    Frame(kCross);
    Frame();
    ASSERT_EQ(SCRNVENDOR_State().step, VENDOR_AMOUNT);
  }
  // Weapon ids in ascending order, the order in which their ammunition is listed.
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
    // Each weapon lacks 13 rounds. With unit prices of 4 and 10 the total is 52 + 130 = 182 on
    // screen 9, and five times that, 910, on screen 18.
    for (uint32_t id : ammo_) total += 13.0f * float(Level(id).ammoPrice) * factor;
    EXPECT_EQ(l->items[0].price, int32_t(uint32_t(total))) << "the maximise-ammo total";
    // The maximise item has the same kind as ordinary ammunition; the icon and weapon 0 tell it
    // apart.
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
  // Looks for a weapon that only the sell flag and the screen can keep out: not owned, with level
  // data, and not one of the four ids that have a rule of their own.
  for (uint32_t id = 2; id < WEAPON_COUNT && !sold; ++id)
    if (!WEAPON_IsOwned(id, -1) && WEAPON_GetLevelInfo(id, -1) && id != 17 &&
        id != 18 && id != 20 && id != 22)
      sold = id;
  ASSERT_NE(sold, 0u);
  // One id in every slot is enough, because the list build keeps duplicates: each slot becomes an
  // item of its own.
  for (uint32_t i = 0; i < GS_VENDOR_SLOTS; ++i) b->vendorList[i] = int32_t(sold);
  // The count must be cut to the number of slots before the loop over vendorList, or the build
  // would read past the array and fill more than VENDOR_MAX_ITEMS.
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
  // The selected price is worked out in the update, so each selection needs a frame before it can
  // be checked.
  Frame();
  EXPECT_EQ(SCRNVENDOR_State().selectedPrice, SCRNVENDOR_List()->items[1].price);
  ASSERT_EQ(VENDORLIST_Select(SCRNVENDOR_List(), 0), 1);
  Frame();
  EXPECT_EQ(SCRNVENDOR_State().selectedPrice, total) << "the maximise-ammo item charges its own total";

  // Exactly the price is the edge of the affordable range: a test for more bolts than the price
  // would refuse this purchase.
  GS_GetBlock()->bolts = total;
  // The press only moves the step to VENDOR_CHOSEN. Bolts and ammunition change in the following
  // frame.
  Frame(kCross);
  EXPECT_EQ(SCRNVENDOR_State().step, VENDOR_CHOSEN);
  Frame();
  EXPECT_EQ(GS_GetBlock()->bolts, 0);
  for (uint32_t id : ammo_) EXPECT_EQ(WEAPON_GetInfo(id, -1)->ammo, Level(id).maxAmmo);
  EXPECT_TRUE(SCRNVENDOR_State().bought);
  // The update rebuilds the list after the purchase by itself. With no weapon lacking ammunition,
  // the maximise item goes too.
  EXPECT_EQ(SCRNVENDOR_List()->count, 0) << "every weapon full";
}

TEST_F(Vendor, AmountStaysWithinRoomAndBoltsAndZeroStillCounts) {
  SCRNVENDOR_SetPriceScreen(VENDOR_SCREEN);
  const int32_t unit = Level(ammo_[0]).ammoPrice;
  // Pays for five rounds with one bolt left over: at a unit price of 10, 51 bolts give 5. The unit
  // price has to be above 1 here, as 6 bolts at 1 each would pay for six.
  GS_GetBlock()->bolts = unit * 5 + 1;
  ASSERT_NO_FATAL_FAILURE(ChooseTheFirstWeaponsAmmunition());
  EXPECT_EQ(SCRNVENDOR_State().amount, 5) << "what the bolts pay for";
  Frame(kUp);
  Frame(kRight);
  EXPECT_EQ(SCRNVENDOR_State().amount, 5);
  // Six presses of LEFT from 5: the sixth meets the lower limit and must leave 0, not -1.
  for (int i = 0; i < 6; ++i) Frame(0x80);
  EXPECT_EQ(SCRNVENDOR_State().amount, 0);
  const int32_t before = WEAPON_GetInfo(ammo_[0], -1)->ammo;
  Frame(kCross);
  EXPECT_EQ(GS_GetBlock()->bolts, unit * 5 + 1) << "amount 0 buys nothing for 0 bolts";
  EXPECT_EQ(WEAPON_GetInfo(ammo_[0], -1)->ammo, before);
  EXPECT_TRUE(SCRNVENDOR_State().bought) << "and still counts as a purchase";
  SCRNVENDOR_Exit();
}

// The placement depends on the item passed in alone, so no fixture is needed. In the initialisers
// the icon is second, and weapon and kind come last.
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
  // Exact comparison of floats works here because the scale is handed back as stored, with no
  // arithmetic on it.
  for (const Case& c : cases) EXPECT_EQ(SCRNVENDOR_Placement(c.item).scale, c.scale) << c.item.weapon;
}

TEST_F(Vendor, SlidesInOverTwoFramesAndLeavesWithThePanelsAndItsCue) {
  SCRNVENDOR_Enter();
  const float from = float(HUD_RectCenterX(ElementRect(630))), to = float(HUD_RectCenterX(ElementRect(631)));
  EXPECT_EQ(SCRNVENDOR_State().panelX, from);
  Frame();
  const float s = 0.6f;
  EXPECT_EQ(SCRNVENDOR_State().phase, VENDOR_SLIDING_IN);
  // The slide position is eased, not linear: 0.6 gives 3 * 0.36 - 2 * 0.216 = 0.648. A panel going
  // from 100 to 200 would stand at 164.8 after the first frame.
  EXPECT_FLOAT_EQ(SCRNVENDOR_State().panelX, from + (to - from) * (3 * s * s - 2 * s * s * s));
  Frame();
  EXPECT_EQ(SCRNVENDOR_State().phase, VENDOR_OPEN) << "open after two frames";
  // Compared exactly: the end position is the target itself, without a rounding rest from the
  // easing.
  EXPECT_EQ(SCRNVENDOR_State().panelX, to);
  // Drops the cues heard so far, so that the comparison after the exit sees only what leaving
  // plays.
  Cues().clear();
  SCRNVENDOR_Exit();
  EXPECT_EQ(Cues(), std::vector<int32_t>{HUD_CUE_SCREEN_CLOSE});
  for (int32_t panel : {HUD_PANEL_BOLTS, HUD_PANEL_WEAPON, HUD_PANEL_HEALTH})
  {
    EXPECT_EQ(HUD_GetPanel(panel).request, 2) << "panel " << panel << " asked to show";
    EXPECT_EQ(HUD_GetPanel(panel).timer, HUD_TicksToFrames(90)) << "for 90 ticks";
  }
  EXPECT_EQ(HUD_PanelsView().boltsShown, GS_GetBlock()->bolts);
}

TEST_F(Vendor, PreviewChoiceAndPlacementByItemKind) {
  GS_GetBlock()->bolts = 1000000;
  GameStateBlock* b = GS_GetBlock();
  // Every sellable weapon on offer, beside the ammunition.
  b->vendorCount = 0;
  // Stops at GS_VENDOR_SLOTS because vendorCount is also the index being written.
  for (uint32_t id = 2; id < WEAPON_COUNT && b->vendorCount < GS_VENDOR_SLOTS; ++id)
    if (!WEAPON_IsOwned(id, -1) && WEAPON_GetLevelInfo(id, -1)) b->vendorList[b->vendorCount++] = int32_t(id);
  SCRNVENDOR_SetSellWeapons(1);
  SCRNVENDOR_Enter();
  VendorList* l = SCRNVENDOR_List();
  ASSERT_GT(l->count, 3);
  int weapons = 0;
  for (int32_t i = 0; i < l->count; ++i) {
    VENDORLIST_Select(l, i);
    // The preview signatures and the model follow the selection only once an update has run.
    Frame();
    const VendorItem& it = l->items[i];
    const VendorState& v = SCRNVENDOR_State();
    const WeaponLevel* level = WEAPON_GetLevelInfo(uint32_t(it.weapon), -1);
    // This branch has to come first: the maximise item also has the ammunition kind, but belongs
    // to no weapon whose level could name a pickup form. It has one fixed pair of signatures
    // instead.
    if (it.icon == VENDOR_MAXIMISE_ICON && it.kind == VENDOR_ITEM_AMMO) {
      EXPECT_EQ(v.previewType, 0x0B3B7040u);
      EXPECT_EQ(v.previewForm, 0x13AF245Fu);
    } else if (it.kind == VENDOR_ITEM_AMMO) {
      // Ammunition shares one type for all weapons; the form is what differs from weapon to
      // weapon.
      EXPECT_EQ(v.previewType, SIG_CalcCaseInsensitiveSignature("PowerupAmmo")) << it.weapon;
      EXPECT_EQ(v.previewForm, level->ammoPickupForm) << it.weapon;
    } else {
      ++weapons;
      // The preview pair counts only when both halves are set. With either one zero, both
      // signatures come from mobyClass and mobyForm, so the two pairs are not mixed.
      const bool alternative = level->previewClass && level->previewForm;
      EXPECT_EQ(v.previewType, alternative ? level->previewClass : level->mobyClass) << it.weapon;
      EXPECT_EQ(v.previewForm, alternative ? level->previewForm : level->mobyForm) << it.weapon;
    }
    EXPECT_EQ(v.previewIsAmmo, it.kind == VENDOR_ITEM_AMMO);
    EXPECT_EQ(v.previewModel, nullptr) << "no level is loaded";
    SCRNVENDOR_DrawModel();  // nothing to draw
  }
  // Without this, the weapon branch could go unvisited and the test would still pass.
  EXPECT_GT(weapons, 0);
  SCRNVENDOR_SetSellWeapons(0);

  struct Case {
    int32_t kind, icon, weapon;
    float x, scale;
  };
  const Case cases[] = {
      {VENDOR_ITEM_AMMO, VENDOR_MAXIMISE_ICON, 0, 0.45f, 0.7f}, {VENDOR_ITEM_AMMO, 1, 5, 0.27f, 1.2f},
      {VENDOR_ITEM_WEAPON, 1, 7, 0.007f, 49.0f},                {VENDOR_ITEM_NEXT_LEVEL, 1, 7, 0.007f, 39.0f},
      {VENDOR_ITEM_WEAPON, 1, 19, 0.025f, 12.5f},               {VENDOR_ITEM_NEXT_LEVEL, 1, 19, 0.13f, 7.0f},
      {VENDOR_ITEM_AMMO, 1, 12, 0.13f, 7.0f},                   {VENDOR_ITEM_WEAPON, 1, 16, 0.13f, 7.0f},
  };
  // Kind takes part in the choice as well as the weapon: weapon 19 gets scale 12.5 as a new weapon
  // but 7 as a next level. Only kind, icon and weapon are filled in, the other fields staying
  // zero.
  for (const Case& c : cases) {
    VendorItem it{};
    it.kind = c.kind, it.icon = c.icon, it.weapon = c.weapon;
    const VendorModelPlacement& at = SCRNVENDOR_Placement(it);
    EXPECT_FLOAT_EQ(at.x, c.x) << c.kind << " " << c.weapon;
    EXPECT_FLOAT_EQ(at.scale, c.scale) << c.kind << " " << c.weapon;
  }
}

TEST_F(Vendor, ThePreviewModelIsTheLevelsFormOfItsSignatures) {
  SCRNVENDOR_SetPriceScreen(VENDOR_SCREEN);
  SCRNVENDOR_Enter();
  VENDORLIST_Select(SCRNVENDOR_List(), 1);  // an ammunition item
  Frame();
  // A reference to the live state, so the later frames show through it without asking again.
  const VendorState& v = SCRNVENDOR_State();
  MobyForm forms[2] = {};
  // Flipping the lowest bit gives a name sure to differ from the wanted one, so taking the first
  // entry would be noticed.
  forms[0].name = v.previewForm ^ 1;
  forms[1].name = v.previewForm;
  MobyType types[2] = {};
  types[0].name = v.previewType ^ 1;  // another type first
  types[0].forms = forms;
  types[0].formCount = 2;
  types[1].name = v.previewType;
  types[1].forms = forms;
  types[1].formCount = 2;
  MobyLevel level{};
  level.types = types;
  level.typeCount = 2;
  MOBY_SetLevel(&level);
  Frame();
  EXPECT_EQ(v.previewModel, &forms[1]);
  // The first type still reaches the wanted form through the shared array. A null result therefore
  // shows that only the forms of the matching type are searched, and that the lookup is repeated
  // each frame.
  types[1].formCount = 1;  // the form is not among the type's
  Frame();
  EXPECT_EQ(v.previewModel, nullptr);
  types[1].formCount = 2;
  // Brings the form back first, so that the draw below meets a form that was found but is empty,
  // not a null pointer.
  Frame();
  SCRNVENDOR_DrawModel();  // a form without a model draws nothing
  // The types and forms are locals of this test, so the level must be taken away before they go
  // out of scope.
  MOBY_SetLevel(nullptr);
}

TEST_F(Vendor, NewWeaponRulesAndNextLevelsInChallengeModeOnly) {
  GameStateBlock* b = GS_GetBlock();
  b->vendorCount = 0;
  int32_t plain = 0;
  for (uint32_t id : {17u, 18u, 20u, 22u}) b->vendorList[b->vendorCount++] = int32_t(id);
  for (uint32_t id = 2; id < 15 && !plain; ++id)
    if (!WEAPON_IsOwned(id, -1) && WEAPON_GetLevelInfo(id, -1)) plain = int32_t(id);
  ASSERT_NE(plain, 0);
  b->vendorList[b->vendorCount++] = plain;
  int listed = 0;
  // Counts which of the four ids meet the ordinary conditions. If none did, their absence from the
  // list would prove nothing about their own rule.
  for (uint32_t id : {17u, 18u, 20u, 22u}) listed += WEAPON_IsInVendorList(id) && WEAPON_GetLevelInfo(id, -1);
  ASSERT_GT(listed, 0) << "some of 17, 18, 20 and 22 would be sold but for their rule";
  SCRNVENDOR_SetSellWeapons(1);
  SCRNVENDOR_SetPriceScreen(VENDOR_SCREEN);
  SCRNVENDOR_UpdateListData();
  std::vector<int32_t> sold;
  const VendorList* l = SCRNVENDOR_List();
  for (int32_t i = 0; i < l->count; ++i)
    if (l->items[i].kind == VENDOR_ITEM_WEAPON) sold.push_back(l->items[i].weapon);
  EXPECT_EQ(sold, std::vector<int32_t>{plain});
  SCRNVENDOR_SetSellWeapons(0);

  // Only this weapon is raised within the range; ammo_[1] keeps its level and must not be offered
  // a next one.
  WEAPON_GetInfo(ammo_[0], -1)->level = 3;
  for (uint32_t id : {1u, 15u}) {  // at level 3 too, but outside 2 to 14
    WEAPON_GetInfo(id, -1)->owned = 1;
    WEAPON_GetInfo(id, -1)->level = 3;
  }
  // Rebuilds before reading, so each call reflects the flags set just before it. The pointer l
  // stays good because the build refills the same list.
  auto nextLevels = [&] {
    SCRNVENDOR_UpdateListData();
    std::vector<int32_t> out;
    for (int32_t i = 0; i < l->count; ++i)
      if (l->items[i].kind == VENDOR_ITEM_NEXT_LEVEL) out.push_back(l->items[i].weapon);
    return out;
  };
  EXPECT_TRUE(nextLevels().empty()) << "not in a normal game";
  b->challengeMode = 1;
  const std::vector<int32_t> challenge = nextLevels();
  EXPECT_EQ(challenge, std::vector<int32_t>{int32_t(ammo_[0])});
  // Challenge mode is still on here, so the screen alone is what removes the next levels.
  SCRNVENDOR_SetPriceScreen(VENDOR_DEAR_SCREEN);
  EXPECT_TRUE(nextLevels().empty()) << "screen 18 sells no levels";
  b->challengeMode = 0;
}

TEST_F(Vendor, AWeaponWithoutDataIsReportedAndLeftOut) {
  WeaponInfo* w = WEAPON_GetInfo(ammo_[1], -1);
  w->level = 9;  // as a damaged saved game brings it: no level record
  SCRNVENDOR_SetPriceScreen(VENDOR_SCREEN);
  ErrCapture reports;
  SCRNVENDOR_UpdateListData();
  std::vector<std::string> texts;
  // Keeps only the vendor's own reports. Calling rfind with position 0 matches at the start of the
  // text alone, so it drops the reports that begin with the lookup function's name.
  for (size_t i = 0; i < reports.size(); ++i)
    if (reports.Text(i).rfind("WEAPON_GetLevelInfo", 0) != 0 && reports.Text(i).find("outside 0 to 7") == std::string::npos)
      texts.push_back(reports.Text(i));
  const std::string missing = "For some reason, there isn't a gadget data for a gadget id " +
                              std::to_string(ammo_[1]) + " the player has in the vendor";
  EXPECT_EQ(texts, (std::vector<std::string>{missing, "\t Inside loop to calculate maximize ammo."}));
  const VendorList* l = SCRNVENDOR_List();
  ASSERT_EQ(l->count, 2) << "the maximise item and the other weapon's ammunition";
  EXPECT_EQ(l->items[1].weapon, int32_t(ammo_[0]));
  // The weapon without data adds nothing to the total: at a unit price of 4, the item costs 13 * 4
  // = 52.
  EXPECT_EQ(l->items[0].price, 13 * WEAPON_GetLevelInfo(ammo_[0], -1)->ammoPrice);
}

}  // namespace

namespace {

// Buys the selected weapon: CROSS, the dialog's frames, then SQUARE on it.
void BuyThroughTheDialog() {
  // The dialog gets each frame's buttons before the vendor does, as the vendor acts on its answer.
  // The empty frames let the dialog come up, and the last one gives the vendor a frame after
  // SQUARE.
  for (uint32_t pressed : {kCross, 0u, 0u, 0u, 0x8000u, 0u}) {
    HUD_DialogUpdate(pressed);
    CONTROLLER_SetPressed(0x6B10, pressed);
    SCRNVENDOR_Update();
  }
}

}  // namespace

// The crate crusher bought starts its help object, where the level has the type; another weapon
// bought does not.
TEST_F(Vendor, TheCrateCrusherBoughtStartsItsHelp) {
  ASSERT_NE(WEAPON_GetLevelInfo(24, -1), nullptr);
  MobyTestWorld world(2, 2);
  MobyType* help = world.AddType(&CrateCrusherHelp_Class, 1);
  help->name = CRATECRUSHERHELP_NAME;
  world.Install();
  GameStateBlock* b = GS_GetBlock();
  b->bolts = 100000000;
  // The ordinary weapon comes first, since the help object, once active, would spoil the check
  // that this purchase leaves it idle. Weapon 4 stands in where 3 is ammo_[0].
  for (int32_t weapon : {int32_t(ammo_[0] == 3 ? 4 : 3), 24}) {
    SCOPED_TRACE(weapon);
    WEAPON_GetInfo(uint32_t(weapon), -1)->owned = 0;
    ASSERT_NE(WEAPON_GetLevelInfo(uint32_t(weapon), -1), nullptr);
    b->vendorList[0] = weapon;
    b->vendorCount = 1;
    SCRNVENDOR_SetSellWeapons(1);
    SCRNVENDOR_SetPriceScreen(VENDOR_SCREEN);
    SCRNVENDOR_Enter();
    Frame();
    Frame();
    VendorList* l = SCRNVENDOR_List();
    // The index is searched for because ammunition items share the list; -1 marks a weapon that
    // was not offered.
    int32_t at = -1;
    for (int32_t i = 0; i < l->count; ++i)
      if (l->items[i].kind == VENDOR_ITEM_WEAPON && l->items[i].weapon == weapon) at = i;
    ASSERT_GE(at, 0);
    ASSERT_EQ(VENDORLIST_Select(l, at), 1);
    Frame();
    BuyThroughTheDialog();
    EXPECT_TRUE(WEAPON_IsOwned(uint32_t(weapon), -1));
    EXPECT_EQ(bool(help->instances[0].flags & MOBY_FLAG_ACTIVE), weapon == 24);
    SCRNVENDOR_Exit();
  }
  SCRNVENDOR_SetSellWeapons(0);
}

// Leaving saves only after a purchase. The save worker is blocked,
// so that a save asked for is kept as pending where the test can see it.
TEST_F(Vendor, LeavingSavesOnlyAfterAPurchase) {
  SAVE_ModuleReset();
  ASSERT_EQ(SAVE_Block(), 1);
  SCRNVENDOR_SetPriceScreen(VENDOR_SCREEN);
  SCRNVENDOR_Enter();
  Frame();
  Frame();
  SCRNVENDOR_Exit();
  EXPECT_FALSE(SAVE_IsPending()) << "nothing bought";

  // Pays for a single round, so the chooser starts at 1 and CROSS buys that one.
  GS_GetBlock()->bolts = Level(ammo_[0]).ammoPrice;
  ASSERT_NO_FATAL_FAILURE(ChooseTheFirstWeaponsAmmunition());
  Frame(kCross);
  ASSERT_TRUE(SCRNVENDOR_State().bought);
  SCRNVENDOR_Exit();
  EXPECT_TRUE(SAVE_IsPending()) << "a save after the purchase";
  SAVE_ModuleReset();
}

// Screen 18 sells no ammunition for weapon 7, neither as an item nor in the maximise total.
TEST_F(Vendor, TheDearScreenLeavesOutWeaponSeven) {
  const WeaponLevel* seven = WEAPON_GetLevelInfo(7, -1);
  ASSERT_NE(seven, nullptr);
  ASSERT_TRUE(WEAPON_HasAmmoPrice(7));
  ASSERT_GT(seven->maxAmmo, 1);
  WeaponInfo* w = WEAPON_GetInfo(7, -1);
  w->owned = 1;
  // One round short, so weapon 7 adds exactly one unit price to the total on screen 9.
  w->ammo = seven->maxAmmo - 1;
  for (int32_t screen : {VENDOR_SCREEN, VENDOR_DEAR_SCREEN}) {
    SCOPED_TRACE(screen);
    SCRNVENDOR_SetPriceScreen(screen);
    SCRNVENDOR_UpdateListData();
    const VendorList* l = SCRNVENDOR_List();
    bool listed = false;
    for (int32_t i = 0; i < l->count; ++i) listed |= l->items[i].kind == VENDOR_ITEM_AMMO && l->items[i].weapon == 7;
    EXPECT_EQ(listed, screen == VENDOR_SCREEN);
    const float factor = screen == VENDOR_DEAR_SCREEN ? 5.0f : 1.0f;
    // With weapon 7 at 20 bolts and the others at 4 and 10, screen 9 asks 20 + 182 = 202 and
    // screen 18 asks 910, with no share for weapon 7.
    float total = screen == VENDOR_SCREEN ? float(seven->ammoPrice) : 0.0f;
    for (uint32_t id : ammo_) total += 13.0f * float(Level(id).ammoPrice) * factor;
    EXPECT_EQ(l->items[0].price, int32_t(uint32_t(total)));
  }
}

// The amount chooser: RIGHT and LEFT step by 1, UP and DOWN by 10, within 0 and what fits into the
// weapon (13 here, the bolts paying for more); CROSS buys the amount chosen.
TEST_F(Vendor, AmountStepsByOneAndTenWithinTheRoom) {
  SCRNVENDOR_SetPriceScreen(VENDOR_SCREEN);
  const int32_t unit = Level(ammo_[0]).ammoPrice;
  // Enough for 100 rounds, so the room of 13 is the limit that applies.
  GS_GetBlock()->bolts = unit * 100;
  ASSERT_NO_FATAL_FAILURE(ChooseTheFirstWeaponsAmmunition());
  EXPECT_EQ(SCRNVENDOR_State().amount, 13) << "starts at what fits";
  struct Step {
    uint32_t button;
    int32_t amount;
  } steps[] = {{0x40, 3}, {0x40, 0}, {0x80, 0}, {kUp, 10}, {kRight, 11}, {kUp, 13}, {kRight, 13}, {0x80, 12}};
  // The steps build on each other. DOWN takes 13 to 3, then to 0 instead of -7; UP from 11 stops
  // at 13 instead of 21.
  for (const Step& s : steps) {
    Frame(s.button);
    EXPECT_EQ(SCRNVENDOR_State().amount, s.amount) << std::hex << s.button;
  }
  const int32_t ammo = WEAPON_GetInfo(ammo_[0], -1)->ammo;
  Frame(kCross);
  // 12 of the 100 units paid for are spent, leaving 88.
  EXPECT_EQ(GS_GetBlock()->bolts, unit * 88);
  EXPECT_EQ(WEAPON_GetInfo(ammo_[0], -1)->ammo, ammo + 12);
  SCRNVENDOR_Exit();
}

// With exactly the selected item's price in bolts, nothing is drawn in the colour of a shortage;
// one bolt less, and the shortage is shown.
TEST_F(Vendor, ExactlyThePriceInBoltsKeepsTheBoltLineWhite) {
  Texts({{268, "Price"}, {274, "Bolts"}, {233, "Buy"}, {214, "Cannot"}, {234, "afford"}, {275, "Vendor"}}, {});
  constexpr uint32_t kShort = 0xFF0000D0u;
  SCRNVENDOR_SetPriceScreen(VENDOR_SCREEN);
  const int32_t unit = Level(ammo_[0]).ammoPrice;
  for (int32_t bolts : {unit, unit - 1}) {
    SCOPED_TRACE(bolts);
    GS_GetBlock()->bolts = bolts;
    SCRNVENDOR_Enter();
    Frame();
    Frame();
    ASSERT_EQ(VENDORLIST_Select(SCRNVENDOR_List(), 1), 1);
    Frame();
    ASSERT_EQ(SCRNVENDOR_State().selectedPrice, unit);
    const std::vector<uint32_t> colours = DrawnColours();
    // An empty draw would hold no shortage colour either and let the case with the exact price
    // pass.
    ASSERT_FALSE(colours.empty());
    EXPECT_EQ(std::count(colours.begin(), colours.end(), kShort) != 0, bolts < unit);
    SCRNVENDOR_Exit();
  }
}

// With every weapon full, string 301 stands where the list would be.
TEST_F(Vendor, EveryWeaponFullShowsStringThreeHundredAndOne) {
  auto drawn = [&](const char* text) {
    Texts({{301, text}}, {});
    return DrawnNear(629, SCRNVENDOR_Draw);
  };
  SCRNVENDOR_SetPriceScreen(VENDOR_SCREEN);
  // The full case has to come last, as the weapons are not emptied again.
  for (bool full : {false, true}) {
    SCOPED_TRACE(full);
    if (full)
      for (uint32_t id : ammo_) WEAPON_GetInfo(id, -1)->ammo = Level(id).maxAmmo;
    SCRNVENDOR_Enter();
    Frame();
    Frame();
    ASSERT_EQ(SCRNVENDOR_List()->count, full ? 0 : 3);
    // Subtracting the draws for one letter from those for eight cancels whatever else is drawn
    // near that element. What remains is 7 glyphs if the string is shown and 0 if it is not.
    EXPECT_EQ(drawn("NNNNNNNN") - drawn("N"), full ? 7 : 0);
    SCRNVENDOR_Exit();
  }
}
