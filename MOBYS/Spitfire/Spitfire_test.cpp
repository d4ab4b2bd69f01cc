// test-labels: weapons streams
#include "MOBYS/Spitfire/Spitfire.h"

#include <gtest/gtest.h>

#include <cmath>

#include "CORE/Player/weapon.h"
#include "EFFECTS/MobyFlame.h"
#include "ENGINE/anim_types.h"
#include "ENGINE/par.h"
#include "MOBYS/weapon_test_rig.h"

namespace {

class SpitfireTest : public weaponrig::Rig {
 protected:
  void SetUp() override {
    Rig::SetUp();
    defaultGridFlags_ = 0x101;
    PAR_Shutdown();
    PAR_ClearMemoryRequest();
    PAR_RequestMemory(16 * PAR_BLOCK_BYTES);
    PAR_AllocateMemory();
    MobyFlame_Reset();
    type_ = AddWeaponType(Spitfire_Class, 2, SPITFIRE_SIG);
    ownerWord_ = &hero();
    launcher_.privateData = &ownerWord_;
  }
  void TearDown() override {
    MobyFlame_Reset();
    PAR_Shutdown();
    Rig::TearDown();
  }
  Moby* Launch(float strength, int32_t entry = 81, VEC4 at = {0, 1, -0.3f, 1}) {
    const VEC3 dir{0, 0, 1};
    return Spitfire_Spawn(&launcher_, &at, &dir, entry, 0.4f, strength);
  }
  static bool Gone(const Moby* m) { return !(m->flags & MOBY_FLAG_ACTIVE) || (m->flags & MOBY_FLAG_DYING); }
  // Updates until the fireball ends; gives the updates it lived.
  int Fly(Moby* m, int most = 200) {
    for (int i = 1; i <= most; ++i) {
      Step(1);
      if (Gone(m)) return i;
    }
    return -1;
  }
  static SpitfirePrivate* P(Moby* m) { return static_cast<SpitfirePrivate*>(m->privateData); }
  MobyType* type_ = nullptr;
  Player* ownerWord_ = nullptr;
  Moby launcher_{};
};

TEST_F(SpitfireTest, StrengthSetsLaunchLifeAndRadius) {
  Build();
  EXPECT_EQ(Spitfire_Class.privateSize, 40u);
  EXPECT_EQ(MOBY_FindClass(SPITFIRE_SIG), &Spitfire_Class);
  EXPECT_EQ(Launch(29.9f), nullptr);
  Moby* m = Launch(30.0f);
  ASSERT_NE(m, nullptr);
  EXPECT_FLOAT_EQ(m->unk70, 30.0f);
  EXPECT_EQ(P(m)->owner, &hero());
  EXPECT_FLOAT_EQ(P(m)->sprayAxis.y, 1.0f);
  EXPECT_FLOAT_EQ(Spitfire_Radius(30.0f), 0.84f);
  EXPECT_FLOAT_EQ(Spitfire_Radius(90.0f), 1.02f);
  // Open air: it lives its strength in updates, 0.4 a step.
  EXPECT_EQ(Fly(m), 30);
  EXPECT_NEAR(m->matrix.m[14], -0.3f + 30 * 0.4f, 1e-3f) << "moved on its last update too";
}

// Through the hero's own moby (a sphere round (0, 1, 0)); it explodes before moving into another.
TEST_F(SpitfireTest, FliesThroughItsHeroAndStopsShortOfAnythingElse) {
  Moby* block = AddTarget({0.0f, 1.0f, 6.0f}, 3);
  Build();
  Moby* m = Launch(90.0f, 81, VEC4{0, 1, -1.0f, 1});
  ASSERT_NE(m, nullptr);
  const int lived = Fly(m);
  EXPECT_GT(lived, 5) << "not stopped by the hero moby";
  EXPECT_LT(m->matrix.m[14], 6.0f - 0.5f) << "never inside the block";
  EXPECT_GT(m->matrix.m[14], 6.0f - 0.5f - 0.4f);
  (void)block;
  EXPECT_TRUE(hits_.empty()) << "kind 3 is not damaged";
}

// Kinds 1 and 5 in the radius cut the life to 5; the others do not.
TEST_F(SpitfireTest, FuseKindsAndDamagedKinds) {
  struct Case {
    uint8_t kind;
    bool fuse;
  };
  const Case cases[] = {{1, true}, {5, true}, {2, false}, {4, false}, {3, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.kind));
    TearDown();
    SetUp();
    // Beside the path: within the radius 1.02 of the path, never on it.
    Moby* t = AddTarget({1.4f, 1.0f, 4.0f}, c.kind);
    Build();
    Moby* m = Launch(90.0f);
    ASSERT_NE(m, nullptr);
    const int lived = Fly(m);
    if (c.fuse) {
      EXPECT_LT(lived, 20);
    } else {
      EXPECT_EQ(lived, 90);
    }
    // Five updates on, the fireball has flown past: the fuse alone damages nothing.
    EXPECT_TRUE(hits_.empty());
    (void)t;
  }
}

