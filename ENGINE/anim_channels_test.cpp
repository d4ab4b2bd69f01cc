// test-labels: anim
#include "ENGINE/anim_channels.h"

#include <cmath>
#include <cstring>

#include <gtest/gtest.h>

#include "CORE/game_main.h"
#include "ENGINE/anim_skeleton.h"
#include "ENGINE/anim_test_world.h"
#include "ENGINE/animation.h"
#include "SHARED/error_capture.h"

namespace {

using animtest::MemSkeleton;
using animtest::World;

TEST(KeyDecode, FieldsAndStrides) {
  struct Case {
    const char* what;
    uint8_t components;
    std::vector<uint8_t> key;
    ANIM_JointTransform want;  // of the fields present
  };
  const ANIM_JointTransform rest = {{9, 9, 9, 9}, {9, 9, 9, 0}, {9, 9, 9, 0}};
  auto with = [&](QUAT r, VEC4 s, VEC4 t) { return ANIM_JointTransform{r, s, t}; };
  // Rotation fields 0, 511, 1022, 1023: 0b0000000000 0111111111 1111111110 1111111111.
  const std::vector<uint8_t> rotation = {0x00, 0x00, 0x1F, 0xFF, 0xFB, 0xFF};
  std::vector<uint8_t> both = {0x80, 0xFF};  // time -0.5
  both.insert(both.end(), rotation.begin() + 1, rotation.end());
  both.insert(both.end(), {0x18, 0xFC, 0x0A, 0x00, 0xFF, 0x7F});
  const Case cases[] = {
      {"rotation", ANIM_CH_ROTATION, {0x00, 0x01, 0x00, 0x1F, 0xFF, 0xFB, 0xFF},
       with({-1.0f, 0.0f, 1.0f, 1.0019569f}, rest.scale, rest.translation)},
      {"translation", ANIM_CH_TRANSLATION, {0x00, 0x00, 0x18, 0xFC, 0x0A, 0x00, 0xFF, 0x7F},
       with(rest.rotation, rest.scale, {-100.0f, 1.0f, 3276.7f, 0})},
      {"scale", ANIM_CH_SCALE, {0, 0, 0x40, 0x10, 0x00, 0x04},  // x 64, y 4, z 64
       with(rest.rotation, {1.0f, 0.0625f, 1.0f, 0}, rest.translation)},
      {"rotation and translation", ANIM_CH_ROTATION | ANIM_CH_TRANSLATION, both,
       with({-1.0f, 0.0f, 1.0f, 1.0019569f}, rest.scale, {-100.0f, 1.0f, 3276.7f, 0})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(c.key.size(), ANIM_KeyStride(c.components));
    ANIM_JointTransform out = rest;
    ANIM_DecodeKey(c.key.data(), c.components, &out);
    EXPECT_EQ(std::memcmp(&out, &c.want, sizeof out), 0)
        << out.rotation.x << " " << out.rotation.y << " " << out.rotation.z << " " << out.rotation.w << " / "
        << out.translation.x << " " << out.translation.y << " " << out.translation.z << " / " << out.scale.x << " "
        << out.scale.y << " " << out.scale.z;
  }
  EXPECT_EQ(ANIM_DecodeKeyTime(both.data()), -0.5f);
  EXPECT_EQ(ANIM_KeyStride(0), 2u);
  EXPECT_EQ(ANIM_KeyStride(ANIM_CH_ROTATION | ANIM_CH_TRANSLATION), 13u);
  EXPECT_EQ(ANIM_KeyStride(7), 17u);
}

// Root translation of the example's walk: z 0 at 0 s, 80 at 0.5 s, 40 at 0.75 s; 1 s long.
class Channels : public World {
 protected:
  void SetUp() override {
    World::SetUp();
    LoadCharacter();
    ANIM_SetSkeleton(model_->skeletons[0]);
    walk_ = Anim("walk");
    root_ = &walk_->channels[0][0];
  }
  float RootZAt(float t, bool looping) {
    ANIM_JointTransform out;
    ANIM_DecodeChannel(walk_, root_, &cache_, &out, 0, looping, t);
    return out.translation.z;
  }
  ANIM_Animation* walk_;
  const ANIM_Channel* root_;
  ANIM_KeyCache cache_ = {};
};

TEST_F(Channels, SearchCachedSegmentsAndLoops) {
  struct Step {
    bool fresh;  // an empty cache first
    float time;
    bool looping;
    float z;
    uint32_t keyIndex;
  };
  const Step steps[] = {
      {true, 0.25f, true, 40.0f, 0},   {false, 0.5f, true, 80.0f, 0}, {false, 0.6f, true, 64.0f, 1},
      {false, 0.875f, true, 20.0f, 2},  // past the last key: toward the first over the rest of the duration
      {true, 0.875f, false, 40.0f, 2},  // not looping: the last key holds
      {false, 0.1f, false, 16.0f, 0},   // back again: one key a step to the segment
  };
  for (const Step& s : steps) {
    if (s.fresh) cache_ = ANIM_KeyCache{};
    EXPECT_FLOAT_EQ(RootZAt(s.time, s.looping), s.z) << s.time;
    EXPECT_EQ(cache_.keyIndex, s.keyIndex) << s.time;
  }
}

TEST_F(Channels, SingleKeysAndZeroSpans) {
  // A channel of one key answers it at every time.
  ANIM_Channel one = *root_;
  one.keyCount = 1;
  ANIM_JointTransform a, b;
  ANIM_KeyCache cache = {};
  ANIM_DecodeChannel(walk_, &one, &cache, &a, 0, true, 0.0f);
  ANIM_DecodeChannel(walk_, &one, &cache, &b, 0, true, 0.7f);
  EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0);
  EXPECT_EQ(a.rotation.w, 1.0f);

  // A looping walk whose duration equals its last key: the wrap segment has no length.
  ANIM_Animation shortWalk = *walk_;
  shortWalk.duration = 0.75f;
  cache_.keyIndex = 2;
  for (int i = 0; i < 2; i++) {  // the search, then the cached segment
    ANIM_JointTransform out;
    ANIM_DecodeChannel(&shortWalk, root_, &cache_, &out, 0, true, 0.75f);
    EXPECT_EQ(out.translation.z, 40.0f);
    EXPECT_FALSE(std::isnan(out.rotation.x));
  }
}

TEST(KeyCaches, LendingAmongClassesAndTracks) {
  animtest::FreshPool();
  MemSkeleton big(14), small(3);
  ANIM_Animation anim = {};
  anim.duration = 1.0f;
  auto track = [&](MemSkeleton& s) {
    ANIM_Track t = {};
    t.skeletons = s.lods;
    t.animation = &anim;
    t.weight = -1.0f;
    return t;
  };

  // One class of 13: the 14-joint skeleton gets no block, said once, and keeps its bind pose.
  const uint32_t one[] = {13, 1};
  ASSERT_EQ(ANIM_InitCachePools(one, 1), 1);
  ErrCapture reports;
  ANIM_Track a = track(big), b = track(big);
  big.bind[5].translation.y = 7.0f;
  ANIM_Pose[5].translation.y = 99.0f;
  ANIM_EvaluateTrack(&a, 0, 0, 0, false);
  ANIM_EvaluateTrack(&b, 0, 0, 0, false);
  EXPECT_EQ(a.keyCache, nullptr);
  EXPECT_EQ(ANIM_Pose[5].translation.y, 7.0f);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports.Text(0),
            "ANIM_TrackAcquireCache - No key cache class serves a skeleton of 14 joints; it keeps its bind pose.");

