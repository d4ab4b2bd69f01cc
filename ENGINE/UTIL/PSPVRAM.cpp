/*
 * Hands out video memory from a bump allocator, directs drawing into targets and paces the buffer
 * swap. VRAM_Init must come first: it finds the EDRAM base, rewinds the allocator and lets
 * VRAM_SetupTargets place the off-screen targets. Drawing code then switches surfaces with
 * VRAM_SetRenderTarget, which also records the screen offset and viewport for the getters. At the
 * end of a frame VRAM_WaitVsyncAndSwap turns the frame time into a rate, asks VRAM_PacingUpdate
 * whether to wait for the blank, and exchanges the offsets of the screen and frame targets.
 */
#include "ENGINE/UTIL/PSPVRAM.h"

#include <cstring>

#include "CORE/game_state.h"
#include "ENGINE/UTIL/PSPSystem.h"
#include "ENGINE/texture.h"
#include "SHARED/mempool.h"
#include "platform/display/display.h"
#include "platform/ge/ge.h"
#include "platform/gu/gu.h"
#include "platform/kernel/kernel.h"

VRAM_Target VRAM_ScreenTarget = {VRAM_FRAME0_OFFSET, VRAM_DEPTH_OFFSET, 480, 272, VRAM_STRIDE, 3};
VRAM_Target VRAM_FrameTarget = {VRAM_FRAME1_OFFSET, VRAM_DEPTH_OFFSET, 480, 272, VRAM_STRIDE, 3};
VRAM_Target VRAM_DepthViewTarget = {VRAM_DEPTH_OFFSET, VRAM_DEPTH_OFFSET, 480, 272, VRAM_STRIDE, 0};
// The zero offsets here and in the small target are placeholders until VRAM_SetupTargets allocates
// the blocks.
VRAM_Target VRAM_EffectTarget = {0, 0, 256, 128, 256, 0};
VRAM_Target VRAM_SmallTarget = {0, 0, 64, 64, 64, 0};
uint32_t VRAM_ClearColour = 0;

namespace {

struct LogEntry {
  uint32_t sizeAndKind;  // size in the low 24 bits, kind in the top 8
  uint32_t address;
};

// Null until VRAM_Init has run; VRAM_Alloc refuses every request until then.
uint8_t* s_base = nullptr;
uint8_t* s_next = nullptr;
uint32_t s_count = 0;
LogEntry s_log[VRAM_MAX_ALLOCATIONS];
uint32_t s_kindTotals[VRAM_KIND_COUNT];

uint32_t s_rateRing[3];
uint32_t s_paceFrames = 0;
uint8_t s_locked = 1;
uint32_t s_lastVcount = 0;

// Copies of the last values written, kept for the getters. The start values centre a 480 x 272
// picture on 2048, 2048.
int32_t s_offset[2] = {2048 - 240, 2048 - 136};
int32_t s_viewport[4] = {2048, 2048, 480, 272};

uint32_t OffsetOf(const void* p) { return uint32_t(static_cast<const uint8_t*>(p) - s_base); }

}  // namespace

void VRAM_Init(void) {
  std::memset(s_kindTotals, 0, sizeof s_kindTotals);
  s_base = static_cast<uint8_t*>(sceGeEdramGetAddr());
  // The allocator is rewound before the targets are set up, because they are its first customers.
  // Blocks handed out earlier are not tracked further, and their memory is given out again.
  s_count = 0;
  s_next = s_base + VRAM_FREE_OFFSET;
  VRAM_SetupTargets();
}

void VRAM_SetupTargets(void) {
  const VRAM_Target& s = VRAM_ScreenTarget;
  sceGuDrawBuffer(int(s.pixelFormat), s.colourOffset, VRAM_STRIDE);
  sceGuDispBuffer(480, 272, VRAM_FrameTarget.colourOffset, VRAM_STRIDE);
  sceGuDepthBuffer(s.depthOffset, s.stride);
  // Depth runs backwards, with near at 65535 and far at 0. That is why the test passes on
  // greater-or-equal and the buffer is cleared to 0, the farthest value.
  sceGuDepthRange(65535, 0);
  sceGuDepthFunc(GU_GEQUAL);
  sceGuEnable(GU_DEPTH_TEST);
  sceGuClearDepth(0);
  void* effectColour = VRAM_Alloc(0x10000, VRAM_KIND_TARGET);
  void* effectDepth = VRAM_Alloc(0x10000, VRAM_KIND_TARGET);
  VRAM_EffectTarget = {effectColour ? OffsetOf(effectColour) : 0, effectDepth ? OffsetOf(effectDepth) : 0, 256, 128, 256, 0};
  void* small = VRAM_Alloc(8192, VRAM_KIND_TARGET);
  VRAM_SmallTarget = {small ? OffsetOf(small) : 0, 0, 64, 64, 64, 0};
  // Set rather than added, so that a second level start does not move it again.
  VRAM_DepthViewTarget.colourOffset = VRAM_DEPTH_OFFSET + VRAM_DEPTH_MIRROR;
}

