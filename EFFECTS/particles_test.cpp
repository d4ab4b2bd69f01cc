// test-labels: fxtypes particles
#include "EFFECTS/particles.h"

#include <gtest/gtest.h>

#include "SHARED/mempool.h"
#include "platform/memmap/memmap.h"

namespace {

// A particle system of its own with the actor pools the effect types run in.
void FreshSystem() {
  // The order matters: the old particle system goes first, then a memory block is attached and
  // requests are cleared, made and allocated. The actor pools follow, with 8 blocks of 4096 bytes,
  // and AFullActorPoolSpawnsNothing works out its limit from those two numbers.
  PAR_Shutdown();
  MEM_AttachBlock(plat::Ptr(plat::kUserMemBase), 0x200000);
  PAR_ClearMemoryRequest();
  PAR_RequestMemory(0x40000);
  PAR_AllocateMemory();
  ACTOR_Reset();
  ACTOR_Reserve(8, 4096);
  ACTOR_InitPools();
}

// Built types keep their classes for the whole run, as across level restarts: the memory and
// pools are made once, and each test starts as a level restart does.
class EffectTypeTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { FreshSystem(); }
  static void TearDownTestSuite() {
    ACTOR_Reset();
    PAR_Shutdown();
  }
  // Empties both kinds of pool, so each test counts instances and particles from zero, while the
  // class indices held by built types stay valid.
  void SetUp() override {
    ACTOR_ResetPools();
    PAR_ResetAll();
  }
  // Adds up the counts of the emitter's blocks. The blocks form a ring closed by the emitter
  // itself, so the walk ends on reaching the emitter's own address and an empty class gives 0. A
  // negative index, as class3 has when a type has no flash, also counts as 0.
  static int Live(int32_t cls) {
    if (cls < 0) return 0;
    int n = 0;
    PAR_Emitter* e = &PAR_GetClass(cls)->emitter;
    for (PAR_Block* b = e->oldest; b != reinterpret_cast<PAR_Block*>(e); b = b->next) n += b->count;
    return n;
  }
  // The runtime of a type built afresh for this test's particle table.
  static const FX_EffectRuntime* Build(int32_t type) {
    FX_InitEffectType(type);
    return FX_GetEffectRuntime(type);
  }
};

TEST_F(EffectTypeTest, TypeZeroFlashesAtOnceEmitsForFiveFramesAndGoesInTheSixth) {
  const FX_EffectRuntime* rt = Build(0);
  ASSERT_NE(rt, nullptr);
  ASSERT_GE(rt->class3, 0);
  const VEC3 at = {1, 2, 3};
  FX_SpawnEffect(0, &at);
  EXPECT_EQ(FX_EffectInstances(0), 1);
  EXPECT_EQ(Live(rt->class3), 1) << "the flash at once";
  EXPECT_EQ(Live(rt->class0) + Live(rt->class1) + Live(rt->class2), 0);
  for (int frame = 1; frame <= 5; ++frame) {
    ACTOR_UpdateAll();
    EXPECT_EQ(FX_EffectInstances(0), 1) << frame;
  }
  // Remaining fractions 5/6 to 1/6: 2.5 frames' worth of the full rates, plus up to one particle a
  // class from the random start of the accumulators.
  EXPECT_GE(Live(rt->class0), 41);
  // At 30 frames a second the full rates are 500 / 30 = 16.67, 10 and 5 particles a frame. Times
  // 2.5 that is 41.67, 25 and 12.5, and the accumulators' random start decides which way each
  // total rounds.
  EXPECT_LE(Live(rt->class0), 43);
  EXPECT_GE(Live(rt->class1), 24);
  EXPECT_LE(Live(rt->class1), 26);
  EXPECT_GE(Live(rt->class2), 12);
  EXPECT_LE(Live(rt->class2), 13);
  // These tests step the actors only, so what was emitted stays to be counted and the totals on
  // both sides of the last update can be compared.
  const int before = Live(rt->class0) + Live(rt->class1) + Live(rt->class2);
  ACTOR_UpdateAll();
  EXPECT_EQ(FX_EffectInstances(0), 0) << "its life ran out in the sixth frame";
  EXPECT_EQ(Live(rt->class0) + Live(rt->class1) + Live(rt->class2), before) << "without emitting";
  // The flash is the first particle of its class's oldest block. It points at the flash
  // description inside the table's block and holds no copy, so that block must outlive the
  // particle.
  const auto* flash = static_cast<FX_FlashParticle*>(PAR_GetClass(rt->class3)->emitter.oldest->data);
  EXPECT_FLOAT_EQ(flash->position.y, 2.0f);
  EXPECT_EQ(flash->desc, &FX_Block(FX_GetEffectType(0))->flash);
}

