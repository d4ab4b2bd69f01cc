/*
 * Answers sphere, ray and straight-down queries against the world mesh and the objects held in the
 * DynaGrid. The surface queries test the world first, gather candidates from the grids, turn each
 * into a Shape, choose its mesh or one of its primitive sets, and keep the nearest hit by
 * shrinking a running limit. The queries that return mobys leave the world out and filter by class
 * mask. Candidates sit in one shared buffer that the next gather refills, so a loop over them must
 * not start another grid query. Comparisons with the limit are strict: a surface exactly at the
 * limit is no hit, and on a tie the earlier one stays.
 */
#include "ENGINE/coll_query.h"

#include <algorithm>
#include <cmath>

#include "ENGINE/coll_internal.h"
#include "ENGINE/moby_internal.h"
#include "SHARED/maths.h"
#include "SHARED/Collision/collision.h"
#include "SHARED/geom_capsules.h"

using namespace coll;

namespace {

// Squared length under which two points count as the same, about 0.001 in distance; it guards the
// divisions by a length in the sphere push and in COLL_LosBetween.
constexpr float kSameSq = 1.0000001e-6f;
// A finer threshold, 2^-11 or about 0.0005 in distance, for contacts at the centre itself and for
// pushes too small to report.
constexpr float kTinySq = 0x1p-22f;

inline VEC3 Box(const VEC3& c, float r, bool max) { return max ? V3Add(c, V3(r, r, r)) : V3Sub(c, V3(r, r, r)); }

// The primitive set a query tests: the given set, or null.
inline const MobyPrimSet* Set(const Shape& s, int32_t index) { return index == 0 || index == 1 ? s.sets[index] : nullptr; }

}  // namespace

// ---- Primitive tests -----------------------------------------------------------------------------

int32_t COLL_SphereVsMobyPrims(const VEC3* centre, const MobyCollPrim* prims, uint32_t count, const Moby* moby,
                               float radius) {
  // The length of the matrix's first row stands for the scale of all three axes, so primitives are
  // placed as if the moby were scaled uniformly.
  const float s = MatrixScale(moby->matrix);
  for (uint32_t i = 0; i < count; ++i) {
    Placed w = Place(prims[i], moby->matrix, s);
    switch (prims[i].kind) {
      case MOBY_PRIM_SPHERE: {
        // The moby's scale applies to the primitive's radius but not to the query's. A sphere of
        // radius 1 on a moby of scale 2, tested with radius 0.5, gives r = 2.5 and a hit below a
        // squared distance of 6.25.
        float r = w.radius + radius;
        if (V3LenSq(V3Sub(*centre, w.position)) < r * r) return 1;
        break;
      }
      case MOBY_PRIM_CAPSULE:
        if (GEOM_SphereHitsCapsule(centre, &w.position, radius, w.radius, w.height)) return 1;
        break;
      case MOBY_PRIM_BOX:
        // The half extents go in unscaled because the matrix rows already carry the scale; scaleSq
        // is handed over so that the box test can account for it.
        if (GEOM_SphereVsObb(centre, &w.position, &w.half, w.rows[0], w.rows[1], w.rows[2], radius * radius,
                             w.scaleSq))
          return 1;
        break;
      default:
        break;
    }
  }
  return 0;
}

// Tests the sphere against the box around the moby's collision mesh, turned with the moby, and not
// against its triangles. A null moby, or one without a form or mesh, gives 0.
int32_t COL_TestMobyBox(const VEC3* centre, const Moby* moby, float radius) {
  const MobyForm* form = moby ? MOBY_GetForm(moby) : nullptr;
  if (!form || !form->colMesh) return 0;
  VEC3 lo, hi;
  MOBY_MeshBox(form->colMesh, &lo, &hi);
  // The corners become a centre and half extents in the moby's own frame: (0,0,0) and (2,4,2) give
  // (1,2,1) for both. Only the centre is transformed; the extents are oriented by the rows.
  const VEC3 local = V3Scale(V3Add(lo, hi), 0.5f);
  const VEC3 half = V3Scale(V3Sub(hi, lo), 0.5f);
  VEC3 world;
  MTX_TransformPoint(&world, &moby->matrix, &local);
  const float s = MatrixScale(moby->matrix);
  const VEC3* rows[3];
  for (int i = 0; i < 3; ++i) rows[i] = reinterpret_cast<const VEC3*>(&moby->matrix.row[i]);
  return GEOM_SphereVsObb(centre, &world, &half, rows[0], rows[1], rows[2], radius * radius, s * s);
}

