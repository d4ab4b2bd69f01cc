/*
 * Moves a sphere along a line, a widening cone or a ballistic arc to find how far it gets, and
 * turns a resting sphere's contacts into one push-out vector. Each query takes the world mesh
 * first, then gathers grid objects in a box and tests them one by one, through their mesh or the
 * primitives of their first set. In the sweeps the distance or time left passes from test to test,
 * so a contact shortens what the next one covers. Candidate reads the shared buffer that GatherBox
 * fills, so a candidate loop must finish before the next gather.
 */
#include "ENGINE/coll_sweep.h"

#include <cmath>

#include "ENGINE/coll_internal.h"
#include "SHARED/Collision/collision.h"
#include "SHARED/geom_arcs.h"
#include "SHARED/geom_boxes.h"
#include "SHARED/geom_capsules.h"

using namespace coll;

namespace {

// Probes of the growing sweep lie 1.5 radii apart, less than the two radii at which equal spheres
// would barely meet, so neighbouring probes overlap.
constexpr float kStepFactor = 1.5f;
constexpr float kEarlyOut = 0x1p-11f;
// Keeps each step at 1.5 x 2^-6, about 0.023, or more, so the march advances even at radius zero.
constexpr float kMinStepRadius = 0x1p-6f;
// The square of 2^-11. Contact vectors shorter than that have no dependable direction; the same
// value is the threshold for dot products between contacts.
constexpr float kTinySq = 0x1p-22f;
constexpr float kEmptySlot = 1e30f;

// The triangles listed in the mesh cells of a box, in cell order (a triangle may come more than
// once); f(triangle) returns true to stop.
template <typename F>
bool ForTrianglesInBox(const ColMesh* mesh, const VEC3& lo, const VEC3& hi, F&& f) {
  if (!mesh || !mesh->grid) return false;
  int32_t zs, ze, zstep, ys, ye, ystep, xs, xe;
  // The z and y values are already multiplied by their strides, so the three loop variables simply
  // add up to a cell index.
  if (!COL_GetGridRange(&zs, &ze, &zstep, &ys, &ye, &ystep, &xs, &xe, mesh, &lo, &hi)) return false;
  for (int32_t z = zs; z < ze; z += zstep)
    for (int32_t y = ys; y < ye; y += ystep)
      for (int32_t x = xs; x < xe; ++x) {
        int32_t sector = z + y + x;
        const uint16_t* list = mesh->sectors[sector];
        // Indices at or past triangleCount are passed over. A triangle listed in several cells
        // reaches f again, so f must bear repeats.
        for (uint32_t i = 0; i < mesh->sectorCounts[sector]; ++i)
          if (list[i] < uint32_t(mesh->triangleCount) && f(mesh->triangles[list[i]])) return true;
      }
  return false;
}

// A ray and sphere in an object's space: coordinates are dot products with the matrix rows over
// s^2 (points) or s (directions).
struct Local {
  VEC3 origin, dir;
  float s;
};
// The rows are the object's axes with length s. One division by s undoes that length; points need
// a second to turn world lengths into object lengths. With s = 2, a point 4 along the first axis
// gives 8 / 4 = 2, while a unit direction gives 2 / 2 = 1 and stays a unit vector.
Local ToLocal(const MATRIX4& m, const VEC3& o, const VEC3& d) {
  float s = MatrixScale(m);
  VEC3 rel = V3Sub(o, *reinterpret_cast<const VEC3*>(&m.row[3]));
  Local l;
  l.s = s;
  float s2 = s * s;
  const VEC3& r0 = *reinterpret_cast<const VEC3*>(&m.row[0]);
  const VEC3& r1 = *reinterpret_cast<const VEC3*>(&m.row[1]);
  const VEC3& r2 = *reinterpret_cast<const VEC3*>(&m.row[2]);
  l.origin = VEC3{V3Dot(rel, r0) / s2, V3Dot(rel, r1) / s2, V3Dot(rel, r2) / s2};
  l.dir = VEC3{V3Dot(d, r0) / s, V3Dot(d, r1) / s, V3Dot(d, r2) / s};
  return l;
}

// Whether a point lies in the mesh's bounds grown by b (object space; b in world units).
bool PointInMeshBox(const ColMesh* mesh, const MATRIX4& m, const VEC3& p, float b) {
  // Only the origin is read; p is passed as the direction just to fill the argument.
  Local l = ToLocal(m, p, p);
  float g = b / l.s;
  const VEC3 &lo = mesh->boundsMin, &hi = mesh->boundsMax;
  return l.origin.x >= lo.x - g && l.origin.x <= hi.x + g && l.origin.y >= lo.y - g && l.origin.y <= hi.y + g &&
         l.origin.z >= lo.z - g && l.origin.z <= hi.z + g;
}

// The end point inside the grown bounds, else the capsule of the sweep against them.
bool SweepTouchesMeshBox(const ColMesh* mesh, const MATRIX4& m, const VEC3& o, const VEC3& d, float t, float endRadius,
                         float capsuleRadius) {
  if (PointInMeshBox(mesh, m, V3MulAdd(o, d, t), endRadius)) return true;
  float s = MatrixScale(m);
  return GEOM_CapsuleVsObb(&mesh->boundsMin, &mesh->boundsMax, reinterpret_cast<const VEC3*>(&m.row[0]),
                           reinterpret_cast<const VEC3*>(&m.row[1]), reinterpret_cast<const VEC3*>(&m.row[2]),
                           reinterpret_cast<const VEC3*>(&m.row[3]), &o, &d, t, s * s, capsuleRadius * s);
}

// Returns t, shortened on contact. The centre ray comes first: its hit at fraction f of t, less
// the radius b, is where a head-on sphere stops, so a hit at 10 with b = 0.5 gives 9.5. Against a
// slanted face the sphere still overlaps there, so the second step backs off until the contact
// point k lies on its surface. The result can be negative when the sphere starts in contact.
float SweepVsTriangle(const VEC3& o, const VEC3& d, const ColTriangle& tri, const VEC3* vertices, float t, float b) {
  float f;
  if (COL_RayVsTriangle(&tri, &o, &d, &f, t)) t = f * t - b;
  VEC3 p = V3MulAdd(o, d, t), k;
  if (COL_SphereVsTriangle(&k, &tri, vertices, &p, b)) t -= COLL_RayLeaveSphere(&k, &d, &p, b * b);
  return t;
}

// Takes and returns world lengths. They are divided by the scale for the triangle loop and
// multiplied back at the end.
float SweepVsMeshInFrame(const VEC3& o, const VEC3& d, const ColMesh* mesh, const MATRIX4& m, float t, float b) {
  if (!SweepTouchesMeshBox(mesh, m, o, d, t, b, b)) return t;
  Local l = ToLocal(m, o, d);
  float lt = t / l.s, lb = b / l.s;
  for (int32_t i = 0; i < mesh->triangleCount; ++i) lt = SweepVsTriangle(l.origin, l.dir, mesh->triangles[i], mesh->vertices, lt, lb);
  return lt * l.s;
}

// A box primitive's world form: centre, half extents times s, and unit axes.
struct WorldBox {
  VEC3 centre, half, axes[3];
};
WorldBox BoxOf(const MobyCollPrim& p, const MATRIX4& m, float s) {
  WorldBox w;
  MTX_TransformPoint(&w.centre, &m, &p.position);
  w.half = V3Scale(p.size, s);
  for (int i = 0; i < 3; ++i) w.axes[i] = V3Scale(*reinterpret_cast<const VEC3*>(&m.row[i]), 1.0f / s);
  return w;
}

// Shortens t against the boxes and spheres of one set; other kinds leave it alone. Everything is
// in world units, so nothing is scaled back.
float SweepVsMobyPrims(const VEC3& o, const VEC3& d, const MobyPrimSet* set, const Moby* moby, float t, float b) {
  const float s = MatrixScale(moby->matrix);
  for (uint32_t i = 0; i < set->count; ++i) {
    const MobyCollPrim& p = set->prims[i];
    if (p.kind == MOBY_PRIM_BOX) {
      WorldBox w = BoxOf(p, moby->matrix, s);
      float te;
      // The ray meets the bare box, so the radius comes off the hit distance; slanted approaches
      // are left to the closest-point test that follows.
      if (GEOM_RayVsObb(&te, &o, &d, &w.centre, &w.half, &w.axes[0], &w.axes[1], &w.axes[2], t)) t = te - b;
      VEC3 at = V3MulAdd(o, d, t), k;
      if (GEOM_ClosestPointOnObb(&k, &w.centre, &w.half, &w.axes[0], &w.axes[1], &w.axes[2], &at) < b * b)
        t -= COLL_RayLeaveSphere(&k, &d, &at, b * b);
    } else if (p.kind == MOBY_PRIM_SPHERE) {
      VEC3 c;
      MTX_TransformPoint(&c, &moby->matrix, &p.position);
      float r = p.size.x * s, th;
      if (GEOM_RayVsSphere(&th, &o, &d, &c, t, r * r)) t = th - b;
      VEC3 at = V3MulAdd(o, d, t);
      // If the spheres still overlap, t becomes the entry into a sphere of both radii, measured
      // from o again. With a centre 10 straight ahead, r = 1 and b = 0.5, the ray already gave 9 -
      // 0.5 = 8.5, just reach away, and t stays.
      float reach = r + b;
      if (V3LenSq(V3Sub(at, c)) < reach * reach) t = COLL_RayEnterSphere(&o, &d, &c, reach * reach);
    }
  }
  return t;
}

// ---- The growing sweep ---------------------------------------------------------------------------

struct Cone {
  VEC3 o, d;
  // g is the radius gained per unit of distance. Being a ratio it is the same in object and world
  // units, while r0 is a length and must be scaled.
  float r0, g;
  float Radius(float u) const { return r0 + g * u; }
  float Step(float r) const { return kStepFactor * (r > kMinStepRadius ? r : kMinStepRadius); }
};

// Marches the sphere forward in steps that widen with its radius, up to the first probe that
// touches. If none does, the last probe is at t itself. The first lies one step out, not at the
// origin. The stop is then refined by backing off from the contact point with the radius of that
// probe.
float ConeVsTriangle(const Cone& c, const ColTriangle& tri, const VEC3* vertices, float t) {
  float u = c.Step(c.r0);
  VEC3 p;
  float r;
  for (;;) {
    if (t < u) {
      p = V3MulAdd(c.o, c.d, t);
      r = c.Radius(t);
      break;
    }
    r = c.Radius(u);
    VEC3 q = V3MulAdd(c.o, c.d, u);
    if (COL_SphereTouchesTriangle(&tri, vertices, &q, r)) {
      t = u;
      p = q;
      break;
    }
    u += c.Step(r);
  }
  VEC3 k;
  if (COL_SphereVsTriangle(&k, &tri, vertices, &p, r)) return t - COLL_RayLeaveSphere(&k, &c.d, &p, r * r);
  return t;
}

float ConeVsMeshInFrame(const Cone& c, const ColMesh* mesh, const MATRIX4& m, uint16_t polyMask, float t) {
  if (!SweepTouchesMeshBox(mesh, m, c.o, c.d, t, c.Radius(t), c.r0)) return t;
  Local l = ToLocal(m, c.o, c.d);
  Cone lc{l.origin, l.dir, c.r0 / l.s, c.g};
  float lt = t / l.s;
  for (int32_t i = 0; i < mesh->triangleCount; ++i) {
    // A triangle sharing any bit with polyMask is ignored. Primitives are not filtered this way.
    if (mesh->triangles[i].flags & polyMask) continue;
    lt = ConeVsTriangle(lc, mesh->triangles[i], mesh->vertices, lt);
    // lt is in object units, so it is scaled back before it meets the world threshold.
    if (lt * l.s < kEarlyOut) break;
  }
  return lt * l.s;
}

float ConeVsMobyPrims(const Cone& c, const MobyPrimSet* set, const Moby* moby, float t) {
  const float s = MatrixScale(moby->matrix);
  for (uint32_t i = 0; i < set->count && !(t < kEarlyOut); ++i) {
    const MobyCollPrim& p = set->prims[i];
    if (p.kind == MOBY_PRIM_BOX) {
      Placed w = Place(p, moby->matrix, s);
      // If no probe touches, t is unchanged and the check after the loop runs at the far end, so
      // the sphere there is tested too.
      for (float u = c.Step(c.r0); u <= t; u += c.Step(c.Radius(u))) {
        VEC3 q = V3MulAdd(c.o, c.d, u);
        float r = c.Radius(u);
        if (GEOM_SphereVsObb(&q, &w.position, &w.half, w.rows[0], w.rows[1], w.rows[2], r * r, w.scaleSq)) {
          t = u;
          break;
        }
      }
      VEC3 at = V3MulAdd(c.o, c.d, t), k;
      float r = c.Radius(t);
      if (GEOM_ClosestPointOnScaledObb(&k, &w.position, &w.half, w.rows[0], w.rows[1], w.rows[2], &at) < r * r)
        t -= COLL_RayLeaveSphere(&k, &c.d, &at, r * r);
    } else if (p.kind == MOBY_PRIM_SPHERE) {
      VEC3 centre;
      MTX_TransformPoint(&centre, &moby->matrix, &p.position);
      float big = p.size.x * s;
      // With r0 = 0.5 and no growth, probes lie 0.75 apart. For a sphere of radius 1 centred 10
      // ahead, the one at 8.25 misses, since 1.75 is not below 1.5; the one at 9 touches, and the
      // entry formula below turns it into 8.5.
      for (float u = c.Step(c.r0); u <= t; u += c.Step(c.Radius(u))) {
        float reach = big + c.Radius(u);
        if (V3LenSq(V3Sub(V3MulAdd(c.o, c.d, u), centre)) < reach * reach) {
          t = u;
          break;
        }
      }
      float reach = big + c.Radius(t);
      if (V3LenSq(V3Sub(V3MulAdd(c.o, c.d, t), centre)) < reach * reach)
        t = COLL_RayEnterSphere(&c.o, &c.d, &centre, reach * reach);
    }
  }
  return t;
}

// The box of a sweep from o along d for t, grown by r0 at the start and r1 at the end.
void SweepBox(VEC3* lo, VEC3* hi, const VEC3& o, const VEC3& d, float t, float r0, float r1) {
  VEC3 e = V3MulAdd(o, d, t);
  *lo = VEC3{std::fmin(o.x - r0, e.x - r1), std::fmin(o.y - r0, e.y - r1), std::fmin(o.z - r0, e.z - r1)};
  *hi = VEC3{std::fmax(o.x + r0, e.x + r1), std::fmax(o.y + r0, e.y + r1), std::fmax(o.z + r0, e.z + r1)};
}

// ---- Side contacts -------------------------------------------------------------------------------

void OfferSide(ColSideSlot slots[6], const VEC3& v) {
  float ax = std::fabs(v.x), ay = std::fabs(v.y), az = std::fabs(v.z);
  int slot;
  // The longest component picks the side, ties going to x and then y: (-0.6, -0.7, 0) lands in
  // slot 2.
  if (ax >= ay && ax >= az) slot = v.x < 0.0f ? 0 : 1;
  else if (ay >= az) slot = v.y < 0.0f ? 2 : 3;
  else slot = v.z < 0.0f ? 4 : 5;
  float l2 = V3LenSq(v);
  // Strictly shorter, so the first of two equal offers stays.
  if (l2 < slots[slot].lengthSq) {
    slots[slot].v = v;
    slots[slot].lengthSq = l2;
  }
}

// Offers the vector from the sphere's centre to the surface of each primitive it touches, in world
// space. Capsules count here, unlike in the straight and growing sweeps.
void SideContactsVsMobyPrims(ColSideSlot slots[6], const VEC3& centre, const MobyPrimSet* set, const Moby* moby,
                             float radius) {
  const float s = MatrixScale(moby->matrix);
  for (uint32_t i = 0; i < set->count; ++i) {
    Placed w = Place(set->prims[i], moby->matrix, s);
    switch (set->prims[i].kind) {
      case MOBY_PRIM_SPHERE: {
        VEC3 d = V3Sub(centre, w.position);
        float q = V3LenSq(d), reach = w.radius + radius;
        if (!(q < reach * reach)) break;
        VEC3 v{0, 0, 0};
        // Centres closer than 2^-11 give no direction; the vector stays zero and the division by l
        // is avoided.
        if (!(q < kTinySq)) {
          float l = std::sqrt(q);
          // Points towards the other sphere and ends at its surface: 1.5 apart with radius 1 gives
          // length 0.5. With the centre inside it, fmax makes the length zero.
          v = V3Scale(d, -std::fmax(l - w.radius, 0.0f) / l);
        }
        OfferSide(slots, v);
        break;
      }
      case MOBY_PRIM_CAPSULE: {
        float dist;
        VEC3 surface, n;
        if (GEOM_SphereVsCapsuleContact(&dist, &surface, &n, &centre, &w.position, radius, w.radius, w.height))
          OfferSide(slots, V3Sub(surface, centre));
        break;
      }
      case MOBY_PRIM_BOX: {
        VEC3 k;
        if (GEOM_ClosestPointOnScaledObb(&k, &w.position, &w.half, w.rows[0], w.rows[1], w.rows[2], &centre) <
            radius * radius)
          OfferSide(slots, V3Sub(k, centre));
        break;
      }
      default:
        break;
    }
  }
}

}  // namespace

