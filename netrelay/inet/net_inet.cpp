// The infrastructure transport: platform sockets for the update thread's passes, opening
// datagram sockets, and the socket error table.
#include "netrelay/inet/net_inet.h"

#include <cstring>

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

bool Readable(const NetSocket* s, const void* set) {
  const SceNetInetFdSet* r = static_cast<const SceNetInetFdSet*>(set);
  return s->handle > 0 && s->handle < SCE_NET_INET_FD_MAX && (r->bits[s->handle / 32] >> (s->handle % 32) & 1u);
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

int32_t netrelayFillRecvQueues() {
  NetState* st = netrelayGetState();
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
  if (highest == 0) return 0;
  SceNetInetTimeval zero{0, 0};
  int ready = sceNetInetSelect(highest + 1, &set, nullptr, nullptr, &zero);
  if (ready < 0) {
    netrelayMapErrno();  // noted and dropped: the next pass asks again
    return 0;
  }
  if (ready == 0) return 0;
  return netrelayReceiveSockets(Readable, &set);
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
