// test-labels: level6
// The script of level 6: the controller's weapons and countdown, the end of the level and the
// boss fight's head spawner (against a test turret and a test head).
#include <gtest/gtest.h>

#include <algorithm>

#include "CORE/Player/weapon_test_fixture.h"
#include "CORE/challenges.h"
#include "CORE/defer.h"
#include "CORE/game_state.h"
#include "CORE/gamestate_accessors.h"
#include "CORE/gamestate_block.h"
#include "CORE/level_backup.h"
#include "ENGINE/video.h"
#include "HUD/hud.h"
#include "MOBYS/ContinuePoint/ContinuePoint.h"
#include "MOBYS/HutDoor/HutDoor.h"
#include "MOBYS/Lvl06Controller/Lvl06Controller.h"
#include "MOBYS/Lvl06Door/Lvl06Door.h"
#include "MOBYS/Lvl06EndLevel/Lvl06EndLevel.h"
#include "MOBYS/Lvl06HeadSpawner/Lvl06HeadSpawner.h"
#include "MOBYS/TMRobotHeadC/TMRobotHeadC.h"
#include "MOBYS/levelobject_test_world.h"
#include "SHARED/BOG/bog.h"

namespace {

using weapontest::g_calls;
// Equals the fixed step the controller takes per update, so a test can set a timer to the wanted
// value plus kDt and land on it after one update.
constexpr float kDt = 1.0f / 30;
void Nothing(Moby*) {}
// The tests take 1 from an init function as created and 0 as refused.
int32_t Created(Moby*) { return 1; }
void Still(Moby*, float) {}
// Stand-ins for the classes the script links to that are not under test here.
const MobyClass kPlain = {"Plain", Created, Nothing, Still};

struct Path1 {
  BogCurve curve;
  VEC4 points[1];
};

// Builds one small world with the types the level 6 scripts link to. The tests place instances in
// it, write links as offsets, run the real Init and Update functions by hand and read the results
// from the mobys, the game state and the captured errors.
class Script : public weapontest::Weapons {
 protected:
  Script() : world_(10, 40, 400, 4096) {
    controllers_ = world_.AddType(&Lvl06Controller_Class, 1);
    doors_ = world_.AddType(&Lvl06Door_Class, 1);
    points_ = world_.AddType(&ContinuePoint_Class, 1);
    plain_ = world_.AddType(&kPlain, 4);
    enemyControllers_ = world_.AddType(&EnemyController_Class, 4);
    ends_ = world_.AddType(&Lvl06EndLevel_Class, 1);
    hutDoors_ = world_.AddType(&HutDoor_Class, 1);
    spawners_ = world_.AddType(&Lvl06HeadSpawner_Class, 1);
    turrets_ = world_.AddType(&kPlain, 1);
    // This type shares kPlain with plain_ and differs by its name, which is how the spawner tests
    // can offer it one accepted turret and one refused one.
    turrets_->name = SIG_CalcCaseInsensitiveSignature("Lvl06MedicTurret");
    heads_ = world_.AddType(&TMRobotHeadC_Class, 10);
    heads_->name = LVL06_HEAD_TYPE;
    heads_->defaultState = TMHEADC_INIT_SPAWNER;  // spawned heads wait for the spawner to set them off
    heads_->forms[0].name = LVL06_HEAD_FORM;
    // Lvl06Door_Init looks the form's name up in Lvl06Door_Table and refuses a door whose form is
    // not there, so the test door borrows the first entry's name.
    doors_->forms[0].name = Lvl06Door_Table[0].form;
    for (TriggerVolume*& v : boxes_) v = world_.AddData<TriggerVolume>();
    lotest::MakeBox(boxes_[0], {0, 0, 40}, {2, 2, 2});   // reactor
    lotest::MakeBox(boxes_[1], {40, 0, 0}, {2, 2, 2});   // end / hut door
    doorPath_ = world_.AddData<Path1>();
    // One path per spawner slot, each with a single point; the spawner tests use that point's w to
    // mark a head that comes from the ceiling.
    for (Path1*& p : headPaths_) {
      p = world_.AddData<Path1>();
      p->curve.points = p->points;
      p->curve.pointCount = 1;
    }
    world_.Install();
  }
  // Clears what lives outside the fixture and would leak from one test to the next. A reactor mark
  // left set, for example, would start the countdown in a later test on the first waiting update,
  // and a leftover deferred call would run with that test's own.
  void SetUp() override {
    Weapons::SetUp();
    VID_PlayerReset();
    Lvl06Controller_ModuleReset();
    GAME_StateModuleReset();
    ContinuePoint_ResetCurrent();
    DEFER_Clear(&HUD_EarlyDrawCalls);
    heroObject = Player{};
    // Far from both trigger boxes, so nothing fires until a test moves the hero.
    lotest::PlaceHero(100, 0, 100);
  }
  // Gives a link field the object's offset in the world, the form in which level data holds it
  // before Init turns it into a pointer. A link that has been through Init therefore has to be
  // written again before the next Init.
  template <class T>
  T Link(const void* p) { return reinterpret_cast<T>(uintptr_t(world_.OffsetOf(p))); }
  int Count(const std::string& call) const { return int(std::count(g_calls.begin(), g_calls.end(), call)); }
  // The letter of the level movie asked for (-1: none); the request then ends as the player ends
  // a movie: idle again, and the done callback run with the request's data.
  static int32_t PlayRequestedMovie() {
    const VID_PlayerState* p = VID_GetPlayerState();
    if (!p->requested) return -1;
    const int32_t letter = p->letterIndex;
    EXPECT_EQ(p->level, 6);
    // The callback and its data are copied out first, because p points at the player state that
    // the reset clears. The reset comes before the call, so a callback that asks for another movie
    // keeps its request.
    const VID_Callback done = p->done;
    void* data = p->data;
    VID_PlayerReset();
    if (done) done(data);
    return letter;
  }

