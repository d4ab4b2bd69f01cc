/*
 * Plays and mixes skeletal animations in two steps: advancing time moves tracks, faders and event
 * cursors, and evaluation then writes the joints into the global ANIM_Pose. A track is first bound
 * to skeletons, then given an animation, then made the primary or faded in; when its fade ends,
 * the blend track takes the primary's place. Tracks and manipulators share one weight convention:
 * -1 is full strength, 0 is off, and values between are partial. ANIM_CurrentLod and
 * ANIM_CurrentSkeleton are globals shared by these steps, so the mixers have to be processed one
 * at a time. Manipulators go on last, once per evaluation.
 */
#include "ENGINE/animation.h"

#include <cstring>

#include "ENGINE/anim_channels.h"
#include "ENGINE/anim_skeleton.h"
#include "SHARED/error.h"
#include "SHARED/quat.h"

namespace {

constexpr const char* kSrc = "ENGINE/animation";
// Guards the division in ANIM_UpdateTrackWeight: a fader this short counts as having made no
// progress.
constexpr float kMinFaderDuration = 0.0001f;

// Null covers an unbound track, a LOD out of range and a LOD without a skeleton, so callers need
// just one test.
inline ANIM_Skeleton* TrackSkeleton(const ANIM_Track* track, int32_t lod) {
  return track && track->skeletons && lod >= 0 && lod < ANIM_LOD_COUNT ? track->skeletons[lod] : nullptr;
}

// Every channel of every animation names a joint of its LOD's skeleton.
bool SetFitsSkeletons(const ANIM_AnimationSet* set, ANIM_Skeleton* const* skeletons) {
  // Nothing to compare counts as a fit, so a track may be bound without a set.
  if (!set || !skeletons || !set->animations) return true;
  for (uint32_t i = 0; i < set->count; i++) {
    const ANIM_Animation& a = set->animations[i];
    for (int32_t lod = 0; lod < ANIM_LOD_COUNT; lod++) {
      const ANIM_Skeleton* s = skeletons[lod];
      // A LOD that lacks either channels or a skeleton is skipped, not rejected;
      // ANIM_SecondaryAttach and ANIM_ApplyPendingLod deal with such gaps at run time.
      if (!a.channels[lod] || !s) continue;
      if (a.channelCount[lod] > s->jointCount) {
        ERR_SetContext(ERR_WARNING, "ANIM_SelectJointSet", kSrc, __LINE__, "");
        ERR_Report("ANIM_SelectJointSet - Animation %u has %u channels at LOD %d, but its skeleton has %u joints.", i,
                   a.channelCount[lod], lod, s->jointCount);
        return false;
      }
      for (uint32_t k = 0; k < a.channelCount[lod]; k++) {
        // Joint numbers start at 0, so a skeleton of 3 joints accepts 0 to 2 and refuses 3.
        if (a.channels[lod][k].joint >= s->jointCount) {
          ERR_SetContext(ERR_WARNING, "ANIM_SelectJointSet", kSrc, __LINE__, "");
          ERR_Report("ANIM_SelectJointSet - Channel %u of animation %u at LOD %d names joint %u of %u.", k, i, lod,
                     a.channels[lod][k].joint, s->jointCount);
          return false;
        }
      }
    }
  }
  return true;
}

// Leaves out->w alone. out may be the same object as a, because each component is read before it
// is written.
inline void LerpXYZ(VEC4* out, const VEC4& a, const VEC4& b, float u) {
  out->x = a.x + (b.x - a.x) * u;
  out->y = a.y + (b.y - a.y) * u;
  out->z = a.z + (b.z - a.z) * u;
}

}  // namespace

