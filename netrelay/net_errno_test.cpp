// test-labels: netrelay
// Host socket errors reach the caller through two tables: the socket layer's translation to the
// console's numbers, and the library's mapping of those to result codes.
#include <gtest/gtest.h>

#include <cerrno>

#include "netrelay/inet/net_inet.h"
#include "platform/net/inet.h"

TEST(NetErrno, HostErrorsBecomeTheirResultCodes) {
  struct Case {
    int host, console;
    int32_t code;
  } cases[] = {
      {EINTR, 4, 53006},           {EAGAIN, 11, 53006},         {EINVAL, 22, 53045},
      {ENFILE, 23, 53043},         {EMFILE, 24, 53044},         {EPIPE, 32, 53046},
      {EREMOTE, 66, 53042},        {EBADFD, 81, 53047},         {ENOTEMPTY, 90, 53037},
      {ENAMETOOLONG, 91, 53034},   {ELOOP, 92, 53033},          {EOPNOTSUPP, 95, 53016},
      {EPFNOSUPPORT, 96, 53017},   {ECONNRESET, 104, 53025},    {ENOBUFS, 105, 53026},
      {EAFNOSUPPORT, 106, 53018},  {EPROTOTYPE, 107, 53012},    {ENOTSOCK, 108, 53009},
      {ENOPROTOOPT, 109, 53013},   {ESHUTDOWN, 110, 53029},     {ECONNREFUSED, 111, 53032},
      {EADDRINUSE, 112, 53019},    {ECONNABORTED, 113, 53024},  {ENETUNREACH, 114, 53022},
      {ENETDOWN, 115, 53021},      {ETIMEDOUT, 116, 53031},     {EHOSTDOWN, 117, 53035},
      {EHOSTUNREACH, 118, 53036},  {EINPROGRESS, 119, 53007},   {EALREADY, 120, 53008},
      {EDESTADDRREQ, 121, 53010},  {EMSGSIZE, 122, 53011},      {EPROTONOSUPPORT, 123, 53014},
      {ESOCKTNOSUPPORT, 124, 53015}, {EADDRNOTAVAIL, 125, 53020}, {ENETRESET, 126, 53023},
      {EISCONN, 127, 53027},       {ENOTCONN, 128, 53028},      {ETOOMANYREFS, 129, 53030},
      {EUSERS, 131, 53039},        {EDQUOT, 132, 53040},        {ESTALE, 133, 53041},
      // Without a name in the table: the shared low numbers pass, the rest become 130.
      {EPERM, 1, 53003},           {EBADF, 9, 53003},           {ENOMEDIUM, 130, 53003},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(plat::NetInetErrnoFromHost(c.host), c.console) << c.host;
    EXPECT_EQ(netrelayMapErrnoValue(c.console), c.code) << c.console;
  }
  EXPECT_EQ(netrelayMapErrnoValue(kSceNetInetErrNotReady), 53048);
  EXPECT_EQ(netrelayMapErrnoValue(999), 53003);
}
