/*
 * Builds display lists in two buffers that swap roles, with all state in the one record s_lists.
 * PSP_InitGraphics records the start-up commands into the send buffer, and PSP_SyncAndSendLast
 * sends them. In a frame, call lists advance usedPart, PSP_BeginFrame opens the frame list behind
 * them, and PSP_EndFrame closes it, waits for the engine, shows the picture, swaps the buffers and
 * sends the new list. A signal written near the end of that list brings control back to
 * PSP_GeFinishCallback, which takes the engine's time.
 */
#include "ENGINE/UTIL/PSPSystem.h"

#include <cstdio>
#include <cstring>

#include "CORE/launch.h"
#include "ENGINE/UTIL/PSPVRAM.h"
#include "ENGINE/texture.h"
#include "HUD/saverequest.h"
#include "SHARED/IO/qemio.h"
#include "SHARED/error.h"
#include "SHARED/mempool.h"
#include "platform/ctrl/ctrl.h"
#include "platform/dcache/dcache.h"
#include "platform/display/display.h"
#include "platform/ge/ge.h"
#include "platform/gu/gu.h"
#include "platform/gum/gum.h"
#include "platform/io/io.h"
#include "platform/kernel/kernel.h"

const int PSP_DitherMatrix[16] = {-4, 0, -3, 1, 2, -2, 3, -1, -3, 1, -4, 0, 3, -1, 2, -2};

namespace {

constexpr const char* kSource = "ENGINE/UTIL/PSPSystem";
constexpr uint32_t kCaptureBytes = 480 * 272 * 3;
// Call lists leave this much of the buffer to the frame list, so that the frame list always has
// room for its own end even after the 64-byte alignment.
constexpr uint32_t kFrameListReserve = 64 + 16;

// Static storage starts zeroed, so the null tests on buildBuffer and sendBuffer also hold before
// PSP_InitGraphics has run.
PSP_DisplayLists s_lists;

uint32_t* Uncached(void* p) {
  // Keeps the low 29 address bits and sets bit 30, the PSP's uncached view of the same memory:
  // 0x08812340 becomes 0x48812340. An address that is already uncached comes out unchanged.
  uint32_t a = uint32_t(reinterpret_cast<uintptr_t>(p));
  return reinterpret_cast<uint32_t*>(uintptr_t((a & 0x1FFFFFFFu) | 0x40000000u));
}

uint32_t Align64(uint32_t v) { return (v + 63u) & ~63u; }

// The offset is in bytes and the pointer counts words, so bytes must be a multiple of 4. usedPart
// keeps to that, as it grows by whole words or is rounded up to 64.
uint32_t* At(uint32_t* buffer, uint32_t bytes) { return buffer + bytes / 4; }

void WaitForSaveWorker() {
  if (!SAVE_IsBusy(1)) return;
  const int error = SAVE_GetLastError();
  LauncherBlock* block = LAUNCH_GetBlock();
  if (block && (error == 2 || error == 3 || (error >= 5 && error <= 8))) {
    MUTEX_Guard guard{0};
    MUTEX_Lock(&guard, block->saveExchangeMutex);
    block->saveExchangeWord = 1;
    MUTEX_Unlock(&guard, 2);
    // The mutex is released before each delay so that the worker can take it and answer. The loop
    // ends when the worker is blocked, has changed the word or is no longer busy; it has no time
    // limit.
    for (;;) {
      MUTEX_Lock(&guard, block->saveExchangeMutex);
      bool done = SAVE_GetWorkerBlocked(0) == 1 || block->saveExchangeWord != 1 || !SAVE_IsBusy(1);
      MUTEX_Unlock(&guard, 2);
      if (done) break;
      sceKernelDelayThreadCB(1000);
    }
  } else {
    sceKernelDelayThreadCB(5000);
  }
}

}  // namespace

PSP_DisplayLists* PSP_GetDisplayLists(void) { return &s_lists; }

void PSP_InitSystem(void) {
  MEM_InitializeMemory();
  // The vector unit of the console is plain code on the host: nothing to switch on.
}

