// test-labels: fxmodules hero
#include "EFFECTS/HeroGlow.h"

#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "CORE/frame_timing.h"
#include "EFFECTS/MobyGlow.h"
#include "EFFECTS/fx_test_support.h"
#include "ENGINE/anim_skeleton.h"
#include "ENGINE/anim_types.h"
#include "ENGINE/draw_test_view.h"
#include "MOBYS/ChameleonDecoy/ChameleonDecoy.h"
#include "MOBYS/weapon_test_rig.h"
#include "platform/kernel/kernel.h"

namespace {

using fxtest::Skeleton;

// Sprites of the key (its primitive kind and format aside) queued this frame.
uint32_t Sprites(uint32_t key) {
  uint32_t n = 0;
  for (uint32_t i = 0; i < DRAW_ItemCount(); ++i)
    if ((DRAW_Items()[i].key & ~0x3Fu) == (key & ~0x3Fu)) n += DRAW_Items()[i].count / 2;
  return n;
}

class HeroGlowTest : public weaponrig::Rig {
 protected:
  void SetUp() override {
    weaponrig::Rig::SetUp();
    fxtest::ParticleMemory();
    HeroLinks_Init();
  }
  void TearDown() override {
    HeroLinks_Stop();
    ChargeFx_Reset();
    GLOW_ResetAll();
    DRAW_Shutdown();
    PAR_Shutdown();
    plat::KernelUseVirtualClock(false);
    weaponrig::Rig::TearDown();
  }
  // One glitter frame on an emptied draw queue.
  void GlitterFrame() {
    if (!DRAW_BuffersReady()) DRAWTEST_StartQueue();
    DRAW_BeginFrame();
    MOBY_FlashReset();
    HeroGlow_Update();
  }
};

// Moving: a decoy in the first frame, then one every 30; the remembered decoy bursts every frame
// while it is active, not once it is gone. Standing again: the glitter fades over the next frames
// and stops once the strength is exactly 1.
TEST_F(HeroGlowTest, GlitterDropsADecoyEveryThirtyFramesAndFadesOutWhenStill) {
  MobyType* decoys = AddWeaponType(ChameleonDecoy_Class, 3, CHAMELEON_DECOY_SIG);
  Build();
  hero().matrix.m[14] = 3.0f;
  heroObject.heroMoby->matrix.m[14] = 3.0f;
  Skeleton skin(112);
  HeroGlow_Init();
  hero().speed.value = 1.0f;
  GlitterFrame();
  EXPECT_EQ(Active(decoys), 1) << "the first decoy at once";
  EXPECT_EQ(Sprites(HeroGlow_Key), 59u);
  for (int frame = 2; frame <= 30; ++frame) {
    GlitterFrame();
    EXPECT_EQ(Sprites(ChameleonDecoy_SpriteKey), 59u) << frame;
  }
  EXPECT_EQ(Active(decoys), 1);
  GlitterFrame();
  EXPECT_EQ(Active(decoys), 2) << "frame 31";
  Moby* latest = HeroGlow_GetState()->decoy;
  ASSERT_NE(latest, nullptr);
  latest->flags &= ~uint32_t(MOBY_FLAG_ACTIVE);
  GlitterFrame();
  EXPECT_EQ(Sprites(ChameleonDecoy_SpriteKey), 0u) << "an inactive decoy gets no burst";

  hero().speed.value = 0.0f;
  int glittering = 0;
  for (int frame = 0; frame < 15; ++frame) {
    GlitterFrame();
    glittering += Sprites(HeroGlow_Key) > 0;
  }
  EXPECT_EQ(glittering, 9) << "strengths 0.1 to 0.9; at 1 it stops";
  EXPECT_EQ(HeroGlow_GetState()->strength, 1.0f);
  EXPECT_EQ(Active(decoys), 1) << "no decoy while still (the one set inactive aside)";
}

// The demo hero's skin has 105 joints: the glitter joints 105 to 111 are past it and get no
// sparkle (the palette there holds another model's pose).
TEST_F(HeroGlowTest, GlitterSkipsJointsTheSkinDoesNotHave) {
  Build();
  heroObject.heroMoby->matrix.m[14] = 3.0f;
  Skeleton skin(105);
  HeroGlow_Init();
  DRAWTEST_StartQueue();
  HeroGlow_Apply(&heroObject);
  EXPECT_EQ(Sprites(HeroGlow_Key), 52u);
}

// An arc's two ends are different joints of the candidates the skin has; with fewer than two such
// candidates no arc starts (drawing the second end again would never end, or divide by zero).
TEST_F(HeroGlowTest, ArcEndsAreTwoDifferentJointsOfTheSkin) {
  Build();
  Skeleton skin(13);
  SpawnerDesc desc{6, 0.1f, 0.2f, 0.5f, uint32_t(SPAWNER_Begin(0x58004441u)), 0.1f, 0.2f, 0.2f, 1, 1, 0xFFFFCC20u,
                   0.05f, 0.2f, 0.05f, 0.05f, 0.5f, 0.75f};
  Moby wrench{};
  wrench.matrix.m[0] = wrench.matrix.m[5] = wrench.matrix.m[10] = wrench.matrix.m[15] = 1.0f;
  struct Case {
    std::vector<uint32_t> joints;
    std::set<uint32_t> ends;  // empty: no arc
  } cases[] = {{{1, 8, 12}, {1, 8, 12}}, {{1, 8, 200}, {1, 8}}, {{5}, {}}, {{}, {}}, {{5, 5, 5}, {}}};
  for (const Case& c : cases) {
    for (int draw = 0; draw < 100; ++draw) {
      HeroLink link{};
      HeroLinks_StartLink(&link, &desc, &wrench, c.joints.data(), int32_t(c.joints.size()));
      if (c.ends.empty()) {
        EXPECT_EQ(link.node.desc, nullptr) << c.joints.size();
        continue;
      }
      ASSERT_EQ(link.node.desc, &desc);
      EXPECT_NE(link.jointA, link.jointB);
      EXPECT_TRUE(c.ends.count(link.jointA) && c.ends.count(link.jointB)) << link.jointA << " " << link.jointB;
      SPAWNER_Reset(&link.node);
    }
  }
}

TEST_F(HeroGlowTest, StoppingIdleWrenchArcsAnswersZeroAndLeavesTheHerosRunning) {
  Build();
  Skeleton skin(105);
  HeroLinks_Start(heroObject.heroMoby);
  ASSERT_EQ(HeroLinks_IsActive(), 1);
  for (int i = 0; i < 3; ++i) ASSERT_NE(HeroLinks_Get(0, i)->node.desc, nullptr) << i;
  EXPECT_EQ(WrenchLinks_Stop(), 0);
  EXPECT_EQ(HeroLinks_IsActive(), 1);
  for (int i = 0; i < 3; ++i) EXPECT_NE(HeroLinks_Get(0, i)->node.desc, nullptr) << i;
  Moby wrench{};
  WrenchLinks_Start(&wrench);
  EXPECT_EQ(WrenchLinks_IsActive(), 1);
  EXPECT_EQ(WrenchLinks_Stop(), 1);
  EXPECT_EQ(WrenchLinks_IsActive(), 0);
  for (int i = 0; i < 2; ++i) EXPECT_EQ(HeroLinks_Get(1, i)->node.desc, nullptr) << i;
  HeroLinks_Stop();
  EXPECT_EQ(HeroLinks_IsActive(), 0);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(HeroLinks_Get(0, i)->node.desc, nullptr) << i;
}

// The charge fills only past 15; full, a total above 10.0005 glows the armor with the fastest ramp
// (kind 0), one above 5 with kind 1, and each glow started takes one unit.
TEST_F(HeroGlowTest, ChargeFillsPastFifteenAndGlowsFasterTheFullerItIs) {
  Build();
  ChargeFx_Reset();
  ChargeFx_Add(15.0f);
  EXPECT_EQ(ChargeFx_IsFull(), 0);
  ChargeFx_Reset();
  ChargeFx_Add(16.0f);
  EXPECT_EQ(ChargeFx_IsFull(), 1);
  ChargeFx_Add(-10.0f);
  EXPECT_EQ(ChargeFx_Total(), 16.0f) << "ignored while full";

  Moby armor{}, reference{};
  armor.flags = reference.flags = MOBY_FLAG_ACTIVE;
  heroObject.armor[0] = &armor;
  plat::KernelUseVirtualClock(true);
  plat::KernelSetVirtualClock(0);
  TIMER_Update();
  while (ChargeFx_Total() > 11.0f) {
    GLOW_ResetAll();
    ChargeFx_Update();
  }
  for (auto [total, kind] : {std::pair{11.0f, 0}, std::pair{10.0f, 1}}) {
    ASSERT_EQ(ChargeFx_Total(), total);
    GLOW_ResetAll();
    ChargeFx_Update();
    EXPECT_EQ(ChargeFx_Total(), total - 1.0f);
    ASSERT_EQ(GLOW_HasEntry(&armor), 1);
    GLOW_AddPreset(&reference, 0xFF4040FFu, kind, 0);
    for (int frame = 0; frame < 3; ++frame) {
      plat::KernelAdvanceVirtualClock(33333);
      TIMER_Update();
      MOBY_FlashReset();
      GLOW_Prune();
      GLOW_Update();
      EXPECT_EQ(armor.colour, reference.colour) << total << " frame " << frame;
    }
  }
  heroObject.armor[0] = nullptr;
}

}  // namespace
