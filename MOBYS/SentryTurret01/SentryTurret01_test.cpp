// test-labels: enemies
#include "MOBYS/SentryTurret01/SentryTurret01.h"

#include <gtest/gtest.h>

#include "EFFECTS/fx_test_support.h"
#include "EFFECTS/streaks.h"

#include <cstring>

#include "CORE/gamestate_fixture.h"
#include "CORE/level_backup.h"
#include "EFFECTS/MobyGlow.h"
#include "MOBYS/EnemyController/EnemyController.h"
#include "MOBYS/levelobject_test_world.h"
#include "SHARED/error_capture.h"

namespace {

int32_t OtherInit(Moby*) { return 1; }
void OtherDestroy(Moby*) {}
// A class that is not an enemy controller, used to show that Init refuses a link to the wrong kind
// of moby.
const MobyClass kOtherClass = {"Other", OtherInit, OtherDestroy};

// Calls the turret's functions directly in a small world where it has no mixer. Animations then
// count as finished at once, so WAKE lasts a single update and the update itself does the breaking
// up.
class Turret : public FreshGameState {
 protected:
  Turret() : world_(3, 4, sizeof(EnemyControllerState), 1024) {
    ctlType_ = world_.AddType(&EnemyController_Class, 1);
    turretType_ = world_.AddType(&SentryTurret01_Class, 2, MOBY_KIND_ENEMY);
    otherType_ = world_.AddType(&kOtherClass, 1);
    detect_ = world_.AddData<TriggerVolume>();
    lotest::MakeBox(detect_, {0, 0, 0}, {10, 5, 10});
    world_.Install();
    ctl_ = &ctlType_->instances[0];
    lotest::CreateController(ctl_, 0xC0);
    MobyTestWorld::Place(T(), 0x800);
    MobyTestWorld::Place(&otherType_->instances[0], 0x801);
    Reset();
    // Far outside the detect box; a test that needs the hero inside moves him to the origin.
    lotest::PlaceHero(100, 0, 100);
  }
  Moby* T() { return &turretType_->instances[0]; }
  SentryTurret01Pvars* P() { return static_cast<SentryTurret01Pvars*>(T()->pvars); }
  SentryTurret01State* S() { return static_cast<SentryTurret01State*>(T()->privateData); }
  // Gives the link as an offset into the world's data, the form it has before Init turns it into a
  // pointer.
  template <class L>
  L Link(const void* p) { return reinterpret_cast<L>(uintptr_t(world_.OffsetOf(p))); }
  // Has to come before every new Init, since Init replaces the offsets in the pvars with resolved
  // pointers.
  void Reset() {
    std::memset(P(), 0, sizeof *P());
    P()->enemyController = Link<MobyLink>(ctl_);
    P()->detect = Link<TriggerLink>(detect_);
    T()->state = SENTRY_TURRET01_RESET;
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) SentryTurret01_Update(T(), 1.0f / 30.0f);
  }
  int32_t Hit(int32_t kind, float amount) {
    return SentryTurret01_Damage(T(), kind, 1, nullptr, nullptr, &otherType_->instances[0], amount);
  }
  EnemyControllerState* C() { return EnemyController_State(ctl_); }

  MobyTestWorld world_;
  MobyType *ctlType_, *turretType_, *otherType_;
  TriggerVolume* detect_;
  Moby* ctl_;
  lotest::StubAnswers stubs_;
};

TEST_F(Turret, InitRefusesWithoutAnEnemyControllerOrDetectArea) {
  struct Case {
    int controller;  // 0 none, 1 the controller, 2 a moby of another class
    bool detect;
    const char* text;
  } cases[] = {
      {0, true, "SecurityTurret01 \"<0x00000800>\" has no enemy controller, and cannot be created."},
      {2, true, "SecurityTurret01 \"<0x00000800>\" has no enemy controller, and cannot be created."},
      {1, false, "SecurityTurret01 \"<0x00000800>\" has no detect area, and cannot be created."},
  };
  // The wrong-class case must give the same message as the empty link, because resolving it yields
  // no controller either.
  for (const Case& c : cases) {
    Reset();
    P()->enemyController = c.controller == 0 ? nullptr : c.controller == 1 ? Link<MobyLink>(ctl_)
                                                                             : Link<MobyLink>(&otherType_->instances[0]);
    if (!c.detect) P()->detect = nullptr;
    ErrCapture reports;
    EXPECT_EQ(SentryTurret01_Init(T()), 0);
    EXPECT_EQ(reports.Text(0), c.text);
  }
}

