// The infrastructure transport: platform sockets for the update thread's passes, opening
// datagram sockets, and the socket error table.
#include "netrelay/inet/net_inet.h"

#include <atomic>
#include <cstring>

#include "netrelay/net_os.h"
#include "platform/net/inet.h"

namespace {

uint16_t Net16(uint16_t v) { return static_cast<uint16_t>(v >> 8 | v << 8); }

SceNetInetSockaddrIn Sockaddr(const NetAddr& a, uint16_t port) {
  SceNetInetSockaddrIn in{sizeof(SceNetInetSockaddrIn), SCE_NET_INET_AF_INET, Net16(port), 0, {}};
  std::memcpy(&in.sin_addr, a.bytes, 4);
  return in;
}

const SceNetInetSockaddr* Generic(const SceNetInetSockaddrIn* in) { return reinterpret_cast<const SceNetInetSockaddr*>(in); }

int32_t SetOption(int handle, int level, int option) {
  int one = 1;
  return sceNetInetSetsockopt(handle, level, option, &one, sizeof one) < 0 ? netrelayMapErrno() : kNetOk;
}

// Stores a receive error: a would-block is no error.
void NoteError(int32_t* lastError) {
  int32_t code = netrelayMapErrno();
  *lastError = code == kNetErrWouldBlock ? 0 : code;
}

bool InSet(const SceNetInetFdSet& set, int h) { return h > 0 && h < SCE_NET_INET_FD_MAX && (set.bits[h / 32] >> (h % 32) & 1u); }
void AddToSet(SceNetInetFdSet* set, int h) { set->bits[h / 32] |= 1u << (h % 32); }

bool Readable(const NetSocket* s, const void* set) { return InSet(*static_cast<const SceNetInetFdSet*>(set), s->handle); }

// The update thread's wake handle: a datagram socket on loopback sending to itself. A send
// queued while the thread waits writes one byte to it, which ends the thread's select.
std::atomic<int> g_wake{0};
// Handles the last receive pass found readable without taking anything from them (a stream at
// its end, a socket in error, a reply that was not ours, a full queue): they would end every
// wait at once, so the wait leaves them to the next pass after the delay. Update thread only.
SceNetInetFdSet g_quiet;
// What a wait that ended early found readable: the receive pass right after it takes this
// answer rather than asking again. Update thread only.
SceNetInetFdSet g_woken;
bool g_wokenValid = false;
// Every socket handle as the last receive pass listed them: a look without waiting uses these
// rather than taking the lock the caller's operations only try. Update thread only.
SceNetInetFdSet g_listed;
int g_listedHighest = 0;

int OpenWake() {
  int h = sceNetInetSocket(SCE_NET_INET_AF_INET, SCE_NET_INET_SOCK_DGRAM, 0);
  if (h <= 0) return 0;
  SceNetInetSockaddrIn self{sizeof self, SCE_NET_INET_AF_INET, 0, 0, {}};
  const uint8_t loopback[4] = {127, 0, 0, 1};
  std::memcpy(&self.sin_addr, loopback, 4);
  uint32_t len = sizeof self;
  int one = 1;
  if (h >= SCE_NET_INET_FD_MAX || sceNetInetBind(h, Generic(&self), sizeof self) < 0 ||
      sceNetInetGetsockname(h, reinterpret_cast<SceNetInetSockaddr*>(&self), &len) < 0 ||
      sceNetInetConnect(h, Generic(&self), sizeof self) < 0 ||
      sceNetInetSetsockopt(h, SCE_NET_INET_SOL_SOCKET, SCE_NET_INET_SO_NBIO, &one, sizeof one) < 0) {
    sceNetInetClose(h);
    return 0;
  }
  return h;
}

}  // namespace

int32_t netrelayMapErrno() { return netrelayMapErrnoValue(sceNetInetGetErrno()); }

int32_t netrelayInetAbandon(int handle, int32_t result) {
  sceNetInetClose(handle);
  return result;
}

int32_t netrelayInetAdopt(NetSocket** out, uint32_t kind, int handle) {
  NetSocket* s = netrelaySocketCreate(kind, handle);
  if (!s) return netrelayInetAbandon(handle, kNetErrNoRecord);
  *out = s;
  return kNetOk;
}