// Moves the centre in place, one primitive after another, so each primitive sees the position the
// ones before it left and the order of the set affects the result.
void COLL_PushOutOfMobyPrims(VEC3* centre, const MobyCollPrim* prims, uint32_t count, const Moby* moby, float radius) {
  const float s = MatrixScale(moby->matrix);
  for (uint32_t i = 0; i < count; ++i) {
    Placed w = Place(prims[i], moby->matrix, s);
    switch (prims[i].kind) {
      case MOBY_PRIM_SPHERE: {
        float r = w.radius + radius;
        VEC3 d = V3Sub(*centre, w.position);
        float q = V3LenSq(d);
        if (q < r * r) {
          // With the centres together there is no direction to push in, and dividing by the length
          // would fail, so the sphere goes straight up. Otherwise the offset is stretched to
          // length r: at distance 2 with r = 3 it is multiplied by 1.5.
          if (q < kSameSq) centre->y += r;
          else *centre = V3MulAdd(w.position, d, r / std::sqrt(q));
        }
        break;
      }
      case MOBY_PRIM_CAPSULE:
        GEOM_PushSphereOutOfCapsule(centre, &w.position, radius, w.radius, w.height);
        break;
      case MOBY_PRIM_BOX:
        GEOM_PushSphereOutOfObb(centre, &w.position, &w.half, w.rows[0], w.rows[1], w.rows[2], radius, w.scaleSq);
        break;
      default:
        break;
    }
  }
}

// A yes or no answer that stops at the first primitive touched in list order, which need not be
// the nearest; use COLL_RayVsMobyPrims where the distance matters.
int32_t COLL_SegmentTouchesMobyPrims(const VEC3* origin, const VEC3* dir, const MobyCollPrim* prims, uint32_t count,
                                     const Moby* moby, float length) {
  const float s = MatrixScale(moby->matrix);
  for (uint32_t i = 0; i < count; ++i) {
    Placed w = Place(prims[i], moby->matrix, s);
    // Needed as an output of the box test; its value is not used here.
    float t;
    switch (prims[i].kind) {
      case MOBY_PRIM_SPHERE:
        if (GEOM_RayHitsSphere(origin, dir, &w.position, length, w.radius * w.radius)) return 1;
        break;
      case MOBY_PRIM_CAPSULE:
        if (GEOM_RayHitsCapsule(origin, dir, &w.position, length, w.radius, w.height)) return 1;
        break;
      case MOBY_PRIM_BOX:
        if (GEOM_RayVsScaledObb(&t, origin, dir, &w.position, &w.half, w.rows[0], w.rows[1], w.rows[2], length,
                                w.scaleSq))
          return 1;
        break;
      default:
        break;
    }
  }
  return 0;
}

// The same early-out test as COLL_SegmentTouchesMobyPrims for a segment that runs straight down
// from the point, so it takes no direction.
int32_t COLL_DownSegmentTouchesMobyPrims(const VEC3* point, const MobyCollPrim* prims, uint32_t count,
                                         const Moby* moby, float length) {
  const float s = MatrixScale(moby->matrix);
  for (uint32_t i = 0; i < count; ++i) {
    Placed w = Place(prims[i], moby->matrix, s);
    float t;
    switch (prims[i].kind) {
      case MOBY_PRIM_SPHERE:
        if (GEOM_DownRayHitsSphere(point, &w.position, length, w.radius * w.radius)) return 1;
        break;
      case MOBY_PRIM_CAPSULE:
        if (GEOM_DownRayHitsCapsule(point, &w.position, length, w.radius, w.height)) return 1;
        break;
      case MOBY_PRIM_BOX:
        if (GEOM_DownRayVsScaledObb(&t, point, &w.position, &w.half, w.rows[0], w.rows[1], w.rows[2], length,
                                    w.scaleSq))
          return 1;
        break;
      default:
        break;
    }
  }
  return 0;
}

// best is both input and output: it must hold the search limit on entry and shrinks with each
// nearer hit. Of the result only the normal is written, so the caller completes it with
// WritePrimHit when 1 comes back.
int32_t COLL_RayVsMobyPrims(float* best, CollisionResult* result, const VEC3* origin, const VEC3* dir,
                            const MobyCollPrim* prims, uint32_t count, const Moby* moby) {
  const float s = MatrixScale(moby->matrix);
  int32_t any = 0;
  for (uint32_t i = 0; i < count; ++i) {
    Placed w = Place(prims[i], moby->matrix, s);
    float t;
    VEC3 n;
    // Stays 0 for an unknown kind, which keeps the uninitialised t from being read below.
    int32_t hit = 0;
    switch (prims[i].kind) {
      case MOBY_PRIM_SPHERE:
        hit = GEOM_RayVsSphereNormal(&t, &n, origin, dir, &w.position, *best, w.radius * w.radius);
        break;
      case MOBY_PRIM_CAPSULE:
        hit = GEOM_RayVsCapsuleNormal(&t, &n, origin, dir, &w.position, *best, w.radius, w.height);
        break;
      case MOBY_PRIM_BOX:
        hit = GEOM_RayVsScaledObbNormal(&t, &n, origin, dir, &w.position, &w.half, w.rows[0], w.rows[1], w.rows[2],
                                        *best, w.scaleSq);
        break;
      default:
        break;
    }
    // The limit passed to the next primitive is the shortened one, so after the loop best and the
    // normal belong to the same, nearest primitive.
    if (hit && t < *best) {
      *best = t;
      result->normal = n;
      any = 1;
    }
  }
  return any;
}

