/*
 * Carries the console's socket calls onto Linux sockets and answers its resolver and access point
 * queries locally. A socket call turns its small handle into a host descriptor through one table,
 * converts addresses and options, makes the host call, and puts any host error into console
 * numbering in a per-thread slot. sceNetInetInit must come before the calls that use socket
 * handles; sceNetInetTerm closes whatever is still open. The resolver and the access point do not
 * depend on that step. Two locks guard the state, g_lock for handles and resolver ids and the one
 * in g_apctl for settings, and they are never held together.
 */
#include "platform/net/inet.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

namespace {

std::mutex g_lock;
// The +1 lets zero-initialised storage mean "free" while host descriptor 0 stays usable:
// descriptor 0 is stored as 1, descriptor 7 as 8. Whoever reads an entry has to subtract the 1
// again. Entry 0 is never filled, so handle 0 is not valid.
int g_hostFd[SCE_NET_INET_FD_MAX];  // host descriptor + 1 per console handle; 0 when free
std::atomic<bool> g_ready{false};
// Written by Fail alone, so a successful call leaves the previous error number in place.
thread_local int t_errno = 0;

int Fail(int consoleErrno) {
  t_errno = consoleErrno;
  return -1;
}
// Reads the host's errno, so it has to run directly after the failing host call, before anything
// else can change errno.
int FailHost() { return Fail(plat::NetInetErrnoFromHost(errno)); }

// Host descriptor of a console handle, or -1 with the error number set.
int HostFd(int s) {
  // Tested before the handle, so a call made before sceNetInetInit or after sceNetInetTerm reports
  // "not ready" and not a bad handle.
  if (!g_ready.load()) return Fail(kSceNetInetErrNotReady);
  // The lock covers the lookup only. The caller makes its host call without it, so a receive that
  // blocks does not stop other threads from using their sockets.
  std::lock_guard<std::mutex> g(g_lock);
  if (s < 1 || s >= SCE_NET_INET_FD_MAX || g_hostFd[s] == 0) return Fail(SCE_NET_INET_EBADFD);
  return g_hostFd[s] - 1;
}

// Refuses a null address, a record shorter than 16 bytes or a family other than IPv4. It sets no
// error number itself; the callers turn false into EINVAL.
bool ToHost(const SceNetInetSockaddr* a, uint32_t len, sockaddr_in* out) {
  if (!a || len < sizeof(SceNetInetSockaddrIn)) return false;
  SceNetInetSockaddrIn in;
  // Copied out because SceNetInetSockaddr consists of bytes and its pointer need not be aligned
  // for the 32-bit address field.
  std::memcpy(&in, a, sizeof in);
  if (in.sin_family != SCE_NET_INET_AF_INET) return false;
  *out = sockaddr_in{};
  out->sin_family = AF_INET;
  // Port and address are in network order on both sides, so they are copied without swapping.
  out->sin_port = in.sin_port;
  out->sin_addr.s_addr = in.sin_addr;
  return true;
}

// Writes nothing when either pointer is null or *len is below 16, and gives no sign of it. A
// caller that must report this has to check first, as sceNetInetGetsockname does.
void FromHost(const sockaddr_in& h, SceNetInetSockaddr* a, uint32_t* len) {
  if (!a || !len || *len < sizeof(SceNetInetSockaddrIn)) return;
  SceNetInetSockaddrIn in{sizeof in, SCE_NET_INET_AF_INET, h.sin_port, h.sin_addr.s_addr, {}};
  std::memcpy(a, &in, sizeof in);
  *len = sizeof in;
}

// Settings shared by the access point query and the resolver. The lock must be held for every
// access, including the call to Load.
struct Apctl {
  std::mutex lock;
  std::string ip, dns1, dns2, hosts;
  bool linkDown = false;
  bool loaded = false;
  // Takes the environment's values once, at first use. Setters of these strings call it before
  // they write; otherwise a later first Load would replace their values with the environment's.
  void Load() {
    if (loaded) return;
    loaded = true;
    const char* e = std::getenv("DPX_NET_IP");
    ip = e ? e : "127.0.0.1";
    e = std::getenv("DPX_NET_DNS1");
    dns1 = e ? e : "";
    e = std::getenv("DPX_NET_DNS2");
    dns2 = e ? e : "";
    e = std::getenv("DPX_NET_HOSTS");
    hosts = e ? e : "/etc/hosts";
  }
} g_apctl;

// Size of the id table: with eight resolvers live, the next create answers
// kSceNetResolverErrNoSlot until one is deleted.
constexpr int kResolvers = 8;
bool g_resolverLive[kResolvers];

// True for the name "invalid" itself or a name whose last label it is, ignoring case and one
// trailing dot. "foo.invalid." loses its dot and has '.' before the last seven characters, so it
// matches; "notinvalid" has 't' there and does not.
bool EndsWithInvalid(const std::string& n) {
  std::string s = n;
  if (!s.empty() && s.back() == '.') s.pop_back();
  const std::string tld = "invalid";
  if (s.size() < tld.size() || strcasecmp(s.c_str() + s.size() - tld.size(), tld.c_str()) != 0) return false;
  // The equal-length test comes first because the index before the suffix would otherwise fall
  // below zero.
  return s.size() == tld.size() || s[s.size() - tld.size() - 1] == '.';
}

// Looks the name up in the hosts file (IPv4 lines only).
bool FromHostsFile(const std::string& path, const char* name, uint32_t* address) {
  FILE* f = std::fopen(path.c_str(), "r");
  if (!f) return false;
  char line[512];
  bool found = false;
  while (!found && std::fgets(line, sizeof line, f)) {
    // Cuts the comment off before splitting, so words after '#' are never taken for host names.
    if (char* hash = std::strchr(line, '#')) *hash = 0;
    char* save = nullptr;
    char* addr = strtok_r(line, " \t\r\n", &save);
    in_addr a;
    // Blank lines give no first word, and IPv6 addresses fail the IPv4 parse; both are skipped.
    if (!addr || inet_pton(AF_INET, addr, &a) != 1) continue;
    // The remaining words are the canonical name and its aliases, all treated alike. The first
    // match in the file wins, and *address is written only then.
    while (char* n = strtok_r(nullptr, " \t\r\n", &save)) {
      if (strcasecmp(n, name) == 0) {
        *address = a.s_addr;
        found = true;
        break;
      }
    }
  }
  std::fclose(f);
  return found;
}

}  // namespace

