// test-labels: beams
// The strip effects as a person sees them: a beam emitter between two moving points, the three
// ribbon variants behind points moving on circles, a flare, a spinning ring, spawner arcs in
// appear patterns 4 and 1, a ring mesh, a shield bubble and the level-up presentation's four beam
// colours, over a floor plane, drawn through the draw queue and the graphics engine. The last
// frame is written to test-frames/beam-gallery.png; every effect must change its screen box.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "EFFECTS/ShieldEffect.h"
#include "EFFECTS/beams.h"
#include "EFFECTS/spawner.h"
#include "EFFECTS/strip_test_support.h"
#include "ENGINE/draw.h"
#include "ENGINE/sort.h"
#include "SHARED/WAD/loadGde.h"
#include "SHARED/mempool.h"
#include "platform/display/display.h"
#include "platform/ge/ge_test_scene.h"
#include "platform/memmap/memmap.h"

namespace {

// Draws a floor alone, then the floor with the gallery's effects, and requires more than 20
// changed pixels inside each effect's screen rectangle. The first pass renders one frame and keeps
// its 480 by 272 pixels as the reference. The second steps through kFrames frames so that trails,
// arcs and scrolls build up, but only the queue left by the last of them is drawn. Several effects
// keep pointers to points on the test's stack, so moving a point moves its effect, and the points
// must outlive the last frame.
constexpr uint32_t kBackground = 0xFF302010u;
constexpr float kDepth = -20.0f;
constexpr int kFrames = 14;

// Nothing is masked, so the arguments must fit their fields: blend starts at bit 6, which leaves
// lowBits the values below 64.
uint32_t Key(uint32_t layer, uint32_t lowBits, uint32_t blend = 0) {
  return layer << 27 | uint32_t(DRAW_TEXTURE_NONE) << 16 | blend << 6 | lowBits;
}

struct Box {
  const char* name;
  VEC3 lo, hi;  // world box, projected to its screen rectangle
};

struct Gallery {
  // Projection: field of view 1 radian, the camera at the origin looking down -z.
  MATRIX4 projection{};
  std::vector<uint32_t> reference;

  static VEC3 P(float x, float y) { return {x, y, kDepth}; }

  // Builds the projection on the GUM stack, reads it back for the draw code, and leaves the model
  // matrix selected for the drawing that follows. It runs in each simulated frame and once more
  // after scene.Begin.
  void SetUpFrameState() {
    getest::Scene::Perspective(0.5f, 200.0f);
    sceGumMatrixMode(GUM_PROJECTION);
    sceGumStoreMatrix(projection.m);
    sceGumMatrixMode(GUM_MODEL);
    MATRIX4 camera{};
    camera.m[0] = camera.m[5] = camera.m[15] = 1.0f;
    camera.m[10] = -1.0f;  // the forward row along -z
    MATRIX4 proj{};
    proj.m[0] = projection.m[0];
    proj.m[5] = projection.m[5];
    DRAW_SetCamera(&camera, &proj, &projection);
  }

