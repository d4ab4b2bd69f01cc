// test-labels: weapons streams
#include "MOBYS/Bovinator/Bovinator.h"

#include <gtest/gtest.h>

#include <cmath>

#include "MOBYS/MutantCow/MutantCow.h"
#include "MOBYS/weapon_test_rig.h"

namespace {

constexpr uint32_t kFire = 0x2000;
constexpr Signature kValueOne = 0x1530E24E, kValueFour = 0xC7358C6B;

class BovinatorTest : public weaponrig::Rig {
 protected:
  void SetUp() override {
    Rig::SetUp();
    defaultGridFlags_ = 0x101;
  }
  // A target of the given type signature straight ahead at eye height.
  Moby* Enemy(Signature type, float z) {
    Moby* t = AddTarget({0.0f, kEye, z});
    t->type->name = type;
    return t;
  }
  Moby* Take(int32_t level) {
    WEAPON_SetLevel(BOVINATOR_WEAPON, uint32_t(level), -1);
    AddWeaponType(Bovinator_Class, 1, BOVINATOR_SIG);
    Build();
    Moby* m = Hold(BOVINATOR_WEAPON);
    EXPECT_NE(m, nullptr);
    return m;
  }
  // Frames with fire held until the first strike (kind 10); gives that frame, counted from 1.
  int FramesToStrike(int most) {
    for (int f = 1; f <= most; ++f) {
      Step(1);
      for (const weaponrig::Hit& h : hits_)
        if (h.kind == 10) return f;
    }
    return -1;
  }
  static BovinatorPrivate* P(Moby* m) { return static_cast<BovinatorPrivate*>(m->privateData); }
};

TEST_F(BovinatorTest, ChargeTableFirstMatchAndUnlisted) {
  EXPECT_EQ(MOBY_FindClass(BOVINATOR_SIG), &Bovinator_Class);
  Moby* nurse = AddTarget({0, 0, 30});
  nurse->type->name = SIG_CalcCaseInsensitiveSignature("BustyNurse");
  Moby* medic = AddTarget({0, 0, 31});
  medic->type->name = SIG_CalcCaseInsensitiveSignature("MedicBot");
  Moby* other = AddTarget({0, 0, 32});
  Build();
  EXPECT_FLOAT_EQ(Bovinator_GetTypeScale(nurse), 0.2f);
  EXPECT_FLOAT_EQ(Bovinator_GetTypeScale(medic), 0.35f);
  EXPECT_EQ(Bovinator_GetTypeScale(other), -1.0f);
  EXPECT_EQ(Bovinator_GetTypeScale(nullptr), -1.0f);
}

// Float sums, and the charge must exceed the value: 1.0 at level 0 changes on the 135th charging
// frame, 4.0 at level 3 on the 121st; levels 4 to 7 charge like 3.
TEST_F(BovinatorTest, ChargingFramesBeforeTheStrike) {
  struct Case {
    Signature type;
    int32_t level;
    int frames;
  };
  const Case cases[] = {{kValueOne, 0, 135}, {kValueFour, 3, 121}, {kValueFour, 7, 121}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level);
    TearDown();
    SetUp();
    Moby* t = Enemy(c.type, 4.0f);
    Moby* m = Take(c.level);
    hero().padHeld = kFire;
    EXPECT_EQ(FramesToStrike(200), c.frames);
    ASSERT_FALSE(hits_.empty());
    EXPECT_EQ(hits_.back().victim, t);
    EXPECT_EQ(hits_.back().source, m);
    EXPECT_FALSE(hits_.back().hadPoint);
    EXPECT_FALSE(hits_.back().hadDirection);
    EXPECT_EQ(hits_.back().amount, 0.0f);
    EXPECT_EQ(P(m)->target, nullptr) << "cleared by the strike";
  }
}

// A nonzero answer makes the cow and pays experience; 0 makes none. The target goes either way.
TEST_F(BovinatorTest, StrikeAnswerDecidesTheCow) {
  for (int32_t answer : {0, 3}) {
    SCOPED_TRACE(answer);
    TearDown();
    SetUp();
    Enemy(0x85BA8382, 4.0f);  // BustyNurse, 0.2
    const MobyType* cows = AddWeaponType(MutantCow_Class, 1, MUTANTCOW_SIG);
    Moby* m = Take(1);  // a level that gains experience
    answers_ = {answer};
    WeaponInfo* w = WEAPON_GetInfo(BOVINATOR_WEAPON, -1);
    w->experience = 0;
    hero().padHeld = kFire;
    ASSERT_GT(FramesToStrike(40), 0);
    EXPECT_EQ(Active(cows), answer ? 1 : 0);
    if (answer) EXPECT_GT(w->experience, 0u);
    else EXPECT_EQ(w->experience, 0u);
    EXPECT_EQ(P(m)->target, nullptr);
    EXPECT_EQ(P(m)->chargeNeeded, -1.0f);
  }
}

