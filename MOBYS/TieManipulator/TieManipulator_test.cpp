// test-labels: enemies
#include "MOBYS/TieManipulator/TieManipulator.h"

#include <gtest/gtest.h>

#include <cstring>

#include "ENGINE/moby_test_world.h"
#include "ENGINE/tie.h"

namespace {

TEST(TieManipulatorEase, IsATriangleWaveBlendedFromEasedToLinear) {
  // At b = 0.5 the linear and the eased curve both give 0.5, so the weight does not matter here.
  EXPECT_FLOAT_EQ(TieManipulator_Ease(2.0f, 0.25f, 0.5f), 1.0f);  // half the span
  EXPECT_FLOAT_EQ(TieManipulator_Ease(2.0f, 0.5f, 0.0f), 2.0f);
  EXPECT_FLOAT_EQ(TieManipulator_Ease(2.0f, 0.0f, 1.0f), 0.0f);
  EXPECT_FLOAT_EQ(TieManipulator_Ease(2.0f, 0.75f, 1.0f), 1.0f);
  EXPECT_NEAR(TieManipulator_Ease(2.0f, 0.25f, 0.0f), 1.0f, 1e-6f);  // 3b^2 - 2b^3 at b = 0.5
}

class Manipulator : public ::testing::Test {
 protected:
  Manipulator() : world_(1, 1, sizeof(TieManipulatorPvars), 1024) {
    type_ = world_.AddType(&TieManipulator_Class, 1);
    for (TieInstance*& t : ties_) {
      t = world_.AddData<TieInstance>();
      t->matrix.m[0] = t->matrix.m[5] = t->matrix.m[10] = t->matrix.m[15] = 1.0f;
      t->grid.index = GRID_NO_SLOT;
    }
    // A start away from zero lets the tests tell a recorded start from a cleared field.
    ties_[1]->matrix.m[12] = 5.0f;
    world_.Install();
    m_ = &type_->instances[0];
    MobyTestWorld::Place(m_, 0x900);
    // Cleared pvars mean null links and zero rates, so a test sets just the fields it needs.
    std::memset(P(), 0, sizeof *P());
  }
  TieManipulatorPvars* P() { return static_cast<TieManipulatorPvars*>(m_->pvars); }
  // A link holds the tie's offset in the world, as level data does; Init turns it into a pointer
  // in place.
  TieLink Link(int i) { return reinterpret_cast<TieLink>(uintptr_t(world_.OffsetOf(ties_[i]))); }

  MobyTestWorld world_;
  MobyType* type_;
  TieInstance* ties_[2];
  Moby* m_;
};

TEST_F(Manipulator, WithoutAnyTieItIsNotCreated) { EXPECT_EQ(TieManipulator_Init(m_), 0); }

TEST_F(Manipulator, CountsItsTiesFromZeroAndSkipsEmptyLinks) {
  // Links 3 and 6 become entries 0 and 1, so the percentages set at index 6 must turn up at index
  // 1.
  P()->tie[3] = Link(0);
  P()->tie[6] = Link(1);
  P()->linkCount = 7;  // a level value would place ties past the eight entries
  P()->xPerc[6] = 150.0f;
  P()->yPerc[6] = 30.0f;
  ASSERT_EQ(TieManipulator_Init(m_), 1);
  EXPECT_EQ(P()->linkCount, 2u);
  EXPECT_EQ(P()->pMat[0], &ties_[0]->matrix);
  EXPECT_EQ(P()->pMat[1], &ties_[1]->matrix);
  EXPECT_FLOAT_EQ(P()->xPar[1], 1.0f);  // 150 percent is clamped to a whole cycle
  EXPECT_FLOAT_EQ(P()->yPar[1], 0.3f);
  EXPECT_FLOAT_EQ(P()->xStart[1], 5.0f);
}

TEST_F(Manipulator, ScaleMaxOfOneKeepsTheIdentityAndTheTieSwingsAboutItsStart) {
  P()->tie[0] = Link(1);
  P()->xSpan = 2.0f;
  P()->speed = 2.0f;  // a back-and-forth of 2 x 2 units at 2 units a second: 60 frames
  P()->curviness = 1.0f;
  P()->scaleMax = 1.0f;
  ASSERT_EQ(TieManipulator_Init(m_), 1);
  // A scaleMax of 1 skips the division in Init, and the step keeps its cleared 0.
  EXPECT_FLOAT_EQ(P()->scaleSpeedPerFrame, 0.0f);
  EXPECT_FLOAT_EQ(P()->scaleMatrix.m[0], 1.0f);
  EXPECT_FLOAT_EQ(P()->speedPerFrame, 0.5f / 30.0f);
  for (int i = 0; i < 15; ++i) TieManipulator_Update(m_, 1.0f / 30.0f);
  // The first update places at phase 0, so 15 updates reach phase 14/60: b = 28/60 and an offset
  // of 0.933.
  EXPECT_NEAR(ties_[1]->matrix.m[12], 5.0f + 1.0f - 2.0f / 30.0f, 1e-4f);
  EXPECT_FLOAT_EQ(ties_[1]->matrix.m[0], 1.0f);
  for (int i = 0; i < 45; ++i) TieManipulator_Update(m_, 1.0f / 30.0f);
  // After 60 updates in all the last placement used phase 59/60, an offset of 0.067, just inside
  // the tolerance.
  EXPECT_NEAR(ties_[1]->matrix.m[12], 5.0f, 0.07f);  // back at its start after a whole cycle
}

}  // namespace
