// test-labels: mobyfx faults
// The three effects on mobys as a player sees them: three mobys of the animation tests' example
// character (hopper) stand on the demo level's floor, one burning, one poisoned and one glowing.
// Ten frames run the moby-effect step, the pose pass that calls the effects' hooks, the particle
// pass and the draw, through the graphics engine stand-in; the last frame is written to
// test-frames/moby-effects.png beside the tests.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "CORE/game_main.h"
#include "EFFECTS/MobyFlame.h"
#include "EFFECTS/MobyGlow.h"
#include "EFFECTS/MobyPoison.h"
#include "EFFECTS/fx_test_support.h"
#include "EFFECTS/transient.h"
#include "ENGINE/UTIL/PSPVRAM.h"
#include "ENGINE/actor.h"
#include "ENGINE/anim_test_world.h"
#include "ENGINE/animation.h"
#include "ENGINE/demo_test_world.h"
#include "ENGINE/draw.h"
#include "ENGINE/moby.h"
#include "ENGINE/moby_internal.h"
#include "ENGINE/moby_passes.h"
#include "ENGINE/moby_test_world.h"
#include "ENGINE/sort.h"
#include "ENGINE/view.h"
#include "ENGINE/view_test_frusta.h"
#include "platform/display/display.h"
#include "platform/ge/ge_test_scene.h"

namespace {

constexpr uint32_t kBackground = 0xFF604830u;
constexpr uint32_t kGround = 0xFF3C8C46u;
constexpr uint32_t kPoisonGreen = 0xFF228800u;
constexpr int kFrames = 10;
// The three stand side by side on the floor round the demo's start, 2.2 units apart.
constexpr float kSpacing = 2.2f;
constexpr float kScale = 4.0f;

// The poison only takes hold of a moby that can be hurt; these take no harm.
int32_t Unhurt(Moby*, int32_t, int32_t, const VEC4*, const VEC4*, Moby*, float) { return 0; }

struct alignas(16) Mixers {
  ANIM_Mixer m[3];
};

class MobyEffectsScene : public animtest::World {
 protected:
  // The character loads above the room the demo's collision and the scene's lists take.
  void AttachPool() override { animtest::FreshPool(0xC00000, 0x800000); }

  void SetUp() override {
    World::SetUp();
    // The scene's start clears video memory, where the draw queue keeps its vertices: it comes
    // before the loads, which copy the character's skinned vertices there too.
    scene_.Begin(kBackground, 0);
    LoadCharacter();
    std::string error;
    ASSERT_TRUE(demo_.Load(&error)) << error;
    ASSERT_TRUE(fxtest::PictureTestMemory());
    MobyFlame_Reset();
    MobyPoison_ModuleReset();
    MobyGlow_ModuleReset();
    GLOW_ResetAll();
    GLOW_SinCosTable();
    RETICLE_LoadTexture();  // the poison's bubble class
    MobyFlame_InitSound();  // the demo holds no flame sound: the flame stays silent

    type_ = world_.AddType(nullptr, 3);
    type_->forms[0].model = reinterpret_cast<GDE_Model*>(model_);
    type_->forms[0].animSet = set_;
    type_->damage = Unhurt;
    world_.Install();
    for (int i = 0; i < 3; ++i) {
      Moby* m = Hopper(i);
      m->flags = MOBY_FLAG_ACTIVE;
      // The mixer as the level load binds it: both tracks on the model's skeletons, a saved pose.
      ANIM_Mixer* mixer = &mixers_.m[i];
      ANIM_InitMixer(mixer);
      for (int slot = 0; slot < 2; ++slot)
        ASSERT_EQ(ANIM_SelectJointSet(set_, -1, model_->skeletons, &mixer->trackSlots[slot]), 1);
      mixer->savedPose = savedPoses_[i];
      m->mixer = mixer;
      m->colour = 0xFF000000u;
      // Four times their size, so that the three fill the view.
      m->matrix.m[0] = m->matrix.m[5] = m->matrix.m[10] = kScale;
      m->flags |= MOBY_FLAG_SCALED;
      m->matrix.m[12] = kSpacing * float(i - 1);
      m->matrix.m[14] = 2.0f;
      MOBY_ResetMixer(m);
    }
    type_->alive = 3;

    fxtest::SceneCamera(1.5f, 4.0f);
    FRUSTUM_SetCurrent(TestFrustumEverything());
    // The low-resolution layers come back onto the frame target: the scene's buffer here.
    savedFrame_ = VRAM_FrameTarget;
    VRAM_FrameTarget.colourOffset = 0;
  }
  void TearDown() override {
    VRAM_FrameTarget = savedFrame_;
    MobyFlame_Reset();
    MobyPoison_ModuleReset();
    MobyGlow_ModuleReset();
    GLOW_ResetAll();
    PAR_Shutdown();
    DRAW_Shutdown();
    World::TearDown();
  }

