// Geometry: vertical capsules against rays and spheres, segment capsules against spheres, the
// closest point of a triangle or segment, the projection of a triangle along a capsule's axis,
// and a plane through a point and two vectors.
//
// A vertical capsule has its base at the centre of its lower end sphere and its axis running
// straight up (+y) by the height. Triangle weights are (wA, wB, wC) as a VEC3, summing to 1.
#pragma once
#include <cstdint>

#include "SHARED/maths.h"

// The straight-down ray (0, -1, 0) against a vertical capsule.
int32_t GEOM_DownRayVsCapsuleNormal(float* t, VEC3* normal, const VEC3* origin, const VEC3* base, float maxLength,
                                    float radius, float height);
int32_t GEOM_DownRayHitsCapsule(const VEC3* origin, const VEC3* base, float maxLength, float radius, float height);
// Any ray with a unit direction against a vertical capsule.
int32_t GEOM_RayHitsCapsule(const VEC3* origin, const VEC3* dir, const VEC3* base, float maxLength, float radius,
                            float height);
int32_t GEOM_RayVsCapsuleNormal(float* t, VEC3* normal, const VEC3* origin, const VEC3* dir, const VEC3* base,
                                float maxLength, float radius, float height);
// 1 when the sphere centre lies closer than radius1 + radius2 to the capsule's axis segment.
int32_t GEOM_SphereHitsCapsule(const VEC3* centre, const VEC3* base, float radius1, float radius2, float height);
// Moves an overlapping sphere's centre out to radius1 + radius2 from the axis and returns 1.
int32_t GEOM_PushSphereOutOfCapsule(VEC3* centre, const VEC3* base, float radius1, float radius2, float height);
// The gap between the sphere centre and the capsule's surface (0 inside), the surface point and
// the unit normal, when the sphere overlaps the capsule.
int32_t GEOM_SphereVsCapsuleContact(float* distance, VEC3* surface, VEC3* normal, const VEC3* centre,
                                    const VEC3* base, float sphereRadius, float capsuleRadius, float height);
// A capsule along a segment (start, unit direction, length) against a sphere; t is the distance
// from the start to the segment point nearest the sphere centre.
int32_t GEOM_SegmentCapsuleVsSphere(float* t, const VEC3* centre, const VEC3* start, const VEC3* dir, float radius1,
                                    float length, float radius2);
// The segment parameter of p's projection (unclamped), with the clamped closest point.
float GEOM_ClosestPointOnSegment(VEC3* point, const VEC3* start, const VEC3* end, const VEC3* p);
// The squared distance from p to the triangle, with the weights of the closest point.
float GEOM_TriangleClosestBarycentric(VEC3* weights, const VEC3* p, const VEC3* a, const VEC3* b, const VEC3* c);
// 1 and the closest point when the squared distance is below maxDistanceSq.
int32_t GEOM_ClosestPointOnTriangleWithin(VEC3* point, const VEC3* p, const VEC3* a, const VEC3* b, const VEC3* c,
                                          float maxDistanceSq);
// In the x-y plane: the point of the edge P->Q nearest the origin (its z and parameter), and
// its squared distance.
float GEOM_ClosestOnEdge2D(float* z, float* param, const VEC3* p, const VEC3* q);
// In the x-y plane: the point of the triangle nearest the origin (its z and weights), and its
// squared distance.
float GEOM_TriangleNearest2D(float* z, VEC3* weights, const VEC3* a, const VEC3* b, const VEC3* c);
// A capsule on the local z axis from -h to +h against a triangle in that frame: the squared
// distance between axis and triangle, with the axis coordinate of the contact.
float GEOM_CapsuleVsTriangleLocal(float* axis, VEC3* weights, const VEC3* a, const VEC3* b, const VEC3* c,
                                  float halfLength, float radiusSq);
// The plane through point spanned by u and v: n.p + distance = 0 on it.
void GEOM_PlaneFromVectors(VEC3* normal, float* distance, const VEC3* point, const VEC3* u, const VEC3* v);
