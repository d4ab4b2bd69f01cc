// test-labels: netrelay
#include "netrelay/net_pool.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Owns a pool of 64-byte blocks for one test. Its destructor frees the memory under any queue on
// it, so the tests destroy their queues before the scope ends.
struct Pool {
  NetPool p{};
  explicit Pool(uint32_t bytes) { EXPECT_EQ(netrelayPoolInit(&p, bytes, 64), kNetOk); }
  ~Pool() { netrelayPoolDestroy(&p); }
};

// The stated total includes the lengths of null entries, which the queue itself skips when it
// counts.
NetGather Gather(std::initializer_list<std::pair<const void*, uint32_t>> parts) {
  NetGather g{};
  for (auto [d, n] : parts) {
    g.entries[g.count++] = NetGatherEntry{d, n};
    g.total += n;
  }
  return g;
}

}  // namespace

// 4160 bytes hold 65 whole blocks with nothing over; the 65 map bytes cost two blocks, which
// leaves 63. 128 bytes give up one of two blocks for a single map byte.
TEST(NetPool, BlockCountLeavesRoomForTheMap) {
  struct Case {
    uint32_t bytes, blocks;
  } cases[] = {{32768, 504}, {65536, 1008}, {4096, 63}, {4160, 63}, {128, 1}};
  for (const Case& c : cases) {
    Pool pool(c.bytes);
    EXPECT_EQ(pool.p.blockCount, c.blocks) << c.bytes;
    EXPECT_LE(pool.p.blockCount * 64 + pool.p.blockCount, c.bytes);
  }
  // The refused cases are a null pool, a size that is not a multiple of 4, and a size of one
  // block, which leaves nothing for the map.
  NetPool p;
  EXPECT_EQ(netrelayPoolInit(nullptr, 4096, 64), kNetErrArgument);
  EXPECT_EQ(netrelayPoolInit(&p, 4098, 64), kNetErrArgument);
  EXPECT_EQ(netrelayPoolInit(&p, 64, 64), kNetErrArgument);
}

TEST(NetPool, FirstFitReusesFreedRunsAndCountsPeak) {
  Pool pool(4096);
  EXPECT_NE(netrelayPoolAlloc(&pool.p, 1), nullptr);  // one whole block
  // The pool has 63 blocks, so one byte more than 63 * 64 is refused before the map is searched.
  EXPECT_EQ(netrelayPoolAlloc(&pool.p, 64 * 63 + 1), nullptr);
  // First fit put the one-byte allocation in block 0, so the pool's base address is also that
  // run's start.
  netrelayPoolFree(&pool.p, pool.p.memory);
  uint8_t* a = static_cast<uint8_t*>(netrelayPoolAlloc(&pool.p, 128));
  uint8_t* b = static_cast<uint8_t*>(netrelayPoolAlloc(&pool.p, 64));
  uint8_t* c = static_cast<uint8_t*>(netrelayPoolAlloc(&pool.p, 192));
  ASSERT_EQ(b, a + 128);
  ASSERT_EQ(c, b + 64);
  // Freeing b leaves a hole of one block between a and c. Ten bytes fit in it; the 100 bytes after
  // that need two blocks and go behind c.
  netrelayPoolFree(&pool.p, b);
  EXPECT_EQ(netrelayPoolAlloc(&pool.p, 10), b);
  EXPECT_EQ(netrelayPoolAlloc(&pool.p, 100), c + 192);
  uint32_t used, peak;
  EXPECT_EQ(netrelayPoolGetStats(&pool.p, &used, &peak), kNetOk);
  // Runs of 2, 1, 3 and 2 blocks are held now. The count stood at 6 before b was freed, so the
  // peak is also 8.
  EXPECT_EQ(used, 8u * 64);
  EXPECT_EQ(peak, 8u * 64);
  EXPECT_EQ(netrelayPoolGetStats(&pool.p, &used, nullptr), kNetErrArgument);
  // The output that was passed is cleared even though the call fails.
  EXPECT_EQ(used, 0u);
}

TEST(NetPool, ReleaseIgnoresPointersThatDoNotStartARun) {
  Pool pool(8192);
  uint8_t* a = static_cast<uint8_t*>(netrelayPoolAlloc(&pool.p, 192));
  uint8_t outside[64];
  // In order: an address inside a block, the second block of the run, the free block behind it,
  // memory outside the pool, and the map, which begins where the blocks end.
  for (void* bad : {static_cast<void*>(a + 1), static_cast<void*>(a + 64), static_cast<void*>(a + 192),
                    static_cast<void*>(outside), static_cast<void*>(pool.p.map)}) {
    netrelayPoolFree(&pool.p, bad);
    EXPECT_EQ(pool.p.usedBlocks, 3u);
  }
  netrelayPoolFree(&pool.p, a);
  EXPECT_EQ(pool.p.usedBlocks, 0u);
}

