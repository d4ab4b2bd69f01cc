// Connected-strip effects: beam emitters between two moving points, trails and ribbons that age
// behind a moving object, the batch helpers their draw callbacks share, the direct vertex writers
// (flare and beam quads, the spinning ring, the Bovinator tube) with their rotating phases, and the
// fading beam of the weapon level-up presentation.
#pragma once
#include <cstdint>

#include "ENGINE/par.h"
#include "SHARED/maths.h"

// ---- Beam emitters ------------------------------------------------------------------------------

// A beam's points live in a caller-owned emitter (512-byte chunks), oldest to newest.
struct BeamEmitter {
  PAR_Emitter emitter;
  const VEC3* start;
  const VEC3* end;
  float width;
  float scroll;  // texture u of the first point, falling by the speed a frame within [1, 2)
  float step;    // texture u from one point to the next
  float speed;
  uint32_t colour;
};
struct BeamEmitterDesc {
  float width;
  uint32_t colour;
  float density;  // points per unit of length
  float step, speed;
};
struct BeamPoint {  // 20-byte particles of a beam class; the first two words are used
  float weight;
  float position;  // 0 at the start point, 1 at the end
  uint32_t spare[3];
};
static_assert(sizeof(BeamPoint) == 20);

// The strip key of the beam and ribbon classes: triangle strips of vertex format 8, alpha-tested.
uint32_t FX_StripKey(uint32_t layer, uint32_t texture, uint32_t flagA, uint32_t flagB, uint32_t drawBits, uint32_t blend);
int32_t FX_RegisterClass(uint32_t layer, uint32_t texture, uint32_t depthWrites, uint32_t colourTest,
                         uint32_t stencilBits, uint32_t blend, PAR_DrawCallback draw);
void FX_InitEmitterB(PAR_Emitter* emitter, int32_t classId);
void FX_InitBeamEmitter(BeamEmitter* beam, int32_t classId, const VEC3* start, const VEC3* end,
                        const BeamEmitterDesc* desc);
// Appends {1, position}; with the break flag and a point present, a copy of the newest first.
void FX_EmitFromEmitter(PAR_Emitter* emitter, const float* position, int32_t breakFlag);
void FX_SetBeamPoint(BeamPoint* point, float position, float weight);
void FX_SetBeamPointFrom(BeamPoint* point, const float* position, float weight);
void FX_EmitterSetValue(BeamEmitter* beam, uint32_t colour);
uint32_t FX_EmitterGetValue(const BeamEmitter* beam);
void FX_EmitterNodeInit(PAR_Emitter* emitter);
uint32_t FX_DrawBeamEmitter(void* out, uint32_t capacity, PAR_Emitter* emitter, const PAR_ClassInfo* info);

// ---- Ribbons ------------------------------------------------------------------------------------

struct RibbonParams {
  float life;  // frames
  float startWidth, endWidth;
  uint32_t startColour, endColour;
  float scroll;        // texture v over the life
  float u0, u1;        // u of the two edges
  float centreOffset;  // 0 centred on the points, 1 wholly on the cross direction's side
};
static_assert(sizeof(RibbonParams) == 36);
// The three variants share the record; the offset and matrix belong to the second and third.
struct RibbonEmitter {
  PAR_Emitter emitter;
  const RibbonParams* params;
  float ageStep;  // 1 / life
  VEC3 offset;
  const MATRIX4* matrix;
};
struct RibbonPoint {
  float age;  // 1 at birth
  VEC3 position;
  VEC3 cross;
  float width;
  float v;
};
static_assert(sizeof(RibbonPoint) == 36);
struct RibbonSource {
  VEC3 position;
  VEC3 cross;
  float width;
  float v;
};
static_assert(sizeof(RibbonSource) == 32);

int32_t FX_RegisterClassRec36(uint32_t layer, uint32_t texture, uint32_t flagA, uint32_t flagB, uint32_t alphaTest,
                              uint32_t drawBits, uint32_t blend);
int32_t FX_RegisterRibbonClass(uint32_t layer, uint32_t texture, uint32_t flagA, uint32_t flagB, uint32_t alphaTest,
                               uint32_t drawBits, uint32_t blend);
int32_t FX_RegisterRibbonClass2(uint32_t layer, uint32_t texture, uint32_t flagA, uint32_t flagB, uint32_t alphaTest,
                                uint32_t drawBits, uint32_t blend);
void FX_InitEmitter(RibbonEmitter* ribbon, int32_t classId, const RibbonParams* params);
void FX_InitRibbon2(RibbonEmitter* ribbon, int32_t classId, const RibbonParams* params);
void FX_InitRibbon3(RibbonEmitter* ribbon, int32_t classId, const RibbonParams* params);
void FX_SetRibbonPoint(RibbonPoint* point, const RibbonSource* source, const RibbonParams* params, float age);
void FX_SetRibbonPointDefault(RibbonPoint* point, const VEC3* position, float age);

