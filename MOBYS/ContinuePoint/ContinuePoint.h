// Where the hero restarts: the point becomes the current continue point when the hero enters
// its volume or when another object sets its request flag, and stays current until another
// point takes over.
#pragma once
#include <cstddef>
#include <cstdint>

#include "ENGINE/moby.h"

// Level data: "TriggerLink activateTrigger; u8 index;" (8 bytes).
struct ContinuePointPvars {
  TriggerLink activateTrigger;
  uint8_t index;  // the continue-point index stored in the game state
  uint8_t pad[3];
};
static_assert(sizeof(ContinuePointPvars) == 8);

// Moby flag by which scripts ask a continue point to activate.
constexpr uint32_t CONTINUEPOINT_REQUEST = 0x200000;

extern const MobyClass ContinuePoint_Class;

int32_t ContinuePoint_Init(Moby* point);
void ContinuePoint_Update(Moby* point, float dt);
void ContinuePoint_Activate(Moby* point);
// The current continue point, null before any has activated.
Moby* ContinuePoint_Current();
// Forgets the current continue point (a new run of the module).
void ContinuePoint_ResetCurrent();
