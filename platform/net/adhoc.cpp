/*
 * Carries datagrams between PDP sockets inside one process, over UDP on loopback. A send puts a
 * Wire header in front of the payload and passes it to one relay socket; the relay thread drops,
 * delays or reorders it by the current faults, then forwards it to the sockets whose MAC and port
 * match, where a receive strips the header. The PDP table, the faults and the random state are
 * shared under g_lock. sceNetAdhocInit must run before a PDP can be created, and sceNetAdhocTerm
 * stops the relay before it closes the sockets.
 */
#include "platform/net/adhoc.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Each datagram travels with this in front, from the sender to the relay and on to the receiver.
struct Wire {
  uint8_t srcMac[6];
  uint16_t srcPort;
  uint8_t dstMac[6];
  uint16_t dstPort;
};
// The struct is copied to and from packets byte for byte, so padding would shift the payload: 6 +
// 2 + 6 + 2 = 16.
static_assert(sizeof(Wire) == 16);

// 65507 is the largest UDP payload over IPv4 (65535 less 20 and 8 bytes of headers); less the 16
// of Wire, 65491 are left for the caller.
constexpr uint32_t kMaxDatagram = 65507 - sizeof(Wire);
constexpr int kMaxPdps = 64;

// A slot of the table. host is the loopback address the relay forwards to; mac and port exist only
// in this table and in Wire, and have no tie to the real UDP port.
struct Pdp {
  bool live;
  uint8_t mac[6];
  uint16_t port;
  int fd;
  sockaddr_in host;
};

struct Pending {
  std::chrono::steady_clock::time_point due;
  std::vector<uint8_t> bytes;
};

using Clock = std::chrono::steady_clock;

// Guards the PDP table, the faults and g_rng, the failure injections, the hold state and g_mac. It
// is not recursive, so code holding it must not call Deliver, which takes it again.
std::mutex g_lock;
Pdp g_pdps[kMaxPdps];
int g_relayFd = -1;
sockaddr_in g_relayAddr;
std::thread g_relay;
std::atomic<bool> g_running{false};
plat::AdhocFaults g_faults;
uint32_t g_rng = 1;
// Makes the next count matching calls return error; port 0 matches a PDP on any port. Calls on
// other ports leave the count as it is.
struct Failures {
  int count = 0;
  int error = 0;
  uint16_t port = 0;
  // True when this call on a PDP of `pdpPort` is one to fail.
  bool Take(uint16_t pdpPort) {
    if (count <= 0 || (port != 0 && port != pdpPort)) return false;
    --count;
    return true;
  }
};
Failures g_failSends, g_failRecvs;
std::atomic<uint32_t> g_delivered{0}, g_dropped{0};
std::condition_variable g_holdChanged;
bool g_holdSends = false;
int g_heldSends = 0;

// Arrivals and library signals for AdhocWaitEvent: a count under its own small lock.
std::mutex g_eventLock;
std::condition_variable g_eventChanged;
// Compared only for inequality with the value a waiter last saw, so wrapping past the maximum does
// no harm.
uint32_t g_events = 0;

void SignalEvent() {
  {
    std::lock_guard<std::mutex> g(g_eventLock);
    ++g_events;
  }
  g_eventChanged.notify_all();
}

bool g_macSet = false;
uint8_t g_mac[6];
thread_local bool t_macSet = false;
thread_local uint8_t t_mac[6];
std::atomic<bool> g_macUnavailable{false};

