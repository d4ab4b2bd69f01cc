// test-labels: hudtext
// HUD text: glyph sprites read back from the display list (position, texture rectangle and
// colour of each), measuring, the inline codes, the edges, templates and the text box.
#include "HUD/hudtext.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "CORE/launch.h"
#include "ENGINE/texture.h"
#include "HUD/hud_list_walk.h"
#include "HUD/locdb.h"
#include "platform/ge/ge_test_scene.h"
#include "platform/gu/gu.h"
#include "platform/memmap/memmap.h"
#include "tools/hudtool/fontwriter.h"
#include "tools/hudtool/locwriter.h"

namespace {

using namespace hudtest;

constexpr uint32_t kWhite = 0xFFFFFFFFu, kRed = 0xFF0000FFu;

// One decoded draw: its two screen corners, the texel at its top left and the colour of its first
// vertex.
struct Sprite {
  int32_t x0, y0, x1, y1;
  uint32_t u0, v0;
  uint32_t colour;
  int32_t slot;  // the texture slot bound when it was drawn (-1: untextured)
};

// Lets the HUD code record into a real display list and reads the result back, so tests check what
// would reach the screen. Fonts, sprite slots and text state are set afresh for each test.
class HudText : public testing::Test {
 protected:
  void SetUp() override {
    TEX_Reset();
    // The pictures are never looked at; a slot only has to be distinct so that Sprites can tell
    // which one was bound.
    static uint8_t junk[64];
    for (int i = 0; i < 4; ++i) slots_[i] = TEX_RegisterData(junk + 8 * i, 16, false, false, false);
    HUD_FontSlot[0] = slots_[0], HUD_FontSlot[1] = slots_[1];
    HUD_SpriteTable[3] = slots_[2];
    // Every glyph 8 wide without a drop; 'g' drops 3, 'W' is 20 wide; font 1 glyphs are 10 wide.
    for (int ch = 0; ch < 256; ++ch) {
      glyphs_[0][ch] = 8u << 16;
      glyphs_[1][ch] = 10u << 16;
    }
    glyphs_[0]['g'] = 8u << 16 | 3u << 24;
    glyphs_[0]['W'] = 20u << 16;
    glyphs_[0][0xAD] = 6u << 16;
    block_ = LauncherBlock{};
    // The block holds table addresses in 32 bits, so the fixture's tables must lie in the low 4
    // GiB to be found again.
    block_.font0Glyphs = uint32_t(uintptr_t(glyphs_[0]));
    block_.font1Glyphs = uint32_t(uintptr_t(glyphs_[1]));
    LAUNCH_SetBlock(&block_);
    // Needs the block and both tables in place, as it reads every glyph through them.
    HUD_ComputeMaxGlyphDrop();
    HUD_SetTextColor(kWhite);
    HUD_EnableColorCodes(true);
    HUD_ResetTextState();
    HUD_ResetDrawState();
    TEX_ResetBinding();
    Start();
  }
  void TearDown() override {
    // Closes the list that SetUp or the last Drawn call left open.
    sceGuFinish();
    // block_ is a member, so the launcher must drop its pointer before the fixture goes away.
    LAUNCH_SetBlock(nullptr);
  }
  // Each start records over the same memory, so sprites have to be read before the list is started
  // again.
  void Start() { sceGuStart(GU_CALL, list_, sizeof list_); }
  // The sprites drawn since the list started, with the texture slot bound for each.
  std::vector<Sprite> Sprites() {
    // The list is still open at this point; the cursor marks how far it has been written.
    const auto* end = static_cast<const uint32_t*>(sceGuGetCursor());
    const Walk w = WalkList(list_, end);
    std::vector<Sprite> out;
    // Binding and drawing are separate commands, so the last slot bound is carried along to each
    // draw that follows.
    int32_t bound = -1;
    size_t draw = 0;
    for (uint32_t word : w.words) {
      // The low 24 bits of such a word are compared with the address of each slot's commands to
      // recognise which texture is bound.
      if (word >> 24 == 0x0A) {
        for (int s = 0; s < 4; ++s)
          if ((uintptr_t(TEX_GetCommands(slots_[s])) & 0xFFFFFF) == (word & 0xFFFFFF)) bound = slots_[s];
      }
      if (word >> 24 == 0x04) {
        // w.draws holds the draws in list order, so one is taken for each draw word.
        const Draw& d = w.draws[draw++];
        if (d.type & 3u) {
          const auto* v = reinterpret_cast<const TexturedVertex*>(d.vertices);
          out.push_back({v[0].x, v[0].y, v[1].x, v[1].y, v[0].u, v[0].v, v[0].colour, bound});
        } else {
          // An untextured draw, such as a box background, counts as a sprite but carries no
          // position or colour.
          out.push_back({0, 0, 0, 0, 0, 0, 0, -1});
        }
      }
    }
    return out;
  }
  // Takes a plain function pointer, so the lambdas passed in cannot capture; texts they share with
  // the test are static for that reason.
  std::vector<Sprite> Drawn(void (*draw)()) {
    sceGuFinish();
    Start();
    draw();
    return Sprites();
  }
  int32_t slots_[4];
  uint32_t glyphs_[2][256];
  LauncherBlock block_;
  alignas(16) static inline uint32_t list_[65536];
};

TEST_F(HudText, PaletteAndGlyphs) {
  const uint32_t fixed[] = {0xFF0000FFu, 0xFFFF0000u, 0xFF00FF00u, 0xFF0080FFu,
                            0xFF800080u, 0xFF004080u, 0xFFFFFFFFu, 0xFF00FFFFu};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(HUD_Palette[9 + i], fixed[i]) << 9 + i;
  EXPECT_EQ(HUD_TextColourTable(), &HUD_Palette[1]);
  const HudGlyph g = HUD_GetGlyph('g', 0);
  EXPECT_EQ(g.u, ('g' & 15) * 16);
  EXPECT_EQ(g.v, ('g' >> 4) * 16);
  EXPECT_EQ(g.drop, 3);
  // Font 2 does not exist: the cell is still worked out but the width is 0.
  EXPECT_EQ(HUD_GetGlyph('g', 2).width, 0);
  EXPECT_EQ(HUD_MaxGlyphDrop(), 3);
  EXPECT_EQ(HUD_FontOfPrefix(0x93), 1);
  EXPECT_EQ(HUD_FontOfPrefix(0x92), 0);
}

TEST_F(HudText, ColourCodesOnAndOff) {
  // The literal is split because a hex escape swallows every hex digit after it: "\x09B" would be
  // one character, not an index and a B.
  const char* text = "A\x90\x09" "B";
  EXPECT_EQ(HUD_MeasureText(text, 4), 16) << "the code's index byte is never measured";
  HUD_DrawText(10, 100, text);
  std::vector<Sprite> s = Sprites();
  ASSERT_EQ(s.size(), 2u);
  EXPECT_EQ(s[0].colour, kWhite);
  EXPECT_EQ(s[1].colour, kRed);
  // The A starts at 10 and is 8 wide; the two code bytes move the pen by nothing.
  EXPECT_EQ(s[1].x0, 18);
  EXPECT_EQ(s[0].y1 - s[0].y0, 16);
  EXPECT_EQ(s[0].y1, 100);
  EXPECT_EQ(s[0].slot, slots_[0]);
  EXPECT_EQ(HUD_LastDrawnColour(), kRed);

  s = Drawn([] {
    HUD_EnableColorCodes(false);
    HUD_DrawText(10, 100, "A\x90\x09" "B");
    HUD_EnableColorCodes(true);
  });
  // The A, the index byte and the B are drawn; the 0x90 itself is not.
  ASSERT_EQ(s.size(), 3u);
  EXPECT_EQ(s[1].u0, 9u * 16) << "glyph 0x09 drawn";
  EXPECT_EQ(s[2].colour, kWhite);
  EXPECT_EQ(HUD_MeasureText("A\x90\x09" "B", 4), 16);

  // Codes 0 and 17 pick the current colour; font 1 by its prefix; drops move the cell down.
  HUD_SetTextColor(0xFF123456u);
  s = Drawn([] { HUD_DrawText(0, 50, "\x90\x09" "a\x90" "\x00" "b"); });
  ASSERT_EQ(s.size(), 1u) << "the 0 of the code ends the text";
  // The 0x93 prefix covers one glyph only: the c comes from font 1, the g after it from font 0
  // again.
  s = Drawn([] { HUD_DrawText(0, 50, "\x90\x09" "a\x90\x11" "b\x93" "cg"); });
  ASSERT_EQ(s.size(), 4u);
  EXPECT_EQ(s[0].colour, kRed);
  EXPECT_EQ(s[1].colour, 0xFF123456u);
  EXPECT_EQ(s[2].slot, slots_[1]);
  EXPECT_EQ(s[2].x1 - s[2].x0, 10);
  // The g drops 3, so its cell ends at 50 + 3.
  EXPECT_EQ(s[3].y1, 53);
  HUD_SetTextColor(kWhite);
}

TEST_F(HudText, RightAlignedCodesColourTheGlyphsToTheirLeft) {
  HUD_DrawTextRight(100, 50, "A\x90\x09" "B");
  const std::vector<Sprite> s = Sprites();
  ASSERT_EQ(s.size(), 2u);
  EXPECT_EQ(s[0].x1, 100);
  EXPECT_EQ(s[0].u0, ('B' & 15) * 16u);
  EXPECT_EQ(s[0].colour, kWhite);
  // The B takes 92 to 100 and the A 84 to 92, with no gap for the code between them.
  EXPECT_EQ(s[1].x0, 84);
  EXPECT_EQ(s[1].colour, kRed);
}

TEST_F(HudText, IconsAndTheirNumbers) {
  HUD_DrawTextScaled(10, 100, "\x95\x03 A", 2.0f, 1.0f);
  std::vector<Sprite> s = Sprites();
  // The icon and the A only: the blank after the icon number belongs to the code and is not drawn.
  ASSERT_EQ(s.size(), 2u);
  EXPECT_EQ(s[0].slot, slots_[2]);
  EXPECT_EQ(s[0].x0, 10);
  EXPECT_EQ(s[0].x1, 26) << "16 wide at any scale";
  EXPECT_EQ(s[0].y0, 84);
  EXPECT_EQ(s[0].colour, kWhite);
  EXPECT_EQ(s[1].x0, 42) << "the pen advanced 16 x 2";
  // Icon 256 (C4 80) lies outside the sprite table: nothing drawn, the pen still moves.
  s = Drawn([] { HUD_DrawText(10, 100, "\x95\xC4\x80 A"); });
  ASSERT_EQ(s.size(), 1u);
  EXPECT_EQ(s[0].x0, 26);
  // A number cut short by the terminator ends the text there.
  EXPECT_EQ(HUD_GetTextLength("\x95\xC3"), 2);
  // The length counts that blank as a byte, although drawing and measuring both step over it.
  EXPECT_EQ(HUD_GetTextLength("\x95\x03 A"), 4);
  EXPECT_EQ(Drawn([] { HUD_DrawText(0, 50, "\x95\xC3"); }).size(), 0u);
  EXPECT_EQ(HUD_MeasureText("\x95\x03 A", 4), 24);
}

TEST_F(HudText, EdgesOfTheScreen) {
  static const std::string row(100, 'A');
  EXPECT_EQ(Drawn([] { HUD_DrawTextScaled(0, 50, row.c_str(), 1.0f, 1.0f); }).size(), 61u) << "the glyph past 480";
  // 48 cells of 10 end at exactly 480, which is not past the edge, so a 49th is drawn.
  EXPECT_EQ(Drawn([] { HUD_DrawTextMono(0, 50, row.c_str(), 10, 1.0f, 1.0f); }).size(), 49u);
  std::vector<Sprite> s = Drawn([] { HUD_DrawTextMono(0, 50, "AW", 10, 1.0f, 1.0f); });
  EXPECT_EQ(s[0].x0, 1) << "centred in its cell";
  // The W is 20 wide in the cell from 10 to 20: 10 + (10 - 20) / 2 = 5.
  EXPECT_EQ(s[1].x0, 5);
  EXPECT_EQ(Drawn([] { HUD_DrawText(0, 50, row.c_str()); }).size(), 100u) << "the plain form does not stop";
  s = Drawn([] { HUD_DrawTextRight(20, 50, "AAAAAA"); });
  ASSERT_EQ(s.size(), 3u) << "stops at the first glyph wholly left of 0";
  EXPECT_EQ(s[2].x0, -4);
  s = Drawn([] { HUD_DrawTextCentered(100, 50, "AAAA"); });
  // Four glyphs of 8 are 32 wide, so the text starts 16 left of the centre.
  EXPECT_EQ(s[0].x0, 84);
  s = Drawn([] { HUD_DrawTextScaledCentered(100, 50, "AAAA", 2.0f, 2.0f); });
  EXPECT_EQ(s[0].x0, 68);
  EXPECT_EQ(s[0].y1 - s[0].y0, 32);
}

TEST_F(HudText, CutToFitEndsInTheCutMark) {
  std::vector<Sprite> s = Drawn([] { HUD_DrawTextFit(0, 50, "AAAAAAAAAA", 40, 1.0f, 1.0f); });
  ASSERT_EQ(s.size(), 5u);  // 4 glyphs up to the limit 40 - 6 = 34, then the mark
  // The mark 0xAD sits in column 13, row 10 of the font picture.
  EXPECT_EQ(s[4].u0, 0xDu * 16);
  EXPECT_EQ(s[4].v0, 0xAu * 16);
  // The mark follows the last glyph at 4 * 8 = 32; it is not pushed out to the limit.
  EXPECT_EQ(s[4].x0, 32);
  EXPECT_EQ(Drawn([] { HUD_DrawTextFit(0, 50, "AAAA", 40, 1.0f, 1.0f); }).size(), 4u) << "fits: not cut";
}

TEST_F(HudText, TemplatesHonourOnlyTheirSlots) {
  HudTemplate t;
  // 0x06 is 00 01 10 in pairs of bits, read from the lowest pair: slots 2, 1, 0.
  ASSERT_TRUE(HUD_ParseMessageTemplate("\x91\x06x", &t));
  EXPECT_EQ(t.slot[0], 2);
  EXPECT_EQ(t.slot[1], 1);
  EXPECT_EQ(t.slot[2], 0);
  EXPECT_EQ(t.count, 2);
  EXPECT_FALSE(HUD_ParseMessageTemplate("abc", &t));

  hudw::LocDesc d;
  d.languages.resize(1);
  // The first %s takes argument 2, the second argument 1 and the third nothing, which gives
  // "b-a-".
  d.languages[0].entries = {{5, "\x91\x06%s-%s-%s %d %n"}, {6, "plain %s"}};
  std::vector<uint8_t> bytes;
  std::string error;
  ASSERT_TRUE(hudw::BuildLoc(d, &bytes, &error));
  alignas(16) static uint8_t buffer[4096];
  std::memcpy(buffer, bytes.data(), bytes.size());
  LOCDBAS_InitDatabase(LOCDBAS_MainDatabase(), buffer, nullptr, sizeof buffer);
  ASSERT_TRUE(LOCDBAS_LoadDatabase(LOCDBAS_MainDatabase(), 0, 0));
  char out[64];
  ASSERT_EQ(HUD_FormatMessage(out, sizeof out, 5, "a", "b", "c"), 1);
  EXPECT_STREQ(out, "b-a- %d %n") << "only %s is a conversion";
  char small[4] = {'x', 'x', 'x', 'x'};
  // Argument 2, "longer", comes first; three of its characters and the terminator fill the four
  // bytes.
  ASSERT_EQ(HUD_FormatMessage(small, sizeof small, 5, "long", "longer", nullptr), 1);
  EXPECT_STREQ(small, "lon");
  EXPECT_EQ(HUD_FormatMessage(out, sizeof out, 6, "a", "b", "c"), 0);
  // The database holds only texts 5 and 6, so number 7 has no template to fill.
  EXPECT_EQ(HUD_FormatMessage(out, sizeof out, 7, "a", "b", "c"), 0);
  LOCDBAS_InitDatabase(LOCDBAS_MainDatabase(), buffer, nullptr, 0);
}

// ---- The text box ----------------------------------------------------------------------------------

TEST_F(HudText, BoxDefaultsAndLayout) {
  HudBox box;
  // Filled with a pattern first, so a field that HUD_InitBox fails to set does not pass as 0 by
  // luck.
  std::memset(&box, 0x5A, sizeof box);
  HUD_InitBox(&box, 100, 100, 56, 64, 0x40602020u);
  EXPECT_EQ(box.rect.left, 72);
  EXPECT_EQ(box.rect.right, 128);
  EXPECT_EQ(box.rect.top, 68);
  EXPECT_EQ(box.flags, 0x85u);
  EXPECT_EQ(box.marginLeft, 8);
  EXPECT_EQ(box.marginRight, 8);
  EXPECT_EQ(box.blinkColour, 0xFFC0C0C0u);
  EXPECT_EQ(box.blinkPeriod, 1);
  EXPECT_EQ(box.startHalfway, 1);
  EXPECT_EQ(box.startDelay, 60);
  EXPECT_EQ(box.endPause, 30);
  EXPECT_EQ(box.scrollStep, 4);
  EXPECT_EQ(box.restartPending, 1);
  EXPECT_EQ(box.text, nullptr);

  // Width 56 - 16 = 40: five glyphs a line. A literal text is never written to.
  box.text = "AAAAAAAAAAAA";
  // Left-aligned with the box's own background, which is therefore the first sprite.
  box.flags = 0x1 | 0x80;
  HUD_DrawTextBox(&box);
  EXPECT_EQ(box.lineCount, 3) << "a word too wide is broken inside";
  std::vector<Sprite> s = Sprites();
  ASSERT_EQ(s.size(), 13u);  // the background and 12 glyphs
  EXPECT_EQ(s[0].slot, -1);
  EXPECT_EQ(s[1].x0, 80);
  EXPECT_EQ(s[1].y1, 84);
  // The sixth glyph opens the second line, one step of 16 below the first.
  EXPECT_EQ(s[6].y1, 100);
  // The drop of 3 comes from the font's g, though this text holds only A.
  EXPECT_EQ(box.contentBottom, 68 + 48 + 3);

  // Words wrap whole; right-aligned lines end at the margin.
  s = Drawn([] {
    HudBox b;
    HUD_InitBox(&b, 100, 100, 56, 64, 0);
    b.text = "AA AA AA";
    // An alignment of 0 sets the lines flush right; 0x40 leaves out the background, so every
    // sprite is a glyph.
    b.flags = 0x40;
    HUD_DrawTextBox(&b);
    // The words measure 24, 24 and 16 with their blanks. 24 + 24 passes 40, so the first line
    // holds one word; 24 + 16 fits the second exactly.
    EXPECT_EQ(b.lineCount, 2);
  });
  ASSERT_EQ(s.size(), 8u);  // "AA AA " and "AA", blanks included
  EXPECT_EQ(s[0].x1, 120);

  // A byte that fits nowhere is dropped; margins that leave a negative width lay out 16 wide.
  s = Drawn([] {
    HudBox b;
    HUD_InitBox(&b, 100, 100, 56, 64, 0);
    b.text = "WAAA";
    b.flags = 0x41;
    b.marginLeft = b.marginRight = 40;
    HUD_DrawTextBox(&b);
    // 56 - 80 is negative, so the width becomes 16: an empty line for the W, which is 20 wide,
    // then two glyphs, then one.
    EXPECT_EQ(b.lineCount, 3);
  });
  ASSERT_EQ(s.size(), 3u);
  EXPECT_EQ(s[0].u0, ('A' & 15) * 16u);
}

TEST_F(HudText, BoxAutomaticScrollCycle) {
  HudBox box;
  HUD_InitBox(&box, 100, 100, 56, 64, 0);
  static const std::string tall(40, 'A');  // 8 lines of 16 in a box 64 high
  box.text = tall.c_str();
  // Automatic scrolling in a layout-only box: nothing is drawn, yet every call advances the scroll
  // state.
  box.flags = 0x800 | 0x20 | 0x41;
  HUD_DrawTextBox(&box);
  EXPECT_EQ(box.scroll, 16 * 16) << "a quarter of the box height low";
  int frames = 1;
  // The first draw above already used one frame of the delay; 60 draws spend it and the 61st moves
  // the text.
  for (; box.scroll == 16 * 16; ++frames) HUD_DrawTextBox(&box);
  EXPECT_EQ(frames, 61) << "60 frames of delay";
  const int32_t start = box.scroll;
  EXPECT_EQ(start, 16 * 16 - 4);
  // Starts at 1 for the step the loop above has already seen.
  int scrolled = 1;
  for (; box.contentBottom >= box.rect.top; ++scrolled) HUD_DrawTextBox(&box);
  // The frame that finds the text gone no longer moves it.
  EXPECT_EQ(box.scroll, start - 4 * (scrolled - 2));
  int paused = 0;
  // The bound of 100 turns a restart that never comes into a failed count instead of an endless
  // loop.
  for (; box.scroll != 16 * 16 && paused < 100; ++paused) HUD_DrawTextBox(&box);
  EXPECT_EQ(paused, 30) << "30 frames of pause (the first is the frame that found the text gone), then the "
                           "restart puts the text back";
}

TEST_F(HudText, BoxSnapAndBlink) {
  HudBox box;
  HUD_InitBox(&box, 100, 100, 56, 64, 0);
  static const std::string tall(40, 'A');
  box.text = tall.c_str();
  box.flags = 0x200 | 0x20 | 0x41;
  // Two draws are needed: the first finds the text bottom at 199 and corrects the scroll, the
  // second lays the text out with it and reports 132.
  HUD_DrawTextBox(&box);
  HUD_DrawTextBox(&box);
  EXPECT_EQ(box.contentBottom, box.rect.bottom) << "the last line ends at the box bottom";
  EXPECT_EQ(box.scrolling, 0);

  HUD_InitBox(&box, 100, 100, 56, 64, 0);
  box.text = "A";
  box.flags = 0x1000 | 0x41;
  box.blinkPeriod = 2;
  std::vector<uint32_t> colours;
  for (int i = 0; i < 5; ++i) {
    // A new list each frame makes sprite 0 the glyph of that frame.
    sceGuFinish();
    Start();
    HUD_DrawTextBox(&box);
    colours.push_back(Sprites().at(0).colour);
  }
  EXPECT_EQ(colours, (std::vector<uint32_t>{0xFFC0C0C0u, 0xFFC0C0C0u, kWhite, kWhite, 0xFFC0C0C0u}));
  EXPECT_EQ(HUD_GetTextColor(), kWhite) << "the text colour is put back";
}

// The fonts as the tool writes them: a picture of exactly the registered size that the registry
// takes, and a glyph table file that reads back.
TEST(HudFonts, WrittenFontsRegisterAndReadBack) {
  hudw::FontBuild font;
  std::string error;
  ASSERT_TRUE(hudw::BuildFont(hudw::FontDesc{}, &font, &error)) << error;
  EXPECT_FALSE(font.fromFile);
  ASSERT_EQ(font.gim.size(), 0x10420u);
  auto* place = static_cast<uint8_t*>(plat::Ptr(0x08C00000u));
  std::memcpy(place, font.gim.data(), font.gim.size());
  TEX_Reset();
  const int32_t slot = TEX_RegisterData(place, 0x10420, true, false, false);
  ASSERT_GE(slot, 0);
  EXPECT_EQ(TEX_GetWidth(slot), 256);
  EXPECT_EQ(TEX_GetHeight(slot), 256);
  uint32_t entries[256];
  ASSERT_TRUE(hudw::ReadGlyphFile(font.glyphs, entries));
  // The shift binds tighter than the mask, so this is the width in bits 16 to 23.
  EXPECT_GT(entries['A'] >> 16 & 0xFF, 0u);
  EXPECT_GT(entries[0xAD] >> 16 & 0xFF, 0u) << "a visible cut mark";
  EXPECT_EQ(int8_t(entries['A'] >> 24), 4) << "baseline 12 of 16";
  EXPECT_EQ(entries[0x01], 4u << 24) << "control bytes have no width";
  std::vector<uint8_t> bad = font.glyphs;
  bad[12] = 1;
  EXPECT_FALSE(hudw::ReadGlyphFile(bad, entries));
  bad.pop_back();
  EXPECT_FALSE(hudw::ReadGlyphFile(bad, entries));
  hudw::FontDesc wrong;
  // A baseline of 20 lies below a cell that is only 16 high.
  wrong.baseline = 20;
  EXPECT_FALSE(hudw::BuildFont(wrong, &font, &error));
}

// A page of text drawn by the GE against the font picture itself: every pixel of every glyph box
// is the glyph's coverage times the colour over the black screen, and nothing lies outside.
TEST(HudTextDrawn, PageMatchesTheFontPicture) {
  hudw::FontBuild font;
  std::string error;
  ASSERT_TRUE(hudw::BuildFont(hudw::FontDesc{}, &font, &error)) << error;
  uint32_t entries[256];
  ASSERT_TRUE(hudw::ReadGlyphFile(font.glyphs, entries));
  static uint32_t tables[2][256];
  // Both fonts get the same table and the same texture slot, so the expected page needs only one
  // set of glyphs.
  std::memcpy(tables[0], entries, sizeof entries);
  std::memcpy(tables[1], entries, sizeof entries);
  static LauncherBlock block;
  block.font0Glyphs = uint32_t(uintptr_t(tables[0]));
  block.font1Glyphs = uint32_t(uintptr_t(tables[1]));
  LAUNCH_SetBlock(&block);
  getest::Scene scene;
  scene.Begin(0xFF000000u);
  auto* place = static_cast<uint8_t*>(plat::Ptr(0x08C00000u));
  std::memcpy(place, font.gim.data(), font.gim.size());
  TEX_Reset();
  HUD_FontSlot[0] = HUD_FontSlot[1] = TEX_RegisterData(place, 0x10420, false, false, false);
  HUD_SetTextColor(0xFFFFFFFFu);
  HUD_EnableColorCodes(true);
  HUD_ResetTextState();
  HUD_ResetDrawState();
  HUD_Begin2D();
  HUD_ResetClip();
  struct Line {
    int32_t x, y;
    const char* text;
    bool right;
  };
  // "\x0Borld" needs no split, as o is no hex digit and the index is 0x0B; "aligned" begins with
  // one and has to stand in a literal of its own.
  const Line lines[] = {{10, 30, "Hello, \x90\x09W\x90\x0Borld", false}, {470, 60, "right \x90\x0A" "aligned", true},
                        {10, 90, "\xC9t\xE9 \xAD", false}};
  for (const Line& l : lines) l.right ? HUD_DrawTextRight(l.x, l.y, l.text) : HUD_DrawText(l.x, l.y, l.text);
  scene.Run();
  // The draws must run without a report before the pixels are worth comparing.
  ASSERT_TRUE(getest::Reports().empty()) << getest::Reports()[0];
  // The expected page, glyph by glyph, from the font's coverage.
  std::vector<uint32_t> want(480 * 272, 0xFF000000u);
  // Paints one glyph into the expected page and returns its width, worked out from the font's
  // coverage without the HUD code.
  auto put = [&](uint8_t ch, int32_t x, int32_t y, uint32_t colour) {
    const uint32_t w = entries[ch] >> 16 & 0xFF;
    const int32_t drop = int8_t(entries[ch] >> 24);
    for (int32_t j = 0; j < 16; ++j)
      for (uint32_t i = 0; i < w; ++i) {
        const uint32_t a = font.alpha[((ch >> 4) * 16 + uint32_t(j)) * 256 + (ch & 15) * 16 + i] & 0xF0;
        // Repeats the high four bits in the low four, so that 0xF0 becomes 0xFF and 0x80 becomes
        // 0x88.
        const uint32_t a4 = a | a >> 4;  // the palette holds 4 alpha bits
        uint32_t px = 0xFF000000u;
        for (int sh = 0; sh < 24; sh += 8) px |= (((colour >> sh) & 0xFF) * a4 / 255) << sh;
        // The cell ends at y plus the drop, as in the HUD's own glyph drawing.
        want[size_t(y + drop - 16 + j) * 480 + size_t(x) + i] = px;
      }
    return int32_t(w);
  };
  int32_t x = 10;
  uint32_t colour = 0xFFFFFFFFu;
  for (const char* p = lines[0].text; *p; ++p) {
    if (uint8_t(*p) == 0x90) {
      // Replays the colour code by hand: the index byte picks the palette entry and neither byte
      // moves x.
      colour = HUD_Palette[uint8_t(p[1])];
      ++p;
      continue;
    }
    x += put(uint8_t(*p), x, 30, colour);
  }
  x = 470;
  const std::string right = "right aligned";
  for (int i = int(right.size()) - 1; i >= 0; --i) {
    const uint8_t ch = uint8_t(right[size_t(i)]);
    x -= int32_t(entries[ch] >> 16 & 0xFF);
    // "aligned" starts at index 6. The code before it colours what lies to its left, so "right "
    // takes entry 10 and "aligned" stays white.
    put(ch, x, 60, i >= 6 ? 0xFFFFFFFFu : HUD_Palette[10]);
  }
  x = 10;
  for (const char* p = lines[2].text; *p; ++p) x += put(uint8_t(*p), x, 90, 0xFFFFFFFFu);
  int wrong = 0, lit = 0;
  for (uint32_t w : want) lit += w != 0xFF000000u;
  // Without this an empty font would match an empty page and pass.
  EXPECT_GT(lit, 300) << "the page shows its glyphs";
  for (int py = 0; py < 272; ++py)
    for (int px = 0; px < 480; ++px) {
      const uint32_t got = getest::Scene::Pixel(px, py), exp = want[size_t(py) * 480 + size_t(px)];
      // Red, green and blue may each be off by up to 3, which leaves room for rounding in the
      // blend; alpha is not compared.
      for (int sh = 0; sh < 24; sh += 8)
        if (std::abs(int(got >> sh & 0xFF) - int(exp >> sh & 0xFF)) > 3) {
          // Every wrong pixel is counted once, but only the first five are printed.
          if (wrong++ < 5) ADD_FAILURE() << "pixel " << px << "," << py << ": " << std::hex << got << " not " << exp;
          break;
        }
    }
  EXPECT_EQ(wrong, 0);
  LAUNCH_SetBlock(nullptr);
}

}  // namespace
