// test-labels: cows
#include "MOBYS/CowBell/CowBell.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "MOBYS/weapon_test_rig.h"

namespace {

// Sets up one cow and a limited stock of bells, and finds thrown bells by scanning the type's
// instances for active ones.
class CowBellTest : public weaponrig::Rig {
 protected:
  void Ready(uint32_t reserve) {
    bells_ = AddWeaponType(CowBell_Class, reserve, COWBELL_SIG);
    cow_ = AddTarget({2, 0, 3});
    // Facing along x.
    float* m = cow_->matrix.m;
    // Turns the matrix so that its third row, which CowBell_Spawn reads as the heading, is (1, 0,
    // 0).
    m[0] = 0, m[2] = -1, m[8] = 1, m[10] = 0;
    Build();
    // A fixed seed makes the random directions repeat from run to run.
    std::srand(11);
  }
  std::vector<Moby*> Thrown() const {
    std::vector<Moby*> out;
    for (uint32_t i = 0; i < bells_->instanceCount; ++i)
      if (bells_->instances[i].flags & MOBY_FLAG_ACTIVE) out.push_back(&bells_->instances[i]);
    return out;
  }
  static VEC3 Velocity(Moby* bell) { return static_cast<ShrapnelPiece*>(bell->privateData)->velocity; }
  // The elevation of the bell's flight above the horizontal, in radians.
  static float Elevation(const VEC3& v) { return std::atan2(v.y, std::sqrt(v.x * v.x + v.z * v.z)); }
  MobyType* bells_ = nullptr;
  Moby* cow_ = nullptr;
  // Differs from the cow's own position in y and z, so bells spawned at the cow's origin would
  // fail the position checks.
  const VEC3 joint_{2.0f, 1.2f, 3.5f};
};

// The count is the run's: one bell until the toggle, eight after it (in this order, in one test).
TEST_F(CowBellTest, OneBellAlongTheFacingThenEightAfterTheToggleAndFewerWithoutInstances) {
  Ready(10);
  ASSERT_EQ(CowBell_Count(), 1u);
  CowBell_Spawn(cow_, &joint_);
  std::vector<Moby*> thrown = Thrown();
  ASSERT_EQ(thrown.size(), 1u);
  EXPECT_FLOAT_EQ(thrown[0]->matrix.m[12], joint_.x);
  EXPECT_FLOAT_EQ(thrown[0]->matrix.m[13], joint_.y);
  EXPECT_FLOAT_EQ(thrown[0]->matrix.m[14], joint_.z);
  VEC3 v = Velocity(thrown[0]);
  EXPECT_GT(v.x, 0.0f);
  EXPECT_NEAR(v.z, 0.0f, 1e-6f) << "along the cow's facing";
  EXPECT_GE(Elevation(v), 0.7853982f - 1e-5f);
  EXPECT_LT(Elevation(v), 1.047198f + 1e-5f);

  CowBell_ResetCount();
  EXPECT_EQ(CowBell_Count(), 8u);
  for (Moby* b : thrown) MOBY_DestroyMoby(b, 0);
  // Gives the destroyed bells time to become inactive; otherwise they would be counted with the
  // next throw and still hold instances.
  MOBY_UpdateAll(1.0f / 30.0f);
  MOBY_UpdateAll(1.0f / 30.0f);
  MOBY_UpdateAll(1.0f / 30.0f);
  MOBY_UpdateAll(1.0f / 30.0f);
  ASSERT_TRUE(Thrown().empty());
  CowBell_Spawn(cow_, &joint_);
  thrown = Thrown();
  ASSERT_EQ(thrown.size(), 8u);
  int alongFacing = 0, sideways = 0;
  for (Moby* b : thrown) {
    v = Velocity(b);
    EXPECT_GE(Elevation(v), 0.7853982f - 1e-5f);
    EXPECT_LT(Elevation(v), 1.047198f + 1e-5f);
    if (v.x > 0.0f && std::fabs(v.z) < 1e-6f) ++alongFacing;
    if (std::fabs(v.z) > 0.01f) ++sideways;
  }
  // A lower bound, since a random bell may happen to leave along the facing too.
  EXPECT_GE(alongFacing, 1);
  // Seven bells are random, so 5 allows for two that leave close to the x axis.
  EXPECT_GE(sideways, 5) << "the others leave in random directions";

  // Two instances left free: two bells.
  CowBell_Spawn(cow_, &joint_);
  // Eight of the ten instances are still in use, so only two of the eight spawns tried here
  // succeed.
  EXPECT_EQ(Thrown().size(), 10u);
}

}  // namespace
