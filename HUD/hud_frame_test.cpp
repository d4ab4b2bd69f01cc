// test-labels: hudframe
// The HUD frame over a disc with the window file and a level archive with the sprite package and
// the fonts, made by the project's writers: what it loads, the order in which its reset, update
// and draw call their parts (the parts report to the call recorder), and the
// rectangle helpers.
#include "HUD/hud.h"

#include <gtest/gtest.h>

#include "CORE/shell_test_support.h"
#include "ENGINE/controller.h"
#include "ENGINE/texture.h"
#include "HUD/fade.h"
#include "HUD/hudtext.h"
#include "HUD/w3d.h"
#include "SHARED/IO/test_disc.h"
#include "SHARED/WAD/loader.h"
#include "SHARED/error_capture.h"
#include "SHARED/mempool.h"
#include "tools/hudtool/fontwriter.h"
#include "tools/hudtool/w3dwriter.h"
#include "tools/levelwriter/levelfixture.h"

namespace {

using namespace shelltest;
using Bytes = std::vector<uint8_t>;

// Builds sprites whose widths cycle through 8, 16 and 32, so that a test can tell neighbouring
// entries apart by size.
std::vector<Bytes> Sprites(int count) {
  std::vector<Bytes> out;
  for (int i = 0; i < count; ++i) {
    hudw::SpriteDesc d;
    d.width = 8 << (i % 3), d.height = 8;
    out.emplace_back();
    std::string error;
    // EXPECT rather than ASSERT, because a fatal assertion returns without a value and this
    // function returns one.
    EXPECT_TRUE(hudw::BuildSprite(d, {}, &out.back(), &error)) << error;
  }
  return out;
}

// Gives each test a freshly reset HUD and a disc with a valid window file, but no level archive; a
// test adds that through Archive or Loaded before it expects sprites and fonts.
class HudFrame : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    MEM_AttachBlock(plat::Ptr(plat::kUserMemBase), plat::kUserMemSize);
    LOADER_Reset();
    TEX_Reset();
    HUD_FrameModuleReset();
    ASSERT_TRUE(disc_.Make({"CODE/HUD/DATA"}));
    hudw::W3dDesc layout;
    hudw::W3dElement rect;
    // One element, listed by one screen, is enough for HUD_GetElementRect(0) to succeed after a
    // load.
    rect.rect[2] = rect.rect[3] = 9;
    layout.elements[0] = rect;
    layout.screens = {{"s", {0}}};
    ASSERT_TRUE(hudw::BuildW3d(layout, &w3d_, &error_)) << error_;
    ASSERT_TRUE(disc_.Write("CODE/HUD/DATA/MainHud.w3d", w3d_));
    hudw::FontBuild font;
    ASSERT_TRUE(hudw::BuildFont(hudw::FontDesc{}, &font, &error_)) << error_;
    // The same font image serves as both font assets, so the tests tell the fonts apart by slot
    // and not by content.
    font_ = font.gim;
    CONTROLLER_SetEnabledMask(0xFFFFFFFFu);
  }
  void TearDown() override {
    // The HUD and the loader let go of this test's data before the disc and the base fixture are
    // taken down.
    HUD_FrameModuleReset();
    LOADER_SetLevelWad(nullptr);
    EXPECT_TRUE(disc_.Remove());
    ShellTest::TearDown();
  }
  // The level archive: the sprite package (asset 123) and the fonts (124, 125), each optional.
  void Archive(const Bytes* sprites, bool font0 = true, bool font1 = true) {
    std::vector<wadw::Asset> assets;
    if (sprites) assets.push_back(lvlw::MakeAsset("", WAD_TYPE_DATA, *sprites, HUD_SPRITE_ASSET));
    if (font0) assets.push_back(lvlw::MakeAsset("", WAD_TYPE_DATA, font_, HUD_FONT0_ASSET));
    if (font1) assets.push_back(lvlw::MakeAsset("", WAD_TYPE_DATA, font_, HUD_FONT1_ASSET));
    WadImage* image = lvlw::MakePoolImage(assets, &error_);
    // A failure here returns from Archive alone: the calling test goes on with the archive set
    // before.
    ASSERT_NE(image, nullptr) << error_;
    LOADER_SetLevelWad(image);
  }
  // Loads the HUD with a complete archive, then clears the recorder so that a test sees just the
  // calls it causes itself.
  void Loaded(int sprites = 3) {
    pack_ = hudw::BuildPakk(Sprites(sprites));
    Archive(&pack_);
    HUD_Load();
    recording_.calls.clear();
  }
  TestDisc disc_;
  Bytes w3d_, font_, pack_;
  std::string error_;
};

