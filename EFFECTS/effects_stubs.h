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
