// Display lists and the frame.
//
// Each frame's commands are built into one of two list buffers while the graphics engine draws
// the previous frame from the other; at the end of a frame the finished list is sent and the
// buffers change roles. Call lists built during the update sit at the head of the build buffer,
// each on a 64-byte boundary, and the frame list follows them. The module also sets the engine up
// at level boot, keeps frame, build and engine times in a ring of 32, paces to the vertical blank
// through PSPVRAM, gives the save worker time while it needs the screen, and can write the shown
// frame to a host file.
#pragma once
#include <cstdint>

enum {
  PSP_TIMING_RING = 32,
  PSP_END_FRAME_QUEUE = 8,
  PSP_CAPTURE_LAST = 10000,  // the last capture file number written
  PSP_SIGNAL_FRAME = 0xDEAD,
};

typedef void (*PSP_EndFrameFn)(uint32_t argument);

struct PSP_EndFrameEntry {
  PSP_EndFrameFn fn;
  uint32_t argument;
};

struct PSP_DisplayLists {
  uint32_t listSize;
  uint32_t* buffer0;      // the two list buffers as allocated
  uint32_t* buffer1;
  uint32_t* buildBuffer;  // uncached: where this frame's lists are written
  uint32_t* sendBuffer;   // uncached: the buffer whose list was sent last
  uint32_t usedPart;      // bytes of call lists at the head of the build buffer
  uint32_t frameCounter;
  uint8_t frameOpen;
  uint8_t continuousCapture;
  uint8_t captureRequest;
  uint32_t finishedLength;
  uint32_t lastSentLength;
  uint32_t peakSentLength;
  uint32_t timingIndex;
  uint32_t previousIndex;
  uint64_t lastTick;
  uint32_t wallTime[PSP_TIMING_RING];   // microseconds between frame ticks
  uint32_t buildTime[PSP_TIMING_RING];  // processor build time of a frame
  uint32_t geTime[PSP_TIMING_RING];     // engine time of a sent list
  uint32_t buildStart[PSP_TIMING_RING];
  uint32_t geStart[PSP_TIMING_RING];
  PSP_EndFrameEntry endFrameQueue[PSP_END_FRAME_QUEUE];
  uint32_t endFrameCount;
  uint32_t captureCounter;
};

void PSP_InitSystem(void);
void PSP_InitGraphics(uint32_t listSize);
void PSP_SyncAndSendLast(void);
void PSP_BeginFrame(bool clearColour);
void PSP_EndFrame(bool forceVsync);
// Starts a call list after the ones already built this frame; returns its start.
void* PSP_BeginCallList(void);
void PSP_EndCallList(void);
void PSP_ShutdownGraphics(void);
void PSP_RunEndFrameCallbacks(void);
// Queues an entry for the end of this frame; false when 8 are queued.
bool PSP_QueueEndFrameCallback(PSP_EndFrameFn fn, uint32_t argument);
void PSP_CaptureFrame(const char* path);
void PSP_FrameTimingTick(void);
float PSP_GetFrameTimeMs(void);
float PSP_GetCpuTimeMs(void);
void PSP_GeFinishCallback(int signal);
// The list state (the frame capture switches live here; tests read the rest).
PSP_DisplayLists* PSP_GetDisplayLists(void);
// The dither matrix of every frame, row by row.
extern const int PSP_DitherMatrix[16];
