// Geometry: capsules, triangles, segments and planes.
#include "SHARED/geom_capsules.h"

#include <cmath>

#include "SHARED/geom_boxes.h"
#include "SHARED/rotation.h"

namespace {

// The axis point at p's height, clamped to the capsule's axis segment.
VEC3 NearestAxisPoint(const VEC3& p, const VEC3& base, float height) {
  float y = p.y < base.y ? base.y : (p.y > base.y + height ? base.y + height : p.y);
  return VEC3{base.x, y, base.z};
}

// Entry of a ray into the infinite vertical cylinder around the capsule's axis. rejectBehind
// makes a cylinder that lies wholly behind the origin a miss and clamps the entry to 0.
struct CylinderEntry {
  int32_t hit;
  float t;
  float dx, dz, offSq;
};

CylinderEntry EnterCylinder(const VEC3& origin, const VEC3& dir, const VEC3& base, float maxLength, float radiusSq,
                            bool rejectBehind) {
  CylinderEntry e{0, 0.0f, origin.x - base.x, origin.z - base.z, 0.0f};
  float k = dir.x * dir.x + dir.z * dir.z;
  float m = dir.x * e.dx + dir.z * e.dz;
  e.offSq = e.dx * e.dx + e.dz * e.dz;
  if (k < 0.001f) {
    // Nearly vertical: the distance from the axis hardly changes.
    e.hit = e.offSq <= radiusSq;
    return e;
  }
  float disc = m * m - k * (e.offSq - radiusSq);
  if (disc < 0.0f) return e;
  float root = std::sqrt(disc);
  e.t = (-m - root) / k;
  if (e.t > maxLength) return e;
  if (rejectBehind && e.t < 0.0f) {
    if ((root - m) / k < 0.0f) return e;
    e.t = 0.0f;
  }
  e.hit = 1;
  return e;
}

float Dot2(float ax, float ay, float bx, float by) { return ax * bx + ay * by; }

// The parameter of the point nearest p on an edge from the vertex A, clamped to [0, 1]: g is
// edge.(A - p), len2 the edge's squared length.
float EdgeParam(float g, float len2) { return g >= 0.0f ? 0.0f : (-g >= len2 ? 1.0f : -g / len2); }

// Beyond a corner of the triangle (C, or B with s and t swapped): the nearest point lies on
// one of the corner's two edges. u is the weight along B-C from the far vertex, v the other.
void CornerRegion(float* u, float* v, float t0, float t1, float g, float len2, float den) {
  if (t1 > t0) {
    float num = t1 - t0;
    *u = num >= den ? 1.0f : num / den;
    *v = 1.0f - *u;
  } else {
    *u = 0.0f;
    *v = t1 <= 0.0f ? 1.0f : EdgeParam(g, len2);
  }
}

}  // namespace

int32_t GEOM_DownRayVsCapsuleNormal(float* t, VEC3* normal, const VEC3* origin, const VEC3* base, float maxLength,
                                    float radius, float height) {
  VEC3 o = *origin;
  VEC3 rel = V3Sub(o, NearestAxisPoint(o, *base, height));
  float disc = radius * radius - rel.x * rel.x - rel.z * rel.z;
  if (disc < 0.0f) return 0;
  float root = std::sqrt(disc);
  float hit = rel.y - root;
  if (hit > maxLength) return 0;
  if (hit < 0.0f) {
    if (-rel.y > root) return 0;  // starts below the lower end sphere
    hit = 0.0f;
  }
  VEC3 n{rel.x, rel.y - hit, rel.z};
  float l2 = V3LenSq(n);
  *normal = l2 < MATH_NORMAL_ZERO_SQ ? VEC3{0.0f, 1.0f, 0.0f} : V3Scale(n, 1.0f / std::sqrt(l2));
  *t = hit;
  return 1;
}

int32_t GEOM_DownRayHitsCapsule(const VEC3* origin, const VEC3* base, float maxLength, float radius, float height) {
  float t;
  VEC3 n;
  return GEOM_DownRayVsCapsuleNormal(&t, &n, origin, base, maxLength, radius, height);
}

