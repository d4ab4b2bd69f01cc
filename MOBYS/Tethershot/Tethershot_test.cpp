// test-labels: weapons wrench
#include "MOBYS/Tethershot/Tethershot.h"

#include <gtest/gtest.h>

#include "MOBYS/weapon_common.h"
#include "MOBYS/weapon_test_rig.h"

namespace {

constexpr uint32_t kFire = 0x2000;

class TethershotTest : public weaponrig::Rig {
 protected:
  Moby* Ready() {
    anchor_ = AddTarget({0, 2, 6});
    other_ = AddTarget({2, 1, 3});
    AddWeaponType(Tethershot_Class, 1, TETHERSHOT_SIG);
    Build();
    MATRIX4 unit{};
    unit.m[0] = unit.m[5] = unit.m[10] = unit.m[15] = 1.0f;
    Moby* m = MOBY_SpawnMoby(WEAPON_FindLevelType(TETHERSHOT_SIG), TETHERSHOT_SIG, &unit, 255);
    EXPECT_NE(m, nullptr);
    P(m)->owner = &hero();
    stubAnswers_["HOOKSHOT_FindTarget"] = int32_t(reinterpret_cast<uintptr_t>(anchor_));
    calls_.clear();
    return m;
  }
  static TethershotPrivate* P(Moby* m) { return static_cast<TethershotPrivate*>(m->privateData); }
  Moby* anchor_ = nullptr;
  Moby* other_ = nullptr;
};

TEST_F(TethershotTest, ClassRecord) {
  EXPECT_EQ(Tethershot_Class.privateSize, 56u);
  EXPECT_EQ(TETHERSHOT_SIG, SIG_CalcCaseInsensitiveSignature("Tethershot"));
  EXPECT_EQ(MOBY_FindClass(TETHERSHOT_SIG), &Tethershot_Class);
  EXPECT_EQ(Tethershot_Class.damage, nullptr);
  EXPECT_EQ(Tethershot_Class.typeLoad, nullptr);
}

// After a ride: locked out for as long as fire is held, then 0.50001 s (16 updates) more.
TEST_F(TethershotTest, LockOutHoldsWhileFireIsHeldThenHalfASecond) {
  Moby* m = Ready();
  Tethershot_Update(m, kDt);
  EXPECT_EQ(Tethershot_GetParam(m), anchor_);
  EXPECT_EQ(Count("HOOKSHOT_FindTarget"), 1);
  Tethershot_StartTimer(m);
  hero().padHeld = kFire;
  calls_.clear();
  for (int i = 0; i < 200; ++i) {
    Tethershot_Update(m, kDt);
    EXPECT_EQ(Tethershot_GetParam(m), nullptr);
  }
  EXPECT_FLOAT_EQ(P(m)->lockout, 0.50001f);
  hero().padHeld = 0;
  int locked = 0;
  while (Count("HOOKSHOT_FindTarget") == 0 && locked < 100) {
    EXPECT_EQ(Tethershot_GetParam(m), nullptr);
    Tethershot_Update(m, kDt);
    if (Count("HOOKSHOT_FindTarget") == 0) ++locked;
  }
  EXPECT_EQ(locked, 16);
  EXPECT_EQ(Tethershot_GetParam(m), anchor_);
  // Pressing fire again after the latch was let go does not stop a new lock-out.
  Tethershot_StartTimer(m);
  Tethershot_Update(m, kDt);
  hero().padHeld = kFire;
  Tethershot_Update(m, kDt);
  EXPECT_EQ(P(m)->holdLatch, 0);
  EXPECT_LT(P(m)->lockout, 0.50001f);
}

TEST_F(TethershotTest, TypeChecksOfTheThreeOperations) {
  Moby* m = Ready();
  Tethershot_Update(m, kDt);
  ASSERT_EQ(Tethershot_GetParam(m), anchor_);
  // Another type: no parameter, no timer; the animation acts on any moby.
  EXPECT_EQ(Tethershot_GetParam(other_), nullptr);
  EXPECT_EQ(Tethershot_GetParam(nullptr), nullptr);
  Tethershot_StartTimer(other_);
  Tethershot_Update(m, kDt);
  EXPECT_EQ(Tethershot_GetParam(m), anchor_);
  other_->state = 0;
  Tethershot_StartAnim(other_);
  EXPECT_EQ(other_->state, 1);
  Tethershot_StartAnim(m);
  EXPECT_EQ(m->state, 1);
}

// The reticle is drawn only for the global hero; the anchor is searched and kept for any owner.
TEST_F(TethershotTest, ReticleOnlyForTheGlobalHero) {
  Moby* m = Ready();
  Tethershot_Update(m, kDt);
  EXPECT_EQ(P(m)->reticle.target, anchor_) << "the hero's reticle locks on the anchor";
  const float spun = P(m)->reticle.angle1;
  static Player other;
  other = hero();
  P(m)->owner = &other;
  P(m)->reticle.target = nullptr;
  calls_.clear();
  Tethershot_Update(m, kDt);
  EXPECT_EQ(Count("HOOKSHOT_FindTarget"), 1);
  EXPECT_EQ(Tethershot_GetParam(m), anchor_);
  EXPECT_EQ(P(m)->reticle.target, nullptr) << "no reticle for another owner";
  EXPECT_EQ(P(m)->reticle.angle1, spun) << "and none drawn";
  // No anchor found: nothing on offer, nothing drawn.
  P(m)->owner = &hero();
  stubAnswers_["HOOKSHOT_FindTarget"] = 0;
  calls_.clear();
  Tethershot_Update(m, kDt);
  EXPECT_EQ(Tethershot_GetParam(m), nullptr);
  EXPECT_EQ(P(m)->reticle.target, nullptr);
}

}  // namespace
