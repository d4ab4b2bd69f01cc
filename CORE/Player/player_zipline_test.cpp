// test-labels: heromodes
#include <cmath>

#include <gtest/gtest.h>

#include "CORE/Player/hero_test_world.h"
#include "CORE/Player/player.h"
#include "CORE/Player/player_modes.h"
#include "ENGINE/animation.h"
#include "SHARED/BOG/bog.h"

namespace {

using herotest::HeroWorld;

// A cable from (0, 3, 1) running along +x and a little down, facing +z like the hero.
class ZipLine : public HeroWorld {
 protected:
  // Builds a one-point cable and its controller, takes it, enters state 25 and runs a single
  // update, so the cases start in state 2 with speed 0 at the hang point.
  Player& Hooked(float length) {
    colw::Mesh m;
    AddFlat(&m, -20.0f, -50, -50, 50, 50, herotest::kPlain);
    UseWorld(m);
    Player& p = Hero({0, 0, 0});
    ANIM_InitMixer(&mixer_);
    moby_.mixer = &mixer_;
    start_ = VEC4{0, 3, 1, 1};
    curve_ = BogCurve{};
    curve_.points = &start_;
    curve_.pointCount = 1;
    pv_ = ZipLinePvars{};
    // The direction has length 1, so the distance travelled matches the way covered.
    pv_.direction = VEC3{0.8f, -0.6f, 0.0f};
    pv_.facing = VEC4{0, 0, 1, 0};
    pv_.path = &curve_;
    pv_.length = length;
    pv_.camDistance = 5, pv_.camHeight = 1;
    controller_ = Moby{};
    controller_.pvars = &pv_;
    // Taken before the state change, since the update does nothing without a controller.
    EXPECT_TRUE(ZIPLINE_Take(&p, &controller_));
    p.requestedState = 25;
    PLAYER_ChangeStates(&p);
    EXPECT_EQ(p.state, 25);
    // The grab animation past its hook-on time.
    mixer_.trackSlots[0].time = mixer_.trackSlots[1].time = 0.5f;
    ZIPLINE_UpdateState(&p);
    EXPECT_EQ(ZIPLINE_State().state, 2);
    EXPECT_NEAR(p.matrix.row[3].y, 1.5f, 1e-5f) << "hangs 1.5 below the cable";
    return p;
  }
  // The world, the controller and the ride state keep pointers to these, so they are members and
  // outlive the helper call.
  alignas(16) ANIM_Mixer mixer_{};
  VEC4 start_{};
  BogCurve curve_{};
  ZipLinePvars pv_{};
  Moby controller_{};
};

TEST_F(ZipLine, SpeedRisesToItsTopAfter75Steps) {
  Player& p = Hooked(100.0f);
  // 74 steps of 0.004 give 0.296; the 75th reaches 0.3 and the next one must not exceed it.
  for (int i = 0; i < 74; ++i) ZIPLINE_UpdateState(&p);
  EXPECT_LT(ZIPLINE_State().speed, 0.3f);
  ZIPLINE_UpdateState(&p);
  EXPECT_FLOAT_EQ(ZIPLINE_State().speed, 0.3f);
  ZIPLINE_UpdateState(&p);
  EXPECT_FLOAT_EQ(ZIPLINE_State().speed, 0.3f);
  EXPECT_EQ(p.requestedState, -1);
}

TEST_F(ZipLine, AShortCableLetsGoInItsFirstSlideStepWithAFlatVelocity) {
  // 1.9 less the release distance of 2 is below zero, so the first step, which travels 0.004,
  // already lets go.
  Player& p = Hooked(1.9f);
  ZIPLINE_UpdateState(&p);
  EXPECT_EQ(p.requestedState, 4);
  EXPECT_EQ(p.airPhase, 2);
  EXPECT_NEAR(p.velocity.x, 0.8f * 0.004f, 1e-7f);
  EXPECT_EQ(p.velocity.y, 0.0f) << "the cable's slope is not kept";
  EXPECT_EQ(p.velocity.z, 0.0f);
}

TEST_F(ZipLine, AControllerAtRightAnglesIsNotTaken) {
  Player& p = Hooked(100.0f);
  // The controller points at pv_, so changing it here changes what ZIPLINE_Take reads. A right
  // angle gives 0 and the opposite facing -1; both are refused.
  pv_.facing = VEC4{1, 0, 0, 0};
  EXPECT_FALSE(ZIPLINE_Take(&p, &controller_));
  pv_.facing = VEC4{0, 0, -1, 0};
  EXPECT_FALSE(ZIPLINE_Take(&p, &controller_));
}

TEST_F(ZipLine, AHurtStateOnTheCableEndsTheRide) {
  Player& p = Hooked(100.0f);
  for (int i = 0; i < 5; ++i) ZIPLINE_UpdateState(&p);
  // Any state change must run the exit action, not only the release at the cable's end.
  p.requestedState = 20;
  PLAYER_ChangeStates(&p);
  EXPECT_EQ(p.state, 20);
  EXPECT_EQ(ZIPLINE_State().state, 0) << "the exit action ends the ride and its sound";
  EXPECT_EQ(ZIPLINE_State().sound, nullptr);
}

}  // namespace
