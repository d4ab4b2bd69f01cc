// Flash and effect-sprite particle classes.
#include "EFFECTS/fx_classes.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "ENGINE/draw.h"
#include "ENGINE/sort.h"
#include "SHARED/scalar.h"

namespace {

// The bits of a class key that hold the primitive and vertex format. The classes that mask with
// this put in their own value, because their draw callbacks write one fixed vertex layout whatever
// the caller's key says.
constexpr uint32_t kLowSixBits = 0x3F;
constexpr uint32_t kSpritesFormat1 = 4;  // sprites, vertex format 1

float Unit(float x) { return x * MATH_RAND_UNIT; }
// The next generator value, and lo + (hi - lo) times it.
float Between(float* x, float lo, float hi) {
  *x = FX_ParkMillerStep(*x);
  return lo + (hi - lo) * Unit(*x);
}

// Removes particle i of the block by moving the block's last live particle over it.
template <class P>
void MoveLastOver(P* run, uint32_t i, uint32_t* count) {
  // The particle moved in lands at i and has not been visited yet, so the caller must look at i
  // again. Particles do not keep their birth order.
  --*count;
  if (i != *count) run[i] = run[*count];
}

// One screen sprite of two vertices centred on the projection, half size in world units; false
// when behind the near limit or off the view.
bool WriteSprite(DRAW_Vertex1* v, const DRAW_View* view, const VEC3& at, float halfSize, uint32_t colour,
                 int32_t depthBias, uint16_t w, uint16_t h) {
  DRAW_Projection p;
  if (!DRAW_ProjectPoint(view, &at, &p)) return false;
  // Half size to pixels: at inv 0.05 and scaleX 240 a half size of 1 gives 12 pixels. A sprite is
  // dropped here when it lies wholly outside the view, and nothing has been written to v by then.
  const float hx = halfSize * p.inv * view->scaleX, hy = halfSize * p.inv * view->scaleY;
  if (std::fabs(p.px) - hx > view->halfWidth || std::fabs(p.py) - hy > view->halfHeight) return false;
  const int16_t z = int16_t(DRAW_ClampDepth(p.depth, depthBias));
  v[0] = {0, 0, colour, int16_t(int32_t(p.sx - hx)), int16_t(int32_t(p.sy - hy)), z, 0};
  // Only this vertex takes the texture corner from the caller; the first is at 0, 0, and callers
  // that show a part or a mirror image of the texture overwrite it afterwards.
  v[1] = {w, h, colour, int16_t(int32_t(p.sx + hx)), int16_t(int32_t(p.sy + hy)), z, 0};
  return true;
}

// Walks the emitter's blocks by the draw callback contract: a block is cut to what the vertices
// left can hold (perParticle each), then step(particle) returns false for a dead particle or
// writes its vertices and returns the number written (0: alive, not drawn) through *written.
template <class P, class Step>
uint32_t Walk(void* out, uint32_t capacity, PAR_Emitter* emitter, uint32_t perParticle, Step step) {
  uint32_t written = 0;
  auto* v = static_cast<DRAW_Vertex1*>(out);
  for (PAR_Block* b = emitter->oldest; b != reinterpret_cast<PAR_Block*>(emitter); b = b->next) {
    // Particles beyond the cut are lost and not just undrawn, since the reduced count is written
    // back: with 10 vertices left at 2 each, a block of 12 keeps 5. Once the buffer is full, the
    // blocks that follow are emptied.
    uint32_t count = std::min<uint32_t>(b->count, (capacity - written) / perParticle);
    P* run = static_cast<P*>(b->data) + b->first;
    for (uint32_t i = 0; i < count;) {
      uint32_t n = 0;
      if (!step(run[i], v + written, &n)) {
        MoveLastOver(run, i, &count);
        continue;
      }
      written += n;
      ++i;
    }
    b->count = uint16_t(count);
  }
  return written;
}

int32_t Register(uint32_t key, PAR_DrawCallback draw, uint16_t size) {
  ParticleClassDesc d{};
  PAR_InitClassDesc(&d, key, draw, size, 0, -1, nullptr);
  return PAR_FindOrCreateClass(&d);
}

uint32_t Channel(uint32_t colour, int shift) { return (colour >> shift) & 0xFF; }

}  // namespace

float FX_ParkMillerStep(float x) { return MATH_ParkMillerStep(x); }

// ---- Flash ---------------------------------------------------------------------------------------

void FX_ColourSetup(FX_FlashDesc* d) {
  // Must run before a flash with this description is drawn, and again after a change to it, as the
  // draw reads the derived fields. life has to be non-zero. Ranges are start minus end because
  // time runs from 1 down to 0.
  d->inverseLife = 1.0f / d->life;
  d->endSize2 = d->endSize;
  d->sizeRange = d->startSize - d->endSize;
  d->endRed = float(Channel(d->endColour, 0));
  d->redRange = float(Channel(d->startColour, 0)) - d->endRed;
  d->endGreen = float(Channel(d->endColour, 8));
  d->greenRange = float(Channel(d->startColour, 8)) - d->endGreen;
  d->endBlue = float(Channel(d->endColour, 16));
  d->blueRange = float(Channel(d->startColour, 16)) - d->endBlue;
  d->startAlpha = float(Channel(d->startColour, 24));
  // Holds the colour at its start value before the fade. With life 20 and hold 5 the scale is 1 /
  // 0.75, so the weight stays at 1 until time drops to 0.75, five frames in. The floor of 0.01
  // keeps the division finite when hold reaches life.
  d->weightScale = 1.0f / std::max(1.0f - d->hold * d->inverseLife, 0.01f);
}

int32_t FX_RegisterClassRec20(uint32_t key) { return Register(key, FX_DrawFlash, sizeof(FX_FlashParticle)); }

uint32_t FX_DrawFlash(void* out, uint32_t capacity, PAR_Emitter* emitter, const PAR_ClassInfo* info) {
  if (!out || !info || !info->view) return 0;
  return Walk<FX_FlashParticle>(out, capacity, emitter, 2, [&](FX_FlashParticle& p, DRAW_Vertex1* v, uint32_t* n) {
    // The particle points at its description, which therefore has to outlive every flash using it.
    const FX_FlashDesc& d = *p.desc;
    p.time -= d.inverseLife;
    if (p.time < 0.0f) return false;
    const float size = d.endSize2 + d.sizeRange * p.time;
    // The size changes from the first frame, but the weight for colour and alpha is capped at 1
    // until the hold is over. Alpha has no end value and goes to 0.
    const float w = std::min(p.time * d.weightScale, 1.0f);
    const uint32_t r = uint32_t(d.endRed + d.redRange * w), g = uint32_t(d.endGreen + d.greenRange * w),
                   b = uint32_t(d.endBlue + d.blueRange * w), a = uint32_t(d.startAlpha * w);
    const uint32_t colour = a << 24 | (b & 0xFF) << 16 | (g & 0xFF) << 8 | (r & 0xFF);
    if (WriteSprite(v, info->view, p.position, size, colour, d.depthBias, info->textureWidth, info->textureHeight))
      *n = 2;
    return true;
  });
}

