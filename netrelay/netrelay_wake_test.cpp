// test-labels: netrelay
// The update thread's idle wait in both builds: with a long poll delay a queued send and an
// arriving datagram are handled at once rather than after the delay, and with a delay of 0 the
// idle thread does not keep a core busy. Bounds are generous: a wait that nothing ended would take
// most of the 50 ms delay, a woken one well under a millisecond on an idle machine.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "netrelay/netrelay_loader.h"
#include "platform/net/adhoc.h"
#include "platform/net/inet.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr uint32_t kLongDelayUs = 50000;
constexpr double kWokenMs = 25;  // half the delay; each trial starts with the thread well inside its wait
constexpr int kTrials = 5;

// Each trial lets the update thread settle into its idle wait first, then times `trial`; the
// median ignores a trial or two slowed by a loaded machine.
template <class F>
double MedianMs(F trial) {
  std::vector<double> ms;
  for (int i = 0; i < kTrials; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    auto t0 = Clock::now();
    if (!trial()) return 1e9;
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
  }
  std::sort(ms.begin(), ms.end());
  return ms[ms.size() / 2];
}

double ProcessCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return t.tv_sec + t.tv_nsec / 1e9;
}

// Takes one datagram, polling without sleeping (a sleep would measure itself); false after 2 s.
bool TakeNow(const NetrelayApi& api, NetSocket* s, void* buf, uint32_t length) {
  auto end = Clock::now() + std::chrono::seconds(2);
  NetAddr from;
  uint16_t port;
  uint32_t got = 0;
  while (Clock::now() < end) {
    if (api.RecvFrom(s, &from, &port, buf, length, &got) == kNetOk && got) return true;
    std::this_thread::yield();
  }
  return false;
}

bool SendNow(const NetrelayApi& api, NetSocket* s, const NetAddr& to, uint16_t port, const void* data, uint32_t length) {
  uint32_t sent = 0;
  return NetrelayQueued(sent, [&] { return api.SendTo(s, &to, port, data, length, &sent); }) == kNetOk && sent == length;
}

// A plain host datagram socket on loopback, its receives bounded by two seconds.
struct HostSocket {
  int fd = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in addr{};
  HostSocket() {
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    timeval limit{2, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  }
  ~HostSocket() { close(fd); }
  uint16_t port() const { return ntohs(addr.sin_port); }
};

class Build : public ::testing::TestWithParam<const char*> {
 protected:
  bool adhoc() const { return std::string(GetParam()) == "adhoc"; }
  void SetUp() override {
    if (adhoc()) {
      ASSERT_EQ(sceNetAdhocInit(), 0);
    } else {
      sceNetInetInit();
    }
    std::string error;
    ASSERT_TRUE(NetrelayLoad(adhoc() ? NETRELAY_ADHOC_PATH : NETRELAY_INET_PATH, &api, &error)) << error;
  }
  void TearDown() override {
    if (api.handle) {
      api.CloseAll();
      api.Term();
      NetrelayUnload(&api);
    }
    if (adhoc()) {
      sceNetAdhocTerm();
    } else {
      sceNetInetTerm();
    }
  }
  void Init(uint32_t pollDelayUs) {
    NetInitParams p = NetrelayTestParams();
    p.pollDelay = pollDelayUs;
    ASSERT_EQ(api.Init(&p), kNetOk);
  }
  NetAddr Self() const {
    NetAddr a{};
    if (adhoc()) {
      EXPECT_EQ(api.GetLocalAddr(&a), kNetOk);
      return a;
    }
    return NetrelayIp(127, 0, 0, 1);
  }
  NetrelayApi api;
};

// From one socket of the library to another: the send ends the sender's idle wait and, in the
// ad hoc build where the relay delivers later, the arrival ends the next one.
TEST_P(Build, DatagramBetweenTwoSocketsCrossesWithoutTheDelay) {
  Init(kLongDelayUs);
  NetSocket *a = nullptr, *b = nullptr;
  uint16_t pa = 0, pb = 0;
  ASSERT_EQ(api.OpenDatagram(&a, &pa), kNetOk);
  ASSERT_EQ(api.OpenDatagram(&b, &pb), kNetOk);
  const NetAddr self = Self();
  char buf[64] = "ping";
  double ms = MedianMs([&] { return SendNow(api, a, self, pb, buf, sizeof buf) && TakeNow(api, b, buf, sizeof buf); });
  EXPECT_LT(ms, kWokenMs);
}

// With a poll delay of 0 the idle thread waits to be woken instead of looking again at once.
TEST_P(Build, ZeroDelayIdleThreadLeavesTheCoreAlone) {
  Init(0);
  NetSocket* a = nullptr;
  uint16_t pa = 0;
  ASSERT_EQ(api.OpenDatagram(&a, &pa), kNetOk);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  double cpu0 = ProcessCpuSeconds();
  auto t0 = Clock::now();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  double wall = std::chrono::duration<double>(Clock::now() - t0).count();
  double cpu = ProcessCpuSeconds() - cpu0;
  EXPECT_LT(cpu, 0.5 * wall) << "the idle update thread used " << cpu << " s of CPU in " << wall << " s";
  // Nothing is slower for it: a datagram to itself still comes straight back.
  char buf[16] = "zero";
  EXPECT_TRUE(SendNow(api, a, Self(), pa, buf, sizeof buf) && TakeNow(api, a, buf, sizeof buf));
}

INSTANTIATE_TEST_SUITE_P(Netrelay, Build, ::testing::Values("inet", "adhoc"));

// Infrastructure build against a plain host socket, one direction at a time.
TEST(NetrelayInetWake, QueuedSendLeavesAndArrivalIsQueuedWithoutTheDelay) {
  sceNetInetInit();
  NetrelayApi api;
  std::string error;
  ASSERT_TRUE(NetrelayLoad(NETRELAY_INET_PATH, &api, &error)) << error;
  NetInitParams p = NetrelayTestParams();
  p.pollDelay = kLongDelayUs;
  ASSERT_EQ(api.Init(&p), kNetOk);
  NetSocket* s = nullptr;
  uint16_t port = 0;
  ASSERT_EQ(api.OpenDatagram(&s, &port), kNetOk);
  HostSocket host;
  char buf[64] = "out";

  double out = MedianMs([&] {
    return SendNow(api, s, NetrelayIp(127, 0, 0, 1), host.port(), buf, sizeof buf) &&
           recv(host.fd, buf, sizeof buf, 0) == static_cast<ssize_t>(sizeof buf);
  });
  EXPECT_LT(out, kWokenMs) << "a send queued while the thread was idle";

  sockaddr_in to = host.addr;
  to.sin_port = htons(port);
  double in = MedianMs([&] {
    return sendto(host.fd, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&to), sizeof to) ==
               static_cast<ssize_t>(sizeof buf) &&
           TakeNow(api, s, buf, sizeof buf);
  });
  EXPECT_LT(in, kWokenMs) << "a datagram arriving while the thread was idle";

