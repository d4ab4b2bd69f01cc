/*
 * Turns joint-local transforms into model-space matrices and into the command blocks that skinned
 * drawing uses. ANIM_SetSkeleton loads the bind pose into ANIM_Pose, callers may then change it,
 * and ANIM_BuildJointMatrices derives ANIM_Palette and the bone blocks from it, so later pose
 * edits need another build. Joint queries read the palette, while ANIM_ComposeJointMatrix works
 * from the pose alone. ANIM_EndFrame swaps two buffers, so one frame's blocks stay intact while
 * the next frame's are written.
 */
#include "ENGINE/anim_skeleton.h"

#include <bit>
#include <cstring>

#include "SHARED/matrix.h"
#include "SHARED/mempool.h"
#include "SHARED/quat.h"

namespace {

constexpr const char* kSrc = "ENGINE/anim_skeleton";
constexpr uint32_t kBoneData = 0x2B000000u;
constexpr uint32_t kReturn = 0x0B000000u;
// One float step below 1.35f, which is 0x3FACCCCD, so the literal would not give the same bits.
constexpr float kHeadScale = std::bit_cast<float>(0x3FACCCCCu);  // 1.35

uint8_t* s_frameBuffers[2] = {nullptr, nullptr};
uint32_t s_frameUsed = 0;
int32_t s_parity = 0;
const MATRIX4 kIdentity = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
MATRIX4 s_identity = kIdentity;  // parent of root joints
MATRIX4 s_outside = kIdentity;   // the answer for a joint outside the palette

void SetIdentity(MATRIX4* m) { *m = kIdentity; }

// Rotation rows scaled by the joint's scale; translation by k.
inline void LocalMatrix(MATRIX4* out, const ANIM_JointTransform& t, float k) {
  MTX_MakeFromQuat(out, &t.rotation);
  MTX_ScaleRowsInPlace(out, t.scale.x, t.scale.y, t.scale.z);
  out->m[12] += t.translation.x * k;
  out->m[13] += t.translation.y * k;
  out->m[14] += t.translation.z * k;
}

// The command fills the top byte and the float's upper 24 bits the rest, so the low 8 mantissa
// bits are dropped: 1.0f, 0x3F800000, becomes 0x2B3F8000.
inline uint32_t BoneWord(float f) { return kBoneData | (std::bit_cast<uint32_t>(f) >> 8); }

// The map holds bytes, so a result can reach 255, and a joint beyond the count passes through as
// it is; callers check the range afterwards.
uint32_t MapJoint(uint32_t joint, bool useJointMap) {
  const ANIM_Skeleton* s = ANIM_CurrentSkeleton;
  if (useJointMap && s && s->jointMap && joint < s->jointCount) return s->jointMap[joint];
  return joint;
}

}  // namespace

// About 0.0012436, slightly under 1/800: 800 pose units give 0.99487305 here but 1.0 with
// ANIM_POSE_TO_WORLD, so the two are not interchangeable.
const float ANIM_POSE_TO_WORLD_PALETTE = std::bit_cast<float>(0x3AA30000u);

int32_t ANIM_CurrentLod = 0;
ANIM_Skeleton* ANIM_CurrentSkeleton = nullptr;
ANIM_JointTransform ANIM_Pose[ANIM_MAX_JOINTS];
MATRIX4 ANIM_Palette[ANIM_MAX_JOINTS];
uint32_t* ANIM_CurrentBoneBlocks = nullptr;

void ANIM_AllocFrameBuffers() {
  for (uint8_t*& b : s_frameBuffers) {
    b = static_cast<uint8_t*>(MEM_AllocAligned(64, ANIM_FRAME_BUFFER_BYTES, 0, kSrc, __LINE__));
  }
  s_frameUsed = 0;
  s_parity = 0;
}

void ANIM_EndFrame() {
  s_frameUsed = 0;
  s_parity ^= 1;
}

void* ANIM_FrameAlloc(uint32_t bytes) {
  uint8_t* buffer = s_frameBuffers[s_parity];
  if (!buffer || bytes > ANIM_FRAME_BUFFER_BYTES - s_frameUsed) return nullptr;
  void* p = buffer + s_frameUsed;
  s_frameUsed += (bytes + 3) & ~3u;
  if (s_frameUsed > ANIM_FRAME_BUFFER_BYTES) s_frameUsed = ANIM_FRAME_BUFFER_BYTES;
  return p;
}

int32_t ANIM_GetFrameParity() { return s_parity; }

void ANIM_ResetGlobals() {
  for (MATRIX4& m : ANIM_Palette) SetIdentity(&m);
  SetIdentity(&s_identity);
  ANIM_CurrentSkeleton = nullptr;
  ANIM_CurrentBoneBlocks = nullptr;
}

void ANIM_BeginFrame() {
  ANIM_CurrentLod = 0;
  ANIM_CurrentSkeleton = nullptr;
}

void ANIM_SetSkeleton(ANIM_Skeleton* skeleton) {
  ANIM_CurrentSkeleton = skeleton;
  if (skeleton) std::memcpy(ANIM_Pose, skeleton->bindPose, skeleton->jointCount * sizeof(ANIM_JointTransform));
}

uint32_t ANIM_GetJointCount() { return ANIM_CurrentSkeleton ? ANIM_CurrentSkeleton->jointCount : 0; }

void ANIM_BuildJointMatrices() {
  if (ANIM_CurrentSkeleton) ANIM_ComputeJointMatrices(ANIM_CurrentSkeleton, ANIM_Pose);
}

