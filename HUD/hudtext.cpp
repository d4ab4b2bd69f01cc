/*
 * Draws and measures byte strings with inline codes, and builds a wrapping, scrolling text box on
 * top. The single-line calls find the byte length first, then hand the text to one of two walks:
 * DrawForward moves a pen right from the first byte, DrawRight moves it left from the last. Both
 * read glyph sizes through the launcher block and share file-level state: palette entry 1 as the
 * text colour, the colour-code switch and the last drawn colour. HUD_ComputeMaxGlyphDrop has to
 * run once the glyph tables are in place, because the box adds its result to the content bottom.
 */
#include "HUD/hudtext.h"

#include <cstring>

#include "CORE/launch.h"
#include "ENGINE/texture.h"
#include "HUD/locdb.h"

// Colours hold alpha in the top byte and red in the lowest, so 0xFF0000FF is opaque red.
uint32_t HUD_Palette[HUD_PALETTE_ENTRIES] = {0,          0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu,
                                             0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFF0000FFu, 0xFFFF0000u, 0xFF00FF00u,
                                             0xFF0080FFu, 0xFF800080u, 0xFF004080u, 0xFFFFFFFFu, 0xFF00FFFFu};
int32_t HUD_FontSlot[2] = {-1, -1};

namespace {

constexpr uint8_t kColour = 0x90, kTemplate = 0x91, kFont0 = 0x92, kFont1 = 0x93, kIcon = 0x95;
constexpr float kScreenRight = 480.0f;

bool s_codes = true;
bool s_continue = false;
uint32_t s_lastDrawn = 0xFFFFFFFFu;
uint32_t s_highlight = 0xFF00FF00u;
int32_t s_maxDrop = 0;

const uint8_t* Bytes(const char* t) { return reinterpret_cast<const uint8_t*>(t); }

// An index outside 1 to 16 falls back to the current text colour: 9 gives entry 9, while 0 and 17
// give entry 1.
uint32_t Entry(uint8_t n) { return n >= 1 && n <= 16 ? HUD_Palette[n] : HUD_Palette[1]; }
// While s_continue is set, a walk starts in the colour the walk before it ended in; the text box
// relies on this to carry a colour across a line break.
uint32_t StartColour() { return s_continue ? s_lastDrawn : HUD_Palette[1]; }

// UTF-8 length of an icon number at b (at most `left` bytes); 0 when it is no whole sequence.
int32_t IconLength(const uint8_t* b, int32_t left, uint32_t* number) {
  if (left <= 0 || b[0] == 0) return 0;
  int32_t length = 0;
  const uint32_t value = LOCDBAS_DecodeUtf8(b, &length);
  if (length > left) return 0;
  if (number) *number = value;
  return length;
}

void Glyph(uint8_t ch, int32_t font, float x, int32_t y, float xScale, float yScale, uint32_t colour) {
  const HudGlyph g = HUD_GetGlyph(ch, font);
  const int32_t w = int32_t(float(g.width) * xScale), drop = int32_t(float(g.drop) * yScale);
  const int32_t h = int32_t(16.0f * yScale), left = int32_t(x);
  // The cell ends at y plus the scaled drop and reaches up from there: y 50, drop 3 and yScale 2
  // cover 24 to 56.
  HUD_DrawTextureUV(HUD_FontSlot[font], left, y + drop - h, left + w, y + drop, g.u, g.v, g.u + g.width, g.v + 16u,
                    colour);
}

void Icon(uint32_t number, int32_t x, int32_t y) {
  if (number >= uint32_t(HUD_SPRITE_COUNT)) return;  // a data error: nothing drawn, the pen still moves
  const int32_t slot = HUD_SpriteTable[number];
  if (slot >= 0) HUD_DrawTexture(slot, x, y - 16, x + 16, y, 0xFFFFFFFFu);
}

// Options that turn the one forward walk into the plain, scaled, monospaced and cut-to-fit calls.
// The defaults give the plain form, which runs on past the screen edge.
struct Forward {
  float xScale = 1, yScale = 1;
  int32_t pitch = 0;       // monospaced cell, 0: proportional
  bool stopAtEdge = false; // stop after the glyph that takes the pen past 480
  bool cut = false;        // cut to fit at `limit`
  // Set by the cut-to-fit call even when the text needs no cut; it enables the edge stop and the
  // limit test for icons, while cut governs the test for glyphs.
  bool fit = false;
  float limit = 0;
};

// The forward walk over the first n bytes; gives the final colour.
void DrawForward(float pen, int32_t y, const char* text, int32_t n, const Forward& f) {
  const uint8_t* b = Bytes(text);
  uint32_t colour = StartColour();
  auto cutMark = [&] { Glyph(HUD_CUT_GLYPH, 0, pen, y, f.xScale, f.yScale, colour); };
  for (int32_t i = 0; i < n;) {
    if (b[i] == kColour) {
      // With codes off only the 0x90 is skipped, so its index byte is drawn as an ordinary glyph.
      if (!s_codes) {
        ++i;
        continue;
      }
      if (i + 1 < n) colour = Entry(b[i + 1]);
      i += 2;
      continue;
    }
    if (b[i] == kIcon) {
      uint32_t number = 0;
      const int32_t length = IconLength(b + i + 1, n - i - 1, &number);
      if (length == 0) break;  // the text ends inside the icon number
      if (f.fit && pen > f.limit) {
        cutMark();
        break;
      }
      Icon(number, int32_t(pen), y);
      pen += f.pitch ? float(f.pitch) : 16.0f * f.xScale;
      // Steps over the icon byte, its number and the one byte after it: 95 03 20 takes three
      // bytes, and the blank is not drawn.
      i += 2 + length;
    } else {
      const int32_t font = b[i] == kFont1 ? 1 : 0;
      if (font == 1 && i + 1 >= n) break;
      const uint8_t ch = font ? b[i + 1] : b[i];
      const float w = float(HUD_GetGlyph(ch, font).width) * f.xScale;
      if (f.cut && pen + w > f.limit) {
        cutMark();
        break;
      }
      // Centres the glyph in its cell: at pitch 10 a glyph 8 wide starts 1 right of the pen, one
      // 20 wide starts 5 left of it.
      Glyph(ch, font, f.pitch ? pen + (float(f.pitch) - float(int32_t(w))) / 2 : pen, y, f.xScale, f.yScale, colour);
      pen += f.pitch ? float(f.pitch) : w;
      i += 1 + font;
    }
    // Tested after the pen has moved, so the glyph that crosses 480 is still drawn: from 0, glyphs
    // 8 wide stop after the 61st, at 488.
    if ((f.stopAtEdge || f.pitch || f.fit) && pen > kScreenRight) break;
  }
  s_lastDrawn = colour;
}

// The walk from the last byte backwards, the text ending at x.
void DrawRight(int32_t x, int32_t y, const char* text, int32_t n, float xScale, float yScale) {
  const uint8_t* b = Bytes(text);
  uint32_t colour = StartColour();
  float pen = float(x);
  for (int32_t j = n - 1; j >= 0;) {
    // Going backwards, an operand is met before its code, so the preceding byte decides what b[j]
    // means.
    const uint8_t before = j >= 1 ? b[j - 1] : 0;
    if (before == kColour) {
      // The code is reached after the glyphs on its right are drawn, so it colours those on its
      // left: in A 90 09 B, the B keeps the start colour and the A gets entry 9.
      if (s_codes) colour = Entry(b[j]);
      j -= 2;
      continue;
    }
    if (before == kIcon) {
      int32_t length = 1;
      if (j + 1 < n) LOCDBAS_DecodeUtf8(b + j + 1, &length);
      j -= 2 + length;
      continue;
    }
    int32_t font = 0, used = 1;
    if (before == kFont0 || before == kFont1) font = before == kFont1 ? 1 : 0, used = 2;
    const float w = float(HUD_GetGlyph(b[j], font).width) * xScale;
    const float left = pen - w;
    // Stops only when the glyph lies wholly left of 0: from x 20, glyphs 8 wide are drawn at 12, 4
    // and -4, then the walk ends.
    if (left < 0 && pen < 0) break;
    Glyph(b[j], font, left, y, xScale, yScale, colour);
    pen = left;
    j -= used;
  }
  s_lastDrawn = colour;
}

}  // namespace

