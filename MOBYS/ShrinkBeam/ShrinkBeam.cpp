/*
 * Runs a short-lived glow effect as three particle emitters whose items hold only a fraction, so
 * the geometry is rebuilt at each draw. TypeLoad registers the particle classes, and their ids
 * must be set before the first working Update, which fills the emitters and does nothing else.
 * Later updates only move phases and colour. The draw callbacks read the endpoints through the
 * stored pointers and write a camera-facing triangle strip, so the effect follows its points
 * without touching the items.
 */
#include "MOBYS/ShrinkBeam/ShrinkBeam.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

#include "ENGINE/draw.h"
#include "ENGINE/sort.h"
#include "MOBYS/weapon_common.h"

namespace {

constexpr float kPi = 3.14159265f, kTwoPi = 6.2831853f;
constexpr int32_t kSpiralItems = 32;
// Over the 32 spiral items this adds up to 4 pi, so a ribbon winds twice around the axis.
constexpr float kItemTurn = 0.3926991f;  // pi / 8
// A full turn takes about 10.8 updates (6.2831853 / 0.5817764).
constexpr float kTurnPerFrame = 0.5817764f;
constexpr float kRibbonWidth = 0.075f, kBeamWidth = 0.2f;
constexpr uint32_t kColourA = 0x8000FFFF, kColourB = 0x80FFFFFF, kBeamColour = 0xFF80FFFF;
constexpr float kItemsPerUnit = 1.0f, kTextureStep = 0.75f, kScrollStep = 0.1f;
constexpr ShrinkBeamParams kHelixParams = {4.0f, 0.3926991f, 0.25f, 0.1f, 2.5f, 0.1308997f, 1, {}};
constexpr uint32_t kLayer = 11, kTexture = 13;
constexpr uint32_t kSpiralBits = 0x3461, kBeamBits = 0x2461;
// Compared with a squared length, so the cut-off is a length of about 0.001.
constexpr float kFlatEdgeSq = 0.0000010000001f;

ShrinkBeamPrivate* Priv(Moby* m) { return static_cast<ShrinkBeamPrivate*>(m->privateData); }

// Packs the class key: layer from bit 27, texture slot in bits 16 to 26, class bits below. The
// 0x7FF mask keeps a slot number from spilling into the layer.
int32_t RegisterClass(uint32_t bits, PAR_DrawCallback draw) {
  ParticleClassDesc d{};
  PAR_InitClassDesc(&d, kLayer << 27 | (uint32_t(TEXSIG_Slot(kTexture)) & 0x7FFu) << 16 | bits, draw, sizeof(ShrinkBeamPoint), 0, -1, nullptr);
  return PAR_FindOrCreateClass(&d);
}


// Width times the unit of v; v itself times the width when it is too short to turn into one.
VEC3 Edge(const VEC3& v, float width) {
  // The test comes before the division, so a zero vector yields a zero edge and the two ribbon
  // vertices fall on one point.
  const float l2 = V3LenSq(v);
  return V3Scale(l2 > kFlatEdgeSq ? V3Scale(v, 1.0f / std::sqrt(l2)) : v, width);
}

void Put(DRAW_Vertex8* v, float u, float w, uint32_t colour, const VEC3& at) { *v = {u, w, colour, at.x, at.y, at.z}; }

// Calls fn on every item of the emitter, oldest first, while it answers true.
template <class Fn>
void EachItem(PAR_Emitter* e, Fn fn) {
  // The block list is a ring closed by the emitter itself, so reaching the emitter's own address
  // ends the walk. Live items start at b->first, not at the front of the block.
  for (PAR_Block* b = e->oldest; b != reinterpret_cast<PAR_Block*>(e); b = b->next) {
    auto* items = static_cast<ShrinkBeamPoint*>(b->data) + b->first;
    for (uint32_t i = 0; i < b->count; ++i)
      if (!fn(items[i])) return;
  }
}

// An empty ribbon of the class between the two points, phase 0.
void StartRibbon(ShrinkBeamEmitter* r, int32_t particleClass, const VEC3* start, const VEC3* end, uint32_t colour,
                 const VEC3* scale, float width) {
  ShrinkFx_InitEmitter(r, particleClass);
  // Only the pointers are kept. The vectors must outlive the ribbon, and later changes to them
  // show in the next draw.
  r->start = start;
  r->end = end;
  r->phaseA = r->phaseB = 0.0f;
  r->halfWidth = width;
  r->colour = colour;
  r->scale = scale;
}

// Makes one correction each way, so the input must lie within -3 pi to 3 pi. Example: -3.0 -
// 0.5817764 = -3.5817764 becomes 2.7014089.
float Wrap(float a) {
  if (a < -kPi) a += kTwoPi;
  if (a > kPi) a -= kTwoPi;
  return a;
}

}  // namespace

