// test-labels: level6 triggers
// The small placed types that turn trigger volumes into level logic: collections, death
// triggers, segment triggers, regions, groups and continue points.
#include <gtest/gtest.h>

#include "CORE/Player/player.h"
#include "CORE/draw_groups.h"
#include "CORE/gamestate_accessors.h"
#include "CORE/gamestate_block.h"
#include "CORE/gamestate_fixture.h"
#include "MOBYS/ContinuePoint/ContinuePoint.h"
#include "MOBYS/DeathTrigger/DeathTrigger.h"
#include "MOBYS/MobyGroup/MobyGroup.h"
#include "MOBYS/Region/Region.h"
#include "MOBYS/SegmentTrigger/SegmentTrigger.h"
#include "MOBYS/TriggerCollection/TriggerCollection.h"
#include "MOBYS/levelobject_test_world.h"

namespace {

// A fresh game state plus a small hand-built level whose instances the tests place, fill and
// update by direct calls. The hero starts each test far from all four boxes, so a volume cannot
// fire until the test moves him.
class TriggerObjects : public FreshGameState {
 protected:
  TriggerObjects() : world_(8, 24, 64, 4096) {
    collections_ = world_.AddType(&TriggerCollection_Class, 3);
    deaths_ = world_.AddType(&DeathTrigger_Class, 1);
    segments_ = world_.AddType(&SegmentTrigger_Class, 1);
    groups_ = world_.AddType(&MobyGroup_Class, 1);
    points_ = world_.AddType(&ContinuePoint_Class, 2);
    regions_ = world_.AddType(&Region_Class, 1);
    // A second type entry of the segment trigger class. The group test uses its eight instances as
    // plain members, apart from the single instance in segments_.
    members_ = world_.AddType(&SegmentTrigger_Class, 8);
    for (TriggerVolume*& v : boxes_) v = world_.AddData<TriggerVolume>();
    // Four unit boxes along x at 0, 10, 20 and 30.
    for (int i = 0; i < 4; ++i) lotest::MakeBox(boxes_[i], {10.0f * i, 0, 0}, {1, 1, 1});
    world_.Install();
  }
  void SetUp() override {
    FreshGameState::SetUp();
    // The hero is a global object, so a state forced in one test would still be there in the next
    // without this reset.
    heroObject = Player{};
    heroObject.requestedState = -1;
    lotest::PlaceHero(100, 0, 100);
    // The current continue point lives outside the fixture too; left over from another test, it
    // would break the check that none is current at first.
    ContinuePoint_ResetCurrent();
  }
  // Level data holds links as offsets until they are fixed up, so this returns an offset dressed
  // as a pointer. It must not be followed before the type's FixLinks or Init has turned it into an
  // address.
  template <class T>
  T Link(const void* p) { return reinterpret_cast<T>(uintptr_t(world_.OffsetOf(p))); }
  // A collection of the given boxes (-1 leaves a link empty), placed and fixed up as loaded.
  Moby* Collection(int index, std::initializer_list<int> boxes) {
    Moby* c = &collections_->instances[index];
    MobyTestWorld::Place(c, 0x100 + index);
    auto* p = static_cast<TriggerCollectionPvars*>(c->pvars);
    *p = TriggerCollectionPvars{};
    // An empty link still takes up its index, so {0, 1, -1, 3} leaves a gap at index 2 and puts
    // box 3 at index 3.
    int i = 0;
    for (int b : boxes) p->triggers[i++] = b < 0 ? nullptr : Link<TriggerLink>(boxes_[b]);
    TriggerCollection_FixLinks(c);
    EXPECT_EQ(TriggerCollection_Init(c), 1);
    return c;
  }
  // The hurt state the hero was forced into, -1 for none.
  int32_t Forced() const { return heroObject.state != 0 ? heroObject.state : -1; }