TEST_F(HudFrame, LoadTakesTheBufferOnceRegistersSpritesAndFontsOnce) {
  pack_ = hudw::BuildPakk(Sprites(3));
  Archive(&pack_);
  ErrCapture reports;
  HUD_Load();
  EXPECT_TRUE(reports.empty()) << reports.Text(0);
  EXPECT_TRUE(HUD_IsLoaded());
  const void* buffer = HUD_LayoutFile();
  ASSERT_NE(buffer, nullptr);
  HudRect r{};
  EXPECT_EQ(HUD_GetElementRect(0, &r, 0), 1);
  // Picture i of the package, counted from 0, goes to entry i + 1; entries without a picture hold
  // -1.
  EXPECT_EQ(HUD_SpriteTable[0], -1);
  for (int n = 1; n <= 3; ++n) {
    ASSERT_GE(HUD_SpriteTable[n], 0) << n;
    EXPECT_EQ(TEX_GetWidth(HUD_SpriteTable[n]), 8 << ((n - 1) % 3)) << "each sprite with its own size";
  }
  EXPECT_EQ(HUD_SpriteTable[4], -1);
  const int32_t fonts[2] = {HUD_FontSlot[0], HUD_FontSlot[1]};
  EXPECT_GE(fonts[0], 0);
  EXPECT_GE(fonts[1], 0);
  EXPECT_EQ(TEX_GetWidth(fonts[1]), 256);
  // Taken after the first load, as the baseline for what the second one may add.
  const uint32_t slots = TEX_SlotCount(), used = MEM_PoolPeak.peakBytes;
  HUD_Load();
  EXPECT_EQ(HUD_LayoutFile(), buffer) << "the buffer is taken once";
  EXPECT_EQ(MEM_PoolPeak.peakBytes, used);
  EXPECT_EQ(HUD_FontSlot[0], fonts[0]);
  EXPECT_EQ(HUD_FontSlot[1], fonts[1]);
  // The three sprites may take new slots on a second load; registering the two fonts again as well
  // would make five.
  EXPECT_LE(TEX_SlotCount(), slots + 3) << "the fonts are registered once per run";
  EXPECT_TRUE(reports.empty());
}

// The sprite package and font 1 are required for the HUD to run, while font 0 and the window file
// are not. An unloaded HUD returns 0 from its update and records no calls.
TEST_F(HudFrame, MissingAssetsStopTheHudAndABadLayoutDoesNot) {
  struct Case {
    const char* what;
    bool sprites, font0, font1, loaded;
  };
  const Case cases[] = {
      {"all there", true, true, true, true},
      {"no sprite package", false, true, true, false},
      {"no font 1", true, true, false, false},
      {"no font 0", true, false, true, true},
  };
  const Bytes pack = hudw::BuildPakk(Sprites(2));
  for (const Case& c : cases) {
    // Without this reset a case could pass on sprites or fonts that the case before it had loaded.
    HUD_FrameModuleReset();
    Archive(c.sprites ? &pack : nullptr, c.font0, c.font1);
    HUD_Load();
    EXPECT_EQ(HUD_IsLoaded(), c.loaded) << c.what;
    recording_.calls.clear();
    EXPECT_EQ(HUD_Update(), c.loaded ? 1 : 0) << c.what;
    shelltest::MarkHudDraw();
    HUD_Draw();
    // The recorder is not cleared between update and draw, so an unloaded HUD has to stay silent
    // in both.
    EXPECT_EQ(recording_.calls.empty(), !c.loaded) << c.what;
  }
  // A refused window file: a warning, no layout, the rest runs.
  Bytes bad = w3d_;
  // Raises the data size in the file's header by 4 while the file keeps its length, which is what
  // the report below complains of.
  bad[8] += 4;
  ASSERT_TRUE(disc_.Write("CODE/HUD/DATA/MainHud.w3d", bad));
  HUD_FrameModuleReset();
  Archive(&pack);
  ErrCapture reports;
  HUD_Load();
  EXPECT_EQ(HUD_LayoutFile(), nullptr);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports.Text(0), "MainHud.w3d refused: its data size runs past the bytes read");
  EXPECT_TRUE(HUD_IsLoaded());
  EXPECT_EQ(HUD_Update(), 1);
  // A missing one: reported once, the layout loaded before stays.
  ASSERT_TRUE(disc_.Write("CODE/HUD/DATA/MainHud.w3d", w3d_));
  // No reset comes before this load: a refused file does not keep a later good one from being
  // taken.
  HUD_Load();
  ASSERT_NE(HUD_LayoutFile(), nullptr);
  ASSERT_TRUE(disc_.Erase("CODE/HUD/DATA/MainHud.w3d"));
  reports.clear();
  HUD_Load();
  // With a layout already held, the missing file goes unreported; the report comes after the reset
  // below, when there is no layout to keep.
  EXPECT_TRUE(reports.empty());
  EXPECT_NE(HUD_LayoutFile(), nullptr);
  HUD_FrameModuleReset();
  HUD_Load();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports.Text(0), "Unable to open CODE\\HUD\\DATA\\MainHud.w3d; the HUD has no layout");
  // The level archive is still set, so sprites and fonts load again and the HUD runs without a
  // layout.
  EXPECT_EQ(HUD_Update(), 1);
}

