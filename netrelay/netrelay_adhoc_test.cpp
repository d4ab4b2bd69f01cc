// test-labels: netrelay
// The ad hoc build between three simulated consoles in one process: three copies of the module,
// each loaded on its own, each speaking for its own station address.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "netrelay/netrelay_loader.h"
#include "platform/net/adhoc.h"

namespace {

// Loads three copies of the ad hoc module as three consoles and sends datagrams between them over
// a simulated transport, whose faults, held sends and missing station address the tests switch on.
// The suite setup starts the transport and then loads the modules, and each test initialises all
// three and shuts them down again. Sends only queue and receives only take what the update thread
// has moved, so tests wait or retry through the Netrelay helpers instead of trusting a single
// call. A socket must be opened under its console's station address, which the console type sets
// for the calling thread around the call.
struct Console {
  NetrelayApi api;
  uint8_t mac[6];
  NetAddr addr() const { return NetAddr{{mac[0], mac[1], mac[2], mac[3], mac[4], mac[5], 0, 0}}; }
  // Calls made on the console's behalf name its station for the calling thread.
  template <class F>
  auto As(F f) const {
    // The address is set only around f and then cleared, so one test thread can act for several
    // consoles in turn. The result is kept in r because the clearing has to come after f, so f
    // must return a value.
    plat::AdhocSetThreadMac(mac);
    auto r = f();
    plat::AdhocSetThreadMac(nullptr);
    return r;
  }
  // The port goes both ways: 0 asks the transport to pick one, and the pick is written back. A
  // failed open is recorded without stopping the test, so callers that depend on the socket check
  // for null.
  NetSocket* Open(uint16_t* port) const {
    NetSocket* s = nullptr;
    EXPECT_EQ(As([&] { return api.OpenDatagram(&s, port); }), kNetOk);
    return s;
  }
};

Console g_console[3];
const NetAddr kBroadcast{{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0}};

class Adhoc : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_EQ(sceNetAdhocInit(), 0);
    std::filesystem::path dir = std::filesystem::path(testing::TempDir()) / "netrelay-adhoc-consoles";
    std::filesystem::create_directories(dir);
    for (int i = 0; i < 3; ++i) {
      // A module loaded from three files is three modules, each with its own state.
      std::filesystem::path copy = dir / ("netrelay-adhoc-" + std::to_string(i) + ".so");
      // The copies stay in the temporary directory after a run, and without overwriting, copy_file
      // would fail on them the next time.
      std::filesystem::copy_file(NETRELAY_ADHOC_PATH, copy, std::filesystem::copy_options::overwrite_existing);
      std::string error;
      ASSERT_TRUE(NetrelayLoad(copy.c_str(), &g_console[i].api, &error)) << error;
      // The stations end in 0a, 0b and 0c. The address test spells out the first one as text, so
      // the two must change together.
      const uint8_t mac[6] = {0x02, 0, 0, 0, 0, static_cast<uint8_t>(0x0A + i)};
      std::memcpy(g_console[i].mac, mac, 6);
    }
  }
  static void TearDownTestSuite() {
    for (Console& c : g_console) NetrelayUnload(&c.api);
    sceNetAdhocTerm();
  }
  void SetUp() override {
    NetInitParams p = NetrelayTestParams();
    for (Console& c : g_console) ASSERT_EQ(c.api.Init(&p), kNetOk);
  }
  void TearDown() override {
    for (Console& c : g_console) {
      c.api.CloseAll();
      c.api.Term();
    }
    // The transport's switches are shared by the three consoles and are not part of any module, so
    // Term does not reset them. Left on, they would carry over into the next test.
    plat::AdhocSetFaults({});
    plat::AdhocFailSends(0, 0);
    plat::AdhocFailRecvs(0, 0);
    plat::AdhocSetMacUnavailable(false);
    plat::AdhocHoldSends(false);
  }
  // The buffer comes first here, while RecvFrom takes the sender's address and port first.
  static uint32_t Take(const Console& c, NetSocket* s, void* buf, uint32_t len, NetAddr* from, uint16_t* port) {
    return NetrelayTake(c.api, s, buf, len, from, port);
  }
  // A socket on console 0 (port picked) sending to one on console 1 at `port`.
  struct Pair {
    NetSocket *a, *b;
    uint16_t pa, pb;
    NetAddr to;
  };
  // No stream connection is made: this only opens two datagram sockets. pa starts at 0, so the
  // transport picks it, while pb is the requested port. TearDown closes both.
  static Pair Connect(uint16_t port) {
    Pair p{nullptr, nullptr, 0, port, g_console[1].addr()};
    p.a = g_console[0].Open(&p.pa);
    p.b = g_console[1].Open(&p.pb);
    return p;
  }
};

