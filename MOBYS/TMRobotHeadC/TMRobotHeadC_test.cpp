// test-labels: robothead enemies
#include "MOBYS/TMRobotHeadC/TMRobotHeadC.h"

#include <gtest/gtest.h>

#include <cstring>

#include "CORE/gamestate_fixture.h"
#include "EFFECTS/fx_test_support.h"
#include "EFFECTS/transient.h"
#include "ENGINE/camera.h"
#include "MOBYS/EnemyController/EnemyController.h"
#include "MOBYS/HeavyTorso01/HeavyTorso01.h"
#include "MOBYS/Lvl06HeadSpawner/Lvl06HeadSpawner.h"
#include "MOBYS/SentryTurret01/SentryTurret01.h"
#include "MOBYS/levelobject_test_world.h"
#include "SHARED/BOG/bog.h"
#include "SHARED/error_capture.h"

namespace {

// Turns frame counts into seconds: 119 frames are 3.97 s, 121 are 4.03 s and 91 are 3.03 s.
constexpr float kDt = 1.0f / 30.0f;
int32_t PlainInit(Moby*) { return 1; }
void PlainDestroy(Moby*) {}
// Gives the tests an object that is neither a torso nor a turret, for links that must be refused
// or need only be non-null.
const MobyClass kPlain = {"Plain", PlainInit, PlainDestroy};

// The curve points into its own block, so curve.points has to be set once the block has its final
// address.
struct Path3 {
  BogCurve curve;
  VEC4 points[3];
};

// Builds a small level around one head at the origin: a controller, two headless torsos at x 10
// and 20, a turret and a plain object. The constructor leaves the head placed but not initialised,
// so a test can still change its pvars or starting state before calling TMRobotHeadC_Init. Types
// and data are added before Install, and instances are touched only after it.
class Head : public FreshGameState {
 protected:
  Head() : world_(6, 16, 400, 2048) {
    ctlType_ = world_.AddType(&EnemyController_Class, 1);
    headType_ = world_.AddType(&TMRobotHeadC_Class, 3, MOBY_KIND_ENEMY);
    headType_->name = LVL06_HEAD_TYPE;
    torsoType_ = world_.AddType(&HeavyTorso01_Class, 2, MOBY_KIND_ENEMY);
    torsoType_->name = SIG_CalcCaseInsensitiveSignature("HeavyTorso01");
    turretType_ = world_.AddType(&SentryTurret01_Class, 1, MOBY_KIND_ENEMY);
    turretType_->name = SIG_CalcCaseInsensitiveSignature("SentryTurret01");
    plainType_ = world_.AddType(&kPlain, 1);
    plainType_->name = SIG_CalcCaseInsensitiveSignature("Plain");
    detect_ = world_.AddData<TriggerVolume>();
    lotest::MakeBox(detect_, {0, 0, 0}, {40, 5, 40});
    path_ = world_.AddData<Path3>();
    path_->curve.pointCount = 3;
    path_->curve.points = path_->points;
    path_->points[0] = {0, 0, 0, 0};
    path_->points[1] = {2, 0, 0, 0};
    path_->points[2] = {4, 0, 0, 0};
    world_.Install();
    ctl_ = &ctlType_->instances[0];
    lotest::CreateController(ctl_, 0xC0);
    for (uint32_t i = 0; i < 2; ++i) {
      Moby* t = &torsoType_->instances[i];
      MobyTestWorld::Place(t, 0x700 + i, 10.0f + 10.0f * float(i), 0, 0);
      t->state = HEAVY_TORSO01_HEADLESS;
      // In these tests a socket of 2 is free to mount, 1 is reserved by a head on its way, and 0
      // is filled.
      static_cast<HeavyTorso01State*>(t->privateData)->headSocket = 2;
    }
    // The squared distance from the head is 100*100 + 100*100 = 20000, beyond the search limit of
    // 10000, so the turret stays out of host searches until a test moves it.
    MobyTestWorld::Place(&turretType_->instances[0], 0x710, 100, 0, 100);
    // At 3 units this is nearer than either torso, so a search that ignored the type would return
    // it.
    MobyTestWorld::Place(&plainType_->instances[0], 0x720, 3, 0, 0);
    Reset();
    lotest::PlaceHero(30, 0, 30);
  }
  Moby* H() { return &headType_->instances[0]; }
  TMRobotHeadCPvars* P() { return static_cast<TMRobotHeadCPvars*>(H()->pvars); }
  TMRobotHeadCState* S() { return static_cast<TMRobotHeadCState*>(H()->privateData); }
  Moby* Torso(int i) { return &torsoType_->instances[i]; }
  HeavyTorso01State* TorsoState(int i) { return static_cast<HeavyTorso01State*>(Torso(i)->privateData); }
  // The state set here is an INIT value that picks the branch Init takes. Torsos, turret and hero
  // are left as they are, so a test that changes them and runs again must restore them itself.
  void Reset(uint8_t state = TMHEADC_INIT_GUARD) {
    MobyTestWorld::Place(H(), 0x600, 0, 0, 0);
    std::memset(P(), 0, sizeof *P());
    P()->controller = ctl_;
    P()->detectArea = detect_;
    P()->alertRadius = 10.0f;
    P()->checkForTorsos = 1;
    H()->state = state;
  }
  // Returns the damage result as the tests read it: 1 for a hit that is ignored, 2 for one the
  // head survives, 3 for one that kills.
  int32_t Hit(int32_t kind, float amount, int32_t strength = 1) {
    return TMRobotHeadC_Damage(H(), kind, strength, nullptr, nullptr, nullptr, amount);
  }
  // Stops as soon as the head loses its active flag, so no update runs on a removed head and a
  // large n is just an upper bound.
  void Frames(int n) {
    for (int i = 0; i < n && (H()->flags & MOBY_FLAG_ACTIVE); ++i) TMRobotHeadC_Update(H(), kDt);
  }

