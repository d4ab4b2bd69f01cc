// Ties and shrubs: the static scenery placed besides the world mesh. Ties are rigid models with
// two levels of detail, collision and lights of their own, queued into the depth buckets; shrubs
// are small models drawn straight from their prebuilt call lists with a distance fade. Types and
// instances are level data built by the asset loader.
#pragma once
#include <cstddef>
#include <cstdint>

#include "ENGINE/grid_handle.h"
#include "ENGINE/light.h"
#include "SHARED/maths.h"
#include "SHARED/signature.h"

struct ColMesh;
struct TieInstance;
struct ShrubInstance;

// Tie type and shrub type, 24 bytes each, in the level's type tables.
struct TieType {
  Signature modelSignature;  // 0x00
  int32_t modelId;           // 0x04 model table slot; -1 draws nothing (the GDE signature in the file)
  ColMesh* colMesh;          // 0x08 collision mesh or null
  void* meshGameData;        // 0x0C
  TieInstance* instances;    // 0x10 first instance; instances lie back to back
  uint32_t instanceCount;    // 0x14
};
static_assert(sizeof(TieType) == 24);
static_assert(offsetof(TieType, modelId) == 4 && offsetof(TieType, colMesh) == 8);
static_assert(offsetof(TieType, instances) == 16 && offsetof(TieType, instanceCount) == 20);

struct ShrubType {
  Signature modelSignature;  // 0x00
  int32_t modelId;           // 0x04
  ColMesh* colMesh;          // 0x08
  uint32_t unk0C;            // 0x0C
  ShrubInstance* instances;  // 0x10
  uint32_t instanceCount;    // 0x14
};
static_assert(sizeof(ShrubType) == 24);
static_assert(offsetof(ShrubType, modelId) == 4 && offsetof(ShrubType, colMesh) == 8);
static_assert(offsetof(ShrubType, instances) == 16 && offsetof(ShrubType, instanceCount) == 20);

// One baked light record of a tie or shrub instance.
using SceneryLight = BakedLight;

enum : uint8_t {
  TIE_FLAG_VISIBLE = 0x1,
  TIE_FLAG_QUEUE_EXTRA = 0x4,     // passed on to the model queue
  TIE_FLAG_PRECISE_VIEW = 0x8,    // classify precisely against the view
  TIE_FLAG_MASK_SHIFT_BITS = 0x30,  // byte position (shift 0, 8, 16, 24) of the group mask
};
enum : uint8_t { SHRUB_FLAG_VISIBLE = 0x1 };

// Tie instance record: 100 + 8 x light count bytes.
struct TieInstance {
  MATRIX4 matrix;        // 0x00
  TieType* type;         // 0x40
  float scale;           // 0x44 applied to the model's bounding radius
  float nearDistance;    // 0x48 up to here only the detailed model is drawn
  uint32_t unk4C;        // 0x4C
  float fadeLength;      // 0x50 the two levels cross-fade over this distance beyond near
  GridHandle grid;       // 0x54 kind 3 (2 for a breakable tie); index GRID_NO_SLOT = not in a grid
  uint32_t ambient;      // 0x5C ambient colour of its lighting
  uint8_t groupBit;      // 0x60 draw-group bit 0..31
  uint8_t flags;         // 0x61 TIE_FLAG_*
  uint8_t lightCount;    // 0x62
  uint8_t groupMask;     // 0x63 submesh group mask of the model
  SceneryLight lights[];  // 0x64
};
static_assert(sizeof(TieInstance) == 100);
static_assert(offsetof(TieInstance, type) == 0x40 && offsetof(TieInstance, scale) == 0x44);
static_assert(offsetof(TieInstance, nearDistance) == 0x48 && offsetof(TieInstance, fadeLength) == 0x50);
static_assert(offsetof(TieInstance, grid) == 0x54 && offsetof(TieInstance, ambient) == 0x5C);
static_assert(offsetof(TieInstance, groupBit) == 0x60 && offsetof(TieInstance, flags) == 0x61);
static_assert(offsetof(TieInstance, lightCount) == 0x62 && offsetof(TieInstance, groupMask) == 0x63);
static_assert(offsetof(TieInstance, lights) == 0x64);