const uint8_t kBroadcast[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

// A xorshift step; the caller holds g_lock. A state of 0 would stay 0 for ever, which is why
// AdhocSetFaults turns a seed of 0 into 1. Equal seeds repeat the same sequence.
uint32_t Draw() {
  g_rng ^= g_rng << 13;
  g_rng ^= g_rng >> 17;
  g_rng ^= g_rng << 5;
  return g_rng;
}

// Binds to port 0, so the system picks a free port, and getsockname then reports the real one in
// bound. The caller owns the returned descriptor; -1 means failure with nothing left open.
int UdpOnLoopback(sockaddr_in* bound) {
  int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return -1;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  int size = 1 << 20;
  setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
  if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || getsockname(fd, reinterpret_cast<sockaddr*>(bound), &len) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// Ids are 1-based: id 1 is slot 0. The caller holds g_lock, and the pointer is good only while it
// does, since a delete clears the slot.
Pdp* FindLocked(int id) {
  if (id < 1 || id > kMaxPdps || !g_pdps[id - 1].live) return nullptr;
  return &g_pdps[id - 1];
}

// Hands one datagram to every PDP it is addressed to.
void Deliver(const std::vector<uint8_t>& bytes) {
  Wire w;
  std::memcpy(&w, bytes.data(), sizeof w);
  bool broadcast = std::memcmp(w.dstMac, kBroadcast, 6) == 0;
  std::vector<sockaddr_in> to;
  {
    std::lock_guard<std::mutex> g(g_lock);
    for (const Pdp& p : g_pdps) {
      if (!p.live || p.port != w.dstPort) continue;
      // A broadcast skips each PDP with the sender's own MAC, while a datagram addressed to one
      // MAC can reach a PDP of the sender itself.
      if (broadcast ? std::memcmp(p.mac, w.srcMac, 6) != 0 : std::memcmp(p.mac, w.dstMac, 6) == 0) to.push_back(p.host);
    }
  }
  bool delivered = false;
  // Sending works on copied addresses, with g_lock released. The counters go up once per receiver,
  // so a broadcast to three PDPs can add 3, yet it signals one event.
  for (const sockaddr_in& a : to) {
    if (sendto(g_relayFd, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&a), sizeof a) >= 0) {
      g_delivered.fetch_add(1);
      delivered = true;
    } else {
      g_dropped.fetch_add(1);
    }
  }
  if (delivered) SignalEvent();
}

void RelayLoop() {
  std::deque<Pending> pending;  // in order of due time
  std::vector<uint8_t> buffer(65536);
  while (g_running.load()) {
    // At most 10 ms per wait, so the loop notices g_running turning false even when no traffic
    // comes; a datagram due sooner shortens the wait.
    int waitMs = 10;
    if (!pending.empty()) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(pending.front().due - Clock::now()).count();
      waitMs = left < 0 ? 0 : left < waitMs ? static_cast<int>(left) : waitMs;
    }
    pollfd p{g_relayFd, POLLIN, 0};
    if (poll(&p, 1, waitMs) > 0) {
      for (;;) {
        ssize_t n = recv(g_relayFd, buffer.data(), buffer.size(), MSG_DONTWAIT);
        if (n < static_cast<ssize_t>(sizeof(Wire))) break;
        std::lock_guard<std::mutex> g(g_lock);
        // The draw is 0 to 99: with 25 percent, 0 to 24 are lost, and with 100 everything is.
        if (g_faults.lossPercent && Draw() % 100 < g_faults.lossPercent) {
          g_dropped.fetch_add(1);
          continue;
        }
        // Jitter is inclusive: delay 20 and jitter 5 give 20 to 25 ms, so a later datagram can
        // overtake an earlier one.
        uint32_t ms = g_faults.delayMs + (g_faults.jitterMs ? Draw() % (g_faults.jitterMs + 1) : 0);
        Pending item{Clock::now() + std::chrono::milliseconds(ms), std::vector<uint8_t>(buffer.data(), buffer.data() + n)};
        // Searches from the back and stops at an equal due time, so datagrams due together keep
        // their order of arrival.
        auto at = pending.end();
        while (at != pending.begin() && (at - 1)->due > item.due) --at;
        pending.insert(at, std::move(item));
      }
    }
    auto now = Clock::now();
    while (!pending.empty() && pending.front().due <= now) {
      Deliver(pending.front().bytes);
      pending.pop_front();
    }
  }
}

