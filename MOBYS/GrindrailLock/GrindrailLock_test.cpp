// test-labels: grindrail levelobjects
// The grind-rail lock: its refusals, the prompt, a whole ride with a scripted hero (entering,
// riding, leaving with the fade and the solved flag), the group it clears, and the door's question.
#include <gtest/gtest.h>

#include "CORE/Player/grind.h"
#include "CORE/Player/weapon.h"
#include "CORE/gamestate_accessors.h"
#include "CORE/gamestate_block.h"
#include "ENGINE/controller.h"
#include "HUD/dialog.h"
#include "HUD/widgets.h"
#include "MOBYS/GrindrailController/grindrail_test_world.h"
#include "MOBYS/levelobject_test_world.h"
#include "SHARED/error_capture.h"

namespace {

// The fixture holds one lock with id 3, its two areas and a start matrix, and plays the hero by
// writing to the global heroObject. Tests call Load or Init first, then Enter to reach the riding
// state.
class LockTest : public ::testing::Test {
 protected:
  LockTest() {
    // A zeroed block has no solved bits, so the lock loads as locked.
    std::memset(&block_, 0, sizeof block_);
    GS_Attach(&block_, 0);
    prompt_ = w_.mobys().AddData<TriggerVolume>();
    end_ = w_.mobys().AddData<TriggerVolume>();
    // The two boxes lie well apart, and the hero starts at (50, 0, 50), outside both, so nothing
    // happens until a test moves it.
    lotest::MakeBox(prompt_, {0, 1, -3}, {1, 1, 1});
    lotest::MakeBox(end_, {20, 1, 0}, {1, 1, 1});
    MobyTestWorld::Place(w_.Lock(), 0x400, 0, 0, 0);
    MobyTestWorld::Place(w_.Plain(1), 0x901, 10, 0, 0);  // the start matrix
    GrindrailLockPvars* p = Pv();
    p->promptArea = w_.Link<TriggerLink>(prompt_);
    p->endArea = w_.Link<TriggerLink>(end_);
    p->matrixMoby = w_.Link<MobyLink>(w_.Plain(1));
    p->lockID = 3;
    lotest::PlaceHero(50, 0, 50);
    heroObject.state = 0;
    // Meets the flag test in Idle, so a press is accepted without free control.
    heroObject.flags = 0x2;
    heroObject.playerSlot = -1;
    // Differs from the maximum, so that both the refill and the later return to 40 can be seen.
    heroObject.health = 40;
    heroObject.maxHealth = 100;
    CONTROLLER_SetEnabledMask(2);
  }
  // The block is a member of the fixture, so the game state must let go of it before it is
  // destroyed.
  ~LockTest() override { GS_Attach(nullptr, 1); }
  GrindrailLockPvars* Pv() { return static_cast<GrindrailLockPvars*>(w_.Lock()->pvars); }
  GrindrailLockState* S() { return GrindrailLock_State(w_.Lock()); }
  // Any report during the load fails the test, so a broken setup shows up here and not in a later
  // check.
  void Load() {
    ErrCapture err;
    MOBY_InitMobys();
    for (size_t i = 0; i < err.size(); ++i) ADD_FAILURE() << err.Text(i);
  }
  // The lock ignores the time step, so n is simply a number of frames.
  void Update(int n = 1) {
    for (int i = 0; i < n; ++i) GrindrailLock_Update(w_.Lock(), 1.0f / 30);
  }
  void Own(bool yes) { WEAPON_SetOwned(GRINDLOCK_WEAPON, yes ? 1 : 0, heroObject.playerSlot, 0); }
  // Into the lock with TRIANGLE from the prompt area, the hero's code taking it into its lock.
  void Enter() {
    // The lock must be initialised and idle. A failed ASSERT here leaves Enter alone, not the
    // calling test.
    Own(true);
    lotest::PlaceHero(0, 1, -3);
    CONTROLLER_SetPressed(2, GRINDLOCK_BUTTON);
    Update();
    ASSERT_EQ(S()->state, GRINDLOCK_ENTERING);
    heroObject.state = 76;  // the beam has carried the hero in
    // Stands in for the hero's own update, which doesn't run here; the state and the finished beam
    // together let Entering see the hero inside.
    GRIND_LockBeam()->lockProgress = 1.0f;
    Update();
    ASSERT_EQ(S()->state, GRINDLOCK_RIDING);
  }
  grindtest::World w_;
  GameStateBlock block_;
  TriggerVolume *prompt_, *end_;
  lotest::StubAnswers stubs_;
};

// Each case spoils one field, and Init stops at the first failure, so exactly one report is
// expected. Ids 0 and 12 lie just outside the accepted range of 1 to 11.
TEST_F(LockTest, RefusesBadLocksWithTheirFatalReports) {
  const struct {
    const char* what;
    void (*spoil)(GrindrailLockPvars*);
    const char* text;
  } cases[] = {
      {"id 0", [](GrindrailLockPvars* p) { p->lockID = 0; }, "Grind rail lock <0x00000400> has an invalid ID of 0"},
      {"id 12", [](GrindrailLockPvars* p) { p->lockID = 12; }, "Grind rail lock <0x00000400> has an invalid ID of 12"},
      {"no prompt", [](GrindrailLockPvars* p) { p->promptArea = nullptr; },
       "Grind rail lock <0x00000400> doesn't have a prompt area"},
      {"no end", [](GrindrailLockPvars* p) { p->endArea = nullptr; }, "Grind rail lock <0x00000400> doesn't have a end area"},
      {"no start", [](GrindrailLockPvars* p) { p->matrixMoby = nullptr; },
       "Grind rail lock <0x00000400> doesn't have a start matrix"},
  };
  // Kept because Init rewrites the pvars; each case starts again from this copy.
  const GrindrailLockPvars good = *Pv();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    *Pv() = good;
    c.spoil(Pv());
    ErrCapture err;
    EXPECT_EQ(GrindrailLock_Init(w_.Lock()), 0);
    ASSERT_EQ(err.size(), 1u);
    EXPECT_EQ(err.Severity(0), 2);
    EXPECT_EQ(err.Text(0), c.text);
  }
  *Pv() = good;
  Pv()->lockID = 11;
  EXPECT_EQ(GrindrailLock_Init(w_.Lock()), 1);
  EXPECT_EQ(Pv()->lockID, 10u) << "lock 11 is bit 10";
}

