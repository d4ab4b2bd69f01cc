// Echo sockets: ICMP echo requests carrying a 16-bit value, and the matching replies.
#include <cstring>

#include "netrelay/inet/net_inet.h"
#include "platform/net/inet.h"

namespace {

// Sends pings through a raw ICMP socket and picks the answers out of what that socket delivers.
// netrelaySendPing and netrelayRecvPing only move messages in and out of the socket's queues under
// its lock, while netrelayEchoSendOne and netrelayEchoRecvOne do the host calls, reached through
// the transport's send and receive functions. A ping therefore leaves after netrelaySendPing has
// returned, and a later netrelayRecvPing collects its reply.
constexpr uint32_t kRequestBytes = 32;
constexpr uint32_t kReplyBytes = 20 + kRequestBytes;  // as the raw socket delivers it: IP header first
constexpr uint8_t kIdLow = 0xCD, kIdHigh = 0xAB;

}  // namespace

// Ones' complement sum over low-byte-first words; an odd last byte counts as a low byte. The first
// fold can itself carry, hence the second. For value 1 the request's words 0x0008, 0xABCD and
// 0x0001 add up to 0xABD6, giving 0x5429, stored as 0x29, 0x54.
uint16_t netrelayChecksum(const void* bytes, uint32_t length) {
  const uint8_t* b = static_cast<const uint8_t*>(bytes);
  uint32_t sum = 0;
  for (uint32_t i = 0; i + 1 < length; i += 2) sum += uint32_t(b[i]) | uint32_t(b[i + 1]) << 8;
  if (length & 1) sum += b[length - 1];
  sum = (sum >> 16) + (sum & 0xFFFF);
  sum += sum >> 16;
  return static_cast<uint16_t>(~sum);
}

int32_t netrelayEchoSendOne(NetSocket* socket, NetMsg* msg) {
  const NetMsgHeader* h = reinterpret_cast<const NetMsgHeader*>(msg->payload());
  const uint8_t* value = msg->payload() + sizeof(NetMsgHeader);
  // The checksum field must be zero while the sum is taken. Only the low 16 bits of the value
  // travel: 0x12345 comes back as 0x2345.
  uint8_t packet[kRequestBytes] = {8, 0, 0, 0, kIdLow, kIdHigh, value[0], value[1]};
  uint16_t sum = netrelayChecksum(packet, sizeof packet);
  packet[2] = static_cast<uint8_t>(sum);
  packet[3] = static_cast<uint8_t>(sum >> 8);
  SceNetInetSockaddrIn to{sizeof to, SCE_NET_INET_AF_INET, static_cast<uint16_t>(h->port >> 8 | h->port << 8), 0, {}};
  std::memcpy(&to.sin_addr, h->address.bytes, 4);
  return sceNetInetSendto(socket->handle, packet, sizeof packet, 0, reinterpret_cast<const SceNetInetSockaddr*>(&to),
                          sizeof to) > 0;
}

int32_t netrelayEchoRecvOne(NetSocket* socket, NetMsgHeader* header, uint8_t* buffer, int32_t* lastError) {
  *header = NetMsgHeader{};
  SceNetInetSockaddrIn from{};
  uint32_t fromLength = sizeof from;
  int n = sceNetInetRecvfrom(socket->handle, buffer, kNetRecvBuffer, 0, reinterpret_cast<SceNetInetSockaddr*>(&from),
                             &fromLength);
  if (n < 0) {
    int32_t code = netrelayMapErrno();
    *lastError = code == kNetErrWouldBlock ? 0 : code;
    return 0;
  }
  // Only our own echo replies with a plain 20-byte IP header; anything else is dropped.
  if (n != static_cast<int>(kReplyBytes) || buffer[20] != 0 || buffer[24] != kIdLow || buffer[25] != kIdHigh) return 0;
  uint32_t value = uint32_t(buffer[26]) | uint32_t(buffer[27]) << 8;
  // Overwrites the start of the IP header, since the queued message must begin with the value.
  std::memcpy(buffer, &value, 4);
  std::memcpy(header->address.bytes, &from.sin_addr, 4);
  header->port = static_cast<uint16_t>(from.sin_port >> 8 | from.sin_port << 8);
  header->length = 4;
  return 1;
}

extern "C" {

int32_t netrelayOpenPing(NetSocket** out) {
  if (!out) return kNetErrArgument;
  int h = sceNetInetSocket(SCE_NET_INET_AF_INET, SCE_NET_INET_SOCK_RAW, 0);
  if (h <= 0) return netrelayMapErrno();
  int one = 1;
  // Without non-blocking mode, one silent socket would hold up the whole receive pass.
  if (sceNetInetSetsockopt(h, SCE_NET_INET_SOL_SOCKET, SCE_NET_INET_SO_NBIO, &one, sizeof one) < 0)
    return netrelayInetAbandon(h, netrelayMapErrno());
  return netrelayInetAdopt(out, kNetKindEcho, h);
}

int32_t netrelaySendPing(NetSocket* socket, uint32_t* sent, const NetAddr* to, uint32_t value) {
  if (sent) *sent = 0;
  if (!sent || !to) return kNetErrArgument;
  NetMsgHeader header{*to, 0, 4, 0, 0};
  // The header is listed second, yet netrelayEchoSendOne finds it first in the payload; keep this
  // order.
  NetGatherEntry entries[2] = {{&value, 4}, {&header, sizeof header}};
  int32_t result;
  if (!netrelayLockSocket(socket, &result)) return result;
  result = netrelayQueueInsertEntries(&socket->sendQueue, netrelayQueueTail(&socket->sendQueue), entries, 2);
  netrelayUnlock();
  if (result == kNetOk) *sent = 1;
  return result;  // unlike the data sends, a full queue is reported (301)
}

int32_t netrelayRecvPing(NetSocket* socket, uint32_t* received, NetAddr* from, uint32_t* value) {
  // Outputs are cleared before the argument check, so failures leave zeros in them.
  if (from) std::memset(from, 0, sizeof *from);
  if (received) *received = 0;
  if (value) *value = 0;
  if (!received || !from || !value) return kNetErrArgument;
  int32_t result;
  if (!netrelayLockSocket(socket, &result)) return result;
  if (NetMsg* m = socket->recvQueue.head) {
    const NetMsgHeader* h = reinterpret_cast<const NetMsgHeader*>(m->payload());
    *received = 1;
    *from = h->address;
    std::memcpy(value, m->payload() + sizeof(NetMsgHeader), 4);
    netrelayQueueRemove(&socket->recvQueue, m);
  }
  // A waiting reply wins over a recorded error; an empty queue without one gives kNetOk with
  // *received 0.
  result = *received ? kNetOk : socket->lastError;
  netrelayUnlock();
  return result;
}

}  // extern "C"