  // The level's controller with its four links, created.
  Moby* Controller(int32_t expected = 1) {
    // The door is built and initialised before the controller, whose first update hides it through
    // the grid node in the door's private block.
    Moby* door = &doors_->instances[0];
    MobyTestWorld::Place(door, 0xD00);
    auto* dp = static_cast<Lvl06DoorPvars*>(door->pvars);
    *dp = Lvl06DoorPvars{};
    doorPath_->curve.points = doorPath_->points;
    doorPath_->curve.pointCount = 2;
    dp->path = Link<CurveLink>(doorPath_);
    dp->moveTime = 1;
    // Set on each call, since Lvl06Door_Init replaces the init state with a running one and would
    // read that as its input the next time.
    door->state = L6DOOR_INIT_CLOSED;
    EXPECT_EQ(Lvl06Door_Init(door), 1);
    MobyTestWorld::Place(&points_->instances[0], 0xC01);
    MobyTestWorld::Place(&plain_->instances[0], 0xB01);
    Moby* c = &controllers_->instances[0];
    MobyTestWorld::Place(c, 0xA01);
    // Back to waiting by hand: Lvl06Controller_Init writes the state only when it resumes a
    // countdown, so an instance used before would keep its old one.
    c->state = 0;
    auto* p = static_cast<Lvl06ControllerPvars*>(c->pvars);
    p->reactorTrigger = Link<TriggerLink>(boxes_[0]);
    p->checkPoint = Link<MobyLink>(&points_->instances[0]);
    p->weaponPickup = Link<MobyLink>(&plain_->instances[0]);
    p->reactorDoor = Link<MobyLink>(door);
    EXPECT_EQ(Lvl06Controller_Init(c), expected);
    return c;
  }
  // Makes the given index the saved continue point; without continueValid the index would not
  // count.
  static void SaveContinue(GameStateBlock* b, uint8_t index) {
    b->continueValid = 1;
    b->continueFlag = index;
  }