  MobyTestWorld world_;
  MobyType *ctlType_, *headType_, *torsoType_, *turretType_, *plainType_;
  TriggerVolume* detect_;
  Path3* path_;
  Moby* ctl_;
  lotest::StubAnswers stubs_;
};

TEST_F(Head, InitStatesReachTheirWorkingStates) {
  struct Case {
    uint8_t init;
    bool enterTrigger;
    bool torso;
    uint8_t after;
  } cases[] = {
      {TMHEADC_INIT_GUARD, false, false, TMHEADC_IDLE},
      {TMHEADC_INIT_ENTER, true, false, TMHEADC_WAIT_TRIGGER},
      {TMHEADC_INIT_ENTER, false, false, TMHEADC_ENTER},
      {TMHEADC_INIT_CEILING, false, false, TMHEADC_CEILING_WALK},
      {TMHEADC_INIT_WAVE, false, false, TMHEADC_WAIT_WAVE},
      {TMHEADC_INIT_TO_TORSO, false, true, TMHEADC_TO_TORSO},
      {TMHEADC_INIT_SPAWNER, false, false, TMHEADC_INIT_SPAWNER},
  };
  // The cases share one head instance, so each ends with Destroy before the next Reset. The path
  // is bound in every case, while the trigger and the torso are bound just where the case asks. A
  // spawner head keeps its state because it waits for TMRobotHeadC_StartFromSpawner.
  for (const Case& c : cases) {
    Reset(c.init);
    P()->enterPath = &path_->curve;
    if (c.enterTrigger) P()->enterTrigger = detect_;
    if (c.torso) P()->torso = Torso(0);
    lotest::PlaceHero(200, 0, 200);  // outside: nothing alerts
    ErrCapture reports;
    ASSERT_EQ(TMRobotHeadC_Init(H()), 1) << int(c.init);
    Frames(1);
    EXPECT_EQ(H()->state, c.after) << "init state " << int(c.init);
    EXPECT_EQ(reports.size(), 0u);
    TMRobotHeadC_Destroy(H());
  }
}

TEST_F(Head, RefusalsNameTheHead) {
  struct Case {
    int what;  // 0 no detect area, 1 no controller, 2 to-torso without torso, 3 bad state, 4 torso of another type
    int32_t severity;
    const char* text;
  } cases[] = {
      {0, ERR_WARNING, "Failed to create TMRobotHeadC \"<0x00000600>\". This head has no detectArea."},
      {1, ERR_FATAL, "Failed to spawn TMRobotHeadC \"<0x00000600>\". This head has no enemy controller moby."},
      {2, ERR_WARNING, "TMHeadC \"<0x00000600>\" has no torso, but has state INIT_TO_TORSO"},
      {3, ERR_WARNING,
       "TMHead \"<0x00000600>\" has an invalid init state. Must be one of the TMHEADC_INIT_XXXXX states"},
  };
  for (const Case& c : cases) {
    // Cases 0 and 1 start as a plain guard and lose one link below. Case 2 asks for a torso walk
    // with no torso bound, and case 3 uses 6, which falls in the gap between the INIT states (0 to
    // 5) and LAND (9).
    Reset(c.what >= 2 ? (c.what == 3 ? 6 : TMHEADC_INIT_TO_TORSO) : TMHEADC_INIT_GUARD);
    if (c.what == 0) P()->detectArea = nullptr;
    if (c.what == 1) P()->controller = nullptr;
    ErrCapture reports;
    EXPECT_EQ(TMRobotHeadC_Init(H()), 0) << c.text;
    ASSERT_GE(reports.size(), 1u);
    // Looks at the last report, so a refusal may be preceded by others.
    EXPECT_EQ(reports.Text(reports.size() - 1), c.text);
    EXPECT_EQ(reports.Severity(reports.size() - 1), c.severity);
  }
  // A torso link naming another type is no host: the callbacks would write into its block.
  Reset(TMHEADC_INIT_TO_TORSO);
  // The bad link is reported and cleared first. Init then finds no torso and refuses as in case 2,
  // which makes two reports.
  P()->torso = &plainType_->instances[0];
  ErrCapture reports;
  EXPECT_EQ(TMRobotHeadC_Init(H()), 0);
  EXPECT_EQ(P()->torso, nullptr);
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports.Text(1), "TMHeadC \"<0x00000600>\" has no torso, but has state INIT_TO_TORSO");
}