  // Holds the level that the pointers below lead into; the constructor fills them from it.
  MobyTestWorld world_;
  MobyType *collections_, *deaths_, *segments_, *groups_, *points_, *regions_, *members_;
  TriggerVolume* boxes_[4];
};

// With links 0, 1, gap, 3 the count stops at the gap. State is 2, and box 3 is out of reach for
// both the search and the clamp.
TEST_F(TriggerObjects, ACollectionCountsOnlyItsLeadingVolumes) {
  Moby* c = Collection(0, {0, 1, -1, 3});
  EXPECT_EQ(c->state, 2);
  const VEC3 in1{10, 0, 0}, in3{30, 0, 0}, out{5, 0, 0};
  EXPECT_EQ(TriggerCollection_FindContaining(c, &in1), boxes_[1]);
  EXPECT_EQ(TriggerCollection_FindContaining(c, &in3), nullptr) << "the link after the gap is never tested";
  EXPECT_EQ(TriggerCollection_FindContaining(c, &out), nullptr);
  // Box 1 spans x from 9 to 11 and z from -1 to 1. From (10.5, 0.2) the side at x = 11 is 0.5 away
  // and the one at z = 1 is 0.8 away, so x moves to 11.
  VEC3 p{10.5f, 0, 0.2f};
  EXPECT_EQ(TriggerCollection_ClampOutsideXZ(c, &p), 1);
  EXPECT_FLOAT_EQ(p.x, 11.0f) << "pushed out through the nearest side";
  // This point lies inside box 3, so a result of 0 and an unchanged x show that the clamp also
  // stops at the count.
  VEC3 q{30.5f, 0, 0.2f};
  EXPECT_EQ(TriggerCollection_ClampOutsideXZ(c, &q), 0);
  EXPECT_FLOAT_EQ(q.x, 30.5f);
}

// One row of the table. A minY of -100 keeps the height rule out of play, so that the areas alone
// decide.
struct DeathCase {
  const char* what;
  VEC3 hero;
  // True kills inside the areas, false kills everywhere outside them.
  bool killIn;
  bool withIgnore;
  float minY;
  int32_t forced;  // the hero state requested, -1 none
};

// Areas and height both force state 44, so the rows separate them. At (20, -0.5, 0) the hero is
// below minY 0 but inside the ignore area and lives; at (50, -5, 50) no ignore area covers him and
// he dies.
TEST_F(TriggerObjects, DeathTriggerKillsByAreaAndHeight) {
  const DeathCase cases[] = {
      {"outside every kill area, killing outside", {5, 0, 0}, false, false, -100, 44},
      {"inside a kill area, killing outside", {0, 0, 0}, false, false, -100, -1},
      {"inside, killing inside", {0, 0, 0}, true, false, -100, 44},
      {"below the height inside an ignore area", {20, -0.5f, 0}, true, true, 0, -1},
      {"below the height away from the areas", {50, -5, 50}, true, false, 0, 44},
      {"above the height and outside, killing inside", {50, 5, 50}, true, false, 0, -1},
  };
  // Boxes 0 and 1 kill; box 2, around x = 20, is the ignore area.
  Moby* kill = Collection(0, {0, 1});
  Moby* ignore = Collection(1, {2});
  for (const DeathCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Without a new hero for each row, a state forced by the row before would be read as this
    // row's result.
    heroObject = Player{};
    heroObject.requestedState = -1;
    lotest::PlaceHero(c.hero.x, c.hero.y, c.hero.z);
    Moby* d = &deaths_->instances[0];
    MobyTestWorld::Place(d, 0x200);
    auto* p = static_cast<DeathTriggerPvars*>(d->pvars);
    *p = DeathTriggerPvars{};
    // The pvars were just cleared, so the link is written again as an offset for Init to resolve.
    p->killAreas = Link<MobyLink>(kill);
    if (c.withIgnore) p->ignoreAreas = Link<MobyLink>(ignore);
    p->killHeroInTriggers = c.killIn;
    p->minYHeight = c.minY;
    d->state = DEATHTRIGGER_NORMAL;
    ASSERT_EQ(DeathTrigger_Init(d), 1);
    DeathTrigger_Update(d, 1.0f / 30);
    EXPECT_EQ(Forced(), c.forced);
  }
}

TEST_F(TriggerObjects, DeathTriggerStatesSkipMarkAndLinksOfAnotherType) {
  Moby* kill = Collection(0, {0});
  Moby* d = &deaths_->instances[0];
  MobyTestWorld::Place(d, 0x200);
  auto* p = static_cast<DeathTriggerPvars*>(d->pvars);
  lotest::PlaceHero(0, 0, 0);
  // The state byte picks the hurt state: 1 forces 46, 2 forces 43, and 7, a value without a
  // meaning here, forces nothing even inside the kill area.
  for (auto [state, forced] : {std::pair{uint8_t(1), 46}, {uint8_t(2), 43}, {uint8_t(7), -1}}) {
    heroObject = Player{};
    heroObject.requestedState = -1;
    *p = DeathTriggerPvars{};
    p->killAreas = Link<MobyLink>(kill);
    p->killHeroInTriggers = 1;
    p->minYHeight = -100;
    d->state = state;
    ASSERT_EQ(DeathTrigger_Init(d), 1);
    // The mark is set after Init. The first update uses it up without forcing anything, and the
    // second acts as usual.
    d->unk46 = 1;
    DeathTrigger_Update(d, 1.0f / 30);
    EXPECT_EQ(Forced(), -1) << "the skip mark holds one update";
    DeathTrigger_Update(d, 1.0f / 30);
    EXPECT_EQ(Forced(), forced) << int(state);
  }
  // A kill-area link to a moby of another type is no area at all.
  heroObject = Player{};
  heroObject.requestedState = -1;
  *p = DeathTriggerPvars{};
  // killHeroInTriggers stays 0, which means killing outside the areas. Once Init has dropped the
  // link there is no area to be outside of, so the update must force nothing.
  p->killAreas = Link<MobyLink>(&points_->instances[0]);
  p->minYHeight = -100;
  d->state = 0;
  ASSERT_EQ(DeathTrigger_Init(d), 1);
  EXPECT_EQ(p->killAreas, nullptr);
  DeathTrigger_Update(d, 1.0f / 30);
  EXPECT_EQ(Forced(), -1);
}

TEST_F(TriggerObjects, SegmentTriggerSetsItsSwitchOnceAndGoes) {
  Moby* s = &segments_->instances[0];
  MobyTestWorld::Place(s, 0xABCD1234u);
  auto* p = static_cast<SegmentTriggerPvars*>(s->pvars);
  {
    // The capture ends with this block, so the count of one covers the failed Init alone.
    ErrCapture errors;
    s->state = SEGMENTTRIGGER_CHECK_TRIGGER;
    EXPECT_EQ(SegmentTrigger_Init(s), 0);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors.Text(0).find("is a CHECK_TRIGGER type, but has no trigger!"), std::string::npos);
  }
  p->trigger = Link<TriggerLink>(boxes_[0]);
  ASSERT_EQ(SegmentTrigger_Init(s), 1);
  const int32_t level = GS_GetCurrentLevel();
  SegmentTrigger_Update(s, 1.0f / 30);
  // -1 means that the switch has no record yet; the update ran with the hero outside the box and
  // left it so.
  EXPECT_EQ(GS_GetLevelSwitch(level, 0xABCD1234u), -1);
  lotest::PlaceHero(0, 0, 0);
  SegmentTrigger_Update(s, 1.0f / 30);
  // The moby's own key, 0xABCD1234, is also the key of the switch it sets. Having set it, the
  // trigger deactivates itself.
  EXPECT_EQ(GS_GetLevelSwitch(level, 0xABCD1234u), 1);
  EXPECT_FALSE(s->flags & MOBY_FLAG_ACTIVE);
}

