// Geometry: rays, spheres and boxes.
#include "SHARED/geom_boxes.h"

#include <cmath>

namespace {

// Tests rays, spheres, capsules and boxes against each other and builds bounding boxes. The ray
// entry points mostly project their input and hand it to a few shared routines: RaySphere for
// spheres, and Slabs, reached through ObbLocal and ScaledObb, for boxes. The scaled variants take
// rows that are not normalised, with scaleSq as the squared length of a row, and work on the raw
// dot products. Those carry a factor of scaleSq over box units, so sizes have to be multiplied by
// it before they are compared.
const VEC3 kDown{0.0f, -1.0f, 0.0f};

// Ray against sphere, with rel = origin - centre, b = dir.rel and relRel = rel.rel.
int32_t RaySphere(float* tOut, float maxLength, float radiusSq, float b, float relRel) {
  // Solves t² + 2 b t + relRel - radiusSq = 0, which holds for a unit direction only. From 5 units
  // away, heading for the centre of a sphere of radius 1: b = -5, disc = 25 + 1 - 25 = 1, and t =
  // -1 + 5 = 4.
  float disc = b * b + radiusSq - relRel;
  if (disc < 0.0f) return 0;
  float root = std::sqrt(disc);
  float t = -root - b;
  if (t > maxLength) return 0;
  if (t < 0.0f) {
    // The near root lies behind: inside the sphere when the far root does not.
    if (b > root) return 0;
    t = 0.0f;
  }
  *tOut = t;
  return 1;
}

// The unit normal at rel + t dir, or (0, 1, 0) at the centre.
VEC3 SphereNormal(const VEC3& rel, const VEC3& dir, float t) {
  // For a ray that starts inside t is 0, so the normal points from the centre to the origin of the
  // ray.
  VEC3 n = V3MulAdd(rel, dir, t);
  float l2 = V3LenSq(n);
  if (l2 < MATH_NORMAL_ZERO_SQ) return VEC3{0.0f, 1.0f, 0.0f};
  return V3Scale(n, 1.0f / std::sqrt(l2));
}

int32_t RaySphereNormal(float* t, VEC3* normal, const VEC3& rel, const VEC3& dir, float maxLength, float radiusSq,
                        float b, float relRel) {
  float hit;
  if (!RaySphere(&hit, maxLength, radiusSq, b, relRel)) return 0;
  *normal = SphereNormal(rel, dir, hit);
  *t = hit;
  return 1;
}

float Comp(const VEC3& v, int i) { return i == 0 ? v.x : i == 1 ? v.y : v.z; }

// Slab test of the interval [0, maxParam]: per axis the slab [s - h, s + h] against the ray's
// coordinate d t. Bounds are compared as products with d, dividing only where a bound changes.
// lastAxis is the axis that last raised the start (-1 while it is 0).
int32_t Slabs(float* tIn, float* tOut, int* lastAxis, const VEC3& s, const VEC3& d, const VEC3& h, float maxParam) {
  float start = 0.0f, end = maxParam;
  int last = -1;
  for (int i = 0; i < 3; i++) {
    float si = Comp(s, i), di = Comp(d, i), hi = Comp(h, i);
    float lo = si - hi, up = si + hi;
    // A ray parallel to the slab has no crossing times: it is inside for the whole interval or
    // misses. This also keeps zero out of the divisions below.
    if (di == 0.0f) {
      if (lo > 0.0f || up < 0.0f) return 0;
    } else if (di > 0.0f) {
      if (lo > start * di) start = lo / di, last = i;
      if (up < end * di) end = up / di;
    } else {
      // A negative di reverses the comparisons and makes the upper bound the entry side. With s =
      // -5, h = 1, d = -1 and end = 10, up = -4 raises the start to 4 and lo = -6 lowers the end
      // to 6.
      if (up < start * di) start = up / di, last = i;
      if (lo > end * di) end = lo / di;
    }
    // Equality passes, so a ray that only touches an edge still counts as a hit.
    if (start > end) return 0;
  }
  *tIn = start;
  *tOut = end;
  *lastAxis = last;
  return 1;
}

VEC3 Project(const VEC3& v, const VEC3& a0, const VEC3& a1, const VEC3& a2) {
  // With rows of length s in place of unit axes, each result is s² times the box coordinate.
  return VEC3{V3Dot(v, a0), V3Dot(v, a1), V3Dot(v, a2)};
}

VEC3 Combine(const VEC3& k, const VEC3& a0, const VEC3& a1, const VEC3& a2) {
  // The way back from box coordinates to a world offset; after Project with scaled rows, the
  // values must first be divided by scaleSq.
  return V3Add(V3Add(V3Scale(a0, k.x), V3Scale(a1, k.y)), V3Scale(a2, k.z));
}

int32_t ObbLocal(float* t, VEC3* normal, const VEC3& origin, const VEC3& local, const VEC3& centre, const VEC3& half,
                 const VEC3& a0, const VEC3& a1, const VEC3& a2, float maxParam) {
  // Centre offset, direction and half extents must all be in the same projected units, as Slabs
  // compares them directly.
  VEC3 s = Project(V3Sub(centre, origin), a0, a1, a2);
  float tIn, tOut;
  int last;
  if (!Slabs(&tIn, &tOut, &last, s, local, half, maxParam)) return 0;
  if (normal) {
    if (last < 0) {
      *normal = V3Scale(local, -1.0f);  // from inside: against the direction, in box axes
    } else {
      // The ray enters through the face that looks against it: moving along +axis it meets the
      // negative face, whose outward normal is -axis.
      const VEC3& axis = last == 0 ? a0 : last == 1 ? a1 : a2;
      *normal = Comp(local, last) > 0.0f ? V3Scale(axis, -1.0f) : axis;
    }
  }
  *t = tIn;
  return 1;
}

int32_t ScaledObb(float* t, VEC3* normal, const VEC3& origin, const VEC3& local, const VEC3& centre, const VEC3& half,
                  const VEC3& r0, const VEC3& r1, const VEC3& r2, float maxParam, float scaleSq) {
  VEC3 n;
  // Offset and direction both carry the factor scaleSq, so scaling half to match leaves t in units
  // of the world direction. At scale 2, with the centre 10 ahead along a row and half 1: s = 20,
  // half = 4, local = 2, and t = (20 - 4) / 2 = 8, where the box of world half size 2 begins.
  if (!ObbLocal(t, normal ? &n : nullptr, origin, local, centre, V3Scale(half, scaleSq), r0, r1, r2, maxParam))
    return 0;
  // The normal has the length of a row, or is a unit direction times that length, so dividing by
  // the scale makes it a unit vector for a unit direction.
  if (normal) *normal = V3Scale(n, 1.0f / std::sqrt(scaleSq));
  return 1;
}

// The dot product of (0, -1, 0) with a row is just minus the row's y, so no projection is needed.
VEC3 DownLocal(const VEC3& r0, const VEC3& r1, const VEC3& r2) { return VEC3{-r0.y, -r1.y, -r2.y}; }

float Clamp(float v, float lo, float hi) { return v < lo ? lo : v > hi ? hi : v; }

// Local coordinates of p clamped into the box; returns the squared distance in those units.
float ClosestOnBox(VEC3* point, const VEC3& centre, const VEC3& half, const VEC3& a0, const VEC3& a1, const VEC3& a2,
                   const VEC3& p, float scaleSq) {
  VEC3 d = Project(V3Sub(p, centre), a0, a1, a2);
  VEC3 q{d.x / scaleSq, d.y / scaleSq, d.z / scaleSq};
  // A point inside the box is not changed by the clamp, so it is its own closest point, at
  // distance 0.
  VEC3 k{Clamp(q.x, -half.x, half.x), Clamp(q.y, -half.y, half.y), Clamp(q.z, -half.z, half.z)};
  *point = V3Add(centre, Combine(k, a0, a1, a2));
  VEC3 off = V3Sub(k, q);
  return V3LenSq(off);
}

}  // namespace

