// What the drones' three shots share: their spawn frame, their launch sound, the drone's grid
// entry kept out of their own tests, their probe of the nearest surface and their blast.
#pragma once
#include <cstdint>

#include "ENGINE/collision_result.h"
#include "ENGINE/moby.h"

struct AgentState;

constexpr Signature AGENT_HERO_SIG = 0x667CB643;  // "GADWICK", the hero's type

// Row 2 = direction, row 0 = unit(up x direction), row 1 = direction x row 0, row 3 = position.
MATRIX4 AGENTSHOT_Frame(const VEC3* direction, const VEC3* position);
// Finds the type, spawns the shot and plays drone sound `sound` at it; null when either fails.
Moby* AGENTSHOT_Spawn(Signature type, Signature form, const VEC3* direction, const VEC3* position, int32_t sound);
// Plays one of the four drone sounds at the moby (nothing when it is missing).
void AGENTSHOT_PlaySound(Moby* at, int32_t sound);
// Sets (or clears) the exclusion bit on a drone's own grid entry; nothing without a drone.
void AGENTSHOT_FlagOwner(AgentState* owner, bool on);
// The nearest surface within radius (mask 0x68), the owner's entry skipped: the distance (radius
// when none) and what was met.
float AGENTSHOT_Probe(const Moby* shot, AgentState* owner, float radius, VEC3* contact, CollisionResult* result);
// Whether a moby met by a shot is one it passes: a drone or the hero (or, for grenades, another
// grenade).
bool AGENTSHOT_PassesThrough(const Moby* met, bool grenadesToo);
// Explosion sound and level effect 1 at the shot, then entry `entry` dealt to up to 10 mobys
// touching a sphere of 1.0 around it, the owner's entry skipped.
void AGENTSHOT_Blast(Moby* shot, AgentState* owner, int32_t entry);
// A warning of the shots' own source files.
void AGENTSHOT_Warn(const char* function, const char* path, int line, const char* text);
