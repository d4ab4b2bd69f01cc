// test-labels: netrelay
// Load and fault tests: a full pool, the library lock held by another thread, and many threads
// sending while others open and close sockets. Bounded in count; loopback only.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "netrelay/netrelay_loader.h"
#include "platform/heap/heap.h"
#include "platform/net/adhoc.h"
#include "platform/net/inet.h"

namespace {

const NetAddr kLoopback = NetrelayIp(127, 0, 0, 1);

// Loads one build for the length of a scope. The destructor's order matters: sockets are closed
// and the library terminated through api while its code is still loaded, and unloading comes last.
struct Module {
  NetrelayApi api;
  explicit Module(const char* path) {
    std::string error;
    EXPECT_TRUE(NetrelayLoad(path, &api, &error)) << error;
  }
  ~Module() {
    api.CloseAll();
    api.Term();
    NetrelayUnload(&api);
  }
};

uint32_t Take(const NetrelayApi& api, NetSocket* s, void* buf, uint32_t len) { return NetrelayTake(api, s, buf, len); }

// The pool's limit in numbers: 200 bytes of data don't fit in three 64-byte blocks, so each
// message takes four. Fifteen messages use 60 of the 63 blocks, and the three left can't hold a
// sixteenth.
TEST(NetrelayLoad, FullPoolRefusesSendsAndLosesNothingOnceItDrains) {
  ASSERT_EQ(sceNetAdhocInit(), 0);
  {
    // The inner scope destroys m, closing its sockets, before sceNetAdhocTerm runs.
    Module m(NETRELAY_ADHOC_PATH);
    NetInitParams p = NetrelayTestParams(4096);  // 63 blocks
    ASSERT_EQ(m.api.Init(&p), kNetOk);
    uint16_t pa = 0, pb = 0;
    NetSocket *a = nullptr, *b = nullptr;
    ASSERT_EQ(m.api.OpenDatagram(&a, &pa), kNetOk);
    ASSERT_EQ(m.api.OpenDatagram(&b, &pb), kNetOk);
    NetAddr self;
    ASSERT_EQ(m.api.GetLocalAddr(&self), kNetOk);
    // Sends from pa now report would-block, so messages stay queued and their blocks stay in use;
    // otherwise the queue could drain while it is being filled.
    plat::AdhocFailSends(1 << 30, kSceNetAdhocErrWouldBlock, pa);
    uint32_t queued = NetrelayQueueUntilFull(m.api, a, self, pb, 200);
    EXPECT_EQ(queued, 15u);  // four blocks each
    EXPECT_EQ(m.api.GetPoolUsed(), 15 * 4 * 64);
    EXPECT_GE(m.api.GetPoolPeak(), 15 * 4 * 64);  // counts the room reserved while a block is read
    plat::AdhocFailSends(0, 0);
    // The receiving side may only read when a whole block fits, so it waits rather than drop.
    for (uint32_t i = 0; i < queued; ++i) {
      uint8_t in[256];
      ASSERT_EQ(Take(m.api, b, in, sizeof in), 200u);
      // The first four bytes of each message carry its place in the queue, so a lost, repeated or
      // reordered message shows up here.
      uint32_t v;
      std::memcpy(&v, in, 4);
      ASSERT_EQ(v, i);
    }
    EXPECT_TRUE(NetrelayWaitFor([&] { return m.api.GetPoolUsed() == 0; }));
  }
  sceNetAdhocTerm();
}

// Holds the thread that frees memory (under the library lock) until released.
std::atomic<int> g_hold{0};  // 1 armed, 2 holding, 0 released
// Runs on whichever thread frees memory. The exchange from 1 to 2 lets exactly one caller in per
// arming; other frees see 0 or 2 and return at once, so only that one thread is parked.
void HoldInFree(int, void*) {
  int armed = 1;
  if (!g_hold.compare_exchange_strong(armed, 2)) return;
  while (g_hold.load() == 2) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

class InetLoad : public ::testing::Test {
 protected:
  void SetUp() override { sceNetInetInit(); }
  void TearDown() override { sceNetInetTerm(); }
};

TEST_F(InetLoad, QueueOperationsGiveUpWhileAnotherThreadHoldsTheLock) {
  Module m(NETRELAY_INET_PATH);
  NetInitParams p = NetrelayTestParams();
  ASSERT_EQ(m.api.Init(&p), kNetOk);
  uint16_t pa = 0, pb = 0, pc = 0;
  NetSocket *a = nullptr, *b = nullptr, *c = nullptr;
  ASSERT_EQ(m.api.OpenDatagram(&a, &pa), kNetOk);
  ASSERT_EQ(m.api.OpenDatagram(&b, &pb), kNetOk);
  ASSERT_EQ(m.api.OpenDatagram(&c, &pc), kNetOk);
  uint32_t sent = 0;
  // One full exchange first shows that the path works, so the zero counts below come from the held
  // lock.
  ASSERT_EQ(NetrelayQueued(sent, [&] { return m.api.SendTo(a, &kLoopback, pb, "one", 3, &sent); }), kNetOk);
  char in[8] = {};
  ASSERT_EQ(Take(m.api, b, in, sizeof in), 3u);

  plat::HeapSetFreeHook(HoldInFree);
  g_hold.store(1);
  std::thread closer([&] { m.api.Close(c); });  // frees c's record with the lock held
  // Nothing is checked until the closer is parked inside the free, since before that the lock may
  // still be available.
  ASSERT_TRUE(NetrelayWaitFor([] { return g_hold.load() == 2; }));
  ASSERT_EQ(m.api.SendTo(a, &kLoopback, pb, "two", 3, &sent), kNetOk);
  EXPECT_EQ(sent, 0u);
  NetAddr from;
  uint16_t port = 1;
  // Preset to nonzero so that the zeros expected below prove the calls wrote their outputs.
  uint32_t got = 1, pending = 1;
  EXPECT_EQ(m.api.RecvFrom(b, &from, &port, in, sizeof in, &got), kNetOk);
  EXPECT_EQ(got, 0u);
  EXPECT_EQ(port, 0u);
  EXPECT_EQ(m.api.GetRecvPending(b, &pending), kNetOk);
  EXPECT_EQ(pending, 0u);
  // Must come before the join: the closer can't return from Close while the hook holds it.
  g_hold.store(0);
  closer.join();
  plat::HeapSetFreeHook(nullptr);
  ASSERT_EQ(NetrelayQueued(sent, [&] { return m.api.SendTo(a, &kLoopback, pb, "two", 3, &sent); }), kNetOk);
  EXPECT_EQ(sent, 3u);
  EXPECT_EQ(Take(m.api, b, in, sizeof in), 3u);
  EXPECT_STREQ(in, "two");
}

TEST_F(InetLoad, ManySendersWhileOthersOpenAndCloseSockets) {
  Module m(NETRELAY_INET_PATH);
  NetInitParams p = NetrelayTestParams(98304);
  ASSERT_EQ(m.api.Init(&p), kNetOk);
  uint16_t pr = 0;
  NetSocket* r = nullptr;
  ASSERT_EQ(m.api.OpenDatagram(&r, &pr), kNetOk);
  constexpr int kSenders = 4, kChurners = 2;
  constexpr uint32_t kEach = 300, kWindow = 32, kCycles = 100;
  std::atomic<uint32_t> received[kSenders] = {};
  std::atomic<bool> bad{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < kSenders; ++t) {
    threads.emplace_back([&, t] {
      uint16_t port = 0;
      NetSocket* s = nullptr;
      if (m.api.OpenDatagram(&s, &port) != kNetOk) return bad.store(true);
      uint32_t word[8];
      for (uint32_t i = 0; i < kEach;) {
        // received[t] is written only by the reading loop below, so each sender has at most 32
        // datagrams unread.
        if (i - received[t].load() >= kWindow) {  // keep host socket buffers from overflowing
          std::this_thread::yield();
          continue;
        }
        // Sender, sequence number and word index share one word: t=2, i=5, k=3 gives 0x02000053.
        // The sequence has 20 bits, ample for 300.
        for (int k = 0; k < 8; ++k) word[k] = uint32_t(t) << 24 | i << 4 | uint32_t(k);
        uint32_t sent = 0;
        if (m.api.SendTo(s, &kLoopback, pr, word, sizeof word, &sent) != kNetOk) return bad.store(true);
        // A send that queued nothing leaves i alone, so the same datagram is tried again.
        i += sent != 0;
      }
    });
  }
  for (int t = 0; t < kChurners; ++t) {
    threads.emplace_back([&] {
      for (uint32_t i = 0; i < kCycles; ++i) {
        uint16_t port = 0;
        NetSocket* s = nullptr;
        if (m.api.OpenDatagram(&s, &port) != kNetOk) continue;  // the heap may be busy with others
        uint32_t sent = 0;
        m.api.SendTo(s, &kLoopback, port, &i, sizeof i, &sent);  // to itself: queued, maybe read
        // Every third cycle closes straight after sending, which varies how far the datagram has
        // got by then.
        if (i % 3) std::this_thread::yield();
        if (m.api.Close(s) != kNetOk) bad.store(true);
      }
    });
  }
  uint32_t total = 0, next[kSenders] = {};
  while (total < kSenders * kEach) {
    uint32_t word[8];
    uint32_t got = Take(m.api, r, word, sizeof word);
    ASSERT_EQ(got, sizeof word) << "after " << total;
    uint32_t t = word[0] >> 24, i = word[0] >> 4 & 0xFFFFF;
    ASSERT_LT(t, uint32_t(kSenders));
    ASSERT_EQ(i, next[t]) << "sender " << t;  // each sender's datagrams arrive in order
    for (int k = 0; k < 8; ++k) ASSERT_EQ(word[k], t << 24 | i << 4 | uint32_t(k));
    ++next[t];
    // Publishing the count moves this sender's window on; without it the sender would stop after
    // 32.
    received[t].store(next[t]);
    ++total;
  }
  // The threads use this function's locals by reference, so they must end before it returns and
  // before bad is read.
  for (std::thread& t : threads) t.join();
  EXPECT_FALSE(bad.load());
}

}  // namespace
