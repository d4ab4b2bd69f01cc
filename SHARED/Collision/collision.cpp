// Collision data: the "STD " surface type table, "COL " meshes used in place, the fallback mesh and
// the current world mesh; then the tests that run on one mesh.
#include "SHARED/Collision/collision.h"

#include <cmath>
#include <cstring>

#include "SHARED/error.h"
#include "SHARED/geom_arcs.h"
#include "SHARED/geom_capsules.h"
#include "SHARED/matrix.h"
#include "SHARED/mempool.h"
#include "SHARED/rotation.h"

namespace {

constexpr const char* kSrc = "SHARED/Collision/collision";
constexpr uint32_t kMeshTag = 0x204C4F43u;     // "COL " read as a little-endian word
constexpr uint32_t kSurfaceTag = 0x20445453u;  // "STD "
// The largest finite float. It doubles as the starting "nothing found yet" distance in
// COL_GetGroundHeight and, negated, as a minimum normal y that lets through faces of every slope.
constexpr float kNoBoundary = 3.4028235e38f;   // next boundary of an axis that never steps
// Used in two ways by the grid walks: as the smallest direction component that counts as movement
// along an axis, and, in COL_GridWalkBegin, as the distance by which entry and exit are pulled
// inside the bounds.
constexpr float kWalkEpsilon = 1e-5f;
constexpr float kFlatEpsilon = 1e-5f;          // |k| below this: parallel, for drops and segments
// Starting "best" of the arc and capsule searches. A candidate must be below it to count, so a
// result still at this value means nothing was met.
constexpr float kNoTime = 1e30f;

// A macro and not a function, so that __func__ and __LINE__ name the place that reports. The
// do/while wrapper makes the two calls one statement, so it can stand under an unbraced if.
#define COL_REPORT(...)                                          \
  do {                                                           \
    ERR_SetContext(ERR_WARNING, __func__, kSrc, __LINE__, "");   \
    ERR_Report(__VA_ARGS__);                                     \
  } while (0)

// The surface type table and the world mesh.
SurfaceTypeDef* s_surfaces = nullptr;
// Changes together with s_surfaces. Both the table and the world mesh are borrowed pointers into
// pool or file memory, and COL_Reset forgets them without releasing anything.
int32_t s_surfaceCount = 0;
ColMesh* s_world = nullptr;

// The pool before and after the most recent mesh was made: only that mesh can be given back,
// and only while nothing else was allocated after it.
ColMesh* s_lastMesh = nullptr;
MemMark s_lastBefore{};
MemMark s_lastAfter{};

bool SameMark(const MemMark& a, const MemMark& b) {
  return a.base == b.base && a.cursor == b.cursor && a.last == b.last;
}

// memcpy reads the word at any alignment. The value comes out in the machine's byte order, and the
// tag constants above assume that to be little-endian.
uint32_t ReadU32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

// True when the whole range of size bytes lies in the pool. The sum is done in 64 bits so that a
// large size can't wrap round and pass.
bool InRunPool(const void* p, uint32_t size) {
  const MemPool* pool = MEM_GetPool();
  const uint8_t* b = static_cast<const uint8_t*>(p);
  return pool->base && b >= pool->base && uint64_t(b - pool->base) + size <= pool->totalSize;
}

// ---- Small geometry of the tests ------------------------------------------------------------

inline float At(const VEC3& v, int i) { return (&v.x)[i]; }
// Like At, relies on x, y and z of VEC3 lying one after another, so that axis 0, 1 or 2 indexes
// them as an array.
inline void SetAt(VEC3* v, int i, float f) { (&v->x)[i] = f; }
inline VEC3 Normal(const ColTriangle& t) { return VEC3{t.face.x, t.face.y, t.face.z}; }
inline VEC3 EdgeNormal(const ColTriangle& t, int i) { return VEC3{t.edge[i].x, t.edge[i].y, t.edge[i].z}; }
inline float FaceValue(const ColTriangle& t, const VEC3& p) {
  return t.face.x * p.x + t.face.y * p.y + t.face.z * p.z + t.face.w;
}
inline float EdgeValue(const ColTriangle& t, int i, const VEC3& p) {
  const VEC4& e = t.edge[i];
  return e.x * p.x + e.y * p.y + e.z * p.z + e.w;
}
// Edge planes face outward, so a value of zero or less means inside. Points exactly on an edge
// count as inside, which lets two triangles sharing that edge both accept the point and leaves no
// gap between them.
inline bool InsideEdges(const ColTriangle& t, const VEC3& p) {
  return EdgeValue(t, 0, p) <= 0.0f && EdgeValue(t, 1, p) <= 0.0f && EdgeValue(t, 2, p) <= 0.0f;
}
// The caller passes null or room for two values: the flags first, then the index into the surface
// type table, both as FixSurfaces left them.
inline void WriteSurface(uint16_t* surface, const ColTriangle& t) {
  if (!surface) return;
  surface[0] = t.flags;
  surface[1] = t.type;
}
// The face normal and the surface pair of the triangle met.
inline void WriteFace(VEC3* normal, uint16_t* surface, const ColTriangle& t) {
  if (normal) *normal = Normal(t);
  WriteSurface(surface, t);
}

// trunc(q) kept within [-1, n]: for every comparison with 0 and n - 1 the same answer as the
// truncation itself, without converting a huge or undefined value.
inline int32_t CellIndex(float q, int32_t n) {
  // The negated comparisons also catch NaN, which ends here as -1. Truncation goes towards zero,
  // so with n = 4 a q of -0.5 gives 0, -3 gives -1, 2.9 gives 2 and 7.9 gives 4.
  if (!(q > -1.0f)) return -1;
  if (!(q < float(n))) return n;
  return int32_t(q);
}
inline int32_t ClampCell(int32_t i, int32_t n) { return i < 0 ? 0 : (i > n - 1 ? n - 1 : i); }
// The cell along one axis, forced into the grid, so a point outside the bounds gets the nearest
// border cell. Indexing from nx needs nx, ny and nz to lie in that order in ColMesh.
inline int32_t CellOf(const ColMesh* m, const VEC3& p, int axis) {
  const int32_t n = (&m->nx)[axis];
  return ClampCell(CellIndex((At(p, axis) - At(m->boundsMin, axis)) / At(m->cellSize, axis), n), n);
}
// x runs fastest, then y, then z. In a 4 x 3 x 2 grid, cell (1, 2, 1) is sector 1 + 4 * (2 + 3 *
// 1) = 21. COL_GetGridRange builds its strides on the same order.
inline int32_t SectorOf(const ColMesh* m, int32_t x, int32_t y, int32_t z) { return x + m->nx * (y + m->ny * z); }

// The ray test inside the mesh loops: 0 <= t <= best, written as a window around best / 2.
inline bool RayHit(const ColTriangle& tri, const VEC3& o, const VEC3& d, float best, float* t) {
  float k = tri.face.x * d.x + tri.face.y * d.y + tri.face.z * d.z;
  if (std::fabs(k) < MATH_PARALLEL_DOT) return false;
  float h = -FaceValue(tri, o) / k;
  float half = best * 0.5f;
  // With best = 10 the window is 5 around 5: h = 7 is 2 away and passes, h = -1 is 6 away and
  // fails. A NaN fails as well because the test is negated. A hit at exactly best passes, so of
  // two equally near triangles the one tested later is kept.
  if (!(std::fabs(h - half) <= half)) return false;
  if (!InsideEdges(tri, V3MulAdd(o, d, h))) return false;
  *t = h;
  return true;
}

// The same for the straight-down ray (0, -1, 0).
inline bool DownHit(const ColTriangle& tri, const VEC3& p, float best, float* t) {
  float ny = tri.face.y;
  if (std::fabs(-ny) < MATH_PARALLEL_DOT) return false;
  // For the direction (0, -1, 0) the general formula -value / -ny reduces to this. A point 10
  // above an upward face gives 10 / 1, and above a downward face -10 / -1, so both sides of a face
  // can be hit.
  float h = FaceValue(tri, p) / ny;
  float half = best * 0.5f;
  if (!(std::fabs(h - half) <= half)) return false;
  if (!InsideEdges(tri, VEC3{p.x, p.y - h, p.z})) return false;
  *t = h;
  return true;
}

// Calls f(triangle index) for each listed triangle of a sector; stops when f gives true.
template <class F>
bool ScanSector(const ColMesh* m, int32_t sector, F& f) {
  const uint16_t* list = m->sectors[sector];
  const uint32_t n = m->sectorCounts[sector];
  for (uint32_t i = 0; i < n; i++) {
    if (f(list[i])) return true;
  }
  return false;
}

// The same over every sector of a box, z slabs outermost; false when the box misses the bounds.
template <class F>
bool ScanBox(const ColMesh* m, const VEC3& lo, const VEC3& hi, F&& f) {
  // Without a grid nothing is scanned and the result is false, the same answer as a box that
  // misses. True means only that the scan took place, whether it ran to the end or f stopped it.
  if (!m->grid) return false;
  int32_t zs, ze, zstep, ys, ye, ystep, xs, xe;
  if (!COL_GetGridRange(&zs, &ze, &zstep, &ys, &ye, &ystep, &xs, &xe, m, &lo, &hi)) return false;
  for (int32_t z = zs; z < ze; z += zstep) {
    for (int32_t y = ys; y < ye; y += ystep) {
      for (int32_t x = xs; x < xe; x++) {
        // The three counters already carry their strides, so their plain sum is the sector index
        // and no multiplication is needed.
        if (ScanSector(m, z + y + x, f)) return true;
      }
    }
  }
  return true;
}

// Bits 0 to 2 mean below the minimum in x, y and z, bits 3 to 5 above the maximum. Thus bit % 3 is
// the axis and bit < 3 picks the minimum side, which the clipping in COL_SegmentVsWorld depends
// on. Points on the boundary get 0.
uint32_t OutCodeOf(const ColMesh* m, const VEC3& p) {
  uint32_t code = 0;
  if (p.x < m->boundsMin.x) code |= 1;
  if (p.y < m->boundsMin.y) code |= 2;
  if (p.z < m->boundsMin.z) code |= 4;
  if (p.x > m->boundsMax.x) code |= 8;
  if (p.y > m->boundsMax.y) code |= 16;
  if (p.z > m->boundsMax.z) code |= 32;
  return code;
}

// A placing matrix: rows X, Y, Z of length s, translation T.
struct Placement {
  VEC3 X, Y, Z, T;
  float s, s2, invS, invS2;
};

// The scale is measured on the X row alone, so the matrix must scale equally on all axes, with its
// rows at right angles. A zero scale would make both inverses infinite.
Placement Place(const MATRIX4* m) {
  Placement p;
  p.X = VEC3{m->row[0].x, m->row[0].y, m->row[0].z};
  p.Y = VEC3{m->row[1].x, m->row[1].y, m->row[1].z};
  p.Z = VEC3{m->row[2].x, m->row[2].y, m->row[2].z};
  p.T = VEC3{m->row[3].x, m->row[3].y, m->row[3].z};
  p.s2 = V3LenSq(p.X);
  p.s = std::sqrt(p.s2);
  p.invS = 1.0f / p.s;
  p.invS2 = 1.0f / p.s2;
  return p;
}
// Dots a world vector with the three rows, each of length s. With k = invS2 this undoes rotation
// and scale, as points and velocities need; with k = invS it undoes only the rotation, so a unit
// direction stays a unit direction.
inline VEC3 Project(const Placement& p, const VEC3& u, float k) {
  return VEC3{V3Dot(u, p.X) * k, V3Dot(u, p.Y) * k, V3Dot(u, p.Z) * k};
}
inline VEC3 LocalPoint(const Placement& p, const VEC3& w) { return Project(p, V3Sub(w, p.T), p.invS2); }
// The matrix stretches the normal to length s, and invS brings it back to length 1.
inline VEC3 WorldNormal(const MATRIX4* m, const Placement& p, const VEC3& n) {
  VEC3 w;
  MTX_TransformVec(&w, m, &n);
  return V3Scale(w, p.invS);
}
inline VEC3 BoundsCentre(const ColMesh* m) { return V3Scale(V3Add(m->boundsMin, m->boundsMax), 0.5f); }
inline VEC3 BoundsHalf(const ColMesh* m) { return V3Scale(m->extent, 0.5f); }

// The local sphere's box against the mesh bounds.
bool SphereNearBounds(const ColMesh* m, const VEC3& c, float r) {
  VEC3 mc = BoundsCentre(m), half = BoundsHalf(m);
  return GEOM_AabbOverlapMargin(&c, &mc, &half, r) != 0;
}

// The mesh bounds as a box placed by the matrix: its world centre and local half extents.
void PlacedBox(VEC3* centre, VEC3* half, const ColMesh* m, const MATRIX4* matrix) {
  VEC3 mc = BoundsCentre(m);
  MTX_TransformPoint(centre, matrix, &mc);
  *half = BoundsHalf(m);
}

// Offers a contact vector to the side slot of its dominant axis.
void OfferSide(ColSideSlot* slots, const VEC3& v) {
  // Slots 0 and 1 are -x and +x, 2 and 3 are -y and +y, 4 and 5 are -z and +z. On a tie x wins
  // over both others and y wins over z. For example (0, -2, 1) goes to slot 2.
  float ax = std::fabs(v.x), ay = std::fabs(v.y), az = std::fabs(v.z);
  int slot;
  if (ax >= ay && ax >= az) {
    slot = v.x < 0.0f ? 0 : 1;
  } else if (ay < az) {
    slot = v.z < 0.0f ? 4 : 5;
  } else {
    slot = v.y < 0.0f ? 2 : 3;
  }
  float l2 = V3LenSq(v);
  // Only a shorter vector replaces the slot's content, so the caller must fill lengthSq beforehand
  // with a large value or its own limit. Calls for several meshes can then gather into the same
  // slots.
  if (slots[slot].lengthSq > l2) slots[slot] = ColSideSlot{v, l2};
}

// Time rescaled so that the acceleration has length 1; false for no acceleration.
struct ArcScale {
  VEC3 v, a;
  float root;  // sqrt(|acc|): times are divided by it on the way back
};
// Puts t' = t * root into v * t + a * t * t / 2, which leaves the path unchanged. With |a| = 16,
// root is 4: a speed of 8 becomes 2 and time 3 becomes 12, and 8 * 3 - 16 * 4.5 equals 2 * 12 -
// 72, both -48.
bool ScaleArc(ArcScale* s, const VEC3& v, const VEC3& a) {
  float l2 = V3LenSq(a);
  // A vanishing acceleration would be divided by below. The mesh arc tests treat this false as no
  // hit, so they give no result for straight motion.
  if (l2 < MATH_ZERO_LENGTH_SQ) return false;
  float len = std::sqrt(l2);
  s->root = std::sqrt(len);
  s->v = V3Scale(v, 1.0f / s->root);
  s->a = V3Scale(a, 1.0f / len);
  return true;
}

// In the file, flags and type are the low and high halves of one 32-bit surface id: 0x0005 and
// 0x0001 make 0x00010005. They are overwritten with the table's flags and the entry's index, so
// this must run just once per triangle array; a second pass would take the results for an id.
void FixSurfaces(ColTriangle* tris, int32_t count) {
  for (int32_t t = 0; t < count; t++) {
    ColTriangle& tri = tris[t];
    const uint32_t id = uint32_t(tri.flags) | uint32_t(tri.type) << 16;
    uint16_t flags = 0, type = 0;
    for (int32_t i = 0; i < s_surfaceCount; i++) {
      const uint32_t e = s_surfaces[i].id;
      // The table is sorted by id, so the first greater id proves that this one is absent. An
      // unknown id is left with flags 0 and type 0, which is the first entry's index.
      if (e > id) break;
      if (e == id) {
        flags = uint16_t(s_surfaces[i].flags);
        type = uint16_t(i);
        break;
      }
    }
    tri.flags = flags;
    tri.type = type;
  }
}

// Checks the counts and indices of a "COL " file against its size; reports the first fault.
bool CheckMeshFile(const uint8_t* file, uint32_t size) {
  const uint32_t V = ReadU32(file + 8), T = ReadU32(file + 12), S = ReadU32(file + 20);
  // 12 bytes per vertex, 76 per triangle and 2 per sector count, summed in 64 bits. 60,000,000
  // triangles alone take 4,560,000,000 bytes, which would wrap in 32 bits and seem to fit.
  uint64_t need = uint64_t(COL_HEADER_SIZE) + 12ull * V + 76ull * T + 2ull * S;
  if (need > size) {
    COL_REPORT("Collision data file is truncated: it has %u bytes, its counts need %llu.", size,
               static_cast<unsigned long long>(need));
    return false;
  }
  const ColTriangle* tris = reinterpret_cast<const ColTriangle*>(file + COL_HEADER_SIZE + 12ull * V);
  for (uint32_t t = 0; t < T; t++) {
    for (int k = 0; k < 3; k++) {
      if (tris[t].v[k] >= V) {
        COL_REPORT("Collision triangle %u uses vertex %u, but the file has only %u vertices.", t, tris[t].v[k], V);
        return false;
      }
    }
  }
  // A mesh may come without a grid. Its cell counts are then not looked at, and the tests that go
  // through the grid find nothing on it, while the tests on a placed mesh still work.
  if (S == 0) return true;
  int32_t n[3];
  std::memcpy(n, file + 24, sizeof n);
  // Multiplied step by step, each partial product compared before it can grow past 2^62.
  int64_t cells = n[0];
  for (int i = 1; i < 3 && cells > 0 && cells <= int64_t(S); i++) cells *= n[i];
  if (n[0] <= 0 || n[1] <= 0 || n[2] <= 0 || cells != int64_t(S)) {
    COL_REPORT("Collision grid has %u sectors, but its cell counts are %d x %d x %d.", S, n[0], n[1], n[2]);
    return false;
  }
  const uint8_t* grid = reinterpret_cast<const uint8_t*>(tris + T);
  const uint16_t* counts = reinterpret_cast<const uint16_t*>(grid);
  // The counts array is already known to fit, so it can be read here. The lists behind it are read
  // only after their total length has been compared with the file size.
  uint64_t listed = 0;
  for (uint32_t s = 0; s < S; s++) listed += counts[s];
  if (need + 2 * listed > size) {
    COL_REPORT("Collision data file is truncated: it has %u bytes, its grid lists need %llu.", size,
               static_cast<unsigned long long>(need + 2 * listed));
    return false;
  }
  const uint16_t* index = counts + S;
  for (uint32_t s = 0; s < S; s++) {
    for (uint32_t i = 0; i < counts[s]; i++, index++) {
      if (*index >= T) {
        COL_REPORT("Collision grid sector %u lists triangle %u, but the file has only %u triangles.", s, *index, T);
        return false;
      }
    }
  }
  return true;
}

// Fills a mesh's sector pointers from its grid block.
void LinkSectors(ColMesh* mesh, uint32_t sectorCount) {
  uint16_t* running = mesh->sectorCounts + sectorCount;
  for (uint32_t s = 0; s < sectorCount; s++) {
    mesh->sectors[s] = running;
    running += mesh->sectorCounts[s];
  }
}

// Must follow the mesh's final allocation, because the mark taken here is what COL_FreeMesh later
// compares to learn whether anything else was allocated since.
void RememberMesh(ColMesh* mesh, const MemMark& before) {
  s_lastMesh = mesh;
  s_lastBefore = before;
  s_lastAfter = MEM_GetMark();
}

}  // namespace

