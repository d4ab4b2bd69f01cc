// Frames the follow camera for wall jumps: from the hero's entering its volume until the first
// frame on which he is neither inside nor wall-jumping (after a short grace), it asks for its
// distance, height, look height and a yaw fixed at its own placement.
#pragma once
#include <cstddef>
#include <cstdint>

#include "ENGINE/moby.h"

// Level data: "TriggerLink volume; f32 camDist; ... u32 pad[2];" (32 bytes).
struct wallJumpTriggerPvars {
  TriggerLink volume;
  float camDist;         // used when above 0
  float camHeight;       // used when above -10
  float camLookUp;       // used when above -10
  float camAzimuth;      // written at Init from the placement
  float exitStateDelay;  // the running exit timer
  uint32_t pad[2];
};
static_assert(sizeof(wallJumpTriggerPvars) == 32 && offsetof(wallJumpTriggerPvars, exitStateDelay) == 20);

enum : uint8_t { WALLJUMP_IDLE = 0, WALLJUMP_ACTIVE = 1 };

extern const MobyClass wallJumpTrigger_Class;

int32_t wallJumpTrigger_Init(Moby* trigger);
void wallJumpTrigger_Update(Moby* trigger, float dt);
