// test-labels: texture
// The texture registry: slots, the VRAM copy, swizzling, command blocks and binding, and the
// pictures it registers drawn by the GE through the 2-D helpers.
#include "ENGINE/texture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ENGINE/UTIL/PSPVRAM.h"
#include "SHARED/error_capture.h"
#include "platform/ge/ge_test_scene.h"
#include "platform/gu/gu.h"
#include "platform/memmap/memmap.h"
#include "tools/gimwriter/gimwriter.h"

namespace {

constexpr uint32_t kPictureArea = 0x08C00000u;  // GIM data in user memory, where the GE reads

// Starts each test with an empty VRAM allocator and a registry holding just the built-in picture,
// and hands out picture memory at rising addresses. Distinct addresses matter because the registry
// tells pictures apart by address.
class Registry : public testing::Test {
 protected:
  void SetUp() override {
    VRAM_Init();
    TEX_Reset();
    // TEX_Reset does not touch this flag, so a test that stopped with it set would change the next
    // one's binding keys.
    TEX_DoubleColour = 0;
    cursor_ = kPictureArea;
  }
  // A picture from the writer, copied into user memory; room bytes at least.
  uint8_t* Place(const gimw::Desc& d, gimw::Layout* layout = nullptr, uint32_t room = 0, uint32_t* size = nullptr) {
    std::vector<uint8_t> bytes;
    std::string error;
    EXPECT_TRUE(gimw::Build(d, &bytes, &error, layout)) << error;
    auto* p = static_cast<uint8_t*>(plat::Ptr(cursor_));
    const uint32_t n = std::max<uint32_t>(room, uint32_t(bytes.size()));
    // Clears the padding as well, so a caller that registers more bytes than the picture has does
    // not read leftovers of an earlier test.
    std::memset(p, 0, n);
    std::memcpy(p, bytes.data(), bytes.size());
    // Rounds up to the next 64-byte boundary: 10241 bytes from 0x08C00000 move the cursor to
    // 0x08C02840.
    cursor_ = (cursor_ + n + 63) & ~63u;
    // Reports the picture's own byte count, not the padded room.
    if (size) *size = uint32_t(bytes.size());
    return p;
  }
  uint32_t cursor_ = kPictureArea;
};

gimw::Desc Pic(uint32_t w, uint32_t h, uint32_t format = gimw::F8888) {
  gimw::Desc d;
  d.width = w;
  d.height = h;
  d.format = format;
  d.pattern = gimw::CHECKER;
  d.colours = {0xFF0000FFu, 0xFFFF0000u};
  return d;
}

uint32_t Addr(const void* p) { return uint32_t(reinterpret_cast<uintptr_t>(p)); }

TEST_F(Registry, SameDataOneSlotAndReloadParsesIntoIt) {
  EXPECT_EQ(TEX_SlotCount(), 1u);  // the built-in picture, registered twice into slot 0
  EXPECT_EQ(TEX_GetWidth(0), 16);
  // The first pixel can be read directly even if the picture was swizzled, since the first 16
  // bytes of a band keep their place.
  EXPECT_EQ(*static_cast<uint32_t*>(TEX_GetPixels(0)), 0xFF808080u);
  EXPECT_EQ(TEX_RegisterAsset(nullptr), 0);
  EXPECT_EQ(TEX_Register(nullptr, 0, false, nullptr, false, false, false), 0);

  gimw::Layout L;
  uint32_t size;
  gimw::Desc d = Pic(16, 16, gimw::CLUT8);
  d.colours = {0xFFFF00FFu, 0xFF00FF00u};  // palette entry 0 is the colour key
  uint8_t* gim = Place(d, &L, 0, &size);
  uint32_t* entry0 = reinterpret_cast<uint32_t*>(gim + L.paletteEntries);
  const int32_t slot = TEX_RegisterData(gim, size, false, false, false);
  EXPECT_EQ(slot, 1);
  EXPECT_EQ(*entry0, 0xFFFF00FFu);
  // Again with the colour key: the same slot, not parsed again, so the key is not applied.
  EXPECT_EQ(TEX_RegisterData(gim, size, false, true, false), slot);
  EXPECT_EQ(*entry0, 0xFFFF00FFu);
  EXPECT_EQ(TEX_SlotCount(), 2u);
  // With reload it is parsed into the same slot and its commands are built again.
  std::memcpy(gim + L.imageData + 4, "\x04\x00", 2);  // now a 4-bit picture
  EXPECT_EQ(TEX_RegisterData(gim, size, false, true, true), slot);
  // The low 24 bits of 0xFFFF00FF match the key 0xFF00FF, so the whole entry became 0, alpha
  // included.
  EXPECT_EQ(*entry0, 0u);
  EXPECT_EQ(TEX_SlotCount(), 2u);
  // Word 8 holds the format in an indexed picture's block: four palette words come first, then
  // address, width, size and order.
  EXPECT_EQ(TEX_GetCommands(slot)[8], 0xC3000004u);

  // The palette has 256 entries, so 255 is the last index accepted and 256 the first refused.
  EXPECT_TRUE(TEX_SetPaletteEntry(slot, 255, 0x12345678u));
  EXPECT_EQ(entry0[255], 0x12345678u);
  EXPECT_FALSE(TEX_SetPaletteEntry(slot, 256, 0));
  EXPECT_FALSE(TEX_SetPaletteEntry(0, 0, 0));  // no palette
  EXPECT_FALSE(TEX_SetPaletteEntry(2, 0, 0));  // no such slot
}

TEST_F(Registry, VramCopyAboveTenKilobytes) {
  // The two sizes sit on either side of TEX_VRAM_MIN_SIZE; the limit itself is not enough for a
  // copy.
  for (uint32_t size : {10240u, 10241u}) {
    SCOPED_TRACE(size);
    // The 32 x 32 picture has only 4096 bytes of pixels; the room argument pads it to the size
    // under test.
    uint8_t* gim = Place(Pic(32, 32), nullptr, size);
    // Starts as true so that the smaller size proves the function writes false.
    bool copied = true;
    const int32_t slot = TEX_Register(gim, size, true, &copied, false, false, false);
    const uint32_t pixels = Addr(TEX_GetPixels(slot));
    const bool inVram = pixels >= plat::kVramBase && pixels < plat::kVramBase + plat::kVramSize;
    EXPECT_EQ(copied, size > 10240);
    EXPECT_EQ(inVram, size > 10240);
    EXPECT_EQ(TEX_Register(gim, size, true, &copied, false, false, false), slot) << "the given address stays the key";
    // False although the slot's pixels are in VRAM: the flag tells of a copy made by this very
    // call.
    EXPECT_FALSE(copied);
  }
}

// Swizzled only when the rows are whole 16-byte columns and the height whole 8-row bands.
TEST_F(Registry, SwizzledWhereThePictureAllowsIt) {
  struct Case { uint32_t w, h, format; bool swizzled; };
  // Worked out per case: 20 x 12 has 80-byte rows but 4 rows left over; 8 x 8 at 16 bits fits in
  // both directions and fails on the minimum width; 64 pixels of 4 bits make 32 bytes and pass, 24
  // make 12 and do not.
  const Case cases[] = {
      {16, 16, gimw::F8888, true}, {15, 16, gimw::F8888, false}, {20, 12, gimw::F8888, false},
      {20, 16, gimw::F8888, true}, {8, 8, gimw::F565, false}, {64, 8, gimw::CLUT4, true}, {24, 8, gimw::CLUT4, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " format " << c.format);
    gimw::Layout L;
    uint32_t size;
    gimw::Desc d = Pic(c.w, c.h, c.format);
    // Noise makes a move visible; a regular pattern could look the same after its blocks were
    // rearranged.
    d.pattern = gimw::NOISE;
    uint8_t* gim = Place(d, &L, 0, &size);
    // Copied before registration, which swizzles the pixels in place.
    const std::vector<uint8_t> linear(gim + L.imagePixels, gim + L.imagePixels + c.w * c.h * GIM_FormatBits(c.format) / 8);
    const int32_t slot = TEX_RegisterData(gim, size, true, false, false);
    EXPECT_EQ(TEX_GetPicture(slot)->image->order, c.swizzled ? 1 : 0);
    const bool moved = std::memcmp(linear.data(), gim + L.imagePixels, linear.size()) != 0;
    EXPECT_EQ(moved, c.swizzled);
    // The order word is the fourth of a direct-colour block and the eighth of an indexed one,
    // behind the four palette words.
    EXPECT_EQ(TEX_GetCommands(slot)[c.format >= 4 ? 7 : 3], 0xC2000000u | (c.swizzled ? 1 : 0));
  }
}

TEST_F(Registry, FullRegistryAndFailedPictures) {
  static uint8_t junk[TEX_MAX_SLOTS + 16];  // each slot keys a different address; 4 bytes read at each
  ErrCapture reports;
  // Data that is no GIM keeps its slot, drawn as the built-in picture.
  const int32_t first = TEX_RegisterData(junk, 16, true, false, false);
  EXPECT_EQ(first, 1);
  for (int w = 0; w < TEX_COMMAND_WORDS; ++w) EXPECT_EQ(TEX_GetCommands(first)[w], TEX_GetCommands(0)[w]) << w;
  EXPECT_EQ(TEX_GetWidth(first), 16);
  // Fills slots 2 to 1023. An assertion rather than an expectation, so one wrong number does not
  // bring a thousand failures.
  for (uint32_t i = 2; i < TEX_MAX_SLOTS; ++i) ASSERT_EQ(TEX_RegisterData(junk + i, 16, false, false, false), int32_t(i));
  EXPECT_EQ(TEX_SlotCount(), uint32_t(TEX_MAX_SLOTS));
  // This address was skipped above, so it is new to the registry; the call for junk below uses one
  // that already has slot 1.
  EXPECT_EQ(TEX_RegisterData(junk + 1, 16, false, false, false), -1);  // the 1025th
  EXPECT_EQ(TEX_ReserveSlot(), -1);
  EXPECT_EQ(TEX_Register(junk, 16, false, nullptr, false, false, false), -1) << "a full registry looks nothing up";
  EXPECT_TRUE(reports.empty());

  TEX_Reset();
  const int32_t reserved = TEX_ReserveSlot();
  EXPECT_EQ(reserved, 1);
  EXPECT_TRUE(TEX_SetSlotData(reserved, junk));
  EXPECT_FALSE(TEX_SetSlotData(2, junk));
  // Without reload nothing is parsed here: the result shows that the lookup finds the address
  // given to TEX_SetSlotData.
  EXPECT_EQ(TEX_RegisterData(junk, 16, false, false, false), reserved) << "the streamer registers into its slot";
}

// The command block of each format, word for word.
TEST_F(Registry, CommandBlocksOfEveryFormat) {
  // The size word holds the rounded-up base 2 logarithms, height in the high byte: 33 x 17 gives 6
  // and 5, so 0x0506.
  struct Case { uint32_t w, h, format, palette, sizeWord; };
  const Case cases[] = {
      {16, 16, gimw::F565, 0, 0x0404}, {33, 17, gimw::F5551, 0, 0x0506}, {512, 16, gimw::F4444, 0, 0x0409},
      {1, 1, gimw::F8888, 0, 0x0000}, {32, 64, gimw::CLUT4, 1, 0x0605}, {64, 2, gimw::CLUT8, 3, 0x0106},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " format " << c.format);
    gimw::Desc d = Pic(c.w, c.h, c.format);
    d.palette = c.palette;
    gimw::Layout L;
    uint32_t size;
    uint8_t* gim = Place(d, &L, 0, &size);
    const int32_t slot = TEX_RegisterData(gim, size, false, false, false);
    const uint32_t px = Addr(gim + L.imagePixels), pal = Addr(gim + L.paletteEntries);
    std::vector<uint32_t> expected;
    if (c.format >= 4)
      expected = {0xC500FF00u | c.palette, 0xB0000000u | (pal & 0xFFFFFF), 0xB1000000u | ((pal >> 8) & 0x1F0000), 0xC4000020u};
    for (uint32_t w : {0xA0000000u | (px & 0xFFFFFF), 0xA8000000u | c.w | ((px >> 8) & 0x1F0000), 0xB8000000u | c.sizeWord,
                       0xC2000000u, 0xC3000000u | c.format, 0xCB000000u, 0x0B000000u})
      expected.push_back(w);
    // Compares as many words as the format uses, 11 for indexed pictures and 7 for the others; the
    // zero fill is not looked at.
    const std::vector<uint32_t> got(TEX_GetCommands(slot), TEX_GetCommands(slot) + expected.size());
    EXPECT_EQ(got, expected);
    // Blocks are 12 words, 48 bytes, apart, so the alignment of the first one carries over to the
    // rest.
    EXPECT_EQ(Addr(TEX_GetCommands(slot)) % 16, 0u);
    EXPECT_LT(Addr(TEX_GetCommands(slot)), 0x10000000u);
  }
}

