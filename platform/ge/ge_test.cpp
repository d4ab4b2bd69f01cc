// test-labels: ge render
// Scenes whose pixels follow from the documented rules (docs/ge.md): fill rule, sprites, textures
// of every format, palettes, depth, blending, the tests, skinning, lighting, patches, clear mode.
#include "platform/ge/ge.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <iterator>
#include <vector>

#include "platform/ge/ge_cmd.h"
#include "platform/ge/ge_test_scene.h"
#include "platform/gum/gum.h"

using namespace getest;

namespace {

// Copies the top bits into the vacated low ones, so the ends of the range map exactly: 0 gives 0,
// 31 gives 248 | 7 = 255, and 16 gives 128 | 4 = 132. A plain shift would stop at 248. The
// argument must already be masked to 0..31.
int Expand5(int v) { return (v << 3) | (v >> 2); }
// The six-bit counterpart for the green of 565: 63 gives 252 | 3 = 255 and 32 gives 128 | 2 = 130.
int Expand6(int v) { return (v << 2) | (v >> 4); }
// Red goes into the lowest byte, so Rgba(0x40, 0x80, 0xC0, 0xFF) is 0xFFC08040 and colour literals
// in these tests read alpha, blue, green, red. Nothing is masked: a component above 255 would
// spill into its neighbour.
uint32_t Rgba(int r, int g, int b, int a) { return uint32_t(r) | (uint32_t(g) << 8) | (uint32_t(b) << 16) | (uint32_t(a) << 24); }
// Drops the top byte before a comparison. In the frame buffer that byte holds the stencil, not the
// alpha of the colour drawn, so comparing whole words would fail on pixels whose colour is right.
uint32_t Rgb(uint32_t c) { return c & 0xFFFFFF; }

// Counts, inside a window, the pixels whose colour is not the clear colour 0.
int Covered(int x0, int y0, int x1, int y1, const std::function<bool(int, int)>& expect, int* wrong) {
  int n = 0;
  *wrong = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      // Coverage is inferred from colour, so the scene must have been cleared to black and the
      // shape drawn in a colour that is not black.
      bool on = Rgb(Scene::Pixel(x, y)) != 0;
      n += on;
      // Counts missing and surplus pixels alike. Zero therefore means the exact shape, while the
      // returned total could match even if the shape had moved by a pixel.
      if (on != expect(x, y)) ++*wrong;
    }
  return n;
}

// Fixes both blend factors at full, which makes the result source plus destination, clamped at
// 255. A pixel drawn twice then shows the sum, provided the colour is small: 0x010101 becomes
// 0x020202, whereas white saturates and looks the same after one draw or two. Call it between
// Begin and the draw it should affect.
void AdditiveOnes() {
  sceGuEnable(GU_BLEND);
  sceGuBlendFunc(GU_ADD, GU_FIX, GU_FIX, 0xFFFFFF, 0xFFFFFF);
}

// ---------------------------------------------------------------------------------------------
// Fill rule: pixel centres inside; on an edge only for top and left edges.

TEST(GeFillRule, TrianglesCoverTheRulesPixels) {
  // The predicate gets whole pixel coordinates, but coverage is decided at the centre, half a
  // pixel further on. For the hypotenuse x + y = 8 the centre of (x, y) sums to x + y + 1, so x +
  // y = 6 is inside at 7, and x + y = 7 lies exactly on the edge and is dropped.
  struct Case {
    const char* name;
    std::vector<FV> tris;
    std::function<bool(int, int)> inside;
  };
  const Case cases[] = {
      // Hypotenuse through pixel centres: a right edge, so the centres on it are left out.
      {"right triangle", {{0, 0, 0}, {8, 0, 0}, {0, 8, 0}}, [](int x, int y) { return x + y <= 6; }},
      // The same triangle wound the other way covers the same pixels.
      {"reversed winding", {{0, 0, 0}, {0, 8, 0}, {8, 0, 0}}, [](int x, int y) { return x + y <= 6; }},
      // A top edge at y = 2.5 passes through centres and keeps them; the bottom edge at 6.5 drops them.
      {"half-pixel rows",
       {{1, 2.5f, 0}, {9, 2.5f, 0}, {1, 6.5f, 0}, {9, 2.5f, 0}, {9, 6.5f, 0}, {1, 6.5f, 0}},
       [](int x, int y) { return x >= 1 && x <= 8 && y >= 2 && y <= 5; }},
      // Left edge at x = 3.5 keeps its centres, right edge at 7.5 drops them.
      {"half-pixel columns",
       {{3.5f, 0, 0}, {7.5f, 0, 0}, {3.5f, 4, 0}, {7.5f, 0, 0}, {7.5f, 4, 0}, {3.5f, 4, 0}},
       [](int x, int y) { return x >= 3 && x <= 6 && y >= 0 && y <= 3; }},
  };
  for (const Case& c : cases) {
    Scene s;
    s.Begin();
    sceGuColor(0xFFFFFFFF);
    AdditiveOnes();
    // The draw call records the address of the vertices, not their contents. They are therefore
    // copied from the table into memory the scene hands out, and must not change until Run has
    // drawn them.
    FV* v = s.Alloc<FV>(c.tris.size());
    std::copy(c.tris.begin(), c.tris.end(), v);
    sceGuDrawArray(GU_TRIANGLES, kFV, int(c.tris.size()), nullptr, v);
    s.Run();
    int wrong = 0;
    // The window is far larger than the shapes, which end at x = 9 and y = 8, so pixels spilled
    // outside a shape are counted as wrong too. The returned count is not needed here.
    Covered(0, 0, 24, 24, c.inside, &wrong);
    EXPECT_EQ(wrong, 0) << c.name;
  }
}

// Draws each mesh once with additive blending and then reads the number of draws back from the
// pixel values. This checks that two triangles sharing an edge agree on who owns the centres lying
// on it, which comparing a finished white shape could not show.
TEST(GeFillRule, SharedEdgesCoverEveryPixelOnce) {
  // Meshes of triangles that tile a region: with additive blending of 0x010101 a pixel drawn twice
  // would read 2, a gap 0.
  struct Case {
    const char* name;
    std::vector<FV> tris;
    int x0, y0, x1, y1;  // the tiled pixels
  };
  // Eight triangles meet at (20.5, 20.5), the exact centre of pixel (20, 20), so that centre is a
  // corner of all eight and at most one of them may claim it.
  std::vector<FV> fan;
  const float cx = 20.5f, cy = 20.5f;  // centre on a pixel centre
  const float ring[8][2] = {{10, 10}, {20.5f, 8}, {31, 10}, {33, 20.5f}, {31, 31}, {20.5f, 33}, {10, 31}, {8, 20.5f}};
  // The modulo closes the ring: the last triangle, i = 7, runs from ring[7] back to ring[0].
  for (int i = 0; i < 8; ++i) {
    fan.push_back({cx, cy, 0});
    fan.push_back({ring[i][0], ring[i][1], 0});
    fan.push_back({ring[(i + 1) % 8][0], ring[(i + 1) % 8][1], 0});
  }
  // The pixel bounds are half open and follow from the centres. For the sub-pixel square, x from
  // 2.25 to 12.6 holds the centres 2.5 to 12.5, giving 2..13, and y from 1.75 to 9.1 holds 2.5 to
  // 8.5, giving 2..9. That makes 11 x 7 = 77 pixels. The fan has no rectangle, which its -1 bounds
  // mark.
  const Case cases[] = {
      {"square split on the diagonal", {{0, 0, 0}, {16, 0, 0}, {16, 16, 0}, {0, 0, 0}, {16, 16, 0}, {0, 16, 0}}, 0, 0, 16, 16},
      {"sub-pixel square", {{2.25f, 1.75f, 0}, {12.6f, 1.75f, 0}, {12.6f, 9.1f, 0}, {2.25f, 1.75f, 0}, {12.6f, 9.1f, 0}, {2.25f, 9.1f, 0}}, 2, 2, 13, 9},
      {"fan around a pixel centre", fan, -1, -1, -1, -1},
  };
  for (const Case& c : cases) {
    Scene s;
    s.Begin();
    sceGuColor(0xFF010101);
    AdditiveOnes();
    FV* v = s.Alloc<FV>(c.tris.size());
    std::copy(c.tris.begin(), c.tris.end(), v);
    sceGuDrawArray(GU_TRIANGLES, kFV, int(c.tris.size()), nullptr, v);
    s.Run();
    // `twice` and `inside` are taken over the whole 40 x 40 window, so a pixel drawn outside the
    // expected rectangle also raises them. `gaps` looks at the rectangle alone and stays 0 for the
    // fan.
    int twice = 0, inside = 0, gaps = 0;
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 40; ++x) {
        uint32_t p = Rgb(Scene::Pixel(x, y));
        if (p == 0x020202) ++twice;
        if (p == 0x010101) ++inside;
        if (c.x0 >= 0 && x >= c.x0 && x < c.x1 && y >= c.y0 && y < c.y1 && p == 0) ++gaps;
      }
    EXPECT_EQ(twice, 0) << c.name;
    EXPECT_EQ(gaps, 0) << c.name;
    // A rectangle has an exact count, which also catches stray pixels beyond its bounds. The fan
    // is held to a lower bound instead: its eight triangles have an area of 65.625 each, 525 in
    // total, well above 300.
    if (c.x0 >= 0) {
      EXPECT_EQ(inside, (c.x1 - c.x0) * (c.y1 - c.y0)) << c.name;
    } else {
      EXPECT_GT(inside, 300) << c.name;
    }
  }
}

