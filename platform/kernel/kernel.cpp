// Minimal first cut: the time calls work, everything else refuses until the full kernel lands.
#include "platform/kernel/kernel.h"

#include <chrono>

namespace {
// Answers the kernel calls with fixed results and keeps no objects, so the start time of the clock
// is its only state. Creation calls fail with kNotYet, and calls on a mutex, event flag,
// semaphore, mailbox or pool report an unknown id, which fits because no creation hands one out.
// Delays and a few host controls report success without acting. Output parameters and timeouts are
// left unwritten, so a caller must check the result before reading them.
const int32_t kNotYet = KERNEL_ERROR_ILLEGAL_CONTEXT;
// A steady clock is not moved by changes to the host's wall clock, so differences from this point
// do not go negative.
const auto g_start = std::chrono::steady_clock::now();
}  // namespace

extern "C" {
// The entry function is never called. The error is negative, so a caller that tests for a positive
// id sees the failure.
int32_t sceKernelCreateThread(const char*, KernelThreadEntry, int32_t, int32_t, uint32_t, void*) { return kNotYet; }
int32_t sceKernelStartThread(int32_t, uint32_t, const void*) { return kNotYet; }
// Returns to its caller, so code after the call keeps running.
int32_t sceKernelExitThread(int32_t) { return kNotYet; }
int32_t sceKernelExitDeleteThread(int32_t) { return kNotYet; }
int32_t sceKernelDeleteThread(int32_t) { return kNotYet; }
int32_t sceKernelTerminateThread(int32_t) { return kNotYet; }
int32_t sceKernelTerminateDeleteThread(int32_t) { return kNotYet; }
// Each host thread gets the same id, so it cannot tell two threads apart.
int32_t sceKernelGetThreadId(void) { return 1; }
int32_t sceKernelChangeThreadPriority(int32_t, int32_t) { return kNotYet; }
int32_t sceKernelWaitThreadEnd(int32_t, uint32_t*) { return kNotYet; }
int32_t sceKernelWaitThreadEndCB(int32_t, uint32_t*) { return kNotYet; }
int32_t sceKernelGetThreadExitStatus(int32_t) { return kNotYet; }
// Returns at once without sleeping, so a loop that polls between delays runs at full speed.
int32_t sceKernelDelayThread(uint32_t) { return 0; }
int32_t sceKernelDelayThreadCB(uint32_t) { return 0; }
int32_t sceKernelCreateCallback(const char*, KernelCallbackFunction, void*) { return kNotYet; }
int32_t sceKernelDeleteCallback(int32_t) { return kNotYet; }
int32_t sceKernelNotifyCallback(int32_t, int32_t) { return kNotYet; }
// 0 says that no callback ran; none can be created here.
int32_t sceKernelCheckCallback(void) { return 0; }
int32_t sceKernelCreateMutex(const char*, uint32_t, int32_t, void*) { return kNotYet; }
int32_t sceKernelDeleteMutex(int32_t) { return KERNEL_ERROR_UNKNOWN_MUTEXID; }
int32_t sceKernelLockMutex(int32_t, int32_t, uint32_t*) { return KERNEL_ERROR_UNKNOWN_MUTEXID; }
int32_t sceKernelLockMutexCB(int32_t, int32_t, uint32_t*) { return KERNEL_ERROR_UNKNOWN_MUTEXID; }
int32_t sceKernelTryLockMutex(int32_t, int32_t) { return KERNEL_ERROR_UNKNOWN_MUTEXID; }
int32_t sceKernelUnlockMutex(int32_t, int32_t) { return KERNEL_ERROR_UNKNOWN_MUTEXID; }
int32_t sceKernelCreateEventFlag(const char*, uint32_t, uint32_t, void*) { return kNotYet; }
int32_t sceKernelDeleteEventFlag(int32_t) { return KERNEL_ERROR_UNKNOWN_EVFID; }
int32_t sceKernelSetEventFlag(int32_t, uint32_t) { return KERNEL_ERROR_UNKNOWN_EVFID; }
int32_t sceKernelClearEventFlag(int32_t, uint32_t) { return KERNEL_ERROR_UNKNOWN_EVFID; }
// Does not block, whatever the timeout.
int32_t sceKernelWaitEventFlag(int32_t, uint32_t, uint32_t, uint32_t*, uint32_t*) { return KERNEL_ERROR_UNKNOWN_EVFID; }
int32_t sceKernelWaitEventFlagCB(int32_t, uint32_t, uint32_t, uint32_t*, uint32_t*) { return KERNEL_ERROR_UNKNOWN_EVFID; }
int32_t sceKernelPollEventFlag(int32_t, uint32_t, uint32_t, uint32_t*) { return KERNEL_ERROR_UNKNOWN_EVFID; }
int32_t sceKernelCreateSema(const char*, uint32_t, int32_t, int32_t, void*) { return kNotYet; }
int32_t sceKernelDeleteSema(int32_t) { return KERNEL_ERROR_UNKNOWN_SEMID; }
int32_t sceKernelSignalSema(int32_t, int32_t) { return KERNEL_ERROR_UNKNOWN_SEMID; }
int32_t sceKernelWaitSema(int32_t, int32_t, uint32_t*) { return KERNEL_ERROR_UNKNOWN_SEMID; }
int32_t sceKernelWaitSemaCB(int32_t, int32_t, uint32_t*) { return KERNEL_ERROR_UNKNOWN_SEMID; }
int32_t sceKernelPollSema(int32_t, int32_t) { return KERNEL_ERROR_UNKNOWN_SEMID; }
int32_t sceKernelCreateMbx(const char*, uint32_t, void*) { return kNotYet; }
int32_t sceKernelDeleteMbx(int32_t) { return KERNEL_ERROR_UNKNOWN_MBXID; }
int32_t sceKernelSendMbx(int32_t, void*) { return KERNEL_ERROR_UNKNOWN_MBXID; }
int32_t sceKernelReceiveMbx(int32_t, void**, uint32_t*) { return KERNEL_ERROR_UNKNOWN_MBXID; }
int32_t sceKernelReceiveMbxCB(int32_t, void**, uint32_t*) { return KERNEL_ERROR_UNKNOWN_MBXID; }
int32_t sceKernelPollMbx(int32_t, void**) { return KERNEL_ERROR_UNKNOWN_MBXID; }
int32_t sceKernelCreateFpl(const char*, int32_t, uint32_t, uint32_t, uint32_t, void*) { return kNotYet; }
int32_t sceKernelDeleteFpl(int32_t) { return KERNEL_ERROR_UNKNOWN_FPLID; }
int32_t sceKernelAllocateFpl(int32_t, void**, uint32_t*) { return KERNEL_ERROR_UNKNOWN_FPLID; }
int32_t sceKernelAllocateFplCB(int32_t, void**, uint32_t*) { return KERNEL_ERROR_UNKNOWN_FPLID; }
int32_t sceKernelTryAllocateFpl(int32_t, void**) { return KERNEL_ERROR_UNKNOWN_FPLID; }
int32_t sceKernelFreeFpl(int32_t, void*) { return KERNEL_ERROR_UNKNOWN_FPLID; }
// Cuts to whole microseconds: 1500 ns after the start reads as 1.
int64_t sceKernelGetSystemTimeWide(void) {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - g_start).count();
}
// Keeps the low 32 bits, so it wraps after 4294967296 microseconds, about 71.6 minutes. Unsigned
// subtraction still gives short spans across the wrap: from 4294967290 to 5 is 11.
uint32_t sceKernelGetSystemTimeLow(void) { return static_cast<uint32_t>(sceKernelGetSystemTimeWide()); }
}

namespace plat {
// The request is ignored: KernelVirtualClock stays false, and advancing or setting the virtual
// clock does not change the time read.
void KernelUseVirtualClock(bool) {}
bool KernelVirtualClock() { return false; }
void KernelAdvanceVirtualClock(uint64_t) {}
void KernelSetVirtualClock(uint64_t) {}
// Counts nothing and calls no listener, so KernelVblankCount stays 0.
void KernelNotifyVblank() {}
uint64_t KernelVblankCount() { return 0; }
// True tells the caller that the list is not full, but the function is not kept and will not be
// called.
bool KernelAddVblankListener(VblankListener) { return true; }
void KernelRemoveVblankListener(VblankListener) {}
// Holds for id 1 from sceKernelGetThreadId too; the record is not filled in.
int32_t KernelGetThreadInfo(int32_t, KernelThreadInfo*) { return KERNEL_ERROR_UNKNOWN_THID; }
// Finished at once, the answer the header gives for an id that was never a thread.
int32_t KernelWaitThreadFinished(int32_t, uint64_t) { return 0; }
int KernelObjectCount() { return 0; }
}  // namespace plat