TEST_F(LockTest, TheLevelLoadReadsTheSolvedBitAndTheFirstUpdateMarksTheLock) {
  // The second load needs the original id 3, as the first one turns it into 2.
  const GrindrailLockPvars good = *Pv();
  GS_SetFlagBit16(GRINDLOCK_FLAG, 1, 2);  // lock 3 solved before
  Load();
  EXPECT_EQ(S()->locked, 0);
  EXPECT_FALSE(GrindrailLock_IsLocked(w_.Lock()));
  // Loading leaves the moby state at 0; the first Update sets it to 1.
  EXPECT_EQ(w_.Lock()->state, 0);
  Update();
  EXPECT_EQ(w_.Lock()->state, 1);
  EXPECT_TRUE(GrindrailLock_IsLocked(w_.Plain(1))) << "a moby that is no lock counts as locked";
  // Loaded again with the bit clear: locked.
  GS_SetFlagBit16(GRINDLOCK_FLAG, 0, 2);
  // Clearing the flags and placing the lock again prepares it for a second initialisation in the
  // same world.
  w_.Lock()->flags = 0;
  MobyTestWorld::Place(w_.Lock(), 0x400);
  *Pv() = good;
  Load();
  EXPECT_TRUE(GrindrailLock_IsLocked(w_.Lock()));
}

TEST_F(LockTest, ThePromptEveryFrameAndTriangleOnlyWithTheShrinkRay) {
  Load();
  Update();
  lotest::PlaceHero(0, 1, -3);
  Own(false);
  for (int i = 0; i < 3; ++i) {
    // Zeroed before each frame, so a timer of 2 must come from this frame's call.
    HUD_DialogSetTimer(0);
    CONTROLLER_SetPressed(2, GRINDLOCK_BUTTON);
    Update();
    EXPECT_EQ(HUD_DialogTimer(), 2) << "the dialog shown this frame";
    EXPECT_EQ(S()->state, GRINDLOCK_IDLE) << "TRIANGLE does nothing without the shrink ray";
  }
  Own(true);
  CONTROLLER_SetPressed(2, 0);
  HUD_ResetPopup(1);
  Update();
  EXPECT_EQ(HUD_WidgetsView().popupCountdown, 2);
  EXPECT_EQ(S()->state, GRINDLOCK_IDLE) << "no press";
  // 0x1000 and 0x4000 are pressed together; the second must survive the entry.
  CONTROLLER_SetPressed(2, GRINDLOCK_BUTTON | 0x4000);
  Update();
  EXPECT_EQ(S()->state, GRINDLOCK_ENTERING);
  EXPECT_EQ(CONTROLLER_GetLatchEdges(2), 0x4000u) << "TRIANGLE consumed, the rest kept";
  EXPECT_EQ(heroObject.state, 75) << "the hero shrinks into the lock";
  // Out of the lock states and not in the lock: the entry is abandoned.
  heroObject.state = 75;
  // State 75 still belongs to the entry, so the lock waits; state 0 below makes it give up.
  Update();
  EXPECT_EQ(S()->state, GRINDLOCK_ENTERING);
  heroObject.state = 0;
  Update();
  EXPECT_EQ(S()->state, GRINDLOCK_IDLE);
}

