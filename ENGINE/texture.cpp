/*
 * Keeps arrays indexed by slot: the address a picture was registered under, its parsed GIM
 * description and its GE command block. TEX_Register parses and edits the data in place, then
 * TEX_BuildCommands fills the block that TEX_Bind later calls; the 2-D helpers draw with whatever
 * is bound. TEX_Reset has to run first, since it creates the fallback picture. Pixels are not
 * owned here: they stay in the caller's buffer or its VRAM copy, which must outlive the slot's
 * use.
 */
#include "ENGINE/texture.h"

#include <cstring>

#include "ENGINE/UTIL/PSPVRAM.h"
#include "SHARED/WAD/wad.h"
#include "SHARED/mempool.h"
#include "platform/dcache/dcache.h"
#include "platform/gu/gu.h"

// Written at build time by gimtool grey (the GIM writer): 1280 bytes.
extern const uint8_t TEX_GreyPicture[];
extern const uint32_t TEX_GreyPictureSize;

uint8_t TEX_DoubleColour = 0;

namespace {

enum { kMemCategoryTextures = 1, kScratchpadSize = 16 * 1024 };

// The key TEX_Register searches by: the caller's address, even when the pixels were copied to
// VRAM.
void* s_data[TEX_MAX_SLOTS];
uint32_t s_nameHash[TEX_MAX_SLOTS];
GIM_Picture s_picture[TEX_MAX_SLOTS];
// Called by the GE: static data of the module, which lies below 0x10000000.
alignas(16) uint32_t s_commands[TEX_MAX_SLOTS][TEX_COMMAND_WORDS + 1];
uint32_t s_count;
uint32_t s_boundKey = TEX_NOTHING_BOUND;
int32_t s_defaultSlot;
uint8_t s_ambientAlpha;
// Stands for the 16 KB scratchpad a band of rows is gathered in.
alignas(16) uint8_t s_scratch[kScratchpadSize];

uint32_t Addr(const void* p) { return uint32_t(reinterpret_cast<uintptr_t>(p)); }
bool Valid(int32_t slot) { return slot >= 0 && uint32_t(slot) < s_count; }

// Smallest l with 2^l at least n: 33 gives 6, 32 gives 5, and 0 and 1 give 0.
uint32_t Log2Ceil(uint32_t n) {
  uint32_t l = 0;
  while ((1u << l) < n && l < 31) ++l;
  return l;
}

// Swizzles every frame of level 0, where the picture allows it, and marks the image swizzled.
void SwizzleImage(GIM_Picture* p) {
  GIM_ImageHeader* h = p->image;
  const uint32_t rowBytes = uint32_t(h->width) * GIM_FormatBits(h->format) / 8;
  // At 32 bits a 20-pixel row is 80 bytes, five whole columns, and passes; a 15-pixel row is 60
  // bytes and stays linear.
  if (rowBytes % 16 || h->height % 8) return;
  for (int32_t f = 0; f < h->frameCount; ++f) {
    TEX_Swizzle(reinterpret_cast<void*>(uintptr_t(GIM_GetImageAddress(p, 0, f))), rowBytes, h->height);
  }
  // The header lives in the picture data, so a later reload sees order 1 and does not swizzle the
  // same pixels twice.
  h->order = 1;
}

// Builds a slot's command block from its picture; false when the picture has nothing to draw.
bool BuildFrom(int32_t slot) {
  const GIM_Picture& p = s_picture[slot];
  if (!p.image) return false;
  const uint32_t pixels = GIM_GetImageAddress(&p, 0, 0);
  const uint32_t format = p.image->format;
  const bool indexed = format == 4 || format == 5;
  const uint32_t palette = indexed ? GIM_GetPaletteAddress(&p, 0, 0) : 0;
  // Tested before the first word is written, so a refused slot's block is still untouched.
  if (!pixels || (indexed && !palette)) return false;
  // Addresses are split over two words: the low 24 bits, then bits 24 to 28 moved down to bits 16
  // to 20. Pixels at 0x08C01040, 512 wide, give 0xA0C01040 and 0xA8080200. Indexed pictures fill
  // all 11 words; others use 7, and zeros follow the return word.
  uint32_t* w = s_commands[slot];
  if (indexed) {
    *w++ = 0xC500FF00u | p.palette->format;
    *w++ = 0xB0000000u | (palette & 0xFFFFFFu);
    *w++ = 0xB1000000u | ((palette >> 8) & 0x1F0000u);
    *w++ = 0xC4000020u;
  }
  *w++ = 0xA0000000u | (pixels & 0xFFFFFFu);
  *w++ = 0xA8000000u | p.image->width | ((pixels >> 8) & 0x1F0000u);
  *w++ = 0xB8000000u | Log2Ceil(p.image->height) << 8 | Log2Ceil(p.image->width);
  *w++ = 0xC2000000u | (p.image->order & 1);
  *w++ = 0xC3000000u | format;
  *w++ = 0xCB000000u;
  *w++ = 0x0B000000u;
  while (w < s_commands[slot] + TEX_COMMAND_WORDS) *w++ = 0;
  return true;
}

}  // namespace

