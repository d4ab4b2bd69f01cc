// The Barrage (weapon 15): the multi-lock rocket launcher. While held it locks onto up to six
// targets (seven upgraded) and draws a reticle on each; a salvo launches six (seven)
// BarrageRockets for one unit of ammunition, one per locked target and the rest free. Rockets home
// in yaw only, corkscrew without a target, explode on the first thing their step meets (direct
// damage to a struck moby, splash within one unit) and expire after 36 frames. Upgraded, a salvo
// also strikes every listed enemy within 15 units of the weapon.
#pragma once
#include <cstdint>

#include "CORE/Player/aim.h"
#include "CORE/Player/autoaim.h"
#include "ENGINE/moby.h"

struct Player;
struct SND_Positional;
struct FX_SegmentEffect;

constexpr Signature BARRAGE_SIG = 0x61FDB24F;         // "BARRAGE", also its form
constexpr Signature BARRAGE_ROCKET_SIG = 0x9751F038;  // "BARRAGEROCKET", also its form
constexpr Signature BARRAGE_RELOAD_SOUND = 0x39686F69;
constexpr Signature BARRAGE_FLIGHT_SOUND = 0x2AC52A27;
constexpr Signature BARRAGE_EXPLOSION_SOUND = 0x7872AE64;
constexpr int32_t BARRAGE_WEAPON = 15;
constexpr int32_t BARRAGE_MAX_ROCKETS = 7;

enum { BARRAGE_READY = 0, BARRAGE_FIRED = 8 };

struct BarragePrivate {
  Player* owner;
  int32_t animState;  // 3 while the firing animation runs
  Reticle reticles[BARRAGE_MAX_ROCKETS];
  uint8_t reloadSoundPending;  // a salvo left ammunition: the reload sound is still to play
  uint8_t pad[3];
};
static_assert(sizeof(BarragePrivate) == 292);

struct BarrageRocketPrivate {
  Player* owner;
  Moby* target;
  int32_t level;  // 0 to 3
  VEC3 direction;
  float speed;  // units per frame
  SND_Positional* flightSound;
  int8_t spinSign;
  uint8_t pad[3];
  float pitch, yaw;
  FX_SegmentEffect* trail;
  VEC3 trailPoint;
};
static_assert(sizeof(BarrageRocketPrivate) == 60);

extern const MobyClass Barrage_Class;
extern const MobyClass BarrageRocket_Class;
extern const AutoAimParams Barrage_AimRecord;

int32_t Barrage_Init(Moby* moby);
void Barrage_Update(Moby* moby, float dt);
void Barrage_Destroy(Moby* moby);
void Barrage_TypeLoad(MobyType* type);
void Barrage_FireRocket(Moby* moby, const VEC3* position, const VEC3* direction, Moby* target);
void Barrage_Blast(Moby* moby);
void Barrage_AfterFire(Moby* moby);
// Rockets per salvo, which is also the most targets locked.
int32_t Barrage_RocketsPerSalvo(int32_t slot);

Moby* BarrageRocket_Spawn(const VEC3* position, const VEC3* direction, int32_t level, Moby* target, float speed);
int32_t BarrageRocket_Init(Moby* moby);
void BarrageRocket_Destroy(Moby* moby);
void BarrageRocket_Update(Moby* moby, float dt);
void BarrageRocket_TypeLoad(MobyType* type);
void BarrageRocket_Steer(Moby* rocket);
// 1 on a contact (the rocket stays put; result and contact describe it), else the rocket moves.
int32_t BarrageRocket_Move(Moby* rocket, CollisionResult* result, VEC3* contact, const VEC3* direction,
                           const Moby* ignore, float step);
void BarrageRocket_ApplyScale(Moby* rocket);
void BarrageRocket_EmitTrail(Moby* rocket);
// The yaw turn of a rocket of the level, per frame.
float BarrageRocket_TurnRate(int32_t level);