// ---- Effect sprites ------------------------------------------------------------------------------

uint32_t FX_RegisterEffectSpriteClass(uint32_t key) {
  return uint32_t(Register((key & ~kLowSixBits) | kSpritesFormat1, FX_DrawEffectSprites, sizeof(FX_EffectSprite)));
}

namespace {

// The colour's red, green and blue times the brightness (at most 255), its alpha kept.
uint32_t Scaled(uint32_t colour, float brightness) {
  const auto channel = [&](int shift) {
    // The limit works on the converted value: 200 at brightness 1.5 gives 300 and is stored as
    // 255, so a channel cannot spill into its neighbour.
    return std::min(255u, uint32_t(float(Channel(colour, shift)) * brightness)) << shift;
  };
  return (colour & 0xFF000000u) | channel(16) | channel(8) | channel(0);
}

// The first draws of an effect sprite: start radius, size, life, speed and brightness, in order.
struct SpriteDraws {
  float radius, size, life, speed, brightness;
};
SpriteDraws DrawSprite(float* x, float minRadius, float maxRadius, const FX_BurstDesc2& d) {
  SpriteDraws r;
  r.radius = Between(x, minRadius, maxRadius);
  r.size = Between(x, d.minSize, d.maxSize);
  r.life = Between(x, d.minLife, d.maxLife);
  r.speed = Between(x, d.minSpeed, d.maxSpeed);
  r.brightness = Between(x, d.minBrightness, d.maxBrightness);
  return r;
}

// The closed-form path of a sprite from origin along the unit direction, born offset frames into
// its life.
void FillSprite(FX_EffectSprite& p, const SpriteDraws& r, const VEC3& origin, const VEC3& dir, float offset,
                const FX_BurstDesc2& d) {
  // Solves the flight for its end, so that a draw needs just end + path * t + fall * t * t with t
  // going from 1 to 0. Straight up with radius 1, speed 2, life 10 and gravity 0.1: reach 21, fall
  // -5, end y 16, path y -10, and at t = 1 the height is 16 - 10 - 5 = 1, the radius.
  const float reach = r.radius + r.speed * r.life, fall = -0.5f * d.gravity * r.life * r.life;
  p.end = {origin.x + dir.x * reach, origin.y + dir.y * reach + fall, origin.z + dir.z * reach};
  p.path = {-dir.x * r.speed * r.life, -dir.y * r.speed * r.life + d.gravity * r.life * r.life,
            -dir.z * r.speed * r.life};
  p.fall = fall;
  p.ageStep = 1.0f / r.life;
  // The offset is in frames: born 0.5 frames into a life of 10, a sprite starts at 0.95.
  p.age = 1.0f - offset * p.ageStep;
  p.size = r.size;
  p.colour = Scaled(d.colour, r.brightness);
}

// A direction about local z: z between lo and hi, then the azimuth, each from a fresh step.
VEC3 RandomDirection(float* x, float lo, float hi) {
  const float z = Between(x, lo, hi);
  *x = FX_ParkMillerStep(*x);
  float s, c;
  MATH_SinCos(&s, &c, MATH_AngleFromRand(*x));
  // An even spread of z gives an even spread over the sphere's surface. The clamp keeps the root
  // real if rounding takes z just past 1; z = 0.6 gives a ring of 0.8.
  const float ring = std::sqrt(std::max(0.0f, 1.0f - z * z));
  return {c * ring, s * ring, z};
}

// A direction at a cosine between minCosine and 1 from the unit axis, at a random azimuth.
VEC3 ConeDirection(float* x, const VEC3& axis, float minCosine) {
  const float k = Between(x, minCosine, 1.0f);
  *x = FX_ParkMillerStep(*x);
  VEC3 d;
  MATH_RandomVectorInCone(&d, &axis, k, MATH_AngleFromRand(*x));
  return d;
}

// v turned by the orientation's rows (unchanged without one).
VEC3 Turn(const MATRIX3* m, const VEC3& v) {
  if (!m) return v;
  // v counts as a row vector: its x, y and z weigh the rows that start at m[0], m[3] and m[6].
  return {v.x * m->m[0] + v.y * m->m[3] + v.z * m->m[6], v.x * m->m[1] + v.y * m->m[4] + v.z * m->m[7],
          v.x * m->m[2] + v.y * m->m[5] + v.z * m->m[8]};
}

VEC3 Lerp(const VEC3& a, const VEC3& b, float t) {
  return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t};
}

// Calls fill(particle) for count new particles of the class, block by block, until count are
// placed or the memory runs out.
template <class P, class Fill>
void Place(int32_t classId, int32_t count, Fill fill) {
  if (classId < 0) return;
  int32_t placed = 0;
  while (placed < count) {
    int32_t got = 0;
    // One call may hand out fewer particles than asked for, so the loop asks again for the rest.
    // When nothing more comes, the particles placed so far stay.
    auto* run = static_cast<P*>(PAR_Spawn(&got, classId, count - placed));
    if (!got) return;
    for (int32_t i = 0; i < got; ++i) fill(run[i]);
    placed += got;
  }
}

}  // namespace

namespace {

// The effect-sprite bursts' shared part: per particle its draws, then start(generator, draws,
// age offset) returns its origin and unit direction.
template <class Source, class Start>
void EmitSprites(uint32_t classId, const Source* source, int32_t count, float offset, float step, Start start) {
  if (int32_t(classId) < 0 || count <= 0) return;
  const FX_BurstDesc2& d = *source->desc;
  // One seed from the C library serves the whole burst; the particles then follow one another in a
  // single sequence.
  float x = float(std::rand());
  Place<FX_EffectSprite>(int32_t(classId), count, [&](FX_EffectSprite& p) {
    const SpriteDraws r = DrawSprite(&x, source->minRadius, source->maxRadius, d);
    VEC3 origin, dir;
    // The direction is drawn after the five values of DrawSprite. All results go into the particle
    // by value, so neither source nor description is needed after the call.
    start(&x, offset, &origin, &dir);
    FillSprite(p, r, origin, dir, offset, d);
    offset += step;
  });
}

}  // namespace