// The smaller root of |origin + t d - centre|^2 = r2. For a centre 10 ahead and r2 = 2.25, a is
// -10 and the result 10 - 1.5 = 8.5. It is negative when the origin is inside. For a ray that
// misses, the clamp leaves -a, the point of closest approach.
float COLL_RayEnterSphere(const VEC3* origin, const VEC3* d, const VEC3* centre, float r2) {
  VEC3 rel = V3Sub(*origin, *centre);
  float a = V3Dot(*d, rel);
  return -a - std::sqrt(std::fmax(a * a + r2 - V3LenSq(rel), 0.0f));
}

// Holds K still and takes the larger root of |K - P + s d|^2 = r2, which is not negative while K
// is within the radius. With K 0.3 ahead of P and r2 = 0.25 it gives -0.3 + 0.5 = 0.2, leaving K
// 0.5 ahead.
float COLL_RayLeaveSphere(const VEC3* k, const VEC3* d, const VEC3* p, float r2) {
  VEC3 rel = V3Sub(*k, *p);
  float a = V3Dot(*d, rel);
  return -a + std::sqrt(std::fmax(a * a + r2 - V3LenSq(rel), 0.0f));
}

// Returns a distance in world units, not a fraction. The direction must have unit length, because
// radii are subtracted straight from distances.
float COLL_SegmentFraction(const VEC3* origin, const VEC3* dir, uint16_t mask, uint16_t value, float maxDistance,
                           float radius) {
  const VEC3 o = *origin, d = *dir;
  float t = maxDistance;
  VEC3 lo, hi;
  SweepBox(&lo, &hi, o, d, t, radius, radius);
  if (const ColMesh* world = COL_GetWorldMesh()) {
    ForTrianglesInBox(world, lo, hi, [&](const ColTriangle& tri) {
      t = SweepVsTriangle(o, d, tri, world->vertices, t, radius);
      // Never stops the walk: a later triangle may still shorten t.
      return false;
    });
  }
  // Rebuilt with the t left by the world mesh, so the gather does not reach on past that hit.
  SweepBox(&lo, &hi, o, d, t, radius, radius);
  uint32_t n = GatherBox(lo, hi, mask, value);
  for (uint32_t i = 0; i < n; ++i) {
    Shape s = ShapeOf(Candidate(i));
    if (!s.kind) continue;
    // A mesh takes precedence over primitives.
    if (s.mesh) t = SweepVsMeshInFrame(o, d, s.mesh, *s.matrix, t, radius);
    else if (s.sets[0] && s.moby) t = SweepVsMobyPrims(o, d, s.sets[0], s.moby, t, radius);
  }
  return t;
}

