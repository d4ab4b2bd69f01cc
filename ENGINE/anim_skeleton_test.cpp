// test-labels: anim
#include "ENGINE/anim_skeleton.h"

#include <bit>
#include <cstring>

#include <gtest/gtest.h>

#include "ENGINE/anim_test_world.h"
#include "SHARED/matrix.h"
#include "SHARED/quat.h"

namespace {

using animtest::MemSkeleton;

// The frame buffers come out of the pool, so the pool is made first. ANIM_BeginFrame selects LOD
// 0, the only one for which MemSkeleton has a skeleton.
class Pose : public testing::Test {
 protected:
  void SetUp() override {
    animtest::FreshPool();
    ANIM_AllocFrameBuffers();
    ANIM_ResetGlobals();
    ANIM_BeginFrame();
  }
};

uint32_t Bits(float f) { return std::bit_cast<uint32_t>(f); }

// 800 pose units times the palette's scale of about 0.0012436 give 0.99487305, while the exact
// 1/800 gives 1.0.
TEST_F(Pose, PaletteAndBlocksUseTheFileScaleWhileLocalMatricesUseExactUnits) {
  MemSkeleton m(3);
  m.bind[0].translation.x = 800.0f;
  ANIM_SetSkeleton(&m.skeleton);
  ANIM_BuildJointMatrices();

  EXPECT_EQ(ANIM_Palette[0].m[12], 0.99487305f);
  EXPECT_EQ(ANIM_Palette[2].m[12], 0.99487305f);  // children follow the root
  const uint32_t* block = ANIM_CurrentBoneBlocks;
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(block[0], 0x2B000000u | (Bits(1.0f) >> 8));
  EXPECT_EQ(block[1], 0x2B000000u);
  // Word 9 starts the translation row. 0.99487305 is 0x3F7EB000, whose low byte is zero, so the
  // word 0x2B3F7EB0 loses nothing.
  EXPECT_EQ(block[9], 0x2B000000u | (Bits(0.99487305f) >> 8));
  EXPECT_EQ(block[12], 0x0B000000u);
  EXPECT_EQ(block[ANIM_BONE_BLOCK_WORDS + 12], 0x0B000000u);

  MATRIX4 local;
  ANIM_LocalToMatrix(&local, &ANIM_Pose[0]);
  EXPECT_EQ(local.m[12], 1.0f);
  // With no blend track the mixer falls back on its primary. The matrix comes from ANIM_Pose,
  // which building the palette left unchanged.
  alignas(16) ANIM_Mixer mixer = {};
  mixer.trackSlots[0].skeletons = m.lods;
  mixer.primary = &mixer.trackSlots[0];
  MATRIX4 composed;
  ANIM_ComposeJointMatrix(&mixer, &composed, 2);
  EXPECT_EQ(composed.m[12], 1.0f);
}

// A parent of -1 marks a root, which MemSkeleton stores as 255. Joint 3 comes last yet is a root,
// so the quarter turn must not touch it.
TEST_F(Pose, JointsAreEvaluatedParentsFirst) {
  // Root turned a quarter about y; its child 400 units along z; a second root beside them.
  MemSkeleton m(4, {-1, 0, 1, -1});
  QUAT quarter;
  VEC3 up{0, 1, 0};
  QUAT_FromAxisAngle(&quarter, &up, MATH_HALF_PI);
  m.bind[0].rotation = quarter;
  m.bind[1].translation.z = 400.0f;
  m.bind[2].translation.z = 400.0f;
  m.bind[2].scale = VEC4{2, 2, 2, 0};
  m.bind[3].translation.y = 800.0f;
  ANIM_SetSkeleton(&m.skeleton);
  ANIM_BuildJointMatrices();

  MATRIX4 rootLocal;
  MTX_MakeFromQuat(&rootLocal, &quarter);
  for (int i = 0; i < 16; i++) EXPECT_EQ(ANIM_Palette[0].m[i], rootLocal.m[i]) << i;  // a root is its local
  // 400 x 0.0012436, about 0.4974.
  const float half = 400.0f * ANIM_POSE_TO_WORLD_PALETTE;
  // The quarter turn carries +z to +x; joint 2 adds another half unit on its parent's frame.
  EXPECT_NEAR(ANIM_Palette[1].m[12], half, 1e-6f);
  EXPECT_NEAR(ANIM_Palette[1].m[14], 0.0f, 1e-6f);
  EXPECT_NEAR(ANIM_Palette[2].m[12], 2 * half, 1e-6f);
  EXPECT_NEAR(ANIM_Palette[2].m[8], 2.0f, 1e-6f);  // its own scale, turned with its parents
  EXPECT_EQ(ANIM_Palette[3].m[13], 800.0f * ANIM_POSE_TO_WORLD_PALETTE);

  EXPECT_EQ(ANIM_GetParentJointMatrix(0, false)->m[0], 1.0f);  // a root's parent: identity
  EXPECT_EQ(ANIM_GetParentJointMatrix(0, false)->m[12], 0.0f);
  EXPECT_EQ(ANIM_GetParentJointMatrix(2, false), &ANIM_Palette[1]);
  EXPECT_EQ(ANIM_GetJointPosition(2, false).x, ANIM_Palette[2].m[12]);
  // The map can be set after the build because it only translates the number asked for: 0 becomes
  // 3 when the flag is true.
  uint8_t map[4] = {3, 2, 1, 0};
  m.skeleton.jointMap = map;
  EXPECT_EQ(ANIM_GetPoseJoint(0, true), &ANIM_Palette[3]);
  EXPECT_EQ(ANIM_GetPoseJoint(0, false), &ANIM_Palette[0]);
}

TEST_F(Pose, FrameBuffersAlternateAndAFullOneLeavesNoBlocks) {
  uint8_t* a = static_cast<uint8_t*>(ANIM_FrameAlloc(5));
  uint8_t* b = static_cast<uint8_t*>(ANIM_FrameAlloc(4));
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(b - a, 8);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % 64, 0u);
  const int parity = ANIM_GetFrameParity();
  ANIM_EndFrame();
  EXPECT_NE(ANIM_GetFrameParity(), parity);
  uint8_t* other = static_cast<uint8_t*>(ANIM_FrameAlloc(4));
  // At least a whole buffer apart, so the two cannot overlap.
  EXPECT_GE(std::abs(other - a), ANIM_FRAME_BUFFER_BYTES);
  ANIM_EndFrame();
  EXPECT_EQ(ANIM_GetFrameParity(), parity);
  EXPECT_EQ(ANIM_FrameAlloc(4), a);  // after two frames, from the start of the first buffer again

