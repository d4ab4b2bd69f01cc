/*
 * Draws a gate as rings of chords and textured discs in the plane of a frame, with sparkles strewn
 * along the chords. The parameter records hold the settings and the turns derived from them, while
 * the ring and disc states hold what differs from gate to gate. The derived turns must be set by
 * GrindGateFx_Init before any update or draw, and sparkles appear once GrindGateFx_InitParticles
 * has registered their classes. After that a gate is randomized once, then updated and drawn.
 * Sparkles live on as particles and keep a pointer to their ring's parameters, which must outlive
 * them.
 */
#include "EFFECTS/GrindGateFx.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "CORE/game_main.h"
#include "EFFECTS/fx_common.h"
#include "ENGINE/draw.h"
#include "SHARED/scalar.h"

namespace {

// A squared length: anything shorter than about 0.00049 counts as zero.
constexpr float kZeroSq = 2.3841858e-7f;
constexpr uint32_t kTextureMask = 0x7FFu << 16;
constexpr uint32_t kBandFormat = 5, kDiscFormat = 6;

struct BandVertex {  // vertex format 5
  uint16_t u, v;
  float x, y, z;
};
static_assert(sizeof(BandVertex) == 16);

// Clears the texture bits before setting them, so a key can be passed through again and take a new
// level texture.
uint32_t WithSlot(uint32_t key, int32_t slot) { return (key & ~kTextureMask) | FX_LevelTexture(slot) << 16; }

// An angle held as its cosine and sine, so that turning costs multiplications instead of calls to
// the trigonometric functions.
struct Pair {
  float c, s;
};
// Adds the two angles: a quarter turn (0, 1) times itself gives the half turn (-1, 0).
Pair Mul(Pair a, Pair b) { return Pair{a.c * b.c - a.s * b.s, a.s * b.c + a.c * b.s}; }
Pair Angle(float a) {
  Pair p;
  MATH_SinCos(&p.s, &p.c, a);
  return p;
}
VEC2 Rotate(VEC2 v, Pair p) { return VEC2{v.x * p.c - v.y * p.s, v.y * p.c + v.x * p.s}; }
void Turn(float* c, float* s, float stepCos, float stepSin) {
  // Worked out in full before it is stored, since both results need both old values.
  const Pair r = Mul(Pair{*c, *s}, Pair{stepCos, stepSin});
  *c = r.c;
  *s = r.s;
}
// Takes out the length error that repeated turns build up. A pair of zeros has no direction and
// stays as it is.
void Renormalise(float* c, float* s) {
  const float l2 = *c * *c + *s * *s;
  if (l2 <= 0.0f) return;
  const float k = 1.0f / std::sqrt(l2);
  *c *= k;
  *s *= k;
}
// Mixes q with no rotation, (1, 0), and brings the result back to unit length. A quarter turn at
// 0.5 gives (0.5, 0.5), then (0.707, 0.707), which is 45 degrees. A half turn at 0.5 cancels to
// (0, 0), where the direction is lost and no rotation is returned.
Pair TowardNone(Pair q, float a) {
  q = Pair{1.0f + (q.c - 1.0f) * a, q.s * a};
  const float l2 = q.c * q.c + q.s * q.s;
  if (l2 < kZeroSq) return Pair{1.0f, 0.0f};
  const float k = 1.0f / std::sqrt(l2);
  return Pair{q.c * k, q.s * k};
}
// Also right for negative scrolls: -0.25 gives 0.75.
float Frac(float x) { return x - std::floor(x); }

// Takes a point in the gate's plane to world space; z 0 in the vertices is this same plane.
VEC3 World(const GrindGateFrame& f, VEC2 p) {
  return VEC3{p.x * f.u.x + p.y * f.v.x + f.origin.x, p.x * f.u.y + p.y * f.v.y + f.origin.y,
              p.x * f.u.z + p.y * f.v.z + f.origin.z};
}

// Sparkles written where the class's next particles go, committed whenever that room is used up.
struct SparkWriter {
  int32_t cls;
  GrindGateSpark* at = nullptr;
  int32_t room = 0, written = 0;
  void Commit() {
    // Claims as many particles as were filled in through the peeked pointer, so nothing else may
    // spawn in the class between the first Put and this call.
    if (written > 0) {
      int32_t got = 0;
      PAR_Spawn(&got, cls, written);
    }
    written = room = 0;
    at = nullptr;
  }
  bool Put(const GrindGateSpark& s) {
    // Both counts start at 0, so the first Put comes through here as well and fetches room.
    if (written == room) {
      Commit();
      at = static_cast<GrindGateSpark*>(PAR_Peek(&room, cls));
      if (!at || room <= 0) {
        room = 0;
        return false;
      }
    }
    at[written++] = s;
    return true;
  }
};

// Not const: the zeros that close the spark, ring and disc records are filled in by the Init
// functions, and the -1 by the spark registration.
GrindGateRing s_rings[2] = {
    {0x800000FFu, 0.02f, 3.1415927f, 0.001f, 0.01f, 10, 0.026179941f, 2, 0x87FF0115u, 3.0f, 0.03f, 160, 0xC7FF1104u,
     {20.0f, 0.5f, 0x0080FFFFu, 0, 0, 0, 0, 0}, -1, 0, 0, 0, 0, 0, 0, 0, 0},
    {0x800000FFu, 0.02f, -3.1415927f, 0.001f, 0.01f, 10, -0.026179941f, 2, 0x87FF0115u, 4.0f, 0.025f, 160,
     0xC7FF1104u, {20.0f, 0.5f, 0x0080FFFFu, 0, 0, 0, 0, 0}, -1, 0, 0, 0, 0, 0, 0, 0, 0},
};
GrindGateDisc s_discs[2] = {
    {0x303030FFu, 6, 0.10471977f, 3.0f, 0.4f, 0.033333335f, 0.033333335f, 116, 0x87FF009Au, 0, 0, 0, 0},
    {0x303030FFu, 6, 0.10471977f, 5.0f, 0.6f, 0.033333335f, -0.033333335f, 116, 0x87FF009Au, 0, 0, 0, 0},
};

}  // namespace

