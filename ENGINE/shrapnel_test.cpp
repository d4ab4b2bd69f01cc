// test-labels: physics
#include "ENGINE/shrapnel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "tests/call_recorder.h"
#include "ENGINE/demo_test_world.h"
#include "ENGINE/moby_test_world.h"
#include "ENGINE/sound/sound.h"

namespace {

int g_destroyed = 0;
int32_t Init(Moby*) { return 1; }
void Destroy(Moby*) { ++g_destroyed; }
void Update(Moby*, float) {}
int32_t Recorder(const char*, int32_t, int32_t, int32_t) { return 0; }
uint32_t Playing() {
  SND_LockPositionals();
  const uint32_t n = SND_GetPositionalCount();
  SND_UnlockPositionals();
  return n;
}

const ShrapnelParams kParams = {0.1f, 0.3f, 0.05f, 0.2f, 2.0f, 4.0f};

class ShrapnelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(demo_.Load(&error)) << error;
    cls_.name = "Piece";
    cls_.init = Init;
    cls_.destroy = Destroy;
    cls_.update = Update;
    type_ = mobys_.AddType(&cls_, 4);
    mobys_.Install();
    g_destroyed = 0;
    SND_ClearPositionals();
    CALL_Recorder = Recorder;
  }
  void TearDown() override { CALL_Recorder = nullptr; }
  Moby* Piece(int i, VEC3 at) {
    Moby* m = &type_->instances[i];
    MobyTestWorld::Place(m, 1 + uint32_t(i), at.x, at.y, at.z);
    return m;
  }
  demoworld::DemoWorld demo_;
  MobyTestWorld mobys_{1, 4};
  MobyClass cls_{};
  MobyType* type_ = nullptr;
  // A definition without data, heard everywhere: each bounce that plays it takes a positional record.
  GDE_Sound sound_{0, 0, 0, 0, 0, 1.0f, 1000.0f, 2000.0f, 1.0f, 0.0f, 0.0f, 0};
  ShrapnelPhysics physics_{0.2f, 0.25f, 0.0f, 0.5f, 0.8f, &sound_};
};

TEST_F(ShrapnelTest, InitDrawsSpeedSpinLifeAndPhaseInOrder) {
  std::srand(7);
  const float f1 = float(std::rand()) * 4.656612873e-10f, f2 = float(std::rand()) * 4.656612873e-10f;
  const float f3 = float(std::rand()) * 4.656612873e-10f;
  const int phase = std::rand() & 1;
  std::srand(7);
  Moby* m = Piece(0, {0, 5, 0});
  ShrapnelPiece p;
  const VEC3 dir{1, 0, 0};
  Shrapnel_Init(m, &p, &kParams, &dir, -1);
  EXPECT_FLOAT_EQ(p.velocity.x, 0.1f + f1 * 0.2f);
  EXPECT_FLOAT_EQ(p.spin, 0.05f + f2 * 0.15f);
  EXPECT_FLOAT_EQ(p.lifeStep, 1.0f / ((2.0f + f3 * 2.0f) * 30.0f));
  EXPECT_EQ(p.countdown, phase);
  EXPECT_EQ(m->unk70, 1.0f);
  EXPECT_EQ(m->drawDistance, 32);
  EXPECT_FLOAT_EQ(p.spinAxis.z, -1.0f);  // up x direction
  // Straight up: the axis comes from the forward row; a given phase is kept.
  const VEC3 up{0, 1, 0};
  Shrapnel_Init(m, &p, &kParams, &up, 1);
  EXPECT_FLOAT_EQ(p.spinAxis.x, -1.0f);  // (0, 0, 1) x (0, 1, 0)
  EXPECT_EQ(p.countdown, 1);
}

TEST_F(ShrapnelTest, WorldTestsFallOnTheirPhase) {
  for (int8_t phase : {0, 1}) {
    Moby* m = Piece(phase, {float(phase) * 3, 0.05f, 0});  // sunk into the floor
    ShrapnelPiece p;
    const VEC3 dir{1, 0, 0};
    Shrapnel_Init(m, &p, &kParams, &dir, phase);
    p.velocity = {0, 0, 0};
    p.spin = 0;
    std::string tested;
    for (int frame = 1; frame <= 5; ++frame) {
      m->matrix.m[13] = 0.05f;
      Shrapnel_Update(m, &p, &physics_, 1.0f);
      tested += m->matrix.m[13] > 0.1f ? 'T' : '.';
    }
    EXPECT_EQ(tested, phase == 0 ? "T.T.T" : ".T.T.") << int(phase);
  }
}

TEST_F(ShrapnelTest, BounceResponses) {
  Moby* m = Piece(0, {0, 1, 0});
  ShrapnelPiece p{};
  // Moving away: nothing changes, no sound.
  p.velocity = {0.1f, 0.5f, 0};
  const VEC3 floor{0, 1, 0}, wall{1, 0, 0};
  EXPECT_EQ(Shrapnel_Bounce(m, &p, &physics_, &floor), 0);
  EXPECT_EQ(p.velocity.y, 0.5f);
  EXPECT_EQ(Playing(), 0u);
  // Slow on flat ground: rests, velocity kept.
  p.velocity = {0.1f, -0.02f, 0.1f};
  EXPECT_EQ(Shrapnel_Bounce(m, &p, &physics_, &floor), 1);
  EXPECT_EQ(p.velocity.y, -0.02f);
  EXPECT_EQ(Playing(), 1u);
  // A wall never rests a piece, however slow; it bounces back off it.
  p.velocity = {-0.001f, -0.01f, 0};
  EXPECT_EQ(Shrapnel_Bounce(m, &p, &physics_, &wall), 0);
  EXPECT_GT(p.velocity.x, 0.0f);
}

TEST_F(ShrapnelTest, FadeAndDeath) {
  Moby* m = Piece(0, {0, 10, 0});
  ShrapnelPiece p;
  const VEC3 dir{1, 0, 0};
  Shrapnel_Init(m, &p, &kParams, &dir, 1);
  ShrapnelPhysics noFade = physics_;
  noFade.fadeStart = 0.0f;
  m->unk70 = 0.01f;
  Shrapnel_Update(m, &p, &noFade, 1.0f);
  EXPECT_EQ(m->flags & MOBY_FLAG_FADE, 0u);
  m->unk70 = 0.125f + p.lifeStep;
  Shrapnel_Update(m, &p, &physics_, 1.0f);
  EXPECT_TRUE(m->flags & MOBY_FLAG_FADE);
  EXPECT_EQ(m->colour, (uint32_t(int32_t(m->unk70 * 255.0f / 0.25f)) << 24) | 0xFFFFFFu);
  // Life used up: destroyed before any fading or motion.
  const VEC3 before = p.velocity;
  const uint32_t colour = m->colour;
  m->unk70 = p.lifeStep;
  EXPECT_EQ(Shrapnel_Update(m, &p, &physics_, 1.0f), 0);
  EXPECT_EQ(g_destroyed, 1);
  EXPECT_EQ(p.velocity.y, before.y);
  EXPECT_EQ(m->colour, colour);
  // Below -120: destroyed whatever its life.
  Moby* low = Piece(1, {0, -121, 0});
  Shrapnel_Init(low, &p, &kParams, &dir, 1);
  EXPECT_EQ(Shrapnel_Update(low, &p, &physics_, 1.0f), 0);
  EXPECT_EQ(g_destroyed, 2);
}

}  // namespace
