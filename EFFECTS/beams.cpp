// Beam emitters, trail points and the batch helpers of the strip callbacks.
#include "EFFECTS/beams.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "ENGINE/draw.h"

namespace {

// Stores beams and trails as particles in an emitter's chain of blocks, oldest to newest, and
// turns beams into camera-facing triangle strips. The emitter itself serves as the head of the
// chain, so a walk in either direction ends on reaching it. Adding points works at the newest end;
// drawing first drops spent points at the oldest end, which can leave empty blocks in the chain.
// Beam points hold only a fraction along the beam, so a beam follows its two end points without
// being refilled.
constexpr float kTiny = 0x1p-22f;
constexpr uint32_t kStripFormat8 = 0x21;

VEC3 CameraPosition(const DRAW_View* view) { return {view->camera.m[12], view->camera.m[13], view->camera.m[14]}; }

// The newest particle of the emitter and, through before, the one before it; null when empty.
template <class P>
P* Newest(PAR_Emitter* e, P** before) {
  auto* head = reinterpret_cast<PAR_Block*>(e);
  *before = nullptr;
  // Blocks emptied by FX_BuildBatchList stay in the chain and must be skipped here.
  PAR_Block* b = e->newest;
  while (b != head && b->count == 0) b = b->prev;
  if (b == head) return nullptr;
  P* n = static_cast<P*>(b->data) + b->first + b->count - 1;
  if (b->count > 1) {
    *before = n - 1;
    return n;
  }
  // The newest particle is alone in its block, so the one before it is the last of the nearest
  // earlier block that is not empty.
  for (PAR_Block* p = b->prev; p != head; p = p->prev)
    if (p->count) {
      *before = static_cast<P*>(p->data) + p->first + p->count - 1;
      break;
    }
  return n;
}

template <class P>
P* SpawnOne(PAR_Emitter* e) {
  int32_t n = 0;
  auto* p = static_cast<P*>(PAR_SpawnFromEmitter(&n, e, 1));
  return n >= 1 ? p : nullptr;
}

}  // namespace

// The layer takes the top five bits and is the one field without a mask: the shift drops higher
// bits, so layer 33 would act as layer 1.
uint32_t FX_StripKey(uint32_t layer, uint32_t texture, uint32_t flagA, uint32_t flagB, uint32_t drawBits,
                     uint32_t blend) {
  return layer << 27 | (texture & 0x7FF) << 16 | (flagA & 1) << 15 | (flagB & 1) << 14 | (drawBits & 0xF) << 10 |
         DRAW_KEY_ALPHA_TEST | (blend & 0xF) << 6 | kStripFormat8;
}

int32_t FX_RegisterClass(uint32_t layer, uint32_t texture, uint32_t depthWrites, uint32_t colourTest,
                         uint32_t stencilBits, uint32_t blend, PAR_DrawCallback draw) {
  ParticleClassDesc d{};
  PAR_InitClassDesc(&d, FX_StripKey(layer, texture, depthWrites, colourTest, stencilBits, blend), draw,
                    sizeof(BeamPoint), 0, -1, nullptr);
  return PAR_FindOrCreateClass(&d);
}

void FX_InitEmitterB(PAR_Emitter* emitter, int32_t classId) { PAR_InitEmitter(emitter, classId, PAR_KIND_CHUNK); }

void FX_InitBeamEmitter(BeamEmitter* beam, int32_t classId, const VEC3* start, const VEC3* end,
                        const BeamEmitterDesc* desc) {
  FX_InitEmitterB(&beam->emitter, classId);
  beam->start = start;
  beam->end = end;
  beam->width = desc->width;
  beam->colour = desc->colour;
  beam->step = desc->step;
  beam->speed = desc->speed;
  beam->scroll = 0.0f;
  const float l2 = V3LenSq(V3Sub(*end, *start));
  const float length = l2 < kTiny ? 0.0f : std::sqrt(l2);
  // At least one section, so a beam of zero length still gets two points. The count is fixed here;
  // a beam that stretches later spreads the same points further apart.
  const int32_t count = std::max(int32_t(std::floor(length * desc->density)) + 1, 1);
  for (int32_t i = 0; i <= count; ++i) {
    const float t = float(i) / float(count);
    FX_EmitFromEmitter(&beam->emitter, &t, 0);
  }
}