// Works like COLL_RayVsMobyPrims with the ray fixed to straight down: best enters as the greatest
// drop allowed and leaves as the smallest one found.
int32_t COLL_DownRayVsMobyPrims(float* best, CollisionResult* result, const VEC3* point, const MobyCollPrim* prims,
                                uint32_t count, const Moby* moby) {
  const float s = MatrixScale(moby->matrix);
  int32_t any = 0;
  for (uint32_t i = 0; i < count; ++i) {
    Placed w = Place(prims[i], moby->matrix, s);
    float t;
    VEC3 n;
    int32_t hit = 0;
    switch (prims[i].kind) {
      case MOBY_PRIM_SPHERE:
        hit = GEOM_DownRayVsSphereNormal(&t, &n, point, &w.position, *best, w.radius * w.radius);
        break;
      case MOBY_PRIM_CAPSULE:
        hit = GEOM_DownRayVsCapsuleNormal(&t, &n, point, &w.position, *best, w.radius, w.height);
        break;
      case MOBY_PRIM_BOX:
        hit = GEOM_DownRayVsScaledObbNormal(&t, &n, point, &w.position, &w.half, w.rows[0], w.rows[1], w.rows[2],
                                            *best, w.scaleSq);
        break;
      default:
        break;
    }
    if (hit && t < *best) {
      *best = t;
      result->normal = n;
      any = 1;
    }
  }
  return any;
}

// Finds the surface point nearest to the centre, with best as the radius on entry and the distance
// to that point on return. Contact and normal are overwritten together at each nearer primitive;
// without a hit they and best keep their values.
int32_t COLL_SphereContactVsMobyPrims(float* best, VEC3* contact, CollisionResult* result, const VEC3* centre,
                                      const MobyCollPrim* prims, uint32_t count, const Moby* moby) {
  const float s = MatrixScale(moby->matrix);
  const VEC3 p = *centre;
  float b = *best;
  int32_t any = 0;
  for (uint32_t i = 0; i < count; ++i) {
    Placed w = Place(prims[i], moby->matrix, s);
    switch (prims[i].kind) {
      case MOBY_PRIM_SPHERE: {
        VEC3 d = V3Sub(p, w.position);
        // The surface is nearer than b exactly when the centres are closer than the primitive's
        // radius plus b, so the root is taken only for spheres that count.
        float q = V3LenSq(d), r = w.radius + b;
        if (!(q < r * r)) break;
        any = 1;
        // Too close to the sphere's centre for a direction, so up is taken as the normal and the
        // distance is 0.
        if (q < kTinySq) {
          *contact = p;
          result->normal = V3(0, 1, 0);
          b = 0.0f;
        } else {
          float l = std::sqrt(q);
          VEC3 n = V3Scale(d, 1.0f / l);
          // Inside the sphere the distance is clamped to 0, which makes the contact the query's
          // centre itself. Outside, a sphere of radius 1 whose centre is 3 away gives b = 2 and a
          // contact 2 back along the normal.
          b = std::fmax(l - w.radius, 0.0f);
          *contact = V3MulAdd(p, n, -b);
          result->normal = n;
        }
        break;
      }
      case MOBY_PRIM_BOX: {
        VEC3 k;
        float q = GEOM_ClosestPointOnScaledObb(&k, &w.position, &w.half, w.rows[0], w.rows[1], w.rows[2], &p);
        // q is compared with b alone because it is already the squared distance to the box's
        // closest point. Once b is 0 no box can match any more.
        if (!(q < b * b)) break;
        any = 1;
        // The closest point coincides with the centre, so their difference gives no normal; up is
        // used and the division by b is avoided.
        if (q < kTinySq) {
          *contact = p;
          result->normal = V3(0, 1, 0);
          b = 0.0f;
        } else {
          b = std::sqrt(q);
          *contact = k;
          result->normal = V3Scale(V3Sub(p, k), 1.0f / b);
        }
        break;
      }
      case MOBY_PRIM_CAPSULE: {
        float dist;
        VEC3 surface, n;
        if (GEOM_SphereVsCapsuleContact(&dist, &surface, &n, &p, &w.position, b, w.radius, w.height) && dist < b) {
          any = 1;
          b = dist;
          *contact = surface;
          result->normal = n;
        }
        break;
      }
      default:
        break;
    }
  }
  *best = b;
  return any;
}

// ---- Queries that return mobys -----------------------------------------------------------------

namespace {

// Whether a candidate moby's shape (the set, else its mesh) meets the sphere.
bool TouchesSphere(const Shape& s, int32_t set, const VEC3* centre, float radius) {
  // A set without primitives was left null by ShapeOf, so it falls through to the mesh just as an
  // index other than 0 or 1 does. Passing -1 thus asks for the mesh alone.
  if (const MobyPrimSet* p = Set(s, set)) return COLL_SphereVsMobyPrims(centre, p->prims, p->count, s.moby, radius);
  return s.mesh && COL_SphereTouchesMeshInFrame(centre, s.mesh, s.matrix, radius);
}

}  // namespace

