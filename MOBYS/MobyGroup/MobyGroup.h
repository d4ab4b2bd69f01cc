// Watches up to eight mobys and removes itself once all of them are gone; its state byte counts
// the members gone so far, for scripts that read it.
#pragma once
#include <cstddef>
#include <cstdint>

#include "ENGINE/moby.h"

// Level data: "MobyLink mobysToCheck[ 8 ]; u8 destroyed; u8 count; u8 pad[ 14 ];" (48 bytes).
struct MobyGroupPvars {
  MobyLink mobysToCheck[8];
  uint8_t destroyed;  // bit i once member i is gone
  uint8_t count;      // the leading members, written at Init
  uint8_t pad[14];
};
static_assert(sizeof(MobyGroupPvars) == 48 && offsetof(MobyGroupPvars, destroyed) == 32);

extern const MobyClass MobyGroup_Class;

int32_t MobyGroup_Init(Moby* group);
void MobyGroup_Update(Moby* group, float dt);
