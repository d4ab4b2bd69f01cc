// Spawner arcs: a jittering camera-facing strip along a curve between two moving points, made of
// items that appear, hold and vanish by patterns; and the effect pool of 42 nodes that owners take
// for a while.
#pragma once
#include <cstdint>

#include "ENGINE/par.h"
#include "SHARED/maths.h"

// Appear and vanish patterns.
enum {
  SPAWNER_ALL_FADING = 0,  // appear: all fade in; vanish: all fade out
  SPAWNER_FROM_START = 1,  // one after another from the start; vanish: retract from the start
  SPAWNER_PAIRS_ENDS = 2,
  SPAWNER_PAIRS_CENTRE = 3,
  SPAWNER_ALL_AT_ONCE = 4,
};
enum { SPAWNER_APPEARING = 0, SPAWNER_HOLDING = 1, SPAWNER_VANISHING = 2, SPAWNER_FINISHED = 3 };
enum { EFFECT_POOL_SLOTS = 42, EFFECT_SLOT_FREE = 254, EFFECT_SLOT_TAKEN = 255, EFFECT_TABLE_BYTES = 5632 };

struct SpawnerDesc {
  uint32_t itemCount;
  float width;
  float arcHeight;        // of the curve's control point along the up vector
  float controlFraction;  // where along the line the control point sits
  uint32_t classId;       // from SPAWNER_Begin
  float hold;             // seconds; negative: until the owner resets the node
  float grow, shrink;     // seconds
  uint32_t appear, vanish;
  uint32_t colour;
  float sideJitter, upJitter;
  float jitterHoldMin, jitterHoldMax;  // seconds
  float jitterRateMin, jitterRateMax;  // blend step a frame
};
static_assert(sizeof(SpawnerDesc) == 68);

struct SpawnerNode {
  PAR_Emitter emitter;
  const VEC3* start;
  const VEC3* end;
  const VEC3* up;
  const SpawnerDesc* desc;
  float holdTimer;
  float pairSide, pairUp;  // offsets handed from one item to the next
  uint8_t state;           // SPAWNER_*; in the pool also EFFECT_SLOT_*
  uint8_t toSpawn;
  uint8_t alive;
  int8_t vanishCursor;  // -1 until vanishing
  uint8_t fronts;
  uint8_t pairFirst, pairSecond, pairLast;
  uint8_t itemCount;
  uint8_t spawned;  // items spawned so far
  uint8_t pad[2];
};
static_assert(sizeof(SpawnerNode) == 60);

struct SpawnerItem {
  float nearEdge, farEdge;
  float progress;
  float side, up;              // current offsets
  float targetSide, targetUp;  // the offsets blended towards
  float blend;                 // blend factor, or the hold time left while the jitter holds
  float blendStep;
  uint8_t phase;
  int8_t index;
  uint8_t vanishPhase;
  int8_t jitter;  // 1 blending, 0 holding, -1 never (the middle item)
};
static_assert(sizeof(SpawnerItem) == 40);
enum {
  SPAWNER_GROW_FORWARD = 0,
  SPAWNER_GROW_BACKWARD = 1,
  SPAWNER_LIVE = 2,
  SPAWNER_SHRINK_NEAR = 3,
  SPAWNER_SHRINK_FAR = 4,
  SPAWNER_FADE_IN = 5,
  SPAWNER_FADE_OUT = 6,
  SPAWNER_VANISH_NOW = 7,
};

int32_t SPAWNER_Begin(uint32_t key);
void SPAWNER_Init(SpawnerNode* node, const SpawnerDesc* desc, const VEC3* start, const VEC3* end, const VEC3* up);
void SPAWNER_Reset(SpawnerNode* node);
// Returns the last item spawned by this update, or null.
SpawnerItem* SPAWNER_Update(SpawnerNode* node);
uint32_t SPAWNER_ItemCallback(void* out, uint32_t capacity, PAR_Emitter* emitter, const PAR_ClassInfo* info);

void EFFECT_PoolReset();
SpawnerNode* EFFECT_PoolAlloc();
void EFFECT_PoolFree(SpawnerNode* node);
void EFFECT_TableReset();
void EFFECT_InitClasses();
// Inspection: the pool's slots, the table's bytes and count, the four class ids.
SpawnerNode* EFFECT_PoolSlots();
const uint8_t* EFFECT_TableBytes();
uint32_t EFFECT_TableCount();
const int32_t* EFFECT_ClassIds();
