/*
 * Runs eight small particle effects that share one pattern. Init derives rates, ranges and fade
 * factors inside a parameter record and has to run first, because Spawn and Draw read the derived
 * fields. A particle keeps a pointer to its record, so the record must outlive its particles, and
 * a change to it reaches the live ones. Draw is both the simulation step and the vertex writer.
 * Under Walk, a lambda ages one particle, moves it if its class moves, and returns -1 to kill it,
 * 0 to keep it undrawn, or the number of vertices it wrote.
 */
#include "EFFECTS/particle_type_modules.h"

#include <cmath>

#include "EFFECTS/particle_walk.h"
#include "ENGINE/draw.h"

using namespace fxmod;

namespace {

// A particle's place on screen: false when w is below 0.1 (kept, not drawn).
struct Screen {
  // px and py are measured from the centre of the view and serve the cull test; sx and sy are the
  // pixel positions that go into vertices.
  DRAW_Projection p;
  float kx, ky;  // pixels a world unit at the particle's depth
};
bool Project(const DRAW_View* view, const VEC3& at, Screen* s) {
  // On false, kx and ky stay unset, so a caller has to return before it reads them.
  if (!DRAW_ProjectPoint(view, &at, &s->p)) return false;
  s->kx = s->p.inv * view->scaleX;
  s->ky = s->p.inv * view->scaleY;
  return true;
}
// Rejects a box only when it lies wholly outside the view, so extents must not be negative. With a
// halfWidth of 240, a centre at px 250 with an extent of 12 gives 238 and is kept.
bool Culled(const DRAW_View* view, const Screen& s, float extentX, float extentY) {
  return std::fabs(s.p.px) - extentX > view->halfWidth || std::fabs(s.p.py) - extentY > view->halfHeight;
}

// A sprite of half size hs: two vertices, top-left with (0, 0), bottom-right with the texture
// size, depth and colour.
int32_t Sprite(DRAW_Vertex1* v, const DRAW_View* view, const VEC3& at, float hs, uint32_t colour, uint16_t u0,
               uint16_t v0, uint16_t u1, uint16_t v1) {
  Screen s;
  if (!Project(view, at, &s)) return 0;
  // The absolute values keep v[0] the top-left corner even for a negative size or scale, and give
  // Culled the non-negative extents it needs.
  const float hx = std::fabs(hs * s.kx), hy = std::fabs(hs * s.ky);
  if (Culled(view, s, hx, hy)) return 0;
  // The float goes through int32_t because converting it straight to int16_t is undefined when the
  // value does not fit. The conversion truncates towards zero.
  v[0] = {u0, v0, 0, int16_t(int32_t(s.p.sx - hx)), int16_t(int32_t(s.p.sy - hy)), 0, 0};
  v[1] = {u1, v1, colour, int16_t(int32_t(s.p.sx + hx)), int16_t(int32_t(s.p.sy + hy)), Depth(s.p.depth), 0};
  return 2;
}

// A rotating screen quad: offsets k (sx rc, sy rs) and k (sx rs, sy rc), k = size / w, as one
// six-vertex strip piece.
int32_t Quad(DRAW_Vertex1* v, const DRAW_View* view, const VEC3& at, float size, float rc, float rs, uint32_t colour,
             uint16_t w, uint16_t h) {
  Screen s;
  if (!Project(view, at, &s)) return 0;
  // Corners lie at plus or minus a, plus or minus b. With 12 pixels of half size, rc 1 and rs 0, a
  // is (12, 0) and b is (0, 12), which gives an upright square. The pair (rc, rs) need not have
  // length 1: its length scales the quad.
  const float ax = size * s.kx * rc, ay = size * s.ky * rs;
  const float bx = size * s.kx * rs, by = size * s.ky * rc;
  // The sum of the absolute values is the exact half width and half height of the turned quad,
  // since one corner always reaches it.
  if (Culled(view, s, std::fabs(ax) + std::fabs(bx), std::fabs(ay) + std::fabs(by))) return 0;
  const int16_t z = Depth(s.p.depth);
  auto corner = [&](float x, float y, uint16_t u, uint16_t t) {
    return DRAW_Vertex1{u, t, colour, int16_t(int32_t(s.p.sx + x)), int16_t(int32_t(s.p.sy + y)), z, 0};
  };
  // The first and last corners are doubled so that quads written one after another join into a
  // single triangle strip: the triangles between two quads have no area. The even count also keeps
  // the winding the same from one quad to the next.
  v[0] = v[1] = corner(-ax + bx, -ay - by, 0, 0);
  v[2] = corner(-ax - bx, -ay + by, 0, h);
  v[3] = corner(ax + bx, ay - by, w, 0);
  v[4] = v[5] = corner(ax - bx, ay + by, w, h);
  return 6;
}

// Multiplies two rotations as complex numbers. Both results are computed before either is stored,
// because b still needs the old *rc. A unit (c, s) leaves the length of (rc, rs) alone apart from
// rounding, so a scale held in that length survives the turns.
void Turn(float* rc, float* rs, float c, float s) {
  const float a = *rc * c - *rs * s, b = *rs * c + *rc * s;
  *rc = a;
  *rs = b;
}

// A rotation (cos, sin) of the angle through the platform cosine.
void Rotation(float angle, float* c, float* s) { MATH_SinCos(s, c, angle); }

// A spin of magnitude in [lo, lo + range x 2^31) and a random sign, as (cos, sin).
void Spin(float* x, float lo, float range, float* c, float* s) {
  // The magnitude is drawn in a statement of its own. With both draws in one expression the
  // compiler could take the sign first, and the random chain would come out in another order.
  const float magnitude = Ranged(x, lo, range);
  Rotation(magnitude * Sign(x), c, s);
}

// At t = 1 the life is a full 1; at t = 0 a whole frame has already been used. For a life of 20
// frames the rate is 0.05, so t = 0.25 gives 1 - 0.05 x 0.75 = 0.9625. A rate above 1 can give a
// negative life, and the next draw then removes the particle.
float BirthLife(float rate, float t) { return 1.0f - rate * (1.0f - t); }

// The fields the fading records share: size delta, fade factor, the colour split into its low
// 24 bits and an alpha.
template <class R>
void DeriveFade(R* p) {
  // Start minus end, because life runs down from 1 to 0: the end size plus this times life begins
  // at the start size.
  p->sizeDelta = p->startSize - p->endSize;
  p->fadeFactor = FadeFactor(p->fadeStart);
  // 0xFF909090 splits into 0x909090 and an alpha of 255.0, so a draw only has to rescale the top
  // byte.
  p->colour24 = p->colour & 0xFFFFFFu;
  p->alpha = float(p->colour >> 24);
}

auto* Vertices(void* out) { return static_cast<DRAW_Vertex1*>(out); }

}  // namespace

