// test-labels: collision
#include "SHARED/Collision/collision.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "SHARED/Collision/collision_test_util.h"
#include "SHARED/WAD/wad.h"
#include "SHARED/error_capture.h"
#include "SHARED/mempool.h"

namespace {

using namespace ctest;

uint32_t Get32(const std::vector<uint8_t>& b, size_t at) {
  uint32_t v;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}
void Set32(std::vector<uint8_t>* b, size_t at, uint32_t v) { std::memcpy(b->data() + at, &v, 4); }
void Set16(std::vector<uint8_t>* b, size_t at, uint16_t v) { std::memcpy(b->data() + at, &v, 2); }

bool SameMark(const MemMark& a, const MemMark& b) {
  return a.base == b.base && a.cursor == b.cursor && a.last == b.last;
}

// One box of each of two surface types and a triangle of each of three ids the table lacks
// (0, below every id, and 0xFFFFFFFF, above every id), on a grid of several sectors.
colw::Mesh MixedMesh() {
  colw::Mesh m;
  m.AddBox({0, 0, 0}, {2, 1, 2}, Id(kGround));
  m.AddRamp({3, 0, 0}, {5, 1, 2}, Id(kRamp));
  for (uint32_t id : {0u, 0xFFFFFFFFu, Id(kGround) + 1}) {
    uint32_t a = m.AddVertex({0, 2, 0}), b = m.AddVertex({0, 2, 1}), c = m.AddVertex({1, 2, 0});
    m.AddTriangle(a, b, c, id);
  }
  return m;
}

class CollisionData : public PoolTest {};

TEST_F(CollisionData, MeshIsUsedInPlaceAndSurfaceIdsBecomeFlagsAndTypeIndex) {
  InitSurfaces(SceneSurfaces());
  colw::Mesh src = MixedMesh();
  std::vector<uint8_t> file = WriteMesh(src, 1.0f);
  uint8_t* data = static_cast<uint8_t*>(InPool(file));
  const MemMark before = MEM_GetMark();
  ColMesh* m = COL_LoadMesh(data, uint32_t(file.size()));
  ASSERT_NE(m, nullptr);
  const uint32_t V = Get32(file, 8), T = Get32(file, 12), S = Get32(file, 20);
  EXPECT_EQ(m->vertexCount, int32_t(src.vertices.size()));
  EXPECT_EQ(m->triangleCount, int32_t(src.triangles.size()));
  EXPECT_EQ(S, uint32_t(m->nx * m->ny * m->nz));
  EXPECT_GT(S, 1u);
  // Vertices, triangles and the grid stay in the file; the record and the sector pointers are
  // the mesh's own, allocated one after the other.
  EXPECT_EQ(static_cast<void*>(m->vertices), data + 88);
  EXPECT_EQ(static_cast<void*>(m->triangles), data + 88 + 12 * V);
  EXPECT_EQ(m->grid, data + 88 + 12 * V + 76 * T);
  EXPECT_EQ(static_cast<void*>(m->sectorCounts), m->grid);
  EXPECT_EQ(m->sectors[0], m->sectorCounts + S);
  for (uint32_t s = 1; s < S; s++) EXPECT_EQ(m->sectors[s], m->sectors[s - 1] + m->sectorCounts[s - 1]);
  EXPECT_LT(reinterpret_cast<uint8_t*>(m) - before.cursor, 16);
  EXPECT_EQ(MEM_GetPool()->last, reinterpret_cast<uint8_t*>(m->sectors));
  EXPECT_EQ(m->reserved, 0u);
  // The header's grid, bounds and sphere, with the extent computed.
  float header[13];
  std::memcpy(header, file.data() + 36, sizeof header);
  EXPECT_EQ(m->cellSize.x, header[0]);
  EXPECT_EQ(m->boundsMin.y, header[4]);
  EXPECT_EQ(m->boundsMax.z, header[8]);
  EXPECT_EQ(m->extent.x, header[6] - header[3]);
  EXPECT_EQ(m->sphereCentre.y, header[10]);
  EXPECT_EQ(m->sphereRadius, header[12]);

  // The table is sorted by id: a type's index is its place there.
  const int ground = TypeIndex(Id(kGround)), ramp = TypeIndex(Id(kRamp));
  ASSERT_GE(ground, 0);
  ASSERT_GE(ramp, 0);
  for (int32_t i = 0; i < m->triangleCount; i++) {
    const ColTriangle& t = m->triangles[i];
    const uint32_t id = src.triangles[i].surface;
    if (id == Id(kGround)) {
      EXPECT_EQ(t.flags, kGround.flags);
      EXPECT_EQ(t.type, ground);
    } else if (id == Id(kRamp)) {
      EXPECT_EQ(t.flags, kRamp.flags);
      EXPECT_EQ(t.type, ramp);
    } else {  // not in the table: no flags, index 0
      EXPECT_EQ(t.flags, 0) << std::hex << id;
      EXPECT_EQ(t.type, 0) << std::hex << id;
    }
  }
}

TEST_F(CollisionData, MeshWithoutGridLoadsWithNullGridPointers) {
  InitSurfaces(SceneSurfaces());
  std::vector<uint8_t> file = WriteMesh(MixedMesh(), 1.0f);
  Set32(&file, 20, 0);  // no sectors; the cell counts stay in the header
  ColMesh* m = Load(file);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->grid, nullptr);
  EXPECT_EQ(m->sectorCounts, nullptr);
  EXPECT_EQ(m->sectors, nullptr);
  EXPECT_EQ(m->nx, int32_t(Get32(file, 24)));
  // Grid-walking tests on it find nothing instead of reading through null.
  COL_SetWorldMesh(m);
  VEC3 p{1, 5, 1};
  EXPECT_EQ(COL_GetGroundHeight(&p, nullptr), -1);
}

