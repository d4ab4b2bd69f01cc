// Texture registry and 2-D drawing helpers.
//
// Every picture the game draws with is registered once as a slot (0..1023, never freed during a
// level): its GIM data is parsed in place, optionally copied to VRAM, colour-keyed and swizzled,
// and an 11-word block of GE commands that loads the texture registers and returns is prebuilt.
// Binding a slot writes a call to that block, and nothing when the same slot (in the same
// colour-doubling mode) is bound already. Slot 0 is the built-in grey picture; a slot whose data
// does not load keeps its number but draws as that picture.
#pragma once
#include <cstdint>

#include "ENGINE/UTIL/PSPGIM.h"

struct WadAsset;

enum {
  TEX_MAX_SLOTS = 1024,
  TEX_COMMAND_WORDS = 11,
  TEX_VRAM_MIN_SIZE = 10240,  // pictures of more bytes than this go to VRAM when asked
  TEX_ASSET_HEADER = 192,     // the WAD record in front of a texture asset's GIM data
  TEX_STRIP_COLUMNS = 8,
  TEX_STRIP_COLUMN_WIDTH = 64,
  TEX_STRIP_ROWS = 9,
  TEX_STRIP_ROW_HEIGHT = 32,
};

constexpr uint32_t TEX_NOTHING_BOUND = 0xBEBEBEBEu;

// Records that hold either a texture or the address of a material keep the texture as an id of
// the draw key's 11-bit texture field: a slot below 1024 or one of the special ids 2044 to 2046.
// No record lies in the first pages of memory, so a value below 2048 is an id, never an address.
constexpr uintptr_t TEX_ID_LIMIT = 2048;
inline bool TEX_IsTextureId(uintptr_t value) { return value < TEX_ID_LIMIT; }

// Set by the world and sky drawing around their draws: bound textures double their colour.
extern uint8_t TEX_DoubleColour;

void TEX_Reset(void);
int32_t TEX_Register(void* data, uint32_t size, bool copyToVram, bool* copied, bool swizzle, bool colourKey,
                     bool reload);
int32_t TEX_RegisterData(void* data, uint32_t size, bool swizzle, bool colourKey, bool reload);
int32_t TEX_RegisterAsset(WadAsset* asset);
int32_t TEX_ReserveSlot(void);
bool TEX_SetSlotData(int32_t slot, void* data);
void TEX_Bind(int32_t slot);
void TEX_ResetBinding(void);

uint16_t TEX_GetWidth(int32_t slot);
uint16_t TEX_GetHeight(int32_t slot);
void* TEX_GetPixels(int32_t slot);
// Registry state for tests and reports.
uint32_t TEX_SlotCount(void);
const uint32_t* TEX_GetCommands(int32_t slot);
GIM_Picture* TEX_GetPicture(int32_t slot);
uint32_t TEX_BoundKey(void);

bool TEX_ReplacePaletteColour(GIM_Picture* picture, uint32_t from, uint32_t to);
bool TEX_SetPaletteEntry(int32_t slot, uint32_t index, uint32_t value);
// Rearranges rows into the GE's swizzled order (16-byte x 8-row blocks). Pictures whose rows are
// not a whole number of 16-byte columns or whose height is not a whole number of 8-row bands stay
// linear: false, nothing moved.
bool TEX_Swizzle(void* pixels, uint32_t rowBytes, uint32_t height);
void TEX_BuildCommands(int32_t slot);
// The name hash of the registry, also the memory pool's key of source paths (bytes read signed).
uint32_t TEX_HashName(const char* text);

// 2-D drawing in screen coordinates, z = 0; each draws nothing when the list has no room.
void TEX_DrawSprite2D(int32_t x, int32_t y, int32_t w, int32_t h, uint32_t leftU, uint32_t topV, uint32_t rightU,
                      uint32_t bottomV, uint32_t colour);
void TEX_DrawGradientSprite2D(int32_t x, int32_t y, int32_t w, int32_t h, uint32_t leftU, uint32_t topV,
                              uint32_t rightU, uint32_t bottomV, uint32_t topColour, uint32_t bottomColour);
void TEX_DrawRect2D(int32_t x, int32_t y, int32_t w, int32_t h, uint32_t colour);
void TEX_DrawGradientRect2D(int32_t x, int32_t y, int32_t w, int32_t h, uint32_t topColour, uint32_t bottomColour);
void TEX_DrawTriangle2D(int32_t x0, int32_t y0, uint32_t colour0, int32_t x1, int32_t y1, uint32_t colour1, int32_t x2,
                        int32_t y2, uint32_t colour2);
// Copies the bound texture (at most 512 x 288) 1:1 to the screen in 8 strips of 64 pixels.
void TEX_DrawStrips(void);
void TEX_SetAmbientAlpha(uint8_t alpha);