// ---- Surface type table ---------------------------------------------------------------------

int LoadSurfaceTypeDefs(void* file, uint32_t size) {
  // The header is checked field by field before any definition is read, and the table variables
  // change only when everything has passed, so a rejected file leaves the previous table in force.
  // An accepted file is used where it lies and must stay in memory for as long as the table is
  // used.
  const uint8_t* f = static_cast<const uint8_t*>(file);
  if (!f || size < COL_SURFACE_HEADER) {
    COL_REPORT("Surface type definitions file is truncated: it has %u bytes, its header needs %d.", f ? size : 0u,
               int(COL_SURFACE_HEADER));
    return 0;
  }
  if (ReadU32(f) != kSurfaceTag) {
    COL_REPORT("Surface type definitions file has incorrect tag.  The file is probably not a valid surface type "
               "definitions file.");
    return 0;
  }
  const uint32_t version = ReadU32(f + 4);
  if (version != COL_SURFACE_VERSION) {
    COL_REPORT("Game expects surface type definitions file version %d, but file is actually version %d.",
               int(COL_SURFACE_VERSION), int(version));
    return 0;
  }
  const uint32_t count = ReadU32(f + 8);
  if (count == 0) {
    COL_REPORT("Surface type definitions file contains no definitions.");
    return 0;
  }
  const uint64_t need = COL_SURFACE_HEADER + 16ull * count;
  if (need > size) {
    COL_REPORT("Surface type definitions file is truncated: it has %u bytes, its %u definitions need %llu.", size,
               count, static_cast<unsigned long long>(need));
    return 0;
  }
  // The mesh loader's scan stops at the first greater id, so an unsorted table would hide types.
  SurfaceTypeDef* defs = reinterpret_cast<SurfaceTypeDef*>(static_cast<uint8_t*>(file) + COL_SURFACE_HEADER);
  for (uint32_t i = 1; i < count; i++) {
    // Equal ids are allowed. FixSurfaces searches from the front, so the first of them is the one
    // that gets used.
    if (defs[i].id < defs[i - 1].id) {
      COL_REPORT("Surface type definitions are not sorted by surface id: definition %u (0x%08X) follows 0x%08X.", i,
                 defs[i].id, defs[i - 1].id);
      return 0;
    }
  }
  s_surfaces = defs;
  s_surfaceCount = int32_t(count);
  return 1;
}