// Trail points: the new point, or null when the emitter had no room.
RibbonPoint* FX_TrailAppendPointA(RibbonEmitter* ribbon, const RibbonSource* source, int32_t breakFlag);
// Without the break flag a position within the squared distance of the point before the newest
// moves the newest point instead (0); nonzero when a point was appended.
int32_t FX_TrailAddPointA(RibbonEmitter* ribbon, const RibbonSource* source, int32_t breakFlag, float squaredDistance);
inline RibbonPoint* FX_TrailAppendPointB(RibbonEmitter* r, const RibbonSource* s, int32_t b) {
  return FX_TrailAppendPointA(r, s, b);
}
inline int32_t FX_TrailAddPointB(RibbonEmitter* r, const RibbonSource* s, int32_t b, float d) {
  return FX_TrailAddPointA(r, s, b, d);
}
inline RibbonPoint* FX_TrailAppendPointC(RibbonEmitter* r, const RibbonSource* s, int32_t b) {
  return FX_TrailAppendPointA(r, s, b);
}
inline int32_t FX_TrailAddPointC(RibbonEmitter* r, const RibbonSource* s, int32_t b, float d) {
  return FX_TrailAddPointA(r, s, b, d);
}
inline RibbonPoint* FX_RibbonAddPoint(RibbonEmitter* r, const RibbonSource* s, int32_t b) {
  return FX_TrailAppendPointA(r, s, b);
}
inline int32_t FX_RibbonAddPointNear(RibbonEmitter* r, const RibbonSource* s, int32_t b, float d) {
  return FX_TrailAddPointA(r, s, b, d);
}
inline int32_t FX_RibbonAddPointNear2(RibbonEmitter* r, const RibbonSource* s, int32_t b, float d) {
  return FX_TrailAddPointB(r, s, b, d);
}
inline RibbonPoint* FX_RibbonAddPoint3(RibbonEmitter* r, const RibbonSource* s, int32_t b) {
  return FX_TrailAppendPointC(r, s, b);
}
inline int32_t FX_RibbonAddPointNear3(RibbonEmitter* r, const RibbonSource* s, int32_t b, float d) {
  return FX_TrailAddPointC(r, s, b, d);
}

uint32_t FX_DrawRibbon(void* out, uint32_t capacity, PAR_Emitter* emitter, const PAR_ClassInfo* info);
uint32_t FX_DrawRibbonOffset(void* out, uint32_t capacity, PAR_Emitter* emitter, const PAR_ClassInfo* info);
uint32_t FX_DrawRibbonMatrix(void* out, uint32_t capacity, PAR_Emitter* emitter, const PAR_ClassInfo* info);

// ---- Batch helpers ------------------------------------------------------------------------------

struct FX_BatchList {
  PAR_Block* block;
  uint8_t* particle;
};
// The first particle, in block order, whose float at byte offset field is above 0; the spent
// particles before it are dropped. 0 (and every block emptied) when there is none.
int32_t FX_BuildBatchList(FX_BatchList* out, PAR_Emitter* emitter, uint32_t stride, uint32_t field);
// Adds delta to the float at field of every particle from first to the end of the emitter.
void FX_AgeRibbonPoints(PAR_Block* block, uint8_t* first, PAR_Emitter* emitter, uint32_t stride, uint32_t field,
                        float delta);
// Calls fn(particle) for every particle from the list's first to the end of the emitter, until
// fn returns false.
template <class P, class Fn>
void FX_ForEachFrom(const FX_BatchList& list, PAR_Emitter* emitter, Fn fn) {
  for (PAR_Block* b = list.block; b != reinterpret_cast<PAR_Block*>(emitter); b = b->next) {
    P* p = b == list.block ? reinterpret_cast<P*>(list.particle) : static_cast<P*>(b->data) + b->first;
    P* end = static_cast<P*>(b->data) + b->first + b->count;
    for (; p < end; ++p)
      if (!fn(*p)) return;
  }
}

// ---- Phases and flares --------------------------------------------------------------------------

// A layer row: two angles with their random ranges, the layer's texture corners, colour and size,
// and the cosine and sine of the two angles (FX_TrailSinCos).
struct FX_PhaseRow {
  float angle0, min0, max0;
  float angle1, min1, max1;
  uint32_t corner0, corner1;  // u | v << 16 of the two opposite corners
  uint32_t colour;
  float size;
  uint32_t spare[2];
  float cos0, sin0, cos1, sin1;
};
static_assert(sizeof(FX_PhaseRow) == 64);
// The ranges of the header pair that FX_TrailSetup draws: a ring point and a tilt angle.
struct FX_PhaseHeader {
  float tiltMin, tiltMax;
  float inner, outer;
  float spare[2];
};
static_assert(sizeof(FX_PhaseHeader) == 24);
// The caller's phase record: the base size, the header's pair (a phase turned by a second one
// each frame) and each layer's two phases.
struct FX_Phases {
  float baseSize;
  VEC2 first, second;
  VEC2 layer[2][2];
};
// A header and the rows of the layers it turns (two at most).
struct FX_PhaseRows {
  FX_PhaseHeader header;
  FX_PhaseRow row[2];
};
struct FlareRecord {
  uint32_t textureSlot;
  uint32_t key;
  FX_PhaseRows rows;
};
static_assert(sizeof(FlareRecord) == 160);
extern FlareRecord FX_FlareTable[];
enum { FX_FLARE_ROWS = 1 };

