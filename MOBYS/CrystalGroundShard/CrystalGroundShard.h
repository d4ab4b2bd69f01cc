// A crystal spike the wrench drives out of the ground in rings round the hero: hidden while its
// spawn delay runs, it shows itself with a sound, grows to full size within a few frames, hurts
// every enemy touching it in each frame of its short life, and breaks into white debris.
#pragma once
#include <cstddef>
#include <cstdint>

#include "ENGINE/grid.h"
#include "ENGINE/moby.h"
#include "MOBYS/crystal_common.h"

struct Player;

constexpr Signature CRYSTALSHARD_SIG = 0x3FDD057B;  // "CrystalGroundShard"
constexpr Signature CRYSTALSHARD_FORMS[2] = {0xDD3DCBBC, 0x44349A06};
constexpr int32_t CRYSTALSHARD_ENTRY = 244;

struct CrystalGroundShardState {
  Player* owner;
  float size;  // of the three matrix rows; 0.1 at Init
  float growth;
  float targetSize;
  uint32_t delay;  // frames before it shows itself and acts
  CrystalRide ride;
  GridNode grid;
};
static_assert(sizeof(CrystalGroundShardState) == 144);

extern const MobyClass CrystalGroundShard_Class;

// The direction becomes row 2; a life or growth of 0 keeps what Init drew. Null when the level
// has no shard type or no free instance of either form.
Moby* CrystalGroundShard_Spawn(Player* owner, const VEC3* position, const VEC3* direction, Moby* platform,
                               uint32_t delay, float life, float growth);
int32_t CrystalGroundShard_Init(Moby* shard);
void CrystalGroundShard_Update(Moby* shard, float dt);
void CrystalGroundShard_Destroy(Moby* shard);
void CrystalGroundShard_TypeLoad(MobyType* type);
void CrystalGroundShard_HitMobys(Moby* shard);
