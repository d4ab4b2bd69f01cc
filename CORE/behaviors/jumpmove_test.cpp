// test-labels: navigate
#include "CORE/behaviors/jumpmove.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "ENGINE/coll_test_world.h"
#include "ENGINE/demo_test_world.h"

namespace {

// Repeats the mover's gravity, which is private to its source file, so that the expected speeds
// can be worked out here.
constexpr float kG = 0.011111112f;

// Both springs have stiffness 1 and no damping, so speed and heading reach their goal in one
// update and each test can predict a single step. The body sphere hangs from 0.2 to 1.0 above the
// feet. Leaping is off unless a test sets a distance.
JumpMoveParams Params() {
  JumpMoveParams p{};
  p.speedSpring[0] = 1;
  p.speedSpring[2] = 10;
  p.headingSpring[0] = 1;  // the heading takes the wanted one at once
  p.headingSpring[2] = 10;
  p.speed = 0.1f;
  p.bodyCentre = {0, 0.6f, 0};
  p.bodyRadius = 0.4f;
  p.maxStepDown = 5.0f;
  p.climbHeight = 0.8f;
  p.leapDistance = 0.0f;
  p.ignoredType = 0xABCD;
  return p;
}

// Places moby instances in a loaded demo level. Instance 0 is the mover; tests borrow instance 1
// as the launch source and instance 2 as an obstacle.
class JumpMoveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    type_ = objects_.Type(3, 0);
    objects_.Build();
    std::string error;
    ASSERT_TRUE(demo_.Load(&error, 0x1000000u, 0x600000u)) << error;
    moby_ = &type_->instances[0];
  }
  // The mover at a place, its frame and facing along +z.
  void Stand(VEC3 at, const JumpMoveParams& p = Params()) {
    MobyTestWorld::Place(moby_, 1, at.x, at.y, at.z);
    // The axes must be set before JumpMove_Init, which copies its frame from this matrix. Init
    // also zeroes the speed, so the speed is filled in after it.
    for (int r = 0; r < 3; ++r) moby_->matrix.row[r] = {r == 0 ? 1.0f : 0.0f, r == 1 ? 1.0f : 0.0f, r == 2 ? 1.0f : 0.0f, 0};
    JumpMove_Init(&mover_, &moby_->matrix, 0);
    mover_.speed = p.speed;
  }
  int Update(VEC3 target, const JumpMoveParams& p) { return JumpMove_Update(&mover_, moby_, &target, &p, &contact_); }
  VEC3 Pos() const { return {moby_->matrix.m[12], moby_->matrix.m[13], moby_->matrix.m[14]}; }

  colltest::World objects_{4};
  demoworld::DemoWorld demo_;
  MobyType* type_ = nullptr;
  Moby* moby_ = nullptr;
  JumpMoveState mover_{};
  JumpMoveContact contact_{};
};

TEST_F(JumpMoveTest, LaunchDirectionByPriority) {
  Moby* other = &type_->instances[1];
  MobyTestWorld::Place(moby_, 1, 0, 0, 0);
  MobyTestWorld::Place(other, 2, 0, 0, 3);
  const VEC3 point{-4, 0, 0};
  const VEC4 direction{0, 1, 0, 7};
  struct Case { const VEC3* point; const VEC4* direction; Moby* other; float x, z; };
  const Case cases[] = {
      {&point, &direction, other, 0, 0},  // the direction first; straight up: no horizontal speed
      {&point, nullptr, other, 1, 0},     // away from the point
      {nullptr, nullptr, other, 0, -1},   // away from the other moby
      {nullptr, nullptr, nullptr, 0, -1}, // backwards
  };
  for (const Case& c : cases) {
    // Seeding twice with the same value makes the launch draw the same random factor as the line
    // below, so exact speeds can be expected.
    std::srand(3);
    const float f = 0.7f + float(std::rand()) * 4.656612873e-10f * 0.6f;
    std::srand(3);
    Launch l{};
    Launch_SetVelocity(&l, moby_, c.point, c.direction, c.other, 0.5f, 0.2f);
    EXPECT_FLOAT_EQ(l.velocity.x, c.x * 0.5f * f);
    EXPECT_FLOAT_EQ(l.velocity.z, c.z * 0.5f * f);
    EXPECT_FLOAT_EQ(l.velocity.y, 0.2f * f);
    EXPECT_TRUE(f >= 0.7f && f < 1.3f);
    // -1 / 0.5, free of the random factor.
    EXPECT_EQ(l.facingFactor, -2.0f);
  }
}

TEST_F(JumpMoveTest, LaunchWithoutGroundEndsBelowMinusTen) {
  MobyTestWorld::Place(moby_, 1, 300, 0, 300);  // beyond the level
  Launch l{};
  Launch_SetVelocity(&l, moby_, nullptr, nullptr, nullptr, 0.3f, 0.3f);
  int frames = 0;
  while (!Launch_Move(&l, moby_, 0.3f) && frames < 1000) ++frames;
  EXPECT_LT(moby_->matrix.m[13], -10.0f);
  // At -10 the fall speed is roughly 0.8 per step, so the step that crosses the limit cannot reach
  // -11.
  EXPECT_GT(moby_->matrix.m[13], -11.0f);
}

