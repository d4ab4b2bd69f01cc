// test-labels: weapons guns
#include "MOBYS/ScatterGun/ScatterGun.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "ENGINE/sound/sound_test_support.h"
#include "MOBYS/weapon_test_rig.h"

namespace {

constexpr uint32_t kFire = 0x2000;
// The muzzle's height with the gun in the rig's hand (eye height 1.5 + 0.95, the model's -1.1).
constexpr float kMuzzleY = 1.5f + 0.95f - 1.1f;

class ScatterGunTest : public weaponrig::Rig {
 protected:
  void SetUp() override {
    Rig::SetUp();
    defaultGridFlags_ = kGameGridFlags;
  }
  // The gun at the level with its mods, tracer reserve `shots` (0: no tracer type). The hero moby
  // stands 2 back and 1 below the hand, which makes the near sphere about 2.4 round the muzzle.
  void Ready(int32_t level, std::vector<int32_t> mods = {}, uint32_t shots = 32) {
    WEAPON_SetLevel(SCATTER_GUN_WEAPON, uint32_t(level), -1);
    for (int32_t mod : mods) ASSERT_EQ(WEAPON_InstallMod(SCATTER_GUN_WEAPON, mod, -1), 1) << mod;
    W().ammo = 50;
    AddWeaponType(ScatterGun_Class, 1, SCATTER_GUN_FORM);
    if (shots) shotType_ = AddWeaponType(ScatterGunShot_Class, shots, SCATTER_GUN_SHOT_SIG);
    AddHeroMoby({0.0f, -1.0f, -2.0f});
  }
  Moby* Take() {
    Build();
    Moby* m = Hold(SCATTER_GUN_WEAPON);
    EXPECT_NE(m, nullptr);
    // Past the refire delay the gun is drawn with.
    hero().padHeld = 0;
    Step(6);
    return m;
  }
  Moby* Victim(float x, float z) { return AddTarget({x, kMuzzleY, z}); }
  static WeaponInfo& W() { return *WEAPON_GetInfo(SCATTER_GUN_WEAPON, -1); }
  static ScatterGunPrivate* P(Moby* m) { return static_cast<ScatterGunPrivate*>(m->privateData); }
  // The damage each victim took, in the order given (0 for none); fails on a second hit.
  std::vector<float> Taken(const std::vector<Moby*>& victims) {
    std::vector<float> out;
    for (Moby* v : victims) {
      float amount = 0.0f;
      int n = 0;
      for (const weaponrig::Hit& h : hits_)
        if (h.victim == v) amount = h.amount, ++n;
      EXPECT_LE(n, 1) << "damaged twice";
      out.push_back(amount);
    }
    return out;
  }
  // Presses fire for `held` frames, then releases; steps until the volley has run.
  void Shoot(uint32_t held = 1) {
    hero().padHeld = kFire;
    Step(held);
    hero().padHeld = 0;
    Step(8);
  }
  MobyType* shotType_ = nullptr;
};

TEST_F(ScatterGunTest, TypesAndSignatures) {
  EXPECT_EQ(SCATTER_GUN_SIG, SIG_CalcCaseInsensitiveSignature("ScatterGun"));
  EXPECT_EQ(SCATTER_GUN_SHOT_SIG, SIG_CalcCaseInsensitiveSignature("ScatterGunShot"));
  EXPECT_EQ(ScatterGun_Class.privateSize, 96u);
  for (const MobyClass* c : {&ScatterGun_Class, &ScatterGunShot_Class}) {
    EXPECT_EQ(MOBY_FindClass(SIG_CalcCaseInsensitiveSignature(c->name)), c) << c->name;
    EXPECT_EQ(c->damage, nullptr);
  }
}

// The amounts by where the victim stands: the full amount in the near sphere, the cone's quarter
// steps by the distance from its apex (1 behind the muzzle), nothing outside the cone; mod 4 widens
// it. Level 1's entry 58 deals 8.
TEST_F(ScatterGunTest, NearSphereAndConeAmounts) {
  struct Case {
    const char* what;
    std::vector<int32_t> mods;
    std::vector<float> want;  // near (z 1.5), cone at z 3.5, 5, 9, off to the side (4, 5)
  };
  const Case cases[] = {
      {"plain", {}, {8.0f, 8.0f * 0.75f, 8.0f * 0.5f, 8.0f * 0.25f, 0.0f}},
      {"mod 4 widens the cone to 10.5", {4}, {8.0f, 8.0f * 0.75f, 8.0f * 0.5f, 8.0f * 0.25f, 8.0f * 0.5f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    Ready(1, c.mods);
    const std::vector<Moby*> v = {Victim(0, 1.5f), Victim(0, 3.5f), Victim(0.5f, 5.0f), Victim(0, 9.0f),
                                  Victim(4.0f, 5.0f)};
    Take();
    Shoot();
    EXPECT_EQ(Taken(v), c.want);
    EXPECT_EQ(W().ammo, 49);
    for (const weaponrig::Hit& h : hits_) {
      EXPECT_EQ(h.kind, 1);
      EXPECT_EQ(h.grade, 2);
      EXPECT_EQ(h.source, hero().heldWeapon);
    }
  }
}

TEST_F(ScatterGunTest, AWallSavesNearAndConeVictims) {
  struct Case {
    const char* what;
    float wall, victimZ;
  };
  const Case cases[] = {{"near victim behind a wall", 1.0f, 1.6f}, {"cone victim behind a wall", 5.0f, 8.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    wallZ_ = c.wall;
    Ready(0);
    Moby* saved = Victim(0, c.victimZ);
    Take();
    Shoot();
    EXPECT_EQ(Taken({saved}), std::vector<float>{0.0f});
  }
}

// Standing still the volley leaves on the sixth frame after the press, moving in the same frame;
// the next press waits out the 1.5 s refire delay (46 Updates in float steps of 1/30).
TEST_F(ScatterGunTest, VolleyTimingAndRefire) {
  for (bool moving : {false, true}) {
    SCOPED_TRACE(moving ? "moving" : "still");
    TearDown();
    SetUp();
    Ready(0);
    Victim(0, 1.5f);
    Take();
    hero().velocity = VEC4{moving ? 0.02f : 0.01f, 0.0f, 0.0f, 0.0f};
    std::vector<uint32_t> spent, damaged;
    const uint32_t start = frame_;
    for (uint32_t f = 1; f <= 60; ++f) {
      hero().padHeld = kFire;
      const int32_t ammo = W().ammo;
      const size_t hits = hits_.size();
      Step(1);
      if (W().ammo != ammo) spent.push_back(frame_ - start);
      if (hits_.size() != hits) damaged.push_back(frame_ - start);
    }
    EXPECT_EQ(spent, (std::vector<uint32_t>{1, 47}));
    EXPECT_EQ(damaged, moving ? spent : (std::vector<uint32_t>{7, 53}));
  }
}

TEST_F(ScatterGunTest, TracersToVictimsAndTheFan) {
  Ready(0);
  for (int i = 0; i < 7; ++i) Victim(-1.5f + 0.5f * float(i), 6.0f + 0.6f * float(i));
  Take();
  hero().padHeld = kFire;
  Step(1);
  hero().padHeld = 0;
  Step(6);
  ASSERT_EQ(hits_.size(), 7u);
  // Five go to victims, the fan adds 8 - 5.
  EXPECT_EQ(Active(shotType_), 8);
  // Each lives 9 frames.
  Step(8);
  EXPECT_EQ(Active(shotType_), 8);
  Step(1);
  EXPECT_EQ(Active(shotType_), 0);
}

// Pushed against a wall, the gun's volley and its tracers start just off the wall's face (the
// hero's wall contact), not at the model's muzzle inside the wall.
TEST_F(ScatterGunTest, AgainstAWallTheVolleyStartsOffItsFace) {
  wallZ_ = 0.5f;
  Ready(0);
  Take();
  hero().weaponWallContact = 1;
  hero().weaponWallPoint = VEC3{0.0f, kMuzzleY, 0.5f};
  hero().weaponWallNormal = VEC3{0.0f, 0.0f, -1.0f};
  hero().padHeld = kFire;
  Step(1);
  hero().padHeld = 0;
  Step(6);
  ASSERT_GT(Active(shotType_), 0);
  for (uint32_t i = 0; i < shotType_->instanceCount; ++i) {
    const Moby& t = shotType_->instances[i];
    if (!(t.flags & MOBY_FLAG_ACTIVE)) continue;
    EXPECT_NEAR(t.matrix.m[12], 0.0f, 1e-5f);
    EXPECT_NEAR(t.matrix.m[13], kMuzzleY, 1e-5f);
    EXPECT_NEAR(t.matrix.m[14], 0.48f, 1e-5f);
  }
}

TEST_F(ScatterGunTest, WithoutTracersTheVolleyStillDamages) {
  Ready(0, {}, 0);
  Moby* v = Victim(0, 1.5f);
  Moby* c = Victim(0, 6.0f);
  Take();
  Shoot();
  EXPECT_EQ(Taken({v, c}), (std::vector<float>{4.0f, 4.0f * 0.5f}));
}

// Mod 5: the press sets 0.1 and the same frame's charging step adds 0.13333334; a one-frame tap
// fires with 0.2333333, a long hold stops at the first value not below 7 (7.033332).
TEST_F(ScatterGunTest, ChargeOfModFive) {
  struct Case {
    uint32_t held;
    float charge;
  };
  for (const Case& c : {Case{1, 0.2333333f}, Case{60, 7.033332f}}) {
    SCOPED_TRACE(c.held);
    TearDown();
    SetUp();
    Ready(0, {5});
    Moby* v = Victim(0, 1.5f);
    for (int i = 0; i < 16; ++i) Victim(-2.0f + 0.25f * float(i), 7.0f + 0.2f * float(i));
    Moby* gun = Take();
    hero().padHeld = kFire;
    Step(c.held);
    EXPECT_EQ(W().ammo, 50) << "nothing leaves while held";
    hero().padHeld = 0;
    Step(1);
    EXPECT_EQ(W().ammo, 49);
    EXPECT_NEAR(P(gun)->charge, c.charge, 2e-6f);
    Step(6);
    EXPECT_EQ(P(gun)->charge, 0.0f);
    const float scale = 2.0f + c.charge * (1.0f / 7.0f) * 2.0f;
    EXPECT_NEAR(Taken({v})[0], 4.0f * scale, 1e-4f);
    // Five tracers to victims and 8 + whole charge - 5 in the fan.
    EXPECT_EQ(Active(shotType_), 5 + 8 + int(c.charge) - 5);
  }
}

// Mod 6 locks onto an enemy the auto-aim search finds while the hero has the lock-on ability; the
// lock goes with the ability.
TEST_F(ScatterGunTest, LockOfModSix) {
  Ready(0, {6});
  Moby* enemy = Victim(0.5f, 8.0f);
  Moby* gun = Take();
  hero().flags |= 0x100000;
  Step(1);
  EXPECT_EQ(P(gun)->lockTarget, enemy);
  EXPECT_EQ(P(gun)->locked, 1);
  EXPECT_EQ(P(gun)->reticle.target, enemy);
  hero().flags &= ~0x100000u;
  Step(1);
  EXPECT_EQ(P(gun)->lockTarget, nullptr);
  EXPECT_EQ(P(gun)->locked, 0);
}

// The charge sound loops from the press to the volley; a gun put away while charging stops it.
TEST_F(ScatterGunTest, ChargeSoundFromThePressToTheVolley) {
  for (bool putAway : {false, true}) {
    SCOPED_TRACE(putAway);
    TearDown();
    SetUp();
    wadw::Asset charge = soundtest::Def("charge", "hum.vag");
    charge.signature = SCATTER_GUN_CHARGE_SOUND;
    std::string error;
    WadImage* wad = lvlw::MakePoolImage({soundtest::Vag("hum.vag", 0.5, true), charge}, &error);
    ASSERT_NE(wad, nullptr) << error;
    LOADER_SetLevelWad(wad);
    Ready(0, {5});
    Moby* gun = Take();
    EXPECT_EQ(P(gun)->chargeSound, nullptr);
    hero().padHeld = kFire;
    Step(10);
    SND_Positional* sound = P(gun)->chargeSound;
    ASSERT_NE(sound, nullptr) << "playing from the press";
    if (putAway) {
      WEAPON_Select(&hero(), false);
    } else {
      hero().padHeld = 0;
      Step(1);
      EXPECT_EQ(P(gun)->chargeSound, sound) << "still playing while the volley waits";
      Step(6);
    }
    EXPECT_EQ(P(gun)->chargeSound, nullptr);
    EXPECT_TRUE(sound->stopRequested);
    LOADER_SetLevelWad(nullptr);
  }
}

TEST_F(ScatterGunTest, TracerEndsAtTheReachOrShortOfAWall) {
  for (float wall : {40.0f, 6.0f}) {
    SCOPED_TRACE(wall);
    TearDown();
    SetUp();
    wallZ_ = wall;
    Ready(0);
    Build();
    const VEC4 at{0, 1, 0, 1};
    const VEC3 d{0, 0, 1};
    Moby* t = ScatterGunShot_Spawn(12.0f, nullptr, &at, &d, 0);
    ASSERT_NE(t, nullptr);
    Step(1);
    const auto* s = static_cast<ScatterGunShotPrivate*>(t->privateData);
    EXPECT_NEAR(s->end.z, wall > 12.0f ? 12.0f : 0.9f * wall, 1e-4f);
    EXPECT_EQ(t->state, SCATTER_SHOT_PLAIN);
  }
  EXPECT_EQ(ScatterGunShot_Life(0), 9);
  EXPECT_EQ(ScatterGunShot_Life(1), 14);
}

}  // namespace
