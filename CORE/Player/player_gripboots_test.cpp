// test-labels: heromodes faults
#include <cmath>

#include <gtest/gtest.h>

#include "CORE/Player/firstperson.h"
#include "CORE/Player/hero_test_world.h"
#include "CORE/Player/player.h"
#include "CORE/Player/player_modes.h"
#include "ENGINE/animation.h"
#include "ENGINE/camera.h"
#include "MOBYS/Tethershot/Tethershot.h"

namespace {

using herotest::HeroWorld;

// A magnetic square x, z in [-2, 2] at height 0, over a plain floor far below.
class Gripboots : public HeroWorld {
 protected:
  // The plain floor lies 10 below, beyond the probe's reach of 3, so past the plate's edge a probe
  // finds nothing at all.
  Player& OnPlate(VEC3 at) {
    colw::Mesh m;
    AddFlat(&m, 0.0f, -2, -2, 2, 2, herotest::kMagnetic);
    AddFlat(&m, -10.0f, -20, -20, 20, 20, herotest::kPlain);
    return InGripboots(m, at);
  }
  // The hero at the point of the world, in gripboots (31).
  Player& InGripboots(const colw::Mesh& m, VEC3 at) {
    // The world is put in place before the hero enters the mode, since the mode probes it from its
    // first step.
    UseWorld(m);
    Player& p = Hero(at);
    ANIM_InitMixer(&mixer_);
    moby_.mixer = &mixer_;
    p.requestedState = 31;
    // The change is made at once, so MAGNA_EnterState has reset the sub-state before a test
    // touches the player.
    PLAYER_ChangeStates(&p);
    return p;
  }
  alignas(16) ANIM_Mixer mixer_{};
};

TEST_F(Gripboots, LandingImpactBySpeedAlongTheNormal) {
  EXPECT_FLOAT_EQ(MAGNA_LandingImpact(-0.4f), 0.116669f);
  // The limit itself belongs to the hard landing.
  EXPECT_FLOAT_EQ(MAGNA_LandingImpact(-0.38f), 0.116669f);
  EXPECT_FLOAT_EQ(MAGNA_LandingImpact(-0.2f), 0.050000995f);
  EXPECT_FLOAT_EQ(MAGNA_LandingImpact(-0.1f), 0.0f);
}

TEST_F(Gripboots, WalksOnTheSurfaceAndFallsOffItsEdge) {
  Player& p = OnPlate({0, 0, 0});
  ASSERT_EQ(p.state, 31);
  p.moveDir = VEC4{1, 0, 0, 0};
  p.moveAmount = 1.0f;
  // Facing the stick's direction from the start leaves no turn to make, so the path runs straight
  // along +x to the edge.
  p.heading.value = p.heading.target = VEC4{1, 0, 0, 0};
  int steps = 0;
  // The edge is 2 away and full speed is 0.0675 a step, about 30 steps plus the speeding up, so
  // 400 is just a stop for a hero who never falls.
  while (p.requestedState != 4 && steps < 400) {
    MAGNA_UpdateState(&p);
    ++steps;
  }
  ASSERT_EQ(p.requestedState, 4) << "nothing within reach past the edge";
  EXPECT_EQ(p.airPhase, 2);
  EXPECT_GT(p.matrix.row[3].x, 2.0f);
  EXPECT_NEAR(p.matrix.row[3].y, 0.0f, 1e-4f) << "held to the surface up to the edge";
  EXPECT_FLOAT_EQ(p.upSpring.target.y, 1.0f);
}

TEST_F(Gripboots, SurfaceProbeKindsAndReach) {
  OnPlate({0, 0, 0});
  VEC3 at{};
  CollisionResult c{};
  int32_t kind = 0;
  // The cast starts at 1.2 and hits at distance 1.2. Less the lift of 1 that is a gap of 0.2,
  // under the near distance of 0.5.
  EXPECT_EQ(MAGNA_ProbeSurface({0, 0.2f, 0}, {0, 1, 0}, &at, &c, &kind, 0.5f, 1.0f, 3.0f), 0);
  EXPECT_EQ(kind, 3);
  EXPECT_NEAR(at.y, 0.0f, 1e-4f);
  // The gap is now 0.8, so the surface is found but too far, which is result 1.
  EXPECT_EQ(MAGNA_ProbeSurface({0, 0.8f, 0}, {0, 1, 0}, &at, &c, &kind, 0.5f, 1.0f, 3.0f), 1) << "out of near";
  // At x = 5 the plate is not below, and the floor is 11.2 from the start of the cast against a
  // reach of 3.
  EXPECT_EQ(MAGNA_ProbeSurface({5, 0.2f, 0}, {0, 1, 0}, &at, &c, &kind, 0.5f, 1.0f, 3.0f), 4) << "plain floor 10 below";
}

TEST_F(Gripboots, AJumpFromACeilingGoesAlongItsNormalAndLandsBack) {
  colw::Mesh m;
  // A magnetic ceiling at 3 (facing down) over a plain floor far below.
  m.AddQuad({-5, 3, -5}, {5, 3, -5}, {5, 3, 5}, {-5, 3, 5}, herotest::Id(herotest::kMagnetic));
  AddFlat(&m, -10.0f, -20, -20, 20, 20, herotest::kPlain);
  Player& p = InGripboots(m, {0, 3, 0});
  // Value and target are both set, so the hero hangs upside down from the first step instead of
  // swinging over with the spring.
  p.upSpring.value = p.upSpring.target = VEC4{0, -1, 0, 0};
  p.heading.value = p.heading.target = VEC4{0, 0, 1, 0};
  p.padPressed = 0x4000;
  MAGNA_UpdateState(&p);
  p.padPressed = 0;
  // The press is read and the sub-state applied within one update, so the jump has begun when that
  // call returns.
  ASSERT_EQ(p.subState, 2);
  EXPECT_LT(MAGNA_Block(&p).jumpVel.y, 0.0f) << "along the ceiling's normal, downward";
  float lowest = 3.0f;
  int steps = 0;
  while (p.subState != 4 && p.requestedState != 4 && steps < 200) {
    // Asks for sub-state 3 by hand instead of waiting for the jump animation to end, because
    // landing is tried only there.
    MAGNA_Block(&p).request = p.subState == 2 ? 3 : MAGNA_Block(&p).request;
    MAGNA_UpdateState(&p);
    lowest = std::fmin(lowest, p.matrix.row[3].y);
    ++steps;
  }
  // The jump carries him about 0.78 from the surface, so the lowest point should be near 2.22.
  EXPECT_LT(lowest, 2.5f) << "it left the ceiling";
  ASSERT_EQ(p.subState, 4) << "landed back";
  // A value of -1 means that no change of state was asked for, so he did not fall off on the way.
  EXPECT_EQ(p.requestedState, -1);
  EXPECT_NEAR(p.matrix.row[3].y, 3.0f, 1e-4f);
}

// A magnetic wedge rising 0.5 in y per unit of z (x, z in [-4, 4]) over a plain floor far below:
// the hero stands on its middle with its up axis along the slope's normal, facing +x along it.
class OnTheWedge : public HeroWorld {
 protected:
  static constexpr uint32_t kSquare = 0x8000, kCircle = 0x2000, kCross = 0x4000, kToggle = 0x1;
  // The camera is set up here because opening the first-person view reads the follow camera's
  // frame.
  void SetUp() override {
    HeroWorld::SetUp();
    CAM_StaticInit();
    CAM_Init();
    camera_.m[0] = camera_.m[5] = camera_.m[10] = camera_.m[15] = 1.0f;
    camera_.row[3] = VEC4{0, 2, -3, 1};
    // The mode is given the address of camera_, so the matrix is a member and lasts as long as the
    // test.
    CAM_SetBaseMode(0, CAM_FixedMode, &camera_);
    CAM_Update();
  }
  static float Height(float z) { return 0.5f * z; }
  Player& Stand() {
    colw::Mesh m;
    m.AddQuad({-4, Height(-4), -4}, {-4, Height(4), 4}, {4, Height(4), 4}, {4, Height(-4), -4},
              herotest::Id(herotest::kMagnetic));
    AddFlat(&m, -10.0f, -20, -20, 20, 20, herotest::kPlain);
    UseWorld(m);
    Player& p = Hero({0, 0, 0});
    ANIM_InitMixer(&mixer_);
    // With a primary track in place, At and AnimDone can set the animation time and end that the
    // mode reads.
    mixer_.primary = &mixer_.trackSlots[0];
    moby_.mixer = &mixer_;
    p.requestedState = 31;
    PLAYER_ChangeStates(&p);
    p.upSpring.value = p.upSpring.target = VEC4{kNormal.x, kNormal.y, kNormal.z, 0};
    // The wedge rises along z alone, so +x lies within the surface and walking that way keeps the
    // height.
    p.heading.value = p.heading.target = VEC4{1, 0, 0, 0};
    return p;
  }
  // One step with the buttons newly pressed (and held).
  void Step(Player& p, uint32_t pressed = 0, uint32_t held = 0) {
    p.padPressed = pressed;
    // A pressed button also counts as held, as on a real pad.
    p.padHeld = held | pressed;
    MAGNA_UpdateState(&p);
    // The press is dropped after the step, so one call cannot swing or jump twice.
    p.padPressed = 0;
  }
  void At(float t) { mixer_.trackSlots[0].time = t; }
  void AnimDone() { mixer_.trackSlots[0].flags |= ANIM_TRACK_DONE; }
  // How far the hero stands off the wedge's surface.
  static float OffSurface(const Player& p) {
    const VEC4& at = p.matrix.row[3];
    // The height gap is measured straight up; times the normal's y, about 0.894, it becomes the
    // distance square to the slope. A gap of 0.1 gives 0.089.
    return (at.y - Height(at.z)) * kNormal.y;
  }
  // A rise of 0.5 in y per unit of z has the direction (0, 0.5, 1), and (0, 1, -0.5) is square to
  // it.
  static inline const VEC3 kNormal = V3Normalized(VEC3{0, 1, -0.5f});
  alignas(16) ANIM_Mixer mixer_{};
  MATRIX4 camera_{};
};

TEST_F(OnTheWedge, SquareSwingsTheWrenchLungingInItsWindowThenStands) {
  Player& p = Stand();
  Hold(p, 1, 0);
  Step(p, kSquare);
  ASSERT_EQ(p.subState, 5);
  EXPECT_EQ(p.currentAnim, 12);
  EXPECT_FLOAT_EQ(mixer_.rate, 1.333f);
  EXPECT_EQ(p.requestedState, -1);
  const VEC4 before = p.matrix.row[3];
  // Time 0.5 lies in the lunge window, past the part in which the stick can still turn the hero.
  At(0.5f);
  // The speed follows its target through springs, so several steps are needed before the lunge
  // shows in the position.
  for (int i = 0; i < 10; ++i) Step(p);
  EXPECT_GT(p.speed.target, 0.07f) << "the lunge between attack times 0.4 and 0.67";
  EXPECT_GT(p.matrix.row[3].x - before.x, 0.05f) << "forward along the heading";
  EXPECT_NEAR(OffSurface(p), 0.0f, 1e-3f) << "held to the slope";
  // Time 0.7 is past the window's end at 0.6667, so the speed target must drop to zero.
  At(0.7f);
  Step(p);
  EXPECT_EQ(p.speed.target, 0.0f);
  AnimDone();
  Step(p);
  EXPECT_EQ(p.subState, 0) << "the swing's end stands the hero";
  EXPECT_EQ(p.requestedState, -1) << "still on the wedge";
}

// (weapon, held moby state, walking) -> the sub-state taken, the hero's animation, the overlay
// asked for and the held moby's state byte after.
TEST_F(OnTheWedge, TheHeldWeaponAsksForTheWeaponPoseOrTheGadgetPose) {
  // The two shot cases differ just in whether the hero walks. The last two check that an unmatched
  // state, or the wrench, leaves the weapon's state byte as it was.
  struct Case {
    const char* what;
    int32_t weapon;
    uint8_t held;
    bool walking;
    int32_t subState, anim, overlay;
    uint8_t heldAfter;
  } cases[] = {
      {"a one-handed shot standing: the weapon pose", 2, 4, false, 6, 26, PLAYER_OVERLAY_NONE, 0},
      {"a one-handed shot walking: an overlay only", 2, 4, true, 1, 41, 25, 0},
      {"the VeruvEvizez stance: the gadget pose", 11, 11, false, 10, 92, PLAYER_OVERLAY_NONE, 11},
      {"another kind's state: nothing", 2, 11, false, 0, 0, PLAYER_OVERLAY_NONE, 11},
      {"the wrench takes no action", 1, 4, false, 0, 0, PLAYER_OVERLAY_NONE, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Player& p = Stand();
    // The walk has to be running before the weapon is put in hand, because the choice between
    // overlay and full pose looks at the present sub-state.
    if (c.walking) {
      p.moveDir = VEC4{1, 0, 0, 0};
      p.moveAmount = 1.0f;
      Step(p);
      ASSERT_EQ(p.subState, 1);
    }
    // Cleared so that an overlay seen afterwards comes from the step under test.
    p.overlay.wanted = PLAYER_OVERLAY_NONE;
    // About 0.179 of this points along the slope's normal, which gives the gadget pose something
    // to remove. Standing does not call Move, so the velocity is still there when the pose begins.
    p.velocity = VEC4{0.1f, 0.2f, 0.0f, 0.0f};
    Hold(p, c.weapon, c.held);
    Step(p);
    EXPECT_EQ(p.subState, c.subState);
    EXPECT_EQ(p.currentAnim, c.anim);
    EXPECT_EQ(p.overlay.wanted, c.overlay);
    EXPECT_EQ(weapon_.state, c.heldAfter);
    if (c.subState == 10) {
      const VEC3 r1{p.matrix.row[1].x, p.matrix.row[1].y, p.matrix.row[1].z};
      EXPECT_NEAR(V3Dot(VEC3{p.velocity.x, p.velocity.y, p.velocity.z}, r1), 0.0f, 1e-5f)
          << "the gadget pose drops the velocity along the hero's up row";
    }
  }
}

// (weapon, held state) -> the pose taken; it holds for a step, then what ends it ends it.
TEST_F(OnTheWedge, PosesEndWithTheirAnimationOrTheStanceTheyStoodFor) {
  struct Case {
    const char* what;
    int32_t weapon;
    uint8_t held;
    int32_t pose;
    // Does whatever should end the pose: one case changes the player, the other the weapon.
    void (*end)(Player& p, Moby& weapon);
    int32_t after;
  } cases[] = {
      {"moving on from the weapon pose walks", 2, 4, 6, [](Player& p, Moby&) { p.speed.target = 0.02f; }, 1},
      {"the gadget pose ends with the stance", 11, 11, 10, [](Player&, Moby& w) { w.state = 0; }, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Player& p = Stand();
    Hold(p, c.weapon, c.held);
    Step(p);
    ASSERT_EQ(p.subState, c.pose);
    // A second step shows that the pose lasts beyond the step that began it, before anything has
    // ended it.
    Step(p);
    EXPECT_EQ(p.subState, c.pose) << "the pose holds";
    c.end(p, weapon_);
    Step(p);
    EXPECT_EQ(p.subState, c.after);
  }
}

TEST_F(OnTheWedge, AHitKnocksTheHeroBackAlongTheSurfaceOrOffItInTheAir) {
  Player& p = Stand();
  p.flags |= PF_UPDATE_ENABLED;
  p.health = 8.0f;
  // Hit from +x: the hero turns to it and slides back towards -x.
  const VEC3 source{3, Height(0) + 0.5f, 0};
  ASSERT_EQ(PLAYER_TakeDamage(&p, 0, true, &source, nullptr, nullptr, 1.0f), 2);
  // The hit only leaves a request, so it takes this step for the sub-state to change.
  Step(p);
  ASSERT_EQ(p.subState, 7);
  EXPECT_EQ(p.currentAnim, 18);
  const float x0 = p.matrix.row[3].x;
  // Time 0.2 is before 0.4, so the knock-back speed stays the target through the steps that
  // follow.
  At(0.2f);
  for (int i = 0; i < 20; ++i) Step(p);
  EXPECT_LT(p.matrix.row[3].x, x0 - 0.1f) << "knocked back, away from the hit";
  EXPECT_GT(p.heading.value.x, 0.9f) << "facing the hit";
  EXPECT_NEAR(OffSurface(p), 0.0f, 1e-3f);
  // Past 0.8333 the knock-back no longer drives the hero and the stick counts again.
  At(0.9f);
  p.moveDir = VEC4{0, 0, 1, 0};
  p.moveAmount = 1.0f;
  Step(p);
  EXPECT_EQ(p.subState, 1) << "after the knock-back the stick walks on";

  // In a jump the hit throws the hero off along the normal.
  Player& q = Stand();
  q.flags |= PF_UPDATE_ENABLED;
  q.health = 8.0f;
  Step(q, kCross);
  ASSERT_EQ(q.subState, 2);
  q.immunityFrames = 0;
  ASSERT_EQ(PLAYER_TakeDamage(&q, 0, true, &source, nullptr, nullptr, 1.0f), 2);
  Step(q);
  EXPECT_EQ(q.subState, 8);
  EXPECT_EQ(q.currentAnim, 19);
  EXPECT_EQ(q.airPhase, 1);
  // The launch is 0.04 and is set at the end of the step, before any gravity is added, so it still
  // exceeds 0.03.
  EXPECT_GT(V3Dot(VEC3{MAGNA_Block(&q).jumpVel.x, MAGNA_Block(&q).jumpVel.y, MAGNA_Block(&q).jumpVel.z}, kNormal),
            0.03f);
}

TEST_F(OnTheWedge, TheViewButtonOpensTheFirstPersonViewOnTheFollowFrameAndClosesIt) {
  Player& p = Stand();
  // The button is passed as held, not pressed, because the mode checks the view button against
  // padHeld.
  Step(p, 0, kToggle);
  ASSERT_EQ(p.subState, 9);
  // The view counts as open at once, while PLAYER_InFirstPerson turns true only some steps later,
  // which the loop below waits for.
  EXPECT_TRUE(PLAYER_InFirstPersonView(&p));
  int steps = 0;
  while (!PLAYER_InFirstPerson(&p) && steps < 40) Step(p), ++steps;
  ASSERT_TRUE(PLAYER_InFirstPerson(&p));
  // One more step is needed, since the flag is set by an update that already finds the hero in
  // first person.
  Step(p);
  EXPECT_NE(p.flags & 0x20u, 0u) << "weapons may fire from the view";
  Step(p, 0, kToggle);
  steps = 0;
  while (p.subState == 9 && steps < 40) Step(p), ++steps;
  EXPECT_EQ(p.subState, 0) << "the view closed";
  EXPECT_FALSE(PLAYER_InFirstPersonView(&p));
  EXPECT_EQ(p.requestedState, -1);
}

TEST_F(OnTheWedge, AHeldTethershotOnAnAnchorTakesOverFromTheViewAndFromStanding) {
  MobyType type{};
  type.name = TETHERSHOT_SIG;
  TethershotPrivate shot{};
  Moby anchor{};
  for (bool inView : {true, false}) {
    SCOPED_TRACE(inView ? "in the view" : "standing");
    Player& p = Stand();
    Hold(p, 16, 0);
    weapon_.type = &type;
    weapon_.privateData = &shot;
    shot.target = nullptr;
    if (inView) {
      PLAYER_EnterFirstPerson(&p);
      // The request and the sub-state are both set to 9, so the update sees no change and does not
      // open the view a second time.
      MAGNA_Block(&p).request = 9;
      p.subState = 9;
    }
    Step(p, kCircle);
    EXPECT_EQ(p.requestedState, -1) << "no anchor, no hand-off";
    shot.target = &anchor;
    // In the view holding circle is enough, but standing needs a fresh press, so the two cases
    // send different buttons.
    Step(p, inView ? 0 : kCircle, kCircle);
    EXPECT_EQ(p.requestedState, 37);
    EXPECT_EQ(p.weapon.requestFlags[0], 1);
    if (inView) {
      EXPECT_FALSE(PLAYER_InFirstPerson(&p)) << "the view is left";
    }
  }
}

// On a magnetic wedge with the stick held exactly against the heading, up the slope, the hero
// turns round in the surface and walks down it, as he does on level ground.
TEST_F(Gripboots, AStickHeldAgainstTheHeadingTurnsHimRoundOnASlope) {
  // Over 10 units of z these rises give level ground, one in four and one in two. The steeper the
  // slope, the further a level stick is from being opposite to the heading.
  for (float rise : {0.0f, 2.5f, 5.0f}) {
    SCOPED_TRACE(rise);
    colw::Mesh m;
    m.AddQuad({-5, -rise / 2, -5}, {-5, rise / 2, 5}, {5, rise / 2, 5}, {5, -rise / 2, -5},
              herotest::Id(herotest::kMagnetic));
    AddFlat(&m, -20.0f, -30, -30, 30, 30, herotest::kPlain);
    Player& p = InGripboots(m, {0, 0, 0});
    ASSERT_EQ(p.state, 31);
    const VEC3 upSlope = V3Normalized(VEC3{0, rise, 10});
    // Square to upSlope, as 10 * rise - rise * 10 is 0, so the heading starts exactly within the
    // surface.
    const VEC3 normal = V3Normalized(VEC3{0, 10, -rise});
    p.upSpring.value = p.upSpring.target = VEC4{normal.x, normal.y, normal.z, 0};
    p.heading.value = p.heading.target = VEC4{upSlope.x, upSlope.y, upSlope.z, 0};
    int steps = 0;
    while (steps < 150 && p.state == 31 && p.requestedState != 4) {
      // The stick direction stays level and has no y part, which is what sets it apart from the
      // way down the slope.
      p.moveDir = VEC4{0, 0, -1, 0};
      p.moveAmount = 1.0f;
      MAGNA_UpdateState(&p);
      ++steps;
    }
    // Below -0.95 the heading is within about 18 degrees of straight down the slope, so a turn
    // that stalled halfway fails.
    EXPECT_LT(V3Dot(VEC3{p.heading.value.x, p.heading.value.y, p.heading.value.z}, upSlope), -0.95f)
        << "turned round, down the slope";
    EXPECT_LT(p.matrix.row[3].z, 0.0f) << "and walked down it";
  }
}

}  // namespace
