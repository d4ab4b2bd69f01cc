// test-labels: crates
// The crates' batched drawing on level data: the cells and the camera's cell, the cached
// fragments and their rewrites, the light slots between crates, and the half-light group.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "MOBYS/Crate/crate_test_level.h"
#include "SHARED/error_capture.h"
#include "SHARED/mempool.h"
#include "platform/gu/gu.h"
#include "platform/memmap/memmap.h"

namespace {

using cratetest::Place;

// Checks the batched crate drawing by reading the GE command list it writes and the fragments it
// caches. The fixture loads a scene, moves the camera and runs a group's draw callback into a
// private list, whose words come back as a vector. The tests then look for words built by Word,
// which keeps the command in the top byte and puts the upper 24 bits of the float below it.
// Loading builds the cell grid and the fragments; selecting a cell fills the batch and gives its
// crates their entries, so entries can be checked after that step and not before.
uint32_t Word(uint32_t cmd, float f) {
  uint32_t bits;
  std::memcpy(&bits, &f, 4);
  return cmd | bits >> 8;
}

class CrateDraw : public cratetest::CrateLevel {
 protected:
  // The level's extra top-level fields, such as the lights, go in through top; an empty string
  // takes the plain loader.
  void Load(const std::string& scene, const std::string& top = "") {
    ErrCapture quiet;
    if (top.empty())
      LoadCrates(scene);
    else
      LoadCratesWith(top, scene);
  }
  // One draw callback of the group into a list of its own; the list's words.
  std::vector<uint32_t> Draw(CrateGroup* g) {
    constexpr int kBytes = 16384;
    // The list is allocated on the first call and written over by each later one, so the words are
    // returned as a copy that stays valid across further draws.
    static uint32_t* list = nullptr;
    if (!list) list = static_cast<uint32_t*>(MEM_AllocAligned(16, kBytes, 0, "test", __LINE__));
    sceGuStart(GU_DIRECT, list, kBytes);
    // A null group leaves just what the list's start and finish write, the baseline for a draw
    // that adds nothing.
    if (g) CrateShared_Draw(g);
    const int bytes = sceGuFinish();
    return std::vector<uint32_t>(list, list + bytes / 4);
  }
  static void Camera(float x, float z) { SetCamera({x, 2.0f, z}); }
};

TEST_F(CrateDraw, TheCameraCellIsTheNearestCellOfTheExtent) {
  // Four columns of 50 over x = 0 .. 200; every cell list has a margin of one cell size (64).
  Load(Place("a", "Crate", 0, 0, 0) + ",\n" + Place("b", "Crate", 100, 0, 0) + ",\n" + Place("c", "Crate", 200, 0, 0));
  CrateGroup* g = Crate_Group();
  ASSERT_EQ(g->cells.columns, 4);
  ASSERT_EQ(g->cells.rows, 1);
  struct Case {
    float x;
    int32_t cell;
  };
  // With columns 50 wide, x 120 gives 120 / 50 = 2.4, so column 2. Positions outside the extent
  // clamp to the first or last column; 1e30 does not fit an int32, so the clamp has to act before
  // the conversion to an integer.
  for (const Case& c : {Case{-5000, 0}, Case{20, 0}, Case{120, 2}, Case{5000, 3}, Case{1e30f, 3}}) {
    Camera(c.x, 0.0f);
    CrateShared_SelectCell(g);
    EXPECT_EQ(g->currentCell, c.cell) << "camera x " << c.x;
  }
  // Column 3 covers 150 .. 200; with the margin its list begins at 86, so b at 100 is in it.
  std::vector<int> cell3(g->cells.indices + g->cells.offsets[3], g->cells.indices + g->cells.offsets[4]);
  EXPECT_EQ(cell3, (std::vector<int>{1, 2}));
  // The last case of the loop left the camera in cell 3, so the batch holds b and c. That is also
  // why b has an entry here and a has none.
  EXPECT_EQ(g->batches[0].count, 2);
  ASSERT_NE(CrateShared_State(MobyNamed("b"))->entry, nullptr);
  const VEC3 centre = CrateShared_State(MobyNamed("b"))->entry->centre;
  EXPECT_NEAR(centre.y, 0.5f, 1e-4f) << "the model's centre, half a unit up, through the crate's matrix";
  EXPECT_NEAR(centre.x, 100.0f, 1e-4f);
  EXPECT_EQ(CrateShared_State(MobyNamed("a"))->entry, nullptr);
}

TEST_F(CrateDraw, ACrateOneCellSizePastABorderBelongsToTheCell) {
  // Two columns of 64 over x = 0 .. 128: column 1 begins at 64, and a at 0 is 64 before it.
  Load(Place("a", "Crate", 0, 0, 0) + ",\n" + Place("b", "Crate", 128, 0, 0));
  const CrateCellGrid& cells = Crate_Group()->cells;
  ASSERT_EQ(cells.columns, 2);
  std::vector<int> cell1(cells.indices + cells.offsets[1], cells.indices + cells.offsets[2]);
  // The list of column 1 begins at 64 - 64 = 0, exactly where a stands, so the border itself
  // counts as inside.
  EXPECT_EQ(cell1, (std::vector<int>{0, 1}));
}

TEST_F(CrateDraw, AGroupWithoutActiveCratesSelectsNoCell) {
  // Flags of 0 leave the ammunition crate inactive. Its group then has a crate in the level but a
  // grid of no columns, and the cell stays at -1.
  Load(Place("a", "Crate", 0, 0, 0) + ",\n" + Place("off", "CrateAmmo", 10, 0, 0, R"(, "flags": 0)"));
  CrateGroup* g = CrateAmmo_Group();
  EXPECT_EQ(g->cells.columns, 0);
  CrateShared_SelectCell(g);
  EXPECT_EQ(g->currentCell, -1);
  const size_t empty = Draw(nullptr).size();
  EXPECT_EQ(Draw(g).size(), empty) << "nothing drawn, nothing set up";
}

TEST_F(CrateDraw, FragmentsHoldTheMatrixAndTheStaticLightsInAtMost32Words) {
  const std::string lights =
      R"("lights": {"point": [{"position": [1, 1, 0], "colour": "0x00FFFFFF", "radius": 10},
                              {"position": [-1, 1, 0], "colour": "0x00FFFFFF", "radius": 10},
                              {"position": [0, 1, 1], "colour": "0x00FFFFFF", "radius": 10},
                              {"position": [0, 1, -1], "colour": "0x00FFFFFF", "radius": 10}]})";
  Load(Place("a", "Crate", 0, 0, 0), lights);
  CrateGroup* g = Crate_Group();
  const CrateFragment& f = g->fragments[0];
  ASSERT_NE(f.words, nullptr);
  // Each light takes 6 words after the 13 of the header and matrix, and one closing word follows:
  // 13 + 6 * 3 + 1 = 32. A fourth light would need 38.
  EXPECT_EQ(f.budget, 3) << "the fragment's own budget: three of the four lights";
  EXPECT_EQ(f.words[0], 0x3A000000u);
  // Index 13 + 18 = 31 is the last word of the fragment, directly after the third light.
  EXPECT_EQ(f.words[13 + 6 * 3], 0x0B000000u);
  EXPECT_EQ(13u + 6 * 3 + 1, CRATE_FRAGMENT_WORDS);
  EXPECT_EQ(g->fragmentUsed, CRATE_FRAGMENT_BYTES);
}

