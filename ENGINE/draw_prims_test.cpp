// test-labels: draw
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "ENGINE/UTIL/PSPVRAM.h"
#include "ENGINE/draw.h"
#include "ENGINE/draw_test_view.h"
#include "SHARED/mempool.h"
#include "platform/memmap/memmap.h"

namespace {

// Base of the block each test attaches as its memory pool; the queue's buffers must fit in the 4
// MB given to it in SetUp.
constexpr uint32_t kPoolAddr = 0x09000000u;
constexpr float kPi = 3.14159265358979f;

// Packs a sort key: layer from bit 27, texture from bit 16, blend 1 at bit 6, format at bit 2 and
// kind in the lowest two bits. Key(1) so ends in 1 << 2 | 0 = 4, the value the sprite checks
// expect in the low six bits.
uint32_t Key(uint32_t layer, uint32_t kind = 0, uint32_t format = 1) {
  return layer << 27 | uint32_t(DRAW_TEXTURE_FRAME) << 16 | 0x3000 | 1 << 6 | format << 2 | kind;
}

// Gives each test a fresh queue and a view simple enough to work out by hand: view 0 is centred at
// x = 240 and scales by 240 / w, so a half size of 0.1 at w = 1 covers 24 px.
class DrawPrimsTest : public testing::Test {
 protected:
  void SetUp() override {
    DRAW_Shutdown();
    MEM_AttachBlock(plat::Ptr(kPoolAddr), 0x400000);
    // w = z; x and y pass straight through; depth column 0 (depth = the depth centre).
    DRAWTEST_StartQueue();
  }
  void TearDown() override { DRAW_Shutdown(); }
  // Reads an item's vertices as DRAW_Vertex1, which holds only for items of format 1. The index
  // follows push order until DRAW_SortItems reorders the array.
  static const DRAW_Vertex1* Sprite(uint32_t i) { return static_cast<const DRAW_Vertex1*>(DRAW_Items()[i].data); }
};

TEST_F(DrawPrimsTest, BillboardsStopAtTheNearLimitAndReachBackFromOffScreen) {
  DRAW_View* v = DRAW_GetView(0);
  const VEC3 atLimit = {0, 0, 0.1f}, inside = {0, 0, 0.0999f};
  DRAW_Billboard(v, &atLimit, Key(1), 0xFFFFFFFFu, 0, 0.01f, 0.01f);
  DRAW_Billboard(v, &inside, Key(1), 0xFFFFFFFFu, 0, 0.01f, 0.01f);
  EXPECT_EQ(DRAW_ItemCount(), 1u) << "w = 0.1 is drawn, 0.0999 not";
  // Centre 300 px left of the centre (60 px off screen); a half size of 90 px reaches back.
  const VEC3 left = {-1.25f, 0, 1};
  // The whole extent decides, not the centre at 240 - 300 = -60. 0.375 * 240 = 90 px spans
  // -150..30 and crosses the left edge; 0.125 * 240 = 30 px spans -90..-30 and is dropped.
  DRAW_Billboard(v, &left, Key(1), 0xFFFFFFFFu, 0, 0.375f, 0.01f);
  EXPECT_EQ(DRAW_ItemCount(), 2u);
  DRAW_Billboard(v, &left, Key(1), 0xFFFFFFFFu, 0, 0.125f, 0.01f);
  EXPECT_EQ(DRAW_ItemCount(), 2u) << "30 px do not reach back";
  const DRAW_Vertex1* s = Sprite(1);
  EXPECT_EQ(s[0].x, -150);
  EXPECT_EQ(s[1].x, 30);
  EXPECT_EQ(s[1].u, 480) << "the frame picture's size";
  EXPECT_EQ(s[1].v, 272);
}

TEST_F(DrawPrimsTest, BillboardsForceSpritesOfFormatOneAndClampTheirDepth) {
  DRAW_View* v = DRAW_GetView(0);
  const VEC3 p = {0, 0, 1};
  // Kind 2 with format 7 gives low bits 7 << 2 | 2 = 30, which must come back as 4 with the upper
  // bits untouched. The depth offset is added to the centre 32767.5, so -70000 and 70000 leave the
  // 16-bit range and must clamp, not wrap.
  DRAW_Billboard(v, &p, Key(1, 2, 7), 0x80FFFFFFu, -70000, 0.1f, 0.1f);
  DRAW_Billboard(v, &p, Key(1), 0x80FFFFFFu, 70000, 0.1f, 0.1f);
  DRAW_Billboard(v, &p, Key(1), 0x80FFFFFFu, 5, 0.1f, 0.1f);
  ASSERT_EQ(DRAW_ItemCount(), 3u);
  EXPECT_EQ(DRAW_Items()[0].key & 0x3Fu, 4u) << "kind 0, format 1";
  EXPECT_EQ(DRAW_Items()[0].key >> 6, Key(1) >> 6);
  EXPECT_EQ(uint16_t(Sprite(0)[1].z), 0);
  EXPECT_EQ(uint16_t(Sprite(1)[1].z), 65535);
  EXPECT_EQ(uint16_t(Sprite(2)[1].z), 32767 + 5);
  EXPECT_EQ(Sprite(2)[1].colour, 0x80FFFFFFu);
}

TEST_F(DrawPrimsTest, DeferredQuadsFillTheQuadPoolAndProjectAtSortTime) {
  const VEC3 p = {0, 0, 1};
  // One request more than the 64 that are taken. Each only registers a callback, so the item array
  // stays empty until DRAW_SortItems runs them and each pushes one sprite.
  for (int i = 0; i < 65; ++i) DRAW_AllocQuad(&p, Key(21, 3, 9), 0xFFFFFFFFu, 0, 0.1f, 0.1f);
  EXPECT_EQ(DRAW_CallbackCount(), 64u);
  EXPECT_EQ(DRAW_ItemCount(), 0u);
  DRAW_SortItems();
  EXPECT_EQ(DRAW_ItemCount(), 64u);
  EXPECT_EQ(DRAW_Items()[0].key & 0x3Fu, 4u);
  // Layer 21: through the low-resolution view, centred at (80, 46).
  EXPECT_EQ((Sprite(0)[0].x + Sprite(0)[1].x) / 2, 80);
  DRAW_BeginFrame();
  // The count restarts because DRAW_BeginFrame dropped the earlier callbacks. This form fills up
  // sooner, at 51 quads, and yields strips of four vertices instead of sprites of two.
  for (int i = 0; i < 60; ++i) DRAW_AllocQuadEx(&p, Key(2), 0xFFFFFFFFu, 0, 0.1f, 0.1f, 1.0f, 0.0f);
  EXPECT_EQ(DRAW_CallbackCount(), 51u);
  DRAW_SortItems();
  EXPECT_EQ(DRAW_Items()[0].key & 0x3Fu, 5u) << "strip, format 1";
  EXPECT_EQ(DRAW_Items()[0].count, 4);
}

TEST_F(DrawPrimsTest, ProjectedQuadsTakeTheirTextureWindow) {
  const VEC3 p = {0, 0, 1};
  // The last four arguments are fractions of the 480 x 272 frame picture, both u values first:
  // 0.25 * 480 = 120, 0.5 * 480 = 240, 1.0 * 272 = 272.
  DRAW_ProjectedQuadEx(DRAW_GetView(0), &p, Key(1, 1, 1), 0xFFFFFFFFu, 0, 0.1f, 0.1f, 1.0f, 0.0f, 0.25f, 0.5f,
                       0.0f, 1.0f);
  ASSERT_EQ(DRAW_ItemCount(), 1u);
  const DRAW_Vertex1* q = Sprite(0);
  EXPECT_EQ(q[0].u, 120);
  EXPECT_EQ(q[1].v, 272);
  EXPECT_EQ(q[3].u, 240);
  EXPECT_EQ(q[0].x, 240 - 24);
  EXPECT_EQ(q[3].x, 240 + 24);
}

TEST(DrawBuilders, TheRingClosesOnItsFirstPair) {
  DRAW_Vertex3 v[18];
  // Eight segments need nine pairs, inner radius first. The last pair repeats the first pair's
  // position but carries u = 8 * 0x1000 = 0x8000, so the texture runs on to the seam instead of
  // jumping back to 0.
  DRAW_BuildRingStrip(v, 18, 8, 0.5f, 1.0f);
  EXPECT_EQ(v[16].u, 0x8000);
  EXPECT_EQ(v[16].x, v[0].x);
  EXPECT_EQ(v[16].y, v[0].y);
  EXPECT_EQ(v[17].x, v[1].x);
  EXPECT_EQ(v[0].x, 16383);
  EXPECT_EQ(v[1].x, 32767);
  EXPECT_EQ(v[0].z, -32767);
  EXPECT_EQ(v[1].z, 32767);
  EXPECT_EQ(v[2].u, 0x1000);
  EXPECT_EQ(v[5].y, 32767) << "a quarter turn at pair 2";
}

TEST(DrawBuilders, ArcsFollowTheUnitCircleWithAShadeOfTheFourthPowerOfTheSine) {
  DRAW_Vertex4 v[6];
  // angle0 one whole turn up: reduced away.
  DRAW_BuildArcStrip(v, 6, 2, 2 * kPi, 3 * kPi);
  EXPECT_NEAR(v[0].x, 32767, 1);
  EXPECT_NEAR(v[2].y, 32767, 2);
  EXPECT_NEAR(v[4].x, -32767, 2);
  EXPECT_EQ(v[0].colour, 0u);
  EXPECT_GE(v[2].colour & 0xFF, 254u);
  EXPECT_EQ(v[3].colour, v[2].colour) << "both vertices of a pair";
  EXPECT_EQ(v[2].u, 0x4000);
  // A point at 45 degrees: sin^4 = 1/4.
  DRAW_BuildArcStrip(v, 2, 1, kPi / 4, kPi / 2);
  EXPECT_NEAR(double(v[0].colour & 0xFF), 63.0, 1.0);
}

TEST(DrawBuilders, FanAndBandArcsJoinTheirStripsWithOneVertex) {
  const uint32_t s = 4;
  // Two strips of 2 * (s + 1) = 10 vertices and one join make 21. The join sits at index 10, on
  // the middle row at the start of the arc.
  std::vector<DRAW_Vertex4> fan(4 * s + 5);
  DRAW_BuildFanArc(fan.data(), 0, s, 0, kPi);
  const DRAW_Vertex4& join = fan[2 * (s + 1)];
  EXPECT_EQ(join.z, 0);
  EXPECT_EQ(join.v, 0x4000);
  EXPECT_EQ(join.u, 0);
  EXPECT_EQ(fan[0].colour, 0u);
  EXPECT_EQ(fan.back().z, 32767);
  EXPECT_EQ(fan.back().colour, 0u);
  // Three strips of 10 and two joins make 32. The edge width 0.25 puts the inner rows at z = -0.75
  // and 0.75, and v = 0.25 / 2 * 0x8000 = 4096 from either end.
  std::vector<DRAW_Vertex4> band(6 * s + 8);
  DRAW_BuildBandArc(band.data(), 0, s, 0, kPi, 0.25f);
  EXPECT_EQ(band[1].z, int16_t(-0.75f * 32767.0f));
  EXPECT_EQ(band[1].v, 4096);
  const size_t second = 2 * (s + 1), third = second + 1 + 2 * (s + 1);
  EXPECT_EQ(band[second].z, band[1].z) << "the join repeats the lower row";
  EXPECT_EQ(band[third].z, int16_t(0.75f * 32767.0f));
  EXPECT_EQ(band[third].v, 0x8000 - 4096);
  EXPECT_EQ(band.back().z, 32767);
}

TEST(DrawBuilders, SphereBandsAndTheCapFollowTheirFormulas) {
  const uint32_t bands = 3, s = 4;
  // Here bands counts the rings, so three give two strips. Each takes 2 * s + 2 vertices plus a
  // join, and the last needs none: 2 * 11 - 1 = 21.
  const uint32_t n = (bands - 1) * (2 * s + 3) - 1;
  std::vector<DRAW_Vertex4> v(n);
  DRAW_SphereBands(v.data(), n, bands, s, kPi / 4, 3 * kPi / 4, 0.5f);
  // First vertex: phi = 45 degrees, theta 0: cos^2 phi = 0.5, r sin theta = 0.
  EXPECT_EQ(v[0].colour, 0x7F7F7F7Fu);
  EXPECT_EQ(v[0].x, int16_t(std::sin(kPi / 4) * 32767.0f));
  EXPECT_EQ(v[1].colour, 0u) << "the equator: cos phi = 0";
  // Theta 90 degrees on the upper ring: 255 x 0.5 x (1 - 0.5 x 0.7071).
  EXPECT_NEAR(double(v[2].colour & 0xFF), 255 * 0.5 * (1 - 0.5 * std::sin(kPi / 4)), 1.0);
  EXPECT_EQ(v[2 * s].u, 0x8000);
  EXPECT_EQ(v[2 * s].x, v[0].x) << "the ring closes on angle 0";
  EXPECT_EQ(v[2 * s + 2].x, v[2 * s + 1].x) << "a repeated last vertex joins the bands";
  EXPECT_EQ(v[2 * s + 3].v, 0x4000);
  std::vector<DRAW_Vertex4> cap(n);
  DRAW_BuildSphereCap(cap.data(), n, bands, s, kPi / 4, 3 * kPi / 4, 2.0f);
  EXPECT_EQ(cap[0].colour, 0x00FFFFFFu) << "the first band's upper ring is clear";
  EXPECT_EQ(cap[n - 1].colour >> 24, 0u) << "and the last band's lower ring";
  // The equator of the first band: r 1, z 0: P = 1 + |1 / sqrt(1 + 4)|.
  const float p = 1.0f + 1.0f / std::sqrt(5.0f);
  // P is about 1.447 and its fourth power about 4.387, so the alpha is 255 / 4.387, cut to 58.
  EXPECT_EQ(cap[1].colour >> 24, uint32_t(int32_t(255.0f / (p * p * p * p))));
}

}  // namespace
