// The link between the game module and the launcher that starts it once per level: the command
// line, the launcher's shared block, the two mailboxes and the counted power lock.
//
// The layouts and codes here are a wire format shared with the launcher: offsets, widths and codes
// are fixed, and checked below.
#pragma once
#include <cstddef>
#include <cstdint>

typedef int (*LAUNCH_SignalHook)(uint8_t kind, int32_t value);
typedef int (*LAUNCH_SaveHook)(void);
typedef int (*LAUNCH_AllocHook)(void** out, uint32_t size, const char* sourcePath, int32_t line);
typedef int (*LAUNCH_AllocAlignedHook)(void** out, uint32_t alignment, uint32_t size, const char* sourcePath,
                                       int32_t line);
typedef void (*LAUNCH_HostCallback)(void);

// Offsets of the regions of the block that other modules own.
enum : uint32_t {
  LAUNCH_OFS_GAME_STATE = 960,           // GameStateBlock, 356,128 bytes
  LAUNCH_GAME_STATE_SIZE = 356128,
  LAUNCH_OFS_AUX_STATE = 357088,         // second state block: eight save-slot summaries
  LAUNCH_OFS_SAVE_WORKER = 369408,       // the save worker's request record
  LAUNCH_OFS_STREAMER = 369644,          // the background texture streamer's request record
  LAUNCH_OFS_MESSAGE_QUEUE = 369668,     // the HUD's message queue
  LAUNCH_OFS_MESSAGE_COUNTERS = 369764,  // two counters of the message queue
  LAUNCH_OFS_MESSAGE_MUTEX = 369776,
  LAUNCH_OFS_STREAMER_MUTEX = 369780,
  LAUNCH_OFS_SAVE_NOTICE = 369784,       // save-notice switch byte
  LAUNCH_BLOCK_SIZE = 369920,
};

// One hero skin of the launcher's list (20 bytes): its mesh file and optional texture file under
// "disc0:/PSP_GAME/USRDIR/ART/", the texture's signature, and the two file sizes (0 until measured).
struct HeroSkinRecord {
  uint32_t meshName;     // address of the text
  uint32_t textureName;  // address of the text, 0 without a texture file
  uint32_t textureSignature;
  uint32_t meshSize;
  uint32_t textureSize;
};
static_assert(sizeof(HeroSkinRecord) == 20);
constexpr uint32_t HEROSKIN_MESH_CAPACITY = 0x24000;
constexpr uint32_t HEROSKIN_TEXTURE_CAPACITY = 0x2200;

struct LauncherBlock {
  uint32_t mode;                    // 0: the game records its thread id only when it is 2
  int32_t result;                   // 4: -1 while the level runs; then the next level (0: none)
  int32_t levelNumber;              // 8: this build's level, written at boot
  uint8_t reserved12[8];
  uint32_t threadId;                // 20: the game's main thread
  uint32_t handshake;               // 24: game 2, launcher 3, game 4
  uint8_t reserved28[12];
  uint32_t powerLockCount;          // 40: guarded by powerLockMutex
  uint8_t powerLockTaken;           // 44: 1 once the game took the system power lock
  uint8_t reserved45[3];
  uint32_t powerLockMutex;          // 48
  uint8_t reserved52[4];
  uint8_t runFlag;                  // 56: read by the movie player and the save code
  uint8_t reserved57[3];
  uint32_t secondGlobalWadPresent;  // 60
  uint8_t reserved64[12];
  void* globalWad;                  // 76: image of the first global archive, fixed up
  uint8_t reserved80[8];
  void* secondGlobalWad;            // 88
  uint8_t reserved92[8];
  uint32_t modeBits;                // 100: read by the save/load screens
  float startValue;                 // 104: 0.0 at boot, before the start handshake
  uint8_t startByte;                // 108: 0 at boot, before the start handshake
  uint8_t reserved109[255];
  uint32_t summarySlot;             // 364: read by the save/load screens
  uint8_t reserved368[4];
  uint32_t callbackMutex1;          // 372: guards callback table 1
  uint8_t reserved376[8];
  uint32_t callbackMutex2;          // 384: guards callback table 2
  LAUNCH_SignalHook signalHook;     // 388
  LAUNCH_SaveHook saveHook;         // 392
  uint8_t reserved396[24];
  LAUNCH_AllocHook allocHook;       // 420
  uint8_t reserved424[4];
  LAUNCH_AllocAlignedHook allocAlignedHook;  // 428
  uint8_t reserved432[4];
  uint32_t font0Glyphs;             // 436
  uint32_t font1Glyphs;             // 440
  uint32_t levelNames1;             // 444
  uint32_t levelNames2;             // 448
  uint32_t systemDialog;            // 452
  uint8_t reserved456[4];
  LAUNCH_HostCallback callbacks1[16];  // 460: callback table 1, then its 16 values
  uint32_t callbackValues1[16];
  uint8_t reserved588[4];
  LAUNCH_HostCallback callbacks2[16];  // 592: callback table 2, then its 16 values
  uint32_t callbackValues2[16];
  uint8_t reserved720[4];
  uint32_t saveExchangeMutex;       // 724: frame-end exchange with the save worker
  uint32_t saveExchangeWord;        // 728
  uint32_t skinList;                // 732: HeroSkinRecord array, one per skin number (0: none)
  uint32_t skinCount;               // 736: records in the list
  uint8_t reserved740[4];
  uint32_t skinBuffer;              // 744: mesh buffer (0x24000 bytes) then texture buffer (0x2200)
  int8_t loadedSkin;                // 748: the skin the mesh buffer holds, -1 none
  uint8_t heroSkin[LAUNCH_OFS_GAME_STATE - 749];  // 749..959
  uint8_t gameState[LAUNCH_GAME_STATE_SIZE];       // 960
  uint8_t auxState[LAUNCH_OFS_SAVE_WORKER - LAUNCH_OFS_AUX_STATE];
  uint8_t saveWorker[LAUNCH_OFS_STREAMER - LAUNCH_OFS_SAVE_WORKER];
  uint8_t streamer[LAUNCH_OFS_MESSAGE_QUEUE - LAUNCH_OFS_STREAMER];
  uint8_t messageQueue[LAUNCH_OFS_MESSAGE_COUNTERS - LAUNCH_OFS_MESSAGE_QUEUE];
  uint32_t messageCounters[2];      // 369764: tail and head slots of the message queue
  uint32_t messageCount;            // 369772: queued messages (0 to 8)
  uint32_t messageMutex;            // 369776
  uint32_t streamerMutex;           // 369780
  uint8_t saveNotice;               // 369784
  uint8_t reserved369785[LAUNCH_BLOCK_SIZE - 369785];
};

