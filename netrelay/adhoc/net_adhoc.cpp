// The ad hoc transport: datagram sockets are PDPs between station MAC addresses. Streams, echo
// and the name services do not exist here and answer 4 without touching their arguments.
#include <cstring>

#include "netrelay/net_core.h"
#include "platform/net/adhoc.h"

namespace {

constexpr uint32_t kPdpBuffer = 0xFFF3;

}  // namespace

void netrelayTransportClose(NetSocket* socket) { sceNetAdhocPdpDelete(socket->handle, 0); }

int32_t netrelaySendOne(NetSocket* socket, NetMsg* msg) {
  const NetMsgHeader* h = reinterpret_cast<const NetMsgHeader*>(msg->payload());
  // Anything but success (would block included) keeps the datagram first for the next pass.
  return sceNetAdhocPdpSend(socket->handle, h->address.bytes, h->port, msg->payload() + sizeof(NetMsgHeader),
                            h->length, 0, 1) == 0;
}

uint32_t netrelaySendRun(NetSocket* socket, NetMsg* const* run, uint32_t count) {
  return netrelaySendEach(socket, run, count);
}

uint32_t netrelayRecvRun(NetSocket* socket, NetMsgHeader* const* headers, uint8_t* const* buffers, uint32_t count,
                         int32_t* lastError) {
  return netrelayRecvEach(socket, headers, buffers, count, lastError);
}

int32_t netrelayRecvOne(NetSocket* socket, NetMsgHeader* header, uint8_t* buffer, int32_t* lastError) {
  *header = NetMsgHeader{};
  int length = static_cast<int>(kNetRecvBuffer);
  uint8_t mac[6];
  uint16_t port = 0;
  int r = sceNetAdhocPdpRecv(socket->handle, mac, &port, buffer, &length, 0, 1);
  if (r == kSceNetAdhocErrWouldBlock) return 0;
  if (r != 0) {
    *lastError = kNetErrAdhoc;
    return 0;
  }
  if (length <= 0) return 0;
  std::memcpy(header->address.bytes, mac, 6);
  header->port = port;
  header->length = static_cast<uint16_t>(length);
  return 1;
}

// No readiness query here: every socket is polled on every pass.
int32_t netrelayFillRecvQueues() { return netrelayReceiveSockets(nullptr, nullptr); }

namespace {

uint32_t g_eventsSeen = 0;  // update thread only

}  // namespace

// The datagram layer counts every arrival at a PDP of this process: the wait ends on the first
// one after the last wait (a pass of polling comes between), or on a send queued meanwhile.
bool netrelayTransportWait(uint32_t microseconds) { return plat::AdhocWaitEvent(&g_eventsSeen, microseconds); }
void netrelayTransportWake() { plat::AdhocSignalEvent(); }
void netrelayTransportStop() {}

extern "C" {

int32_t netrelayOpenDatagram(NetSocket** out, uint16_t* port) {
  if (!out || !port) return kNetErrArgument;
  uint8_t mac[6];
  if (sceNetGetLocalEtherAddr(mac) != 0) return kNetErrAdhoc;
  int id = sceNetAdhocPdpCreate(mac, *port, kPdpBuffer, 0);
  if (id <= 0) return kNetErrAdhoc;
  if (*port == 0) {
    int size = 0;
    if (sceNetAdhocGetPdpStat(&size, nullptr) != 0) {
      sceNetAdhocPdpDelete(id, 0);
      return kNetErrAdhoc;
    }
    void* room = nullptr;
    if (size <= 0 || netrelayMemAlloc(&room, static_cast<uint32_t>(size)) != kNetOk ||
        sceNetAdhocGetPdpStat(&size, static_cast<SceNetAdhocPdpStat*>(room)) != 0) {
      netrelayMemFree(&room);
      sceNetAdhocPdpDelete(id, 0);
      return kNetErrAdhoc;
    }
    for (const SceNetAdhocPdpStat* e = size > 0 ? static_cast<SceNetAdhocPdpStat*>(room) : nullptr; e; e = e->next) {
      if (e->id == id) {
        *port = e->port;
        break;
      }
    }
    netrelayMemFree(&room);
  }
  NetSocket* s = netrelaySocketCreate(kNetKindDatagram, id);
  if (!s) {
    sceNetAdhocPdpDelete(id, 0);
    return kNetErrNoRecord;
  }
  *out = s;
  return kNetOk;
}

char* netrelayAddrToString(char* buffer, const NetAddr* address) {
  if (buffer && address) sceNetEtherNtostr(address->bytes, buffer);
  return buffer;
}

int32_t netrelayAddrToNative(void* native, const NetAddr* address) {
  if (!native || !address) return kNetErrArgument;
  std::memcpy(native, address->bytes, 6);
  return kNetOk;
}

int32_t netrelayAddrFromNative(NetAddr* address, const void* native) {
  if (!address || !native) return kNetErrArgument;
  std::memcpy(address->bytes, native, 6);  // the last two bytes stay as they were
  return kNetOk;
}

int32_t netrelayGetLocalAddr(NetAddr* address) {
  if (!address) return kNetErrArgument;
  std::memset(address, 0, sizeof *address);
  return sceNetGetLocalEtherAddr(address->bytes) == 0 ? kNetOk : kNetErrAdhoc;
}

int32_t netrelayGetBroadcastAddr(NetAddr* address) {
  if (!address) return kNetErrArgument;
  std::memset(address->bytes, 0xFF, 6);
  address->bytes[6] = address->bytes[7] = 0;
  return kNetOk;
}

int32_t netrelayCheckLink() { return 0; }

int32_t netrelayGetDnsServers(NetAddr*, uint32_t, uint32_t*) { return kNetErrUnsupported; }
int32_t netrelayResolveHost(const char*, NetAddr*) { return kNetErrUnsupported; }
int32_t netrelayConnect(NetSocket**, const NetAddr*, uint16_t, uint32_t*) { return kNetErrUnsupported; }
int32_t netrelayPollConnect(NetSocket*, uint32_t*) { return kNetErrUnsupported; }
int32_t netrelaySend(NetSocket*, const void*, uint32_t, uint32_t*) { return kNetErrUnsupported; }
int32_t netrelaySendV(NetSocket*, const NetGather*, uint32_t*) { return kNetErrUnsupported; }
int32_t netrelayRecv(NetSocket*, void*, uint32_t, uint32_t*) { return kNetErrUnsupported; }
int32_t netrelayGetRecvPending(NetSocket*, uint32_t*) { return kNetErrUnsupported; }
int32_t netrelayOpenPing(NetSocket**) { return kNetErrUnsupported; }
int32_t netrelaySendPing(NetSocket*, uint32_t*, const NetAddr*, uint32_t) { return kNetErrUnsupported; }
int32_t netrelayRecvPing(NetSocket*, uint32_t*, NetAddr*, uint32_t*) { return kNetErrUnsupported; }

}  // extern "C"
