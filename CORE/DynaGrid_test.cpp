// test-labels: grid
#include "CORE/DynaGrid.h"

#include <map>
#include <string>

#include <gtest/gtest.h>

#include "tests/call_recorder.h"
#include "SHARED/Collision/collision.h"
#include "ENGINE/moby_test_world.h"
#include "ENGINE/scenery_test_world.h"
#include "SHARED/mempool.h"
#include "platform/memmap/memmap.h"

namespace {

// Answers by recorded call name. A name without an entry answers 0, and SetUp empties the map so
// that nothing carries over from an earlier test.
std::map<std::string, int32_t> g_answers;
int32_t Answer(const char* name, int32_t, int32_t, int32_t) {
  auto it = g_answers.find(name);
  return it == g_answers.end() ? 0 : it->second;
}

int32_t Init(Moby*) { return 1; }
void Destroy(Moby*) {}
// Two grid items of a 2-unit box about the moby.
int32_t TwoItems(VEC3* min, VEC3* max, Moby* m) {
  // The moby's position is the translation in elements 12 to 14 of its matrix.
  VEC3 p{m->matrix.m[12], m->matrix.m[13], m->matrix.m[14]};
  *min = V3Sub(p, V3(1, 1, 1));
  *max = V3Add(p, V3(1, 1, 1));
  return 2;
}

// Each test gets its own moby and scenery worlds as members, while the grids, the world mesh and
// the call recorder are globals that TearDown has to put back.
class DynaGridTest : public testing::Test {
 protected:
  void SetUp() override {
    g_answers.clear();
    CALL_Recorder = Answer;
    MEM_AttachBlock(plat::Ptr(plat::kUserMemBase + 0x1000000u), 0x100000);
    cls.init = Init;
    cls.destroy = Destroy;
    cls.getGridBounds = TwoItems;
  }
  void TearDown() override {
    // DynaGrid outlives the fixture, so a grid left here would still count as built in the next
    // test.
    DynaGrid = DynaGridState{};
    // The mesh belongs to the fixture's world member. Without this the collision code would keep a
    // pointer to it after the fixture is gone.
    COL_SetWorldMesh(nullptr);
    CALL_Recorder = nullptr;
  }
  MobyClass cls{};
  MobyTestWorld mobys{2, 8};
  SceneryTestWorld scenery{8, 8};
  FakeMesh tieMesh{{-1, 0, -1}, {1, 3, 1}};
  FakeMesh world{{-50, -5, -50}, {50, 20, 50}};
};

TEST_F(DynaGridTest, BuildsBothGridsOverTheLevelAndSizesTheCandidates) {
  COL_SetWorldMesh(world.mesh());
  MobyType* type = mobys.AddType(&cls, 3);
  MobyTestWorld::Place(&type->instances[0], 1, 70, 0, 0);  // beyond the world mesh
  MobyTestWorld::Place(&type->instances[1], 2, 0, 0, 0);
  mobys.Install();
  scenery.AddTies(0, tieMesh.mesh(), {{10, 0, 10}, {-20, 0, 5}});
  scenery.AddShrubs(0, tieMesh.mesh(), {{3, 0, 3}});
  scenery.Install();
  VEC3 min, max;
  DYNAGRID_ComputeBounds(&min, &max);
  EXPECT_FLOAT_EQ(min.x, -51.0f);
  // The moby stands at x = 70 with a box reaching 1 unit further: 70 + 1 + 0.03125 + 1 = 72.03125,
  // which beats the world mesh's 50 + 1.
  EXPECT_FLOAT_EQ(max.x, 72.03125f);  // the far moby's box, grown by 1/32, then by 1
  EXPECT_FLOAT_EQ(max.y, 21.0f);
  DYNAGRID_Init(38.0f);
  ASSERT_TRUE(DYNAGRID_IsActive());
  EXPECT_EQ(DynaGrid.coarseCellSize, 38.0f);
  EXPECT_EQ(DynaGrid.grids[0].cellX, 8.0f);
  EXPECT_EQ(DynaGrid.grids[1].cellX, 38.0f);
  // The band is four cells wide in both grids: 4 x 8 = 32 and 4 x 38 = 152.
  EXPECT_EQ(DynaGrid.grids[0].band, 32.0f);
  EXPECT_EQ(DynaGrid.grids[1].band, 152.0f);
  ASSERT_NE(DynaGrid.candidates, nullptr);
  EXPECT_GE(DynaGrid.candidateCapacity, 3u + 3u + 4u) << "every object, and every item a type reserves";
  ASSERT_NE(DynaGrid.grids[0].entries, nullptr);
}

TEST_F(DynaGridTest, ResetLeavesEveryTieAndShrubUnplacedAndEveryNodeUnlinked) {
  COL_SetWorldMesh(world.mesh());
  // The first two boxes overlap, being 2 units wide and 1 apart. The third lies far from them, so
  // the reset has to clear both crowded and scattered places.
  TieType* ties = scenery.AddTies(0, tieMesh.mesh(), {{10, 0, 10}, {11, 0, 10}, {-30, 0, 30}});
  ShrubType* shrubs = scenery.AddShrubs(0, tieMesh.mesh(), {{3, 0, 3}, {40, 0, -40}});
  scenery.Install();
  mobys.Install();
  DYNAGRID_Init(38.0f);
  ASSERT_TRUE(DYNAGRID_IsActive());
  std::vector<GridHandle*> handles;
  TieInstance* t = ties->instances;
  for (uint32_t i = 0; i < ties->instanceCount; ++i, t = TIE_NextInstance(t)) {
    VEC3 lo, hi;
    ASSERT_TRUE(TIE_GetGridBox(&lo, &hi, t));
    ASSERT_TRUE(GRID_InsertBox(&DynaGrid.grids[0], &t->grid, &lo, &hi, 0x10)) << i;
    handles.push_back(&t->grid);
  }
  ShrubInstance* s = shrubs->instances;
  for (uint32_t i = 0; i < shrubs->instanceCount; ++i, s = SHRUB_NextInstance(s)) {
    VEC3 lo, hi;
    ASSERT_TRUE(SHRUB_GetGridBox(&lo, &hi, s));
    // The handle names the coarse grid before the insert, matching the grid it goes into. With
    // ties in grid 0 and shrubs in grid 1, the reset is checked on both.
    s->grid.grid = 1;
    ASSERT_TRUE(GRID_InsertBox(&DynaGrid.grids[1], &s->grid, &lo, &hi, 0x10)) << i;
    handles.push_back(&s->grid);
  }
  // This node is a local, so it has to be unlinked before the test returns, or the grid would go
  // on pointing into a dead stack frame.
  GridNode node{};
  VEC3 lo{0, 0, 0}, hi{1, 1, 1};
  ASSERT_TRUE(GRID_LinkBox(&DynaGrid.grids[0], &node, &lo, &hi, 1));
  DYNAGRID_Reset();
  for (GridHandle* h : handles) EXPECT_EQ(h->index, GRID_NO_SLOT);
  EXPECT_EQ(node.prev, nullptr);
  // A box larger than the world mesh on each side, so an entry left anywhere in the fine grid
  // would be found.
  VEC3 all0{-60, -10, -60}, all1{60, 30, 60};
  EXPECT_EQ(GRID_QueryBox(DynaGrid.candidates, DynaGrid.candidateCapacity, &DynaGrid.grids[0], &all0, &all1, 0, 0), 0u);
}

TEST_F(DynaGridTest, ALevelWithoutGeometryGetsNoGrid) {
  mobys.Install();
  scenery.Install();
  DYNAGRID_Init(38.0f);
  EXPECT_FALSE(DYNAGRID_IsActive());
  EXPECT_EQ(DynaGrid.grids[0].cells, nullptr);
  EXPECT_EQ(DynaGrid.candidates, nullptr);
  DYNAGRID_Reset();  // nothing to do
  // The choice of grid needs no built grid. 9 units in x and z is too wide for the fine one, and a
  // box 40 long but only 1 deep is too, since one wide axis is enough.
  VEC3 a{0, 0, 0}, b{9, 9, 9}, c{0, 0, 0}, d{40, 1, 1};
  EXPECT_EQ(DYNAGRID_GridFor(&a, &b), 1);
  // Exactly 8 units still fits the fine grid, and the height of 9 does not count.
  b = {8, 9, 8};
  EXPECT_EQ(DYNAGRID_GridFor(&a, &b), 0);
  EXPECT_EQ(DYNAGRID_GridFor(&c, &d), 1);
}

}  // namespace