namespace plat {

// Names are matched by constant because the two numberings part above 34: on Linux ETIMEDOUT is
// 110, which the console uses for ESHUTDOWN, so it must become 116.
int NetInetErrnoFromHost(int e) {
  switch (e) {
    case EINTR: return SCE_NET_INET_EINTR;
    case EAGAIN: return SCE_NET_INET_EAGAIN;
    case EINVAL: return SCE_NET_INET_EINVAL;
    case ENFILE: return SCE_NET_INET_ENFILE;
    case EMFILE: return SCE_NET_INET_EMFILE;
    case EPIPE: return SCE_NET_INET_EPIPE;
    case EREMOTE: return SCE_NET_INET_EREMOTE;
    case EBADFD: return SCE_NET_INET_EBADFD;
    case ENOTEMPTY: return SCE_NET_INET_ENOTEMPTY;
    case ENAMETOOLONG: return SCE_NET_INET_ENAMETOOLONG;
    case ELOOP: return SCE_NET_INET_ELOOP;
    case EOPNOTSUPP: return SCE_NET_INET_EOPNOTSUPP;
    case EPFNOSUPPORT: return SCE_NET_INET_EPFNOSUPPORT;
    case ECONNRESET: return SCE_NET_INET_ECONNRESET;
    case ENOBUFS: return SCE_NET_INET_ENOBUFS;
    case EAFNOSUPPORT: return SCE_NET_INET_EAFNOSUPPORT;
    case EPROTOTYPE: return SCE_NET_INET_EPROTOTYPE;
    case ENOTSOCK: return SCE_NET_INET_ENOTSOCK;
    case ENOPROTOOPT: return SCE_NET_INET_ENOPROTOOPT;
    case ESHUTDOWN: return SCE_NET_INET_ESHUTDOWN;
    case ECONNREFUSED: return SCE_NET_INET_ECONNREFUSED;
    case EADDRINUSE: return SCE_NET_INET_EADDRINUSE;
    case ECONNABORTED: return SCE_NET_INET_ECONNABORTED;
    case ENETUNREACH: return SCE_NET_INET_ENETUNREACH;
    case ENETDOWN: return SCE_NET_INET_ENETDOWN;
    case ETIMEDOUT: return SCE_NET_INET_ETIMEDOUT;
    case EHOSTDOWN: return SCE_NET_INET_EHOSTDOWN;
    case EHOSTUNREACH: return SCE_NET_INET_EHOSTUNREACH;
    case EINPROGRESS: return SCE_NET_INET_EINPROGRESS;
    case EALREADY: return SCE_NET_INET_EALREADY;
    case EDESTADDRREQ: return SCE_NET_INET_EDESTADDRREQ;
    case EMSGSIZE: return SCE_NET_INET_EMSGSIZE;
    case EPROTONOSUPPORT: return SCE_NET_INET_EPROTONOSUPPORT;
    case ESOCKTNOSUPPORT: return SCE_NET_INET_ESOCKTNOSUPPORT;
    case EADDRNOTAVAIL: return SCE_NET_INET_EADDRNOTAVAIL;
    case ENETRESET: return SCE_NET_INET_ENETRESET;
    case EISCONN: return SCE_NET_INET_EISCONN;
    case ENOTCONN: return SCE_NET_INET_ENOTCONN;
    case ETOOMANYREFS: return SCE_NET_INET_ETOOMANYREFS;
    case EUSERS: return SCE_NET_INET_EUSERS;
    case EDQUOT: return SCE_NET_INET_EDQUOT;
    case ESTALE: return SCE_NET_INET_ESTALE;
    // Unlisted numbers from 1 to 34 pass unchanged, such as EBADF, 9. Zero, negative and other
    // high values become EOTHER, so a caller holding "no error" must not pass it through here.
    default: return e > 0 && e < 35 ? e : SCE_NET_INET_EOTHER;  // the low numbers are shared
  }
}

// Builds one message header per datagram, each pointing into the local arrays, which therefore
// have to live until sendmmsg returns. More than 64 entries are refused with EINVAL, not cut; an
// empty list returns 0 without a host call.
int NetInetSendtoMany(int s, const NetInetDatagram* list, int count) {
  int fd = HostFd(s);
  if (fd < 0) return -1;
  constexpr int kMost = 64;
  if (count < 0 || count > kMost || (count && !list)) return Fail(SCE_NET_INET_EINVAL);
  sockaddr_in to[kMost];
  iovec data[kMost];
  mmsghdr msgs[kMost] = {};
  for (int i = 0; i < count; ++i) {
    if (!ToHost(list[i].to, list[i].toLength, &to[i])) {
      if (i == 0) return Fail(SCE_NET_INET_EINVAL);
      // With a bad address at index 3, entries 0 to 2 are still sent and the result is at most 3.
      // A caller that resumes at the returned index then meets the bad entry as the first one and
      // gets its error.
      count = i;  // the bad address ends the run
      break;
    }
    data[i] = iovec{const_cast<void*>(list[i].data), list[i].length};
    msgs[i].msg_hdr.msg_name = &to[i];
    msgs[i].msg_hdr.msg_namelen = sizeof to[i];
    msgs[i].msg_hdr.msg_iov = &data[i];
    msgs[i].msg_hdr.msg_iovlen = 1;
  }
  if (count == 0) return 0;
  int n = sendmmsg(fd, msgs, static_cast<unsigned>(count), MSG_NOSIGNAL);
  return n >= 0 ? n : FailHost();
}

namespace {
constexpr int kMostBuffers = 64;
// The console's buffer list as host iovecs; false for a bad list.
bool ToIovec(const NetInetBuffer* list, int count, iovec* out) {
  // Unlike the datagram send, an empty list is an error here.
  if (count < 1 || count > kMostBuffers || !list) return false;
  for (int i = 0; i < count; ++i) out[i] = iovec{list[i].data, list[i].length};
  return true;
}
}  // namespace

// A stream's buffers as one host message call (sendmsg or recvmsg).
template <class Call>
int BufferCall(int s, const NetInetBuffer* list, int count, Call call) {
  int fd = HostFd(s);
  if (fd < 0) return -1;
  iovec data[kMostBuffers];
  if (!ToIovec(list, count, data)) return Fail(SCE_NET_INET_EINVAL);
  msghdr m{};
  m.msg_iov = data;
  m.msg_iovlen = static_cast<size_t>(count);
  ssize_t n = call(fd, &m);
  return n >= 0 ? static_cast<int>(n) : FailHost();
}

int NetInetSendv(int s, const NetInetBuffer* list, int count) {
  return BufferCall(s, list, count, [](int fd, msghdr* m) { return sendmsg(fd, m, MSG_NOSIGNAL); });
}

int NetInetRecvv(int s, const NetInetBuffer* list, int count) {
  return BufferCall(s, list, count, [](int fd, msghdr* m) { return recvmsg(fd, m, 0); });
}

// On entry each `length` is the room in that buffer, and on return it is the received size, so a
// list has to have its lengths restored before it is used again. Entries past the returned count
// keep their old contents.
int NetInetRecvfromMany(int s, NetInetDatagramIn* list, int count) {
  int fd = HostFd(s);
  if (fd < 0) return -1;
  if (count < 1 || count > kMostBuffers || !list) return Fail(SCE_NET_INET_EINVAL);
  sockaddr_in from[kMostBuffers];
  iovec data[kMostBuffers];
  mmsghdr msgs[kMostBuffers] = {};
  for (int i = 0; i < count; ++i) {
    data[i] = iovec{list[i].data, list[i].length};
    msgs[i].msg_hdr.msg_name = &from[i];
    msgs[i].msg_hdr.msg_namelen = sizeof from[i];
    msgs[i].msg_hdr.msg_iov = &data[i];
    msgs[i].msg_hdr.msg_iovlen = 1;
  }
  // With no flags and no timeout, a blocking socket waits until `count` datagrams have come. One
  // set to SCE_NET_INET_SO_NBIO returns with what is queued, or fails with EAGAIN when nothing is.
  int n = recvmmsg(fd, msgs, static_cast<unsigned>(count), 0, nullptr);
  if (n < 0) return FailHost();
  for (int i = 0; i < n; ++i) {
    list[i].length = msgs[i].msg_len;
    list[i].from = SceNetInetSockaddrIn{sizeof(SceNetInetSockaddrIn), SCE_NET_INET_AF_INET, from[i].sin_port,
                                        from[i].sin_addr.s_addr, {}};
  }
  return n;
}

void NetApctlConfigure(const char* ip, const char* dns1, const char* dns2) {
  std::lock_guard<std::mutex> g(g_apctl.lock);
  g_apctl.Load();
  // Null is stored as an empty string, which sceNetApctlGetInfo reports as no information.
  g_apctl.ip = ip ? ip : "";
  g_apctl.dns1 = dns1 ? dns1 : "";
  g_apctl.dns2 = dns2 ? dns2 : "";
}

void NetApctlSetLinkDown(bool down) {
  std::lock_guard<std::mutex> g(g_apctl.lock);
  // Needs no Load first, since Load does not touch this flag.
  g_apctl.linkDown = down;
}

void NetResolverSetHostsFile(const char* path) {
  std::lock_guard<std::mutex> g(g_apctl.lock);
  g_apctl.Load();
  g_apctl.hosts = path ? path : "/etc/hosts";
}

int NetResolverLiveCount() {
  std::lock_guard<std::mutex> g(g_lock);
  int n = 0;
  for (bool b : g_resolverLive) n += b;
  return n;
}

}  // namespace plat