void TEX_Reset(void) {
  s_count = 0;
  std::memset(s_data, 0, sizeof s_data);
  std::memset(s_nameHash, 0, sizeof s_nameHash);
  std::memset(s_commands, 0, sizeof s_commands);
  std::memset(s_picture, 0, sizeof s_picture);
  // The blocks were just cleared, so an old key must not make TEX_Bind skip a reused slot number.
  s_boundKey = TEX_NOTHING_BOUND;
  s_defaultSlot = -1;
  // The built-in picture is only ever read; the registry parses a copy it owns.
  alignas(16) static uint8_t grey[2048];
  static_assert(sizeof grey >= 1280);
  // Copied again on each reset because registration may have swizzled the buffer in place.
  std::memcpy(grey, TEX_GreyPicture, TEX_GreyPictureSize);
  s_defaultSlot = TEX_RegisterData(grey, TEX_GreyPictureSize, true, false, false);
  TEX_RegisterData(grey, TEX_GreyPictureSize, true, false, false);  // the same data: the same slot
}

// Finds the slot by the data's address, then parses into a new slot or, with reload, into the
// existing one. Known data without reload returns at once, ignoring the swizzle and colour key
// requests. A picture that fails to load still gets its slot.
int32_t TEX_Register(void* data, uint32_t size, bool copyToVram, bool* copied, bool swizzle, bool colourKey,
                     bool reload) {
  if (copied) *copied = false;
  if (!data) return s_defaultSlot;
  // Comes before the lookup, so a full registry answers -1 even for data it already holds.
  if (s_count >= TEX_MAX_SLOTS) return -1;
  int32_t slot = -1;
  for (int32_t i = int32_t(s_count) - 1; i >= 0 && slot < 0; --i)
    if (s_data[i] == data) slot = i;
  if (slot >= 0 && !reload) return slot;
  const bool fresh = slot < 0;
  // A reload parses the given buffer where it lies: no VRAM copy is made and its bytes are not
  // counted again.
  void* source = data;
  if (fresh) {
    slot = int32_t(s_count);
    s_data[slot] = data;
    MEM_AddCategoryBytes(kMemCategoryTextures, size);
    if (copyToVram && size > TEX_VRAM_MIN_SIZE) {
      if (void* vram = VRAM_Alloc(size, VRAM_KIND_TEXTURE)) {
        std::memcpy(vram, data, size);
        sceKernelDcacheWritebackRange(vram, size);
        source = vram;
        if (copied) *copied = true;
      }
    }
  }
  GIM_Picture& p = s_picture[slot];
  if (sceGimPictureLoadFile(&p, source, int32_t(size > 0x7FFFFFFFu ? 0x7FFFFFFF : size), 0) && p.image) {
    if (colourKey) TEX_ReplacePaletteColour(&p, 0xFF00FFu, 0);
    // The width test keeps narrow pictures linear even where their rows fit: 8 pixels of 16 bits
    // fill one 16-byte column and still stay.
    if (swizzle && p.image->order == 0 && p.image->width > 15) SwizzleImage(&p);
  }
  if (fresh) ++s_count;
  TEX_BuildCommands(slot);
  return slot;
}