// Cell sizes and bounds are the file's own: a grid that a walk cannot cross towards its end cell
// (here cells of size 0 in z over bounds of no depth, from the fuzz target) is walked to its edge
// and no further.
TEST_F(CollisionData, WalksEndOnGridsThatCannotBeCrossed) {
  InitSurfaces(SceneSurfaces());
  std::vector<uint8_t> file = WriteMesh(MixedMesh(), 1.0f);
  const float zero = 0.0f;
  std::memcpy(file.data() + 44, &zero, 4);  // cell size z
  std::memcpy(file.data() + 56, &zero, 4);  // bounds minimum z
  std::memcpy(file.data() + 68, &zero, 4);  // bounds maximum z
  ColMesh* m = Load(file);
  ASSERT_NE(m, nullptr);
  COL_SetWorldMesh(m);
  const VEC3 o{1, 0.5f, -1}, d{0, 0, 1}, p{1, 0.5f, 3};
  float t;
  COL_RayVsMesh(&t, nullptr, nullptr, &o, &d, m, 0, 100);
  GeomSegment s;
  GEOM_MakeSegment(&o, &p, &s);
  COL_SegmentVsWorld(&s, &t);
}

TEST_F(CollisionData, NothingLoadsBeforeTheSurfaceTypes) {
  ErrCapture reports;
  std::vector<uint8_t> file = WriteMesh(MixedMesh(), 1.0f);
  EXPECT_EQ(Load(file), nullptr);
  EXPECT_EQ(COL_CreateDefaultMesh(), nullptr);
  EXPECT_TRUE(reports.empty());
}