  MobyTestWorld world_;
  MobyType *controllers_, *doors_, *points_, *plain_, *enemyControllers_, *ends_, *hutDoors_, *spawners_, *turrets_,
      *heads_;
  TriggerVolume* boxes_[2];
  Path1* doorPath_;
  Path1* headPaths_[6];
};

TEST_F(Script, TheFirstUpdateTakesTheWeaponsByTheContinuePointReached) {
  // With 0 reached, weapons 2, 3 and 5 are all withheld. With 2 reached, 2 and 3 are given back
  // and 5 stays withheld. With 3 reached, nothing is taken and the pickup goes.
  struct Case {
    uint8_t reached;
    int32_t owned2, owned3, owned5;
    bool pickupStays;
  } cases[] = {{0, 2, 2, 2, true}, {2, 1, 1, 2, true}, {3, 1, 1, 1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.reached));
    // Every case starts from fresh weapon records, because the case before has changed what is
    // owned.
    for (uint32_t id = 0; id < WEAPON_COUNT; ++id) W(id) = weapontest::Start().records[id];
    W(2).owned = W(3).owned = W(5).owned = 1;
    W(12).owned = W(4).owned = 2;  // already withheld: refilled, but never weapon 12
    W(12).ammo = W(4).ammo = 0;
    GS_SetFlag(LVL06_CONTINUE_FLAG, c.reached, 0xFF);
    // The value 7 is neither of the expected results, so finding 1 and 0 later proves that the
    // update wrote them.
    heroObject.weapon.pending = 7;
    heroObject.weapon.previous = 7;
    Moby* m = Controller();
    Moby* door = &doors_->instances[0];
    EXPECT_TRUE(door->flags & MOBY_FLAG_OWNER_UPDATES);
    Lvl06Controller_Update(m, kDt);
    EXPECT_TRUE(door->flags & MOBY_FLAG_HIDDEN);
    EXPECT_EQ(W(2).owned, c.owned2);
    EXPECT_EQ(W(3).owned, c.owned3);
    EXPECT_EQ(W(5).owned, c.owned5);
    EXPECT_EQ(W(12).ammo, 0);
    // Weapon 4 started withheld with no ammo and is refilled on the way; with 3 reached the weapon
    // loop does not run at all, so nothing is claimed there.
    if (c.reached < 3) { EXPECT_GT(W(4).ammo, 0); }
    // An inactive pickup is the sign that MOBY_DestroyMoby was called on it.
    EXPECT_EQ(bool(plain_->instances[0].flags & MOBY_FLAG_ACTIVE), c.pickupStays);
    if (c.reached == 0) {
      EXPECT_EQ(heroObject.weapon.pending, 1);
      EXPECT_EQ(heroObject.weapon.previous, 0);
    }
    EXPECT_EQ(m->unk46, 1);
    // The next update makes the wrench the last selected; the one after sees it.
    Lvl06Controller_Update(m, kDt);
    EXPECT_EQ(heroObject.weapon.last, 1);
    Lvl06Controller_Update(m, kDt);
    EXPECT_EQ(m->unk46, 2);
  }
}

TEST_F(Script, TheCountdownResumesAtContinuePointsSixAndSevenElseStartsInTheReactor) {
  // Indexes 6 and 7 have a resume time and go straight to the countdown; 5 has none and waits, so
  // its seconds are not compared.
  for (auto [index, state, seconds] : {std::tuple{6, 1, 225.0f}, {7, 1, 165.0f}, {5, 0, 0.0f}}) {
    SCOPED_TRACE(index);
    SaveContinue(block.get(), uint8_t(index));
    // Starts below each saved index, so the raise at the end of the update can be seen.
    GS_SetFlag(LVL06_CONTINUE_FLAG, 1, 0xFF);
    Moby* m = Controller();
    EXPECT_EQ(m->state, state);
    // Read before the update, which would already take 1/30 of a second off.
    if (state) { EXPECT_FLOAT_EQ(m->unk70, seconds); }
    Lvl06Controller_Update(m, kDt);
    EXPECT_EQ(GS_GetFlag(LVL06_CONTINUE_FLAG, 0xFF), index) << "flag 76 raised to the saved index";
  }
  // This is still the instance from the last case, index 5, and so it is waiting when the hero
  // steps into the reactor box.
  Moby* m = &controllers_->instances[0];
  Moby* door = &doors_->instances[0];
  lotest::PlaceHero(0, 0, 40);
  Lvl06Controller_Update(m, kDt);
  EXPECT_EQ(m->state, LVL06CTL_COUNTDOWN);
  // Exactly 245, as the update that arms the countdown does not lower it; the first step comes
  // with the next one.
  EXPECT_FLOAT_EQ(m->unk70, 245.0f);
  EXPECT_TRUE(points_->instances[0].flags & CONTINUEPOINT_REQUEST);
  EXPECT_FALSE(door->flags & MOBY_FLAG_HIDDEN);
  // A restart that resumes nowhere starts the countdown again at once: the mark outlives it.
  block->continueValid = 0;
  // The hero is out of the box again, so the countdown below can come from nothing but the mark.
  lotest::PlaceHero(100, 0, 100);
  m = Controller();
  EXPECT_EQ(m->state, LVL06CTL_WAITING);
  Lvl06Controller_Update(m, kDt);
  EXPECT_EQ(m->state, LVL06CTL_COUNTDOWN);
  EXPECT_FLOAT_EQ(m->unk70, 245.0f);
}