ShrinkBeamClasses ShrinkBeam_ClassIds = {-1, -1, -1};

Moby* ShrinkBeam_Spawn(const VEC3* start, const VEC3* end, const VEC3* scale) {
  MobyType* type = WEAPON_FindLevelType(SHRINK_BEAM_SIG);
  if (!type) return nullptr;
  Moby* beam = MOBY_SpawnMoby(type, SHRINK_BEAM_SIG, nullptr, 1);
  if (!beam) return nullptr;
  // The pointers can only be stored once Init has run, because Init zeroes the whole private
  // block. The end point is also read here, so it must already be valid.
  ShrinkBeamPrivate* s = Priv(beam);
  s->start = start;
  s->end = end;
  s->scale = scale;
  beam->matrix.m[12] = end->x;
  beam->matrix.m[13] = end->y;
  beam->matrix.m[14] = end->z;
  return beam;
}

int32_t ShrinkBeam_Init(Moby* moby) {
  ShrinkBeamPrivate* s = Priv(moby);
  // Clearing comes before the emitters are set up, otherwise it would wipe them. It also leaves
  // start and end null, which keeps Update idle until they are filled in.
  std::memset(static_cast<void*>(s), 0, sizeof *s);
  for (ShrinkBeamEmitter* r : {&s->ribbonA, &s->ribbonB, &s->beam}) PAR_InitEmitter(&r->emitter, -1, PAR_KIND_CHUNK);
  // Marks the ribbons as not yet started; Update sets it to 1 after filling them.
  moby->unk46 = 0;
  return MOBY_INIT_CREATED;
}

void ShrinkBeam_Destroy(Moby* moby) {
  ShrinkBeamPrivate* s = Priv(moby);
  ShrinkFx_ReleaseEmitter(&s->ribbonA);
  ShrinkFx_ReleaseEmitter(&s->ribbonB);
  // State 1 never starts the straight beam, so only the other states have its emitter to release.
  if (moby->state != 1) PAR_ReleaseEmitter(&s->beam.emitter);
}

void ShrinkBeam_TypeLoad(MobyType*) {
  ShrinkBeam_ClassIds.spiral = RegisterClass(kSpiralBits, ShrinkBeam_DrawSpiral);
  ShrinkBeam_ClassIds.beam = RegisterClass(kBeamBits, ShrinkBeam_DrawBeam);
  ShrinkBeam_ClassIds.helix = ShrinkFx_Register(kLayer, uint32_t(TEXSIG_Slot(kTexture)) & 0x7FFu, 0, 0, 1, 1);
}

// Puts items at i/32, from 0 to 31/32. They carry no position; ShrinkBeam_DrawSpiral works it out
// from the fraction, the phase and the current points.
void ShrinkBeam_StartSpiral(ShrinkBeamEmitter* r, const VEC3* start, const VEC3* end, uint32_t colour,
                            const VEC3* scale, float width) {
  StartRibbon(r, ShrinkBeam_ClassIds.spiral, start, end, colour, scale, width);
  r->phaseB = kPi;
  for (int32_t i = 0; i < kSpiralItems; ++i) {
    const float f = float(i) / float(kSpiralItems);
    ShrinkFx_Spawn(r, &f, 0);
  }
}

void ShrinkBeam_StartBeam(ShrinkBeamEmitter* r, const VEC3* start, const VEC3* end, uint32_t colour, float width) {
  StartRibbon(r, ShrinkBeam_ClassIds.beam, start, end, colour, nullptr, width);
  // One item per whole unit of length: 3.7 units give 3 items, at 0, 1/3 and 2/3. Below one unit n
  // is 0 and the loop, with its division by n, is skipped. The count stays fixed if the points
  // move later; the spacing stretches instead.
  const int32_t n = int32_t(std::sqrt(V3LenSq(V3Sub(*end, *start))) * kItemsPerUnit);
  for (int32_t i = 0; i < n; ++i) ShrinkBeam_AddBeamItem(r, float(i) / float(n));
}

