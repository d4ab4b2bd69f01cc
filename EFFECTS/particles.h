// Level effect types: explosions, impacts and puffs built from a catalogue of 35 types. An
// instance lives for its type's life and, while it does, emits effect sprites, streaks and glow
// pairs at rates that fall with its remaining life; at its start it drops one flash.
#pragma once
#include <cstdint>

#include "EFFECTS/fx_classes.h"
#include "ENGINE/actor.h"

enum { FX_EFFECT_TYPES = 35 };

// A type's parameter block (words 0 to 70); rates are particles a frame at full life, speeds per
// frame and gravities per frame squared once the start-up conversion ran.
struct FX_EffectBlock {
  float life;  // seconds
  float rate0;
  float radius0[2];
  FX_BurstDesc2 sprites;
  float rate1;
  float radius1[2];
  FX_StreakParams streaks;
  float rate2;
  float radius2[2];
  float unused;
  FX_GlowPairParams pairs;
  FX_GlowPairMotion motion;
  FX_FlashDesc flash;
};
static_assert(sizeof(FX_EffectBlock) == 71 * 4);

// An entry of the table: its block and four (known texture index, key bits) pairs; a fourth key
// of 0: no flash.
struct FX_EffectType {
  FX_EffectBlock* block;
  struct {
    uint32_t texture;
    uint32_t key;
  } classes[4];
};

// What a built type holds: its actor class and its particle classes (-1: none).
struct FX_EffectRuntime {
  ActorClass actors;
  int32_t class0, class1, class2, class3;
  FX_EffectBlock* params;
};

// An instance, an actor element.
struct FX_EffectInstance {
  FX_EffectInstance* link;
  VEC3 position;
  float life;  // seconds left
  float accumulator[3];
};
static_assert(sizeof(FX_EffectInstance) == 32);

// Builds a type once per module run (later calls do nothing).
void FX_InitEffectType(int32_t type);
// One instance of a built type at a position; nothing when the actor pool is full.
void FX_SpawnEffect(int32_t type, const VEC3* position);
// The play update's hook of the effect types; they run as actors, so it does nothing.
void FX_Update();

// Inspection (tests, the run summary).
const FX_EffectRuntime* FX_GetEffectRuntime(int32_t type);
const FX_EffectType* FX_GetEffectType(int32_t type);
int32_t FX_EffectInstances(int32_t type);
// Spawns asked of a type since the module started, whether or not it was built or an instance free.
int32_t FX_EffectSpawnCount(int32_t type);