void ANIM_InitMixer(ANIM_Mixer* mixer) {
  // The low four address bits must be zero, which is 16-byte alignment.
  if (reinterpret_cast<uintptr_t>(mixer) & 15) {
    ERR_SetContext(ERR_FATAL, "ANIM_InitMixer", kSrc, 820, "");
    ERR_Report("ANIM_InitMixer - Mixer at address 0x%x is not quadword aligned!! Brace for a crash!",
               uint32_t(reinterpret_cast<uintptr_t>(mixer)));
  }
  // The tracks hold no key-cache block yet: whatever the memory held before is not a block.
  for (ANIM_Track& t : mixer->trackSlots) t.keyCache = nullptr;
  mixer->primary = nullptr;
  mixer->blend = nullptr;
  mixer->secondaryCount = 0;
  mixer->manipulatorCount = 0;
  mixer->lod = 0;
  mixer->rate = 1.0f;
  // -1 means that no LOD change is waiting.
  mixer->pendingLod = -1;
  mixer->manipulatorsApplied = 0;
}

// Leaves the track without an animation even on success, so ANIM_TrackSetAnim has to follow before
// it can play. The skeletons array is kept by pointer and must outlive the binding.
int32_t ANIM_SelectJointSet(const ANIM_AnimationSet* animationSet, int32_t /*groupMask*/,
                            ANIM_Skeleton* const* skeletons, ANIM_Track* track) {
  const bool fits = SetFitsSkeletons(animationSet, skeletons);
  track->skeletons = fits ? skeletons : nullptr;
  // The block is given back, not just forgotten: it would keep naming this track after the
  // track's storage went.
  ANIM_TrackReleaseCache(track);
  track->eventIndex = 0;
  ANIM_TrackSetAnim(nullptr, track);
  return fits ? 1 : 0;
}

// Resets time, weight, flags and fader, so call it before the functions that start a track
// (ANIM_SetPrimaryTrack, ANIM_SecondarySetTrack); called afterwards, it would undo their start
// time and stop the track from advancing.
int32_t ANIM_TrackSetAnim(ANIM_Animation* animation, ANIM_Track* track) {
  track->fader = ANIM_Fader{0, 0.0f, 1.0f};
  track->eventIndex = 0;
  track->animation = animation;
  track->time = 0.0f;
  track->weight = -1.0f;
  track->flags = 0;
  if (!track->keyCache) {
    ANIM_TrackAcquireCache(track);  // a fresh block is reset as it is lent
  } else if (animation) {
    uint32_t n = ANIM_TrackCacheEntries(track, 0);
    // The block still describes the previous animation, so its entries are cleared before the new
    // one uses them.
    for (uint32_t i = 0; i < n; i++) track->keyCache->data[i].flags = 0;
  }
  return 1;
}

// Switches at once, without a fade. Clearing the mixer's flags also drops a saved pose, an
// unblended root and the not-drawn mark left by an earlier fade.
void ANIM_SetPrimaryTrack(ANIM_Mixer* mixer, ANIM_Track* track, float startTime) {
  track->flags &= ~uint32_t(ANIM_TRACK_DONE);
  mixer->primary = track;
  track->eventIndex = 0;
  track->fader.flags = ANIM_FADER_ADVANCING;
  track->time = startTime;
  mixer->flags = 0;
  mixer->blend = nullptr;
  // With no callback this just moves the event cursor to the start time: starting at 0.3 with
  // events at 0.25 and 0.5 skips the first, and the second is the next to fire. track->time must
  // already be set.
  ANIM_TrackFireEvents(track, nullptr, nullptr);
}

