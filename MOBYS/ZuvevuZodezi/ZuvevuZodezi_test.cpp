// test-labels: weapons armorfx
#include "MOBYS/ZuvevuZodezi/ZuvevuZodezi.h"

#include <gtest/gtest.h>

#include "EFFECTS/MobyFlame.h"
#include "EFFECTS/ramp_particles.h"
#include "ENGINE/anim_types.h"
#include "SHARED/WAD/loadCharacter.h"
#include "SHARED/WAD/loadGde.h"
#include "MOBYS/weapon_test_rig.h"

namespace {

class NapalmTest : public weaponrig::Rig {
 protected:
  void SetUp() override {
    weaponrig::Rig::SetUp();
    MobyFlame_Reset();
    carrierClass_ = MobyClass{};
    carrierClass_.name = "RigCarrier";
    carrierClass_.init = [](Moby*) { return int32_t(MOBY_INIT_CREATED); };
    carrierClass_.destroy = [](Moby*) {};
    carrierClass_.update = [](Moby*, float) {};
    carrierClass_.flags = 0x8;
  }
  void TearDown() override {
    MobyFlame_Reset();
    weaponrig::Rig::TearDown();
  }
  Moby* Carrier(VEC3 at) {
    MobyType* t = AddWeaponType(carrierClass_, 1, 0x9A7F0000u);
    Moby* m = &t->instances[0];
    MobyTestWorld::Place(m, 0x9A7F0001u, at.x, at.y, at.z);
    return m;
  }
  Moby* Bubble(VEC3 at, Moby* carrier = nullptr) {
    CollisionResult ground{};
    ground.normal = VEC3{0, 1, 0};
    Moby* b = ZuvevuZodezi_Spawn(&at, &ground, carrier);
    EXPECT_NE(b, nullptr);
    return b;
  }
  static ZuvevuZodeziPrivate* P(Moby* m) { return static_cast<ZuvevuZodeziPrivate*>(m->privateData); }
  MobyType* type_ = nullptr;
  MobyClass carrierClass_{};
  alignas(16) ANIM_Mixer mixer_{};
};

// The bubble grows 1/60 a frame from 0.1, upright on a level floor, scrolling its second texture
// byte back 5 a frame; it bursts above 0.85 and never harms the enemy beside it.
TEST_F(NapalmTest, BubbleGrowsScrollsAndBurstsHarmingNothing) {
  type_ = AddWeaponType(ZuvevuZodezi_Class, 1, ZUVEVU_ZODEZI_SIG);
  AddTarget({0.3f, 0.5f, 3});
  Build();
  EXPECT_EQ(ZuvevuZodezi_Class.privateSize, 104u);
  EXPECT_EQ(ZUVEVU_ZODEZI_SIG, SIG_CalcCaseInsensitiveSignature("ZuvevuZodezi"));
  GDE_Material material{};
  GDE_Model model{};
  model.materialCount = 1;
  model.materials = &material;
  type_->forms[0].model = &model;
  Moby* b = Bubble({0, 0, 3});
  EXPECT_EQ(material.flags, 0x40u) << "its texture takes the moby's scrolling offsets";
  type_->forms[0].model = nullptr;
  EXPECT_FLOAT_EQ(b->matrix.m[0], 0.1f);
  EXPECT_FLOAT_EQ(b->matrix.m[5], 0.1f);
  EXPECT_FLOAT_EQ(b->matrix.m[10], 0.1f);
  EXPECT_FLOAT_EQ(b->matrix.m[1] + b->matrix.m[2] + b->matrix.m[4] + b->matrix.m[6], 0.0f);
  const uint8_t u = b->texOffsetU, v = b->texOffsetV;
  Step(1);
  EXPECT_NEAR(P(b)->scale, 0.1f + 0.01666667f, 1e-6f);
  EXPECT_FLOAT_EQ(b->matrix.m[5], P(b)->scale);
  EXPECT_EQ(b->texOffsetU, u);
  EXPECT_EQ(b->texOffsetV, uint8_t(v - 5));
  int frames = 1;
  while ((b->flags & MOBY_FLAG_ACTIVE) && frames < 60) {
    Step(1);
    ++frames;
  }
  EXPECT_GE(frames, 44);
  EXPECT_LE(frames, 46);
  EXPECT_TRUE(hits_.empty());
}

TEST_F(NapalmTest, BubbleBurstsTheUpdateAfterItsCarrierGoes) {
  type_ = AddWeaponType(ZuvevuZodezi_Class, 1, ZUVEVU_ZODEZI_SIG);
  Moby* carrier = Carrier({4, 0, 4});
  Build();
  Moby* b = Bubble({4, 0.5f, 4}, carrier);
  EXPECT_EQ(P(b)->carrier, carrier);
  carrier->matrix.m[14] += 2.0f;
  Step(1);
  EXPECT_NEAR(b->matrix.m[14], 6.0f, 1e-4f);
  carrier->flags &= ~MOBY_FLAG_ACTIVE;
  Step(1);
  EXPECT_FALSE(b->flags & MOBY_FLAG_ACTIVE);
}

// Every napalm particle burns the enemies within 1.0 with entry 252 and sets alight those that
// answer; a non-enemy and an enemy farther off are left alone, and no experience is paid.
TEST_F(NapalmTest, EachParticleBurnsTheEnemiesNearIt) {
  Moby* enemy = AddTarget({0, 0.5f, 5});
  Moby* cold = AddTarget({0, 0.5f, 8});
  Moby* crate = AddTarget({3, 0.5f, 5}, 4);
  defaultGridFlags_ = kGameGridFlags;
  Build();
  enemy->mixer = cold->mixer = &mixer_;
  ASSERT_TRUE(MobyFlame_CanIgnite(enemy));
  // The emitter list of the burning class: one block of three particles, two by the enemy, one by
  // the second enemy, who answers 0 (burned, not lit).
  RampParticleB parts[3]{};
  parts[0].a.position = VEC3{0.5f, 0.5f, 5};
  parts[1].a.position = VEC3{-0.5f, 0.5f, 5};
  parts[2].a.position = VEC3{0, 0.5f, 8.6f};
  PAR_Emitter list{};
  PAR_Block block{};
  block.data = parts;
  block.first = 0;
  block.count = 3;
  PAR_Block* head = reinterpret_cast<PAR_Block*>(&list);
  block.prev = block.next = head;
  list.newest = list.oldest = &block;
  answers_ = {2, 2, 0};
  const uint32_t experience = WEAPON_GetInfo(1, -1)->experience;
  ZuvevuZodezi_BurnParticles(&list);
  ASSERT_EQ(hits_.size(), 3u);
  EXPECT_EQ(hits_[0].victim, enemy);
  EXPECT_EQ(hits_[1].victim, enemy);
  EXPECT_EQ(hits_[2].victim, cold);
  for (const weaponrig::Hit& h : hits_) {
    EXPECT_EQ(h.kind, 0);
    EXPECT_NEAR(h.amount, 28.0f / 30.0f, 1e-5f);
    EXPECT_NE(h.victim, crate);
  }
  EXPECT_FALSE(MobyFlame_CanIgnite(enemy));
  EXPECT_TRUE(MobyFlame_CanIgnite(cold));
  EXPECT_EQ(WEAPON_GetInfo(1, -1)->experience, experience);
}

}  // namespace