int32_t TEX_RegisterData(void* data, uint32_t size, bool swizzle, bool colourKey, bool reload) {
  return TEX_Register(data, size, false, nullptr, swizzle, colourKey, reload);
}

int32_t TEX_RegisterAsset(WadAsset* asset) {
  if (!asset) return s_defaultSlot;
  if (s_count >= TEX_MAX_SLOTS) return -1;
  // One byte longer than the field and zero-filled, so a name filling the whole field still ends
  // in a terminator.
  char name[sizeof asset->name + 1] = {};
  std::memcpy(name, asset->name, sizeof asset->name);
  int32_t slot;
  {
    const GIM_ReportNameScope named(name);  // a damaged picture's report names its file
    slot = TEX_Register(WAD_AssetData(asset), asset->dataSize, true, nullptr, true, false, false);
  }
  if (Valid(slot)) s_nameHash[slot] = TEX_HashName(name);
  return slot;
}

int32_t TEX_ReserveSlot(void) {
  if (s_count >= TEX_MAX_SLOTS) return -1;
  const int32_t slot = int32_t(s_count++);
  // A null key is never matched, because TEX_Register answers null data before it searches.
  s_data[slot] = nullptr;
  std::memset(&s_picture[slot], 0, sizeof s_picture[slot]);
  TEX_BuildCommands(slot);  // draws as the default picture until its data is registered
  return slot;
}

// Changes the key alone; picture and commands stay as they are until TEX_Register gets this
// address with reload set.
bool TEX_SetSlotData(int32_t slot, void* data) {
  if (!Valid(slot)) return false;
  s_data[slot] = data;
  return true;
}

void TEX_BuildCommands(int32_t slot) {
  if (slot < 0 || slot >= TEX_MAX_SLOTS) return;
  if (BuildFrom(slot)) return;
  // Nothing to draw: the slot keeps its number and draws as the built-in picture.
  if (s_defaultSlot >= 0 && slot != s_defaultSlot) {
    // The picture is copied too, so that the size and pixel getters agree with what is drawn.
    s_picture[slot] = s_picture[s_defaultSlot];
    std::memcpy(s_commands[slot], s_commands[s_defaultSlot], sizeof s_commands[slot]);
  } else {
    // With no fallback the block is a lone return word, so a call to it comes straight back.
    std::memset(s_commands[slot], 0, sizeof s_commands[slot]);
    s_commands[slot][0] = 0x0B000000u;
  }
}

void TEX_Bind(int32_t slot) {
  if (!Valid(slot)) return;  // -1 (a full registry, no texture) binds nothing
  // Slots stay below 1024, so bit 31 is free for the doubling mode: slot 5 gives 5 or 0x80000005.
  // Neither form can equal TEX_NOTHING_BOUND.
  const uint32_t key = uint32_t(slot) | (TEX_DoubleColour ? 0x80000000u : 0u);
  if (key == s_boundKey) return;
  uint32_t* w = sceGuReserveCommands(3);
  if (!w) return;
  // The call carries bits 24 to 27 and the low 24 bits in separate words: 0x08A12340 gives
  // 0x10080000 and 0x0AA12340. Higher bits would be lost, hence blocks below 0x10000000.
  const uint32_t block = Addr(s_commands[slot]);
  w[0] = (0xC9000100u | (TEX_DoubleColour ? 1u << 16 : 0u));
  w[1] = (0x10000000u | ((block >> 8) & 0x0F0000u));
  w[2] = (0x0A000000u | (block & 0xFFFFFFu));
  // Set after the words were reserved, so a bind that found no room is tried again next time.
  s_boundKey = key;
}

