// The Bovinator's streaks, bursts and beam.
#include "EFFECTS/BovinatorFx.h"

#include <algorithm>
#include <cmath>

#include "EFFECTS/beams.h"
#include "EFFECTS/particle_walk.h"
#include "ENGINE/draw.h"
#include "platform/libc/fastmath.h"

namespace {

// Both frequencies must stay whole numbers. The wobble wraps its angle by kTwoPi, and with a
// frequency such as 2.5 the ribbon would jump at the wrap.
constexpr float kUpFrequency = 4.0f, kSideFrequency = 2.0f, kAmplitude = 0.3f;
constexpr float kPhaseStep = 0.1f, kSagFactor = 4.0f, kFlareSize = 2.2f;
constexpr float kTwoPi = 6.28318531f;
constexpr uint32_t kStreakBits = 4;  // sprites, vertex format 1
constexpr uint32_t kBurstBits = 5;   // strip, vertex format 1

// The cosine a quarter turn back: Sin(0) is FMATH_Cos(-pi/2), 0, and Sin(pi/2) is FMATH_Cos(0), 1.
float Sin(float x) { return FMATH_Cos(x - 1.57079637f); }

// The low six bits of the key are replaced, so the caller's value there does not matter:
// 0xC7FF1084 with bits 5 becomes 0xC7FF1085. The size must be that of the particle type the draw
// callback walks.
int32_t Register(uint32_t key, uint32_t bits, uint16_t size, PAR_DrawCallback draw) {
  ParticleClassDesc d{};
  PAR_InitClassDesc(&d, (key & ~0x3Fu) | bits, draw, size, 0, -1, nullptr);
  return PAR_FindOrCreateClass(&d);
}

// The shared draw walk (EFFECTS/particle_walk.h) with this file's step form: step(particle, &n,
// written) writes n vertices and answers false when the particle died.
template <class P, class Step>
uint32_t Walk(PAR_Emitter* emitter, uint32_t capacity, uint32_t perParticle, Step step) {
  return fxmod::Walk<P>(emitter, capacity, perParticle, [&](P& p, uint32_t written) -> int32_t {
    uint32_t n = 0;
    // A live particle that wrote nothing gives 0 and stays; -1 alone marks a death.
    return step(p, &n, written) ? int32_t(n) : -1;
  });
}

// The colour's low 24 bits pass through and the alpha is truncated: 255 at k 0.5 is 127.5, stored
// as 127. The clamp keeps a k outside 0 to 1 from spilling out of the top byte.
uint32_t ScaleAlpha(uint32_t colour, float k) {
  const float a = std::clamp(float(colour >> 24) * k, 0.0f, 255.0f);
  return (colour & 0x00FFFFFFu) | uint32_t(a) << 24;
}

VEC3 CameraOf(const DRAW_View& v) { return {v.camera.m[12], v.camera.m[13], v.camera.m[14]}; }

}  // namespace

int32_t BovinatorFx_Register(uint32_t key) {
  return Register(key, kStreakBits, sizeof(BovinatorStreak), BovinatorFx_DrawStreak);
}

int32_t BovinatorFx_RegisterBurst(uint32_t key) {
  return Register(key, kBurstBits, sizeof(BovinatorBurst), BovinatorFx_DrawBurst);
}

int32_t BovinatorFx_RegisterClass(uint32_t layer, uint32_t texture, uint32_t depthWrites, uint32_t colourTest,
                                  uint32_t stencilBits, uint32_t blend) {
  return FX_RegisterClass(layer, texture, depthWrites, colourTest, stencilBits, blend, BovinatorFx_DrawBeam);
}

// A spawn call may hand back a shorter run than asked for, so the loop asks again for the rest:
// with n 10 and a first run of 6 it next asks for 4. When no run comes, the streaks already made
// stay. The end points are copied, so a streak does not follow its owner afterwards.
void BovinatorFx_Spawn(int32_t particleClass, const BovinatorStreakParams* k, const VEC3* start, const VEC3* end,
                       uint32_t colour, int32_t n) {
  int32_t made = 0;
  while (made < n) {
    int32_t got = 0;
    auto* run = static_cast<BovinatorStreak*>(PAR_Spawn(&got, particleClass, n - made));
    if (!run || got <= 0) return;
    for (int32_t i = 0; i < got; ++i, ++made)
      run[i] = BovinatorStreak{*start,   *end,   k->speed,  k->speedDecay,       k->size0, k->size1,
                               k->size2, colour, k->sizeBreakpoint, 0.0f, k->fadeStart};
  }
}

