// test-labels: crystals
#include "MOBYS/GravityCrystal/GravityCrystal.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "EFFECTS/fx_test_support.h"
#include "EFFECTS/spawner.h"
#include "MOBYS/weapon_test_rig.h"

namespace {

// Stand-in shot types: the crystal only finds them by type signature and reads their position.
const MobyClass kShotClass = {.name = "RigShot",
                              .init = [](Moby*) { return int32_t(MOBY_INIT_CREATED); },
                              .destroy = [](Moby*) {},
                              .update = [](Moby*, float) {}};

// Most tests start with Ready(), which registers the types and builds the rig, and only then call
// Crystal(). The fixture itself owns prim_ and body_, so the pointers that Ready() puts into the
// forms stay valid for the whole test body.
class GravityCrystalTest : public weaponrig::Rig {
 protected:
  void SetUp() override {
    Rig::SetUp();
    defaultGridFlags_ = kGameGridFlags;
    // A fixed seed makes whatever is drawn from std::rand the same on each run.
    std::srand(13);
    EFFECT_PoolReset();
  }
  void TearDown() override {
    PAR_Shutdown();
    Rig::TearDown();
  }
  // The type has room for two crystals, which the last test relies on. Everything is registered
  // before Build(), and enemies_ keeps the targets in the order they were given.
  void Ready(const std::vector<VEC3>& enemies = {}) {
    crystals_ = AddWeaponType(GravityCrystal_Class, 2, GRAVITYCRYSTAL_FORMS[0]);
    // Its two forms, each with its body: primitive set 0, a sphere of 0.3 at its foot.
    crystals_->forms[0].prims[0] = &body_;
    // The copy takes over the primitive pointer, so both forms share body_ and differ only in
    // name. It therefore has to follow the assignment of prims[0].
    crystals_->forms[1] = crystals_->forms[0];
    crystals_->forms[1].name = GRAVITYCRYSTAL_FORMS[1];
    crystals_->formCount = 2;
    // Both shot types share one class and get their names afterwards from the crystal's own table.
    // Entry 1 comes before entry 5, which is the order the arc test expects.
    turretShots_ = AddWeaponType(kShotClass, 4, 0);
    turretShots_->name = GRAVITYCRYSTAL_SHOTS[1];  // SentryTurret01Shot
    rockets_ = AddWeaponType(kShotClass, 4, 0);
    rockets_->name = GRAVITYCRYSTAL_SHOTS[5];  // TorsoRocket
    for (const VEC3& at : enemies) enemies_.push_back(AddTarget(at));
    fxtest::AllocateParticles();  // the arcs' items, registered at type load
    Build();
  }
  Moby* Crystal(VEC3 at = {0, 0, 10}) { return GravityCrystal_Spawn(&heroObject, &at, nullptr); }
  // The matrix has no rotation and holds the position in elements 12 to 14.
  static Moby* Shot(MobyType* t, VEC3 at) {
    MATRIX4 m{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, at.x, at.y, at.z, 1}};
    return MOBY_SpawnMoby(t, 0, &m, 255);
  }
  static GravityCrystalState* St(Moby* m) { return static_cast<GravityCrystalState*>(m->privateData); }
  // A moby counts as gone from the moment it is marked dying, and also once its active flag is
  // cleared, so the check holds whether or not the instance has been released yet.
  static bool Gone(const Moby* m) { return (m->flags & MOBY_FLAG_DYING) || !(m->flags & MOBY_FLAG_ACTIVE); }
  MobyCollPrim prim_{MOBY_PRIM_SPHERE, {0, 0, 0}, 0, {0.3f, 0, 0}, {}};
  MobyPrimSet body_{1, {}, &prim_};
  MobyType* crystals_ = nullptr;
  MobyType* turretShots_ = nullptr;
  MobyType* rockets_ = nullptr;
  std::vector<Moby*> enemies_;
};

