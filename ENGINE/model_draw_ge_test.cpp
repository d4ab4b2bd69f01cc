// test-labels: model
// Model drawing run on the graphics-engine stand-in and checked pixel by pixel: a world item the
// software clipper cut against the guard band against the same item left to the engine, a flat
// spline patch, and a tie queued into the bucket lists and drawn from them.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "ENGINE/model.h"
#include "ENGINE/model_draw.h"
#include "ENGINE/model_ge_test_support.h"
#include "ENGINE/sort.h"
#include "ENGINE/texture.h"
#include "ENGINE/view.h"
#include "SHARED/WAD/loadCharacter.h"
#include "SHARED/WAD/loadGde.h"
#include "SHARED/mempool.h"
#include "platform/ge/ge_test_scene.h"
#include "tools/gimwriter/gimwriter.h"
#include "tools/levelwriter/gdewriter.h"

namespace {

using namespace modelge;

// Pixels covered in one picture whose 3 x 3 neighbourhood holds no covered pixel of the other.
int FarFromTheOther(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  int n = 0;
  for (int y = 0; y < 272; ++y)
    for (int x = 0; x < 480; ++x) {
      if (!a[y * 480 + x]) continue;
      bool near = false;
      for (int dy = -1; dy <= 1 && !near; ++dy)
        for (int dx = -1; dx <= 1 && !near; ++dx) {
          const int u = x + dx, v = y + dy;
          near = u >= 0 && u < 480 && v >= 0 && v < 272 && b[v * 480 + u];
        }
      n += !near;
    }
  return n;
}

// Where a world point lands on the screen.
VEC3 ScreenOf(const VEC3& p) {
  const float* m = VIEW_GetViewProjection()->m;
  float c[4];
  for (int j = 0; j < 4; ++j) c[j] = p.x * m[j] + p.y * m[4 + j] + p.z * m[8 + j] + m[12 + j];
  return VEC3{240.0f + 240.0f * c[0] / c[3], 136.0f - 136.0f * c[1] / c[3], c[3]};
}

bool CoveredNear(const std::vector<uint8_t>& cov, float fx, float fy) {
  const int x = int(std::floor(fx)), y = int(std::floor(fy));
  for (int dy = -1; dy <= 1; ++dy)
    for (int dx = -1; dx <= 1; ++dx) {
      const int u = x + dx, v = y + dy;
      if (u >= 0 && u < 480 && v >= 0 && v < 272 && cov[v * 480 + u]) return true;
    }
  return false;
}

class ModelGe : public SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    WhiteMaterial(&material, 8);
    MODEL_Reset();
    SORT_ResetBuckets();
  }
  void TearDown() override {
    MODEL_Reset();
    SORT_ResetBuckets();
    EXPECT_TRUE(getest::Reports().empty()) << getest::Reports()[0];
  }
  GDE_Material material{};
};

