// The game's side of saving: the launcher's save worker saves and loads the game state; the game
// asks for work through the worker record in the launcher's block and watches the worker's state
// there, under the worker's mutex (docs/save-worker.md). Also the scoped lock with its retry
// rules that every user of a launcher mutex takes.
#pragma once
#include <cstdint>

// The worker record, at LauncherBlock + 369408 (offsets fixed, checked in the source).
struct SaveWorkerEntry {
  int32_t operation;  // 0 none
  uint32_t reserved4;
  int32_t status;     // 1 idle, 3 saving; 6, 11 and 12 further states
  uint32_t reserved12;
};
struct SaveWorkerRecord {
  uint32_t mutex;               // 0: recursive worker mutex
  int32_t code;                 // 4: request code, written before the number
  uint32_t reserved8;
  int32_t number;               // 12: request number
  SaveWorkerEntry stack[8];     // 16: state stack
  int32_t depth;                // 144: entries on the stack (at least 1)
  uint32_t status;              // 148: status bits 0x4, 0x8, 0x40, 0x2000
  uint8_t reserved152[16];
  int32_t detail;               // 168: number for the save/load screen's error dialog
  int32_t result;               // 172: 0 or the save-data error code
  int32_t lastCode;             // 176: code of the request taken last
  int32_t lastNumber;           // 180: number of the request taken last
  uint8_t reserved184[8];
  int32_t iconKind;             // 192: 0 single player, 1 multiplayer
  uint8_t* iconBuffer;          // 196: 0x8000 bytes
  char* texts[5];               // 200: five 256-byte buffers
  int32_t slot;                 // 220: negative while there is no slot to save into
  uint8_t reserved224[2];
  uint8_t blocked;              // 226: 1 while the game blocks saving
  uint8_t reserved227;
  int32_t language;             // 228
};

enum : uint32_t {
  SAVE_STATUS_NO_INDICATOR = 0x4,
  SAVE_STATUS_FLAG3 = 0x8,
  SAVE_STATUS_READY = 0x40,
  SAVE_STATUS_ASK_SCREEN = 0x2000,
};
enum : int32_t {
  SAVE_CODE_SAVE = 1,
  SAVE_CODE_3 = 3,
  SAVE_CODE_LOAD = 6,
  SAVE_CODE_8 = 8,
  SAVE_CODE_ICON = 10,
  SAVE_WORKER_IDLE = 1,
  SAVE_WORKER_SAVING = 3,
};
constexpr uint32_t SAVE_ICON_BYTES = 0x8000;
constexpr uint32_t SAVE_TEXT_BYTES = 256;
constexpr uint32_t SAVE_LOCK_TIMEOUT_US = 5000000;
constexpr int32_t SAVE_ERROR_NO_SPACE = int32_t(0x80110383u);

// A scoped lock on a launcher mutex.
struct MUTEX_Guard {
  uint32_t mutex;
  uint32_t held;
};
// Takes the mutex: a timed-out attempt is retried every 3 seconds without end (the launcher's
// watchdog ends a run that stays stuck); a mutex that does not exist is given up (not held).
void MUTEX_Lock(MUTEX_Guard* guard, uint32_t mutexId);
void MUTEX_LockIf(MUTEX_Guard* guard, uint32_t mutexId, int take);
void MUTEX_Unlock(MUTEX_Guard* guard, int flags);

void SAVE_SetWorkerRecord(void* record);
SaveWorkerRecord* SAVE_GetWorkerRecord();
uint32_t SAVE_GetWorkerMutex();
bool SAVE_IsBusy(int lock);
int SAVE_WaitIdle();
int32_t SAVE_GetStatus(int lock);
bool SAVE_HasFlag6(int lock);
bool SAVE_HasFlag13(int lock);
bool SAVE_IsFlag4Clear(int lock);
int SAVE_SetStatusBits(uint32_t bits, int set);
void SAVE_ClearFlag3();
void SAVE_ClearFlag13();
int32_t SAVE_GetResult();
int32_t SAVE_GetSlot();
int SAVE_GetLastError(void);
int32_t SAVE_NextRequestNumber();
int32_t SAVE_GetErrorDetail();
int32_t SAVE_GetSelectedSlot();
bool SAVE_HasSelectedSlot();
void SAVE_SetWorkerBlocked(uint8_t value);
uint8_t SAVE_GetWorkerBlocked(int lock);
bool SAVE_IsPending();
void SAVE_SetPending(bool flag);

bool SAVE_RequestSave(int32_t level);
int SAVE_RequestCode3(int32_t language);
int SAVE_RequestCode6(int32_t language);
int SAVE_RequestCode8(int32_t language);
int SAVE_RequestCode10();
int SAVE_Block();
int SAVE_Unblock();
bool SAVE_LoadIcon(uint32_t kind, uint32_t stopWhenLoaded);
void SAVE_BuildTexts();
// The four-line description of a save into a zeroed 512-byte buffer.
void SAVE_FormatDescription(char* buffer, uint32_t playFrames, int32_t bolts, int32_t level, uint32_t challenge,
                            bool flag160);
void SAVE_SetTexts(const char* t1, const char* t2, const char* t3, const char* t4, const char* t5);
void SAVE_SetLanguage(int32_t option);
// The icon file the next SAVE_LoadIcon of `kind` reads.
const char* SAVE_IconFile(uint32_t kind);
// Host and test helper: the game-side state back to its start (no record, nothing pending).
void SAVE_ModuleReset();
