// Steering around a collection of avoid triggers: boxes and vertical cylinders that walkers keep
// out of. A collection is a moby of the type "TriggerCollection" whose pvars list trigger volume
// pointers and whose state byte counts them.
#pragma once
#include <cstdint>

#include "SHARED/maths.h"

struct Moby;
struct TriggerVolume;

enum { NAVUTIL_MAX_TRIGGERS = 14 };

// The linked moby when it is a TriggerCollection, else null.
Moby* NavUtil_AsCollection(Moby* link);
// The collection's triggers (up to 14) when the link names a TriggerCollection moby, else none.
int32_t NavUtil_GetTriggers(Moby* collection, TriggerVolume* const** triggers);
// For each trigger, pushes the position out in x and z and bends the direction around it; 1, or 0
// after reporting a trigger kind that cannot be avoided (the rest are left unchecked).
int32_t NavUtil_AvoidTriggers(Moby* collection, VEC3* direction, VEC3* position, VEC2* aim);
// The box part: 1 when the position was pushed out through a face and the direction changed.
int32_t NavUtil_AvoidBox(const TriggerVolume* box, VEC3* direction, VEC3* position, VEC2* aim);