void TEX_ResetBinding(void) { s_boundKey = TEX_NOTHING_BOUND; }

uint16_t TEX_GetWidth(int32_t slot) {
  return Valid(slot) && s_picture[slot].image ? s_picture[slot].image->width : 0;
}
uint16_t TEX_GetHeight(int32_t slot) {
  return Valid(slot) && s_picture[slot].image ? s_picture[slot].image->height : 0;
}
void* TEX_GetPixels(int32_t slot) {
  return Valid(slot) ? reinterpret_cast<void*>(uintptr_t(GIM_GetImageAddress(&s_picture[slot], 0, 0))) : nullptr;
}
uint32_t TEX_SlotCount(void) { return s_count; }
const uint32_t* TEX_GetCommands(int32_t slot) { return slot >= 0 && slot < TEX_MAX_SLOTS ? s_commands[slot] : nullptr; }
GIM_Picture* TEX_GetPicture(int32_t slot) { return Valid(slot) ? &s_picture[slot] : nullptr; }
uint32_t TEX_BoundKey(void) { return s_boundKey; }

// Compares the low 24 bits but writes all 32: with from 0xFF00FF and to 0, the entry 0xFFFF00FF
// becomes 0. Every match is replaced, in the picture data itself.
bool TEX_ReplacePaletteColour(GIM_Picture* picture, uint32_t from, uint32_t to) {
  if (!picture || !picture->palette || picture->palette->format != 3) return false;
  auto* entries = reinterpret_cast<uint32_t*>(uintptr_t(GIM_GetPaletteAddress(picture, 0, 0)));
  if (!entries) return false;
  bool replaced = false;
  for (uint32_t i = 0; i < picture->palette->width; ++i) {
    if ((entries[i] & 0xFFFFFFu) == (from & 0xFFFFFFu)) {
      entries[i] = to;
      replaced = true;
    }
  }
  return replaced;
}

bool TEX_SetPaletteEntry(int32_t slot, uint32_t index, uint32_t value) {
  if (!Valid(slot)) return false;
  GIM_Picture& p = s_picture[slot];
  if (!p.palette || p.palette->format != 3 || index >= p.palette->width) return false;
  auto* entries = reinterpret_cast<uint32_t*>(uintptr_t(GIM_GetPaletteAddress(&p, 0, 0)));
  if (!entries) return false;
  // The command block holds the palette's address, not its colours, so it need not be rebuilt.
  entries[index] = value;
  return true;
}

bool TEX_Swizzle(void* pixels, uint32_t rowBytes, uint32_t height) {
  if (!pixels || rowBytes == 0 || rowBytes % 16 || height % 8 || 8 * rowBytes > kScratchpadSize) return false;
  auto* band = static_cast<uint8_t*>(pixels);
  for (uint32_t b = 0; b < height / 8; ++b, band += 8 * rowBytes) {
    // Saved first because the blocks are written back over the band. With 32-byte rows, row 1's
    // first 16 bytes move from offset 32 to 16, and row 0's second 16 from offset 16 to 128.
    std::memcpy(s_scratch, band, 8 * rowBytes);
    uint8_t* out = band;
    for (uint32_t col = 0; col < rowBytes / 16; ++col)
      for (uint32_t row = 0; row < 8; ++row, out += 16) std::memcpy(out, s_scratch + row * rowBytes + col * 16, 16);
  }
  return true;
}

// ---- 2-D helpers -------------------------------------------------------------------------------

