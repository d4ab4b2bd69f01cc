// For the benchmarks of the particle passes: fresh particle memory and a draw queue, a view with
// w = z from a camera at the origin looking down z (both views alike), and the share of the
// 33.3 ms frame that the measured seconds make.
#pragma once
#include <benchmark/benchmark.h>

#include <cstdint>

#include "ENGINE/draw.h"
#include "ENGINE/par.h"
#include "SHARED/mempool.h"
#include "platform/memmap/memmap.h"

namespace benchfx {

// The texture field of a draw key that draws untextured.
constexpr uint32_t kNoTexture = uint32_t(DRAW_TEXTURE_NONE) << 16;

// The live particles of one class's own emitter (classes that draw alike share a chain).
inline int Live(int32_t cls) {
  int n = 0;
  PAR_Emitter* e = &PAR_GetClass(cls)->emitter;
  for (PAR_Block* b = e->oldest; b != reinterpret_cast<PAR_Block*>(e); b = b->next) n += b->count;
  return n;
}

inline void ParticleFrame(uint32_t items) {
  PAR_Shutdown();
  DRAW_Shutdown();
  MEM_AttachBlock(plat::Ptr(plat::kUserMemBase), 0x800000);
  PAR_ClearMemoryRequest();
  PAR_RequestMemory(0x40000);
  PAR_AllocateMemory();
  DRAW_ResetReservations();
  DRAW_Reserve(items, 0x100000, 0x10000);
  DRAW_AllocBuffers();
  DRAW_View* view = DRAW_GetView(0);
  *view = {};
  view->screen.m[0] = 240.0f;
  view->screen.m[5] = -136.0f;
  view->screen.m[11] = 1.0f;
  view->camera.m[0] = view->camera.m[5] = view->camera.m[10] = view->camera.m[15] = 1.0f;
  view->centreX = 2048, view->centreY = 2048, view->depthCentre = 32767.5f;
  view->halfWidth = 240, view->halfHeight = 136, view->scaleX = 240, view->scaleY = 136;
  *DRAW_GetView(1) = *view;  // layers 20 to 23 are drawn through the second view
}

// The counters every particle frame reports, and the memory given back.
inline void EndParticleFrame(benchmark::State& state, double seconds) {
  state.counters["items"] = double(DRAW_ItemCount());
  state.counters["frame_%"] = state.iterations() ? 100.0 * seconds / double(state.iterations()) / (1.0 / 30.0) : 0.0;
  PAR_Shutdown();
  DRAW_Shutdown();
}

}  // namespace benchfx
