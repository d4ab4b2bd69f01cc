// test-labels: weaponfx
// One frame holding the weapon effect modules over the demo level's floor, drawn by the graphics
// engine stand-in through the draw queue and written to test-frames/weapon-effects.png: laser
// bolts (one flying free, one stopped by a box), the laser beam's sprites at full intensity, the
// Bovinator's streaks, bursts and beam, the suction tube bending toward a test moby, the
// ShrinkBeam's two helix ribbons and the water stream cut by a wall. Each module has a cell of its
// own, and each cell's screen box must differ from the frame without the effects.
#include <filesystem>
#include <functional>
#include <memory>

#include <gtest/gtest.h>

#include "CORE/Player/player.h"
#include "EFFECTS/BovinatorFx.h"
#include "EFFECTS/LaserBeamFx.h"
#include "EFFECTS/LaserFx.h"
#include "EFFECTS/ShrinkFx.h"
#include "EFFECTS/VacuumCannonFx.h"
#include "EFFECTS/WaterStream.h"
#include "EFFECTS/gallery_test_support.h"
#include "ENGINE/actor.h"
#include "ENGINE/coll_test_world.h"
#include "ENGINE/draw.h"
#include "ENGINE/moby_test_world.h"
#include "ENGINE/sort.h"
#include "ENGINE/texture.h"
#include "ENGINE/view.h"
#include "platform/display/display.h"
#include "platform/ge/ge_test_scene.h"

namespace {

// The owners' keys with texturing off: the scene has no level textures.
constexpr uint32_t Untextured(uint32_t key) {
  return (key & ~(0x7FFu << DRAW_KEY_TEXTURE_SHIFT)) | uint32_t(DRAW_TEXTURE_NONE) << DRAW_KEY_TEXTURE_SHIFT;
}
constexpr uint32_t kSpriteKey = Untextured(0xC7FF1084u);
constexpr uint32_t kQuadKey = Untextured(0xC7FF1119u);

int32_t NoDamage(Moby*, int32_t, int32_t, const VEC4*, const VEC4*, Moby*, float) { return 1; }

VEC3 Plus(const VEC3& p, float x, float y, float z) { return {p.x + x, p.y + y, p.z + z}; }

class WeaponEffectsScene : public fxtest::Gallery {
 protected:
  void SetUp() override {
    Gallery::SetUp();
    ACTOR_Reset();
    ACTOR_Reserve(4, 1024);
    ACTOR_InitPools();
  }
  void TearDown() override {
    ACTOR_ResetPools();
    Gallery::TearDown();
  }
  LaserBolt* Bolt(int32_t i) {
    return cls_.actor.firstBlock && i < cls_.actor.firstBlock->used
               ? static_cast<LaserBolt*>(ACTOR_Element(&cls_.actor, cls_.actor.firstBlock, i))
               : nullptr;
  }

