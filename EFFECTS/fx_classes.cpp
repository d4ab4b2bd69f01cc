// Flash and effect-sprite particle classes.
#include "EFFECTS/fx_classes.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "ENGINE/draw.h"
#include "SHARED/scalar.h"

namespace {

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
  --*count;
  if (i != *count) run[i] = run[*count];
}

// One screen sprite of two vertices centred on the projection, half size in world units; false
// when behind the near limit or off the view.
bool WriteSprite(DRAW_Vertex1* v, const DRAW_View* view, const VEC3& at, float halfSize, uint32_t colour,
                 int32_t depthBias, uint16_t w, uint16_t h) {
  DRAW_Projection p;
  if (!DRAW_ProjectPoint(view, &at, &p)) return false;
  const float hx = halfSize * p.inv * view->scaleX, hy = halfSize * p.inv * view->scaleY;
  if (std::fabs(p.px) - hx > view->halfWidth || std::fabs(p.py) - hy > view->halfHeight) return false;
  const int16_t z = int16_t(DRAW_ClampDepth(p.depth, depthBias));
  v[0] = {0, 0, colour, int16_t(int32_t(p.sx - hx)), int16_t(int32_t(p.sy - hy)), z, 0};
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
  d->weightScale = 1.0f / std::max(1.0f - d->hold * d->inverseLife, 0.01f);
}

int32_t FX_RegisterClassRec20(uint32_t key) { return Register(key, FX_DrawFlash, sizeof(FX_FlashParticle)); }

