// Geometry: rays against spheres and boxes, ray clipping by planes, bounds of spheres, boxes,
// cones and prisms, closest points on oriented boxes, sphere and capsule overlap with boxes and
// pushing a sphere out of a box.
//
// Yes-or-no tests return 1 or 0 and write their outputs only on a hit. Sphere rays take a unit
// direction, a length limit and the squared radius; box rays take a parameter limit, and a hit at
// t is the point origin + t * direction. A "scaled" box has three rows of a uniformly scaled
// matrix (each of length s) and half extents in its own unscaled units; the caller passes s².
#pragma once
#include <cstdint>

#include "SHARED/maths.h"

// start, end and end - start, 36 bytes.
struct GeomSegment {
  VEC3 start, end, delta;
};
static_assert(sizeof(GeomSegment) == 36);

// Rays against spheres; t = 0 when the origin is inside. Normals are unit, (0, 1, 0) at the centre.
int32_t GEOM_RayVsSphere(float* t, const VEC3* origin, const VEC3* dir, const VEC3* centre, float maxLength,
                         float radiusSq);
int32_t GEOM_RayVsSphereNormal(float* t, VEC3* normal, const VEC3* origin, const VEC3* dir, const VEC3* centre,
                               float maxLength, float radiusSq);
// The same test with rel = origin - centre and both dot products given by the caller.
int32_t GEOM_RayVsSphereRel(float* t, VEC3* normal, const VEC3* rel, const VEC3* dir, float maxLength, float radiusSq,
                            float dirDotRel, float relDotRel);
int32_t GEOM_DownRayVsSphereNormal(float* t, VEC3* normal, const VEC3* origin, const VEC3* centre, float maxLength,
                                   float radiusSq);
int32_t GEOM_RayHitsSphere(const VEC3* origin, const VEC3* dir, const VEC3* centre, float maxLength, float radiusSq);
int32_t GEOM_DownRayHitsSphere(const VEC3* origin, const VEC3* centre, float maxLength, float radiusSq);

// Bounds.
void GEOM_MakeSegment(const VEC3* start, const VEC3* end, GeomSegment* segment);
void GEOM_AabbUnion(VEC3* min, VEC3* max, const VEC3* minA, const VEC3* maxA, const VEC3* minB, const VEC3* maxB);
void GEOM_AabbAddSphere(VEC3* min, VEC3* max, const VEC3* centre, float radius);
void GEOM_AabbAddPoint(VEC3* min, VEC3* max, const VEC3* point);
// Bounds of an oriented box whose centre is given in its own axes.
void GEOM_ObbToAabb(VEC3* min, VEC3* max, const VEC3* centre, const VEC3* half, const VEC3* axis0, const VEC3* axis1,
                    const VEC3* axis2);
// extent_i = sum over k of |axis_k[i]| * half[k].
void GEOM_AbsTransformExtents(VEC3* extent, const VEC3* half, const VEC3* axis0, const VEC3* axis1, const VEC3* axis2);
void GEOM_ConeBounds(VEC3* min, VEC3* max, const VEC3* apex, const VEC3* axis, float length, float baseRadius);
// Extent of a search volume reaching size.z (may be negative) along axis2 from origin, whose
// rectangle has half widths size.x on axis0 and size.y on axis1: the box holds the origin and
// that rectangle at the far end (min_i = origin_i + min(v_i - w_i, 0), max likewise).
void GEOM_ObbExtentOnAxes(VEC3* min, VEC3* max, const VEC3* origin, const VEC3* size, const VEC3* axis0,
                          const VEC3* axis1, const VEC3* axis2);

// Boxes against points, rays and spheres.
int32_t GEOM_AabbOverlap(const VEC3* a, const VEC3* b, const VEC3* half);
int32_t GEOM_AabbOverlapMargin(const VEC3* a, const VEC3* b, const VEC3* half, float margin);
int32_t GEOM_RayVsAabbInterval(float* tIn, float* tOut, const VEC3* origin, const VEC3* dir, const VEC3* centre,
                               const VEC3* half, float maxParam);