GrindGateFxParams GrindGate_FxParams = {1.5f, s_rings, 2, s_discs, 2};

// ---- Records ----------------------------------------------------------------------------------------

void GrindGateSparkFx_Init(GrindGateSparkParams* p) {
  // A sparkle loses this much life at each draw: a life of 20 gives 0.05. The colour is split into
  // floats because the draw scales its four parts by the remaining life.
  p->rate = 1.0f / p->life;
  p->red = float(p->colour & 0xFFu);
  p->green = float((p->colour >> 8) & 0xFFu);
  p->blue = float((p->colour >> 16) & 0xFFu);
  p->alpha = float(p->colour >> 24);
}

int32_t GrindGateSparkFx_Register(uint32_t key) {
  ParticleClassDesc d{};
  PAR_InitClassDesc(&d, key, GrindGateSparkFx_Draw, sizeof(GrindGateSpark), 0, 2, nullptr);
  return PAR_FindOrCreateClass(&d);
}

void GrindGateFx_RegisterRing(GrindGateRing* ring) {
  // The stored key is left alone here, unlike the band and disc keys.
  ring->sparkClass = GrindGateSparkFx_Register(WithSlot(ring->sparkKey, ring->sparkSlot));
}

void GrindGateFx_InitParticles(GrindGateFxParams* params) {
  for (uint32_t i = 0; i < params->ringCount; ++i) GrindGateFx_RegisterRing(&params->rings[i]);
}

