// test-labels: weapons streams faults
#include "MOBYS/Polarizer/Polarizer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "ENGINE/par.h"
#include "MOBYS/weapon_common.h"
#include "MOBYS/weapon_test_rig.h"

namespace {

constexpr uint32_t kFire = 0x2000;

// The test's grabbable type: its events logged, its answer to code 1 and its hold record chosen.
struct Grab {
  static std::vector<int32_t>& Events() {
    static std::vector<int32_t> e;
    return e;
  }
  static int32_t& HeldAnswer() {
    static int32_t a = 0;
    return a;
  }
  static PolarizerHold*& Record() {
    static PolarizerHold* r = nullptr;
    return r;
  }
  static int32_t Event(Moby*, Moby*, int32_t code) {
    Events().push_back(code);
    return code == POLARIZER_HELD ? HeldAnswer() : 0;
  }
  static PolarizerHold* Hold(Moby*) { return Record(); }
};

class PolarizerTest : public weaponrig::Rig {
 protected:
  void SetUp() override {
    Rig::SetUp();
    defaultGridFlags_ = heroGridFlags_ = 0x8;  // kept out of the Polarizer's own collision queries
    PAR_Shutdown();
    PAR_ClearMemoryRequest();
    PAR_RequestMemory(16 * PAR_BLOCK_BYTES);
    PAR_AllocateMemory();
    Grab::Events().clear();
    Grab::HeldAnswer() = 0;
    record_ = PolarizerHold{0.5f, 0.4f, 1.0f, 2.0f, 0, 0.3f, 0, 0};
    Grab::Record() = &record_;
  }
  void TearDown() override {
    PAR_Shutdown();
    Rig::TearDown();
  }
  // Builds the level with the gadget held; the given targets' types registered in order.
  Moby* Take(std::vector<Moby*> registered = {}) {
    AddWeaponType(Polarizer_Class, 1, POLARIZER_SIG);
    Build();
    for (Moby* t : registered) EXPECT_GE(Polarizer_Register(t->type, Grab::Event, Grab::Hold, nullptr), 0);
    Moby* m = Hold(POLARIZER_WEAPON);
    EXPECT_NE(m, nullptr);
    return m;
  }
  int Released() const {
    int n = 0;
    for (int32_t e : Grab::Events()) n += e == POLARIZER_RELEASED;
    return n;
  }
  static PolarizerPrivate* P(Moby* m) { return static_cast<PolarizerPrivate*>(m->privateData); }
  PolarizerHold record_{};
};

// The nearest candidate within 20 and the 22-degree horizontal cone wins, the earlier on a tie;
// nothing straight above the hero.
TEST_F(PolarizerTest, SearchNearestInTheConeEarlierOnATie) {
  struct Case {
    const char* what;
    std::vector<VEC3> at;
    int winner;  // index, -1 none
  };
  const Case cases[] = {
      {"nearest", {{0, 1, 10}, {0, 1, 6}}, 1},
      {"tie: the earlier slot", {{1, 1, 8}, {-1, 1, 8}}, 0},
      {"outside the cone", {{8, 1, 8}}, -1},
      {"beyond 20", {{0, 1, 20.5f}}, -1},
      {"straight above", {{0, 10, 0}}, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    std::vector<Moby*> t;
    for (const VEC3& v : c.at) t.push_back(AddTarget(v));
    Moby* m = Take(t);
    Step(1);
    EXPECT_EQ(P(m)->target, c.winner < 0 ? nullptr : t[size_t(c.winner)]);
  }
}

// A 1.0 s cooldown at every start and stop.
TEST_F(PolarizerTest, CooldownAtEveryStartAndStop) {
  Moby* m = Take();
  hero().padHeld = kFire;
  Step(1);
  EXPECT_EQ(m->state, POLARIZER_FIRING);
  EXPECT_FLOAT_EQ(P(m)->cooldown, 1.0f);
  hero().padHeld = 0;
  Step(1);
  EXPECT_EQ(m->state, 0) << "released before anything was grabbed";
  EXPECT_FLOAT_EQ(P(m)->cooldown, 1.0f);
  hero().padHeld = kFire;
  int started = -1;
  for (int i = 1; i <= 35 && started < 0; ++i) {
    Step(1);
    if (m->state == POLARIZER_FIRING) started = i;
  }
  EXPECT_GE(started, 30);
  EXPECT_LE(started, 31);
}

// With nothing registered (as in this build) the beam and zaps run and nothing is grabbed.
TEST_F(PolarizerTest, EmptyRegistryFiresAndGrabsNothing) {
  AddTarget({0, 1, 6});
  Moby* m = Take();
  hero().padHeld = kFire;
  Step(10);
  EXPECT_EQ(m->state, POLARIZER_FIRING);
  EXPECT_EQ(P(m)->target, nullptr);
  EXPECT_EQ(P(m)->grabbed, 0);
  EXPECT_GT(Polarizer_LiveZaps(), 0);
}

// The pull eases in toward the hold point (2 ahead, 1 up), never overshoots, then holds.
TEST_F(PolarizerTest, PullEasesInNeverOvershootsThenHolds) {
  Moby* t = AddTarget({0, 1, 8});
  Moby* m = Take({t});
  hero().padHeld = kFire;
  Step(2);  // the start, then the grab
  ASSERT_EQ(P(m)->grabbed, 1);
  const VEC3 hold{0.0f, 1.0f, 2.0f};
  float last = std::sqrt(V3LenSq(V3Sub(WEAPON_Row(t->matrix, 3), hold)));
  float lastStep = 0.0f;
  int frames = 0;
  while (P(m)->movePhase == 1 && frames < 200) {
    Step(1);
    ++frames;
    const float d = std::sqrt(V3LenSq(V3Sub(WEAPON_Row(t->matrix, 3), hold)));
    const float step = last - d;
    EXPECT_GE(step, -1e-5f) << frames;
    if (frames < 4) {
      EXPECT_GE(step, lastStep - 1e-5f) << "easing in, frame " << frames;
    }
    EXPECT_GE(d, -1e-5f);
    last = d;
    lastStep = step;
  }
  EXPECT_EQ(P(m)->movePhase, 2);
  EXPECT_LE(last, 0.31f) << "within one pull of the point";
  Step(1);
  EXPECT_NEAR(t->matrix.m[12], 0.0f, 1e-5f);
  EXPECT_NEAR(t->matrix.m[13], 1.0f, 1e-5f);
  EXPECT_NEAR(t->matrix.m[14], 2.0f, 1e-5f);
  // The hero walks on: the target is held in front of him.
  hero().matrix.m[12] = 3.0f;
  Step(1);
  EXPECT_NEAR(t->matrix.m[12], 3.0f, 1e-5f);
}

// A second press lets go (event 2); so does Destroy with a target; a nonzero answer to event 1
// (after the first second) only ends the grab.
TEST_F(PolarizerTest, ReleasedBySecondPressDestroyOrTheTarget) {
  {
    Moby* t = AddTarget({0, 1, 6});
    Moby* m = Take({t});
    hero().padHeld = kFire;
    Step(2);
    ASSERT_EQ(P(m)->grabbed, 1);
    hero().padHeld = 0;
    Step(2);
    EXPECT_EQ(P(m)->grabbed, 1) << "held on after the first release";
    hero().padHeld = kFire;
    Step(1);
    EXPECT_EQ(P(m)->grabbed, 0);
    EXPECT_EQ(m->state, 0);
    EXPECT_EQ(P(m)->target, nullptr);
    EXPECT_EQ(Released(), 1);
    EXPECT_FLOAT_EQ(P(m)->cooldown, 1.0f);
  }
  TearDown();
  SetUp();
  {
    Moby* t = AddTarget({0, 1, 6});
    Moby* m = Take({t});
    hero().padHeld = kFire;
    Step(2);
    ASSERT_EQ(P(m)->grabbed, 1);
    Polarizer_Destroy(m);
    EXPECT_EQ(Released(), 1);
  }
  TearDown();
  SetUp();
  {
    Moby* t = AddTarget({0, 1, 6});
    Moby* m = Take({t});
    Grab::HeldAnswer() = 1;
    hero().padHeld = kFire;
    int ended = -1;
    for (int f = 1; f <= 90 && ended < 0; ++f) {
      Step(1);
      if (f > 2 && !P(m)->grabbed) ended = f;
    }
    // Grabbed on frame 2; code 1 once the beam has held it a second (60 updates of 1/60).
    EXPECT_GE(ended, 60);
    EXPECT_LE(ended, 63);
    EXPECT_EQ(m->state, 0);
    ASSERT_FALSE(Grab::Events().empty());
    EXPECT_EQ(Grab::Events().back(), POLARIZER_HELD);
    EXPECT_EQ(Released(), 0) << "the target's own answer sends no release";
  }
}

// A grabbed target whose hold record goes away is let go as by a second press, not moved by a
// null record.
TEST_F(PolarizerTest, NullHoldRecordReleasesTheTarget) {
  Moby* t = AddTarget({0, 1, 6});
  Moby* m = Take({t});
  hero().padHeld = kFire;
  Step(2);
  ASSERT_EQ(P(m)->grabbed, 1);
  Grab::Record() = nullptr;
  Step(1);
  EXPECT_EQ(P(m)->grabbed, 0);
  EXPECT_EQ(P(m)->target, nullptr);
  EXPECT_EQ(m->state, 0);
  EXPECT_EQ(Released(), 1);
}

// Zaps only out of free control; the model's spin only in it.
TEST_F(PolarizerTest, ZapsOutOfFreeControlSpinInIt) {
  for (int32_t free : {0, 1}) {
    SCOPED_TRACE(free);
    TearDown();
    SetUp();
    Moby* m = Take();
    hero().firstPerson.viewMode = free ? 2 : 5;
    const MATRIX4 before = m->matrix;
    hero().padHeld = kFire;
    Step(3);
    EXPECT_EQ(Polarizer_LiveZaps() > 0, free == 0);
    const bool turned = std::fabs(m->matrix.m[0] - before.m[0]) > 1e-3f || std::fabs(m->matrix.m[1] - before.m[1]) > 1e-3f;
    EXPECT_EQ(turned, free == 1);
  }
}

}  // namespace
