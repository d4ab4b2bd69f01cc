// The map reveal: for each level with a map a 512 x 512 one-bit mask of what the hero has seen,
// uncovered every frame of play in a disc around the hero within the map region it stands in
// (regions come from a 4-bit control picture). Masks persist in the game state's 14 map slots as
// RE00 streams (HUD/rle.h); the map screen shows the "reveal" picture's pixels where the mask is
// set over the "obscure" picture. The two picture buffers double as scratch memory that menu
// screens borrow (HUDMAP_LockImage), which suspends the reveal.
#pragma once
#include <cstdint>

#include "SHARED/maths.h"

constexpr uint32_t HUDMAP_PICTURE_BYTES = 131868;
constexpr uint32_t HUDMAP_MASK_BYTES = 0x8000;
constexpr uint32_t HUDMAP_SLOT_BYTES = 0x4000;
constexpr uint32_t HUDMAP_SLOTS = 14;

bool HUDMAP_IsValidLevel(int32_t level);
bool HUDMAP_IsActive();
int HUDMAP_SelectMap(int32_t level, int32_t sub);
int32_t HUDMAP_FindSubMap(int32_t level, const VEC4* position);
const char* HUDMAP_GetMapName(int32_t level, int32_t sub);
int32_t HUDMAP_SaveSlot(int32_t level, int32_t sub);
int HUDMAP_InitForLevel(int32_t level, const VEC4* position);
int HUDMAP_LoadImages(int32_t level, int32_t sub);
int HUDMAP_LoadCurrentImages();
int HUDMAP_LoadControlFile(int32_t level, int32_t sub);
bool HUDMAP_ImagesLoaded();
// The texture slot of the shown map picture (the obscure picture once built), -1 until loaded.
int32_t HUDMAP_ShownTexture();
bool HUDMAP_NeedsReload();
void HUDMAP_MarkStale();
int HUDMAP_LoadMask(int32_t level, int32_t sub);
int HUDMAP_LoadCurrentMask();
int HUDMAP_SaveMask(int32_t level, int32_t sub);
int HUDMAP_SaveCurrent();
int HUDMAP_ResetAllMasks();
void HUDMAP_Update(const VEC4* position);
void HUDMAP_WorldToMap(float* x, float* y, float worldX, float worldZ);
void HUDMAP_RevealAt(const VEC4* position);
void HUDMAP_RevealAround(uint32_t x, uint32_t y);
int HUDMAP_IsRevealed(uint32_t x, uint32_t y);
void HUDMAP_SetPixel(uint32_t x, uint32_t y, uint32_t value, uint32_t target);
int HUDMAP_BuildShownImage();
int32_t HUDMAP_GetCurrentLevel();
int32_t HUDMAP_GetCurrentSubMap();
uint8_t* HUDMAP_LockImage(uint32_t n);
void HUDMAP_Unlock();

// The 4-bit pixel (x, y) of a 512 x 512 picture stored 256 bytes a row, even x in the high nibble.
inline uint32_t HUDMAP_Nibble(const uint8_t* pixels, uint32_t x, uint32_t y) {
  const uint8_t b = pixels[y * 256 + x / 2];
  return (x & 1) ? b & 0xFu : b >> 4;
}

// Host and test helpers: the module back to its start (nothing loaded), the working mask, and
// the pixel addresses of the two pictures (null until loaded).
void HUDMAP_ModuleReset();
uint8_t* HUDMAP_WorkingMask();
uint8_t* HUDMAP_ControlPicture();
uint8_t* HUDMAP_PicturePixels(uint32_t n);