uint32_t* HUD_TextColourTable() { return &HUD_Palette[1]; }

HudGlyph HUD_GetGlyph(uint8_t ch, int32_t font) {
  // The font picture is a grid of 16 by 16 cells, column from the low nibble and row from the high
  // one: 0x67 gives u 112, v 96. Without a block, a table or a valid font the width stays 0, so
  // the pen does not move.
  HudGlyph g{uint8_t((ch & 15) * 16), uint8_t((ch >> 4) * 16), 0, 0};
  const LauncherBlock* block = LAUNCH_GetBlock();
  if ((font != 0 && font != 1) || !block) return g;
  const uint32_t table = font ? block->font1Glyphs : block->font0Glyphs;
  if (!table) return g;
  // Four bytes an entry, width in byte 2 and signed drop in byte 3: the little-endian word
  // 0x03080000 means width 8, drop 3.
  const uint8_t* e = reinterpret_cast<const uint8_t*>(uintptr_t(table)) + 4u * ch;
  g.width = e[2];
  g.drop = int8_t(e[3]);
  return g;
}
int32_t HUD_FontOfPrefix(uint8_t byte) { return byte == kFont1 ? 1 : 0; }
void HUD_ComputeMaxGlyphDrop() {
  // Starts at the lowest int8_t value, so a font whose drops are all negative still yields its
  // true maximum.
  int32_t best = -128;
  for (int32_t font = 0; font < 2; ++font)
    for (int32_t ch = 0; ch < 256; ++ch)
      if (HUD_GetGlyph(uint8_t(ch), font).drop > best) best = HUD_GetGlyph(uint8_t(ch), font).drop;
  s_maxDrop = best;
}
int32_t HUD_MaxGlyphDrop() { return s_maxDrop; }

