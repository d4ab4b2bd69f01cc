// Loopback latency, throughput and idle cost of the infrastructure build, each against plain
// host sockets measured in the same benchmark. Run by hand: build/default/bin/netrelay_bench
//   BM_RoundTrip/<poll delay us>  64-byte datagram round trips; added_us = library - plain
//   BM_Throughput/<bytes>         windowed datagram stream; ratio = library / plain bytes per second
//   BM_StreamThroughput           1 KB writes to a TCP echo peer; ratio = library / plain
//   BM_IdleCpu/<poll delay us>    cpu_share = CPU the idle library takes per second of wall time
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "netrelay/netrelay_loader.h"
#include "platform/net/inet.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr uint64_t kWindow = 48;  // datagrams in flight: fits the send queue and the host buffers
constexpr uint32_t kThroughputDelayUs = 200;
constexpr auto kPlainRun = std::chrono::milliseconds(300);

double Seconds(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

int UdpOnLoopback(sockaddr_in* addr) {
  int fd = socket(AF_INET, SOCK_DGRAM, 0);
  *addr = sockaddr_in{};
  addr->sin_family = AF_INET;
  addr->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof *addr;
  bind(fd, reinterpret_cast<sockaddr*>(addr), sizeof *addr);
  getsockname(fd, reinterpret_cast<sockaddr*>(addr), &len);
  return fd;
}

struct Plain {
  int a, b;
  sockaddr_in aAddr, bAddr;
  Plain() : a(UdpOnLoopback(&aAddr)), b(UdpOnLoopback(&bAddr)) {}
  ~Plain() {
    close(a);
    close(b);
  }
};

const NetrelayApi& Api() {
  static NetrelayApi api = [] {
    sceNetInetInit();
    NetrelayApi a;
    std::string error;
    if (!NetrelayLoad(NETRELAY_INET_PATH, &a, &error)) {
      std::fprintf(stderr, "%s\n", error.c_str());
      std::exit(1);
    }
    return a;
  }();
  return api;
}

// The library initialised with one poll delay and two datagram sockets, for one benchmark run.
struct Library {
  const NetrelayApi& api = Api();
  NetSocket *a = nullptr, *b = nullptr;
  uint16_t pa = 0, pb = 0;
  explicit Library(uint32_t pollDelayUs) {
    NetInitParams p{32, 16384, 0, pollDelayUs, 65536};
    api.Init(&p);
    api.OpenDatagram(&a, &pa);
    api.OpenDatagram(&b, &pb);
  }
  ~Library() {
    api.CloseAll();
    api.Term();
  }
  bool TrySend(NetSocket* s, uint16_t port, const void* data, uint32_t length) const {
    const NetAddr to = NetrelayIp(127, 0, 0, 1);
    uint32_t sent = 0;
    return api.SendTo(s, &to, port, data, length, &sent) == kNetOk && sent;
  }
  void Send(NetSocket* s, uint16_t port, const void* data, uint32_t length) const {
    while (!TrySend(s, port, data, length)) {
    }
  }
  bool TryTake(NetSocket* s, void* buf, uint32_t length) const {
    NetAddr from;
    uint16_t port;
    uint32_t got = 0;
    return api.RecvFrom(s, &from, &port, buf, length, &got) == kNetOk && got;
  }
  void Take(NetSocket* s, void* buf, uint32_t length) const {
    while (!TryTake(s, buf, length)) {
    }
  }
};

double PlainRoundTripUs() {
  Plain p;
  char buf[64] = {};
  constexpr int kTrips = 2000;
  auto t0 = Clock::now();
  for (int i = 0; i < kTrips; ++i) {
    sendto(p.a, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&p.bAddr), sizeof p.bAddr);
    recv(p.b, buf, sizeof buf, 0);
    sendto(p.b, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&p.aAddr), sizeof p.aAddr);
    recv(p.a, buf, sizeof buf, 0);
  }
  return Seconds(t0) * 1e6 / kTrips;
}

void BM_RoundTrip(benchmark::State& state) {
  const double plainUs = PlainRoundTripUs();
  Library lib(static_cast<uint32_t>(state.range(0)));
  char buf[64] = {};
  uint64_t trips = 0;
  auto t0 = Clock::now();
  for (auto _ : state) {
    lib.Send(lib.a, lib.pb, buf, sizeof buf);
    lib.Take(lib.b, buf, sizeof buf);
    lib.Send(lib.b, lib.pa, buf, sizeof buf);
    lib.Take(lib.a, buf, sizeof buf);
    ++trips;
  }
  const double libraryUs = Seconds(t0) * 1e6 / double(trips ? trips : 1);
  state.counters["plain_us"] = plainUs;
  state.counters["library_us"] = libraryUs;
  state.counters["added_us"] = libraryUs - plainUs;
}
BENCHMARK(BM_RoundTrip)->Arg(0)->Arg(200)->Arg(1000)->UseRealTime()->MinTime(0.5);

// Keeps up to kWindow datagrams in flight, sending whenever the window allows and taking what has
// arrived, both without waiting: `send` and `take` answer whether they moved one.
template <class Send, class Take>
void Window(uint64_t& sent, uint64_t& taken, Send send, Take take) {
  uint64_t before = sent + taken;
  while (sent - taken < kWindow && send()) ++sent;
  if (take()) ++taken;
  if (sent + taken == before) std::this_thread::yield();  // nothing moved: let the other side run
}

double PlainDatagramRate(uint32_t bytes) {
  Plain p;
  char buf[2048] = {};
  uint64_t sent = 0, taken = 0;
  auto t0 = Clock::now();
  while (Clock::now() - t0 < kPlainRun) {
    Window(
        sent, taken,
        [&] { return sendto(p.a, buf, bytes, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&p.bAddr), sizeof p.bAddr) > 0; },
        [&] { return recv(p.b, buf, sizeof buf, MSG_DONTWAIT) > 0; });
  }
  while (taken < sent) taken += recv(p.b, buf, sizeof buf, 0) > 0;
  return double(taken) * bytes / Seconds(t0);
}

