// test-labels: herospecial
#include <cmath>

#include <gtest/gtest.h>

#include "CORE/Player/hero_test_world.h"
#include "CORE/Player/player.h"
#include "CORE/Player/ride.h"
#include "ENGINE/animation.h"
#include "ENGINE/controller.h"

namespace {

using herotest::HeroWorld;
// The first and second constants share the value 0x2000 but play different parts: kRidePad selects
// the pad in the CONTROLLER calls, while kCircle is a button bit in that pad's state.
constexpr uint32_t kRidePad = 0x2000, kCircle = 0x2000, kCross = 0x4000;

int g_pulses = 0;
// The hook is a plain function pointer that receives only the controller word, so the count has to
// live at file level rather than in the fixture.
void CountPulse(uint32_t) { ++g_pulses; }

// A rider on a wide plain floor at height 0 (walls added by the case), the ride pad enabled.
class Ride : public HeroWorld {
 protected:
  void SetUp() override {
    HeroWorld::SetUp();
    CONTROLLER_SetEnabledMask(0xFFFFFFFFu);
    Pad().buttons = 0;
    CONTROLLER_SetPressed(kRidePad, 0);
    g_pulses = 0;
  }
  void TearDown() override {
    Pad().buttons = 0;
    CONTROLLER_SetPressed(kRidePad, 0);
    CONTROLLER_SetEnabledMask(0);
    HeroWorld::TearDown();
  }
  static PadState& Pad() { return *CONTROLLER_GetPadState(kRidePad); }
  // The mixer is hooked to the moby before the ride starts, and state 13 is entered through the
  // normal state change. Heading and speed are written last, so they hold whatever entry did to
  // them. Setting the heading's value and target alike leaves it no turn to finish. Tests that
  // need other ride values write them after this returns.
  Player& Riding(VEC3 at, VEC3 heading, colw::Mesh m = {}) {
    AddFlat(&m, 0.0f, -50, -50, 50, 50, herotest::kPlain);
    UseWorld(m);
    Player& p = Hero(at);
    ANIM_InitMixer(&mixer_);
    mixer_.primary = &mixer_.trackSlots[0];
    moby_.mixer = &mixer_;
    RIDE_Init(&p);
    p.requestedState = 13;
    PLAYER_ChangeStates(&p);
    p.heading.value = p.heading.target = VEC4{heading.x, heading.y, heading.z, 0.0f};
    p.speed.value = 0.3333333f;
    return p;
  }
  // A press lasts for exactly one update. A held button goes through Pad().buttons instead, which
  // this leaves alone, so it stays down until the test clears it.
  void Step(Player& p, uint32_t pressed = 0) {
    CONTROLLER_SetPressed(kRidePad, pressed);
    RIDE_Update(&p);
    CONTROLLER_SetPressed(kRidePad, 0);
  }
  alignas(16) ANIM_Mixer mixer_{};
};

TEST_F(Ride, TheRadiusGrowsWithTheSpeedFromTheBaseSpeedToTheCap) {
  // The middle row is halfway between base speed and cap: (0.5666667 - 0.3333333) / 0.4666668 =
  // 0.5, giving 0.45 + 0.5 * 0.45 = 0.675. The last row shows the radius is clamped beyond the
  // cap.
  const struct { float speed, radius; } cases[] = {
      {0.0f, 0.45f}, {0.3333333f, 0.45f}, {0.5666667f, 0.675f}, {0.8000001f, 0.9f}, {2.0f, 0.9f}};
  for (const auto& c : cases) EXPECT_NEAR(RIDE_RadiusForSpeed(c.speed), c.radius, 1e-5f) << c.speed;
  Player& p = Riding({0, 0, 0}, {0, 0, 1});
  p.speed.value = 0.7f;
  Step(p);
  EXPECT_GT(RIDE_State().radius, 0.45f) << "a fast board widens the rider's sphere";
  // Compared with the speed after the step, not with 0.7, since the update may change the speed.
  EXPECT_FLOAT_EQ(RIDE_State().radius, RIDE_RadiusForSpeed(p.speed.value));
}

TEST_F(Ride, ABoostPulseTakesWhatEnergyIsLeftAndAnEmptyPoolStartsNone) {
  // A pulse costs 15: 100 leaves 85. With 14 or 1 left the pool stops at 0 instead of going
  // negative, and the pulse still gets its full count of 15.
  const struct { float energy, left, timer; int pulses; } cases[] = {
      {100.0f, 85.0f, 15.0f, 1}, {15.0f, 0.0f, 15.0f, 1}, {14.0f, 0.0f, 15.0f, 1}, {1.0f, 0.0f, 15.0f, 1},
      {0.0f, 0.0f, 0.0f, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.energy);
    Player& p = Riding({0, 0, 0}, {0, 0, 1});
    RIDE_State().hooks.start = CountPulse;
    g_pulses = 0;
    RIDE_State().boost = c.energy;
    Pad().buttons = kCircle;
    Step(p);
    EXPECT_FLOAT_EQ(RIDE_State().boost, c.left);
    EXPECT_FLOAT_EQ(RIDE_State().boostTimer, c.timer);
    EXPECT_EQ(g_pulses, c.pulses);
    // Held on once the pool is empty: no pulse without energy.
    if (c.left == 0.0f) {
      // Forty steps outlast the pulse's count of 15, so a second pulse would have had time to
      // start.
      for (int i = 0; i < 40; ++i) Step(p);
      EXPECT_EQ(g_pulses, c.pulses);
      EXPECT_FLOAT_EQ(RIDE_State().boostTimer, 0.0f);
    }
    Pad().buttons = 0;
  }
}

TEST_F(Ride, AJumpPressedShortlyBeforeTouchingDownIsTakenOnLanding) {
  // The landing step of a drop from 0.5 with the jump pressed d steps before it.
  auto drop = [&](int d) {
    Player& p = Riding({0, 0.5f, 0}, {0, 0, 1});
    RIDE_SetSubMode(&p, RIDE_GROUND, RIDE_JUMPING);
    // Zeroed after the switch to jumping, so the hero drops from 0.5 instead of climbing first.
    RIDE_State().jumpSpeed = 0.0f;
    RIDE_State().jumpCooldown = 0.0f;
    return &p;
  };
  int landing = -1;
  {
    Player* p = drop(0);
    for (int i = 0; i < 200 && landing < 0; ++i) {
      Step(*p);
      if (p->subState == RIDE_GROUND) landing = i;
    }
  }
  ASSERT_GT(landing, 12) << "the drop takes long enough to press early";
  // The limit lies between 8 and 9 steps. If landing is step 20, a press at step 12 still counts
  // and one at step 11 is forgotten.
  const struct { int before; bool taken; } cases[] = {{1, true}, {8, true}, {9, false}, {12, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.before);
    Player* p = drop(0);
    bool jumped = false;
    for (int i = 0; i <= landing + 1; ++i) {
      Step(*p, i == landing - c.before ? kCross : 0u);
      // The drop itself already runs in the jumping sub-mode, so only steps from the landing on
      // are looked at, and a positive jumpSpeed tells a new jump from the fall.
      if (i >= landing) jumped |= p->subState == RIDE_JUMPING && RIDE_State().jumpSpeed > 0.0f;
    }
    EXPECT_EQ(jumped, c.taken);
  }
}

TEST_F(Ride, LandingFromFlightCrashesOnlyWhenTheFlipIsOffLevel) {
  // Angles are in radians. The tilt allowed lies between 0.34 and 0.36 either way, measured after
  // whole turns are taken off: 6.1831853 is 2 pi - 0.1 and counts as 0.1.
  const struct { float flip, spin; int after; } cases[] = {
      {0.0f, 0.0f, RIDE_GROUND},       {0.34f, 0.0f, RIDE_GROUND}, {0.36f, 0.0f, RIDE_THROWN},
      {-1.0f, 0.0f, RIDE_THROWN},      {6.1831853f, 0.0f, RIDE_GROUND},  // a whole turn less 0.1: level
      {0.0f, 2.5f, RIDE_GROUND},  // a spin half done still lands
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.flip << " " << c.spin);
    Player& p = Riding({0, 0.05f, 0}, {0, 0, 1});
    RIDE_SetSubMode(&p, RIDE_GROUND, RIDE_FLYING);
    // With value and target equal, the spring has nothing to pull towards and the angle is still
    // there at touchdown.
    RIDE_State().flip.value = RIDE_State().flip.target = c.flip;
    RIDE_State().spin.value = RIDE_State().spin.target = c.spin;
    Step(p);
    EXPECT_EQ(p.subState, c.after);
  }
}

