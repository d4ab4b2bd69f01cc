// Spawning pickups when the type's reserve is used up (the instance farthest from the hero is
// thrown away and reused) and the expiry of a pickup that keeps falling.
#pragma once
#include <cstdint>

#include "SHARED/signature.h"

struct Moby;
struct MobyType;

Moby* MOBY_SpawnRecycling(MobyType* type, Signature form, Moby* source);
Moby* MOBY_SpawnByClassRecycling(Signature typeSignature, Signature form, Moby* source);
// 1 when the pickup's age passed 5 seconds and it was destroyed.
int32_t Pickup_Expire(Moby* moby);
