/*
 * Hands save, load and icon work to a worker through one shared record and reads the worker's
 * progress back from it. A request is a code and then a number; the worker counts as busy until
 * its own last number matches and its top stack entry is idle. Requests are refused while it is
 * busy, so one is outstanding at a time. Accesses go through a scoped lock on the record's mutex,
 * which nests because that mutex is recursive. SAVE_SetWorkerRecord must come first: without a
 * record the getters return fixed defaults and the requests fail.
 */
#include "HUD/saverequest.h"

#include <cstddef>
#include <cstdio>
#include <cstring>

#include "CORE/gamestate_accessors.h"
#include "CORE/gamestate_block.h"
#include "CORE/launch.h"
#include "CORE/system_callbacks.h"
#include "HUD/hudmap.h"
#include "HUD/locdb.h"
#include "SHARED/IO/wobfile.h"
#include "platform/kernel/kernel.h"

// The record is laid over memory shared with the launcher, so a shifted field would make both
// sides read different data. The last check keeps the record from running into the streamer's area
// behind it.
static_assert(offsetof(SaveWorkerRecord, code) == 4);
static_assert(offsetof(SaveWorkerRecord, number) == 12);
static_assert(offsetof(SaveWorkerRecord, stack) == 16);
static_assert(offsetof(SaveWorkerRecord, depth) == 144);
static_assert(offsetof(SaveWorkerRecord, status) == 148);
static_assert(offsetof(SaveWorkerRecord, detail) == 168);
static_assert(offsetof(SaveWorkerRecord, result) == 172);
static_assert(offsetof(SaveWorkerRecord, lastCode) == 176);
static_assert(offsetof(SaveWorkerRecord, lastNumber) == 180);
static_assert(offsetof(SaveWorkerRecord, iconKind) == 192);
static_assert(offsetof(SaveWorkerRecord, iconBuffer) == 196);
static_assert(offsetof(SaveWorkerRecord, texts) == 200);
static_assert(offsetof(SaveWorkerRecord, slot) == 220);
static_assert(offsetof(SaveWorkerRecord, blocked) == 226);
static_assert(offsetof(SaveWorkerRecord, language) == 228);
static_assert(sizeof(SaveWorkerRecord) <= LAUNCH_OFS_STREAMER - LAUNCH_OFS_SAVE_WORKER);

namespace {

// Game-side state that the worker doesn't see; only the blocked flag is also mirrored into the
// record.
struct State {
  SaveWorkerRecord* record = nullptr;
  bool blocked = false;
  bool pending = false;
  int32_t pendingLevel = 0;
  bool iconRequested = false;
};
State s;

constexpr uint32_t kRetrySleepUs = 3000000;
constexpr int kIconAttempts = 5000;

// The worker mutex held for a scope (nothing without a record or when `take` is 0).
class WorkerLock {
 public:
  // The guard starts out not held, so the destructor does nothing when no lock was taken. It keeps
  // the mutex id itself and can unlock even if s.record has changed meanwhile.
  explicit WorkerLock(int take = 1) : guard_{0, 0} {
    if (s.record) MUTEX_LockIf(&guard_, s.record->mutex, take);
  }
  ~WorkerLock() { MUTEX_Unlock(&guard_, 2); }
  WorkerLock(const WorkerLock&) = delete;
  WorkerLock& operator=(const WorkerLock&) = delete;

