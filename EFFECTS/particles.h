// Level effect types: explosions, impacts, puffs and trails built from a catalogue of three
// tables (35, 5 and 3 types). A point instance lives for its type's life and, while it does, emits
// effect sprites, streaks and glow pairs (the second table: puffs) at rates that fall with its
// remaining life; at its start it drops one flash. A segment instance (third table) is fed the
// segment its owner travelled each frame and emits along it until it is stopped.
#pragma once
#include <cstdint>

#include "EFFECTS/fx_classes.h"
#include "ENGINE/actor.h"
#include "SHARED/maths.h"

enum { FX_EFFECT_TYPES = 35, FX_EFFECT_TYPES2 = 5, FX_EFFECT_TYPES3 = 3 };

// The fields a spawner fills in a new particle.
struct Particle {
  VEC3 position;
  VEC3 velocity;
  float startSize, endSize;
  uint32_t colour;
  float life, fade, alphaStep;  // frames, frames, alpha a frame
  float rollSin, rollCos;
  float spinSin, spinCos;       // turn a frame
};

// The words 0 to 30 that the first two tables share: rates are particles a frame at full life,
// speeds per frame and gravities per frame squared once the start-up conversion ran.
struct FX_EffectHead {
  float life;  // seconds
  float rate0;
  float radius0[2];
  FX_BurstDesc2 sprites;
  float rate1;
  float radius1[2];
  FX_StreakParams streaks;
  float rate2;
  float radius2[2];
};
static_assert(sizeof(FX_EffectHead) == 31 * 4);

// A first-table type's parameter block (words 0 to 70).
struct FX_EffectBlock : FX_EffectHead {
  float unused;
  FX_GlowPairParams pairs;
  FX_GlowPairMotion motion;
  FX_FlashDesc flash;
};
static_assert(sizeof(FX_EffectBlock) == 71 * 4);

// A second-table type's block (words 0 to 68): puffs in place of the glow pairs.
struct FX_EffectBlock2 : FX_EffectHead {
  FX_PuffParams puffs;
  FX_PuffMotion motion;
  FX_FlashDesc flash;
};
static_assert(sizeof(FX_EffectBlock2) == 69 * 4);

// A third-table type's block (words 0 to 77): rates are particles a unit of segment length; each
// inverse is 1 / its rate, written when the type is built.
struct FX_EffectBlock3 {
  float minLength;  // a shorter segment emits as much as one this long
  float rate0;
  float radius0[2], z0[2];
  FX_BurstDesc2 sprites;
  float inverse0;
  float rate1;
  float radius1[2], cosine1[2];
  FX_StreakParams streaks;
  float inverse1;
  float rate2;
  float radius2[2];
  float unused;
  FX_GlowPairParams pairs;
  FX_GlowPairMotion motion;
  float inverse2;
  FX_FlashDesc flash;
};
static_assert(sizeof(FX_EffectBlock3) == 78 * 4);

// An entry of a table: its block and four (known texture index, key bits) pairs; a fourth key of
// 0: no flash.
struct FX_EffectType {
  void* block;
  struct {
    uint32_t texture;
    uint32_t key;
  } classes[4];
};

// What a built type holds: its actor class and its particle classes (class3 -1: no flash).
struct FX_EffectRuntime {
  ActorClass actors;
  int32_t class0, class1, class2, class3;
  void* params;  // the table's block
};

// Instances, actor elements.
struct FX_EffectInstance {
  FX_EffectInstance* link;
  VEC3 position;
  float life;  // seconds left
  float accumulator[3];
};
static_assert(sizeof(FX_EffectInstance) == 32);
struct FX_DirectedEffect {
  FX_EffectInstance base;
  VEC3 direction;  // the axis of the sprite and streak cones
  float value;     // their minimum cosine
};
static_assert(sizeof(FX_DirectedEffect) == 48);
struct FX_SegmentEffect {
  FX_SegmentEffect* link;
  uint8_t stopped;
  float accumulator[3];
};
static_assert(sizeof(FX_SegmentEffect) == 20);

// Building: once per module run (later calls do nothing). A type must be built before it is spawned.
void FX_InitEffectType(int32_t type);
void FX_InitEffectType2(int32_t type);
void FX_InitEffectType3(int32_t type);
// Forgets every built type, as a new run of the module starts (for programs that run the module
// more than once in one process).
void FX_ModuleReset();
// One instance at a position; nothing when the type is unbuilt or the actor pool is full.
void FX_SpawnEffect(int32_t type, const VEC3* position);
// The directed variant: sprites and streaks in a cone of minimum cosine value about direction.
void FX_SpawnEffectDirected(int32_t type, const VEC3* position, const VEC3* direction, float value);
void FX_SpawnEffectType2(int32_t type, const VEC3* position);
// Emits along start to end into the running instance, or into a new one when instance is null;
// returns the instance (null when none could be had). The orientation turns the sprite and streak
// directions (identity when null). A stopped instance still takes this frame's segment and is
// removed by the next update.
FX_SegmentEffect* FX_SpawnEffectType3(int32_t type, const VEC3* start, const VEC3* end, const MATRIX3* orientation,
                                      FX_SegmentEffect* instance);
// The instance ends in the next update; its owner must not use it afterwards.
void FX_StopEffect(FX_SegmentEffect* instance);
// The play update's hook of the effect types; they run as actors, so it does nothing.
void FX_Update();

// Inspection (tests, the run summary).
const FX_EffectRuntime* FX_GetEffectRuntime(int32_t type);   // first table, plain
const FX_EffectRuntime* FX_GetEffectRuntimeB(int32_t type);  // first table, directed
const FX_EffectRuntime* FX_GetEffectRuntime2(int32_t type);
const FX_EffectRuntime* FX_GetEffectRuntime3(int32_t type);
const FX_EffectType* FX_GetEffectType(int32_t type);
const FX_EffectType* FX_GetEffectType2(int32_t type);
const FX_EffectType* FX_GetEffectType3(int32_t type);
inline FX_EffectBlock* FX_Block(const FX_EffectType* t) { return static_cast<FX_EffectBlock*>(t->block); }
inline FX_EffectBlock2* FX_Block2(const FX_EffectType* t) { return static_cast<FX_EffectBlock2*>(t->block); }
inline FX_EffectBlock3* FX_Block3(const FX_EffectType* t) { return static_cast<FX_EffectBlock3*>(t->block); }
// Live instances of a runtime (0 for null).
int32_t FX_RuntimeInstances(const FX_EffectRuntime* runtime);
inline int32_t FX_EffectInstances(int32_t type) { return FX_RuntimeInstances(FX_GetEffectRuntime(type)); }
// Spawns asked of a first-table type since the module started, whether or not it was built or an
// instance free.
int32_t FX_EffectSpawnCount(int32_t type);