// Returns the first match in candidate order, fine grid before coarse, and not the nearest one.
Moby* COLL_FindMobyTouchingSphere(const VEC3* centre, uint16_t mask, uint16_t value, uint32_t classMask, int32_t set,
                                  float radius) {
  // The box encloses the sphere and can bring in objects near its corners, so each candidate still
  // needs the exact test.
  uint32_t n = GatherBox(Box(*centre, radius, false), Box(*centre, radius, true), mask, value);
  for (uint32_t i = 0; i < n; ++i) {
    Shape s = ShapeOf(Candidate(i));
    if (s.kind == OBJ_KIND_MOBY && ClassPasses(s.moby, classMask) && TouchesSphere(s, set, centre, radius))
      return s.moby;
  }
  return nullptr;
}

int32_t COLL_GatherMobysTouchingSphere(Moby** out, int32_t maxCount, const VEC3* centre, uint16_t mask,
                                       uint16_t value, uint32_t classMask, int32_t set, float radius) {
  int32_t found = 0;
  uint32_t n = GatherBox(Box(*centre, radius, false), Box(*centre, radius, true), mask, value);
  // The search ends as soon as out is full, so a return value equal to maxCount can mean that more
  // mobys touch the sphere.
  for (uint32_t i = 0; i < n && found < maxCount; ++i) {
    Shape s = ShapeOf(Candidate(i));
    if (s.kind == OBJ_KIND_MOBY && ClassPasses(s.moby, classMask) && TouchesSphere(s, set, centre, radius))
      out[found++] = s.moby;
  }
  return found;
}

// Measures to the moby's origin, the matrix's translation row, and not to its shape. A large moby
// can reach into the sphere and still be left out.
int32_t COLL_GatherMobysInSphere(MobyDistance* out, int32_t maxCount, const VEC3* centre, uint16_t mask,
                                 uint16_t value, uint32_t classMask, float radius) {
  int32_t found = 0;
  const float r2 = radius * radius;
  uint32_t n = GatherBox(Box(*centre, radius, false), Box(*centre, radius, true), mask, value);
  for (uint32_t i = 0; i < n && found < maxCount; ++i) {
    GridHandle* h = Candidate(i);
    // The kind is read from the handle without building a Shape, so a moby needs no form or
    // collision shape to be found.
    if (h->kind != OBJ_KIND_MOBY) continue;
    Moby* m = static_cast<Moby*>(h->owner);
    if (!ClassPasses(m, classMask)) continue;
    VEC3 d = V3Sub(*reinterpret_cast<const VEC3*>(&m->matrix.row[3]), *centre);
    float d2 = V3LenSq(d);
    if (d2 < r2) out[found++] = MobyDistance{m, d2};
  }
  // Sorting comes after the cut at maxCount: when the array fills up, it holds the first mobys
  // found in order of distance, not necessarily the nearest of all.
  std::sort(out, out + found, [](const MobyDistance& a, const MobyDistance& b) { return a.distanceSq < b.distanceSq; });
  return found;
}

Moby* COLL_FindNearestMobyInSphere(const VEC3* centre, uint16_t mask, uint16_t value, uint32_t classMask,
                                   float radius) {
  Moby* nearest = nullptr;
  // Starts at the squared radius, so one comparison serves both as the range check and as the
  // search for the minimum; null comes back when nothing is inside.
  float best = radius * radius;
  uint32_t n = GatherBox(Box(*centre, radius, false), Box(*centre, radius, true), mask, value);
  for (uint32_t i = 0; i < n; ++i) {
    GridHandle* h = Candidate(i);
    if (h->kind != OBJ_KIND_MOBY) continue;
    Moby* m = static_cast<Moby*>(h->owner);
    if (!ClassPasses(m, classMask)) continue;
    float d2 = V3LenSq(V3Sub(*reinterpret_cast<const VEC3*>(&m->matrix.row[3]), *centre));
    if (d2 < best) {
      best = d2;
      nearest = m;
    }
  }
  return nearest;
}

// Collects mobys along the segment in candidate order, not by distance, and stops at maxCount. As
// in the sphere queries, the mesh is used when the chosen set is missing.
int32_t COLL_GridLineQuery(Moby** out, int32_t maxCount, const VEC3* origin, const VEC3* dir, uint16_t mask,
                           uint16_t value, uint32_t classMask, int32_t set, float length) {
  int32_t found = 0;
  uint32_t n = GatherRay(*origin, *dir, length, mask, value);
  for (uint32_t i = 0; i < n && found < maxCount; ++i) {
    Shape s = ShapeOf(Candidate(i));
    if (s.kind != OBJ_KIND_MOBY || !ClassPasses(s.moby, classMask)) continue;
    bool hit = false;
    if (const MobyPrimSet* p = Set(s, set)) hit = COLL_SegmentTouchesMobyPrims(origin, dir, p->prims, p->count, s.moby, length);
    else if (s.mesh) hit = COL_RayTouchesMeshInFrame(origin, dir, s.mesh, s.matrix, length);
    if (hit) out[found++] = s.moby;
  }
  return found;
}

