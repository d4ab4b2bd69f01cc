// Helpers of the strip effects' tests and benchmark: the live particles of an emitter, in block order.
#pragma once
#include <vector>

#include "ENGINE/par.h"

template <class P>
std::vector<P> EmitterParticles(PAR_Emitter* e) {
  std::vector<P> out;
  for (PAR_Block* b = e->oldest; b != reinterpret_cast<PAR_Block*>(e); b = b->next)
    for (uint32_t i = 0; i < b->count; ++i) out.push_back(static_cast<P*>(b->data)[b->first + i]);
  return out;
}
inline int EmitterLive(PAR_Emitter* e) {
  int n = 0;
  for (PAR_Block* b = e->oldest; b != reinterpret_cast<PAR_Block*>(e); b = b->next) n += b->count;
  return n;
}

// Particle memory and the frame's draw buffers in a fresh pool, and a camera at the origin
// looking along +z whose projection passes x and y through with w = z.
#include "ENGINE/UTIL/PSPVRAM.h"
#include "ENGINE/draw.h"
#include "SHARED/mempool.h"
#include "platform/memmap/memmap.h"

// Only the memory: a pool of poolBytes, the particle memory and the draw buffers.
inline void StripTestMemory(uint32_t poolBytes, uint32_t items, uint32_t dataBytes, uint32_t commandBytes) {
  PAR_Shutdown();
  DRAW_Shutdown();
  MEM_AttachBlock(plat::Ptr(0x09000000u), poolBytes);
  PAR_ClearMemoryRequest();
  PAR_RequestMemory(0x40000);
  PAR_AllocateMemory();
  DRAW_ResetReservations();
  DRAW_Reserve(items, dataBytes, commandBytes);
  DRAW_AllocBuffers();
}
// The draw queue's camera at the origin looking along +z, w = z.
inline void StripTestCamera() {
  MATRIX4 camera{}, proj{}, clip{};
  camera.m[0] = camera.m[5] = camera.m[10] = camera.m[15] = 1.0f;
  proj.m[0] = proj.m[5] = 1.0f;
  clip.m[0] = clip.m[5] = 1.0f;
  clip.m[11] = 1.0f;
  DRAW_SetCamera(&camera, &proj, &clip);
}
inline void StripTestSetUp() {
  StripTestMemory(0x400000, 512, 0x40000, 0x10000);
  DRAW_BeginFrame();
  VRAM_SetViewport(2048, 2048, 480, 272);
  VRAM_SetOffset(1808, 1912);
  StripTestCamera();
}
inline void StripTestTearDown() {
  PAR_Shutdown();
  DRAW_Shutdown();
}