TEST_F(Adhoc, UnicastCarriesTheSendersAddressAndPort) {
  const Console &a = g_console[0], &b = g_console[1];
  uint16_t pa = 0, pb = 3000;
  NetSocket* sa = a.Open(&pa);
  NetSocket* sb = b.Open(&pb);
  EXPECT_GE(pa, 0x4000);  // the port the PDP layer picked
  uint8_t data[100];
  for (int i = 0; i < 100; ++i) data[i] = static_cast<uint8_t>(i ^ 0x5A);
  NetAddr to = b.addr();
  uint32_t sent = 0;
  ASSERT_EQ(NetrelayQueued(sent, [&] { return a.api.SendTo(sa, &to, 3000, data, sizeof data, &sent); }), kNetOk);
  // kNetOk is also the answer when nothing was queued, so only the count proves that the message
  // went in.
  ASSERT_EQ(sent, 100u);
  uint8_t in[200];
  NetAddr from;
  uint16_t port = 0;
  ASSERT_EQ(Take(b, sb, in, sizeof in, &from, &port), 100u);
  EXPECT_EQ(std::memcmp(in, data, 100), 0);
  NetAddr expect = a.addr();
  // All 8 bytes are compared, so the receive must also write the two zero bytes after the MAC;
  // from starts uninitialised.
  EXPECT_EQ(std::memcmp(&from, &expect, 8), 0);
  EXPECT_EQ(port, pa);
  uint16_t again = 3000;
  NetSocket* none = nullptr;
  EXPECT_EQ(b.As([&] { return b.api.OpenDatagram(&none, &again); }), kNetErrAdhoc);  // port taken
}

TEST_F(Adhoc, BroadcastReachesEveryOtherConsole) {
  NetSocket* s[3];
  for (int i = 0; i < 3; ++i) {
    uint16_t port = 4000;
    // One port number serves all three consoles because a port belongs to its station; only a
    // second open on the same station is refused.
    s[i] = g_console[i].Open(&port);
  }
  uint32_t sent = 0;
  ASSERT_EQ(NetrelayQueued(sent, [&] { return g_console[0].api.SendTo(s[0], &kBroadcast, 4000, "hello", 5, &sent); }), kNetOk);
  for (int i = 1; i < 3; ++i) {
    // The 5 bytes travel without a terminator, so the zeroed buffer supplies it for the string
    // comparison.
    char in[8] = {};
    NetAddr from;
    uint16_t port;
    ASSERT_EQ(Take(g_console[i], s[i], in, sizeof in, &from, &port), 5u) << i;
    EXPECT_STREQ(in, "hello");
    NetAddr expect = g_console[0].addr();
    EXPECT_EQ(std::memcmp(&from, &expect, 8), 0);
  }
  ASSERT_EQ(NetrelayQueued(sent, [&] { return g_console[1].api.SendTo(s[1], &kBroadcast, 4000, "x", 1, &sent); }), kNetOk);
  char in[8];
  NetAddr from;
  uint16_t port;
  ASSERT_EQ(Take(g_console[0], s[0], in, sizeof in, &from, &port), 1u);  // the sender's own never returns
  // Starts at 1 so that the 0 expected below must have been written by the call.
  uint32_t got = 1;
  EXPECT_EQ(g_console[1].api.RecvFrom(s[1], &from, &port, in, sizeof in, &got), kNetOk);
  EXPECT_EQ(got, 0u);
}

