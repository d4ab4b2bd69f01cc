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
#include "EFFECTS/streaks.h"
#include "EFFECTS/weaponfx_types.h"
#include "EFFECTS/transient.h"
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

// The shared weapon effect classes and the emitters the shots use.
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
// The bolt actors' two particle classes (a sparkle on resting bolts, the trail of flying ones).
void BoltActorFx_Init();
void BoltActorFx_Spawn(const VEC3* at);
void BoltActorFx_SpawnB(const VEC3* at);
// The crate debris particle classes (a spinning quad at the crate's centre and thrown splinters)
// and their parameter records; class handles are 0 until the classes exist.
void CrateShared_InitDebrisParams();
int32_t CrateFx_Register(uint32_t key);
int32_t CrateFx_RegisterB(uint32_t key);
void CrateFx_Spawn(int32_t particleClass, const void* params, const VEC3* position, int32_t count, float t0, float dt);
void CrateFx_SpawnB(int32_t particleClass, const void* params, const VEC3* position, const VEC3* velocity,
                    int32_t count, float t0, float dt);

// The electric links on the wrench.
void WrenchLinks_Stop();

// Ribbon emitters of the shrink effects: a particle emitter with the points, angles, width, colour
// and scale it is drawn with. Its items are 20-byte particles {value, fraction, three spare words}.
struct FX_RibbonEmitter {
  PAR_Emitter emitter;  // the class index is the ribbon's particle class
  const VEC3* start;
  const VEC3* end;
  float phase;          // radians; a beam keeps its scroll here
  float angle;          // second angle, radians
  float width;
  uint32_t colour;
  const VEC3* scale;    // spirals only
};
static_assert(sizeof(FX_RibbonEmitter) == 48);
struct FX_RibbonItem {
  float value, fraction;
  float spare[3];
};
static_assert(sizeof(FX_RibbonItem) == 20);
// The helix ribbons: class registration, release, one item (the fraction is reported by its
// bits) and a helix between two points.
int32_t ShrinkFx_Register(int32_t layer, int32_t texture, int32_t a, int32_t b, int32_t c, int32_t d);
void ShrinkFx_ReleaseEmitter(FX_RibbonEmitter* ribbon);
void ShrinkFx_Spawn(FX_RibbonEmitter* ribbon, const float* fraction, int32_t flag);
void ShrinkFx_StartBeam(int32_t particleClass, FX_RibbonEmitter* ribbon, const float* params, const VEC3* start,
                        const VEC3* end, uint32_t colour, float width);
