// The bolts' sleep store: resting bolts outside the area around the camera leave the actor pool
// and are packed into 6-byte records on a grid of 16 x 16 unit cells over the world mesh; they
// become actors again when the camera uncovers their cell. Also the bolts' drawing: glow sprites
// for near bolts and the three bolt models, fading out with distance.
#pragma once
#include <cstdint>

#include "SHARED/maths.h"

struct BoltActor;
struct MobyType;

enum { BOLT_STORE_RECORDS = 1023, BOLT_STORE_END = 4095 };
constexpr float BOLT_AREA_RADIUS = 35.0f;

struct BoltSleepRecord {
  uint8_t x, z;      // offsets in the cell, 1/16 unit steps
  uint16_t height;   // (y - min y) x 65536 / size y
  uint16_t link;     // bit 0 on a moby, bits 1-3 denomination, bits 4-15 next record
};
static_assert(sizeof(BoltSleepRecord) == 6);

struct BoltAreaRect {
  int32_t firstColumn, lastColumn, firstRow, lastRow;
  bool operator==(const BoltAreaRect&) const = default;
};

void BoltActor_InitStore();
void BoltActor_ResetStore();
BoltAreaRect BoltActor_AreaRect(const VEC3* point, float radius);
// Wakes the cells the new area uncovers: 1 when the area changed.
int32_t BoltActor_UpdateArea(const VEC3* centre);
// Puts the resting bolts outside the area to sleep (within the actor update).
void BoltActor_SleepOutside();
// The cell of a position, clamped to the store.
void BoltActor_CellOf(const VEC3* position, int32_t* column, int32_t* row);
void BoltActor_SetAreaCentre(MobyType* type);  // the controller's draw hook
void BoltActor_FrameArea();
void BoltActor_ClearSleepPass(void* user);
void BoltActor_ForgetAreaCentre();

// What the store holds, for tests.
int32_t BoltActor_SleepingCount();
BoltAreaRect BoltActor_CurrentArea();

// Drawing: the three models from the level's Bolt type, the glow pass and the model pass.
void BoltActor_InitModels();
void BoltActor_DrawGlows();
void BoltActor_DrawModels();

// The last frame's drawing, for tests and benchmarks.
// A sprite corner: texture coordinates, colour, screen position from the screen centre in 1/16
// pixels and depth.
struct BoltGlowVertex {
  uint16_t u, v;
  uint32_t colour;
  int16_t x, y;
  float depth;
};
static_assert(sizeof(BoltGlowVertex) == 16);
struct BoltDrawStats {
  int32_t glowVertices;
  const BoltGlowVertex* glows;
  int32_t listed[3];        // bolts listed under each model
  int32_t opaque[3];        // of them drawn opaque
  const uint8_t* alphas[3]; // each listed bolt's alpha, in list order
};
const BoltDrawStats* BoltActor_GetDrawStats();
