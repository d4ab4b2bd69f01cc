// For tests and benchmarks of what is drawn through the draw queue: a fresh queue on the current
// memory pool, the 480 x 272 viewport, and a camera through which x and y pass straight and w is
// z (so a point at depth z projects to x / z, y / z; depth column 0).
#pragma once
#include "ENGINE/UTIL/PSPVRAM.h"
#include "ENGINE/draw.h"

inline void DRAWTEST_PassThroughCamera() {
  MATRIX4 proj{}, clip{};
  proj.m[0] = proj.m[5] = 1.0f;
  clip.m[0] = clip.m[5] = 1.0f;
  clip.m[11] = 1.0f;
  DRAW_SetCamera(nullptr, &proj, &clip);
}

inline void DRAWTEST_StartQueue() {
  DRAW_Shutdown();
  DRAW_ResetReservations();
  DRAW_Reserve(512, 0x40000, 0x10000);
  DRAW_AllocBuffers();
  DRAW_BeginFrame();
  VRAM_SetViewport(2048, 2048, 480, 272);
  VRAM_SetOffset(1808, 1912);
  DRAWTEST_PassThroughCamera();
}
