// Fuzz target of the collision loaders: any bytes as a "COL " or "STD " file must load or be
// refused with a report, never read or write outside the file or the pool; a mesh that loads must
// answer every query without leaving its arrays or looping for ever.
//
// An input beginning with "STD " is a surface type file: it becomes the table and a fixed mesh is
// loaded against it. Any other input is a mesh file loaded against a fixed table, twice: in place
// (the fuzzer's block of the input's exact size lies outside the pool, so the loader copies its
// triangles) and as a copy inside the pool (fixed up in place). A mesh that loads becomes the
// world mesh and is queried around its bounds.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "SHARED/Collision/collision.h"
#include "SHARED/error.h"
#include "SHARED/geom_arcs.h"
#include "SHARED/mempool.h"
#include "tools/colwriter/colwriter.h"

namespace {

constexpr uint32_t kPoolSize = 8u << 20;
alignas(64) uint8_t g_pool[kPoolSize];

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

std::vector<uint8_t> Scene() {
  colw::Mesh m;
  m.AddBox({-16, -1, -16}, {16, 0, 16}, colw::SurfaceId("Ground"));
  m.AddRamp({0, 0, 0}, {4, 3, 8}, colw::SurfaceId("Wood"));
  m.AddStairs({-8, 0, -8}, 3, 4, 1, 2, colw::SurfaceId("Stone"));
  std::vector<uint8_t> out;
  std::string error;
  colw::WriteCol(m, colw::GridOptions{{4, 4, 4}}, &out, &error);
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
  const VEC3 outside = V3Sub(lo, VEC3{1, 1, 1});
  const VEC3 dir = V3Normalized(V3Sub(hi, outside));
  float f = 0;
  VEC3 v{}, n{};
  uint16_t surface[2];
  COL_GetGroundHeight(&above, &f);
  COL_GetGroundHeight(&lo, &f);
  GeomSegment seg;
  GEOM_MakeSegment(&lo, &hi, &seg);
  COL_SegmentVsWorld(&seg, &f);
  GEOM_MakeSegment(&outside, &above, &seg);
  COL_SegmentVsWorld(&seg, &f);
  COL_RayVsMesh(&f, &n, surface, &outside, &dir, m, 0, 1e4f);
  f = 1e4f;
  COL_RayDownVsMesh(&f, &n, surface, &above, m);
  ColSphere s{mid, 2};
  COL_SphereVsWorld(&s, &v);
  v = mid;
  COL_PushSphereOutOfMesh(&v, m, 2);
  COL_SphereVsMeshContacts(&f, &v, &n, surface, &mid, m, 0, 3);
  MATRIX3 frame{{1, 0, 0, 0, 1, 0, 0, 0, 1}};
  ColSideSlot slots[6] = {};
  COL_SphereContactsBySide(slots, &frame, &mid, m, 0, 3);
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

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::vector<uint8_t> surfaces = Surfaces(), scene = Scene();
  if (size > kPoolSize / 4) return 0;
  ERR_SetReportSink(Quiet);
  MEM_AttachBlock(g_pool, kPoolSize);
  COL_Reset();
  std::vector<uint8_t> writable(data, data + size);  // the loaders write into their files
  if (size >= 4 && std::memcmp(data, "STD ", 4) == 0) {
    COL_Init(writable.data(), uint32_t(size));
    if (ColMesh* m = COL_LoadMesh(InPool(scene.data(), scene.size()), uint32_t(scene.size()))) Query(m);
    return 0;
  }
  COL_Init(InPool(surfaces.data(), surfaces.size()), uint32_t(surfaces.size()));
  if (ColMesh* m = COL_LoadMesh(writable.data(), uint32_t(size))) Query(m);
  if (size % 4 == 0) {  // the loader takes 4-byte aligned files
    if (ColMesh* m = COL_LoadMesh(InPool(data, size), uint32_t(size))) Query(m);
  }
  return 0;
}
