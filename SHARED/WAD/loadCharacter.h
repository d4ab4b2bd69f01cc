// Character loading: checks and converts in place the two file kinds of animated models, the
// skinned GDE file (hardware-skinned or software-skinned mesh, with materials, textures and
// per-LOD skeletons) and the animation set file. Formats: docs/formats/skin.md and
// docs/formats/anim.md.
//
// Every offset of a file is checked against the file's size before anything is converted, so a
// refused file is left exactly as it was and nothing outside it is read or written.
#pragma once
#include <cstddef>
#include <cstdint>

#include "ENGINE/anim_types.h"
#include "SHARED/WAD/wad.h"

enum : uint32_t {
  GDE_VERSION = 0x10011,
  GDE_MESH_SKIN = 0x10000001,     // hardware-skinned: prepared command lists per LOD
  GDE_MESH_SW_SKIN = 0x10000007,  // software-skinned: parts of single-joint vertices
  GDE_SKIN_MESH_VERSION = 12,
  GDE_SW_SKIN_MESH_VERSION = 1,
  GDE_MAX_LAYERS = 2,             // layers that fit in a material record
  GDE_MAX_LAYER_TEXTURES = 8,
  GDE_MATERIAL_TEXOFFSET = 0x40,  // material flag: apply the draw's texture offset
  LOAD_CHARACTER_SKIN_CATEGORY = 6,
  LOAD_CHARACTER_ANIM_CATEGORY = 7,
};
constexpr float ANIM_FILE_VERSION = 15.0f;

struct GDE_TextureEntry {
  Signature signature;
  uint8_t unused4[16];
};
static_assert(sizeof(GDE_TextureEntry) == 20);

struct GDE_MaterialLayer {
  uint16_t textureCount;
  uint16_t unused2;
  uint16_t textureIndex[GDE_MAX_LAYER_TEXTURES];  // into the model's texture table
  uint16_t textureSlot[GDE_MAX_LAYER_TEXTURES];   // filled by the loader
  uint8_t unused36[24];
};
static_assert(sizeof(GDE_MaterialLayer) == 60);

struct GDE_Material {
  uint32_t unused0[24];
  uint32_t word24;      // cleared by the loader
  uint32_t unused100;
  uint32_t flags;       // GDE_MATERIAL_TEXOFFSET
  uint32_t layerCount;  // also the number of drawing passes
  GDE_MaterialLayer layers[GDE_MAX_LAYERS];
  uint8_t unused232[16];
};
static_assert(sizeof(GDE_Material) == 248);
static_assert(offsetof(GDE_Material, layers) == 112);

// A part of a software-skinned mesh.
struct GDE_SkinPart {
  uint16_t lod;
  uint16_t material;
  uint32_t vertexCount;
  uint32_t firstVertex;  // byte offset from the vertex block
};
static_assert(sizeof(GDE_SkinPart) == 12);

// A source vertex of a software-skinned mesh.
struct GDE_SkinVertex {
  uint8_t joint;
  uint8_t unused1[19];
  uint8_t u, v;
  uint8_t unused22[2];
  float normal[3];
  float position[3];
};
static_assert(sizeof(GDE_SkinVertex) == 48);

struct GDE_SkinMesh {
  uint32_t version;
  uint32_t partCount;               // software-skinned
  uint32_t unused8[3];
  GDE_SkinPart* parts;              // software-skinned part table (always converted)
  uint32_t* commandLists[ANIM_LOD_COUNT];  // hardware-skinned, null when the LOD is missing
  uint32_t unused48;
  uint32_t vertexBytes;
  uint8_t* vertices;
  uint8_t* drawVertices;            // filled by the loader: where the vertices are drawn from
};
static_assert(sizeof(GDE_SkinMesh) == 64);
static_assert(offsetof(GDE_SkinMesh, commandLists) == 24);
static_assert(offsetof(GDE_SkinMesh, vertexBytes) == 52);

struct GDE_SkinModel {
  uint32_t version;
  uint32_t meshType;
  uint32_t materialCount;
  GDE_Material* materials;
  uint32_t textureCount;
  GDE_TextureEntry* textures;
  uint32_t unused24;
  GDE_SkinMesh* mesh;
  ANIM_Skeleton* skeletons[ANIM_LOD_COUNT];  // null for a LOD the model lacks
};
static_assert(sizeof(GDE_SkinModel) == 56);
static_assert(offsetof(GDE_SkinModel, skeletons) == 32);

// A texture handed over with the hero's skin: GIM data (or null: look it up in the archives).
struct LOAD_CHARACTER_Texture {
  void* data;
  uint32_t size;
  Signature signature;
};

// Checks and converts a skinned GDE file of size bytes; 1, or 0 after a report (file untouched).
int32_t ConvertMeshOffsets(uint8_t* gde, uint32_t size, const char* name);

// The archive form: converts once, then once per run sets the vertex address (VRAM copy of a
// hardware-skinned mesh), charges memory category 6 and registers the textures. 1 with
// *modelOut set to the file, else 0.
int32_t LOAD_CHARACTER_SkinGdeFile(WadAsset* asset, GDE_SkinModel** modelOut);
// The hero's skin, loaded by the launcher into a buffer of size bytes.
int32_t LOAD_CHARACTER_SkinGdeFile(const char* name, uint8_t* gde, uint32_t size, uint32_t listCount,
                                   const LOAD_CHARACTER_Texture* list, bool convert, int32_t textureOption,
                                   bool vram);
// The animation set of an asset, converted once (later calls clear the events' marks), or null
// after a report.
ANIM_AnimationSet* LOAD_CHARACTER_Anim(WadAsset* asset);
