// test-labels: weapons vacuum
#include "MOBYS/VacuumCannon/VacuumCannon.h"

#include <gtest/gtest.h>

#include <cmath>

#include "CORE/Player/weapon.h"
#include "EFFECTS/MobyFlame.h"
#include "ENGINE/anim_types.h"
#include "ENGINE/damage.h"
#include "CORE/gamestate_accessors.h"
#include "ENGINE/actor.h"
#include "MOBYS/BoltController/BoltActor.h"
#include "MOBYS/Crate/Crate.h"
#include "MOBYS/weapon_common.h"
#include "MOBYS/weapon_test_rig.h"

namespace {

constexpr Signature kCrateForm = 0x1234ABCD;

class VacuumTest : public weaponrig::Rig {
 protected:
  void SetUp() override {
    Rig::SetUp();
    suckable_ = MobyClass{};
    suckable_.name = "RigSuckable";
    suckable_.flags = 0x4;
    suckable_.getGridBounds = [](VEC3* lo, VEC3* hi, Moby* m) { return MOBY_GetBounds(lo, hi, m); };
    plain_ = suckable_;
    plain_.flags = 0;
  }
  // The world: the cannon, one manager, comets of both kinds; then the targets the test adds.
  void Types(uint32_t comets = 8, uint32_t managers = 1) {
    cannonType_ = AddWeaponType(VacuumCannon_Class, 1, VACUUM_CANNON_SIG);
    managerType_ = managers ? AddWeaponType(VacuumCannonManager_Class, managers, 0) : nullptr;
    cometType_ = AddWeaponType(VacuumCannonComet_Class, comets, kCrateForm);
    tieType_ = AddWeaponType(VacuumCannonCometTie_Class, comets, kCrateForm);
  }
  // A suckable target (class flag 0x4) of kind 2 in front of the hero at eye height.
  Moby* Suckable(float z, float x = 0.0f, bool suckable = true) {
    Moby* m = AddTarget({x, kEye + 0.4f, z}, 2);
    m->type->mobyClass = suckable ? &suckable_ : &plain_;
    m->type->forms[0].name = kCrateForm;
    return m;
  }
  Moby* Build(bool hold = true) {
    Rig::Build();
    if (!hold) return nullptr;
    Moby* c = Hold(VACUUM_WEAPON);
    if (c) {
      // The cannon's muzzle points down its negative y axis: along the hero's look (+z).
      c->matrix.row[1] = VEC4{0, 0, -1, 0};
      c->matrix.row[2] = VEC4{0, 1, 0, 0};
    }
    return c;
  }
  // Frames of play with the cannon's post-pose (the rig's cannon has no animation mixer).
  void Frames(uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) {
      Step(1);
      if (Moby* c = hero().heldWeapon; c && c->type == cannonType_) VacuumCannon_PostPose(c);
    }
  }
  WeaponInfo& Info() { return *WEAPON_GetInfo(VACUUM_WEAPON, -1); }
  VacuumCannonPrivate* Cannon() { return static_cast<VacuumCannonPrivate*>(hero().heldWeapon->privateData); }
  VacuumCannonManagerPrivate* Manager() {
    return static_cast<VacuumCannonManagerPrivate*>(weaponrig::Rig::FirstActive(managerType_)->privateData);
  }
  int Captures() const {
    int n = 0;
    for (const weaponrig::Hit& h : hits_) n += h.kind == 10;
    return n;
  }

  MobyClass suckable_{}, plain_{};
  MobyType *cannonType_ = nullptr, *managerType_ = nullptr, *cometType_ = nullptr, *tieType_ = nullptr;
};

// ---- Capture gates -----------------------------------------------------------------------------

struct Gate {
  const char* what;
  bool suckable;
  int32_t ammo;        // the ammunition word at the start
  bool wall;           // the weapon touches a wall
  int32_t answer;      // the target's Damage answer (0: by health)
  uint32_t comets;     // free comet instances
  int captured;        // captures after the frames
};

