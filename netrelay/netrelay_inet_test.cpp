// test-labels: netrelay
// The infrastructure build, loaded as outside code loads it, over real sockets on loopback.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "netrelay/netrelay_loader.h"
#include "platform/kernel/kernel.h"
#include "platform/net/inet.h"

namespace {

NetrelayApi api;

// A host socket bound to a free port on loopback; *port receives the port.
int BoundOnLoopback(int type, uint16_t* port) {
  int fd = socket(AF_INET, type, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  *port = ntohs(a.sin_port);
  return fd;
}

const NetAddr kLoopback = NetrelayIp(127, 0, 0, 1);

// A host TCP peer on loopback that accepts one connection. kEcho echoes what it reads until the
// far end closes (kLateEcho after a pause); kFin and kReset wait for one byte, then leave: "bye" and a FIN, or a reset.
class TcpPeer {
 public:
  enum Leave { kEcho, kLateEcho, kFin, kReset };
  explicit TcpPeer(Leave leave) : leave_(leave) {
    fd_ = BoundOnLoopback(SOCK_STREAM, &port_);
    listen(fd_, 1);
    thread_ = std::thread([this] { Run(); });
  }
  ~TcpPeer() {
    shutdown(fd_, SHUT_RDWR);
    thread_.join();
    close(fd_);
  }
  uint16_t port() const { return port_; }

 private:
  void Run() {
    int c = accept(fd_, nullptr, nullptr);
    if (c < 0) return;
    // Long enough for a loaded machine: the peer leaves on its own only when a test has failed.
    timeval tv{30, 0};
    setsockopt(c, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    int one = 1;  // echo small pieces at once, not behind the far end's delayed acknowledgement
    setsockopt(c, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    char buf[4096];
    if (leave_ == kLateEcho) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (leave_ == kEcho || leave_ == kLateEcho) {
      for (ssize_t n; (n = recv(c, buf, sizeof buf, 0)) > 0;) send(c, buf, n, MSG_NOSIGNAL);
    } else if (recv(c, buf, 1, 0) == 1) {
      if (leave_ == kFin) {
        send(c, "bye", 3, MSG_NOSIGNAL);
      } else {
        linger l{1, 0};
        setsockopt(c, SOL_SOCKET, SO_LINGER, &l, sizeof l);
      }
    }
    close(c);
  }
  Leave leave_;
  int fd_;
  uint16_t port_;
  std::thread thread_;
};

class Inet : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    sceNetInetInit();
    std::string error;
    ASSERT_TRUE(NetrelayLoad(NETRELAY_INET_PATH, &api, &error)) << error;
  }
  static void TearDownTestSuite() {
    NetrelayUnload(&api);
    sceNetInetTerm();
  }
  void SetUp() override {
    NetInitParams p = NetrelayTestParams();
    ASSERT_EQ(api.Init(&p), kNetOk);
  }
  void TearDown() override {
    api.CloseAll();
    api.Term();
    plat::NetApctlConfigure("127.0.0.1", "", "");
    plat::NetApctlSetLinkDown(false);
  }

  static NetSocket* Open(uint16_t* port) {
    NetSocket* s = nullptr;
    EXPECT_EQ(api.OpenDatagram(&s, port), kNetOk);
    return s;
  }
  static uint32_t Take(NetSocket* s, void* buf, uint32_t len, uint16_t* port = nullptr) {
    return NetrelayTake(api, s, buf, len, nullptr, port);
  }
  static bool Connected(NetSocket* s) {
    uint32_t c = 0;
    return NetrelayWaitFor([&] { return api.PollConnect(s, &c) == kNetOk && c == 1; });
  }
};

TEST_F(Inet, LifecycleInitTwiceTermAndInitAfterAFailedInit) {
  NetInitParams p = NetrelayTestParams();
  EXPECT_EQ(api.Init(&p), kNetOk);  // already initialised: nothing new
  EXPECT_EQ(api.GetPoolUsed(), 0);
  EXPECT_EQ(api.GetPoolPeak(), 0);
  EXPECT_EQ(api.Reserved(), kNetErrUnsupported);
  EXPECT_EQ(api.Term(), kNetOk);
  EXPECT_EQ(api.GetPoolUsed(), -1);
  EXPECT_EQ(api.Term(), kNetOk);

  NetInitParams tooBig = NetrelayTestParams(200000);  // larger than the module heap
  EXPECT_EQ(api.Init(&tooBig), -1);
  EXPECT_EQ(api.GetPoolUsed(), -1);
  NetInitParams badPriority = p;
  badPriority.priority = 0;
  EXPECT_LT(api.Init(&badPriority), 0);
  EXPECT_EQ(api.GetPoolUsed(), -1);
  ASSERT_EQ(api.Init(&p), kNetOk);
  uint16_t port = 0;
  NetSocket* s = Open(&port);
  EXPECT_NE(s, nullptr);
  EXPECT_GT(api.GetPoolPeak(), -1);
}

TEST_F(Inet, TermClosesSocketsStillOpen) {
  uint16_t port = 0;
  NetSocket* s = Open(&port);
  ASSERT_NE(s, nullptr);
  uint8_t data[32] = {1};
  uint32_t sent = 0;
  EXPECT_EQ(api.SendTo(s, &kLoopback, 9, data, sizeof data, &sent), kNetOk);
  EXPECT_EQ(api.Term(), kNetOk);
  NetInitParams p = NetrelayTestParams();
  ASSERT_EQ(api.Init(&p), kNetOk);
  uint16_t again = port;  // the port is free again: its handle was closed
  NetSocket* t = Open(&again);
  ASSERT_NE(t, nullptr);
  api.CloseAll();
  EXPECT_EQ(api.Close(s), kNetErrArgument);  // a pointer that is no longer open is refused, not used
}

TEST_F(Inet, ThousandDatagramsArriveInOrderFromTheirPort) {
  uint16_t pa = 0, pb = 0;
  NetSocket* a = Open(&pa);
  NetSocket* b = Open(&pb);
  ASSERT_NE(pa, 0);
  ASSERT_NE(pb, 0);
  uint32_t next = 0;
  for (uint32_t i = 0; i < 1000;) {
    uint32_t sent = 0;
    // Keep at most 100 in flight so no host socket buffer overflows.
    if (i - next < 100) {
      ASSERT_EQ(api.SendTo(a, &kLoopback, pb, &i, sizeof i, &sent), kNetOk);
      i += sent == sizeof i;
    }
    uint32_t v = 0, got = 0;
    NetAddr from;
    uint16_t port = 0;
    ASSERT_EQ(api.RecvFrom(b, &from, &port, &v, sizeof v, &got), kNetOk);
    if (got) {
      ASSERT_EQ(v, next);
      ASSERT_EQ(port, pa);
      ASSERT_EQ(std::memcmp(&from, &kLoopback, 8), 0);
      ++next;
    }
  }
  uint32_t v;
  uint16_t port;
  while (next < 1000) {
    ASSERT_EQ(Take(b, &v, sizeof v, &port), sizeof v);
    ASSERT_EQ(v, next++);
  }
}

// Datagrams from two senders, read in batches, each keep their own sender's port.
TEST_F(Inet, InterleavedSendersKeepTheirPorts) {
  uint16_t pa = 0, pb = 0, pc = 0;
  NetSocket* a = Open(&pa);
  NetSocket* b = Open(&pb);
  NetSocket* c = Open(&pc);
  constexpr uint32_t kEach = 40;  // within the host buffers and the receive queue
  for (uint32_t i = 0; i < kEach; ++i) {
    uint32_t sent = 0;
    uint32_t va = i, vc = 1000 + i;
    ASSERT_EQ(NetrelayQueued(sent, [&] { return api.SendTo(a, &kLoopback, pb, &va, sizeof va, &sent); }), kNetOk);
    ASSERT_EQ(NetrelayQueued(sent, [&] { return api.SendTo(c, &kLoopback, pb, &vc, sizeof vc, &sent); }), kNetOk);
  }
  uint32_t nextA = 0, nextC = 1000;
  for (uint32_t n = 0; n < 2 * kEach; ++n) {
    uint32_t v = 0;
    uint16_t port = 0;
    ASSERT_EQ(Take(b, &v, sizeof v, &port), sizeof v);
    if (v < 1000) {
      EXPECT_EQ(port, pa);
      EXPECT_EQ(v, nextA++);
    } else {
      EXPECT_EQ(port, pc);
      EXPECT_EQ(v, nextC++);
    }
  }
}

TEST_F(Inet, DatagramEdges) {
  uint16_t pa = 0, pb = 0;
  NetSocket* a = Open(&pa);
  NetSocket* b = Open(&pb);
  uint16_t taken = pb;
  NetSocket* untouched = reinterpret_cast<NetSocket*>(0x1234);
  EXPECT_EQ(api.OpenDatagram(&untouched, &taken), kNetErrAddrInUse);
  EXPECT_EQ(untouched, reinterpret_cast<NetSocket*>(0x1234));

  uint8_t big[100], small[10], next[4] = {9, 8, 7, 6};
  for (int i = 0; i < 100; ++i) big[i] = static_cast<uint8_t>(i);
  uint32_t sent = 1;
  EXPECT_EQ(api.SendTo(a, &kLoopback, pb, big, 0, &sent), kNetOk);
  EXPECT_EQ(sent, 0u);
  ASSERT_EQ(NetrelayQueued(sent, [&] { return api.SendTo(a, &kLoopback, pb, big, sizeof big, &sent); }), kNetOk);
  ASSERT_EQ(NetrelayQueued(sent, [&] { return api.SendTo(a, &kLoopback, pb, next, sizeof next, &sent); }), kNetOk);
  EXPECT_EQ(Take(b, small, sizeof small), 10u);  // a short read gives the first bytes ...
  EXPECT_EQ(std::memcmp(small, big, 10), 0);
  EXPECT_EQ(Take(b, small, sizeof small), 4u);  // ... and the rest of that datagram is gone
  EXPECT_EQ(std::memcmp(small, next, 4), 0);

  NetAddr from;
  uint16_t port;
  uint32_t got = 5;
  EXPECT_EQ(api.RecvFrom(b, &from, &port, small, sizeof small, &got), kNetOk);
  EXPECT_EQ(got, 0u);

  // A 3000-byte datagram from a host socket arrives cut to 2048 bytes.
  int raw = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(pb);
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::vector<uint8_t> huge(3000, 0x5A), in(4000);
  sendto(raw, huge.data(), huge.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
  close(raw);
  EXPECT_EQ(Take(b, in.data(), in.size()), 2048u);

  // The loopback net's broadcast address is accepted by the transport and delivered.
  NetAddr broadcast = NetrelayIp(127, 255, 255, 255);
  ASSERT_EQ(NetrelayQueued(sent, [&] { return api.SendTo(a, &broadcast, pb, next, sizeof next, &sent); }), kNetOk);
  EXPECT_EQ(Take(b, small, sizeof small), 4u);
}

TEST_F(Inet, GatherSendsKeepTheCallersOrderAndRefuseLongLists) {
  uint16_t pa = 0, pb = 0;
  NetSocket* a = Open(&pa);
  NetSocket* b = Open(&pb);
  NetGather g{};
  g.entries[0] = {"ab", 2};
  g.entries[1] = {nullptr, 1000};  // counts nothing
  g.entries[2] = {"cd", 2};
  g.entries[3] = {"ef", 2};
  g.count = 4;
  g.total = 50000;  // not trusted
  uint32_t sent = 0;
  ASSERT_EQ(NetrelayQueued(sent, [&] { return api.SendToV(a, &kLoopback, pb, &g, &sent); }), kNetOk);
  EXPECT_EQ(sent, 6u);
  char buf[16] = {};
  EXPECT_EQ(Take(b, buf, sizeof buf), 6u);
  EXPECT_STREQ(buf, "abcdef");
  g.count = 9;
  EXPECT_EQ(api.SendToV(a, &kLoopback, pb, &g, &sent), kNetErrArgument);
  std::vector<uint8_t> huge(kNetMaxMessageData + 1);
  NetGather h{};
  h.entries[0] = {huge.data(), static_cast<uint32_t>(huge.size())};
  h.count = 1;
  EXPECT_EQ(api.SendToV(a, &kLoopback, pb, &h, &sent), kNetOk);  // can never fit: nothing sent
  EXPECT_EQ(sent, 0u);
  h.entries[0].length = kNetMaxMessageData;
  EXPECT_EQ(NetrelayQueued(sent, [&] { return api.SendToV(a, &kLoopback, pb, &h, &sent); }), kNetOk);
  EXPECT_EQ(sent, kNetMaxMessageData);
}

TEST_F(Inet, BadSocketsAndNullOutputsAreRefused) {
  uint16_t port = 0;
  NetSocket* s = Open(&port);
  NetSocket* bogus = reinterpret_cast<NetSocket*>(&port);
  uint32_t n = 7;
  uint8_t buf[4] = {};
  NetAddr from;
  uint16_t p;
  NetGather g{};
  g.entries[0] = {buf, 4};
  g.count = 1;
  EXPECT_EQ(NetrelayAnswer([&] { return api.SendTo(bogus, &kLoopback, 1, buf, 4, &n); }), kNetErrArgument);
  EXPECT_EQ(n, 0u);
  EXPECT_EQ(api.SendTo(s, &kLoopback, 1, buf, 4, nullptr), kNetErrArgument);
  EXPECT_EQ(api.SendTo(s, nullptr, 1, buf, 4, &n), kNetErrArgument);
  EXPECT_EQ(NetrelayAnswer([&] { return api.SendToV(bogus, &kLoopback, 1, &g, &n); }), kNetErrArgument);
  EXPECT_EQ(NetrelayAnswer([&] { return api.RecvFrom(bogus, &from, &p, buf, 4, &n); }), kNetErrArgument);
  EXPECT_EQ(api.RecvFrom(s, nullptr, &p, buf, 4, &n), kNetErrArgument);
  EXPECT_EQ(NetrelayAnswer([&] { return api.Send(bogus, buf, 4, &n); }), kNetErrArgument);
  EXPECT_EQ(NetrelayAnswer([&] { return api.Recv(bogus, buf, 4, &n); }), kNetErrArgument);
  EXPECT_EQ(NetrelayAnswer([&] { return api.GetRecvPending(bogus, &n); }), kNetErrArgument);
  EXPECT_EQ(api.GetRecvPending(s, nullptr), kNetErrArgument);
  EXPECT_EQ(api.PollConnect(s, nullptr), kNetErrArgument);
  EXPECT_EQ(NetrelayAnswer([&] { return api.PollConnect(bogus, &n); }), kNetErrArgument);
  EXPECT_EQ(NetrelayAnswer([&] { return api.SendPing(bogus, &n, &kLoopback, 1); }), kNetErrArgument);
  EXPECT_EQ(NetrelayAnswer([&] { return api.RecvPing(bogus, &n, &from, &n); }), kNetErrArgument);
  EXPECT_EQ(api.Close(bogus), kNetErrArgument);
  EXPECT_EQ(api.Close(nullptr), kNetErrArgument);
  EXPECT_EQ(api.OpenDatagram(nullptr, &port), kNetErrArgument);
  EXPECT_EQ(api.Close(s), kNetOk);
  EXPECT_EQ(api.Close(s), kNetErrArgument);
}

TEST_F(Inet, StreamEchoesSixThousandBytesReadInPieces) {
  TcpPeer peer(TcpPeer::kEcho);
  NetSocket* s = nullptr;
  uint32_t connected = 9;
  ASSERT_EQ(api.Connect(&s, &kLoopback, peer.port(), &connected), kNetOk);
  ASSERT_TRUE(Connected(s));
  std::vector<uint8_t> out(6000), in;
  for (size_t i = 0; i < out.size(); ++i) out[i] = static_cast<uint8_t>(i * 7 + i / 256);
  uint32_t sent = 0;
  ASSERT_EQ(NetrelayQueued(sent, [&] { return api.Send(s, out.data(), out.size(), &sent); }), kNetOk);
  ASSERT_EQ(sent, 6000u);
  uint32_t pending = 0;
  ASSERT_TRUE(NetrelayWaitFor([&] { return api.GetRecvPending(s, &pending) == kNetOk && pending == 6000; }));
  while (in.size() < out.size()) {
    uint8_t piece[700];
    uint32_t got = 0, before = 0, after = 0;
    // A busy lock answers 0 with nothing: ask until the answer counts something.
    NetrelayQueued(before, [&] { return api.GetRecvPending(s, &before); });
    ASSERT_EQ(NetrelayQueued(got, [&] { return api.Recv(s, piece, sizeof piece, &got); }), kNetOk);
    ASSERT_GT(got, 0u);
    ASSERT_LE(got, 700u);
    NetrelayQueued(after, [&] { return api.GetRecvPending(s, &after); });
    EXPECT_EQ(after, before - got);
    in.insert(in.end(), piece, piece + got);
  }
  EXPECT_EQ(in, out);

  // Three small buffers of a gather send travel in their order; eight leave no room.
  NetGather g{};
  g.entries[0] = {"12", 2};
  g.entries[1] = {"34", 2};
  g.entries[2] = {"56", 2};
  g.count = 3;
  ASSERT_EQ(NetrelayQueued(sent, [&] { return api.SendV(s, &g, &sent); }), kNetOk);
  EXPECT_EQ(sent, 6u);
  char back[8] = {};
  uint32_t got = 0, total = 0;
  ASSERT_TRUE(NetrelayWaitFor([&] {
    if (api.Recv(s, back + total, 6 - total, &got) == kNetOk) total += got;
    return total == 6;
  }));
  EXPECT_STREQ(back, "123456");
  g.count = 8;
  EXPECT_EQ(api.SendV(s, &g, &sent), kNetErrArgument);
  EXPECT_EQ(api.Close(s), kNetOk);  // the peer ends with our FIN
}

// Many queued messages leave in gathered sends that the host may take only part of, and arrive
// in reads of up to 2048 bytes: whatever the cuts, the echoed stream is the stream sent.
TEST_F(Inet, StreamBurstsOfManyMessagesEchoIntact) {
  TcpPeer peer(TcpPeer::kLateEcho);  // the host's buffers fill first: its sends take part of a run
  NetSocket* s = nullptr;
  uint32_t connected = 0;
  ASSERT_EQ(api.Connect(&s, &kLoopback, peer.port(), &connected), kNetOk);
  ASSERT_TRUE(Connected(s));
  std::vector<uint8_t> out(1000000), in;
  for (size_t i = 0; i < out.size(); ++i) out[i] = static_cast<uint8_t>(i * 131 + i / 997);
  size_t queued = 0, step = 0;
  auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (in.size() < out.size() && std::chrono::steady_clock::now() < limit) {
    // Sizes from 1 to 1500 bytes, queued as fast as the queue takes them.
    for (uint32_t sent = 1; queued < out.size() && sent;) {
      size_t length = std::min<size_t>(1 + (step * 389) % 1500, out.size() - queued);
      if (api.Send(s, out.data() + queued, static_cast<uint32_t>(length), &sent) != kNetOk) sent = 0;
      if (sent) {
        ASSERT_EQ(sent, length);
        queued += sent;
        ++step;
      }
    }
    uint8_t piece[4096];
    uint32_t got = 0;
    if (api.Recv(s, piece, sizeof piece, &got) == kNetOk && got) {
      ASSERT_LE(got, 2048u);
      in.insert(in.end(), piece, piece + got);
    }
  }
  EXPECT_EQ(api.Close(s), kNetOk);  // the peer ends with our FIN
  ASSERT_EQ(in.size(), out.size());
  EXPECT_TRUE(in == out);
}

TEST_F(Inet, ConnectToAClosedPortIsRefused) {
  uint16_t closed = 0;
  int probe = BoundOnLoopback(SOCK_STREAM, &closed);  // bound, never listening
  NetSocket* s = nullptr;
  uint32_t connected = 0;
  int32_t r = api.Connect(&s, &kLoopback, closed, &connected);
  close(probe);
  if (r == kNetOk) {
    int32_t polled = kNetOk;
    ASSERT_TRUE(NetrelayWaitFor([&] { return (polled = api.PollConnect(s, &connected)) != kNetOk || connected; }));
    r = polled;
  }
  EXPECT_EQ(r, kNetErrConnRefused);
  EXPECT_EQ(connected, 0u);
}

TEST_F(Inet, PeerThatLeaves) {
  for (TcpPeer::Leave leave : {TcpPeer::kFin, TcpPeer::kReset}) {
    TcpPeer peer(leave);
    NetSocket* s = nullptr;
    uint32_t connected = 0, sent = 0, got = 0;
    ASSERT_EQ(api.Connect(&s, &kLoopback, peer.port(), &connected), kNetOk);
    ASSERT_TRUE(Connected(s));
    ASSERT_EQ(NetrelayQueued(sent, [&] { return api.Send(s, "x", 1, &sent); }), kNetOk);
    ASSERT_EQ(sent, 1u);
    char buf[16] = {};
    int32_t r = kNetOk;
    if (leave == TcpPeer::kFin) {
      // What came before the FIN is read; after it, reads answer 0 with nothing, no error.
      ASSERT_TRUE(NetrelayWaitFor([&] { return api.Recv(s, buf, sizeof buf, &got) == kNetOk && got == 3; }));
      EXPECT_STREQ(buf, "bye");
      for (int i = 0; i < 100; ++i) {
        ASSERT_EQ(api.Recv(s, buf, sizeof buf, &got), kNetOk);
        ASSERT_EQ(got, 0u);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    } else {
      EXPECT_TRUE(NetrelayWaitFor([&] { return (r = api.Recv(s, buf, sizeof buf, &got)) != kNetOk; }));
      EXPECT_EQ(r, kNetErrConnReset);
      EXPECT_EQ(got, 0u);
    }
    EXPECT_EQ(api.Send(s, buf, sizeof buf, &sent), kNetOk);  // never reported to the sender
    EXPECT_EQ(api.Close(s), kNetOk);
  }
}

TEST_F(Inet, EchoToLoopback) {
  NetSocket* s = nullptr;
  int32_t r = api.OpenPing(&s);
  if (r != kNetOk) GTEST_SKIP() << "no raw socket for this process (result " << r << ")";
  uint32_t sent = 0;
  ASSERT_EQ(NetrelayQueued(sent, [&] { return api.SendPing(s, &sent, &kLoopback, 0x12345u); }), kNetOk);
  ASSERT_EQ(sent, 1u);
  uint32_t received = 0, value = 0;
  NetAddr from;
  // The host only answers a request whose checksum is right.
  ASSERT_TRUE(NetrelayWaitFor([&] { return api.RecvPing(s, &received, &from, &value) == kNetOk && received; }));
  EXPECT_EQ(value, 0x2345u);  // only the low 16 bits travel
  EXPECT_EQ(std::memcmp(&from, &kLoopback, 8), 0);
  EXPECT_EQ(api.RecvPing(s, &received, &from, &value), kNetOk);  // our own request was dropped
  EXPECT_EQ(received, 0u);
}

TEST_F(Inet, AddressTextBothWays) {
  char text[18];
  struct Case {
    NetAddr addr;
    const char* text;
  } cases[] = {{NetrelayIp(255, 255, 255, 255), "255.255.255.255"}, {NetrelayIp(192, 168, 0, 1), "192.168.0.1"},
               {NetrelayIp(10, 0, 0, 2), "10.0.0.2"}};
  for (const Case& c : cases) {
    EXPECT_STREQ(api.AddrToString(text, &c.addr), c.text);
    char native[16];
    EXPECT_EQ(api.AddrToNative(native, &c.addr), kNetOk);
    EXPECT_STREQ(native, c.text);
    NetAddr back;
    std::memset(&back, 0x77, sizeof back);
    EXPECT_EQ(api.AddrFromNative(&back, c.text), kNetOk);
    EXPECT_EQ(std::memcmp(&back, &c.addr, 8), 0) << c.text;
  }
  NetAddr bad;
  EXPECT_EQ(api.AddrFromNative(&bad, "not an address"), kNetOk);
  NetAddr all = NetrelayIp(255, 255, 255, 255);
  EXPECT_EQ(std::memcmp(&bad, &all, 8), 0);
  NetAddr b;
  EXPECT_EQ(api.GetBroadcastAddr(&b), kNetOk);
  EXPECT_EQ(std::memcmp(&b, &all, 8), 0);
}

TEST_F(Inet, AccessPointAndDnsServers) {
  NetAddr servers[2];
  uint32_t count = 9;
  plat::NetApctlConfigure("10.1.2.3", "10.0.0.53", "10.0.0.54");
  EXPECT_EQ(api.GetDnsServers(servers, 2, &count), kNetOk);
  ASSERT_EQ(count, 2u);
  NetAddr p = NetrelayIp(10, 0, 0, 53), s = NetrelayIp(10, 0, 0, 54), zero{};
  EXPECT_EQ(std::memcmp(&servers[0], &p, 8), 0);
  EXPECT_EQ(std::memcmp(&servers[1], &s, 8), 0);
  EXPECT_EQ(api.GetDnsServers(servers, 1, &count), kNetOk);
  EXPECT_EQ(count, 1u);
  std::memset(servers, 0x77, sizeof servers);
  EXPECT_EQ(api.GetDnsServers(servers, 0, &count), kNetOk);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(servers[0].bytes[0], 0x77);  // nothing written
  EXPECT_EQ(api.GetDnsServers(nullptr, 2, &count), kNetErrArgument);
  plat::NetApctlConfigure("10.1.2.3", "10.0.0.53", "");
  EXPECT_EQ(api.GetDnsServers(servers, 2, &count), kNetOk);
  EXPECT_EQ(count, 1u);
  EXPECT_EQ(std::memcmp(&servers[1], &zero, 8), 0);

  NetAddr local;
  EXPECT_EQ(api.GetLocalAddr(&local), kNetOk);
  NetAddr expect = NetrelayIp(10, 1, 2, 3);
  EXPECT_EQ(std::memcmp(&local, &expect, 8), 0);
  EXPECT_EQ(api.CheckLink(), 0);
  plat::NetApctlSetLinkDown(true);
  EXPECT_EQ(api.CheckLink(), 1);
  std::memset(&local, 0x77, sizeof local);
  EXPECT_EQ(api.GetLocalAddr(&local), kNetErrResolver);
  EXPECT_EQ(local.bytes[0], 0x77);
  EXPECT_EQ(api.GetDnsServers(servers, 2, &count), kNetOk);
  EXPECT_EQ(count, 0u);
}

TEST_F(Inet, NameResolution) {
  NetAddr a;
  ASSERT_EQ(api.ResolveHost("localhost", &a), kNetOk);
  EXPECT_EQ(std::memcmp(&a, &kLoopback, 8), 0);
  std::memset(&a, 0x77, sizeof a);
  EXPECT_EQ(api.ResolveHost("no-such-host.invalid", &a), kNetErrResolver);
  EXPECT_EQ(a.bytes[0], 0x77);
  EXPECT_EQ(plat::NetResolverLiveCount(), 0);  // no resolver left behind
  EXPECT_EQ(api.ResolveHost("127.0.0.9", &a), kNetOk);
  NetAddr nine = NetrelayIp(127, 0, 0, 9);
  EXPECT_EQ(std::memcmp(&a, &nine, 8), 0);
}

TEST_F(Inet, SocketLayerNotReady) {
  sceNetInetTerm();
  NetSocket* s = nullptr;
  uint16_t port = 0;
  EXPECT_EQ(api.OpenDatagram(&s, &port), kNetErrNotReady);
  EXPECT_EQ(s, nullptr);
  sceNetInetInit();
}

}  // namespace

// Stopping and unloading the module while the library still runs must not leave its update
// thread behind in unloaded code; a fresh load then works as new.
TEST(InetModule, StopWhileInitialisedTerminatesFirst) {
  sceNetInetInit();
  NetrelayApi own;
  std::string error;
  ASSERT_TRUE(NetrelayLoad(NETRELAY_INET_PATH, &own, &error)) << error;
  NetInitParams p = NetrelayTestParams();
  ASSERT_EQ(own.Init(&p), kNetOk);
  NetSocket* s = nullptr;
  uint16_t port = 0;
  ASSERT_EQ(own.OpenDatagram(&s, &port), kNetOk);
  NetrelayUnload(&own);  // module_stop and dlclose, with no netrelayTerm before
  // Give a thread left behind time to wake in the unloaded code.
  sceKernelDelayThread(50000);
  ASSERT_TRUE(NetrelayLoad(NETRELAY_INET_PATH, &own, &error)) << error;
  EXPECT_EQ(own.GetPoolUsed(), -1) << "a fresh load starts uninitialised";
  ASSERT_EQ(own.Init(&p), kNetOk);
  EXPECT_EQ(own.Term(), kNetOk);
  NetrelayUnload(&own);
  sceNetInetTerm();
}
