// VRAM layout, render targets and frame pacing.
//
// The 2 MB of video memory hold two 32-bit frame buffers and one 16-bit depth buffer at fixed
// offsets, then a bump allocator for everything else placed in VRAM at load time. Each drawing
// surface is one VRAM_Target; drawing is directed into a target, a target can be bound as a
// texture or copied into another, and each frame end paces to the vertical blank (30 frames per
// second at most, with a hysteresis on the measured rate) before the frame buffers swap.
#pragma once
#include <cstdint>

enum {
  VRAM_FRAME0_OFFSET = 0x000000,
  VRAM_FRAME1_OFFSET = 0x088000,
  VRAM_DEPTH_OFFSET = 0x110000,
  VRAM_FREE_OFFSET = 0x154000,
  VRAM_EDRAM_SIZE = 0x200000,
  VRAM_DEPTH_MIRROR = 0x600000,  // the mirror that presents the depth buffer as a 16-bit image
  VRAM_STRIDE = 512,
  VRAM_MAX_ALLOCATIONS = 4096,
  VRAM_KIND_COUNT = 19,
};

// Allocation kinds.
enum {
  VRAM_KIND_GENERAL = 0,
  VRAM_KIND_TEXTURE = 1,
  VRAM_KIND_MODEL_TEXTURE = 2,
  VRAM_KIND_TIE_MESH = 4,
  VRAM_KIND_SHRUB = 5,
  VRAM_KIND_ANIM_DATA = 6,
  VRAM_KIND_TARGET = 9,
};

// Pixel formats of a target: 0 5-6-5, 1 5-5-5-1, 2 4-4-4-4, 3 8-8-8-8.
struct VRAM_Target {
  uint32_t colourOffset;  // from the EDRAM base
  uint32_t depthOffset;
  uint16_t width, height;
  uint16_t stride;        // buffer width in pixels
  uint32_t pixelFormat;
};

extern VRAM_Target VRAM_ScreenTarget;     // the library's draw buffer (the buffer drawn next)
extern VRAM_Target VRAM_FrameTarget;      // where each frame's list draws
extern VRAM_Target VRAM_DepthViewTarget;  // the depth buffer seen as a 16-bit image
extern VRAM_Target VRAM_EffectTarget;     // off-screen target of effects, 2 x 64 KB
extern VRAM_Target VRAM_SmallTarget;      // 64 x 64 off-screen target, no depth buffer
extern uint32_t VRAM_ClearColour;         // 0xAABBGGRR, the frame's clear colour

void VRAM_Init(void);
void VRAM_SetupTargets(void);
// A block of VRAM (size rounded up to 16), or null when 4096 blocks were handed out or the block
// would reach the end of the EDRAM.
void* VRAM_Alloc(uint32_t size, int32_t kind);
// VRAM_Alloc, else a 16-byte aligned block of the main pool.
void* VRAM_AllocOrHeap(uint32_t size, int32_t kind);
// Clear flags: 1 colour, 2 stencil, 4 depth (0: no clear).
void VRAM_SetRenderTarget(const VRAM_Target* target, int32_t clearFlags);
void VRAM_SelectFrameTarget(void);
void VRAM_BindTargetTexture(const VRAM_Target* target);
void VRAM_CopyTarget(const VRAM_Target* source, const VRAM_Target* destination, bool clear);
void VRAM_SetOffset(int32_t x, int32_t y);
void VRAM_SetViewport(int32_t centreX, int32_t centreY, int32_t width, int32_t height);
void VRAM_GetOffset(int32_t* x, int32_t* y);
void VRAM_GetViewport(int32_t* centreX, int32_t* centreY, int32_t* width, int32_t* height);
void VRAM_WaitVsyncAndSwap(bool forceVsync);

// Pacing: takes one frame-rate sample and returns the lock flag for this frame (1: wait for the
// vertical blank). Force lock comes from a game state other than play or a forced vertical sync.
uint8_t VRAM_PacingUpdate(uint32_t sample, bool forceLock);
// Back to the start: locked, no samples, frame counter 0 (level start and tests).
void VRAM_ResetPacing(void);
// Allocator state, for reports and tests.
uint32_t VRAM_AllocationCount(void);
uint32_t VRAM_KindTotal(int32_t kind);