// Starts a cross-fade to track. The old side is either the primary, which plays on, or a frozen
// copy of the current pose; the copy is used when the caller asks for it or when a fade is already
// running, since the mixer has room for just two full tracks. A null animation keeps the one the
// track already has.
void ANIM_BlendToTrack(ANIM_Mixer* mixer, ANIM_Track* track, ANIM_Animation* animation, bool keepOldPlaying,
                       bool advanceNew, ANIM_SnapshotHook snapshotHook, uint32_t snapshotUser, float blendTime,
                       float startTime) {
  ANIM_CurrentLod = mixer->lod;
  if (mixer->flags & ANIM_MIX_NOT_DRAWN) {
    // Not drawn last frame: nobody would see a cross-fade.
    if (animation) ANIM_TrackSetAnim(animation, track);
    ANIM_SetPrimaryTrack(mixer, track, startTime);
    return;
  }
  // Read before the primary may be cleared below, because the flag belongs to the animation being
  // left.
  if (mixer->primary && mixer->primary->animation && (mixer->primary->animation->flags & ANIM_ANIM_ROOT_UNBLENDED)) {
    mixer->flags |= ANIM_MIX_ROOT_UNBLENDED;
  }
  if (ANIM_HasSecondary(mixer) || !keepOldPlaying) {
    // The track is already fading in, so the request is dropped, including any different animation
    // passed with it.
    if (track == mixer->blend) return;
    // Must come before ANIM_TrackSetAnim: the track being reused may be the primary that still
    // feeds the mixed pose, as when a fade from b to a is interrupted by a fade back to b.
    ANIM_SnapshotPose(mixer, TrackSkeleton(track, ANIM_CurrentLod), snapshotHook, snapshotUser);
    mixer->primary = nullptr;
    mixer->flags |= ANIM_MIX_FROM_SAVED_POSE;
  } else if (track == mixer->primary) {
    return;
  }
  if (animation) ANIM_TrackSetAnim(animation, track);
  mixer->flags &= ~uint32_t(ANIM_MIX_ADVANCE_AFTER_BLEND);
  track->flags &= ~uint32_t(ANIM_TRACK_DONE);
  track->eventIndex = 0;
  mixer->blend = track;
  track->time = startTime;
  ANIM_TrackFireEvents(track, nullptr, nullptr);
  // Set after ANIM_TrackSetAnim, which would otherwise replace it with a stopped fader. The weight
  // follows at the next ANIM_UpdateMixer.
  track->fader = ANIM_Fader{ANIM_FADER_RUNNING, 0.0f, blendTime};
  if (mixer->primary) {
    if (keepOldPlaying) {
      mixer->primary->fader.flags = ANIM_FADER_ADVANCING;
    } else {
      mixer->primary->fader.flags &= ~uint32_t(ANIM_FADER_ADVANCING);
    }
  }
  if (advanceNew) {
    track->fader.flags |= ANIM_FADER_ADVANCING;
    mixer->flags &= ~uint32_t(ANIM_MIX_ADVANCE_AFTER_BLEND);
  } else {
    // The new track holds its start time during the fade; ANIM_UpdateMixer starts it when the fade
    // ends.
    mixer->flags |= ANIM_MIX_ADVANCE_AFTER_BLEND;
    track->fader.flags &= ~uint32_t(ANIM_FADER_ADVANCING);
  }
}

// Evaluates the mixer and stores the result in savedPose, which must have room for the skeleton's
// joints. The snapshot flag keeps secondaries and manipulators out, as they are applied again on
// top of the faded pose and would otherwise count twice.
void ANIM_SnapshotPose(ANIM_Mixer* mixer, const ANIM_Skeleton* skeleton, ANIM_SnapshotHook hook, uint32_t user) {
  uint32_t flags = mixer->flags;
  mixer->flags |= ANIM_MIX_SNAPSHOT;
  ANIM_BeginFrame();
  ANIM_EvaluatePose(mixer);
  mixer->flags = flags;
  // Runs between evaluation and copy, so changes the hook makes to ANIM_Pose become part of the
  // saved pose.
  if (hook) hook(user);
  if (skeleton && mixer->savedPose) {
    std::memcpy(mixer->savedPose, ANIM_Pose, skeleton->jointCount * sizeof(ANIM_JointTransform));
  }
}

// Only records the wish; ANIM_ApplyPendingLod makes the change.
void ANIM_SetMixerState(ANIM_Mixer* mixer, int32_t lod) { mixer->pendingLod = lod; }

void ANIM_ApplyPendingLod(ANIM_Mixer* mixer) {
  const int32_t lod = mixer->pendingLod;
  // A request that cannot be met yet stays pending and is tried again at the next call.
  if (mixer->blend || lod == -1 || !mixer->primary || !TrackSkeleton(mixer->primary, lod)) return;
  mixer->lod = lod;
  mixer->pendingLod = -1;
  // Cached key positions count within the old LOD's channels, so they mean nothing in the new one.
  // Secondaries find their joints again in ANIM_EvaluatePose, where attachedLod no longer matches.
  ANIM_TrackResetCache(mixer->primary);
  for (int32_t i = 0; i < mixer->secondaryCount; i++) {
    if (mixer->secondaries[i]->track) ANIM_TrackResetCache(mixer->secondaries[i]->track);
  }
}