void FX_EmitEffectSprites(uint32_t classId, const FX_EffectSpriteSource* source, int32_t count, float startAge,
                          float ageStep) {
  EmitSprites(classId, source, count, startAge, ageStep, [&](float* x, float, VEC3* origin, VEC3* dir) {
    *origin = source->centre;
    *dir = RandomDirection(x, -1.0f, 1.0f);
  });
}

void FX_EmitOrbit(uint32_t classId, const FX_EffectSpriteConeSource* source, int32_t count, float startAge,
                  float ageStep) {
  EmitSprites(classId, source, count, startAge, ageStep, [&](float* x, float, VEC3* origin, VEC3* dir) {
    *origin = source->centre;
    *dir = ConeDirection(x, source->axis, source->minCosine);
  });
}

void FX_EmitEffectSpritesAlong(uint32_t classId, const FX_EffectSpriteSegmentSource* source, int32_t count,
                               float first, float step) {
  // The running offset serves twice, as frames of age and as the fraction of the way from a to b:
  // first 0 and step 0.25 put four sprites at 0, 0.25, 0.5 and 0.75 of the segment.
  EmitSprites(classId, source, count, first, step, [&](float* x, float s, VEC3* origin, VEC3* dir) {
    *dir = Turn(source->orientation, RandomDirection(x, source->minZ, source->maxZ));
    *origin = Lerp(source->a, source->b, s);
  });
}

uint32_t FX_DrawEffectSprites(void* out, uint32_t capacity, PAR_Emitter* emitter, const PAR_ClassInfo* info) {
  if (!out || !info || !info->view) return 0;
  return Walk<FX_EffectSprite>(out, capacity, emitter, 2, [&](FX_EffectSprite& p, DRAW_Vertex1* v, uint32_t* n) {
    // The age is tested before it is stepped, so a new sprite is drawn at its birth age. Nothing
    // is accumulated in the position: it follows from the age alone, and the size shrinks to 0
    // with it.
    if (p.age < 0.0f) return false;
    const float t = p.age;
    const VEC3 at = {p.end.x + p.path.x * t, p.end.y + p.path.y * t + p.fall * t * t, p.end.z + p.path.z * t};
    p.age -= p.ageStep;
    if (WriteSprite(v, info->view, at, p.size * t, p.colour, 0, info->textureWidth, info->textureHeight)) *n = 2;
    return true;
  });
}

// ---- Shared by the streak and glow-pair emitters --------------------------------------------------