void netrelayTransportClose(NetSocket* socket) { sceNetInetClose(socket->handle); }

int32_t netrelaySendOne(NetSocket* socket, NetMsg* msg) {
  if (socket->kind == kNetKindEcho) return netrelayEchoSendOne(socket, msg);
  NetMsgHeader* h = reinterpret_cast<NetMsgHeader*>(msg->payload());
  const uint8_t* data = msg->payload() + sizeof(NetMsgHeader);
  if (socket->kind == kNetKindStream) {
    uint32_t left = h->length - h->readOffset;
    int n = sceNetInetSend(socket->handle, data + h->readOffset, left, 0);
    if (n <= 0) return 0;
    if (static_cast<uint32_t>(n) >= left) return 1;
    h->readOffset = static_cast<uint16_t>(h->readOffset + n);  // the rest goes on a later pass
    return 0;
  }
  SceNetInetSockaddrIn to = Sockaddr(h->address, h->port);
  return sceNetInetSendto(socket->handle, data, h->length, 0, Generic(&to), sizeof to) > 0;
}

// A stream's run leaves in one gathered host call: the messages wholly sent leave the queue, and
// the one the host took part of keeps its read offset for a later pass, as a single send does.
static uint32_t SendStreamRun(NetSocket* socket, NetMsg* const* run, uint32_t count) {
  plat::NetInetBuffer list[kNetSendRun];
  if (count > kNetSendRun) count = kNetSendRun;
  for (uint32_t i = 0; i < count; ++i) {
    NetMsgHeader* h = reinterpret_cast<NetMsgHeader*>(run[i]->payload());
    list[i] = plat::NetInetBuffer{run[i]->payload() + sizeof(NetMsgHeader) + h->readOffset,
                                  static_cast<uint32_t>(h->length - h->readOffset)};
  }
  int n = plat::NetInetSendv(socket->handle, list, static_cast<int>(count));
  return n > 0 ? netrelayStreamAdvance(run, count, static_cast<uint32_t>(n)) : 0;
}

// Datagrams and streams of a run leave in one batched host call; echo messages one at a time.
uint32_t netrelaySendRun(NetSocket* socket, NetMsg* const* run, uint32_t count) {
  if (socket->kind == kNetKindStream && count >= 2) return SendStreamRun(socket, run, count);
  if (socket->kind != kNetKindDatagram || count < 2) return netrelaySendEach(socket, run, count);
  SceNetInetSockaddrIn to[kNetSendRun];
  plat::NetInetDatagram list[kNetSendRun];
  if (count > kNetSendRun) count = kNetSendRun;
  for (uint32_t i = 0; i < count; ++i) {
    const NetMsgHeader* h = reinterpret_cast<const NetMsgHeader*>(run[i]->payload());
    to[i] = Sockaddr(h->address, h->port);
    list[i] = plat::NetInetDatagram{run[i]->payload() + sizeof(NetMsgHeader), h->length, Generic(&to[i]), sizeof to[i]};
  }
  int n = plat::NetInetSendtoMany(socket->handle, list, static_cast<int>(count));
  return n > 0 ? static_cast<uint32_t>(n) : 0;
}

int32_t netrelayRecvOne(NetSocket* socket, NetMsgHeader* header, uint8_t* buffer, int32_t* lastError) {
  if (socket->kind == kNetKindEcho) return netrelayEchoRecvOne(socket, header, buffer, lastError);
  *header = NetMsgHeader{};
  int n;
  if (socket->kind == kNetKindStream) {
    n = sceNetInetRecv(socket->handle, buffer, kNetRecvBuffer, 0);
  } else {
    SceNetInetSockaddrIn from{};
    uint32_t fromLength = sizeof from;
    n = sceNetInetRecvfrom(socket->handle, buffer, kNetRecvBuffer, 0, reinterpret_cast<SceNetInetSockaddr*>(&from),
                           &fromLength);
    if (n > 0) {
      std::memcpy(header->address.bytes, &from.sin_addr, 4);
      header->port = Net16(from.sin_port);
    }
  }
  if (n < 0) {
    NoteError(lastError);
    return 0;
  }
  header->length = static_cast<uint16_t>(n);
  return n > 0;
}