// Looks at the cross-fade track, not at the secondaries array.
bool ANIM_HasSecondary(const ANIM_Mixer* mixer) {
  return mixer->blend && (mixer->blend->fader.flags & ANIM_FADER_RUNNING);
}

// Reading clears the flag, so each end or loop wrap is reported to one caller only.
int32_t ANIM_TrackTakeDone(ANIM_Track* track) {
  int32_t done = (track->flags & ANIM_TRACK_DONE) ? 1 : 0;
  track->flags &= ~uint32_t(ANIM_TRACK_DONE);
  return done;
}

// Returns 0 during a fade without touching the flag; otherwise it consumes the primary's done
// flag, so a second call gives 0.
int32_t ANIM_IsBlendDone(ANIM_Mixer* mixer) {
  if (ANIM_HasSecondary(mixer)) return 0;
  return mixer->primary ? ANIM_TrackTakeDone(mixer->primary) : 0;
}

// The track's own flags override the animation's, and ALWAYS_LOOP wins when both are set.
int32_t ANIM_TrackIsLooping(const ANIM_Track* track) {
  if (track->flags & ANIM_TRACK_ALWAYS_LOOP) return 1;
  if (track->flags & ANIM_TRACK_NEVER_LOOP) return 0;
  return track->animation && (track->animation->flags & ANIM_ANIM_LOOPS) ? 1 : 0;
}

// Advances tracks first, then fades. The mixer's rate scales the primary, the blend track and the
// manipulator faders, while secondaries run on plain dt.
void ANIM_UpdateMixer(ANIM_Mixer* mixer, ANIM_EventCallback eventCallback, void* user, float dt) {
  ANIM_CurrentLod = mixer->lod;
  const float scaled = dt * mixer->rate;
  if (mixer->primary && (mixer->primary->fader.flags & ANIM_FADER_ADVANCING)) {
    ANIM_TrackAdvance(mixer->primary, eventCallback, user, scaled);
  }
  for (int32_t i = 0; i < mixer->secondaryCount; i++) {
    ANIM_Track* t = mixer->secondaries[i]->track;
    if (t && (t->fader.flags & ANIM_FADER_ADVANCING)) {
      // Secondaries get no event callback while a cross-fade is in progress.
      ANIM_TrackAdvance(t, mixer->blend ? nullptr : eventCallback, user, dt);
    }
  }
  if (ANIM_Track* blend = mixer->blend) {
    if (blend->fader.flags & ANIM_FADER_ADVANCING) ANIM_TrackAdvance(blend, eventCallback, user, scaled);
    if (blend->fader.flags & ANIM_FADER_RUNNING) ANIM_StepFader(&blend->fader, &blend->weight, scaled);
    // The promotion comes after the primary was advanced above, so the new primary moves at most
    // once in this update. A track that held its start time begins to move at the next one.
    if (!(blend->fader.flags & ANIM_FADER_RUNNING)) {
      mixer->primary = blend;
      blend->weight = -1.0f;
      mixer->blend = nullptr;
      if (mixer->flags & ANIM_MIX_ADVANCE_AFTER_BLEND) blend->fader.flags |= ANIM_FADER_ADVANCING;
      // There is a live primary again, so evaluation must stop starting from the saved pose.
      mixer->flags &= ~uint32_t(ANIM_MIX_FROM_SAVED_POSE | ANIM_MIX_ROOT_UNBLENDED);
    }
  }
  for (int32_t i = 0; i < mixer->secondaryCount; i++) {
    ANIM_Track* t = mixer->secondaries[i]->track;
    if (t) ANIM_StepFader(&t->fader, &t->weight, dt);
  }
  for (int32_t i = 0; i < mixer->manipulatorCount; i++) {
    ANIM_Manipulator* m = mixer->manipulators[i];
    if (m->active) ANIM_StepFader(&m->fader, &m->weight, scaled);
  }
}

