// test-labels: weapons wrench
#include "MOBYS/ChameleonDecoy/ChameleonDecoy.h"

#include <gtest/gtest.h>

#include "CORE/hero_target.h"
#include "ENGINE/draw.h"
#include "ENGINE/draw_test_view.h"
#include "ENGINE/sort.h"
#include "MOBYS/weapon_test_rig.h"

namespace {

constexpr uint32_t kPublishBit = 0x400;

// Runs the decoy on the shared weapon rig, with direct access to its private block so that tests
// can place the joints themselves.
class ChameleonDecoyTest : public weaponrig::Rig {
 protected:
  // Reserves two instances of the type, or leaves the type out when withType is false. The publish
  // bit starts set, as it would be with the hero publishing itself, so a cleared bit later can
  // only come from the decoy. The hero stands at x = 4, z = 2.
  void Ready(bool withType = true) {
    if (withType) AddWeaponType(ChameleonDecoy_Class, 2, CHAMELEON_DECOY_SIG);
    Build();
    hero().flags |= kPublishBit;
    hero().matrix.m[12] = 4.0f;
    hero().matrix.m[14] = 2.0f;
  }
  void TearDown() override {
    DRAW_Shutdown();
    weaponrig::Rig::TearDown();
  }
  static ChameleonDecoyPrivate* P(Moby* m) { return static_cast<ChameleonDecoyPrivate*>(m->privateData); }
};

TEST_F(ChameleonDecoyTest, ClassRecordAndJoints) {
  EXPECT_EQ(ChameleonDecoy_Class.privateSize, 720u);
  EXPECT_EQ(CHAMELEON_DECOY_SIG, SIG_CalcCaseInsensitiveSignature("ChameleonDecoy"));
  EXPECT_EQ(MOBY_FindClass(CHAMELEON_DECOY_SIG), &ChameleonDecoy_Class);
  EXPECT_EQ(ChameleonDecoy_JointIndices[0], 2);
  // Index 41 holds the last of the rising run; the entry after it drops back to 7, so a shifted
  // table would show here.
  EXPECT_EQ(ChameleonDecoy_JointIndices[41], 111);
  EXPECT_EQ(ChameleonDecoy_JointIndices[58], 32);
}

TEST_F(ChameleonDecoyTest, NoDecoyWhileGrindingOrWithoutTheType) {
  Ready(false);
  // The owner is valid here, so it is the type lookup that fails; the null owner below is turned
  // away before that lookup.
  EXPECT_EQ(ChameleonDecoy_Spawn(&hero(), 25.0f), nullptr);
  EXPECT_EQ(ChameleonDecoy_Spawn(nullptr, 25.0f), nullptr);
}

TEST_F(ChameleonDecoyTest, NoDecoyInHeroState55AndOnlyAsManyAsReserved) {
  Ready();
  // The state is checked before anything is spawned, so this refusal uses up neither of the two
  // reserved instances.
  hero().state = 55;
  EXPECT_EQ(ChameleonDecoy_Spawn(&hero(), 25.0f), nullptr);
  hero().state = 0;
  EXPECT_NE(ChameleonDecoy_Spawn(&hero(), 25.0f), nullptr);
  EXPECT_NE(ChameleonDecoy_Spawn(&hero(), 25.0f), nullptr);
  EXPECT_EQ(ChameleonDecoy_Spawn(&hero(), 25.0f), nullptr) << "two reserved";
}

// A life of 25: it publishes itself on 20 of its frames and lets the hero on every 5th; it ends
// on its 26th update and gives the target back to the hero for good.
TEST_F(ChameleonDecoyTest, PublishesItselfFourFramesInFiveAndEndsOnItsTwentySixthUpdate) {
  Ready();
  Moby* d = ChameleonDecoy_Spawn(&hero(), 25.0f);
  ASSERT_NE(d, nullptr);
  EXPECT_FLOAT_EQ(d->matrix.m[12], 4.0f);
  EXPECT_FLOAT_EQ(d->unk70, 25.0f);
  // Moves the decoy after its spawn: the height of 1.5 expected below proves that the target
  // follows the decoy's own matrix and not the hero's.
  d->matrix.m[13] = 1.5f;
  int published = 0, updates = 0;
  std::vector<int> heroFrames;
  // The limit of 100 ends the loop even if the decoy never becomes inactive.
  while ((d->flags & MOBY_FLAG_ACTIVE) && updates < 100) {
    // Wiping the record before each update means a match on the moby can only come from that
    // update, not from an earlier one.
    HERO_ResetTargetRecord();
    HERO_SetMoby(nullptr);
    ChameleonDecoy_Update(d, kDt);
    ++updates;
    // The destroying update is counted but publishes nothing, so it belongs to neither tally.
    if (!(d->flags & MOBY_FLAG_ACTIVE)) break;
    const HeroTarget* t = HERO_GetPositionPtr();
    if (t->moby == d) {
      ++published;
      EXPECT_FALSE(hero().flags & kPublishBit);
      EXPECT_FLOAT_EQ(t->position.x, 4.0f);
      EXPECT_FLOAT_EQ(t->position.y, 1.5f);
      EXPECT_FLOAT_EQ(t->scale, 2.0f);
      EXPECT_EQ(t->kind, 1);
      EXPECT_FLOAT_EQ(t->direction.x + t->direction.y + t->direction.z, 0.0f);
    } else {
      EXPECT_TRUE(hero().flags & kPublishBit);
      heroFrames.push_back(updates);
    }
  }
  EXPECT_EQ(updates, 26);
  EXPECT_EQ(published, 20);
  EXPECT_EQ(heroFrames, (std::vector<int>{5, 10, 15, 20, 25}));
  EXPECT_TRUE(hero().flags & kPublishBit);
  // Destroyed on a frame of its own publishing: the hero publishes itself again.
  Moby* e = ChameleonDecoy_Spawn(&hero(), 25.0f);
  ASSERT_NE(e, nullptr);
  // One update brings the counter to 1, which clears the hero's bit; the destroy hook is then the
  // only thing left to set it.
  ChameleonDecoy_Update(e, kDt);
  EXPECT_FALSE(hero().flags & kPublishBit);
  MOBY_DestroyMoby(e, 0);
  EXPECT_TRUE(hero().flags & kPublishBit);
}

TEST_F(ChameleonDecoyTest, TakesNoDamageAndPaysNothing) {
  Ready();
  Moby* d = ChameleonDecoy_Spawn(&hero(), 25.0f);
  ASSERT_NE(d, nullptr);
  const VEC4 at{0, 0, 0, 1};
  for (float amount : {0.0f, 1.0f, 1e6f})
    for (int32_t kind : {0, 2, 14}) EXPECT_EQ(d->type->damage(d, kind, 1, &at, &at, nullptr, amount), 0);
  // Null pointers are fine because the handler reads none of its arguments.
  EXPECT_EQ(ChameleonDecoy_Damage(d, 2, 1, nullptr, nullptr, nullptr, 5.0f), 0);
  EXPECT_FLOAT_EQ(d->unk70, 25.0f);
  EXPECT_TRUE(d->flags & MOBY_FLAG_ACTIVE);
}

// 59 sprites of the type's key at the kept joint points, alpha trunc(left / life x 255).
TEST_F(ChameleonDecoyTest, SilhouetteOfFiftyNineSpritesFadingWithItsLife) {
  Ready();
  Moby* d = ChameleonDecoy_Spawn(&hero(), 25.0f);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(DRAW_KeyTexture(ChameleonDecoy_SpriteKey), uint32_t(TEXSIG_Slot(158)) & 0x7FFu) << "level texture slot 158";
  // Replaces the kept joints with known points, 0.01 apart along x at z = 3, so the result doesn't
  // depend on the hero's pose.
  for (int i = 0; i < CHAMELEON_DECOY_JOINTS; ++i) P(d)->joints[i] = VEC3{0.01f * float(i), 0.0f, 3.0f};
  // The expected alphas are 255 for 25, 173 for 17 (173.4 truncated) and 10 for 1 (10.2
  // truncated).
  for (float left : {25.0f, 17.0f, 1.0f}) {
    d->unk70 = left;
    DRAWTEST_StartQueue();
    ChameleonDecoy_Burst(d);
    uint32_t sprites = 0;
    for (uint32_t i = 0; i < DRAW_ItemCount(); ++i) {
      const DRAW_Item& item = DRAW_Items()[i];
      const auto* v = static_cast<const DRAW_Vertex1*>(item.data);
      // A sprite takes two vertices, so stepping from 1 by 2 reads the second of each pair and
      // counts one sprite per pair, summed over however many items the queue holds.
      for (uint32_t k = 1; k < item.count; k += 2, ++sprites)
        EXPECT_EQ(v[k].colour >> 24, uint32_t(left / 25.0f * 255.0f)) << left;
    }
    EXPECT_EQ(sprites, 59u);
  }
}

}  // namespace
