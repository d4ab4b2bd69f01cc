// Transient particle classes: the four families' spawners and draw callbacks.
#include "EFFECTS/transient.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "EFFECTS/fx_common.h"
#include "ENGINE/draw.h"
#include "ENGINE/fx_primitives.h"

namespace {

// Spawns short-lived particles and draws them in four families: rotated screen quads, screen
// sprites, flat world-space quads and splash quads. A spawner builds a draw key, finds the
// particle class for it and fills one zeroed particle. The draw callbacks also do the stepping: a
// call ages the particles by one frame, removes the dead and returns the number of vertices
// written, so a second call in the same frame would age them twice. When vertex room runs short,
// rotated quads are dropped for good, while the other families go on ageing undrawn.
constexpr uint32_t kDrawFlags = 0x1Cu << 10;
constexpr uint32_t kLowParticle = 1 | 1 << 2;  // strips, format 1
constexpr uint32_t kLowGlow = 0 | 1 << 2;      // sprites, format 1
constexpr uint32_t kLowFlat = 1 | 6 << 2;      // strips, format 6

// Zeroing lets the spawners leave fields such as age, fadeT and hidden unset, and needs P to be
// plain data. classOut is written before the early returns, so a caller can tell a missing class
// from a failed spawn.
template <class P>
P* SpawnOne(uint32_t key, PAR_DrawCallback draw, int32_t* classOut = nullptr) {
  ParticleClassDesc desc{};
  PAR_InitClassDesc(&desc, key, draw, sizeof(P), PAR_REUSABLE, -1, nullptr);
  const int32_t cls = PAR_FindClass(&desc);
  if (classOut) *classOut = cls;
  if (cls < 0) return nullptr;
  int32_t n = 0;
  auto* p = static_cast<P*>(PAR_Spawn(&n, cls, 1));
  if (n < 1 || !p) return nullptr;
  std::memset(static_cast<void*>(p), 0, sizeof(P));
  return p;
}

// Runs step on every live particle of the emitter, the block's last particle taking the place of
// one that dies (and being handled next). cut(count) gives how many of a block's particles may
// stay before they are handled; the rest are dropped.
template <class P, class Cut, class Step>
void ForEach(PAR_Emitter* emitter, Cut cut, Step step) {
  const PAR_Block* head = reinterpret_cast<const PAR_Block*>(emitter);
  for (PAR_Block* b = emitter->oldest; b != head; b = b->next) {
    // The particles cut off are those at the block's end. cut mustn't return more than it is
    // given, or the loop would run past the live particles.
    b->count = uint16_t(cut(uint32_t(b->count)));
    auto* data = static_cast<P*>(b->data);
    uint32_t i = b->first, end = uint32_t(b->first) + b->count;
    while (i < end) {
      if (step(data[i])) {
        ++i;
        continue;
      }
      --end;
      // i stays put so that the particle moved in is stepped too. With three particles and the
      // first dying, the third moves to the front, end falls by one and the same index is handled
      // again; order isn't kept.
      if (i != end) data[i] = data[end];
    }
    b->count = uint16_t(end - b->first);
  }
}

int16_t ClampS16(float v, float lo, float hi) { return int16_t(std::clamp(v, lo, hi)); }

void Rotation(float* sine, float* cosine) {
  const float a = FX_RandAngle();
  *sine = std::sin(a);
  *cosine = std::cos(a);
}

}  // namespace

uint32_t FX_TransientKey(int32_t kind, int32_t blend, int32_t textureSlot, bool nearLayers, uint32_t lowBits) {
  // Depth is written with blend 0 alone. The blend is masked to four bits so that a larger value
  // can't spill into other fields of the key.
  return FX_PrimitiveLayer(kind, nearLayers) << DRAW_KEY_LAYER_SHIFT | FX_LevelTexture(textureSlot)
                                                                            << DRAW_KEY_TEXTURE_SHIFT |
         (blend == 0 ? uint32_t(DRAW_KEY_DEPTH_WRITE) : 0u) | (uint32_t(blend) & 0xFu) << DRAW_KEY_BLEND_SHIFT |
         kDrawFlags | lowBits;
}

