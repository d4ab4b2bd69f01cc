// test-labels: level6 grindrail
// The level-6 sliding door: its creation, its movement and the locks that hold it.
#include <gtest/gtest.h>

#include "CORE/draw_groups.h"
#include "ENGINE/follow_camera.h"
#include "MOBYS/GrindrailLock/GrindrailLock.h"
#include "MOBYS/Lvl06Door/Lvl06Door.h"
#include "MOBYS/MobyGroup/MobyGroup.h"
#include "MOBYS/levelobject_test_world.h"
#include "SHARED/BOG/bog.h"

namespace {

// The array holds one point more than the door's path uses, so a test can raise pointCount to 3
// and the curve still describes memory it owns.
struct Path2 {
  BogCurve curve;
  VEC4 points[3];
};

constexpr float kDt = 1.0f / 30;

// The door type has a single instance, so the doors of one test all share it: a second Door call
// overwrites the first door instead of adding another.
class DoorTest : public ::testing::Test {
 protected:
  // Types and data blocks are added first and Install comes last. The boxes and the path are
  // allocated from the world because the level links to them are stored as offsets into it.
  DoorTest() : world_(6, 32, 400, 2048) {
    doors_ = world_.AddType(&Lvl06Door_Class, 1);
    others_ = world_.AddType(nullptr, 8);
    controllers_ = world_.AddType(&EnemyController_Class, 1);
    groups_ = world_.AddType(&MobyGroup_Class, 1);
    locks_ = world_.AddType(&GrindrailLock_Class, 1);
    // Init finds its record by the form's name, so without this name creation is refused as an
    // unregistered type.
    doors_->forms[0].name = Lvl06Door_Table[0].form;
    for (TriggerVolume*& v : boxes_) v = world_.AddData<TriggerVolume>();
    lotest::MakeBox(boxes_[0], {0, 0, 20}, {4, 4, 4});   // activate, in front of the door
    lotest::MakeBox(boxes_[1], {0, 0, -20}, {4, 4, 4});  // behind
    lotest::MakeBox(boxes_[2], {50, 0, 50}, {4, 4, 4});  // elsewhere
    path_ = world_.AddData<Path2>();
    path_->curve.points = path_->points;
    path_->curve.pointCount = 2;
    path_->points[0] = {0, 0, 0, 0};
    path_->points[1] = {0, 3, 0, 0};
    world_.Install();
  }
  // The hero and the follow camera live outside the fixture, so both are moved away from the boxes
  // before each test; either one left in the activate box would keep a door open.
  void SetUp() override {
    lotest::PlaceHero(100, 0, 100);
    CAM_GetFollowState()->camera.m[12] = 1000;  // the camera in no volume
  }
  // Gives a pointer in the form level data has before Init: the object's offset in the world, cast
  // to the link type. Init turns it into a real pointer, so after Init a test assigns pointers
  // directly.
  template <class T>
  T Link(const void* p) { return reinterpret_cast<T>(uintptr_t(world_.OffsetOf(p))); }
  Lvl06DoorPvars* Pv(Moby* d) { return static_cast<Lvl06DoorPvars*>(d->pvars); }
  // A door of the init state, facing +z at the origin, with its activate volume in front.
  Moby* Door(uint8_t init, float moveTime = 1.0f) {
    Moby* d = &doors_->instances[0];
    *Pv(d) = Lvl06DoorPvars{};
    // The instance is reused, so a flag left by an earlier door, such as LVL06DOOR_NOT_CREATED,
    // must not reach the next one.
    d->flags = 0;
    MobyTestWorld::Place(d, 0xD00);
    d->state = init;
    Lvl06DoorPvars* p = Pv(d);
    p->path = Link<CurveLink>(path_);
    p->activate = Link<TriggerLink>(boxes_[0]);
    p->moveTime = moveTime;
    // The 24 bytes span three adjacent arrays of 8: openOffGroups, outClosedOffGroups and
    // inClosedOffGroups. Left at zero, the entries would name draw group 0 instead of none.
    std::memset(p->openOffGroups, 255, 24);
    return d;
  }
  // For doors that need no more than the path and the activate volume. The check is an EXPECT
  // because a gtest ASSERT does not compile in a function that returns a value.
  Moby* Create(uint8_t init) {
    Moby* d = Door(init);
    EXPECT_EQ(Lvl06Door_Init(d), 1);
    return d;
  }
  void Frames(Moby* d, int n) {
    for (int i = 0; i < n; ++i) Lvl06Door_Update(d, kDt);
  }
  // Updates until the door leaves the state; the updates that took (-1 after 200).
  int Until(Moby* d, uint8_t leaving) {
    // Counting starts at 1, so the result includes the update that changed the state. The cap is
    // over six seconds of frames, far beyond the one-second movement, so a stuck door ends in -1
    // and not in an endless loop.
    for (int i = 1; i <= 200; ++i) {
      Lvl06Door_Update(d, kDt);
      if (d->state != leaving) return i;
    }
    return -1;
  }
  // Elements 12 to 14 of the box's world matrix are its translation, so the hero lands on its
  // centre.
  static void HeroIn(const TriggerVolume* v) { lotest::PlaceHero(v->world.m[12], v->world.m[13], v->world.m[14]); }