TEST_F(Head, DamageRulesByHowTheHeadWasMade) {
  ASSERT_EQ(TMRobotHeadC_Init(H()), 1);
  EXPECT_FLOAT_EQ(S()->health, 10.0f) << "tier 0 on level 6";
  // One update takes the guard to IDLE, the state that the flinch checks below compare against.
  Frames(1);
  // Only the first non-lethal hit with a strength flinches.
  EXPECT_EQ(Hit(1, 1.0f, 0), 2);
  EXPECT_EQ(H()->state, TMHEADC_IDLE) << "no strength, no flinch";
  EXPECT_EQ(Hit(1, 1.0f, 1), 2);
  EXPECT_EQ(H()->state, TMHEADC_FLINCH);
  // Goes back to IDLE by hand, so that a second flinch would show as a change of state.
  TMRobotHeadC_SetState(H(), TMHEADC_IDLE);
  EXPECT_EQ(Hit(1, 1.0f, 1), 2);
  EXPECT_EQ(H()->state, TMHEADC_IDLE) << "the flinch timer never rises again";
  // Three hits of 1 have left 10 - 3 = 7, so this hit brings health to exactly 0, which already
  // counts as death.
  EXPECT_EQ(Hit(1, 7.0f, 2), 3);
  EXPECT_EQ(H()->state, TMHEADC_LAUNCHED);
  // Launched, dead or mounting: only kind 7 gets through.
  for (uint8_t st : {TMHEADC_LAUNCHED, TMHEADC_DEAD, TMHEADC_MOUNT}) {
    // The state is written directly, without SetState, so that just the damage filter is under
    // test. For kind 7 the check is that the hit is not ignored, whichever other result it gives.
    H()->state = st;
    EXPECT_EQ(Hit(1, 1.0f), 1) << int(st);
    EXPECT_NE(Hit(7, 0.0f), 1) << int(st);
  }
  // A spawned head has no health: the first hit kills it.
  MobyTestWorld::Place(&headType_->instances[1], 0);
  Moby* spawned = &headType_->instances[1];
  TMRobotHeadC_StartFromSpawner(spawned, ctl_, detect_, nullptr, &path_->curve, false);
  EXPECT_EQ(TMRobotHeadC_Damage(spawned, 1, 1, nullptr, nullptr, nullptr, 0.01f), 3);
  // Challenge mode: 97.
  block->challengeMode = 1;
  // Health is chosen during Init, so the head has to be set up again after challengeMode changes.
  Reset();
  ASSERT_EQ(TMRobotHeadC_Init(H()), 1);
  EXPECT_FLOAT_EQ(S()->health, 97.0f);
}

