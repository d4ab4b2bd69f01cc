// test-labels: navigate
#include "CORE/behaviors/navigate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "CORE/behaviors/NavUtil.h"
#include "ENGINE/demo_test_world.h"
#include "ENGINE/moby_test_world.h"
#include "ENGINE/trigger.h"
#include "SHARED/error_capture.h"

namespace {

int32_t Init(Moby*) { return 1; }
void Destroy(Moby*) {}
void Update(Moby*, float) {}

// Springs that reach their target in one frame.
NavigateParams Params(float speed = 0.1f) {
  NavigateParams p{};
  p.speedSpring[0] = 1;
  p.speedSpring[2] = 10;
  p.turnSpring = {1, 0, 10};
  p.speed = speed;
  p.gravity = 0.02f;
  p.jumpHeight = 1.0f;
  p.maxDrop = 5.0f;
  p.jumpWindup = 0.0f;
  return p;
}

class NavigateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(demo_.Load(&error)) << error;
    walker_.name = "Walker";
    walker_.init = Init;
    walker_.destroy = Destroy;
    walker_.update = Update;
    collection_ = walker_;
    collection_.name = "TriggerCollection";
    table_[0] = {SIG_CalcCaseInsensitiveSignature("TriggerCollection"), &collection_};
    MOBY_UseTable(table_, 1);
    type_ = mobys_.AddType(&walker_, 2);
    collections_ = mobys_.AddType(&collection_, 1);
    mobys_.Install();
    moby_ = &type_->instances[0];
  }
  void TearDown() override { MOBY_UseTable(nullptr, 0); }
  // The walker at a place facing along (fx, fz), its target at (tx, tz).
  void Stand(VEC3 at, float fx, float fz, float tx, float tz) {
    MobyTestWorld::Place(moby_, 1, at.x, at.y, at.z);
    moby_->matrix.row[2] = {fx, 0, fz, 0};
    moby_->matrix.row[0] = {fz, 0, -fx, 0};
    nav_ = Navigate{};
    nav_.target = {tx, tz};
    ASSERT_EQ(Navigate_Setup(&nav_, moby_), 1);
  }
  VEC3 Pos() const { return {moby_->matrix.m[12], moby_->matrix.m[13], moby_->matrix.m[14]}; }

  demoworld::DemoWorld demo_;
  MobyTestWorld mobys_{2, 4, 64};
  MobyClass walker_{}, collection_{};
  MobyTableEntry table_[1];
  MobyType* type_ = nullptr;
  MobyType* collections_ = nullptr;
  Moby* moby_ = nullptr;
  Navigate nav_{};
};

TEST_F(NavigateTest, ArrivesExactlyOnTheTarget) {
  Stand({10, 0, -30}, 1, 0, 10.1f, -30);
  const NavigateParams p = Params();
  const VEC3 step{0.05f, 0, 0};
  EXPECT_EQ(NAV_FollowPath(&nav_, moby_, &step, &p, 0, 0.2f), NAV_ARRIVED);
  EXPECT_EQ(Pos().x, 10.1f);
  EXPECT_EQ(Pos().z, -30.0f);
}

TEST_F(NavigateTest, SlowsLinearlyNearTheTarget) {
  const NavigateParams p = Params(0.2f);
  nav_.speed = 0.2f;
  nav_.target = {0, 0};
  const float low = 0.033333335f;
  struct Case { float dist, wanted; };
  for (Case c : {Case{0.3f, 0.2f}, Case{0.35f, 0.2f}, Case{0.85f, low + (0.2f - low) * 0.5f}, Case{1.3f, low + (0.2f - low) * 0.95f},
                 Case{1.35f, 0.2f}, Case{3.0f, 0.2f}}) {
    const VEC3 at{c.dist, 0, 0};
    EXPECT_NEAR(Navigate_WantedSpeed(&nav_, &at, &p, NAV_SLOW_NEAR), c.wanted, 1e-5f) << c.dist;
    EXPECT_EQ(Navigate_WantedSpeed(&nav_, &at, &p, 0), 0.2f);
  }
}

