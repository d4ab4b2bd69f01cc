// test-labels: enemies
#include "MOBYS/SentryTurret01Trigger/SentryTurret01Trigger.h"

#include <gtest/gtest.h>

#include <cstring>

#include "MOBYS/EnemyController/EnemyController.h"
#include "MOBYS/SentryTurret01/SentryTurret01.h"
#include "MOBYS/levelobject_test_world.h"
#include "SHARED/BOG/bog.h"
#include "SHARED/error_capture.h"

namespace {

// A three-point path whose points each carry one value (seconds to the next point).
struct Path3 {
  BogCurve curve;
  VEC4 points[3];
  // Indices 4 to 6 are the values of points 0 to 2; the four floats before them are left unset by
  // the fixture.
  float block[3 + 1 + 3];
};

// Builds a world with one trigger, one turret, a box volume and a looping path. Tests fill the
// pvars as level data would, run Init and then step the update by hand.
class Trigger : public ::testing::Test {
 protected:
  Trigger() : world_(3, 4, sizeof(EnemyControllerState), 2048) {
    ctlType_ = world_.AddType(&EnemyController_Class, 1);
    turretType_ = world_.AddType(&SentryTurret01_Class, 1, MOBY_KIND_ENEMY);
    triggerType_ = world_.AddType(&SentryTurret01Trigger_Class, 1);
    activate_ = world_.AddData<TriggerVolume>();
    // The unequal half extents let a test tell the y scale from the others.
    lotest::MakeBox(activate_, {0, 0, 0}, {1, 2, 1});
    path_ = world_.AddData<Path3>();
    path_->curve.points = path_->points;
    path_->curve.extra = path_->block;
    path_->curve.pointCount = 3;
    path_->curve.valuesPerPoint = 1;
    // The first segment runs 10 units along x alone, so progress on it can be read from
    // matrix.m[12].
    const VEC4 pts[3] = {{0, 0, 0, 0}, {10, 0, 0, 0}, {10, 0, 10, 0}};
    std::memcpy(path_->points, pts, sizeof pts);
    path_->block[4] = 1.0f;  // one second a segment (the start point's value rules every segment)
    path_->block[5] = 2.0f;
    path_->block[6] = 3.0f;
    world_.Install();
    trigger_ = &triggerType_->instances[0];
    turret_ = &turretType_->instances[0];
    MobyTestWorld::Place(trigger_, 0x700);
    MobyTestWorld::Place(turret_, 0x701);
    // Far outside the volume, so nothing is activated until a test moves the hero in.
    lotest::PlaceHero(100, 0, 100);
  }
  SentryTurret01TriggerPvars* P() { return static_cast<SentryTurret01TriggerPvars*>(trigger_->pvars); }
  template <class T>
  T Link(const void* p) { return reinterpret_cast<T>(uintptr_t(world_.OffsetOf(p))); }
  int32_t Init(uint8_t state, bool withPath = true) {
    SentryTurret01TriggerPvars* p = P();
    // Init has overwritten the links of an earlier run with pointers, so the pvars are rebuilt
    // from zero every time. Fields such as blinker must therefore be set after this helper.
    std::memset(p, 0, sizeof *p);
    trigger_->state = state;
    if (withPath) p->movePath = Link<CurveLink>(&path_->curve);
    p->activate = Link<TriggerLink>(activate_);
    p->sentryTurrets[0] = Link<MobyLink>(turret_);
    return SentryTurret01Trigger_Init(trigger_);
  }
  void Step(int n) {
    for (int i = 0; i < n; ++i) SentryTurret01Trigger_Update(trigger_, 1.0f / 30.0f);
  }

