// test-labels: query
#include "ENGINE/coll_sweep.h"

#include <cmath>

#include <gtest/gtest.h>

#include "ENGINE/coll_query.h"
#include "ENGINE/coll_test_world.h"
#include "SHARED/Collision/collision.h"

namespace {

using colltest::World;

// Gives each test its own small world. Instances are shaped first, then world.Build() is called,
// and only then do the queries run.
class SweepTest : public testing::Test {
 protected:
  World world{16};
  // Puts instance i at a world position and gives it one primitive set, with coordinates relative
  // to that position.
  Moby* Shaped(MobyType* type, uint32_t i, VEC3 at, const std::vector<MobyCollPrim>& set0) {
    Moby* m = &type->instances[i];
    MobyTestWorld::Place(m, 10 + i, at.x, at.y, at.z);
    world.Shape(m, set0);
    return m;
  }
};

TEST_F(SweepTest, SidePushOutSortsContactsIntoSixSlots) {
  MobyType* type = world.Type(6, 3);
  // Spheres of radius 1 on each side of the origin at distance 1.5 (0.5 short of a sphere of
  // radius 1 about the origin), and a far one.
  const VEC3 at[6] = {{-1.5f, 0, 0}, {1.5f, 0, 0}, {0, -1.5f, 0}, {0, 1.5f, 0}, {0, 0, -1.5f}, {0, 0, 1.5f}};
  // The tenfold spacing puts the spheres 15 out. A centre at 13.5 is 1.5 from its own sphere and
  // about 20 from those on the other axes, so a single slot is filled.
  for (uint32_t i = 0; i < 6; ++i) Shaped(type, i, V3Scale(at[i], 10.0f), {World::Sphere({0, 0, 0}, 1.0f)});
  world.Build();
  // The positions are in slot order, so side names both the sphere and the slot it should land in.
  for (int side = 0; side < 6; ++side) {
    VEC3 centre = V3Sub(V3Scale(at[side], 10.0f), at[side]);  // 1.5 from sphere `side`, on its inner side
    ColSideSlot slots[6];
    COLL_SideContactsFilter(slots, &centre, 1, 1, 0, 1.0f);
    for (int s = 0; s < 6; ++s) {
      if (s == side) {
        EXPECT_NEAR(slots[s].lengthSq, 0.25f, 1e-5f) << "side " << side;
      } else {
        // Compared exactly, because a slot without an offer keeps its starting value.
        EXPECT_EQ(slots[s].lengthSq, 1e30f) << "side " << side << " slot " << s;
      }
    }
    // The nines show whether push is written: here it must change, in the miss below it must not.
    VEC3 push{9, 9, 9};
    ASSERT_EQ(COLL_SidePushOut(&push, &centre, 1, 1, 0, 1.0f), 1);
    VEC3 expected = V3Scale(at[side], -1.0f / 3.0f);  // (1 - 1/0.5) x the half-unit contact vector
    EXPECT_NEAR(push.x, expected.x, 1e-5f);
    EXPECT_NEAR(push.y, expected.y, 1e-5f);
    EXPECT_NEAR(push.z, expected.z, 1e-5f);
  }
  VEC3 clear{100, 100, 100}, push{9, 9, 9};
  EXPECT_EQ(COLL_SidePushOut(&push, &clear, 1, 1, 0, 1.0f), 0);
  EXPECT_EQ(push.x, 9.0f);
}

TEST_F(SweepTest, SidePushFilterKeepsOppositeWallsAndTheShorterOfOneSide) {
  ColSideSlot slots[6];
  // The slots are filled by hand here, so unused ones need the empty length.
  for (ColSideSlot& s : slots) s = ColSideSlot{{0, 0, 0}, 1e30f};
  slots[0] = ColSideSlot{{-0.5f, 0, 0}, 0.25f};
  slots[1] = ColSideSlot{{0.8f, 0, 0}, 0.64f};
  VEC3 push;
  ASSERT_EQ(COLL_SidePushFromSlots(&push, slots, 1.0f), 1);
  EXPECT_NEAR(push.x, 0.5f + 0.2f * -1.0f, 1e-5f) << "both walls: +0.5 from -x, -0.2 from +x";
  // A contact in the -y slot that points the same way as a shorter one of -x is dropped.
  slots[1] = ColSideSlot{{0, 0, 0}, 1e30f};
  // Its dot product with (-0.5, 0, 0) is 0.3, and 0.25 is less than 0.85, so only the +0.5 along x
  // is left.
  slots[2] = ColSideSlot{{-0.6f, -0.7f, 0}, 0.85f};
  ASSERT_EQ(COLL_SidePushFromSlots(&push, slots, 1.0f), 1);
  EXPECT_NEAR(push.x, 0.5f, 1e-5f);
  EXPECT_NEAR(push.y, 0.0f, 1e-6f);
  // A shorter one later replaces the longer ones that point its way.
  slots[0] = ColSideSlot{{-0.9f, 0, 0}, 0.81f};
  // The dot product is 0.27 and 0.25 is less than 0.81, so the first contact gives way. The push
  // is -1 x (-0.3, -0.4, 0).
  slots[2] = ColSideSlot{{-0.3f, -0.4f, 0}, 0.25f};
  ASSERT_EQ(COLL_SidePushFromSlots(&push, slots, 1.0f), 1);
  EXPECT_NEAR(push.x, 0.3f, 1e-5f);
  EXPECT_NEAR(push.y, 0.4f, 1e-5f);
}

TEST_F(SweepTest, StraightSweepsStopAtTheFirstContact) {
  MobyType* type = world.Type(2, 3);
  Shaped(type, 0, {10, 0, 0}, {World::Sphere({0, 0, 0}, 1.0f)});
  Shaped(type, 1, {0, 0, 10}, {World::Capsule({0, -1, 0}, 1.0f, 2.0f)});
  world.Build();
  VEC3 o{0, 0, 0}, east{1, 0, 0}, north{0, 0, 1};
  // 10 less the sphere's radius of 1 and the sweep's 0.5.
  EXPECT_NEAR(COLL_SegmentFraction(&o, &east, 1, 1, 20.0f, 0.5f), 8.5f, 1e-4f);
  EXPECT_EQ(COLL_SegmentFraction(&o, &east, 1, 1, 5.0f, 0.5f), 5.0f) << "short of it";
  EXPECT_EQ(COLL_SegmentFraction(&o, &north, 1, 1, 20.0f, 0.5f), 20.0f) << "capsules never stop a straight sweep";
  VEC3 a{0, 0, 0};
  float t = -1;
  VEC3 contact;
  CollisionResult r{};
  // The pull is so weak that the arc drops less than 0.001 before the hit, so the time stays near
  // (10 - 1.5) / 10 = 0.85.
  VEC3 v{0, 0, 10}, g{0, -0.001f, 0};
  ASSERT_EQ(COLL_SweepQueryEx(&t, &contact, &r, &a, &v, &g, 1, 1, 0.5f, 2.0f), 1) << "they do stop an arc";
  EXPECT_NEAR(t, 0.85f, 1e-3f);
  EXPECT_EQ(r.kind, OBJ_KIND_MOBY);
  EXPECT_NEAR(contact.z, 9.0f, 1e-2f);
}

TEST_F(SweepTest, GrowingSweepStepsAndBacksOff) {
  MobyType* type = world.Type(1, 3);
  Shaped(type, 0, {10, 0, 0}, {World::Sphere({0, 0, 0}, 1.0f)});
  world.Build();
  VEC3 o{0, 0, 0}, east{1, 0, 0};
  float t = COLL_ConeSweep(&o, &east, 1, 1, 0, 20.0f, 0.5f, 0.5f);
  EXPECT_NEAR(t, 8.5f, 1e-4f) << "a constant radius finds the exact contact";
  // The radius grows by 0.1 per unit, so the true touch solves 10 - t = 1 + 0.1 t, about 8.18. The
  // first touching probe lies past that and backs off with its own larger radius, so the result
  // can fall a little short of it.
  t = COLL_ConeSweep(&o, &east, 1, 1, 0, 20.0f, 0.0f, 2.0f);
  EXPECT_LT(t, 20.0f) << "a zero start radius still advances";
  EXPECT_GT(t, 7.0f);
  // The centres are 1.1 apart and the reach is 1.5, so the sweep returns 1.1 - 1.5 = -0.4.
  VEC3 near{8.9f, 0, 0};
  EXPECT_LT(COLL_ConeSweep(&near, &east, 1, 1, 0, 5.0f, 0.5f, 0.5f), 0x1p-11f) << "touching at the start";
  EXPECT_EQ(COLL_ConeSweep(&o, &east, 1, 1, 0, 5.0f, 0.5f, 0.5f), 5.0f);
}

TEST_F(SweepTest, WorldMeshHitsSetKindOneAndLeaveTheObject) {
  ASSERT_TRUE(COL_Init(nullptr, 0));
  ColMesh* ground = COL_CreateDefaultMesh();
  ASSERT_NE(ground, nullptr);
  COL_SetWorldMesh(ground);
  MobyType* type = world.Type(1, 3);
  // Its top is at 2.5, below the ray from (0, 5, 0) and well clear of the one from (10, 5, 10).
  Moby* m = Shaped(type, 0, {0, 2, 0}, {World::Sphere({0, 0, 0}, 0.5f)});
  world.Build();
  VEC3 far{10, 5, 10}, down{0, -1, 0};
  CollisionResult r{};
  // An address that belongs to no moby, so a world hit that wrote object would show.
  int sentinel;
  r.object = &sentinel;
  float d = 0;
  ASSERT_EQ(COLL_LosQuery(&d, &r, &far, &down, 1, 1, 0, 10), 1);
  EXPECT_NEAR(d, 5.0f, 1e-5f);
  EXPECT_EQ(r.kind, OBJ_KIND_WORLD);
  EXPECT_EQ(r.object, &sentinel);
  EXPECT_NEAR(r.normal.y, 1.0f, 1e-6f);
  VEC3 above{0, 5, 0};
  ASSERT_EQ(COLL_LosQuery(&d, &r, &above, &down, 1, 1, 0, 10), 1);
  EXPECT_NEAR(d, 2.5f, 1e-5f) << "the nearer moby overwrites the world hit";
  EXPECT_EQ(r.kind, OBJ_KIND_MOBY);
  EXPECT_EQ(r.object, m);
  float drop = -1;
  VEC3 p{20, 3, 20};
  ASSERT_EQ(COLL_FloorQuery(&drop, &r, &p, 1, 1, 10), 1);
  EXPECT_NEAR(drop, 3.0f, 1e-5f);
  EXPECT_NEAR(COLL_SegmentFraction(&p, &down, 1, 1, 10, 0.5f), 2.5f, 1e-4f);
  // The ground is 0.3 below the centre, so a sphere of radius 0.5 has to rise 0.2.
  VEC3 resting{20, 0.3f, 20}, push;
  ASSERT_EQ(COLL_SidePushOut(&push, &resting, 1, 1, 0, 0.5f), 1);
  EXPECT_NEAR(push.y, 0.2f, 1e-5f);
  // The world mesh is global state; left in place, it would put ground under later tests.
  COL_SetWorldMesh(nullptr);
  COL_Reset();
}

}  // namespace
