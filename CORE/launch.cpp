/*
 * Connects the game module to its launcher through a shared block, two mailboxes and command-line
 * values. GAME_ParseArgs fills the globals from the arguments; later mailbox packets can replace
 * the block pointer, the out-box and the launcher's value. The start handshake publishes the level
 * number and waits for the launcher's answer. Accessors check for a missing block, and functions
 * that touch several fields copy the pointer once so that they stay on one block.
 */
#include "CORE/launch.h"

#include <cstring>

#include "platform/display/display.h"
#include "platform/kernel/kernel.h"
#include "platform/suspend/suspend.h"

namespace {

// The launcher may replace the block pointer and the out-box at any frame, and writes the result
// and handshake words from its own thread: every access goes through these volatile globals.
LauncherBlock* volatile g_block = nullptr;
volatile int32_t g_inBox = 0;
volatile int32_t g_outBox = 0;
int32_t g_igNumber = 0;
int32_t g_imNumber = 0;
int32_t g_launcherValue = 0;

// One outgoing record per message kind, in the module's static memory.
LaunchPacket g_valuePacket;
// Used for both kinds of exit. The mailbox links the packet itself instead of copying it, so
// packets must outlive the call that sends them.
LaunchPacket g_exitPacket;

// Decimal as the launcher writes it: leading white space, an optional sign, digits up to the first
// non-digit; 0 when there are none. Wraps rather than overflowing.
int32_t ParseNumber(const char* s) {
  while (*s == ' ' || (*s >= '\t' && *s <= '\r')) ++s;
  bool negative = false;
  if (*s == '+' || *s == '-') negative = (*s++ == '-');
  uint32_t v = 0;
  while (*s >= '0' && *s <= '9') v = v * 10u + uint32_t(*s++ - '0');
  // Unsigned arithmetic keeps the low 32 bits, which lets addresses above the int32_t range
  // through: "2281701376" and "-2013265920" both give the bits 0x88000000.
  return int32_t(negative ? 0u - v : v);
}

// Follows the block pointer unchecked, so callers test it first. The volatile result makes every
// access go to memory.
volatile int32_t* ResultWord() { return &g_block->result; }
volatile uint32_t* HandshakeWord() { return &g_block->handshake; }

void SendPacket(LaunchPacket* packet, uint32_t code, uint32_t value) {
  packet->priority = 0;
  packet->zero[0] = packet->zero[1] = packet->zero[2] = 0;
  packet->code = code;
  packet->value = value;
  sceKernelSendMbx(g_outBox, packet);
}

}  // namespace

// An option that takes a value sets pending, and the next non-null argument is consumed as that
// value even if it starts with '-'. For example "-l" then "7" stores 7 in levelOut and sets
// LAUNCH_ARG_LEVEL.
uint32_t GAME_ParseArgs(int argc, char** argv, int32_t* levelOut) {
  enum Pending { kNone, kBlock, kIg, kIm, kLevel, kInBox, kOutBox, kNet, kMode, kSkip };
  uint32_t flags = 0;
  Pending pending = kNone;
  for (int i = 0; i < argc; ++i) {
    const char* a = argv[i];
    // Leaves pending as it is, so a null between an option and its value is harmless.
    if (a == nullptr) continue;
    if (pending != kNone) {
      switch (pending) {
        case kBlock:
          g_block = reinterpret_cast<LauncherBlock*>(static_cast<uintptr_t>(static_cast<uint32_t>(ParseNumber(a))));
          break;
        case kIg: g_igNumber = ParseNumber(a); break;
        case kIm: g_imNumber = ParseNumber(a); break;
        case kLevel:
          // The level flag is set only once a value is stored; -g, -i and -m options set theirs as
          // soon as the option is seen.
          if (levelOut != nullptr) {
            *levelOut = ParseNumber(a);
            flags |= LAUNCH_ARG_LEVEL;
          }
          break;
        case kInBox: g_inBox = ParseNumber(a); break;
        case kOutBox: g_outBox = ParseNumber(a); break;
        case kNet:
          if (std::strcmp(a, "apctl") == 0) flags |= LAUNCH_ARG_APCTL;
          else if (std::strcmp(a, "adhoc") == 0) flags |= LAUNCH_ARG_ADHOC;
          break;
        case kMode:
          if (std::strcmp(a, "im") == 0) flags |= LAUNCH_ARG_IM_MODE;
          else if (std::strcmp(a, "dm") == 0) flags |= LAUNCH_ARG_DM_MODE;
          else if (std::strcmp(a, "ctf") == 0) flags |= LAUNCH_ARG_CTF_MODE;
          break;
        // The value after -w is dropped here, so it is not read as an option.
        case kSkip:
        case kNone: break;
      }
      pending = kNone;
      continue;
    }
    if (a[0] != '-') continue;
    // Looks at the letter after the dash, and at a second one for i and m; further characters are
    // ignored.
    switch (a[1]) {
      case 'c': flags |= LAUNCH_ARG_C; break;
      case 'g': pending = kBlock; flags |= LAUNCH_ARG_BLOCK; break;
      case 'i':
        if (a[2] == 'g') { pending = kIg; flags |= LAUNCH_ARG_IG; }
        else if (a[2] == 'm') { pending = kIm; flags |= LAUNCH_ARG_IM; }
        break;
      case 'l': pending = kLevel; break;
      case 'm':
        if (a[2] == 'm') { pending = kInBox; flags |= LAUNCH_ARG_INBOX; }
        else if (a[2] == 't') { pending = kOutBox; flags |= LAUNCH_ARG_OUTBOX; }
        break;
      case 'n': pending = kNet; break;
      case 's': flags |= LAUNCH_ARG_S; break;
      case 't': pending = kMode; break;
      case 'w': pending = kSkip; break;
      default: break;
    }
  }
  return flags;
}