  MobyTestWorld world_;
  MobyType *doors_, *others_, *controllers_, *groups_, *locks_;
  TriggerVolume* boxes_[3];
  Path2* path_;
};

TEST_F(DoorTest, InitStatesMapToTheirRunStates) {
  const struct {
    uint8_t init, run, hasOpened;
    float y;
  } cases[] = {{0, L6DOOR_OPEN, 1, 3}, {1, L6DOOR_CLOSED, 0, 0}, {2, L6DOOR_LOCKED_CONTROLLER, 0, 0},
               {3, L6DOOR_LOCKED_UNLOCK_MOBY, 0, 0}, {4, L6DOOR_LOCKED_GRINDRAIL, 0, 0}};
  Moby* unlock = &others_->instances[0];
  MobyTestWorld::Place(unlock, 0x501);
  Moby* lock = &locks_->instances[0];
  MobyTestWorld::Place(lock, 0x502);
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.init));
    Moby* d = Door(c.init);
    // Both locks are linked for each case, though only init states 3 and 4 are refused without
    // theirs. State 2 gets no controller and is still created, locked.
    Pv(d)->level10UnlockMoby = Link<MobyLink>(unlock);
    Pv(d)->grindrailLock = Link<MobyLink>(lock);
    ASSERT_EQ(Lvl06Door_Init(d), 1);
    EXPECT_EQ(d->state, c.run);
    EXPECT_EQ(Pv(d)->hasOpened, c.hasOpened);
    EXPECT_FLOAT_EQ(d->matrix.m[13], c.y);
    // A door at rest counts as a finished movement, so the progress is 1 for the closed and locked
    // doors too, not just for the open one.
    EXPECT_FLOAT_EQ(d->unk70, 1.0f);
    EXPECT_EQ(d->updateDistance, 64);
    EXPECT_EQ(Pv(d)->pData, &Lvl06Door_Table[0]);
  }
}

TEST_F(DoorTest, RefusesBadDoorsWithTheirWarnings) {
  struct Case {
    const char* what;
    std::function<void(Moby*)> spoil;
    const char* text;
  } cases[] = {
      {"bad init state", [](Moby* d) { d->state = 5; }, "did not have a valid init state."},
      {"no path", [](Moby* d) { static_cast<Lvl06DoorPvars*>(d->pvars)->path = nullptr; }, "has no path curve"},
      {"one point", [this](Moby*) { path_->curve.pointCount = 1; }, "too many points in it's path (Expected 2)"},
      {"three points", [this](Moby*) { path_->curve.pointCount = 3; }, "too many points in it's path (Expected 2)"},
      {"no unlock moby", [](Moby* d) { d->state = 3; }, "because the unlock moby is missing"},
      {"no grindrail lock", [](Moby* d) { d->state = 4; }, "because the grindrail lock missing"},
      {"a grindrail lock link to a moby of another type",
       [this](Moby* d) {
         MobyTestWorld::Place(&others_->instances[1], 0x503);
         d->state = 4;
         static_cast<Lvl06DoorPvars*>(d->pvars)->grindrailLock = Link<MobyLink>(&others_->instances[1]);
       },
       "because the grindrail lock missing"},
      {"a form of no record, a record pointer left in the level data",
       [this](Moby* d) {
         doors_->forms[0].name = 0x1234;
         // The stale pointer names a real record, so the case passes only if Init looks the form
         // up again instead of accepting what pData already holds.
         static_cast<Lvl06DoorPvars*>(d->pvars)->pData = &Lvl06Door_Table[2];
       },
       "this moby is not a registered type."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case spoils a fresh closed door that would otherwise be created, so the single warning
    // captured belongs to the one thing changed.
    Moby* d = Door(1);
    c.spoil(d);
    ErrCapture errors;
    EXPECT_EQ(Lvl06Door_Init(d), 0);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors.Severity(0), ERR_WARNING);
    EXPECT_NE(errors.Text(0).find(c.text), std::string::npos) << errors.Text(0);
    // Door resets the instance but not the shared path or the form name, so both are restored here
    // for the next case.
    path_->curve.pointCount = 2;
    doors_->forms[0].name = Lvl06Door_Table[0].form;
  }
  Moby* d = Door(1);
  d->flags |= LVL06DOOR_NOT_CREATED;
  ErrCapture errors;
  EXPECT_EQ(Lvl06Door_Init(d), -1);
  EXPECT_TRUE(errors.empty());
}