TEST_F(VacuumTest, CaptureGates) {
  const Gate gates[] = {
      {"a suckable target is captured", true, 0, false, 0, 8, 1},
      {"class flag 0x4 missing", false, 0, false, 0, 8, 0},
      {"the magazine full (ammunition at the level's maximum)", true, 8, false, 0, 8, 0},
      {"the weapon against a wall", true, 0, true, 0, 8, 0},
      {"the target answers 1", true, 0, false, 1, 8, 0},
      {"the target answers 0", true, 0, false, -2, 8, 0},
      {"no free comet", true, 0, false, 0, 0, 0},
  };
  for (const Gate& g : gates) {
    SCOPED_TRACE(g.what);
    TearDown();
    SetUp();
    Types(g.comets);
    Moby* t = Suckable(4.0f, 0.0f, g.suckable);
    Moby* c = Build();
    ASSERT_NE(c, nullptr);
    Info().ammo = g.ammo;
    hero().weaponWallContact = g.wall ? 1 : 0;
    if (g.answer == 1) answers_.assign(20, 1);
    if (g.answer == -2) answers_.assign(20, 0);
    hero().padHeld = 0x2000;
    Frames(3);
    EXPECT_EQ(VacuumCannonManager_GetCount(Cannon()->manager), g.captured);
    if (!g.captured) {
      EXPECT_EQ(Cannon()->suckCooldown, 0.0f);
    }
    if (g.captured) {
      EXPECT_EQ(Captures(), 1);
      EXPECT_EQ(hits_[0].amount, 0.0f);
      EXPECT_FALSE(hits_[0].hadPoint);
      EXPECT_EQ(hits_[0].grade, 1);
      EXPECT_EQ(Cannon()->suckCooldown, 3.0f);  // 5 at the first frame's capture, two frames down
    }
    (void)t;
  }
}

TEST_F(VacuumTest, OneCaptureAFrameThenFiveFramesOfCooldownAndNoneBeyondTheLimit) {
  Types();
  for (int i = 0; i < 5; ++i) Suckable(3.0f + 0.5f * float(i));
  Moby* c = Build();
  ASSERT_NE(c, nullptr);
  Info().ammo = 5;  // maximum 8: three more captures at most, counting those in flight
  hero().padHeld = 0x2000;
  std::vector<uint32_t> frames;
  size_t seen = 0;
  for (int f = 0; f < 40; ++f) {
    Frames(1);
    for (; seen < hits_.size(); ++seen)
      if (hits_[seen].kind == 10) frames.push_back(frame_);
  }
  ASSERT_EQ(frames.size(), 3u);
  EXPECT_EQ(frames[1] - frames[0], 5u);  // at most one every 5 frames
  EXPECT_EQ(frames[2] - frames[1], 5u);
  EXPECT_EQ(Info().ammo, 8);
}

TEST_F(VacuumTest, SixInFlightAtMost) {
  Types();
  Moby* targets[7];
  for (int i = 0; i < 7; ++i) targets[i] = Suckable(3.0f + float(i));
  Build();
  Moby* manager = Cannon()->manager;
  for (int i = 0; i < 6; ++i) EXPECT_TRUE(VacuumCannonManager_Capture(manager, targets[i]));
  EXPECT_TRUE(VacuumCannonManager_IsFull(manager));
  EXPECT_FALSE(VacuumCannonManager_Capture(manager, targets[6]));
  EXPECT_TRUE(VacuumCannonManager_Contains(manager, Manager()->flights[2].comet));
  EXPECT_FALSE(VacuumCannon_CanSuck(manager, Manager()->flights[2].comet));
}

// A real crate answers the capture (kind 10) by going quietly: it is replaced by a tie comet.
TEST_F(VacuumTest, ARealCrateIsCaptured) {
  Types();
  Moby* crate = Suckable(4.0f);
  Moby* c = Build();
  ASSERT_NE(c, nullptr);
  crate->type->mobyClass = &Crate_Class;
  crate->type->damage = Crate_Damage;
  hero().padHeld = 0x2000;
  Frames(1);
  EXPECT_FALSE(crate->flags & MOBY_FLAG_ACTIVE);
  ASSERT_EQ(VacuumCannonManager_GetCount(Cannon()->manager), 1);
  EXPECT_EQ(Manager()->flights[0].comet->type, tieType_);
  hero().padHeld = 0;
  Frames(7);
  EXPECT_EQ(Info().ammo, 1);
  EXPECT_EQ(Manager()->magazine[0].form, kCrateForm);
}

// ---- The magazine ------------------------------------------------------------------------------

