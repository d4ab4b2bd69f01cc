/*
 * Turns quantised keyframes into joint transforms in the global pose, one track at a time.
 * Evaluation picks the skeleton of the current LOD, decodes each usable channel through its own
 * key cache entry, writes or blends the result into the pose, and gives joints without a channel
 * their bind pose. The entries sit in blocks grouped into capacity classes, built once from the
 * memory pool and lent to tracks, so a track can lose its block to another and ask again at its
 * next evaluation. Blocks and tracks point at each other, and each hand-over has to keep both
 * pointers in step.
 */
#include "ENGINE/anim_channels.h"

#include <bit>
#include <cstring>

#include "CORE/game_main.h"
#include "ENGINE/anim_skeleton.h"
#include "ENGINE/animation.h"
#include "SHARED/error.h"
#include "SHARED/mempool.h"
#include "SHARED/quat.h"

namespace {

constexpr const char* kSrc = "ENGINE/anim_channels";
constexpr uint32_t kCacheCategory = 7;
// A cached segment shorter than this is held at its first key.
constexpr float kMinSpan = 1e-6f;

// Published only once a build has fully succeeded; after a failed build the table is null and the
// count 0, so lending finds no class.
ANIM_CacheClass* s_classes = nullptr;
uint32_t s_classCount = 0;
// Joint counts already reported as served by no class (one bit each, 0 to 128).
uint32_t s_reportedNoClass[(ANIM_MAX_JOINTS + 32) / 32];

// Assembles the value from bytes because keys are packed without padding: after a rotation, the
// translation starts at the odd offset 7.
inline int16_t ReadS16(const uint8_t* p) { return int16_t(uint16_t(p[0] | (p[1] << 8))); }

inline float Lerp(float a, float b, float u) { return a + (b - a) * u; }

inline void LerpXYZ(VEC4* out, const VEC4& a, const VEC4& b, float u) {
  out->x = Lerp(a.x, b.x, u);
  out->y = Lerp(a.y, b.y, u);
  out->z = Lerp(a.z, b.z, u);
}

// Leaves w of the destination untouched, as LerpXYZ does.
inline void CopyXYZ(VEC4* out, const VEC4& a) {
  out->x = a.x;
  out->y = a.y;
  out->z = a.z;
}

// Moves pose toward target by w: rotation along the shortest arc, the rest linearly.
void BlendToward(ANIM_JointTransform* pose, const ANIM_JointTransform& target, float w) {
  QUAT_Slerp(&pose->rotation, &pose->rotation, &target.rotation, w);
  LerpXYZ(&pose->translation, pose->translation, target.translation, w);
  LerpXYZ(&pose->scale, pose->scale, target.scale, w);
}

// Interpolates the components the channel has; the others come from the bind pose.
void Interpolate(ANIM_JointTransform* out, const ANIM_JointTransform& a, const ANIM_JointTransform& b, float u,
                 uint32_t components, const ANIM_JointTransform& bind) {
  if (components & ANIM_CH_ROTATION) {
    QUAT_Slerp(&out->rotation, &a.rotation, &b.rotation, u);
  } else {
    out->rotation = bind.rotation;
  }
  if (components & ANIM_CH_TRANSLATION) {
    LerpXYZ(&out->translation, a.translation, b.translation, u);
  } else {
    CopyXYZ(&out->translation, bind.translation);
  }
  if (components & ANIM_CH_SCALE) {
    LerpXYZ(&out->scale, a.scale, b.scale, u);
  } else {
    CopyXYZ(&out->scale, bind.scale);
  }
}

// Falls back to identity rotation, unit scale and zero translation when no skeleton is current or
// the joint lies beyond it. The initialiser order is rotation, scale, translation.
const ANIM_JointTransform& BindPose(uint32_t joint) {
  static const ANIM_JointTransform kRest = {{0, 0, 0, 1}, {1, 1, 1, 0}, {0, 0, 0, 0}};
  const ANIM_Skeleton* s = ANIM_CurrentSkeleton;
  return s && joint < s->jointCount ? s->bindPose[joint] : kRest;
}

// Takes the block out of its class's circular list and leaves it linked to itself. The owner stays
// set, so PushFront can put it back in the same class.
void Unlink(ANIM_CacheBlock* b) {
  ANIM_CacheClass* c = b->owner;
  if (b->next == b) {
    c->head = nullptr;
  } else {
    b->prev->next = b->next;
    b->next->prev = b->prev;
    if (c->head == b) c->head = b->next;
  }
  b->next = b->prev = b;
}

// The head is the most recently used block, which makes head->prev the least recently used one.
// The block must not be in the list when this is called.
void PushFront(ANIM_CacheBlock* b) {
  ANIM_CacheClass* c = b->owner;
  if (!c->head) {
    b->next = b->prev = b;
  } else {
    b->next = c->head;
    b->prev = c->head->prev;
    c->head->prev->next = b;
    c->head->prev = b;
  }
  c->head = b;
}

// Has to run on each use: lending looks only at the tail of each list and compares tails by
// lastUse, so both the order and the stamp must be current. The stamp is renewed even when the
// block already leads its list.
void Touch(ANIM_CacheBlock* b) {
  if (b->owner->head != b) {
    Unlink(b);
    PushFront(b);
  }
  b->lastUse = GAME_FrameCounter;
}

// Joints first..last take the bind pose (full strength) or move toward it by w.
void FillFromBindPose(int32_t first, int32_t last, float w, bool rootUnblended) {
  // Needs a current skeleton; ANIM_EvaluateTrack returns before this point when there is none. An
  // empty range, as between two neighbouring channel joints, does nothing.
  const ANIM_Skeleton* s = ANIM_CurrentSkeleton;
  if (last >= int32_t(s->jointCount)) last = int32_t(s->jointCount) - 1;
  for (int32_t j = first < 0 ? 0 : first; j <= last; j++) {
    if (w < 0.0f || (j == 0 && rootUnblended)) {
      ANIM_Pose[j] = s->bindPose[j];
    } else {
      BlendToward(&ANIM_Pose[j], s->bindPose[j], w);
    }
  }
}

}  // namespace

