// test-labels: physics navigate
// The movement behaviours on the demo level's own data: its collision, its curves "patrol" and
// "up the stairs", the low step by the start and the ledge at the top of the ramp.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "CORE/behaviors/jumpmove.h"
#include "ENGINE/behaviour_test_scene.h"
#include "ENGINE/demo_test_world.h"
#include "ENGINE/shrapnel.h"

namespace {

int32_t PieceInit(Moby*) { return 1; }
void PieceDestroy(Moby*) {}
void PieceUpdate(Moby*, float) {}

class DemoSceneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(demo_.Load(&error)) << error;
    walker_ = scene::WalkerClass();
    piece_.name = "ScenePiece";
    piece_.init = PieceInit;
    piece_.destroy = PieceDestroy;
    piece_.update = PieceUpdate;
    walkers_ = mobys_.AddType(&walker_, 2);
    pieces_ = mobys_.AddType(&piece_, 50);
    mobys_.Install();
  }
  float Distance2D(const Moby* m, const VEC4& p) {
    return std::hypot(m->matrix.m[12] - p.x, m->matrix.m[14] - p.z);
  }
  demoworld::DemoWorld demo_;
  MobyTestWorld mobys_{2, 52, sizeof(scene::WalkerVars)};
  MobyClass walker_{}, piece_{};
  MobyType* walkers_ = nullptr;
  MobyType* pieces_ = nullptr;
};

TEST_F(DemoSceneTest, NavigateWalkerFollowsThePatrolAndWalksOffTheLedge) {
  const NavCurve* patrol = demo_.Curve("patrol");
  ASSERT_NE(patrol, nullptr);
  Moby* m = &walkers_->instances[0];
  scene::StartWalker(m, patrol, false);
  auto* v = static_cast<scene::WalkerVars*>(m->pvars);
  int frames = 0;
  while (!v->done && frames++ < 3000) m->type->update(m, 1.0f / 30.0f);
  ASSERT_TRUE(v->done) << "still walking after " << frames << " frames";
  EXPECT_LE(Distance2D(m, patrol->points[patrol->pointCount - 1]), 0.15f);
  EXPECT_NEAR(m->matrix.m[13], 0.0f, 1e-4f);

  // Allowed to jump, it walks off the ledge at the top of the ramp and lands on the ground.
  Navigate nav{};
  NavigateParams p = scene::WalkerParams();
  MobyTestWorld::Place(m, 1, 24, 4, 42);
  m->matrix.row[2] = {0, 0, 1, 0};
  m->matrix.row[0] = {1, 0, 0, 0};
  nav.target = {24, 50};
  nav.jumpAllowed = 1;
  Navigate_Setup(&nav, m);
  int result = NAV_MOVED, airborne = 0;
  for (frames = 0; result != NAV_LANDED && frames < 600; ++frames) {
    result = Navigate_Move(&nav, m, &p, 0, 0.2f);
    airborne += result == NAV_AIRBORNE;
  }
  EXPECT_EQ(result, NAV_LANDED);
  EXPECT_GT(airborne, 5);
  EXPECT_NEAR(m->matrix.m[13], 0.0f, 1e-4f);
  EXPECT_GT(m->matrix.m[14], 44.0f);
}

TEST_F(DemoSceneTest, JumpWalkerHopsTheLowStepAndClimbsTheStairs) {
  JumpMoveParams p{};
  p.speedSpring[0] = 0.3f;
  p.speedSpring[1] = 0.5f;
  p.speedSpring[2] = 1.0f;
  p.headingSpring[0] = 0.3f;
  p.headingSpring[1] = 0.5f;
  p.headingSpring[2] = 1.0f;
  p.speed = 0.04f;  // slow enough that a hop lands on the tread it rose to
  p.bodyCentre = {0, 0.6f, 0};
  p.bodyRadius = 0.4f;
  p.maxStepDown = 1.0f;
  p.climbHeight = 0.6f;
  Moby* m = &walkers_->instances[1];
  JumpMoveState mover;
  auto walkTo = [&](VEC3 target, float within) {
    for (int frame = 0; frame < 900; ++frame) {
      if (std::hypot(m->matrix.m[12] - target.x, m->matrix.m[14] - target.z) < within) return true;
      JumpMove_Update(&mover, m, &target, &p, nullptr);
    }
    return false;
  };
  // The low step, 0.4 high, just ahead of the start.
  MobyTestWorld::Place(m, 2, 0, 0, 6);
  JumpMove_Init(&mover, &m->matrix, 0);
  ASSERT_TRUE(walkTo({0, 0.4f, 10}, 0.3f));
  EXPECT_NEAR(m->matrix.m[13], 0.4f, 1e-3f);

  // "up the stairs": six steps of 0.5 to the platform at 3.
  const NavCurve* stairs = demo_.Curve("up the stairs");
  ASSERT_NE(stairs, nullptr);
  const VEC4& start = stairs->points[0];
  MobyTestWorld::Place(m, 2, start.x, start.y, start.z);
  for (int r = 0; r < 3; ++r) m->matrix.row[r] = {r == 0 ? 1.0f : 0.0f, r == 1 ? 1.0f : 0.0f, r == 2 ? 1.0f : 0.0f, 0};
  JumpMove_Init(&mover, &m->matrix, 0);
  for (uint16_t i = 1; i < stairs->pointCount; ++i) {
    const VEC4& q = stairs->points[i];
    ASSERT_TRUE(walkTo({q.x, q.y, q.z}, 0.5f)) << "point " << i << " at y " << m->matrix.m[13];
  }
  EXPECT_NEAR(m->matrix.m[13], 3.0f, 1e-3f);
}

