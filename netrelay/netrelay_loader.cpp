/*
 * Opens a module with dlopen, checks its information record and fills the caller's NetrelayApi by
 * looking up each NID in the module's export table. module_start runs last, once every pointer is
 * bound. Unloading runs module_stop, closes the handle and clears the struct, so pointers copied
 * out of it must not be called afterwards.
 */
#include "netrelay/netrelay_loader.h"

#include <dlfcn.h>

#include <cstdio>

void* NetrelayFind(const NetrelayApi& api, uint32_t nid) {
  if (!api.info || !api.info->exports) return nullptr;
  const NetrelayLibraryEntry& lib = *api.info->exports;
  for (uint32_t i = 0; i < lib.functionCount; ++i) {
    // nids and functions are parallel arrays: the index of the matching NID is the index of its
    // address.
    if (lib.nids[i] == nid) return lib.functions[i];
  }
  return nullptr;
}

bool NetrelayLoad(const char* path, NetrelayApi* api, std::string* error) {
  *api = NetrelayApi{};
  // RTLD_NOW makes an unresolved function symbol fail here instead of at its first call.
  api->handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (!api->handle) {
    *error = dlerror();
    return false;
  }
  api->info = static_cast<const NetrelayModuleInfo*>(dlsym(api->handle, "module_info"));
  api->moduleStart = reinterpret_cast<int (*)(uint32_t, void*)>(dlsym(api->handle, "module_start"));
  api->moduleStop = reinterpret_cast<int (*)(uint32_t, void*)>(dlsym(api->handle, "module_stop"));
  // 28 is the number of bind calls below; a new export changes both.
  if (!api->info || !api->moduleStart || !api->moduleStop || api->info->exports->functionCount != 28) {
    *error = "module entries or information record missing";
    return false;
  }
  bool ok = true;
  // A miss does not stop the binding, so *error ends up naming the last missing NID.
  auto bind = [&](auto& fn, uint32_t nid) {
    fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(NetrelayFind(*api, nid));
    if (!fn) {
      char text[64];
      std::snprintf(text, sizeof text, "NID 0x%08X missing", nid);
      *error = text;
      ok = false;
    }
  };
  namespace n = netrelay_nid;
  bind(api->SendTo, n::kSendTo);
  bind(api->CheckLink, n::kCheckLink);
  bind(api->Init, n::kInit);
  bind(api->AddrToString, n::kAddrToString);
  bind(api->PollConnect, n::kPollConnect);
  bind(api->GetRecvPending, n::kGetRecvPending);
  bind(api->AddrToNative, n::kAddrToNative);
  bind(api->GetBroadcastAddr, n::kGetBroadcastAddr);
  bind(api->RecvPing, n::kRecvPing);
  bind(api->GetPoolUsed, n::kGetPoolUsed);
  bind(api->GetDnsServers, n::kGetDnsServers);
  bind(api->AddrFromNative, n::kAddrFromNative);
  bind(api->RecvFrom, n::kRecvFrom);
  bind(api->SendPing, n::kSendPing);
  bind(api->Send, n::kSend);
  bind(api->SendToV, n::kSendToV);
  bind(api->OpenDatagram, n::kOpenDatagram);
  bind(api->SendV, n::kSendV);
  bind(api->Reserved, n::kReserved);
  bind(api->Close, n::kClose);
  bind(api->Recv, n::kRecv);
  bind(api->GetLocalAddr, n::kGetLocalAddr);
  bind(api->OpenPing, n::kOpenPing);
  bind(api->Term, n::kTerm);
  bind(api->Connect, n::kConnect);
  bind(api->ResolveHost, n::kResolveHost);
  bind(api->GetPoolPeak, n::kGetPoolPeak);
  bind(api->CloseAll, n::kCloseAll);
  if (!ok) return false;
  api->moduleStart(0, nullptr);
  return true;
}

void NetrelayUnload(NetrelayApi* api) {
  // module_stop is code inside the module, so it has to run before dlclose.
  if (api->moduleStop) api->moduleStop(0, nullptr);
  if (api->handle) dlclose(api->handle);
  *api = NetrelayApi{};
}
