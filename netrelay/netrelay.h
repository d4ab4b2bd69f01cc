// netrelay: the network transport library, in two builds with one interface.
//
//   netrelay-inet   over infrastructure networking (access point, sockets, resolver)
//   netrelay-adhoc  over ad hoc networking (peer-to-peer PDP datagrams between MAC addresses)
//
// The caller never waits on the network: sends only queue a message and receives only take a
// queued one, while the library's update thread moves data between the queues and the transport.
//
// Calling order: netrelayInit, then socket operations, then close the sockets, then netrelayTerm.
// netrelayInit and netrelayTerm are called from one thread while no socket operation runs.
//
// Result codes (32-bit, signed), common to every export:
//     0  success. ALSO returned with nothing done when the library lock was busy, when there was
//        nothing to queue, or when the queue or pool had no room for a data send: the count
//        output (*sent, *received, *bytes) then reads 0. A caller that sees 0 with a count of 0
//        simply tries again later. The "0 with nothing sent" answers of the data sends
//        (netrelaySendTo, netrelaySendToV, netrelaySend, netrelaySendV) are:
//          - lock busy;  - data null or length 0 (gather total 0);  - send queue or pool full;
//          - a message that can never fit: more than kNetMaxMessageData bytes.
//        The receives (netrelayRecvFrom, netrelayRecv, netrelayRecvPing) answer 0 with nothing
//        taken while the lock is busy, else the socket's last receive error when nothing waits;
//        netrelayGetRecvPending answers 0 with *bytes 0 and netrelayPollConnect 0 with
//        *connected 0 while the lock is busy.
//     1  the platform's resolver or access point query failed
//     2  bad argument: a null output, a socket that is not open in this library (a closed
//        pointer is refused until a new socket happens to get the same record), a gather list
//        of more than 8 entries (7 for netrelaySendV)
//     3  the transport socket was opened but no socket record could be made (it is closed again)
//     4  not supported by this build (the arguments are left untouched)
//   100  no memory
//   300  message not in its queue (internal)
//   301  queue or pool full; returned only by netrelaySendPing (the data sends answer 0, above)
// 50000  ad hoc transport failure
// 53003..53048  transport errors mapped from the platform's socket error number
//        (53006 would block, 53007 in progress, 53019 address in use, 53025 connection reset,
//         53032 connection refused, 53048 networking not ready, 53003 any number without a name)
// other  platform errors passed on by netrelayInit (negative kernel errors; -1: pool not made)
#pragma once
#include <cstdint>

