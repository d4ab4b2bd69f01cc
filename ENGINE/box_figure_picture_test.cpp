// test-labels: anim model picture
// The demo level's box figures (the hero, the nurse, the chime creature) as the character writer
// makes them and the skinned draw shows them through the graphics engine, with back faces culled
// as in play: looked at from above, below and each side, the screen's centre, which lies over the
// figure, shows the face nearest the eye, never the background through a missing face nor the
// inside of a farther face past an inward-turned one.
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ENGINE/anim_skeleton.h"
#include "ENGINE/anim_test_world.h"
#include "ENGINE/material.h"
#include "ENGINE/moby_internal.h"
#include "ENGINE/skinned_draw.h"
#include "ENGINE/view.h"
#include "SHARED/WAD/loadCharacter.h"
#include "platform/ge/ge_test_scene.h"
#include "platform/gum/gum.h"

namespace {

constexpr uint32_t kBackground = 0xFF302010u;
constexpr uint32_t kFigure = 0xFF40C0FFu;

std::string DemoFile(const std::string& name) {
  const std::string here = __FILE__;
  std::ifstream in(here.substr(0, here.rfind("/ENGINE/")) + "/tools/levels/demo/" + name);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

VEC3 Cross(const VEC3& a, const VEC3& b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }

class BoxFigures : public animtest::World {
 protected:
  // The character file written by the character writer and loaded by the skin loader.
  GDE_SkinModel* Load(const std::string& file) {
    animw::Character c;
    animw::SkinFile skin;
    std::string error;
    EXPECT_TRUE(animw::ParseCharacter(DemoFile(file), &c, &error)) << file << ": " << error;
    EXPECT_TRUE(animw::WriteSkin(c, &skin, &error)) << file << ": " << error;
    auto* gde = static_cast<uint8_t*>(MEM_AllocAligned(64, uint32_t(skin.bytes.size()), 0, "test", __LINE__));
    std::memcpy(gde, skin.bytes.data(), skin.bytes.size());
    EXPECT_EQ(LOAD_CHARACTER_SkinGdeFile(file.c_str(), gde, uint32_t(skin.bytes.size()), 0, nullptr, true, 0, false), 1)
        << file;
    return reinterpret_cast<GDE_SkinModel*>(gde);
  }

  struct Seen {
    uint32_t colour;
    uint16_t depth;
  };
  // The figure in its bind pose at the origin, seen from `eye` looking along `forward`, with
  // back faces culled as the play frame sets it (cull mode 0) or nothing culled (mode 2): the
  // colour and depth at the screen's centre.
  Seen CentreSeenFrom(GDE_SkinModel* model, const VEC3& eye, const VEC3& forward, const VEC3& up, int32_t cullMode) {
    ANIM_BeginFrame();
    ANIM_SetSkeleton(model->skeletons[0]);
    ANIM_BuildJointMatrices();
    const uint32_t* blocks = ANIM_CurrentBoneBlocks;
    EXPECT_NE(blocks, nullptr);
    // The camera's frame as the follow camera builds it: side = up x forward.
    const VEC3 side = Cross(up, forward);
    MATRIX4 camera{{side.x, side.y, side.z, 0, up.x, up.y, up.z, 0, forward.x, forward.y, forward.z, 0, eye.x, eye.y,
                    eye.z, 1}};
    // The scene's start clears video memory, where the skinned draw keeps what it resolved.
    if (!begun_) {
      scene_.Begin(kBackground, 0);
      begun_ = true;
    } else {
      sceGuClearColor(kBackground);
      sceGuClear(GU_COLOR_BUFFER_BIT | GU_DEPTH_BUFFER_BIT);
    }
    sceGuDepthFunc(GU_GEQUAL);
    sceGuEnable(GU_DEPTH_TEST);
    sceGuDisable(GU_TEXTURE_2D);
    sceGuDisable(GU_LIGHTING);
    sceGuDisable(GU_BLEND);
    sceGuColor(kFigure);
    VIEW_SetCamera(&camera);
    VIEW_SetPerspective(VIEW_HorizontalFov(0.9f), 0.9f, 0.5f, 100.0f);
    VIEW_LoadMatrices();
    VIEW_UploadMatrices();
    // Scaled by the model's own scale, as the moby draw scales it (the hero is modelled small).
    const float s = MODEL_Scale(reinterpret_cast<const GDE_Model*>(model));
    const float scale[3] = {s, s, s};
    sceGumMatrixMode(GU_MODEL);
    sceGumScale(scale);
    MATERIAL_SetCullMode(cullMode);
    MODEL_DrawSkinned(model, blocks, 0, 0, false, 0, 0.0f, 0.0f);
    scene_.Run();
    ANIM_EndFrame();
    return {getest::Scene::Pixel(240, 136), getest::Scene::Depth(240, 136)};
  }

  getest::Scene scene_;
  bool begun_ = false;
};

TEST_F(BoxFigures, EveryFaceOfTheDemosFiguresFacesOutward) {
  struct Figure {
    const char* file;
    float middle;  // height of the view's centre line in the side views
  } figures[] = {{"gadwick.char", 1.15f}, {"nurse.char", 0.95f}, {"chimer.char", 0.75f}};
  struct View {
    const char* from;
    VEC3 eye, forward, up;
  };
  for (const Figure& f : figures) {
    GDE_SkinModel* model = Load(f.file);
    ASSERT_NE(model, nullptr);
    const float m = f.middle;
    const View views[] = {
        {"above", {0, 6, 0}, {0, -1, 0}, {0, 0, 1}},   {"below", {0, -3, 0}, {0, 1, 0}, {0, 0, 1}},
        {"the front", {0, m, 4}, {0, 0, -1}, {0, 1, 0}}, {"behind", {0, m, -4}, {0, 0, 1}, {0, 1, 0}},
        {"the right", {4, m, 0}, {-1, 0, 0}, {0, 1, 0}}, {"the left", {-4, m, 0}, {1, 0, 0}, {0, 1, 0}},
    };
    for (const View& v : views) {
      const Seen culled = CentreSeenFrom(model, v.eye, v.forward, v.up, 0);
      const Seen all = CentreSeenFrom(model, v.eye, v.forward, v.up, 2);
      EXPECT_NE(culled.colour, kBackground) << f.file << " seen from " << v.from << ": the background shows through";
      // With every face drawn the nearest one wins; culling must keep that one, not show the
      // inside of a face behind it.
      EXPECT_EQ(culled.depth, all.depth) << f.file << " seen from " << v.from << ": the face nearest the eye is culled";
    }
  }
  EXPECT_TRUE(getest::Reports().empty()) << getest::Reports()[0];
}

TEST(BoxStatement, SixOutwardFacesAndItsFaults) {
  animw::Character c;
  std::string error;
  ASSERT_TRUE(animw::ParseCharacter(animtest::ExampleCharacterText() + "\nlod 0\npart 2\nbox spine -1 0 -2 1 3 2 material 1\n",
                                    &c, &error))
      << error;
  ASSERT_GE(c.strips.size(), 6u);
  for (size_t i = c.strips.size() - 6; i < c.strips.size(); ++i) {
    const animw::Strip& s = c.strips[i];
    EXPECT_EQ(s.joint, 1);
    EXPECT_EQ(s.part, 2);
    EXPECT_EQ(s.material, 1);
    ASSERT_EQ(s.vertices.size(), 4u);
    // Every corner lies on the face its normal points out of.
    for (const animw::Vertex& v : s.vertices) {
      const float* n = v.normal;
      const float along = v.position[0] * n[0] + v.position[1] * n[1] + v.position[2] * n[2];
      const float face = n[0] != 0 ? 1.0f : n[1] > 0 ? 3.0f : n[1] < 0 ? 0.0f : 2.0f;
      EXPECT_FLOAT_EQ(along, face) << "strip " << i;
    }
  }
  for (const char* bad : {"box spine 1 0 0 0 1 1", "box spine 0 0 0 1 1", "box nobody 0 0 0 1 1 1",
                          "box spine 0 0 0 1 1 1 material", "box spine 0 0 0 1 1 x"}) {
    animw::Character refused;
    EXPECT_FALSE(animw::ParseCharacter(animtest::ExampleCharacterText() + "\n" + bad + "\n", &refused, &error)) << bad;
  }
}

}  // namespace
