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

// Streaks in a cone around a direction: the cosine to it random between cone and 1; a streak born
// offset frames into the frame has flown offset frames already.
struct FX_StreakConeSource {
  VEC3 position;
  float minRadius, maxRadius;
  VEC3 direction;  // unit
  float cone;
  const FX_StreakParams* params;
};
void FX_EmitB(int32_t classId, const FX_StreakConeSource* source, int32_t count, float offset, float step);

// Streaks along a segment: particle i is born at start + (end - start) x (offset + i x step), its
// direction (cos θ between the cosines, φ between the angles, about local z) turned by the
// orientation (identity when null); it has flown the rest of the frame since.
struct FX_StreakSegmentSource {
  VEC3 start, end;
  float minRadius, maxRadius;
  float minCosine, maxCosine;
  float minAngle, maxAngle;
  const MATRIX3* orientation;
  const FX_StreakParams* params;
};
void FX_EmitC(int32_t classId, const FX_StreakSegmentSource* source, int32_t count, float offset, float step);

// Puffs: single sprites that grow and fade, their picture one of eight corner pairs on a row of a
// texture grid.
struct FX_PuffParams {
  float minSize, maxSize;
  float minLife, maxLife;    // frames
  float minSpeed, maxSpeed;  // per frame
  uint32_t colour;
  float minBrightness, maxBrightness;
  // Written by FX_InitRamp4: maximum minus minimum, times 2^-31.
  float sizeRange, lifeRange, speedRange, brightnessRange;
};
static_assert(sizeof(FX_PuffParams) == 13 * 4);
// The glow-pair motion layout with one size pair and the texture grid row in place of the second.
struct FX_PuffMotion {
  float gravity;  // per frame squared, added to the vertical velocity
  float damping;
  float startSize, sizeGrowth;  // size factor start + growth x remaining
  uint32_t rowShift;            // grid rows are H >> rowShift high
  uint32_t rowIndex;
  float spare;
};
static_assert(sizeof(FX_PuffMotion) == sizeof(FX_GlowPairMotion));
struct FX_PuffParticle {
  float age;  // frames
  float inverseLife;
  VEC3 position, velocity;
  float size;
  uint32_t colour;
  uint32_t corners;  // which of the row's eight corner pairs
  const FX_PuffMotion* motion;
};
static_assert(sizeof(FX_PuffParticle) == 48);
struct FX_PuffSource {
  VEC3 position;
  float minRadius, maxRadius;
  float sizeScale, speedScale;  // the speed scale widens the life range, not the speed range
  const FX_PuffParams* params;
  const FX_PuffMotion* motion;
};
void FX_InitRamp4(FX_PuffParams* params);
void FX_ReleaseNop(void* record);
int32_t FX_RegisterSpriteClass48(uint32_t key);
void FX_EmitD(int32_t classId, const FX_PuffSource* source, int32_t count, float offset, float step);
uint32_t FX_DrawPuffs(void* out, uint32_t capacity, PAR_Emitter* emitter, const PAR_ClassInfo* info);
// The texture corners (u0, v0, u1, v1) of corner pair i on the motion's grid row of a W x H texture.
void FX_PuffCorners(uint16_t corners[4], uint32_t i, const FX_PuffMotion* motion, uint16_t W, uint16_t H);

// Effect sprites in a cone: the cosine to the unit axis random between minCosine and 1.
struct FX_EffectSpriteConeSource {
  VEC3 centre;
  float minRadius, maxRadius;
  VEC3 axis;
  float minCosine;
  const FX_BurstDesc2* desc;
};
void FX_EmitOrbit(uint32_t classId, const FX_EffectSpriteConeSource* source, int32_t count, float startAge,
                  float ageStep);
// Effect sprites along a segment: particle i starts from a + (b - a) x s, s = first + i x step (also
// its start-age offset); local direction z between the two values, turned by the orientation.
struct FX_EffectSpriteSegmentSource {
  VEC3 a, b;
  float minRadius, maxRadius;
  float minZ, maxZ;
  const MATRIX3* orientation;
  const FX_BurstDesc2* desc;
};
void FX_EmitEffectSpritesAlong(uint32_t classId, const FX_EffectSpriteSegmentSource* source, int32_t count,
                               float first, float step);

// ---- Described emitters: particles filled from a static description ---------------------------

// A class id, or the address of a caller-owned emitter of it (isEmitter non-zero).
struct FX_ClassRef {
  uint32_t id;
  uint32_t isEmitter;
};
static_assert(sizeof(FX_ClassRef) == 8);
struct FX_EmitDesc {
  uint32_t startColour[2], endColour[2];  // each colour a blend of its two bounds (ABGR)
  uint32_t minLife, maxLife;              // frames
  float minSpeed, maxSpeed;               // per frame
  float startSize[2], endSize[2];
  float angle;  // not read
  float spin;   // the spin a frame lies in [-spin, spin]
  float damping[2];
};
static_assert(sizeof(FX_EmitDesc) == 64);
// Emission from a matrix's origin within a cone about its second row.
struct FX_EmitSource {
  const MATRIX4* matrix;
  float coneHalfAngle;
  const FX_EmitDesc* desc;
};
struct FX_EmitSource2 {
  const MATRIX4* matrix;
  float coneHalfAngle;
  float discRadius;  // start points on a horizontal disc round the origin
  const FX_EmitDesc* desc;
};
struct FX_DescParticle {
  float age, ageStep;  // 1 at birth falling to 0; 1 / life
  VEC3 position, velocity;
  uint32_t spare;
  float endSize, sizeRange;  // start - end
  float rotationCos, rotationSin;
  float spinCos, spinSin;
  float damping;  // of the horizontal velocity
  float colourRange[4];  // start - end: alpha, blue, green, red
  uint8_t endColour[4];  // alpha, blue, green, red
};
static_assert(sizeof(FX_DescParticle) == 84);
int32_t FX_RegisterClassRec84(uint32_t key);
// Particle i is born with age 1 - (startAge + i x ageStep) / life.
void FX_EmitFromDesc(const FX_ClassRef* cls, const FX_EmitSource* source, int32_t count, float startAge,
                     float ageStep);
void FX_EmitFromDesc2(const FX_ClassRef* cls, const FX_EmitSource2* source, int32_t count, float startAge,
                      float ageStep);
uint32_t FX_DrawDescParticles(void* out, uint32_t capacity, PAR_Emitter* emitter, const PAR_ClassInfo* info);

// Textured sprites with gravity and drag that fade over their last frames.
struct FX_TexturedParticle {
  float age, ageStep;
  VEC3 position, velocity;
  uint32_t colour;  // RGB
  float endSize, sizeRange;
  float gravity, damping;
  float alphaScale;  // life / fade x 255.9
  uint32_t corner0, corner1;  // u | v << 16
};
static_assert(sizeof(FX_TexturedParticle) == 64);
// The key: layer, the known texture's slot, blend mode (0 also sets draw flag bit 15), draw flags
// 0x7000, sprites of vertex format 1.
int32_t FX_RegisterTexturedClass(uint32_t layer, uint32_t blend, int32_t textureSlot);
void FX_SpawnBeamParticle(uint32_t classId, const VEC3* position, const VEC3* velocity, uint32_t colour, uint8_t flipU,
                          uint8_t flipV, float startSize, float endSize, float gravity, float lifeFrames,
                          float fadeFrames, float damping);
uint32_t FX_DrawTexturedParticles(void* out, uint32_t capacity, PAR_Emitter* emitter, const PAR_ClassInfo* info);
