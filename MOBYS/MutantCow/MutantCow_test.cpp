// test-labels: cows
#include "MOBYS/MutantCow/MutantCow.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "CORE/Player/weapon.h"
#include "CORE/hero_target.h"
#include "MOBYS/weapon_test_rig.h"

namespace {

constexpr Signature kNurse = 0x85BA8382;     // has a cow form
constexpr Signature kNoHostility = 0xC7358C6B;

class MutantCowTest : public weaponrig::Rig {
 protected:
  void SetUp() override {
    Rig::SetUp();
    defaultGridFlags_ = kGameGridFlags;
    std::srand(7);
  }
  // The cow types and one enemy of its own type at each point.
  void Ready(const std::vector<VEC3>& enemies = {}, uint32_t cows = 4, uint32_t mad = 2) {
    if (cows) cows_ = AddWeaponType(MutantCow_Class, cows, MUTANTCOW_SIG);
    if (mad) mad_ = AddWeaponType(MutantMadCow_Class, mad, MUTANTMADCOW_SIG);
    victim_ = AddTarget({0, 0, 15}, 1, weaponrig::Shape::Sphere, false);
    gridFlags_[victim_] = 0x9;  // dying in the game: out of every search and the ground probe
    enemies_.clear();
    for (const VEC3& at : enemies) enemies_.push_back(AddTarget(at));
    Build();
    HERO_ResetTargetRecord();
    heroObject.flags &= ~0x400u;
  }
  // A source whose private block starts with the owner, or one without a private block.
  Moby* Source(bool owned) {
    source_ = Moby{};
    ownerWord_ = &heroObject;
    source_.privateData = owned ? static_cast<void*>(&ownerWord_) : nullptr;
    return &source_;
  }
  Moby* Spawn(int32_t level, VEC3 at = {0, 0, 15}, bool owned = true) {
    victim_->matrix.m[12] = at.x, victim_->matrix.m[13] = at.y, victim_->matrix.m[14] = at.z;
    return MutantShared_Update(Source(owned), victim_, level, 0);
  }
  static MutantCowState* St(Moby* m) { return static_cast<MutantCowState*>(m->privateData); }
  static bool Gone(const Moby* m) { return (m->flags & MOBY_FLAG_DYING) || !(m->flags & MOBY_FLAG_ACTIVE); }
  int HitsOf(const Moby* victim) const {
    int n = 0;
    for (const weaponrig::Hit& h : hits_) n += h.victim == victim;
    return n;
  }
  MobyType* cows_ = nullptr;
  MobyType* mad_ = nullptr;
  Moby* victim_ = nullptr;
  std::vector<Moby*> enemies_;
  Moby source_{};
  Player* ownerWord_ = nullptr;
};

TEST_F(MutantCowTest, TheLevelPicksTheTypeAFullMadTypeRetriesAsACowAndNoGroundEndsAtOnce) {
  Ready({}, 4, 1);
  Moby* cow = Spawn(2);
  ASSERT_NE(cow, nullptr);
  EXPECT_EQ(cow->type, cows_);
  EXPECT_EQ(cow->state, MUTANT_GRAZE) << "a level-2 cow starts grazing";
  EXPECT_FLOAT_EQ(cow->unk70, 150.0f);
  EXPECT_NEAR(cow->matrix.m[13], 0.0f, 1e-4f) << "set on the ground";
  Moby* mad = Spawn(3);
  ASSERT_NE(mad, nullptr);
  EXPECT_EQ(mad->type, mad_);
  Moby* retried = Spawn(3);  // no MadCow left: a level-1 cow
  ASSERT_NE(retried, nullptr);
  EXPECT_EQ(retried->type, cows_);
  EXPECT_EQ(St(retried)->level, 1u);
  // 60 units above the floor: no ground within 50.
  Moby* high = Spawn(2, {3, 60, 15});
  ASSERT_NE(high, nullptr);
  EXPECT_EQ(high->state, MUTANT_END);
  EXPECT_EQ(high->unk70, 0.0f);
}

TEST_F(MutantCowTest, ALevelZeroCowNeitherGrazesNorDecoysNorExplodesAndFadesAfter180Frames) {
  Ready({{0.5f, 0, 15}});
  Moby* cow = Spawn(0);
  ASSERT_NE(cow, nullptr);
  EXPECT_EQ(cow->state, MUTANT_IDLE);
  EXPECT_FLOAT_EQ(cow->unk70, 180.0f);
  int updates = 0, fading = 0;
  while (!Gone(cow) && updates < 400) {
    MutantCow_Update(cow, kDt);
    ++updates;
    EXPECT_NE(cow->state, MUTANT_GRAZE) << updates;
    EXPECT_NE(cow->state, MUTANT_EXPLODE) << updates;
    if (cow->state == MUTANT_FADE && !Gone(cow)) ++fading;
  }
  EXPECT_TRUE(hits_.empty()) << "no explosion";
  EXPECT_NE(HERO_GetPositionPtr()->moby, cow) << "never the decoy";
  EXPECT_EQ(updates, 181 + 37) << "180 frames of life, then 36 of fading, gone in the 37th";
  EXPECT_EQ(fading, 37);
}

TEST_F(MutantCowTest, ALevelTwoCowBecomesTheDecoyAfterGrazingAndGivesTheBitBackOnDestroy) {
  Ready({{0, 0, 21}});  // 6 units off: in decoy range, out of the trigger
  Moby* cow = Spawn(2);
  ASSERT_NE(cow, nullptr);
  EXPECT_EQ(St(cow)->decoyReady, 0);
  MutantCow_Update(cow, kDt);  // no animation to wait for: the grazing ends at once
  EXPECT_EQ(St(cow)->decoyReady, 1);
  MutantCow_Update(cow, kDt);
  EXPECT_EQ(HERO_GetPositionPtr()->moby, cow);
  EXPECT_FLOAT_EQ(HERO_GetPositionPtr()->scale, 1.0f);
  EXPECT_EQ(heroObject.flags & 0x400u, 0u);
  MOBY_DestroyMoby(cow, 1);
  EXPECT_NE(heroObject.flags & 0x400u, 0u);
}

// An enemy within 2 units sets the cow off: entry 84 on everything around but the class that
// never counts as hostile; experience goes to the owner, none without one.
TEST_F(MutantCowTest, AnEnemyWithinTwoExplodesTheCowWithEntry84AndExperienceOnlyWithAnOwner) {
  for (const bool owned : {true, false}) {
    SCOPED_TRACE(owned);
    TearDown();
    SetUp();
    WEAPON_SetLevel(13, 1, -1);
    Ready({{0.6f, 0, 15}, {-0.6f, 0, 15}});
    enemies_[1]->type->name = kNoHostility;
    WeaponInfo* w = WEAPON_GetInfo(13, -1);
    w->experience = 0;
    answers_ = {3, 3};  // killed
    Moby* cow = Spawn(2, {0, 0, 15}, owned);
    ASSERT_NE(cow, nullptr);
    for (int f = 0; f < 3 && !Gone(cow); ++f) MutantCow_Update(cow, kDt);
    EXPECT_TRUE(Gone(cow));
    ASSERT_EQ(HitsOf(enemies_[0]), 1);
    EXPECT_EQ(HitsOf(enemies_[1]), 0) << "never hostile: skipped";
    const weaponrig::Hit& h = hits_.front();
    EXPECT_EQ(h.kind, 0);
    EXPECT_EQ(h.grade, 3);
    EXPECT_FLOAT_EQ(h.amount, 12.0f);
    EXPECT_EQ(h.source, cow);
    if (owned)
      EXPECT_GT(w->experience, 0u);
    else
      EXPECT_EQ(w->experience, 0u);
  }
}

TEST_F(MutantCowTest, AMadCowChargesTheNearestEnemyAndKeepsADyingTarget) {
  Ready({{0, 0.5f, 27}, {0, 0.5f, 23}});  // their centres in sight over the floor
  Moby* mad = Spawn(3);
  ASSERT_NE(mad, nullptr);
  MutantMadCow_Update(mad, kDt);
  EXPECT_EQ(St(mad)->chargeTarget, enemies_[1]) << "the nearer of the two";
  EXPECT_EQ(mad->state, MUTANT_CHARGE);
  enemies_[1]->flags |= 0x4;  // dying
  MutantMadCow_Update(mad, kDt);
  EXPECT_EQ(St(mad)->chargeTarget, enemies_[1]) << "kept while its flags mark it";
}

TEST_F(MutantCowTest, AMadCowBlastTurnsOnlyEnemiesWithACowFormIntoLevelOneCows) {
  Ready({{0.5f, 0, 15}, {-0.5f, 0, 15}});
  enemies_[0]->type->name = kNurse;
  Moby* mad = Spawn(3);
  ASSERT_NE(mad, nullptr);
  const int cowsBefore = Active(cows_);
  MutantMadCow_Blast(mad, 2.0f);
  ASSERT_EQ(HitsOf(enemies_[0]), 1);
  EXPECT_EQ(HitsOf(enemies_[1]), 0) << "no cow form";
  EXPECT_EQ(Active(cows_), cowsBefore + 1);
  const weaponrig::Hit& h = hits_.front();
  EXPECT_EQ(h.kind, 10);
  EXPECT_EQ(h.grade, 1);
  EXPECT_FALSE(h.hadPoint);
  EXPECT_FLOAT_EQ(h.amount, 0.0f);
}

// The cow lands on what lies below it: a moving platform with unit rows is ridden in the idle
// frames, one whose rows are off by more than 9.953976e-06 is not.
TEST_F(MutantCowTest, ACowRidesAPlatformBelowItOnlyWhenItsRowsAreUnit) {
  struct Case {
    float scale;
    bool rides;
  };
  for (const Case c : {Case{1.0f, true}, Case{1.00002f, false}}) {
    SCOPED_TRACE(c.scale);
    TearDown();
    SetUp();
    Ready({{0, -0.3f, 15}});
    MobyClass platform = *enemies_[0]->type->mobyClass;
    platform.flags = 0x8;
    enemies_[0]->type->mobyClass = &platform;
    enemies_[0]->matrix.m[0] = c.scale;
    Moby* cow = Spawn(0, {0, 1.0f, 15});
    ASSERT_NE(cow, nullptr);
    EXPECT_EQ(St(cow)->platform != nullptr, c.rides);
    // Into the fading frames (no animation to wait for in the idle ones), then the platform moves.
    cow->unk70 = 0.0f;
    MutantCow_Update(cow, kDt);
    ASSERT_EQ(cow->state, MUTANT_FADE);
    const float x = cow->matrix.m[12];
    enemies_[0]->matrix.m[12] += 1.5f;
    MutantCow_Update(cow, kDt);
    EXPECT_NEAR(cow->matrix.m[12] - x, c.rides ? 1.5f : 0.0f, 1e-4f);
  }
}

}  // namespace