TEST_F(JumpMoveTest, GroundFollowsStepsDownFallsAndRefuses) {
  JumpMoveParams p = Params();
  // Level ground: followed in the same frame.
  Stand({10, 0, -30});
  EXPECT_EQ(Update({10, 0, 0}, p), JUMPMOVE_MOVED);
  EXPECT_NEAR(Pos().z, -29.9f, 1e-5f);
  EXPECT_EQ(Pos().y, 0.0f);
  EXPECT_EQ(contact_.kind, 1);
  // Off the ledge, 4 down: with a step-down of 5 a fall, which lands and settles.
  Stand({24, 4, 43.95f});
  // One step of 0.1 passes the edge. The floor is then 4.3 below the probe, within 5 + 0.3, so the
  // mover walks off into a fall.
  EXPECT_EQ(Update({24, 4, 60}, p), JUMPMOVE_MOVED);
  EXPECT_EQ(mover_.state, JUMPMOVE_AIR);
  EXPECT_EQ(mover_.verticalSpeed, 0.0f);
  EXPECT_EQ(contact_.kind, 0);
  int frames = 0;
  while (mover_.state == JUMPMOVE_AIR && frames++ < 200) Update({24, 4, 60}, p);
  EXPECT_EQ(mover_.state, JUMPMOVE_LANDED);
  EXPECT_NEAR(Pos().y, 0.0f, 1e-4f);
  // The landed state is left only at the start of the next update.
  Update({24, 0, 60}, p);
  EXPECT_EQ(mover_.state, JUMPMOVE_GROUND);
  // With a step-down of 1 and no leap: refused, nothing moves.
  p.maxStepDown = 1.0f;
  Stand({24, 4, 43.95f});
  // The same drop of 4.3 now exceeds 1 + 0.3, and a leap distance of 0 rules out the last choice.
  EXPECT_EQ(Update({24, 4, 60}, p), JUMPMOVE_REFUSED);
  EXPECT_EQ(Pos().z, 43.95f);
  EXPECT_EQ(mover_.state, JUMPMOVE_GROUND);
}

TEST_F(JumpMoveTest, SlideSurfaceIsTakenAtOnceAlongItsSlope) {
  Stand({48, 0, 39.95f});  // at the foot of the wedge
  EXPECT_EQ(Update({48, 0, 60}, Params()), JUMPMOVE_MOVED);
  EXPECT_EQ(mover_.state, JUMPMOVE_SLIDE);
  EXPECT_LT(mover_.frame.row[1].y, 1.0f);  // up follows the slope
  // The wedge rises towards +z, so its normal leans back to -z.
  EXPECT_LT(mover_.frame.row[1].z, 0.0f);
  for (int i = 0; i < 40; ++i) Update({48, 0, 60}, Params());
  EXPECT_EQ(mover_.state, JUMPMOVE_SLIDE);
  EXPECT_GT(Pos().y, 0.2f);  // climbing the wedge
}

TEST_F(JumpMoveTest, HopsALowLedgeAfterMeetingItsSide) {
  Stand({0, 0, 7.6f});  // facing the low step (0.4 high from z = 8)
  // The sphere reaches z = 8.1 and meets the step's side. The climb probe looks at z = 8.4 from y
  // = 0.8 and finds the top 0.4 down, so a hop replaces the wall result.
  EXPECT_EQ(Update({0, 0, 10}, Params()), JUMPMOVE_MOVED);
  EXPECT_EQ(mover_.state, JUMPMOVE_HOP);
  EXPECT_FLOAT_EQ(mover_.verticalSpeed, std::sqrt(2.0f * 0.8f * kG));
  int frames = 0;
  while (mover_.state != JUMPMOVE_LANDED && frames++ < 100) Update({0, 0, 10}, Params());
  EXPECT_NEAR(Pos().y, 0.4f, 1e-4f);
  EXPECT_GT(Pos().z, 8.0f);
}