float COLL_ConeSweep(const VEC3* origin, const VEC3* dir, uint16_t mask, uint16_t value, uint16_t polyMask,
                     float length, float startRadius, float endRadius) {
  // A length of zero or less gets no growth, which avoids a division by zero.
  Cone c{*origin, *dir, startRadius, length > 0.0f ? (endRadius - startRadius) / length : 0.0f};
  float t = length;
  VEC3 lo, hi;
  SweepBox(&lo, &hi, c.o, c.d, t, startRadius, endRadius);
  if (const ColMesh* world = COL_GetWorldMesh()) {
    bool done = ForTrianglesInBox(world, lo, hi, [&](const ColTriangle& tri) {
      if (tri.flags & polyMask) return false;
      t = ConeVsTriangle(c, tri, world->vertices, t);
      return t < kEarlyOut;
    });
    // The world already stops the sweep at its start, so the objects are not even gathered.
    if (done) return t;
  }
  // The end radius is the one reached at the shortened t, not endRadius.
  SweepBox(&lo, &hi, c.o, c.d, t, startRadius, c.Radius(t));
  uint32_t n = GatherBox(lo, hi, mask, value);
  for (uint32_t i = 0; i < n; ++i) {
    Shape s = ShapeOf(Candidate(i));
    if (!s.kind) continue;
    if (s.mesh) t = ConeVsMeshInFrame(c, s.mesh, *s.matrix, polyMask, t);
    else if (s.sets[0] && s.moby) t = ConeVsMobyPrims(c, s.sets[0], s.moby, t);
    if (t < kEarlyOut) return t;
  }
  return t;
}