namespace {

// Handed over as raw memory, so field order and size must match the vertex type word; padding
// would shift the second vertex.
struct SpriteVertex {  // 0x800102
  uint16_t u, v;
  int16_t x, y, z;
};
static_assert(sizeof(SpriteVertex) == 10);
struct GradientSpriteVertex {  // 0x80011E
  uint16_t u, v;
  uint32_t colour;
  int16_t x, y, z, pad;
};
static_assert(sizeof(GradientSpriteVertex) == 16);
struct RectVertex {  // 0x800100
  int16_t x, y, z;
};
struct ColourVertex {  // 0x80011C
  uint32_t colour;
  int16_t x, y, z, pad;
};
static_assert(sizeof(ColourVertex) == 12);

constexpr uint32_t kSpriteType = 0x800102u, kGradientSpriteType = 0x80011Eu, kRectType = 0x800100u,
                   kColourType = 0x80011Cu;

// Nothing is restored afterwards, so later drawing has to set its own state. Untextured draws
// leave the alpha test as it was.
void FlatState(bool textured) {
  sceGuEnable(GU_BLEND);
  sceGuDisable(GU_DEPTH_TEST);
  sceGuDisable(GU_LIGHTING);
  for (int l = GU_LIGHT0; l <= GU_LIGHT3; ++l) sceGuDisable(l);
  if (textured) {
    sceGuDisable(GU_ALPHA_TEST);
    sceGuEnable(GU_TEXTURE_2D);
  } else {
    sceGuDisable(GU_TEXTURE_2D);
  }
}

// The memory comes from the display list itself. Callers test for null before writing state
// commands, so a full list leaves the state untouched.
template <typename V>
V* Vertices(int count) {
  return static_cast<V*>(sceGuGetMemory(count * int(sizeof(V))));
}

}  // namespace

// Two opposite corners define the sprite. Texture coordinates are in texels, and the caller binds
// the slot beforehand.
void TEX_DrawSprite2D(int32_t x, int32_t y, int32_t w, int32_t h, uint32_t leftU, uint32_t topV, uint32_t rightU,
                      uint32_t bottomV, uint32_t colour) {
  auto* v = Vertices<SpriteVertex>(2);
  if (!v) return;
  v[0] = {uint16_t(leftU), uint16_t(topV), int16_t(x), int16_t(y), 0};
  v[1] = {uint16_t(rightU), uint16_t(bottomV), int16_t(x + w), int16_t(y + h), 0};
  FlatState(true);
  sceGuColor(colour);
  sceGuDrawArray(GU_SPRITES, kSpriteType, 2, nullptr, v);
}

// Two corners cannot carry a colour for each edge row, so this draws a strip of four corners with
// their own colours.
void TEX_DrawGradientSprite2D(int32_t x, int32_t y, int32_t w, int32_t h, uint32_t leftU, uint32_t topV,
                              uint32_t rightU, uint32_t bottomV, uint32_t topColour, uint32_t bottomColour) {
  auto* v = Vertices<GradientSpriteVertex>(4);
  if (!v) return;
  v[0] = {uint16_t(leftU), uint16_t(topV), topColour, int16_t(x), int16_t(y), 0, 0};
  v[1] = {uint16_t(rightU), uint16_t(topV), topColour, int16_t(x + w), int16_t(y), 0, 0};
  v[2] = {uint16_t(leftU), uint16_t(bottomV), bottomColour, int16_t(x), int16_t(y + h), 0, 0};
  v[3] = {uint16_t(rightU), uint16_t(bottomV), bottomColour, int16_t(x + w), int16_t(y + h), 0, 0};
  FlatState(true);
  sceGuDrawArray(GU_TRIANGLE_STRIP, kGradientSpriteType, 4, nullptr, v);
}

void TEX_DrawRect2D(int32_t x, int32_t y, int32_t w, int32_t h, uint32_t colour) {
  auto* v = Vertices<RectVertex>(2);
  if (!v) return;
  v[0] = {int16_t(x), int16_t(y), 0};
  v[1] = {int16_t(x + w), int16_t(y + h), 0};
  FlatState(false);
  sceGuColor(colour);
  sceGuDrawArray(GU_SPRITES, kRectType, 2, nullptr, v);
}