extern "C" {

int sceNetInetInit() {
  g_ready.store(true);
  return 0;
}

int sceNetInetTerm() {
  std::lock_guard<std::mutex> g(g_lock);
  // Closes every socket left open and frees its entry, so handles from before are refused even
  // after a new sceNetInetInit.
  for (int& fd : g_hostFd) {
    if (fd) close(fd - 1);
    fd = 0;
  }
  g_ready.store(false);
  return 0;
}

int sceNetInetSocket(int domain, int type, int protocol) {
  if (!g_ready.load()) return Fail(kSceNetInetErrNotReady);
  if (domain != SCE_NET_INET_AF_INET) return Fail(SCE_NET_INET_EAFNOSUPPORT);
  int hostType, hostProto = protocol;
  switch (type) {
    case SCE_NET_INET_SOCK_STREAM: hostType = SOCK_STREAM; break;
    case SCE_NET_INET_SOCK_DGRAM: hostType = SOCK_DGRAM; break;
    case SCE_NET_INET_SOCK_RAW:
      hostType = SOCK_RAW;
      // The host needs a protocol for a raw socket, so the console's 0 is replaced by ICMP.
      if (protocol == 0) hostProto = IPPROTO_ICMP;
      break;
    default: return Fail(SCE_NET_INET_ESOCKTNOSUPPORT);
  }
  // Held from the search to the store, so two threads cannot be given the same slot. The host
  // socket is opened only once a slot is found, so a full table leaves no descriptor behind.
  std::lock_guard<std::mutex> g(g_lock);
  int slot = 1;
  while (slot < SCE_NET_INET_FD_MAX && g_hostFd[slot]) ++slot;
  if (slot == SCE_NET_INET_FD_MAX) return Fail(SCE_NET_INET_EMFILE);
  int fd = socket(AF_INET, hostType | SOCK_CLOEXEC, hostProto);
  if (fd < 0) return FailHost();
  g_hostFd[slot] = fd + 1;
  return slot;
}

int sceNetInetClose(int s) {
  int fd = HostFd(s);
  if (fd < 0) return -1;
  std::lock_guard<std::mutex> g(g_lock);
  // Freed before the host's close, so the handle is gone even when close reports an error.
  g_hostFd[s] = 0;
  return close(fd) == 0 ? 0 : FailHost();
}

int sceNetInetBind(int s, const SceNetInetSockaddr* address, uint32_t length) {
  int fd = HostFd(s);
  if (fd < 0) return -1;
  sockaddr_in h;
  if (!ToHost(address, length, &h)) return Fail(SCE_NET_INET_EINVAL);
  return bind(fd, reinterpret_cast<sockaddr*>(&h), sizeof h) == 0 ? 0 : FailHost();
}

int sceNetInetGetsockname(int s, SceNetInetSockaddr* address, uint32_t* length) {
  int fd = HostFd(s);
  if (fd < 0) return -1;
  sockaddr_in h{};
  socklen_t hl = sizeof h;
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&h), &hl) != 0) return FailHost();
  // Checked here because FromHost would skip a short buffer silently and the call would look
  // successful.
  if (!address || !length || *length < sizeof(SceNetInetSockaddrIn)) return Fail(SCE_NET_INET_EINVAL);
  FromHost(h, address, length);
  return 0;
}