void PSP_InitGraphics(uint32_t listSize) {
  PSP_DisplayLists& L = s_lists;
  // Saved across the memset so that capture files keep counting up after graphics is set up again.
  const uint32_t captures = L.captureCounter;
  std::memset(&L, 0, sizeof L);
  L.captureCounter = captures;
  L.listSize = listSize;
  sceGuInit();
  sceGuCallMode(0);
  sceCtrlSetSamplingMode(CTRL_MODE_ANALOG);
  L.buffer0 = static_cast<uint32_t*>(MEM_AllocAligned(64, listSize, 0, kSource, __LINE__));
  L.buffer1 = static_cast<uint32_t*>(MEM_AllocAligned(64, listSize, 0, kSource, __LINE__));
  if (!L.buffer0 || !L.buffer1) {
    ERR_SetContext(ERR_FATAL, "PSP_InitGraphics", kSource, __LINE__, "");
    ERR_Report("Cannot allocate the display lists (%u bytes each).", listSize);
    // buildBuffer and sendBuffer are still null from the memset, which turns the frame and call
    // list functions into no-ops after this failure.
    L.buffer0 = L.buffer1 = nullptr;
    return;
  }
  L.buildBuffer = Uncached(L.buffer1);
  L.sendBuffer = Uncached(L.buffer0);
  L.usedPart = 0;
  sceGuStart(GU_SEND, L.sendBuffer, int(listSize));
  sceGuDisplay(1);
  sceGeEdramSetAddrTranslation(0);
  VRAM_Init();
  TEX_Reset();
  sceGuSetDither(PSP_DitherMatrix);
  sceGuDisable(GU_DITHER);
  // The offset is the viewport centre less half the screen, 1808 and 1912, so the centre at 2048,
  // 2048 lands on pixel 240, 136.
  VRAM_SetOffset(2048 - 240, 2048 - 136);
  VRAM_SetViewport(2048, 2048, 480, 272);
  sceGuScissor(0, 0, 480, 272);
  sceGuEnable(GU_SCISSOR_TEST);
  sceGumSetStackDepths(8, 8, 32, 8);
  sceGumMatrixMode(GUM_PROJECTION);
  sceGumPerspective(0.9498082f, 1.764706f, 1.f, 10000.f);
  sceGuClearStencil(128);
  sceGuStencilFunc(GU_ALWAYS, 255, 255);
  sceGumUpdateMatrix();
  sceGuClearColor(0xffeba63e);
  sceGuShadeModel(GU_SMOOTH);
  sceGuEnable(GU_CLIP_PLANES);
  sceGuEnable(GU_CULL_FACE);
  sceGuLightMode(GU_SINGLE_COLOR);
  sceGuSendCommandi(0x5D, 0xFF);
  sceGuSendCommandi(0x5C, 0x7F7F7F);
  sceGuSendCommandi(0x55, 0x7F7F7F);
  sceGuSendCommandi(0x56, 0x7F7F7F);
  sceGuSetCallback(GU_CALLBACK_SIGNAL, PSP_GeFinishCallback);
  L.finishedLength = uint32_t(sceGuFinish());
  sceKernelDcacheWritebackAll();
}

void PSP_SyncAndSendLast(void) {
  if (!s_lists.sendBuffer) return;
  sceGuSendList(GU_TAIL, s_lists.sendBuffer);
  sceGuSync(0, 0);
  sceDisplayWaitVblankStart();
}

void PSP_BeginFrame(bool clearColour) {
  PSP_DisplayLists& L = s_lists;
  if (!L.buildBuffer) return;
  L.usedPart = Align64(L.usedPart);
  sceGuStart(GU_SEND, At(L.buildBuffer, L.usedPart), int(L.listSize - L.usedPart));
  L.frameOpen = 1;
  VRAM_SelectFrameTarget();
  TEX_ResetBinding();
  sceGuClear(clearColour ? 0x17 : 0x14);
  ++L.frameCounter;
  sceGuSetDither(PSP_DitherMatrix);
}