TEST_F(VacuumTest, ArrivalAfterSevenFramesIsStoredAtTheAmmunitionIndex) {
  Types();
  Moby* t = Suckable(4.0f);
  t->matrix.row[2] = VEC4{0, 0, 2.0f, 0};  // the captured moby's scale: 2
  Moby* c = Build();
  ASSERT_NE(c, nullptr);
  Info().ammo = 2;
  ASSERT_TRUE(VacuumCannonManager_Capture(Cannon()->manager, t));
  Moby* comet = Manager()->flights[0].comet;
  EXPECT_EQ(comet->type, cometType_ == comet->type ? cometType_ : tieType_);
  EXPECT_TRUE(comet->flags & MOBY_FLAG_OWNER_UPDATES);
  Step(6);
  EXPECT_EQ(Manager()->inFlight, 1);
  // 6 x 0.15 of the way from 2 to 0.1.
  EXPECT_NEAR(std::sqrt(V3LenSq(WEAPON_Row(comet->matrix, 0))), 2.0f + (0.1f - 2.0f) * 0.9f, 1e-4f);
  Step(1);
  EXPECT_EQ(Manager()->inFlight, 0);
  EXPECT_EQ(Info().ammo, 3);
  const VacuumMagazineEntry& e = Manager()->magazine[2];
  EXPECT_EQ(e.stored, 1);
  EXPECT_EQ(e.form, kCrateForm);
  EXPECT_FLOAT_EQ(e.scale, 2.0f);
  EXPECT_EQ(Active(cometType_) + Active(tieType_), 0);
}

TEST_F(VacuumTest, AShotTakesItsEntryAtThePressAndLaunchesItSevenFramesLater) {
  Types();
  Moby* t = Suckable(4.0f);
  Moby* c = Build();
  ASSERT_NE(c, nullptr);
  ASSERT_TRUE(VacuumCannonManager_Capture(Cannon()->manager, t));
  Step(7);
  ASSERT_EQ(Info().ammo, 1);
  Cannon()->mode = VACUUM_MODE_FIRE;
  hero().padHeld = 0x2000;
  Frames(1);
  EXPECT_EQ(Info().ammo, 0);
  EXPECT_EQ(Cannon()->mode, VACUUM_MODE_SUCK);  // the last comet went: back to sucking
  EXPECT_EQ(Cannon()->fireCooldown, 30.0f);
  EXPECT_EQ(Manager()->magazine[0].stored, 0);
  hero().padHeld = 0;
  Frames(6);
  EXPECT_EQ(Active(tieType_), 0);
  Frames(1);
  EXPECT_EQ(Active(tieType_), 1);  // the rig's target has no mixer: a tie comet
}

TEST_F(VacuumTest, HoldingFireInFireModeFiresOnceEvery30Frames) {
  Types(8);
  Moby* c = Build();
  ASSERT_NE(c, nullptr);
  VacuumCannonManagerPrivate* g = Manager();
  for (int i = 0; i < 3; ++i) g->magazine[i] = VacuumMagazineEntry{1.0f, kCrateForm, 0, 1, {}};
  Info().ammo = 3;
  Cannon()->mode = VACUUM_MODE_FIRE;
  hero().padHeld = 0x2000;
  std::vector<uint32_t> shots;
  int32_t last = Info().ammo;
  for (int f = 0; f < 75; ++f) {
    Frames(1);
    if (Info().ammo != last) shots.push_back(frame_);
    last = Info().ammo;
  }
  ASSERT_EQ(shots.size(), 3u);
  EXPECT_EQ(shots[1] - shots[0], 30u);
  EXPECT_EQ(shots[2] - shots[1], 30u);
}

// A capture arriving in a shot's launch delay fills the slot the shot freed; the shot still
// launches its own comet, and the new one stays stored.
TEST_F(VacuumTest, AnArrivalDuringTheLaunchDelayKeepsBothComets) {
  Types();
  Moby* a = Suckable(4.0f);
  Moby* b = Suckable(5.0f);
  Moby* c = Build();
  ASSERT_NE(c, nullptr);
  ASSERT_TRUE(VacuumCannonManager_Capture(Cannon()->manager, a));
  Step(7);
  ASSERT_EQ(Info().ammo, 1);
  ASSERT_TRUE(VacuumCannonManager_Capture(Cannon()->manager, b));
  Step(3);
  VacuumCannon_Fire(c, nullptr);
  EXPECT_EQ(Info().ammo, 0);
  Frames(6);  // b arrives into slot 0 meanwhile
  EXPECT_EQ(Info().ammo, 1);
  EXPECT_EQ(Manager()->magazine[0].stored, 1);
  Frames(1);
  EXPECT_EQ(Active(tieType_), 1);
}

