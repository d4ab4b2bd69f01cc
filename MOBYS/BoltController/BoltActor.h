// Bolts, the currency: not mobys but 132-byte actors of one actor class. A spewed bolt bounces on
// the bounce physics, settles, rests (riding the moby it landed on) and flies to the hero when the
// hero comes near; the hero is paid when it arrives. A bolt that finds no actor, falls out of the
// world or flies too far is paid at once, so money is never lost. Resting bolts far from the
// camera sleep in a small store (BoltStore.h) and are drawn by BoltDraw.cpp.
#pragma once
#include <cstdint>

#include "ENGINE/lwphys.h"
#include "SHARED/maths.h"
#include "SHARED/signature.h"

struct ActorClass;
struct Moby;
struct GDE_Sound;

enum : uint16_t { BOLT_BOUNCING = 0, BOLT_SETTLING = 1, BOLT_RESTING = 2, BOLT_COLLECTED = 3 };
enum { BOLT_DENOMINATIONS = 5 };

struct BoltRest {
  float tumbleSign;   // +1 or -1
  int32_t sparkle;    // frames to the next sparkle
  int32_t column, row;  // sleep-store cell, clamped to the store
  uint32_t id;
};
struct BoltSettle {
  LWPHYS_FloorState floor;
  float blend;
  float headingX, headingZ;
};
struct BoltFlight {
  VEC3 direction;
  float speed;
  float progress;
  int32_t trail;
};

struct BoltActor {
  uint16_t state;         // BOLT_*
  uint16_t denomination;  // 0 to 4
  VEC3 right, up, forward;
  VEC3 position;
  float cameraDistance;   // written by the drawing each frame; 0 at spawn
  Moby* carrier;          // the moby it lies on, or null
  VEC3 local;             // position in the carrier's frame
  union {
    LWPHYS_Body body;     // bouncing
    BoltSettle settle;    // settling
    BoltRest rest;        // resting
    BoltFlight flight;    // collected
  };
  float timer;            // frames before a bouncing bolt is rescued
};
static_assert(sizeof(BoltActor) == 132);

struct BoltDenomination {
  uint32_t model;
  uint32_t value;
  float radius;
  uint32_t unused;
  Signature sound;
  uint32_t glowCount;
  uint32_t glowColour;
  float glowSize;
  float glowSizeStep;
  float glowOffset;
  float glowOffsetStep;
};
static_assert(sizeof(BoltDenomination) == 44);
extern const BoltDenomination BoltDenominations[BOLT_DENOMINATIONS];

// Level start (the controller type's type load) and its pre-init.
void BoltActor_Init();
void BoltActor_Reset();

// Splits the amount into the fewest bolts and spawns them from the smallest up at the source.
void BoltActor_SpewAmount(Moby* source, uint32_t amount);
void BoltActor_SetCollectRadius(float radius);
// The hero's second collect point (a thrown wrench, else parked far away).
void BoltActor_SetCollectPoint2(VEC3 point);
VEC3 BoltActor_GetCollectPoint2();
// Resting bolts strictly inside the radius, in actor order, at most max.
int32_t BoltActor_FindInRadius(uint32_t* ids, VEC3* positions, int32_t max, const VEC3* centre, float radiusSquared);
// Every resting bolt with that id flies to the hero.
void BoltActor_ReleaseCarried(uint32_t id);

// Null when the actor pool is full (the value is then paid at once).
BoltActor* BoltActor_Spawn(int32_t denomination, const Moby* source);
BoltActor* BoltActor_SpawnWithVelocity(int32_t denomination, const VEC3* position, const VEC3* velocity,
                                       const VEC3* right, const VEC3* up, const VEC3* forward);
BoltActor* BoltActor_SpawnResting(int32_t denomination, const VEC3* position, Moby* carrier);
BoltActor* BoltActor_SpawnDropped(int32_t denomination, const VEC3* position);
void BoltActor_StartCollect(BoltActor* bolt);

// The class and its actors, for the store, the drawing, tests and benchmarks.
ActorClass* BoltActor_Class();
template <typename F>
void BoltActor_ForEach(F&& f);
int32_t BoltActor_Count();
// The sleep pass is due this frame (set by the controller's frame hook, cleared after the pass).
void BoltActor_SetSleepPass(int32_t due);
int32_t BoltActor_SleepPassDue();
// The bolts' bounce tuning, their collision mask and the frame's magnet target height.
const LWPHYS_Params* BoltActor_Params();

#include "ENGINE/actor.h"
template <typename F>
void BoltActor_ForEach(F&& f) {
  ActorClass* cls = BoltActor_Class();
  for (ActorBlock* b = cls->firstBlock; b; b = b->next)
    for (int32_t i = 0; i < b->used; ++i) f(static_cast<BoltActor*>(ACTOR_Element(cls, b, i)));
}
