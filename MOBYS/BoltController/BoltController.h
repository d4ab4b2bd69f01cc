// The level's one bolt controller: its budget, divided between the breakable crates and the
// enemies, and the hooks of its type that run the bolt actors. Also the model-only Bolt type,
// whose forms give the three bolt models, and the plain BoltGrabber type.
#pragma once
#include <cstdint>

#include "ENGINE/moby.h"

struct BoltControllerPvars {
  uint32_t boltAmnt;          // the bolts the level hands out, crates and enemies together
  uint32_t boltAmountReplay;  // the same in challenge mode
  uint32_t pad[2];
};
static_assert(sizeof(BoltControllerPvars) == 16);

struct BoltControllerState {
  float enemyShare;      // 70 % of the amount
  uint32_t crateMinimum;
  uint32_t crateRange;
};
static_assert(sizeof(BoltControllerState) == 12);

extern const MobyClass BoltController_Class;
extern const MobyClass Bolt_Class;
extern const MobyClass BoltGrabber_Class;

int32_t BoltController_Init(Moby* moby);
void BoltController_Destroy(Moby* moby);
// A breaking crate or a dying enemy turned into spewed bolts.
void BoltController_SpewBolts(Moby* moby);
// The bolts a destroyed enemy is worth.
uint32_t BoltController_BoltsForMoby(Moby* moby);
// The level's controller, or null.
Moby* BoltController_Get();