TEST_F(Registry, BindWritesACallOncePerSlotAndDoublingMode) {
  static uint8_t junk[16];
  // None of these is a picture, yet each slot has a block of its own, so the address called
  // identifies slot 5.
  for (int i = 1; i <= 5; ++i) TEX_RegisterData(junk + i, 16, false, false, false);
  alignas(16) static uint32_t list[64];
  sceGuStart(GU_CALL, list, sizeof list);
  const uint32_t block = Addr(TEX_GetCommands(5));
  TEX_Bind(5);
  TEX_Bind(5);
  TEX_DoubleColour = 1;
  TEX_Bind(5);
  TEX_Bind(-1);    // no texture: nothing
  TEX_Bind(1024);
  TEX_ResetBinding();
  TEX_Bind(5);
  TEX_DoubleColour = 0;
  const uint32_t call[] = {0x10000000u | ((block >> 8) & 0x0F0000), 0x0A000000u | (block & 0xFFFFFF)};
  // Three calls of three words: the first bind, the one after doubling was switched on, and the
  // one after the binding was reset. The repeated bind and the two invalid slots add nothing.
  const std::vector<uint32_t> expected = {0xC9000100u, call[0], call[1], 0xC9010100u, call[0], call[1],
                                          0xC9010100u, call[0], call[1]};
  const auto* end = static_cast<const uint32_t*>(sceGuGetCursor());
  EXPECT_EQ(std::vector<uint32_t>(static_cast<const uint32_t*>(list), end), expected);
  EXPECT_EQ(TEX_BoundKey(), 0x80000005u);
  TEX_ResetBinding();
  EXPECT_EQ(TEX_BoundKey(), TEX_NOTHING_BOUND);
  sceGuFinish();
}

