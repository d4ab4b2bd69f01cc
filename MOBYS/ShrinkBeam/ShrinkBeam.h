// The ShrinkBeam: an effect moby without a model that draws the glow of the shrink ray around the
// hero. It reads its start, end and scale every frame through pointers into the hero's record.
// State 1 (the hero's) is two counter-rotating spiral ribbons wound on an ellipsoid around the
// end point; state 0 is a flickering straight beam from start to end with two helix ribbons.
#pragma once
#include <cstdint>

#include "EFFECTS/ShrinkFx.h"
#include "ENGINE/moby.h"
#include "ENGINE/par.h"

constexpr Signature SHRINK_BEAM_SIG = 0xAE41AE83;  // "SHRINKBEAM", also its form

struct ShrinkBeamPrivate {
  ShrinkBeamEmitter ribbonA;
  ShrinkBeamEmitter ribbonB;  // half a turn from A
  ShrinkBeamEmitter beam;     // state 0 only; its phase is the texture scroll
  const VEC3* start;
  const VEC3* end;
  const VEC3* scale;
};
static_assert(sizeof(ShrinkBeamPrivate) == 156);

// The type's particle classes (-1 until the type is loaded).
struct ShrinkBeamClasses {
  int32_t spiral, beam, helix;
};
extern ShrinkBeamClasses ShrinkBeam_ClassIds;
extern const MobyClass ShrinkBeam_Class;

// A beam at the end point in state 1, or null (no type in the level, no free instance).
Moby* ShrinkBeam_Spawn(const VEC3* start, const VEC3* end, const VEC3* scale);
int32_t ShrinkBeam_Init(Moby* moby);
void ShrinkBeam_Destroy(Moby* moby);
void ShrinkBeam_Update(Moby* moby, float dt);
void ShrinkBeam_TypeLoad(MobyType* type);
void ShrinkBeam_StartSpiral(ShrinkBeamEmitter* ribbon, const VEC3* start, const VEC3* end, uint32_t colour,
                            const VEC3* scale, float width);
void ShrinkBeam_StartBeam(ShrinkBeamEmitter* ribbon, const VEC3* start, const VEC3* end, uint32_t colour, float width);
void ShrinkBeam_AddBeamItem(ShrinkBeamEmitter* ribbon, float fraction);
// The draw callbacks of the spiral and beam classes.
uint32_t ShrinkBeam_DrawSpiral(void* out, uint32_t capacity, PAR_Emitter* emitter, const PAR_ClassInfo* info);
uint32_t ShrinkBeam_DrawBeam(void* out, uint32_t capacity, PAR_Emitter* emitter, const PAR_ClassInfo* info);
