// Geometry: ballistic arcs.
#include "SHARED/geom_arcs.h"

#include <cmath>

#include "SHARED/geom_boxes.h"
#include "SHARED/matrix.h"
#include "SHARED/scalar.h"

namespace {

// Finds when a point moving as p + v t + a t²/2 meets a plane, sphere, cylinder, capsule or box.
// Spheres and cylinders turn the distance equation into a quartic and look for roots in the time
// window, with kNoRoot standing for none. Capsules try the cylinder first and may fall back on an
// end sphere. Boxes cut a list of time intervals axis by axis. The hit tests return 0 on a miss
// and leave their outputs unwritten.
constexpr float kNoRoot = 1e30f;

VEC3 ArcPoint(const VEC3& p, const VEC3& v, const VEC3& a, float t) {
  return V3Add(V3Add(p, V3Scale(v, t)), V3Scale(a, t * t * 0.5f));
}

// The earliest of n roots within [0, max], or kNoRoot.
float EarliestRoot(const float* roots, int32_t n, float max) {
  float best = kNoRoot;
  for (int32_t i = 0; i < n; i++)
    if (roots[i] >= 0.0f && roots[i] <= max && roots[i] < best) best = roots[i];
  return best;
}

// The times at which |w + v t + a t²/2|² = r², as the monic quartic's real roots.
int32_t SphereRoots(float* roots, const VEC3& w, const VEC3& v, const VEC3& a, float radius) {
  // The squared distance expands to (a.a/4) t⁴ + (a.v) t³ + (a.w + v.v) t² + 2 (v.w) t + w.w, and
  // k divides out the leading factor. A drop from height 5 with a = -2 onto radius 1 gives t⁴ - 10
  // t² + 24 = 0: t² = 4 at the top, 6 at the bottom.
  float k = 4.0f / V3Dot(a, a);
  return MATH_SolveQuartic(roots, V3Dot(a, v) * k, (V3Dot(a, w) + V3Dot(v, v)) * k, 2.0f * V3Dot(v, w) * k,
                           (V3Dot(w, w) - radius * radius) * k);
}

// The arc expressed in a frame (e1, e2, n) around a unit axis n through q: x and y are the
// planar parts, z the axial one.
struct AxisFrame {
  VEC3 p, v, a;
};

AxisFrame IntoAxisFrame(const VEC3& p, const VEC3& v, const VEC3& a, const VEC3& q, const VEC3& n) {
  VEC3 e1, e2;
  // With n almost along y the other branch would divide by a length near zero, so e1 is built
  // around x instead. Both branches give unit vectors perpendicular to a unit n, which keeps the
  // radius valid in the frame.
  if (n.x * n.x + n.z * n.z <= MATH_ZERO_LENGTH_SQ) {
    float k = std::sqrt(n.y * n.y + n.z * n.z);
    e1 = VEC3{k, -n.x * n.y / k, -n.x * n.z / k};
    e2 = VEC3{0.0f, n.z / k, -n.y / k};
  } else {
    float k = std::sqrt(n.x * n.x + n.z * n.z);
    e1 = VEC3{n.z / k, 0.0f, -n.x / k};
    e2 = VEC3{-n.x * n.y / k, k, -n.z * n.y / k};
  }
  VEC3 w = V3Sub(p, q);
  auto local = [&](const VEC3& x) { return VEC3{V3Dot(x, e1), V3Dot(x, e2), V3Dot(x, n)}; };
  return AxisFrame{local(w), local(v), local(a)};
}

// First time in [0, max] at which the planar part of the arc reaches the radius.
float CylinderTime(const AxisFrame& f, float max, float radius) {
  float px = f.p.x, py = f.p.y, vx = f.v.x, vy = f.v.y, ax = f.a.x, ay = f.a.y;
  float aa = ax * ax + ay * ay;
  float vv = vx * vx + vy * vy;
  float pp = px * px + py * py;
  float r2 = radius * radius;
  // Acceleration along the axis leaves almost no planar part and 4 / aa would blow up; such an arc
  // is a straight line in the plane and goes to the quadratic below.
  if (aa >= MATH_SMALL_SQ) {
    float k = 4.0f / aa;
    float roots[4];
    int32_t n = MATH_SolveQuartic(roots, (ax * vx + ay * vy) * k, (ax * px + ay * py + vv) * k,
                                  2.0f * (vx * px + vy * py) * k, (pp - r2) * k);
    return EarliestRoot(roots, n, max);
  }
  if (vv < MATH_ZERO_LENGTH_SQ) return pp <= r2 ? 0.0f : kNoRoot;  // the distance never changes
  float m = px * vx + py * vy;
  // Solves vv t² + 2 m t + pp - r2 = 0. From x = -3 at speed 3 toward radius 0.5: m = -9, disc =
  // 81 - 9 * 8.75 = 2.25, t0 = (9 - 1.5) / 9 = 0.833.
  float disc = m * m - vv * (pp - r2);
  if (disc < 0.0f) return kNoRoot;
  float root = std::sqrt(disc);
  float t0 = (-m - root) / vv;
  if (t0 >= 0.0f && t0 <= max) return t0;
  float t1 = (-m + root) / vv;
  if (t1 >= 0.0f && t1 <= max) return t1;
  return kNoRoot;
}

float Comp(const VEC3& v, int i) { return i == 0 ? v.x : i == 1 ? v.y : v.z; }

}  // namespace