TEST(NetPool, RunsLongerThanTheMapCanRecordAreRefused) {
  // 1008 blocks, so the refusals below come from the 127-block limit of a map byte and not from a
  // lack of space.
  Pool pool(65536);
  EXPECT_NE(netrelayPoolAlloc(&pool.p, 127 * 64), nullptr);
  EXPECT_EQ(netrelayPoolAlloc(&pool.p, 127 * 64 + 1), nullptr);
  NetQueue q;
  ASSERT_EQ(netrelayQueueInit(&q, &pool.p, 32768), kNetOk);
  std::vector<uint8_t> big(127 * 64);
  NetGather g = Gather({{big.data(), uint32_t(big.size())}});  // + 8 accounting bytes: one block too many
  // The queue has room for 8136 of its 32768 bytes; it is the pool that refuses the run, and the
  // queue reports that as full too.
  EXPECT_EQ(netrelayQueueInsert(&q, nullptr, &g), kNetErrFull);
  EXPECT_EQ(pool.p.usedBlocks, 127u);
  netrelayQueueDestroy(&q);
}

TEST(NetQueue, CapacityCountsPayloadAndEightBytesPerMessage) {
  Pool pool(8192);
  NetQueue q;
  ASSERT_EQ(netrelayQueueInit(&q, &pool.p, 100), kNetOk);
  uint8_t data[80] = {};
  NetGather g80 = Gather({{data, 80}}), g4 = Gather({{data, 4}}), g5 = Gather({{data, 5}});
  EXPECT_EQ(netrelayQueueInsert(&q, nullptr, &g80), kNetOk);
  EXPECT_EQ(q.used, 88u);
  // 88 of 100 bytes are used. Five bytes would cost 13 and do not fit; four cost 12 and fill the
  // queue exactly.
  EXPECT_EQ(netrelayQueueInsert(&q, netrelayQueueTail(&q), &g5), kNetErrFull);
  EXPECT_EQ(netrelayQueueInsert(&q, netrelayQueueTail(&q), &g4), kNetOk);
  EXPECT_EQ(q.used, 100u);
  EXPECT_EQ(pool.p.queueCount, 1);
  // Destroying the queue also frees its messages, so both the queue count and the block count drop
  // to zero.
  netrelayQueueDestroy(&q);
  EXPECT_EQ(pool.p.queueCount, 0);
  EXPECT_EQ(pool.p.usedBlocks, 0u);
  EXPECT_EQ(netrelayQueueInit(&q, &pool.p, 8), kNetErrArgument);
}

TEST(NetQueue, GatherCopiesLastEntryFirstAndCountsItsOwnTotal) {
  Pool pool(8192);
  NetQueue q;
  ASSERT_EQ(netrelayQueueInit(&q, &pool.p, 32768), kNetOk);
  const char data[] = "0123456789";
  uint8_t header[16];
  std::memset(header, 0xAB, sizeof header);
  NetGather g = Gather({{data, 10}, {nullptr, 500}, {header, 16}});
  g.total = 60000;  // a wrong stated total is not trusted
  ASSERT_EQ(netrelayQueueInsert(&q, nullptr, &g), kNetOk);
  NetMsg* m = q.head;
  // 10 + 16: the null entry adds nothing in spite of its length of 500.
  ASSERT_EQ(m->size, 26u);
  EXPECT_EQ(std::memcmp(m->payload(), header, 16), 0);
  EXPECT_EQ(std::memcmp(m->payload() + 16, data, 10), 0);
  g.count = 9;
  EXPECT_EQ(netrelayQueueInsert(&q, nullptr, &g), kNetErrArgument);
  // With its one entry null the message would have no payload, and an empty message is refused.
  NetGather empty = Gather({{nullptr, 4}});
  EXPECT_EQ(netrelayQueueInsert(&q, nullptr, &empty), kNetErrArgument);
  netrelayQueueDestroy(&q);
}

