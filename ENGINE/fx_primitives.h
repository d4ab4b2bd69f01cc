// Effect primitives: a rotating camera-facing quad (kind 1) and two kinds of camera-facing beam
// between two world points (kinds 2 and 3), each a particle class whose draw callback writes the
// vertices while the particle system draws its classes into the draw queue. A primitive may carry
// a per-frame function, which removes its particle by clearing the current-particle slot.
#pragma once
#include <cstdint>

#include "ENGINE/par.h"
#include "SHARED/maths.h"

// Called with the particle and the function itself.
typedef void (*FX_PrimitiveFn)(void* particle, void* function);

struct FX_QuadPrimitive {  // kind 1, 108 bytes
  FX_PrimitiveFn function;
  uint8_t hidden;
  uint8_t spare;
  int16_t depthBias;
  uint32_t colour;
  VEC3 centre;
  float halfSize;
  float sine, cosine;
  uint8_t user[108 - 36];
};
static_assert(sizeof(FX_QuadPrimitive) == 108);

struct FX_BeamPrimitive {  // kinds 2 and 3, 112 bytes
  FX_PrimitiveFn function;
  uint8_t flip;
  uint8_t hidden;
  uint8_t textureOffset;  // kind 2: 1/256 of a repeat; kind 3: the texture row
  uint8_t repeats;        // kind 2: 0 counts as 1
  uint32_t startColour;
  VEC3 start;
  float startWidth;
  uint32_t endColour;
  VEC3 end;
  float endWidth;
  uint8_t user[112 - 48];
};
static_assert(sizeof(FX_BeamPrimitive) == 112);

// The class key of a spawned primitive of kind 1, 2 or 3.
uint32_t FX_PrimitiveKey(int32_t kind, int32_t layerSelector, int32_t blend, int32_t texture, bool fullResolution);
// The layer of a selector: 4 gives 9; otherwise 19 or 23 (low resolution) minus the selector
// clamped to 0..3.
uint32_t FX_PrimitiveLayer(int32_t layerSelector, bool fullResolution);

FX_QuadPrimitive* FX_SpawnPrimitive1(int32_t layerSelector, int32_t blend, int32_t texture, int32_t single,
                                     int32_t fullResolution);
FX_BeamPrimitive* FX_SpawnPrimitive2(int32_t layerSelector, int32_t blend, int32_t texture, int32_t single,
                                     int32_t fullResolution);
FX_BeamPrimitive* FX_SpawnPrimitive3(int32_t layerSelector, int32_t blend, int32_t texture, int32_t single,
                                     int32_t fullResolution);

// Six vertices of a camera-facing square of the half size turned by (sine, cosine) at the centre,
// in screen coordinates; false (nothing written) behind the near limit or wholly off screen.
struct DRAW_View;
struct DRAW_Vertex1;
bool FX_WriteScreenQuad(DRAW_Vertex1* v, const DRAW_View* view, const VEC3& centre, float halfSize, float sine,
                        float cosine, int32_t depthBias, uint32_t colour, uint16_t w, uint16_t h);

uint32_t FX_DrawQuadPrimitives(void* out, uint32_t capacity, PAR_Emitter* emitter, const PAR_ClassInfo* info);
uint32_t FX_DrawRepeatBeams(void* out, uint32_t capacity, PAR_Emitter* emitter, const PAR_ClassInfo* info);
uint32_t FX_DrawBeams(void* out, uint32_t capacity, PAR_Emitter* emitter, const PAR_ClassInfo* info);
