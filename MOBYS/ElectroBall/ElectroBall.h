// The ElectroBall: a crackling ball of electricity that the shock rocket leaves on its shots and
// on the enemies it strikes. It sits at a point or on a moby, keeps two random arcs alive around
// it and, given a strike radius, reaches out with an arc to each enemy that comes near and
// damages it once per arc, paying the shock rocket its kill experience.
//
// The arcs live in one table of eight arc slots shared by every ball and by the shock rocket's
// shots. A slot is named by a handle (reuse counter << 8 | slot index), so an owner whose slot was
// taken over sees its handle go stale instead of steering another owner's arc. A target arc
// (priority 1.0) may take the place of a random arc (0.0), never the reverse.
#pragma once
#include <cstdint>

#include "EFFECTS/spawner.h"
#include "ENGINE/moby.h"

struct Player;

constexpr Signature ELECTRO_BALL_SIG = 0x5495B11A;  // "ELECTROBALL", also its form
constexpr Signature ELECTRO_BALL_UNTOUCHABLE_SIG = 0xC7358C6B;  // a type no arc ever strikes
constexpr int32_t ELECTRO_BALL_SLOTS = 8;
constexpr int32_t SHOCK_ROCKET_WEAPON = 8;

enum { ELECTRO_SLOT_FREE = 0, ELECTRO_SLOT_RESERVED = 1, ELECTRO_SLOT_RANDOM = 2, ELECTRO_SLOT_TARGET = 3 };

struct ElectroBallSlot {
  int32_t handle;  // valid only while it equals the owner's handle and mode is not free
  SpawnerNode arc;
  const SpawnerDesc* description;
  Moby* target;  // a target arc's moby; null otherwise and once that moby is dying
  VEC3 endPoint;
  VEC3 offset;   // a random arc's end relative to its start
  float life;    // frames
  float priority;  // 0 random, 1 target, -1 free
  int32_t mode;    // ELECTRO_SLOT_*
};

struct ElectroBallPrivate {
  Player* owner;   // paid the kill experience
  int32_t arcs[2];  // slot handles
  float arcTimers[2];  // frames until a lost arc is replaced
  Moby* attached;
  float arcRadius;
  int32_t damageEntry;
  float strikeRadius;  // 0: no strikes
  uint32_t unused;
};
static_assert(sizeof(ElectroBallPrivate) == 40);

extern const MobyClass ElectroBall_Class;

// A ball at the position (life in frames; 0 or below: no limit), or null when the level has no
// ElectroBall type or no free instance.
Moby* ElectroBall_Spawn(const VEC3* position, int32_t damageEntry, Player* owner, float life, float arcRadius,
                        float strikeRadius);
// A ball on the moby's aim point that follows the moby and ends when it starts dying.
Moby* ElectroBall_SpawnAtMoby(Moby* moby, int32_t damageEntry, Player* owner, float life, float arcRadius,
                              float strikeRadius);

int32_t ElectroBall_Init(Moby* moby);
void ElectroBall_Destroy(Moby* moby);
void ElectroBall_Update(Moby* moby, float dt);
void ElectroBall_TypeLoad(MobyType* type);
void ElectroBall_Strike(Moby* ball, Moby* moby);

// ---- The arc slots ----------------------------------------------------------------------------
// The start point is kept by the arc and read every frame: it must outlive the arc.

ElectroBallSlot* ElectroBall_GetSlot(int32_t handle);
// A target arc from start to the moby's aim point; 0 when the table is full of target arcs.
int32_t ElectroBall_AddSlot(const VEC3* start, Moby* moby);
// A random arc from start to a random point of the sphere of that radius; 0 when the table is full.
int32_t ElectroBall_AddRandomSlot(const VEC3* start, float radius);
void ElectroBall_UpdateSlot(int32_t handle, const VEC3* start);
void ElectroBall_FreeSlot(int32_t handle);
bool ElectroBall_IsTargeted(const Moby* moby);
int32_t ElectroBall_AllocSlot(float priority);
void ElectroBall_ResetSlot(int32_t handle);
// Forgets the table and its reuse counter (a new run of the module, and tests).
void ElectroBall_ModuleReset();
// A level restart: every slot is free again (the arcs' particles went with the particle reset and
// their owners with the level's mobys); the reuse counter runs on, so no old handle names a slot.
void ElectroBall_LevelRestart();
// The two arc descriptions (random, target), for inspection.
const SpawnerDesc* ElectroBall_RandomArcDesc();
const SpawnerDesc* ElectroBall_TargetArcDesc();
