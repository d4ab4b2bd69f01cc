// Two small mesh effects rebuilt or redrawn every frame: the ring mesh (a textured band between two
// circles at different heights, handed to the depth-sorted translucent list) and the shield bubble
// (a sphere cap built once, drawn as three scrolling texture layers that face the camera and pulse).
#pragma once
#include <cstdint>

#include "SHARED/maths.h"

struct RingDesc {
  uint16_t repeats;  // texture repeats around the ring
  int16_t innerV;    // added to the call's v offset
  uint16_t innerColour, outerColour;  // ABGR 4444
  uint32_t segments;
  uint32_t texture;  // the default
};
static_assert(sizeof(RingDesc) == 16);
struct RingVertex {
  int16_t u, v;
  uint16_t colour;
  int8_t normal[3];
  uint8_t pad[3];
  float x, y, z;
};
static_assert(sizeof(RingVertex) == 24);

// target: a record whose first word points at the 64-byte matrix the ring is queued with. A
// texture of 0 means the description's. Null when the frame's memory or the queue is full.
void* EFFECT_BuildRingMesh(const RingDesc* desc, const void* target, uint16_t uOffset, uint16_t vOffset,
                           uint32_t texture, float innerRadius, float outerRadius, float height);

struct ShieldLayer {
  uint32_t colour;
  float uSpeed, vSpeed;  // a frame
  uint32_t textureSlot;
  uint32_t key;
  float uRepeat, vRepeat;
};
static_assert(sizeof(ShieldLayer) == 28);
struct ShieldDesc {
  uint32_t rings, segments;
  float capStart, capEnd, capRadius;
  float pulseAngle;  // a frame
  float pulseAmplitude;
  ShieldLayer layers[3];
  float pulseCos, pulseSin;  // written by SHIELD_SetupTextures
  uint32_t spare[4];
};
static_assert(sizeof(ShieldDesc) == 136);
struct ShieldMesh {
  ShieldDesc* desc;
  void* vertices;
  uint32_t vertexCount;  // (segments x 2 + 3) x (rings - 1) - 1; 0 when no memory could be had
};
struct ShieldState {
  float pulseCos, pulseSin;
  float offsets[3][2];
};
extern const ShieldDesc SHIELD_EnemyDesc;

uint32_t SHIELD_VertexCount(uint32_t rings, uint32_t segments);
void SHIELD_Init(ShieldMesh* mesh, ShieldDesc* desc);
void SHIELD_SetupTextures(ShieldMesh* mesh, ShieldDesc* desc);
void SHIELD_Randomise(ShieldState* state);
void SHIELD_Step(ShieldState* state, const ShieldMesh* mesh);
void SHIELD_Draw(const ShieldState* state, const ShieldMesh* mesh, const MATRIX4* owner, const VEC3* offset,
                 const VEC3* scale, uint8_t alpha);