TEST_F(CollisionData, FallbackMeshIsTheSquareAtHeightZero) {
  InitSurfaces(SceneSurfaces());
  const MemMark before = MEM_GetMark();
  ColMesh* m = COL_CreateDefaultMesh();
  ASSERT_NE(m, nullptr);
  // Five allocations of its own: record, vertices, triangles, grid block, sector pointer.
  EXPECT_LT(reinterpret_cast<uint8_t*>(m) - before.cursor, 16);
  EXPECT_EQ(MEM_GetPool()->last, reinterpret_cast<uint8_t*>(m->sectors));
  EXPECT_EQ(m->vertexCount, 4);
  EXPECT_EQ(m->triangleCount, 2);
  EXPECT_EQ(m->nx * m->ny * m->nz, 1);
  EXPECT_EQ(m->sectorCounts[0], 2);
  EXPECT_EQ(m->sectors[0][0], 0);
  EXPECT_EQ(m->sectors[0][1], 1);
  EXPECT_EQ(m->extent.y, 50.0f);
  EXPECT_EQ(m->triangles[1].edge[1].x, 0.70710677f);

  COL_SetWorldMesh(m);
  struct Case {
    VEC3 p;
    int32_t triangle;  // -1: nothing below
    float drop;
  };
  // Triangle 0 is the half with x + z >= 0.
  const Case cases[] = {
      {{0, 10, 0}, 0, 10},        // on the shared diagonal: the first listed triangle
      {{10, 3, -20}, 1, 3},
      {{-20, 100, 10}, 1, 100},   // above the bounds still finds the ground
      {{25, 1, 25}, 0, 1},        // the far corner, on two edges
      {{-25, 0, -25}, 1, 0},      // on the square itself, at the near corner
      {{25.01f, 1, 0}, -1, 0},    // just outside in x
      {{0, 1, -25.01f}, -1, 0},
      {{0, -0.5f, 0}, -1, 0},     // below the square, inside the bounds
      {{0, -26, 0}, -1, 0},       // below the bounds
  };
  for (const Case& c : cases) {
    float drop = -7;
    EXPECT_EQ(COL_GetGroundHeight(&c.p, &drop), c.triangle) << c.p.x << " " << c.p.y << " " << c.p.z;
    // The down-ray's column is not clamped: on the far boundary it lies outside the grid.
    if (c.triangle >= 0 && c.p.x < 25) {
      EXPECT_EQ(drop, c.drop);
      float down = 1000;
      VEC3 n{};
      uint16_t surface[2] = {9, 9};
      ASSERT_EQ(COL_RayDownVsMesh(&down, &n, surface, &c.p, m), 1);
      EXPECT_EQ(down, c.drop);
      EXPECT_EQ(n.y, 1.0f);
      EXPECT_EQ(surface[0], 0);
      EXPECT_EQ(surface[1], 0);
    } else if (c.triangle < 0) {
      EXPECT_EQ(drop, -7);
    }
  }
}

// Every failure gives the pool back to where it was before the load. Each case runs in a pool of
// exactly the given size (16-aligned), in which the named allocation is the first that fails: an
// allocation fits when 16 + its size is below the bytes left.
TEST_F(CollisionData, AllocationFailuresAreReportedAndTakeNothing) {
  InitSurfaces(SceneSurfaces());
  std::vector<uint8_t> file = WriteMesh(MixedMesh(), 1.0f);
  void* data = InPool(file);
  const uint32_t S = Get32(file, 20);
  char sectors[128];
  std::snprintf(sectors, sizeof sectors, "Unable to allocate %u bytes for collision %u grid sector triangle pointers.",
                4 * S, S);
  struct Case {
    uint32_t room;
    bool fallback;  // the fallback mesh, else the loaded file
    std::string report;
  };
  // The fallback's blocks: 108, 48 (after a gap of 4), 152, 6 (gap 8) and 4 (gap 10) bytes.
  const Case cases[] = {
      {124, true, "Unable to allocate 108 bytes for collision mesh."},
      {172, true, "Unable to allocate 48 bytes for 4 collision vertices."},
      {328, true, "Unable to allocate 152 bytes for 2 collision triangles."},
      {334, true, "Unable to allocate 6 bytes for collision grid data."},
      {346, true, "Unable to allocate 4 bytes for collision 1 grid sector triangle pointers."},
      {124, false, "Unable to allocate 108 bytes for collision mesh."},
      {124 + 4 * S, false, sectors},
  };
  for (const Case& c : cases) {
    MEM_AttachBlock(plat::Ptr(kPool + 0x400000u), c.room);  // the table and the file stay where they are
    const MemMark before = MEM_GetMark();
    ErrCapture reports;
    EXPECT_EQ(c.fallback ? COL_CreateDefaultMesh() : COL_LoadMesh(data, uint32_t(file.size())), nullptr);
    EXPECT_EQ(reports.Text(0), c.report);
    EXPECT_EQ(reports.size(), 1u);
    EXPECT_TRUE(SameMark(MEM_GetMark(), before)) << c.report;
  }
  // And the surface type fallback itself.
  MEM_AttachBlock(plat::Ptr(kPool + 0x400000u), 32);
  ErrCapture reports;
  EXPECT_EQ(COL_Init(nullptr, 0), 0);
  EXPECT_EQ(reports.Text(1), "Unable to allocate 16 bytes for 1 collision surface type definition.");
}