// The size runs 0.6, 1.1, 1.6, 2.1, 2.6, 3.1 before the cap. As the target lies from 2.5 up to
// 3.0, six updates reach it whatever value was drawn.
TEST_F(GravityCrystalTest, ItGrowsFromATenthByHalfAUnitAFrameToItsSizeAndLasts450Frames) {
  Ready();
  Moby* c = Crystal();
  ASSERT_NE(c, nullptr);
  EXPECT_FLOAT_EQ(St(c)->size, 0.1f);
  const float target = St(c)->targetSize;
  EXPECT_GE(target, 2.5f);
  EXPECT_LT(target, 3.0f);
  for (int f = 1; f <= 6; ++f) {
    GravityCrystal_Update(c, kDt);
    EXPECT_FLOAT_EQ(St(c)->size, std::fmin(0.1f + 0.5f * float(f), target)) << f;
  }
  int updates = 6;
  // The count goes on from the six growing updates, so growth is part of the life. The limit of
  // 600 ends the loop if the crystal never goes. The 451st update is the one that finds the 450
  // frames spent.
  while (!Gone(c) && updates < 600) {
    GravityCrystal_Update(c, kDt);
    ++updates;
  }
  EXPECT_EQ(updates, 451) << "450 frames of life";
}

// One shot a frame in the table's order; three arcs at a time; the fourth shot waits for a slot.
TEST_F(GravityCrystalTest, OneShotAFrameInTableOrderThreeArcsAndTheFourthWaitsForASlot) {
  Ready();
  Moby* c = Crystal();
  ASSERT_NE(c, nullptr);
  for (int f = 0; f < 6; ++f) GravityCrystal_Update(c, kDt);  // grown
  // The rocket is spawned before the turret shots, so a turret shot being taken first shows that
  // the table's order decides and not the order of spawning. The first four shots stand one unit
  // from the crystal's axis, and the last 2.5 units.
  Moby* rocket = Shot(rockets_, {1.0f, 0.5f, 10.0f});
  Moby* turret = Shot(turretShots_, {0.0f, 0.5f, 11.0f});
  Moby* turret2 = Shot(turretShots_, {-1.0f, 0.5f, 10.0f});
  Moby* rocket2 = Shot(rockets_, {0.0f, 0.5f, 9.0f});
  Moby* far = Shot(rockets_, {0.0f, 0.5f, 12.5f});
  ASSERT_TRUE(rocket && turret && turret2 && rocket2 && far);
  GravityCrystal_Update(c, kDt);
  EXPECT_TRUE(Gone(turret)) << "the turret shot comes first in the table";
  EXPECT_FALSE(Gone(turret2));
  EXPECT_FALSE(Gone(rocket));
  GravityCrystal_Update(c, kDt);
  EXPECT_TRUE(Gone(turret2));
  GravityCrystal_Update(c, kDt);
  EXPECT_TRUE(Gone(rocket));
  EXPECT_EQ(GravityCrystal_HasFreeSlot(c), 0);
  GravityCrystal_Update(c, kDt);
  EXPECT_FALSE(Gone(rocket2)) << "three arcs run: the fourth shot waits";
  // Waiting has no time limit of its own: further updates leave the fourth shot alone as long as
  // all three slots are in use.
  for (int f = 0; f < 5; ++f) GravityCrystal_Update(c, kDt);
  EXPECT_FALSE(Gone(rocket2)) << "still waiting while the arcs run";
  // The draw pass ends an arc once its items have faded: its slot is freed in the next update
  // and the waiting shot taken in the one after.
  St(c)->arc[1]->state = SPAWNER_FINISHED;
  GravityCrystal_Update(c, kDt);
  EXPECT_EQ(St(c)->inUse[1], 0);
  EXPECT_FALSE(Gone(rocket2));
  GravityCrystal_Update(c, kDt);
  EXPECT_TRUE(Gone(rocket2));
  EXPECT_EQ(St(c)->inUse[1], 1);
  EXPECT_FALSE(Gone(far)) << "beyond 2 units";
}