// The extern declarations in the header give these constants external linkage; a const at
// namespace scope would otherwise be private to this source.
const float ANIM_KEY_TIME_SCALE = 0.00390625f;
// Given as bits to fix the exact float. Field 0 decodes to -1, 511 to 0, 1022 to 1 and 1023 to
// about 1.002, so a decoded quaternion is not exactly of unit length.
const float ANIM_KEY_ROTATION_SCALE = std::bit_cast<float>(0x3B004020u);
const float ANIM_KEY_TRANSLATION_SCALE = 0.1f;
const float ANIM_KEY_SCALE_SCALE = 0.015625f;
const float ANIM_FULL_WEIGHT = std::bit_cast<float>(0x3F7D70A4u);

// Two bytes of time, then the optional fields in the order rotation, translation, scale.
// ANIM_DecodeKey walks the same sizes, so the two must change together; with all three a key takes
// 2 + 5 + 6 + 4 = 17 bytes.
uint32_t ANIM_KeyStride(uint32_t components) {
  return 2 + ((components & ANIM_CH_ROTATION) ? 5 : 0) + ((components & ANIM_CH_TRANSLATION) ? 6 : 0) +
         ((components & ANIM_CH_SCALE) ? 4 : 0);
}

float ANIM_DecodeKeyTime(const uint8_t* key) { return float(ReadS16(key)) * ANIM_KEY_TIME_SCALE; }

