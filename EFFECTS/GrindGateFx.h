// The energy barrier of a grind-rail gate: in the gate's plane, textured disc layers fill a circle
// and ring layers cross it with webs of thin bands along chords, sparkles running along them. The
// gate drives it by its closedness (1 closed, 0 open), a flash value and a contact point that the
// chords are pulled through. Constants sit in one shared record; each gate keeps the small
// per-layer states.
#pragma once
#include <cstdint>

#include "ENGINE/par.h"
#include "SHARED/maths.h"

struct GrindGateSparkParams {
  float life;  // frames
  float size;
  uint32_t colour;
  float rate, red, green, blue, alpha;  // derived
};
struct GrindGateRing {
  uint32_t bandColour;  // of the draw state; not scaled by closedness
  float halfWidth;
  float spanAngle;  // radians at full closedness
  float spanStep;   // per frame
  float spanSpread;
  int32_t chordCount;
  float startStep;  // per frame
  int32_t bandSlot;
  uint32_t bandKey;
  float sparkSpacing;
  float sparkSpeed;  // phase per frame
  int32_t sparkSlot;
  uint32_t sparkKey;
  GrindGateSparkParams spark;
  int32_t sparkClass;                    // derived
  float chordSin, chordCos;              // of 2 pi / n
  float spreadSin, spreadCos;
  float startCos, startSin;
  float spanCos, spanSin;
};
struct GrindGateDisc {
  uint32_t colour;
  int32_t rimCount;
  float spin;  // per frame
  float uScale, vScale;
  float uScroll, vScroll;  // per frame
  int32_t slot;
  uint32_t key;
  float rimSin, rimCos;  // derived: of 2 pi / n
  float spinCos, spinSin;
};
struct GrindGateFxParams {
  float radius;
  GrindGateRing* rings;
  uint32_t ringCount;
  GrindGateDisc* discs;
  uint32_t discCount;
};
struct GrindGateRingState {
  float startCos, startSin;
  float spanCos, spanSin;
  float phase;
};
struct GrindGateDiscState {
  float rotCos, rotSin;
  float uOffset, vOffset;
};
// A local point (x, y, z) stands at x u + y v + z w + origin.
struct GrindGateFrame {
  VEC3 u, v, w, origin;
};
struct GrindGateSpark {
  float life;
  VEC3 position;
  const GrindGateSparkParams* params;
};
static_assert(sizeof(GrindGateSpark) == 20);

// The gate type's record: radius 1.5, two rings and two discs.
extern GrindGateFxParams GrindGate_FxParams;

void GrindGateFx_InitParticles(GrindGateFxParams* params);
void GrindGateFx_RegisterRing(GrindGateRing* ring);
void GrindGateFx_Init(GrindGateFxParams* params);
void GrindGateFx_InitRing(GrindGateRing* ring);
void GrindGateFx_InitDisc(GrindGateDisc* disc);
void GrindGateFx_Randomize(GrindGateRingState* rings, GrindGateDiscState* discs, const GrindGateFxParams* params);
void GrindGateFx_Update(GrindGateRingState* rings, GrindGateDiscState* discs, const GrindGateFxParams* params);
void GrindGateFx_Draw(GrindGateRingState* rings, GrindGateDiscState* discs, const GrindGateFrame* frame,
                      const GrindGateFxParams* params, float closedness, float flash, const VEC3* contactPoint);
void GrindGateFx_DrawRing(const GrindGateRingState* state, const GrindGateRing* ring, const GrindGateFrame* frame,
                          const VEC3* contactPoint, float closedness, float radius, float flash);
void GrindGateFx_DrawDisc(const GrindGateDiscState* state, const GrindGateDisc* disc, const GrindGateFrame* frame,
                          float closedness, float radius);

void GrindGateSparkFx_Init(GrindGateSparkParams* params);
int32_t GrindGateSparkFx_Register(uint32_t key);
uint32_t GrindGateSparkFx_Draw(void* out, uint32_t capacity, PAR_Emitter* emitter, const PAR_ClassInfo* info);
