// test-labels: fxtypes particles
#include "EFFECTS/particles.h"

#include <gtest/gtest.h>

#include "SHARED/mempool.h"
#include "platform/memmap/memmap.h"

namespace {

// Built types keep their classes for the whole run, as across level restarts: the memory and
// pools are made once, and each test starts as a level restart does.
class EffectTypeTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    PAR_Shutdown();
    MEM_AttachBlock(plat::Ptr(plat::kUserMemBase), 0x200000);
    PAR_ClearMemoryRequest();
    PAR_RequestMemory(0x40000);
    PAR_AllocateMemory();
    ACTOR_Reset();
    ACTOR_Reserve(8, 4096);
    ACTOR_InitPools();
  }
  static void TearDownTestSuite() {
    ACTOR_Reset();
    PAR_Shutdown();
  }
  void SetUp() override {
    ACTOR_ResetPools();
    PAR_ResetAll();
  }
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
  EXPECT_LE(Live(rt->class0), 43);
  EXPECT_GE(Live(rt->class1), 24);
  EXPECT_LE(Live(rt->class1), 26);
  EXPECT_GE(Live(rt->class2), 12);
  EXPECT_LE(Live(rt->class2), 13);
  const int before = Live(rt->class0) + Live(rt->class1) + Live(rt->class2);
  ACTOR_UpdateAll();
  EXPECT_EQ(FX_EffectInstances(0), 0) << "its life ran out in the sixth frame";
  EXPECT_EQ(Live(rt->class0) + Live(rt->class1) + Live(rt->class2), before) << "without emitting";
  const auto* flash = static_cast<FX_FlashParticle*>(PAR_GetClass(rt->class3)->emitter.oldest->data);
  EXPECT_FLOAT_EQ(flash->position.y, 2.0f);
  EXPECT_EQ(flash->desc, &FX_GetEffectType(0)->block->flash);
}

TEST_F(EffectTypeTest, ALifeOfPartFramesEndsInTheFrameItReachesZeroBeforeEmitting) {
  const FX_EffectRuntime* rt = Build(2);  // 0.25 seconds: 7.5 frames
  ASSERT_FLOAT_EQ(FX_GetEffectType(2)->block->life, 0.25f);
  const VEC3 at = {0, 0, 0};
  FX_SpawnEffect(2, &at);
  for (int frame = 1; frame <= 7; ++frame) ACTOR_UpdateAll();
  EXPECT_EQ(FX_EffectInstances(2), 1);
  const int before = Live(rt->class0) + Live(rt->class1) + Live(rt->class2);
  ACTOR_UpdateAll();
  EXPECT_EQ(FX_EffectInstances(2), 0);
  EXPECT_EQ(Live(rt->class0) + Live(rt->class1) + Live(rt->class2), before);
}

TEST_F(EffectTypeTest, TypesAreBuiltOnceAndOnlyAFourthKeyMakesAFlash) {
  const FX_EffectRuntime* zero = Build(0);
  const int32_t classes = PAR_ClassCount();
  FX_InitEffectType(0);
  EXPECT_EQ(PAR_ClassCount(), classes) << "built once";
  EXPECT_EQ(FX_GetEffectRuntime(0), zero);
  EXPECT_EQ(PAR_GetClassKey(zero->class0) & 0x3F, 4u);
  EXPECT_EQ(PAR_GetClassKey(zero->class1) & 0x3F, 5u);
  EXPECT_EQ(PAR_GetClassKey(zero->class0) >> 27, 24u);
  // Type 5 has no fourth key: no flash class, no flash, and its flash description is never completed.
  ASSERT_EQ(FX_GetEffectType(5)->classes[3].key, 0u);
  const FX_EffectRuntime* five = Build(5);
  EXPECT_EQ(five->class3, -1);
  EXPECT_EQ(FX_GetEffectType(5)->block->flash.inverseLife, 0.0f);
  const int32_t after = PAR_ClassCount();
  const VEC3 at = {0, 0, 0};
  FX_SpawnEffect(5, &at);
  EXPECT_EQ(FX_EffectInstances(5), 1);
  EXPECT_EQ(PAR_ClassCount(), after);
  EXPECT_GT(FX_GetEffectType(0)->block->flash.inverseLife, 0.0f) << "type 0's was completed";
  FX_SpawnEffect(FX_EFFECT_TYPES, &at);  // no such type: nothing
  FX_SpawnEffect(7, &at);                // not built: nothing
  EXPECT_EQ(FX_EffectInstances(7), 0);
}

TEST_F(EffectTypeTest, TheStartUpConversionWritesPerFrameValues) {
  constexpr float a = 0.033333335f;
  const FX_EffectBlock& b = *FX_GetEffectType(0)->block;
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
  for (int i = 0; i < 1100; ++i) FX_SpawnEffect(0, &at);
  const int32_t room = 8 * ((4096 - 8) / 32);
  EXPECT_EQ(FX_EffectInstances(0), room);
  EXPECT_EQ(Live(rt->class3), room) << "no flash without an instance";
}

}  // namespace