// ---- Rays against spheres -------------------------------------------------------------------

int32_t GEOM_RayVsSphere(float* t, const VEC3* origin, const VEC3* dir, const VEC3* centre, float maxLength,
                         float radiusSq) {
  VEC3 rel = V3Sub(*origin, *centre);
  return RaySphere(t, maxLength, radiusSq, V3Dot(*dir, rel), V3LenSq(rel));
}

int32_t GEOM_RayVsSphereNormal(float* t, VEC3* normal, const VEC3* origin, const VEC3* dir, const VEC3* centre,
                               float maxLength, float radiusSq) {
  VEC3 rel = V3Sub(*origin, *centre);
  return RaySphereNormal(t, normal, rel, *dir, maxLength, radiusSq, V3Dot(*dir, rel), V3LenSq(rel));
}

int32_t GEOM_RayVsSphereRel(float* t, VEC3* normal, const VEC3* rel, const VEC3* dir, float maxLength, float radiusSq,
                            float dirDotRel, float relDotRel) {
  // The caller supplies both dot products, which must belong to this rel and dir; nothing here
  // recomputes them.
  return RaySphereNormal(t, normal, *rel, *dir, maxLength, radiusSq, dirDotRel, relDotRel);
}

int32_t GEOM_DownRayVsSphereNormal(float* t, VEC3* normal, const VEC3* origin, const VEC3* centre, float maxLength,
                                   float radiusSq) {
  return GEOM_RayVsSphereNormal(t, normal, origin, &kDown, centre, maxLength, radiusSq);
}