TEST_F(ModelGe, AClippedWorldItemCoversItsUnclippedReference) {
  // A floor far wider than the guard band, ahead of the camera and below it.
  static GDE_Model world{};
  static GDE_StaticMesh mesh{};
  static GDE_StaticGroup group{};
  static GDE_StaticSection section{};
  static GDE_StaticItem item{};
  static GDE_QuadNode root{};
  const float step = 800.0f / 32767.0f, y = -2.0f;
  // Once in each winding, whatever the culling.
  uint8_t* v = scene.Alloc<uint8_t>(16 * 8);
  const float corners[4][2] = {{-800, 1}, {800, 1}, {-800, 300}, {800, 300}};
  const int mirrored[4] = {0, 2, 1, 3};
  for (int i = 0; i < 4; ++i) {
    PutVertex(v + 16 * i, corners[i][0], y, corners[i][1], step);
    PutVertex(v + 16 * (4 + i), corners[mirrored[i]][0], y, corners[mirrored[i]][1], step);
  }
  item = GDE_StaticItem{};
  item.commandSize = 20;
  item.dataSize = 128;
  item.commandsInUse = StripList(scene, v, {4, 4});
  item.sphere = VEC4{0, y, 150, 820};
  root = GDE_QuadNode{};
  root.min[0] = -800, root.min[1] = y, root.min[2] = 1;
  root.max[0] = 800, root.max[1] = y, root.max[2] = 300;
  section = GDE_StaticSection{1, 1, &item, 0, 0, nullptr};
  group = GDE_StaticGroup{0, 1, &section};
  mesh = GDE_StaticMesh{4, step, {0, 0}, 1, &group, &root};
  world = GDE_Model{};
  world.version = 0x10011;
  world.meshType = MODEL_TAG_STATIC_MESH;
  world.materialCount = 1;
  world.materials = &material;
  world.typeData = &mesh;
  const int32_t slot = MODEL_NextSlot();
  MODEL_SetSlot(slot, &world);
  const MATRIX4 m = Identity();

  std::vector<uint8_t> pictures[2];
  for (int clip : {1, 0}) {
    Fresh();
    MODEL_DrawWorld(&m, slot, 0xFFFFFFFFu, uint8_t(clip), 0, 1, -1);
    const std::vector<uint32_t> words = RunList();
    EXPECT_EQ(std::count(words.begin(), words.end(), 0x120001FFu) > 0, clip == 1) << "the clipper's float vertices";
    EXPECT_EQ(root.cls, uint32_t(FRUSTUM_PAST_GUARD));
    pictures[clip] = Coverage();
  }
  const int covered = int(std::count(pictures[0].begin(), pictures[0].end(), 1));
  EXPECT_GT(covered, 480 * 60) << "the floor fills the lower part of the screen";
  EXPECT_EQ(FarFromTheOther(pictures[1], pictures[0]), 0);
  EXPECT_EQ(FarFromTheOther(pictures[0], pictures[1]), 0);
}

TEST_F(ModelGe, AFlatPatchDrawsFlatWithTheEdgeTypesOfItsFlags) {
  // 4 x 4 control points one unit apart in a plane facing the camera, 10 units ahead, written by the
  // patch-mesh writer and placed in memory with its offsets made addresses.
  lvlw::GdePatch written;
  for (int j = 0; j < 4; ++j)
    for (int i = 0; i < 4; ++i)
      written.points.push_back(lvlw::GdePatchPoint{uint8_t(i * 64), uint8_t(j * 64), int16_t((i - 1.5f) * 100),
                                                   int16_t((j - 1.5f) * 100), 0});
  std::vector<uint8_t> bytes;
  std::string error;
  ASSERT_TRUE(lvlw::WritePatchMesh({written}, &bytes, &error)) << error;
  uint8_t* file = scene.Alloc<uint8_t>(bytes.size());
  std::memcpy(file, bytes.data(), bytes.size());
  uint32_t first;
  std::memcpy(&first, file + 4, 4);
  ASSERT_EQ(first % 4, 0u);
  auto* node = reinterpret_cast<MODEL_PatchNode*>(file + first);
  ASSERT_EQ(node->next, nullptr) << "one patch: no next node";
  ASSERT_EQ(node->uCount, 4u);
  const MODEL_PatchMesh mesh{1, node};
  GDE_Model world{};  // the patch's material is the world's
  world.materialCount = 1;
  world.materials = &material;
  MATRIX4 m = Identity();
  m.m[0] = m.m[5] = m.m[10] = 0.01f;  // control points in hundredths
  m.m[14] = 10.0f;
  const VEC3 lo = ScreenOf(VEC3{-1.5f, -1.5f, 10}), hi = ScreenOf(VEC3{1.5f, 1.5f, 10});
  const float x0 = std::min(lo.x, hi.x), x1 = std::max(lo.x, hi.x), y0 = std::min(lo.y, hi.y), y1 = std::max(lo.y, hi.y);
  int coveredAt[4] = {};
  for (uint32_t flags = 0; flags < 4; ++flags) {
    Fresh();
    sceGuEnable(GU_DEPTH_TEST);
    sceGuDepthFunc(GU_GEQUAL);
    sceGuDepthMask(0);
    node->flags = flags;
    MODEL_DrawPatches(&m, &mesh, &world);
    const std::vector<uint32_t> words = RunList();
    EXPECT_NE(std::find(words.begin(), words.end(), 0x36000404u), words.end()) << "4 x 4 subdivision";
    const uint32_t spline = 0x06000000u | 4u | (4u << 8) | ((flags & 1 ? 0u : 3u) << 16) | ((flags & 2 ? 0u : 3u) << 18);
    EXPECT_NE(std::find(words.begin(), words.end(), spline), words.end()) << std::hex << spline;
    const std::vector<uint8_t> cov = Coverage();
    uint16_t dmin = 0xFFFF, dmax = 0;
    int n = 0;
    for (int y = 0; y < 272; ++y)
      for (int x = 0; x < 480; ++x) {
        if (!cov[y * 480 + x]) continue;
        ++n;
        EXPECT_TRUE(x >= x0 - 1 && x <= x1 + 1 && y >= y0 - 1 && y <= y1 + 1) << x << "," << y;
        dmin = std::min(dmin, getest::Scene::Depth(x, y));
        dmax = std::max(dmax, getest::Scene::Depth(x, y));
      }
    ASSERT_GT(n, 0) << flags;
    EXPECT_LE(dmax - dmin, 2) << "flat: one depth over the whole patch";
    coveredAt[flags] = n;
    const bool openU = !(flags & 1), openV = !(flags & 2);  // edge type 3 reaches the end points
    const float cx = 0.5f * (x0 + x1), cy = 0.5f * (y0 + y1);
    EXPECT_TRUE(CoveredNear(cov, cx, cy)) << flags;
    EXPECT_EQ(CoveredNear(cov, x0 + 2, cy), openU) << flags;
    EXPECT_EQ(CoveredNear(cov, x1 - 2, cy), openU) << flags;
    EXPECT_EQ(CoveredNear(cov, cx, y0 + 2), openV) << flags;
    EXPECT_EQ(CoveredNear(cov, cx, y1 - 2), openV) << flags;
  }
  // Open in both directions covers the whole grid; closed in both about its middle third.
  EXPECT_GT(coveredAt[0], 6 * coveredAt[3]);
  EXPECT_LT(coveredAt[0], 12 * coveredAt[3]);
}

