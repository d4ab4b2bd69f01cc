// test-labels: sprites
// One frame holding each spawner's output over the demo level's floor (its collision, for the arc
// sprites, and its ground plane in the ground's colour), drawn by the graphics engine stand-in
// through the draw queue and written to test-frames/sprite-gallery.png. Each spawner has a cell of
// its own, and each cell's screen box must differ from the frame without the effects.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "EFFECTS/gallery_test_support.h"
#include "EFFECTS/sprites.h"
#include "EFFECTS/streaks.h"
#include "EFFECTS/transient.h"
#include "EFFECTS/weaponfx_types.h"
#include "ENGINE/demo_test_world.h"
#include "ENGINE/draw.h"
#include "ENGINE/moby.h"
#include "ENGINE/sort.h"
#include "ENGINE/view.h"
#include "platform/display/display.h"
#include "platform/ge/ge_test_scene.h"

namespace {

// Owner classes on a full-resolution layer, untextured, additive.
constexpr uint32_t kOwnerKey = 18u << 27 | uint32_t(DRAW_TEXTURE_NONE) << 16 | 0x7000u | 1u << 6;

// Adds an anchor object to the shared gallery fixture. Sprites that follow an object keep a
// pointer to it, and as a member it outlives every statement of the test that spawns them.
class SpriteGallery : public fxtest::Gallery {
 protected:
  void SetUp() override {
    Gallery::SetUp();
    // Starts from an identity matrix, so a test has to write just the translation in m[12] to
    // m[14] to place the object.
    anchor_ = Moby{};
    anchor_.matrix.m[0] = anchor_.matrix.m[5] = anchor_.matrix.m[10] = anchor_.matrix.m[15] = 1.0f;
  }
  Moby anchor_;
};

// The frame without effects has to be captured before the first spawn, and whatever is spawned
// must still be alive at the second Render. That is why the sprites get lives of many frames and
// most of them little or no movement.
TEST_F(SpriteGallery, EverySpawnerShowsInItsOwnCell) {
  Render();
  const std::vector<uint32_t> before = getest::Scene::Pixels();
  const VEC3 up{0, 1, 0}, side{1, 0, 0}, down{0, -1, 0}, still{0, 0, 0}, toCamera{0, 0, -1};

  VEC3 p = NewCell("fading sprite");
  FX_SpawnFadingSprite(4, &p, &up, 0xFF40C0FFu, 0x8040C0FFu, nullptr, 1, 3, 0.0f, 0.3f, 1.0f, 0.0f, 0.1f);
  p = NewCell("flying sprite splashing");
  {
    // Nearer the camera: the splash's streaks are 0.02 wide.
    cells_.back().at = {p.x, 0.3f, 1.0f};
    // The head starts at 0.5 and moves down 0.3 in its first update. That takes it to 0.2, under
    // the ground height of 0.3, so it splashes at once.
    const VEC3 from{p.x, 0.5f, 1.0f};
    FX_SpawnSprite(0, &from, &down, 0xFFFFFFFFu, 0xFF2080FFu, 1, 12, 1, 0.3f, 0.3f, 0.06f, 0.0f, 1.0f, 0.3f);
    // Its first frame, the one it splashes in; the splash shows in the gallery's frame.
    DRAW_BeginFrame();
    PAR_DrawAll(0, 29);
    // The flying sprite is gone and its twelve streaks are left, so the count is 12 and not 13.
    EXPECT_EQ(fxtest::Live<FX_BeamPrimitive>(FX_DrawBeams).size(), 12u);
  }
  p = NewCell("burst");
  // Equal lowest and highest counts leave no random part, so the burst has exactly eight sprites.
  FX_BurstDesc burst{8, 8, 0.2f, 1.2f, 0xFF60E0FFu, 0xFF0040FFu, 0.1f, 0.2f, 0.4f, 0.05f, 0.0f, 1.0f, 1.0f,
                     -100.0f, 0, 0, 0, 0};
  FX_SpawnSpriteBurst(&p, &burst, 1);
  p = NewCell("shell sprite");
  // Each call makes one sprite at a random point 0.5 from the centre, so six calls are needed to
  // fill the shell. At rate 1 they take one second to reach the centre.
  for (int i = 0; i < 6; ++i) FX_SpawnShellSprite(4, &p, 0xFFFFC040u, 0xFFFF4000u, 3, 0.5f, 1.0f, 0.15f, 0.0f, 0.1f);
  p = NewCell("camera sprite");
  anchor_.matrix.m[12] = p.x, anchor_.matrix.m[13] = p.y, anchor_.matrix.m[14] = p.z;
  // With no offset the sprite sits at the anchor, drawn 0.2 towards the camera, which is half its
  // size of 0.4. The life of -1 means that no frame count ends it.
  FX_SpawnCameraSprite(0, 0xFF40FF40u, &anchor_, &still, uint32_t(-1), 7, 1, 1, 0.4f, 0.05f, -1);
  p = NewCell("trail");
  {
    FX_TrailDesc trail{{0xFFC0C0C0u, 0xFFFFFFFFu}, {0x40808080u, 0x40A0A0A0u}, 30, 40, 0.05f, 0.08f, 300.0f,
                       {0.15f, 0.2f}, {0.4f, 0.5f}, {-0.1f, 0.1f}, 0.4f, {0.9f, 0.95f}, 4, 3, {0, 0}};
    // One call is enough: the rate of 300 adds 300 * FX_FRAME to the empty accumulator, which is
    // several whole sprites.
    float acc = 0.0f;
    FX_EmitTrail(&p, &side, &trail, &acc);
  }
  p = NewCell("textured streak");
  {
    const VEC3 tail{p.x + 1.2f, p.y + 0.3f, p.z};
    FX_SpawnStreak(0, &p, &tail, &still, 0xFFFFFFFFu, 0xFF0080FFu, 0, 1, 0.12f, 20, 1, 3, 1, 1);
  }
  p = NewCell("plain streak");
  {
    const VEC3 tail{p.x + 1.2f, p.y - 0.3f, p.z};
    FX_SpawnStreak(0, &p, &tail, &still, 0xFFFF80FFu, 0xFF8000FFu, 1, 0, 0.12f, 20, 1, 3, 1, 0);
  }
  p = NewCell("ballistic sprite");
  {
    const VEC3 rise{0.0f, 0.03f, 0.0f};
    FX_SpawnBallisticSprite(0, &p, &rise, 0xFF80FFFFu, 1, 3, 0, 1, 0.25f, 0.01f, 30, 10, 0.1f, 0, 0.9f, 0, 0);
  }
  p = NewCell("halo");
  // A copy, because the camera sprite still points at anchor_ and would follow if that were moved
  // to this cell.
  Moby haloMoby = anchor_;
  haloMoby.matrix.m[12] = p.x, haloMoby.matrix.m[13] = p.y - 0.4f, haloMoby.matrix.m[14] = p.z;
  const FX_HaloDesc halo{0.6f, 0.8f, 0.05f, 0.08f, 0.1f, 0.2f, 15, 30, 1, 2, 0.8f, 8, {0x00FFCCCCu, 0x00FF0000u}};
  Sprite* haloHandles[8] = {};
  EXPECT_EQ(FX_SpawnMobyHalo(haloHandles, &halo, &haloMoby, 1, 0, 1), 8);
  p = NewCell("glow sprites");
  const FX_GlowSpriteDesc glow{0.5f, 0.8f, 0.1f, 0.15f, 0.05f, 0.1f, 0.005f, 0.01f, 30, 30, 1, 2, 0.6f, 6};
  Sprite* glowHandles[6] = {};
  const VEC3 glowAt{p.x, p.y - 0.3f, p.z};
  EXPECT_EQ(FX_SpawnGlowSprites(glowHandles, &glow, &glowAt), 6);
  p = NewCell("transient quad");
  FX_SpawnParticle(0, &p, &still, 0xFF2060FFu, 1, 3, 0, 1, 0, 0.35f, 0, 30, 10, 0.1f, 0, 1, 1);
  p = NewCell("glow particle");
  FX_SpawnGlowParticle(1, &p, 0xFFFFFFFFu, 0, 3, nullptr, 0.6f, 0, 1.0f);
  p = NewCell("flat particle");
  FX_SpawnParticleB(0, &p, &toCamera, 0xFFFF8040u, 3, &up, 1, 1, 0.3f, 1.0f, 0.5f, 0.4f);
  p = NewCell("splash quad");
  {
    const VEC3 floor{p.x, p.y - 0.3f, p.z};
    FX_SpawnSplashQuad(0, &floor, &up, 20, 5, 10, 0xFFFFFFFFu, 1, 0.6f, 0.8f, 3);
  }
  p = NewCell("debris chips");
  {
    const FX_DebrisParams params{0.01f, 0.02f, 0.08f, 0.12f, {0xFF80C0FFu, 0xFF4040FFu}, 2, 2, 1, 0, 0.0f, 0.5f, 0.8f};
    FX_DebrisDesc d{};
    d.origin = p;
    d.orientation.row[0] = side;
    d.orientation.row[1] = up;
    d.orientation.row[2] = {0, 0, 1};
    d.maxSpread = 1.0f;
    d.floorHeight = 0.0f;
    d.params = &params;
    EXPECT_EQ(FX_EmitE(FX_RegisterClassRec60(kOwnerKey), &d, 6, 0.0f, 0.0f), 6);
  }
  p = NewCell("fade quads");
  {
    FX_RandomCountDesc d{};
    // Equal limits take the chance out of the count, so exactly six quads can be expected.
    d.minCount = d.maxCount = 6;
    d.minSpeed = d.maxSpeed = 0.03f;
    d.minSize = 0.12f, d.maxSize = 0.18f;
    d.minFadeStart = d.maxFadeStart = 10.0f;
    d.fadeRate = 10.0f;
    d.colour[0] = 0xFFFFFF80u, d.colour[1] = 0xFFFFC080u;
    d.damping = 1.0f;
    EXPECT_EQ(FX_EmitRandomCount(FX_RegisterClassRec80(kOwnerKey), &p, &d, 0.3f, 1.2f), 6);
  }
  p = NewCell("spin quads");
  {
    const FX_SpinQuadDesc d{p, 20, 30, 0.01f, 0.02f, 0.2f, 0.1f, 0, -0.1f, 0.1f, {0xFF40FFFFu, 0xFF40C0FFu}, 1, 1};
    EXPECT_EQ(FX_EmitF(FX_RegisterClassRec76(kOwnerKey), &d, 6, 0.0f, 1.0f), 6);
  }
  p = NewCell("ring puffs");
  {
    const FX_RingDesc d{0.4f, 0.01f, 0.02f, 0.005f, 0.01f, 0.1f, 0.2f, 0.01f, 0.01f, 0.95f, 0xFFC0C0FFu};
    EXPECT_EQ(FX_EmitRing(FX_RegisterAgentStripClass(kOwnerKey), 8, &d, &p, 0.0f), 8);
  }
  p = NewCell("hero strips");
  {
    const FX_AlongDesc d{4, 4, 0.3f, 0.3f, 0.15f, 0.15f, 20, 20, 0.0f, {0xFFFFFFFFu, 0x80FFFFFFu}};
    const VEC3 from{p.x - 0.5f, 0.02f, 4.0f};
    // The strips lie just above the floor and nearer the camera than the cell, so the cell's point
    // moves with them. Otherwise the comparison would look at an empty part of the screen.
    cells_.back().at = {p.x, 0.02f, 4.0f};
    EXPECT_EQ(FX_EmitAlongDirection(FX_RegisterHeroStripClass(kOwnerKey), &from, &side, &d), 4);
  }
  p = NewCell("polarizer strips");
  static const FX_PolarizerDesc polar{1.0f, 1.5f, 0.05f, 0.03f, 1.0f, 0xFFFF60C0u};
  static PolarizerEmitter emitter{};
  static VEC3 polarAt;
  // Assigned and not initialised, since the initialiser of a static runs once and a repeated test
  // would keep the first run's position. The emitter is given the address, so the variable must
  // outlive this statement.
  polarAt = p;
  FX_InitEmitterDesc(&emitter, &polar, FX_RegisterPolarizerStripClass(kOwnerKey), &polarAt, 0, 0, 0, 0);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(FX_EmitRandomDirection(&emitter, 0.0f), 1);
  p = NewCell("arc sprites");
  {
    const VEC3 from{p.x, 1.0f, p.z}, forward{0, 0, 1};
    const int32_t textures[2] = {3, 3};
    int made = 0;
    // An attempt may be refused, and a successful one makes two sprites. Up to 20 attempts are
    // made to reach six, and one success is enough to pass.
    for (int i = 0; i < 20 && made < 6; ++i) made += FX_EmitSpread(&from, &forward, textures);
    EXPECT_GE(made, 2) << "the demo floor lies in reach";
    cells_.back().at = from;
  }

  Render();
  const std::vector<uint32_t> after = getest::Scene::Pixels();
  // One changed pixel in a cell's box is enough. This proves that something was drawn there, not
  // that it looks right.
  for (const fxtest::GalleryCell& c : cells_) EXPECT_GT(Changed(c.at, before, after), 0) << c.what;
  for (const std::string& r : getest::Reports()) ADD_FAILURE() << r;
  EXPECT_TRUE(getest::Reports().empty());

  // The picture, for a person to look at.
  std::filesystem::create_directories("test-frames");
  // Points the display at the start of video memory, so that the picture written next is taken
  // from the frame just drawn.
  sceDisplaySetFrameBuf(plat::Ptr(plat::kVramBase), 512, 3, 0);
  EXPECT_TRUE(display::WriteShownPng("test-frames/sprite-gallery.png"));
  // The emitter is static and would outlive the test, so it gives its particles back before the
  // fixture is torn down.
  PAR_ReleaseEmitter(&emitter.emitter);
}

// Arc sprites on the demo floor: refused for a floor out of reach, too little drop or too short a
// flight; made (two sprites) otherwise.
TEST_F(SpriteGallery, ArcSpritesAreRefusedWithoutAUsableHitOrFlight) {
  const VEC3 forward{0, 0, 1};
  const int32_t textures[2] = {3, 3};
  const FX_ArcDesc reach{10.0f, 0.0f, 0.012f, 0.06f};
  // One start too high, one too close to the floor and one in the usable range. The first is
  // refused although the description's reach is 10, so the distance limit is separate from it.
  const VEC3 high{0, 4.0f, 6.0f}, low{0, 0.05f, 6.0f}, usual{0, 1.0f, 6.0f};
  // Repeated because a usable arc may be refused as well, so a single refusal would prove little.
  for (int i = 0; i < 10; ++i) EXPECT_EQ(FX_SpawnArcSprites(&high, &forward, &reach, textures), 0) << "3 or more away";
  for (int i = 0; i < 10; ++i) EXPECT_EQ(FX_SpawnArcSprites(&low, &forward, &reach, textures), 0) << "under 0.1 below";
  // The start is the one that succeeds below, so a refusal here must come from the description.
  const FX_ArcDesc quick{3.0f, 0.0f, 1.0f, -1000.0f};
  for (int i = 0; i < 10; ++i) EXPECT_EQ(FX_SpawnArcSprites(&usual, &forward, &quick, textures), 0) << "t <= 0.01";
  // A refused call must leave nothing behind, not even one sprite of the pair.
  EXPECT_EQ(fxtest::Live<FX_QuadPrimitive>(FX_DrawQuadPrimitives).size(), 0u);
  const FX_ArcDesc fine{3.0f, 0.0f, 0.012f, 0.06f};
  int made = 0;
  for (int i = 0; i < 10; ++i) made += FX_SpawnArcSprites(&usual, &forward, &fine, textures);
  // The sprites come in pairs, so an odd total would mean that one was made without its partner.
  EXPECT_EQ(made % 2, 0);
  EXPECT_GE(made, 2);
}

}  // namespace
