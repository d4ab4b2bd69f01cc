// The ShrinkBeam's helix ribbons.
#include "EFFECTS/ShrinkFx.h"

#include <cmath>

#include "EFFECTS/beams.h"
#include "EFFECTS/fx_common.h"
#include "ENGINE/draw.h"
#include "SHARED/scalar.h"

namespace {

// Builds a coiling ribbon as one triangle strip, from sample points that hold only their position
// t along a line. Starting a beam empties the emitter, stores pointers to the caller's end points
// and parameters, and spawns the points. The draw callback reads those pointers again on each
// call, so they must outlive the emitter's use. It places the points around the line from the two
// phases and writes no emitter field, so turning the coil is left to the owner.
constexpr float kShortSq = 2.3841858e-7f;
constexpr float kFlatWidthSq = 1.0000001e-6f;
constexpr uint32_t kStripBits = DRAW_KEY_CLAMP | DRAW_KEY_ALPHA_TEST | 0x21u;  // strips of format 8

}  // namespace

// The fields are ORed in without masks, so a value too wide for its place spills into its
// neighbour. Layer 11, texture 5, draw flags 1 and blend 1 with both other flags 0 give
// 0x58053461.
uint32_t ShrinkFx_Key(uint32_t layer, uint32_t texture, uint32_t flagA, uint32_t flagB, uint32_t drawFlags,
                      uint32_t blend) {
  return layer << 27 | texture << 16 | flagA << 15 | flagB << 14 | drawFlags << 10 | blend << 6 | kStripBits;
}

int32_t ShrinkFx_Register(uint32_t layer, uint32_t texture, uint32_t flagA, uint32_t flagB, uint32_t drawFlags,
                          uint32_t blend) {
  ParticleClassDesc d{};
  PAR_InitClassDesc(&d, ShrinkFx_Key(layer, texture, flagA, flagB, drawFlags, blend), ShrinkFx_Draw,
                    sizeof(ShrinkBeamPoint), 0, -1, nullptr);
  return PAR_FindOrCreateClass(&d);
}

void ShrinkFx_InitEmitter(ShrinkBeamEmitter* e, int32_t particleClass) {
  PAR_InitEmitter(&e->emitter, particleClass, PAR_KIND_CHUNK);
}

// The beam points share the layout {mark, t} and the break rule of the beam emitters' points.
void ShrinkFx_Spawn(ShrinkBeamEmitter* e, const float* t, uint8_t breakFlag) {
  FX_EmitFromEmitter(&e->emitter, t, breakFlag);
}

void ShrinkFx_StartBeam(int32_t particleClass, ShrinkBeamEmitter* e, const ShrinkBeamParams* p, const VEC3* start,
                        const VEC3* end, uint32_t colour, float halfWidth) {
  ShrinkFx_InitEmitter(e, particleClass);
  e->params = p;
  e->start = start;
  e->end = end;
  e->phaseA = 0.0f;
  e->phaseB = 3.1415927f;
  e->halfWidth = halfWidth;
  e->colour = colour;
  const float l2 = V3LenSq(V3Sub(*end, *start));
  const float length = l2 < kShortSq ? 0.0f : std::sqrt(l2);
  // Truncation decides the number: length 1 at density 4 gives t = 0, 0.25, 0.5 and 0.75, so the
  // end point itself gets no sample. A count of 0 skips the loop and its division.
  const int32_t count = int32_t(length * p->density);
  for (int32_t i = 0; i < count; ++i) {
    const float t = float(i) / float(count);
    ShrinkFx_Spawn(e, &t, 0);
  }
}

void ShrinkFx_ReleaseEmitter(ShrinkBeamEmitter* e) { PAR_ReleaseEmitter(&e->emitter); }

uint32_t ShrinkFx_Draw(void* out, uint32_t capacity, PAR_Emitter* emitter, const PAR_ClassInfo* info) {
  auto* e = reinterpret_cast<ShrinkBeamEmitter*>(emitter);
  FX_BatchList list{};
  if (!out || !info || !info->view || !e->params || !e->start || !e->end) return 0;
  if (!FX_BuildBatchList(&list, emitter, sizeof(ShrinkBeamPoint), 0) || capacity < 4) return 0;
  const ShrinkBeamParams& p = *e->params;
  const VEC3 s = *e->start, span = V3Sub(*e->end, s);
  const VEC3 d = V3LenSq(span) < kShortSq ? span : V3Normalized(span);
  // The coil's frame: side (not normalised) and world up across the beam.
  const VEC3 side{d.z, 0.0f, -d.x}, up{0.0f, 1.0f, 0.0f};
  const DRAW_View* view = info->view;
  const VEC3 forward{view->camera.m[8], view->camera.m[9], view->camera.m[10]};

  auto* v = static_cast<DRAW_Vertex8*>(out);
  // Colour 0 at the strip's open and close.
  v[0] = {0.0f, 0.0f, 0, s.x, s.y, s.z};
  uint32_t n = 1;
  float sinA, cosA, sinB, cosB, stepSinA, stepCosA, stepSinB, stepCosB;
  MATH_SinCos(&sinA, &cosA, e->phaseA);
  MATH_SinCos(&sinB, &cosB, e->phaseB);
  MATH_SinCos(&stepSinA, &stepCosA, p.stepA);
  MATH_SinCos(&stepSinB, &stepCosB, p.stepB);
  // Two vertices a point and one kept for the closing vertex.
  uint32_t budget = (capacity - 2) / 2;
  VEC3 previous = s, last = s;
  FX_ForEachFrom<ShrinkBeamPoint>(list, emitter, [&](ShrinkBeamPoint& point) {
    if (budget == 0) return false;
    --budget;
    // Rotates the sine and cosine pair by one step, which saves a trigonometric call per point.
    // The angle therefore depends on how many points came before, not on t.
    FX_Turn(&sinA, &cosA, stepSinA, stepCosA);
    FX_Turn(&sinB, &cosB, stepSinB, stepCosB);
    float m = p.amplitude + p.swing * cosB;
    // With amplitude 0.25, swing 0.1 and cos B = -1, m is 0.15; growth 2.5 at t = 0.5 makes it
    // 0.1875.
    if (p.growthFlag) m = p.growth * point.t * m;
    const VEC3 offset = V3Scale(V3Add(V3Scale(side, sinA), V3Scale(up, cosA)), m);
    const VEC3 q = V3Add(V3MulAdd(s, span, point.t), offset);
    VEC3 w = V3Cross(forward, V3Sub(q, previous));
    const float w2 = V3LenSq(w);
    // A step that is tiny or runs along the view direction has almost no cross product. It is then
    // scaled without the division, so the ribbon pinches there instead of dividing by zero.
    w = V3Scale(w, w2 > kFlatWidthSq ? e->halfWidth / std::sqrt(w2) : e->halfWidth);
    const VEC3 a = V3Add(q, w);
    last = V3Sub(q, w);
    v[n++] = {point.t, 0.0f, e->colour, a.x, a.y, a.z};
    v[n++] = {point.t, 1.0f, e->colour, last.x, last.y, last.z};
    previous = q;
    return true;
  });
  v[n++] = {0.0f, 0.0f, 0, last.x, last.y, last.z};
  return n;
}
