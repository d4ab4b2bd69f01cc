// test-labels: weaponfx faults
#include "EFFECTS/BlasterFx.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "CORE/Player/player.h"
#include "CORE/Player/weapon.h"
#include "EFFECTS/fx_common.h"
#include "EFFECTS/fx_test_fixture.h"
#include "EFFECTS/sprites.h"
#include "ENGINE/draw.h"
#include "ENGINE/light.h"
#include "ENGINE/moby.h"

namespace {

class BlasterFx : public fxtest::ParticleTest {
 protected:
  void SetUp() override {
    ParticleTest::SetUp();
    std::srand(5);
    ASSERT_TRUE(fxtest::PictureTestMemory());
    DRAW_BeginFrame();
    weapon_ = Moby{};
    weapon_.matrix.m[0] = weapon_.matrix.m[5] = weapon_.matrix.m[10] = weapon_.matrix.m[15] = 1.0f;
    weapon_.matrix.m[12] = 1.0f, weapon_.matrix.m[13] = 2.0f, weapon_.matrix.m[14] = 6.0f;
    WEAPONFX_Clear(&glow_);
    WEAPONFX_InitLight(&flash_);
    heroObject.playerSlot = -1;  // the one player, as the hero's start sets it
    if (WeaponInfo* info = WEAPON_GetInfo(2, heroObject.playerSlot)) info->level = 0;
    LIGHT_ClearDynamic();
  }
  void TearDown() override {
    WEAPONFX_ReleaseSprites(&glow_);
    DRAW_Shutdown();
    ParticleTest::TearDown();
  }
  // One frame of the flash on a fresh draw frame: the items it pushed.
  std::vector<DRAW_Item> FlashFrame() {
    DRAW_BeginFrame();
    WEAPONFX_Update(&weapon_, &flash_);
    return std::vector<DRAW_Item>(DRAW_Items(), DRAW_Items() + DRAW_ItemCount());
  }
  static const DRAW_Vertex8* V(const DRAW_Item& item) { return static_cast<const DRAW_Vertex8*>(item.data); }
  // The glow's update and the particle pass of one frame (which runs the sprites' own callbacks).
  void GlowFrame(float spread = 0.0f) {
    WEAPONFX_UpdateFlash(&weapon_, &glow_, spread);
    Frame();
  }
  Moby weapon_;
  WeaponGlow glow_;
  MuzzleFlash flash_;
};

TEST_F(BlasterFx, AShotsFlashIsDrawnBrightThenFaintAndASecondShotRestartsItAtANewAngle) {
  WEAPONFX_StartFlash(&weapon_, &flash_, 0x181);
  EXPECT_FLOAT_EQ(flash_.flashTime, 2.00004f);
  EXPECT_EQ(flash_.shotCount, -127) << "the low byte, sign-extended";
  struct Expect {
    uint32_t alpha[3];
  };
  const Expect frames[] = {{{0xC8, 0xFF, 0xFF}}, {{0x32, 0x3F, 0x3F}}};
  for (const Expect& e : frames) {
    const std::vector<DRAW_Item> items = FlashFrame();
    ASSERT_EQ(items.size(), 3u);
    for (int32_t q = 0; q < 3; ++q) {
      EXPECT_EQ(items[size_t(q)].key, WEAPONFX_FlashKeys[q]);
      EXPECT_EQ(items[size_t(q)].count, 6u);
      EXPECT_EQ(V(items[size_t(q)])[0].colour >> 24, e.alpha[q]) << q;
    }
    // Level 0: blue; the core is white.
    EXPECT_EQ(V(items[0])[0].colour & 0xFFFFFFu, 0x4080FFu);
    EXPECT_EQ(V(items[2])[0].colour & 0xFFFFFFu, 0xFFFFFFu);
  }
  EXPECT_EQ(flash_.flashTime, 0.0f) << "2.00004 frames: two drawn, then none";
  EXPECT_TRUE(FlashFrame().empty());

  // A shot during a flash: full time again, and the turned quad at its new angle.
  WEAPONFX_StartFlash(&weapon_, &flash_, 1);
  const float angle = flash_.flashAngle;
  const VEC3 before{V(FlashFrame()[1])[0].x, 0, 0};
  WEAPONFX_StartFlash(&weapon_, &flash_, 2);
  EXPECT_FLOAT_EQ(flash_.flashTime, 2.00004f);
  EXPECT_NE(flash_.flashAngle, angle);
  const std::vector<DRAW_Item> again = FlashFrame();
  ASSERT_EQ(again.size(), 3u);
  EXPECT_EQ(V(again[1])[0].colour >> 24, 0xFFu) << "bright again";
  EXPECT_NE(V(again[1])[0].x, before.x);
}

TEST_F(BlasterFx, LevelOneTakesTheSecondColour) {
  WeaponInfo* info = WEAPON_GetInfo(2, heroObject.playerSlot);
  ASSERT_NE(info, nullptr);
  info->level = 1;
  WEAPONFX_StartFlash(&weapon_, &flash_, 1);
  const std::vector<DRAW_Item> items = FlashFrame();
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(V(items[1])[0].colour, 0xFFFFA060u);
}

// No camera has run in this program: the quads lie in the world's x-y plane around the muzzle
// point (0.2 along the weapon's row 0, -0.9 along row 1), as one joined strip each.
TEST_F(BlasterFx, WithoutACameraTheQuadsFaceTheWorldAxes) {
  ASSERT_EQ(CAM_GetViewCamera(), nullptr);
  weapon_.matrix.m[0] = 2.0f;  // rows are normalised first
  WEAPONFX_StartFlash(&weapon_, &flash_, 1);
  const std::vector<DRAW_Item> items = FlashFrame();
  ASSERT_EQ(items.size(), 3u);
  const VEC3 P{1.2f, 1.1f, 6.0f};
  const float half[3] = {1.2f, 0.72f, 0.504f};
  for (int32_t q : {0, 2}) {
    const DRAW_Vertex8* v = V(items[size_t(q)]);
    const float h = half[q];
    const float corners[6][4] = {{h, h, 0, 0}, {h, h, 0, 0}, {-h, h, 0, 1}, {h, -h, 1, 0}, {-h, -h, 1, 1},
                                 {-h, -h, 1, 1}};
    for (int32_t i = 0; i < 6; ++i) {
      SCOPED_TRACE(testing::Message() << "quad " << q << " vertex " << i);
      EXPECT_NEAR(v[i].x, P.x + corners[i][0], 1e-5f);
      EXPECT_NEAR(v[i].y, P.y + corners[i][1], 1e-5f);
      EXPECT_NEAR(v[i].z, P.z, 1e-5f);
      EXPECT_EQ(v[i].u, corners[i][2]);
      EXPECT_EQ(v[i].v, corners[i][3]);
    }
  }
  // The turned quad stays in the same plane, at 0.72 x sqrt 2 from the point.
  for (int32_t i = 0; i < 6; ++i) {
    const DRAW_Vertex8& v = V(items[1])[i];
    EXPECT_NEAR(v.z, P.z, 1e-5f);
    EXPECT_NEAR(std::hypot(v.x - P.x, v.y - P.y), 0.72f * std::sqrt(2.0f), 1e-4f);
  }
}

TEST_F(BlasterFx, UnderRoomForThreeQuadsTheFlashWaitsForTheNextFrame) {
  WEAPONFX_StartFlash(&weapon_, &flash_, 1);
  DRAW_BeginFrame();
  // Eat the buffer down to below 432 bytes of format-8 room.
  uint32_t left = 0;
  while (DRAW_PeekVertices(8, &left) && left >= WEAPONFX_FLASH_VERTEX_BYTES) DRAW_ReserveVertices(1, 0);
  ASSERT_GE(left, WEAPONFX_FLASH_VERTEX_BYTES - 12);
  WEAPONFX_Update(&weapon_, &flash_);
  EXPECT_EQ(DRAW_ItemCount(), 0u);
  EXPECT_FLOAT_EQ(flash_.flashTime, 2.00004f) << "kept";
  EXPECT_EQ(FlashFrame().size(), 3u);
  EXPECT_EQ(V(FlashFrame()[0])[0].colour >> 24, 0x32u) << "the faint frame comes next";
}

TEST_F(BlasterFx, AShotsLightShinesWithRadiiFifteenTenAndFive) {
  const float radii[] = {15.0f, 10.0f, 5.0f};
  int32_t animState = 0;
  WEAPONFX_StartFire(&weapon_, &animState, &flash_, 1);
  EXPECT_EQ(animState, 3);
  for (float r : radii) {
    LIGHT_ClearDynamic();
    WEAPONFX_UpdateLight(&flash_);
    ASSERT_EQ(dynamicLightCount, 1u) << r;
    EXPECT_EQ(dynamicLights[0].radius, r);
    EXPECT_EQ(dynamicLights[0].colour, 0xFF7FCCFFu);
    EXPECT_EQ(dynamicLights[0].position.z, 6.0f);
  }
  LIGHT_ClearDynamic();
  WEAPONFX_UpdateLight(&flash_);
  EXPECT_EQ(dynamicLightCount, 0u);
  flash_.lightRadius = 0.01f;
  WEAPONFX_UpdateLight(&flash_);
  EXPECT_EQ(dynamicLightCount, 0u) << "exactly 0.01 is no light";
}

TEST_F(BlasterFx, BindingPutsTheLevelTexturesIntoTheKeysTextureBitsOnly) {
  for (uint32_t k : WEAPONFX_FlashKeys) EXPECT_EQ(DRAW_KeyTexture(k), 4u) << "before the level is known";
  TEXSIG_ResolveAll();  // no level: every slot draws untextured
  WEAPONFX_BindTextures();
  const uint32_t expected[3] = {0x800430E1u, 0x88043061u, 0x90043061u};
  for (int32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(DRAW_KeyTexture(WEAPONFX_FlashKeys[i]), uint32_t(TEXSIG_NONE)) << i;
    EXPECT_EQ(WEAPONFX_FlashKeys[i] & ~(0x7FFu << 16), expected[i] & ~(0x7FFu << 16)) << i;
  }
}

TEST_F(BlasterFx, SpreadZeroPutsTheFrontGlowSpritesPairwiseOnEachOther) {
  struct Case {
    float spread;
    float z[4];
  };
  const Case cases[] = {{0.0f, {0.06f, -0.06f, 0.06f, -0.06f}}, {0.15f, {0.21f, 0.09f, -0.09f, -0.21f}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.spread);
    WEAPONFX_ReleaseSprites(&glow_);
    WEAPONFX_Clear(&glow_);
    WEAPONFX_UpdateFlash(&weapon_, &glow_, c.spread);
    EXPECT_EQ(glow_.phase, WEAPONFX_GLOW_FADE_IN);
    for (int32_t i = 0; i < 4; ++i) {
      ASSERT_NE(glow_.sprites[i], nullptr);
      EXPECT_NEAR(FX_Fields<CameraSpriteFields>(glow_.sprites[i])->offset.z, c.z[i], 1e-6f) << i;
      EXPECT_EQ(FX_Fields<CameraSpriteFields>(glow_.sprites[i])->anchor, &weapon_);
    }
  }
}

// Every sprite fades to its target over 60 frames, then swings 48 below it and back; sprites 6
// and 7, past the six-entry target table, use their spawn alphas 0x60 and 0x40.
TEST_F(BlasterFx, TheGlowFadesInOverSixtyFramesThenPulsesBelowItsTargets) {
  const uint32_t target[8] = {0x50, 0x50, 0x40, 0x80, 0x80, 0x40, 0x60, 0x40};
  for (int32_t i = 0; i < 8; ++i) EXPECT_EQ(WEAPONFX_GlowTargetAlpha(i), target[i]) << i;
  GlowFrame();  // spawns
  for (int32_t f = 0; f < 60; ++f) {
    GlowFrame();
    for (int32_t i = 0; i < 8; ++i) {
      ASSERT_NE(glow_.sprites[i], nullptr);
      ASSERT_EQ(FX_Alpha(glow_.sprites[i]->colour), uint32_t(float(target[i]) * float(f) / 60.0f)) << f << " " << i;
    }
  }
  EXPECT_EQ(glow_.phase, WEAPONFX_GLOW_PULSE);
  std::vector<uint32_t> low(8, 255), high(8, 0);
  for (int32_t f = 0; f < 130; ++f) {
    GlowFrame();
    for (int32_t i = 0; i < 8; ++i) {
      low[size_t(i)] = std::min(low[size_t(i)], FX_Alpha(glow_.sprites[i]->colour));
      high[size_t(i)] = std::max(high[size_t(i)], FX_Alpha(glow_.sprites[i]->colour));
    }
  }
  for (int32_t i = 0; i < 8; ++i) {
    EXPECT_EQ(low[size_t(i)], target[i] - 48) << i;
    EXPECT_GE(high[size_t(i)], target[i] - 1) << i;
    EXPECT_LE(high[size_t(i)], target[i]) << i;
  }
}

// The sprites end themselves with a dying weapon: the glow then holds no pointer to them, so its
// updates and release touch no freed record and free nothing twice.
TEST_F(BlasterFx, GlowSpritesThatEndWithTheirWeaponLeaveNoPointerBehind) {
  GlowFrame();
  GlowFrame();
  ASSERT_GT(PAR_SplitBlockCount(), 0);
  weapon_.flags |= 2u << MOBY_FLAG_DYING_SHIFT;
  Frame();
  for (FX_QuadPrimitive* s : glow_.sprites) EXPECT_EQ(s, nullptr);
  EXPECT_EQ(PAR_SplitBlockCount(), 0) << "every sprite went back";
  // A record spawned in their place is not written by the glow, nor freed by the release.
  const VEC3 at{0, 0, 0};
  FX_QuadPrimitive* other = FX_SpawnCameraSprite(0, 0x11223344u, nullptr, &at, 0, 7, 1, 0, 0.1f, 0.0f, -1.0f);
  ASSERT_NE(other, nullptr);
  WEAPONFX_UpdateFlash(&weapon_, &glow_, 0.0f);
  EXPECT_EQ(other->colour, 0x11223344u);
  WEAPONFX_ReleaseSprites(&glow_);
  EXPECT_GT(PAR_SplitBlockCount(), 0) << "the other record is still held";
  FX_FreeSprite(other);
}

TEST_F(BlasterFx, ReleaseFreesTheGlowAndClearsItsPointers) {
  GlowFrame();
  ASSERT_GT(PAR_SplitBlockCount(), 0);
  WEAPONFX_ReleaseSprites(&glow_);
  for (FX_QuadPrimitive* s : glow_.sprites) EXPECT_EQ(s, nullptr);
  EXPECT_EQ(PAR_SplitBlockCount(), 0);
  EXPECT_EQ(Frame(), 0u);
}

}  // namespace