TEST_F(DemoSceneTest, LaunchedMobyAndShrapnelComeDownOnTheFloor) {
  Moby* thrown = &walkers_->instances[0];
  MobyTestWorld::Place(thrown, 1, -10, 0, -35);
  Launch launch{};
  Launch_SetVelocity(&launch, thrown, nullptr, nullptr, nullptr, 0.3f, 0.4f);
  int frames = 0;
  while (!Launch_Move(&launch, thrown, 0.3f) && frames < 600) ++frames;
  EXPECT_LT(frames, 600);
  EXPECT_NEAR(thrown->matrix.m[13], 0.0f, 0.05f);

  // Slow and large enough that a piece, tested every second frame, never passes the floor's top
  // between two tests.
  const ShrapnelParams params{0.04f, 0.1f, 0.05f, 0.2f, 60.0f, 80.0f};
  const ShrapnelPhysics physics{0.3f, 0.2f, 0.004f, 0.4f, 0.7f, nullptr};
  std::srand(11);
  ShrapnelPiece pieces[50];
  for (int i = 0; i < 50; ++i) {
    Moby* m = &pieces_->instances[i];
    MobyTestWorld::Place(m, 100 + uint32_t(i), -10, 0.4f, -35);
    const float a = float(i) * 0.7f;
    const VEC3 dir{0.6f * std::cos(a), 0.8f, 0.6f * std::sin(a)};
    Shrapnel_Init(m, &pieces[i], &params, &dir, -1);
  }
  int resting = 0;
  float lowest = 1e9f;
  for (frames = 0; frames < 900 && resting < 50; ++frames) {
    resting = 0;
    for (int i = 0; i < 50; ++i) {
      Moby* m = &pieces_->instances[i];
      ASSERT_EQ(Shrapnel_Update(m, &pieces[i], &physics, 1.0f), 1);
      resting += m->state;
      if (frames > 0) lowest = std::fmin(lowest, m->matrix.m[13]);
    }
  }
  EXPECT_EQ(resting, 50);
  for (int i = 0; i < 50; ++i) EXPECT_NEAR(pieces_->instances[i].matrix.m[13], 0.3f, 0.06f) << i;
  EXPECT_GT(lowest, 0.0f);  // never through the floor
}

TEST_F(DemoSceneTest, BouncingBodiesSettleWithinTheCastBudget) {
  scene::BodyCrowd crowd(300);
  std::srand(5);
  // Thrown four a frame, as debris comes: a ring flooded at once casts too late for bodies that
  // have already passed their contact.
  size_t thrown = 0;
  int frames = 0;
  uint32_t over = 0;
  for (; frames < 3000 && (thrown < crowd.size() || crowd.Resting() < crowd.size()); ++frames) {
    for (int k = 0; k < 4 && thrown < crowd.size(); ++k, ++thrown) {
      const size_t i = thrown;
      const float jx = float(std::rand() % 1000) / 1000.0f - 0.5f, jz = float(std::rand() % 1000) / 1000.0f - 0.5f;
      const VEC3 at = i % 3 == 0 ? VEC3{22.0f + float(i % 5), 5.0f, 24.0f + float(i % 9)}
                                 : VEC3{-20.0f + float(i % 20), 2.0f, -30.0f + float(i / 20)};
      crowd.Throw(i, at, {0.05f * jx, 0.1f + 0.05f * jz, 0.05f * jz});
    }
    int32_t budget;
    const uint32_t casts = crowd.Step(&budget);
    if (casts > uint32_t(budget)) ++over;
  }
  EXPECT_EQ(over, 0u);
  EXPECT_EQ(crowd.Resting(), crowd.size()) << "after " << frames << " frames";
  int onRamp = 0;
  for (size_t i = 0; i < crowd.size(); ++i) {
    const VEC3& p = crowd.position(i);
    // The ramp rises along z from 0 at z = 20 to 4 at z = 36 between x = 20 and 28.
    const bool overRamp = p.x > 20 && p.x < 28 && p.z > 20 && p.z < 36;
    const float surface = overRamp ? 4.0f * (p.z - 20.0f) / 16.0f : 0.0f;
    EXPECT_GT(p.y, surface + scene::BodyCrowd::kRadius * 0.5f) << i;
    EXPECT_LT(p.y, surface + 0.5f) << i;
    onRamp += overRamp && surface > 0.5f;
  }
  EXPECT_GT(onRamp, 50);
}

}  // namespace