// Freeing a mesh gives back all of its blocks, not only the last one.
TEST_F(CollisionData, FreeMeshRollsThePoolBackToBeforeTheMesh) {
  InitSurfaces(SceneSurfaces());
  std::vector<uint8_t> file = WriteMesh(MixedMesh(), 1.0f);
  void* data = InPool(file);
  for (int fallback = 0; fallback < 2; fallback++) {
    const MemMark before = MEM_GetMark();
    ColMesh* m = fallback ? COL_CreateDefaultMesh() : COL_LoadMesh(data, uint32_t(file.size()));
    ASSERT_NE(m, nullptr);
    COL_SetWorldMesh(m);
    COL_FreeMesh(m);
    EXPECT_TRUE(SameMark(MEM_GetMark(), before));
    EXPECT_EQ(COL_GetWorldMesh(), nullptr);
    // The block before the mesh is the most recent one again and can be given back.
    MEM_FreeLast(before.last);
    EXPECT_EQ(MEM_GetPool()->cursor, before.last);
    data = InPool(file);
  }
  // A mesh with something allocated after it keeps its memory: giving it back would free that.
  ColMesh* m = COL_LoadMesh(data, uint32_t(file.size()));
  ASSERT_NE(m, nullptr);
  uint32_t* later = static_cast<uint32_t*>(MEM_Alloc(4, 0, "test", __LINE__));
  *later = 0x12345678u;
  const MemMark after = MEM_GetMark();
  COL_FreeMesh(m);
  EXPECT_TRUE(SameMark(MEM_GetMark(), after));
  EXPECT_EQ(*later, 0x12345678u);
}

// A mesh of an archive that outlives the run (outside the run's pool) is fixed up in a copy:
// the next run, with another table, fixes the same file up again from its surface ids.
TEST_F(CollisionData, SharedFileKeepsItsSurfaceIdsAcrossRuns) {
  const std::vector<uint8_t> file = WriteMesh(MixedMesh(), 1.0f);
  std::vector<uint8_t> archive = file;  // a block outside the run's pool
  uint8_t* shared = archive.data();
  const uint32_t V = Get32(file, 8), T = Get32(file, 12);
  colw::Surface only;
  only.name = kRamp.name;
  only.flags = 0x40;
  std::vector<uint8_t> rampOnly;
  std::string error;
  ASSERT_TRUE(colw::WriteStd({only}, &rampOnly, &error));
  const std::vector<uint8_t> tables[2] = {SceneSurfaces(), rampOnly};
  for (const std::vector<uint8_t>& table : tables) {
    SetUp();  // a new run: new pool, no table
    InitSurfaces(table);
    ColMesh* m = COL_LoadMesh(shared, uint32_t(file.size()));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(static_cast<void*>(m->vertices), shared + 88);
    EXPECT_NE(static_cast<void*>(m->triangles), shared + 88 + 12 * V);
    EXPECT_EQ(m->grid, shared + 88 + 12 * V + 76 * T);
    EXPECT_EQ(std::memcmp(shared, file.data(), file.size()), 0);
    const int ramp = TypeIndex(Id(kRamp));
    const uint16_t rampFlags = &table == &tables[0] ? kRamp.flags : 0x40;
    int ramps = 0;
    for (int32_t i = 0; i < m->triangleCount; i++) {
      if (m->triangles[i].flags == rampFlags && m->triangles[i].type == ramp) ramps++;
    }
    EXPECT_EQ(ramps, 8);  // the ramp's two quads, back, bottom and two sides
  }
}