  // Two tracks sharing the one block take it from each other.
  ANIM_Track c = track(small), d = track(small);
  for (int frame = 0; frame < 3; frame++) {
    GAME_FrameCounter++;
    ANIM_EvaluateTrack(&c, 0, 0, 0, false);
    EXPECT_NE(c.keyCache, nullptr);
    GAME_FrameCounter++;
    ANIM_EvaluateTrack(&d, 0, 0, 0, false);
    EXPECT_EQ(c.keyCache, nullptr);
    EXPECT_EQ(d.keyCache->track, &d);
    EXPECT_EQ(d.keyCache->lastUse, GAME_FrameCounter);
  }

  // With a class of 43 beside it, the big skeleton takes a 43-entry block; the small one takes
  // the least recently used block of the classes that fit.
  const uint32_t two[] = {13, 2, 43, 1};
  ASSERT_EQ(ANIM_InitCachePools(two, 2), 1);
  ANIM_Track e = track(big);
  ANIM_TrackAcquireCache(&e);
  ASSERT_NE(e.keyCache, nullptr);
  EXPECT_EQ(e.keyCache->owner->capacity, 43u);
  GAME_FrameCounter += 10;
  ANIM_Track f = track(small), g = track(small);
  ANIM_TrackAcquireCache(&f);
  ANIM_TrackAcquireCache(&g);
  EXPECT_EQ(f.keyCache->owner->capacity, 13u);
  EXPECT_EQ(g.keyCache->owner->capacity, 13u);
  EXPECT_NE(f.keyCache, g.keyCache);
  ANIM_Track h = track(small);
  ANIM_TrackAcquireCache(&h);  // the 43 block was used longest ago
  EXPECT_EQ(h.keyCache->owner->capacity, 43u);
  EXPECT_EQ(e.keyCache, nullptr);
}

