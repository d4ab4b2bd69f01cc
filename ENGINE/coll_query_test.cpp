// test-labels: query
#include "ENGINE/coll_query.h"

#include <algorithm>
#include <cstdlib>
#include <set>

#include <gtest/gtest.h>

#include "ENGINE/coll_test_world.h"
#include "SHARED/Collision/collision.h"

namespace {

using colltest::World;
// Every class bit is set, so the class mask filters out no moby and only the grid flags and the
// geometry decide.
constexpr uint32_t kAll = 0xFFFFFFFFu;

// gtest builds a new fixture for each test, so no moby carries over into the next. The tests place
// and shape their mobys first, then call world.Build(), and only then query.
class QueryTest : public testing::Test {
 protected:
  World world{64};
  // A moby of the kind at p with one sphere of radius r about its origin.
  Moby* SphereMoby(MobyType* type, uint32_t index, VEC3 p, float r) {
    // The index must lie below the count the type was created with. It also offsets the number
    // given to Place, which keeps that number distinct within one type.
    Moby* m = &type->instances[index];
    MobyTestWorld::Place(m, 100 + index, p.x, p.y, p.z);
    world.Shape(m, {World::Sphere({0, 0, 0}, r)});
    return m;
  }
};

// Distances from the origin are 5, 4.999, 3 and 3. With radius 5 the first is excluded because it
// is not strictly less, although its 0.5 sphere reaches well inside: position counts here, not
// shape.
TEST_F(QueryTest, GatherAndNearestUseAStrictRadius) {
  MobyType* type = world.Type(4, 1);
  Moby* atRadius = SphereMoby(type, 0, {5, 0, 0}, 0.5f);
  Moby* inside = SphereMoby(type, 1, {0, 0, 4.999f}, 0.5f);
  Moby* twinA = SphereMoby(type, 2, {0, 3, 0}, 0.5f);
  Moby* twinB = SphereMoby(type, 3, {0, -3, 0}, 0.5f);
  world.Build();
  VEC3 centre{0, 0, 0};
  MobyDistance out[8];
  int32_t n = COLL_GatherMobysInSphere(out, 8, &centre, 1, 1, kAll, 5.0f);
  ASSERT_EQ(n, 3);
  // Only the last slot is certain. The twins tie at a squared distance of 9, so either may come
  // first.
  EXPECT_EQ(out[2].moby, inside) << "nearest first";
  for (int i = 0; i < n; ++i) EXPECT_NE(out[i].moby, atRadius);
  EXPECT_FLOAT_EQ(out[0].distanceSq, 9.0f);
  Moby* nearest = COLL_FindNearestMobyInSphere(&centre, 1, 1, kAll, 5.0f);
  EXPECT_TRUE(nearest == twinA || nearest == twinB);
  // Of two equally near, the first in candidate order wins: the one in the lower grid row.
  EXPECT_EQ(COLL_FindNearestMobyInSphere(&centre, 1, 1, kAll, 3.0f), nullptr) << "3 is not within 3";
  // Bit 2 alone admits kind 2, which none of these mobys has, so all are rejected although three
  // are in range.
  EXPECT_EQ(COLL_FindNearestMobyInSphere(&centre, 1, 1, 1u << 2, 5.0f), nullptr) << "class mask";
  EXPECT_EQ(COLL_GatherMobysInSphere(out, 1, &centre, 1, 1, kAll, 5.0f), 1) << "stops at the maximum";
}

// The four spheres sit at x = 0, 2, 4 and 6. From x = 3, radius 2.6 plus 0.5 reaches 3.1, enough
// for the outer pair 3 away; radius 0.4 plus 0.5 reaches 0.9, short of the inner pair 1 away.
TEST_F(QueryTest, TouchingQueriesTestShapesAndStopAtTheMaximum) {
  MobyType* type = world.Type(5, 1);
  for (uint32_t i = 0; i < 4; ++i) SphereMoby(type, i, {float(i) * 2.0f, 0, 0}, 0.5f);
  Moby* boxed = &type->instances[4];
  MobyTestWorld::Place(boxed, 200, 0, 0, 10);
  world.Shape(boxed, {World::Box({0, 0, 0}, {1, 1, 1})}, {World::Capsule({0, -1, 0}, 0.25f, 2)});
  world.Build();
  VEC3 c{3, 0, 0};
  Moby* out[8];
  EXPECT_EQ(COLL_GatherMobysTouchingSphere(out, 8, &c, 1, 1, kAll, 0, 2.6f), 4);
  EXPECT_EQ(COLL_GatherMobysTouchingSphere(out, 2, &c, 1, 1, kAll, 0, 2.6f), 2);
  EXPECT_EQ(COLL_GatherMobysTouchingSphere(out, 8, &c, 1, 1, kAll, 0, 0.4f), 0) << "between the spheres";
  // The box face is at x = 1, a gap of 0.4 and within the radius 0.5. The capsule of set 1 has its
  // surface at x = 0.25, a gap of 1.15, so the result shows which set was tested.
  VEC3 nearBox{1.4f, 0, 10};
  EXPECT_EQ(COLL_FindMobyTouchingSphere(&nearBox, 1, 1, kAll, 0, 0.5f), boxed) << "box of set 0";
  EXPECT_EQ(COLL_FindMobyTouchingSphere(&nearBox, 1, 1, kAll, 1, 0.5f), nullptr) << "the thin capsule of set 1";
  VEC3 above{0, 5, 10}, from{-5, 0.5f, 10}, east{1, 0, 0};
  EXPECT_EQ(COLL_FindMobyOnDownSegment(&above, 1, 1, kAll, 0, 4.1f), boxed) << "the box's top is 4 below";
  EXPECT_EQ(COLL_FindMobyOnDownSegment(&above, 1, 1, kAll, 0, 3.9f), nullptr);
  // The line runs at z = 10, clear of the spheres at z = 0, and meets the box face x = -1 after 4
  // units: inside a length of 10, beyond a length of 3.
  EXPECT_EQ(COLL_GridLineQuery(out, 8, &from, &east, 1, 1, kAll, 0, 10.0f), 1);
  EXPECT_EQ(COLL_GridLineQuery(out, 8, &from, &east, 1, 1, kAll, 0, 3.0f), 0);
}

TEST_F(QueryTest, LineOfSightBetweenTwoPoints) {
  MobyType* type = world.Type(1, 3);
  Moby* wall = SphereMoby(type, 0, {5, 0, 0}, 1.0f);
  world.Build();
  // The members are start, end and end minus start, and the three must agree. The sphere's near
  // surface is at x = 4, so the hit comes 4/10 of the way along.
  GeomSegment seg{{0, 0, 0}, {10, 0, 0}, {10, 0, 0}};
  float fraction = -1;
  CollisionResult r{};
  ASSERT_EQ(COLL_LosBetween(&seg, &fraction, &r), 1);
  EXPECT_NEAR(fraction, 0.4f, 1e-5f);
  EXPECT_EQ(r.object, wall);
  EXPECT_EQ(r.kind, OBJ_KIND_MOBY);
  EXPECT_NEAR(r.normal.x, -1.0f, 1e-5f);
  // This segment starts on the sphere's surface and runs inwards, so only its length of 0.0009
  // keeps it from being blocked. The fraction must then keep its old value.
  GeomSegment shortSeg{{4.0f, 0, 0}, {4.0009f, 0, 0}, {0.0009f, 0, 0}};
  fraction = -1;
  EXPECT_EQ(COLL_LosBetween(&shortSeg, &fraction, nullptr), 0) << "shorter than 0.001: nothing blocks";
  EXPECT_EQ(fraction, -1.0f);
  GeomSegment clear{{0, 5, 0}, {10, 5, 0}, {10, 0, 0}};
  EXPECT_EQ(COLL_LosBetween(&clear, &fraction, nullptr), 0);
}

TEST_F(QueryTest, SweepPushesByTheRadiusWhenTheCentreLiesOnTheSurface) {
  MobyType* type = world.Type(1, 3);
  SphereMoby(type, 0, {0, 0, 0}, 1.0f);
  world.Build();
  struct Case {
    VEC3 centre;
    int32_t result;
    VEC3 push;
  } cases[] = {
      {{0, 1.0005f, 0}, 1, {0, 0.5f, 0}},     // 0.0005 from the surface: pushed by the radius along the normal
      {{0, 1.25f, 0}, 1, {0, 0.25f, 0}},      // the push that leaves it touching
      {{0, 1.5f, 0}, 0, {0, 0, 0}},           // exactly clear
  };
  // The 1e-4 tolerance matters for the first case: the ordinary push would be 0.5 - 0.0005 =
  // 0.4995, and the check must tell that from the full radius 0.5.
  for (const Case& c : cases) {
    VEC3 moved{}, contact{}, push{}, toContact{};
    float d = -1;
    CollisionResult r{};
    ASSERT_EQ(COLL_SweepQuery(&moved, &contact, &push, &toContact, &d, &r, &c.centre, 1, 1, 0.5f), c.result)
        << c.centre.y;
    // Without a contact there is no push or contact point to compare, so only the return value is
    // checked.
    if (!c.result) continue;
    EXPECT_NEAR(push.y, c.push.y, 1e-4f) << c.centre.y;
    EXPECT_NEAR(moved.y, c.centre.y + c.push.y, 1e-4f);
    EXPECT_NEAR(contact.y, 1.0f, 1e-4f);
    EXPECT_NEAR(toContact.y, 1.0f - c.centre.y, 1e-4f);
  }
  // The sevens are markers: a query without a contact must leave the caller's new centre
  // unwritten, so callers cannot take it as a position after a 0.
  VEC3 clear{0, 5, 0}, untouched{7, 7, 7}, contact{7, 7, 7};
  EXPECT_EQ(COLL_MobyQuery(&untouched, &contact, &clear, 1, 1, 0.5f), 0);
  EXPECT_EQ(untouched.x, 7.0f);
  VEC3 inside{0, 1.2f, 0}, moved, point;
  ASSERT_EQ(COLL_MobyQuery(&moved, &point, &inside, 1, 1, 0.5f), 1);
  EXPECT_NEAR(moved.y, 1.5f, 1e-5f);
  EXPECT_NEAR(point.y, 1.0f, 1e-5f);
}

// The two sets differ in size so that each distance reveals the set used. The sphere contact,
// LineQueryEx and segment sweep measure to the 0.5 sphere of set 1, while RayQuery and LosQuery
// measure to the 2.0 sphere of set 0.
TEST_F(QueryTest, ContactAndLineQueriesPreferSetOne) {
  MobyType* type = world.Type(1, 3);
  Moby* m = &type->instances[0];
  MobyTestWorld::Place(m, 7, 0, 0, 0);
  world.Shape(m, {World::Sphere({0, 0, 0}, 2.0f)}, {World::Sphere({0, 0, 0}, 0.5f)});
  world.Build();
  VEC3 c{0, 1.5f, 0};
  float d = -1;
  VEC3 contact;
  CollisionResult r{};
  ASSERT_EQ(COLL_SphereContactQuery(&d, &contact, &r, &c, 1, 1, 1.2f), 1);
  EXPECT_NEAR(d, 1.0f, 1e-5f) << "against the small sphere of set 1";
  // This query returns the distance itself, not a hit flag, so 0 here means contact at the centre
  // and not a miss.
  float ray = COLL_RayQuery(&contact, &r, &c, 1, 1, 0, 1.2f);
  EXPECT_NEAR(ray, 0.0f, 1e-5f) << "inside the large sphere of set 0";
  VEC3 o{-5, 0, 0}, east{1, 0, 0};
  float t;
  ASSERT_EQ(COLL_LineQueryEx(&t, &r, &o, &east, 1, 1, nullptr, 10), 1);
  EXPECT_NEAR(t, 4.5f, 1e-5f);
  // From x = -5 the large sphere's surface at x = -2 is 3 away; the small one's at x = -0.5 gave
  // 4.5 above.
  ASSERT_EQ(COLL_LosQuery(&t, &r, &o, &east, 1, 1, 0, 10), 1);
  EXPECT_NEAR(t, 3.0f, 1e-5f);
  EXPECT_EQ(COLL_LineQueryEx(&t, &r, &o, &east, 1, 1, m, 10), 0) << "the skipped moby";
  EXPECT_EQ(t, 10.0f) << "the distance output receives the length";
  Moby* struck = nullptr;
  ASSERT_EQ(COLL_SweepSegmentVsMobys(&t, &r, &struck, &o, &east, 1, 1, 10), 1);
  EXPECT_EQ(struck, m);
  EXPECT_NEAR(t, 4.5f, 1e-5f);
}

// The capsule's top is at 2 + 0.5 + 0.5 = 3 and the box's at 0.5, so from y = 10 the drops are 7
// and 9.5. Skipping the capsule's moby must uncover the box beneath it.
TEST_F(QueryTest, FloorQueriesFindTheNearestTopBelow) {
  MobyType* type = world.Type(3, 3);
  Moby* low = &type->instances[0];
  Moby* high = &type->instances[1];
  MobyTestWorld::Place(low, 1, 0, 0, 0);
  MobyTestWorld::Place(high, 2, 0, 2, 0);
  world.Shape(low, {World::Box({0, 0, 0}, {1, 0.5f, 1})});
  world.Shape(high, {World::Capsule({0, 0, 0}, 0.5f, 0.5f)});
  world.Build();
  VEC3 p{0, 10, 0};
  float drop = -1;
  CollisionResult r{};
  ASSERT_EQ(COLL_FloorQuery(&drop, &r, &p, 1, 1, 20), 1);
  EXPECT_NEAR(drop, 7.0f, 1e-4f);
  EXPECT_EQ(r.object, high);
  EXPECT_EQ(r.polyFlags, 0);
  ASSERT_EQ(COLL_DownRayQuery(&drop, &r, &p, 1, 1, high, 20), 1);
  EXPECT_NEAR(drop, 9.5f, 1e-4f);
  EXPECT_EQ(r.object, low);
  drop = -1;
  EXPECT_EQ(COLL_FloorQuery(&drop, &r, &p, 1, 1, 6.5f), 0);
  EXPECT_EQ(drop, -1.0f) << "nothing within the drop: the output is left alone";
}

// Every moby the gather returns lies within the radius, and none within it is missed.
TEST_F(QueryTest, PropertyGatherFindsExactlyTheMobysWithinTheRadius) {
  // A fixed seed repeats the same layout and queries on a given C library, so a failing query
  // number can be reproduced.
  srand(777);
  auto rnd = [](float lo, float hi) { return lo + (hi - lo) * float(rand()) / float(RAND_MAX); };
  MobyType* type = world.Type(60, 1);
  std::vector<Moby*> all;
  for (uint32_t i = 0; i < 60; ++i) all.push_back(SphereMoby(type, i, {rnd(-40, 40), rnd(-3, 3), rnd(-40, 40)}, rnd(0.2f, 3)));
  world.Build();
  // With 64 slots for 60 mobys the maximum never cuts a result short, which the check for missed
  // mobys relies on.
  MobyDistance out[64];
  for (int q = 0; q < 300; ++q) {
    VEC3 c{rnd(-45, 45), rnd(-4, 4), rnd(-45, 45)};
    float r = rnd(0.5f, 25);
    int32_t n = COLL_GatherMobysInSphere(out, 64, &c, 1, 1, kAll, r);
    std::set<Moby*> got;
    for (int i = 0; i < n; ++i) {
      got.insert(out[i].moby);
      if (i) { EXPECT_LE(out[i - 1].distanceSq, out[i].distanceSq); }
    }
    for (Moby* m : all) {
      // Row 3 of the matrix holds the moby's position. The brute-force test uses the same strict
      // comparison as the gather and ignores the random sphere radii.
      VEC3 d = V3Sub(*reinterpret_cast<const VEC3*>(&m->matrix.row[3]), c);
      bool within = V3LenSq(d) < r * r;
      EXPECT_EQ(got.count(m) == 1, within) << "query " << q;
    }
  }
}

}  // namespace