// Broken files: each is refused with a report and the loader's fallback, and nothing outside the
// file is read (the files lie in heap blocks of their exact size).
TEST_F(CollisionData, BrokenMeshFilesAreRefused) {
  InitSurfaces(SceneSurfaces());
  const std::vector<uint8_t> good = WriteMesh(MixedMesh(), 1.0f);
  const uint32_t V = Get32(good, 8), T = Get32(good, 12), S = Get32(good, 20);
  const size_t tris = 88 + 12 * V, grid = tris + 76 * T;
  uint64_t listed = 0;
  for (uint32_t i = 0; i < S; i++) listed += reinterpret_cast<const uint16_t*>(good.data() + grid)[i];
  const uint16_t firstCount = reinterpret_cast<const uint16_t*>(good.data() + grid)[0];
  const uint64_t lists = grid + 2ull * S;
  auto truncated = [](size_t have, uint64_t need, const char* what) {
    char t[160];
    std::snprintf(t, sizeof t, "Collision data file is truncated: it has %zu bytes, its %s need %llu.", have, what,
                  static_cast<unsigned long long>(need));
    return std::string(t);
  };
  struct Case {
    const char* name;
    std::function<void(std::vector<uint8_t>*)> edit;
    std::string report;
  };
  const Case cases[] = {
      {"tag", [](auto* b) { (*b)[3] = '!'; },
       "Collision data file has incorrect tag.  The file is probably not a valid COL file."},
      {"version", [](auto* b) { Set32(b, 4, 7); },
       "Game expects collision data file version 8, but file is actually version 7."},
      {"no triangles", [](auto* b) { Set32(b, 12, 0); }, "Collision data file contains no mesh data."},
      {"header cut", [](auto* b) { b->resize(60); }, "Collision data file is truncated: it has 60 bytes, its header needs 88."},
      {"vertices past the end", [](auto* b) { Set32(b, 8, 0x10000000u); },
       truncated(good.size(), 88 + 12ull * 0x10000000u + 76ull * T + 2ull * S, "counts")},
      {"triangles past the end", [](auto* b) { Set32(b, 12, 0xFFFFFFFFu); },
       truncated(good.size(), 88 + 12ull * V + 76ull * 0xFFFFFFFFu + 2ull * S, "counts")},
      {"sectors past the end", [](auto* b) { Set32(b, 20, 0x80000000u); },
       truncated(good.size(), grid + 2ull * 0x80000000u, "counts")},
      {"sector lists past the end", [&](auto* b) { Set16(b, grid, 0xFFFF); },
       truncated(good.size(), lists + 2 * (listed - firstCount + 0xFFFF), "grid lists")},
      {"file cut in the lists", [](auto* b) { b->resize(b->size() - 8); },
       truncated(good.size() - 8, lists + 2 * listed, "grid lists")},
      {"vertex index", [&](auto* b) { Set16(b, tris + 76 * 3 + 2, uint16_t(V)); },
       "Collision triangle 3 uses vertex " + std::to_string(V) + ", but the file has only " + std::to_string(V) +
           " vertices."},
      {"grid names a triangle past the count", [&](auto* b) { Set16(b, grid + 2 * S, uint16_t(T)); }, ""},
      {"cells do not make the sectors", [](auto* b) { Set32(b, 24, Get32(*b, 24) + 1); }, ""},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> file = good;
    c.edit(&file);
    std::vector<uint8_t> exact(file);  // a block of exactly the file's size
    ErrCapture reports;
    const MemMark before = MEM_GetMark();
    EXPECT_EQ(COL_LoadMesh(exact.data(), uint32_t(exact.size())), nullptr) << c.name;
    ASSERT_EQ(reports.size(), 1u) << c.name;
    EXPECT_EQ(reports.Severity(0), ERR_WARNING);
    const std::string text = reports.Text(0);
    if (c.report.empty()) {  // worded below
      EXPECT_NE(text.find("Collision grid"), std::string::npos) << c.name << ": " << text;
    } else {
      EXPECT_EQ(text, c.report) << c.name;
    }
    EXPECT_TRUE(SameMark(MEM_GetMark(), before)) << c.name;
    EXPECT_EQ(std::memcmp(exact.data(), file.data(), file.size()), 0) << c.name;
  }
  // The exact wording of the grid faults.
  std::vector<uint8_t> file = good;
  Set16(&file, grid + 2 * S, uint16_t(T));
  ErrCapture reports;
  EXPECT_EQ(COL_LoadMesh(file.data(), uint32_t(file.size())), nullptr);
  int first = 0;  // the first sector with a list
  while (reinterpret_cast<const uint16_t*>(good.data() + grid)[first] == 0) first++;
  EXPECT_EQ(reports.Text(0), "Collision grid sector " + std::to_string(first) + " lists triangle " + std::to_string(T) +
                                 ", but the file has only " + std::to_string(T) + " triangles.");
  file = good;
  Set32(&file, 24, Get32(good, 24) + 1);
  reports.clear();
  EXPECT_EQ(COL_LoadMesh(file.data(), uint32_t(file.size())), nullptr);
  EXPECT_EQ(reports.Text(0), "Collision grid has " + std::to_string(S) + " sectors, but its cell counts are " +
                                 std::to_string(Get32(good, 24) + 1) + " x " + std::to_string(Get32(good, 28)) +
                                 " x " + std::to_string(Get32(good, 32)) + ".");
}