// Shrub instance record: 84 + 8 x light count bytes.
struct ShrubInstance {
  MATRIX4 matrix;        // 0x00
  ShrubType* type;       // 0x40
  uint32_t colour;       // 0x44 material colour and ambient of its lighting
  GridHandle grid;       // 0x48 kind 4
  uint8_t drawDistance;  // 0x50 world units
  uint8_t lightCount;    // 0x51
  uint8_t groupBit;      // 0x52
  uint8_t flags;         // 0x53 SHRUB_FLAG_*
  SceneryLight lights[];  // 0x54
};
static_assert(sizeof(ShrubInstance) == 84);
static_assert(offsetof(ShrubInstance, type) == 0x40 && offsetof(ShrubInstance, colour) == 0x44);
static_assert(offsetof(ShrubInstance, grid) == 0x48 && offsetof(ShrubInstance, drawDistance) == 0x50);
static_assert(offsetof(ShrubInstance, lightCount) == 0x51 && offsetof(ShrubInstance, groupBit) == 0x52);
static_assert(offsetof(ShrubInstance, flags) == 0x53 && offsetof(ShrubInstance, lights) == 0x54);

// The next instance record of the same type (records vary in size with their light count).
inline TieInstance* TIE_NextInstance(TieInstance* tie) {
  return reinterpret_cast<TieInstance*>(reinterpret_cast<uint8_t*>(tie) + sizeof(TieInstance) +
                                        sizeof(SceneryLight) * tie->lightCount);
}
inline ShrubInstance* SHRUB_NextInstance(ShrubInstance* shrub) {
  return reinterpret_cast<ShrubInstance*>(reinterpret_cast<uint8_t*>(shrub) + sizeof(ShrubInstance) +
                                          sizeof(SceneryLight) * shrub->lightCount);
}

// The level's ties and shrubs as the BOG loader leaves them.
struct SceneryLevel {
  TieType* tieTypes;
  uint32_t tieTypeCount;
  TieInstance* ties;
  uint32_t tieCount;
  ShrubType* shrubTypes;
  uint32_t shrubTypeCount;
  ShrubInstance* shrubs;
  uint32_t shrubCount;
};

// Hands the tie and shrub code the loaded level (null: none). The record is copied.
void TIE_SetLevel(const SceneryLevel* level);
const SceneryLevel* TIE_GetLevel();

// ---- Drawing ---------------------------------------------------------------------------------

// Queues every visible tie whose draw-group bit is in the mask (world drawing, view position).
void TIE_DrawAll(const VEC3* reference, uint32_t groupMask);
// Draws the ties queued as shadow receivers by the last TIE_DrawAll again.
void TIE_DrawDeferred();
// Pass 0 draws the opaque shrubs, 1 the fading ones, any other value both.
void SHRUB_DrawAll(const VEC3* reference, uint32_t groupMask, const VEC4* receiverSphere, int32_t pass);
void SHRUB_SetDrawState();

// The levels of detail a tie is queued with at distance d: one or two entries {lod 0 near / 1
// far, opaque, alpha}; receiver: it may be queued as a shadow receiver.
struct TieLodChoice {
  uint32_t count;
  struct {
    uint8_t lod, opaque, alpha;
  } entry[2];
  uint8_t receiver;
};
TieLodChoice TIE_ChooseLods(float distance, float nearDistance, float fadeLength);
// The alpha a shrub is drawn with at squared distance d2 for draw distance D: -1 not drawn,
// else the alpha (255 for an opaque shrub) and the pass that draws it.
int32_t SHRUB_GetAlpha(float distanceSq, uint8_t drawDistance, int32_t* pass);

// ---- Grid boxes ------------------------------------------------------------------------------

int32_t TIE_GetGridBox(VEC3* min, VEC3* max, const TieInstance* tie);
void TIE_AddGridBox(VEC3* min, VEC3* max, const TieInstance* tie);
int32_t TIE_GetCentreGridBox(VEC3* min, VEC3* max, const TieInstance* tie);
void TIE_RemoveFromGrid(TieInstance* tie);
int32_t SHRUB_GetGridBox(VEC3* min, VEC3* max, const ShrubInstance* shrub);
void SHRUB_AddGridBox(VEC3* min, VEC3* max, const ShrubInstance* shrub);
int32_t SHRUB_GetCentreGridBox(VEC3* min, VEC3* max, const ShrubInstance* shrub);
void SHRUB_RemoveFromGrid(ShrubInstance* shrub);
