// Ribbons (aging trails drawn as one textured strip), flares and the random orbit set-up.
#include <cmath>
#include <cstdlib>

#include "EFFECTS/beams.h"
#include "ENGINE/draw.h"
#include "ENGINE/sort.h"
#include "SHARED/scalar.h"

namespace {

// Squared length below which a direction is too short to normalise.
constexpr float kTiny = 0x1p-22f;

// Every ribbon variant registers through here and differs only in its draw callback, so they share
// one particle layout, RibbonPoint.
int32_t RegisterRibbon(uint32_t layer, uint32_t texture, uint32_t flagA, uint32_t flagB, uint32_t alphaTest,
                       uint32_t drawBits, uint32_t blend, PAR_DrawCallback draw) {
  uint32_t key = FX_StripKey(layer, texture, flagA, flagB, drawBits, blend);
  // A zero alphaTest clears the bit; any other value leaves the key as FX_StripKey built it.
  if (!alphaTest) key &= ~uint32_t(DRAW_KEY_ALPHA_TEST);
  ParticleClassDesc d{};
  PAR_InitClassDesc(&d, key, draw, sizeof(RibbonPoint), 0, -1, nullptr);
  return PAR_FindOrCreateClass(&d);
}

// Blends each byte on its own: a = 1 gives start and a = 0 gives end. The result is truncated, so
// halfway from 0 to 255 is 127.
uint32_t LerpColour(uint32_t end, uint32_t start, float a) {
  uint32_t c = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const float e = float((end >> shift) & 0xFF), s = float((start >> shift) & 0xFF);
    c |= (uint32_t(int32_t(e + (s - e) * a)) & 0xFF) << shift;
  }
  return c;
}

// Points are row vectors with the translation in elements 12 to 14. No w is computed, so the
// matrix has to be affine.
VEC3 Transform(const MATRIX4& m, const VEC3& p) {
  return {p.x * m.m[0] + p.y * m.m[4] + p.z * m.m[8] + m.m[12], p.x * m.m[1] + p.y * m.m[5] + p.z * m.m[9] + m.m[13],
          p.x * m.m[2] + p.y * m.m[6] + p.z * m.m[10] + m.m[14]};
}

// The strip of every variant; place(point) turns a ribbon-space point into the world.
template <class Place>
uint32_t DrawRibbon(void* out, uint32_t capacity, PAR_Emitter* emitter, Place place) {
  // The cast relies on the emitter lying at the very start of RibbonEmitter.
  auto* r = reinterpret_cast<RibbonEmitter*>(emitter);
  FX_BatchList list{};
  if (!out || !FX_BuildBatchList(&list, emitter, sizeof(RibbonPoint), 0)) return 0;
  const float step = r->ageStep;
  // One point needs four vertices: an opening one, its two edges and a closing one. With less room
  // nothing is drawn, but the points still age, so a ribbon does not outlive its time when the
  // buffer is full.
  if (capacity <= 3) {
    FX_AgeRibbonPoints(list.block, list.particle, emitter, sizeof(RibbonPoint), 0, -step);
    return 0;
  }
  const RibbonParams& q = *r->params;
  auto* v = static_cast<DRAW_Vertex8*>(out);
  // Slot 0 is kept for the opening vertex, which copies the first edge and so can only be filled
  // in after the loop.
  uint32_t n = 1;
  FX_ForEachFrom<RibbonPoint>(list, emitter, [&](RibbonPoint& p) {
    // Age runs from 1 for a new point down to 0. It is read before the step is taken off, so a new
    // point is drawn once at its full start width and colour.
    const float a = std::max(p.age, 0.0f);
    p.age -= step;
    if (n + 3 > capacity) return true;  // beyond the budget: aged, not drawn
    // This is half the drawn width, as the edges lie at centreOffset - 1 and centreOffset + 1
    // times it. An offset of 0 centres the strip on the point, and an offset of 1 puts one edge on
    // it.
    const float w = (q.endWidth + (q.startWidth - q.endWidth) * a) * p.width;
    const uint32_t colour = LerpColour(q.endColour, q.startColour, a);
    // FX_SetRibbonPoint has already added the scroll to v, so a point of age 1 shows its source's
    // v and one of age 0 shows that plus the whole scroll.
    const float tv = p.v - a * q.scroll;
    const VEC3 pa = place(V3MulAdd(p.position, p.cross, (q.centreOffset - 1.0f) * w));
    const VEC3 pb = place(V3MulAdd(p.position, p.cross, (q.centreOffset + 1.0f) * w));
    v[n++] = {q.u0, tv, colour, pa.x, pa.y, pa.z};
    v[n++] = {q.u1, tv, colour, pb.x, pb.y, pb.z};
    return true;
  });
  // The first and last vertices repeat their neighbours' positions, which makes triangles without
  // area where this strip is joined to others. Two points give 1 + 4 + 1 = 6 vertices.
  v[0] = v[1];
  v[0].u = v[0].v = 0.0f;
  v[0].colour = 0;
  v[n] = v[n - 1];
  v[n].u = v[n].v = 0.0f;
  v[n].colour = 0;
  return n + 1;
}