// ---- Rotated camera-facing quads -----------------------------------------------------------------

void FX_SpawnParticle(int32_t kind, const VEC3* position, const VEC3* velocity, uint32_t colour, int32_t blend,
                      int32_t textureSlot, int32_t, uint8_t nearLayers, int16_t depthBias, float size, float gravity,
                      float lifeFrames, float fadeFrames, float spin, float sizeStep, float damping,
                      float startDelay) {
  const uint32_t key = FX_TransientKey(kind, blend, textureSlot, nearLayers != 0, kLowParticle);
  FxParticle* p = SpawnOne<FxParticle>(key, FX_DrawParticles);
  if (!p) return;
  p->position = position ? *position : VEC3{};
  p->velocity = velocity ? *velocity : VEC3{};
  p->colour = colour;
  p->size = size;
  p->depthBias = depthBias;
  p->framesLeft = ClampS16(std::ceil(lifeFrames), -32768.0f, 32767.0f);
  p->fadeFrames = ClampS16(std::ceil(fadeFrames), -32768.0f, 32767.0f);
  // Rounded up so that the fade ends in time: alpha 128 over 30 frames gives 5 and is at 0 after
  // 26. With fadeFrames 0 no fade runs, and the branch spares a division by 0.
  const float step = fadeFrames != 0.0f ? std::ceil(float(FX_Alpha(colour)) / fadeFrames) : 127.0f;
  p->alphaStep = int8_t(std::clamp(step, -128.0f, 127.0f));
  // 1 means no wait, because the draw callback holds a particle back while the value is above 1: a
  // delay of 5 skips four calls and steps in the fifth.
  p->startDelay = uint8_t(std::clamp(std::ceil(startDelay), 1.0f, 255.0f));
  Rotation(&p->rotSin, &p->rotCos);
  p->spinSin = std::sin(spin);
  p->spinCos = std::cos(spin);
  p->sizeStep = sizeStep;
  p->gravity = gravity;
  p->damping = damping;
}

uint32_t FX_DrawParticles(void* out, uint32_t capacity, PAR_Emitter* emitter, const PAR_ClassInfo* info) {
  if (!out || !info || !info->view) return 0;
  auto* v = static_cast<DRAW_Vertex1*>(out);
  uint32_t written = 0;
  // A quad takes 6 vertices. With room for 60, a block keeps at most 10 particles, counting those
  // still delayed or off screen.
  ForEach<FxParticle>(
      emitter, [&](uint32_t n) { return std::min(n, (capacity - written) / 6); },
      [&](FxParticle& p) {
        if (p.startDelay > 1) {
          --p.startDelay;
          return true;
        }
        // Tests the old count, so a life of 3 is stepped in two calls and dies in the third, and a
        // life of 1 is never drawn.
        if (p.framesLeft-- <= 1) return false;
        if (p.framesLeft < p.fadeFrames) {
          const int32_t a = std::max(0, int32_t(FX_Alpha(p.colour)) - p.alphaStep);
          p.colour = FX_WithAlpha(p.colour, uint32_t(std::min(a, 255)));
        }
        p.position = V3Add(p.position, p.velocity);
        p.velocity.x *= p.damping;
        p.velocity.z *= p.damping;
        p.velocity.y -= p.gravity;
        if (p.velocity.y > 0.0f) p.velocity.y *= p.damping;
        p.size += p.sizeStep;
        FX_Turn(&p.rotSin, &p.rotCos, p.spinSin, p.spinCos);
        if (capacity - written >= 6 &&
            FX_WriteScreenQuad(v + written, info->view, p.position, p.size, p.rotSin, p.rotCos, p.depthBias,
                               p.colour, info->textureWidth, info->textureHeight))
          written += 6;
        return true;
      });
  return written;
}

// ---- Screen sprites --------------------------------------------------------------------------------