void GEOM_ArcBounds(VEC3* min, VEC3* max, const VEC3* pp, const VEC3* pv, const VEC3* pa, float radius,
                    float duration) {
  VEC3 p = *pp, v = *pv, a = *pa;
  VEC3 lo = V3Sub(p, VEC3{radius, radius, radius});
  VEC3 hi = V3Add(p, VEC3{radius, radius, radius});
  // The time at which v + a t is perpendicular to a: v = (1, 1, 0) and a = (0, -1, 0) give 1.
  // Outside the duration the arc does not get there, so it must not widen the box.
  float apex = -V3Dot(a, v) / V3Dot(a, a);
  if (apex > 0.0f && apex < duration) {
    VEC3 c = ArcPoint(p, v, a, apex);
    GEOM_AabbAddSphere(&lo, &hi, &c, radius);
  }
  VEC3 c = ArcPoint(p, v, a, duration);
  GEOM_AabbAddSphere(&lo, &hi, &c, radius);
  *min = lo;
  *max = hi;
}

int32_t GEOM_ArcHitsPlane(float* t, const VEC3* p, const VEC3* v, const VEC3* a, const VEC3* n, float max, float d) {
  float g = V3Dot(*a, *n);
  float h = V3Dot(*v, *n);
  float s = V3Dot(*n, *p) + d;
  if (std::fabs(g) < MATH_PARALLEL_DOT) {
    if (h > -MATH_PARALLEL_DOT) return 0;  // not moving against the normal
    float hit = -s / h;
    if (hit < 0.0f || hit > max) return 0;
    *t = hit;
    return 1;
  }
  float disc = h * h - 2.0f * g * s;
  if (disc < 0.0f) return 0;
  float centre = -h / g;
  float spread = std::sqrt(disc) * std::fabs(1.0f / g);
  // The absolute value in spread keeps these in rising order for either sign of g, so the first
  // one accepted is the earliest. With s = 1, h = 2 and g = -2 they are -0.414 and 2.414.
  const float candidates[2] = {centre - spread, centre + spread};
  for (float hit : candidates) {
    // The last term is the speed along the normal at that moment; a crossing from behind has it
    // positive and is passed over.
    if (hit >= 0.0f && hit <= max && h + g * hit < 0.0f) {
      *t = hit;
      return 1;
    }
  }
  return 0;
}

int32_t GEOM_ArcHitsSphere(float* t, const VEC3* p, const VEC3* v, const VEC3* a, const VEC3* centre, float max,
                           float radius) {
  float roots[4];
  int32_t n = SphereRoots(roots, V3Sub(*p, *centre), *v, *a, radius);
  float hit = EarliestRoot(roots, n, max);
  if (hit == kNoRoot) return 0;
  *t = hit;
  return 1;
}

int32_t GEOM_ArcSphereInterval(float* tIn, float* tOut, const VEC3* p, const VEC3* v, const VEC3* a,
                               const VEC3* centre, float max, float radius) {
  float roots[4];
  int32_t n = SphereRoots(roots, V3Sub(*p, *centre), *v, *a, radius);
  // Starts inverted, so finding no roots leaves hi below lo for a positive max. Roots -3 and -1
  // give hi = 0 and lo = -3, which becomes the zero-length span [0, 0] and still returns 1.
  float hi = 0.0f, lo = max;
  for (int32_t i = 0; i < n; i++) {
    hi = std::fmax(hi, roots[i]);
    lo = std::fmin(lo, roots[i]);
  }
  if (hi < lo) return 0;
  *tIn = std::fmax(lo, 0.0f);
  *tOut = std::fmin(max, hi);
  return 1;
}

