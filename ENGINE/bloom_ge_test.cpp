// test-labels: screenfx
// The recorded bloom drawn by the graphics engine over a frame with one alpha-marked square.
#include <vector>

#include <gtest/gtest.h>

#include "ENGINE/UTIL/PSPVRAM.h"
#include "ENGINE/bloom.h"
#include "platform/ge/ge_test_scene.h"

namespace {

int Red(uint32_t c) { return int(c & 0xFF); }

// Draws a frame in which one square carries alpha, runs the bloom over it and compares pixels in,
// beside and far from the square.
TEST(BloomGe, OnlyTheMarkedSquareBlooms) {
  getest::Scene scene;
  scene.Begin(0x00202020u, 0);  // unmarked: alpha 0
  // The marked square: grey, the stencil (the frame's alpha) replaced by 255 as marked materials do.
  auto* v = scene.Alloc<getest::CV>(2);
  v[0] = {0xFF808080u, 200, 100, 0, 0};
  v[1] = {0xFF808080u, 240, 140, 0, 0};
  // Without blending or depth test the square's colour lands unchanged, which the exact check of
  // the inside pixel relies on.
  sceGuDisable(GU_BLEND);
  sceGuDisable(GU_DEPTH_TEST);
  sceGuEnable(GU_STENCIL_TEST);
  sceGuStencilFunc(GU_ALWAYS, 0xFF, 0xFF);
  sceGuStencilOp(GU_KEEP, GU_KEEP, GU_REPLACE);
  sceGuDrawArray(GU_SPRITES, getest::kCV, 2, nullptr, v);
  sceGuDisable(GU_STENCIL_TEST);
  scene.Run();
  // These are read before the bloom runs, as the values to compare with. 196 lies four pixels left
  // of the square, whose left side is at 200.
  const uint32_t inside = getest::Scene::Pixel(220, 120), edge = getest::Scene::Pixel(196, 120);
  const uint32_t far = getest::Scene::Pixel(40, 40);
  ASSERT_EQ(inside, 0xFF808080u);
  ASSERT_EQ(Red(edge), 0x20);

  const VRAM_Target frame = {0, getest::kDepthOff, 480, 272, 512, 3};
  GECMD_Image chain[GECMD_BLOOM_LEVELS + 1];
  // The source flag 1 makes the first step weight the frame by its alpha, so the alpha-0
  // background adds nothing.
  GECMD_BuildPyramid(chain, GECMD_BLOOM_LEVELS, 1, 0x154000, &frame, 1);
  uint32_t commandBytes = 0, vertexBytes = 0;
  GECMD_MeasureBloom(chain, GECMD_BloomTable, GECMD_BLOOM_LEVELS, &commandBytes, &vertexBytes);
  // One block holds both parts, the commands first and the vertices straight after them.
  auto* buffer = scene.Alloc<uint8_t>(commandBytes + vertexBytes, 64);
  GECMD_WriteBloom(buffer, commandBytes, buffer + commandBytes, vertexBytes, chain, GECMD_BloomTable,
                   GECMD_BLOOM_LEVELS);
  GECMD_CallList(buffer);
  scene.Run();
  EXPECT_TRUE(getest::Reports().empty());
  EXPECT_GT(Red(getest::Scene::Pixel(220, 120)), Red(inside)) << "the square brightens";
  EXPECT_GT(Red(getest::Scene::Pixel(196, 120)), Red(edge)) << "and so does its surround";
  EXPECT_EQ(getest::Scene::Pixel(40, 40), far) << "the unmarked picture far from it does not";
  // Two distant unmarked pixels must still match each other.
  EXPECT_EQ(getest::Scene::Pixel(470, 260), getest::Scene::Pixel(470, 10));
}

}  // namespace
