// test-labels: actors
#include "ENGINE/actor.h"

#include <gtest/gtest.h>

#include <vector>

#include "SHARED/mempool.h"
#include "platform/memmap/memmap.h"

namespace {

struct Piece {
  int32_t life;
};

struct TestClass {
  ActorClass head;
  int clears = 0;
  int updates = 0;
  bool killAll = false;
};

TestClass* Of(ActorClass* cls) { return reinterpret_cast<TestClass*>(cls); }

// Kills every actor when asked, else leaves them.
void Update(ActorClass* cls) {
  Of(cls)->updates++;
  if (!Of(cls)->killAll) return;
  for (ActorBlock* b = cls->firstBlock; b; b = b->next) b->used = 0;
}
void Clear(ActorClass* cls) { Of(cls)->clears++; }

// 4-byte header, 8-byte actors in 88-byte blocks: capacity 10.
const ActorClassOps kOps = {4, 8, nullptr, nullptr, Update, nullptr, nullptr, nullptr, Clear};

class ActorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MEM_AttachBlock(plat::Ptr(plat::kUserMemBase), 0x100000);
    ACTOR_Reset();
  }
  void Build(int32_t blocks, int32_t size) {
    ACTOR_Reserve(blocks, size);
    ACTOR_InitPools();
  }
  void* Alloc(TestClass* c, int32_t wanted, int32_t* got) { return ACTOR_Alloc(got, &c->head, wanted); }
};

TEST_F(ActorTest, AllocationFillsOneBlockThenTakesTheNext) {
  Build(2, 88);
  TestClass c;
  ACTOR_InitClass(&c.head, &kOps);
  int32_t got = 0;
  uint8_t* first = static_cast<uint8_t*>(Alloc(&c, 7, &got));
  ASSERT_EQ(got, 7);
  ActorBlock* block = c.head.firstBlock;
  EXPECT_EQ(block->capacity, 10);
  EXPECT_EQ(first, block->data + 4);
  uint8_t* more = static_cast<uint8_t*>(Alloc(&c, 5, &got));
  EXPECT_EQ(got, 3);
  EXPECT_EQ(more, block->data + 4 + 7 * 8);
  Alloc(&c, 5, &got);
  EXPECT_EQ(got, 5);
  EXPECT_NE(c.head.firstBlock, block);
  EXPECT_EQ(c.head.total, 15);
  // Both blocks taken: the pool is exhausted once the second is full.
  Alloc(&c, 5, &got);
  EXPECT_EQ(got, 5);
  EXPECT_EQ(Alloc(&c, 1, &got), nullptr);
  EXPECT_EQ(got, 0);
}

TEST_F(ActorTest, ClassEmptiedInItsUpdateLeavesTheListAndFreesItsBlocks) {
  Build(1, 88);
  TestClass a, b;
  ACTOR_InitClass(&a.head, &kOps);
  ACTOR_InitClass(&b.head, &kOps);
  int32_t got;
  Alloc(&a, 10, &got);
  EXPECT_EQ(Alloc(&b, 1, &got), nullptr);  // a holds the only block
  a.killAll = true;
  ACTOR_UpdateAll();
  EXPECT_EQ(a.updates, 1);
  EXPECT_EQ(a.head.prev, nullptr);
  EXPECT_EQ(a.head.firstBlock, nullptr);
  EXPECT_EQ(a.head.total, 0);
  // b was listed by its failed call and had its Update too; the freed block serves it now.
  EXPECT_EQ(b.updates, 1);
  EXPECT_NE(Alloc(&b, 2, &got), nullptr);
  EXPECT_EQ(got, 2);
  ACTOR_UpdateAll();
  EXPECT_EQ(a.updates, 1);  // no longer listed
  EXPECT_EQ(b.updates, 2);
  EXPECT_EQ(b.head.total, 2);
}

TEST_F(ActorTest, ReservationsTakeTheLargestAndEndWithTheBuild) {
  ACTOR_Reserve(8, 256);
  ACTOR_Reserve(4, 512);
  ACTOR_InitPools();
  int32_t blocks, size;
  ACTOR_GetPoolSize(&blocks, &size);
  EXPECT_EQ(blocks, 8);
  EXPECT_EQ(size, 512);
  ACTOR_Reserve(100, 4096);
  ACTOR_GetPoolSize(&blocks, &size);
  EXPECT_EQ(blocks, 8);
  EXPECT_EQ(size, 512);
}

TEST_F(ActorTest, WithoutReservationsNothingIsBuiltAndEveryAllocationFails) {
  ACTOR_InitPools();
  ACTOR_ResetPools();  // at level start, also without pools: nothing happens
  int32_t blocks, size;
  ACTOR_GetPoolSize(&blocks, &size);
  EXPECT_EQ(blocks, 0);
  TestClass c;
  ACTOR_InitClass(&c.head, &kOps);
  int32_t got = 1;
  EXPECT_EQ(Alloc(&c, 1, &got), nullptr);
  EXPECT_EQ(got, 0);
  ACTOR_UpdateAll();
}

TEST_F(ActorTest, ClearingCallsClearOnlyForListedClasses) {
  Build(2, 88);
  TestClass never, listed;
  ACTOR_InitClass(&never.head, &kOps);
  ACTOR_InitClass(&listed.head, &kOps);
  ACTOR_ClearClass(&never.head);
  EXPECT_EQ(never.clears, 0);
  int32_t got;
  Alloc(&listed, 3, &got);
  ACTOR_ClearAndResetClass(&listed.head);
  EXPECT_EQ(listed.clears, 1);
  EXPECT_EQ(listed.head.prev, nullptr);
  EXPECT_EQ(listed.head.total, 0);
  // Both blocks are free again, in index order after a pool reset.
  Alloc(&listed, 10, &got);
  Alloc(&never, 10, &got);
  EXPECT_EQ(got, 10);
  ACTOR_ResetPools();
  EXPECT_EQ(listed.clears, 2);
  EXPECT_EQ(never.clears, 1);
  Alloc(&listed, 10, &got);
  Alloc(&never, 1, &got);
  int32_t blocks, size;
  ACTOR_GetPoolSize(&blocks, &size);
  EXPECT_EQ(never.head.firstBlock->data, listed.head.firstBlock->data + size);
}

}  // namespace