int32_t GEOM_RayHitsSphere(const VEC3* origin, const VEC3* dir, const VEC3* centre, float maxLength, float radiusSq) {
  float t;
  return GEOM_RayVsSphere(&t, origin, dir, centre, maxLength, radiusSq);
}

int32_t GEOM_DownRayHitsSphere(const VEC3* origin, const VEC3* centre, float maxLength, float radiusSq) {
  return GEOM_RayHitsSphere(origin, &kDown, centre, maxLength, radiusSq);
}

// ---- Bounds ---------------------------------------------------------------------------------

void GEOM_MakeSegment(const VEC3* start, const VEC3* end, GeomSegment* segment) {
  VEC3 a = *start, b = *end;
  *segment = GeomSegment{a, b, V3Sub(b, a)};
}

void GEOM_AabbUnion(VEC3* min, VEC3* max, const VEC3* minA, const VEC3* maxA, const VEC3* minB, const VEC3* maxB) {
  // Both corners are finished before anything is written, so an output may also be one of the
  // inputs.
  VEC3 lo{std::fmin(minA->x, minB->x), std::fmin(minA->y, minB->y), std::fmin(minA->z, minB->z)};
  VEC3 hi{std::fmax(maxA->x, maxB->x), std::fmax(maxA->y, maxB->y), std::fmax(maxA->z, maxB->z)};
  *min = lo;
  *max = hi;
}

void GEOM_AabbAddSphere(VEC3* min, VEC3* max, const VEC3* centre, float radius) {
  VEC3 c = *centre;
  min->x = std::fmin(min->x, c.x - radius);
  min->y = std::fmin(min->y, c.y - radius);
  min->z = std::fmin(min->z, c.z - radius);
  max->x = std::fmax(max->x, c.x + radius);
  max->y = std::fmax(max->y, c.y + radius);
  max->z = std::fmax(max->z, c.z + radius);
}

void GEOM_AabbAddPoint(VEC3* min, VEC3* max, const VEC3* point) { GEOM_AabbAddSphere(min, max, point, 0.0f); }

void GEOM_AbsTransformExtents(VEC3* extent, const VEC3* half, const VEC3* axis0, const VEC3* axis1,
                              const VEC3* axis2) {
  VEC3 h = *half;
  // Taking absolute values picks the farthest corner for each world axis. A half of (2, 1, 1)
  // turned 90 degrees about z has axis0 = (0, 1, 0) and axis1 = (-1, 0, 0), which gives extents
  // (1, 2, 1).
  VEC3 a0 = *axis0, a1 = *axis1, a2 = *axis2;
  *extent = VEC3{std::fabs(a0.x) * h.x + std::fabs(a1.x) * h.y + std::fabs(a2.x) * h.z,
                 std::fabs(a0.y) * h.x + std::fabs(a1.y) * h.y + std::fabs(a2.y) * h.z,
                 std::fabs(a0.z) * h.x + std::fabs(a1.z) * h.y + std::fabs(a2.z) * h.z};
}