// A track that ends (a preview's, with its screen) gives its block back first, by a rebind or by
// the release; the next holder then never reads the ended track (the sanitizer build sees it).
TEST(KeyCaches, AnEndedTrackLeavesNoBlockNamingIt) {
  animtest::FreshPool();
  MemSkeleton small(3);
  ANIM_Animation anim = {};
  anim.duration = 1.0f;
  const uint32_t one[] = {13, 1};
  ASSERT_EQ(ANIM_InitCachePools(one, 1), 1);
  for (bool byRebind : {true, false}) {
    auto* ended = new ANIM_Track{};
    ended->skeletons = small.lods;
    ended->animation = &anim;
    ANIM_TrackAcquireCache(ended);
    ANIM_CacheBlock* block = ended->keyCache;
    ASSERT_NE(block, nullptr);
    if (byRebind)
      ANIM_SelectJointSet(nullptr, -1, small.lods, ended);
    else
      ANIM_TrackReleaseCache(ended);
    EXPECT_EQ(ended->keyCache, nullptr) << byRebind;
    EXPECT_EQ(block->track, nullptr) << byRebind;
    delete ended;
    GAME_FrameCounter++;
    ANIM_Track next = {};
    next.skeletons = small.lods;
    next.animation = &anim;
    ANIM_TrackAcquireCache(&next);
    EXPECT_EQ(next.keyCache, block);
    EXPECT_EQ(block->track, &next);
    ANIM_TrackReleaseCache(&next);
  }
  // A track that was lent nothing, or whose block went on to another, releases nothing of it.
  ANIM_Track holder = {}, stale = {};
  holder.skeletons = stale.skeletons = small.lods;
  holder.animation = stale.animation = &anim;
  ANIM_TrackAcquireCache(&stale);
  ANIM_CacheBlock* block = stale.keyCache;
  block->track = &holder;
  holder.keyCache = block;
  ANIM_TrackReleaseCache(&stale);
  EXPECT_EQ(block->track, &holder);
  EXPECT_EQ(stale.keyCache, nullptr);
  ANIM_TrackReleaseCache(nullptr);
}

TEST_F(World, BlendWeightsFromTheCutOffOnDecodeStraight) {
  LoadCharacter();
  ANIM_Track t = {};
  ANIM_SelectJointSet(set_, -1, model_->skeletons, &t);
  ANIM_TrackSetAnim(Anim("walk"), &t);
  t.time = 0.5f;
  struct Case {
    float weight;
    bool straight;
  };
  const Case cases[] = {{-1.0f, true}, {0.99f, true}, {0.98f, false}, {0.5f, false}};
  for (const Case& c : cases) {
    for (ANIM_JointTransform& p : ANIM_Pose) p.translation.z = 100.0f;
    t.weight = c.weight;
    ANIM_TrackResetCache(&t);
    ANIM_EvaluateTrack(&t, 0, 0, 0, false);
    float want = c.straight ? 80.0f : 100.0f + (80.0f - 100.0f) * c.weight;
    EXPECT_EQ(ANIM_Pose[0].translation.z, want) << c.weight;
  }
}

}  // namespace
