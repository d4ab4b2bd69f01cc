// What the library's shared code and its two transports see of each other.
#pragma once
#include <cstdint>

#include "netrelay/net_pool.h"

enum : uint32_t { kNetKindDatagram = 0, kNetKindStream = 1, kNetKindEcho = 2 };

struct NetSocket {
  uint32_t kind;
  int32_t handle;      // platform socket descriptor (inet) or PDP id (ad hoc)
  NetQueue sendQueue;
  NetQueue recvQueue;
  int32_t lastError;   // last receive error, returned by receives that find nothing waiting
  NetSocket* next;
};
static_assert(sizeof(void*) != 4 || sizeof(NetSocket) == 48);  // the console's 32-bit layout

struct NetState {
  uint32_t pollDelay;
  int32_t lock;
  int32_t thread;
  NetPool pool;
  int32_t socketCount;
  NetSocket* sockets;  // newest first
};

constexpr uint32_t kNetQueueCapacity = 32768;
constexpr uint32_t kNetSendRun = 16;  // most messages the send pass hands over per release of the lock
constexpr uint32_t kNetRecvBuffer = 2048;
constexpr uint32_t kNetRecvRun = 8;  // most blocks one receive step reserves and fills
// A received block as queued: the node's accounting bytes, the header and a full buffer.
constexpr uint32_t kNetRecvMsgBytes = sizeof(NetMsg) + sizeof(NetMsgHeader) + kNetRecvBuffer;

NetState* netrelayGetState();

// Makes a record holding an open transport handle and links it; null when out of memory.
NetSocket* netrelaySocketCreate(uint32_t kind, int32_t handle);

// Caller-side queue operations. Each clears its outputs first, answers 2 for a socket that is not
// open here, and 0 with nothing done while the lock is busy.
// Locks and checks the socket: true with the lock held; false with *result set otherwise.
bool netrelayLockSocket(NetSocket* socket, int32_t* result);
void netrelayLock();  // waits
void netrelayUnlock();
// Queues header + data entries (header first in the payload, entries in the given order).
int32_t netrelayQueueSend(NetSocket* socket, NetMsgHeader* header, const NetGatherEntry* data, uint32_t count,
                          uint32_t* sent);
// Validates a caller's gather list of at most `maxEntries`; *total = the bytes it holds.
int32_t netrelayGatherTotal(const NetGather* gather, uint32_t maxEntries, uint64_t* total);

// Update thread only: a pass saw work it could not do that no event will announce (so a poll
// delay of 0 looks again at once rather than waiting).
void netrelayNoteStall();

// Receive pass over the sockets: `readable(socket)` says whether to read it (null: every socket).
int32_t netrelayReceiveSockets(bool (*readable)(const NetSocket*, const void*), const void* context);

// Provided by each transport.
int32_t netrelaySendOne(NetSocket* socket, NetMsg* msg);
// The messages of `run` (the head of the socket's send queue, in order) handed over as far as the
// transport takes them: how many may leave the queue. Each counts as netrelaySendOne would.
uint32_t netrelaySendRun(NetSocket* socket, NetMsg* const* run, uint32_t count);
// One message at a time: the form of a transport without a batched send.
uint32_t netrelaySendEach(NetSocket* socket, NetMsg* const* run, uint32_t count);
// Fills header and buffer; 1 when data arrived. May update *lastError (written back under the lock).
int32_t netrelayRecvOne(NetSocket* socket, NetMsgHeader* header, uint8_t* buffer, int32_t* lastError);
// Up to `count` messages read into reserved blocks (`headers[i]`, with `buffers[i]` behind it,
// each kNetRecvBuffer bytes), in arrival order as netrelayRecvOne would read them one after the
// other: how many blocks were used, a prefix; a used block whose header says 0 bytes holds nothing.
uint32_t netrelayRecvRun(NetSocket* socket, NetMsgHeader* const* headers, uint8_t* const* buffers, uint32_t count,
                         int32_t* lastError);
// One message at a time: the form of a transport without a batched receive.
uint32_t netrelayRecvEach(NetSocket* socket, NetMsgHeader* const* headers, uint8_t* const* buffers, uint32_t count,
                          int32_t* lastError);
int32_t netrelayFillRecvQueues();
void netrelayTransportClose(NetSocket* socket);
// The update thread's idle wait: at most `microseconds`, ended early by netrelayTransportWake
// (any thread) or, where the transport can tell, by data arriving for a socket. True when it
// ended early (0 microseconds: only looks).
bool netrelayTransportWait(uint32_t microseconds);
void netrelayTransportWake();
// After the update thread has ended: frees what the wait used.
void netrelayTransportStop();
