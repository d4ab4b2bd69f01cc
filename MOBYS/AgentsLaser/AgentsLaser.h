// The twin laser of drones from level 2: a short bolt of a beam strip and five glows that flies
// 20 units a second for 5 seconds, passes drones and the hero, and ends in a flash of oriented
// quads (3 frames in, 15 out) where it hits or when its time is up.
#pragma once
#include <cstdint>

#include "ENGINE/moby.h"

struct AgentState;
struct FX_BeamPrimitive;
struct FX_QuadPrimitive;

constexpr Signature AGENTS_LASER_SIG = 0x2D8FDB11;  // "AGENTSLASER"
enum { AGENTS_LASER_GLOWS = 5, AGENTS_LASER_FLASH = 1 };

struct AgentsLaserPrivate {
  FX_BeamPrimitive* beam;
  AgentState* owner;  // the firing drone's private block
  float speed;        // per second
  FX_QuadPrimitive* glows[AGENTS_LASER_GLOWS];
  uint32_t spare;
};
static_assert(sizeof(AgentsLaserPrivate) == 36);

extern const MobyClass AgentsLaser_Class;

Moby* AgentsLaser_Spawn(const VEC3* direction, const VEC3* position, AgentState* owner);
int32_t AgentsLaser_Init(Moby* laser);
void AgentsLaser_Destroy(Moby* laser);
void AgentsLaser_Update(Moby* laser, float step);
void AgentsLaser_TypeLoad(MobyType* type);
// 1 when the bolt met something this frame (a victim is hurt on the way).
int32_t AgentsLaser_HitTest(Moby* laser);
void AgentsLaser_StartFlash(Moby* laser);
