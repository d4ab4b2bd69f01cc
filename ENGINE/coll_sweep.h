// Swept queries: a sphere moved along a line before it is moved for real (a fixed radius, or a
// radius growing with the distance, as the follow camera's view cone), along a ballistic arc,
// and the six-sided contact query that turns a sphere's contacts into one push-out vector. They
// share the candidate buffer and representations of the collision queries.
#pragma once
#include <cstdint>

#include "ENGINE/collision_result.h"
#include "SHARED/maths.h"

// The distance along the unit direction at which the sphere first touches the world or a grid
// object (maxDistance when nothing; may be 0 or negative when it touches at the start).
float COLL_SegmentFraction(const VEC3* origin, const VEC3* direction, uint16_t mask, uint16_t value, float maxDistance,
                           float radius);
// The same for a sphere whose radius grows from startRadius to endRadius over the length. A start
// radius below 2^-6 steps as if it were 2^-6 (a zero radius would never advance).
float COLL_ConeSweep(const VEC3* origin, const VEC3* direction, uint16_t mask, uint16_t value, uint16_t polyMask,
                     float length, float startRadius, float endRadius);
// 1 when the sphere on the arc start + velocity t + acceleration t^2 / 2 meets something before
// maxTime: the earliest time, its contact point and result.
int32_t COLL_SweepQueryEx(float* time, VEC3* contact, CollisionResult* result, const VEC3* start,
                          const VEC3* velocity, const VEC3* acceleration, uint16_t mask, uint16_t value, float radius,
                          float maxTime);
// 1 with the vector that moves the sphere clear of its kept side contacts; 0 (push untouched)
// when it touches nothing.
int32_t COLL_SidePushOut(VEC3* push, const VEC3* centre, uint16_t mask, uint16_t value, uint16_t polyMask,
                         float radius);

struct ColSideSlot;
// The contacts of a sphere by side (slots 0 -x, 1 +x, 2 -y, 3 +y, 4 -z, 5 +z, each the shortest
// vector offered; squared length 1e30 = empty), and their filtering into one push.
void COLL_SideContactsFilter(ColSideSlot slots[6], const VEC3* centre, uint16_t mask, uint16_t value,
                             uint16_t polyMask, float radius);
int32_t COLL_SidePushFromSlots(VEC3* push, const ColSideSlot slots[6], float radius);

// A ray with unit direction: where it enters the sphere (centre, squared radius), and how far P
// must move back against it so that K lies on the sphere around P.
float COLL_RayEnterSphere(const VEC3* origin, const VEC3* direction, const VEC3* centre, float radiusSq);
float COLL_RayLeaveSphere(const VEC3* k, const VEC3* direction, const VEC3* p, float radiusSq);