// ---- Bolt actors -----------------------------------------------------------------------------------

void BoltActorFx_Init(BoltActorFxParams* p, uint32_t) { p->rate = 1.0f / p->life; }

int32_t BoltActorFx_Register(uint32_t key) {
  // The size and the vertex count must agree with the particle type and the count that Spawn and
  // Draw use, here ModuleParticle and 2. The same holds for each Register below.
  return Register(key, BoltActorFx_Draw, sizeof(ModuleParticle), 2);
}

void BoltActorFx_Spawn(int32_t particleClass, const BoltActorFxParams* p, const VEC3* at, int32_t n, float t0,
                       float dt) {
  SpawnRuns<ModuleParticle>(particleClass, n, [&](ModuleParticle& q, int32_t i) {
    // With n = 4, t0 = 0 and dt = 0.25 the births fall at 0, 0.25, 0.5 and 0.75 of the frame,
    // which spreads an even stream over it.
    q = {BirthLife(p->rate, t0 + float(i) * dt), *at, p};
  });
}

uint32_t BoltActorFx_Draw(void* out, uint32_t capacity, PAR_Emitter* emitter, const PAR_ClassInfo* info) {
  const DRAW_View* view = info->view;
  auto* v = static_cast<DRAW_Vertex3*>(out);
  // The translation part of the camera matrix is the eye position in world space.
  const VEC3 eye{view->camera.m[12], view->camera.m[13], view->camera.m[14]};
  return Walk<ModuleParticle>(emitter, capacity, 2, [&](ModuleParticle& q, uint32_t at) -> int32_t {
    const auto* p = static_cast<const BoltActorFxParams*>(q.params);
    // The aged life is tested before it is stored, and exactly 0 still draws. A life of 5.1 born
    // at 1 has about 0.02 left after five frames, and the sixth kills it.
    const float life = q.life - p->rate;
    if (life < 0.0f) return -1;
    q.life = life;
    VEC3 pos = q.position;
    const VEC3 d = V3Sub(eye, pos);
    const float len = std::sqrt(V3LenSq(d));
    // Dividing by len makes the step pull units long at whatever distance. The threshold avoids a
    // division by nearly zero when the particle sits at the eye. Only the local copy moves;
    // storing it would make the particle creep towards the camera frame by frame.
    if (len > 0x1p-11f) pos = V3MulAdd(pos, d, p->pull / len);
    Screen s;
    if (!Project(view, pos, &s)) return 0;
    const float hx = std::fabs(p->size * s.kx), hy = std::fabs(p->size * s.ky);
    if (Culled(view, s, hx, hy)) return 0;
    // This vertex type carries no colour and the size ignores life, so the sparkle neither fades
    // nor shrinks: life only decides when it ends.
    v[at] = {0, 0, int16_t(int32_t(s.p.sx - hx)), int16_t(int32_t(s.p.sy - hy)), 0};
    v[at + 1] = {info->textureWidth, info->textureHeight, int16_t(int32_t(s.p.sx + hx)),
                 int16_t(int32_t(s.p.sy + hy)), Depth(s.p.depth)};
    return 2;
  });
}