TEST_F(Head, AHeadHeldByItsWaveIgnoresDamage) {
  ASSERT_EQ(TMRobotHeadC_Init(H()), 1);
  // The damage check needs only a non-null wave link here, so a plain object will do. Once
  // WaveStart has run, the same hit of 100 gets through and kills.
  P()->enemyWave = &plainType_->instances[0];
  EXPECT_EQ(Hit(1, 100.0f), 1);
  EXPECT_FLOAT_EQ(S()->health, 10.0f);
  TMRobotHeadC_WaveStart(H());
  EXPECT_EQ(Hit(1, 100.0f), 3);
}

TEST_F(Head, HostSearchTakesTheStrictlyNearerAndTheEarlierOnATie) {
  ASSERT_EQ(TMRobotHeadC_Init(H()), 1);
  float d = 0;
  EXPECT_EQ(TMRobotHeadC_FindHost(H(), &d), Torso(0));
  // The distance is squared: a torso 10 units away gives 100.
  EXPECT_FLOAT_EQ(d, 100.0f);
  // Both torsos 10 away: the earlier in the level wins.
  Torso(1)->matrix.m[12] = -10.0f;
  // Both torsos now give 100. A later host must be strictly nearer to replace the one already
  // found, so the first is kept.
  EXPECT_EQ(TMRobotHeadC_FindHost(H(), &d), Torso(0));
  // A reserved torso cannot be mounted; a turret needs state 2 or more and no head.
  TorsoState(0)->headSocket = 1;
  TorsoState(1)->headSocket = 1;
  EXPECT_EQ(TMRobotHeadC_FindHost(H(), &d), nullptr);
  EXPECT_FLOAT_EQ(d, 10000.0f);
  Moby* turret = &turretType_->instances[0];
  // 50 units give 2500, inside the limit of 10000. At 101 units, further down, the square is 10201
  // and the turret is no longer found.
  turret->matrix.m[12] = 50.0f, turret->matrix.m[14] = 0.0f;
  turret->state = SENTRY_TURRET01_WAKE;
  EXPECT_EQ(TMRobotHeadC_FindHost(H(), &d), turret);
  // The search also records which kind of host it found; 1 stands for the turret.
  EXPECT_EQ(S()->hostIndex, 1);
  turret->matrix.m[12] = 101.0f;
  EXPECT_EQ(TMRobotHeadC_FindHost(H(), &d), nullptr) << "10000 is the limit, strictly nearer";
  // Despite its name the toggle covers turrets as well: this one is mountable and 5 units away,
  // yet it is not returned.
  P()->checkForTorsos = 0;
  turret->matrix.m[12] = 5.0f;
  EXPECT_EQ(TMRobotHeadC_FindHost(H(), &d), nullptr);
}

TEST_F(Head, ChoiceAtTheSquaredDistances) {
  ASSERT_EQ(TMRobotHeadC_Init(H()), 1);
  Frames(1);
  struct Case {
    float heroX;
    uint8_t state;
  } cases[] = {{5.0f, TMHEADC_CHASE}, {5.01f, TMHEADC_CHASE}, {15.0f, TMHEADC_TO_HOST}, {20.0f, TMHEADC_TO_HOST}};
  // The torso is 10 away: at 5.01 the hero is nearer than it, at 15 it is not.
  for (const Case& c : cases) {
    // An earlier case may have bound and reserved the torso, so both are undone to give each case
    // the same free host.
    TorsoState(0)->headSocket = 2;
    H()->state = TMHEADC_IDLE;
    P()->torso = nullptr;
    // The hero stands on the side away from the torso. Squared distances to the hero are 25, 25.1,
    // 225 and 400 against the torso's 100, so the first two cases chase and the last two go for
    // the host.
    lotest::PlaceHero(-c.heroX, 0, 0);
    TMRobotHeadC_ChooseAction(H());
    EXPECT_EQ(H()->state, c.state) << c.heroX;
  }
  lotest::PlaceHero(200, 0, 0);
  // The last case left the head in TO_HOST, so IDLE here is a real change.
  TMRobotHeadC_ChooseAction(H());
  EXPECT_EQ(H()->state, TMHEADC_IDLE) << "outside the detect area";
}

