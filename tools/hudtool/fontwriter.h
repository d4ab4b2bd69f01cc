// Writer of the HUD's two fonts (docs/formats/font.md): a 256 x 256 GIM of 8-bit indexed pixels
// (16 x 16 cells of 16 x 16, palette white at rising alpha, padded to the 0x10420 bytes the HUD
// registers) and its glyph table file (width and signed drop of each of the 256 glyphs). Glyphs
// come from an installed TrueType font when FreeType is there, else from the tool's own blocks.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace lvlw {
class Json;
}

namespace hudw {

constexpr uint32_t FONT_GIM_BYTES = 0x10420;
constexpr uint32_t GLYPH_FILE_BYTES = 16 + 256 * 4;
constexpr uint8_t CUT_GLYPH = 0xAD;

struct FontDesc {
  std::string file;        // a TrueType font; empty: the tool's own glyphs
  uint32_t pixelSize = 12;
  uint32_t baseline = 12;  // cell row of the baseline: drop = 16 - baseline
};
struct FontBuild {
  std::vector<uint8_t> gim;     // FONT_GIM_BYTES
  std::vector<uint8_t> glyphs;  // GLYPH_FILE_BYTES
  std::vector<uint8_t> alpha;   // 256 x 256 coverage, row by row (the GIM's indices)
  bool fromFile = false;        // false: the tool's own glyphs were used
};

bool BuildFont(const FontDesc& desc, FontBuild* out, std::string* error);
// {"fonts": [{"file", "size", "baseline"}, {...}]}: the two fonts.
bool FontsFromJson(const lvlw::Json& json, std::vector<FontDesc>* out, std::string* error);
// The glyph table file's 256 entries {0, 0, width, drop}; false when it is not one.
bool ReadGlyphFile(const std::vector<uint8_t>& bytes, uint32_t entries[256]);
std::vector<uint8_t> GlyphFile(const uint32_t entries[256]);

}  // namespace hudw