TEST_F(NavigateTest, GateBendsThePathThroughItsSegment) {
  VEC4 gate[2] = {{0, 0, 0, 1}, {4, 0, 0, 1}};
  NavCurve curve{};
  curve.points = gate;
  curve.pointCount = 2;
  nav_.bend = &curve;
  struct Case { VEC3 at; VEC2 target; int straight; VEC2 aim; };
  const Case cases[] = {
      {{1, 0, -2}, {3, 2}, 0, {2, 0}},    // crossing inside the gate
      {{5, 0, -2}, {9, 2}, 0, {4, 0}},    // beyond its end: the nearer end
      {{-3, 0, -2}, {-7, 2}, 0, {0, 0}},  // before its start
      {{1, 0, 2}, {3, 4}, 1, {3, 4}},     // same side: straight
  };
  for (const Case& c : cases) {
    nav_.target = c.target;
    VEC2 aim;
    EXPECT_EQ(NAV_CurvePoint(&nav_, &aim, &c.at), c.straight);
    EXPECT_NEAR(aim.x, c.aim.x, 1e-5f);
    EXPECT_NEAR(aim.y, c.aim.y, 1e-5f);
  }
  // Standing on the crossing point itself: no direction to take, the facing stays.
  Stand({12, 0, -30}, 0, 1, 13, -32);
  gate[0] = {10, 0, -30, 1};
  gate[1] = {14, 0, -30, 1};
  nav_.bend = &curve;
  const NavigateParams p = Params();
  const VEC3 none{0, 0, 0};
  EXPECT_EQ(NAV_FollowPath(&nav_, moby_, &none, &p, 0, 0.2f), NAV_MOVED);
  EXPECT_EQ(moby_->matrix.m[8], 0.0f);
  EXPECT_EQ(moby_->matrix.m[10], 1.0f);
}

TEST_F(NavigateTest, DropsAreRefusedWalkedOffOrTooDeep) {
  const NavigateParams p = Params(0.2f);
  NavigateParams shallow = p;
  shallow.maxDrop = 3.0f;
  struct Case { uint8_t jump; const NavigateParams* params; int result; };
  for (Case c : {Case{0, &p, NAV_BLOCKED}, Case{1, &shallow, NAV_BLOCKED}, Case{1, &p, NAV_AIRBORNE}}) {
    Stand({24, 4, 43.95f}, 0, 1, 24, 50);  // at the ledge's edge, 4 above the ground
    nav_.jumpAllowed = c.jump;
    EXPECT_EQ(Navigate_Move(&nav_, moby_, c.params, 0, 0.2f), c.result);
    EXPECT_EQ(Pos().z, 43.95f);
    EXPECT_EQ(Pos().y, 4.0f);
  }
  // Walked off: it falls and lands on the ground below.
  EXPECT_EQ(nav_.state, NAV_STATE_AIRBORNE);
  int result = NAV_AIRBORNE, frames = 0;
  while (result == NAV_AIRBORNE && frames++ < 200) result = Navigate_Move(&nav_, moby_, &p, 0, 0.2f);
  EXPECT_EQ(result, NAV_LANDED);
  EXPECT_NEAR(Pos().y, 0.0f, 1e-4f);
  EXPECT_GT(Pos().z, 44.0f);
  EXPECT_EQ(nav_.state, NAV_STATE_GROUND);
}