LauncherBlock* LAUNCH_GetBlock(void) { return g_block; }
void LAUNCH_SetBlock(LauncherBlock* block) { g_block = block; }
// Without a block (no -g) there is nothing to run: the result reads 0, so no frame is played.
int32_t LAUNCH_GetResult(void) { return g_block != nullptr ? *ResultWord() : 0; }
void LAUNCH_SetResult(int32_t result) {
  if (g_block != nullptr) *ResultWord() = result;
}
uint32_t LAUNCH_GetHandshake(void) { return g_block != nullptr ? *HandshakeWord() : 0; }
void LAUNCH_SetHandshake(uint32_t value) {
  if (g_block != nullptr) *HandshakeWord() = value;
}
int32_t LAUNCH_GetInBox(void) { return g_inBox; }
int32_t LAUNCH_GetOutBox(void) { return g_outBox; }
int32_t LAUNCH_GetIgNumber(void) { return g_igNumber; }
int32_t LAUNCH_GetImNumber(void) { return g_imNumber; }
int32_t LAUNCH_GetLauncherValue(void) { return g_launcherValue; }

int LAUNCH_RecordThreadId(void) {
  LauncherBlock* block = g_block;
  // The thread id is recorded for mode 2 alone; the return value tells whether it was written.
  if (block == nullptr || block->mode != 2) return 0;
  block->threadId = static_cast<uint32_t>(sceKernelGetThreadId());
  return 1;
}

// Looks once per vertical blank instead of spinning. A block must be set, since without one the
// handshake reads 0 and cannot become 3.
void LAUNCH_WaitStartHandshake(void) {
  while (LAUNCH_GetHandshake() != 3) sceDisplayWaitVblankStart();
  LAUNCH_SetHandshake(4);
}

void LAUNCH_StartHandshake(int32_t levelNumber) {
  LauncherBlock* block = g_block;
  if (block == nullptr) return;
  // These fields are written before the handshake becomes 2, because that value offers them to the
  // launcher.
  block->startValue = 0.0f;
  block->startByte = 0;
  block->levelNumber = levelNumber;
  LAUNCH_SetHandshake(2);
  LAUNCH_WaitStartHandshake();
}

// Handles at most one packet per call. With wait 0 an empty mailbox returns at once; otherwise the
// thread sleeps until a packet arrives.
void LAUNCH_PollMailbox(int wait) {
  void* message = nullptr;
  if (wait == 0) {
    if (sceKernelPollMbx(g_inBox, &message) != 0) return;
  } else {
    sceKernelReceiveMbx(g_inBox, &message, nullptr);
  }
  auto* packet = static_cast<volatile LaunchPacket*>(message);
  if (packet == nullptr) return;
  switch (packet->code) {
    case LAUNCH_CODE_NEW_OUTBOX: g_outBox = static_cast<int32_t>(packet->value); break;
    case LAUNCH_CODE_NEW_BLOCK:
      g_block = reinterpret_cast<LauncherBlock*>(static_cast<uintptr_t>(packet->value));
      break;
    case LAUNCH_CODE_VALUE: g_launcherValue = static_cast<int32_t>(packet->value); break;
    default: break;
  }
  // Written last, after the value has been read, and into the sender's own packet. Packets with an
  // unknown code are acknowledged too.
  packet->code = LAUNCH_CODE_ACK;
}

void LAUNCH_SendValue(uint32_t value) { SendPacket(&g_valuePacket, LAUNCH_CODE_VALUE, value); }
void LAUNCH_SendExit(void) { SendPacket(&g_exitPacket, LAUNCH_CODE_EXIT, LAUNCH_EXIT_NORMAL); }
void LAUNCH_SendExitFailed(void) { SendPacket(&g_exitPacket, LAUNCH_CODE_EXIT, LAUNCH_EXIT_BOOT_FAILED); }

void LAUNCH_PowerLock(void) {
  LauncherBlock* block = g_block;
  if (block == nullptr) return;
  sceKernelLockMutex(static_cast<int>(block->powerLockMutex), 1, nullptr);
  // Only the step from 0 to 1 takes the system lock, so nested calls just count. The mutex keeps
  // the test and the increment together.
  if (block->powerLockCount == 0) {
    sceKernelPowerLock(0);
    block->powerLockTaken = 1;
  }
  ++block->powerLockCount;
  sceKernelUnlockMutex(static_cast<int>(block->powerLockMutex), 1);
}

void LAUNCH_PowerUnlock(void) {
  LauncherBlock* block = g_block;
  if (block == nullptr) return;
  sceKernelLockMutex(static_cast<int>(block->powerLockMutex), 1, nullptr);
  // The zero test stops an extra unlock from wrapping the count. After two locks, the first unlock
  // leaves 1 and the second releases the system lock.
  if (block->powerLockCount != 0 && --block->powerLockCount == 0) sceKernelPowerUnlock(0);
  sceKernelUnlockMutex(static_cast<int>(block->powerLockMutex), 1);
}

// Affects this module's globals only; the launcher's block keeps its contents.
void LAUNCH_Reset(void) {
  g_block = nullptr;
  g_inBox = 0;
  g_outBox = 0;
  g_igNumber = g_imNumber = g_launcherValue = 0;
}