int sceNetInetSetsockopt(int s, int level, int option, const void* value, uint32_t length) {
  int fd = HostFd(s);
  if (fd < 0) return -1;
  if (!value || length < 4) return Fail(SCE_NET_INET_EINVAL);
  int v;
  std::memcpy(&v, value, 4);
  // Non-blocking mode is a descriptor flag on the host, not a socket option. The flags are read
  // first so that the others survive the change; any non-zero value turns the mode on.
  if (level == SCE_NET_INET_SOL_SOCKET && option == SCE_NET_INET_SO_NBIO) {
    int flags = fcntl(fd, F_GETFL);
    if (flags < 0) return FailHost();
    return fcntl(fd, F_SETFL, v ? flags | O_NONBLOCK : flags & ~O_NONBLOCK) == 0 ? 0 : FailHost();
  }
  int hl, ho;
  if (level == SCE_NET_INET_SOL_SOCKET && option == SCE_NET_INET_SO_BROADCAST) {
    hl = SOL_SOCKET, ho = SO_BROADCAST;
  } else if (level == SCE_NET_INET_IPPROTO_TCP && option == SCE_NET_INET_TCP_NODELAY) {
    hl = IPPROTO_TCP, ho = TCP_NODELAY;
  } else {
    return Fail(SCE_NET_INET_ENOPROTOOPT);
  }
  return setsockopt(fd, hl, ho, &v, sizeof v) == 0 ? 0 : FailHost();
}

