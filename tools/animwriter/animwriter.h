// Writer of skinned GDE meshes and animation sets (docs/formats/skin.md, docs/formats/anim.md)
// from a small text description of a character: its joints and bind pose, materials, mesh strips
// per LOD, and animations given as key lists. The description language is in
// docs/formats/character.md. Tests build their fixtures with it; the animwriter command writes
// the two files into an archive source folder for wadtool.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace animw {

struct Joint {
  std::string name;
  int parent = -1;  // index, -1 for a root
  float rotation[4] = {0, 0, 0, 1};
  float scale[3] = {1, 1, 1};
  float translation[3] = {0, 0, 0};  // pose units (800 to one world unit)
};

struct Material {
  uint32_t passes = 1;  // layers
  bool texOffset = false;
  std::vector<std::string> textures;  // texture names, hashed to signatures
};

struct Vertex {
  float position[3] = {0, 0, 0};
  float normal[3] = {0, 1, 0};
  uint8_t u = 0, v = 0;
};

// A triangle strip driven by one joint.
struct Strip {
  int lod = 0;
  int part = 0;       // part bit number 0 to 15 (hardware-skinned)
  int material = 0;
  int joint = 0;
  std::vector<Vertex> vertices;
};

struct Key {
  float time = 0;
  float rotation[4] = {0, 0, 0, 1};
  float translation[3] = {0, 0, 0};
  float scale[3] = {1, 1, 1};
};

struct Channel {
  int lod = 0;
  int joint = 0;
  uint8_t components = 0;  // 0x1 rotation, 0x2 translation, 0x4 scale
  std::vector<Key> keys;
};

struct Event {
  float time = 0;
  uint32_t id = 0;     // first word of the event record
  int32_t kind = -1;   // with a sound: 0 sound, 1 footstep, 3 command (the record's word at +12)
  uint32_t sound = 0;  // the sound's name signature (+20)
};

struct Animation {
  std::string name;
  float duration = 1;
  float radius = 1;
  uint16_t flags = 0;  // 0x1 root unblended, 0x2 loops
  uint8_t groupBit = 0;
  std::vector<Event> events;
  std::vector<Channel> channels;  // each LOD's channels in joint order
};

struct Character {
  std::string name = "character";
  bool hardware = true;   // hardware-skinned (command lists) or software-skinned (parts)
  int skeletonLods = 1;   // LODs 0 to n-1 share the one skeleton
  int headJoint = -1;
  std::vector<int> boneList;  // empty: none
  std::vector<int> jointMap;  // empty: none
  bool mirrorFace = false;    // front face written as 0x9B000000 instead of 0x9B000001
  float scale = 1.0f;         // the model's scale (the mesh header's fourth word)
  float shadowSize = 0.0f;    // half size of its ground shadow (header +56); 0: none
  std::vector<Joint> joints;
  std::vector<Material> materials;
  std::vector<Strip> strips;
  std::vector<Animation> animations;
};

bool ParseCharacter(const std::string& text, Character* out, std::string* error);

// Where the writer put things (offsets from the file start), so tests can reach and damage them.
struct SkinFile {
  std::vector<uint8_t> bytes;
  uint32_t meshHeader = 0, materials = 0, textures = 0, joints = 0, bindPose = 0, boneList = 0, jointMap = 0,
           parts = 0, vertices = 0;
  uint32_t skeleton[6] = {};
  uint32_t commandList[6] = {};
  std::vector<uint32_t> textureSignatures;
};

struct AnimFile {
  std::vector<uint8_t> bytes;
  uint32_t records = 0;                            // animation records
  std::vector<uint32_t> events;                    // per animation, 0 when none
  std::vector<std::vector<uint32_t>> channels;     // per animation, per LOD: channel list, 0 when none
};

// Hardware-skinned vertex type of the written strips: one float weight, float normal and position.
constexpr uint32_t kHardwareVertexType = 0x7E0;
constexpr uint32_t kHardwareVertexBytes = 28;

bool WriteSkin(const Character& c, SkinFile* out, std::string* error);
bool WriteAnimSet(const Character& c, AnimFile* out, std::string* error);

// Quantised key fields as the files store them.
uint64_t PackRotation(const float q[4]);
uint32_t PackScale(const float s[3]);

}  // namespace animw
