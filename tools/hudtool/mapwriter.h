// Writer of the map reveal's three files (docs/formats/map.md): the "obscure" and "reveal" GIM
// pictures (512 x 512, 4-bit indices, 32-bit palette) and the control picture of region nibbles,
// all from regions given as rectangles of map pixels.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace lvlw {
class Json;
}

namespace hudw {

struct MapRegion {
  uint32_t region = 1;  // 1 to 15
  uint32_t rect[4] = {0, 0, 511, 511};  // x0, y0, x1, y1 inclusive
  uint32_t colour = 1;  // the reveal picture's palette index inside it (1 to 15)
};

struct MapDesc {
  std::string name = "Map06";
  std::vector<MapRegion> regions;
  // 16 palette colours 0xAABBGGRR; index 0 is the obscure picture's background.
  std::vector<uint32_t> palette;
};

struct MapFiles {
  std::vector<uint8_t> obscure, reveal, control;
};

constexpr uint32_t MAP_SIDE = 512;
constexpr uint32_t MAP_PICTURE_LIMIT = 131868;

// The three files, or false with a message (a region number or rectangle out of range).
bool BuildMap(const MapDesc& desc, MapFiles* out, std::string* error);
// A description from its JSON form: {"name": "Map06", "regions": [{"region": 1, "rect": [x0, y0,
// x1, y1], "colour": 3}, ...], "palette": [...]}. False with a message naming the key.
bool MapFromJson(const lvlw::Json& json, MapDesc* out, std::string* error);
// The save icon the disc ships for the launcher's save data (a 1 x 1 PNG picture).
std::vector<uint8_t> SaveIconPng();
// Sets the 4-bit pixel (x, y) of 256-byte rows, even x in the high nibble.
void SetMapNibble(uint8_t* pixels, uint32_t x, uint32_t y, uint32_t value);

}  // namespace hudw