Moby* COLL_FindMobyOnDownSegment(const VEC3* point, uint16_t mask, uint16_t value, uint32_t classMask, int32_t set,
                                 float length) {
  // The gather box is a column without width, from the end of the segment up to the point, which
  // is its top corner.
  VEC3 lo{point->x, point->y - length, point->z};
  uint32_t n = GatherBox(lo, *point, mask, value);
  for (uint32_t i = 0; i < n; ++i) {
    Shape s = ShapeOf(Candidate(i));
    if (s.kind != OBJ_KIND_MOBY || !ClassPasses(s.moby, classMask)) continue;
    bool hit = false;
    if (const MobyPrimSet* p = Set(s, set)) hit = COLL_DownSegmentTouchesMobyPrims(point, p->prims, p->count, s.moby, length);
    else if (s.mesh) hit = COL_DownRayTouchesMeshInFrame(point, s.mesh, s.matrix, length);
    if (hit) return s.moby;
  }
  return nullptr;
}

// ---- Queries that resolve or report surfaces ---------------------------------------------------

namespace {

// Representation orders: mesh first, else primitive set 0 (the surface queries); set 1, else set 0,
// else the mesh (contacts and the line query); set 1, else mesh, else set 0 (the moby sweep).
enum Order { MESH_THEN_SET0, SET1_SET0_MESH, SET1_MESH_SET0 };

// The representation chosen: a primitive set, or the mesh (null both: skip).
struct Rep {
  // At most one of the two is set; callers test the mesh and the set separately and skip the
  // object when both are null.
  const MobyPrimSet* set = nullptr;
  const ColMesh* mesh = nullptr;
};
// A moby with a mesh and set 0 but no set 1 gives the mesh, set 0 and the mesh for the three
// orders. Ties and shrubs have no sets, so each order ends at their mesh.
Rep Choose(const Shape& s, Order order) {
  Rep r;
  switch (order) {
    case MESH_THEN_SET0:
      if (s.mesh) r.mesh = s.mesh;
      else r.set = s.sets[0];
      break;
    case SET1_SET0_MESH:
      if (s.sets[1]) r.set = s.sets[1];
      else if (s.sets[0]) r.set = s.sets[0];
      else r.mesh = s.mesh;
      break;
    case SET1_MESH_SET0:
      if (s.sets[1]) r.set = s.sets[1];
      else if (s.mesh) r.mesh = s.mesh;
      else r.set = s.sets[0];
      break;
  }
  return r;
}

// The nearest contact within best of the centre: the world, then the objects of the box around
// the centre of half size best (as the world left it).
int32_t NearestContact(float* best, VEC3* contact, CollisionResult* result, const VEC3* centre, uint16_t mask,
                       uint16_t value, uint16_t polyMask, Order order) {
  int32_t found = 0;
  VEC3 point, n;
  uint16_t surface[2];
  float d;
  if (const ColMesh* world = COL_GetWorldMesh()) {
    if (COL_SphereVsMeshContacts(&d, &point, &n, surface, centre, world, polyMask, *best) && d < *best) {
      *best = d;
      *contact = point;
      // For a world hit the object field is not written, so readers must look at kind before they
      // use object.
      WriteMeshHit(result, n, surface, nullptr, OBJ_KIND_WORLD);
      found = 1;
    }
  }
  // The world goes first because its contact narrows the gather: with a radius of 5 and a wall at
  // 2, only objects in a box of half size 2 are looked at. The box stays fixed while best shrinks
  // on.
  const float half = *best;
  uint32_t count = GatherBox(Box(*centre, half, false), Box(*centre, half, true), mask, value);
  for (uint32_t i = 0; i < count; ++i) {
    Shape s = ShapeOf(Candidate(i));
    if (!s.kind) continue;
    Rep r = Choose(s, order);
    if (r.mesh) {
      if (COL_SphereVsMeshContactsInFrame(&d, &point, &n, surface, centre, r.mesh, s.matrix, polyMask, *best) &&
          d < *best) {
        *best = d;
        *contact = point;
        WriteMeshHit(result, n, surface, s.object, s.kind);
        found = 1;
      }
    } else if (r.set && s.moby) {
      // This call has already updated best, contact and normal; WritePrimHit only adds the object
      // and its kind and clears the surface fields left by an earlier mesh hit.
      if (COLL_SphereContactVsMobyPrims(best, contact, result, centre, r.set->prims, r.set->count, s.moby)) {
        WritePrimHit(result, s);
        found = 1;
      }
    }
  }
  return found;
}

}  // namespace