// The fade is stored as frames left and as their inverse, so the draw gets the alpha by a
// multiplication.
void BovinatorFx_SpawnBurst(int32_t particleClass, const VEC3* position, const VEC3* velocity, uint32_t colour,
                            float speedFactor, float spin, float size, float delay, float fadeFrames, float gravity) {
  int32_t got = 0;
  auto* p = static_cast<BovinatorBurst*>(PAR_Spawn(&got, particleClass, 1));
  if (!p || got <= 0) return;
  *p = BovinatorBurst{*position, *velocity, speedFactor, 0.0f,       spin, size, gravity, delay,
                      fadeFrames, 1.0f / fadeFrames, colour};
}

// The beam keeps the pointers to start, end, sag and wobble and reads through them at each draw,
// so what they point at must outlive the beam's drawing. The point particles hold just their place
// along the line, which lets the beam follow moving ends without new particles.
void BovinatorFx_InitBeam(BovinatorBeamEmitter* beam, int32_t particleClass, const VEC3* start, const VEC3* end,
                          const void* owner, const VEC3* sag, uint32_t colour, uint32_t flareKey, float halfWidth,
                          float density, BovinatorWobble* wobble) {
  FX_InitEmitterB(&beam->emitter, particleClass);
  beam->start = start;
  beam->end = end;
  beam->owner = owner;
  beam->sag = sag;
  beam->colour = colour;
  beam->flareKey = flareKey;
  beam->halfWidth = halfWidth;
  beam->wobble = wobble;
  beam->phase = 0.0f;
  beam->reference = {0.0f, 0.0f, 0.0f};
  const float span = std::sqrt(V3LenSq(V3Sub(*start, *end))) * density;
  // Truncated, with at least one point: length 3.5 at density 1 gives 3 points, length 0.5 gives
  // 1.
  const int32_t count = span <= 1.0f ? 1 : int32_t(span);
  for (int32_t i = 0; i < count; ++i) {
    // Dividing by the count puts the first point at the start and leaves the last one a spacing
    // short of the end: 3 points sit at 0, 1/3 and 2/3.
    const float t = float(i) / float(count);
    FX_EmitFromEmitter(&beam->emitter, &t, 0);
  }
}

// Gives the origin until the beam has been drawn once.
void BovinatorFx_GetBeamPoint(const BovinatorBeamEmitter* beam, VEC3* out) { *out = beam->reference; }

// With sizes 1, 3, 0 and breakpoint 0.25, progress 0.125 gives 2 and progress 0.625 gives 1.5. A
// breakpoint of 0 never reaches the first division, and a breakpoint of 1 leaves no second part,
// so size 1 is held.
float BovinatorFx_Ratio(const BovinatorStreak* s) {
  if (s->progress < s->sizeBreakpoint)
    return s->size0 + (s->size1 - s->size0) * s->progress / s->sizeBreakpoint;
  const float rest = 1.0f - s->sizeBreakpoint;
  return rest > 0.0f ? s->size1 + (s->size2 - s->size1) * (s->progress - s->sizeBreakpoint) / rest : s->size1;
}