// The explosion damages kinds 1, 2, 4 and 5 in its radius, not kind 3.
TEST_F(SpitfireTest, DamagedKindsAtTheEndOfLife) {
  for (uint8_t kind : {1, 2, 3, 4, 5}) {
    SCOPED_TRACE(int(kind));
    TearDown();
    SetUp();
    // Reached only where it ends (a kind 1 or 5 there lights the fuse on the last updates).
    Moby* t = AddTarget({1.2f, 1.0f, -0.3f + 30 * 0.4f}, kind);
    Build();
    Moby* m = Launch(30.0f);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(Fly(m), 30);
    ASSERT_EQ(hits_.size(), kind == 3 ? 0u : 1u);
    if (kind == 3) continue;
    EXPECT_EQ(hits_[0].victim, t);
    EXPECT_EQ(hits_[0].source, m);
    EXPECT_EQ(hits_[0].grade, 3);
  }
}

// Row 81 pays the flamethrower its experience and burns for weapon 10 and the owner; row 251 pays
// nothing and burns with weapon 0 and no player.
TEST_F(SpitfireTest, LauncherRowDecidesExperienceAndBurn) {
  for (int32_t entry : {81, 251}) {
    SCOPED_TRACE(entry);
    TearDown();
    SetUp();
    Moby* t = AddTarget({0.0f, 1.0f, 3.0f}, 1);
    alignas(16) static ANIM_Mixer mixer;
    mixer = ANIM_Mixer{};
    t->mixer = &mixer;
    Build();
    WeaponInfo* w = WEAPON_GetInfo(10, -1);
    WEAPON_SetLevel(10, 0, -1);
    w->experience = 0;
    answers_ = {3};
    Moby* m = Launch(30.0f, entry, VEC4{0, 1, 1.5f, 1});
    ASSERT_NE(m, nullptr);
    Fly(m);
    ASSERT_EQ(hits_.size(), 1u);
    EXPECT_FLOAT_EQ(hits_[0].amount, entry == 81 ? 70.0f : 200.0f);
    EXPECT_EQ(hits_[0].kind, entry == 81 ? 1 : 0);
    if (entry == 81)
      EXPECT_GT(w->experience, 0u);
    else
      EXPECT_EQ(w->experience, 0u);
    const MobyFlameEntry* e = MobyFlame_Find(t);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->experienceWeapon, entry == 81 ? 10u : 0u);
    EXPECT_EQ(e->player, entry == 81 ? &hero() : nullptr);
    EXPECT_FLOAT_EQ(e->damagePerFrame, 1.0f);
    MobyFlame_Reset();
    t->mixer = nullptr;
  }
}

// Three sprays of 8 particles an update, 120 degrees apart, the spray axis turning 0.025 a particle.
TEST_F(SpitfireTest, ThreeSpraysOfEightAnUpdate) {
  Build();
  ASSERT_GE(Spitfire_FlameClass(), 0);
  VEC3 axis{0, 1, 0};
  const VEC3 flight{0, 0, 1}, at{0, 1, 0};
  EXPECT_EQ(Spitfire_EmitFlames(Spitfire_FlameClass(), &Spitfire_FlameParams, &at, &flight, &axis, 30.0f), 8);
  EXPECT_NEAR(std::atan2(-axis.x, axis.y), 8 * 0.025f, 1e-4f);
  Moby* m = Launch(60.0f);
  ASSERT_NE(m, nullptr);
  int32_t before = 0;
  PAR_Peek(&before, Spitfire_FlameClass());
  Step(1);
  const VEC3 s = P(m)->sprayAxis;
  // One update: three fans of 0.2 and three turns of 120 degrees: 0.6 radians on.
  EXPECT_NEAR(std::fabs(std::atan2(s.x, s.y)), 0.6f, 1e-3f);
  EXPECT_NEAR(V3LenSq(s), 1.0f, 1e-4f);
}

}  // namespace
