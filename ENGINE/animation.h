// The animation mixer of an animated moby: the primary track, a cross-fade (blend) track, up to
// two secondary animations on subtrees of the skeleton and up to nine manipulators (procedural
// per-joint overrides). Time advances in ANIM_UpdateMixer, which fires the tracks' events; the
// pose is written into the global pose by ANIM_EvaluatePose and the manipulators.
//
// Main thread only; every entry point that evaluates or advances a mixer first sets the current
// LOD from it.
#pragma once
#include <cstdint>

#include "ENGINE/anim_types.h"

// Set-up and tracks.
void ANIM_InitMixer(ANIM_Mixer* mixer);
// Binds the track to the form's per-LOD skeletons. 0 after a report when an animation of the set
// does not fit the skeletons (channels or joints beyond them); the track is then left unbound.
int32_t ANIM_SelectJointSet(const ANIM_AnimationSet* animationSet, int32_t groupMask, ANIM_Skeleton* const* skeletons,
                            ANIM_Track* track);
int32_t ANIM_TrackSetAnim(ANIM_Animation* animation, ANIM_Track* track);
void ANIM_SetPrimaryTrack(ANIM_Mixer* mixer, ANIM_Track* track, float startTime);
void ANIM_BlendToTrack(ANIM_Mixer* mixer, ANIM_Track* track, ANIM_Animation* animation, bool keepOldPlaying,
                       bool advanceNew, ANIM_SnapshotHook snapshotHook, uint32_t snapshotUser, float blendTime,
                       float startTime);
void ANIM_SnapshotPose(ANIM_Mixer* mixer, const ANIM_Skeleton* skeleton, ANIM_SnapshotHook hook, uint32_t user);
void ANIM_SetMixerState(ANIM_Mixer* mixer, int32_t lod);
void ANIM_ApplyPendingLod(ANIM_Mixer* mixer);

// Queries.
bool ANIM_HasSecondary(const ANIM_Mixer* mixer);  // a blend is running
int32_t ANIM_TrackTakeDone(ANIM_Track* track);
int32_t ANIM_IsBlendDone(ANIM_Mixer* mixer);
int32_t ANIM_TrackIsLooping(const ANIM_Track* track);

// Time.
void ANIM_UpdateMixer(ANIM_Mixer* mixer, ANIM_EventCallback eventCallback, void* user, float dt);
void ANIM_TrackAdvance(ANIM_Track* track, ANIM_EventCallback eventCallback, void* user, float dt);
void ANIM_TrackFireEvents(ANIM_Track* track, ANIM_EventCallback eventCallback, void* user);
void ANIM_StepFader(ANIM_Fader* fader, float* weight, float dt);
void ANIM_UpdateTrackWeight(ANIM_Fader* fader, bool fadeOut, float duration);

// Secondary animations.
void ANIM_InitSecondary(ANIM_Secondary* secondary, uint8_t rootJoint);
void ANIM_SecondarySetTrack(ANIM_Secondary* secondary, ANIM_Track* track, float time, float weight);
int32_t ANIM_PushSecondary(ANIM_Mixer* mixer, ANIM_Secondary* secondary);
int32_t ANIM_RemoveSecondary(ANIM_Mixer* mixer, ANIM_Secondary* secondary);
void ANIM_SecondaryAttach(ANIM_Secondary* secondary);

// Pose and manipulators.
void ANIM_EvaluatePose(ANIM_Mixer* mixer);
void ANIM_InitManipulator(ANIM_Manipulator* manipulator, uint8_t joint, uint8_t channels);
int32_t ANIM_AddManipulator(ANIM_Mixer* mixer, ANIM_Manipulator* manipulator);
void ANIM_ApplyManipulators(ANIM_Mixer* mixer, bool useJointMap);
void ANIM_ApplyManipulator(const ANIM_Manipulator* manipulator, bool useJointMap);
void ANIM_ComposeManipulator(ANIM_JointTransform* out, const ANIM_JointTransform* in,
                             const ANIM_Manipulator* manipulator, uint32_t channels);
