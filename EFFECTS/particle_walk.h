// The shared skeleton of the particle-type modules: the spawn loop that fills runs of particles
// as the core hands them out, the draw walk that cuts blocks to the vertices left and removes
// dead particles by copying the block's last one over them, and the derived values every
// parameter record uses.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "ENGINE/draw.h"
#include "ENGINE/par.h"
#include "SHARED/scalar.h"

namespace fxmod {

// A seed from one rand() value; every further value of the call is a Park-Miller step of it.
inline float Seed() { return float(std::rand()); }
inline float Next(float* x) {
  *x = MATH_ParkMillerStep(*x);
  return *x;
}
// lo + range x r, with the range stored pre-scaled by 2^-31.
inline float Ranged(float* x, float lo, float range) { return lo + range * Next(x); }
inline float Angle(float* x) { return MATH_AngleFromRand(Next(x)); }
inline float Sign(float* x) { return 1.0f - 2.0f * std::round(Next(x) * MATH_RAND_UNIT); }

inline float FadeFactor(float fadeStart) { return fadeStart <= 0.99f ? 1.0f / (1.0f - fadeStart) : 100.0f; }
inline float Fade(float factor, float life) { return std::min(1.0f, factor * life); }
inline float Range(float lo, float hi) { return (hi - lo) * MATH_RAND_UNIT; }

// Colour channels as floats (red low), and back, each scaled.
struct Channels {
  float r, g, b, a;
};
inline Channels Split(uint32_t c) {
  return {float(c & 0xFF), float(c >> 8 & 0xFF), float(c >> 16 & 0xFF), float(c >> 24)};
}
inline uint32_t Byte(float v) { return uint32_t(std::clamp(v, 0.0f, 255.0f)); }
inline uint32_t Pack(const Channels& c, float k) {
  return Byte(c.r * k) | Byte(c.g * k) << 8 | Byte(c.b * k) << 16 | Byte(c.a * k) << 24;
}

// Spawns n particles of the class run by run, fill(particle, index) writing each; the rest are
// dropped when memory runs out. Returns the particles made.
template <class P, class Fill>
int32_t SpawnRuns(int32_t particleClass, int32_t n, Fill fill) {
  int32_t made = 0;
  while (made < n) {
    int32_t got = 0;
    auto* run = static_cast<P*>(PAR_Spawn(&got, particleClass, n - made));
    if (!run || got <= 0) break;
    for (int32_t i = 0; i < got; ++i, ++made) fill(run[i], made);
  }
  return made;
}

// Runs step(particle, vertices written so far) over each block's live particles, oldest block
// first; step returns the vertices it wrote, or -1 when the particle died.
template <class P, class Step>
uint32_t Walk(PAR_Emitter* emitter, uint32_t capacity, uint32_t perParticle, Step step) {
  uint32_t written = 0;
  const PAR_Block* head = reinterpret_cast<const PAR_Block*>(emitter);
  for (PAR_Block* b = emitter->oldest; b != head; b = b->next) {
    b->count = uint16_t(std::min<uint32_t>(b->count, (capacity - written) / perParticle));
    auto* data = static_cast<P*>(b->data);
    uint32_t i = b->first, end = uint32_t(b->first) + b->count;
    while (i < end) {
      const int32_t n = step(data[i], written);
      if (n >= 0) {
        written += uint32_t(n);
        ++i;
      } else if (i == b->first) {
        ++b->first;
        ++i;
      } else {
        data[i] = data[--end];
      }
    }
    b->count = uint16_t(end - b->first);
  }
  return written;
}

// A class of the module: the key as given, the member's draw callback and particle size.
inline int32_t Register(uint32_t key, PAR_DrawCallback draw, uint16_t size, int32_t verticesPerPrimitive,
                        PAR_UpdateCallback update = nullptr) {
  ParticleClassDesc d{};
  PAR_InitClassDesc(&d, key, draw, size, 0, verticesPerPrimitive, update);
  return PAR_FindOrCreateClass(&d);
}

inline int16_t Depth(int32_t depth) { return int16_t(DRAW_ClampDepth(depth, 0)); }

}  // namespace fxmod