void* VRAM_Alloc(uint32_t size, int32_t kind) {
  if (!s_base) return nullptr;
  const uint32_t rounded = (size + 15u) & ~15u;
  // The first check catches a size that wraps when rounded: 0xFFFFFFF8 becomes 0, which is less
  // than the request.
  if (rounded < size || s_count >= VRAM_MAX_ALLOCATIONS) return nullptr;
  // A block may not end exactly at the end of the EDRAM.
  if (uint64_t(s_next - s_base) + rounded >= VRAM_EDRAM_SIZE) return nullptr;
  // A kind outside the table still gets its block; it is just not totalled.
  if (kind >= 0 && kind < VRAM_KIND_COUNT) s_kindTotals[kind] += rounded;
  s_log[s_count] = {(rounded & 0xFFFFFFu) | (uint32_t(kind) << 24), uint32_t(reinterpret_cast<uintptr_t>(s_next))};
  void* result = s_next;
  s_next += rounded;
  ++s_count;
  return result;
}

void* VRAM_AllocOrHeap(uint32_t size, int32_t kind) {
  void* p = VRAM_Alloc(size, kind);
  // The caller gets no sign of which memory it received. The pool is asked for the size before
  // rounding.
  return p ? p : MEM_Alloc(size, 0, "ENGINE/UTIL/PSPVRAM", __LINE__);
}

void VRAM_SetRenderTarget(const VRAM_Target* t, int32_t clearFlags) {
  sceGuDrawBufferList(int(t->pixelFormat), t->colourOffset, t->stride);
  sceGuDepthBuffer(t->depthOffset, t->stride);
  // Puts the centre of the drawing space, 2048, in the middle of the target. For 480 x 272 the
  // offset is 1808, 1912.
  VRAM_SetOffset(2048 - t->width / 2, 2048 - t->height / 2);
  VRAM_SetViewport(2048, 2048, t->width, t->height);
  sceGuDepthRange(65520, 16);
  sceGuScissor(0, 0, t->width, t->height);
  sceGuEnable(GU_SCISSOR_TEST);
  if (clearFlags) {
    sceGuClearStencil(0);
    sceGuClearColor(VRAM_ClearColour);
    sceGuClear(clearFlags | GU_FAST_CLEAR);
  }
}

void VRAM_SelectFrameTarget(void) {
  VRAM_SetRenderTarget(&VRAM_FrameTarget, 0);
  // Sets the colour for a later clear, since passing 0 above skips the block that would set it.
  sceGuClearColor(VRAM_ClearColour);
}

void VRAM_BindTargetTexture(const VRAM_Target* t) {
  if (t->pixelFormat <= 3) sceGuTexMode(int(t->pixelFormat), 0, 0, 0);
  sceGuTexImage(0, t->width, t->height, t->stride, static_cast<uint8_t*>(sceGeEdramGetAddr()) + t->colourOffset);
  // The texture cache may still hold texels from before the target was drawn into. The binding is
  // forgotten too, because this texture was set without the registry.
  sceGuTexFlush();
  TEX_ResetBinding();
}