void ShrinkBeam_AddBeamItem(ShrinkBeamEmitter* r, float fraction) {
  int32_t got = 0;
  auto* item = static_cast<ShrinkBeamPoint*>(PAR_SpawnFromEmitter(&got, &r->emitter, 1));
  // When no item can be had the point is dropped, leaving a coarser beam.
  if (!got || !item) return;
  *item = ShrinkBeamPoint{1.0f, fraction, {0.0f, 0.0f, 0.0f}};
}

void ShrinkBeam_Update(Moby* moby, float) {
  ShrinkBeamPrivate* s = Priv(moby);
  // The start flag is untouched here, so the ribbons start on the first update that finds both
  // points.
  if (!s->start || !s->end) return;
  if (moby->unk46 == 0) {
    if (moby->state == 1) {
      ShrinkBeam_StartSpiral(&s->ribbonA, s->start, s->end, kColourA, s->scale, kRibbonWidth);
      ShrinkBeam_StartSpiral(&s->ribbonB, s->start, s->end, kColourB, s->scale, kRibbonWidth);
      // B is half a turn from A from its first frame on, as on every later one.
      s->ribbonB.phaseA = kPi;
    } else {
      ShrinkFx_StartBeam(ShrinkBeam_ClassIds.helix, &s->ribbonA, &kHelixParams, s->start, s->end, kColourA, kRibbonWidth);
      ShrinkFx_StartBeam(ShrinkBeam_ClassIds.helix, &s->ribbonB, &kHelixParams, s->start, s->end, kColourB, kRibbonWidth);
      ShrinkBeam_StartBeam(&s->beam, s->start, s->end, kBeamColour, kBeamWidth);
    }
    moby->unk46 = 1;
    // The starting frame does not advance the phases, so the first draw shows phase 0.
    return;
  }
  s->ribbonA.phaseA = Wrap(s->ribbonA.phaseA - kTurnPerFrame);
  s->ribbonA.phaseB = Wrap(s->ribbonA.phaseB - kTurnPerFrame);
  // B is derived from A instead of being stepped on its own, so rounding cannot pull them apart. A
  // lies in -pi to pi, so the sum can only overshoot upwards: 2.7014 becomes 5.8430, then -0.4402.
  s->ribbonB.phaseA = s->ribbonA.phaseA + kPi;
  if (s->ribbonB.phaseA > kPi) s->ribbonB.phaseA -= kTwoPi;
  s->ribbonB.phaseB = s->ribbonA.phaseB;
  if (moby->state == 1) return;
  // The beam's alpha flickers between 255 and 64.
  const float r = WEAPON_Rand01();
  const uint32_t alpha = uint32_t((1.0f - r) * 255.0f + r * 64.0f);
  // The low 24 bits repeat those of kBeamColour; only the alpha changes.
  s->beam.colour = alpha << 24 | 128u << 16 | 255u << 8 | 255u;
  s->beam.phaseA += kScrollStep;
  // Dropping a whole unit keeps the scroll value small: 1.05 goes on as 0.05.
  if (s->beam.phaseA > 1.0f) s->beam.phaseA -= 1.0f;
}

// ---- Drawing ----------------------------------------------------------------------------------