// Moves and draws the streaks in one pass, so their speed is counted in draws.
uint32_t BovinatorFx_DrawStreak(void* out, uint32_t capacity, PAR_Emitter* emitter, const PAR_ClassInfo* info) {
  if (!out || !info || !info->view) return 0;
  auto* v = static_cast<DRAW_Vertex1*>(out);
  const DRAW_View& view = *info->view;
  return Walk<BovinatorStreak>(emitter, capacity, 2, [&](BovinatorStreak& s, uint32_t* n, uint32_t at) {
    // Tested before the move, so a streak that arrives is still drawn once at its end point and
    // dies at the next draw.
    if (s.progress >= 1.0f) return false;
    s.progress = std::min(1.0f, s.progress + s.speed);
    // The floor makes a streak arrive however strong its decay is. The move above still used the
    // old speed.
    s.speed = std::max(0.0001f, s.speed - s.speedDecay);
    const VEC3 pos = V3MulAdd(s.start, V3Sub(s.end, s.start), s.progress);
    DRAW_Projection p;
    // Out of view is not dead: the streak keeps moving and may come into view later.
    if (!DRAW_ProjectPoint(&view, &pos, &p)) return true;
    const float half = BovinatorFx_Ratio(&s) * p.inv;
    const float hx = half * view.scaleX, hy = half * view.scaleY;
    if (std::fabs(p.px) - hx > view.halfWidth || std::fabs(p.py) - hy > view.halfHeight) return true;
    uint32_t colour = s.colour;
    // The progress stops at 1, so a fade start of 1 never gets here and the divisor is not 0. At
    // fade start 0.5, progress 0.75 halves the alpha.
    if (s.progress > s.fadeStart) colour = ScaleAlpha(colour, 1.0f - (s.progress - s.fadeStart) / (1.0f - s.fadeStart));
    const int16_t z = int16_t(DRAW_ClampDepth(p.depth, 0));
    // A sprite is two opposite corners. They go through int32_t because a float beyond int16_t's
    // range has no defined conversion to it.
    v[at] = {0, 0, colour, int16_t(int32_t(p.sx - hx)), int16_t(int32_t(p.sy - hy)), z, 0};
    v[at + 1] = {info->textureWidth, info->textureHeight, colour, int16_t(int32_t(p.sx + hx)),
                 int16_t(int32_t(p.sy + hy)), z, 0};
    *n = 2;
    return true;
  });
}

uint32_t BovinatorFx_DrawBurst(void* out, uint32_t capacity, PAR_Emitter* emitter, const PAR_ClassInfo* info) {
  if (!out || !info || !info->view) return 0;
  auto* v = static_cast<DRAW_Vertex1*>(out);
  const DRAW_View& view = *info->view;
  const uint16_t W = info->textureWidth, H = info->textureHeight;
  return Walk<BovinatorBurst>(emitter, capacity, 6, [&](BovinatorBurst& q, uint32_t* n, uint32_t at) {
    uint32_t colour = q.colour;
    // Counted down before the test, so delay 0 fades at once. With delay 2 and 4 fade frames the
    // first draw has full alpha, the next three have 3/4, 1/2 and 1/4, and the fifth ends the
    // burst.
    q.delay -= 1.0f;
    if (q.delay <= 0.0f) {
      q.fadeLeft -= 1.0f;
      if (q.fadeLeft <= 0.0f) return false;
      colour = ScaleAlpha(colour, q.fadeLeft * q.inverseFade);
    }
    // The position moves by the old velocity before gravity changes it, so gravity first shows in
    // the position at the second draw.
    q.position = V3MulAdd(q.position, q.velocity, q.speedFactor);
    q.velocity.y -= q.gravity;
    q.angle += q.spin;
    DRAW_Projection p;
    if (!DRAW_ProjectPoint(&view, &q.position, &p)) return true;
    const float r = q.size * p.inv, ca = FMATH_Cos(q.angle), sa = Sin(q.angle);
    // (a, e) and (b, -f) are the turned quad's half axes on screen; the corners are the centre
    // plus or minus both. |a| + |b| and |e| + |f| are then the half extents of its bounding box,
    // used for the cull.
    const float a = r * view.scaleX * ca, b = r * view.scaleX * sa;
    const float e = r * view.scaleY * sa, f = r * view.scaleY * ca;
    if (std::fabs(p.px) - std::fabs(a) - std::fabs(b) > view.halfWidth ||
        std::fabs(p.py) - std::fabs(e) - std::fabs(f) > view.halfHeight)
      return true;
    const int16_t z = int16_t(DRAW_ClampDepth(p.depth, 0));
    auto put = [&](uint32_t k, float x, float y, uint16_t tu, uint16_t tv) {
      v[at + k] = {tu, tv, colour, int16_t(int32_t(x)), int16_t(int32_t(y)), z, 0};
    };
    put(0, p.sx - a - b, p.sy - e + f, 0, 0);
    // The first and last corners are doubled so that the triangles joining one quad to the next in
    // the strip have no area.
    put(1, p.sx - a - b, p.sy - e + f, 0, 0);
    put(2, p.sx - a + b, p.sy - e - f, 0, H);
    put(3, p.sx + a - b, p.sy + e + f, W, 0);
    put(4, p.sx + a + b, p.sy + e - f, W, H);
    put(5, p.sx + a + b, p.sy + e - f, W, H);
    *n = 6;
    return true;
  });
}