int32_t GEOM_ArcHitsCylinder(float* t, float* axial, const VEC3* p, const VEC3* v, const VEC3* a, const VEC3* q,
                             const VEC3* n, float max, float radius) {
  AxisFrame f = IntoAxisFrame(*p, *v, *a, *q, *n);
  float hit = CylinderTime(f, max, radius);
  if (hit == kNoRoot) return 0;
  *t = hit;
  *axial = f.p.z + f.v.z * hit + f.a.z * hit * hit * 0.5f;
  return 1;
}

int32_t GEOM_ArcHitsCapsule(float* t, float* axial, const VEC3* p, const VEC3* v, const VEC3* a, const VEC3* base,
                            const VEC3* n, float max, float length, float radius) {
  AxisFrame f = IntoAxisFrame(*p, *v, *a, *base, *n);
  float hit = CylinderTime(f, max, radius);
  if (hit == kNoRoot) return 0;
  float x = f.p.z + f.v.z * hit + f.a.z * hit * hit * 0.5f;
  if (x >= 0.0f && x <= length) {
    *t = hit;
    *axial = x;
    return 1;
  }
  // The cylinder is met beyond an end: that end's sphere decides.
  float end = x < 0.0f ? 0.0f : length;
  // In the axis frame both ends lie on z, so f can be used as it is. For a start 0.2 off the axis
  // at height 5, length 2, radius 0.5 and a = -2 along the axis, the cylinder answers 0, x = 5 is
  // past the end, and the top sphere gives sqrt(3 - sqrt(0.21)) = 1.594.
  VEC3 centre{0.0f, 0.0f, end};
  float sphereHit;
  if (!GEOM_ArcHitsSphere(&sphereHit, &f.p, &f.v, &f.a, &centre, max, radius)) return 0;
  *t = sphereHit;
  *axial = end;
  return 1;
}

int32_t GEOM_ArcSlabIntervals(VEC2* intervals, float u, float b, float lo, float hi) {
  float start = intervals[0].x, end = intervals[0].y;
  if (std::fabs(b) < MATH_PARALLEL_DOT) {
    // Linear: the coordinate u t crosses each bound once.
    if (u == 0.0f) return (lo <= 0.0f && 0.0f <= hi) ? 1 : 0;
    float tLo = lo / u, tHi = hi / u;
    float enter = u > 0.0f ? tLo : tHi, leave = u > 0.0f ? tHi : tLo;
    start = std::fmax(start, enter);
    end = std::fmin(end, leave);
    if (start > end) return 0;
    intervals[0] = VEC2{start, end};
    return 1;
  }
  // Negating the coordinate swaps and negates the bounds but keeps the times: -5t + t² in [-4,
  // 100] becomes 5t - t² in [-100, 4].
  if (b >= 0.0f) {  // turn the parabola to open downward
    u = -u;
    b = -b;
    float l = lo;
    lo = -hi;
    hi = -l;
  }
  // Above the lower bound between the two roots of u t + b t²/2 = lo.
  float disc = u * u + 2.0f * b * lo;
  if (disc < 0.0f) return 0;
  float root = std::sqrt(disc);
  start = std::fmax(start, (-u + root) / b);
  end = std::fmin(end, (-u - root) / b);
  if (!(start < end)) return 0;
  // Above the upper bound between the two roots of u t + b t²/2 = hi.
  float disc2 = u * u + 2.0f * b * hi;
  if (disc2 < 0.0f) {
    intervals[0] = VEC2{start, end};
    return 1;
  }
  float root2 = std::sqrt(disc2);
  // For u = 5, b = -2 and hi = 4, root2 is 3 and the coordinate is too high from 1 to 4, which
  // splits [0, 10] into [0, 1] and [4, 10].
  float failFrom = (-u + root2) / b, failTo = (-u - root2) / b;
  if (!(failFrom < end && failTo > start)) {
    intervals[0] = VEC2{start, end};
    return 1;
  }
  int32_t n = 0;
  if (start < failFrom) intervals[n++] = VEC2{start, failFrom};
  if (end > failTo) intervals[n++] = VEC2{failTo, end};
  return n;
}