TEST_F(Script, TheTimeoutAsksForTheMovieFromMinusTwoSecondsUnlessTheLevelIsDone) {
  Moby* m = Controller();
  m->state = LVL06CTL_COUNTDOWN;
  // The update takes kDt off and leaves -1.9, still above the limit of -2.0, so the queued check
  // asks for nothing.
  m->unk70 = -1.9f + kDt;
  Lvl06Controller_Update(m, kDt);
  // Update merely queues the check; running the list here does what the HUD's early draw would do
  // in the game.
  DEFER_RunAll(&HUD_EarlyDrawCalls);
  EXPECT_EQ(PlayRequestedMovie(), -1);
  // One step brings this to -2.0, the first value at which the movie is asked for.
  m->unk70 = -2.0f + kDt;
  Lvl06Controller_Update(m, kDt);
  DEFER_RunAll(&HUD_EarlyDrawCalls);
  EXPECT_EQ(PlayRequestedMovie(), 6);
  EXPECT_TRUE(GAME_IsNextState(GAME_STATE_RESTART_LEVEL)) << "the missing movie's callback restarts the level";
  ASSERT_EQ(GS_SetLevelSwitch(6, LVL06_COMPLETE_SWITCH, 1), 1);
  // The timer keeps falling below -2.0, so the switch alone holds the request back this time.
  Lvl06Controller_Update(m, kDt);
  DEFER_RunAll(&HUD_EarlyDrawCalls);
  EXPECT_EQ(PlayRequestedMovie(), -1) << "the level is done";
}

TEST_F(Script, TheControllerRefusesMissingLinksInOrder) {
  Moby* c = &controllers_->instances[0];
  const char* names[] = {"reactorTrigger", "checkPoint", "weaponPickup", "reactorDoor"};
  for (int missing = 0; missing < 4; ++missing) {
    SCOPED_TRACE(names[missing]);
    // A full, successful build comes first, so the one broken link is all that can make the second
    // Init fail. It also turns the links into pointers, hence the four fresh offsets below.
    Controller(1);
    auto* p = static_cast<Lvl06ControllerPvars*>(c->pvars);
    p->reactorTrigger = Link<TriggerLink>(boxes_[0]);
    p->checkPoint = Link<MobyLink>(&points_->instances[0]);
    p->weaponPickup = Link<MobyLink>(&plain_->instances[0]);
    p->reactorDoor = Link<MobyLink>(&doors_->instances[0]);
    if (missing == 0) p->reactorTrigger = nullptr;
    if (missing == 1) p->checkPoint = nullptr;
    if (missing == 2) p->weaponPickup = nullptr;
    // A moby of another type comes out of MOBY_LinkedAs as null and is reported in the same words
    // as an absent door.
    if (missing == 3) p->reactorDoor = Link<MobyLink>(&plain_->instances[1]);  // not a door: missing
    // Made after the setup, so it holds what the Init under test reports and nothing earlier.
    ErrCapture errors;
    EXPECT_EQ(Lvl06Controller_Init(c), 0);
    // Exactly one error shows that Init stops at the first link it misses.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors.Text(0), std::string("No ") + names[missing] + " set for Lvl06Controller");
  }
}

