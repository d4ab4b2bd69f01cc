// test-labels: gearscreens
// The hero preview with a real skinned hero: a set without the standing animation keeps the rest
// pose, one with it plays it; the preview's tracks give their key caches back when the screen
// goes (the armor screens' and the skins shop's); the three matrices come back as they were, in
// the display list's own words; and the skins shop dresses the hero in its worn armor pieces as
// the armor screen does, but not a hero in a skin.
#include "HUD/gearpreview.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "CORE/Player/armor.h"
#include "CORE/Player/player.h"
#include "CORE/gamestate_block.h"
#include "CORE/launch.h"
#include "ENGINE/anim_test_world.h"
#include "ENGINE/moby.h"
#include "HUD/armorscreen.h"
#include "HUD/extras.h"
#include "platform/ge/ge_cmd.h"
#include "platform/gu/gu.h"
#include "platform/gum/gum.h"

namespace {

// Wraps the example character in a type with one form and makes it the hero's level moby, which
// GEARPREVIEW_HeroMoby prefers to heroMoby. The screens under test therefore bind their previews
// to form_.
class HeroPreviewTest : public animtest::World {
 protected:
  void SetUp() override {
    World::SetUp();
    LoadCharacter();
    // The set must hold at most 79 animations, so that index 79 is missing and the rest pose is
    // what a test gets until it calls LongSet.
    ASSERT_LT(set_->count, GEARPREVIEW_HERO_ANIM + 1) << "the example set is short";
    form_.model = reinterpret_cast<GDE_Model*>(model_);
    form_.animSet = set_;
    type_.forms = &form_;
    type_.formCount = 1;
    moby_.type = &type_;
    moby_.uid = 0x1234;
    saved_ = heroObject.levelHeroMoby;
    heroObject.levelHeroMoby = &moby_;
    std::memset(block_.get(), 0, sizeof(GameStateBlock));
    GS_Attach(block_.get(), 0);
    LAUNCH_SetBlock(&launch_);
    SCRNARMOR_ModuleReset();
    SCRNEXTRAS_ModuleReset();
    // A call list is only recorded, so a test can read back the words written between two
    // sceGuGetCursor positions.
    sceGuStart(GU_CALL, list_, sizeof list_);
  }
  void TearDown() override {
    sceGuFinish();
    SCRNARMOR_ModuleReset();
    SCRNEXTRAS_ModuleReset();
    LAUNCH_SetBlock(nullptr);
    GS_Attach(nullptr, 1);
    // heroObject outlives the fixture, so it must not keep a pointer to moby_.
    heroObject.levelHeroMoby = saved_;
    World::TearDown();
  }
  // The set of the example character stretched to 80 animations, the last one its first.
  void LongSet() {
    // Entries 0 to 78 are filler and 79 is the last valid index. The tests compare addresses
    // inside long_, so it must not be resized once longSet_ points at its data.
    long_.assign(GEARPREVIEW_HERO_ANIM + 1, set_->animations[set_->count - 1]);
    long_[GEARPREVIEW_HERO_ANIM] = set_->animations[0];
    longSet_ = *set_;
    longSet_.animations = long_.data();
    longSet_.count = uint8_t(long_.size());
    form_.animSet = &longSet_;
  }
  MobyForm form_{};
  MobyType type_{};
  Moby moby_{};
  Moby* saved_ = nullptr;
  std::vector<ANIM_Animation> long_;
  ANIM_AnimationSet longSet_{};
  std::unique_ptr<GameStateBlock> block_ = std::make_unique<GameStateBlock>();
  LauncherBlock launch_{};  // no skin loaded
  // Static, so the 128 KiB (0x8000 words of four bytes) stay out of the fixture object; each SetUp
  // starts writing it afresh.
  alignas(16) static inline uint32_t list_[0x8000];
};

TEST_F(HeroPreviewTest, ShortSetKeepsTheRestPoseLongSetPlaysItsStandingAnimation) {
  EXPECT_EQ(GEARPREVIEW_Animation(set_, GEARPREVIEW_HERO_ANIM), nullptr);
  EXPECT_EQ(GEARPREVIEW_Animation(nullptr, 0), nullptr);
  SCRNARMOR_PreviewInit();
  SCRNARMOR_PreviewRefresh();
  // A reference to the screen's own preview, so the checks after LongSet see what the second
  // SCRNARMOR_PreviewInit wrote.
  const HeroPreview& v = SCRNARMOR_Preview();
  ASSERT_EQ(v.form, &form_);
  EXPECT_EQ(v.animated, 0);
  EXPECT_EQ(v.tracks[0].animation, nullptr);
  const void* before = sceGuGetCursor();
  SCRNARMOR_DrawPreview(0.5f, 0.0f);
  EXPECT_NE(sceGuGetCursor(), before) << "the rest pose is drawn";

  LongSet();
  SCRNARMOR_PreviewInit();
  EXPECT_EQ(v.animated, 1);
  EXPECT_EQ(v.tracks[0].animation, &long_[GEARPREVIEW_HERO_ANIM]);
  EXPECT_EQ(v.tracks[1].animation, &long_[GEARPREVIEW_HERO_ANIM]);
}

TEST_F(HeroPreviewTest, LeavingGivesTheTracksKeyCachesBack) {
  LongSet();
  SCRNARMOR_PreviewInit();
  SCRNARMOR_PreviewRefresh();
  SCRNARMOR_DrawPreview(0.0f, 0.0f);
  // Track and cache block point at each other. The block's address is kept so that its side of the
  // link can still be checked once the track has let go of it.
  ANIM_CacheBlock* block = SCRNARMOR_Preview().tracks[0].keyCache;
  ASSERT_NE(block, nullptr) << "the pose was evaluated with a key cache";
  ASSERT_EQ(block->track, &SCRNARMOR_Preview().tracks[0]);
  SCRNARMOR_Exit();
  EXPECT_EQ(SCRNARMOR_Preview().tracks[0].keyCache, nullptr);
  EXPECT_EQ(block->track, nullptr);
}

// The last value written to each matrix from `from` on, one float per data word.
std::vector<float> LastMatrix(const uint32_t* from, const uint32_t* end, uint32_t select) {
  // A select word opens a matrix and the command numbered one higher carries its values, with the
  // command in the top 8 bits and a float in the low 24. `m` is copied from `cur` at each value,
  // so a select with no values after it leaves the previous matrix as the answer.
  std::vector<float> m, cur;
  for (const uint32_t* w = from; w < end; ++w) {
    if (*w >> 24 == select) cur.clear();
    if (*w >> 24 == select + 1) cur.push_back(ge::ArgFloat(*w & 0xFFFFFF));
    if (*w >> 24 == select + 1 && !cur.empty()) m = cur;
  }
  return m;
}

TEST_F(HeroPreviewTest, MatricesComeBackAndDepthIsTestedGreaterThan) {
  float proj[16], view[16], model[16];
  // The three matrices hold different runs (1, 2, 3; 1, 3, 5; 2, 5, 8), so one restored in
  // another's place would fail the comparison.
  for (int i = 0; i < 16; ++i) proj[i] = float(i + 1), view[i] = float(2 * i + 1), model[i] = float(3 * i + 2);
  sceGumMatrixMode(GU_PROJECTION), sceGumLoadMatrix(proj);
  sceGumMatrixMode(GU_VIEW), sceGumLoadMatrix(view);
  sceGumMatrixMode(GU_MODEL), sceGumLoadMatrix(model);
  // Sent before the mark, so the values found after it can only come from the draw and its
  // restore.
  sceGumUpdateMatrix();
  SCRNARMOR_PreviewInit();
  SCRNARMOR_PreviewRefresh();
  const uint32_t* mark = static_cast<const uint32_t*>(sceGuGetCursor());
  SCRNARMOR_DrawPreview(1.0f, -0.09f);
  const uint32_t* end = static_cast<const uint32_t*>(sceGuGetCursor());
  ASSERT_GT(end - mark, 100);
  // Brings the expected matrix to the list's form: each float goes through the 24-bit encoding,
  // and view and world matrices lose the fourth value of each row. The view 1, 3, 5, 7, 9 and so
  // on becomes 1, 3, 5, 9 and so on, 12 values in all; the projection keeps its 16.
  auto cut = [](const float* m, bool whole) {
    std::vector<float> v;
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < (whole ? 4 : 3); ++c) v.push_back(ge::ArgFloat(ge::FloatArg(m[r * 4 + c])));
    return v;
  };
  EXPECT_EQ(LastMatrix(mark, end, ge::CMD_PROJ_SEL), cut(proj, true));
  EXPECT_EQ(LastMatrix(mark, end, ge::CMD_VIEW_SEL), cut(view, false));
  EXPECT_EQ(LastMatrix(mark, end, ge::CMD_WORLD_SEL), cut(model, false));
  bool greater = false;
  for (const uint32_t* w = mark; w < end; ++w) greater = greater || *w == ge::Word(ge::CMD_ZTEST_FUNC, GU_GREATER);
  EXPECT_TRUE(greater);
  // Checks the gum stack itself as well as the words in the list.
  float back[16];
  sceGumMatrixMode(GU_VIEW), sceGumStoreMatrix(back);
  EXPECT_EQ(std::vector<float>(back, back + 16), std::vector<float>(view, view + 16));
}

