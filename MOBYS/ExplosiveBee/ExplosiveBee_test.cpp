// test-labels: weapons gloves
#include "MOBYS/ExplosiveBee/ExplosiveBee.h"

#include <gtest/gtest.h>

#include "EFFECTS/MobyPoison.h"
#include "ENGINE/anim_types.h"
#include "ENGINE/damage.h"
#include "MOBYS/weapon_test_rig.h"

namespace {

class ExplosiveBeeTest : public weaponrig::Rig {
 protected:
  void SetUp() override {
    Rig::SetUp();
    defaultGridFlags_ = 0x101;
    MobyPoison_Reset();
    AddWeaponType(SwarmManager_Class, 2, SWARM_MANAGER_SIG);
    beeType_ = AddWeaponType(ExplosiveBee_Class, 6, EXPLOSIVE_BEE_SIG);
    beeType_->formCount = 2;
    beeType_->forms[1] = beeType_->forms[0];
    beeType_->forms[1].name = EXPLOSIVE_BEE_UPGRADED_FORM;
  }
  static ExplosiveBeePrivate* B(Moby* m) { return static_cast<ExplosiveBeePrivate*>(m->privateData); }
  Moby* Bee(VEC3 at, int32_t level = 0) {
    const VEC3 dir{0, 0, 1};
    Moby* bee = ExplosiveBee_Spawn(nullptr, nullptr, &at, &dir, 0, level);
    EXPECT_NE(bee, nullptr);
    if (bee) B(bee)->owner = &hero();
    return bee;
  }
  int HitsOn(const Moby* m) const {
    int n = 0;
    for (const weaponrig::Hit& h : hits_) n += h.victim == m;
    return n;
  }
  MobyType* beeType_ = nullptr;
};

TEST_F(ExplosiveBeeTest, RecordAndTable) {
  EXPECT_EQ(EXPLOSIVE_BEE_SIG, SIG_CalcCaseInsensitiveSignature("ExplosiveBee"));
  EXPECT_EQ(MOBY_FindClass(EXPLOSIVE_BEE_SIG), &ExplosiveBee_Class);
  EXPECT_EQ(ExplosiveBee_Class.damage, nullptr);
}

// A bee takes a new target only while wandering (3) or hovering (5).
TEST_F(ExplosiveBeeTest, TakesATargetOnlyWanderingOrHovering) {
  Moby* enemy = AddTarget({0.0f, 1.0f, 6.0f});
  Build();
  for (uint8_t state : {BEE_SPAWNED, BEE_LAUNCH, BEE_START_WANDER, BEE_WANDER, BEE_START_HOVER, BEE_HOVER,
                        BEE_START_FETCH, BEE_FETCH, BEE_DISMISSED, BEE_FADING}) {
    Moby* bee = Bee({0.0f, 2.0f, 0.0f});
    bee->state = state;
    B(bee)->alpha = 200.0f;
    B(bee)->goal = VEC3{0.0f, 2.0f, 0.0f};
    ExplosiveBee_SetTargetMoby(bee, enemy, SWARM_MODE_ATTACK);
    const uint8_t before = bee->state;
    ExplosiveBee_Update(bee, kDt);
    const bool took = bee->state == BEE_START_ATTACK;
    EXPECT_EQ(took, before == BEE_WANDER || before == BEE_HOVER) << int(before);
    MOBY_DestroyMoby(bee, 1);
    Step(4);
  }
}

// The wind-up slows by 0.01 a frame from 0.5 and dives after 50 frames at the latest; the
// strike hits its target only, with row 141 + level.
TEST_F(ExplosiveBeeTest, WindUpDiveAndStrikeTheTargetOnly) {
  Moby* enemy = AddTarget({0.0f, 1.0f, 6.0f});
  Moby* bystander = AddTarget({0.5f, 1.0f, 6.5f});
  Build();
  Moby* bee = Bee({0.0f, 2.0f, 0.0f}, 4);
  bee->state = BEE_WANDER;
  ExplosiveBee_SetTargetMoby(bee, enemy, SWARM_MODE_ATTACK);
  Step(2);  // takes it while wandering, starts the attack the next frame
  ASSERT_EQ(bee->state, BEE_WIND_UP);
  EXPECT_FLOAT_EQ(B(bee)->speed, 0.49f);
  // A wind-up point out of reach: the speed runs out, and it dives anyway.
  B(bee)->goal = VEC3{0.0f, 2.0f, -100.0f};
  int frames = 1;
  while (bee->state == BEE_WIND_UP && frames < 100) {
    Step(1);
    ++frames;
  }
  EXPECT_EQ(bee->state, BEE_DIVE);
  // Fifty steps of 0.01 from 0.5 in float leave a trace above 0: the dive comes at the next.
  EXPECT_LE(frames, 51);
  EXPECT_GE(frames, 50);
  for (int i = 0; i < 200 && (bee->flags & MOBY_FLAG_ACTIVE) && !(bee->flags & MOBY_FLAG_DYING); ++i) Step(1);
  ASSERT_EQ(HitsOn(enemy), 1);
  EXPECT_EQ(HitsOn(bystander), 0);
  EXPECT_EQ(hits_[0].amount, DAMAGE_GetEntry(141 + 4)->amount);
  EXPECT_EQ(hits_[0].source, bee);
}

// An upgraded weapon poisons a target that was hurt (2), not one killed or that ignored it.
TEST_F(ExplosiveBeeTest, UpgradedStrikePoisonsOnlyTheHurt) {
  Moby* enemy = AddTarget({0.0f, 1.0f, 1.0f});
  Build();
  alignas(16) static ANIM_Mixer mixer{};
  enemy->mixer = &mixer;
  for (int32_t answer : {3, 1, 2}) {
    for (int32_t level : {2, 3}) {
      MobyPoison_Reset();
      WEAPON_SetLevel(HIVE_MINE_WEAPON, uint32_t(level), -1);
      Moby* bee = Bee({0.0f, 1.0f, 0.5f}, level);
      ExplosiveBee_SetTargetMoby(bee, enemy, SWARM_MODE_ATTACK);
      bee->state = BEE_STRIKE;
      answers_.push_back(answer);
      ExplosiveBee_Update(bee, kDt);
      EXPECT_EQ(MobyPoison_Find(enemy) != nullptr, answer == 2 && level >= 3) << answer << " " << level;
      Step(4);
    }
  }
}

// At age 1800 (or dismissed) the bee fades in 15 frames and never strikes.
TEST_F(ExplosiveBeeTest, OldAgeFadesWithoutStriking) {
  Moby* enemy = AddTarget({0.0f, 1.0f, 3.0f});
  Build();
  Moby* bee = Bee({0.0f, 2.0f, 0.0f});
  bee->state = BEE_DIVE;
  ExplosiveBee_SetTargetMoby(bee, enemy, SWARM_MODE_ATTACK);
  bee->unk70 = 1798.0f;
  Step(1);
  EXPECT_EQ(bee->state, BEE_DIVE);
  Step(1);
  EXPECT_EQ(bee->state, BEE_FADING);
  int frames = 0;
  while ((bee->flags & MOBY_FLAG_ACTIVE) && !(bee->flags & MOBY_FLAG_DYING) && frames < 40) {
    Step(1);
    ++frames;
  }
  EXPECT_EQ(frames, 16);  // 255 / 17 = 15 fading frames, then the one at alpha 0
  EXPECT_EQ(HitsOn(enemy), 0);
}

}  // namespace
