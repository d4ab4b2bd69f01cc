// The rocket of drones with mod 11: a straight rocket with a halo and a smoke trail that flies
// through drones and the hero and explodes on anything else or after 10 seconds in the air,
// hurting every moby within 1.0.
#pragma once
#include <cstdint>

#include "ENGINE/moby.h"

struct AgentState;
struct Sprite;

constexpr Signature AGENTS_ROCKET_SIG = 0x0D71F6C0;  // "AGENTSROCKET", also its form
enum { AGENTS_ROCKET_GLOWS = 4 };

struct AgentsRocketPrivate {
  AgentState* owner;  // the firing drone's private block
  Sprite* glows[AGENTS_ROCKET_GLOWS];
};
static_assert(sizeof(AgentsRocketPrivate) == 20);

extern const MobyClass AgentsRocket_Class;

Moby* AgentsRocket_Launch(const VEC3* direction, const VEC3* position, AgentState* owner);
int32_t AgentsRocket_Init(Moby* rocket);
void AgentsRocket_Destroy(Moby* rocket);
void AgentsRocket_Update(Moby* rocket, float step);
void AgentsRocket_TypeLoad(MobyType* type);
void AgentsRocket_Explode(Moby* rocket);
