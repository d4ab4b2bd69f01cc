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