  Moby* Hopper(int i) { return &type_->instances[i]; }

  // One play frame of what the effects take part in, in the play frame's order.
  void Frame() {
    sceGuClearColor(kBackground);  // the low-resolution pass leaves its own clear colour
    sceGuClear(GU_COLOR_BUFFER_BIT | GU_STENCIL_BUFFER_BIT | GU_DEPTH_BUFFER_BIT);
    sceGuDepthFunc(GU_GEQUAL);  // as the play frame sets it
    VIEW_LoadMatrices();
    VIEW_UploadMatrices();
    ++GAME_FrameCounter;
    GAME_UpdateMobyEffects();
    ACTOR_UpdateAll();
    PAR_UpdateLayers(0, 29);
    ANIM_EndFrame();
    DRAW_BeginFrame();
    const VEC3 ground{0.0f, 0.0f, 6.0f}, up{0.0f, 1.0f, 0.0f};
    DRAW_OrientedQuad(&ground, &up, 1u << 27 | uint32_t(DRAW_TEXTURE_NONE) << 16, kGround, 14.0f, 14.0f, 1.0f, 0.0f);
    MOBY_BuildDrawLists();  // poses each hopper and runs its effect hooks
    PAR_DrawAll(0, 29);
    DRAW_SortItems();
    DRAW_FlipVertexBuffers();
    DRAW_DrawLayers(0, 7);
    MOBY_DrawOpaque();
    DRAW_DrawLayers(8, 9);
    MOBY_DrawTranslucent();
    DRAW_DrawLayers(10, 19);
    DRAW_DrawLayers(20, 23);  // the low-resolution target, put back onto the frame
    DRAW_DrawLayers(24, 29);
    scene_.Run();
  }

  // Pixels that differ between the frames inside the screen column of hopper i, from the floor
  // up to well above its head.
  int ChangedAbove(int i, const std::vector<uint32_t>& before, const std::vector<uint32_t>& after, float fromY,
                   float toY) {
    const Moby* m = Hopper(i);
    const VEC3 low{m->matrix.m[12], fromY, m->matrix.m[14]}, high{m->matrix.m[12], toY, m->matrix.m[14]};
    DRAW_Projection a, b;
    if (!DRAW_ProjectPoint(DRAW_GetView(0), &low, &a) || !DRAW_ProjectPoint(DRAW_GetView(0), &high, &b)) return -1;
    const int halfWidth = 40;
    int n = 0;
    for (int y = int(b.sy); y <= int(a.sy); ++y)
      for (int x = int(a.sx) - halfWidth; x <= int(a.sx) + halfWidth; ++x)
        if (x >= 0 && y >= 0 && x < 480 && y < 272 && before[size_t(y) * 480 + x] != after[size_t(y) * 480 + x]) ++n;
    return n;
  }