int32_t GEOM_RayHitsCapsule(const VEC3* origin, const VEC3* dir, const VEC3* base, float maxLength, float radius,
                            float height) {
  float r2 = radius * radius;
  CylinderEntry e = EnterCylinder(*origin, *dir, *base, maxLength, r2, true);
  if (!e.hit) return 0;
  float y = dir->y * e.t + (origin->y - base->y);
  if (y < 0.0f) return GEOM_RayHitsSphere(origin, dir, base, maxLength, r2);
  if (y > height) {
    VEC3 top{base->x, base->y + height, base->z};
    return GEOM_RayHitsSphere(origin, dir, &top, maxLength, r2);
  }
  return 1;
}

int32_t GEOM_RayVsCapsuleNormal(float* t, VEC3* normal, const VEC3* origin, const VEC3* dir, const VEC3* base,
                                float maxLength, float radius, float height) {
  float r2 = radius * radius;
  VEC3 o = *origin, d = *dir;
  CylinderEntry e = EnterCylinder(o, d, *base, maxLength, r2, false);
  if (!e.hit) return 0;
  // The height of the entry before any clamp (the entry may lie behind the origin).
  float y = d.y * e.t + (o.y - base->y);
  if (y < 0.0f || y > height) {
    VEC3 end{base->x, y < 0.0f ? base->y : base->y + height, base->z};
    VEC3 rel = V3Sub(o, end);
    return GEOM_RayVsSphereRel(t, normal, &rel, &d, maxLength, r2, V3Dot(d, rel), V3LenSq(rel));
  }
  if (e.t < 0.0f && e.offSq > r2) return 0;  // the cylinder lies behind the origin
  float hit = e.t < 0.0f ? 0.0f : e.t;
  VEC3 n{d.x * hit + e.dx, 0.0f, d.z * hit + e.dz};
  float l2 = V3LenSq(n);
  *normal = l2 < 0.001f ? VEC3{0.0f, 0.0f, 1.0f} : V3Scale(n, 1.0f / std::sqrt(l2));
  *t = hit;
  return 1;
}

int32_t GEOM_SphereHitsCapsule(const VEC3* centre, const VEC3* base, float radius1, float radius2, float height) {
  VEC3 w = V3Sub(*centre, NearestAxisPoint(*centre, *base, height));
  float r = radius1 + radius2;
  return V3LenSq(w) < r * r;
}

int32_t GEOM_PushSphereOutOfCapsule(VEC3* centre, const VEC3* base, float radius1, float radius2, float height) {
  VEC3 p = *centre;
  VEC3 q = NearestAxisPoint(p, *base, height);
  VEC3 w = V3Sub(p, q);
  float r = radius1 + radius2;
  float l2 = V3LenSq(w);
  if (!(l2 < r * r)) return 0;
  if (l2 < MATH_NORMAL_ZERO_SQ) {
    centre->z = p.z + r;  // on the axis: out along +z
    return 1;
  }
  *centre = V3MulAdd(q, w, r / std::sqrt(l2));
  return 1;
}

int32_t GEOM_SphereVsCapsuleContact(float* distance, VEC3* surface, VEC3* normal, const VEC3* centre,
                                    const VEC3* base, float sphereRadius, float capsuleRadius, float height) {
  VEC3 p = *centre;
  VEC3 w = V3Sub(p, NearestAxisPoint(p, *base, height));
  float r = sphereRadius + capsuleRadius;
  float l2 = V3LenSq(w);
  if (!(l2 < r * r)) return 0;
  if (l2 < MATH_ZERO_LENGTH_SQ) {
    *normal = VEC3{0.0f, 0.0f, 1.0f};
    *surface = p;
    *distance = 0.0f;
    return 1;
  }
  float d = std::sqrt(l2);
  VEC3 n = V3Scale(w, 1.0f / d);
  float gap = std::fmax(d - capsuleRadius, 0.0f);
  *distance = gap;
  *surface = V3MulAdd(p, n, -gap);
  *normal = n;
  return 1;
}