TEST_F(NavigateTest, JumpsAWallOnEverySecondTest) {
  const NavigateParams p = Params();
  // Facing the platform's 3-high side from 0.5 away.
  Stand({-33.5f, 0, -11}, -1, 0, -37, -11);
  nav_.jumpAllowed = 1;
  EXPECT_EQ(Navigate_Move(&nav_, moby_, &p, 0, 0.2f), NAV_JUMPED);  // the first call tests
  EXPECT_EQ(nav_.state, NAV_STATE_WINDUP);
  EXPECT_FLOAT_EQ(nav_.verticalSpeed, 0.2f);
  EXPECT_EQ(nav_.speed, 0.1f);
  EXPECT_EQ(Navigate_Move(&nav_, moby_, &p, 0, 0.2f), NAV_MOVED);  // the wind-up is over at once
  EXPECT_EQ(nav_.state, NAV_STATE_AIRBORNE);
  EXPECT_EQ(Navigate_Move(&nav_, moby_, &p, 0, 0.2f), NAV_AIRBORNE);
  // A wind-up longer than the jump animation has run keeps the walker waiting.
  NavigateParams slow = p;
  slow.jumpWindup = 0.5f;
  nav_.state = NAV_STATE_WINDUP;
  EXPECT_EQ(Navigate_Move(&nav_, moby_, &slow, 0, 0.2f), NAV_MOVED);
  EXPECT_EQ(nav_.state, NAV_STATE_WINDUP);
  // Back on the ground: the next test is skipped, the one after runs.
  Stand({-33.5f, 0, -11}, -1, 0, -37, -11);
  nav_.jumpAllowed = 1;
  nav_.jumpCounter = 0;
  EXPECT_EQ(Navigate_Move(&nav_, moby_, &p, 0, 0.2f), NAV_MOVED);
  EXPECT_EQ(Navigate_Move(&nav_, moby_, &p, 0, 0.2f), NAV_JUMPED);
}

TEST_F(NavigateTest, ReportsAndTheirResults) {
  ErrCapture reports;
  VEC4 three[3] = {{0, 0, 0, 1}, {1, 0, 0, 1}, {2, 0, 0, 1}};
  NavCurve curve{};
  curve.unused0 = 0x1234;
  curve.points = three;
  curve.pointCount = 3;
  Stand({10, 0, -30}, 1, 0, 12, -30);
  nav_.bend = &curve;
  nav_.state = 9;
  EXPECT_EQ(Navigate_Setup(&nav_, moby_), 0);
  EXPECT_EQ(nav_.state, 9);  // not set up
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports.Severity(0), ERR_FATAL);
  EXPECT_EQ(reports.Text(0), "\"<0x00000001>\" has a bend curve \"<0x00001234>\" that doesn't have two points in it. "
                             "That is invalid.");
  nav_.bend = nullptr;
  const NavigateParams p = Params();
  const VEC3 step{0.1f, 0, 0};
  EXPECT_EQ(Navigate_GoToPoint(&nav_, moby_, &step, &p, 0, 0.2f), NAV_INVALID);
  EXPECT_EQ(reports.Text(1), "Invalid navigate state \"9\"");

  // A collection holding a sphere: reported, the triggers after it unchecked.
  TriggerVolume sphere{}, cylinder{};
  sphere.kind = TRIGGER_SPHERE;
  sphere.name = 0x55;
  cylinder.kind = TRIGGER_CYLINDER;
  cylinder.world.m[0] = cylinder.world.m[5] = cylinder.world.m[10] = cylinder.world.m[15] = 1.0f;
  cylinder.toUnit = cylinder.world;
  Moby* coll = &collections_->instances[0];
  MobyTestWorld::Place(coll, 0x77);
  auto** list = static_cast<TriggerVolume**>(coll->pvars);
  list[0] = &sphere;
  list[1] = &cylinder;
  coll->state = 2;
  VEC3 dir{1, 0, 0}, pos{0.5f, 0, 0};
  VEC2 aim{5, 0};
  EXPECT_EQ(NavUtil_AvoidTriggers(coll, &dir, &pos, &aim), 0);
  EXPECT_EQ(reports.Text(2), "Unsupported trigger type 1 for trigger \"<0x00000055>\" in avoid triggers \"<0x00000077>\"");
  EXPECT_EQ(pos.x, 0.5f);  // the cylinder after it was not checked
  // In order, the cylinder pushes the walker out and turns it along its side.
  list[0] = &cylinder;
  list[1] = &sphere;
  EXPECT_EQ(NavUtil_AvoidTriggers(coll, &dir, &pos, &aim), 0);
  EXPECT_NEAR(pos.x, 1.0f, 1e-5f);
  EXPECT_NEAR(std::fabs(dir.z), 1.0f, 1e-5f);
  EXPECT_EQ(reports.size(), 4u);
}

