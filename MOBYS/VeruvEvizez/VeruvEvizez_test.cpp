// test-labels: weapons veruv
// The VeruvEvizez weapon: its states with the ammunition drain and the charge, the hero coupling,
// the steering and aim assist, the aim target search, the random chain and the deflector.
#include "MOBYS/VeruvEvizez/VeruvEvizez.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "CORE/Player/player.h"
#include "CORE/gamestate_accessors.h"
#include "CORE/gamestate_block.h"
#include "ENGINE/anim_skeleton.h"
#include "ENGINE/anim_test_world.h"
#include "ENGINE/anim_types.h"
#include "ENGINE/controller.h"
#include "HUD/quickselect.h"
#include "SHARED/quat.h"
#include "SHARED/rotation.h"
#include "MOBYS/VeruvEvizez/veruv_test_rig.h"

namespace {

using namespace veruvtest;

class VeruvTest : public VeruvRig {};

TEST_F(VeruvTest, TypeRecord) {
  EXPECT_EQ(VERUV_SIG, SIG_CalcCaseInsensitiveSignature("VeruvEvizez"));
  EXPECT_EQ(MOBY_FindClass(VERUV_SIG), &VeruvEvizez_Class);
  EXPECT_EQ(VeruvEvizez_Class.damage, nullptr);
  EXPECT_NE(VeruvEvizez_Class.typeFrame, nullptr);
  EXPECT_LE(VeruvEvizez_Class.privateSize, 720u);
}

TEST_F(VeruvTest, TheTypeLoadRegistersTheMuzzleTrailsParticleClasses) {
  Ready();
  Build();
  const LaserBeamDesc* trail = VeruvEvizez_TrailDesc();
  EXPECT_GE(trail->layers[0].classHandle, 0);
  EXPECT_GE(trail->layers[1].classHandle, 0);
  EXPECT_NE(trail->layers[0].classHandle, trail->layers[1].classHandle);
}

// Fire held for six updates, then released: the states, the charge, the units of ammunition
// each update takes and the moby state byte the hero reads.
TEST_F(VeruvTest, StatesChargeAndDrainWithFireHeldThenReleased) {
  Ready();
  Take();
  std::vector<int> sub, spent, byte;
  std::vector<float> charge;
  for (int u = 1; u <= 13; ++u) {
    const int32_t before = W().ammo;
    Frame(u <= 6 ? kFire : 0);
    sub.push_back(Sub());
    spent.push_back(before - W().ammo);
    charge.push_back(V()->charge);
    byte.push_back(m_->state);
  }
  EXPECT_EQ(sub, (std::vector<int>{1, 1, 1, 1, 2, 2, 3, 3, 3, 3, 3, 0, 0}));
  // 0.4 a update, the four charging updates included: 0, 0, 1, 0, 1, then 0 as the beam stops.
  EXPECT_EQ(spent, (std::vector<int>{0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0}));
  const std::vector<float> ramp{0, 0.25f, 0.5f, 0.75f, 1, 1, 1, 0.75f, 0.5f, 0.25f, 0, 0, 0};
  for (size_t i = 0; i < ramp.size(); ++i) EXPECT_NEAR(charge[i], ramp[i], 1e-5f) << i;
  EXPECT_EQ(byte[0], VERUV_DEPLOYED) << "set when charging starts";
  EXPECT_EQ(byte[10], VERUV_DEPLOYED) << "kept through the cooldown";
  EXPECT_EQ(byte[11], 0) << "cleared at idle, after two updates at no charge";
}

// The hero's second sub-step of a frame runs the update only as far as the facing request.
TEST_F(VeruvTest, TheSecondSubStepOfAFrameIsSkipped) {
  AddTarget({3.0f, kEye + 0.5f, 10.0f});
  Ready();
  Take();
  Frame(kFire);
  ASSERT_EQ(Sub(), VERUV_CHARGING);
  const int32_t ammo = W().ammo;
  hero().flags &= ~uint32_t(PF_LOOK_AT);
  PLAYER_FirstPass = false;
  V()->faceRequest = 1;
  for (int i = 0; i < 5; ++i) WEAPON_Update(&hero(), kDt);
  PLAYER_FirstPass = true;
  EXPECT_EQ(Sub(), VERUV_CHARGING);
  EXPECT_FLOAT_EQ(V()->charge, 0.0f);
  EXPECT_EQ(W().ammo, ammo);
  EXPECT_NE(hero().flags & PF_LOOK_AT, 0u) << "the facing request still reaches the hero";
  EXPECT_EQ(V()->faceRequest, 1);
}

TEST_F(VeruvTest, KeepAnimatingOnlyWhileTheBeamIsUp) {
  Ready();
  Take();
  Fire(4);
  EXPECT_EQ(m_->flags & MOBY_FLAG_KEEP_PROCESSING, 0u);
  Frame(kFire);
  EXPECT_NE(m_->flags & MOBY_FLAG_KEEP_PROCESSING, 0u);
  Frame(0);
  EXPECT_EQ(m_->flags & MOBY_FLAG_KEEP_PROCESSING, 0u);
}

TEST_F(VeruvTest, FireAgainDuringTheCooldownRechargesWithoutIdle) {
  Ready();
  Take();
  Fire(3);  // idle, then charge 0.25 and 0.5
  Frame(0);
  EXPECT_EQ(Sub(), VERUV_COOLDOWN) << "released while charging";
  Frame(kFire);
  EXPECT_EQ(Sub(), VERUV_CHARGING) << "charge 0.25 is left: straight back to charging";
  EXPECT_EQ(m_->state, VERUV_DEPLOYED);
  // Released to the end: two updates at no charge before idle.
  std::vector<int> sub;
  for (int i = 0; i < 5; ++i) {
    Frame(0);
    sub.push_back(Sub());
  }
  EXPECT_EQ(sub, (std::vector<int>{3, 3, 3, 3, 0}));
}

TEST_F(VeruvTest, AtFullChargeTheBeamWaitsForTheHerosSecondaryAnimation) {
  Ready();
  Take();
  ANIM_Track blend{};
  blend.fader.flags = ANIM_FADER_RUNNING;
  ANIM_Mixer mixer{};
  mixer.blend = &blend;
  Moby* heroMoby = hero().heroMoby;
  // Only the weapon's own update runs with the busy mixer in place.
  auto update = [&](uint32_t pad) {
    hero().padHeld = pad;
    heroMoby->mixer = &mixer;
    WEAPON_Update(&hero(), kDt);
    heroMoby->mixer = nullptr;
  };
  const int32_t start = W().ammo;
  for (int i = 0; i < 10; ++i) update(kFire);
  EXPECT_EQ(Sub(), VERUV_CHARGING);
  EXPECT_FLOAT_EQ(V()->charge, 1.0f);
  EXPECT_EQ(start - W().ammo, 3) << "nine draining updates at 0.4";
  blend.fader.flags = 0;
  update(kFire);
  EXPECT_EQ(Sub(), VERUV_FIRING);
}

TEST_F(VeruvTest, NoFireWhileTheQuickSelectRingIsOpenOrWithoutAmmunition) {
  Ready();
  Take();
  QUICKSELECT_ModuleReset();
  QUICKSELECT_BindSlots();
  GS_GetBlock()->option13 = 0;  // the ring opens over play, not as a menu screen
  PadState pad{};
  QUICKSELECT_Update(&pad, 0);
  pad.buttons = 0x1000;  // triangle held until the ring opens
  for (int i = 0; i < 5 && !QUICKSELECT_Overlay(); ++i) QUICKSELECT_Update(&pad, 0);
  ASSERT_TRUE(QUICKSELECT_Overlay());
  Fire(3);
  EXPECT_EQ(Sub(), VERUV_IDLE);
  pad.buttons = 0;
  QUICKSELECT_Update(&pad, 0);
  ASSERT_FALSE(QUICKSELECT_Overlay());
  CONTROLLER_SetEnabledMask(0xFFFFFFFFu);
  Fire(5);
  EXPECT_EQ(Sub(), VERUV_FIRING);
  // The ring opening while the beam is up sends it to the cooldown.
  pad.buttons = 0x1000;
  for (int i = 0; i < 5 && !QUICKSELECT_Overlay(); ++i) QUICKSELECT_Update(&pad, 0);
  ASSERT_TRUE(QUICKSELECT_Overlay());
  Frame(kFire);
  EXPECT_EQ(Sub(), VERUV_COOLDOWN);
  pad.buttons = 0;
  QUICKSELECT_Update(&pad, 0);

  W().ammo = 0;
  for (int i = 0; i < 8; ++i) Frame(0);
  ASSERT_EQ(Sub(), VERUV_IDLE);
  Fire(3);
  EXPECT_EQ(Sub(), VERUV_IDLE) << "an empty weapon cannot start";
}

// Hero states that keep the weapon out while it is not idle: 35, 72, 31 in sub-modes 9 and 10.
TEST_F(VeruvTest, LeavingTheLaserStatesResetsTheWeapon) {
  struct Case {
    int16_t state;
    uint16_t subMode;
    bool keeps;
  };
  const Case cases[] = {{35, 0, true}, {72, 0, true}, {31, 9, true}, {31, 10, true},
                        {31, 1, false}, {0, 0, false}, {3, 0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.state << "/" << c.subMode);
    TearDown();
    SetUp();
    Ready();
    Take();
    Fire(6);
    ASSERT_EQ(Sub(), VERUV_FIRING);
    hero().state = c.state;
    hero().subState = c.subMode;
    // Released in the same update, so that the idle state cannot start charging again.
    Frame(0);
    if (c.keeps) {
      EXPECT_EQ(Sub(), VERUV_COOLDOWN);
      EXPECT_EQ(m_->state, VERUV_DEPLOYED);
    } else {
      EXPECT_EQ(Sub(), VERUV_IDLE);
      EXPECT_EQ(m_->state, 0);
      EXPECT_FLOAT_EQ(V()->charge, 0.0f);
      EXPECT_FLOAT_EQ(B().length, 0.0f);
    }
  }
}

TEST_F(VeruvTest, TheHerosStanceIsReleasedAtIdle) {
  Ready();
  Take();
  Fire(6);
  hero().currentAnim = 92;
  for (int i = 0; i < 8; ++i) Frame(0);
  EXPECT_EQ(Sub(), VERUV_IDLE);
  EXPECT_EQ(hero().currentAnim, 0);
}

TEST_F(VeruvTest, DestroyCancelsTheBeamWithoutACooldown) {
  Ready();
  Take();
  Fire(8);
  ASSERT_EQ(Sub(), VERUV_FIRING);
  ASSERT_EQ(hero().damageOverride, VeruvEvizez_DeflectCallback);
  ASSERT_NE(hero().firstPerson.aimSpeedFn, nullptr);
  calls_.clear();
  VeruvEvizez_Destroy(m_);
  EXPECT_EQ(hero().damageOverride, nullptr);
  EXPECT_EQ(m_->flags & MOBY_FLAG_KEEP_PROCESSING, 0u);
  EXPECT_FLOAT_EQ(V()->glowRate, -1.0f / 6.0f);
  EXPECT_EQ(V()->bodyAimActive, 0);
  EXPECT_EQ(hero().firstPerson.aimSpeedFn, nullptr) << "the look-rate callback taken back";
}

TEST_F(VeruvTest, TurnRateSlowsWithTheCharge) {
  Ready();
  Take();
  EXPECT_FLOAT_EQ(VeruvEvizez_TurnRateScale(&hero()), 1.0f);
  Fire(3);
  EXPECT_NEAR(VeruvEvizez_TurnRateScale(&hero()), 1.0f - 0.5f * 0.5f, 1e-5f);
  Fire(3);
  EXPECT_NEAR(VeruvEvizez_TurnRateScale(&hero()), 0.5f, 1e-5f);
}

// ---- Springs, steering and assist --------------------------------------------------------------

TEST(VeruvSpring, OneStepEqualsTheClosedForm) {
  // x(t) = (x0 + (v0 + w x0) t) e^(-w t) for a critically damped spring, one frame t = 1/30.
  const float k = 0.6666667f, d = 0.5134171f;
  for (float x0 : {1.0f, -0.7f}) {
    for (float v0 : {0.0f, 0.3f, -1.0f}) {
      float x = x0 + 2.0f, v = v0;
      VeruvEvizez_SpringStep(&x, &v, 2.0f, k, d);
      const float e = std::exp(-k);
      EXPECT_NEAR(x - 2.0f, (x0 + (v0 + k * x0)) * e, 1e-5f);
      EXPECT_NEAR(v, (v0 - (v0 + k * x0) * k) * e, 1e-5f);
    }
  }
  EXPECT_NEAR(std::exp(-20.0f / 30.0f), d, 1e-6f);
}

class VeruvSteer : public VeruvRig {
 protected:
  void Beam() {
    Ready();
    Take();
    Fire(14);  // the beam has grown to its range or to what it meets
    ASSERT_EQ(Sub(), VERUV_FIRING);
    W().ammo = 1000000;
    V()->bodyAimActive = 1;  // as the hero aim callback sets it on the posed hero
    V()->yaw = V()->yawTarget = V()->pitch = V()->pitchTarget = 0.0f;
    CONTROLLER_SetEnabledMask(0xFFFFFFFFu);
    pad_ = CONTROLLER_GetPadState(2);
    ASSERT_NE(pad_, nullptr);
  }
  void Stick(float x, float y, uint32_t buttons = 0) {
    pad_->axisX = x;
    pad_->axisY = y;
    pad_->buttons = buttons;
  }
  void TearDown() override {
    if (pad_) Stick(0, 0);
    VeruvRig::TearDown();
  }
  PadState* pad_ = nullptr;
};

TEST_F(VeruvSteer, YawAndPitchStayWithinTheirLimits) {
  Beam();
  Stick(-1.0f, -1.0f);
  for (int i = 0; i < 300; ++i) Frame(kFire);
  EXPECT_NEAR(V()->yawTarget, 60.0f * kDeg, 1e-4f);
  EXPECT_NEAR(V()->pitchTarget, -26.0f * kDeg, 1e-4f);
  EXPECT_NEAR(V()->yaw, 60.0f * kDeg, 1e-3f) << "the spring has caught up";
  const VEC3 d = V()->aimDir;
  EXPECT_NEAR(d.x, std::cos(V()->pitch) * std::sin(V()->yaw), 1e-4f);
  EXPECT_NEAR(d.y, -std::sin(V()->pitch), 1e-4f);
  Stick(1.0f, 0.0f, 0x80);  // stick right and the left button cancel
  Frame(kFire);
  EXPECT_NEAR(V()->yawTarget, 60.0f * kDeg, 1e-4f);
  Stick(1.0f, 0.0f);
  for (int i = 0; i < 200; ++i) Frame(kFire);
  EXPECT_NEAR(V()->yawTarget, -60.0f * kDeg, 1e-4f);
  // One update of full stick turns the target by (pi/4)/30.
  Stick(-1.0f, 0.0f);
  const float before = V()->yawTarget;
  Frame(kFire);
  EXPECT_NEAR(V()->yawTarget - before, 0.02617994f, 1e-5f);
}

TEST_F(VeruvSteer, TheAssistWeightRisesWhileThePlayerFightsIt) {
  // Two degrees to the side of the look axis: inside the assist's ten-degree cone.
  AddTarget({0.35f, kBeamY, 10.0f});
  Beam();
  std::vector<float> w;
  Stick(1.0f, 0.0f);  // steering toward -x, away from the target
  for (int i = 0; i < 6; ++i) {
    Frame(kFire);
    w.push_back(V()->assistWeight);
  }
  // Pushing away from the target raises the weight by 1/6 an update up to 1.
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(w[i], float(i + 1) / 6.0f, 1e-5f) << i;
  // Steering toward it lowers it by 1/6 an update.
  Stick(-1.0f, 0.0f);
  Frame(kFire);
  EXPECT_NEAR(V()->assistWeight, 5.0f / 6.0f, 1e-5f);
  // Letting go of the stick drops it.
  Stick(0.0f, 0.0f);
  Frame(kFire);
  EXPECT_FLOAT_EQ(V()->assistWeight, 0.0f);
}

// ---- Aim target search -----------------------------------------------------------------------

class VeruvAim : public VeruvRig {
 protected:
  bool Find(VEC3* out, float range = 20.0f, float sy = 0.0f, float sp = 0.0f) {
    MATRIX4 look{};
    look.m[0] = look.m[5] = look.m[10] = look.m[15] = 1.0f;
    look.m[13] = 1.0f;
    MATRIX3 rows{};
    rows.m[0] = rows.m[4] = rows.m[8] = 1.0f;
    return VeruvEvizez_FindAimTarget(out, &look, &rows, 0.3420201f, 0.9396926f, 0.258819f, range, sy, sp);
  }
};

TEST_F(VeruvAim, ScoreRangeAndLead) {
  // The score 10|h| + 5|v| + 0.5|d|: a near target a little aside beats a far one straight ahead.
  Moby* nearAside = AddTarget({0.8f, 1.0f, 5.0f});
  AddTarget({0.0f, 1.0f, 15.0f});
  AddTarget({0.0f, 1.0f, 1.5f});    // nearer than 2
  AddTarget({0.0f, 1.0f, 20.5f});   // beyond the range
  AddTarget({0.0f, 1.0f, 3.0f}, 0);  // not an enemy
  Ready();
  Build();
  VEC3 p;
  ASSERT_TRUE(Find(&p));
  EXPECT_FLOAT_EQ(p.x, nearAside->matrix.m[12]);
  EXPECT_FLOAT_EQ(p.z, 5.0f);
}

TEST_F(VeruvAim, NothingInsideTwoOrBeyondTheRange) {
  AddTarget({0.0f, 1.0f, 1.9f});
  AddTarget({0.0f, 1.0f, 12.5f});
  Ready();
  Build();
  VEC3 p;
  EXPECT_FALSE(Find(&p, 12.0f));
  EXPECT_TRUE(Find(&p, 13.0f));
}

TEST_F(VeruvAim, TheLeadFavoursTheSideTheBeamIsSteeredTo) {
  AddTarget({-0.5f, 1.0f, 8.0f});  // h about -0.06
  Moby* right = AddTarget({1.2f, 1.0f, 8.0f});  // h about 0.15
  Ready();
  Build();
  VEC3 p;
  ASSERT_TRUE(Find(&p));
  EXPECT_FLOAT_EQ(p.x, -0.5f) << "without steering the nearer angle wins";
  ASSERT_TRUE(Find(&p, 20.0f, 0.2f, 0.0f));
  EXPECT_FLOAT_EQ(p.x, right->matrix.m[12]) << "steering right by 0.2 leads it to 0";
}

TEST_F(VeruvAim, ATieGoesToTheLaterCandidate) {
  Moby* a = AddTarget({-1.0f, 1.0f, 8.0f});
  Moby* b = AddTarget({1.0f, 1.0f, 8.0f});
  Ready();
  Build();
  // The grid's own order of the two.
  const VEC3 lo{-5, -5, 0}, hi{5, 5, 30};
  GridHandle* found[16];
  uint32_t n = GRID_QueryBox(found, 16, &DynaGrid.grids[0], &lo, &hi, 0, 0);
  n += GRID_QueryBox(found + n, 16 - n, &DynaGrid.grids[1], &lo, &hi, 0, 0);
  const Moby* later = nullptr;
  for (uint32_t i = 0; i < n; ++i)
    if (found[i]->owner == a || found[i]->owner == b) later = static_cast<const Moby*>(found[i]->owner);
  ASSERT_NE(later, nullptr);
  VEC3 p;
  ASSERT_TRUE(Find(&p));
  EXPECT_FLOAT_EQ(p.x, later->matrix.m[12]);
}

TEST_F(VeruvAim, IdleFacesTheTargetAndChargingAimsAtIt) {
  AddTarget({3.0f, kEye + 0.5f, 10.0f});
  Ready();
  Take();
  Frame(0);
  EXPECT_EQ(V()->faceRequest, 1);
  EXPECT_NEAR(V()->faceDir.x, 3.0f / std::sqrt(109.0f), 1e-5f);
  EXPECT_FLOAT_EQ(V()->faceDir.y, 0.0f);
  Frame(0);
  EXPECT_NE(hero().flags & PF_LOOK_AT, 0u) << "the facing request goes to the hero";
  Fire(2);
  EXPECT_NEAR(V()->yawTarget, std::atan2(3.0f, 10.0f), 1e-4f);
  EXPECT_NEAR(V()->pitchTarget, 0.0f, 1e-4f);
}

// ---- Random chain ------------------------------------------------------------------------------

TEST(VeruvRandom, ParkMillerStepInSinglePrecisionWithTheAbsoluteValue) {
  struct Case {
    float in, out;
  };
  const Case cases[] = {
      {1.0f, 16807.0f},
      {16807.0f, 282475264.0f},        // 16807^2 rounded to single precision
      {127773.0f, 2147480832.0f},      // the quotient truncates to 0
      {1277730.0f, 28360.0f},          // negative: its absolute value, not + 2^31 - 1
      {2147483646.0f, 336140.0f},
  };
  for (const Case& c : cases) EXPECT_EQ(VeruvEvizez_ParkMillerStep(c.in), c.out) << c.in;
}

// ---- Deflector -------------------------------------------------------------------------------

class VeruvDeflect : public VeruvRig {
 protected:
  void Up(int32_t level = 0, bool ricochet = false) {
    Ready(level, false, ricochet);
    Take();
    hero().health = hero().maxHealth = 100.0f;
    Fire(20);
    ASSERT_EQ(Sub(), VERUV_FIRING);
    ASSERT_FLOAT_EQ(V()->glow, 1.0f);
    ASSERT_EQ(hero().damageOverride, VeruvEvizez_DeflectCallback);
  }
  // A shot at the hero: the point it comes from and its direction.
  int32_t Shoot(int32_t kind, const VEC3& from, const VEC3& direction) {
    hero().immunityFrames = 0;
    return PLAYER_TakeDamage(&hero(), kind, false, &from, &direction, nullptr, 10.0f);
  }
};

TEST_F(VeruvDeflect, OnlyKindsOneThreeAndThirteenFromAheadAreStopped) {
  Up();
  struct Case {
    int32_t kind;
    VEC3 from, direction;
    bool deflected;
  };
  // The deflector of block 0 lies along the beam from 3.15 behind the muzzle to 0.35 ahead of it.
  const Case cases[] = {
      {1, {kBeamX, kBeamY, 3.0f}, {0, 0, -1}, true},
      {3, {kBeamX, kBeamY, 3.0f}, {0, 0, -1}, true},
      {13, {kBeamX, kBeamY, 3.0f}, {0, 0, -1}, true},
      {2, {kBeamX, kBeamY, 3.0f}, {0, 0, -1}, false},  // never deflected: the hero is hurt
      {1, {kBeamX, kBeamY, -6.0f}, {0, 0, 1}, false},  // enters behind the hero: outside the cone
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << c.kind << " from z " << c.from.z);
    const float before = hero().health;
    VeruvEvizez_LastDeflectPoint = VEC3{99, 99, 99};
    const int32_t r = Shoot(c.kind, c.from, c.direction);
    if (c.deflected) {
      EXPECT_EQ(r, 4);
      EXPECT_FLOAT_EQ(hero().health, before) << "unhurt";
      EXPECT_NEAR(VeruvEvizez_LastDeflectPoint.z, -0.025f - 1.4f + 1.75f, 1e-4f) << "the entry point";
      EXPECT_NEAR(VeruvEvizez_LastDeflectPoint.x, kBeamX, 1e-4f);
    } else {
      EXPECT_NE(r, 4);
      EXPECT_FLOAT_EQ(VeruvEvizez_LastDeflectPoint.x, 99.0f);
    }
  }
}