  // Pixels inside the screen column of hopper i, from the floor to its head's height, that are
  // neither the background nor the floor: its body.
  int BodyPixels(int i, const std::vector<uint32_t>& frame) {
    const Moby* m = Hopper(i);
    const VEC3 low{m->matrix.m[12], 0.0f, m->matrix.m[14]}, high{m->matrix.m[12], 3.0f, m->matrix.m[14]};
    DRAW_Projection a, b;
    if (!DRAW_ProjectPoint(DRAW_GetView(0), &low, &a) || !DRAW_ProjectPoint(DRAW_GetView(0), &high, &b)) return -1;
    const int halfWidth = 40;
    int n = 0;
    for (int y = int(b.sy); y <= int(a.sy); ++y)
      for (int x = int(a.sx) - halfWidth; x <= int(a.sx) + halfWidth; ++x)
        if (x >= 0 && y >= 0 && x < 480 && y < 272) {
          const uint32_t p = frame[size_t(y) * 480 + x];
          n += p != kBackground && p != kGround;
        }
    return n;
  }

  demoworld::DemoWorld demo_;
  MobyTestWorld world_{1, 3, 16};
  MobyType* type_ = nullptr;
  Mixers mixers_;
  alignas(16) ANIM_JointTransform savedPoses_[3][8];
  getest::Scene scene_;
  VRAM_Target savedFrame_{};
};

TEST_F(MobyEffectsScene, FlameSmokeBubblesAndGlowShowOnTheirMobys) {
  // The frame without effects, to compare against.
  Frame();
  const std::vector<uint32_t> plain = getest::Scene::Pixels();
  // The three bodies stand in it, drawn skinned.
  for (int i = 0; i < 3; ++i) EXPECT_GT(BodyPixels(i, plain), 1000) << "no body drawn for hopper " << i;

  std::srand(34);
  MobyFlame_Start(Hopper(0), 0, nullptr, 0, 0.0f, 0.0f);
  MobyPoison_Start(nullptr, Hopper(1), 0, 0, 60.0f);
  MobyGlow_Start(Hopper(2), &MobyGlow_HeroDesc, nullptr);
  EXPECT_EQ(MobyFlame_Find(Hopper(0))->sound, nullptr) << "no flame sound in the level: silent";

  for (int f = 0; f < kFrames; ++f) Frame();
  mkdir("test-frames", 0755);
  ASSERT_EQ(sceDisplaySetFrameBuf(plat::Ptr(plat::kVramBase), 512, 3, DISPLAY_SETBUF_IMMEDIATE), 0);
  EXPECT_TRUE(display::WriteShownPng("test-frames/moby-effects.png"));
  sceDisplaySetFrameBuf(nullptr, 512, 3, DISPLAY_SETBUF_IMMEDIATE);
  const std::vector<uint32_t> shown = getest::Scene::Pixels();

  // All three are still on: none ended within ten frames.
  EXPECT_EQ(MobyFlame_Count(), 1);
  EXPECT_EQ(MobyPoison_Count(), 1);
  EXPECT_EQ(MobyGlow_Count(), 1);
  // Flames and smoke rise above the first: its column changes above the head as well.
  EXPECT_GT(ChangedAbove(0, plain, shown, 0.0f, 3.0f), 100);
  EXPECT_GT(ChangedAbove(0, plain, shown, 3.0f, 4.5f), 5) << "nothing rose above the burning one";
  // The second is tinted the poison's green, and bubbles rise from it.
  EXPECT_EQ(Hopper(1)->colour, kPoisonGreen);
  EXPECT_GT(ChangedAbove(1, plain, shown, 0.0f, 3.0f), 100);
  // Sprites cover the third's bones; its colour word is left alone.
  EXPECT_EQ(Hopper(2)->colour, 0xFF000000u);
  EXPECT_GT(ChangedAbove(2, plain, shown, 0.0f, 3.0f), 100);
  EXPECT_TRUE(getest::Reports().empty());
}

}  // namespace
