// test-labels: fxmodules
// One frame holding the particle-type modules over the demo level's floor, drawn by the graphics
// engine stand-in through the draw queue and written to test-frames/module-gallery.png: the bolt
// sparkle and trail, the crate quad and splinters, the grind-rail bomb's sparks, the laser
// enemy's three classes, acid splats with their drips, napalm blobs in flight and a napalm splat
// on the floor, the hero's marks stuck to a test moby and a ground splat on top of another, the
// hero's glitter and joint arcs on a skinned test character, and a grind-rail gate's barrier
// closed and half open. Each module has a cell of its own, and each cell's screen box must differ
// from the frame without the effects.
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "EFFECTS/GrindGateFx.h"
#include "EFFECTS/HeroFx.h"
#include "EFFECTS/HeroGlow.h"
#include "EFFECTS/MobyGlow.h"
#include "EFFECTS/gallery_test_support.h"
#include "EFFECTS/particle_type_modules.h"
#include "EFFECTS/ramp_particles.h"
#include "CORE/Player/player.h"
#include "ENGINE/anim_skeleton.h"
#include "ENGINE/anim_types.h"
#include "ENGINE/coll_test_world.h"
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

// A skinned test character: a skeleton of 112 joints (as many as the hero's effects name) posed
// on a small spiral around its moby, so that each joint stands apart from the others.
class Character {
 public:
  explicit Character(VEC3 at) : skin_(kJoints) {
    for (uint32_t j = 0; j < kJoints; ++j) {
      MATRIX4& m = ANIM_Palette[j];
      m = MATRIX4{};
      m.m[0] = m.m[5] = m.m[10] = m.m[15] = 1.0f;
      const float a = 0.7f * float(j);
      m.m[12] = 0.3f * std::cos(a);
      m.m[13] = 0.5f * float(j) / float(kJoints) - 0.25f;
      m.m[14] = 0.3f * std::sin(a);
    }
    moby_.flags = MOBY_FLAG_ACTIVE;
    moby_.matrix.m[0] = moby_.matrix.m[5] = moby_.matrix.m[10] = moby_.matrix.m[15] = 1.0f;
    moby_.matrix.m[12] = at.x, moby_.matrix.m[13] = at.y, moby_.matrix.m[14] = at.z;
  }
  Moby* moby() { return &moby_; }