static_assert(sizeof(void*) == 4, "the launcher block holds 32-bit pointers");
static_assert(offsetof(LauncherBlock, result) == 4);
static_assert(offsetof(LauncherBlock, levelNumber) == 8);
static_assert(offsetof(LauncherBlock, threadId) == 20);
static_assert(offsetof(LauncherBlock, handshake) == 24);
static_assert(offsetof(LauncherBlock, powerLockCount) == 40);
static_assert(offsetof(LauncherBlock, powerLockTaken) == 44);
static_assert(offsetof(LauncherBlock, powerLockMutex) == 48);
static_assert(offsetof(LauncherBlock, runFlag) == 56);
static_assert(offsetof(LauncherBlock, secondGlobalWadPresent) == 60);
static_assert(offsetof(LauncherBlock, globalWad) == 76);
static_assert(offsetof(LauncherBlock, secondGlobalWad) == 88);
static_assert(offsetof(LauncherBlock, modeBits) == 100);
static_assert(offsetof(LauncherBlock, startValue) == 104);
static_assert(offsetof(LauncherBlock, startByte) == 108);
static_assert(offsetof(LauncherBlock, summarySlot) == 364);
static_assert(offsetof(LauncherBlock, callbackMutex1) == 372);
static_assert(offsetof(LauncherBlock, callbackMutex2) == 384);
static_assert(offsetof(LauncherBlock, signalHook) == 388);
static_assert(offsetof(LauncherBlock, saveHook) == 392);
static_assert(offsetof(LauncherBlock, allocHook) == 420);
static_assert(offsetof(LauncherBlock, allocAlignedHook) == 428);
static_assert(offsetof(LauncherBlock, font0Glyphs) == 436);
static_assert(offsetof(LauncherBlock, systemDialog) == 452);
static_assert(offsetof(LauncherBlock, callbacks1) == 460);
static_assert(offsetof(LauncherBlock, callbackValues1) == 524);
static_assert(offsetof(LauncherBlock, callbacks2) == 592);
static_assert(offsetof(LauncherBlock, saveExchangeMutex) == 724);
static_assert(offsetof(LauncherBlock, saveExchangeWord) == 728);
static_assert(offsetof(LauncherBlock, skinList) == 732 && offsetof(LauncherBlock, skinCount) == 736);
static_assert(offsetof(LauncherBlock, skinBuffer) == 744 && offsetof(LauncherBlock, loadedSkin) == 748);
static_assert(offsetof(LauncherBlock, gameState) == LAUNCH_OFS_GAME_STATE);
static_assert(offsetof(LauncherBlock, auxState) == LAUNCH_OFS_AUX_STATE);
static_assert(offsetof(LauncherBlock, saveWorker) == LAUNCH_OFS_SAVE_WORKER);
static_assert(offsetof(LauncherBlock, streamer) == LAUNCH_OFS_STREAMER);
static_assert(offsetof(LauncherBlock, messageQueue) == LAUNCH_OFS_MESSAGE_QUEUE);
static_assert(offsetof(LauncherBlock, messageCounters) == LAUNCH_OFS_MESSAGE_COUNTERS);
static_assert(offsetof(LauncherBlock, messageCount) == 369772);
static_assert(offsetof(LauncherBlock, messageMutex) == LAUNCH_OFS_MESSAGE_MUTEX);
static_assert(offsetof(LauncherBlock, streamerMutex) == LAUNCH_OFS_STREAMER_MUTEX);
static_assert(offsetof(LauncherBlock, saveNotice) == LAUNCH_OFS_SAVE_NOTICE);
static_assert(sizeof(LauncherBlock) == LAUNCH_BLOCK_SIZE);

