// The scatter gun (weapon 3): a two-handed gun whose volley damages at once every damageable moby
// in a short sphere at the muzzle and in a cone ahead of it, then sends purely visual tracers
// (ScatterGunShot) at the victims and into a fan. Mod 4 widens the cone, mod 5 charges the volley
// while the trigger is held, mod 6 locks onto one target.
#pragma once
#include <cstdint>

#include "CORE/Player/aim.h"
#include "EFFECTS/beams.h"
#include "ENGINE/moby.h"

struct Player;
struct SND_Positional;
struct FX_BeamPrimitive;

constexpr Signature SCATTER_GUN_SIG = 0x216E611A;       // "SCATTERGUN"
constexpr Signature SCATTER_GUN_FORM = 0x1FF18D44;      // the weapon table's form
constexpr Signature SCATTER_GUN_SHOT_SIG = 0x5C342594;  // "SCATTERGUNSHOT", also its form
constexpr Signature SCATTER_GUN_CHARGE_SOUND = 0xA72DDD56;
constexpr int32_t SCATTER_GUN_WEAPON = 3;

// Moby state bytes of the gun.
enum { SCATTER_GUN_READY = 0, SCATTER_GUN_DRAWING = 3, SCATTER_GUN_FIRING = 8 };
// Tracer state bytes.
enum { SCATTER_SHOT_NEW = 0, SCATTER_SHOT_BEAM = 1, SCATTER_SHOT_PLAIN = 2 };

// The muzzle light of the last volley.
struct ScatterGunLight {
  uint32_t colour;
  float fadeStep;
  float radius;
  VEC3 position;
};

struct ScatterGunPrivate {
  Player* owner;
  float refireDelay;      // seconds, never below 0
  int32_t fireAnimState;  // 3 while the fire animation plays
  float fireDelay;        // frames until the volley leaves, 0 = none
  Moby* lockTarget;
  uint8_t locked;
  uint8_t pad[3];
  Reticle reticle;
  float charge;                 // 0 = not charging
  SND_Positional* chargeSound;  // the looping charge sound while it plays
  ScatterGunLight light;
};
static_assert(sizeof(ScatterGunPrivate) == 96);

struct ScatterGunShotPrivate {
  VEC3 direction;
  float reach;
  VEC4 end;          // w = 1
  int32_t upgraded;  // the gun's level index was 3 or more
  BeamNode beam;     // the beam of an upgraded tracer
};


extern const MobyClass ScatterGun_Class;
extern const MobyClass ScatterGunShot_Class;

int32_t ScatterGun_Init(Moby* moby);
void ScatterGun_Update(Moby* moby, float dt);
void ScatterGun_Destroy(Moby* moby);
void ScatterGun_TypeLoad(MobyType* type);
void ScatterGun_AnimEvent(Moby* moby);
int32_t ScatterGun_StartFire(Moby* moby);
// Damages the sphere and cone victims of one volley; gives the tracers sent to victims (at most 5).
int32_t ScatterGun_Blast(Moby* gun, const VEC4* muzzle, const VEC4* aim, int32_t entry, int32_t damage, float reach,
                         float coneWidth, float scale);
void ScatterGun_UpdateLight(ScatterGunLight* light);

// A tracer from the muzzle along the unit direction, or null (no type, none free).
Moby* ScatterGunShot_Spawn(float reach, Moby* gun, const VEC4* muzzle, const VEC3* direction, int32_t upgraded);
int32_t ScatterGunShot_Init(Moby* moby);
void ScatterGunShot_Destroy(Moby* moby);
void ScatterGunShot_Update(Moby* moby, float dt);
void ScatterGunShot_TypeLoad(MobyType* type);
// The tracer streaks' flicker: lowers their colour byte by 14 plus 0 to 10 a frame (modulo 255).
void ScatterGunShot_StreakJitter(FX_BeamPrimitive* streak, int16_t step);
// How long a tracer lives, in frames.
int32_t ScatterGunShot_Life(int32_t upgraded);
