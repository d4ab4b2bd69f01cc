// test-labels: gearscreens menus
// The extras screens: the skill points counted from their flags, the cheats they unlock and the
// toggle that saving must allow, buying and wearing a skin with the preview's shrink, load and
// grow, the skill point list's places and descriptions, and the cinematics of seen movies in text
// order with the distortion switch of level 5's movies.
#include "HUD/extras.h"

#include "CORE/cheat.h"
#include "CORE/game_state.h"
#include "CORE/gamestate_accessors.h"
#include "CORE/gamestate_block.h"
#include "CORE/Player/player.h"
#include "ENGINE/anim_types.h"
#include "ENGINE/controller.h"
#include "ENGINE/moby.h"
#include "ENGINE/moby_internal.h"
#include "SHARED/WAD/loadGde.h"
#include "ENGINE/rendereffect.h"
#include "HUD/dialog.h"
#include "HUD/hudmap.h"
#include "HUD/screen.h"
#include "HUD/vendor_test_support.h"

namespace {

constexpr uint32_t kCross = 0x4000, kDown = 0x40, kSquare = 0x8000;

class Extras : public vendortest::VendorScreenTest {
 protected:
  // The base fixture goes first, since the resets below work on what it set up. Cheat switches are
  // global, not part of the fixture, so toggles 0 to 14 are cleared here and again in TearDown;
  // otherwise one test's cheats would show up in the next.
  void SetUp() override {
    VendorScreenTest::SetUp();
    SCRNEXTRAS_ModuleReset();
    HUDMAP_ModuleReset();
    for (int n = 0; n < 15; ++n) CHEAT_Disable(n);
  }
  void TearDown() override {
    for (int n = 0; n < 15; ++n) CHEAT_Disable(n);
    HUDMAP_ModuleReset();
    VendorScreenTest::TearDown();
  }
  // Plays one frame of a screen with the given buttons pressed. The press is cleared afterwards,
  // so a later direct call to an update does not act on the same button again.
  static void Run(void (*update)(), uint32_t pressed) {
    CONTROLLER_SetPressed(0x6B10, pressed);
    update();
    CONTROLLER_SetPressed(0x6B10, 0);
  }
  // Sets the first `count` skill point bits.
  static void EarnSkillPoints(int32_t count) {
    // Clears all six bytes first, so a smaller count than before leaves no old bits behind. Bits
    // then fill from the lowest: 23 points fill flags 119 and 120 and set bits 0 to 6 of flag 121.
    // More than 48 would spill into flag 125.
    for (uint32_t n = 119; n <= 124; ++n) GS_SetFlag(n, 0, 0xFF);
    for (int32_t i = 0; i < count; ++i) GS_SetFlagBit(119 + uint32_t(i) / 8, 1, uint32_t(i) % 8);
  }
  // A literal cell keeps the address of a string in its text field, and any other cell keeps a
  // text id. Returning null for an id makes the string comparison fail instead of reading the id
  // as an address.
  static const char* Cell(const MenuListItem* item, int c) {
    return item->cells[c].literal ? reinterpret_cast<const char*>(uintptr_t(item->cells[c].text)) : nullptr;
  }
};

TEST_F(Extras, SkillPointsAreTheSetBitsOfSixFlagBytes) {
  EXPECT_EQ(SCRNEXTRAS_SkillPointCount(), 0);
  // 0xFF gives eight bits and 0x81 two, hence 10. The bytes on either side are filled completely,
  // so a count that ran one flag too far would be off by 8.
  GS_SetFlag(119, 0xFF, 0xFF);
  GS_SetFlag(124, 0x81, 0xFF);
  GS_SetFlag(118, 0xFF, 0xFF);
  GS_SetFlag(125, 0xFF, 0xFF);
  EXPECT_EQ(SCRNEXTRAS_SkillPointCount(), 10) << "bytes 118 and 125 do not count";
}

TEST_F(Extras, TwentyThreeSkillPointsOpenCheatsZeroToNine) {
  EarnSkillPoints(23);
  SCRNCHEATS_Enter();
  const MenuList* list = SCRNCHEATS_List();
  ASSERT_EQ(list->count, CHEAT_ENTRIES);
  for (uint32_t n = 0; n < CHEAT_ENTRIES; ++n) {
    const bool open = n <= 9;
    // A locked cheat shows text 520 in place of its name, but its needed points stay readable in
    // the second cell.
    EXPECT_EQ(list->items[n]->cells[0].text, open ? SCRNCHEATS_Entry(n).text : 520) << n;
    EXPECT_EQ(SCRNCHEATS_Picture(n), open ? SCRNCHEATS_Entry(n).picture : 13) << n;
    EXPECT_STREQ(Cell(list->items[n], 1), std::to_string(SCRNCHEATS_Entry(n).needed).c_str()) << n;
  }
  // Locked: cue 12 and nothing switched; open: cue 11, switched and shown white.
  MENULIST_Select(SCRNCHEATS_List(), 10);
  // The cue record keeps growing, so it is emptied before each press to compare that press alone.
  hudwidgets::Cues().clear();
  Run(SCRNCHEATS_Update, kCross);
  EXPECT_EQ(hudwidgets::Cues(), std::vector<int32_t>{12});
  EXPECT_FALSE(CHEAT_IsOn(SCRNCHEATS_Entry(10).toggle));
  MENULIST_Select(SCRNCHEATS_List(), 0);
  hudwidgets::Cues().clear();
  Run(SCRNCHEATS_Update, kCross);
  EXPECT_EQ(hudwidgets::Cues(), std::vector<int32_t>{11});
  EXPECT_TRUE(CHEAT_IsOn(SCRNCHEATS_Entry(0).toggle));
  EXPECT_EQ(list->items[0]->cells[0].normalColour, 0xFFFFFFFFu);
  // Entry 1 is unlocked but switched off, so grey marks a cheat that is off, not one that is
  // locked.
  EXPECT_EQ(list->items[1]->cells[0].normalColour, 0xFF808080u);
  SCRNCHEATS_Draw();
  SCRNCHEATS_Exit();
}

TEST_F(Extras, TheLastCheatIsRefusedWhileSavingIsDisabled) {
  EarnSkillPoints(25);
  GS_SetFlag(GS_FLAG_SAVE_DISABLED, 1, 0xFF);
  ASSERT_TRUE(GS_IsSaveDisabled());
  SCRNCHEATS_Enter();
  MENULIST_Select(SCRNCHEATS_List(), 13);
  // The entry's index and its toggle number differ, 13 against 14, so checks of the switch must go
  // through the entry's toggle field.
  ASSERT_EQ(SCRNCHEATS_Entry(13).toggle, 14);
  hudwidgets::Cues().clear();
  Run(SCRNCHEATS_Update, kCross);
  EXPECT_EQ(hudwidgets::Cues(), std::vector<int32_t>{12});
  EXPECT_FALSE(CHEAT_IsOn(14));
  GS_SetFlag(GS_FLAG_SAVE_DISABLED, 0, 0xFF);
  // The same press succeeds once the flag is down, which proves that the refusal came from the
  // flag and not from too few skill points.
  Run(SCRNCHEATS_Update, kCross);
  EXPECT_TRUE(CHEAT_IsOn(14));
  SCRNCHEATS_Exit();
}

TEST_F(Extras, ABoughtSkinIsOwnedAndWornOnlyAfterASecondCross) {
  Texts({{277, "Buy %s?"}, {4022, "Red"}}, {});
  // Five bolts lie between the two prices tried below, 4 and 6, so one balance covers both the
  // refusal and the purchase.
  GS_SetFlag(GS_FLAG_TITANIUM_BALANCE, 5, 0xFF);
  SCRNSKINS_Enter();
  MenuList* list = SCRNSKINS_List();
  ASSERT_EQ(list->count, 4u) << "the entry of skin 4 is not listed";
  EXPECT_EQ(list->selected, 0) << "the worn skin";
  EXPECT_NE(GS_GetFlagBit(154, 0), 0) << "the first skin is always owned";
  // Entry 3 (price 6) is beyond 5 bolts; entry 2 (price 4) is bought.
  MENULIST_Select(list, 2);
  // The list leaves an entry out, so a row number is not an entry number. Each item's values[0]
  // gives the entry to look up.
  ASSERT_EQ(SCRNSKINS_Entry(uint32_t(list->items[2]->values[0])).price, 6);
  hudwidgets::Cues().clear();
  Run(SCRNSKINS_Update, kCross);
  EXPECT_EQ(hudwidgets::Cues(), std::vector<int32_t>{12});
  EXPECT_EQ(SCRNSKINS_State().purchase, 0);
  MENULIST_Select(list, 1);
  const SkinEntry& bought = SCRNSKINS_Entry(uint32_t(list->items[1]->values[0]));
  ASSERT_EQ(bought.price, 4);
  Run(SCRNSKINS_Update, kCross);
  EXPECT_EQ(SCRNSKINS_State().purchase, 1);
  EXPECT_STREQ(SCRNSKINS_State().question, "Buy Red?");
  // The shop and the question box are stepped together, as both need updates for the answer to
  // arrive. The limit of ten frames turns a question that never closes into a failure instead of
  // an endless loop.
  for (int frame = 0; frame < 10 && SCRNSKINS_State().purchase == 1; ++frame) {
    SCRNSKINS_Update();
    HUD_DialogUpdate(kSquare);
  }
  SCRNSKINS_Update();
  EXPECT_EQ(SCRNSKINS_State().purchase, 0);
  EXPECT_EQ(GS_GetTitaniumBolts(), 1u);
  // Flag 154 holds one ownership bit per skin, while flag 155 holds the bit number of the worn
  // skin, so buying changes the first and wearing the second.
  EXPECT_NE(GS_GetFlagBit(154, uint32_t(bought.bit)), 0);
  EXPECT_EQ(GS_GetFlag(155, 0xFF), 0) << "bought, not yet worn";
  hudwidgets::Cues().clear();
  Run(SCRNSKINS_Update, kCross);
  EXPECT_EQ(GS_GetFlag(155, 0xFF), bought.bit);
  EXPECT_EQ(hudwidgets::Cues(), std::vector<int32_t>{11});
  // 5 - 4 left one bolt, and wearing an owned skin takes nothing more.
  EXPECT_EQ(GS_GetTitaniumBolts(), 1u);
  EXPECT_EQ(list->items[1]->cells[0].normalColour, 0xFF0080FFu) << "the worn skin's colour";
}

TEST_F(Extras, TheSkinPreviewShrinksLoadsOnFrameFiveAndGrowsBack) {
  SCRNSKINS_Enter();
  const SkinsShopState& s = SCRNSKINS_State();
  EXPECT_FALSE(SCRNSKINS_PreviewHasForm()) << "no hero form: nothing to draw";
  ASSERT_EQ(s.previewState, SKINS_PREVIEW_SHOWN);
  MENULIST_Select(SCRNSKINS_List(), 1);
  // The first step after the selection moves just changes the state. The scale starts to fall on
  // the second step.
  SCRNSKINS_PreviewStep();
  EXPECT_EQ(s.previewState, SKINS_PREVIEW_SHRINKING);
  SCRNSKINS_PreviewStep();
  // Each shrinking step adds 1/6 to t, and the scale follows a smooth curve: 3/36 - 2/216 is about
  // 0.074, so the first step gives 8 * 0.926, about 7.41. Five more steps bring t to 1 and the
  // scale to 0.
  const float t = 1.0f / 6.0f;
  EXPECT_NEAR(s.scale, 8.0f * (1.0f - (3 * t * t - 2 * t * t * t)), 1e-4f);
  for (int i = 0; i < 5; ++i) SCRNSKINS_PreviewStep();
  EXPECT_EQ(s.previewState, SKINS_PREVIEW_LOADING);
  EXPECT_FLOAT_EQ(s.scale, 0.0f);
  EXPECT_EQ(CONTROLLER_GetEnabledMask(), 0u) << "the pad is off while the skin loads";
  const int32_t skin = SCRNSKINS_Entry(uint32_t(SCRNSKINS_List()->items[1]->values[0])).skin;
  // While loading, the steps count frames. The old skin must still be in place after frame 4, when
  // the model has already shrunk to nothing.
  for (int frame = 1; frame <= 4; ++frame) SCRNSKINS_PreviewStep();
  EXPECT_EQ(GS_GetBlock()->heroSkin, 0);
  SCRNSKINS_PreviewStep();
  EXPECT_EQ(GS_GetBlock()->heroSkin, skin) << "loaded on frame 5";
  for (int frame = 6; frame <= 9; ++frame) SCRNSKINS_PreviewStep();
  EXPECT_EQ(s.previewState, SKINS_PREVIEW_LOADING);
  SCRNSKINS_PreviewStep();
  EXPECT_EQ(s.previewState, SKINS_PREVIEW_GROWING) << "done at frame 10";
  EXPECT_EQ(CONTROLLER_GetEnabledMask(), 0x200u);
  // Growing takes the same six steps as shrinking and ends at the full scale of 8.
  for (int i = 0; i < 6; ++i) SCRNSKINS_PreviewStep();
  EXPECT_EQ(s.previewState, SKINS_PREVIEW_SHOWN);
  EXPECT_FLOAT_EQ(s.scale, 8.0f);
  SCRNSKINS_Draw();
  // Leaving puts the worn skin (entry 0's) back.
  SCRNSKINS_Exit();
  EXPECT_EQ(GS_GetBlock()->heroSkin, 0);
}

TEST_F(Extras, AHeroSetWithoutTheTurningAnimationKeepsTheRestPose) {
  // The hero's form: a skinned model and an animation set of `count` animations.
  GDE_Model model{};
  model.meshType = MODEL_TAG_SKINNED;
  // The array really has 80 records and only the count in the set varies, so what is tested is the
  // bound and not missing memory. A count of 79 is the edge case: its last valid index is 78.
  std::vector<ANIM_Animation> animations(80);
  ANIM_AnimationSet set{};
  set.animations = animations.data();
  MobyForm form{};
  form.model = &model;
  form.animSet = &set;
  MobyType type{};
  type.forms = &form;
  type.formCount = 1;
  Moby hero{};
  hero.type = &type;
  // The hero points at locals of this test, so the old pointer must be put back before they go out
  // of scope. The checks in between are EXPECTs, which do not return early and skip that.
  Moby* const keep = heroObject.heroMoby;
  heroObject.heroMoby = &hero;
  for (uint8_t count : {0, 2, 79}) {
    set.count = count;
    SCRNSKINS_PreviewInit();
    EXPECT_TRUE(SCRNSKINS_PreviewHasForm()) << int(count);
    EXPECT_FALSE(SCRNSKINS_PreviewAnimated()) << int(count) << " animations: animation 79 is not there";
  }
  heroObject.heroMoby = nullptr;
  SCRNSKINS_PreviewInit();
  EXPECT_FALSE(SCRNSKINS_PreviewHasForm());
  heroObject.heroMoby = keep;
}

TEST_F(Extras, SkillPointPlacesDescriptionsAndPictures) {
  Texts({{4061, "Collect %d bolts."}, {4051, "First."}, {190, "Docks"}, {481, "???"}}, {});
  // Skill entries count from 1 but list items from 0, so bit 0 of flag 119 belongs to entry 1 and
  // is shown by item 0.
  GS_SetFlagBit(119, 1, 0);  // entry 1 earned
  GS_MarkLevelVisited(2);
  SCRNSKILL_Enter();
  const MenuList* list = SCRNSKILL_List();
  ASSERT_EQ(list->count, SKILL_ENTRIES);
  EXPECT_EQ(list->items[0]->values[1], 4051);
  EXPECT_EQ(list->items[0]->values[2], 190);
  EXPECT_EQ(list->items[0]->values[3], 1) << "its picture";
  EXPECT_EQ(list->items[1]->values[1], 481);
  EXPECT_EQ(list->items[1]->values[2], 481) << "level 1 never visited";
  // Item 3 is not earned, yet it names its place because level 2 was visited; its picture stays 0.
  // Place and picture therefore depend on different conditions.
  EXPECT_EQ(list->items[3]->values[2], 191) << "level 2 visited";
  EXPECT_EQ(list->items[3]->values[3], 0);
  EXPECT_EQ(list->items[0]->cells[0].normalColour, 0xFFFFFFFFu);
  EXPECT_EQ(list->items[1]->cells[0].normalColour, 0xFF808080u);
  EXPECT_STREQ(SCRNSKILL_Description(4061), "Collect 600 bolts.");
  GS_GetBlock()->challengeMode = 1;
  ASSERT_TRUE(GS_IsChallengeMode());
  EXPECT_STREQ(SCRNSKILL_Description(4061), "Collect 950 bolts.");
  // Formatting this text with a number would make %s read that number as an address and %n write
  // through one, so the text has to come back untouched.
  Texts({{4061, "Collect %s bolts %n."}}, {});
  EXPECT_STREQ(SCRNSKILL_Description(4061), "Collect %s bolts %n.") << "a conversion of another kind stays as it is";
  SCRNSKILL_Draw();
  SCRNSKILL_Exit();
}

TEST_F(Extras, CinematicsListSeenMoviesInTextOrderAndLevelFivesSetTheDistortion) {
  // Level 3 movies 2 (text 4089) and 3 (text 4087) and level 5 movie 0 seen.
  GS_SetFlagBit16(160 + 2 * 3, 1, 2);
  GS_SetFlagBit16(160 + 2 * 3, 1, 3);
  GS_SetFlagBit16(160 + 2 * 5, 1, 0);
  SCRNCINEMA_Enter();
  const MenuList* list = SCRNCINEMA_List();
  ASSERT_EQ(list->count, 3u);
  // Movie 3 comes before movie 2 because the list is sorted by text id, 4087 before 4089, and not
  // by movie number.
  EXPECT_EQ(list->items[0]->cells[0].text, 4087);
  EXPECT_EQ(list->items[1]->cells[0].text, 4089);
  EXPECT_EQ(list->items[2]->cells[0].text, 4096);
  EXPECT_EQ(SCRNCINEMA_FindEntry(4086), -1);
  EXPECT_EQ(RENDEREFFECT_DistortionOn, 0);
  MENULIST_Select(SCRNCINEMA_List(), 2);
  hudwidgets::Cues().clear();
  Run(SCRNCINEMA_Update, kCross);
  EXPECT_EQ(hudwidgets::Cues(), std::vector<int32_t>{1});
  EXPECT_EQ(RENDEREFFECT_DistortionOn, 1);
  // Called by hand to stand for the end of the movie; it must switch the distortion off again, or
  // the effect would outlast the movie.
  SCRNCINEMA_MovieDone(nullptr);
  EXPECT_EQ(RENDEREFFECT_DistortionOn, 0);
  MENULIST_Select(SCRNCINEMA_List(), 0);
  Run(SCRNCINEMA_Update, kCross);
  EXPECT_EQ(RENDEREFFECT_DistortionOn, 0) << "only level 5's movies 0 and 2";
  SCRNCINEMA_Draw();
  SCRNCINEMA_Exit();
}

TEST_F(Extras, TheExtrasMenuLeadsToItsFiveScreens) {
  MenuList* list = SCRNEXTRAS_List();
  ASSERT_EQ(list->count, 5u);
  const int32_t targets[] = {30, 31, 32, 33, 20}, texts[] = {470, 488, 489, 490, 479};
  for (uint32_t i = 0; i < 5; ++i) {
    EXPECT_EQ(list->items[i]->values[0], targets[i]);
    EXPECT_EQ(list->items[i]->cells[0].text, texts[i]);
    // Labels and items use two parallel runs of layout elements, 977 to 981 and 982 to 986, so row
    // i needs the same offset in both.
    EXPECT_EQ(list->items[i]->cells[0].element, int32_t(977 + i));
    EXPECT_EQ(list->items[i]->element, int32_t(982 + i));
  }
  MENULIST_Select(list, 0);
  // Down moves from row 0 to row 1, whose target is 31. The two buttons need separate frames so
  // that Cross acts on the new row. The change of screen is requested here, not carried out.
  Run(SCRNEXTRAS_Update, kDown);
  Run(SCRNEXTRAS_Update, kCross);
  EXPECT_EQ(SCREEN_Pending(), 31);
}

}  // namespace