TEST_F(Ride, AWallMetHeadOnAtSpeedCrashesAndScrapingAlongItDoesNot) {
  // A wall across x = 4, facing the rider, of a plain surface or one the board may scrape along.
  const struct { float angle; const herotest::Floor* wall; bool crash; } cases[] = {
      {0.0f, &herotest::kPlain, true},
      {0.35f, &herotest::kPlain, true},   // 20 degrees off head-on
      {1.31f, &herotest::kPlain, false},  // 75 degrees: scraping
      {0.0f, &herotest::kWater, false},   // a scraping surface never throws the rider
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.angle << " " << c.wall->name);
    colw::Mesh m;
    m.AddQuad({4, -1, -50}, {4, 5, -50}, {4, 5, 50}, {4, -1, 50}, herotest::Id(*c.wall));
    // The angle is measured from the wall's normal: 0 heads straight along +x, and a larger one
    // turns the rider towards +z, along the wall.
    Player& p = Riding({0, 0, 0}, {std::cos(c.angle), 0, std::sin(c.angle)}, m);
    p.speed.value = 0.45f;
    bool crashed = false;
    for (int i = 0; i < 60 && !crashed; ++i) {
      Step(p);
      crashed = p.subState == RIDE_THROWN;
      EXPECT_LT(p.matrix.row[3].x, 4.0f) << "held off the wall";
    }
    EXPECT_EQ(crashed, c.crash);
  }
}