// Every value written to a matrix from `from` on, a block of floats per select word.
std::vector<std::vector<float>> Matrices(const uint32_t* from, const uint32_t* end, uint32_t select) {
  // Keeps each matrix in order, where LastMatrix keeps one. A select without values leaves an
  // empty block, so callers test the size before they index.
  std::vector<std::vector<float>> out;
  for (const uint32_t* w = from; w < end; ++w) {
    if (*w >> 24 == select) out.emplace_back();
    if (*w >> 24 == select + 1 && !out.empty()) out.back().push_back(ge::ArgFloat(*w & 0xFFFFFF));
  }
  return out;
}

TEST_F(HeroPreviewTest, HeroDrawnAtScaleSevenInFrontOfTheCameraAtFour) {
  SCRNARMOR_PreviewInit();
  SCRNARMOR_PreviewRefresh();
  const uint32_t* mark = static_cast<const uint32_t*>(sceGuGetCursor());
  SCRNARMOR_DrawPreview(0.0f, 0.0f);  // height 0 stands for -0.075
  const uint32_t* end = static_cast<const uint32_t*>(sceGuGetCursor());
  auto near = [](float a, float b) { return std::fabs(a - b) < 1e-3f; };
  bool hero = false;
  // Searches them all, because GEARPREVIEW_End writes the caller's world matrix after the hero's.
  // Places 0, 4 and 8 are the diagonal, 1 times the scale 7, and 9 to 11 the place, which the
  // scale does not touch.
  for (const std::vector<float>& m : Matrices(mark, end, ge::CMD_WORLD_SEL))
    hero = hero || (m.size() == 12 && near(m[0], 7) && near(m[4], 7) && near(m[8], 7) && near(m[9], 0.18f) &&
                    near(m[10], -0.075f) && near(m[11], -0.1f));
  EXPECT_TRUE(hero) << "the hero's world matrix: turned by 0, scale 7, at (0.18, -0.075, -0.1)";
  bool camera = false;
  // An eye at z 4 looking at the origin moves the world by -4.
  for (const std::vector<float>& m : Matrices(mark, end, ge::CMD_VIEW_SEL))
    camera = camera || (m.size() == 12 && near(m[0], 1) && near(m[4], 1) && near(m[8], 1) && near(m[9], 0) &&
                        near(m[10], 0) && near(m[11], -4));
  EXPECT_TRUE(camera) << "the view from (0, 0, 4) at the origin";
}

