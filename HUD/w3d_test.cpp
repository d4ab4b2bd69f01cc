// test-labels: w3d
// The window file over files made by the layout writer, in the plain and the wide layout: its
// check and fix-up, element rectangles, and what its drawing writes into the display list.
#include "HUD/w3d.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "ENGINE/texture.h"
#include "HUD/hud_list_walk.h"
#include "HUD/hudtext.h"
#include "SHARED/error_capture.h"
#include "platform/gu/gu.h"
#include "tools/gimwriter/gimwriter.h"
#include "tools/hudtool/w3dwriter.h"

namespace {

using namespace hudtest;
using hudw::W3dElement;
using hudw::W3dGroup;
using hudw::W3dVertex;

// kTextured has to stay the highest number. The tests take kTextured + 1 as the first element past
// the table, and expect the loaded count to be 13 + 1 = 14.
enum : uint32_t {
  kRect = 0, kKeyed = 1, kHidden = 2, kPicture = 3, kRef = 4, kRefRef = 5, kSelf = 6, kLoopA = 7, kLoopB = 8,
  kNegative = 9, kAnchor = 12, kTextured = 13,
};

// The corners are given as left, top, right, bottom, the order in which HUD_GetElementRect must
// hand them back.
W3dElement Rect(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  W3dElement e;
  e.rect[0] = x0, e.rect[1] = y0, e.rect[2] = x1, e.rect[3] = y1;
  return e;
}
W3dElement Ref(int32_t x, int32_t y, uint32_t target) {
  W3dElement e;
  e.kind = W3dElement::Reference;
  e.x = x, e.y = y, e.target = target;
  return e;
}
// Texture coordinates are in texels, so 16 is the far edge of the 16 by 16 picture that Gim makes.
W3dVertex V(int32_t x, int32_t y, uint32_t colour = 0xFFFFFFFFu, uint32_t u = 0, uint32_t v = 0) {
  W3dVertex out;
  out.x = x, out.y = y, out.colour = colour, out.u = u, out.v = v;
  return out;
}

// A failed build is only reported here, because an ASSERT cannot be used in a function that
// returns a value. The caller then goes on with whatever bytes came out.
std::vector<uint8_t> Gim(uint32_t format) {
  gimw::Desc d;
  d.width = d.height = 16;
  d.format = format;
  std::vector<uint8_t> out;
  std::string error;
  EXPECT_TRUE(gimw::Build(d, &out, &error)) << error;
  return out;
}

// Every kind of element: rectangles (plain, keyed, hidden, at negative positions), a picture of
// the four vertex layouts, references (to a rectangle, to a reference, to itself, in a loop),
// and a screen of a few of them; numbers 10 and 11 are left out.
hudw::W3dDesc Desc(bool wide) {
  hudw::W3dDesc d;
  d.wide = wide;
  d.elements[kRect] = Rect(10, 20, 30, 40);
  W3dElement keyed = Rect(0, 0, 10, 10);
  keyed.keyed = true;
  // The second set of corners, reached at key 1. Both corners move by 100, so one fraction can be
  // checked on all four numbers.
  keyed.key[0] = 100, keyed.key[1] = 100, keyed.key[2] = 110, keyed.key[3] = 110;
  d.elements[kKeyed] = keyed;
  d.elements[kHidden] = Rect(1, 1, 5, 5);
  d.elements[kHidden].visible = false;
  W3dElement pic;
  pic.kind = W3dElement::Picture;
  pic.x = 200, pic.y = 100;
  W3dGroup flat;
  flat.colour = 0x80FF0000u;
  flat.highlight = true;
  flat.vertices = {V(-10, -10), V(10, -10), V(-10, 10)};
  flat.vertices[1].keyed = true;
  // At key 0.5 this vertex goes 1023/2048 of the way. x is 10 + 9.99, cut to 19, and y is -10 -
  // 9.99, rounded down to -20, which puts it at (219, 80) from the picture's (200, 100).
  flat.vertices[1].kx = 30, flat.vertices[1].ky = -30;
  W3dGroup coloured;
  coloured.vertexColours = true;
  coloured.vertices = {V(0, 0, 0x11223344u), V(5, 0, 0x55667788u), V(0, 5, 0x99AABBCCu), V(5, 5, 0xDDEEFF00u)};
  W3dGroup textured;
  // Picture number 1 names the only picture in the file, the one added to d.pictures further down.
  // The two groups above name none and are drawn without a texture.
  textured.picture = 1;
  textured.colour = 0xFF00FF00u;
  textured.vertices = {V(-4, -4, 0, 0, 0), V(4, -4, 0, 16, 0), V(-4, 4, 0, 0, 16)};
  W3dGroup texColoured = textured;
  texColoured.vertexColours = true;
  texColoured.vertices[2].colour = 0x7F0000FFu;
  pic.groups = {flat, coloured, textured, texColoured};
  d.elements[kPicture] = pic;
  d.elements[kRef] = Ref(50, 60, kRect);
  d.elements[kRefRef] = Ref(70, 80, kRef);
  d.elements[kSelf] = Ref(0, 0, kSelf);
  d.elements[kLoopA] = Ref(0, 0, kLoopB);
  d.elements[kLoopB] = Ref(0, 0, kLoopA);
  // -2048 and 2047 are the limits of a signed 12-bit coordinate, so this catches a decoder that
  // loses the sign or a bit.
  d.elements[kNegative] = Rect(-2048, -5, 2047, 7);
  d.elements[kAnchor] = Rect(100, 100, 120, 110);
  // The same element with just its textured group, so that one draw call stands for one picture
  // bind when the binds are counted.
  W3dElement tex = pic;
  tex.groups = {textured};
  d.elements[kTextured] = tex;
  d.pictures.push_back({Gim(gimw::CLUT8), 0});
  d.screens = {{"first", {kRect, kPicture}}, {"second", {kRect, 99}}};
  return d;
}

// The parameter picks the file layout: false is plain, true is wide. The buffers are static and
// shared by all the tests, and a load rewrites the file in place, so a test that needs raw offsets
// again must first copy bytes_ over buffer_.
class W3d : public testing::TestWithParam<bool> {
 public:
  void SetUp() override {
    // Texture slots, draw state and the loaded layout are global and would otherwise carry over
    // from the test before.
    TEX_Reset();
    HUD_ResetDrawState();
    HUD_UnloadLayout();
    ASSERT_TRUE(hudw::BuildW3d(Desc(GetParam()), &bytes_, &error_, &layout_)) << error_;
    std::memcpy(buffer_, bytes_.data(), bytes_.size());
    // The list stays open for the whole test, so the drawing under test writes into list_ until
    // TearDown finishes it.
    sceGuStart(GU_CALL, list_, sizeof list_);
  }
  void TearDown() override {
    sceGuFinish();
    HUD_UnloadLayout();
  }
  uint32_t Load() { return HUD_FixupLayout(buffer_, uint32_t(bytes_.size())); }
  // The offset is in bytes and must be a multiple of 4. The offsets in layout_ can be used as they
  // are.
  uint32_t& Word(uint32_t offset) { return reinterpret_cast<uint32_t*>(buffer_)[offset / 4]; }
  // Reads from the start of the list to the write cursor without closing it. Results add up over
  // all drawing since the last sceGuStart, which is why tests start the list again between cases.
  Walk Written() { return WalkList(list_, static_cast<const uint32_t*>(sceGuGetCursor())); }
  // A list word holds its command in the top 8 bits and its argument in the low 24, so only the
  // argument is returned.
  std::vector<uint32_t> Commands(uint32_t cmd) {
    std::vector<uint32_t> out;
    for (uint32_t word : Written().words)
      if (word >> 24 == cmd) out.push_back(word & 0xFFFFFFu);
    return out;
  }
  // The positions of a draw's vertices (16-bit x, y at `at` bytes into each vertex).
  static std::vector<std::pair<int, int>> Positions(const Draw& d, uint32_t stride, uint32_t at) {
    // Stride and offset depend on the vertex layout. Position alone is 6 bytes at 0, texture
    // coordinates put it at 4 of 10, and a colour puts it at 4 of 12, with two bytes of padding at
    // the end.
    std::vector<std::pair<int, int>> out;
    for (uint32_t i = 0; i < d.count; ++i) {
      const auto* p = reinterpret_cast<const int16_t*>(d.vertices + i * stride + at);
      out.emplace_back(p[0], p[1]);
    }
    return out;
  }
  std::vector<Draw> Draws() { return Written().draws; }

