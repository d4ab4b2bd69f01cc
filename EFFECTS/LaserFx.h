// Laser bolts: a bright head racing along a straight line with a tail streak behind it, stopped
// by the world or a moby (which takes damage), announcing the hit with a level effect and an
// impact sound, then fading out. The bolts are actors of one class the owner keeps; their world
// and moby tests are spread over frames by two round-robin counters, and the draw writes its
// vertices straight into the frame's vertex buffer.
//
// Use: at type load LaserFx_Setup(desc) on each description, then LaserFx_Init(class, desc) with
// the one to fire (LaserFx_BindKeys switches descriptions later); fire with
// LaserFx_SpawnSegment(class, origin, unit direction). The actor system updates and draws the
// class (ACTOR_UpdateAll, ACTOR_DrawAll) and clears it (ACTOR_ClearClass). The owner reserves
// the actor blocks its bolts need while the level loads (ACTOR_Reserve, 48 bytes a bolt); the draw
// needs the draw queue's camera (view 0) and buffers.
#pragma once
#include <cstdint>

#include "ENGINE/actor.h"
#include "SHARED/maths.h"
#include "SHARED/signature.h"

struct GDE_Sound;
struct Moby;
struct SND_Positional;

struct LaserSoundEntry {
  Signature signature;  // 0: no sound
  float mix[4];
  GDE_Sound* sound;  // resolved by LaserFx_FixupSounds
};

// Times run from 0 to 1 over the range: distance = time x range.
struct LaserBoltDesc {
  float speed;        // distance a frame
  float range;
  float startOffset;  // distance from the origin at which testing begins
  uint32_t frontGroupSize;  // bolts sharing one frame slot of the world test
  float frontStep;          // distance tested against the world at once
  uint32_t backGroupSize;   // bolts sharing one frame slot of the moby test
  uint32_t backStepFrames;       // frames of travel one moby test covers
  uint32_t backLookAheadFrames;  // a moby test runs early within this many frames
  uint32_t selectionA, selectionB;  // moby sweep mask and value
  uint32_t effectType;  // level effect type of the hit (first table)
  float effectValue;
  // Head sprites.
  uint32_t headSlot;
  uint32_t headKey;
  uint32_t headColour;
  float headSize;
  int32_t headDepthBias;
  // Tail quads.
  uint32_t tailSlot;
  uint32_t tailKey;
  float tailShift;  // fraction of the tail's length both ends move forward
  float tailHalfWidth, headEndHalfWidth;
  float tailLength0, tailLength1;  // at the start and at the end of the range
  uint32_t tailColour;
  // Derived: the tail lag at time t is lagBase + lagSlope x t.
  float lagBase, lagSlope;
  LaserSoundEntry sounds[2];  // 0 flight, 1 impact
  // Derived.
  float step;  // time a frame
  float inverseRange;
  float frontStepTime;
  float fadeRate;
  float startTime;
  float backStepTime;
  float backLookAheadTime;
};

enum { LASER_WORLD_PENDING = 1, LASER_MOBY_PENDING = 2, LASER_HIT_PENDING = 4 };

struct LaserBolt {
  float t;
  float endTime;  // 1 at launch, shortened by a hit
  float frontTested, backTested;
  VEC3 origin;
  VEC3 direction;  // unit
  uint32_t flags;  // LASER_*
  SND_Positional* sound;  // the flight sound, or null
};
static_assert(sizeof(LaserBolt) == 48);

struct LaserFxClass {
  ActorClass actor;
  const LaserBoltDesc* desc;
  int32_t counterA;  // world tests
  int32_t counterB;  // moby tests
  int32_t damageIndex;
  Moby* source;
  uint32_t headKey, tailKey;
};

extern const ActorClassOps LaserFx_Ops;
// The VeruvEvizez's four descriptions, one per weapon record.
extern LaserBoltDesc LaserFx_VeruvEvizezDescs[4];

void LaserFx_Setup(LaserBoltDesc* desc);
void LaserFx_FixupSounds(LaserBoltDesc* desc);
void LaserFx_Init(LaserFxClass* cls, const LaserBoltDesc* desc);
void LaserFx_BindKeys(LaserFxClass* cls, const LaserBoltDesc* desc);
void LaserFx_SpawnSegment(LaserFxClass* cls, const VEC3* origin, const VEC3* direction);
void LaserFx_PlaySound(const LaserBoltDesc* desc, int32_t entry, const VEC3* position);
void LaserFx_PlayOwnedSound(SND_Positional** handle, const LaserBoltDesc* desc, int32_t entry, const VEC3* position);
void LaserFx_SetupSound(SND_Positional* sound, const LaserBoltDesc* desc, int32_t entry, const VEC3* position,
                        SND_Positional** handle);
void LaserFx_StopSound(LaserBolt* bolt);
// The class operations.
void LaserFx_ClearAll(ActorClass* cls);
void LaserFx_Update(ActorClass* cls);
void LaserFx_Draw(ActorClass* cls);