uint32_t FX_DrawFlash(void* out, uint32_t capacity, PAR_Emitter* emitter, const PAR_ClassInfo* info) {
  if (!out || !info || !info->view) return 0;
  return Walk<FX_FlashParticle>(out, capacity, emitter, 2, [&](FX_FlashParticle& p, DRAW_Vertex1* v, uint32_t* n) {
    const FX_FlashDesc& d = *p.desc;
    p.time -= d.inverseLife;
    if (p.time < 0.0f) return false;
    const float size = d.endSize2 + d.sizeRange * p.time;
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

void FX_EmitEffectSprites(uint32_t classId, const FX_EffectSpriteSource* source, int32_t count, float startAge,
                          float ageStep) {
  if (int32_t(classId) < 0 || count <= 0) return;
  const FX_BurstDesc2& d = *source->desc;
  float x = float(std::rand());
  float offset = startAge;
  int32_t placed = 0;
  while (placed < count) {
    int32_t got = 0;
    auto* run = static_cast<FX_EffectSprite*>(PAR_Spawn(&got, int32_t(classId), count - placed));
    if (!got) return;
    for (int32_t i = 0; i < got; ++i, offset += ageStep) {
      FX_EffectSprite& p = run[i];
      const float radius = Between(&x, source->minRadius, source->maxRadius);
      const float size = Between(&x, d.minSize, d.maxSize);
      const float life = Between(&x, d.minLife, d.maxLife);
      const float speed = Between(&x, d.minSpeed, d.maxSpeed);
      const float brightness = Between(&x, d.minBrightness, d.maxBrightness);
      const float z = Between(&x, -1.0f, 1.0f);
      x = FX_ParkMillerStep(x);
      float s, c;
      MATH_SinCos(&s, &c, MATH_AngleFromRand(x));
      const float ring = std::sqrt(std::max(0.0f, 1.0f - z * z));
      const VEC3 dir = {c * ring, s * ring, z};
      const float reach = radius + speed * life, fall = -0.5f * d.gravity * life * life;
      p.end = {source->centre.x + dir.x * reach, source->centre.y + dir.y * reach + fall,
               source->centre.z + dir.z * reach};
      p.path = {-dir.x * speed * life, -dir.y * speed * life + d.gravity * life * life, -dir.z * speed * life};
      p.fall = fall;
      p.ageStep = 1.0f / life;
      p.age = 1.0f - offset * p.ageStep;
      p.size = size;
      const auto scaled = [&](int shift) { return std::min(255u, uint32_t(float(Channel(d.colour, shift)) * brightness)); };
      p.colour = (d.colour & 0xFF000000u) | scaled(16) << 16 | scaled(8) << 8 | scaled(0);
    }
    placed += got;
  }
}

uint32_t FX_DrawEffectSprites(void* out, uint32_t capacity, PAR_Emitter* emitter, const PAR_ClassInfo* info) {
  if (!out || !info || !info->view) return 0;
  return Walk<FX_EffectSprite>(out, capacity, emitter, 2, [&](FX_EffectSprite& p, DRAW_Vertex1* v, uint32_t* n) {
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
constexpr float kAlphaScale = 255.9f;

// A random direction: cos θ between lo and hi, then φ, each from a fresh step.
VEC3 RandomDirection(float* x, float lo, float hi) {
  const float z = Between(x, lo, hi);
  *x = FX_ParkMillerStep(*x);
  float s, c;
  MATH_SinCos(&s, &c, MATH_AngleFromRand(*x));
  const float ring = std::sqrt(std::max(0.0f, 1.0f - z * z));
  return {c * ring, s * ring, z};
}

uint32_t Scaled(uint32_t colour, float brightness) {
  const auto channel = [&](int shift) {
    return std::min(255u, uint32_t(float(Channel(colour, shift)) * brightness)) << shift;
  };
  return (colour & 0xFF000000u) | channel(16) | channel(8) | channel(0);
}

// Calls fill(particle) for count new particles of the class, block by block, until count are
// placed or the memory runs out.
template <class P, class Fill>
void Place(int32_t classId, int32_t count, Fill fill) {
  int32_t placed = 0;
  while (placed < count) {
    int32_t got = 0;
    auto* run = static_cast<P*>(PAR_Spawn(&got, classId, count - placed));
    if (!got) return;
    for (int32_t i = 0; i < got; ++i) fill(run[i]);
    placed += got;
  }
}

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

void FX_EmitA(int32_t classId, const FX_StreakSource* source, int32_t count, float offset, float step) {
  if (classId < 0 || count <= 0) return;
  const FX_StreakParams& d = *source->params;
  float x = float(std::rand());
  Place<FX_StreakParticle>(classId, count, [&](FX_StreakParticle& p) {
    const float radius = source->minRadius + (source->maxRadius - source->minRadius) * Unit(x);
    p.width = Between(&x, d.minSize, d.maxSize);
    p.decrement = 1.0f / Between(&x, d.minLife, d.maxLife);
    p.remaining = 1.0f - offset * p.decrement;
    const float speed = Between(&x, d.minSpeed, d.maxSpeed);
    p.colour = Scaled(d.colour, Between(&x, d.minBrightness, d.maxBrightness));
    const VEC3 dir = RandomDirection(&x, -1.0f, 1.0f);
    p.position = {source->position.x + dir.x * radius, source->position.y + dir.y * radius,
                  source->position.z + dir.z * radius};
    p.velocity = {dir.x * speed, dir.y * speed, dir.z * speed};
    p.params = &d;
    offset += step;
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
    const float halfLength = std::sqrt(s2) / std::sqrt(Dot(toEye, toEye)) * p.params->lengthFactor * c.inv * view->scaleX;
    if (std::fabs(c.px) - halfLength - halfWidth > view->halfWidth ||
        std::fabs(c.py) - halfLength - halfWidth > view->halfHeight)
      return true;
    const int16_t z = int16_t(DRAW_ClampDepth(c.depth, 0));
    const float wx = ax * halfWidth, wy = ay * halfWidth, lx = -ay * halfLength, ly = ax * halfLength;
    const auto corner = [&](float sx, float sy, uint16_t u, uint16_t vv) {
      return DRAW_Vertex1{u, vv, p.colour, int16_t(int32_t(c.sx + sx)), int16_t(int32_t(c.sy + sy)), z, 0};
    };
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
  const uint32_t first = uint32_t(*x) & 7;
  *x = FX_ParkMillerStep(*x);
  p.corners = first | (uint32_t(*x) & 7) << 4;
  p.age = 0.0f;
  p.position = {centre.x + dir.x * radius, centre.y + dir.y * radius, centre.z + dir.z * radius};
  p.velocity = {dir.x * speed, dir.y * speed, dir.z * speed};
  p.colour = d.colour;
  const float light = std::clamp((d.baseLight - Dot(dir, d.lightDirection) * d.lightWeight) * k, 0.0f, 1.0f);
  p.light = light * kAlphaScale;
  p.lightRange = d.secondBrightness * kAlphaScale * k - p.light;
  p.motion = motion;
}

}  // namespace

// Glow pairs start at age 0 wherever in the frame they are born.
void FX_EmitFromBlock(int32_t classId, const FX_GlowPairSource* source, int32_t count, float, float) {
  if (classId < 0 || count <= 0) return;
  float x = float(std::rand());
  Place<FX_GlowPairParticle>(classId, count, [&](FX_GlowPairParticle& p) {
    const float radius = source->minRadius + (source->maxRadius - source->minRadius) * Unit(x);
    FillPair(p, &x, source->position, radius, *source->params, source->motion);
  });
}

void FX_EmitGlowPairsAlong(int32_t classId, const FX_GlowPairSegment* source, int32_t count, float offset,
                           float step) {
  if (classId < 0 || count <= 0) return;
  float x = float(std::rand());
  const VEC3 a = source->start, b = source->end;
  Place<FX_GlowPairParticle>(classId, count, [&](FX_GlowPairParticle& p) {
    const float radius = source->minRadius + (source->maxRadius - source->minRadius) * Unit(x);
    const VEC3 at = {a.x + (b.x - a.x) * offset, a.y + (b.y - a.y) * offset, a.z + (b.z - a.z) * offset};
    FillPair(p, &x, at, radius, *source->params, source->motion);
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
      ++i;
      p.age = fading ? R : p.age + 1.0f;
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