int sceNetInetGetsockopt(int s, int level, int option, void* value, uint32_t* length) {
  int fd = HostFd(s);
  if (fd < 0) return -1;
  if (!value || !length || *length < 4) return Fail(SCE_NET_INET_EINVAL);
  // SO_ERROR is the one option that can be read. Reading it also clears the pending error on the
  // host, so a second read gives 0 unless a new error came.
  if (level != SCE_NET_INET_SOL_SOCKET || option != SCE_NET_INET_SO_ERROR) return Fail(SCE_NET_INET_ENOPROTOOPT);
  int e = 0;
  socklen_t l = sizeof e;
  if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &e, &l) != 0) return FailHost();
  // Zero is kept apart because the translation would turn "no error" into EOTHER.
  int v = e ? plat::NetInetErrnoFromHost(e) : 0;
  std::memcpy(value, &v, 4);
  *length = 4;
  return 0;
}

int sceNetInetConnect(int s, const SceNetInetSockaddr* address, uint32_t length) {
  int fd = HostFd(s);
  if (fd < 0) return -1;
  sockaddr_in h;
  if (!ToHost(address, length, &h)) return Fail(SCE_NET_INET_EINVAL);
  // On a non-blocking socket this usually fails with EINPROGRESS, translated to the console's 119.
  // The caller then selects for writing and reads SO_ERROR to learn the outcome.
  return connect(fd, reinterpret_cast<sockaddr*>(&h), sizeof h) == 0 ? 0 : FailHost();
}