void HUD_SetTextColor(uint32_t colour) { HUD_Palette[1] = colour; }
uint32_t HUD_GetTextColor() { return HUD_Palette[1]; }
void HUD_EnableColorCodes(bool on) { s_codes = on; }
bool HUD_ColorCodesEnabled() { return s_codes; }
void HUD_SetHighlightColor(uint32_t colour) { s_highlight = colour; }
uint32_t HUD_HighlightColor() { return s_highlight; }
void HUD_SetContinueColour(bool on) { s_continue = on; }
uint32_t HUD_LastDrawnColour() { return s_lastDrawn; }
void HUD_ResetTextState() {
  s_continue = false;
  s_lastDrawn = 0;
}

int32_t HUD_GetTextLength(const char* text) {
  if (!text) return 0;
  const uint8_t* b = Bytes(text);
  int32_t i = 0;
  while (b[i]) {
    if (b[i] == kIcon) {
      const int32_t length = IconLength(b + i + 1, 6, nullptr);
      i += 1 + length;  // a number cut short by the terminator is not stepped over
    } else {
      // A colour code gets no special step here, so an index byte of 0 after 0x90 ends the text.
      ++i;
    }
  }
  return i;
}

int32_t HUD_MeasureText(const char* text, int32_t n) {
  if (!text) return 0;
  const uint8_t* b = Bytes(text);
  int32_t width = 0;
  for (int32_t i = 0; i < n;) {
    if (b[i] == kColour) {
      i += 2;
    } else if (b[i] == kIcon) {
      width += 16;
      const int32_t length = IconLength(b + i + 1, n - i - 1, nullptr);
      // The byte after the number adds no width, matching the forward walk: 95 03 20 41 with an A
      // 8 wide measures 16 + 8 = 24.
      i += 2 + (length ? length : 0);
    } else if (b[i] == kFont1) {
      if (i + 1 < n) width += HUD_GetGlyph(b[i + 1], 1).width;
      i += 2;
    } else {
      width += HUD_GetGlyph(b[i], 0).width;
      ++i;
    }
  }
  return width;
}
int32_t HUD_GetTextWidth(const char* text) { return HUD_MeasureText(text, HUD_GetTextLength(text)); }

