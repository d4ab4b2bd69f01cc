// Writer of collision data: a triangle soup with surface ids becomes a "COL " file (version 8)
// with face and edge planes and the sector grid (docs/formats/col.md); a list of surface types
// becomes a "STD " file (version 3), sorted by id (docs/formats/std.md). Meshes come from code or
// from the small text description that the colwriter command reads (docs/formats/col.md, "The
// description text").
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tools/wadtool/wadwriter.h"

namespace colw {

constexpr uint32_t kMeshVersion = 8;
constexpr uint32_t kSurfaceVersion = 3;
constexpr uint32_t kHeaderSize = 88;
constexpr uint32_t kTriangleSize = 76;
// The level finds its surface type definitions as this data asset.
constexpr uint32_t kSurfaceAssetSignature = 65;
constexpr uint32_t kSurfaceAssetType = 11;
constexpr uint32_t kWorldCollisionType = 2;

struct Vec3 {
  float x, y, z;
};

// The id of a surface type: the case-insensitive signature of its name.
uint32_t SurfaceId(const std::string& name);

struct Surface {
  std::string name;      // for messages; the id is SurfaceId(name) unless id is set
  uint32_t id = 0;
  uint32_t flags = 0;    // low 16 bits become the polygon flags of the type's triangles
  uint32_t sound = 0;    // sound signature (0: none)
  int8_t soundParam = 0;
};

struct Triangle {
  uint32_t v[3];         // counter-clockwise seen from the front
  uint32_t surface;      // surface id
};

// A triangle soup. The shape helpers add closed solids whose faces point outward.
struct Mesh {
  std::vector<Vec3> vertices;
  std::vector<Triangle> triangles;

  uint32_t AddVertex(Vec3 p);
  void AddTriangle(uint32_t a, uint32_t b, uint32_t c, uint32_t surface);
  // Two triangles a-b-c and a-c-d; the corners run counter-clockwise seen from the front.
  void AddQuad(Vec3 a, Vec3 b, Vec3 c, Vec3 d, uint32_t surface);
  void AddBox(Vec3 min, Vec3 max, uint32_t surface);
  // A wedge over the box's footprint whose top rises along +z from min.y at min.z to max.y at
  // max.z (a vertical face at max.z, a flat bottom at min.y).
  void AddRamp(Vec3 min, Vec3 max, uint32_t surface);
  // Steps climbing along +z: step i is the box x [x, x + width], y [y, y + rise (i + 1)],
  // z [z + depth i, z + depth (i + 1)].
  void AddStairs(Vec3 origin, int steps, float width, float rise, float depth, uint32_t surface);
};

struct GridOptions {
  Vec3 cell{8.0f, 8.0f, 8.0f};  // grid cell size
};

struct ColStats {
  uint32_t triangles = 0;  // written
  uint32_t dropped = 0;    // degenerate triangles (no area) left out
  uint32_t sectors = 0;
  uint32_t listed = 0;     // entries of all sector lists
};

// The "COL " file of a mesh, or false with a message (no triangles, an index out of range, more
// than the format's 16-bit indices allow, a grid too fine).
bool WriteCol(const Mesh& mesh, const GridOptions& grid, std::vector<uint8_t>* out, std::string* error,
              ColStats* stats = nullptr);

// The "STD " file of a surface list, sorted by id; false for an empty list or a repeated id.
bool WriteStd(std::vector<Surface> surfaces, std::vector<uint8_t>* out, std::string* error);

// What a description text gives.
struct Description {
  Mesh mesh;
  std::vector<Surface> surfaces;
  GridOptions grid;
};
bool ParseDescription(const std::string& text, Description* out, std::string* error);

// Assets for wadw::BuildImage: the surface type definitions under the asset the level looks up,
// and a world collision mesh.
wadw::Asset SurfaceAsset(std::vector<uint8_t> stdFile);
wadw::Asset WorldCollisionAsset(const std::string& name, std::vector<uint8_t> colFile);

}  // namespace colw
