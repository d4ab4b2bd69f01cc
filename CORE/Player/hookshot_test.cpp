// test-labels: herospecial
#include "CORE/Player/hookshot.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "CORE/Player/hero_test_world.h"
#include "CORE/system_callbacks.h"
#include "ENGINE/animation.h"
#include "ENGINE/grid_handle.h"
#include "ENGINE/moby_test_world.h"

namespace {

using herotest::HeroWorld;
constexpr uint32_t kFire = 0x2000;
constexpr float kEye = 1.5f;

float InReach(Moby*) { return 30.0f * 30.0f; }
int s_used = 0;
void CountUse(Moby*) { ++s_used; }

class Hookshot : public HeroWorld {
 protected:
  void SetUp() override {
    HeroWorld::SetUp();
    HOOKSHOT_AnchorRange = InReach;
    HOOKSHOT_AnchorUse = CountUse;
    s_used = 0;
  }
  void TearDown() override {
    HOOKSHOT_AnchorRange = NULLHOOK_HookshotAnchorRange;
    HOOKSHOT_AnchorUse = NULLHOOK_HookshotAnchorUse;
    LAUNCH_SetTarget(nullptr);
    heroObject.heroMoby = heroObject.heldWeapon = nullptr;
    world_.reset();
    HeroWorld::TearDown();
  }
  // The floor (and any walls the test adds), then the anchors, one type named "Hookshot": the
  // rope length at byte 20 of the pvars, the swing toggle at byte 29. Entered in the DynaGrid.
  struct Anchor {
    VEC3 at;
    float rope = 0.0f;
    bool swing = false;
  };
  // With a sprout: a bouncy sprout moby at the origin, a box 0.5 high the hero stands on.
  std::vector<Moby*> Build(const std::vector<Anchor>& anchors, colw::Mesh* extra = nullptr, bool sprout = false) {
    world_ = std::make_unique<MobyTestWorld>(4, 32, 32);
    MobyType* t = world_->AddType(nullptr, uint32_t(anchors.size()));
    t->name = HOOKSHOT_AnchorSignature;
    std::vector<Moby*> out;
    for (size_t i = 0; i < anchors.size(); ++i) {
      Moby* a = &t->instances[i];
      MobyTestWorld::Place(a, 200 + uint32_t(i), anchors[i].at.x, anchors[i].at.y, anchors[i].at.z);
      uint8_t* pv = static_cast<uint8_t*>(a->pvars);
      std::memcpy(pv + 20, &anchors[i].rope, sizeof(float));
      pv[29] = anchors[i].swing ? 1 : 0;
      out.push_back(a);
    }
    Moby* sproutMoby = nullptr;
    if (sprout) {
      MobyType* st = world_->AddType(nullptr, 1);
      st->name = 0xB90E7A60;
      sproutMoby = &st->instances[0];
      MobyTestWorld::Place(sproutMoby, 300);
      sproutPrim_ = MobyCollPrim{MOBY_PRIM_BOX, {0, 0.25f, 0}, 0, {2.0f, 0.25f, 2.0f}, {}};
      sproutSet_ = MobyPrimSet{1, {}, &sproutPrim_};
      st->forms[0].prims[0] = st->forms[0].prims[1] = &sproutSet_;
    }
    world_->Install();  // before the grids are built: their candidate buffer is sized by the level
    colw::Mesh m;
    if (extra) m = *extra;
    AddFlat(&m, 0.0f, -50, -50, 50, 50, herotest::kPlain);
    UseWorld(m);
    nodes_.assign(anchors.size() + 1, GridNode{});
    for (size_t i = 0; i < anchors.size(); ++i)
      Enter(&nodes_[i], out[i], V3Sub(anchors[i].at, VEC3{0.5f, 0.5f, 0.5f}), V3Add(anchors[i].at, VEC3{0.5f, 0.5f, 0.5f}));
    if (sproutMoby) Enter(&nodes_.back(), sproutMoby, VEC3{-2, 0, -2}, VEC3{2, 0.5f, 2});
    Player& p = Hero(VEC3{0, sprout ? 0.5f : 0.0f, 0});
    p.lookMatrix = p.matrix;
    p.lookMatrix.row[3].y = kEye;
    ANIM_InitMixer(&mixer_);
    mixer_.primary = &mixer_.trackSlots[0];
    moby_.mixer = &mixer_;
    return out;
  }
  // Into the DynaGrid as a moving moby is (grid flags 1: seen by every query here).
  static void Enter(GridNode* node, Moby* m, const VEC3& lo, const VEC3& hi) {
    node->handle.kind = OBJ_KIND_MOBY;
    node->handle.owner = m;
    node->handle.grid = DYNAGRID_GridFor(&lo, &hi);
    ASSERT_EQ(GRID_LinkBox(&DynaGrid.grids[node->handle.grid], node, &lo, &hi, 1), 1);
  }
  void AnimDone(bool done) {
    if (done) mixer_.trackSlots[0].flags |= ANIM_TRACK_DONE;
    else mixer_.trackSlots[0].flags &= ~uint32_t(ANIM_TRACK_DONE);
  }
  // The hero in state 37 with the Tethershot's fire held, thrown at the anchor.
  Player& Thrown(Moby* anchor, bool fire) {
    Player& p = heroObject;
    p.state = 37;
    p.weapon.current = 16;
    p.padHeld = fire ? kFire : 0;
    HOOKSHOT_Enter(&p, anchor);
    return p;
  }

