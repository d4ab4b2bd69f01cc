// test-labels: level6
// The hut door: what it watches, its refusals and its spring-driven slide.
#include <gtest/gtest.h>

#include "ENGINE/motion.h"
#include "MOBYS/HutDoor/HutDoor.h"
#include "MOBYS/levelobject_test_world.h"

namespace {

// Each test gets a fresh world whose one trigger box stands at the origin, so a moby at x = 0 is
// inside it and one at x = 10 is outside. Tests steer the door only by moving a watched moby along
// x.
class HutDoorTest : public ::testing::Test {
 protected:
  HutDoorTest() : world_(4, 24, 400, 1024) {
    doors_ = world_.AddType(&HutDoor_Class, 2);
    others_ = world_.AddType(nullptr, 10);
    controllers_ = world_.AddType(&EnemyController_Class, 1);
    untyped_ = world_.AddUntyped();
    trigger_ = world_.AddData<TriggerVolume>();
    lotest::MakeBox(trigger_, {0, 0, 0}, {2, 2, 2});
    world_.Install();
  }
  // Gives the world offset of an object in the shape of a link, as level data holds it before
  // fix-up. HutDoor_Init turns these into pointers, so tests write links before it and compare
  // pointers after it.
  template <class T>
  T Link(const void* p) { return reinterpret_cast<T>(uintptr_t(world_.OffsetOf(p))); }
  // The index picks both the instance and its id, so calling this twice with one index moves the
  // same moby. It must stay below the 10 instances added above.
  Moby* Other(int i, float x) {
    Moby* m = &others_->instances[i];
    MobyTestWorld::Place(m, 0x500 + i, x, 0, 0);
    return m;
  }
  // A door on the form of table entry `entry` (-1: a form of no entry), placed and fixed up.
  Moby* Door(int entry, bool withTrigger = true) {
    // There is one door instance behind every call: a second call in a test clears the pvars of
    // the door returned earlier, and its links must be written again.
    Moby* d = &doors_->instances[0];
    MobyTestWorld::Place(d, 0xD00, 0, 0, 0);
    doors_->forms[0].name = entry < 0 ? 0x12345678u : HutDoor_Params[entry].form;
    auto* p = static_cast<HutDoorPvars*>(d->pvars);
    *p = HutDoorPvars{};
    if (withTrigger) p->trigger = Link<TriggerLink>(trigger_);
    // The lookup goes by the form, so it has to follow the name set above. HutDoor_Init later
    // reads the index stored here.
    HutDoor_FindParams(d);
    return d;
  }
  HutDoorPvars* Pv(Moby* d) { return static_cast<HutDoorPvars*>(d->pvars); }

