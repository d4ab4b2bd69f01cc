// The bloom: a fixed chain of 2-D passes recorded once through the GE command writer. The frame is
// scaled down into a pyramid of 16-bit pictures (the first step weighted by the frame's alpha, so
// only what was drawn with the mark contributes), each level is blurred with shifted additive
// copies of itself, and the chain is blended back up into the frame.
#pragma once
#include <cstdint>

#include "ENGINE/gecmd.h"

struct VRAM_Target;

enum { GECMD_BLOOM_LEVELS = 4 };

// One level step k (level k -> level k + 1).
struct GECMD_BloomParams {
  int32_t mode;               // 0 two shifted copies, 1 horizontal and vertical tap rows
  int32_t shift0x, shift0y;   // mode 0
  int32_t shift1x, shift1y;
  int32_t tapsH, tapsV;       // mode 1: taps on each side
  int32_t stepH, stepV;       // mode 1: tap steps in pixels
  int32_t weightA;            // scale-down weight (level 0 uses its alpha)
  int32_t weightB;            // when not 0 the destination is first cleared to white
  int32_t weight0, weight1;   // copy or tap weights, 0..510
  int32_t upSmaller, upOwn;   // blend-up weights; own 0 leaves the level out (but level 0)
};

extern const GECMD_BloomParams GECMD_BloomTable[GECMD_BLOOM_LEVELS];

uint32_t GECMD_BytesPerPixel(uint32_t format);
// Fills chain[0..count] from the source target: level 0 the source, each next level half the size.
void GECMD_BuildPyramid(GECMD_Image* chain, uint32_t count, uint32_t pixelFormat, uint32_t baseOffset,
                        const VRAM_Target* source, uint32_t sourceFlag);
void GECMD_DrawPasses(GECMD_Writer* w, const GECMD_Image* chain, const GECMD_BloomParams* params, uint32_t count);
void GECMD_FillEdges(GECMD_Writer* w, const GECMD_Image* image);
void GECMD_DrawShifted(GECMD_Writer* w, const GECMD_Image* image, uint32_t tileW, uint32_t tileH, int32_t dx,
                       int32_t dy);
void GECMD_Composite(GECMD_Writer* w, const GECMD_Image* chain, const GECMD_BloomParams* params, uint32_t count);
void GECMD_RecordBloom(GECMD_Writer* w, const GECMD_Image* chain, const GECMD_BloomParams* params, uint32_t count);
void GECMD_MeasureBloom(const GECMD_Image* chain, const GECMD_BloomParams* params, uint32_t count,
                        uint32_t* commandBytes, uint32_t* vertexBytes);
void GECMD_WriteBloom(void* buffer, uint32_t commandBytes, void* vertexArea, uint32_t vertexBytes,
                      const GECMD_Image* chain, const GECMD_BloomParams* params, uint32_t count);
// The grey colour of a weight: 0xFF000000 | w | w << 8 | w << 16.
uint32_t GECMD_Grey(uint32_t weight);