TEST_F(Head, WalksToItsTorsoAndMountsIt) {
  Reset(TMHEADC_INIT_TO_TORSO);
  P()->torso = Torso(0);
  P()->enterPath = &path_->curve;
  P()->autoDetectArea = detect_;
  ASSERT_EQ(TMRobotHeadC_Init(H()), 1);
  Frames(1);
  EXPECT_EQ(TorsoState(0)->headSocket, 1) << "reserved at the start";
  // 400 frames are about 13 s, an upper bound for walking the path to x 4, going on to the torso
  // at 10 and mounting it. The loop ends early once the head is gone.
  Frames(400);
  EXPECT_FALSE(H()->flags & MOBY_FLAG_ACTIVE) << "the head is gone into its host";
  EXPECT_EQ(Torso(0)->state, HEAVY_TORSO01_ACTIVATE);
  EXPECT_EQ(TorsoState(0)->headSocket, 0);
}

TEST_F(Head, ADyingHostSendsTheHeadToAlert) {
  ASSERT_EQ(TMRobotHeadC_Init(H()), 1);
  Frames(1);
  P()->torso = Torso(0);
  TMRobotHeadC_SetState(H(), TMHEADC_TO_HOST);
  Torso(0)->flags |= 2u << MOBY_FLAG_DYING_SHIFT;
  TorsoState(1)->headSocket = 1;  // no other host to turn to
  const float radius = P()->alertRadius;
  Frames(1);
  // The link must be dropped, or the head would keep walking to a dying host. The state is only
  // checked for having left TO_HOST; the grown radius is what proves the alert.
  EXPECT_EQ(P()->torso, nullptr);
  EXPECT_NE(H()->state, TMHEADC_TO_HOST);
  EXPECT_FLOAT_EQ(P()->alertRadius, radius * 1.5f) << "alerted";
}

TEST_F(Head, AlertRadiusGrowsOnEveryAlertAndShrinksOnGivingUp) {
  ASSERT_EQ(TMRobotHeadC_Init(H()), 1);
  Frames(1);
  // Each entry into ALERT multiplies the radius by 1.5: 10 becomes 15, then 22.5. Giving up
  // divides it once by 1.5, back to 15, so one of the two alerts still counts.
  TMRobotHeadC_SetState(H(), TMHEADC_ALERT);
  TMRobotHeadC_SetState(H(), TMHEADC_IDLE);
  TMRobotHeadC_SetState(H(), TMHEADC_ALERT);
  EXPECT_FLOAT_EQ(P()->alertRadius, 22.5f);
  TMRobotHeadC_SetState(H(), TMHEADC_LOST_HERO);
  lotest::PlaceHero(200, 0, 200);
  // 91 frames are just over 3 s, enough for the search to run out with the hero far away.
  Frames(91);
  EXPECT_EQ(H()->state, TMHEADC_RETURN);
  EXPECT_FLOAT_EQ(P()->alertRadius, 15.0f);
}

TEST_F(Head, CaptureHoldsFourSecondsAndTheFourthRemoves) {
  ASSERT_EQ(TMRobotHeadC_Init(H()), 1);
  Frames(1);
  H()->state = TMHEADC_CEILING_DROP;
  TMRobotHeadC_Capture(H());
  // The ignored shot must not count either, or the third capture in the loop below would already
  // remove the head.
  EXPECT_EQ(H()->state, TMHEADC_CEILING_DROP) << "ignored while dropping";
  H()->state = TMHEADC_IDLE;
  const uint32_t colours[3] = {0xFFFFAAAAu, 0xFFFF5555u, 0xFFFF0000u};
  for (int n = 0; n < 3; ++n) {
    TMRobotHeadC_Capture(H());
    EXPECT_EQ(H()->state, TMHEADC_CAPTURED);
    EXPECT_TRUE(H()->flags & 0x400);
    // The hold is bracketed: 119 frames end at 3.97 s, and two more pass 4 s with a margin for
    // rounding in the summed time.
    Frames(119);
    EXPECT_EQ(H()->state, TMHEADC_CAPTURED) << "still held before 4 s";
    Frames(2);
    EXPECT_EQ(H()->state, TMHEADC_IDLE) << "back to the state it had";
    EXPECT_FALSE(H()->flags & 0x400);
    // Each capture lowers the low colour byte by 85: 170, 85, 0. One step of rounding is allowed.
    EXPECT_NEAR(double(H()->colour & 0xFF), double(colours[n] & 0xFF), 1.0) << n;
  }
  TMRobotHeadC_Capture(H());
  EXPECT_EQ(H()->state, TMHEADC_REMOVED);
  // The fourth capture only sets REMOVED; the next update takes the head out of play.
  Frames(1);
  EXPECT_FALSE(H()->flags & MOBY_FLAG_ACTIVE);
}

