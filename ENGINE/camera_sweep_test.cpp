// test-labels: camsweep
#include "ENGINE/camera_sweep.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "ENGINE/camera_test_world.h"
#include "ENGINE/coll_test_world.h"

namespace {

::testing::AssertionResult Near(const VEC3& a, const VEC3& b, float eps = 1e-4f) {
  if (std::fabs(a.x - b.x) <= eps && std::fabs(a.y - b.y) <= eps && std::fabs(a.z - b.z) <= eps)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ") vs (" << b.x << ", " << b.y
                                       << ", " << b.z << ")";
}

float Dist(const VEC3& a, const VEC3& b) { return std::sqrt(V3LenSq(V3Sub(a, b))); }

const MATRIX3 kIdentity = {{1, 0, 0, 0, 1, 0, 0, 0, 1}};

// ---- Polygon helpers ----------------------------------------------------------------------------

TEST(CameraSweepPolygon, ClipKeepsTheSlabWithBothCrossingsInEdgeOrder) {
  const VEC3 tri[3] = {{0, 0, -1}, {1, 0, 3}, {0, 1, 1}};
  VEC3 out[6];
  ASSERT_EQ(CAM_ClipPolygonDepth(out, tri, 3, 0.0f, 2.0f), 5);
  const VEC3 want[5] = {{0, 0.5f, 0}, {0.25f, 0, 0}, {0.75f, 0, 2}, {0.5f, 0.5f, 2}, {0, 1, 1}};
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(Near(out[i], want[i])) << i;
  const VEC3 beyond[3] = {{0, 0, 3}, {1, 0, 4}, {0, 1, 5}};
  EXPECT_EQ(CAM_ClipPolygonDepth(out, beyond, 3, 0.0f, 2.0f), 0);
}

TEST(CameraSweepPolygon, NearestToAxisOutsideOnAnEdgeOrVertexAndInsideOnThePlane) {
  struct Case {
    std::vector<VEC3> poly;
    VEC3 normal;
    float d;
    VEC3 point;
    float dist;
  };
  const VEC3 up{0, 0, 1};
  const VEC3 slant = V3Normalized(VEC3{-0.5f, 0, 1});
  const Case cases[] = {
      // The axis through a flat square: the depth of its plane.
      {{{-1, -1, 2}, {1, -1, 2}, {1, 1, 2}, {-1, 1, 2}}, up, -2.0f, {0, 0, 2}, 0.0f},
      // Through a slanted square z = 2 + x / 2: the plane's depth at the axis.
      {{{-1, -1, 1.5f}, {1, -1, 2.5f}, {1, 1, 2.5f}, {-1, 1, 1.5f}}, slant, -2.0f * slant.z, {0, 0, 2}, 0.0f},
      // A plane holding the axis: the least z.
      {{{0, -1, 1}, {0, 1, 1}, {0, 1, 3}, {0, -1, 3}}, {1, 0, 0}, 0.0f, {0, 0, 1}, 0.0f},
      // Beside the axis: the foot on the near edge, z interpolated.
      {{{2, -1, 1}, {4, -1, 1}, {4, 1, 3}, {2, 1, 3}}, up, 0.0f, {2, 0, 2}, 4.0f},
      // Nearest at a vertex.
      {{{2, 2, 1}, {3, 2, 1}, {2, 3, 1}}, up, -1.0f, {2, 2, 1}, 8.0f},
  };
  for (const Case& c : cases) {
    VEC3 out;
    EXPECT_NEAR(CAM_PolygonNearestToAxis(&out, c.poly.data(), int32_t(c.poly.size()), &c.normal, c.d), c.dist, 1e-5f);
    EXPECT_TRUE(Near(out, c.point)) << c.dist;
  }
}

TEST(CameraSweepPolygon, ClosestUndoesTheTaperAndRefusesBeyondTheRadius) {
  // A square at z 5 beside the axis; a taper 1 + z / 10 shrinks it by 2/3 toward the axis.
  const VEC3 sq[4] = {{2, -1, 5}, {4, -1, 5}, {4, 1, 5}, {2, 1, 5}};
  const VEC3 n{0, 0, 1};
  VEC3 scratch[8], out;
  float dist = 0;
  ASSERT_EQ(CAM_ClipPolygonClosest(&dist, &out, scratch, sq, 4, &n, -5.0f, 10.0f, 2.0f, 10.0f, 0.1f), 1);
  EXPECT_NEAR(dist, 16.0f / 9.0f, 1e-4f);
  EXPECT_TRUE(Near(out, VEC3{2, 0, 5}));
  EXPECT_EQ(CAM_ClipPolygonClosest(&dist, &out, scratch, sq, 4, &n, -5.0f, 10.0f, 1.5f, 10.0f, 0.1f), 0);
  EXPECT_EQ(CAM_ClipPolygonClosest(&dist, &out, scratch, sq, 4, &n, -5.0f, 4.0f, 20.0f, 10.0f, 0.1f), 0)
      << "beyond the far end";
}

// ---- Cone tests ---------------------------------------------------------------------------------

TEST(CameraSweepCone, TrianglesAndBoxesOnTheAxisGiveOffAxisZeroAndThePlaneDepth) {
  // Plane z = 2 + x / 2 + y / 4 over a triangle round the axis.
  CameraSweepTriangle tri{{{-1, -1, 1.25f}, {1, -1, 2.25f}, {0, 2, 2.5f}}, {}};
  float off = 7;
  VEC3 point, normal;
  ASSERT_EQ(CAM_ConeVsTriangle(&off, &point, &normal, &tri, &kIdentity, 0, 5.0f, 0.7225f, 0.85f, -1e30f, 0.0f), 1);
  EXPECT_EQ(off, 0.0f);
  EXPECT_TRUE(Near(point, VEC3{0, 0, 2}));
  // The same corners handed in the frame already.
  CameraSweepTriangle framed{{}, {{-1, -1, 1.25f}, {1, -1, 2.25f}, {0, 2, 2.5f}}};
  ASSERT_EQ(CAM_ConeVsTriangle(&off, &point, &normal, &framed, &kIdentity, 1, 5.0f, 0.7225f, 0.85f, -1e30f, 0.0f), 1);
  EXPECT_TRUE(Near(point, VEC3{0, 0, 2}));

  CameraSweepBox box{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {0, 0, 3}, {0.5f, 0.5f, 0.5f}};
  ASSERT_EQ(CAM_ConeVsBox(&off, &point, &normal, &box, &kIdentity, 0, 5.0f, 0.7225f, 0.85f, -1e30f, 0.0f), 1);
  EXPECT_EQ(off, 0.0f);
  EXPECT_TRUE(Near(point, VEC3{0, 0, 2.5f}));
  box.centre = VEC3{1.2f, 0, 3};  // beside the axis: the near edge of the face toward the camera
  ASSERT_EQ(CAM_ConeVsBox(&off, &point, &normal, &box, &kIdentity, 0, 5.0f, 0.7225f, 0.85f, -1e30f, 0.0f), 1);
  EXPECT_NEAR(off, 0.49f, 1e-4f);
  EXPECT_TRUE(Near(point, VEC3{0.7f, 0, 2.5f}));
  box.centre = VEC3{2.0f, 0, 3};
  EXPECT_EQ(CAM_ConeVsBox(&off, &point, &normal, &box, &kIdentity, 0, 5.0f, 0.7225f, 0.85f, -1e30f, 0.0f), 0);
}

TEST(CameraSweepCone, SphereOnTheAxisGivesZeroTouchedByTheTaperOne) {
  struct Case {
    VEC3 centre;
    float radius;
    int32_t hit;
    float off;
    VEC3 point;
  };
  const Case cases[] = {
      {{0, 0, 3}, 0.5f, 1, 0.0f, {0, 0, 2.5f}},   // met by the axis: its entry point
      {{1.2f, 0, 3}, 0.5f, 1, 1.0f, {0.7f, 0, 3}},  // only the cone's side reaches it
      {{2.0f, 0, 3}, 0.5f, 0, 0, {}},
      {{0, 0, 7}, 0.5f, 0, 0, {}},  // on the axis line but beyond the length
  };
  for (const Case& c : cases) {
    const CameraSweepSphere s{c.centre, c.radius};
    float off = 7;
    VEC3 point{}, normal{};
    // A cylinder of radius 0.85 (equal radii: apexDistInv 0).
    ASSERT_EQ(CAM_ConeVsSphere(&off, &point, &normal, &s, &kIdentity, 0, 5.0f, 0.7225f, 0.85f, 1e30f, 0.0f), c.hit)
        << c.centre.x;
    if (!c.hit) continue;
    EXPECT_EQ(off, c.off);
    EXPECT_TRUE(Near(point, c.point));
  }
}

// ---- Swing constructions ------------------------------------------------------------------------

TEST(CameraSweepSwing, ToContactOnTheReferenceSideOrTheHintsAndNoneWithoutSolution) {
  // A 3-4-5 triangle in the plane z = 0: 4 from the contact (3, 0, 0), 5 from the centre.
  const VEC3 M{3, 0, 0}, D{0, 0, 1}, hintDown{0, -1, 0}, hintUp{0, 1, 0};
  struct Case {
    VEC3 centre, reference, hint;
    VEC3 want;
  };
  const Case cases[] = {
      {{0, 0, 0}, {0, 2, 0}, hintDown, {3, 4, 0}},
      {{0, 0, 0}, {0, -1, 0}, hintUp, {3, -4, 0}},
      {{0, 0, 0}, {1, 0, 0}, hintDown, {3, -4, 0}},  // the reference on the line: the hint decides
      {{0, 0, 7}, {1, 0.005f, 0}, hintUp, {3, 4, 0}},  // the centre's projection counts
  };
  for (const Case& c : cases) {
    VEC3 out;
    ASSERT_EQ(CAM_SwingToContact(&out, &c.centre, &c.reference, &M, &D, &c.hint, 4.0f, 5.0f), 1);
    EXPECT_TRUE(Near(out, c.want)) << c.want.y;
  }
  VEC3 out{9, 9, 9};
  const VEC3 A{0, 0, 0}, B{0, 1, 0};
  EXPECT_EQ(CAM_SwingToContact(&out, &A, &B, &M, &D, &hintUp, 1.0f, 5.0f), 0) << "circles apart";
  EXPECT_EQ(CAM_SwingToContact(&out, &M, &B, &M, &D, &hintUp, 1.0f, 5.0f), 0) << "contact on the centre";
  EXPECT_TRUE(Near(out, VEC3{9, 9, 9}));
}

TEST(CameraSweepSwing, ToPlaneTouchesTheSphereOnTheCircleAndNoneWithoutSolution) {
  // The circle of radius 5 round (0, 0, 5) in y = 0; a sphere of 0.85 on the plane z = -0.3.
  const VEC3 M{0, 0, 5}, N{0, 0, 1}, D{0, -1, 0};
  VEC3 out;
  ASSERT_EQ(CAM_SwingToPlane(&out, &M, &N, &D, -0.3f, 0.85f, 5.0f), 1);
  EXPECT_TRUE(Near(out, VEC3{-std::sqrt(25.0f - 4.45f * 4.45f), 0, 0.55f}));
  EXPECT_EQ(CAM_SwingToPlane(&out, &M, &N, &D, -20.0f, 0.85f, 5.0f), 0) << "the plane beyond the circle";
  const VEC3 along{0, 0, 1};
  EXPECT_EQ(CAM_SwingToPlane(&out, &M, &N, &along, -0.3f, 0.85f, 5.0f), 0) << "circle normal along the centre";
  const VEC3 flat{0, 1, 0};
  EXPECT_EQ(CAM_SwingToPlane(&out, &M, &flat, &D, -0.3f, 0.85f, 5.0f), 0) << "plane parallel to the circle";
}

TEST(CameraSweepSwing, TriangleSwingNormalFallsBackThroughThePlaneToTheLast) {
  const CameraSweepTriangle tri{{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {}};  // normal +z
  const VEC3 first{1, 0, 0}, last{0, 1, 0};
  VEC3 out;
  VEC3 v{0, 0, 2};
  ASSERT_EQ(CAM_TriangleSwingNormal(&out, &tri, &v, &first, &last), 1);
  EXPECT_TRUE(Near(out, VEC3{0, 1, 0}));
  v = VEC3{1, 0, 0};  // along first: the plane normal
  ASSERT_EQ(CAM_TriangleSwingNormal(&out, &tri, &v, &first, &last), 1);
  EXPECT_TRUE(Near(out, VEC3{0, -1, 0}));
  const CameraSweepTriangle flatTri{{{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, {}};
  ASSERT_EQ(CAM_TriangleSwingNormal(&out, &flatTri, &v, &first, &last), 1);
  EXPECT_TRUE(Near(out, VEC3{0, 0, 1}));
  EXPECT_EQ(CAM_TriangleSwingNormal(&out, &flatTri, &v, &first, &first), 0);
}

// ---- Obstacle tests -----------------------------------------------------------------------------

// The arm from the pivot (0, 0, 5) to the camera at the origin: armDir +z, the sweep frame the
// identity, length 5, radii 0.3 at the start and 0.85 at the camera.
class ArmSweep : public ::testing::Test {
 protected:
  void SetUp() override {
    r_.pivot = VEC3{0, 0, 5};
    r_.armStart = VEC3{0, 0, 5};
    r_.armEnd = VEC3{0, 0, 0};
    r_.startRadius = 0.3f;
    r_.endRadius = 0.85f;
    r_.upAxis = VEC3{0, 1, 0};
    r_.sideAxis = VEC3{-1, 0, 0};
    r_.carryUpMin = -0.5f;
    r_.carryUpMax = 0.2f;
    r_.carrySideMax = 0.2f;
    r_.escapeDir = VEC3{1, 0, 0};
    Begin();
  }
  void Begin() { ASSERT_EQ(CAM_SweepBegin(&s_, &r_), 1); }
  // A triangle with its sweep-frame copies (the frame is the identity).
  static CameraSweepTriangle Tri(VEC3 a, VEC3 b, VEC3 c) { return {{a, b, c}, {a, b, c}}; }
  // A small triangle round the axis at depth z.
  static CameraSweepTriangle AxisTriangle(float z) { return Tri({-0.2f, -0.2f, z}, {0.2f, -0.2f, z}, {0, 0.3f, z}); }

  CameraSweepRequest r_{};
  CameraSweep s_{};
};

TEST_F(ArmSweep, SetUpLaysTheBoxAroundThePresentStart) {
  r_.armStart = VEC3{0, -0.3f, 5};  // carried 0.3 down
  Begin();
  EXPECT_EQ(s_.armLength, std::sqrt(25.0f + 0.09f));
  EXPECT_EQ(s_.fallbackMove, -1.0f);
  EXPECT_EQ(s_.bestScore, 1e30f);
  EXPECT_EQ(s_.bestReach, 1e30f);
  EXPECT_NEAR(s_.apex, -0.85f / 0.55f, 1e-6f);
  // y round a start 3 above or below the camera: the start's radius 0.3, the carry range -0.5 to
  // 0.2 along the up axis (swapped ends when it points down).
  struct Case {
    float startY, upY;
    float minY, maxY;
  };
  for (Case c : {Case{3, 1, -0.85f, 3.5f}, Case{-3, 1, -3.8f, 0.85f}, Case{3, -1, -0.85f, 3.8f},
                 Case{-3, -1, -3.5f, 0.85f}}) {
    r_.armStart = VEC3{0, c.startY, 5};
    r_.upAxis = VEC3{0, c.upY, 0};
    Begin();
    EXPECT_NEAR(s_.boxMin.y, c.minY, 1e-5f) << c.startY << " " << c.upY;
    EXPECT_NEAR(s_.boxMax.y, c.maxY, 1e-5f) << c.startY << " " << c.upY;
    // x: the side range +-0.2 round the start within the camera's radius; z the arm's ends.
    EXPECT_NEAR(s_.boxMin.x, -0.85f, 1e-5f);
    EXPECT_NEAR(s_.boxMax.z, 5.3f, 1e-5f);
  }
  r_.sideAxis = VEC3{0, 0, 1};
  r_.carrySideMax = 2.0f;
  Begin();
  EXPECT_NEAR(s_.boxMax.z, 7.3f, 1e-5f) << "the side range along z";
}

// Mended: equal radii (nearScaleMin = clearRadius at full reach) sweep the cylinder they tend to.
TEST_F(ArmSweep, EqualRadiiSweepACylinder) {
  r_.startRadius = r_.endRadius = 0.85f;
  Begin();
  EXPECT_EQ(s_.apexDistInv, 0.0f);
  EXPECT_EQ(s_.apexInv, 0.0f);
  const CameraSweepSphere side{{1.2f, 0, 4.5f}, 0.5f};  // reached by a cylinder, not by the old taper
  CAM_SweepArmVsSphere(&s_, &r_, &side);
  const CameraSweepTriangle tri = AxisTriangle(2.0f);
  CAM_SweepArmVsTriangle(&s_, &r_, &tri);
  EXPECT_EQ(s_.bestScore, 0.0f);
  for (float v : {s_.endShift.x, s_.endShift.y, s_.endShift.z, s_.fallbackStart.x}) EXPECT_TRUE(std::isfinite(v));
}

TEST_F(ArmSweep, BehindTheCameraTurnsTheArmAboutItsStartToTheTangentPlane) {
  struct Case {
    const char* what;
    float depth;  // of the obstacle's near point behind the camera
  };
  for (Case c : {Case{"wall", 0.3f}, Case{"sphere", 0.2f}}) {
    Begin();
    if (c.what[0] == 'w') {
      const CameraSweepTriangle wall = Tri({-10, -10, -0.3f}, {10, -10, -0.3f}, {0, 10, -0.3f});
      CAM_SweepArmVsTriangle(&s_, &r_, &wall);
    } else {
      const CameraSweepSphere ball{{0, 0, -1.0f}, 0.8f};
      CAM_SweepArmVsSphere(&s_, &r_, &ball);
    }
    ASSERT_LT(s_.bestScore, 1e30f) << c.what;
    EXPECT_NEAR(s_.bestScore, c.depth / 0.85f, 1e-5f) << c.what;
    EXPECT_TRUE(Near(s_.hitOffset, VEC3{0, 0, -c.depth})) << c.what;
    EXPECT_TRUE(Near(s_.newArmStart, r_.armStart)) << c.what;
    EXPECT_NEAR(Dist(s_.endShift, s_.armDelta), 5.0f, 1e-4f) << "the arm keeps its length";
    EXPECT_NEAR(s_.endShift.z + c.depth, 0.85f, 1e-4f) << "the camera sphere touches the tangent plane";
  }
}

TEST_F(ArmSweep, OnTheAxisTheStartStaysAndOnlyTheEndSwings) {
  for (int kind = 0; kind < 2; ++kind) {
    Begin();
    VEC3 k;
    if (kind == 0) {
      const CameraSweepTriangle tri = AxisTriangle(2.0f);
      CAM_SweepArmVsTriangle(&s_, &r_, &tri);
      k = VEC3{0, 0, 2};
    } else {
      const CameraSweepSphere ball{{0, 0, 2.5f}, 0.3f};
      CAM_SweepArmVsSphere(&s_, &r_, &ball);
      k = VEC3{0, 0, 2.2f};
    }
    ASSERT_EQ(s_.bestScore, 0.0f) << kind;
    EXPECT_NEAR(s_.bestReach, 5.0f - k.z, 1e-5f);
    EXPECT_TRUE(Near(s_.newArmStart, r_.armStart));
    EXPECT_EQ(s_.newCarryUp, 0.0f);
    EXPECT_EQ(s_.newCarrySide, 0.0f);
    EXPECT_NEAR(Dist(s_.endShift, s_.armDelta), 5.0f, 1e-4f) << "the arm keeps its length";
    EXPECT_GT(s_.endShift.x, 0.1f) << "toward the escape direction";
    // The swung arm's point level with the contact's reach lies the cone's radius from it.
    const float w = s_.bestReach;
    const VEC3 at = V3MulAdd(s_.armDelta, V3Sub(s_.endShift, s_.armDelta), w / 5.0f);
    EXPECT_NEAR(Dist(at, k), 0.85f + (0.3f - 0.85f) * k.z / 5.0f, 1e-4f);
  }
}

TEST_F(ArmSweep, AContactNearerTheStartThanItsRadiusGivesNothing) {
  const CameraSweepTriangle tri = AxisTriangle(4.8f);
  CAM_SweepArmVsTriangle(&s_, &r_, &tri);
  EXPECT_EQ(s_.bestScore, 1e30f);
  EXPECT_EQ(s_.fallbackMove, -1.0f);
}

TEST_F(ArmSweep, ScoreZeroKeepsTheShorterReachAndBeatsAnyPositiveBest) {
  const CameraSweepTriangle at2 = AxisTriangle(2.0f), at3 = AxisTriangle(3.0f);
  for (bool nearFirst : {true, false}) {
    Begin();
    CAM_SweepArmVsTriangle(&s_, &r_, nearFirst ? &at2 : &at3);
    CAM_SweepArmVsTriangle(&s_, &r_, nearFirst ? &at3 : &at2);
    EXPECT_EQ(s_.bestScore, 0.0f);
    EXPECT_NEAR(s_.bestReach, 2.0f, 1e-5f) << nearFirst;
  }
  Begin();
  s_.bestScore = 0.5f;
  s_.bestReach = 0.1f;
  CAM_SweepArmVsTriangle(&s_, &r_, &at2);
  EXPECT_EQ(s_.bestScore, 0.0f);
  EXPECT_NEAR(s_.bestReach, 3.0f, 1e-5f);
  Begin();
  s_.bestScore = 0.0f;
  s_.bestReach = 1.0f;
  CAM_SweepArmVsTriangle(&s_, &r_, &at2);
  EXPECT_EQ(s_.bestReach, 1.0f) << "a longer reach at score 0 loses";
}

TEST_F(ArmSweep, ASwungStartIsClampedToTheCarryRangeAndTheSecondConeTestDecides) {
  // Beside the arm's middle, well inside the cone but off its axis: the start would move 0.5.
  const CameraSweepSphere ball{{0.6f, 0, 2.5f}, 0.3f};
  CAM_SweepArmVsSphere(&s_, &r_, &ball);
  ASSERT_LT(s_.bestScore, 1e30f) << "the clamped arm still meets it";
  EXPECT_EQ(s_.newCarrySide, 0.2f);
  EXPECT_NEAR(s_.newCarryUp, 0.0f, 1e-5f);
  EXPECT_TRUE(Near(s_.newArmStart, VEC3{-0.2f, 0, 5}));
  EXPECT_EQ(s_.fallbackCarrySide, 0.2f);
  EXPECT_GT(s_.bestScore, 0.0f);
  // With a start allowed no sideways carry the arm is swung about the start alone.
  r_.carrySideMax = 0.0f;
  Begin();
  CAM_SweepArmVsSphere(&s_, &r_, &ball);
  ASSERT_LT(s_.bestScore, 1e30f);
  EXPECT_TRUE(Near(s_.newArmStart, r_.armStart));
  EXPECT_LT(s_.endShift.x, -0.1f) << "the camera end swings away from the sphere";
}

TEST_F(ArmSweep, TheFallbackKeepsTheLargestCarryChangeAlsoFromIgnoredObstacles) {
  // Close to the start: the swung arm's contact is nearer the start than its radius, so both are
  // ignored after their carry changes were recorded.
  const CameraSweepSphere small{{0.45f, 0.05f, 4.85f}, 0.2f}, big{{0.3f, -0.1f, 4.85f}, 0.2f};
  float moves[2];
  for (int i = 0; i < 2; ++i) {
    Begin();
    CAM_SweepArmVsSphere(&s_, &r_, i ? &big : &small);
    EXPECT_EQ(s_.bestScore, 1e30f) << i;
    ASSERT_GT(s_.fallbackMove, 0.0f) << i;
    moves[i] = s_.fallbackMove;
  }
  ASSERT_NE(moves[0], moves[1]);
  const float largest = std::fmax(moves[0], moves[1]);
  for (bool smallFirst : {true, false}) {
    Begin();
    CAM_SweepArmVsSphere(&s_, &r_, smallFirst ? &small : &big);
    CAM_SweepArmVsSphere(&s_, &r_, smallFirst ? &big : &small);
    EXPECT_EQ(s_.fallbackMove, largest) << smallFirst;
    const VEC3 start = V3MulAdd(V3MulAdd(r_.pivot, r_.upAxis, s_.fallbackCarryUp), r_.sideAxis, s_.fallbackCarrySide);
    EXPECT_TRUE(Near(s_.fallbackStart, start));
  }
}

// ---- The whole sweep over the world mesh and the grids -----------------------------------------

class ArmSweepScene : public ArmSweep {
 protected:
  void TearDown() override { camtest::ClearWorld(); }
  bool SetWall(uint32_t flags) {
    colw::Surface s;
    s.name = "Wall";
    s.flags = flags;
    colw::Mesh m;
    // Facing the camera, 0.3 behind it.
    m.AddQuad({-5, -5, -0.3f}, {5, -5, -0.3f}, {5, 5, -0.3f}, {-5, 5, -0.3f}, colw::SurfaceId("Wall"));
    return camtest::SetWorldMesh(m, {}, {s});
  }
};

TEST_F(ArmSweepScene, PassThroughTrianglesNeverBlockOthersDo) {
  for (uint32_t flags : {0x10u, 0x0u}) {
    ASSERT_TRUE(SetWall(flags));
    CameraSweepRequest r = r_;
    const int32_t hit = CAM_SweepArm(&r, 0x1020, 0);
    EXPECT_EQ(hit, flags ? 0 : 1) << flags;
    if (flags) {
      EXPECT_TRUE(Near(r.armEnd, r_.armEnd, 0.0f));
      EXPECT_TRUE(Near(r.armStart, r_.armStart, 0.0f));
    } else {
      EXPECT_NEAR(r.armEnd.z, 0.55f, 1e-4f);
      EXPECT_NEAR(Dist(r.armEnd, r.armStart), 5.0f, 1e-4f);
    }
  }
}

// An object's mesh placed by its matrix (scale 2): met where the placed box stands on the arm,
// nothing where the capsule guard finds the box away from it or its faces see-through.
TEST_F(ArmSweepScene, PlacedMeshesBlockWhereTheyStand) {
  colw::Surface glass;
  glass.name = "Glass";
  glass.flags = 0x10;
  colw::Mesh far;
  far.AddQuad({90, 0, 90}, {91, 0, 90}, {91, 0, 91}, {90, 0, 91}, colw::SurfaceId("Wall"));
  ASSERT_TRUE(camtest::SetWorldMesh(far, {}, {glass, colw::Surface{"Wall"}}));
  colw::Mesh box, seeThrough;
  box.AddBox({-0.1f, -0.1f, -0.1f}, {0.1f, 0.1f, 0.1f}, colw::SurfaceId("Wall"));
  seeThrough.AddBox({-0.1f, -0.1f, -0.1f}, {0.1f, 0.1f, 0.1f}, colw::SurfaceId("Glass"));
  ColMesh* solid = camtest::LoadMesh(box);
  ColMesh* glassy = camtest::LoadMesh(seeThrough);
  ASSERT_TRUE(solid && glassy);
  struct Case {
    ColMesh* mesh;
    VEC3 at;
    bool hit;
  };
  for (Case c : {Case{solid, {0, 0, 2.5f}, true}, Case{solid, {3, 0, 2.5f}, false}, Case{glassy, {0, 0, 2.5f}, false}}) {
    MATRIX4 m{};
    m.m[0] = m.m[5] = m.m[10] = 2.0f;
    m.m[15] = 1.0f;
    m.m[12] = c.at.x;
    m.m[13] = c.at.y;
    m.m[14] = c.at.z;
    Begin();
    CAM_SweepMesh(&s_, &r_, c.mesh, &m);
    EXPECT_EQ(s_.bestScore < 1e30f, c.hit) << c.at.x;
    if (c.hit) {
      EXPECT_EQ(s_.bestScore, 0.0f) << "met by the axis";
      EXPECT_NEAR(s_.bestReach, 5.0f - 2.7f, 1e-4f) << "the shorter reach: the face toward the start";
    }
  }
}

TEST_F(ArmSweepScene, MobyCapsulesNeverBlockSpheresAndBoxesDo) {
  camtest::ClearWorld();
  struct Case {
    MobyCollPrim prim;
    int32_t hit;
  };
  const Case cases[] = {
      {colltest::World::Capsule({0, -1, 0}, 0.3f, 2.0f), 0},
      {colltest::World::Sphere({0, 0, 0}, 0.3f), 1},
      {colltest::World::Box({0, 0, 0}, {0.3f, 0.3f, 0.3f}), 1},
  };
  for (const Case& c : cases) {
    colltest::World world(4);
    MobyType* type = world.Type(1, 0);
    Moby* m = &type->instances[0];
    MobyTestWorld::Place(m, 100, 0.0f, 0.0f, 2.5f);  // on the arm's axis
    world.Shape(m, {c.prim});
    world.Build();
    CameraSweepRequest r = r_;
    EXPECT_EQ(CAM_SweepArm(&r, 0x1020, 0), c.hit) << c.prim.kind;
    if (!c.hit) {
      EXPECT_TRUE(Near(r.armEnd, r_.armEnd, 0.0f));
      EXPECT_TRUE(Near(r.armStart, r_.armStart, 0.0f));
    } else {
      EXPECT_TRUE(Near(r.armStart, r_.armStart)) << "met on the axis: the start stays";
      EXPECT_GT(Dist(r.armEnd, r_.armEnd), 0.1f);
    }
  }
}

TEST_F(ArmSweepScene, WithoutACandidateTheFallbackStartAppliesAndTheEndStays) {
  camtest::ClearWorld();
  colltest::World world(4);
  MobyType* type = world.Type(1, 0);
  Moby* m = &type->instances[0];
  MobyTestWorld::Place(m, 100, 0.45f, 0.05f, 4.85f);  // ignored after its carry change
  world.Shape(m, {colltest::World::Sphere({0, 0, 0}, 0.2f)});
  world.Build();
  CameraSweepRequest r = r_;
  r.hitOffset = VEC3{7, 7, 7};
  EXPECT_EQ(CAM_SweepArm(&r, 0x1020, 0), 0);
  EXPECT_TRUE(Near(r.armEnd, r_.armEnd, 0.0f)) << "the end never moves without a candidate";
  EXPECT_TRUE(Near(r.hitOffset, VEC3{7, 7, 7}, 0.0f));
  EXPECT_GT(Dist(r.armStart, r_.armStart), 0.01f);
  EXPECT_TRUE(Near(r.armStart, V3MulAdd(V3MulAdd(r.pivot, r.upAxis, r.carryUp), r.sideAxis, r.carrySide)));
  // Filtered out by the mask: nothing at all changes.
  CameraSweepRequest none = r_;
  EXPECT_EQ(CAM_SweepArm(&none, 0x1021, 0), 0);
  EXPECT_TRUE(Near(none.armStart, r_.armStart, 0.0f));
  EXPECT_EQ(none.carryUp, r_.carryUp);
  EXPECT_EQ(none.carrySide, r_.carrySide);
}

}  // namespace
