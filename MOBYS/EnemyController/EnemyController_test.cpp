// test-labels: enemyctl enemies
#include "MOBYS/EnemyController/EnemyController.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "CORE/Player/player.h"
#include "CORE/behaviors/navigate.h"
#include "MOBYS/levelobject_test_world.h"
#include "SHARED/error_capture.h"

namespace {

// Single precision is enough here, since every check that uses it allows an error of 1e-5 or more.
constexpr float kPi = 3.14159265f;

// A test member: counts its updates and moves, walks when told to.
struct MemberPvars {
  // The fixture hands this record's address to the controller, so tests set its bounds and target
  // directly and read the assigned ring points back from target.
  Navigate nav;
  // Added to x on each update. The fixture zeroes it and no test changes it, so any movement seen
  // in a test comes from the controller.
  float step;
};
// Plain globals because the class hooks are free functions that receive only the moby; the fixture
// resets both for each test.
int g_Updates = 0, g_Moved = 0;
int32_t MemberInit(Moby*) { return 1; }
void MemberDestroy(Moby*) {}
void MemberUpdate(Moby* m, float) {
  ++g_Updates;
  m->matrix.m[12] += static_cast<MemberPvars*>(m->pvars)->step;
}
void MemberMoved(Moby*) { ++g_Moved; }
// MemberMoved sits in the last hook position, which is how the separation test can count the
// members that were pushed.
const MobyClass kMemberClass = {"TestMember", MemberInit, MemberDestroy, MemberUpdate, nullptr, nullptr, 48, 0,
                                nullptr, nullptr, MemberMoved};

// Builds one controller and 14 members, two more than the 12 slots, so that member 12 can meet a
// full controller and member 13 can take a slot freed later. The hero starts at the origin, inside
// the update area. Init is not run here: tests that need it set the pvars first and call it
// themselves, the others call single steps directly.
class Controller : public ::testing::Test {
 protected:
  // Blocks of 352 bytes: room for the controller's private block.
  Controller() : world_(2, 20, sizeof(EnemyControllerState), 4096) {
    ctlType_ = world_.AddType(&EnemyController_Class, 2);
    memberType_ = world_.AddType(&kMemberClass, 14);
    area_ = world_.AddData<TriggerVolume>();
    // Centre, then half extents: the box reaches from -10 to 10 on each axis, so a hero at x = 20
    // is outside.
    lotest::MakeBox(area_, {0, 0, 0}, {10, 10, 10});
    world_.Install();
    ctl_ = &ctlType_->instances[0];
    MobyTestWorld::Place(ctl_, 0x1234);
    // Clears the private block, so every test starts with 12 free slots, no requests and no ring
    // anchors.
    EnemyController_FixLinks(ctl_);
    for (uint32_t i = 0; i < 14; ++i) {
      Moby* m = &memberType_->instances[i];
      // Members stand one unit apart along x. The uid encodes the index, which LeavingDestroy uses
      // to find a member's slot variable.
      MobyTestWorld::Place(m, 0x100 + i, float(i), 0, 0);
      auto* p = static_cast<MemberPvars*>(m->pvars);
      // Zeroing also leaves bounds null, so a member may stand anywhere until a test gives it a
      // box.
      std::memset(p, 0, sizeof *p);
      p->nav.state = NAV_STATE_NO_FLOOR;  // no floor below these tests
    }
    lotest::PlaceHero(0, 0, 0);
    g_Updates = g_Moved = 0;
  }
  EnemyControllerPvars* P() { return static_cast<EnemyControllerPvars*>(ctl_->pvars); }
  EnemyControllerState* S() { return EnemyController_State(ctl_); }
  Moby* M(uint32_t i) { return &memberType_->instances[i]; }
  Navigate* Nav(uint32_t i) { return &static_cast<MemberPvars*>(M(i)->pvars)->nav; }
  // With these radii two attackers overlap below a distance of 1.0 and two idle members below 1.5.
  uint8_t Add(uint32_t i) { return EnemyController_Add(ctl_, M(i), Nav(i), 0.5f, 0.75f); }
  // Stores the offset of the volume in the world's data in place of a pointer, the form a link has
  // before Init resolves it. Call it before Init; the field must not be dereferenced in between.
  void Link(TriggerLink* field, TriggerVolume* v) {
    *field = reinterpret_cast<TriggerVolume*>(uintptr_t(world_.OffsetOf(v)));
  }