int COL_Init(void* file, uint32_t size) {
  // A missing or rejected table is not fatal: a single zeroed definition takes its place, and
  // every triangle loaded afterwards gets flags 0 and type 0. Only a failed allocation makes this
  // return 0.
  if (LoadSurfaceTypeDefs(file, size)) return 1;
  void* def = MEM_Alloc(sizeof(SurfaceTypeDef), COL_MEM_CATEGORY, kSrc, __LINE__);
  if (!def) {
    COL_REPORT("Unable to allocate %d bytes for 1 collision surface type definition.", int(sizeof(SurfaceTypeDef)));
    return 0;
  }
  std::memset(def, 0, sizeof(SurfaceTypeDef));
  s_surfaces = static_cast<SurfaceTypeDef*>(def);
  s_surfaceCount = 1;
  return 1;
}

SurfaceTypeDef* COL_GetSurfaceTypes(int32_t* count) {
  if (count) *count = s_surfaceCount;
  return s_surfaces;
}

// ---- Meshes ---------------------------------------------------------------------------------

ColMesh* COL_LoadMesh(void* file, uint32_t size) {
  // Triangles can't be fixed up without a table, so COL_Init has to come first. This case returns
  // null without a report.
  if (!s_surfaces) return nullptr;
  const MemMark before = MEM_GetMark();
  ColMesh* mesh = static_cast<ColMesh*>(MEM_Alloc(sizeof(ColMesh), COL_MEM_CATEGORY, kSrc, __LINE__));
  if (!mesh) {
    COL_REPORT("Unable to allocate %d bytes for collision mesh.", int(sizeof(ColMesh)));
    return nullptr;
  }
  std::memset(mesh, 0, sizeof *mesh);
  uint8_t* f = static_cast<uint8_t*>(file);
  // Going back to the mark drops the mesh and whatever else was allocated for it in one step, so a
  // failed load leaves the pool as it found it.
  auto fail = [&]() -> ColMesh* {
    MEM_RollBack(before);
    return nullptr;
  };
  if (!f || size < COL_HEADER_SIZE) {
    COL_REPORT("Collision data file is truncated: it has %u bytes, its header needs %d.", f ? size : 0u,
               int(COL_HEADER_SIZE));
    return fail();
  }
  if (ReadU32(f) != kMeshTag) {
    COL_REPORT("Collision data file has incorrect tag.  The file is probably not a valid COL file.");
    return fail();
  }
  const uint32_t version = ReadU32(f + 4);
  if (version != COL_MESH_VERSION) {
    COL_REPORT("Game expects collision data file version %d, but file is actually version %d.",
               int(COL_MESH_VERSION), int(version));
    return fail();
  }
  const uint32_t V = ReadU32(f + 8), T = ReadU32(f + 12), S = ReadU32(f + 20);
  if (T == 0) {
    COL_REPORT("Collision data file contains no mesh data.");
    return fail();
  }
  // Has to pass before any pointer is set. It also proves that 12 * V and 76 * T are within the
  // file size, so the 32-bit products below can't wrap.
  if (!CheckMeshFile(f, size)) return fail();

  // Vertices, sector counts and lists stay in the file's buffer, so that buffer must live as long
  // as the mesh. The block order is header, vertices, triangles, counts, lists.
  mesh->vertices = reinterpret_cast<VEC3*>(f + COL_HEADER_SIZE);
  mesh->triangles = reinterpret_cast<ColTriangle*>(f + COL_HEADER_SIZE + 12 * V);
  if (S != 0) {
    // Taken while triangles still points into the file. If the triangles are copied further down,
    // the grid stays behind in the file, so the copy must not come before this line.
    mesh->grid = mesh->triangles + T;
    mesh->sectorCounts = static_cast<uint16_t*>(mesh->grid);
    mesh->sectors = static_cast<uint16_t**>(MEM_Alloc(4 * S, COL_MEM_CATEGORY, kSrc, __LINE__));
    if (!mesh->sectors) {
      COL_REPORT("Unable to allocate %d bytes for collision %d grid sector triangle pointers.", int(4 * S), int(S));
      return fail();
    }
    LinkSectors(mesh, S);
  }
  int32_t cells[3];
  std::memcpy(cells, f + 24, sizeof cells);
  mesh->nx = cells[0];
  mesh->ny = cells[1];
  mesh->nz = cells[2];
  std::memcpy(&mesh->cellSize, f + 36, 12);
  std::memcpy(&mesh->boundsMin, f + 48, 12);
  std::memcpy(&mesh->boundsMax, f + 60, 12);
  std::memcpy(&mesh->sphereCentre, f + 72, 12);
  std::memcpy(&mesh->sphereRadius, f + 84, 4);
  mesh->extent = V3Sub(mesh->boundsMax, mesh->boundsMin);
  mesh->vertexCount = int32_t(V);
  mesh->triangleCount = int32_t(T);

  // A file that outlives the run keeps its surface ids: the next run fixes them up again with its
  // own table, so this run's copy of the triangles takes the fix-up.
  if (!InRunPool(f, size)) {
    const uint32_t bytes = 76 * T;
    void* copy = MEM_Alloc(bytes, COL_MEM_CATEGORY, kSrc, __LINE__);
    if (!copy) {
      COL_REPORT("Unable to allocate %d bytes for %d collision triangles.", int(bytes), int(T));
      return fail();
    }
    std::memcpy(copy, mesh->triangles, bytes);
    mesh->triangles = static_cast<ColTriangle*>(copy);
  }
  // Runs on the array the mesh will really use, which for a file outside the pool is the copy. The
  // ids in that file therefore stay intact for another load.
  FixSurfaces(mesh->triangles, mesh->triangleCount);
  RememberMesh(mesh, before);
  return mesh;
}

// Builds a flat square of 50 by 50 at height 0, made of two triangles facing up, inside a single
// grid cell. As in COL_LoadMesh, any failed allocation rolls the pool back and gives null.
ColMesh* COL_CreateDefaultMesh() {
  if (!s_surfaces) return nullptr;
  const MemMark before = MEM_GetMark();
  auto fail = [&]() -> ColMesh* {
    MEM_RollBack(before);
    return nullptr;
  };
  ColMesh* mesh = static_cast<ColMesh*>(MEM_Alloc(sizeof(ColMesh), COL_MEM_CATEGORY, kSrc, __LINE__));
  if (!mesh) {
    COL_REPORT("Unable to allocate %d bytes for collision mesh.", int(sizeof(ColMesh)));
    return nullptr;
  }
  std::memset(mesh, 0, sizeof *mesh);
  mesh->vertices = static_cast<VEC3*>(MEM_Alloc(4 * sizeof(VEC3), COL_MEM_CATEGORY, kSrc, __LINE__));
  if (!mesh->vertices) {
    COL_REPORT("Unable to allocate %d bytes for %d collision vertices.", int(4 * sizeof(VEC3)), 4);
    return fail();
  }
  mesh->triangles = static_cast<ColTriangle*>(MEM_Alloc(2 * sizeof(ColTriangle), COL_MEM_CATEGORY, kSrc, __LINE__));
  if (!mesh->triangles) {
    COL_REPORT("Unable to allocate %d bytes for %d collision triangles.", int(2 * sizeof(ColTriangle)), 2);
    return fail();
  }
  mesh->grid = MEM_Alloc(6, COL_MEM_CATEGORY, kSrc, __LINE__);
  if (!mesh->grid) {
    COL_REPORT("Unable to allocate %d bytes for collision grid data.", 6);
    return fail();
  }
  mesh->sectors = static_cast<uint16_t**>(MEM_Alloc(4, COL_MEM_CATEGORY, kSrc, __LINE__));
  if (!mesh->sectors) {
    COL_REPORT("Unable to allocate %d bytes for collision %d grid sector triangle pointers.", 4, 1);
    return fail();
  }

  const VEC3 vertices[4] = {{25.0f, 0.0f, 25.0f}, {25.0f, 0.0f, -25.0f}, {-25.0f, 0.0f, -25.0f}, {-25.0f, 0.0f, 25.0f}};
  std::memcpy(mesh->vertices, vertices, sizeof vertices);
  const float k = 0.70710677f;
  // Edge i runs from vertex i to the next one, with its plane facing outward. In the first
  // triangle edge 0 is x = 25, edge 1 the diagonal and edge 2 z = 25: the point (10, 0, 10) gives
  // -15, about -14.1 and -15, so it is inside.
  const ColTriangle tris[2] = {
      {{0, 1, 3}, 0, {0, 1, 0, 0}, {{1, 0, 0, -25}, {-k, 0, -k, 0}, {0, 0, 1, -25}}, 0, 0},
      {{2, 3, 1}, 0, {0, 1, 0, 0}, {{-1, 0, 0, -25}, {k, 0, k, 0}, {0, 0, -1, -25}}, 0, 0},
  };
  std::memcpy(mesh->triangles, tris, sizeof tris);
  // One sector holding two triangles, followed by its list: triangles 0 and 1.
  const uint16_t grid[3] = {2, 0, 1};
  std::memcpy(mesh->grid, grid, sizeof grid);
  mesh->sectorCounts = static_cast<uint16_t*>(mesh->grid);
  LinkSectors(mesh, 1);
  mesh->vertexCount = 4;
  mesh->triangleCount = 2;
  mesh->nx = mesh->ny = mesh->nz = 1;
  mesh->cellSize = VEC3{50.0f, 50.0f, 50.0f};
  mesh->boundsMin = VEC3{-25.0f, -25.0f, -25.0f};
  mesh->boundsMax = VEC3{25.0f, 25.0f, 25.0f};
  mesh->extent = VEC3{50.0f, 50.0f, 50.0f};
  RememberMesh(mesh, before);
  return mesh;
}

