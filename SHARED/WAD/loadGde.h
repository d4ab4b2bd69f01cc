// GDE model files (docs/formats/gde.md): every drawable model of a level that is not skinned.
// LOADER_LoadGdeFile checks a file whole, converts its stored offsets into pointers once,
// registers its textures, copies its data into video memory, patches the graphics-engine commands
// of the file with the final data addresses and enters it into the model table.
#pragma once
#include <cstddef>
#include <cstdint>

#include "SHARED/WAD/loadCharacter.h"
#include "SHARED/maths.h"
#include "SHARED/signature.h"

// The header, texture table and materials are the same records as in the skinned files
// (SHARED/WAD/loadCharacter.h).
enum : uint32_t {
  GDE_MESH_STATIC = 0x10000000,
  GDE_MESH_GRID = 0x10000002,
  GDE_MESH_SHRUB = 0x10000003,
  GDE_MESH_TIE = 0x10000004,
  GDE_MESH_DEFORMABLE = 0x10000006,
  GDE_MAX_TEXTURES = 1024,
  GDE_TIE_ROWS = 6,        // row slots of the tie type data
  GDE_GE_BASE = 0x10000000,
  GDE_GE_VADDR = 0x01000000,
};

// The file header; it is the model record the model table holds.
struct GDE_Model {
  uint32_t version;             // 0x00
  uint32_t meshType;            // 0x04
  uint32_t materialCount;       // 0x08
  GDE_Material* materials;      // 0x0C
  uint32_t textureCount;        // 0x10
  GDE_TextureEntry* textures;   // 0x14
  void* self;                   // 0x18: ties: the GDE data itself
  void* typeData;               // 0x1C: the mesh header (the model's game data)
  ANIM_Skeleton* skeletons[ANIM_LOD_COUNT];  // 0x20: skinned kinds only
  float shadowSize;             // 0x38
  uint32_t unused3C;
};
static_assert(sizeof(GDE_Model) == 64);
static_assert(offsetof(GDE_Model, typeData) == 0x1C);
static_assert(offsetof(GDE_Model, shadowSize) == 0x38);

struct GDE_DrawRecord {          // 32 bytes: a translucent piece
  VEC4 centre;
  uint16_t triangleCount;        // +16
  uint8_t groupBit;              // +18
  uint8_t unused19;
  GDE_Material* material;        // +20 (file: material index)
  VEC4* centroids;               // +24
  uint8_t* triangles;            // +28: three 24-byte vertices per triangle
};
static_assert(sizeof(GDE_DrawRecord) == 32);

struct GDE_QuadNode {            // 44 bytes
  float min[3], max[3];
  uint32_t cls;
  GDE_QuadNode* children[4];     // +28
};
static_assert(sizeof(GDE_QuadNode) == 44);

struct GDE_StaticItem {          // 40 bytes: a command block and its vertex block
  uint16_t node;
  uint16_t unused2;
  uint16_t commandSize;          // +4
  uint16_t dataSize;             // +6
  uint32_t* commands;            // +8
  uint32_t* commandsInUse;       // +12
  uint8_t* data;                 // +16
  uint8_t* dataInUse;            // +20
  VEC4 sphere;                   // +24
};
static_assert(sizeof(GDE_StaticItem) == 40);

struct GDE_StaticSection {       // 16 bytes
  uint16_t groupBit;
  uint16_t itemCount;            // +2
  GDE_StaticItem* items;         // +4
  uint16_t drawCount;            // +8
  uint16_t unused10;
  GDE_DrawRecord* draws;         // +12
};
static_assert(sizeof(GDE_StaticSection) == 16);

struct GDE_StaticGroup {         // 8 bytes
  uint16_t material;
  uint16_t sectionCount;         // +2
  GDE_StaticSection* sections;   // +4
};
static_assert(sizeof(GDE_StaticGroup) == 8);

struct GDE_StaticMesh {
  uint32_t version;              // 4
  float scale;                   // +4
  uint32_t unused8[2];
  uint32_t groupCount;           // +16
  GDE_StaticGroup* groups;       // +20
  GDE_QuadNode* root;            // +24: null without a quadtree
};
static_assert(sizeof(GDE_StaticMesh) == 28);

struct GDE_ShrubData {           // the first 60 bytes of the shrub type data
  uint32_t version;              // 2
  uint32_t vertexType;           // +4
  float modelScale;              // +8: x 100
  float textureScale;            // +12
  uint32_t material;             // +16
  uint32_t unused20[4];
  uint32_t commandSize;          // +36
  uint32_t* commands;            // +40
  uint32_t* commandsInUse;       // +44: the call list drawn
  uint32_t dataSize;             // +48
  uint8_t* data;                 // +52
  uint8_t* dataInUse;            // +56
};
static_assert(sizeof(GDE_ShrubData) == 60);

struct GDE_TieSubmesh {          // 16 bytes
  uint8_t unused0[2];
  uint8_t material;              // +2
  uint8_t groupBit;              // +3
  uint32_t commandSize;          // +4
  uint32_t* commands;            // +8: first word in the file: a vertex index
  uint32_t* commandsInUse;       // +12
};
static_assert(sizeof(GDE_TieSubmesh) == 16);

struct GDE_DebrisPiece {         // 20 bytes
  uint32_t groupBit;
  uint32_t unused4[3];
  float radius;                  // +16
};
static_assert(sizeof(GDE_DebrisPiece) == 20);

struct GDE_TieRow {              // 48 bytes: one level of detail
  uint32_t unused0;
  float scale;                   // +4: x 1/32768 at the first load
  uint32_t unused8;
  uint32_t vertexSize;           // +12
  uint8_t* vertices;             // +16
  uint8_t* verticesInUse;        // +20
  uint32_t submeshCount;         // +24
  GDE_TieSubmesh* submeshes;     // +28
  uint16_t drawCount;            // +32
  uint16_t unused34;
  GDE_DrawRecord* draws;         // +36
  uint32_t debrisCount;          // +40
  GDE_DebrisPiece* debris;       // +44
};
static_assert(sizeof(GDE_TieRow) == 48);

struct GDE_TieData {             // 0x138 bytes
  uint32_t version;              // 5
  uint32_t rowCount;             // +4, at most 6
  GDE_TieRow rows[GDE_TIE_ROWS]; // +8
  VEC4 sphere;                   // +0x128: centre and radius x 100
};
static_assert(sizeof(GDE_TieData) == 0x138);
static_assert(offsetof(GDE_TieData, sphere) == 0x128);

struct GDE_GridLevel {           // 12 bytes
  uint32_t rows;
  uint32_t columns;
  uint8_t* vertices;             // 14 bytes each
};
static_assert(sizeof(GDE_GridLevel) == 12);

struct GDE_GridPatch {           // 44 bytes
  uint8_t levels;                // n
  uint8_t a, b;                  // level-0 size exponents
  uint8_t unused3[21];
  GDE_GridLevel* levelTable;     // +24
  uint8_t unused28[16];
};
static_assert(sizeof(GDE_GridPatch) == 44);

struct GDE_GridMesh {
  uint32_t patchCount;
  GDE_GridPatch* patches;        // +4
};

enum { GDE_GRID_VERTEX_SIZE = 14, GDE_DEFORMABLE_HEADER_SIZE = 72 };

// The model slot of a GDE asset (0 to 255), or -1. The second argument has no effect.
int32_t LOADER_LoadGdeFile(WadAsset* asset, int32_t unused = 0);
