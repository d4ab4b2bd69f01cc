// test-labels: heromodes faults
#include <cmath>

#include <gtest/gtest.h>

#include "CORE/Player/hero_test_world.h"
#include "CORE/Player/player.h"
#include "CORE/Player/player_modes.h"

namespace {

using herotest::HeroWorld;
// Drives the crank state (22) of a hero in the fixture's world, without a running game loop.
// Target picking is tested by passing arrays of hand-placed objects to CRANK_PickTarget. Turning
// and leaving are tested by entering state 22, filling the crank block by hand and calling
// CRANK_UpdateState once per step, so step counts are exact.
constexpr Signature kCrankA = 0xF7886906, kCrankB = 0x8EFF9FA6;

// Crank objects and an enemy round a hero at the origin facing +z.
class Crank : public HeroWorld {
 protected:
  void SetUp() override {
    HeroWorld::SetUp();
    typeA_.name = kCrankA, typeB_.name = kCrankB, enemy_.name = 0x1234, enemy_.kind = 1;
  }
  Moby At(MobyType* t, float x, float y, float z) {
    Moby m{};
    m.type = t;
    m.matrix.row[0] = VEC4{1, 0, 0, 0}, m.matrix.row[1] = VEC4{0, 1, 0, 0}, m.matrix.row[2] = VEC4{0, 0, 1, 0};
    m.matrix.row[3] = VEC4{x, y, z, 1};
    return m;
  }
  MobyType typeA_{}, typeB_{}, enemy_{};
};

TEST_F(Crank, TargetsInFrontLevelOrHeldAndNoneBehindAnEnemy) {
  Player& p = Hero();
  Moby b = At(&typeB_, 0.5f, 0.0f, 1.2f), foe = At(&enemy_, -0.5f, 0.0f, 1.0f);
  Moby* both[] = {&b, &foe};
  // The count of 1 keeps the foe out of the search though it is in the array; the next check lets
  // it in.
  EXPECT_EQ(CRANK_PickTarget(&p, both, 1), &b);
  EXPECT_EQ(CRANK_PickTarget(&p, both, 2), nullptr) << "an enemy in front prevents it";
  Moby behindFoe = At(&enemy_, 0.0f, 0.0f, -1.0f);
  Moby* foeBehind[] = {&b, &behindFoe};
  EXPECT_EQ(CRANK_PickTarget(&p, foeBehind, 2), &b) << "not one behind";

  Player* holder = nullptr;
  Moby high = At(&typeA_, 0.0f, 0.3f, 1.2f);
  // The object stores the address of the local pointer, so assigning holder later changes who
  // holds it without touching the object again.
  high.privateData = &holder;
  Moby* one[] = {&high};
  EXPECT_EQ(CRANK_PickTarget(&p, one, 1), nullptr) << "0.3 above, not held";
  holder = &p;
  EXPECT_EQ(CRANK_PickTarget(&p, one, 1), &high) << "held";
  Moby highB = At(&typeB_, 0.0f, 0.3f, 1.2f);
  Moby* oneB[] = {&highB};
  EXPECT_EQ(CRANK_PickTarget(&p, oneB, 1), nullptr) << "the other type is never held";
  highB.matrix.row[3].y = 0.24f;
  EXPECT_EQ(CRANK_PickTarget(&p, oneB, 1), &highB);
}

TEST_F(Crank, TurnsWhileTheStickTurnsAndIsDoneAfterFiveHundredSteps) {
  Player& p = Hero();
  Moby b = At(&typeB_, 1.24f, 0.0f, 0.0f);
  p.requestedState = 22;
  PLAYER_ChangeStates(&p);
  ASSERT_EQ(p.state, 22);
  CrankBlock& c = CRANK_Block(&p);
  c.target = &b;
  c.request = 2;
  CRANK_UpdateState(&p);
  ASSERT_EQ(p.subState, 2);
  // The stick along the circle's tangent, a quarter turn from the heading.
  auto turnStick = [&p] {
    const VEC3 h{p.heading.value.x, 0.0f, p.heading.value.z};
    // For a heading of (0, 0, 1) the cross product gives (-1, 0, 0). Adding half the heading makes
    // the stick about (-0.89, 0, 0.45), some 63 degrees off the heading.
    const VEC3 t = V3Normalized(V3Cross(h, VEC3{0, 1, 0}));
    const VEC3 d = V3Normalized(V3Add(t, V3Scale(h, 0.5f)));
    p.moveDir = VEC4{d.x, 0, d.z, 0};
    p.moveAmount = 1.0f;
  };
  turnStick();
  CRANK_UpdateState(&p);
  EXPECT_EQ(p.subState, 4) << "turning";
  // Starts at 1 because the update above already made the first step.
  int steps = 1;
  while (p.subState == 4 && steps < 700) {
    // The heading changes as the hero goes round, so the stick has to be worked out again before
    // each step.
    turnStick();
    CRANK_UpdateState(&p);
    ++steps;
  }
  EXPECT_EQ(p.subState, 5);
  EXPECT_GE(steps, 500);
  EXPECT_LE(steps, 502);
  EXPECT_NEAR(std::hypot(p.matrix.row[3].x - 1.24f, p.matrix.row[3].z), 1.24f, 1e-3f) << "on the circle";

  // A still stick: the turning stops 10 steps later.
  c.request = 2;
  // Clears the finished turn, so that sub-state 4 is not left for 5 and only the still stick can
  // end it.
  c.progress = 0.0f;
  p.subState = 2;
  turnStick();
  CRANK_UpdateState(&p);
  ASSERT_EQ(p.subState, 4);
  p.moveAmount = 0.0f;
  int still = 0;
  while (p.subState == 4 && still < 30) {
    CRANK_UpdateState(&p);
    ++still;
  }
  EXPECT_EQ(still, 10);
  EXPECT_EQ(p.subState, 2);
}

// With no crank object in reach the target search finds nothing every step; the exit buttons
// still leave the state, whichever sub-state it is in.
TEST_F(Crank, WithoutATargetTheExitButtonsStillLeave) {
  const struct {
    uint32_t button;
    int32_t state;
  } cases[] = {{0x8000, 9}, {0x1000, 0}};
  for (const auto& k : cases) {
    for (uint16_t sub : {1, 2, 4}) {
      SCOPED_TRACE(testing::Message() << "button " << k.button << " sub-state " << sub);
      Player& p = Hero();
      p.requestedState = 22;
      PLAYER_ChangeStates(&p);
      ASSERT_EQ(p.state, 22);
      p.subState = sub;
      CRANK_Block(&p).request = sub;
      CRANK_Block(&p).target = nullptr;
      // With -1 here, any other value after the update must come from the update itself.
      p.requestedState = -1;
      p.padPressed = 0;
      CRANK_UpdateState(&p);
      EXPECT_EQ(p.requestedState, -1) << "nothing pressed: it stays";
      p.padPressed = k.button;
      CRANK_UpdateState(&p);
      EXPECT_EQ(p.requestedState, k.state);
      p.padPressed = 0;
      // Leaves state 22 so that the next case enters it afresh.
      p.requestedState = 0;
      PLAYER_ChangeStates(&p);
    }
  }
}

}  // namespace