#pragma GCC visibility push(default)
extern "C" {

// 8-byte peer address: an IPv4 address in network byte order then 4 zero bytes (inet), or a
// 6-byte MAC address then 2 bytes (ad hoc).
struct NetAddr {
  uint8_t bytes[8];
};
static_assert(sizeof(NetAddr) == 8);

struct NetInitParams {
  uint32_t priority;     // update thread priority
  uint32_t stackSize;    // update thread stack, bytes
  uint32_t attributes;   // update thread attribute bits
  uint32_t pollDelay;    // microseconds the update thread sleeps after a pass that moved nothing
  uint32_t poolBytes;    // byte size of the message pool (64-byte blocks)
};
static_assert(sizeof(NetInitParams) == 20);

struct NetGatherEntry {
  const void* data;
  uint32_t length;
};

// A list of buffers sent as one message, first entry first. The library counts the bytes from
// the entries (entries with a null pointer count nothing); `total` is written by the library's
// own builders and not trusted when a caller passes a list.
struct NetGather {
  NetGatherEntry entries[8];
  uint32_t total;
  uint32_t count;
};
static_assert(sizeof(void*) != 4 || sizeof(NetGather) == 72);  // the console's 32-bit layout

struct NetSocket;  // opaque to the caller

enum : int32_t {
  kNetOk = 0,
  kNetErrResolver = 1,
  kNetErrArgument = 2,
  kNetErrNoRecord = 3,
  kNetErrUnsupported = 4,
  kNetErrNoMemory = 100,
  kNetErrNotQueued = 300,
  kNetErrFull = 301,
  kNetErrAdhoc = 50000,
  kNetErrTransportOther = 53003,
  kNetErrWouldBlock = 53006,
  kNetErrInProgress = 53007,
  kNetErrAddrInUse = 53019,
  kNetErrConnReset = 53025,
  kNetErrConnRefused = 53032,
  kNetErrNotReady = 53048,
};

// The largest data a single datagram or stream send can carry: the pool keeps a message in at
// most 127 blocks of 64 bytes, of which 8 + 16 bytes are the node and message headers.
constexpr uint32_t kNetMaxMessageData = 127u * 64u - (sizeof(void*) == 4 ? 8u : 16u) - 16u;  // 8104

// Lifecycle and pool statistics.
int32_t netrelayInit(const NetInitParams* params);   // 0 also when already initialised
int32_t netrelayTerm();                              // closes every socket still open; 0
// Pool statistics in bytes (blocks x 64). Both count the room (2072 bytes, 33 blocks) the update
// thread holds while it reads one received block.
int32_t netrelayGetPoolUsed();                       // bytes in use, -1 when not initialised
int32_t netrelayGetPoolPeak();                       // most bytes ever in use, -1 likewise
int32_t netrelayReserved();                          // 4
int32_t netrelayClose(NetSocket* socket);            // 2 for a socket that is not open
void netrelayCloseAll();

// Datagram sockets (both builds).
int32_t netrelayOpenDatagram(NetSocket** out, uint16_t* port);
int32_t netrelaySendTo(NetSocket* socket, const NetAddr* to, uint16_t port, const void* data, uint32_t length,
                       uint32_t* sent);
int32_t netrelaySendToV(NetSocket* socket, const NetAddr* to, uint16_t port, const NetGather* gather, uint32_t* sent);
// A datagram longer than the buffer gives its first `length` bytes; the rest is discarded.
int32_t netrelayRecvFrom(NetSocket* socket, NetAddr* from, uint16_t* port, void* buffer, uint32_t length,
                         uint32_t* received);

// Stream sockets (inet build; 4 in the ad hoc build).
int32_t netrelayConnect(NetSocket** out, const NetAddr* to, uint16_t port, uint32_t* connected);
int32_t netrelayPollConnect(NetSocket* socket, uint32_t* connected);  // 53032 when the connection failed
int32_t netrelaySend(NetSocket* socket, const void* data, uint32_t length, uint32_t* sent);
int32_t netrelaySendV(NetSocket* socket, const NetGather* gather, uint32_t* sent);
int32_t netrelayRecv(NetSocket* socket, void* buffer, uint32_t length, uint32_t* received);
int32_t netrelayGetRecvPending(NetSocket* socket, uint32_t* bytes);

// Echo sockets (inet build; 4 in the ad hoc build). Only the low 16 bits of value travel.
int32_t netrelayOpenPing(NetSocket** out);
int32_t netrelaySendPing(NetSocket* socket, uint32_t* sent, const NetAddr* to, uint32_t value);
int32_t netrelayRecvPing(NetSocket* socket, uint32_t* received, NetAddr* from, uint32_t* value);

// Address and name services; they need neither the lock nor an initialised library.
char* netrelayAddrToString(char* buffer, const NetAddr* address);       // 18 bytes of room
int32_t netrelayAddrToNative(void* native, const NetAddr* address);     // inet: 16-byte text; ad hoc: 6 bytes
int32_t netrelayAddrFromNative(NetAddr* address, const void* native);
int32_t netrelayGetDnsServers(NetAddr* servers, uint32_t capacity, uint32_t* count);
int32_t netrelayResolveHost(const char* name, NetAddr* address);        // 1 on failure
int32_t netrelayGetLocalAddr(NetAddr* address);
int32_t netrelayGetBroadcastAddr(NetAddr* address);
int32_t netrelayCheckLink();                                            // 1 when the link is down

}  // extern "C"
#pragma GCC visibility pop

// NIDs of the 28 exports, the same in both builds.
namespace netrelay_nid {
constexpr uint32_t kSendTo = 0x04DE0860u, kCheckLink = 0x0BA2FEF8u, kInit = 0x105F0C92u,
                   kAddrToString = 0x188A8F7Du, kPollConnect = 0x19465D7Eu, kGetRecvPending = 0x24271FAAu,
                   kAddrToNative = 0x3DB700B4u, kGetBroadcastAddr = 0x41CDFCC0u, kRecvPing = 0x41D54E65u,
                   kGetPoolUsed = 0x4204250Du, kGetDnsServers = 0x443DE82Bu, kAddrFromNative = 0x526B22ABu,
                   kRecvFrom = 0x5BF5A358u, kSendPing = 0x5E20A185u, kSend = 0x71978B76u, kSendToV = 0x76F5BB82u,
                   kOpenDatagram = 0x7D9F534Eu, kSendV = 0x98F12E28u, kReserved = 0x9E82ABAAu,
                   kClose = 0xA1028699u, kRecv = 0xB3FDBB41u, kGetLocalAddr = 0xB5F9D6C3u, kOpenPing = 0xCC3D49A5u,
                   kTerm = 0xCE7A2462u, kConnect = 0xD078714Eu, kResolveHost = 0xEFC163D5u,
                   kGetPoolPeak = 0xF5F68B6Fu, kCloseAll = 0xF7404086u;
}  // namespace netrelay_nid

// The module's information record, exported as `module_info`: how a loader finds the exports.
struct NetrelayLibraryEntry {
  const char* name;            // "netrelay"
  uint16_t attributes;         // 0x0009
  uint16_t functionCount;      // 28
  const uint32_t* nids;        // functionCount NIDs, in export table order
  void* const* functions;      // the matching function addresses
};
struct NetrelayModuleInfo {
  uint16_t attributes;         // 0x0006
  uint8_t version[2];          // {3, 1}: major, minor
  char name[28];               // "netrelay"
  const NetrelayLibraryEntry* exports;
  uint32_t libraryCount;       // 1
};