  MobyTestWorld world_;
  MobyType *ctlType_, *turretType_, *triggerType_;
  TriggerVolume* activate_;
  Path3* path_;
  Moby *trigger_, *turret_;
};

TEST_F(Trigger, RefusesAWrongPathAMovingTriggerWithoutOneAndNoVolume) {
  ErrCapture errors;
  path_->curve.valuesPerPoint = 2;
  EXPECT_EQ(Init(SENTRY_TURRET01_TRIGGER_MOVING), 0);
  // The newest report is looked at, because the one capture collects the messages of several
  // refusals.
  EXPECT_NE(errors.Text(errors.size() - 1).find("Got 2, expected 1"), std::string::npos);
  path_->curve.valuesPerPoint = 1;
  EXPECT_EQ(Init(SENTRY_TURRET01_TRIGGER_MOVING, false), 0);
  EXPECT_NE(errors.Text(errors.size() - 1).find("no move path was given"), std::string::npos);
  SentryTurret01TriggerPvars* p = P();
  // Neither link is set, and the static state gets past the path check, which leaves the missing
  // volume as the reason for refusal.
  std::memset(p, 0, sizeof *p);
  trigger_->state = SENTRY_TURRET01_TRIGGER_STATIC;
  EXPECT_EQ(SentryTurret01Trigger_Init(trigger_), 0);
  EXPECT_NE(errors.Text(errors.size() - 1).find("has no activate trigger"), std::string::npos);
  // A start point off the path is refused rather than read past the points.
  std::memset(p, 0, sizeof *p);
  p->movePath = Link<CurveLink>(&path_->curve);
  p->activate = Link<TriggerLink>(activate_);
  // Valid indices are 0 to 2, so 3 is the first one off the path.
  p->startPoint = 3;
  trigger_->state = SENTRY_TURRET01_TRIGGER_MOVING;
  EXPECT_EQ(SentryTurret01Trigger_Init(trigger_), 0);
}

TEST_F(Trigger, InitClearsTheSoundHandlesItFindsInTheLevelData) {
  SentryTurret01TriggerPvars* p = P();
  std::memset(p, 0, sizeof *p);
  p->activate = Link<TriggerLink>(activate_);
  // Made-up addresses: if Init kept them, Destroy would hand them to MOBY_StopSound.
  p->pSound = reinterpret_cast<SND_Positional*>(uintptr_t(0x1234));
  p->pMovingSound = reinterpret_cast<SND_Positional*>(uintptr_t(0x5678));
  trigger_->state = SENTRY_TURRET01_TRIGGER_STATIC;
  ASSERT_EQ(SentryTurret01Trigger_Init(trigger_), 1);  // the level has no hum
  EXPECT_EQ(p->pSound, nullptr);
  EXPECT_EQ(p->pMovingSound, nullptr);
  SentryTurret01Trigger_Destroy(trigger_);  // stops nothing it does not own
}

TEST_F(Trigger, APathLoopsAndTheVolumeFollows) {
  ASSERT_EQ(Init(SENTRY_TURRET01_TRIGGER_MOVING), 1);
  // The start point's value is 1 second, hence a thirtieth of a segment per update.
  EXPECT_FLOAT_EQ(P()->lerpInc, 1.0f / 30.0f);
  EXPECT_FLOAT_EQ(P()->triggerScale.y, 2.0f);
  Step(30);  // one segment
  EXPECT_EQ(P()->currentPointId, 1);
  // One update covers a third of a unit, so the tolerance allows for being about one step off the
  // point.
  EXPECT_NEAR(trigger_->matrix.m[12], 10.0f, 0.4f);
  Step(30);
  EXPECT_EQ(P()->currentPointId, 2);
  EXPECT_EQ(P()->nextPointId, 0);  // from the last point back to the first
  Step(30);
  EXPECT_EQ(P()->currentPointId, 0);
  Step(5);
  EXPECT_NEAR(activate_->world.m[12], trigger_->matrix.m[12], 1e-5f);
  // Element 5 is the y entry of the second row; it still shows the half extent of 2 after many
  // carries.
  EXPECT_NEAR(activate_->world.m[5], 2.0f, 1e-5f);
}

TEST_F(Trigger, ActivationWakesTheTurretsAndFlashesSixTimesThenMovesOnFromTheSamePoint) {
  ASSERT_EQ(Init(SENTRY_TURRET01_TRIGGER_MOVING), 1);
  turret_->state = SENTRY_TURRET01_DORMANT;
  Step(10);
  const float x = trigger_->matrix.m[12];
  // The trigger moves another third of a unit before its test, well within the box's half extent
  // of 1.
  lotest::PlaceHero(x, 0, 0);
  {
    ErrCapture quiet;  // the turret has no controller to join
    Step(1);
  }
  // Moved away again so that the trigger isn't set off a second time when it resumes.
  lotest::PlaceHero(100, 0, 100);
  EXPECT_EQ(turret_->state, SENTRY_TURRET01_WAKE);
  EXPECT_EQ(trigger_->state, SENTRY_TURRET01_TRIGGER_FLASH);
  const float stopped = trigger_->matrix.m[12];
  int frames = 0;
  // The limit keeps a flash that never ends from hanging the test.
  while (trigger_->state == SENTRY_TURRET01_TRIGGER_FLASH && frames < 200) {
    Step(1);
    ++frames;
    EXPECT_FLOAT_EQ(trigger_->matrix.m[12], stopped);
  }
  // Each flash: 0.1 s lit, a fade of 4 frames, 0.1 s dark, a fade back; six of them.
  EXPECT_EQ(P()->blinkCount, 6);
  // Six cycles of about 14 updates come to roughly 84, comfortably between the bounds of 60 and
  // 108.
  EXPECT_GT(frames, 6 * 10);
  EXPECT_LT(frames, 6 * 18);
  EXPECT_EQ(trigger_->state, SENTRY_TURRET01_TRIGGER_MOVING);
  Step(1);
  // A restart from the start point would put x back near 0 and fail here.
  EXPECT_GT(trigger_->matrix.m[12], stopped);
}

TEST_F(Trigger, ABlinkingStaticTriggerCountsOnlyWhileLit) {
  ASSERT_EQ(Init(SENTRY_TURRET01_TRIGGER_STATIC, false), 1);
  P()->blinker = 1;
  P()->onTime = 0.2f;
  P()->offTime = 0.2f;
  // The lit wait of 0.2 s is about six updates, so seven reach the fade.
  Step(7);  // lit for 0.2 s, then fading
  ASSERT_NE(trigger_->unk46, 0);
  lotest::PlaceHero(0, 0, 0);
  int lit = 0;
  // The rest of the cycle, two fades of about 15 updates and a dark wait of about six, fits well
  // within 60.
  for (int i = 0; i < 60 && trigger_->state == SENTRY_TURRET01_TRIGGER_STATIC; ++i) {
    // Sampled before the step, so the update that activates the trigger is itself counted as lit.
    if (trigger_->unk46 == 0) ++lit;
    Step(1);
  }
  EXPECT_EQ(lit, 1);  // the first lit update after the dark phase activates it
  EXPECT_EQ(trigger_->state, SENTRY_TURRET01_TRIGGER_FLASH);
  // Also shows that no blink step followed the activation in the same update, as that would have
  // shifted the colour towards dark.
  EXPECT_EQ(trigger_->colour, SENTRYTRIGGER_LIT);
}

}  // namespace