FxGlowParticle* FX_SpawnGlowParticle(int32_t kind, const VEC3* position, uint32_t colour, uint32_t endAlpha,
                                     int32_t textureSlot, const VEC3* follow, float size, float shrink, float life) {
  // The blend is fixed at 3 (and never writes depth); the near layers always.
  uint32_t key = FX_TransientKey(kind, 3, textureSlot, true, kLowGlow);
  int32_t cls = -1;
  FxGlowParticle* p = SpawnOne<FxGlowParticle>(key, FX_DrawGlowParticles, &cls);
  // Failure has two results: FX_GLOW_NO_CLASS without a class and null without a particle. A
  // caller must rule out both before it writes through the pointer.
  if (cls < 0) return FX_GLOW_NO_CLASS;
  if (!p) return nullptr;
  p->rotCos = 1.0f;
  p->colour = colour;
  p->size = size;
  p->shrink = shrink;
  p->inFrontOfCamera = position ? 0 : 1;
  if (position) p->position = *position;
  // Kept by pointer and read each frame, so the target must outlive the particle. A particle
  // spawned without a position sits in front of the camera and ignores it.
  p->follow = follow;
  p->lifeLeft = p->life = life;
  p->startAlpha = FX_Alpha(colour);
  p->endAlpha = endAlpha & 0xFFu;
  p->t = 0.0f;
  p->step = life > 0.0f ? FX_FRAME / life : 1.0f;
  return p;
}

uint32_t FX_DrawGlowParticles(void* out, uint32_t capacity, PAR_Emitter* emitter, const PAR_ClassInfo* info) {
  if (!out || !info || !info->view) return 0;
  auto* v = static_cast<DRAW_Vertex1*>(out);
  uint32_t written = 0;
  const MATRIX4* cam = CAM_GetViewCamera();
  ForEach<FxGlowParticle>(
      emitter, [](uint32_t n) { return n; },
      [&](FxGlowParticle& p) {
        p.lifeLeft -= FX_FRAME;
        if (p.lifeLeft <= 0.0f) return false;
        if (p.inFrontOfCamera) {
          // Two units from the camera's position along its third axis; without a camera, the same
          // spot for one at the origin looking along +z.
          p.position = cam ? VEC3{cam->m[12] + 2.0f * cam->m[8], cam->m[13] + 2.0f * cam->m[9],
                                  cam->m[14] + 2.0f * cam->m[10]}
                           : VEC3{0.0f, 0.0f, 2.0f};
        } else if (p.follow) {
          p.position = *p.follow;
        }
        p.size = std::max(0.0f, p.size - p.shrink);
        // Signed, so alpha can fall as well as rise: 200 to 0 at t = 0.25 gives 150. t moves on
        // afterwards, so the first frame shows startAlpha.
        const int32_t a = int32_t(p.startAlpha) + int32_t((float(p.endAlpha) - float(p.startAlpha)) * p.t);
        p.colour = FX_WithAlpha(p.colour, uint32_t(std::clamp(a, 0, 255)));
        p.t += p.step;
        if (p.hidden || capacity - written < 2) return true;
        DRAW_Projection pr;
        if (!DRAW_ProjectPoint(info->view, &p.position, &pr)) return true;
        const float hx = 0.5f * p.size * pr.inv * info->view->scaleX, hy = 0.5f * p.size * pr.inv * info->view->scaleY;
        // Skipped when the whole sprite lies beyond an edge of the view; one that straddles the
        // edge is still written.
        if (std::fabs(pr.px) - hx > info->view->halfWidth || std::fabs(pr.py) - hy > info->view->halfHeight)
          return true;
        const int16_t z = int16_t(DRAW_ClampDepth(pr.depth, p.depthBias));
        v[written] = {0, 0, p.colour, int16_t(int32_t(pr.sx - hx)), int16_t(int32_t(pr.sy - hy)), z, 0};
        v[written + 1] = {info->textureWidth, info->textureHeight, p.colour, int16_t(int32_t(pr.sx + hx)),
                          int16_t(int32_t(pr.sy + hy)), z, 0};
        written += 2;
        return true;
      });
  return written;
}

