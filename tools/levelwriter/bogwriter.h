// Writer of BOG level descriptions (docs/formats/bog.md): the header, the light tables, shrub and
// tie types with their instances, moby types with their forms and default pvars, the placed mobys
// with their pvars (links written as offsets from the start of the file), curves, trigger volumes
// and the two tables the level exporter defines.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/levelwriter/blob.h"

namespace lvlw {

constexpr uint32_t kBogVersion = 58;
constexpr uint32_t kBogHeaderSize = 116;
constexpr uint32_t kBogTypeSize = 24;
constexpr uint32_t kMobyTypeSize = 80;
constexpr uint32_t kMobySize = 128;
constexpr uint32_t kFormSize = 52;
constexpr uint32_t kCurveSize = 24;
constexpr uint32_t kTriggerSize = 144;
constexpr uint32_t kTable3Size = 16;
constexpr uint32_t kPointLightSize = 24;
constexpr uint32_t kDirLightSize = 20;
constexpr uint32_t kTieInstanceBase = 100;
constexpr uint32_t kShrubInstanceBase = 84;

using Matrix = std::array<float, 16>;
Matrix Identity(float x = 0, float y = 0, float z = 0);

struct BogPointLight {
  float x = 0, y = 0, z = 0;
  uint32_t colour = 0xFFFFFF;
  float radius = 1;
};
struct BogDirLight {
  float x = 0, y = -1, z = 0;
  uint32_t colour = 0xFFFFFF;
};

struct BogLightRecord {  // 8 bytes of an instance's own light list
  uint8_t bytes[8] = {};
};

struct BogShrubInstance {
  Matrix matrix = Identity();
  uint32_t colour = 0xFF808080;
  uint8_t drawDistance = 60;
  uint8_t groupBit = 0;
  uint8_t flags = 1;  // visible
  std::vector<BogLightRecord> lights;
};

struct BogTieInstance {
  Matrix matrix = Identity();
  float scale = 1, nearDistance = 60, fadeLength = 10;
  uint32_t ambient = 0xFF808080;
  uint8_t groupBit = 0;
  uint8_t flags = 1;  // visible
  uint8_t groupMask = 0xFF;
  std::vector<BogLightRecord> lights;
};

struct BogShrubType {
  uint32_t modelSignature = 0, gdeSignature = 0, collisionSignature = 0;
  std::vector<BogShrubInstance> instances;
};

struct BogTieType {
  uint32_t modelSignature = 0, gdeSignature = 0, collisionSignature = 0, meshGameDataSignature = 0;
  std::vector<BogTieInstance> instances;
};

struct BogForm {
  uint32_t modelSignature = 0, animSignature = 0, pcolSignature = 0, collisionSignature = 0;
  uint32_t meshGameDataSignature = 0, nameSignature = 0;
  float aimHeight = 0, aimRadius = 0;
};

struct BogMobyType {
  uint32_t nameSignature = 0;
  uint32_t pvarsSignature = 0;
  uint32_t pvarsSize = 0;
  std::vector<uint8_t> defaultPvars;  // empty: no default block; else pvarsSize bytes
  std::vector<BogForm> forms;
  int32_t experienceA = 0, experienceB = 0;
  uint8_t thirdTrack = 0, defaultState = 0, kind = 0;
};

enum class LinkKind { Moby, Trigger, Curve, Tie, Shrub };

// A link field of a pvars block: at `offset` in the block, the offset of the target record.
struct BogLink {
  uint32_t offset = 0;
  LinkKind kind = LinkKind::Moby;
  uint32_t target = 0;  // index of the moby, trigger or curve; for ties and shrubs the index of
                        // the instance counted over all types in type order
};

struct BogMoby {
  int32_t type = -1;  // index into the moby types; -1: a record of no type
  Matrix matrix = Identity();
  uint8_t form = 0, state = 0, materialByte = 0;
  uint32_t uid = 0, switchKey = 0, flags = 1;
  uint32_t colour = 0xFFFFFFFF, drawWord = 0;
  uint8_t texU = 0, texV = 0, shadow = 0;
  bool hasPvars = true;             // a pvars block of the type's size
  std::vector<uint8_t> pvars;       // its contents (shorter: padded with zeros)
  std::vector<BogLink> links;
};

struct BogCurve {
  std::vector<std::array<float, 4>> points;
  std::vector<uint8_t> extra;  // the block of the further offset (+8) as it stands; empty: made from the points
  std::vector<std::vector<float>> values;  // per point, all of one count (or none)
};

enum TriggerKind : uint8_t { kTriggerBox = 0, kTriggerSphere = 1, kTriggerCylinder = 2 };

struct BogTrigger {
  Matrix world = Identity();  // the unit shape into the world
  uint32_t nameSignature = 0;
  uint8_t kind = kTriggerBox;
};

struct BogTable3Record {
  uint32_t words[3] = {0, 0, 0};
  std::vector<uint8_t> target;  // the block of its offset (+12); empty: none
};

// Damage applied while writing, for the tests of broken files.
struct BogOverrides {
  const char* tag = nullptr;
  int64_t version = -1;
  int64_t sizeWord = -1;
};

struct BogLevel {
  uint32_t colour = 0xFF808080;
  uint32_t nogSignature = 0;
  std::vector<BogPointLight> pointLights;
  std::vector<BogDirLight> dirLights;
  std::vector<BogShrubType> shrubTypes;
  std::vector<BogTieType> tieTypes;
  std::vector<BogMobyType> mobyTypes;
  std::vector<BogMoby> mobys;  // written grouped by type, in type order (each type's run)
  std::vector<BogCurve> curves;
  std::vector<BogTrigger> triggers;  // table 2
  uint32_t table1Count = 0;          // table 1: records the exporter defines (written as zeros)
  uint32_t table1RecordSize = 16;
  std::vector<BogTable3Record> table3;
  BogOverrides overrides;
};

// Where the writer put things.
struct BogLayout {
  uint32_t pointLights = 0, dirLights = 0, shrubTypes = 0, shrubInstances = 0, tieTypes = 0, tieInstances = 0;
  uint32_t mobyTypes = 0, mobys = 0, curves = 0, triggers = 0, table1 = 0, table3 = 0;
  std::vector<uint32_t> mobyAt;       // per moby of the description: its record
  std::vector<uint32_t> pvarsAt;      // per moby of the description: its pvars block, 0 for none
  std::vector<uint32_t> formsAt;      // per moby type: its form records
  std::vector<uint32_t> tieInstanceAt, shrubInstanceAt, triggerAt, curveAt;
  uint32_t size = 0;
};

bool WriteBog(const BogLevel& level, std::vector<uint8_t>* out, std::string* error, BogLayout* layout = nullptr);

}  // namespace lvlw
