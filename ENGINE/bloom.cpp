// The bloom's recorded passes.
#include "ENGINE/bloom.h"

#include <algorithm>
#include <vector>

#include "ENGINE/UTIL/PSPVRAM.h"

namespace {

constexpr uint32_t kAdd = 0, kSubtract = 1;
constexpr uint32_t kSrcAlpha = 2, kFix = 10;
constexpr uint32_t kNearest = 0, kLinear = 1;
constexpr uint32_t kWhite = 0xFFFFFF;

bool PowerOfTwo(uint32_t v) { return v && !(v & (v - 1)); }
// Works for any non-zero multiple, not just powers of two: 241 to 64 gives 304 / 64 = 4, so 256.
uint32_t RoundUp(uint32_t v, uint32_t to) { return (v + to - 1) / to * to; }

// The texture function's colour-and-alpha flag and doubling as last written (-1: not yet).
struct TexFunc {
  // No real flag equals -1, so the first Set always writes; later calls write only on a change,
  // which keeps the recorded list short.
  int32_t colourAndAlpha = -1;
  bool doubled = false;
  void Set(GECMD_Writer* w, uint32_t tcc, bool doubling) {
    if (int32_t(tcc) == colourAndAlpha && doubling == doubled) return;
    colourAndAlpha = int32_t(tcc);
    doubled = doubling;
    w->ops->SetTexFunc(w, tcc, doubling ? 1 : 0);
  }
};

// A copy or tap weight: above 255 it is halved (at most 255) and the texture colour doubled.
void SetWeight(GECMD_Writer* w, TexFunc& tf, int32_t weight) {
  // The blend factor holds one byte, so larger weights are reached through the doubled texture
  // colour: 300 is applied as 150 doubled, 510 as 255 doubled. Negative weights count as 0.
  const bool doubling = weight > 255;
  const uint32_t applied = uint32_t(doubling ? std::min(weight / 2, 255) : std::max(weight, 0));
  // Flag and doubling are written together, so the current flag is passed again; before any write
  // it is taken as 0.
  tf.Set(w, uint32_t(std::max(tf.colourAndAlpha, 0)), doubling);
  // The white destination factor keeps what is already in the picture, and the weighted copy is
  // added on top.
  w->ops->SetBlend(w, kAdd, kFix, kFix, GECMD_Grey(applied), kWhite);
}

}  // namespace

// Row k drives the step from level k to k + 1 and the blend back into level k. Row 0 has no shifts
// and so does not blur, row 1 adds two diagonal copies, and rows 2 and 3 use two taps on each
// side.
const GECMD_BloomParams GECMD_BloomTable[GECMD_BLOOM_LEVELS] = {
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 255, 0, 0, 0, 150, 255},
    {0, 1, -1, -1, 1, 0, 0, 0, 0, 128, 0, 128, 128, 255, 10},
    {1, 0, 0, 0, 0, 2, 2, 1, 1, 70, 0, 64, 64, 255, 30},
    {1, 0, 0, 0, 0, 2, 2, 1, 1, 96, 0, 128, 128, 128, 128},
};

// Only the low byte counts: 70 gives 0xFF464646, while 256 would wrap to black.
uint32_t GECMD_Grey(uint32_t weight) {
  const uint32_t g = weight & 0xFFu;
  return 0xFF000000u | g | g << 8 | g << 16;
}

uint32_t GECMD_BytesPerPixel(uint32_t format) { return format == 3 ? 4 : 2; }

// The chain must have room for count + 1 images. For a 480x272 source level 1 is 240x136, padded
// to 241x137 with stride 256; at 2 bytes a pixel it takes 70144 bytes, so level 2 starts 73728
// bytes after it.
void GECMD_BuildPyramid(GECMD_Image* chain, uint32_t count, uint32_t pixelFormat, uint32_t baseOffset,
                        const VRAM_Target* source, uint32_t sourceFlag) {
  chain[0] = {source->colourOffset, source->width, source->height, source->stride, source->pixelFormat, sourceFlag,
              source->width, source->height};
  uint32_t next = RoundUp(baseOffset, 8192);
  for (uint32_t k = 1; k <= count; ++k) {
    GECMD_Image& l = chain[k];
    l.width = chain[k - 1].width / 2;
    l.height = chain[k - 1].height / 2;
    // A side that is not a power of two gets one spare pixel. GECMD_FillEdges copies the last
    // column or row there, so linear filtering at the border blends the edge with itself and not
    // with stale memory.
    l.paddedWidth = PowerOfTwo(l.width) ? l.width : l.width + 1;
    l.paddedHeight = PowerOfTwo(l.height) ? l.height : l.height + 1;
    l.stride = RoundUp(l.paddedWidth, 64);
    l.pixelFormat = pixelFormat;
    l.sourceFlag = 0;
    l.vramOffset = next;
    next = RoundUp(next + l.stride * l.paddedHeight * GECMD_BytesPerPixel(pixelFormat), 8192);
  }
}

