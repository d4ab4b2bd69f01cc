// The socket layer's error numbers as the library's result codes.
#include "netrelay/inet/net_inet.h"
#include "platform/net/inet.h"

// Turns one socket-layer error number into the library's 53xxx result code; it keeps no state, and
// netrelayMapErrno feeds it the layer's current errno. The codes don't follow the order of the
// errno values, so each pair stands on its own.
int32_t netrelayMapErrnoValue(int e) {
  switch (e) {
    case SCE_NET_INET_EINTR:
    // An interrupted call gets the same code as one that would block, so callers cannot tell them
    // apart and simply try again on a later pass.
    case SCE_NET_INET_EAGAIN: return 53006;
    case SCE_NET_INET_EINVAL: return 53045;
    case SCE_NET_INET_ENFILE: return 53043;
    case SCE_NET_INET_EMFILE: return 53044;
    case SCE_NET_INET_EPIPE: return 53046;
    case SCE_NET_INET_EREMOTE: return 53042;
    case SCE_NET_INET_EBADFD: return 53047;
    case SCE_NET_INET_ENOTEMPTY: return 53037;
    case SCE_NET_INET_ENAMETOOLONG: return 53034;
    case SCE_NET_INET_ELOOP: return 53033;
    case SCE_NET_INET_EOPNOTSUPP: return 53016;
    case SCE_NET_INET_EPFNOSUPPORT: return 53017;
    case SCE_NET_INET_ECONNRESET: return 53025;
    case SCE_NET_INET_ENOBUFS: return 53026;
    case SCE_NET_INET_EAFNOSUPPORT: return 53018;
    case SCE_NET_INET_EPROTOTYPE: return 53012;
    case SCE_NET_INET_ENOTSOCK: return 53009;
    case SCE_NET_INET_ENOPROTOOPT: return 53013;
    case SCE_NET_INET_ESHUTDOWN: return 53029;
    case SCE_NET_INET_ECONNREFUSED: return 53032;
    case SCE_NET_INET_EADDRINUSE: return 53019;
    case SCE_NET_INET_ECONNABORTED: return 53024;
    case SCE_NET_INET_ENETUNREACH: return 53022;
    case SCE_NET_INET_ENETDOWN: return 53021;
    case SCE_NET_INET_ETIMEDOUT: return 53031;
    case SCE_NET_INET_EHOSTDOWN: return 53035;
    case SCE_NET_INET_EHOSTUNREACH: return 53036;
    case SCE_NET_INET_EINPROGRESS: return 53007;
    case SCE_NET_INET_EALREADY: return 53008;
    case SCE_NET_INET_EDESTADDRREQ: return 53010;
    case SCE_NET_INET_EMSGSIZE: return 53011;
    case SCE_NET_INET_EPROTONOSUPPORT: return 53014;
    case SCE_NET_INET_ESOCKTNOSUPPORT: return 53015;
    case SCE_NET_INET_EADDRNOTAVAIL: return 53020;
    case SCE_NET_INET_ENETRESET: return 53023;
    case SCE_NET_INET_EISCONN: return 53027;
    case SCE_NET_INET_ENOTCONN: return 53028;
    case SCE_NET_INET_ETOOMANYREFS: return 53030;
    case SCE_NET_INET_EUSERS: return 53039;
    case SCE_NET_INET_EDQUOT: return 53040;
    case SCE_NET_INET_ESTALE: return 53041;
    // This one is the layer's own not-ready status rather than an errno name, but it arrives by
    // the same route.
    case kSceNetInetErrNotReady: return 53048;
    // Unlisted numbers, 0 included, still come out as an error, so a failed call is never reported
    // as success.
    default: return 53003;
  }
}
