// The laser beam's sprite layers: preparation, emission and the draw callback.
#include "EFFECTS/LaserBeamFx.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "EFFECTS/fx_classes.h"
#include "EFFECTS/fx_common.h"
#include "ENGINE/draw.h"
#include "SHARED/matrix.h"

namespace {

// Feeds a beam's sprites into the particle system and draws them. Random ranges are first reduced
// to factors, so that one multiply-add turns a raw random value into a property.
// LaserBeamFx_Update then works out how many sprites a layer owes this frame and has
// LaserBeamFx_Emit store them by end point, way back and remaining life. LaserBeamFx_Draw, handed
// to the particle system as a callback, also ages sprites and removes dead ones. Classes must be
// registered before emitters are initialised, because an emitter takes its layer's class handle at
// that moment.
constexpr float kRaw = 0x1p-31f;  // a raw random value to a fraction
constexpr uint32_t kSpriteBits = 4;  // sprites, vertex format 1

// The 11-bit texture field is cleared before it is filled, so a key that already holds a texture
// can be passed again without the two numbers mixing.
uint32_t WithTexture(uint32_t key, uint32_t slot) {
  return (key & ~(0x7FFu << DRAW_KEY_TEXTURE_SHIFT)) | FX_LevelTexture(int32_t(slot)) << DRAW_KEY_TEXTURE_SHIFT;
}

float Blend(float weak, float strong, float k) { return weak + (strong - weak) * k; }

// Only the minima, the spread and the derived factors are blended. The maxima stay 0 in the
// result, so callers must work from minimum plus range.
LaserBeamRange Blend(const LaserBeamRange& w, const LaserBeamRange& s, float k) {
  LaserBeamRange r{};
  r.spread = Blend(w.spread, s.spread, k);
  r.spreadFactor = Blend(w.spreadFactor, s.spreadFactor, k);
  r.sizeMin = Blend(w.sizeMin, s.sizeMin, k);
  r.sizeRange = Blend(w.sizeRange, s.sizeRange, k);
  r.lifeMin = Blend(w.lifeMin, s.lifeMin, k);
  r.lifeRange = Blend(w.lifeRange, s.lifeRange, k);
  r.speedMin = Blend(w.speedMin, s.speedMin, k);
  r.speedRange = Blend(w.speedRange, s.speedRange, k);
  return r;
}

// Scales the three low bytes and keeps the top one. With b = 0.9, 0xFF333333 gives 51 x 0.9 =
// 45.9, cut to 45, hence 0xFF2D2D2D.
uint32_t Brighten(uint32_t colour, float b) {
  uint32_t out = colour & 0xFF000000u;
  for (int shift = 0; shift < 24; shift += 8) {
    const float c = float((colour >> shift) & 0xFFu) * b;
    out |= uint32_t(std::clamp(c, 0.0f, 255.0f)) << shift;
  }
  return out;
}

}  // namespace

// The four zeros ending each range and the 0 after the colour are derived fields that
// LaserBeamFx_Init fills in a desc's own copy. The -1 is the class handle until
// LaserBeamFx_RegisterClasses sets it.
const LaserBeamLayer LaserBeamFx_VeruvEvizezLayers[2] = {
    {135, 0xBFFF5101u, 0.75000006f, 3.0000002f, {0.01f, 0.075f, 0.1f, 4, 5, 0.04f, 0.050000004f, 0, 0, 0, 0},
     {0.05f, 0.2f, 0.3f, 5, 6, 0.40000004f, 0.60000002f, 0, 0, 0, 0}, 0.8f, 0.9f, 0x66FFFFFFu, 0, -1},
    {136, 0xBFFF5081u, 1.0f, 1.5000001f, {0.02f, 0.2f, 0.25f, 6, 8, 0.050000004f, 0.075000003f, 0, 0, 0, 0},
     {0.15f, 0.5f, 0.7f, 7, 9, 0.5f, 0.70000005f, 0, 0, 0, 0}, 0.9f, 1.0f, 0xFF333333u, 0, -1},
};

int32_t LaserBeamFx_RegisterClass(uint32_t key) {
  ParticleClassDesc d{};
  PAR_InitClassDesc(&d, (key & ~0x3Fu) | kSpriteBits, LaserBeamFx_Draw, sizeof(LaserBeamSprite), 0, -1, nullptr);
  const int32_t found = PAR_LookupClass(&d);
  return found >= 0 ? found : PAR_FindOrCreateClass(&d);
}

void LaserBeamFx_RegisterClasses(LaserBeamDesc* desc) {
  for (LaserBeamLayer& l : desc->layers) {
    l.key = WithTexture(l.key, l.slot);
    l.classHandle = LaserBeamFx_RegisterClass(l.key);
  }
}

