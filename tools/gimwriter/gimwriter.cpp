/*
 * Draws a picture from a Desc and lays it out as a GIM file in memory. For each level of each
 * frame, PatternAt turns a pixel into a position from 0 to 255, which becomes either a colour
 * along the stops or a palette index, and the result is packed into the stored format and swizzled
 * if asked. WriteDataBlock appends the image and, for indexed formats, the palette to one growing
 * Blob. Block headers are reserved before their contents and filled in once the sizes are known,
 * so the order of the steps in Build fixes the file offsets. ParseDesc makes a Desc from JSON and
 * accepts it only if Build does.
 */
#include "tools/gimwriter/gimwriter.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "tools/levelwriter/blob.h"
#include "tools/levelwriter/json.h"

namespace gimw {
namespace {

constexpr uint32_t kBlockHeader = 16, kDataHeader = 64, kInfoBlock = 64;
constexpr uint32_t kMaxSide = 4096, kMaxFrames = 256, kMaxLevels = 8;

// The three direct 16-bit formats share the last branch. A format above CLUT8 would land there
// too, but Build refuses it first.
uint32_t Bits(uint32_t format) { return format == F8888 ? 32 : format == CLUT4 ? 4 : format == CLUT8 ? 8 : 16; }
bool Indexed(uint32_t format) { return format == CLUT4 || format == CLUT8; }
// A side never shrinks to 0: 16 at level 5 would be 0 and is kept at 1.
uint32_t Side(uint32_t side, uint32_t level) { return std::max<uint32_t>(1, side >> level); }
// Rounds up to whole bytes: 5 CLUT4 pixels are 20 bits and take 3 bytes.
uint32_t RowBytes(uint32_t width, uint32_t format) { return (width * Bits(format) + 7) / 8; }

uint32_t Channel(uint32_t c, int shift) { return (c >> shift) & 0xFF; }
// Each channel is blended on its own, so nothing carries into its neighbour. Adding 127 rounds to
// the nearest value, and the ends are exact: t 0 returns a, t 255 returns b.
uint32_t Mix(uint32_t a, uint32_t b, uint32_t t) {  // t 0..255
  uint32_t out = 0;
  for (int s = 0; s < 32; s += 8) out |= ((Channel(a, s) * (255 - t) + Channel(b, s) * t + 127) / 255) << s;
  return out;
}
// The colour at t (0..255) along the stops.
uint32_t Along(const std::vector<uint32_t>& stops, uint32_t t) {
  // Build refuses an empty list, but PatternPixels does not check for one, and spans below would
  // wrap around.
  if (stops.empty()) return 0xFFFFFFFFu;
  if (stops.size() == 1) return stops[0];
  const uint32_t spans = uint32_t(stops.size()) - 1;
  const uint32_t pos = t * spans;  // 0 .. 255 x spans
  // The clamp keeps stops[i + 1] inside the list at t 255. With three stops, pos is 510 and 510 /
  // 255 gives 2; clamped to 1, the weight becomes 510 - 255 = 255, which is exactly the last stop.
  const uint32_t i = std::min(pos / 255, spans - 1);
  return Mix(stops[i], stops[i + 1], pos - i * 255);
}

// The pattern's position along the stops at a pixel, 0..255.
uint32_t PatternAt(const Desc& d, uint32_t x, uint32_t y, uint32_t w, uint32_t h, uint32_t frame) {
  // A cell is an eighth of the shorter side, so 64 x 32 has cells of 4 pixels; the minimum of 1
  // prevents a division by zero in tiny levels.
  const uint32_t cell = std::max<uint32_t>(1, std::min(w, h) / 8);
  const uint32_t xs = (x + frame * cell) % w;  // each frame moves the pattern by a cell
  switch (d.pattern) {
    case CHECKER: return ((xs / cell + y / cell) & 1) ? 255 : 0;
    case STRIPES: return ((xs / cell) & 1) ? 255 : 0;
    // Runs from exactly 0 in the top row to 255 in the bottom one: with 16 rows, row 8 gives (2040
    // + 7) / 15 = 136. A single row would divide by zero. It uses no x, so its frames are all
    // alike.
    case GRADIENT: return h > 1 ? (y * 255 + (h - 1) / 2) / (h - 1) : 0;
    case RADIAL: {
      // One disc in each cell of the picture's grid (a smaller level keeps the grid).
      const float cw = float(w) / float(d.cellColumns), ch = float(h) / float(d.cellRows);
      // Pixel centres are measured in cells, so a cell that is not square gets an ellipse.
      const float fx = (float(xs) + 0.5f) / cw, fy = (float(y) + 0.5f) / ch;
      const float dx = fx - std::floor(fx) - 0.5f, dy = fy - std::floor(fy) - 0.5f;
      // The doubled distance reaches 1 where the disc meets the middle of a cell's side; the
      // corners lie further out and are held at 255.
      return uint32_t(std::min(1.0f, std::sqrt(dx * dx + dy * dy) * 2.0f) * 255.0f);
    }
    case NOISE: {
      // A hash of position and frame instead of a random generator, so the same description gives
      // the same bytes on each run. It takes x, not xs: a new frame changes the noise rather than
      // sliding it.
      uint32_t v = x * 73856093u ^ y * 19349663u ^ (frame + 1) * 83492791u;
      v ^= v >> 13;
      v *= 0x5bd1e995u;
      return (v ^ (v >> 15)) & 0xFF;
    }
    // SOLID ends here and takes the first stop.
    default: return 0;
  }
}

uint32_t Entries(uint32_t format) { return format == CLUT4 ? 16 : 256; }
// An explicit count changes only how many entries are written; pixel indices and the colour ramp
// still follow the format's own 16 or 256.
uint32_t EntriesOf(const Desc& d) { return d.paletteEntries ? d.paletteEntries : Entries(d.format); }
// Nearest index for a position: with 16 entries, t 128 gives (1920 + 127) / 255 = 8. With 256
// entries the index equals t.
uint32_t IndexOf(uint32_t t, uint32_t entries) { return (t * (entries - 1) + 127) / 255; }
uint32_t PaletteColour(const Desc& d, uint32_t i) {
  const uint32_t last = Entries(d.format) - 1;
  // The inverse of IndexOf: entry 8 of 16 stands at (2040 + 7) / 15 = 136. Entries past the
  // format's own count are held at 255 and repeat the last colour.
  return Along(d.colours, std::min<uint32_t>(255, (i * 255 + last / 2) / last));
}

// Drops the low bits of each channel and keeps red lowest. F565 loses alpha; F5551 keeps one bit
// of it, set from 128 up. Opaque green 0xFF00FF00 becomes 0x07E0 in F565 and 0x83E0 in F5551.
uint32_t Reduce(uint32_t c, uint32_t format) {
  const uint32_t r = Channel(c, 0), g = Channel(c, 8), b = Channel(c, 16), a = Channel(c, 24);
  switch (format) {
    case F565: return (r >> 3) | (g >> 2) << 5 | (b >> 3) << 11;
    case F5551: return (r >> 3) | (g >> 3) << 5 | (b >> 3) << 10 | (a >= 128 ? 0x8000u : 0u);
    case F4444: return (r >> 4) | (g >> 4) << 4 | (b >> 4) << 8 | (a >> 4) << 12;
    default: return c;
  }
}

// Pixels of one level of one frame, in the stored format, linear.
std::vector<uint8_t> LevelBytes(const Desc& d, uint32_t level, uint32_t frame) {
  // A smaller level is drawn afresh at its own size, not scaled down from level 0.
  const uint32_t w = Side(d.width, level), h = Side(d.height, level), row = RowBytes(w, d.format);
  std::vector<uint8_t> out(size_t(row) * h, 0);
  for (uint32_t y = 0; y < h; ++y) {
    for (uint32_t x = 0; x < w; ++x) {
      const uint32_t t = PatternAt(d, x, y, w, h, frame);
      uint8_t* p = out.data() + size_t(y) * row;
      if (d.format == CLUT4) {
        // The left pixel of a pair goes into the low four bits: indices 3 and 10 make the byte
        // 0xA3. The OR relies on the buffer starting at zero.
        p[x / 2] |= uint8_t(IndexOf(t, 16) << ((x & 1) * 4));
      } else if (d.format == CLUT8) {
        p[x] = uint8_t(IndexOf(t, 256));
      } else {
        const uint32_t v = Reduce(Along(d.colours, t), d.format);
        // Copies the first two or four bytes of v; on a little-endian host the first two are the
        // low half, where the 16-bit formats sit.
        std::memcpy(p + x * (Bits(d.format) / 8), &v, Bits(d.format) / 8);
      }
    }
  }
  return out;
}

// The GE's swizzled order: each 16-byte x 8-row block stored as 128 contiguous bytes, blocks left
// to right, bands of 8 rows top to bottom.
std::vector<uint8_t> Swizzle(const std::vector<uint8_t>& linear, uint32_t row, uint32_t h) {
  // Needs rows of a multiple of 16 bytes and a height of a multiple of 8, which Build checks for
  // each level. With 64-byte rows, linear byte 64 (row 1) moves to 16, and byte 16 of row 0 starts
  // the second block at 128.
  std::vector<uint8_t> out(linear.size());
  uint8_t* o = out.data();
  for (uint32_t band = 0; band < h / 8; ++band)
    for (uint32_t col = 0; col < row / 16; ++col)
      for (uint32_t r = 0; r < 8; ++r, o += 16) std::memcpy(o, &linear[size_t(band * 8 + r) * row + col * 16], 16);
  return out;
}

// One image or palette block: header, data header, table, then each level of each frame.
uint32_t WriteDataBlock(lvlw::Blob* b, uint32_t type, uint32_t format, uint32_t order, uint32_t width, uint32_t height,
                        uint32_t bits, uint32_t levels, uint32_t frames,
                        const std::vector<std::vector<uint8_t>>& parts, uint32_t* dataAt, uint32_t* tableAt,
                        uint32_t* firstAt) {
  // Both headers are reserved now and filled in below, because the offsets and the block size
  // depend on what is appended after them.
  const uint32_t start = b->Reserve(kBlockHeader + kDataHeader);
  const uint32_t data = start + kBlockHeader;
  const uint32_t entries = levels * frames;
  // The table has 4 bytes per part, padded to a multiple of 64: 3 parts take 64 bytes, 17 take
  // 128.
  const uint32_t table = b->Reserve((entries * 4 + 63) / 64 * 64, 16);
  b->Put16(data + 2, 0);
  b->Put16(data + 4, uint16_t(format));
  b->Put16(data + 6, uint16_t(order));
  b->Put16(data + 8, uint16_t(width));
  b->Put16(data + 10, uint16_t(height));
  b->Put16(data + 12, uint16_t(bits));
  // This offset and those in the table count from the data header, not from the start of the file.
  b->Put32(data + 24, table - data);
  b->Put16(data + 42, uint16_t(levels));
  b->Put16(data + 46, uint16_t(frames));
  // Parts must arrive with the levels of a frame together: part i is frame * levels + level, so
  // with 2 levels, frame 1 begins at entry 2.
  for (uint32_t i = 0; i < entries; ++i) {
    const uint32_t at = b->Append(parts[i], 16);
    if (i == 0) *firstAt = at;
    b->Put32(table + 4 * i, at - data);
  }
  // Padding comes before the size is taken, so the block's size includes it and the next block
  // starts aligned.
  b->Align(16);
  b->Put16(start, uint16_t(type));
  b->Put32(start + 4, b->size() - start);
  b->Put32(start + 8, b->size() - start);  // no children
  b->Put32(start + 12, kBlockHeader);
  *dataAt = data;
  *tableAt = table;
  return start;
}

}  // namespace

// Level 0 only. For indexed formats the colour goes through the palette index, so the result shows
// the steps of 16 or 256 entries.
std::vector<uint32_t> PatternPixels(const Desc& d, uint32_t frame) {
  std::vector<uint32_t> out;
  out.reserve(size_t(d.width) * d.height);
  for (uint32_t y = 0; y < d.height; ++y)
    for (uint32_t x = 0; x < d.width; ++x) {
      const uint32_t t = PatternAt(d, x, y, d.width, d.height, frame);
      out.push_back(Indexed(d.format) ? PaletteColour(d, IndexOf(t, Entries(d.format))) : Along(d.colours, t));
    }
  return out;
}

// On failure out and layout stay untouched; error and layout may be null.
bool Build(const Desc& d, std::vector<uint8_t>* out, std::string* error, Layout* layout) {
  auto fail = [&](const std::string& m) {
    if (error) *error = m;
    return false;
  };
  if (d.width == 0 || d.height == 0 || d.width > kMaxSide || d.height > kMaxSide) return fail("width and height must be 1 to 4096");
  if (d.format > CLUT8) return fail("unknown format");
  if (d.palette > 3) return fail("palette must be 0 to 3");
  if (d.frames == 0 || d.frames > kMaxFrames) return fail("frames must be 1 to 256");
  if (d.levels == 0 || d.levels > kMaxLevels) return fail("levels must be 1 to 8");
  if (d.pattern > NOISE) return fail("unknown pattern");
  if (d.colours.empty()) return fail("colours must not be empty");
  if (d.paletteEntries > 4096) return fail("palette entries must be at most 4096");
  // Each level is checked, since halving can break the rule: a 64 x 32 CLUT8 picture passes for
  // levels 0 to 2, but level 3 has rows of 8 bytes and is refused.
  for (uint32_t l = 0; d.swizzled && l < d.levels; ++l)
    if (RowBytes(Side(d.width, l), d.format) % 16 || Side(d.height, l) % 8)
      return fail("a swizzled picture needs rows of a multiple of 16 bytes and a height of a multiple of 8");

  lvlw::Blob b;
  b.Reserve(16);
  b.Put32(0, 0x2E47494Du);  // "MIG."
  b.Put32(4, 0x312E3030u);  // "00.1"
  b.Put32(8, 0x00505350u);  // "PSP\0"
  Layout lay;
  // Layout's defaults of 16 for the root and 32 for the picture hold only because these two
  // reserves come first, in this order.
  b.Reserve(2 * kBlockHeader);  // the root and the picture

  std::vector<std::vector<uint8_t>> parts;
  for (uint32_t f = 0; f < d.frames; ++f)
    for (uint32_t l = 0; l < d.levels; ++l) {
      std::vector<uint8_t> px = LevelBytes(d, l, f);
      const uint32_t row = RowBytes(Side(d.width, l), d.format);
      parts.push_back(d.swizzled ? Swizzle(px, row, Side(d.height, l)) : px);
    }
  lay.image = WriteDataBlock(&b, 4, d.format, d.swizzled ? 1 : 0, d.width, d.height, Bits(d.format), d.levels,
                             d.frames, parts, &lay.imageData, &lay.imageTable, &lay.imagePixels);
  if (Indexed(d.format)) {
    std::vector<uint8_t> entries;
    const uint32_t bytes = d.palette == 3 ? 4 : 2;
    for (uint32_t i = 0; i < EntriesOf(d); ++i) {
      const uint32_t v = Reduce(PaletteColour(d, i), d.palette);
      entries.insert(entries.end(), reinterpret_cast<const uint8_t*>(&v), reinterpret_cast<const uint8_t*>(&v) + bytes);
    }
    // The palette is stored like an image one row high, its width being the number of entries.
    lay.palette = WriteDataBlock(&b, 5, d.palette, 0, EntriesOf(d), 1, bytes * 8, 1, 1, {entries},
                                 &lay.paletteData, &lay.paletteTable, &lay.paletteEntries);
  }
  // Taken before the info block is reserved, because that block belongs to the root and not to the
  // picture.
  const uint32_t pictureEnd = b.size();
  // The file-info block: who wrote the file.
  lay.info = b.Reserve(kInfoBlock);
  b.Put16(lay.info, 0xFF);
  b.Put32(lay.info + 4, kInfoBlock);
  b.Put32(lay.info + 8, kInfoBlock);
  b.Put32(lay.info + 12, kBlockHeader);
  // The pointer is taken after the last Reserve, since growing the blob could move its bytes.
  std::memcpy(b.bytes().data() + lay.info + kBlockHeader, "gimwriter", 9);

  // The enclosing blocks are filled in last, when their ends are known. Their first child follows
  // their 16-byte header directly: 16 + 16 is the picture, 32 + 16 the image.
  b.Put16(lay.root, 2);
  b.Put32(lay.root + 4, b.size() - lay.root);
  b.Put32(lay.root + 8, kBlockHeader);
  b.Put32(lay.root + 12, kBlockHeader);
  b.Put16(lay.picture, 3);
  b.Put32(lay.picture + 4, pictureEnd - lay.picture);
  b.Put32(lay.picture + 8, kBlockHeader);
  b.Put32(lay.picture + 12, kBlockHeader);
  *out = std::move(b.bytes());
  if (layout) *layout = lay;
  return true;
}

std::vector<uint8_t> GreyPicture() {
  Desc d;
  d.colours = {0xFF808080u};
  std::vector<uint8_t> out;
  Build(d, &out, nullptr);
  return out;
}

std::vector<uint8_t> VignettePicture() {
  Desc d;
  d.width = 128;
  d.height = 64;
  d.format = CLUT8;
  d.pattern = RADIAL;
  // The middle stop sits halfway out, so alpha climbs only to 16 by there and then steeply to 247
  // at the edge.
  d.colours = {0x00000000u, 0x10000000u, 0xF7000000u};
  std::vector<uint8_t> out;
  Build(d, &out, nullptr);
  return out;
}

// Keys that are absent keep Desc's defaults and unknown ones are refused. The result is written
// only on success.
bool ParseDesc(const lvlw::Json& obj, Desc* out, std::string* error) {
  auto fail = [&](const std::string& key, const std::string& m) {
    if (error) *error = "\"" + key + "\" " + m;
    return false;
  };
  if (!obj.IsObject()) return fail("picture", "must be an object");
  Desc d;
  auto number = [&](const lvlw::Json& v, uint32_t* n) {
    if (v.IsNumber() && v.number() >= 0 && v.number() <= 4294967295.0 && v.number() == std::floor(v.number())) {
      *n = uint32_t(v.number());
      return true;
    }
    // The whole text after 0x must be hex digits; one too long for strtoull comes back as its
    // largest value and fails the 32-bit bound.
    if (v.IsString() && v.str().rfind("0x", 0) == 0 && v.str().size() > 2) {
      char* end = nullptr;
      unsigned long long x = std::strtoull(v.str().c_str() + 2, &end, 16);
      if (*end == 0 && x <= 0xFFFFFFFFull) {
        *n = uint32_t(x);
        return true;
      }
    }
    return false;
  };
  for (const auto& [key, v] : obj.members()) {
    if (key == "width" || key == "height" || key == "palette" || key == "frames" || key == "levels") {
      uint32_t n;
      if (!number(v, &n)) return fail(key, "must be a whole number");
      (key == "width" ? d.width : key == "height" ? d.height : key == "palette" ? d.palette : key == "frames" ? d.frames : d.levels) = n;
    } else if (key == "format") {
      // The position in this list is the Format value, so the two orders must match; the pattern
      // names below follow Pattern in the same way.
      static const char* names[] = {"565", "5551", "4444", "8888", "clut4", "clut8"};
      const std::string s = v.IsNumber() ? std::to_string(int64_t(v.number())) : v.IsString() ? v.str() : "";
      uint32_t i = 0;
      while (i < 6 && s != names[i]) ++i;
      if (i == 6) return fail(key, "must be 565, 5551, 4444, 8888, clut4 or clut8");
      d.format = i;
    } else if (key == "pattern") {
      static const char* names[] = {"solid", "checker", "stripes", "gradient", "radial", "noise"};
      uint32_t i = 0;
      while (i < 6 && !(v.IsString() && v.str() == names[i])) ++i;
      if (i == 6) return fail(key, "must be solid, checker, stripes, gradient, radial or noise");
      d.pattern = i;
    } else if (key == "cells") {
      uint32_t c = 0, r = 0;
      if (!v.IsArray() || v.size() != 2 || !number(v[0], &c) || !number(v[1], &r) || c == 0 || r == 0 || c > 64 ||
          r > 64) {
        return fail(key, "must be two whole numbers from 1 to 64 (columns and rows)");
      }
      d.cellColumns = c, d.cellRows = r;
    } else if (key == "swizzled") {
      if (!v.IsBool()) return fail(key, "must be true or false");
      d.swizzled = v.boolean();
    } else if (key == "colours") {
      if (!v.IsArray() || v.size() == 0) return fail(key, "must be a list of colours");
      // Removes the default white, which would otherwise stay as the first stop.
      d.colours.clear();
      for (size_t i = 0; i < v.size(); ++i) {
        uint32_t c;
        if (!number(v[i], &c)) return fail(key, "must be a list of colours");
        d.colours.push_back(c);
      }
    } else {
      return fail(key, "is not a picture key");
    }
  }
  // A trial build applies the limits that span several keys, such as swizzled row sizes; its bytes
  // are dropped.
  std::vector<uint8_t> probe;
  std::string why;
  if (!Build(d, &probe, &why)) {
    if (error) *error = why;
    return false;
  }
  *out = d;
  return true;
}

}  // namespace gimw