TEST_F(DoorTest, OpensInThirtyFramesAndReversesFromTheMirroredProgress) {
  Moby* d = Create(L6DOOR_INIT_CLOSED);
  HeroIn(boxes_[0]);
  // The first update only switches the state; the movement is counted from the next one.
  Lvl06Door_Update(d, kDt);
  ASSERT_EQ(d->state, L6DOOR_OPENING);
  const int frames = Until(d, L6DOOR_OPENING);
  // Thirty additions of 1/30 can round to just under 1, in which case one more update is needed to
  // finish.
  EXPECT_GE(frames, 30);
  EXPECT_LE(frames, 31);
  EXPECT_EQ(d->state, L6DOOR_OPEN);
  EXPECT_FLOAT_EQ(d->matrix.m[13], 3.0f) << "the finished movement lands on the open point";
  // Halfway by progress the smooth step is halfway too.
  d->state = L6DOOR_OPENING;
  // The update must place the door from the progress it finds and advance it afterwards: 0.5 gives
  // 1.5 of the 3 units, while stepping first to about 0.533 would put it higher.
  d->unk70 = 0.5f;
  Lvl06Door_Update(d, kDt);
  EXPECT_FLOAT_EQ(d->matrix.m[13], 1.5f);

  // Closing at 0.3, the hero steps back in: the door opens on from 0.7.
  d->state = L6DOOR_CLOSING;
  // Starts one step short, at about 0.267, so this update's own step brings the closing to 0.3.
  // Reversing mirrors it to 1 - 0.3 = 0.7, which keeps the door at the same height, as the smooth
  // step is symmetric.
  d->unk70 = 0.3f - Pv(d)->progInc;
  HeroIn(boxes_[0]);
  Lvl06Door_Update(d, kDt);
  EXPECT_EQ(d->state, L6DOOR_OPENING);
  EXPECT_NEAR(d->unk70, 0.7f, 1e-5f);
}

TEST_F(DoorTest, TheCameraInTheVolumeKeepsItOpen) {
  Moby* d = Create(L6DOOR_INIT_OPEN);
  lotest::PlaceHero(100, 0, 100);
  // Puts the camera at the centre of the activate box while the hero stays far away, so the camera
  // alone holds the door.
  CAM_GetFollowState()->camera.m[12] = 0;
  CAM_GetFollowState()->camera.m[14] = 20;
  Frames(d, 3);
  EXPECT_EQ(d->state, L6DOOR_OPEN);
  CAM_GetFollowState()->camera.m[12] = 1000;
  Lvl06Door_Update(d, kDt);
  EXPECT_EQ(d->state, L6DOOR_CLOSING);
}

TEST_F(DoorTest, ATrapDoorClosesOnTheHeroAndStaysClosed) {
  Moby* d = Door(L6DOOR_INIT_OPEN);
  Pv(d)->bTrapDoor = 1;
  ASSERT_EQ(Lvl06Door_Init(d), 1);
  lotest::PlaceHero(100, 0, 100);
  Frames(d, 3);
  EXPECT_EQ(d->state, L6DOOR_OPEN) << "open while the hero is away";
  HeroIn(boxes_[0]);
  Lvl06Door_Update(d, kDt);
  EXPECT_EQ(d->state, L6DOOR_CLOSING);
  // Dropping the activate link is what makes the trap final: the hero stays in the box for the
  // rest of the test and the door still does not reopen.
  EXPECT_EQ(Pv(d)->activate, nullptr);
  EXPECT_GT(Until(d, L6DOOR_CLOSING), 0);
  EXPECT_EQ(d->state, L6DOOR_CLOSED);
  Frames(d, 10);
  EXPECT_EQ(d->state, L6DOOR_CLOSED);
  EXPECT_FLOAT_EQ(d->matrix.m[13], 0.0f);
}