// The console's flags argument is ignored here, as in the receive and the datagram calls. Fewer
// bytes than asked may be sent on a stream.
int sceNetInetSend(int s, const void* data, uint32_t length, int) {
  int fd = HostFd(s);
  if (fd < 0) return -1;
  ssize_t n = send(fd, data, length, MSG_NOSIGNAL);  // a broken stream reports EPIPE, never a signal
  return n >= 0 ? static_cast<int>(n) : FailHost();
}

int sceNetInetRecv(int s, void* buffer, uint32_t length, int) {
  int fd = HostFd(s);
  if (fd < 0) return -1;
  ssize_t n = recv(fd, buffer, length, 0);
  return n >= 0 ? static_cast<int>(n) : FailHost();
}

int sceNetInetSendto(int s, const void* data, uint32_t length, int, const SceNetInetSockaddr* to, uint32_t toLength) {
  int fd = HostFd(s);
  if (fd < 0) return -1;
  sockaddr_in h;
  if (!ToHost(to, toLength, &h)) return Fail(SCE_NET_INET_EINVAL);
  ssize_t n = sendto(fd, data, length, MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&h), sizeof h);
  return n >= 0 ? static_cast<int>(n) : FailHost();
}

int sceNetInetRecvfrom(int s, void* buffer, uint32_t length, int, SceNetInetSockaddr* from, uint32_t* fromLength) {
  int fd = HostFd(s);
  if (fd < 0) return -1;
  sockaddr_in h{};
  socklen_t hl = sizeof h;
  ssize_t n = recvfrom(fd, buffer, length, 0, reinterpret_cast<sockaddr*>(&h), &hl);
  if (n < 0) return FailHost();
  // A null or short `from` loses only the sender's address; the datagram is still returned.
  FromHost(h, from, fromLength);
  return static_cast<int>(n);
}

