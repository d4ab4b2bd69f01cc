// The working memory of skeletal animation: the global pose that every evaluation writes, the
// current skeleton and LOD that evaluations share, the palette of model-space joint matrices,
// and the two frame buffers that hold this frame's bone blocks (ready-made graphics-engine
// command blocks that skinned drawing calls). Everything here serves one moby at a time, on the
// main thread.
#pragma once
#include <cstdint>

#include "ENGINE/anim_types.h"

enum {
  ANIM_FRAME_BUFFER_BYTES = 98304,  // one frame's bone blocks (1,890 joints)
};

// Pose units to world units in the palette and the bone blocks (the float 0x3AA30000), and in
// ANIM_LocalToMatrix (exactly 1/800).
extern const float ANIM_POSE_TO_WORLD_PALETTE;
constexpr float ANIM_POSE_TO_WORLD = 0.00125f;

// Shared state (read by the mixer, the key channels and skinned drawing).
extern int32_t ANIM_CurrentLod;
extern ANIM_Skeleton* ANIM_CurrentSkeleton;
extern ANIM_JointTransform ANIM_Pose[ANIM_MAX_JOINTS];
extern MATRIX4 ANIM_Palette[ANIM_MAX_JOINTS];
// Bone blocks built by the last ANIM_ComputeJointMatrices; null when the frame buffer was full
// (the moby is then not drawn this frame).
extern uint32_t* ANIM_CurrentBoneBlocks;

// Level boot: the two frame buffers (64-byte aligned, memory category 0).
void ANIM_AllocFrameBuffers();
// Once per frame before the draw lists are built: this frame's blocks go into the other buffer.
void ANIM_EndFrame();
// Bytes in the current frame buffer (the used count grows by bytes rounded up to 4), or null
// when fewer than bytes remain.
void* ANIM_FrameAlloc(uint32_t bytes);
// The frame buffer now written (0 or 1), for tests and tools.
int32_t ANIM_GetFrameParity();

// Resets the palette to identity and forgets the current skeleton (with the key-cache pools).
void ANIM_ResetGlobals();

// Before each evaluation: LOD 0, no current skeleton.
void ANIM_BeginFrame();
// Makes the skeleton current and copies its bind pose into the global pose.
void ANIM_SetSkeleton(ANIM_Skeleton* skeleton);
uint32_t ANIM_GetJointCount();
// ANIM_ComputeJointMatrices of the current skeleton and the global pose, when one is current.
void ANIM_BuildJointMatrices();
// Palette and bone blocks of every joint, parents first.
void ANIM_ComputeJointMatrices(ANIM_Skeleton* skeleton, const ANIM_JointTransform* pose);

// Joint queries of the last built skeleton. With useJointMap set and a current skeleton that has
// a map, the joint number is translated through it first. A joint outside the palette gives the
// identity matrix.
MATRIX4* ANIM_GetPoseJoint(uint32_t joint, bool useJointMap);
VEC3 ANIM_GetJointPosition(uint32_t joint, bool useJointMap);
const MATRIX4* ANIM_GetParentJointMatrix(uint32_t joint, bool useJointMap);

// Rotation, then the scale on rows 0 to 2, then translation x 1/800.
void ANIM_LocalToMatrix(MATRIX4* out, const ANIM_JointTransform* transform);
// The model-space matrix of one joint straight from the global pose (the mixer's blend track's
// skeleton, or its primary's, at the current LOD).
void ANIM_ComposeJointMatrix(const ANIM_Mixer* mixer, MATRIX4* out, uint32_t joint);
// Enlarges the current skeleton's head joint by 1 + 1.35 x amount.
void ANIM_ScaleHeadJoint(float amount);
// An attachment's pose from the global pose through its bone list (and jointMap when given):
// 0 when capacity is below the joint count or the skeleton has no bone list, else 1.
int32_t ANIM_GetJointSetTransforms(const ANIM_Skeleton* skeleton, const uint8_t* jointMap, ANIM_JointTransform* out,
                                   uint32_t capacity, bool identityFirstTwo);