// Takes back memory only for the mesh made last, and only if the pool hasn't moved since.
// Otherwise the memory stays in use, since rolling back would also destroy later allocations. The
// world pointer is cleared in either case, so no test runs on a mesh that was given up.
void COL_FreeMesh(ColMesh* mesh) {
  if (!mesh) return;
  if (mesh == s_world) s_world = nullptr;
  if (mesh != s_lastMesh) return;
  s_lastMesh = nullptr;
  if (SameMark(MEM_GetMark(), s_lastAfter)) MEM_RollBack(s_lastBefore);
}

void COL_SetWorldMesh(ColMesh* mesh) { s_world = mesh; }
ColMesh* COL_GetWorldMesh() { return s_world; }

// Without a world mesh the answer is 0, the same as for a point within the bounds.
uint32_t COL_OutCode(const VEC3* point) { return s_world ? OutCodeOf(s_world, *point) : 0; }

// Drops the pointers without touching the pool. Clearing s_lastMesh keeps a late COL_FreeMesh from
// rolling back to an old mark, and until COL_Init runs again no mesh can be made.
void COL_Reset() {
  s_surfaces = nullptr;
  s_surfaceCount = 0;
  s_world = nullptr;
  s_lastMesh = nullptr;
}

// ---- Triangle primitives --------------------------------------------------------------------

int COL_SphereVsTriangle(VEC3* point, const ColTriangle* tri, const VEC3* vertices, const VEC3* centre, float radius) {
  const ColTriangle& t = *tri;
  const VEC3 c = *centre;
  const float a = FaceValue(t, c);
  if (a > radius || a < -radius) return 0;
  float e[3];
  int outside[2];
  int out = 0;
  for (int i = 0; i < 3 && out < 2; i++) {
    e[i] = EdgeValue(t, i, c);
    // Further than the radius beyond any edge plane means no part of the triangle is in reach, so
    // the remaining work can be skipped.
    if (e[i] > radius) return 0;
    if (e[i] > 0.0f) outside[out++] = i;
  }
  const VEC3 n = Normal(t);
  if (out == 0) {
    *point = V3MulAdd(c, n, -a);
    return 1;
  }
  VEC3 candidate;
  if (out == 1) {
    const int i = outside[0], next = (i + 1) % 3, prev = (i + 2) % 3;
    // The centre is first moved onto the edge's plane, then checked against the two neighbouring
    // edges. Past the next edge the nearest point is the end vertex, past the previous edge the
    // start vertex, otherwise it lies on the edge itself.
    const VEC3 onEdge = V3MulAdd(c, EdgeNormal(t, i), -e[i]);
    const float en = EdgeValue(t, next, onEdge), ep = EdgeValue(t, prev, onEdge);
    if (en < 0.0f && ep < 0.0f) {
      candidate = V3MulAdd(onEdge, n, -a);
    } else if (en >= 0.0f) {
      candidate = vertices[t.v[next]];
    } else {
      candidate = vertices[t.v[i]];
    }
  } else {
    // The vertex the two outside edges share: edges 0 and 1 meet at vertex 1, 1 and 2 at 2, 0 and 2 at 0.
    const int shared = outside[0] == 0 && outside[1] == 2 ? 0 : outside[1];
    candidate = vertices[t.v[shared]];
  }
  if (V3LenSq(V3Sub(candidate, c)) > radius * radius) return 0;
  *point = candidate;
  return 1;
}

// Reads the vertices of the world mesh without checking that one is set, so the caller must have
// done that, as COL_SphereVsWorld does.
int COL_SphereVsWorldTriangle(const ColTriangle* tri, const ColSphere* sphere, VEC3* point) {
  VEC3 q;
  if (!COL_SphereVsTriangle(&q, tri, s_world->vertices, &sphere->centre, sphere->radius)) return 0;
  if (point) *point = q;
  return 1;
}

// A yes/no version of COL_SphereVsTriangle that finds the edge point differently: by a parameter
// clamped between the two vertices instead of by the neighbouring edge planes.
int COL_SphereTouchesTriangle(const ColTriangle* tri, const VEC3* vertices, const VEC3* centre, float radius) {
  const ColTriangle& t = *tri;
  const VEC3 c = *centre;
  const float a = FaceValue(t, c);
  if (std::fabs(a) > radius) return 0;
  float e[3];
  int outside[3];
  int out = 0;
  for (int i = 0; i < 3; i++) {
    e[i] = EdgeValue(t, i, c);
    if (e[i] > radius) return 0;
    if (e[i] > 0.0f) outside[out++] = i;
  }
  if (out == 0) return 1;
  const float r2 = radius * radius;
  if (out == 1) {
    // The centre on the edge's plane and the face, clamped to the edge by its parameter.
    const int i = outside[0];
    const VEC3 onFace = V3MulAdd(V3MulAdd(c, EdgeNormal(t, i), -e[i]), Normal(t), -a);
    const VEC3& from = vertices[t.v[i]];
    const VEC3& to = vertices[t.v[(i + 1) % 3]];
    const VEC3 d = V3Sub(to, from);
    const float len2 = V3LenSq(d);
    // An edge of zero length would divide by zero; parameter 0 makes its first vertex the nearest
    // point instead.
    const float u = len2 > 0.0f ? V3Dot(V3Sub(onFace, from), d) / len2 : 0.0f;
    const VEC3 q = u < 0.0f ? from : (u > 1.0f ? to : V3MulAdd(from, d, u));
    return V3LenSq(V3Sub(q, c)) <= r2;
  }
  if (out == 2) {
    const int shared = outside[0] == 0 && outside[1] == 2 ? 0 : outside[1];
    return V3LenSq(V3Sub(vertices[t.v[shared]], c)) <= r2;
  }
  return 0;
}

int COL_DropToTriangle(const ColTriangle* tri, const VEC3* point, float* drop) {
  const ColTriangle& t = *tri;
  if (std::fabs(t.face.y) < kFlatEpsilon) return 0;
  const VEC3 p = *point;
  const float h = FaceValue(t, p) / t.face.y;
  if (h < 0.0f) return 0;
  if (!InsideEdges(t, VEC3{p.x, p.y - h, p.z})) return 0;
  if (drop) *drop = h;
  return 1;
}

int COL_SegmentVsTriangle(const ColTriangle* tri, const GeomSegment* segment, float* param) {
  const ColTriangle& t = *tri;
  const VEC3 d = segment->delta;
  const float k = t.face.x * d.x + t.face.y * d.y + t.face.z * d.z;
  if (k > -kFlatEpsilon && k < kFlatEpsilon) return 0;
  // b is the negated parameter, so a hit lies between -1 and 0. Starting 10 above a floor with a
  // delta of -20 gives k = -20 and b = 10 / -20 = -0.5, and param becomes 0.5, half way along.
  const float b = FaceValue(t, segment->start) / k;
  if (b < -1.0f || b > 0.0f) return 0;
  if (!InsideEdges(t, V3MulAdd(segment->start, d, -b))) return 0;
  if (param) *param = -b;
  return 1;
}

// The parameter handed back is a fraction of length between 0 and 1, not a distance, because the
// ray is turned into a segment first.
int COL_RayVsTriangle(const ColTriangle* tri, const VEC3* origin, const VEC3* dir, float* param, float length) {
  GeomSegment s{*origin, V3MulAdd(*origin, *dir, length), V3Scale(*dir, length)};
  return COL_SegmentVsTriangle(tri, &s, param);
}

