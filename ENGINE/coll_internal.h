// Pieces shared by the collision queries: gathering candidates from both grids into the shared
// buffer, an object's collision representation, and a primitive placed in the world.
#pragma once
#include <cmath>
#include <cstdint>

#include "CORE/DynaGrid.h"
#include "ENGINE/moby.h"
#include "ENGINE/tie.h"
#include "SHARED/Collision/collision.h"
#include "SHARED/matrix.h"

namespace coll {

// Both grids, fine then coarse, into the candidate buffer; none while there is no DynaGrid.
inline uint32_t GatherBox(const VEC3& min, const VEC3& max, uint16_t mask, uint16_t value) {
  if (!DynaGrid.built || !DynaGrid.candidates) return 0;
  uint32_t n = GRID_QueryBox(DynaGrid.candidates, DynaGrid.candidateCapacity, &DynaGrid.grids[0], &min, &max, mask,
                             value);
  return n + GRID_QueryBox(DynaGrid.candidates + n, DynaGrid.candidateCapacity - n, &DynaGrid.grids[1], &min, &max,
                           mask, value);
}

inline uint32_t GatherRay(const VEC3& origin, const VEC3& dir, float length, uint16_t mask, uint16_t value) {
  if (!DynaGrid.built || !DynaGrid.candidates) return 0;
  uint32_t n = GRID_QueryRay(DynaGrid.candidates, DynaGrid.candidateCapacity, &DynaGrid.grids[0], &origin, &dir, mask,
                             value, length);
  return n + GRID_QueryRay(DynaGrid.candidates + n, DynaGrid.candidateCapacity - n, &DynaGrid.grids[1], &origin, &dir,
                           mask, value, length);
}

inline GridHandle* Candidate(uint32_t i) { return DynaGrid.candidates[i]; }

// What one candidate is made of.
struct Shape {
  int32_t kind = 0;            // OBJ_KIND_MOBY, _TIE, _SHRUB; 0 for a candidate to skip
  void* object = nullptr;
  Moby* moby = nullptr;        // kind 2
  const MATRIX4* matrix = nullptr;
  const MobyPrimSet* sets[2] = {nullptr, nullptr};  // only those with primitives
  const ColMesh* mesh = nullptr;
};

inline Shape ShapeOf(const GridHandle* h) {
  Shape s;
  switch (h->kind) {
    case OBJ_KIND_MOBY: {
      Moby* m = static_cast<Moby*>(h->owner);
      const MobyForm* form = m ? MOBY_GetForm(m) : nullptr;
      if (!form) return s;
      s.kind = OBJ_KIND_MOBY;
      s.object = s.moby = m;
      s.matrix = &m->matrix;
      for (int i = 0; i < 2; ++i)
        if (form->prims[i] && form->prims[i]->count && form->prims[i]->prims) s.sets[i] = form->prims[i];
      s.mesh = form->colMesh;
      return s;
    }
    case OBJ_KIND_TIE: {
      TieInstance* t = static_cast<TieInstance*>(h->owner);
      if (!t || !t->type) return s;
      s.kind = OBJ_KIND_TIE;
      s.object = t;
      s.matrix = &t->matrix;
      s.mesh = t->type->colMesh;
      return s;
    }
    case OBJ_KIND_SHRUB: {
      ShrubInstance* sh = static_cast<ShrubInstance*>(h->owner);
      if (!sh || !sh->type) return s;
      s.kind = OBJ_KIND_SHRUB;
      s.object = sh;
      s.matrix = &sh->matrix;
      s.mesh = sh->type->colMesh;
      return s;
    }
    default:
      return s;
  }
}

inline bool ClassPasses(const Moby* m, uint32_t classMask) {
  return m && m->type && ((classMask >> (m->type->kind & 31)) & 1u);
}

// A primitive in the world: position through the moby's matrix, sizes times the matrix's scale.
struct Placed {
  VEC3 position;   // sphere centre, capsule base, box centre
  float radius;    // sphere, capsule (scaled)
  float height;    // capsule (scaled)
  VEC3 half;       // box half extents (unscaled: the rows carry the scale)
  const VEC3* rows[3];
  float scaleSq;
};

inline float MatrixScale(const MATRIX4& m) { return std::sqrt(m.m[0] * m.m[0] + m.m[1] * m.m[1] + m.m[2] * m.m[2]); }

inline Placed Place(const MobyCollPrim& p, const MATRIX4& m, float s) {
  Placed w;
  MTX_TransformPoint(&w.position, &m, &p.position);
  w.radius = p.size.x * s;
  w.height = p.size.y * s;
  w.half = p.size;
  for (int i = 0; i < 3; ++i) w.rows[i] = reinterpret_cast<const VEC3*>(&m.row[i]);
  w.scaleSq = s * s;
  return w;
}

inline void WritePrimHit(CollisionResult* r, const Shape& s) {
  r->polyFlags = 0;
  r->surfaceType = 0;
  r->object = s.object;
  r->kind = s.kind;
}

inline void WriteMeshHit(CollisionResult* r, const VEC3& normal, const uint16_t surface[2], void* object, int32_t kind) {
  r->normal = normal;
  r->polyFlags = surface[0];
  r->surfaceType = surface[1];
  if (kind != OBJ_KIND_WORLD) r->object = object;
  r->kind = kind;
}

}  // namespace coll