  // The screen rectangle of a world box.
  void Rect(const Box& b, int* x0, int* y0, int* x1, int* y1) const {
    // The rectangle starts inverted and grows by each projected corner with a 2 pixel margin. If
    // no corner projects it stays inverted (480 to 0), the pixel loops over it run zero times, and
    // the box's check fails with 0 changes.
    const DRAW_View* v = DRAW_GetView(0);
    *x0 = 480, *y0 = 272, *x1 = 0, *y1 = 0;
    // The three bits of c pick lo or hi for x, y and z: c = 5 gives hi.x, lo.y, hi.z.
    for (int c = 0; c < 8; ++c) {
      const VEC3 p{c & 1 ? b.hi.x : b.lo.x, c & 2 ? b.hi.y : b.lo.y, c & 4 ? b.hi.z : b.lo.z};
      DRAW_Projection q;
      if (!DRAW_ProjectPoint(v, &p, &q)) continue;
      *x0 = std::min(*x0, int(q.sx) - 2), *x1 = std::max(*x1, int(q.sx) + 2);
      *y0 = std::min(*y0, int(q.sy) - 2), *y1 = std::max(*y1, int(q.sy) + 2);
    }
    *x0 = std::max(*x0, 0), *y0 = std::max(*y0, 0), *x1 = std::min(*x1, 479), *y1 = std::min(*y1, 271);
  }
};

// A floor plane below the gallery, untextured grey, drawn first.
void PushFloor() {
  // A failed reservation leaves the frame without a floor. Otherwise both passes draw the same
  // floor, so it adds nothing to the changed pixel counts.
  auto* v = static_cast<DRAW_Vertex6*>(DRAW_ReserveVertices(4, 6));
  if (!v) return;
  const float y = -9.0f;
  v[0] = {0, 0, 0xFF505050u, -40.0f, y, -12.0f};
  v[1] = {0, 0, 0xFF505050u, 40.0f, y, -12.0f};
  v[2] = {0, 0, 0xFF404040u, -40.0f, y, -80.0f};
  v[3] = {0, 0, 0xFF404040u, 40.0f, y, -80.0f};
  DRAW_PushItem(v, 4, Key(0, 0x19), 0, 0, nullptr);
}

TEST(BeamGallery, EveryStripEffectChangesItsScreenBox) {
  getest::Scene scene;
  TEXSIG_ResolveAll();
  StripTestMemory(0x600000, 256, 0x40000, 0x20000);
  // A fixed seed makes whatever is drawn from std::rand repeat from run to run.
  std::srand(33);
  Gallery g;

  // The effects and their owners' points.
  const int32_t beamClass = FX_RegisterClass(10, DRAW_TEXTURE_NONE, 0, 0, 0, 0, FX_DrawBeamEmitter);
  VEC3 beamA = Gallery::P(-17, 6), beamB = Gallery::P(-11, 6);
  // The beam is 6 units long with a density of 2, so it gets floor(12) + 1 = 13 sections and 14
  // points.
  const BeamEmitterDesc beamDesc{0.4f, 0xFF40FFFFu, 2.0f, 0.25f, 0.05f};
  BeamEmitter beam{};
  FX_InitBeamEmitter(&beam, beamClass, &beamA, &beamB, &beamDesc);

  const int32_t ribbonWorld = FX_RegisterClassRec36(10, DRAW_TEXTURE_NONE, 0, 0, 0, 0, 0);
  const int32_t ribbonOffset = FX_RegisterRibbonClass(10, DRAW_TEXTURE_NONE, 0, 0, 0, 0, 0);
  const int32_t ribbonMatrix = FX_RegisterRibbonClass2(10, DRAW_TEXTURE_NONE, 0, 0, 0, 0, 0);
  // A life of 20 frames is longer than the 14 frames run, so even the oldest point should still
  // show in the last frame.
  const RibbonParams ribbonParams{20.0f, 0.5f, 0.1f, 0xFFFF8040u, 0xFF4080FFu, 1.0f, 0.0f, 1.0f, 0.0f};
  RibbonEmitter ribbons[3]{};
  FX_InitEmitter(&ribbons[0], ribbonWorld, &ribbonParams);
  FX_InitRibbon2(&ribbons[1], ribbonOffset, &ribbonParams);
  FX_InitRibbon3(&ribbons[2], ribbonMatrix, &ribbonParams);
  // The second and third ribbons are fed points circling the origin; this offset and the
  // translation in ribbonSpace carry them to their boxes.
  ribbons[1].offset = Gallery::P(1, 6);
  MATRIX4 ribbonSpace{};
  ribbonSpace.m[0] = ribbonSpace.m[5] = ribbonSpace.m[10] = ribbonSpace.m[15] = 1.0f;
  ribbonSpace.m[12] = 8.0f, ribbonSpace.m[13] = 6.0f, ribbonSpace.m[14] = kDepth;
  ribbons[2].matrix = &ribbonSpace;

  FX_InitFlare(0);
  FX_Phases flare{};
  flare.baseSize = 1.0f;
  flare.layer[0][0] = {1.0f, 0.0f};
  flare.layer[1][0] = {0.7f, 0.7f};

  // The phase step of 0x400 is 1/32 of a texture height a draw, and the angle step of 0.2 adds up
  // to 2.8 radians over 14 draws.
  FX_SpinningRing ring{0.8f, 2.0f, 0.5f, 12, 0.2f, 0.0f, 0x400, 0, 0xFF00FF80u};
  VEC3 ringCentre = Gallery::P(-15, -1), ringAxis{0, 1, 0}, ringRef{0, 0, 1};

  const int32_t arcClass = SPAWNER_Begin(Key(10, 0x19));
  SpawnerDesc arcs[2] = {
      {10, 0.4f, 1.5f, 0.5f, uint32_t(arcClass), -1.0f, 0.1f, 0.3f, 4, 0, 0xFFFFFF40u, 0.15f, 0.15f, 0.01f, 0.02f,
       0.5f, 0.75f},
      {10, 0.4f, -1.5f, 0.5f, uint32_t(arcClass), -1.0f, 0.2f, 0.3f, 1, 1, 0xFF40FF40u, 0.15f, 0.15f, 0.01f, 0.02f,
       0.5f, 0.75f},
  };
  VEC3 arcA[2] = {Gallery::P(-10, 0), Gallery::P(-2, 0)}, arcB[2] = {Gallery::P(-4, 0), Gallery::P(4, 0)};
  VEC3 arcUp{0, 1, 0};
  SpawnerNode arcNodes[2]{};
  for (int i = 0; i < 2; ++i) SPAWNER_Init(&arcNodes[i], &arcs[i], &arcA[i], &arcB[i], &arcUp);

  const RingDesc ringMesh{2, 0, 0xFFFF, 0x80FF, 16, 1};
  MATRIX4 ringMeshWorld{};
  ringMeshWorld.m[0] = ringMeshWorld.m[5] = ringMeshWorld.m[10] = ringMeshWorld.m[15] = 1.0f;
  ringMeshWorld.m[12] = 8.0f, ringMeshWorld.m[13] = -1.5f, ringMeshWorld.m[14] = kDepth;
  const MATRIX4* ringMeshTarget = &ringMeshWorld;

  ShieldDesc shieldDesc = SHIELD_EnemyDesc;
  ShieldMesh shield{};
  SHIELD_Init(&shield, &shieldDesc);
  ShieldState shieldState{};
  SHIELD_Randomise(&shieldState);
  MATRIX4 shieldOwner{};
  shieldOwner.m[0] = shieldOwner.m[5] = shieldOwner.m[10] = shieldOwner.m[15] = 1.0f;
  shieldOwner.m[12] = 15.0f, shieldOwner.m[13] = 0.0f, shieldOwner.m[14] = kDepth;
  const VEC3 shieldOffset{0, 0, 0}, shieldScale{2.5f, 2.5f, 2.5f};

  const int32_t presentationClass = BEAM_Start(30, DRAW_TEXTURE_NONE, 0, 0, 0, 1);
  VEC3 presA[4], presB[4];
  BeamNode pres[4]{};
  for (int i = 0; i < 4; ++i) {
    presA[i] = Gallery::P(-16.0f + 8.5f * float(i), -6.0f);
    presB[i] = Gallery::P(-10.0f + 8.5f * float(i), -5.0f);
    // The fade takes 60 frames, so after 14 the beams are still visible.
    BEAM_Init(&pres[i], presentationClass, &presA[i], &presB[i], 60, &BEAM_PresentationDescs[i], 0.05f);
  }

  // Each box allows for its effect's movement: the ribbons circle at radius 1.5 inside a half-size
  // of 2, and the beam's ends swing by 0.3 inside 0.5. The last box spans all four presentation
  // beams.
  const Box boxes[] = {
      {"beam emitter", Gallery::P(-17, 5.5f), Gallery::P(-11, 6.5f)},
      {"world ribbon", Gallery::P(-7, 4), Gallery::P(-3, 8)},
      {"offset ribbon", Gallery::P(-1, 4), Gallery::P(3, 8)},
      {"matrix ribbon", Gallery::P(6, 4), Gallery::P(10, 8)},
      {"flare", Gallery::P(14, 5), Gallery::P(16, 7)},
      {"spinning ring", Gallery::P(-17, -1), Gallery::P(-13, 0)},
      {"spawner arc 4", Gallery::P(-10, 0), Gallery::P(-4, 1.5f)},
      {"spawner arc 1", Gallery::P(-2, -1.5f), Gallery::P(4, 0)},
      {"ring mesh", Gallery::P(6.5f, -1.5f), Gallery::P(9.5f, -0.5f)},
      {"shield bubble", Gallery::P(13, -2), Gallery::P(17, 2)},
      {"presentation beams", Gallery::P(-16, -6.5f), Gallery::P(15.5f, -4.5f)},
  };

  for (int pass = 0; pass < 2; ++pass) {
    const bool effects = pass == 1;
    for (int frame = 0; frame < (effects ? kFrames : 1); ++frame) {
      // The last frame has t = 13 * 0.45 = 5.85, just short of a full turn, so the ribbons do not
      // run over their own start.
      const float t = float(frame) * 0.45f;
      DRAW_BeginFrame();
      g.SetUpFrameState();
      PushFloor();
      if (effects) {
        beamA = Gallery::P(-17, 6.0f + 0.3f * std::sin(t)), beamB = Gallery::P(-11, 6.0f - 0.3f * std::sin(t));
        for (int r = 0; r < 3; ++r) {
          const VEC3 around{1.5f * std::cos(t), 1.5f * std::sin(t), 0.0f};
          RibbonSource s{r == 0 ? V3Add(Gallery::P(-5, 6), around) : around, {0, 0, 1}, 1.0f, 0.0f};
          s.cross = V3Normalized(V3Cross(around, VEC3{0, 0, 1}));
          // The limit is a squared distance, 0.1 units. Two steps along the circle cover about 1.3
          // units, so each frame appends a point instead of moving the newest.
          FX_RibbonAddPointNear(&ribbons[r], &s, 0, 0.01f);
        }
        for (SpawnerNode& n : arcNodes) SPAWNER_Update(&n);
        SHIELD_Step(&shieldState, &shield);
        // Points, spawners and shield are advanced first, so that this draw works from the current
        // frame's state.
        PAR_DrawAll(0, 31);
        const VEC3 flarePoint = Gallery::P(15, 6);
        FX_DrawFlare(&flare, 0, &flarePoint, 0, 1.0f, 1.0f, 1.0f, 0.0f);
        FX_DrawSpinningRing(Key(10, 0x19), &ringCentre, &ringAxis, &ring, &ringRef);
        SHIELD_Draw(&shieldState, &shield, &shieldOwner, &shieldOffset, &shieldScale, 0xC0);
      }
      // Everything must be queued before the sort, and the flip closes the frame. Earlier frames
      // of the second pass only advance the effects; their queues are not drawn.
      DRAW_SortItems();
      DRAW_FlipVertexBuffers();
    }
    scene.Begin(kBackground, 0);
    g.SetUpFrameState();
    // Equal depths pass too, so effects lying in the same plane are not rejected by what was drawn
    // before them.
    sceGuDepthFunc(GU_GEQUAL);
    // The floor in layer 0 and the classes in layer 10 fall in the first range, the presentation
    // beams in layer 30 in the second.
    DRAW_DrawLayers(0, 19);
    DRAW_DrawLayers(24, 31);
    if (effects) {
      // The ring goes to the translucent queue; with no level textures loaded it is drawn here
      // untextured, triangles as the queue would send them, from the frame memory it was built in.
      auto* probe = static_cast<uint8_t*>(SORT_AllocFrameWords(4));
      ASSERT_NE(EFFECT_BuildRingMesh(&ringMesh, &ringMeshTarget, 0, 0, 0, 0.8f, 1.5f, 1.0f), nullptr);
      // The 4 bytes taken just before the build mark where frame memory stood, so the ring's
      // record starts right after them. No other frame allocation may come between the two calls.
      const auto* header = reinterpret_cast<const GDE_DrawRecord*>(probe + 4);
      ASSERT_EQ(header->triangleCount, 32u);
      sceGuDisable(GU_TEXTURE_2D);
      sceGuDisable(GU_BLEND);
      sceGumMatrixMode(GUM_MODEL);
      sceGumLoadMatrix(ringMeshWorld.m);
      sceGumUpdateMatrix();
      // The format flags must match the vertices the builder wrote. Without the 2D transform flag
      // the model matrix loaded above places the ring; 32 triangles make 96 vertices.
      sceGuDrawArray(GU_TRIANGLES, GU_TEXTURE_16BIT | GU_COLOR_4444 | GU_NORMAL_8BIT | GU_VERTEX_32BITF,
                     3 * header->triangleCount, nullptr, header->triangles);
    }
    scene.Run();
    if (!effects) {
      // Pixels can be read only after scene.Run has drawn them. They are stored row by row, so (3,
      // 2) lands at 2 * 480 + 3 = 963.
      for (int y = 0; y < 272; ++y)
        for (int x = 0; x < 480; ++x) g.reference.push_back(getest::Scene::Pixel(x, y));
    }
  }

  mkdir("test-frames", 0755);
  // The PNG writer saves what the display shows, so the frame buffer, 512 pixels a row, is put on
  // display first and taken off afterwards.
  ASSERT_EQ(sceDisplaySetFrameBuf(plat::Ptr(plat::kVramBase), 512, 3, DISPLAY_SETBUF_IMMEDIATE), 0);
  EXPECT_TRUE(display::WriteShownPng("test-frames/beam-gallery.png"));
  sceDisplaySetFrameBuf(nullptr, 512, 3, DISPLAY_SETBUF_IMMEDIATE);
  for (const Box& b : boxes) {
    int x0, y0, x1, y1, changed = 0;
    g.Rect(b, &x0, &y0, &x1, &y1);
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x) changed += getest::Scene::Pixel(x, y) != g.reference[size_t(y) * 480 + x];
    EXPECT_GT(changed, 20) << b.name << " in " << x0 << "," << y0 << " - " << x1 << "," << y1;
  }
  for (const std::string& r : getest::Reports()) ADD_FAILURE() << r;
  // The spawner nodes are reset while the draw and particle systems are still up.
  for (SpawnerNode& n : arcNodes) SPAWNER_Reset(&n);
  DRAW_Shutdown();
  PAR_Shutdown();
}

}  // namespace
