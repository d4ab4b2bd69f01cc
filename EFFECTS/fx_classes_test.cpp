// test-labels: particles
#include "EFFECTS/fx_classes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "ENGINE/draw.h"
#include "ENGINE/sort.h"
#include "SHARED/mempool.h"
#include "platform/memmap/memmap.h"

namespace {

// The texture index sits at bit 16, and the low six bits select the vertex layout. The layout bits
// given here are only a starting value: a streak class registered with this same key reads back 5,
// not 4.
constexpr uint32_t kSpriteKey = 3u << 27 | uint32_t(DRAW_TEXTURE_NONE) << 16 | 1u << 2;

// Runs each class through the same path: register it with a key, emit or spawn particles into its
// emitter, then call its draw callback once per frame. The callbacks both age particles and write
// vertices, so a test advances time by drawing, and Live then tells when the particles are gone.
// The particle system is global, which is why each test starts and ends with a shutdown.
class FxClassesTest : public testing::Test {
 protected:
  // Order matters: the old pool goes first, the backing memory is attached and the request cleared
  // before the new request is made, and only then is the pool allocated. No class can be
  // registered before this has run.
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
    // The half extents of 5000 pixels cover 50 units either way at this scale, so the small paths
    // used below stay well inside the view.
    view_.halfWidth = view_.halfHeight = 5000.0f;
    view_.scaleX = view_.scaleY = 100.0f;
    // The texture size of 64 by 32 turns cell fractions into the texel coordinates that the puff
    // test checks.
    info_ = {&view_, 64, 32};
  }
  void TearDown() override { PAR_Shutdown(); }
  // One frame of the class's draw callback over its own emitter.
  uint32_t Frame(int32_t cls, PAR_DrawCallback draw) {
    // The result is the number of vertices written to out_: 2 for a corner-pair sprite, 6 for a
    // streak quad. Particles that are still alive may add nothing to it.
    return draw(out_.data(), uint32_t(out_.size()), &PAR_GetClass(cls)->emitter, &info_);
  }
  int Live(int32_t cls) {
    int n = 0;
    PAR_Emitter* e = &PAR_GetClass(cls)->emitter;
    // The block list is circular, with the emitter itself as its end marker. An empty emitter
    // therefore points back to itself and gives 0.
    for (PAR_Block* b = e->oldest; b != reinterpret_cast<PAR_Block*>(e); b = b->next) n += b->count;
    return n;
  }
  DRAW_View view_;
  PAR_ClassInfo info_;
  std::vector<DRAW_Vertex1> out_ = std::vector<DRAW_Vertex1>(512);
};

// A flash ages before it is drawn, so with life 6 the first frame already shows 5/6 of full alpha:
// 255 x 5/6 = 212.5, then 170, and so on. A hold equal to the life keeps all five frames at 255.
TEST_F(FxClassesTest, AFlashFadesFromItsFirstFrameOrHoldsForItsWholeLife) {
  struct Case {
    float hold;
    uint32_t alphas[5];
  } cases[] = {{0.0f, {212, 170, 127, 85, 42}}, {6.0f, {255, 255, 255, 255, 255}}};
  const int32_t cls = FX_RegisterClassRec20(kSpriteKey);
  ASSERT_GE(cls, 0);
  for (const Case& c : cases) {
    // The particle stores a pointer to this descriptor, so it must outlive every draw. The two
    // extra frames at the end of the loop body use the particle up before d goes out of scope.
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

// Unlike a flash, an effect sprite is drawn before it ages. With life 10 its width in frame f is
// 100 x (1 - f / 10) pixels: 100 in frame 0 and 10 in frame 9.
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
      // A sprite is written as two opposite corners, so their midpoint is its centre and their x
      // difference its width.
      centres.push_back({(out_[0].x + out_[1].x) * 0.5f, (out_[0].y + out_[1].y) * 0.5f, 0});
      sizes.push_back(float(out_[1].x - out_[0].x));
    }
    // The first frame starts one radius out, at 100 pixels a unit.
    EXPECT_NEAR(std::hypot(centres[0].x, centres[0].y), 100.0f, 101.0f);
    EXPECT_NEAR(sizes[0], 100.0f, 2.0f);
    EXPECT_NEAR(sizes[9], 10.0f, 2.0f) << "shrinking with the age";
    EXPECT_EQ(out_[0].colour, 0xFF808080u);
    const VEC3 a = centres.front(), b = centres.back();
    // The largest distance of a centre from the chord between the first and last one: the cross
    // product gives twice the triangle's area, and dividing by the chord's length leaves the
    // height.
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
  // 200 particles fill blocks of 93, 93 and 14. Those three blocks out of a pool of 64 leave 61
  // free.
  EXPECT_EQ(PAR_FreeBlockCount(), 61);
}