void HUD_DrawText(int32_t x, int32_t y, const char* text) {
  // The narrowing keeps the low 16 bits of each coordinate, so values beyond the int16_t range
  // wrap.
  if (text) DrawForward(float(int16_t(x)), int16_t(y), text, HUD_GetTextLength(text), Forward{});
}
void HUD_DrawTextScaled(int32_t x, int32_t y, const char* text, float xScale, float yScale) {
  if (!text) return;
  Forward f;
  f.xScale = xScale, f.yScale = yScale, f.stopAtEdge = true;
  DrawForward(float(int16_t(x)), int16_t(y), text, HUD_GetTextLength(text), f);
}
void HUD_DrawTextCentered(int32_t x, int32_t y, const char* text) {
  if (text) HUD_DrawText(x - (HUD_GetTextWidth(text) >> 1), y, text);
}
void HUD_DrawTextScaledCentered(int32_t x, int32_t y, const char* text, float xScale, float yScale) {
  // The width is scaled before it is halved: 32 at scale 2 is 64, so a text centred on 100 starts
  // at 68.
  if (text) HUD_DrawTextScaled(x - (int32_t(float(HUD_GetTextWidth(text)) * xScale) >> 1), y, text, xScale, yScale);
}
void HUD_DrawTextRight(int32_t x, int32_t y, const char* text) {
  if (text) DrawRight(int16_t(x), int16_t(y), text, HUD_GetTextLength(text), 1.0f, 1.0f);
}
void HUD_DrawTextRightScaled(int32_t x, int32_t y, const char* text, float xScale, float yScale) {
  if (text) DrawRight(int16_t(x), int16_t(y), text, HUD_GetTextLength(text), xScale, yScale);
}
void HUD_DrawTextMono(int32_t x, int32_t y, const char* text, int32_t pitch, float xScale, float yScale) {
  if (!text) return;
  Forward f;
  f.xScale = xScale, f.yScale = yScale, f.pitch = pitch;
  DrawForward(float(int16_t(x)), int16_t(y), text, HUD_GetTextLength(text), f);
}
void HUD_DrawTextFit(int32_t x, int32_t y, const char* text, int32_t maxWidth, float xScale, float yScale) {
  if (!text) return;
  Forward f;
  f.xScale = xScale, f.yScale = yScale, f.fit = true;
  // A text exactly maxWidth wide is not cut.
  f.cut = float(maxWidth) * xScale < float(HUD_GetTextWidth(text)) * xScale;
  f.limit = float(x) + float(maxWidth) * xScale * xScale - float(HUD_GetGlyph(HUD_CUT_GLYPH, 0).width);
  DrawForward(float(int16_t(x)), int16_t(y), text, HUD_GetTextLength(text), f);
}

bool HUD_ParseMessageTemplate(const char* string, HudTemplate* out) {
  // Refusing a zero second byte guarantees that the text at string + 2 is still inside the string.
  if (!string || Bytes(string)[0] != kTemplate || !Bytes(string)[1]) return false;
  const uint8_t m = Bytes(string)[1];
  // Two bits a slot, lowest first: 0x06 gives slots 2, 1, 0 and a count of 2. A slot of 0 takes no
  // argument.
  out->slot[0] = m & 3, out->slot[1] = (m >> 2) & 3, out->slot[2] = (m >> 4) & 3;
  out->count = uint8_t((out->slot[0] != 0) + (out->slot[1] != 0) + (out->slot[2] != 0));
  return true;
}

int32_t HUD_FormatMessage(char* out, uint32_t size, int32_t textId, const char* arg1, const char* arg2,
                          const char* arg3) {
  const char* string = LOCDBAS_GetString(textId);
  HudTemplate t;
  // On failure `out` is left unwritten, so the caller must check the result before reading it.
  if (!out || size == 0 || !HUD_ParseMessageTemplate(string, &t)) return 0;
  const char* args[4] = {"", arg1 ? arg1 : "", arg2 ? arg2 : "", arg3 ? arg3 : ""};
  uint32_t o = 0, k = 0;
  auto put = [&](char c) {
    // Surplus characters are dropped while the walk goes on; one byte always stays free for the
    // terminator.
    if (o + 1 < size) out[o++] = c;
  };
  for (const char* p = string + 2; *p; ++p) {
    if (p[0] == '%' && p[1] == 's') {
      // The k-th %s uses the k-th slot; slot 0, a null argument and any fourth or later %s insert
      // nothing.
      for (const char* a = k < 3 ? args[t.slot[k]] : ""; *a; ++a) put(*a);
      ++k, ++p;
    } else {
      put(*p);
    }
  }
  out[o] = 0;
  return 1;
}

void HUD_BoxRestartScroll(HudBox* box) {
  // This only arms the restart: the position itself changes in the next draw that scrolls
  // automatically.
  box->restartPending = 1;
  box->scrolling = 0;
  box->startDelay = 60;
  box->endPause = 30;
}

