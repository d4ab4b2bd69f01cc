// test-labels: weapons electric
#include "MOBYS/electricXplo/electricXplo.h"

#include <gtest/gtest.h>

#include <vector>

#include "ENGINE/par.h"
#include "ENGINE/sort.h"
#include "MOBYS/electric_test_rig.h"
#include "SHARED/error_capture.h"

namespace {

// Gives each test a particle system of its own on top of the rig. A test calls Add, then Build,
// then spawns; those that count particles also call electricXplo_LoadEffects.
class Burst : public electricrig::Rig {
 protected:
  void SetUp() override {
    electricrig::Rig::SetUp();
    PAR_Shutdown();
    PAR_ClearMemoryRequest();
    PAR_RequestMemory(16 * PAR_BLOCK_BYTES);
    PAR_AllocateMemory();
    // Ids from an earlier test would otherwise count as registered, and electricXplo_LoadEffects
    // would skip them in the new particle system.
    electricXplo_ModuleReset();
  }
  void TearDown() override {
    electricXplo_ModuleReset();
    PAR_Shutdown();
    electricrig::Rig::TearDown();
  }
  void Add(uint32_t n = 2) { type_ = AddWeaponType(electricXplo_Class, n, 0); }
  static electricXploPvars* X(Moby* m) { return static_cast<electricXploPvars*>(m->pvars); }
  // Live particles of class slot k (0 to 5).
  static uint32_t Particles(int32_t k) {
    const int32_t id = electricXplo_ClassIds()[k];
    if (id < 0) return 0;
    PAR_Emitter* e = &PAR_GetClass(id)->emitter;
    uint32_t n = 0;
    // The blocks form a ring closed by the emitter itself, so the walk ends on reaching it; an
    // empty emitter gives 0.
    for (PAR_Block* b = e->oldest; b != reinterpret_cast<PAR_Block*>(e); b = b->next) n += b->count;
    return n;
  }
  // Frames with the sort's scratch memory begun afresh, as the frame function does.
  void Frames(uint32_t n) {
    // Each draw takes new scratch memory for both layers, hence a fresh start per update.
    for (uint32_t i = 0; i < n; ++i) {
      SORT_BeginFrame();
      Step(1);
    }
  }
  MobyType* type_ = nullptr;
};

TEST_F(Burst, EndsOnItsThirteenthUpdateSparkingOnSix) {
  Add();
  Build();
  electricXplo_LoadEffects();
  for (int32_t k = 0; k < 6; ++k) EXPECT_NE(electricXplo_ClassIds()[k], -1) << k;
  const VEC3 at{0.0f, 1.0f, 10.0f};  // ahead of the camera
  Moby* b = electricXplo_Spawn(nullptr, &at);
  ASSERT_NE(b, nullptr);
  // 25 ticks come to 12.50025 frames and 10 ticks to 5.0001; the small excess gives the sixth
  // update with sparks.
  EXPECT_FLOAT_EQ(X(b)->timer, 12.50025f);
  EXPECT_FLOAT_EQ(b->unk70, 5.0001f);
  EXPECT_EQ(X(b)->scroll, 2048);
  EXPECT_EQ(Particles(5), 20u) << "twenty sparks at its birth";
  EXPECT_EQ(Particles(0), 1u);
  // Class slot 2 is used by two birth rows, one near and one far.
  EXPECT_EQ(Particles(2), 2u);
  EXPECT_EQ(Particles(3), 2u) << "the white rings, class 2 being registered";
  std::vector<uint32_t> sparks;
  uint32_t ended = 0;
  // Stops at the end of the burst, or after 20 updates if it fails to end.
  for (uint32_t u = 1; u <= 20 && !ended; ++u) {
    const uint32_t before = Particles(5);
    Frames(1);
    if (Particles(5) > before) sparks.push_back(u);
    if (!(b->flags & MOBY_FLAG_ACTIVE)) ended = u;
  }
  EXPECT_EQ(ended, 13u);
  EXPECT_EQ(sparks, (std::vector<uint32_t>{1, 2, 3, 4, 5, 6}));
}

TEST_F(Burst, OutsideTheViewConeItIsNotDrawnOrScrolledButCountsDown) {
  struct Case {
    const char* what;
    VEC3 at;
    bool drawn;
  };
  // The last two cases lie either side of the 0.875 limit: 8.66 / 10 is 0.866, and 9.06 / 10 is
  // 0.906.
  const Case cases[] = {
      {"ahead", {0.0f, 0.0f, 10.0f}, true},
      {"behind", {0.0f, 0.0f, -10.0f}, false},
      {"30 degrees off", {5.0f, 0.0f, 8.66f}, false},
      {"25 degrees off", {4.23f, 0.0f, 9.06f}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Rebuilds the fixture by hand, so that each case has a new world; the framework's own calls
    // enclose the loop.
    TearDown();
    SetUp();
    Add();
    Build();
    Moby* b = electricXplo_Spawn(nullptr, &c.at);
    ASSERT_NE(b, nullptr);
    const uint32_t queued = SORT_QueuedCount();
    Frames(1);
    EXPECT_EQ(SORT_QueuedCount() - queued, c.drawn ? 2u : 0u) << "core and glow layers";
    EXPECT_EQ(X(b)->scroll, c.drawn ? 2048 - 150 : 2048);
    EXPECT_FLOAT_EQ(X(b)->timer, 11.50025f);
    // Makes 15 updates in all, two past the end. Scrolling stops with the 13th, at 2048 - 1950 =
    // 98.
    Frames(14);
    EXPECT_EQ(X(b)->scroll, c.drawn ? (2048 - 150 * 13 + 2048) % 2048 : 2048);
    EXPECT_FALSE(b->flags & MOBY_FLAG_ACTIVE);
  }
}

TEST_F(Burst, TheBoltsZigzagAwayFromTheBurst) {
  Add();
  Build();
  const VEC3 at{0.0f, 0.0f, 10.0f};
  // Lengths and bends are random, so the limits are checked over twenty bursts.
  for (int i = 0; i < 20; ++i) {
    Moby* b = electricXplo_Spawn(nullptr, &at);
    ASSERT_NE(b, nullptr);
    const electricXploPvars* x = X(b);
    for (int bolt = 0; bolt < 3; ++bolt) {
      for (int s = 0; s < 4; ++s) {
        const float len = x->lengths[6 * bolt + s];
        EXPECT_GE(len, s == 3 ? 0.4f : 0.3f);
        EXPECT_LE(len, s == 3 ? 0.8f : 0.6f);
        // Every direction lies across the line to the camera (the z axis here).
        EXPECT_NEAR(x->normals[6 * bolt + s].z, 0.0f, 1e-5f);
      }
    }
    // Frees the instance for the next round, as the type has just two.
    MOBY_DestroyMoby(b, 0);
    MOBY_ClearDeathState(b);
  }
}

TEST_F(Burst, NoInstanceReportsAsWrittenAndGivesNull) {
  Add(1);
  Build();
  const VEC3 at{0.0f, 0.0f, 10.0f};
  ASSERT_NE(electricXplo_Spawn(nullptr, &at), nullptr);
  // Created after the first spawn, so that it holds the second one's report alone. The text must
  // match letter for letter, spelling included.
  ErrCapture reports;
  EXPECT_EQ(electricXplo_Spawn(nullptr, &at), nullptr);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports.Text(0), "Could not create electriXplo! Reserve more.");
  EXPECT_EQ(reports.Severity(0), ERR_WARNING);
}

}  // namespace