void GrindGateFx_InitRing(GrindGateRing* r) {
  r->bandKey = WithSlot(r->bandKey, r->bandSlot);
  // One full turn shared out among the chords: ten chords start 36 degrees apart.
  const Pair chord = Angle(6.2831855f / float(r->chordCount));
  r->chordSin = chord.s, r->chordCos = chord.c;
  const Pair spread = Angle(r->spanSpread);
  r->spreadSin = spread.s, r->spreadCos = spread.c;
  const Pair start = Angle(r->startStep);
  r->startCos = start.c, r->startSin = start.s;
  const Pair span = Angle(r->spanStep);
  r->spanCos = span.c, r->spanSin = span.s;
  GrindGateSparkFx_Init(&r->spark);
}

void GrindGateFx_InitDisc(GrindGateDisc* d) {
  d->key = WithSlot(d->key, d->slot);
  const Pair rim = Angle(6.2831855f / float(d->rimCount));
  d->rimSin = rim.s, d->rimCos = rim.c;
  const Pair spin = Angle(d->spin);
  d->spinCos = spin.c, d->spinSin = spin.s;
}

// Until this has run the turns are pairs of zeros, and an update would multiply a gate's angles
// down to zero, from which renormalising cannot bring them back.
void GrindGateFx_Init(GrindGateFxParams* params) {
  for (uint32_t i = 0; i < params->ringCount; ++i) GrindGateFx_InitRing(&params->rings[i]);
  for (uint32_t i = 0; i < params->discCount; ++i) GrindGateFx_InitDisc(&params->discs[i]);
}

// ---- Per gate ---------------------------------------------------------------------------------------

void GrindGateFx_Randomize(GrindGateRingState* rings, GrindGateDiscState* discs, const GrindGateFxParams* params) {
  // Random starting angles, phases and offsets keep gates that share one set of parameters from
  // moving in step.
  for (uint32_t i = 0; i < params->ringCount; ++i) {
    VEC2 p;
    MATH_RandomUnitCircle(&p);
    rings[i].startCos = p.x, rings[i].startSin = p.y;
    MATH_RandomUnitCircle(&p);
    rings[i].spanCos = p.x, rings[i].spanSin = p.y;
    rings[i].phase = float(std::rand()) * 4.6566129e-10f * params->rings[i].sparkSpacing;
  }
  for (uint32_t i = 0; i < params->discCount; ++i) {
    VEC2 p;
    MATH_RandomUnitCircle(&p);
    discs[i].rotCos = p.x, discs[i].rotSin = p.y;
    // The largest 31-bit rand() result rounds up to 2^31 as a float. This factor is a little under
    // 1 / 2^31, so the offset still ends below 1.
    discs[i].uOffset = float(std::rand()) * 4.6566123e-10f;
    discs[i].vOffset = float(std::rand()) * 4.6566123e-10f;
  }
}

void GrindGateFx_Update(GrindGateRingState* rings, GrindGateDiscState* discs, const GrindGateFxParams* params) {
  // One pair a frame goes back to unit length, round robin over eight frames.
  const uint32_t k = GAME_FrameCounter & 7u;
  // Numbers the pairs through all rings and discs, two a ring and one a disc. Two of each make 0
  // to 5, so two frames in eight renormalise nothing. A pair numbered 8 or higher would never have
  // its turn.
  uint32_t number = 0;
  for (uint32_t i = 0; i < params->ringCount; ++i) {
    const GrindGateRing& r = params->rings[i];
    GrindGateRingState& s = rings[i];
    Turn(&s.startCos, &s.startSin, r.startCos, r.startSin);
    if (number++ == k) Renormalise(&s.startCos, &s.startSin);
    Turn(&s.spanCos, &s.spanSin, r.spanCos, r.spanSin);
    if (number++ == k) Renormalise(&s.spanCos, &s.spanSin);
    // The distance to the first sparkle, wrapped at the spacing: 2.99 plus 0.03 at spacing 3
    // leaves 0.02, so the row slides along the chords without a jump.
    s.phase = std::fmod(s.phase + r.sparkSpeed, r.sparkSpacing);
  }
  for (uint32_t i = 0; i < params->discCount; ++i) {
    const GrindGateDisc& d = params->discs[i];
    GrindGateDiscState& s = discs[i];
    Turn(&s.rotCos, &s.rotSin, d.spinCos, d.spinSin);
    if (number++ == k) Renormalise(&s.rotCos, &s.rotSin);
    s.uOffset = Frac(s.uOffset + d.uScroll);
    s.vOffset = Frac(s.vOffset + d.vScroll);
  }
}

