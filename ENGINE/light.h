// Lighting: turns the level's lights, the baked lights of ties and shrubs and the frame's dynamic
// lights into the GE's ambient colour and four hardware lights for one point at a time, written
// as GE words straight into the display list (inline or as a call list a later pass calls).
//
// Level lights come from the level description: directional lights of 20 bytes (vector toward
// the light, one word, colour 0x00BBGGRR) and point lights of 24 bytes (position, one word,
// colour, radius). Baked lights are 8-byte records: s8 x, y, z direction from the light in
// 1/127 units, one byte, colour.
#pragma once
#include <cstdint>

#include "SHARED/maths.h"

enum {
  LIGHT_DYNAMIC_MAX = 128,
  LIGHT_GE_LIGHTS = 4,
  LIGHT_CANDIDATES = 16,
  LIGHT_MATERIAL_SIZE = 248,
  // The longest block any mode writes, with the two words of a call list's jump and its return.
  LIGHT_BLOCK_MAX_WORDS = 2 + 5 + 9 * LIGHT_GE_LIGHTS + 1 + 1,
};

// Light modes of LIGHT_WriteBlock.
enum {
  LIGHT_MODE_DYNAMIC = 0,  // the frame's dynamic lights as GE point lights
  LIGHT_MODE_BAKED = 1,    // baked lights, then dynamic lights as directional ones
  LIGHT_MODE_ALL = 2,      // the strongest of the directional, level point and dynamic lights
  LIGHT_MODE_POINTS = 3,   // level point and dynamic lights
  LIGHT_MODE_DIRECTIONAL = 4,
  LIGHT_MODE_PLAIN = 5,    // ambient only
  LIGHT_MODE_LEVEL = 6,    // directional and level point lights
  LIGHT_MODE_LEVEL_POINTS = 7,
  LIGHT_MODE_LEVEL_3 = 8,  // mode 6 within three lights
};

struct DirectionalLight {
  VEC3 direction;  // toward the light
  uint32_t unused;
  uint32_t colour;  // 0x00BBGGRR
};
static_assert(sizeof(DirectionalLight) == 20);

struct PointLight {
  VEC3 position;
  uint32_t unused;
  uint32_t colour;
  float radius;
};
static_assert(sizeof(PointLight) == 24);

struct BakedLight {
  int8_t x, y, z;  // direction from the light, 1/127 units
  uint8_t unused;
  uint32_t colour;
};
static_assert(sizeof(BakedLight) == 8);

// Begins as a PointLight does, so that the light picker reads both alike.
struct DynamicLight {
  VEC3 position;
  uint32_t spare;
  uint32_t colour;
  float radius;
  float reach;          // 5 x radius
  float reachSquared;
  float invHalfRadius;  // 2 / radius
  float halfRadius;
};
static_assert(sizeof(DynamicLight) == 40);

struct PickedLight {
  float strength;
  VEC3 direction;  // unit vector toward the light
  uint32_t colour;
};

extern DynamicLight dynamicLights[LIGHT_DYNAMIC_MAX];
extern uint32_t dynamicLightCount;
extern uint32_t lightAmbient;  // 0xAABBGGRR
extern const MATRIX4* lightTransform;
extern uint8_t defaultMaterial[LIGHT_MATERIAL_SIZE];

void LIGHT_AddDynamic(const VEC3* position, uint32_t colour, float radius);
void LIGHT_ClearDynamic();
void LIGHT_SetAmbient(uint32_t colour);
void LIGHT_SetTransform(const MATRIX4* transform);
// The fixed two-light set-up of menu models, through the display-list library.
void LIGHT_Apply();
void LIGHT_InitMaterial();

// A block for a point by mode with the level's lights, written at the list cursor.
void LIGHT_SetupAtPoint(const VEC3* point, int32_t mode, uint32_t count, const BakedLight* baked);
void LIGHT_SetupAtPointWithLists(const VEC3* point, int32_t mode, uint32_t count, const BakedLight* baked,
                                 uint32_t dirCount, const DirectionalLight* dirList, uint32_t pointCount,
                                 const PointLight* pointList);
// The same block recorded as a call list that the list itself jumps over; null without room.
void* LIGHT_BuildCallList(const VEC3* point, int32_t mode, uint32_t count, const BakedLight* baked);
// Up to two directional lights, then the strongest level point and dynamic lights, lightCount in all.
void LIGHT_WriteBlockAtPoint(const VEC3* point, uint32_t lightCount, uint32_t ambient);
void LIGHT_WriteBlockNearOnly(const VEC3* point, uint32_t lightCount, uint32_t ambient);
void* LIGHT_BuildCallListAtPoint(const VEC3* point, uint32_t lightCount, uint32_t ambient);

// Building blocks, also for object code that writes its own lighting. Each returns the position
// after the last word (or entry) written; no light at or above LIGHT_GE_LIGHTS is ever written.
PickedLight* LIGHT_PickStrongest(PickedLight* start, PickedLight* write, PickedLight* end, const void* list,
                                 uint32_t count, uint32_t stride, const VEC3* point);
uint32_t* LIGHT_WriteGeLights(uint32_t* out, uint32_t first, const PickedLight* begin, const PickedLight* end);
uint32_t* LIGHT_WriteNearLights(uint32_t* out, uint32_t* written, const VEC3* point, uint32_t first, uint32_t capacity,
                                const void* list, uint32_t count, uint32_t stride);
uint32_t* LIGHT_WriteLevelAndNear(uint32_t* out, uint32_t* written, const VEC3* point, uint32_t lightCount,
                                  const DirectionalLight* dirList, uint32_t dirCount, const PointLight* pointList,
                                  uint32_t pointCount);
uint32_t* LIGHT_WriteLevelAndDynamic(uint32_t* out, uint32_t* written, const VEC3* point, uint32_t lightCount,
                                     const DirectionalLight* dirList, uint32_t dirCount, const PointLight* pointList,
                                     uint32_t pointCount);
uint32_t* LIGHT_WriteNearOnly(uint32_t* out, uint32_t* written, const VEC3* point, uint32_t lightCount,
                              const PointLight* pointList, uint32_t pointCount);
uint32_t* LIGHT_WriteBlock(uint32_t* out, const VEC3* point, int32_t mode, uint32_t count, const BakedLight* baked,
                           uint32_t dirCount, const DirectionalLight* dirList, uint32_t pointCount,
                           const PointLight* pointList);