  MobyTestWorld world_;
  MobyType* ctlType_;
  MobyType* memberType_;
  TriggerVolume* area_;
  Moby* ctl_;
  lotest::StubAnswers stubs_;
};

TEST_F(Controller, InitRefusesAndWarnsAsTheLevelDesignerNeedsToKnow) {
  // One row per outcome: wrong start state, collision without an area, no area, no area under the
  // one uid that is spared the warning, and a valid setup. A severity of -1 with empty text stands
  // for no report.
  struct Case {
    uint8_t state;
    bool area;
    uint8_t envColl;
    Signature uid;
    int32_t result;
    int severity;
    const char* text;
  } cases[] = {
      {1, true, 0, 0x1234, 0, ERR_FATAL, "Enemy controller \"<0x00001234>\" doesn't start in the INIT state. It must."},
      {0, false, 1, 0x1234, 0, ERR_FATAL,
       "Enemy controller \"<0x00001234>\" uses collision and does not have an update area. You NEED to use an "
       "update area"},
      {0, false, 0, 0x1234, 1, ERR_WARNING,
       "Enemy controller \"<0x00001234>\" does not have an update area. You'll get better performance if you give "
       "it one"},
      {0, false, 0, SIG_CalcCaseInsensitiveSignature("Setup19EnemyController"), 1, -1, ""},
      {0, true, 1, 0x1234, 1, -1, ""},
  };
  for (const Case& c : cases) {
    std::memset(P(), 0, sizeof *P());
    ctl_->state = c.state;
    ctl_->uid = c.uid;
    // Cleared so that the 255 expected below can only have been written by Init.
    ctl_->unk70 = 0;
    if (c.area) Link(&P()->updateArea, area_);
    P()->envColl = c.envColl;
    // Declared inside the loop, so report 0 belongs to this case alone.
    ErrCapture reports;
    EXPECT_EQ(EnemyController_Init(ctl_), c.result) << c.text;
    EXPECT_EQ(reports.Severity(0), c.severity) << c.text;
    EXPECT_EQ(reports.Text(0), c.text);
    // Without an area there is no border to wait for, so Init itself makes the controller active
    // at full opacity. With an area the first update decides the state.
    if (c.result && !c.area) {
      EXPECT_EQ(ctl_->state, ENEMYCTL_ACTIVE);
      EXPECT_EQ(ctl_->unk70, 255.0f);
    }
    // The offset written by Link has become a real pointer.
    if (c.result && c.area) { EXPECT_EQ(P()->updateArea, area_); }
  }
}

TEST_F(Controller, AddKeepsOneSlotPerMobyAndAFullControllerGivesNoSlot) {
  EXPECT_EQ(Add(0), 0);
  // Adding the same moby again returns its existing slot and does not use up a second one.
  EXPECT_EQ(Add(0), 0);
  EXPECT_EQ(Add(1), 1);
  EXPECT_TRUE(M(1)->flags & MOBY_FLAG_OWNER_UPDATES);
  EXPECT_EQ(S()->members[1].attackRadius, 0.5f);
  EXPECT_EQ(S()->members[1].idleRadius, 0.75f);
  for (uint32_t i = 2; i < 12; ++i) EXPECT_EQ(Add(i), i);
  ErrCapture reports;
  EXPECT_EQ(Add(12), ENEMYCTL_NO_SLOT);
  EXPECT_EQ(reports.Severity(0), ERR_FATAL);
  EXPECT_EQ(reports.Text(0), "Enemy Controller \"<0x00001234>\" is full");
  // A refused moby must not be marked as updated by an owner, because no slot refers to it and the
  // controller would not update it.
  EXPECT_FALSE(M(12)->flags & MOBY_FLAG_OWNER_UPDATES);

  // Slot 255 lies past the members: every operation by slot leaves the controller alone.
  const EnemyControllerState before = *S();
  // At 28 bytes a member, slot 255 would start 7140 bytes in, far past the 352-byte block. The
  // comparison below also covers the request count and the anchors, not just the members.
  uint8_t slot = ENEMYCTL_NO_SLOT;
  EnemyController_RequestAttack(ctl_, slot);
  EnemyController_ReleaseAttack(ctl_, slot);
  EnemyController_SetMemberFlag(ctl_, slot, 3, 1);
  EnemyController_Remove(ctl_, &slot);
  EXPECT_EQ(EnemyController_MemberArrived(ctl_, slot), 0);
  EXPECT_EQ(std::memcmp(&before, S(), sizeof before), 0);

  // Removing frees the slot and forgets it; a freed slot is taken again.
  slot = 4;
  // Flag and count are set by hand and must agree: one requester, count 1. Removing that member
  // has to withdraw its request too, which brings the count to 0.
  S()->members[4].flags = ENEMYCTL_WANTS_ATTACK;
  S()->requestCount = 1;
  EnemyController_Remove(ctl_, &slot);
  EXPECT_EQ(slot, ENEMYCTL_NO_SLOT);
  EXPECT_EQ(S()->requestCount, 0);
  EXPECT_EQ(Add(13), 4);
}

TEST_F(Controller, SetMemberFlagActsOnlyOnAController) {
  Add(0);
  // The bit argument is an index, not a mask: bit 3 is 1 << 3 = 0x8, the self-update flag.
  EnemyController_SetMemberFlag(ctl_, 0, 3, 1);
  EXPECT_EQ(S()->members[0].flags, ENEMYCTL_SELF_UPDATE);
  EnemyController_SetMemberFlag(M(5), 0, 3, 1);  // a member type is no controller
  EnemyController_SetMemberFlag(ctl_, 0, 3, 0);
  EXPECT_EQ(S()->members[0].flags, 0);
  EXPECT_EQ(EnemyController_Resolve(M(5)), nullptr);
  EXPECT_EQ(EnemyController_Resolve(ctl_), ctl_);
}

TEST_F(Controller, UpdateAreaStartsByTheHeroAndCrossesOnlyAfterThirtyFrames) {
  Link(&P()->updateArea, area_);
  ASSERT_EQ(EnemyController_Init(ctl_), 1);
  Add(0);
  lotest::PlaceHero(20, 0, 0);
  // The first update places the controller on the hero's side at once, without the 30-frame wait
  // that applies to later crossings.
  EnemyController_Update(ctl_, 1.0f / 30);
  EXPECT_EQ(ctl_->state, ENEMYCTL_DORMANT);
  EXPECT_TRUE(M(0)->flags & MOBY_FLAG_HIDDEN);
  EXPECT_EQ(g_Updates, 0);

  lotest::PlaceHero(0, 0, 0);
  // Frames 1 to 29 inside only count; neither the opacity nor the members change until the 30th.
  for (int f = 0; f < 29; ++f) EnemyController_Update(ctl_, 1.0f / 30);
  EXPECT_EQ(ctl_->state, ENEMYCTL_DORMANT);
  EXPECT_EQ(ctl_->unk70, 0.0f);
  EXPECT_EQ(g_Updates, 0);
  EnemyController_Update(ctl_, 1.0f / 30);
  EXPECT_EQ(ctl_->state, ENEMYCTL_FADE_IN);
  // A fade moves 255 / 30 = 8.5 per frame, and the crossing frame already takes the first step.
  // The 29 updates that follow complete 30 * 8.5 = 255 and end the fade.
  EXPECT_EQ(ctl_->unk70, 8.5f);
  EXPECT_EQ(M(0)->flags & (MOBY_FLAG_HIDDEN | MOBY_FLAG_FADE), MOBY_FLAG_FADE);
  EXPECT_EQ(M(0)->colour, 0x09FFFFFFu);  // 8.5 rounds to 9
  EXPECT_EQ(g_Updates, 1);
  for (int f = 0; f < 29; ++f) EnemyController_Update(ctl_, 1.0f / 30);
  EXPECT_EQ(ctl_->state, ENEMYCTL_ACTIVE);
  EXPECT_EQ(M(0)->flags & (MOBY_FLAG_HIDDEN | MOBY_FLAG_FADE), 0u);

  // A dip outside shorter than 30 frames restarts the count.
  lotest::PlaceHero(20, 0, 0);
  // 20 frames outside, one inside, then 29 outside. Had the single frame inside not reset the
  // count, the border would be crossed on the 10th of the last 29.
  for (int f = 0; f < 20; ++f) EnemyController_Update(ctl_, 1.0f / 30);
  lotest::PlaceHero(0, 0, 0);
  EnemyController_Update(ctl_, 1.0f / 30);
  lotest::PlaceHero(20, 0, 0);
  for (int f = 0; f < 29; ++f) EnemyController_Update(ctl_, 1.0f / 30);
  EXPECT_EQ(ctl_->state, ENEMYCTL_ACTIVE);
  EnemyController_Update(ctl_, 1.0f / 30);
  EXPECT_EQ(ctl_->state, ENEMYCTL_FADE_OUT);
  // Fading out also starts on the crossing frame: 255 - 8.5 = 246.5.
  EXPECT_EQ(ctl_->unk70, 255.0f - 8.5f);
}

TEST_F(Controller, FirstUpdateInsideIsActiveAndNoAreaNeverFades) {
  Link(&P()->updateArea, area_);
  ASSERT_EQ(EnemyController_Init(ctl_), 1);
  EXPECT_EQ(ctl_->state, ENEMYCTL_INIT);
  Add(0);
  // Hidden by hand, so the check below proves that becoming active shows the members again.
  M(0)->flags |= MOBY_FLAG_HIDDEN;
  EnemyController_Update(ctl_, 1.0f / 30);
  EXPECT_EQ(ctl_->state, ENEMYCTL_ACTIVE);
  EXPECT_EQ(ctl_->unk70, 255.0f);
  EXPECT_FALSE(M(0)->flags & MOBY_FLAG_HIDDEN);
  EXPECT_EQ(g_Updates, 1);

  std::memset(P(), 0, sizeof *P());
  // Init refuses any other start state, so it must go back to 0 before the second call.
  ctl_->state = 0;
  ErrCapture reports;
  ASSERT_EQ(EnemyController_Init(ctl_), 1);
  lotest::PlaceHero(500, 0, 0);
  // 40 frames is longer than the 30-frame wait, so a border, if there were one, would have been
  // crossed.
  for (int f = 0; f < 40; ++f) EnemyController_Update(ctl_, 1.0f / 30);
  EXPECT_EQ(ctl_->state, ENEMYCTL_ACTIVE);
}

// Ranking: the nearest attackingMax requesters are granted, a granted one keeps a 1-unit edge.
TEST_F(Controller, RankingGrantsTheNearestWithTheAdvantageOfTheGranted) {
  P()->firstWaveDist = 2.5f;
  P()->secondWaveDist = 5.0f;
  for (uint32_t i = 0; i < 4; ++i) Add(i);
  const float xs[4] = {0.0f, 0.8f, 2.0f, 3.0f};
  const VEC3 target{-0.5f, 0, 0};  // distances 0.5, 1.3, 2.5, 3.5
  // The edge is worth one unit of distance. Granted member 1 counts as 1.3 - 1 = 0.3 and beats
  // member 0 at 0.5, so it keeps its grant. Granted member 3 counts as 3.5 - 1 = 2.5 and loses it
  // to member 0. A maximum of 5 with four requesters grants all four.
  struct Case {
    uint8_t max;
    uint8_t grantedBefore;  // member bits already granted
    uint8_t expected;
  } cases[] = {{0, 0, 0}, {1, 0, 0x1}, {3, 0, 0x7}, {1, 0x2, 0x2}, {1, 0x8, 0x1}, {5, 0, 0xF}};
  for (const Case& c : cases) {
    P()->attackingMax = c.max;
    // The flags are written directly instead of through RequestAttack, so the count has to be set
    // to match them.
    S()->requestCount = 4;
    for (uint32_t i = 0; i < 4; ++i) {
      M(i)->matrix.m[12] = xs[i];
      S()->members[i].flags = ENEMYCTL_WANTS_ATTACK | ((c.grantedBefore >> i & 1) ? ENEMYCTL_ATTACK_GRANTED : 0);
    }
    EnemyController_RankAttackers(ctl_, &target);
    uint8_t granted = 0;
    for (uint32_t i = 0; i < 4; ++i) granted |= (S()->members[i].flags & ENEMYCTL_ATTACK_GRANTED) ? 1 << i : 0;
    EXPECT_EQ(granted, c.expected) << "max " << int(c.max) << " before " << int(c.grantedBefore);
  }
}

TEST_F(Controller, RequestsAreGrantedAtOnceUpToTheMaximum) {
  P()->attackingMax = 1;
  P()->firstWaveDist = 2.0f;
  Add(0);
  Add(1);
  EnemyController_RequestAttack(ctl_, 0);
  // A repeated request changes nothing; counting it twice would leave a request behind after the
  // release.
  EnemyController_RequestAttack(ctl_, 0);
  EXPECT_EQ(S()->requestCount, 1);
  EXPECT_EQ(S()->members[0].flags, ENEMYCTL_WANTS_ATTACK | ENEMYCTL_ATTACK_GRANTED);
  EXPECT_NEAR(std::hypot(Nav(0)->target.x, Nav(0)->target.y), 2.0f, 1e-5f);  // placed at once
  EnemyController_RequestAttack(ctl_, 1);
  EXPECT_EQ(S()->members[1].flags, ENEMYCTL_WANTS_ATTACK);
  // Release clears both the request and the grant and lowers the count from 2 to 1, leaving member
  // 1's request in place.
  EnemyController_ReleaseAttack(ctl_, 0);
  EXPECT_EQ(S()->members[0].flags, 0);
  EXPECT_EQ(S()->requestCount, 1);
}

TEST(ControllerAngles, SpreadAnglesOnHandWorkedSets) {
  EnemyControllerMember rec[3] = {};
  EnemyControllerMember* members[3] = {&rec[0], &rec[1], &rec[2]};
  // A quarter of pi, the least spacing asked for in the table.
  const float q = 0.785398f;
  // In the first row 0 is the anchor and 0.1 moves out to 0.785. In the last row 3.1 and -3.1 are
  // only 2 * pi - 6.2 = 0.083 apart across the wrap, so the second goes to 3.1 + 0.785 = 3.885,
  // which wraps to -2.398.
  struct Case {
    uint32_t n;
    float in[3];
    int previousAnchor;  // -1 none
    float out[3];
    int anchor;
  } cases[] = {
      {2, {0.0f, 0.1f}, -1, {0.0f, q}, 0},
      {3, {-0.1f, 0.0f, 0.1f}, -1, {-q, 0.0f, q}, 1},
      // The previous anchor is within 0.5 of the most central key, so it stays and the others
      // are laid out from it.
      {3, {-0.1f, 0.0f, 0.1f}, 0, {-0.1f, -0.1f + q, -0.1f + 2 * q}, 0},
      // Wide apart already: nothing moves.
      {3, {0.0f, 2.0f, -2.0f}, -1, {0.0f, 2.0f, -2.0f}, 0},
      // Across the wrap at pi.
      {2, {3.1f, -3.1f}, -1, {3.1f, 3.1f + q - 2 * kPi}, 0},
  };
  for (const Case& c : cases) {
    float a[3] = {c.in[0], c.in[1], c.in[2]};
    // The anchor is both input and output: it brings in the previous choice, or null, and returns
    // the one used this time.
    EnemyControllerMember* anchor = c.previousAnchor < 0 ? nullptr : &rec[c.previousAnchor];
    EnemyController_SpreadAngles(a, members, c.n, &anchor, q);
    for (uint32_t i = 0; i < c.n; ++i) EXPECT_NEAR(a[i], c.out[i], 1e-5f) << "case " << c.in[0] << " member " << i;
    EXPECT_EQ(anchor, &rec[c.anchor]);
  }
  // Two at exactly the same angle: the second is moved to the side away from... the anchor
  // itself, which is no side: backward.
  float same[2] = {1.0f, 1.0f};
  EnemyControllerMember* anchor = nullptr;
  EnemyController_SpreadAngles(same, members, 2, &anchor, q / 2);
  // 1.0 - 0.393 = 0.607; the first member is the anchor and keeps its angle.
  EXPECT_NEAR(same[1], 1.0f - q / 2, 1e-5f);
}

TEST_F(Controller, MemberArrivedAnswersByTheTolerance) {
  Add(0);
  M(0)->matrix.m[12] = 1.0f;
  M(0)->matrix.m[14] = 1.0f;
  // The tolerance is 0.3 on each axis separately: 0.29 off in both x and z still counts as
  // arrived, though the distance is 0.41. Results are 0 for no request, 1 for still on the way, 2
  // for arrived with a grant and 3 for arrived while waiting.
  struct Case {
    uint8_t flags;
    float tx, tz;
    int32_t expected;
  } cases[] = {
      {0, 1.0f, 1.0f, 0},
      {ENEMYCTL_WANTS_ATTACK, 1.31f, 1.0f, 1},
      {ENEMYCTL_WANTS_ATTACK, 1.0f, 0.69f, 1},
      {ENEMYCTL_WANTS_ATTACK, 1.29f, 0.71f, 3},
      {ENEMYCTL_WANTS_ATTACK | ENEMYCTL_ATTACK_GRANTED, 1.29f, 1.29f, 2},
  };
  for (const Case& c : cases) {
    S()->members[0].flags = c.flags;
    // The target is a ground-plane point: its second component is compared with the moby's z,
    // matrix element 14.
    Nav(0)->target = {c.tx, c.tz};
    EXPECT_EQ(EnemyController_MemberArrived(ctl_, 0), c.expected) << c.tx << " " << c.tz;
  }
}

TEST_F(Controller, RingsSpreadAttackersAndWaitersRoundTheTarget) {
  P()->attackingMax = 2;
  P()->firstWaveDist = 2.0f;
  P()->secondWaveDist = 4.0f;
  for (uint32_t i = 0; i < 4; ++i) {
    Add(i);
    M(i)->matrix.m[12] = 3.0f;
    // Nearly the same direction for all four, so without spreading each pair would share one ring
    // point.
    M(i)->matrix.m[14] = 0.01f * i;
    S()->members[i].flags = ENEMYCTL_WANTS_ATTACK | (i < 2 ? ENEMYCTL_ATTACK_GRANTED : 0);
  }
  const VEC3 target{0, 0, 0};
  EnemyController_AssignPositions(ctl_, &target);
  auto angle = [&](uint32_t i) { return std::atan2(Nav(i)->target.y, Nav(i)->target.x); };
  auto radius = [&](uint32_t i) { return std::hypot(Nav(i)->target.x, Nav(i)->target.y); };
  EXPECT_NEAR(radius(0), 2.0f, 1e-4f);
  EXPECT_NEAR(radius(1), 2.0f, 1e-4f);
  EXPECT_NEAR(std::fabs(angle(1) - angle(0)), kPi / 4, 1e-4f);
  EXPECT_NEAR(radius(2), 4.0f, 1e-4f);
  // Half the inner angle at twice the radius gives the same arc between neighbours: 2 * pi / 4 = 4
  // * pi / 8 = 1.57.
  EXPECT_NEAR(std::fabs(angle(3) - angle(2)), kPi / 8, 1e-4f);

  // First-person view: the inner ring grows by the hero's aim height.
  heroObject.state = 35;
  heroObject.firstPerson.sphereRadius = 0.4f + 0.6f;
  EnemyController_AssignPositions(ctl_, &target);
  // The radius of 1.0 exceeds 0.4 by 0.6, and the inner ring grows by that much, from 2.0 to 2.6;
  // the outer ring stays at 4.0.
  EXPECT_NEAR(radius(0), 2.6f, 1e-4f);
  EXPECT_NEAR(radius(2), 4.0f, 1e-4f);
  // heroObject is global and outlives the fixture, so the values are put back for the tests that
  // follow.
  heroObject.state = 0;
  heroObject.firstPerson.sphereRadius = 0.4f;
}

TEST_F(Controller, ARefusedRingPointTriesAFreeAngleThenMovesToTheOuterRing) {
  P()->attackingMax = 2;
  P()->firstWaveDist = 2.0f;
  P()->secondWaveDist = 4.0f;
  // Member 0 may stand only in a small box an eighth of a turn from its own place: its spread
  // point is refused and the free angle pi/4 further on is found. Member 1 may stand only far
  // away: it loses its grant and waits on the outer ring, clamped into its box.
  TriggerVolume* north = world_.AddData<TriggerVolume>();
  // The box spans x 0.86 to 1.46 and z 1.33 to 1.93. Member 0 stands at angle 0.165, whose ring
  // point (1.97, 0.33) lies outside; pi/4 further on, angle 0.951 gives (1.16, 1.63), the centre
  // of the box.
  lotest::MakeBox(north, {1.16f, 0, 1.63f}, {0.3f, 5, 0.3f});
  TriggerVolume* far = world_.AddData<TriggerVolume>();
  // This box starts at x = 4.5, beyond both rings (radius 2 and 4). No inner angle can fit, and
  // the outer point is clamped to the near face at 4.5.
  lotest::MakeBox(far, {5.0f, 0, 0.0f}, {0.5f, 5, 3.0f});
  Nav(0)->bounds = north;
  Nav(1)->bounds = far;
  for (uint32_t i = 0; i < 2; ++i) {
    Add(i);
    M(i)->matrix.m[12] = 3.0f;
    M(i)->matrix.m[14] = i ? -0.5f : 0.5f;
    S()->members[i].flags = ENEMYCTL_WANTS_ATTACK | ENEMYCTL_ATTACK_GRANTED;
  }
  const VEC3 target{0, 0, 0};
  EnemyController_AssignPositions(ctl_, &target);
  EXPECT_TRUE(S()->members[0].flags & ENEMYCTL_ATTACK_GRANTED);
  const VEC3 p0{Nav(0)->target.x, 0, Nav(0)->target.y};
  EXPECT_TRUE(TRIGGER_IsPointInside(north, &p0));
  EXPECT_NEAR(std::hypot(p0.x, p0.z), 2.0f, 1e-4f);
  EXPECT_FALSE(S()->members[1].flags & ENEMYCTL_ATTACK_GRANTED);
  EXPECT_NEAR(Nav(1)->target.x, 4.5f, 1e-4f);
}

TEST_F(Controller, PushesSeparateOverlappingMembers) {
  for (uint32_t i = 0; i < 2; ++i) Add(i);
  M(0)->matrix.m[12] = 0.0f;
  M(1)->matrix.m[12] = 1.0f;  // radii 0.75 + 0.75 = 1.5: 0.5 of overlap
  // The radius is taken from the list entry, not from the member record, which lets the test
  // change it further down without touching the record.
  EnemyControllerEntry list[2] = {{&S()->members[0], {}, 0.75f, 0}, {&S()->members[1], {}, 0.75f, 1}};
  EnemyController_SeparateMembers(list, 2);
  EXPECT_NEAR(M(0)->matrix.m[12], -0.25f, 1e-5f);
  EXPECT_NEAR(M(1)->matrix.m[12], 1.25f, 1e-5f);
  // The moved hook runs once for each member that was pushed.
  EXPECT_EQ(g_Moved, 2);

  // Without a Navigate record a member is not moved; the other takes the whole overlap.
  M(0)->matrix.m[12] = 0.0f;
  M(1)->matrix.m[12] = 1.0f;
  S()->members[0].nav = nullptr;
  EnemyController_SeparateMembers(list, 2);
  EXPECT_EQ(M(0)->matrix.m[12], 0.0f);
  EXPECT_NEAR(M(1)->matrix.m[12], 1.5f, 1e-5f);
  S()->members[0].nav = Nav(0);

  // Not pushed: left alone.
  M(1)->matrix.m[12] = 1.0f;
  S()->members[1].flags = ENEMYCTL_NOT_PUSHED;
  EnemyController_SeparateMembers(list, 2);
  EXPECT_EQ(M(1)->matrix.m[12], 1.0f);

  // Attackers: the one farther from its own target moves the whole way, if it may stand there.
  S()->members[1].flags = ENEMYCTL_WANTS_ATTACK;
  Nav(0)->target = {0.0f, 0.0f};
  Nav(1)->target = {5.0f, 0.0f};
  list[0].radius = list[1].radius = 0.5f;  // 1.0 - 1.0: no overlap yet
  // Now the distance is 0.6 against a radius sum of 1.0, an overlap of 0.4. Member 0 stands on its
  // target and member 1 is 4.4 from its own, so member 1 takes all of it: 0.6 + 0.4 = 1.0.
  M(1)->matrix.m[12] = 0.6f;
  EnemyController_SeparateMembers(list, 2);
  EXPECT_NEAR(M(1)->matrix.m[12], 1.0f, 1e-5f);
  EXPECT_EQ(M(0)->matrix.m[12], 0.0f);
  // ... and when it may not, the other one moves instead.
  TriggerVolume* pen = world_.AddData<TriggerVolume>();
  // The pen spans x 0.5 to 0.7. Moving member 1 to 1.0 would leave it, so member 0 moves by the
  // 0.4 instead, to -0.4.
  lotest::MakeBox(pen, {0.6f, 0, 0}, {0.1f, 5, 1});
  Nav(1)->bounds = pen;
  M(1)->matrix.m[12] = 0.6f;
  EnemyController_SeparateMembers(list, 2);
  EXPECT_EQ(M(1)->matrix.m[12], 0.6f);
  EXPECT_NEAR(M(0)->matrix.m[12], -0.4f, 1e-5f);
}

TEST_F(Controller, KeepFromHeroUsesTheClearanceOfTheHerosState) {
  // Static because the type keeps a pointer to the set, and the fixture is torn down only after
  // the test body's locals are gone.
  static MobyCollPrim prim{MOBY_PRIM_SPHERE, {0, 0.5f, 0}, 0, {0.25f, 0, 0}, {}};
  static MobyPrimSet set{1, {}, &prim};
  memberType_->forms[0].prims[0] = &set;
  Add(0);
  struct Case {
    int32_t freeControl, state33;
    // View mode 2 gives the widest clearance, hero state 33 the narrowest and neither the middle
    // one. The member ends at its sphere's radius plus the clearance from the hero at the origin,
    // for example 0.25 + 0.82 = 1.07.
    float clearance;
  } cases[] = {{1, 0, 0.82f}, {0, 1, 0.3f}, {0, 0, 0.62f}};
  for (const Case& c : cases) {
    heroObject.firstPerson.viewMode = c.freeControl ? 2 : 5;
    heroObject.state = c.state33 ? 33 : 0;
    M(0)->matrix.m[12] = 0.5f;
    M(0)->matrix.m[14] = 0.0f;
    // An old position of 0.4 means the member moved 0.1 this frame, enough for the pass to act on
    // it.
    EnemyControllerEntry list[1] = {{&S()->members[0], {0.4f, 0, 0}, 0.75f, 0}};
    EnemyController_KeepFromHero(list, 1);
    EXPECT_NEAR(M(0)->matrix.m[12], 0.25f + c.clearance, 1e-5f);
    // Moved by no more than 0.01 this frame: left where it is.
    M(0)->matrix.m[12] = 0.5f;
    // Only 0.005 of movement, below the limit, although the member still overlaps the clearance.
    list[0].oldPosition = {0.495f, 0, 0};
    EnemyController_KeepFromHero(list, 1);
    EXPECT_EQ(M(0)->matrix.m[12], 0.5f);
  }
}

TEST_F(Controller, WorldCollisionTakesEightMembersAFrameFromTheCollideSlot) {
  for (uint32_t i = 0; i < 5; ++i) Add(i);
  S()->collideSlot = 3;
  // Works without an update area only because this test never calls Init, which would refuse the
  // combination.
  P()->envColl = 1;
  EnemyControllerEntry list[ENEMYCTL_SLOTS];
  uint32_t start;
  const uint32_t n = EnemyController_UpdateMembers(ctl_, 1.0f / 30, list, &start);
  EXPECT_EQ(n, 5u);
  EXPECT_EQ(start, 3u);
  EXPECT_EQ(g_Updates, 5);
  EnemyController_CollideMembers(ctl_, list, n, start);
  // The start moves on by the batch of eight, wrapped to the listed count: 11 % 5 = 1.
  EXPECT_EQ(S()->collideSlot, (3 + 8) % 5);

  // A member that updates itself is listed but not updated; a dying one is not listed.
  S()->members[0].flags = ENEMYCTL_SELF_UPDATE;
  M(1)->flags |= 0x4;
  g_Updates = 0;
  EXPECT_EQ(EnemyController_UpdateMembers(ctl_, 1.0f / 30, list, &start), 4u);
  // Members 1 to 4 are updated and members 0, 2, 3 and 4 are listed. The dying member therefore
  // still gets its update and is only kept out of the later passes.
  EXPECT_EQ(g_Updates, 4);
}

TEST_F(Controller, LineQueriesSkipTheExcludedAndTestShortSegmentsUpward) {
  static MobyCollPrim prim{MOBY_PRIM_SPHERE, {0, 0, 0}, 0, {0.5f, 0, 0}, {}};
  static MobyPrimSet set{1, {}, &prim};
  memberType_->forms[0].prims[0] = &set;
  for (uint32_t i = 0; i < 3; ++i) Add(i);  // at x = 0, 1, 2
  const VEC3 from{-1, 0, 0}, to{3, 0, 0};
  // Member 0 is first both along the line and in slot order.
  EXPECT_EQ(EnemyController_FindMemberOnLine(ctl_, nullptr, &from, &to), M(0));
  EXPECT_EQ(EnemyController_FindMemberOnLine(ctl_, M(0), &from, &to), M(1));
  // Room for one entry per slot, the most a query can return.
  Moby* out[12];
  EXPECT_EQ(EnemyController_ListMembersOnLine(out, ctl_, M(1), &from, &to), 2);
  EXPECT_EQ(out[0], M(0));
  EXPECT_EQ(out[1], M(2));
  // A segment of no length, 0.22 from the centre of member 2 and so inside its sphere of radius
  // 0.5. The second point is at y = 5, above every member, so a test upward from it meets nothing.
  const VEC3 inside{2.1f, -0.2f, 0};
  EXPECT_EQ(EnemyController_FindMemberOnLine(ctl_, nullptr, &inside, &inside), M(2));
  const VEC3 away{2.1f, 5, 0};
  EXPECT_EQ(EnemyController_FindMemberOnLine(ctl_, nullptr, &away, &away), nullptr);
}

// A member that frees its slot when destroyed, as enemy types do.
uint8_t g_Slot[14];
// The destroy hook gets only the moby, so the controller and the slots have to reach it through
// globals.
Moby* g_Ctl = nullptr;
void LeavingDestroy(Moby* m) { EnemyController_Remove(g_Ctl, &g_Slot[m->uid - 0x100]); }
const MobyClass kLeavingClass = {"TestLeaving", MemberInit, LeavingDestroy, MemberUpdate, nullptr, nullptr, 48, 0};

TEST_F(Controller, DestroyTriggerEmptiesTheControllerAndOnlyWithTheToggleEndsIt) {
  // Only the destroy hook is replaced, on this fixture's own type; the other hooks stay those of
  // the plain test member.
  memberType_->destroy = kLeavingClass.destroy;
  TriggerVolume* doom = world_.AddData<TriggerVolume>();
  // The hero stands at the origin inside this box, so the first update already fires the trigger.
  lotest::MakeBox(doom, {0, 0, 0}, {1, 1, 1});
  for (uint8_t keep = 0; keep < 2; ++keep) {
    std::memset(P(), 0, sizeof *P());
    // The first pass leaves the controller dying, so its pvars, private block, state and flags are
    // all reset before the second.
    EnemyController_FixLinks(ctl_);
    ctl_->state = 0;
    ctl_->flags = MOBY_FLAG_ACTIVE;
    Link(&P()->destroyTrigger, doom);
    P()->destroyControllerToo = uint8_t(1 - keep);
    ErrCapture reports;
    ASSERT_EQ(EnemyController_Init(ctl_), 1);
    g_Ctl = ctl_;
    for (uint32_t i = 0; i < 2; ++i) {
      M(i)->flags = MOBY_FLAG_ACTIVE;
      g_Slot[i] = Add(i);
    }
    // One update destroys both members. Each frees its own slot from inside its destroy hook, so
    // the member table changes while the controller is emptying it.
    EnemyController_Update(ctl_, 1.0f / 30);
    EXPECT_EQ(S()->members[0].moby, nullptr);
    EXPECT_EQ(S()->members[1].moby, nullptr);
    EXPECT_EQ(g_Slot[0], ENEMYCTL_NO_SLOT);
    // With the toggle off the controller is emptied but lives on; with it on, it dies with its
    // members.
    EXPECT_EQ((ctl_->flags & MOBY_FLAG_DYING) != 0, keep == 0);
  }
}

}  // namespace