void GrindGateFx_Draw(GrindGateRingState* rings, GrindGateDiscState* discs, const GrindGateFrame* frame,
                      const GrindGateFxParams* params, float closedness, float flash, const VEC3* contactPoint) {
  for (uint32_t i = 0; i < params->ringCount; ++i)
    GrindGateFx_DrawRing(&rings[i], &params->rings[i], frame, contactPoint, closedness, params->radius, flash);
  for (uint32_t i = 0; i < params->discCount; ++i)
    GrindGateFx_DrawDisc(&discs[i], &params->discs[i], frame, closedness, params->radius);
}

// Here a is the closedness, r the radius and f the flash. Each chord runs from p to e, two points
// on the circle, and becomes a flat band six strip vertices long.
void GrindGateFx_DrawRing(const GrindGateRingState* state, const GrindGateRing* ring, const GrindGateFrame* frame,
                          const VEC3* contactPoint, float a, float r, float f) {
  const int32_t n = ring->chordCount;
  if (n <= 0) return;
  auto* v = static_cast<BandVertex*>(DRAW_ReserveVertices(uint32_t(n) * 6u, kBandFormat));
  if (!v) return;
  const DRAW_StateRecord drawState{DRAW_STATE_WORLD | DRAW_STATE_AMBIENT, reinterpret_cast<const MATRIX34*>(frame),
                                   0.0f, 0.0f, 1.0f, 1.0f, ring->bandColour};
  // The item is pushed before its vertices are filled in, so from here on the loop must write all
  // n x 6 of them.
  if (!DRAW_PushItem(v, uint32_t(n) * 6u, ring->bandKey, 6, 0, &drawState)) return;

  // s is the angle a chord spans, q what is added to it for the next chord, and spread what is
  // added to q. Chord k thus spans s + k q + k (k - 1) / 2 spread.
  Pair s = Angle(ring->spanAngle * a);
  Pair q{state->spanCos, state->spanSin};
  Pair spread{ring->spreadCos, ring->spreadSin};
  if (a < 1.0f) {
    // Toward no rotation by the closedness (exactly half the angle at 0.5). The spread goes the
    // same way, so that every chord's whole span shrinks with the closedness and an open gate's
    // chords are points.
    q = TowardNone(q, a);
    spread = TowardNone(spread, a);
  }
  VEC2 target{0.0f, 0.0f};
  if (f > 0.0f && contactPoint) {
    const VEC3 d = V3Sub(*contactPoint, frame->origin);
    const float uu = V3Dot(frame->u, frame->u);
    // The contact point in the gate's plane, already weighted by the flash. Both parts are divided
    // by the squared length of u, which relies on u and v being equally long and at right angles.
    if (uu > 0.0f) target = VEC2{f * V3Dot(d, frame->u) / uu, f * V3Dot(d, frame->v) / uu};
  }
  const Pair chordStep{ring->chordCos, ring->chordSin};
  VEC2 p{r * state->startCos, r * state->startSin};
  VEC2 e = Rotate(p, s);
  float phase = state->phase;
  SparkWriter sparks{ring->sparkClass};
  for (int32_t k = 0; k < n; ++k) {
    if (f > 0.0f) {
      // The flash pulls the chord's end toward the contact point; at 1 the chord's line runs right
      // through it.
      const VEC2 d{e.x * (1.0f - f) + target.x - p.x, e.y * (1.0f - f) + target.y - p.y};
      const float dd = d.x * d.x + d.y * d.y;
      if (dd > kZeroSq) {
        const float h = d.x * p.x + d.y * p.y;
        // Extends the line from p back out to the circle, taking the far solution since p lies on
        // the circle itself. With r 1, p (1, 0) and a pulled end at the centre, d is (-1, 0), h is
        // -1 and t is 2, so e becomes (-1, 0). The max stops rounding from putting a negative
        // number under the root.
        const float disc = h * h - dd * (p.x * p.x + p.y * p.y - r * r);
        const float t = (std::sqrt(std::max(disc, 0.0f)) - h) / dd;
        e = VEC2{p.x + t * d.x, p.y + t * d.y};
      }
    }
    float len = std::sqrt((e.x - p.x) * (e.x - p.x) + (e.y - p.y) * (e.y - p.y));
    VEC2 o{0.0f, 0.0f};
    if (len * len < kZeroSq) {
      // A chord without length has no direction to offset the band from; it collapses to a point,
      // takes no sparkle and leaves the phase unchanged.
      len = 0.0f;
    } else {
      const float w = ring->halfWidth / len;
      // The chord turned a quarter and scaled to half the band's width.
      o = VEC2{w * (e.y - p.y), -w * (e.x - p.x)};
    }
    if (ring->sparkClass >= 0) {
      const VEC3 wp = World(*frame, p), we = World(*frame, e);
      bool room = true;
      // The spacing must be above 0 for this to end. When the particles run out the phase still
      // advances, so the later chords keep their pattern.
      while (phase < len) {
        if (room)
          room = sparks.Put(GrindGateSpark{a, V3Add(wp, V3Scale(V3Sub(we, wp), phase / len)), &ring->spark});
        phase += ring->sparkSpacing;
      }
      // Carries the remainder into the next chord. With spacing 3, phase 1 and length 5, sparkles
      // sit at 1 and 4, the phase reaches 7 and the next chord begins at 2.
      phase -= len;
    }
    BandVertex* q6 = v + 6 * k;
    q6[0] = BandVertex{0, 0, p.x - o.x, p.y - o.y, 0.0f};
    // The doubled first and last vertices give the joins between bands no area.
    q6[1] = q6[0];
    q6[2] = BandVertex{0, 0x8000, p.x + o.x, p.y + o.y, 0.0f};
    q6[3] = BandVertex{0x8000, 0, e.x - o.x, e.y - o.y, 0.0f};
    q6[4] = BandVertex{0x8000, 0x8000, e.x + o.x, e.y + o.y, 0.0f};
    q6[5] = q6[4];
    if (k + 1 < n) {
      s = Mul(s, q);
      q = Mul(q, spread);
      p = Rotate(p, chordStep);
      // Taken from the circle again, so the flash's pull on one chord does not carry over to the
      // next.
      e = Rotate(p, s);
    }
  }
  // Sparkles still waiting in the writer become particles here.
  sparks.Commit();
}

