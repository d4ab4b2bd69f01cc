/*
 * Turns font descriptions into a 256 x 256 indexed picture and a table of 256 glyph entries.
 * FontsFromJson reads the two descriptions, and BuildFont makes one font from each. It fills the
 * alpha plane through Render or Block, adds the cut mark, packs each width with the font's drop
 * and lets gimw wrap the plane as a picture. The drawing functions share one cell rule: the low
 * four bits of a character pick the column, the high four the row. ReadGlyphFile takes back what
 * GlyphFile writes.
 */
#include "tools/hudtool/fontwriter.h"

#include <cstring>

#include "tools/gimwriter/gimwriter.h"
#include "tools/levelwriter/json.h"

#ifdef DPX_HAVE_FREETYPE
#include <ft2build.h>
#include FT_FREETYPE_H
#endif

namespace hudw {
namespace {

constexpr char kGlyphTag[8] = {'H', 'U', 'D', 'G', 'L', 'Y', 'P', 'H'};

// Codes refused here keep width 0 and an empty cell. CUT_GLYPH is refused because CutMark draws
// that cell itself, so no glyph of a font lies under the dots.
bool Wanted(uint32_t ch) { return (ch >= 0x20 && ch < 0x7F) || (ch >= 0xA1 && ch != CUT_GLYPH); }

// The cut mark: three dots on the baseline.
uint32_t CutMark(std::vector<uint8_t>& a, uint32_t baseline) {
  // 0xAD is column 13, row 10, so the cell starts at x 208, y 160.
  const uint32_t cx = (CUT_GLYPH & 15) * 16, cy = (CUT_GLYPH >> 4) * 16;
  // Each dot is 2 x 2 pixels, at x 1-2, 4-5 and 7-8; the advance of 10 leaves one blank column on
  // either side.
  for (uint32_t d = 0; d < 3; ++d)
    for (uint32_t y = baseline - 2; y < baseline; ++y)
      for (uint32_t x = 1 + 3 * d; x < 3 + 3 * d; ++x) a[(cy + y) * 256 + cx + x] = 255;
  return 10;
}

// The tool's own glyphs: an outlined block a little narrower for narrow letters.
uint32_t Block(std::vector<uint8_t>& a, uint32_t ch, uint32_t baseline) {
  if (ch == ' ' || ch == 0xA0) return 4;
  const uint32_t w = (ch == 'i' || ch == 'l' || ch == 'I' || ch == '.' || ch == ',' || ch == '!' || ch == '\'') ? 3 : 7;
  const uint32_t cx = (ch & 15) * 16, cy = (ch >> 4) * 16, top = baseline - 9;
  // Besides the outline, about one inner pixel in five is set. The character code shifts that
  // pattern, so blocks of the same size can still be told apart.
  for (uint32_t y = top; y < baseline; ++y)
    for (uint32_t x = 1; x <= w; ++x)
      if (y == top || y == baseline - 1 || x == 1 || x == w || ((ch * 7 + y * 3 + x) % 5 == 0))
        a[(cy + y) * 256 + cx + x] = 255;
  return w + 2;
}

#ifdef DPX_HAVE_FREETYPE
bool Render(const FontDesc& d, std::vector<uint8_t>& a, uint8_t widths[256], std::string* error) {
  FT_Library lib;
  if (FT_Init_FreeType(&lib)) return *error = "FreeType does not start", false;
  FT_Face face;
  if (FT_New_Face(lib, d.file.c_str(), 0, &face)) {
    FT_Done_FreeType(lib);
    return *error = "cannot read font " + d.file, false;
  }
  FT_Set_Pixel_Sizes(face, 0, d.pixelSize);
  for (uint32_t ch = 0; ch < 256; ++ch) {
    // A glyph that does not load is skipped with width 0; it does not fail the whole font.
    if (!Wanted(ch) || FT_Load_Char(face, ch, FT_LOAD_RENDER)) continue;
    const FT_GlyphSlot g = face->glyph;
    const uint32_t cx = (ch & 15) * 16, cy = (ch >> 4) * 16;
    for (uint32_t r = 0; r < g->bitmap.rows; ++r) {
      // bitmap_top counts rows up from the baseline: with baseline 12 and bitmap_top 9 the first
      // row lands on cell row 3.
      const int32_t y = int32_t(d.baseline) - g->bitmap_top + int32_t(r);
      for (uint32_t c = 0; c < g->bitmap.width; ++c) {
        const int32_t x = g->bitmap_left + int32_t(c);
        // Pixels that overhang the cell are dropped, since they would land in a neighbour's cell.
        if (x < 0 || x >= 16 || y < 0 || y >= 16) continue;
        a[(cy + uint32_t(y)) * 256 + cx + uint32_t(x)] = g->bitmap.buffer[r * uint32_t(g->bitmap.pitch) + c];
      }
    }
    // The advance is in 1/64 pixels, so 704 gives 11. It is capped at the cell's width of 16.
    const uint32_t advance = uint32_t(g->advance.x >> 6);
    widths[ch] = uint8_t(advance > 16 ? 16 : advance);
  }
  FT_Done_Face(face);
  FT_Done_FreeType(lib);
  return true;
}
#endif

}  // namespace

// Tag, version 1, count 256 and the entries, all words low byte first: 16 + 1024 bytes, the exact
// size ReadGlyphFile asks for.
std::vector<uint8_t> GlyphFile(const uint32_t entries[256]) {
  std::vector<uint8_t> out(kGlyphTag, kGlyphTag + 8);
  for (uint32_t w : {1u, 256u})
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(w >> (8 * i)));
  for (int ch = 0; ch < 256; ++ch)
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(entries[ch] >> (8 * i)));
  return out;
}

