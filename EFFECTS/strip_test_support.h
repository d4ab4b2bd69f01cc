// Helpers of the strip effects' tests: the live particles of an emitter, in block order.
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