  // Built before the fixture's SetUp loads the demo level, so that the level's memory is the
  // current pool afterwards.
  colltest::World world_{4};
  LaserFxClass cls_{};
};

TEST_F(WeaponEffectsScene, EveryModuleShowsInItsOwnCell) {
  Render();
  const std::vector<uint32_t> before = getest::Scene::Pixels();

  // Laser bolts, the first one flying into a box moby that stops it short of its range, the
  // second away from it.
  LaserBoltDesc bolt = LaserFx_VeruvEvizezDescs[0];
  LaserFx_Setup(&bolt);
  LaserFx_Init(&cls_, &bolt);
  cls_.headKey = Untextured(cls_.headKey);
  cls_.tailKey = Untextured(cls_.tailKey);
  const VEC3 right{1.0f, 0.0f, 0.0f}, left{-1.0f, 0.0f, 0.0f};
  const VEC3 free = NewCell("laser bolt");
  const VEC3 stopped = NewCell("laser bolt stopped by a box");
  Moby* box = &world_.Type(1, 3)->instances[0];
  MobyTestWorld::Place(box, 10, stopped.x + 1.0f, stopped.y, stopped.z);
  world_.Shape(box, {colltest::World::Box({0, 0, 0}, {0.3f, 0.5f, 0.5f})});
  box->type->damage = NoDamage;
  // They fly once the world is built, after the wall of the water stream's cell is up.

  // The laser beam's two sprite layers streaming out of a muzzle at full intensity.
  const VEC3 muzzle = NewCell("laser beam at intensity 1");
  LaserBeamDesc beam{};
  beam.layers[0] = LaserBeamFx_VeruvEvizezLayers[0];
  beam.layers[1] = LaserBeamFx_VeruvEvizezLayers[1];
  // Their reduced-resolution layer is not in the gallery's passes: a full-resolution one.
  for (LaserBeamLayer& l : beam.layers) {
    l.key = (Untextured(l.key) & ~(0x1Fu << 27)) | 24u << 27;
    l.classHandle = LaserBeamFx_RegisterClass(l.key);
  }
  LaserBeamFx_Init(&beam);
  MATRIX34 muzzleFrame{};
  muzzleFrame.row[0] = {1, 0, 0};
  muzzleFrame.row[1] = {0, 1, 0};
  muzzleFrame.row[2] = {0, 0, 1};
  muzzleFrame.row[3] = muzzle;
  LaserBeamEmitter beamEmitters[2]{};
  LaserBeamTrail beamTrail{};
  LaserBeamFx_InitEmitters(beamEmitters, &beam, &muzzleFrame);
  LaserBeamFx_Setup(&beamTrail, &beam);

  // The Bovinator's streaks, bursts and beam.
  VEC3 p = NewCell("Bovinator streaks");
  const BovinatorStreakParams streak{0.04f, 0.001f, 0.15f, 0.3f, 0.1f, 0.5f, 0.9f};
  const int32_t streaks = BovinatorFx_Register(kSpriteKey);
  for (int i = 0; i < 3; ++i) {
    const VEC3 to = Plus(p, 0.8f, 0.3f * float(i - 1), 0.0f);
    BovinatorFx_Spawn(streaks, &streak, &p, &to, 0xFF3366CCu, 2);
  }
  p = NewCell("Bovinator bursts");
  const int32_t burst = BovinatorFx_RegisterBurst(kQuadKey);
  for (int i = 0; i < 4; ++i) {
    const VEC3 velocity{0.01f * float(i - 2), 0.01f, 0.0f};
    BovinatorFx_SpawnBurst(burst, &p, &velocity, 0xFF40C0FFu, 1.0f, 0.1f, 0.3f, 20.0f, 10.0f, 0.0005f);
  }
  p = NewCell("Bovinator beam");
  const VEC3 beamFrom = Plus(p, -0.8f, 0.0f, 0.0f), beamTo = Plus(p, 0.8f, 0.0f, 0.0f), sag{0.0f, -1.0f, 0.0f};
  BovinatorBeamEmitter bovinatorBeam{};
  BovinatorFx_InitBeam(&bovinatorBeam, BovinatorFx_RegisterClass(9, DRAW_TEXTURE_NONE, 0, 0, 0, 2), &beamFrom,
                       &beamTo, nullptr, &sag, 0xFFFF8040u, kSpriteKey, 0.1f, 4.0f, nullptr);

  // The suction tube of a cannon whose Player looks along +z, bending toward a moby to its side.
  const VEC3 tubeMuzzle = NewCell("suction tube");
  auto player = std::make_unique<Player>();
  player->matrix.m[0] = player->matrix.m[5] = player->matrix.m[10] = player->matrix.m[15] = 1.0f;
  player->lookMatrix = player->matrix;
  void* cannonBlock[4] = {player.get()};
  Moby cannon{}, target{};
  cannon.privateData = cannonBlock;
  cannon.matrix.m[0] = 1.0f;
  cannon.matrix.m[6] = -1.0f;
  cannon.matrix.m[9] = 1.0f;
  cannon.matrix.m[12] = tubeMuzzle.x;
  cannon.matrix.m[13] = tubeMuzzle.y;
  cannon.matrix.m[14] = tubeMuzzle.z - 0.7f;
  cannon.matrix.m[15] = 1.0f;
  target.matrix = player->matrix;
  target.matrix.m[12] = tubeMuzzle.x + 1.2f;
  target.matrix.m[13] = tubeMuzzle.y + 0.3f;
  target.matrix.m[14] = tubeMuzzle.z + 3.0f;
  VacuumCannonFxState tube{};
  VacuumCannonFx_Init();
  VacuumCannonFx_Update(&cannon, &tube);

  // The ShrinkBeam's two helix ribbons, half a turn apart.
  p = NewCell("two helix ribbons");
  static constexpr ShrinkBeamParams kHelix{4.0f, 0.39269909f, 0.25f, 0.1f, 2.5f, 0.1308997f, 1, {}};
  const VEC3 helixFrom = Plus(p, -0.9f, 0.0f, 0.0f), helixTo = Plus(p, 0.9f, 0.0f, 0.0f);
  const int32_t helix = ShrinkFx_Register(11, DRAW_TEXTURE_NONE, 0, 0, 1, 1);
  ShrinkBeamEmitter ribbons[2]{};
  ShrinkFx_StartBeam(helix, &ribbons[0], &kHelix, &helixFrom, &helixTo, 0x8000FFFFu, 0.075f);
  ShrinkFx_StartBeam(helix, &ribbons[1], &kHelix, &helixFrom, &helixTo, 0x80FFFFFFu, 0.075f);
  ribbons[1].phaseA = ribbons[0].phaseA + 3.1415927f;

  // The water stream fired at a wall: a tall slab just past the cell's point that cuts its nodes
  // and throws splash quads. The level has no Splash type yet (nothing to start), so the stream
  // reports its splashes missing and throws quads alone.
  p = NewCell("water stream at a wall");
  Moby* wall = &world_.Type(1, 3)->instances[0];
  MobyTestWorld::Place(wall, 11, p.x + 0.3f, p.y, p.z);
  world_.Shape(wall, {colltest::World::Box({0, 0, 0}, {0.1f, 0.8f, 0.8f})});
  world_.Build();
  // Its tube is textured: the registry's built-in grey picture stands in for its texture.
  TEX_Reset();
  WaterStream water{};
  WaterStream_Init(&water);
  const VEC3 nozzle = Plus(p, -0.7f, 0.1f, 0.0f), hose{0.25f, 0.08f, 0.0f};
  for (int f = 0; f < 20; ++f) WATERSTREAM_Update(&water, &nozzle, &hose, 1);

  const VEC3 stoppedFrom = Plus(stopped, -2.0f, 0.0f, 0.0f);
  LaserFx_SpawnSegment(&cls_, &stoppedFrom, &right);
  ACTOR_UpdateAll();
  ACTOR_UpdateAll();
  const VEC3 freeFrom = Plus(free, 2.0f, 0.0f, 0.0f);
  LaserFx_SpawnSegment(&cls_, &freeFrom, &left);
  for (int f = 0; f < 4; ++f) ACTOR_UpdateAll();
  ASSERT_NE(Bolt(1), nullptr);
  EXPECT_LT(Bolt(0)->endTime, 1.0f) << "the box stops the first bolt";
  EXPECT_EQ(Bolt(1)->endTime, 1.0f) << "nothing stops the second";

  // A few frames: the beam sprites and streaks on their way, the tube settled toward its target.
  // The water stream's nodes have reached the wall.
  for (int f = 0; f < 8; ++f) {
    LaserBeamFx_Update(&beamTrail, &beam, beamEmitters, 1.0f);
    WATERSTREAM_Update(&water, &nozzle, &hose, 1);
    PAR_UpdateLayers(0, 29);
    DRAW_BeginFrame();
    VacuumCannonFx_Draw(&tube, &tubeMuzzle, &target);
  }
  EXPECT_TRUE(water.hit) << "the wall cuts the stream";
  alsoDraw_ = [&] {  // the effects that write the draw queue themselves
    ACTOR_DrawAll();
    VacuumCannonFx_Draw(&tube, &tubeMuzzle, &target);
    SORT_BeginFrame();
    WATERSTREAM_BuildMesh(&water);
    SORT_EndCallList();
    SORT_RunCallList();
    SORT_DrawTranslucentQueue(VIEW_GetViewMatrix());
  };
  Render();
  alsoDraw_ = nullptr;
  const std::vector<uint32_t> after = getest::Scene::Pixels();
  for (const fxtest::GalleryCell& c : cells_) EXPECT_GT(Changed(c.at, before, after), 0) << c.what;
  for (const std::string& r : getest::Reports()) ADD_FAILURE() << r;

  // The picture, for a person to look at.
  std::filesystem::create_directories("test-frames");
  sceDisplaySetFrameBuf(plat::Ptr(plat::kVramBase), 512, 3, 0);
  EXPECT_TRUE(display::WriteShownPng("test-frames/weapon-effects.png"));

  WATERSTREAM_Shutdown(&water);
  for (ShrinkBeamEmitter& r : ribbons) ShrinkFx_ReleaseEmitter(&r);
  PAR_ReleaseEmitter(&bovinatorBeam.emitter);
  LaserBeamFx_ReleaseEmitters(beamEmitters);
  ACTOR_ClearClass(&cls_.actor);
}

}  // namespace