TEST_F(CrateDraw, AMovedCrateIsDrawnInlineThenFromItsRewrittenFragment) {
  Load(Place("a", "Crate", 0, 0, 0));
  CrateGroup* g = Crate_Group();
  Moby* a = MobyNamed("a");
  Camera(0.0f, -10.0f);
  CrateShared_SelectCell(g);
  CrateFragment& f = g->fragments[0];
  // Word 0 is the header and the matrix follows as four columns of three floats. The y
  // translation, m[13], is therefore at 1 + 3 * 3 + 1 = 11.
  const uint32_t yWord = Word(0x3B000000u, 0.0f);
  ASSERT_EQ(f.words[11], yWord);
  a->matrix.m[13] = 0.5f;
  // Moved marks the fragment as stale. The count of 2 covers two draws: the first writes the new
  // matrix into the list itself, the second rewrites the fragment and brings the count to 0.
  CrateShared_Moved(a);
  EXPECT_EQ(f.dirty, 2);
  const std::vector<uint32_t> first = Draw(g);
  EXPECT_EQ(f.words[11], yWord) << "drawn inline: the cache is left alone";
  EXPECT_NE(std::find(first.begin(), first.end(), Word(0x3B000000u, 0.5f)), first.end());
  Draw(g);
  EXPECT_EQ(f.dirty, 0);
  EXPECT_EQ(f.words[11], Word(0x3B000000u, 0.5f)) << "rewritten on the second frame";
}

