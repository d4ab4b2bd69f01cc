// Address and name services of the infrastructure build: text forms, the access point's
// addresses and DNS servers, and host name resolution. None takes the library lock.
#include <cstring>
#include <initializer_list>

#include "netrelay/inet/net_inet.h"
#include "platform/net/inet.h"

namespace {

constexpr uint32_t kResolveTimeoutUs = 5000000;
constexpr int kResolveRetries = 5;

void Store(NetAddr* a, uint32_t ip) {
  std::memset(a, 0, sizeof *a);
  std::memcpy(a->bytes, &ip, 4);
}

}  // namespace

extern "C" {

// The buffer must hold 18 bytes. The same pointer comes back in every case, null included, and a
// failed conversion leaves an empty string.
char* netrelayAddrToString(char* buffer, const NetAddr* address) {
  if (!buffer || !address) return buffer;
  if (!sceNetInetInetNtop(SCE_NET_INET_AF_INET, address->bytes, buffer, 18)) buffer[0] = 0;
  return buffer;
}

int32_t netrelayAddrToNative(void* native, const NetAddr* address) {
  if (!native || !address) return kNetErrArgument;
  char* text = static_cast<char*>(native);
  if (!sceNetInetInetNtop(SCE_NET_INET_AF_INET, address->bytes, text, 16)) text[0] = 0;
  return kNetOk;
}

int32_t netrelayAddrFromNative(NetAddr* address, const void* native) {
  if (!address || !native) return kNetErrArgument;
  Store(address, sceNetInetInetAddr(static_cast<const char*>(native)));
  return kNetOk;
}

int32_t netrelayGetDnsServers(NetAddr* servers, uint32_t capacity, uint32_t* count) {
  if (!servers || !count) return kNetErrArgument;
  std::memset(servers, 0, capacity * sizeof(NetAddr));
  *count = 0;
  // Servers are packed from the front: with the primary missing or unparsable, the secondary lands
  // in slot 0. Finding none still answers kNetOk, with a count of 0.
  for (int item : {SCE_NET_APCTL_INFO_PRIMARY_DNS, SCE_NET_APCTL_INFO_SECONDARY_DNS}) {
    if (*count >= capacity) break;
    char text[128];
    uint32_t ip;
    if (sceNetApctlGetInfo(item, text) != 0) continue;
    text[127] = 0;
    if (!sceNetInetInetAton(text, &ip)) continue;
    std::memcpy(servers[*count].bytes, &ip, 4);
    ++*count;
  }
  return kNetOk;
}

int32_t netrelayResolveHost(const char* name, NetAddr* address) {
  if (!name || !address) return kNetErrArgument;
  char work[1024];
  int id = 0;
  if (sceNetResolverCreate(&id, work, sizeof work) < 0) return kNetErrResolver;
  uint32_t ip = 0;
  int r = sceNetResolverStartNtoA(id, name, &ip, kResolveTimeoutUs, kResolveRetries);
  // The resolver was given the buffer on this stack, so it is deleted before either return. A
  // failed lookup leaves the caller's address untouched.
  sceNetResolverDelete(id);
  if (r < 0) return kNetErrResolver;
  Store(address, ip);
  return kNetOk;
}

int32_t netrelayGetLocalAddr(NetAddr* address) {
  if (!address) return kNetErrArgument;
  char text[128];
  if (sceNetApctlGetInfo(SCE_NET_APCTL_INFO_IP_ADDRESS, text) != 0) return kNetErrResolver;
  text[127] = 0;
  Store(address, sceNetInetInetAddr(text));
  return kNetOk;
}

int32_t netrelayGetBroadcastAddr(NetAddr* address) {
  if (!address) return kNetErrArgument;
  Store(address, 0xFFFFFFFFu);
  return kNetOk;
}

// Answers 0 when the access point has an address and 1 when it has none.
int32_t netrelayCheckLink() {
  char text[128];
  return sceNetApctlGetInfo(SCE_NET_APCTL_INFO_IP_ADDRESS, text) != 0 ? 1 : 0;
}

}  // extern "C"
