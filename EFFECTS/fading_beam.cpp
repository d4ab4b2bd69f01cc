// The fading beam: a straight camera-facing strip between two moving points whose width and colour
// change along it, whose texture scrolls, and which fades out and then reports that it is finished.
#include <algorithm>
#include <cmath>

#include "EFFECTS/beams.h"
#include "ENGINE/draw.h"

namespace {

// A limit on squared length: a span below it is used as it is, since normalising it would divide
// by almost nothing.
constexpr float kTiny = 0x1p-22f;

uint32_t Blend(uint32_t a, uint32_t b, float t) {
  uint32_t c = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const float x = float((a >> shift) & 0xFF) * (1.0f - t) + float((b >> shift) & 0xFF) * t;
    c |= (uint32_t(x) & 0xFF) << shift;
  }
  return c;
}

}  // namespace

int32_t BEAM_Start(uint32_t layer, uint32_t texture, uint32_t flagA, uint32_t flagB, uint32_t drawFlags,
                   uint32_t blend) {
  ParticleClassDesc d{};
  PAR_InitClassDesc(&d, FX_StripKey(layer, texture, flagA, flagB, drawFlags, blend), BEAM_Callback,
                    sizeof(BeamPoint), 0, -1, nullptr);
  return PAR_FindOrCreateClass(&d);
}

// start and end are kept as pointers and read again at each draw, so the vectors must outlive the
// node, and moving them moves the beam. The number of points is fixed here from the present
// length: length 3 at density 1 gives a count of 4 and so five points.
void BEAM_Init(BeamNode* node, int32_t classId, const VEC3* start, const VEC3* end, uint32_t fadeFrames,
               const BeamDesc* desc, float uScroll) {
  FX_InitEmitterB(&node->emitter, classId);
  node->start = start;
  node->end = end;
  node->startWidth = desc->startWidth;
  node->endWidth = desc->endWidth;
  // A fade of 0 frames ends at once.
  node->alphaStep = fadeFrames ? 255u / fadeFrames : 256u;
  node->startColour = desc->startColour;
  node->endColour = desc->endColour;
  node->uOffset = 0.0f;
  node->uStep = desc->uStep;
  node->uScroll = uScroll;
  node->finished = 0;
  const float length = std::sqrt(V3LenSq(V3Sub(*end, *start)));
  const int32_t count = std::max(int32_t(length * desc->density + 1.0f), 2);
  for (int32_t i = 0; i <= count; ++i) {
    const float t = float(i) / float(count);
    FX_EmitFromEmitter(&node->emitter, &t, 0);
  }
}

// Returns the finished flag, 0 until the draw in which the end colour's alpha runs out sets it to
// 1.
uint8_t BEAM_GetAlpha(const BeamNode* node) { return node->finished; }

uint32_t BEAM_Callback(void* out, uint32_t capacity, PAR_Emitter* emitter, const PAR_ClassInfo* info) {
  auto* node = reinterpret_cast<BeamNode*>(emitter);
  FX_BatchList list{};
  if (!out || !info || !info->view || !FX_BuildBatchList(&list, emitter, sizeof(BeamPoint), 0)) return 0;
  if (capacity < 4) return 0;
  const VEC3 s0 = *node->start, span = V3Sub(*node->end, s0);
  const VEC3 d = V3LenSq(span) < kTiny ? span : V3Normalized(span);
  const VEC3 eye{info->view->camera.m[12], info->view->camera.m[13], info->view->camera.m[14]};
  auto* v = static_cast<DRAW_Vertex8*>(out);
  v[0] = {0.0f, 0.0f, 0, s0.x, s0.y, s0.z};
  // Two vertices are kept back for the clear ones that open and close the strip: a capacity of 10
  // leaves room for 4 points.
  uint32_t n = 1, points = (capacity - 2) / 2;
  node->uOffset += node->uScroll;
  float u = node->uOffset;
  VEC3 last = s0;
  FX_ForEachFrom<BeamPoint>(list, emitter, [&](BeamPoint& p) {
    if (points == 0) return false;
    --points;
    const float t = p.position;
    const VEC3 P = V3MulAdd(s0, span, t);
    float w = node->startWidth + (node->endWidth - node->startWidth) * t;
    const VEC3 S = V3Cross(V3Sub(P, eye), d);
    const float l2 = V3LenSq(S);
    // S is square to the line of sight and the beam. Dividing by its length makes w a distance in
    // world units to either side; with the eye on the beam's line S is near zero, and the division
    // is skipped.
    if (l2 > 1e-6f) w /= std::sqrt(l2);
    const uint32_t colour = Blend(node->startColour, node->endColour, t);
    const VEC3 a = V3MulAdd(P, S, w);
    last = V3MulAdd(P, S, -w);
    v[n++] = {u, 0.0f, colour, a.x, a.y, a.z};
    v[n++] = {u, 1.0f, colour, last.x, last.y, last.z};
    u += node->uStep;
    return true;
  });
  v[n++] = {0.0f, 0.0f, 0, last.x, last.y, last.z};
  // Fade: the start colour goes out whole, the end colour's going out ends the beam.
  const uint32_t sa = node->startColour >> 24, ea = node->endColour >> 24;
  node->startColour = sa < node->alphaStep ? 0 : (node->startColour & 0xFFFFFFu) | (sa - node->alphaStep) << 24;
  // The vertices above were already written with the colours before this step. An alpha of 119
  // with a step of 4 is down to 3 after 29 draws, and the 30th sets finished while still drawing
  // the strip.
  if (ea < node->alphaStep) {
    node->endColour &= 0xFFFFFFu;
    node->finished = 1;
  } else {
    node->endColour = (node->endColour & 0xFFFFFFu) | (ea - node->alphaStep) << 24;
  }
  return n;
}

const BeamDesc BEAM_PresentationDescs[4] = {
    {0.3f, 1.2f, 0x77FFFF00u, 0x77FFFF00u, 1.0f, 0.2f},
    {0.3f, 1.2f, 0x77FF00FFu, 0x77FF00FFu, 1.0f, 0.2f},
    {0.3f, 1.2f, 0x7700FFFFu, 0x7700FFFFu, 1.0f, 0.2f},
    {0.3f, 1.2f, 0x7700FF00u, 0x7700FF00u, 1.0f, 0.2f},
};