TEST_F(JumpMoveTest, WallsBlockBendOrLeaveTheHeading) {
  JumpMoveParams p = Params();
  p.climbHeight = 0.0f;  // no hop
  struct Case { float degrees; int result; float hx, hz; };
  const float d85 = 85.0f * 3.14159265f / 180.0f;
  // The three angles fall on either side of both limits: blocked, bent along the wall, and left
  // alone. A heading of -1 marks a case where only the result is checked.
  for (Case c : {Case{5, JUMPMOVE_WALL, -1, -1}, Case{45, JUMPMOVE_MOVED, 1, 0},
                 Case{85, JUMPMOVE_MOVED, std::sin(d85), std::cos(d85)}}) {
    // Moving 0.1 brings the sphere's front to 63.15, past the face, so each case touches the wall
    // in its single update.
    Stand({0, 0, 62.65f});  // the north wall's face is at z = 63
    const float a = c.degrees * 3.14159265f / 180.0f;
    EXPECT_EQ(Update({100 * std::sin(a), 0, 62.65f + 100 * std::cos(a)}, p), c.result) << c.degrees;
    if (c.hx >= 0) {
      EXPECT_NEAR(mover_.heading.x, c.hx, 1e-4f) << c.degrees;
      EXPECT_NEAR(mover_.heading.y, c.hz, 1e-4f) << c.degrees;
    }
  }
}

TEST_F(JumpMoveTest, TheIgnoredTypePushesButNeverBlocks) {
  JumpMoveParams p = Params();
  p.climbHeight = 0.0f;
  Moby* post = &type_->instances[2];
  for (Signature name : {Signature(0x1111), p.ignoredType}) {
    // After the step the centres are 0.8 apart while the radii add up to 0.9, so the two spheres
    // overlap by 0.1 straight ahead.
    MobyTestWorld::Place(post, 3, 10, 0.6f, -29.1f);
    post->type->name = name;
    objects_.Shape(post, {colltest::World::Sphere({0, 0, 0}, 0.5f)});
    objects_.Build();
    Stand({10, 0, -30});
    const int r = Update({10, 0, 0}, p);
    if (name == p.ignoredType) {
      EXPECT_EQ(r, JUMPMOVE_MOVED);
      // An unhindered step would end at -29.9; ending short of it shows the push was applied even
      // though no wall was reported.
      EXPECT_LT(Pos().z, -29.9f + 1e-5f);  // pushed back from the post
    } else {
      EXPECT_EQ(r, JUMPMOVE_WALL);
    }
  }
}

TEST_F(JumpMoveTest, LeapsTakeTheFallingRootAndNeedADistance) {
  JumpMoveParams p = Params();
  p.maxStepDown = 0.0f;
  p.climbHeight = 1.0f;
  // Off the low step's top edge: without a leap distance, refused.
  Stand({0, 0.4f, 11.95f});
  // The floor past the edge is 0.4 lower, a drop of 0.7. That is too far to follow (0.6) and, with
  // no step-down, too far to fall (0.3).
  EXPECT_EQ(Update({0, 0, 20}, p), JUMPMOVE_REFUSED);
  p.leapDistance = 2.0f;
  Stand({0, 0.4f, 11.95f});
  EXPECT_EQ(Update({0, 0, 20}, p), JUMPMOVE_MOVED);
  EXPECT_EQ(mover_.state, JUMPMOVE_LEAP);
  // The update that decides on the leap only sets speed and state; the moby has not moved yet.
  EXPECT_EQ(Pos().z, 11.95f);
  // The floor is 0.4 below the feet, so delta is -0.4 and its term adds to the square.
  const float v = std::sqrt(2.0f * kG), s = std::sqrt(v * v + 2.0f * kG * 0.4f);
  EXPECT_NEAR(mover_.speed, 2.0f / ((v + s) / kG), 1e-5f);
  int frames = 0;
  while (mover_.state == JUMPMOVE_LEAP && frames++ < 100) Update({0, 0, 20}, p);
  EXPECT_EQ(mover_.state, JUMPMOVE_LANDED);
  EXPECT_NEAR(Pos().y, 0.0f, 1e-4f);
  // No climb height onto level ground: no time in the air, no leap.
  p.climbHeight = 0.0f;
  Stand({10, 0, -30});
  VEC3 move{0, 0, 0.1f};
  // Called directly, because an update on level ground would follow the floor and not get as far
  // as a leap.
  EXPECT_EQ(JumpMove_TryLeap(&mover_, moby_, &move, &p, &contact_), 0);
  EXPECT_EQ(mover_.state, JUMPMOVE_GROUND);
}

TEST_F(JumpMoveTest, TargetStraightAboveKeepsTheHeading) {
  Stand({10, 0, -30});
  mover_.heading = {0.6f, 0.8f};
  VEC2 out;
  const VEC3 from{10, 0, -30}, above{10, 5, -30};
  JumpMove_FaceTarget(&mover_, &out, &from, &above);
  EXPECT_EQ(out.x, 0.6f);
  EXPECT_EQ(out.y, 0.8f);
  const JumpMoveParams p = Params();
  // With hit at 0 the normal is not read, so any vector will do in its place.
  EXPECT_EQ(JumpMove_SteerAroundWall(&mover_, moby_, &above, &p, 0, &from), 0);
  EXPECT_NEAR(mover_.heading.x, 0.6f, 1e-6f);
  // Dividing by the zero horizontal distance to the target would show up as NaN in the moby's
  // forward axis.
  EXPECT_FALSE(std::isnan(moby_->matrix.m[8]));
}

}  // namespace
