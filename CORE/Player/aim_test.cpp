// test-labels: herocombat
#include "CORE/Player/aim.h"

#include <cmath>

#include <gtest/gtest.h>

#include "ENGINE/collision_result.h"
#include "ENGINE/grid_handle.h"
#include "MOBYS/weapon_test_rig.h"

namespace {

class Aim : public weaponrig::Rig {
 protected:
  // The weapon's moby, owned by the hero; the hero moby raised to the given height.
  void Ready(float heroY) {
    gun_ = AddTarget({30, 1, -30}, 0, weaponrig::Shape::Sphere, false);
    Build();
    PLAYER_SetOwner(gun_, &heroObject);
    heroObject.heroMoby->matrix.m[13] = heroY;
    ASSERT_TRUE(RETICLE_InitStyle(&r_, 0, 0, 0, nullptr));
  }
  // Drop 1 over 10 updates, 0.1 a update forward: the chords end 1 and 2 ahead, 1 and 4 down.
  AimTuning Ballistic() const {
    AimTuning t{};
    t.muzzle = {0, 1, 0};
    t.dropFactor = 1.0f;
    t.gravity = 0.02f;
    t.speed = 0.1f;
    t.minNormalY = 0.5f;
    t.downCos = 0.8f;
    t.downSin = -0.6f;
    t.acceptPlain = 1;
    return t;
  }
  Moby* gun_ = nullptr;
  Reticle r_{};
};

TEST_F(Aim, FirstPersonStraightAheadShootsDownAlongTheTuning) {
  Ready(1.0f);
  const AimTuning t = Ballistic();
  VEC3 out{7, 7, 7};
  hero().lookMatrix.m[13] = 2.4f;  // above the hero moby
  ASSERT_TRUE(AIM_SolveTrajectory(gun_, &hero().lookMatrix, 1, &out, &r_, &t, 0));
  // From the eyes at 2.4 along (0, -0.6, 0.8), not along the look: the floor 3.2 ahead.
  EXPECT_NEAR(out.y, 0.0f, 1e-4f);
  EXPECT_NEAR(out.z, 3.2f, 1e-3f);
  EXPECT_NEAR(out.x, 0.0f, 1e-5f);
}

TEST_F(Aim, TheArcEndsWithAFiveUnitProbeDown) {
  Ready(20.0f);
  const AimTuning t = Ballistic();
  VEC3 out{7, 7, 7};
  EXPECT_FALSE(AIM_SolveTrajectory(gun_, &hero().lookMatrix, 0, &out, &r_, &t, 0)) << "Q at 17, the floor 17 below";
  EXPECT_EQ(out.x, 7.0f);
  EXPECT_EQ(out.z, 7.0f);
  heroObject.heroMoby->matrix.m[13] = 6.0f;  // Q at 3
  ASSERT_TRUE(AIM_SolveTrajectory(gun_, &hero().lookMatrix, 0, &out, &r_, &t, 0));
  EXPECT_NEAR(out.y, 0.0f, 1e-4f);
  EXPECT_NEAR(out.z, 2.0f, 1e-4f);
}

TEST_F(Aim, TheIgnoredTypeIsRefusedOnTheFirstChordOnly) {
  // A moby across the second chord (from (0, 6, 1) to (0, 3, 2)) is accepted though ignored.
  Moby* onSecond = AddTarget({0, 4.5f, 1.5f});
  Ready(6.0f);
  const AimTuning t = Ballistic();
  VEC3 out{};
  ASSERT_TRUE(AIM_SolveTrajectory(gun_, &hero().lookMatrix, 0, &out, &r_, &t, onSecond->type->name));
  EXPECT_GT(out.y, 3.9f);
  // The same moby met by the first chord's test is refused, and the reticle drawn grey.
  CollisionResult hit{};
  hit.kind = OBJ_KIND_MOBY;
  hit.object = onSecond;
  hit.normal = {0, 1, 0};
  const VEC3 at{0, 5, 1};
  VEC3 kept{7, 7, 7};
  const float angle = r_.angle1;
  EXPECT_FALSE(AIM_CheckImpact(gun_, &at, &hit, &kept, &r_, &t, onSecond->type->name));
  EXPECT_EQ(kept.x, 7.0f);
  EXPECT_EQ(r_.pulseState, 2);
  EXPECT_NE(r_.angle1, angle) << "still drawn";
  float w, h;
  uint32_t c1, c2;
  RETICLE_GetLook(&r_, &w, &h, &c1, &c2);
  EXPECT_EQ(c1, 0x77CCCCCCu);
  EXPECT_TRUE(AIM_CheckImpact(gun_, &at, &hit, &kept, &r_, &t, 0));
  EXPECT_EQ(r_.pulseState, 0);
  // Surfaces: a flagged one needs acceptFlagged; a steep or slide one needs acceptPlain.
  hit.kind = OBJ_KIND_WORLD;
  hit.polyFlags = 0x4;
  EXPECT_FALSE(AIM_CheckImpact(gun_, &at, &hit, &kept, &r_, &t, 0));
  AimTuning strict = t;
  strict.acceptPlain = 0;
  hit.polyFlags = 0x1;
  EXPECT_FALSE(AIM_CheckImpact(gun_, &at, &hit, &kept, &r_, &strict, 0));
  hit.polyFlags = 0;
  EXPECT_TRUE(AIM_CheckImpact(gun_, &at, &hit, &kept, &r_, &strict, 0));
  hit.normal = {1, 0, 0};
  EXPECT_FALSE(AIM_CheckImpact(gun_, &at, &hit, &kept, &r_, &strict, 0));
}

TEST_F(Aim, TheLockPulseRunsTenDrawsAndPeaksAtHalfTime) {
  Moby* a = AddTarget({0, 1, 5});
  Moby* b = AddTarget({1, 1, 5});
  Ready(1.0f);
  RETICLE_SetTarget(&r_, 1, a, 2);
  float w = 0, h = 0;
  uint32_t c1, c2;
  for (int draw = 1; draw <= 10; ++draw) {
    RETICLE_GetLook(&r_, &w, &h, &c1, &c2);
    if (draw == 5) { EXPECT_NEAR(w, 0.35f * 1.5f, 1e-5f); }
    if (draw == 9) { ASSERT_EQ(r_.pulseState, 1); }
    if (draw == 2) {
      RETICLE_SetTarget(&r_, 1, a, 2);  // the same target: the pulse goes on
      EXPECT_NEAR(r_.pulseTime, 0.2f, 1e-6f);
    }
  }
  EXPECT_EQ(r_.pulseState, 0);
  EXPECT_EQ(w, 0.35f);
  EXPECT_EQ(c1, 0x770000FFu);
  RETICLE_SetTarget(&r_, 1, b, 2);
  EXPECT_EQ(r_.pulseState, 1) << "another target restarts it";
  RETICLE_SetTarget(&r_, 0, b, 2);
  EXPECT_EQ(r_.target, nullptr);
  EXPECT_EQ(r_.targetKind, 0);
  EXPECT_EQ(r_.pulseState, 0);
}

TEST_F(Aim, StylesAndSpin) {
  Ready(1.0f);
  Reticle before = r_;
  EXPECT_FALSE(RETICLE_InitStyle(&r_, 5, 0, 0, nullptr));
  EXPECT_EQ(std::memcmp(&before, &r_, sizeof r_), 0) << "nothing changed";
  r_.locked = 1;
  EXPECT_FALSE(RETICLE_InitStyle(&r_, 4, 1, 2, nullptr));
  EXPECT_EQ(r_.locked, 0) << "cleared";
  EXPECT_EQ(r_.style, before.style) << "style kept";
  ASSERT_TRUE(RETICLE_InitStyle(&r_, 1, 0, 0, nullptr));
  ASSERT_NE(r_.key2, 0u);
  const VEC3 at{0, 1, 3};
  RETICLE_Draw(&r_, &at, 0);
  EXPECT_NEAR(r_.angle1, -0.020944f, 1e-7f);
  EXPECT_NEAR(r_.angle2, 0.020944f, 1e-7f);
  for (int i = 0; i < 200; ++i) RETICLE_Draw(&r_, &at, 0);
  EXPECT_GE(r_.angle1, -3.1415927f);
  EXPECT_LE(r_.angle2, 3.1415927f);
  ASSERT_TRUE(RETICLE_InitStyle(&r_, 2, 0, 0, nullptr));
  EXPECT_EQ(r_.key2, 0u);
}

}  // namespace
