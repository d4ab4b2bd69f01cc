// test-labels: medic enemies
#include "MOBYS/MedicBot/MedicBot.h"

#include <gtest/gtest.h>

#include <cstring>

#include "CORE/gamestate_fixture.h"
#include "CORE/level_backup.h"
#include "EFFECTS/fx_test_support.h"
#include "ENGINE/animation.h"
#include "MOBYS/EnemyController/EnemyController.h"
#include "MOBYS/MedicBotShield/MedicBotShield.h"
#include "MOBYS/SentryTurret01/SentryTurret01.h"
#include "MOBYS/levelobject_test_world.h"
#include "SHARED/error_capture.h"

namespace {

constexpr float kDt = 1.0f / 30.0f;
int32_t PlainInit(Moby*) { return 1; }
void PlainDestroy(Moby*) {}
const MobyClass kPlain = {"Plain", PlainInit, PlainDestroy};

// Each test starts with an uncreated medic at the origin. Reset fills its level data, the test
// alters links or the start state, and only then does it call MedicBot_Init, which reads them.
class Medic : public FreshGameState {
 protected:
  Medic() : world_(6, 12, 400, 1024) {
    // The beam particles come from this memory; AFailingSetTypeDestroysTheMedic takes it away
    // again.
    fxtest::ParticleMemory();
    ctlType_ = world_.AddType(&EnemyController_Class, 1);
    // Two instances: the second is the other member that the beam crosses in
    // TheBeamDamagesEveryMemberItCrosses.
    medicType_ = world_.AddType(&MedicBot_Class, 2, MOBY_KIND_ENEMY);
    shieldType_ = world_.AddType(&MedicBotShield_Class, 1);
    shieldType_->name = MEDICBOT_SHIELD_TYPE;
    shieldType_->forms[0].name = MEDICBOT_SHIELD_TYPE;
    turretType_ = world_.AddType(&SentryTurret01_Class, 1, MOBY_KIND_ENEMY);
    // A MedicBotHost is keyed by type signature, so the turret needs its real name to be accepted
    // as a patient. The plain type gets none and serves as the unsupported one.
    turretType_->name = SIG_CalcCaseInsensitiveSignature("SentryTurret01");
    plainType_ = world_.AddType(&kPlain, 1);
    detect_ = world_.AddData<TriggerVolume>();
    lotest::MakeBox(detect_, {0, 0, 0}, {40, 5, 40});
    world_.Install();
    ctl_ = &ctlType_->instances[0];
    lotest::CreateController(ctl_, 0xC0);
    MobyTestWorld::Place(T(), 0x710, 10, 0, 0);
    T()->state = SENTRY_TURRET01_DORMANT;
    MobyTestWorld::Place(&plainType_->instances[0], 0x720, 3, 0, 0);
    Reset();
    // About 42 units from the medic, well outside the alert radius of 10, so tests that need a
    // near hero move him themselves.
    lotest::PlaceHero(30, 0, 30);
  }
  Moby* M() { return &medicType_->instances[0]; }
  Moby* T() { return &turretType_->instances[0]; }
  MedicBotPvars* P() { return static_cast<MedicBotPvars*>(M()->pvars); }
  MedicBotState* S() { return static_cast<MedicBotState*>(M()->privateData); }
  // Zeroing the level data leaves each optional link null, so a plain Reset gives a medic with no
  // patient, path or wave. The state passed in is the start state that MedicBot_Init checks and
  // turns into a home state.
  void Reset(uint8_t state = MEDICBOT_INIT_GUARD) {
    MobyTestWorld::Place(M(), 0x600, 0, 0, 0);
    std::memset(P(), 0, sizeof *P());
    P()->controller = Link(ctl_);
    P()->detect = Link(detect_);
    P()->alertRadius = 10.0f;
    M()->state = state;
  }
  // Links set before MedicBot_Init hold an offset into the world's data, cast to a pointer type.
  // They must not be dereferenced in this form.
  template <class T>
  T* Link(T* p) {
    return reinterpret_cast<T*>(uintptr_t(world_.OffsetOf(p)));
  }
  // The result is 1 for an ignored hit, 2 for one taken and 3 for the one that kills.
  int32_t Hit(int32_t kind, float amount, int32_t strength = 1) {
    return MedicBot_Damage(M(), kind, strength, nullptr, nullptr, nullptr, amount);
  }
  // Stops early once the medic is inactive, so a destroyed medic is not updated again.
  void Frames(int n) {
    for (int i = 0; i < n && (M()->flags & MOBY_FLAG_ACTIVE); ++i) MedicBot_Update(M(), kDt);
  }