TEST_F(CrateDraw, TheLightSlotsOfTheCrateBeforeAreSwitchedOff) {
  // Crate b at x 10 has three lights near it, a and c two: after b, slot 2 is switched off.
  const std::string lights =
      R"("lights": {"point": [{"position": [0, 1, 1], "colour": "0x00FFFFFF", "radius": 2},
                              {"position": [0, 1, -1], "colour": "0x00FFFFFF", "radius": 2},
                              {"position": [10, 1, 1], "colour": "0x00FFFFFF", "radius": 2},
                              {"position": [10, 1, -1], "colour": "0x00FFFFFF", "radius": 2},
                              {"position": [11, 1, 0], "colour": "0x00FFFFFF", "radius": 2},
                              {"position": [20, 1, 1], "colour": "0x00FFFFFF", "radius": 2},
                              {"position": [20, 1, -1], "colour": "0x00FFFFFF", "radius": 2}]})";
  Load(Place("a", "Crate", 0, 0, 5) + ",\n" + Place("b", "Crate", 10, 0, 5) + ",\n" + Place("c", "Crate", 20, 0, 5),
       lights);
  CrateGroup* g = Crate_Group();
  // The counts of 2, 3 and 2 are asserted first because the number of switch-off words below
  // follows from them.
  ASSERT_EQ(g->fragments[0].lights, 2);
  ASSERT_EQ(g->fragments[1].lights, 3);
  ASSERT_EQ(g->fragments[2].lights, 2);
  Camera(10, -20);
  const std::vector<uint32_t> words = Draw(g);
  // Four lights are taken to be on before the first crate: a switches off 2 and 3, c slot 2.
  EXPECT_EQ(std::count(words.begin(), words.end(), 0x1B000000u), 1);
  EXPECT_EQ(std::count(words.begin(), words.end(), 0x1A000000u), 2) << "slot 2 off again after b";
  // The count carries over from the last crate drawn, c with its two lights.
  EXPECT_EQ(CrateShared_LightsLeftOn(), 2u);
}

TEST_F(CrateDraw, TheExplosiveGroupDrawsAtHalfLight) {
  Load(Place("boom", "CrateExplosive", 0, 0, 0), R"("colour": "0xFF8040C0")");
  // Halving the packed colour in one shift can push the low bit of a byte into the byte below, and
  // the mask clears those top bits. Here 0x80, 0x40 and 0xC0 become 0x40, 0x20 and 0x60.
  EXPECT_EQ(CrateExplosive_Group()->ambient, (0x8040C0u >> 1) & 0x7F7F7Fu);
  EXPECT_EQ(CrateExplosive_Group()->params->halfLight, 1u);
  EXPECT_EQ(Crate_Group()->params->halfLight, 0u);
}

TEST_F(CrateDraw, AFullFragmentBufferThatCannotGrowStartsANewOne) {
  Load(Place("a", "Crate", 0, 0, 0) + ",\n" + Place("b", "Crate", 2, 0, 0));
  CrateGroup* g = Crate_Group();
  uint32_t* first = g->fragmentBuffer;
  void* later = MEM_Alloc(64, 0, "test", __LINE__);  // the buffer is no longer the newest allocation
  ASSERT_NE(later, nullptr);
  // Clearing the pointer makes crate b need a fragment again while the buffer is already full with
  // two. As another allocation now follows the buffer, it cannot be extended in place.
  g->fragments[1].words = nullptr;
  CrateShared_BuildFragments(g);
  ASSERT_NE(g->fragments[1].words, nullptr);
  EXPECT_NE(g->fragmentBuffer, first);
  // The two ranges are apart when one ends before the other begins, whichever of them lies lower
  // in memory.
  const uintptr_t w = reinterpret_cast<uintptr_t>(g->fragments[1].words), l = reinterpret_cast<uintptr_t>(later);
  EXPECT_TRUE(w + CRATE_FRAGMENT_BYTES <= l || w >= l + 64) << "not written over the later allocation";
}

}  // namespace
