// The console's socket layer, its resolver and its access point information, on host sockets.
//
// Handles are small numbers 1 to 255. Socket options, address records and error numbers use the
// console's numbering and are translated to and from the host's. A failing call returns -1 and
// leaves the console's error number of the calling thread for sceNetInetGetErrno.
#pragma once
#include <cstdint>

extern "C" {

enum : int {
  SCE_NET_INET_AF_INET = 2,
  SCE_NET_INET_SOCK_STREAM = 1,
  SCE_NET_INET_SOCK_DGRAM = 2,
  SCE_NET_INET_SOCK_RAW = 3,   // protocol 0 means ICMP
  SCE_NET_INET_SOL_SOCKET = 0xFFFF,
  SCE_NET_INET_SO_BROADCAST = 0x20,
  SCE_NET_INET_SO_ERROR = 0x1007,
  SCE_NET_INET_SO_NBIO = 0x1009,
  SCE_NET_INET_IPPROTO_TCP = 6,
  SCE_NET_INET_TCP_NODELAY = 1,
  SCE_NET_INET_FD_MAX = 256,
};

// The console's error numbers (those below 35 are the host's as well).
enum : int {
  SCE_NET_INET_EINTR = 4, SCE_NET_INET_EAGAIN = 11, SCE_NET_INET_EINVAL = 22, SCE_NET_INET_ENFILE = 23,
  SCE_NET_INET_EMFILE = 24, SCE_NET_INET_EPIPE = 32, SCE_NET_INET_EREMOTE = 66, SCE_NET_INET_EBADFD = 81,
  SCE_NET_INET_ENOTEMPTY = 90, SCE_NET_INET_ENAMETOOLONG = 91, SCE_NET_INET_ELOOP = 92,
  SCE_NET_INET_EOPNOTSUPP = 95, SCE_NET_INET_EPFNOSUPPORT = 96, SCE_NET_INET_ECONNRESET = 104,
  SCE_NET_INET_ENOBUFS = 105, SCE_NET_INET_EAFNOSUPPORT = 106, SCE_NET_INET_EPROTOTYPE = 107,
  SCE_NET_INET_ENOTSOCK = 108, SCE_NET_INET_ENOPROTOOPT = 109, SCE_NET_INET_ESHUTDOWN = 110,
  SCE_NET_INET_ECONNREFUSED = 111, SCE_NET_INET_EADDRINUSE = 112, SCE_NET_INET_ECONNABORTED = 113,
  SCE_NET_INET_ENETUNREACH = 114, SCE_NET_INET_ENETDOWN = 115, SCE_NET_INET_ETIMEDOUT = 116,
  SCE_NET_INET_EHOSTDOWN = 117, SCE_NET_INET_EHOSTUNREACH = 118, SCE_NET_INET_EINPROGRESS = 119,
  SCE_NET_INET_EALREADY = 120, SCE_NET_INET_EDESTADDRREQ = 121, SCE_NET_INET_EMSGSIZE = 122,
  SCE_NET_INET_EPROTONOSUPPORT = 123, SCE_NET_INET_ESOCKTNOSUPPORT = 124, SCE_NET_INET_EADDRNOTAVAIL = 125,
  SCE_NET_INET_ENETRESET = 126, SCE_NET_INET_EISCONN = 127, SCE_NET_INET_ENOTCONN = 128,
  SCE_NET_INET_ETOOMANYREFS = 129, SCE_NET_INET_EOTHER = 130, SCE_NET_INET_EUSERS = 131,
  SCE_NET_INET_EDQUOT = 132, SCE_NET_INET_ESTALE = 133,
};
// Left as the error number while the socket layer is not initialised.
constexpr int32_t kSceNetInetErrNotReady = static_cast<int32_t>(0x80410005u);

struct SceNetInetSockaddrIn {
  uint8_t sin_len;     // 16
  uint8_t sin_family;  // SCE_NET_INET_AF_INET
  uint16_t sin_port;   // network order
  uint32_t sin_addr;   // network order
  uint8_t sin_zero[8];
};
static_assert(sizeof(SceNetInetSockaddrIn) == 16);

struct SceNetInetSockaddr {
  uint8_t sa_len;
  uint8_t sa_family;
  uint8_t sa_data[14];
};

struct SceNetInetFdSet {
  uint32_t bits[SCE_NET_INET_FD_MAX / 32];
};

struct SceNetInetTimeval {
  int32_t tv_sec;
  int32_t tv_usec;
};

int sceNetInetInit();
int sceNetInetTerm();
int sceNetInetSocket(int domain, int type, int protocol);
int sceNetInetBind(int s, const SceNetInetSockaddr* address, uint32_t length);
int sceNetInetGetsockname(int s, SceNetInetSockaddr* address, uint32_t* length);
int sceNetInetSetsockopt(int s, int level, int option, const void* value, uint32_t length);
int sceNetInetGetsockopt(int s, int level, int option, void* value, uint32_t* length);
int sceNetInetConnect(int s, const SceNetInetSockaddr* address, uint32_t length);
int sceNetInetSend(int s, const void* data, uint32_t length, int flags);
int sceNetInetRecv(int s, void* buffer, uint32_t length, int flags);
int sceNetInetSendto(int s, const void* data, uint32_t length, int flags, const SceNetInetSockaddr* to,
                     uint32_t toLength);
int sceNetInetRecvfrom(int s, void* buffer, uint32_t length, int flags, SceNetInetSockaddr* from,
                       uint32_t* fromLength);
// Zero timeout: no waiting. A null timeout waits. Returns the number of ready handles.
int sceNetInetSelect(int count, SceNetInetFdSet* read, SceNetInetFdSet* write, SceNetInetFdSet* except,
                     SceNetInetTimeval* timeout);
int sceNetInetClose(int s);
int sceNetInetGetErrno();
const char* sceNetInetInetNtop(int family, const void* source, char* text, uint32_t size);
int sceNetInetInetAton(const char* text, uint32_t* address);  // 1 when the text is an address
uint32_t sceNetInetInetAddr(const char* text);                 // 0xFFFFFFFF when it is not

// Resolver: ids > 0; failures negative.
int sceNetResolverCreate(int* id, void* buffer, uint32_t length);
int sceNetResolverStartNtoA(int id, const char* name, uint32_t* address, uint32_t timeoutUs, int retries);
int sceNetResolverDelete(int id);

// Access point information items, read as text into a 128-byte buffer.
enum : int { SCE_NET_APCTL_INFO_IP_ADDRESS = 8, SCE_NET_APCTL_INFO_PRIMARY_DNS = 11, SCE_NET_APCTL_INFO_SECONDARY_DNS = 12 };
int sceNetApctlGetInfo(int item, void* info);

}  // extern "C"