  // 98,304 bytes hold the blocks of 1,890 joints.
  ANIM_EndFrame();
  // Each build takes 126 x 52 = 6,552 bytes; 15 of them take 98,280 of the 98,304 and leave 24.
  MemSkeleton m(126);
  m.bind[125].translation.x = 800.0f;
  ANIM_SetSkeleton(&m.skeleton);
  for (int i = 0; i < 15; i++) {
    ANIM_BuildJointMatrices();
    ASSERT_NE(ANIM_CurrentBoneBlocks, nullptr) << i;
  }
  // Asks for 25 bytes where 24 remain; a refused request uses up nothing.
  EXPECT_EQ(ANIM_FrameAlloc(ANIM_FRAME_BUFFER_BYTES - 1890 * 52 + 1), nullptr);
  // Wipes the earlier result, so the check below proves that the palette was built again without
  // blocks.
  ANIM_Palette[125].m[12] = 0.0f;
  ANIM_BuildJointMatrices();
  EXPECT_EQ(ANIM_CurrentBoneBlocks, nullptr);  // not drawn this frame
  EXPECT_EQ(ANIM_Palette[125].m[12], 0.99487305f);  // joint queries still answer
  ANIM_EndFrame();
  ANIM_BuildJointMatrices();
  EXPECT_NE(ANIM_CurrentBoneBlocks, nullptr);
}

TEST_F(Pose, HeadJointScale) {
  struct Case {
    uint8_t head;
    float amount;
    float scale;
  };
  // Head 2 grows to 1 + 1.35 x 1 = 2.35 or, with amount 0, stays at 1; 0 and 255 both mean no head
  // joint.
  const Case cases[] = {{2, 1.0f, 2.35f}, {2, 0.0f, 1.0f}, {0, 1.0f, 1.0f}, {255, 1.0f, 1.0f}};
  for (const Case& c : cases) {
    MemSkeleton m(3);
    m.skeleton.headJoint = c.head;
    // Copies a bind pose again, so the scale of the case before does not carry over.
    ANIM_SetSkeleton(&m.skeleton);
    ANIM_ScaleHeadJoint(c.amount);
    for (uint32_t j = 0; j < 3; j++) {
      float want = j == c.head ? c.scale : 1.0f;
      EXPECT_EQ(ANIM_Pose[j].scale.x, want) << int(c.head) << " " << j;
      EXPECT_EQ(ANIM_Pose[j].scale.z, want);
    }
  }
}

TEST_F(Pose, JointSetTransformsThroughTheBoneList) {
  MemSkeleton wearer(4);
  // x is ten times the joint number, so a result tells which joint it came from: 30 is joint 3.
  for (uint32_t j = 0; j < 4; j++) wearer.bind[j].translation.x = float(10 * j);
  ANIM_SetSkeleton(&wearer.skeleton);
  MemSkeleton armor(3);
  uint8_t bones[3] = {3, 2, 1};
  armor.skeleton.boneList = bones;
  ANIM_JointTransform out[3];
  // A fill pattern that shows whether a refused call wrote anything.
  std::memset(out, 0x7F, sizeof out);

  EXPECT_EQ(ANIM_GetJointSetTransforms(&armor.skeleton, nullptr, out, 2, false), 0);
  EXPECT_EQ(Bits(out[0].translation.x), 0x7F7F7F7Fu);  // nothing written
  ASSERT_EQ(ANIM_GetJointSetTransforms(&armor.skeleton, nullptr, out, 3, false), 1);
  EXPECT_EQ(out[0].translation.x, 30.0f);
  EXPECT_EQ(out[2].translation.x, 10.0f);
  // Bone 3 maps to joint 2, whose x is 20, so a 0 in out[0] shows that identityFirstTwo took
  // precedence over the map.
  uint8_t map[4] = {0, 0, 0, 2};
  ASSERT_EQ(ANIM_GetJointSetTransforms(&armor.skeleton, map, out, 3, true), 1);
  EXPECT_EQ(out[0].translation.x, 0.0f);
  EXPECT_EQ(out[1].rotation.w, 1.0f);
  EXPECT_EQ(out[2].translation.x, 0.0f);  // bone 1 through the map: joint 0
}

}  // namespace
