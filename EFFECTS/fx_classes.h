// Particle classes of the effects: the flash (one sprite that grows and fades) and the effect
// sprite (a burst sprite whose path follows in closed form from its age), their emitters and draw
// callbacks, and the random step every emitter uses.
#pragma once
#include <cstdint>

#include "ENGINE/par.h"
#include "SHARED/maths.h"

// The floating-point Park-Miller step: each emitter call seeds it with one rand value and draws
// every further random value of the call from it.
float FX_ParkMillerStep(float x);

// A flash: life, sizes and colours given; the rest written by FX_ColourSetup.
struct FX_FlashDesc {
  float life;  // frames
  float startSize, endSize;
  uint32_t startColour, endColour;  // alpha in the top byte
  int32_t depthBias;
  float hold;  // frames at full brightness
  float inverseLife, endSize2, sizeRange;
  float endRed, redRange, endGreen, greenRange, endBlue, blueRange;
  float startAlpha;
  float weightScale;  // 1 / max(1 - hold / life, 0.01)
};
static_assert(sizeof(FX_FlashDesc) == 18 * 4);
struct FX_FlashParticle {
  float time;  // 1 at birth, falling by 1 / life a frame
  VEC3 position;
  const FX_FlashDesc* desc;
};
static_assert(sizeof(FX_FlashParticle) == 20);

void FX_ColourSetup(FX_FlashDesc* d);
int32_t FX_RegisterClassRec20(uint32_t key);
uint32_t FX_DrawFlash(void* out, uint32_t capacity, PAR_Emitter* emitter, const PAR_ClassInfo* info);

// Effect-sprite bursts.
struct FX_BurstDesc2 {
  float minSize, maxSize;
  float minLife, maxLife;  // frames
  float minSpeed, maxSpeed;  // per frame
  float minBrightness, maxBrightness;
  float gravity;  // per frame squared
  uint32_t colour;  // RGB scaled by the brightness, alpha kept
};
static_assert(sizeof(FX_BurstDesc2) == 40);
struct FX_EffectSprite {
  float age, ageStep;  // 1 at birth falling to 0; 1 / life
  VEC3 end;
  VEC3 path;
  uint32_t colour;
  float size;
  float fall;
};
static_assert(sizeof(FX_EffectSprite) == 44);
struct FX_EffectSpriteSource {
  VEC3 centre;
  float minRadius, maxRadius;
  const FX_BurstDesc2* desc;
};

uint32_t FX_RegisterEffectSpriteClass(uint32_t key);
void FX_EmitEffectSprites(uint32_t classId, const FX_EffectSpriteSource* source, int32_t count, float startAge,
                          float ageStep);
uint32_t FX_DrawEffectSprites(void* out, uint32_t capacity, PAR_Emitter* emitter, const PAR_ClassInfo* info);

// Streaks: short glowing lines along the velocity, stretched by the apparent speed.
struct FX_StreakParams {
  float minSize, maxSize;
  float minLife, maxLife;    // frames
  float minSpeed, maxSpeed;  // per frame
  float minBrightness, maxBrightness;
  float gravity;  // per frame squared
  float lengthFactor;
  uint32_t colour;
};
static_assert(sizeof(FX_StreakParams) == 44);
struct FX_StreakParticle {
  float remaining, decrement;  // 1 at birth falling to 0; 1 / life
  VEC3 position, velocity;
  uint32_t colour;
  float width;
  const FX_StreakParams* params;
};
static_assert(sizeof(FX_StreakParticle) == 44);
struct FX_StreakSource {
  VEC3 position;
  float minRadius, maxRadius;
  const FX_StreakParams* params;
};
int32_t FX_RegisterClassRec44(uint32_t key);
// Places count streaks around a point; the first is born offset frames into the frame, the others
// step frames apart.
void FX_EmitA(int32_t classId, const FX_StreakSource* source, int32_t count, float offset, float step);
uint32_t FX_DrawStreaks(void* out, uint32_t capacity, PAR_Emitter* emitter, const PAR_ClassInfo* info);

// Glow pairs: two stacked sprites, drawn with the two blend settings of blend mode 8.
struct FX_GlowPairParams {
  float minSize, maxSize;
  float minLife, maxLife;
  float minSpeed, maxSpeed;
  float secondBrightness;  // 0 to 1
  float baseLight;
  float darkening;  // 0 to 1
  float lightWeight;
  uint32_t colour;  // the first sprite's
  VEC3 lightDirection;
};
static_assert(sizeof(FX_GlowPairParams) == 56);
struct FX_GlowPairMotion {
  float gravity;  // per frame squared, added to the vertical velocity
  float damping;  // velocity factor a frame
  float start1, end1, start2, end2;
  float fadeSpeed;  // of the second sprite
};
static_assert(sizeof(FX_GlowPairMotion) == 28);
struct FX_GlowPairParticle {
  float age;  // frames
  float inverseLife;
  VEC3 position, velocity;
  float size;
  uint32_t colour;
  float light, lightRange;
  uint32_t corners;  // bits 0-3 the first sprite's corner pair, 4-7 the second's
  const FX_GlowPairMotion* motion;
};
static_assert(sizeof(FX_GlowPairParticle) == 56);
struct FX_GlowPairSource {
  VEC3 position;
  float minRadius, maxRadius;
  const FX_GlowPairParams* params;
  const FX_GlowPairMotion* motion;
};
int32_t FX_RegisterClassRec56(uint32_t key);
void FX_EmitFromBlock(int32_t classId, const FX_GlowPairSource* source, int32_t count, float offset, float step);
uint32_t FX_RenderBatchRec56(void* out, uint32_t capacity, PAR_Emitter* emitter, const PAR_ClassInfo* info);

// Fading glow pairs along a segment: the age field holds the remaining fraction.
struct FX_GlowPairSegment {
  VEC3 start, end;
  float minRadius, maxRadius;
  const FX_GlowPairParams* params;
  const FX_GlowPairMotion* motion;
};
int32_t FX_RegisterGlowPairClass(uint32_t key);
// Particle i is born at start + (end - start) x (offset + i x step).
void FX_EmitGlowPairsAlong(int32_t classId, const FX_GlowPairSegment* source, int32_t count, float offset,
                           float step);
uint32_t FX_DrawGlowPairs(void* out, uint32_t capacity, PAR_Emitter* emitter, const PAR_ClassInfo* info);