// The image must already be both draw buffer and texture. The column goes first and is flushed,
// because the row copy spans the padded width and takes the corner pixel from that new column.
void GECMD_FillEdges(GECMD_Writer* w, const GECMD_Image* image) {
  if (image->paddedWidth == image->width && image->paddedHeight == image->height) return;
  w->ops->SetTexFilter(w, kNearest, kNearest);
  // Source factor white and destination factor 0 make this a plain overwrite.
  w->ops->SetBlend(w, kAdd, kFix, kFix, kWhite, 0);
  const int32_t width = int32_t(image->width), height = int32_t(image->height);
  if (image->paddedWidth > image->width) {
    GECMD_DrawRect(w, width, 0, uint32_t(width - 1), 0, int32_t(image->paddedWidth), height, uint32_t(width),
                   uint32_t(height));
    w->ops->FlushTexture(w);
  }
  if (image->paddedHeight > image->height) {
    GECMD_DrawRect(w, 0, height, 0, uint32_t(height - 1), int32_t(image->paddedWidth), int32_t(image->paddedHeight),
                   image->paddedWidth, uint32_t(height));
    w->ops->FlushTexture(w);
  }
}

// Adds the image to itself, moved by (dx, dy), under the blend the caller has set. The image is
// both source and target, so the order of the tiles matters.
void GECMD_DrawShifted(GECMD_Writer* w, const GECMD_Image* image, uint32_t tileW, uint32_t tileH, int32_t dx,
                       int32_t dy) {
  const int32_t width = int32_t(image->width), height = int32_t(image->height);
  if (!tileW || !tileH || width <= 0 || height <= 0) return;
  struct Piece {
    int32_t x0, y0, x1, y1;
  };
  // Each piece reads its pixels before any later piece writes over them.
  const int32_t columns = (width + int32_t(tileW) - 1) / int32_t(tileW);
  const int32_t rows = dy > 0 ? (height + int32_t(tileH) - 1) / int32_t(tileH) : 1;
  std::vector<GECMD_SpriteVertex> pieces;
  for (int32_t c = 0; c < columns; ++c) {
    // Tiles run against the shift. With width 240, tiles of 64 and dx 1 they start at 192, 128, 64
    // and 0, so the tile at 128 spills into column 192 only after that column was read.
    const int32_t col = dx > 0 ? columns - 1 - c : c;
    for (int32_t r = 0; r < rows; ++r) {
      const int32_t row = dy > 0 ? rows - 1 - r : r;
      Piece p = {col * int32_t(tileW), dy > 0 ? row * int32_t(tileH) : 0, std::min(width, (col + 1) * int32_t(tileW)),
                 dy > 0 ? std::min(height, (row + 1) * int32_t(tileH)) : height};
      // Clip the destination to the image and the source with it.
      int32_t tx0 = p.x0 + dx, tx1 = p.x1 + dx, ty0 = p.y0 + dy, ty1 = p.y1 + dy;
      // With dx -1 the first tile would land on -1..63; source and destination both lose their
      // left pixel, so 1..64 is drawn to 0..63.
      if (tx0 < 0) p.x0 -= tx0, tx0 = 0;
      if (tx1 > width) p.x1 -= tx1 - width, tx1 = width;
      if (ty0 < 0) p.y0 -= ty0, ty0 = 0;
      if (ty1 > height) p.y1 -= ty1 - height, ty1 = height;
      if (tx1 <= tx0 || ty1 <= ty0) continue;
      pieces.push_back({uint16_t(p.x0), uint16_t(p.y0), int16_t(tx0), int16_t(ty0), 0});
      pieces.push_back({uint16_t(p.x1), uint16_t(p.y1), int16_t(tx1), int16_t(ty1), 0});
    }
  }
  if (pieces.empty()) return;
  auto* v = static_cast<GECMD_SpriteVertex*>(
      w->ops->AllocVertices(w, uint32_t(pieces.size()), sizeof(GECMD_SpriteVertex), 2));
  // Without vertex memory only the copy is skipped; the draw is still recorded.
  if (v) std::copy(pieces.begin(), pieces.end(), v);
  w->ops->DrawSprites(w, v, uint32_t(pieces.size()));
}

