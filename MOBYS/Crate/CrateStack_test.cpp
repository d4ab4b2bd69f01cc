// test-labels: crates
// Stacks of crates on level data: settling at level start, falling when what a crate rests on
// breaks, landing, and the removal of broken crates.
#include <gtest/gtest.h>

#include <cmath>

#include "CORE/DynaGrid.h"
#include "MOBYS/Crate/crate_test_level.h"
#include "SHARED/error_capture.h"

namespace {

using cratetest::Place;

// Runs stacks of crates frame by frame and compares their heights, state bits and links with what
// the fall should give. Loading settles the stacks and links each supporting crate to the one
// above it. A hit on a crate that has a draw entry marks it removed; the next animation hook takes
// it out of the collision grid and lets the crate above fall, carrying what stands on it. Tests
// that expect such a fall therefore select the cells before the hit.
class CrateStack : public cratetest::CrateLevel {
 protected:
  void Load(const std::string& scene) {
    ErrCapture quiet;
    LoadCrates(scene);
  }
  // The batches of the camera's cell, as the draw callback fills them.
  static void SelectCells() {
    for (CrateGroup* g = CrateShared_GroupList(); g; g = g->next) CrateShared_SelectCell(g);
  }
  static GridEntry* Entry(Moby* m) {
    GridHandle* h = CrateShared_GridHandle(m);
    // The slot index is tested before it is used, since a crate that has left the grid holds
    // GRID_NO_SLOT.
    return h->index == GRID_NO_SLOT ? nullptr : &DynaGrid.grids[h->grid].entries[h->index];
  }
};

TEST_F(CrateStack, AStackOfThreeSettlesInOneStepWhateverTheInstanceOrder) {
  struct Case {
    const char* name;
    std::string scene;
  };
  // Each crate starts 0.2 above the place below it, so the drops add up to 0.2, 0.4 and 0.6. The
  // middle and top crates come out right only if the crate beneath has its final height first,
  // which is why the instance order is varied.
  const std::string bottom = Place("bottom", "Crate", 0, 0.2f, 0), middle = Place("middle", "CrateAmmo", 0, 1.4f, 0),
                    top = Place("top", "Crate", 0, 2.6f, 0);
  const Case cases[] = {{"bottom first", bottom + ",\n" + middle + ",\n" + top},
                        {"top first", top + ",\n" + middle + ",\n" + bottom},
                        {"middle first", middle + ",\n" + top + ",\n" + bottom}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Load(c.scene);
    Moby *b = MobyNamed("bottom"), *m = MobyNamed("middle"), *t = MobyNamed("top");
    EXPECT_NEAR(Y(b), 0.0f, 1e-5f);
    EXPECT_NEAR(Y(m), 1.0f, 1e-5f);
    EXPECT_NEAR(Y(t), 2.0f, 1e-5f);
    EXPECT_EQ(CrateShared_State(b)->above, m);
    EXPECT_EQ(CrateShared_State(m)->above, t);
    EXPECT_EQ(State(b), 0);
    EXPECT_EQ(State(m), CRATE_ON_CRATE);
    EXPECT_EQ(State(t), CRATE_ON_CRATE);
    Play(5);
    EXPECT_NEAR(Y(t), 2.0f, 1e-5f) << "settled crates stay";
    // Each case needs a fresh level, so the fixture is taken down and set up again by hand inside
    // the loop.
    TearDown();
    SetUp();
  }
}

TEST_F(CrateStack, BreakingTheBottomReleasesTheStackAtTheNextHookAndCarriesTheCratesAbove) {
  Load(Place("a", "Crate", 0, 0, 0) + ",\n" + Place("b", "Crate", 0, 1, 0) + ",\n" + Place("c", "Crate", 0, 2, 0));
  Moby *a = MobyNamed("a"), *b = MobyNamed("b"), *c = MobyNamed("c");
  // Gives the crates their draw entries. Without one, a hit takes the crate out of the grid at
  // once and the stack above stays where it is.
  SelectCells();
  ASSERT_NE(CrateShared_State(a)->entry, nullptr);
  EXPECT_EQ(Hit(a), MOBY_DAMAGE_KILLED);
  EXPECT_EQ(State(a) & CRATE_REMOVED, CRATE_REMOVED);
  ASSERT_NE(Entry(a), nullptr);
  EXPECT_EQ(Entry(a)->flags, CRATE_GRID_FLAGS | CRATE_GRID_REMOVED);
  EXPECT_FLOAT_EQ(Y(b), 1.0f) << "nothing moves before the next animation hook";
  float expected = 1.0f, speed = 0.0f;
  int frames = 0;
  // After n frames the drop is 0.01 * n * (n + 1): 0.02, 0.06, 0.12 and so on. Frame 9 leaves b at
  // 0.1 and frame 10 would pass the ground at -0.1, so it lands there. The limit of 60 ends the
  // loop if it never does.
  while (Y(b) > 0.0f && frames < 60) {
    Play(1);
    ++frames;
    if (frames == 1) {
      EXPECT_EQ(CrateShared_GridHandle(a)->index, GRID_NO_SLOT) << "released: out of the grid";
      EXPECT_EQ(State(a), CRATE_RELEASED);
    }
    speed -= 0.02f;
    expected += speed;
    // On the landing frame the computed height is below 0 while the crate is held at 0, so that
    // frame is left to the checks after the loop.
    if (expected > 0.0f) {
      ASSERT_NEAR(Y(b), expected, 1e-5f) << "frame " << frames;
      EXPECT_NEAR(Y(c), expected + 1.0f, 1e-5f);
      EXPECT_EQ(State(c) & CRATE_CARRIED, CRATE_CARRIED) << "frame " << frames;
    }
  }
  EXPECT_FLOAT_EQ(Y(b), 0.0f);
  EXPECT_FLOAT_EQ(Y(c), 1.0f);
  EXPECT_EQ(State(c) & CRATE_CARRIED, 0) << "cleared once the base landed";
  EXPECT_EQ(CrateShared_FallingList(), nullptr);
}

TEST_F(CrateStack, AFallingCrateLandsExactlyOnTheNextTop) {
  Load(Place("a", "Crate", 0, 0, 0) + ",\n" + Place("b", "CrateAmmo", 0, 1, 0) + ",\n" +
       Place("c", "Crate", 0, 2, 0));
  Moby *a = MobyNamed("a"), *b = MobyNamed("b"), *c = MobyNamed("c");
  SelectCells();
  Hit(b);
  // A fall of one unit takes 10 frames, so 40 leave time to land and to be linked to the new
  // support.
  Play(40);
  EXPECT_FLOAT_EQ(Y(c), 1.0f);
  EXPECT_EQ(CrateShared_State(a)->above, c);
  EXPECT_EQ(State(c), CRATE_ON_CRATE);
}

TEST_F(CrateStack, WithTwoCratesOnOneOnlyTheLaterIsReleased) {
  Load(Place("a", "Crate", 0, 0, 0) + ",\n" + Place("b", "Crate", -0.3f, 1, 0) + ",\n" +
       Place("c", "Crate", 0.3f, 1, 0));
  Moby *a = MobyNamed("a"), *b = MobyNamed("b"), *c = MobyNamed("c");
  // A crate has a single above link. Both b and c rest on a, and the later one, c, holds the link,
  // so breaking a releases c and leaves b in the air.
  EXPECT_EQ(CrateShared_State(a)->above, c);
  SelectCells();
  Hit(a);
  Play(10);
  EXPECT_LT(Y(c), 1.0f);
  EXPECT_FLOAT_EQ(Y(b), 1.0f);
}

TEST_F(CrateStack, PlacementsThatNeverSettle) {
  Load(Place("a", "Crate", 0, 0, 0) + ",\n" + Place("inside", "Crate", 0, 0.505f, 0) + ",\n" +
       Place("high", "Crate", 5, 40, 5));
  EXPECT_EQ(MobyNamed("inside")->flags & MOBY_FLAG_ACTIVE, 0u) << "less than 0.01 above a top: switched off";
  Moby* high = MobyNamed("high");
  // Five frames of falling would lower the crate by 0.3, enough to tell a crate that stays from
  // one that has begun to drop.
  Play(5);
  EXPECT_FLOAT_EQ(Y(high), 40.0f) << "nothing within 30: it stays";
  EXPECT_EQ(State(high), 0);
}

TEST_F(CrateStack, BreakingACrateOutsideTheCameraCellOnlyRemovesItsCollision) {
  Load(Place("a", "Crate", 0, 0, 0) + ",\n" + Place("b", "Crate", 0, 1, 0));
  Moby *a = MobyNamed("a"), *b = MobyNamed("b");
  // No cell has been selected yet, so the crate has no entry. The hit then skips the removed mark,
  // and b is not released.
  ASSERT_EQ(CrateShared_State(a)->entry, nullptr);
  Hit(a);
  EXPECT_EQ(CrateShared_GridHandle(a)->index, GRID_NO_SLOT);
  EXPECT_EQ(State(a) & CRATE_REMOVED, 0);
  Play(10);
  EXPECT_FLOAT_EQ(Y(b), 1.0f);
}

TEST_F(CrateStack, GridBoxAndFlags) {
  Load(Place("turned", "Crate", 3, 0, 4, R"(, "yaw": 45)"));
  Moby* m = MobyNamed("turned");
  ASSERT_NE(Entry(m), nullptr);
  EXPECT_EQ(Entry(m)->flags, 385);
  VEC3 lo, hi;
  CrateShared_GridBox(m, &lo, &hi);
  // A unit square turned by 45 degrees reaches 0.5 * (0.7071 + 0.7071) = 0.7071 from its centre
  // along each axis.
  const float e = 0.5f * (std::cos(0.7853982f) + std::sin(0.7853982f));
  EXPECT_NEAR(lo.x, 3 - e, 1e-4f);
  EXPECT_NEAR(hi.z, 4 + e, 1e-4f);
  // The grid box goes 2 units below the crate's origin, while its top is the crate's own height of
  // 1.
  EXPECT_NEAR(lo.y, -2.0f, 1e-5f);
  EXPECT_NEAR(hi.y, 1.0f, 1e-5f);
  VEC3 a, b;
  EXPECT_EQ(CrateShared_GetBounds(&a, &b, m), 1);
  EXPECT_NEAR(a.y, -0.5f, 1e-6f);
  EXPECT_EQ(a.x, b.x);
}

TEST_F(CrateStack, TheMissingBreakSoundIsReportedOnceALevel) {
  // The second level shows that the report comes again after a reload, while two crate types in
  // one level still give a single message.
  for (int level = 0; level < 2; ++level) {
    ErrCapture errors;
    LoadCrates(Place("a", "Crate", 0, 0, 0) + ",\n" + Place("b", "CrateHealth", 3, 0, 0));
    int n = 0;
    for (size_t i = 0; i < errors.size(); ++i) n += errors.Text(i) == "CrateBreak sound isn't loaded in global sound conf.";
    EXPECT_EQ(n, 1) << "level " << level;
    TearDown();
    SetUp();
  }
}

}  // namespace