// The params are kept by pointer and read on each draw, so they must outlive the ribbon. Life is
// in draws and must not be 0: a life of 20 takes 0.05 off the age each time.
void InitRibbon(RibbonEmitter* r, int32_t classId, const RibbonParams* params) {
  PAR_InitEmitter(&r->emitter, classId, PAR_KIND_CHUNK);
  r->params = params;
  r->ageStep = 1.0f / params->life;
}

}  // namespace

int32_t FX_RegisterClassRec36(uint32_t layer, uint32_t texture, uint32_t flagA, uint32_t flagB, uint32_t alphaTest,
                              uint32_t drawBits, uint32_t blend) {
  return RegisterRibbon(layer, texture, flagA, flagB, alphaTest, drawBits, blend, FX_DrawRibbon);
}
int32_t FX_RegisterRibbonClass(uint32_t layer, uint32_t texture, uint32_t flagA, uint32_t flagB, uint32_t alphaTest,
                               uint32_t drawBits, uint32_t blend) {
  return RegisterRibbon(layer, texture, flagA, flagB, alphaTest, drawBits, blend, FX_DrawRibbonOffset);
}
int32_t FX_RegisterRibbonClass2(uint32_t layer, uint32_t texture, uint32_t flagA, uint32_t flagB, uint32_t alphaTest,
                                uint32_t drawBits, uint32_t blend) {
  return RegisterRibbon(layer, texture, flagA, flagB, alphaTest, drawBits, blend, FX_DrawRibbonMatrix);
}

void FX_InitEmitter(RibbonEmitter* ribbon, int32_t classId, const RibbonParams* params) {
  InitRibbon(ribbon, classId, params);
}
// The offset is not set here, so the caller has to give it a value before the first draw.
void FX_InitRibbon2(RibbonEmitter* ribbon, int32_t classId, const RibbonParams* params) {
  InitRibbon(ribbon, classId, params);
}
void FX_InitRibbon3(RibbonEmitter* ribbon, int32_t classId, const RibbonParams* params) {
  InitRibbon(ribbon, classId, params);
  // With no matrix FX_DrawRibbonMatrix takes the points as world positions, so the ribbon can be
  // drawn before one is assigned.
  ribbon->matrix = nullptr;
}

void FX_SetRibbonPoint(RibbonPoint* point, const RibbonSource* source, const RibbonParams* params, float age) {
  point->age = age;
  point->position = source->position;
  point->cross = source->cross;
  point->width = source->width;
  // The draw takes age times scroll off again, so the texture coordinate starts at the source's
  // own v.
  point->v = source->v + params->scroll;
}

// With a zero cross and width both edges fall on the position, so the strip narrows to a single
// point here.
void FX_SetRibbonPointDefault(RibbonPoint* point, const VEC3* position, float age) {
  point->age = age;
  point->position = *position;
  point->cross = {0.0f, 0.0f, 0.0f};
  point->width = 0.0f;
  point->v = 0.0f;
}

