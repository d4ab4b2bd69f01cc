// test-labels: weaponfx
#include "EFFECTS/LaserBeamFx.h"

#include <gtest/gtest.h>

#include "EFFECTS/fx_test_fixture.h"

namespace {

// Checks the beam's emission arithmetic and its drawn sprite size against values worked out by
// hand. The fixture follows the order the code needs: copy the layers, register classes,
// initialise the description, then the emitters, which are released before the base fixture is
// torn down. The muzzle frame has no rotation and sits 5 along the forward axis, so frame and
// world directions agree. Tests read sprites straight out of the particle blocks through Sprites.
class LaserBeamFxTest : public fxtest::ParticleTest {
 protected:
  void SetUp() override {
    ParticleTest::SetUp();
    desc_.layers[0] = LaserBeamFx_VeruvEvizezLayers[0];
    desc_.layers[1] = LaserBeamFx_VeruvEvizezLayers[1];
    LaserBeamFx_RegisterClasses(&desc_);
    LaserBeamFx_Init(&desc_);
    frame_34_.row[0] = {1, 0, 0};
    frame_34_.row[1] = {0, 1, 0};
    frame_34_.row[2] = {0, 0, 1};
    frame_34_.row[3] = {0, 0, 5};
    LaserBeamFx_InitEmitters(emitters_, &desc_, &frame_34_);
  }
  void TearDown() override {
    LaserBeamFx_ReleaseEmitters(emitters_);
    ParticleTest::TearDown();
  }
  // The block list is circular and ends at the emitter itself. The pointers lead into live blocks,
  // so they go stale once sprites are removed or the emitter is emptied.
  std::vector<LaserBeamSprite*> Sprites(int layer) {
    std::vector<LaserBeamSprite*> out;
    for (PAR_Block* b = emitters_[layer].emitter.oldest; b != reinterpret_cast<PAR_Block*>(&emitters_[layer].emitter);
         b = b->next)
      for (uint32_t i = b->first; i < uint32_t(b->first) + b->count; ++i)
        out.push_back(static_cast<LaserBeamSprite*>(b->data) + i);
    return out;
  }
  LaserBeamDesc desc_{};
  MATRIX34 frame_34_{};
  LaserBeamEmitter emitters_[2]{};
  LaserBeamTrail trail_{};
};

TEST_F(LaserBeamFxTest, AtIntensityZeroACarryOfAHalfEmitsOneSpriteAndKeepsTheRest) {
  trail_.carry[0] = 0.5f;
  trail_.carry[1] = 0.0f;
  LaserBeamFx_Update(&trail_, &desc_, emitters_, 0.0f);
  ASSERT_EQ(Sprites(0).size(), 1u) << "floor(0.5 + 0.75000006)";
  EXPECT_FLOAT_EQ(trail_.carry[0], 0.25000006f);
  const LaserBeamSprite& s = *Sprites(0)[0];
  const float t0 = 0.5f / 0.75000006f;
  EXPECT_FLOAT_EQ(s.life, 1.0f - s.rate * (1.0f - t0)) << "born at t0 = (1 - carry) / rate";
  EXPECT_GE(1.0f / s.rate, 4.0f);
  EXPECT_LT(1.0f / s.rate, 5.0f) << "the weak life";
  EXPECT_EQ(Sprites(1).size(), 1u) << "layer 1 emits its 1.0 a frame";
}

TEST_F(LaserBeamFxTest, ARateOfZeroEmitsNothingAndKeepsTheCarry) {
  desc_.layers[0].rate0 = 0.0f;
  trail_.carry[0] = 0.75f;
  // Intensity 0 selects rate0 alone, so the sum stays at 0.75 and its floor at 0 in all three
  // frames.
  for (int f = 0; f < 3; ++f) LaserBeamFx_Update(&trail_, &desc_, emitters_, 0.0f);
  EXPECT_TRUE(Sprites(0).empty());
  EXPECT_EQ(trail_.carry[0], 0.75f);
}

TEST_F(LaserBeamFxTest, ASpriteBornAtTheEndHasFullLifeAndOneBornAtTheStartHasLostARate) {
  const LaserBeamSegment segment{{0, 0, 0}, {0, 0, 1}, {0, 0, 0}, {0, 0, 1}};
  // With t0 = 0 and dt = 1 the two births fall at t = 0 and t = 1, the two ends of the frame.
  LaserBeamFx_Emit(&emitters_[0], &desc_.layers[0], &segment, 2, 0.0f, 1.0f, 0.0f);
  const auto s = Sprites(0);
  ASSERT_EQ(s.size(), 2u);
  EXPECT_FLOAT_EQ(s[0]->life, 1.0f - s[0]->rate);
  EXPECT_EQ(s[1]->life, 1.0f);
  for (const LaserBeamSprite* p : s) {
    // It moves from its start (life 1) to start + travel (life 0), within the spread of the muzzle.
    const VEC3 start = V3Add(p->base, p->motion);
    // 0.01 is layer 0's weak spread, which applies unblended at intensity 0.
    EXPECT_LE(std::fabs(start.x), 0.01f);
    EXPECT_LE(std::fabs(start.y), 0.01f);
    EXPECT_GT(-p->motion.z, 0.0f) << "it flies along the frame's forward axis";
  }
}

TEST_F(LaserBeamFxTest, TheSizeFactorPeaksAtOneAtLifePointEight) {
  const LaserBeamSegment segment{{0, 0, 0}, {0, 0, 1}, {0, 0, 0}, {0, 0, 1}};
  struct Case {
    float life, factor;
  };
  // By 1 - (1.25 x life - 1)^2, a life of 0.4 gives 1 - 0.25 = 0.75 and a life of 1 gives 1 -
  // 0.0625 = 0.9375.
  for (const Case c : {Case{0.8f, 1.0f}, Case{1.0f, 0.9375f}, Case{0.4f, 0.75f}}) {
    SCOPED_TRACE(c.life);
    LaserBeamFx_Emit(&emitters_[0], &desc_.layers[0], &segment, 1, 1.0f, 0.0f, 0.0f);
    auto s = Sprites(0);
    ASSERT_EQ(s.size(), 1u);
    // Size 1 at 5 along the forward axis of the frame, itself 5 ahead: w = 10.
    *s[0] = LaserBeamSprite{c.life, 0.1f, {0, 0, 5}, {0, 0, 0}, 0xFFFFFFFFu, 1.0f};
    ASSERT_EQ(Frame(), 2u);
    const auto* v = reinterpret_cast<const DRAW_Vertex1*>(frame_.buffer.data());
    // Corners are cut to whole pixels, hence the tolerance of one.
    EXPECT_NEAR((v[1].x - v[0].x) / 2.0f, 24.0f * c.factor, 1.0f);
    EXPECT_NEAR((v[0].x + v[1].x) / 2.0f, 240.0f, 1.0f);
    EXPECT_FLOAT_EQ(s[0]->life, c.life - 0.1f);
    // Emptied so that the next case again finds exactly one sprite.
    PAR_EmptyEmitter(&emitters_[0].emitter);
  }
}

}  // namespace