TEST_F(CollisionData, BrokenSurfaceFilesLeaveOneZeroedDefinition) {
  const std::vector<uint8_t> good = SceneSurfaces();
  const uint32_t id1 = Get32(good, 12 + 16), id0 = Get32(good, 12);
  char unsorted[128];
  std::snprintf(unsorted, sizeof unsorted,
                "Surface type definitions are not sorted by surface id: definition 1 (0x%08X) follows 0x%08X.", id0,
                id1);
  struct Case {
    const char* name;
    std::function<void(std::vector<uint8_t>*)> edit;
    std::string report;
  };
  const Case cases[] = {
      {"tag", [](auto* b) { (*b)[0] = 's'; },
       "Surface type definitions file has incorrect tag.  The file is probably not a valid surface type definitions "
       "file."},
      {"version", [](auto* b) { Set32(b, 4, 2); },
       "Game expects surface type definitions file version 3, but file is actually version 2."},
      {"empty", [](auto* b) { Set32(b, 8, 0); }, "Surface type definitions file contains no definitions."},
      {"header cut", [](auto* b) { b->resize(8); },
       "Surface type definitions file is truncated: it has 8 bytes, its header needs 12."},
      {"count past the end", [](auto* b) { Set32(b, 8, 100); },
       "Surface type definitions file is truncated: it has 92 bytes, its 100 definitions need 1612."},
      {"unsorted", [](auto* b) { std::swap_ranges(b->begin() + 12, b->begin() + 28, b->begin() + 28); }, unsorted},
  };
  for (const Case& c : cases) {
    SetUp();
    std::vector<uint8_t> file = good;
    c.edit(&file);
    std::vector<uint8_t> exact(file);
    ErrCapture reports;
    EXPECT_EQ(COL_Init(exact.data(), uint32_t(exact.size())), 1) << c.name;
    EXPECT_EQ(reports.Text(0), c.report) << c.name;
    EXPECT_EQ(reports.size(), 1u) << c.name;
    int32_t count = 0;
    const SurfaceTypeDef* defs = COL_GetSurfaceTypes(&count);
    ASSERT_EQ(count, 1) << c.name;
    const SurfaceTypeDef zero{};
    EXPECT_EQ(std::memcmp(defs, &zero, sizeof zero), 0) << c.name;
  }
  // With that one definition every triangle gets no flags and index 0.
  std::vector<uint8_t> mesh = WriteMesh(MixedMesh(), 1.0f);
  ColMesh* m = Load(mesh);
  ASSERT_NE(m, nullptr);
  for (int32_t i = 0; i < m->triangleCount; i++) {
    EXPECT_EQ(m->triangles[i].flags, 0);
    EXPECT_EQ(m->triangles[i].type, 0);
  }
  // A refused file leaves a table already in place as it was.
  SetUp();
  InitSurfaces(good);
  std::vector<uint8_t> bad = good;
  Set32(&bad, 4, 4);
  ErrCapture reports;
  EXPECT_EQ(LoadSurfaceTypeDefs(bad.data(), uint32_t(bad.size())), 0);
  int32_t count = 0;
  COL_GetSurfaceTypes(&count);
  EXPECT_EQ(count, 5);
}

// The writer's outputs as the level archive carries them: the surface types as data asset 65,
// the world mesh as the first world collision asset.
TEST_F(CollisionData, ArchiveCarriesTheFilesTheLevelLooksUp) {
  std::vector<uint8_t> col = WriteMesh(MixedMesh(), 1.0f);
  std::vector<wadw::Asset> assets = {colw::WorldCollisionAsset("level.col", col), colw::SurfaceAsset(SceneSurfaces())};
  wadw::Image image;
  std::string error;
  ASSERT_TRUE(wadw::BuildImage(assets, &image, &error)) << error;
  std::vector<uint8_t> bytes(WAD_HEADER_SIZE, 0);
  Set32(&bytes, 0, WAD_MAGIC);
  for (uint32_t k = 0; k < wadw::kTypeLists; k++) Set32(&bytes, 4 + 4 * k, image.typeHeads[k]);
  Set32(&bytes, 56, WAD_VERSION);
  Set32(&bytes, 60, uint32_t(image.data.size()));
  bytes.insert(bytes.end(), image.data.begin(), image.data.end());
  WadImage* wad = static_cast<WadImage*>(InPool(bytes));
  char why[128];
  ASSERT_EQ(WAD_FixupImage(wad, why, sizeof why), 1) << why;

  WadAsset* types = WAD_FindAsset(65, WAD_TYPE_DATA, wad);
  ASSERT_NE(types, nullptr);
  ASSERT_EQ(COL_Init(WAD_AssetData(types), types->dataSize), 1);
  WadAsset* world = WAD_FindByIndex(WAD_TYPE_WORLD_COLLISION, wad);
  ASSERT_NE(world, nullptr);
  ColMesh* m = COL_LoadMesh(WAD_AssetData(world), world->dataSize);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(static_cast<void*>(m->triangles), WAD_AssetData(world) + 88 + 12 * m->vertexCount);
  EXPECT_EQ(m->triangles[0].flags, kGround.flags);

  // wadtool's manifest names the surface types' signature in its fourth column.
  const std::string dir = testing::TempDir();
  ASSERT_TRUE(wadw::WriteFile(dir + "/level.col", col));
  ASSERT_TRUE(wadw::WriteFile(dir + "/types.std", SceneSurfaces()));
  std::ofstream(dir + "/manifest.txt") << "2 level.col level.col\n11 types.std types.std 65\n";
  std::vector<wadw::Asset> read;
  ASSERT_TRUE(wadw::ReadAssetSource(dir + "/manifest.txt", &read, &error)) << error;
  ASSERT_EQ(read.size(), 2u);
  EXPECT_EQ(read[1].signature, 65u);
  EXPECT_EQ(read[1].type, 11u);
  EXPECT_EQ(read[0].signature, 0u);  // the name's own
}