void BovinatorFx_Wobble(VEC3* point, const VEC3* g, const VEC3* side, const VEC3* up, const BovinatorWobble* w,
                        float t) {
  const float gg = V3LenSq(*g);
  const float length = gg < 0x1p-22f ? 0.0f : std::sqrt(gg);
  if (length > 1e-5f) {
    // The sag vector's length sets the pull, which starts past the offset and stops at the limit.
    // Length 1, scale 1, offset 0 and limit 0.5 move the point at t 0.5 by 0.5 x 0.25 x 4 = 0.5,
    // against the vector's direction.
    const float l = length * w->sagScale - w->sagOffset;
    if (l > 0.0f) *point = V3MulAdd(*point, V3Scale(*g, 1.0f / length), -(std::min(w->sagLimit, l) * t * t * kSagFactor));
  }
  // Adding t to the phase sends the waves along the beam. Both offsets below also scale with t, so
  // the start stays pinned and the swing widens toward the far end.
  float m = t + w->phase;
  if (m > kTwoPi) m -= kTwoPi;
  else if (m < 0.0f) m += kTwoPi;
  *point = V3MulAdd(*point, *up, Sin(kUpFrequency * m) * kAmplitude * t);
  *point = V3MulAdd(*point, *side, FMATH_Cos(kSideFrequency * m) * kAmplitude * t);
}

uint32_t BovinatorFx_DrawBeam(void* out, uint32_t capacity, PAR_Emitter* emitter, const PAR_ClassInfo* info) {
  if (!out || !info || !info->view) return 0;
  // Holds because the emitter is the beam's first member; this class must therefore be given no
  // emitter that stands outside a BovinatorBeamEmitter.
  auto* beam = reinterpret_cast<BovinatorBeamEmitter*>(emitter);
  FX_BatchList list{};
  if (!FX_BuildBatchList(&list, emitter, sizeof(BeamPoint), 0) || capacity < 4) return 0;
  beam->phase += kPhaseStep;
  if (beam->phase > kTwoPi) beam->phase -= 2.0f * kTwoPi;
  float u = 0.0f;
  if (beam->wobble) {
    // The record advances once per beam drawn with it, so beams sharing one would scroll and
    // wobble faster.
    beam->wobble->phase += kPhaseStep;
    u = beam->wobble->phase;
  }
  const VEC3 start = *beam->start, end = *beam->end;
  const VEC3 up{0.0f, 1.0f, 0.0f};
  const VEC3 along = V3Sub(end, start);
  // Its length shrinks as the beam turns upright, and the sideways wobble shrinks with it.
  const VEC3 side = V3Cross(up, V3Normalized(along));
  const VEC3 camera = CameraOf(*info->view);
  auto* v = static_cast<DRAW_Vertex8*>(out);
  uint32_t n = 0;
  v[n++] = {0.0f, 0.0f, 0, start.x, start.y, start.z};
  VEC3 previous = start, upper = start, lower = start;
  // Two vertices a point, one left for the closing vertex.
  FX_ForEachFrom<BeamPoint>(list, emitter, [&](BeamPoint& pt) {
    if (n + 3 > capacity) return false;
    VEC3 point = V3MulAdd(start, along, pt.position);
    if (beam->wobble) BovinatorFx_Wobble(&point, beam->sag, &side, &up, beam->wobble, pt.position);
    const VEC3 d = V3Normalized(V3Sub(point, previous));
    // Perpendicular to both the line of sight and the ribbon, so the ribbon turns its flat side to
    // the camera. Seen end on, the product is almost 0 and is left unscaled, which pinches the
    // ribbon there.
    VEC3 w = V3Cross(V3Sub(point, camera), d);
    const float ww = V3LenSq(w);
    if (ww > 1e-6f) w = V3Scale(w, beam->halfWidth / std::sqrt(ww));
    upper = V3Add(point, w);
    lower = V3Sub(point, w);
    v[n++] = {u, 0.0f, beam->colour, upper.x, upper.y, upper.z};
    v[n++] = {u, 1.0f, beam->colour, lower.x, lower.y, lower.z};
    previous = point;
    return true;
  });
  v[n++] = {0.0f, 0.0f, 0, lower.x, lower.y, lower.z};
  // The middle of the last pair is the last point drawn, or the start if there was none.
  const VEC3 tip = V3Scale(V3Add(upper, lower), 0.5f);
  const float flare = beam->halfWidth * kFlareSize;
  DRAW_AllocQuad(&tip, beam->flareKey, beam->colour, 0, flare, flare);
  beam->reference = tip;
  return n;
}
