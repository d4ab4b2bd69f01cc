// Writer of GIM pictures (docs/formats/gim.md): one picture of one image, with a palette for the
// indexed formats, any number of frames, pixels drawn from a pattern and stored linear or
// swizzled. The level description (mkdisc), gimtool, the tests and the built-in grey picture are
// made with it.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace lvlw {
class Json;
}

namespace gimw {

enum Format : uint32_t { F565 = 0, F5551 = 1, F4444 = 2, F8888 = 3, CLUT4 = 4, CLUT8 = 5 };
enum Pattern : uint32_t { SOLID, CHECKER, STRIPES, GRADIENT, RADIAL, NOISE };

struct Desc {
  uint32_t width = 16, height = 16;
  uint32_t format = F8888;
  uint32_t palette = 3;          // palette format of the indexed formats: 0 565, 1 5551, 2 4444, 3 8888
  bool swizzled = false;         // pixels stored in the GE's 16-byte x 8-row blocks
  uint32_t frames = 1;
  uint32_t levels = 1;
  uint32_t pattern = SOLID;
  std::vector<uint32_t> colours = {0xFFFFFFFFu};  // 0xAABBGGRR stops the pattern runs through
  uint32_t cellColumns = 1, cellRows = 1;  // the radial pattern: one disc in each cell of this grid
  uint32_t paletteEntries = 0;   // 0: 16 for CLUT4, 256 for CLUT8; more only to test the reader's limit
};

// Where the writer put things, so that tests can damage exactly those.
struct Layout {
  uint32_t root = 16, picture = 32;
  uint32_t image = 0, imageData = 0, imageTable = 0, imagePixels = 0;  // block, data header, table, frame 0
  uint32_t palette = 0, paletteData = 0, paletteTable = 0, paletteEntries = 0;  // 0: no palette
  uint32_t info = 0;  // the file-info block
};

// Bytes of the GIM, or false with a message (a size of 0 or above 4096, an unknown format...).
bool Build(const Desc& desc, std::vector<uint8_t>* out, std::string* error, Layout* layout = nullptr);
// The colours of the pixels of one frame in 0xAABBGGRR, row by row, as the pattern makes them
// (before they are reduced to the format).
std::vector<uint32_t> PatternPixels(const Desc& desc, uint32_t frame);

// A description from its JSON form: keys width, height, format (565, 5551, 4444, 8888, clut4,
// clut8), palette, swizzled, frames, pattern (solid, checker, stripes, gradient, radial, noise),
// colours (numbers or "0x..." texts). False with a message naming the key.
bool ParseDesc(const lvlw::Json& obj, Desc* out, std::string* error);

// The 16 x 16 opaque mid-grey picture of 32-bit pixels the texture registry starts with.
std::vector<uint8_t> GreyPicture();
// The screen effects' overlay: 128 x 64 indices into 256 colours, black, clear at the centre and
// darkening towards the edges.
std::vector<uint8_t> VignettePicture();

}  // namespace gimw