void GrindGateFx_DrawDisc(const GrindGateDiscState* state, const GrindGateDisc* disc, const GrindGateFrame* frame,
                          float a, float r) {
  const int32_t n = disc->rimCount;
  if (n <= 0) return;
  // The centre, the rim points and the first rim point again.
  const uint32_t count = uint32_t(n) + 2u;
  auto* v = static_cast<DRAW_Vertex6*>(DRAW_ReserveVertices(count, kDiscFormat));
  if (!v) return;
  uint32_t colour = 0;
  // Scales the four bytes by the closedness, which has to stay within 0 to 1 so that no byte runs
  // into its neighbour: 0x30 at 0.5 becomes 0x18.
  for (int32_t shift = 0; shift < 32; shift += 8)
    colour |= uint32_t(float((disc->colour >> shift) & 0xFFu) * a) << shift;
  const DRAW_StateRecord drawState{DRAW_STATE_WORLD | DRAW_STATE_TEX_OFFSET | DRAW_STATE_TEX_SCALE | DRAW_STATE_AMBIENT,
                                   reinterpret_cast<const MATRIX34*>(frame),
                                   state->uOffset,
                                   state->vOffset,
                                   disc->uScale,
                                   disc->vScale,
                                   colour};
  if (!DRAW_PushItem(v, count, disc->key, count, 0, &drawState)) return;
  // The centre's vertex colour is 0 and the rim's is full, so the disc fades in from the middle
  // outward.
  v[0] = DRAW_Vertex6{0x4000, 0x4000, 0, 0.0f, 0.0f, 0.0f};
  VEC2 p{state->rotCos, state->rotSin};
  const Pair step{disc->rimCos, disc->rimSin};
  for (int32_t i = 0; i < n; ++i) {
    // Maps -1 to 1 on the unit circle to 0 to 0x8000, with the centre at 0x4000. The texture turns
    // with the rim, because both come from p.
    v[1 + i] = DRAW_Vertex6{uint16_t(int32_t((p.x + 1.0f) * 16384.0f)), uint16_t(int32_t((p.y + 1.0f) * 16384.0f)),
                            0xFFFFFFFFu, r * p.x, r * p.y, 0.0f};
    p = Rotate(p, step);
  }
  // A copy instead of one more turn, so that rounding leaves no gap where the rim closes.
  v[n + 1] = v[1];
}

