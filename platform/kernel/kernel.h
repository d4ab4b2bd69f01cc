// The host's stand-in for the console kernel's thread manager: threads, delays, callbacks,
// mutexes, event flags, semaphores, mailboxes, fixed-size memory pools and the system time.
//
// Every object is named by a positive id (one id space for all kinds); calls return 0 or an id
// on success and one of the negative KERNEL_ERROR_ codes below on failure, as the console does.
// Timeouts are pointers to a count of microseconds (null: wait without limit); when a wait ends
// the count is overwritten with the time that was left (0 after a timeout).
//
// Host differences:
//  - threads are host threads: priorities are recorded and reported, not used for scheduling,
//    and waiters are served first come, first served, not in priority order (said once, at the
//    first thread creation); an unlock passes a mutex straight to its first waiter;
//  - at most 16384 objects of each kind exist at once (creation then gives
//    KERNEL_ERROR_NO_MEMORY);
//  - a thread cannot be terminated from outside (sceKernelTerminateThread refuses, said once);
//  - delays and timeouts always pass in real time; only what the clock reads is virtual.
#pragma once
#include <cstdint>

// ---- Error codes -------------------------------------------------------------------------------
constexpr int32_t KERNEL_ERROR_ILLEGAL_CONTEXT = int32_t(0x80020064u);
constexpr int32_t KERNEL_ERROR_ILLEGAL_ADDR = int32_t(0x800200D3u);
constexpr int32_t KERNEL_ERROR_NO_MEMORY = int32_t(0x80020190u);
constexpr int32_t KERNEL_ERROR_ILLEGAL_ATTR = int32_t(0x80020191u);
constexpr int32_t KERNEL_ERROR_ILLEGAL_ENTRY = int32_t(0x80020192u);
constexpr int32_t KERNEL_ERROR_ILLEGAL_PRIORITY = int32_t(0x80020193u);
constexpr int32_t KERNEL_ERROR_ILLEGAL_STACK_SIZE = int32_t(0x80020194u);
constexpr int32_t KERNEL_ERROR_ILLEGAL_MODE = int32_t(0x80020195u);
constexpr int32_t KERNEL_ERROR_ILLEGAL_THID = int32_t(0x80020197u);
constexpr int32_t KERNEL_ERROR_UNKNOWN_THID = int32_t(0x80020198u);
constexpr int32_t KERNEL_ERROR_UNKNOWN_SEMID = int32_t(0x80020199u);
constexpr int32_t KERNEL_ERROR_UNKNOWN_EVFID = int32_t(0x8002019Au);
constexpr int32_t KERNEL_ERROR_UNKNOWN_MBXID = int32_t(0x8002019Bu);
constexpr int32_t KERNEL_ERROR_UNKNOWN_FPLID = int32_t(0x8002019Du);
constexpr int32_t KERNEL_ERROR_UNKNOWN_CBID = int32_t(0x800201A1u);
constexpr int32_t KERNEL_ERROR_DORMANT = int32_t(0x800201A2u);
constexpr int32_t KERNEL_ERROR_NOT_DORMANT = int32_t(0x800201A4u);
constexpr int32_t KERNEL_ERROR_WAIT_TIMEOUT = int32_t(0x800201A8u);
constexpr int32_t KERNEL_ERROR_SEMA_ZERO = int32_t(0x800201ADu);
constexpr int32_t KERNEL_ERROR_SEMA_OVF = int32_t(0x800201AEu);
constexpr int32_t KERNEL_ERROR_EVF_COND = int32_t(0x800201AFu);
constexpr int32_t KERNEL_ERROR_EVF_MULTI = int32_t(0x800201B0u);
constexpr int32_t KERNEL_ERROR_EVF_ILPAT = int32_t(0x800201B1u);
constexpr int32_t KERNEL_ERROR_MBOX_NOMSG = int32_t(0x800201B2u);
constexpr int32_t KERNEL_ERROR_WAIT_DELETE = int32_t(0x800201B5u);
constexpr int32_t KERNEL_ERROR_ILLEGAL_MEMBLOCK = int32_t(0x800201B6u);
constexpr int32_t KERNEL_ERROR_ILLEGAL_MEMSIZE = int32_t(0x800201B7u);
constexpr int32_t KERNEL_ERROR_ILLEGAL_COUNT = int32_t(0x800201BDu);
constexpr int32_t KERNEL_ERROR_UNKNOWN_MUTEXID = int32_t(0x800201C3u);
constexpr int32_t KERNEL_ERROR_MUTEX_LOCKED = int32_t(0x800201C4u);
constexpr int32_t KERNEL_ERROR_MUTEX_UNLOCKED = int32_t(0x800201C5u);
constexpr int32_t KERNEL_ERROR_MUTEX_LOCK_OVF = int32_t(0x800201C6u);
constexpr int32_t KERNEL_ERROR_MUTEX_UNLOCK_UDF = int32_t(0x800201C7u);
constexpr int32_t KERNEL_ERROR_MUTEX_RECURSIVE = int32_t(0x800201C8u);