TEST(TextureNames, HashReadsBytesSigned) {
  EXPECT_EQ(TEX_HashName(""), 0u);
  EXPECT_EQ(TEX_HashName(nullptr), 0u);
  // Starting from the length 3, the letters give 0x51, 0x572 and 0x5743; folding in 0x5743 >> 10 =
  // 0x15 makes 0x5756.
  EXPECT_EQ(TEX_HashName("abc"), 0x5756u);
  // Read as signed, the byte is 0xFFFFFFE9 and sets the high bits; read as unsigned it would leave
  // them clear.
  EXPECT_EQ(TEX_HashName("\xE9"), 0xFFC00FF9u);
}

// ---- Drawn by the GE -----------------------------------------------------------------------------

class Drawn : public Registry {
 protected:
  void SetUp() override {
    Registry::SetUp();
    scene_.Begin(0xFF000000u);
  }
  // The screen's pixels of a rectangle, row by row.
  static std::vector<uint32_t> Screen(int x0, int y0, int w, int h) {
    std::vector<uint32_t> out;
    for (int y = y0; y < y0 + h; ++y)
      for (int x = x0; x < x0 + w; ++x) out.push_back(getest::Scene::Pixel(x, y));
    return out;
  }
  std::vector<uint32_t> DrawSprite(int32_t slot, uint32_t w, uint32_t h) {
    // Forces the call to the slot's block to be written even if the same slot was bound last.
    TEX_ResetBinding();
    TEX_Bind(slot);
    // The texture rectangle is as large as the sprite and the colour is white, so the screen
    // should show the texels unchanged.
    TEX_DrawSprite2D(10, 20, int32_t(w), int32_t(h), 0, 0, w, h, 0xFFFFFFFFu);
    scene_.Run();
    EXPECT_TRUE(getest::Reports().empty()) << getest::Reports()[0];
    return Screen(10, 20, int32_t(w), int32_t(h));
  }
  getest::Scene scene_;
};

