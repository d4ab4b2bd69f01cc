/*
 * Turns a list of numbered rectangles into two indexed pictures and a region mask. MapFromJson
 * checks the shape of the JSON and fills a MapDesc; BuildMap then checks ranges and paints.
 * Picture makes a blank GIM file and reports where its pixels start, and BuildMap paints the
 * reveal picture at that offset while writing the region numbers into the control mask. The
 * obscure picture is left at index 0 throughout.
 */
#include "tools/hudtool/mapwriter.h"

#include <algorithm>

#include "tools/gimwriter/gimwriter.h"
#include "tools/levelwriter/json.h"

namespace hudw {

namespace {

// Used when a description brings no colours. BuildMap draws region edges with the last entry,
// index 15, so it should stand out from the others.
const std::vector<uint32_t> kDefaultPalette = {
    0xFF202020u, 0xFF40A040u, 0xFF3070C0u, 0xFFC07030u, 0xFF30C0C0u, 0xFF2020E0u, 0xFFC0C0C0u, 0xFF806040u,
    0xFF4080C0u, 0xFF60E0E0u, 0xFFE0A060u, 0xFF6060A0u, 0xFFA0A0A0u, 0xFF00C0FFu, 0xFF00FFFFu, 0xFFFFFFFFu};

// Builds one blank picture and returns the byte offset of its first pixel in *pixels, so that the
// caller can paint into the finished file.
bool Picture(const std::vector<uint32_t>& palette, std::vector<uint8_t>* out, uint32_t* pixels, std::string* error) {
  gimw::Desc d;
  d.width = d.height = MAP_SIDE;
  d.format = gimw::CLUT4;
  d.palette = 3;
  d.colours = palette;
  gimw::Layout layout;
  if (!gimw::Build(d, out, error, &layout)) return false;
  *pixels = layout.imagePixels;
  // The pixels alone take 512 * 512 / 2 = 131072 bytes, which leaves 796 bytes of the limit for
  // headers and palette. The second test keeps the fill below, and BuildMap's later writes, inside
  // the vector.
  if (out->size() > MAP_PICTURE_LIMIT || *pixels + MAP_SIDE * MAP_SIDE / 2 > out->size()) {
    *error = "map picture larger than " + std::to_string(MAP_PICTURE_LIMIT) + " bytes";
    return false;
  }
  std::fill(out->begin() + *pixels, out->begin() + *pixels + MAP_SIDE * MAP_SIDE / 2, 0);
  return true;
}

}  // namespace

void SetMapNibble(uint8_t* pixels, uint32_t x, uint32_t y, uint32_t v) {
  // Two pixels share a byte: x = 5, y = 2 lands in byte 2 * 256 + 2 = 514, low half. The other
  // half is kept, so neighbours can be set in any order. Coordinates are not checked here;
  // BuildMap does that before calling.
  uint8_t& b = pixels[y * 256 + x / 2];
  b = (x & 1) ? uint8_t((b & 0xF0u) | (v & 0xFu)) : uint8_t((b & 0x0Fu) | (v & 0xFu) << 4);
}

std::vector<uint8_t> SaveIconPng() {
  return {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48, 0x44, 0x52, 0x00,
          0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00, 0x00, 0x1F, 0x15, 0xC4, 0x89, 0x00,
          0x00, 0x00, 0x0A, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9C, 0x63, 0x00, 0x01, 0x00, 0x00, 0x05, 0x00, 0x01,
          0x0D, 0x0A, 0x2D, 0xB4, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};
}

bool BuildMap(const MapDesc& desc, MapFiles* out, std::string* error) {
  const std::vector<uint32_t>& palette = desc.palette.empty() ? kDefaultPalette : desc.palette;
  if (palette.size() != 16) {
    *error = "palette: 16 colours needed";
    return false;
  }
  uint32_t obscurePixels = 0, revealPixels = 0;
  if (!Picture(palette, &out->obscure, &obscurePixels, error) || !Picture(palette, &out->reveal, &revealPixels, error))
    return false;
  // A nibble of 0 means no region, which is why region numbers start at 1.
  out->control.assign(MAP_SIDE * MAP_SIDE / 2, 0);
  for (const MapRegion& r : desc.regions) {
    if (r.region < 1 || r.region > 15 || r.colour > 15) {
      *error = "region numbers and colours run from 1 to 15";
      return false;
    }
    // With left <= right and top <= bottom, testing the right and bottom ends against the side
    // bounds all four values.
    if (r.rect[0] > r.rect[2] || r.rect[1] > r.rect[3] || r.rect[2] >= MAP_SIDE || r.rect[3] >= MAP_SIDE) {
      *error = "region " + std::to_string(r.region) + ": rectangle outside 0..511 or reversed";
      return false;
    }
    // Both ends are inclusive. Where rectangles overlap, the later region overwrites the earlier
    // one in both the mask and the reveal picture.
    for (uint32_t y = r.rect[1]; y <= r.rect[3]; ++y) {
      for (uint32_t x = r.rect[0]; x <= r.rect[2]; ++x) {
        SetMapNibble(out->control.data(), x, y, r.region);
        // Region edges are drawn one index brighter, so the uncovered map shows its rooms.
        const bool edge = x == r.rect[0] || x == r.rect[2] || y == r.rect[1] || y == r.rect[3];
        // An edge takes index 15 whatever the region's colour is, so a rectangle one or two pixels
        // wide is drawn entirely as edge.
        SetMapNibble(out->reveal.data() + revealPixels, x, y, edge ? 15 : r.colour);
      }
    }
  }
  return true;
}

bool MapFromJson(const lvlw::Json& json, MapDesc* out, std::string* error) {
  *out = MapDesc{};
  if (const lvlw::Json* name = json.Get("name")) {
    if (!name->IsString() || name->str().empty() || name->str().size() > 32) {
      *error = "name: a text of 1 to 32 characters";
      return false;
    }
    out->name = name->str();
  }
  const lvlw::Json* regions = json.Get("regions");
  if (!regions || !regions->IsArray()) {
    *error = "regions: an array of {region, rect, colour}";
    return false;
  }
  for (const lvlw::Json& item : regions->items()) {
    MapRegion r;
    const lvlw::Json* n = item.Get("region");
    const lvlw::Json* rect = item.Get("rect");
    if (!n || !n->IsNumber() || !rect || !rect->IsArray() || rect->size() != 4) {
      *error = "regions " + item.where() + ": region (a number) and rect ([x0, y0, x1, y1]) needed";
      return false;
    }
    r.region = uint32_t(n->number());
    // Without a "colour" key the region number doubles as the palette index.
    r.colour = r.region;
    for (size_t i = 0; i < 4; ++i) {
      if (!(*rect)[i].IsNumber() || (*rect)[i].number() < 0) {
        *error = "regions " + item.where() + ": rect values are map pixels from 0";
        return false;
      }
      r.rect[i] = uint32_t((*rect)[i].number());
    }
    if (const lvlw::Json* c = item.Get("colour")) {
      if (!c->IsNumber()) {
        *error = "regions " + item.where() + ": colour is a palette index";
        return false;
      }
      r.colour = uint32_t(c->number());
    }
    out->regions.push_back(r);
  }
  // The number of colours is not checked here: BuildMap wants 16, and an absent or empty array
  // selects the default palette.
  if (const lvlw::Json* p = json.Get("palette")) {
    if (!p->IsArray()) {
      *error = "palette: an array of 16 colours";
      return false;
    }
    for (const lvlw::Json& c : p->items()) {
      if (!c.IsNumber()) {
        *error = "palette: colours are numbers";
        return false;
      }
      out->palette.push_back(uint32_t(c.number()));
    }
  }
  return true;
}

}  // namespace hudw
