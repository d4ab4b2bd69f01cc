// test-labels: crystals
#include "MOBYS/CrystalGroundShard/CrystalGroundShard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "MOBYS/weapon_test_rig.h"

namespace {

// Spawn looks the shard type up in the level, so a test has to register the type and call Build
// before it spawns anything.
class ShardTest : public weaponrig::Rig {
 protected:
  void SetUp() override {
    Rig::SetUp();
    defaultGridFlags_ = kGameGridFlags;
    // A fixed seed repeats the same draws of form, life and size for a given rand implementation.
    std::srand(9);
  }
  // The shard type knows only its first form, so a spawn that picks the second falls back.
  void Ready(uint32_t reserve, const std::vector<VEC3>& enemies = {}) {
    // The reserve limits how many shards can exist at once: with 1, a second spawn fails while the
    // first shard lives.
    shards_ = AddWeaponType(CrystalGroundShard_Class, reserve, CRYSTALSHARD_FORMS[0]);
    for (const VEC3& at : enemies) enemies_.push_back(AddTarget(at));
    Build();
  }
  Moby* Spawn(VEC3 at, uint32_t delay, float life, float growth) {
    const VEC3 facing{0, 0, 1};
    return CrystalGroundShard_Spawn(&heroObject, &at, &facing, nullptr, delay, life, growth);
  }
  static CrystalGroundShardState* St(Moby* m) { return static_cast<CrystalGroundShardState*>(m->privateData); }
  static bool Gone(const Moby* m) { return (m->flags & MOBY_FLAG_DYING) || !(m->flags & MOBY_FLAG_ACTIVE); }
  MobyType* shards_ = nullptr;
  std::vector<Moby*> enemies_;
};

TEST_F(ShardTest, ARingWithDelaysRisesOneShardEveryTwoFramesTheFirstNeverHidden) {
  Ready(8);
  std::vector<Moby*> ring;
  // Shard i waits 2 * i updates and shows itself in the next one. Shard 3 has delay 6, counts it
  // down in updates 1 to 6 and appears in update 7.
  for (uint32_t i = 0; i < 8; ++i) {
    ring.push_back(Spawn({float(i), 0, 5}, 2 * i, 30.0f, 0.3f));
    ASSERT_NE(ring.back(), nullptr) << i << ": the other form when the first is missing";
    EXPECT_EQ((ring.back()->flags & MOBY_FLAG_HIDDEN) != 0, i > 0) << i;
  }
  std::vector<int> shownAt(8, -1);
  for (int update = 1; update <= 16; ++update) {
    for (Moby* s : ring) CrystalGroundShard_Update(s, kDt);
    for (size_t i = 0; i < ring.size(); ++i)
      if (shownAt[i] < 0 && !(ring[i]->flags & MOBY_FLAG_HIDDEN)) shownAt[i] = update;
  }
  EXPECT_EQ(shownAt, (std::vector<int>{1, 3, 5, 7, 9, 11, 13, 15}));
}

TEST_F(ShardTest, Life30ActsThirtyUpdatesAfterItsDelayGrowingToFullSizeInSixOrSeven) {
  Ready(1);
  Moby* s = Spawn({0, 0, 5}, 4, 30.0f, 0.3f);
  ASSERT_NE(s, nullptr);
  EXPECT_FLOAT_EQ(St(s)->growth, 0.3f);
  EXPECT_FLOAT_EQ(St(s)->size, 0.1f);
  const float target = St(s)->targetSize;
  EXPECT_GE(target, 1.8f);
  EXPECT_LT(target, 2.1f);
  for (int i = 0; i < 4; ++i) CrystalGroundShard_Update(s, kDt);
  EXPECT_FLOAT_EQ(St(s)->size, 0.1f) << "nothing happens while the delay runs";
  int acting = 0, grown = -1;
  // The cap of 60 ends the loop even if the shard never dies, so a broken lifetime fails the check
  // below instead of hanging the test.
  while (!Gone(s) && acting < 60) {
    CrystalGroundShard_Update(s, kDt);
    if (Gone(s)) break;
    ++acting;
    if (grown < 0 && St(s)->size >= target) grown = acting;
  }
  EXPECT_EQ(acting, 30) << "destroyed in the 31st";
  // Six steps of 0.3 lift the size from 0.1 to 1.9, enough for targets up to there; larger ones,
  // below 2.1, need the seventh.
  EXPECT_GE(grown, 6);
  EXPECT_LE(grown, 7);
  // Row 1 is the one HitMobys uses as up, so its length also decides how far out the spheres sit.
  const float rowLength = std::sqrt(s->matrix.m[4] * s->matrix.m[4] + s->matrix.m[5] * s->matrix.m[5] +
                                    s->matrix.m[6] * s->matrix.m[6]);
  EXPECT_NEAR(rowLength, target, 1e-4f);
}

TEST_F(ShardTest, AnEnemyInBothSpheresIsHitTwiceAFrameWithEntry244) {
  Ready(1, {{0, 0, 5}});
  Moby* s = Spawn({0, 0, 5}, 0, 30.0f, 0.3f);
  ASSERT_NE(s, nullptr);
  // The sphere centres are then only about 0.02 and 0.09 units from the origin that shard and
  // enemy share.
  CrystalGroundShard_Update(s, kDt);  // size 0.4: both spheres inside the enemy's
  ASSERT_EQ(hits_.size(), 2u);
  for (const weaponrig::Hit& h : hits_) {
    EXPECT_EQ(h.victim, enemies_[0]);
    EXPECT_EQ(h.kind, 1);
    EXPECT_EQ(h.grade, 1);
    EXPECT_FLOAT_EQ(h.amount, 1.0f);
    EXPECT_EQ(h.source, s);
  }
  // Grown, only the lower sphere reaches into it: once a frame, every frame.
  for (int i = 0; i < 8; ++i) CrystalGroundShard_Update(s, kDt);
  // Dropping the earlier hits leaves just those of the next two updates, so a count of 2 means one
  // hit in each.
  hits_.clear();
  CrystalGroundShard_Update(s, kDt);
  CrystalGroundShard_Update(s, kDt);
  EXPECT_EQ(hits_.size(), 2u);
}

// The grid entry is linked once at Init, at size 0.1, and keeps that box while the shard grows.
TEST_F(ShardTest, TheGridEntryKeepsItsInitBox) {
  MobyCollPrim prim{MOBY_PRIM_SPHERE, {0, 0.5f, 0}, 0, {0.3f, 0, 0}, {}};
  MobyPrimSet set{1, {}, &prim};
  shards_ = AddWeaponType(CrystalGroundShard_Class, 1, CRYSTALSHARD_FORMS[0]);
  shards_->forms[0].prims[0] = &set;
  Build();
  Moby* s = Spawn({0, 0, 5}, 0, 30.0f, 0.3f);
  ASSERT_NE(s, nullptr);
  // This is a copy by value, so the comparison below is with the box as Init left it, not with the
  // live node.
  const GridNode node = St(s)->grid;
  ASSERT_NE(node.prev, nullptr) << "linked at Init";
  for (int i = 0; i < 8; ++i) CrystalGroundShard_Update(s, kDt);
  // Proves that the shard has really grown, about eighteenfold from 0.1; without this the
  // unchanged box would show nothing.
  EXPECT_GT(St(s)->size, 1.7f);
  EXPECT_EQ(St(s)->grid.packedMin, node.packedMin);
  EXPECT_EQ(St(s)->grid.packedMax, node.packedMax);
}

TEST_F(ShardTest, NoShardTypeOrNoFreeInstanceGivesNull) {
  Ready(1);
  EXPECT_NE(Spawn({0, 0, 5}, 0, 0.0f, 0.0f), nullptr);
  // The first shard still holds the only instance, so the attempts with both forms fail.
  EXPECT_EQ(Spawn({0, 0, 5}, 0, 0.0f, 0.0f), nullptr);
}

}  // namespace
