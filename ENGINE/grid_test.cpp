// test-labels: grid
#include "ENGINE/grid.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "SHARED/error_capture.h"

// Counts heap allocations so that a test can show a query makes none.
static std::atomic<int> g_allocations{0};
// Replaces the global operator for the whole test program. A zero-byte request asks malloc() for
// one byte, because malloc(0) may return null while new must not.
void* operator new(std::size_t n) {
  ++g_allocations;
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
// GCC 12 takes the memory of an inlined operator new for its own and calls free() on it a mismatch,
// although the operator new above hands out malloc() memory.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept { std::free(p); }
// The sized form must release malloc() memory as well, since the compiler may choose it for a
// delete.
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace {

// A grid over x, z in [0, 64] and y in [0, 10] with 8-unit cells: its minimum lies half a cell
// before, so cell boundaries run at x = -4 + 8k.
class GridTest : public testing::Test {
 protected:
  // Runs the full set-up, reserving one slot per listed box in each cell that GRID_CountBox finds
  // for it. The band is four cells, so with 8-unit cells heights run from -16 to 26.
  void Build(const std::vector<std::pair<VEC3, VEC3>>& reserve, float cell = 8.0f) {
    VEC3 lo{0, 0, 0}, hi{64, 10, 64};
    GRID_SetBounds(&grid, &lo, &hi, cell, cell, 4 * cell);
    GRID_Setup(&grid, 4 * cell);
    // The extra cell is the sentinel. Zeroed cells matter because the counting pass adds to used.
    cells.assign(size_t(grid.nx * grid.nz + 1), GridCell{});
    grid.cells = cells.data();
    uint32_t total = 0;
    // All boxes must be counted before GRID_SetupCells, which turns the counts into ranges and
    // resets them.
    for (auto& b : reserve) total += GRID_CountBox(cells.data(), &grid, &b.first, &b.second, 1);
    entries.assign(total, GridEntry{});
    grid.entries = total ? entries.data() : nullptr;
    GRID_SetupCells(&grid, total);
  }
  // Cell holding a box (column + nx * row), or -1.
  int CellOf(VEC3 lo, VEC3 hi) {
    uint32_t c, a, b;
    return GRID_QuantiseBox(&grid, &lo, &hi, &c, &a, &b) ? int(c) : -1;
  }
  // At most 64 handles come back, so a test that expects more would see a cut list.
  std::vector<GridHandle*> Box(VEC3 lo, VEC3 hi, uint16_t mask = 0, uint16_t value = 0) {
    GridHandle* out[64];
    uint32_t n = GRID_QueryBox(out, 64, &grid, &lo, &hi, mask, value);
    return std::vector<GridHandle*>(out, out + n);
  }
  std::vector<GridHandle*> Ray(VEC3 o, VEC3 d, float length, uint16_t mask = 0, uint16_t value = 0) {
    GridHandle* out[64];
    uint32_t n = GRID_QueryRay(out, 64, &grid, &o, &d, mask, value, length);
    return std::vector<GridHandle*>(out, out + n);
  }
  // Zeroed, so cells is null until Build runs. The grid then points into the two vectors below,
  // which must not be resized afterwards.
  Grid grid{};
  std::vector<GridCell> cells;
  std::vector<GridEntry> entries;
};

// x runs from -4 to 68, giving 72 / 8 = 9 columns, and y from -16 to 26, an extent of 42. The x
// scale is 512 / 8 = 64.
TEST_F(GridTest, SetUpGrowsTheBoundsByHalfACellAndTheBand) {
  Build({});
  EXPECT_EQ(grid.nx, 9);
  EXPECT_EQ(grid.nz, 9);
  EXPECT_FLOAT_EQ(grid.min.x, -4.0f);
  EXPECT_FLOAT_EQ(grid.min.y, -16.0f);
  EXPECT_FLOAT_EQ(grid.extent.y, 42.0f);
  EXPECT_FLOAT_EQ(grid.scaleX, 64.0f);
  EXPECT_FLOAT_EQ(grid.invScaleY, 42.0f / 4096.0f);
  // With nothing reserved, the sentinel closes the ranges at slot 0.
  EXPECT_EQ(cells.back().firstSlot, 0);
}

// Nothing is reserved, as finding the cell needs no slots. For x from 66 to 76, the offsets from
// the minimum are 70 and 80, and 150 / 16 = 9.375 gives column 9, one past the last.
TEST_F(GridTest, BoxesGoToTheCellOfTheirCentre) {
  Build({});
  struct Case {
    VEC3 lo, hi;
    int cell;
  } cases[] = {
      {{3, 1, 3}, {5, 2, 5}, 1 + 9},      // centre (4, 4) on a boundary: the higher cell
      {{2.9f, 1, 0}, {5, 2, 1}, 0},       // centre just below the boundary in x
      {{-10, 1, 0}, {20, 2, 1}, 1},       // wide boxes keep the centre's cell
      {{66, 1, 60}, {76, 2, 61}, -1},     // centre beyond the last column
      {{0, 27, 0}, {1, 30, 1}, -1},       // above the height range
      {{0, -30, 0}, {1, -16, 1}, -1},     // touches the bottom only
  };
  for (const Case& c : cases) EXPECT_EQ(CellOf(c.lo, c.hi), c.cell) << c.lo.x << "," << c.lo.z;
}

TEST_F(GridTest, PackingCutsWhatReachesBeyondHalfACell) {
  Build({});
  VEC3 lo{-10, -16, 1}, hi{20, 26, 2};  // cell 1 spans x 4..12, packed from x = 0
  uint32_t c, pmin, pmax;
  ASSERT_TRUE(GRID_QuantiseBox(&grid, &lo, &hi, &c, &pmin, &pmax));
  // Offset -6 gives -384 - 256 = -640, cut to 0, and the high side at offset 24 gives 1536 - 256 =
  // 1280, cut to 1023.
  EXPECT_EQ(pmin & 1023u, 0u);
  EXPECT_EQ(pmax & 1023u, 1023u);
  EXPECT_EQ(pmin >> 20, 0u);
  // The box's top meets the grid's top, which scales to 4096 and is held to the largest 12-bit
  // value.
  EXPECT_EQ(pmax >> 20, 4095u);
}

TEST_F(GridTest, QueriesReturnTouchingFacesAndFilterByFlags) {
  VEC3 lo{10, 2, 10}, hi{12, 4, 12};
  // The box ends at x = 12, on a cell boundary, so the count covers two columns and two rows for
  // each item. Both items still go to cell 10, where their centre lies.
  Build({{lo, hi}, {lo, hi}});
  GridHandle a{}, b{};
  ASSERT_TRUE(GRID_InsertBox(&grid, &a, &lo, &hi, 0x1));
  ASSERT_TRUE(GRID_InsertBox(&grid, &b, &lo, &hi, 0x8));
  EXPECT_EQ(a.index, 0);
  EXPECT_EQ(b.index, 1);
  // The box's high x packs to 768, and the query's low x of 12 gives 1280 - 512 = 768, so equal
  // values must count as meeting.
  EXPECT_EQ(Box({12, 4, 12}, {13, 5, 13}).size(), 2u);    // corner to corner
  EXPECT_EQ(Box({5, 0, 10}, {10, 2, 11}).size(), 2u);     // face to face in x and y
  // 12.2 becomes 780 in the same cell, past the 768 where the box ends.
  EXPECT_TRUE(Box({12.2f, 2, 10}, {13, 3, 11}).empty());  // a packed unit and more away
  // A mask of 0x8 with value 0 keeps items without that flag. The next line asks for 0x8 set and
  // 0x1 clear in one comparison.
  EXPECT_EQ(Box({0, 0, 0}, {30, 9, 30}, 0x8, 0), (std::vector<GridHandle*>{&a}));
  EXPECT_EQ(Box({0, 0, 0}, {30, 9, 30}, 0x9, 0x8), (std::vector<GridHandle*>{&b}));
  EXPECT_TRUE(Box({0, 5, 0}, {30, 9, 30}).empty());
  // The first column to search would be 12, beyond the last one, so the query returns before any
  // clamping.
  EXPECT_TRUE(Box({100, 0, 0}, {200, 9, 30}).empty());
}

TEST_F(GridTest, InsertionBeyondTheReservedSlotsIsRefused) {
  VEC3 lo{10, 2, 10}, hi{11, 3, 11};
  Build({{lo, hi}});
  GridHandle a{}, b{};
  // A recognisable value, to show that a refused insertion leaves the handle untouched.
  b.index = 77;
  ASSERT_TRUE(GRID_InsertBox(&grid, &a, &lo, &hi, 0));
  // Created after the first insertion, so the single report expected below belongs to the refused
  // one.
  ErrCapture reports;
  EXPECT_FALSE(GRID_InsertBox(&grid, &b, &lo, &hi, 0));
  EXPECT_EQ(b.index, 77);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports.Text(0), "Grid cell 10 is full (1 slots reserved).");
  VEC3 far{50, 2, 50}, far2{51, 3, 51};
  EXPECT_FALSE(GRID_InsertBox(&grid, &b, &far, &far2, 0));  // nothing counted there
}

TEST_F(GridTest, RemovalMovesTheLastEntryIntoTheHole) {
  VEC3 lo{10, 2, 10}, hi{11, 3, 11};
  Build({{lo, hi}, {lo, hi}, {lo, hi}});
  GridHandle h[3]{};
  for (GridHandle& x : h) ASSERT_TRUE(GRID_InsertBox(&grid, &x, &lo, &hi, 0));
  // h[2] sits in slot 2, the last used one, so no other handle needs a new index.
  GRID_Remove(&grid, h[2].index);  // the last used slot: only the count drops
  EXPECT_EQ(h[0].index, 0);
  EXPECT_EQ(h[1].index, 1);
  EXPECT_EQ(Box(lo, hi), (std::vector<GridHandle*>{&h[0], &h[1]}));
  // Slot 0 is freed while slot 1 is the last used, so h[1] moves down and its index becomes 0.
  GRID_Remove(&grid, h[0].index);  // another: the last moves into its place
  EXPECT_EQ(h[1].index, 0);
  EXPECT_EQ(Box(lo, hi), (std::vector<GridHandle*>{&h[1]}));
  // One entry remains in slot 0, so slot 1 lies past the last used slot and the call returns
  // early.
  GRID_Remove(&grid, 1);  // no longer a used slot: nothing happens
  EXPECT_EQ(Box(lo, hi).size(), 1u);
}

TEST_F(GridTest, QueriesVisitRowsThenColumnsEntriesAndNodesInTheirOrder) {
  // Two items in cell (1, 1), one in cell (2, 1) and one in (1, 2); a node in (1, 1).
  VEC3 b11{5, 2, 5}, b21{13, 2, 5}, b12{5, 2, 13}, top{1, 1, 1};
  // Each box stays more than half a unit inside its cell, so it reserves a slot in that cell
  // alone.
  Build({{b11, V3Add(b11, top)}, {b11, V3Add(b11, top)}, {b21, V3Add(b21, top)}, {b12, V3Add(b12, top)}});
  GridHandle e1{}, e2{}, e3{}, e4{};
  GridNode node{};
  VEC3 t11 = V3Add(b11, top), t21 = V3Add(b21, top), t12 = V3Add(b12, top);
  // Inserted out of cell order on purpose: the results must follow rows and columns, and insertion
  // order only within a cell.
  ASSERT_TRUE(GRID_InsertBox(&grid, &e3, &b12, &t12, 0));
  ASSERT_TRUE(GRID_InsertBox(&grid, &e2, &b21, &t21, 0));
  ASSERT_TRUE(GRID_InsertBox(&grid, &e1, &b11, &t11, 0));
  ASSERT_TRUE(GRID_InsertBox(&grid, &e4, &b11, &t11, 0));
  ASSERT_TRUE(GRID_LinkBox(&grid, &node, &b11, &t11, 0));
  std::vector<GridHandle*> box = Box({0, 0, 0}, {20, 9, 20});
  // Row 1 comes first, with entries before the node in cell (1, 1), then cell (2, 1), then row 2.
  EXPECT_EQ(box, (std::vector<GridHandle*>{&e1, &e4, &node.handle, &e2, &e3}));
  // The segment along x through row 1: per cell, nodes first.
  std::vector<GridHandle*> ray = Ray({0, 2.5f, 5.5f}, {1, 0, 0}, 20);
  // z = 5.5 lies 608 units from the minimum, so rows 0 and 1 are searched and e3 in row 2 is not
  // visited.
  EXPECT_EQ(ray, (std::vector<GridHandle*>{&node.handle, &e1, &e4, &e2}));
}

TEST_F(GridTest, NodesLinkUnlinkAndRelink) {
  Build({});
  VEC3 lo{10, 2, 10}, hi{11, 3, 11}, lo2{30, 2, 30}, hi2{31, 3, 31};
  // Zeroed nodes have a null prev, which GRID_LinkBox needs because it unlinks before linking.
  GridNode a{}, b{};
  ASSERT_TRUE(GRID_LinkBox(&grid, &a, &lo, &hi, 0x4));
  ASSERT_TRUE(GRID_LinkBox(&grid, &b, &lo, &hi, 0x2));
  EXPECT_EQ(a.handle.index, 0x4);
  EXPECT_EQ(Box(lo, hi), (std::vector<GridHandle*>{&b.handle, &a.handle}));  // newest first
  // b is first in its list, so its prev points at the cell and unlinking rewrites the cell's head.
  GRID_Unlink(&b);
  EXPECT_EQ(b.prev, nullptr);
  EXPECT_EQ(Box(lo, hi), (std::vector<GridHandle*>{&a.handle}));
  GRID_Unlink(&b);  // unlinked already: nothing
  ASSERT_TRUE(GRID_LinkBox(&grid, &a, &lo2, &hi2, 0x4));  // relinking moves it
  EXPECT_TRUE(Box(lo, hi).empty());
  EXPECT_EQ(Box(lo2, hi2), (std::vector<GridHandle*>{&a.handle}));
  VEC3 above{10, 40, 10}, above2{11, 41, 11};
  // The box starts 56 units above the grid's minimum, over the extent of 42, so it is refused and
  // the node stays unlinked.
  EXPECT_FALSE(GRID_LinkBox(&grid, &b, &above, &above2, 0));
  EXPECT_EQ(b.prev, nullptr);
}

TEST_F(GridTest, ClearLeavesEveryOwnerUnplacedAndEveryNodeUnlinked) {
  VEC3 lo{10, 2, 10}, hi{11, 3, 11};
  Build({{lo, hi}, {lo, hi}});
  GridHandle t{}, s{};
  GridNode n{};
  GRID_InsertBox(&grid, &t, &lo, &hi, 0);
  GRID_InsertBox(&grid, &s, &lo, &hi, 0);
  GRID_LinkBox(&grid, &n, &lo, &hi, 0);
  GRID_Clear(&grid);
  EXPECT_EQ(t.index, GRID_NO_SLOT);
  EXPECT_EQ(s.index, GRID_NO_SLOT);
  EXPECT_EQ(n.prev, nullptr);
  EXPECT_TRUE(Box({0, 0, 0}, {64, 9, 64}).empty());
  // Clearing keeps the reserved ranges, so the slot can be used again without another counting
  // pass.
  EXPECT_TRUE(GRID_InsertBox(&grid, &t, &lo, &hi, 0));  // the slots are free again
  EXPECT_EQ(t.index, 0);
}

TEST_F(GridTest, SegmentsGiveTheSameHandlesWhicheverWayTheyRun) {
  std::vector<std::pair<VEC3, VEC3>> boxes;
  for (int i = 0; i < 40; ++i) {
    // The multipliers share no factor with 60, so the 40 boxes get distinct x and z values and the
    // layout is the same on each run.
    VEC3 lo{float(i * 37 % 60), float(i % 7), float(i * 23 % 60)};
    boxes.push_back({lo, V3Add(lo, V3(1.5f, 1.5f, 1.5f))});
  }
  Build(boxes);
  std::vector<GridHandle> h(boxes.size());
  for (size_t i = 0; i < boxes.size(); ++i) GRID_InsertBox(&grid, &h[i], &boxes[i].first, &boxes[i].second, 0);
  struct Seg {
    // All four segments run towards -x, so the first query below turns its segment round and the
    // reversed one does not.
    VEC3 a, b;
  } segs[] = {{{60, 3, 2}, {1, 4, 58}}, {{50, 1, 50}, {2, 6, 2}}, {{63, 2, 30}, {0, 2, 30}}, {{40, 0, 0}, {3, 5, 0.5f}}};
  size_t met = 0;
  for (const Seg& s : segs) {
    VEC3 d = V3Sub(s.b, s.a);
    float len = std::sqrt(V3LenSq(d));
    d = V3Scale(d, 1.0f / len);
    std::vector<GridHandle*> back = Ray(s.a, d, len);
    std::vector<GridHandle*> fwd = Ray(s.b, V3Scale(d, -1.0f), len);
    // Vectors are compared, so the order of the handles must agree as well as the set.
    EXPECT_EQ(back, fwd);
    met += back.size();
  }
  // Guards against the comparison passing on empty results alone.
  EXPECT_GT(met, 4u);
}

TEST_F(GridTest, QueriesStopWhenTheOutputIsFull) {
  VEC3 lo{10, 2, 10}, hi{11, 3, 11};
  Build({{lo, hi}, {lo, hi}, {lo, hi}});
  GridHandle h[3]{};
  for (GridHandle& x : h) GRID_InsertBox(&grid, &x, &lo, &hi, 0);
  GridHandle* out[2] = {nullptr, nullptr};
  // The array holds exactly two handles, so a third write would go past its end.
  EXPECT_EQ(GRID_QueryBox(out, 2, &grid, &lo, &hi, 0, 0), 2u);
  VEC3 o{0, 2.5f, 10.5f}, d{1, 0, 0};
  EXPECT_EQ(GRID_QueryRay(out, 2, &grid, &o, &d, 0, 0, 30), 2u);
  EXPECT_EQ(out[1], &h[1]);
}

// Every item whose box meets the query box or segment is returned (the grid is conservative).
TEST_F(GridTest, PropertyNoItemThatMeetsTheQueryIsMissed) {
  // A fixed seed makes failures repeatable with the same C library.
  srand(12345);
  auto rnd = [](float lo, float hi) { return lo + (hi - lo) * float(rand()) / float(RAND_MAX); };
  std::vector<std::pair<VEC3, VEC3>> boxes;
  for (int i = 0; i < 60; ++i) {
    VEC3 lo{rnd(0, 60), rnd(0, 8), rnd(0, 60)};
    // Sides stay under 4 units, so a box reaches less than 2 units past its centre and its packed
    // x and z are never cut at half a cell, 4 units here. Wider boxes could be cut and break the
    // property.
    boxes.push_back({lo, V3Add(lo, V3(rnd(0.1f, 4), rnd(0.1f, 2), rnd(0.1f, 4)))});
  }
  Build(boxes);
  std::vector<GridHandle> h(boxes.size());
  std::vector<GridNode> nodes(boxes.size());
  for (size_t i = 0; i < boxes.size(); ++i) {
    // Alternates fixed entries and linked nodes, so both storage paths are searched by the same
    // queries.
    if (i % 2) GRID_InsertBox(&grid, &h[i], &boxes[i].first, &boxes[i].second, 0);
    else GRID_LinkBox(&grid, &nodes[i], &boxes[i].first, &boxes[i].second, 0);
  }
  auto handleOf = [&](size_t i) { return i % 2 ? &h[i] : &nodes[i].handle; };
  for (int q = 0; q < 200; ++q) {
    VEC3 lo{rnd(-5, 64), rnd(-2, 9), rnd(-5, 64)};
    VEC3 hi = V3Add(lo, V3(rnd(0, 12), rnd(0, 4), rnd(0, 12)));
    // Larger than the 60 items, so a miss cannot come from a full output.
    GridHandle* out[128];
    uint32_t n = GRID_QueryBox(out, 128, &grid, &lo, &hi, 0, 0);
    std::set<GridHandle*> got(out, out + n);
    for (size_t i = 0; i < boxes.size(); ++i) {
      const VEC3 &bl = boxes[i].first, &bh = boxes[i].second;
      // The reference uses the unpacked boxes and counts touching as meeting. Only misses fail the
      // test; extra candidates are allowed.
      bool meets = bl.x <= hi.x && bh.x >= lo.x && bl.y <= hi.y && bh.y >= lo.y && bl.z <= hi.z && bh.z >= lo.z;
      if (meets) { EXPECT_TRUE(got.count(handleOf(i))) << "box query " << q << " missed " << i; }
    }
    // A segment between two random points against the boxes by slabs.
    VEC3 a{rnd(-2, 62), rnd(0, 9), rnd(-2, 62)}, b{rnd(-2, 62), rnd(0, 9), rnd(-2, 62)};
    VEC3 d = V3Sub(b, a);
    float len = std::sqrt(V3LenSq(d));
    d = V3Scale(d, 1.0f / len);
    n = GRID_QueryRay(out, 128, &grid, &a, &d, 0, 0, len);
    got = std::set<GridHandle*>(out, out + n);
    for (size_t i = 0; i < boxes.size(); ++i) {
      const VEC3 &bl = boxes[i].first, &bh = boxes[i].second;
      float t0 = 0, t1 = len;
      const float o[3] = {a.x, a.y, a.z}, dd[3] = {d.x, d.y, d.z}, l[3] = {bl.x, bl.y, bl.z}, u[3] = {bh.x, bh.y, bh.z};
      // Clips the stretch from t0 to t1 by each axis in turn and stops once it is empty.
      for (int k = 0; k < 3 && t0 <= t1; ++k) {
        if (std::fabs(dd[k]) < 1e-7f) {
          // A segment parallel to this axis and outside its slab can never meet the box, so the
          // stretch is made empty.
          if (o[k] < l[k] || o[k] > u[k]) t0 = 1, t1 = 0;
          continue;
        }
        float e0 = (l[k] - o[k]) / dd[k], e1 = (u[k] - o[k]) / dd[k];
        // A negative direction reaches the high face first, so the two distances are put in order.
        if (e0 > e1) std::swap(e0, e1);
        t0 = std::max(t0, e0);
        t1 = std::min(t1, e1);
      }
      // Requires more than 0.001 units inside the box, so a grazing contact decided by rounding is
      // not demanded.
      if (t0 < t1 - 1e-3f) { EXPECT_TRUE(got.count(handleOf(i))) << "segment " << q << " missed " << i; }
    }
  }
}

TEST_F(GridTest, QueriesAllocateNothing) {
  VEC3 lo{10, 2, 10}, hi{11, 3, 11};
  Build({{lo, hi}});
  GridHandle h{};
  GRID_InsertBox(&grid, &h, &lo, &hi, 0);
  GridHandle* out[8];
  VEC3 o{0, 2.5f, 0}, d{0.6f, 0, 0.8f}, qlo{0, 0, 0}, qhi{64, 9, 64};
  // Read after Build and the insertion. The queries are called directly because the fixture's Box
  // and Ray helpers build vectors, which allocate.
  int before = g_allocations;
  uint32_t n = GRID_QueryBox(out, 8, &grid, &qlo, &qhi, 0, 0) + GRID_QueryRay(out, 8, &grid, &o, &d, 0, 0, 40);
  EXPECT_EQ(g_allocations, before);
  // One handle from each query shows that the unchanged count does not come from queries that
  // found nothing.
  EXPECT_EQ(n, 2u);
}

}  // namespace
