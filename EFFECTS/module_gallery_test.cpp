// test-labels: fxmodules
// One frame holding the particle-type modules over the demo level's floor, drawn by the graphics
// engine stand-in through the draw queue and written to test-frames/module-gallery.png: the bolt
// sparkle and trail, the crate quad and splinters, the grind-rail bomb's sparks, the laser
// enemy's three classes, acid splats with their drips, napalm blobs in flight and a napalm splat
// on the floor. Each module has a cell of its own, and each cell's screen box must differ from the
// frame without the effects. Modules with cells still to come add a cell each.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "EFFECTS/gallery_test_support.h"
#include "EFFECTS/particle_type_modules.h"
#include "EFFECTS/ramp_particles.h"
#include "ENGINE/collision_result.h"
#include "ENGINE/demo_test_world.h"
#include "ENGINE/draw.h"
#include "ENGINE/grid_handle.h"
#include "ENGINE/view.h"
#include "platform/display/display.h"
#include "platform/ge/ge_test_scene.h"

namespace {

// The modules' classes on a full-resolution layer, untextured, with the owners' blend modes,
// vertex formats and primitive kinds.
constexpr uint32_t Key(uint32_t blend, uint32_t format, uint32_t kind) {
  return 18u << 27 | uint32_t(DRAW_TEXTURE_NONE) << 16 | 4u << 10 | blend << 6 | format << 2 | kind;
}

using ModuleGallery = fxtest::Gallery;

TEST_F(ModuleGallery, EveryModuleShowsInItsOwnCell) {
  Render();
  const std::vector<uint32_t> before = getest::Scene::Pixels();
  const VEC3 up{0, 1, 0}, still{0, 0, 0};

  static BoltActorFxParams sparkle = {5.1f, 0.6f, 0.3f};
  static BoltActorFxParamsB trail = {15.0f, 0.35f, 0.15f, 0.1f, 0xFF00FFFFu, -0.0007f};
  static CrateFxParams quad = {20.0f, 0.5f, 0.7f, 1.1f, 0xFF909090u, 0.02327106f, 0.034906588f};
  static CrateFxParamsB splinter = {12.0f, 0.5f, 0.8f, 0.3f, 1.0f, 1.4f, 0xFF909090u, 0.02327106f, 0.034906588f, 0.9f};
  static GrindBombFxParams bomb = {12.0f, 15.0f, 0.04f, 0.06f, 0.5f, 1.0f, 0xFFFFFFCCu, 0.075f, 0.1f, -0.03f};
  static LaserFxParamsA laserA = {15.0f, 0.4f, 0xFF4080FFu};
  static LaserFxParamsB laserB = {15.0f, 15.0f, 0.8f, 1.2f, 0.5f, 0.25f, -0.3f, 0xFF4080FFu, {0.0f, 0.065f, 0.0f},
                                  0.1f, 0.2f};
  static LaserFxParamsC laserC = {15.0f, 40.0f, 0.8f, 1.2f, 0.3f, 0.15f, 0.375f, 0xFFC0C0C0u, {0.0f, 0.065f, 0.0f}};

  VEC3 p = NewCell("bolt sparkle");
  BoltActorFx_Init(&sparkle, 0);
  BoltActorFx_Spawn(BoltActorFx_Register(Key(1, 0, 0)), &sparkle, &p, 1, 1.0f, 0.0f);
  p = NewCell("bolt trail");
  BoltActorFx_InitB(&trail, 0);
  for (int i = 0; i < 6; ++i) {
    const VEC3 at{p.x - 0.3f + 0.1f * float(i), p.y + 0.18f * float(i % 2 ? 1 : -1), p.z};
    BoltActorFx_SpawnB(BoltActorFx_RegisterB(Key(1, 1, 0)), &trail, &at, &still, 1, 1.0f, 0.0f);
  }
  p = NewCell("crate quad");
  CrateFx_Init(&quad, 0);
  CrateFx_Spawn(CrateFx_Register(Key(3, 1, 1)), &quad, &p, 1, 1.0f, 0.0f);
  p = NewCell("crate splinters");
  CrateFx_InitB(&splinter, 0);
  {
    const VEC3 a{0.03f, 0.02f, 0.0f}, b{-0.03f, 0.01f, 0.0f};
    const int32_t c = CrateFx_RegisterB(Key(3, 1, 1));
    CrateFx_SpawnB(c, &splinter, &p, &a, 1, 1.0f, 0.0f);
    CrateFx_SpawnB(c, &splinter, &p, &b, 1, 1.0f, 0.0f);
  }
  p = NewCell("grind-rail bomb sparks");
  GrindBombFx_Init(&bomb, 0);
  {
    const GrindBombFxSource source{p, p, 0.1f, 0, 0.0f};
    GrindBombFx_Spawn(GrindBombFx_Register(Key(4, 1, 0)), &bomb, &source, &still, 24, 0.0f, 0.04f);
  }
  p = NewCell("laser quad");
  LaserFx_InitA(&laserA, 0);
  {
    const VEC3 a{0.5f, 0.0f, 0.0f}, b{0.0f, 0.5f, 0.0f};
    LaserFx_SpawnA(LaserFx_RegisterA(Key(1, 6, 1)), &laserA, &p, &a, &b, 1, 0.5f, 0.0f);
  }
  p = NewCell("laser spinning quads");
  LaserFx_InitB(&laserB, 0);
  LaserFx_SpawnB(LaserFx_RegisterB(Key(1, 1, 1)), &laserB, &p, 4, 1.0f, 0.0f);
  p = NewCell("laser sprites");
  LaserFx_InitC(&laserC, Key(1, 1, 0));
  LaserFx_SpawnC(LaserFx_RegisterC(Key(1, 1, 0)), &laserC, &p, 4, 1.0f, 0.0f);

  // The ramp modules on a wall facing the camera and on the floor.
  const CollisionResult wall{{0.0f, 0.0f, -1.0f}, 0, 0, nullptr, OBJ_KIND_WORLD};
  const CollisionResult floor{{0.0f, 1.0f, 0.0f}, 0, 0, nullptr, OBJ_KIND_WORLD};
  p = NewCell("acid splats and drips");
  {
    const int32_t acid = AcidFx_Register(Key(3, 6, 1));
    AcidFx_Spawn(acid, &p, &up, &wall, 1, 0);
    const VEC3 second{p.x + 0.5f, p.y, p.z};
    AcidFx_Spawn(acid, &second, &up, &wall, 0, 1);
    for (int i = 0; i < 30; ++i) PAR_UpdateLayers(0, 29);  // the drips' chances
  }
  int32_t blobs = -1, splats = -1;
  NapalmFx_Register(&blobs, Key(1, 0, 0), &splats, Key(3, 6, 1), nullptr);
  p = NewCell("napalm blobs");
  {
    static const NapalmFxParams napalm = {0.05f, 0.08f, 30.0f, 40.0f, 0.01f, 0.02f, 0.0f, 0.15f, 0.2f, 0xFF2080FFu};
    const NapalmFx_SpawnDesc source = {p, 0.0f, 0.3f, 0, 0.5f, &napalm};
    NapalmFx_Spawn(blobs, splats, &source, 12, 0.0f, 0.0f);
  }
  p = NewCell("napalm splat");
  {
    const VEC3 onFloor{p.x, 0.02f, 4.0f};
    cells_.back().at = onFloor;
    for (int i = 0; i < 4; ++i) NapalmFx_SpawnSplat(splats, &onFloor, &floor);
  }

  Render();
  const std::vector<uint32_t> after = getest::Scene::Pixels();
  for (const fxtest::GalleryCell& c : cells_) EXPECT_GT(Changed(c.at, before, after), 0) << c.what;
  for (const std::string& r : getest::Reports()) ADD_FAILURE() << r;

  // The picture, for a person to look at.
  std::filesystem::create_directories("test-frames");
  sceDisplaySetFrameBuf(plat::Ptr(plat::kVramBase), 512, 3, 0);
  EXPECT_TRUE(display::WriteShownPng("test-frames/module-gallery.png"));
}

}  // namespace