namespace {

// The arc against one moby's primitives: 1 with the earliest time within best, its contact point
// and normal.
int32_t ArcVsMobyPrims(float* best, VEC3* contact, VEC3* normal, const VEC3& p0, const VEC3& v, const VEC3& a,
                       const MobyPrimSet* set, const Moby* moby, float radius) {
  const float s = MatrixScale(moby->matrix);
  int32_t any = 0;
  for (uint32_t i = 0; i < set->count; ++i) {
    const MobyCollPrim& p = set->prims[i];
    Placed w = Place(p, moby->matrix, s);
    float t;
    switch (p.kind) {
      case MOBY_PRIM_SPHERE: {
        float reach = w.radius + radius;
        // *best is both the search limit and the value to beat, so the outputs change only for an
        // earlier hit.
        if (GEOM_ArcHitsSphere(&t, &p0, &v, &a, &w.position, *best, reach) && t < *best) {
          VEC3 x = V3Add(p0, V3Add(V3Scale(v, t), V3Scale(a, 0.5f * t * t)));
          // At the touch the centres are reach apart, so dividing by reach gives a unit normal
          // without a square root.
          VEC3 n = V3Scale(V3Sub(x, w.position), 1.0f / reach);
          *best = t;
          *normal = n;
          *contact = V3MulAdd(w.position, n, w.radius);
          any = 1;
        }
        break;
      }
      case MOBY_PRIM_CAPSULE: {
        float axial;
        // The axis is the world's y axis whatever the moby's rotation; axial is the touch's height
        // relative to w.position.
        const VEC3 up{0, 1, 0};
        if (GEOM_ArcHitsCapsule(&t, &axial, &p0, &v, &a, &w.position, &up, *best, w.height, w.radius + radius) &&
            t < *best) {
          VEC3 x = V3Add(p0, V3Add(V3Scale(v, t), V3Scale(a, 0.5f * t * t)));
          VEC3 axisPoint{w.position.x, w.position.y + axial, w.position.z};
          VEC3 n = V3Normalized(V3Sub(x, axisPoint));
          *best = t;
          *normal = n;
          *contact = V3MulAdd(axisPoint, n, w.radius);
          any = 1;
        }
        break;
      }
      case MOBY_PRIM_BOX: {
        VEC3 c, n;
        // The box goes in untransformed with the matrix beside it, so the radius is divided down
        // to object units. Times need no conversion.
        if (GEOM_ArcHitsObbContact(&t, &c, &n, &p0, &v, &a, &p.position, &p.size, radius / s, *best, &moby->matrix) &&
            t < *best) {
          *best = t;
          *contact = c;
          *normal = n;
          any = 1;
        }
        break;
      }
      default:
        break;
    }
  }
  return any;
}

}  // namespace