// Adds the end of the level to the world: four enemy controllers, and a hut door and an end
// trigger that share one box, so one hero position serves both.
class EndLevel : public Script {
 protected:
  Moby* End() {
    Moby* hut = &hutDoors_->instances[0];
    MobyTestWorld::Place(hut, 0xE02, 40, 0, 0);
    auto* hp = static_cast<HutDoorPvars*>(hut->pvars);
    *hp = HutDoorPvars{};
    hp->trigger = Link<TriggerLink>(boxes_[1]);
    hp->radius = 0.5f;
    HutDoor_FindParams(hut);
    {
      // Whatever the hut door reports while it is set up is caught here, apart from the errors the
      // tests look at.
      ErrCapture quiet;
      EXPECT_EQ(HutDoor_Init(hut), 1);
    }
    Moby* e = &ends_->instances[0];
    MobyTestWorld::Place(e, 0xE01);
    auto* p = static_cast<Lvl06EndLevelPvars*>(e->pvars);
    *p = Lvl06EndLevelPvars{};
    for (int i = 0; i < 4; ++i) {
      lotest::CreateController(&enemyControllers_->instances[i], 0xC10 + i);
      p->controllers[i] = Link<MobyLink>(&enemyControllers_->instances[i]);
    }
    p->endTrigger = Link<TriggerLink>(boxes_[1]);
    p->sideDoor = Link<MobyLink>(hut);
    // Returned with its links set but not initialised, so a test can spoil one of them first.
    return e;
  }
  Moby hero_{};
};

TEST_F(EndLevel, RefusesMissingOrMistypedLinks) {
  struct Case {
    const char* what;
    int link;  // 0-3 a controller, 4 the trigger, 5 the door
    bool mistype;
    const char* text;
  } cases[] = {
      {"controller 2 of another type", 2, true,
       "Could not create End level moby because it isn't linked to controller #2\n"},
      {"no trigger", 4, false, "End level trigger has no endTrigger."},
      {"a side door of another type", 5, true, "End level trigger has no sideDoor."},
  };
  // End() writes the whole pvars block again, so each case has a single bad link.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Moby* e = End();
    auto* p = static_cast<Lvl06EndLevelPvars*>(e->pvars);
    MobyLink other = Link<MobyLink>(&plain_->instances[2]);
    // The numbers 0 to 3 pick one of the four controller slots; 4 and 5 fall through to the
    // trigger and the door.
    if (c.link < 4) p->controllers[c.link] = other;
    if (c.link == 4) p->endTrigger = nullptr;
    if (c.link == 5) p->sideDoor = other;
    ErrCapture errors;
    EXPECT_EQ(Lvl06EndLevel_Init(e), 0);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors.Text(0), c.text);
  }
}

TEST_F(EndLevel, OneMemberLeftKeepsTheSideDoorShutThenTheEndRunsInOrder) {
  Moby* e = End();
  ASSERT_EQ(Lvl06EndLevel_Init(e), 1);
  EXPECT_EQ(e->updateDistance, 30);
  Moby* hut = &hutDoors_->instances[0];
  // A plain moby plays the hero's own moby, which the hut door is expected to watch.
  MobyTestWorld::Place(&plain_->instances[3], 0xF00, 100, 0, 100);
  heroObject.heroMoby = &plain_->instances[3];
  Moby* member = &plain_->instances[2];
  MobyTestWorld::Place(member, 0xF01, 100, 0, 0);
  // A single member in slot 5 of the last controller, so a check that stopped at the first
  // controller or the first slots would miss it.
  EnemyController_State(&enemyControllers_->instances[3])->members[5].moby = member;
  lotest::PlaceHero(40, 0, 0);
  // PlaceHero and this moby are set separately, so both are moved into the box at (40, 0, 0).
  plain_->instances[3].matrix.m[12] = 40;
  plain_->instances[3].matrix.m[14] = 0;
  // Three rounds with the hero in place show that the waiting holds, not just that it starts late.
  for (int i = 0; i < 3; ++i) {
    Lvl06EndLevel_Update(e, kDt);
    HutDoor_Update(hut, kDt);
  }
  EXPECT_EQ(e->unk46, 0);
  EXPECT_EQ(HutDoor_State(hut)->count, 0);
  EXPECT_EQ(hut->state, HUTDOOR_CLOSED) << "one member left: the door does not watch the hero";
  // The switch reads -1 as long as nothing has set it.
  EXPECT_EQ(GS_GetLevelSwitch(6, LVL06_COMPLETE_SWITCH), -1);

  EnemyController_State(&enemyControllers_->instances[3])->members[5].moby = nullptr;
  // The end script runs before the door, so the door can act in the same round on the hero it has
  // just been given.
  Lvl06EndLevel_Update(e, kDt);
  HutDoor_Update(hut, kDt);
  EXPECT_EQ(hut->state, HUTDOOR_OPENING) << "now it watches the hero's moby";
  EXPECT_EQ(GS_GetLevelSwitch(6, LVL06_COMPLETE_SWITCH), 1);
  EXPECT_TRUE(e->flags & MOBY_FLAG_OWNER_UPDATES);
  // The two movies in turn, the second asked for by the first's done callback.
  std::vector<int32_t> seen;
  // Each call ends one movie and runs its callback; the loop stops at -1, when a callback has
  // asked for no further one.
  for (int32_t letter; (letter = PlayRequestedMovie()) >= 0;) seen.push_back(letter);
  EXPECT_EQ(seen, (std::vector<int32_t>{2, 7}));
  // By now both callbacks have run, so leaving the level, destination 23 and challenge 5 are the
  // outcome of the whole chain.
  EXPECT_TRUE(GAME_IsNextState(GAME_STATE_LEAVE_LEVEL));
  EXPECT_EQ(GS_GetDestinationLevel(), 23);
  EXPECT_EQ(CHALLENGE_GetSelected(), 5);
}