void FX_SetBeamPoint(BeamPoint* point, float position, float weight) {
  point->weight = weight;
  point->position = position;
}
void FX_SetBeamPointFrom(BeamPoint* point, const float* position, float weight) {
  FX_SetBeamPoint(point, *position, weight);
}

void FX_EmitFromEmitter(PAR_Emitter* emitter, const float* position, int32_t breakFlag) {
  BeamPoint* before = nullptr;
  const BeamPoint* newest = breakFlag ? Newest<BeamPoint>(emitter, &before) : nullptr;
  if (newest) {
    // Copied by value, so that nothing is read through a pointer into the emitter once a spawn has
    // run.
    const BeamPoint copy = *newest;
    BeamPoint* p = SpawnOne<BeamPoint>(emitter);
    if (!p) return;
    FX_SetBeamPoint(p, copy.position, copy.weight);
    p = SpawnOne<BeamPoint>(emitter);
    // With a break flag three points are added: the copy, then the new position twice. Running out
    // of room midway leaves those already added.
    if (!p) return;
    FX_SetBeamPointFrom(p, position, 1.0f);
  }
  if (BeamPoint* p = SpawnOne<BeamPoint>(emitter)) FX_SetBeamPointFrom(p, position, 1.0f);
}

void FX_EmitterSetValue(BeamEmitter* beam, uint32_t colour) { beam->colour = colour; }
uint32_t FX_EmitterGetValue(const BeamEmitter* beam) { return beam->colour; }
// Releases the emitter; it sets nothing up.
void FX_EmitterNodeInit(PAR_Emitter* emitter) { PAR_ReleaseEmitter(emitter); }

uint32_t FX_DrawBeamEmitter(void* out, uint32_t capacity, PAR_Emitter* emitter, const PAR_ClassInfo* info) {
  auto* beam = reinterpret_cast<BeamEmitter*>(emitter);
  FX_BatchList list{};
  if (!out || !info || !info->view || !FX_BuildBatchList(&list, emitter, sizeof(BeamPoint), 0)) return 0;
  // The smallest strip is four vertices: a lead, one pair and a closing one.
  if (capacity <= 3) return 0;
  const VEC3 s0 = *beam->start, s1 = *beam->end, span = V3Sub(s1, s0);
  // A span of almost no length is left as it is, which avoids a division by zero.
  const VEC3 d = V3LenSq(span) < kTiny ? span : V3Normalized(span);
  const VEC3 eye = CameraPosition(info->view);
  auto* v = static_cast<DRAW_Vertex8*>(out);
  v[0] = {0.0f, 0.0f, 0, s0.x, s0.y, s0.z};
  uint32_t n = 1;
  // The scroll moves once per draw. From 0 with a speed of 0.05 it goes to 0.95, 1.90, 1.85 and so
  // on; the single wrap keeps it from 1 up to 2 for speeds between 0 and 1.
  beam->scroll -= beam->speed;
  if (beam->scroll < 1.0f) beam->scroll += 1.0f;
  float u = beam->scroll;
  FX_ForEachFrom<BeamPoint>(list, emitter, [&](BeamPoint& p) {
    // Keeps room for this pair and the closing vertex. With a capacity of 4 one pair fits, and the
    // strip ends at exactly 4.
    if (n + 3 > capacity) return false;
    const VEC3 c = V3MulAdd(s0, span, p.position);
    // The side vector is perpendicular to both the beam and the line of sight, so the strip faces
    // the camera. Each edge lies a full width from the centre: 0.4 gives 0.8 across. Seen end on,
    // the cross product nearly vanishes and is left unscaled.
    VEC3 s = V3Cross(V3Sub(c, eye), d);
    const float l2 = V3LenSq(s);
    if (l2 > 1.0000001e-6f) s = V3Scale(s, beam->width / std::sqrt(l2));
    const VEC3 a = V3Add(c, s), b = V3Sub(c, s);
    v[n++] = {u, 0.0f, beam->colour, a.x, a.y, a.z};
    v[n++] = {u, 1.0f, beam->colour, b.x, b.y, b.z};
    u += beam->step;
    return true;
  });
  // Repeating the last vertex adds a triangle without area.
  v[n] = v[n - 1];
  v[n].colour = 0;
  return n + 1;
}

