// The Blaster's own effects, kept apart from the weapon logic: eight glow sprites fixed on the
// weapon model that fade in after the weapon is made and then pulse, a muzzle flash of three
// camera-facing quads drawn on the two frames after a shot, and a short light at the muzzle. The
// records live in the weapon's private block; the weapon calls these from its hooks.
#pragma once
#include <cstdint>

#include "ENGINE/fx_primitives.h"
#include "SHARED/maths.h"

struct Moby;

struct MuzzleFlash {
  float flashTime;  // frames; 0 = no flash
  uint32_t lightColour;
  float lightFadeStep;  // radius a frame
  float lightRadius;    // 0 = no light
  VEC3 lightPosition;
  float flashAngle;  // radians
  int32_t shotCount;
};
static_assert(sizeof(MuzzleFlash) == 36);

enum { WEAPONFX_GLOW_SPRITES = 8 };
enum { WEAPONFX_GLOW_SPAWN = 0, WEAPONFX_GLOW_FADE_IN = 1, WEAPONFX_GLOW_PULSE = 2 };
struct WeaponGlow {
  // Camera sprites; each ends itself with its anchor and then writes null here.
  FX_QuadPrimitive* sprites[WEAPONFX_GLOW_SPRITES];
  float phaseTime;
  uint8_t phase;
  uint8_t pad[3];
};
static_assert(sizeof(WeaponGlow) == 40);

constexpr float WEAPONFX_FLASH_FRAMES = 4.0f * 0.016667f * 30.0f;  // 2.00004: bright, then faint
constexpr float WEAPONFX_GLOW_FADE_FRAMES = 60.0f;
constexpr uint32_t WEAPONFX_FLASH_VERTEX_BYTES = 3 * 6 * 24;  // three quads of six vertices

// The flash quads' keys (outer glow, turned star, white core); their texture bits hold the level's
// textures once WEAPONFX_BindTextures has run.
extern uint32_t WEAPONFX_FlashKeys[3];
// The alpha each glow sprite fades in to and pulses down from.
uint32_t WEAPONFX_GlowTargetAlpha(int32_t sprite);

void WEAPONFX_Clear(WeaponGlow* glow);
void WEAPONFX_InitLight(MuzzleFlash* flash);
void WEAPONFX_BindTextures();
// Sets *animState to 3 (the fire animation), blends the weapon into it, arms the flash and lights
// the muzzle.
void WEAPONFX_StartFire(Moby* weapon, int32_t* animState, MuzzleFlash* flash, int32_t shotCount);
void WEAPONFX_StartFlash(Moby* weapon, MuzzleFlash* flash, int32_t shotCount);
void WEAPONFX_UpdateLight(MuzzleFlash* flash);
void WEAPONFX_UpdateFlash(Moby* weapon, WeaponGlow* glow, float spread);
void WEAPONFX_Update(Moby* weapon, MuzzleFlash* flash);
void WEAPONFX_ReleaseSprites(WeaponGlow* glow);