// A form without collision primitives is tested by its collision mesh's box, in the moby's own
// turned and scaled frame.
TEST(MobyBoxTest, SphereAgainstTheFormsCollisionBox) {
  // No Build() is needed here, since the box test is handed the moby directly and does not look it
  // up through the grids.
  World world{8};
  MobyType* type = world.Type(1, 1);
  Moby* m = &type->instances[0];
  MobyTestWorld::Place(m, 100, 10.0f, 0.0f, 0.0f);
  MobyForm form{};
  type->forms = &form;
  type->formCount = 1;
  m->form = 0;
  const VEC3 at{10.0f, 1.0f, 0.0f};
  // The point is 1 from the moby's position and the radius is 5, so only the missing mesh can
  // account for the 0.
  EXPECT_EQ(COL_TestMobyBox(&at, m, 5.0f), 0) << "no mesh";
  ColMesh mesh{};
  mesh.boundsMin = VEC3{-1.0f, 0.0f, -0.5f};
  mesh.boundsMax = VEC3{1.0f, 2.0f, 0.5f};
  form.colMesh = &mesh;
  struct Case {
    float scale;
    VEC3 centre;
    float radius;
    bool touches;
  };
  // Turned a quarter about y: the box's x runs along world -z, its z along world x.
  const Case cases[] = {
      {1.0f, {10.0f, 1.0f, 1.2f}, 0.3f, true},
      {1.0f, {10.0f, 1.0f, 1.4f}, 0.3f, false},
      {1.0f, {11.0f, 1.0f, 0.0f}, 0.3f, false},
      {1.0f, {11.0f, 1.0f, 0.0f}, 0.6f, true},
      {2.0f, {11.0f, 1.0f, 0.0f}, 0.3f, true},
      {2.0f, {10.0f, 4.5f, 0.0f}, 0.3f, false},
  };
  // Turned, the box reaches 1 along world z and 0.5 along world x. At z offset 1.2 the gap is 0.2,
  // a touch at radius 0.3; unturned it would be 0.7. Scale 2 doubles the extents, putting the x
  // face at 11 and the top at y = 4.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scale);
    // Only the three axis rows are replaced; row 3 keeps the position set by Place.
    m->matrix.row[0] = VEC4{0, 0, -c.scale, 0};
    m->matrix.row[1] = VEC4{0, c.scale, 0, 0};
    m->matrix.row[2] = VEC4{c.scale, 0, 0, 0};
    EXPECT_EQ(COL_TestMobyBox(&c.centre, m, c.radius) != 0, c.touches) << c.centre.x << " " << c.centre.z;
  }
  // The form is a local declared after world and so is destroyed before it. Detaching it keeps the
  // type from pointing at a dead object while world is torn down.
  type->forms = nullptr;
  type->formCount = 0;
}
