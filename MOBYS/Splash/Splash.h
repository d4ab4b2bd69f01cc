// A short-lived ring of water thrown up where something meets a water surface: a translucent band
// from an inner circle on the surface to a wider outer circle that rises and falls back under
// gravity. A free splash (spawned for one use) destroys itself when it lands; an owned one (kept by
// its owner, the water stream) stays idle until the owner starts it again.
#pragma once
#include <cstddef>
#include <cstdint>

#include "ENGINE/moby.h"
#include "SHARED/maths.h"

struct RingDesc;

// "VEC2 pos; VEC2 velocity; const VEC3 *pPos; f32 startRadius; u16 uOffset; u8 owned; u8 pad;"
struct SplashPvars {
  VEC2 pos;         // x: the outer radius; y: the height above the surface
  VEC2 velocity;    // a frame; gravity takes from y
  const VEC3* pPos; // the point followed, or null
  float startRadius;
  uint16_t uOffset;
  uint8_t owned;  // 1: a finished splash stays, idle
  uint8_t pad;
};
static_assert(sizeof(SplashPvars) == 28 && offsetof(SplashPvars, startRadius) == 20);

enum : uint8_t { SPLASH_RUNNING = 0, SPLASH_IDLE = 1 };
constexpr float SPLASH_GRAVITY = 0.01666667f;

extern const MobyClass Splash_Class;
extern RingDesc Splash_Ring;

// A free splash at the point; null when the level has no Splash type or no free instance.
Moby* Splash_Spawn(const VEC3* position, const VEC3* normal, uint8_t follow, float radius, float speed,
                   float angleMin, float angleMax);
// (Re)starts a splash; with follow set it keeps `position` and moves with it.
void Splash_Start(Moby* splash, const VEC3* position, const VEC3* normal, uint8_t follow, float radius, float speed,
                  float angleMin, float angleMax);
int32_t Splash_Init(Moby* splash);
void Splash_Destroy(Moby* splash);
void Splash_Update(Moby* splash, float dt);
void Splash_Draw(void* splash);
