// Empty functions of the effects (particles, glow, moby flame and poison), for the calls the game
// shell makes before effects are built. Each reports to the stub recorder
// (CORE/stub_recorder.h) and does nothing.
#pragma once
#include <cstdint>

#include "EFFECTS/MobyFlame.h"
#include "EFFECTS/MobyGlow.h"
#include "EFFECTS/MobyPoison.h"
#include "EFFECTS/fx_classes.h"
#include "EFFECTS/particles.h"
#include "ENGINE/par.h"
#include "SHARED/maths.h"

struct Moby;


// Hero effects: footstep and armor-set effects, the charge effect, the hero links and glow,
// decoy spawner streams and rings, and the plain particle emitters.
struct CollisionResult;
struct MATRIX4;
struct VEC3;
void HeroFxA_Init();
void HeroFxA_Emit(const MATRIX4* frame, float count);
void HeroFxA_EmitRate(const MATRIX4* frame, float rate);
void HeroFxB_Init();
void HeroFxB_Update(const MATRIX4* frame, const CollisionResult* hit, int32_t which, float scale);
void HeroFxC_Emit(const MATRIX4* frame, float count);
void HeroFxC_Update(const MATRIX4* frame, const CollisionResult* hit, int32_t which, float scale);
void HeroFxD_Init();
void HeroFxD_Update(const MATRIX4* frame, const CollisionResult* hit, int32_t which, float scale);
void HeroGroundFx_Init();
void HeroGroundFx_Puff(const VEC3* at, int32_t preset);
void HeroLinks_Init();
void HeroLinks_Start(Moby* hero);
void HeroLinks_Stop();
void HeroLinks_Update();
bool HeroLinks_IsActive();
void HeroGlow_Init();
void HeroGlow_Update();
void HeroSparks_Emit(Moby* wrench);
void ChargeFx_Add(float amount);
void ChargeFx_Reset();
void ChargeFx_Update();
uint32_t FX_RegisterClassRec80(uint32_t key);
uint32_t FX_RegisterHeroStripClass(uint32_t key);
void FX_EmitAlongDirection(uint32_t particleClass, const VEC3* at, const VEC3* direction);
void FX_EmitRandomCount(uint32_t particleClass, const VEC3* at, float angleA, float angleB);

// The Blaster's glow sprites, muzzle flash and light (records kept in the weapon's private block),
// the shared weapon effect classes and the emitters the shots use.
struct MuzzleFlash {
  float flashTime;
  uint32_t lightColour;
  float lightFadeStep;
  float lightRadius;
  VEC3 lightPosition;
  float flashAngle;
  int32_t shotCount;
};
static_assert(sizeof(MuzzleFlash) == 36);
struct WeaponGlow {
  void* sprites[8];
  float phaseTime;
  uint8_t phase;
  uint8_t pad[3];
};
static_assert(sizeof(WeaponGlow) == 40);
void WEAPONFX_Clear(WeaponGlow* glow);
void WEAPONFX_InitLight(MuzzleFlash* flash);
// The stand-in still sets the fire animation state word to 3, as the real one does.
void WEAPONFX_StartFire(Moby* moby, int32_t* fireState, MuzzleFlash* flash, int32_t count);
void WEAPONFX_Update(Moby* moby, MuzzleFlash* flash);
void WEAPONFX_UpdateFlash(Moby* moby, WeaponGlow* glow, float spread);
void WEAPONFX_UpdateLight(MuzzleFlash* flash);
void WEAPONFX_ReleaseSprites(WeaponGlow* glow);
void WEAPONFX_BindTextures();
// The fields a spawner fills in a new particle.
struct Particle {
  VEC3 position;
  VEC3 velocity;
  float startSize, endSize;
  uint32_t colour;
  float life, fade, alphaStep;  // frames, frames, alpha a frame
  float rollSin, rollCos;
  float spinSin, spinCos;       // turn a frame
};
// Transient particles of the game's effects (streaks, ballistic sprites)
// and the per-particle hooks their owners install. The particle record is the particle system's.
struct FX_Particle;
typedef void (*FX_FollowFn)(FX_Particle* particle, float offsetX, float offsetZ);
typedef void (*FX_FadeFn)(FX_Particle* streak, int16_t step);
FX_Particle* FX_SpawnStreak(int32_t kind, const VEC3* from, const VEC3* to, int32_t a, uint32_t colour,
                            uint32_t endColour, int32_t b, int32_t c, float width, float life, int32_t d,
                            int32_t value, int32_t e, int32_t f);
FX_Particle* FX_SpawnBallisticSprite(int32_t kind, const VEC3* at, const VEC3* velocity, uint32_t colour,
                                     int32_t blend, int32_t value, int32_t a, int32_t b, float size, float c,
                                     float life, float fadeFrom, float grow, int32_t d, int32_t e, int32_t f,
                                     int32_t g);
