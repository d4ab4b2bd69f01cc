// test-labels: camsweep
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "ENGINE/follow_camera.h"
#include "ENGINE/follow_internal.h"
#include "ENGINE/follow_test_fixture.h"
#include "SHARED/rotation.h"

namespace {

constexpr float kPi = 3.1415927f;

float Dist(const VEC3& a, const VEC3& b) { return std::sqrt(V3LenSq(V3Sub(a, b))); }

class Obstacles : public camtest::Follow {
 protected:
  // Settles the camera behind the hero at the origin facing +z (the camera toward -z).
  void Settle() { Frames(40); }
  VEC3 Pivot() const { return V3Add(f_->targetPoint, V3Scale(f_->frame.row[1], 0.3f)); }
  // The arm direction (pivot to camera) at full reach.
  VEC3 ArmDir() const {
    VEC3 X, n;
    const VEC3 P = Pivot();
    CAM_ArmPointAtReach(&X, &n, &P, f_->yaw.current, f_->pitch.current, f_->wantedReach);
    return n;
  }
  // A large wall across the arm, s from the pivot along it, facing the pivot.
  static void AddWallAcross(colw::Mesh* m, const VEC3& P, const VEC3& n, float s) {
    VEC3 e1, e2;
    VEC_MakeBasisFromDir(&e1, &e2, &n);
    auto at = [&](float a, float b) {
      const VEC3 p = V3Add(V3MulAdd(P, n, s), V3Add(V3Scale(e1, a), V3Scale(e2, b)));
      return colw::Vec3{p.x, p.y, p.z};
    };
    m->AddQuad(at(-30, -30), at(-30, 30), at(30, 30), at(30, -30), colw::SurfaceId("Ground"));
    m->AddQuad(at(-30, -30), at(30, -30), at(30, 30), at(-30, 30), colw::SurfaceId("Ground"));
  }
  bool WallAcross(float s) {
    colw::Mesh m;
    AddWallAcross(&m, Pivot(), ArmDir(), s);
    return camtest::SetWorldMesh(m);
  }
  // A box of half width w round the point `along` the arm and `side` to its side, from `low` to
  // `high` about it.
  bool PoleBesideArm(float along, float side, float w, float low, float high) {
    const VEC3 c = V3MulAdd(V3MulAdd(Pivot(), ArmDir(), along), f_->frame.row[0], side);
    colw::Mesh m;
    m.AddBox({c.x - w, c.y + low, c.z - w}, {c.x + w, c.y + high, c.z + w}, colw::SurfaceId("Ground"));
    return camtest::SetWorldMesh(m);
  }
  CameraObstacleFit Fit() const {
    return CameraObstacleFit{f_->carryUp, f_->carrySide, f_->yaw.current, f_->pitch.current, f_->reach,
                             f_->reachSpeed, 0};
  }
  void SetFlag(uint32_t flag, bool on) {
    if (on) f_->flags |= flag;
    else f_->flags &= ~flag;
  }
};

TEST_F(Obstacles, WithCollideClearTheReachIsTheWantedReach) {
  Settle();
  ASSERT_TRUE(WallAcross(2.0f));
  SetFlag(CAM_FOLLOW_COLLIDE, false);
  CameraObstacleFit fit = Fit();
  fit.reach = 2.0f;
  EXPECT_EQ(CAM_FitArm(&fit), 1);
  EXPECT_EQ(fit.reach, f_->wantedReach);
  EXPECT_EQ(fit.yaw, f_->yaw.current);
  EXPECT_EQ(fit.pitch, f_->pitch.current);
  EXPECT_EQ(fit.hitNear, 0);
}

// Mended: a point on the pivot leaves the angles as they were; an arm of no reach still has a unit
// direction, and the near clearance leaves a record whose arm has no length untouched.
TEST_F(Obstacles, DegenerateArmsLeaveTheAnglesAndTheFitUnchanged) {
  Settle();
  const VEC3 P = Pivot();
  float yaw = 0.25f, pitch = -0.5f;
  CAM_ArmAnglesToward(&P, &f_->frame, &P, &yaw, &pitch, 5.0f, 0.84f);
  EXPECT_EQ(yaw, 0.25f);
  EXPECT_EQ(pitch, -0.5f);
  VEC3 X, n;
  CAM_ArmPointAtReach(&X, &n, &P, f_->yaw.current, f_->pitch.current, 0.0f);
  EXPECT_NEAR(V3LenSq(n), 1.0f, 1e-5f);
  ASSERT_TRUE(WallAcross(0.5f));
  f_->tuning.minReach = 0.0f;
  f_->tuning.nearScaleMin = f_->tuning.clearRadius;  // equal radii at every reach
  CameraObstacleFit fit = Fit();
  fit.reach = 0.0f;
  CAM_ClearNearCamera(&fit, &P);
  EXPECT_EQ(fit.reach, 0.0f);
  EXPECT_EQ(fit.hitNear, 0);
  fit.reach = 3.0f;
  CAM_FitArm(&fit);
  for (float v : {fit.yaw, fit.pitch, fit.reach, fit.carryUp, fit.carrySide}) EXPECT_TRUE(std::isfinite(v));
}

// A wall just in front of the camera: the near clearance pulls in by at most 0.75 a call (1.0 when
// the escape is not free or the camera recentres), and never below the least reach.
TEST_F(Obstacles, NearClearancePullsInByAtMostItsStepAndNeverBelowTheLeastReach) {
  Settle();
  const float wanted = f_->wantedReach;
  ASSERT_TRUE(WallAcross(wanted - 0.2f));
  struct Case {
    bool free, recentre;
    float step;
  };
  for (Case c : {Case{true, false, 0.75f}, Case{false, false, 1.0f}, Case{true, true, 1.0f}}) {
    SetFlag(CAM_FOLLOW_FREE_AVOID, c.free);
    SetFlag(CAM_FOLLOW_RECENTRE, c.recentre);
    CameraObstacleFit fit = Fit();
    fit.reach = wanted;
    const VEC3 P = Pivot();
    CAM_ClearNearCamera(&fit, &P);
    EXPECT_EQ(fit.hitNear, 1);
    EXPECT_NEAR(wanted - fit.reach, c.step, 1e-3f) << c.free << c.recentre;
  }
  // A wall close to the pivot, an arm already short: repeated calls stop at the least reach, 1.2.
  ASSERT_TRUE(WallAcross(1.6f));
  CameraObstacleFit fit = Fit();
  fit.reach = 2.0f;
  const VEC3 P = Pivot();
  float last = fit.reach;
  for (int i = 0; i < 10; ++i) {
    CAM_ClearNearCamera(&fit, &P);
    EXPECT_LE(last - fit.reach, 1.0f + 1e-4f);
    EXPECT_GE(fit.reach, 1.2f - 1e-5f);
    last = fit.reach;
  }
  EXPECT_NEAR(fit.reach, 1.2f, 1e-4f);
}

// The line test cuts the arm back to the clear length less its margin, by at most reachDropMax a
// pass (50 by default), never below 1.2.
TEST_F(Obstacles, LineTestCutsByAtMostTheDropLimitAndNeverBelowTheLeastReach) {
  Settle();
  const float wanted = f_->wantedReach;
  struct Case {
    float wall, dropMax, reach;
  };
  // Clear length: the hit along the line less 0.9 x clearRadius and 0.1.
  const float clear = 2.5f - 0.765f - 0.1f;
  for (Case c : {Case{2.5f, 50.0f, clear}, Case{2.5f, 1.0f, wanted - 1.0f}, Case{1.4f, 50.0f, 1.2f}}) {
    ASSERT_TRUE(WallAcross(c.wall));
    f_->tuning.reachDropMax = c.dropMax;
    SetFlag(CAM_FOLLOW_SWEEP_ARM, false);
    CameraObstacleFit fit = Fit();
    fit.reach = wanted;
    CAM_FitArm(&fit);
    EXPECT_EQ(fit.hitNear, 1);
    EXPECT_EQ(fit.reachSpeed, 0.0f);
    EXPECT_NEAR(fit.reach, c.reach, 2e-3f) << c.wall << " " << c.dropMax;
  }
}

TEST_F(Obstacles, ClearancesKeepTheirMargins) {
  colw::Mesh m;
  m.AddQuad({-20, -20, 3}, {20, -20, 3}, {20, 20, 3}, {-20, 20, 3}, colw::SurfaceId("Ground"));
  m.AddQuad({-20, -20, 3}, {-20, 20, 3}, {20, 20, 3}, {20, -20, 3}, colw::SurfaceId("Ground"));
  ASSERT_TRUE(camtest::SetWorldMesh(m));
  const VEC3 o{0, 0, 0}, z{0, 0, 1};
  EXPECT_NEAR(CAM_LineClearance(&o, &z, 5.0f, 0.0f, 0.0f), 2.9f, 1e-4f);
  EXPECT_NEAR(CAM_LineClearance(&o, &z, 5.0f, 1.0f, 0.5f), 3.0f - 0.5f - 0.1f, 1e-4f);
  EXPECT_EQ(CAM_LineClearance(&o, &z, 2.0f, 0.0f, 0.0f), 2.0f) << "short of the wall";
  EXPECT_NEAR(CAM_LineClearance(&o, &z, 2.0f, 0.0f, 1.5f), 3.0f - 1.5f - 0.1f, 1e-4f) << "reaching past the end";
  // A sphere of 0.5 touches the wall 2.5 along.
  EXPECT_NEAR(CAM_ConeClearance(&o, &z, 5.0f, 0.0f, 0.5f, 0.5f), 2.4f, 2e-3f);
  EXPECT_NEAR(CAM_ConeClearance(&o, &z, 2.53f, 0.0f, 0.5f, 0.5f), 2.4f, 2e-3f);
  EXPECT_EQ(CAM_ConeClearance(&o, &z, 2.505f, 0.0f, 0.5f, 0.5f), 2.505f) << "within 0.01 of the end: clear";
  EXPECT_EQ(CAM_ConeClearance(&o, &z, 2.0f, 0.0f, 0.5f, 0.5f), 2.0f);
}

TEST_F(Obstacles, TheEscapeDirectionOpposesTheLargerMoveAndIsVerticalWithoutFreeAvoid) {
  Settle();
  struct Case {
    bool free, recentre, turn;
    VEC3 want;
  };
  const Case cases[] = {
      {true, false, false, {-0.6f, -0.8f, 0}},
      {false, false, false, {0, -0.8f, 0}},
      {true, true, false, {0, -0.8f, 0}},
      {true, false, true, {0, 0, 0}},  // the turn, larger: against the camera's movement
  };
  for (const Case& c : cases) {
    SetFlag(CAM_FOLLOW_FREE_AVOID, c.free);
    SetFlag(CAM_FOLLOW_RECENTRE, c.recentre);
    f_->previousTarget = V3Sub(f_->targetPoint, VEC3{0.6f, 0.8f, 0});
    f_->targetOffset = VEC3{};
    const float yaw = f_->yaw.current;
    VEC3 A, B, n;
    const VEC3 P = Pivot();
    CAM_ArmPointAtReach(&A, &n, &P, yaw, f_->pitch.current, f_->reach);
    CAM_ArmPointAtReach(&B, &n, &P, yaw - 1.0f, f_->pitch.current, f_->reach);
    const VEC3 want = c.turn ? V3Normalized(V3Sub(B, A)) : c.want;
    EXPECT_EQ(CAM_FollowAvoidObstacles(c.turn ? yaw - 1.0f : yaw), 1);
    EXPECT_NEAR(f_->escapeDir.x, want.x, 1e-4f) << c.free << c.recentre << c.turn;
    EXPECT_NEAR(f_->escapeDir.y, want.y, 1e-4f) << c.free << c.recentre << c.turn;
    EXPECT_NEAR(f_->escapeDir.z, want.z, 1e-4f) << c.free << c.recentre << c.turn;
    f_->yaw.current = yaw;
  }
}

// A pole beside the arm: the sweep re-aims the yaw; the stage damps the correction by the speed
// of the previous ones, which decays by 0.8.
TEST_F(Obstacles, YawAndPitchCorrectionsAreDampedByTheirSpeeds) {
  Settle();
  ASSERT_TRUE(PoleBesideArm(2.5f, 0.35f, 0.15f, -0.3f, 0.2f));
  f_->previousTarget = f_->targetPoint;
  const FollowCamera saved = *f_;
  CAM_FollowAvoidObstacles(f_->yaw.current);
  const float e = follow::Wrap(f_->yaw.current - saved.yaw.current);
  const float ep = f_->pitch.current - saved.pitch.current;
  ASSERT_GT(std::fabs(e), 1e-3f) << "the sweep turns the arm";
  EXPECT_NEAR(f_->avoidYawSpeed, 0.8f * e, 1e-6f);
  EXPECT_NEAR(f_->avoidPitchSpeed, 0.8f * ep, 1e-6f);
  struct Case {
    float speed;  // as a share of the correction
    float kept;   // the share of the correction applied
    float next;   // the next speed as a share
  };
  for (Case k : {Case{-0.5f, 0.5f, 0.0f}, Case{-2.0f, 0.0f, -1.6f}, Case{0.5f, 1.0f, 1.2f}}) {
    *f_ = saved;
    f_->avoidYawSpeed = k.speed * e;
    CAM_FollowAvoidObstacles(f_->yaw.current);
    EXPECT_NEAR(follow::Wrap(f_->yaw.current - saved.yaw.current), k.kept * e, 1e-5f) << k.speed;
    EXPECT_NEAR(f_->avoidYawSpeed, k.next * e, 1e-5f) << k.speed;
  }
}

// A teleport of 100 units into a spot with a wall close in front of the camera: the fitted camera
// moves at most 50 units in the frame.
TEST_F(Obstacles, TheFittedCameraMovesAtMostFiftyUnitsAFrame) {
  for (int i = 0; i < 40; ++i) Frame(0, [] { CAM_SetFollowDistance(5, CAM_SPRING_SNAP, 80.0f, 0.0f); });
  ASSERT_GT(f_->wantedReach, 79.0f);
  ASSERT_NEAR(f_->reach, f_->wantedReach, 1e-3f);
  f_->targetPoint = V3Add(f_->targetPoint, VEC3{100, 0, 0});
  ASSERT_TRUE(WallAcross(5.0f));
  VEC3 before, after, n;
  const VEC3 P = Pivot();
  CAM_ArmPointAtReach(&before, &n, &P, f_->yaw.current, f_->pitch.current, f_->reach);
  CAM_FollowAvoidObstacles(f_->yaw.current);
  CAM_ArmPointAtReach(&after, &n, &P, f_->yaw.current, f_->pitch.current, f_->reach);
  EXPECT_NEAR(Dist(after, before), 50.0f, 1e-2f);
  EXPECT_LT(f_->reach, f_->wantedReach - 40.0f);
}

// Once the wall is gone the reach waits 15 frames, then eases out.
TEST_F(Obstacles, AfterTheWallIsGoneTheReachWaitsThenEasesOut) {
  Settle();
  ASSERT_TRUE(WallAcross(3.0f));
  Frames(5);
  const float pulled = f_->reach;
  ASSERT_LT(pulled, f_->wantedReach - 1.0f);
  camtest::ClearWorld();
  for (int i = 0; i < 14; ++i) {
    Frame();
    EXPECT_NEAR(f_->reach, pulled, 1e-4f) << i;
  }
  Frame();
  EXPECT_GT(f_->reach, pulled + 1e-3f);
}

// With snapped set the fit repeats while the sweep hits, at most 16 passes: its result is that of
// repeated single passes.
TEST_F(Obstacles, WhileSnappedTheFitRepeatsUpToSixteenPasses) {
  Settle();
  ASSERT_TRUE(PoleBesideArm(3.0f, 0.3f, 0.2f, -2.0f, 2.0f));
  SetFlag(CAM_FOLLOW_SNAPPED, false);
  std::vector<CameraObstacleFit> single{Fit()};
  for (int i = 0; i < 20; ++i) {
    CameraObstacleFit fit = single.back();
    CAM_FitArm(&fit);
    single.push_back(fit);
  }
  SetFlag(CAM_FOLLOW_SNAPPED, true);
  CameraObstacleFit snapped = Fit();
  CAM_FitArm(&snapped);
  int passes = -1;
  for (int i = 1; i <= 16 && passes < 0; ++i)
    if (single[i].yaw == snapped.yaw && single[i].pitch == snapped.pitch && single[i].reach == snapped.reach &&
        single[i].carrySide == snapped.carrySide)
      passes = i;
  EXPECT_GT(passes, 1) << "more than one pass";
  EXPECT_LE(passes, 16);
}

// Holding R toward a wall beside the camera: the camera stops at the wall instead of passing or
// shaking.
TEST_F(Obstacles, TurningIntoAWallStopsAtIt) {
  Settle();
  // The button that turns the camera toward -x, found in the open.
  uint32_t button = 0;
  for (uint32_t b : {0x200u, 0x100u}) {
    const FollowCamera saved = *f_;
    Frames(5, b);
    const bool towardMinusX = Position().x < saved.camera.m[12] - 0.01f;
    *f_ = saved;
    if (towardMinusX) button = b;
  }
  ASSERT_NE(button, 0u);
  colw::Mesh m;
  // A wall at x = -0.6 facing +x, right beside the hero: no arm fits past it.
  m.AddQuad({-0.6f, -10, -20}, {-0.6f, -10, 20}, {-0.6f, 10, 20}, {-0.6f, 10, -20}, colw::SurfaceId("Ground"));
  m.AddQuad({-0.6f, -10, -20}, {-0.6f, 10, -20}, {-0.6f, 10, 20}, {-0.6f, -10, 20}, colw::SurfaceId("Ground"));
  ASSERT_TRUE(camtest::SetWorldMesh(m));
  std::vector<float> yaws;
  for (int i = 0; i < 90; ++i) {
    Frame(button);
    const VEC3 cam = Position();
    EXPECT_GT(cam.x, -0.6f) << "frame " << i;
    yaws.push_back(f_->yaw.current);
  }
  // Settled at the wall: over the last 20 frames the yaw barely moves.
  float spread = 0;
  for (size_t i = 70; i < 90; ++i) spread = std::fmax(spread, std::fabs(follow::Wrap(yaws[i] - yaws[69])));
  EXPECT_LT(spread, 0.05f);
}

// The target walks round the outside corner of a box with the camera following: no camera
// position lies inside the box and the pivot-to-camera segment never crosses it.
TEST_F(Obstacles, RoundTheOutsideCornerOfABoxTheArmStaysOut) {
  const VEC3 lo{0, 0, 0}, hi{4, 3, 4};
  colw::Mesh m;
  m.AddBox({lo.x, lo.y, lo.z}, {hi.x, hi.y, hi.z}, colw::SurfaceId("Ground"));
  m.AddQuad({-30, 0, -30}, {-30, 0, 30}, {30, 0, 30}, {30, 0, -30}, colw::SurfaceId("Ground"));
  ASSERT_TRUE(camtest::SetWorldMesh(m));
  // Along the box's -x side toward -z, round the corner at (0, 0) and along its -z side toward +x.
  target_ = VEC3{-1, 0, 3};
  facing_ = VEC3{0, 0, -1};
  Frames(20);
  auto segmentCrosses = [&](const VEC3& a, const VEC3& b) {
    // Slabs of the box shrunk by 0.01.
    float t0 = 0, t1 = 1;
    const float A[3] = {a.x, a.y, a.z}, B[3] = {b.x, b.y, b.z};
    const float L[3] = {lo.x + 0.01f, lo.y + 0.01f, lo.z + 0.01f}, H[3] = {hi.x - 0.01f, hi.y - 0.01f, hi.z - 0.01f};
    for (int i = 0; i < 3; ++i) {
      const float d = B[i] - A[i];
      if (std::fabs(d) < 1e-9f) {
        if (A[i] < L[i] || A[i] > H[i]) return false;
        continue;
      }
      float ta = (L[i] - A[i]) / d, tb = (H[i] - A[i]) / d;
      if (ta > tb) std::swap(ta, tb);
      t0 = std::fmax(t0, ta);
      t1 = std::fmin(t1, tb);
      if (t0 > t1) return false;
    }
    return true;
  };
  for (int i = 0; i < 90; ++i) {
    if (i < 40) {
      target_.z -= 0.1f;  // to z = -1
    } else if (i < 50) {
      const float a = float(i - 40) / 10.0f * kPi / 2;  // the turn
      facing_ = VEC3{std::sin(a), 0, -std::cos(a)};
    } else {
      facing_ = VEC3{1, 0, 0};
      target_.x += 0.1f;  // to x = 3
    }
    Frame();
    const VEC3 cam = Position();
    const bool inside = cam.x > lo.x && cam.x < hi.x && cam.y > lo.y && cam.y < hi.y && cam.z > lo.z && cam.z < hi.z;
    EXPECT_FALSE(inside) << "frame " << i << " camera " << cam.x << " " << cam.y << " " << cam.z;
    const VEC3 pivot{target_.x, target_.y + 0.3f, target_.z};
    EXPECT_FALSE(segmentCrosses(pivot, cam)) << "frame " << i << " camera " << cam.x << " " << cam.y << " " << cam.z;
  }
}

}  // namespace