// Refills raise the ammunition word past what arrived: those slots launch nothing, and no capture
// runs while the word is at the magazine's limit.
TEST_F(VacuumTest, AnEntryNeverStoredLaunchesNothing) {
  Types();
  Moby* c = Build();
  ASSERT_NE(c, nullptr);
  Info().ammo = 3;
  VacuumCannon_Fire(c, nullptr);
  Frames(8);
  EXPECT_EQ(Info().ammo, 2);
  EXPECT_EQ(Active(tieType_) + Active(cometType_), 0);
  Info().ammo = 40;
  EXPECT_EQ(VacuumCannon_MagazineLimit(&hero()), 8);
  VacuumMagazineEntry never{};
  EXPECT_EQ(VacuumCannonManager_FireComet(Cannon()->manager, nullptr, nullptr, &never), nullptr);
}

TEST_F(VacuumTest, TheManagerOutlivesWeaponSwitchesAndACaptureArrivesWithoutMoving) {
  Types();
  Moby* t = Suckable(4.0f);
  Moby* c = Build();
  ASSERT_NE(c, nullptr);
  Moby* manager = Cannon()->manager;
  ASSERT_TRUE(VacuumCannonManager_Capture(manager, t));
  Moby* comet = Manager()->flights[0].comet;
  const VEC4 where = comet->matrix.row[3];
  hero().weapon.current = 1;
  hero().heldWeapon = nullptr;
  MOBY_DestroyMoby(c, 1);
  Step(3);
  EXPECT_EQ(comet->matrix.row[3].z, where.z);
  Step(4);
  EXPECT_EQ(Info().ammo, 1);
  EXPECT_EQ(VacuumCannon_GetManager(&hero()), manager);
}

TEST_F(VacuumTest, WithoutAManagerTheCannonRefusesAndTheSwitchFails) {
  Types(8, 0);
  Build(false);
  EXPECT_EQ(Hold(VACUUM_WEAPON), nullptr);
}

TEST_F(VacuumTest, ReleasingFireWithCometsTurnsToFireMode) {
  Types();
  Moby* c = Build();
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(Cannon()->mode, VACUUM_MODE_SUCK);
  Info().ammo = 2;
  hero().padHeld = 0x2000;
  Frames(1);
  EXPECT_EQ(Cannon()->mode, VACUUM_MODE_SUCK);
  EXPECT_EQ(c->state, 1);
  hero().padHeld = 0;
  Frames(1);
  EXPECT_EQ(Cannon()->mode, VACUUM_MODE_FIRE);
  EXPECT_EQ(c->state, 0);
}

// Each capture's bolts are spilled once, at whichever arrival empties its slot (bolt actors that
// find no room go straight to the hero's count).
TEST_F(VacuumTest, EachCapturesBoltsAreSpilledOnce) {
  Types();
  Moby* a = Suckable(4.0f);
  Moby* b = Suckable(5.0f);
  Build();
  ACTOR_InitPools();
  BoltActor_Init();
  Moby* manager = Cannon()->manager;
  ASSERT_TRUE(VacuumCannonManager_Capture(manager, a));
  Step(2);
  ASSERT_TRUE(VacuumCannonManager_Capture(manager, b));
  Manager()->flights[0].bolts = 11;
  Manager()->flights[1].bolts = 7;
  const uint32_t before = GS_GetBlock()->bolts;
  Step(10);
  ASSERT_EQ(Info().ammo, 2);
  uint32_t value = GS_GetBlock()->bolts - before;
  BoltActor_ForEach([&](BoltActor* bolt) { value += BoltDenominations[bolt->denomination].value; });
  EXPECT_EQ(value, 18u);
  ACTOR_ClearClass(BoltActor_Class());
}