TEST_F(NavigateTest, AvoidLinksAreReadOnlyAsCollections) {
  TriggerVolume sphere{};
  sphere.kind = TRIGGER_SPHERE;
  // A walker linked as the collection: its pvars are not a trigger list.
  Moby* other = &type_->instances[1];
  MobyTestWorld::Place(other, 0x78);
  *static_cast<TriggerVolume**>(other->pvars) = &sphere;
  other->state = 1;
  ErrCapture reports;
  VEC3 dir{1, 0, 0}, pos{0, 0, 0};
  VEC2 aim{1, 0};
  EXPECT_EQ(NavUtil_AvoidTriggers(other, &dir, &pos, &aim), 1);
  // A collection's count is at most 14: an entry past it is never read.
  Moby* coll = &collections_->instances[0];
  MobyTestWorld::Place(coll, 0x77);
  auto** list = static_cast<TriggerVolume**>(coll->pvars);
  for (int i = 0; i < 16; ++i) list[i] = i == 14 ? &sphere : nullptr;
  coll->state = 200;
  TriggerVolume* const* triggers;
  EXPECT_EQ(NavUtil_GetTriggers(coll, &triggers), 14);
  EXPECT_EQ(NavUtil_AvoidTriggers(coll, &dir, &pos, &aim), 1);
  EXPECT_TRUE(reports.empty());
}

}  // namespace

namespace {

TEST_F(NavigateTest, PointQueriesTellBoundsAndFloor) {
  // Bounds: a box of half size 10 around (10, 0, -30).
  TriggerVolume box{};
  box.kind = TRIGGER_BOX;
  box.world.m[0] = box.world.m[5] = box.world.m[10] = 10.0f;
  box.world.m[12] = 10.0f;
  box.world.m[14] = -30.0f;
  box.world.m[15] = 1.0f;
  box.toUnit.m[0] = box.toUnit.m[5] = box.toUnit.m[10] = 0.1f;
  box.toUnit.m[12] = -1.0f;
  box.toUnit.m[14] = 3.0f;
  box.toUnit.m[15] = 1.0f;
  Stand({10, 0, -30}, 1, 0, 12, -30);
  const VEC3 inside{12, 0, -30}, outside{25, 0, -30};
  EXPECT_EQ(Navigate_ProbePoint(&nav_, &outside), NAV_PROBE_FREE);  // no bounds yet
  nav_.bounds = &box;
  EXPECT_EQ(Navigate_ProbePoint(&nav_, &inside), NAV_PROBE_FREE);
  EXPECT_EQ(Navigate_ProbePoint(&nav_, &outside), NAV_PROBE_OUTSIDE);
  EXPECT_EQ(Navigate_IsPointAllowed(&nav_, &outside, false, 0.75f), 0);
  // Off the ledge's edge, 4 above the ground: no floor within the probe drop.
  nav_.bounds = nullptr;
  const VEC3 overEdge{24, 4, 44.5f};
  EXPECT_EQ(Navigate_ProbePoint(&nav_, &overEdge), NAV_PROBE_NO_FLOOR);
  EXPECT_EQ(Navigate_IsPointAllowed(&nav_, &overEdge, true, 0.75f), 0);
  EXPECT_EQ(Navigate_IsPointAllowed(&nav_, &overEdge, false, 0.75f), 1);
  nav_.state = NAV_STATE_AIRBORNE;  // in the air, the floor is not asked
  EXPECT_EQ(Navigate_ProbePoint(&nav_, &overEdge), NAV_PROBE_FREE);
  // Clamping pulls a point back into the bounds and onto the floor.
  nav_.bounds = &box;
  VEC3 p{25, 0.3f, -30};
  EXPECT_EQ(NAV_ClampToVolume(&nav_, &p, true), 1);
  EXPECT_NEAR(p.x, 20.0f, 1e-4f);
  EXPECT_NEAR(p.y, 0.0f, 1e-4f);
}

}  // namespace
