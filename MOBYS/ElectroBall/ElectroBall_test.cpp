// test-labels: weapons electric faults
#include "MOBYS/ElectroBall/ElectroBall.h"

#include <gtest/gtest.h>

#include <vector>

#include "ENGINE/damage.h"
#include "MOBYS/electric_test_rig.h"

namespace {

// Nine targets, one more than the table has slots, so a test can fill the table and still have one
// to be refused.
class ArcSlots : public electricrig::Rig {
 protected:
  void SetUp() override {
    electricrig::Rig::SetUp();
    for (int i = 0; i < 9; ++i) mobys_.push_back(AddTarget({float(i) * 2.0f, 0.0f, 5.0f}));
    Build();
  }
  // A member and not a local, because an open arc keeps reading its start point through the
  // address.
  VEC3 start_{0.0f, 1.0f, 0.0f};
  std::vector<Moby*> mobys_;
};

TEST_F(ArcSlots, OperationsAndTheHandlesTheyGive) {
  const int32_t a = ElectroBall_AddRandomSlot(&start_, 1.0f);
  const int32_t b = ElectroBall_AddSlot(&start_, mobys_[0]);
  EXPECT_EQ(a, 0x100) << "counter 1, slot 0";
  EXPECT_EQ(b, 0x201) << "counter 2, slot 1";
  ASSERT_NE(ElectroBall_GetSlot(a), nullptr);
  EXPECT_EQ(ElectroBall_GetSlot(a)->mode, ELECTRO_SLOT_RANDOM);
  EXPECT_EQ(ElectroBall_GetSlot(a)->life, 9.0f);
  EXPECT_EQ(ElectroBall_GetSlot(b)->mode, ELECTRO_SLOT_TARGET);
  EXPECT_EQ(ElectroBall_GetSlot(b)->life, 15.0f);
  EXPECT_EQ(ElectroBall_GetSlot(b)->priority, 1.0f);
  // The random arc ends on the sphere of its radius.
  const VEC3 off = ElectroBall_GetSlot(a)->offset;
  // The radius is 1, so the squared length is 1 as well, up to rounding.
  EXPECT_NEAR(V3LenSq(off), 1.0f, 1e-5f);
  ElectroBall_FreeSlot(a);
  EXPECT_EQ(ElectroBall_GetSlot(a), nullptr);
  // Slot 0 goes to the next owner under a new handle; the stale one reaches nothing.
  const int32_t c = ElectroBall_AddRandomSlot(&start_, 1.0f);
  // The two arcs above used counters 1 and 2, and slot 0 is the first free one: 3 << 8 | 0.
  EXPECT_EQ(c, 0x300);
  ElectroBallSlot* s = ElectroBall_GetSlot(c);
  ASSERT_NE(s, nullptr);
  const float life = s->life;
  // All three calls use the old name of slot 0, which c now holds. None may touch the new arc's
  // life or mode.
  ElectroBall_UpdateSlot(a, &start_);
  ElectroBall_FreeSlot(a);
  ElectroBall_ResetSlot(a);
  EXPECT_EQ(ElectroBall_GetSlot(c), s);
  EXPECT_EQ(s->life, life);
  EXPECT_EQ(s->mode, ELECTRO_SLOT_RANDOM);
  EXPECT_EQ(ElectroBall_GetSlot(0), nullptr);
  EXPECT_EQ(ElectroBall_GetSlot(0x0108), nullptr) << "an index beyond the table";
  // A step takes a frame of life; the last frame frees the slot.
  for (int i = 0; i < 8; ++i) ElectroBall_UpdateSlot(c, &start_);
  // Eight steps from 9 leave 1, and the next step reaches 0.
  EXPECT_EQ(s->life, 1.0f);
  ElectroBall_UpdateSlot(c, &start_);
  EXPECT_EQ(ElectroBall_GetSlot(c), nullptr);
}

// Arcs held when the level restarts (their balls are gone with the level's mobys) leave the
// table free, and no handle from before names a slot again.
TEST_F(ArcSlots, ALevelRestartFreesEveryHeldSlot) {
  std::vector<int32_t> held;
  for (int i = 0; i < ELECTRO_BALL_SLOTS; ++i) held.push_back(ElectroBall_AddSlot(&start_, mobys_[size_t(i)]));
  ASSERT_EQ(ElectroBall_AddSlot(&start_, mobys_[8]), 0) << "every slot taken at the target priority";
  ElectroBall_LevelRestart();
  for (int32_t h : held) EXPECT_EQ(ElectroBall_GetSlot(h), nullptr) << std::hex << h;
  EXPECT_FALSE(ElectroBall_IsTargeted(mobys_[0]));
  std::vector<int32_t> fresh;
  for (int i = 0; i < ELECTRO_BALL_SLOTS; ++i) fresh.push_back(ElectroBall_AddRandomSlot(&start_, 1.0f));
  for (int32_t h : fresh) {
    EXPECT_NE(ElectroBall_GetSlot(h), nullptr) << std::hex << h;
    for (int32_t old : held) EXPECT_NE(h, old);
  }
}

TEST_F(ArcSlots, ATargetArcTakesTheLowestRandomArcNeverTheReverse) {
  int32_t random[8];
  // Filling an empty table takes the slots in index order, which the expected order of replacement
  // below depends on.
  for (int32_t& h : random) h = ElectroBall_AddRandomSlot(&start_, 1.0f);
  for (int32_t i = 0; i < 8; ++i) EXPECT_EQ(random[i] & 0xFF, i);
  // Slot 2 holds a target arc: the ties among the rest go to the lowest index.
  ElectroBall_FreeSlot(random[2]);
  const int32_t t2 = ElectroBall_AddSlot(&start_, mobys_[0]);
  EXPECT_EQ(t2 & 0xFF, 2);
  // Priority 0.0 is not strictly above the lowest one in the table, also 0.0.
  EXPECT_EQ(ElectroBall_AddRandomSlot(&start_, 1.0f), 0) << "a random arc never takes a place";
  std::vector<int32_t> order;
  for (int i = 1; i < 8; ++i) {
    const int32_t h = ElectroBall_AddSlot(&start_, mobys_[size_t(i)]);
    ASSERT_NE(h, 0);
    order.push_back(h & 0xFF);
  }
  // Slot 2 is missing because its priority is already that of a target arc.
  EXPECT_EQ(order, (std::vector<int32_t>{0, 1, 3, 4, 5, 6, 7}));
  for (int32_t i = 0; i < 8; ++i) {
    if (i != 2) { EXPECT_EQ(ElectroBall_GetSlot(random[i]), nullptr) << "its owner's handle went stale"; }
  }
  // A table full of target arcs refuses both kinds.
  EXPECT_EQ(ElectroBall_AddSlot(&start_, mobys_[8]), 0);
  EXPECT_EQ(ElectroBall_AddRandomSlot(&start_, 1.0f), 0);
  EXPECT_NE(ElectroBall_GetSlot(t2), nullptr);
}

TEST_F(ArcSlots, IsTargetedSeesEveryOpenTargetArc) {
  std::vector<int32_t> handles;
  for (int i = 0; i < 8; ++i) handles.push_back(ElectroBall_AddSlot(&start_, mobys_[size_t(i)]));
  for (int i = 0; i < 8; ++i) EXPECT_TRUE(ElectroBall_IsTargeted(mobys_[size_t(i)])) << i;
  EXPECT_FALSE(ElectroBall_IsTargeted(mobys_[8]));
  // Freeing clears the slot's target, so the moby can be targeted again while the other arcs are
  // unaffected.
  ElectroBall_FreeSlot(handles[5]);
  EXPECT_FALSE(ElectroBall_IsTargeted(mobys_[5]));
  EXPECT_TRUE(ElectroBall_IsTargeted(mobys_[7]));
}

// After 65535 allocations the reuse counter wraps. Handle 0 means "no arc" to every owner: the
// counter skips 0, so a wrapped slot 0 is never named 0 and an owner holding 0 reaches nothing.
TEST_F(ArcSlots, TheWrappedCounterNeverNamesASlotZero) {
  // Freeing at once keeps all these arcs in slot 0 and leaves the counter at 65535. The next
  // increment gives 0, which is skipped for 1, hence 0x100 below.
  for (int i = 0; i < 65535; ++i) ElectroBall_FreeSlot(ElectroBall_AddRandomSlot(&start_, 1.0f));
  const int32_t h = ElectroBall_AddRandomSlot(&start_, 1.0f);
  EXPECT_EQ(h, 0x100);
  EXPECT_EQ(ElectroBall_GetSlot(0), nullptr);
  // Handle 0 has index 0, where a live arc now sits. The comparison with the stored handle is what
  // turns both calls away.
  ElectroBall_FreeSlot(0);
  ElectroBall_UpdateSlot(0, &start_);
  ASSERT_NE(ElectroBall_GetSlot(h), nullptr);
  EXPECT_EQ(ElectroBall_GetSlot(h)->life, 9.0f) << "untouched by the owner of no arc";
}

// Add and any AddTarget calls come before Build, and balls are spawned after it.
class Ball : public electricrig::Rig {
 protected:
  void Add(int balls = 4) { ballType_ = AddWeaponType(ElectroBall_Class, uint32_t(balls), ELECTRO_BALL_SIG); }
  static ElectroBallPrivate* P(Moby* m) { return static_cast<ElectroBallPrivate*>(m->privateData); }
  // The arc radius is fixed at 2 and the hero is the owner. The strike radius chooses whether the
  // ball hits anything.
  Moby* SpawnAt(VEC3 at, float life, float strike, int32_t entry = 101) {
    Moby* b = ElectroBall_Spawn(&at, entry, &hero(), life, 2.0f, strike);
    EXPECT_NE(b, nullptr);
    return b;
  }
  MobyType* ballType_ = nullptr;
};

TEST_F(Ball, InitAndTheLifeInFrames) {
  Add();
  Build();
  Moby* forever = SpawnAt({0, 1, 0}, -1.0f, 0.0f);
  Moby* brief = SpawnAt({2, 1, 0}, 5.0f, 0.0f);
  ElectroBallPrivate* p = P(forever);
  EXPECT_EQ(p->owner, &hero());
  EXPECT_EQ(p->arcTimers[0], 0.0f);
  // Half of the 7 frame gap, as set by ElectroBall_Init; the spawn does not override the timers.
  EXPECT_EQ(p->arcTimers[1], 3.5f);
  EXPECT_EQ(p->arcRadius, 2.0f);
  EXPECT_EQ(p->damageEntry, 101);
  EXPECT_EQ(forever->matrix.m[12], 0.0f);
  EXPECT_EQ(brief->matrix.m[12], 2.0f);
  Step(4);
  EXPECT_TRUE(brief->flags & MOBY_FLAG_ACTIVE);
  // The count goes 5, 4, 3, 2, 1 over four updates and reaches 0 in this one.
  Step(1);
  EXPECT_FALSE(brief->flags & MOBY_FLAG_ACTIVE) << "ended in its fifth update";
  EXPECT_EQ(ElectroBall_GetSlot(P(brief)->arcs[0]), nullptr) << "its arcs were freed";
  Step(300);
  EXPECT_TRUE(forever->flags & MOBY_FLAG_ACTIVE) << "life -1 never times out";
}

TEST_F(Ball, TheFirstArcOpensInTheFirstUpdateTheSecondInTheFourth) {
  Add();
  Build();
  Moby* b = SpawnAt({0, 1, 0}, -1.0f, 0.0f);
  std::vector<int> opened;
  for (int f = 1; f <= 4; ++f) {
    Step(1);
    // Bit 1 stands for the first arc and bit 2 for the second, so 3 means both are open.
    opened.push_back((ElectroBall_GetSlot(P(b)->arcs[0]) ? 1 : 0) + (ElectroBall_GetSlot(P(b)->arcs[1]) ? 2 : 0));
  }
  // The first arc lives nine updates, so it is still open when the second timer runs out in the
  // fourth.
  EXPECT_EQ(opened, (std::vector<int>{1, 1, 1, 3}));
  // Each follows the ball: a random arc ends at the ball plus its offset.
  b->matrix.m[12] = 5.0f;
  Step(1);
  if (ElectroBallSlot* s = ElectroBall_GetSlot(P(b)->arcs[1])) {
    EXPECT_FLOAT_EQ(s->endPoint.x, 5.0f + s->offset.x);
  }
}

// The strike comes before the arc is stepped. An arc opened in update 1 is freed late in update
// 15, so the moby is first free to be hit in update 16, and then in 31.
TEST_F(Ball, AMobyIsStruckOncePerTargetArcAndAgainAfterFifteenFrames) {
  struct Case {
    const char* what;
    float strike;
    Signature type;  // 0: the target's own
    std::vector<uint32_t> frames;
  };
  const Case cases[] = {
      {"inside the radius", 3.0f, 0, {1, 16, 31}},
      {"strike radius 0", 0.0f, 0, {}},
      {"the untouchable type", 3.0f, ELECTRO_BALL_UNTOUCHABLE_SIG, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The cases share one test body, so the rig is rebuilt by hand to drop the mobys, hits and
    // arcs of the case before.
    TearDown();
    SetUp();
    Add();
    Moby* t = AddTarget({1.0f, 1.0f, 0.0f});
    if (c.type) t->type->name = c.type;
    Build();
    Moby* b = SpawnAt({0, 1, 0}, -1.0f, c.strike);
    Step(40);
    EXPECT_EQ(HitFrames(t), c.frames);
    // Without hits there is no hits_[0] to look at.
    if (c.frames.empty()) continue;
    const weaponrig::Hit& h = hits_[0];
    EXPECT_EQ(h.source, b);
    EXPECT_EQ(h.amount, DAMAGE_GetEntry(101)->amount);
    EXPECT_EQ(h.amount, 3.6f);
    EXPECT_EQ(h.kind, 0);
    // The hit point is the ball's position at x 0, not the target's at x 1.
    EXPECT_EQ(h.point.x, 0.0f);
    EXPECT_EQ(h.direction.z, b->matrix.m[10]) << "the ball's forward row";
  }
}

// Frame 30 is the mirror case: the second ball's arc, opened in frame 15, is freed in frame 29
// after the first ball has updated, so the first ball gets its turn in the next frame.
TEST_F(Ball, TwoBallsStrikeAMobyOnceWhileAnArcTargetsIt) {
  Add();
  Moby* t = AddTarget({1.0f, 1.0f, 0.0f});
  Build();
  Moby* a = SpawnAt({0, 1, 0}, -1.0f, 3.0f);
  Moby* b = SpawnAt({2, 1, 0}, -1.0f, 3.0f);
  Step(30);
  // The first ball's arc ends in its update of frame 15; the second ball, updated after it in the
  // same frame, finds the moby free and takes it for the next 15 frames.
  EXPECT_EQ(HitFrames(t), (std::vector<uint32_t>{1, 15, 30}));
  ASSERT_EQ(hits_.size(), 3u);
  EXPECT_EQ(hits_[0].source, a);
  EXPECT_EQ(hits_[1].source, b);
  EXPECT_EQ(hits_[2].source, a);
}

TEST_F(Ball, WithEightTargetArcsOpenAStrikeStillDamagesWithoutAnArc) {
  Add();
  Moby* t = AddTarget({1.0f, 1.0f, 0.0f});
  std::vector<Moby*> others;
  // Placed well beyond the strike radius of 3, so the ball hits only the one near target.
  for (int i = 0; i < 8; ++i) others.push_back(AddTarget({10.0f + 2.0f * float(i), 1.0f, 10.0f}, 0));
  Build();
  const VEC3 far{30.0f, 1.0f, 30.0f};
  // Nobody steps these arcs, so their life does not run down and the table stays full for the
  // whole test.
  for (Moby* o : others) ASSERT_NE(ElectroBall_AddSlot(&far, o), 0);
  Moby* b = SpawnAt({0, 1, 0}, -1.0f, 3.0f);
  Step(3);
  EXPECT_EQ(HitFrames(t), (std::vector<uint32_t>{1, 2, 3})) << "struck again every frame";
  // AddSlot's refusal is stored as 0, and the random arcs are refused too, since no slot has a
  // lower priority.
  EXPECT_EQ(P(b)->arcs[0], 0);
  EXPECT_FALSE(ElectroBall_IsTargeted(t));
}

TEST_F(Ball, OnAMobyItFollowsItAndEndsWhenItStartsDying) {
  Add();
  Moby* carrier = AddTarget({4.0f, 0.0f, 4.0f}, 0, weaponrig::Shape::Sphere, true, 1.0f);
  Build();
  Moby* b = ElectroBall_SpawnAtMoby(carrier, 0, nullptr, -1.0f, 0.5f, 0.0f);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(P(b)->attached, carrier);
  EXPECT_EQ(b->matrix.m[13], 1.0f) << "on the aim point";
  carrier->matrix.m[12] = 6.0f;
  // The first update moves the ball to the carrier and opens the first arc, whose timer starts at
  // 0.
  Step(2);
  EXPECT_EQ(b->matrix.m[12], 6.0f);
  // Copied now because ElectroBall_Destroy sets the ball's handles to 0.
  const int32_t arc = P(b)->arcs[0];
  EXPECT_NE(ElectroBall_GetSlot(arc), nullptr);
  MOBY_DestroyMoby(carrier, 0);
  Step(1);
  EXPECT_FALSE(b->flags & MOBY_FLAG_ACTIVE);
  EXPECT_EQ(ElectroBall_GetSlot(arc), nullptr);
}

TEST_F(Ball, ATargetArcStaysAtTheLastAimPointWhenItsTargetDies) {
  Add();
  Moby* t = AddTarget({1.0f, 1.0f, 0.0f});
  Build();
  Moby* b = SpawnAt({0, 1, 0}, -1.0f, 3.0f);
  Step(1);
  ElectroBallSlot* s = nullptr;
  // Searches by mode, so the test does not depend on which of the two places the strike used.
  for (int32_t h : P(b)->arcs)
    if (ElectroBallSlot* x = ElectroBall_GetSlot(h); x && x->mode == ELECTRO_SLOT_TARGET) s = x;
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->target, t);
  MOBY_DestroyMoby(t, 0);
  // Moved after it began dying: an arc still following it would end at x 9 and not at 1.
  t->matrix.m[12] = 9.0f;
  Step(1);
  EXPECT_EQ(s->target, nullptr);
  EXPECT_EQ(s->endPoint.x, 1.0f);
  // Losing its target does not close the arc or change its kind; it runs on until its life is used
  // up.
  EXPECT_EQ(s->mode, ELECTRO_SLOT_TARGET);
}

}  // namespace