void ANIM_TrackAdvance(ANIM_Track* track, ANIM_EventCallback eventCallback, void* user, float dt) {
  track->time += dt;
  // Fires before the wrap, while time may still lie past the end, so events near the end are not
  // lost: from 0.9 with a step of 0.2, all events up to 1.0 are passed before time becomes 0.1.
  if (eventCallback) ANIM_TrackFireEvents(track, eventCallback, user);
  const ANIM_Animation* anim = track->animation;
  if (!anim) return;
  const float duration = anim->duration;
  const bool looping = ANIM_TrackIsLooping(track);
  const uint32_t entries = ANIM_TrackCacheEntries(track, ANIM_CurrentLod);
  if (track->time > duration) {
    track->flags |= ANIM_TRACK_DONE;
    if (looping) {
      track->time -= duration;
      // Time has jumped back, so key and event cursors return to the start.
      for (uint32_t i = 0; i < entries; i++) track->keyCache->data[i].keyIndex = 0;
      track->eventIndex = 0;
    } else {
      track->time = duration;
    }
  }
  if (track->time < 0.0f) {
    track->flags |= ANIM_TRACK_DONE;
    if (looping) {
      track->time += duration;
      const ANIM_Channel* channels = anim->channels[ANIM_CurrentLod];
      for (uint32_t i = 0; i < entries; i++) {
        uint32_t keys = channels[i].keyCount;
        // Playing backward enters from the end, so the search starts at the last key; the test
        // keeps an empty channel from wrapping 0 - 1.
        track->keyCache->data[i].keyIndex = keys ? keys - 1 : 0;
      }
      // All events now lie ahead in reverse. From 0.3, a step of -0.4 gives 0.9; a further -0.5
      // reaches 0.4 and fires the events at 0.75 and 0.5, in that order.
      track->eventIndex = anim->eventCount;
    } else {
      track->time = 0.0f;
    }
  }
}

// eventIndex is the number of events already behind the play position, and the events must be
// sorted by time. One loop moves it forward and the other backward; both compare strictly, so an
// event exactly at the current time waits until play moves past it.
void ANIM_TrackFireEvents(ANIM_Track* track, ANIM_EventCallback eventCallback, void* user) {
  const ANIM_Animation* anim = track->animation;
  if (!anim || !anim->events || anim->eventCount == 0) return;
  ANIM_CurrentSkeleton = TrackSkeleton(track, ANIM_CurrentLod);
  ANIM_Event* events = anim->events;
  const float time = track->time;
  // The cursor may come from an animation with more events.
  if (track->eventIndex > anim->eventCount) track->eventIndex = anim->eventCount;
  while (track->eventIndex < anim->eventCount && events[track->eventIndex].time < time) {
    if (eventCallback) eventCallback(&events[track->eventIndex], user);
    track->eventIndex++;
  }
  while (track->eventIndex > 0 && events[track->eventIndex - 1].time > time) {
    track->eventIndex--;
    if (eventCallback) eventCallback(&events[track->eventIndex], user);
  }
}

// Moves a running fader and derives the weight from it; a stopped one leaves the weight untouched,
// so a weight set by hand stays.
void ANIM_StepFader(ANIM_Fader* fader, float* weight, float dt) {
  if (!(fader->flags & ANIM_FADER_RUNNING)) return;
  fader->elapsed += dt;
  const bool out = fader->flags & ANIM_FADER_FADE_OUT;
  // A duration of 0 fails this test at once, so the fade ends without a division by zero.
  if (fader->elapsed < fader->duration) {
    float f = fader->elapsed / fader->duration;
    *weight = out ? 1.0f - f : f;
    return;
  }
  fader->flags &= ~uint32_t(ANIM_FADER_RUNNING);
  if (out) {
    *weight = 0.0f;
    fader->flags &= ~uint32_t(ANIM_FADER_FADE_OUT);
  } else {
    *weight = -1.0f;
  }
}

