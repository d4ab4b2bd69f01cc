// test-labels: screenfx
#include "ENGINE/rendereffect.h"

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ENGINE/UTIL/PSPVRAM.h"
#include "ENGINE/bloom.h"
#include "ENGINE/draw.h"
#include "ENGINE/material.h"
#include "SHARED/error.h"
#include "SHARED/mempool.h"
#include "platform/gu/gu.h"
#include "platform/memmap/memmap.h"

namespace {

// The commands are recorded here so that the tests can read the words back.
alignas(64) uint32_t g_list[65536];
constexpr uint32_t kPoolAddr = 0x09000000u;

// Gives each test a fresh pool, draw queue and effect state and an open command list, so whatever
// an effect draws can be read as the words between two cursor positions.
class ScreenFxTest : public testing::Test {
 protected:
  void SetUp() override {
    // The pool comes first because the bloom recordings built further down are allocated from it.
    MEM_AttachBlock(plat::Ptr(kPoolAddr), 0x400000);
    DRAW_Shutdown();
    DRAW_ResetReservations();
    DRAW_Reserve(512, 0x40000, 0x10000);
    DRAW_AllocBuffers();
    DRAW_BeginFrame();
    // Without this reset the built flag of an earlier test would make InitDistortion skip the
    // build and keep recordings that point into the old pool.
    RENDEREFFECT_Reset();
    RENDEREFFECT_InitDistortion();
    sceGuStart(GU_CALL, g_list, sizeof g_list);
    DRAW_FlipVertexBuffers();
    // These globals outlive a test, so each is set to a known value. They come after
    // InitDistortion because it chooses RENDEREFFECT_UseBloom from the current level.
    RENDER_StencilMarked = 0;
    RENDEREFFECT_GlowAlpha = 255;
    RENDEREFFECT_GlowForce = 0;
    RENDEREFFECT_UseBloom = 0;
    RENDEREFFECT_DistortionOn = 0;
    RENDEREFFECT_OverlayAlpha = 0;
    RENDEREFFECT_TintOn = 0;
  }
  void TearDown() override {
    sceGuFinish();
    DRAW_Shutdown();
    RENDEREFFECT_Reset();
  }
  // Copies the words recorded from index from, as given by Cursor, up to the present cursor.
  static std::vector<uint32_t> Since(uint32_t from) {
    return std::vector<uint32_t>(g_list + from, static_cast<uint32_t*>(sceGuGetCursor()));
  }
  static uint32_t Cursor() { return uint32_t(static_cast<uint32_t*>(sceGuGetCursor()) - g_list); }
};

TEST_F(ScreenFxTest, NothingMarkedAndNothingInLayer12DrawsNothing) {
  DRAW_SortItems();
  const uint32_t before = Cursor();
  RENDEREFFECT_Update(1.0f / 30);
  EXPECT_EQ(Cursor(), before) << "no screen copy, no glow";
  // A layer-12 item: the screen is copied into the 128 x 64 target and the layer drawn over it.
  void* v = DRAW_ReserveVertices(2, 1);
  // The key carries the layer number from bit 27 upward. The items are sorted again after the
  // push, before Update counts the layer.
  ASSERT_TRUE(v && DRAW_PushItem(v, 2, 12u << 27 | 2045u << 16 | 0x3000 | 1 << 6 | 4, 0, 0, nullptr));
  DRAW_SortItems();
  RENDEREFFECT_Update(1.0f / 30);
  EXPECT_GT(Cursor(), before);
  // A width of 128 shows that the layer copy shaped the target; the small glow would have left 64.
  EXPECT_EQ(VRAM_EffectTarget.width, 128);
  EXPECT_EQ(VRAM_EffectTarget.stride, 128);
}

TEST_F(ScreenFxTest, TheMarkedGlowBlursA64x64CopyWithFallingAlphas) {
  DRAW_SortItems();
  RENDER_StencilMarked = 1;
  const uint32_t before = Cursor();
  RENDEREFFECT_Update(1.0f / 30);
  EXPECT_EQ(VRAM_EffectTarget.width, 64);
  // Words with command byte 0x58 carry the sprite alpha. Equal neighbours are folded into one,
  // since the sprites of one blur round share a colour.
  std::vector<uint32_t> alphas;
  for (uint32_t w : Since(before))
    if ((w >> 24) == 0x58 && (alphas.empty() || alphas.back() != w)) alphas.push_back(w);
  const std::vector<uint32_t> blur = {0x5800005Au, 0x58000048u, 0x58000036u, 0x58000024u, 0x58000012u};
  // The list is compared from its end, so alphas set earlier by the screen copy do not matter. The
  // last entry is the stretched sprite and the five before it are the blur rounds.
  ASSERT_GE(alphas.size(), blur.size() + 1);
  for (size_t i = 0; i < blur.size(); ++i) EXPECT_EQ(alphas[alphas.size() - blur.size() - 1 + i], blur[i]) << i;
  EXPECT_EQ(alphas.back(), 0x580000FFu) << "stretched over the screen with the glow alpha";
  // The bloom levels call their recording instead.
  RENDEREFFECT_UseBloom = 1;
  const uint32_t at = Cursor();
  RENDEREFFECT_DrawGlow(255, 0);
  const std::vector<uint32_t> call = Since(at);
  // The call word has room for only 24 address bits, so a word for the upper bits has to go before
  // it.
  ASSERT_EQ(call.size(), 2u);
  // Recording 0 is expected because the frame target still has the colour offset it had when SetUp
  // built the recordings.
  const uint32_t a = uint32_t(reinterpret_cast<uintptr_t>(RENDEREFFECT_BloomRecording(0)));
  EXPECT_EQ(call[1], 0x0A000000u | (a & 0xFFFFFFu));
}

TEST_F(ScreenFxTest, ClearThenRestoreBringsBackTheSavedParameters) {
  RENDEREFFECT_OverlayAlpha = 40;
  RENDEREFFECT_TintOn = 1;
  RENDEREFFECT_DistortionOn = 1;
  RENDEREFFECT_SaveParams();
  RENDEREFFECT_ClearParams();
  // The three values are unsigned, so a sum of zero proves that each one is zero.
  EXPECT_EQ(RENDEREFFECT_OverlayAlpha + RENDEREFFECT_TintOn + RENDEREFFECT_DistortionOn, 0);
  RENDEREFFECT_RestoreParams();
  EXPECT_EQ(RENDEREFFECT_OverlayAlpha, 40);
  EXPECT_EQ(RENDEREFFECT_TintOn, 1);
  EXPECT_EQ(RENDEREFFECT_DistortionOn, 1);
}

TEST_F(ScreenFxTest, TablesFalloffAlphaRampAndWrappingSines) {
  EXPECT_EQ(RENDEREFFECT_Falloff(24, 17), 0);
  // 24 columns from the centre times 4 gives 96. The corner adds 17 rows: 576 + 289 * 1.7777778 is
  // about 1089.8, whose root is 33.01, and four times that truncates to 132.
  EXPECT_EQ(RENDEREFFECT_Falloff(0, 17), 96);
  EXPECT_EQ(RENDEREFFECT_Falloff(0, 0), 132);
  EXPECT_EQ(RENDEREFFECT_AlphaNibble(63), 0u);
  EXPECT_EQ(RENDEREFFECT_AlphaNibble(64), 0u);
  EXPECT_EQ(RENDEREFFECT_AlphaNibble(70), 3u);
  // The first falloff with full alpha: 24 * 10 >> 4 is 15, while 87 would still give 230 >> 4 =
  // 14.
  EXPECT_EQ(RENDEREFFECT_AlphaNibble(88), 15u);
  EXPECT_EQ(RENDEREFFECT_AlphaNibble(200), 15u);
  const float kPi = 3.14159265f;
  EXPECT_FLOAT_EQ(RENDEREFFECT_Sin(kPi / 2), 1.0f);
  EXPECT_NEAR(RENDEREFFECT_Sin(-kPi / 2), -1.0f, 1e-6) << "entry 96";
  EXPECT_NEAR(RENDEREFFECT_Cos(-kPi), -1.0f, 1e-6) << "entry (-64 + 32) & 127";
  EXPECT_NEAR(RENDEREFFECT_Sin(-0.01f), 0.0f, 1e-6) << "truncation toward zero: entry 0";
  // The distortion draws 48 strips of 70 vertices.
  RENDEREFFECT_DistortionOn = 1;
  const uint32_t before = Cursor();
  RENDEREFFECT_DrawDistortion(0.5f);
  uint32_t strips = 0;
  // The low half of the word is the vertex count, 0x46 or 70, two for each of the 35 grid rows.
  // The 49 columns leave 48 strips between them.
  for (uint32_t w : Since(before)) strips += w == 0x04040046u;
  EXPECT_EQ(strips, 48u);
}

// Needs no fixture, as the selection only writes globals. The levels outside the list are checked
// too, so a bloom left on from the level before would show.
TEST(ScreenFxLevels, TheRecordedBloomServesItsSevenLevels) {
  for (int level = 0; level < 30; ++level) {
    RENDEREFFECT_SelectForLevelNumber(level);
    const bool bloom = level == 1 || level == 2 || level == 4 || level == 8 || level == 10 || level == 22 || level == 23;
    EXPECT_EQ(RENDEREFFECT_UseBloom, bloom ? 1 : 0) << level;
  }
}

// ---- Bloom ----------------------------------------------------------------------------------------

struct Recorded {
  std::vector<const GECMD_Image*> drawBuffers;
  std::vector<uint32_t> fixA;
  std::vector<uint32_t> doubling;
};
// The hooks below capture nothing and reach their log through this pointer, so only the Recorded
// given last is filled, and it must outlive the writer's use.
Recorded* g_rec = nullptr;
GECMD_Operations g_ops;

GECMD_Writer RecordingWriter(Recorded* r) {
  g_rec = r;
  GECMD_Writer w;
  GECMD_Init(&w, nullptr, 0x100000, nullptr, 0x100000);
  // The hooks go into a copy of the table, which leaves the shared one as it was. Each hook logs
  // its argument and then calls the real operation, so the writer's own state still advances.
  g_ops = *w.ops;
  g_ops.SetDrawBuffer = [](GECMD_Writer* w, const GECMD_Image* i) {
    g_rec->drawBuffers.push_back(i);
    GECMD_SetDrawBuffer(w, i);
  };
  g_ops.SetBlend = [](GECMD_Writer* w, uint32_t op, uint32_t s, uint32_t d, uint32_t a, uint32_t b) {
    g_rec->fixA.push_back(a);
    GECMD_SetBlend(w, op, s, d, a, b);
  };
  g_ops.SetTexFunc = [](GECMD_Writer* w, uint32_t tcc, uint32_t dbl) {
    g_rec->doubling.push_back(dbl);
    GECMD_SetTexFunc(w, tcc, dbl);
  };
  w.ops = &g_ops;
  return w;
}

TEST(Bloom, ThePyramidHalvesPadsAndStartsEachLevelOn8192Bytes) {
  GECMD_Image chain[5];
  const VRAM_Target frame = {0x88000, 0x110000, 480, 272, 512, 3};
  // The start 0x154100 is deliberately off a boundary: the next multiple of 8192 is 0x156000,
  // where level 1 must begin.
  GECMD_BuildPyramid(chain, 4, 1, 0x154100, &frame, 1);
  const uint32_t sizes[5][2] = {{480, 272}, {240, 136}, {120, 68}, {60, 34}, {30, 17}};
  for (int k = 0; k < 5; ++k) {
    EXPECT_EQ(chain[k].width, sizes[k][0]) << k;
    EXPECT_EQ(chain[k].height, sizes[k][1]) << k;
  }
  EXPECT_EQ(chain[0].sourceFlag, 1u);
  EXPECT_EQ(chain[1].sourceFlag, 0u);
  // A width of 60 is no power of two, so it gets one column of padding, and the stride rises to
  // the next power of two, 64.
  EXPECT_EQ(chain[3].paddedWidth, 61u);
  EXPECT_EQ(chain[3].stride, 64u);
  EXPECT_EQ(chain[1].vramOffset, 0x156000u);
  for (int k = 2; k < 5; ++k) {
    EXPECT_EQ(chain[k].vramOffset % 8192, 0u);
    // At two bytes a pixel, a level may not start before the padded rows of the one above it end.
    EXPECT_GE(chain[k].vramOffset, chain[k - 1].vramOffset + chain[k - 1].stride * chain[k - 1].paddedHeight * 2);
  }
  const VRAM_Target square = {0, 0, 128, 128, 128, 3};
  GECMD_BuildPyramid(chain, 1, 1, 0, &square, 1);
  EXPECT_EQ(chain[1].paddedWidth, 64u) << "a power of two has no padding";
  EXPECT_EQ(chain[1].paddedHeight, 64u);
}

TEST(Bloom, TheCountingPassMeasuresExactlyWhatTheWritingPassWrites) {
  GECMD_Image chain[5];
  const VRAM_Target frame = {0x88000, 0x110000, 480, 272, 512, 3};
  GECMD_BuildPyramid(chain, 4, 1, 0x154000, &frame, 1);
  uint32_t commandBytes = 0, vertexBytes = 0;
  GECMD_MeasureBloom(chain, GECMD_BloomTable, 4, &commandBytes, &vertexBytes);
  ASSERT_GT(commandBytes, 0u);
  ASSERT_GT(vertexBytes, 0u);
  // Sixteen spare words behind the measured size keep the marker value, so a write past the end
  // would be seen.
  std::vector<uint32_t> buffer((commandBytes + vertexBytes) / 4 + 16, 0xDEADBEEFu);
  auto* bytes = reinterpret_cast<uint8_t*>(buffer.data());
  GECMD_Writer w;
  GECMD_Init(&w, bytes, commandBytes, bytes + commandBytes, vertexBytes);
  GECMD_RecordBloom(&w, chain, GECMD_BloomTable, 4);
  EXPECT_EQ(GECMD_CommandBytes(&w), commandBytes);
  EXPECT_EQ(GECMD_VertexBytes(&w), vertexBytes);
  EXPECT_EQ(buffer[commandBytes / 4 - 1], 0x0B000000u) << "ends in a return";
  EXPECT_EQ(buffer[(commandBytes + vertexBytes) / 4], 0xDEADBEEFu) << "nothing past the measured end";
}

TEST(Bloom, TheBlendUpSkipsStepsWithoutOwnWeightAndHeavyTapsDouble) {
  GECMD_Image chain[5];
  const VRAM_Target frame = {0x88000, 0x110000, 480, 272, 512, 3};
  GECMD_BuildPyramid(chain, 4, 1, 0x154000, &frame, 1);
  GECMD_BloomParams p[4];
  // The weights are changed in a copy, since the table is shared with the other tests and the
  // effect itself.
  for (int k = 0; k < 4; ++k) p[k] = GECMD_BloomTable[k];
  p[2].upOwn = 0;
  Recorded r;
  GECMD_Writer w = RecordingWriter(&r);
  GECMD_Composite(&w, chain, p, 4);
  // Four levels would give four draw buffers; the zero weight of level 2 removes one. The blend
  // runs from the smallest picture up to the full one.
  ASSERT_EQ(r.drawBuffers.size(), 3u);
  EXPECT_EQ(r.drawBuffers[0], &chain[3]);
  EXPECT_EQ(r.drawBuffers[1], &chain[1]) << "level 2 is left out";
  EXPECT_EQ(r.drawBuffers[2], &chain[0]) << "level 0 always";
  // Tap weights above 255: halved, at most 255, with the texture colour doubled.
  GECMD_BloomParams taps = GECMD_BloomTable[2];
  taps.weight0 = 300;
  taps.weight1 = 600;
  Recorded t;
  GECMD_Writer tw = RecordingWriter(&t);
  GECMD_DrawPasses(&tw, &chain[2], &taps, 1);
  auto has = [&](uint32_t grey) {
    for (uint32_t a : t.fixA)
      if (a == GECMD_Grey(grey)) return true;
    return false;
  };
  // 300 halves to 150, while 600 halves to 300 and is cut to 255.
  EXPECT_TRUE(has(150));
  EXPECT_TRUE(has(255));
  ASSERT_FALSE(t.doubling.empty());
  EXPECT_NE(std::find(t.doubling.begin(), t.doubling.end(), 1u), t.doubling.end());
  EXPECT_EQ(t.doubling.back(), 0u) << "doubling is switched off at the end";
}

TEST(Bloom, WithoutPoolRoomTheRecordingsAreLeftOutAfterOneReport) {
  static int reports = 0;
  ErrReportSink old = ERR_SetReportSink([](int, const char*) { return ++reports, 0; });
  // A block of 4096 bytes is too small for the recordings, so the allocation fails.
  MEM_AttachBlock(plat::Ptr(kPoolAddr), 4096);
  RENDEREFFECT_Reset();
  EXPECT_FALSE(RENDEREFFECT_BuildBloom());
  // The second attempt fails again but stays silent, because the reported flag holds until the
  // next reset.
  EXPECT_FALSE(RENDEREFFECT_BuildBloom());
  ERR_SetReportSink(old);
  EXPECT_EQ(reports, 1);
  EXPECT_EQ(RENDEREFFECT_BloomRecording(0), nullptr);
  // Mark and bloom choice are both set, so DrawGlow gets as far as the missing recording and does
  // not stop at an earlier test.
  RENDER_StencilMarked = 1;
  RENDEREFFECT_UseBloom = 1;
  sceGuStart(GU_CALL, g_list, sizeof g_list);
  const void* before = sceGuGetCursor();
  RENDEREFFECT_DrawGlow(255, 0);
  EXPECT_EQ(sceGuGetCursor(), before) << "no bloom drawn";
  sceGuFinish();
  RENDEREFFECT_Reset();
}

}  // namespace
