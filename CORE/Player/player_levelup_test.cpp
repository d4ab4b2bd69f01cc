// test-labels: herobody
#include <cstring>

#include <gtest/gtest.h>

#include "CORE/Player/hero_test_world.h"
#include "CORE/Player/player.h"
#include "EFFECTS/fx_test_support.h"
#include "EFFECTS/transient.h"
#include "ENGINE/fx_primitives.h"
#include "ENGINE/sound/sound.h"

namespace {

using herotest::HeroWorld;
// Drives the effect step by step on a test hero and reads the result from the live particle lists
// and the exposed state. Step clears the recorded calls and the particles before each update, so
// whatever a test counts afterwards was spawned by that one step.
class HeroLevelUp : public HeroWorld {
 protected:
  // The core sprite's alpha of the ring emitted by the last step.
  int CoreAlpha() {
    for (FxParticle* p : fxtest::Live<FxParticle>(FX_DrawParticles))
      if ((p->colour & 0x00FFFFFFu) == 0xFF4020u) return int(p->colour >> 24);
    // -1 means no core sprite was found, which keeps that case apart from a sprite spawned with
    // alpha 0.
    return -1;
  }
  size_t Glows() { return fxtest::Live<FxGlowParticle>(FX_DrawGlowParticles).size(); }
  int32_t ColourAt(size_t i) { return colours_[i]; }
  void Step(Player& p) {
    calls_.names.clear();
    colours_.clear();
    PAR_ResetAll();
    LEVELUP_Update(&p);
  }
  static int32_t Record(const char* name, int32_t argc, int32_t a, int32_t b) {
    Self()->calls_.names.push_back(name);
    Self()->colours_.push_back(argc > 1 ? b : a);
    return 0;
  }
  static HeroLevelUp*& Self() {
    // The recorder is a static function with no context argument, so it reaches the running
    // fixture through this pointer; SetUp must fill it before calls are recorded.
    static HeroLevelUp* s = nullptr;
    return s;
  }
  void SetUp() override {
    HeroWorld::SetUp();
    Self() = this;
    CALL_Recorder = Record;
    fxtest::AllocateParticles();
  }
  void TearDown() override {
    PAR_Shutdown();
    HeroWorld::TearDown();
  }
  std::vector<int32_t> colours_;
};

TEST_F(HeroLevelUp, PhasesOf90_30And50StepsWithTheRingFadingIn) {
  Player& p = Hero();
  LEVELUP_SetSound(nullptr);
  LEVELUP_Init(&p);
  LEVELUP_Start(&p);
  EXPECT_EQ(LEVELUP_GetState().phase, 1);
  EXPECT_EQ(LEVELUP_GetState().soundStarts, 0u) << "silent without the sound";
  for (int i = 0; i < 90; ++i) {
    ASSERT_EQ(LEVELUP_GetState().phase, 1) << i;
    Step(p);
    EXPECT_NEAR(LEVELUP_GetState().lastAlpha, float(i) / 90.0f, 1e-6f) << i;
    // Repeats the effect's own arithmetic so that truncation agrees: at i = 45 both sides give
    // int(127.5) = 127.
    EXPECT_EQ(CoreAlpha(), int(255.0f * (1.0f - float(90 - i) / 90.0f))) << i;
  }
  for (int i = 0; i < 30; ++i) {
    ASSERT_EQ(LEVELUP_GetState().phase, 2) << i;
    Step(p);
    EXPECT_FLOAT_EQ(LEVELUP_GetState().lastAlpha, 1.0f);
    EXPECT_EQ(CoreAlpha(), 255);
  }
  EXPECT_EQ(Glows(), 1u) << "the flash ends the flight";
  for (int i = 0; i < 50; ++i) {
    ASSERT_EQ(LEVELUP_GetState().phase, 3) << i;
    Step(p);
    EXPECT_EQ(fxtest::Live<FX_QuadPrimitive>(FX_DrawQuadPrimitives).size(), 2u) << "two sparkles a step";
  }
  EXPECT_EQ(LEVELUP_GetState().phase, 0);
  Step(p);
  EXPECT_TRUE(calls_.names.empty()) << "idle";
}

TEST_F(HeroLevelUp, ALevelUpDuringTheEffectRestartsItAndTheSound) {
  Player& p = Hero();
  GDE_Sound sound{};
  LEVELUP_SetSound(&sound);
  uint32_t starts = LEVELUP_GetState().soundStarts;
  LEVELUP_Start(&p);
  // 90 gathering steps and the first 10 of the flight.
  for (int i = 0; i < 100; ++i) Step(p);
  ASSERT_EQ(LEVELUP_GetState().phase, 2);
  LEVELUP_Start(&p);
  EXPECT_EQ(LEVELUP_GetState().phase, 1);
  EXPECT_FLOAT_EQ(LEVELUP_GetState().timer, 90.0f);
  EXPECT_EQ(LEVELUP_GetState().soundStarts, starts + 2);
  Step(p);
  EXPECT_FLOAT_EQ(LEVELUP_GetState().lastAlpha, 0.0f);
  // The sound is a local of this test; its address would dangle in the shared state once the test
  // returns.
  LEVELUP_SetSound(nullptr);
}

}  // namespace