 private:
  MUTEX_Guard guard_;
};

// The depth is clamped to 1..8 so that a bad value can't index outside the stack: 0 reads entry 0,
// 12 reads entry 7.
const SaveWorkerEntry& Top(const SaveWorkerRecord& r) {
  const int32_t depth = r.depth < 1 ? 1 : r.depth > 8 ? 8 : r.depth;
  return r.stack[depth - 1];
}

// The common request write: the code first, then the number that the worker watches.
void WriteRequest(int32_t code, int32_t number) {
  WorkerLock lock;
  // Volatile keeps the compiler from swapping or merging the two stores. The record isn't checked
  // here: callers must already hold a valid request number, which they can't get without one.
  volatile SaveWorkerRecord* r = s.record;
  r->code = code;
  r->number = number;
}

// Requests 3, 6, 8 and 10: refused without a record, while busy or without a number.
int32_t RequestNumberOrRefuse() {
  if (!s.record || SAVE_IsBusy(1)) return -1;
  return SAVE_NextRequestNumber();
}

int SimpleRequest(int32_t code, int32_t language) {
  // These two stores come before the busy check, so they happen even when the request is then
  // refused.
  if (code == SAVE_CODE_3) {
    GS_StoreWeaponState();
    HUDMAP_SaveCurrent();
  }
  // Held from the busy check to the write, so that two requesters can't be given the same number.
  WorkerLock lock;
  const int32_t number = RequestNumberOrRefuse();
  if (number == -1) return 0;
  // The texts and the language must be in the record before the number is, since the number is
  // what starts the worker.
  if (code == SAVE_CODE_3) SAVE_BuildTexts();
  SYS_HostSaveHook();
  // The icon request has no language of its own; its 0 is a filler and must not replace the stored
  // one.
  if (code != SAVE_CODE_ICON) SAVE_SetLanguage(language);
  WriteRequest(code, number);
  return 1;
}

// A localised text stored behind a 2-byte big-endian length that counts itself and the text,
// copied into `out` (at most outSize - 1 bytes): the localisation buffer is never written. A
// length shorter than its own two bytes or running past the stored text is not trusted: the text
// is then taken up to its end.
void PrefixedCopy(const char* t, char* out, size_t outSize) {
  out[0] = 0;
  if (!t || (t[0] != 0 && t[1] == 0) || (t[0] == 0 && t[1] == 0)) return;
  const uint32_t length = uint32_t(uint8_t(t[0])) << 8 | uint8_t(t[1]);
  const char* text = t + 2;
  const size_t available = strnlen(text, outSize - 1);
  // The prefix counts its own two bytes: 00 06 before "LONG" gives 4 characters. With 7F F0 the
  // length exceeds the 4 available, so those 4 are taken. Text too long for the buffer is cut the
  // same way.
  const size_t n = length >= 2 && length - 2 <= available ? length - 2 : available;
  std::memcpy(out, text, n);
  out[n] = 0;
}

void PrefixedText(int32_t id, char* out, size_t outSize) { PrefixedCopy(LOCDBAS_GetString(id), out, outSize); }

// A localised format with one argument: its first "%s" takes the argument, "%%" is a percent
// sign; any other '%' stands as it is (the text comes from a file and is no printf format).
void FormatOne(char* out, size_t outSize, const char* format, const char* argument) {
  size_t at = 0;
  bool used = false;
  auto put = [&](char c) {
    // Characters that don't fit are dropped, with one byte kept for the terminator.
    if (at + 1 < outSize) out[at++] = c;
  };
  for (const char* p = format; *p; ++p) {
    if (p[0] == '%' && p[1] == 's' && !used) {
      // The argument is copied without being scanned, so a '%' inside it stays plain text.
      for (const char* a = argument; *a; ++a) put(*a);
      used = true;
      ++p;
    } else if (p[0] == '%' && p[1] == '%') {
      put('%');
      ++p;
    } else {
      put(*p);
    }
  }
  out[at] = 0;
}

void Append(char* buffer, size_t size, const char* text) {
  const size_t at = std::strlen(buffer);
  if (at + 1 >= size) return;
  const size_t n = strnlen(text, size - at - 1);
  std::memcpy(buffer + at, text, n);
  buffer[at + n] = 0;
}

}  // namespace

// A guard that already holds returns at once, so a single unlock always matches it.
void MUTEX_Lock(MUTEX_Guard* guard, uint32_t mutexId) {
  if (!guard || guard->held) return;
  for (;;) {
    // Passed by pointer, so it is set afresh for each attempt.
    uint32_t timeout = SAVE_LOCK_TIMEOUT_US;
    const int32_t r = sceKernelLockMutex(int32_t(mutexId), 1, &timeout);
    if (r == 0) {
      guard->mutex = mutexId;
      guard->held = 1;
      return;
    }
    // held stays 0 here, which turns the matching unlock into a no-op.
    if (r == KERNEL_ERROR_UNKNOWN_MUTEXID) return;
    sceKernelDelayThreadCB(kRetrySleepUs);
  }
}

// With take 0 the guard is wiped without unlocking, so it must not be holding a mutex at that
// point.
void MUTEX_LockIf(MUTEX_Guard* guard, uint32_t mutexId, int take) {
  if (take) {
    MUTEX_Lock(guard, mutexId);
  } else if (guard) {
    guard->mutex = 0;
    guard->held = 0;
  }
}

void MUTEX_Unlock(MUTEX_Guard* guard, int) {
  if (!guard || !guard->held) return;
  sceKernelUnlockMutex(int32_t(guard->mutex), 1);
  guard->held = 0;
}

