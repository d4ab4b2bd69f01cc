// test-labels: particles
#include "EFFECTS/fx_classes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "ENGINE/draw.h"
#include "SHARED/mempool.h"
#include "platform/memmap/memmap.h"

namespace {

constexpr uint32_t kSpriteKey = 3u << 27 | uint32_t(DRAW_TEXTURE_NONE) << 16 | 1u << 2;

class FxClassesTest : public testing::Test {
 protected:
  void SetUp() override {
    PAR_Shutdown();
    MEM_AttachBlock(plat::Ptr(plat::kUserMemBase), 0x200000);
    PAR_ClearMemoryRequest();
    PAR_RequestMemory(0x40000);
    PAR_AllocateMemory();
    // Orthographic: 100 pixels a unit in x and y, w = 1.
    view_ = {};
    view_.screen.m[0] = view_.screen.m[5] = 100.0f;
    view_.screen.m[15] = 1.0f;
    view_.halfWidth = view_.halfHeight = 5000.0f;
    view_.scaleX = view_.scaleY = 100.0f;
    info_ = {&view_, 64, 32};
  }
  void TearDown() override { PAR_Shutdown(); }
  // One frame of the class's draw callback over its own emitter.
  uint32_t Frame(int32_t cls, PAR_DrawCallback draw) {
    return draw(out_.data(), uint32_t(out_.size()), &PAR_GetClass(cls)->emitter, &info_);
  }
  int Live(int32_t cls) {
    int n = 0;
    PAR_Emitter* e = &PAR_GetClass(cls)->emitter;
    for (PAR_Block* b = e->oldest; b != reinterpret_cast<PAR_Block*>(e); b = b->next) n += b->count;
    return n;
  }
  DRAW_View view_;
  PAR_ClassInfo info_;
  std::vector<DRAW_Vertex1> out_ = std::vector<DRAW_Vertex1>(512);
};

TEST_F(FxClassesTest, AFlashFadesFromItsFirstFrameOrHoldsForItsWholeLife) {
  struct Case {
    float hold;
    uint32_t alphas[5];
  } cases[] = {{0.0f, {212, 170, 127, 85, 42}}, {6.0f, {255, 255, 255, 255, 255}}};
  const int32_t cls = FX_RegisterClassRec20(kSpriteKey);
  ASSERT_GE(cls, 0);
  for (const Case& c : cases) {
    FX_FlashDesc d{};
    d.life = 6;
    d.startSize = 5;
    d.endSize = 2;
    d.startColour = 0xFFFFFFFFu;
    d.endColour = 0xFF000000u;
    d.hold = c.hold;
    FX_ColourSetup(&d);
    int32_t got = 0;
    auto* p = static_cast<FX_FlashParticle*>(PAR_Spawn(&got, cls, 1));
    ASSERT_EQ(got, 1);
    *p = {1.0f, {0, 0, 0}, &d};
    for (int f = 0; f < 5; ++f) {
      ASSERT_EQ(Frame(cls, FX_DrawFlash), 2u) << f;
      const uint32_t alpha = out_[1].colour >> 24, red = out_[1].colour & 0xFF;
      EXPECT_NEAR(double(alpha), double(c.alphas[f]), 1.0) << "hold " << c.hold << " frame " << f;
      EXPECT_EQ(red, alpha) << "white fades towards black with the alpha";
    }
    for (int f = 0; f < 2; ++f) Frame(cls, FX_DrawFlash);
    EXPECT_EQ(Live(cls), 0) << "gone once its life ran out";
  }
}

TEST_F(FxClassesTest, EffectSpritesFlyStraightWithoutGravityAndShrinkToNothing) {
  const int32_t cls = int32_t(FX_RegisterEffectSpriteClass(kSpriteKey | 3));
  ASSERT_GE(cls, 0);
  EXPECT_EQ(PAR_GetClassKey(cls) & 0x3F, 4u) << "sprites of vertex format 1";
  for (const float gravity : {0.0f, 0.2f}) {
    const FX_BurstDesc2 d = {0.5f, 0.5f, 10, 10, 0.4f, 0.4f, 1, 1, gravity, 0xFF808080u};
    const FX_EffectSpriteSource src = {{0, 0, 0}, 1.0f, 1.0f, &d};
    FX_EmitEffectSprites(uint32_t(cls), &src, 1, 0.0f, 1.0f);
    ASSERT_EQ(Live(cls), 1);
    std::vector<VEC3> centres;
    std::vector<float> sizes;
    for (int f = 0; f < 10; ++f) {
      ASSERT_EQ(Frame(cls, FX_DrawEffectSprites), 2u) << f;
      centres.push_back({(out_[0].x + out_[1].x) * 0.5f, (out_[0].y + out_[1].y) * 0.5f, 0});
      sizes.push_back(float(out_[1].x - out_[0].x));
    }
    // The first frame starts one radius out, at 100 pixels a unit.
    EXPECT_NEAR(std::hypot(centres[0].x, centres[0].y), 100.0f, 101.0f);
    EXPECT_NEAR(sizes[0], 100.0f, 2.0f);
    EXPECT_NEAR(sizes[9], 10.0f, 2.0f) << "shrinking with the age";
    EXPECT_EQ(out_[0].colour, 0xFF808080u);
    const VEC3 a = centres.front(), b = centres.back();
    float worst = 0;
    const float len = std::hypot(b.x - a.x, b.y - a.y);
    for (const VEC3& c : centres)
      worst = std::max(worst, std::fabs((b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x)) / len);
    if (gravity == 0.0f) EXPECT_LT(worst, 2.0f) << "a straight line";
    else EXPECT_GT(worst, 5.0f) << "a curve under gravity";
    for (int f = 0; f < 2; ++f) Frame(cls, FX_DrawEffectSprites);
    EXPECT_EQ(Live(cls), 0);
  }
}

TEST_F(FxClassesTest, EffectSpriteBurstsContinueInNewBlocks) {
  const int32_t cls = int32_t(FX_RegisterEffectSpriteClass(kSpriteKey));
  const FX_BurstDesc2 d = {0.1f, 0.2f, 5, 9, 0.1f, 0.2f, 0.5f, 1, 0, 0xFFFFFFFFu};
  const FX_EffectSpriteSource src = {{0, 0, 0}, 0.0f, 0.5f, &d};
  FX_EmitEffectSprites(uint32_t(cls), &src, 200, 0.0f, 0.1f);  // 93 a block
  EXPECT_EQ(Live(cls), 200);
  EXPECT_EQ(PAR_FreeBlockCount(), 61);
}

TEST_F(FxClassesTest, AStreakSeenEndOnIsNotDrawnButAges) {
  const int32_t cls = FX_RegisterClassRec44(kSpriteKey);
  ASSERT_GE(cls, 0);
  EXPECT_EQ(PAR_GetClassKey(cls) & 0x3F, 5u) << "strips of vertex format 1";
  const FX_StreakParams params = {0.05f, 0.05f, 4, 4, 1, 1, 1, 1, 0, 2, 0x00FFFFFFu};
  struct Case {
    VEC3 velocity;
    uint32_t vertices;
  } cases[] = {{{0, 0, 1}, 0}, {{1, 0, 0}, 6}};
  for (const Case& c : cases) {
    int32_t got = 0;
    auto* p = static_cast<FX_StreakParticle*>(PAR_Spawn(&got, cls, 1));
    ASSERT_EQ(got, 1);
    *p = {1.0f, 0.25f, {0, 0, 5}, c.velocity, 0xFFFFFFFFu, 0.05f, &params};
    EXPECT_EQ(Frame(cls, FX_DrawStreaks), c.vertices);
    EXPECT_FLOAT_EQ(p->remaining, 0.75f) << "aged all the same";
    for (int f = 0; f < 4; ++f) Frame(cls, FX_DrawStreaks);
    EXPECT_EQ(Live(cls), 0);
  }
}

TEST_F(FxClassesTest, StreakBurstsFillABlockAndContinueInNewOnes) {
  const int32_t cls = FX_RegisterClassRec44(kSpriteKey);
  const FX_StreakParams params = {0.04f, 0.06f, 4.2f, 6, 0.3f, 0.5f, 0.8f, 1, 0.01f, 2, 0x00FFFFFFu};
  const FX_StreakSource src = {{0, 0, 5}, 0.5f, 0.5f, &params};
  FX_EmitA(cls, &src, 200, 0.0f, 0.1f);  // 93 a block
  EXPECT_EQ(Live(cls), 200);
  EXPECT_EQ(PAR_FreeBlockCount(), 61);
  PAR_Block* b = PAR_GetClass(cls)->emitter.oldest;
  auto* first = static_cast<FX_StreakParticle*>(b->data);
  EXPECT_FLOAT_EQ(first[0].remaining, 1.0f);
  EXPECT_LT(first[1].remaining, 1.0f) << "born a tenth of a frame later";
  const float r = std::sqrt((first[5].position.x) * (first[5].position.x) + first[5].position.y * first[5].position.y +
                            (first[5].position.z - 5) * (first[5].position.z - 5));
  EXPECT_NEAR(r, 0.5f, 1e-4f);
}

TEST_F(FxClassesTest, AGlowPairWithFadeSpeedTwoAndAHalfKeepsItsSecondSpriteWhileROfAtLeastFourTenths) {
  const int32_t cls = FX_RegisterClassRec56(kSpriteKey | 8u << 6);
  ASSERT_GE(cls, 0);
  const FX_GlowPairMotion motion = {0, 1, 1, 1, 1, 1, 2.5f};
  int32_t got = 0;
  auto* p = static_cast<FX_GlowPairParticle*>(PAR_Spawn(&got, cls, 1));
  *p = {0, 0.1f, {0, 0, 5}, {0, 0, 0}, 0.2f, 0xFF00FF00u, 100.0f, 50.0f, 0, &motion};
  for (int f = 1; f <= 9; ++f) {
    ASSERT_EQ(Frame(cls, FX_RenderBatchRec56), 4u) << f;
    const float R = 1.0f - 0.1f * float(f);
    const float alpha1 = float(out_[0].colour >> 24), alpha2 = float(out_[2].colour >> 24);
    EXPECT_NEAR(alpha1, R * R * 255.9f, 1.0f);
    if (R >= 0.4f - 1e-5f) EXPECT_NEAR(alpha2, 255.9f - alpha1, 2.5f) << "full weight at R " << R;
    else EXPECT_LT(alpha2, 255.9f - alpha1 - 10.0f) << "fading at R " << R;
    EXPECT_NEAR(float(out_[2].colour & 0xFF), 100.0f + R * 50.0f, 1.0f);
  }
  for (int f = 0; f < 2; ++f) Frame(cls, FX_RenderBatchRec56);
  EXPECT_EQ(Live(cls), 0);
}

TEST_F(FxClassesTest, GlowPairsAlongASegmentSpreadEvenlyAndFadeByTheirRemainingFraction) {
  const int32_t cls = FX_RegisterGlowPairClass(kSpriteKey | 8u << 6);
  ASSERT_GE(cls, 0);
  const FX_GlowPairParams params = {0.5f, 0.5f, 20, 20, 0, 0, 0.8f, 0.6f, 0, 0.5f, 0xFF3080FFu, {0, 1, 0}};
  const FX_GlowPairMotion motion = {0, 1, 1, 1, 1, 1, 2.5f};
  const FX_GlowPairSegment seg = {{0, 0, 5}, {10, 0, 5}, 0, 0, &params, &motion};
  FX_EmitGlowPairsAlong(cls, &seg, 11, 0.0f, 0.1f);
  ASSERT_EQ(Live(cls), 11);
  auto* p = static_cast<FX_GlowPairParticle*>(PAR_GetClass(cls)->emitter.oldest->data);
  for (int i = 0; i < 11; ++i) {
    EXPECT_NEAR(p[i].position.x, float(i), 1e-4f) << i;
    EXPECT_NEAR(p[i].age, 1.0f - 0.1f * float(i) / 20.0f, 1e-5f);
  }
  Frame(cls, FX_DrawGlowPairs);
  EXPECT_NEAR(p[0].age, 0.95f, 1e-5f);
  for (int f = 0; f < 19; ++f) Frame(cls, FX_DrawGlowPairs);
  EXPECT_EQ(Live(cls), 0);
}

}  // namespace