void BoltActorFx_InitB(BoltActorFxParamsB* p, uint32_t) {
  p->rate = 1.0f / p->life;
  p->sizeDelta = p->startSize - p->endSize;
  p->fadeFactor = FadeFactor(p->fadeStart);
  // The channels are kept as separate floats because the draw fades all four, unlike the crate
  // classes, which fade alpha alone.
  const Channels c = Split(p->colour);
  p->red = c.r, p->green = c.g, p->blue = c.b, p->alpha = c.a;
}

int32_t BoltActorFx_RegisterB(uint32_t key) {
  return Register(key, BoltActorFx_DrawB, sizeof(BoltActorFxParticleB), 2);
}

void BoltActorFx_SpawnB(int32_t particleClass, const BoltActorFxParamsB* p, const VEC3* at, const VEC3* velocity,
                        int32_t n, float t0, float dt) {
  SpawnRuns<BoltActorFxParticleB>(particleClass, n, [&](BoltActorFxParticleB& q, int32_t i) {
    const float t = t0 + float(i) * dt, ahead = 1.0f - t;
    // The position advances with the launch velocity for the part of the frame after birth;
    // gravity enters the velocity only below.
    q.head = {BirthLife(p->rate, t), V3MulAdd(*at, *velocity, ahead), p};
    q.velocity = *velocity;
    // A particle born at t = 0.25 has taken 0.75 of a frame's gravity before its first draw adds a
    // whole one.
    q.velocity.y += p->gravity * ahead;
  });
}

uint32_t BoltActorFx_DrawB(void* out, uint32_t capacity, PAR_Emitter* emitter, const PAR_ClassInfo* info) {
  DRAW_Vertex1* v = Vertices(out);
  return Walk<BoltActorFxParticleB>(emitter, capacity, 2, [&](BoltActorFxParticleB& q, uint32_t at) -> int32_t {
    const auto* p = static_cast<const BoltActorFxParamsB*>(q.head.params);
    const float life = q.head.life - p->rate;
    if (life < 0.0f) return -1;
    q.head.life = life;
    // Velocity changes before the position does, so gravity already shows in the first frame's
    // move.
    q.velocity.y += p->gravity;
    q.head.position = V3Add(q.head.position, q.velocity);
    // The fade multiplies colour and alpha together, so at life 0 the whole word is 0.
    const uint32_t colour = Pack({p->red, p->green, p->blue, p->alpha}, Fade(p->fadeFactor, life));
    return Sprite(v + at, info->view, q.head.position, p->endSize + p->sizeDelta * life, colour, 0, 0,
                  info->textureWidth, info->textureHeight);
  });
}

// ---- Crate debris ----------------------------------------------------------------------------------

void CrateFx_Init(CrateFxParams* p, uint32_t) {
  p->rate = 1.0f / p->life;
  DeriveFade(p);
  // The range is already scaled by 2^-31, so that it multiplies a raw random value directly. For
  // 0.0233 to 0.0349 it is about 5.4e-12.
  p->spinRange = Range(p->spinMin, p->spinMax);
}

int32_t CrateFx_Register(uint32_t key) { return Register(key, CrateFx_Draw, sizeof(CrateFxParticle), 6); }

