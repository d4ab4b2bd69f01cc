// test-labels: beams
#include "EFFECTS/spawner.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/call_recorder.h"
#include "EFFECTS/strip_test_support.h"
#include "ENGINE/draw.h"
#include "SHARED/mempool.h"
#include "platform/memmap/memmap.h"

namespace {

// Drives a strip spawner one frame at a time and checks its state, its item counts and the
// vertices it writes. The fixture sets up particle memory and a class, Start binds node_ to a
// description, and Frame runs the update before the draw, so the state read afterwards belongs to
// a finished frame. Capped loops turn a pattern that does not end into a failed check instead of a
// hang. The pool tests at the end skip the fixture and work on shared state, so they reset it or
// compare it with an earlier reading.
constexpr uint32_t kPoolAddr = 0x09000000u;

int Live(PAR_Emitter* e) { return EmitterLive(e); }
std::vector<SpawnerItem> Items(PAR_Emitter* e) { return EmitterParticles<SpawnerItem>(e); }

// Ten items, 0.2 wide. The class id stays 0 here because Start fills it in once SetUp has
// registered the class.
SpawnerDesc Arc(uint32_t appear, uint32_t vanish, float hold, float grow, float shrink) {
  return {10, 0.2f, 1.0f, 0.5f, 0, hold, grow, shrink, appear, vanish, 0xFF00FFFFu, 0.1f, 0.1f, 0.0f, 0.0f, 0.5f, 0.75f};
}

class SpawnerTest : public testing::Test {
 protected:
  // The order matters: the old particle state goes first, then the block is attached, the request
  // is made and the memory allocated, and after that the class is registered.
  void SetUp() override {
    PAR_Shutdown();
    MEM_AttachBlock(plat::Ptr(kPoolAddr), 0x400000);
    PAR_ClearMemoryRequest();
    PAR_RequestMemory(0x40000);
    PAR_AllocateMemory();
    view_ = {};
    view_.camera.m[0] = view_.camera.m[5] = view_.camera.m[10] = view_.camera.m[15] = 1.0f;
    view_.camera.m[14] = -10.0f;
    info_ = {&view_, 64, 64};
    cls_ = SPAWNER_Begin(0x80006041u);
    ASSERT_GE(cls_, 0);
    // The low six bits of the key passed in are 0x01, so reading back 0x19 shows that
    // SPAWNER_Begin sets these bits itself.
    EXPECT_EQ(PAR_GetClassKey(cls_) & 0x3F, 0x19u) << "strips of vertex format 6";
  }
  void TearDown() override { PAR_Shutdown(); }
  // The node refers to the description and the end points by pointer, so *d must outlive its use,
  // and a later change to end_ reaches the next draw without a new Start.
  void Start(SpawnerDesc* d) {
    d->classId = uint32_t(cls_);
    SPAWNER_Init(&node_, d, &start_, &end_, &up_);
  }
  // One frame: the owner's update, then the class's draw.
  uint32_t Frame(uint32_t capacity = 512) {
    SPAWNER_Update(&node_);
    return Draw(capacity);
  }
  // The capacity must not exceed the 512 vertices of out_. Compacting after the callback leaves
  // the emitter in the form that Items, Live and the next update read.
  uint32_t Draw(uint32_t capacity = 512) {
    const uint32_t n = SPAWNER_ItemCallback(out_.data(), capacity, &node_.emitter, &info_);
    PAR_CompactEmitter(PAR_GetClass(cls_), &node_.emitter);
    return n;
  }
  DRAW_View view_{};
  PAR_ClassInfo info_{};
  int32_t cls_ = -1;
  VEC3 start_{-2, 0, 0}, end_{2, 0, 0}, up_{0, 1, 0};
  SpawnerNode node_{};
  std::vector<DRAW_Vertex6> out_ = std::vector<DRAW_Vertex6>(512);
};

TEST_F(SpawnerTest, AllAtOnceStandsCompleteHoldsOneUpdateAndFadesOverAboutTenFrames) {
  SpawnerDesc d = Arc(SPAWNER_ALL_AT_ONCE, SPAWNER_ALL_FADING, 0.01f, 0.1f, 0.32f);
  Start(&d);
  EXPECT_NE(SPAWNER_Update(&node_), nullptr) << "the last item made";
  EXPECT_EQ(node_.state, SPAWNER_HOLDING);
  EXPECT_EQ(node_.alive, 10);
  ASSERT_EQ(Draw(), 26u) << "2 x 10 + 6";
  EXPECT_EQ(out_[0].x, -2.0f) << "opens at the start, zero width";
  EXPECT_EQ(out_[1].x, -2.0f);
  EXPECT_EQ(out_[24].x, 2.0f) << "closes at the end";
  EXPECT_EQ(out_[2].colour, 0xFF00FFFFu);
  Frame();
  EXPECT_EQ(node_.state, SPAWNER_VANISHING) << "one update of hold";
  int frames = 0;
  while (node_.alive > 0 && frames < 30) {
    Frame();
    ++frames;
  }
  EXPECT_GE(frames, 9);
  EXPECT_LE(frames, 11);
  // The loop stops when the item count reaches zero. The finished state is expected after one
  // further update.
  SPAWNER_Update(&node_);
  EXPECT_EQ(node_.state, SPAWNER_FINISHED);
  SPAWNER_Reset(&node_);
}

TEST_F(SpawnerTest, FromTheStartGrowsAnItemAFrameAndRetractsFromTheStart) {
  SpawnerDesc d = Arc(SPAWNER_FROM_START, SPAWNER_FROM_START, 0.01f, 0.2f, 0.2f);
  Start(&d);
  for (int f = 1; f <= 10; ++f) {
    Frame();
    EXPECT_EQ(node_.alive, f) << "frame " << f;
    EXPECT_EQ(node_.state, SPAWNER_APPEARING);
  }
  // The tenth item appears in frame 10 but still has to grow, so the hold begins with update 11.
  SPAWNER_Update(&node_);
  EXPECT_EQ(node_.state, SPAWNER_HOLDING) << "once the last item has grown";
  Draw();
  int lowest = 0, frames = 0;
  while (node_.state != SPAWNER_FINISHED && frames < 40) {
    Frame();
    ++frames;
    const auto items = Items(&node_.emitter);
    // Ten is one past the highest index, so a frame with no items left gives 10 and still passes
    // the check that the lowest index does not fall.
    int low = 10;
    for (const SpawnerItem& it : items) low = std::min<int>(low, it.index);
    EXPECT_GE(low, lowest) << "retracts from the start";
    lowest = low;
  }
  EXPECT_EQ(node_.state, SPAWNER_FINISHED);
  EXPECT_GE(frames, 10);
  SPAWNER_Reset(&node_);
}

TEST_F(SpawnerTest, ANegativeHoldStandsJitteringUntilResetAndTheMiddleItemNeverMoves) {
  SpawnerDesc d = Arc(SPAWNER_ALL_AT_ONCE, SPAWNER_ALL_FADING, -1.0f, 0.1f, 0.3f);
  Start(&d);
  Frame();
  const auto before = Items(&node_.emitter);
  for (int f = 0; f < 100; ++f) Frame();
  EXPECT_EQ(node_.state, SPAWNER_HOLDING);
  const auto after = Items(&node_.emitter);
  ASSERT_EQ(after.size(), 10u);
  int moved = 0;
  for (size_t i = 0; i < after.size(); ++i) {
    if (after[i].index == 4) {
      EXPECT_EQ(after[i].side, 0.0f) << "index N/2 - 1";
      EXPECT_EQ(after[i].up, 0.0f);
      EXPECT_EQ(after[i].jitter, -1);
    } else {
      moved += after[i].side != before[i].side;
    }
  }
  EXPECT_GT(moved, 0) << "the others jitter";
  SPAWNER_Reset(&node_);
  EXPECT_EQ(node_.emitter.classIndex, uint16_t(PAR_RELEASED));
  SPAWNER_Reset(&node_);  // twice, and a zeroed node, are harmless
  SpawnerNode zero{};
  SPAWNER_Reset(&zero);
}

TEST_F(SpawnerTest, NoStripForEqualEndsASmallBudgetOrNoParticle) {
  SpawnerDesc d = Arc(SPAWNER_ALL_AT_ONCE, SPAWNER_ALL_FADING, -1.0f, 0.1f, 0.3f);
  end_ = start_;
  Start(&d);
  EXPECT_EQ(Frame(), 0u) << "start at the end";
  EXPECT_EQ(Live(&node_.emitter), 10);
  // The node still points at end_, so moving it is enough to give the arc a length again.
  end_ = {2, 0, 0};
  // A full arc takes 2 x 10 + 6 = 26 vertices. A capacity of exactly 26 is refused, so a caller
  // must offer at least 27.
  EXPECT_EQ(Draw(26), 0u) << "no more than the node needs";
  EXPECT_EQ(Live(&node_.emitter), 0) << "the block emptied";
  EXPECT_EQ(node_.alive, 10) << "the counts unchanged";
  SPAWNER_Reset(&node_);

  PAR_Shutdown();  // no particle memory: the first item cannot be had
  PAR_ClearMemoryRequest();
  cls_ = SPAWNER_Begin(0x80006041u);
  SpawnerDesc e = Arc(SPAWNER_FROM_START, SPAWNER_FROM_START, 0.1f, 0.2f, 0.2f);
  Start(&e);
  EXPECT_EQ(SPAWNER_Update(&node_), nullptr);
  EXPECT_EQ(node_.state, SPAWNER_FINISHED);
}

TEST_F(SpawnerTest, ThePairPatternsKeepOneJoinedStripAndFinish) {
  for (uint32_t p : {SPAWNER_PAIRS_ENDS, SPAWNER_PAIRS_CENTRE}) {
    SpawnerDesc d = Arc(p, p, 0.05f, 0.2f, 0.2f);
    Start(&d);
    int frames = 0;
    while (node_.state != SPAWNER_FINISHED && frames < 200) {
      const uint32_t n = Frame();
      if (n) {
        // Two vertices an item, plus 10 where a single strip adds 6. With all ten items alive the
        // limit is 30.
        ASSERT_LE(n, 2u * node_.alive + 10u);
        EXPECT_EQ(out_[0].colour, 0u) << "zero width at both ends joins the next node";
        EXPECT_EQ(out_[n - 1].x, out_[n - 2].x);
      }
      ++frames;
    }
    EXPECT_EQ(node_.state, SPAWNER_FINISHED) << "pattern " << p;
    SPAWNER_Reset(&node_);
  }
}

TEST(EffectPool, SlotsAreTakenFreedAndResetAndTheTableCleared) {
  EFFECT_PoolReset();
  EXPECT_EQ(sizeof(SpawnerNode) * EFFECT_POOL_SLOTS, 2520u);
  std::vector<SpawnerNode*> taken;
  for (int i = 0; i < EFFECT_POOL_SLOTS; ++i) {
    SpawnerNode* n = EFFECT_PoolAlloc();
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->state, EFFECT_SLOT_TAKEN);
    taken.push_back(n);
  }
  EXPECT_EQ(EFFECT_PoolAlloc(), nullptr) << "all 42 taken";
  EFFECT_PoolFree(taken[7]);
  EXPECT_EQ(taken[7]->state, EFFECT_SLOT_FREE);
  // Slot 7 is the one free slot at this point, so the pool has to hand back that very node.
  EXPECT_EQ(EFFECT_PoolAlloc(), taken[7]);
  // Marks a field other than the state, so that the check after the reset shows the whole node
  // being cleared.
  std::memset(&taken[3]->holdTimer, 0x55, 4);
  EFFECT_PoolReset();
  for (int i = 0; i < EFFECT_POOL_SLOTS; ++i) EXPECT_EQ(EFFECT_PoolSlots()[i].state, EFFECT_SLOT_FREE);
  EXPECT_EQ(taken[3]->holdTimer, 0.0f);

  EFFECT_TableReset();
  EXPECT_EQ(EFFECT_TableCount(), 0u);
  for (uint32_t i = 0; i < EFFECT_TABLE_BYTES; ++i) ASSERT_EQ(EFFECT_TableBytes()[i], 0) << i;
}

TEST(EffectPool, TheFourClassesAreRegisteredOnce) {
  EFFECT_InitClasses();
  // Counted after the first call, so classes registered by earlier tests do not disturb the
  // comparison.
  const int32_t classes = PAR_ClassCount();
  int32_t ids[4];
  for (int i = 0; i < 4; ++i) {
    ids[i] = int32_t(EFFECT_ClassIds()[i]);
    EXPECT_GE(ids[i], 0);
    EXPECT_LT(ids[i], classes);
  }
  EFFECT_InitClasses();
  EXPECT_EQ(PAR_ClassCount(), classes) << "a second call registers nothing";
  for (int i = 0; i < 4; ++i) EXPECT_EQ(int32_t(EFFECT_ClassIds()[i]), ids[i]);
}

}  // namespace