constexpr int kSceNetResolverErrNotFound = static_cast<int>(0x80410408u);
constexpr int kSceNetResolverErrNoSlot = static_cast<int>(0x80410403u);
constexpr int kSceNetResolverErrBadId = static_cast<int>(0x80410405u);
constexpr int kSceNetApctlErrNoInfo = static_cast<int>(0x80410A05u);

namespace plat {

// Access point settings: the station address and DNS servers as dotted text ("" for none). They
// start from DPX_NET_IP (default 127.0.0.1), DPX_NET_DNS1 and DPX_NET_DNS2.
void NetApctlConfigure(const char* ip, const char* dns1, const char* dns2);
// While the link is down the access point answers no item.
void NetApctlSetLinkDown(bool down);
// Host file read by the resolver (default /etc/hosts; DPX_NET_HOSTS overrides).
void NetResolverSetHostsFile(const char* path);
int NetResolverLiveCount();
// Several datagrams on one socket in one host call (the host's batched send), each to its own
// address. Returns how many were sent, in order; the first one refused ends the run, and when it
// is the first of all the result is -1 with the error number set as sceNetInetSendto sets it.
struct NetInetDatagram {
  const void* data;
  uint32_t length;
  const SceNetInetSockaddr* to;
  uint32_t toLength;
};
int NetInetSendtoMany(int s, const NetInetDatagram* list, int count);
// Buffers of one host call: gathered by a stream send, scattered by a stream receive.
struct NetInetBuffer {
  void* data;
  uint32_t length;
};
// A stream's buffers in order in one host call (at most 64): the bytes sent, or -1 with the
// error number set as sceNetInetSend sets it.
int NetInetSendv(int s, const NetInetBuffer* list, int count);
// Reads into the buffers in order in one host call (at most 64): the bytes read, 0 at the end of
// the stream, or -1 with the error number set as sceNetInetRecv sets it.
int NetInetRecvv(int s, const NetInetBuffer* list, int count);
// Several datagrams in one host call (at most 64), each into its own buffer; `length` becomes the
// datagram's size and `from` its sender. Returns how many arrived, or -1 with the error number
// set as sceNetInetRecvfrom sets it when none did.
struct NetInetDatagramIn {
  void* data;
  uint32_t length;
  SceNetInetSockaddrIn from;
};
int NetInetRecvfromMany(int s, NetInetDatagramIn* list, int count);
// Host socket errno -> the console's number (SCE_NET_INET_EOTHER when the console has no name).
int NetInetErrnoFromHost(int hostErrno);

}  // namespace plat