TEST_F(VeruvDeflect, ThePathMustMeetTheEllipsoidAndAPointMustBeGiven) {
  Up();
  int32_t kind = 1;
  float amount = 10.0f;
  uint8_t knock = 0;
  EXPECT_EQ(VeruvEvizez_DeflectCallback(&hero(), &amount, &kind, &knock, nullptr, nullptr, nullptr, amount), -1);
  const VEC3 ahead{kBeamX, kBeamY, 3.0f}, back{0, 0, -1};
  EXPECT_EQ(VeruvEvizez_DeflectCallback(&hero(), &amount, &kind, &knock, &ahead, &back, nullptr, amount), 4);
  kind = 2;
  EXPECT_EQ(VeruvEvizez_DeflectCallback(&hero(), &amount, &kind, &knock, &ahead, &back, nullptr, amount), -1);
  kind = 1;
  // A shot passing well above the hero misses the deflector.
  const VEC3 high{0.0f, 8.0f, 5.0f}, across{1.0f, 0.0f, 0.0f};
  EXPECT_EQ(VeruvEvizez_DeflectCallback(&hero(), &amount, &kind, &knock, &high, &across, nullptr, amount), -1);
}

TEST_F(VeruvDeflect, TheDeflectorOutlastsTheBeamWhileTheGlowIsAtLeastAQuarter) {
  Up();
  std::vector<bool> on;
  for (int i = 0; i < 6; ++i) {
    Frame(0);
    on.push_back(hero().damageOverride == VeruvEvizez_DeflectCallback);
  }
  // 5/6, 4/6, 3/6, 2/6 keep it, 1/6 ends it.
  EXPECT_EQ(on, (std::vector<bool>{true, true, true, true, false, false}));
}

