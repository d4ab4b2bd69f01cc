// Loads a netrelay module the way outside code does: dlopen, module_start, then every export
// found through the module's NID table (never by symbol name).
#pragma once
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "netrelay/netrelay.h"

struct NetrelayApi {
  void* handle = nullptr;
  const NetrelayModuleInfo* info = nullptr;
  int (*moduleStart)(uint32_t, void*) = nullptr;
  int (*moduleStop)(uint32_t, void*) = nullptr;
  decltype(&netrelaySendTo) SendTo = nullptr;
  decltype(&netrelayCheckLink) CheckLink = nullptr;
  decltype(&netrelayInit) Init = nullptr;
  decltype(&netrelayAddrToString) AddrToString = nullptr;
  decltype(&netrelayPollConnect) PollConnect = nullptr;
  decltype(&netrelayGetRecvPending) GetRecvPending = nullptr;
  decltype(&netrelayAddrToNative) AddrToNative = nullptr;
  decltype(&netrelayGetBroadcastAddr) GetBroadcastAddr = nullptr;
  decltype(&netrelayRecvPing) RecvPing = nullptr;
  decltype(&netrelayGetPoolUsed) GetPoolUsed = nullptr;
  decltype(&netrelayGetDnsServers) GetDnsServers = nullptr;
  decltype(&netrelayAddrFromNative) AddrFromNative = nullptr;
  decltype(&netrelayRecvFrom) RecvFrom = nullptr;
  decltype(&netrelaySendPing) SendPing = nullptr;
  decltype(&netrelaySend) Send = nullptr;
  decltype(&netrelaySendToV) SendToV = nullptr;
  decltype(&netrelayOpenDatagram) OpenDatagram = nullptr;
  decltype(&netrelaySendV) SendV = nullptr;
  decltype(&netrelayReserved) Reserved = nullptr;
  decltype(&netrelayClose) Close = nullptr;
  decltype(&netrelayRecv) Recv = nullptr;
  decltype(&netrelayGetLocalAddr) GetLocalAddr = nullptr;
  decltype(&netrelayOpenPing) OpenPing = nullptr;
  decltype(&netrelayTerm) Term = nullptr;
  decltype(&netrelayConnect) Connect = nullptr;
  decltype(&netrelayResolveHost) ResolveHost = nullptr;
  decltype(&netrelayGetPoolPeak) GetPoolPeak = nullptr;
  decltype(&netrelayCloseAll) CloseAll = nullptr;
};

// False with *error set when the module or one of the 28 NIDs is missing. Runs module_start.
bool NetrelayLoad(const char* path, NetrelayApi* api, std::string* error);
// module_stop, then dlclose.
void NetrelayUnload(NetrelayApi* api);
// The address of the export with this NID, or null.
void* NetrelayFind(const NetrelayApi& api, uint32_t nid);

// Test parameters: a small fast-polling update thread.
inline NetInitParams NetrelayTestParams(uint32_t poolBytes = 65536) { return NetInitParams{32, 16384, 0, 200, poolBytes}; }

// Calls f until it answers something else than 0: a queue operation answers 0 while the update
// thread holds the lock, so a test that expects an error asks again (bounded).
// The bound is time, not a count of tries: on a loaded machine the update thread can hold the
// lock, descheduled, for longer than any number of quick tries.
template <class F>
int32_t NetrelayAnswer(F f) {
  int32_t r = 0;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  for (int i = 0; (r = f()) == 0; ++i) {
    if (i >= 1000) {
      if (std::chrono::steady_clock::now() > end) break;
      std::this_thread::yield();
    }
  }
  return r;
}

// Calls a send until it reports something sent (or answers an error): a busy lock sends nothing.
template <class F>
int32_t NetrelayQueued(const uint32_t& sent, F f) {
  int32_t r = 0;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  for (int i = 0;; ++i) {
    if ((r = f()) != 0 || sent != 0) break;
    if (i >= 1000) {
      if (std::chrono::steady_clock::now() > end) break;
      std::this_thread::yield();
    }
  }
  return r;
}

// Polls until f() holds; false after ten seconds (a failure, never a measurement).
template <class F>
bool NetrelayWaitFor(F f) {
  for (int i = 0; i < 10000; ++i) {
    if (f()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

// Takes one datagram, waiting for it to arrive; 0 when none came.
inline uint32_t NetrelayTake(const NetrelayApi& api, NetSocket* s, void* buf, uint32_t len, NetAddr* from = nullptr,
                             uint16_t* port = nullptr) {
  NetAddr f;
  uint16_t p;
  uint32_t got = 0;
  NetrelayWaitFor([&] { return api.RecvFrom(s, from ? from : &f, port ? port : &p, buf, len, &got) == kNetOk && got > 0; });
  return got;
}

// Queues numbered datagrams of `length` bytes (the number in the first 4) until the library keeps
// refusing them; a busy lock also refuses, so only a run of refusals means full. Returns how many.
inline uint32_t NetrelayQueueUntilFull(const NetrelayApi& api, NetSocket* s, const NetAddr& to, uint16_t port,
                                       uint32_t length) {
  uint8_t data[2048] = {};
  uint32_t queued = 0;
  for (int refusals = 0; refusals < 50 && queued < 100000;) {
    std::memcpy(data, &queued, 4);
    uint32_t sent = 0;
    if (api.SendTo(s, &to, port, data, length, &sent) != kNetOk) break;
    if (sent) {
      ++queued;
      refusals = 0;
    } else {
      ++refusals;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  return queued;
}

inline NetAddr NetrelayIp(uint8_t a, uint8_t b, uint8_t c, uint8_t d) { return NetAddr{{a, b, c, d, 0, 0, 0, 0}}; }
