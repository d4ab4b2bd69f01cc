// Writers of the HUD's window file (docs/formats/w3d.md), its PAKK picture packages
// (docs/formats/pakk.md) and the HUD sprite package, from plain descriptions: the level
// description (mkdisc), hudtool and the tests are made with them.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace lvlw {
class Json;
}

namespace hudw {

struct W3dVertex {
  int32_t x = 0, y = 0;
  bool keyed = false;  // a second key position follows in the group's key list
  int32_t kx = 0, ky = 0;
  uint32_t u = 0, v = 0;
  uint32_t colour = 0xFFFFFFFFu;  // with per-vertex colours
};
struct W3dGroup {
  uint32_t picture = 0;  // 1 to 63, 0: untextured
  bool vertexColours = false;
  bool highlight = false;
  uint32_t colour = 0xFFFFFFFFu;  // without per-vertex colours
  std::vector<W3dVertex> vertices;  // one triangle strip
};
struct W3dElement {
  enum Kind { Rect = 2, Reference = 3, Picture = 0 };
  Kind kind = Rect;
  bool visible = true;
  int32_t rect[4] = {0, 0, 0, 0};  // x0, y0, x1, y1
  bool keyed = false;
  int32_t key[4] = {0, 0, 0, 0};   // the rectangle at the second key
  int32_t x = 0, y = 0;            // references and pictures
  uint32_t target = 0;             // references
  std::vector<W3dGroup> groups;    // pictures
};
struct W3dPicture {
  std::vector<uint8_t> gim;
  uint32_t index = 0;
};
struct W3dScreen {
  std::string name;
  std::vector<uint32_t> elements;
};
struct W3dDesc {
  bool wide = false;
  uint32_t flags = 0x08060100u;  // the format bits; the wide bit is added
  std::map<uint32_t, W3dElement> elements;  // numbers left out are written as hidden rectangles
  std::vector<W3dPicture> pictures;         // picture 1 first
  std::vector<W3dScreen> screens;
};
// Byte offsets of what the writer placed, for tests that damage a file.
struct W3dLayout {
  uint32_t screenTable = 0, elementTable = 0, pictureTable = 0;
  std::vector<uint32_t> screens, elements, pictures;
};

// The standard CRC-32 (the game's signature) of the bytes.
uint32_t Crc32(const uint8_t* data, size_t size);

bool BuildW3d(const W3dDesc& desc, std::vector<uint8_t>* out, std::string* error, W3dLayout* layout = nullptr);

// A simple drawing as a picture: filled rectangles, circles and triangles and glyphs of a font.
struct SpriteShape {
  enum Kind { Rect, Circle, Triangle, Glyph };
  Kind kind = Rect;
  int32_t p[6] = {0, 0, 0, 0, 0, 0};
  uint32_t colour = 0xFFFFFFFFu;
  uint8_t glyph = 0;
};
struct SpriteDesc {
  uint32_t width = 32, height = 32;
  std::vector<SpriteShape> shapes;
};
// A 32-bit GIM of the drawing; `font` is a 256 x 256 glyph picture (16 x 16 cells), may be empty.
bool BuildSprite(const SpriteDesc& desc, const std::vector<uint8_t>& font, std::vector<uint8_t>* gim,
                 std::string* error);

// A PAKK package of the files, entry 1 first, each 16-byte aligned; `extraWord` writes the word
// before the table (flag bit 0).
std::vector<uint8_t> BuildPakk(const std::vector<std::vector<uint8_t>>& files, bool extraWord = false);

// {"wide", "elements": [{"n", "kind": "rect"|"ref"|"picture", "hidden", "rect", "key", "at",
// "target", "groups": [{"picture", "colour", "highlight", "vertices": [[x, y (, kx, ky)], ...],
// "uv": [[u, v], ...], "colours": [...]}]}], "pictures": [sprite descriptions], "screens":
// [{"name", "elements"}]}. `font` draws the glyphs of picture drawings.
bool W3dFromJson(const lvlw::Json& json, const std::vector<uint8_t>& font, W3dDesc* out, std::string* error);
// {"sprites": [{"n", "width", "height", "shapes": [{"rect"|"circle"|"triangle"|"glyph", "colour"}]}]}:
// the package's files, sprite n as entry n (numbers left out are 1 x 1 clear pictures).
bool SpritesFromJson(const lvlw::Json& json, const std::vector<uint8_t>& font,
                     std::vector<std::vector<uint8_t>>* files, std::string* error);

}  // namespace hudw
