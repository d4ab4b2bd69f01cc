// test-labels: anim
#include "ENGINE/animation.h"

#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "ENGINE/anim_skeleton.h"
#include "ENGINE/anim_test_world.h"
#include "SHARED/error_capture.h"
#include "SHARED/quat.h"

namespace {

// The example's walk loops over 1 s with events 1, 2, 3 at 0.25, 0.5, 0.75; the wave plays once
// over 0.5 s with event 7 at 0.1 and moves the spine only.
class Mixer : public animtest::World {
 protected:
  void SetUp() override {
    World::SetUp();
    LoadCharacter();
    ANIM_InitMixer(&mixer_);
    mixer_.savedPose = saved_;
    for (ANIM_Track& t : mixer_.trackSlots) ASSERT_EQ(ANIM_SelectJointSet(set_, -1, model_->skeletons, &t), 1);
  }
  void Play(const char* anim, float start, int slot = 0) {
    ANIM_TrackSetAnim(Anim(anim), &mixer_.trackSlots[slot]);
    ANIM_SetPrimaryTrack(&mixer_, &mixer_.trackSlots[slot], start);
  }
  static void Record(ANIM_Event* e, void* user) {
    uint32_t id;
    std::memcpy(&id, e->user0, 4);
    *static_cast<std::string*>(user) += char('0' + id);
  }
  std::string Update(float dt) {
    std::string fired;
    ANIM_UpdateMixer(&mixer_, Record, &fired, dt);
    return fired;
  }
  void Evaluate() {
    ANIM_BeginFrame();
    ANIM_EvaluatePose(&mixer_);
  }
  ANIM_Mixer mixer_;
  ANIM_JointTransform saved_[3];
};

TEST_F(Mixer, EventsFireOnceEachTimePlayPassesThem) {
  struct Case {
    const char* what;
    const char* anim;
    float start;
    std::vector<float> steps;
    std::vector<std::string> fired;
  };
  const Case cases[] = {
      {"forward", "walk", 0.0f, {0.3f, 0.5f}, {"1", "23"}},
      {"an event at the current time has not fired", "walk", 0.0f, {0.25f, 0.01f}, {"", "1"}},
      {"a looping wrap fires the next frame's events", "walk", 0.9f, {0.2f, 0.2f}, {"", "1"}},
      {"a backward wrap fires in reverse", "walk", 0.3f, {-0.4f, -0.5f}, {"1", "32"}},
      {"once to the end", "wave", 0.0f, {0.3f, 0.3f, 0.3f}, {"7", "", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Play(c.anim, c.start);
    for (size_t i = 0; i < c.steps.size(); i++) EXPECT_EQ(Update(c.steps[i]), c.fired[i]) << i;
  }
  // A looping wrap moves time back by exactly one duration.
  Play("walk", 0.9f);
  Update(0.2f);
  EXPECT_FLOAT_EQ(mixer_.primary->time, 0.1f);
  // Events at one time fire together.
  Anim("walk")->events[1].time = 0.25f;
  Play("walk", 0.0f);
  EXPECT_EQ(Update(0.3f), "12");
}

TEST_F(Mixer, AnimationThatEndsHoldsItsLastTimeAndReportsOnce) {
  Play("wave", 0.0f);
  Update(0.4f);
  EXPECT_EQ(ANIM_IsBlendDone(&mixer_), 0);
  Update(0.4f);
  EXPECT_EQ(mixer_.primary->time, 0.5f);
  EXPECT_EQ(ANIM_IsBlendDone(&mixer_), 1);
  EXPECT_EQ(ANIM_IsBlendDone(&mixer_), 0);
  mixer_.trackSlots[0].flags |= ANIM_TRACK_ALWAYS_LOOP;  // an owner can make it loop
  Update(0.1f);
  EXPECT_FLOAT_EQ(mixer_.primary->time, 0.1f);
}

TEST(Fader, RampsAndReversals) {
  struct Case {
    const char* what;
    bool fadeOut;
    float duration;
    float firstStep;
    bool reverse;  // then fade the other way over twice the time
    float weightAfter;
    float weightAtEnd;
  };
  const Case cases[] = {
      {"fade in ends at full strength", false, 1.0f, 0.5f, false, 0.5f, -1.0f},
      {"fade out ends off", true, 1.0f, 0.25f, false, 0.75f, 0.0f},
      {"a fade-in reversed at a quarter starts out at a quarter", false, 1.0f, 0.25f, true, 0.25f, 0.0f},
      {"a fade-out reversed at a quarter goes on from three quarters", true, 1.0f, 0.25f, true, 0.75f, -1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ANIM_Fader f = {0, 0.0f, 1.0f};
    float w = 9.0f;
    ANIM_UpdateTrackWeight(&f, c.fadeOut, c.duration);
    ANIM_StepFader(&f, &w, c.firstStep);
    bool out = c.fadeOut;
    if (c.reverse) {
      out = !out;
      ANIM_UpdateTrackWeight(&f, out, 2.0f * c.duration);
      ANIM_StepFader(&f, &w, 0.0f);
    }
    EXPECT_FLOAT_EQ(w, c.weightAfter);
    ANIM_StepFader(&f, &w, 10.0f);
    EXPECT_EQ(w, c.weightAtEnd);
    EXPECT_EQ(f.flags & (ANIM_FADER_RUNNING | ANIM_FADER_FADE_OUT), 0u);
    ANIM_StepFader(&f, &w, 1.0f);  // a stopped fader leaves the weight alone
    EXPECT_EQ(w, c.weightAtEnd);
  }
}

TEST_F(Mixer, ManipulatorsComposeByTheirWeightAndFader) {
  Play("walk", 0.0f);
  ANIM_Manipulator m[10];
  for (int i = 0; i < 10; i++) {
    ANIM_InitManipulator(&m[i], 1, ANIM_CH_TRANSLATION | ANIM_CH_SCALE);
    EXPECT_EQ(ANIM_AddManipulator(&mixer_, &m[i]), i < 9 ? 1 : 0) << i;
  }
  for (int i = 1; i < 9; i++) m[i].active = 0;
  // The spine's bind pose lies 400 up; push it 10 along its own x, doubled by a scale of 2.
  m[0].translation[0] = 10.0f;
  m[0].scale[0] = m[0].scale[1] = m[0].scale[2] = 2.0f;
  struct Case {
    float weight;
    float x;      // spine translation x after the manipulator
    float scale;  // spine scale x
  };
  const Case cases[] = {{0.0f, 0.0f, 1.0f}, {-1.0f, 10.0f, 2.0f}, {0.5f, 5.0f, 1.5f}};
  for (const Case& c : cases) {
    m[0].weight = c.weight;
    Evaluate();
    ANIM_ApplyManipulators(&mixer_, false);
    ANIM_ApplyManipulators(&mixer_, false);  // once per evaluation
    EXPECT_NEAR(ANIM_Pose[1].translation.x, c.x, 1e-5f) << c.weight;
    EXPECT_FLOAT_EQ(ANIM_Pose[1].scale.x, c.scale) << c.weight;
    EXPECT_FLOAT_EQ(ANIM_Pose[1].translation.y, 400.0f);
  }
  // The translation turns with the joint and grows with its scale.
  ANIM_JointTransform in = {{0, 0, 0, 1}, {3, 3, 3, 0}, {1, 2, 3, 0}};
  VEC3 up{0, 1, 0};
  QUAT_FromAxisAngle(&in.rotation, &up, MATH_HALF_PI);
  ANIM_JointTransform out;
  ANIM_ComposeManipulator(&out, &in, &m[0], ANIM_CH_TRANSLATION);
  EXPECT_NEAR(out.translation.x, 1.0f, 1e-5f);
  EXPECT_NEAR(out.translation.z, 3.0f - 30.0f, 1e-4f);

  // The fader brings a manipulator in to full strength (-1) and out to off (0).
  ANIM_UpdateTrackWeight(&m[0].fader, false, 0.2f);
  Update(0.1f);
  EXPECT_FLOAT_EQ(m[0].weight, 0.5f);
  Update(0.1f);
  EXPECT_EQ(m[0].weight, -1.0f);
  ANIM_UpdateTrackWeight(&m[0].fader, true, 0.2f);
  Update(0.3f);
  EXPECT_EQ(m[0].weight, 0.0f);
  m[1].weight = 0.5f;
  ANIM_UpdateTrackWeight(&m[1].fader, true, 0.2f);
  Update(0.1f);
  EXPECT_EQ(m[1].weight, 0.5f);  // an inactive manipulator's fader stands still
}

TEST_F(Mixer, SecondaryAnimationsPlayOnTheirSubtree) {
  Play("walk", 0.5f);
  ANIM_Secondary a, b, c;
  ANIM_InitSecondary(&a, 1);
  ANIM_InitSecondary(&b, 2);
  ANIM_InitSecondary(&c, 0);
  EXPECT_EQ(ANIM_PushSecondary(&mixer_, &a), 1);
  EXPECT_EQ(ANIM_PushSecondary(&mixer_, &b), 1);
  EXPECT_EQ(ANIM_PushSecondary(&mixer_, &c), 0);  // a third is refused
  EXPECT_EQ(ANIM_RemoveSecondary(&mixer_, &a), 1);
  EXPECT_EQ(b.slot, 0);
  EXPECT_EQ(ANIM_RemoveSecondary(&mixer_, &a), 0);
  EXPECT_EQ(ANIM_RemoveSecondary(&mixer_, &b), 1);
  EXPECT_EQ(mixer_.secondaryCount, 0);

  // The wave on the spine's subtree (spine and head): the walk's root motion stays.
  ANIM_TrackSetAnim(Anim("wave"), &mixer_.trackSlots[2]);
  ANIM_SecondarySetTrack(&a, &mixer_.trackSlots[2], 0.25f, -1.0f);
  ASSERT_EQ(ANIM_PushSecondary(&mixer_, &a), 1);
  Evaluate();
  EXPECT_EQ(a.mappedRoot, 1);
  EXPECT_EQ(a.jointCount, 2);
  EXPECT_EQ(a.attachedLod, 0);
  EXPECT_FLOAT_EQ(ANIM_Pose[0].translation.z, 80.0f);          // the walk
  EXPECT_NEAR(ANIM_Pose[1].rotation.z, 0.70710677f, 0.002f);  // the wave
  EXPECT_EQ(ANIM_Pose[2].rotation.x, 0.0f);                   // the head, in the wave, has its bind pose
  EXPECT_NEAR(ANIM_Pose[2].rotation.z, 0.38268343f, 1e-6f);

  // At LOD 1 the wave has no channels: reported, and the secondary is dropped.
  ErrCapture reports;
  mixer_.lod = 1;
  Evaluate();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports.Severity(0), ERR_FATAL);
  EXPECT_EQ(reports.Text(0),
            "ANIM_SecondaryAttach - Secondary animation attempting to play does not have the proper LOD level");
  EXPECT_EQ(a.track, nullptr);
  Evaluate();
  EXPECT_EQ(reports.size(), 1u);
}

TEST_F(Mixer, CrossFades) {
  ANIM_Track* a = &mixer_.trackSlots[0];
  ANIM_Track* b = &mixer_.trackSlots[1];

  // A new animation that does not advance holds its start time until the fade ends.
  Play("walk", 0.0f);
  ANIM_BlendToTrack(&mixer_, b, Anim("walk"), true, false, nullptr, 0, 0.4f, 0.5f);
  EXPECT_TRUE(ANIM_HasSecondary(&mixer_));
  EXPECT_EQ(mixer_.flags & ANIM_MIX_FROM_SAVED_POSE, 0u);  // the old one plays on
  ANIM_BlendToTrack(&mixer_, b, Anim("wave"), true, false, nullptr, 0, 0.4f, 0.0f);  // already blending in
  EXPECT_EQ(b->animation, Anim("walk"));
  Update(0.1f);
  EXPECT_FLOAT_EQ(a->time, 0.1f);
  EXPECT_EQ(b->time, 0.5f);
  EXPECT_FLOAT_EQ(b->weight, 0.25f);
  Update(0.3f);
  EXPECT_EQ(mixer_.primary, b);
  EXPECT_EQ(mixer_.blend, nullptr);
  EXPECT_EQ(b->weight, -1.0f);
  Update(0.1f);
  EXPECT_FLOAT_EQ(b->time, 0.6f);

  // Starting a fade while one runs freezes the mixed pose and fades from it; a fade of 0 s
  // ends at the next update.
  ANIM_BlendToTrack(&mixer_, a, Anim("walk"), true, true, nullptr, 0, 1.0f, 0.0f);
  Update(0.5f);
  Evaluate();
  const float mixed = ANIM_Pose[0].translation.z;
  ANIM_BlendToTrack(&mixer_, b, Anim("wave"), true, true, nullptr, 0, 0.0f, 0.0f);
  EXPECT_EQ(mixer_.primary, nullptr);
  EXPECT_NE(mixer_.flags & ANIM_MIX_FROM_SAVED_POSE, 0u);
  EXPECT_EQ(mixer_.flags & ANIM_MIX_ROOT_UNBLENDED, 0u);  // the walk being left blends its root
  EXPECT_EQ(saved_[0].translation.z, mixed);
  Update(0.0f);
  EXPECT_EQ(mixer_.primary, b);
  EXPECT_EQ(mixer_.flags & (ANIM_MIX_FROM_SAVED_POSE | ANIM_MIX_ROOT_UNBLENDED), 0u);

  // Leaving the wave, whose root is not blended, keeps the root out of the fade.
  ANIM_BlendToTrack(&mixer_, a, Anim("walk"), true, true, nullptr, 0, 1.0f, 0.25f);
  EXPECT_NE(mixer_.flags & ANIM_MIX_ROOT_UNBLENDED, 0u);
  Update(0.5f);
  Evaluate();
  EXPECT_FLOAT_EQ(ANIM_Pose[0].translation.z, 40.0f);  // the walk's root at 0.75 s, not half of it
  Update(1.0f);
  EXPECT_EQ(mixer_.flags & ANIM_MIX_ROOT_UNBLENDED, 0u);

  // A moby that was not drawn switches at once.
  mixer_.flags |= ANIM_MIX_NOT_DRAWN;
  ANIM_BlendToTrack(&mixer_, a, Anim("walk"), true, true, nullptr, 0, 1.0f, 0.25f);
  EXPECT_EQ(mixer_.primary, a);
  EXPECT_EQ(mixer_.blend, nullptr);
  EXPECT_EQ(a->time, 0.25f);
}

TEST_F(Mixer, PendingLodWaitsForTheBlendAndResetsTheCaches) {
  Play("walk", 0.6f);
  Evaluate();
  ASSERT_NE(mixer_.primary->keyCache, nullptr);
  EXPECT_NE(mixer_.primary->keyCache->data[0].keyIndex, 0u);
  ANIM_SetMixerState(&mixer_, 2);  // the model has no LOD-2 skeleton
  ANIM_ApplyPendingLod(&mixer_);
  EXPECT_EQ(mixer_.lod, 0);
  ANIM_SetMixerState(&mixer_, 1);
  mixer_.blend = &mixer_.trackSlots[1];
  ANIM_ApplyPendingLod(&mixer_);
  EXPECT_EQ(mixer_.lod, 0);
  mixer_.blend = nullptr;
  ANIM_ApplyPendingLod(&mixer_);
  EXPECT_EQ(mixer_.lod, 1);
  EXPECT_EQ(mixer_.pendingLod, -1);
  EXPECT_EQ(mixer_.primary->keyCache->data[0].keyIndex, 0u);
  Evaluate();
  EXPECT_FLOAT_EQ(ANIM_Pose[0].translation.z, 64.0f);  // LOD 1's root channel: 80 at 0.5 s, back to 0 at 1 s
  EXPECT_EQ(ANIM_CurrentSkeleton, model_->skeletons[1]);
}

}  // namespace