int32_t GEOM_SegmentCapsuleVsSphere(float* t, const VEC3* centre, const VEC3* start, const VEC3* dir, float radius1,
                                    float length, float radius2) {
  float half = length * 0.5f;
  VEC3 mid = V3MulAdd(*start, *dir, half);
  float u = V3Dot(*dir, V3Sub(*centre, mid));
  u = u < -half ? -half : (u > half ? half : u);
  VEC3 nearest = V3MulAdd(mid, *dir, u);
  float r = radius1 + radius2;
  if (!(V3LenSq(V3Sub(*centre, nearest)) < r * r)) return 0;
  *t = half + u;
  return 1;
}

float GEOM_ClosestPointOnSegment(VEC3* point, const VEC3* start, const VEC3* end, const VEC3* p) {
  VEC3 s = *start, e = *end;
  VEC3 d = V3Sub(e, s);
  float k = V3Dot(V3Sub(*p, s), d);
  float dd = V3LenSq(d);
  if (dd < 0.001f) {  // too short: a point
    *point = s;
    return k < 0.0f ? -0.0001f : 0.0001f;
  }
  float u = k / dd;
  *point = k < 0.0f ? s : (u > 1.0f ? e : V3MulAdd(s, d, u));
  return u;
}

float GEOM_TriangleClosestBarycentric(VEC3* weights, const VEC3* p, const VEC3* pa, const VEC3* pb, const VEC3* pc) {
  VEC3 A = *pa;
  VEC3 e0 = V3Sub(*pb, A), e1 = V3Sub(*pc, A), w = V3Sub(A, *p);
  float a = V3Dot(e0, e0), b = V3Dot(e0, e1), c = V3Dot(e1, e1);
  float d = V3Dot(e0, w), e = V3Dot(e1, w), f = V3Dot(w, w);
  float det = std::fabs(a * c - b * b);
  float s = b * e - c * d;
  float t = b * d - a * e;
  float den = a - 2.0f * b + c;  // |B - C|²
  if (s + t <= det) {
    if (s < 0.0f) {
      if (t < 0.0f && d < 0.0f) {  // beyond vertex A, nearest along A-B
        t = 0.0f;
        s = EdgeParam(d, a);
      } else {  // beyond vertex A or edge A-C: along A-C
        s = 0.0f;
        t = EdgeParam(e, c);
      }
    } else if (t < 0.0f) {  // beyond edge A-B
      t = 0.0f;
      s = EdgeParam(d, a);
    } else {  // inside; a degenerate triangle (det 0) comes out at A
      float inv = det > 0.0f ? 1.0f / det : 0.0f;
      s *= inv;
      t *= inv;
    }
  } else if (s < 0.0f) {  // beyond vertex C
    CornerRegion(&s, &t, b + d, c + e, e, c, den);
  } else if (t < 0.0f) {  // beyond vertex B: the same with the roles of B and C swapped
    CornerRegion(&t, &s, b + e, a + d, d, a, den);
  } else {  // beyond edge B-C
    float num = c + e - b - d;
    s = num <= 0.0f ? 0.0f : (num >= den ? 1.0f : num / den);
    t = 1.0f - s;
  }
  *weights = VEC3{1.0f - s - t, s, t};
  float dist = a * s * s + 2.0f * b * s * t + c * t * t + 2.0f * d * s + 2.0f * e * t + f;
  return dist < 0.0f ? 0.0f : dist;
}

int32_t GEOM_ClosestPointOnTriangleWithin(VEC3* point, const VEC3* p, const VEC3* a, const VEC3* b, const VEC3* c,
                                          float maxDistanceSq) {
  VEC3 wt;
  if (!(GEOM_TriangleClosestBarycentric(&wt, p, a, b, c) < maxDistanceSq)) return 0;
  *point = V3Add(V3Add(V3Scale(*a, wt.x), V3Scale(*b, wt.y)), V3Scale(*c, wt.z));
  return 1;
}