// ---- Sparkles ---------------------------------------------------------------------------------------

uint32_t GrindGateSparkFx_Draw(void* out, uint32_t capacity, PAR_Emitter* emitter, const PAR_ClassInfo* info) {
  if (!out || !info || !info->view) return 0;
  const DRAW_View* view = info->view;
  auto* v = static_cast<DRAW_Vertex1*>(out);
  uint32_t written = 0;
  // The blocks form a ring that leads back to the emitter, which serves as its end mark.
  for (PAR_Block* b = emitter->oldest; b != reinterpret_cast<PAR_Block*>(emitter); b = b->next) {
    // Particles with no vertex room left are dropped for good, not just left undrawn: capacity 10
    // with 4 written keeps at most 3 of this block.
    b->count = uint16_t(std::min<uint32_t>(b->count, (capacity - written) / 2u));
    auto* data = static_cast<GrindGateSpark*>(b->data);
    uint32_t i = b->first, end = uint32_t(b->first) + b->count;
    while (i < end) {
      GrindGateSpark& s = data[i];
      const GrindGateSparkParams& p = *s.params;
      const float life = s.life - p.rate;
      if (life < 0.0f) {
        // A dead particle at the front is cut off by moving the block's start. Elsewhere the last
        // one takes its place, and i stays put so that the moved particle is aged in this pass
        // too.
        if (i == b->first) {
          ++b->first;
          ++i;
        } else {
          data[i] = data[--end];
        }
        continue;
      }
      s.life = life;
      ++i;
      DRAW_Projection pr;
      if (!DRAW_ProjectPoint(view, &s.position, &pr)) continue;
      // Size and colour both follow the life, which starts at the gate's closedness. A sparkle
      // from a half-closed gate therefore starts at half size and lasts half as long.
      const float size = life * p.size * pr.inv;
      const float hx = size * view->scaleX, hy = size * view->scaleY;
      if (std::fabs(pr.px) - hx > view->halfWidth || std::fabs(pr.py) - hy > view->halfHeight) continue;
      const uint32_t colour = uint32_t(p.red * life) | uint32_t(p.green * life) << 8 |
                              uint32_t(p.blue * life) << 16 | uint32_t(p.alpha * life) << 24;
      const int16_t z = int16_t(DRAW_ClampDepth(pr.depth, 0));
      v[written] = DRAW_Vertex1{0, 0, colour, int16_t(pr.sx - hx), int16_t(pr.sy - hy), z, 0};
      v[written + 1] = DRAW_Vertex1{info->textureWidth, info->textureHeight, colour, int16_t(pr.sx + hx),
                                    int16_t(pr.sy + hy), z, 0};
      written += 2;
    }
    // Counts from the moved start: of 5 particles, one dead at the front and one in the middle
    // leave start 1, end 4 and count 3.
    b->count = uint16_t(end - b->first);
  }
  return written;
}