TEST_F(EffectTypeTest, ALifeOfPartFramesEndsInTheFrameItReachesZeroBeforeEmitting) {
  const FX_EffectRuntime* rt = Build(2);  // 0.25 seconds: 7.5 frames
  ASSERT_FLOAT_EQ(FX_Block(FX_GetEffectType(2))->life, 0.25f);
  const VEC3 at = {0, 0, 0};
  FX_SpawnEffect(2, &at);
  // Seven frames use 0.2333 of the 0.25 seconds, so 0.0167 is left and the instance still lives.
  // The eighth frame takes it below zero.
  for (int frame = 1; frame <= 7; ++frame) ACTOR_UpdateAll();
  EXPECT_EQ(FX_EffectInstances(2), 1);
  const int before = Live(rt->class0) + Live(rt->class1) + Live(rt->class2);
  ACTOR_UpdateAll();
  EXPECT_EQ(FX_EffectInstances(2), 0);
  EXPECT_EQ(Live(rt->class0) + Live(rt->class1) + Live(rt->class2), before);
}

TEST_F(EffectTypeTest, TypesAreBuiltOnceAndOnlyAFourthKeyMakesAFlash) {
  const FX_EffectRuntime* zero = Build(0);
  // Taken after the first build, so a second build that registered its classes again would raise
  // the count.
  const int32_t classes = PAR_ClassCount();
  FX_InitEffectType(0);
  EXPECT_EQ(PAR_ClassCount(), classes) << "built once";
  EXPECT_EQ(FX_GetEffectRuntime(0), zero);
  // The checks read two fields of the packed key: its low six bits, which differ between the first
  // two classes, and its top five bits.
  EXPECT_EQ(PAR_GetClassKey(zero->class0) & 0x3F, 4u);
  EXPECT_EQ(PAR_GetClassKey(zero->class1) & 0x3F, 5u);
  EXPECT_EQ(PAR_GetClassKey(zero->class0) >> 27, 24u);
  // Type 5 has no fourth key: no flash class, no flash, and its flash description is never completed.
  ASSERT_EQ(FX_GetEffectType(5)->classes[3].key, 0u);
  const FX_EffectRuntime* five = Build(5);
  EXPECT_EQ(five->class3, -1);
  EXPECT_EQ(FX_Block(FX_GetEffectType(5))->flash.inverseLife, 0.0f);
  const int32_t after = PAR_ClassCount();
  const VEC3 at = {0, 0, 0};
  FX_SpawnEffect(5, &at);
  EXPECT_EQ(FX_EffectInstances(5), 1);
  EXPECT_EQ(PAR_ClassCount(), after);
  EXPECT_GT(FX_Block(FX_GetEffectType(0))->flash.inverseLife, 0.0f) << "type 0's was completed";
  FX_SpawnEffect(FX_EFFECT_TYPES, &at);  // no such type: nothing
  // Builds last for the whole suite, so this holds only while no other test of the suite builds
  // type 7.
  FX_SpawnEffect(7, &at);                // not built: nothing
  EXPECT_EQ(FX_EffectInstances(7), 0);
}

TEST_F(EffectTypeTest, TheStartUpConversionWritesPerFrameValues) {
  // One frame in seconds, at 30 frames a second. Rates and speeds take the factor once and
  // gravities twice: 500 a second becomes 16.67 a frame, and a gravity of 5 becomes 5 / 900 =
  // 0.0056. The test builds nothing itself, as the conversion does not wait for a build.
  constexpr float a = 0.033333335f;
  const FX_EffectBlock& b = *FX_Block(FX_GetEffectType(0));
  EXPECT_FLOAT_EQ(b.rate0, 500 * a);
  EXPECT_FLOAT_EQ(b.sprites.minSpeed, 1.875f * a);
  EXPECT_FLOAT_EQ(b.sprites.gravity, 5 * a * a);
  EXPECT_FLOAT_EQ(b.rate1, 300 * a);
  EXPECT_FLOAT_EQ(b.streaks.maxSpeed, 15 * a);
  EXPECT_FLOAT_EQ(b.streaks.gravity, 15 * a * a);
  EXPECT_FLOAT_EQ(b.rate2, 150 * a);
  EXPECT_FLOAT_EQ(b.pairs.maxSpeed, 32 * a);
  EXPECT_FLOAT_EQ(b.motion.gravity, 4 * a * a);
  EXPECT_FLOAT_EQ(b.life, 0.2f) << "seconds stay seconds";
  EXPECT_FLOAT_EQ(b.streaks.minLife, 4.2f) << "frames stay frames";
}

