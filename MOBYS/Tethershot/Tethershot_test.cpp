// test-labels: weapons wrench
#include "MOBYS/Tethershot/Tethershot.h"

#include <gtest/gtest.h>

#include "CORE/system_callbacks.h"
#include "MOBYS/weapon_common.h"
#include "MOBYS/weapon_test_rig.h"
#include "CORE/Player/hookshot.h"

namespace {

constexpr uint32_t kFire = 0x2000;
float InReach(Moby*) { return 100.0f; }

class TethershotTest : public weaponrig::Rig {
 protected:
  void TearDown() override {
    HOOKSHOT_AnchorRange = NULLHOOK_HookshotAnchorRange;
    weaponrig::Rig::TearDown();
  }
  // A hookshot anchor in front of the hero, and a moby of another type beside it. Neither the
  // anchor nor the hero moby stands in the anchor's line of sight.
  Moby* Ready() {
    anchor_ = AddTarget({0, 2, 6});
    anchor_->type->name = HOOKSHOT_AnchorSignature;
    gridFlags_[anchor_] = 0x8;
    heroGridFlags_ = 0x9;
    HOOKSHOT_AnchorRange = InReach;
    other_ = AddTarget({2, 1, 3});
    AddWeaponType(Tethershot_Class, 1, TETHERSHOT_SIG);
    Build();
    MATRIX4 unit{};
    unit.m[0] = unit.m[5] = unit.m[10] = unit.m[15] = 1.0f;
    Moby* m = MOBY_SpawnMoby(WEAPON_FindLevelType(TETHERSHOT_SIG), TETHERSHOT_SIG, &unit, 255);
    EXPECT_NE(m, nullptr);
    P(m)->owner = &hero();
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
  Tethershot_StartTimer(m);
  hero().padHeld = kFire;
  for (int i = 0; i < 200; ++i) {
    Tethershot_Update(m, kDt);
    EXPECT_EQ(Tethershot_GetParam(m), nullptr);
  }
  EXPECT_FLOAT_EQ(P(m)->lockout, 0.50001f);
  hero().padHeld = 0;
  int updates = 0;
  while (Tethershot_GetParam(m) == nullptr && updates < 100) {
    Tethershot_Update(m, kDt);
    ++updates;
  }
  EXPECT_EQ(updates, 17) << "16 updates locked out, the search on the next";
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
  Tethershot_Update(m, kDt);
  EXPECT_EQ(Tethershot_GetParam(m), anchor_);
  EXPECT_EQ(P(m)->reticle.target, nullptr) << "no reticle for another owner";
  EXPECT_EQ(P(m)->reticle.angle1, spun) << "and none drawn";
  // No anchor found: nothing on offer, nothing drawn.
  P(m)->owner = &hero();
  HOOKSHOT_AnchorRange = NULLHOOK_HookshotAnchorRange;  // the anchor out of reach
  Tethershot_Update(m, kDt);
  EXPECT_EQ(Tethershot_GetParam(m), nullptr);
  EXPECT_EQ(P(m)->reticle.target, nullptr);
}

}  // namespace