int32_t COLL_SweepQueryEx(float* time, VEC3* contact, CollisionResult* result, const VEC3* start,
                          const VEC3* velocity, const VEC3* acceleration, uint16_t mask, uint16_t value, float radius,
                          float maxTime) {
  VEC3 lo, hi, planeNormal;
  float planeOffset;
  GEOM_ArcBounds(&lo, &hi, start, velocity, acceleration, radius, maxTime);
  // The arc stays in the plane through start spanned by velocity and acceleration, so one plane is
  // computed here and shared by the mesh tests.
  GEOM_PlaneFromVectors(&planeNormal, &planeOffset, start, velocity, acceleration);
  float best = maxTime;
  int32_t found = 0;
  VEC3 c, n;
  uint16_t surface[2];
  float t;
  if (const ColMesh* world = COL_GetWorldMesh()) {
    if (COL_ArcVsMesh(&t, &c, &n, surface, start, velocity, acceleration, &lo, radius, best, planeOffset, &hi,
                      &planeNormal, world) &&
        t < best) {
      best = t;
      *contact = c;
      WriteMeshHit(result, n, surface, nullptr, OBJ_KIND_WORLD);
      found = 1;
    }
  }
  // Contact and normal are written as each nearer object is found, but its object and kind wait
  // until the loop has settled on the earliest.
  const Shape* last = nullptr;
  Shape lastShape;
  bool lastPrim = false;
  uint32_t count = GatherBox(lo, hi, mask, value);
  for (uint32_t i = 0; i < count; ++i) {
    Shape s = ShapeOf(Candidate(i));
    if (!s.kind) continue;
    if (s.mesh) {
      if (COL_ArcVsMeshInFrame(&t, &c, &n, surface, start, velocity, acceleration, &planeNormal, radius, best,
                               planeOffset, s.mesh, s.matrix) &&
          t < best) {
        best = t;
        *contact = c;
        result->normal = n;
        result->polyFlags = surface[0];
        result->surfaceType = surface[1];
        // s ends with this pass of the loop, so the winner is copied out and last points to the
        // copy.
        lastShape = s;
        last = &lastShape;
        lastPrim = false;
      }
    } else if (s.sets[0] && s.moby &&
               ArcVsMobyPrims(&best, contact, &result->normal, *start, *velocity, *acceleration, s.sets[0], s.moby,
                              radius)) {
      lastShape = s;
      last = &lastShape;
      lastPrim = true;
    }
  }
  if (last) {
    result->object = last->object;
    result->kind = last->kind;
    // A primitive hit has no surface data, so values left by an earlier mesh hit are cleared.
    if (lastPrim) result->polyFlags = result->surfaceType = 0;
    found = 1;
  }
  if (found) *time = best;
  return found;
}