TEST_F(EffectTypeTest, AFullActorPoolSpawnsNothing) {
  const FX_EffectRuntime* rt = Build(0);
  const VEC3 at = {0, 0, 0};
  // More spawns than the pool has room for, so the last 84 must be refused.
  for (int i = 0; i < 1100; ++i) FX_SpawnEffect(0, &at);
  // Each of the 8 blocks gives up 8 bytes before its 32-byte instances: 4088 / 32 leaves 127 whole
  // ones, 1016 in all. A change to the instance size or to the reserve in FreshSystem changes this
  // number.
  const int32_t room = 8 * ((4096 - 8) / 32);
  EXPECT_EQ(FX_EffectInstances(0), room);
  EXPECT_EQ(Live(rt->class3), room) << "no flash without an instance";
}

TEST_F(EffectTypeTest, TheConversionLeavesThirdTableRatesPerUnitOfLength) {
  constexpr float a = 0.033333335f;
  const FX_EffectBlock2& two = *FX_Block2(FX_GetEffectType2(0));
  EXPECT_FLOAT_EQ(two.rate0, 200 * a);
  EXPECT_FLOAT_EQ(two.puffs.minSpeed, 0.6f * a);
  EXPECT_FLOAT_EQ(two.puffs.maxSpeed, 1.5f * a);
  EXPECT_FLOAT_EQ(two.motion.gravity, 1.5f * a * a);
  const FX_EffectBlock3& three = *FX_Block3(FX_GetEffectType3(0));
  // Scaled like the others it would be 24 / 30 = 0.8. Third-table speeds and gravities are still
  // converted, as the next checks show.
  EXPECT_FLOAT_EQ(three.rate0, 24) << "a unit of length, not a second";
  EXPECT_FLOAT_EQ(three.sprites.maxSpeed, 3.75f * a);
  EXPECT_FLOAT_EQ(three.streaks.gravity, 15 * a * a);
  EXPECT_FLOAT_EQ(three.motion.gravity, 4 * a * a);
}

TEST_F(EffectTypeTest, SecondTableTypesBurstWithPuffs) {
  FX_InitEffectType2(0);
  const FX_EffectRuntime* rt = FX_GetEffectRuntime2(0);
  ASSERT_NE(rt, nullptr);
  ASSERT_GE(rt->class3, 0);
  EXPECT_EQ(PAR_GetClass(rt->class2)->desc.draw, &FX_DrawPuffs);
  EXPECT_EQ(PAR_GetClass(rt->class2)->desc.size, sizeof(FX_PuffParticle));
  EXPECT_EQ(PAR_GetClassKey(rt->class2) >> 6 & 0xF, 1u) << "blend mode 1";
  const FX_EffectBlock2& b = *FX_Block2(FX_GetEffectType2(0));
  EXPECT_FLOAT_EQ(b.puffs.lifeRange, (b.puffs.maxLife - b.puffs.minLife) * 4.656613e-10f) << "ramps written";
  const VEC3 at = {0, 1, 0};
  FX_SpawnEffectType2(0, &at);
  EXPECT_EQ(Live(rt->class3), 1);
  EXPECT_EQ(FX_RuntimeInstances(rt), 1);
  // Eight updates stop one frame short of the end, so the instance must still be there. The ninth
  // removes it.
  for (int f = 0; f < 8; ++f) ACTOR_UpdateAll();  // 0.3 s: nine frames
  EXPECT_EQ(FX_RuntimeInstances(rt), 1);
  ACTOR_UpdateAll();
  EXPECT_EQ(FX_RuntimeInstances(rt), 0);
  // 120 a second over 0.3 s at a falling rate: about 18 puffs.
  EXPECT_GE(Live(rt->class2), 16);
  // 120 a second is 4 a frame, and the fractions 8/9 down to 1/9 add up to 4, which gives about 16
  // puffs before the accumulator's start is counted.
  EXPECT_LE(Live(rt->class2), 20);
  FX_SpawnEffectType2(1, &at);  // not built: nothing
  EXPECT_EQ(FX_GetEffectRuntime2(1), nullptr);
}

