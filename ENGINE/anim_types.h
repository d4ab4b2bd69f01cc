// Records of skeletal animation: skeletons and poses (read in place from skinned model files),
// animations with their keyframe channels and events (read in place from animation set files),
// and the run-time state of tracks, mixers, manipulators and key caches.
//
// File records are laid out exactly as stored (docs/formats/skin.md, docs/formats/anim.md); the
// loader turns their stored offsets into pointers once, so pointer fields are 32-bit words.
#pragma once
#include <cstddef>
#include <cstdint>

#include "SHARED/maths.h"

enum {
  ANIM_MAX_JOINTS = 128,     // joints of one skeleton, entries of the global pose and palette
  ANIM_LOD_COUNT = 6,        // skeletons and channel arrays per model and animation
  ANIM_MAX_MANIPULATORS = 9,
  ANIM_MAX_SECONDARIES = 2,
  ANIM_ROOT_PARENT = 255,    // parent index of a root joint
  ANIM_BONE_BLOCK_WORDS = 13,
  ANIM_BONE_BLOCK_BYTES = ANIM_BONE_BLOCK_WORDS * 4,
};

// Local transform of one joint. Translations are in pose units, 800 to one world unit.
struct ANIM_JointTransform {
  QUAT rotation;
  VEC4 scale;        // x, y, z; the fourth word is carried along
  VEC4 translation;  // x, y, z; the fourth word is carried along
};
static_assert(sizeof(ANIM_JointTransform) == 48);

struct ANIM_Joint {
  MATRIX4 inverseBind;  // model space to joint space
  uint8_t unused64[4];
  uint8_t parent;       // below the joint's own index, or ANIM_ROOT_PARENT
  uint8_t unused69[11];
};
static_assert(sizeof(ANIM_Joint) == 80);
static_assert(offsetof(ANIM_Joint, parent) == 68);

struct ANIM_Skeleton {
  uint32_t unused0;
  uint32_t jointCount;               // at most ANIM_MAX_JOINTS
  ANIM_Joint* joints;                // parents first
  ANIM_JointTransform* bindPose;     // one per joint
  uint8_t* boneList;                 // attachments: per joint, the wearer's joint driving it
  uint8_t* jointMap;                 // per joint: shared-animation joint number to own joint
  uint8_t headJoint;                 // 0 or 255: none
  uint8_t unused25[3];
};
static_assert(sizeof(ANIM_Skeleton) == 28);

// Channel component bits.
enum { ANIM_CH_ROTATION = 0x1, ANIM_CH_TRANSLATION = 0x2, ANIM_CH_SCALE = 0x4 };

// One animated joint of one LOD of an animation.
struct ANIM_Channel {
  uint32_t unused0;
  uint8_t joint;
  uint8_t components;
  uint8_t unused6[2];
  uint32_t keyCount;      // at least 1
  const uint8_t* keys;    // packed keys, back to back
};
static_assert(sizeof(ANIM_Channel) == 16);

struct ANIM_Event {
  uint8_t user0[8];
  float time;             // seconds
  uint8_t user12[4];
  uint32_t mark;          // bit 31 is cleared each time the set is loaded again
  uint8_t user20[12];
};
static_assert(sizeof(ANIM_Event) == 32);
static_assert(offsetof(ANIM_Event, mark) == 16);

// Animation flags.
enum { ANIM_ANIM_ROOT_UNBLENDED = 0x1, ANIM_ANIM_LOOPS = 0x2 };

struct ANIM_Animation {
  uint32_t unused0[2];
  ANIM_Event* events;                       // in time order
  ANIM_Channel* channels[ANIM_LOD_COUNT];   // per LOD, null when the LOD has none
  float radius;
  float duration;                           // seconds
  uint16_t flags;
  uint8_t groupBit;
  uint8_t channelCount[ANIM_LOD_COUNT];
  uint8_t eventCount;
  uint8_t unused54[10];
};
static_assert(sizeof(ANIM_Animation) == 64);
static_assert(offsetof(ANIM_Animation, radius) == 36);
static_assert(offsetof(ANIM_Animation, channelCount) == 47);
static_assert(offsetof(ANIM_Animation, eventCount) == 53);

// The head of an animation set file.
struct ANIM_AnimationSet {
  ANIM_Animation* animations;
  float version;          // 15.0
  uint8_t count;
  uint8_t unused9[3];
};
static_assert(sizeof(ANIM_AnimationSet) == 12);

// Fader flags; ANIM_FADER_ADVANCING belongs to the track that owns the fader.
enum { ANIM_FADER_RUNNING = 0x1, ANIM_FADER_ADVANCING = 0x2, ANIM_FADER_FADE_OUT = 0x4 };

