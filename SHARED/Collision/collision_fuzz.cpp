// test-labels: collision
// Fuzz target of the "COL " and "STD " loaders. An input starting with "STD " is a surface type
// file: it becomes the table, and a fixed mesh is loaded against it. Any other input is a mesh
// file, loaded against a fixed table; a mesh that loads is then made the world mesh and queried
// around its bounds, so that the tests walk whatever grid the file passed with.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "SHARED/Collision/collision.h"
#include "SHARED/geom_arcs.h"
#include "SHARED/error.h"
#include "SHARED/mempool.h"
#include "platform/memmap/memmap.h"
#include "tools/colwriter/colwriter.h"
#include "tools/fuzz/fuzz.h"

namespace {

constexpr uint32_t kPool = plat::kUserMemBase + 0x400000u;
constexpr uint32_t kPoolSize = 0x800000u;

int Quiet(int, const char*) { return 0; }

std::vector<uint8_t> Surfaces() {
  std::vector<colw::Surface> list;
  for (const char* name : {"Ground", "Wood", "Stone"}) {
    colw::Surface s;
    s.name = name;
    s.flags = uint32_t(list.size() + 1);
    list.push_back(s);
  }
  std::vector<uint8_t> out;
  std::string error;
  colw::WriteStd(list, &out, &error);
  return out;
}

std::vector<uint8_t> Scene(float cell) {
  colw::Mesh m;
  m.AddBox({-16, -1, -16}, {16, 0, 16}, colw::SurfaceId("Ground"));
  m.AddRamp({0, 0, 0}, {4, 3, 8}, colw::SurfaceId("Wood"));
  m.AddStairs({-8, 0, -8}, 3, 4, 1, 2, colw::SurfaceId("Stone"));
  colw::GridOptions grid;
  grid.cell = {cell, cell, cell};
  std::vector<uint8_t> out;
  std::string error;
  colw::WriteCol(m, grid, &out, &error);
  return out;
}

// A copy in the pool, 64-aligned, as an archive holds its assets.
void* InPool(const uint8_t* data, size_t size) {
  void* p = MEM_AllocAligned(64, uint32_t(size), 0, "fuzz", __LINE__);
  if (p && size) std::memcpy(p, data, size);
  return p;
}

void Query(ColMesh* m) {
  COL_SetWorldMesh(m);
  const VEC3 lo = m->boundsMin, hi = m->boundsMax;
  const VEC3 mid = V3Scale(V3Add(lo, hi), 0.5f);
  const VEC3 above{mid.x, hi.y + 1, mid.z};
  float f = 0;
  VEC3 v{}, n{};
  uint16_t surface[2];
  COL_GetGroundHeight(&above, &f);
  COL_GetGroundHeight(&lo, &f);
  GeomSegment seg;
  GEOM_MakeSegment(&lo, &hi, &seg);
  COL_SegmentVsWorld(&seg, &f);
  const VEC3 outside = V3Sub(lo, VEC3{1, 1, 1});
  GEOM_MakeSegment(&outside, &above, &seg);
  COL_SegmentVsWorld(&seg, &f);
  const VEC3 dir = V3Normalized(V3Sub(hi, outside));
  COL_RayVsMesh(&f, &n, surface, &outside, &dir, m, 0, 1e4f);
  f = 1e4f;
  COL_RayDownVsMesh(&f, &n, surface, &above, m);
  ColSphere s{mid, 2};
  COL_SphereVsWorld(&s, &v);
  v = mid;
  COL_PushSphereOutOfMesh(&v, m, 2);
  COL_SphereVsMeshContacts(&f, &v, &n, surface, &mid, m, 0, 3);
  MATRIX4 id{};
  id.m[0] = id.m[5] = id.m[10] = id.m[15] = 1;
  COL_SphereTouchesMeshInFrame(&mid, m, &id, 2);
  COL_RayVsMeshInFrame(&f, &n, surface, &outside, &dir, m, &id, 0, 1e4f);
  f = 1e4f;
  COL_RayDownVsMeshInFrame(&f, &n, surface, &above, m, &id);
  std::vector<VEC3> scratch(size_t(m->vertexCount));
  float w[3];
  const VEC3 down{0, -1, 0};
  COL_CapsuleVsMesh(w, &f, &f, &v, &above, &down, m, &id, scratch.data(), 2, 1);
  const VEC3 vel{1, 0, 0}, acc{0, -1, 0}, plane{0, 0, 1};
  VEC3 blo, bhi;
  GEOM_ArcBounds(&blo, &bhi, &above, &vel, &acc, 0.5f, 4);
  COL_ArcVsMesh(&f, &v, &n, surface, &above, &vel, &acc, &blo, 0.5f, 4, -above.z, &bhi, &plane, m);
}

}  // namespace

void DPX_FuzzSeeds(std::vector<std::vector<uint8_t>>* seeds) {
  seeds->push_back(Surfaces());
  seeds->push_back(Scene(4));
  seeds->push_back(Scene(1.5f));
  std::vector<uint8_t> noGrid = Scene(8);
  std::memset(noGrid.data() + 20, 0, 4);
  seeds->push_back(noGrid);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::vector<uint8_t> surfaces = Surfaces(), scene = Scene(4);
  ERR_SetReportSink(Quiet);
  MEM_AttachBlock(plat::Ptr(kPool), kPoolSize);
  COL_Reset();
  const bool table = size >= 4 && std::memcmp(data, "STD ", 4) == 0;
  // The input as the caller gives it: in place (the heap block of its exact size, outside the
  // pool, so that the mesh loader copies its triangles) and once more inside the pool.
  std::vector<uint8_t> writable(data, data + size);
  if (table) {
    COL_Init(writable.data(), uint32_t(size));
    if (ColMesh* m = COL_LoadMesh(InPool(scene.data(), scene.size()), uint32_t(scene.size()))) Query(m);
    return 0;
  }
  COL_Init(InPool(surfaces.data(), surfaces.size()), uint32_t(surfaces.size()));
  if (ColMesh* m = COL_LoadMesh(const_cast<uint8_t*>(data), uint32_t(size))) Query(m);
  if (size % 4 == 0) {  // the loader needs a 4-byte aligned file
    if (ColMesh* m = COL_LoadMesh(InPool(data, size), uint32_t(size))) Query(m);
  }
  return 0;
}