TEST_F(Ride, AThrownRiderIsSetBackOnTheCourseAfterTheFade) {
  // A course along +z whose points lie on the floor.
  MotionCurvePoint points[4] = {{0, 0, 0, 0}, {0, 0, 10, 0}, {0, 0, 20, 0}, {0, 0, 30, 0}};
  MotionCurve curve{points, nullptr, 30.0f, 4};
  RideControllerPvars pv{};
  pv.curves[0] = &curve;
  // Selection 5 matches every challenge, so the course is found whichever one is current.
  pv.selection[0] = 5;
  Moby controller{};
  controller.pvars = &pv;
  // The rider starts beside the course and faces across it. From z = 21 the nearest point is z =
  // 20, so the set-back goes to z = 10 and turns the rider to +z; neither result could be left
  // over from the start.
  Player& p = Riding({3, 0, 21}, {1, 0, 0});
  RIDE_State().controller = &controller;
  RIDE_ForceKind5();
  ASSERT_EQ(p.subState, RIDE_THROWN);
  RIDE_ForceKind5();
  EXPECT_FLOAT_EQ(RIDE_State().crashTimer, 80.0f) << "once thrown, thrown";
  int steps = 0;
  // The cap of 400 ends the loop if the rider is never set back, and the sub-mode check after it
  // then fails.
  while (p.subState == RIDE_THROWN && steps < 400) {
    Step(p);
    ++steps;
  }
  ASSERT_EQ(p.subState, RIDE_GROUND);
  EXPECT_GE(steps, 80) << "the crash runs its count first";
  EXPECT_NEAR(p.matrix.row[3].x, 0.0f, 1e-4f);
  EXPECT_NEAR(p.matrix.row[3].z, 10.0f, 1e-4f) << "one point back from the nearest";
  EXPECT_NEAR(p.heading.value.z, 1.0f, 1e-4f) << "facing the next point";
}

}  // namespace
