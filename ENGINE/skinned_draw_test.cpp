// test-labels: anim faults
#include "ENGINE/skinned_draw.h"

#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "CORE/game_main.h"
#include "ENGINE/anim_skeleton.h"
#include "ENGINE/anim_test_world.h"
#include "ENGINE/material.h"
#include "ENGINE/texture.h"
#include "platform/ge/ge.h"
#include "platform/gu/gu.h"
#include "platform/gum/gum.h"

namespace {

using Words = std::vector<uint32_t>;

constexpr int kListBytes = 16384;

uint32_t Low24(const void* p) { return uint32_t(reinterpret_cast<uintptr_t>(p)) & 0xFFFFFF; }
uint32_t Base(const void* p) { return 0x10000000u | ((uint32_t(reinterpret_cast<uintptr_t>(p)) >> 24) << 16); }

// Calls of material state blocks among the words.
int MaterialBlockCalls(const Words& w) { return MATERIAL_CountBlockCalls(w.data(), w.data() + w.size()); }

class SkinDraw : public animtest::World {
 protected:
  void SetUp() override {
    World::SetUp();
    LoadCharacter();
    list_ = static_cast<uint32_t*>(MEM_AllocAligned(64, kListBytes + 64, 0, "test", 1));
    ANIM_BeginFrame();
    ANIM_SetSkeleton(model_->skeletons[0]);
    ANIM_BuildJointMatrices();
    blocks_ = ANIM_CurrentBoneBlocks;
    ASSERT_NE(blocks_, nullptr);
    GAME_MirrorThisFrame = 0;
  }
  void TearDown() override {
    GAME_MirrorThisFrame = 0;
    World::TearDown();
  }

  // The words one draw writes into a fresh call list of the given size.
  Words Draw(const GDE_SkinModel* model, int32_t lod, uint16_t hidden = 0, const uint32_t* blocks = nullptr,
             int bytes = kListBytes) {
    sceGuStart(GU_CALL, list_, bytes);
    TEX_ResetBinding();
    sceGumUpdateMatrix();  // nothing of the matrices left to send inside the draw
    auto* from = static_cast<uint32_t*>(sceGuGetCursor());
    MODEL_DrawSkinned(model, blocks ? blocks : blocks_, lod, hidden, true, 0, 0.5f, 0.25f);
    auto* to = static_cast<uint32_t*>(sceGuGetCursor());
    return Words(from, to);
  }

  // A list for the graphics engine (left in list_) with the model drawn once into a frame.
  void ListOfOneDraw() {
    sceGuStart(GU_SEND, list_, kListBytes);
    sceGuDrawBuffer(GU_PSM_8888, 0, 512);
    sceGuDepthBuffer(0x110000, 512);
    sceGuOffset(2048 - 240, 2048 - 136);
    sceGuViewport(2048, 2048, 480, 272);
    sceGumForceUpdate();
    MODEL_DrawSkinned(model_, blocks_, 0, 0, true, 0, 0.0f, 0.0f);
    sceGuFinish();
  }

  // The words the example's hardware lists resolve to, pass by pass.
  Words Expected(int lod, bool mirror, uint16_t hidden) {
    Words texOffset;
    sceGuStart(GU_CALL, list_, 64);
    sceGuTexOffset(0.5f, 0.25f);
    texOffset.assign(list_, static_cast<uint32_t*>(sceGuGetCursor()));
    const uint8_t* v = model_->mesh->drawVertices;
    const uint32_t face = mirror ? 0x9B000000u : 0x9B000001u;
    Words w;
    int32_t base = -1;  // a base is written when an address's top byte differs from the last one
    auto address = [&](const void* p, uint32_t command) {
      const int32_t top = int32_t(reinterpret_cast<uintptr_t>(p) >> 24);
      if (top != base) w.push_back(Base(p));
      base = top;
      w.push_back(command | Low24(p));
    };
    auto strip = [&](uint32_t joint, uint32_t vertexOffset, bool draw) {
      w.push_back(0x2A000000u);
      address(blocks_ + joint * ANIM_BONE_BLOCK_WORDS, 0x0A000000u);
      address(v + vertexOffset, 0x01000000u);
      if (draw) w.push_back(0x04040003u);
    };
    // What binding a pass of a material writes, from the same binding state as the draw.
    TEX_ResetBinding();
    auto bind = [&](uint32_t index, uint32_t pass) {
      static uint32_t scratch[256];
      sceGuStart(GU_CALL, scratch, sizeof scratch);
      MATERIAL_Bind(&model_->materials[index], pass, 0, 1);
      w.insert(w.end(), scratch, static_cast<uint32_t*>(sceGuGetCursor()));
    };
    int pass = 0;
    auto material = [&](bool withOffset) {
      if (withOffset) w.insert(w.end(), texOffset.begin(), texOffset.end());
      bind(withOffset ? 1 : 0, pass);
      base = -1;
      w.push_back(0x12000000u | animw::kHardwareVertexType);
      w.push_back(face);
    };
    for (; pass < 2; pass++) {
      const bool part3 = !(hidden & 0x8), part0 = !(hidden & 0x1);
      if (lod == 0) {
        material(false);
        strip(0, 0, pass == 0 && part0);
        material(true);
        strip(1, 3 * 28, part3);
        strip(2, 6 * 28, part3);
      } else {
        if (pass == 1) break;  // LOD 1 has one single-pass material
        material(false);
        strip(1, 9 * 28, part0);
      }
    }
    return w;
  }

