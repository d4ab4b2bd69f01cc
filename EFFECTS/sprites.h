// Effect-list sprites: short-lived camera-facing sprites and two-point streaks in the records of
// the effect primitives, each carrying its own per-frame callback, which the class's draw pass runs
// once a frame before drawing the record. A callback ends its sprite with FX_FreeSprite.
#pragma once
#include <cstdint>

#include "ENGINE/fx_primitives.h"
#include "SHARED/maths.h"

struct Moby;
// A handle to any effect-list record, as owners keep them.
struct Sprite;

// Ends a record: the one the draw pass is running is left to the pass (the current-record marker
// cleared), a single record is given back at once. Records among the others of their class may
// only be ended from their own callback.
void FX_FreeSprite(void* record);
// The record the draw pass is running now (the current-record marker), or null; forgetting it
// makes the pass remove it.
Sprite* PAR_GlobalSprite();
void PAR_ForgetGlobalSprite();

// Descriptions of sprite bursts and smoke trails (their owners' build data).
struct FX_BurstDesc {
  uint32_t minCount, maxCount;
  float minElevation, maxElevation;  // radians
  uint32_t startColour, endColour;
  float minSpeed, maxSpeed;  // per frame
  float tailLength, width;
  float gravity;           // per frame
  float minLife, maxLife;  // seconds
  float groundHeight;
  uint8_t splash, splashCount, kind, pad;
};
static_assert(sizeof(FX_BurstDesc) == 60);
struct FX_TrailDesc {
  uint32_t startColour[2], endColour[2];
  uint32_t minLife, maxLife;  // frames
  float minSpeed, maxSpeed;   // per frame
  float rate;                 // sprites per second
  float startSize[2], endSize[2], spin[2];  // spin in radians per frame
  float coneHalfAngle;
  float damping[2];
  uint8_t kind, textureSlot, pad[2];
};
static_assert(sizeof(FX_TrailDesc) == 76);

// The spawners' own fields behind the record headers.
struct FadingSpriteFields {
  VEC3 local;
  VEC3 velocity;
  float lifeLeft, life;  // seconds
  float spinSin, spinCos;
  uint32_t startAlpha, endAlpha;
  float shrink;
  const MATRIX4* frame;  // null: world space
  float t, step;
};
struct FlyingSpriteFields {
  VEC3 velocity;
  float time, life;  // seconds
  float tailOffset;
  float gravity;
  uint32_t startColour, endColour;
  float groundHeight;
  float speed;
  float t, step;
  uint8_t splash, splashCount, kind, pad;
};
struct ShellSpriteFields {
  float time, lifetime;  // seconds
  uint32_t startColour, endColour;
  float extra;
  float spinSin, spinCos;
  VEC3 velocity;  // per second
  float t, step;
};
struct CameraSpriteFields {
  VEC3 offset;  // in the anchor's frame
  Moby* anchor;
  uint32_t userWord;
  float spinSin, spinCos;
  float framesLeft;  // 0 or less: no limit
  float sizeStep, alphaStep;
  FX_QuadPrimitive** slot;  // cleared when the sprite ends by itself
};
struct TrailSpriteFields {
  VEC3 velocity;
  float horizontalSpeed;
  float t, step;
  float spinSin, spinCos;
  float startSize, endSize;
  float damping;
  uint32_t startColour, endColour;
};
static_assert(sizeof(FadingSpriteFields) <= sizeof(FX_QuadPrimitive::user));
static_assert(sizeof(FlyingSpriteFields) <= sizeof(FX_BeamPrimitive::user));
static_assert(sizeof(ShellSpriteFields) <= sizeof(FX_QuadPrimitive::user));
static_assert(sizeof(CameraSpriteFields) <= sizeof(FX_QuadPrimitive::user));
static_assert(sizeof(TrailSpriteFields) <= sizeof(FX_QuadPrimitive::user));

template <class F, class R>
F* FX_Fields(R* record) {
  return reinterpret_cast<F*>(record->user);
}

void FX_SpawnFadingSprite(int32_t kind, const VEC3* position, const VEC3* direction, uint32_t startColour,
                          uint32_t endColour, const MATRIX4* frame, int32_t blend, int32_t textureSlot, float speed,
                          float size, float life, float shrink, float spin);
void FX_UpdateFadingSprite(void* record, void* function);

FX_BeamPrimitive* FX_SpawnSprite(uint8_t kind, const VEC3* position, const VEC3* direction, uint32_t startColour,
                                 uint32_t endColour, uint8_t splash, uint8_t splashCount, uint8_t nearLayers,
                                 float speed, float tailLength, float width, float gravity, float life,
                                 float groundHeight);
void FX_UpdateSprite(void* record, void* function);

void FX_SpawnSpriteBurst(const VEC3* position, const FX_BurstDesc* desc, uint8_t nearLayers);
FX_BeamPrimitive* FX_SpawnBurstSprite(const VEC3* position, const VEC3* direction, const FX_BurstDesc* desc,
                                      uint8_t nearLayers);

void FX_SpawnShellSprite(int32_t kind, const VEC3* centre, uint32_t startColour, uint32_t endColour,
                         int32_t textureSlot, float radius, float rate, float size, float extra, float spin);
void FX_UpdateShellSprite(void* record, void* function);

FX_QuadPrimitive* FX_SpawnCameraSprite(int32_t kind, uint32_t colour, Moby* anchor, const VEC3* offset,
                                       uint32_t userWord, int32_t textureSlot, int32_t blend, uint8_t nearLayers,
                                       float size, float spin, float lifeFrames);
// The owner's handle slot of a camera sprite: the sprite writes null there when it ends by itself
// (its anchor gone or dying, its frames run out), so that an owner never touches an ended sprite.
void FX_SetCameraSpriteSlot(FX_QuadPrimitive* sprite, FX_QuadPrimitive** slot);
void FX_PlaceCameraSprite(FX_QuadPrimitive* sprite);
void FX_UpdateCameraSprite(void* record, void* function);

void FX_EmitTrail(const VEC3* position, const VEC3* direction, const FX_TrailDesc* desc, float* accumulator);
void FX_UpdateTrailSprite(void* record, void* function);