void COLL_SideContactsFilter(ColSideSlot slots[6], const VEC3* centre, uint16_t mask, uint16_t value,
                             uint16_t polyMask, float radius) {
  // Emptied first, since an offer replaces only a longer entry.
  for (int i = 0; i < 6; ++i) slots[i] = ColSideSlot{VEC3{0, 0, 0}, kEmptySlot};
  // The identity frame sorts mesh contacts by the world axes, the same ones OfferSide uses for
  // primitives.
  MATRIX3 frame;
  MTX3_Identity(&frame);
  if (const ColMesh* world = COL_GetWorldMesh()) COL_SphereContactsBySide(slots, &frame, centre, world, polyMask, radius);
  VEC3 lo = V3Sub(*centre, V3(radius, radius, radius)), hi = V3Add(*centre, V3(radius, radius, radius));
  uint32_t n = GatherBox(lo, hi, mask, value);
  for (uint32_t i = 0; i < n; ++i) {
    Shape s = ShapeOf(Candidate(i));
    if (!s.kind) continue;
    if (s.mesh) COL_SphereContactsBySideInFrame(slots, &frame, centre, s.mesh, s.matrix, polyMask, radius);
    else if (s.sets[0] && s.moby) SideContactsVsMobyPrims(slots, *centre, s.sets[0], s.moby, radius);
  }
}

