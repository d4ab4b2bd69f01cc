// Writer of GDE model files (docs/formats/gde.md): the static world and sky meshes, shrubs, ties,
// deformable meshes and grid meshes, with their materials, texture tables, graphics-engine command
// blocks and vertex blocks. Offsets are counted from the first byte of the file.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tools/levelwriter/blob.h"

namespace lvlw {

constexpr uint32_t kGdeVersion = 0x10011;
constexpr uint32_t kGdeHeaderSize = 64;
constexpr uint32_t kGdeMaterialSize = 248;
constexpr uint32_t kGdeLayerSize = 60;
constexpr uint32_t kGdeMaxLayers = 2;     // layers that fit a material record
constexpr uint32_t kGdeMaxFrames = 8;
constexpr uint32_t kGdeTextureEntrySize = 20;
constexpr uint32_t kGdeVertexSize = 16;
constexpr uint32_t kGdeGridVertexSize = 14;
constexpr uint32_t kGdeTypeDataSize = 0x138;  // shrub and tie type data: six rows, then the sphere
constexpr uint32_t kGdeTieRows = 6;

enum GdeMeshType : uint32_t {
  kMeshStatic = 0x10000000,
  kMeshSkin = 0x10000001,
  kMeshGrid = 0x10000002,
  kMeshShrub = 0x10000003,
  kMeshTie = 0x10000004,
  kMeshDeformable = 0x10000006,
};

// One vertex as the writer takes it; stored as 16 bytes (u16 u, v; u16 colour; s8 normal x, y, z
// and a pad byte; s16 x, y, z scaled to the model's position scale).
struct GdeVertex {
  float x = 0, y = 0, z = 0;
  float u = 0, v = 0;          // texture coordinates in repeats of the texture
  uint16_t colour = 0xFFFF;    // 4-4-4-4 or 5-5-5-1 as the vertex type says
  int8_t nx = 0, ny = 127, nz = 0;
};

// Geometry of one drawn piece: triangle strips of vertices (a strip of 3 is one triangle).
struct GdeStrips {
  std::vector<std::vector<GdeVertex>> strips;
  uint32_t VertexCount() const;
};

struct GdeLayer {
  std::vector<uint16_t> frames;  // texture-table indices, 1 to 8
  float uOffset = 0, vOffset = 0, uSpeed = 0, vSpeed = 0;
  uint8_t blendOp = 0, blendKind = 0, envMix = 0, passFlags = 0;
};

struct GdeMaterial {
  uint32_t flags = 0;
  std::vector<GdeLayer> layers;  // 0 to 2
};

// A translucent piece (a 32-byte draw record with its triangles and centroids).
struct GdePiece {
  uint8_t material = 0;
  uint8_t groupBit = 0;
  std::vector<GdeVertex> triangles;  // three vertices per triangle
};

// A debris piece record of a tie (20 bytes: group bit, radius).
struct GdeDebris {
  uint32_t groupBit = 0;
  float radius = 0;
};

struct GdeSubmesh {
  uint8_t material = 0;
  uint8_t groupBit = 0;
  GdeStrips geometry;
};

struct GdeTieRow {
  std::vector<GdeSubmesh> submeshes;
  std::vector<GdePiece> pieces;
  std::vector<GdeDebris> debris;
};

struct GdeItem {  // one command block with its vertex block in a static mesh
  GdeStrips geometry;
};

struct GdeSection {
  uint16_t groupBit = 0;
  std::vector<GdeItem> items;
  std::vector<GdePiece> pieces;
};

struct GdeGroup {
  uint16_t material = 0;
  std::vector<GdeSection> sections;
};

struct GdeGridPatch {
  uint8_t levels = 1;   // n: level 0 is stored, levels 1 to n - 1 are built by the loader
  uint8_t a = 0, b = 0; // level 0 has 1 << a rows of 2 (1 << b) + 2 vertices
  std::vector<uint8_t> vertices;  // level 0, 14 bytes each; empty: a flat generated sheet
};

// Damage applied while writing, for the tests of broken files.
struct GdeOverrides {
  int64_t version = -1;
  int64_t meshVersion = -1;
  int64_t tieRowCount = -1;
};

struct GdeModel {
  uint32_t meshType = kMeshTie;
  std::vector<uint32_t> textures;  // texture signatures
  std::vector<GdeMaterial> materials;
  float shadowSize = 0;
  float boundingSphere[4] = {0, 0, 0, 0};  // shrub and tie: centre and radius, in model units
  uint32_t vertexType = 0x13A;

  // Static mesh (world and sky).
  std::vector<GdeGroup> groups;
  bool quadtree = true;   // build a quadtree over the items (world meshes)
  // Shrub.
  uint8_t shrubMaterial = 0;
  float textureScale = 1.0f;
  GdeStrips shrubGeometry;
  // Tie: rows 0 (near) and 1 (far) are the levels of detail.
  std::vector<GdeTieRow> rows;
  // Deformable mesh: the six blocks its header points at (empty blocks get 16 zero bytes).
  std::vector<uint8_t> deformableBlocks[6];
  // Grid mesh.
  std::vector<GdeGridPatch> patches;

  GdeOverrides overrides;
};

// Where the writer put things, for tests that check or damage the file.
struct GdeLayout {
  uint32_t materials = 0, textures = 0, typeData = 0;
  std::vector<uint32_t> tieCommandBlocks;    // every tie command block, row by row
  std::vector<uint32_t> tieVertexBlocks;     // per row
  std::vector<uint32_t> staticItems;         // every static mesh item record
  std::vector<uint32_t> gridPatches;
  std::vector<uint32_t> offsetWords;         // every word that holds an offset
};

// Builds the file; false with a message when the description cannot be written.
bool WriteGde(const GdeModel& model, std::vector<uint8_t>* out, std::string* error, GdeLayout* layout = nullptr);

// A flat square sheet of n x n quads (2 n n triangles) as strips, centred on the origin.
GdeStrips MakeSheet(float size, uint32_t n, float height = 0.0f);
// A box of the given half extents as twelve triangles.
GdeStrips MakeBox(float hx, float hy, float hz);

}  // namespace lvlw
