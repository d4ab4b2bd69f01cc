// The explosive bee: one of the five a hive mine lets into its swarm. It wanders and hovers in a
// small cloud round the swarm's goal; given an enemy it backs off to a wind-up point, dives and
// strikes it once (an upgraded weapon also poisons) and is gone; given a pickup or a carried bolt
// (the fetch mod) it knocks it toward the hero and returns. It lives 1800 frames; a dismissed bee
// drifts and fades out. Two ribbons trail it.
#pragma once
#include <cstdint>

#include "EFFECTS/beams.h"
#include "ENGINE/moby.h"
#include "MOBYS/SwarmManager/SwarmManager.h"

struct Player;

constexpr Signature EXPLOSIVE_BEE_SIG = 0xB932F1EF;  // "EXPLOSIVEBEE", also its form below level 3
constexpr Signature EXPLOSIVE_BEE_UPGRADED_FORM = 0x7E9CC249;
constexpr int32_t HIVE_MINE_WEAPON = 6;

enum {
  BEE_SPAWNED = 0,
  BEE_LAUNCH = 1,
  BEE_START_WANDER = 2,
  BEE_WANDER = 3,
  BEE_START_HOVER = 4,
  BEE_HOVER = 5,
  BEE_START_FETCH = 6,
  BEE_FETCH = 7,
  BEE_START_ATTACK = 8,
  BEE_WIND_UP = 9,
  BEE_DIVE = 10,
  BEE_STRIKE = 11,
  BEE_DISMISSED = 12,
  BEE_FADING = 13,
};

struct ExplosiveBeePrivate {
  Player* owner;
  VEC3 goal;
  VEC3 turnSpring;
  SwarmTarget target;
  int32_t slot;
  Moby* swarm;
  float alpha;
  float speed;
  float hoverFrames;
  int32_t mode;  // 0 none, SWARM_MODE_*
  int32_t level;
  float scale;
  RibbonEmitter ribbonA, ribbonB;
  uint8_t trailOn;
};

extern const MobyClass ExplosiveBee_Class;

Moby* ExplosiveBee_Spawn(Moby* mine, Moby* swarm, const VEC3* start, const VEC3* direction, int32_t slot,
                         int32_t level);
void ExplosiveBee_SetTargetMoby(Moby* bee, Moby* target, int32_t mode);
void ExplosiveBee_SetTargetPos(Moby* bee, const SwarmTarget* target, int32_t mode);
void ExplosiveBee_ClearTarget(Moby* bee);
bool ExplosiveBee_HasValidTarget(const Moby* bee);
void ExplosiveBee_TakeTarget(Moby* bee);
int32_t ExplosiveBee_Init(Moby* bee);
void ExplosiveBee_Destroy(Moby* bee);
void ExplosiveBee_TypeLoad(MobyType* type);
void ExplosiveBee_Update(Moby* bee, float dt);
void ExplosiveBee_RandomPointNear(VEC3* out, const VEC3* centre, float radius);
float ExplosiveBee_SteerToward(Moby* bee, const VEC3* point);
float ExplosiveBee_MoveToward(Moby* bee, const VEC3* point);