void CrateFx_Spawn(int32_t particleClass, const CrateFxParams* p, const VEC3* at, int32_t n, float t0, float dt) {
  // One seed serves the whole spawn. The lambda advances x by reference, so each particle
  // continues the chain with three draws: angle, spin magnitude, spin sign. A reordering changes
  // the values drawn.
  float x = Seed();
  SpawnRuns<CrateFxParticle>(particleClass, n, [&](CrateFxParticle& q, int32_t i) {
    q.head = {BirthLife(p->rate, t0 + float(i) * dt), *at, p};
    Rotation(Angle(&x), &q.rc, &q.rs);
    Spin(&x, p->spinMin, p->spinRange, &q.spinCos, &q.spinSin);
  });
}

uint32_t CrateFx_Draw(void* out, uint32_t capacity, PAR_Emitter* emitter, const PAR_ClassInfo* info) {
  DRAW_Vertex1* v = Vertices(out);
  return Walk<CrateFxParticle>(emitter, capacity, 6, [&](CrateFxParticle& q, uint32_t at) -> int32_t {
    const auto* p = static_cast<const CrateFxParams*>(q.head.params);
    const float life = q.head.life - p->rate;
    if (life < 0.0f) return -1;
    q.head.life = life;
    Turn(&q.rc, &q.rs, q.spinCos, q.spinSin);
    // Only alpha fades. With a fade factor of 2, full strength lasts down to life 0.5, and life
    // 0.25 leaves about half the alpha.
    const uint32_t colour = p->colour24 | Byte(p->alpha * Fade(p->fadeFactor, life)) << 24;
    // For sizes 0.7 to 1.1 the delta is -0.4, so the quad grows: at life 0.5 it is 1.1 - 0.2 =
    // 0.9.
    return Quad(v + at, info->view, q.head.position, p->endSize + p->sizeDelta * life, q.rc, q.rs, colour,
                info->textureWidth, info->textureHeight);
  });
}

void CrateFx_InitB(CrateFxParamsB* p, uint32_t) {
  p->rate = 1.0f / p->life;
  p->scaleRange = Range(p->scaleMin, p->scaleMax);
  DeriveFade(p);
  p->spinRange = Range(p->spinMin, p->spinMax);
}

int32_t CrateFx_RegisterB(uint32_t key) { return Register(key, CrateFx_DrawB, sizeof(CrateFxParticleB), 6); }

void CrateFx_SpawnB(int32_t particleClass, const CrateFxParamsB* p, const VEC3* at, const VEC3* velocity, int32_t n,
                    float t0, float dt) {
  float x = Seed();
  SpawnRuns<CrateFxParticleB>(particleClass, n, [&](CrateFxParticleB& q, int32_t i) {
    const float t = t0 + float(i) * dt;
    const float scale = Ranged(&x, p->scaleMin, p->scaleRange);
    q.head = {BirthLife(p->rate, t), V3MulAdd(*at, *velocity, 1.0f - t), p};
    q.velocity = *velocity;
    Rotation(Angle(&x), &q.rc, &q.rs);
    // The scale is stored as the length of (rc, rs), which spares the particle a field. The spin
    // pair must stay at unit length, or each Turn would grow or shrink the splinter.
    q.rc *= scale;
    q.rs *= scale;
    Spin(&x, p->spinMin, p->spinRange, &q.spinCos, &q.spinSin);
  });
}

uint32_t CrateFx_DrawB(void* out, uint32_t capacity, PAR_Emitter* emitter, const PAR_ClassInfo* info) {
  DRAW_Vertex1* v = Vertices(out);
  return Walk<CrateFxParticleB>(emitter, capacity, 6, [&](CrateFxParticleB& q, uint32_t at) -> int32_t {
    const auto* p = static_cast<const CrateFxParamsB*>(q.head.params);
    const float life = q.head.life - p->rate;
    if (life < 0.0f) return -1;
    q.head.life = life;
    // Damping comes before the move, so the first step is already shortened: 0.1 a frame at
    // damping 0.9 moves 0.09, and the whole flight approaches 0.9 units.
    q.velocity = V3Scale(q.velocity, p->damping);
    q.head.position = V3Add(q.head.position, q.velocity);
    Turn(&q.rc, &q.rs, q.spinCos, q.spinSin);
    const uint32_t colour = p->colour24 | Byte(p->alpha * Fade(p->fadeFactor, life)) << 24;
    return Quad(v + at, info->view, q.head.position, p->endSize + p->sizeDelta * life, q.rc, q.rs, colour,
                info->textureWidth, info->textureHeight);
  });
}