namespace {

constexpr uint32_t kStripsFormat1 = 5;  // triangle strips, vertex format 1
// A little under 256, so that a fraction of 1 truncates to 255 and cannot overflow the byte.
constexpr float kAlphaScale = 255.9f;

VEC3 Sub(const VEC3& a, const VEC3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
VEC3 Cross(const VEC3& a, const VEC3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
float Dot(const VEC3& a, const VEC3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

}  // namespace

// ---- Streaks -------------------------------------------------------------------------------------

int32_t FX_RegisterClassRec44(uint32_t key) {
  return Register((key & ~kLowSixBits) | kStripsFormat1, FX_DrawStreaks, sizeof(FX_StreakParticle));
}

namespace {

// A streak's draws after its start radius: width, life, speed and brightness; returns the speed.
float DrawStreak(FX_StreakParticle& p, float* x, float offset, const FX_StreakParams& d) {
  p.width = Between(x, d.minSize, d.maxSize);
  p.decrement = 1.0f / Between(x, d.minLife, d.maxLife);
  p.remaining = 1.0f - offset * p.decrement;
  const float speed = Between(x, d.minSpeed, d.maxSpeed);
  p.colour = Scaled(d.colour, Between(x, d.minBrightness, d.maxBrightness));
  // Gravity and length factor are read through this pointer at each draw, so the parameters must
  // outlive the streaks.
  p.params = &d;
  return speed;
}

// Position origin + dir x radius + velocity x flown, velocity dir x speed.
void Launch(FX_StreakParticle& p, const VEC3& origin, const VEC3& dir, float radius, float speed, float flown) {
  p.velocity = {dir.x * speed, dir.y * speed, dir.z * speed};
  p.position = {origin.x + dir.x * radius + p.velocity.x * flown, origin.y + dir.y * radius + p.velocity.y * flown,
                origin.z + dir.z * radius + p.velocity.z * flown};
}

// The start radius comes from the value carried over from the previous particle (the seed for the
// first), so the radius and the previous particle's azimuth share one draw.
float CarriedBetween(float x, float lo, float hi) { return lo + (hi - lo) * Unit(x); }

}  // namespace

namespace {

// The streak emitters' shared part: per particle the carried start radius and the streak's draws,
// then aim(particle, generator, radius, speed, offset) places it.
template <class Source, class Aim>
void EmitStreaks(int32_t classId, const Source* source, int32_t count, float offset, float step, Aim aim) {
  if (classId < 0 || count <= 0) return;
  const FX_StreakParams& d = *source->params;
  float x = float(std::rand());
  Place<FX_StreakParticle>(classId, count, [&](FX_StreakParticle& p) {
    // Has to be read before DrawStreak steps the generator, or it would no longer be the carried
    // value.
    const float radius = CarriedBetween(x, source->minRadius, source->maxRadius);
    const float speed = DrawStreak(p, &x, offset, d);
    aim(p, &x, radius, speed, offset);
    offset += step;
  });
}

}  // namespace

void FX_EmitA(int32_t classId, const FX_StreakSource* source, int32_t count, float offset, float step) {
  EmitStreaks(classId, source, count, offset, step, [&](FX_StreakParticle& p, float* x, float radius, float speed, float) {
    Launch(p, source->position, RandomDirection(x, -1.0f, 1.0f), radius, speed, 0.0f);
  });
}

void FX_EmitB(int32_t classId, const FX_StreakConeSource* source, int32_t count, float offset, float step) {
  EmitStreaks(classId, source, count, offset, step,
              [&](FX_StreakParticle& p, float* x, float radius, float speed, float at) {
                // The offset carries the streak along its path as well: radius 1, speed 2 and
                // offset 0.5 start it 1 + 2 * 0.5 = 2 units from the source.
                Launch(p, source->position, ConeDirection(x, source->direction, source->cone), radius, speed, at);
              });
}

void FX_EmitC(int32_t classId, const FX_StreakSegmentSource* source, int32_t count, float offset, float step) {
  EmitStreaks(classId, source, count, offset, step,
              [&](FX_StreakParticle& p, float* x, float radius, float speed, float at) {
                const float z = Between(x, source->minCosine, source->maxCosine);
                const float phi = Between(x, source->minAngle, source->maxAngle);
                float s, c;
                MATH_SinCos(&s, &c, phi);
                const float ring = std::sqrt(std::max(0.0f, 1.0f - z * z));
                const VEC3 dir = Turn(source->orientation, VEC3{c * ring, s * ring, z});
                // The offset is also the place on the segment, so a streak born at the start has
                // flown a whole frame and one at the end none; at 0.25 it has flown 0.75 of a
                // frame.
                const float flown = 1.0f - at;
                Launch(p, Lerp(source->start, source->end, at), dir, radius, speed, flown);
                // Applied after Launch, so the part frame's gravity changes the speed but not the
                // starting position.
                p.velocity.y -= source->params->gravity * flown;
              });
}

uint32_t FX_DrawStreaks(void* out, uint32_t capacity, PAR_Emitter* emitter, const PAR_ClassInfo* info) {
  if (!out || !info || !info->view) return 0;
  const DRAW_View* view = info->view;
  const VEC3 eye = {view->camera.m[12], view->camera.m[13], view->camera.m[14]};
  const uint16_t w = info->textureWidth, h = info->textureHeight;
  return Walk<FX_StreakParticle>(out, capacity, emitter, 6, [&](FX_StreakParticle& p, DRAW_Vertex1* v, uint32_t* n) {
    p.remaining -= p.decrement;
    if (p.remaining < 0.0f) return false;
    p.velocity.y -= p.params->gravity;
    p.position = {p.position.x + p.velocity.x, p.position.y + p.velocity.y, p.position.z + p.velocity.z};
    const VEC3 toEye = Sub(p.position, eye);
    // toEye runs from the eye to the streak. s is square to it and to the velocity, so its
    // projection gives the direction of the width on screen, and the length runs at a right angle
    // to that.
    const VEC3 s = Cross(toEye, p.velocity);
    const float s2 = Dot(s, s);
    if (s2 < 0x1p-11f) return true;  // seen end-on
    DRAW_Projection c, e;
    const VEC3 tip = {p.position.x + s.x, p.position.y + s.y, p.position.z + s.z};
    if (!DRAW_ProjectPoint(view, &p.position, &c) || !DRAW_ProjectPoint(view, &tip, &e)) return true;
    float ax = e.sx - c.sx, ay = e.sy - c.sy;
    const float screenLength = std::sqrt(ax * ax + ay * ay);
    if (screenLength <= 0.0f) return true;
    ax /= screenLength;
    ay /= screenLength;
    const float halfWidth = p.width * p.remaining * c.inv * view->scaleX;
    // The length of s over the distance is the speed seen across the line of sight: speed 3 at 30
    // degrees to it counts as 1.5. lengthFactor turns that into a half length, so a streak gets
    // shorter as it turns towards the eye.
    const float halfLength = std::sqrt(s2) / std::sqrt(Dot(toEye, toEye)) * p.params->lengthFactor * c.inv * view->scaleX;
    // The sum of half length and half width covers the quad at any angle, so a streak is not
    // dropped while part of it shows.
    if (std::fabs(c.px) - halfLength - halfWidth > view->halfWidth ||
        std::fabs(c.py) - halfLength - halfWidth > view->halfHeight)
      return true;
    const int16_t z = int16_t(DRAW_ClampDepth(c.depth, 0));
    const float wx = ax * halfWidth, wy = ay * halfWidth, lx = -ay * halfLength, ly = ax * halfLength;
    const auto corner = [&](float sx, float sy, uint16_t u, uint16_t vv) {
      return DRAW_Vertex1{u, vv, p.colour, int16_t(int32_t(c.sx + sx)), int16_t(int32_t(c.sy + sy)), z, 0};
    };
    // The doubled first and last corners make triangles without area, which part this quad from
    // its neighbours in the one long strip. The six vertices must agree with the count passed to
    // Walk.
    v[0] = v[1] = corner(-lx - wx, -ly - wy, 0, 0);
    v[2] = corner(-lx + wx, -ly + wy, 0, h);
    v[3] = corner(lx - wx, ly - wy, w, 0);
    v[4] = v[5] = corner(lx + wx, ly + wy, w, h);
    *n = 6;
    return true;
  });
}

// ---- Glow pairs ----------------------------------------------------------------------------------

int32_t FX_RegisterClassRec56(uint32_t key) {
  return Register((key & ~kLowSixBits) | kSpritesFormat1, FX_RenderBatchRec56, sizeof(FX_GlowPairParticle));
}

namespace {

// One glow pair born at centre: draws size, life, speed, darkening, direction and the two corner
// indices, in that order.
void FillPair(FX_GlowPairParticle& p, float* x, const VEC3& centre, float radius, const FX_GlowPairParams& d,
              const FX_GlowPairMotion* motion) {
  p.size = Between(x, d.minSize, d.maxSize);
  p.inverseLife = 1.0f / Between(x, d.minLife, d.maxLife);
  const float speed = Between(x, d.minSpeed, d.maxSpeed);
  *x = FX_ParkMillerStep(*x);
  const float k = 1.0f - d.darkening * Unit(*x);
  const VEC3 dir = RandomDirection(x, -1.0f, 1.0f);
  *x = FX_ParkMillerStep(*x);
  // Each index takes three bits, the first at bit 0 and the second at bit 4: 5 and 3 are stored as
  // 0x35.
  const uint32_t first = uint32_t(*x) & 7;
  *x = FX_ParkMillerStep(*x);
  p.corners = first | (uint32_t(*x) & 7) << 4;
  p.age = 0.0f;
  p.position = {centre.x + dir.x * radius, centre.y + dir.y * radius, centre.z + dir.z * radius};
  p.velocity = {dir.x * speed, dir.y * speed, dir.z * speed};
  p.colour = d.colour;
  // With a positive lightWeight, light falls for directions along lightDirection and rises on the
  // opposite side; k then darkens the pair by a random amount.
  const float light = std::clamp((d.baseLight - Dot(dir, d.lightDirection) * d.lightWeight) * k, 0.0f, 1.0f);
  p.light = light * kAlphaScale;
  // light is the grey at the end of life and light + lightRange the one at birth, since the draw
  // adds lightRange times the remaining fraction.
  p.lightRange = d.secondBrightness * kAlphaScale * k - p.light;
  p.motion = motion;
}

}  // namespace

// Glow pairs start at age 0 wherever in the frame they are born.
void FX_EmitFromBlock(int32_t classId, const FX_GlowPairSource* source, int32_t count, float, float) {
  if (classId < 0 || count <= 0) return;
  float x = float(std::rand());
  Place<FX_GlowPairParticle>(classId, count, [&](FX_GlowPairParticle& p) {
    const float radius = CarriedBetween(x, source->minRadius, source->maxRadius);
    FillPair(p, &x, source->position, radius, *source->params, source->motion);
  });
}

void FX_EmitGlowPairsAlong(int32_t classId, const FX_GlowPairSegment* source, int32_t count, float offset,
                           float step) {
  if (classId < 0 || count <= 0) return;
  float x = float(std::rand());
  const VEC3 a = source->start, b = source->end;
  Place<FX_GlowPairParticle>(classId, count, [&](FX_GlowPairParticle& p) {
    const float radius = CarriedBetween(x, source->minRadius, source->maxRadius);
    const VEC3 at = {a.x + (b.x - a.x) * offset, a.y + (b.y - a.y) * offset, a.z + (b.z - a.z) * offset};
    FillPair(p, &x, at, radius, *source->params, source->motion);
    // Replaces the 0 set by FillPair and needs the inverseLife set there. Pairs from here belong
    // in a class drawn by FX_DrawGlowPairs; the plain draw would read the field as a count of
    // frames.
    p.age = 1.0f - offset * p.inverseLife;  // the remaining fraction
    offset += step;
  });
}

namespace {

// Both glow-pair classes: the plain one counts its age up in frames and moves a dead first
// particle out by advancing the block's start; the fading one keeps the remaining fraction in the
// age field and always moves the block's last particle over a dead one.
uint32_t DrawPairs(void* out, uint32_t capacity, PAR_Emitter* emitter, const PAR_ClassInfo* info, bool fading) {
  if (!out || !info || !info->view) return 0;
  const DRAW_View* view = info->view;
  // Corner pairs: the first sprite shows a top quarter, the second a bottom quarter, each left or
  // right and in one of four mirrorings.
  const uint16_t W = info->textureWidth, H = info->textureHeight;
  // Rebuilt for each call because it depends on the texture size. Bit 0 of i picks the left or
  // right half, bit 1 mirrors u and bit 2 mirrors v: for the second sprite of a 64 by 64 texture,
  // i = 3 gives u from 64 to 32 and v from 32 to 64.
  uint16_t corners[2][8][4];
  for (int s = 0; s < 2; ++s)
    for (int i = 0; i < 8; ++i) {
      const uint16_t u0 = uint16_t((i & 1) * W / 2), u1 = uint16_t(u0 + W / 2);
      const uint16_t v0 = uint16_t(s * H / 2), v1 = uint16_t(v0 + H / 2);
      const bool mirrorU = i & 2, mirrorV = i & 4;
      corners[s][i][0] = mirrorU ? u1 : u0;
      corners[s][i][1] = mirrorV ? v1 : v0;
      corners[s][i][2] = mirrorU ? u0 : u1;
      corners[s][i][3] = mirrorV ? v0 : v1;
    }
  uint32_t written = 0;
  auto* v = static_cast<DRAW_Vertex1*>(out);
  for (PAR_Block* b = emitter->oldest; b != reinterpret_cast<PAR_Block*>(emitter); b = b->next) {
    uint32_t count = std::min<uint32_t>(b->count, (capacity - written) / 4);
    auto* base = static_cast<FX_GlowPairParticle*>(b->data);
    uint32_t first = b->first, end = b->first + count;
    for (uint32_t i = first; i < end;) {
      FX_GlowPairParticle& p = base[i];
      const FX_GlowPairMotion& m = *p.motion;
      // The fraction of life left after this frame, from either meaning of age: a new pair with a
      // life of 4 gets 1 - 0.25 or 1 - (0 + 1) * 0.25, both 0.75.
      const float R = fading ? p.age - p.inverseLife : 1.0f - (p.age + 1.0f) * p.inverseLife;
      if (R < 0.0f) {
        if (i == first && !fading) {
          ++first;
          ++i;
        } else {
          base[i] = base[--end];
        }
        continue;
      }
      // Stepped before the continue statements further down, so a pair out of view is passed over
      // and not aged again and again in one call.
      ++i;
      p.age = fading ? R : p.age + 1.0f;
      // Gravity is added here, so a negative value lowers y, while the streaks and textured
      // particles subtract theirs.
      p.velocity = {p.velocity.x * m.damping, p.velocity.y * m.damping + m.gravity, p.velocity.z * m.damping};
      p.position = {p.position.x + p.velocity.x, p.position.y + p.velocity.y, p.position.z + p.velocity.z};
      DRAW_Projection c;
      if (!DRAW_ProjectPoint(view, &p.position, &c)) continue;
      const float size1 = p.size * (m.end1 + (m.start1 - m.end1) * R) * c.inv;
      const float size2 = p.size * (m.end2 + (m.start2 - m.end2) * R) * c.inv;
      const float reach = std::max(size1, size2);
      if (std::fabs(c.px) - reach * view->scaleX > view->halfWidth ||
          std::fabs(c.py) - reach * view->scaleY > view->halfHeight)
        continue;
      const int16_t z = int16_t(DRAW_ClampDepth(c.depth, 0));
      const float alpha1 = R * R * kAlphaScale;
      const uint32_t grey = std::min(255u, uint32_t(std::max(0.0f, p.light + R * p.lightRange)));
      // The second sprite comes in as the first goes out: at half life with fadeSpeed 4 the alphas
      // are 63 and 191. Towards the end R * fadeSpeed falls below 1 and takes the second one out
      // too.
      const uint32_t alpha2 = uint32_t((kAlphaScale - alpha1) * std::min(R * m.fadeSpeed, 1.0f));
      const uint32_t colours[2] = {(p.colour & 0x00FFFFFFu) | uint32_t(alpha1) << 24,
                                   alpha2 << 24 | grey << 16 | grey << 8 | grey};
      const float sizes[2] = {size1, size2};
      for (int s = 0; s < 2; ++s) {
        const uint16_t* t = corners[s][(p.corners >> (4 * s)) & 7];
        const float hx = sizes[s] * view->scaleX, hy = sizes[s] * view->scaleY;
        v[written++] = {t[0], t[1], colours[s], int16_t(int32_t(c.sx - hx)), int16_t(int32_t(c.sy - hy)), z, 0};
        v[written++] = {t[2], t[3], colours[s], int16_t(int32_t(c.sx + hx)), int16_t(int32_t(c.sy + hy)), z, 0};
      }
    }
    b->first = uint16_t(first);
    b->count = uint16_t(end - first);
  }
  return written;
}

}  // namespace

uint32_t FX_RenderBatchRec56(void* out, uint32_t capacity, PAR_Emitter* emitter, const PAR_ClassInfo* info) {
  return DrawPairs(out, capacity, emitter, info, false);
}

uint32_t FX_DrawGlowPairs(void* out, uint32_t capacity, PAR_Emitter* emitter, const PAR_ClassInfo* info) {
  return DrawPairs(out, capacity, emitter, info, true);
}

int32_t FX_RegisterGlowPairClass(uint32_t key) {
  ParticleClassDesc d{};
  PAR_InitClassDesc(&d, (key & ~kLowSixBits) | kSpritesFormat1, FX_DrawGlowPairs, sizeof(FX_GlowPairParticle), 0, 2,
                    nullptr);
  return PAR_FindOrCreateClass(&d);
}

// ---- Puffs ---------------------------------------------------------------------------------------

void FX_InitRamp4(FX_PuffParams* d) {
  // The ranges include the generator's scale, so FX_EmitD multiplies them by raw generator values.
  // This must run after the limits are set and before puffs are emitted.
  d->sizeRange = (d->maxSize - d->minSize) * MATH_RAND_UNIT;
  d->lifeRange = (d->maxLife - d->minLife) * MATH_RAND_UNIT;
  d->speedRange = (d->maxSpeed - d->minSpeed) * MATH_RAND_UNIT;
  d->brightnessRange = (d->maxBrightness - d->minBrightness) * MATH_RAND_UNIT;
}

void FX_ReleaseNop(void*) {}

int32_t FX_RegisterSpriteClass48(uint32_t key) {
  return Register((key & ~kLowSixBits) | kSpritesFormat1, FX_DrawPuffs, sizeof(FX_PuffParticle));
}

void FX_PuffCorners(uint16_t corners[4], uint32_t i, const FX_PuffMotion* m, uint16_t W, uint16_t H) {
  // The row holds two cells, each shown in one of four mirrorings.
  const uint16_t rowHeight = uint16_t(H >> std::min<uint32_t>(m->rowShift, 15));
  const uint16_t u0 = uint16_t((i & 1) * W / 2), u1 = uint16_t(u0 + W / 2);
  // A row is H shifted down by rowShift: height 64 and shift 2 give rows of 16, and row 1 covers
  // 16 to 32. Both edges are limited to H so that no row reaches past the texture.
  const uint16_t v0 = uint16_t(std::min<uint32_t>(m->rowIndex * rowHeight, H)),
                 v1 = uint16_t(std::min<uint32_t>(v0 + rowHeight, H));
  const bool mirrorU = i & 2, mirrorV = i & 4;
  corners[0] = mirrorU ? u1 : u0;
  corners[1] = mirrorV ? v1 : v0;
  corners[2] = mirrorU ? u0 : u1;
  corners[3] = mirrorV ? v0 : v1;
}

// Puffs start at age 0 wherever in the frame they are born.
void FX_EmitD(int32_t classId, const FX_PuffSource* source, int32_t count, float, float) {
  if (classId < 0 || count <= 0) return;
  const FX_PuffParams& d = *source->params;
  float x = float(std::rand());
  const auto next = [&] {
    x = FX_ParkMillerStep(x);
    return x;
  };
  Place<FX_PuffParticle>(classId, count, [&](FX_PuffParticle& p) {
    // Uses the value left by the previous puff's corner draw, so it must precede the calls to
    // next, which move the generator on.
    const float radius = CarriedBetween(x, source->minRadius, source->maxRadius);
    p.size = d.minSize * source->sizeScale + d.sizeRange * source->sizeScale * next();
    p.inverseLife = 1.0f / (d.minLife + d.lifeRange * source->speedScale * next());
    const float speed = d.minSpeed * source->speedScale + d.speedRange * next();
    p.colour = Scaled(d.colour, d.minBrightness + d.brightnessRange * next());
    const VEC3 dir = RandomDirection(&x, -1.0f, 1.0f);
    p.corners = uint32_t(next()) & 7;
    p.age = 0.0f;
    p.position = {source->position.x + dir.x * radius, source->position.y + dir.y * radius,
                  source->position.z + dir.z * radius};
    p.velocity = {dir.x * speed, dir.y * speed, dir.z * speed};
    p.motion = source->motion;
  });
}

// ---- Described particles -------------------------------------------------------------------------

namespace {

// Calls fill(particle, i) for count new particles of a class or of a caller's emitter, run by run.
template <class P, class Fill>
void PlaceRef(const FX_ClassRef* cls, int32_t count, Fill fill) {
  int32_t placed = 0;
  while (placed < count) {
    int32_t got = 0;
    // id is either a class id or the address of an emitter; isEmitter says which, and a wrong flag
    // would turn a small number into a pointer.
    void* run = cls->isEmitter
                    ? PAR_SpawnFromEmitter(&got, reinterpret_cast<PAR_Emitter*>(uintptr_t(cls->id)), count - placed)
                    : PAR_Spawn(&got, int32_t(cls->id), count - placed);
    if (!got || !run) return;
    // The index carries on from run to run: after a run of 5 the next starts at 5, which keeps the
    // birth ages evenly spaced.
    for (int32_t i = 0; i < got; ++i) fill(static_cast<P*>(run)[i], placed + i);
    placed += got;
  }
}

uint32_t Blend(uint32_t a, uint32_t b, float t) {
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const float ca = float(Channel(a, shift)), cb = float(Channel(b, shift));
    // Truncates: from 0 to 255 at 0.25 a channel becomes 63. t has to stay between 0 and 1, or the
    // mask could wrap the value.
    out |= (uint32_t(ca + (cb - ca) * t) & 0xFF) << shift;
  }
  return out;
}

VEC3 Row(const MATRIX4& m, int r) { return {m.m[4 * r], m.m[4 * r + 1], m.m[4 * r + 2]}; }
VEC3 Rotate(const MATRIX4& m, const VEC3& v) {
  const VEC3 a = Row(m, 0), b = Row(m, 1), c = Row(m, 2);
  return {v.x * a.x + v.y * b.x + v.z * c.x, v.x * a.y + v.y * b.y + v.z * c.y, v.x * a.z + v.y * b.z + v.z * c.z};
}

void FillDesc(FX_DescParticle& p, float* x, const VEC3& origin, const MATRIX4& m, float cone, const FX_EmitDesc& d,
              float age) {
  // The cone opens about the matrix's y row. The angle itself is spread evenly, not the area, so
  // directions crowd towards the axis.
  const float polar = Between(x, 0.0f, cone), azimuth = Between(x, -MATH_PI, MATH_PI);
  float sp, cp, sa, ca;
  MATH_SinCos(&sp, &cp, polar);
  MATH_SinCos(&sa, &ca, azimuth);
  const VEC3 dir = Rotate(m, VEC3{ca * sp, cp, sa * sp});
  const float speed = Between(x, d.minSpeed, d.maxSpeed);
  const float life = Between(x, float(d.minLife), float(d.maxLife));
  // A life of 0 would divide by zero; it is given a step of 1 instead, and such a particle lasts
  // two draws at most.
  p.ageStep = life > 0.0f ? 1.0f / life : 1.0f;
  p.age = 1.0f - age * p.ageStep;
  p.position = origin;
  p.velocity = {dir.x * speed, dir.y * speed, dir.z * speed};
  p.spare = 0;
  p.endSize = Between(x, d.endSize[0], d.endSize[1]);
  // A range from the end value, for size as for colour, so the draw gets both as end + range *
  // age. It is negative when a particle grows.
  p.sizeRange = Between(x, d.startSize[0], d.startSize[1]) - p.endSize;
  // Rotation and spin are kept as sine and cosine, so the draw can turn the particle by products
  // alone.
  MATH_SinCos(&p.rotationSin, &p.rotationCos, Between(x, -MATH_PI, MATH_PI));
  MATH_SinCos(&p.spinSin, &p.spinCos, Between(x, -d.spin, d.spin));
  p.damping = Between(x, d.damping[0], d.damping[1]);
  const uint32_t start = Blend(d.startColour[0], d.startColour[1], Between(x, 0.0f, 1.0f));
  const uint32_t end = Blend(d.endColour[0], d.endColour[1], Between(x, 0.0f, 1.0f));
  // Bytes in the order alpha, blue, green, red.
  for (int i = 0; i < 4; ++i) {
    const int shift = 24 - 8 * i;
    p.endColour[i] = uint8_t(Channel(end, shift));
    p.colourRange[i] = float(Channel(start, shift)) - float(p.endColour[i]);
  }
}

}  // namespace

int32_t FX_RegisterClassRec84(uint32_t key) {
  return Register((key & ~kLowSixBits) | kStripsFormat1, FX_DrawDescParticles, sizeof(FX_DescParticle));
}

void FX_EmitFromDesc(const FX_ClassRef* cls, const FX_EmitSource* source, int32_t count, float startAge,
                     float ageStep) {
  if (!cls || !source || !source->matrix || !source->desc || count <= 0) return;
  float x = float(std::rand());
  const MATRIX4& m = *source->matrix;
  PlaceRef<FX_DescParticle>(cls, count, [&](FX_DescParticle& p, int32_t i) {
    FillDesc(p, &x, Row(m, 3), m, source->coneHalfAngle, *source->desc, startAge + float(i) * ageStep);
  });
}

void FX_EmitFromDesc2(const FX_ClassRef* cls, const FX_EmitSource2* source, int32_t count, float startAge,
                      float ageStep) {
  if (!cls || !source || !source->matrix || !source->desc || count <= 0) return;
  float x = float(std::rand());
  const MATRIX4& m = *source->matrix;
  PlaceRef<FX_DescParticle>(cls, count, [&](FX_DescParticle& p, int32_t i) {
    // An even spread of distance, not of area, so births are denser near the middle. The disc
    // spans the matrix's x and z rows, with the cone opening along y.
    const float angle = Between(&x, -MATH_PI, MATH_PI), distance = Between(&x, 0.0f, source->discRadius);
    float s, c;
    MATH_SinCos(&s, &c, angle);
    const VEC3 local = Rotate(m, VEC3{c * distance, 0.0f, s * distance}), o = Row(m, 3);
    FillDesc(p, &x, {o.x + local.x, o.y + local.y, o.z + local.z}, m, source->coneHalfAngle, *source->desc,
             startAge + float(i) * ageStep);
  });
}

namespace {

// Removes particle i of a block run: the first live one by advancing the block's start, any
// other by moving the last live one over it (visited next).
template <class P>
void RemoveAt(P* base, uint32_t* first, uint32_t* end, uint32_t* i) {
  if (*i == *first) {
    ++*first;
    ++*i;
    return;
  }
  // Leaves i alone: with live indices 2 to 5 and 4 dead, 5 is copied to 4 and end becomes 5.
  base[*i] = base[--*end];
}

// Walks a class's blocks by the draw callback contract, dropping dead particles by RemoveAt:
// step(particle, vertices) returns -1 for a dead particle, else the vertices it wrote.
template <class P, class Step>
uint32_t WalkFromFirst(void* out, uint32_t capacity, PAR_Emitter* emitter, uint32_t perParticle, Step step) {
  uint32_t written = 0;
  auto* v = static_cast<DRAW_Vertex1*>(out);
  for (PAR_Block* b = emitter->oldest; b != reinterpret_cast<PAR_Block*>(emitter); b = b->next) {
    const uint32_t count = std::min<uint32_t>(b->count, (capacity - written) / perParticle);
    auto* base = static_cast<P*>(b->data);
    uint32_t first = b->first, end = b->first + count;
    for (uint32_t i = first; i < end;) {
      const int32_t n = step(base[i], v + written);
      if (n < 0) {
        RemoveAt(base, &first, &end, &i);
        continue;
      }
      written += uint32_t(n);
      ++i;
    }
    b->first = uint16_t(first);
    b->count = uint16_t(end - first);
  }
  return written;
}

}  // namespace

uint32_t FX_DrawDescParticles(void* out, uint32_t capacity, PAR_Emitter* emitter, const PAR_ClassInfo* info) {
  if (!out || !info || !info->view) return 0;
  const DRAW_View* view = info->view;
  const uint16_t W = info->textureWidth, H = info->textureHeight;
  return WalkFromFirst<FX_DescParticle>(out, capacity, emitter, 6, [&](FX_DescParticle& p, DRAW_Vertex1* v) {
    if (p.age < 0.0f) return -1;
    const float a = p.age;
    // Damping leaves y alone, so the vertical speed stays as it was at birth.
    p.velocity.x *= p.damping;
    p.velocity.z *= p.damping;
    p.age -= p.ageStep;
    p.position = {p.position.x + p.velocity.x, p.position.y + p.velocity.y, p.position.z + p.velocity.z};
    // The angle sum needs the old sine and cosine, so the new cosine waits in c until the sine has
    // been replaced.
    const float c = p.rotationCos * p.spinCos - p.rotationSin * p.spinSin;
    p.rotationSin = p.rotationSin * p.spinCos + p.rotationCos * p.spinSin;
    p.rotationCos = c;
    uint32_t colour = 0;
    for (int i = 0; i < 4; ++i)
      colour |= (uint32_t(float(p.endColour[i]) + p.colourRange[i] * a) & 0xFF) << (24 - 8 * i);
    const float size = p.endSize + p.sizeRange * a;
    DRAW_Projection pr;
    if (!DRAW_ProjectPoint(view, &p.position, &pr)) return 0;
    const float hx = size * pr.inv * view->scaleX, hy = size * pr.inv * view->scaleY;
    // A turned square reaches about 1.414 half sides from its centre, so 1.5 covers each rotation.
    const float reach = std::max(hx, hy) * 1.5f;
    if (std::fabs(pr.px) - reach > view->halfWidth || std::fabs(pr.py) - reach > view->halfHeight) return 0;
    const int16_t z = int16_t(DRAW_ClampDepth(pr.depth, 0));
    // The quad's half axes turned by the rotation.
    const float ux = p.rotationCos * hx, uy = p.rotationSin * hy, wx = -p.rotationSin * hx, wy = p.rotationCos * hy;
    const auto corner = [&](float sx, float sy, uint16_t u, uint16_t vv) {
      return DRAW_Vertex1{u, vv, colour, int16_t(int32_t(pr.sx + sx)), int16_t(int32_t(pr.sy + sy)), z, 0};
    };
    v[0] = v[1] = corner(-ux - wx, -uy - wy, 0, 0);
    v[2] = corner(-ux + wx, -uy + wy, 0, H);
    v[3] = corner(ux - wx, uy - wy, W, 0);
    v[4] = v[5] = corner(ux + wx, uy + wy, W, H);
    return 6;
  });
}

// ---- Textured particles --------------------------------------------------------------------------

int32_t FX_RegisterTexturedClass(uint32_t layer, uint32_t blend, int32_t textureSlot) {
  // Key layout: layer from bit 27, texture from 16, the flag for blend 0 at 15 and blend from 6.
  // Each value is masked, so layer 33 becomes 1 and does not disturb other bits.
  const uint32_t texture = uint32_t(TEXSIG_Slot(uint32_t(textureSlot))) & 0x7FFu;
  const uint32_t key = (layer & 31) << 27 | texture << 16 | uint32_t(blend == 0) << 15 | (blend & 15) << 6 | 0x7000u |
                       kSpritesFormat1;
  return Register(key, FX_DrawTexturedParticles, sizeof(FX_TexturedParticle));
}

void FX_SpawnBeamParticle(uint32_t classId, const VEC3* position, const VEC3* velocity, uint32_t colour, uint8_t flipU,
                          uint8_t flipV, float startSize, float endSize, float gravity, float lifeFrames,
                          float fadeFrames, float damping) {
  // The negated comparisons refuse NaN too, along with the zero and negative lengths that would
  // spoil the divisions below.
  if (!(lifeFrames > 0.0f) || !(fadeFrames > 0.0f)) return;
  int32_t got = 0;
  auto* p = static_cast<FX_TexturedParticle*>(PAR_Spawn(&got, int32_t(classId), 1));
  if (!got || !p) return;
  int32_t w = 0, h = 0;
  DRAW_GetTargetSize(&w, &h, int32_t(DRAW_KeyTexture(PAR_GetClassKey(int32_t(classId)))));
  // u goes in the low half and v in the high half. Swapping the two corners on an axis mirrors the
  // texture, so a flip needs no extra work at draw time.
  const auto corner = [](int32_t u, int32_t v) { return uint32_t(u & 0xFFFF) | uint32_t(v & 0xFFFF) << 16; };
  *p = {1.0f,
        1.0f / lifeFrames,
        *position,
        *velocity,
        colour & 0x00FFFFFFu,
        endSize,
        startSize - endSize,
        gravity,
        damping,
        lifeFrames / fadeFrames * kAlphaScale,
        corner(flipU ? w : 0, flipV ? h : 0),
        corner(flipU ? 0 : w, flipV ? 0 : h)};
}

uint32_t FX_DrawTexturedParticles(void* out, uint32_t capacity, PAR_Emitter* emitter, const PAR_ClassInfo* info) {
  if (!out || !info || !info->view) return 0;
  return WalkFromFirst<FX_TexturedParticle>(out, capacity, emitter, 2, [&](FX_TexturedParticle& p, DRAW_Vertex1* v) {
    if (p.age < 0.0f) return -1;
    const float a = p.age;
    p.age -= p.ageStep;
    p.velocity = {p.velocity.x * p.damping, p.velocity.y * p.damping - p.gravity, p.velocity.z * p.damping};
    p.position = {p.position.x + p.velocity.x, p.position.y + p.velocity.y, p.position.z + p.velocity.z};
    // alphaScale holds life over fade times 255.9. With life 60 and fade 15 the cap holds until
    // age 0.25, and the last 15 frames fade out.
    const uint32_t alpha = uint32_t(std::min(p.alphaScale * a, kAlphaScale));
    // The or needs a clear top byte in p.colour, which the spawner provides by masking out the
    // caller's alpha.
    if (!WriteSprite(v, info->view, p.position, p.endSize + p.sizeRange * a, p.colour | alpha << 24, 0,
                     uint16_t(p.corner1 & 0xFFFF), uint16_t(p.corner1 >> 16)))
      return 0;
    v[0].u = uint16_t(p.corner0 & 0xFFFF);
    v[0].v = uint16_t(p.corner0 >> 16);
    return 2;
  });
}

// Puffs die as the described particles do; drawn after them for the walk they share.
uint32_t FX_DrawPuffs(void* out, uint32_t capacity, PAR_Emitter* emitter, const PAR_ClassInfo* info) {
  if (!out || !info || !info->view) return 0;
  return WalkFromFirst<FX_PuffParticle>(out, capacity, emitter, 2, [&](FX_PuffParticle& p, DRAW_Vertex1* v) {
    const FX_PuffMotion& m = *p.motion;
    // A life of 4 gives 0.75, 0.5, 0.25 and 0 on the first four draws; the fifth is below zero and
    // removes the puff.
    const float R = 1.0f - (p.age + 1.0f) * p.inverseLife;
    if (R < 0.0f) return -1;
    p.age += 1.0f;
    p.velocity = {p.velocity.x * m.damping, p.velocity.y * m.damping + m.gravity, p.velocity.z * m.damping};
    p.position = {p.position.x + p.velocity.x, p.position.y + p.velocity.y, p.position.z + p.velocity.z};
    uint16_t t[4];
    FX_PuffCorners(t, p.corners, &m, info->textureWidth, info->textureHeight);
    const uint32_t colour = (p.colour & 0x00FFFFFFu) | uint32_t(R * R * kAlphaScale) << 24;
    // sizeGrowth is weighted by the remaining fraction, so the size factor ends at startSize when
    // R reaches 0.
    if (!WriteSprite(v, info->view, p.position, p.size * (m.startSize + m.sizeGrowth * R), colour, 0, t[2], t[3]))
      return 0;
    v[0].u = t[0];
    v[0].v = t[1];
    return 2;
  });
}