TEST_F(TriggerObjects, ASwitchLostToFullRecordsIsReported) {
  const int32_t level = GS_GetCurrentLevel();
  // Four keys fill the level's switch records, so the trigger's own key 0x77 finds no room.
  for (uint32_t k = 1; k <= 4; ++k) ASSERT_EQ(GS_SetLevelSwitch(level, k, 1), 1);
  Moby* s = &segments_->instances[0];
  MobyTestWorld::Place(s, 0x77u);
  static_cast<SegmentTriggerPvars*>(s->pvars)->trigger = Link<TriggerLink>(boxes_[0]);
  ASSERT_EQ(SegmentTrigger_Init(s), 1);
  lotest::PlaceHero(0, 0, 0);
  // Capturing starts after Init, so the one report counted must come from the update.
  ErrCapture errors;
  SegmentTrigger_Update(s, 1.0f / 30);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors.Text(0).find("<0x00000077>"), std::string::npos) << errors.Text(0);
  EXPECT_NE(errors.Text(0).find("switch records are full"), std::string::npos);
}

TEST_F(TriggerObjects, AGroupCountsItsMembersGoneAndGoesWhenAllAre) {
  Moby* g = &groups_->instances[0];
  MobyTestWorld::Place(g, 0x300);
  auto* p = static_cast<MobyGroupPvars*>(g->pvars);
  {
    ErrCapture errors;
    EXPECT_EQ(MobyGroup_Init(g), 0);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors.Severity(0), ERR_FATAL);
    EXPECT_NE(errors.Text(0).find("has no mobys in it. Failing creation"), std::string::npos);
  }
  // Eight members, one for each bit of the destroyed mask checked at the end.
  for (int i = 0; i < 8; ++i) {
    MobyTestWorld::Place(&members_->instances[i], 0x400 + i);
    p->mobysToCheck[i] = Link<MobyLink>(&members_->instances[i]);
  }
  ASSERT_EQ(MobyGroup_Init(g), 1);
  EXPECT_EQ(p->count, 8);
  for (int i = 0; i < 8; ++i) {
    MobyGroup_Update(g, 1.0f / 30);
    // The state holds the number of members found gone by this update. In round i exactly i
    // members were removed before it, and the group must stay active up to round 7.
    EXPECT_EQ(g->state, i);
    ASSERT_TRUE(g->flags & MOBY_FLAG_ACTIVE);
    // Even members lose their active flag and odd ones get the dying flag, so both ways of being
    // gone are counted.
    if (i % 2)
      members_->instances[i].flags |= 0x2;  // dying counts as gone
    else
      members_->instances[i].flags &= ~uint32_t(MOBY_FLAG_ACTIVE);
  }
  MobyGroup_Update(g, 1.0f / 30);
  // 255 is eight set bits, one for each member. It is the ninth update that sees them all gone and
  // ends the group.
  EXPECT_EQ(p->destroyed, 255);
  EXPECT_FALSE(g->flags & MOBY_FLAG_ACTIVE);
}