// A velocity along z has no length on screen in this view, so the strip has no direction to be
// built from and yields 0 vertices. A velocity along x gives a full quad of 6.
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
    // One step of 0.25 is taken off whether or not the streak was drawn. Reading through p is
    // still valid because nothing has been removed from the block yet.
    EXPECT_FLOAT_EQ(p->remaining, 0.75f) << "aged all the same";
    for (int f = 0; f < 4; ++f) Frame(cls, FX_DrawStreaks);
    EXPECT_EQ(Live(cls), 0);
  }
}

TEST_F(FxClassesTest, StreakBurstsFillABlockAndContinueInNewOnes) {
  const int32_t cls = FX_RegisterClassRec44(kSpriteKey);
  const FX_StreakParams params = {0.04f, 0.06f, 4.2f, 6, 0.3f, 0.5f, 0.8f, 1, 0.01f, 2, 0x00FFFFFFu};
  const FX_StreakSource src = {{0, 0, 5}, 0.5f, 0.5f, &params};
  // Births are a tenth of a frame apart, so the last offset is 19.9 frames while the longest life
  // is 6. The count is taken before any draw has aged the class.
  FX_EmitA(cls, &src, 200, 0.0f, 0.1f);  // 93 a block
  EXPECT_EQ(Live(cls), 200);
  EXPECT_EQ(PAR_FreeBlockCount(), 61);
  PAR_Block* b = PAR_GetClass(cls)->emitter.oldest;
  auto* first = static_cast<FX_StreakParticle*>(b->data);
  EXPECT_FLOAT_EQ(first[0].remaining, 1.0f);
  EXPECT_LT(first[1].remaining, 1.0f) << "born a tenth of a frame later";
  // Particle 5 is born half a frame late, yet it lies on the starting sphere of radius 0.5. Here
  // the birth offset shortens the remaining life but does not move the particle, unlike in the
  // cone emitter.
  const float r = std::sqrt((first[5].position.x) * (first[5].position.x) + first[5].position.y * first[5].position.y +
                            (first[5].position.z - 5) * (first[5].position.z - 5));
  EXPECT_NEAR(r, 0.5f, 1e-4f);
}

// Each pair gives two sprites, vertices 0 and 1 then 2 and 3. This callback counts age up from 0,
// so R is 1 minus age, whereas FX_DrawGlowPairs counts the same field down from 1. A particle must
// be filled in for the callback that will draw it.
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
    // The threshold is 1 / 2.5 = 0.4. The small tolerance matters in frame 6, where float rounding
    // can put R just under 0.4 although the sprite still has full weight.
    if (R >= 0.4f - 1e-5f) EXPECT_NEAR(alpha2, 255.9f - alpha1, 2.5f) << "full weight at R " << R;
    else EXPECT_LT(alpha2, 255.9f - alpha1 - 10.0f) << "fading at R " << R;
    // The low colour byte runs from the base 100 plus R times the range 50: 145 in frame 1, 105 in
    // frame 9.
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
  // The birth offset doubles as the fraction along the segment: 11 pairs at steps of 0.1 run from
  // 0 to 1.0 and so land on x = 0, 1, up to 10, both ends included.
  FX_EmitGlowPairsAlong(cls, &seg, 11, 0.0f, 0.1f);
  ASSERT_EQ(Live(cls), 11);
  auto* p = static_cast<FX_GlowPairParticle*>(PAR_GetClass(cls)->emitter.oldest->data);
  for (int i = 0; i < 11; ++i) {
    EXPECT_NEAR(p[i].position.x, float(i), 1e-4f) << i;
    // With life 20 an offset of 0.1 x i frames costs that much over 20 of the age: pair 10 starts
    // at 1 - 1 / 20 = 0.95.
    EXPECT_NEAR(p[i].age, 1.0f - 0.1f * float(i) / 20.0f, 1e-5f);
  }
  Frame(cls, FX_DrawGlowPairs);
  EXPECT_NEAR(p[0].age, 0.95f, 1e-5f);
  for (int f = 0; f < 19; ++f) Frame(cls, FX_DrawGlowPairs);
  EXPECT_EQ(Live(cls), 0);
}

