// The console's ad hoc networking on the host: PDP datagrams between 6-byte station addresses,
// carried as UDP on loopback through a relay that delivers to (address, port) and fans out
// broadcasts. The relay runs in-process; it can lose, delay and reorder datagrams, and single
// calls can be made to fail, for tests.
#pragma once
#include <cstdint>

extern "C" {

struct SceNetAdhocPdpStat {
  SceNetAdhocPdpStat* next;
  int32_t id;
  uint8_t mac[6];
  uint16_t port;
  uint32_t bytesWaiting;
};
static_assert(sizeof(void*) != 4 || sizeof(SceNetAdhocPdpStat) == 20);  // the console's 32-bit layout

// The station's own address: DPX_ADHOC_MAC ("02:00:00:00:00:01" when unset), or the override below.
int sceNetGetLocalEtherAddr(uint8_t* mac);
// Six two-digit lower-case hexadecimal groups separated by ':' (18 bytes with the zero).
void sceNetEtherNtostr(const uint8_t* mac, char* text);

int sceNetAdhocInit();   // starts the relay
int sceNetAdhocTerm();   // stops it and deletes every PDP
// Returns a PDP id > 0; port 0 picks a free port of that station.
int sceNetAdhocPdpCreate(const uint8_t* mac, uint16_t port, uint32_t bufferSize, int flag);
int sceNetAdhocPdpDelete(int id, int flag);
// 0 when handed to the relay; kSceNetAdhocErrWouldBlock when it cannot take it now.
int sceNetAdhocPdpSend(int id, const uint8_t* destMac, uint16_t port, const void* data, uint32_t length,
                       uint32_t timeoutUs, int nonBlock);
// 0 with *length = the bytes received (cut to the buffer), or kSceNetAdhocErrWouldBlock.
int sceNetAdhocPdpRecv(int id, uint8_t* sourceMac, uint16_t* port, void* buffer, int* length, uint32_t timeoutUs,
                       int nonBlock);
// With a null list: *size = the bytes the list needs. Otherwise fills up to *size bytes.
int sceNetAdhocGetPdpStat(int* size, SceNetAdhocPdpStat* list);

}  // extern "C"

constexpr int kSceNetAdhocErrWouldBlock = static_cast<int>(0x80410709u);
constexpr int kSceNetAdhocErrBadArgument = static_cast<int>(0x80410702u);
constexpr int kSceNetAdhocErrBadId = static_cast<int>(0x80410704u);
constexpr int kSceNetAdhocErrPortInUse = static_cast<int>(0x80410708u);
constexpr int kSceNetAdhocErrNotReady = static_cast<int>(0x80410712u);
constexpr int kSceNetAdhocErrNoMac = static_cast<int>(0x80410180u);

namespace plat {

// The station address of this process (null: back to the setting).
void AdhocSetLocalMac(const uint8_t* mac);
// A test that plays several stations in one process names the station of the calling thread.
void AdhocSetThreadMac(const uint8_t* mac);
// While set, sceNetGetLocalEtherAddr fails.
void AdhocSetMacUnavailable(bool unavailable);

struct AdhocFaults {
  uint32_t lossPercent;     // datagrams the relay drops
  uint32_t delayMs;         // every datagram waits this long in the relay
  uint32_t jitterMs;        // plus up to this much more, so datagrams overtake one another
  uint32_t seed;            // the relay's random draws start here: a run repeats exactly
};
void AdhocSetFaults(const AdhocFaults& faults);
// The next `count` PdpSend (or PdpRecv) calls on PDPs of `port` (0: any) answer `error` and do
// nothing else.
void AdhocFailSends(int count, int error, uint16_t port = 0);
void AdhocFailRecvs(int count, int error, uint16_t port = 0);
// While held, every PdpSend waits inside the call until released (tests: a sender caught in the
// middle of a send). AdhocHeldSends counts the calls waiting now.
void AdhocHoldSends(bool hold);
int AdhocHeldSends();
// A wakeable wait for a thread that polls its PDPs. Every datagram the relay hands to a PDP, and
// every AdhocSignalEvent, counts one event. The wait ends after `timeoutUs`, or at once when an
// event came after the one *seen (the caller's own mark, updated here), so no event between a
// poll and the next wait is lost and waiters do not take events from one another. True when it
// ended on an event.
bool AdhocWaitEvent(uint32_t* seen, uint32_t timeoutUs);
void AdhocSignalEvent();
// Datagrams the relay has delivered and dropped since the layer started.
uint32_t AdhocDelivered();
uint32_t AdhocDropped();

}  // namespace plat
