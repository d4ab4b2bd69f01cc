// Drawing of GDE models from the model table: rigid (tie) rows queued into the bucket lists or
// drawn at once, the world mesh with its quadtree, lighting per item and the software clipper for
// pieces past the guard band, the sky layers and spline patch meshes.
#pragma once
#include <cstdint>

#include "SHARED/maths.h"

struct GDE_Model;
struct GDE_QuadNode;
struct FRUSTUM;

enum {
  MODEL_TAG_STATIC_MESH = 0x10000000,
  MODEL_TAG_TIE_MESH = 0x10000004,
  MODEL_SHADOW_LISTS = 32,
  MODEL_CLIP_VERTEX_BYTES = 16384,  // clipped vertices of one item
  MODEL_CLIP_COMMAND_WORDS = 1024,  // its commands
  MODEL_CLIP_VERTEX_TYPE = 0x1FF,
};

// A clipped vertex (vertex type 0x1FF).
struct MODEL_ClipVertex {
  float u, v;
  uint32_t colour;  // 0xAABBGGRR
  float nx, ny, nz;
  float x, y, z;
};
static_assert(sizeof(MODEL_ClipVertex) == 36);

// A patch node: control points follow it inline (8 bytes each: u8 u, v, s16 x, y, z).
struct MODEL_PatchNode {
  uint32_t flags;  // bit 0 closed in u, bit 1 closed in v
  uint32_t material;
  uint32_t uCount, vCount;
  MODEL_PatchNode* next;
};
struct MODEL_PatchMesh {
  uint32_t count;
  MODEL_PatchNode* first;
};

// The depth key of a rigid model at clip w: (s16)(8192 - 4 w).
int16_t MODEL_DepthKey(float w);

void MODEL_QueueRigid(const void* instance, GDE_Model* model, uint32_t row, uint32_t groupMask, uint32_t colour,
                      uint32_t zero, uint8_t firstLists, uint8_t extra, void* frustum, uint8_t texU, uint8_t texV,
                      uint32_t drawWord, void* lights, uint8_t textureFrame);
void MODEL_DrawRigid(const void* matrix, GDE_Model* model, uint32_t row, uint32_t groupMask, bool bindMaterials);
void MODEL_DrawShadowReceiver(const void* matrix, GDE_Model* model, uint32_t groupMask);

void MODEL_DrawWorld(const MATRIX4* matrix, int32_t modelId, uint32_t groupMask, uint8_t clip, uint8_t shadow,
                     uint8_t opaque, int32_t ambient);
void MODEL_DrawSky(const MATRIX4* matrix, int32_t modelId, uint32_t colour);
void MODEL_DrawPatches(const MATRIX4* matrix, const MODEL_PatchMesh* patches, GDE_Model* world);
void MODEL_DrawPatch(const MODEL_PatchNode* node, GDE_Model* world);

void MODEL_CullQuadtree(GDE_QuadNode* node);
void MODEL_SetNodeClass(GDE_QuadNode* node, uint32_t cls);
// The list to call for an item: a clipped copy in the display list (clipped set) or the item's own.
const uint32_t* MODEL_ClipList(const uint32_t* list, const FRUSTUM* frustum, bool* clipped, const MATRIX4* model);
// Classifies three world positions: 0 outside a side plane, 2 inside them all, 3 reaching past the
// wide guard band, else 1.
int32_t MODEL_ClassifyTriangle(const FRUSTUM* frustum, const VEC3 p[3]);
uint32_t MODEL_ClipPolygon(const MODEL_ClipVertex* in, uint32_t count, MODEL_ClipVertex* out, const VEC4& plane,
                           const MATRIX4* model);
void MODEL_UnpackVertex(const uint8_t* vertex, MODEL_ClipVertex* out, bool colour5551);
// Lists recorded for the shadow-receiving pass by the last opaque world drawing.
uint32_t MODEL_ShadowListCount();