// A burst read in one host call, cut as reads of kNetRecvBuffer bytes one after the other would
// cut it: a stream's bytes fill the blocks in order, each datagram takes a block of its own.
uint32_t netrelayRecvRun(NetSocket* socket, NetMsgHeader* const* headers, uint8_t* const* buffers, uint32_t count,
                         int32_t* lastError) {
  if (socket->kind == kNetKindEcho || count < 2) return netrelayRecvEach(socket, headers, buffers, count, lastError);
  if (count > kNetRecvRun) count = kNetRecvRun;
  if (socket->kind == kNetKindStream) {
    plat::NetInetBuffer list[kNetRecvRun];
    for (uint32_t i = 0; i < count; ++i) list[i] = plat::NetInetBuffer{buffers[i], kNetRecvBuffer};
    int n = plat::NetInetRecvv(socket->handle, list, static_cast<int>(count));
    if (n < 0) NoteError(lastError);
    if (n <= 0) return 0;
    uint32_t left = static_cast<uint32_t>(n), used = 0;
    for (; left; ++used) {
      uint32_t length = left < kNetRecvBuffer ? left : kNetRecvBuffer;
      *headers[used] = NetMsgHeader{};
      headers[used]->length = static_cast<uint16_t>(length);
      left -= length;
    }
    return used;
  }
  plat::NetInetDatagramIn list[kNetRecvRun];
  for (uint32_t i = 0; i < count; ++i) list[i] = plat::NetInetDatagramIn{buffers[i], kNetRecvBuffer, {}};
  int n = plat::NetInetRecvfromMany(socket->handle, list, static_cast<int>(count));
  if (n < 0) {
    NoteError(lastError);
    return 0;
  }
  for (int i = 0; i < n; ++i) {
    *headers[i] = NetMsgHeader{};
    std::memcpy(headers[i]->address.bytes, &list[i].from.sin_addr, 4);
    headers[i]->port = Net16(list[i].from.sin_port);
    headers[i]->length = static_cast<uint16_t>(list[i].length);
  }
  return static_cast<uint32_t>(n);
}

int32_t netrelayFillRecvQueues() {
  NetState* st = netrelayGetState();
  g_quiet = SceNetInetFdSet{};
  if (__atomic_load_n(&st->socketCount, __ATOMIC_ACQUIRE) == 0) return 0;
  SceNetInetFdSet set{};
  int highest = 0;
  // Build the set under the lock, then ask without it.
  netrelayLock();
  for (NetSocket* s = st->sockets; s; s = s->next) {
    if (s->handle <= 0 || s->handle >= SCE_NET_INET_FD_MAX) continue;
    set.bits[s->handle / 32] |= 1u << (s->handle % 32);
    if (s->handle > highest) highest = s->handle;
  }
  netrelayUnlock();
  g_listed = set;
  g_listedHighest = highest;
  if (highest == 0) return 0;
  int ready;
  if (g_wokenValid) {
    g_wokenValid = false;
    ready = 0;
    for (uint32_t i = 0; i < SCE_NET_INET_FD_MAX / 32; ++i) ready |= (set.bits[i] &= g_woken.bits[i]) != 0;
  } else {
    SceNetInetTimeval zero{0, 0};
    ready = sceNetInetSelect(highest + 1, &set, nullptr, nullptr, &zero);
  }
  if (ready < 0) {
    netrelayMapErrno();  // noted and dropped: the next pass asks again
    return 0;
  }
  if (ready == 0) return 0;
  int32_t moved = netrelayReceiveSockets(Readable, &set);
  if (!moved) {
    g_quiet = set;
    netrelayNoteStall();
  }
  return moved;
}

