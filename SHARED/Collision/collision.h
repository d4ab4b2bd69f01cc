// Static collision geometry: collision meshes loaded in place from "COL " files (version 8), the
// surface type table from the "STD " file (version 3), the fallback mesh, the current world mesh,
// and the tests that run on one mesh (ground probes, segments, rays, spheres, capsules and
// ballistic arcs), on the world mesh, on any mesh through its grid and on a mesh placed in the
// world by an object's matrix. Both file formats are described in docs/formats/col.md and
// docs/formats/std.md.
//
// Conventions of the tests:
// - A triangle's face value at p is n.p + d; its edge values are its three edge planes' values; p
//   is inside the edges when all three are at most 0.
// - Yes-or-no tests return 1 or 0 and write their outputs only on a hit; index results are -1 for
//   none. Nothing here reports.
// - A polygon mask skips the triangles whose flags share a bit with it.
// - A surface pair is two u16 written together: the triangle's polygon flags, then its surface
//   type index.
// - A placing matrix has rotation rows X, Y, Z of one common length s and translation row 3 T; a
//   world point p is ((p - T).X, (p - T).Y, (p - T).Z) / s^2 in the mesh's frame. Results of the
//   placed tests are in world terms.
//
// Main thread only.
#pragma once
#include <cstddef>
#include <cstdint>

#include "SHARED/geom_boxes.h"
#include "SHARED/maths.h"

enum {
  COL_MESH_VERSION = 8,
  COL_SURFACE_VERSION = 3,
  COL_MEM_CATEGORY = 13,
  COL_HEADER_SIZE = 88,     // "COL " header; vertices follow it
  COL_SURFACE_HEADER = 12,  // "STD " header; definitions follow it
};

// One surface type of the "STD " file, sorted by ascending id.
struct SurfaceTypeDef {
  uint32_t id;          // case-insensitive signature of the type's name
  uint32_t flags;       // low 16 bits: the polygon flags of every triangle of this type
  uint32_t sound;       // sound signature; the level code puts the resolved sound here
  int8_t soundParam;    // footstep value handed to sound scripts
  uint8_t unused[3];
};
static_assert(sizeof(SurfaceTypeDef) == 16);

// One triangle of a "COL " file with its precomputed planes (x, y, z unit normal, w distance).
struct ColTriangle {
  uint16_t v[3];        // vertex indices P, Q, R
  uint16_t pad;
  VEC4 face;            // n.p + d = 0 on the face
  VEC4 edge[3];         // through P->Q, Q->R, R->P; perpendicular to the face, pointing out
  // In the file these two halves hold the u32 surface id (flags the low half); loading replaces
  // them by the surface type's polygon flags and its index in the surface type table.
  uint16_t flags;
  uint16_t type;
};
static_assert(sizeof(ColTriangle) == 76);
static_assert(offsetof(ColTriangle, face) == 8 && offsetof(ColTriangle, flags) == 72);

// A collision mesh. A loaded mesh points into its file for the vertices, the grid and (when the
// file belongs to the run) the triangles; the record and the sector pointers are its own.
struct ColMesh {
  int32_t vertexCount;
  int32_t triangleCount;
  VEC3* vertices;
  ColTriangle* triangles;
  uint16_t* sectorCounts;   // triangles listed in each sector
  uint16_t** sectors;       // first triangle index of each sector's list
  void* grid;               // the grid block (the counts, then the lists); null: no grid
  int32_t nx, ny, nz;       // cells per axis; sector of cell (x, y, z) is x + nx (y + ny z)
  VEC3 cellSize;
  VEC3 boundsMin;
  VEC3 boundsMax;
  VEC3 extent;              // boundsMax - boundsMin
  VEC3 sphereCentre;
  float sphereRadius;
  uint32_t reserved;
};
static_assert(sizeof(ColMesh) == 108);
static_assert(offsetof(ColMesh, nx) == 28 && offsetof(ColMesh, cellSize) == 40 && offsetof(ColMesh, extent) == 76);

struct ColSphere {
  VEC3 centre;
  float radius;
};

// Side slots of the side-contact tests: 0 -x, 1 +x, 2 -y, 3 +y, 4 -z, 5 +z. A slot keeps the
// shortest vector offered to it; the caller sets the squared lengths before the first call.
struct ColSideSlot {
  VEC3 v;
  float lengthSq;
};
static_assert(sizeof(ColSideSlot) == 16);

