// Per-frame sorting of model geometry: the translucent queue (whole submeshes back to front,
// their triangles depth-sorted), the four bucket lists of 1024 material buckets that rigid models
// fill during the draw, the frame's world-matrix blocks and frustum records, two scratch word
// pools, the update's call list and the table of known textures.
#pragma once
#include <cstdint>

#include "SHARED/maths.h"

struct GDE_Model;
struct GDE_Material;
struct GDE_DrawRecord;

enum {
  SORT_QUEUE_MAX = 512,
  SORT_TRIANGLES_MAX = 455,
  SORT_ITEMS_MAX = 1024,
  SORT_BUCKETS = 1024,
  SORT_LISTS = 4,
  SORT_MATRIX_BLOCKS = 512,  // the key holds the block index in 9 bits
  SORT_FRUSTUMS = 16,
  SORT_POOL_WORDS = 8192,
  SORT_EMPTY_BUCKET = 0xFFFF,
  TEXSIG_COUNT = 202,
  TEXSIG_NONE = 2044,  // texturing off
};

struct SORT_Item {
  uint8_t uOffset, vOffset;  // 1/256 units
  uint8_t index;
  uint8_t flags;             // bit 0 depth writes off, bit 1 face culling, bits 2-4 texture frame
  uint32_t key;
  float animParam;
  uint32_t colour;           // 0xAABBGGRR
  uint32_t emissive;
  const void* animData;
  const void* displayList;
  const void* lightList;
  GDE_Model* model;
  GDE_Material* material;
  SORT_Item* next;
};

// The console's float-to-unsigned conversion: values at or above 2^31 have 2^31 taken off first
// (and set again), negative ones wrap; every sort key goes through here.
uint32_t SORT_FloatToKey(float value);

void SORT_BeginFrame();
void SORT_EndCallList();
void SORT_RunCallList();
void SORT_DiscardCallList();
void* SORT_AllocFrameWords(uint32_t bytes);
void* SORT_AllocFrameWordsDB(uint32_t bytes);
uint32_t SORT_FrameWordsUsed();

void SORT_TriangleCentroids(VEC4* out, const uint8_t* triangles, uint32_t count);
// The entry, or null when 512 are queued.
void* SORT_QueueTranslucent(const MATRIX4* world, const GDE_DrawRecord* piece, uint8_t uOffset, uint8_t vOffset);
// A triangle list built this frame in world space (three 24-byte vertices a triangle, in memory
// the GE reads until the frame is drawn) with the centre of each triangle, queued as one piece
// drawn with the material; the piece's record comes from the frame's pool. The entry, or null
// when the queue or the pool is full (nothing queued).
void* SORT_QueueTrailTriangles(const void* triangles, const VEC4* centroids, uint32_t count, GDE_Material* material);
uint32_t SORT_QueuedCount();
void SORT_DrawTranslucentQueue(const MATRIX4* view);
void SORT_DrawQueued(const MATRIX4* view);
// Sorts keys ascending by bits 12-31 (five 4-bit passes), stable; count at most 455.
void SORT_RadixTriangles(uint32_t* keys, uint32_t count);

// The block's index, or -1 when 512 blocks exist this frame (nothing written).
int32_t SORT_AddWorldMatrix(const MATRIX4* matrix);
uint32_t SORT_MatrixBlockCount();
// The item, or null when 1024 items exist, the bucket is 1024 or more or the block index is bad.
SORT_Item* SORT_AddBucketItem(int32_t matrixIndex, uint32_t bucket, uint32_t textureFrame, uint32_t colour,
                              uint8_t depthWritesOff, uint32_t list, uint8_t cull, const void* animData,
                              float animParam, const void* displayList, uint8_t uOffset, uint8_t vOffset,
                              GDE_Model* model, GDE_Material* material, uint32_t emissive, const void* lightList,
                              int32_t depth);
void SORT_InsertByKey(SORT_Item** head, SORT_Item* item);
void SORT_DrawBuckets(int32_t firstList, int32_t lastList);
void SORT_ClearBuckets();
void SORT_ResetBuckets();
uint32_t SORT_ItemCount();
// The items of the frame in the order they were added.
const SORT_Item* SORT_GetItem(uint32_t index);
const SORT_Item* SORT_BucketHead(uint32_t list, uint32_t bucket);
uint16_t SORT_LowestBucket(uint32_t list);
uint16_t SORT_HighestBucket(uint32_t list);
void* SORT_AllocFrustum();

// The known textures: the name of each index (docs/formats/known-textures.md), and its slot.
const char* TEXSIG_Name(uint32_t index);
uint32_t TEXSIG_Signature(uint32_t index);
void TEXSIG_ResolveAll();
int32_t TEXSIG_Slot(uint32_t index);
