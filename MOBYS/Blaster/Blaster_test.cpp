// test-labels: weapons blaster faults
#include "MOBYS/Blaster/Blaster.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "ENGINE/anim_types.h"
#include "HUD/helpbox.h"
#include "MOBYS/BlasterShot/BlasterShot.h"
#include "MOBYS/weapon_test_rig.h"

namespace {

constexpr uint32_t kFire = 0x2000;

class BlasterTest : public weaponrig::Rig {
 protected:
  // The Blaster's level, its types and the hero holding it; `akimbo` adds the second gun's type.
  void Ready(int32_t level, bool akimbo = false, uint32_t shots = 8) {
    WEAPON_SetLevel(BLASTER_WEAPON, uint32_t(level), -1);
    W().ammo = 50;
    blaster_ = AddWeaponType(Blaster_Class, 1, BLASTER_SIG);
    if (akimbo) akimboType_ = AddWeaponType(BlasterAkimbo_Class, 1, BLASTER_SIG);
    shotType_ = AddWeaponType(BlasterShot_Class, shots, BLASTER_SHOT_SIG);
  }
  Moby* Take() {
    Build();
    Moby* m = Hold(BLASTER_WEAPON);
    EXPECT_NE(m, nullptr);
    return m;
  }
  static WeaponInfo& W() { return *WEAPON_GetInfo(BLASTER_WEAPON, -1); }
  // The frames (counted from 1) in which ammunition was spent, over n frames with the pad given
  // per frame.
  template <class Pad>
  std::vector<uint32_t> VolleyFrames(uint32_t n, Pad pad) {
    std::vector<uint32_t> out;
    for (uint32_t f = 1; f <= n; ++f) {
      hero().padHeld = pad(f);
      const int32_t before = W().ammo;
      Step(1, subSteps_);
      if (W().ammo != before) out.push_back(f);
    }
    return out;
  }
  static BlasterPrivate* P(Moby* m) { return static_cast<BlasterPrivate*>(m->privateData); }
  static BlasterShotPrivate* S(Moby* m) { return static_cast<BlasterShotPrivate*>(m->privateData); }
  uint32_t subSteps_ = 1;
  MobyType* blaster_ = nullptr;
  MobyType* akimboType_ = nullptr;
  MobyType* shotType_ = nullptr;
};

TEST_F(BlasterTest, RecordSizesAndSignatures) {
  static_assert(sizeof(BlasterPrivate) == 192 && sizeof(BlasterAkimboPrivate) == 84);
  static_assert(sizeof(BlasterShotPrivate) == 164);
  EXPECT_EQ(Blaster_Class.privateSize, 192u);
  EXPECT_EQ(BlasterAkimbo_Class.privateSize, 84u);
  EXPECT_EQ(BlasterShot_Class.privateSize, 164u);
  EXPECT_EQ(BLASTER_SIG, SIG_CalcCaseInsensitiveSignature("Blaster"));
  EXPECT_EQ(BLASTER_AKIMBO_SIG, SIG_CalcCaseInsensitiveSignature("BlasterAkimbo"));
  EXPECT_EQ(BLASTER_SHOT_SIG, SIG_CalcCaseInsensitiveSignature("BlasterShot"));
  for (const MobyClass* c : {&Blaster_Class, &BlasterAkimbo_Class, &BlasterShot_Class})
    EXPECT_EQ(MOBY_FindClass(SIG_CalcCaseInsensitiveSignature(c->name)), c) << c->name;
  EXPECT_EQ(Blaster_Class.damage, nullptr);
  EXPECT_EQ(BlasterShot_Class.damage, nullptr);
}

// Held fire, one table of cases: the frames whose Update spent ammunition.
TEST_F(BlasterTest, HeldFireVolleysOnTheRefireClock) {
  struct Case {
    const char* what;
    int32_t level;
    std::vector<uint32_t> volleys;
    uint32_t subSteps = 1;
  };
  const Case cases[] = {
      // 1/3 s after Init, then 1.0 s in float steps.
      {"level 0", 0, {10, 40, 70}},
      // One gun (no BlasterAkimbo type) at level 3: 0.5 s.
      {"level 3", 3, {10, 26, 42, 58}},
      // Two hero sub-steps a frame run the Update twice: the clock counts Updates, not frames.
      {"two sub-steps", 0, {5, 20, 35}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    Ready(c.level);
    subSteps_ = c.subSteps;
    Moby* m = Take();
    EXPECT_EQ(P(m)->secondGun, nullptr);
    EXPECT_EQ(VolleyFrames(c.volleys.back() + 2, [](uint32_t) { return kFire; }), c.volleys);
    EXPECT_EQ(W().ammo, 50 - int32_t(c.volleys.size()));
  }
}

TEST_F(BlasterTest, LevelThreeAimsWithTheWideRecord) {
  // A target 25 degrees off the look axis: inside the 35-degree cone, outside the 18-degree one.
  for (int32_t level : {0, 3}) {
    SCOPED_TRACE(level);
    TearDown();
    SetUp();
    Ready(level);
    const float a = 25.0f * 3.1415927f / 180.0f;
    AddTarget({8.0f * std::sin(a), kEye, 8.0f * std::cos(a)});
    Take();
    hero().padHeld = kFire;
    Step(10);
    Moby* shot = FirstActive(shotType_);
    ASSERT_NE(shot, nullptr);
    const VEC3 v = S(shot)->velocity;
    if (level == 3)
      EXPECT_GT(v.x, 1.0f) << "aimed at the target";
    else
      EXPECT_FLOAT_EQ(v.x, 0.0f) << "along the look direction";
  }
}

TEST_F(BlasterTest, DoubleBarrelFiresTwoShotsForOneAmmunition) {
  Ready(1);
  ASSERT_EQ(WEAPON_InstallMod(BLASTER_WEAPON, 1, -1), 1);
  Moby* m = Take();
  m->matrix.m[12] = 1.0f;  // the gun away from the origin, axes as they are
  hero().padHeld = kFire;
  Step(10);
  EXPECT_EQ(W().ammo, 49);
  ASSERT_EQ(Active(shotType_), 2);
  Moby* a = &shotType_->instances[0];
  Moby* b = &shotType_->instances[1];
  EXPECT_EQ(S(a)->damageEntry, 49 + 1);
  EXPECT_EQ(S(b)->damageEntry, 49 + 1);
  EXPECT_EQ(S(a)->source, m);
  EXPECT_EQ(S(a)->owner, &hero());
  // Both start on the muzzle at +-0.2 along the model's z axis (then move one frame ahead).
  const float dz = (a->matrix.m[14] - b->matrix.m[14]);
  EXPECT_NEAR(std::fabs(dz), 0.4f, 1e-5f);
  EXPECT_FLOAT_EQ(a->matrix.m[13], kEye);
}

TEST_F(BlasterTest, NothingLeavesWithoutAmmunitionAbilityOrTheHero) {
  struct Case {
    const char* what;
    int32_t ammo;
    bool ability;
    bool otherOwner;
  };
  const Case cases[] = {
      {"no ammunition", 0, true, false},
      {"fire-ability bit clear", 50, false, false},
      {"owned by another player", 50, true, true},
  };
  Player other{};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    Ready(0);
    Moby* m = Take();
    W().ammo = c.ammo;
    if (!c.ability) hero().flags &= ~0x20u;
    if (c.otherOwner) {
      other = hero();
      P(m)->owner = &other;
    }
    hero().padHeld = kFire;
    other.padHeld = kFire;
    Step(40);
    EXPECT_EQ(Active(shotType_), 0);
    EXPECT_EQ(W().ammo, c.ammo);
  }
}

TEST_F(BlasterTest, NoAmmunitionAsksForTheBuyHelp) {
  Ready(0);
  Take();
  W().ammo = 0;
  hero().padHeld = kFire;
  HUD_LastHelpSpeech = nullptr;
  Step(12);
  EXPECT_STREQ(HUD_LastHelpSpeech, "hd46_buy_ammo");
}

TEST_F(BlasterTest, HeroStateFiveDelaysTheShotFiveFramesAfterTheLastHeldOne) {
  Ready(0);
  Take();
  hero().state = 5;
  // Held from frame 10 to 14: the shot leaves on frame 19.
  EXPECT_EQ(VolleyFrames(30, [](uint32_t f) { return f >= 10 && f <= 14 ? kFire : 0u; }), std::vector<uint32_t>{19});
}

TEST_F(BlasterTest, SecondGunFiresThirteenUpdatesAfterTheFirstWhenHeldInItsWindow) {
  Ready(3, true);
  Moby* m = Take();
  // A mixer whose fire animation has not ended: the time rules alone end the volley.
  alignas(16) ANIM_Mixer mixer{};
  m->mixer = &mixer;
  Moby* second = P(m)->secondGun;
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(hero().heldExtra, second);
  EXPECT_TRUE(second->flags & MOBY_FLAG_OWNER_UPDATES);
  // Gun 0 on frame 10 (fire held there only), then held on its 5th to 7th Update after.
  EXPECT_EQ(VolleyFrames(30, [](uint32_t f) { return f == 10 || (f >= 15 && f <= 17) ? kFire : 0u; }),
            (std::vector<uint32_t>{10, 23}));
  EXPECT_EQ(m->state, BLASTER_FIRED_GUN1);
  // Each gun armed its own muzzle flash with the volley's one shot.
  EXPECT_EQ(P(m)->muzzleLight.shotCount, 1);
  EXPECT_EQ(static_cast<BlasterAkimboPrivate*>(second->privateData)->muzzleLight.shotCount, 1);
  // Held only outside the window (its 4th and 8th Updates): no second shot.
  TearDown();
  SetUp();
  Ready(3, true);
  Take()->mixer = &mixer;
  EXPECT_EQ(VolleyFrames(30, [](uint32_t f) { return f == 10 || f == 14 || f == 18 ? kFire : 0u; }),
            std::vector<uint32_t>{10});
}

// A model without animations has no fire animation to wait for: held fire keeps both guns going
// volley after volley.
TEST_F(BlasterTest, TwoGunsWithoutAnimationsKeepFiringWhileHeld) {
  Ready(3, true);
  Moby* m = Take();
  ASSERT_NE(P(m)->secondGun, nullptr);
  ASSERT_EQ(m->mixer, nullptr);
  const std::vector<uint32_t> volleys = VolleyFrames(120, [](uint32_t) { return kFire; });
  EXPECT_GE(volleys.size(), 6u);
  ASSERT_FALSE(volleys.empty());
  EXPECT_GT(volleys.back(), 100u) << "still firing at the end";
}

// Which gun fires: with held fire and models without animations the volleys take turns, gun 0
// and then the second gun in its window, whose own fire starts each time.
TEST_F(BlasterTest, TwoGunsWithoutAnimationsTakeTurnsWhileHeld) {
  Ready(3, true);
  Moby* m = Take();
  Moby* second = P(m)->secondGun;
  ASSERT_NE(second, nullptr);
  ASSERT_EQ(m->mixer, nullptr);
  ASSERT_EQ(second->mixer, nullptr);
  auto* a = static_cast<BlasterAkimboPrivate*>(second->privateData);
  std::vector<int> guns;
  int secondStarts = 0;
  for (uint32_t f = 1; f <= 120; ++f) {
    hero().padHeld = kFire;
    const int32_t before = W().ammo;
    a->muzzleLight.shotCount = 0;
    Step(1, subSteps_);
    if (W().ammo != before) guns.push_back(m->state == BLASTER_FIRED_GUN1 ? 1 : 0);
    if (a->muzzleLight.shotCount != 0) ++secondStarts;
  }
  ASSERT_GE(guns.size(), 6u);
  for (size_t i = 0; i < guns.size(); ++i) EXPECT_EQ(guns[i], int(i % 2)) << "volley " << i;
  EXPECT_EQ(secondStarts, int(guns.size() / 2)) << "the second gun's fire starts with each of its volleys";
}

TEST_F(BlasterTest, ANewLockCountsFromTheNextFrame) {
  Ready(0);
  ASSERT_EQ(WEAPON_InstallMod(BLASTER_WEAPON, 2, -1), 1);
  Moby* target = AddTarget({0.0f, kEye, 8.0f});
  Moby* m = Take();
  hero().flags |= 0x100000;
  Step(1);
  EXPECT_EQ(P(m)->lockTarget[0], target);
  EXPECT_EQ(P(m)->locked[0], 1);
  EXPECT_EQ(P(m)->reticles[0].angle1, 0.0f) << "not drawn yet";
  EXPECT_FALSE(hero().flags & PF_LOOK_AT);
  Step(1);
  EXPECT_NEAR(P(m)->reticles[0].angle1, -0.020944f, 1e-6f) << "drawn once";
  EXPECT_EQ(P(m)->reticles[0].target, target);
  EXPECT_TRUE(hero().flags & PF_LOOK_AT);
  // A lock on a moby the search no longer returns and that is flagged 0x400 is dropped.
  target->flags |= 0x400;
  hero().flags &= ~PF_LOOK_AT;
  Step(1);
  EXPECT_EQ(P(m)->lockTarget[0], nullptr);
}

TEST_F(BlasterTest, VolleyLeavesTheWeaponUseTrackerAloneOnThisLevel) {
  Ready(0);
  Take();
  PLAYER_GetStatistics()[13] = 5;
  hero().padHeld = kFire;
  Step(10);
  EXPECT_EQ(W().ammo, 49);
  EXPECT_EQ(PLAYER_GetStatistics()[13], 5);
}

TEST_F(BlasterTest, WithoutShotsNothingIsTakenAndTheGateTriesAgain) {
  // No BlasterShot type at all: no shot, no ammunition, no refire restart, no report.
  Ready(0, false, 0);
  Moby* m = Take();
  hero().padHeld = kFire;
  Step(20);
  EXPECT_EQ(W().ammo, 50);
  EXPECT_EQ(P(m)->refireDelay, 0.0f);
  EXPECT_EQ(P(m)->muzzleLight.flashTime, 0.0f) << "no flash";
  EXPECT_EQ(P(m)->muzzleLight.lightRadius, 0.0f) << "no light";
  EXPECT_NE(P(m)->fireAnimState, 3);
}

// Two guns whose shots cannot spawn: the gate's state is given back, so the Blaster fires as soon
// as a shot is free again.
TEST_F(BlasterTest, TwoGunsWithoutAFreeShotAreNotStuck) {
  Ready(3, true, 1);
  Moby* m = Take();
  // The one shot is in flight when the refire delay ends.
  hero().padHeld = 0;
  Step(6);
  const VEC4 at{0, 5, 0, 1};
  const VEC3 up{0, 1, 0};
  Moby* busy = BlasterShot_Spawn(m, &at, &up, 41, 0, 1, 0.0f, 1.0f);
  ASSERT_NE(busy, nullptr);
  BlasterShot_SetOwner(busy, &hero());
  hero().padHeld = kFire;
  Step(4);  // refire over on frame 10, no shot free
  EXPECT_EQ(W().ammo, 50);
  EXPECT_EQ(m->state, BLASTER_READY);
  // The busy shot ends (its dying countdown over): the next try fires.
  for (int i = 0; i < 8 && W().ammo == 50; ++i) Step(1);
  EXPECT_EQ(W().ammo, 49);
  EXPECT_EQ(Active(shotType_), 1);
}

TEST_F(BlasterTest, NoAkimboTypeMeansOneGun) {
  Ready(3, false);
  Moby* m = Take();
  EXPECT_EQ(P(m)->secondGun, nullptr);
  EXPECT_EQ(hero().heldExtra, nullptr);
}

TEST_F(BlasterTest, DestroyTakesTheSecondGunWithIt) {
  Ready(3, true);
  Moby* m = Take();
  Moby* second = P(m)->secondGun;
  ASSERT_NE(second, nullptr);
  WEAPON_Select(&hero(), false);
  EXPECT_FALSE(m->flags & MOBY_FLAG_ACTIVE);
  EXPECT_FALSE(second->flags & (MOBY_FLAG_ACTIVE | MOBY_FLAG_DYING));
  EXPECT_EQ(hero().heldExtra, nullptr);
}

}  // namespace
