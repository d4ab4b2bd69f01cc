// test-labels: draw
#include "ENGINE/fx_primitives.h"

#include <vector>

#include <gtest/gtest.h>

#include "ENGINE/draw.h"

namespace {

// A selector of 7 clamps to 3, giving 19 - 3 = 16 or 23 - 3 = 20, and -2 clamps to 0. The value 4
// has to be recognised before the clamp, or it would end up as 3.
TEST(FxPrimitives, LayerSelectorsClampAndFourIsLayerNine) {
  struct Case {
    int32_t selector;
    bool full;
    uint32_t layer;
  } cases[] = {{7, true, 16}, {7, false, 20}, {-2, true, 19}, {-2, false, 23}, {4, true, 9}, {4, false, 9},
               {2, false, 21}};
  for (const Case& c : cases) EXPECT_EQ(FX_PrimitiveLayer(c.selector, c.full), c.layer) << c.selector << c.full;
  // Selector 0 at full resolution puts layer 19 in the bits from 27 up, the texture starts at bit
  // 16 and the blend at bit 6.
  EXPECT_EQ(FX_PrimitiveKey(1, 0, 3, 12, true), 19u << 27 | 12u << 16 | 3u << 6 | 0x7005u);
}

TEST(FxPrimitives, OnlyBlendZeroWritesDepthAndTheQuadOnlyAtFullResolution) {
  EXPECT_TRUE(FX_PrimitiveKey(1, 0, 0, 1, true) & DRAW_KEY_DEPTH_WRITE);
  EXPECT_FALSE(FX_PrimitiveKey(1, 0, 0, 1, false) & DRAW_KEY_DEPTH_WRITE);
  EXPECT_FALSE(FX_PrimitiveKey(1, 0, 3, 1, true) & DRAW_KEY_DEPTH_WRITE);
  EXPECT_TRUE(FX_PrimitiveKey(2, 0, 0, 1, false) & DRAW_KEY_DEPTH_WRITE) << "beams: the blend alone";
  EXPECT_TRUE(FX_PrimitiveKey(3, 0, 0, 1, false) & DRAW_KEY_DEPTH_WRITE);
  // The mask drops the layer and the texture, so what remains is the blend, 1 << 6 = 0x40, on top
  // of the beam's own 0x6021.
  EXPECT_EQ(FX_PrimitiveKey(2, 0, 1, 1, true) & 0x7FFFu, 0x6061u);
}

class FxDrawTest : public testing::Test {
 protected:
  void SetUp() override {
    view_ = {};
    // w = z, x and y straight through, the camera at (0, 0, 10).
    view_.screen.m[0] = 240.0f;
    view_.screen.m[5] = -136.0f;
    view_.screen.m[11] = 1.0f;
    view_.camera.m[0] = view_.camera.m[5] = view_.camera.m[10] = view_.camera.m[15] = 1.0f;
    view_.camera.m[14] = 10.0f;
    view_.centreX = 240, view_.centreY = 136, view_.depthCentre = 32767.5f;
    view_.halfWidth = 240, view_.halfHeight = 136, view_.scaleX = 240, view_.scaleY = 136;
    // The two sizes come back as the largest u and v of a quad, 64 and 32. The info keeps a
    // pointer to view_, so both live in the fixture.
    info_ = {&view_, 64, 32};
  }
  DRAW_View view_;
  PAR_ClassInfo info_;
};

// An emitter holding one block of the given particles.
struct OneBlockEmitter {
  PAR_Emitter emitter{};
  PAR_Block block{};
  OneBlockEmitter(void* data, uint16_t count) {
    // The emitter doubles as the end mark of its own block list, hence the cast. Since block and
    // emitter point at each other, the object must stay where it was built. The particles are not
    // copied, so changes made while drawing show in the caller's data.
    auto* head = reinterpret_cast<PAR_Block*>(&emitter);
    block = {head, head, data, 0, count};
    emitter.newest = emitter.oldest = &block;
    emitter.chainPrev = emitter.chainNext = &emitter;
  }
};

void RemoveSelf(void*, void*) { PAR_CurrentParticle = nullptr; }
int g_runs = 0;
void Count(void*, void*) { ++g_runs; }

TEST_F(FxDrawTest, AParticleThatClearsTheSlotGoesAndTheBlocksLastTakesItsPlace) {
  std::vector<FX_QuadPrimitive> q(3);
  for (int i = 0; i < 3; ++i) {
    q[size_t(i)] = {};
    q[size_t(i)].cosine = 1.0f;
    q[size_t(i)].halfSize = 1.0f;
    q[size_t(i)].centre = {float(i), 0, 5};
    q[size_t(i)].colour = 0xFF000000u | uint32_t(i);
  }
  q[0].function = RemoveSelf;
  q[2].function = Count;
  OneBlockEmitter one(q.data(), 3);
  const PAR_Block& block = one.block;
  std::vector<DRAW_Vertex1> out(64);
  g_runs = 0;
  const uint32_t n = FX_DrawQuadPrimitives(out.data(), 64, &one.emitter, &info_);
  // Two of the three particles remain, at six vertices each.
  EXPECT_EQ(n, 12u);
  EXPECT_EQ(block.count, 2);
  EXPECT_EQ(q[0].colour, 0xFF000002u) << "the last particle moved into the freed place";
  EXPECT_EQ(g_runs, 1) << "and was handled next";
  EXPECT_EQ(out[0].colour, 0xFF000002u);
  EXPECT_EQ(PAR_CurrentParticle, nullptr);
  // Centre (2, 0, 5): x 240 + 96, half size 48 pixels; the texture corners of the class.
  EXPECT_EQ(out[0].x, 240 + 96 - 48);
  EXPECT_EQ(out[4].u, 64);
  EXPECT_EQ(out[4].v, 32);
  // Room for one primitive only: the second is not drawn, its function still runs.
  g_runs = 0;
  // After the first quad 5 of the 11 vertices are left, one short of another quad.
  EXPECT_EQ(FX_DrawQuadPrimitives(out.data(), 11, &one.emitter, &info_), 6u);
  EXPECT_EQ(g_runs, 1);
}

TEST_F(FxDrawTest, ABeamTowardsTheCameraTakesUpAsItsSideAndRepeatsAtLeastOnce) {
  FX_BeamPrimitive b{};
  // The beam runs along z straight at the camera, so the cross product of its direction and the
  // view direction is zero and gives no side.
  b.start = {0, 0, 0};
  b.end = {0, 0, 5};
  b.startWidth = 0.5f;
  b.endWidth = 0.25f;
  b.startColour = 0xFF0000FFu;
  b.endColour = 0xFF00FF00u;
  b.textureOffset = 2;
  OneBlockEmitter one(&b, 1);
  DRAW_Vertex6 v[6];
  ASSERT_EQ(FX_DrawBeams(v, 6, &one.emitter, &info_), 6u);
  // Widths count from the axis to each edge: 0.5 puts the start's edges at +0.5 and -0.5.
  EXPECT_FLOAT_EQ(v[0].y, 0.5f);
  EXPECT_FLOAT_EQ(v[2].y, -0.5f);
  EXPECT_FLOAT_EQ(v[4].y, -0.25f);
  EXPECT_EQ(v[0].u, 256);
  EXPECT_EQ(v[3].u, 256 + 0x8000);
  EXPECT_EQ(v[2].v, 0x8000);
  EXPECT_EQ(v[3].colour, 0xFF00FF00u);
  b.repeats = 0;
  // An offset of 128 is 128 / 256 = 0.5 of a repeat, so u spans 0.5 to 1.5, and the flip swaps
  // which end gets which.
  b.textureOffset = 128;
  b.flip = 1;
  DRAW_Vertex8 r[6];
  ASSERT_EQ(FX_DrawRepeatBeams(r, 6, &one.emitter, &info_), 6u);
  EXPECT_FLOAT_EQ(r[3].u, 0.5f) << "flipped: the end takes the start's u";
  EXPECT_FLOAT_EQ(r[0].u, 1.5f) << "one repeat";
  EXPECT_FLOAT_EQ(r[2].v, 1.0f);
  b.hidden = 1;
  EXPECT_EQ(FX_DrawBeams(v, 6, &one.emitter, &info_), 0u);
}

}  // namespace