TEST_F(EffectTypeTest, DirectedBurstsThrowTheirStreaksAndSpritesWithinTheCone) {
  FX_InitEffectType(17);
  const FX_EffectRuntime* a = FX_GetEffectRuntime(17);
  const FX_EffectRuntime* b = FX_GetEffectRuntimeB(17);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(a->class1, b->class1) << "the two variants share their classes";
  const VEC3 at = {0, 0, 0}, up = {0, 1, 0};
  // A minimum cosine of 1 leaves the cone no width, so everything thrown must keep to the upward
  // axis and show no sideways part.
  FX_SpawnEffectDirected(17, &at, &up, 1.0f);
  EXPECT_EQ(FX_RuntimeInstances(b), 1);
  // The variants share particle classes but not actor classes, so only the instance count tells
  // which of the two was spawned.
  EXPECT_EQ(FX_RuntimeInstances(a), 0);
  for (int f = 0; f < 3; ++f) ACTOR_UpdateAll();
  ASSERT_GT(Live(b->class1), 0);
  ASSERT_GT(Live(b->class0), 0);
  const PAR_Emitter* e = &PAR_GetClass(b->class1)->emitter;
  const auto* k = static_cast<const FX_StreakParticle*>(e->oldest->data);
  for (int i = 0; i < e->oldest->count; ++i) {
    EXPECT_NEAR(k[i].velocity.x, 0.0f, 1e-5f);
    EXPECT_GT(k[i].velocity.y, 0.0f) << "along the direction";
  }
  const auto* s = static_cast<const FX_EffectSprite*>(PAR_GetClass(b->class0)->emitter.oldest->data);
  EXPECT_NEAR(s[0].path.x, 0.0f, 1e-5f);
  for (int f = 0; f < 3; ++f) ACTOR_UpdateAll();
  EXPECT_EQ(FX_RuntimeInstances(b), 0) << "0.2 s: gone in the sixth frame";
}

class SegmentEffectTest : public EffectTypeTest {
 protected:
  // Particles of the three emitting classes after one feed of a segment of the given length from
  // fresh (zero) accumulators.
  static int Fed(FX_SegmentEffect* e, float length) {
    // Clears the particles but not the actors, so the instance passed in lives on between feeds.
    // Zeroed accumulators keep a fraction left by one feed from adding a particle to the next. The
    // instance must be of type 0, the type fed and counted here.
    PAR_ResetAll();
    for (float& a : e->accumulator) a = 0;
    const VEC3 from = {0, 0, 0}, to = {length, 0, 0};
    FX_SpawnEffectType3(0, &from, &to, nullptr, e);
    const FX_EffectRuntime* rt = FX_GetEffectRuntime3(0);
    return Live(rt->class0) + Live(rt->class1) + Live(rt->class2);
  }
};

TEST_F(SegmentEffectTest, AShortSegmentEmitsAsMuchAsTheMinimumLength) {
  FX_InitEffectType3(0);
  const FX_EffectRuntime* rt = FX_GetEffectRuntime3(0);
  ASSERT_NE(rt, nullptr);
  EXPECT_EQ(PAR_GetClass(rt->class2)->desc.draw, &FX_DrawGlowPairs);
  const FX_EffectBlock3& p = *FX_Block3(FX_GetEffectType3(0));
  EXPECT_FLOAT_EQ(p.inverse0, 1.0f / p.rate0);
  ASSERT_FLOAT_EQ(p.minLength, 0.5f);
  const VEC3 o = {0, 0, 0};
  // Null asks for a new instance, and a segment without length is enough to get one.
  FX_SegmentEffect* e = FX_SpawnEffectType3(0, &o, &o, nullptr, nullptr);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(FX_RuntimeInstances(rt), 1);
  // Rates 24, 8 and 6 a unit: 19 particles for half a unit, 38 for one.
  EXPECT_EQ(Fed(e, 0.0f), 19);
  // 0.2 is raised to the minimum of 0.5: 24, 8 and 6 a unit give 12 + 4 + 3 = 19. Unraised it
  // would give about 7 at the most.
  EXPECT_EQ(Fed(e, 0.2f), 19);
  EXPECT_EQ(Fed(e, 0.5f), 19);
  EXPECT_EQ(Fed(e, 1.0f), 38);
  // The sprites spread along the segment.
  const PAR_Block* blk = PAR_GetClass(rt->class0)->emitter.oldest;
  // The 24 sprites of the last feed stand about 1/24 = 0.04 apart, so the first lies near 0 and
  // the last near 1. Taking the last entry of this block as the last sprite needs all 24 to fit in
  // one block.
  const auto* s = static_cast<const FX_EffectSprite*>(blk->data);
  EXPECT_LT(s[0].end.x + s[0].path.x, 0.1f);
  EXPECT_GT(s[blk->count - 1].end.x + s[blk->count - 1].path.x, 0.9f);
}

