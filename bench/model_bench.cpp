// Model drawing of a demo-sized level from four fixed views: the world mesh (64 tiles under a
// quadtree, culled and clipped against the guard band), a sky sheet, 40 ties queued into the bucket
// lists and drawn from them, 12 shrubs, and 8 translucent panes through the depth-sorted queue. "frame_pct"
// is the building of one view's lists as a share of the 33.3 ms frame on one core (goal: under 2);
// "ge_frame_pct" is the engine's time for drawing those lists, per view, beside it.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstring>

#include "ENGINE/model.h"
#include "ENGINE/model_draw.h"
#include "ENGINE/sort.h"
#include "ENGINE/tie.h"
#include "ENGINE/view.h"
#include "SHARED/WAD/loadCharacter.h"
#include "SHARED/WAD/loadGde.h"
#include "platform/ge/ge.h"
#include "platform/gu/gu.h"
#include "platform/gum/gum.h"
#include "platform/memmap/memmap.h"

namespace {

// Builds one Scene of hand-made models, puts them into model slots, and in each iteration records
// four views into a single display list at kList before sending it, with recording and drawing
// timed apart. The geometry comes from Take, which hands out memory from kData upwards and gives
// none back, so data that outlives an iteration is made once and kept in statics. DrawView reaches
// the scene and its slots through g_scene, g_worldSlot and g_skySlot, which have to be set before
// BuildLists first runs.
constexpr uint32_t kList = 0x09000000u, kListSize = 0x200000u;
constexpr uint32_t kData = 0x09300000u;
constexpr int kTiles = 8, kDiv = 4, kTies = 40, kPanes = 8, kShrubs = 12;
constexpr float kFrameMs = 1000.0f / 30.0f;

uint32_t g_next = kData;
template <typename T>
T* Take(uint32_t count) {
  // Rounds up to the next multiple of 16, so 0x09300004 becomes 0x09300010 and an address already
  // aligned stays as it is.
  g_next = (g_next + 15) & ~15u;
  T* p = static_cast<T*>(plat::Ptr(g_next));
  // Callers count on the zeroes: PutVertex leaves bytes 6, 8 and 9 of a vertex unwritten, and the
  // shrub instances are filled in only partly.
  std::memset(static_cast<void*>(p), 0, sizeof(T) * count);
  g_next += uint32_t(sizeof(T) * count);
  return p;
}

// Writes one 16-byte vertex: texture coordinates at 0, colour at 4, the normal's y at 7 and the
// position at 10. The position is stored in units of step and cut towards zero, so |x / step| must
// stay within 32767; with the world's step of 64 / 32767 that means 64 units either way.
void PutVertex(uint8_t* v, float x, float y, float z, float step) {
  const int16_t p[3] = {int16_t(x / step), int16_t(y / step), int16_t(z / step)};
  const uint16_t uv[3] = {uint16_t(x * 2048), uint16_t(z * 2048), 0xFFFF};
  std::memcpy(v, uv, 6);
  v[7] = 127;
  std::memcpy(v + 10, p, 6);
}

// A strip list over (n + 1) x 2 vertices per row of a grid: BASE, VADDR, one strip per row, RET.
uint32_t* StripList(const uint8_t* vertices, uint32_t rows, uint32_t perRow) {
  uint32_t* l = Take<uint32_t>(rows + 3);
  const uint32_t a = uint32_t(reinterpret_cast<uintptr_t>(vertices));
  // BASE carries the address bits from 24 up, moved down to bit 16, and VADDR the low 24 bits. For
  // vertices at 0x09300000 the two words are 0x10090000 and 0x01300000.
  l[0] = 0x10000000u | ((a >> 8) & 0x001F0000u);
  l[1] = 0x01000000u | (a & 0x00FFFFFFu);
  // One PRIM word per strip, with the vertex count in the low 16 bits. The engine's vertex address
  // runs on after each strip, so the rows must lie one after another in memory without gaps.
  for (uint32_t r = 0; r < rows; ++r) l[2 + r] = 0x04040000u | perRow;
  l[2 + rows] = 0x0B000000u;
  return l;
}

// The models, meshes, groups and sections point at other members of the same object, so a Scene
// must not be copied or moved once it is built.
struct Scene {
  GDE_Model world{}, sky{}, tie{};
  GDE_StaticMesh worldMesh{}, skyMesh{};
  GDE_StaticGroup worldGroup{}, skyGroup{};
  GDE_StaticSection worldSection{}, skySection{};
  GDE_StaticItem items[kTiles * kTiles]{}, skyItem{};
  GDE_QuadNode nodes[5]{};
  GDE_Material material{};
  GDE_TieData tieData{};
  GDE_TieSubmesh submesh{};
  GDE_DrawRecord panes[kPanes]{};
  GDE_Model shrub{};
  GDE_ShrubData shrubData{};
  ShrubType shrubType{};
  ShrubInstance* shrubs = nullptr;
  SceneryLevel scenery{};
  VEC4 centroids[2];
  MATRIX4 tieMatrices[kTies];
  MATRIX4 worldMatrix{};