// ---- Grind-rail bomb sparks ------------------------------------------------------------------------

void GrindBombFx_Init(GrindBombFxParams* p, uint32_t) {
  p->lifeRange = Range(p->lifeMin, p->lifeMax);
  p->scaleRange = Range(p->scaleMin, p->scaleMax);
  p->fadeFactor = FadeFactor(p->fadeStart);
  const Channels c = Split(p->colour);
  p->red = c.r, p->green = c.g, p->blue = c.b, p->alpha = c.a;
  p->speedRange = Range(p->speedMin, p->speedMax);
}

int32_t GrindBombFx_Register(uint32_t key) {
  return Register(key, GrindBombFx_Draw, sizeof(GrindBombFxParticle), 2);
}

void GrindBombFx_Spawn(int32_t particleClass, const GrindBombFxParams* p, const GrindBombFxSource* src,
                       const VEC3* base, int32_t n, float t0, float dt) {
  float x = Seed();
  SpawnRuns<GrindBombFxParticle>(particleClass, n, [&](GrindBombFxParticle& q, int32_t i) {
    const float t = t0 + float(i) * dt, ahead = 1.0f - t;
    // Life is random for each spark, so the rate lives in the particle and not in the record. It
    // is set before the head, which needs it for the birth life.
    q.rate = 1.0f / Ranged(&x, p->lifeMin, p->lifeRange);
    q.scale = Ranged(&x, p->scaleMin, p->scaleRange);
    // The point slides from a to b with the birth time, then moves on with the base velocity for
    // the rest of the frame. At t = 0.25 it is a quarter of the way along, plus 0.75 of *base.
    const VEC3 point = V3MulAdd(V3MulAdd(src->a, V3Sub(src->b, src->a), t), *base, ahead);
    const float radius = src->radius + src->radiusRange * Next(&x);
    // Maps the raw random value from [0, 2^31) to a height from -1 to 1. An even spread of heights
    // with an even spread of angles gives directions spread evenly over a sphere, with no crowding
    // at the poles.
    const float h = -1.0f + 0x1p-30f * Next(&x);
    float c, s;
    Rotation(Angle(&x), &c, &s);
    // fmax keeps the square root from a negative argument. Because ring² + h² = 1, u below has
    // unit length.
    const float ring = std::sqrt(std::fmax(0.0f, 1.0f - h * h));
    const VEC3 u{ring * c, ring * s, h};
    const float speed = Ranged(&x, p->speedMin, p->speedRange);
    // The same u places the spark on the sphere and directs its speed, so sparks fly straight
    // outwards, on top of the base velocity.
    q.head = {BirthLife(q.rate, t), V3MulAdd(point, u, radius), p};
    q.velocity = V3MulAdd(*base, u, speed);
    q.velocity.y += p->gravity * ahead;
  });
}

uint32_t GrindBombFx_Draw(void* out, uint32_t capacity, PAR_Emitter* emitter, const PAR_ClassInfo* info) {
  DRAW_Vertex1* v = Vertices(out);
  return Walk<GrindBombFxParticle>(emitter, capacity, 2, [&](GrindBombFxParticle& q, uint32_t at) -> int32_t {
    const auto* p = static_cast<const GrindBombFxParams*>(q.head.params);
    const float life = q.head.life - q.rate;
    if (life < 0.0f) return -1;
    q.head.life = life;
    q.velocity.y += p->gravity;
    q.head.position = V3Add(q.head.position, q.velocity);
    const uint32_t colour = Pack({p->red, p->green, p->blue, p->alpha}, Fade(p->fadeFactor, life));
    // Size follows life directly and reaches 0 at death: life 0.5, size 1 and scale 0.05 give a
    // half size of 0.025.
    return Sprite(v + at, info->view, q.head.position, life * p->size * q.scale, colour, 0, 0, info->textureWidth,
                  info->textureHeight);
  });
}

// ---- The laser enemy's classes ---------------------------------------------------------------------

void LaserFx_InitA(LaserFxParamsA* p, uint32_t) {
  p->rate = 1.0f / p->life;
  p->colour24 = p->colour & 0xFFFFFFu;
  p->alpha = float(p->colour >> 24);
}

