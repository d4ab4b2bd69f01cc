// test-labels: heromodes
#include <cmath>

#include <gtest/gtest.h>

#include "CORE/Player/hero_test_world.h"
#include "CORE/Player/player.h"
#include "CORE/Player/player_modes.h"
#include "ENGINE/animation.h"

namespace {

using herotest::HeroWorld;
constexpr uint32_t kTriangle = 0x1000, kCross = 0x4000;
constexpr float kTop = 2.75f, kWallZ = 0.35f;

// A block whose face stands kWallZ ahead of the hero (who faces +z), its top at kTop, on a plain
// floor at 0 (or at floorY).
class Ledge : public HeroWorld {
 protected:
  struct Shape {
    float floorY = 0.0f;
    float topSlope = 0.0f;  // rise of the top per unit of x
    float lean = 0.0f;      // the face's run toward the hero per unit of height
  };
  Player& Hanger(float feet) { return Hanger(feet, Shape{0.0f, 0.0f, 0.0f}); }
  Player& Hanger(float feet, Shape s) {
    colw::Mesh m;
    AddFlat(&m, s.floorY, -20, -20, 20, 20, herotest::kPlain);
    const float x0 = -3, x1 = 3, z1 = 4;
    const uint32_t id = herotest::Id(herotest::kPlain);
    // The top, the face toward the hero (leaning out by `lean` per unit up) and the sides.
    const float t0 = kTop + s.topSlope * x0, t1 = kTop + s.topSlope * x1;
    const float zTop = kWallZ - s.lean * kTop;
    m.AddQuad({x0, t0, zTop}, {x0, t0, z1}, {x1, t1, z1}, {x1, t1, zTop}, id);
    m.AddQuad({x0, 0, kWallZ}, {x0, t0, zTop}, {x1, t1, zTop}, {x1, 0, kWallZ}, id);
    m.AddQuad({x0, 0, z1}, {x0, t0, z1}, {x0, t0, zTop}, {x0, 0, kWallZ}, id);
    m.AddQuad({x1, 0, kWallZ}, {x1, t1, zTop}, {x1, t1, z1}, {x1, 0, z1}, id);
    UseWorld(m);
    Player& p = Hero({0, feet, 0});
    ANIM_InitMixer(&mixer_);
    moby_.mixer = &mixer_;
    p.heading.value = p.heading.target = VEC4{0, 0, 1, 0};
    p.matrix.row[0] = VEC4{1, 0, 0, 0};
    p.matrix.row[2] = VEC4{0, 0, 1, 0};
    p.state = 4;
    p.flags |= PF_LEDGE_GRAB;
    LEDGE_ResetTrims();
    return p;
  }
  // Grab tests over all five reach trims: true once one grabs.
  static bool Grabs(Player& p) {
    for (int i = 0; i < 5; ++i)
      if (LEDGE_TryGrab(&p)) return true;
    return false;
  }
  void Enter(Player& p) {
    p.requestedState = 24;
    PLAYER_ChangeStates(&p);
    ASSERT_EQ(p.state, 24);
  }
  // Into the hang: grabbed, pulled in, the grab animation over.
  void Hang(Player& p) {
    ASSERT_TRUE(Grabs(p));
    Enter(p);
    for (int i = 0; i < 10; ++i) LEDGE_UpdateState(&p);
    LEDGE_Block(&p).request = 2;
    LEDGE_UpdateState(&p);
    ASSERT_EQ(p.subState, 2);
  }
  alignas(16) ANIM_Mixer mixer_{};
};

TEST_F(Ledge, TheEdgeIsGrabbedOnlyBetweenHandsAndHead) {
  struct Case {
    float below;  // the top's height above the feet
    bool grab;
  } cases[] = {{1.21f, true}, {1.4f, true}, {1.59f, true}, {1.19f, false}, {1.62f, false}};
  for (const Case& c : cases) {
    Player& p = Hanger(kTop - c.below);
    EXPECT_EQ(Grabs(p), c.grab) << "top " << c.below << " above the feet";
    if (c.grab) {
      EXPECT_EQ(p.requestedState, 24);
      EXPECT_NEAR(LEDGE_Block(&p).top, kTop, 1e-4f);
    }
  }
}

TEST_F(Ledge, RefusedOverNearFloorSlopedTopOrLeaningWall) {
  struct Case {
    const char* what;
    Shape shape;
    bool grab;
  } cases[] = {
      {"plain", {}, true},
      {"floor 1.65 below the edge", {1.1f, 0, 0}, false},
      {"top 0.005 off level", {0, 0.005f, 0}, true},
      {"top 0.02 off level", {0, 0.02f, 0}, false},
      {"wall leaning by 0.02", {0, 0, 0.02f}, false},
  };
  for (const Case& c : cases) {
    Player& p = Hanger(kTop - 1.4f, c.shape);
    if (c.shape.floorY > 0) p.matrix.row[3].y = c.shape.floorY + 0.2f;
    EXPECT_EQ(Grabs(p), c.grab) << c.what;
  }
}

TEST_F(Ledge, PullsInToHangHalfAUnitFromTheWallBelowTheTop) {
  Player& p = Hanger(kTop - 1.3f);
  ASSERT_TRUE(Grabs(p));
  Enter(p);
  EXPECT_EQ(p.subState, 1);
  for (int i = 0; i < 10; ++i) LEDGE_UpdateState(&p);
  EXPECT_NEAR(kWallZ - p.matrix.row[3].z, 0.5f, 1e-3f);
  EXPECT_NEAR(p.matrix.row[3].y, kTop - 1.44f, 1e-4f);
  EXPECT_NEAR(p.heading.value.z, 1.0f, 1e-4f) << "faces the wall";
}

TEST_F(Ledge, NoNewGrabForSixtySteps) {
  Player& p = Hanger(kTop - 1.3f);
  ASSERT_TRUE(Grabs(p));
  Enter(p);
  p.matrix.row[3] = VEC4{0, kTop - 1.3f, 0, 1};
  p.requestedState = -1;
  int refused = 0;
  while (!LEDGE_TryGrab(&p) && refused < 100) ++refused;
  // 60 steps of cooldown, then at most four trims that miss the top.
  EXPECT_GE(refused, 60);
  EXPECT_LT(refused, 65);
}

TEST_F(Ledge, StickSteepOrTowardNothingStopsTheShimmy) {
  Player& p = Hanger(kTop - 1.3f);
  Hang(p);
  p.stickX = -1.0f;
  LEDGE_UpdateState(&p);
  EXPECT_EQ(p.subState, 3) << "shimmies left along the edge";
  p.stickY = 0.95f;
  LEDGE_UpdateState(&p);
  EXPECT_EQ(p.subState, 2) << "|stickY| above 0.9 hangs still";
  p.stickY = 0.85f;
  LEDGE_UpdateState(&p);
  EXPECT_EQ(p.subState, 3);
  // At the end of the block there is no edge to the left.
  p.matrix.row[3].x = -2.7f;
  LEDGE_UpdateState(&p);
  EXPECT_EQ(p.subState, 2);
}

TEST_F(Ledge, ShimmyMovesAlongTheEdgeDuringTheReach) {
  Player& p = Hanger(kTop - 1.3f);
  Hang(p);
  p.stickX = 1.0f;
  LEDGE_UpdateState(&p);
  ASSERT_EQ(p.subState, 4);
  const float x0 = p.matrix.row[3].x;
  for (int i = 0; i < 20; ++i) {
    mixer_.trackSlots[0].time = mixer_.trackSlots[1].time = 7.0f / 30.0f;
    LEDGE_UpdateState(&p);
  }
  EXPECT_GT(p.matrix.row[3].x, x0 + 0.1f) << "right of a hero facing +z is +x";
  EXPECT_NEAR(kWallZ - p.matrix.row[3].z, 0.5f, 1e-3f);
}

TEST_F(Ledge, TriangleDropsAtOnceAndCrossClimbs) {
  Player& p = Hanger(kTop - 1.3f);
  Hang(p);
  const int32_t anim = p.currentAnim;
  p.padPressed = kTriangle;
  LEDGE_UpdateState(&p);
  EXPECT_EQ(p.state, 4) << "in the same step";
  EXPECT_EQ(p.airPhase, 2);
  EXPECT_EQ(p.currentAnim, anim) << "the fall's enter action did not run";

  Player& q = Hanger(kTop - 1.3f);
  Hang(q);
  q.padPressed = kCross;
  LEDGE_UpdateState(&q);
  EXPECT_EQ(q.subState, 5);
  EXPECT_EQ(q.currentAnim, 29);
}

}  // namespace
