// Datagram round trips and bulk datagram throughput on loopback, through the library and over
// raw host UDP sockets in the same run. Run by hand: build/default/bin/netrelay_bench
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "netrelay/netrelay_loader.h"
#include "platform/net/inet.h"

namespace {

constexpr uint32_t kBulkBytes = 1024;
constexpr uint64_t kWindow = 48;  // fits the send queue and the host socket buffers
constexpr uint32_t kPollDelayUs = 100;

struct Raw {
  int a, b;
  sockaddr_in aAddr{}, bAddr{};
  Raw() {
    a = Open(&aAddr);
    b = Open(&bAddr);
  }
  ~Raw() {
    close(a);
    close(b);
  }
  static int Open(sockaddr_in* addr) {
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    addr->sin_family = AF_INET;
    addr->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof *addr;
    bind(fd, reinterpret_cast<sockaddr*>(addr), sizeof *addr);
    getsockname(fd, reinterpret_cast<sockaddr*>(addr), &len);
    return fd;
  }
};

struct Library {
  NetrelayApi api;
  NetSocket *a = nullptr, *b = nullptr;
  uint16_t pa = 0, pb = 0;
  Library() {
    sceNetInetInit();
    std::string error;
    if (!NetrelayLoad(NETRELAY_INET_PATH, &api, &error)) {
      std::fprintf(stderr, "%s\n", error.c_str());
      std::exit(1);
    }
    NetInitParams p{32, 16384, 0, kPollDelayUs, 65536};
    api.Init(&p);
    api.OpenDatagram(&a, &pa);
    api.OpenDatagram(&b, &pb);
  }
  void Send(NetSocket* s, uint16_t port, const void* data, uint32_t length) const {
    const NetAddr to = NetrelayIp(127, 0, 0, 1);
    uint32_t sent = 0;
    while (api.SendTo(s, &to, port, data, length, &sent) == kNetOk && sent == 0) {
    }
  }
  uint32_t Take(NetSocket* s, void* buf, uint32_t length) const {
    NetAddr from;
    uint16_t port;
    uint32_t got = 0;
    while (api.RecvFrom(s, &from, &port, buf, length, &got) == kNetOk && got == 0) {
    }
    return got;
  }
};

Library& Lib() {
  static Library lib;
  return lib;
}

void BM_RawRoundTrip(benchmark::State& state) {
  Raw raw;
  char buf[64] = {};
  for (auto _ : state) {
    sendto(raw.a, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&raw.bAddr), sizeof raw.bAddr);
    recv(raw.b, buf, sizeof buf, 0);
    sendto(raw.b, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&raw.aAddr), sizeof raw.aAddr);
    recv(raw.a, buf, sizeof buf, 0);
  }
}
BENCHMARK(BM_RawRoundTrip)->UseRealTime();

void BM_LibraryRoundTrip(benchmark::State& state) {
  const Library& lib = Lib();
  char buf[64] = {};
  for (auto _ : state) {
    lib.Send(lib.a, lib.pb, buf, sizeof buf);
    lib.Take(lib.b, buf, sizeof buf);
    lib.Send(lib.b, lib.pa, buf, sizeof buf);
    lib.Take(lib.a, buf, sizeof buf);
  }
  state.counters["poll_delay_us"] = kPollDelayUs;
}
BENCHMARK(BM_LibraryRoundTrip)->UseRealTime();

// Bulk: keep up to kWindow datagrams in flight, sending whenever the window allows and taking
// what has arrived, both without waiting. Raw sockets and the library run the same loop.
void BM_RawThroughput(benchmark::State& state) {
  Raw raw;
  char buf[kBulkBytes] = {};
  uint64_t sent = 0, taken = 0;
  for (auto _ : state) {
    uint64_t before = sent + taken;
    while (sent - taken < kWindow &&
           sendto(raw.a, buf, sizeof buf, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&raw.bAddr), sizeof raw.bAddr) > 0)
      ++sent;
    if (recv(raw.b, buf, sizeof buf, MSG_DONTWAIT) > 0) ++taken;
    if (sent + taken == before) std::this_thread::yield();  // nothing moved: let the other side run
  }
  while (taken < sent) taken += recv(raw.b, buf, sizeof buf, 0) > 0;
  state.SetBytesProcessed(int64_t(taken) * kBulkBytes);
}
BENCHMARK(BM_RawThroughput)->UseRealTime()->MinTime(1.0);

void BM_LibraryThroughput(benchmark::State& state) {
  const Library& lib = Lib();
  const NetAddr to = NetrelayIp(127, 0, 0, 1);
  char buf[kBulkBytes] = {};
  uint64_t sent = 0, taken = 0;
  for (auto _ : state) {
    uint64_t before = sent + taken;
    uint32_t n = 1;
    while (sent - taken < kWindow && lib.api.SendTo(lib.a, &to, lib.pb, buf, sizeof buf, &n) == kNetOk && n) ++sent;
    NetAddr from;
    uint16_t port;
    if (lib.api.RecvFrom(lib.b, &from, &port, buf, sizeof buf, &n) == kNetOk && n) ++taken;
    if (sent + taken == before) std::this_thread::yield();
  }
  while (taken < sent) taken += lib.Take(lib.b, buf, sizeof buf) != 0;
  state.SetBytesProcessed(int64_t(taken) * kBulkBytes);
}
BENCHMARK(BM_LibraryThroughput)->UseRealTime()->MinTime(1.0);

}  // namespace
