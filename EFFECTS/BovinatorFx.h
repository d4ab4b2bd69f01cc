// The Bovinator's particles, one of which the Zevidazi shares: streak sprites sliding from a start
// to an end point with a decaying speed, three-point size and a late fade; burst quads that fly,
// fall, spin and fade after a delay; and the beam, a wobbling, sagging ribbon along a chain of
// point particles between two moving points with a flare at its end.
//
// Use: at type load BovinatorFx_Register(key), BovinatorFx_RegisterBurst(key) and
// BovinatorFx_RegisterClass(...) (the keys with their level texture in bits 16 to 26); then spawn
// with BovinatorFx_Spawn, BovinatorFx_SpawnBurst and BovinatorFx_InitBeam. The particle passes
// draw them. (The Bovinator's tube is BovinatorFx_Draw in EFFECTS/beams.h.)
#pragma once
#include <cstdint>

#include "ENGINE/par.h"
#include "SHARED/maths.h"

struct BovinatorStreak {
  VEC3 start, end;
  float speed;  // progress a frame
  float speedDecay;  // a frame
  float size0, size1, size2;
  uint32_t colour;
  float sizeBreakpoint;  // progress at which size 1 is reached
  float progress;        // 0 to 1
  float fadeStart;       // progress at which the alpha starts to fall
};
static_assert(sizeof(BovinatorStreak) == 60);

// The owner's streak parameters.
struct BovinatorStreakParams {
  float speed, speedDecay;
  float size0, size1, size2;
  float sizeBreakpoint;
  float fadeStart;
};

struct BovinatorBurst {
  VEC3 position, velocity;
  float speedFactor;
  float angle;
  float spin;  // a frame
  float size;
  float gravity;
  float delay;  // frames before the fade
  float fadeLeft;
  float inverseFade;  // 1 / fade frames
  uint32_t colour;
};
static_assert(sizeof(BovinatorBurst) == 60);

// The owner's wobble record.
struct BovinatorWobble {
  float phase;  // advanced by the beam's draw
  float sagScale, sagLimit, sagOffset;
};

struct BovinatorBeamEmitter {
  PAR_Emitter emitter;  // the beam's point particles (BeamPoint, 20 bytes)
  const VEC3* start;
  const VEC3* end;
  const void* owner;  // the owner's, not read here
  const VEC3* sag;
  VEC3 reference;  // the beam's end point as last drawn
  float halfWidth;
  float phase;
  uint32_t colour;
  BovinatorWobble* wobble;  // null: straight and unscrolled
  uint32_t flareKey;
};

int32_t BovinatorFx_Register(uint32_t key);
int32_t BovinatorFx_RegisterBurst(uint32_t key);
int32_t BovinatorFx_RegisterClass(uint32_t layer, uint32_t texture, uint32_t depthWrites, uint32_t colourTest,
                                  uint32_t stencilBits, uint32_t blend);
void BovinatorFx_Spawn(int32_t particleClass, const BovinatorStreakParams* params, const VEC3* start,
                       const VEC3* end, uint32_t colour, int32_t n);
void BovinatorFx_SpawnBurst(int32_t particleClass, const VEC3* position, const VEC3* velocity, uint32_t colour,
                            float speedFactor, float spin, float size, float delay, float fadeFrames, float gravity);
void BovinatorFx_InitBeam(BovinatorBeamEmitter* beam, int32_t particleClass, const VEC3* start, const VEC3* end,
                          const void* owner, const VEC3* sag, uint32_t colour, uint32_t flareKey, float halfWidth,
                          float density, BovinatorWobble* wobble);
void BovinatorFx_GetBeamPoint(const BovinatorBeamEmitter* beam, VEC3* out);
uint32_t BovinatorFx_DrawStreak(void* out, uint32_t capacity, PAR_Emitter* emitter, const PAR_ClassInfo* info);
uint32_t BovinatorFx_DrawBurst(void* out, uint32_t capacity, PAR_Emitter* emitter, const PAR_ClassInfo* info);
uint32_t BovinatorFx_DrawBeam(void* out, uint32_t capacity, PAR_Emitter* emitter, const PAR_ClassInfo* info);
// Bends a beam point at t along the beam: the sag, then the wobble.
void BovinatorFx_Wobble(VEC3* point, const VEC3* sag, const VEC3* side, const VEC3* up,
                        const BovinatorWobble* wobble, float t);
// Size along a streak: size 0 to size 1 up to the breakpoint, size 1 to size 2 after it.
float BovinatorFx_Ratio(const BovinatorStreak* streak);
