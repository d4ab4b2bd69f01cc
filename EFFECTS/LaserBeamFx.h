// The VeruvEvizez's muzzle beam: a two-point trail (drawn by the trail writers) and two layers of
// glowing sprites streaming out of the muzzle along its forward axis. Each layer's emission rate,
// spread, size, life and speed blend between a weak and a strong setting by an intensity in
// [0, 1] the weapon gives each frame. The sprites live in the muzzle's frame and follow it.
//
// Use: at type load LaserBeamFx_RegisterClasses(desc) and LaserBeamFx_Init(desc); when the beam
// starts LaserBeamFx_InitEmitters(emitters, desc, frame) and LaserBeamFx_Setup(trail, desc); every
// frame it shows LaserBeamFx_Update(trail, desc, emitters, intensity), then
// LaserBeamFx_ReserveVertices / LaserBeamFx_CommitVertices around the trail writing; at its end
// LaserBeamFx_ReleaseEmitters(emitters).
#pragma once
#include <cstdint>

#include "EFFECTS/beams.h"
#include "ENGINE/par.h"
#include "SHARED/maths.h"

struct LaserBeamRange {
  float spread;
  float sizeMin, sizeMax;
  float lifeMin, lifeMax;    // frames
  float speedMin, speedMax;  // distance a frame
  // Derived by LaserBeamFx_InitRange, scaled to raw random values (x 2^-31).
  float spreadFactor;  // -2 x spread
  float sizeRange, lifeRange, speedRange;
};

struct LaserBeamLayer {
  uint32_t slot;
  uint32_t key;
  float rate0, rate1;  // sprites a frame at intensity 0 and 1
  LaserBeamRange weak, strong;
  float brightnessMin, brightnessMax;
  uint32_t colour;
  float brightnessRange;  // derived, x 2^-31
  int32_t classHandle;
};

struct LaserBeamDesc {
  uint32_t trailSlot;
  uint32_t trailKey;
  float weaponValues[2];  // the weapon's own
  FX_PhaseRows trail;
  LaserBeamLayer layers[2];
};

// A layer's emitter and the frame its sprites live in.
struct LaserBeamEmitter {
  PAR_Emitter emitter;
  const MATRIX34* frame;
};

// The trail writers' record and each layer's carry of fractional sprites.
struct LaserBeamTrail {
  FX_Phases phases;
  float carry[2];
};

struct LaserBeamSprite {
  float life;  // 1 at its start, 0 at the end of its travel
  float rate;  // life a frame
  VEC3 base;   // where it ends up
  VEC3 motion;
  uint32_t colour;
  float size;
};
static_assert(sizeof(LaserBeamSprite) == 40);

// The beam segment sprites start along: points and directions in the frame.
struct LaserBeamSegment {
  VEC3 start, startDirection;
  VEC3 end, endDirection;
};

// The VeruvEvizez's two sprite layers.
extern const LaserBeamLayer LaserBeamFx_VeruvEvizezLayers[2];

void LaserBeamFx_RegisterClasses(LaserBeamDesc* desc);
int32_t LaserBeamFx_RegisterClass(uint32_t key);
void LaserBeamFx_Init(LaserBeamDesc* desc);
void LaserBeamFx_InitLayer(LaserBeamLayer* layer);
void LaserBeamFx_InitRange(LaserBeamRange* range);
void LaserBeamFx_InitEmitters(LaserBeamEmitter emitters[2], const LaserBeamDesc* desc, const MATRIX34* frame);
void LaserBeamFx_InitEmitter(LaserBeamEmitter* emitter, const LaserBeamLayer* layer, const MATRIX34* frame);
void LaserBeamFx_ReleaseEmitters(LaserBeamEmitter emitters[2]);
void LaserBeamFx_ReleaseEmitter(LaserBeamEmitter* emitter);
void LaserBeamFx_Setup(LaserBeamTrail* trail, const LaserBeamDesc* desc);
void LaserBeamFx_Update(LaserBeamTrail* trail, const LaserBeamDesc* desc, LaserBeamEmitter emitters[2],
                        float intensity);
// Room for points x 2 trail quads; null when it does not fit.
void* LaserBeamFx_ReserveVertices(uint32_t points);
void LaserBeamFx_CommitVertices(const LaserBeamDesc* desc, uint32_t points);
// n sprites of the layer, sprite i born at t0 + i x dt along the segment.
void LaserBeamFx_Emit(LaserBeamEmitter* emitter, const LaserBeamLayer* layer, const LaserBeamSegment* segment,
                      int32_t n, float t0, float dt, float intensity);
uint32_t LaserBeamFx_Draw(void* out, uint32_t capacity, PAR_Emitter* emitter, const PAR_ClassInfo* info);
