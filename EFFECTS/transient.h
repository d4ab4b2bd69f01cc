// Transient particle classes: one-off particles spawned by naming their look (kind, blend,
// texture slot) and their motion. Each spawn finds or creates the matching reusable class and
// spawns one particle of it; the class's draw callback animates and draws its particles once a
// frame. Four families: rotated camera-facing quads, screen sprites (that may sit in front of the
// camera or follow a point), flat quads oriented by a normal, and ground splash quads.
#pragma once
#include <cstdint>

#include "ENGINE/par.h"
#include "SHARED/maths.h"

struct FxParticle {
  VEC3 position;
  VEC3 velocity;  // per frame
  int16_t depthBias;
  int8_t alphaStep;    // per frame
  uint8_t startDelay;  // frames; 1 = now
  int16_t framesLeft;
  int16_t fadeFrames;
  uint32_t colour;  // ABGR
  float size;
  float rotSin, rotCos;
  float spinSin, spinCos;
  float sizeStep;
  float gravity;
  float damping;
};
static_assert(sizeof(FxParticle) == 68);

struct FxGlowParticle {
  uint32_t unused;  // where an effect-list sprite keeps its callback
  uint8_t hidden;
  uint8_t spare;
  int16_t depthBias;
  uint32_t colour;
  VEC3 position;
  float size;
  float rotSin, rotCos;
  float lifeLeft, life;  // seconds
  float shrink;          // per frame
  uint32_t startAlpha, endAlpha;
  float t, step;
  const VEC3* follow;
  uint32_t inFrontOfCamera;
  uint8_t pad[108 - 72];
};
static_assert(sizeof(FxGlowParticle) == 108);

struct FxFlatParticle {
  VEC3 position;
  VEC3 normal;
  VEC3 reference;
  uint32_t colour;
  float size;
  float rotSin, rotCos;
  float life;  // seconds
  float fadeT, fadeStep;
  float fadeStart;  // seconds
  float age;        // seconds
  uint8_t startAlpha;
  uint8_t pad[3];
};
static_assert(sizeof(FxFlatParticle) == 76);

struct FxSplashQuad {
  VEC3 position;  // raised by 0.01 off the surface
  VEC3 normal;
  uint32_t colour;
  float size;
  float rotSin, rotCos;
  float sizeStep, alphaStep;  // per frame
  uint32_t framesLeft;
  uint32_t fadeFrames;
  uint32_t growLimit;  // frames left below which growth stops
};
static_assert(sizeof(FxSplashQuad) == 60);

struct FX_SplashQuadDesc {
  uint32_t kind;
  float startSize[2], endSize[2];
  uint32_t life[2];  // frames
  uint32_t grow[2];  // frames
  float fadeFraction;
  uint32_t colour;
  uint32_t blend;
  uint32_t textureSlot;
};
static_assert(sizeof(FX_SplashQuadDesc) == 52);

// The key of a transient class: layer 9 for kind 4, else 23 - k (19 - k near), k the kind clamped
// to 0..3; the blend (and depth writes when it is 0); the slot's texture; draw flags 0x7000; and
// the family's primitive kind and vertex format in the low bits.
uint32_t FX_TransientKey(int32_t kind, int32_t blend, int32_t textureSlot, bool nearLayers, uint32_t lowBits);

// A null velocity counts as still.
void FX_SpawnParticle(int32_t kind, const VEC3* position, const VEC3* velocity, uint32_t colour, int32_t blend,
                      int32_t textureSlot, int32_t spare, uint8_t nearLayers, int16_t depthBias, float size,
                      float gravity, float lifeFrames, float fadeFrames, float spin, float sizeStep, float damping,
                      float startDelay);

// FX_GLOW_NO_CLASS when no class can be had, null when no particle can be had. Without a position
// the particle sits 2 units in front of the camera each frame; with follow, at that point.
FxGlowParticle* const FX_GLOW_NO_CLASS = reinterpret_cast<FxGlowParticle*>(intptr_t(-1));
FxGlowParticle* FX_SpawnGlowParticle(int32_t kind, const VEC3* position, uint32_t colour, uint32_t endAlpha,
                                     int32_t textureSlot, const VEC3* follow, float size, float shrink, float life);

// A null reference counts as the z axis.
FxFlatParticle* FX_SpawnParticleB(int32_t kind, const VEC3* position, const VEC3* normal, uint32_t colour,
                                  int32_t textureSlot, const VEC3* reference, int32_t blend, uint8_t nearLayers,
                                  float size, float life, float fadeStart, float angle);

void FX_SpawnSplashQuads(const VEC3* position, const VEC3* normal, const FX_SplashQuadDesc* desc);
// Nothing on a surface whose normal's y is below 0.1: only floors take splashes.
FxSplashQuad* FX_SpawnSplashQuad(int32_t kind, const VEC3* position, const VEC3* normal, uint32_t lifeFrames,
                                 uint32_t growFrames, uint32_t fadeFrames, uint32_t colour, int32_t blend,
                                 float startSize, float endSize, int32_t textureSlot);

uint32_t FX_DrawParticles(void* out, uint32_t capacity, PAR_Emitter* emitter, const PAR_ClassInfo* info);
uint32_t FX_DrawGlowParticles(void* out, uint32_t capacity, PAR_Emitter* emitter, const PAR_ClassInfo* info);
uint32_t FX_DrawFlatParticles(void* out, uint32_t capacity, PAR_Emitter* emitter, const PAR_ClassInfo* info);
uint32_t FX_DrawSplashQuads(void* out, uint32_t capacity, PAR_Emitter* emitter, const PAR_ClassInfo* info);

// Six strip vertices (format 6) of a flat quad at the position, in the plane of the normal,
// turned by the rotation about it; a1 = reference x normal and a2 = normal x a1 span it.
void FX_WriteFlatQuad(void* out, const VEC3& position, const VEC3& normal, const VEC3& reference, float size,
                      float sine, float cosine, uint32_t colour);