  Scene() {
    material.layerCount = 1;
    material.layers[0].textureCount = 1;
    material.layers[0].textureSlot[0] = 2044;  // texturing off: the bench registers no pictures
    const float step = 64.0f / 32767.0f, tile = 16.0f;
    // Tiles: kDiv rows of strips each.
    for (int t = 0; t < kTiles * kTiles; ++t) {
      // The corner of tile t: t = 0 starts at (-64, -64) and t = 63 at (48, 48), so the 8 x 8
      // tiles cover -64 to 64 on both axes.
      const float ox = (t % kTiles - kTiles / 2) * tile, oz = (t / kTiles - kTiles / 2) * tile;
      // Rows don't share vertices: 4 rows of 5 x 2 vertices at 16 bytes make 640 bytes per tile.
      // The loops below alternate between a row's two edges, which is the order a strip needs.
      uint8_t* v = Take<uint8_t>(16 * kDiv * (kDiv + 1) * 2);
      uint8_t* w = v;
      for (int r = 0; r < kDiv; ++r)
        for (int c = 0; c <= kDiv; ++c)
          for (int k = 0; k < 2; ++k, w += 16)
            PutVertex(w, ox + c * tile / kDiv, 0, oz + (r + k) * tile / kDiv, step);
      GDE_StaticItem& it = items[t];
      // Picks the quadrant's node, with x adding 1 and z adding 2: tile 0 gets node 1, tile 5 node
      // 2 and tile 63 node 4. The node boxes below take their halves from the same two bits, so
      // both must change together.
      it.node = uint16_t(1 + (t % kTiles >= kTiles / 2) + 2 * (t / kTiles >= kTiles / 2));
      it.commandSize = 16;
      it.dataSize = 16;
      it.commandsInUse = StripList(v, kDiv, (kDiv + 1) * 2);
      // The radius of 12 covers the tile's half diagonal of about 11.3; a smaller one could cull a
      // tile whose corner is still in view.
      it.sphere = VEC4{ox + tile / 2, 0, oz + tile / 2, tile * 0.75f};
    }
    for (int q = 0; q < 4; ++q) {
      GDE_QuadNode& n = nodes[1 + q];
      n.min[0] = (q & 1) ? 0 : -64;
      n.max[0] = (q & 1) ? 64 : 0;
      n.min[2] = (q & 2) ? 0 : -64;
      n.max[2] = (q & 2) ? 64 : 0;
      n.max[1] = 1;
      nodes[0].children[q] = &n;
    }
    nodes[0].min[0] = nodes[0].min[2] = -64;
    nodes[0].max[0] = nodes[0].max[2] = 64;
    nodes[0].max[1] = 1;
    worldSection.itemCount = kTiles * kTiles;
    worldSection.items = items;
    worldGroup.sectionCount = 1;
    worldGroup.sections = &worldSection;
    worldMesh.version = 4;
    worldMesh.scale = step * 100.0f;
    worldMesh.groupCount = 1;
    worldMesh.groups = &worldGroup;
    worldMesh.root = nodes;
    Model(&world, &worldMesh, MODEL_TAG_STATIC_MESH);
    // Sky: one tile-sized sheet far above.
    skyItem = items[0];
    skySection.itemCount = 1;
    skySection.items = &skyItem;
    skyGroup.sectionCount = 1;
    skyGroup.sections = &skySection;
    // Copied after worldMesh is complete, so version, scale and group count carry over. The tree
    // is then dropped, as the sky has a single item and the quadtree describes the world's tiles.
    skyMesh = worldMesh;
    skyMesh.groups = &skyGroup;
    skyMesh.root = nullptr;
    Model(&sky, &skyMesh, MODEL_TAG_STATIC_MESH);
    // Tie: one strip box-ish submesh of 24 vertices.
    uint8_t* tv = Take<uint8_t>(16 * 24);
    // The bits of i give x and y, and each group of four steps z by 0.2: vertex 0 is (0, 0, 0) and
    // vertex 23 is (1, 1, 1).
    for (int i = 0; i < 24; ++i) PutVertex(tv + 16 * i, float(i & 1), float((i >> 1) & 1), float(i >> 2) * 0.2f, 2.0f / 32767.0f);
    submesh.commandsInUse = StripList(tv, 1, 24);
    tieData.version = 5;
    tieData.rowCount = 1;
    tieData.rows[0].scale = 2.0f / 32767.0f * 100.0f;
    tieData.rows[0].submeshCount = 1;
    tieData.rows[0].submeshes = &submesh;
    Model(&tie, &tieData, MODEL_TAG_TIE_MESH);
    for (int i = 0; i < kTies; ++i) {
      MATRIX4& m = tieMatrices[i];
      m = MATRIX4{};
      m.m[0] = m.m[5] = m.m[10] = m.m[15] = 1.0f;
      // Multiplying and wrapping scatters the ties the same way on every run: tie 3 lands at x =
      // 111 % 100 - 50 = -39 and z = 159 % 100 - 50 = 9.
      m.m[12] = float((i * 37) % 100 - 50);
      m.m[14] = float((i * 53) % 100 - 50);
    }
    // Panes: two triangles of 24-byte vertices each.
    uint8_t* pv = Take<uint8_t>(72 * 2);
    for (int k = 0; k < 6; ++k) {
      const float p[3] = {float(k & 1) * 200.0f, float((k >> 1) & 1) * 200.0f, 0};
      std::memcpy(pv + 24 * k + 12, p, 12);
    }
    // Reads the vertices, so it has to follow the loop that writes them. The panes all share this
    // one triangle pair and its centroids, and differ by the matrix they are queued with.
    SORT_TriangleCentroids(centroids, pv, 2);
    for (int i = 0; i < kPanes; ++i) {
      panes[i].centre = VEC4{1, 1, 0, 1};
      panes[i].triangleCount = 2;
      panes[i].material = &material;
      panes[i].centroids = centroids;
      panes[i].triangles = pv;
    }
    // The 0.01 offsets the factor of 100 in worldMesh.scale, which skyMesh shares; change one and
    // the other must follow.
    worldMatrix.m[0] = worldMatrix.m[5] = worldMatrix.m[10] = 0.01f;
    worldMatrix.m[15] = 1.0f;
    // Shrubs: the tie's strip as a shrub model, placed round the level without baked lights.
    shrubData.version = 2;
    // In GU terms 16-bit texture coordinates, 4444 colour, 8-bit normal and 16-bit position, which
    // is the layout PutVertex writes.
    shrubData.vertexType = 0x13A;
    shrubData.modelScale = 2.0f / 32767.0f * 32768.0f * 100.0f;
    shrubData.textureScale = 1.0f;
    // Needs the tie's strip, so the tie has to be built first.
    shrubData.commandsInUse = submesh.commandsInUse;
    Model(&shrub, &shrubData, 0x10000003u);  // the shrub type tag
    shrubs = Take<ShrubInstance>(kShrubs);
    for (int i = 0; i < kShrubs; ++i) {
      ShrubInstance& b = shrubs[i];
      b.matrix.m[0] = b.matrix.m[5] = b.matrix.m[10] = b.matrix.m[15] = 1.0f;
      b.matrix.m[12] = float((i * 41) % 90 - 45);
      b.matrix.m[14] = float((i * 29) % 90 - 45);
      b.type = &shrubType;
      b.colour = 0xFF808080u;
      b.drawDistance = 60;
      b.flags = SHRUB_FLAG_VISIBLE;
    }
    shrubType.instances = shrubs;
    shrubType.instanceCount = kShrubs;
    scenery.shrubTypes = &shrubType;
    scenery.shrubTypeCount = 1;
    scenery.shrubs = shrubs;
    scenery.shrubCount = kShrubs;
  }
  // Fills in the header common to the models. The data pointer is stored untyped, so tag must
  // match the struct behind it.
  void Model(GDE_Model* m, void* data, uint32_t tag) {
    m->version = 0x10011;
    m->meshType = tag;
    m->materialCount = 1;
    m->materials = &material;
    m->typeData = data;
  }
};

Scene* g_scene;
int32_t g_worldSlot, g_skySlot;

// The camera sits 2 units up and turns about the vertical axis in quarter turns. The 0.3 radians
// keep the views off the grid's axes, so view 0 faces roughly (0.30, 0, 0.96).
void SetView(int v) {
  // Four views round the middle of the level, at head height, looking outwards and down a little.
  const float yaw = 1.5707964f * float(v) + 0.3f;
  MATRIX4 cam{};
  const float fx = std::sin(yaw), fz = std::cos(yaw);
  cam.m[0] = fz;
  cam.m[2] = -fx;
  cam.m[5] = 1.0f;
  cam.m[8] = fx;
  cam.m[10] = fz;
  cam.m[12] = 0;
  cam.m[13] = 2.0f;
  cam.m[14] = 0;
  cam.m[15] = 1.0f;
  VIEW_SetCamera(&cam);
  VIEW_SetPerspective(VIEW_HorizontalFov(VIEW_BOOT_FOV), VIEW_BOOT_FOV, 0.5f, 500.0f);
  VIEW_LoadMatrices();
  VIEW_BuildFrustum(nullptr, nullptr, nullptr, nullptr);
  FRUSTUM_SetCurrent(nullptr);
}

// Needs an open display list, since the calls record into it. The ties are queued and drawn before
// the shrubs, and the world is drawn a second time with its second-last argument at 0 before the
// panes.
void DrawView(int v) {
  Scene& s = *g_scene;
  SetView(v);
  sceGumUpdateMatrix();
  MODEL_DrawSky(&s.worldMatrix, g_skySlot, 0xFFFFFFFFu);
  MODEL_DrawWorld(&s.worldMatrix, g_worldSlot, 0xFFFFFFFFu, 1, 0, 1, -1);
  for (int i = 0; i < kTies; ++i)
    MODEL_QueueRigid(&s.tieMatrices[i], &s.tie, 0, 0xFFFFFFFFu, 0xFFFFFFFFu, 0, 1, 0, nullptr, 0, 0, 0, nullptr, 0);
  SORT_DrawBuckets(0, 3);
  const VEC3 eye{0, 2, 0};
  SHRUB_DrawAll(&eye, 0xFFFFFFFFu, nullptr, 0);
  MODEL_DrawWorld(&s.worldMatrix, g_worldSlot, 0xFFFFFFFFu, 1, 0, 0, -1);
  // Borrows the first tie matrices, so kPanes must not exceed kTies.
  for (int i = 0; i < kPanes; ++i) SORT_QueueTranslucent(&s.tieMatrices[i], &s.panes[i], 0, 0);
  SORT_ClearBuckets();
  SORT_DrawTranslucentQueue(VIEW_GetViewMatrix());
}

void BuildLists() {
  // GU_SEND records the list without running it, which keeps the engine's work out of the build
  // time; sceGuSendList starts it later.
  sceGuStart(GU_SEND, plat::Ptr(kList), int(kListSize));
  sceGuDrawBuffer(GU_PSM_8888, 0, 512);
  sceGuDepthBuffer(0x110000, 512);
  // Centres the 480 x 272 screen in the 4096-wide drawing space, so it starts at (1808, 1912) and
  // triangles may overhang it far on each side before they need clipping.
  sceGuOffset(2048 - 240, 2048 - 136);
  sceGuViewport(2048, 2048, 480, 272);
  // Depth runs backwards, with 65535 near and 0 far, which is why the depth buffer is cleared to
  // 0.
  sceGuDepthRange(65535, 0);
  sceGuScissor(0, 0, 480, 272);
  sceGuEnable(GU_SCISSOR_TEST);
  sceGuClearColor(0);
  sceGuClearDepth(0);
  sceGuClear(GU_COLOR_BUFFER_BIT | GU_DEPTH_BUFFER_BIT | GU_FAST_CLEAR);
  static uint32_t* texels = nullptr;
  // Made on the first call and kept, because Take can't give memory back and the engine reads the
  // texels after this function has returned. The colour follows the parity of column plus row:
  // texels 1 and 8 are alike, as are 0 and 9.
  if (!texels) {
    texels = Take<uint32_t>(64);
    for (int i = 0; i < 64; ++i) texels[i] = ((i ^ (i >> 3)) & 1) ? 0xFF40A040u : 0xFF308030u;
  }
  sceGuTexMode(GU_PSM_8888, 0, 0, 0);
  sceGuTexImage(0, 8, 8, 8, texels);
  sceGumForceUpdate();
  for (int v = 0; v < 4; ++v) DrawView(v);
  sceGuFinish();
}

void BM_ModelDrawing(benchmark::State& state) {
  ge::Reset();
  sceGuInit();
  // The benchmark library may call this function several times while it settles the iteration
  // count. The static is built on the first call, while the slots are assigned anew after each
  // MODEL_Reset.
  static Scene scene;
  g_scene = &scene;
  MODEL_Reset();
  g_worldSlot = MODEL_NextSlot();
  MODEL_SetSlot(g_worldSlot, &scene.world);
  g_skySlot = MODEL_NextSlot();
  MODEL_SetSlot(g_skySlot, &scene.sky);
  scene.shrubType.modelId = MODEL_NextSlot();
  MODEL_SetSlot(scene.shrubType.modelId, &scene.shrub);
  TIE_SetLevel(&scene.scenery);
  SORT_ResetBuckets();
  double buildMs = 0, geMs = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    BuildLists();
    auto t1 = std::chrono::steady_clock::now();
    sceGuSendList(GU_TAIL, plat::Ptr(kList));
    // Waits until the engine is done, so that t2 covers the whole drawing and the next iteration
    // can overwrite the list.
    sceGuSync(0, 0);
    auto t2 = std::chrono::steady_clock::now();
    buildMs += std::chrono::duration<double, std::milli>(t1 - t0).count();
    geMs += std::chrono::duration<double, std::milli>(t2 - t1).count();
  }
  // Each iteration draws four views: 100 iterations with 266.7 ms of building give 0.667 ms per
  // view, or 2 percent.
  const double n = double(state.iterations()) * 4.0;  // per view
  state.counters["frame_pct"] = buildMs / n / kFrameMs * 100.0;
  state.counters["ge_frame_pct"] = geMs / n / kFrameMs * 100.0;
}
BENCHMARK(BM_ModelDrawing)->Unit(benchmark::kMillisecond);

}  // namespace
