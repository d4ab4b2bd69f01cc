// The level-1 drone's grenade: thrown in an arc, it bounces off the world keeping half its
// speed, flies through drones, the hero and other grenades, and explodes on any other moby, on its
// third bounce or after 300 frames, hurting every moby within 1.0.
#pragma once
#include <cstdint>

#include "ENGINE/moby.h"

constexpr Signature AGENTS_GRENADE_SIG = 0x3026F4E7;  // "AGENTSGRENADE", also its form

struct AgentsGrenadePrivate {
  VEC3 velocity;  // per frame
  Moby* owner;    // the drone that threw it; forgotten once it dies
  float spin;     // tumble per frame
  uint8_t bounces;
  uint8_t pad[3];
};
static_assert(sizeof(AgentsGrenadePrivate) == 24);

extern const MobyClass AgentsGrenade_Class;

Moby* AgentsGrenade_Launch(const VEC3* direction, const VEC3* position, Moby* owner);
int32_t AgentsGrenade_Init(Moby* grenade);
void AgentsGrenade_Destroy(Moby* grenade);
void AgentsGrenade_Update(Moby* grenade, float step);
void AgentsGrenade_TypeLoad(MobyType* type);
void AgentsGrenade_Explode(Moby* grenade);