// Plain sockets are measured right before and right after the library's run and averaged, so
// a change in the machine's load during the run weighs on both sides of the ratio alike.
void BM_Throughput(benchmark::State& state) {
  const uint32_t bytes = static_cast<uint32_t>(state.range(0));
  const double plainBefore = PlainDatagramRate(bytes);
  Library lib(kThroughputDelayUs);
  char buf[2048] = {};
  uint64_t sent = 0, taken = 0;
  auto t0 = Clock::now();
  for (auto _ : state) {
    Window(
        sent, taken, [&] { return lib.TrySend(lib.a, lib.pb, buf, bytes); },
        [&] { return lib.TryTake(lib.b, buf, sizeof buf); });
  }
  while (taken < sent) {
    lib.Take(lib.b, buf, sizeof buf);
    ++taken;
  }
  const double library = double(taken) * bytes / Seconds(t0);
  const double plain = (plainBefore + PlainDatagramRate(bytes)) / 2;
  state.SetBytesProcessed(int64_t(taken) * bytes);
  state.counters["ratio"] = library / plain;
}
BENCHMARK(BM_Throughput)->Arg(64)->Arg(1024)->UseRealTime()->MinTime(1.0);

// A TCP peer on loopback that echoes everything back until its client goes away.
struct EchoPeer {
  int listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  std::thread thread;
  EchoPeer() {
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);
    listen(listener, 4);
    thread = std::thread([this] {
      int c = accept(listener, nullptr, nullptr);
      int one = 1;
      setsockopt(c, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      char buf[65536];
      for (ssize_t n; (n = recv(c, buf, sizeof buf, 0)) > 0;) {
        for (ssize_t off = 0; off < n;) {
          ssize_t w = send(c, buf + off, n - off, MSG_NOSIGNAL);
          if (w <= 0) break;
          off += w;
        }
      }
      close(c);
    });
  }
  ~EchoPeer() {
    thread.join();
    close(listener);
  }
};

constexpr uint32_t kStreamChunk = 1024;
constexpr uint64_t kStreamWindow = 16 * 1024;  // bytes in flight: within the send and receive queues

double PlainStreamRate() {
  EchoPeer peer;
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  connect(fd, reinterpret_cast<sockaddr*>(&peer.addr), sizeof peer.addr);
  int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  char buf[8192] = {};
  uint64_t out = 0, in = 0;
  auto t0 = Clock::now();
  while (Clock::now() - t0 < kPlainRun) {
    uint64_t before = out + in;
    while (out - in + kStreamChunk <= kStreamWindow) {
      ssize_t n = send(fd, buf, kStreamChunk, MSG_DONTWAIT | MSG_NOSIGNAL);
      if (n <= 0) break;
      out += uint64_t(n);
    }
    ssize_t n = recv(fd, buf, sizeof buf, MSG_DONTWAIT);
    if (n > 0) in += uint64_t(n);
    if (out + in == before) std::this_thread::yield();
  }
  while (in < out) {
    ssize_t n = recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    in += uint64_t(n);
  }
  double rate = double(in) / Seconds(t0);
  close(fd);
  return rate;
}

void BM_StreamThroughput(benchmark::State& state) {
  const double plainBefore = PlainStreamRate();
  EchoPeer peer;
  const NetrelayApi& api = Api();
  NetInitParams p{32, 16384, 0, kThroughputDelayUs, 98304};
  api.Init(&p);
  NetSocket* s = nullptr;
  uint32_t connected = 0;
  NetAddr to = NetrelayIp(127, 0, 0, 1);
  api.Connect(&s, &to, ntohs(peer.addr.sin_port), &connected);
  while (!connected && api.PollConnect(s, &connected) == kNetOk) {
  }
  char buf[8192] = {};
  uint64_t out = 0, in = 0;
  auto t0 = Clock::now();
  for (auto _ : state) {
    uint64_t before = out + in;
    uint32_t n = 1;
    while (out - in + kStreamChunk <= kStreamWindow && api.Send(s, buf, kStreamChunk, &n) == kNetOk && n) out += n;
    if (api.Recv(s, buf, sizeof buf, &n) == kNetOk) in += n;
    if (out + in == before) std::this_thread::yield();
  }
  auto limit = Clock::now() + std::chrono::seconds(5);
  for (uint32_t n = 0; in < out && Clock::now() < limit;) {
    if (api.Recv(s, buf, sizeof buf, &n) == kNetOk) in += n;
  }
  const double library = double(in) / Seconds(t0);
  api.CloseAll();  // the peer sees the end of the stream and stops
  api.Term();
  state.SetBytesProcessed(int64_t(in));
  state.counters["ratio"] = library / ((plainBefore + PlainStreamRate()) / 2);
}
BENCHMARK(BM_StreamThroughput)->UseRealTime()->MinTime(1.0);

double ProcessCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return t.tv_sec + t.tv_nsec / 1e9;
}

// The library idle with two open sockets while this thread sleeps: all CPU used is the update thread's.
void BM_IdleCpu(benchmark::State& state) {
  Library lib(static_cast<uint32_t>(state.range(0)));
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  const double cpu0 = ProcessCpuSeconds();
  auto t0 = Clock::now();
  for (auto _ : state) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  state.counters["cpu_share"] = (ProcessCpuSeconds() - cpu0) / Seconds(t0);
}
BENCHMARK(BM_IdleCpu)->Arg(0)->Arg(200)->Arg(1000)->UseRealTime()->Iterations(5);

}  // namespace