void ANIM_DecodeKey(const uint8_t* key, uint32_t components, ANIM_JointTransform* out) {
  const uint8_t* p = key + 2;
  if (components & ANIM_CH_ROTATION) {
    // Four 10-bit fields in 40 bits, high byte first, unlike the other fields, which are low byte
    // first. Bytes 00 1F FF FB FF hold 0, 511, 1022 and 1023 for x, y, z and w.
    uint64_t v = (uint64_t(p[0]) << 32) | (uint32_t(p[1]) << 24) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 8) | p[4];
    out->rotation.x = float(uint32_t(v >> 30) & 0x3FF) * ANIM_KEY_ROTATION_SCALE - 1.0f;
    out->rotation.y = float(uint32_t(v >> 20) & 0x3FF) * ANIM_KEY_ROTATION_SCALE - 1.0f;
    out->rotation.z = float(uint32_t(v >> 10) & 0x3FF) * ANIM_KEY_ROTATION_SCALE - 1.0f;
    out->rotation.w = float(uint32_t(v) & 0x3FF) * ANIM_KEY_ROTATION_SCALE - 1.0f;
    p += 5;
  }
  if (components & ANIM_CH_TRANSLATION) {
    out->translation.x = float(ReadS16(p)) * ANIM_KEY_TRANSLATION_SCALE;
    out->translation.y = float(ReadS16(p + 2)) * ANIM_KEY_TRANSLATION_SCALE;
    out->translation.z = float(ReadS16(p + 4)) * ANIM_KEY_TRANSLATION_SCALE;
    p += 6;
  }
  if (components & ANIM_CH_SCALE) {
    // x is in bits 20 to 29, y in 10 to 19, z in 0 to 9; the top two bits are ignored. Bytes 40 10
    // 00 04 give fields 64, 4 and 64, a scale of 1, 0.0625 and 1.
    uint32_t v = uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
    out->scale.x = float((v >> 20) & 0x3FF) * ANIM_KEY_SCALE_SCALE;
    out->scale.y = float((v >> 10) & 0x3FF) * ANIM_KEY_SCALE_SCALE;
    out->scale.z = float(v & 0x3FF) * ANIM_KEY_SCALE_SCALE;
  }
}

int32_t ANIM_InitCachePools(const uint32_t* classes, uint32_t count) {
  // Taken before the first allocation, so that a failure at any later step gives back the table
  // and blocks with one roll back.
  MemMark mark = MEM_GetMark();
  s_classes = nullptr;
  s_classCount = 0;
  std::memset(s_reportedNoClass, 0, sizeof s_reportedNoClass);
  ANIM_ResetGlobals();

  uint64_t entries = 0;
  // Summed in 64 bits so that large products cannot wrap before the size check below. The pairs
  // {13, 2} and {43, 1} need 26 + 43 = 69 entries.
  for (uint32_t i = 0; i < count; i++) entries += uint64_t(classes[2 * i]) * classes[2 * i + 1];
  auto* table = count ? static_cast<ANIM_CacheClass*>(MEM_AllocZeroed(count, sizeof(ANIM_CacheClass), kCacheCategory,
                                                                      kSrc, __LINE__))
                      : nullptr;
  bool ok = count == 0 || table;
  for (uint32_t i = 0; ok && i < count; i++) {
    table[i].capacity = classes[2 * i];
    table[i].head = nullptr;
    uint32_t blocks = classes[2 * i + 1];
    for (uint32_t k = 0; ok && k < blocks; k++) {
      auto* b = static_cast<ANIM_CacheBlock*>(MEM_Alloc(sizeof(ANIM_CacheBlock), kCacheCategory, kSrc, __LINE__));
      if (!b) {
        ok = false;
        break;
      }
      *b = ANIM_CacheBlock{b, b, nullptr, nullptr, &table[i], 0};
      // Each block goes to the front, so the list ends up in reverse order of allocation.
      PushFront(b);
    }
  }
  ANIM_KeyCache* data = nullptr;
  if (ok && entries) {
    ok = entries * sizeof(ANIM_KeyCache) < 0x80000000u;
    if (ok) {
      data = static_cast<ANIM_KeyCache*>(
          MEM_AllocZeroed(uint32_t(entries), sizeof(ANIM_KeyCache), kCacheCategory, kSrc, __LINE__));
      ok = data != nullptr;
    }
  }
  if (!ok) {
    MEM_RollBack(mark);
    ERR_SetContext(ERR_WARNING, "ANIM_InitCachePools", kSrc, __LINE__, "");
    ERR_Report("ANIM_InitCachePools - Not enough memory for %u key caches.", uint32_t(entries));
    return 0;
  }
  // Entries are handed out class by class, in list order from the front.
  ANIM_KeyCache* next = data;
  // A second pass, because the entries are one array allocated after all the blocks. Its zeroed
  // flags mean that no entry is valid yet.
  for (uint32_t i = 0; i < count; i++) {
    ANIM_CacheBlock* b = table[i].head;
    for (uint32_t k = 0; k < classes[2 * i + 1]; k++, b = b->next) {
      b->data = next;
      next += table[i].capacity;
    }
  }
  s_classes = table;
  s_classCount = count;
  return 1;
}