int COL_ArcVsTriangle(float* time, VEC3* contact, const VEC3* start, const VEC3* velocity, const VEC3* acceleration,
                      const VEC3* planeNormal, const ColTriangle* tri, const VEC3* vertices, float radius,
                      float maxTime, float planeOffset) {
  const ColTriangle& t = *tri;
  const VEC3 n = Normal(t);
  float hit;
  // Shifting the plane by the radius turns the moving sphere into a moving point: the centre meets
  // the shifted plane when the surface touches the face. The contact then lies one radius back
  // along the normal. A hit inside the edges is returned at once, without trying vertices or
  // edges.
  if (GEOM_ArcHitsPlane(&hit, start, velocity, acceleration, &n, maxTime, t.face.w - radius)) {
    const VEC3 c = V3Add(V3MulAdd(*start, *velocity, hit), V3Scale(*acceleration, hit * hit * 0.5f));
    if (InsideEdges(t, c)) {
      *time = hit;
      *contact = V3MulAdd(c, n, -radius);
      return 1;
    }
  }
  // Against the vertices and edges that lie within the radius of the arc's plane.
  const VEC3* v[3] = {&vertices[t.v[0]], &vertices[t.v[1]], &vertices[t.v[2]]};
  int side[3];
  for (int i = 0; i < 3; i++) {
    const float h = V3Dot(*planeNormal, *v[i]) + planeOffset;
    // Sorts each vertex to one side of the arc's plane, or to 0 when it is within the radius. The
    // sphere never leaves that slab, so a vertex outside it can't be touched.
    side[i] = h < -radius ? -1 : (h > radius ? 1 : 0);
  }
  float best = kNoTime;
  VEC3 point{};
  for (int i = 0; i < 3; i++) {
    if (side[i] == 0 && GEOM_ArcHitsSphere(&hit, start, velocity, acceleration, v[i], maxTime, radius) &&
        hit < best) {
      best = hit;
      point = *v[i];
    }
  }
  static const int kEdges[3][2] = {{2, 0}, {0, 1}, {1, 2}};
  for (const auto& e : kEdges) {
    const int a = e[0], b = e[1];
    // An edge is skipped only if both ends are beyond the slab on the same side. With ends at -1
    // and 1 it crosses the slab and must be tested, although neither vertex was.
    if (side[a] == side[b] && side[a] != 0) continue;
    const VEC3 d = V3Sub(*v[b], *v[a]);
    const float l2 = V3LenSq(d);
    if (l2 < MATH_ZERO_LENGTH_SQ) continue;
    const float len = std::sqrt(l2);
    const VEC3 u = V3Scale(d, 1.0f / len);
    float axial;
    // The cylinder has no ends, so the axial position is checked against the edge's length. Hits
    // beyond the ends belong to the vertices tested above.
    if (GEOM_ArcHitsCylinder(&hit, &axial, start, velocity, acceleration, v[a], &u, maxTime, radius) &&
        axial >= 0.0f && axial <= len && hit < best) {
      best = hit;
      point = V3MulAdd(*v[a], u, axial);
    }
  }
  if (!(best < kNoTime)) return 0;
  *time = best;
  *contact = point;
  return 1;
}

// The vertices must already be in the capsule's own frame, as COL_CapsuleVsMesh prepares them.
// Axis, index and weights are written only when some triangle is nearer than kNoTime, so the
// caller presets index to recognise an empty result.
float COL_CapsuleNearestTriangle(float* axis, int32_t* index, float weights[3], const ColTriangle* tris,
                                 int32_t count, const VEC3* vertices, float halfLength, float radiusSq) {
  float best = kNoTime;
  for (int32_t i = 0; i < count; i++) {
    const ColTriangle& t = tris[i];
    float z = 0.0f;
    VEC3 w{};
    const float d2 = GEOM_CapsuleVsTriangleLocal(&z, &w, &vertices[t.v[0]], &vertices[t.v[1]], &vertices[t.v[2]],
                                                 halfLength, radiusSq);
    if (d2 < best) {
      best = d2;
      *axis = z;
      *index = i;
      weights[0] = w.x;
      weights[1] = w.y;
      weights[2] = w.z;
    }
  }
  return best;
}

// Solves a + s * u = b + t * v for s in the x-y plane. With a = (0, 0), u = (1, 0), b = (3, -1)
// and v = (0, 1) it is (0 - 3) / (0 - 1) = 3. The lines must not be parallel, as the divisor is
// then zero.
float COL_LineParam2D(const VEC3* a, const VEC3* u, const VEC3* b, const VEC3* v) {
  return ((b->y - a->y) * v->x - (b->x - a->x) * v->y) / (u->y * v->x - u->x * v->y);
}

// ---- Grid helpers ---------------------------------------------------------------------------

int COL_GetGridRange(int32_t* slabStart, int32_t* slabEnd, int32_t* slabStep, int32_t* rowStart, int32_t* rowEnd,
                     int32_t* rowStep, int32_t* colStart, int32_t* colEnd, const ColMesh* mesh, const VEC3* boxMin,
                     const VEC3* boxMax) {
  // The ends and steps come back multiplied by their strides. In a 4 x 3 x 2 grid, rows 1 to 2 of
  // slab 0 give a slab range of 0 to 12 in steps of 12 and a row range of 4 to 12 in steps of 4.
  // The end values are exclusive.
  const VEC3 lo = V3Sub(*boxMin, mesh->boundsMin), hi = V3Sub(*boxMax, mesh->boundsMin);
  const VEC3 e = mesh->extent;
  if (lo.x > e.x || lo.y > e.y || lo.z > e.z || hi.x < 0.0f || hi.y < 0.0f || hi.z < 0.0f) return 0;
  int32_t low[3], high[3];
  for (int i = 0; i < 3; i++) {
    const int32_t n = (&mesh->nx)[i];
    const float cell = At(mesh->cellSize, i);
    const int32_t h = CellIndex(At(hi, i) / cell, n);
    // high is cut only at the top. An undefined box coordinate becomes -1 here, which makes the
    // range empty, while low is clamped to 0 at least.
    high[i] = h > n - 1 ? n - 1 : h;
    low[i] = ClampCell(CellIndex(At(lo, i) / cell, n), n);
  }
  const int32_t plane = mesh->nx * mesh->ny;
  *slabStart = low[2] * plane;
  *slabEnd = (high[2] + 1) * plane;
  *slabStep = plane;
  *rowStart = low[1] * mesh->nx;
  *rowEnd = (high[1] + 1) * mesh->nx;
  *rowStep = mesh->nx;
  *colStart = low[0];
  *colEnd = high[0] + 1;
  return 1;
}

// Prepares a walk through the cells the ray crosses. The caller scans walk->sector first and only
// then calls COL_GridWalkNext, because a ray that stays in one cell starts out with done already
// set.
int COL_GridWalkBegin(ColGridWalk* walk, const VEC3* origin, const VEC3* dir, const ColMesh* mesh, float length) {
  if (!mesh->grid) return 0;
  VEC3 centre = BoundsCentre(mesh), half = BoundsHalf(mesh);
  float tIn, tOut;
  if (!GEOM_RayVsAabbInterval(&tIn, &tOut, origin, dir, &centre, &half, length)) return 0;
  // Both ends are moved slightly inwards, so that rounding on a boundary plane is less likely to
  // choose the wrong cell.
  tIn += kWalkEpsilon;
  tOut -= kWalkEpsilon;
  const VEC3 entry = V3MulAdd(*origin, *dir, tIn), exit = V3MulAdd(*origin, *dir, tOut);
  walk->mesh = mesh;
  walk->entry = tIn;
  walk->done = 1;
  for (int i = 0; i < 3; i++) {
    const int32_t c = CellOf(mesh, entry, i);
    const float d = At(*dir, i), cell = At(mesh->cellSize, i), low = At(mesh->boundsMin, i);
    walk->cell[i] = c;
    walk->end[i] = CellOf(mesh, exit, i);
    if (d < -kWalkEpsilon) {
      walk->step[i] = -1;
      // Distances to boundaries count from the entry point, not the origin. With cells of 10, an
      // entry at 13 and a direction of -0.5, the cell is 1 and the boundary at 10 is (10 - 13) /
      // -0.5 = 6 away; each further one adds 10 / 0.5 = 20.
      walk->next[i] = (low + cell * float(c) - At(entry, i)) / d;
      walk->delta[i] = cell / -d;
    } else if (d > kWalkEpsilon) {
      walk->step[i] = 1;
      walk->next[i] = (low + cell * float(c + 1) - At(entry, i)) / d;
      walk->delta[i] = cell / d;
    } else {
      walk->step[i] = 0;
      walk->next[i] = kNoBoundary;
      walk->delta[i] = 0.0f;
    }
    walk->finished[i] = c == walk->end[i];
    if (!walk->finished[i]) walk->done = 0;
  }
  walk->sector = SectorOf(mesh, walk->cell[0], walk->cell[1], walk->cell[2]);
  return 1;
}

// Steps into the neighbouring cell whose boundary comes first, and gives 0 when the walk is over.
// best counts from the ray's origin, so the entry distance is subtracted before the comparison. A
// hit may lie beyond the cell that listed it, so a found hit ends the walk only once the next
// boundary is no nearer.
int COL_GridWalkNext(ColGridWalk* walk, float best) {
  if (walk->done) return 0;
  int axis = -1;
  for (int i = 0; i < 3; i++) {
    if (!walk->finished[i] && (axis < 0 || walk->next[i] < walk->next[axis])) axis = i;
  }
  if (walk->next[axis] >= best - walk->entry || walk->step[axis] == 0) {
    walk->done = 1;
    return 0;
  }
  // Against the grid's edge the walk can go no further (a grid whose cells do not grow along the
  // axes, as only a broken file has, could otherwise step away from the end cell for ever).
  const int32_t n = (&walk->mesh->nx)[axis];
  const int32_t moved = ClampCell(walk->cell[axis] + walk->step[axis], n);
  if (moved == walk->cell[axis]) {
    walk->done = 1;
    return 0;
  }
  walk->cell[axis] = moved;
  walk->next[axis] += walk->delta[axis];
  if (walk->cell[axis] == walk->end[axis]) walk->finished[axis] = 1;
  if (walk->finished[0] && walk->finished[1] && walk->finished[2]) walk->done = 1;
  walk->sector = SectorOf(walk->mesh, walk->cell[0], walk->cell[1], walk->cell[2]);
  return 1;
}

// ---- World mesh tests -----------------------------------------------------------------------