bool netrelayTransportWait(uint32_t microseconds) {
  NetState* st = netrelayGetState();
  int wake = g_wake.load();
  if (wake == 0 && __atomic_load_n(&st->socketCount, __ATOMIC_ACQUIRE) != 0) {
    wake = OpenWake();  // the socket layer is up once a socket is open
    g_wake.store(wake);
  }
  SceNetInetFdSet set{};
  int highest = 0;
  bool everySocket = microseconds != 0;  // the wait asks about every socket the next pass would
  if (microseconds == 0) {
    for (uint32_t i = 0; i < SCE_NET_INET_FD_MAX / 32; ++i) set.bits[i] = g_listed.bits[i] & ~g_quiet.bits[i];
    highest = g_listedHighest;
  } else {
    netrelayLock();
    for (NetSocket* s = st->sockets; s; s = s->next) {
      // A full queue takes nothing until the caller reads: such a socket does not end the wait.
      if (s->handle <= 0 || s->handle >= SCE_NET_INET_FD_MAX || InSet(g_quiet, s->handle) ||
          s->recvQueue.capacity - s->recvQueue.used < kNetRecvMsgBytes) {
        everySocket = false;
        continue;
      }
      AddToSet(&set, s->handle);
      if (s->handle > highest) highest = s->handle;
    }
    netrelayUnlock();
  }
  if (wake) AddToSet(&set, wake);
  if (wake > highest) highest = wake;
  if (highest == 0) {
    netrelayOsDelay(microseconds);
    return false;
  }
  SceNetInetTimeval timeout{static_cast<int32_t>(microseconds / 1000000), static_cast<int32_t>(microseconds % 1000000)};
  int ready = sceNetInetSelect(highest + 1, &set, nullptr, nullptr, &timeout);
  if (ready < 0) {
    netrelayMapErrno();  // a socket closed meanwhile: this wait becomes the plain delay
    netrelayOsDelay(microseconds);
    return false;
  }
  if (ready == 0) {
    // The delay ran out with nothing readable: when the wait asked about every socket, that is
    // the next pass's answer too; otherwise the pass asks about them all.
    g_woken = SceNetInetFdSet{};
    g_wokenValid = everySocket;
    return false;
  }
  if (wake && InSet(set, wake)) {
    // One signal per read: any left over end the next wait at once, which costs one empty pass.
    uint8_t drain[16];
    sceNetInetRecv(wake, drain, sizeof drain, 0);
    set.bits[wake / 32] &= ~(1u << (wake % 32));
  }
  g_woken = set;
  g_wokenValid = true;
  return true;
}

void netrelayTransportWake() {
  if (int wake = g_wake.load()) {
    uint8_t one = 1;
    sceNetInetSend(wake, &one, 1, 0);
  }
}

void netrelayTransportStop() {
  if (int wake = g_wake.exchange(0)) sceNetInetClose(wake);
  g_quiet = g_listed = SceNetInetFdSet{};
  g_listedHighest = 0;
  g_wokenValid = false;
}

extern "C" int32_t netrelayOpenDatagram(NetSocket** out, uint16_t* port) {
  if (!out || !port) return kNetErrArgument;
  int h = sceNetInetSocket(SCE_NET_INET_AF_INET, SCE_NET_INET_SOCK_DGRAM, 0);
  if (h <= 0) return netrelayMapErrno();
  SceNetInetSockaddrIn any{sizeof any, SCE_NET_INET_AF_INET, Net16(*port), 0, {}};
  if (sceNetInetBind(h, Generic(&any), sizeof any) < 0) return netrelayInetAbandon(h, netrelayMapErrno());
  if (*port == 0) {
    SceNetInetSockaddrIn bound{};
    uint32_t len = sizeof bound;
    if (sceNetInetGetsockname(h, reinterpret_cast<SceNetInetSockaddr*>(&bound), &len) < 0)
      return netrelayInetAbandon(h, netrelayMapErrno());
    *port = Net16(bound.sin_port);
  }
  if (int32_t r = SetOption(h, SCE_NET_INET_SOL_SOCKET, SCE_NET_INET_SO_NBIO)) return netrelayInetAbandon(h, r);
  if (int32_t r = SetOption(h, SCE_NET_INET_SOL_SOCKET, SCE_NET_INET_SO_BROADCAST)) return netrelayInetAbandon(h, r);
  return netrelayInetAdopt(out, kNetKindDatagram, h);
}