uint32_t ANIM_GetCacheClassCount() { return s_classCount; }
ANIM_CacheClass* ANIM_GetCacheClass(uint32_t index) { return index < s_classCount ? &s_classes[index] : nullptr; }

void ANIM_TrackAcquireCache(ANIM_Track* track) {
  if (!track->animation) return;
  const ANIM_Skeleton* s0 = track->skeletons ? track->skeletons[0] : nullptr;
  // The joint count at LOD 0 decides which classes fit; without a skeleton the need is 0 and each
  // class qualifies.
  uint32_t need = s0 ? s0->jointCount : 0;
  ANIM_CacheBlock* best = nullptr;
  for (uint32_t i = 0; i < s_classCount; i++) {
    const ANIM_CacheClass& c = s_classes[i];
    if (c.capacity < need || !c.head) continue;
    ANIM_CacheBlock* lru = c.head->prev;
    // Strictly older wins, so on equal stamps the class listed first is kept. A small skeleton may
    // therefore take a block of a larger class if that one has rested longest.
    if (!best || lru->lastUse < best->lastUse) best = lru;
  }
  if (!best) {
    // The track keeps no cache and is posed in its bind pose; said once per joint count.
    uint32_t bit = need < uint32_t(ANIM_MAX_JOINTS) ? need : uint32_t(ANIM_MAX_JOINTS);
    if (!(s_reportedNoClass[bit / 32] & (1u << (bit % 32)))) {
      s_reportedNoClass[bit / 32] |= 1u << (bit % 32);
      ERR_SetContext(ERR_WARNING, "ANIM_TrackAcquireCache", kSrc, __LINE__, "");
      ERR_Report("ANIM_TrackAcquireCache - No key cache class serves a skeleton of %u joints; it keeps its bind pose.",
                 need);
    }
    return;
  }
  Touch(best);
  // A holder that was rebound since no longer points at the block and keeps what it has now.
  if (best->track && best->track != track && best->track->keyCache == best) best->track->keyCache = nullptr;
  // A track moving to another block lets go of its old one, but only if that block still names it;
  // it may have been lent on since.
  if (track->keyCache && track->keyCache != best && track->keyCache->track == track) track->keyCache->track = nullptr;
  best->track = track;
  track->keyCache = best;
  // Must follow the assignment of keyCache: ANIM_TrackResetCache calls back here when the track
  // has no block, and the two would otherwise recurse. It also drops the previous holder's decoded
  // keys.
  ANIM_TrackResetCache(track);
}

void ANIM_TrackReleaseCache(ANIM_Track* track) {
  if (!track) return;
  ANIM_CacheBlock* b = track->keyCache;
  if (b && b->track == track) b->track = nullptr;
  track->keyCache = nullptr;
}

