// The fixture of the effect gallery tests: the demo level's floor (its collision loaded, its
// ground plane drawn in the ground's colour), the scene camera up and back from the origin, one
// frame of the particle pass (and of what else a test queues) drawn by the graphics engine
// stand-in, a 5 x 5 grid of cells in front of the camera, and the count of pixels that changed in a cell's screen box.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "EFFECTS/fx_test_support.h"
#include "ENGINE/demo_test_world.h"
#include "ENGINE/draw.h"
#include "ENGINE/view.h"
#include "platform/ge/ge_test_scene.h"

namespace fxtest {

struct GalleryCell {
  const char* what;
  VEC3 at;
};

class Gallery : public testing::Test {
 protected:
  static constexpr uint32_t kBackground = 0xFF604830u;
  static constexpr uint32_t kGround = 0xFF3C8C46u;

  void SetUp() override {
    std::string error;
    ASSERT_TRUE(demo_.Load(&error)) << error;
    ASSERT_TRUE(fxtest::PictureTestMemory());
    camera_ = fxtest::SceneCamera(2.5f, 4.0f);
  }
  void TearDown() override {
    PAR_Shutdown();
    DRAW_Shutdown();
  }

  // One frame: the ground plane, the particle pass, the full-resolution layers.
  void Render() {
    if (!begun_) {
      scene_.Begin(kBackground, 0);
      VIEW_LoadMatrices();
      VIEW_UploadMatrices();
      begun_ = true;
    } else {
      sceGuClear(GU_COLOR_BUFFER_BIT | GU_STENCIL_BUFFER_BIT | GU_DEPTH_BUFFER_BIT);
    }
    DRAW_BeginFrame();
    const VEC3 ground{0.0f, 0.0f, 8.0f}, up{0.0f, 1.0f, 0.0f};
    DRAW_OrientedQuad(&ground, &up, 1u << 27 | uint32_t(DRAW_TEXTURE_NONE) << 16, kGround, 12.0f, 12.0f, 1.0f, 0.0f);
    if (alsoDraw_) alsoDraw_();
    PAR_DrawAll(0, 29);
    DRAW_SortItems();
    DRAW_FlipVertexBuffers();
    DRAW_DrawLayers(0, 19);
    DRAW_DrawLayers(24, 29);
    scene_.Run();
  }
  // Pixels of the cell's screen box (10 pixels around its point) that differ between the frames.
  static int Changed(const VEC3& at, const std::vector<uint32_t>& before, const std::vector<uint32_t>& after) {
    DRAW_Projection p;
    if (!DRAW_ProjectPoint(DRAW_GetView(0), &at, &p)) return -1;
    int n = 0;
    for (int y = int(p.sy) - 10; y <= int(p.sy) + 10; ++y)
      for (int x = int(p.sx) - 10; x <= int(p.sx) + 10; ++x)
        if (x >= 0 && y >= 0 && x < 480 && y < 272 && before[size_t(y) * 480 + x] != after[size_t(y) * 480 + x]) ++n;
    return n;
  }
  // Cell i of a 5 x 5 grid in front of the camera.
  static VEC3 At(int i) { return {-4.0f + 2.0f * float(i % 5), 0.6f + 0.9f * float(i / 5), 6.0f}; }

  // The next cell of the grid, named for the failure message.
  VEC3 NewCell(const char* what) {
    cells_.push_back({what, At(int(cells_.size()))});
    return cells_.back().at;
  }

  demoworld::DemoWorld demo_;
  std::vector<GalleryCell> cells_;
  getest::Scene scene_;
  MATRIX4 camera_{};
  bool begun_ = false;
  // What queues its own draw items in the frame besides the particle pass (after the ground).
  std::function<void()> alsoDraw_;
};

}  // namespace fxtest