void GEOM_ObbToAabb(VEC3* min, VEC3* max, const VEC3* centre, const VEC3* half, const VEC3* axis0, const VEC3* axis1,
                    const VEC3* axis2) {
  // The centre is in box coordinates and no translation is added, so the result is relative to the
  // origin of the box's frame.
  VEC3 c = Combine(*centre, *axis0, *axis1, *axis2);
  VEC3 e;
  GEOM_AbsTransformExtents(&e, half, axis0, axis1, axis2);
  *min = V3Sub(c, e);
  *max = V3Add(c, e);
}

void GEOM_ConeBounds(VEC3* min, VEC3* max, const VEC3* apex, const VEC3* axis, float length, float baseRadius) {
  VEC3 n = *axis, a = *apex;
  VEC3 u;
  if (n.x * n.x + n.z * n.z <= MATH_NORMAL_ZERO_SQ) {
    float k = MATH_InvSqrtOrZero(n.y * n.y + n.z * n.z);
    u = VEC3{0.0f, n.z * k, -n.y * k};
  } else {
    float k = 1.0f / std::sqrt(n.x * n.x + n.z * n.z);
    u = VEC3{n.z * k, 0.0f, -n.x * k};
  }
  VEC3 v = V3Cross(n, u);
  // Covers the base disc by a square on u and v, which can be larger than the disc needs but does
  // not cut it. An axis along y puts u and v on z and x and gives e = (r, 0, r).
  VEC3 e{baseRadius * (std::fabs(u.x) + std::fabs(v.x)), baseRadius * (std::fabs(u.y) + std::fabs(v.y)),
         baseRadius * (std::fabs(u.z) + std::fabs(v.z))};
  // The base centre relative to the apex. The comparisons with 0 below keep the apex itself in the
  // box: length 3 and radius 1 along +y span 0 to 3 in y and -1 to 1 in x.
  VEC3 l = V3Scale(n, length);
  *min = VEC3{a.x + std::fmin(l.x - e.x, 0.0f), a.y + std::fmin(l.y - e.y, 0.0f), a.z + std::fmin(l.z - e.z, 0.0f)};
  *max = VEC3{a.x + std::fmax(l.x + e.x, 0.0f), a.y + std::fmax(l.y + e.y, 0.0f), a.z + std::fmax(l.z + e.z, 0.0f)};
}

void GEOM_ObbExtentOnAxes(VEC3* min, VEC3* max, const VEC3* origin, const VEC3* size, const VEC3* axis0,
                          const VEC3* axis1, const VEC3* axis2) {
  VEC3 o = *origin, s = *size;
  // size.x and size.y reach to both sides of their axes, while size.z runs one way from the
  // origin. What gets bounded is the origin point together with the rectangle at the far end, as
  // for a cone with a rectangular base.
  VEC3 w{std::fabs(axis0->x) * s.x + std::fabs(axis1->x) * s.y, std::fabs(axis0->y) * s.x + std::fabs(axis1->y) * s.y,
         std::fabs(axis0->z) * s.x + std::fabs(axis1->z) * s.y};
  VEC3 v = V3Scale(*axis2, s.z);
  *min = VEC3{o.x + std::fmin(v.x - w.x, 0.0f), o.y + std::fmin(v.y - w.y, 0.0f), o.z + std::fmin(v.z - w.z, 0.0f)};
  *max = VEC3{o.x + std::fmax(v.x + w.x, 0.0f), o.y + std::fmax(v.y + w.y, 0.0f), o.z + std::fmax(v.z + w.z, 0.0f)};
}

// ---- Boxes ----------------------------------------------------------------------------------