TEST_F(HudFrame, SpritePackagesAreBoundedByTheTableAndTheirAsset) {
  // 300 sprites: entries 1 to 255 are taken.
  Loaded(300);
  // Entry 0 is unused, so the 256 entries have room for 255 pictures and the last 45 are dropped.
  EXPECT_GE(HUD_SpriteTable[255], 0);
  // An entry whose size runs past the asset is left out with a report; the others load.
  Bytes pack = hudw::BuildPakk(Sprites(3));
  // Four header words come first, then two words per picture, the second being its size. Index 4 +
  // 2 * 1 + 1 = 7 is thus the size of the second picture, which belongs to table entry 2.
  reinterpret_cast<uint32_t*>(pack.data())[4 + 2 * 1 + 1] = 0x100000;
  Archive(&pack);
  ErrCapture reports;
  HUD_Load();
  EXPECT_GE(HUD_SpriteTable[1], 0);
  EXPECT_EQ(HUD_SpriteTable[2], -1);
  EXPECT_GE(HUD_SpriteTable[3], 0);
  ASSERT_EQ(reports.size(), 1u);
  // A table larger than the asset: no sprites, nothing read past it.
  reinterpret_cast<uint32_t*>(pack.data())[3] = 0x1000000;
  // Word 2 follows the count in word 3: 16 header bytes plus 8 per entry. Changing both keeps them
  // in agreement, so that it is the asset's real size they contradict.
  reinterpret_cast<uint32_t*>(pack.data())[2] = 16 + 8 * 0x1000000;
  Archive(&pack);
  HUD_Load();
  // The load before filled this entry, so -1 also shows that a load clears the old table first.
  EXPECT_EQ(HUD_SpriteTable[1], -1);
}

TEST_F(HudFrame, ResetUpdateAndDrawCallTheirPartsInOrder) {
  Loaded();
  Enter(GAME_STATE_PLAY);
  DEFER_Add(&HUD_EarlyDrawCalls, [](uint32_t) { CALL_Record("early"); }, 0);
  const VEC4 hero{};
  HUD_Reset(&hero);
  EXPECT_EQ(HUD_EarlyDrawCalls.count, 0u) << "the reset empties the deferred lists";
  // None of the reset's parts reports to the recorder, and the deferred call is dropped without
  // being run.
  const Calls reset = {};
  EXPECT_EQ(recording_.calls, reset);
  recording_.calls.clear();
  EXPECT_EQ(HUD_Update(), 1);
  const Calls update = HudUpdateCalls();
  EXPECT_EQ(recording_.calls, update);
  recording_.calls.clear();
  DEFER_Add(&HUD_EarlyDrawCalls, [](uint32_t) { CALL_Record("early"); }, 0);
  DEFER_Add(&HUD_LateDrawCalls, [](uint32_t) { CALL_Record("late"); }, 0);
  HUD_Draw();
  const Calls draw = {"early", "late"};
  EXPECT_EQ(recording_.calls, draw);
  // Hidden: only the widget list is left out.
  recording_.calls.clear();
  // The draw above emptied both lists as it ran them, so they are filled again; leftovers would
  // show up as repeated names.
  DEFER_Add(&HUD_EarlyDrawCalls, [](uint32_t) { CALL_Record("early"); }, 0);
  DEFER_Add(&HUD_LateDrawCalls, [](uint32_t) { CALL_Record("late"); }, 0);
  HUD_SetHidden(true);
  HUD_Draw();
  EXPECT_EQ(recording_.calls, (Calls{"early", "late"}));
  // Restores the flag so that nothing after this point runs with the HUD hidden.
  HUD_SetHidden(false);
  recording_.calls.clear();
  HUD_Begin2DFrame();
  HUD_Begin2DFrameB();
  EXPECT_EQ(recording_.calls, Calls{});
}

