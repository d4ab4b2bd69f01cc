// The BOG level description (docs/formats/bog.md): everything placed in a level, used in place
// inside the level archive. BOG_LoadFile checks the whole file, turns its stored offsets into
// pointers once and builds the information record that the rest of the game reads.
#pragma once
#include <cstddef>
#include <cstdint>

#include "ENGINE/moby.h"
#include "ENGINE/tie.h"
#include "SHARED/maths.h"
#include "SHARED/signature.h"

enum {
  BOG_VERSION = 58,
  BOG_HEADER_SIZE = 116,
  BOG_TAG = 0x20474F42,  // "BOG " read as a little-endian word
  BOG_MEM_CATEGORY = 15,
  BOG_TYPE_SIZE = 24,
  BOG_TIE_INSTANCE_BASE = 100,
  BOG_SHRUB_INSTANCE_BASE = 84,
  BOG_CURVE_SIZE = 24,
  BOG_TABLE3_SIZE = 16,
  BOG_POINT_LIGHT_SIZE = 24,
  BOG_DIR_LIGHT_SIZE = 20,
};

struct BogHeader {
  uint32_t tag;
  uint32_t version;
  uint32_t fileSize;
  Signature nogSignature;
  uint32_t colour;  // ABGR
  uint32_t pointLights, pointLightCount;
  uint32_t dirLights, dirLightCount;
  uint32_t table1, table1Count;
  uint32_t mobyTypes, mobyTypeCount;
  uint32_t mobys, mobyCount;
  uint32_t table2, table2Count;
  uint32_t table3, table3Count;
  uint32_t curves, curveCount;
  uint32_t tieTypes, tieTypeCount;
  uint32_t tieInstances, tieInstanceCount;
  uint32_t shrubTypes, shrubTypeCount;
  uint32_t shrubInstances, shrubInstanceCount;
};
static_assert(sizeof(BogHeader) == BOG_HEADER_SIZE);
static_assert(offsetof(BogHeader, shrubInstanceCount) == 0x70);

struct BogCurve {
  uint32_t unused0;
  VEC4* points;            // +4 (file: offset)
  void* extra;             // +8 (file: offset, 0 = none)
  uint32_t unused12[2];
  uint16_t pointCount;     // +20
  uint8_t valuesPerPoint;  // +22 data values each point carries
  uint8_t unused23;
};
static_assert(sizeof(BogCurve) == BOG_CURVE_SIZE);

// The further block of a curve: the length of the segment starting at each point (the last
// point's 0), the total length, then each point's data values in point order.
inline const float* BOG_CurveLengths(const BogCurve* c) { return static_cast<const float*>(c->extra); }
inline float BOG_CurveTotal(const BogCurve* c) { return c->extra ? BOG_CurveLengths(c)[c->pointCount] : 0.0f; }
// The values of a point, null when the curve has none.
inline const float* BOG_CurvePointValues(const BogCurve* c, uint32_t point) {
  if (!c->extra || !c->valuesPerPoint || point >= c->pointCount) return nullptr;
  return BOG_CurveLengths(c) + c->pointCount + 1 + point * c->valuesPerPoint;
}

struct BogTable3Record {
  uint32_t words[3];
  void* target;            // +12 (file: offset, 0 = none)
};
static_assert(sizeof(BogTable3Record) == BOG_TABLE3_SIZE);

// The information record (112 bytes): 28 words.
struct BogInfo {
  uint32_t colour;
  void* pointLights;
  uint32_t pointLightCount;
  void* dirLights;
  uint32_t dirLightCount;
  ShrubType* shrubTypes;
  uint32_t shrubTypeCount;
  ShrubInstance* shrubInstances;
  uint32_t shrubInstanceCount;
  TieType* tieTypes;
  uint32_t tieTypeCount;
  TieInstance* tieInstances;
  uint32_t tieInstanceCount;
  MobyType* mobyTypes;
  uint32_t mobyTypeCount;
  void* table1;
  uint32_t table1Count;
  Moby* mobys;
  uint32_t mobyCount;
  void* table2;
  uint32_t table2Count;
  BogTable3Record* table3;
  uint32_t table3Count;
  BogCurve* curves;
  uint32_t curveCount;
  uint32_t unused[3];
};
static_assert(sizeof(BogInfo) == 112);

// The level's information record (null until a BOG file with tables is loaded) and the first
// byte of the loaded BOG data, from which pvars links are counted.
extern BogInfo* BOG_Info;
extern uint8_t* BOG_DataBase;
// Bytes of the loaded BOG data: links beyond them are refused.
extern uint32_t BOG_DataSize;

// Checks the file, converts it in place and builds BOG_Info: 1, or 0 after a report with nothing
// converted. `available` is the number of bytes the data really has (the asset's data size);
// the header's own size word may not pass it. With `check` set, a NOG signature other than the
// header's is reported and loading goes on.
int BOG_LoadFile(void* data, uint32_t available, Signature nog, int check);
// An information record with the colour and no tables (a BOG file without tables).
int BOG_MakeEmptyInfo(uint32_t colour);
// Forgets the level (tests, and a module that outlives one level).
void BOG_Reset(void);