// ---- Attributes and modes ----------------------------------------------------------------------
constexpr uint32_t KERNEL_THREAD_ATTR_VFPU = 0x00004000u;  // recorded only
constexpr uint32_t KERNEL_THREAD_ATTR_USER = 0x80000000u;  // recorded only
constexpr uint32_t KERNEL_MUTEX_ATTR_RECURSIVE = 0x200u;   // the holder may lock again
constexpr uint32_t KERNEL_EVF_ATTR_MULTI = 0x200u;         // more than one thread may wait
constexpr uint32_t KERNEL_MBX_ATTR_MSG_PRIORITY = 0x400u;  // order by the packet's priority byte
constexpr uint32_t KERNEL_FPL_ATTR_HIGH = 0x4000u;         // take the pool from high memory
constexpr uint32_t KERNEL_EVF_WAIT_AND = 0x00u;
constexpr uint32_t KERNEL_EVF_WAIT_OR = 0x01u;
constexpr uint32_t KERNEL_EVF_WAIT_CLEARALL = 0x10u;  // pattern = 0 when the wait is met
constexpr uint32_t KERNEL_EVF_WAIT_CLEAR = 0x20u;     // the waited bits are cleared when met

// ---- Records -----------------------------------------------------------------------------------
// Thread entry: the argument block given to sceKernelStartThread, copied for the new thread.
typedef int (*KernelThreadEntry)(uint32_t argSize, void* argBlock);
// Callback: (count of notifications since it last ran, the last notify argument, its common
// argument). A non-zero result deletes the callback.
typedef int (*KernelCallbackFunction)(int count, int arg, void* common);

// The first 8 bytes of every mailbox packet. The kernel of this host never writes into a packet:
// the link word is left as the sender wrote it, and the queue is kept outside the packets.
struct KernelMsgPacket {
  uint32_t link;
  uint8_t priority;
  uint8_t reserved[3];
};
static_assert(sizeof(KernelMsgPacket) == 8);