// Thins the slots until no two kept contacts point the same way, then adds up their pushes. Each
// lengthSq must be the squared length of its v, because stored and computed lengths are compared
// with each other.
int32_t COLL_SidePushFromSlots(VEC3* push, const ColSideSlot slots[6], float radius) {
  VEC3 kept[6];
  int32_t count = 0;
  for (int i = 0; i < 6; ++i) {
    // Skips empty slots and contacts too short to give a direction, which also keeps the division
    // by length below away from zero.
    if (!(slots[i].lengthSq < kEmptySlot) || slots[i].lengthSq < kTinySq) continue;
    const VEC3 p = slots[i].v;
    const float pl = slots[i].lengthSq;
    bool dropped = false;
    for (int32_t k = 0; k < count; ++k)
      if (V3Dot(p, kept[k]) > kTinySq && V3LenSq(kept[k]) < pl) dropped = true;
    if (dropped) continue;
    for (int32_t k = 0; k < count;) {
      // The last entry fills the gap and k stays put, so the moved entry is tested too.
      if (V3Dot(p, kept[k]) > kTinySq) kept[k] = kept[--count];
      else ++k;
    }
    kept[count++] = p;
  }
  if (!count) return 0;
  VEC3 sum{0, 0, 0};
  // A contact at distance L asks for a move of radius - L away from it. With radius 1 and L = 0.5
  // the factor is 1 - 2 = -1, which reverses the half-unit vector.
  for (int32_t k = 0; k < count; ++k) sum = V3MulAdd(sum, kept[k], 1.0f - radius / std::sqrt(V3LenSq(kept[k])));
  *push = sum;
  return 1;
}

int32_t COLL_SidePushOut(VEC3* push, const VEC3* centre, uint16_t mask, uint16_t value, uint16_t polyMask,
                         float radius) {
  ColSideSlot slots[6];
  COLL_SideContactsFilter(slots, centre, mask, value, polyMask, radius);
  return COLL_SidePushFromSlots(push, slots, radius);
}
