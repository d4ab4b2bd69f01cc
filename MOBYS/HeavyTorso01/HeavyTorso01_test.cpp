// test-labels: enemies
#include "MOBYS/HeavyTorso01/HeavyTorso01.h"

#include <gtest/gtest.h>

#include <cstring>

#include "CORE/enemy_tier.h"
#include "CORE/gamestate_fixture.h"
#include "EFFECTS/transient.h"
#include "MOBYS/EnemyController/EnemyController.h"
#include "MOBYS/TorsoRocket/TorsoRocket.h"
#include "MOBYS/levelobject_test_world.h"
#include "SHARED/BOG/bog.h"
#include "SHARED/error_capture.h"

namespace {

// Does nothing but accept creation. The stub classes exist so that a hit can come from a moby of a
// chosen type.
int32_t SourceInit(Moby*) { return 1; }
void SourceDestroy(Moby*) {}
const MobyClass kWrenchClass = {"Wrench", SourceInit, SourceDestroy};
const MobyClass kOtherClass = {"Blaster", SourceInit, SourceDestroy};

// Builds a small world with one controller, two torsos, one rocket and two damage sources. Most
// tests call HeavyTorso01_Init on the first torso themselves, so a test can first change its
// pvars. The hero starts at (100, 0, 100), outside both trigger boxes, and counts as absent until
// a test moves him.
class Torso : public FreshGameState {
 protected:
  Torso() : world_(5, 8, sizeof(EnemyControllerState), 1024) {
    ctlType_ = world_.AddType(&EnemyController_Class, 1);
    torsoType_ = world_.AddType(&HeavyTorso01_Class, 2, MOBY_KIND_ENEMY);
    rocketType_ = world_.AddType(&TorsoRocket_Class, 1);
    rocketType_->name = SIG_CalcCaseInsensitiveSignature("TorsoRocket");
    rocketType_->forms[0].name = TORSOROCKET_FORM;
    wrenchType_ = world_.AddType(&kWrenchClass, 1);
    wrenchType_->name = SIG_CalcCaseInsensitiveSignature("Wrench");
    otherType_ = world_.AddType(&kOtherClass, 1);
    detect_ = world_.AddData<TriggerVolume>();
    // The two boxes lie apart, one around the origin and one around x = 50, so a hero position can
    // be in one without being in the other.
    lotest::MakeBox(detect_, {0, 0, 0}, {20, 5, 20});
    autoArea_ = world_.AddData<TriggerVolume>();
    lotest::MakeBox(autoArea_, {50, 0, 0}, {2, 5, 2});
    world_.Install();
    ctl_ = &ctlType_->instances[0];
    lotest::CreateController(ctl_, 0xC0);
    // The id 0x600 is what the expected reports print as "<0x00000600>"; change both together.
    MobyTestWorld::Place(T(), 0x600, 0, 0, 0);
    MobyTestWorld::Place(&torsoType_->instances[1], 0x601, 3, 0, 0);
    MobyTestWorld::Place(&wrenchType_->instances[0], 0x602);
    MobyTestWorld::Place(&otherType_->instances[0], 0x603);
    Reset();
    lotest::PlaceHero(100, 0, 100);
  }
  Moby* T() { return &torsoType_->instances[0]; }
  HeavyTorso01Pvars* P() { return static_cast<HeavyTorso01Pvars*>(T()->pvars); }
  HeavyTorso01State* S() { return static_cast<HeavyTorso01State*>(T()->privateData); }
  // A link in the pvars is written as the target's offset within the world, dressed up as the link
  // type. It is not a real pointer, so a test must not follow it.
  template <class L>
  L Link(const void* p) { return reinterpret_cast<L>(uintptr_t(world_.OffsetOf(p))); }
  // Zeroing the whole block leaves the optional links null, which the cases without an enter or
  // patrol path rely on. Private data and the controller's member list are not touched, so a test
  // that runs Init repeatedly has to clear the members itself.
  void Reset(uint8_t state = HEAVY_TORSO01_INIT_GUARD) {
    std::memset(P(), 0, sizeof *P());
    P()->controller = Link<MobyLink>(ctl_);
    P()->detect = Link<TriggerLink>(detect_);
    P()->alertRadius = 10.0f;
    P()->nav.state = NAV_STATE_NO_FLOOR;
    T()->state = state;
  }
  // The tests read the result as 1 for a hit that was blocked, 2 for one that was taken and 3 for
  // one that ended the torso. The default weapon is 2 because a hit of weapon 0 causes no flinch.
  int32_t Hit(int32_t kind, Moby* source, float amount, int32_t weapon = 2) {
    return HeavyTorso01_Damage(T(), kind, weapon, nullptr, nullptr, source, amount);
  }
  // Steps only the first torso, at 30 updates per second; the controller's own update is not
  // called from here.
  void Frames(int n) {
    for (int i = 0; i < n; ++i) HeavyTorso01_Update(T(), 1.0f / 30.0f);
  }