void PSP_EndFrame(bool forceVsync) {
  PSP_DisplayLists& L = s_lists;
  if (!L.buildBuffer) return;
  const uint32_t now = sceKernelGetSystemTimeLow();
  // Must come before the tick, which moves timingIndex. The start was stored in this same slot at
  // the end of the last PSP_EndFrame, so the waits in there are not counted.
  L.buildTime[L.timingIndex] = now - L.buildStart[L.timingIndex];
  sceKernelDcacheWritebackAll();
  // Writes the signal into the list, so it has to run while the list is still open, before
  // sceGuFinish.
  PSP_FrameTimingTick();
  L.frameOpen = 0;
  L.finishedLength = uint32_t(sceGuFinish());
  // The engine may still be reading the send buffer. It must be done before the swap below makes
  // that buffer the one to write.
  sceGuSync(0, 0);
  // The frame list had the room after the call lists; the writers stop at its end, so a longer
  // list lost its tail.
  if (L.finishedLength > L.listSize - L.usedPart) display::DebugText(4, 100, 0xff0000ff, "Display list overrun");
  PSP_RunEndFrameCallbacks();
  WaitForSaveWorker();
  VRAM_WaitVsyncAndSwap(forceVsync);
  if (L.continuousCapture) PSP_CaptureFrame(nullptr);
  if (L.captureRequest) {
    PSP_CaptureFrame(nullptr);
    L.captureRequest = 0;
  }
  uint32_t* built = L.buildBuffer;
  L.buildBuffer = L.sendBuffer;
  L.sendBuffer = built;
  // The frame list starts at usedPart, behind the call lists, so the offset is cleared only after
  // the send.
  sceGuSendList(GU_TAIL, At(L.sendBuffer, L.usedPart));
  L.usedPart = 0;
  const uint32_t mark = sceKernelGetSystemTimeLow();
  L.buildStart[L.timingIndex] = mark;
  L.geStart[L.timingIndex] = mark;
}

void* PSP_BeginCallList(void) {
  PSP_DisplayLists& L = s_lists;
  if (!L.buildBuffer) return nullptr;
  L.usedPart = Align64(L.usedPart);
  uint32_t* start = At(L.buildBuffer, L.usedPart);
  // The comparison keeps the unsigned subtraction from wrapping. With a listSize of 1024 and 960
  // bytes used, 960 + 80 exceeds 1024 and the room is 0.
  uint32_t room = L.listSize > L.usedPart + kFrameListReserve ? L.listSize - L.usedPart - kFrameListReserve : 0;
  sceGuStart(GU_CALL, start, int(room));
  return start;
}

void PSP_EndCallList(void) {
  PSP_DisplayLists& L = s_lists;
  if (!L.buildBuffer) return;
  // Finds the start again from usedPart, so each begin needs its end before another call list is
  // begun.
  uint32_t* start = At(L.buildBuffer, L.usedPart);
  sceGuFinish();
  // What was written, not what was asked: a call list that overran stays inside its room.
  L.usedPart += uint32_t(static_cast<uint32_t*>(sceGuGetCursor()) - start) * 4;
}

void PSP_ShutdownGraphics(void) {
  sceGuSync(0, 0);
  sceGuSetCallback(GU_CALLBACK_SIGNAL, nullptr);
  sceGuTerm();
  MEM_DeinitializeMemory();
}

void PSP_RunEndFrameCallbacks(void) {
  PSP_DisplayLists& L = s_lists;
  // The count is read again on each pass, so an entry queued by a running callback still runs in
  // this loop if there is room for it.
  for (uint32_t i = 0; i < L.endFrameCount; ++i)
    if (L.endFrameQueue[i].fn) L.endFrameQueue[i].fn(L.endFrameQueue[i].argument);
  L.endFrameCount = 0;
}

bool PSP_QueueEndFrameCallback(PSP_EndFrameFn fn, uint32_t argument) {
  PSP_DisplayLists& L = s_lists;
  if (L.endFrameCount >= PSP_END_FRAME_QUEUE) return false;
  L.endFrameQueue[L.endFrameCount++] = {fn, argument};
  return true;
}

