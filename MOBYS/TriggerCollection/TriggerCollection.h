// One area made of up to 14 trigger volumes, for death triggers, navigation's avoid areas and
// weapons. It never updates nor draws; its state byte holds the number of leading volumes.
#pragma once
#include <cstdint>

#include "ENGINE/moby.h"

// Level data: "TriggerLink triggers[ 14 ];" (56 bytes).
struct TriggerCollectionPvars {
  TriggerLink triggers[14];
};
static_assert(sizeof(TriggerCollectionPvars) == 56);

extern const MobyClass TriggerCollection_Class;

int32_t TriggerCollection_Init(Moby* collection);
void TriggerCollection_FixLinks(Moby* collection);
// The first of the collection's volumes that holds the point, or null.
TriggerVolume* TriggerCollection_FindContaining(Moby* collection, const VEC3* point);
// Pushes the point out of each volume in the XZ plane in turn; 1 when any volume moved it.
int32_t TriggerCollection_ClampOutsideXZ(Moby* collection, VEC3* point);