  api.CloseAll();
  EXPECT_EQ(api.Term(), kNetOk);
  NetrelayUnload(&api);
  sceNetInetTerm();
}

// The platform pieces the wait and the send pass stand on.
TEST(NetrelayPlatform, BatchedSendKeepsOrderAndStopsAtABadAddress) {
  sceNetInetInit();
  HostSocket host;
  int s = sceNetInetSocket(SCE_NET_INET_AF_INET, SCE_NET_INET_SOCK_DGRAM, 0);
  ASSERT_GT(s, 0);
  SceNetInetSockaddrIn to{sizeof to, SCE_NET_INET_AF_INET, host.addr.sin_port, host.addr.sin_addr.s_addr, {}};
  SceNetInetSockaddrIn bad = to;
  bad.sin_family = 99;
  auto* good = reinterpret_cast<const SceNetInetSockaddr*>(&to);
  const char a[] = "first", b[] = "second", c[] = "third";
  plat::NetInetDatagram list[3] = {{a, sizeof a, good, sizeof to}, {b, sizeof b, good, sizeof to}, {c, sizeof c, good, sizeof to}};
  EXPECT_EQ(plat::NetInetSendtoMany(s, list, 3), 3);
  list[1].to = reinterpret_cast<const SceNetInetSockaddr*>(&bad);
  EXPECT_EQ(plat::NetInetSendtoMany(s, list, 3), 1);  // the bad address ends the run
  EXPECT_EQ(plat::NetInetSendtoMany(s, list + 1, 2), -1);
  EXPECT_EQ(sceNetInetGetErrno(), SCE_NET_INET_EINVAL);
  char got[16];
  for (const char* want : {a, b, c, a}) {
    ASSERT_GT(recv(host.fd, got, sizeof got, 0), 0);
    EXPECT_STREQ(got, want);
  }
  sceNetInetClose(s);
  sceNetInetTerm();
}

TEST(NetrelayPlatform, AdhocEventWaitKeepsEachWaitersOwnMark) {
  uint32_t first = 0, second = 0;
  plat::AdhocWaitEvent(&first, 0);
  plat::AdhocWaitEvent(&second, 0);
  EXPECT_FALSE(plat::AdhocWaitEvent(&first, 1000));
  plat::AdhocSignalEvent();  // before either waits: neither misses it
  auto t0 = Clock::now();
  EXPECT_TRUE(plat::AdhocWaitEvent(&first, 5000000));
  EXPECT_TRUE(plat::AdhocWaitEvent(&second, 5000000));
  EXPECT_LT(std::chrono::duration<double>(Clock::now() - t0).count(), 1.0);
  EXPECT_FALSE(plat::AdhocWaitEvent(&first, 1000));
}

}  // namespace