// ---- Flat quads ------------------------------------------------------------------------------------

void FX_WriteFlatQuad(void* out, const VEC3& P, const VEC3& n, const VEC3& r, float s, float sine, float cosine,
                      uint32_t colour) {
  // For a unit n, a2 is r laid into the plane of n. An r parallel to n makes both axes zero and
  // the quad collapses to P; an r that leans towards n makes it smaller.
  const VEC3 a1 = V3Cross(r, n), a2 = V3Cross(n, a1);
  // With s = 1, sine 0 and cosine 1, v is 1 and w is -1, so c0 is P - a1 + a2 and c3, opposite it,
  // is P + a1 - a2: a square of side 2s when the axes have unit length.
  const float v = s * (cosine + sine), w = s * (sine - cosine);
  const VEC3 c0 = V3Sub(V3Sub(P, V3Scale(a1, v)), V3Scale(a2, w));
  const VEC3 c1 = V3Sub(V3Add(P, V3Scale(a1, w)), V3Scale(a2, v));
  const VEC3 c2 = V3Add(V3Sub(P, V3Scale(a1, w)), V3Scale(a2, v));
  const VEC3 c3 = V3Add(V3Add(P, V3Scale(a1, v)), V3Scale(a2, w));
  auto* q = static_cast<DRAW_Vertex6*>(out);
  auto vertex = [&](const VEC3& c, uint16_t u, uint16_t vv) { return DRAW_Vertex6{u, vv, colour, c.x, c.y, c.z}; };
  // The doubled first and last vertices make triangles without area, which part this quad from its
  // neighbours in the same strip.
  q[0] = q[1] = vertex(c0, 0, 0);
  q[2] = vertex(c1, 0, 0x8000);
  q[3] = vertex(c2, 0x8000, 0);
  q[4] = q[5] = vertex(c3, 0x8000, 0x8000);
}

FxFlatParticle* FX_SpawnParticleB(int32_t kind, const VEC3* position, const VEC3* normal, uint32_t colour,
                                  int32_t textureSlot, const VEC3* reference, int32_t blend, uint8_t nearLayers,
                                  float size, float life, float fadeStart, float angle) {
  const uint32_t key = FX_TransientKey(kind, blend, textureSlot, nearLayers != 0, kLowFlat);
  FxFlatParticle* p = SpawnOne<FxFlatParticle>(key, FX_DrawFlatParticles);
  if (!p) return nullptr;
  p->position = position ? *position : VEC3{};
  p->normal = normal ? *normal : VEC3{0.0f, 1.0f, 0.0f};
  p->reference = reference ? *reference : VEC3{0.0f, 0.0f, 1.0f};
  p->colour = colour;
  p->size = size;
  const float wrapped = angle - FX_TWO_PI * std::nearbyint(angle / FX_TWO_PI);
  p->rotSin = std::sin(wrapped);
  p->rotCos = std::cos(wrapped);
  p->life = life;
  p->fadeStart = fadeStart;
  p->fadeStep = life > fadeStart ? FX_FRAME / (life - fadeStart) : 1.0f;
  p->startAlpha = uint8_t(FX_Alpha(colour));
  return p;
}

uint32_t FX_DrawFlatParticles(void* out, uint32_t capacity, PAR_Emitter* emitter, const PAR_ClassInfo*) {
  if (!out) return 0;
  auto* v = static_cast<DRAW_Vertex6*>(out);
  uint32_t written = 0;
  ForEach<FxFlatParticle>(
      emitter, [](uint32_t n) { return n; },
      [&](FxFlatParticle& p) {
        p.age += FX_FRAME;
        if (p.age >= p.life) return false;
        if (p.age >= p.fadeStart) p.fadeT = std::min(1.0f, p.fadeT + p.fadeStep);
        // Taken from startAlpha and not from the last colour, so rounding doesn't build up: 200 at
        // fadeT 0.5 gives 100.
        const uint32_t a = uint32_t(p.startAlpha) - uint32_t(float(p.startAlpha) * p.fadeT);
        p.colour = FX_WithAlpha(p.colour, a);
        if (capacity - written > 5) {
          FX_WriteFlatQuad(v + written, p.position, p.normal, p.reference, p.size, p.rotSin, p.rotCos, p.colour);
          written += 6;
        }
        return true;
      });
  return written;
}