extern "C" {

// ---- Threads -----------------------------------------------------------------------------------
// Creates a dormant thread. Priority 1..126 (recorded), stack size at least 512 bytes (recorded;
// the host stack is larger). Result: thread id or error.
int32_t sceKernelCreateThread(const char* name, KernelThreadEntry entry, int32_t initPriority,
                              int32_t stackSize, uint32_t attr, void* option);
// Starts a dormant thread (also one that has ended before). The argSize bytes at argBlock are
// copied, and the entry receives (argSize, the copy), or (0, null) without a block.
int32_t sceKernelStartThread(int32_t thid, uint32_t argSize, const void* argBlock);
// Ends the calling thread with the status (it becomes dormant and can be started again).
// On a host thread that the kernel did not create it returns (noted once).
int32_t sceKernelExitThread(int32_t status);
// Ends and deletes the calling thread.
int32_t sceKernelExitDeleteThread(int32_t status);
// Deletes a dormant thread.
int32_t sceKernelDeleteThread(int32_t thid);
// Refused on the host: KERNEL_ERROR_ILLEGAL_CONTEXT (noted once).
int32_t sceKernelTerminateThread(int32_t thid);
int32_t sceKernelTerminateDeleteThread(int32_t thid);
// Id of the calling thread (host threads the kernel did not create get an id on first use).
int32_t sceKernelGetThreadId(void);
// thid 0 means the calling thread. Recorded only.
int32_t sceKernelChangeThreadPriority(int32_t thid, int32_t priority);
// Waits until the thread is dormant; result: its exit status, or an error.
int32_t sceKernelWaitThreadEnd(int32_t thid, uint32_t* timeout);
int32_t sceKernelWaitThreadEndCB(int32_t thid, uint32_t* timeout);
// Exit status of a dormant thread; KERNEL_ERROR_NOT_DORMANT while it runs.
int32_t sceKernelGetThreadExitStatus(int32_t thid);

// ---- Delays and callbacks ----------------------------------------------------------------------
int32_t sceKernelDelayThread(uint32_t usec);
// As sceKernelDelayThread, but runs the thread's notified callbacks while it waits.
int32_t sceKernelDelayThreadCB(uint32_t usec);
// Creates a callback owned by the calling thread.
int32_t sceKernelCreateCallback(const char* name, KernelCallbackFunction func, void* common);
int32_t sceKernelDeleteCallback(int32_t cbid);
// Marks the callback pending with the argument; it runs on its owner thread at the owner's next
// sceKernelCheckCallback or callback-serving wait.
int32_t sceKernelNotifyCallback(int32_t cbid, int32_t arg);
// Runs the calling thread's pending callbacks; result 1 when any ran, else 0.
int32_t sceKernelCheckCallback(void);

// ---- Mutexes -----------------------------------------------------------------------------------
// attr KERNEL_MUTEX_ATTR_RECURSIVE lets the holder lock again (counts add up). initCount > 0
// creates it held by the calling thread.
int32_t sceKernelCreateMutex(const char* name, uint32_t attr, int32_t initCount, void* option);
int32_t sceKernelDeleteMutex(int32_t id);
int32_t sceKernelLockMutex(int32_t id, int32_t count, uint32_t* timeout);
int32_t sceKernelLockMutexCB(int32_t id, int32_t count, uint32_t* timeout);
int32_t sceKernelTryLockMutex(int32_t id, int32_t count);
// Only the holder may unlock; the count may not exceed the lock count.
int32_t sceKernelUnlockMutex(int32_t id, int32_t count);

// ---- Event flags -------------------------------------------------------------------------------
int32_t sceKernelCreateEventFlag(const char* name, uint32_t attr, uint32_t initPattern, void* option);
int32_t sceKernelDeleteEventFlag(int32_t id);
// pattern |= bits
int32_t sceKernelSetEventFlag(int32_t id, uint32_t bits);
// pattern &= bits (the console's form: the bits given are the bits KEPT; pass ~b to clear b).
int32_t sceKernelClearEventFlag(int32_t id, uint32_t bits);
// mode: KERNEL_EVF_WAIT_AND or _OR, optionally | _CLEARALL or | _CLEAR. outBits (may be null)
// receives the pattern as it was when the wait was met (or at the timeout).
int32_t sceKernelWaitEventFlag(int32_t id, uint32_t bits, uint32_t mode, uint32_t* outBits,
                               uint32_t* timeout);
int32_t sceKernelWaitEventFlagCB(int32_t id, uint32_t bits, uint32_t mode, uint32_t* outBits,
                                 uint32_t* timeout);
// KERNEL_ERROR_EVF_COND when the condition is not met now.
int32_t sceKernelPollEventFlag(int32_t id, uint32_t bits, uint32_t mode, uint32_t* outBits);

// ---- Semaphores --------------------------------------------------------------------------------
int32_t sceKernelCreateSema(const char* name, uint32_t attr, int32_t initCount, int32_t maxCount,
                            void* option);
int32_t sceKernelDeleteSema(int32_t id);
// KERNEL_ERROR_SEMA_OVF when the count would pass the maximum.
int32_t sceKernelSignalSema(int32_t id, int32_t count);
int32_t sceKernelWaitSema(int32_t id, int32_t count, uint32_t* timeout);
int32_t sceKernelWaitSemaCB(int32_t id, int32_t count, uint32_t* timeout);
// KERNEL_ERROR_SEMA_ZERO when the count is too small now.
int32_t sceKernelPollSema(int32_t id, int32_t count);

// ---- Mailboxes ---------------------------------------------------------------------------------
// Zero-copy: the receiver gets the sender's packet pointer. Sending a packet that is still
// queued leaves it queued once (its current contents are what the receiver reads).
int32_t sceKernelCreateMbx(const char* name, uint32_t attr, void* option);
int32_t sceKernelDeleteMbx(int32_t id);
int32_t sceKernelSendMbx(int32_t id, void* packet);
int32_t sceKernelReceiveMbx(int32_t id, void** packet, uint32_t* timeout);
int32_t sceKernelReceiveMbxCB(int32_t id, void** packet, uint32_t* timeout);
// KERNEL_ERROR_MBOX_NOMSG when nothing is queued.
int32_t sceKernelPollMbx(int32_t id, void** packet);

// ---- Fixed-size memory pools -------------------------------------------------------------------
// numBlocks blocks of blockSize bytes (rounded up to 16) from user memory (partition 2);
// attr KERNEL_FPL_ATTR_HIGH takes them from the top of user memory.
int32_t sceKernelCreateFpl(const char* name, int32_t partitionId, uint32_t attr, uint32_t blockSize,
                           uint32_t numBlocks, void* option);
int32_t sceKernelDeleteFpl(int32_t id);
int32_t sceKernelAllocateFpl(int32_t id, void** block, uint32_t* timeout);
int32_t sceKernelAllocateFplCB(int32_t id, void** block, uint32_t* timeout);
// KERNEL_ERROR_NO_MEMORY when every block is taken.
int32_t sceKernelTryAllocateFpl(int32_t id, void** block);
// KERNEL_ERROR_ILLEGAL_MEMBLOCK for a pointer that is not a taken block of this pool.
int32_t sceKernelFreeFpl(int32_t id, void* block);

// ---- System time -------------------------------------------------------------------------------
// Microseconds: the low 32 bits, and the whole 64-bit count.
uint32_t sceKernelGetSystemTimeLow(void);
int64_t sceKernelGetSystemTimeWide(void);

}  // extern "C"