void FX_UpdateBallisticSprite(FX_Particle* particle);
void FX_UpdateStreak(FX_Particle* streak);
void FX_SetUpdate(FX_Particle* particle, FX_FollowFn fn, float offsetX, float offsetZ);
void FX_SetStreakFade(FX_Particle* streak, FX_FadeFn fn, float fade, int16_t step);
void FX_SetParticleXZ(FX_Particle* particle, float x, float z);
void FX_StepStreakByte(FX_Particle* streak, int16_t step);

// Sprite effects, glow and particles that the level's robots, their shots and debris spawn.
// Descriptions of sprite bursts, smoke trails and muzzle glow sprites (their owners' build data).
struct FX_BurstDesc {
  uint32_t minCount, maxCount;
  float minElevation, maxElevation;
  uint32_t startColour, endColour;
  float minSpeed, maxSpeed, tailLength, width, gravity, minLife, maxLife, groundHeight;
  uint8_t splash, splashCount, kind, pad;
};
static_assert(sizeof(FX_BurstDesc) == 60);
struct FX_TrailDesc {
  uint32_t startColour[2], endColour[2];
  uint32_t minLife, maxLife;
  float minSpeed, maxSpeed, rate;
  float startSize[2], endSize[2], spin[2];
  float coneHalfAngle;
  float damping[2];
  uint8_t kind, textureSlot, pad[2];
};
static_assert(sizeof(FX_TrailDesc) == 76);
struct FX_GlowSpriteDesc {
  float minLength, maxLength, minHeadWidth, maxHeadWidth, minTailWidth, maxTailWidth, minScroll, maxScroll;
  uint32_t minHold, maxHold;
  float minFade, maxFade, coneHalfAngle;
  uint32_t count;
};
static_assert(sizeof(FX_GlowSpriteDesc) == 56);
struct Sprite;
void FX_SpawnGlowParticle(int32_t kind, const VEC3* position, uint32_t colour, uint32_t endAlpha, int32_t textureSlot,
                          const VEC3* follow, float size, float shrink, float life);
void FX_SpawnFadingSprite(int32_t kind, const VEC3* position, const VEC3* direction, uint32_t startColour,
                          uint32_t endColour, const MATRIX4* frame, int32_t blend, int32_t textureSlot, float speed,
                          float size, float life, float shrink, float spin);
void FX_SpawnParticle(int32_t kind, const VEC3* position, const VEC3* velocity, uint32_t colour, int32_t blend,
                      int32_t textureSlot, int32_t spare, uint8_t nearLayers, int16_t depthBias, float size,
                      float gravity, float lifeFrames, float fadeFrames, float spin, float sizeStep, float damping,
                      float startDelay);
void FX_EmitTrail(const VEC3* position, const VEC3* direction, const FX_TrailDesc* desc, float* accumulator);
void FX_SpawnBurstSprite(const VEC3* position, const VEC3* direction, const FX_BurstDesc* desc, uint8_t nearLayers);
void FX_SpawnSpriteBurst(const VEC3* position, const FX_BurstDesc* desc, uint8_t nearLayers);
// Glow sprites: each one made is written to its handle slot, and the slot is cleared when the
// sprite ends by itself, so the owner never frees an ended sprite.
int32_t FX_SpawnGlowSprites(Sprite** handles, const FX_GlowSpriteDesc* desc, const VEC3* position);
void PAR_Free(Sprite* sprite);
// The particle system's remembered global sprite, or null.
Sprite* PAR_GlobalSprite();
void PAR_ForgetGlobalSprite();
// The bolt actors' two particle classes (a sparkle on resting bolts, the trail of flying ones)
// and the random orbit of a pulsing glow (angle, step, pulse angle, pulse step, size centre, size
// half-band, one more word).
void BoltActorFx_Init();
void BoltActorFx_Spawn(const VEC3* at);
void BoltActorFx_SpawnB(const VEC3* at);
struct FX_Orbit {
  float angle, angleStep, pulse, pulseStep, size, halfBand, spare;
};
static_assert(sizeof(FX_Orbit) == 28);
void FX_RandomOrbit(FX_Orbit* orbit, float firstRate, float bandMin, float bandMax, float secondRate);
// The crate debris particle classes (a spinning quad at the crate's centre and thrown splinters)
// and their parameter records; class handles are 0 until the classes exist.
void CrateShared_InitDebrisParams();
int32_t CrateFx_Register(uint32_t key);
int32_t CrateFx_RegisterB(uint32_t key);
void CrateFx_Spawn(int32_t particleClass, const void* params, const VEC3* position, int32_t count, float t0, float dt);
void CrateFx_SpawnB(int32_t particleClass, const void* params, const VEC3* position, const VEC3* velocity,
                    int32_t count, float t0, float dt);
// Camera-facing sprites that follow a moby at an offset: made once (null when none can be made)
// and refreshed every frame.
Sprite* FX_SpawnCameraSprite(int32_t kind, uint32_t colour, Moby* frame, const VEC3* offset, int32_t a,
                             int32_t texture, int32_t count, int32_t flag, float size, float sizeStep, float c);
void FX_UpdateCameraSprite(Sprite* sprite, const VEC3* offset, uint32_t colour, float size);