int32_t GEOM_ArcHitsBoxLocal(float* t, const VEC3* p, const VEC3* v, const VEC3* a, const VEC3* centre,
                             const VEC3* half, float max) {
  VEC2 list[2] = {{0.0f, max}, {0.0f, 0.0f}};
  int32_t count = 1;
  // y comes last: a split replaces the whole list, and with acceleration along y alone only this
  // axis can split, at a point where the list still holds a single interval.
  static const int kAxes[3] = {0, 2, 1};
  for (int axis : kAxes) {
    float off = Comp(*centre, axis) - Comp(*p, axis);
    float lo = off - Comp(*half, axis), hi = off + Comp(*half, axis);
    int32_t i = 0;
    while (i < count) {
      VEC2 clipped[2] = {list[i], {0.0f, 0.0f}};
      int32_t r = GEOM_ArcSlabIntervals(clipped, Comp(*v, axis), Comp(*a, axis), lo, hi);
      if (r == 0) {
        list[i] = list[count - 1];  // the last one moves here and is processed next
        count--;
      } else if (r == 1) {
        list[i++] = clipped[0];
      } else {
        list[0] = clipped[0];  // two pieces become the list; any later interval is dropped
        list[1] = clipped[1];
        count = 2;
        break;
      }
    }
    if (count == 0) return 0;
  }
  // An interval starting at 0 means the arc begins inside, which is not an entry; one of no length
  // is skipped as well.
  float best = kNoRoot;
  for (int32_t i = 0; i < count; i++)
    if (list[i].x < list[i].y && list[i].x > 0.0f && list[i].x < best) best = list[i].x;
  if (best == kNoRoot) return 0;
  *t = best;
  return 1;
}

int32_t GEOM_ArcHitsObbContact(float* t, VEC3* contact, VEC3* normal, const VEC3* p, const VEC3* v, const VEC3* a,
                               const VEC3* centre, const VEC3* half, float radius, float max, const MATRIX4* m) {
  VEC3 r0{m->m[0], m->m[1], m->m[2]}, r1{m->m[4], m->m[5], m->m[6]}, r2{m->m[8], m->m[9], m->m[10]};
  VEC3 origin{m->m[12], m->m[13], m->m[14]};
  // The squared scale comes from row 0 alone, so the three rows must share one length. The dot
  // product carries the scale once from the row and once from the world offset: at scale 2, an
  // offset of 10 along a row gives 20 / 4 = 5.
  float s2 = V3LenSq(r0);
  auto local = [&](const VEC3& x) { return VEC3{V3Dot(x, r0) / s2, V3Dot(x, r1) / s2, V3Dot(x, r2) / s2}; };
  VEC3 lp = local(V3Sub(*p, origin)), lv = local(*v), la = local(*a);
  VEC3 grown{half->x + radius, half->y + radius, half->z + radius};
  float hit;
  if (!GEOM_ArcHitsBoxLocal(&hit, &lp, &lv, &la, centre, &grown, max)) return 0;
  VEC3 x = ArcPoint(lp, lv, la, hit);
  // The face met, measured from the box centre as the hit test is, with a margin of 1/64.
  VEC3 rel = V3Sub(x, *centre);
  auto face = [](float c, float limit) { return c > limit ? 1.0f : (c < -limit ? -1.0f : 0.0f); };
  VEC3 nc{face(rel.x, grown.x - 0.015625f), face(rel.y, grown.y - 0.015625f), face(rel.z, grown.z - 0.015625f)};
  // Steps back from the sphere's centre to the box face: with half 1 and radius 0.25, 1.25 becomes
  // 1. Near an edge nc has two nonzero parts, so the step is diagonal.
  VEC3 local_contact = V3MulAdd(x, nc, -radius);
  VEC3 world_contact, world_normal;
  MTX_TransformPoint(&world_contact, m, &local_contact);
  MTX_TransformVec(&world_normal, m, &nc);
  float l2 = V3LenSq(world_normal);
  *normal = l2 < MATH_ZERO_LENGTH_SQ ? VEC3{0.0f, 1.0f, 0.0f} : V3Scale(world_normal, 1.0f / std::sqrt(l2));
  *contact = world_contact;
  *t = hit;
  return 1;
}