// The cell walk of a ray over a mesh grid (caller-owned).
struct ColGridWalk {
  const ColMesh* mesh;
  int32_t cell[3];
  int32_t step[3];
  int32_t end[3];
  float next[3];     // parameter of the next cell boundary per axis, from the entry point
  float delta[3];    // parameter step between boundaries
  float entry;       // parameter at which the ray enters the mesh bounds
  int32_t sector;    // the current cell's sector
  uint8_t finished[3];
  uint8_t done;      // the current cell is the last
};

// ---- Collision data -------------------------------------------------------------------------

// Takes the level's surface type file (data and size; null or broken is allowed): 1 with the
// file's table, or with a table of one zeroed definition when the file is refused; 0 only when
// that definition cannot be allocated.
int COL_Init(void* file, uint32_t size);
// Checks a "STD " file and makes it the table: 1, or 0 after a report with the table unchanged.
int LoadSurfaceTypeDefs(void* file, uint32_t size);
// The surface type table (count, first entry); null while there is none.
SurfaceTypeDef* COL_GetSurfaceTypes(int32_t* count);

// Builds the mesh of a "COL " file of size bytes (4-byte aligned, writable: the triangles' surface
// ids are fixed up). A file inside the run's memory pool is used in place; a file outside it (an
// archive the launcher keeps across runs) is never written: its triangles are copied into the pool
// and fixed up there. Null after a report for a broken file, and null without a report while no
// surface type table exists.
ColMesh* COL_LoadMesh(void* file, uint32_t size);
// The built-in 50 x 50 square at height 0 around the origin, or null (after a report, or while no
// surface type table exists).
ColMesh* COL_CreateDefaultMesh();
// Gives a mesh's memory back to the pool when nothing was allocated after it (the pool frees only
// from the top); otherwise its memory stays taken.
void COL_FreeMesh(ColMesh* mesh);

void COL_SetWorldMesh(ColMesh* mesh);
ColMesh* COL_GetWorldMesh();
// Bits 0-2: x, y, z below the world mesh's minimum; bits 3-5: above its maximum (strict).
uint32_t COL_OutCode(const VEC3* point);

// Forgets the surface type table and the world mesh (their memory belongs to the run's pool).
void COL_Reset();

// ---- Triangle primitives --------------------------------------------------------------------

int COL_SphereVsTriangle(VEC3* point, const ColTriangle* tri, const VEC3* vertices, const VEC3* centre, float radius);
int COL_SphereVsWorldTriangle(const ColTriangle* tri, const ColSphere* sphere, VEC3* point);
int COL_SphereTouchesTriangle(const ColTriangle* tri, const VEC3* vertices, const VEC3* centre, float radius);
int COL_DropToTriangle(const ColTriangle* tri, const VEC3* point, float* drop);
int COL_SegmentVsTriangle(const ColTriangle* tri, const GeomSegment* segment, float* param);
int COL_RayVsTriangle(const ColTriangle* tri, const VEC3* origin, const VEC3* dir, float* param, float length);
int COL_ArcVsTriangle(float* time, VEC3* contact, const VEC3* start, const VEC3* velocity, const VEC3* acceleration,
                      const VEC3* planeNormal, const ColTriangle* tri, const VEC3* vertices, float radius,
                      float maxTime, float planeOffset);
// Smallest squared distance of the capsule on the local z axis (-halfLength to +halfLength) to
// any of the triangles, whose vertices are given in the capsule's frame; 1e30 for none.
float COL_CapsuleNearestTriangle(float* axis, int32_t* index, float weights[3], const ColTriangle* tris,
                                 int32_t count, const VEC3* vertices, float halfLength, float radiusSq);
// s such that a + s u lies on the line b + t v, in x and y.
float COL_LineParam2D(const VEC3* a, const VEC3* u, const VEC3* b, const VEC3* v);

// ---- Grid helpers ---------------------------------------------------------------------------

// 0 when the box misses the mesh bounds; else 1 and the index ranges (end exclusive) of the z
// slabs, y rows and x columns it covers: a sector index is slab + row + column.
int COL_GetGridRange(int32_t* slabStart, int32_t* slabEnd, int32_t* slabStep, int32_t* rowStart, int32_t* rowEnd,
                     int32_t* rowStep, int32_t* colStart, int32_t* colEnd, const ColMesh* mesh, const VEC3* boxMin,
                     const VEC3* boxMax);
// 1 with the walker on the first cell of the ray origin + dir t, t in [0, length], or 0 when the
// ray misses the mesh bounds.
int COL_GridWalkBegin(ColGridWalk* walk, const VEC3* origin, const VEC3* dir, const ColMesh* mesh, float length);
// Moves to the next cell and gives 1, or 0 when no cell remains before the best parameter.
int COL_GridWalkNext(ColGridWalk* walk, float best);