// A capture whose Damage hook destroys it (an enemy, whose death would spill its bolts) spills
// nothing at the capture: its bolts come only with the comet's arrival. A refused capture leaves
// the moby's death to come as it was.
TEST_F(VacuumTest, AKilledCaptureDoesNotSpillItsBoltsAtTheCapture) {
  Types();
  Moby* a = Suckable(4.0f);
  Moby* b = Suckable(5.0f);
  Build();
  static int deaths;
  deaths = 0;
  MOBY_SetDeathCallback([](Moby*) { ++deaths; });
  for (Moby* m : {a, b}) {
    m->type->kind = MOBY_KIND_ENEMY;
    m->uid = m == a ? 0x5001u : 0x5002u;
  }
  a->type->damage = [](Moby* m, int32_t, int32_t, const VEC4*, const VEC4*, Moby*, float) {
    MOBY_DestroyMoby(m, 1);
    return 3;
  };
  Moby* manager = Cannon()->manager;
  ASSERT_TRUE(VacuumCannonManager_Capture(manager, a));
  EXPECT_FALSE(a->flags & MOBY_FLAG_ACTIVE);
  EXPECT_EQ(deaths, 0);
  b->type->damage = [](Moby*, int32_t, int32_t, const VEC4*, const VEC4*, Moby*, float) { return 1; };
  EXPECT_FALSE(VacuumCannonManager_Capture(manager, b));
  EXPECT_FALSE(b->flags & MOBY_FLAG_DEATH_CALLED) << "refused: its own death still spills";
  MOBY_DestroyMoby(b, 1);
  EXPECT_EQ(deaths, 1);
  MOBY_SetDeathCallback(nullptr);
}

// ---- Comets ------------------------------------------------------------------------------------

class CometTest : public VacuumTest {
 protected:
  void SetUp() override {
    VacuumTest::SetUp();
    victims_ = 0;
  }
  void TearDown() override {
    MobyFlame_Reset();
    VacuumTest::TearDown();
  }
  // A comet of the animated kind (it has a mixer, so it can burn) launched from `at` along +z at
  // the weapon level.
  Moby* Launch(int32_t level, VEC3 at, float targetScale = 1.0f, VEC3 dir = {0, 0, 1}) {
    Info().level = level;
    MATRIX4 m{};
    const VEC3 x = WEAPON_UnitOrSelf(V3Cross(V3(0, 1, 0), dir));
    const VEC3 y = V3Cross(dir, x);
    m.row[0] = VEC4{x.x, x.y, x.z, 0};
    m.row[1] = VEC4{y.x, y.y, y.z, 0};
    m.row[2] = VEC4{dir.x, dir.y, dir.z, 0};
    m.row[3] = VEC4{at.x, at.y, at.z, 1};
    Moby* comet = MOBY_SpawnMoby(cometType_, kCrateForm, &m, 255);
    if (!comet) return nullptr;
    comet->mixer = &cometMixer_;
    return VacuumCannonComet_Spawn(hero().heldWeapon, comet, targetScale);
  }
  // A target with a mixer (so it can burn), in the grid with the flags of the area queries.
  Moby* Victim(VEC3 at, uint8_t kind = 1) {
    Moby* v = AddTarget(at, kind);
    v->mixer = &victimMixers_[victims_++ % 4];
    gridFlags_[v] = 0x101;
    return v;
  }
  std::vector<const weaponrig::Hit*> HitsOn(const Moby* m) const {
    std::vector<const weaponrig::Hit*> r;
    for (const weaponrig::Hit& h : hits_)
      if (h.victim == m) r.push_back(&h);
    return r;
  }
  alignas(16) ANIM_Mixer cometMixer_{};
  alignas(16) ANIM_Mixer victimMixers_[4]{};
  int victims_ = 0;
};