void ANIM_ComputeJointMatrices(ANIM_Skeleton* skeleton, const ANIM_JointTransform* pose) {
  const uint32_t count = skeleton->jointCount;
  // A full frame buffer leaves no blocks: the palette is still built for joint queries, and the
  // moby, finding no blocks, is not drawn this frame.
  uint32_t* words = static_cast<uint32_t*>(ANIM_FrameAlloc(count * ANIM_BONE_BLOCK_BYTES));
  ANIM_CurrentBoneBlocks = words;
  for (uint32_t j = 0; j < count; j++) {
    MATRIX4 local;
    LocalMatrix(&local, pose[j], ANIM_POSE_TO_WORLD_PALETTE);
    const ANIM_Joint& joint = skeleton->joints[j];
    // Only palette entries below j are ready. The test also sends root joints, whose parent is
    // 255, to the identity.
    const MATRIX4* parent = joint.parent < j ? &ANIM_Palette[joint.parent] : &s_identity;
    MTX_MulAffine(&ANIM_Palette[j], &local, parent);
    if (!words) continue;
    MATRIX4 skin;
    // Inverse bind first: it takes a model-space vertex into joint space, and the palette matrix
    // brings it back posed.
    MTX_MulAffine(&skin, &joint.inverseBind, &ANIM_Palette[j]);
    uint32_t* w = words + j * ANIM_BONE_BLOCK_WORDS;
    // The fourth column of an affine matrix is constant, so three values of each row suffice: 12
    // data words, then the return that ends the block.
    for (int r = 0; r < 4; r++) {
      w[r * 3 + 0] = BoneWord(skin.row[r].x);
      w[r * 3 + 1] = BoneWord(skin.row[r].y);
      w[r * 3 + 2] = BoneWord(skin.row[r].z);
    }
    w[12] = kReturn;
  }
}

MATRIX4* ANIM_GetPoseJoint(uint32_t joint, bool useJointMap) {
  joint = MapJoint(joint, useJointMap);
  if (joint >= ANIM_MAX_JOINTS) {
    s_outside = kIdentity;
    return &s_outside;
  }
  return &ANIM_Palette[joint];
}

VEC3 ANIM_GetJointPosition(uint32_t joint, bool useJointMap) {
  const MATRIX4* m = ANIM_GetPoseJoint(joint, useJointMap);
  return VEC3{m->m[12], m->m[13], m->m[14]};
}

// The parent number comes from the current skeleton and its matrix from the last build, so both
// must belong to the same skeleton.
const MATRIX4* ANIM_GetParentJointMatrix(uint32_t joint, bool useJointMap) {
  joint = MapJoint(joint, useJointMap);
  const ANIM_Skeleton* s = ANIM_CurrentSkeleton;
  if (!s || joint >= s->jointCount) return &s_identity;
  uint8_t parent = s->joints[joint].parent;
  return parent < joint ? &ANIM_Palette[parent] : &s_identity;
}

void ANIM_LocalToMatrix(MATRIX4* out, const ANIM_JointTransform* transform) {
  LocalMatrix(out, *transform, ANIM_POSE_TO_WORLD);
}

void ANIM_ComposeJointMatrix(const ANIM_Mixer* mixer, MATRIX4* out, uint32_t joint) {
  const ANIM_Track* track = mixer->blend ? mixer->blend : mixer->primary;
  const ANIM_Skeleton* s = track && track->skeletons ? track->skeletons[ANIM_CurrentLod] : nullptr;
  if (!s || joint >= s->jointCount) {
    SetIdentity(out);
    return;
  }
  ANIM_LocalToMatrix(out, &ANIM_Pose[joint]);
  // With parents 255, 0 and 1, joint 2 takes in joint 1, then joint 0, and stops because 255 is
  // not below 0. Parent numbers must fall at each step, so the loop ends.
  for (uint32_t a = s->joints[joint].parent; a < joint; a = s->joints[a].parent) {
    MATRIX4 m;
    ANIM_LocalToMatrix(&m, &ANIM_Pose[a]);
    MTX_MulAffine(out, out, &m);
    joint = a;
  }
}

// Multiplies what the pose already holds, so call it once per evaluation and before the matrices
// are built; two calls with amount 1 would give 2.35 x 2.35.
void ANIM_ScaleHeadJoint(float amount) {
  const ANIM_Skeleton* s = ANIM_CurrentSkeleton;
  if (!s || s->headJoint == 0 || s->headJoint == 255 || s->headJoint >= ANIM_MAX_JOINTS) return;
  float k = 1.0f + kHeadScale * amount;
  VEC4& scale = ANIM_Pose[s->headJoint].scale;
  scale.x *= k;
  scale.y *= k;
  scale.z *= k;
}

int32_t ANIM_GetJointSetTransforms(const ANIM_Skeleton* skeleton, const uint8_t* jointMap, ANIM_JointTransform* out,
                                   uint32_t capacity, bool identityFirstTwo) {
  if (!skeleton || !skeleton->boneList || capacity < skeleton->jointCount) return 0;
  for (uint32_t i = 0; i < skeleton->jointCount; i++) {
    if (identityFirstTwo && i < 2) {
      out[i].rotation = QUAT{0.0f, 0.0f, 0.0f, 1.0f};
      out[i].scale.x = out[i].scale.y = out[i].scale.z = 1.0f;
      out[i].translation.x = out[i].translation.y = out[i].translation.z = 0.0f;
      continue;
    }
    uint32_t j = skeleton->boneList[i];
    if (jointMap) j = jointMap[j];
    // A joint number past the pose leaves its entry as the caller had it, and the answer is still
    // 1.
    if (j < ANIM_MAX_JOINTS) out[i] = ANIM_Pose[j];
  }
  return 1;
}