int32_t COL_GetGroundHeight(const VEC3* point, float* drop) {
  const ColMesh* m = s_world;
  if (!m || !m->grid) return -1;
  const VEC3 p = *point;
  if (!(p.x >= m->boundsMin.x && p.x <= m->boundsMax.x && p.z >= m->boundsMin.z && p.z <= m->boundsMax.z &&
        p.y >= m->boundsMin.y))
    return -1;
  const int32_t cx = CellOf(m, p, 0), cz = CellOf(m, p, 2);
  int32_t cy = CellOf(m, p, 1);
  float best = kNoBoundary;
  int32_t found = -1;
  auto test = [&](uint16_t i) {
    float h;
    if (COL_DropToTriangle(&m->triangles[i], &p, &h) && (found < 0 || h < best)) {
      best = h;
      found = i;
    }
    return false;
  };
  for (;;) {
    ScanSector(m, SectorOf(m, cx, cy, cz), test);
    // Goes down a row only while this row's floor is nearer than the best hit. At height 12 with
    // cells of 5, row 2 ends 2 below: a drop of 1 ends the search, but a drop of 4 lies in row 1,
    // where something nearer may be listed.
    if (cy <= 0 || !(p.y - (m->boundsMin.y + m->cellSize.y * float(cy)) < best)) break;
    cy--;
  }
  if (found >= 0 && drop) *drop = best;
  return found;
}

int32_t COL_SegmentVsWorld(const GeomSegment* segment, float* param) {
  const ColMesh* m = s_world;
  if (!m || !m->grid) return -1;
  const GeomSegment seg = *segment;
  float inv[3];
  // Zero stands in for the inverse of a zero component. Clipping never needs that axis: both ends
  // share its coordinate, so if one is outside, both are, and the segment is rejected by the
  // common bit.
  for (int i = 0; i < 3; i++) inv[i] = At(seg.delta, i) != 0.0f ? 1.0f / At(seg.delta, i) : 0.0f;

  // Clip both ends to the bounds, one boundary plane at a time.
  VEC3 end[2] = {seg.start, seg.end};
  uint32_t code[2] = {OutCodeOf(m, end[0]), OutCodeOf(m, end[1])};
  for (int guard = 0; code[0] | code[1]; guard++) {
    // A common bit means both ends are beyond the same boundary plane. The count of passes caps
    // the loop, should rounding keep producing a code that isn't zero.
    if ((code[0] & code[1]) || guard == 12) return -1;
    const int k = code[0] ? 0 : 1;
    // The lowest set bit picks the plane: code 16 is bit 4, so axis 1 and the upper side, the
    // maximum y.
    const int bit = __builtin_ctz(code[k]), axis = bit % 3;
    const float plane = bit < 3 ? At(m->boundsMin, axis) : At(m->boundsMax, axis);
    const float t = (plane - At(seg.start, axis)) * inv[axis];
    end[k] = V3MulAdd(seg.start, seg.delta, t);
    // The coordinate is set to the plane exactly; the rounded sum above could land just outside
    // again and leave the same bit set.
    SetAt(&end[k], axis, plane);
    code[k] = OutCodeOf(m, end[k]);
  }

  int32_t cell[3], last[3];
  for (int i = 0; i < 3; i++) {
    cell[i] = CellOf(m, end[0], i);
    last[i] = CellOf(m, end[1], i);
  }
  // Distances here are fractions of the whole segment, so 1 is its far end. The found < 0 part of
  // the test below lets a first hit at exactly 1 count. Triangles are tested against the unclipped
  // segment, which keeps param relative to the caller's own start and end.
  float best = 1.0f;
  int32_t found = -1;
  auto test = [&](uint16_t i) {
    float t;
    if (COL_SegmentVsTriangle(&m->triangles[i], &seg, &t) && (found < 0 || t < best)) {
      best = t;
      found = i;
    }
    return false;
  };

  int32_t step[3];
  float next[3], delta[3];
  bool finished[3];
  for (int i = 0; i < 3; i++) {
    const float d = At(seg.delta, i), c = At(m->cellSize, i), low = At(m->boundsMin, i);
    if (d < -kWalkEpsilon) {
      step[i] = -1;
      // Measured from the original start as a fraction of the segment, the same scale as best, so
      // unlike in COL_GridWalkNext the two can be compared directly.
      next[i] = (low + c * float(cell[i]) - At(seg.start, i)) / d;
      delta[i] = c / -d;
    } else if (d > kWalkEpsilon) {
      step[i] = 1;
      next[i] = (low + c * float(cell[i] + 1) - At(seg.start, i)) / d;
      delta[i] = c / d;
    } else {
      step[i] = 0;
      next[i] = kNoBoundary;
      delta[i] = 0.0f;
    }
    finished[i] = cell[i] == last[i];
  }
  for (;;) {
    ScanSector(m, SectorOf(m, cell[0], cell[1], cell[2]), test);
    if (finished[0] && finished[1] && finished[2]) break;
    int axis = -1;
    for (int i = 0; i < 3; i++) {
      if (!finished[i] && (axis < 0 || next[i] < next[axis])) axis = i;
    }
    if (best <= next[axis] || step[axis] == 0) break;
    const int32_t n = (&m->nx)[axis];
    const int32_t moved = ClampCell(cell[axis] + step[axis], n);
    if (moved == cell[axis]) break;
    cell[axis] = moved;
    next[axis] += delta[axis];
    if (cell[axis] == last[axis]) finished[axis] = true;
  }
  if (found >= 0 && param) *param = best;
  return found;
}

int32_t COL_SphereVsWorld(ColSphere* sphere, VEC3* contact) {
  const ColMesh* m = s_world;
  if (!m) return -1;
  ColSphere s = *sphere;
  const float r = s.radius;
  const VEC3 lo{s.centre.x - r, s.centre.y - r, s.centre.z - r}, hi{s.centre.x + r, s.centre.y + r, s.centre.z + r};
  int32_t last = -1;
  VEC3 point{};
  // Each touched triangle moves the working sphere at once, and later triangles are tested against
  // the moved one, so the result depends on the scan order. The sectors scanned are those of the
  // starting position. The returned index and contact belong to the last triangle touched.
  ScanBox(m, lo, hi, [&](uint16_t i) {
    const ColTriangle& t = m->triangles[i];
    VEC3 q;
    if (!COL_SphereVsWorldTriangle(&t, &s, &q)) return false;
    const VEC3 v = V3Sub(q, s.centre);
    const float d2 = V3LenSq(v);
    // With the centre practically on the face there is no usable direction to the contact, so the
    // face normal is taken. Otherwise the centre goes to its own side of the contact, a hair more
    // than the radius away, so that the same triangle isn't touched again.
    if (d2 < 1e-5f) {
      s.centre = V3MulAdd(s.centre, Normal(t), r + 1e-5f);
    } else {
      s.centre = V3MulAdd(q, v, -(r + 1e-5f) / std::sqrt(d2));
    }
    last = i;
    point = q;
    return false;
  });
  if (last >= 0) {
    sphere->centre = s.centre;
    if (contact) *contact = point;
  }
  return last;
}

// ---- Tests on a mesh through its grid -------------------------------------------------------

namespace {

// Moves a centre out of one touched triangle: along the normal when it lies on the face.
void PushOut(VEC3* c, const ColTriangle& t, const VEC3& q, float r) {
  const VEC3 v = V3Sub(q, *c);
  const float d2 = V3LenSq(v);
  if (d2 <= MATH_NORMAL_ZERO_SQ) {
    *c = V3MulAdd(*c, Normal(t), r);
  } else {
    *c = V3MulAdd(q, v, -r / std::sqrt(d2));
  }
}

// The straight-down ray through one grid column.
int RayDownColumn(float* drop, VEC3* normal, uint16_t* surface, const VEC3& p, const ColMesh* m, float minNormalY) {
  if (!m->grid) return 0;
  const int32_t cx = CellIndex((p.x - m->boundsMin.x) / m->cellSize.x, m->nx);
  const int32_t cz = CellIndex((p.z - m->boundsMin.z) / m->cellSize.z, m->nz);
  if (cx < 0 || cx >= m->nx || cz < 0 || cz >= m->nz) return 0;
  const float invY = 1.0f / m->cellSize.y;
  float best = *drop;
  // With cells of 5 from 0, a point at 12 and a drop of 10, the ray runs from row 2 down to row 0.
  // A start below the grid or an end above it finds nothing; a start above it begins in the top
  // row, and an end below it stops at row 0.
  int32_t top = CellIndex((p.y - m->boundsMin.y) * invY, m->ny);
  const int32_t bottom = CellIndex((p.y - m->boundsMin.y - best) * invY, m->ny);
  if (top < 0 || bottom >= m->ny) return 0;
  if (top > m->ny - 1) top = m->ny - 1;
  const int32_t low = bottom < 0 ? 0 : bottom;
  int32_t found = -1;
  auto test = [&](uint16_t i) {
    const ColTriangle& t = m->triangles[i];
    float h;
    if (t.face.y >= minNormalY && DownHit(t, p, best, &h)) {
      best = h;
      found = i;
    }
    return false;
  };
  for (int32_t row = top; row >= low; row--) {
    ScanSector(m, SectorOf(m, cx, row, cz), test);
    // Rows further down can only hold hits beyond this row's floor, so once the best hit is nearer
    // the search is complete.
    if (p.y - (m->boundsMin.y + m->cellSize.y * float(row)) > best) break;
  }
  if (found < 0) return 0;
  const ColTriangle& t = m->triangles[found];
  *drop = best;
  WriteFace(normal, surface, t);
  return 1;
}

}  // namespace

// Pushes a copy of the centre out of each touched triangle in turn, so a later push can undo part
// of an earlier one. The scanned box stays that of the starting position, and the caller's centre
// is written only if something was touched.
int COL_PushSphereOutOfMesh(VEC3* centre, const ColMesh* mesh, float radius) {
  VEC3 c = *centre;
  const VEC3 lo{c.x - radius, c.y - radius, c.z - radius}, hi{c.x + radius, c.y + radius, c.z + radius};
  int moved = 0;
  ScanBox(mesh, lo, hi, [&](uint16_t i) {
    const ColTriangle& t = mesh->triangles[i];
    VEC3 q;
    if (COL_SphereVsTriangle(&q, &t, mesh->vertices, &c, radius)) {
      PushOut(&c, t, q, radius);
      moved = 1;
    }
    return false;
  });
  if (moved) *centre = c;
  return moved;
}

