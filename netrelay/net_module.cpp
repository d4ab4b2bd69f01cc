// The module's entry and exit, its heap, and the table through which a loader finds the exports.
#include "netrelay/net_pool.h"
#include "netrelay/netrelay.h"
#include "platform/heap/heap.h"

#define NETRELAY_EXPORT extern "C" __attribute__((visibility("default"), used))

namespace {

constexpr uint32_t kHeapBytes = 102400;
int g_heap = 0;

void* netrelayHeapAlloc(uint32_t size) { return sceHeapAllocHeapMemory(g_heap, size); }
void netrelayHeapFree(void* p) { sceHeapFreeHeapMemory(g_heap, p); }

// Read by nobody; it marks the build.
__attribute__((used)) const char kReleaseVersion[] = "ReleaseVersion 3.01.200703150920";

void* const kFunctions[28] = {
    reinterpret_cast<void*>(netrelaySendTo),         reinterpret_cast<void*>(netrelayCheckLink),
    reinterpret_cast<void*>(netrelayInit),           reinterpret_cast<void*>(netrelayAddrToString),
    reinterpret_cast<void*>(netrelayPollConnect),    reinterpret_cast<void*>(netrelayGetRecvPending),
    reinterpret_cast<void*>(netrelayAddrToNative),   reinterpret_cast<void*>(netrelayGetBroadcastAddr),
    reinterpret_cast<void*>(netrelayRecvPing),       reinterpret_cast<void*>(netrelayGetPoolUsed),
    reinterpret_cast<void*>(netrelayGetDnsServers),  reinterpret_cast<void*>(netrelayAddrFromNative),
    reinterpret_cast<void*>(netrelayRecvFrom),       reinterpret_cast<void*>(netrelaySendPing),
    reinterpret_cast<void*>(netrelaySend),           reinterpret_cast<void*>(netrelaySendToV),
    reinterpret_cast<void*>(netrelayOpenDatagram),   reinterpret_cast<void*>(netrelaySendV),
    reinterpret_cast<void*>(netrelayReserved),       reinterpret_cast<void*>(netrelayClose),
    reinterpret_cast<void*>(netrelayRecv),           reinterpret_cast<void*>(netrelayGetLocalAddr),
    reinterpret_cast<void*>(netrelayOpenPing),       reinterpret_cast<void*>(netrelayTerm),
    reinterpret_cast<void*>(netrelayConnect),        reinterpret_cast<void*>(netrelayResolveHost),
    reinterpret_cast<void*>(netrelayGetPoolPeak),    reinterpret_cast<void*>(netrelayCloseAll),
};

namespace nid = netrelay_nid;
const uint32_t kNids[28] = {
    nid::kSendTo,       nid::kCheckLink,      nid::kInit,           nid::kAddrToString, nid::kPollConnect,
    nid::kGetRecvPending, nid::kAddrToNative, nid::kGetBroadcastAddr, nid::kRecvPing,   nid::kGetPoolUsed,
    nid::kGetDnsServers, nid::kAddrFromNative, nid::kRecvFrom,      nid::kSendPing,     nid::kSend,
    nid::kSendToV,      nid::kOpenDatagram,   nid::kSendV,          nid::kReserved,     nid::kClose,
    nid::kRecv,         nid::kGetLocalAddr,   nid::kOpenPing,       nid::kTerm,         nid::kConnect,
    nid::kResolveHost,  nid::kGetPoolPeak,    nid::kCloseAll,
};

const NetrelayLibraryEntry kLibrary = {"netrelay", 0x0009, 28, kNids, kFunctions};

}  // namespace

NETRELAY_EXPORT const NetrelayModuleInfo module_info = {0x0006, {3, 1}, "netrelay", &kLibrary, 1};

NETRELAY_EXPORT int module_start(uint32_t, void*) {
  // Static constructors have run by now: the host's loader runs them before this entry.
  int heap = sceHeapCreateHeap("netrelayHeap", kHeapBytes, 0, nullptr);
  if (heap > 0) {
    g_heap = heap;
    netrelaySetAllocHooks(netrelayHeapAlloc, netrelayHeapFree);
  }
  return 0;
}

NETRELAY_EXPORT int module_stop(uint32_t, void*) {
  // A caller that stops the module without terminating the library would leave the update thread
  // running in code that is about to be unloaded: terminate first (nothing happens when idle).
  netrelayTerm();
  if (g_heap > 0) {
    netrelaySetAllocHooks(nullptr, nullptr);
    sceHeapDeleteHeap(g_heap);
    g_heap = 0;
  }
  return 0;
}