// Every particle's unit direction from its origin, for the directed emitters: an effect sprite's
// from its path, a streak's from its velocity.
VEC3 Unit3(const VEC3& v) {
  // The vector must not have zero length. The cone test meets this by giving both kinds of
  // particle a speed above zero.
  const float n = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  return {v.x / n, v.y / n, v.z / n};
}
// For unit vectors this is the cosine of the angle between them, directly comparable with an
// emitter's cone value.
float Dot3(const VEC3& a, const VEC3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// The cone value is the cosine of its half angle: 1 leaves only the axis, 0.9 opens about 26
// degrees and 0 gives a half space.
TEST_F(FxClassesTest, ConeEmittersKeepToTheirConeAndACosineOfOneIsTheAxis) {
  const int32_t sprites = int32_t(FX_RegisterEffectSpriteClass(kSpriteKey));
  const int32_t streaks = FX_RegisterClassRec44(kSpriteKey);
  const FX_BurstDesc2 burst = {0.1f, 0.2f, 5, 9, 0.1f, 0.2f, 1, 1, 0, 0xFFFFFFFFu};
  const FX_StreakParams streak = {0.04f, 0.06f, 4, 6, 0.3f, 0.5f, 1, 1, 0, 2, 0x00FFFFFFu};
  const VEC3 axis = Unit3({1, 2, -2});
  for (const float cone : {1.0f, 0.9f, 0.0f}) {
    SCOPED_TRACE(cone);
    // Empties the emitters between cases but keeps the registered classes, so both indices stay
    // usable. With 50 particles each emitter needs just one block, and oldest->data reaches them
    // all.
    PAR_ResetAll();
    const FX_EffectSpriteConeSource orbit = {{1, 2, 3}, 0, 0, axis, cone, &burst};
    FX_EmitOrbit(uint32_t(sprites), &orbit, 50, 0, 0);
    const FX_StreakConeSource b = {{1, 2, 3}, 0, 0, axis, cone, &streak};
    FX_EmitB(streaks, &b, 50, 0, 0);
    ASSERT_EQ(Live(sprites), 50);
    ASSERT_EQ(Live(streaks), 50);
    auto* s = static_cast<FX_EffectSprite*>(PAR_GetClass(sprites)->emitter.oldest->data);
    auto* k = static_cast<FX_StreakParticle*>(PAR_GetClass(streaks)->emitter.oldest->data);
    // Starts above any possible cosine, so the first particle always replaces it.
    float least = 2;
    for (int i = 0; i < 50; ++i) {
      const VEC3 out = Unit3({-s[i].path.x, -s[i].path.y, -s[i].path.z});  // no gravity: the path is -d S L
      least = std::min({least, Dot3(out, axis), Dot3(Unit3(k[i].velocity), axis)});
      EXPECT_NEAR(s[i].end.x + s[i].path.x, 1.0f, 1e-4f) << "starts at the centre with radius 0";
    }
    EXPECT_GE(least, cone - 1e-4f);
    // Guards against an emitter that ignores the cone and always fires along the axis: some
    // particle must have a cosine below 0.98 for cone 0.9, or below 0.8 for cone 0.
    if (cone < 1.0f) { EXPECT_LT(least, 1.0f - (1.0f - cone) * 0.2f) << "spread through the cone"; }
  }
}

// Speed 0.5 along y and life 4 give exact values: offsets 0.5, 1.5 and 2.5 put the streaks at y =
// 0.25, 0.75 and 1.25 with 0.875, 0.625 and 0.375 of their life remaining.
TEST_F(FxClassesTest, ABornLateStreakOfAConeHasFlownItsOffset) {
  const int32_t cls = FX_RegisterClassRec44(kSpriteKey);
  const FX_StreakParams streak = {0.04f, 0.04f, 4, 4, 0.5f, 0.5f, 1, 1, 0, 2, 0x00FFFFFFu};
  const FX_StreakConeSource b = {{0, 0, 5}, 0, 0, {0, 1, 0}, 1.0f, &streak};
  FX_EmitB(cls, &b, 3, 0.5f, 1.0f);
  auto* k = static_cast<FX_StreakParticle*>(PAR_GetClass(cls)->emitter.oldest->data);
  for (int i = 0; i < 3; ++i) {
    const float offset = 0.5f + float(i);
    EXPECT_NEAR(k[i].position.y, 0.5f * offset, 1e-4f) << i;
    EXPECT_NEAR(k[i].remaining, 1.0f - offset / 4.0f, 1e-5f);
  }
}

// The two segment emitters read the offset t differently. A sprite loses t frames of age, while a
// streak is moved on by the remaining 1 - t: the first has flown a whole frame to y = 0.2, the
// last is still on the segment.
TEST_F(FxClassesTest, SegmentEmittersSpreadAlongTheSegmentTurnedByTheOrientation) {
  const int32_t sprites = int32_t(FX_RegisterEffectSpriteClass(kSpriteKey));
  const int32_t streaks = FX_RegisterClassRec44(kSpriteKey);
  const FX_BurstDesc2 burst = {0.1f, 0.2f, 5, 9, 0.1f, 0.2f, 1, 1, 0, 0xFFFFFFFFu};
  const FX_StreakParams streak = {0.04f, 0.06f, 4, 6, 0.2f, 0.2f, 1, 1, 0.01f, 2, 0x00FFFFFFu};
  // Local z turned onto world y.
  MATRIX3 m{};
  m.row[0] = {1, 0, 0};
  // The minus sign keeps the matrix a rotation: row 0 cross row 1 is (0, 1, 0), which is row 2.
  m.row[1] = {0, 0, -1};
  m.row[2] = {0, 1, 0};
  const FX_EffectSpriteSegmentSource a = {{0, 0, 5}, {10, 0, 5}, 0, 0, 1.0f, 1.0f, &m, &burst};
  FX_EmitEffectSpritesAlong(uint32_t(sprites), &a, 11, 0.0f, 0.1f);
  const FX_StreakSegmentSource c = {{0, 0, 5}, {10, 0, 5}, 0, 0, 1.0f, 1.0f, -3.14159f, 3.14159f, &m, &streak};
  FX_EmitC(streaks, &c, 11, 0.0f, 0.1f);
  ASSERT_EQ(Live(sprites), 11);
  ASSERT_EQ(Live(streaks), 11);
  auto* s = static_cast<FX_EffectSprite*>(PAR_GetClass(sprites)->emitter.oldest->data);
  auto* k = static_cast<FX_StreakParticle*>(PAR_GetClass(streaks)->emitter.oldest->data);
  for (int i = 0; i < 11; ++i) {
    SCOPED_TRACE(i);
    const float t = 0.1f * float(i);
    // The sprite's start: end + path.
    EXPECT_NEAR(s[i].end.x + s[i].path.x, float(i), 1e-3f);
    EXPECT_NEAR(s[i].age, 1.0f - t * s[i].ageStep, 1e-5f) << "the segment fraction is its start age";
    EXPECT_GT(s[i].end.y, 0.0f) << "flying up";
    // The streak has flown the rest of the frame and lost that much gravity.
    EXPECT_NEAR(k[i].position.x, float(i), 1e-3f);
    EXPECT_NEAR(k[i].position.y, 0.2f * (1.0f - t), 1e-4f);
    EXPECT_NEAR(k[i].velocity.y, 0.2f - 0.01f * (1.0f - t), 1e-5f);
  }
}

TEST_F(FxClassesTest, PuffsGrowFadeAndScaleTheirLifeRangeBySpeedScale) {
  const int32_t cls = FX_RegisterSpriteClass48(kSpriteKey | 1u << 6);
  ASSERT_GE(cls, 0);
  EXPECT_EQ(PAR_GetClassKey(cls) & 0x3F, 4u);
  FX_PuffParams d = {0.2f, 0.4f, 10, 20, 0.01f, 0.02f, 0xFF4080C0u, 1, 1};
  FX_InitRamp4(&d);
  // The factor is 2^-31, so a raw rand() times lifeRange gives the random part of the life
  // directly. FX_InitRamp4 has to run before the descriptor is used to emit.
  EXPECT_FLOAT_EQ(d.lifeRange, 10.0f * 4.656613e-10f);
  const FX_PuffMotion motion = {0, 1, 1, 1, 2, 1, 0};
  struct Case {
    float sizeScale, speedScale, minLife, maxLife, minSize, maxSize;
  } cases[] = {{1, 1, 10, 20, 0.2f, 0.4f}, {2, 0.5f, 10, 15, 0.4f, 0.8f}};
  for (const Case& c : cases) {
    PAR_ResetAll();
    const FX_PuffSource src = {{0, 0, 5}, 0, 0, c.sizeScale, c.speedScale, &d, &motion};
    FX_EmitD(cls, &src, 40, 0, 0);
    ASSERT_EQ(Live(cls), 40);
    auto* p = static_cast<FX_PuffParticle*>(PAR_GetClass(cls)->emitter.oldest->data);
    for (int i = 0; i < 40; ++i) {
      EXPECT_GE(1.0f / p[i].inverseLife, c.minLife - 1e-3f);
      EXPECT_LE(1.0f / p[i].inverseLife, c.maxLife + 1e-3f);
      EXPECT_GE(p[i].size, c.minSize - 1e-5f);
      EXPECT_LE(p[i].size, c.maxSize + 1e-5f);
      EXPECT_LT(p[i].corners, 8u);
    }
  }
  // One puff of life 10 frames: size factor 1 + R, alpha R².
  PAR_ResetAll();
  int32_t got = 0;
  auto* p = static_cast<FX_PuffParticle*>(PAR_Spawn(&got, cls, 1));
  *p = {0, 0.1f, {0, 0, 5}, {0, 0, 0}, 0.5f, 0xFF4080C0u, 5, &motion};
  for (int f = 1; f <= 9; ++f) {
    ASSERT_EQ(Frame(cls, FX_DrawPuffs), 2u) << f;
    const float R = 1.0f - 0.1f * float(f);
    EXPECT_NEAR(float(out_[0].colour >> 24), R * R * 255.9f, 1.0f);
    // Half size 0.5 is 50 pixels, so the width is 100 x (1 + R): 190 in frame 1, falling to 110 in
    // frame 9.
    EXPECT_NEAR(float(out_[1].x - out_[0].x), 2 * 50.0f * (1 + R), 2.0f);
    // Row 1 of a grid of rows H >> 2 = 8 high; pair 5 is the right cell mirrored in v.
    EXPECT_EQ(out_[0].u, 32);
    // Row 1 spans v 8 to 16, and mirroring gives the first corner the larger value.
    EXPECT_EQ(out_[0].v, 16);
    EXPECT_EQ(out_[1].u, 64);
    EXPECT_EQ(out_[1].v, 8);
  }
  for (int f = 0; f < 2; ++f) Frame(cls, FX_DrawPuffs);
  EXPECT_EQ(Live(cls), 0);
}

TEST_F(FxClassesTest, DescribedParticlesAgeFromTheirOffsetsIntoAClassOrACallersEmitter) {
  const int32_t cls = FX_RegisterClassRec84(kSpriteKey);
  ASSERT_GE(cls, 0);
  EXPECT_EQ(PAR_GetClassKey(cls) & 0x3F, 5u);
  const FX_EmitDesc d = {{0xFF0000FFu, 0xFF0000FFu}, {0x00FF0000u, 0x00FF0000u}, 10, 10, 0.1f, 0.1f,
                         {0.5f, 0.5f}, {0.1f, 0.1f}, 0, 0, {1, 1}};
  MATRIX4 m{};
  m.m[0] = m.m[5] = m.m[10] = m.m[15] = 1.0f;
  m.m[12] = 1, m.m[13] = 2, m.m[14] = 5;
  const FX_EmitSource src = {&m, 0.0f, &d};  // cone 0: straight along row 1
  PAR_Emitter own;
  PAR_InitEmitter(&own, cls, PAR_KIND_BLOCK);
  // The first field holds either a class index or an emitter's address, and isEmitter tells which.
  const FX_ClassRef refs[2] = {{uint32_t(cls), 0}, {uint32_t(uintptr_t(&own)), 1}};
  for (const FX_ClassRef& ref : refs) {
    SCOPED_TRACE(ref.isEmitter);
    FX_EmitFromDesc(&ref, &src, 2, 0.0f, 1.0f);
    PAR_Emitter* e = ref.isEmitter ? &own : &PAR_GetClass(cls)->emitter;
    ASSERT_TRUE(PAR_EmitterHoldsBlock(e));
    auto* p = static_cast<FX_DescParticle*>(e->oldest->data);
    ASSERT_EQ(e->oldest->count, 2);
    EXPECT_FLOAT_EQ(p[0].age, 1.0f);
    EXPECT_FLOAT_EQ(p[1].age, 1.0f - 1.0f / 10.0f);
    EXPECT_NEAR(p[0].velocity.y, 0.1f, 1e-6f);
    EXPECT_NEAR(p[0].velocity.x, 0.0f, 1e-6f);
    EXPECT_FLOAT_EQ(p[0].position.z, 5.0f);
    // Colours are unpacked to floats from the top byte down: alpha, blue, green, red.
    EXPECT_FLOAT_EQ(p[0].endColour[0], 0x00) << "alpha first";
    EXPECT_FLOAT_EQ(p[0].endColour[1], 0xFF) << "then blue";
    EXPECT_FLOAT_EQ(p[0].colourRange[3], 255.0f) << "red, start minus end";
  }
  // The class's own particles drawn: a six-vertex quad fading from red to blue and shrinking.
  std::vector<uint32_t> alphas;
  // Only the class's own emitter is drawn here, not the caller's. The first particle is drawn
  // before it ages, so its alpha starts at 255 and is near 25 in the tenth frame, at age 0.1.
  for (int f = 0; f < 11; ++f) {
    const uint32_t n = Frame(cls, FX_DrawDescParticles);
    if (!n) break;
    alphas.push_back(out_[0].colour >> 24);
  }
  ASSERT_GE(alphas.size(), 10u);
  EXPECT_EQ(alphas[0], 255u);
  EXPECT_LT(alphas[9], 40u);
  for (int f = 0; f < 3; ++f) Frame(cls, FX_DrawDescParticles);
  EXPECT_EQ(Live(cls), 0);
  // A disc of radius 2 round the origin, flat in the matrix's plane.
  const FX_EmitSource2 disc = {&m, 0.0f, 2.0f, &d};
  PAR_ResetAll();
  FX_EmitFromDesc2(&refs[0], &disc, 30, 0.0f, 0.0f);
  ASSERT_EQ(Live(cls), 30);
  auto* p = static_cast<FX_DescParticle*>(PAR_GetClass(cls)->emitter.oldest->data);
  for (int i = 0; i < 30; ++i) {
    // A zero offset means no particle has moved yet, so each y is exactly the matrix origin's 2
    // and the spread shows in x and z alone.
    EXPECT_FLOAT_EQ(p[i].position.y, 2.0f);
    EXPECT_LT(std::hypot(p[i].position.x - 1, p[i].position.z - 5), 2.0f);
  }
}

// Alpha stays full while at least 10 of the 30 frames remain. Frame 20 has exactly 10 left and is
// still 255; frame 21 has 9 left and begins the fall.
TEST_F(FxClassesTest, ATexturedParticleOfLifeThirtyAndFadeTenIsOpaqueForTwentyFrames) {
  TEXSIG_ResolveAll();
  const int32_t cls = FX_RegisterTexturedClass(3, 0, 0);
  ASSERT_GE(cls, 0);
  const uint32_t key = PAR_GetClassKey(cls);
  EXPECT_EQ(key >> 27, 3u);
  EXPECT_EQ(key & 0xF03F, 0xF004u) << "blend 0 sets flag bit 15 beside 0x7000; sprites of format 1";
  const VEC3 at = {0, 0, 5}, still = {0, 0, 0};
  FX_SpawnBeamParticle(uint32_t(cls), &at, &still, 0xFF123456u, 1, 0, 0.5f, 0.5f, 0, 30, 10, 1);
  ASSERT_EQ(Live(cls), 1);
  // With a 1 by 1 texture the corners' u values are simply 0 and 1, so a flip shows as the first
  // corner having 1.
  info_.textureWidth = 1, info_.textureHeight = 1;  // the untextured key's size
  std::vector<uint32_t> alphas;
  for (int f = 0; f < 31; ++f) {
    if (Frame(cls, FX_DrawTexturedParticles) != 2u) break;
    alphas.push_back(out_[1].colour >> 24);
    if (f == 0) {
      EXPECT_EQ(out_[0].u, 1) << "flipped in u";
      EXPECT_EQ(out_[1].u, 0);
      EXPECT_EQ(out_[1].colour & 0xFFFFFF, 0x123456u);
    }
  }
  ASSERT_GE(alphas.size(), 30u) << "drawn with ages 1 down to about 0";
  for (int f = 0; f <= 20; ++f) EXPECT_EQ(alphas[size_t(f)], 255u) << f;
  for (size_t f = 21; f < alphas.size(); ++f) EXPECT_LT(alphas[f], alphas[f - 1]) << f;
  Frame(cls, FX_DrawTexturedParticles);
  EXPECT_EQ(Live(cls), 0);
}

}  // namespace