int32_t GEOM_AabbOverlap(const VEC3* a, const VEC3* b, const VEC3* half) {
  // For two boxes given by their centres, half has to be the sum of their half extents. Faces that
  // just touch count as overlapping.
  return std::fabs(a->x - b->x) <= half->x && std::fabs(a->y - b->y) <= half->y && std::fabs(a->z - b->z) <= half->z;
}

int32_t GEOM_AabbOverlapMargin(const VEC3* a, const VEC3* b, const VEC3* half, float margin) {
  float gx = half->x - std::fabs(a->x - b->x);
  float gy = half->y - std::fabs(a->y - b->y);
  float gz = half->z - std::fabs(a->z - b->z);
  // The smallest of the three is the overlap depth, negative when apart. A positive margin accepts
  // boxes up to that far apart: -0.25 passes with a margin of 0.5.
  return std::fmin(std::fmin(gx, gy), gz) + margin >= 0.0f;
}

int32_t GEOM_RayVsAabbInterval(float* tIn, float* tOut, const VEC3* origin, const VEC3* dir, const VEC3* centre,
                               const VEC3* half, float maxParam) {
  int last;
  // The direction need not be a unit vector, since times are multiples of it; for a segment, pass
  // end - start and a maxParam of 1.
  return Slabs(tIn, tOut, &last, V3Sub(*centre, *origin), *dir, *half, maxParam);
}

int32_t GEOM_RayVsObbLocal(float* t, const VEC3* origin, const VEC3* localDir, const VEC3* centre, const VEC3* half,
                           const VEC3* axis0, const VEC3* axis1, const VEC3* axis2, float maxParam) {
  // localDir must already be the direction projected on these axes, which lets a caller with
  // several boxes on the same axes project it once.
  return ObbLocal(t, nullptr, *origin, *localDir, *centre, *half, *axis0, *axis1, *axis2, maxParam);
}

int32_t GEOM_RayVsObbLocalNormal(float* t, VEC3* normal, const VEC3* origin, const VEC3* localDir, const VEC3* centre,
                                 const VEC3* half, const VEC3* axis0, const VEC3* axis1, const VEC3* axis2,
                                 float maxParam) {
  return ObbLocal(t, normal, *origin, *localDir, *centre, *half, *axis0, *axis1, *axis2, maxParam);
}

int32_t GEOM_RayVsObb(float* t, const VEC3* origin, const VEC3* dir, const VEC3* centre, const VEC3* half,
                      const VEC3* axis0, const VEC3* axis1, const VEC3* axis2, float maxParam) {
  VEC3 local = Project(*dir, *axis0, *axis1, *axis2);
  return ObbLocal(t, nullptr, *origin, local, *centre, *half, *axis0, *axis1, *axis2, maxParam);
}

int32_t GEOM_RayVsScaledObb(float* t, const VEC3* origin, const VEC3* dir, const VEC3* centre, const VEC3* half,
                            const VEC3* row0, const VEC3* row1, const VEC3* row2, float maxParam, float scaleSq) {
  VEC3 local = Project(*dir, *row0, *row1, *row2);
  return ScaledObb(t, nullptr, *origin, local, *centre, *half, *row0, *row1, *row2, maxParam, scaleSq);
}

int32_t GEOM_RayVsScaledObbNormal(float* t, VEC3* normal, const VEC3* origin, const VEC3* dir, const VEC3* centre,
                                  const VEC3* half, const VEC3* row0, const VEC3* row1, const VEC3* row2,
                                  float maxParam, float scaleSq) {
  VEC3 local = Project(*dir, *row0, *row1, *row2);
  return ScaledObb(t, normal, *origin, local, *centre, *half, *row0, *row1, *row2, maxParam, scaleSq);
}

int32_t GEOM_DownRayVsScaledObb(float* t, const VEC3* origin, const VEC3* centre, const VEC3* half, const VEC3* row0,
                                const VEC3* row1, const VEC3* row2, float maxParam, float scaleSq) {
  return ScaledObb(t, nullptr, *origin, DownLocal(*row0, *row1, *row2), *centre, *half, *row0, *row1, *row2, maxParam,
                   scaleSq);
}