// localDir holds the direction's dot products with the three axes.
int32_t GEOM_RayVsObbLocal(float* t, const VEC3* origin, const VEC3* localDir, const VEC3* centre, const VEC3* half,
                           const VEC3* axis0, const VEC3* axis1, const VEC3* axis2, float maxParam);
int32_t GEOM_RayVsObbLocalNormal(float* t, VEC3* normal, const VEC3* origin, const VEC3* localDir, const VEC3* centre,
                                 const VEC3* half, const VEC3* axis0, const VEC3* axis1, const VEC3* axis2,
                                 float maxParam);
int32_t GEOM_RayVsObb(float* t, const VEC3* origin, const VEC3* dir, const VEC3* centre, const VEC3* half,
                      const VEC3* axis0, const VEC3* axis1, const VEC3* axis2, float maxParam);
int32_t GEOM_RayVsScaledObb(float* t, const VEC3* origin, const VEC3* dir, const VEC3* centre, const VEC3* half,
                            const VEC3* row0, const VEC3* row1, const VEC3* row2, float maxParam, float scaleSq);
int32_t GEOM_RayVsScaledObbNormal(float* t, VEC3* normal, const VEC3* origin, const VEC3* dir, const VEC3* centre,
                                  const VEC3* half, const VEC3* row0, const VEC3* row1, const VEC3* row2,
                                  float maxParam, float scaleSq);
int32_t GEOM_DownRayVsScaledObb(float* t, const VEC3* origin, const VEC3* centre, const VEC3* half, const VEC3* row0,
                                const VEC3* row1, const VEC3* row2, float maxParam, float scaleSq);
int32_t GEOM_DownRayVsScaledObbNormal(float* t, VEC3* normal, const VEC3* origin, const VEC3* centre,
                                      const VEC3* half, const VEC3* row0, const VEC3* row1, const VEC3* row2,
                                      float maxParam, float scaleSq);
// Narrows [0, maxParam] to the side n.p + d >= offset of each plane (x, y, z normal, w distance);
// writes both ends always. The caller decides from tIn < tOut.
void GEOM_ClipRayToPlanes(float* tIn, float* tOut, const VEC3* origin, const VEC3* dir, const VEC4* planes,
                          int32_t count, float maxParam, float offset);
// Squared distance from p to the box (0 inside); always writes the closest point.
float GEOM_ClosestPointOnObb(VEC3* point, const VEC3* centre, const VEC3* half, const VEC3* axis0, const VEC3* axis1,
                             const VEC3* axis2, const VEC3* p);
float GEOM_ClosestPointOnScaledObb(VEC3* point, const VEC3* centre, const VEC3* half, const VEC3* row0,
                                   const VEC3* row1, const VEC3* row2, const VEC3* p);
// 1 when the squared world distance from the sphere centre to the box is below the squared radius.
int32_t GEOM_SphereVsObb(const VEC3* sphereCentre, const VEC3* centre, const VEC3* half, const VEC3* row0,
                         const VEC3* row1, const VEC3* row2, float radiusSq, float scaleSq);
// Moves a touching sphere out of the box and returns 1; else 0 and the centre is unchanged.
int32_t GEOM_PushSphereOutOfObb(VEC3* sphereCentre, const VEC3* centre, const VEC3* half, const VEC3* row0,
                                const VEC3* row1, const VEC3* row2, float radius, float scaleSq);
// Separating-axis test of a capsule segment against a scaled box given by its own min and max.
int32_t GEOM_CapsuleVsObb(const VEC3* boxMin, const VEC3* boxMax, const VEC3* row0, const VEC3* row1, const VEC3* row2,
                          const VEC3* boxOrigin, const VEC3* start, const VEC3* dir, float length, float scaleSq,
                          float scaledRadius);