bool ReadGlyphFile(const std::vector<uint8_t>& b, uint32_t entries[256]) {
  // The size test comes first, so the fixed offsets below stay inside the buffer. On false,
  // entries is left untouched.
  if (b.size() != GLYPH_FILE_BYTES || std::memcmp(b.data(), kGlyphTag, 8) != 0) return false;
  uint32_t version, count;
  std::memcpy(&version, &b[8], 4);
  std::memcpy(&count, &b[12], 4);
  if (version != 1 || count != 256) return false;
  std::memcpy(entries, &b[16], 1024);
  return true;
}

bool BuildFont(const FontDesc& d, FontBuild* out, std::string* error) {
  // This range keeps the drop, 16 - baseline, between 0 and 12 and the cut mark's rows inside its
  // cell.
  if (d.baseline < 4 || d.baseline > 16) return *error = "baseline must be 4 to 16", false;
  out->alpha.assign(256 * 256, 0);
  uint8_t widths[256] = {};
  out->fromFile = false;
#ifdef DPX_HAVE_FREETYPE
  if (!d.file.empty()) {
    if (!Render(d, out->alpha, widths, error)) return false;
    out->fromFile = true;
  }
#endif
  if (!out->fromFile)
    for (uint32_t ch = 0; ch < 256; ++ch)
      if (Wanted(ch)) widths[ch] = uint8_t(Block(out->alpha, ch, d.baseline));
  widths[CUT_GLYPH] = uint8_t(CutMark(out->alpha, d.baseline));
  uint32_t entries[256];
  // Width in bits 16-23, drop in bits 24-31: width 9 at baseline 12 gives 0x04090000.
  for (uint32_t ch = 0; ch < 256; ++ch) entries[ch] = uint32_t(widths[ch]) << 16 | uint32_t(uint8_t(16 - d.baseline)) << 24;
  out->glyphs = GlyphFile(entries);

  gimw::Desc g;
  g.width = g.height = 256;
  g.format = gimw::CLUT8;
  g.palette = 2;  // 4444: 256 entries in 512 bytes, so that the picture fits the registered size
  g.pattern = gimw::SOLID;
  g.colours = {0x00FFFFFFu, 0xFFFFFFFFu};
  gimw::Layout lay;
  if (!gimw::Build(g, &out->gim, error, &lay)) return false;
  // Tested before the resize below, which would otherwise cut a larger picture short instead of
  // padding it.
  if (out->gim.size() > FONT_GIM_BYTES) return *error = "font picture larger than its registered size", false;
  // The solid pattern only reserves the pixels; the coverage replaces them, so each palette index
  // is an alpha level.
  std::memcpy(&out->gim[lay.imagePixels], out->alpha.data(), out->alpha.size());
  out->gim.resize(FONT_GIM_BYTES, 0);
  return true;
}

bool FontsFromJson(const lvlw::Json& j, std::vector<FontDesc>* out, std::string* error) {
  out->clear();
  const lvlw::Json* fonts = j.Get("fonts");
  if (!fonts || !fonts->IsArray() || fonts->size() != 2) return *error = "\"fonts\" must list two fonts", false;
  for (const lvlw::Json& f : fonts->items()) {
    // Members missing from the JSON keep FontDesc's defaults. The baseline's range is left to
    // BuildFont.
    FontDesc d;
    if (const lvlw::Json* v = f.Get("file")) d.file = v->str();
    if (const lvlw::Json* v = f.Get("size")) d.pixelSize = uint32_t(v->number());
    if (const lvlw::Json* v = f.Get("baseline")) d.baseline = uint32_t(v->number());
    out->push_back(d);
  }
  return true;
}

}  // namespace hudw
