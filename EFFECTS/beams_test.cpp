// test-labels: beams
#include "EFFECTS/beams.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "ENGINE/UTIL/PSPVRAM.h"
#include "EFFECTS/strip_test_support.h"
#include "ENGINE/draw.h"
#include "SHARED/mempool.h"
#include "platform/memmap/memmap.h"

namespace {

constexpr uint32_t kPoolAddr = 0x09000000u;

int Live(PAR_Emitter* e) { return EmitterLive(e); }
template <class P>
std::vector<P> Points(PAR_Emitter* e) {
  return EmitterParticles<P>(e);
}

// Each test starts with freshly registered classes and calls the draw callbacks directly, without
// the draw queue. out_ holds 1024 vertices, the largest capacity a test may pass to Draw.
class BeamsTest : public testing::Test {
 protected:
  void SetUp() override {
    StripTestSetUp();
    info_ = {DRAW_GetView(0), 64, 64};
    beamClass_ = FX_RegisterClass(10, DRAW_TEXTURE_NONE, 0, 0, 0, 1, FX_DrawBeamEmitter);
    ribbonClass_ = FX_RegisterClassRec36(10, DRAW_TEXTURE_NONE, 0, 0, 1, 0, 1);
    ASSERT_GE(beamClass_, 0);
    ASSERT_GE(ribbonClass_, 0);
  }
  void TearDown() override { StripTestTearDown(); }
  // A draw is not a pure read: it scrolls the beam and ages ribbon points, so an extra or missing
  // call shifts the u, v and age values a test expects.
  uint32_t Draw(PAR_DrawCallback fn, PAR_Emitter* e, uint32_t capacity) {
    return fn(out_.data(), capacity, e, &info_);
  }
  PAR_ClassInfo info_{};
  int32_t beamClass_ = -1, ribbonClass_ = -1;
  std::vector<DRAW_Vertex8> out_ = std::vector<DRAW_Vertex8>(1024);
};

TEST_F(BeamsTest, ABeamHoldsCountPlusOnePointsAndDrawsOneStripOfItsWidth) {
  struct Case {
    VEC3 start, end;
    std::vector<float> positions;
  } cases[] = {{{0, 0, 5}, {0, 0, 5}, {0.0f, 1.0f}},  // length 0: count 1
               // Length 1.5 at 2 points a unit: count floor(3) + 1 = 4, five points.
               {{-1, 0, 5}, {0.5f, 0, 5}, {0, 1 / 4.f, 2 / 4.f, 3 / 4.f, 1}}};
  for (Case& c : cases) {
    VEC3 start = c.start, end = c.end;
    BeamEmitterDesc d{0.25f, 0xFF00FF00u, 2.0f, 0.5f, 0.25f};
    BeamEmitter beam{};
    FX_InitBeamEmitter(&beam, beamClass_, &start, &end, &d);
    const auto pts = Points<BeamPoint>(&beam.emitter);
    ASSERT_EQ(pts.size(), c.positions.size());
    for (size_t i = 0; i < pts.size(); ++i) {
      EXPECT_FLOAT_EQ(pts[i].position, c.positions[i]) << i;
      EXPECT_EQ(pts[i].weight, 1.0f);
    }
    // The refused draw must leave the scroll untouched: the first u expected below, 0.75, allows
    // for one step of 0.25 and not two.
    EXPECT_EQ(Draw(FX_DrawBeamEmitter, &beam.emitter, 3), 0u) << "3 vertices available: nothing";
    if (pts.size() == 2) {
      FX_EmitterNodeInit(&beam.emitter);
      continue;
    }
    const uint32_t n = Draw(FX_DrawBeamEmitter, &beam.emitter, 1024);
    // Two vertices a point plus the opening and closing ones: five points give 12.
    ASSERT_EQ(n, 2 + 2 * pts.size());
    EXPECT_EQ(out_[0].colour, 0u) << "the strip opens with a clear vertex at the start";
    EXPECT_EQ(out_[n - 1].colour, 0u);
    // Seen from the origin the side of a beam along x lies along y, of the beam's width.
    EXPECT_NEAR(out_[1].y, 0.25f, 1e-5f);
    EXPECT_NEAR(out_[2].y, -0.25f, 1e-5f);
    // Vertices 1 and 2 belong to the point at 0 and vertex 3 to the point at 0.25, which lies at x
    // = -1 + 1.5 * 0.25 = -0.625; its u is one step of 0.5 further on.
    EXPECT_NEAR(out_[3].x, -0.625f, 1e-5f);
    EXPECT_FLOAT_EQ(out_[1].u, 0.75f) << "scroll 0 - 0.25, below 1, plus 1";
    EXPECT_FLOAT_EQ(out_[3].u, 1.25f);
    EXPECT_EQ(FX_EmitterGetValue(&beam), 0xFF00FF00u);
    FX_EmitterNodeInit(&beam.emitter);
    EXPECT_EQ(beam.emitter.classIndex, uint16_t(PAR_RELEASED));
  }
}

// The numbers the ribbon tests derive from: a life of 30 frames, so an age step of 1/30, a birth
// width of 1 and a v scroll of 2.
RibbonParams kRibbon{30.0f, 1.0f, 0.5f, 0xFFFFFFFFu, 0x00FFFFFFu, 2.0f, 0.0f, 1.0f, 0.0f};

RibbonSource At(float x, float z = 5.0f) { return {{x, 0, z}, {0, 1, 0}, 1.0f, 0.0f}; }

TEST_F(BeamsTest, ATrailGrowsOnlyWhenItsOwnerMovesAndBreaksWithAZeroWidthJoint) {
  RibbonEmitter r{};
  FX_InitEmitter(&r, ribbonClass_, &kRibbon);
  RibbonSource s = At(0);
  EXPECT_EQ(FX_TrailAddPointA(&r, &s, 1, 1.0f), 1) << "the first point of an empty trail";
  EXPECT_EQ(Live(&r.emitter), 1) << "no joint without a point before it";
  // The owner creeps 0.01 a call up to x = 0.19, well short of the distance of 1 passed in. The
  // trail is left with its fixed first point and one point that is moved along.
  for (int f = 0; f < 20; ++f) {
    s = At(0.01f * float(f));
    FX_RibbonAddPointNear(&r, &s, 0, 1.0f);
  }
  auto pts = Points<RibbonPoint>(&r.emitter);
  ASSERT_EQ(pts.size(), 2u) << "a still owner never grows the trail";
  EXPECT_FLOAT_EQ(pts[1].position.x, 0.19f) << "the newest point follows the owner";
  s = At(3.0f);
  EXPECT_EQ(FX_TrailAddPointA(&r, &s, 0, 1.0f), 1);
  s = At(6.0f);
  EXPECT_NE(FX_RibbonAddPoint(&r, &s, 1), nullptr);
  pts = Points<RibbonPoint>(&r.emitter);
  // Three points stand before the break, so the copy is at index 3, the joint at 4 and the new
  // point at 5. The copy and the joint have zero width, which leaves nothing visible across the
  // gap from x = 3 to 6.
  ASSERT_EQ(pts.size(), 6u) << "the break adds the newest's copy, a joint and the point";
  EXPECT_EQ(pts[3].position.x, 3.0f);
  EXPECT_EQ(pts[3].width, 0.0f);
  EXPECT_EQ(pts[3].cross.y, 0.0f);
  EXPECT_EQ(pts[4].position.x, 6.0f);
  EXPECT_EQ(pts[4].width, 0.0f);
  EXPECT_EQ(pts[5].width, 1.0f);
  EXPECT_EQ(pts[5].v, 2.0f) << "source v plus the scroll";
  FX_EmitterNodeInit(&r.emitter);
}

TEST_F(BeamsTest, ARibbonPointAgesOutOverTheLifeAndOutsideTheBudget) {
  RibbonEmitter r{};
  FX_InitEmitter(&r, ribbonClass_, &kRibbon);
  RibbonSource s = At(0);
  FX_RibbonAddPoint(&r, &s, 0);
  int frames = 0;
  while (Live(&r.emitter) > 0 && frames < 40) {
    Draw(FX_DrawRibbon, &r.emitter, 1024);
    PAR_CompactEmitter(PAR_GetClass(ribbonClass_), &r.emitter);
    ++frames;
  }
  EXPECT_EQ(frames, 31) << "drawn 30 frames, dropped when the 31st finds it spent";
  // Points beyond the budget age too: with room for one point of three, all three age.
  for (int i = 0; i < 3; ++i) {
    s = At(float(i));
    FX_RibbonAddPoint(&r, &s, 0);
  }
  EXPECT_EQ(Draw(FX_DrawRibbon, &r.emitter, 4), 4u);
  for (const RibbonPoint& p : Points<RibbonPoint>(&r.emitter)) EXPECT_FLOAT_EQ(p.age, 1.0f - 1.0f / 30.0f);
  // Three vertices are fewer than one point needs, yet the call counts as a frame: the ages go
  // down a second step, from 29/30 to 28/30.
  EXPECT_EQ(Draw(FX_DrawRibbon, &r.emitter, 3), 0u);
  for (const RibbonPoint& p : Points<RibbonPoint>(&r.emitter)) EXPECT_FLOAT_EQ(p.age, 1.0f - 2.0f / 30.0f);
  FX_EmitterNodeInit(&r.emitter);
}

TEST_F(BeamsTest, TheCentreOffsetPlacesTheStripAcrossTheCrossDirection) {
  for (float o : {0.0f, 1.0f}) {
    RibbonParams p = kRibbon;
    p.centreOffset = o;
    RibbonEmitter r{};
    FX_InitEmitter(&r, ribbonClass_, &p);
    RibbonSource s = At(0);
    FX_RibbonAddPoint(&r, &s, 0);
    // One point makes four vertices: opening, side A, side B and closing. With a width of 1 the
    // sides lie at offset - 1 and offset + 1 along y, so offset 1 gives 0 and 2.
    ASSERT_EQ(Draw(FX_DrawRibbon, &r.emitter, 1024), 4u);
    // Age 1 at its first draw: full birth width 1, white at full alpha.
    EXPECT_FLOAT_EQ(out_[1].y, o - 1.0f) << "offset " << o;
    EXPECT_FLOAT_EQ(out_[2].y, o + 1.0f);
    EXPECT_EQ(out_[1].colour, 0xFFFFFFFFu);
    EXPECT_FLOAT_EQ(out_[1].v, 0.0f) << "the point v (source 0 + scroll 2) less age x scroll";
    EXPECT_EQ(out_[0].colour, 0u);
    EXPECT_FLOAT_EQ(out_[0].y, out_[1].y) << "opens at the first vertex A";
    EXPECT_FLOAT_EQ(out_[3].y, out_[2].y) << "closes at the last vertex B";
    FX_EmitterNodeInit(&r.emitter);
  }
}

TEST_F(BeamsTest, TheRibbonVariantsPlaceThePointsByOffsetAndMatrix) {
  const int32_t offsetClass = FX_RegisterRibbonClass(10, DRAW_TEXTURE_NONE, 0, 0, 1, 0, 1);
  const int32_t matrixClass = FX_RegisterRibbonClass2(10, DRAW_TEXTURE_NONE, 0, 0, 1, 0, 1);
  // The arguments equal those of the plain ribbon in SetUp, so a separate id shows that they alone
  // do not identify a class.
  EXPECT_NE(offsetClass, ribbonClass_);
  RibbonEmitter a{}, b{};
  FX_InitRibbon2(&a, offsetClass, &kRibbon);
  FX_InitRibbon3(&b, matrixClass, &kRibbon);
  EXPECT_EQ(b.matrix, nullptr);
  a.offset = {10, 0, 0};
  MATRIX4 m{};
  m.m[0] = m.m[5] = m.m[10] = m.m[15] = 1.0f;
  m.m[14] = 20.0f;
  // The emitter keeps a pointer, so the matrix has to stay alive until the draw below. Its
  // translation of 20 moves the point from z = 5 to 25, as the other emitter's offset moves x from
  // 1 to 11.
  b.matrix = &m;
  RibbonSource s = At(1.0f);
  FX_RibbonAddPointNear2(&a, &s, 0, 0.1f);
  FX_RibbonAddPoint3(&b, &s, 0);
  ASSERT_EQ(Draw(FX_DrawRibbonOffset, &a.emitter, 1024), 4u);
  EXPECT_FLOAT_EQ(out_[1].x, 11.0f);
  ASSERT_EQ(Draw(FX_DrawRibbonMatrix, &b.emitter, 1024), 4u);
  EXPECT_FLOAT_EQ(out_[1].z, 25.0f);
  FX_EmitterNodeInit(&a.emitter);
  FX_EmitterNodeInit(&b.emitter);
}

TEST_F(BeamsTest, TheBatchListDropsSpentPointsBeforeTheFirstLiveOne) {
  RibbonEmitter r{};
  FX_InitEmitter(&r, ribbonClass_, &kRibbon);
  // 14 points of 36 bytes fill a 512-byte chunk: 20 points span two blocks.
  for (int i = 0; i < 20; ++i) {
    RibbonSource s = At(float(i));
    RibbonPoint* p = FX_RibbonAddPoint(&r, &s, 0);
    ASSERT_NE(p, nullptr);
    p->age = (i < 16 && i != 3) ? 0.0f : 0.5f;  // a spent point after a live one stays
  }
  FX_BatchList list{};
  ASSERT_EQ(FX_BuildBatchList(&list, &r.emitter, sizeof(RibbonPoint), 0), 1);
  auto pts = Points<RibbonPoint>(&r.emitter);
  // Points 0 to 2 are spent and come before the first live one, number 3, so they go: 20 - 3 = 17.
  // The spent points 4 to 15 lie behind it and stay.
  ASSERT_EQ(pts.size(), 17u);
  EXPECT_EQ(pts[0].position.x, 3.0f);
  EXPECT_EQ(reinterpret_cast<RibbonPoint*>(list.particle)->position.x, 3.0f);
  // A step of -1 takes the live ages from 0.5 to -0.5, so the next build finds nothing left and
  // empties the emitter.
  FX_AgeRibbonPoints(list.block, list.particle, &r.emitter, sizeof(RibbonPoint), 0, -1.0f);
  EXPECT_EQ(FX_BuildBatchList(&list, &r.emitter, sizeof(RibbonPoint), 0), 0) << "all spent";
  EXPECT_EQ(Live(&r.emitter), 0);
  FX_EmitterNodeInit(&r.emitter);
}

TEST_F(BeamsTest, AFlareMovedByMinusHalfIsDrawnHalfAUnitNearer) {
  FX_InitFlare(0);
  FX_Phases ph{};
  ph.baseSize = 0.5f;
  ph.layer[0][0] = ph.layer[1][0] = {1.0f, 0.0f};
  const VEC3 point{0.2f, 0.1f, 4.0f};
  // The expected position is worked out separately: half a unit back along the ray from the origin
  // through the point, which matches the -0.5 passed to the first call.
  const VEC3 dir = V3Normalized(point), nearer = V3MulAdd(point, dir, -0.5f);
  FX_DrawFlare(&ph, 0, &point, 0, 1.0f, 1.0f, 1.0f, -0.5f);
  ASSERT_EQ(DRAW_ItemCount(), 1u);
  EXPECT_EQ(DRAW_Items()[0].count, 12u) << "two layers of six vertices";
  FX_DrawFlare(&ph, 0, &nearer, 0, 1.0f, 1.0f, 1.0f, 0.0f);
  ASSERT_EQ(DRAW_ItemCount(), 1u) << "the second commit extends the item";
  ASSERT_EQ(DRAW_Items()[0].count, 24u);
  const auto* v = static_cast<const DRAW_Vertex1*>(DRAW_Items()[0].data);
  for (int i = 0; i < 12; ++i) {
    EXPECT_EQ(v[i].x, v[12 + i].x) << i;
    EXPECT_EQ(v[i].y, v[12 + i].y) << i;
  }
  FX_DrawFlare(&ph, 0, &point, 0, 1.0f, 1.0f, 1.0f, 0.0f);
  const auto* far = static_cast<const DRAW_Vertex1*>(DRAW_Items()[0].data) + 24;
  EXPECT_LT(std::abs(far[2].x - far[0].x), std::abs(v[2].x - v[0].x)) << "farther is smaller";
}

}  // namespace
