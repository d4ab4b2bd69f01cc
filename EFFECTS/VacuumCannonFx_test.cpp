// test-labels: weaponfx effects
#include "EFFECTS/VacuumCannonFx.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>

#include "CORE/Player/player.h"
#include "EFFECTS/fx_common.h"
#include "EFFECTS/strip_test_support.h"
#include "ENGINE/draw.h"
#include "ENGINE/moby.h"

namespace {

float Dist(const VEC3& a, const VEC3& b) { return std::sqrt(V3LenSq(V3Sub(a, b))); }

// A stand-in for the VacuumCannon: a moby whose private block starts with its Player, two units
// in front of the camera, its row 1 pointing back at the camera so the tube is laid out away from it.
class VacuumCannonFxTest : public testing::Test {
 protected:
  void SetUp() override {
    StripTestSetUp();  // camera at the origin looking along +z
    std::srand(7);
    player_ = std::make_unique<Player>();
    player_->matrix.m[0] = player_->matrix.m[5] = player_->matrix.m[10] = player_->matrix.m[15] = 1.0f;
    Look(VEC3{0.6f, 0.0f, 0.8f});
    owner_.privateData = &ownerBlock_;
    ownerBlock_[0] = player_.get();
    MATRIX4& m = owner_.matrix;
    m = MATRIX4{};
    m.m[0] = 1.0f;
    m.m[6] = -1.0f;  // row 1 (0, 0, -1)
    m.m[9] = 1.0f;   // row 2 (0, 1, 0)
    m.m[14] = 2.0f;
    m.m[15] = 1.0f;
    target_.matrix = MATRIX4{};
    target_.matrix.m[0] = target_.matrix.m[5] = target_.matrix.m[10] = target_.matrix.m[15] = 1.0f;
    VacuumCannonFx_Update(&owner_, &fx_);
    muzzle_ = VEC3{0.03f, -0.07f, 2.69f};
  }
  void TearDown() override { StripTestTearDown(); }
  void Look(const VEC3& f) {
    MATRIX4& l = player_->lookMatrix;
    l = MATRIX4{};
    l.m[0] = l.m[5] = l.m[15] = 1.0f;
    l.m[8] = f.x;
    l.m[9] = f.y;
    l.m[10] = f.z;
  }
  void Frame(Moby* target = nullptr) {
    DRAW_BeginFrame();
    VacuumCannonFx_Draw(&fx_, &muzzle_, target);
  }
  const DRAW_Item* TubeItem() const {
    for (uint32_t i = 0; i < DRAW_ItemCount(); ++i)
      if (DRAW_Items()[i].key == VacuumCannonFx_Tuning.tubeKey) return &DRAW_Items()[i];
    return nullptr;
  }
  std::unique_ptr<Player> player_;
  void* ownerBlock_[4] = {};
  Moby owner_{}, target_{};
  VacuumCannonFxState fx_{};
  VEC3 muzzle_{};
};

TEST_F(VacuumCannonFxTest, StartLaysTheRingsOutFromTheMuzzle) {
  EXPECT_EQ(fx_.owner, &owner_);
  const uint32_t alphas[7] = {255, 255, 255, 255, 191, 127, 63};
  const float pulses[7] = {0.05f, 0.2f, 0.7f, 1.3f, 0.8f, 0.8f, 0.8f};
  for (int i = 0; i < 7; ++i) {
    const VacuumCannonRing& r = fx_.rings[i];
    EXPECT_NEAR(r.position.z, 2.69f + 0.25f * float(i + 1), 1e-5f) << i;
    EXPECT_NEAR(r.position.x, 0.03f, 1e-6f) << i;
    EXPECT_EQ(r.radius, VacuumCannonFx_Tuning.ringRadius[i]);
    EXPECT_NEAR(r.pulse, pulses[i], 1e-6f) << i;
    EXPECT_EQ(r.colour, alphas[i] << 24 | 0xFFFFFFu) << i;
  }
  for (const VacuumCannonSwirl& s : fx_.swirls) {
    EXPECT_GE(s.ring, 0);
    EXPECT_LT(s.ring, 6);
    EXPECT_EQ(s.colour, 0x00FFFFFFu);
    EXPECT_EQ(s.size, 0.45f);
    EXPECT_TRUE(s.key == VacuumCannonFx_Tuning.swirlKeyA || s.key == VacuumCannonFx_Tuning.swirlKeyB);
  }
}

TEST_F(VacuumCannonFxTest, InitBindsTheLevelTexturesOfTheFourKeys) {
  VacuumCannonFx_Init();
  const VacuumCannonFxTuning& t = VacuumCannonFx_Tuning;
  struct Case {
    uint32_t key, bits;
    int32_t slot;
  } cases[] = {{t.tubeKey, 0x800060D9u, 84}, {t.rippleKey, 0xE80060D9u, 87}, {t.swirlKeyA, 0xE80060C5u, 85},
               {t.swirlKeyB, 0xE80060C5u, 86}};
  for (const Case& c : cases) {
    EXPECT_EQ(c.key & ~(0x7FFu << 16), c.bits) << c.slot;
    EXPECT_EQ(DRAW_KeyTexture(c.key), FX_LevelTexture(c.slot)) << c.slot;
  }
}

// Without a target the chain settles straight along the look direction at the ring spacings; a
// target bends its far end toward it.
TEST_F(VacuumCannonFxTest, TheTubeTrailsAlongTheLookOrBendsToTheTarget) {
  const VEC3 f{0.6f, 0.0f, 0.8f};
  for (int frame = 0; frame < 300; ++frame) Frame();
  float along = 0.0f;
  VEC3 previous = muzzle_;
  for (int i = 0; i < 7; ++i) {
    along += VacuumCannonFx_Tuning.spacing[i];
    const VEC3 want = V3MulAdd(muzzle_, f, along);
    EXPECT_LT(Dist(fx_.rings[i].position, want), 1e-3f) << i;
    EXPECT_NEAR(Dist(fx_.rings[i].position, previous), VacuumCannonFx_Tuning.spacing[i], 1e-5f) << "constrained";
    previous = fx_.rings[i].position;
  }
  const VEC3 straightEnd = fx_.rings[6].position;
  target_.matrix.m[12] = -4.0f;
  target_.matrix.m[14] = 6.0f;
  for (int frame = 0; frame < 300; ++frame) Frame(&target_);
  const VEC3 aim{-4.0f, 0.0f, 6.0f};
  EXPECT_LT(Dist(fx_.rings[6].position, aim), Dist(straightEnd, aim) - 1.0f);
  EXPECT_GT(fx_.rings[6].position.x, muzzle_.x - 4.0f) << "the look direction still pulls it";
}

// Without a Player the chain stands still.
TEST_F(VacuumCannonFxTest, ATubeWithoutAPlayerStandsStill) {
  ownerBlock_[0] = nullptr;
  const VEC3 before = fx_.rings[4].position;
  Frame();
  EXPECT_EQ(fx_.rings[4].position.x, before.x);
  EXPECT_EQ(fx_.rings[4].position.z, before.z);
}

TEST_F(VacuumCannonFxTest, APulseSwellsTheRingBySmoothTriangle) {
  struct Case {
    float pulse, factor;
  } cases[] = {{0.0f, 1.0f}, {0.25f, 1.175f}, {0.5f, 1.35f}, {0.75f, 1.175f}, {1.0f, 1.0f}};
  for (const Case& c : cases) EXPECT_NEAR(VacuumCannonFx_PulsedRadius(0.1f, c.pulse), 0.1f * c.factor, 1e-7f) << c.pulse;
  // Drawn: ring 0's circle (the second vertex of each pair of band 0) at 1.175 its radius.
  fx_.rings[0].pulse = 0.25f;
  Frame();
  const DRAW_Item* tube = TubeItem();
  ASSERT_NE(tube, nullptr);
  ASSERT_EQ(tube->count, 182u);
  const auto* v = static_cast<const DRAW_Vertex6*>(tube->data);
  for (int j = 0; j < 13; ++j) {
    const VEC3 p{v[2 * j + 1].x, v[2 * j + 1].y, v[2 * j + 1].z};
    EXPECT_NEAR(Dist(p, fx_.rings[0].position), 0.1175f, 1e-4f) << j;
    const VEC3 q{v[2 * j].x, v[2 * j].y, v[2 * j].z};
    EXPECT_NEAR(Dist(q, muzzle_), 0.06f, 1e-5f) << "the tube starts on the muzzle circle";
  }
  EXPECT_NEAR(fx_.rings[0].pulse, 0.3f, 1e-6f);
  EXPECT_EQ(v[0].v, 32768) << "the muzzle side one texture along";
  EXPECT_EQ(v[1].v, 0);
  EXPECT_EQ(v[24].u, 32768) << "u = 12 / 12 at the closing point";
}

// Swirls run down the chain toward the muzzle; ring 0's stretch is crossed within one frame, and
// the swirl starts again at ring 6, fading in.
TEST_F(VacuumCannonFxTest, SwirlsRunDownTheTubeIntoTheMuzzle) {
  struct Case {
    int32_t ring;
    float progress;
    int32_t ringAfter;
    float progressAfter;
  } cases[] = {
      {0, 0.0f, 0, 0.2f / 0.06f},              // at the ring: across its stretch in a step
      {0, 0.5f, 0, 0.5f + 0.2f / 0.06f},
      {0, 1.0f, 6, 0.2f / 0.9f},               // at the muzzle: back to ring 6
      {3, 1.25f, 2, 0.25f + 0.2f / 0.3f},      // on to the next ring, keeping the excess
      {5, 0.0f, 5, 0.2f / 0.9f},
  };
  for (const Case& c : cases) {
    VacuumCannonSwirl& s = fx_.swirls[0];
    s.ring = c.ring;
    s.progress = c.progress;
    s.colour = 0x00FFFFFFu;
    VacuumCannonFx_StepSwirls(&fx_, &muzzle_);
    EXPECT_EQ(s.ring, c.ringAfter) << c.ring << " " << c.progress;
    EXPECT_NEAR(s.progress, c.progressAfter, 1e-5f) << c.ring << " " << c.progress;
    EXPECT_EQ(s.colour >> 24, 0x25u);
  }
  VacuumCannonSwirl& s = fx_.swirls[0];
  s.ring = 0;
  s.progress = 0.0f;
  VacuumCannonFx_StepSwirls(&fx_, &muzzle_);
  VacuumCannonFx_StepSwirls(&fx_, &muzzle_);
  EXPECT_EQ(s.ring, 6) << "reached the muzzle within one frame";
  EXPECT_EQ(s.size, 0.45f);
  uint32_t alpha[4];
  s.colour = 0x00FFFFFFu;
  for (uint32_t& a : alpha) {
    VacuumCannonFx_StepSwirls(&fx_, &muzzle_);
    a = s.colour >> 24;
  }
  EXPECT_EQ(alpha[0], 0x25u);
  EXPECT_EQ(alpha[1], 0x4Au);
  EXPECT_EQ(alpha[2], 0x6Fu);
  EXPECT_EQ(alpha[3], 0x6Fu) << "stays once past 0x55";
  EXPECT_NEAR(s.size, 0.37f, 1e-6f);
}

// With less than the tube's 182 vertices of room the swirls are still drawn and the rings move;
// with room the tube and the six ripples follow.
TEST_F(VacuumCannonFxTest, WithoutRoomForTheTubeSwirlsStillDrawAndRingsStillMove) {
  struct Case {
    bool crowded;
  } cases[] = {{true}, {false}};
  for (const Case& c : cases) {
    DRAW_BeginFrame();
    if (c.crowded) {
      const uint32_t left = DRAW_DataRemaining();
      ASSERT_NE(DRAW_ReserveVertices((left - 2500) / 20, 6), nullptr);
    }
    const uint32_t itemsBefore = DRAW_ItemCount();
    const VEC3 before = fx_.rings[6].position;
    VacuumCannonFx_Draw(&fx_, &muzzle_, nullptr);
    EXPECT_GT(Dist(fx_.rings[6].position, before), 1e-4f) << c.crowded;
    uint32_t swirlQuads = 0, ripples = 0;
    for (uint32_t i = itemsBefore; i < DRAW_ItemCount(); ++i) {
      const DRAW_Item& item = DRAW_Items()[i];
      const uint32_t texture = DRAW_KeyTexture(item.key);
      swirlQuads += DRAW_KeyFormat(item.key) == 1 && (texture == DRAW_KeyTexture(VacuumCannonFx_Tuning.swirlKeyA) ||
                                                      texture == DRAW_KeyTexture(VacuumCannonFx_Tuning.swirlKeyB));
      ripples += texture == DRAW_KeyTexture(VacuumCannonFx_Tuning.rippleKey) && item.count == 6;
    }
    EXPECT_EQ(swirlQuads, 20u) << c.crowded;
    EXPECT_EQ(TubeItem() != nullptr, !c.crowded);
    EXPECT_EQ(ripples, c.crowded ? 0u : 6u);
  }
}

}  // namespace
