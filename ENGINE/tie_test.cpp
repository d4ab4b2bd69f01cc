// test-labels: moby grid
#include "ENGINE/tie.h"

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CORE/DynaGrid.h"
#include "tests/call_recorder.h"
#include "ENGINE/model.h"
#include "ENGINE/scenery_test_world.h"
#include "ENGINE/material.h"
#include "ENGINE/shadow.h"
#include "ENGINE/sort.h"
#include "ENGINE/texture.h"
#include "ENGINE/view_test_frusta.h"
#include "platform/gu/gu.h"

namespace {

struct Recorded {
  std::vector<std::pair<std::string, std::pair<int32_t, int32_t>>> calls;
  std::map<std::string, int32_t> answers;
} g;

int32_t Record(const char* name, int32_t, int32_t a, int32_t b) {
  g.calls.push_back({name, {a, b}});
  auto it = g.answers.find(name);
  return it == g.answers.end() ? 0 : it->second;
}

// The draws write into a call list the test reads back.
alignas(16) uint32_t g_list[16384];
void OpenList() { sceGuStart(GU_CALL, g_list, sizeof g_list); }
// The ambient alphas written into the list since it was opened (after the material alpha; the
// lighting blocks write theirs after the ambient colour).
std::vector<int32_t> AmbientAlphas() {
  std::vector<int32_t> out;
  for (const uint32_t* w = g_list + 1; w < static_cast<const uint32_t*>(sceGuGetCursor()); ++w)
    if (*w >> 24 == 0x5D && w[-1] >> 24 == 0x58) out.push_back(int32_t(*w & 0xFF));
  return out;
}

// Every model id of the table names the one model the test draws.
class TieTest : public testing::Test {
 protected:
  void SetUp() override {
    g = Recorded{};
    CALL_Recorder = Record;
    UseModelForEveryId(rigid.model());
    FRUSTUM_SetCurrent(TestFrustumEverything());
    const VEC3 origin{0, 0, 0};
    SHADOW_SetupProjection(&origin, 100.0f);  // every tie in the shadow light's view
  }
  void TearDown() override {
    CALL_Recorder = nullptr;
    FRUSTUM_SetCurrent(nullptr);
  }
  FakeModel rigid{0x10000004u};
  SceneryTestWorld world{16, 16};
};

// Two rows of one submesh each, so that queued rows become bucket items that name their row.
alignas(16) uint32_t g_rowList[2][2] = {{0, 0x0B000000u}, {0, 0x0B000000u}};
alignas(16) uint8_t g_submeshes[2][16];
void GiveRows(FakeModel& m) {
  FakeModel::Put(m.data, 0x04, uint32_t(2));
  for (int r = 0; r < 2; ++r) {
    std::memset(g_submeshes[r], 0, 16);
    FakeModel::Put(g_submeshes[r], 12, &g_rowList[r][0]);
    FakeModel::Put(m.data, 8 + 48 * r + 24, uint32_t(1));
    FakeModel::Put(m.data, 8 + 48 * r + 28, g_submeshes[r]);
  }
  FakeModel::Put(m.data, 8 + 4, 1.0f);
  FakeModel::Put(m.data, 8 + 48 + 4, 1.0f);
}

// (lod | opaque << 8, alpha) of each queued level, in queue order: the row from the submesh list
// of the bucket item, opaque from its list (0 and 1 are the first lists).
std::vector<std::pair<int32_t, uint32_t>> Queued() {
  std::vector<std::pair<int32_t, uint32_t>> out;
  for (uint32_t i = 0; i < SORT_ItemCount(); ++i) {
    const SORT_Item* it = SORT_GetItem(i);
    const int32_t row = it->displayList == &g_rowList[1][0] ? 1 : 0;
    out.push_back({row | int32_t((it->key >> 30) < 2) << 8, it->colour >> 24});
  }
  return out;
}
// The calls of row 0's submesh list written since the list was opened.
uint32_t RowZeroCalls() {
  uint32_t n = 0;
  const uint32_t low = uint32_t(reinterpret_cast<uintptr_t>(&g_rowList[0][0])) & 0x00FFFFFFu;
  for (const uint32_t* w = g_list; w < static_cast<const uint32_t*>(sceGuGetCursor()); ++w)
    n += *w == (0x0A000000u | low);
  return n;
}

TEST_F(TieTest, LevelsOfDetailCrossFadeOverTheFadeLength) {
  struct Case {
    float d;
    std::vector<std::pair<int32_t, uint32_t>> queued;
    uint8_t receiver;
  } cases[] = {
      {5.0f, {{0x100, 255}}, 1},                 // inside the near distance
      {10.0f, {{0x100, 255}}, 1},                // exactly at it: near only, may receive
      {12.0f, {{0x100, 255}, {0x001, 128}}, 0},  // a quarter in: near opaque, far at 128
      {14.0f, {{0x101, 255}, {0x000, 255}}, 0},  // half way: far opaque, near at 255
      {17.0f, {{0x101, 255}, {0x000, 64}}, 0},
      {18.0f, {{0x101, 255}}, 0},                // beyond near + fade: far only
      {40.0f, {{0x101, 255}}, 0},
  };
  for (const Case& c : cases) {
    TieLodChoice choice = TIE_ChooseLods(c.d, 10.0f, 8.0f);
    std::vector<std::pair<int32_t, uint32_t>> got;
    for (uint32_t k = 0; k < choice.count; ++k)
      got.push_back({choice.entry[k].lod | choice.entry[k].opaque << 8, choice.entry[k].alpha});
    EXPECT_EQ(got, c.queued) << "distance " << c.d;
    EXPECT_EQ(choice.receiver, c.receiver) << "distance " << c.d;
  }
}

TEST_F(TieTest, DrawAllQueuesVisibleTiesOfTheFrameGroupsAndDefersReceivers) {
  TieType* type = world.AddTies(3, nullptr, {{12, 0, 0}, {5, 0, 0}, {30, 0, 0}, {0, 0, 1}, {0, 0, 2}});
  TieInstance* t = type->instances;
  t->nearDistance = 10.0f;
  t->fadeLength = 8.0f;
  TieInstance* t1 = TIE_NextInstance(t);
  t1->nearDistance = 10.0f;
  t1->fadeLength = 8.0f;
  TieInstance* t2 = TIE_NextInstance(t1);
  t2->nearDistance = 10.0f;
  t2->fadeLength = 8.0f;
  TieInstance* t3 = TIE_NextInstance(t2);
  t3->groupBit = 4;  // not in the frame's groups
  TieInstance* t4 = TIE_NextInstance(t3);
  t4->flags = 0;     // not visible
  world.Install();
  GiveRows(rigid);
  OpenList();
  SORT_ResetBuckets();
  VEC3 origin{0, 0, 0};
  TIE_DrawAll(&origin, 0x1);
  EXPECT_EQ(Queued(), (std::vector<std::pair<int32_t, uint32_t>>{{0x100, 255}, {0x001, 128}, {0x100, 255}, {0x101, 255}}));
  OpenList();
  TIE_DrawDeferred();
  EXPECT_EQ(RowZeroCalls(), 1u) << "only the tie within its near distance is drawn again";
  SORT_ClearBuckets();
  OpenList();
  FRUSTUM_SetCurrent(TestFrustumNothing());
  TIE_DrawAll(&origin, 0xFFFFFFFF);
  EXPECT_TRUE(Queued().empty()) << "outside the view";
  TIE_DrawDeferred();
  EXPECT_EQ(RowZeroCalls(), 0u) << "the queue is emptied by each draw";
  sceGuFinish();
}

TEST_F(TieTest, ShrubAlphaFadesOverTheLastFiveUnits) {
  struct Case {
    float d;
    uint8_t D;
    int32_t alpha, pass;
  } cases[] = {
      {7.0f, 10, 153, 1}, {4.0f, 10, 255, 0}, {5.0f, 10, 255, 0}, {10.0f, 10, 0, 1},
      {10.5f, 10, -1, -1}, {2.0f, 3, 51, 1},  // a draw distance below the fade width is never opaque
  };
  for (const Case& c : cases) {
    int32_t pass = -1;
    EXPECT_EQ(SHRUB_GetAlpha(c.d * c.d, c.D, &pass), c.alpha) << c.d;
    if (c.alpha >= 0) { EXPECT_EQ(pass, c.pass) << c.d; }
  }
}

TEST_F(TieTest, ShrubPassesDrawTheirOwnShrubsAndAForeignModelEndsThePass) {
  FakeModel shrubModel{0x10000003u};
  FakeModel::Put(shrubModel.parts, 0x6C, uint32_t(1));  // one pass
  UseModelForEveryId(shrubModel.model());
  world.AddShrubs(1, nullptr, {{7, 0, 0}, {4, 0, 0}, {10.5f, 0, 0}}, 10);
  world.Install();
  VEC3 origin{0, 0, 0};
  // Each alpha is written when it changes; the pass ends with the opaque alpha.
  auto alphas = [] {
    std::vector<int32_t> out = AmbientAlphas();
    OpenList();
    return out;
  };
  OpenList();
  TEX_SetAmbientAlpha(0);
  OpenList();
  SHRUB_DrawAll(&origin, 1, nullptr, 0);
  EXPECT_EQ(MATERIAL_CountBlockCalls(g_list, static_cast<const uint32_t*>(sceGuGetCursor())), 1);
  EXPECT_EQ(alphas(), (std::vector<int32_t>{255}));
  g.calls.clear();
  SHRUB_DrawAll(&origin, 1, nullptr, 1);
  EXPECT_EQ(alphas(), (std::vector<int32_t>{153, 255}));
  g.calls.clear();
  SHRUB_DrawAll(&origin, 1, nullptr, 2);
  EXPECT_EQ(alphas(), (std::vector<int32_t>{153, 255}));
  g.calls.clear();
  UseModelForEveryId(rigid.model());
  TEX_SetAmbientAlpha(0);
  OpenList();
  SHRUB_DrawAll(&origin, 1, nullptr, 2);
  EXPECT_TRUE(alphas().empty()) << "no shrub drawn and no closing state";
}

TEST_F(TieTest, GridBoxesAndRemovalFromTheGrid) {
  FakeMesh mesh{{-1, 0, -2}, {1, 4, 2}};
  TieType* type = world.AddTies(0, mesh.mesh(), {{10, 0, 10}});
  TieInstance* tie = type->instances;
  // Turned a quarter about y: the box's x and z extents swap.
  tie->matrix.m[0] = 0;
  tie->matrix.m[2] = -1;
  tie->matrix.m[8] = 1;
  tie->matrix.m[10] = 0;
  world.Install();
  VEC3 lo, hi;
  ASSERT_TRUE(TIE_GetGridBox(&lo, &hi, tie));
  EXPECT_FLOAT_EQ(lo.x, 8.0f);
  EXPECT_FLOAT_EQ(hi.x, 12.0f);
  EXPECT_FLOAT_EQ(lo.z, 9.0f);
  EXPECT_FLOAT_EQ(hi.y, 4.0f);
  ASSERT_TRUE(TIE_GetCentreGridBox(&lo, &hi, tie));
  EXPECT_FLOAT_EQ(lo.y, 2.0f - 0.03125f);
  EXPECT_FLOAT_EQ(hi.x, 10.03125f);
  VEC3 ulo{0, 0, 0}, uhi{0, 0, 0};
  TIE_AddGridBox(&ulo, &uhi, tie);
  EXPECT_FLOAT_EQ(uhi.x, 12.03125f);
  EXPECT_FLOAT_EQ(ulo.x, 0.0f);
  TieType* bare = world.AddTies(0, nullptr, {{0, 0, 0}});
  EXPECT_FALSE(TIE_GetGridBox(&lo, &hi, bare->instances));

  // In a grid, removed twice: the second time does nothing.
  Grid& grid = DynaGrid.grids[0];
  VEC3 gmin{0, 0, 0}, gmax{20, 5, 20};
  GRID_SetBounds(&grid, &gmin, &gmax, 8, 8, 32);
  GRID_Setup(&grid, 32);
  std::vector<GridCell> cells(size_t(grid.nx * grid.nz + 1));
  grid.cells = cells.data();
  ASSERT_TRUE(TIE_GetCentreGridBox(&lo, &hi, tie));
  uint32_t total = GRID_CountBox(grid.cells, &grid, &lo, &hi, 2);
  std::vector<GridEntry> entries(total);
  grid.entries = entries.data();
  GRID_SetupCells(&grid, total);
  GridHandle other{GRID_NO_SLOT, OBJ_KIND_TIE, 0, nullptr};
  ASSERT_TRUE(GRID_InsertBox(&grid, &tie->grid, &lo, &hi, 0));
  ASSERT_TRUE(GRID_InsertBox(&grid, &other, &lo, &hi, 0));
  TIE_RemoveFromGrid(tie);
  EXPECT_EQ(tie->grid.index, GRID_NO_SLOT);
  EXPECT_EQ(other.index, 0) << "the last entry moved into the hole";
  TIE_RemoveFromGrid(tie);
  EXPECT_EQ(other.index, 0);
  GridHandle* out[4];
  EXPECT_EQ(GRID_QueryBox(out, 4, &grid, &lo, &hi, 0, 0), 1u);
  grid = Grid{};
}

}  // namespace