  MobyTestWorld world_;
  MobyType *ctlType_, *torsoType_, *rocketType_, *wrenchType_, *otherType_;
  TriggerVolume *detect_, *autoArea_;
  Moby* ctl_;
  lotest::StubAnswers stubs_;
};

// The row is the level number minus one, so level 6 reads row 5. Within a row the first index is 0
// normally and 1 in challenge mode, and the second is the tier passed to the functions.
TEST_F(Torso, TierTableOnlyTheLevelThisBuildPlaysHasValues) {
  ASSERT_EQ(LEVEL_Number, 6);
  const EnemyTierRow& r = EnemyTierTable[5];
  EXPECT_FLOAT_EQ(r.health[0][2], 64.0f);
  EXPECT_FLOAT_EQ(r.health[1][2], 582.0f);
  EXPECT_FLOAT_EQ(r.damage[0][1], 12.0f);
  EXPECT_FLOAT_EQ(r.damage[1][2], 206.7f);
  EXPECT_FLOAT_EQ(EnemyTierTable[4].health[0][2], 0.0f);
  EXPECT_FLOAT_EQ(ENEMY_TierHealth(2), 64.0f);
  EXPECT_FLOAT_EQ(ENEMY_TierDamage(1), 12.0f);
  // From here the same calls read index 1: health for tier 2 goes from 64 to 582.
  block->challengeMode = 1;
  EXPECT_FLOAT_EQ(ENEMY_TierHealth(2), 582.0f);
  EXPECT_FLOAT_EQ(ENEMY_TierDamage(1), 137.8f);
}

TEST_F(Torso, InitRefusesWithoutDetectOrAnEnemyControllerAndJoinsIt) {
  // Each failing case breaks one precondition and the last one keeps both, so the expected text
  // names the check that refused.
  struct Case {
    bool detect;
    int controller;  // 0 none, 1 the controller, 2 another torso
    int32_t result;
    const char* text;
  } cases[] = {
      {false, 1, 0, "Unable to create HeavyTorso01 \"<0x00000600>\", this moby has no detect area."},
      {true, 0, 0, "Unable to create HeavyTorso01 \"<0x00000600>\", this moby has no enemy controller"},
      // A link to a moby of another class is no controller: nothing is written into it.
      {true, 2, 0, "Unable to create HeavyTorso01 \"<0x00000600>\", this moby has no enemy controller"},
      {true, 1, 1, ""},
  };
  for (const Case& c : cases) {
    Reset();
    if (!c.detect) P()->detect = nullptr;
    P()->controller = c.controller == 0 ? nullptr : c.controller == 1 ? Link<MobyLink>(ctl_)
                                                                        : Link<MobyLink>(&torsoType_->instances[1]);
    ErrCapture reports;
    EXPECT_EQ(HeavyTorso01_Init(T()), c.result) << c.text;
    EXPECT_EQ(reports.Text(0), c.text);
    if (c.result) {
      EXPECT_EQ(S()->slot, 0);
      EXPECT_EQ(EnemyController_State(ctl_)->members[0].moby, T());
      EXPECT_FLOAT_EQ(EnemyController_State(ctl_)->members[0].attackRadius, 0.75f);
      // Tier 2 health for level 6 outside challenge mode, the 64 checked in the tier table test.
      EXPECT_FLOAT_EQ(S()->health, 64.0f);
      EXPECT_TRUE(T()->flags & 0x1000);
    }
  }
}

// Result 1 means created and -1 means the moby is to be destroyed. The placed state turns into its
// working state only in the first update, so a frame is run before the state is compared; "after"
// is not read for refused cases.
TEST_F(Torso, PlacedStatesBecomeWorkingStatesOrAreRefusedWithAWarning) {
  struct Case {
    uint8_t placed;
    int32_t result;
    uint8_t after;
    const char* text;
  } cases[] = {
      {HEAVY_TORSO01_INIT_GUARD, 1, HEAVY_TORSO01_GUARD, ""},
      {HEAVY_TORSO01_INIT_ENTER, -1, 0,
       "HeavyTorso01 \"<0x00000600>\" has state HEAVY_TORSO01_INIT_ENTER, but no enter path. Destroying moby."},
      {HEAVY_TORSO01_INIT_PATROL, -1, 0,
       "HeavyTorso01 \"<0x00000600>\" has state HEAVY_TORSO01_INIT_PATROL, but no patrol path. Destroying moby."},
      {HEAVY_TORSO01_INIT_HEADLESS, 1, HEAVY_TORSO01_HEADLESS, ""},
  };
  for (const Case& c : cases) {
    Reset(c.placed);
    // The torso of the preceding case may still hold slot 0. Left there, it would fail the check
    // that a refused torso leaves the slot empty.
    std::memset(EnemyController_State(ctl_)->members, 0, sizeof EnemyController_State(ctl_)->members);
    ErrCapture reports;
    EXPECT_EQ(HeavyTorso01_Init(T()), c.result) << int(c.placed);
    EXPECT_EQ(reports.Text(0), c.text);
    if (c.result != 1) {
      EXPECT_EQ(EnemyController_State(ctl_)->members[0].moby, nullptr);  // a refused torso holds no slot
      continue;
    }
    Frames(1);
    EXPECT_EQ(T()->state, c.after);
  }
}

TEST_F(Torso, AHeadlessTorsoJoinsItsControllerOnlyWhenAHeadMounts) {
  Reset(HEAVY_TORSO01_INIT_HEADLESS);
  ASSERT_EQ(HeavyTorso01_Init(T()), 1);
  EXPECT_EQ(S()->slot, ENEMYCTL_NO_SLOT);
  HeavyTorso01_HeadMounted(T());  // not yet headless: nothing
  EXPECT_EQ(T()->state, HEAVY_TORSO01_INIT_HEADLESS);
  // This update moves the torso from its placed state to HEADLESS with socket value 2, and only
  // then does mounting a head take effect.
  Frames(1);
  EXPECT_EQ(S()->headSocket, 2);
  EXPECT_EQ(Hit(1, &otherType_->instances[0], 1.0f), 2);
  EXPECT_EQ(T()->state, HEAVY_TORSO01_HEADLESS);  // hurt, but no flinch
  HeavyTorso01_HeadMounted(T());
  EXPECT_EQ(T()->state, HEAVY_TORSO01_ACTIVATE);
  EXPECT_EQ(S()->slot, 0);
  EXPECT_EQ(S()->headSocket, 0);
  Frames(1);
  EXPECT_EQ(T()->state, HEAVY_TORSO01_GUARD);
}

TEST_F(Torso, HealthZeroLivesBelowZeroDiesAndFlinchesOnlyFromRealWeaponHits) {
  // Health starts at 64, and the amounts below are chosen against that.
  ASSERT_EQ(HeavyTorso01_Init(T()), 1);
  Frames(1);
  Moby* wrench = &wrenchType_->instances[0];
  Moby* other = &otherType_->instances[0];
  S()->sinceFlinch = 0.0f;
  EXPECT_EQ(Hit(1, other, 1.0f), 2);  // within 3.5 s of the last flinch
  EXPECT_EQ(T()->state, HEAVY_TORSO01_GUARD);
  S()->sinceFlinch = 4.0f;
  EXPECT_EQ(Hit(1, wrench, 1.0f), 2);  // a wrench hurts but never makes it flinch
  EXPECT_EQ(Hit(1, other, 1.0f, 0), 2);  // nor does a hit of weapon 0
  EXPECT_EQ(T()->state, HEAVY_TORSO01_GUARD);
  EXPECT_EQ(Hit(1, other, 1.0f), 2);
  EXPECT_EQ(T()->state, HEAVY_TORSO01_FLINCH);
  EXPECT_EQ(Hit(1, other, 1.0f), 1);  // a flinching torso takes no hits
  EXPECT_EQ(EnemyController_State(ctl_)->engaged, 1);
  Frames(1);
  EXPECT_EQ(T()->state, HEAVY_TORSO01_GUARD);
  // Four hits of 1 were taken, two of them by the wrench and by weapon 0, and the one during the
  // flinch was blocked: 64 - 4 = 60.
  EXPECT_FLOAT_EQ(S()->health, 60.0f);
  // Holding the flinch timer at 0 keeps the next hit from starting a flinch, which would block the
  // killing hit after it.
  S()->sinceFlinch = 0.0f;
  EXPECT_EQ(Hit(1, other, 60.0f), 2);  // exactly 0 keeps it alive
  EXPECT_EQ(Hit(1, other, 0.01f), 3);
  EXPECT_EQ(T()->state, HEAVY_TORSO01_DYING);
  EXPECT_TRUE(T()->flags & 0x8);
}

TEST_F(Torso, FreezeKindsDestroyKindsAndTheMedicShield) {
  ASSERT_EQ(HeavyTorso01_Init(T()), 1);
  Moby* other = &otherType_->instances[0];
  // Kind 6 sets the self-update flag on the torso's controller entry and kind 7 clears it; both
  // count as taken even with an amount of 0.
  EXPECT_EQ(Hit(6, other, 0.0f), 2);
  EXPECT_TRUE(EnemyController_State(ctl_)->members[0].flags & ENEMYCTL_SELF_UPDATE);
  EXPECT_EQ(Hit(7, other, 0.0f), 2);
  EXPECT_FALSE(EnemyController_State(ctl_)->members[0].flags & ENEMYCTL_SELF_UPDATE);

  VEC2 side;
  // The approach call also raises the shield: the hit of 100 below is blocked and health stays at
  // 64 until MedicDone lowers it.
  EXPECT_EQ(HeavyTorso01_MedicApproach(T(), &side), &HeavyTorso01_Walk);
  EXPECT_FLOAT_EQ(side.y, -1.0f);  // behind it outside the fight
  EXPECT_EQ(Hit(1, other, 100.0f), 1);
  EXPECT_FLOAT_EQ(S()->health, 64.0f);
  HeavyTorso01_MedicDone(T());
  S()->headSocket = 3;
  EXPECT_EQ(HeavyTorso01_MedicApproach(T(), &side), nullptr);  // a torso given up takes no medic

  EXPECT_EQ(Hit(11, other, 100.0f), 3);  // a killing kind 11 removes it without debris
  EXPECT_FALSE(T()->flags & MOBY_FLAG_ACTIVE);
  // The preceding hit deactivated the torso, so it has to be placed, reset and initialised again
  // before the next destroying kind can be tried.
  MobyTestWorld::Place(T(), 0x600);
  Reset();
  ASSERT_EQ(HeavyTorso01_Init(T()), 1);
  EXPECT_EQ(Hit(10, other, 0.0f), 3);
  EXPECT_FALSE(T()->flags & MOBY_FLAG_ACTIVE);
}

TEST_F(Torso, DetectionWaitsForInteractionUnlessTheHeroIsInTheAutoDetectArea) {
  P()->waitForInteraction = 1;
  P()->autoDetectArea = Link<TriggerLink>(autoArea_);
  ASSERT_EQ(HeavyTorso01_Init(T()), 1);
  // Distance 5 is inside both the detect box and the alert radius of 10, so only the wait for
  // interaction holds detection back. An engaged controller ends that wait.
  lotest::PlaceHero(5, 0, 0);
  EXPECT_EQ(HeavyTorso01_IsHeroDetected(T()), 0);
  EnemyController_State(ctl_)->engaged = 1;
  EXPECT_EQ(HeavyTorso01_IsHeroDetected(T()), 1);
  lotest::PlaceHero(15, 0, 0);  // inside detect, beyond the alert radius
  EXPECT_EQ(HeavyTorso01_IsHeroDetected(T()), 0);
  // With the controller no longer engaged and the hero 50 units away, the auto-detect area alone
  // has to give the result.
  EnemyController_State(ctl_)->engaged = 0;
  lotest::PlaceHero(50, 0, 0);  // far outside detect, in the auto-detect area
  EXPECT_EQ(HeavyTorso01_IsHeroDetected(T()), 1);
}

TEST_F(Torso, FiresAFifthOfASecondIntoTheRaiseAndCoolsDownForOneAndAHalfSeconds) {
  PAR_Shutdown();  // no particle memory: a spawn leaves only its class behind
  ASSERT_EQ(HeavyTorso01_Init(T()), 1);
  lotest::PlaceHero(5, 0, 0);
  Moby* rocket = &rocketType_->instances[0];
  MobyTestWorld::Place(rocket, 0x650);  // no free rocket: the launcher waits, raised
  // The first call only starts the raise; time is counted by the calls after it.
  HeavyTorso01_FireCycle(T());
  ASSERT_EQ(S()->firePhase, 1);
  // Ten calls take a third of a second, well past the 0.2 s firing point, so staying in phase 1
  // shows that the launcher is waiting for a rocket.
  for (int i = 0; i < 10; ++i) HeavyTorso01_FireCycle(T());
  EXPECT_EQ(S()->firePhase, 1);
  // Clearing the flags makes the only rocket instance available to spawn again.
  rocket->flags = 0;
  // The raise is already past its firing point, so it is wound back to 0 for the count of six
  // calls to start from the beginning.
  S()->launcherTime = 0.0f;
  int frames = 0;
  while (S()->firePhase == 1 && frames < 30) {
    HeavyTorso01_FireCycle(T());
    ++frames;
  }
  EXPECT_EQ(frames, 6);  // 0.2 s
  EXPECT_TRUE(rocket->flags & MOBY_FLAG_ACTIVE);
  EXPECT_EQ(static_cast<TorsoRocketPvars*>(rocket->pvars)->pParent, T());
  ASSERT_EQ(PAR_ClassCount(), 1) << "the muzzle glow was asked for";
  EXPECT_EQ(PAR_GetClass(0)->desc.draw, FX_DrawGlowParticles);
  while (S()->firePhase == 2) HeavyTorso01_FireCycle(T());
  ASSERT_EQ(S()->firePhase, 3);
  EXPECT_FLOAT_EQ(S()->coolDown, 1.5f);
  frames = 0;
  // The limit of 100 turns a launcher that never recovers into a failed count instead of an
  // endless loop.
  while (S()->firePhase == 3 && frames < 100) {
    HeavyTorso01_FireCycle(T());
    ++frames;
  }
  EXPECT_EQ(frames, 46);  // below 0 after 1.5 s
}

}  // namespace