// Writes mac only when all six fields were read, so on failure the caller can still fill in a
// default.
bool ParseMac(const char* text, uint8_t* mac) {
  unsigned v[6];
  if (!text || std::sscanf(text, "%x:%x:%x:%x:%x:%x", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]) != 6) return false;
  for (int i = 0; i < 6; ++i) mac[i] = static_cast<uint8_t>(v[i]);
  return true;
}

}  // namespace

namespace plat {

void AdhocSetLocalMac(const uint8_t* mac) {
  std::lock_guard<std::mutex> g(g_lock);
  g_macSet = mac != nullptr;
  if (mac) std::memcpy(g_mac, mac, 6);
}

void AdhocSetThreadMac(const uint8_t* mac) {
  t_macSet = mac != nullptr;
  if (mac) std::memcpy(t_mac, mac, 6);
}

void AdhocSetMacUnavailable(bool unavailable) { g_macUnavailable.store(unavailable); }

void AdhocSetFaults(const AdhocFaults& faults) {
  std::lock_guard<std::mutex> g(g_lock);
  g_faults = faults;
  g_rng = faults.seed ? faults.seed : 1;
}

void AdhocFailSends(int count, int error, uint16_t port) {
  std::lock_guard<std::mutex> g(g_lock);
  g_failSends = Failures{count, error, port};
}

void AdhocFailRecvs(int count, int error, uint16_t port) {
  std::lock_guard<std::mutex> g(g_lock);
  g_failRecvs = Failures{count, error, port};
}

void AdhocHoldSends(bool hold) {
  std::lock_guard<std::mutex> g(g_lock);
  g_holdSends = hold;
  g_holdChanged.notify_all();
}

// Returns at once if events came since *seen, so none is missed between two calls. With *seen 4
// and a count of 7 it returns true and sets *seen to 7: three events, one wake.
bool AdhocWaitEvent(uint32_t* seen, uint32_t timeoutUs) {
  std::unique_lock<std::mutex> g(g_eventLock);
  bool woken = g_eventChanged.wait_for(g, std::chrono::microseconds(timeoutUs), [&] { return g_events != *seen; });
  *seen = g_events;
  return woken;
}

void AdhocSignalEvent() { SignalEvent(); }

int AdhocHeldSends() {
  std::lock_guard<std::mutex> g(g_lock);
  return g_heldSends;
}

uint32_t AdhocDelivered() { return g_delivered.load(); }
uint32_t AdhocDropped() { return g_dropped.load(); }

}  // namespace plat