TEST_F(Drawn, EveryFormatShowsItsTexels) {
  for (uint32_t format : {gimw::F565, gimw::F5551, gimw::F4444, gimw::F8888, gimw::CLUT4, gimw::CLUT8}) {
    SCOPED_TRACE(format);
    gimw::Desc d = Pic(32, 16, format);
    // Channels are either 0 or 255, which the 16-bit formats keep without rounding, so one
    // expected pattern suits them all.
    d.colours = {0xFF0000FFu, 0xFFFF0000u, 0xFF00FF00u};
    d.pattern = gimw::STRIPES;
    uint32_t size;
    uint8_t* gim = Place(d, nullptr, 0, &size);
    EXPECT_EQ(DrawSprite(TEX_RegisterData(gim, size, false, false, false), 32, 16), gimw::PatternPixels(d, 0));
  }
}

TEST_F(Drawn, SwizzledAndLinearPicturesDrawAlike) {
  gimw::Desc d = Pic(64, 32, gimw::CLUT8);
  d.pattern = gimw::NOISE;
  d.colours = {0xFF000000u, 0xFFFFFFFFu};
  auto draw = [&](bool swizzleAtRegistration) {
    uint32_t size;
    // Each draw places a new copy at a new address and so gets a slot of its own, unaffected by
    // the swizzling of another.
    uint8_t* gim = Place(d, nullptr, 0, &size);
    return DrawSprite(TEX_RegisterData(gim, size, swizzleAtRegistration, false, false), 64, 32);
  };
  const std::vector<uint32_t> linear = draw(false);
  EXPECT_EQ(linear, gimw::PatternPixels(d, 0));
  const std::vector<uint32_t> atRegistration = draw(true);
  // Now the writer stores the pixels swizzled and registration moves nothing, so the order in the
  // file has to reach the GE.
  d.swizzled = true;
  const std::vector<uint32_t> stored = draw(false);
  EXPECT_EQ(atRegistration, linear);
  EXPECT_EQ(stored, linear);
}