uint32_t ANIM_TrackCacheEntries(const ANIM_Track* track, int32_t lod) {
  const ANIM_CacheBlock* b = track->keyCache;
  if (!b || !track->animation || lod < 0 || lod >= ANIM_LOD_COUNT) return 0;
  uint32_t n = track->animation->channelCount[lod];
  return n < b->owner->capacity ? n : b->owner->capacity;
}

void ANIM_TrackResetCache(ANIM_Track* track) {
  if (!track || !track->animation) return;
  if (!track->keyCache) {
    ANIM_TrackAcquireCache(track);  // resets the block it lends
    return;
  }
  uint32_t n = ANIM_TrackCacheEntries(track, 0);
  for (uint32_t i = 0; i < n; i++) {
    // Decoded keys and times may stay, since they are read only while the valid flag is set.
    track->keyCache->data[i].keyIndex = 0;
    track->keyCache->data[i].flags = 0;
  }
}

void ANIM_EvaluateTrack(ANIM_Track* track, uint8_t firstJoint, uint8_t firstChannel, uint8_t lastJoint,
                        bool rootUnblended) {
  // The block may have gone to another track since the last evaluation, so it is asked for again
  // here.
  if (!track->keyCache) ANIM_TrackAcquireCache(track);
  const bool looping = ANIM_TrackIsLooping(track);
  const int32_t lod = ANIM_CurrentLod;
  ANIM_Skeleton* skeleton = track->skeletons && lod >= 0 && lod < ANIM_LOD_COUNT ? track->skeletons[lod] : nullptr;
  // Set before the null check, and read by BindPose and FillFromBindPose below, so it must match
  // the LOD whose channels are decoded.
  ANIM_CurrentSkeleton = skeleton;
  if (!skeleton) return;
  const ANIM_Animation* anim = track->animation;
  ANIM_CacheBlock* block = track->keyCache;
  // Without a key cache the track has no channels to decode: its joints take the bind pose.
  uint32_t count = 0;
  const ANIM_Channel* channels = nullptr;
  if (anim && block) {
    channels = anim->channels[lod];
    count = channels ? anim->channelCount[lod] : 0;
    Touch(block);
  }
  const uint32_t capacity = block ? block->owner->capacity : 0;
  const float w = track->weight;
  const uint32_t joints = skeleton->jointCount;
  int32_t prev = int32_t(firstJoint) - 1;
  for (uint32_t k = firstChannel; k < count; k++) {
    // Entries are counted from firstChannel, not from the start of the channel array. Channels
    // beyond the block's capacity are not decoded, and their joints fall to the bind pose fill at
    // the end.
    if (k - firstChannel >= capacity) break;
    const ANIM_Channel& ch = channels[k];
    const uint32_t j = ch.joint;
    if (j >= joints) break;
    // Ends at the first joint outside the branch being posed: starting at joint 5, a channel for
    // joint 8 with parent 3 stops the loop. The first channel is exempt because the parent of the
    // branch's own root lies before it. This relies on channels in ascending joint order.
    if (k > firstChannel && skeleton->joints[j].parent < firstJoint) break;
    ANIM_KeyCache* cache = &block->data[k - firstChannel];
    if (w < 0.0f || w >= ANIM_FULL_WEIGHT || (j == 0 && rootUnblended)) {
      ANIM_DecodeChannel(anim, &ch, cache, &ANIM_Pose[j], j, looping, track->time);
    } else {
      // Decoded into a copy, since the pose still holds the value to blend from. With weight 0.5,
      // a pose z of 100 and a decoded 80 give 90.
      ANIM_JointTransform decoded = ANIM_Pose[j];
      ANIM_DecodeChannel(anim, &ch, cache, &decoded, j, looping, track->time);
      BlendToward(&ANIM_Pose[j], decoded, w);
    }
    // Fills the joints skipped since the previous channel: with channels for joints 0 and 3,
    // joints 1 and 2 are handled here.
    FillFromBindPose(prev + 1, int32_t(j) - 1, w, rootUnblended);
    prev = int32_t(j);
  }
  // Starting from joint 0 covers the whole skeleton and ignores lastJoint.
  int32_t end = firstJoint == 0 ? int32_t(joints) - 1 : int32_t(lastJoint);
  FillFromBindPose(prev + 1, end, w, rootUnblended);
}