int32_t GEOM_DownRayVsScaledObbNormal(float* t, VEC3* normal, const VEC3* origin, const VEC3* centre,
                                      const VEC3* half, const VEC3* row0, const VEC3* row1, const VEC3* row2,
                                      float maxParam, float scaleSq) {
  return ScaledObb(t, normal, *origin, DownLocal(*row0, *row1, *row2), *centre, *half, *row0, *row1, *row2, maxParam,
                   scaleSq);
}

void GEOM_ClipRayToPlanes(float* tIn, float* tOut, const VEC3* origin, const VEC3* dir, const VEC4* planes,
                          int32_t count, float maxParam, float offset) {
  float in = 0.0f, out = maxParam;
  for (int32_t i = 0; i < count; i++) {
    VEC3 n{planes[i].x, planes[i].y, planes[i].z};
    float den = -V3Dot(n, *dir);
    if (std::fabs(den) < MATH_PARALLEL_DOT) continue;
    // Solves n.(origin + t dir) + w = offset. The side kept is where n.x + w is greater than
    // offset: for the plane x = 0, from x = -2 along +x, den = -1 and t = -2 / -1 = 2, so the span
    // now starts at 2.
    float t = (V3Dot(n, *origin) + planes[i].w - offset) / den;
    // A crossing outside the current span changes nothing, so the span only shrinks and does not
    // turn inside out.
    if (t > in && t < out) {
      if (den > 0.0f)
        out = t;  // leaves the kept side there
      else
        in = t;
    }
  }
  *tIn = in;
  *tOut = out;
}

float GEOM_ClosestPointOnObb(VEC3* point, const VEC3* centre, const VEC3* half, const VEC3* axis0, const VEC3* axis1,
                             const VEC3* axis2, const VEC3* p) {
  return ClosestOnBox(point, *centre, *half, *axis0, *axis1, *axis2, *p, 1.0f);
}

float GEOM_ClosestPointOnScaledObb(VEC3* point, const VEC3* centre, const VEC3* half, const VEC3* row0,
                                   const VEC3* row1, const VEC3* row2, const VEC3* p) {
  float scaleSq = V3LenSq(*row0);
  // ClosestOnBox answers in squared box units, so the factor brings the distance back to world
  // units: 3 box units at scale 2 give 9 * 4 = 36, the square of 6.
  return ClosestOnBox(point, *centre, *half, *row0, *row1, *row2, *p, scaleSq) * scaleSq;
}

int32_t GEOM_SphereVsObb(const VEC3* sphereCentre, const VEC3* centre, const VEC3* half, const VEC3* row0,
                         const VEC3* row1, const VEC3* row2, float radiusSq, float scaleSq) {
  VEC3 q = Project(V3Sub(*sphereCentre, *centre), *row0, *row1, *row2);
  VEC3 o{std::fmax(std::fabs(q.x) - half->x * scaleSq, 0.0f), std::fmax(std::fabs(q.y) - half->y * scaleSq, 0.0f),
         std::fmax(std::fabs(q.z) - half->z * scaleSq, 0.0f)};
  // The excess o carries scaleSq and its square carries that twice, so one factor is left on the
  // right. At scale 2, half 1, radius 4 and a centre 5 away along a row: o = 10 - 4 = 6, and 36 <
  // 4 * 16. Exact contact does not count.
  return V3LenSq(o) < scaleSq * radiusSq;
}