// Only the pointer is kept; the memory stays the caller's and must outlive its use here.
void SAVE_SetWorkerRecord(void* record) { s.record = static_cast<SaveWorkerRecord*>(record); }
SaveWorkerRecord* SAVE_GetWorkerRecord() { return s.record; }
uint32_t SAVE_GetWorkerMutex() { return s.record ? s.record->mutex : 0; }

// Comparing the numbers covers the gap before the worker picks a request up: number 7 with
// lastNumber 6 is busy although the stack still says idle. Pass 0 for lock to read without the
// mutex.
bool SAVE_IsBusy(int lock) {
  if (!s.record) return false;
  WorkerLock held(lock);
  const volatile SaveWorkerRecord* r = s.record;
  const SaveWorkerEntry& top = Top(*s.record);
  return r->number != r->lastNumber || top.status != SAVE_WORKER_IDLE || top.operation != 0;
}

// Polls every millisecond with no upper limit. Don't call it with the worker mutex held: the
// nested lock would release only its own level and keep the worker out.
int SAVE_WaitIdle() {
  while (SAVE_IsBusy(1)) sceKernelDelayThreadCB(1000);
  return 1;
}

// The 0 returned without a record differs from SAVE_WORKER_IDLE, which is 1.
int32_t SAVE_GetStatus(int lock) {
  if (!s.record) return 0;
  WorkerLock held(lock);
  return Top(*s.record).status;
}

// Without a record all bits read as 0: not ready, no screen asked for, and SAVE_IsFlag4Clear true.
static uint32_t StatusBits(int lock) {
  if (!s.record) return 0;
  WorkerLock held(lock);
  return s.record->status;
}
bool SAVE_HasFlag6(int lock) { return (StatusBits(lock) & SAVE_STATUS_READY) != 0; }
bool SAVE_HasFlag13(int lock) { return (StatusBits(lock) & SAVE_STATUS_ASK_SCREEN) != 0; }
bool SAVE_IsFlag4Clear(int lock) { return (StatusBits(lock) & SAVE_STATUS_NO_INDICATOR) == 0; }

int SAVE_SetStatusBits(uint32_t bits, int set) {
  if (!s.record) return 0;
  // The lock spans the read and the write, so a change to another bit in between isn't lost.
  WorkerLock held;
  s.record->status = set ? s.record->status | bits : s.record->status & ~bits;
  return 1;
}
void SAVE_ClearFlag3() { SAVE_SetStatusBits(SAVE_STATUS_FLAG3, 0); }
void SAVE_ClearFlag13() { SAVE_SetStatusBits(SAVE_STATUS_ASK_SCREEN, 0); }

// -1 means no record or still busy; poll until idle before taking it as an outcome.
int32_t SAVE_GetResult() {
  if (!s.record || SAVE_IsBusy(1)) return -1;
  WorkerLock held;
  return s.record->result;
}

// Returns the number of the request taken last, not the slot field, which SAVE_GetSelectedSlot
// reads.
int32_t SAVE_GetSlot() {
  if (!s.record) return -1;
  WorkerLock held;
  return s.record->lastNumber;
}

int SAVE_GetLastError(void) {
  if (!s.record) return 0;
  WorkerLock held;
  return s.record->lastCode;
}

int32_t SAVE_NextRequestNumber() {
  if (!s.record || SAVE_IsBusy(1)) return -1;
  WorkerLock held;
  const int32_t next = s.record->lastNumber + 1;
  // -1 is the refusal value, so it is skipped as a number: after -2 comes 0.
  return next == -1 ? 0 : next;
}

int32_t SAVE_GetErrorDetail() {
  if (!s.record) return -1;
  WorkerLock held;
  return s.record->detail;
}

int32_t SAVE_GetSelectedSlot() {
  if (!s.record) return -1;
  WorkerLock held;
  return s.record->slot;
}
bool SAVE_HasSelectedSlot() { return s.record && SAVE_GetSelectedSlot() >= 0; }

void SAVE_SetWorkerBlocked(uint8_t value) {
  if (!s.record) return;
  WorkerLock held;
  s.record->blocked = value;
}
uint8_t SAVE_GetWorkerBlocked(int lock) {
  if (!s.record) return 0;
  WorkerLock held(lock);
  return s.record->blocked;
}

bool SAVE_IsPending() { return s.pending; }
void SAVE_SetPending(bool flag) { s.pending = flag; }