// ---- Host controls (the launcher, the display layer and tests) --------------------------------
namespace plat {

// The clock: real time (microseconds since the process started, the default) or a virtual clock
// for headless deterministic runs, which stands still except at vertical blanks and explicit
// advances. Switching keeps the current reading, so time never jumps back.
void KernelUseVirtualClock(bool on);
bool KernelVirtualClock();
// Moves the virtual clock forward (tests); ignored in real-time mode.
void KernelAdvanceVirtualClock(uint64_t usec);
// Sets the virtual clock's reading (tests, e.g. just below a wrap of the low word).
void KernelSetVirtualClock(uint64_t usec);

// The display layer calls this at every vertical blank (59.94 per second): the virtual clock
// moves on by one field (1001000/60 microseconds, kept exact over many fields), then every
// listener added below runs (the pad samples here). Listeners run on the caller's thread.
void KernelNotifyVblank();
uint64_t KernelVblankCount();
typedef void (*VblankListener)();
// At most 8 listeners; adding one twice keeps one. Result false when full.
bool KernelAddVblankListener(VblankListener fn);
void KernelRemoveVblankListener(VblankListener fn);

// What the kernel recorded for a thread (tests, reports).
enum class KernelThreadState { kDormant, kRunning, kDeleted };
struct KernelThreadInfo {
  char name[32];
  int32_t initPriority;
  int32_t currentPriority;
  int32_t stackSize;
  uint32_t attr;
  KernelThreadState state;
  int32_t exitStatus;
  uint32_t startCount;  // how many times it was started
};
// 0, or KERNEL_ERROR_UNKNOWN_THID. A thread that exit-deleted itself reads as kDeleted until
// its host thread is gone.
int32_t KernelGetThreadInfo(int32_t thid, KernelThreadInfo* out);

// For the launcher: waits until the thread's host thread has wholly finished running (so that
// none of its code runs any more), also after it deleted itself. 0 when finished (or when the
// id was never a thread), KERNEL_ERROR_WAIT_TIMEOUT when timeoutUs (real microseconds) passed.
// timeoutUs 0 waits without limit.
int32_t KernelWaitThreadFinished(int32_t thid, uint64_t timeoutUs);

// Number of live kernel objects of all kinds but threads (tests: leak checks).
int KernelObjectCount();

// Number of threads blocked in a kernel wait right now (tests: wait until a peer is blocked).
// A thread serving callbacks between waits is counted only while it sleeps.
int KernelWaitingCount();

}  // namespace plat
