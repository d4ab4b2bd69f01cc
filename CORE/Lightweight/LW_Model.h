// Lightweight models: many small copies of one model drawn cheaply, outside the moby system (debris
// pieces, instanced objects of some moby types). A model is derived once from a GDE model (a tie,
// or a skinned mesh) and holds, per level of detail, a run of prebuilt submesh lists. Each frame a
// user writes one 64-byte instance block per visible copy (ambient colour and alpha, world matrix,
// as GE words ending in a return) and queues the model's submeshes with a run of those blocks on
// one of two draw lists (0 opaque, 1 translucent). The lists are sorted by material and drawn at
// fixed points of the frame. The module also owns the collision-query ring that every bouncing
// body of the bounce physics shares.
#pragma once
#include <cstddef>
#include <cstdint>

#include "ENGINE/lwphys.h"
#include "SHARED/WAD/loadGde.h"
#include "SHARED/maths.h"

enum : uint32_t {
  LW_KIND_TIE = 0,
  LW_KIND_SKINNED = 1,
  LW_LIST_ENTRIES = 128,
  LW_INSTANCE_BYTES = 64,
  LW_STREAMS = 6,
  LW_LIGHT_MODE_DEFAULT = 4,
  LW_QUERY_RING = 512,
};

// One level of detail: submesh entries (as a tie row's) and the entries of its translucent pieces.
struct LW_Lod {
  GDE_TieSubmesh* submeshes;
  GDE_TieSubmesh* translucent;
  uint16_t submeshCount;
  uint16_t translucentCount;
};
static_assert(sizeof(LW_Lod) == 12);

// A skinned stream: its runs of primitive commands, the bytes of the run references (the u16
// counts, rounded up to 4) and of the run lists.
struct LW_StreamMeasure {
  uint32_t runCount;
  uint32_t referenceBytes;
  uint32_t listBytes;
};
// How a stream's runs are drawn: BASE of the list area, one CALL word and primitive count per run.
struct LW_StreamCalls {
  uint32_t base;
  uint32_t* calls;
  uint16_t* primitiveCounts;
};

struct LW_Model {
  uint32_t kind;
  union {
    VEC4 sphere;                 // kind 0: centre and radius in world units
    const GDE_SkinMesh* skin;    // kind 1
  };
  LW_Lod lods[2];
  float scale[2];                // the vertex factor of the model matrix per LOD
  GDE_Material* materials;
  LW_StreamMeasure measures[LW_STREAMS];  // kind 1 only, else zero
  LW_StreamCalls streams[LW_STREAMS];
};
static_assert(sizeof(LW_Model) == 200);
static_assert(offsetof(LW_Model, lods) == 20);

// A queued draw: a submesh list drawn once after each instance block of a run.
struct LW_DrawEntry {
  uint32_t key;  // bits 0-12 entry index, 13-17 light, 18-20 texture frame, 21-30 material bucket
  const uint32_t* firstBlock;
  uint32_t blockCount;
  const uint32_t* list;
  GDE_Material* material;
};
static_assert(sizeof(LW_DrawEntry) == 20);

// Model building. Submeshes whose group bit (modulo 32) is in the mask are taken.
void LW_ModelCreate(LW_Model* model, GDE_Model* gde, uint32_t groupMask);
// The single group of a tie's form (one of the records its first row points at), centred on the
// origin with the form's radius.
void LW_ModelFromForm(LW_Model* model, GDE_Model* gde, const GDE_DebrisPiece* form);
// A translucent piece as a submesh entry with its own vertices and list; factor: 327.66998 / scale.
void LW_BuildTranslucentPiece(GDE_TieSubmesh* out, const GDE_DrawRecord* piece, const GDE_Model* gde, float factor);
// The GE vertex size of a vertex-type word.
uint32_t LW_VertexSize(uint32_t vertexType);

// Instance blocks and queuing.
void LW_WriteWorldMatrix(uint32_t* words, const MATRIX3* rotation, const VEC3* position);
void LW_BuildInstanceBlock(uint32_t* block, const LW_Model* model, const MATRIX3* rotation, const VEC3* position,
                           uint32_t colour);
void LW_QueueModel(int32_t list, const uint32_t* firstBlock, uint32_t blockCount, const LW_Model* model, int32_t lod,
                   uint32_t light);
void LW_QueueSubmeshes(int32_t list, const GDE_TieSubmesh* entries, uint32_t count, const uint32_t* firstBlock,
                       uint32_t blockCount, uint32_t light, GDE_Material* materials, uint32_t frame);
void LW_DrawList(int32_t list);
void LW_DrawOpaque();
void LW_DrawTranslucent();
// The entries queued on a list this frame (for tests).
uint32_t LW_ListCount(int32_t list);
const LW_DrawEntry* LW_ListEntries(int32_t list);

// The light the lists are drawn with.
void LW_SetLight(const VEC3* at, int32_t mode);
void LW_ResetLight();

// The instance pool: two halves, written from the front (opaque) and from the back (translucent).
void LW_LevelReset();
void LW_ReserveInstances(uint32_t count);
void LW_AllocInstanceBlocks();
void LW_BeginFrame();
// The next block from the front or the back of this frame's half; null once the cursors meet.
uint32_t* LW_TakeFrontBlock();
uint32_t* LW_TakeBackBlock();
bool LW_InstancesUsedUp();
// The current half, and the frames begun since program start (for tests).
const uint8_t* LW_CurrentHalf();
uint32_t LW_FramesDrawn();

// The shared collision-query ring of the bouncing bodies.
void LW_InitQueryQueue();
void LW_ClearQueryQueue();
void LW_ComputeQueryBudget();
void LW_ConsumeQueryBudget();
LWPHYS_Queue* LW_QueryQueue();
