/*
 * Encodes 2-D drawing as GE command words, using one cursor for commands and another for vertices.
 * Each operation builds a word with the register in the top byte and its argument below, then
 * hands it to Write, or to Cached when the register has a cache slot. Both cursors advance even
 * when nothing is stored, which is what lets a counting pass measure a recording. GECMD_Init has
 * to come before each pass. Drawing code reserves vertices, fills them if it got memory, and draws
 * them in the same order. GECMD_CallList works apart from the writer and adds to the current gu
 * list.
 */
#include "ENGINE/gecmd.h"

#include <algorithm>
#include <cstring>

#include "platform/ge/ge.h"
#include "platform/gu/gu.h"

namespace {

// The bits below the top byte describe the layouts of GECMD_SpriteVertex and GECMD_ClearVertex, so
// these constants and the structs must change together.
constexpr uint32_t kSpriteType = 0x12800102u, kClearType = 0x1280011Cu;

void Write(GECMD_Writer* w, uint32_t word) {
  if (w->writing) std::memcpy(reinterpret_cast<void*>(w->commandCursor), &word, 4);
  w->commandCursor += 4;
}
// The cache is updated in the counting pass too, so both passes leave out the same commands and
// their sizes agree.
void Cached(GECMD_Writer* w, int reg, uint32_t word) {
  if (w->cache[reg] == word) return;
  w->cache[reg] = word;
  Write(w, word);
}
uint32_t Edram(uint32_t offset) { return uint32_t(reinterpret_cast<uintptr_t>(sceGeEdramGetAddr())) + offset; }
uint32_t Addr(const void* p) { return uint32_t(reinterpret_cast<uintptr_t>(p)); }
// For example 0x08C00000 gives 0x080000.
uint32_t HighBits(uint32_t address) { return (address >> 8) & 0x0F0000u; }  // bits 24-27 in 16-19
// The smallest l with 2^l >= n: 80 and 128 both give 7, while 0 and 1 give 0. The limit of 31
// keeps the shift defined.
uint32_t Log2Ceil(uint32_t n) {
  uint32_t l = 0;
  while ((1u << l) < n && l < 31) ++l;
  return l;
}
void VertexAddress(GECMD_Writer* w, const void* vertices) {
  // The base goes first because the GE joins it to the 24-bit address that follows. The address
  // itself is written on every call, since draws move the GE's own copy; its cache entry just
  // records that one has been set. Even null vertices give 0x01000000, which differs from the
  // empty mark.
  Cached(w, GECMD_CACHE_BASE, 0x10000000u | HighBits(Addr(vertices)));
  w->cache[GECMD_CACHE_VERTEX_ADDRESS] = 0x01000000u | (Addr(vertices) & 0xFFFFFFu);
  Write(w, w->cache[GECMD_CACHE_VERTEX_ADDRESS]);
}

// The initialisers are positional and must follow the field order of GECMD_Operations.
const GECMD_Operations kOperations = {
    GECMD_SetDrawBuffer, GECMD_SetTexture, GECMD_AllocVertices, GECMD_DrawSprites, GECMD_ClearImage, GECMD_SetBlend,
    GECMD_FlushTexture,  GECMD_SetTexFilter, GECMD_SetTexFunc,  GECMD_Reset2D,     GECMD_Return,     nullptr,
};

// Source columns of a width, each drawn over its proportional part of the destination, and
// inside each column the rows in chunks.
void Blit(GECMD_Writer* w, uint32_t dw, uint32_t dh, uint32_t sw, uint32_t sh, uint32_t columnWidth,
          uint32_t chunkHeight) {
  if (sw == 0 || sh == 0 || columnWidth == 0) return;
  // Both counts round up: 600 texels in columns of 64 make 10 columns, and 1100 rows in chunks of
  // 512 make 3 chunks.
  const uint32_t columns = (sw + columnWidth - 1) / columnWidth, chunks = (sh + chunkHeight - 1) / chunkHeight;
  auto* v = static_cast<GECMD_SpriteVertex*>(w->ops->AllocVertices(w, columns * chunks * 2, sizeof(GECMD_SpriteVertex), 2));
  if (v) {
    GECMD_SpriteVertex* out = v;
    uint32_t dx = 0;
    // With 600 texels drawn over 300 pixels, a 64-texel column advances 300 * 64 / 600 = 32
    // pixels. The last one starts at 9 * 32 = 288 and holds 24 texels, so it ends at 288 + 12 =
    // 300.
    for (uint32_t c = 0; c < columns; ++c, dx += dw * columnWidth / sw) {
      const uint32_t u0 = c * columnWidth, u1 = std::min(sw, u0 + columnWidth);
      uint32_t dy = 0;
      for (uint32_t k = 0; k < chunks; ++k, dy += dh * chunkHeight / sh) {
        const uint32_t v0 = k * chunkHeight, v1 = std::min(sh, v0 + chunkHeight);
        *out++ = {uint16_t(u0), uint16_t(v0), int16_t(dx), int16_t(dy), 0};
        *out++ = {uint16_t(u1), uint16_t(v1), int16_t(dx + dw * (u1 - u0) / sw), int16_t(dy + dh * (v1 - v0) / sh), 0};
      }
    }
  }
  // Runs with null vertices in the counting pass as well, so that the draw's commands are counted.
  w->ops->DrawSprites(w, v, columns * chunks * 2);
}

}  // namespace