// Turns the bit sets into a poll list, waits, then rewrites the sets with what is ready. Sets
// change only after a successful wait, so after an error they still hold the caller's request.
int sceNetInetSelect(int count, SceNetInetFdSet* read, SceNetInetFdSet* write, SceNetInetFdSet* except,
                     SceNetInetTimeval* timeout) {
  if (!g_ready.load()) return Fail(kSceNetInetErrNotReady);
  if (count < 0 || count > SCE_NET_INET_FD_MAX) return Fail(SCE_NET_INET_EINVAL);
  pollfd fds[SCE_NET_INET_FD_MAX];
  int handles[SCE_NET_INET_FD_MAX];
  int n = 0;
  // Handle 40 is bit 8 of word 1. A null set contains nothing.
  auto has = [](SceNetInetFdSet* set, int h) { return set && (set->bits[h / 32] >> (h % 32) & 1u); };
  {
    // Released at the end of this block, before the wait, so other threads can open and close
    // sockets meanwhile.
    std::lock_guard<std::mutex> g(g_lock);
    for (int h = 0; h < count; ++h) {
      short ev = (has(read, h) ? POLLIN : 0) | (has(write, h) ? POLLOUT : 0);
      if (!ev && !has(except, h)) continue;
      // One unknown handle in any set fails the whole call before it waits.
      if (g_hostFd[h] == 0) return Fail(SCE_NET_INET_EBADFD);
      fds[n] = pollfd{g_hostFd[h] - 1, static_cast<short>(ev | (has(except, h) ? POLLPRI : 0)), 0};
      handles[n++] = h;
    }
  }
  // Microseconds are kept: a wait of a fraction of a millisecond neither spins nor oversleeps.
  timespec ts{};
  if (timeout) {
    // Widened to 64 bits because the product passes the 32-bit range above 2147 seconds. For
    // example, 1 s and 500000 us give 1500000 us, then 1 s and 500000000 ns; a negative total
    // becomes a plain check without waiting.
    int64_t us = int64_t(timeout->tv_sec) * 1000000 + timeout->tv_usec;
    if (us < 0) us = 0;
    ts = timespec{static_cast<time_t>(us / 1000000), static_cast<long>(us % 1000000 * 1000)};
  }
  int r = ppoll(fds, n, timeout ? &ts : nullptr, nullptr);
  if (r < 0) return FailHost();
  for (SceNetInetFdSet* set : {read, write, except}) {
    if (set) std::memset(set, 0, sizeof *set);
  }
  int ready = 0;
  for (int i = 0; i < n; ++i) {
    int h = handles[i];
    short re = fds[i].revents;
    // Counts once per set, so a handle both readable and writable adds 2. The tests on `events`
    // below also ensure that a null set is never marked, since a bit was requested only for a set
    // that was given.
    auto mark = [&](SceNetInetFdSet* set) {
      set->bits[h / 32] |= 1u << (h % 32);
      ++ready;
    };
    // An error or hang-up makes a handle readable and writable, as a select reports it.
    if ((fds[i].events & POLLIN) && (re & (POLLIN | POLLERR | POLLHUP))) mark(read);
    if ((fds[i].events & POLLOUT) && (re & (POLLOUT | POLLERR | POLLHUP))) mark(write);
    if ((fds[i].events & POLLPRI) && (re & POLLPRI)) mark(except);
  }
  return ready;
}

int sceNetInetGetErrno() { return t_errno; }

const char* sceNetInetInetNtop(int family, const void* source, char* text, uint32_t size) {
  if (family != SCE_NET_INET_AF_INET || !source || !text) return nullptr;
  return inet_ntop(AF_INET, source, text, size);
}