// For a spread of 0.01, a raw value of 0 gives +0.01 and one near 2^31 gives almost -0.01, so a
// single value covers both signs. Changing a minimum, maximum or spread later has no proper effect
// until this runs again.
void LaserBeamFx_InitRange(LaserBeamRange* r) {
  r->spreadFactor = -2.0f * r->spread * kRaw;
  r->sizeRange = (r->sizeMax - r->sizeMin) * kRaw;
  r->lifeRange = (r->lifeMax - r->lifeMin) * kRaw;
  r->speedRange = (r->speedMax - r->speedMin) * kRaw;
}

void LaserBeamFx_InitLayer(LaserBeamLayer* layer) {
  LaserBeamFx_InitRange(&layer->weak);
  LaserBeamFx_InitRange(&layer->strong);
  layer->brightnessRange = (layer->brightnessMax - layer->brightnessMin) * kRaw;
}

// Must come before LaserBeamFx_Setup and LaserBeamFx_Update, which only read the trail rows, and
// before emission, which needs the derived factors.
void LaserBeamFx_Init(LaserBeamDesc* desc) {
  desc->trailKey = WithTexture(desc->trailKey, desc->trailSlot);
  FX_TrailSinCos(&desc->trail, 2);
  for (LaserBeamLayer& l : desc->layers) LaserBeamFx_InitLayer(&l);
}

void LaserBeamFx_InitEmitter(LaserBeamEmitter* emitter, const LaserBeamLayer* layer, const MATRIX34* frame) {
  PAR_InitEmitter(&emitter->emitter, layer->classHandle, PAR_KIND_CHUNK);
  emitter->frame = frame;
}

void LaserBeamFx_InitEmitters(LaserBeamEmitter emitters[2], const LaserBeamDesc* desc, const MATRIX34* frame) {
  for (int i = 0; i < 2; ++i) LaserBeamFx_InitEmitter(&emitters[i], &desc->layers[i], frame);
}

void LaserBeamFx_ReleaseEmitter(LaserBeamEmitter* emitter) { PAR_ReleaseEmitter(&emitter->emitter); }

void LaserBeamFx_ReleaseEmitters(LaserBeamEmitter emitters[2]) {
  for (int i = 0; i < 2; ++i) LaserBeamFx_ReleaseEmitter(&emitters[i]);
}

void LaserBeamFx_Setup(LaserBeamTrail* trail, const LaserBeamDesc* desc) {
  FX_TrailSetup(&trail->phases, &desc->trail, 2);
  // A random starting fraction, so the two layers do not release their first sprites in step.
  for (float& k : trail->carry) k = float(std::rand()) * 4.6566123e-10f;
}

void LaserBeamFx_Update(LaserBeamTrail* trail, const LaserBeamDesc* desc, LaserBeamEmitter emitters[2],
                        float intensity) {
  FX_TrailRotate(&trail->phases, &desc->trail, 2);
  // Every sprite starts at the muzzle and flies along the frame's forward axis.
  const LaserBeamSegment segment{{0, 0, 0}, {0, 0, 1}, {0, 0, 0}, {0, 0, 1}};
  for (int i = 0; i < 2; ++i) {
    const LaserBeamLayer& layer = desc->layers[i];
    float& k = trail->carry[i];
    const float rate = Blend(layer.rate0, layer.rate1, intensity);
    const float a = rate != 0.0f ? 1.0f / rate : 0.0f;
    // Whole sprites are released and the fraction is carried over. With k = 0.5 and a rate of 3, n
    // is 3, born at 0.167, 0.5 and 0.833 of the frame, and 0.5 is carried on. At a rate of 0, a is
    // 0 instead of a division by zero, and a carry below 1 releases nothing.
    const int32_t n = int32_t(std::floor(k + rate));
    if (n <= 0) {
      k += rate;
      continue;
    }
    LaserBeamFx_Emit(&emitters[i], &layer, &segment, n, (1.0f - k) * a, a, intensity);
    // Changed only after the emission, because the first birth time depends on the old carry.
    k = k + rate - float(n);
  }
}

void* LaserBeamFx_ReserveVertices(uint32_t points) { return FX_ReserveBeamQuads(points, 2); }

void LaserBeamFx_CommitVertices(const LaserBeamDesc* desc, uint32_t points) {
  FX_CommitBeamQuads(points, 2, desc->trailKey);
}