TEST_F(LockTest, ARideFillsTheHealthAndTheExitRestoresItAndSolvesTheLock) {
  Load();
  Update();
  Enter();
  EXPECT_EQ(heroObject.health, 100);
  EXPECT_EQ(S()->heroHealth, 40);
  EXPECT_EQ(heroObject.requestedState, 0) << "released onto the lock rail";
  EXPECT_TRUE(GRIND_PiecesLive());
  EXPECT_EQ(GRIND_LockState()->lockCameraPlaced, 1);
  // Lowered so that the return to 40 can't be confused with keeping the current health or the
  // refill to 100.
  heroObject.health = 10;  // the bombs and gates hurt
  Update(5);
  lotest::PlaceHero(20, 1, 0);
  // This update notices the end area and also makes the first countdown step, from 30 to 29.
  Update();
  EXPECT_EQ(S()->state, GRINDLOCK_LEAVING);
  EXPECT_TRUE(GRIND_CameraFrozen());
  EXPECT_EQ(CONTROLLER_GetEnabledMask(), 0u);
  EXPECT_FLOAT_EQ(S()->exitTimer, 29);
  // Brings the timer to 0, but the hero is still inside, because zero is tested before the
  // decrement; the next update returns it.
  Update(29);
  EXPECT_EQ(S()->state, GRINDLOCK_LEAVING);
  EXPECT_NE(heroObject.state, 77);
  Update();
  EXPECT_EQ(S()->state, GRINDLOCK_IDLE);
  EXPECT_EQ(heroObject.state, 77) << "the beam carries the hero out";
  EXPECT_FALSE(GRIND_PiecesLive());
  EXPECT_EQ(heroObject.health, 40);
  EXPECT_EQ(S()->locked, 0);
  EXPECT_EQ(GS_GetFlagBit16(GRINDLOCK_FLAG, 2) != 0, true);
  EXPECT_EQ(CONTROLLER_GetEnabledMask(), 2u);
}

TEST_F(LockTest, AFirstUpdateFindingARideUnderWayReturnsTheHero) {
  Load();
  // Set before any Update, while the moby state is still 0, as if the lock had been started again
  // in the middle of a ride.
  S()->state = GRINDLOCK_RIDING;
  S()->heroHealth = 33;
  Update();
  EXPECT_EQ(heroObject.state, 77);
  EXPECT_EQ(heroObject.health, 33);
  EXPECT_EQ(S()->state, GRINDLOCK_IDLE);
}

// The limit is the smallest of state 200, count 2 and the cap of 8, so two members go and the
// third entry stays.
TEST_F(LockTest, TheGroupLosesAtMostTheMembersItLists) {
  for (int i = 0; i < 4; ++i) MobyTestWorld::Place(w_.Plain(i), 0x900 + i);
  Moby* g = w_.Group();
  MobyTestWorld::Place(g, 0x500);
  auto* gp = static_cast<MobyGroupPvars*>(g->pvars);
  gp->mobysToCheck[0] = w_.Plain(2);
  gp->mobysToCheck[1] = w_.Plain(3);
  gp->mobysToCheck[2] = w_.Plain(0);  // beyond its count: not a member
  gp->count = 2;
  g->state = 200;  // far more than it lists
  Pv()->destroyMobys = w_.Link<MobyLink>(g);
  ErrCapture quiet;
  ASSERT_EQ(GrindrailLock_Init(w_.Lock()), 1);
  // Marks the first update as done, so Enter starts directly from the idle state.
  w_.Lock()->state = 1;
  Enter();
  EXPECT_NE(w_.Plain(2)->flags & 0x6, 0u) << "destroyed";
  EXPECT_NE(w_.Plain(3)->flags & 0x6, 0u);
  EXPECT_EQ(w_.Plain(0)->flags & 0x6, 0u) << "a pointer beyond the group's count is left alone";
  // A link to a moby of another type destroys nothing.
  Pv()->destroyMobys = w_.Link<MobyLink>(w_.Plain(1));
  *Pv() = GrindrailLockPvars{w_.Link<TriggerLink>(prompt_), w_.Link<TriggerLink>(end_), w_.Link<MobyLink>(w_.Plain(1)),
                             3, w_.Link<MobyLink>(w_.Plain(1)), {}};
  ASSERT_EQ(GrindrailLock_Init(w_.Lock()), 1);
  // Init clears a link to a moby that isn't a group, so no group record is read from it later.
  EXPECT_EQ(Pv()->destroyMobys, nullptr);
}

}  // namespace