TEST_F(Drawn, StripsCopyTheBoundTextureOneToOne) {
  gimw::Desc d = Pic(512, 288, gimw::F8888);
  d.pattern = gimw::NOISE;
  d.colours = {0xFF000000u, 0xFFFFFFFFu};
  uint32_t size;
  uint8_t* gim = Place(d, nullptr, 0, &size);
  const int32_t slot = TEX_RegisterData(gim, size, false, false, false);
  TEX_Bind(slot);
  TEX_DrawStrips();
  scene_.Run();
  EXPECT_TRUE(getest::Reports().empty());
  const std::vector<uint32_t> texels = gimw::PatternPixels(d, 0);
  // Counted instead of checked pixel by pixel: a shifted picture gives one failure, not up to
  // 130560.
  int wrong = 0;
  // The screen shows 480 x 272 of the 512 x 288 texels, so the texel rows are still 512 apart.
  for (int y = 0; y < 272; ++y)
    for (int x = 0; x < 480; ++x) wrong += getest::Scene::Pixel(x, y) != texels[size_t(y) * 512 + x];
  EXPECT_EQ(wrong, 0);
}

TEST_F(Drawn, RectanglesAndAmbientAlpha) {
  TEX_DrawRect2D(0, 0, 8, 4, 0xFF00FF00u);
  // Equal top and bottom colours make the expected pixel exact, with no interpolation to allow
  // for.
  TEX_DrawGradientRect2D(0, 10, 8, 8, 0xFFFF0000u, 0xFFFF0000u);
  scene_.Run();
  EXPECT_EQ(getest::Scene::Pixel(3, 2), 0xFF00FF00u);
  EXPECT_EQ(getest::Scene::Pixel(3, 14), 0xFFFF0000u);
  // Row 5 lies between the two rectangles, rows 0 to 3 and 10 to 17, and must keep the background.
  EXPECT_EQ(getest::Scene::Pixel(3, 5), 0xFF000000u);
  const auto* before = static_cast<const uint32_t*>(sceGuGetCursor());
  TEX_SetAmbientAlpha(0x40);
  TEX_SetAmbientAlpha(0x40);
  const auto* after = static_cast<const uint32_t*>(sceGuGetCursor());
  // Two calls with the same alpha leave a single pair of words.
  EXPECT_EQ(std::vector<uint32_t>(before, after), (std::vector<uint32_t>{0x58000040u, 0x5D000040u}));
}

}  // namespace