TEST_F(VeruvDeflect, TheWidestBeamsConeReachesFurtherBack) {
  // A shot from the side and a little behind the point ahead: inside cos -0.34, outside 0.26.
  for (int32_t level : {0, 3}) {
    SCOPED_TRACE(level);
    TearDown();
    SetUp();
    Up(level);
    const int32_t r = Shoot(1, {5.0f, kBeamY, 0.0f}, {-1, 0, 0});
    if (level == 3) {
      EXPECT_EQ(r, 4);
    } else {
      EXPECT_NE(r, 4);
    }
  }
}

TEST_F(VeruvDeflect, WithoutModSlotOneNoRicochet) {
  Up(0, false);
  V()->sparkChance = 2.0f;
  ASSERT_EQ(Shoot(1, {kBeamX, kBeamY, 3.0f}, {0, 0, -1}), 4);
  EXPECT_FLOAT_EQ(V()->sparkChance, 2.0f);
}

TEST_F(VeruvDeflect, RicochetSegmentsHalveTheirChanceEachTime) {
  Up(0, true);
  for (int i = 0; i < 3; ++i) {
    const float before = V()->sparkChance;
    ASSERT_EQ(Shoot(1, {kBeamX, kBeamY, 3.0f}, {0, 0, -1}), 4);
    const float after = V()->sparkChance;
    EXPECT_TRUE(after == before || after == before * 0.5f) << before << " " << after;
  }
  // A chance above every draw always ricochets and halves; none never does.
  V()->sparkChance = 2.0f;
  ASSERT_EQ(Shoot(1, {kBeamX, kBeamY, 3.0f}, {0, 0, -1}), 4);
  EXPECT_FLOAT_EQ(V()->sparkChance, 1.0f);
  V()->sparkChance = 0.0f;
  ASSERT_EQ(Shoot(1, {kBeamX, kBeamY, 3.0f}, {0, 0, -1}), 4);
  EXPECT_FLOAT_EQ(V()->sparkChance, 0.0f);
  // The chance doubles back toward 0.5 every update.
  V()->sparkChance = 0.125f;
  Frame(kFire);
  EXPECT_FLOAT_EQ(V()->sparkChance, 0.25f);
  Frame(kFire);
  Frame(kFire);
  EXPECT_FLOAT_EQ(V()->sparkChance, 0.5f);
}