// While blocked, true means the save was kept for SAVE_Unblock, not issued. The level is only
// remembered for that; the save itself takes its level from the game state.
bool SAVE_RequestSave(int32_t level) {
  WorkerLock lock;
  if (s.blocked) {
    if (s.pending) return false;
    s.pending = true;
    s.pendingLevel = level;
    return true;
  }
  // Checked before anything is stored, so a refusal here leaves the game state untouched. A
  // missing record also ends here, as slot -1.
  if (SAVE_GetSelectedSlot() < 0) return false;
  GS_StoreWeaponState();
  HUDMAP_SaveCurrent();
  if (!s.record || GS_IsSaveDisabled() || SAVE_IsBusy(1)) return false;
  const int32_t number = SAVE_NextRequestNumber();
  if (number == -1) return false;
  SYS_HostSaveHook();
  // Done before the texts are built, so the description names level 3 as well.
  if (GS_GetDestinationLevel() == 22) GS_SetDestinationLevel(3);
  SAVE_BuildTexts();
  WriteRequest(SAVE_CODE_SAVE, number);
  return true;
}

int SAVE_RequestCode3(int32_t language) { return SimpleRequest(SAVE_CODE_3, language); }
int SAVE_RequestCode6(int32_t language) { return SimpleRequest(SAVE_CODE_LOAD, language); }
int SAVE_RequestCode8(int32_t language) { return SimpleRequest(SAVE_CODE_8, language); }
int SAVE_RequestCode10() { return SimpleRequest(SAVE_CODE_ICON, 0); }

// The flag is set before the wait, so new saves are deferred while the running request drains.
// Only SAVE_RequestSave obeys it. Returns 1 if this call started the block, 0 if one was already
// in force.
int SAVE_Block() {
  const bool was = s.blocked;
  s.blocked = true;
  SAVE_SetWorkerBlocked(1);
  SAVE_WaitIdle();
  SYS_HostSignal(0, 50);
  return was ? 0 : 1;
}

int SAVE_Unblock() {
  const LauncherBlock* b = LAUNCH_GetBlock();
  if (b && b->runFlag) SYS_HostSaveHook();
  // Must be cleared before the kept save is issued, or SAVE_RequestSave would just defer it again.
  s.blocked = false;
  SAVE_SetWorkerBlocked(0);
  if (s.pending) {
    s.pending = false;
    return SAVE_RequestSave(s.pendingLevel) ? 1 : 0;
  }
  return 1;
}

// Multiplayer wins over flag 160, which wins over challenge level; the last two need an attached
// game state.
const char* SAVE_IconFile(uint32_t kind) {
  if (kind == 1) return "CODE\\HUD\\DATA\\mpsave0.png";
  if (GS_GetBlock() && GS_GetFlag(160, 0xFF)) return "CODE\\HUD\\DATA\\hsave0.png";
  if (GS_GetBlock() && GS_GetChallengeLevel() != 0) return "CODE\\HUD\\DATA\\rsave0.png";
  return "CODE\\HUD\\DATA\\save0.png";
}

// The worker mutex is held only while the icon is read: the waits between attempts are taken
// unlocked, so the worker is never kept from its work, and a file that does not open ends the
// attempts at once instead of costing 5 seconds a boot.
bool SAVE_LoadIcon(uint32_t kind, uint32_t stopWhenLoaded) {
  if (!s.record || kind >= 2) return false;
  for (int attempt = 0; attempt < kIconAttempts; ++attempt) {
    bool loaded = false, missing = false;
    {
      WorkerLock lock;
      // A busy worker leaves both flags false, which leads to another attempt a millisecond later.
      if (!SAVE_IsBusy(1)) {
        s.record->iconKind = int32_t(kind);
        // Request 10 is sent successfully once only, until SAVE_ModuleReset; later icon reads skip
        // it.
        if (!s.iconRequested) s.iconRequested = SAVE_RequestCode10() != 0;
        const int f = WOB_fopen(SAVE_IconFile(kind), "rb");
        if (f) {
          const uint32_t size = WOB_GetFileSize(SAVE_IconFile(kind));
          if (s.record->iconBuffer)
            WOB_fread(s.record->iconBuffer, 1, size < SAVE_ICON_BYTES ? size : SAVE_ICON_BYTES, f);
          WOB_fclose(f);
          loaded = true;
        } else {
          missing = true;
        }
      }
    }
    if (missing) return false;
    if (loaded && stopWhenLoaded) return true;
    sceKernelDelayThreadCB(1000);
  }
  return false;
}

