// Keyframe channels and key caches: decoding of the quantised keys of one joint's channel,
// evaluation of one track into the global pose, and the per-level pools of key caches that are
// lent to tracks in least-recently-used order. Key format: docs/formats/anim.md.
#pragma once
#include <cstdint>

#include "ENGINE/anim_types.h"

// Key field scales (the float constants of the stored format).
extern const float ANIM_KEY_TIME_SCALE;      // 1/256 s
extern const float ANIM_KEY_ROTATION_SCALE;  // about 1/511: field x scale - 1
extern const float ANIM_KEY_TRANSLATION_SCALE;
extern const float ANIM_KEY_SCALE_SCALE;     // 1/64
// Blend weights from here on are applied as full strength.
extern const float ANIM_FULL_WEIGHT;         // 0.99

// Bytes of one key of a channel with these component bits.
uint32_t ANIM_KeyStride(uint32_t components);
// Decodes the fields of one key; missing components are left as they were.
float ANIM_DecodeKeyTime(const uint8_t* key);
void ANIM_DecodeKey(const uint8_t* key, uint32_t components, ANIM_JointTransform* out);

// classes: count pairs {capacity, blocks}. Builds the pools (memory category 7) and resets the
// animation globals (palette, current skeleton). 0 after a report when the pool cannot hold them.
int32_t ANIM_InitCachePools(const uint32_t* classes, uint32_t count);
// Lends the track a block (the least recently used among the classes that fit).
void ANIM_TrackAcquireCache(ANIM_Track* track);
// Gives the track's key-cache block back: both pointers are cleared when they name each other, so
// that a track whose storage ends leaves no block pointing at it. Null is accepted.
void ANIM_TrackReleaseCache(ANIM_Track* track);
// Acquires a block when the track has none, then invalidates the entries of its animation.
void ANIM_TrackResetCache(ANIM_Track* track);
// Decodes the track into the global pose from joint firstJoint and channel firstChannel; see
// docs/formats/anim.md for the rules of blending and of joints without a channel.
void ANIM_EvaluateTrack(ANIM_Track* track, uint8_t firstJoint, uint8_t firstChannel, uint8_t lastJoint,
                        bool rootUnblended);
// One channel at time (seconds) through its key cache.
void ANIM_DecodeChannel(const ANIM_Animation* animation, const ANIM_Channel* channel, ANIM_KeyCache* cache,
                        ANIM_JointTransform* out, uint32_t joint, bool looping, float time);

// Entries of the track's block that its current animation may use at a LOD (bounded by the
// block's capacity); 0 without a block or an animation.
uint32_t ANIM_TrackCacheEntries(const ANIM_Track* track, int32_t lod);
// The pools, for tests and tools.
uint32_t ANIM_GetCacheClassCount();
ANIM_CacheClass* ANIM_GetCacheClass(uint32_t index);
