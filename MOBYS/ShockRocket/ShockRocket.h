// The ShockRocket (weapon 8): the held launcher of homing electric rockets (ShockRocketShot).
// Mod 20 lets the player charge a volley of up to four rockets by holding the fire button, mod 21
// locks the camera on to the first target, and mod 19 leaves a damaging ElectroBall on every enemy
// an arc strikes.
#pragma once
#include <cstdint>

#include "CORE/Player/autoaim.h"
#include "CORE/Player/player.h"
#include "SHARED/maths.h"
#include "SHARED/signature.h"
#include "CORE/Player/aim.h"
#include "ENGINE/moby.h"

struct Player;

constexpr Signature SHOCK_ROCKET_SIG = 0x6800B8FD;  // "SHOCKROCKET", also its form
constexpr Signature SHOCK_ROCKET_LAUNCH_SOUND = 0xDA845AEE;
constexpr int32_t SHOCK_ROCKET_MAX_VOLLEY = 4;

// The state byte: ready, then 8 from a volley until the fire animation has ended.
enum { SHOCK_ROCKET_READY = 0, SHOCK_ROCKET_FIRED = 8 };

struct ShockRocketPrivate {
  Player* owner;
  VEC3 muzzle;  // refreshed every frame
  float refire;  // frames
  int32_t fireAnimState;  // 3 while the fire animation plays
  float charge;  // mod 20, 0 to 4
  Moby* lockTarget;
  Reticle reticles[SHOCK_ROCKET_MAX_VOLLEY];
  uint8_t locked;
  uint8_t pad[3];
};
static_assert(sizeof(ShockRocketPrivate) == 196);

extern const MobyClass ShockRocket_Class;
extern const AutoAimParams ShockRocket_AimRecord;
// The volley directions V1 to V4 in look space.
extern const VEC3 ShockRocket_VolleyDirections[4];

int32_t ShockRocket_Init(Moby* moby);
void ShockRocket_Destroy(Moby* moby);
void ShockRocket_Update(Moby* moby, float dt);
void ShockRocket_TypeLoad(MobyType* type);
// Spawns count rockets along the directions at the targets (a cursor over them); nonzero when at
// least one left. Refuses a moby that is not a ShockRocket.
int32_t ShockRocket_FireRockets(Moby* moby, const VEC3* muzzle, const VEC3* directions, Moby* const* targets,
                                int32_t count);
void ShockRocket_AfterFire(Moby* moby);
