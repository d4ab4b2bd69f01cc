// Kills the hero below a height, or inside (or outside) an area of trigger volumes, except
// where an ignore area holds him. The state byte chooses how he dies.
#pragma once
#include <cstddef>
#include <cstdint>

#include "ENGINE/moby.h"

// Level data: "MobyLink killAreas; MobyLink ignoreAreas; Toggle killHeroInTriggers; f32
// minYHeight; u8 pad[3];" (20 bytes).
struct DeathTriggerPvars {
  MobyLink killAreas;    // a TriggerCollection, null otherwise
  MobyLink ignoreAreas;  // a TriggerCollection, null otherwise
  Toggle killHeroInTriggers;  // 1 kills inside the kill areas, 0 outside them
  uint8_t pad0[3];
  float minYHeight;
  uint8_t pad[3];
  uint8_t pad1;
};
static_assert(sizeof(DeathTriggerPvars) == 20 && offsetof(DeathTriggerPvars, minYHeight) == 12);

// The death the state byte selects: 0 the normal one, 1 and 2 the others.
enum : uint8_t { DEATHTRIGGER_NORMAL = 0, DEATHTRIGGER_STATE46 = 1, DEATHTRIGGER_STATE43 = 2 };

extern const MobyClass DeathTrigger_Class;

int32_t DeathTrigger_Init(Moby* trigger);
void DeathTrigger_Update(Moby* trigger, float dt);