// Moves the centre out of the world and then out of each object in turn. It is a single pass with
// one gather, so later pushes start from where earlier ones ended.
void COLL_ResolveSphere(VEC3* centre, uint16_t mask, uint16_t value, float radius) {
  if (const ColMesh* world = COL_GetWorldMesh()) COL_PushSphereOutOfMesh(centre, world, radius);
  // The box is taken around the centre as the world push left it, so this must stay after that
  // push.
  uint32_t n = GatherBox(Box(*centre, radius, false), Box(*centre, radius, true), mask, value);
  for (uint32_t i = 0; i < n; ++i) {
    Shape s = ShapeOf(Candidate(i));
    if (!s.kind) continue;
    Rep r = Choose(s, MESH_THEN_SET0);
    if (r.mesh) COL_PushSphereOutOfMeshInFrame(centre, r.mesh, s.matrix, radius);
    else if (r.set && s.moby) COLL_PushOutOfMobyPrims(centre, r.set->prims, r.set->count, s.moby, radius);
  }
}

int32_t COLL_MobyQuery(VEC3* newCentre, VEC3* contact, const VEC3* centre, uint16_t mask, uint16_t value,
                       float radius) {
  // Works on a copy, so the outputs stay untouched when nothing pushed the sphere.
  VEC3 moved = *centre;
  COLL_ResolveSphere(&moved, mask, value, radius);
  VEC3 d = V3Sub(moved, *centre);
  float l2 = V3LenSq(d);
  // A net move under about 0.0005 counts as no collision; this also keeps the division by the
  // length below away from zero. The contact is then the point of the moved sphere opposite the
  // push: for a push straight up with radius 1, it lies 1 below the new centre.
  if (l2 < kTinySq) return 0;
  *newCentre = moved;
  *contact = V3MulAdd(moved, d, -radius / std::sqrt(l2));
  return 1;
}

// Casts no ray: it looks for the nearest contact around the centre and returns its distance. A
// return equal to radius means nothing was found, and contact and result are then unchanged.
float COLL_RayQuery(VEC3* contact, CollisionResult* result, const VEC3* centre, uint16_t mask, uint16_t value,
                    uint16_t polyMask, float radius) {
  float best = radius;
  NearestContact(&best, contact, result, centre, mask, value, polyMask, MESH_THEN_SET0);
  return best;
}

// Handles one position, not a movement: the nearest contact gives a single push that brings the
// centre to the distance radius from it. The outputs other than result are written last from local
// values, so newCentre may be the same vector as centre.
int32_t COLL_SweepQuery(VEC3* newCentre, VEC3* contact, VEC3* push, VEC3* toContact, float* distance,
                        CollisionResult* result, const VEC3* centre, uint16_t mask, uint16_t value, float radius) {
  VEC3 p = *centre;
  float d = COLL_RayQuery(&p, result, centre, mask, value, 0, radius);
  if (!(d < radius)) return 0;
  VEC3 v = V3Sub(p, *centre);
  // The factor is negative, so the push points away from the contact: radius 1 and d = 0.25 give
  // -3, a push of 0.75. Below 0.001 the division would blow up, so the normal gives the direction
  // and the push is a full radius.
  VEC3 pushBy = d < 0.001f ? V3Scale(result->normal, radius) : V3Scale(v, 1.0f - radius / d);
  *newCentre = V3Add(*centre, pushBy);
  *contact = p;
  *push = pushBy;
  *toContact = v;
  *distance = d;
  return 1;
}

// Differs from COLL_RayQuery in preferring primitive sets over the mesh, in writing distance only
// on a hit, and in gathering with the full radius even after a world contact.
int32_t COLL_SphereContactQuery(float* distance, VEC3* contact, CollisionResult* result, const VEC3* centre,
                                uint16_t mask, uint16_t value, float radius) {
  float best = radius;
  int32_t found = 0;
  VEC3 point, n;
  uint16_t surface[2];
  float d;
  if (const ColMesh* world = COL_GetWorldMesh()) {
    if (COL_SphereVsMeshContacts(&d, &point, &n, surface, centre, world, 0, best) && d < best) {
      best = d;
      *contact = point;
      WriteMeshHit(result, n, surface, nullptr, OBJ_KIND_WORLD);
      found = 1;
    }
  }
  uint32_t count = GatherBox(Box(*centre, radius, false), Box(*centre, radius, true), mask, value);
  for (uint32_t i = 0; i < count; ++i) {
    Shape s = ShapeOf(Candidate(i));
    if (!s.kind) continue;
    Rep r = Choose(s, SET1_SET0_MESH);
    if (r.set && s.moby) {
      if (COLL_SphereContactVsMobyPrims(&best, contact, result, centre, r.set->prims, r.set->count, s.moby)) {
        WritePrimHit(result, s);
        found = 1;
      }
    } else if (r.mesh &&
               COL_SphereVsMeshContactsInFrame(&d, &point, &n, surface, centre, r.mesh, s.matrix, 0, best) &&
               d < best) {
      best = d;
      *contact = point;
      WriteMeshHit(result, n, surface, s.object, s.kind);
      found = 1;
    }
  }
  if (found) *distance = best;
  return found;
}

