// test-labels: draw
// The draw queue's emission drawn by the graphics engine: the eight blend modes over a known
// background match their formulas.
#include <algorithm>
#include <cstdlib>

#include <gtest/gtest.h>

#include "ENGINE/draw.h"
#include "SHARED/mempool.h"
#include "platform/ge/ge_test_scene.h"
#include "platform/memmap/memmap.h"

namespace {

constexpr uint32_t kBackground = 0xFF306090u;  // 0xAABBGGRR
constexpr uint32_t kSource = 0x80C04020u;      // alpha 128

int Channel(uint32_t c, int i) { return int(c >> (8 * i) & 0xFF); }

// The expected colour channel of each mode: s source, d destination, a source alpha (0..1).
int Expected(uint32_t mode, int s, int d, float a) {
  auto clamp = [](float v) { return int(std::min(255.0f, std::max(0.0f, v))); };
  switch (mode) {
    case 0: return s;
    case 1: return clamp(float(s) * a + float(d));
    case 2: return clamp(float(s + d));
    case 3: return clamp(float(s) * a + float(d) * (1 - a));
    case 4: return clamp(float(s) + float(d) * (1 - a));
    case 5: return clamp(float(d) - float(s) * a);
    case 6: return clamp(float(d) * float(s) / 255.0f);
    default: return clamp(float(d) * (1 - float(s) / 255.0f));
  }
}

TEST(DrawGe, TheEightBlendModesMatchTheirFormulas) {
  getest::Scene scene;
  scene.Begin(kBackground, 0);
  MEM_AttachBlock(plat::Ptr(0x09000000u), 0x400000);
  DRAW_Shutdown();
  DRAW_ResetReservations();
  DRAW_Reserve(64, 0x10000, 0x10000);
  DRAW_AllocBuffers();
  DRAW_BeginFrame();
  for (uint32_t mode = 0; mode < 8; ++mode) {
    auto* v = static_cast<DRAW_Vertex2*>(DRAW_ReserveVertices(2, 2));
    ASSERT_NE(v, nullptr);
    const int16_t x = int16_t(20 * mode);
    v[0] = {kSource, x, 0, 0, 0};
    v[1] = {kSource, int16_t(x + 10), 10, 0, 0};
    // Layer 1, texturing off, blend mode, format 2 sprites; no tests.
    ASSERT_EQ(DRAW_PushItem(v, 2, 1u << 27 | uint32_t(DRAW_TEXTURE_NONE) << 16 | mode << 6 | 2u << 2, 0, 0, nullptr), 1);
  }
  DRAW_SortItems();
  DRAW_FlipVertexBuffers();
  DRAW_DrawLayers(1, 1);
  scene.Run();
  const float a = float(Channel(kSource, 3)) / 255.0f;
  for (uint32_t mode = 0; mode < 8; ++mode) {
    const uint32_t got = getest::Scene::Pixel(int(20 * mode) + 5, 5);
    for (int c = 0; c < 3; ++c)
      EXPECT_NEAR(Channel(got, c), Expected(mode, Channel(kSource, c), Channel(kBackground, c), a), 2)
          << "mode " << mode << " channel " << c;
  }
  EXPECT_EQ(getest::Scene::Pixel(15, 5), kBackground) << "between the sprites";
  EXPECT_TRUE(getest::Reports().empty());
  DRAW_Shutdown();
}

}  // namespace