void VRAM_CopyTarget(const VRAM_Target* source, const VRAM_Target* destination, bool clear) {
  VRAM_SetRenderTarget(destination, clear ? 1 : 0);
  VRAM_BindTargetTexture(source);
  sceGuDisable(GU_DEPTH_TEST);
  sceGuDisable(GU_LIGHTING);
  for (int l = GU_LIGHT0; l <= GU_LIGHT3; ++l) sceGuDisable(l);
  sceGuEnable(GU_TEXTURE_2D);
  sceGuDisable(GU_ALPHA_TEST);
  sceGuColor(0xFFFFFFFF);
  // A 4 x 16 grid of sprites rather than one.
  const int sw = source->width / 4, sh = source->height / 16;
  const int dw = destination->width / 4, dh = destination->height / 16;
  struct Vertex {
    uint16_t u, v;
    int16_t x, y, z;
  };
  static_assert(sizeof(Vertex) == 10, "10-byte sprite vertices");
  // 64 sprites of two 10-byte corners, 1280 bytes taken from the current display list.
  auto* v = static_cast<Vertex*>(sceGuGetMemory(4 * 16 * 20));
  if (!v) return;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 16; ++j) {
      *v++ = {uint16_t(i * sw), uint16_t(j * sh), int16_t(i * dw), int16_t(j * dh), 0};
      *v++ = {uint16_t((i + 1) * sw), uint16_t((j + 1) * sh), int16_t((i + 1) * dw), int16_t((j + 1) * dh), 0};
    }
  // v has moved past all 128 vertices, so the draw starts 128 back. The type means 16-bit texture
  // coordinates, 16-bit positions and no transform, so both are plain texels and pixels.
  sceGuDrawArray(GU_SPRITES, 0x800102, 128, nullptr, v - 128);
}

void VRAM_SetOffset(int32_t x, int32_t y) {
  s_offset[0] = x;
  s_offset[1] = y;
  sceGuOffset(uint32_t(x), uint32_t(y));
}

void VRAM_SetViewport(int32_t cx, int32_t cy, int32_t w, int32_t h) {
  s_viewport[0] = cx;
  s_viewport[1] = cy;
  s_viewport[2] = w;
  s_viewport[3] = h;
  sceGuViewport(cx, cy, w, h);
}

void VRAM_GetOffset(int32_t* x, int32_t* y) {
  if (x) *x = s_offset[0];
  if (y) *y = s_offset[1];
}

void VRAM_GetViewport(int32_t* cx, int32_t* cy, int32_t* w, int32_t* h) {
  if (cx) *cx = s_viewport[0];
  if (cy) *cy = s_viewport[1];
  if (w) *w = s_viewport[2];
  if (h) *h = s_viewport[3];
}

uint8_t VRAM_PacingUpdate(uint32_t sample, bool forceLock) {
  // The ring keeps the last three samples. All three must be below 29 to unlock and at least 31 to
  // lock again, so a rate hovering around 30 changes nothing.
  s_rateRing[s_paceFrames % 3] = sample;
  if (s_paceFrames >= 4) {
    if (s_locked) {
      if (s_rateRing[0] < 29 && s_rateRing[1] < 29 && s_rateRing[2] < 29) s_locked = 0;
    } else if (s_rateRing[0] >= 31 && s_rateRing[1] >= 31 && s_rateRing[2] >= 31) {
      s_locked = 1;
    }
  }
  ++s_paceFrames;
  // Applied after the ring is updated, so samples keep counting while the lock is forced.
  if (forceLock) s_locked = 1;
  return s_locked;
}

void VRAM_ResetPacing(void) {
  std::memset(s_rateRing, 0, sizeof s_rateRing);
  s_paceFrames = 0;
  s_locked = 1;
  s_lastVcount = 0;
}

void VRAM_WaitVsyncAndSwap(bool forceVsync) {
  // Must precede the swap: the buffer drawn next is the one the screen target names now.
  VRAM_FrameTarget.colourOffset = VRAM_ScreenTarget.colourOffset;
  const float t = PSP_GetFrameTimeMs();
  // A frame time near zero counts as 1000 frames per second, which avoids the division. The result
  // is cut to a whole number, so 33.4 ms gives 29.
  const uint32_t sample = t <= 0.01f ? 1000u : uint32_t(1000.f / t);
  if (VRAM_PacingUpdate(sample, !GAME_IsState(4) || forceVsync)) {
    // At most 30 frames per second on the 60 Hz display: a second blank when only one has passed
    // since the last swap.
    sceDisplayWaitVblankStart();
    if (sceDisplayGetVcount() == s_lastVcount + 1) sceDisplayWaitVblankStart();
    s_lastVcount = sceDisplayGetVcount();
  } else {
    // Unlocked frames give up the processor for 100 microseconds and swap without waiting for a
    // blank.
    sceKernelDelayThread(100);
  }
  VRAM_ScreenTarget.colourOffset = sceGuSwapBuffers();
}

uint32_t VRAM_AllocationCount(void) { return s_count; }
uint32_t VRAM_KindTotal(int32_t kind) { return kind >= 0 && kind < VRAM_KIND_COUNT ? s_kindTotals[kind] : 0; }
