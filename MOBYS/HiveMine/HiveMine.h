// The hive mine weapon (weapon 6): the HiveMineGlove throws a HiveMine in an arc at the aimed
// point; the mine tumbles, lands upright, gets a swarm manager, lets out five explosive bees one
// every 8 frames and hovers, humming, while they hunt. It ends after 1800 frames or when its swarm
// ends: with mod 14 it bursts (1200 within 2 and three HiveMineShrapnel pieces), else it fades.
// The owner's own Wrench kicks an armed mine to a new place; the swarm follows it.
#pragma once
#include <cstdint>

#include "CORE/Player/aim.h"
#include "ENGINE/grid.h"
#include "ENGINE/moby.h"
#include "ENGINE/shrapnel.h"
#include "MOBYS/throw_aim.h"

struct Player;
struct SND_Positional;
struct Sprite;

constexpr Signature HIVE_MINE_GLOVE_SIG = 0x55861C27;  // "HIVEMINEGLOVE"
constexpr Signature HIVE_MINE_SIG = 0x7A74EB73;        // "HIVEMINE", also its form below level 3
constexpr Signature HIVE_MINE_UPGRADED_FORM = 0x4143F293;
constexpr Signature HIVE_MINE_SHRAPNEL_SIG = 0xAE7E02E3;  // "HIVEMINESHRAPNEL"

// Glove: state byte 5 while a throw is under way; the second state byte is the throw signal.
enum { HIVE_GLOVE_THROWING = 5, HIVE_GLOVE_SIGNAL_THROW = 1 };

// Mine states.
enum {
  HIVE_MINE_GET_SWARM = 0,
  HIVE_MINE_FLYING = 1,
  HIVE_MINE_OVER_GAP = 2,
  HIVE_MINE_LANDED = 3,
  HIVE_MINE_RELEASING = 4,
  HIVE_MINE_ARMED = 5,
  HIVE_MINE_END = 6,
  HIVE_MINE_END_BURST = 7,
  HIVE_MINE_FADING = 8,
};

struct HiveMineGlovePrivate {
  Player* owner;
  VEC3 aimPoint;
  float refireDelay;  // seconds
  float throwDelay;   // seconds
  Reticle reticle;
  uint8_t aimValid;
};

struct HiveMinePrivate {
  Player* owner;
  GridNode gridLink;
  VEC3 accel;
  Moby* swarm;
  VEC3 spinAxis;
  uint32_t beeCount;
  VEC3 velocity;
  float spinRate;
  float alpha;
  uint32_t fallFrames;
  float scale;
  SND_Positional* humSound;
  Sprite* halo[8];
  uint32_t airFrames;
  float hoverLift;
  float bobPhase;
  int32_t level;
  uint8_t beesOut;
  uint8_t haloOn;
};

extern const MobyClass HiveMineGlove_Class;
extern const MobyClass HiveMine_Class;
extern const MobyClass HiveMineShrapnel_Class;
// The glove's aim record.
extern ThrowAimParams HiveMineGlove_AimParams;

void HiveMineGlove_StaticInit();
int32_t HiveMineGlove_Init(Moby* moby);
void HiveMineGlove_Destroy(Moby* moby);
void HiveMineGlove_Update(Moby* moby, float dt);
void HiveMineGlove_PostPose(Moby* moby);
void HiveMineGlove_Fire(Moby* moby, const VEC3* aimPoint);

Moby* HiveMine_Spawn(Player* owner, Moby* thrower, const VEC3* start, const VEC3* direction, float speed);
int32_t HiveMine_Init(Moby* moby);
void HiveMine_Destroy(Moby* moby);
void HiveMine_Update(Moby* moby, float dt);
int32_t HiveMine_Damage(Moby* mine, int32_t kind, int32_t grade, const VEC4* point, const VEC4* direction,
                        Moby* source, float amount);
void HiveMine_CheckUpgrade(Moby* mine);
void HiveMine_StartHum(Moby* mine);
void HiveMine_StopHum(Moby* mine);
void HiveMine_UpdateHalo(Moby* mine);
void HiveMine_Burst(Player* owner, Moby* mine);
void HiveMine_TypeLoad(MobyType* type);

int32_t HiveMineShrapnel_Init(Moby* moby);
void HiveMineShrapnel_Destroy(Moby* moby);
void HiveMineShrapnel_Update(Moby* moby, float dt);
void HiveMineShrapnel_TypeLoad(MobyType* type);