// Starts a fade, or redirects a running one without a jump in weight.
void ANIM_UpdateTrackWeight(ANIM_Fader* fader, bool fadeOut, float duration) {
  const uint32_t old = fader->flags;
  fader->flags |= ANIM_FADER_RUNNING;
  if (fadeOut) {
    fader->flags |= ANIM_FADER_FADE_OUT;
  } else {
    fader->flags &= ~uint32_t(ANIM_FADER_FADE_OUT);
  }
  if (old & ANIM_FADER_RUNNING) {
    float f = fader->duration <= kMinFaderDuration ? 0.0f : fader->elapsed / fader->duration;
    bool changed = bool(old & ANIM_FADER_FADE_OUT) != fadeOut;
    // Elapsed time is rescaled to the new duration. A 1 s fade-in reversed at 0.25 s into a 2 s
    // fade-out gets 2 * (1 - 0.25) = 1.5 s elapsed, and 1 - 1.5 / 2 = 0.25 is the weight it had.
    fader->elapsed = changed ? duration * (1.0f - f) : duration * f;
  } else {
    fader->elapsed = 0.0f;
  }
  fader->duration = duration;
}

// Not for a secondary still in a mixer: slot -1 means it is in none, and ANIM_RemoveSecondary
// would then refuse it.
void ANIM_InitSecondary(ANIM_Secondary* secondary, uint8_t rootJoint) {
  secondary->track = nullptr;
  secondary->rootJoint = rootJoint;
  secondary->mappedRoot = 0;
  secondary->jointCount = 0;
  secondary->firstChannel = 0;
  secondary->slot = -1;
  secondary->attachedLod = -1;
}

void ANIM_SecondarySetTrack(ANIM_Secondary* secondary, ANIM_Track* track, float time, float weight) {
  track->flags &= ~uint32_t(ANIM_TRACK_DONE);
  secondary->track = track;
  track->fader.flags = ANIM_FADER_ADVANCING;
  track->time = time;
  track->weight = weight;
  secondary->firstChannel = 0;
  // No LOD equals -1, so the next evaluation attaches the secondary to the new track's skeleton.
  secondary->attachedLod = -1;
}

// The mixer keeps the pointer, so the secondary must stay alive until removed. It has one slot
// field and so can be in one place at a time. Returns 0 when the mixer is full.
int32_t ANIM_PushSecondary(ANIM_Mixer* mixer, ANIM_Secondary* secondary) {
  if (mixer->secondaryCount >= ANIM_MAX_SECONDARIES) return 0;
  secondary->slot = int8_t(mixer->secondaryCount);
  mixer->secondaries[mixer->secondaryCount++] = secondary;
  return 1;
}

int32_t ANIM_RemoveSecondary(ANIM_Mixer* mixer, ANIM_Secondary* secondary) {
  const int32_t slot = secondary->slot;
  if (slot < 0 || slot >= mixer->secondaryCount || mixer->secondaries[slot] != secondary) return 0;
  ANIM_Secondary* last = mixer->secondaries[mixer->secondaryCount - 1];
  // The last entry fills the gap, so removal may change the order in which secondaries are
  // evaluated.
  mixer->secondaries[slot] = last;
  last->slot = int8_t(slot);
  mixer->secondaryCount--;
  // Comes last because the removed entry may itself be the last one, whose slot was just
  // rewritten.
  secondary->slot = -1;
  return 1;
}