TEST_F(SegmentEffectTest, AStopWinsOverAFeedInTheSameFrame) {
  FX_InitEffectType3(1);
  const FX_EffectRuntime* rt = FX_GetEffectRuntime3(1);
  const VEC3 a = {0, 0, 0}, b = {1, 0, 0};
  FX_SegmentEffect* kept = FX_SpawnEffectType3(1, &a, &b, nullptr, nullptr);
  FX_SegmentEffect* ended = FX_SpawnEffectType3(1, &a, &b, nullptr, nullptr);
  ASSERT_NE(ended, nullptr);
  ASSERT_NE(kept, ended);
  for (int f = 0; f < 3; ++f) {
    ACTOR_UpdateAll();
    // Getting the same pointer back shows that a feed goes on with the running instance and makes
    // no second one.
    EXPECT_EQ(FX_SpawnEffectType3(1, &a, &b, nullptr, kept), kept);
    EXPECT_EQ(FX_SpawnEffectType3(1, &a, &b, nullptr, ended), ended);
  }
  EXPECT_EQ(FX_RuntimeInstances(rt), 2) << "fed instances live on";
  FX_StopEffect(ended);
  EXPECT_EQ(FX_SpawnEffectType3(1, &a, &b, nullptr, ended), ended) << "fed again in the same frame";
  // From this update on the stopped instance is gone and its pointer must not be fed again.
  ACTOR_UpdateAll();
  EXPECT_EQ(FX_RuntimeInstances(rt), 1) << "removed all the same";
  FX_StopEffect(kept);
  ACTOR_UpdateAll();
  EXPECT_EQ(FX_RuntimeInstances(rt), 0);
  FX_StopEffect(nullptr);
  EXPECT_EQ(FX_SpawnEffectType3(2, &a, &b, nullptr, nullptr), nullptr) << "not built";
}

// A second particle system in the same process (another level's run, or the next test program
// fixture) starts with no classes: a type built in the first one is built again in it, and its
// particles go to its own classes, never to classes another user registered first.
TEST(EffectTypeSystems, ATypeBuiltInAnEarlierParticleSystemIsBuiltAgainInTheNext) {
  FreshSystem();
  FX_InitEffectType(0);
  // Copied by value, because the next FreshSystem makes the getter return null and the old indices
  // are still of interest.
  const FX_EffectRuntime first = *FX_GetEffectRuntime(0);
  ASSERT_GE(first.class3, 0);
  FreshSystem();
  EXPECT_EQ(FX_GetEffectRuntime(0), nullptr) << "its classes went with the old system";
  // Another user takes the class indices the type had before.
  ParticleClassDesc other{};
  PAR_InitClassDesc(&other, 0x7654u << 16 | 0x7000u, nullptr, 16, 0, -1, nullptr);
  const int32_t taken = PAR_FindOrCreateClass(&other);
  ASSERT_GE(taken, 0);
  const VEC3 at{0, 0, 0};
  FX_SpawnEffect(0, &at);
  // An emitter without blocks points at itself, so this equality means the class is empty.
  EXPECT_EQ(PAR_GetClass(taken)->emitter.oldest, reinterpret_cast<PAR_Block*>(&PAR_GetClass(taken)->emitter))
      << "nothing spawned into another's class";
  FX_InitEffectType(0);
  const FX_EffectRuntime* again = FX_GetEffectRuntime(0);
  ASSERT_NE(again, nullptr);
  for (int32_t cls : {again->class0, again->class1, again->class2, again->class3}) EXPECT_NE(cls, taken);
  // This test has no fixture to tidy up after it, so it takes down its own pools and particle
  // system.
  ACTOR_Reset();
  PAR_Shutdown();
}

}  // namespace