  MobyTestWorld world_;
  MobyType *ctlType_, *medicType_, *shieldType_, *turretType_, *plainType_;
  TriggerVolume* detect_;
  Moby* ctl_;
  lotest::StubAnswers stubs_;
};

TEST_F(Medic, RefusalsAndHomeStates) {
  // The first three rows are refusals, each with its own report. The others show the precedence
  // for start state 0: a patrol path beats a patient, a patient gives home state
  // MEDICBOT_INIT_HEAL, and with neither the medic idles. Starting in MEDICBOT_INIT_HEAL makes the
  // home state MEDICBOT_HEAL instead.
  struct Case {
    uint8_t state;
    bool detect, controller, patrol, patient;
    int32_t result;
    uint8_t home;
    const char* text;
  } cases[] = {
      {5, true, true, false, false, 0, 0, "Medicbot has invalid state #\"5\". Cannot create \"<0x00000600>\""},
      {0, false, true, false, false, 0, 0, "Unable to create MedicBot \"<0x00000600>\", this moby has no detect area."},
      {0, true, false, false, false, 0, 0, "Unable to create MedicBot \"<0x00000600>\", this moby has no enemy controller"},
      {0, true, true, true, true, 1, MEDICBOT_PATROL, ""},
      {MEDICBOT_INIT_HEAL, true, true, false, true, 1, MEDICBOT_HEAL, ""},
      {0, true, true, false, true, 1, MEDICBOT_INIT_HEAL, ""},
      {0, true, true, false, false, 1, MEDICBOT_IDLE, ""},
  };
  for (const Case& c : cases) {
    Reset(c.state);
    if (!c.detect) P()->detect = nullptr;
    if (!c.controller) P()->controller = nullptr;
    if (c.patrol) P()->patrolPath = Link(detect_);
    if (c.patient) P()->patient = Link(T());
    ErrCapture reports;
    EXPECT_EQ(MedicBot_Init(M()), c.result) << c.text;
    EXPECT_EQ(reports.Text(0), c.text);
    // A refused medic has no state worth reading and nothing to destroy.
    if (c.result) {
      EXPECT_EQ(S()->homeState, c.home);
      EXPECT_FLOAT_EQ(S()->health, 32.0f);
      MedicBot_Destroy(M());
    }
  }
}

// The squared distance is compared strictly on both sides of 100: 9.9 gives 98.01 and attacks,
// 10.1 gives 102.01 and approaches, and exactly 10 matches neither, so the state set beforehand
// survives.
TEST_F(Medic, ChoiceAtExactly100KeepsTheState) {
  ASSERT_EQ(MedicBot_Init(M()), 1);
  M()->state = MEDICBOT_ALERT;
  lotest::PlaceHero(10, 0, 0);
  MedicBot_ChooseAction(M());
  EXPECT_EQ(M()->state, MEDICBOT_ALERT);
  lotest::PlaceHero(9.9f, 0, 0);
  MedicBot_ChooseAction(M());
  EXPECT_EQ(M()->state, MEDICBOT_ATTACK);
  M()->state = MEDICBOT_ALERT;
  lotest::PlaceHero(10.1f, 0, 0);
  MedicBot_ChooseAction(M());
  EXPECT_EQ(M()->state, MEDICBOT_APPROACH);
}

TEST_F(Medic, FireDelayByAssistLevel) {
  // The literals matter: EXPECT_FLOAT_EQ allows only a few units in the last place, so 2.0f / 3
  // would not match 0.666f.
  const float delays[4] = {0.0f, 0.666f, 1.333f, 2.0f};
  for (int32_t level = 0; level < 4; ++level) {
    // Four deaths make one level, so counts 0, 4, 8 and 12 give levels 0 to 3. The level changes
    // only when GS_UpdateAssistLevel is called.
    block->deathCount = uint8_t(level * 4);
    GS_UpdateAssistLevel();
    EXPECT_FLOAT_EQ(MedicBot_FireDelay(), delays[level]) << level;
  }
}

TEST_F(Medic, DiesBelowZeroOnlyAndFlinchesThreeSecondsApart) {
  ASSERT_EQ(MedicBot_Init(M()), 1);
  // One update takes the medic from its start state to MEDICBOT_IDLE, the state the flinch checks
  // compare with.
  Frames(1);
  S()->flinchTimer = 3.0f;
  EXPECT_EQ(Hit(1, 2.0f, 0), 2);
  EXPECT_EQ(M()->state, MEDICBOT_IDLE) << "no strength, no flinch";
  EXPECT_EQ(Hit(1, 2.0f, 1), 2);
  EXPECT_EQ(M()->state, MEDICBOT_FLINCH);
  // Put back by hand, or the state left by the last flinch would hide whether the next hit causes
  // one.
  M()->state = MEDICBOT_IDLE;
  S()->flinchTimer = 2.9f;
  EXPECT_EQ(Hit(1, 2.0f, 1), 2);
  EXPECT_EQ(M()->state, MEDICBOT_IDLE) << "too soon";
  // Three hits of 2 have brought 32 down to 26, so this one lands exactly on 0. Only the following
  // 0.01 takes health below it.
  EXPECT_EQ(Hit(1, S()->health, 1), 2) << "exactly 0 keeps it alive";
  EXPECT_FLOAT_EQ(S()->health, 0.0f);
  EXPECT_EQ(Hit(1, 0.01f), 3);
  EXPECT_EQ(M()->state, MEDICBOT_DYING);
  EXPECT_EQ(Hit(1, 1.0f), 1) << "dying takes no hits";
}

TEST_F(Medic, ShieldsItsPatientAndTheShieldStaysHiddenUntilItArrives) {
  Reset(MEDICBOT_INIT_HEAL);
  P()->patient = Link(T());
  ASSERT_EQ(MedicBot_Init(M()), 1);
  // MedicBot_Init makes no promise about the shield here; the first update has to create it and
  // enter MEDICBOT_HEAL.
  Frames(1);
  ASSERT_EQ(M()->state, MEDICBOT_HEAL);
  Moby* shield = S()->shield;
  ASSERT_NE(shield, nullptr);
  EXPECT_EQ(MedicBotShield_State(shield)->patient, T());
  EXPECT_FLOAT_EQ(MedicBotShield_State(shield)->radius, 1.0f) << "a turret's radius";
  Frames(1);
  EXPECT_TRUE(T()->flags & 0x400);
  EXPECT_TRUE(shield->flags & MOBY_FLAG_OWNER_UPDATES) << "hidden and idle: the hero does not alert it";
  // After MedicBot_Init the links are real pointers, so this one is stored directly and not
  // through Link.
  P()->autoDetectArea = detect_;
  // 200 frames are about 6.7 seconds, enough for the walk to the turret 10 units away.
  Frames(200);
  EXPECT_EQ(M()->state, MEDICBOT_HEAL);
  EXPECT_FALSE(shield->flags & MOBY_FLAG_OWNER_UPDATES) << "the medic reached its place";
  EXPECT_GE(M()->unk46, 2);
  // A patient lost on the way makes a fighter.
  T()->flags &= ~uint32_t(MOBY_FLAG_ACTIVE);
  Frames(1);
  EXPECT_EQ(P()->patient, nullptr);
  EXPECT_EQ(M()->state, MEDICBOT_ALERT);
  EXPECT_FALSE(T()->flags & 0x400);
  EXPECT_FALSE(shield->flags & MOBY_FLAG_ACTIVE);
}

// The beam arm's pose: fighting, the beam turns joint 17; shielding, animation 7 holds the arm on
// the secondary track and the beam turns joint 6. Each change of kind replaces the other pose.
TEST_F(Medic, TheShieldPosePlaysAnimation7OnTheSecondaryTrack) {
  // Eight entries, because the shield pose uses index 7.
  ANIM_Animation animations[8]{};
  ANIM_AnimationSet set{animations, 15.0f, 8, {}};
  medicType_->forms[0].animSet = &set;
  alignas(16) ANIM_Mixer mixer{};
  ANIM_InitMixer(&mixer);
  M()->mixer = &mixer;
  struct Row {
    bool fighting;
    int32_t secondaries;
    uint8_t beamJoint;
  };
  // The repeated shielding row checks that asking for the same kind twice does not stack a second
  // pose or manipulator. The last two rows switch to fighting and back.
  for (const Row& r : {Row{false, 1, 6}, Row{false, 1, 6}, Row{true, 0, 17}, Row{false, 1, 6}}) {
    ASSERT_EQ(MedicBot_SetType(M(), r.fighting), 1);
    EXPECT_EQ(mixer.secondaryCount, r.secondaries) << r.fighting;
    ASSERT_EQ(mixer.manipulatorCount, 1);
    EXPECT_EQ(mixer.manipulators[0]->joint, r.beamJoint);
    if (!r.secondaries) continue;
    ASSERT_EQ(mixer.secondaries[0], &S()->shieldPose);
    ASSERT_NE(S()->shieldPose.track, nullptr);
    EXPECT_EQ(S()->shieldPose.track->animation, &animations[7]);
  }
  // The mixer and animation set are locals, so they are detached before they go out of scope and
  // the fixture is torn down.
  M()->mixer = nullptr;
  medicType_->forms[0].animSet = nullptr;
}

TEST_F(Medic, AnUnsupportedPatientDestroysTheMedic) {
  Reset(MEDICBOT_INIT_HEAL);
  P()->patient = Link(&plainType_->instances[0]);
  // Creation accepts any patient; its type is checked in the first update, which is where the
  // medic is destroyed.
  ASSERT_EQ(MedicBot_Init(M()), 1);
  ErrCapture reports;
  Frames(1);
  EXPECT_FALSE(M()->flags & MOBY_FLAG_ACTIVE);
  EXPECT_EQ(reports.Text(0), "MedicBot \"<0x00000600>\" has an invalid patient. Type not supported. Destroying moby.");
}

TEST_F(Medic, TheBeamDamagesEveryMemberItCrosses) {
  // Static because the type keeps pointing at the set after the test body ends.
  static MobyCollPrim prim{MOBY_PRIM_SPHERE, {0, 0, 0}, 0, {0.5f, 0, 0}, {}};
  static MobyPrimSet set{1, {}, &prim};
  medicType_->forms[0].prims[0] = &set;
  ASSERT_EQ(MedicBot_Init(M()), 1);
  Moby* other = &medicType_->instances[1];
  MobyTestWorld::Place(other, 0x601, 5, 1, 0);
  auto* op = static_cast<MedicBotPvars*>(other->pvars);
  std::memset(op, 0, sizeof *op);
  // Sharing the controller makes the second medic a member the beam can find. Reset fills only the
  // first one's level data.
  op->controller = Link(ctl_);
  op->detect = Link(detect_);
  ASSERT_EQ(MedicBot_Init(other), 1);
  auto* os = static_cast<MedicBotState*>(other->privateData);
  const float before = os->health;
  // The beam is set by hand: from (0, 1, 0) along x it passes through the other medic at (5, 1, 0)
  // and stays clear of the hero. Four frames at 0.25 take 1.0.
  S()->beamOrigin = {0, 1, 0};
  S()->beamDirection = {1, 0, 0};
  S()->beamLength = 25.0f;
  for (int i = 0; i < 4; ++i) MedicBot_BeamHit(M());
  EXPECT_FLOAT_EQ(os->health, before - 1.0f) << "0.25 a frame";
  EXPECT_FLOAT_EQ(S()->health, 32.0f) << "not itself";
}

}  // namespace

namespace {

TEST_F(Medic, AFailingSetTypeDestroysTheMedic) {
  ASSERT_EQ(MedicBot_Init(M()), 1);
  // Must come after MedicBot_Init, which succeeds without a beam, and before the first update,
  // which makes the particles.
  PAR_Shutdown();  // no particle memory: the beam cannot be made
  ErrCapture reports;
  Frames(1);
  EXPECT_FALSE(M()->flags & MOBY_FLAG_ACTIVE);
  EXPECT_EQ(reports.Text(0), "Failed to create one of the attack particles for medic bot \"<0x00000600>\". Destroying moby.");
  EXPECT_EQ(EnemyController_MemberCount(ctl_), 0u) << "its slot is given back";
}

}  // namespace