void PSP_CaptureFrame(const char* path) {
  PSP_DisplayLists& L = s_lists;
  // The limit holds for a given path too, since each file that opens advances the counter.
  if (L.captureCounter > PSP_CAPTURE_LAST) return;
  auto* pixels = static_cast<uint8_t*>(MEM_Alloc(kCaptureBytes, 0, kSource, __LINE__));
  if (!pixels) return;
  int fd;
  if (path) {
    fd = qemIoOpen(path, 0x602, 0777);
  } else {
    char mapped[QEMIO_PATH_SIZE];
    qemIoMapPath(mapped, sizeof mapped, "host0:c:\\psp");
    sceIoMkdir(mapped, 0777);
    qemIoMapPath(mapped, sizeof mapped, "host0:c:\\psp\\capture");
    sceIoMkdir(mapped, 0777);
    char name[64];
    std::snprintf(name, sizeof name, "host0:c:\\psp\\capture\\frame%05u.tga", L.captureCounter);
    fd = qemIoOpen(name, 0x602, 0777);
  }
  if (fd > 0) {
    // Read through the uncached view, so the processor sees what the engine drew and not old cache
    // lines.
    const uint8_t* fb = reinterpret_cast<const uint8_t*>(Uncached(static_cast<uint8_t*>(sceGeEdramGetAddr()) +
                                                                   VRAM_ScreenTarget.colourOffset));
    for (int y = 0; y < 272; ++y)
      for (int x = 0; x < 480; ++x) {
        // Rows in video memory are 512 pixels apart but only 480 are kept. Pixel x 2, y 1 is read
        // at byte 2056 and written at 1446, with red and blue exchanged for the TGA order.
        const uint8_t* p = fb + (size_t(y) * 512 + x) * 4;
        uint8_t* o = pixels + (size_t(y) * 480 + x) * 3;
        o[0] = p[2];
        o[1] = p[1];
        o[2] = p[0];
      }
    const uint8_t header[18] = {0, 0, 2, 0, 0, 0, 0, 32, 0, 0, 0, 0, 480 & 255, 480 >> 8, 272 & 255, 272 >> 8, 24, 0x60};
    sceIoWrite(fd, header, sizeof header);
    sceIoWrite(fd, pixels, kCaptureBytes);
    ++L.captureCounter;
    qemIoClose(fd);
  }
  MEM_FreeLast(pixels);
}

void PSP_FrameTimingTick(void) {
  PSP_DisplayLists& L = s_lists;
  L.previousIndex = L.timingIndex;
  L.timingIndex = (L.timingIndex + 1) % PSP_TIMING_RING;
  sceGuSignal(GU_BEHAVIOR_SUSPEND, PSP_SIGNAL_FRAME);
  const uint64_t now = uint64_t(sceKernelGetSystemTimeWide());
  // The time goes into the new slot while the getters read previousIndex, so PSP_GetFrameTimeMs
  // gives the interval that ended one tick earlier.
  L.wallTime[L.timingIndex] = uint32_t(now - L.lastTick);
  L.lastTick = now;
}

float PSP_GetFrameTimeMs(void) { return float(s_lists.wallTime[s_lists.previousIndex]) / 1000.f; }
float PSP_GetCpuTimeMs(void) { return float(s_lists.buildTime[s_lists.previousIndex]) / 1000.f; }

void PSP_GeFinishCallback(int signal) {
  if (signal != PSP_SIGNAL_FRAME) return;
  PSP_DisplayLists& L = s_lists;
  L.lastSentLength = L.finishedLength;
  if (L.finishedLength > L.peakSentLength) L.peakSentLength = L.finishedLength;
  // Taken before sceGeContinue, which answers the suspending signal, so the time covers the list
  // up to that signal.
  L.geTime[L.timingIndex] = sceKernelGetSystemTimeLow() - L.geStart[L.timingIndex];
  sceGeContinue();
}