void GECMD_Init(GECMD_Writer* w, void* buffer, uint32_t size, void* vertexArea, uint32_t vertexSize) {
  w->ops = &kOperations;
  w->writing = buffer != nullptr;
  w->commandStart = w->commandCursor = reinterpret_cast<uintptr_t>(buffer);
  w->commandEnd = w->commandCursor + (size & ~3u);
  w->vertexStart = w->vertexCursor = reinterpret_cast<uintptr_t>(vertexArea);
  w->vertexEnd = w->vertexCursor + vertexSize;
  // Fills each entry with 0xFFFFFFFF, which no command word built here equals, so the first use of
  // a register is written whatever state the GE is in.
  std::memset(w->cache, 0xFF, sizeof w->cache);
}

uint32_t GECMD_CommandBytes(const GECMD_Writer* w) { return uint32_t(w->commandCursor - w->commandStart); }
uint32_t GECMD_VertexBytes(const GECMD_Writer* w) { return uint32_t(w->vertexCursor - w->vertexStart); }

void GECMD_SetDrawBuffer(GECMD_Writer* w, const GECMD_Image* image) {
  const uint32_t a = Edram(image->vramOffset);
  Write(w, 0x9C000000u | (a & 0xFFFFFFu));
  Write(w, 0x9D000000u | (image->stride & 0x7FFu) | HighBits(a));
  Cached(w, GECMD_CACHE_FB_FORMAT, 0xD2000000u | (image->pixelFormat & 3u));
  Write(w, 0xD4000000u);
  // The corner is the last pixel inside, not the size: 128 x 80 is stored as 127 and 79.
  Write(w, 0xD5000000u | ((image->paddedHeight - 1) & 0x3FFu) << 10 | ((image->paddedWidth - 1) & 0x3FFu));
}

void GECMD_SetTexture(GECMD_Writer* w, const GECMD_Image* image) {
  const uint32_t a = Edram(image->vramOffset);
  Cached(w, GECMD_CACHE_TEX_MODE, 0xC2000000u);
  Cached(w, GECMD_CACHE_TEX_FORMAT, 0xC3000000u | (image->pixelFormat & 0xFu));
  Write(w, 0xA0000000u | (a & 0xFFFFFFu));
  Write(w, 0xA8000000u | (image->stride & 0x7FFu) | HighBits(a));
  // The size fields hold powers of two, so a padded height of 80 is declared as 128.
  Write(w, 0xB8000000u | Log2Ceil(image->paddedHeight) << 8 | Log2Ceil(image->paddedWidth));
  // Without the flush the GE could go on using cached texels of the picture bound before.
  Write(w, 0xCB000000u);
}

void* GECMD_AllocVertices(GECMD_Writer* w, uint32_t count, uint32_t size, uint32_t alignment) {
  // Rounds up the absolute address, whereas the counting pass starts from 0. The real vertex area
  // must therefore be aligned for the strictest request, or the padding of the two passes would
  // differ.
  if (alignment > 1) w->vertexCursor = (w->vertexCursor + alignment - 1) / alignment * alignment;
  void* block = reinterpret_cast<void*>(w->vertexCursor);
  w->vertexCursor += uintptr_t(count) * size;
  return w->writing ? block : nullptr;
}

// The vertices must directly follow those of the previous draw. A block reserved but not drawn
// would make later draws read the wrong data.
void GECMD_DrawSprites(GECMD_Writer* w, const void* vertices, uint32_t count) {
  // The GE moves its vertex address past what each draw used, and every draw uses its vertices in
  // allocation order: the address is set once.
  if (w->cache[GECMD_CACHE_VERTEX_ADDRESS] == 0xFFFFFFFFu) VertexAddress(w, vertices);
  Cached(w, GECMD_CACHE_VERTEX_TYPE, kSpriteType);
  Write(w, 0x04060000u | (count & 0xFFFFu));
}

void GECMD_ClearImage(GECMD_Writer* w, const GECMD_Image* image, uint32_t colour) {
  const uint32_t strip = image->pixelFormat == 3 ? 16 : 64;
  const uint32_t strips = (image->width + strip - 1) / strip;
  auto* v = static_cast<GECMD_ClearVertex*>(w->ops->AllocVertices(w, strips * 2, sizeof(GECMD_ClearVertex), 4));
  // A null v skips the filling but not the commands below, which keeps the counted size right.
  for (uint32_t i = 0; v && i < strips; ++i) {
    const uint32_t x0 = i * strip, x1 = std::min(image->width, x0 + strip);
    v[2 * i] = {colour, int16_t(x0), 0, 0, 0};
    v[2 * i + 1] = {colour, int16_t(x1), int16_t(image->height), 0, 0};
  }
  Write(w, 0xD3000101u);
  Cached(w, GECMD_CACHE_VERTEX_TYPE, kClearType);
  // A clear sets its own address because its alignment of 4 may have skipped bytes after the last
  // sprite. Afterwards the GE stands just past the clear's vertices, where the next sprites are
  // allocated.
  VertexAddress(w, v);
  Write(w, 0x04060000u | ((strips * 2) & 0xFFFFu));
  // Leaves clear mode; otherwise the sprites that follow would be drawn as clears too.
  Write(w, 0xD3000000u);
}

