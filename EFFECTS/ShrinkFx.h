// The ShrinkBeam's helix ribbons: a particle class whose particles are only sample points along the
// line between two caller-owned points (each holds its t), and a draw callback that rebuilds the
// coil around that line every frame from the live end points and the emitter's two phases. Nothing
// ages; the points stay until the owner releases the emitter.
#pragma once
#include <cstdint>

#include "ENGINE/par.h"
#include "SHARED/maths.h"

// The owner's build constants of a helix.
struct ShrinkBeamParams {
  float density;    // points per unit of length
  float stepA;      // phase A turned per point, radians
  float amplitude;  // base distance of the coil from the line
  float swing;      // amplitude added times cos of phase B
  float growth;     // with the growth flag: amplitude x growth x t
  float stepB;      // phase B turned per point, radians
  uint8_t growthFlag;
  uint8_t pad[3];
};
static_assert(sizeof(ShrinkBeamParams) == 28);

// The emitter of one ribbon. The ShrinkBeam's other ribbon classes keep the same layout: its
// spirals keep their scale vector where a helix keeps its parameter record, its straight beam its
// texture scroll in phase A.
struct ShrinkBeamEmitter {
  PAR_Emitter emitter;  // the class index is the ribbon's particle class
  const VEC3* start;    // read every frame
  const VEC3* end;
  float phaseA;  // radians, the owner's to turn
  float phaseB;  // radians; pi after the start
  float halfWidth;
  uint32_t colour;
  union {
    const ShrinkBeamParams* params;  // helixes
    const VEC3* scale;               // the ShrinkBeam's spirals
  };
};
static_assert(sizeof(ShrinkBeamEmitter) == 48);

// A point: live mark (1.0; the draw takes particles whose first float is above 0) and t, 0 at the
// start point.
struct ShrinkBeamPoint {
  float live;
  float t;
  float spare[3];
};
static_assert(sizeof(ShrinkBeamPoint) == 20);

// The class key: triangle strips of vertex format 8, clamped and alpha-tested.
uint32_t ShrinkFx_Key(uint32_t layer, uint32_t texture, uint32_t flagA, uint32_t flagB, uint32_t drawFlags,
                      uint32_t blend);
// The helix class (found or made at the owner's type load); -1 when the class table is full.
int32_t ShrinkFx_Register(uint32_t layer, uint32_t texture, uint32_t flagA, uint32_t flagB, uint32_t drawFlags,
                          uint32_t blend);
// An empty emitter of the class in 512-byte chunks.
void ShrinkFx_InitEmitter(ShrinkBeamEmitter* e, int32_t particleClass);
// Appends the point t; with the break flag and a point present, a copy of the newest first, then
// t twice, so the parts before and after join through degenerate triangles.
void ShrinkFx_Spawn(ShrinkBeamEmitter* e, const float* t, uint8_t breakFlag);
// Sets the emitter up between the two points (phase A 0, phase B pi) and places trunc(length x
// density) points at t = i / count; a beam shorter than 1 / density has none.
void ShrinkFx_StartBeam(int32_t particleClass, ShrinkBeamEmitter* e, const ShrinkBeamParams* p, const VEC3* start,
                        const VEC3* end, uint32_t colour, float halfWidth);
void ShrinkFx_ReleaseEmitter(ShrinkBeamEmitter* e);
// The class's draw callback. Points past the budget are not drawn this frame and stay.
uint32_t ShrinkFx_Draw(void* out, uint32_t capacity, PAR_Emitter* emitter, const PAR_ClassInfo* info);
