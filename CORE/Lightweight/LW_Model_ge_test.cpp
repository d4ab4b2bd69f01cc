// test-labels: lightweight
// Lightweight draw lists run on the graphics-engine stand-in: the state words of each list and the
// restore after it, one material bind per bucket, and a model drawn as 20 instances against 20
// rigid draws of its row with the same matrices.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "CORE/Lightweight/LW_Model.h"
#include "ENGINE/model.h"
#include "ENGINE/model_draw.h"
#include "ENGINE/model_ge_test_support.h"

namespace {

using namespace modelge;

class LightweightGe : public SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    for (int i = 0; i < 2; ++i) WhiteMaterial(&materials[i], 8 << i);  // two sort buckets
    ASSERT_NE(materials[0].layers[0].textureSlot[0], materials[1].layers[0].textureSlot[0]);
    LW_LevelReset();
    LW_ReserveInstances(32);
    LW_AllocInstanceBlocks();
    BuildTie();
  }
  void TearDown() override {
    LW_LevelReset();
    EXPECT_TRUE(getest::Reports().empty()) << getest::Reports()[0];
  }
  // A tie of one submesh: a box face in both windings.
  void BuildTie() { face.Build(scene, 0.4f, 0.3f, 0.0f, 1.0f / 32767.0f, materials, 2); }
  static int Count(const std::vector<uint32_t>& w, uint32_t word) { return int(std::count(w.begin(), w.end(), word)); }

  GDE_Material materials[2]{};
  FaceTie face;
  GDE_Model& tie = face.model;
  GDE_TieSubmesh& submesh = face.submesh;
};

TEST_F(LightweightGe, ListStateBindsAndRestore) {
  uint32_t* block = LW_TakeFrontBlock();
  const MATRIX3 r{{{1, 0, 0, 0, 1, 0, 0, 0, 1}}};
  const VEC3 at{0, 0, 10};
  LW_BuildInstanceBlock(block, nullptr, &r, &at, 0xFFFFFFFFu);
  GDE_TieSubmesh subs[3] = {submesh, submesh, submesh};
  subs[1].material = 1;
  for (int list = 0; list < 2; ++list) {
    LW_BeginFrame();
    Fresh();
    // Two entries of material 0's bucket around one of material 1's.
    LW_QueueSubmeshes(list, subs, 3, block, 1, 0, materials, 0);
    LW_QueueSubmeshes(list, subs, 1, block, 1, 0, materials, 0);
    LW_DrawList(list);
    const std::vector<uint32_t> w = RunList();
    const uint32_t call = 0x0A000000u | (plat::Addr(block) & 0x00FFFFFFu);
    EXPECT_EQ(Count(w, call), 4) << "each entry calls its block";
    const auto last = std::find(w.rbegin(), w.rend(), 0x0A000000u | (plat::Addr(submesh.commandsInUse) & 0xFFFFFFu));
    ASSERT_NE(last, w.rend());
    const std::vector<uint32_t> head(w.begin(), last.base()), tail(last.base(), w.end());
    // Each bind sets the material's depth test: counted behind the list's vertex type.
    const auto vtype = std::find(head.begin(), head.end(), 0x1200013Au);
    ASSERT_NE(vtype, head.end());
    EXPECT_EQ(std::count_if(vtype, head.end(), [](uint32_t x) { return x >> 24 == 0xDEu; }), 2)
        << "one bind per bucket, list " << list;
    if (list == 1) {
      EXPECT_GE(Count(head, 0x21000001u), 1) << "blending on";
      EXPECT_GE(Count(head, 0x22000000u), 1) << "alpha test off";
      EXPECT_GE(Count(head, 0xE7000001u), 1) << "depth writes off";
    } else {
      EXPECT_GE(Count(head, 0x21000000u), 1);
      EXPECT_GE(Count(head, 0x22000001u), 1);
      EXPECT_GE(Count(head, 0xE7000000u), 1);
    }
    EXPECT_EQ(Count(head, 0x1200013Au), 1) << "the vertex type";
    for (uint32_t restore : {0x21000000u, 0x1E000001u, 0x17000000u, 0xE7000000u, 0xC0000000u, 0xDE000006u})
      EXPECT_EQ(Count(tail, restore), 1) << std::hex << restore << " list " << std::dec << list;
  }
  // Keys in ascending order: the bucket-1 entry comes last.
  const LW_DrawEntry* e = LW_ListEntries(1);
  EXPECT_LT(e[0].key, e[1].key);
}

TEST_F(LightweightGe, TwentyInstancesCoverWhatTwentyRigidDrawsCover) {
  LW_Model model;
  LW_ModelCreate(&model, &tie, 0xFFFFFFFFu);
  ASSERT_EQ(model.lods[0].submeshCount, 1);
  MATRIX4 objects[20];
  for (int i = 0; i < 20; ++i) {
    const float a = 0.3f * float(i), b = 0.2f * float(i % 7);
    MATRIX4& m = objects[i];
    m = Identity();
    m.m[0] = std::cos(a);
    m.m[1] = std::sin(a) * std::sin(b);
    m.m[2] = -std::sin(a) * std::cos(b);
    m.m[5] = std::cos(b);
    m.m[6] = std::sin(b);
    m.m[8] = std::sin(a);
    m.m[9] = -std::cos(a) * std::sin(b);
    m.m[10] = std::cos(a) * std::cos(b);
    m.m[12] = -3.2f + 1.6f * float(i % 5);
    m.m[13] = -1.5f + 1.0f * float(i / 5);
    m.m[14] = 9.0f + 0.5f * float(i % 3);
  }
  // Rigid draws of the row, with the depth test the instanced draw turns on.
  sceGuEnable(GU_DEPTH_TEST);
  sceGuDepthFunc(GU_GEQUAL);
  for (const MATRIX4& m : objects) MODEL_DrawRigid(&m, &tie, 0, 0xFFFFFFFFu, true);
  RunList();
  const std::vector<uint8_t> rigid = Coverage();

  Fresh();
  sceGuDepthFunc(GU_GEQUAL);
  uint32_t* first = nullptr;
  for (const MATRIX4& m : objects) {
    uint32_t* block = LW_TakeFrontBlock();
    ASSERT_NE(block, nullptr);
    if (!first) first = block;
    MATRIX3 r;
    for (int row = 0; row < 3; ++row) {
      r.m[row * 3 + 0] = m.m[row * 4 + 0] * model.scale[0];
      r.m[row * 3 + 1] = m.m[row * 4 + 1] * model.scale[0];
      r.m[row * 3 + 2] = m.m[row * 4 + 2] * model.scale[0];
    }
    const VEC3 at{m.m[12], m.m[13], m.m[14]};
    LW_BuildInstanceBlock(block, &model, &r, &at, 0xFFFFFFFFu);
  }
  LW_QueueModel(0, first, 20, &model, 0, 0);
  ASSERT_EQ(LW_ListCount(0), 1u);
  LW_DrawOpaque();
  RunList();
  const std::vector<uint8_t> instanced = Coverage();
  const int covered = int(std::count(rigid.begin(), rigid.end(), 1));
  EXPECT_GT(covered, 20 * 100) << "twenty visible quads";
  int differing = 0;
  for (size_t i = 0; i < rigid.size(); ++i) differing += rigid[i] != instanced[i];
  EXPECT_EQ(differing, 0);
}

}  // namespace