TEST_F(EndLevel, AFullSetOfSwitchRecordsIsReportedByKey) {
  Moby* e = End();
  ASSERT_EQ(Lvl06EndLevel_Init(e), 1);
  heroObject.heroMoby = &plain_->instances[3];
  MobyTestWorld::Place(&plain_->instances[3], 0xF00, 40, 0, 0);
  // Four other keys use up the records, so the level-complete switch finds no room. No enemy is
  // listed, so the first update already tries to set it.
  for (uint32_t k = 1; k <= 4; ++k) ASSERT_EQ(GS_SetLevelSwitch(6, k, 1), 1);
  lotest::PlaceHero(40, 0, 0);
  ErrCapture errors;
  Lvl06EndLevel_Update(e, kDt);
  ASSERT_GE(errors.size(), 1u);
  EXPECT_NE(errors.Text(0).find("0x6950A9FB"), std::string::npos) << errors.Text(0);
  EXPECT_NE(errors.Text(0).find("switch records are full"), std::string::npos);
}

// Pairs the spawner with the test turret, whose pvars hold the slots for the heads that are out.
class Spawner : public Script {
 protected:
  Moby* Spawn(float speed = 1.0f) {
    Moby* t = &turrets_->instances[0];
    MobyTestWorld::Place(t, 0x7001);
    std::memset(t->pvars, 0, sizeof(Lvl06TurretHeadSlots));
    t->state = 0;
    // Clearing the flags frees the head instances an earlier use may have left active.
    for (uint32_t i = 0; i < heads_->instanceCount; ++i) heads_->instances[i].flags = 0;
    Moby* s = &spawners_->instances[0];
    MobyTestWorld::Place(s, 0x7002);
    s->state = 0;
    auto* p = static_cast<Lvl06HeadSpawnerPvars*>(s->pvars);
    *p = Lvl06HeadSpawnerPvars{};
    for (int i = 0; i < 6; ++i) {
      // The six heads are due at 0, 0.1, 0.2, 0.3, 0.4 and 0.5 seconds.
      p->spawnTimes[i] = 0.1f * float(i);
      p->paths[i] = Link<CurveLink>(headPaths_[i]);
    }
    headPaths_[1]->points[0].w = 1;  // head 1 comes from the ceiling
    p->turret = Link<MobyLink>(t);
    p->speedModifier = speed;
    EXPECT_EQ(Lvl06HeadSpawner_Init(s), 1);
    return s;
  }
  Lvl06TurretHeadSlots* Slots() { return static_cast<Lvl06TurretHeadSlots*>(turrets_->instances[0].pvars); }
  // Counts the filled slots, not the head mobys themselves.
  int Heads() {
    int n = 0;
    for (Moby* h : Slots()->pHeads) n += h != nullptr;
    return n;
  }
};

