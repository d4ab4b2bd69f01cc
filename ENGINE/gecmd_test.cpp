// test-labels: texture
// The GE command writer: what each operation writes, the register cache, the counting and the
// writing pass, the blits' pieces, and a recording run by the GE.
#include "ENGINE/gecmd.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "platform/ge/ge_test_scene.h"
#include "platform/memmap/memmap.h"

namespace {

using Words = std::vector<uint32_t>;
using Recording = std::function<void(GECMD_Writer*)>;

constexpr uint32_t kRecordArea = 0x08C00000u;  // user memory, where the GE reads

// The words and sprites are copies, but buffer points into the fixed record area, which the next
// Record overwrites.
struct Recorded {
  uint32_t countedBytes = 0, countedVertexBytes = 0;
  Words words;
  // Makes sense only for recordings made up of sprites; the 12-byte vertices of a clear would be
  // read at the wrong stride.
  std::vector<GECMD_SpriteVertex> sprites;  // the vertex area read as sprite vertices
  uint32_t* buffer = nullptr;
};

// Both passes of a recording, the buffer laid out as the protocol says: commands, then vertices.
Recorded Record(const Recording& rec) {
  Recorded r;
  GECMD_Writer w;
  // The sizes passed here have no effect on the result, since the writer does not check its ends.
  GECMD_Init(&w, nullptr, 0x100000, nullptr, 0x100000);
  rec(&w);
  r.countedBytes = GECMD_CommandBytes(&w);
  r.countedVertexBytes = GECMD_VertexBytes(&w);
  auto* block = static_cast<uint8_t*>(plat::Ptr(kRecordArea));
  // The fill reaches 64 bytes past the measured block, so that a write beyond it changes a known
  // value.
  std::memset(block, 0xEE, r.countedBytes + r.countedVertexBytes + 64);
  // Commands are whole 4-byte words, so the vertex area right behind them keeps the 4-byte
  // alignment that the counting pass assumed when it started from 0.
  GECMD_Init(&w, block, r.countedBytes, block + r.countedBytes, r.countedVertexBytes);
  // The recording runs a second time, so variables it captures by reference end up with the values
  // of the writing pass.
  rec(&w);
  EXPECT_EQ(GECMD_CommandBytes(&w), r.countedBytes) << "the writing pass writes what the counting pass measured";
  EXPECT_EQ(GECMD_VertexBytes(&w), r.countedVertexBytes);
  EXPECT_EQ(block[r.countedBytes + r.countedVertexBytes], 0xEE) << "nothing past the measured block";
  r.buffer = reinterpret_cast<uint32_t*>(block);
  r.words.assign(r.buffer, r.buffer + r.countedBytes / 4);
  const auto* v = reinterpret_cast<const GECMD_SpriteVertex*>(block + r.countedBytes);
  r.sprites.assign(v, v + r.countedVertexBytes / sizeof(GECMD_SpriteVertex));
  return r;
}

TEST(GeCommandWriter, OperationsAndTheRegisterCache) {
  const Words reset2D = {0xC6000101u, 0x1E000001u, 0x21000001u, 0x20000000u, 0x22000000u, 0x23000000u, 0x1F000000u,
                         0x17000000u, 0x18000000u, 0x19000000u, 0x1A000000u, 0x1B000000u, 0xE7000001u, 0xC7000101u,
                         0xC9000000u, 0x55FFFFFFu, 0x580000FFu, 0x56FFFFFFu, 0x57FFFFFFu, 0x0B000000u};
  Recorded r = Record([](GECMD_Writer* w) {
    w->ops->Reset2D(w);
    w->ops->Return(w);
  });
  // 20 words of 4 bytes.
  EXPECT_EQ(r.countedBytes, 80u);
  EXPECT_EQ(r.words, reset2D);

  // Each repeated call carries the same values and must add nothing, which leaves three words for
  // the blend and one each for the filter and the function.
  r = Record([](GECMD_Writer* w) {
    w->ops->SetBlend(w, 0, 10, 10, 0x808080, 0xFFFFFF);
    w->ops->SetBlend(w, 0, 10, 10, 0x808080, 0xFFFFFF);
    w->ops->SetTexFilter(w, 1, 1);
    w->ops->SetTexFilter(w, 1, 1);
    w->ops->SetTexFunc(w, 1, 1);
  });
  EXPECT_EQ(r.words, (Words{0xDF0000AAu, 0xE0808080u, 0xE1FFFFFFu, 0xC6000101u, 0xC9010100u}));

  // The first sprite draw sets the vertex address; a clear between draws makes the next one set
  // the vertex type again.
  uint32_t firstDraw = 0, secondDraw = 0, afterClear = 0;
  r = Record([&](GECMD_Writer* w) {
    const GECMD_Image screen{0, 480, 272, 512, 3, 0, 480, 272};
    uint32_t before = GECMD_CommandBytes(w);
    GECMD_DrawRect(w, 0, 0, 0, 0, 8, 8, 8, 8);
    firstDraw = (GECMD_CommandBytes(w) - before) / 4;
    before = GECMD_CommandBytes(w);
    GECMD_DrawRect(w, 8, 0, 8, 0, 16, 8, 16, 8);
    secondDraw = (GECMD_CommandBytes(w) - before) / 4;
    w->ops->ClearImage(w, &screen, 0xFF00FF00u);
    before = GECMD_CommandBytes(w);
    GECMD_DrawRect(w, 16, 0, 16, 0, 24, 8, 24, 8);
    afterClear = (GECMD_CommandBytes(w) - before) / 4;
  });
  // Base, vertex address, vertex type and the draw itself.
  EXPECT_EQ(firstDraw, 4u);
  // The registers already hold what is needed and the GE's address has moved on to these vertices,
  // so the draw word is enough.
  EXPECT_EQ(secondDraw, 1u);
  // Vertex type and draw. No address is needed, since the clear left the GE at the vertices that
  // follow its own.
  EXPECT_EQ(afterClear, 2u);
  // The vertices start where the commands end. The two rectangles take 4 vertices of 10 bytes,
  // which puts the clear at +40, already a multiple of 4. Its 30 strips need 60 vertices, the 0x3C
  // in its draw word, and its base word is missing because the cache already holds it.
  const uint32_t vertices = kRecordArea + r.countedBytes;
  EXPECT_EQ(Words(r.words.begin(), r.words.begin() + 4),
            (Words{0x10000000u | ((vertices >> 8) & 0x0F0000u), 0x01000000u | (vertices & 0xFFFFFFu), 0x12800102u, 0x04060002u}));
  // The clear: 30 strips of 16 pixels of a 32-bit picture.
  EXPECT_EQ(Words(r.words.begin() + 5, r.words.begin() + 10),
            (Words{0xD3000101u, 0x1280011Cu, 0x01000000u | ((vertices + 40) & 0xFFFFFFu), 0x0406003Cu, 0xD3000000u}));

  r = Record([](GECMD_Writer* w) {
    // The picture is 120 x 68 inside a padded 128 x 80. The limits 127 and 79 and the texture size
    // 7, 7 come from the padded size, not from the visible one.
    const GECMD_Image target{0x154000, 120, 68, 128, 1, 0, 128, 80};
    w->ops->SetDrawBuffer(w, &target);
    w->ops->SetTexture(w, &target);
    // Binding the same texture again leaves out the mode and format words but repeats address,
    // stride, size and flush.
    w->ops->SetTexture(w, &target);
  });
  const uint32_t a = uint32_t(reinterpret_cast<uintptr_t>(sceGeEdramGetAddr())) + 0x154000;
  EXPECT_EQ(r.words, (Words{0x9C000000u | (a & 0xFFFFFF), 0x9D000080u | ((a >> 8) & 0x0F0000), 0xD2000001u, 0xD4000000u,
                            0xD5000000u | (79u << 10) | 127u, 0xC2000000u, 0xC3000001u, 0xA0000000u | (a & 0xFFFFFF),
                            0xA8000080u | ((a >> 8) & 0x0F0000), 0xB8000707u, 0xCB000000u,
                            0xA0000000u | (a & 0xFFFFFF), 0xA8000080u | ((a >> 8) & 0x0F0000), 0xB8000707u, 0xCB000000u}));
}

TEST(GeCommandWriter, BlitsCutTheSourceIntoColumnsAndChunks) {
  struct Case { uint32_t bpp, columnWidth; bool strips; };
  // The widths follow from 256 / 4 = 64, 256 / 2 = 128 and 160 / 4 = 40.
  for (const Case c : {Case{4, 64, true}, Case{2, 128, true}, Case{4, 40, false}}) {
    SCOPED_TRACE(testing::Message() << c.bpp << " bytes per pixel" << (c.strips ? " strips" : " columns"));
    // The destination is exactly half the source and the column widths and chunk heights are even,
    // so the integer divisions lose nothing and the checks below can simply halve.
    const uint32_t sw = 600, sh = 1100, dw = 300, dh = 550;
    Recorded r = Record([&](GECMD_Writer* w) {
      if (c.strips)
        GECMD_BlitStrips(w, dw, dh, sw, sh, c.bpp);
      else
        GECMD_BlitColumns(w, dw, dh, sw, sh, c.bpp);
    });
    // The 1100 rows need three chunks of up to 512. The widths give 10, 5 and 15 columns, hence
    // 60, 30 and 30 vertices.
    const uint32_t columns = (sw + c.columnWidth - 1) / c.columnWidth, chunks = c.strips ? 3 : 1;
    ASSERT_EQ(r.sprites.size(), columns * chunks * 2);
    EXPECT_EQ(r.words.back(), 0x04060000u | uint32_t(r.sprites.size())) << "one run";
    for (uint32_t col = 0; col < columns; ++col) {
      for (uint32_t k = 0; k < chunks; ++k) {
        // Sprites are stored column by column with the chunks of a column together, two vertices
        // each: the top left corner, then the bottom right.
        const GECMD_SpriteVertex& p = r.sprites[(col * chunks + k) * 2];
        const GECMD_SpriteVertex& q = r.sprites[(col * chunks + k) * 2 + 1];
        const uint32_t v0 = c.strips ? k * 512 : 0, v1 = c.strips ? std::min(sh, v0 + 512) : sh;
        EXPECT_EQ(p.u, col * c.columnWidth);
        // The last column is cut at the source's edge: with 64 texels it would reach 640 but ends
        // at 600.
        EXPECT_EQ(q.u, std::min(sw, (col + 1) * c.columnWidth));
        EXPECT_EQ(p.v, v0);
        EXPECT_EQ(q.v, v1);
        EXPECT_EQ(p.x, int16_t(col * c.columnWidth / 2));  // half the size
        EXPECT_EQ(q.x - p.x, int16_t((q.u - p.u) / 2));
        EXPECT_EQ(p.y, int16_t(v0 / 2));
        EXPECT_EQ(q.y - p.y, int16_t((v1 - v0) / 2));
      }
    }
  }
}

TEST(GeCommandWriter, RecordingRunByTheGe) {
  getest::Scene scene;
  scene.Begin(0xFF000000u);
  Recorded r = Record([](GECMD_Writer* w) {
    const GECMD_Image half{0, 240, 272, 512, 3, 0, 240, 272};
    w->ops->Reset2D(w);
    w->ops->SetDrawBuffer(w, &half);
    w->ops->ClearImage(w, &half, 0xFF3366CCu);
    // The buffer is run as a sub-list, so it has to end by handing control back to the list that
    // called it.
    w->ops->Return(w);
  });
  // This only adds the call to the current list; the pixels can be checked once the scene has run.
  GECMD_CallList(r.buffer);
  scene.Run();
  EXPECT_TRUE(getest::Reports().empty()) << getest::Reports()[0];
  EXPECT_EQ(getest::Scene::Pixel(0, 0), 0xFF3366CCu);
  // The last pixel inside the 240 x 272 picture, covered by the last of its 15 strips.
  EXPECT_EQ(getest::Scene::Pixel(239, 271), 0xFF3366CCu);
  // The first pixel to the right of the picture keeps the scene's starting colour, so the clear
  // stopped at its width.
  EXPECT_EQ(getest::Scene::Pixel(240, 0), 0xFF000000u);
}

}  // namespace
