// The HUD's window file "CODE\HUD\DATA\MainHud.w3d" (docs/formats/w3d.md): numbered elements
// (rectangles that widgets place their texts and bars in, vector pictures of coloured and
// textured triangle strips, and references that place one element at another position) and
// screens (lists of elements drawn together). The file is checked once, its table offsets turned
// into addresses in place, and drawn from where it lies.
#pragma once
#include <cstdint>

#include "HUD/hud2d.h"

constexpr const char* HUD_LAYOUT_FILE = "CODE\\HUD\\DATA\\MainHud.w3d";
constexpr uint32_t W3D_ACCEPT_MASK = 0x08060100u;
enum : uint32_t {
  W3D_FLAG_WIDE = 1u << 0,
  W3D_FLAG_FIXED_UP = 1u << 1,
  W3D_HEADER_BYTES = 16,
  W3D_KIND_RECT = 2,
  W3D_KIND_REFERENCE = 3,
  W3D_VISIBLE = 1u << 28,
  W3D_KEYED = 1u << 28,
  W3D_GROUP_VERTEX_COLOURS = 1u << 31,
  W3D_GROUP_HIGHLIGHT = 1u << 24,
  W3D_MAX_REFERENCE_DEPTH = 8,
};
// Flags of HUD_DrawElement.
enum : uint32_t { W3D_DRAW_AT = 0x1, W3D_DRAW_NO_MODULATE = 0x2, W3D_DRAW_HIGHLIGHT = 0x4 };
// Bytes of HUD_FixupLayout's result.
enum : uint32_t { W3D_RESULT_FIXED = 1u << 0, W3D_RESULT_ACCEPTED = 1u << 8, W3D_RESULT_CRC_OK = 1u << 16,
                  W3D_RESULT_NULL = 1u << 24 };

// Checks the file's `size` bytes and installs it as the loaded layout. A file whose flags lack
// the format bits, or whose tables or records do not lie inside the bytes and tables (reported
// by a warning), gives 0 and leaves the layout unloaded. A CRC mismatch still loads.
uint32_t HUD_FixupLayout(void* file, uint32_t size);
// Forgets the loaded layout (the buffer stays with its owner).
void HUD_UnloadLayout();
const void* HUD_LayoutFile();
int32_t HUD_LayoutElementCount();
int32_t HUD_LayoutScreenCount();

int32_t HUD_SetElementVisible(int32_t n, int32_t on);
int32_t HUD_GetElementRect(int32_t n, HudRect* rect, float key);
const uint32_t* HUD_DecodeLayoutRect(const uint32_t* words, int32_t* x0, int32_t* y0, int32_t* x1, int32_t* y1,
                                     float key);
void HUD_DrawElement(int32_t n, uint32_t flags, int32_t x, int32_t y, uint32_t colour, float xScale, float yScale,
                     float angle, float key);
void HUD_DrawElementEx(int32_t n, uint32_t flags, int32_t x, int32_t y, uint32_t colour, float xScale, float yScale,
                       float angle, float key);
void HUD_DrawLayoutScreen(int32_t screen, uint32_t colour, float key);
void HUD_DrawLayoutScreenAt(int32_t screen, int32_t x, int32_t y, int32_t anchor, uint32_t colour, float key);
// Binds picture `index` of GIM data of `size` bytes as the texture, with its palette.
void HUD_BindLayoutPicture(void* gim, uint32_t size, int32_t index);

// A signed 12-bit coordinate of a packed position word.
inline int32_t W3D_X(uint32_t word) { return int32_t(word << 4) >> 20; }
inline int32_t W3D_Y(uint32_t word) { return int32_t(word << 20) >> 20; }