void TEX_DrawGradientRect2D(int32_t x, int32_t y, int32_t w, int32_t h, uint32_t topColour, uint32_t bottomColour) {
  auto* v = Vertices<ColourVertex>(4);
  if (!v) return;
  v[0] = {topColour, int16_t(x), int16_t(y), 0, 0};
  v[1] = {topColour, int16_t(x + w), int16_t(y), 0, 0};
  v[2] = {bottomColour, int16_t(x), int16_t(y + h), 0, 0};
  v[3] = {bottomColour, int16_t(x + w), int16_t(y + h), 0, 0};
  FlatState(false);
  sceGuDrawArray(GU_TRIANGLE_STRIP, kColourType, 4, nullptr, v);
}

void TEX_DrawTriangle2D(int32_t x0, int32_t y0, uint32_t colour0, int32_t x1, int32_t y1, uint32_t colour1, int32_t x2,
                        int32_t y2, uint32_t colour2) {
  auto* v = Vertices<ColourVertex>(3);
  if (!v) return;
  v[0] = {colour0, int16_t(x0), int16_t(y0), 0, 0};
  v[1] = {colour1, int16_t(x1), int16_t(y1), 0, 0};
  v[2] = {colour2, int16_t(x2), int16_t(y2), 0, 0};
  // Does not go through FlatState: the depth test stays as the caller has it.
  sceGuEnable(GU_BLEND);
  sceGuDisable(GU_LIGHTING);
  for (int l = GU_LIGHT0; l <= GU_LIGHT3; ++l) sceGuDisable(l);
  sceGuDisable(GU_TEXTURE_2D);
  sceGuDrawArray(GU_TRIANGLES, kColourType, 3, nullptr, v);
}

void TEX_DrawStrips(void) {
  // 9 rows have 10 edges of two vertices each, so a strip takes 20 and all 8 take 160.
  constexpr int kPerStrip = 2 * (TEX_STRIP_ROWS + 1);
  auto* v = Vertices<SpriteVertex>(TEX_STRIP_COLUMNS * kPerStrip);
  if (!v) return;
  sceGuDisable(GU_BLEND);
  sceGuDisable(GU_DEPTH_TEST);
  sceGuDisable(GU_LIGHTING);
  for (int l = GU_LIGHT0; l <= GU_LIGHT3; ++l) sceGuDisable(l);
  sceGuDisable(GU_ALPHA_TEST);
  sceGuEnable(GU_TEXTURE_2D);
  sceGuTexFilter(GU_NEAREST, GU_NEAREST);
  for (int c = 0; c < TEX_STRIP_COLUMNS; ++c) {
    SpriteVertex* s = v + c * kPerStrip;
    for (int r = 0; r <= TEX_STRIP_ROWS; ++r) {
      // Texture and screen coordinates are the same numbers, so a texel lands on its own pixel:
      // column 3 spans 192 to 256, and the last edge is 9 * 32 = 288.
      const int16_t y = int16_t(r * TEX_STRIP_ROW_HEIGHT);
      const int16_t x0 = int16_t(c * TEX_STRIP_COLUMN_WIDTH), x1 = int16_t(x0 + TEX_STRIP_COLUMN_WIDTH);
      s[2 * r] = {uint16_t(x0), uint16_t(y), x0, y, 0};
      s[2 * r + 1] = {uint16_t(x1), uint16_t(y), x1, y, 0};
    }
    sceGuDrawArray(GU_TRIANGLE_STRIP, kSpriteType, kPerStrip, nullptr, s);
  }
}

void TEX_SetAmbientAlpha(uint8_t alpha) {
  if (alpha == s_ambientAlpha) return;
  uint32_t* w = sceGuReserveCommands(2);
  if (!w) return;
  w[0] = 0x58000000u | alpha;
  w[1] = 0x5D000000u | alpha;
  // Remembered once written, so a full list leads to another attempt on the next call.
  s_ambientAlpha = alpha;
}