// A sprite is given by two opposite corners. The cases work out which centres fall between them:
// with x from 10.6 to 14.4 the centre 10.5 is left of the sprite and 14.5 right of it, so the
// columns 11 to 13 remain.
TEST(GeFillRule, ThroughSpritesLandOnThePixelGrid) {
  struct Case {
    float x0, y0, x1, y1;
    int px0, py0, px1, py1;  // covered pixels, inclusive
  };
  const Case cases[] = {
      {10, 20, 14, 23, 10, 20, 13, 22},
      {14, 23, 10, 20, 10, 20, 13, 22},      // corners given the other way round
      {10.5f, 20, 14.5f, 21, 10, 20, 13, 20},  // a centre on the left edge is in, on the right edge out
      {10.6f, 20, 14.4f, 21, 11, 20, 13, 20},
      {0, 0, 1, 1, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    Scene s;
    s.Begin();
    sceGuColor(0xFFFFFFFF);
    FV* v = s.Alloc<FV>(2);
    v[0] = {c.x0, c.y0, 0};
    v[1] = {c.x1, c.y1, 0};
    sceGuDrawArray(GU_SPRITES, kFV, 2, nullptr, v);
    s.Run();
    int wrong = 0;
    Covered(0, 0, 40, 40, [&](int x, int y) { return x >= c.px0 && x <= c.px1 && y >= c.py0 && y <= c.py1; }, &wrong);
    EXPECT_EQ(wrong, 0) << c.x0 << "," << c.y0;
  }
}

TEST(GeFillRule, ScissorIsInclusiveAndCuts) {
  Scene s;
  s.Begin();
  // The last two arguments act as a width and a height, so the last column is 5 + 3 - 1 = 7 and
  // the last row 6 + 2 - 1 = 7.
  sceGuScissor(5, 6, 3, 2);  // pixels 5..7, 6..7
  sceGuColor(0xFFFFFFFF);
  FV* v = s.Alloc<FV>(2);
  v[0] = {0, 0, 0};
  // The sprite reaches past the scissor rectangle on all four sides, so each border of the result
  // is cut by the scissor and not by the sprite's own edge.
  v[1] = {30, 30, 0};
  sceGuDrawArray(GU_SPRITES, kFV, 2, nullptr, v);
  s.Run();
  int wrong = 0;
  EXPECT_EQ(Covered(0, 0, 40, 40, [](int x, int y) { return x >= 5 && x <= 7 && y >= 6 && y <= 7; }, &wrong), 6);
  EXPECT_EQ(wrong, 0);
}

// ---------------------------------------------------------------------------------------------
// Textures: a 16 x 16 texture drawn 1:1 returns each texel, in every format, linear and swizzled.

struct TexCase {
  const char* name;
  int psm;
  // Read just for indexed formats; the direct formats leave it at 0.
  int clutPsm;  // palette format for indexed textures
  bool swizzle;
};

int BitsOf(int psm) {
  // Indexed by the numeric value of the format: the three 16-bit direct formats, 8888, then the
  // indexed ones of 4, 8, 16 and 32 bits. There is no range check, so psm must lie in 0..7.
  static const int kBits[8] = {16, 16, 16, 32, 4, 8, 16, 32};
  return kBits[psm];
}

// The texel stored at (i, j) and the colour the documented expansion gives for it.
uint32_t TexelValue(int psm, int i, int j) {
  // The product wraps at 32 bits and the shift keeps its upper 24, which scatters the values of
  // neighbouring texels, so a sample taken one texel off shows up as a wrong colour. Texel (0, 0)
  // gives 0.
  uint32_t k = uint32_t(i * 16 + j) * 2654435761u >> 8;
  switch (psm) {
    // Stays within the 4 bits of a texel: (9, 10) gives 19 & 15 = 3. The wider indexed formats
    // below are likewise cut to 255, so their values can serve as indexes into a palette of 256
    // entries without losing bits.
    case GU_PSM_T4: return (i + j) & 15;
    case GU_PSM_T8: return (i * 7 + j * 3) & 255;
    case GU_PSM_T16: return (i * 7 + j * 3) & 255;
    case GU_PSM_T32: return (i * 5 + j * 11) & 255;
    // k has 24 bits, so the OR sets the alpha byte to exactly 1 and leaves the colour untouched.
    case GU_PSM_8888: return k | 0x01000000u;
    default: return k & 0xFFFF;
  }
}

// Turns a stored value into the 8-bit-per-channel colour the screen should show, with red taken
// from the lowest bits in each format. A 4-bit channel is multiplied by 17, which maps 15 to 255
// and 8 to 136; the single alpha bit of 5551 becomes 0 or 255. An 8888 value passes through
// unchanged.
uint32_t DirectColor(int psm, uint32_t v) {
  switch (psm) {
    case GU_PSM_5650: return Rgba(Expand5(v & 31), Expand6((v >> 5) & 63), Expand5((v >> 11) & 31), 255);
    case GU_PSM_5551: return Rgba(Expand5(v & 31), Expand5((v >> 5) & 31), Expand5((v >> 10) & 31), (v >> 15) ? 255 : 0);
    case GU_PSM_4444: return Rgba((v & 15) * 17, ((v >> 4) & 15) * 17, ((v >> 8) & 15) * 17, ((v >> 12) & 15) * 17);
    default: return v;
  }
}

uint32_t PaletteValue(int clutPsm, int index) {
  // Adding 1 keeps entry 0 from being zero. The multiplier is odd, so the low 16 bits differ for
  // all the indexes used here, and a lookup that lands on the wrong entry gives another stored
  // value.
  uint32_t k = uint32_t(index + 1) * 40503u;
  // Multiplying by 65537 repeats the low half of k in the upper half. Index 0 gives k = 0x9E37,
  // which is the 16-bit entry as it stands, and for 8888 becomes 0x9E379E37, then 0xC4379E37 after
  // the XOR.
  return clutPsm == GU_PSM_8888 ? (k * 65537u) ^ 0x5A000000u : (k & 0xFFFF);
}

// Writes texel v at (i, j) of a w-texel-wide image in the documented layouts.
void PutTexel(uint8_t* base, int bits, int w, bool swizzle, int i, int j, uint32_t v) {
  uint32_t rowBytes = uint32_t(w) * bits / 8;
  uint32_t bx = uint32_t(i) * bits / 8;
  // Swizzled storage cuts the image into blocks 16 bytes wide and 8 rows high, 128 bytes each,
  // stored one after another. With 32-bit texels and w = 32 a row has 128 bytes, so texel (5, 2)
  // has bx = 20 and lands at 0 + 1 x 128 + 2 x 16 + 4 = 164, against 2 x 128 + 20 = 276 in the
  // linear layout. A swizzled row must be a multiple of 16 bytes long.
  uint32_t off = swizzle ? uint32_t(j / 8) * rowBytes * 8 + (bx / 16) * 128 + uint32_t(j % 8) * 16 + (bx % 16)
                         : uint32_t(j) * rowBytes + bx;
  uint8_t* p = base + off;
  // Two 4-bit texels share a byte, the even column in the low half and the odd one in the high
  // half. The other half is kept, so texels can be written in any order. v must be below 16, as an
  // even texel is ORed in without a mask.
  if (bits == 4) *p = uint8_t((i & 1) ? ((*p & 0x0F) | (v << 4)) : ((*p & 0xF0) | v));
  else std::memcpy(p, &v, bits / 8);
}

// Sets up the texture, draws it over w x 16 pixels from the screen's corner and runs the scene.
// The palette and other state must therefore be in place before the call, and pixels can be read
// straight after it. The height is fixed at 16 rows.
void DrawTexture1to1(Scene& s, const void* pixels, int psm, bool swizzle, int w) {
  sceGuEnable(GU_TEXTURE_2D);
  sceGuTexMode(psm, 0, 0, swizzle);
  sceGuTexImage(0, w, 16, w, pixels);
  // Replace mode takes the vertex colour out of the result, and the nearest filter below keeps
  // neighbouring texels from mixing, so a pixel must equal its texel exactly.
  sceGuTexFunc(GU_TFX_REPLACE, GU_TCC_RGBA);
  sceGuTexFilter(GU_NEAREST, GU_NEAREST);
  TV* v = s.Alloc<TV>(2);
  v[0] = {0, 0, 0, 0, 0};
  v[1] = {uint16_t(w), 16, int16_t(w), 16, 0};
  sceGuDrawArray(GU_SPRITES, kTV, 2, nullptr, v);
  s.Run();
}

TEST(GeTexture, QuadSamplesTheNamedTexelsInEveryFormat) {
  const TexCase cases[] = {
      {"565", GU_PSM_5650, 0, false},   {"565 swizzled", GU_PSM_5650, 0, true},
      {"5551", GU_PSM_5551, 0, false},  {"5551 swizzled", GU_PSM_5551, 0, true},
      {"4444", GU_PSM_4444, 0, false},  {"4444 swizzled", GU_PSM_4444, 0, true},
      {"8888", GU_PSM_8888, 0, false},  {"8888 swizzled", GU_PSM_8888, 0, true},
      {"CLUT4/565", GU_PSM_T4, GU_PSM_5650, false},   {"CLUT4/5551 swizzled", GU_PSM_T4, GU_PSM_5551, true},
      {"CLUT4/4444", GU_PSM_T4, GU_PSM_4444, false},  {"CLUT4/8888", GU_PSM_T4, GU_PSM_8888, true},
      {"CLUT8/565", GU_PSM_T8, GU_PSM_5650, true},    {"CLUT8/5551", GU_PSM_T8, GU_PSM_5551, false},
      {"CLUT8/4444", GU_PSM_T8, GU_PSM_4444, true},   {"CLUT8/8888", GU_PSM_T8, GU_PSM_8888, false},
      {"CLUT16/8888", GU_PSM_T16, GU_PSM_8888, false}, {"CLUT32/4444 swizzled", GU_PSM_T32, GU_PSM_4444, true},
  };
  for (const TexCase& c : cases) {
    Scene s;
    s.Begin();
    const int w = 32, bits = BitsOf(c.psm);  // 32 texels wide, so swizzled rows span several blocks
    // At 4 bits a row of 32 texels takes 16 bytes, exactly one swizzle block; a narrower texture
    // could not be stored in that layout. At 32 bits the same row spans eight blocks.
    uint8_t* tex = s.Alloc<uint8_t>(size_t(w) * 16 * bits / 8);
    for (int j = 0; j < 16; ++j)
      for (int i = 0; i < w; ++i) PutTexel(tex, bits, w, c.swizzle, i, j, TexelValue(c.psm, i % 16, j));
    // Relies on the order of the format constants, with the indexed formats following the direct
    // ones.
    const bool indexed = c.psm >= GU_PSM_T4;
    if (indexed) {
      const bool wide = c.clutPsm == GU_PSM_8888;
      // The buffer is 1024 bytes in both cases, 256 entries of 4 bytes or 512 of 2. That matches
      // the load below, which counts in blocks of 32 bytes: 32 x 32 = 1024. All of it is filled,
      // so no entry that gets loaded is left unset.
      uint8_t* pal = s.Alloc<uint8_t>(1024, 64);
      for (int k = 0; k < (wide ? 256 : 512); ++k) {
        uint32_t pv = PaletteValue(c.clutPsm, k);
        std::memcpy(pal + k * (wide ? 4 : 2), &pv, wide ? 4 : 2);
      }
      sceGuClutMode(c.clutPsm, 0, 0xFF, 0);
      sceGuClutLoad(32, pal);
    }
    DrawTexture1to1(s, tex, c.psm, c.swizzle, w);
    int bad = 0;
    // Both loops stop after three bad texels, so a broken format reports a few samples instead of
    // all 512, and the next format still runs.
    for (int j = 0; j < 16 && bad < 3; ++j)
      for (int i = 0; i < w && bad < 3; ++i) {
        uint32_t t = TexelValue(c.psm, i % 16, j);
        // An indexed texel passes through two steps, the palette entry its low 8 bits choose and
        // then the expansion from the palette's own format. The 0xFF here mirrors the mask given
        // to sceGuClutMode.
        uint32_t want = indexed ? DirectColor(c.clutPsm, PaletteValue(c.clutPsm, int(t & 0xFF))) : DirectColor(c.psm, t);
        uint32_t got = Scene::Pixel(i, j);
        if (Rgb(got) != Rgb(want)) {
          ++bad;
          ADD_FAILURE() << c.name << " texel " << i << "," << j << std::hex << " got " << got << " want " << want;
        }
      }
  }
}

// Draws one texture through palettes with different shift, mask and start settings and recomputes
// the chosen entry for each texel. The palette is 8888, so no colour expansion can hide a wrong
// index.
TEST(GeTexture, PaletteModesShiftMaskAndStart) {
  struct Case {
    int psm, shift, mask, start;
  };
  const Case cases[] = {{GU_PSM_T8, 4, 0x0F, 0}, {GU_PSM_T8, 0, 0x0F, 3}, {GU_PSM_T4, 1, 0x07, 2}, {GU_PSM_T8, 2, 0xFF, 0}};
  for (const Case& c : cases) {
    Scene s;
    s.Begin();
    const int w = 16, bits = BitsOf(c.psm);
    uint8_t* tex = s.Alloc<uint8_t>(size_t(w) * 16 * bits / 8);
    for (int j = 0; j < 16; ++j)
      for (int i = 0; i < w; ++i) PutTexel(tex, bits, w, false, i, j, TexelValue(c.psm, i, j));
    uint32_t* pal = s.Alloc<uint32_t>(256, 64);
    for (int k = 0; k < 256; ++k) pal[k] = PaletteValue(GU_PSM_8888, k);
    sceGuClutMode(GU_PSM_8888, c.shift, c.mask, c.start);
    sceGuClutLoad(32, pal);
    DrawTexture1to1(s, tex, c.psm, false, w);
    for (int j = 0; j < 16; ++j)
      for (int i = 0; i < w; ++i) {
        // The index is shifted, masked, then joined with the start, which counts in steps of 16
        // entries. The 8-bit texel (5, 1) holds 38: with shift 4 and mask 0x0F it picks entry 2,
        // and with shift 0, mask 0x0F and start 3 it picks 6 | 48 = 54.
        uint32_t idx = ((TexelValue(c.psm, i, j) >> c.shift) & uint32_t(c.mask)) | uint32_t(c.start << 4);
        ASSERT_EQ(Rgb(Scene::Pixel(i, j)), Rgb(PaletteValue(GU_PSM_8888, int(idx & 255)))) << c.shift << " " << c.start;
      }
  }
}

// Each case stretches part of a 2 x 2 texture over a 4 x 4 pixel sprite and checks one pixel. With
// u from 2 to 6, pixel 0 samples u = 2.5: repeating wraps it to 0.5, the red texel, while clamping
// holds it at the last column, the green one.
TEST(GeTexture, WrapFilterAndFunctions) {
  // A 2 x 2 texture: red, green / blue, white.
  const uint32_t texels[4] = {0xFF0000FF, 0xFF00FF00, 0xFFFF0000, 0xFFFFFFFF};
  struct Case {
    const char* name;
    uint16_t u0, v0, u1, v1;  // sprite texture corners over 4 x 4 pixels
    int wrap, filter, func;
    uint32_t vertexColor;
    int px, py;
    uint32_t want;
  };
  // In the linear case v runs from 0 to 1 over four rows, so row 0 samples v = 0.125, above the
  // centre of the first texel row. Clamping keeps the blue and white row out of the mix, leaving
  // 3/4 red (0xBF) and 1/4 green (0x40). In the add case red is 255 + 0x80, which saturates at
  // 255.
  const Case cases[] = {
      {"repeat", 2, 0, 6, 4, GU_REPEAT, GU_NEAREST, GU_TFX_REPLACE, 0xFFFFFFFF, 0, 0, 0xFF0000FF},
      {"repeat second texel", 2, 0, 6, 4, GU_REPEAT, GU_NEAREST, GU_TFX_REPLACE, 0xFFFFFFFF, 1, 0, 0xFF00FF00},
      {"clamp", 2, 0, 6, 4, GU_CLAMP, GU_NEAREST, GU_TFX_REPLACE, 0xFFFFFFFF, 0, 0, 0xFF00FF00},
      {"modulate", 0, 0, 4, 4, GU_REPEAT, GU_NEAREST, GU_TFX_MODULATE, 0xFF808080, 3, 3, 0xFF808080},
      {"add", 0, 0, 4, 4, GU_REPEAT, GU_NEAREST, GU_TFX_ADD, 0xFF000080, 0, 0, 0xFF0000FF},
      {"decal opaque", 0, 0, 4, 4, GU_REPEAT, GU_NEAREST, GU_TFX_DECAL, 0xFF123456, 1, 0, 0xFF00FF00},
      // Linear: pixel 1 samples s = 0.75, a quarter of the way from red's centre to green's.
      {"linear", 0, 0, 2, 1, GU_CLAMP, GU_LINEAR, GU_TFX_REPLACE, 0xFFFFFFFF, 1, 0, 0xFF0040BF},
  };
  for (const Case& c : cases) {
    Scene s;
    s.Begin();
    uint32_t* tex = s.Alloc<uint32_t>(4);
    std::memcpy(tex, texels, sizeof texels);
    sceGuEnable(GU_TEXTURE_2D);
    sceGuTexMode(GU_PSM_8888, 0, 0, 0);
    sceGuTexImage(0, 2, 2, 2, tex);
    sceGuTexFunc(c.func, GU_TCC_RGBA);
    sceGuTexFilter(c.filter, c.filter);
    sceGuTexWrap(c.wrap, c.wrap);
    // The fields follow the order the engine reads them in: texture, colour, position. They fill
    // 14 bytes, and pad brings the vertex to 16, the stride that the 4-byte alignment of the
    // colour demands.
    struct V {
      uint16_t u, v;
      uint32_t color;
      int16_t x, y, z, pad;
    };
    V* v = s.Alloc<V>(2);
    v[0] = {c.u0, c.v0, c.vertexColor, 0, 0, 0, 0};
    v[1] = {c.u1, c.v1, c.vertexColor, 4, 4, 0, 0};
    sceGuDrawArray(GU_SPRITES, GU_TEXTURE_16BIT | GU_COLOR_8888 | GU_VERTEX_16BIT | GU_THROUGH, 2, nullptr, v);
    s.Run();
    uint32_t got = Rgb(Scene::Pixel(c.px, c.py));
    uint32_t want = Rgb(c.want);
    // Compares channel by channel, since a tolerance on the packed word would let an error in red
    // carry into green. The margin of 2 allows for rounding in the filter and in the modulation.
    for (int ch = 0; ch < 24; ch += 8)
      EXPECT_NEAR(int((got >> ch) & 255), int((want >> ch) & 255), 2) << c.name << std::hex << " got " << got;
  }
}

// ---------------------------------------------------------------------------------------------
// Depth, blending and the fragment tests.

TEST(GeDepth, TestAndMaskDecideWhetherOrderMatters) {
  // Near is 65535: a sprite at depth 40000 (red) lies in front of one at 20000 (green).
  struct Case {
    // The wanted colour follows from these three switches. With the test on and writes off, the
    // buffer stays at its cleared 0, both sprites pass and the later one shows. With the test off,
    // depth is not consulted and the later one shows again.
    bool nearFirst, depthTest, depthWrites;
    uint32_t want;
  };
  const Case cases[] = {
      {true, true, true, 0xFF0000FF},   {false, true, true, 0xFF0000FF},  // order irrelevant
      {true, true, false, 0xFF00FF00},  // the far one still passes against the cleared 0
      {false, false, true, 0xFF0000FF}, {true, false, true, 0xFF00FF00},  // no test: last wins
  };
  for (const Case& c : cases) {
    Scene s;
    s.Begin();
    if (c.depthTest) sceGuEnable(GU_DEPTH_TEST);
    sceGuDepthFunc(GU_GEQUAL);
    // The argument masks writes: 1 switches depth writes off, 0 leaves them on.
    sceGuDepthMask(c.depthWrites ? 0 : 1);
    CV* v = s.Alloc<CV>(4);
    // 40000 does not fit a signed 16-bit coordinate, so the cast stores its bit pattern, -25536.
    // The engine reads a through-mode depth as unsigned and gets 40000 back, which the depth check
    // at the end confirms.
    CV nearS[2] = {{0xFF0000FF, 0, 0, int16_t(40000), 0}, {0xFF0000FF, 8, 8, int16_t(40000), 0}};
    CV farS[2] = {{0xFF00FF00, 0, 0, 20000, 0}, {0xFF00FF00, 8, 8, 20000, 0}};
    std::memcpy(v, c.nearFirst ? nearS : farS, sizeof nearS);
    std::memcpy(v + 2, c.nearFirst ? farS : nearS, sizeof nearS);
    // Four vertices make two sprites in a single draw, so the order in the array is the drawing
    // order under test.
    sceGuDrawArray(GU_SPRITES, kCV, 4, nullptr, v);
    s.Run();
    EXPECT_EQ(Rgb(Scene::Pixel(3, 3)), Rgb(c.want)) << c.nearFirst << c.depthTest << c.depthWrites;
    if (c.depthTest && c.depthWrites) { EXPECT_EQ(Scene::Depth(3, 3), 40000); }
  }
}

// Draws a small triangle at one depth through real matrices and reads the depth buffer under it.
// The projection is orthographic, so depth is linear in z: the midpoint z = -2 gives 65535 / 2 =
// 32767.5, and the margin of 1 accepts either rounding.
TEST(GeDepth, TransformedDepthFollowsTheReversedRange) {
  // An orthographic projection with near 1 and far 3: z = -1 (near) gives 65535, z = -3 (far) 0.
  struct Case {
    float z;
    int want;
  };
  const Case cases[] = {{-1.f, 65535}, {-3.f, 0}, {-2.f, 32768}};
  for (const Case& c : cases) {
    Scene s;
    s.Begin();
    sceGumMatrixMode(GUM_PROJECTION);
    sceGumLoadIdentity();
    sceGumOrtho(-240, 240, -136, 136, 1, 3);
    sceGumMatrixMode(GUM_VIEW);
    sceGumLoadIdentity();
    sceGumMatrixMode(GUM_MODEL);
    sceGumLoadIdentity();
    sceGumForceUpdate();
    sceGumUpdateMatrix();
    sceGuEnable(GU_DEPTH_TEST);
    // The comparison lets every fragment through, so the depth found afterwards is the transformed
    // one and does not depend on what the buffer was cleared to.
    sceGuDepthFunc(GU_ALWAYS);
    sceGuColor(0xFFFFFFFF);
    FV* v = s.Alloc<FV>(3);
    v[0] = {-10, 10, c.z};
    v[1] = {10, 10, c.z};
    v[2] = {-10, -10, c.z};
    sceGuDrawArray(GU_TRIANGLES, GU_VERTEX_32BITF, 3, nullptr, v);
    s.Run();
    // Screen y runs down, so the triangle's corners fall at (230, 126), (250, 126) and (230, 146),
    // and pixel (235, 130) lies well inside, away from any edge rule.
    EXPECT_NEAR(Scene::Depth(235, 130), c.want, 1) << c.z;
  }
}

struct BlendCase {
  const char* name;
  int op, src, dst;
  // Used in place of a factor just where src (fixa) or dst (fixb) is GU_FIX.
  uint32_t fixa, fixb;
  // Gives the expected value of one channel from the source s, the destination d and the source
  // alpha a, in whole numbers from 0 to 255.
  std::function<int(int s, int d, int a)> formula;
};

TEST(GeBlend, EquationsMatchTheirFormulas) {
  // Red is 0x40 in the source and 0x70 in the destination. The plain alpha case gives (64 x 144 +
  // 112 x 111) / 255 = 84 for it. Doubled, the alpha 0x90 would be 288 and is clamped to 255, so
  // that case returns the source unchanged. Min, max and abs work on the raw colours and ignore
  // the factors passed with them.
  const uint32_t dstColor = 0xFF305070, srcColor = 0x90C08040;  // alpha 0x90
  const BlendCase cases[] = {
      {"alpha", GU_ADD, GU_SRC_ALPHA, GU_ONE_MINUS_SRC_ALPHA, 0, 0, [](int s, int d, int a) { return (s * a + d * (255 - a)) / 255; }},
      {"additive with alpha", GU_ADD, GU_SRC_ALPHA, GU_FIX, 0, 0xFFFFFF, [](int s, int d, int a) { return std::min(255, s * a / 255 + d); }},
      {"additive", GU_ADD, GU_FIX, GU_FIX, 0xFFFFFF, 0xFFFFFF, [](int s, int d, int) { return std::min(255, s + d); }},
      {"premultiplied", GU_ADD, GU_FIX, GU_ONE_MINUS_SRC_ALPHA, 0xFFFFFF, 0, [](int s, int d, int a) { return std::min(255, s + d * (255 - a) / 255); }},
      {"reverse subtract", GU_REVERSE_SUBTRACT, GU_SRC_ALPHA, GU_FIX, 0, 0xFFFFFF, [](int s, int d, int a) { return std::max(0, d - s * a / 255); }},
      {"subtract", GU_SUBTRACT, GU_FIX, GU_FIX, 0xFFFFFF, 0x808080, [](int s, int d, int) { return std::max(0, s - d * 128 / 255); }},
      {"multiply", GU_ADD, GU_FIX, GU_SRC_COLOR, 0, 0, [](int s, int d, int) { return d * s / 255; }},
      {"inverse multiply", GU_ADD, GU_FIX, GU_ONE_MINUS_SRC_COLOR, 0, 0, [](int s, int d, int) { return d * (255 - s) / 255; }},
      {"destination colour", GU_ADD, GU_DST_COLOR, GU_FIX, 0, 0, [](int s, int d, int) { return s * d / 255; }},
      {"min", GU_MIN, GU_SRC_ALPHA, GU_SRC_ALPHA, 0, 0, [](int s, int d, int) { return std::min(s, d); }},
      {"max", GU_MAX, GU_SRC_ALPHA, GU_SRC_ALPHA, 0, 0, [](int s, int d, int) { return std::max(s, d); }},
      {"abs", GU_ABS, GU_SRC_ALPHA, GU_SRC_ALPHA, 0, 0, [](int s, int d, int) { return std::abs(s - d); }},
      {"double source alpha", GU_ADD, GU_DOUBLE_SRC_ALPHA, GU_FIX, 0, 0, [](int s, int, int a) { return s * std::min(255, 2 * a) / 255; }},
  };
  for (const BlendCase& c : cases) {
    Scene s;
    s.Begin(dstColor);
    sceGuEnable(GU_BLEND);
    sceGuBlendFunc(c.op, c.src, c.dst, c.fixa, c.fixb);
    sceGuColor(srcColor);
    FV* v = s.Alloc<FV>(2);
    v[0] = {0, 0, 0};
    v[1] = {4, 4, 0};
    sceGuDrawArray(GU_SPRITES, kFV, 2, nullptr, v);
    s.Run();
    uint32_t got = Scene::Pixel(1, 1);
    int a = int(srcColor >> 24);
    for (int ch = 0; ch < 24; ch += 8) {
      int want = c.formula(int((srcColor >> ch) & 255), int((dstColor >> ch) & 255), a);
      EXPECT_NEAR(int((got >> ch) & 255), want, 1) << c.name << " channel " << ch / 8;
    }
    EXPECT_EQ(got >> 24, 0xFFu) << "blending keeps the stencil in alpha";
  }
}

TEST(GeFragmentTests, PassAndFailOnTheirThresholds) {
  struct Case {
    const char* name;
    // Called between Begin and the draw, because the state commands have to enter the scene's list
    // ahead of the sprite they govern.
    std::function<void()> setup;
    uint32_t color;
    bool drawn;
  };
  const Case cases[] = {
      {"alpha greater 8: 8 fails", [] { sceGuEnable(GU_ALPHA_TEST); sceGuAlphaFunc(GU_GREATER, 8, 0xFF); }, 0x08FFFFFF, false},
      {"alpha greater 8: 9 passes", [] { sceGuEnable(GU_ALPHA_TEST); sceGuAlphaFunc(GU_GREATER, 8, 0xFF); }, 0x09FFFFFF, true},
      {"alpha less 128: 127 passes", [] { sceGuEnable(GU_ALPHA_TEST); sceGuAlphaFunc(GU_LESS, 128, 0xFF); }, 0x7FFFFFFF, true},
      {"alpha mask 0xF0: 0x8F equals 0x80", [] { sceGuEnable(GU_ALPHA_TEST); sceGuAlphaFunc(GU_EQUAL, 0x80, 0xF0); }, 0x8FFFFFFF, true},
      {"colour not black: black fails", [] { sceGuEnable(GU_COLOR_TEST); sceGuColorFunc(GU_NOTEQUAL, 0, 0xFFFFFF); }, 0xFF000000, false},
      {"colour not black: 0x000100 passes", [] { sceGuEnable(GU_COLOR_TEST); sceGuColorFunc(GU_NOTEQUAL, 0, 0xFFFFFF); }, 0xFF000100, true},
      {"colour equal under mask", [] { sceGuEnable(GU_COLOR_TEST); sceGuColorFunc(GU_EQUAL, 0x0000FF, 0x0000FF); }, 0xFF1234FF, true},
      // The cleared stencil is 0x40 (the clear colour's alpha).
      {"stencil equal 0x40 passes", [] { sceGuEnable(GU_STENCIL_TEST); sceGuStencilFunc(GU_EQUAL, 0x40, 0xFF); }, 0xFFFFFFFF, true},
      {"stencil equal 0x41 fails", [] { sceGuEnable(GU_STENCIL_TEST); sceGuStencilFunc(GU_EQUAL, 0x41, 0xFF); }, 0xFFFFFFFF, false},
      {"stencil ref less than buffer", [] { sceGuEnable(GU_STENCIL_TEST); sceGuStencilFunc(GU_LESS, 0x3F, 0xFF); }, 0xFFFFFFFF, true},
      {"stencil never", [] { sceGuEnable(GU_STENCIL_TEST); sceGuStencilFunc(GU_NEVER, 0, 0xFF); }, 0xFFFFFFFF, false},
  };
  for (const Case& c : cases) {
    Scene s;
    // The clear colour 0x203040 differs from the colours drawn in the table, so finding the drawn
    // colour afterwards proves that the test passed. This matters most for the black case, which a
    // black background would make undecidable.
    s.Begin(0x40203040);
    c.setup();
    sceGuColor(c.color);
    FV* v = s.Alloc<FV>(2);
    v[0] = {0, 0, 0};
    v[1] = {4, 4, 0};
    sceGuDrawArray(GU_SPRITES, kFV, 2, nullptr, v);
    s.Run();
    // Compares a yes-or-no result with the expected one, so a case fails both when a fragment
    // wrongly passes and when it is wrongly rejected. The stencil cases put the reference on the
    // left: GU_LESS with 0x3F passes because 0x3F is below the stored 0x40.
    EXPECT_EQ(Rgb(Scene::Pixel(1, 1)) == Rgb(c.color), c.drawn) << c.name;
  }
}

TEST(GeFragmentTests, StencilOperationsWriteTheAlphaChannel) {
  struct Case {
    // One of the three operations applies to a fragment: fail when the stencil test rejects it,
    // zfail when the stencil passes but depth rejects it, pass when both accept it. Each case
    // gives the expected one an effect that the others would not have.
    int func, ref, fail, zfail, pass;
    bool depthFails;
    uint32_t wantStencil;
  };
  const Case cases[] = {
      {GU_ALWAYS, 0xFF, GU_KEEP, GU_KEEP, GU_REPLACE, false, 0xFF},
      {GU_ALWAYS, 0x10, GU_KEEP, GU_KEEP, GU_INCR, false, 0x41},
      {GU_ALWAYS, 0x10, GU_KEEP, GU_ZERO, GU_REPLACE, true, 0x00},
      {GU_NEVER, 0x10, GU_INVERT, GU_KEEP, GU_KEEP, false, 0xBF},
      {GU_ALWAYS, 0x10, GU_KEEP, GU_KEEP, GU_DECR, false, 0x3F},
  };
  for (const Case& c : cases) {
    Scene s;
    // Starts with stencil 0x40 and depth 30000. From 0x40 the increment gives 0x41, the decrement
    // 0x3F and the inversion 0xBF.
    s.Begin(0x40000000, 30000);
    sceGuEnable(GU_STENCIL_TEST);
    sceGuStencilFunc(c.func, c.ref, 0xFF);
    sceGuStencilOp(c.fail, c.zfail, c.pass);
    sceGuEnable(GU_DEPTH_TEST);
    sceGuDepthFunc(GU_GEQUAL);
    sceGuColor(0xFFFFFFFF);
    CV* v = s.Alloc<CV>(2);
    // Against 30000 under GU_GEQUAL, 100 fails and 40000 passes. The cast again stores the bits of
    // a value too large for a signed coordinate.
    int16_t z = c.depthFails ? 100 : int16_t(40000);
    v[0] = {0xFFFFFFFF, 0, 0, z, 0};
    v[1] = {0xFFFFFFFF, 4, 4, z, 0};
    sceGuDrawArray(GU_SPRITES, kCV, 2, nullptr, v);
    s.Run();
    EXPECT_EQ(Scene::Pixel(1, 1) >> 24, c.wantStencil) << c.func << " " << c.pass;
  }
}

TEST(GeClear, ClearModeWritesOnlyTheNamedBuffers) {
  struct Case {
    int flags;
    bool color, stencil, depth;
  };
  // Bit 1 selects colour, bit 2 stencil and bit 4 depth, so 5 clears colour and depth but must
  // leave the stencil. The case with 0 checks that a clear naming no buffer changes nothing.
  const Case cases[] = {{1, true, false, false}, {2, false, true, false}, {4, false, false, true},
                        {7, true, true, true},   {5, true, false, true},  {0, false, false, false}};
  for (const Case& c : cases) {
    Scene s;
    s.Begin(0x11223344, 1234);
    // The alpha here is 0 while the stencil value is 0x77 and the old one 0x11. A clear that took
    // the stencil from the colour's alpha would leave 0x00, which no case expects.
    sceGuClearColor(0x00A0B0C0);
    sceGuClearStencil(0x77);
    sceGuClearDepth(4321);
    sceGuClear(c.flags | GU_FAST_CLEAR);
    s.Run();
    uint32_t p = Scene::Pixel(300, 200);
    EXPECT_EQ(Rgb(p), c.color ? 0xA0B0C0u : 0x223344u) << c.flags;
    EXPECT_EQ(p >> 24, c.stencil ? 0x77u : 0x11u) << c.flags;
    EXPECT_EQ(Scene::Depth(300, 200), c.depth ? 4321 : 1234) << c.flags;
  }
}

// ---------------------------------------------------------------------------------------------
// Transform: skinning, lighting, patches.

void LoadPixelOrtho() {
  // Model units are pixels around the screen centre, y up.
  sceGumMatrixMode(GUM_PROJECTION);
  sceGumLoadIdentity();
  // Maps the model point (x, y) to the screen point (240 + x, 136 - y), so a square from (-20, 20)
  // to (20, -20) covers the pixels 220..259 by 116..155. Tests using this function derive their
  // expected pixels from that rule.
  sceGumOrtho(-240, 240, -136, 136, -10, 10);
  sceGumMatrixMode(GUM_VIEW);
  sceGumLoadIdentity();
  sceGumMatrixMode(GUM_MODEL);
  sceGumLoadIdentity();
  sceGumForceUpdate();
  // Sends the matrices to the engine, so it has to come before the draw. A test that changes the
  // model matrix afterwards must call it again.
  sceGumUpdateMatrix();
}

TEST(GeSkinning, IdentityBonesEqualTheUnskinnedDraw) {
  struct WV {
    float w0, w1;
    uint32_t color;
    float x, y, z;
  };
  struct PV {
    uint32_t color;
    float x, y, z;
  };
  const PV tri[3] = {{0xFF2080F0, -50, 40, 0}, {0xFF40F020, 30, 35, 0}, {0xFFF02040, -10, -45, 0}};
  std::vector<uint32_t> plain, skinned;
  // Pass 0 draws the triangle without weights and pass 1 with two identity bones, under the same
  // translated and rotated model matrix. The matrix is not trivial on purpose: the skinned path
  // must still apply it after the bones.
  for (int pass = 0; pass < 2; ++pass) {
    Scene s;
    s.Begin();
    LoadPixelOrtho();
    sceGumMatrixMode(GUM_MODEL);
    const float t[3] = {7, -3, 0};
    sceGumTranslate(t);
    sceGumRotateZ(0.3f);
    sceGumUpdateMatrix();
    if (pass == 0) {
      PV* v = s.Alloc<PV>(3);
      std::memcpy(v, tri, sizeof tri);
      sceGuDrawArray(GU_TRIANGLES, GU_COLOR_8888 | GU_VERTEX_32BITF, 3, nullptr, v);
    } else {
      const float id[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
      sceGuBoneMatrix(0, id);
      sceGuBoneMatrix(1, id);
      WV* v = s.Alloc<WV>(3);
      // The weights 0.25 and 0.75 are exact in binary and sum to exactly 1, so blending two
      // identity matrices gives back the identity with no rounding, and the images can be compared
      // bit for bit.
      for (int i = 0; i < 3; ++i) v[i] = {0.25f, 0.75f, tri[i].color, tri[i].x, tri[i].y, tri[i].z};
      sceGuDrawArray(GU_TRIANGLES, GU_WEIGHT_32BITF | GuWeights(2) | GU_COLOR_8888 | GU_VERTEX_32BITF, 3, nullptr, v);
    }
    s.Run();
    auto& out = pass == 0 ? plain : skinned;
    for (int y = 60; y < 220; ++y)
      for (int x = 150; x < 330; ++x) out.push_back(Scene::Pixel(x, y));
  }
  size_t drawn = 0;
  for (uint32_t p : plain) drawn += Rgb(p) != 0;
  // Two empty images would also be equal, so the plain one must show a real triangle first. Its
  // area is 3300 pixels, which the rotation does not change.
  EXPECT_GT(drawn, 2000u);
  EXPECT_TRUE(plain == skinned);
}

TEST(GeSkinning, BoneTranslationMovesTheWeightedVertices) {
  Scene s;
  s.Begin();
  LoadPixelOrtho();
  // The matrix is stored column by column, so the translation sits in the last four values and 20
  // is a shift along x.
  const float shift[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 20, 0, 0, 1};
  sceGuBoneMatrix(0, shift);
  struct WV {
    uint8_t w;
    // The single weight takes one byte, but the float position that follows starts on a 4-byte
    // boundary.
    uint8_t pad[3];
    float x, y, z;
  };
  WV* v = s.Alloc<WV>(2);
  v[0] = {128, {0, 0, 0}, -10, 10, 0};  // weight 128/128 = 1
  v[1] = {128, {0, 0, 0}, 0, 0, 0};
  sceGuColor(0xFFFFFFFF);
  sceGuDrawArray(GU_SPRITES, GU_WEIGHT_8BIT | GU_VERTEX_32BITF, 2, nullptr, v);
  s.Run();
  // The sprite (-10..0, 0..10) moved right by 20: screen x 250..259, y 126..135.
  int wrong = 0;
  Covered(200, 100, 300, 160, [](int x, int y) { return x >= 250 && x <= 259 && y >= 126 && y <= 135; }, &wrong);
  EXPECT_EQ(wrong, 0);
}

TEST(GeLighting, DirectionalLightOnAFlatQuadGivesTheFormula) {
  // colour = emissive + ambient x material ambient + max(N.L, 0) x light diffuse x material diffuse
  struct Case {
    float lx, ly, lz;  // towards the light
    // Colours are packed with red lowest, so want[0] comes from the last two hex digits: in the
    // second case red is 32 + 64 x 0.5 = 64, from ambient 0x20 and light 0x40.
    uint32_t ambient, matAmbient, lightDiffuse, matDiffuse, emissive;
    double want[3];
  };
  const double c60 = 0.5;
  // The light behind the quad gives a negative N.L, which must count as 0 and leave emissive plus
  // ambient: red is 5 + 0x30 x 128 / 255, about 29. The last direction, (1, 0, 1), is not of unit
  // length; the expected factor 0.7071 holds only if the engine normalises it.
  const Case cases[] = {
      {0, 0, 1, 0x000000, 0xFFFFFF, 0x808080, 0xFFFFFF, 0, {128, 128, 128}},
      {0, std::sqrt(3.f) / 2, 0.5f, 0x202020, 0xFFFFFF, 0xFF8040, 0xFFFFFF, 0, {32 + 64 * c60, 32 + 128 * c60, 32 + 255 * c60}},
      {0, 0, -1, 0x102030, 0x808080, 0xFFFFFF, 0xFFFFFF, 0x050505, {5 + 0x30 * 128 / 255.0, 5 + 0x20 * 128 / 255.0, 5 + 0x10 * 128 / 255.0}},
      {1, 0, 1, 0, 0, 0xFFFFFF, 0x4080C0, 0, {0xC0 * 0.7071, 0x80 * 0.7071, 0x40 * 0.7071}},
  };
  for (const Case& c : cases) {
    Scene s;
    s.Begin();
    LoadPixelOrtho();
    sceGuEnable(GU_LIGHTING);
    sceGuEnable(GU_LIGHT0);
    const float dir[3] = {c.lx, c.ly, c.lz};
    sceGuLight(0, GU_DIRECTIONAL, GU_AMBIENT_AND_DIFFUSE, dir);
    sceGuLightColor(0, GU_DIFFUSE, c.lightDiffuse);
    sceGuAmbient(0xFF000000 | c.ambient);
    sceGuModelColor(c.emissive, c.matAmbient, c.matDiffuse, 0);
    sceGuMaterial(GU_AMBIENT, 0xFF000000 | c.matAmbient);
    struct NV {
      float nx, ny, nz, x, y, z;
    };
    NV* v = s.Alloc<NV>(2);
    v[0] = {0, 0, 1, -20, 20, 0};
    v[1] = {0, 0, 1, 20, -20, 0};
    sceGuDrawArray(GU_SPRITES, GU_NORMAL_32BITF | GU_VERTEX_32BITF, 2, nullptr, v);
    s.Run();
    uint32_t p = Scene::Pixel(240, 136);
    for (int ch = 0; ch < 3; ++ch) EXPECT_NEAR(int((p >> (8 * ch)) & 255), c.want[ch], 1.5) << c.lx << c.ly << c.lz << " ch " << ch;
  }
}

TEST(GeLighting, PointLightAttenuatesWithDistance) {
  Scene s;
  s.Begin();
  LoadPixelOrtho();
  sceGuEnable(GU_LIGHTING);
  sceGuEnable(GU_LIGHT0);
  const float pos[3] = {0, 0, 10};  // 10 units in front of the quad's centre
  sceGuLight(0, GU_POINTLIGHT, GU_AMBIENT_AND_DIFFUSE, pos);
  // The three factors are constant, linear and quadratic in the distance.
  sceGuLightAtt(0, 0, 0.1f, 0);  // 1 / (0.1 d) = 1 at d = 10
  sceGuLightColor(0, GU_DIFFUSE, 0xC0C0C0);
  sceGuAmbient(0xFF000000);
  sceGuModelColor(0, 0, 0xFFFFFF, 0);
  struct NV {
    float nx, ny, nz, x, y, z;
  };
  NV* v = s.Alloc<NV>(2);
  v[0] = {0, 0, 1, -1, 1, 0};
  v[1] = {0, 0, 1, 1, -1, 0};
  sceGuDrawArray(GU_SPRITES, GU_NORMAL_32BITF | GU_VERTEX_32BITF, 2, nullptr, v);
  s.Run();
  // A sprite takes its second vertex's colour: lit at (1, -1, 0), distance sqrt(102), so
  // 0xC0 x (N.L = 10 / d) x (attenuation 1 / (0.1 d)).
  const double d = std::sqrt(102.0);
  // Both the angle and the attenuation contribute a factor of 10 / d, so the expected value is 192
  // x 100 / 102, about 188. Lit at the sprite's centre instead, it would be 192, well outside the
  // margin.
  EXPECT_NEAR(int(Scene::Pixel(240, 136) & 255), 192 * (10 / d) * (10 / d), 1);
}

TEST(GePatch, SplineWithFlatControlPointsIsFlat) {
  struct Case {
    bool spline;
    // Used by the spline alone. The value 3 makes it open at both ends, so that it reaches its
    // outer control points as a Bezier patch does; that is why both cases can share one expected
    // square.
    int edges;
  };
  for (const Case& c : {Case{true, 3}, Case{false, 0}}) {
    Scene s;
    s.Begin();
    LoadPixelOrtho();
    sceGuEnable(GU_DEPTH_TEST);
    sceGuDepthFunc(GU_ALWAYS);
    sceGuPatchDivide(4, 4);
    sceGuPatchPrim(0);
    sceGuColor(0xFFFFFFFF);
    FV* cp = s.Alloc<FV>(16);
    // The control points are evenly spaced, 20 apart from -30 to 30, and share one z. A cubic
    // patch over such a grid is the plane itself, whatever the subdivision.
    for (int j = 0; j < 4; ++j)
      for (int i = 0; i < 4; ++i) cp[j * 4 + i] = {-30.f + 20.f * i, 30.f - 20.f * j, 0.5f};
    if (c.spline) sceGuDrawSpline(GU_VERTEX_32BITF, 4, 4, c.edges, c.edges, nullptr, cp);
    else sceGuDrawBezier(GU_VERTEX_32BITF, 4, 4, nullptr, cp);
    s.Run();
    // The surface reproduces the flat grid: the square (-30..30) on screen 210..269, 106..165, at
    // one depth everywhere.
    int wrong = 0;
    Covered(180, 80, 300, 190, [](int x, int y) { return x >= 210 && x <= 269 && y >= 106 && y <= 165; }, &wrong);
    EXPECT_EQ(wrong, 0) << c.spline;
    // The depth at the centre serves as the reference, so the check is about flatness and does not
    // depend on how z = 0.5 is mapped.
    uint16_t d = Scene::Depth(240, 136);
    for (int y = 106; y <= 165; y += 7)
      for (int x = 210; x <= 269; x += 7) ASSERT_NEAR(Scene::Depth(x, y), d, 1);
  }
}

TEST(GeTransform, NearPlaneClipsAndCullingFollowsTheFrontFace) {
  struct Case {
    int cull, front;
    bool flip;
    bool drawn;
  };
  const Case cases[] = {{0, GU_CCW, false, true}, {1, GU_CCW, false, true}, {1, GU_CW, false, false}, {1, GU_CCW, true, false}};
  for (const Case& c : cases) {
    Scene s;
    s.Begin();
    sceGumMatrixMode(GUM_PROJECTION);
    sceGumLoadIdentity();
    sceGumPerspective(1.0f, 480.f / 272.f, 1.f, 100.f);
    sceGumMatrixMode(GUM_VIEW);
    sceGumLoadIdentity();
    sceGumMatrixMode(GUM_MODEL);
    sceGumLoadIdentity();
    sceGumUpdateMatrix();
    if (c.cull) sceGuEnable(GU_CULL_FACE);
    sceGuFrontFace(c.front);
    sceGuColor(0xFFFFFFFF);
    // Counter-clockwise seen from the eye (y up); one vertex behind the eye is clipped away.
    FV* v = s.Alloc<FV>(3);
    v[0] = {-1, -1, -5};
    // Flipping swaps the places of the second and third vertices, which reverses the winding while
    // the shape stays the same. The flipped case must then be culled just as the case with the
    // other front face is.
    v[c.flip ? 2 : 1] = {1, -1, -5};
    v[c.flip ? 1 : 2] = {0, 1, 2};
    sceGuDrawArray(GU_TRIANGLES, GU_VERTEX_32BITF, 3, nullptr, v);
    s.Run();
    int n = 0;
    for (int y = 0; y < 272; ++y)
      for (int x = 0; x < 480; ++x) n += Rgb(Scene::Pixel(x, y)) != 0;
    // Asks only whether anything was drawn. The shape left after clipping the vertex at z = 2,
    // behind the eye, is not pinned here.
    EXPECT_EQ(n > 0, c.drawn) << c.cull << c.front << c.flip;
    EXPECT_TRUE(Reports().empty());
  }
}

// ---------------------------------------------------------------------------------------------
// The vertex front end four vertices at a time gives every vertex the bits it gets one at a time.

// Vertices of a type laid out as the engine lays them (weights, texture, colour, normal,
// position, each aligned to its own size, padded to the largest, morph targets after), every
// component from a seeded generator: float components within -reach..reach (weights 0..1), a
// few of them zeros of either sign, infinities or NaNs; the other formats any bits.
std::vector<uint8_t> RandomVertices(uint32_t vt, int count, float reach, uint32_t& seed) {
  // A xorshift generator that updates the caller's seed, so successive calls continue one
  // repeatable sequence. The seed must not be 0, since it would then stay 0 for good.
  auto next = [&seed] {
    seed ^= seed << 13;
    seed ^= seed >> 17;
    seed ^= seed << 5;
    return seed;
  };
  // Bytes per component, indexed by the 2-bit format code: absent, 8-bit, 16-bit, float.
  static const int kSize[4] = {0, 1, 2, 4};
  const float kOdd[] = {0.f, -0.f, INFINITY, -INFINITY, NAN};
  std::vector<uint8_t> out;
  for (int i = 0; i < count; ++i) {
    std::vector<uint8_t> v;
    size_t maxAlign = 1;
    // Appends n components of one size, after padding to that size, and records the largest
    // alignment seen. Texture 16-bit, colour 5650, normal 8-bit and position 16-bit end at 4, 6
    // and 9 bytes; the position is then padded to 10 and ends at 16.
    auto put = [&](int size, int n, float lo, float hi) {
      maxAlign = std::max<size_t>(maxAlign, size);
      while (v.size() % size) v.push_back(0);
      for (int k = 0; k < n; ++k) {
        uint32_t bits = next();
        if (size == 4) {
          // The top 24 bits of a draw, divided by 2^24, give a fraction from 0 up to but not
          // including 1, which is scaled to lo..hi. A separate draw, `bits`, decides below whether
          // the value is replaced by an odd one, about once in 29.
          float f = lo + (hi - lo) * float(next() >> 8) / float(1 << 24);
          if (bits % 29 == 0) f = kOdd[(bits >> 8) % 5];
          std::memcpy(&bits, &f, 4);
        }
        for (int b = 0; b < size; ++b) v.push_back(uint8_t(bits >> (8 * b)));
      }
    };
    // The weight count is stored less one, so a count field of 0 means a single weight.
    if ((vt >> 9) & 3) put(kSize[(vt >> 9) & 3], int((vt >> 14) & 7) + 1, 0, 1);
    if (vt & 3) put(kSize[vt & 3], 2, -reach, reach);
    const int cFmt = (vt >> 2) & 7;
    if (cFmt >= 4) put(cFmt == 7 ? 4 : 2, 1, 0, 0);
    if ((vt >> 5) & 3) put(kSize[(vt >> 5) & 3], 3, -reach, reach);
    // A type with no position format still gets a position here, written as three floats.
    put((vt >> 7) & 3 ? kSize[(vt >> 7) & 3] : 4, 3, -reach, reach);
    while (v.size() % maxAlign) v.push_back(0);
    const size_t size = v.size();
    // Bits 18 to 20 hold the number of extra morph targets. Each takes as many bytes as the first,
    // padding included, so the alignment carries over without further work.
    for (uint32_t m = 0; m < ((vt >> 18) & 7); ++m)
      for (size_t b = 0; b < size; ++b) v.push_back(uint8_t(next()));
    out.insert(out.end(), v.begin(), v.end());
  }
  return out;
}

// Draws the same random points twice for each pairing of vertex type and state, once with the
// vertex front end working one vertex at a time and once in lanes, and compares the words it
// produced. The outputs are compared as bits, because a tolerance would hide a difference in the
// order of operations.
TEST(GeVertexLanes, EveryTypeAndStateGivesTheScalarBits) {
  struct State {
    const char* name;
    std::function<void()> set;
  };
  const float dirA[3] = {0.3f, -0.5f, 0.8f}, dirB[3] = {-1, 0.25f, 0.1f};
  const State states[] = {
      {"unlit", [] {}},
      {"fog, far clipping", [] {
         sceGuEnable(GU_FOG);
         sceGuFog(1.f, 3.5f, 0x808080);
         sceGuEnable(GU_CLIP_PLANES);
       }},
      {"two lights, colour material", [&] {
         sceGuEnable(GU_LIGHTING);
         sceGuEnable(GU_LIGHT0);
         sceGuEnable(GU_LIGHT2);
         sceGuLight(0, GU_DIRECTIONAL, GU_AMBIENT_AND_DIFFUSE, dirA);
         sceGuLight(2, GU_DIRECTIONAL, GU_AMBIENT_AND_DIFFUSE, dirB);
         sceGuLightColor(0, GU_AMBIENT, 0x102030);
         sceGuLightColor(0, GU_DIFFUSE, 0xC0C0C0);
         sceGuLightColor(2, GU_DIFFUSE, 0x4080FF);
         sceGuAmbient(0xC0404040);
         sceGuModelColor(0x030201, 0x808080, 0xF0E0D0, 0x102030);
         sceGuColorMaterial(GU_AMBIENT | GU_DIFFUSE);
       }},
      {"powered diffuse, material colours", [&] {
         sceGuEnable(GU_LIGHTING);
         sceGuEnable(GU_LIGHT1);
         sceGuLight(1, GU_DIRECTIONAL, GU_POWERED_DIFFUSE, dirB);
         sceGuLightColor(1, GU_DIFFUSE, 0xFFFFFF);
         sceGuSpecular(3.5f);
         sceGuAmbient(0x80202020);
         sceGuMaterial(GU_AMBIENT, 0x9020A0C0);
         sceGuColorMaterial(GU_DIFFUSE | GU_SPECULAR);
       }},
      {"point, spot and specular lights", [&] {
         const float at[3] = {0.5f, 1.f, 1.5f}, spotAt[3] = {-0.5f, 0.25f, -1.f};
         sceGuEnable(GU_LIGHTING);
         for (int n = 0; n < 3; ++n) sceGuEnable(GU_LIGHT0 + n);
         sceGuLight(0, GU_POINTLIGHT, GU_DIFFUSE_AND_SPECULAR, at);
         sceGuLightAtt(0, 0.5f, 0.25f, 0.125f);
         sceGuLight(1, GU_SPOTLIGHT, GU_AMBIENT_AND_DIFFUSE, spotAt);
         sceGuLightSpot(1, dirA, 2.5f, 0.2f);
         sceGuLightAtt(1, 1.f, 0.f, 0.5f);
         sceGuLight(2, GU_DIRECTIONAL, GU_DIFFUSE_AND_SPECULAR, dirB);
         for (int n = 0; n < 3; ++n) {
           sceGuLightColor(n, GU_AMBIENT, 0x203040 * (n + 1));
           sceGuLightColor(n, GU_DIFFUSE, 0x8090A0 + 0x101010 * n);
           sceGuLightColor(n, GU_SPECULAR, 0xFFC080);
         }
         sceGuSpecular(12.f);
         sceGuModelColor(0x010203, 0x405060, 0xC0D0E0, 0xFFFFFF);
         sceGuColorMaterial(GU_SPECULAR);
       }},
      {"environment map of a direction and a point", [&] {
         const float at[3] = {1.f, -2.f, 0.5f};
         sceGuLight(0, GU_DIRECTIONAL, GU_AMBIENT_AND_DIFFUSE, dirA);
         sceGuLight(3, GU_POINTLIGHT, GU_AMBIENT_AND_DIFFUSE, at);
         sceGuTexMapMode(GU_ENVIRONMENT_MAP, 3, 0);
       }},
      {"texture matrix of the position", [] {
         const float m[16] = {0.5f, 0.25f, 1, 0, -0.75f, 1.5f, 0.5f, 0, 0.125f, 2, -1, 0, 0.3f, -0.2f, 4, 1};
         sceGuSetMatrix(GU_TEXTURE, m);
         sceGuTexMapMode(GU_TEXTURE_MATRIX, 0, 0);
         sceGuTexProjMapMode(GU_POSITION);
       }},
  };
  // The other sources of the texture matrix, each with fog, over the types with a normal.
  const int sources[] = {GU_UV, GU_NORMALIZED_NORMAL, GU_NORMAL};
  const uint32_t types[] = {
      GU_TEXTURE_32BITF | GU_COLOR_8888 | GU_NORMAL_32BITF | GU_VERTEX_32BITF,
      GU_TEXTURE_32BITF | GU_COLOR_8888 | GU_NORMAL_32BITF | GU_VERTEX_32BITF | GU_INDEX_16BIT,
      GU_TEXTURE_16BIT | GU_COLOR_5650 | GU_NORMAL_8BIT | GU_VERTEX_16BIT,
      GU_TEXTURE_8BIT | GU_COLOR_5551 | GU_NORMAL_16BIT | GU_VERTEX_8BIT | GU_INDEX_8BIT,
      GU_COLOR_4444 | GU_VERTEX_32BITF,
      GU_WEIGHT_8BIT | GuWeights(3) | GU_TEXTURE_16BIT | GU_NORMAL_8BIT | GU_VERTEX_16BIT,
      GU_WEIGHT_16BIT | GuWeights(8) | GU_COLOR_8888 | GU_NORMAL_16BIT | GU_VERTEX_32BITF,
      GU_WEIGHT_32BITF | GuWeights(2) | GU_TEXTURE_32BITF | GU_VERTEX_8BIT | (1u << 18),
      GU_THROUGH | GU_TEXTURE_16BIT | GU_COLOR_8888 | GU_VERTEX_16BIT,
      GU_THROUGH | GU_TEXTURE_32BITF | GU_NORMAL_8BIT | GU_VERTEX_32BITF | GU_INDEX_16BIT,
      GU_THROUGH | GU_TEXTURE_8BIT | GU_COLOR_5551 | GU_VERTEX_8BIT,
  };
  uint32_t seed = 0x9E3779B9u;
  // 603 is 256 + 256 + 91, and 91 is 22 groups of four plus three, so full chunks, a short chunk
  // and an incomplete group are all exercised.
  const int count = 603;  // past two chunks of 256, with a last group of three
  for (const uint32_t vt : types) {
    // The positions after the named states stand for the texture matrix sources, so st -
    // std::size(states) indexes `sources` further down.
    const int nStates = int(std::size(states) + std::size(sources));
    for (int st = 0; st < nStates; ++st) {
      const std::vector<uint8_t> bytes = RandomVertices(vt & ~uint32_t(GU_INDEX_16BIT | GU_INDEX_8BIT), count, 2.f, seed);
      std::vector<uint16_t> idx16(count);
      std::vector<uint8_t> idx8(count);
      for (int i = 0; i < count; ++i) {
        // 389 and 603 share no factor, so the 16-bit indexes visit each vertex once in a scattered
        // order. The 8-bit ones run through the values 0..255 and then repeat, so they fetch the
        // same vertices again in other lane positions.
        idx16[i] = uint16_t((i * 389 + 17) % count);
        idx8[i] = uint8_t((i * 7 + 3) % 256);
      }
      float bones[8][16];
      // An identity matrix with -0.3 to 0.3 added to each entry, so a blend that skips a bone, a
      // row or a weight changes the result.
      for (int b = 0; b < 8; ++b)
        for (int k = 0; k < 16; ++k) bones[b][k] = (k % 5 == 0 ? 1.f : 0.f) + 0.1f * float((b * 16 + k) % 7) - 0.3f;
      std::vector<uint32_t> bits[2];
      for (int lanes = 0; lanes < 2; ++lanes) {
        // The switch outlives the scene, so it is set on both passes and put back once the loop
        // ends.
        ge::SetVertexLanes(lanes == 1);
        Scene s;
        s.Begin();
        Scene::Perspective(0.5f, 3.f);
        sceGumMatrixMode(GUM_MODEL);
        const float at[3] = {0.2f, -0.1f, -2.f};
        sceGumTranslate(at);
        sceGumRotateY(0.4f);
        sceGumUpdateMatrix();
        for (int b = 0; b < 8; ++b) sceGuBoneMatrix(b, bones[b]);
        // The texels are never filled in: the test compares what the vertex front end produced,
        // not the pixels.
        sceGuTexImage(0, 128, 64, 128, s.Alloc<uint32_t>(128 * 64));
        sceGuTexScale(1.5f, 0.75f);
        sceGuTexOffset(0.25f, -0.5f);
        sceGuColor(0xA0306090);
        // Runs after the common setup, so a state may override the matrices, colour and texture
        // settings made above.
        if (st < int(std::size(states))) {
          states[st].set();
        } else {
          sceGuEnable(GU_FOG);
          sceGuFog(1.5f, 2.5f, 0);
          const float m[16] = {1, 0.5f, -0.25f, 0, 0.5f, -1, 2, 0, 0.75f, 0.25f, 1, 0, -0.1f, 0.2f, 3, 1};
          sceGuSetMatrix(GU_TEXTURE, m);
          sceGuTexMapMode(GU_TEXTURE_MATRIX, 0, 0);
          sceGuTexProjMapMode(sources[st - std::size(states)]);
        }
        uint8_t* v = s.Alloc<uint8_t>(bytes.size());
        std::memcpy(v, bytes.data(), bytes.size());
        const void* ix = nullptr;
        if (vt & GU_INDEX_16BIT) ix = std::memcpy(s.Alloc<uint16_t>(count), idx16.data(), 2 * count);
        else if (vt & GU_INDEX_8BIT) ix = std::memcpy(s.Alloc<uint8_t>(count), idx8.data(), count);
        sceGuDrawArray(GU_POINTS, vt, count, ix, v);
        s.Run();
        // Holds the words of the most recent draw, so it must be fetched after Run and before the
        // next pass draws.
        bits[lanes] = ge::LastDrawVertexBits();
        // Which of two NaNs a sum or product keeps depends on the order the compiler gives its
        // operands, one vertex at a time as in lanes, and nothing after the front end reads a
        // NaN's sign or payload: NaNs are compared as NaNs.
        for (uint32_t& b : bits[lanes])
          if ((b & 0x7FFFFFFFu) > 0x7F800000u) b = 0x7FC00000u;
        EXPECT_TRUE(Reports().empty());
      }
      // Restored ahead of the assertions, which leave the test when they fail and would otherwise
      // skip it.
      ge::SetVertexLanes(true);
      const char* name = st < int(std::size(states)) ? states[st].name : "texture matrix source";
      // A vertex takes 13 words, plus 12 for its projection when its outcode is 0. More than 13
      // words per vertex therefore proves that at least one vertex was projected, so the
      // comparison covers that stage as well.
      ASSERT_GT(bits[0].size(), size_t(count) * 13) << std::hex << vt << " " << name;
      // std::mismatch is given no end for the second sequence, so the lengths must be known to
      // agree first.
      ASSERT_EQ(bits[0].size(), bits[1].size()) << std::hex << vt << " " << name;
      const auto diff = std::mismatch(bits[0].begin(), bits[0].end(), bits[1].begin());
      if (diff.first == bits[0].end()) continue;
      // Which vertex and word (0-11 clip coordinates and attributes, 12 outcode, 13-24 projection).
      size_t at = size_t(diff.first - bits[0].begin()), vertex = 0, start = 0;
      while (start + 13 + (bits[0][start + 12] ? 0 : 12) <= at) start += 13 + (bits[0][start + 12] ? 0 : 12), ++vertex;
      // The records vary in length, so the word index alone does not name the vertex. If the first
      // vertex has outcode 0 it takes 25 words, and a difference at word 30 is then vertex 1, word
      // 5.
      ADD_FAILURE() << std::hex << vt << " " << name << ": vertex " << std::dec << vertex << " word " << at - start
                    << std::hex << ": " << *diff.first << " one at a time, " << *diff.second << " in lanes";
    }
  }
}

// The lit colours of a few vertices under each kind of light, pinned as the engine first computed
// them (the lighting state is gathered once per draw; these keep its arithmetic from drifting).
TEST(GeVertexLanes, LitColoursKeepTheirBits) {
  struct Case {
    int kind, comps;
    uint32_t want[2][4];  // the two vertices' red, green, blue and alpha, as float bits
  };
  // The alpha is the same in all eight rows because neither the light nor the vertex colour enters
  // it: 0xB3 x 0xD1 / 255, from the scene's ambient and the ambient material set below, is about
  // 146.71, or 0x4312B5B6 as a float.
  const Case cases[] = {
      {GU_DIRECTIONAL, GU_AMBIENT_AND_DIFFUSE, {{0x43457A10, 0x430F1B65, 0x42A8CA6D, 0x4312B5B6}, {0x42EC2554, 0x42D51CA6, 0x42E5BF39, 0x4312B5B6}}},
      {GU_DIRECTIONAL, GU_POWERED_DIFFUSE, {{0x431E815E, 0x42DEB479, 0x4280603B, 0x4312B5B6}, {0x42CAD896, 0x4283B667, 0x4214B23C, 0x4312B5B6}}},
      {GU_POINTLIGHT, GU_DIFFUSE_AND_SPECULAR, {{0x432A1A44, 0x42FF197A, 0x42927724, 0x4312B5B6}, {0x428B1C04, 0x426631BD, 0x4255CF76, 0x4312B5B6}}},
      {GU_SPOTLIGHT, GU_AMBIENT_AND_DIFFUSE, {{0x42D560BF, 0x429A07B8, 0x423A5302, 0x4312B5B6}, {0x42846A3D, 0x4259C130, 0x4249D50C, 0x4312B5B6}}},
  };
  struct V {
    uint32_t color;
    float nx, ny, nz, x, y, z;
  };
  // n / 2 picks the case and n % 2 the mode, so both ways of processing vertices are held to the
  // same stored bits.
  for (int n = 0; n < 2 * int(std::size(cases)); ++n) {
    const Case& c = cases[n / 2];
    ge::SetVertexLanes(n % 2 == 1);  // one at a time and four at a time
    Scene s;
    s.Begin();
    Scene::Perspective(0.5f, 10.f);
    const float at[3] = {0.3f, 0.7f, 1.5f}, dir[3] = {-0.2f, -0.4f, -1.f};
    sceGuEnable(GU_LIGHTING);
    sceGuEnable(GU_LIGHT1);
    sceGuLight(1, c.kind, c.comps, at);
    sceGuLightAtt(1, 0.75f, 0.3f, 0.05f);
    sceGuLightSpot(1, dir, 1.7f, 0.1f);
    sceGuLightColor(1, GU_AMBIENT, 0x1F3F5F);
    sceGuLightColor(1, GU_DIFFUSE, 0xE0B090);
    sceGuLightColor(1, GU_SPECULAR, 0x70F0A0);
    sceGuSpecular(5.5f);
    sceGuAmbient(0xB3152535);
    sceGuModelColor(0x0A0B0C, 0x778899, 0xCCBBAA, 0x9988FF);
    sceGuMaterial(GU_AMBIENT, 0xD1778899);
    sceGuColorMaterial(GU_DIFFUSE);
    V* v = s.Alloc<V>(2);
    v[0] = {0xFF4080C0, 0.f, 0.f, 1.f, -0.3f, 0.2f, -2.f};
    v[1] = {0x80C08040, 0.6f, -0.48f, 0.64f, 0.4f, -0.1f, -3.f};
    sceGuDrawArray(GU_POINTS, GU_COLOR_8888 | GU_NORMAL_32BITF | GU_VERTEX_32BITF, 2, nullptr, v);
    s.Run();
    const std::vector<uint32_t> bits = ge::LastDrawVertexBits();
    // Two records have at least 13 words each, 26 in all.
    ASSERT_GE(bits.size(), 26u);
    // The second vertex starts after the first one's 13 words, or after 25 when the first has
    // outcode 0 and so carries its projection too.
    const size_t second = 13 + (bits[12] ? 0 : 12);
    // Four clip coordinates and three more words come before the colour, so red to alpha are words
    // 7 to 10 of a vertex's record.
    for (int k = 0; k < 2; ++k)
      for (int ch = 0; ch < 4; ++ch)
        EXPECT_EQ(bits[(k ? second : 0) + 4 + 3 + ch], c.want[k][ch])
            << c.kind << " " << c.comps << (n % 2 ? " in lanes" : "") << " vertex " << k << " channel " << ch;
  }
  ge::SetVertexLanes(true);
}

}  // namespace

namespace {

// ---------------------------------------------------------------------------------------------
// Fog, dithering, lines and points, and the texture mapping modes.

TEST(GeModes, FogDitherLinesPointsAndMappings) {
  struct Case {
    const char* name;
    std::function<void(Scene&)> draw;
    // A negative x marks a case whose result is not in the scene's usual frame buffer and is read
    // back separately in the loop below.
    int x, y;
    uint32_t want;  // RGB of the pixel
  };
  // A 4 x 4 texture whose texel (i, j) has red i x 60 and green j x 60.
  auto texture = [](Scene& s) {
    uint32_t* t = s.Alloc<uint32_t>(16);
    // Red names the column and green the row, in steps of 60, so the colour found in a pixel says
    // which texel was sampled: 120 red and 60 green is texel (2, 1).
    for (int j = 0; j < 4; ++j)
      for (int i = 0; i < 4; ++i) t[j * 4 + i] = 0xFF000000u | uint32_t(i * 60) | (uint32_t(j * 60) << 8);
    sceGuEnable(GU_TEXTURE_2D);
    sceGuTexMode(GU_PSM_8888, 0, 0, 0);
    sceGuTexImage(0, 4, 4, 4, t);
    sceGuTexFunc(GU_TFX_REPLACE, GU_TCC_RGBA);
    sceGuTexFilter(GU_NEAREST, GU_NEAREST);
  };
  // A 40 x 40 pixel square at the screen centre (model units are pixels), with UV 0..1.
  auto square = [](Scene& s, uint32_t vtypeExtra) {
    struct V {
      float u, v, nx, ny, nz, x, y, z;
    };
    V* v = s.Alloc<V>(2);
    v[0] = {0, 0, 0, 0, 1, -20, 20, 0};
    v[1] = {1, 1, 0, 0, 1, 20, -20, 0};
    sceGuDrawArray(GU_SPRITES, GU_TEXTURE_32BITF | GU_NORMAL_32BITF | GU_VERTEX_32BITF | vtypeExtra, 2, nullptr, v);
  };
  auto line = [](Scene& s, int prim) {
    CV* v = s.Alloc<CV>(2);
    v[0] = {0xFF00FF00, 10, 30, 0, 0};
    v[1] = {0xFF00FF00, 20, 30, 0, 0};
    sceGuDrawArray(prim, kCV, 2, nullptr, v);
  };
  const Case cases[] = {
      {"fog halfway", [](Scene& s) {
         LoadPixelOrtho();
         sceGuEnable(GU_FOG);
         // The fog colour is pure red, so half of it leaves the white sprite's red at 255 and
         // halves green and blue, which gives 0x7F7FFF.
         sceGuFog(-10, 10, 0x0000FF);  // view z = 0 lies halfway: half fog colour
         sceGuColor(0xFFFFFFFF);
         FV* v = s.Alloc<FV>(2);
         v[0] = {-5, 5, 0};
         v[1] = {5, -5, 0};
         sceGuDrawArray(GU_SPRITES, GU_VERTEX_32BITF, 2, nullptr, v);
       }, 240, 136, 0x7F7FFF},
      {"dither into 565", [](Scene& s) {
         sceGuDrawBufferList(GU_PSM_5650, 0x100000, 512);  // a 565 target, read back below
         sceGuEnable(GU_DITHER);
         // Must stay equal to the table in the check below, which computes the expected pixels
         // from its own copy.
         const int m[16] = {-4, 0, -3, 1, 2, -2, 3, -1, -3, 1, -4, 0, 3, -1, 2, -2};
         sceGuSetDither(m);
         sceGuColor(0xFF808080);
         FV* v = s.Alloc<FV>(2);
         v[0] = {0, 0, 0};
         v[1] = {4, 4, 0};
         sceGuDrawArray(GU_SPRITES, kFV, 2, nullptr, v);
       }, -1, -1, 0},
      {"line", [&](Scene& s) { line(s, GU_LINES); }, 19, 30, 0x00FF00},
      {"line leaves out its end", [&](Scene& s) { line(s, GU_LINE_STRIP); }, 20, 30, 0x000000},
      {"point", [](Scene& s) {
         CV* v = s.Alloc<CV>(1);
         v[0] = {0xFFFF0000, 33, 44, 0, 0};
         sceGuDrawArray(GU_POINTS, kCV, 1, nullptr, v);
       }, 33, 44, 0xFF0000},
      {"UV scale and offset", [&](Scene& s) {
         LoadPixelOrtho();
         texture(s);
         sceGuTexScale(0.5f, 0.5f);
         // Pixel (221, 117) is 1.5 pixels into the 40 pixel square, so u = 0.5 + 0.0375 x 0.5 =
         // 0.519 and v = 0.269. Times four texels that is column 2, row 1.
         sceGuTexOffset(0.5f, 0.25f);  // u 0.5..1, v 0.25..0.75
         square(s, 0);
       }, 221, 117, 2 * 60 + (1 * 60 << 8)},
      {"texture matrix from the position", [&](Scene& s) {
         LoadPixelOrtho();
         texture(s);
         // u = x / 40 + 0.5, v = -y / 40 + 0.5 (rows 0..3: x, y, z, translation; columns s, t, q).
         const float m[16] = {1 / 40.f, 0, 0, 0, 0, -1 / 40.f, 0, 0, 0, 0, 0, 0, 0.5f, 0.5f, 0, 1};
         // At the centre of pixel (258, 118) the model position is (18.5, 17.5), so u = 0.9625 and
         // v = 0.0625, which is column 3, row 0. The square's own UVs would give row 0 and column
         // 3 as well only because the matrix reproduces the same mapping from the position.
         sceGuSetMatrix(GU_TEXTURE, m);
         sceGuTexMapMode(GU_TEXTURE_MATRIX, 0, 1);
         sceGuTexProjMapMode(GU_POSITION);
         square(s, 0);
       }, 258, 118, 3 * 60 + (0 << 8)},
      {"environment map", [&](Scene& s) {
         LoadPixelOrtho();
         texture(s);
         // Light 0 along the normal (u = 1 x 0.25 + 0.5), light 1 across it (v = 0 x 0.25 + 0.5).
         const float l0[3] = {0, 0, 1}, l1[3] = {1, 0, 0};
         // The lights are used as directions for the mapping; lighting itself is never enabled
         // here. With u = 0.75 and v = 0.5, the four-texel texture is sampled at column 3, row 2.
         sceGuLight(0, GU_DIRECTIONAL, 0, l0);
         sceGuLight(1, GU_DIRECTIONAL, 0, l1);
         sceGuTexMapMode(GU_ENVIRONMENT_MAP, 0, 1);
         sceGuTexScale(0.25f, 0.25f);
         sceGuTexOffset(0.5f, 0.5f);
         square(s, 0);
       }, 240, 136, 3 * 60 + (2 * 60 << 8)},
  };
  for (const Case& c : cases) {
    Scene s;
    s.Begin();
    c.draw(s);
    s.Run();
    if (c.x < 0) {
      // 0x80 + matrix entry, truncated to 5 or 6 bits: red (x, y) = (128 + m) >> 3.
      const int m[16] = {-4, 0, -3, 1, 2, -2, 3, -1, -3, 1, -4, 0, 3, -1, 2, -2};
      for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
          uint16_t p;
          // The target is 512 pixels wide with 2 bytes each, hence the offset (y * 512 + x) * 2.
          // The copy goes through memcpy because the buffer is addressed as bytes.
          std::memcpy(&p, static_cast<uint8_t*>(plat::Ptr(plat::kVramBase + 0x100000)) + (y * 512 + x) * 2, 2);
          // At (0, 0) the entry is -4, and 128 - 4 = 124 gives 15 in red and 31 in green. At (1,
          // 0) the entry is 0, which gives 16 and 32, so the dithering shows after the truncation.
          EXPECT_EQ(p & 31, (128 + m[y * 4 + x]) >> 3) << c.name << " " << x << "," << y;
          EXPECT_EQ((p >> 5) & 63, (128 + m[y * 4 + x]) >> 2) << c.name << " " << x << "," << y;
        }
      continue;
    }
    uint32_t got = Rgb(Scene::Pixel(c.x, c.y));
    for (int ch = 0; ch < 24; ch += 8)
      EXPECT_NEAR(int((got >> ch) & 255), int((c.want >> ch) & 255), 1) << c.name << std::hex << " got " << got;
  }
}

}  // namespace