// A linear 0-to-1 ramp.
struct ANIM_Fader {
  uint32_t flags;
  float elapsed;
  float duration;
};
static_assert(sizeof(ANIM_Fader) == 12);

struct ANIM_CacheBlock;

// Track flags.
enum { ANIM_TRACK_ALWAYS_LOOP = 0x1, ANIM_TRACK_NEVER_LOOP = 0x2, ANIM_TRACK_DONE = 0x4 };

struct ANIM_Track {
  ANIM_Skeleton* const* skeletons;  // the six per-LOD skeletons of the form's model
  ANIM_Animation* animation;
  float time;
  float weight;                     // below 0 full strength, 0 to 1 blended
  ANIM_CacheBlock* keyCache;
  ANIM_Fader fader;
  uint32_t flags;
  uint8_t eventIndex;
};

struct ANIM_Secondary {
  uint8_t rootJoint;
  uint8_t mappedRoot;
  uint8_t jointCount;
  uint8_t firstChannel;
  int8_t slot;
  int8_t attachedLod;
  ANIM_Track* track;
};

// A procedural override of one joint; level data (inside the pvars of level objects).
struct ANIM_Manipulator {
  float rotation[4];     // quaternion x, y, z, w
  float scale[4];
  float translation[4];  // in the joint's local frame, pose units
  uint8_t active;
  uint8_t joint;
  uint8_t channels;      // ANIM_CH_ bits
  uint8_t unused51;
  float weight;          // below 0 full strength, 0 off, 0 to 1 blended
  ANIM_Fader fader;
};
static_assert(sizeof(ANIM_Manipulator) == 68);
static_assert(offsetof(ANIM_Manipulator, weight) == 52);
static_assert(offsetof(ANIM_Manipulator, fader) == 56);

struct Moby;
struct ANIM_Mixer;
typedef void (*ANIM_PoseHook)(Moby* moby, uint32_t user, ANIM_Mixer* mixer);
typedef void (*ANIM_MobyHook)(Moby* moby);
typedef void (*ANIM_EventCallback)(ANIM_Event* event, void* user);
typedef void (*ANIM_SnapshotHook)(uint32_t user);

// Mixer flags.
enum {
  ANIM_MIX_FROM_SAVED_POSE = 0x1,
  ANIM_MIX_ADVANCE_AFTER_BLEND = 0x2,
  ANIM_MIX_SNAPSHOT = 0x4,
  ANIM_MIX_NOT_DRAWN = 0x80,
  ANIM_MIX_ROOT_UNBLENDED = 0x100,
};

struct alignas(16) ANIM_Mixer {
  ANIM_JointTransform* savedPose;  // one per joint of the LOD-0 skeleton
  uint32_t flags;
  float rate;
  int32_t lod;
  int32_t pendingLod;              // -1: none
  ANIM_Track* primary;
  ANIM_Track* blend;
  int32_t secondaryCount;
  ANIM_Secondary* secondaries[ANIM_MAX_SECONDARIES];
  uint32_t spare;
  uint8_t manipulatorsApplied;
  int32_t manipulatorCount;
  ANIM_Manipulator* manipulators[ANIM_MAX_MANIPULATORS + 1];
  ANIM_Track trackSlots[3];
  ANIM_PoseHook poseHook;
  uint32_t poseHookUser;
  ANIM_MobyHook postPoseHook;
  ANIM_MobyHook preManipulatorHook;
  void* hookData;
};

// The two keys that bracket the current time of one channel, already decoded.
struct ANIM_KeyCache {
  uint32_t keyIndex;
  float timeA;
  float timeB;
  uint32_t flags;  // ANIM_KEYCACHE_VALID
  ANIM_JointTransform keyA;
  ANIM_JointTransform keyB;
};
static_assert(sizeof(ANIM_KeyCache) == 112);
enum { ANIM_KEYCACHE_VALID = 0x1 };

struct ANIM_CacheClass;

// A lendable set of key caches.
struct ANIM_CacheBlock {
  ANIM_CacheBlock* next;
  ANIM_CacheBlock* prev;
  ANIM_KeyCache* data;     // owner->capacity entries
  ANIM_Track* track;       // the holder, or null
  ANIM_CacheClass* owner;
  uint32_t lastUse;        // game frame number of the last evaluation
};

struct ANIM_CacheClass {
  uint32_t capacity;       // entries per block: the largest joint count served
  ANIM_CacheBlock* head;   // circular list, most recently used first
};
