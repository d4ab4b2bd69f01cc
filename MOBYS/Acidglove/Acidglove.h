// The acid glove (weapon 4): the held glove that lobs Zevidazi acid bombs. A bomb splashes where
// it lands, hurting everything near once, then lies there as a hidden acid pool that hurts
// everything near every frame once one of its droplets has landed. Mod 7 sets pool victims
// burning; mod 8 glues hurt pool victims in place with a ZevidaziEpoxy.
#pragma once
#include <cstdint>

#include "CORE/Player/aim.h"
#include "ENGINE/moby.h"

struct Player;
struct SND_Positional;
struct FX_QuadPrimitive;

constexpr Signature ACIDGLOVE_SIG = 0x672858D8;       // "ACIDGLOVE"
constexpr Signature ZEVIDAZI_SIG = 0x12B9DF1C;        // "ZEVIDAZI", also the bomb's form below level 3
constexpr Signature ZEVIDAZI_UPGRADED_FORM = 0x840B3C8D;
constexpr Signature ZEVIDAZI_EPOXY_SIG = 0xEF73BD77;  // "ZEVIDAZIEPOXY"
constexpr int32_t ACIDGLOVE_WEAPON = 4;

// Glove: state byte 5 once a throw started; the second state byte is the throw signal.
enum { ACIDGLOVE_THROWING = 5 };
enum { ACIDGLOVE_SIGNAL_THROW = 1, ACIDGLOVE_SIGNAL_THROWN = 2 };
// Bomb states.
enum { ZEVIDAZI_FLYING = 0, ZEVIDAZI_POOL = 1 };

struct AcidglovePrivate {
  Player* owner;
  VEC3 throwDirection;
  float throwDirectionW;
  float refireDelay;  // seconds
  float throwDelay;   // seconds
  Reticle reticle;
};
static_assert(sizeof(AcidglovePrivate) == 68);

struct ZevidaziPrivate {
  Player* owner;
  float spinSpeed;  // radians a frame
  float gravity;    // a frame
  float timer;      // seconds: the fuse in flight, the pool's time afterwards
  VEC3 velocity;
  float spare;      // the throw direction's w
  VEC3 spinAxis;
  float spinAxisW;
  float speed;
  float trailTimer;
  int32_t level;
  float spawnFrame;  // the main loop's frame counter at the spawn
  int32_t acidLanded;
  SND_Positional* sizzle;
};
static_assert(sizeof(ZevidaziPrivate) == 72);

struct ZevidaziEpoxyPrivate {
  Player* owner;
  Moby* victim;
  Moby* bomb;
  VEC3 offset;  // epoxy position - victim position
  float offsetW;
};
static_assert(sizeof(ZevidaziEpoxyPrivate) == 28);

extern const MobyClass Acidglove_Class;
extern const MobyClass Zevidazi_Class;
extern const MobyClass ZevidaziEpoxy_Class;

int32_t Acidglove_Init(Moby* moby);
void Acidglove_Update(Moby* moby, float dt);
void Acidglove_Destroy(Moby* moby);
// The glove's animation events: the throw itself, while the throw signal is 1. Always handled.
int32_t Acidglove_AnimEvent(Moby* moby, ANIM_Event* event);
void Acidglove_StartThrow(Moby* moby, Moby* target);

float Zevidazi_GetSpawnFrame(const Moby* bomb);
Moby* Zevidazi_Spawn(Player* owner, Moby* glove, const VEC4* hand, const VEC4* direction, float speed);
int32_t Zevidazi_Init(Moby* moby);
void Zevidazi_Destroy(Moby* moby);
void Zevidazi_Update(Moby* moby, float dt);
void Zevidazi_TypeLoad(MobyType* type);
void Zevidazi_Land(Moby* bomb, float height, float splashRadius);
void Zevidazi_Splash(Moby* bomb);
void Zevidazi_Damage(float radius, Moby* bomb, int32_t entry);
// The update of a droplet that carries its bomb (its pointer and spawn frame in the follow offsets).
void Zevidazi_DropletUpdate(FX_QuadPrimitive* droplet, float bombBits, float spawnFrame);

int32_t ZevidaziEpoxy_Spawn(Moby* victim, Moby* bomb, uint32_t colour);
int32_t ZevidaziEpoxy_Init(Moby* moby);
void ZevidaziEpoxy_Destroy(Moby* moby);
void ZevidaziEpoxy_Update(Moby* moby, float dt);
void ZevidaziEpoxy_TypeLoad(MobyType* type);