TEST_F(Turret, SleepsAfterItsFirstUpdateAndWakesIntoItsController) {
  ASSERT_EQ(SentryTurret01_Init(T()), 1);
  EXPECT_EQ(S()->slot, ENEMYCTL_NO_SLOT);  // it joins only when it wakes
  // This update also sets the health, without which the freeze further down would not act.
  Frames(1);
  EXPECT_EQ(T()->state, SENTRY_TURRET01_DORMANT);
  EXPECT_TRUE(T()->flags & 0x400);
  EXPECT_TRUE(T()->flags & MOBY_FLAG_NO_ANIMATION);
  EXPECT_FLOAT_EQ(T()->unk70, 32.0f);
  EXPECT_EQ(Hit(1, 100.0f), 1);  // asleep: no hit
  EXPECT_FLOAT_EQ(T()->unk70, 32.0f);
  // The return value is still 1 because the sleeping turret loses no health; the flag is the sign
  // that the freeze took hold.
  EXPECT_EQ(Hit(6, 0.0f), 1);  // but a freeze still acts
  EXPECT_TRUE(T()->flags & MOBY_FLAG_OWNER_UPDATES);
  EXPECT_EQ(Hit(7, 0.0f), 1);
  // RESET had set this flag to hold the sleeping pose, and the unfreeze clears it even though the
  // turret stays asleep.
  EXPECT_FALSE(T()->flags & MOBY_FLAG_NO_ANIMATION);
  Frames(1);
  SentryTurret01_WaveStart(T());
  EXPECT_EQ(T()->state, SENTRY_TURRET01_WAKE);
  EXPECT_EQ(S()->slot, 0);
  const EnemyControllerMember& m = C()->members[0];
  EXPECT_EQ(m.moby, T());
  // The two radii are the 1.0 and 1.5 that SwitchState passes when the turret joins.
  EXPECT_FLOAT_EQ(m.attackRadius, 1.0f);
  EXPECT_FLOAT_EQ(m.idleRadius, 1.5f);
  EXPECT_TRUE(m.flags & ENEMYCTL_NOT_PUSHED);
  EXPECT_FALSE(T()->flags & 0x400);
  SentryTurret01_WaveStart(T());  // awake: nothing
  EXPECT_EQ(T()->state, SENTRY_TURRET01_WAKE);
}

TEST_F(Turret, WithoutHeadOrWaveItSleepsAfterExactly90UpdatesOutsideAndKeepsItsSlot) {
  ASSERT_EQ(SentryTurret01_Init(T()), 1);
  Frames(1);
  SentryTurret01_WaveStart(T());
  // One update leaves WAKE and, with the hero outside, already counts 1 towards sleep. The frames
  // with the hero inside then bring the count back to 0.
  Frames(1);
  ASSERT_EQ(T()->state, SENTRY_TURRET01_FIRE);
  lotest::PlaceHero(0, 0, 0);
  Frames(50);
  EXPECT_EQ(S()->framesOutside, 0);
  lotest::PlaceHero(100, 0, 100);
  // The count reaches 89 here, one short of the limit, and the next update makes it 90. FIRE and
  // IDLE both count, so the change between them on the way does not disturb it.
  Frames(89);
  EXPECT_NE(T()->state, SENTRY_TURRET01_RESET);
  Frames(1);
  EXPECT_EQ(T()->state, SENTRY_TURRET01_RESET);
  EXPECT_EQ(S()->alarm, nullptr);
  Frames(1);
  EXPECT_EQ(T()->state, SENTRY_TURRET01_DORMANT);
  SentryTurret01_WaveStart(T());
  // Going to sleep takes the turret out of the grid but not out of its controller.
  EXPECT_EQ(S()->slot, 0);  // the same slot again
  // A turret with a wave never goes back to sleep.
  P()->enemyWave = Link<MobyLink>(ctl_);
  // More than twice the sleep limit with the hero outside. Update only tests whether enemyWave is
  // set, so any link will do here.
  Frames(200);
  EXPECT_NE(T()->state, SENTRY_TURRET01_RESET);
  EXPECT_NE(T()->state, SENTRY_TURRET01_DORMANT);
}

TEST_F(Turret, DiesAtExactlyZeroAndBreaksUp) {
  ASSERT_EQ(SentryTurret01_Init(T()), 1);
  Frames(1);
  SentryTurret01_WaveStart(T());
  GLOW_ResetAll();
  // Leaves 32 - 31 = 1 health, so that the next hit lands on exactly 0.
  EXPECT_EQ(Hit(1, 31.0f), 2);
  EXPECT_EQ(GLOW_HasEntry(T()), 1) << "a hit that does not kill starts a red glow ramp";
  EXPECT_EQ(Hit(1, 1.0f), 3);  // exactly 0
  EXPECT_EQ(T()->state, SENTRY_TURRET01_DESTROYED);
  Frames(1);  // no pose: the update breaks it up
  EXPECT_FALSE(T()->flags & MOBY_FLAG_ACTIVE);
  // Destroying the moby also gives up its controller slot.
  EXPECT_EQ(C()->members[0].moby, nullptr);
}