// Both queues share one pool, so a message of the wrong queue is still a valid run there. The
// search through the queue's own list is what protects it.
TEST(NetQueue, RemoveOnlyTakesItsOwnMessages) {
  Pool pool(8192);
  NetQueue a, b;
  ASSERT_EQ(netrelayQueueInit(&a, &pool.p, 1000), kNetOk);
  ASSERT_EQ(netrelayQueueInit(&b, &pool.p, 1000), kNetOk);
  uint32_t v = 7;
  NetGather g = Gather({{&v, 4}});
  ASSERT_EQ(netrelayQueueInsert(&a, nullptr, &g), kNetOk);
  ASSERT_EQ(netrelayQueueInsert(&b, nullptr, &g), kNetOk);
  EXPECT_EQ(netrelayQueueRemove(&a, b.head), kNetErrNotQueued);
  // Each queue still counts 4 payload bytes plus 8; the failed removal changed neither.
  EXPECT_EQ(a.used, 12u);
  EXPECT_EQ(b.used, 12u);
  EXPECT_EQ(netrelayQueueRemove(&a, a.head), kNetOk);
  EXPECT_EQ(a.head, nullptr);
  EXPECT_EQ(netrelayQueueTail(&a), nullptr);
  netrelayQueueDestroy(&a);
  netrelayQueueDestroy(&b);
  EXPECT_EQ(pool.p.usedBlocks, 0u);
}

TEST(NetQueue, GrowMsgKeepsItsPlaceAndItsPrefix) {
  Pool pool(8192);
  NetQueue q;
  ASSERT_EQ(netrelayQueueInit(&q, &pool.p, 1000), kNetOk);
  NetGather first = Gather({{"abcd", 4}}), second = Gather({{"wxyz", 4}}), more = Gather({{"56", 2}, {"34", 2}});
  // Pushed in reverse, so that "abcd" ends up at the head with "wxyz" behind it.
  ASSERT_EQ(netrelayQueuePushFront(&q, &second), kNetOk);
  ASSERT_EQ(netrelayQueuePushFront(&q, &first), kNetOk);
  NetMsg* m = q.head;
  // Keeps "ab" and adds the entries last first, "34" and then "56", which gives "ab3456".
  ASSERT_EQ(netrelayQueueGrowMsg(&q, &m, &more, 2), kNetOk);
  EXPECT_EQ(q.head, m);
  EXPECT_EQ(m->size, 8u);
  EXPECT_EQ(std::memcmp(m->payload(), "ab3456", 6), 0);
  EXPECT_EQ(std::memcmp(m->next->payload(), "wxyz", 4), 0);
  // The grown message counts 8 + 8 and the untouched one 4 + 8. The growth added only its 4 new
  // bytes.
  EXPECT_EQ(q.used, 8u + 8 + 4 + 8);
  // A capacity of 8 covers the accounting of a message but no payload; 9 is the lowest accepted.
  EXPECT_EQ(netrelayQueueSetCapacity(&q, 8), kNetErrArgument);
  EXPECT_EQ(netrelayQueueSetCapacity(&q, 9), kNetOk);
  netrelayQueueDestroy(&q);
  EXPECT_EQ(pool.p.usedBlocks, 0u);
}

// A receive reads into a full-size run, then keeps only the blocks its message needs: the rest
// is free again (first fit finds it) and the queue counts the message as an inserted one.
TEST(NetQueue, AppendRunTrimsTheRunAndQueuesAtTheTail) {
  Pool pool(8192);
  NetQueue q;
  ASSERT_EQ(netrelayQueueInit(&q, &pool.p, 1000), kNetOk);
  uint32_t v = 1;
  NetGather g = Gather({{&v, 4}});
  ASSERT_EQ(netrelayQueueInsert(&q, nullptr, &g), kNetOk);
  NetMsg* run = static_cast<NetMsg*>(netrelayPoolAlloc(&pool.p, 600));  // 10 blocks
  ASSERT_NE(run, nullptr);
  EXPECT_FALSE(netrelayPoolShrink(&pool.p, reinterpret_cast<uint8_t*>(run) + 64, 8));  // not a run's start
  EXPECT_FALSE(netrelayPoolShrink(&pool.p, run, 641));                                 // longer than the run
  // One block for the queued message and ten for the run: the two refused shrinks gave nothing
  // back.
  EXPECT_EQ(pool.p.usedBlocks, 11u);
  std::memcpy(run->payload(), "abcdefghij", 10);
  ASSERT_EQ(netrelayQueueAppendRun(&q, run, 70), kNetOk);  // 78 bytes: 2 blocks
  // Eight of the run's ten blocks are free again, which leaves two plus the one of the first
  // message.
  EXPECT_EQ(pool.p.usedBlocks, 3u);
  EXPECT_EQ(q.used, 12u + 78u);
  ASSERT_EQ(q.head->next, run);
  EXPECT_EQ(netrelayQueueTail(&q), run);
  EXPECT_EQ(std::memcmp(run->payload(), "abcdefghij", 10), 0);
  // The freed tail is one run of 8 free blocks right behind the message.
  EXPECT_EQ(netrelayPoolAlloc(&pool.p, 8 * 64), reinterpret_cast<uint8_t*>(run) + 128);
  // Without room in the queue the run goes back to the pool.
  NetMsg* big = static_cast<NetMsg*>(netrelayPoolAlloc(&pool.p, 1200));
  ASSERT_NE(big, nullptr);
  uint32_t before = pool.p.usedBlocks;
  // The queue has 910 bytes left and the message would cost 1008. The 1200-byte run took 19
  // blocks, and all of them return to the pool.
  EXPECT_EQ(netrelayQueueAppendRun(&q, big, 1000), kNetErrFull);
  EXPECT_EQ(pool.p.usedBlocks, before - 19);
  EXPECT_EQ(netrelayQueueTail(&q), run);
  netrelayQueueDestroy(&q);
}