void GECMD_SetBlend(GECMD_Writer* w, uint32_t operation, uint32_t source, uint32_t destination, uint32_t fixedA,
                    uint32_t fixedB) {
  Cached(w, GECMD_CACHE_BLEND, 0xDF000000u | (operation & 0xFu) << 8 | (destination & 0xFu) << 4 | (source & 0xFu));
  Cached(w, GECMD_CACHE_FIX_A, 0xE0000000u | (fixedA & 0xFFFFFFu));
  Cached(w, GECMD_CACHE_FIX_B, 0xE1000000u | (fixedB & 0xFFFFFFu));
}

// Not cached, because this is an action and not a state: a repeated flush still has work to do.
void GECMD_FlushTexture(GECMD_Writer* w) { Write(w, 0xCB000000u); }

void GECMD_SetTexFilter(GECMD_Writer* w, uint32_t min, uint32_t mag) {
  Cached(w, GECMD_CACHE_TEX_FILTER, 0xC6000000u | (min & 7u) | (mag & 7u) << 8);
}

void GECMD_SetTexFunc(GECMD_Writer* w, uint32_t colourAndAlpha, uint32_t doubling) {
  Cached(w, GECMD_CACHE_TEX_FUNC, 0xC9000000u | (colourAndAlpha & 1u) << 8 | (doubling & 1u) << 16);
}

void GECMD_Reset2D(GECMD_Writer* w) {
  Cached(w, GECMD_CACHE_TEX_FILTER, 0xC6000101u);
  static const uint32_t kState[] = {
      0x1E000001u,  // texturing on
      0x21000001u,  // blending on
      0x20000000u,  // dithering off
      0x22000000u,  // alpha test off
      0x23000000u,  // depth test off
      0x1F000000u,  // fog off
      0x17000000u,  // lighting off
      0x18000000u, 0x19000000u, 0x1A000000u, 0x1B000000u,  // lights 0-3 off
      0xE7000001u,  // depth writes off
      0xC7000101u,  // clamp u and v
  };
  // These registers have no cache slot and are written directly. The filter and the texture
  // function go through Cached so that later setters compare against the true state.
  for (uint32_t word : kState) Write(w, word);
  Cached(w, GECMD_CACHE_TEX_FUNC, 0xC9000000u);
  for (uint32_t word : {0x55FFFFFFu, 0x580000FFu, 0x56FFFFFFu, 0x57FFFFFFu}) Write(w, word);
}

void GECMD_Return(GECMD_Writer* w) { Write(w, 0x0B000000u); }

void GECMD_DrawRect(GECMD_Writer* w, int32_t leftX, int32_t topY, uint32_t leftU, uint32_t topV, int32_t rightX,
                    int32_t bottomY, uint32_t rightU, uint32_t bottomV) {
  auto* v = static_cast<GECMD_SpriteVertex*>(w->ops->AllocVertices(w, 2, sizeof(GECMD_SpriteVertex), 2));
  if (v) {
    v[0] = {uint16_t(leftU), uint16_t(topV), int16_t(leftX), int16_t(topY), 0};
    v[1] = {uint16_t(rightU), uint16_t(bottomV), int16_t(rightX), int16_t(bottomY), 0};
  }
  w->ops->DrawSprites(w, v, 2);
}

void GECMD_BlitStrips(GECMD_Writer* w, uint32_t destWidth, uint32_t destHeight, uint32_t srcWidth, uint32_t srcHeight,
                      uint32_t srcBytesPerPixel) {
  if (srcBytesPerPixel == 0) return;
  // 4 bytes per pixel give columns of 64 texels, 2 bytes give 128.
  Blit(w, destWidth, destHeight, srcWidth, srcHeight, 256 / srcBytesPerPixel, 512);
}

void GECMD_BlitColumns(GECMD_Writer* w, uint32_t destWidth, uint32_t destHeight, uint32_t srcWidth,
                       uint32_t srcHeight, uint32_t srcBytesPerPixel) {
  if (srcBytesPerPixel == 0) return;
  // A chunk as high as the source makes a single piece per column; 4 bytes per pixel give 40
  // texels.
  Blit(w, destWidth, destHeight, srcWidth, srcHeight, 160 / srcBytesPerPixel, srcHeight ? srcHeight : 1);
}

void GECMD_CallList(const void* list) {
  uint32_t* words = sceGuReserveCommands(2);
  if (!words) return;
  // The base must precede the call, which carries just the low 24 bits. The list is called in
  // place, not copied, so it must stay intact until the GE has run it.
  words[0] = 0x10000000u | HighBits(Addr(list));
  words[1] = 0x0A000000u | (Addr(list) & 0xFFFFFFu);
}