// Resolves rootJoint against the skeleton of the current LOD: the mapped joint, its first channel
// and the size of its subtree. On failure the track is dropped, so the error is reported once and
// not on every frame.
void ANIM_SecondaryAttach(ANIM_Secondary* secondary) {
  ANIM_Track* track = secondary->track;
  const int32_t lod = ANIM_CurrentLod;
  const ANIM_Animation* anim = track->animation;
  const ANIM_Skeleton* s = TrackSkeleton(track, lod);
  if (!anim || !anim->channels[lod] || anim->channelCount[lod] == 0 || !s) {
    ERR_SetContext(ERR_FATAL, "ANIM_SecondaryAttach", kSrc, 3276, "");
    ERR_Report("ANIM_SecondaryAttach - Secondary animation attempting to play does not have the proper LOD level");
    secondary->track = nullptr;
    return;
  }
  uint32_t root = secondary->rootJoint;
  if (s->jointMap && root < s->jointCount) root = s->jointMap[root];
  if (root >= s->jointCount) {
    ERR_SetContext(ERR_FATAL, "ANIM_SecondaryAttach", kSrc, __LINE__, "");
    ERR_Report("ANIM_SecondaryAttach - Root joint %u is not in a skeleton of %u joints", root, s->jointCount);
    secondary->track = nullptr;
    return;
  }
  secondary->mappedRoot = uint8_t(root);
  for (uint32_t k = 0; k < anim->channelCount[lod]; k++) {
    if (anim->channels[lod][k].joint == root) {
      secondary->firstChannel = uint8_t(k);
      break;
    }
  }
  uint32_t n = 1;
  // Relies on a subtree's joints being stored in one run after its root. With parents 0 for joint
  // 1 and 1 for joint 2, root 1 counts joints 1 and 2; the first joint whose parent lies before
  // the root ends the run.
  for (uint32_t j = root + 1; j < s->jointCount && s->joints[j].parent >= root; j++) n++;
  secondary->jointCount = uint8_t(n);
  secondary->attachedLod = int8_t(lod);
}

// Layers the pose: the saved pose or the primary first, the blend track over it, then the
// secondaries on their subtrees. Call ANIM_BeginFrame before it and ANIM_ApplyManipulators after
// it.
void ANIM_EvaluatePose(ANIM_Mixer* mixer) {
  ANIM_CurrentLod = mixer->lod;
  if ((mixer->flags & ANIM_MIX_FROM_SAVED_POSE) && mixer->blend) {
    const ANIM_Skeleton* s = TrackSkeleton(mixer->blend, ANIM_CurrentLod);
    if (s && mixer->savedPose) std::memcpy(ANIM_Pose, mixer->savedPose, s->jointCount * sizeof(ANIM_JointTransform));
  } else if (mixer->primary) {
    ANIM_EvaluateTrack(mixer->primary, 0, 0, 0, false);
  }
  if (mixer->blend) ANIM_EvaluateTrack(mixer->blend, 0, 0, 0, (mixer->flags & ANIM_MIX_ROOT_UNBLENDED) != 0);
  if (!(mixer->flags & ANIM_MIX_SNAPSHOT)) {
    for (int32_t i = 0; i < mixer->secondaryCount; i++) {
      ANIM_Secondary* sec = mixer->secondaries[i];
      if (!sec->track) continue;
      if (sec->attachedLod != ANIM_CurrentLod) ANIM_SecondaryAttach(sec);
      // Attaching may have dropped the track, so it is tested again.
      if (sec->track && sec->track->weight != 0.0f) {
        ANIM_EvaluateTrack(sec->track, sec->mappedRoot, sec->firstChannel,
                           uint8_t(sec->mappedRoot + sec->jointCount - 1), false);
      }
    }
  }
  // A new pose carries no manipulators yet, so they may be applied once more.
  mixer->manipulatorsApplied = 0;
}

// Starts as the identity at full strength, so it changes nothing until the caller sets a value in
// one of its channels.
void ANIM_InitManipulator(ANIM_Manipulator* m, uint8_t joint, uint8_t channels) {
  m->rotation[0] = m->rotation[1] = m->rotation[2] = 0.0f;
  m->rotation[3] = 1.0f;
  m->scale[0] = m->scale[1] = m->scale[2] = 1.0f;
  m->translation[0] = m->translation[1] = m->translation[2] = 0.0f;
  m->active = 1;
  m->joint = joint;
  m->channels = channels;
  m->weight = -1.0f;
  m->fader = ANIM_Fader{0, 0.0f, 1.0f};
}

// Stores the pointer, so the manipulator must outlive its use by the mixer.
int32_t ANIM_AddManipulator(ANIM_Mixer* mixer, ANIM_Manipulator* manipulator) {
  if (mixer->manipulatorCount >= ANIM_MAX_MANIPULATORS) return 0;
  mixer->manipulators[mixer->manipulatorCount++] = manipulator;
  return 1;
}