// ---- Trail points -------------------------------------------------------------------------------

RibbonPoint* FX_TrailAppendPointA(RibbonEmitter* ribbon, const RibbonSource* source, int32_t breakFlag) {
  PAR_Emitter* e = &ribbon->emitter;
  RibbonPoint* before = nullptr;
  const RibbonPoint* newest = breakFlag ? Newest<RibbonPoint>(e, &before) : nullptr;
  if (newest) {
    const RibbonPoint copy = *newest;
    RibbonPoint* joint = SpawnOne<RibbonPoint>(e);
    if (!joint) return nullptr;
    // The joint keeps the old point's age, so it runs out together with the trail it ends.
    FX_SetRibbonPointDefault(joint, &copy.position, copy.age);
    joint = SpawnOne<RibbonPoint>(e);
    if (!joint) return nullptr;
    FX_SetRibbonPointDefault(joint, &source->position, 1.0f);
  }
  RibbonPoint* p = SpawnOne<RibbonPoint>(e);
  if (p) FX_SetRibbonPoint(p, source, ribbon->params, 1.0f);
  return p;
}

int32_t FX_TrailAddPointA(RibbonEmitter* ribbon, const RibbonSource* source, int32_t breakFlag, float squaredDistance) {
  if (!breakFlag) {
    RibbonPoint* before = nullptr;
    RibbonPoint* newest = Newest<RibbonPoint>(&ribbon->emitter, &before);
    // Measured from the point before the newest, so the newest slides with the source until it is
    // far enough away. With a limit of 0.01, a distance of 0.05 (0.0025) moves it and 0.12
    // (0.0144) appends.
    if (before && V3LenSq(V3Sub(source->position, before->position)) < squaredDistance) {
      FX_SetRibbonPoint(newest, source, ribbon->params, 1.0f);
      return 0;
    }
  }
  // A failed append also gives 0, the same as a moved point.
  return FX_TrailAppendPointA(ribbon, source, breakFlag) != nullptr;
}

// ---- Batch helpers ------------------------------------------------------------------------------

int32_t FX_BuildBatchList(FX_BatchList* out, PAR_Emitter* emitter, uint32_t stride, uint32_t field) {
  auto* head = reinterpret_cast<PAR_Block*>(emitter);
  *out = {};
  for (PAR_Block* b = emitter->oldest; b != head; b = b->next) {
    auto* base = static_cast<uint8_t*>(b->data);
    for (uint32_t i = 0; i < b->count; ++i) {
      uint8_t* p = base + size_t(b->first + i) * stride;
      float value;
      std::memcpy(&value, p + field, 4);
      // The search stops at the first live particle, so spent ones behind it stay. With first 2,
      // count 5 and the live one at i = 3, the block becomes first 5, count 2.
      if (value > 0.0f) {
        b->first = uint16_t(b->first + i);
        b->count = uint16_t(b->count - i);
        *out = {b, p};
        return 1;
      }
    }
    b->count = 0;
  }
  return 0;
}

void FX_AgeRibbonPoints(PAR_Block* block, uint8_t* first, PAR_Emitter* emitter, uint32_t stride, uint32_t field,
                        float delta) {
  auto* head = reinterpret_cast<PAR_Block*>(emitter);
  for (PAR_Block* b = block; b && b != head; b = b->next) {
    // Only the starting block begins at the given particle, so the result of FX_BuildBatchList can
    // be passed straight in. A null block does nothing.
    uint8_t* p = b == block ? first : static_cast<uint8_t*>(b->data) + size_t(b->first) * stride;
    uint8_t* end = static_cast<uint8_t*>(b->data) + size_t(b->first + b->count) * stride;
    for (; p < end; p += stride) {
      float value;
      std::memcpy(&value, p + field, 4);
      value += delta;
      std::memcpy(p + field, &value, 4);
    }
  }
}