// The description text builds the same file as the same shapes built in code.
TEST_F(CollisionData, DescriptionTextBuildsTheSameFileAsCode) {
  const char* text =
      "# a crate on the ground, a ramp and some stairs\n"
      "surface Ground flags=0x1\n"
      "surface Ramp flags=4 sound=0x1234 param=-3\n"
      "cell 2 4 2\n"
      "use Ground\n"
      "v 0 5 0\nv 1 5 0\nv 0 5 1\n"
      "f 0 2 1\n"
      "box -8 -1 -8 8 0 8\n"
      "use Ramp\n"
      "ramp 0 0 0 2 1 4\n"
      "stairs -6 0 -6 3 2 0.5 1\n";
  colw::Description d;
  std::string error;
  ASSERT_TRUE(colw::ParseDescription(text, &d, &error)) << error;
  colw::Mesh m;
  m.AddVertex({0, 5, 0});
  m.AddVertex({1, 5, 0});
  m.AddVertex({0, 5, 1});
  m.AddTriangle(0, 2, 1, Id(kGround));
  m.AddBox({-8, -1, -8}, {8, 0, 8}, Id(kGround));
  m.AddRamp({0, 0, 0}, {2, 1, 4}, Id(kRamp));
  m.AddStairs({-6, 0, -6}, 3, 2, 0.5f, 1, Id(kRamp));
  colw::GridOptions grid;
  grid.cell = {2, 4, 2};
  std::vector<uint8_t> fromText, fromCode;
  ASSERT_TRUE(colw::WriteCol(d.mesh, d.grid, &fromText, &error)) << error;
  ASSERT_TRUE(colw::WriteCol(m, grid, &fromCode, &error)) << error;
  EXPECT_EQ(fromText, fromCode);
  ASSERT_EQ(d.surfaces.size(), 2u);
  EXPECT_EQ(d.surfaces[1].sound, 0x1234u);
  EXPECT_EQ(d.surfaces[1].soundParam, -3);

  const struct {
    const char* text;
    const char* error;
  } bad[] = {
      {"use Mud\n", "line 1: surface \"Mud\" is not declared"},
      {"v 0 0 0\nf 0 1 2\n", "line 2: vertex 1 is not defined yet"},
      {"box 1 0 0 0 1 1\n", "line 1: the first corner must be below the second"},
      {"cell 0\n", "line 1: cell sizes must be positive"},
      {"surface A\nsurface A\n", "line 2: surface \"A\" is declared twice"},
      {"sphere 1\n", "line 1: unknown keyword \"sphere\""},
  };
  for (const auto& c : bad) {
    EXPECT_FALSE(colw::ParseDescription(c.text, &d, &error)) << c.text;
    EXPECT_EQ(error, c.error);
  }
  EXPECT_FALSE(colw::WriteStd({}, &fromText, &error));
  colw::Surface s1, s2;
  s1.name = "A";
  s2.name = "a";  // the same case-insensitive id
  EXPECT_FALSE(colw::WriteStd({s1, s2}, &fromText, &error));
}

}  // namespace