void ANIM_ApplyManipulators(ANIM_Mixer* mixer, bool useJointMap) {
  // The second test stops repeated calls from adding the same offset or scale to one pose twice.
  if ((mixer->flags & ANIM_MIX_SNAPSHOT) || mixer->manipulatorsApplied) return;
  for (int32_t i = 0; i < mixer->manipulatorCount; i++) {
    if (mixer->manipulators[i]->active) ANIM_ApplyManipulator(mixer->manipulators[i], useJointMap);
  }
  mixer->manipulatorsApplied = 1;
}

void ANIM_ApplyManipulator(const ANIM_Manipulator* m, bool useJointMap) {
  const ANIM_Skeleton* s = ANIM_CurrentSkeleton;
  uint32_t joint = m->joint;
  if (useJointMap && s && s->jointMap && joint < s->jointCount) joint = s->jointMap[joint];
  // Without a current skeleton the size of the pose limits the joint instead.
  if (joint >= (s ? s->jointCount : uint32_t(ANIM_MAX_JOINTS))) return;
  const float w = m->weight;
  ANIM_JointTransform& pose = ANIM_Pose[joint];
  if (w < 0.0f) {
    ANIM_ComposeManipulator(&pose, &pose, m, m->channels);
  } else if (w > 0.0f) {
    // Starts as a copy because composing leaves the w components unwritten. At weight 0.5, an
    // offset of 10 moves the joint by 5 and a scale of 2 gives 1 + (2 - 1) * 0.5 = 1.5.
    ANIM_JointTransform target = pose;
    ANIM_ComposeManipulator(&target, &pose, m, m->channels);
    if (m->channels & ANIM_CH_ROTATION) QUAT_Slerp(&pose.rotation, &pose.rotation, &target.rotation, w);
    if (m->channels & ANIM_CH_TRANSLATION) LerpXYZ(&pose.translation, pose.translation, target.translation, w);
    if (m->channels & ANIM_CH_SCALE) LerpXYZ(&pose.scale, pose.scale, target.scale, w);
  }
}

// out may be in itself, as in the full-strength case: all results are held in locals until every
// input is read.
void ANIM_ComposeManipulator(ANIM_JointTransform* out, const ANIM_JointTransform* in, const ANIM_Manipulator* m,
                             uint32_t channels) {
  const QUAT q = in->rotation;
  QUAT rotation = q;
  if (channels & ANIM_CH_ROTATION) {
    QUAT mr{m->rotation[0], m->rotation[1], m->rotation[2], m->rotation[3]};
    QUAT_Mul(&rotation, &q, &mr);
  }
  VEC4 translation = in->translation;
  if (channels & ANIM_CH_TRANSLATION) {
    QUAT v{m->translation[0], m->translation[1], m->translation[2], 0.0f};
    QUAT conj, t, r;
    QUAT_Conjugate(&conj, &q);
    // Turns the offset by the joint's incoming rotation (q * v * conj q, for a unit q), then
    // stretches it by the incoming scale, so the manipulator's own rotation and scale do not
    // affect it. With a quarter turn about y and a z scale of 3, an offset of 10 along x becomes
    // -30 along z.
    QUAT_Mul(&t, &q, &v);
    QUAT_Mul(&r, &t, &conj);
    translation.x = in->translation.x + r.x * in->scale.x;
    translation.y = in->translation.y + r.y * in->scale.y;
    translation.z = in->translation.z + r.z * in->scale.z;
  }
  VEC4 scale = in->scale;
  if (channels & ANIM_CH_SCALE) {
    scale.x = in->scale.x * m->scale[0];
    scale.y = in->scale.y * m->scale[1];
    scale.z = in->scale.z * m->scale[2];
  }
  out->rotation = rotation;
  out->translation.x = translation.x;
  out->translation.y = translation.y;
  out->translation.z = translation.z;
  out->scale.x = scale.x;
  out->scale.y = scale.y;
  out->scale.z = scale.z;
}
