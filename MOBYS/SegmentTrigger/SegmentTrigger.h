// Sets the level switch named by its own uid to 1 the first time the hero enters its volume,
// then removes itself for good.
#pragma once
#include <cstdint>

#include "ENGINE/moby.h"

// Level data: "TriggerLink trigger; u32 pad[ 3 ];" (16 bytes).
struct SegmentTriggerPvars {
  TriggerLink trigger;
  uint32_t pad[3];
};
static_assert(sizeof(SegmentTriggerPvars) == 16);

enum : uint8_t { SEGMENTTRIGGER_CHECK_TRIGGER = 0 };

extern const MobyClass SegmentTrigger_Class;

int32_t SegmentTrigger_Init(Moby* trigger);
void SegmentTrigger_Update(Moby* trigger, float dt);
