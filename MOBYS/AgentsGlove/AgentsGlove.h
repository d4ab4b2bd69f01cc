// The agents glove (weapon 5): the held glove that aims a ballistic throw and, on the fire press,
// throws one AgentsBomb 18 frames later (23 without the fire ability or in hero state 30), then
// waits 180 frames. It neither aims nor fires while the AgentController has no room.
#pragma once
#include <cstdint>

#include "CORE/Player/aim.h"
#include "ENGINE/moby.h"
#include "MOBYS/throw_aim.h"

struct Player;

constexpr Signature AGENTS_GLOVE_FORM = 0x6CA211F1;
enum { AGENTS_GLOVE_THROWING = 5 };

struct AgentsGlovePrivate {
  Player* owner;
  VEC3 aimPoint;
  float refireDelay;  // frames
  Reticle reticle;
  float throwDelay;   // frames until the bomb leaves, 0 when idle
  uint8_t aimValid;
  uint8_t pad[7];
};
static_assert(sizeof(AgentsGlovePrivate) == 72);

extern const MobyClass AgentsGlove_Class;
extern const ThrowAimParams AgentsGlove_Aim;

int32_t AgentsGlove_Init(Moby* glove);
void AgentsGlove_Destroy(Moby* glove);
void AgentsGlove_Update(Moby* glove, float step);
// The horizontal speed of a throw from start to the aim point along up.
float AgentsGlove_ThrowSpeed(const VEC3* start, const VEC3* aim, const VEC3* up, VEC3* direction);