// ---- Splash quads ----------------------------------------------------------------------------------

void FX_SpawnSplashQuads(const VEC3* position, const VEC3* normal, const FX_SplashQuadDesc* d) {
  if (!d) return;
  const int32_t life = FX_RandWhole(int32_t(d->life[0]), int32_t(d->life[1]));
  const int32_t grow = FX_RandWhole(int32_t(d->grow[0]), int32_t(d->grow[1]));
  const float start = FX_RandIn(d->startSize[0], d->startSize[1]);
  const float end = FX_RandIn(d->endSize[0], d->endSize[1]);
  const uint32_t fade = uint32_t(std::max(0.0f, d->fadeFraction * float(life)));
  // A negative life or grow count is raised to 0, since as an unsigned number it would become a
  // huge one.
  FX_SpawnSplashQuad(int32_t(d->kind), position, normal, uint32_t(std::max(life, 0)), uint32_t(std::max(grow, 0)),
                     fade, d->colour, int32_t(d->blend), start, end, int32_t(d->textureSlot));
}

FxSplashQuad* FX_SpawnSplashQuad(int32_t kind, const VEC3* position, const VEC3* normal, uint32_t lifeFrames,
                                 uint32_t growFrames, uint32_t fadeFrames, uint32_t colour, int32_t blend,
                                 float startSize, float endSize, int32_t textureSlot) {
  // A surface that is too steep or faces down gets no quad. The limit also keeps the normal from
  // being parallel to the z axis that FX_DrawSplashQuads uses as reference, which would collapse
  // the quad.
  if (!position || !normal || normal->y < 0.1f) return nullptr;
  const uint32_t key = FX_TransientKey(kind, blend, textureSlot, true, kLowFlat);
  FxSplashQuad* p = SpawnOne<FxSplashQuad>(key, FX_DrawSplashQuads);
  if (!p) return nullptr;
  p->position = VEC3{position->x, position->y + 0.01f, position->z};
  p->normal = *normal;
  p->colour = colour;
  p->size = startSize;
  p->sizeStep = growFrames ? (endSize - startSize) / float(growFrames) : 0.0f;
  p->alphaStep = fadeFrames ? float(FX_Alpha(colour)) / float(fadeFrames) : 0.0f;
  p->framesLeft = lifeFrames;
  p->fadeFrames = fadeFrames;
  // The size grows while framesLeft is at or above this: life 30 and grow 10 give 20, so the ten
  // steps from 29 down to 20 end on endSize. A life shorter than the growth gives 0, and the quad
  // grows until it dies.
  p->growLimit = lifeFrames > growFrames ? lifeFrames - growFrames : 0;
  Rotation(&p->rotSin, &p->rotCos);
  return p;
}

uint32_t FX_DrawSplashQuads(void* out, uint32_t capacity, PAR_Emitter* emitter, const PAR_ClassInfo*) {
  if (!out) return 0;
  auto* v = static_cast<DRAW_Vertex6*>(out);
  uint32_t written = 0;
  const VEC3 zAxis{0.0f, 0.0f, 1.0f};
  ForEach<FxSplashQuad>(
      emitter, [](uint32_t n) { return n; },
      [&](FxSplashQuad& p) {
        if (p.framesLeft <= 1) return false;
        --p.framesLeft;
        if (p.framesLeft >= p.growLimit) p.size += p.sizeStep;
        if (p.framesLeft < p.fadeFrames)
          p.colour = FX_WithAlpha(p.colour, uint32_t(std::min(255.0f, float(p.framesLeft) * p.alphaStep)));
        if (capacity - written > 5) {
          FX_WriteFlatQuad(v + written, p.position, p.normal, zAxis, p.size, p.rotSin, p.rotCos, p.colour);
          written += 6;
        }
        return true;
      });
  return written;
}