  std::vector<uint8_t> bytes_;
  std::string error_;
  hudw::W3dLayout layout_;
  alignas(16) static inline uint8_t buffer_[0x8000];
  alignas(16) static inline uint32_t list_[8192];
};

TEST_P(W3d, AcceptsTheFormatBitsFixesUpOnceAndToleratesACrcMismatch) {
  const uint32_t flags = Word(4);
  // Keeps at most bit 0, the wide flag, which is not part of W3D_ACCEPT_MASK. The refusal
  // therefore comes from the missing format bits.
  Word(4) = 0x00000001u & flags;
  EXPECT_EQ(Load(), 0u) << "flags without 0x08060100";
  EXPECT_EQ(HUD_LayoutFile(), nullptr);
  Word(4) = flags;
  EXPECT_EQ(HUD_FixupLayout(nullptr, 0), W3D_RESULT_NULL);
  EXPECT_EQ(Load(), W3D_RESULT_FIXED | W3D_RESULT_ACCEPTED | W3D_RESULT_CRC_OK);
  EXPECT_EQ(HUD_LayoutFile(), buffer_);
  // After the load this word is an address: the buffer's own plus the offset that the writer had
  // stored there.
  const uint32_t first = Word(layout_.elementTable);
  EXPECT_EQ(first, uint32_t(uintptr_t(buffer_)) + layout_.elements[0]);
  // The file is already fixed up here. Adding the base a second time would ruin every table entry,
  // so the entry is compared with its earlier value. Of the result only the accepted bit is
  // checked.
  EXPECT_EQ(Load() & W3D_RESULT_ACCEPTED, W3D_RESULT_ACCEPTED);
  EXPECT_EQ(Word(layout_.elementTable), first) << "a second fix-up adds nothing";
  HudRect r{};
  EXPECT_EQ(HUD_GetElementRect(kRect, &r, 0), 1);

  // Brings back the raw offsets, so that this load does a first fix-up again and the changed
  // header word is the only difference.
  std::memcpy(buffer_, bytes_.data(), bytes_.size());
  Word(12) ^= 1;
  EXPECT_EQ(Load(), W3D_RESULT_FIXED | W3D_RESULT_ACCEPTED) << "a CRC mismatch still loads";
  EXPECT_EQ(HUD_LayoutElementCount(), int32_t(kTextured + 1)) << "dense up to the highest number";
  EXPECT_EQ(HUD_LayoutScreenCount(), 2);
}

TEST_P(W3d, RectanglesDecodeSignedKeyedAndHidden) {
  ASSERT_NE(Load(), 0u);
  struct Case {
    int32_t n;
    float key;
    int32_t ok;
    HudRect rect;
  };
  // Marks a rectangle that was never written: a call that returns 0 must leave the caller's values
  // alone.
  const HudRect untouched{-1, -1, -1, -1};
  // At key 0.5 the keyed corners move by 100 * 1023 / 2048 = 49.95, cut to 49, which gives 0 + 49
  // and 10 + 49 = 59. Key 1 must reach the second corners exactly.
  const Case cases[] = {
      {kRect, 0.0f, 1, {10, 20, 30, 40}},
      {kNegative, 0.0f, 1, {-2048, -5, 2047, 7}},
      {kKeyed, 0.0f, 1, {0, 0, 10, 10}},
      {kKeyed, 0.5f, 1, {49, 49, 59, 59}},  // 1023/2048 of the way
      {kKeyed, 1.0f, 1, {100, 100, 110, 110}},
      {kHidden, 0.0f, 0, untouched},
      {kRef, 0.0f, 0, untouched},
      {kPicture, 0.0f, 0, untouched},
      {-1, 0.0f, 0, untouched},
      {kTextured + 1, 0.0f, 0, untouched},
      {10, 0.0f, 0, untouched},  // a number the description left out
  };
  for (const Case& c : cases) {
    HudRect r = untouched;
    EXPECT_EQ(HUD_GetElementRect(c.n, &r, c.key), c.ok) << c.n;
    EXPECT_EQ(std::vector<int32_t>({r.left, r.top, r.right, r.bottom}),
              std::vector<int32_t>({c.rect.left, c.rect.top, c.rect.right, c.rect.bottom}))
        << "element " << c.n << " key " << c.key;
  }
  // Hiding and showing work both ways and succeed only for numbers inside the table of a loaded
  // layout. The calls below check the number just past the table, then a good number after the
  // unload.
  EXPECT_EQ(HUD_SetElementVisible(kHidden, 1), 1);
  HudRect r{};
  EXPECT_EQ(HUD_GetElementRect(kHidden, &r, 0), 1);
  EXPECT_EQ(HUD_SetElementVisible(kRect, 0), 1);
  EXPECT_EQ(HUD_GetElementRect(kRect, &r, 0), 0);
  EXPECT_EQ(HUD_SetElementVisible(kTextured + 1, 1), 0);
  HUD_UnloadLayout();
  EXPECT_EQ(HUD_SetElementVisible(kRect, 1), 0);
}

TEST_P(W3d, PicturesDrawEachVertexLayoutWithTheirColours) {
  ASSERT_NE(Load(), 0u);
  HUD_SetHighlightColor(0x12345678u);
  HUD_DrawElement(kPicture, 0, 0, 0, 0xFFFFFFFFu, 1, 1, 0, 0.5f);
  std::vector<Draw> d = Draws();
  ASSERT_EQ(d.size(), 4u);
  constexpr uint32_t kPos = GU_VERTEX_16BIT | GU_THROUGH;
  EXPECT_EQ(d[0].type, kPos);
  EXPECT_EQ(d[1].type, GU_COLOR_8888 | kPos);
  EXPECT_EQ(d[2].type, GU_TEXTURE_16BIT | kPos);
  EXPECT_EQ(d[3].type, GU_TEXTURE_16BIT | GU_COLOR_8888 | kPos);
  for (const Draw& x : d) EXPECT_EQ(x.prim, uint32_t(GU_TRIANGLE_STRIP));
  // At the element's own position; the keyed vertex halfway (1023/2048) to its second key.
  EXPECT_EQ(Positions(d[0], 6, 0), (std::vector<std::pair<int, int>>{{190, 90}, {219, 80}, {190, 110}}));
  EXPECT_EQ(Positions(d[1], 12, 4), (std::vector<std::pair<int, int>>{{200, 100}, {205, 100}, {200, 105}, {205, 105}}));
  // Byte 24 is the start of the third vertex, 2 * 12, where its colour lies in front of the
  // position.
  EXPECT_EQ(*reinterpret_cast<const uint32_t*>(d[1].vertices + 24), 0x99AABBCCu);
  EXPECT_EQ(Positions(d[2], 10, 4), (std::vector<std::pair<int, int>>{{196, 96}, {204, 96}, {196, 104}}));
  EXPECT_EQ(reinterpret_cast<const uint16_t*>(d[2].vertices + 10)[0], 16);
  const auto* tc = reinterpret_cast<const TexturedVertex*>(d[3].vertices);
  EXPECT_EQ(tc[1].u, 16);
  EXPECT_EQ(tc[2].colour, 0x7F0000FFu);
  EXPECT_EQ(tc[2].y, 104);
  // Material colours: the one-colour groups modulate, the per-vertex groups set none.
  EXPECT_EQ(Commands(0x58), (std::vector<uint32_t>{0xFF, 0x80 * 256 >> 8, 0xFF})) << "HUD_Begin2D, then two groups";
  // The last colour written is the third group's 0xFF00FF00 without its alpha. The fourth group
  // takes its colours from its vertices and sets no material after it.
  EXPECT_EQ(Commands(0x55).back(), 0x00FF00u);
}

TEST_P(W3d, DrawFlagsPositionModulationAndHighlight) {
  ASSERT_NE(Load(), 0u);
  HUD_SetHighlightColor(0x40302010u);
  struct Case {
    uint32_t flags;
    uint32_t colour;
    uint32_t material;  // of the first group (stored 0x80FF0000, highlight bit set)
    // Where the first vertex lands, 10 left of and above the picture's origin: (200, 100) gives
    // (190, 90). With W3D_DRAW_AT the caller's (5, 15) replaces the origin and gives (-5, 5).
    int x0, y0;
  };
  const Case cases[] = {
      {0, 0xFFFFFFFFu, 0x80FF0000u, 190, 90},
      {W3D_DRAW_AT, 0xFFFFFFFFu, 0x80FF0000u, -5, 5},
      {W3D_DRAW_NO_MODULATE, 0xC0000080u, 0xC0000080u, 190, 90},
      {W3D_DRAW_HIGHLIGHT, 0xFFFFFFFFu, 0x40302010u, 190, 90},
      {0, 0x80FFFFFFu, HUD_ColourModulate(0x80FF0000u, 0x80FFFFFFu), 190, 90},
  };
  for (const Case& c : cases) {
    sceGuStart(GU_CALL, list_, sizeof list_);
    HUD_DrawElement(kPicture, c.flags, 5, 15, c.colour, 1, 1, 0, 0);
    const std::vector<Draw> d = Draws();
    ASSERT_EQ(d.size(), 4u);
    EXPECT_EQ(Positions(d[0], 6, 0)[0], std::make_pair(c.x0, c.y0)) << c.flags;
    // Entry 0 comes from HUD_Begin2D, so entry 1 is the first group's. Alpha and colour travel in
    // two separate commands.
    EXPECT_EQ(Commands(0x58)[1], c.material >> 24) << c.flags;
    EXPECT_EQ(Commands(0x55)[1], c.material & 0xFFFFFFu) << c.flags;
  }
  sceGuStart(GU_CALL, list_, sizeof list_);
  HUD_DrawElement(kPicture, 0, 0, 0, 0x00FFFFFFu, 1, 1, 0, 0);
  HUD_DrawElement(kRect, 0, 0, 0, 0x00FFFFFFu, 1, 1, 0, 0);
  HUD_DrawElement(kHidden, 0, 0, 0, 0xFFFFFFFFu, 1, 1, 0, 0);
  EXPECT_TRUE(Draws().empty()) << "alpha 0 or hidden draws nothing";
  // Twice the size, turned a quarter: (x, y) -> (-y, x).
  HUD_DrawElement(kPicture, 0, 0, 0, 0xFFFFFFFFu, 2, 2, 1.5707964f, 0);
  const std::vector<Draw> d = Draws();
  ASSERT_EQ(d.size(), 4u);
  // The second vertex (5, 0) doubles to (10, 0), turns to (0, 10) and lands at (200, 110). One
  // pixel of slack covers the rounding of sine and cosine.
  const auto p = Positions(d[1], 12, 4);
  EXPECT_NEAR(p[1].first, 200, 1);
  EXPECT_NEAR(p[1].second, 110, 1);
}

TEST_P(W3d, ReferencesPlaceTheirTargetsAndCyclesDrawNothing) {
  ASSERT_NE(Load(), 0u);
  auto sprite = [&](const Draw& d) { return Positions(d, 12, 4); };
  HUD_DrawElement(kRef, 0, 0, 0, 0xFFFFFFFFu, 1, 1, 0, 0);        // a rectangle ignores positions
  HUD_DrawElement(kRect, 0, 0, 0, 0xFFFFFFFFu, 1, 1, 0, 0);
  HUD_DrawElementEx(kRect, 0, 3, 4, 0xFFFFFFFFu, 1, 1, 0, 0);     // offset
  std::vector<Draw> d = Draws();
  ASSERT_EQ(d.size(), 3u);
  EXPECT_EQ(sprite(d[0]), sprite(d[1]));
  EXPECT_EQ(sprite(d[2]), (std::vector<std::pair<int, int>>{{13, 24}, {33, 44}}));

  // A reference to a picture: the picture lands at the reference's position.
  hudw::W3dDesc desc = Desc(GetParam());
  // The description is changed and built anew without asking for offsets, so layout_ still
  // describes the file from SetUp and must not be used below.
  desc.elements[kRef].target = kPicture;
  desc.elements[11] = Ref(-20, -30, kRef);
  ASSERT_TRUE(hudw::BuildW3d(desc, &bytes_, &error_)) << error_;
  std::memcpy(buffer_, bytes_.data(), bytes_.size());
  ASSERT_NE(Load(), 0u);
  struct Case {
    int32_t n;
    bool ex;
    int x, y;  // where the first group's second vertex lands (10, -10 from the picture's origin)
  };
  const Case cases[] = {
      {kRef, false, 60, 50},      // at the reference's own (50, 60)
      {kRef, true, 63, 54},       // through HUD_DrawElementEx with the caller's (3, 4) added
      {kRefRef, false, 80, 70},   // a reference to a reference keeps the first position
      {11, true, -7, -36},        // (3, 4) + (-20, -30), kept through the reference it names
  };
  // Both calls get (3, 4), but HUD_DrawElement must ignore it without W3D_DRAW_AT. For 11 the sum
  // is 3 - 20 + 10 = -7 and 4 - 30 - 10 = -36.
  for (const Case& c : cases) {
    sceGuStart(GU_CALL, list_, sizeof list_);
    if (c.ex) HUD_DrawElementEx(c.n, 0, 3, 4, 0xFFFFFFFFu, 1, 1, 0, 0);
    else HUD_DrawElement(c.n, 0, 3, 4, 0xFFFFFFFFu, 1, 1, 0, 0);
    d = Draws();
    ASSERT_EQ(d.size(), 4u) << c.n;
    EXPECT_EQ(Positions(d[0], 6, 0)[1], std::make_pair(c.x, c.y)) << c.n << (c.ex ? " ex" : "");
  }
  // W3D_MAX_REFERENCE_DEPTH ends the chase. Without it these two calls would not return.
  sceGuStart(GU_CALL, list_, sizeof list_);
  HUD_DrawElement(kSelf, 0, 0, 0, 0xFFFFFFFFu, 1, 1, 0, 0);
  HUD_DrawElementEx(kLoopB, 0, 0, 0, 0xFFFFFFFFu, 1, 1, 0, 0);
  EXPECT_TRUE(Draws().empty()) << "a reference to itself and a loop end after 8 levels";
}

TEST_P(W3d, ScreensDrawTheirElementsAndCentreAnAnchor) {
  ASSERT_NE(Load(), 0u);
  HUD_DrawLayoutScreen(1, 0xFFFFFFFFu, 0);  // element 99 is out of range: nothing for it
  ASSERT_EQ(Draws().size(), 1u);
  sceGuStart(GU_CALL, list_, sizeof list_);
  HUD_DrawLayoutScreen(0, 0xFFFFFFFFu, 0);
  // One draw for the rectangle and four for the picture's groups.
  EXPECT_EQ(Draws().size(), 5u);
  sceGuStart(GU_CALL, list_, sizeof list_);
  // The file has two screens, so 2 is the first number past the table, and -1 checks the lower
  // end.
  HUD_DrawLayoutScreen(2, 0xFFFFFFFFu, 0);
  HUD_DrawLayoutScreen(-1, 0xFFFFFFFFu, 0);
  EXPECT_TRUE(Draws().empty());
  // Anchor (100, 100)-(120, 110) has its centre at (110, 105): it lands on (240, 136).
  HUD_DrawLayoutScreenAt(1, 240, 136, kAnchor, 0xFFFFFFFFu, 0);
  const std::vector<Draw> d = Draws();
  ASSERT_EQ(d.size(), 1u);
  // Moving the anchor's centre from (110, 105) to (240, 136) shifts the screen by (130, 31). The
  // rectangle (10, 20)-(30, 40) becomes (140, 51)-(160, 71).
  EXPECT_EQ(Positions(d[0], 12, 4), (std::vector<std::pair<int, int>>{{140, 51}, {160, 71}}));
}

TEST_P(W3d, PicturesBindWithTheirPalettesOnce) {
  // The first two formats carry a palette and F8888 has none, so it must load no palette at all.
  for (uint32_t format : {gimw::CLUT4, gimw::CLUT8, gimw::F8888}) {
    hudw::W3dDesc desc = Desc(GetParam());
    desc.pictures[0].gim = Gim(format);
    ASSERT_TRUE(hudw::BuildW3d(desc, &bytes_, &error_)) << error_;
    std::memcpy(buffer_, bytes_.data(), bytes_.size());
    ASSERT_NE(Load(), 0u);
    // Forgets the picture bound in the round before. Each round reuses the same buffer, so a
    // remembered bind could hide the one being counted.
    HUD_ResetDrawState();
    sceGuStart(GU_CALL, list_, sizeof list_);
    HUD_DrawElement(kTextured, 0, 0, 0, 0xFFFFFFFFu, 1, 1, 0, 0);
    HUD_DrawElement(kTextured, 0, 0, 0, 0xFFFFFFFFu, 1, 1, 0, 0);
    EXPECT_EQ(Commands(0xC4).size(), format == gimw::F8888 ? 0u : 1u) << "format " << format;
    if (format != gimw::F8888) {
      // The count is in blocks of 32 bytes: 32 * 32 = 1024 bytes, or 256 entries of 4 bytes. The
      // same number is expected for CLUT4.
      EXPECT_EQ(Commands(0xC4)[0], 32u) << "256 entries of 32 bits";
    }
    EXPECT_EQ(Commands(0xA0).size(), 1u) << "the picture bound last is skipped";
    EXPECT_EQ(Draws().size(), 2u);
    // A texture slot bound in between makes the picture bind again.
    TEX_Bind(0);
    HUD_DrawElement(kTextured, 0, 0, 0, 0xFFFFFFFFu, 1, 1, 0, 0);
    EXPECT_EQ(Commands(0xA0).size(), 2u);
  }
}

// Damaged files: each is refused with a warning that names the fault, and no layout is loaded.
TEST_P(W3d, DamagedFilesAreRefusedWithTheirFault) {
  const bool wide = GetParam();
  // The wide layout puts one more 4-byte word in front of several fields. The group starts at pic
  // + 8 in the plain layout and at pic + 16 in the wide one.
  const uint32_t W = wide ? 4 : 0;
  struct Case {
    const char* what;
    std::function<void(W3d&)> damage;
    uint32_t size;  // 0: the whole file
    const char* fault;
  };
  const uint32_t pic = layout_.elements[kPicture];
  const uint32_t group = pic + 8 + 2 * W;            // after [w] word, [w] pos
  const uint32_t header = group + 4 + W + W;          // [w] size, [w] header
  // Damage is done to the raw file, where tables still hold offsets. The word just before a table
  // is its count, hence the "- 4". Each fault text is matched as a part of the warning, so "a
  // group" accepts any of the group messages.
  const Case cases[] = {
      {"data size", [](W3d& t) { t.Word(8) += 4; }, 0, "its data size runs past the bytes read"},
      {"cut short", [](W3d&) {}, 40, "its data size runs past the bytes read"},
      {"element count", [&](W3d& t) { t.Word(layout_.elementTable - 4) = 0x40000000u; }, 0,
       "the element table lies past the bytes read"},
      {"element offset", [&](W3d& t) { t.Word(layout_.elementTable + 4 * kRect) = 0x7FFFFFF0u; }, 0,
       "an element record lies past the bytes read"},
      {"odd offset", [&](W3d& t) { t.Word(layout_.elementTable + 4 * kRect) += 2; }, 0,
       "an element record lies past the bytes read"},
      {"screen offset", [&](W3d& t) { t.Word(layout_.screenTable) = 8; }, 0, "a screen record lies past the bytes read"},
      {"screen count", [&](W3d& t) { t.Word(layout_.screens[0] + (wide ? 4 + 4 + 8 + 4 : 0)) = 0xFFFFFF00u; }, 0,
       "a screen's element list lies past the bytes read"},
      {"group size", [&](W3d& t) { t.Word(group + W) = 0x7FFFFFFCu; }, 0, "a group's vertex data lies past the bytes read"},
      {"vertex count", [&](W3d& t) { t.Word(header) += 10; }, 0, "a group's vertices do not fit its size"},
      {"group count", [&](W3d& t) { t.Word(pic + W) |= 0x0FFFFFF0u; }, 0, "a group"},
      {"picture number", [&](W3d& t) { t.Word(layout_.pictureTable - 4) = 0; }, 0, "a group names a picture past the picture table"},
      {"picture offset", [&](W3d& t) { t.Word(layout_.pictureTable) = uint32_t(t.bytes_.size()) - 8; }, 0,
       "a picture record lies past the bytes read"},
  };
  for (const Case& c : cases) {
    std::memcpy(buffer_, bytes_.data(), bytes_.size());
    c.damage(*this);
    // Made anew for each case, so exactly one warning must come from this load alone.
    ErrCapture reports;
    EXPECT_EQ(HUD_FixupLayout(buffer_, c.size ? c.size : uint32_t(bytes_.size())), 0u) << c.what;
    EXPECT_EQ(HUD_LayoutFile(), nullptr) << c.what;
    ASSERT_EQ(reports.size(), 1u) << c.what;
    EXPECT_NE(reports.Text(0).find(c.fault), std::string::npos) << c.what << ": " << reports.Text(0);
  }
  // A refused file read over the installed layout leaves none.
  std::memcpy(buffer_, bytes_.data(), bytes_.size());
  ASSERT_NE(Load(), 0u);
  // The buffer now holds an installed, fixed-up file. Refusing it must also drop the old layout,
  // whose tables lie in these same bytes.
  Word(8) += 4;
  ErrCapture reports;
  EXPECT_EQ(HUD_FixupLayout(buffer_, uint32_t(bytes_.size())), 0u);
  EXPECT_EQ(HUD_LayoutFile(), nullptr);
  HudRect r{};
  EXPECT_EQ(HUD_GetElementRect(kRect, &r, 0), 0);
}

// Runs every test twice and ends its name in Plain or Wide.
INSTANTIATE_TEST_SUITE_P(Layouts, W3d, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& i) { return i.param ? "Wide" : "Plain"; });

}  // namespace
