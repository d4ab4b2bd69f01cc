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