int32_t LaserFx_RegisterA(uint32_t key) { return Register(key, LaserFx_DrawA, sizeof(LaserFxParticleA), 6); }

void LaserFx_SpawnA(int32_t particleClass, const LaserFxParamsA* p, const VEC3* at, const VEC3* axisA,
                    const VEC3* axisB, int32_t n, float t0, float dt) {
  SpawnRuns<LaserFxParticleA>(particleClass, n, [&](LaserFxParticleA& q, int32_t i) {
    q.head = {BirthLife(p->rate, t0 + float(i) * dt), *at, p};
    // The axes are copied into the particle, so the caller's vectors may be temporaries. The quad
    // keeps this world orientation and does not turn to the camera.
    q.axisA = *axisA;
    q.axisB = *axisB;
  });
}

uint32_t LaserFx_DrawA(void* out, uint32_t capacity, PAR_Emitter* emitter, const PAR_ClassInfo*) {
  auto* v = static_cast<DRAW_Vertex6*>(out);
  return Walk<LaserFxParticleA>(emitter, capacity, 6, [&](LaserFxParticleA& q, uint32_t at) -> int32_t {
    const auto* p = static_cast<const LaserFxParamsA*>(q.head.params);
    const float life = q.head.life - p->rate;
    if (life < 0.0f) return -1;
    q.head.life = life;
    // The quad shrinks while it becomes opaque. At life 0.9 with size 0.5 and alpha 255, s is 0.45
    // and the alpha byte 25; near life 0 the alpha approaches 255 and the size 0.
    const float s = life * p->size;
    const uint32_t colour = p->colour24 | (uint32_t(int32_t(p->alpha * (1.0f - life))) & 0xFFu) << 24;
    const VEC3 a = V3Scale(q.axisA, s), b = V3Scale(q.axisB, s);
    auto corner = [&](float ka, float kb, uint16_t u, uint16_t t) {
      // Corners stay in world space, so there is no Project or Culled step here and a living
      // particle always yields six vertices.
      const VEC3 c = V3Add(q.head.position, V3Add(V3Scale(a, ka), V3Scale(b, kb)));
      return DRAW_Vertex6{u, t, colour, c.x, c.y, c.z};
    };
    DRAW_Vertex6* o = v + at;
    o[0] = o[1] = corner(-1.0f, -1.0f, 0, 0);
    o[2] = corner(-1.0f, 1.0f, 0, 0x8000);
    o[3] = corner(1.0f, -1.0f, 0x8000, 0);
    o[4] = o[5] = corner(1.0f, 1.0f, 0x8000, 0x8000);
    return 6;
  });
}

void LaserFx_InitB(LaserFxParamsB* p, uint32_t) {
  p->lifeRange = Range(p->lifeMin, p->lifeMax);
  p->scaleRange = Range(p->scaleMin, p->scaleMax);
  DeriveFade(p);
  p->spinRange = Range(p->spinMin, p->spinMax);
}

int32_t LaserFx_RegisterB(uint32_t key) { return Register(key, LaserFx_DrawB, sizeof(LaserFxParticleB), 6); }

void LaserFx_SpawnB(int32_t particleClass, const LaserFxParamsB* p, const VEC3* at, int32_t n, float t0, float dt) {
  float x = Seed();
  SpawnRuns<LaserFxParticleB>(particleClass, n, [&](LaserFxParticleB& q, int32_t i) {
    const float t = t0 + float(i) * dt;
    // Drawn first because BirthLife needs the rate. The chain then runs on through scale, angle,
    // spin magnitude and sign.
    q.rate = 1.0f / Ranged(&x, p->lifeMin, p->lifeRange);
    const float scale = Ranged(&x, p->scaleMin, p->scaleRange);
    q.head = {BirthLife(q.rate, t), V3MulAdd(*at, p->drift, 1.0f - t), p};
    Rotation(Angle(&x), &q.rc, &q.rs);
    q.rc *= scale;
    q.rs *= scale;
    Spin(&x, p->spinMin, p->spinRange, &q.spinCos, &q.spinSin);
  });
}

