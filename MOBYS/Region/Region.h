// Binds a zone to up to 32 draw groups: while the camera is in the zone those groups are drawn.
// It registers itself only while the level loads; it never updates nor draws.
#pragma once
#include <cstddef>
#include <cstdint>

#include "ENGINE/moby.h"

// Level data: "Toggle groups[32]; TriggerLink zone; u32 pad[ 3 ];" (48 bytes).
struct RegionPvars {
  Toggle groups[32];
  TriggerLink zone;
  uint32_t pad[3];
};
static_assert(sizeof(RegionPvars) == 48 && offsetof(RegionPvars, zone) == 32);

extern const MobyClass Region_Class;

int32_t Region_Init(Moby* region);