TEST_F(Adhoc, UnsupportedFunctionsAnswerFourAndTouchNothing) {
  const NetrelayApi& api = g_console[0].api;
  uint16_t port = 0;
  // A really open socket, so that the answer 4 comes from the build and not from a bad socket,
  // which would answer 2.
  NetSocket* real = g_console[0].Open(&port);
  // A marker that is never dereferenced; it shows whether Connect or OpenPing wrote to their
  // output. The other patterns below do the same for the counts, address and buffer.
  NetSocket* sock = reinterpret_cast<NetSocket*>(0x5151);
  uint32_t n = 0xA5A5A5A5u, m = 0x5A5A5A5Au;
  NetAddr addr;
  std::memset(&addr, 0x77, sizeof addr);
  char buf[4] = {1, 2, 3, 4};
  NetGather g{};
  struct Case {
    const char* name;
    int32_t result;
  } cases[] = {
      {"GetDnsServers", api.GetDnsServers(&addr, 1, &n)},
      {"ResolveHost", api.ResolveHost("localhost", &addr)},
      {"Connect", api.Connect(&sock, &addr, 1, &n)},
      {"PollConnect", api.PollConnect(real, &n)},
      {"Send", api.Send(real, buf, 4, &n)},
      {"SendV", api.SendV(real, &g, &n)},
      {"Recv", api.Recv(real, buf, 4, &n)},
      {"GetRecvPending", api.GetRecvPending(real, &n)},
      {"OpenPing", api.OpenPing(&sock)},
      {"SendPing", api.SendPing(real, &n, &addr, 1)},
      {"RecvPing", api.RecvPing(real, &n, &addr, &m)},
      {"Reserved", api.Reserved()},
  };
  // The calls already ran, in order, while the array was being initialised, so the checks after
  // this loop see the effect of all of them.
  for (const Case& c : cases) EXPECT_EQ(c.result, kNetErrUnsupported) << c.name;
  EXPECT_EQ(sock, reinterpret_cast<NetSocket*>(0x5151));
  EXPECT_EQ(n, 0xA5A5A5A5u);
  EXPECT_EQ(m, 0x5A5A5A5Au);
  EXPECT_EQ(addr.bytes[0], 0x77);
  EXPECT_EQ(buf[0], 1);
  EXPECT_EQ(api.CheckLink(), 0);
}

TEST_F(Adhoc, AddressServices) {
  const Console& a = g_console[0];
  NetAddr local;
  std::memset(&local, 0x77, sizeof local);
  ASSERT_EQ(a.As([&] { return a.api.GetLocalAddr(&local); }), kNetOk);
  NetAddr expect = a.addr();
  EXPECT_EQ(std::memcmp(&local, &expect, 8), 0);
  // Six pairs of digits and five colons make 17 characters, and the terminator makes 18.
  char text[18];
  EXPECT_STREQ(a.api.AddrToString(text, &local), "02:00:00:00:00:0a");
  uint8_t native[6];
  EXPECT_EQ(a.api.AddrToNative(native, &local), kNetOk);
  EXPECT_EQ(std::memcmp(native, a.mac, 6), 0);
  // The last two bytes hold a pattern because the conversion from a native address writes just the
  // 6 MAC bytes, unlike GetLocalAddr above, which zeroes the tail.
  NetAddr into{{0, 0, 0, 0, 0, 0, 0x12, 0x34}};
  EXPECT_EQ(a.api.AddrFromNative(&into, native), kNetOk);
  EXPECT_EQ(std::memcmp(into.bytes, a.mac, 6), 0);
  EXPECT_EQ(into.bytes[6], 0x12);
  EXPECT_EQ(into.bytes[7], 0x34);
  NetAddr b;
  std::memset(&b, 0x77, sizeof b);
  EXPECT_EQ(a.api.GetBroadcastAddr(&b), kNetOk);
  EXPECT_EQ(std::memcmp(&b, &kBroadcast, 8), 0);

  plat::AdhocSetMacUnavailable(true);
  EXPECT_EQ(a.api.GetLocalAddr(&local), kNetErrAdhoc);
  NetSocket* s = nullptr;
  uint16_t port = 0;
  EXPECT_EQ(a.api.OpenDatagram(&s, &port), kNetErrAdhoc);
  EXPECT_EQ(s, nullptr);
}