int32_t GEOM_PushSphereOutOfObb(VEC3* sphereCentre, const VEC3* centre, const VEC3* half, const VEC3* row0,
                                const VEC3* row1, const VEC3* row2, float radius, float scaleSq) {
  VEC3 c = *centre, h = *half;
  VEC3 r0 = *row0, r1 = *row1, r2 = *row2;
  VEC3 rel = V3Sub(*sphereCentre, c);
  VEC3 p = Project(rel, r0, r1, r2);
  VEC3 q{p.x / scaleSq, p.y / scaleSq, p.z / scaleSq};
  VEC3 o{std::fabs(q.x) - h.x, std::fabs(q.y) - h.y, std::fabs(q.z) - h.z};
  auto clampAxis = [](float qi, float oi, float hi) { return oi <= 0.0f ? qi : (qi < 0.0f ? -hi : hi); };
  VEC3 k{clampAxis(q.x, o.x, h.x), clampAxis(q.y, o.y, h.y), clampAxis(q.z, o.z, h.z)};
  if (o.x > 0.0f || o.y > 0.0f || o.z > 0.0f) {
    // The factor turns squared box units into world units; a sphere that just touches is left
    // where it is.
    if (scaleSq * V3LenSq(V3Sub(k, q)) >= radius * radius) return 0;
    // w runs from the centre to the closest point of the box; stop at radius from that point.
    VEC3 w = V3Sub(Combine(k, r0, r1, r2), rel);
    // At least one coordinate was clamped, so the length is above zero. It is also below radius,
    // which makes the factor negative and moves the sphere away from the box: length 1 and radius
    // 3 give -2, ending 3 from the surface.
    float len = std::sqrt(V3LenSq(w));
    *sphereCentre = V3MulAdd(*sphereCentre, w, 1.0f - radius / len);
    return 1;
  }
  // Inside: out through the nearest face.
  int axis = (o.x > o.y && o.x > o.z) ? 0 : (o.z >= o.y ? 2 : 1);
  // The axis with the largest o has the nearest face. Only that coordinate moves, to the face plus
  // the radius, which is a world length and has to be divided by the scale to join box units.
  float out = Comp(h, axis) + radius / std::sqrt(scaleSq);
  float qa = Comp(q, axis);
  float coord = qa < 0.0f ? -out : out;
  if (axis == 0) q.x = coord;
  if (axis == 1) q.y = coord;
  if (axis == 2) q.z = coord;
  *sphereCentre = V3Add(c, Combine(q, r0, r1, r2));
  return 1;
}

int32_t GEOM_CapsuleVsObb(const VEC3* boxMin, const VEC3* boxMax, const VEC3* row0, const VEC3* row1, const VEC3* row2,
                          const VEC3* boxOrigin, const VEC3* start, const VEC3* dir, float length, float scaleSq,
                          float scaledRadius) {
  const VEC3* rows[3] = {row0, row1, row2};
  VEC3 h = V3Scale(*dir, length * 0.5f);
  // The capsule is handled as its midpoint m plus or minus the half vector h, so each test below
  // compares one offset with a sum of reaches.
  VEC3 m = V3Sub(V3Add(*start, h), *boxOrigin);
  float e[3], o[3], p[3];
  for (int i = 0; i < 3; i++) {
    float lo = Comp(*boxMin, i), hi = Comp(*boxMax, i);
    // scaledRadius is added after the scaling, so it must already be in projected units: the world
    // radius times the length of a row.
    e[i] = (hi - lo) * scaleSq * 0.5f + scaledRadius;
    o[i] = V3Dot(m, *rows[i]) - (lo + hi) * scaleSq * 0.5f;
    p[i] = V3Dot(h, *rows[i]);
    // A gap along any box axis settles it. At scale 1, a box from -1 to 1 with radius 0.5 has e =
    // 1.5, so an upright capsule 3 away in x is rejected with p = 0.
    if (std::fabs(o[i]) > e[i] + std::fabs(p[i])) return 0;
  }
  static const int kPairs[3][2] = {{1, 2}, {0, 2}, {0, 1}};
  for (const auto& pair : kPairs) {
    int j = pair[0], k = pair[1];
    // Tries the cross products of the segment with the box axes, where a gap can hide from the
    // three tests above. For a segment parallel to the axis both sides are 0, and the strict
    // comparison keeps that from counting as a gap.
    if (std::fabs(o[j] * p[k] - o[k] * p[j]) > e[j] * std::fabs(p[k]) + e[k] * std::fabs(p[j])) return 0;
  }
  // The radius grew the box with square edges, so a capsule just off an edge or corner can still
  // be reported as touching.
  return 1;
}