TEST_F(HeroPreviewTest, TheSkinsShopGivesItsTracksKeyCachesBackOnLeaving) {
  LongSet();
  SCRNEXTRAS_ModuleReset();
  SCRNSKINS_PreviewInit();
  // In the rest pose GEARPREVIEW_DrawHero evaluates no track, so there would be no key cache to
  // follow.
  ASSERT_TRUE(SCRNSKINS_PreviewAnimated());
  SCRNSKINS_DrawPreview(0.0f);
  const HeroPreview& v = SCRNSKINS_Preview();
  ANIM_CacheBlock* block = v.tracks[0].keyCache;
  ASSERT_NE(block, nullptr) << "the pose was evaluated with a key cache";
  ASSERT_EQ(block->track, &v.tracks[0]);
  SCRNSKINS_Exit();
  EXPECT_EQ(v.tracks[0].keyCache, nullptr);
  EXPECT_EQ(block->track, nullptr);
}

// The primitives one hero preview draw sends.
template <typename Draw>
int Prims(Draw draw) {
  // Counts the primitive commands between the cursor before the draw and the cursor after it.
  const uint32_t* mark = static_cast<const uint32_t*>(sceGuGetCursor());
  draw();
  int n = 0;
  for (const uint32_t* w = mark; w < static_cast<const uint32_t*>(sceGuGetCursor()); ++w) n += *w >> 24 == ge::CMD_PRIM;
  return n;
}

TEST_F(HeroPreviewTest, TheSkinsShopDrawsTheWornArmorPiecesAsTheArmorScreenDoes) {
  // A helmet piece of the worn set 3, its forms the example character's mesh.
  MobyForm pieceForms[2] = {form_, form_};
  // The form of set 6 comes first, so the search for the worn form has to step past one that does
  // not match.
  pieceForms[0].name = ARMOR_GetWornForm(6, 1);
  pieceForms[1].name = ARMOR_GetWornForm(3, 1);
  ASSERT_NE(pieceForms[1].name, 0u);
  MobyType pieceType{};
  pieceType.forms = pieceForms;
  pieceType.formCount = 2;
  Moby piece{};
  piece.type = &pieceType;
  // Must agree with the set and slot given to ARMOR_GetWornForm for pieceForms[1], or the draw
  // finds no piece.
  block_->wornArmor[1] = 3;
  SCRNARMOR_PreviewInit();
  SCRNARMOR_PreviewRefresh();
  SCRNSKINS_PreviewInit();
  auto armor = [] { SCRNARMOR_DrawPreview(0.0f, 0.0f); };
  auto skins = [] { SCRNSKINS_DrawPreview(0.0f); };

  // Both screens are counted without armor first, so that subtracting leaves the helmet's
  // primitives alone.
  const int armorBare = Prims(armor), skinsBare = Prims(skins);
  // `piece` is a local behind a global pointer. Keep ASSERT macros out of the lines up to the
  // reset below, since an early return would leave heroObject pointing at a dead object.
  heroObject.armor[1] = &piece;
  const int armorDressed = Prims(armor), skinsDressed = Prims(skins);
  launch_.loadedSkin = 2;
  const int skinsInASkin = Prims(skins);
  heroObject.armor[1] = nullptr;

  EXPECT_GT(armorDressed, armorBare) << "the armor screen draws the helmet";
  EXPECT_EQ(skinsDressed - skinsBare, armorDressed - armorBare) << "the skins shop draws the same helmet";
  EXPECT_EQ(skinsInASkin, skinsBare) << "a hero in a skin wears no armor pieces";
}

}  // namespace