int COL_SphereVsMeshContacts(float* distance, VEC3* contact, VEC3* normal, uint16_t* surface, const VEC3* centre,
                             const ColMesh* mesh, uint16_t mask, float radius) {
  const VEC3 c = *centre;
  const VEC3 lo{c.x - radius, c.y - radius, c.z - radius}, hi{c.x + radius, c.y + radius, c.z + radius};
  float r = radius;
  int32_t found = -1;
  VEC3 point{};
  ScanBox(mesh, lo, hi, [&](uint16_t i) {
    const ColTriangle& t = mesh->triangles[i];
    VEC3 q;
    // Triangles sharing any bit with mask are ignored; these are the flags taken from the surface
    // type table. r shrinks to the distance of each contact, so later triangles must be at least
    // as near and the last one accepted is the nearest.
    if (!(t.flags & mask) && COL_SphereVsTriangle(&q, &t, mesh->vertices, &c, r)) {
      r = std::sqrt(V3LenSq(V3Sub(q, c)));
      found = i;
      point = q;
    }
    return false;
  });
  if (found < 0) return 0;
  const ColTriangle& t = mesh->triangles[found];
  *distance = r;
  *contact = point;
  WriteFace(normal, surface, t);
  return 1;
}

int COL_RayVsMesh(float* param, VEC3* normal, uint16_t* surface, const VEC3* origin, const VEC3* dir,
                  const ColMesh* mesh, uint16_t mask, float length) {
  ColGridWalk walk;
  if (!COL_GridWalkBegin(&walk, origin, dir, mesh, length)) return 0;
  const VEC3 o = *origin, d = *dir;
  float best = length;
  int32_t found = -1;
  auto test = [&](uint16_t i) {
    const ColTriangle& t = mesh->triangles[i];
    float h;
    if (!(t.flags & mask) && RayHit(t, o, d, best, &h)) {
      best = h;
      found = i;
    }
    return false;
  };
  // The first sector is scanned before the walk is asked to go on. Passing best lets the walk stop
  // as soon as no further cell can hold a nearer hit.
  do {
    ScanSector(mesh, walk.sector, test);
  } while (COL_GridWalkNext(&walk, best));
  if (found < 0) return 0;
  const ColTriangle& t = mesh->triangles[found];
  *param = best;
  WriteFace(normal, surface, t);
  return 1;
}

int COL_RayDownVsMesh(float* drop, VEC3* normal, uint16_t* surface, const VEC3* point, const ColMesh* mesh) {
  return RayDownColumn(drop, normal, surface, *point, mesh, -kNoBoundary);
}

int COL_RayDownVsMeshSloped(float* drop, VEC3* normal, uint16_t* surface, const VEC3* point, const ColMesh* mesh,
                            float minNormalY) {
  return RayDownColumn(drop, normal, surface, *point, mesh, minNormalY);
}

void COL_SphereContactsBySide(ColSideSlot* slots, const MATRIX3* frame, const VEC3* centre, const ColMesh* mesh,
                              uint16_t mask, float radius) {
  const VEC3 c = *centre;
  const VEC3 lo{c.x - radius, c.y - radius, c.z - radius}, hi{c.x + radius, c.y + radius, c.z + radius};
  // The radius isn't reduced as in COL_SphereVsMeshContacts, because each of the six sides needs
  // its own nearest contact and a near floor must not hide a wall. The side is chosen after
  // turning the vector by frame.
  ScanBox(mesh, lo, hi, [&](uint16_t i) {
    const ColTriangle& t = mesh->triangles[i];
    VEC3 q;
    if (!(t.flags & mask) && COL_SphereVsTriangle(&q, &t, mesh->vertices, &c, radius)) {
      VEC3 v = V3Sub(q, c);
      MTX3_TransformVec(&v, frame, &v);
      OfferSide(slots, v);
    }
    return false;
  });
}

int COL_ArcVsMesh(float* time, VEC3* contact, VEC3* normal, uint16_t* surface, const VEC3* start,
                  const VEC3* velocity, const VEC3* acceleration, const VEC3* boxMin, float radius, float maxTime,
                  float planeOffset, const VEC3* boxMax, const VEC3* planeNormal, const ColMesh* mesh) {
  ArcScale s;
  if (!ScaleArc(&s, *velocity, *acceleration)) return 0;
  // The limit is in rescaled time, shrinks with every hit and is divided by root at the end. Only
  // sectors of the caller's box are searched, so the box must enclose the whole arc including the
  // radius.
  float max = maxTime * s.root;
  int32_t found = -1;
  VEC3 point{};
  ScanBox(mesh, *boxMin, *boxMax, [&](uint16_t i) {
    float t;
    VEC3 q;
    if (COL_ArcVsTriangle(&t, &q, start, &s.v, &s.a, planeNormal, &mesh->triangles[i], mesh->vertices, radius, max,
                          planeOffset)) {
      max = t;
      found = i;
      point = q;
    }
    return false;
  });
  if (found < 0) return 0;
  const ColTriangle& t = mesh->triangles[found];
  *time = max / s.root;
  *contact = point;
  WriteFace(normal, surface, t);
  return 1;
}

// ---- Tests on a placed mesh -----------------------------------------------------------------

int COL_SphereTouchesMeshInFrame(const VEC3* centre, const ColMesh* mesh, const MATRIX4* matrix, float radius) {
  const Placement P = Place(matrix);
  // The sphere is taken into the mesh's frame instead of moving every triangle out. The radius
  // shrinks by the same scale: radius 3 on a mesh scaled by 2 is tested as 1.5. All triangles are
  // tried here, without the grid.
  const VEC3 c = LocalPoint(P, *centre);
  const float r = radius * P.invS;
  if (!SphereNearBounds(mesh, c, r)) return 0;
  for (int32_t i = 0; i < mesh->triangleCount; i++) {
    if (COL_SphereTouchesTriangle(&mesh->triangles[i], mesh->vertices, &c, r)) return 1;
  }
  return 0;
}

int COL_PushSphereOutOfMeshInFrame(VEC3* centre, const ColMesh* mesh, const MATRIX4* matrix, float radius) {
  const Placement P = Place(matrix);
  VEC3 c = LocalPoint(P, *centre);
  const float r = radius * P.invS;
  if (!SphereNearBounds(mesh, c, r)) return 0;
  int moved = 0;
  for (int32_t i = 0; i < mesh->triangleCount; i++) {
    const ColTriangle& t = mesh->triangles[i];
    VEC3 q;
    if (COL_SphereVsTriangle(&q, &t, mesh->vertices, &c, r)) {
      PushOut(&c, t, q, r);
      moved = 1;
    }
  }
  // The centre is converted back only after a push, so an untouched centre keeps its exact value
  // instead of picking up rounding on the way there and back.
  if (moved) MTX_TransformPoint(centre, matrix, &c);
  return moved;
}

int COL_SphereVsMeshContactsInFrame(float* distance, VEC3* contact, VEC3* normal, uint16_t* surface,
                                    const VEC3* centre, const ColMesh* mesh, const MATRIX4* matrix, uint16_t mask,
                                    float radius) {
  const Placement P = Place(matrix);
  const VEC3 c = LocalPoint(P, *centre);
  float r = radius * P.invS;
  if (!SphereNearBounds(mesh, c, r)) return 0;
  int32_t found = -1;
  VEC3 point{};
  for (int32_t i = 0; i < mesh->triangleCount; i++) {
    const ColTriangle& t = mesh->triangles[i];
    VEC3 q;
    if (!(t.flags & mask) && COL_SphereVsTriangle(&q, &t, mesh->vertices, &c, r)) {
      r = std::sqrt(V3LenSq(V3Sub(q, c)));
      found = i;
      point = q;
    }
  }
  if (found < 0) return 0;
  const ColTriangle& t = mesh->triangles[found];
  *distance = r * P.s;
  MTX_TransformPoint(contact, matrix, &point);
  *normal = WorldNormal(matrix, P, Normal(t));
  WriteSurface(surface, t);
  return 1;
}

namespace {

// The ray tests of a placed mesh after the box pre-test; first hit or nearest unmasked hit.
int32_t RayInFrame(float* best, const ColMesh* mesh, const VEC3& o, const VEC3& d, uint16_t mask, bool first) {
  int32_t found = -1;
  for (int32_t i = 0; i < mesh->triangleCount; i++) {
    const ColTriangle& t = mesh->triangles[i];
    float h;
    if (!(t.flags & mask) && RayHit(t, o, d, *best, &h)) {
      *best = h;
      found = i;
      if (first) break;
    }
  }
  return found;
}

// The down-ray tests of a placed mesh: straight down in the mesh's frame when it stands upright,
// else along the world's down direction expressed in that frame.
int32_t DownInFrame(float* best, const ColMesh* mesh, const Placement& P, const VEC3& p, float minNormalY, bool first) {
  // If the mesh's Y row points straight up, at full length s, the placement only turns it about
  // the vertical, and down is the same direction in both frames. That allows the cheaper DownHit.
  if (std::fabs(P.Y.y - P.s) < 0.001f) {
    int32_t found = -1;
    for (int32_t i = 0; i < mesh->triangleCount; i++) {
      const ColTriangle& t = mesh->triangles[i];
      float h;
      if (t.face.y >= minNormalY && DownHit(t, p, *best, &h)) {
        *best = h;
        found = i;
        if (first) break;
      }
    }
    return found;
  }
  // World down (0, -1, 0) dotted with each row leaves just the negated y parts; invS makes the
  // result a unit vector in the mesh's frame.
  const VEC3 down = V3Scale(VEC3{-P.X.y, -P.Y.y, -P.Z.y}, P.invS);
  return RayInFrame(best, mesh, p, down, 0, first);
}

int RayDownInFrame(float* drop, VEC3* normal, uint16_t* surface, const VEC3* point, const ColMesh* mesh,
                   const MATRIX4* matrix, float minNormalY) {
  const Placement P = Place(matrix);
  VEC3 centre, half;
  PlacedBox(&centre, &half, mesh, matrix);
  float t;
  // The placed box is tested first, in world units, to avoid trying every triangle. Its own hit
  // distance t isn't used.
  if (!GEOM_DownRayVsScaledObb(&t, point, &centre, &half, &P.X, &P.Y, &P.Z, *drop, P.s2)) return 0;
  // drop enters as a world length and is searched in mesh units. With scale 2 a limit of 10
  // becomes 5, and a hit at 3 is given back as 6.
  float best = *drop * P.invS;
  const int32_t found = DownInFrame(&best, mesh, P, LocalPoint(P, *point), minNormalY, false);
  if (found < 0) return 0;
  const ColTriangle& tri = mesh->triangles[found];
  *drop = best * P.s;
  if (normal) *normal = WorldNormal(matrix, P, Normal(tri));
  WriteSurface(surface, tri);
  return 1;
}

}  // namespace