extern "C" {

// The first source that is set wins: the calling thread's MAC, the process-wide one, the
// DPX_ADHOC_MAC variable, then a fixed fallback. The unavailable switch overrides them all.
int sceNetGetLocalEtherAddr(uint8_t* mac) {
  if (!mac) return kSceNetAdhocErrBadArgument;
  if (g_macUnavailable.load()) return kSceNetAdhocErrNoMac;
  if (t_macSet) {
    std::memcpy(mac, t_mac, 6);
    return 0;
  }
  std::lock_guard<std::mutex> g(g_lock);
  if (g_macSet) {
    std::memcpy(mac, g_mac, 6);
    return 0;
  }
  static const uint8_t fallback[6] = {0x02, 0, 0, 0, 0, 0x01};
  if (!ParseMac(std::getenv("DPX_ADHOC_MAC"), mac)) std::memcpy(mac, fallback, 6);
  return 0;
}

void sceNetEtherNtostr(const uint8_t* mac, char* text) {
  if (!mac || !text) return;
  // 17 characters and the terminator; text must have room for 18 bytes.
  std::snprintf(text, 18, "%02x:%02x:%02x:%02x:%02x:%02x", mac[0], mac[1], mac[2], mac[3], mac[4], mac[5]);
}

int sceNetAdhocInit() {
  std::lock_guard<std::mutex> g(g_lock);
  if (g_running.load()) return 0;
  g_relayFd = UdpOnLoopback(&g_relayAddr);
  if (g_relayFd < 0) return kSceNetAdhocErrNotReady;
  g_delivered.store(0);
  g_dropped.store(0);
  g_faults = plat::AdhocFaults{};
  g_failSends = g_failRecvs = Failures{};
  // Set before the thread starts, or RelayLoop could see false and end at once.
  g_running.store(true);
  g_relay = std::thread(RelayLoop);
  return 0;
}

int sceNetAdhocTerm() {
  if (!g_running.exchange(false)) return 0;
  // Joined before g_lock is taken: the relay needs that lock to finish its round, so holding it
  // here would deadlock. Datagrams still waiting for their due time are discarded.
  g_relay.join();
  std::lock_guard<std::mutex> g(g_lock);
  for (Pdp& p : g_pdps) {
    if (p.live) close(p.fd);
    p = Pdp{};
  }
  close(g_relayFd);
  g_relayFd = -1;
  return 0;
}

int sceNetAdhocPdpCreate(const uint8_t* mac, uint16_t port, uint32_t bufferSize, int) {
  if (!mac || bufferSize == 0) return kSceNetAdhocErrBadArgument;
  std::lock_guard<std::mutex> g(g_lock);
  if (!g_running.load()) return kSceNetAdhocErrNotReady;
  auto taken = [&](uint16_t p) {
    for (const Pdp& q : g_pdps) {
      if (q.live && q.port == p && std::memcmp(q.mac, mac, 6) == 0) return true;
    }
    return false;
  };
  // Port 0 asks for a free one, counted up from 0x4000 separately for each MAC. With at most 64
  // PDPs the search ends within 65 tries.
  if (port == 0) {
    port = 0x4000;
    while (taken(port)) ++port;
  } else if (taken(port)) {
    return kSceNetAdhocErrPortInUse;
  }
  // The lowest free slot is used, so the id of a deleted PDP comes back. live is set only once the
  // socket exists, so a failure leaves the slot free.
  for (int i = 0; i < kMaxPdps; ++i) {
    Pdp& p = g_pdps[i];
    if (p.live) continue;
    p.fd = UdpOnLoopback(&p.host);
    if (p.fd < 0) return kSceNetAdhocErrNotReady;
    p.live = true;
    std::memcpy(p.mac, mac, 6);
    p.port = port;
    return i + 1;
  }
  return kSceNetAdhocErrBadId;
}

int sceNetAdhocPdpDelete(int id, int) {
  std::lock_guard<std::mutex> g(g_lock);
  Pdp* p = FindLocked(id);
  if (!p) return kSceNetAdhocErrBadId;
  close(p->fd);
  *p = Pdp{};
  return 0;
}

int sceNetAdhocPdpSend(int id, const uint8_t* destMac, uint16_t port, const void* data, uint32_t length, uint32_t,
                       int) {
  if (!destMac || (!data && length) || length > kMaxDatagram) return kSceNetAdhocErrBadArgument;
  std::vector<uint8_t> bytes(sizeof(Wire) + length);
  int fd;
  {
    std::unique_lock<std::mutex> g(g_lock);
    // The wait releases g_lock, so the PDP may be deleted meanwhile; it is therefore looked up
    // only afterwards. g_heldSends shows how many senders are parked here.
    if (g_holdSends) {
      ++g_heldSends;
      g_holdChanged.wait(g, [] { return !g_holdSends; });
      --g_heldSends;
    }
    Pdp* p = FindLocked(id);
    if (!p) return kSceNetAdhocErrBadId;
    if (g_failSends.Take(p->port)) return g_failSends.error;
    Wire w;
    std::memcpy(w.srcMac, p->mac, 6);
    w.srcPort = p->port;
    std::memcpy(w.dstMac, destMac, 6);
    w.dstPort = port;
    std::memcpy(bytes.data(), &w, sizeof w);
    fd = p->fd;
  }
  if (length) std::memcpy(bytes.data() + sizeof(Wire), data, length);
  // Success means the datagram was handed to the relay's socket; a later loss or a missing
  // receiver is not reported to the sender.
  if (sendto(fd, bytes.data(), bytes.size(), MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&g_relayAddr), sizeof g_relayAddr) < 0)
    return kSceNetAdhocErrWouldBlock;
  return 0;
}

