// test-labels: heroair
#include <cmath>

#include <gtest/gtest.h>

#include "CORE/Player/hero_test_world.h"
#include "CORE/Player/player.h"
#include "ENGINE/animation.h"

namespace {

using herotest::HeroWorld;
constexpr uint32_t kCross = 0x4000, kSquare = 0x8000;
constexpr float kStep = 1.0f / 30.0f;

// Base for the air tests. They either run whole passes, where requested states are applied, or
// call one air function directly and read what it requested.
class HeroAir : public HeroWorld {
 protected:
  // A hero over a wide plain floor at height 0 (or no floor), with a mixer whose clock the test sets.
  Player& InAir(float y, bool floor = true) {
    colw::Mesh m;
    if (floor) AddFlat(&m, 0.0f, -50, -50, 50, 50, herotest::kPlain);
    else AddFlat(&m, -500.0f, 200, 200, 201, 201, herotest::kPlain);
    UseWorld(m);
    Player& p = Hero({0, y, 0});
    ANIM_InitMixer(&mixer_);
    moby_.mixer = &mixer_;
    return p;
  }
  // Goes through the real state change, so the enter actions set windows and delays as they do in
  // play.
  void Apply(Player& p, int32_t s) {
    p.requestedState = int16_t(s);
    PLAYER_ChangeStates(&p);
  }
  void Pass(Player& p) { PLAYER_UpdatePass(&p, kStep); }
  // Both track slots get the same time, so it does not matter which one the animation clock is
  // read from.
  void SetAnimTime(float t) { mixer_.trackSlots[0].time = mixer_.trackSlots[1].time = t; }
  alignas(16) ANIM_Mixer mixer_{};
  // Serves as a Rotorpack; PLAYER_TryRotorpackHover only checks that the pointer is not null.
  Moby pack_{};
};

TEST_F(HeroAir, HoldingCrossLiftsTheJumpUntilReleasedOnce) {
  Player& p = InAir(0.0f);
  Apply(p, 3);
  p.padHeld = kCross;
  // One value per pass: the delay of 5 swallows four passes, then 0.002 is added each time until
  // 0.006 + 0.002 is cut to 0.007.
  const float lift[] = {0, 0, 0, 0, 0.002f, 0.004f, 0.006f, 0.007f, 0.007f};
  for (float want : lift) {
    Pass(p);
    ASSERT_EQ(p.state, 3);
    EXPECT_NEAR(p.jumpLift, want, 1e-6f);
  }
  EXPECT_GT(p.matrix.row[3].y, 0.9f) << "the hero rises";
  // One release ends the lift for this jump: holding again adds nothing.
  p.padHeld = 0;
  Pass(p);
  EXPECT_EQ(p.jumpHoldDelay, 10000);
  p.padHeld = kCross;
  float before = p.jumpLift;
  Pass(p);
  // The release set the delay to 10000, so one more held pass only brings it to 9999 and the lift
  // stays put.
  EXPECT_NEAR(p.jumpLift, before, 1e-6f);
  // The next jump starts afresh.
  p.jumpLift = 0.0f;
  Apply(p, 3);
  EXPECT_EQ(p.jumpHoldDelay, 5);
}

TEST_F(HeroAir, DoubleJumpWindowWhileRisingAndEarlyInTheFall) {
  Player& p = InAir(5.0f);
  // Rising: any time, the window is not used up.
  p.doubleJumpWindow = 15;
  p.airPhase = 1;
  p.padPressed = 0;
  // Forty tries, well beyond the window of 15, show that rising does not spend it.
  for (int i = 0; i < 40; ++i) ASSERT_FALSE(PLAYER_TryDoubleJump(&p));
  EXPECT_EQ(p.doubleJumpWindow, 15);
  p.padPressed = kCross;
  EXPECT_TRUE(PLAYER_TryDoubleJump(&p));
  EXPECT_EQ(p.requestedState, 6);
  // Falling: the press is taken in the first 15 passes only.
  struct Case {
    int pass;
    bool taken;
  } cases[] = {{1, true}, {15, true}, {16, false}};
  for (const Case& c : cases) {
    p.requestedState = -1;
    p.doubleJumpWindow = 15;
    p.airPhase = 2;
    p.padPressed = 0;
    // Makes the tries before the press. For pass 15, fourteen are spent and one is left; for pass
    // 16 all fifteen are gone.
    for (int i = 1; i < c.pass; ++i) PLAYER_TryDoubleJump(&p);
    p.padPressed = kCross;
    EXPECT_EQ(PLAYER_TryDoubleJump(&p), c.taken) << c.pass;
  }
  // After a strafe jump the window is shut.
  Apply(p, 53);
  p.padPressed = kCross;
  EXPECT_FALSE(PLAYER_TryDoubleJump(&p));
  // Both phases are checked because they treat the window differently; a window of zero must
  // refuse in each.
  p.airPhase = 2;
  EXPECT_FALSE(PLAYER_TryDoubleJump(&p));
}

TEST_F(HeroAir, CrossWhileRisingGivesTheDoubleJump) {
  Player& p = InAir(0.0f);
  Apply(p, 3);
  Pass(p);
  p.padPressed = kCross;
  // The same pass both requests and enters state 6, so the state can be checked directly
  // afterwards.
  Pass(p);
  EXPECT_EQ(p.state, 6);
  // Entering the double jump shuts its window, which rules out a third jump.
  EXPECT_EQ(p.doubleJumpWindow, 0);
  EXPECT_EQ(p.hoverDelay, 12);
}

TEST_F(HeroAir, HoverNeedsTheWindowsUsedAndTheDelayRunDown) {
  Player& p = InAir(5.0f);
  p.rotorpack = &pack_;
  p.padHeld = kCross;
  // Returns the number of the try on which hover starts. The loop gives up after 50, so 51 means
  // that it did not start.
  auto tries = [&](int32_t window, int32_t coyote, int32_t delay) {
    p.airPhase = 2;
    p.doubleJumpWindow = window;
    p.coyoteFrames = coyote;
    p.hoverDelay = delay;
    int n = 0;
    while (n < 50 && !PLAYER_TryRotorpackHover(&p)) ++n;
    return n + 1;
  };
  EXPECT_EQ(tries(0, 0, 5), 5) << "state 4's delay";
  EXPECT_EQ(tries(0, 0, 12), 12) << "after a double or wall jump";
  // The delay is already 0 here, so the open window alone must be what holds the hover back.
  EXPECT_EQ(tries(1, 0, 0), 51) << "the double-jump window still open";
  EXPECT_EQ(tries(0, 1, 0), 51) << "coyote time still running";
  // Phase 1 with delay 0 leaves rising as the one reason for the refusal.
  p.airPhase = 1;
  p.hoverDelay = 0;
  EXPECT_FALSE(PLAYER_TryRotorpackHover(&p)) << "rising";
  p.rotorpack = nullptr;
  EXPECT_EQ(tries(0, 0, 0), 51) << "no Rotorpack";
  // Through the states: the enter actions of 4 and 6 set the delays.
  Apply(p, 4);
  EXPECT_EQ(p.hoverDelay, 5);
  Apply(p, 6);
  EXPECT_EQ(p.hoverDelay, 12);
}

TEST_F(HeroAir, HoverSinksWhileCrossIsHeldAndFallsWhenReleased) {
  Player& p = InAir(5.0f);
  p.rotorpack = &pack_;
  p.airPhase = 2;
  Apply(p, 15);
  p.padHeld = kCross;
  Pass(p);
  EXPECT_EQ(p.state, 15);
  EXPECT_FLOAT_EQ(p.velocity.y, -0.02f);
  // One pass at -0.02 takes the height from 5.0 to 4.98.
  EXPECT_NEAR(p.matrix.row[3].y, 4.98f, 1e-4f);
  p.padHeld = 0;
  // Releasing Cross requests the fall, and the pass applies it before it returns.
  Pass(p);
  EXPECT_EQ(p.state, 4);
  EXPECT_EQ(p.hoverDelay, 5);
}

// Free-look: the saved jump direction is the way the hero moves while it faces the camera.
TEST_F(HeroAir, FreeLookJumpsMoveAlongTheSavedDirection) {
  // State 53 moves along the saved direction both ways; state 3 does so only when that direction
  // points against the camera.
  struct Case {
    int32_t state;
    float backupZ;  // the saved jump direction along z (the camera looks along +z)
    bool alongSaved;
  } cases[] = {{53, 1.0f, true}, {53, -1.0f, true}, {3, -1.0f, true}, {3, 1.0f, false}};
  for (const Case& c : cases) {
    Player& p = InAir(5.0f);
    Apply(p, c.state);
    p.flags |= PF_FREELOOK;
    p.weapon.current = 0;  // not the wrench, which keeps the ordinary facing
    // The ordinary heading lies along x and the saved one along z, so the axis the hero moves on
    // tells which was used.
    p.heading.value = p.heading.target = VEC4{1, 0, 0, 0};
    p.headingBackup.value = p.headingBackup.target = VEC4{0, 0, c.backupZ, 0};
    p.speed.value = p.speed.target = 0.1f;
    float x0 = p.matrix.row[3].x, z0 = p.matrix.row[3].z;
    Pass(p);
    float dx = p.matrix.row[3].x - x0, dz = p.matrix.row[3].z - z0;
    if (c.alongSaved) {
      EXPECT_NEAR(dx, 0.0f, 1e-4f) << c.state << " " << c.backupZ;
      // Multiplying by backupZ makes the test independent of sign: movement must go the way the
      // saved direction points.
      EXPECT_GT(dz * c.backupZ, 0.01f) << c.state << " " << c.backupZ;
    } else {
      EXPECT_GT(dx, 0.01f) << c.state << " " << c.backupZ;
      EXPECT_NEAR(dz, 0.0f, 1e-4f) << c.state << " " << c.backupZ;
    }
    // All cases share one fixture object, so the world is torn down and set up again to keep one
    // case from affecting the next.
    TearDown();
    SetUp();
  }
}

class HeroWallJump : public HeroAir {
 protected:
  // A wall in front of the hero (facing +z), its near face at z = 0.5; the lower part can lean.
  Player& AtWall(const herotest::Floor& f, float lean, float lowerTurn) {
    colw::Mesh m;
    AddFlat(&m, 0.0f, -50, -50, 50, 50, herotest::kPlain);
    float top = 4.0f;
    // The upper face starts at 0.5. With the hero at 0.2, the probe at 0.95 meets this face and
    // the one at 0.2 meets the lower face, so each can be altered separately. A lean of 0.5 over
    // 3.5 units gives a normal y of about 0.14, beyond the 0.03 limit.
    m.AddQuad({-3, 0.5f, 0.5f}, {-3, top, 0.5f + lean}, {3, top, 0.5f + lean}, {3, 0.5f, 0.5f}, herotest::Id(f));
    // lowerTurn moves the two ends in opposite directions: 0.01 gives a slope of 0.02 over 6
    // units, so normal x differs by about 0.003, above the 0.001 allowed.
    m.AddQuad({-3, -1, 0.5f - lowerTurn}, {-3, 0.5f, 0.5f - lowerTurn}, {3, 0.5f, 0.5f + lowerTurn},
              {3, -1, 0.5f + lowerTurn}, herotest::Id(f));
    UseWorld(m);
    Player& p = Hero({0, 0.2f, 0});
    ANIM_InitMixer(&mixer_);
    moby_.mixer = &mixer_;
    Apply(p, 3);
    // Set after the state change, so these values are the ones the wall test sees.
    p.heading.value = p.heading.target = VEC4{0, 0, 1, 0};
    p.airPhase = 1;
    p.padPressed = kCross;
    return p;
  }
};

// Each refused case breaks a single condition, so a failure points to the test in
// PLAYER_TryWallJump that let it through.
TEST_F(HeroWallJump, RefusedOnSlideWallsLeaningWallsTwoPlanesAndWhenNotFacing) {
  struct Case {
    const char* what;
    const herotest::Floor* floor;
    float lean, lowerTurn, facingTurn;
    bool taken;
  } cases[] = {
      {"plain wall", &herotest::kPlain, 0, 0, 0, true},
      {"slide wall", &herotest::kSlide, 0, 0, 0, false},
      {"leaning wall", &herotest::kPlain, 0.5f, 0, 0, false},
      {"two planes", &herotest::kPlain, 0, 0.01f, 0, false},
      {"turned away 40 degrees", &herotest::kPlain, 0, 0, 0.698f, false},
      {"turned 20 degrees", &herotest::kPlain, 0, 0, 0.349f, true},
  };
  for (const Case& c : cases) {
    Player& p = AtWall(*c.floor, c.lean, c.lowerTurn);
    // Turns the body only. The heading still points at the wall and both probes hit, so the 30
    // degree limit alone decides.
    p.matrix.row[2] = VEC4{std::sin(c.facingTurn), 0, std::cos(c.facingTurn), 0};
    EXPECT_EQ(PLAYER_TryWallJump(&p), c.taken) << c.what;
    if (c.taken) {
      EXPECT_NEAR(p.wallNormal.z, -1.0f, 1e-4f) << c.what;
      // The target lies on the wall's near face itself, not at a distance in front of it.
      EXPECT_NEAR(p.wallJumpTarget.z, 0.5f, 1e-3f) << c.what;
      EXPECT_EQ(p.requestedState, 58);
    }
    TearDown();
    SetUp();
  }
}

TEST_F(HeroWallJump, PulledOntoTheWallIn02SecondsThenAwayAlongTheNormal) {
  Player& p = AtWall(herotest::kPlain, 0, 0);
  ASSERT_TRUE(PLAYER_TryWallJump(&p));
  PLAYER_ChangeStates(&p);
  ASSERT_EQ(p.state, 58);
  // Both ends clear of the wall, so that the head check leaves the target alone.
  p.wallJumpStart = VEC4{0.0f, 0.2f, -1.0f, 1.0f};
  p.wallJumpTarget = VEC3{0.0f, 1.0f, -0.5f};
  const VEC4 start = p.wallJumpStart;
  // 0.2 still belongs to the pull, as its test includes that time. At 0.05, r is 0.25 and the
  // eased share 0.156, so z is about -0.92.
  for (float t : {0.0f, 0.05f, 0.1f, 0.15f, 0.2f}) {
    SetAnimTime(t);
    PLAYER_UpdateWallJump(&p);
    float r = t / 0.2f, s = r <= 0.0001f ? 0.0f : r >= 0.999f ? 1.0f : 3 * r * r - 2 * r * r * r;
    EXPECT_NEAR(p.matrix.row[3].z, start.z + (-0.5f - start.z) * s, 1e-5f) << t;
    EXPECT_NEAR(p.matrix.row[3].y, start.y + (1.0f - start.y) * s, 1e-5f) << t;
    EXPECT_NEAR(p.heading.target.z, 1.0f, 1e-6f) << "faces the wall";
  }
  EXPECT_FLOAT_EQ(p.matrix.row[3].z, -0.5f);
  // Past 0.2 seconds, so the next call takes the leaving branch.
  SetAnimTime(0.25f);
  // Starts at full speed so that a single call moves the hero clearly more than the 0.01 checked
  // below.
  p.speed.value = 0.13f;
  float z = p.matrix.row[3].z;
  PLAYER_UpdateWallJump(&p);
  EXPECT_NEAR(p.heading.target.z, -1.0f, 1e-6f) << "turns away";
  EXPECT_LT(p.matrix.row[3].z, z - 0.01f) << "leaves along the wall normal";
  EXPECT_NEAR(p.matrix.row[3].x, 0.0f, 1e-6f);
  EXPECT_NEAR(p.speed.target, 0.13f, 1e-7f);
}

// Walks the attack through states 16, 17, 18 and 19, with the test setting the clock for the
// wind-up.
TEST_F(HeroAir, AirAttackHangsThenSlamsIntoItsOwnLanding) {
  Player& p = InAir(6.0f);
  p.airPhase = 1;
  p.airAttackWindow = 15;
  p.padPressed = kSquare;
  ASSERT_TRUE(PLAYER_TryAirAttack(&p));
  PLAYER_ChangeStates(&p);
  ASSERT_EQ(p.state, 16);
  p.padPressed = 0;
  // 0.2333 is just under the limit of 0.23333333 and 0.2334 just over it, so the two passes
  // bracket the change to state 17.
  SetAnimTime(0.2333f);
  Pass(p);
  EXPECT_EQ(p.state, 16);
  SetAnimTime(0.2334f);
  Pass(p);
  EXPECT_EQ(p.state, 17);
  EXPECT_FLOAT_EQ(mixer_.rate, 0.1f);
  // Hanging until the landing is 12 passes away or less.
  int passes = 0;
  // The pass limit ends the loop if the state does not change, so the assertion fails rather than
  // the test hanging.
  while (p.state == 17 && passes < 400) {
    Pass(p);
    ++passes;
  }
  ASSERT_EQ(p.state, 18);
  EXPECT_FLOAT_EQ(mixer_.rate, 1.0f);
  // The hero must really hang: a landing predicted on the first pass would mean that the drop was
  // too short to test this.
  EXPECT_GT(passes, 1);
  while (p.state == 18 && passes < 800) {
    Pass(p);
    ++passes;
  }
  // The ordinary landing request 5 must have been replaced by 19.
  EXPECT_EQ(p.state, 19) << "the slam landing";
}

TEST_F(HeroAir, LongFallsEndInDeath) {
  // States 4 and 64 reach the limit in PLAYER_UpdateFall and 18 reaches it in
  // PLAYER_UpdateAirAttack.
  for (int32_t s : {4, 64, 18, 54}) {
    // There is no floor below, so a landing cannot end the fall before the time limit does.
    Player& p = InAir(100.0f, false);
    p.state = int16_t(s);
    p.airPhase = 2;
    p.velocity.y = -0.38f;
    // The limit is exclusive: exactly 240 goes on falling and 241 asks for state 45.
    p.stateTime = 240.0f;
    // Called directly rather than through Pass, so the request can be read before it is applied.
    PLAYER_UpdateState(&p);
    EXPECT_NE(p.requestedState, 45) << s;
    p.stateTime = 241.0f;
    PLAYER_UpdateState(&p);
    EXPECT_EQ(p.requestedState, 45) << s;
    TearDown();
    SetUp();
  }
}

TEST_F(HeroAir, HoverJumpRisesSinksAndStaysFiniteAfterItsLength) {
  Player& p = InAir(5.0f);
  Apply(p, 73);
  PLAYER_UpdateHoverJump(&p);
  // The curve at r = 0, where f is 0.8; this relies on entering state 73 with hoverTime at 0.
  EXPECT_NEAR(p.velocity.y, 0.03f * 0.8f * (2.0f * std::pow(std::tan(1.248f), 1.5f) - 1.0f), 1e-5f);
  EXPECT_NEAR(p.velocity.y, 0.223f, 0.0015f);
  p.hoverTime = 0.5f * p.hoverDuration;
  PLAYER_UpdateHoverJump(&p);
  // At the middle the tangent is 0 and f is 1, which leaves 0.03 * -1.
  EXPECT_NEAR(p.velocity.y, -0.03f, 1e-6f);
  // Past the hover's length (the tangent would grow without bound near r = 1.129).
  p.hoverTime = p.hoverDuration;
  PLAYER_UpdateHoverJump(&p);
  const float atEnd = p.velocity.y;
  EXPECT_TRUE(std::isfinite(atEnd));
  for (float r : {1.1f, 1.129f, 1.2f, 3.0f}) {
    p.hoverTime = r * p.hoverDuration;
    PLAYER_UpdateHoverJump(&p);
    // r is clamped to 1, so each later time must give the same speed as the end of the hover.
    EXPECT_FLOAT_EQ(p.velocity.y, atEnd) << r;
  }
  // Running past the hover's length must also have switched the hero to falling.
  EXPECT_EQ(p.airPhase, 2);
}

TEST_F(HeroAir, WalkingOffAnEdgeStillJumpsInTheCoyoteTime) {
  Player& p = InAir(5.0f);
  // Two frames: the first try, without a press, uses one, and the press then arrives on the last.
  p.coyoteFrames = 2;
  p.padPressed = 0;
  EXPECT_FALSE(PLAYER_TryCoyoteJump(&p));
  EXPECT_EQ(p.coyoteFrames, 1);
  p.padPressed = kCross;
  EXPECT_TRUE(PLAYER_TryCoyoteJump(&p));
  EXPECT_EQ(p.requestedState, 3);
  EXPECT_EQ(p.padPressed & kCross, 0u) << "the press is used up";
}

TEST(HeroTuning, StartUpTuning) {
  // Spoil the values first; otherwise the limit's static initial value would pass the test even if
  // PLAYER_InitTuning wrote nothing.
  PLAYER_JumpLiftLimit = 0.0f;
  PLAYER_RunTable[1].referenceSpeed = 1.0f;
  PLAYER_InitTuning();
  EXPECT_FLOAT_EQ(PLAYER_JumpLiftLimit, 0.007f);
  EXPECT_FLOAT_EQ(PLAYER_RunTable[1].referenceSpeed, 0.008333f);
  EXPECT_FLOAT_EQ(PLAYER_StrafeTable[0].topSpeed, 0.0002f);
}

}  // namespace
