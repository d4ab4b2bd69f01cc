// Stream sockets: an outgoing connection whose bytes are queued and read in pieces.
#include <cstring>

#include "netrelay/inet/net_inet.h"
#include "platform/net/inet.h"

extern "C" {

// kNetOk with *connected at 0 means the handshake is still running; netrelayPollConnect then tells
// how it ends.
int32_t netrelayConnect(NetSocket** out, const NetAddr* to, uint16_t port, uint32_t* connected) {
  if (connected) *connected = 0;
  if (!out || !to || !connected) return kNetErrArgument;
  int h = sceNetInetSocket(SCE_NET_INET_AF_INET, SCE_NET_INET_SOCK_STREAM, 0);
  if (h <= 0) return netrelayMapErrno();
  int one = 1;
  // Non-blocking mode must be set before the connect, which could otherwise hold the caller until
  // the handshake ends.
  if (sceNetInetSetsockopt(h, SCE_NET_INET_SOL_SOCKET, SCE_NET_INET_SO_NBIO, &one, sizeof one) < 0 ||
      sceNetInetSetsockopt(h, SCE_NET_INET_IPPROTO_TCP, SCE_NET_INET_TCP_NODELAY, &one, sizeof one) < 0)
    return netrelayInetAbandon(h, netrelayMapErrno());
  // The port's two bytes are swapped into network order: 8080 (0x1F90) becomes 0x901F, the cast
  // dropping what the shift pushed above 16 bits.
  SceNetInetSockaddrIn in{sizeof in, SCE_NET_INET_AF_INET, static_cast<uint16_t>(port >> 8 | port << 8), 0, {}};
  std::memcpy(&in.sin_addr, to->bytes, 4);
  if (sceNetInetConnect(h, reinterpret_cast<const SceNetInetSockaddr*>(&in), sizeof in) == 0) {
    *connected = 1;
  } else {
    // Taken before netrelayInetAbandon closes the handle, as closing could replace the thread's
    // error number.
    int32_t code = netrelayMapErrno();
    if (code != kNetErrWouldBlock && code != kNetErrInProgress) return netrelayInetAbandon(h, code);
  }
  return netrelayInetAdopt(out, kNetKindStream, h);
}

// kNetOk with *connected at 0 means ask again: the attempt is pending or the lock was busy.
int32_t netrelayPollConnect(NetSocket* socket, uint32_t* connected) {
  if (!connected) return kNetErrArgument;
  *connected = 0;
  int32_t result;
  if (!netrelayLockSocket(socket, &result)) return result;
  int h = socket->handle;
  netrelayUnlock();
  SceNetInetFdSet r{}, w{};
  // The sets hold one bit per handle in 32-bit words: handle 37 is bit 5 of word 1.
  r.bits[h / 32] = w.bits[h / 32] = 1u << (h % 32);
  SceNetInetTimeval zero{0, 0};
  int ready = sceNetInetSelect(h + 1, &r, &w, nullptr, &zero);
  if (ready == 0) return kNetOk;
  if (ready < 0) return netrelayMapErrno();
  // A failed attempt also makes the socket ready, so readiness alone does not prove a connection;
  // the socket's pending error decides.
  int pending = 0;
  uint32_t len = sizeof pending;
  if (sceNetInetGetsockopt(h, SCE_NET_INET_SOL_SOCKET, SCE_NET_INET_SO_ERROR, &pending, &len) < 0)
    return netrelayMapErrno();
  if (pending != 0) return kNetErrConnRefused;
  *connected = 1;
  return kNetOk;
}

// Queues all the data or none. *sent stays 0 with kNetOk when the queue is full, the lock is busy
// or the data exceeds one message.
int32_t netrelaySend(NetSocket* socket, const void* data, uint32_t length, uint32_t* sent) {
  if (sent) *sent = 0;
  if (!sent) return kNetErrArgument;
  NetMsgHeader header{};
  NetGatherEntry entry{data, length};
  return netrelayQueueSend(socket, &header, &entry, 1, sent);
}

int32_t netrelaySendV(NetSocket* socket, const NetGather* gather, uint32_t* sent) {
  if (sent) *sent = 0;
  if (!sent) return kNetErrArgument;
  uint64_t total;
  // Seven buffers: the message header takes the eighth place of the list.
  if (int32_t r = netrelayGatherTotal(gather, 7, &total)) return r;
  // This also catches a null gather, whose total is 0, before its entries are read below.
  if (total == 0) return kNetOk;
  NetMsgHeader header{};
  return netrelayQueueSend(socket, &header, gather->entries, gather->count, sent);
}

// Reads from the first queued message only, so a call may deliver less than asked while more is
// waiting.
int32_t netrelayRecv(NetSocket* socket, void* buffer, uint32_t length, uint32_t* received) {
  if (received) *received = 0;
  if (!received || (!buffer && length)) return kNetErrArgument;
  int32_t result;
  if (!netrelayLockSocket(socket, &result)) return result;
  if (NetMsg* m = socket->recvQueue.head) {
    NetMsgHeader* h = reinterpret_cast<NetMsgHeader*>(m->payload());
    uint32_t left = h->length - h->readOffset;
    uint32_t n = left < length ? left : length;
    if (n) std::memcpy(buffer, m->payload() + sizeof(NetMsgHeader) + h->readOffset, n);
    *received = n;
    // A partly read message stays at the head: of 1000 bytes, a 600-byte read leaves the offset at
    // 600, and the next takes at most 400 and then removes it.
    h->readOffset = static_cast<uint16_t>(h->readOffset + n);
    if (h->readOffset >= h->length) netrelayQueueRemove(&socket->recvQueue, m);
  }
  // A stored receive error is reported only by a call that delivers no bytes, so data already
  // queued is read first.
  result = *received ? kNetOk : socket->lastError;
  netrelayUnlock();
  return result;
}

int32_t netrelayGetRecvPending(NetSocket* socket, uint32_t* bytes) {
  if (bytes) *bytes = 0;
  if (!bytes) return kNetErrArgument;
  int32_t result;
  if (!netrelayLockSocket(socket, &result)) return result;
  uint32_t n = 0;
  for (NetMsg* m = socket->recvQueue.head; m; m = m->next) {
    const NetMsgHeader* h = reinterpret_cast<const NetMsgHeader*>(m->payload());
    n += h->length - h->readOffset;
  }
  *bytes = n;
  netrelayUnlock();
  return kNetOk;
}

}  // extern "C"