// Each level is finished, blur included, before the next one is scaled down from it, so the blur
// widens from level to level.
void GECMD_DrawPasses(GECMD_Writer* w, const GECMD_Image* chain, const GECMD_BloomParams* params, uint32_t count) {
  TexFunc tf;
  for (uint32_t k = 0; k < count; ++k) {
    const GECMD_Image& s = chain[k];
    const GECMD_Image& d = chain[k + 1];
    const GECMD_BloomParams& p = params[k];
    // The result is source * A - destination * B. Over a destination cleared to white, B acts as a
    // threshold: with A 255 and B 64 a channel of 200 leaves 136, and anything below 64 becomes 0.
    // With B 0 the old contents drop out, so no clear is needed.
    w->ops->SetBlend(w, kSubtract, s.sourceFlag ? kSrcAlpha : kFix, kFix, GECMD_Grey(uint32_t(p.weightA)),
                     GECMD_Grey(uint32_t(p.weightB)));
    w->ops->SetDrawBuffer(w, &d);
    if (p.weightB) w->ops->ClearImage(w, &d, 0xFFFFFFFFu);
    w->ops->SetTexture(w, &s);
    w->ops->SetTexFilter(w, kLinear, kLinear);
    tf.Set(w, s.sourceFlag, tf.doubled);
    GECMD_BlitStrips(w, d.width, d.height, s.width, s.height, GECMD_BytesPerPixel(s.pixelFormat));
    w->ops->FlushTexture(w);
    w->ops->SetDrawBuffer(w, &d);
    // From here the level is its own texture, for the edge fill and for the blur.
    w->ops->SetTexture(w, &d);
    GECMD_FillEdges(w, &d);
    w->ops->SetBlend(w, kAdd, kSrcAlpha, kFix, 0, kWhite);
    w->ops->SetTexFilter(w, kNearest, kNearest);
    if (p.mode == 1) {
      SetWeight(w, tf, p.weight0);
      for (int32_t j = 1; j <= p.tapsH; ++j) {
        GECMD_DrawShifted(w, &d, 64, 64, j * p.stepH, 0);
        GECMD_DrawShifted(w, &d, 64, 64, -j * p.stepH, 0);
      }
      // The flush lets the vertical taps read the result of the horizontal ones, so the two rows
      // combine into a two-dimensional blur.
      w->ops->FlushTexture(w);
      SetWeight(w, tf, p.weight1);
      for (int32_t j = 1; j <= p.tapsV; ++j) {
        GECMD_DrawShifted(w, &d, 64, 64, 0, j * p.stepV);
        GECMD_DrawShifted(w, &d, 64, 64, 0, -j * p.stepV);
      }
      w->ops->FlushTexture(w);
    } else {
      const int32_t shifts[2][2] = {{p.shift0x, p.shift0y}, {p.shift1x, p.shift1y}};
      const int32_t weights[2] = {p.weight0, p.weight1};
      for (int c = 0; c < 2; ++c) {
        // A zero shift marks an unused copy; drawing it would only brighten the level.
        if (!shifts[c][0] && !shifts[c][1]) continue;
        SetWeight(w, tf, weights[c]);
        GECMD_DrawShifted(w, &d, 64, 8, shifts[c][0], shifts[c][1]);
        w->ops->FlushTexture(w);
      }
    }
    // The next scale-down keeps the doubling it finds, and GECMD_Composite never sets it, so it
    // has to be off when a level ends.
    if (tf.doubled) tf.Set(w, uint32_t(std::max(tf.colourAndAlpha, 0)), false);
  }
}

// Works from the smallest level upwards, q being the last level written. With GECMD_BloomTable
// level 3 becomes half itself and half level 4, level 2 keeps 30/255 of itself, level 1 keeps
// 10/255, and the frame stays whole with 150/255 of level 1 added.
void GECMD_Composite(GECMD_Writer* w, const GECMD_Image* chain, const GECMD_BloomParams* params, uint32_t count) {
  w->ops->SetTexFilter(w, kLinear, kLinear);
  const GECMD_Image* q = &chain[count];
  for (uint32_t k = count; k-- > 0;) {
    const GECMD_BloomParams& p = params[k];
    // A skipped level leaves q alone, so the next larger one takes the smaller picture directly.
    // Level 0 is never skipped, or the bloom would not reach the frame.
    if (p.upOwn == 0 && k != 0) continue;
    const GECMD_Image& l = chain[k];
    w->ops->SetDrawBuffer(w, &l);
    w->ops->SetTexture(w, q);
    w->ops->SetBlend(w, kAdd, kFix, kFix, GECMD_Grey(uint32_t(p.upSmaller)), GECMD_Grey(uint32_t(p.upOwn)));
    GECMD_BlitColumns(w, l.width, l.height, q->width, q->height, GECMD_BytesPerPixel(q->pixelFormat));
    q = &l;
  }
}

void GECMD_RecordBloom(GECMD_Writer* w, const GECMD_Image* chain, const GECMD_BloomParams* params, uint32_t count) {
  w->ops->Reset2D(w);
  GECMD_DrawPasses(w, chain, params, count);
  GECMD_Composite(w, chain, params, count);
  w->ops->Return(w);
}

// A dry run of the same recording without buffers. The sizes fit GECMD_WriteBloom only when it
// gets the same chain, parameters and count.
void GECMD_MeasureBloom(const GECMD_Image* chain, const GECMD_BloomParams* params, uint32_t count,
                        uint32_t* commandBytes, uint32_t* vertexBytes) {
  GECMD_Writer w;
  GECMD_Init(&w, nullptr, 0x100000, nullptr, 0x100000);
  GECMD_RecordBloom(&w, chain, params, count);
  *commandBytes = GECMD_CommandBytes(&w);
  *vertexBytes = GECMD_VertexBytes(&w);
}

void GECMD_WriteBloom(void* buffer, uint32_t commandBytes, void* vertexArea, uint32_t vertexBytes,
                      const GECMD_Image* chain, const GECMD_BloomParams* params, uint32_t count) {
  GECMD_Writer w;
  GECMD_Init(&w, buffer, commandBytes, vertexArea, vertexBytes);
  GECMD_RecordBloom(&w, chain, params, count);
}