float GEOM_ClosestOnEdge2D(float* z, float* param, const VEC3* pp, const VEC3* pq) {
  VEC3 P = *pp, Q = *pq;
  float dx = Q.x - P.x, dy = Q.y - P.y;
  float g = -Dot2(dx, dy, P.x, P.y);
  float dd = Dot2(dx, dy, dx, dy);
  if (g < MATH_ZERO_LENGTH_SQ) {
    *z = P.z;
    *param = 0.0f;
    return P.x * P.x + P.y * P.y;
  }
  if (g > dd) {
    *z = Q.z;
    *param = 1.0f;
    return Q.x * Q.x + Q.y * Q.y;
  }
  float k = g / dd;
  *z = P.z + (Q.z - P.z) * k;
  *param = k;
  float x = P.x + dx * k, y = P.y + dy * k;
  return x * x + y * y;
}

float GEOM_TriangleNearest2D(float* z, VEC3* weights, const VEC3* pa, const VEC3* pb, const VEC3* pc) {
  VEC3 A = *pa, B = *pb, C = *pc;
  float kAB = A.x * B.y - B.x * A.y;
  float kBC = B.x * C.y - C.x * B.y;
  float kCA = C.x * A.y - A.x * C.y;
  float sum = kAB + kBC + kCA;
  if (kAB * kBC >= 0.0f && kBC * kCA >= 0.0f && std::fabs(sum) > MATH_ZERO_LENGTH_SQ) {
    float wa = kBC / sum, wb = kCA / sum;
    float wc = 1.0f - wa - wb;
    *weights = VEC3{wa, wb, wc};
    *z = wa * A.z + wb * B.z + wc * C.z;
    return 0.0f;
  }
  // The nearest edge, tried C->A, A->B, B->C; a later one wins only when strictly nearer.
  float zCA, kCAp, zAB, kABp, zBC, kBCp;
  float dCA = GEOM_ClosestOnEdge2D(&zCA, &kCAp, &C, &A);
  float dAB = GEOM_ClosestOnEdge2D(&zAB, &kABp, &A, &B);
  float dBC = GEOM_ClosestOnEdge2D(&zBC, &kBCp, &B, &C);
  float best = dCA;
  float bz = zCA;
  VEC3 w{kCAp, 0.0f, 1.0f - kCAp};
  if (dAB < best) best = dAB, bz = zAB, w = VEC3{1.0f - kABp, kABp, 0.0f};
  if (dBC < best) best = dBC, bz = zBC, w = VEC3{0.0f, 1.0f - kBCp, kBCp};
  *weights = w;
  *z = bz;
  return best;
}

float GEOM_CapsuleVsTriangleLocal(float* axis, VEC3* weights, const VEC3* a, const VEC3* b, const VEC3* c,
                                  float halfLength, float radiusSq) {
  float z;
  float d2 = GEOM_TriangleNearest2D(&z, weights, a, b, c);
  if (d2 > radiusSq) return d2;
  if (std::fabs(z) <= halfLength) {
    *axis = z;
    return d2;
  }
  // The contact lies beyond an end of the axis: measure from that end point in 3-D.
  float end = z < -halfLength ? -halfLength : halfLength;
  VEC3 p{0.0f, 0.0f, end};
  d2 = GEOM_TriangleClosestBarycentric(weights, &p, a, b, c);
  *axis = end;
  return d2;
}

void GEOM_PlaneFromVectors(VEC3* normal, float* distance, const VEC3* point, const VEC3* u, const VEC3* v) {
  VEC3 n = V3Cross(*u, *v);
  float l2 = V3LenSq(n);
  if (l2 >= MATH_ZERO_LENGTH_SQ) {
    n = V3Scale(n, 1.0f / std::sqrt(l2));
  } else {
    VEC3 dir = V3Normalized(*v);
    VEC3 o1;
    VEC_MakeBasisFromDir(&n, &o1, &dir);
    if (V3LenSq(n) == 0.0f) n = VEC3{0.0f, 1.0f, 0.0f};  // both vectors of zero length
  }
  *distance = -V3Dot(n, *point);
  *normal = n;
}