void ANIM_DecodeChannel(const ANIM_Animation* animation, const ANIM_Channel* channel, ANIM_KeyCache* cache,
                        ANIM_JointTransform* out, uint32_t joint, bool looping, float time) {
  const ANIM_JointTransform& bind = BindPose(joint);
  const uint32_t comps = channel->components;
  const uint32_t keyCount = channel->keyCount;
  if (keyCount <= 1) {
    if (!(cache->flags & ANIM_KEYCACHE_VALID)) {
      // The bind pose goes in first, so that components the key lacks, or all of them when there
      // is no key, come from it. The result is kept until the flag is cleared, so a changed bind
      // pose shows only after a cache reset.
      cache->keyA = bind;
      if (keyCount) ANIM_DecodeKey(channel->keys, comps, &cache->keyA);
      cache->flags |= ANIM_KEYCACHE_VALID;
    }
    *out = cache->keyA;
    return;
  }
  // Both ends are inclusive, so a time exactly on the next key stays in this segment with u = 1. A
  // hit skips both the search and the key decoding.
  if ((cache->flags & ANIM_KEYCACHE_VALID) && cache->timeA <= time && time <= cache->timeB) {
    float span = cache->timeB - cache->timeA;
    float u = span < kMinSpan ? 0.0f : (time - cache->timeA) / span;
    Interpolate(out, cache->keyA, cache->keyB, u, comps, bind);
    return;
  }
  const uint32_t stride = ANIM_KeyStride(comps);
  if (cache->keyIndex >= keyCount) cache->keyIndex = keyCount - 1;
  uint32_t a, b;
  bool last;
  float tA, tB;
  // Walks one key per step from the last position, which is short in steady playback. Neighbouring
  // segments share their boundary time, so a step one way is never followed by a step back, and
  // the loop ends.
  for (;;) {
    const uint32_t k = cache->keyIndex;
    a = k;
    last = k >= keyCount - 1;
    // Past the last key a looping channel heads for key 0 over the rest of the duration. With keys
    // at 0, 0.5 and 0.75 s, z of 0, 80 and 40 and a duration of 1 s, time 0.875 gives u = 0.5 and
    // z = 20. Without looping both ends are the last key and z stays 40.
    b = last ? (looping ? 0 : k) : k + 1;
    tA = ANIM_DecodeKeyTime(channel->keys + a * stride);
    tB = last ? animation->duration : ANIM_DecodeKeyTime(channel->keys + b * stride);
    if (time < tA) {
      if (k == 0) break;
      cache->keyIndex = k - 1;
    } else if (time > tB) {
      if (last) break;
      cache->keyIndex = k + 1;
    } else {
      break;
    }
  }
  float u = 0.0f;
  if (!(last && !looping)) {
    float span = tB - tA;
    // A duration equal to the last key's time makes the wrap segment zero long; holding the first
    // key avoids dividing 0 by 0.
    u = span < kMinSpan ? 0.0f : (time - tA) / span;
  }
  // For a held last key the stored segment runs to the duration with the same key at both ends, so
  // later cached hits yield that key whatever u they compute.
  cache->timeA = tA;
  cache->timeB = tB;
  ANIM_DecodeKey(channel->keys + a * stride, comps, &cache->keyA);
  ANIM_DecodeKey(channel->keys + b * stride, comps, &cache->keyB);
  Interpolate(out, cache->keyA, cache->keyB, u, comps, bind);
  cache->flags |= ANIM_KEYCACHE_VALID;
}