  std::unique_ptr<MobyTestWorld> world_;
  std::vector<GridNode> nodes_;
  MobyCollPrim sproutPrim_{};
  MobyPrimSet sproutSet_{};
  alignas(16) ANIM_Mixer mixer_{};
};

TEST_F(Hookshot, TheAnchorSignatureIsThatOfTheTypeName) {
  EXPECT_EQ(HOOKSHOT_AnchorSignature, 0x40E26853u);
}

// Two anchors in one row of the grid, the farther one in the cell of lower x (visited first).
TEST_F(Hookshot, PickFirstTakesGridOrderPickNearestTheNearestAndTiesKeepTheEarlier) {
  auto a = Build({{{-9, 3, 12}}, {{3, 3, 12}}});
  EXPECT_EQ(HOOKSHOT_FindTarget(&heroObject, 0), a[0]);
  EXPECT_EQ(HOOKSHOT_FindTarget(&heroObject, 1), a[1]);
  auto b = Build({{{-4, 3, 12}}, {{4, 3, 12}}});  // the same distance
  Moby* first = HOOKSHOT_FindTarget(&heroObject, 0);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(HOOKSHOT_FindTarget(&heroObject, 1), first);
}

TEST_F(Hookshot, WhichSingleAnchorsAreRefused) {
  struct Case {
    const char* what;
    VEC3 at;
    bool found;
  } cases[] = {
      {"in front", {0, 3, 8}, true},
      {"behind", {0, 3, -8}, false},
      {"outside the cone", {8, 3, 6}, false},
      {"straight above: horizontal 1.0 below a tenth of the rise 10.5", {0, 12, 1.0f}, false},
      {"steep but not too steep: 1.2 against 1.05", {0, 12, 1.2f}, true},
      {"out of reach", {0, 3, 31}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto a = Build({{c.at}});
    EXPECT_EQ(HOOKSHOT_FindTarget(&heroObject, 0) == a[0], c.found);
    EXPECT_EQ(HOOKSHOT_FindTarget(&heroObject, 1) == a[0], c.found);
  }
  // Hidden anchors and anchors behind a wall are not offered.
  auto a = Build({{{0, 3, 8}}});
  a[0]->flags |= 0x400;
  EXPECT_EQ(HOOKSHOT_FindTarget(&heroObject, 0), nullptr);
  // The line of sight runs from the held gadget.
  Moby hand{};
  hand.matrix.row[3] = VEC4{0.0f, 1.2f, 0.3f, 1.0f};
  colw::Mesh wall;
  wall.AddQuad({-5, 0, 5}, {-5, 10, 5}, {5, 10, 5}, {5, 0, 5}, herotest::Id(herotest::kPlain));
  for (const bool walled : {false, true}) {
    a = Build({{{0, 3, 8}}}, walled ? &wall : nullptr);
    heroObject.heldWeapon = &hand;
    EXPECT_EQ(HOOKSHOT_FindTarget(&heroObject, 0) == a[0], !walled) << "behind a wall " << walled;
  }
}

// The anchor layer is absent from this build: its range answers 0.0, so nothing is ever chosen.
TEST_F(Hookshot, AnAnchorWhoseRangeIsZeroIsNeverChosen) {
  Build({{{0, 3, 8}}, {{2, 3, 6}}});
  HOOKSHOT_AnchorRange = NULLHOOK_HookshotAnchorRange;
  EXPECT_EQ(HOOKSHOT_FindTarget(&heroObject, 0), nullptr);
  EXPECT_EQ(HOOKSHOT_FindTarget(&heroObject, 1), nullptr);
}

// Released fire while the rope flies: back to standing once the rope arrives or the throw's
// animation ends, whichever comes first; held, the hang begins instead.
TEST_F(Hookshot, ReleasingFireWhileTheRopeFliesReturnsToStandingWhenItArrives) {
  struct Case {
    bool fire, byRope;
  } cases[] = {{false, true}, {false, false}, {true, true}, {true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "fire " << c.fire << " rope " << c.byRope);
    auto a = Build({{{0, 6, 8}, 5.0f, true}});
    s_used = 0;
    Player& p = Thrown(a[0], c.fire);
    AnimDone(false);
    p.requestedState = -1;
    for (int i = 0; i < 5; ++i) HOOKSHOT_Update(&p);
    EXPECT_EQ(p.subState, 1) << "still flying";
    EXPECT_EQ(p.requestedState, -1);
    if (c.byRope) HOOKSHOT_Block(&p).ropeOut = 1.0f;
    else AnimDone(true);
    HOOKSHOT_Update(&p);
    EXPECT_EQ(s_used, 1) << "the anchor hears of the hook";
    EXPECT_EQ(p.requestedState, c.fire ? -1 : 0);
    EXPECT_EQ(p.subState, c.fire ? 4 : 1) << "a swing anchor";
  }
}

TEST_F(Hookshot, APullAnchorWindsUpThenPullsToThreeShortOfTheStopAndFalls) {
  auto a = Build({{{0, 4, 12}}});
  Player& p = Thrown(a[0], true);
  HOOKSHOT_Block(&p).ropeOut = 1.0f;
  HOOKSHOT_Update(&p);
  ASSERT_EQ(p.subState, 2);
  const float length = std::sqrt(16.0f + 144.0f) - 1.0f;
  EXPECT_FLOAT_EQ(HOOKSHOT_Block(&p).length, length);
  EXPECT_FLOAT_EQ(HOOKSHOT_Block(&p).pullRate, 0.4f / (length - 3.0f));
  AnimDone(true);
  HOOKSHOT_Update(&p);
  ASSERT_EQ(p.subState, 3);
  int steps = 0;
  while (p.requestedState != 64 && steps < 200) {
    HOOKSHOT_Update(&p);
    ++steps;
  }
  EXPECT_EQ(steps, int(std::ceil((length - 3.0f) / 0.4f)));
  const VEC3 at{p.matrix.row[3].x, p.matrix.row[3].y, p.matrix.row[3].z};
  EXPECT_NEAR(std::sqrt(V3LenSq(V3Sub(VEC3{0, 4, 12}, at))), 4.0f, 1e-4f) << "3 short of the stop, 1 of the anchor";
  EXPECT_EQ(p.airPhase, 1);
  EXPECT_EQ(p.hoverDelay, 10);
}

TEST_F(Hookshot, SwingingNeverGoesBelowFourTenthsAboveTheFloor) {
  // The rope (4.0) is longer than the anchor is high (3.0): the free circle dips below the floor.
  auto a = Build({{{0, 3, 3}, 4.0f, true}});
  Player& p = Thrown(a[0], true);
  HOOKSHOT_Block(&p).ropeOut = 1.0f;
  HOOKSHOT_Update(&p);
  ASSERT_EQ(p.subState, 4);
  float lowest = 1e9f;
  for (int i = 0; i < 300; ++i) {
    HOOKSHOT_Update(&p);
    ASSERT_EQ(p.requestedState, -1);
    lowest = std::fmin(lowest, p.matrix.row[3].y);
  }
  EXPECT_NEAR(lowest, 0.4f, 1e-4f);
  EXPECT_GE(lowest, 0.4f - 1e-4f);
  for (const float x : p.matrix.m) EXPECT_TRUE(std::isfinite(x));
  // Let go: up and on at the release speeds.
  p.padHeld = 0;
  HOOKSHOT_Update(&p);
  EXPECT_EQ(p.requestedState, 64);
  EXPECT_FLOAT_EQ(p.speed.value, 0.21f);
  EXPECT_LE(p.velocity.y, 0.2f);
}

TEST_F(Hookshot, TheRopeIsCutIntoPiecesOfFourTenths) {
  struct Case {
    float length, phase;
    std::vector<float> ends;  // along the rope
  } cases[] = {
      {0.39f, 0.0f, {}},
      {0.4f, 0.0f, {0.4f}},
      {0.79f, 0.5f, {0.79f}},
      {1.0f, 0.0f, {0.4f, 1.0f}},
      {2.0f, 0.5f, {0.6f, 1.0f, 1.4f, 1.8f, 2.0f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    VEC3 points[32];
    const VEC3 from{1, 2, 3}, to{1, 2, 3 + c.length};
    const int32_t n = HOOKSHOT_CutRope(points, 16, from, to, c.phase);
    ASSERT_EQ(n, int32_t(c.ends.size()));
    float start = 0.0f;
    for (int32_t i = 0; i < n; ++i) {
      EXPECT_NEAR(points[2 * i].z - 3.0f, start, 1e-5f);
      EXPECT_NEAR(points[2 * i + 1].z - 3.0f, c.ends[i], 1e-5f);
      start = c.ends[i];
    }
    if (n) {
      EXPECT_EQ(points[2 * n - 1].z, to.z) << "the last ends exactly at the rope's end";
    }
  }
}

// The launch: the animation's end, its root motion, the flight, the landing.
class Launch : public Hookshot {
 protected:
  Player& Start(float y = 0.0f) {
    Build({});
    Player& p = heroObject;
    p.matrix.row[3].y = moby_.matrix.row[3].y = p.groundHeight.value = p.groundHeight.target = y;
    p.state = 34;
    AnimDone(false);
    LAUNCH_Enter(&p);
    return p;
  }
  // One frame: the state step, then the hero moby's pose step.
  std::vector<int> Run(Player& p, int frames) {
    std::vector<int> seen;
    auto note = [&] {
      if (seen.empty() || seen.back() != p.subState) seen.push_back(p.subState);
    };
    for (int i = 0; i < frames && p.requestedState == -1; ++i) {
      LAUNCH_Update(&p);
      note();
      LAUNCH_PoseStep(&p);
      note();
    }
    return seen;
  }
};

TEST_F(Launch, RunsOneTwoThreeThenFourOnTheGroundAndStandsAgain) {
  Player& p = Start();
  p.requestedState = -1;
  // Longer than the 40 frames after which a launch goal would be flown to: there is none.
  EXPECT_EQ(Run(p, 60), (std::vector<int>{1}));
  EXPECT_FLOAT_EQ(p.matrix.row[3].x, 0.0f);
  for (const float x : p.matrix.m) EXPECT_TRUE(std::isfinite(x));
  AnimDone(true);
  EXPECT_EQ(Run(p, 3), (std::vector<int>{1, 2, 3, 4})) << "standing on the floor, the flight lands at once";
  EXPECT_EQ(p.currentAnim, 51);
  AnimDone(false);
  EXPECT_EQ(Run(p, 5), (std::vector<int>{4}));
  EXPECT_EQ(p.requestedState, -1);
  AnimDone(true);
  Run(p, 1);
  EXPECT_EQ(p.requestedState, 0);
}

TEST_F(Launch, OnABouncySproutTheFlightEndsInTheSproutsState) {
  Build({}, nullptr, true);
  Player& p = heroObject;
  p.state = 34;
  LAUNCH_Enter(&p);
  p.requestedState = -1;
  AnimDone(true);
  EXPECT_EQ(Run(p, 10), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(p.requestedState, 70);
  EXPECT_FLOAT_EQ(p.matrix.row[3].y, 0.5f);
}

TEST_F(Launch, WithAGoalItFliesThereInTenFramesFromTheFortieth) {
  Player& p = Start();
  MATRIX4 goal{};
  goal.m[0] = goal.m[5] = goal.m[10] = goal.m[15] = 1.0f;
  goal.row[3] = VEC4{5.0f, 0.0f, 8.0f, 1.0f};
  LAUNCH_SetTarget(&goal);
  p.requestedState = -1;
  Run(p, 39);
  EXPECT_FLOAT_EQ(p.matrix.row[3].z, 0.0f);
  Run(p, 10);
  EXPECT_NEAR(p.matrix.row[3].x, 5.0f, 1e-4f);
  EXPECT_NEAR(p.matrix.row[3].z, 6.0f, 1e-4f) << "the goal's point 2 behind its origin";
  Run(p, 10);
  EXPECT_NEAR(p.matrix.row[3].z, 6.0f, 1e-4f);
}

// A wall 0.3 in front of the hero's sphere as he starts to fall, turned by an angle from facing him:
// met head-on (normal . forward at most -0.866) it gives the wall sequence; met at a slant he
// slides down it and lands.
TEST_F(Launch, AWallMetInFlightGivesFiveSixSevenThenStanding) {
  struct Case {
    float degrees;
    std::vector<int> seen;
  } cases[] = {
      {0.0f, {1, 2, 3, 5, 6, 7}},
      {29.0f, {1, 2, 3, 5, 6, 7}},
      {31.0f, {1, 2, 3, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.degrees);
    const float t = c.degrees * 3.14159265f / 180.0f;
    const VEC3 n{-std::sin(t), 0.0f, -std::cos(t)}, along{std::cos(t), 0.0f, -std::sin(t)};
    const VEC3 at = V3MulAdd(VEC3{0.0f, 0.0f, 0.0f}, n, -0.3f);
    auto corner = [&](float s, float y) {
      const VEC3 v = V3MulAdd(at, along, s);
      return colw::Vec3{v.x, y, v.z};
    };
    colw::Mesh wall;
    wall.AddQuad(corner(-5, 0), corner(-5, 10), corner(5, 10), corner(5, 0), herotest::Id(herotest::kPlain));
    Build({}, &wall);
    Player& p = heroObject;
    p.matrix.row[3].y = moby_.matrix.row[3].y = 2.0f;
    p.state = 34;
    LAUNCH_Enter(&p);
    p.requestedState = -1;
    std::vector<int> seen;
    for (int i = 0; i < 400 && p.requestedState == -1; ++i) {
      AnimDone(true);  // each animation is over as soon as it has started
      for (int s : Run(p, 1))
        if (seen.empty() || seen.back() != s) seen.push_back(s);
    }
    EXPECT_EQ(seen, c.seen);
    EXPECT_EQ(p.requestedState, 0);
    if (c.seen.back() == 7) {
      EXPECT_GT(V3Dot(VEC3{p.matrix.row[2].x, 0, p.matrix.row[2].z}, n), 0.99f) << "turned away from the wall";
    }
  }
}

}  // namespace
