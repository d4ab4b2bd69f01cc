// test-labels: weapons armorfx
#include "MOBYS/MobyIce/MobyIce.h"

#include <gtest/gtest.h>

#include <vector>

#include "ENGINE/anim_types.h"
#include "MOBYS/weapon_test_rig.h"

namespace {

class MobyIceTest : public weaponrig::Rig {
 protected:
  void SetUp() override {
    weaponrig::Rig::SetUp();
    carrierClass_ = MobyClass{};
    carrierClass_.name = "RigCarrier";
    carrierClass_.init = [](Moby*) { return int32_t(MOBY_INIT_CREATED); };
    carrierClass_.destroy = [](Moby*) {};
    carrierClass_.update = [](Moby*, float) {};
    carrierClass_.flags = 0x8;
  }
  // The ice type with its collision sphere, so that crystals have bounds.
  void AddIce(uint32_t reserve = 8) {
    iceType_ = AddWeaponType(MobyIce_Class, reserve, MOBY_ICE_SIG);
    iceType_->forms[0].prims[0] = &sphereSet_;
  }
  // An enemy that may be frozen: kind 1, a mixer, the logging Damage hook, aim height 0.4.
  Moby* Enemy(VEC3 at) {
    Moby* m = AddTarget(at, 1, weaponrig::Shape::Sphere, true, 0.4f);
    enemies_.push_back(m);
    return m;
  }
  void GiveMixers() {
    for (Moby* m : enemies_) m->mixer = &mixer_;
  }
  Moby* Carrier(VEC3 at, float rowScale) {
    MobyType* t = AddWeaponType(carrierClass_, 1, 0x9A7F0000u);
    Moby* m = &t->instances[0];
    MobyTestWorld::Place(m, 0x9A7F0001u, at.x, at.y, at.z);
    for (int i = 0; i < 3; ++i) m->matrix.m[i * 5] = rowScale;
    return m;
  }
  Moby* Crystal(VEC3 at, Moby* carrier = nullptr, float target = 0.5f) {
    MATRIX4 m{};
    m.m[0] = m.m[5] = m.m[10] = m.m[15] = 1.0f;
    m.m[12] = at.x, m.m[13] = at.y, m.m[14] = at.z;
    Moby* c = MobyIce_SpawnCrystal(&hero(), &m, carrier, target);
    EXPECT_NE(c, nullptr);
    return c;
  }
  int Kinds(const Moby* victim, int32_t kind) const {
    int n = 0;
    for (const weaponrig::Hit& h : hits_) n += h.victim == victim && h.kind == kind;
    return n;
  }
  static MobyIcePrivate* P(Moby* m) { return static_cast<MobyIcePrivate*>(m->privateData); }
  MobyType* iceType_ = nullptr;
  MobyClass carrierClass_{};
  std::vector<Moby*> enemies_;
  alignas(16) ANIM_Mixer mixer_{};
  MobyCollPrim sphere_{MOBY_PRIM_SPHERE, {0, 0, 0}, 0, {0.5f, 0, 0}, {}};
  MobyPrimSet sphereSet_{1, {}, &sphere_};
};

// Each case spoils one condition of the freeze test; the clean enemy freezes.
TEST_F(MobyIceTest, FreezeTestRefusesEveryExcludedEnemy) {
  AddIce();
  Moby* clean = Enemy({3, 1, 3});
  Moby* noMixer = Enemy({-3, 1, 3});
  Moby* noHook = AddTarget({3, 1, -3}, 1, weaponrig::Shape::Sphere, false);
  Moby* kind2 = AddTarget({-3, 1, -3}, 2);
  Moby* flag4000 = Enemy({6, 1, 6});
  Moby* flag8 = Enemy({-6, 1, 6});
  Moby* exempt = Enemy({6, 1, -6});
  Moby* classFlag = Enemy({-6, 1, -6});
  Build();
  GiveMixers();
  noMixer->mixer = nullptr;
  noHook->mixer = kind2->mixer = &mixer_;
  flag4000->flags |= 0x4000;
  flag8->flags |= 0x8;
  exempt->type->name = 0xB132D54A;
  static MobyClass flagged;
  flagged = *classFlag->type->mobyClass;
  flagged.flags = 0x2;
  classFlag->type->mobyClass = &flagged;
  EXPECT_FALSE(MobyIce_CanFreeze(nullptr));
  for (Moby* m : {noMixer, noHook, kind2, flag4000, flag8, exempt, classFlag}) {
    EXPECT_FALSE(MobyIce_CanFreeze(m));
    EXPECT_EQ(MobyIce_Spawn(&hero(), m), nullptr);
  }
  EXPECT_TRUE(hits_.empty());
  Moby* block = MobyIce_Spawn(&hero(), clean);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(P(block)->mode, MOBY_ICE_BLOCK);
  EXPECT_FLOAT_EQ(P(block)->scale, 0.25f);  // the aim height 0.4, at most 0.25
  EXPECT_EQ(Kinds(clean, 6), 1);
  // Already encased: no second block.
  EXPECT_EQ(MobyIce_Spawn(&hero(), clean), nullptr);
  EXPECT_EQ(Active(iceType_), 1);
}

// 45 frames frozen (kind 6 every frame, the frozen tint), released (kind 7), hidden, then the tint
// thaws back to white over 45 more frames and the block goes; its Destroy sends nothing more.
TEST_F(MobyIceTest, BlockFreezesReleasesAndThaws) {
  AddIce();
  Moby* e = Enemy({3, 1, 3});
  Build();
  GiveMixers();
  Moby* block = MobyIce_Spawn(&hero(), e);
  ASSERT_NE(block, nullptr);
  hits_.clear();
  Step(1);
  EXPECT_EQ(e->colour, 0xFFFFF040u);
  Step(43);
  EXPECT_EQ(Kinds(e, 6), 44);
  EXPECT_EQ(Kinds(e, 7), 0);
  Step(1);
  EXPECT_EQ(Kinds(e, 6), 44);
  EXPECT_EQ(Kinds(e, 7), 1);
  EXPECT_TRUE(block->flags & MOBY_FLAG_HIDDEN);
  EXPECT_EQ(block->state, MOBY_ICE_THAWING);
  Step(22);
  const uint32_t mid = e->colour;
  EXPECT_GT(mid & 0xFF, 64u);
  EXPECT_LT(mid & 0xFF, 255u);
  Step(23);
  EXPECT_EQ(Active(iceType_), 0);
  EXPECT_EQ(Kinds(e, 7), 1);
  // The destroyed block still names its enemy: it is not frozen again.
  EXPECT_EQ(MobyIce_Spawn(&hero(), e), nullptr);
}

TEST_F(MobyIceTest, KilledEnemyShattersItsBlockAtOnce) {
  AddIce();
  Moby* e = Enemy({3, 1, 3});
  Build();
  GiveMixers();
  ASSERT_NE(MobyIce_Spawn(&hero(), e), nullptr);
  Step(3);
  answers_.push_back(3);
  Step(1);
  EXPECT_EQ(Active(iceType_), 0);
  const int frozen = Kinds(e, 6);
  Step(5);
  EXPECT_EQ(Kinds(e, 6), frozen);
}

TEST_F(MobyIceTest, CrystalGrowsFreezesLivesAndLeavesTheGrid) {
  AddIce();
  Moby* near = Enemy({5.6f, 0.5f, 5});
  Moby* far = Enemy({9, 0.5f, 5});
  Build();
  GiveMixers();
  Moby* c = Crystal({5, 0.5f, 5});
  EXPECT_TRUE(MobyIce_AnyCrystal());
  EXPECT_NE(P(c)->mode, MOBY_ICE_BLOCK);
  EXPECT_FLOAT_EQ(P(c)->scale, 0.1f);
  EXPECT_NE(P(c)->gridLink.prev, nullptr);  // linked into the collision grid
  const float first = P(c)->scale;
  Step(1);
  const float growth = P(c)->scale - first;
  EXPECT_TRUE((growth >= 0.02f && growth < 0.03f) || (growth >= 0.07f && growth < 0.12f)) << growth;
  Step(30);
  EXPECT_GE(P(c)->scale, 0.5f);
  EXPECT_LT(P(c)->scale, 0.62f);
  EXPECT_GE(Kinds(near, 6), 1);
  EXPECT_EQ(Kinds(far, 6), 0);
  Step(73);
  EXPECT_EQ(Active(iceType_) >= 1, true);
  ASSERT_TRUE(c->flags & MOBY_FLAG_ACTIVE);
  Step(1);  // the 105th frame
  EXPECT_FALSE(c->flags & MOBY_FLAG_ACTIVE);
  EXPECT_EQ(P(c)->gridLink.prev, nullptr);
  EXPECT_FALSE(MobyIce_AnyCrystal());  // the blocks it made are no crystals
}

TEST_F(MobyIceTest, HeroTouchShattersBeforeFreezing) {
  AddIce();
  Moby* e = Enemy({0.5f, 0.5f, 0.9f});
  Build();
  GiveMixers();
  Moby* c = Crystal({0, 0.5f, 0.5f});
  Step(1);
  EXPECT_FALSE(c->flags & MOBY_FLAG_ACTIVE);
  EXPECT_EQ(Kinds(e, 6), 0);
}

// A carrier with unit rows is ridden; a scaled one is not; a carrier that goes shatters the crystal.
TEST_F(MobyIceTest, CrystalRidesOnlyAUnitCarrier) {
  AddIce();
  Moby* unit = Carrier({5, 0, 5}, 1.0f);
  Moby* scaled = Carrier({-5, 0, 5}, 2.0f);
  Build();
  Moby* riding = Crystal({5, 0.5f, 5}, unit);
  Moby* still = Crystal({-5, 0.5f, 5}, scaled);
  EXPECT_EQ(P(riding)->target, unit);
  EXPECT_EQ(P(still)->target, nullptr);
  unit->matrix.m[12] += 1.0f;
  scaled->matrix.m[12] += 1.0f;
  Step(1);
  EXPECT_NEAR(riding->matrix.m[12], 6.0f, 1e-4f);
  EXPECT_NEAR(still->matrix.m[12], -5.0f, 1e-4f);
  unit->flags &= ~MOBY_FLAG_ACTIVE;
  Step(1);
  EXPECT_FALSE(riding->flags & MOBY_FLAG_ACTIVE);
  EXPECT_TRUE(still->flags & MOBY_FLAG_ACTIVE);
}

}  // namespace

namespace {

// A level change: the next level's ice, or the lack of it, is all the queries see.
TEST_F(MobyIceTest, QueriesSeeOnlyTheCurrentLevelsIce) {
  AddIce();
  Build();
  Crystal({5, 0.5f, 5});
  ASSERT_TRUE(MobyIce_AnyCrystal());
  TearDown();
  SetUp();
  Moby* e = Enemy({3, 1, 3});
  Build();
  GiveMixers();
  EXPECT_FALSE(MobyIce_AnyCrystal());
  EXPECT_TRUE(MobyIce_CanFreeze(e));
  EXPECT_EQ(MobyIce_Spawn(&hero(), e), nullptr);
}

}  // namespace
