// test-labels: collision
// The mesh tests against a written scene whose answers are worked out by hand:
//   ground  box x, z in [-32, 32], y in [-1, 0] (top at 0)         Ground
//   crate   box [4, 8] x [0, 4] x [4, 8]                           Crate
//   ramp    x in [-8, -4], z in [0, 8], top y = z / 2              Ramp
//   stairs  x in [12, 16], step i: z in [-8 + 2i, -6 + 2i], top i+1 Stone
//   wall    box [-16, 16] x [0, 6] x [20, 20.5]                    Wall
// on a grid of 4-unit cells (16 x 2 x 16 over y in [-1, 6]).
#include "SHARED/Collision/collision.h"

#include <cmath>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "SHARED/Collision/collision_test_util.h"
#include "SHARED/geom_arcs.h"
#include "SHARED/maths_test_util.h"
#include "SHARED/matrix.h"
#include "SHARED/rotation.h"

namespace {

using namespace ctest;

constexpr float kNone = 1e30f;  // "not checked" in a table
const float kR5 = 0.4472136f, kR5x2 = 0.8944272f;  // 1/sqrt(5), 2/sqrt(5)
const VEC3 kSlope{0, kR5x2, -kR5};                   // the world ramp's normal

colw::Mesh Scene() {
  colw::Mesh m;
  m.AddBox({-32, -1, -32}, {32, 0, 32}, Id(kGround));
  m.AddBox({4, 0, 4}, {8, 4, 8}, Id(kCrate));
  m.AddRamp({-8, 0, 0}, {-4, 4, 8}, Id(kRamp));
  m.AddStairs({12, 0, -8}, 4, 4, 1, 2, Id(kStone));
  m.AddBox({-16, 0, 20}, {16, 6, 20.5f}, Id(kWall));
  return m;
}

void ExpectVec(const VEC3& got, const VEC3& want, float tol, const char* what) {
  if (want.x == kNone) return;
  EXPECT_NEAR(got.x, want.x, tol) << what;
  EXPECT_NEAR(got.y, want.y, tol) << what;
  EXPECT_NEAR(got.z, want.z, tol) << what;
}

class SceneTest : public PoolTest {
 protected:
  void SetUp() override {
    PoolTest::SetUp();
    InitSurfaces(SceneSurfaces());
    mesh_ = Load(WriteMesh(Scene(), 4.0f));
    ASSERT_NE(mesh_, nullptr);
    COL_SetWorldMesh(mesh_);
  }
  // The surface pair a triangle of the kind gets.
  void ExpectSurface(const uint16_t* surface, const SurfaceKind* kind, const char* what) {
    if (!kind) return;
    EXPECT_EQ(surface[0], kind->flags) << what;
    EXPECT_EQ(surface[1], TypeIndex(Id(*kind))) << what;
  }
  ColMesh* mesh_ = nullptr;
};

TEST_F(SceneTest, GroundHeight) {
  struct Case {
    const char* what;
    VEC3 p;
    float drop;  // kNone: nothing below
    const SurfaceKind* kind;
  };
  const Case cases[] = {
      {"above the bounds", {0, 10, 0}, 10, &kGround},
      {"crate top, found in the upper row", {6, 10, 6}, 6, &kCrate},
      {"on the crate's edge", {8, 5, 6}, 1, &kCrate},
      {"ramp", {-6, 10, 4}, 8, &kRamp},
      {"step 3", {14, 10, -3}, 7, &kStone},
      {"between steps 2 and 3: the higher", {14, 10, -4}, 7, &kStone},
      {"wall top", {0, 10, 20.25f}, 4, &kWall},
      {"standing on the ground", {0, 0, 0}, 0, &kGround},
      {"equal drops: the earlier triangle", {-6, 1, 4}, 1, &kGround},
      {"on the far x boundary", {32, 10, 0}, 10, &kGround},
      {"below the bounds", {0, -2, 0}, kNone, nullptr},
      {"outside in x", {33, 10, 0}, kNone, nullptr},
      {"outside in z", {0, 10, -32.5f}, kNone, nullptr},
  };
  for (const Case& c : cases) {
    float drop = -1;
    const int32_t t = COL_GetGroundHeight(&c.p, &drop);
    if (c.drop == kNone) {
      EXPECT_EQ(t, -1) << c.what;
      EXPECT_EQ(drop, -1) << c.what;
      continue;
    }
    ASSERT_GE(t, 0) << c.what;
    EXPECT_NEAR(drop, c.drop, 1e-5f) << c.what;
    ExpectSurface(&mesh_->triangles[t].flags, c.kind, c.what);
  }
}

TEST_F(SceneTest, SegmentAgainstTheWorld) {
  struct Case {
    const char* what;
    VEC3 a, b;
    float param;  // kNone: no hit
    const SurfaceKind* kind;
  };
  const Case cases[] = {
      {"down onto the ground", {0, 10, 0}, {0, -0.5f, 0}, 10 / 10.5f, &kGround},
      {"into the wall", {0, 3, 10}, {0, 3, 30}, 0.5f, &kWall},
      {"ending on the wall's face", {0, 3, 10}, {0, 3, 20}, 1, &kWall},
      {"in the ground's plane", {-20, 0, -20}, {-20, 0, -10}, kNone, nullptr},
      {"grazing the crate's top: its side's edge", {2, 4, 6}, {10, 4, 6}, 0.25f, &kCrate},
      {"from outside the bounds onto the wall's back", {0, 3, 40}, {0, 3, 0}, 0.4875f, &kWall},
      {"wholly above the bounds", {0, 10, 0}, {5, 10, 5}, kNone, nullptr},
      {"down the ramp through several cells", {-6, 10, 0}, {-6, 0, 8}, 10 / 14.0f, &kRamp},
      {"on the edge between two ground triangles", {-20, 5, -20}, {-20, -0.5f, -20}, 5 / 5.5f, &kGround},
      {"over step 1 into step 2's riser", {14, 1.5f, -12}, {14, 1.5f, 0}, 0.5f, &kStone},
  };
  for (const Case& c : cases) {
    GeomSegment s;
    GEOM_MakeSegment(&c.a, &c.b, &s);
    float param = -1;
    const int32_t t = COL_SegmentVsWorld(&s, &param);
    if (c.param == kNone) {
      EXPECT_EQ(t, -1) << c.what;
      EXPECT_EQ(param, -1) << c.what;
      continue;
    }
    ASSERT_GE(t, 0) << c.what;
    EXPECT_NEAR(param, c.param, 1e-5f) << c.what;
    ExpectSurface(&mesh_->triangles[t].flags, c.kind, c.what);
  }
}

TEST_F(SceneTest, RayAgainstTheMesh) {
  const VEC3 down{0, -1, 0}, east{1, 0, 0}, north{0, 0, 1};
  const float k = 1 / std::sqrt(164.0f);
  struct Case {
    const char* what;
    VEC3 o, d;
    float length;
    uint16_t mask;
    float t;  // kNone: no hit
    VEC3 normal;
    const SurfaceKind* kind;
  };
  const Case cases[] = {
      {"down onto the ground", {0, 10, 0}, down, 20, 0, 10, {0, 1, 0}, &kGround},
      {"reaching the ground exactly", {0, 10, 0}, down, 10, 0, 10, {0, 1, 0}, &kGround},
      {"stopping short", {0, 10, 0}, down, 9.99f, 0, kNone, {}, nullptr},
      {"into the wall", {0, 3, 10}, north, 100, 0, 10, {0, 0, -1}, &kWall},
      {"from outside the bounds", {0, 3, -50}, north, 100, 0, 70, {0, 0, -1}, &kWall},
      {"missing the bounds", {100, 3, 0}, east, 100, 0, kNone, {}, nullptr},
      {"onto the crate", {6, 10, 6}, down, 20, 0, 6, {0, 1, 0}, &kCrate},
      {"through the crate, masked", {6, 10, 6}, down, 20, kCrate.flags, 10, {0, 1, 0}, &kGround},
      {"parallel over the ground", {-20, 0.001f, -20}, east, 10, 0, kNone, {}, nullptr},
      {"grazing the crate's top", {2, 4, 6}, east, 10, 0, 2, {-1, 0, 0}, &kCrate},
      {"slanting onto the ramp", {-6, 10, 0}, {0, -10 * k, 8 * k}, 20, 0, 9.147320f, kSlope, &kRamp},
  };
  for (const Case& c : cases) {
    float t = -1;
    VEC3 n{};
    uint16_t surface[2] = {0xEEEE, 0xEEEE};
    const int hit = COL_RayVsMesh(&t, &n, surface, &c.o, &c.d, mesh_, c.mask, c.length);
    if (c.t == kNone) {
      EXPECT_EQ(hit, 0) << c.what;
      EXPECT_EQ(t, -1) << c.what;
      EXPECT_EQ(surface[0], 0xEEEE) << c.what;
      continue;
    }
    ASSERT_EQ(hit, 1) << c.what;
    EXPECT_NEAR(t, c.t, 1e-4f) << c.what;
    ExpectVec(n, c.normal, 1e-5f, c.what);
    ExpectSurface(surface, c.kind, c.what);
  }
}

TEST_F(SceneTest, DownRayThroughAColumn) {
  struct Case {
    const char* what;
    VEC3 p;
    float max, minNormalY;
    float drop;  // kNone: no hit
    const SurfaceKind* kind;
  };
  const Case cases[] = {
      {"crate top", {6, 10, 6}, 100, -2, 6, &kCrate},
      {"ramp", {-6, 10, 4}, 100, -2, 8, &kRamp},
      {"ramp too steep: the ground below it", {-6, 10, 4}, 100, 0.95f, 10, &kGround},
      {"within the maximum exactly", {6, 10, 6}, 6, -2, 6, &kCrate},
      {"beyond the maximum", {6, 10, 6}, 5.9f, -2, kNone, nullptr},
      {"column outside the grid", {-33, 10, 0}, 100, -2, kNone, nullptr},
      {"below the grid", {0, -6, 0}, 100, -2, kNone, nullptr},
  };
  for (const Case& c : cases) {
    float drop = c.max;
    VEC3 n{};
    uint16_t surface[2] = {};
    const int hit = c.minNormalY < -1 ? COL_RayDownVsMesh(&drop, &n, surface, &c.p, mesh_)
                                      : COL_RayDownVsMeshSloped(&drop, &n, surface, &c.p, mesh_, c.minNormalY);
    EXPECT_EQ(hit, c.drop != kNone) << c.what;
    if (!hit) {
      EXPECT_EQ(drop, c.max) << c.what;
      continue;
    }
    EXPECT_NEAR(drop, c.drop, 1e-5f) << c.what;
    ExpectSurface(surface, c.kind, c.what);
  }
}

// Pushing a sphere out: the world form ends 1e-5 beyond the radius, the mesh form exactly on it.
TEST_F(SceneTest, SpherePushedOut) {
  const float k = 0.70710677f;
  struct Case {
    const char* what;
    VEC3 c;
    float r;
    VEC3 moved;    // with the centre r from the last contact; kNone.x: not moved
    VEC3 dir;      // unit direction in which the world form goes 1e-5 further
    VEC3 contact;  // kNone.x: not checked
  };
  const Case cases[] = {
      {"resting in the ground", {10, 0.5f, 0}, 1, {10, 1, 0}, {0, 1, 0}, {10, 0, 0}},
      {"centre on the face: along the normal", {10, 0, 0}, 1, {10, 1, 0}, {0, 1, 0}, {10, 0, 0}},
      {"touching the crate's edge", {9, 5, 6}, 1.5f, {8 + 1.5f * k, 4 + 1.5f * k, 6}, {k, k, 0}, {8, 4, 6}},
      {"in the corner of ground and wall", {0, 0.5f, 19.5f}, 1, {0, 1, 19}, {0, 0, 0}, {kNone, 0, 0}},
      {"clear of everything", {10, 5, 0}, 1, {kNone, 0, 0}, {}, {}},
  };
  for (const Case& c : cases) {
    ColSphere s{c.c, c.r};
    VEC3 contact{-1, -1, -1};
    const int32_t t = COL_SphereVsWorld(&s, &contact);
    VEC3 centre = c.c;
    const int moved = COL_PushSphereOutOfMesh(&centre, mesh_, c.r);
    if (c.moved.x == kNone) {
      EXPECT_EQ(t, -1) << c.what;
      EXPECT_EQ(moved, 0) << c.what;
      EXPECT_EQ(contact.x, -1) << c.what;
      EXPECT_EQ(s.centre.y, c.c.y) << c.what;
      EXPECT_EQ(centre.y, c.c.y) << c.what;
      continue;
    }
    ASSERT_GE(t, 0) << c.what;
    EXPECT_EQ(moved, 1) << c.what;
    ExpectVec(centre, c.moved, 1e-5f, c.what);
    if (c.dir.x != 0 || c.dir.y != 0 || c.dir.z != 0) {
      ExpectVec(s.centre, V3MulAdd(c.moved, c.dir, 1e-5f), 2e-6f, c.what);
    } else {  // two pushes, each 1e-5 further
      ExpectVec(s.centre, c.moved, 3e-5f, c.what);
    }
    ExpectVec(contact, c.contact, 1e-5f, c.what);
  }
}

TEST_F(SceneTest, NearestContactWithinARadius) {
  struct Case {
    const char* what;
    VEC3 c;
    float r;
    uint16_t mask;
    float distance;  // kNone: none
    VEC3 contact, normal;
    const SurfaceKind* kind;
  };
  const Case cases[] = {
      {"crate top", {6, 5, 6}, 2, 0, 1, {6, 4, 6}, {0, 1, 0}, &kCrate},
      {"ramp", {-6, 3, 4}, 2, 0, kR5x2, {-6, 2.2f, 4.4f}, kSlope, &kRamp},
      {"crate masked, the ground too far", {6, 5, 6}, 2, kCrate.flags, kNone, {}, {}, nullptr},
      {"step 2's top, not the riser beyond", {14, 2.5f, -5.5f}, 1, 0, 0.5f, {14, 2, -5.5f}, {0, 1, 0}, &kStone},
      {"exactly one radius away", {10, 1, 0}, 1, 0, 1, {10, 0, 0}, {0, 1, 0}, &kGround},
      {"an edge of two faces", {9, 5, 6}, 1.5f, 0, 1.4142135f, {8, 4, 6}, {kNone, 0, 0}, &kCrate},
  };
  for (const Case& c : cases) {
    float d = -1;
    VEC3 contact{}, n{};
    uint16_t surface[2] = {};
    const int hit = COL_SphereVsMeshContacts(&d, &contact, &n, surface, &c.c, mesh_, c.mask, c.r);
    EXPECT_EQ(hit, c.distance != kNone) << c.what;
    if (!hit) {
      EXPECT_EQ(d, -1) << c.what;
      continue;
    }
    EXPECT_NEAR(d, c.distance, 1e-5f) << c.what;
    ExpectVec(contact, c.contact, 1e-5f, c.what);
    ExpectVec(n, c.normal, 1e-5f, c.what);
    ExpectSurface(surface, c.kind, c.what);
  }
  // Side contacts of the corner sphere: the ground below (-y) and the wall ahead (+z); in a frame
  // turned a quarter about y, +z becomes +x. Each slot keeps the shortest vector across calls.
  MATRIX3 frames[2];
  MTX3_Identity(&frames[0]);
  MTX3_RotationY(&frames[1], MATH_HALF_PI);
  const VEC3 centre{0, 0.5f, 19.5f};
  for (int f = 0; f < 2; f++) {
    ColSideSlot slots[6];
    for (ColSideSlot& s : slots) s = ColSideSlot{{}, 100};
    COL_SphereContactsBySide(slots, &frames[f], &centre, mesh_, 0, 1);
    const int ahead = f == 0 ? 5 : 1;
    for (int i = 0; i < 6; i++) {
      const float want = i == 2 || i == ahead ? 0.25f : 100;
      EXPECT_NEAR(slots[i].lengthSq, want, 1e-5f) << f << " " << i;
    }
    EXPECT_NEAR(slots[2].v.y, -0.5f, 1e-6f);
    EXPECT_NEAR(f == 0 ? slots[5].v.z : slots[1].v.x, 0.5f, 1e-6f);
    const VEC3 nearer{0, 0.5f, 19.8f};
    COL_SphereContactsBySide(slots, &frames[f], &nearer, mesh_, 0, 1);
    COL_SphereContactsBySide(slots, &frames[f], &centre, mesh_, 0, 1);
    EXPECT_NEAR(slots[ahead].lengthSq, 0.04f, 1e-5f);
    COL_SphereContactsBySide(slots, &frames[f], &nearer, mesh_, kWall.flags | kGround.flags, 1);
    EXPECT_NEAR(slots[2].lengthSq, 0.25f, 1e-5f);  // masked: nothing offered
  }
}

TEST_F(SceneTest, CapsuleAgainstTheMesh) {
  MATRIX4 identity{};
  identity.m[0] = identity.m[5] = identity.m[10] = identity.m[15] = 1;
  const float k = 0.57735026f;
  struct Case {
    const char* what;
    VEC3 start, dir;
    float length, r;
    float distanceSq;  // kNone: no contact
    float axis;
    VEC3 contact;
    const SurfaceKind* kind;
  };
  const Case cases[] = {
      {"end touching the ground", {10, 3, 0}, {0, -1, 0}, 2, 1, 1, 2, {10, 0, 0}, &kGround},
      {"end short of the ground", {10, 3, 0}, {0, -1, 0}, 2, 0.9f, kNone, 0, {}, nullptr},
      {"pointing at the wall", {0, 3, 17}, {0, 0, 1}, 2.5f, 1, 0.25f, 2.5f, {0, 3, 20}, &kWall},
      {"pointing at the crate's corner", {10, 6, 10}, {-k, -k, -k}, 3, 0.5f, 0.21539031f, 3, {8, 4, 8}, &kCrate},
  };
  std::vector<VEC3> scratch(mesh_->vertexCount);
  for (const Case& c : cases) {
    float w[3] = {-1, -1, -1}, d2 = -1, axis = -1;
    VEC3 contact{};
    const ColTriangle* t =
        COL_CapsuleVsMesh(w, &d2, &axis, &contact, &c.start, &c.dir, mesh_, &identity, scratch.data(), c.length, c.r);
    float d2b = -1, axisB = -1;
    VEC3 contactB{};
    const int touches = COL_SweepTouchesMobyMesh(&d2b, &axisB, &contactB, &c.start, &c.dir, mesh_, &identity,
                                                 scratch.data(), c.length, c.r);
    EXPECT_EQ(touches, t != nullptr) << c.what;
    if (c.distanceSq == kNone) {
      EXPECT_EQ(t, nullptr) << c.what;
      EXPECT_EQ(d2, -1) << c.what;
      continue;
    }
    ASSERT_NE(t, nullptr) << c.what;
    EXPECT_NEAR(d2, c.distanceSq, 1e-4f) << c.what;
    EXPECT_NEAR(axis, c.axis, 1e-4f) << c.what;
    ExpectVec(contact, c.contact, 1e-4f, c.what);
    EXPECT_NEAR(w[0] + w[1] + w[2], 1, 1e-5f) << c.what;
    ExpectSurface(&t->flags, c.kind, c.what);
    EXPECT_EQ(d2b, d2);
  }
}

TEST_F(SceneTest, BallisticArc) {
  struct Case {
    const char* what;
    VEC3 p, v, a;
    float r, max;
    VEC3 planeNormal;
    float planeOffset;
    float t;  // kNone: no hit
    VEC3 contact, normal;
    const SurfaceKind* kind;
  };
  const Case cases[] = {
      {"falling onto the ground", {-20, 5, -20}, {1, 0, 0}, {0, -2, 0}, 0.5f, 3, {0, 0, 1}, 20, 2.1213203f,
       {-20 + 2.1213203f, 0, -20}, {0, 1, 0}, &kGround},
      {"landing after the maximum", {-20, 5, -20}, {1, 0, 0}, {0, -2, 0}, 0.5f, 2, {0, 0, 1}, 20, kNone, {}, {}, nullptr},
      {"into the crate's side", {0, 2, 6}, {2, 0, 0}, {0, -0.1f, 0}, 0.5f, 3, {0, 0, 1}, -6, 1.75f,
       {4, 1.846875f, 6}, {-1, 0, 0}, &kCrate},
      // Over the top face and past the side face: the sphere meets the edge between them.
      {"clipping the crate's top edge", {2, 5.5f, 6}, {1, 0, 0}, {0, -1, 0}, 0.5f, 3, {0, 0, 1}, -6, 1.5738411f,
       {4, 4, 6}, {kNone, 0, 0}, &kCrate},
  };
  for (const Case& c : cases) {
    VEC3 lo, hi;
    GEOM_ArcBounds(&lo, &hi, &c.p, &c.v, &c.a, c.r, c.max);
    float t = -1;
    VEC3 contact{}, n{};
    uint16_t surface[2] = {};
    const int hit = COL_ArcVsMesh(&t, &contact, &n, surface, &c.p, &c.v, &c.a, &lo, c.r, c.max, c.planeOffset, &hi,
                                  &c.planeNormal, mesh_);
    EXPECT_EQ(hit, c.t != kNone) << c.what;
    if (!hit) {
      EXPECT_EQ(t, -1) << c.what;
      continue;
    }
    EXPECT_NEAR(t, c.t, 1e-4f) << c.what;
    ExpectVec(contact, c.contact, 1e-4f, c.what);
    ExpectVec(n, c.normal, 1e-5f, c.what);
    ExpectSurface(surface, c.kind, c.what);
  }
}

TEST_F(SceneTest, GridRangesAndOutCodes) {
  struct Case {
    VEC3 lo, hi;
    int hit;
    int32_t x0, x1, y0, y1, z0, z1;  // cell index ranges, end exclusive
  };
  const Case cases[] = {
      {{1, 1, 1}, {2, 2, 2}, 1, 8, 9, 0, 1, 8, 9},
      {{-100, -100, -100}, {100, 100, 100}, 1, 0, 16, 0, 2, 0, 16},  // clamped to the grid
      {{32, 6, 32}, {40, 8, 40}, 1, 15, 16, 1, 2, 15, 16},            // touching the far corner
      {{32.01f, 0, 0}, {40, 1, 1}, 0},                                  // beyond the far x face
      {{0, -3, 0}, {1, -1.01f, 1}, 0},                                  // below the floor
  };
  for (const Case& c : cases) {
    int32_t s0, s1, ss, r0, r1, rs, c0, c1;
    ASSERT_EQ(COL_GetGridRange(&s0, &s1, &ss, &r0, &r1, &rs, &c0, &c1, mesh_, &c.lo, &c.hi), c.hit);
    if (!c.hit) continue;
    EXPECT_EQ(ss, 32);
    EXPECT_EQ(rs, 16);
    EXPECT_EQ(s0, c.z0 * 32);
    EXPECT_EQ(s1, c.z1 * 32);
    EXPECT_EQ(r0, c.y0 * 16);
    EXPECT_EQ(r1, c.y1 * 16);
    EXPECT_EQ(c0, c.x0);
    EXPECT_EQ(c1, c.x1);
  }
  const VEC3 in{0, 0, 0}, low{-33, -2, 0}, high{0, 7, 33}, edge{32, 6, -32};
  EXPECT_EQ(COL_OutCode(&in), 0u);
  EXPECT_EQ(COL_OutCode(&low), 3u);
  EXPECT_EQ(COL_OutCode(&high), 48u);
  EXPECT_EQ(COL_OutCode(&edge), 0u);  // on the bounds is inside
  const VEC3 a{0, 0, 0}, u{1, 0, 0}, b{2, -1, 0}, v{0, 1, 0};
  EXPECT_EQ(COL_LineParam2D(&a, &u, &b, &v), 2.0f);
}

// A ramp mesh of its own, placed by a matrix: a quarter turn about y (local +z to world +x),
// scale 2, at (10, 0, -10). In the world it covers x in [8, 12], z in [-12, -8], with its top
// y = (x - 8) / 2 and its high end a face at x = 12.
class PlacedTest : public PoolTest {
 protected:
  void SetUp() override {
    PoolTest::SetUp();
    InitSurfaces(SceneSurfaces());
    colw::Mesh m;
    m.AddRamp({-1, 0, -1}, {1, 1, 1}, Id(kRamp));
    mesh_ = Load(WriteMesh(m, 1.0f));
    ASSERT_NE(mesh_, nullptr);
    matrix_ = Placing(0);
  }
  // The placing matrix, tilted about x by the given angle before the turn.
  static MATRIX4 Placing(float tilt) {
    MATRIX4 turn, tip, m;
    MTX_RotationY(&turn, MATH_HALF_PI);
    MTX_RotationX(&tip, tilt);
    MTX_Mul(&m, &tip, &turn);
    for (int i = 0; i < 12; i++) m.m[i] *= 2;
    m.m[12] = 10;
    m.m[13] = 0;
    m.m[14] = -10;
    return m;
  }
  ColMesh* mesh_ = nullptr;
  MATRIX4 matrix_;
};

const VEC3 kPlacedSlope{-kR5, kR5x2, 0};

TEST_F(PlacedTest, DownRays) {
  struct Case {
    const char* what;
    VEC3 p;
    float max, minNormalY;  // minNormalY below -1: the plain form
    float drop;             // kNone: no hit
  };
  const Case cases[] = {
      {"onto the slope", {10, 5, -10}, 10, -2, 4},
      {"reaching it exactly", {10, 5, -10}, 4, -2, 4},
      {"stopping short", {10, 5, -10}, 3.9f, -2, kNone},
      {"too steep", {10, 5, -10}, 10, 0.95f, kNone},
      {"steep enough", {10, 5, -10}, 10, 0.8f, 4},
      {"beside it", {13, 5, -10}, 10, -2, kNone},
  };
  for (const Case& c : cases) {
    float drop = c.max;
    VEC3 n{};
    uint16_t surface[2] = {};
    const int hit = c.minNormalY < -1
                        ? COL_RayDownVsMeshInFrame(&drop, &n, surface, &c.p, mesh_, &matrix_)
                        : COL_RayDownVsMeshInFrameSloped(&drop, &n, surface, &c.p, mesh_, &matrix_, c.minNormalY);
    EXPECT_EQ(hit, c.drop != kNone) << c.what;
    if (c.minNormalY < -1) {
      EXPECT_EQ(COL_DownRayTouchesMeshInFrame(&c.p, mesh_, &matrix_, c.max), hit) << c.what;
    }
    if (!hit) {
      EXPECT_EQ(drop, c.max) << c.what;
      continue;
    }
    EXPECT_NEAR(drop, c.drop, 1e-4f) << c.what;
    ExpectVec(n, kPlacedSlope, 1e-5f, c.what);
    EXPECT_EQ(surface[0], kRamp.flags);
  }
  // Tilted, the placement is no longer upright: the slope limit does not apply.
  const MATRIX4 tilted = Placing(0.1f);
  const VEC3 p{10, 5, -10};
  float drop = 10;
  EXPECT_EQ(COL_RayDownVsMeshInFrameSloped(&drop, nullptr, nullptr, &p, mesh_, &tilted, 0.99f), 1);
  drop = 10;
  EXPECT_EQ(COL_RayDownVsMeshInFrameSloped(&drop, nullptr, nullptr, &p, mesh_, &matrix_, 0.99f), 0);
}

TEST_F(PlacedTest, Rays) {
  struct Case {
    const char* what;
    VEC3 o, d;
    float length;
    uint16_t mask;
    float distance;  // kNone: no hit
    VEC3 normal;
  };
  const Case cases[] = {
      {"onto the slope", {5, 1, -10}, {1, 0, 0}, 10, 0, 5, kPlacedSlope},
      {"stopping short", {5, 1, -10}, {1, 0, 0}, 4.9f, 0, kNone, {}},
      {"onto the high end", {14, 1, -10}, {-1, 0, 0}, 10, 0, 2, {1, 0, 0}},
      {"masked", {14, 1, -10}, {-1, 0, 0}, 10, kRamp.flags, kNone, {}},
      {"missing the box", {5, 3, -10}, {1, 0, 0}, 10, 0, kNone, {}},
  };
  for (const Case& c : cases) {
    float d = -1;
    VEC3 n{};
    uint16_t surface[2] = {};
    const int hit = COL_RayVsMeshInFrame(&d, &n, surface, &c.o, &c.d, mesh_, &matrix_, c.mask, c.length);
    EXPECT_EQ(hit, c.distance != kNone) << c.what;
    if (!c.mask) {
      EXPECT_EQ(COL_RayTouchesMeshInFrame(&c.o, &c.d, mesh_, &matrix_, c.length), hit) << c.what;
    }
    if (!hit) continue;
    EXPECT_NEAR(d, c.distance, 1e-4f) << c.what;
    ExpectVec(n, c.normal, 1e-5f, c.what);
  }
}

TEST_F(PlacedTest, SpheresArcAndCapsule) {
  const VEC3 nearEnd{12.5f, 1, -10}, oneAway{13, 1, -10};
  // Touching the high end's face, its top edge (1 away) and its top corner at (12, 2, -12)
  // (sqrt(1.25) away): exactly one radius away touches.
  const struct {
    VEC3 c;
    float r;
    int touches;
  } touch[] = {
      {oneAway, 1, 1},          {oneAway, 0.9f, 0},       {{12.6f, 2.8f, -10}, 1.01f, 1},
      {{12.6f, 2.8f, -10}, 0.99f, 0}, {{12.6f, 2.8f, -12.5f}, 1.12f, 1}, {{12.6f, 2.8f, -12.5f}, 1.11f, 0},
  };
  for (const auto& c : touch) {
    EXPECT_EQ(COL_SphereTouchesMeshInFrame(&c.c, mesh_, &matrix_, c.r), c.touches) << c.c.x << " " << c.c.z << " " << c.r;
  }
  // Pushed out to one radius from the face.
  VEC3 c = nearEnd;
  EXPECT_EQ(COL_PushSphereOutOfMeshInFrame(&c, mesh_, &matrix_, 1), 1);
  ExpectVec(c, oneAway, 1e-5f, "push");
  // A centre on the face itself goes out along the face's normal by the radius: in the world +x,
  // whatever the turn and the scale of the placement.
  c = VEC3{12, 0.5f, -10};
  EXPECT_EQ(COL_PushSphereOutOfMeshInFrame(&c, mesh_, &matrix_, 1), 1);
  ExpectVec(c, VEC3{13, 0.5f, -10}, 1e-5f, "push from the face");
  c = VEC3{20, 1, -10};
  EXPECT_EQ(COL_PushSphereOutOfMeshInFrame(&c, mesh_, &matrix_, 1), 0);
  EXPECT_EQ(c.x, 20);
  // Nearest contact, in world units.
  float d = -1;
  VEC3 contact{}, n{};
  uint16_t surface[2] = {};
  ASSERT_EQ(COL_SphereVsMeshContactsInFrame(&d, &contact, &n, surface, &nearEnd, mesh_, &matrix_, 0, 1), 1);
  EXPECT_NEAR(d, 0.5f, 1e-5f);
  ExpectVec(contact, VEC3{12, 1, -10}, 1e-5f, "contact");
  ExpectVec(n, VEC3{1, 0, 0}, 1e-5f, "contact normal");
  EXPECT_EQ(surface[0], kRamp.flags);
  EXPECT_EQ(COL_SphereVsMeshContactsInFrame(&d, &contact, &n, surface, &nearEnd, mesh_, &matrix_, kRamp.flags, 1), 0);
  // Side contacts in the world's frame: the face lies on the -x side.
  MATRIX3 frame;
  MTX3_Identity(&frame);
  ColSideSlot slots[6];
  for (ColSideSlot& s : slots) s = ColSideSlot{{}, 100};
  COL_SphereContactsBySideInFrame(slots, &frame, &nearEnd, mesh_, &matrix_, 0, 1);
  EXPECT_NEAR(slots[0].lengthSq, 0.25f, 1e-5f);
  EXPECT_NEAR(slots[0].v.x, -0.5f, 1e-5f);
  for (int i = 1; i < 6; i++) EXPECT_EQ(slots[i].lengthSq, 100) << i;

  // A ball tossed onto the slope: it touches when its centre, (8.5 + 0.6t, 5 - t^2/2, -11 + 0.4t),
  // is 0.5 from the slope's plane: t^2 + 0.6t = 9.5 - sqrt(5)/2. Its arc lies in the vertical plane
  // through the start along (0.6, 0, 0.4).
  const VEC3 p{8.5f, 5, -11}, v{0.6f, 0, 0.4f}, a{0, -1, 0}, plane{0.5547002f, 0, -0.8320503f};
  const float offset = -13.867505f;
  float t = -1;
  ASSERT_EQ(COL_ArcVsMeshInFrame(&t, &contact, &n, surface, &p, &v, &a, &plane, 0.5f, 10, offset, mesh_, &matrix_),
            1);
  EXPECT_NEAR(t, 2.6106642f, 1e-4f);
  ExpectVec(contact, VEC3{10.290005f, 1.145003f, -9.955734f}, 1e-4f, "arc contact");
  ExpectVec(n, kPlacedSlope, 1e-5f, "arc normal");
  EXPECT_EQ(surface[0], kRamp.flags);
  t = -1;
  EXPECT_EQ(COL_ArcVsMeshInFrame(&t, &contact, &n, surface, &p, &v, &a, &plane, 0.5f, 2.6f, offset, mesh_, &matrix_),
            0);
  EXPECT_EQ(t, -1);

  // A capsule pointing at the high end face, in world units.
  const VEC3 start{14, 1, -10}, dir{-1, 0, 0};
  std::vector<VEC3> scratch(mesh_->vertexCount);
  float w[3], d2 = -1, axis = -1;
  const ColTriangle* tri =
      COL_CapsuleVsMesh(w, &d2, &axis, &contact, &start, &dir, mesh_, &matrix_, scratch.data(), 1.5f, 1);
  ASSERT_NE(tri, nullptr);
  EXPECT_NEAR(d2, 0.25f, 1e-4f);
  EXPECT_NEAR(axis, 1.5f, 1e-4f);
  ExpectVec(contact, VEC3{12, 1, -10}, 1e-4f, "capsule contact");
  EXPECT_EQ(COL_SweepTouchesMobyMesh(&d2, &axis, &contact, &start, &dir, mesh_, &matrix_, scratch.data(), 1.5f, 0.4f),
            0);
}

// For random segments against a random closed mesh: a reported hit lies on the reported triangle
// and no triangle is crossed nearer; a miss crosses no triangle clearly inside its edges. The
// crossings are found independently, in double precision, over every triangle.
class PropertyTest : public PoolTest {};

struct Crossing {
  double t;        // segment parameter
  double inside;   // smallest barycentric weight: how far inside the triangle
};

bool Cross(Crossing* out, const VEC3& a, const VEC3& b, const VEC3& p0, const VEC3& p1, const VEC3& p2) {
  const double o[3] = {a.x, a.y, a.z}, d[3] = {b.x - a.x, b.y - a.y, b.z - a.z};
  const double e1[3] = {p1.x - p0.x, p1.y - p0.y, p1.z - p0.z}, e2[3] = {p2.x - p0.x, p2.y - p0.y, p2.z - p0.z};
  auto cross = [](const double* u, const double* v, double* w) {
    w[0] = u[1] * v[2] - u[2] * v[1];
    w[1] = u[2] * v[0] - u[0] * v[2];
    w[2] = u[0] * v[1] - u[1] * v[0];
  };
  auto dot = [](const double* u, const double* v) { return u[0] * v[0] + u[1] * v[1] + u[2] * v[2]; };
  double h[3], q[3], s[3] = {o[0] - p0.x, o[1] - p0.y, o[2] - p0.z};
  cross(d, e2, h);
  const double det = dot(e1, h);
  if (std::fabs(det) < 1e-12) return false;
  const double u = dot(s, h) / det;
  cross(s, e1, q);
  const double v = dot(d, q) / det;
  const double t = dot(e2, q) / det;
  out->t = t;
  out->inside = std::fmin(std::fmin(u, v), 1 - u - v);
  return true;
}

TEST_F(PropertyTest, SegmentHitsAreOnTheMeshAndNearest) {
  InitSurfaces(SceneSurfaces());
  mtest::Rng rng(7);
  for (int round = 0; round < 6; round++) {
    // A closed star-shaped blob: a latitude-longitude sphere with a random radius per vertex.
    const VEC3 centre = rng.Vec(20);
    const int rings = 6 + round, sectors = 8 + 2 * round;
    colw::Mesh m;
    auto at = [&](int ring, int sector) {
      if (ring == 0) return 0u;
      if (ring == rings) return 1u;
      return 2u + uint32_t((ring - 1) * sectors + sector % sectors);
    };
    for (int i = 0; i < 2 + (rings - 1) * sectors; i++) {
      float theta, phi;
      if (i < 2) {
        theta = i == 0 ? 0 : MATH_PI;
        phi = 0;
      } else {
        theta = MATH_PI * float((i - 2) / sectors + 1) / float(rings);
        phi = 2 * MATH_PI * float((i - 2) % sectors) / float(sectors);
      }
      const float r = rng.Uniform(3, 6);
      m.AddVertex({centre.x + r * std::sin(theta) * std::cos(phi), centre.y + r * std::cos(theta),
                   centre.z + r * std::sin(theta) * std::sin(phi)});
    }
    for (int ring = 0; ring < rings; ring++) {
      for (int s = 0; s < sectors; s++) {
        const uint32_t a = at(ring, s), b = at(ring, s + 1), c = at(ring + 1, s), d = at(ring + 1, s + 1);
        if (ring > 0) m.AddTriangle(a, b, c, Id(kStone));
        if (ring < rings - 1) m.AddTriangle(b, d, c, Id(kStone));
      }
    }
    ColMesh* mesh = Load(WriteMesh(m, 1.5f + 0.5f * float(round)));
    ASSERT_NE(mesh, nullptr);
    COL_SetWorldMesh(mesh);
    const VEC3* vtx = mesh->vertices;

    for (int i = 0; i < 400; i++) {
      const VEC3 a = V3Add(centre, rng.Vec(9)), b = V3Add(centre, rng.Vec(9));
      GeomSegment seg;
      GEOM_MakeSegment(&a, &b, &seg);
      float param = -1;
      const int32_t hit = COL_SegmentVsWorld(&seg, &param);
      // Every crossing, by brute force.
      double nearest = 2;
      double nearestClear = 2;  // the nearest crossing clearly inside its triangle
      for (int32_t t = 0; t < mesh->triangleCount; t++) {
        const ColTriangle& tri = mesh->triangles[t];
        Crossing c;
        if (!Cross(&c, a, b, vtx[tri.v[0]], vtx[tri.v[1]], vtx[tri.v[2]])) continue;
        if (c.t < -1e-6 || c.t > 1 + 1e-6 || c.inside < -1e-5) continue;
        nearest = std::fmin(nearest, c.t);
        if (c.inside > 1e-3 && c.t > 1e-3 && c.t < 1 - 1e-3) nearestClear = std::fmin(nearestClear, c.t);
      }
      if (hit < 0) {
        EXPECT_EQ(nearestClear, 2) << round << " " << i;
        continue;
      }
      const ColTriangle& tri = mesh->triangles[hit];
      Crossing c;
      ASSERT_TRUE(Cross(&c, a, b, vtx[tri.v[0]], vtx[tri.v[1]], vtx[tri.v[2]])) << round << " " << i;
      EXPECT_NEAR(c.t, param, 1e-4) << round << " " << i;  // the reported point is on that triangle
      EXPECT_GT(c.inside, -1e-4) << round << " " << i;
      EXPECT_LE(param, nearest + 1e-4) << round << " " << i;  // and none is crossed nearer

      // The ray form through the same mesh's cell walk agrees.
      const float length = std::sqrt(V3LenSq(seg.delta));
      if (length < 1e-3f) continue;
      const VEC3 dir = V3Scale(seg.delta, 1 / length);
      float t = -1;
      ASSERT_EQ(COL_RayVsMesh(&t, nullptr, nullptr, &a, &dir, mesh, 0, length), 1) << round << " " << i;
      EXPECT_NEAR(t / length, nearest, 2e-4) << round << " " << i;
    }
  }
}

}  // namespace
