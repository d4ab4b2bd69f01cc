// A PNG reader for tests, independent of the writer's library: chunks, CRCs, zlib's inflate and
// the five row filters, for 8-bit RGB and RGBA pictures without interlacing.
#pragma once
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace pngread {

// Turns the bytes of a PNG file into plain rows of pixels, so that tests can compare them with
// what was drawn. ReadFile loads the whole file and hands it to Read, which walks the chunks,
// joins the IDAT pieces into one stream, inflates it and undoes the row filters from the top row
// down. Both return false with the reason in the error string, and the picture may then be partly
// filled in.
struct Picture {
  uint32_t width = 0, height = 0;
  int depth = 0, colourType = 0, interlace = 0;
  std::vector<uint8_t> pixels;  // rows of RGB (or RGBA) bytes, top row first
};

inline uint32_t Be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

// Decodes a whole file; false with the reason.
inline bool Read(const std::vector<uint8_t>& file, Picture* out, std::string* error) {
  static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (file.size() < 8 || !std::equal(kSignature, kSignature + 8, file.begin())) return *error = "no PNG signature", false;
  std::vector<uint8_t> packed;
  bool header = false, end = false;
  for (size_t at = 8; !end;) {
    // Length, type and CRC take twelve bytes around a chunk's data, so even an empty chunk needs
    // that many. Testing this first also keeps the subtraction in the next test from wrapping.
    if (at + 12 > file.size()) return *error = "a chunk runs past the file", false;
    const uint32_t n = Be32(&file[at]);
    if (n > file.size() - at - 12) return *error = "a chunk runs past the file", false;
    const std::string type(file.begin() + long(at) + 4, file.begin() + long(at) + 8);
    const uint8_t* data = &file[at + 8];
    // The CRC covers the four type bytes and the data, but not the length.
    if (crc32(crc32(0, &file[at + 4], 4), data, n) != Be32(data + n)) return *error = "bad CRC of " + type, false;
    if (type == "IHDR") {
      if (n != 13) return *error = "bad IHDR", false;
      out->width = Be32(data);
      out->height = Be32(data + 4);
      out->depth = data[8];
      out->colourType = data[9];
      out->interlace = data[12];
      header = true;
    } else if (type == "IDAT") {
      // One zlib stream may be split over several IDAT chunks at arbitrary bytes, so the pieces
      // are joined before inflating.
      packed.insert(packed.end(), data, data + n);
    } else if (type == "IEND") {
      end = true;
    }
    at += 12 + n;
  }
  if (!header || out->depth != 8 || (out->colourType != 2 && out->colourType != 6) || out->interlace != 0)
    return *error = "not an 8-bit RGB or RGBA picture without interlacing", false;
  const size_t bpp = out->colourType == 2 ? 3 : 4, row = out->width * bpp;
  // A filter byte precedes each row: 480 RGB pixels take 1441 bytes.
  std::vector<uint8_t> raw(out->height * (row + 1));
  uLongf rawSize = uLongf(raw.size());
  // A stream that gives fewer bytes than the header promises is refused too, since the loop below
  // reads every row in full.
  if (uncompress(raw.data(), &rawSize, packed.data(), uLong(packed.size())) != Z_OK || rawSize != raw.size())
    return *error = "the image data does not inflate to the picture's size", false;
  out->pixels.assign(out->height * row, 0);
  for (uint32_t y = 0; y < out->height; y++) {
    const uint8_t filter = raw[y * (row + 1)];
    const uint8_t* in = &raw[y * (row + 1) + 1];
    uint8_t* o = &out->pixels[y * row];
    const uint8_t* up = y ? o - row : nullptr;
    for (size_t x = 0; x < row; x++) {
      // The neighbours to the left, above and above left are already unfiltered bytes; outside the
      // picture they count as zero.
      const int a = x >= bpp ? o[x - bpp] : 0, b = up ? up[x] : 0, c = up && x >= bpp ? up[x - bpp] : 0;
      int p = 0;
      switch (filter) {
        case 0: p = 0; break;
        case 1: p = a; break;
        case 2: p = b; break;
        case 3: p = (a + b) / 2; break;
        case 4: {
          // The Paeth predictor takes the neighbour nearest to a + b - c, ties going to a, then b.
          // For a = 10, b = 20, c = 12 the estimate is 18, the distances are 8, 2 and 6, and b is
          // taken.
          const int e = a + b - c, pa = std::abs(e - a), pb = std::abs(e - b), pc = std::abs(e - c);
          p = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
          break;
        }
        default: return *error = "unknown row filter " + std::to_string(filter), false;
      }
      // The sum wraps modulo 256, as the filters are defined on bytes.
      o[x] = uint8_t(in[x] + p);
    }
  }
  return true;
}

inline bool ReadFile(const std::string& path, Picture* out, std::string* error, size_t* size = nullptr) {
  std::vector<uint8_t> file;
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    uint8_t buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) file.insert(file.end(), buf, buf + n);
    std::fclose(f);
  } else {
    return *error = "cannot open " + path, false;
  }
  // This is the compressed size, set even when decoding fails afterwards.
  if (size) *size = file.size();
  return Read(file, out, error);
}

}  // namespace pngread
