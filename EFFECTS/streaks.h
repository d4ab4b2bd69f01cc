// Streaks (two-point sprites moving with a velocity and fading at either end), ballistic sprites
// (single sprites under gravity and drag), moby halos and glow sprites (rays that flicker around a
// moby or a point). The owners keep the records of halos and glow sprites in handle arrays.
#pragma once
#include <cstdint>

#include "EFFECTS/sprites.h"

struct FX_HaloDesc {
  float minLength, maxLength;
  float minWidth, maxWidth;
  float minScroll, maxScroll;  // texture widths per frame
  uint32_t minHold, maxHold;   // frames
  uint32_t minFade, maxFade;   // frames
  float coneHalfAngle;
  uint32_t count;
  uint32_t colour[2];
};
static_assert(sizeof(FX_HaloDesc) == 56);
struct FX_GlowSpriteDesc {
  float minLength, maxLength, minHeadWidth, maxHeadWidth, minTailWidth, maxTailWidth, minScroll, maxScroll;
  uint32_t minHold, maxHold;
  float minFade, maxFade, coneHalfAngle;
  uint32_t count;
};
static_assert(sizeof(FX_GlowSpriteDesc) == 56);

// An owner's per-frame hooks on streaks and ballistic sprites of its own (they then run the
// default update themselves).
typedef void (*FX_FollowFn)(FX_QuadPrimitive* sprite, float offsetX, float offsetZ);
typedef void (*FX_FadeFn)(FX_BeamPrimitive* streak, int16_t step);

struct StreakFields {
  VEC3 velocity;
  int16_t framesLeft;
  int16_t fadeStepWord;  // the owner's step for its fade hook
  float headAlpha;
  uint32_t headRGB;
  float headStep;
  float tailAlpha;
  uint32_t tailRGB;
  float tailStep;
  float fadeWord;  // the owner's, not read here
  FX_FadeFn fade;
};
struct BallisticFields {
  VEC3 velocity;
  float framesLeft, fadeFrames;
  float spinSin, spinCos;
  float sizeStep;
  float gravity;
  float damping;
  uint32_t colour;
  uint16_t textureSlot;
  uint8_t dieAtCamera, dieWhenShrunk;
  float alphaStep;
  FX_FollowFn follow;
  float offsetX, offsetZ;
  float landHeight;  // arc sprites: the ground they fly to
};
// A halo ray or a glow sprite.
struct RayFields {
  const void* desc;
  const MATRIX4* anchor;  // a halo's moby (its matrix), a glow sprite's frame or null
  uint8_t follow, glow, pad[2];
  VEC3 offset;  // in the anchor's frame
  int8_t uScroll;
  uint8_t pad2[3];
  uint32_t hold, age;
  float alpha, peak;
  float fadeIn, fadeOut;  // per frame, fadeOut below 0
};
static_assert(sizeof(StreakFields) <= sizeof(FX_BeamPrimitive::user));
static_assert(sizeof(BallisticFields) <= sizeof(FX_QuadPrimitive::user));
static_assert(sizeof(RayFields) <= sizeof(FX_BeamPrimitive::user));

// A null velocity counts as still.
FX_BeamPrimitive* FX_SpawnStreak(uint8_t kind, const VEC3* head, const VEC3* tail, const VEC3* velocity,
                                 uint32_t headColour, uint32_t tailColour, uint8_t fadeHead, uint8_t fadeTail,
                                 float width, float lifeFrames, int32_t blend, int32_t textureSlot,
                                 uint8_t nearLayers, uint8_t texturedStrip);
void FX_UpdateStreak(void* record, void* function);
// The owner's fade hook: run each frame in place of FX_UpdateStreak with the given step.
void FX_SetStreakFade(FX_BeamPrimitive* streak, FX_FadeFn fn, float fadeWord, int16_t step);
// The u offset byte falls by the step, modulo 255.
void FX_StepStreakByte(FX_BeamPrimitive* streak, int16_t step);

FX_QuadPrimitive* FX_SpawnBallisticSprite(int32_t kind, const VEC3* position, const VEC3* velocity, uint32_t colour,
                                          int32_t blend, int32_t textureSlot, uint8_t dieAtCamera,
                                          uint8_t nearLayers, float size, float gravity, float lifeFrames,
                                          float fadeFrames, float spin, float sizeStep, float damping,
                                          int16_t depthBias, uint8_t dieWhenShrunk);
void FX_UpdateBallisticSprite(void* record, void* function);
// One frame of a ballistic sprite; 0 when it ended (freed).
int32_t FX_StepBallisticSprite(FX_QuadPrimitive* sprite);
// The owner's follow hook: run each frame in place of the update with the offsets.
void FX_SetUpdate(FX_QuadPrimitive* sprite, FX_FollowFn fn, float offsetX, float offsetZ);
void FX_SetParticleXZ(FX_QuadPrimitive* sprite, float x, float z);

int32_t FX_SpawnMobyHalo(Sprite** handles, const FX_HaloDesc* desc, Moby* moby, uint8_t follow, uint8_t noCallback,
                         uint8_t firstBright);
void FX_ResetHaloRay(FX_BeamPrimitive* ray);
void FX_UpdateMobyHalo(void* record, void* function);

int32_t FX_SpawnGlowSprites(Sprite** handles, const FX_GlowSpriteDesc* desc, const VEC3* position);
int32_t FX_SpawnAttachedGlowSprites(Sprite** handles, const FX_GlowSpriteDesc* desc, const MATRIX4* anchor,
                                    uint8_t follow, uint8_t noCallback);
void FX_ResetGlowSprite(FX_BeamPrimitive* ray);
void FX_UpdateGlowSprite(void* record, void* function);