  uint32_t* list_ = nullptr;
  const uint32_t* blocks_ = nullptr;
};

TEST_F(SkinDraw, HardwareListsResolveTheirMarkers) {
  struct Case {
    const char* what;
    int32_t lod;
    int32_t expectLod;  // -1: nothing drawn
    bool mirror;
    uint16_t hidden;
  };
  const Case cases[] = {
      {"LOD 0, both passes", 0, 0, false, 0},
      {"mirror mode inverts the front face", 0, 0, true, 0},
      {"part 3 hidden", 0, 0, false, 0x8},
      {"LOD 1", 1, 1, false, 0},
      {"LOD 2 falls back to LOD 1", 2, 1, false, 0},
      {"LOD 6 starts from LOD 5", 6, 1, false, 0},
      {"LOD 7 draws nothing", 7, -1, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GAME_MirrorThisFrame = c.mirror;
    calls_.calls.clear();
    Words got = Draw(model_, c.lod, c.hidden);
    Words want = c.expectLod < 0 ? Words{} : Expected(c.expectLod, c.mirror, c.hidden);
    EXPECT_EQ(got, want);
    EXPECT_EQ(MaterialBlockCalls(got), c.expectLod == 0 ? 3 : c.expectLod == 1 ? 1 : 0);  // material 0 has one pass
  }
}

std::vector<std::string>& GeReports() {
  static std::vector<std::string> r;
  return r;
}

TEST_F(SkinDraw, TheGraphicsEngineRunsTheResolvedList) {
  ge::Reset();
  ge::SetReportHook([](const char* line) { GeReports().push_back(line); });
  GeReports().clear();
  ListOfOneDraw();
  char* text = nullptr;
  size_t size = 0;
  FILE* trace = open_memstream(&text, &size);
  ge::SetTrace(trace);
  sceGuSendList(GU_TAIL, list_);
  sceGuSync(0, 0);
  ge::SetTrace(nullptr);
  std::fclose(trace);
  std::string t(text, size);
  std::free(text);
  ge::SetReportHook(nullptr);
  auto count = [&](const std::string& what) {
    int n = 0;
    for (size_t at = t.find(what); at != std::string::npos; at = t.find(what, at + 1)) n++;
    return n;
  };
  EXPECT_TRUE(GeReports().empty()) << GeReports()[0];
  // Three bones in two passes, three material passes, and the one texture they use.
  EXPECT_EQ(count("  CALL"), 10);
  EXPECT_EQ(count("  RET"), 10);
  EXPECT_EQ(count("  BONE "), 6 * 12);
  EXPECT_EQ(count("  PRIM"), 5);  // the single-pass material's strip is drawn once
}

// A vertex whose first weight lost its top bits (0x3F800000 became 0xFF800000 and the like: a
// NaN or an infinity) places its triangles nowhere: on both paths they are drawn as nothing and
// the rest of the model as before, without a fault.
TEST_F(SkinDraw, ADamagedVertexDrawsNothingOfItsTriangles) {
  ge::Reset();
  ge::SetReportHook([](const char* line) { GeReports().push_back(line); });
  GeReports().clear();
  const ge::RasterPath path = ge::GetRasterPath();
  uint8_t* weight = model_->mesh->drawVertices;
  const uint8_t keep[4] = {weight[0], weight[1], weight[2], weight[3]};
  for (const uint8_t top : {uint8_t(0xFF), uint8_t(0x7F)}) {
    for (bool fast : {false, true}) {
      ge::SetRasterPath(fast ? ge::RasterPath::Fast : ge::RasterPath::Reference);
      weight[3] = top;
      weight[2] = uint8_t(keep[2] | 0x80);
      ListOfOneDraw();
      sceGuSendList(GU_TAIL, list_);
      sceGuSync(0, 0);
      std::memcpy(weight, keep, 4);
    }
  }
  ge::SetRasterPath(path);
  ge::SetReportHook(nullptr);
  EXPECT_TRUE(GeReports().empty()) << GeReports()[0];
}

TEST_F(SkinDraw, NoBlocksOrNoRoomWritesNothingPastTheList) {
  EXPECT_TRUE(Draw(model_, 0, 0, nullptr, kListBytes).size() > 0);
  ANIM_CurrentBoneBlocks = nullptr;  // a full frame buffer: the moby is not drawn
  sceGuStart(GU_CALL, list_, kListBytes);
  auto* before = sceGuGetCursor();
  MODEL_DrawSkinned(model_, ANIM_CurrentBoneBlocks, 0, 0, true, 0, 0, 0);
  EXPECT_EQ(sceGuGetCursor(), before);

  for (int bytes : {16, 40, 64}) {
    list_[bytes / 4] = 0xDEADBEEFu;
    Words got = Draw(model_, 0, 0, nullptr, bytes);
    EXPECT_TRUE(sceGuListOverrun()) << bytes;
    EXPECT_LE(got.size() * 4, size_t(bytes)) << bytes;
    EXPECT_EQ(list_[bytes / 4], 0xDEADBEEFu) << bytes;
  }
}

TEST_F(SkinDraw, SoftwareVerticesFollowTheirJoint) {
  uint32_t size = 0;
  uint8_t* gde = animtest::SoftSkinInPool(&size);
  ASSERT_EQ(ConvertMeshOffsets(gde, size, "soft"), 1);
  auto* model = reinterpret_cast<GDE_SkinModel*>(gde);

  // The root moves one world unit along x (800 pose units): its strip moves by 0.99487305.
  ANIM_BeginFrame();
  ANIM_SetSkeleton(model->skeletons[0]);
  ANIM_Pose[0].translation.x += 800.0f;
  ANIM_BuildJointMatrices();
  calls_.calls.clear();
  Words w = Draw(model, 0, 0, ANIM_CurrentBoneBlocks);
  EXPECT_EQ(MaterialBlockCalls(w), 2);  // parts of materials 0, 1, 1
  size_t prims = 0, jump = w.size();
  for (size_t i = 0; i < w.size(); i++) {
    if (w[i] >> 24 == 0x04) {
      prims++;
      EXPECT_EQ(w[i], 0x04040003u);
    }
    if (w[i] >> 24 == 0x08 && jump == w.size()) jump = i;
  }
  EXPECT_EQ(prims, 3u);  // LOD 0's three parts; LOD 1's part is left out
  ASSERT_LT(jump, w.size());
  const auto* out = reinterpret_cast<const SKIN_DrawVertex*>(&w[jump + 1]);  // the first part's vertices
  EXPECT_EQ(out[1].u, 255);
  EXPECT_NEAR(out[0].position[0], -1.0f + 0.99487305f, 1e-4f);
  EXPECT_NEAR(out[0].position[1], 0.0f, 1e-5f);
  EXPECT_NEAR(out[0].normal[0], 0.99487305f, 1e-4f);  // normals take the translation too
  EXPECT_NEAR(out[0].normal[1], 1.0f, 1e-5f);
  bool typed = false;
  for (uint32_t word : w) typed |= word == (0x12000000u | SKIN_SW_VERTEX_TYPE);
  EXPECT_TRUE(typed);
}

TEST(SkinVertex, BothVectorsAsPoints) {
  MATRIX4 m = {{0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 5, 6, 7, 1}};
  VEC3 p{1, 2, 3}, n{0, 0, 1}, op, on;
  VEC4 ones{1, 1, 1, 1};
  MODEL_SkinVertex(&op, &on, &m, &p, &n, &ones);
  EXPECT_EQ(op.x, -2.0f + 5.0f);
  EXPECT_EQ(op.y, 1.0f + 6.0f);
  EXPECT_EQ(op.z, 3.0f + 7.0f);
  EXPECT_EQ(on.x, 5.0f);
  EXPECT_EQ(on.z, 8.0f);
}

}  // namespace
