// The health orb: parked inside a health crate, let go when the crate breaks, it flies to a
// hurt hero near it or is thrown out and lies on the ground. Collecting it heals a fifth of the
// hero's maximum health at once; five sparks then fly to the hero, flash there and fade. All
// that shows of it is camera-facing sprites.
#pragma once
#include <cstdint>

#include "ENGINE/moby.h"

struct Player;
struct FX_QuadPrimitive;

struct PowerupHealthPvars {
  FX_QuadPrimitive* pTrail[8];  // the five sparks in 0 to 4
  FX_QuadPrimitive* pGlowParticle;
  FX_QuadPrimitive* pGlowParticle2;
  FX_QuadPrimitive* pSphereParticle;
  FX_QuadPrimitive* pSphereParticle2;
  Moby* pParent;    // the health crate holding the orb
  VEC4 velocity;    // units per second while falling; w the distance fallen
  float bobCount;
  float goToTimer;  // frames left of the sparks' flight
  float deathTimer;
  float fallDistance;
};
static_assert(sizeof(PowerupHealthPvars) == 84);

enum : uint8_t {
  HEALTH_FALLING = 1,
  HEALTH_GROUND = 2,
  HEALTH_FLYING = 3,
  HEALTH_IDLE = 4,
  HEALTH_FADING = 5,
  HEALTH_PARKED = 6,
};

constexpr float HEALTH_FLIGHT_FRAMES = 45.0009f;
constexpr float HEALTH_FADE_FRAMES = 36.0007f;

extern const MobyClass PowerupHealth_Class;

void PowerupHealth_TypeLoad(MobyType* type);
int32_t PowerupHealth_Init(Moby* orb);
void PowerupHealth_Destroy(Moby* orb);
void PowerupHealth_Update(Moby* orb, float dt);
void PowerupHealth_SetParent(Moby* orb, Moby* crate);
void PowerupHealth_Release(Moby* orb);
int32_t PowerupHealth_TryCollect(Moby* orb);
void PowerupHealth_Launch(Moby* orb, Player* player);
void PowerupHealth_Drop(Moby* orb);
Player* PowerupHealth_Owner(Moby* orb);
