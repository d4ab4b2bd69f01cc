// test-labels: weaponfx
#include "EFFECTS/BovinatorFx.h"

#include <gtest/gtest.h>

#include <cmath>

#include "EFFECTS/beams.h"
#include "EFFECTS/fx_test_fixture.h"

namespace {

// Its low six bits are 4, the streak's own; the burst test uses the same key and still expects 5,
// which shows that registration replaces them.
constexpr uint32_t kKey = 0xC7FF1084u;

class BovinatorFxTest : public fxtest::ParticleTest {
 protected:
  const DRAW_Vertex1* Vertices() const { return reinterpret_cast<const DRAW_Vertex1*>(frame_.buffer.data()); }
};

// Follows one streak per case through a number of frames and checks its state and the alpha of its
// second corner.
TEST_F(BovinatorFxTest, StreaksSlowToAFloorAndFadeOnlyPastTheirFadeStart) {
  const int32_t cls = BovinatorFx_Register(kKey);
  EXPECT_EQ(PAR_GetClassKey(cls) & 0x3Fu, 4u) << "sprites of vertex format 1";
  struct Case {
    const char* what;
    float speed, decay, fadeStart;
    int frames;
    float progress, speedAfter;
    uint32_t alpha;
  };
  // The first case moves 0.1, drops to the floor speed, then moves 0.0001. In the third, progress
  // 0.75 lies halfway from 0.5 to 1, so 255 is halved and cut to 127, 0x7F.
  const Case cases[] = {
      {"a decay above the speed keeps 0.0001", 0.1f, 0.5f, 1.0f, 2, 0.1001f, 0.0001f, 0xFF},
      {"a fade start of 1 never fades", 0.25f, 0.0f, 1.0f, 4, 1.0f, 0.25f, 0xFF},
      {"past the fade start the alpha falls", 0.25f, 0.0f, 0.5f, 3, 0.75f, 0.25f, 0x7F},
      {"at the fade start it has not yet fallen", 0.25f, 0.0f, 0.5f, 2, 0.5f, 0.25f, 0xFF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Three equal sizes keep the streak's size constant, so progress, speed and alpha are what
    // varies.
    const BovinatorStreakParams params{c.speed, c.decay, 1.0f, 1.0f, 1.0f, 0.5f, c.fadeStart};
    const VEC3 start{0, 0, 10}, end{1, 0, 10};
    BovinatorFx_Spawn(cls, &params, &start, &end, 0xFF3366CCu, 1);
    for (int f = 0; f < c.frames; ++f) ASSERT_EQ(Frame(), 2u) << f;
    auto live = fxtest::Live<BovinatorStreak>(BovinatorFx_DrawStreak);
    ASSERT_EQ(live.size(), 1u);
    EXPECT_FLOAT_EQ(live[0]->progress, c.progress);
    EXPECT_FLOAT_EQ(live[0]->speed, c.speedAfter);
    EXPECT_EQ(Vertices()[1].colour >> 24, c.alpha);
    EXPECT_EQ(Vertices()[1].colour & 0xFFFFFFu, 0x3366CCu);
    if (c.progress >= 1.0f) {
      // The streak was still drawn in the frame that brought it to 1; the next frame removes it.
      EXPECT_EQ(Frame(), 0u) << "at its end it dies";
      EXPECT_EQ(fxtest::LiveCount(cls), 0);
    }
    // The cases share one class, so a streak left over would add its vertices to the next case's
    // frames.
    PAR_EmptyEmitter(&PAR_GetClass(cls)->emitter);
  }
}

TEST_F(BovinatorFxTest, BurstsFadeAfterTheirDelay) {
  const int32_t cls = BovinatorFx_RegisterBurst(kKey);
  EXPECT_EQ(PAR_GetClassKey(cls) & 0x3Fu, 5u) << "strips of vertex format 1";
  struct Case {
    const char* what;
    float delay, fade;
    uint32_t vertices, alpha;
  };
  // With delay 0 and 4 fade frames the first frame leaves 3 of 4: 255 x 0.75 is 191.25, cut to
  // 191. With 1 fade frame nothing is left, so the burst dies undrawn. Delay 2 has counted down to
  // 1 and has not started the fade.
  const Case cases[] = {
      {"delay 0 fades on the first frame", 0.0f, 4.0f, 6, 191},
      {"fade frames 1 dies on the first frame", 0.0f, 1.0f, 0, 0},
      {"during the delay the colour is kept", 2.0f, 4.0f, 6, 0xFF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const VEC3 at{0, 0, 10}, velocity{0.1f, 0, 0};
    BovinatorFx_SpawnBurst(cls, &at, &velocity, 0xFF808080u, 2.0f, 0.5f, 1.0f, c.delay, c.fade, 0.01f);
    ASSERT_EQ(Frame(), c.vertices);
    EXPECT_EQ(fxtest::LiveCount(cls), c.vertices ? 1 : 0);
    if (!c.vertices) continue;
    for (int i = 0; i < 6; ++i) EXPECT_EQ(Vertices()[i].colour >> 24, c.alpha) << i;
    auto live = fxtest::Live<BovinatorBurst>(BovinatorFx_DrawBurst);
    EXPECT_FLOAT_EQ(live[0]->position.x, 0.2f) << "velocity x speed factor";
    // Gravity is taken from the velocity as it is, without the speed factor of 2.
    EXPECT_FLOAT_EQ(live[0]->velocity.y, -0.01f);
    EXPECT_FLOAT_EQ(live[0]->angle, 0.5f);
    PAR_EmptyEmitter(&PAR_GetClass(cls)->emitter);
  }
}

class BovinatorBeamTest : public BovinatorFxTest {
 protected:
  void SetUp() override {
    BovinatorFxTest::SetUp();
    cls_ = BovinatorFx_RegisterClass(9, 2044, 0, 0, 0, 2);
  }
  void TearDown() override {
    // The emitter is part of the fixture, so its points are released before the fixture goes.
    PAR_ReleaseEmitter(&beam_.emitter);
    BovinatorFxTest::TearDown();
  }
  // Reads the points' places along the beam from the live particles, without drawing a frame.
  std::vector<float> Points() {
    std::vector<float> t;
    for (BeamPoint* p : fxtest::Live<BeamPoint>(BovinatorFx_DrawBeam)) t.push_back(p->position);
    return t;
  }
  const DRAW_Vertex8* Vertices8() const { return reinterpret_cast<const DRAW_Vertex8*>(frame_.buffer.data()); }
  int32_t cls_ = -1;
  BovinatorBeamEmitter beam_{};
  // Members, because the beam keeps pointers to them and reads them at each draw. The length of
  // 3.5 is no whole number, so that the truncation of the point count shows.
  VEC3 start_{0, 0, 10}, end_{3.5f, 0, 10}, sag_{0, -1, 0};
};

TEST_F(BovinatorBeamTest, ABeamShorterThanOnePointSpacingGetsOnePoint) {
  const VEC3 near{0.5f, 0, 10};
  BovinatorFx_InitBeam(&beam_, cls_, &start_, &near, nullptr, &sag_, 0xFFFFFFFFu, kKey, 0.1f, 1.0f, nullptr);
  EXPECT_EQ(Points(), std::vector<float>({0.0f}));
  // The release comes before the reset, which would otherwise wipe the emitter while it still
  // holds its point.
  PAR_ReleaseEmitter(&beam_.emitter);
  beam_ = {};
  BovinatorFx_InitBeam(&beam_, cls_, &start_, &end_, nullptr, &sag_, 0xFFFFFFFFu, kKey, 0.1f, 1.0f, nullptr);
  EXPECT_EQ(Points(), std::vector<float>({0.0f, 1.0f / 3, 2.0f / 3})) << "3.5 long: 3 points";
}

TEST_F(BovinatorBeamTest, WithoutAWobbleRecordTheBeamIsStraightAndUnscrolled) {
  BovinatorFx_InitBeam(&beam_, cls_, &start_, &end_, nullptr, &sag_, 0xFF00FF00u, kKey, 0.1f, 1.0f, nullptr);
  // 1 + 2 x 3 + 1 = 8.
  ASSERT_EQ(Frame(), 8u) << "the start, two a point, the closing vertex";
  const DRAW_Vertex8* v = Vertices8();
  EXPECT_EQ(v[0].colour, 0u);
  EXPECT_EQ(v[7].colour, 0u);
  for (int p = 0; p < 3; ++p) {
    const DRAW_Vertex8& a = v[1 + 2 * p];
    const DRAW_Vertex8& b = v[2 + 2 * p];
    EXPECT_EQ(a.u, 0.0f);
    EXPECT_EQ(b.u, 0.0f);
    EXPECT_EQ(a.v, 0.0f);
    EXPECT_EQ(b.v, 1.0f);
    // The two edges lie equally far from the point on either side, so their middle is the point
    // itself, whatever the ribbon's width and facing.
    EXPECT_NEAR((a.x + b.x) / 2, 3.5f * p / 3, 1e-5f) << "on the line";
    EXPECT_NEAR((a.y + b.y) / 2, 0.0f, 1e-5f);
    EXPECT_NEAR((a.z + b.z) / 2, 10.0f, 1e-5f);
  }
  VEC3 tip;
  BovinatorFx_GetBeamPoint(&beam_, &tip);
  // The third point, at 2/3 of 3.5, about 2.333; not end_ itself.
  EXPECT_NEAR(tip.x, 3.5f * 2 / 3, 1e-5f) << "the last point is the beam's end point";
  // A wobble record bends and scrolls it.
  BovinatorWobble wobble{0.0f, 1.0f, 0.5f, 0.0f};
  PAR_ReleaseEmitter(&beam_.emitter);
  beam_ = {};
  BovinatorFx_InitBeam(&beam_, cls_, &start_, &end_, nullptr, &sag_, 0xFF00FF00u, kKey, 0.1f, 1.0f, &wobble);
  ASSERT_EQ(Frame(), 8u);
  EXPECT_FLOAT_EQ(wobble.phase, 0.1f);
  // Vertex 5 is the upper edge of the third point, after the start vertex and two pairs. Its u is
  // the record's phase after one draw.
  EXPECT_FLOAT_EQ(v[5].u, 0.1f);
  // At t 2/3 the sag moves the point by 0.5 x 4/9 x 4, about 0.89, and the wobble adds about
  // 0.015.
  EXPECT_GT(std::fabs((v[5].y + v[6].y) / 2), 0.01f) << "the last point sags and wobbles";
}

}  // namespace