// The hero's aim joint (2) under a turned parent: once the callback has read the arm's aim, it
// turns the joint so that the weapon's forward axis (the third row of R0^T x the joint's frame)
// points along the aim, whatever the parent's turn.
TEST_F(VeruvTest, TheHeroAimCallbackTurnsTheAimJointAlongTheAim) {
  Ready();
  Take();
  animtest::MemSkeleton skeleton(3);
  alignas(16) ANIM_Mixer mixer{};
  mixer.trackSlots[0].skeletons = skeleton.lods;
  mixer.primary = &mixer.trackSlots[0];
  mixer.hookData = &hero();
  Moby* heroMoby = hero().heroMoby;
  ANIM_Mixer* kept = heroMoby->mixer;
  heroMoby->mixer = &mixer;
  ANIM_SetSkeleton(&skeleton.skeleton);
  const VEC3 axis = V3Normalized(V3(0.3f, 1.0f, -0.2f));
  struct Case {
    float parentTurn, yaw, pitch;
  } cases[] = {{0.0f, 0.0f, 0.0f}, {0.7f, 0.5f, -0.3f}, {-1.2f, -1.0f, 0.4f}};
  for (const Case& c : cases) {
    for (uint32_t j = 0; j < 3; ++j) ANIM_Pose[j] = skeleton.bind[j];
    QUAT_FromAxisAngle(&ANIM_Pose[1].rotation, &axis, c.parentTurn);
    V()->bodyAimActive = 0;
    VeruvEvizez_HeroAimCallback(heroMoby);
    EXPECT_EQ(V()->bodyAimActive, 1) << "the first call reads the arm's aim";
    V()->yaw = c.yaw;
    V()->pitch = c.pitch;
    VeruvEvizez_HeroAimCallback(heroMoby);
    MATRIX4 joint;
    ANIM_ComposeJointMatrix(&mixer, &joint, 2);
    const float r0[3][3] = {{-0.3664693f, -0.1113085f, 0.9237483f},
                            {0.9185745f, 0.1147041f, 0.3782382f},
                            {-0.1480588f, 0.9871441f, 0.0602096f}};
    VEC3 forward{0, 0, 0};
    for (int k = 0; k < 3; ++k)
      forward = V3Add(forward, V3Scale(V3(joint.row[k].x, joint.row[k].y, joint.row[k].z), r0[k][2]));
    const VEC3 aim{std::cos(c.pitch) * std::sin(c.yaw), -std::sin(c.pitch), std::cos(c.pitch) * std::cos(c.yaw)};
    EXPECT_NEAR(forward.x, aim.x, 1e-4f) << c.parentTurn;
    EXPECT_NEAR(forward.y, aim.y, 1e-4f) << c.parentTurn;
    EXPECT_NEAR(forward.z, aim.z, 1e-4f) << c.parentTurn;
    // And reading the arm back gives the aim written.
    V()->bodyAimActive = 0;
    VeruvEvizez_HeroAimCallback(heroMoby);
    EXPECT_NEAR(V()->yaw, c.yaw, 1e-3f);
    EXPECT_NEAR(V()->pitch, c.pitch, 1e-3f);
  }
  heroMoby->mixer = kept;
}

}  // namespace
