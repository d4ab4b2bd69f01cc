// What a collision query reports about the surface it met. A query writes it only when it finds
// something nearer than it had, so after the query it describes the nearest hit; fields the hit
// does not define keep their contents (callers clear it first when they need it clean).
#pragma once
#include <cstddef>
#include <cstdint>

#include "SHARED/maths.h"

struct CollisionResult {
  VEC3 normal;           // unit normal of the surface, pointing towards the query
  uint16_t polyFlags;    // flags of the mesh triangle met; 0 for a collision primitive
  uint16_t surfaceType;  // surface type index of the triangle met; 0 for a collision primitive
  void* object;          // the moby, tie or shrub met; not written for the world mesh
  int32_t kind;          // OBJ_KIND_WORLD, _MOBY, _TIE or _SHRUB (ENGINE/grid_handle.h)
};

static_assert(sizeof(CollisionResult) == 24);
static_assert(offsetof(CollisionResult, polyFlags) == 12 && offsetof(CollisionResult, surfaceType) == 14);
static_assert(offsetof(CollisionResult, object) == 16 && offsetof(CollisionResult, kind) == 20);