  MobyTestWorld world_;
  MobyType *doors_, *others_, *controllers_;
  Moby* untyped_;
  TriggerVolume* trigger_;
};

TEST_F(HutDoorTest, WatchesOnlyTheLeadingValidLinks) {
  Moby* d = Door(0);
  HutDoorPvars* p = Pv(d);
  p->mobysToCheck[0] = Link<MobyLink>(Other(0, 10));
  p->mobysToCheck[1] = Link<MobyLink>(Other(1, 10));
  // Slot 2 is still null from the cleared pvars, so the leading run is slots 0 and 1 and the count
  // is 2.
  p->mobysToCheck[3] = Link<MobyLink>(Other(3, 0));  // after the gap: never watched
  ASSERT_EQ(HutDoor_Init(d), 1);
  EXPECT_EQ(HutDoor_State(d)->count, 2);
  HutDoor_Update(d, 1.0f / 30);
  // Moby 3 stands at x = 0, inside the box, and would open the door if it were watched.
  EXPECT_EQ(d->state, HUTDOOR_CLOSED) << "the mobys in the volume lie past the leading run";

  // An untyped link ends the run as a null one does.
  d = Door(0);
  Pv(d)->mobysToCheck[0] = Link<MobyLink>(Other(0, 10));
  Pv(d)->mobysToCheck[1] = Link<MobyLink>(untyped_);
  Pv(d)->mobysToCheck[2] = Link<MobyLink>(Other(2, 10));
  ASSERT_EQ(HutDoor_Init(d), 1);
  EXPECT_EQ(HutDoor_State(d)->count, 1);
}

TEST_F(HutDoorTest, RefusesWithoutAnythingToWatchOrATriggerAndWarnsOfAMissingEntry) {
  struct Case {
    const char* what;
    bool watch, trigger;
    int entry;
    int32_t result;
    int severity;
    const char* text;
  } cases[] = {
      {"nothing to watch", false, true, 0, 0, ERR_FATAL, "is not checking for any mobys."},
      {"no trigger", true, false, 0, 0, ERR_FATAL, "doesn't have a trigger."},
      {"a form of no entry", true, true, -1, 1, ERR_WARNING,
       "'s form doesn't have an entry in the params array. Arbitrarily using params[0]"},
  };
  // Only the last case gets past Init: a missing entry is a warning and the door still works,
  // while the first two are fatal and return 0.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Moby* d = Door(c.entry, c.trigger);
    if (c.watch) Pv(d)->mobysToCheck[0] = Link<MobyLink>(Other(0, 10));
    ErrCapture errors;
    EXPECT_EQ(HutDoor_Init(d), c.result);
    // One report for each case: a door that is refused for one reason must not go on to complain
    // of another.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors.Severity(0), c.severity);
    EXPECT_NE(errors.Text(0).find(c.text), std::string::npos) << errors.Text(0);
  }
  // The last case ran with a form of no entry, so this 0 is the fallback that Init wrote over
  // HUTDOOR_NO_PARAMS.
  EXPECT_EQ(HutDoor_State(&doors_->instances[0])->paramsIndex, 0);
  // A radius alone is something to watch, but the trigger is still required.
  Moby* d = Door(0, false);
  Pv(d)->radius = 5;
  ErrCapture errors;
  EXPECT_EQ(HutDoor_Init(d), 0);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors.Text(0).find("doesn't have a trigger."), std::string::npos);
}

TEST_F(HutDoorTest, AControllerLinkOfAnotherTypeIsNone) {
  Moby* d = Door(0);
  // A plain moby is linked where a controller belongs. Init clears the link, and with no listed
  // mobys and radius 0 nothing is left to watch, hence the refusal.
  Pv(d)->enemyController = Link<MobyLink>(Other(4, 50));
  ErrCapture errors;
  EXPECT_EQ(HutDoor_Init(d), 0) << "a moby of another type is no controller to watch";
  EXPECT_EQ(Pv(d)->enemyController, nullptr);
  Moby* c = &controllers_->instances[0];
  lotest::CreateController(c, 0xC0);
  d = Door(0);
  Pv(d)->enemyController = Link<MobyLink>(c);
  EXPECT_EQ(HutDoor_Init(d), 1);
  EXPECT_EQ(Pv(d)->enemyController, c);
}