TEST_F(HudFrame, StartOpensTheDefaultScreenOutsideTheMenu) {
  Loaded();
  // Puts the screens in their starting state, on which the default screen opened below depends.
  SCREEN_ResetAll();  // as the start state does
  Enter(GAME_STATE_PLAY);
  CONTROLLER_SetPressed(0x7F12, 0x8);
  HUD_Update();
  // The press merely requests the menu state; the screen is checked after GAME_ApplyStateChange
  // has carried the request out.
  EXPECT_EQ(Requested(), GAME_STATE_MENU) << "the default screen, the root menu";
  GAME_ApplyStateChange();
  EXPECT_EQ(SCREEN_Current(), 3);
  recording_.calls.clear();
  // The same press again, now from inside the menu state, must leave no request pending.
  CONTROLLER_SetPressed(0x7F12, 0x8);
  HUD_Update();
  EXPECT_EQ(Requested(), 0) << "no second menu from the menu";
}

TEST(HudRect, HelpersInsetFitClampAndLerp) {
  HudRect r{10, 20, 29, 39};
  EXPECT_EQ(HUD_RectWidth(r), 20);
  EXPECT_EQ(HUD_RectCenterX(r), 20);
  // The size is kept: a width of 20 about 100 gives 90 to 109, and a height of 20 about 0 gives
  // -10 to 9.
  HUD_RectSetCenterX(r, 100);
  HUD_RectSetCenterY(r, 0);
  EXPECT_EQ(std::vector<int32_t>({r.left, r.top, r.right, r.bottom}), std::vector<int32_t>({90, -10, 109, 9}));
  HudRect crossed{0, 0, 9, 9};
  // Insetting 0 to 9 by 8 gives left 8 and right 1, which are swapped; the negative dy grows the
  // height at both ends.
  HUD_RectInset(crossed, 8, -2);
  EXPECT_EQ(std::vector<int32_t>({crossed.left, crossed.top, crossed.right, crossed.bottom}),
            std::vector<int32_t>({1, -2, 8, 11}))
      << "a crossed pair swaps";
  HudRect wide{0, 0, 9, 0};
  HUD_RectInset(wide, 0x10002, 0);  // dx as signed 16 bits: 2
  EXPECT_EQ(wide.left, 2);
  HudRect fit{0, 0, 9, 9};
  // Both sides move by the same whole amount, so an odd difference misses the requested width by
  // one: 2 to 7 is 6 wide, not 5.
  HUD_RectFitWidth(fit, 5);  // (10 - 5) / 2 = 2, toward zero
  EXPECT_EQ(std::vector<int32_t>({fit.left, fit.right}), std::vector<int32_t>({2, 7}));
  HUD_RectFitWidth(fit, 11);  // (6 - 11) / 2 = -2, toward zero
  EXPECT_EQ(std::vector<int32_t>({fit.left, fit.right}), std::vector<int32_t>({0, 9}));
  // An even difference fits exactly: (10 - 4) / 2 = 3 from each side leaves 3 to 6.
  HUD_RectFitHeight(fit, 4);
  EXPECT_EQ(std::vector<int32_t>({fit.top, fit.bottom}), std::vector<int32_t>({3, 6}));
  int32_t x = -5, y = 50;
  // Each coordinate is limited on its own to the inclusive edges: -5 rises to left 0 and 50 falls
  // to bottom 6.
  HUD_RectClampPoint(fit, &x, &y);
  EXPECT_EQ(std::make_pair(x, y), std::make_pair(0, 6));
  EXPECT_EQ(HUD_RectLerpX(HudRect{10, 0, 19, 0}, 0.55f), 15);
}

}  // namespace