// The hero's eyes turned to look along +x (or back along +z).
void LookAlongX(Player& p, bool alongX) {
  p.lookMatrix.row[0] = alongX ? VEC4{0, 0, -1, 0} : VEC4{1, 0, 0, 0};
  p.lookMatrix.row[2] = alongX ? VEC4{1, 0, 0, 0} : VEC4{0, 0, 1, 0};
}

// The lock holds 0.7 s without sight of its target.
TEST_F(BovinatorTest, LockSurvivesSevenTenthsOfASecondOutOfSight) {
  Moby* t = Enemy(kValueOne, 4.0f);
  Moby* m = Take(0);
  Step(1);
  ASSERT_EQ(P(m)->target, t);
  EXPECT_FLOAT_EQ(m->unk70, 0.7f);
  LookAlongX(hero(), true);
  Step(20);
  EXPECT_EQ(P(m)->target, t);
  Step(2);
  EXPECT_EQ(P(m)->target, nullptr);
  EXPECT_EQ(P(m)->locked, 0);
  LookAlongX(hero(), false);
  Step(1);
  EXPECT_EQ(P(m)->target, t) << "taken again";
  EXPECT_FLOAT_EQ(Bovinator_Range(0, true), Bovinator_Range(0, false) + 1.0f);
  EXPECT_FLOAT_EQ(Bovinator_Range(2, false), 8.0f);
}

TEST_F(BovinatorTest, AnUnlistedCandidateClearsTheLock) {
  Moby* listed = Enemy(kValueOne, 4.0f);
  AddTarget({4.0f, kEye, 0.0f});
  Moby* m = Take(0);
  Step(1);
  ASSERT_EQ(P(m)->target, listed);
  LookAlongX(hero(), true);
  Step(1);
  EXPECT_EQ(P(m)->target, nullptr) << "at once, not after 0.7 s";
  EXPECT_EQ(P(m)->locked, 0);
  EXPECT_EQ(P(m)->chargeNeeded, -1.0f);
}

TEST_F(BovinatorTest, FiresOnlyInItsHeroStates) {
  Moby* m = Take(0);
  hero().padHeld = kFire;
  for (int16_t state : {0, 1, 2, 31, 35, 52, 3, 5, 30, 62}) {
    SCOPED_TRACE(state);
    hero().state = state;
    Step(1);
    const bool fires = state == 0 || state == 1 || state == 2 || state == 31 || state == 35 || state == 52;
    EXPECT_EQ(m->state, fires ? 1 : 0);
  }
}

// Pressed against a wall the beam starts just off it and is 0.02 long; in the open it runs to
// the range (5.0 unlocked at level 0).
TEST_F(BovinatorTest, BeamLengthInTheOpenAndAgainstAWall) {
  Moby* m = Take(0);
  // Its beam (the negated second row) along +z at eye height.
  m->matrix.row[0] = VEC4{1, 0, 0, 0};
  m->matrix.row[1] = VEC4{0, 0, -1, 0};
  m->matrix.row[2] = VEC4{0, 1, 0, 0};
  m->matrix.row[3] = VEC4{0, kEye, 0, 1};
  hero().padHeld = kFire;
  Step(1);
  ASSERT_EQ(m->state, 1);
  Bovinator_UpdateBeam(m);
  EXPECT_NEAR(std::sqrt(V3LenSq(V3Sub(P(m)->beamEnd, P(m)->beamStart))), 5.0f, 1e-4f);
  hero().weaponWallContact = 1;
  hero().weaponWallPoint = VEC3{0.0f, 2.0f, 1.0f};
  hero().weaponWallNormal = VEC3{0.0f, 0.0f, -1.0f};
  Bovinator_UpdateBeam(m);
  EXPECT_NEAR(P(m)->beamStart.z, 1.0f - 0.02f, 1e-6f);
  EXPECT_NEAR(std::sqrt(V3LenSq(V3Sub(P(m)->beamEnd, P(m)->beamStart))), 0.02f, 1e-6f);
  hero().weaponWallContact = 0;
  // Released: the beam stops and draws nothing more.
  hero().padHeld = 0;
  Step(1);
  EXPECT_EQ(m->state, 0);
}

}  // namespace