 private:
  static constexpr uint32_t kJoints = 112;
  fxtest::Skeleton skin_;
  Moby moby_{};
};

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

  // The hero's marks on a test moby whose class takes them (flag 0x10), and a ground splat probed
  // down onto another (kind 5): both held in the moby's frame. Spheres of radius 0.5 in
  // the collision grid.
  HeroFx_ForgetClasses();
  HeroFxA_Init();
  HeroFxB_Init();
  HeroGroundFx_Init();
  HeroFxD_Init();
  colltest::World mobys(4);
  MobyType* marked = mobys.Type(2, 5);
  Moby* markedMoby = &marked->instances[0];
  Moby* groundMoby = &marked->instances[1];
  const VEC3 markAt = NewCell("hero marks on a moby");
  const VEC3 splatCell = NewCell("ground splat on a moby");
  MobyTestWorld::Place(markedMoby, 901, markAt.x, markAt.y, markAt.z + 0.5f);
  MobyTestWorld::Place(groundMoby, 902, splatCell.x, splatCell.y - 0.5f, splatCell.z);
  mobys.Shape(markedMoby, {colltest::World::Sphere({0, 0, 0}, 0.5f)});
  mobys.Shape(groundMoby, {colltest::World::Sphere({0, 0, 0}, 0.5f)});
  mobys.Build();
  static MobyClass takesMarks = *markedMoby->type->mobyClass;
  takesMarks.flags = 0x10;
  markedMoby->type->mobyClass = groundMoby->type->mobyClass = &takesMarks;
  {
    // The joint touches the moby's near side: axis 0 along x, so the marks run across the cell.
    const CollisionResult side{{0.0f, 0.0f, -1.0f}, 0, 0, markedMoby, OBJ_KIND_MOBY};
    for (int i = 0; i < 5; ++i) {
      MATRIX4 joint{};
      joint.m[0] = joint.m[5] = joint.m[10] = joint.m[15] = 1.0f;
      joint.m[12] = markAt.x - 0.3f + 0.15f * float(i), joint.m[13] = markAt.y, joint.m[14] = markAt.z;
      HeroFxA_Update(&joint, &side, 0);
      HeroFxB_Update(&joint, &side, 0);
      HeroFxD_Update(&joint, &side, 0);
    }
    // Probed from above and in front: a splat flat on the very top would face the camera edge on.
    const VEC3 up{0, 0.70710678f, -0.70710678f};
    const VEC3 above = V3MulAdd(V3Sub(splatCell, VEC3{0, 0.5f, 0}), up, 1.5f);
    GroundFxPlacement placed{};
    ASSERT_TRUE(GroundFx_Locate(&placed, &above, &up));
    ASSERT_EQ(placed.moby, groundMoby) << "the probe meets the moby";
    WrenchGroundFx_Spawn(&above, &up, 0);
    cells_.back().at = V3Add(placed.point, V3Sub(splatCell, VEC3{0, 0.5f, 0}));
  }

  // The hero's glitter and joint arcs on a skinned test character standing in for the hero.
  Character glittering(NewCell("glitter on a character"));
  Moby* const heroBefore = heroObject.heroMoby;
  heroObject.heroMoby = glittering.moby();
  HeroGlow_Init();
  // Running, the glitter comes up to full strength over ten frames.
  const float speedBefore = heroObject.speed.value;
  heroObject.speed.value = 1.0f;
  for (int i = 0; i < 10; ++i) HeroGlow_Update();
  Character arcing(NewCell("joint arcs on a character"));
  HeroLinks_Init();
  HeroLinks_Start(arcing.moby());
  for (int i = 0; i < 4; ++i) {
    HeroLinks_Update();
    PAR_UpdateLayers(0, 29);
  }

  // The gate's barrier, a quarter of its size, closed and then half open.
  GrindGateFx_Init(&GrindGate_FxParams);
  GrindGateFx_InitParticles(&GrindGate_FxParams);
  struct Gate {
    GrindGateRingState rings[2];
    GrindGateDiscState discs[2];
    GrindGateFrame frame;
    float closedness;
  } gates[2];
  const char* gateNames[2] = {"gate closed", "gate half open"};
  for (int g = 0; g < 2; ++g) {
    const VEC3 at = NewCell(gateNames[g]);
    Gate& gate = gates[g];
    for (GrindGateRingState& r : gate.rings) r = GrindGateRingState{1, 0, 1, 0, 0};
    for (GrindGateDiscState& d : gate.discs) d = GrindGateDiscState{1, 0, 0, 0};
    GrindGateFx_Randomize(gate.rings, gate.discs, &GrindGate_FxParams);
    gate.frame = GrindGateFrame{{0.25f, 0, 0}, {0, 0.25f, 0}, {0, 0, 0.25f}, at};
    gate.closedness = g == 0 ? 1.0f : 0.5f;
  }
  alsoDraw_ = [&] {
    HeroGlow_Apply(&heroObject);
    for (Gate& gate : gates)
      GrindGateFx_Draw(gate.rings, gate.discs, &gate.frame, &GrindGate_FxParams, gate.closedness, 0.0f,
                       &gate.frame.origin);
  };

  Render();
  alsoDraw_ = nullptr;
  HeroLinks_Stop();
  heroObject.heroMoby = heroBefore;
  heroObject.speed.value = speedBefore;
  MOBY_FlashReset();
  const std::vector<uint32_t> after = getest::Scene::Pixels();
  for (const fxtest::GalleryCell& c : cells_) EXPECT_GT(Changed(c.at, before, after), 0) << c.what;
  for (const std::string& r : getest::Reports()) ADD_FAILURE() << r;

  // The picture, for a person to look at.
  std::filesystem::create_directories("test-frames");
  sceDisplaySetFrameBuf(plat::Ptr(plat::kVramBase), 512, 3, 0);
  EXPECT_TRUE(display::WriteShownPng("test-frames/module-gallery.png"));
}

}  // namespace