// Checks the aligned allocation on the host heap first, then installs hooks that fail on purpose.
TEST(NetMem, AlignedHolderAndHooks) {
  NetAlignedHolder h;
  ASSERT_EQ(netrelayMemAllocAlignedZeroed(&h, 100, 256), kNetOk);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(h.aligned) % 256, 0u);
  EXPECT_GE(static_cast<uint8_t*>(h.aligned), static_cast<uint8_t*>(h.raw));
  // The last of the 100 requested bytes, to show that zeroing starts at the aligned address and
  // covers the full size.
  EXPECT_EQ(static_cast<uint8_t*>(h.aligned)[99], 0);
  netrelayMemRelease(&h);
  EXPECT_EQ(h.raw, nullptr);
  uintptr_t out;
  netrelayAlignUp(&out, 17, 16);
  EXPECT_EQ(out, 32u);
  netrelayAlignUp(&out, 17, 1);
  EXPECT_EQ(out, 17u);

  // Static, so that the lambda can use it without a capture; a lambda with a capture would not
  // convert to a plain function pointer.
  static int allocs = 0;
  netrelaySetAllocHooks([](uint32_t) -> void* { return ++allocs, nullptr; }, [](void*) {});
  // Starts as a non-null value so that a failed allocation has something to overwrite.
  void* p = reinterpret_cast<void*>(1);
  EXPECT_EQ(netrelayMemAlloc(&p, 10), kNetErrNoMemory);
  EXPECT_EQ(netrelayMemRealloc(&p, 10), kNetErrNoMemory);  // never the host heap on a hooked block
  // The reallocation did not fall back on the allocation hook either, so the count is still one.
  EXPECT_EQ(allocs, 1);
  NetPool pool;
  EXPECT_EQ(netrelayPoolInit(&pool, 4096, 64), kNetErrNoMemory);
  // The hooks are global. Left in place, they would make each later allocation in this process
  // fail.
  netrelaySetAllocHooks(nullptr, nullptr);
}

// A gathered stream send that the host took `bytes` of: messages sent whole leave, the one cut
// keeps its place with its read offset moved, the ones behind it are untouched.
TEST(NetQueue, StreamAdvanceAfterAGatheredSend) {
  // A send of exactly 6 bytes finishes the first message; 13 also takes 7 of the second. Offsets
  // listed for finished messages are not compared.
  struct Case {
    uint32_t bytes, done;
    uint16_t offsets[3];
  };
  // Three messages of 10, 20 and 5 bytes, the first with 4 bytes already sent: 6 + 20 + 5 unsent.
  const Case cases[] = {
      {0, 0, {4, 0, 0}},   {3, 0, {7, 0, 0}},    {6, 1, {10, 0, 0}},  {13, 1, {10, 7, 0}},
      {26, 2, {10, 20, 0}}, {30, 2, {10, 20, 4}}, {31, 3, {10, 20, 5}},
  };
  for (const Case& c : cases) {
    // The messages are laid out by hand, without a pool or queue, because the function reads
    // nothing but the array and the headers. The alignment is needed for the pointer in the node
    // header.
    alignas(8) uint8_t memory[3][sizeof(NetMsg) + sizeof(NetMsgHeader) + 32] = {};
    NetMsg* run[3];
    const uint16_t lengths[3] = {10, 20, 5};
    for (int i = 0; i < 3; ++i) {
      run[i] = reinterpret_cast<NetMsg*>(memory[i]);
      auto* h = reinterpret_cast<NetMsgHeader*>(run[i]->payload());
      h->length = lengths[i];
      h->readOffset = i == 0 ? 4 : 0;
    }
    EXPECT_EQ(netrelayStreamAdvance(run, 3, c.bytes), c.done) << c.bytes;
    for (int i = 0; i < 3; ++i) {
      auto* h = reinterpret_cast<NetMsgHeader*>(run[i]->payload());
      // A message that went whole keeps whatever offset it had: it leaves the queue.
      if (static_cast<uint32_t>(i) >= c.done) { EXPECT_EQ(h->readOffset, c.offsets[i]) << c.bytes << " message " << i; }
    }
  }
}
