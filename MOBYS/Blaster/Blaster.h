// The Blaster (weapon 2): the held energy pistol that auto-aims at up to two targets, fires
// BlasterShot bolts, gains a second gun (BlasterAkimbo) from level index 3 and takes two mods
// (1 double barrel, 2 lock-on).
#pragma once
#include <cstdint>

#include "CORE/Player/autoaim.h"
#include "CORE/Player/player.h"
#include "SHARED/maths.h"
#include "SHARED/signature.h"
#include "CORE/Player/aim.h"
#include "EFFECTS/BlasterFx.h"
#include "ENGINE/moby.h"

struct Player;

constexpr Signature BLASTER_SIG = 0xE997AD78;         // "BLASTER", also its form
constexpr Signature BLASTER_AKIMBO_SIG = 0x09F58F29;  // "BLASTERAKIMBO"
constexpr int32_t BLASTER_WEAPON = 2;

// Moby state bytes.
enum { BLASTER_READY = 0, BLASTER_DRAWING = 3, BLASTER_FIRED_GUN0 = 4, BLASTER_FIRED_GUN1 = 6 };

struct BlasterPrivate {
  Player* owner;
  float refireDelay;     // seconds
  int32_t fireAnimState;  // 3 while the fire animation plays
  Moby* secondGun;
  Moby* lockTarget[2];
  Reticle reticles[2];
  MuzzleFlash muzzleLight;
  WeaponGlow glow;
  float timeSinceShot;   // seconds, 0 = idle
  uint8_t triggerHeld;
  uint8_t secondShotQueued;
  uint8_t locked[2];
  float fireDelay;       // frames, 0 = none
};
static_assert(sizeof(BlasterPrivate) == 192);

struct BlasterAkimboPrivate {
  Player* owner;
  int32_t fireAnimState;
  MuzzleFlash muzzleLight;
  WeaponGlow glow;
};
static_assert(sizeof(BlasterAkimboPrivate) == 84);

extern const MobyClass Blaster_Class;
extern const MobyClass BlasterAkimbo_Class;
// The two auto-aim records (level index below 3, and 3 and up).
extern const AutoAimParams Blaster_AimRecords[2];

int32_t Blaster_Init(Moby* moby);
void Blaster_Update(Moby* moby, float dt);
void Blaster_Destroy(Moby* moby);
void Blaster_TypeLoad(MobyType* type);
int32_t BlasterAkimbo_Init(Moby* moby);
void BlasterAkimbo_Update(Moby* moby, float dt);
void BlasterAkimbo_Destroy(Moby* moby);

Moby* Blaster_SpawnAkimbo(Moby* unused, Player* owner);
void Blaster_SetAkimbo(Moby* moby, Moby* secondGun);
void Blaster_GetMuzzles(Moby* moby, VEC4* points, int32_t* count, int32_t gun);
bool Blaster_FireShots(Moby* moby, const VEC4* points, const VEC4* directions, int32_t gun, int32_t count);
bool Blaster_FireShot(Moby* moby, const VEC4* point, const VEC4* direction, int32_t level);
void Blaster_AfterFire(Moby* moby, int32_t gun, int32_t count);
void BlasterAkimbo_StartFire(Moby* secondGun, int32_t count);