TEST_F(Spawner, FollowsTheTurretAndSendsEachHeadAtItsTime) {
  Moby* s = Spawn();
  Moby* t = &turrets_->instances[0];
  auto* p = static_cast<Lvl06HeadSpawnerPvars*>(s->pvars);
  // Taken away after Init has accepted the spawner, so the missing path is met while it runs.
  p->paths[4] = nullptr;  // a pathless slot never sends its head
  for (int i = 0; i < 5; ++i) Lvl06HeadSpawner_Update(s, kDt);
  EXPECT_EQ(Heads(), 0) << "idle until the turret fights";
  t->state = LVL06TURRET_FIGHTING;
  // The first update with a fighting turret just changes the state; head 0, due at clock 0, goes
  // out on the second.
  Lvl06HeadSpawner_Update(s, kDt);
  EXPECT_EQ(s->state, 1);
  Lvl06HeadSpawner_Update(s, kDt);
  EXPECT_EQ(Heads(), 1) << "head 0 at clock 0";
  EXPECT_EQ(Slots()->pHeads[0]->state, TMHEADC_INIT_ENTER) << "set off along its path";
  // Thirty updates are one second, well past the last spawn time of 0.5.
  for (int i = 0; i < 30; ++i) Lvl06HeadSpawner_Update(s, kDt);
  EXPECT_EQ(Heads(), 5) << "heads 0-3 and 5; head 4 has no path";
  EXPECT_EQ(Slots()->pHeads[1]->state, TMHEADC_INIT_CEILING) << "head 1 from the ceiling";
  // The head without a path stays marked 1, still due.
  EXPECT_EQ(p->headStates[4], 1);
  // A reset makes all six due again; state 5 ends the spawner.
  t->state = LVL06TURRET_RESET;
  Lvl06HeadSpawner_Update(s, kDt);
  EXPECT_EQ(s->state, 0);
  // The clock goes back to zero as well, so the spawn times count afresh in the next fight.
  EXPECT_EQ(s->unk70, 0.0f);
  EXPECT_TRUE(std::all_of(p->headStates, p->headStates + 6, [](Toggle h) { return h == 1; }));
  t->state = LVL06TURRET_FIGHTING;
  // The spawner is put back into its running state first, so the turret's end is met in the middle
  // of a fight.
  Lvl06HeadSpawner_Update(s, kDt);
  t->state = LVL06TURRET_DEAD;
  Lvl06HeadSpawner_Update(s, kDt);
  EXPECT_FALSE(s->flags & MOBY_FLAG_ACTIVE);
}

TEST_F(Spawner, EightHeadsOutDropTheDueHead) {
  Moby* s = Spawn();
  Moby* t = &turrets_->instances[0];
  auto* p = static_cast<Lvl06HeadSpawnerPvars*>(s->pvars);
  // Any non-null pointer makes a slot count as taken, so one plain moby fills them all.
  for (Moby*& h : Slots()->pHeads) h = &plain_->instances[0];
  t->state = LVL06TURRET_FIGHTING;
  Lvl06HeadSpawner_Update(s, kDt);
  for (int i = 0; i < 11; ++i) Lvl06HeadSpawner_Update(s, kDt);  // clock past 0.3
  for (uint32_t i = 0; i < heads_->instanceCount; ++i) EXPECT_FALSE(heads_->instances[i].flags & MOBY_FLAG_ACTIVE);
  // One head dropped per update: heads 0-3 are gone by now, 4 and 5 still due.
  EXPECT_EQ(p->headStates[0] + p->headStates[1] + p->headStates[2] + p->headStates[3], 0);
  // Heads 4 and 5 are due at 0.4 and 0.5, so a free slot now should be taken by one of them.
  Slots()->pHeads[6] = nullptr;
  for (int i = 0; i < 10; ++i) Lvl06HeadSpawner_Update(s, kDt);
  // It is the first head instance, since none was used for the heads that were dropped.
  EXPECT_EQ(Slots()->pHeads[6], &heads_->instances[0]) << "a later head takes the freed slot";
}

TEST_F(Spawner, RefusesATurretOfAnotherType) {
  Moby* s = &spawners_->instances[0];
  MobyTestWorld::Place(s, 0x7002);
  auto* p = static_cast<Lvl06HeadSpawnerPvars*>(s->pvars);
  *p = Lvl06HeadSpawnerPvars{};
  // The class is the same as the test turret's and the type's name is not, so a check on the class
  // alone would let it through.
  p->turret = Link<MobyLink>(&plain_->instances[0]);
  ErrCapture errors;
  EXPECT_EQ(Lvl06HeadSpawner_Init(s), 0);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors.Text(0).find("\", No valid turret given."), std::string::npos);
}

}  // namespace
