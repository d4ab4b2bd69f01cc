// GE command writer: records 2-D work (draw buffer and texture among VRAM pictures, sprites,
// clears, blending, texture filter and function) once into a buffer that every frame calls as a
// sub-list. The same recording code runs twice: a counting pass without a buffer measures the
// command and vertex bytes, then the writing pass stores exactly that many. A small register
// cache leaves out commands that would set a register to the value it already holds.
#pragma once
#include <cstdint>

// A picture in VRAM as the writer sees it.
struct GECMD_Image {
  uint32_t vramOffset;  // from the EDRAM base
  uint32_t width, height;
  uint32_t stride;      // buffer width in pixels
  uint32_t pixelFormat; // 0..3
  uint32_t sourceFlag;  // 1: a frame buffer whose alpha is to be used
  uint32_t paddedWidth, paddedHeight;  // with the edge border; width and height when there is none
};

struct GECMD_Writer;

// The operations the recording code calls, in table order, and a null entry.
struct GECMD_Operations {
  void (*SetDrawBuffer)(GECMD_Writer* w, const GECMD_Image* image);
  void (*SetTexture)(GECMD_Writer* w, const GECMD_Image* image);
  void* (*AllocVertices)(GECMD_Writer* w, uint32_t count, uint32_t size, uint32_t alignment);
  void (*DrawSprites)(GECMD_Writer* w, const void* vertices, uint32_t count);
  void (*ClearImage)(GECMD_Writer* w, const GECMD_Image* image, uint32_t colour);
  void (*SetBlend)(GECMD_Writer* w, uint32_t operation, uint32_t source, uint32_t destination, uint32_t fixedA,
                   uint32_t fixedB);
  void (*FlushTexture)(GECMD_Writer* w);
  void (*SetTexFilter)(GECMD_Writer* w, uint32_t min, uint32_t mag);
  void (*SetTexFunc)(GECMD_Writer* w, uint32_t colourAndAlpha, uint32_t doubling);
  void (*Reset2D)(GECMD_Writer* w);
  void (*Return)(GECMD_Writer* w);
  void* end;  // null
};

// Cached registers, each the whole command word last written (0xFFFFFFFF: none yet).
enum {
  GECMD_CACHE_FB_FORMAT,
  GECMD_CACHE_TEX_MODE,
  GECMD_CACHE_TEX_FORMAT,
  GECMD_CACHE_BASE,
  GECMD_CACHE_VERTEX_ADDRESS,
  GECMD_CACHE_VERTEX_TYPE,
  GECMD_CACHE_BLEND,
  GECMD_CACHE_FIX_A,
  GECMD_CACHE_FIX_B,
  GECMD_CACHE_TEX_FILTER,
  GECMD_CACHE_TEX_FUNC,
  GECMD_CACHE_WORDS,
};

struct GECMD_Writer {
  const GECMD_Operations* ops;
  bool writing;              // false in the counting pass
  uintptr_t commandStart;
  uintptr_t commandCursor;   // counting pass: from 0, so that it ends at the byte count
  uintptr_t commandEnd;
  uintptr_t vertexStart;
  uintptr_t vertexCursor;
  uintptr_t vertexEnd;
  uint32_t cache[GECMD_CACHE_WORDS];
};

// Sprite vertices: u16 u, v; s16 x, y, z (type 0x800102).
struct GECMD_SpriteVertex {
  uint16_t u, v;
  int16_t x, y, z;
};
static_assert(sizeof(GECMD_SpriteVertex) == 10);
// Clear vertices: u32 colour; s16 x, y, z; padding (type 0x80011C).
struct GECMD_ClearVertex {
  uint32_t colour;
  int16_t x, y, z, pad;
};
static_assert(sizeof(GECMD_ClearVertex) == 12);

// No buffer: the counting pass. Neither pass checks the ends; the counting pass sizes them.
void GECMD_Init(GECMD_Writer* w, void* buffer, uint32_t size, void* vertexArea, uint32_t vertexSize);
uint32_t GECMD_CommandBytes(const GECMD_Writer* w);  // written or counted so far
uint32_t GECMD_VertexBytes(const GECMD_Writer* w);

void GECMD_SetDrawBuffer(GECMD_Writer* w, const GECMD_Image* image);
void GECMD_SetTexture(GECMD_Writer* w, const GECMD_Image* image);
void* GECMD_AllocVertices(GECMD_Writer* w, uint32_t count, uint32_t size, uint32_t alignment);
void GECMD_DrawSprites(GECMD_Writer* w, const void* vertices, uint32_t count);
void GECMD_ClearImage(GECMD_Writer* w, const GECMD_Image* image, uint32_t colour);
void GECMD_SetBlend(GECMD_Writer* w, uint32_t operation, uint32_t source, uint32_t destination, uint32_t fixedA,
                    uint32_t fixedB);
void GECMD_FlushTexture(GECMD_Writer* w);
void GECMD_SetTexFilter(GECMD_Writer* w, uint32_t min, uint32_t mag);
void GECMD_SetTexFunc(GECMD_Writer* w, uint32_t colourAndAlpha, uint32_t doubling);
void GECMD_Reset2D(GECMD_Writer* w);
void GECMD_Return(GECMD_Writer* w);

// One sprite from (left x, top y, left u, top v) to (right x, bottom y, right u, bottom v).
void GECMD_DrawRect(GECMD_Writer* w, int32_t leftX, int32_t topY, uint32_t leftU, uint32_t topV, int32_t rightX,
                    int32_t bottomY, uint32_t rightU, uint32_t bottomV);
// Stretches the bound texture over (0, 0)-(destination size): source columns of 256 / bytes per
// pixel texels, rows in chunks of at most 512, one sprite each, drawn as one run.
void GECMD_BlitStrips(GECMD_Writer* w, uint32_t destWidth, uint32_t destHeight, uint32_t srcWidth, uint32_t srcHeight,
                      uint32_t srcBytesPerPixel);
// The same with columns of 160 / bytes per pixel texels and the whole height in one piece.
void GECMD_BlitColumns(GECMD_Writer* w, uint32_t destWidth, uint32_t destHeight, uint32_t srcWidth,
                       uint32_t srcHeight, uint32_t srcBytesPerPixel);
// Calls a recorded buffer from the current display list.
void GECMD_CallList(const void* list);