void HUD_InitBox(HudBox* box, int32_t centreX, int32_t centreY, int32_t width, int32_t height, uint32_t backColour) {
  // Clears the text pointer too, so text, flags and margins have to be set after this call.
  std::memset(box, 0, sizeof *box);
  const int32_t cx = int16_t(centreX), cy = int16_t(centreY), w = int16_t(width), h = int16_t(height);
  // Halving drops the odd pixel: width 57 gives 28 on each side, a box 56 wide.
  box->rect = {cx - (w >> 1), cy - (h >> 1), cx + (w >> 1), cy + (h >> 1)};
  box->flags = 0x85;
  box->backColour = backColour;
  box->marginLeft = box->marginRight = 8;
  box->blinkPeriod = 1;
  box->blinkColour = 0xFFC0C0C0u;
  box->startHalfway = 1;
  HUD_BoxRestartScroll(box);
  box->scroll = 0;
  box->scrollStep = 4;
}

void HUD_BoxSetScroll(HudBox* box, int32_t scroll) {
  box->scroll = scroll;
  // No draw clears this mark. While it is set, changes in the line count go unnoticed and only the
  // automatic mode still moves the text.
  box->scrollSetByCaller = 1;
}

namespace {

// The end of the word that starts at q, and whether it ends its line.
int32_t WordEnd(const uint8_t* b, int32_t q, int32_t length, bool* endsLine) {
  *endsLine = false;
  // The word takes its trailing blank or newline along: "AA AA" from 0 ends at 3. Codes are
  // stepped over whole, so a colour index of 0x0A is not mistaken for a newline.
  int32_t k = q;
  while (k < length) {
    const uint8_t c = b[k];
    if (c == 0) {
      *endsLine = true;
      break;
    }
    if (c == kColour) {
      k += 2;
    } else if (c == kIcon) {
      k += 1 + IconLength(b + k + 1, length - k - 1, nullptr);
    } else {
      ++k;
      if (c == 0x0A) *endsLine = true;
      if (c == 0x0A || c == 0x20) break;
    }
  }
  // A code whose operand lies past the end can carry k beyond the text.
  if (k > length) k = length;
  if (k >= length) *endsLine = true;
  return k;
}

void DrawLine(const HudBox& box, int32_t y, const char* line, int32_t n) {
  // 0 sets lines flush right, 3 centres them, and 1 and 2 both start at the left margin.
  const uint32_t align = box.flags & HUD_BOX_ALIGN;
  if (align == 0) {
    DrawRight(int16_t(box.rect.right - box.marginRight), int16_t(y), line, n, 1.0f, 1.0f);
  } else if (align == 3) {
    DrawForward(float(int16_t(HUD_RectCenterX(box.rect) - (HUD_MeasureText(line, n) >> 1))), int16_t(y), line, n,
                Forward{});
  } else {
    DrawForward(float(int16_t(box.rect.left + box.marginLeft)), int16_t(y), line, n, Forward{});
  }
}

}  // namespace