int COL_RayTouchesMeshInFrame(const VEC3* origin, const VEC3* dir, const ColMesh* mesh, const MATRIX4* matrix,
                              float length) {
  const Placement P = Place(matrix);
  VEC3 centre, half;
  PlacedBox(&centre, &half, mesh, matrix);
  float t;
  if (!GEOM_RayVsScaledObb(&t, origin, dir, &centre, &half, &P.X, &P.Y, &P.Z, length, P.s2)) return 0;
  float best = length * P.invS;
  // The origin is a point and loses the scale, while the direction keeps its length and loses only
  // the rotation. Parameters along the ray are therefore world distances divided by s, matching
  // the scaled best.
  return RayInFrame(&best, mesh, LocalPoint(P, *origin), Project(P, *dir, P.invS), 0, true) >= 0;
}

int COL_RayVsMeshInFrame(float* distance, VEC3* normal, uint16_t* surface, const VEC3* origin, const VEC3* dir,
                         const ColMesh* mesh, const MATRIX4* matrix, uint16_t mask, float length) {
  const Placement P = Place(matrix);
  VEC3 centre, half;
  PlacedBox(&centre, &half, mesh, matrix);
  float t;
  if (!GEOM_RayVsScaledObb(&t, origin, dir, &centre, &half, &P.X, &P.Y, &P.Z, length, P.s2)) return 0;
  float best = length * P.invS;
  const int32_t found = RayInFrame(&best, mesh, LocalPoint(P, *origin), Project(P, *dir, P.invS), mask, false);
  if (found < 0) return 0;
  const ColTriangle& tri = mesh->triangles[found];
  *distance = best * P.s;
  if (normal) *normal = WorldNormal(matrix, P, Normal(tri));
  WriteSurface(surface, tri);
  return 1;
}

int COL_DownRayTouchesMeshInFrame(const VEC3* point, const ColMesh* mesh, const MATRIX4* matrix, float length) {
  const Placement P = Place(matrix);
  VEC3 centre, half;
  PlacedBox(&centre, &half, mesh, matrix);
  float t;
  if (!GEOM_DownRayVsScaledObb(&t, point, &centre, &half, &P.X, &P.Y, &P.Z, length, P.s2)) return 0;
  float best = length * P.invS;
  return DownInFrame(&best, mesh, P, LocalPoint(P, *point), -kNoBoundary, true) >= 0;
}

int COL_RayDownVsMeshInFrame(float* drop, VEC3* normal, uint16_t* surface, const VEC3* point, const ColMesh* mesh,
                             const MATRIX4* matrix) {
  return RayDownInFrame(drop, normal, surface, point, mesh, matrix, -kNoBoundary);
}

int COL_RayDownVsMeshInFrameSloped(float* drop, VEC3* normal, uint16_t* surface, const VEC3* point,
                                   const ColMesh* mesh, const MATRIX4* matrix, float minNormalY) {
  return RayDownInFrame(drop, normal, surface, point, mesh, matrix, minNormalY);
}

void COL_SphereContactsBySideInFrame(ColSideSlot* slots, const MATRIX3* frame, const VEC3* centre,
                                     const ColMesh* mesh, const MATRIX4* matrix, uint16_t mask, float radius) {
  const Placement P = Place(matrix);
  const VEC3 c = LocalPoint(P, *centre);
  const float r = radius * P.invS;
  if (!SphereNearBounds(mesh, c, r)) return;
  MATRIX3 combined;
  // Takes vectors from the mesh's frame through the placement and then frame in one
  // multiplication. The placement's scale is included, so the slots get world lengths and can be
  // shared with contacts of meshes tested in world space.
  MTX_MulMtx3ToMtx3(&combined, matrix, frame);
  for (int32_t i = 0; i < mesh->triangleCount; i++) {
    const ColTriangle& t = mesh->triangles[i];
    VEC3 q;
    if (!(t.flags & mask) && COL_SphereVsTriangle(&q, &t, mesh->vertices, &c, r)) {
      VEC3 v = V3Sub(q, c);
      MTX3_TransformVec(&v, &combined, &v);
      OfferSide(slots, v);
    }
  }
}

int COL_ArcVsMeshInFrame(float* time, VEC3* contact, VEC3* normal, uint16_t* surface, const VEC3* start,
                         const VEC3* velocity, const VEC3* acceleration, const VEC3* planeNormal, float radius,
                         float maxTime, float planeOffset, const ColMesh* mesh, const MATRIX4* matrix) {
  const Placement P = Place(matrix);
  const VEC3 p = LocalPoint(P, *start);
  // Velocity and acceleration shrink with the mesh just as positions do, so times are the same in
  // both frames and maxTime needs no conversion.
  const VEC3 v = Project(P, *velocity, P.invS2), a = Project(P, *acceleration, P.invS2);
  const VEC3 n = Project(P, *planeNormal, P.invS);
  // The plane moved into the mesh's frame. With scale 2, T = (0, 10, 0) and the plane y = 14, that
  // is offset -14, this gives (-14 + 10) / 2 = -2, so local y = 2, which is placed at 2 * 2 + 10 =
  // 14.
  const float offset = (planeOffset + V3Dot(*planeNormal, P.T)) * P.invS;
  const float r = radius * P.invS;
  float tIn, tOut;
  // Cuts the arc down to the time spent near the mesh's bounding sphere, grown by the moving
  // radius, and skips the mesh if there is none.
  if (!GEOM_ArcSphereInterval(&tIn, &tOut, &p, &v, &a, &mesh->sphereCentre, maxTime, r + mesh->sphereRadius))
    return 0;
  // The arc is restarted at tIn with the position and velocity it has there. Times found below
  // count from that moment, which is why tIn is added back to the result.
  const VEC3 p0 = V3Add(V3MulAdd(p, v, tIn), V3Scale(a, tIn * tIn * 0.5f));
  const VEC3 v0 = V3MulAdd(v, a, tIn);
  ArcScale s;
  if (!ScaleArc(&s, v0, a)) return 0;
  float max = (tOut - tIn) * s.root;
  int32_t found = -1;
  VEC3 point{};
  for (int32_t i = 0; i < mesh->triangleCount; i++) {
    float t;
    VEC3 q;
    if (COL_ArcVsTriangle(&t, &q, &p0, &s.v, &s.a, &n, &mesh->triangles[i], mesh->vertices, r, max, offset)) {
      max = t;
      found = i;
      point = q;
    }
  }
  if (found < 0) return 0;
  const ColTriangle& tri = mesh->triangles[found];
  *time = tIn + max / s.root;
  MTX_TransformPoint(contact, matrix, &point);
  *normal = WorldNormal(matrix, P, Normal(tri));
  WriteSurface(surface, tri);
  return 1;
}

const ColTriangle* COL_CapsuleVsMesh(float weights[3], float* distanceSq, float* axis, VEC3* contact,
                                     const VEC3* start, const VEC3* dir, const ColMesh* mesh, const MATRIX4* matrix,
                                     VEC3* scratch, float length, float radius) {
  // The capsule frame sits at the middle of the sweep, so both ends lie half a length from its
  // origin. scratch must have room for all the mesh's vertices and is overwritten with their
  // places in that frame.
  const float half = length * 0.5f;
  const VEC3 middle = V3MulAdd(*start, *dir, half);
  MATRIX4 frame;
  MTX_IntoDirFrame(&frame, matrix, &middle, dir);
  MTX_TransformPointArray(scratch, &frame, mesh->vertices, mesh->vertexCount);
  float z = 0.0f, w[3] = {0.0f, 0.0f, 0.0f};
  int32_t index = -1;
  const float r2 = radius * radius;
  const float d2 = COL_CapsuleNearestTriangle(&z, &index, w, mesh->triangles, mesh->triangleCount, scratch, half, r2);
  // An index of -1 means no triangle was near enough to be recorded. The outputs are written after
  // this check, so on a miss the caller's values stay as they were.
  if (index < 0 || r2 < d2) return nullptr;
  const ColTriangle& t = mesh->triangles[index];
  // The weights hold in any frame, so applying them to the mesh's own vertices gives the contact
  // in mesh space. Placing it with matrix then avoids having to invert the capsule frame.
  const VEC3 local = V3Add(V3Add(V3Scale(mesh->vertices[t.v[0]], w[0]), V3Scale(mesh->vertices[t.v[1]], w[1])),
                           V3Scale(mesh->vertices[t.v[2]], w[2]));
  weights[0] = w[0];
  weights[1] = w[1];
  weights[2] = w[2];
  *distanceSq = d2;
  *axis = z + half;
  MTX_TransformPoint(contact, matrix, &local);
  return &t;
}

int COL_SweepTouchesMobyMesh(float* distanceSq, float* axis, VEC3* contact, const VEC3* start, const VEC3* dir,
                             const ColMesh* mesh, const MATRIX4* matrix, VEC3* scratch, float length, float radius) {
  // The weights are written without a null check on every hit, so the call needs a real array even
  // though the values are dropped here.
  float w[3];
  return COL_CapsuleVsMesh(w, distanceSq, axis, contact, start, dir, mesh, matrix, scratch, length, radius) != nullptr;
}
