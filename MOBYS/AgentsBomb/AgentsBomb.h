// The bomb the agents glove throws: it tumbles along a ballistic arc until its segment is blocked
// or it comes within 0.1 of a surface, has the AgentController release up to four drones there,
// gathers for 7 frames and spirals for 15 (in sub-steps of 0.2 frame) around them, then activates
// them and ends. On an unscaled moby of class flag 8 the drones ride that moby.
#pragma once
#include <cstdint>

#include "ENGINE/collision_result.h"
#include "ENGINE/moby.h"

constexpr Signature AGENTS_BOMB_SIG = 0x223A1CCE;  // "AGENTSBOMB", also its form
enum { AGENTS_BOMB_FLY = 0, AGENTS_BOMB_GATHER = 1, AGENTS_BOMB_SPIRAL = 2 };

// One released drone's share of the release effect.
struct AgentsBombRibbon {
  Moby* drone;
  VEC3 side;
  VEC3 start;  // where its ribbon begins, 0.5 from the drone toward the bomb
  float angle, radius;
  float width;             // this frame's ribbon width
  float phasors[2][4][4];  // wobble and width: x, z, cosine, sine
};
static_assert(sizeof(AgentsBombRibbon) == 168);

struct AgentsBombPrivate {
  VEC3 accel;
  VEC3 spinAxis;
  VEC3 velocity;
  float spinRate;
  uint32_t releasedCount;
  float wobblePhase;
  Moby* surfaceMoby;
  AgentsBombRibbon ribbons[4];
};
static_assert(sizeof(AgentsBombPrivate) == 724);

struct RibbonEmitter;

extern const MobyClass AgentsBomb_Class;
// The four ribbon emitters every bomb of the level draws its release effect into.
RibbonEmitter* AgentsBomb_Ribbon(int32_t index);

Moby* AgentsBomb_Spawn(Moby* thrower, const VEC3* start, const VEC3* direction, float speed);
int32_t AgentsBomb_Init(Moby* bomb);
void AgentsBomb_Destroy(Moby* bomb);
void AgentsBomb_Update(Moby* bomb, float step);
void AgentsBomb_TypeLoad(MobyType* type);
void AgentsBomb_Release(Moby* bomb, const VEC3* point, const CollisionResult* hit);