uint32_t ShrinkBeam_DrawSpiral(void* out, uint32_t capacity, PAR_Emitter* emitter, const PAR_ClassInfo*) {
  // Four vertices are the least that hold both end vertices and one item's pair.
  if (capacity <= 3 || !out) return 0;
  const ShrinkBeamEmitter* r = reinterpret_cast<const ShrinkBeamEmitter*>(emitter);
  if (!r->start || !r->end || !r->scale) return 0;
  const VEC3 start = *r->start, end = *r->end, scale = *r->scale;
  const VEC3 d = WEAPON_UnitOrSelf(V3Sub(end, start));
  const VEC3 up{0.0f, 1.0f, 0.0f};
  // For a level beam, side, up and d are perpendicular unit vectors, the frame in which the spiral
  // is wound.
  const VEC3 side = V3Cross(up, d);
  const VEC3 forward = WEAPON_Row(WEAPON_CameraMatrix(), 2);
  const float ct = std::cos(kItemTurn), st = std::sin(kItemTurn);
  float ca = std::cos(r->phaseA), sa = std::sin(r->phaseA);

  auto* v = static_cast<DRAW_Vertex8*>(out);
  uint32_t n = 0;
  // The strip opens with a vertex of zero alpha, so the first triangle fades in from the start
  // point.
  Put(&v[n++], 0.0f, 0.0f, 0, start);
  VEC3 prev = start, last = start;
  EachItem(emitter, [&](const ShrinkBeamPoint& item) {
    // Leaves room for this pair and the closing vertex. All 32 items need 1 + 64 + 1 = 66; a
    // smaller buffer cuts the ribbon short.
    if (n + 3 > capacity) return false;
    // Turns the angle by pi/8 with the addition formulas, which saves a sine and cosine per item.
    // Both results must be computed before ca and sa are overwritten.
    const float turnedC = ca * ct - sa * st, turnedS = ca * st + sa * ct;
    ca = turnedC;
    sa = turnedS;
    // w runs along the axis from -1 to 0.9375 and y is the radius there, which puts the item on a
    // unit sphere. A fraction of 0.25 gives w = -0.5 and a radius of 0.866. The fmax keeps
    // rounding from handing sqrt a negative value.
    const float f = item.t, w = 2.0f * f - 1.0f;
    const float y = std::sqrt(std::fmax(0.0f, 1.0f - w * w));
    const float lx = -y * sa, ly = y * ca;
    VEC3 world = V3Add(V3Add(V3Scale(side, lx), V3Scale(up, ly)), V3Scale(d, w));
    // The scale acts on the world axes, not on the beam's own.
    world = VEC3{world.x * scale.x, world.y * scale.y, world.z * scale.z};
    const VEC3 p = V3Add(end, world);
    // Crossing the view direction with the step from the previous point turns the ribbon's flat
    // side to the camera. The first item uses the start point as its previous one.
    const VEC3 e = Edge(V3Cross(forward, V3Sub(p, prev)), r->halfWidth);
    Put(&v[n++], f, 0.0f, r->colour, V3Add(p, e));
    Put(&v[n++], f, 1.0f, r->colour, V3Sub(p, e));
    last = V3Sub(p, e);
    prev = p;
    return true;
  });
  // Repeats the position of the last vertex, so the closing triangle has no area. With no items,
  // both end vertices sit at the start point.
  Put(&v[n++], 0.0f, 0.0f, 0, last);
  return n;
}

uint32_t ShrinkBeam_DrawBeam(void* out, uint32_t capacity, PAR_Emitter* emitter, const PAR_ClassInfo*) {
  if (capacity <= 3 || !out) return 0;
  const ShrinkBeamEmitter* r = reinterpret_cast<const ShrinkBeamEmitter*>(emitter);
  if (!r->start || !r->end) return 0;
  const VEC3 start = *r->start, span = V3Sub(*r->end, start);
  const VEC3 d = WEAPON_UnitOrSelf(span);
  const VEC3 eye = WEAPON_Row(WEAPON_CameraMatrix(), 3);
  auto* v = static_cast<DRAW_Vertex8*>(out);
  uint32_t n = 0, k = 0;
  Put(&v[n++], 0.0f, 0.0f, 0, start);
  VEC3 last = start;
  EachItem(emitter, [&](const ShrinkBeamPoint& item) {
    if (n + 3 > capacity) return false;
    const VEC3 p = V3Add(start, V3Scale(span, item.t));
    // The edge is perpendicular to the beam and to the line from the eye to this point, so the
    // width faces the eye along the whole length.
    const VEC3 e = Edge(V3Cross(V3Sub(p, eye), d), r->halfWidth);
    // The texture advances 0.75 per item, not per fraction, and phaseA slides the whole strip.
    const float u = r->phaseA + kTextureStep * float(k++);
    Put(&v[n++], u, 0.0f, r->colour, V3Add(p, e));
    Put(&v[n++], u, 1.0f, r->colour, V3Sub(p, e));
    last = V3Sub(p, e);
    return true;
  });
  Put(&v[n++], 0.0f, 0.0f, 0, last);
  return n;
}

const MobyClass ShrinkBeam_Class = {.name = "ShrinkBeam",
                                    .init = ShrinkBeam_Init,
                                    .destroy = ShrinkBeam_Destroy,
                                    .update = ShrinkBeam_Update,
                                    .privateSize = sizeof(ShrinkBeamPrivate),
                                    .typeLoad = ShrinkBeam_TypeLoad};