// The capture's seven sparks show in front of the head as the viewer sees it: 2 units back along
// the camera's forward axis, 0.1 up.
TEST_F(Head, TheCaptureBurstShowsTowardTheViewer) {
  fxtest::ParticleMemory();
  ASSERT_EQ(TMRobotHeadC_Init(H()), 1);
  Frames(1);
  H()->state = TMHEADC_IDLE;
  MATRIX4 camera{};
  camera.m[0] = camera.m[5] = camera.m[10] = camera.m[15] = 1.0f;
  // The view camera exists only after this set-up and one CAM_Update; the burst reads it to place
  // the sparks.
  CAM_StaticInit();
  CAM_Reset();
  CAM_SetBaseMode(0, CAM_FixedMode, &camera);
  CAM_Update();
  ASSERT_NE(CAM_GetViewCamera(), nullptr);
  const MATRIX4& view = *CAM_GetViewCamera();
  // The forward axis must have length 1, or the offset of 2 * axis would not be 2 units.
  ASSERT_NEAR(view.m[8] * view.m[8] + view.m[9] * view.m[9] + view.m[10] * view.m[10], 1.0f, 1e-4f);
  const VEC3 head{H()->matrix.m[12], H()->matrix.m[13], H()->matrix.m[14]};
  TMRobotHeadC_Capture(H());
  int burst = 0;
  for (const FxParticle* q : fxtest::Live<FxParticle>(FX_DrawParticles)) {
    // Other particles may be alive too, so the burst is picked out by its colour.
    if (q->colour != 0xFFFFEEAAu) continue;
    ++burst;
    EXPECT_FLOAT_EQ(q->position.x, head.x - 2.0f * view.m[8]);
    EXPECT_FLOAT_EQ(q->position.y, head.y - 2.0f * view.m[9] + 0.1f);
    EXPECT_FLOAT_EQ(q->position.z, head.z - 2.0f * view.m[10]);
  }
  EXPECT_EQ(burst, 7);
}

TEST_F(Head, AJumpFromPoint256WrapsAndResumesTheWalk) {
  ASSERT_EQ(TMRobotHeadC_Init(H()), 1);
  P()->enterPath = &path_->curve;
  Frames(1);
  TMRobotHeadC_SetState(H(), TMHEADC_JUMP);
  // The index is a uint8_t, so 255 + 1 wraps to 0. That is a valid point of the three-point path,
  // and the head goes on walking from there.
  S()->pointIndex = 255;
  H()->unk46 = 2;
  Frames(1);
  EXPECT_EQ(S()->pointIndex, 0);
  EXPECT_EQ(H()->state, TMHEADC_ENTER);
}

TEST_F(Head, TheSpawnerSetsItsHeadsOff) {
  Moby* h = &headType_->instances[2];
  MobyTestWorld::Place(h, 0, 1, 2, 3);
  h->state = TMHEADC_INIT_SPAWNER;
  h->flags |= MOBY_FLAG_HIDDEN | MOBY_FLAG_OWNER_UPDATES;
  // Init accepts this head although the test has given it no controller or detect area;
  // StartFromSpawner supplies them afterwards.
  EXPECT_EQ(TMRobotHeadC_Init(h), 1) << "a spawner head waits";
  TMRobotHeadC_StartFromSpawner(h, ctl_, detect_, detect_, &path_->curve, true);
  auto* p = static_cast<TMRobotHeadCPvars*>(h->pvars);
  EXPECT_EQ(h->state, TMHEADC_INIT_CEILING);
  EXPECT_EQ(p->enterPath, &path_->curve);
  EXPECT_EQ(p->nav.bounds, detect_);
  EXPECT_FALSE(h->flags & (MOBY_FLAG_HIDDEN | MOBY_FLAG_OWNER_UPDATES));
  EXPECT_EQ(static_cast<TMRobotHeadCState*>(h->privateData)->slot, ENEMYCTL_NO_SLOT);
  // The last argument alone picks the start: true gives INIT_CEILING, false INIT_ENTER.
  TMRobotHeadC_StartFromSpawner(h, ctl_, detect_, detect_, &path_->curve, false);
  EXPECT_EQ(h->state, TMHEADC_INIT_ENTER);
}

}  // namespace
