// For the tests that draw models on the graphics-engine stand-in: the scene with a camera at the
// origin looking along +z, white pictures in the scene's memory, 16-byte model vertices and their
// strip lists, and the pixels a drawing covered.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ENGINE/texture.h"
#include "ENGINE/view.h"
#include "SHARED/WAD/loadCharacter.h"
#include "SHARED/WAD/loadGde.h"
#include "SHARED/mempool.h"
#include "platform/ge/ge_test_scene.h"
#include "tools/gimwriter/gimwriter.h"

namespace modelge {

constexpr uint32_t kClear = 0xFF00FF00u;

inline MATRIX4 Identity() {
  MATRIX4 m{};
  m.m[0] = m.m[5] = m.m[10] = m.m[15] = 1.0f;
  return m;
}

// A 16-byte model vertex: white opaque in either colour format, positions in steps of `step`.
inline void PutVertex(uint8_t* v, float x, float y, float z, float step) {
  const int16_t p[3] = {int16_t(std::lround(x / step)), int16_t(std::lround(y / step)), int16_t(std::lround(z / step))};
  const uint16_t colour = 0xFFFF;
  std::memset(v, 0, 16);
  std::memcpy(v + 4, &colour, 2);
  v[7] = 127;
  std::memcpy(v + 10, p, 6);
}

// BASE, VADDR, one strip primitive per count, RET.
inline uint32_t* StripList(getest::Scene& s, const uint8_t* vertices, std::initializer_list<uint32_t> strips) {
  uint32_t* l = s.Alloc<uint32_t>(strips.size() + 3);
  const uint32_t a = uint32_t(reinterpret_cast<uintptr_t>(vertices));
  l[0] = 0x10000000u | ((a >> 8) & 0x001F0000u);
  l[1] = 0x01000000u | (a & 0x00FFFFFFu);
  uint32_t i = 2;
  for (uint32_t n : strips) l[i++] = 0x04040000u | n;
  l[i] = 0x0B000000u;
  return l;
}

// The pieces of a tie of one submesh drawn with material 0: the face of a box at depth z, once in
// each winding.
struct FaceTie {
  GDE_Model model{};
  GDE_TieData data{};
  GDE_TieSubmesh submesh{};
  void Build(getest::Scene& s, float hx, float hy, float z, float step, GDE_Material* materials, uint32_t count) {
    uint8_t* v = s.Alloc<uint8_t>(16 * 8);
    const float quad[4][2] = {{-hx, -hy}, {hx, -hy}, {-hx, hy}, {hx, hy}};
    const int mirrored[4] = {0, 2, 1, 3};
    for (int i = 0; i < 4; ++i) {
      PutVertex(v + 16 * i, quad[i][0], quad[i][1], z, step);
      PutVertex(v + 16 * (4 + i), quad[mirrored[i]][0], quad[mirrored[i]][1], z, step);
    }
    submesh = GDE_TieSubmesh{};
    submesh.commandsInUse = StripList(s, v, {4, 4});
    data = GDE_TieData{};
    data.version = 5;
    data.rowCount = 1;
    data.rows[0].scale = step * 100.0f;
    data.rows[0].submeshCount = 1;
    data.rows[0].submeshes = &submesh;
    model = GDE_Model{};
    model.version = 0x10011;
    model.meshType = GDE_MESH_TIE;
    model.materialCount = count;
    model.materials = materials;
    model.typeData = &data;
  }
};

// Pixels that are not the clear colour.
inline std::vector<uint8_t> Coverage() {
  std::vector<uint8_t> c(480 * 272);
  for (int y = 0; y < 272; ++y)
    for (int x = 0; x < 480; ++x) c[y * 480 + x] = getest::Scene::Pixel(x, y) != kClear;
  return c;
}

// The camera at the origin looking along +z (screen right is world -x), 0.5 to 1000.
inline void SetView() {
  MATRIX4 cam = Identity();
  VIEW_SetCamera(&cam);
  VIEW_SetPerspective(VIEW_HorizontalFov(VIEW_BOOT_FOV), VIEW_BOOT_FOV, 0.5f, 1000.0f);
  VIEW_LoadMatrices();
  VIEW_BuildFrustum(nullptr, nullptr, nullptr, nullptr);
  FRUSTUM_SetCurrent(nullptr);
  sceGumUpdateMatrix();
}

class SceneTest : public testing::Test {
 protected:
  void SetUp() override {
    MEM_AttachBlock(plat::Ptr(0x09400000u), 0x00400000u);
    TEX_Reset();
    Fresh();
  }
  // Clear buffers, culling off, the camera's view.
  void Fresh() {
    const uint32_t cursor = scene.dataCursor;  // keep what the test has put in memory
    scene.Begin(kClear, 0);
    scene.dataCursor = std::max(cursor, scene.dataCursor);
    sceGuDisable(GU_CULL_FACE);
    sceGuAmbient(0xFFFFFFFFu);  // lit drawing without lights: white, opaque
    TEX_ResetBinding();
    sceGumForceUpdate();  // the engine was reset: every matrix again
    SetView();
  }
  // A white picture of size x size in the scene's memory, where the engine reads it, registered
  // as a material's only texture (also its sort bucket).
  void WhiteMaterial(GDE_Material* material, int size) {
    gimw::Desc white;
    white.width = white.height = size;
    std::vector<uint8_t> gim;
    std::string error;
    ASSERT_TRUE(gimw::Build(white, &gim, &error)) << error;
    auto* data = scene.Alloc<uint8_t>(gim.size());
    std::memcpy(data, gim.data(), gim.size());
    const int32_t slot = TEX_RegisterData(data, uint32_t(gim.size()), false, false, false);
    ASSERT_GE(slot, 0);
    material->layerCount = 1;
    material->layers[0].textureCount = 1;
    material->layers[0].textureSlot[0] = uint16_t(slot);
  }
  // Finishes the list, runs it, and gives the words it held.
  std::vector<uint32_t> RunList() {
    const auto* from = static_cast<const uint32_t*>(plat::Ptr(getest::kListAddr));
    const auto* to = static_cast<const uint32_t*>(sceGuGetCursor());
    std::vector<uint32_t> words(from, to);
    scene.Run();
    return words;
  }
  getest::Scene scene;
};

}  // namespace modelge