void FX_TrailSinCos(FX_PhaseRows* rows, int32_t n);
void FX_TrailSetup(FX_Phases* phases, const FX_PhaseRows* rows, int32_t n);
void FX_TrailRotate(FX_Phases* phases, const FX_PhaseRows* rows, int32_t n);

struct DRAW_View;
// Direct writers: a reserve returns where the quads go (null when n x m do not fit); the commit
// queues the vertices written there, extending the last item when it has the same key, second
// value 0 and 6 vertices a primitive (nonzero when a new item was pushed).
void* FX_ReserveFlareQuads(uint32_t n, uint32_t m);
int32_t FX_CommitFlareQuads(uint32_t vertexCount, uint32_t key);
void* FX_ReserveBeamQuads(uint32_t n, uint32_t m);
int32_t FX_CommitBeamQuads(uint32_t n, uint32_t m, uint32_t key);
void* FX_WriteFlareQuads(void* out, const FX_Phases* phases, const FX_PhaseRow* rows, int32_t count,
                         const VEC3* position, int16_t depthBias, const DRAW_View* view, float scale, float xStretch,
                         float yStretch);
void FX_InitFlare(int32_t row);
void FX_DrawFlare(const FX_Phases* phases, int32_t row, const VEC3* point, int16_t depthBias, float scale,
                  float xStretch, float yStretch, float distance);

struct OrbitParams {
  float firstAngle, firstRate;
  float secondAngle, secondRate;
  float bandCentre, bandHalfWidth;
};
static_assert(sizeof(OrbitParams) == 24);
void FX_RandomOrbit(OrbitParams* o, float firstRate, float bandMin, float bandMax, float secondRate);
void FX_BuildBeamQuads(void* out, const float* ramp, const FX_PhaseRow* rows, int32_t count, const VEC3* basisU,
                       const VEC3* basisV, const VEC3* step, const VEC3* start, float width);

// A ring spinning about an axis: the inner circle at the centre, the outer one lifted along the
// axis; angle and texture phase advance each draw.
struct FX_SpinningRing {
  float inner, outer, lift;
  uint32_t segments;
  float angleStep, angle;
  int32_t phaseStep, phase;  // texture v, 0x8000 one texture height
  uint32_t colour;
};
static_assert(sizeof(FX_SpinningRing) == 36);
// 0 when drawn (or the item array was full), else the bytes the vertices need.
uint32_t FX_DrawSpinningRing(uint32_t key, const VEC3* centre, const VEC3* axis, FX_SpinningRing* ring,
                             const VEC3* reference);

// The Bovinator tube: rings swept from an origin along a direction that bends towards a target.
struct BovinatorTube {
  uint32_t segments, rings;
  float startRadius, endRadius;
  float ringLength;  // distance between rings
  float bendLimit;   // radians a ring
  uint32_t colour;
  float angle;
};
void BovinatorFx_Draw(uint32_t key, const VEC3* origin, const VEC3* direction, const VEC3* reference,
                      const BovinatorTube* tube);

// ---- Fading beam --------------------------------------------------------------------------------

struct BeamDesc {
  float startWidth, endWidth;
  uint32_t startColour, endColour;
  float density;  // points per unit of length
  float uStep;    // from one point to the next
};
static_assert(sizeof(BeamDesc) == 24);
// The weapon level-up presentation's four beams.
extern const BeamDesc BEAM_PresentationDescs[4];
struct BeamNode {
  PAR_Emitter emitter;
  const VEC3* start;
  const VEC3* end;
  float startWidth, endWidth;
  uint32_t alphaStep;
  uint32_t startColour, endColour;  // their alphas fall as the beam fades
  float uOffset, uStep, uScroll;
  uint8_t finished;
};
int32_t BEAM_Start(uint32_t layer, uint32_t texture, uint32_t flagA, uint32_t flagB, uint32_t drawFlags,
                   uint32_t blend);
void BEAM_Init(BeamNode* node, int32_t classId, const VEC3* start, const VEC3* end, uint32_t fadeFrames,
               const BeamDesc* desc, float uScroll);
// 1 once the beam has faded out.
uint8_t BEAM_GetAlpha(const BeamNode* node);
uint32_t BEAM_Callback(void* out, uint32_t capacity, PAR_Emitter* emitter, const PAR_ClassInfo* info);