namespace {

// Shared by the three downward queries. The world and then the objects shorten best; drop is
// written only when something was found, so callers must check the return value.
int32_t Floor(float* drop, CollisionResult* result, const VEC3* point, uint16_t mask, uint16_t value,
              const Moby* skip, float maxDrop, bool sloped, float minNormalY) {
  float best = maxDrop;
  int32_t found = 0;
  VEC3 n;
  uint16_t surface[2];
  if (const ColMesh* world = COL_GetWorldMesh()) {
    // The downward mesh tests have no length argument, so d carries the current limit in and the
    // drop out; it is reset from best before each test.
    float d = best;
    int hit = sloped ? COL_RayDownVsMeshSloped(&d, &n, surface, point, world, minNormalY)
                     : COL_RayDownVsMesh(&d, &n, surface, point, world);
    if (hit && d < best) {
      best = d;
      WriteMeshHit(result, n, surface, nullptr, OBJ_KIND_WORLD);
      found = 1;
    }
  }
  // The column ends at the floor already found: with a maxDrop of 10 and world floor 3 below, only
  // objects within those 3 are gathered.
  VEC3 lo{point->x, point->y - best, point->z};
  uint32_t count = GatherBox(lo, *point, mask, value);
  for (uint32_t i = 0; i < count; ++i) {
    Shape s = ShapeOf(Candidate(i));
    // The check for a null skip matters because ties and shrubs have a null moby; without it, a
    // query that skips nothing would pass over all of them.
    if (!s.kind || (skip && s.moby == skip)) continue;
    Rep r = Choose(s, MESH_THEN_SET0);
    // The slope limit applies to meshes; primitives go through the plain test below in both modes
    // and are not held to minNormalY.
    if (r.mesh) {
      float d = best;
      int hit = sloped ? COL_RayDownVsMeshInFrameSloped(&d, &n, surface, point, r.mesh, s.matrix, minNormalY)
                       : COL_RayDownVsMeshInFrame(&d, &n, surface, point, r.mesh, s.matrix);
      if (hit && d < best) {
        best = d;
        WriteMeshHit(result, n, surface, s.object, s.kind);
        found = 1;
      }
    } else if (r.set && s.moby && COLL_DownRayVsMobyPrims(&best, result, point, r.set->prims, r.set->count, s.moby)) {
      WritePrimHit(result, s);
      found = 1;
    }
  }
  if (found) *drop = best;
  return found;
}

// The nearest surface along a ray: the world (with the polygon mask), then the grid objects along
// the shrunk ray; skip: a moby never reported.
int32_t Line(float* distance, CollisionResult* result, const VEC3* origin, const VEC3* dir, uint16_t mask,
             uint16_t value, uint16_t polyMask, const Moby* skip, Order order, float length) {
  float best = length;
  int32_t found = 0;
  VEC3 n;
  uint16_t surface[2];
  float t;
  if (const ColMesh* world = COL_GetWorldMesh()) {
    if (COL_RayVsMesh(&t, &n, surface, origin, dir, world, polyMask, best) && t < best) {
      best = t;
      WriteMeshHit(result, n, surface, nullptr, OBJ_KIND_WORLD);
      found = 1;
    }
  }
  // The ray is cut to the world hit, so objects wholly behind it need not be gathered.
  uint32_t count = GatherRay(*origin, *dir, best, mask, value);
  for (uint32_t i = 0; i < count; ++i) {
    Shape s = ShapeOf(Candidate(i));
    if (!s.kind || (skip && s.moby == skip)) continue;
    Rep r = Choose(s, order);
    if (r.mesh) {
      // polyMask filters the polygons of object meshes as well as those of the world, while
      // primitives have no polygon flags to filter by. Unlike in Floor, distance is written at the
      // end even on a miss and then equals length.
      if (COL_RayVsMeshInFrame(&t, &n, surface, origin, dir, r.mesh, s.matrix, polyMask, best) && t < best) {
        best = t;
        WriteMeshHit(result, n, surface, s.object, s.kind);
        found = 1;
      }
    } else if (r.set && s.moby && COLL_RayVsMobyPrims(&best, result, origin, dir, r.set->prims, r.set->count, s.moby)) {
      WritePrimHit(result, s);
      found = 1;
    }
  }
  *distance = best;
  return found;
}

}  // namespace

int32_t COLL_FloorQuery(float* drop, CollisionResult* result, const VEC3* point, uint16_t mask, uint16_t value,
                        float maxDrop) {
  return Floor(drop, result, point, mask, value, nullptr, maxDrop, false, 0.0f);
}

int32_t COLL_DownRayQuery(float* drop, CollisionResult* result, const VEC3* point, uint16_t mask, uint16_t value,
                          const Moby* skip, float maxDrop) {
  return Floor(drop, result, point, mask, value, skip, maxDrop, false, 0.0f);
}

