// Drawing of skinned GDE models from the bone blocks built for the moby being drawn. A
// hardware-skinned model copies its prepared per-LOD command list into the display list and
// resolves the marker words in it (bone-matrix calls, vertex addresses, materials, per-part
// masks), so that the graphics engine does the skinning; a software-skinned model transforms
// each vertex by its joint's matrix into display-list memory.
#pragma once
#include <cstdint>

#include "SHARED/WAD/loadCharacter.h"
#include "SHARED/maths.h"

// Marker words of a hardware-skinned command list (top byte).
enum : uint32_t {
  SKIN_CMD_PRIM = 0x04,
  SKIN_CMD_VTYPE = 0x12,
  SKIN_CMD_CULL = 0x1D,
  SKIN_CMD_FRONT_FACE = 0x9B,
  SKIN_MARK_PART = 0xF9,
  SKIN_MARK_BONE_NOP = 0xFA,  // a 0xFF000000 word, then a bone marker
  SKIN_MARK_BONE = 0xFB,
  SKIN_MARK_MATERIAL = 0xFC,
  SKIN_MARK_VERTICES = 0xFD,
  SKIN_MARK_END = 0xFE,
};
enum : uint32_t { SKIN_SW_VERTEX_TYPE = 0x1E1 };

// A vertex written by the software path.
struct SKIN_DrawVertex {
  uint8_t u, v;
  uint8_t pad[2];
  float normal[3];
  float position[3];
};
static_assert(sizeof(SKIN_DrawVertex) == 28);

// Null bone blocks (the frame buffer was full) draw nothing.
void MODEL_DrawSkinned(const GDE_SkinModel* model, const uint32_t* boneBlocks, int32_t lod, uint16_t hiddenParts,
                       bool bindMaterials, int32_t materialArg, float texOffsetU, float texOffsetV);
void MODEL_DrawGeSkinned(const GDE_SkinModel* model, const uint32_t* boneBlocks, int32_t lod, uint16_t hiddenParts,
                         bool bindMaterials, int32_t materialArg, float texOffsetU, float texOffsetV);
void MODEL_DrawSoftSkinned(const GDE_SkinModel* model, const uint32_t* boneBlocks, int32_t lod, int32_t materialArg);
// Both vectors transformed as points (x, y, z, 1) by m, then multiplied by ones.
void MODEL_SkinVertex(VEC3* outPosition, VEC3* outNormal, const MATRIX4* m, const VEC3* position, const VEC3* normal,
                      const VEC4* ones);
// A copy of size bytes in VRAM (kind 6), or null with nothing copied when VRAM is full.
void* VRAM_CopyData(const void* data, uint32_t size);