TEST_F(HutDoorTest, OpensClosesAndReopensMidwayOnTheSpring) {
  Moby* d = Door(0);
  Moby* watched = Other(0, 10);
  // A null watch has to be accepted on a door that is not yet initialised. The first link is
  // filled again just below.
  HutDoor_Watch(d, nullptr);
  Pv(d)->mobysToCheck[0] = Link<MobyLink>(watched);
  ASSERT_EQ(HutDoor_Init(d), 1);
  HutDoorState* s = HutDoor_State(d);
  const HutDoorParams& e = HutDoor_Params[0];
  watched->matrix.m[12] = 0;  // into the volume
  HutDoor_Update(d, 1.0f / 30);
  EXPECT_EQ(d->state, HUTDOOR_OPENING);
  // The spring's first step from rest towards the target speed.
  float step = 0, rate = 0;
  // The expected step comes from the same spring call the door makes, so the constants here must
  // change together with the door's own.
  MOTION_Spring2(&step, &rate, e.speed, 0.1f, 0.2f, 100000.0f);
  EXPECT_FLOAT_EQ(s->step, step);
  // Entry 0 slides along y from a door placed at 0, so the y translation equals the distance
  // moved.
  EXPECT_FLOAT_EQ(d->matrix.m[13], step);
  // Starts at 1 for the update already made. The count runs on through the later loops, whose
  // limits of 300, 600 and 900 make a stuck door fail instead of hanging the test.
  int frames = 1;
  while (d->state == HUTDOOR_OPENING && frames < 300) HutDoor_Update(d, 1.0f / 30), ++frames;
  EXPECT_EQ(d->state, HUTDOOR_OPEN);
  EXPECT_FLOAT_EQ(d->matrix.m[13], 2.5f);
  // Reaching the end clears the spring, so the next closing starts from rest and not with leftover
  // speed.
  EXPECT_EQ(s->step, 0);
  EXPECT_EQ(s->rate, 0);

  watched->matrix.m[12] = 10;  // out again: closing
  for (int i = 0; i < 5; ++i) HutDoor_Update(d, 1.0f / 30);
  EXPECT_EQ(d->state, HUTDOOR_CLOSING);
  // Steps are signed: closing ones are negative, which lets one spring serve both ways.
  const float midway = d->matrix.m[13], carried = s->step;
  ASSERT_GT(midway, 0.0f);
  ASSERT_LT(carried, 0.0f);
  watched->matrix.m[12] = 0;  // back: reopens from where it is, the step carried on the spring
  HutDoor_Update(d, 1.0f / 30);
  EXPECT_EQ(d->state, HUTDOOR_OPENING);
  EXPECT_GT(s->step, carried) << "the spring turns the step round rather than restarting it";
  // Even if the spring had fully turned round, one frame could not carry the door further than its
  // target speed.
  EXPECT_LT(d->matrix.m[13], midway + e.speed);
  while (d->state == HUTDOOR_OPENING && frames < 600) HutDoor_Update(d, 1.0f / 30), ++frames;
  EXPECT_FLOAT_EQ(d->matrix.m[13], 2.5f);
  watched->matrix.m[12] = 10;
  while (d->state != HUTDOOR_CLOSED && frames < 900) HutDoor_Update(d, 1.0f / 30), ++frames;
  // The closing must end on the start position itself, or small errors would add up over many
  // openings.
  EXPECT_FLOAT_EQ(d->matrix.m[13], 0.0f) << "back exactly at its start";
  EXPECT_EQ(s->travelled, 0);
}

TEST_F(HutDoorTest, EntrySixMovesItsUnnormalisedDirection) {
  Moby* d = Door(6);
  Moby* watched = Other(0, 0);
  Pv(d)->mobysToCheck[0] = Link<MobyLink>(watched);
  ASSERT_EQ(HutDoor_Init(d), 1);
  for (int i = 0; i < 200 && d->state != HUTDOOR_OPEN; ++i) HutDoor_Update(d, 1.0f / 30);
  EXPECT_EQ(d->state, HUTDOOR_OPEN);
  // The distance is the travel times the direction as the table gives it. Normalising the
  // direction first would end the slide somewhere else.
  EXPECT_NEAR(d->matrix.m[12], -3.6f, 1e-5f);
}

TEST_F(HutDoorTest, ADyingWatchedMobyIsDroppedForGood) {
  Moby* d = Door(0);
  Moby* a = Other(0, 10);
  Moby* b = Other(1, 0);
  Pv(d)->mobysToCheck[0] = Link<MobyLink>(a);
  Pv(d)->mobysToCheck[1] = Link<MobyLink>(b);
  ASSERT_EQ(HutDoor_Init(d), 1);
  // Only b stands in the box. Removing a shifts b from slot 1 to slot 0 in the middle of the
  // check, so a loop that stepped on after the removal would miss b and leave the door closed for
  // this frame.
  a->flags |= 0x2;  // dying: b moves into its slot and is tested
  HutDoor_Update(d, 1.0f / 30);
  EXPECT_EQ(HutDoor_State(d)->count, 1);
  EXPECT_EQ(Pv(d)->mobysToCheck[0], b);
  EXPECT_EQ(d->state, HUTDOOR_OPENING);
}

}  // namespace
