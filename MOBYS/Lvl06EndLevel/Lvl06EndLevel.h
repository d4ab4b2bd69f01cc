// The end of level 6: once the four enemy controllers it watches are empty, the side door (a
// HutDoor) starts watching the hero; when the hero enters the end volume the level is marked
// completed, the two closing movies play and the game leaves for level 23.
#pragma once
#include <cstddef>
#include <cstdint>

#include "ENGINE/moby.h"

// Level data: "MobyLink controllers[4]; TriggerLink endTrigger; MobyLink sideDoor; u32 pad[2];".
struct Lvl06EndLevelPvars {
  MobyLink controllers[4];  // EnemyControllers
  TriggerLink endTrigger;
  MobyLink sideDoor;        // a HutDoor
  uint32_t pad[2];
};
static_assert(sizeof(Lvl06EndLevelPvars) == 32 && offsetof(Lvl06EndLevelPvars, sideDoor) == 20);

constexpr int32_t LVL06_EXIT_LEVEL = 23;

extern const MobyClass Lvl06EndLevel_Class;

int32_t Lvl06EndLevel_Init(Moby* end);
void Lvl06EndLevel_Update(Moby* end, float dt);
void Lvl06EndLevel_NextMovie(void* end);
void Lvl06EndLevel_ExitLevel(void* end);
