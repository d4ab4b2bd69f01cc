// The level description file (docs/formats/level-json.md): one JSON file per level naming its
// textures, models, world and sky meshes, lights, ties and shrubs, moby types with their forms,
// placed mobys with their pvars by field name (checked against the type's declaration text),
// curves and trigger volumes. BuildLevel turns it into the assets of the level archive.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tools/levelwriter/bogwriter.h"
#include "tools/levelwriter/json.h"
#include "tools/wadtool/wadwriter.h"

namespace lvlw {

// A hero skin of the disc: its mesh file (a skinned GDE) and optional texture file, written
// under the disc's art folder with the skin list (docs/formats/skins.md).
struct SkinBuild {
  std::string mesh;                  // file name in the art folder
  std::vector<uint8_t> meshBytes;
  std::string texture;               // empty: none
  std::vector<uint8_t> textureBytes;
  uint32_t textureSignature = 0;
};

struct LevelBuild {
  std::string archivePath;           // the game's path of the level archive
  std::vector<SkinBuild> skins;      // the disc's hero skins, by skin number
  std::vector<wadw::Asset> assets;   // everything the archive holds
  BogLevel bog;                      // the level description as written into the BOG asset
  std::map<std::string, uint32_t> mobyIndex;  // placed moby name -> index into bog.mobys
  // Further files of the disc by the game's path (the HUD's text databases and glyph tables).
  std::vector<std::pair<std::string, std::vector<uint8_t>>> discFiles;
};

// baseDir: where file names in the description are counted from. False with a message that names
// the place in the description.
bool BuildLevel(const Json& root, const std::string& baseDir, LevelBuild* out, std::string* error);
// Reads and builds a description file.
bool BuildLevelFile(const std::string& path, LevelBuild* out, std::string* error);
// The archive file for the built level.
std::vector<uint8_t> PackLevel(const LevelBuild& level, std::string* error);
// Writes the level archive into a disc folder at the file the game opens for the archive's path
// (as the file layer maps it), with the disc's probe file; *wadFile gets the archive's file.
bool WriteLevelDisc(const LevelBuild& level, const std::string& discDir, std::string* wadFile, std::string* error);

// Matrix of a placement: yaw in degrees about y (forward along +z at 0), uniform scale, position.
Matrix Placement(float x, float y, float z, float yawDegrees, float scale);

}  // namespace lvlw
