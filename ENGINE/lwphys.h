// Bounce physics for many small thrown things (debris pieces, bolts). A body moves on an exact
// ballistic arc; instead of testing the world every frame it casts one swept query along its
// future parabola and bounces at the found contact time when that comes. Casts are rationed:
// bodies wait in a ring of ids shared by a kind of body, and only a budget of them (growing with
// the backlog) are cast per frame. A body that keeps landing on flat ground, or bounces straight
// up, switches to an analytic hop on a level floor; one slower than the rest speed stops.
// Everything is per frame: velocities in units per frame, gravity negative (downward).
#pragma once
#include <cstddef>
#include <cstdint>

#include "ENGINE/collision_result.h"
#include "SHARED/maths.h"

// One kind of body's tuning, static data of the caller; the last three words are derived by
// LWPHYS_PrepareParams.
struct LWPHYS_Params {
  float gravity;
  float restSpinDamping;  // the callers damp a resting body's spin with it
  float friction;
  float restitution;
  float spinCoupling;
  float spinDamping;
  float restSpeed;
  float steepBounce;
  float flatGround;
  float contactTimeLimit;
  int32_t flatContacts;
  float startFreeTime;
  float bounceFreeTime;
  float contactMargin;
  float lookAhead;
  float fallDepth;
  uint32_t mask;
  uint32_t value;
  float lookAheadSquared;
  float twiceFallDepth;
  float inverseGravity;
};
static_assert(sizeof(LWPHYS_Params) == 84);

enum : uint8_t {
  LWPHYS_DONE = 0x01,       // nothing to hit within the horizon: no more casts
  LWPHYS_FLOOR_HOP = 0x02,
  LWPHYS_AT_REST = 0x04,
  LWPHYS_QUEUED = 0x08,
  LWPHYS_CONTACT = 0x10,    // a contact is pending
  LWPHYS_BOUNCED = 0x20,    // for the callers
};

struct LWPHYS_Body {
  uint8_t flags;
  uint8_t count;  // counted flat contacts in a row
  uint16_t id;
  VEC3 velocity;
  VEC3 spinAxis;
  float spinSine;
  float spinCosine;
  float freeTime;
  VEC3 normal;
  float contactTime;
};
static_assert(sizeof(LWPHYS_Body) == 56);

struct LWPHYS_Queue {
  uint16_t* ring;
  int32_t log2Capacity;
  int32_t mask;
  int32_t capacity;
  int32_t head;
  int32_t pending;
  int32_t base;
  int32_t shift;
  int32_t maximum;
  int32_t budget;
  uint16_t nextId;
};

struct LWPHYS_FloorState {
  float verticalSpeed;
  VEC3 spinAxis;
  float spinSine;
  float spinCosine;
  float timeToContact;  // 0 at rest
};

// The ring takes the largest power of two of ids not above size (the storage holds size ids);
// the divisor is rounded up to a power of two.
void LWPHYS_QueueInit(LWPHYS_Queue* queue, uint16_t* storage, int32_t size, int32_t base, int32_t divisor,
                      int32_t maximum);
void LWPHYS_QueueClear(LWPHYS_Queue* queue);
void LWPHYS_QueueComputeBudget(LWPHYS_Queue* queue);
void LWPHYS_QueueConsume(LWPHYS_Queue* queue);
void LWPHYS_PrepareParams(LWPHYS_Params* params);
void LWPHYS_InitBody(LWPHYS_Body* body, LWPHYS_Queue* queue, const LWPHYS_Params* params, const VEC3* velocity,
                     const VEC3* spinAxis, float spinSine, float spinCosine);
// One frame of a body not at rest; horizon: frames ahead the body still matters.
void LWPHYS_Step(LWPHYS_Body* body, LWPHYS_Queue* queue, VEC3* position, CollisionResult* result,
                 const LWPHYS_Params* params, float radius, float horizon);
void LWPHYS_GetState(LWPHYS_FloorState* out, const LWPHYS_Body* body);
// One frame of the vertical floor hop: 0 once at rest, else 1.
int LWPHYS_StepFloor(LWPHYS_FloorState* state, VEC3* position, const LWPHYS_Params* params);

void LWPHYS_Bounce(LWPHYS_Body* body, VEC3* position, const LWPHYS_Params* params, float radius);
void LWPHYS_Reflect(LWPHYS_Body* body, const LWPHYS_Params* params, float radius);
void LWPHYS_CastArc(LWPHYS_Body* body, VEC3* position, CollisionResult* result, const LWPHYS_Params* params,
                    float radius, float horizon);

// Swept queries cast since program start (for tests and benchmarks).
uint32_t LWPHYS_CastCount();
