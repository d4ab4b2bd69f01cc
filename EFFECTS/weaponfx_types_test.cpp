// test-labels: sprites
#include "EFFECTS/weaponfx_types.h"

#include <gtest/gtest.h>

#include <cmath>

#include "EFFECTS/fx_common.h"
#include "EFFECTS/fx_test_fixture.h"
#include "EFFECTS/streaks.h"
#include "EFFECTS/transient.h"

namespace {

using WeaponFxTypes = fxtest::ParticleTest;

// Only the height, the vertical speed and the bounce count vary between the floor tests. The fixed
// values enter their sums: 0.2 is the size, gravity takes 0.01 from the vertical speed each frame,
// and a bounce keeps 0.5 of the vertical and 0.8 of the sideways speed.
DebrisParticle Chip(float height, float vy, int16_t bounces) {
  return DebrisParticle{0, height, 5, 0.01f, vy, 0, 0xFFFFFFFFu, 0.2f, 0.0f, 0.01f, 0.5f, 0.8f, 0, 0x10001000u, 0,
                        bounces};
}

// The low six bits of a key hold the particle type, and the register function writes its own
// there: 5 for FX_RegisterClassRec80, 4 for FX_RegisterClassRec60. The bits above stay, so 0xC1
// becomes 0xC5 and the 7 at bit 16 is kept.
TEST_F(WeaponFxTypes, RegistrationsReplaceTheLowSixBitsOfTheKey) {
  const int32_t a = FX_RegisterClassRec80(0xA00010C1u | 7u << 16);
  EXPECT_EQ(PAR_GetClassKey(a), 0xA00010C5u | 7u << 16);
  // 0xFF and 0xC1 differ only in their low six bits, so both keys end up equal and the first index
  // comes back instead of a second class.
  EXPECT_EQ(FX_RegisterClassRec80(0xA00010FFu | 7u << 16), a) << "the same class, found";
  EXPECT_EQ(PAR_GetClassKey(FX_RegisterClassRec60(0x900030FFu)), 0x900030C4u);
  EXPECT_EQ(PAR_GetClass(a)->desc.size, 80);
  EXPECT_EQ(PAR_GetClass(a)->desc.flags & PAR_REUSABLE, 0) << "owners keep these classes";
}

TEST_F(WeaponFxTypes, AChipWithoutBouncesSinksThroughTheFloorAndGoesOnceMoreThanItsSizeBelowIt) {
  const int32_t cls = FX_RegisterClassRec60(0x900030C4u);
  int32_t got = 0;
  auto* p = static_cast<DebrisParticle*>(PAR_Spawn(&got, cls, 1));
  *p = Chip(0.05f, -0.05f, 0);
  std::vector<float> heights;
  // The height is read before Frame(), while the particle is known to be live. The limit of 20
  // ends the loop if the chip never dies.
  while (fxtest::LiveCount(cls) > 0 && heights.size() < 20) {
    heights.push_back(p->height);
    Frame();
  }
  // Heights before each frame: 0.05, -0.01, -0.08, -0.16, -0.25 (more than 0.2 below: gone).
  ASSERT_EQ(heights.size(), 4u);
  // Gravity changes the speed before the speed moves the chip, so the first step is 0.06 and not
  // 0.05. At -0.16 the chip is still within its size of 0.2; the next step of 0.09 would put it at
  // -0.25, and it goes.
  EXPECT_FLOAT_EQ(heights[3], 0.05f - 0.06f - 0.07f - 0.08f);
  EXPECT_GT(-heights[3], 0.0f) << "it fell through the floor first";
}

TEST_F(WeaponFxTypes, AChipWithABounceIsMirroredAtTheFloorAndLosesSpeed) {
  const int32_t cls = FX_RegisterClassRec60(0x900030C4u);
  int32_t got = 0;
  auto* p = static_cast<DebrisParticle*>(PAR_Spawn(&got, cls, 1));
  *p = Chip(0.05f, -0.09f, 1);
  EXPECT_EQ(Frame(), 2u) << "one sprite";
  // The speed becomes -0.09 - 0.01 = -0.10 and the height 0.05 - 0.10 = -0.05, which is mirrored.
  // The speed is then turned and halved to 0.05, and the sideways speed falls to 0.01 x 0.8 =
  // 0.008.
  EXPECT_FLOAT_EQ(p->height, 0.05f) << "-0.05 mirrored at 0";
  EXPECT_FLOAT_EQ(p->velocityY, 0.05f);
  EXPECT_FLOAT_EQ(p->velocityX, 0.008f);
  EXPECT_EQ(p->bounces, 0);
}

TEST_F(WeaponFxTypes, EmitEPlacesChipsAlongTheFrameWithTheirCellsAndBounces) {
  const int32_t cls = FX_RegisterClassRec60(0x900030C4u);
  const FX_DebrisParams params{0.05f, 0.1f, 0.1f, 0.2f, {0xFF0000FFu, 0xFF00FF00u}, 2, 2, 3, 0, 0.01f, 0.5f, 0.8f};
  FX_DebrisDesc d{};
  d.origin = {0, 1, 5};
  d.orientation.row[0] = {1, 0, 0};
  d.orientation.row[1] = {0, 1, 0};
  d.orientation.row[2] = {0, 0, 1};
  d.minSpread = 0.0f;
  d.maxSpread = 0.5f;
  d.params = &params;
  // The last two arguments are the first chip's distance along row 2 and the step between chips,
  // giving z = 5.5, 5.75, 6 and 6.25.
  EXPECT_EQ(FX_EmitE(cls, &d, 4, 0.5f, 0.25f), 4);
  auto chips = fxtest::Live<DebrisParticle>(FX_DrawDebris);
  ASSERT_EQ(chips.size(), 4u);
  for (size_t i = 0; i < chips.size(); ++i) {
    EXPECT_FLOAT_EQ(chips[i]->z, 5.5f + 0.25f * float(i));
    EXPECT_GT(chips[i]->velocityY, 0.0f) << "within the spread around the up row";
    EXPECT_EQ(chips[i]->bounces, 3);
    EXPECT_EQ((chips[i]->corner1 & 0xFFFFu) - (chips[i]->corner0 & 0xFFFFu), 2048u) << "half the texture wide";
  }
}

TEST_F(WeaponFxTypes, EqualCountBoundsEmitExactlyThatCountAndQuadsFadeAfterTheirStart) {
  const int32_t cls = FX_RegisterClassRec80(0xA00010C1u);
  FX_RandomCountDesc d{};
  // Equal bounds leave nothing to chance, so the count and the fade below can be checked exactly.
  d.minCount = d.maxCount = 7;
  d.minSpeed = d.maxSpeed = 0.01f;
  d.minSize = d.maxSize = 0.1f;
  d.minFadeStart = d.maxFadeStart = 2.0f;
  d.fadeRate = 100.0f;
  d.colour[0] = d.colour[1] = 0xFFFFFFFFu;
  d.damping = 1.0f;
  const VEC3 at{0, 0, 5};
  EXPECT_EQ(FX_EmitRandomCount(cls, &at, &d, 1.0f, 1.2f), 7);
  EXPECT_EQ(fxtest::LiveCount(cls), 7);
  FadeQuadParticle* q = fxtest::Live<FadeQuadParticle>(FX_DrawFadeQuads)[0];
  EXPECT_GT(q->velocity.y, 0.0f);
  EXPECT_EQ(Frame(), 42u);
  Frame();
  EXPECT_EQ(FX_Alpha(q->colour), 255u);
  Frame();
  // The fade start of 2 leaves the first two frames at 255. Each later frame takes the fade rate
  // of 100: 155, 55, then below 0, where the quad is removed. q may be read only up to that frame.
  EXPECT_EQ(FX_Alpha(q->colour), 155u);
  Frame();
  EXPECT_EQ(FX_Alpha(q->colour), 55u);
  Frame();
  EXPECT_EQ(fxtest::LiveCount(cls), 0) << "dead at 0";
  d.maxCount = 9;
  // The upper bound is exclusive: 7 to 9 gives 7 or 8. Equal bounds are the exception and give the
  // bound itself.
  for (int i = 0; i < 30; ++i) {
    const int32_t n = FX_EmitRandomCount(cls, &at, &d, 1.0f, 1.2f);
    EXPECT_GE(n, 7);
    EXPECT_LE(n, 8);
  }
  EXPECT_EQ(FX_EmitRandomCount(-1, &at, &d, 1.0f, 1.2f), 0) << "no class";
}

TEST_F(WeaponFxTypes, SpinQuadsShrinkAndFadeWithTheirRemainingLife) {
  const int32_t cls = FX_RegisterClassRec76(0xA00010C1u);
  EXPECT_EQ(PAR_GetClassKey(cls) & 0x3Fu, 5u);
  const FX_SpinQuadDesc d{{0, 0, 5}, 4, 4, 0.01f, 0.01f, 0.3f, 0.1f, 0, 0.1f, 0.1f, {0xFFFFFFFFu, 0xFFFFFFFFu}, 1, 1};
  EXPECT_EQ(FX_EmitF(cls, &d, 3, 0.0f, 1.0f), 3);
  SpinQuadParticle* p = fxtest::Live<SpinQuadParticle>(FX_DrawSpinQuads)[0];
  EXPECT_EQ(Frame(), 18u);
  // A life of 4 frames takes a quarter off the remaining life each frame. The size follows it from
  // 0.3 down to 0.1: 0.1 + 0.75 x 0.2 = 0.25.
  EXPECT_FLOAT_EQ(p->remaining, 0.75f);
  EXPECT_NEAR(p->endSize + p->remaining * p->sizeGrowth, 0.25f, 1e-6f);
  for (int i = 0; i < 3; ++i) Frame();
  EXPECT_EQ(fxtest::LiveCount(cls), 3) << "at 0 still there";
  Frame();
  EXPECT_EQ(fxtest::LiveCount(cls), 0) << "below 0 gone";
}

TEST_F(WeaponFxTypes, RingPuffsRiseUntilTheSwitchThenSinkAndFade) {
  const int32_t cls = FX_RegisterAgentStripClass(0xA00010C1u);
  const FX_RingDesc d{1.0f, 0.05f, 0.05f, 0.0f, 0.0f, 0.1f, 0.3f, 0.02f, 0.01f, 1.0f, 0xC0FFFFFFu};
  const VEC3 c{0, 0, 5};
  EXPECT_EQ(FX_EmitRing(cls, 4, &d, &c, 0.5f), 4);
  RingPuffParticle* p = fxtest::Live<RingPuffParticle>(FX_DrawRingPuffs)[0];
  EXPECT_FLOAT_EQ(p->position.y, 0.5f);
  EXPECT_NEAR(std::hypot(p->position.x, p->position.z - 5.0f), 1.0f, 1e-5f);
  EXPECT_NEAR(p->progressRate, 0.1f, 1e-6f) << "a rate of 0.05: a third of a second";
  std::vector<float> heights;
  for (int i = 0; i < 5; ++i) {
    Frame();
    heights.push_back(p->position.y);
  }
  // The first three frames add 0.02 each, from 0.5 to 0.56; the next two take off 0.01 each, down
  // to 0.54.
  EXPECT_NEAR(heights[2], 0.5f + 3 * 0.02f, 1e-5f) << "rising to progress 0.33";
  EXPECT_NEAR(heights[4], heights[2] - 2 * 0.01f, 1e-5f) << "sinking after";
  int frames = 5;
  // The count goes on from the five frames already run, so it is the whole life: ten steps of 0.1.
  // p is not read here because the puff may be gone.
  while (fxtest::LiveCount(cls) > 0 && frames < 20) {
    Frame();
    ++frames;
  }
  EXPECT_EQ(frames, 10) << "dead at progress 1";
}

TEST_F(WeaponFxTypes, HeroStripsGoAlongTheGroundAndRefuseAClassOfAnotherType) {
  const int32_t cls = FX_RegisterHeroStripClass(0xA0001041u);
  EXPECT_EQ(PAR_GetClassKey(cls) & 0x3Fu, 25u);
  const FX_AlongDesc d{3, 3, 0.5f, 0.5f, 0.1f, 0.1f, 10, 10, 0.0f, {0xFFFFFFFFu, 0x00FFFFFFu}};
  const VEC3 at{0, 0, 5}, forward{0, 1, 1};
  EXPECT_EQ(FX_EmitAlongDirection(cls, &at, &forward, &d), 3);
  auto strips = fxtest::Live<HeroStripParticle>(FX_DrawHeroStrips);
  ASSERT_EQ(strips.size(), 3u);
  // The y of forward is dropped, which leaves (0, 0, 1), so the third strip lies at 5 + 2 x 0.5 =
  // 6.
  EXPECT_FLOAT_EQ(strips[2]->position.z, 6.0f) << "spaced 0.5 along the direction in the ground plane";
  EXPECT_FLOAT_EQ(strips[2]->position.y, 0.0f);
  EXPECT_EQ(Frame(), 18u);
  // This class has type 5 in its key where hero strips have 25, so nothing is emitted into it.
  EXPECT_EQ(FX_EmitAlongDirection(FX_RegisterClassRec80(0xA00010C1u), &at, &forward, &d), 0);
  EXPECT_EQ(FX_EmitAlongDirection(-1, &at, &forward, &d), 0);
}

TEST_F(WeaponFxTypes, EmitRandomDirectionPlacesNothingAndGivesZeroWithoutMemory) {
  const FX_PolarizerDesc desc{0.1f, 0.2f, 0.1f, 0.05f, 1.0f, 0xFFFFFFFFu};
  const VEC3 at{0, 0, 5};
  fxtest::ParticleMemory(0);
  const int32_t cls = FX_RegisterPolarizerStripClass(0xA00010C1u);
  PolarizerEmitter e{};
  FX_InitEmitterDesc(&e, &desc, cls, &at, 1, 2, 3, 4);
  // With no memory the emission fails cleanly: the count is 0 and the emitter is left holding no
  // block.
  EXPECT_EQ(FX_EmitRandomDirection(&e, 0.5f), 0);
  EXPECT_FALSE(PAR_EmitterHoldsBlock(&e.emitter));
  fxtest::ParticleMemory();
  const int32_t cls2 = FX_RegisterPolarizerStripClass(0xA00010C1u);
  FX_InitEmitterDesc(&e, &desc, cls2, &at, 1, 2, 3, 4);
  EXPECT_EQ(e.emitter.kind, PAR_KIND_CHUNK);
  ASSERT_EQ(FX_EmitRandomDirection(&e, 0.5f), 1);
  auto* p = static_cast<PolarizerParticle*>(e.emitter.oldest->data);
  EXPECT_FLOAT_EQ(p->progress, 0.0f);
  EXPECT_EQ(p->state, 1u);
  EXPECT_NEAR(p->dirX * p->dirX + p->dirY * p->dirY, 1.0f, 1e-5f);
  EXPECT_EQ(Frame(), 6u) << "the chained emitter is drawn with its class";
  for (int i = 0; i < 10; ++i) Frame();
  // Eleven frames have run by now. The emitter is a local of this test, so it has to be out of its
  // class's chain before the test returns.
  EXPECT_FALSE(PAR_EmitterChained(&e.emitter)) << "done at progress 1, the emitter emptied";
}

TEST_F(WeaponFxTypes, ArcSpritesNeedAHitInFront) {
  const VEC3 at{0, 1, 5}, forward{0, 0, 1};
  const int32_t textures[2] = {0, 1};
  EXPECT_EQ(FX_EmitSpread(&at, &forward, textures), 0) << "the sight line meets nothing";
  // The miss is found before any class is registered, so a shot at nothing uses up no class.
  EXPECT_EQ(PAR_ClassCount(), 0);
}

TEST_F(WeaponFxTypes, ALandedDropFreesItselfAndItsSplashSpawnsOneFlatParticle) {
  const VEC3 at{0, 1, 5}, v{0, 0.0f, 0};
  FX_QuadPrimitive* drop = FX_SpawnBallisticSprite(0, &at, &v, 0xFFFFFFFFu, 1, 0, 0, 0, 0.08f, 0.2f, 60, 0.5f, 0,
                                                   0, 1, 0, 0);
  FX_QuadPrimitive* splash = FX_SpawnBallisticSprite(0, &at, &v, 0xFFFFFFFFu, 1, 1, 0, 0, 0.08f, 0.2f, 60, 0.5f, 0,
                                                     0, 1, 0, 0);
  // The land height and the update functions are set by hand, so this test needs no sight line
  // hit. Both must be in place before the first Frame().
  for (FX_QuadPrimitive* s : {drop, splash}) FX_Fields<BallisticFields>(s)->landHeight = 0.5f;
  drop->function = FX_ArcDropUpdate;
  splash->function = FX_ArcSplashUpdate;
  for (int i = 0; i < 3; ++i) Frame();  // 1.0, 0.8, 0.4
  // The third frame ends at 0.4, already under the land height of 0.5, yet both quads are still
  // there: landing is handled by the following update.
  EXPECT_EQ(fxtest::Live<FX_QuadPrimitive>(FX_DrawQuadPrimitives).size(), 2u);
  EXPECT_TRUE(fxtest::Live<FxFlatParticle>(FX_DrawFlatParticles).empty());
  Frame();  // below the ground: both land
  Frame();
  auto quads = fxtest::Live<FX_QuadPrimitive>(FX_DrawQuadPrimitives);
  ASSERT_EQ(quads.size(), 1u) << "the drop is gone";
  EXPECT_EQ(quads[0]->function, FX_ArcSettle);
  // Landing puts the quad 0.01 above the land height, and the second frame has already run one
  // settling step of 0.002.
  EXPECT_NEAR(quads[0]->centre.y, 0.51f - 0.002f, 1e-5f) << "on the ground, drifting down";
  auto flats = fxtest::Live<FxFlatParticle>(FX_DrawFlatParticles);
  ASSERT_EQ(flats.size(), 1u);
  EXPECT_NEAR(flats[0]->position.y, 0.52f, 1e-5f);
  int frames = 0;
  // The count starts after that first settling step.
  while (!fxtest::Live<FX_QuadPrimitive>(FX_DrawQuadPrimitives).empty() && frames < 30) {
    Frame();
    ++frames;
  }
  EXPECT_EQ(frames, 15) << "settled over 15 frames";
}

}  // namespace