TEST_F(Turret, DestroyedAsleepItLeavesTheControllerAlone) {
  ASSERT_EQ(SentryTurret01_Init(T()), 1);
  Frames(1);
  EnemyControllerMember before[ENEMYCTL_SLOTS];
  std::memcpy(before, C()->members, sizeof before);
  // Kind 10 destroys at once, before the check that protects a sleeping turret.
  EXPECT_EQ(Hit(10, 0.0f), 3);
  EXPECT_FALSE(T()->flags & MOBY_FLAG_ACTIVE);
  // The slot is still ENEMYCTL_NO_SLOT, so Destroy must not touch any member; comparing the whole
  // table would show a wrong removal in any slot.
  EXPECT_EQ(std::memcmp(before, C()->members, sizeof before), 0);
}

TEST_F(Turret, AShieldedTurretTakesNoHitsAndTheMedicLeavesItLinked) {
  ASSERT_EQ(SentryTurret01_Init(T()), 1);
  Frames(1);
  SentryTurret01_WaveStart(T());
  VEC2 side;
  EXPECT_EQ(SentryTurret01_MedicApproach(T(), &side), &SentryTurret01_MedicParams);
  // The side is the negated row 0 of the turret's matrix, here (1, 0, 0).
  EXPECT_FLOAT_EQ(side.x, -1.0f);
  EXPECT_EQ(Hit(1, 100.0f), 1);
  SentryTurret01_MedicDone(T());
  // Returning 2 shows both that hits count again and that the hit of 100 took nothing away.
  EXPECT_EQ(Hit(1, 1.0f), 2);
}

TEST_F(Turret, WithoutAHeadModelItFiresOnAfterAWarning) {
  ASSERT_EQ(SentryTurret01_Init(T()), 1);
  Frames(1);
  SentryTurret01_WaveStart(T());
  ErrCapture reports;
  // This world has no GenericTieForm type, so the head cannot be spawned. The state must end as
  // FIRE, which depends on SwitchState returning before it stores HEAD_MOUNT.
  SentryTurret01_HeadMounted(T());
  EXPECT_EQ(reports.Text(0), "Failed to create head for sentry turret!");
  EXPECT_EQ(T()->state, SENTRY_TURRET01_FIRE);
  EXPECT_EQ(S()->hasHead, 0);
}

TEST_F(Turret, TheVentCountsInTheHealthFloatAndFreesOnlyTheGlowSpritesStillAlive) {
  fxtest::ParticleMemory();
  // Counts the glow sprites that still exist, independently of the pointers kept in the turret's
  // state.
  auto glowRecords = [] { return fxtest::Live<FX_BeamPrimitive>(FX_DrawBeams).size(); };
  ASSERT_EQ(SentryTurret01_Init(T()), 1);
  Frames(1);
  SentryTurret01_WaveStart(T());
  S()->hasHead = 1;
  SentryTurret01_SwitchState(T(), SENTRY_TURRET01_VENT);
  EXPECT_FLOAT_EQ(T()->unk70, 0.0f);
  EXPECT_TRUE(T()->flags & MOBY_FLAG_NO_ANIMATION);
  for (Sprite* s : S()->glow) EXPECT_NE(s, nullptr);
  EXPECT_EQ(glowRecords(), 4u) << "two glow sprites at each muzzle";
  // Imitates a sprite that ended by itself. FreeGlow has to skip the empty slot, as freeing the
  // sprite twice would be an error.
  PAR_Free(S()->glow[1]);  // this one was ended elsewhere and its slot cleared
  S()->glow[1] = nullptr;
  Frames(10);
  EXPECT_NEAR(T()->unk70, 10.0f / 30.0f, 1e-5f);
  // Ten updates have counted 10/30, about 0.333, and taking 0.5 from that falls below 0.
  EXPECT_EQ(Hit(1, 0.5f), 3);  // a hit larger than the vent time so far destroys it
  // A second turret's vent ends on its own after GS_AssistDelayScale seconds.
  MobyTestWorld::Place(T(), 0x800);
  // The same moby is placed and set up again to stand for a second turret; Init clears the state
  // left by the first.
  Reset();
  PAR_ResetAll();
  ASSERT_EQ(SentryTurret01_Init(T()), 1);
  Frames(1);
  SentryTurret01_WaveStart(T());
  SentryTurret01_SwitchState(T(), SENTRY_TURRET01_VENT);
  PAR_Free(S()->glow[1]);
  S()->glow[1] = nullptr;
  // 28/30 is about 0.933, still short of the delay, and three more updates reach 31/30, about
  // 1.033. The margin on both sides absorbs rounding in the sum.
  Frames(28);
  EXPECT_EQ(T()->state, SENTRY_TURRET01_VENT);
  EXPECT_EQ(glowRecords(), 3u);
  Frames(3);
  EXPECT_EQ(T()->state, SENTRY_TURRET01_FIRE);
  EXPECT_FALSE(T()->flags & MOBY_FLAG_NO_ANIMATION);
  EXPECT_EQ(glowRecords(), 0u) << "the three still alive were freed";
  for (Sprite* s : S()->glow) EXPECT_EQ(s, nullptr);
  PAR_Shutdown();
}

}  // namespace
