// test-labels: herostates faults
#include <gtest/gtest.h>

#include "ENGINE/controller.h"
#include "ENGINE/rendereffect.h"
#include "CORE/Player/hero_test_world.h"
#include "CORE/Player/player.h"
#include "CORE/Player/player_modes.h"
#include "tests/call_recorder.h"
#include "ENGINE/anim_types.h"
#include "ENGINE/animation.h"
#include "ENGINE/moby_services.h"
#include "SHARED/error.h"

namespace {

using herotest::HeroWorld;
class HeroStates : public HeroWorld {
 protected:
  // A hero on a wide plain floor at height 0.
  Player& OnPlain() {
    colw::Mesh m;
    AddFlat(&m, 0.0f, -50, -50, 50, 50, herotest::kPlain);
    UseWorld(m);
    return Hero();
  }
  void Apply(Player& p, int32_t s) {
    p.requestedState = int16_t(s);
    PLAYER_ChangeStates(&p);
  }
};

TEST(HeroStateTable, AbilityBitsOfEveryState) {
  struct Row {
    uint32_t f, f2;
  };
  // By state 0 to 78.
  const Row rows[79] = {
      {0x110A3, 0x50}, {0x100A2, 0x50}, {0x110A2, 0x50}, {0x1020, 0}, {0x1060, 0}, {0x10A2, 0x50}, {0x1020, 0},
      {0, 0},          {0, 0},          {0x82, 0x50},    {0x82, 0x50}, {0x82, 0x50}, {0, 0},       {0, 0},
      {0x40, 0x10},    {0x60, 0x10},    {0, 0},          {0, 0},      {0, 0},      {0x2, 0},     {0x3, 0x10},
      {0, 0},          {0x2, 0},        {0x1083, 0x50},  {0, 0},      {0, 0},      {0, 0},       {0, 0},
      {0, 0},          {0, 0},          {0x1083, 0x50},  {0, 0},      {0, 0},      {0, 0x40},    {0, 0},
      {0, 0},          {0x82, 0x50},    {0, 0},          {0x2, 0},    {0, 0},      {0, 0},       {0, 0},
      {0x2, 0},        {0, 0},          {0, 0},          {0, 0},      {0, 0},      {0, 0},       {0, 0},
      {0x2, 0},        {0, 0},          {0, 0},          {0x110A2, 0x50}, {0x1020, 0}, {0x1060, 0}, {0, 0},
      {0x1083, 0x50},  {0, 0},          {0x1020, 0},     {0, 0},      {0, 0},      {0x1083, 0},  {0x10A3, 0x50},
      {0, 0},          {0x1060, 0},     {0, 0},          {0x2, 0},    {0x2, 0},    {0x2, 0},     {0, 0},
      {0x2, 0},        {0x1020, 0},     {0x83, 0x50},    {0, 0},      {0, 0},      {0, 0},       {0, 0},
      {0, 0},          {0, 0},
  };
  for (int s = 0; s < 79; ++s) {
    uint32_t f, f2;
    PLAYER_StateAbilities(s, &f, &f2);
    EXPECT_EQ(f, rows[s].f) << s;
    EXPECT_EQ(f2, rows[s].f2) << s;
  }
  uint32_t f = 1, f2 = 1;
  PLAYER_StateAbilities(-1, &f, &f2);
  EXPECT_EQ(f | f2, 0u);
  PLAYER_StateAbilities(79, &f, &f2);
  EXPECT_EQ(f | f2, 0u);
}

TEST_F(HeroStates, RequestsThatApplyAnotherState) {
  Player& p = Hero();
  calls_.names.clear();
  RENDEREFFECT_HeroShadow = 1;
  Apply(p, 28);
  EXPECT_EQ(p.state, 27);
  EXPECT_EQ(p.requestedState, -1);
  EXPECT_NEAR(p.groundHeight.velocity, -0.3f, 1e-6f) << "27's own enter action (sinking at 0.05) does not run";
  EXPECT_EQ(RENDEREFFECT_HeroShadow, 1) << "nor its switching the shadow off";

  p.hoverDelay = 33;
  Apply(p, 29);
  EXPECT_EQ(p.state, 4);
  EXPECT_EQ(p.currentAnim, 5);
  EXPECT_EQ(p.hoverDelay, 33) << "4's enter action does not run";
  Apply(p, 4);
  EXPECT_EQ(p.hoverDelay, 5);
}

TEST_F(HeroStates, RepeatedRequestRerunsTheEnterActionWithoutAnExit) {
  Player& p = Hero();
  Moby crank{};
  Apply(p, 22);
  CRANK_Block(&p).target = &crank;
  CRANK_Block(&p).progress = 5.0f;
  Apply(p, 22);
  EXPECT_EQ(CRANK_Block(&p).progress, 0.0f) << "the enter action ran again";
  EXPECT_EQ(CRANK_Block(&p).target, &crank) << "without the exit action";
  Apply(p, 0);
  EXPECT_EQ(CRANK_Block(&p).target, nullptr) << "the exit action on leaving";
}

TEST_F(HeroStates, DeathStatesKeepRequestsPending) {
  Player& p = Hero();
  for (int s : {41, 45, 50}) {
    p.state = int16_t(s);
    Apply(p, 2);
    EXPECT_EQ(p.state, s);
    EXPECT_EQ(p.requestedState, 2);
  }
  p.state = 51;
  PLAYER_ChangeStates(&p);
  EXPECT_EQ(p.state, 2);
}

TEST_F(HeroStates, StatesOutsideTheTableRunOnlyTheDefaultUpdate) {
  colw::Mesh m;
  AddFlat(&m, 0.0f, -50, -50, 50, 50, herotest::kPlain);
  m.AddBox({0.2f, -1.0f, -5.0f}, {2.0f, 3.0f, 5.0f}, herotest::Id(herotest::kPlain));
  UseWorld(m);
  Player& p = Hero();
  Apply(p, 100);
  EXPECT_EQ(p.state, 100);
  p.state = -1;
  calls_.names.clear();
  Frame();
  EXPECT_EQ(calls_.Count("GRINDLOCK_Update"), 0);
  EXPECT_EQ(p.matrix.row[3].y, 0.0f);
  p.state = 100;
  Frame();  // the default update pushes the hero out of the wall
  EXPECT_EQ(p.state, 100);
  EXPECT_LE(p.matrix.row[3].x, -0.19f);
}

// The lock's shrink and grow run the lock's step and then the common tail; a state without
// behaviour runs only the tail.
TEST_F(HeroStates, TheLockShrinkAndGrowRunTheLockStepBeforeTheTail) {
  Player& p = OnPlain();
  const uint32_t mask = CONTROLLER_GetEnabledMask();
  for (const int s : {75, 78, 7, 74}) {
    CONTROLLER_SetEnabledMask(2);
    p.state = int16_t(s);
    PLAYER_UpdateState(&p);
    // The lock's step leaves only the lock's input channel.
    EXPECT_EQ(CONTROLLER_GetEnabledMask(), s == 75 || s == 78 ? 0x4000u : 2u) << s;
  }
  CONTROLLER_SetEnabledMask(mask);
}

// The stunned hurt's three-part animation holds the weapon stance of the overlay layer, but not
// for the wrench.
TEST_F(HeroStates, TheSpecialAnimationHoldsTheStanceOutsideTheWrench) {
  Player& p = OnPlain();
  for (const int32_t weapon : {2, 1}) {
    p.state = 68;
    p.currentAnim = 83;
    p.specialAnimCount = 10;
    p.weapon.current = weapon;
    p.overlay.held = 0;
    PLAYER_UpdateSpecialAnim(&p);
    EXPECT_EQ(p.overlay.held, weapon == 1 ? 0 : 1) << weapon;
  }
}

TEST_F(HeroStates, StateTimeCountsPassesFromZero) {
  Player& p = OnPlain();
  Frame();
  p.requestedState = 1;  // applied in the first pass of the next frame
  p.padHeld = 0x300;
  Frame();
  // The turn state saw its first pass end at 0 and the second at 1, then gave up (no buttons).
  EXPECT_EQ(p.timedState, 0);
  EXPECT_EQ(p.stateTime, 0.0f);
  Frame();
  EXPECT_EQ(p.stateTime, 2.0f);
}

// A level object's pad bit is in the button word of the hero's next frame only, beside the pad's
// own buttons.
TEST_F(HeroStates, AnInjectedPadBitIsHeldForTheNextFrameOnly) {
  Player& p = OnPlain();
  Frame();
  EXPECT_EQ(p.padHeld & 0x10u, 0u);
  PLAYER_InjectPadBit(1);
  PLAYER_InjectPadBit(0);
  Frame();
  EXPECT_EQ(p.padHeld, 0x10u) << "whatever the argument";
  Frame();
  EXPECT_EQ(p.padHeld, 0u);
}

TEST_F(HeroStates, DoubleStepSwitchesTheHerosUpdatePasses) {
  Player& p = OnPlain();
  Frame();
  const float idle = p.stateTime;
  PLAYER_SetDoubleStep(0);
  EXPECT_FALSE(p.flags & PF_UPDATE_ENABLED);
  Frame();
  EXPECT_EQ(p.stateTime, idle) << "no pass ran";
  PLAYER_SetDoubleStep(1);
  EXPECT_TRUE(p.flags & PF_UPDATE_ENABLED);
  Frame();
  EXPECT_EQ(p.stateTime, idle + 2.0f) << "two passes";
}

TEST_F(HeroStates, ImmunityCountsDownOncePerPass) {
  Player& p = OnPlain();
  PLAYER_SetInvulnerableTime(&p, 180.0f);
  for (int i = 0; i < 89; ++i) Frame();
  EXPECT_EQ(p.immunityFrames, 2u);
  Frame();
  EXPECT_EQ(p.immunityFrames, 0u);
}

TEST_F(HeroStates, ClearingTheUpdateBitSkipsOneFrame) {
  Player& p = OnPlain();
  Frame();
  float idle = p.stateTime;
  PLAYER_SetUpdateEnabled(&p, false);
  Frame();
  EXPECT_EQ(p.stateTime, idle) << "no pass ran";
  EXPECT_TRUE(p.flags & PF_UPDATE_ENABLED);
  Frame();
  EXPECT_EQ(p.stateTime, idle + 2.0f);
}

TEST_F(HeroStates, DeathWaitsUntilTheRailIsLeft) {
  Player& p = OnPlain();
  p.state = 55;
  p.health = 0.0f;
  Frame();
  EXPECT_EQ(p.state, 55);
  EXPECT_EQ(p.requestedState, -1);
  p.state = 0;  // the rail lets go
  PLAYER_FirstPass = true;
  PLAYER_UpdatePass(&p, 1.0f / 30.0f);
  EXPECT_EQ(p.state, 0);
  EXPECT_EQ(p.requestedState, 42) << "requested at the end of the pass";
  PLAYER_PostUpdate(&p, 1.0f / 30.0f);
  EXPECT_EQ(p.state, 42) << "applied in the next pass";
}

int g_reports = 0;
int CountReport(int, const char*) { return ++g_reports; }

// The air slam (state 18) swings the wrench's animation 3. A gun in the hand, whose model has one
// animation, is left as it is and nothing is reported; the wrench in the hand swings.
TEST_F(HeroStates, TheAirSlamSwingsOnlyTheWrench) {
  static ANIM_Animation anims[4];
  struct Case {
    int32_t weapon;
    uint8_t animations;
    int32_t animAfter;
  };
  for (const Case k : {Case{2, 1, 0}, Case{5, 3, 0}, Case{1, 4, 3}}) {
    SCOPED_TRACE(k.weapon);
    Player& p = OnPlain();
    ANIM_AnimationSet set{anims, 15.0f, k.animations, {}};
    MobyForm form{};
    form.animSet = &set;
    MobyType type{};
    type.forms = &form;
    type.formCount = 1;
    alignas(16) static ANIM_Mixer mixer;
    ANIM_InitMixer(&mixer);
    Moby held{};
    held.type = &type;
    held.mixer = &mixer;
    MOBY_SnapMobyAnim(&held, 0, 0.0f);
    p.heldWeapon = &held;
    p.weapon.current = k.weapon;
    p.weapon.ready = 1;
    g_reports = 0;
    const ErrReportSink old = ERR_SetReportSink(CountReport);
    Apply(p, 18);
    ERR_SetReportSink(old);
    EXPECT_EQ(p.state, 18);
    EXPECT_EQ(g_reports, 0);
    EXPECT_EQ(MOBY_GetCurrentAnimId(&held), k.animAfter);
    p.heldWeapon = nullptr;
  }
}

}  // namespace
