// test-labels: hero faults
#include <cmath>

#include <gtest/gtest.h>

#include "CORE/Player/hero_test_world.h"
#include "CORE/Player/player.h"
#include "ENGINE/anim_types.h"
#include "ENGINE/controller.h"

namespace {

using herotest::HeroWorld;
using herotest::kHazard;
using herotest::kMagnetic;
using herotest::kNoIk;
using herotest::kPlain;
using herotest::kSlide;
using herotest::kWater;

// A hero is placed on small collision meshes, and single steps of the ground movement are called
// directly with hand-set fields, so thresholds can be checked from both sides. The world has to be
// in place before a probe or collision call, since those read the floor from it. The last test
// instead runs whole update passes and looks only at where the hero ends up. The fixture adds a
// large flat floor and an animation mixer, which a test must attach to the hero's object itself.
class HeroGround : public HeroWorld {
 protected:
  void Plain(float y = 0.0f) {
    colw::Mesh m;
    AddFlat(&m, y, -50, -50, 50, 50, kPlain);
    UseWorld(m);
  }
  alignas(16) ANIM_Mixer mixer_{};
};

// The cases sit on either side of each dead zone. Standing ignores 0.19 and accepts 0.21; in state
// 2 the limit depends on the current animation, and with animation 3 a push of 0.6 already counts
// as full.
TEST_F(HeroGround, StickDeadZonesByStateAndAnimation) {
  Player& p = Hero();
  VEC3 d{};
  struct Case {
    int state, anim;
    float amount, expect;
  } cases[] = {
      {0, 0, 0.19f, 0.0f}, {0, 0, 0.21f, 0.21f}, {2, 1, 0.11f, 0.11f}, {2, 0, 0.11f, 0.0f},
      {2, 0, 0.16f, 0.16f}, {2, 3, 0.6f, 1.0f},   {2, 3, 0.5f, 0.5f},
  };
  for (const Case& c : cases) {
    p.state = int16_t(c.state);
    p.currentAnim = c.anim;
    EXPECT_FLOAT_EQ(PLAYER_StickToWorld(&p, &d, 0.0f, c.amount), c.expect) << c.state << " " << c.anim;
  }
  // No camera: the input frame is the identity and stick up walks along +z.
  EXPECT_FLOAT_EQ(d.z, 1.0f);
}

TEST_F(HeroGround, HeadingDoesNotTurnBelowTheThreshold) {
  Player& p = Hero();
  p.turnAmount = 1.0f;
  p.heading.value = VEC4{0, 0, 1, 0};
  // 0.016 radians lies just under the 0.017 at which turning begins, so neither the heading nor
  // its velocity may change.
  p.heading.target = VEC4{std::sin(0.016f), 0, std::cos(0.016f), 0};
  PLAYER_TurnHeading(&p);
  EXPECT_EQ(p.heading.value.x, 0.0f);
  EXPECT_EQ(p.heading.velocity.x, 0.0f);
  p.heading.target = VEC4{std::sin(0.5f), 0, std::cos(0.5f), 0};
  // The return value is the angle still left, which must have shrunk from 0.5 after one step.
  float left = PLAYER_TurnHeading(&p);
  EXPECT_GT(p.heading.value.x, 0.0f) << "turns toward the target";
  EXPECT_LT(left, 0.5f);
}

TEST_F(HeroGround, SpeedTargetsOfWalkingAndRunning) {
  Player& p = Hero();
  p.state = 2;
  p.moveDir = VEC4{0, 0, 1, 0};
  // Half a push is below the walk row's threshold of 1, so the target is 0.008333 * 1.2 = 0.01.
  // The full push that follows gives 0.08333 * 1.2 = 0.1.
  p.moveAmount = 0.5f;
  PLAYER_SteerAndSpeed(&p);
  EXPECT_NEAR(p.speed.target, 0.01f, 1e-5f);
  p.moveAmount = 1.0f;
  PLAYER_SteerAndSpeed(&p);
  EXPECT_NEAR(p.speed.target, 0.1f, 1e-5f);
  // The stick is still fully pushed here, which shows that wading takes precedence over running:
  // 0.045 * 1.2 = 0.054.
  p.flags |= PF_WADING;
  PLAYER_SteerAndSpeed(&p);
  EXPECT_NEAR(p.speed.target, 0.054f, 1e-5f);
  p.moveAmount = 0.0f;
  PLAYER_SteerAndSpeed(&p);
  EXPECT_EQ(p.speed.target, 0.0f);
}

TEST_F(HeroGround, LocomotionRatesAndThePhaseCarriedFromWalkToRun) {
  Player& p = Hero();
  // Without the mixer there would be no rate or track time to read back.
  moby_.mixer = &mixer_;
  // Animation 2 already belongs to row 1, so the calls below adjust the rate and do not start a
  // new animation.
  p.currentAnim = 2;
  struct Case {
    float d, rate;
  } cases[] = {{0.012f, 0.012f / 0.008333f}, {0.004f, 0.004f / 0.008333f}, {0.5f, 0.012f / 0.008333f}};
  // The last distance, 0.5, is cut to the given top of 0.012 and so yields the same 1.44 as the
  // first.
  for (const Case& c : cases) {
    p.frameGroundDist = c.d;
    EXPECT_TRUE(PLAYER_SelectLocoAnim(&p, PLAYER_RunTable, 1, 0.012f, 0.0002f));
    EXPECT_NEAR(mixer_.rate, c.rate, 1e-4f) << c.d;
  }
  // Below the minimum of 0.0002 nothing is selected, and the caller is left to play the idle.
  p.frameGroundDist = 0.0001f;
  EXPECT_FALSE(PLAYER_SelectLocoAnim(&p, PLAYER_RunTable, -1, 0.12f, 0.0002f));

  mixer_.trackSlots[0].time = 0.5f;  // before the walk's first footstep (28/30 s)
  // Works out to about 0.214 s in the run, as far before its first step, in proportion, as the
  // walk was.
  EXPECT_NEAR(PLAYER_LocoBlendTime(2, 3, 1, 2, &moby_, PLAYER_RunTable), 0.4f * 0.5f / (28.0f / 30.0f), 1e-5f);
  mixer_.trackSlots[0].time = 1.2f;  // between the two footsteps
  float s1 = 28.0f / 30.0f, s2 = 50.0f / 30.0f, f1 = 12.0f / 30.0f, f2 = 23.0f / 30.0f;
  EXPECT_NEAR(PLAYER_LocoBlendTime(2, 3, 1, 2, &moby_, PLAYER_RunTable), f1 + (1.2f - s1) / (s2 - s1) * (f2 - f1),
              1e-5f);
  // Animation 35 belongs to the wade table, so neither direction of the pair matches.
  EXPECT_EQ(PLAYER_LocoBlendTime(2, 35, 1, 2, &moby_, PLAYER_RunTable), 0.0f) << "not the partner's animation";
}

TEST_F(HeroGround, MoveCollideAirborneFollowsGroundedOnlyRises) {
  colw::Mesh m;
  AddFlat(&m, 0.0f, -50, -50, 50, 50, kPlain);
  // A ceiling low enough to press the hero's sphere down.
  m.AddQuad({-5, 1.0f, -5}, {5, 1.0f, -5}, {5, 1.0f, 5}, {-5, 1.0f, 5}, herotest::Id(kPlain));
  UseWorld(m);
  Player& p = Hero({0, 0, 0});
  // The hero's sphere is centred 0.75 up with a radius of 0.4, so its top at 1.15 overlaps the
  // ceiling at 1.0 by 0.15.
  PLAYER_MoveCollide(&p, 104, nullptr, 0.75f, 0.4f, 0.0f);
  EXPECT_EQ(p.matrix.row[3].y, 0.0f) << "on the ground the hero is not pushed down";
  p.airPhase = 2;
  PLAYER_MoveCollide(&p, 104, nullptr, 0.75f, 0.4f, 0.0f);
  EXPECT_LT(p.matrix.row[3].y, -0.1f) << "in the air it follows the resolved height";

  // Stands clear of the ceiling, which ends at 5, so only the floor acts on this hero.
  Player& q = Hero({10, -0.5f, 10});
  q.groundHeight.value = q.groundHeight.target = -0.5f;
  PLAYER_MoveCollide(&q, 104, nullptr, 0.75f, 0.4f, 0.0f);
  // A sphere of radius 0.4 resting on the floor has its centre at 0.4, which puts the feet at 0.4
  // - 0.75 = -0.35.
  EXPECT_NEAR(q.matrix.row[3].y, -0.35f, 1e-3f) << "raised out of the floor";
  EXPECT_EQ(q.groundHeight.value, q.matrix.row[3].y);
  EXPECT_EQ(q.groundHeight.velocity, 0.0f);
}

// Each kind of floor has its own patch, and x chooses it; x = 5 falls into a gap. At a height of
// 0.6 the floor is found but lies beyond the reach of 0.5, so onFloor is 1 while the result is
// PROBE_NONE.
TEST_F(HeroGround, ProbeResultsAndKinds) {
  colw::Mesh m;
  AddFlat(&m, 0.0f, 0, 0, 2, 2, kPlain);
  AddFlat(&m, 0.0f, 10, 0, 12, 2, kSlide);
  AddFlat(&m, 0.0f, 20, 0, 22, 2, kHazard);
  AddFlat(&m, 0.0f, 30, 0, 32, 2, kMagnetic);
  UseWorld(m);
  struct Case {
    float x, y;
    int32_t result, kind;
    uint8_t onFloor;
  } cases[] = {
      {1, 0.2f, PROBE_FLOOR, FLOORKIND_NOT_WATER, 1}, {1, 0.6f, PROBE_NONE, FLOORKIND_NOT_WATER, 1},
      {11, 0.2f, PROBE_SLIDE, FLOORKIND_PLAIN, 1},   {21, 0.2f, PROBE_HAZARD, FLOORKIND_PLAIN, 1},
      {31, 0.2f, PROBE_FLOOR, FLOORKIND_GRIPBOOTS, 1}, {5, 0.2f, PROBE_NONE, FLOORKIND_NOT_WATER, 0},
  };
  for (const Case& c : cases) {
    Player& p = Hero({c.x, c.y, 1});
    float floorY = 0, surfaceY = 0;
    int32_t kind = -1;
    EXPECT_EQ(PLAYER_ProbeFloor(&p, &floorY, &surfaceY, &kind, nullptr, 0.5f, 0.75f), c.result) << c.x << " " << c.y;
    EXPECT_EQ(kind, c.kind) << c.x;
    EXPECT_EQ(p.onFloor, c.onFloor) << c.x;
    if (c.onFloor) {
      EXPECT_NEAR(floorY, 0.0f, 1e-5f);
    }
  }
}

TEST_F(HeroGround, ANoIkFloorTurnsTheFootAdaptionOffForThePass) {
  colw::Mesh m;
  AddFlat(&m, 0.0f, 0, 0, 2, 2, kPlain);
  AddFlat(&m, 0.0f, 10, 0, 12, 2, kNoIk);
  UseWorld(m);
  for (const float x : {1.0f, 11.0f}) {
    Player& p = Hero({x, 0.2f, 1});
    // Set by hand because the probe only ever clears this flag.
    p.flags |= PF_FOOT_ADAPT;
    float floorY = 0, surfaceY = 0;
    int32_t kind = -1;
    EXPECT_EQ(PLAYER_ProbeFloor(&p, &floorY, &surfaceY, &kind, nullptr, 0.5f, 0.75f), PROBE_FLOOR) << x;
    EXPECT_EQ((p.flags & PF_FOOT_ADAPT) != 0, x < 5.0f) << x;
  }
}

TEST_F(HeroGround, ShallowWaterIsWadedDeeperWaterIsFallenInto) {
  for (float depth : {0.5f, 0.51f}) {
    // Both depths run inside one test, so the world is set up and torn down again for each.
    SetUp();
    colw::Mesh m;
    AddFlat(&m, 0.0f, -5, -5, 5, 5, kWater);
    AddFlat(&m, -depth, -5, -5, 5, 5, kPlain);
    UseWorld(m);
    Player& p = Hero({0, 0, 0});
    PLAYER_GroundProbe(&p, false);
    if (depth == 0.5f) {
      EXPECT_TRUE(p.flags & PF_WADING);
      EXPECT_EQ(p.footY, 0.0f);
      // Wading alone requests nothing; the hero stays in his current state.
      EXPECT_EQ(p.requestedState, -1);
    } else {
      EXPECT_EQ(p.requestedState, 28) << "falls into the water";
    }
    TearDown();
  }
}

TEST_F(HeroGround, WalkingOffAnEdgeRisesFirstWithCoyotePasses) {
  colw::Mesh m;
  AddFlat(&m, 0.0f, -5, -5, 5, 5, kPlain);
  UseWorld(m);
  // Two units past the edge of the floor at x = 5, with nothing underneath.
  Player& p = Hero({7, 0, 0});
  PLAYER_GroundProbe(&p, true);
  EXPECT_EQ(p.requestedState, 4);
  EXPECT_EQ(p.airPhase, 1);
  EXPECT_EQ(p.coyoteFrames, 8);
  // The probe set phase 1, and the landing check works only in phase 2.
  EXPECT_FALSE(PLAYER_JumpFallCheckLanding(&p)) << "no landing before the apex";
}

TEST_F(HeroGround, LandingLocksByTheFallSpeed) {
  Plain();
  // The speeds bracket both limits and show that -0.156 and -0.38 themselves already belong to the
  // longer lock.
  struct Case {
    float vy, lock;
  } cases[] = {{-0.155f, 0.0f}, {-0.156f, 0.1f}, {-0.379f, 0.1f}, {-0.38f, 0.23333335f}};
  for (const Case& c : cases) {
    // Placed exactly at floor height, because the landing check accepts no gap below the feet.
    Player& p = Hero({0, 0.0f, 0});
    p.airPhase = 2;
    p.velocity.y = c.vy;
    EXPECT_TRUE(PLAYER_JumpFallCheckLanding(&p));
    EXPECT_EQ(p.landingLockTime, c.lock) << c.vy;
    EXPECT_EQ(p.requestedState, 5);
    EXPECT_EQ(p.velocity.y, 0.0f);
  }
}

// The hero frame end to end: stick up from standing walks and then runs along +z.
TEST_F(HeroGround, StickUpRunsAlongZ) {
  Plain();
  Player& p = Hero();
  p.state = 2;
  p.moveDir = VEC4{0, 0, 1, 0};
  p.moveAmount = 1.0f;
  for (int i = 0; i < 60; ++i) {
    PLAYER_FirstPass = true;
    PLAYER_UpdatePass(&p, 1.0f / 30.0f);
  }
  EXPECT_EQ(p.state, 2);
  // Sixty passes at the full run target of 0.1 would cover 6, so half of that leaves room for
  // getting up to speed.
  EXPECT_GT(p.matrix.row[3].z, 3.0f);
  EXPECT_NEAR(p.matrix.row[3].x, 0.0f, 1e-4f);
  EXPECT_NEAR(p.matrix.row[3].y, 0.0f, 1e-4f);
  EXPECT_NEAR(p.matrix.row[2].z, 1.0f, 1e-4f);
}

}  // namespace