TEST_F(Adhoc, RefusedSendsWaitInOrderUntilTheTransportTakesThem) {
  const Console& b = g_console[1];
  Pair p = Connect(5000);
  plat::AdhocFailSends(1 << 30, kSceNetAdhocErrWouldBlock, p.pa);
  uint32_t queued = NetrelayQueueUntilFull(g_console[0].api, p.a, p.to, p.pb, 200);
  // Each message is charged 200 + 24 = 224 bytes, so 146 fit: they take 32704 bytes, and the 64
  // left over are too few for another.
  EXPECT_EQ(queued, 32768u / (200 + 16 + 8));  // the send queue's capacity, not the pool's
  plat::AdhocFailSends(0, 0);
  for (uint32_t i = 0; i < queued; ++i) {
    NetAddr from;
    uint16_t port;
    uint8_t in[256];
    ASSERT_EQ(Take(b, p.b, in, sizeof in, &from, &port), 200u);
    uint32_t v;
    std::memcpy(&v, in, 4);
    // The first 4 bytes carry the message's index, so a refused message that was dropped or
    // overtaken by a later one would show here.
    ASSERT_EQ(v, i);
  }
}

TEST_F(Adhoc, LossDelayAndReorderingLeaveEveryDeliveredDatagramIntact) {
  const Console &a = g_console[0], &b = g_console[1];
  Pair p = Connect(6000);
  NetSocket *sa = p.a, *sb = p.b;
  uint16_t pa = p.pa, pb = p.pb;
  NetAddr to = p.to;
  plat::AdhocSetFaults({25, 1, 10, 12345});
  // Baselines taken before the first send, so the differences count this test's datagrams alone.
  uint32_t delivered0 = plat::AdhocDelivered(), dropped0 = plat::AdhocDropped();
  constexpr uint32_t kCount = 300;
  // The sequence number alone determines the length and contents, so the receiver can rebuild what
  // it should have got. Lengths run from 8 to 1507, within the 1600-byte buffers; for example seq
  // 41 gives 8 + 1517 % 1500 = 25.
  auto Fill = [](uint32_t seq, uint8_t* out) {
    uint32_t len = 8 + seq * 37 % 1500;
    std::memcpy(out, &seq, 4);
    std::memcpy(out + 4, &len, 4);
    for (uint32_t i = 8; i < len; ++i) out[i] = static_cast<uint8_t>(seq * 31 + i);
    return len;
  };
  uint8_t out[1600], in[2048], expect[1600];
  for (uint32_t seq = 0; seq < kCount;) {
    uint32_t len = Fill(seq, out), sent = 0;
    ASSERT_EQ(a.api.SendTo(sa, &to, pb, out, len, &sent), kNetOk);
    // A count of 0 means the queue had no room or the lock was busy, so the same sequence number
    // is built and tried again. Only datagrams really queued count towards kCount.
    if (sent) {
      ++seq;
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  // Delayed datagrams are neither delivered nor dropped yet. Reading the delivered count before
  // all 300 are settled would give too small a number and end the receive loop early.
  ASSERT_TRUE(NetrelayWaitFor([&] { return plat::AdhocDelivered() - delivered0 + plat::AdhocDropped() - dropped0 == kCount; }));
  uint32_t delivered = plat::AdhocDelivered() - delivered0;
  std::vector<bool> seen(kCount);
  uint32_t got = 0, inversions = 0, last = 0;
  while (got < delivered) {
    NetAddr from;
    uint16_t port;
    uint32_t n = Take(b, sb, in, sizeof in, &from, &port);
    ASSERT_GE(n, 8u);
    uint32_t seq, len;
    std::memcpy(&seq, in, 4);
    std::memcpy(&len, in + 4, 4);
    ASSERT_LT(seq, kCount);
    ASSERT_FALSE(seen[seq]) << "duplicate " << seq;
    seen[seq] = true;
    ASSERT_EQ(n, Fill(seq, expect));
    ASSERT_EQ(std::memcmp(in, expect, n), 0) << "damaged " << seq;
    ASSERT_EQ(port, pa);
    // Counts each arrival with a lower number than the one just before it: 0, 2, 1, 3 gives one
    // inversion. The first arrival has no predecessor.
    if (got && seq < last) ++inversions;
    last = seq;
    ++got;
  }
  EXPECT_GT(delivered, kCount / 2);
  EXPECT_LT(delivered, kCount);
  EXPECT_GT(inversions, 0u);
}

TEST_F(Adhoc, AReceiveFailureStaysTheSocketsAnswer) {
  const Console &a = g_console[0], &b = g_console[1];
  Pair p = Connect(7000);
  NetSocket *sa = p.a, *sb = p.b;
  uint16_t pb = p.pb;
  plat::AdhocFailRecvs(1, static_cast<int>(0x80410700u), pb);
  NetAddr from;
  uint16_t port;
  uint8_t in[16];
  uint32_t got = 0;
  // The update thread does the receiving, so the failure reaches the caller some time after it was
  // set up.
  ASSERT_TRUE(NetrelayWaitFor([&] { return b.api.RecvFrom(sb, &from, &port, in, sizeof in, &got) == kNetErrAdhoc; }));
  NetAddr to = b.addr();
  uint32_t sent = 0;
  ASSERT_EQ(NetrelayQueued(sent, [&] { return a.api.SendTo(sa, &to, pb, "data", 4, &sent); }), kNetOk);
  EXPECT_EQ(Take(b, sb, in, sizeof in, &from, &port), 4u);  // data still comes through ...
  // One plain call would not settle this, since a busy lock also answers 0 with nothing taken.
  EXPECT_EQ(NetrelayAnswer([&] { return b.api.RecvFrom(sb, &from, &port, in, sizeof in, &got); }),
            kNetErrAdhoc);  // ... and the error stays
}

TEST_F(Adhoc, CloseWaitsForTheUpdateThreadToLeaveTheSocket) {
  const Console& a = g_console[0];
  Pair p = Connect(8000);
  plat::AdhocHoldSends(true);
  uint32_t sent = 0;
  ASSERT_EQ(NetrelayQueued(sent, [&] { return a.api.SendTo(p.a, &p.to, p.pb, "held", 4, &sent); }), kNetOk);
  ASSERT_TRUE(NetrelayWaitFor([] { return plat::AdhocHeldSends() == 1; }));  // the thread is inside the send
  std::atomic<bool> closed{false};
  // The close runs on its own thread because it blocks until the held send returns, and this
  // thread is the one that releases it.
  std::thread closer([&] {
    a.api.Close(p.a);
    closed.store(true);
  });
  // The record and the message being sent must outlive the send: the close waits for it.
  for (int i = 0; i < 20; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_FALSE(closed.load());
  }
  // Must come before the join, which would otherwise wait for a close that is itself waiting for
  // the send.
  plat::AdhocHoldSends(false);
  closer.join();
  // Checked before the next open, because a new socket may get the same record and make the old
  // pointer valid again.
  EXPECT_EQ(a.api.Close(p.a), kNetErrArgument);
  uint16_t again = p.pa;  // its PDP was deleted after the send came back
  EXPECT_NE(a.Open(&again), nullptr);
}

TEST_F(Adhoc, CloseAllClosesEverySocket) {
  const Console& a = g_console[0];
  NetSocket* s[3];
  // Fixed ports, so the same ones can be asked for again after CloseAll; a surviving PDP would
  // make that open fail with the port taken.
  uint16_t ports[3] = {9001, 9002, 9003};
  for (int i = 0; i < 3; ++i) s[i] = a.Open(&ports[i]);
  a.api.CloseAll();
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(a.api.Close(s[i]), kNetErrArgument);
    EXPECT_NE(a.Open(&ports[i]), nullptr);  // each PDP was deleted
  }
}

}  // namespace