// ---- World mesh tests -----------------------------------------------------------------------

int32_t COL_GetGroundHeight(const VEC3* point, float* drop);
int32_t COL_SegmentVsWorld(const GeomSegment* segment, float* param);
int32_t COL_SphereVsWorld(ColSphere* sphere, VEC3* contact);

// ---- Tests on a mesh through its grid -------------------------------------------------------

int COL_PushSphereOutOfMesh(VEC3* centre, const ColMesh* mesh, float radius);
int COL_SphereVsMeshContacts(float* distance, VEC3* contact, VEC3* normal, uint16_t* surface, const VEC3* centre,
                             const ColMesh* mesh, uint16_t mask, float radius);
int COL_RayVsMesh(float* param, VEC3* normal, uint16_t* surface, const VEC3* origin, const VEC3* dir,
                  const ColMesh* mesh, uint16_t mask, float length);
int COL_RayDownVsMesh(float* drop, VEC3* normal, uint16_t* surface, const VEC3* point, const ColMesh* mesh);
int COL_RayDownVsMeshSloped(float* drop, VEC3* normal, uint16_t* surface, const VEC3* point, const ColMesh* mesh,
                            float minNormalY);
void COL_SphereContactsBySide(ColSideSlot* slots, const MATRIX3* frame, const VEC3* centre, const ColMesh* mesh,
                              uint16_t mask, float radius);
int COL_ArcVsMesh(float* time, VEC3* contact, VEC3* normal, uint16_t* surface, const VEC3* start,
                  const VEC3* velocity, const VEC3* acceleration, const VEC3* boxMin, float radius, float maxTime,
                  float planeOffset, const VEC3* boxMax, const VEC3* planeNormal, const ColMesh* mesh);

// ---- Tests on a placed mesh -----------------------------------------------------------------

int COL_SphereTouchesMeshInFrame(const VEC3* centre, const ColMesh* mesh, const MATRIX4* matrix, float radius);
int COL_PushSphereOutOfMeshInFrame(VEC3* centre, const ColMesh* mesh, const MATRIX4* matrix, float radius);
int COL_SphereVsMeshContactsInFrame(float* distance, VEC3* contact, VEC3* normal, uint16_t* surface,
                                    const VEC3* centre, const ColMesh* mesh, const MATRIX4* matrix, uint16_t mask,
                                    float radius);
int COL_RayTouchesMeshInFrame(const VEC3* origin, const VEC3* dir, const ColMesh* mesh, const MATRIX4* matrix,
                              float length);
int COL_RayVsMeshInFrame(float* distance, VEC3* normal, uint16_t* surface, const VEC3* origin, const VEC3* dir,
                         const ColMesh* mesh, const MATRIX4* matrix, uint16_t mask, float length);
int COL_DownRayTouchesMeshInFrame(const VEC3* point, const ColMesh* mesh, const MATRIX4* matrix, float length);
int COL_RayDownVsMeshInFrame(float* drop, VEC3* normal, uint16_t* surface, const VEC3* point, const ColMesh* mesh,
                             const MATRIX4* matrix);
int COL_RayDownVsMeshInFrameSloped(float* drop, VEC3* normal, uint16_t* surface, const VEC3* point,
                                   const ColMesh* mesh, const MATRIX4* matrix, float minNormalY);
void COL_SphereContactsBySideInFrame(ColSideSlot* slots, const MATRIX3* frame, const VEC3* centre,
                                     const ColMesh* mesh, const MATRIX4* matrix, uint16_t mask, float radius);
int COL_ArcVsMeshInFrame(float* time, VEC3* contact, VEC3* normal, uint16_t* surface, const VEC3* start,
                         const VEC3* velocity, const VEC3* acceleration, const VEC3* planeNormal, float radius,
                         float maxTime, float planeOffset, const ColMesh* mesh, const MATRIX4* matrix);
// A capsule from start along the unit dir for length against every triangle of the placed mesh;
// scratch holds the mesh's vertex count of VEC3. Gives the triangle touched, or null.
const ColTriangle* COL_CapsuleVsMesh(float weights[3], float* distanceSq, float* axis, VEC3* contact,
                                     const VEC3* start, const VEC3* dir, const ColMesh* mesh, const MATRIX4* matrix,
                                     VEC3* scratch, float length, float radius);
int COL_SweepTouchesMobyMesh(float* distanceSq, float* axis, VEC3* contact, const VEC3* start, const VEC3* dir,
                             const ColMesh* mesh, const MATRIX4* matrix, VEC3* scratch, float length, float radius);
