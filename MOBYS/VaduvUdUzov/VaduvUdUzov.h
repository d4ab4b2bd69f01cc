// The drones of the agents weapon (weapon 5): released where an AgentsBomb strikes, they live
// 900 frames, follow the hero on foot, idle, wander and hop, and chase and attack the enemy the
// AgentController gives them: melee blows at level 0, grenades at level 1, twin lasers from level
// 2, rockets with mod 11 and a self-destructing charge in overtime with mod 10. An upgraded weapon
// releases a whole group as escorts, which fly in formation around the hero instead of walking.
// A drone ends in three pieces of VaduvUdUzovShrapnel.
#pragma once
#include <cstdint>

#include "CORE/behaviors/jumpmove.h"
#include "ENGINE/grid.h"
#include "ENGINE/moby.h"

struct Sprite;
struct GDE_Sound;

constexpr Signature VADUV_SIG = 0xCD682D01;            // "VADUVUDUZOV", also its form
constexpr Signature VADUV_SHRAPNEL_SIG = 0x3935285B;   // "VADUVUDUZOVSHRAPNEL"
constexpr Signature VADUV_AGENT_ZONE_SIG = 0x91C12CE2;  // a type of other level builds
constexpr Signature VADUV_OBSTACLE_SIG = 0x90ADE4EB;    // never stood beside at placement
constexpr int32_t AGENTS_WEAPON = 5;

// Moby states.
enum {
  VADUV_IDLE = 0, VADUV_WANDER = 1, VADUV_HOP = 2, VADUV_LAND = 3, VADUV_FOLLOW = 4, VADUV_CHASE = 5,
  VADUV_NONE = 6, VADUV_MELEE = 7, VADUV_GRENADE = 8, VADUV_LASER = 9, VADUV_SELF_DESTRUCT = 10,
  VADUV_DIVE = 11, VADUV_ESCORT_SHOOT = 12, VADUV_ESCORT_WAIT = 13, VADUV_APPEAR = 14, VADUV_ESCORT = 15,
  VADUV_HIDDEN = 16,
};
enum { VADUV_LOF_UNTESTED = 0, VADUV_LOF_CLEAR = 1, VADUV_LOF_BLOCKED = 2 };
enum { VADUV_LIFETIME = 900, VADUV_HALO_COUNT = 8 };

// What an escort keeps in the bytes of the walking state.
struct EscortFields {
  float turnRateX, turnRateZ;  // spring rates of the forward row's x and z
  float speed, speedRate;      // dive and formation speed with its spring rate
  Sprite* halo[VADUV_HALO_COUNT];
  VEC3 upRate;                 // spring rate of the up row leaning into the move
};
static_assert(sizeof(EscortFields) <= sizeof(JumpMoveState));

struct AgentState {
  GridNode gridLink;  // the drone's own DynaGrid entry
  union {
    JumpMoveState move;
    EscortFields escort;
  };
  VEC3 workPoint;  // wander target, hop base; for escorts the x and z formation jitter
  Moby* target;
  int32_t timer;
  Moby* rideMoby;
  MATRIX34 rideMatrix;  // rideMoby's matrix as seen last frame
  MATRIX34 rideOffset;  // the drone's matrix in rideMoby's frame
  float searchRadius, keepRadius;
  uint32_t lineOfFire;  // VADUV_LOF_*, this frame's
  int32_t escortRefire;
  uint32_t gridFlags;
  uint8_t meleeHits;
  uint8_t isEscort;
  uint8_t releaseIndex;
  uint8_t haloOn;
  uint8_t handToggle;
  uint8_t weaponLevel;
  uint8_t overtimeMod;
  uint8_t rocketMod;
  uint8_t fireRequest;
  uint8_t rocketDelay;
  uint8_t expired;
  uint8_t pad;
};
static_assert(sizeof(AgentState) == 244);

// {range, minimum facing cosine, attack state}.
struct AgentAttack {
  float range, cosine;
  int32_t state;
};

// A walking tuning record: the jump mover's parameters and the walk animation.
struct AgentMoveRecord {
  JumpMoveParams params;
  int32_t walkAnim;
};

struct MobyDistance;

extern const MobyClass VaduvUdUzov_Class;
extern const MobyClass VaduvUdUzovShrapnel_Class;
// The four drone sounds: grenade launch, laser, explosion, rocket launch (null when missing).
extern GDE_Sound* VaduvUdUzov_Sounds[4];
extern const AgentMoveRecord VaduvUdUzov_Walk, VaduvUdUzov_Follow, VaduvUdUzov_ChaseRecord;

inline AgentState* VaduvUdUzov_State(Moby* m) { return static_cast<AgentState*>(m->privateData); }

// The frame the escort's halo hangs in (the drone's rows, at its joint 1), rebuilt each post-pose.
const MATRIX4* VaduvUdUzov_HaloFrame(Moby* drone);
Moby* VaduvUdUzov_Spawn(const MATRIX4* frame, uint8_t onWall, uint8_t escort, int32_t index);
void VaduvUdUzov_Activate(Moby* drone, Moby* rideMoby);
void VaduvUdUzov_SetTarget(Moby* drone, Moby* enemy);
int32_t VaduvUdUzov_IsEscort(Moby* drone);
int32_t VaduvUdUzov_UpdateSearchRadii(Moby* drone);
int32_t VaduvUdUzov_GatherEnemies(Moby* drone, MobyDistance* out, int32_t max);
void VaduvUdUzov_SetState(Moby* drone, int32_t state, int32_t force);
void VaduvUdUzov_Expire(Moby* drone);
int32_t VaduvUdUzov_ChooseState(Moby* drone);
int32_t VaduvUdUzov_ChooseIdleOrFollow(Moby* drone);
AgentAttack VaduvUdUzov_GetAttack(Moby* drone);
uint32_t VaduvUdUzov_CheckLineOfFire(Moby* drone, VEC3* dirOut, float* distOut);
int32_t VaduvUdUzov_WalkTo(Moby* drone, const VEC3* goal, const AgentMoveRecord* record);
void VaduvUdUzov_Blast(Moby* drone);
void VaduvUdUzov_Relink(Moby* drone);
void VaduvUdUzov_FollowRide(Moby* drone);
void VaduvUdUzov_StoreRideOffset(Moby* drone);

int32_t VaduvUdUzov_Init(Moby* drone);
void VaduvUdUzov_Destroy(Moby* drone);
void VaduvUdUzov_Update(Moby* drone, float step);
int32_t VaduvUdUzov_Damage(Moby*, int32_t, int32_t, const VEC4*, const VEC4*, Moby*, float);
void VaduvUdUzov_TypeLoad(MobyType* type);
void VaduvUdUzov_PostPose(Moby* drone);

// Escorts (the states 11 to 15).
void VaduvUdUzov_UpdateEscort(Moby* drone);
void VaduvUdUzov_EscortEnter(Moby* drone, int32_t state);
void VaduvUdUzov_EscortMove(Moby* drone);
void VaduvUdUzov_GetEscortPoint(Moby* drone, VEC3* point, float* distance);
Moby* VaduvUdUzov_FindNearestEnemy(const VEC3* point, float* distance, float radius);
void VaduvUdUzov_EscortHalo(Moby* drone);
void VaduvUdUzov_FreeHalo(Moby* drone);

// The end of a drone: its effect and three debris pieces.
void VaduvUdUzov_Burst(Moby* drone, uint8_t expired);
