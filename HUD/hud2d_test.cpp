// test-labels: hud2d
// The HUD's 2-D primitives read back from the display-list words they write.
#include "HUD/hud2d.h"

#include <gtest/gtest.h>

#include <vector>

#include "ENGINE/texture.h"
#include "HUD/hud_list_walk.h"
#include "platform/gu/gu.h"

namespace {

using namespace hudtest;

// Keeps a display list open for the length of each test, so that the HUD's drawing calls write
// words a test can read back.
class Hud2D : public testing::Test {
 protected:
  void SetUp() override {
    // The draw-state cache outlives a test; left as it was, it could skip switches that the next
    // test counts.
    TEX_Reset();
    HUD_ResetDrawState();
    sceGuStart(GU_CALL, list_, sizeof list_);
  }
  void TearDown() override { sceGuFinish(); }
  // Reads up to the current write position, so call it after the last draw under test and before
  // TearDown finishes the list.
  Walk Written() { return WalkList(list_, static_cast<const uint32_t*>(sceGuGetCursor())); }
  // Picks the words whose top byte is cmd, whole and in the order written, so a test can compare
  // their arguments too.
  static std::vector<uint32_t> Commands(const Walk& w, uint32_t cmd) {
    std::vector<uint32_t> out;
    for (uint32_t word : w.words)
      if (word >> 24 == cmd) out.push_back(word);
    return out;
  }
  alignas(16) static inline uint32_t list_[4096];
};

// The two scissor commands pack a corner as y << 10 | x, ten bits each, so 1023 is the largest
// coordinate. The far corner (2000, 2000) therefore gives the same word as the reset, and (5, 7)
// gives 7 << 10 | 5.
TEST_F(Hud2D, ClipLimitsTheFarCornerAndResetMarksTheFullRange) {
  HUD_SetClip(0, 0, 2000, 2000);
  HUD_SetClip(5, 7, 100, 200);
  HUD_ResetClip();
  const Walk w = Written();
  EXPECT_EQ(Commands(w, 0xD4), (std::vector<uint32_t>{0xD4000000u, 0xD4000000u | 7u << 10 | 5u, 0xD4000000u}));
  EXPECT_EQ(Commands(w, 0xD5), (std::vector<uint32_t>{0xD5000000u | 1023u << 10 | 1023u,
                                                      0xD5000000u | 200u << 10 | 100u, 0xD5000000u | 1023u << 10 | 1023u}));
  EXPECT_TRUE(HUD_StateValue() & HUD_STATE_FULL_CLIP);
}

TEST(Hud2DColours, ModulateAndFixedPoint) {
  for (uint32_t c : {0x00000000u, 0x12345678u, 0xFFFFFFFFu, 0x80FF0001u}) {
    EXPECT_EQ(HUD_ColourModulate(c, 0xFFFFFFFFu), c);
    // Each channel is a * (b + 1) >> 8, so 0xFF leaves it unchanged and 0x80 multiplies by 0x81.
    EXPECT_EQ(HUD_ColourModulate(c, 0x80FFFFFFu), (c & 0xFFFFFFu) | ((c >> 24) * 0x81 >> 8) << 24);
  }
  // Per channel: 0xFF * 0x40 >> 8 = 0x3F, 0x80 * 0x80 >> 8 = 0x40, 0x40 * 1 >> 8 = 0, and 0x20 *
  // 0x100 >> 8 = 0x20.
  EXPECT_EQ(HUD_ColourModulate(0xFF804020u, 0x3F7F00FFu), 0x3F400020u);
  EXPECT_EQ(HUD_ToFixed(0.0f), 0);
  EXPECT_EQ(HUD_ToFixed(1.0f), 2048);
  // A fraction comes out one below plain scaling by 2048, which would give 1024 here and 512 for
  // the 0.25 below.
  EXPECT_EQ(HUD_ToFixed(0.5f), 1023);
  EXPECT_EQ(HUD_ToFixed(2.25f), 2 * 2048 | 511);
  HudRamp r{0x00000000u, 0xFF804020u, 0.5f, 0, 1, 0.25f, 0.5f, 1, 0, 0};
  // Halfway between the colours, each channel truncated: 0xFF / 2 = 127.5 gives 0x7F.
  EXPECT_EQ(HUD_LerpColour(r), 0x7F402010u);
}

TEST(Hud2DRamp, ModesAndCountdown) {
  struct Case {
    int32_t mode;
    bool rising;
    std::vector<float> values;
  };
  const Case cases[] = {
      {HUD_RAMP_PINGPONG, true, {0.5f, 1.0f, 0.5f, 0.0f, 0.5f}},
      {HUD_RAMP_FROZEN, true, {0.0f, 0.0f, 0.0f}},
      {HUD_RAMP_STOP_AT_MAX, true, {0.5f, 1.0f, 1.0f, 1.0f}},
      {HUD_RAMP_STOP_AT_MIN, false, {0.0f, 0.0f, 0.0f}},
  };
  for (const Case& c : cases) {
    // Steps of 0.5 over 0 to 1 reach an end in two frames, so ping-pong has to turn round within
    // the five listed.
    HudRamp r{0, 0, 0.0f, 0.0f, 1.0f, 0.5f, 0.5f, uint8_t(c.rising), c.mode, 0};
    for (size_t i = 0; i < c.values.size(); ++i) {
      HUD_RampUpdate(r);
      EXPECT_FLOAT_EQ(r.value, c.values[i]) << "mode " << c.mode << " frame " << i;
    }
  }
  HudRamp r{0, 0, 0.0f, 0.0f, 1.0f, 0.5f, 0.5f, 1, 0, 0};
  HUD_RampSetMode(r, HUD_RAMP_STOP_AT_MAX, 3);
  for (int i = 0; i < 3; ++i) HUD_RampUpdate(r);
  EXPECT_EQ(r.mode, HUD_RAMP_PINGPONG) << "the countdown ends the mode";
  EXPECT_FLOAT_EQ(r.value, 1.0f);
  HUD_RampUpdate(r);
  EXPECT_FLOAT_EQ(r.value, 1.0f) << "stopped rising at the maximum; ping-pong only flips at an end";
  // Set by hand, so the fall to 0.5 does not depend on the direction the earlier updates left.
  r.rising = 0;
  HUD_RampUpdate(r);
  EXPECT_FLOAT_EQ(r.value, 0.5f);
  HUD_RampStop(r);
  EXPECT_FLOAT_EQ(r.value, 0.0f);
}

TEST_F(Hud2D, OneBindForTwoSpritesAndTexturingSwitchedAroundAFill) {
  static uint8_t junk[16];
  for (int i = 0; i < 3; ++i) HUD_SpriteTable[i + 1] = TEX_RegisterData(junk + i, 16, false, false, false);
  // Forgets the bound slot, so that the first sprite has to write its own bind.
  TEX_ResetBinding();
  HUD_Begin2D();
  HUD_DrawSpriteById(1, 100, 100, 16, 16, 0xFFFFFFFFu);
  HUD_DrawSpriteById(1, 120, 100, 16, 16, 0xFFFFFFFFu);
  HUD_FillRect(0, 0, 10, 10, 0x80000000u);
  HUD_DrawSpriteById(1, 140, 100, 16, 16, 0xFFFFFFFFu);
  HUD_DrawSpriteById(2, 160, 100, 16, 16, 0xFFFFFFFFu);
  HUD_DrawSpriteById(256, 0, 0, 16, 16, 0xFFFFFFFFu);  // outside the table: nothing
  HUD_DrawSpriteById(-1, 0, 0, 16, 16, 0xFFFFFFFFu);
  const Walk w = Written();
  // Begin2D turns texturing off, each sprite run on, the fill off.
  EXPECT_EQ(Commands(w, 0x1E), (std::vector<uint32_t>{0x1E000000u, 0x1E000001u, 0x1E000000u, 0x1E000001u}));
  // The fill between the sprites does not lose the binding, so the third draw of sprite 1 needs no
  // new call.
  EXPECT_EQ(Commands(w, 0x0A).size(), 2u) << "slot 1 called once, slot 2 once";
  ASSERT_EQ(w.draws.size(), 5u);
  EXPECT_EQ(w.draws[2].prim, uint32_t(GU_SPRITES));
  // The low two bits of the vertex type hold the texture coordinate format; 0 means none.
  EXPECT_EQ(w.draws[2].type & 3u, 0u) << "the fill is untextured";
}

TEST_F(Hud2D, CentredTextureIsHHighAndQuadsTransformAboutTheCentre) {
  HUD_DrawTextureCentered(0, 100, 50, 40, 10, 1, 2, 3, 4, 0x11223344u);
  HUD_DrawTexturedQuad(0, 100, 100, 20, 10, 1, 2, 3, 4, 2.0f, 1.0f, 0.0f);
  const Walk w = Written();
  ASSERT_EQ(w.draws.size(), 2u);
  const auto* s = reinterpret_cast<const TexturedVertex*>(w.draws[0].vertices);
  EXPECT_EQ(s[0].x, 80);
  EXPECT_EQ(s[1].x, 120);
  EXPECT_EQ(s[1].y - s[0].y, 10);
  EXPECT_EQ(s[0].u, 1);
  EXPECT_EQ(s[1].v, 4);
  EXPECT_EQ(s[0].colour, 0x11223344u);
  const auto* q = reinterpret_cast<const TexturedVertex*>(w.draws[1].vertices);
  EXPECT_EQ(w.draws[1].prim, uint32_t(GU_TRIANGLE_STRIP));
  // The half width 10 doubles to 20, giving x from 80 to 120, while the unscaled half height 5
  // puts the top at 95.
  EXPECT_EQ(q[0].x, 80) << "twice as wide about the centre";
  EXPECT_EQ(q[3].x, 120);
  EXPECT_EQ(q[0].y, 95);
  EXPECT_EQ(q[3].colour, 4u);
}

TEST_F(Hud2D, RotationTurnsCornersAboutThePivot) {
  HUD_DrawGradientQuad(100, 100, 20, 20, 1, 2, 3, 4, 1.0f, 1.0f, 1.5707963f);
  const Walk w = Written();
  ASSERT_EQ(w.draws.size(), 1u);
  // Untextured vertices start with the colour; TexturedVertex, with u and v in front, would
  // misread them.
  struct V {
    uint32_t colour;
    int16_t x, y, z, pad;
  };
  const auto* v = reinterpret_cast<const V*>(w.draws[0].vertices);
  // (-10, -10) turned a quarter: (10, -10) give or take the fixed point's truncation.
  EXPECT_NEAR(v[0].x, 110, 1);
  EXPECT_NEAR(v[0].y, 90, 1);
  EXPECT_EQ(v[0].colour, 1u);
}

}  // namespace