int sceNetAdhocPdpRecv(int id, uint8_t* sourceMac, uint16_t* port, void* buffer, int* length, uint32_t timeoutUs,
                       int nonBlock) {
  if (!sourceMac || !port || !length || *length < 0 || (!buffer && *length)) return kSceNetAdhocErrBadArgument;
  int fd;
  {
    std::lock_guard<std::mutex> g(g_lock);
    Pdp* p = FindLocked(id);
    if (!p) return kSceNetAdhocErrBadId;
    if (g_failRecvs.Take(p->port)) return g_failRecvs.error;
    fd = p->fd;
  }
  // g_lock is already released, so a receiver waiting here does not stop other calls. A timeout of
  // 0 waits without limit; the result of poll is not needed, as recv finds out whether data came.
  if (!nonBlock) {
    pollfd pf{fd, POLLIN, 0};
    poll(&pf, 1, timeoutUs ? static_cast<int>(timeoutUs / 1000) : -1);
  }
  thread_local std::vector<uint8_t> room(65536);
  uint8_t* packet = room.data();
  ssize_t n = recv(fd, packet, room.size(), MSG_DONTWAIT);
  if (n < static_cast<ssize_t>(sizeof(Wire))) return kSceNetAdhocErrWouldBlock;
  Wire w;
  std::memcpy(&w, packet, sizeof w);
  uint32_t data = static_cast<uint32_t>(n) - sizeof(Wire);
  // A payload longer than the caller's buffer is cut and its rest is lost: 100 bytes into a
  // *length of 40 gives 40 and still returns 0.
  uint32_t copy = data < static_cast<uint32_t>(*length) ? data : static_cast<uint32_t>(*length);
  if (copy) std::memcpy(buffer, packet + sizeof(Wire), copy);
  std::memcpy(sourceMac, w.srcMac, 6);
  *port = w.srcPort;
  *length = static_cast<int>(copy);
  return 0;
}

int sceNetAdhocGetPdpStat(int* size, SceNetAdhocPdpStat* list) {
  if (!size) return kSceNetAdhocErrBadArgument;
  std::lock_guard<std::mutex> g(g_lock);
  int live = 0;
  for (const Pdp& p : g_pdps) live += p.live;
  // Without a list only the bytes needed are reported; a caller asks this way first, then calls
  // again with a buffer. PDPs created in between that do not fit are left out.
  if (!list) {
    *size = live * static_cast<int>(sizeof(SceNetAdhocPdpStat));
    return 0;
  }
  int room = *size / static_cast<int>(sizeof(SceNetAdhocPdpStat));
  int n = 0;
  for (int i = 0; i < kMaxPdps && n < room; ++i) {
    const Pdp& p = g_pdps[i];
    if (!p.live) continue;
    int waiting = 0;
    ioctl(p.fd, FIONREAD, &waiting);
    SceNetAdhocPdpStat& e = list[n];
    e.next = nullptr;
    // Each entry is linked from the one before, so the list can be walked by next, and the last
    // keeps null.
    if (n > 0) list[n - 1].next = &e;
    e.id = i + 1;
    std::memcpy(e.mac, p.mac, 6);
    e.port = p.port;
    e.bytesWaiting = static_cast<uint32_t>(waiting);
    ++n;
  }
  *size = n * static_cast<int>(sizeof(SceNetAdhocPdpStat));
  return 0;
}

}  // extern "C"
