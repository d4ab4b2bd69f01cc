// The water stream: a chain of up to 12 nodes fired from a nozzle, one a frame while the trigger is
// held, each flying on and falling under gravity. It is drawn as a translucent five-sided tube
// through rings around the nodes, throws spray along its length and at the nozzle, is cut where a
// segment meets something and throws splashes there: reserved Splash mobys and splash quads. The
// weapon that fires it keeps one record and calls these from its hooks.
#pragma once
#include <cstdint>

#include "SHARED/maths.h"

struct Moby;

enum { WATERSTREAM_NODES = 12, WATERSTREAM_SPLASHES = 8, WATERSTREAM_SIDES = 5 };

struct WaterStreamNode {
  VEC3 position;
  VEC3 velocity;  // per frame
  uint16_t v;     // texture v of the node's ring: the stream's v scroll when it was emitted
  uint16_t pad;
  float fade;   // 1 at birth, down to 0
  float width;  // ring radius
};
static_assert(sizeof(WaterStreamNode) == 36);

struct WaterStream {
  WaterStreamNode nodes[WATERSTREAM_NODES];  // a ring buffer
  VEC3 nozzle;
  VEC3 direction;        // smoothed: the velocity new nodes get
  VEC3 directionSpring;  // its spring velocity
  // The reserved splashes: the first splashesInUse of them are busy, the rest free.
  Moby* splashes[WATERSTREAM_SPLASHES];
  uint16_t uScroll, vScroll;
  uint8_t firing;
  uint8_t hit;        // a segment met something in this update
  uint8_t probeStep;  // 255: none
  uint8_t newest, oldest, count;
  uint8_t emitCountdown, splashCountdown;
  uint8_t splashesInUse;
  uint8_t pad[3];
};

// The ring the mesh builder puts around a node or the nozzle.
struct WaterStreamRing {
  VEC3 centre, up, side;
  VEC3 offsets[WATERSTREAM_SIDES];
  uint16_t colour;  // ABGR 4444
  uint16_t v;
  float width;
};

// A tube vertex: 16-bit u, v and colour, packed normal, world position.
struct WaterStreamVertex {
  uint16_t u, v;
  uint16_t colour;
  int8_t normal[3];
  uint8_t pad[3];
  float x, y, z;
};
static_assert(sizeof(WaterStreamVertex) == 24);

constexpr uint32_t WATERSTREAM_SPLASH_SIG = 0x4AC0D376;  // "Splash"

void WaterStream_Init(WaterStream* stream);
void WATERSTREAM_Shutdown(WaterStream* stream);
void WATERSTREAM_Update(WaterStream* stream, const VEC3* nozzle, const VEC3* direction, uint8_t firing);
void* WATERSTREAM_BuildMesh(WaterStream* stream);
int32_t WATERSTREAM_GetSplashPoint(const WaterStream* stream, VEC3* out);
void WATERSTREAM_Reset(WaterStream* stream);
void WATERSTREAM_InitNode(WaterStream* stream, WaterStreamNode* node, const VEC3* position);

void WATERSTREAM_Emit(WaterStream* stream, const VEC3* nozzle, const VEC3* direction, uint8_t firing);
void WATERSTREAM_Simulate(WaterStream* stream);
int32_t WATERSTREAM_TestSegment(WaterStream* stream, WaterStreamNode* node, int32_t step);
void WATERSTREAM_Spray(WaterStream* stream, const VEC3* nozzle);
void WATERSTREAM_BuildRing(WaterStreamRing* ring, const VEC3* centre, const VEC3* direction, uint16_t v, float width,
                           float fade);
WaterStreamVertex* WATERSTREAM_JoinRings(WaterStreamVertex* triangles, const WaterStreamRing* a,
                                         const WaterStreamRing* b, uint16_t uScroll);
// The stream's texture slot, once an Init has loaded it (-1 before).
int32_t WATERSTREAM_Texture();
