// test-labels: weapons guns
#include "MOBYS/Barrage/Barrage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "ENGINE/sound/sound_test_support.h"
#include "MOBYS/weapon_test_rig.h"

namespace {

constexpr uint32_t kFire = 0x2000;
constexpr float kY = 1.5f;  // the rig's eye height, where the targets stand

class BarrageTest : public weaponrig::Rig {
 protected:
  void SetUp() override {
    Rig::SetUp();
    defaultGridFlags_ = kGameGridFlags;
  }
  void Ready(int32_t level, uint32_t rockets = 16, int32_t ammo = 20) {
    WEAPON_SetLevel(BARRAGE_WEAPON, uint32_t(level), -1);
    W().ammo = ammo;
    AddWeaponType(Barrage_Class, 1, BARRAGE_SIG);
    rocketType_ = AddWeaponType(BarrageRocket_Class, rockets, BARRAGE_ROCKET_SIG);
  }
  Moby* Take() {
    Build();
    Moby* m = Hold(BARRAGE_WEAPON);
    EXPECT_NE(m, nullptr);
    return m;
  }
  static WeaponInfo& W() { return *WEAPON_GetInfo(BARRAGE_WEAPON, -1); }
  static BarrageRocketPrivate* R(Moby* m) { return static_cast<BarrageRocketPrivate*>(m->privateData); }
  std::vector<Moby*> Rockets() const {
    std::vector<Moby*> out;
    for (uint32_t i = 0; i < rocketType_->instanceCount; ++i)
      if (rocketType_->instances[i].flags & MOBY_FLAG_ACTIVE) out.push_back(&rocketType_->instances[i]);
    return out;
  }
  // A rocket of the hero's from `at` along the unit direction.
  Moby* Rocket(VEC3 at, VEC3 d, int32_t level = 0, Moby* target = nullptr) {
    Moby* r = BarrageRocket_Spawn(&at, &d, level, target, 0.8000001f);
    EXPECT_NE(r, nullptr);
    if (r) R(r)->owner = &hero();
    return r;
  }
  MobyType* rocketType_ = nullptr;
};

TEST_F(BarrageTest, TypesAndSignatures) {
  EXPECT_EQ(BARRAGE_SIG, SIG_CalcCaseInsensitiveSignature("Barrage"));
  EXPECT_EQ(BARRAGE_ROCKET_SIG, SIG_CalcCaseInsensitiveSignature("BarrageRocket"));
  EXPECT_EQ(Barrage_Class.privateSize, 292u);
  EXPECT_EQ(BarrageRocket_Class.privateSize, 60u);
  for (const MobyClass* c : {&Barrage_Class, &BarrageRocket_Class})
    EXPECT_EQ(MOBY_FindClass(SIG_CalcCaseInsensitiveSignature(c->name)), c) << c->name;
}

// Six rockets (seven upgraded) for one unit of ammunition: the first n home on the n locked
// targets, the rest fly free.
TEST_F(BarrageTest, SalvoLocksAndFreeRockets) {
  struct Case {
    int32_t level;
    int targets;
    size_t rockets;
  };
  for (const Case& c : {Case{0, 3, 6}, Case{0, 0, 6}, Case{3, 2, 7}}) {
    SCOPED_TRACE(c.level * 10 + c.targets);
    TearDown();
    SetUp();
    Ready(c.level);
    std::vector<Moby*> targets;
    for (int i = 0; i < c.targets; ++i) targets.push_back(AddTarget({-1.5f + 1.5f * float(i), kY, 12.0f}));
    Take();
    hero().padHeld = kFire;
    Step(1);
    const std::vector<Moby*> rockets = Rockets();
    ASSERT_EQ(rockets.size(), c.rockets);
    EXPECT_EQ(W().ammo, 19);
    int homing = 0;
    for (Moby* r : rockets) {
      if (!R(r)->target) continue;
      ++homing;
      EXPECT_NE(std::find(targets.begin(), targets.end(), R(r)->target), targets.end());
      EXPECT_EQ(R(r)->owner, &hero());
    }
    EXPECT_EQ(homing, c.targets);
  }
}

// Free rockets fly straight along the aim or spread upward (never down) at even odds.
TEST_F(BarrageTest, FreeRocketsStraightOrSpreadUpward) {
  Ready(0, 48, 20);
  Take();
  int straight = 0, spread = 0;
  for (int salvo = 0; salvo < 4; ++salvo) {
    hero().padHeld = kFire;
    Step(1);
    hero().padHeld = 0;
    for (Moby* r : Rockets()) {
      if (r->unk70 != 0.0f) continue;  // from an earlier salvo
      const VEC3 d = R(r)->direction;
      if (d.x == 0.0f && d.y == 0.0f && d.z == 1.0f) {
        ++straight;
      } else {
        ++spread;
        EXPECT_GE(d.y, 0.0f);
        EXPECT_NEAR(V3LenSq(d), 1.0f, 1e-5f);
        EXPECT_GT(d.z, 0.9f);
      }
    }
    Step(23);
  }
  EXPECT_EQ(straight + spread, 24);
  EXPECT_GT(straight, 4);
  EXPECT_GT(spread, 4);
}

TEST_F(BarrageTest, CooldownOfTwentyFourFrames) {
  Ready(0, 40);
  Moby* gun = Take();
  std::vector<uint32_t> salvos;
  for (uint32_t f = 1; f <= 60; ++f) {
    hero().padHeld = kFire;
    const int32_t ammo = W().ammo;
    Step(1);
    if (W().ammo != ammo) salvos.push_back(f);
  }
  EXPECT_EQ(salvos, (std::vector<uint32_t>{1, 25, 49}));
  EXPECT_EQ(gun->state, BARRAGE_READY) << "a model without animations ends its firing at once";
}

// The reload sound is armed only while ammunition remains; a rocket that cannot spawn is lost and
// the salvo goes on.
TEST_F(BarrageTest, LastAmmunitionAndLostRockets) {
  for (int32_t ammo : {2, 1}) {
    TearDown();
    SetUp();
    Ready(0, 3, ammo);
    Moby* gun = Take();
    hero().padHeld = kFire;
    Step(1);
    EXPECT_EQ(Rockets().size(), 3u);
    EXPECT_EQ(W().ammo, ammo - 1);
    EXPECT_EQ(static_cast<BarragePrivate*>(gun->privateData)->reloadSoundPending, ammo > 1 ? 1 : 0);
    EXPECT_EQ(gun->unk70, 24.0f);
  }
}

// The reload sound plays once the cooldown is down to 20, four frames after the salvo.
TEST_F(BarrageTest, ReloadSoundAtCooldownTwenty) {
  wadw::Asset reload = soundtest::Def("reload", "click.vag");
  reload.signature = BARRAGE_RELOAD_SOUND;
  std::string error;
  WadImage* wad = lvlw::MakePoolImage({soundtest::Vag("click.vag", 0.1), reload}, &error);
  ASSERT_NE(wad, nullptr) << error;
  LOADER_SetLevelWad(wad);
  Ready(0);
  Moby* gun = Take();
  auto* b = static_cast<BarragePrivate*>(gun->privateData);
  hero().padHeld = kFire;
  Step(1);
  hero().padHeld = 0;
  std::vector<uint32_t> pending;
  for (int f = 0; f < 6; ++f) {
    pending.push_back(b->reloadSoundPending);
    Step(1);
  }
  EXPECT_EQ(pending, (std::vector<uint32_t>{1, 1, 1, 1, 0, 0}));
  LOADER_SetLevelWad(nullptr);
}

// Rockets turn in yaw by the level's rate a frame and never in pitch.
TEST_F(BarrageTest, RocketsTurnInYawOnly) {
  Ready(0);
  Moby* target = AddTarget({10.0f, kY + 5.0f, 10.0f});
  Build();
  for (int32_t level = 0; level < 4; ++level) {
    SCOPED_TRACE(level);
    Moby* r = Rocket({0, kY, 0}, {0, 0, 1}, level, target);
    const float yaw = R(r)->yaw, pitch = R(r)->pitch;
    BarrageRocket_Update(r, 1.0f / 30.0f);
    EXPECT_NEAR(R(r)->yaw - yaw, BarrageRocket_TurnRate(level), 1e-5f);
    EXPECT_FLOAT_EQ(R(r)->pitch, pitch);
    EXPECT_NEAR(R(r)->direction.y, 0.0f, 1e-6f);
    EXPECT_EQ(R(r)->target, target);
    MOBY_DestroyMoby(r, 1);
    MOBY_ClearDeathState(r);
  }
  EXPECT_FLOAT_EQ(BarrageRocket_TurnRate(1), 0.3781547f);
  EXPECT_FLOAT_EQ(BarrageRocket_TurnRate(2), 0.6283185f);
}

// A target more than 90 degrees off or dying is dropped, and the rocket corkscrews from then on.
TEST_F(BarrageTest, RocketsDropTargetsOffTheConeOrDying) {
  Ready(0);
  Moby* behind = AddTarget({1.0f, kY, -10.0f});
  Moby* ahead = AddTarget({1.0f, kY, 15.0f});
  Build();
  Moby* a = Rocket({0, kY, 0}, {0, 0, 1}, 0, behind);
  Moby* b = Rocket({0, 8.0f, 0}, {0, 0, 1}, 0, ahead);
  ahead->flags |= 0x2;
  BarrageRocket_Update(a, 1.0f / 30.0f);
  BarrageRocket_Update(b, 1.0f / 30.0f);
  EXPECT_EQ(R(a)->target, nullptr);
  EXPECT_EQ(R(b)->target, nullptr);
  EXPECT_FLOAT_EQ(R(a)->direction.z, 1.0f) << "straight for the first 3.6 frames";
  for (int i = 0; i < 4; ++i) BarrageRocket_Update(a, 1.0f / 30.0f);
  // The corkscrew rolls the rocket about its heading and flies its local (0, 0.1, 0.9).
  EXPECT_NEAR(R(a)->direction.z, 0.9f / std::sqrt(0.82f), 1e-4f);
}

TEST_F(BarrageTest, RocketsExpireAfterThirtySixFramesWithoutDamage) {
  Ready(0);
  AddTarget({0.0f, kY, -5.0f});
  Build();
  Moby* r = Rocket({0, 3.0f, 0}, {0, 0.6f, 0.8f});
  Step(36);
  EXPECT_TRUE(r->flags & MOBY_FLAG_ACTIVE);
  Step(1);
  EXPECT_FALSE(r->flags & MOBY_FLAG_ACTIVE);
  EXPECT_TRUE(hits_.empty());
}

// A contact deals row 231 + level to the struck moby, then the splash of row 235 + level within
// 1.0 of the rocket, the struck moby included.
TEST_F(BarrageTest, ContactAndSplash) {
  Ready(0);
  Moby* struck = AddTarget({0.0f, kY, 8.0f});
  Moby* beside = AddTarget({1.2f, kY, 7.2f});
  Moby* far = AddTarget({4.0f, kY, 7.2f});
  Build();
  Moby* r = Rocket({0, kY, 5.0f}, {0, 0, 1}, 2);
  Step(6);
  EXPECT_FALSE(r->flags & MOBY_FLAG_ACTIVE);
  ASSERT_EQ(hits_.size(), 3u);
  EXPECT_EQ(hits_[0].victim, struck);
  EXPECT_EQ(hits_[0].amount, 150.0f);
  EXPECT_EQ(hits_[0].kind, 1);
  EXPECT_EQ(hits_[0].source, r);
  int splashed = 0;
  for (size_t i = 1; i < hits_.size(); ++i) {
    EXPECT_EQ(hits_[i].amount, 150.0f);
    EXPECT_EQ(hits_[i].kind, 0);
    splashed += hits_[i].victim == struck || hits_[i].victim == beside;
    EXPECT_NE(hits_[i].victim, far);
  }
  EXPECT_EQ(splashed, 2);
}

// The upgraded salvo strikes listed enemies within 15 of the weapon with row 239 (800); the gather
// takes at most 16 enemies, listed or not.
TEST_F(BarrageTest, UpgradedBlastStrikesListedEnemies) {
  struct Case {
    int listed;
    float unlistedZ;
    int struck;
  };
  for (const Case& c : {Case{18, -20.0f, 16}, Case{3, -4.0f, 3}}) {
    SCOPED_TRACE(c.listed);
    TearDown();
    SetUp();
    Ready(3);
    for (int i = 0; i < c.listed; ++i) {
      const float a = 3.1415927f * (0.6f + 0.8f * float(i) / 18.0f);
      AddTarget({6.0f * std::cos(a), kY, 6.0f * std::sin(a) - 1.0f})->flags |= MOBY_FLAG_LISTED;
    }
    Moby* unlisted = AddTarget({0.0f, kY, c.unlistedZ});
    Moby* crate = AddTarget({1.0f, kY, -4.0f}, 2);
    crate->flags |= MOBY_FLAG_LISTED;
    Take();
    hero().padHeld = kFire;
    Step(1);
    int struck = 0;
    for (const weaponrig::Hit& h : hits_) {
      EXPECT_EQ(h.amount, 800.0f);
      EXPECT_EQ(h.kind, 11);
      EXPECT_FALSE(h.hadPoint);
      EXPECT_NE(h.victim, unlisted);
      EXPECT_NE(h.victim, crate);
      ++struck;
    }
    EXPECT_EQ(struck, c.struck);
  }
}

}  // namespace
