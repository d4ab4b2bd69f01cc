// test-labels: sprites
#include "EFFECTS/transient.h"

#include <cmath>

#include <gtest/gtest.h>

#include "EFFECTS/fx_common.h"
#include "EFFECTS/fx_test_fixture.h"

namespace {

// Particle tests spawn through the public spawn functions, step the system with Frame(), whose
// result is the number of vertices drawn, and read the live particles back. Class indices follow
// the order in which new looks were first spawned.
class Transient : public fxtest::ParticleTest {
 protected:
  // Kind, blend and slot are fixed, so repeated calls land in one class. Damping 1 leaves the
  // speed unscaled; life, fade and delay are in frames.
  static void Spawn(const VEC3& at, float life, float fade, float delay, const VEC3* velocity = nullptr,
                    float gravity = 0.0f) {
    FX_SpawnParticle(0, &at, velocity, 0xFF80C0FFu, 1, 3, 0, 0, 0, 0.5f, gravity, life, fade, 0.0f, 0.0f, 1.0f,
                     delay);
  }
};

TEST_F(Transient, KeysFollowTheKindBlendAndNearRule) {
  // Kinds outside 0..4 clamp to 0..3 first: 9 becomes 3 and gives 23 - 3 = 20, -3 becomes 0 and
  // gives 23. Kind 4 keeps layer 9 even with nearLayers set, while kind 1 then takes 19 - 1 = 18.
  struct Case {
    int32_t kind, blend;
    bool nearLayers;
    uint32_t layer;
    bool depth;
  } cases[] = {{4, 1, false, 9, false}, {4, 0, true, 9, true},  {0, 1, false, 23, false}, {2, 3, false, 21, false},
               {9, 1, false, 20, false}, {-3, 0, false, 23, true}, {1, 1, true, 18, false}, {3, 2, true, 16, false}};
  for (const Case& c : cases) {
    const uint32_t key = FX_TransientKey(c.kind, c.blend, -1, c.nearLayers, 5);
    EXPECT_EQ(DRAW_KeyLayer(key), c.layer) << c.kind << c.nearLayers;
    EXPECT_EQ((key & DRAW_KEY_DEPTH_WRITE) != 0, c.depth) << c.kind << c.blend;
    EXPECT_EQ(DRAW_KeyBlend(key), uint32_t(c.blend));
    EXPECT_EQ(key & 0x7C00u, 0x7000u) << "draw flags 0x1C";
    EXPECT_EQ(key & 0x3Fu, 5u);
    EXPECT_EQ(DRAW_KeyTexture(key), uint32_t(TEXSIG_NONE)) << "an unresolved slot draws untextured";
  }
}

TEST_F(Transient, EqualLooksShareOneReusableClassAndADifferentLookMakesAnother) {
  const VEC3 at{0, 0, 5};
  Spawn(at, 10, 5, 1);
  // A different life makes no second class, because life belongs to the particle and not to the
  // key.
  Spawn(at, 20, 5, 1);
  ASSERT_EQ(PAR_ClassCount(), 1);
  EXPECT_EQ(PAR_GetClass(0)->desc.flags & PAR_REUSABLE, PAR_REUSABLE);
  EXPECT_EQ(PAR_GetClass(0)->desc.key & 0x3Fu, 5u) << "strips of format 1";
  EXPECT_EQ(fxtest::LiveCount(0), 2);
  FX_SpawnParticle(1, &at, nullptr, 0xFFFFFFFFu, 1, 3, 0, 0, 0, 0.5f, 0, 10, 5, 0, 0, 1, 1);
  EXPECT_EQ(PAR_ClassCount(), 2);
  FX_SpawnGlowParticle(1, &at, 0xFFFFFFFFu, 0, 3, nullptr, 1, 0, 1);
  FX_SpawnParticleB(1, &at, &at, 0xFFFFFFFFu, 3, nullptr, 1, 0, 1, 1, 0.5f, 0);
  ASSERT_EQ(PAR_ClassCount(), 4);
  EXPECT_EQ(PAR_GetClass(2)->desc.key & 0x3Fu, 4u) << "glow: sprites of format 1";
  // The spawn call takes neither a blend nor a near flag; the glow family fixes both, so kind 1
  // lands on layer 19 - 1.
  EXPECT_EQ(DRAW_KeyBlend(PAR_GetClass(2)->desc.key), 3u);
  EXPECT_EQ(DRAW_KeyLayer(PAR_GetClass(2)->desc.key), 18u) << "glow particles take the near layers";
  EXPECT_EQ(PAR_GetClass(3)->desc.key & 0x3Fu, 0x19u) << "flat quads: strips of format 6";
}

TEST_F(Transient, AParticleOf15Point0003FramesIsDrawnFifteenTimesAndGoesInTheSixteenth) {
  Spawn({0, 0, 5}, 15.0003f, 7.50015f, 1);
  auto live = fxtest::Live<FxParticle>(FX_DrawParticles);
  ASSERT_EQ(live.size(), 1u);
  // Lengths are stored as whole frames, 15.0003 as 16 and 7.50015 as 8, but the alpha step follows
  // the unrounded fade: 255 / 7.50015 is about 34, where 255 / 8 would be about 32.
  EXPECT_EQ(live[0]->framesLeft, 16);
  EXPECT_EQ(live[0]->fadeFrames, 8);
  EXPECT_EQ(live[0]->alphaStep, 34);
  // The count drops before the draw: 16 becomes 15 in the first frame and 1 in the fifteenth, and
  // the next frame reaches 0 and draws nothing.
  for (int f = 1; f <= 15; ++f) {
    EXPECT_EQ(Frame(), 6u) << f;
    ASSERT_EQ(fxtest::LiveCount(0), 1) << f;
  }
  EXPECT_EQ(Frame(), 0u);
  EXPECT_EQ(fxtest::LiveCount(0), 0);
}

TEST_F(Transient, AlphaFallsByItsStepOnceTheFramesLeftFallBelowTheFadeFramesAndStopsAtZero) {
  Spawn({0, 0, 5}, 15.0003f, 7.50015f, 1);
  FxParticle* p = fxtest::Live<FxParticle>(FX_DrawParticles)[0];
  std::vector<uint32_t> alphas;
  for (int f = 0; f < 15; ++f) {
    Frame();
    alphas.push_back(FX_Alpha(p->colour));
  }
  // Frames left 15..8 keep 255; 7 is the first below the fade frames (8).
  const std::vector<uint32_t> expected = {255, 255, 255, 255, 255, 255, 255, 255, 221, 187, 153, 119, 85, 51, 17};
  EXPECT_EQ(alphas, expected);
}

TEST_F(Transient, AStartDelayOfThreeHoldsTheParticleStillAndUnseenForTwoFrames) {
  const VEC3 v{0.0f, 0.0f, 0.5f};
  Spawn({0, 0, 5}, 30, 5, 3, &v);
  FxParticle* p = fxtest::Live<FxParticle>(FX_DrawParticles)[0];
  for (int f = 0; f < 2; ++f) {
    EXPECT_EQ(Frame(), 0u) << f;
    EXPECT_FLOAT_EQ(p->position.z, 5.0f) << f;
    EXPECT_EQ(p->framesLeft, 30) << "no ageing while delayed";
  }
  EXPECT_EQ(Frame(), 6u);
  EXPECT_FLOAT_EQ(p->position.z, 5.5f);
}

TEST_F(Transient, ANullVelocityCountsAsStill) {
  Spawn({0, 1, 5}, 30, 5, 1, nullptr, 0.0f);
  FxParticle* p = fxtest::Live<FxParticle>(FX_DrawParticles)[0];
  for (int f = 0; f < 3; ++f) Frame();
  EXPECT_FLOAT_EQ(p->position.x, 0.0f);
  EXPECT_FLOAT_EQ(p->position.y, 1.0f);
  EXPECT_FLOAT_EQ(p->position.z, 5.0f);
}

TEST_F(Transient, DampingActsOnTheRiseOnlyWhileTheVerticalSpeedStaysAboveZero) {
  const VEC3 at{0, 0, 5}, v{0.1f, 0.05f, 0.0f};
  FX_SpawnParticle(0, &at, &v, 0xFFFFFFFFu, 1, 3, 0, 0, 0, 0.5f, 0.02f, 30, 5, 0, 0, 0.5f, 1);
  FxParticle* p = fxtest::Live<FxParticle>(FX_DrawParticles)[0];
  Frame();
  EXPECT_FLOAT_EQ(p->velocity.x, 0.05f);
  // Gravity is taken off before damping: (0.05 - 0.02) * 0.5 = 0.015. The reverse order would give
  // 0.005.
  EXPECT_FLOAT_EQ(p->velocity.y, (0.05f - 0.02f) * 0.5f);
  Frame();
  Frame();
  // The speed has gone 0.015, -0.005, -0.025 by now, so the next frame must take off 0.02 without
  // halving.
  const float before = p->velocity.y;
  ASSERT_LT(before, 0.0f);
  Frame();
  EXPECT_FLOAT_EQ(p->velocity.y, before - 0.02f) << "falling: gravity alone";
}

TEST_F(Transient, OnlyFloorsTakeSplashQuads) {
  const VEC3 at{0, 0, 5}, wall{0.995f, 0.09f, 0.0f}, floor{0, 1, 0};
  EXPECT_EQ(FX_SpawnSplashQuad(0, &at, &wall, 20, 5, 10, 0xFFFFFFFFu, 1, 0.1f, 0.5f, 3), nullptr);
  EXPECT_EQ(PAR_ClassCount(), 0) << "no class for a refused splash";
  FxSplashQuad* s = FX_SpawnSplashQuad(0, &at, &floor, 20, 5, 10, 0xFFFFFFFFu, 1, 0.1f, 0.5f, 3);
  ASSERT_NE(s, nullptr);
  EXPECT_FLOAT_EQ(s->position.y, 0.01f);
  // Growth of 0.5 - 0.1 is spread over the 5 grow frames, and alpha loses 255 / 10 a frame during
  // the fade.
  EXPECT_FLOAT_EQ(s->sizeStep, 0.08f);
  EXPECT_FLOAT_EQ(s->alphaStep, 25.5f);
  EXPECT_EQ(DRAW_KeyLayer(PAR_GetClass(0)->desc.key), 19u);
  int frames = 0;
  while (fxtest::LiveCount(0) > 0 && frames < 40) {
    Frame();
    ++frames;
  }
  EXPECT_EQ(frames, 20) << "drawn 19 frames, gone in the 20th";
  // Equal lower and upper bounds take chance out of the ranges. Of 12 frames half are fade (6),
  // and growth over the first 4 ends at 12 - 4 = 8 frames left.
  FX_SplashQuadDesc d{0, {0.1f, 0.1f}, {0.3f, 0.3f}, {12, 12}, {4, 4}, 0.5f, 0xFF00FF00u, 1, 3};
  FX_SpawnSplashQuads(&at, &floor, &d);
  auto live = fxtest::Live<FxSplashQuad>(FX_DrawSplashQuads);
  ASSERT_EQ(live.size(), 1u);
  EXPECT_EQ(live[0]->framesLeft, 12u);
  EXPECT_EQ(live[0]->fadeFrames, 6u);
  EXPECT_EQ(live[0]->growLimit, 8u);
}

TEST_F(Transient, AFlatParticleWrapsItsAngleAndFadesFromItsFadeStart) {
  const VEC3 at{0, 0, 5}, n{0, 1, 0};
  FxFlatParticle* p = FX_SpawnParticleB(0, &at, &n, 0xFFFFFFFFu, 3, nullptr, 1, 0, 0.5f, 0.99f, 0.49f, 7.0f);
  ASSERT_NE(p, nullptr);
  const float wrapped = 7.0f - FX_TWO_PI;
  EXPECT_FLOAT_EQ(p->rotSin, std::sin(wrapped));
  EXPECT_FLOAT_EQ(p->rotCos, std::cos(wrapped));
  EXPECT_FLOAT_EQ(p->fadeStep, FX_FRAME / (0.99f - 0.49f));
  int frames = 0;
  uint32_t lastAlpha = 255;
  while (fxtest::LiveCount(0) > 0 && frames < 60) {
    Frame();
    ++frames;
    // The colour is read only while the particle lives, so lastAlpha ends as the value of the last
    // drawn frame.
    if (fxtest::LiveCount(0)) lastAlpha = FX_Alpha(p->colour);
  }
  EXPECT_EQ(frames, 30);
  EXPECT_LT(lastAlpha, 20u);
}

TEST_F(Transient, AGlowParticleGivesMinusOneWithoutAClassAndNullWithoutAParticle) {
  const VEC3 at{0, 0, 5};
  fxtest::ParticleMemory(0);  // classes can be made, particles cannot
  EXPECT_EQ(FX_SpawnGlowParticle(0, &at, 0xFFFFFFFFu, 0, 3, nullptr, 1, 0, 1), nullptr);
  PAR_Shutdown();
  for (int32_t i = 0; i < PAR_MAX_CLASSES; ++i) {
    ParticleClassDesc d{};
    // Each filler class needs a key of its own; with a repeated key the existing class would be
    // found again and the table would not fill up.
    PAR_InitClassDesc(&d, uint32_t(i) << 16, FX_DrawParticles, 16, 0, -1, nullptr);
    ASSERT_EQ(PAR_FindOrCreateClass(&d), i);
  }
  EXPECT_EQ(FX_SpawnGlowParticle(0, &at, 0xFFFFFFFFu, 0, 3, nullptr, 1, 0, 1), FX_GLOW_NO_CLASS);
}

TEST_F(Transient, AGlowParticleFadesTowardsItsEndAlphaAndSitsInFrontOfTheCameraWithoutAPosition) {
  FxGlowParticle* p = FX_SpawnGlowParticle(0, nullptr, 0xFFFFFFFFu, 0, 3, nullptr, 1, 0, 0.51f);
  ASSERT_NE(p, nullptr);
  ASSERT_NE(p, FX_GLOW_NO_CLASS);
  EXPECT_EQ(Frame(), 2u) << "one screen sprite";
  EXPECT_FLOAT_EQ(p->position.z, 2.0f) << "2 in front of the origin frame";
  int frames = 1;
  while (fxtest::LiveCount(0) > 0 && frames < 40) {
    Frame();
    ++frames;
  }
  // At thirty frames a second 0.51 s is 15.3 frames, so the sixteenth frame is the first to find
  // the life used up.
  EXPECT_EQ(frames, 16) << "0.51 s: alive for 15 frames";
}

}  // namespace