uint32_t FX_DrawRibbon(void* out, uint32_t capacity, PAR_Emitter* emitter, const PAR_ClassInfo*) {
  return DrawRibbon(out, capacity, emitter, [](const VEC3& p) { return p; });
}
uint32_t FX_DrawRibbonOffset(void* out, uint32_t capacity, PAR_Emitter* emitter, const PAR_ClassInfo*) {
  // The offset is applied while drawing and the stored points stay as they are, so changing it
  // moves the whole trail at once, old points included.
  const VEC3 offset = reinterpret_cast<RibbonEmitter*>(emitter)->offset;
  return DrawRibbon(out, capacity, emitter, [&](const VEC3& p) { return V3Add(p, offset); });
}
uint32_t FX_DrawRibbonMatrix(void* out, uint32_t capacity, PAR_Emitter* emitter, const PAR_ClassInfo*) {
  const MATRIX4* m = reinterpret_cast<RibbonEmitter*>(emitter)->matrix;
  if (!m) return DrawRibbon(out, capacity, emitter, [](const VEC3& p) { return p; });
  return DrawRibbon(out, capacity, emitter, [&](const VEC3& p) { return Transform(*m, p); });
}

// ---- Flares -------------------------------------------------------------------------------------

FlareRecord FX_FlareTable[FX_FLARE_ROWS] = {
    {151,
     0x87FF1105u,
     {{0.02f, 0.06f, 1.0f, 1.0f, {}},
      {{0.0f, 0.9f, 1.1f, 0.05f, 1.0f, 1.0f, 0, 0xFFFFu << 16 | 0xFFFFu, 0xFFFFFFFFu, 1.0f, {}, 0, 0, 0, 0},
       {0.0f, 0.6f, 0.8f, -0.03f, 1.0f, 1.0f, 0, 0xFFFFu << 16 | 0xFFFFu, 0x80FFFFFFu, 0.5f, {}, 0, 0, 0, 0}}}},
};

// Puts the texture slot into bits 16 to 26 of the row's key and prepares its two quads. The old
// bits are cleared first, so the call can be repeated after the slot changes.
void FX_InitFlare(int32_t row) {
  if (row < 0 || row >= FX_FLARE_ROWS) return;
  FlareRecord& f = FX_FlareTable[row];
  f.key = (f.key & ~(0x7FFu << 16)) | (uint32_t(TEXSIG_Slot(f.textureSlot)) & 0x7FF) << 16;
  FX_TrailSinCos(&f.rows, 2);
}

void FX_DrawFlare(const FX_Phases* phases, int32_t row, const VEC3* point, int16_t depthBias, float scale,
                  float xStretch, float yStretch, float distance) {
  if (row < 0 || row >= FX_FLARE_ROWS) return;
  const FlareRecord& f = FX_FlareTable[row];
  const uint32_t layer = DRAW_KeyLayer(f.key);
  // Layers 20 to 23 are drawn with view 1, so the quads must face that view's camera rather than
  // the main one.
  const DRAW_View* view = DRAW_GetView(layer >= 20 && layer <= 23 ? 1 : 0);
  const VEC3 eye{view->camera.m[12], view->camera.m[13], view->camera.m[14]};
  const VEC3 away = V3Sub(*point, eye);
  // A point at the eye gives no direction to normalise; the camera's third axis stands in for it.
  const VEC3 dir = V3LenSq(away) < kTiny ? VEC3{view->camera.m[8], view->camera.m[9], view->camera.m[10]}
                                         : V3Normalized(away);
  // The flare slides along the line from the eye through the point: a distance of -2 brings it 2
  // units nearer, and its place on screen does not change.
  const VEC3 moved = V3MulAdd(*point, dir, distance);
  void* space = FX_ReserveFlareQuads(2, 1);
  if (!space) return;
  void* end = FX_WriteFlareQuads(space, phases, f.rows.row, 2, &moved, depthBias, view, scale, xStretch, yStretch);
  // Only what was written is committed, at 16 bytes a vertex: 128 bytes make 8 vertices. If
  // nothing was written, the reservation is left uncommitted.
  const uint32_t vertices = uint32_t((static_cast<uint8_t*>(end) - static_cast<uint8_t*>(space)) / 16);
  if (vertices) FX_CommitFlareQuads(vertices, f.key);
}

// Random angles keep orbits that are set up together from moving in step. The band is stored as
// centre and half-width: 2 to 6 becomes 4 and 2.
void FX_RandomOrbit(OrbitParams* o, float firstRate, float bandMin, float bandMax, float secondRate) {
  o->firstAngle = MATH_AngleFromRand(float(std::rand()));
  o->firstRate = firstRate;
  o->secondAngle = MATH_AngleFromRand(float(std::rand()));
  o->secondRate = secondRate;
  o->bandCentre = (bandMin + bandMax) * 0.5f;
  o->bandHalfWidth = (bandMax - bandMin) * 0.5f;
}