TEST_F(TriggerObjects, ContinuePointsActivateOnTheirVolumeOrOnRequestOnce) {
  Moby* a = &points_->instances[0];
  Moby* b = &points_->instances[1];
  MobyTestWorld::Place(a, 0x500, 1, 2, 3);
  MobyTestWorld::Place(b, 0x501, 7, 8, 9);
  auto* pa = static_cast<ContinuePointPvars*>(a->pvars);
  auto* pb = static_cast<ContinuePointPvars*>(b->pvars);
  // Only the first point has a volume; the second can become current by request alone.
  pa->activateTrigger = Link<TriggerLink>(boxes_[0]);
  pa->index = 1;
  pb->index = 2;
  a->switchKey = 0x600;
  ASSERT_EQ(ContinuePoint_Init(a), 1);
  ASSERT_EQ(ContinuePoint_Init(b), 1);
  GameStateBlock* gs = GS_GetBlock();

  ContinuePoint_Update(a, 1.0f / 30);
  EXPECT_EQ(ContinuePoint_Current(), nullptr);
  lotest::PlaceHero(0, 0, 0);
  ContinuePoint_Update(a, 1.0f / 30);
  EXPECT_EQ(ContinuePoint_Current(), a);
  // The continue flag takes the index of the point that became current, and the point's switch key
  // is set along with it.
  EXPECT_EQ(gs->continueFlag, 1);
  EXPECT_EQ(GS_GetLevelSwitch(GS_GetCurrentLevel(), 0x600), 1);

  // A request from afar (a script) makes the other one current.
  b->flags |= CONTINUEPOINT_REQUEST;
  ContinuePoint_Update(b, 1.0f / 30);
  EXPECT_EQ(ContinuePoint_Current(), b);
  EXPECT_EQ(gs->continueFlag, 2);
  EXPECT_FALSE(b->flags & CONTINUEPOINT_REQUEST);
  // The current one does nothing, even when asked; the first activates again now.
  b->flags |= CONTINUEPOINT_REQUEST;
  // The request flag is cleared by an activation, so finding it still set proves that the update
  // left the current point alone.
  ContinuePoint_Update(b, 1.0f / 30);
  EXPECT_TRUE(b->flags & CONTINUEPOINT_REQUEST);
  ContinuePoint_Update(a, 1.0f / 30);
  EXPECT_EQ(ContinuePoint_Current(), a);
  EXPECT_EQ(gs->continueFlag, 1);
}

TEST_F(TriggerObjects, ARegionNeedsAZoneAndRegistersOnlyWhileTheLevelLoads) {
  Moby* r = &regions_->instances[0];
  MobyTestWorld::Place(r, 0x700);
  auto* p = static_cast<RegionPvars*>(r->pvars);
  {
    ErrCapture errors;
    EXPECT_EQ(Region_Init(r), 0);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors.Text(0).find("Failed to create region \"<0x00000700>\". No zone was set!"), std::string::npos)
        << errors.Text(0);
  }
  // Outside the level load (a spawn) nothing is registered, so every group stays drawn.
  p->zone = Link<TriggerLink>(boxes_[0]);
  // Groups 0 and 3 give bits 0 and 3 of the mask: 1 + 8 = 0x9, as checked after the load.
  p->groups[0] = p->groups[3] = 1;
  LEVEL_DrawGroupsModuleReset();
  ASSERT_EQ(Region_Init(r), 1);
  const VEC3 inZone{0, 0, 0};
  LEVEL_UpdateDrawGroupsAt(&inZone);
  EXPECT_EQ(LEVEL_GetDrawGroupMask(), 0xFFFFFFFFu);
  // The level load registers the zone with the mask of its set groups.
  p->zone = Link<TriggerLink>(boxes_[0]);
  // Init runs here as part of the level load, unlike the direct call above. The zone had to be
  // written as an offset again, since that first Init had already resolved it.
  MOBY_InitMobys();
  EXPECT_TRUE(r->flags & MOBY_FLAG_ACTIVE);
  LEVEL_UpdateDrawGroupsAt(&inZone);
  EXPECT_EQ(LEVEL_GetDrawGroupMask(), 0x9u);
  // The registered zone lies in this fixture's level, while the draw group module outlives it, so
  // the registration is dropped here.
  LEVEL_DrawGroupsModuleReset();
}

}  // namespace