void LaserBeamFx_Emit(LaserBeamEmitter* emitter, const LaserBeamLayer* layer, const LaserBeamSegment* seg,
                      int32_t n, float t0, float dt, float intensity) {
  const LaserBeamRange r = Blend(layer->weak, layer->strong, intensity);
  const VEC3 along = V3Sub(seg->end, seg->start);
  float x0 = float(std::rand());
  int32_t placed = 0;
  while (placed < n) {
    int32_t got = 0;
    auto* run = static_cast<LaserBeamSprite*>(PAR_SpawnFromEmitter(&got, &emitter->emitter, n - placed));
    // A spawn may yield fewer sprites than asked, so the loop asks again for the rest. When it
    // yields none, the remainder is dropped and not owed to the next frame.
    if (!run || got <= 0) return;
    for (int32_t j = 0; j < got; ++j, ++placed) {
      float x[7];
      x[0] = x0;
      for (int v = 1; v < 7; ++v) x[v] = FX_ParkMillerStep(x[v - 1]);
      x0 = x[6];
      const float t = t0 + float(placed) * dt;
      const VEC3 offset{r.spread + r.spreadFactor * x[0], r.spread + r.spreadFactor * x[1],
                        r.spread + r.spreadFactor * x[2]};
      VEC3 d = V3MulAdd(seg->startDirection, V3Sub(seg->endDirection, seg->startDirection), t);
      // Opposed directions can cancel out midway; a vector that short is left as it is, since
      // normalising it would divide by nearly zero.
      if (V3LenSq(d) > 0x1p-22f) d = V3Normalized(d);
      const float size = r.sizeMin + r.sizeRange * x[3];
      const float life = r.lifeMin + r.lifeRange * x[4];
      const float speed = r.speedMin + r.speedRange * x[5];
      const VEC3 travel = V3Scale(V3MulAdd(along, d, speed), life);
      const float rate = 1.0f / life;
      const float b = layer->brightnessMin + layer->brightnessRange * x[6];
      LaserBeamSprite& s = run[j];
      // The end point is stored, and motion leads back to the start, so base + motion x life gives
      // the place at any moment without a separate position to update.
      s.base = V3Add(V3MulAdd(V3Add(seg->start, offset), along, t), travel);
      s.motion = V3Scale(travel, -1.0f);
      s.rate = rate;
      // Takes off the part of the birth frame still to run. A sprite living 4 frames and born at t
      // = 0.5 starts at 1 - 0.25 x 0.5 = 0.875.
      s.life = 1.0f - rate * (1.0f - t);
      s.colour = Brighten(layer->colour, b);
      s.size = size;
    }
  }
}

// Returns the number of vertices written, two a sprite. On the early return nothing ages, and
// drawing the same emitter twice in a frame would age its sprites twice.
uint32_t LaserBeamFx_Draw(void* out, uint32_t capacity, PAR_Emitter* emitter, const PAR_ClassInfo* info) {
  if (!out || !info || !info->view) return 0;
  // Only a layer emitter knows its frame; sprites in the class's own emitter are drawn in the world.
  const ParticleClass* cls = PAR_GetClass(emitter->classIndex);
  const MATRIX34* frame = cls && emitter != &cls->emitter ? reinterpret_cast<LaserBeamEmitter*>(emitter)->frame
                                                          : nullptr;
  DRAW_View view = *info->view;
  if (frame) MTX34_MulFullMtx(&view.screen, frame, &info->view->screen);
  auto* v = static_cast<DRAW_Vertex1*>(out);
  uint32_t written = 0;
  const PAR_Block* head = reinterpret_cast<const PAR_Block*>(emitter);
  for (PAR_Block* b = emitter->oldest; b != head; b = b->next) {
    // This shortens the block itself, so sprites beyond the vertex room are removed for good, not
    // just skipped for one frame.
    b->count = uint16_t(std::min<uint32_t>(b->count, (capacity - written) / 2));
    auto* data = static_cast<LaserBeamSprite*>(b->data);
    uint32_t i = b->first, end = uint32_t(b->first) + b->count;
    while (i < end) {
      LaserBeamSprite& s = data[i];
      if (s.life < 0.0f) {
        if (i == b->first) {
          ++b->first;
          ++i;
        } else {
          // The last sprite fills the gap and i stays put, so the moved sprite is examined next.
          // Order within a block is therefore not kept.
          s = data[--end];
        }
        continue;
      }
      const float l = s.life;
      s.life -= s.rate;
      // Ageing and stepping on come before the visibility tests, whose continue would otherwise
      // return to the same sprite forever.
      ++i;
      const VEC3 point = V3MulAdd(s.base, s.motion, l);
      DRAW_Projection p;
      if (!DRAW_ProjectPoint(&view, &point, &p)) continue;
      // The factor equals 1 - (1.25 l - 1)^2: 0.9375 at birth, 1 at l = 0.8, and 0 at the end, so
      // sprites shrink away instead of popping out.
      const float half = s.size * p.inv * (2.5f * l - 1.5625f * l * l);
      const float hx = half * view.scaleX, hy = half * view.scaleY;
      if (std::fabs(p.px) - hx > view.halfWidth || std::fabs(p.py) - hy > view.halfHeight) continue;
      const int16_t z = int16_t(DRAW_ClampDepth(p.depth, 0));
      v[written] = {0, 0, s.colour, int16_t(int32_t(p.sx - hx)), int16_t(int32_t(p.sy - hy)), z, 0};
      v[written + 1] = {info->textureWidth, info->textureHeight, s.colour, int16_t(int32_t(p.sx + hx)),
                        int16_t(int32_t(p.sy + hy)), z, 0};
      written += 2;
    }
    b->count = uint16_t(end - b->first);
  }
  return written;
}
