// Geometry: swept tests of ballistic arcs. An arc starts at p with velocity v under the constant
// acceleration a: its position at time t is p + v t + a t²/2. Each test answers with the first
// time within [0, max].
#pragma once
#include <cstdint>

#include "SHARED/maths.h"

// The axis-aligned box of the arc over [0, duration], grown by radius: the start, the end and
// the apex (where the velocity is perpendicular to a). That holds the whole arc when a lies along
// a world axis, as gravity does; a must not be zero.
void GEOM_ArcBounds(VEC3* min, VEC3* max, const VEC3* p, const VEC3* v, const VEC3* a, float radius, float duration);
// First time at which the arc crosses the plane n.x + d = 0 while moving against the normal.
int32_t GEOM_ArcHitsPlane(float* t, const VEC3* p, const VEC3* v, const VEC3* a, const VEC3* n, float max, float d);
// First time at which the arc's distance to the centre equals the radius (a must not be zero).
int32_t GEOM_ArcHitsSphere(float* t, const VEC3* p, const VEC3* v, const VEC3* a, const VEC3* centre, float max,
                           float radius);
// The span from the first to the last such time, clipped to [0, max].
int32_t GEOM_ArcSphereInterval(float* tIn, float* tOut, const VEC3* p, const VEC3* v, const VEC3* a,
                               const VEC3* centre, float max, float radius);
// First touch of an infinite cylinder (axis point q, unit axis n), with the axial coordinate there.
int32_t GEOM_ArcHitsCylinder(float* t, float* axial, const VEC3* p, const VEC3* v, const VEC3* a, const VEC3* q,
                             const VEC3* n, float max, float radius);
// The same for a capsule whose axis runs from base along n for length.
int32_t GEOM_ArcHitsCapsule(float* t, float* axial, const VEC3* p, const VEC3* v, const VEC3* a, const VEC3* base,
                            const VEC3* n, float max, float length, float radius);
// Clips the time interval intervals[0] (x start, y end) to where u t + b t²/2 stays within
// [lo, hi]; writes 0, 1 or 2 intervals and returns their count.
int32_t GEOM_ArcSlabIntervals(VEC2* intervals, float u, float b, float lo, float hi);
// First entry time after 0 into an axis-aligned box; an arc starting inside counts only on
// re-entry.
int32_t GEOM_ArcHitsBoxLocal(float* t, const VEC3* p, const VEC3* v, const VEC3* a, const VEC3* centre,
                             const VEC3* half, float max);
// The box test in the frame of an object's uniformly scaled world matrix m: centre, half extents
// and radius are in box units. Writes the time, the world contact point and unit world normal.
int32_t GEOM_ArcHitsObbContact(float* t, VEC3* contact, VEC3* normal, const VEC3* p, const VEC3* v, const VEC3* a,
                               const VEC3* centre, const VEC3* half, float radius, float max, const MATRIX4* m);
