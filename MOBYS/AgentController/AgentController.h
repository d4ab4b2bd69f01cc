// The one AgentController of a level owns the drones of the agents weapon: it keeps the list of
// living drones, releases new ones where an AgentsBomb strikes, sweeps out the dying, spreads the
// drones over the nearby enemies every frame and runs each drone's update itself.
#pragma once
#include <cstdint>

#include "ENGINE/moby.h"

struct CollisionResult;

constexpr Signature AGENT_CONTROLLER_SIG = 0x95D70560;  // "AGENTCONTROLLER"
enum { AGENT_CONTROLLER_MAX = 8, AGENT_RELEASE_MAX = 4, AGENT_CANDIDATES = 8, AGENT_SPREAD_PASSES = 40 };

struct AgentControllerPrivate {
  Moby* agents[AGENT_CONTROLLER_MAX];  // the living drones, packed at the front
  MobyType* agentType;
  uint8_t count;
  uint8_t maxAgents;
  uint8_t escortCount;  // living escorts of the current escort group
  uint8_t pad;
};
static_assert(sizeof(AgentControllerPrivate) == 40);

// One drone's candidates of this frame, nearest first.
struct AgentCandidates {
  struct Pair {
    Moby* enemy;
    float distanceSq;
  } pairs[AGENT_CANDIDATES];
  uint32_t count;
  uint32_t index;
  uint8_t settled;
};

extern const MobyClass AgentController_Class;

int32_t AgentController_Init(Moby* moby);
void AgentController_Destroy(Moby* moby);
void AgentController_Update(Moby* moby, float step);
int32_t AgentController_ValidPointer();
int32_t AgentController_HasRoom();
int32_t AgentController_ReleaseAgents(const VEC3* point, const CollisionResult* hit, Moby*** firstOut);
void AgentController_DestroyAllAgents();
// The resolution of shared candidates: runs passes until one changes nothing, at most 40; gives
// the passes run.
int32_t AgentController_Spread(AgentCandidates* work, int32_t count);
// Forgets the cached controller (a new level).
void AgentController_Reset();