void SAVE_FormatDescription(char* buffer, uint32_t playFrames, int32_t bolts, int32_t level, uint32_t challenge,
                            bool flag160) {
  constexpr size_t kSize = 512;
  std::memset(buffer, 0, kSize);
  // An empty name is what a nameless level shows. The line buffer is twice a text's size, so
  // format and argument both fit.
  char format[SAVE_TEXT_BYTES], name[SAVE_TEXT_BYTES] = "", value[32], line[SAVE_TEXT_BYTES * 2];
  PrefixedText(1796, format, sizeof format);
  Append(buffer, kSize, format);
  Append(buffer, kSize, "\n");
  // The level's name: the indexed table's second form, stored with the length in front too.
  const char* levelName = LOCDBAS_GetIndexedString(level, true);
  if (levelName != LOCDBAS_UndefBad) PrefixedCopy(levelName, name, sizeof name);  // "UNDEF_BAD": none
  PrefixedText(1797, format, sizeof format);
  FormatOne(line, sizeof line, format, name);
  Append(buffer, kSize, line);
  Append(buffer, kSize, "\n");
  // Clamped to fill exactly eight digits: 42 gives 00000042, 123456789 gives 99999999.
  std::snprintf(value, sizeof value, "%08d", bolts > 99999999 ? 99999999 : bolts < 0 ? 0 : int(bolts));
  PrefixedText(1799, format, sizeof format);
  FormatOne(line, sizeof line, format, value);
  Append(buffer, kSize, line);
  // Counted at 30 frames a second: 113370 frames give 1 hour and 62 % 60 = 2 minutes, shown as
  // 01:02. From 100 hours on it stays at 99:59.
  uint32_t hours = playFrames / 108000, minutes = playFrames / 1800 % 60;
  if (hours >= 100) hours = 99, minutes = 59;
  std::snprintf(value, sizeof value, "%02u:%02u", unsigned(hours), unsigned(minutes));
  PrefixedText(1798, format, sizeof format);
  FormatOne(line, sizeof line, format, value);
  Append(buffer, kSize, line);
  // Flag 160 replaces the challenge line, even when a challenge number is set.
  if (flag160) {
    PrefixedText(1803, format, sizeof format);
    Append(buffer, kSize, "\n");
    Append(buffer, kSize, format);
  } else if (challenge != 0) {
    std::snprintf(value, sizeof value, "%02u", unsigned(challenge > 99 ? 99 : challenge));
    PrefixedText(1800, format, sizeof format);
    FormatOne(line, sizeof line, format, value);
    Append(buffer, kSize, "\n");
    Append(buffer, kSize, line);
  }
}

void SAVE_SetTexts(const char* t1, const char* t2, const char* t3, const char* t4, const char* t5) {
  if (!s.record) return;
  WorkerLock lock;
  const char* texts[5] = {t1, t2, t3, t4, t5};
  for (int i = 0; i < 5; ++i) {
    if (!s.record->texts[i]) continue;
    // Clearing first leaves a null text empty and keeps the last byte 0. A description longer than
    // 255 characters is cut here.
    std::memset(s.record->texts[i], 0, SAVE_TEXT_BYTES);
    if (texts[i]) std::strncpy(s.record->texts[i], texts[i], SAVE_TEXT_BYTES - 1);
  }
}

// Without a game state the description is built from zeros. The other four texts are passed as
// stored, with no length prefix removed.
void SAVE_BuildTexts() {
  char description[512];
  const GameStateBlock* b = GS_GetBlock();
  SAVE_FormatDescription(description, b ? b->framesPlayed : 0, b ? b->bolts : 0, b ? GS_GetDestinationLevel() : 0,
                         b ? b->challengeMode : 0, b && GS_GetFlag(160, 0xFF) != 0);
  SAVE_SetTexts(LOCDBAS_GetString(1794), LOCDBAS_GetString(1795), description, LOCDBAS_GetString(1801),
                LOCDBAS_GetString(1802));
}

void SAVE_SetLanguage(int32_t option) {
  if (!s.record) return;
  WorkerLock lock;
  s.record->language = SYS_MapLanguage(option);
}

// Forgets the record without changing its contents; SAVE_SetWorkerRecord must be called again
// before further requests.
void SAVE_ModuleReset() { s = State{}; }