int32_t COLL_FloorQuerySloped(float* drop, CollisionResult* result, const VEC3* point, uint16_t mask, uint16_t value,
                              float maxDrop, float minNormalY) {
  return Floor(drop, result, point, mask, value, nullptr, maxDrop, true, minNormalY);
}

int32_t COLL_LosQuery(float* distance, CollisionResult* result, const VEC3* origin, const VEC3* dir, uint16_t mask,
                      uint16_t value, uint16_t polyMask, float length) {
  return Line(distance, result, origin, dir, mask, value, polyMask, nullptr, MESH_THEN_SET0, length);
}

int32_t COLL_LosBetween(const GeomSegment* segment, float* fraction, CollisionResult* result) {
  VEC3 d = V3Sub(segment->end, segment->start);
  float l2 = V3LenSq(d);
  // Ends less than about 0.001 apart count as a clear line, since they give no direction to
  // normalise.
  if (l2 < kSameSq) return 0;
  float length = std::sqrt(l2);
  VEC3 dir = V3Scale(d, 1.0f / length);
  // Stands in when the caller passes a null result, because the query writes its hit without
  // checking the pointer.
  CollisionResult local{};
  float distance;
  int32_t hit = COLL_LosQuery(&distance, result ? result : &local, &segment->start, &dir, 0x28, 0, 0, length);
  // The distance becomes a share of the segment: a hit at 2 on a length of 8 gives 0.25. On a
  // clear line fraction is left as it was.
  if (hit && fraction) *fraction = distance / length;
  return hit;
}

// Unlike COLL_LosQuery, this prefers set 1 and then set 0 to an object's mesh, can leave out one
// moby, and passes a polygon mask of 0.
int32_t COLL_LineQueryEx(float* distance, CollisionResult* result, const VEC3* origin, const VEC3* dir, uint16_t mask,
                         uint16_t value, const Moby* skip, float length) {
  return Line(distance, result, origin, dir, mask, value, 0, skip, SET1_SET0_MESH, length);
}

// Tests grid objects of all three kinds but not the world. distance is written on a miss too,
// where it equals length.
int32_t COLL_SweepSegmentVsMobys(float* distance, CollisionResult* result, Moby** struck, const VEC3* origin,
                                 const VEC3* dir, uint16_t mask, uint16_t value, float length) {
  *struck = nullptr;
  float best = length;
  int32_t found = 0;
  VEC3 n;
  uint16_t surface[2];
  float t;
  uint32_t count = GatherRay(*origin, *dir, best, mask, value);
  for (uint32_t i = 0; i < count; ++i) {
    Shape s = ShapeOf(Candidate(i));
    if (!s.kind) continue;
    Rep r = Choose(s, SET1_MESH_SET0);
    bool hit = false;
    if (r.mesh) {
      if (COL_RayVsMeshInFrame(&t, &n, surface, origin, dir, r.mesh, s.matrix, 0, best) && t < best) {
        best = t;
        WriteMeshHit(result, n, surface, s.object, s.kind);
        hit = true;
      }
    } else if (r.set && s.moby && COLL_RayVsMobyPrims(&best, result, origin, dir, r.set->prims, r.set->count, s.moby)) {
      WritePrimHit(result, s);
      hit = true;
    }
    if (hit) {
      // Each accepted hit is nearer than the last, so struck ends up matching the nearest one. It
      // is null when that is a tie or shrub; result then still names the object.
      found = 1;
      *struck = s.kind == OBJ_KIND_MOBY ? s.moby : nullptr;
    }
  }
  *distance = best;
  return found;
}

// A thin ray against one mesh in the mesh's own coordinates. The surface data is dropped, and
// distance and normal are written only on a hit.
int32_t COL_SweepVsMesh(float* distance, VEC3* normal, const VEC3* origin, const VEC3* dir, const ColMesh* mesh,
                        float length) {
  if (!mesh) return 0;
  uint16_t surface[2];
  float t;
  VEC3 n;
  if (!COL_RayVsMesh(&t, &n, surface, origin, dir, mesh, 0, length) || !(t < length)) return 0;
  *distance = t;
  *normal = n;
  return 1;
}

// The same thin ray as COL_SweepVsMesh, but against a mesh placed by the matrix; there is no
// radius involved. A null mesh or matrix gives 0.
int32_t COL_SweepSphereVsMobyBox(float* distance, VEC3* normal, const VEC3* origin, const VEC3* dir,
                                 const ColMesh* mesh, const MATRIX4* matrix, float length) {
  if (!mesh || !matrix) return 0;
  uint16_t surface[2];
  float t;
  VEC3 n;
  if (!COL_RayVsMeshInFrame(&t, &n, surface, origin, dir, mesh, matrix, 0, length) || !(t < length)) return 0;
  *distance = t;
  *normal = n;
  return 1;
}