// Each call counts as one frame for blinking, delays and scrolling, and a layout-only call
// advances them as well; drawing a box twice a frame doubles its speed.
void HUD_DrawTextBox(HudBox* box) {
  const uint32_t remembered = HUD_GetTextColor();
  const uint32_t flags = box->flags;
  if (flags & HUD_BOX_BLINK) {
    // The count starts at 0, so the first draw switches the blink colour on: period 2 gives on,
    // on, off, off.
    if (box->blinkCount != 0) --box->blinkCount;
    if (box->blinkCount == 0) {
      box->blinkOn = !box->blinkOn;
      box->blinkCount = box->blinkPeriod;
    }
    HUD_SetTextColor(box->blinkOn ? box->blinkColour : remembered);
  }
  if (!(flags & HUD_BOX_LAYOUT_ONLY)) HUD_SetClipRect(box->rect);
  if (!(flags & HUD_BOX_NO_BACK))
    HUD_FillRect(box->rect.left, box->rect.top, box->rect.right, box->rect.bottom,
                 flags & HUD_BOX_OWN_BACK ? box->backColour : 0x80000000u);
  if (!box->text) {
    HUD_SetTextColor(remembered);
    return;
  }
  // Lines continue each other's colour, the first starting in the (possibly blinking) text colour.
  s_continue = true;
  s_lastDrawn = HUD_GetTextColor();
  if (!(flags & HUD_BOX_GIVEN_LENGTH)) box->textLength = HUD_GetTextLength(box->text);
  const uint8_t* b = Bytes(box->text);
  int32_t available = (box->rect.right - box->marginRight) - (box->rect.left + box->marginLeft);
  if (available < 0) available = 16;
  const int32_t step = box->lineSpacing + 16;
  int32_t y = box->rect.top, lines = 0;
  for (int32_t p = 0; p < box->textLength;) {
    int32_t lineBytes = 0, lineWidth = 0;
    for (;;) {
      const int32_t q = p + lineBytes;
      bool endsLine = false;
      const int32_t k = WordEnd(b, q, box->textLength, &endsLine);
      const int32_t w = HUD_MeasureText(box->text + q, k - q);
      if (w > available) {
        // Too wide on its own: broken inside, after the bytes that still fit.
        int32_t running = lineWidth, i = q;
        while (i < k) {
          const int32_t bw = HUD_MeasureText(box->text + i, 1);
          if (running + bw > available) break;
          running += bw;
          ++i;
        }
        lineBytes = i - p;
        break;
      }
      if (lineWidth + w > available) break;
      lineBytes += k - q;
      lineWidth += w;
      // The k == q test ends the line if a word takes no bytes, which would otherwise loop
      // forever.
      if (endsLine || k == q) break;
    }
    ++lines;
    y += step;
    if (!(flags & HUD_BOX_LAYOUT_ONLY)) {
      // The scroll is kept in sixteenths of a pixel: 256 moves the text down by 16.
      const int32_t shown = y + (box->scroll >> 4);
      if (shown + step > 0 && shown - step < 272) DrawLine(*box, shown, box->text + p, lineBytes);
    }
    // At least one byte is used up each round, or a glyph wider than the line would never be
    // passed. That glyph is dropped but its empty line counts: glyphs 20, 8, 8, 8 wide in 16 give
    // three lines.
    p += lineBytes ? lineBytes : 1;
  }
  box->lineCount = uint8_t(lines);
  if (!box->scrollSetByCaller && lines != box->lastLineCount) {
    box->lastLineCount = lines;
    box->linesChanged = 1;
  }
  // The largest drop of both fonts is added whatever the text holds: three lines from top 68 with
  // drop 3 end at 68 + 48 + 3 = 119.
  box->contentBottom = int16_t(y + s_maxDrop + (box->scroll >> 4));
  if (!(flags & HUD_BOX_LAYOUT_ONLY)) HUD_ResetClip();
  if (flags & 0xF00) {
    // m == 0 means automatic scrolling alone, since the other three scroll flags take precedence
    // over it.
    const uint32_t m = flags & 0x700;
    if (box->restartPending && m == 0) {
      box->restartPending = 0;
      // Half the height times 8 sixteenths is a quarter of the height: 64 gives 256, or 16 pixels.
      // contentBottom follows only at the next draw.
      box->scroll = box->startHalfway ? (HUD_RectHeight(box->rect) >> 1) * 8 : 0;
    }
    // When the text reaches the box bottom, automatic mode scrolls, KEEP leaves the state alone,
    // SNAP jumps at once, and otherwise scrolling starts only if the line count has changed. A
    // scroll set by the caller rules out all but the automatic case.
    if (box->contentBottom >= box->rect.bottom) {
      if (m == 0) {
        box->scrolling = 1;
      } else if (!box->scrollSetByCaller && (flags & HUD_BOX_SCROLL_KEEP)) {
      } else if (!box->scrollSetByCaller && (flags & HUD_BOX_SCROLL_SNAP)) {
        box->scrolling = 0;
        // A bottom at 199 in a box ending at 132 takes 67 * 16 = 1072 off the scroll; the next
        // draw shows the last line at 132.
        box->scroll -= (box->contentBottom - box->rect.bottom) << 4;  // pixels into sixteenths
        box->linesChanged = 0;
      } else {
        box->scrolling = box->scrollSetByCaller ? 0 : box->linesChanged;
      }
    } else if (m != 0) {
      box->scrolling = 0;
      box->linesChanged = 0;
    }
    if (box->scrolling) {
      if (box->contentBottom >= box->rect.top) {
        // The WAIT flag skips the start delay. A step of 4 moves the text a quarter pixel per
        // draw.
        if (box->startDelay != 0 && !(flags & HUD_BOX_SCROLL_WAIT)) --box->startDelay;
        else box->scroll -= box->scrollStep;
      } else if (m == 0) {
        // The draw that brings the pause to 0 also arms the restart; the jump back follows one
        // draw later.
        if (box->endPause != 0) --box->endPause;
        if (box->endPause == 0) HUD_BoxRestartScroll(box);
      }
    }
  }
  HUD_SetTextColor(remembered);
  s_continue = false;
}