TEST_F(DoorTest, AnUnlockedDoorWaitsForTheHeroToCrossItsPlane) {
  Moby* unlock = &others_->instances[0];
  MobyTestWorld::Place(unlock, 0x501);
  Moby* d = Door(L6DOOR_INIT_UNLOCK_MOBY);
  Pv(d)->level10UnlockMoby = Link<MobyLink>(unlock);
  ASSERT_EQ(Lvl06Door_Init(d), 1);
  // The activate box is centred on z = 20 and does not reach z = 10, so the door can only open
  // through its lock.
  lotest::PlaceHero(0, 0, 10);  // in front, outside the volume
  Frames(d, 3);
  EXPECT_EQ(d->state, L6DOOR_LOCKED_UNLOCK_MOBY);
  // Losing the active flag is enough for the unlock moby to count as gone; its instance and the
  // link to it remain.
  unlock->flags &= ~MOBY_FLAG_ACTIVE;
  Lvl06Door_Update(d, kDt);
  EXPECT_EQ(d->state, L6DOOR_OPENING);
  // unk46 at 1 marks a door waiting for the hero to cross, and side records where he stood at
  // release. Until he is on the other side, leaving the volume does not close it.
  EXPECT_EQ(d->unk46, 1);
  EXPECT_EQ(Lvl06Door_State(d)->side, 1);
  Until(d, L6DOOR_OPENING);
  Frames(d, 10);
  EXPECT_EQ(d->state, L6DOOR_OPEN) << "the hero is outside the volume but has not crossed";
  lotest::PlaceHero(0, 0, -10);  // crossed
  Lvl06Door_Update(d, kDt);
  EXPECT_EQ(d->unk46, 0);
  EXPECT_EQ(d->state, L6DOOR_CLOSING) << "then a normal door";
}

TEST_F(DoorTest, TheEncounterLockHoldsUntilTheControllerIsEmpty) {
  Moby* c = &controllers_->instances[0];
  lotest::CreateController(c, 0xC0);
  Moby* enemy = &others_->instances[1];
  MobyTestWorld::Place(enemy, 0x502);
  // One occupied member slot is enough to keep the controller from being empty.
  EnemyController_State(c)->members[0].moby = enemy;
  Moby* d = Door(L6DOOR_INIT_OPEN);
  Pv(d)->controller = Link<MobyLink>(c);
  Pv(d)->encounterLock = Link<TriggerLink>(boxes_[1]);
  ASSERT_EQ(Lvl06Door_Init(d), 1);
  HeroIn(boxes_[1]);
  Lvl06Door_Update(d, kDt);
  EXPECT_EQ(Pv(d)->bInEncounter, 1);
  EXPECT_EQ(d->state, L6DOOR_CLOSING);
  Until(d, L6DOOR_CLOSING);
  // The closing movement ends first; the encounter lock takes over in the update after it.
  Lvl06Door_Update(d, kDt);
  EXPECT_EQ(d->state, L6DOOR_LOCKED_ENCOUNTER);
  HeroIn(boxes_[0]);
  Frames(d, 5);
  EXPECT_EQ(d->state, L6DOOR_LOCKED_ENCOUNTER) << "the hero at the door does not open it";
  EnemyController_State(c)->members[0].moby = nullptr;
  Lvl06Door_Update(d, kDt);
  EXPECT_EQ(d->state, L6DOOR_OPENING);
  // With the link cleared, stepping into the box behind the door again cannot start a second
  // encounter.
  EXPECT_EQ(Pv(d)->encounterLock, nullptr);
  EXPECT_EQ(Pv(d)->bInEncounter, 0);
}

TEST_F(DoorTest, AControllerLockOpensOnlyForAnEmptyEnemyController) {
  Moby* c = &controllers_->instances[0];
  lotest::CreateController(c, 0xC0);
  Moby* notController = &others_->instances[2];
  MobyTestWorld::Place(notController, 0x503);
  Moby* d = Door(L6DOOR_INIT_CONTROLLER);
  Pv(d)->controller = Link<MobyLink>(notController);
  ASSERT_EQ(Lvl06Door_Init(d), 1);
  Frames(d, 3);
  EXPECT_EQ(d->state, L6DOOR_LOCKED_CONTROLLER) << "a moby of another type has no members to count";
  d = Door(L6DOOR_INIT_CONTROLLER);
  Pv(d)->controller = Link<MobyLink>(c);
  ASSERT_EQ(Lvl06Door_Init(d), 1);
  // The new controller was given no members, so it is already empty and the first update releases
  // the door.
  Lvl06Door_Update(d, kDt);
  EXPECT_EQ(d->state, L6DOOR_OPENING);
}