TEST_F(ModelGe, ABucketDrawnTieCoversItsCornersPixels) {
  // A tie of one submesh: the front face of a box, once in each winding.
  static FaceTie face;
  const float hx = 1.0f, hy = 0.75f, z = -0.5f;
  const float quad[4][2] = {{-hx, -hy}, {hx, -hy}, {-hx, hy}, {hx, hy}};
  face.Build(scene, hx, hy, z, 2.0f / 32767.0f, &material, 1);
  GDE_Model& tie = face.model;
  // Placed 8 units ahead, turned a little about y, raised and to one side.
  MATRIX4 object = Identity();
  const float a = 0.4f;
  object.m[0] = std::cos(a);
  object.m[2] = -std::sin(a);
  object.m[8] = std::sin(a);
  object.m[10] = std::cos(a);
  object.m[12] = 1.5f;
  object.m[13] = 0.5f;
  object.m[14] = 8.0f;
  MODEL_QueueRigid(&object, &tie, 0, 0xFFFFFFFFu, 0xFFFFFFFFu, 0, 1, 0, nullptr, 0, 0, 0, nullptr, 0);
  ASSERT_EQ(SORT_ItemCount(), 1u);
  SORT_DrawBuckets(0, 3);
  SORT_ClearBuckets();
  RunList();
  const std::vector<uint8_t> cov = Coverage();
  float cx = 0, cy = 0;
  for (const auto& q : quad) {
    const VEC3 p{q[0] * object.m[0] + z * object.m[8] + object.m[12], q[1] + object.m[13],
                 q[0] * object.m[2] + z * object.m[10] + object.m[14]};
    const VEC3 s = ScreenOf(p);
    EXPECT_TRUE(CoveredNear(cov, s.x, s.y)) << "corner at " << s.x << "," << s.y;
    cx += s.x / 4;
    cy += s.y / 4;
  }
  EXPECT_TRUE(CoveredNear(cov, cx, cy));
  const int covered = int(std::count(cov.begin(), cov.end(), 1));
  EXPECT_GT(covered, 100);
  EXPECT_LT(covered, 480 * 272 / 4) << "nothing beyond the tie";
}

}  // namespace