// A mailbox packet: the first 8 bytes are the kernel's message header.
struct LaunchPacket {
  uint32_t link;      // managed by the kernel
  uint8_t priority;   // 0
  uint8_t zero[3];
  uint32_t code;
  uint32_t value;
};
static_assert(sizeof(LaunchPacket) == 16);

enum : uint32_t {
  LAUNCH_CODE_EXIT = 0x40000000u,        // game -> launcher: the main thread ends
  LAUNCH_CODE_NEW_OUTBOX = 0x40000001u,  // launcher -> game: new out-box id
  LAUNCH_CODE_NEW_BLOCK = 0x40000002u,   // launcher -> game: new LauncherBlock address
  LAUNCH_CODE_VALUE = 0x40000004u,       // both ways: a value
  LAUNCH_CODE_ACK = 0x40000005u,         // written over the code of each packet received
};

// Value word of the exit packet. A normal end sends 0; a run whose level could not be booted sends
// LAUNCH_EXIT_BOOT_FAILED, so the launcher can tell "no next level" (result word 0) from a failure.
enum : uint32_t {
  LAUNCH_EXIT_NORMAL = 0,
  LAUNCH_EXIT_BOOT_FAILED = 0x4000000Fu,
};

// Flag word of GAME_ParseArgs.
enum : uint32_t {
  LAUNCH_ARG_IG = 0x2,
  LAUNCH_ARG_IM = 0x4,
  LAUNCH_ARG_BLOCK = 0x8,
  LAUNCH_ARG_INBOX = 0x10,
  LAUNCH_ARG_OUTBOX = 0x20,
  LAUNCH_ARG_LEVEL = 0x40,
  LAUNCH_ARG_APCTL = 0x100,
  LAUNCH_ARG_ADHOC = 0x200,
  LAUNCH_ARG_S = 0x400,
  LAUNCH_ARG_C = 0x800,
  LAUNCH_ARG_IM_MODE = 0x2000,
  LAUNCH_ARG_DM_MODE = 0x4000,
  LAUNCH_ARG_CTF_MODE = 0x8000,
};

uint32_t GAME_ParseArgs(int argc, char** argv, int32_t* levelOut);

// The block, read anew on every call: the launcher may move it at any frame.
LauncherBlock* LAUNCH_GetBlock(void);
void LAUNCH_SetBlock(LauncherBlock* block);
// The result word and the handshake word are written by the launcher too: always read them here.
int32_t LAUNCH_GetResult(void);
void LAUNCH_SetResult(int32_t result);
uint32_t LAUNCH_GetHandshake(void);
void LAUNCH_SetHandshake(uint32_t value);

int32_t LAUNCH_GetInBox(void);
int32_t LAUNCH_GetOutBox(void);
int32_t LAUNCH_GetIgNumber(void);
int32_t LAUNCH_GetImNumber(void);
int32_t LAUNCH_GetLauncherValue(void);

int LAUNCH_RecordThreadId(void);
void LAUNCH_WaitStartHandshake(void);
// Writes the start values and the level number, offers the handshake and waits for the answer.
void LAUNCH_StartHandshake(int32_t levelNumber);
void LAUNCH_PollMailbox(int wait);
void LAUNCH_SendValue(uint32_t value);
void LAUNCH_SendExit(void);
void LAUNCH_SendExitFailed(void);
void LAUNCH_PowerLock(void);
void LAUNCH_PowerUnlock(void);

// Clears the link's globals (block pointer, mailbox ids, numbers): a fresh module start.
void LAUNCH_Reset(void);
