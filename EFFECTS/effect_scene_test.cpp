// test-labels: fxtypes
// A level effect type drawn as a person sees it: first-table type 0 at the origin, seen from a
// fixed camera, through the draw queue and the graphics engine for seven frames. Frame 2 is
// written to test-frames/effect-type-0.png beside the tests.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdlib>

#include "EFFECTS/particles.h"
#include "ENGINE/draw.h"
#include "ENGINE/sort.h"
#include "SHARED/mempool.h"
#include "platform/display/display.h"
#include "platform/ge/ge_test_scene.h"
#include "platform/memmap/memmap.h"

namespace {

constexpr uint32_t kBackground = 0xFF302010u;
constexpr int kCentreX = 240, kCentreY = 136;
// Everything the burst throws stays well inside this box round its centre.
constexpr int kBoxX = 130, kBoxY = 110;

// The camera 20 units back on -z looking along +z, 240 pixels a unit at unit distance; screen
// coordinates are the GE's through-mode pixels.
void FixedCamera(DRAW_View* view) {
  *view = {};
  view->screen.m[0] = 240.0f;
  view->screen.m[5] = -240.0f;
  view->screen.m[11] = 1.0f;
  view->screen.m[15] = 20.0f;
  view->camera.m[0] = view->camera.m[5] = view->camera.m[10] = view->camera.m[15] = 1.0f;
  view->camera.m[14] = -20.0f;
  view->centreX = kCentreX, view->centreY = kCentreY, view->depthCentre = 32767.5f;
  view->halfWidth = 240, view->halfHeight = 136, view->scaleX = 240, view->scaleY = 240;
}

TEST(EffectScene, TypeZeroDrawsRoundItsCentreAndNowhereElse) {
  getest::Scene scene;
  MEM_AttachBlock(plat::Ptr(0x09000000u), 0x600000);
  TEXSIG_ResolveAll();  // no level textures: the keys draw untextured
  PAR_Shutdown();
  PAR_ClearMemoryRequest();
  PAR_RequestMemory(0x40000);
  PAR_AllocateMemory();
  ACTOR_Reset();
  ACTOR_Reserve(4, 4096);
  ACTOR_InitPools();
  DRAW_Shutdown();
  DRAW_ResetReservations();
  DRAW_Reserve(256, 0x40000, 0x20000);
  DRAW_AllocBuffers();
  FixedCamera(DRAW_GetView(0));
  FixedCamera(DRAW_GetView(1));
  FX_InitEffectType(0);
  std::srand(29);
  const VEC3 origin = {0, 0, 0};
  FX_SpawnEffect(0, &origin);

  int changedNear = 0, changedFar = 0;
  for (int frame = 0; frame < 7; ++frame) {
    scene.Begin(kBackground, 0);
    sceGuDepthFunc(GU_GEQUAL);  // as the play frame sets it
    ACTOR_UpdateAll();
    PAR_UpdateLayers(0, 29);
    DRAW_BeginFrame();
    PAR_DrawAll(0, 29);
    DRAW_SortItems();
    DRAW_FlipVertexBuffers();
    // The low-resolution layers 20 to 23 go to their own target; the full screen takes the rest.
    DRAW_DrawLayers(0, 19);
    DRAW_DrawLayers(24, 29);
    scene.Run();
    for (int y = 0; y < 272; ++y)
      for (int x = 0; x < 480; ++x) {
        if (getest::Scene::Pixel(x, y) == kBackground) continue;
        const bool near = std::abs(x - kCentreX) <= kBoxX && std::abs(y - kCentreY) <= kBoxY;
        (near ? changedNear : changedFar) += 1;
      }
    if (frame == 2) {
      mkdir("test-frames", 0755);
      ASSERT_EQ(sceDisplaySetFrameBuf(plat::Ptr(plat::kVramBase), 512, 3, DISPLAY_SETBUF_IMMEDIATE), 0);
      EXPECT_TRUE(display::WriteShownPng("test-frames/effect-type-0.png"));
      sceDisplaySetFrameBuf(nullptr, 512, 3, DISPLAY_SETBUF_IMMEDIATE);
      // The centre itself is lit in the burst's third frame.
      int lit = 0;
      for (int y = kCentreY - 12; y <= kCentreY + 12; ++y)
        for (int x = kCentreX - 12; x <= kCentreX + 12; ++x) lit += getest::Scene::Pixel(x, y) != kBackground;
      EXPECT_GT(lit, 50) << "pixels round the projected centre";
    }
  }
  EXPECT_GT(changedNear, 500);
  EXPECT_EQ(changedFar, 0) << "nothing outside the box round the burst";
  EXPECT_TRUE(getest::Reports().empty());
  DRAW_Shutdown();
  ACTOR_Reset();
  PAR_Shutdown();
}

}  // namespace
