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
