// Collision queries: what gameplay asks of the world. Each looks at the world collision mesh and
// at the objects of the two DynaGrid grids (mobys, ties, shrubs), which it finds through the grids
// (filtered by mask and value: an object passes when its grid flags AND mask equal value), then
// tests against their own collision: a collision mesh placed by the object's matrix, or a moby's
// primitive sets (spheres, vertical capsules, boxes). Queries that return mobys also take a class
// mask: bit k admits moby kind k. Surfaces come back in a CollisionResult, written only when a
// nearer hit is found (so it ends describing the nearest one).
//
// All queries share the DynaGrid's candidate buffer: main thread only, never re-entered.
#pragma once
#include <cstdint>

#include "ENGINE/collision_result.h"
#include "SHARED/geom_boxes.h"
#include "SHARED/maths.h"

struct Moby;
struct MobyCollPrim;

struct MobyDistance {
  Moby* moby;
  float distanceSq;
};

// ---- Queries that return mobys (no world mesh) --------------------------------------------------

Moby* COLL_FindMobyTouchingSphere(const VEC3* centre, uint16_t mask, uint16_t value, uint32_t classMask, int32_t set,
                                  float radius);
int32_t COLL_GatherMobysTouchingSphere(Moby** out, int32_t maxCount, const VEC3* centre, uint16_t mask,
                                       uint16_t value, uint32_t classMask, int32_t set, float radius);
// Mobys whose position lies strictly within the radius, nearest first.
int32_t COLL_GatherMobysInSphere(MobyDistance* out, int32_t maxCount, const VEC3* centre, uint16_t mask,
                                 uint16_t value, uint32_t classMask, float radius);
Moby* COLL_FindNearestMobyInSphere(const VEC3* centre, uint16_t mask, uint16_t value, uint32_t classMask,
                                   float radius);
int32_t COLL_GridLineQuery(Moby** out, int32_t maxCount, const VEC3* origin, const VEC3* direction, uint16_t mask,
                           uint16_t value, uint32_t classMask, int32_t set, float length);
Moby* COLL_FindMobyOnDownSegment(const VEC3* point, uint16_t mask, uint16_t value, uint32_t classMask, int32_t set,
                                 float length);

// ---- Queries that resolve or report surfaces ----------------------------------------------------

void COLL_ResolveSphere(VEC3* centre, uint16_t mask, uint16_t value, float radius);
int32_t COLL_MobyQuery(VEC3* newCentre, VEC3* contact, const VEC3* centre, uint16_t mask, uint16_t value, float radius);
float COLL_RayQuery(VEC3* contact, CollisionResult* result, const VEC3* centre, uint16_t mask, uint16_t value,
                    uint16_t polyMask, float radius);
int32_t COLL_SweepQuery(VEC3* newCentre, VEC3* contact, VEC3* push, VEC3* toContact, float* distance,
                        CollisionResult* result, const VEC3* centre, uint16_t mask, uint16_t value, float radius);
int32_t COLL_SphereContactQuery(float* distance, VEC3* contact, CollisionResult* result, const VEC3* centre,
                                uint16_t mask, uint16_t value, float radius);
int32_t COLL_FloorQuery(float* drop, CollisionResult* result, const VEC3* point, uint16_t mask, uint16_t value,
                        float maxDrop);
int32_t COLL_DownRayQuery(float* drop, CollisionResult* result, const VEC3* point, uint16_t mask, uint16_t value,
                          const Moby* skip, float maxDrop);
int32_t COLL_FloorQuerySloped(float* drop, CollisionResult* result, const VEC3* point, uint16_t mask, uint16_t value,
                              float maxDrop, float minNormalY);
int32_t COLL_LosQuery(float* distance, CollisionResult* result, const VEC3* origin, const VEC3* direction,
                      uint16_t mask, uint16_t value, uint16_t polyMask, float length);
int32_t COLL_LosBetween(const GeomSegment* segment, float* fraction, CollisionResult* result);
int32_t COLL_LineQueryEx(float* distance, CollisionResult* result, const VEC3* origin, const VEC3* direction,
                         uint16_t mask, uint16_t value, const Moby* skip, float length);
int32_t COLL_SweepSegmentVsMobys(float* distance, CollisionResult* result, Moby** struck, const VEC3* origin,
                                 const VEC3* direction, uint16_t mask, uint16_t value, float length);

// ---- Sweeps of one collision mesh ------------------------------------------------------------

struct ColMesh;
// The nearest contact along the ray within length: against the world collision mesh as it lies,
// and against an object's collision mesh (a moby form's or a tie's or shrub's type's) placed by
// its matrix. Distance and normal are written on a contact.
int32_t COL_SweepVsMesh(float* distance, VEC3* normal, const VEC3* origin, const VEC3* direction, const ColMesh* mesh,
                        float length);
int32_t COL_SweepSphereVsMobyBox(float* distance, VEC3* normal, const VEC3* origin, const VEC3* direction,
                                 const ColMesh* mesh, const MATRIX4* matrix, float length);

// ---- Tests of one moby's primitives, placed by its matrix ------------------------------------

int32_t COLL_SphereVsMobyPrims(const VEC3* centre, const MobyCollPrim* prims, uint32_t count, const Moby* moby,
                               float radius);
// A sphere against the box of the moby's current form's collision mesh, placed by its matrix: 1
// when they touch; 0 for a form without a mesh.
int32_t COL_TestMobyBox(const VEC3* centre, const Moby* moby, float radius);
void COLL_PushOutOfMobyPrims(VEC3* centre, const MobyCollPrim* prims, uint32_t count, const Moby* moby, float radius);
int32_t COLL_SegmentTouchesMobyPrims(const VEC3* origin, const VEC3* direction, const MobyCollPrim* prims,
                                     uint32_t count, const Moby* moby, float length);
// Nearest-hit tests: best is the running best in and out; 1 when a primitive improved it.
int32_t COLL_RayVsMobyPrims(float* best, CollisionResult* result, const VEC3* origin, const VEC3* direction,
                            const MobyCollPrim* prims, uint32_t count, const Moby* moby);
int32_t COLL_DownRayVsMobyPrims(float* best, CollisionResult* result, const VEC3* point, const MobyCollPrim* prims,
                                uint32_t count, const Moby* moby);
int32_t COLL_DownSegmentTouchesMobyPrims(const VEC3* point, const MobyCollPrim* prims, uint32_t count,
                                         const Moby* moby, float length);
int32_t COLL_SphereContactVsMobyPrims(float* best, VEC3* contact, CollisionResult* result, const VEC3* centre,
                                      const MobyCollPrim* prims, uint32_t count, const Moby* moby);