uint32_t LaserFx_DrawB(void* out, uint32_t capacity, PAR_Emitter* emitter, const PAR_ClassInfo* info) {
  DRAW_Vertex1* v = Vertices(out);
  return Walk<LaserFxParticleB>(emitter, capacity, 6, [&](LaserFxParticleB& q, uint32_t at) -> int32_t {
    const auto* p = static_cast<const LaserFxParamsB*>(q.head.params);
    const float life = q.head.life - q.rate;
    if (life < 0.0f) return -1;
    q.head.life = life;
    // Drift is constant and read from the shared record, so the particle stores no velocity.
    q.head.position = V3Add(q.head.position, p->drift);
    Turn(&q.rc, &q.rs, q.spinCos, q.spinSin);
    const uint32_t colour = p->colour24 | Byte(p->alpha * Fade(p->fadeFactor, life)) << 24;
    // An end size below 0 is allowed: from 0.25 to -0.3 the size passes zero at life 0.3 / 0.55,
    // about 0.545. Past that both offsets change sign, which shows the quad turned by half a
    // circle.
    return Quad(v + at, info->view, q.head.position, p->endSize + p->sizeDelta * life, q.rc, q.rs, colour,
                info->textureWidth, info->textureHeight);
  });
}

void LaserFx_InitC(LaserFxParamsC* p, uint32_t key) {
  p->lifeRange = Range(p->lifeMin, p->lifeMax);
  p->scaleRange = Range(p->scaleMin, p->scaleMax);
  DeriveFade(p);
  int32_t w = 1, h = 1;
  DRAW_GetTargetSize(&w, &h, int32_t(DRAW_KeyTexture(key)));
  const uint32_t W = uint32_t(w), H = uint32_t(h);
  // Each word holds both texture corners: masked with H << 16 | W it gives the first vertex, and
  // shifted right by 2 then masked, the second. This relies on power-of-two sizes, whose single
  // bit moves clear of the mask when shifted by 2. The four words are unmirrored, flipped in v,
  // flipped in u, and flipped in both.
  p->orientation[0] = (W | H << 16) << 2;
  p->orientation[1] = W << 2 | H << 16;
  p->orientation[2] = W | H << 18;
  p->orientation[3] = W | H << 16;
  p->orientationCount = 4;
}

int32_t LaserFx_RegisterC(uint32_t key) { return Register(key, LaserFx_DrawC, sizeof(LaserFxParticleC), 2); }

void LaserFx_SpawnC(int32_t particleClass, const LaserFxParamsC* p, const VEC3* at, int32_t n, float t0, float dt) {
  float x = Seed();
  SpawnRuns<LaserFxParticleC>(particleClass, n, [&](LaserFxParticleC& q, int32_t i) {
    const float t = t0 + float(i) * dt;
    q.rate = 1.0f / Ranged(&x, p->lifeMin, p->lifeRange);
    q.scale = Ranged(&x, p->scaleMin, p->scaleRange);
    // The mask keeps the index inside the four words even if the product reaches 4.
    q.orientation = p->orientation[int32_t(4.0f * MATH_RAND_UNIT * Next(&x)) & 3];
    q.head = {BirthLife(q.rate, t), V3MulAdd(*at, p->drift, 1.0f - t), p};
  });
}

uint32_t LaserFx_DrawC(void* out, uint32_t capacity, PAR_Emitter* emitter, const PAR_ClassInfo* info) {
  DRAW_Vertex1* v = Vertices(out);
  // The mask has to match the size that LaserFx_InitC built the words from, so Init and Register
  // need the same key.
  const uint32_t packed = uint32_t(info->textureHeight) << 16 | info->textureWidth;
  return Walk<LaserFxParticleC>(emitter, capacity, 2, [&](LaserFxParticleC& q, uint32_t at) -> int32_t {
    const auto* p = static_cast<const LaserFxParamsC*>(q.head.params);
    const float life = q.head.life - q.rate;
    if (life < 0.0f) return -1;
    q.head.life = life;
    q.head.position = V3Add(q.head.position, p->drift);
    const uint32_t colour = p->colour24 | Byte(p->alpha * Fade(p->fadeFactor, life)) << 24;
    // For a 64 x 64 texture the mask is 0x00400040. Word 0 is 0x01000100: the first corner is (0,
    // 0) and the second (64, 64). Word 3 is 0x00400040 and gives them the other way round.
    const uint32_t first = q.orientation & packed, second = (q.orientation >> 2) & packed;
    // A sprite has no rotation pair to hold the scale, so it is multiplied in here.
    return Sprite(v + at, info->view, q.head.position, (p->endSize + p->sizeDelta * life) * q.scale, colour,
                  uint16_t(first), uint16_t(first >> 16), uint16_t(second), uint16_t(second >> 16));
  });
}
