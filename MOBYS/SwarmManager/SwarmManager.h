// The swarm manager: the invisible moby that steers the five explosive bees of one hive mine. It
// stands above its mine as the bees' home, wakes when an enemy comes within 6, hands its idle
// bees enemies within 15 and lets them join one every 13 frames; with the fetch mod (13) and no
// enemy near it sends them after lying health and ammunition pickups and carried bolts. It ends
// when all five members are gone, and tells its mine. At most two swarms live per player slot.
#pragma once
#include <cstdint>

#include "ENGINE/moby.h"

struct Player;

constexpr Signature SWARM_MANAGER_SIG = 0xA6FC50BB;  // "SWARMMANAGER", also its form
constexpr int32_t SWARM_MEMBERS = 5;

// Manager states.
enum { SWARM_SET_UP = 0, SWARM_SEARCHING = 2, SWARM_ENGAGED = 3, SWARM_COLLECTING = 4 };
// Target kinds of a slot.
enum { SWARM_TARGET_NONE = -1, SWARM_TARGET_MOBY = 0, SWARM_TARGET_BOLT = 1 };
// Bee modes given with a target.
enum { SWARM_MODE_ATTACK = 1, SWARM_MODE_FETCH = 2 };

struct SwarmTarget {
  int32_t kind;  // SWARM_TARGET_*
  union {
    Moby* moby;        // kind 0: the enemy or pickup
    uint32_t carrier;  // kind 1: the id of the bolts' carrier
  };
  VEC3 position;  // kind 1: where the bolt lies
};
static_assert(sizeof(SwarmTarget) == 20);

struct SwarmManagerPrivate {
  Player* owner;
  SwarmTarget slots[SWARM_MEMBERS];
  Moby* bees[SWARM_MEMBERS];
  uint32_t released;  // members allowed to attack so far
  Moby* mine;
  uint8_t dead[SWARM_MEMBERS];
};

extern const MobyClass SwarmManager_Class;

Moby* SwarmManager_Spawn(Moby* mine, Player* owner);
Moby* SwarmManager_Release(Moby* mine, Moby* manager);
void SwarmManager_SetGoal(Moby* manager, const VEC3* point);
void SwarmManager_Activate(Moby* manager);
void SwarmManager_SetSlot(Moby* manager, Moby* bee, int32_t index);
void SwarmManager_KillMember(Moby* manager, int32_t index);
void SwarmManager_ClearMember(Moby* manager, int32_t index);
void SwarmManager_ResetCount(Player* player);
// The mine ends: its swarm, while still its own, no longer knows it (and so never tells it to end).
void SwarmManager_ForgetMine(Moby* manager, const Moby* mine);
// Live swarms of the player's slot.
int32_t SwarmManager_GetCount(const Player* player);

void SwarmManager_PreInit(MobyType* type);
int32_t SwarmManager_Init(Moby* moby);
void SwarmManager_Destroy(Moby* moby);
void SwarmManager_Update(Moby* moby, float dt);

void SwarmManager_DismissBees(Moby* manager);
void SwarmManager_ReleaseNext(Moby* manager);
int32_t SwarmManager_AnyInSphere(Moby* manager, float radius);
int32_t SwarmManager_AssignTargets(Moby* manager);
int32_t SwarmManager_FindPickups(Moby* manager);
void SwarmManager_ClearTargets(Moby* manager);
bool SwarmManager_AllDead(const Moby* manager);