TEST_F(DoorTest, AGrindrailLockedDoorOpensOnceItsLockIsSolved) {
  Moby* lock = &locks_->instances[0];
  MobyTestWorld::Place(lock, 0x502);
  GrindrailLock_State(lock)->locked = 1;
  Moby* d = Door(L6DOOR_INIT_GRINDRAIL);
  Pv(d)->grindrailLock = Link<MobyLink>(lock);
  ASSERT_EQ(Lvl06Door_Init(d), 1);
  Frames(d, 3);
  EXPECT_EQ(d->state, L6DOOR_LOCKED_GRINDRAIL);
  GrindrailLock_State(lock)->locked = 0;
  Lvl06Door_Update(d, kDt);
  EXPECT_EQ(d->state, L6DOOR_OPENING);
  EXPECT_EQ(d->unk46, 1) << "the crossing mark is kept";
}

TEST_F(DoorTest, SpecialOpenReadsOnlyTheGroupsMembersGone) {
  Moby* g = &groups_->instances[0];
  MobyTestWorld::Place(g, 0x600);
  auto* gp = static_cast<MobyGroupPvars*>(g->pvars);
  Moby* a = &others_->instances[3];
  Moby* b = &others_->instances[4];
  // Both members stand at the centre of the special open trigger's box, so their position does not
  // hold the result back.
  MobyTestWorld::Place(a, 0x504, 50, 0, 50);
  MobyTestWorld::Place(b, 0x505, 50, 0, 50);
  gp->mobysToCheck[0] = Link<MobyLink>(a);
  gp->mobysToCheck[1] = Link<MobyLink>(b);
  ASSERT_EQ(MobyGroup_Init(g), 1);
  Moby* d = Door(L6DOOR_INIT_CLOSED);
  Pv(d)->specialOpenMobies = Link<MobyLink>(g);
  Pv(d)->specialOpenTrigger = Link<TriggerLink>(boxes_[2]);
  ASSERT_EQ(Lvl06Door_Init(d), 1);
  EXPECT_FALSE(Lvl06Door_SpecialOpen(d)) << "none gone yet";
  g->state = 200;  // a state byte beyond the group's count reads no further than its members
  EXPECT_TRUE(Lvl06Door_SpecialOpen(d));
  // Moving both members to x = 0 takes them out of the trigger while the group's state still
  // counts them as gone, so position matters as well as the count.
  a->matrix.m[12] = b->matrix.m[12] = 0;
  EXPECT_FALSE(Lvl06Door_SpecialOpen(d));
  // A link to a moby of another type is no list at all.
  Pv(d)->specialOpenMobies = &others_->instances[5];
  // A MobyGroup with this state would report members gone, so only the check of the moby's type
  // can make the answer false.
  others_->instances[5].state = 2;
  EXPECT_FALSE(Lvl06Door_SpecialOpen(d));
}

TEST_F(DoorTest, AClosedDoorHidesTheGroupsOfTheHerosSide) {
  Moby* d = Door(L6DOOR_INIT_CLOSED);
  Pv(d)->outClosedOffGroups[0] = 1;
  Pv(d)->inClosedOffGroups[0] = 2;
  ASSERT_EQ(Lvl06Door_Init(d), 1);
  for (auto [z, off] : {std::pair{10.0f, 1}, {-10.0f, 2}}) {
    lotest::PlaceHero(0, 0, z);
    // All four groups are switched on again for each side, or group 1, hidden in the first pass,
    // could still be off in the second.
    for (int g = 0; g < 4; ++g) LEVEL_ForceDrawGroup(g, 1);
    Lvl06Door_Update(d, kDt);
    LEVEL_UpdateDrawGroupsAt(nullptr);
    // In front, at z = 10, group 1 is off and the mask is 0xD; behind, at z = -10, group 2 is off
    // and it is 0xB.
    EXPECT_EQ(LEVEL_GetDrawGroupMask(), 0xFu & ~(1u << off)) << z;
  }
}

}  // namespace
