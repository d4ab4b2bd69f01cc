// The vendor machine: idles while the hero is far, greets him when he comes within 8 units,
// shows its prompt within 2.5 units and opens the vendor screen on TRIANGLE there. It stands in
// the collision grid so that the hero runs into it.
#pragma once
#include <cstdint>

#include "ENGINE/grid_handle.h"
#include "ENGINE/moby.h"

struct vendorPvars {
  uint32_t lastAnimPlayed;  // VENDOR_ANIM_*
  uint32_t vendorType;      // not read
  uint8_t bSellsWeapons;    // the screen also offers weapons the hero does not own
  uint8_t pad[7];
};
static_assert(sizeof(vendorPvars) == 16);

enum : uint32_t { VENDOR_ANIM_GREET = 0, VENDOR_ANIM_FAR = 1, VENDOR_ANIM_NEAR = 2 };
constexpr float VENDOR_NEAR_SQ = 64.0f, VENDOR_PROMPT_SQ = 6.25f;
constexpr int32_t VENDOR_PROMPT_TEXT = 276;
constexpr uint32_t VENDOR_BUTTON = 0x1000;  // TRIANGLE

extern const MobyClass vendor_Class;

int32_t vendor_Init(Moby* vendor);
void vendor_Destroy(Moby* vendor);
void vendor_Update(Moby* vendor, float dt);