int sceNetInetInetAton(const char* text, uint32_t* address) {
  in_addr a;
  // inet_aton also takes short forms: "127.1" is 127.0.0.1. The resolver's own number test is
  // stricter and wants all four decimal parts. On failure *address is left alone.
  if (!text || !address || inet_aton(text, &a) == 0) return 0;
  *address = a.s_addr;
  return 1;
}

uint32_t sceNetInetInetAddr(const char* text) { return text ? inet_addr(text) : 0xFFFFFFFFu; }

int sceNetResolverCreate(int* id, void* buffer, uint32_t length) {
  // The buffer is required but not used or kept. Ids are the slot index plus 1, so the lowest free
  // one is handed out again after a delete.
  if (!id || !buffer || length == 0) return kSceNetResolverErrBadId;
  std::lock_guard<std::mutex> g(g_lock);
  for (int i = 0; i < kResolvers; ++i) {
    if (g_resolverLive[i]) continue;
    g_resolverLive[i] = true;
    *id = i + 1;
    return 0;
  }
  return kSceNetResolverErrNoSlot;
}

int sceNetResolverDelete(int id) {
  std::lock_guard<std::mutex> g(g_lock);
  if (id < 1 || id > kResolvers || !g_resolverLive[id - 1]) return kSceNetResolverErrBadId;
  g_resolverLive[id - 1] = false;
  return 0;
}

// Answers from numbers, the hosts file and "localhost"; no query leaves the machine, so the
// timeout is never reached. Names under ".invalid" never resolve.
int sceNetResolverStartNtoA(int id, const char* name, uint32_t* address, uint32_t, int) {
  {
    std::lock_guard<std::mutex> g(g_lock);
    if (id < 1 || id > kResolvers || !g_resolverLive[id - 1]) return kSceNetResolverErrBadId;
  }
  if (!name || !address || !*name) return kSceNetResolverErrNotFound;
  in_addr a;
  if (inet_pton(AF_INET, name, &a) == 1) {
    *address = a.s_addr;
    return 0;
  }
  // Tested before the hosts file, so an entry there cannot make such a name resolve.
  if (EndsWithInvalid(name)) return kSceNetResolverErrNotFound;
  std::string hosts;
  {
    std::lock_guard<std::mutex> g(g_apctl.lock);
    g_apctl.Load();
    // Copied so that the file is read without holding the settings lock.
    hosts = g_apctl.hosts;
  }
  if (FromHostsFile(hosts, name, address)) return 0;
  // Comes after the hosts file, so an entry for "localhost" there takes precedence over the
  // built-in 127.0.0.1.
  if (strcasecmp(name, "localhost") == 0) {
    *address = htonl(INADDR_LOOPBACK);
    return 0;
  }
  return kSceNetResolverErrNotFound;
}

int sceNetApctlGetInfo(int item, void* info) {
  if (!info) return kSceNetApctlErrNoInfo;
  std::lock_guard<std::mutex> g(g_apctl.lock);
  g_apctl.Load();
  if (g_apctl.linkDown) return kSceNetApctlErrNoInfo;
  const std::string* text = nullptr;
  switch (item) {
    case SCE_NET_APCTL_INFO_IP_ADDRESS: text = &g_apctl.ip; break;
    case SCE_NET_APCTL_INFO_PRIMARY_DNS: text = &g_apctl.dns1; break;
    case SCE_NET_APCTL_INFO_SECONDARY_DNS: text = &g_apctl.dns2; break;
    default: return kSceNetApctlErrNoInfo;
  }
  if (text->empty()) return kSceNetApctlErrNoInfo;
  // `info` must have room for 128 bytes whatever the text's length. Clearing all of them and
  // copying at most 127 keeps the result zero-terminated even when a long setting is cut.
  std::memset(info, 0, 128);
  std::strncpy(static_cast<char*>(info), text->c_str(), 127);
  return 0;
}

}  // extern "C"