// Level 0 neither burns nor ignites; from level 1 the comet flies burning and ignites what it
// hits; from level 3 its first hit is also a blast of radius 1.5 (row 198 + level).
TEST_F(CometTest, WhatEachLevelDoes) {
  struct Case {
    int32_t level;
    bool burns;
    bool blast;
  };
  for (const Case c : {Case{0, false, false}, Case{1, true, false}, Case{2, true, false}, Case{3, true, true},
                       Case{7, true, true}}) {
    SCOPED_TRACE(c.level);
    TearDown();
    SetUp();
    Types();
    // The blast centres on the comet where its frame began, 1.5 short of the test point that met
    // the victim.
    Moby* v = Victim({0, kEye, 5.5f});
    Moby* near = Victim({1.0f, kEye, 5.5f});
    Build();
    MobyFlame_Reset();
    Moby* comet = Launch(c.level, {0, kEye, 1});
    ASSERT_NE(comet, nullptr);
    EXPECT_EQ(MobyFlame_Find(comet) != nullptr, c.burns);
    Step(6);
    EXPECT_FALSE(comet->flags & MOBY_FLAG_ACTIVE);
    const auto direct = HitsOn(v);
    ASSERT_EQ(direct.size(), c.blast ? 2u : 1u);
    const DamageEntry* hit = DAMAGE_GetEntry(182 + c.level);
    EXPECT_EQ(direct.back()->amount, hit->amount);
    EXPECT_EQ(direct.back()->kind, hit->kind);
    EXPECT_EQ(direct.back()->source, comet);
    EXPECT_EQ(HitsOn(near).size(), c.blast ? 1u : 0u);
    if (c.blast) {
      EXPECT_EQ(direct.front()->amount, DAMAGE_GetEntry(198 + c.level)->amount * 0.5f);
    }
    EXPECT_EQ(MobyFlame_Find(v) != nullptr, c.burns);
  }
}

TEST_F(CometTest, FliesThroughTheHeroAndItsCannon) {
  Types();
  Moby* v = Victim({0, 1.0f, 6});
  Build();
  Moby* comet = Launch(0, {0, 1.0f, -2.5f});  // through the hero moby, a sphere at (0, 1, 0)
  ASSERT_NE(comet, nullptr);
  Step(8);
  ASSERT_EQ(hits_.size(), 1u);
  EXPECT_EQ(hits_[0].victim, v);
}

TEST_F(CometTest, IdlesOnItsLaunchFrameFliesThirtyFramesAndGrows) {
  Types();
  Build();
  Moby* comet = Launch(0, {0, 5, 0}, 1.0f, {0, 0, -1});
  ASSERT_NE(comet, nullptr);
  const float z0 = comet->matrix.m[14];
  Step(1);
  EXPECT_EQ(comet->matrix.m[14], z0);
  const float scales[] = {0.6f, 0.9f, 1.0f, 1.0f};
  for (float scale : scales) {
    Step(1);
    EXPECT_NEAR(std::sqrt(V3LenSq(WEAPON_Row(comet->matrix, 0))), scale, 1e-4f);
  }
  // 1.5 a frame; the lift to the form's middle and back turns with the spin, moving it a little.
  EXPECT_NEAR(comet->matrix.m[14], z0 - 4 * 1.5f, 0.6f);
  Step(26);  // 30 frames of flight
  EXPECT_TRUE(comet->flags & MOBY_FLAG_ACTIVE);
  Step(1);
  EXPECT_FALSE(comet->flags & MOBY_FLAG_ACTIVE);
}

// Mod 31: up to three bounces, each after-bounce hit from rows 190 + level, two frames untested
// after each retarget (the retarget takes the first moby gathered: here the one just struck).
TEST_F(CometTest, TheBounceModStrikesFourTimes) {
  Types();
  Moby* v = Victim({0, kEye, 5});
  Build();
  ASSERT_TRUE(WEAPON_InstallMod(VACUUM_WEAPON, 31, -1));
  Moby* comet = Launch(1, {0, kEye, 1});
  ASSERT_NE(comet, nullptr);
  auto* c = static_cast<VacuumCannonCometPrivate*>(comet->privateData);
  for (size_t n = 1; n <= 4; ++n) {
    for (int f = 0; f < 10 && HitsOn(v).size() < n; ++f) Step(1);
    ASSERT_EQ(HitsOn(v).size(), n);
    if (n == 4) break;
    EXPECT_EQ(c->bounces, n);
    EXPECT_EQ(c->skipFrames, 2);
    // Back to the start, so that each bounce meets the victim from the same distance.
    comet->matrix.row[3] = VEC4{0, kEye, 1, 1};
    c->direction = VEC3{0, 0, 1};
    Step(1);
    EXPECT_EQ(HitsOn(v).size(), n) << "untested after the retarget";
  }
  const auto struck = HitsOn(v);
  EXPECT_EQ(struck[0]->amount, DAMAGE_GetEntry(183)->amount);
  for (int i = 1; i < 4; ++i) EXPECT_EQ(struck[i]->amount, DAMAGE_GetEntry(191)->amount) << i;
  EXPECT_FALSE(comet->flags & MOBY_FLAG_ACTIVE);
}

}  // namespace