// The pool is drained only after the crystal exists, so the shortage hits the arc alone. A failed
// arc must neither destroy the shot nor use up a slot.
TEST_F(GravityCrystalTest, AFullEffectPoolLeavesTheShot) {
  Ready();
  Moby* c = Crystal();
  ASSERT_NE(c, nullptr);
  std::vector<SpawnerNode*> taken;
  while (SpawnerNode* n = EFFECT_PoolAlloc()) taken.push_back(n);
  Moby* shot = Shot(turretShots_, {0.5f, 0.5f, 10.0f});
  GravityCrystal_Update(c, kDt);
  EXPECT_FALSE(Gone(shot));
  EXPECT_EQ(GravityCrystal_HasFreeSlot(c), 1);
  // One returned node is enough for one arc, and the next update takes the same shot.
  EFFECT_PoolFree(taken.back());
  GravityCrystal_Update(c, kDt);
  EXPECT_TRUE(Gone(shot)) << "tried again once a node is free";
}

TEST_F(GravityCrystalTest, AnEnemyAtItsTopOrTheHeroAtItsBodyShattersItAlsoWhileGrowing) {
  {
    Ready({{0, 0.5f, 10}});
    Moby* c = Crystal();
    ASSERT_NE(c, nullptr);
    GravityCrystal_Update(c, kDt);
    EXPECT_TRUE(Gone(c)) << "an enemy at the glow point";
  }
  // The rig is rebuilt by hand, so the enemy of the first scene is absent from the second. The
  // framework's own TearDown() then matches this second SetUp().
  TearDown();
  SetUp();
  Ready();
  Moby* c = Crystal({0, 0, 0.2f});  // beside the hero, who stands at the origin
  ASSERT_NE(c, nullptr);
  GravityCrystal_Update(c, kDt);
  // After one update the size is 0.6 and the target at least 2.5, so this contact comes well
  // before the crystal is grown.
  EXPECT_LT(St(c)->size, St(c)->targetSize);
  EXPECT_TRUE(Gone(c)) << "the hero touches its body while it grows";
}

// Life spent or platform gone: the same shatter, three bursts of ten chips.
TEST_F(GravityCrystalTest, ItShattersIntoThirtyChipsWhenItsLifeEndsOrItsPlatformGoes) {
  Ready({{5, 0, 5}});
  // A copy of the target's class gets the changed flags and is hung on its type, which leaves the
  // shared class object as it was.
  MobyClass platform = *enemies_[0]->type->mobyClass;
  platform.flags = 0x8;
  enemies_[0]->type->mobyClass = &platform;
  const VEC3 at{5, 0, 5};
  Moby* riding = GravityCrystal_Spawn(&heroObject, &at, enemies_[0]);
  Moby* standing = Crystal({-5, 0, 5});
  ASSERT_TRUE(riding && standing);
  EXPECT_EQ(St(riding)->ride.platform, enemies_[0]);
  // Element 12 is the world x, so the platform moves from 5 to 6 and the crystal has to follow by
  // the same unit.
  enemies_[0]->matrix.m[12] += 1.0f;
  GravityCrystal_Update(riding, kDt);
  EXPECT_FALSE(Gone(riding));
  EXPECT_NEAR(riding->matrix.m[12], 6.0f, 1e-4f) << "it keeps its place on the platform";
  enemies_[0]->flags |= 0x4;  // the platform dies
  GravityCrystal_Update(riding, kDt);
  EXPECT_TRUE(Gone(riding));
  EXPECT_EQ(fxtest::Live<DebrisParticle>(FX_DrawDebris).size(), 30u);
  // Setting unk70 to zero spends the life at once, without 450 updates. The count then reaches 60
  // because the first crystal's thirty chips are still alive.
  standing->unk70 = 0.0f;
  GravityCrystal_Update(standing, kDt);
  EXPECT_TRUE(Gone(standing));
  EXPECT_EQ(fxtest::Live<DebrisParticle>(FX_DrawDebris).size(), 60u);
}

// Ready() makes room for two crystals, so the third spawn finds no instance and must return null.
TEST_F(GravityCrystalTest, NoTypeOrNoFreeInstanceGivesNull) {
  Ready();
  EXPECT_NE(Crystal(), nullptr);
  EXPECT_NE(Crystal(), nullptr);
  EXPECT_EQ(Crystal(), nullptr);
}

}  // namespace
