// test-labels: weaponfx effects
#include "EFFECTS/ShrinkFx.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "EFFECTS/strip_test_support.h"
#include "ENGINE/draw.h"

namespace {

// The ShrinkBeam's helix record, with and without the growth flag.
constexpr ShrinkBeamParams kGrowing{4.0f, 0.39269909f, 0.25f, 0.1f, 2.5f, 0.1308997f, 1, {}};
constexpr ShrinkBeamParams kSteady{4.0f, 0.39269909f, 0.25f, 0.1f, 2.5f, 0.1308997f, 0, {}};

class ShrinkFxTest : public testing::Test {
 protected:
  void SetUp() override {
    StripTestSetUp();  // camera at the origin looking along +z
    info_ = {DRAW_GetView(0), 64, 64};
    class_ = ShrinkFx_Register(11, DRAW_TEXTURE_NONE, 0, 0, 1, 1);
    ASSERT_GE(class_, 0);
  }
  void TearDown() override { StripTestTearDown(); }
  void Start(const ShrinkBeamParams& p, uint32_t colour = 0x8000FFFFu) {
    ShrinkFx_StartBeam(class_, &beam_, &p, &start_, &end_, colour, 0.075f);
  }
  std::vector<float> Ts() {
    std::vector<float> t;
    for (const ShrinkBeamPoint& p : EmitterParticles<ShrinkBeamPoint>(&beam_.emitter)) t.push_back(p.t);
    return t;
  }
  uint32_t Draw(uint32_t capacity) { return ShrinkFx_Draw(out_.data(), capacity, &beam_.emitter, &info_); }
  // The centre of point i's two vertices: where the coil passes.
  VEC3 Centre(int i) const {
    const DRAW_Vertex8 &a = out_[size_t(1 + 2 * i)], &b = out_[size_t(2 + 2 * i)];
    return {(a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f, (a.z + b.z) * 0.5f};
  }
  PAR_ClassInfo info_{};
  int32_t class_ = -1;
  ShrinkBeamEmitter beam_{};
  VEC3 start_{0.0f, 0.0f, 5.0f}, end_{1.0f, 0.0f, 5.0f};
  std::vector<DRAW_Vertex8> out_ = std::vector<DRAW_Vertex8>(256);
};

TEST_F(ShrinkFxTest, TheClassKeyCarriesTheFlagsAndTheStripBits) {
  struct Case {
    uint32_t layer, texture, flagA, flagB, drawFlags, blend, key;
  } cases[] = {{11, 5, 0, 0, 1, 1, 0x58053461u},  // the ShrinkBeam's helix
               {3, 0x7FF, 1, 1, 0, 2, 3u << 27 | 0x7FFu << 16 | 0xC000u | 0x3000u | 2u << 6 | 0x21u}};
  for (const Case& c : cases) {
    EXPECT_EQ(ShrinkFx_Key(c.layer, c.texture, c.flagA, c.flagB, c.drawFlags, c.blend), c.key);
    const int32_t h = ShrinkFx_Register(c.layer, c.texture, c.flagA, c.flagB, c.drawFlags, c.blend);
    ASSERT_GE(h, 0);
    EXPECT_EQ(PAR_GetClassKey(h), c.key);
    EXPECT_EQ(PAR_GetClass(h)->desc.size, 20u);
    EXPECT_EQ(ShrinkFx_Register(c.layer, c.texture, c.flagA, c.flagB, c.drawFlags, c.blend), h) << "found again";
  }
}

// trunc(length x 4) points at i / count: none below 0.25, never one at t = 1.
TEST_F(ShrinkFxTest, StartPlacesPointsByTheDensity) {
  struct Case {
    float length;
    std::vector<float> ts;
  } cases[] = {{0.0f, {}}, {0.24f, {}}, {1.0f, {0.0f, 0.25f, 0.5f, 0.75f}}, {0.5f, {0.0f, 0.5f}}};
  for (const Case& c : cases) {
    end_ = VEC3{c.length, 0.0f, 5.0f};
    Start(kGrowing);
    EXPECT_EQ(Ts(), c.ts) << c.length;
    EXPECT_EQ(beam_.emitter.classIndex, uint16_t(class_));
    EXPECT_EQ(beam_.phaseA, 0.0f);
    EXPECT_EQ(beam_.phaseB, 3.1415927f);
    EXPECT_EQ(beam_.params, &kGrowing);
    if (c.ts.empty()) {
      EXPECT_EQ(Draw(256), 0u) << "no point, nothing drawn";
    }
    ShrinkFx_ReleaseEmitter(&beam_);
    EXPECT_EQ(beam_.emitter.classIndex, uint16_t(PAR_RELEASED));
    EXPECT_EQ(EmitterLive(&beam_.emitter), 0);
  }
}

TEST_F(ShrinkFxTest, ABreakRepeatsTheNewestPointBeforeTheNewOne) {
  ShrinkFx_InitEmitter(&beam_, class_);
  const float a = 0.25f, b = 0.5f;
  ShrinkFx_Spawn(&beam_, &a, 1);
  EXPECT_EQ(Ts(), (std::vector<float>{0.25f})) << "nothing to repeat in an empty emitter";
  ShrinkFx_Spawn(&beam_, &b, 1);
  EXPECT_EQ(Ts(), (std::vector<float>{0.25f, 0.25f, 0.5f, 0.5f}));
  for (const ShrinkBeamPoint& p : EmitterParticles<ShrinkBeamPoint>(&beam_.emitter)) EXPECT_EQ(p.live, 1.0f);
  ShrinkFx_ReleaseEmitter(&beam_);
}

// Without growth the coil keeps base + swing x cos B from the line, turned by A about it; the
// first point already uses the phases plus one step.
TEST_F(ShrinkFxTest, TheCoilTurnsAboutTheLineByThePhases) {
  Start(kSteady, 0x80FFFFFFu);
  beam_.phaseA = 0.5f;
  ASSERT_EQ(Draw(256), 10u) << "opening vertex, two a point, closing vertex";
  EXPECT_EQ(out_[0].colour, 0u);
  EXPECT_EQ(out_[0].x, 0.0f);
  EXPECT_EQ(out_[0].z, 5.0f) << "the strip opens at the start point";
  for (int i = 0; i < 4; ++i) {
    const float t = 0.25f * float(i);
    const float a = 0.5f + kSteady.stepA * float(i + 1), b = 3.1415927f + kSteady.stepB * float(i + 1);
    const float m = 0.25f + 0.1f * std::cos(b);
    const VEC3 c = Centre(i);
    // Along x the beam, side (0, 0, -1), up (0, 1, 0).
    EXPECT_NEAR(c.x, t, 1e-5f) << i;
    EXPECT_NEAR(c.y, m * std::cos(a), 1e-4f) << i;
    EXPECT_NEAR(c.z - 5.0f, -m * std::sin(a), 1e-4f) << i;
    const DRAW_Vertex8 &p = out_[size_t(1 + 2 * i)], &q = out_[size_t(2 + 2 * i)];
    EXPECT_EQ(p.u, t);
    EXPECT_EQ(p.v, 0.0f);
    EXPECT_EQ(q.v, 1.0f);
    EXPECT_EQ(p.colour, 0x80FFFFFFu);
    const float half = std::sqrt((p.x - q.x) * (p.x - q.x) + (p.y - q.y) * (p.y - q.y) + (p.z - q.z) * (p.z - q.z));
    EXPECT_NEAR(half, 2.0f * 0.075f, 1e-5f) << "the width across the camera's view";
  }
  EXPECT_EQ(out_[9].colour, 0u);
  EXPECT_EQ(out_[9].y, out_[8].y) << "closing at the last point's second vertex";
  EXPECT_EQ(beam_.phaseA, 0.5f) << "the draw leaves the phases to the owner";
  ShrinkFx_ReleaseEmitter(&beam_);
}

// With the growth flag the coil starts on the line at the start point and widens toward the end.
TEST_F(ShrinkFxTest, GrowthStartsTheCoilOnTheLine) {
  Start(kGrowing);
  ASSERT_EQ(Draw(256), 10u);
  EXPECT_EQ(out_[1].x, 0.0f);
  EXPECT_EQ(out_[1].y, 0.0f);
  EXPECT_EQ(out_[2].z, 5.0f) << "t = 0: on the start point, no width to turn";
  float before = 0.0f;
  for (int i = 1; i < 4; ++i) {
    const float t = 0.25f * float(i), b = 3.1415927f + kGrowing.stepB * float(i + 1);
    const VEC3 c = Centre(i);
    const float r = std::sqrt(c.y * c.y + (c.z - 5.0f) * (c.z - 5.0f));
    EXPECT_NEAR(r, 2.5f * t * (0.25f + 0.1f * std::cos(b)), 1e-5f) << i;
    EXPECT_GT(r, before) << i;
    before = r;
  }
  ShrinkFx_ReleaseEmitter(&beam_);
}

// The points keep their t when the end moves: the ribbon stretches with it, read at the draw.
TEST_F(ShrinkFxTest, AMovingEndStretchesTheRibbon) {
  Start(kSteady);
  end_ = VEC3{3.0f, 0.0f, 5.0f};
  ASSERT_EQ(Draw(256), 10u);
  EXPECT_EQ(Ts(), (std::vector<float>{0.0f, 0.25f, 0.5f, 0.75f}));
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(Centre(i).x, 3.0f * 0.25f * float(i), 1e-5f) << i;
  start_ = VEC3{1.0f, 0.0f, 5.0f};
  ASSERT_EQ(Draw(256), 10u);
  EXPECT_EQ(out_[0].x, 1.0f);
  EXPECT_NEAR(Centre(2).x, 2.0f, 1e-5f);
  ShrinkFx_ReleaseEmitter(&beam_);
}

// At most (available - 2) / 2 points; the rest stay for a later frame.
TEST_F(ShrinkFxTest, PointsPastTheBudgetWaitForLaterFrames) {
  Start(kSteady);
  struct Case {
    uint32_t capacity, written;
  } cases[] = {{3, 0}, {4, 4}, {7, 6}, {9, 8}, {256, 10}};
  for (const Case& c : cases) {
    EXPECT_EQ(Draw(c.capacity), c.written) << c.capacity;
    EXPECT_EQ(EmitterLive(&beam_.emitter), 4) << "no point is removed";
    if (c.written) {
      EXPECT_EQ(out_[c.written - 1].colour, 0u);
      EXPECT_EQ(out_[c.written - 1].x, out_[c.written - 2].x) << "closed at the last point drawn";
    }
  }
  ShrinkFx_ReleaseEmitter(&beam_);
}

// The particle pass draws the class from the caller's emitter into one strip item of its key.
TEST_F(ShrinkFxTest, ThePassDrawsTheEmitterAsOneStrip) {
  Start(kGrowing);
  PAR_DrawAll(0, 31);
  ASSERT_EQ(DRAW_ItemCount(), 1u);
  EXPECT_EQ(DRAW_Items()[0].key, PAR_GetClassKey(class_));
  EXPECT_EQ(DRAW_Items()[0].count, 10u);
  EXPECT_EQ(EmitterLive(&beam_.emitter), 4) << "nothing ages";
  ShrinkFx_ReleaseEmitter(&beam_);
}

}  // namespace
