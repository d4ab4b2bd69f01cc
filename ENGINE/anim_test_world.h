// Test fixture of the animation tests: the example character (tools/animwriter/examples/
// hopper.char, 3 joints, 2 animations) written by the animation writer into a level archive on a
// disc folder, loaded with the game's archive loader and character loaders, with the key-cache
// pools and frame buffers of a level.
#pragma once
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CORE/launch.h"
#include "CORE/shell_test_support.h"
#include "tests/call_recorder.h"
#include "ENGINE/texture.h"
#include "ENGINE/UTIL/PSPVRAM.h"
#include "ENGINE/anim_channels.h"
#include "ENGINE/anim_skeleton.h"
#include "SHARED/WAD/loadCharacter.h"
#include "SHARED/WAD/loader.h"
#include "SHARED/mempool.h"
#include "platform/io/io.h"
#include "platform/memmap/memmap.h"
#include "platform/umd/umd.h"
#include "tools/animwriter/animwriter.h"
#include "tools/wadtool/wadwriter.h"
#include "tools/gimwriter/gimwriter.h"

namespace animtest {

inline std::string ExampleCharacterText() {
  std::string here = __FILE__;
  std::string path = here.substr(0, here.find_last_of('/')) + "/../tools/animwriter/examples/hopper.char";
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline animw::Character ExampleCharacter() {
  animw::Character c;
  std::string error;
  EXPECT_TRUE(animw::ParseCharacter(ExampleCharacterText(), &c, &error)) << error;
  return c;
}

// A skeleton built in memory: a chain of joints (each the child of the one before, unless
// parents are given), identity inverse binds and rest bind poses.
struct MemSkeleton {
  explicit MemSkeleton(uint32_t count, std::vector<int> parents = {}) : joints(count), bind(count) {
    for (uint32_t j = 0; j < count; j++) {
      ANIM_Joint& joint = joints[j];
      joint = ANIM_Joint{};
      joint.inverseBind = MATRIX4{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
      int p = parents.empty() ? int(j) - 1 : parents[j];
      joint.parent = p < 0 ? 255 : uint8_t(p);
      bind[j] = ANIM_JointTransform{{0, 0, 0, 1}, {1, 1, 1, 0}, {0, 0, 0, 0}};
    }
    skeleton = ANIM_Skeleton{};
    skeleton.jointCount = count;
    skeleton.joints = joints.data();
    skeleton.bindPose = bind.data();
    for (ANIM_Skeleton*& s : lods) s = nullptr;
    lods[0] = &skeleton;
  }
  std::vector<ANIM_Joint> joints;
  std::vector<ANIM_JointTransform> bind;
  ANIM_Skeleton skeleton;
  ANIM_Skeleton* lods[ANIM_LOD_COUNT];
};

// The example character as a software-skinned file, unconverted, copied into the pool.
inline uint8_t* SoftSkinInPool(uint32_t* size) {
  animw::Character c = ExampleCharacter();
  c.hardware = false;
  animw::SkinFile skin;
  std::string error;
  EXPECT_TRUE(animw::WriteSkin(c, &skin, &error)) << error;
  *size = uint32_t(skin.bytes.size());
  auto* gde = static_cast<uint8_t*>(MEM_AllocAligned(64, *size, 0, "test", __LINE__));
  std::memcpy(gde, skin.bytes.data(), *size);
  return gde;
}

// A pool over user memory (all of it unless told), and nothing of the level loaded.
inline void FreshPool(uint32_t offset = 0, uint32_t size = plat::kUserMemSize) {
  MEM_AttachBlock(plat::Ptr(plat::kUserMemBase + offset), size);
  LAUNCH_SetBlock(nullptr);
  LOADER_Reset();
}

class World : public testing::Test {
 protected:
  // The level's key caches: blocks of 13 entries serve the 3-joint skeleton.
  static constexpr uint32_t kClasses[] = {13, 4, 43, 2};

  void SetUp() override {
    char tmpl[] = "/tmp/dpx_anim_XXXXXX";
    base_ = mkdtemp(tmpl);
    const std::string usr = base_ + "/PSP_GAME/USRDIR";
    ASSERT_EQ(std::system(("mkdir -p '" + usr + "/MODULES' '" + usr + "/ART'").c_str()), 0);
    ASSERT_TRUE(wadw::WriteFile(usr + "/MODULES/KORVALDINE01.QEM", {1}));
    ASSERT_TRUE(plat::IoSetRoots(base_.c_str(), nullptr));
    plat::UmdReset();
    AttachPool();
    VRAM_Init();
    TEX_Reset();
    shelltest::CurrentRecording() = &calls_;
    CALL_Recorder = shelltest::Record;
    character_ = ExampleCharacter();
    std::string error;
    ASSERT_TRUE(animw::WriteSkin(character_, &skin_, &error)) << error;
    ASSERT_TRUE(animw::WriteAnimSet(character_, &anim_, &error)) << error;
    std::vector<wadw::Asset> assets = {
        {"hopper.gde", 0, 5, skin_.bytes},
        {"hopper.anim", 0, 5, anim_.bytes},
        {"hopper_skin", 0, 8, gimw::GreyPicture()},  // hopper_glow is left out
    };
    wadw::Image image;
    ASSERT_TRUE(wadw::BuildImage(assets, &image, &error)) << error;
    ASSERT_TRUE(wadw::WriteFile(usr + "/ART/hopper.wad", wadw::PackImage(image)));
    ASSERT_EQ(LOADER_LoadLevelWad("ART/hopper.wad"), 1);
    skinAsset_ = LOADER_FindAsset(wadw::NameSignature("hopper.gde"), WAD_TYPE_MOBY_FORMS);
    animAsset_ = LOADER_FindAsset(wadw::NameSignature("hopper.anim"), WAD_TYPE_MOBY_FORMS);
    ASSERT_NE(skinAsset_, nullptr);
    ASSERT_NE(animAsset_, nullptr);
    ANIM_AllocFrameBuffers();
    ASSERT_EQ(ANIM_InitCachePools(kClasses, 2), 1);
  }

  void TearDown() override {
    CALL_Recorder = nullptr;
    shelltest::CurrentRecording() = nullptr;
    LOADER_Reset();
    EXPECT_EQ(plat::IoOpenHandleCount(), 0);
    ASSERT_EQ(std::system(("rm -rf '" + base_ + "'").c_str()), 0);
  }

  int Calls(const char* name) { return shelltest::Count(calls_.calls, name); }

  // The pool the character loads into: all of user memory unless a test needs room elsewhere.
  virtual void AttachPool() { FreshPool(); }

  // Both files through the character loaders.
  void LoadCharacter() {
    ASSERT_EQ(LOAD_CHARACTER_SkinGdeFile(skinAsset_, &model_), 1);
    set_ = LOAD_CHARACTER_Anim(animAsset_);
    ASSERT_NE(set_, nullptr);
  }

  ANIM_Animation* Anim(const char* name) {
    for (size_t i = 0; i < character_.animations.size(); i++) {
      if (character_.animations[i].name == name) return &set_->animations[i];
    }
    ADD_FAILURE() << "no animation " << name;
    return nullptr;
  }

  std::string base_;
  shelltest::Recording calls_;  // of the renderer's empty functions
  animw::Character character_;
  animw::SkinFile skin_;
  animw::AnimFile anim_;
  WadAsset* skinAsset_ = nullptr;
  WadAsset* animAsset_ = nullptr;
  GDE_SkinModel* model_ = nullptr;
  ANIM_AnimationSet* set_ = nullptr;
};

}  // namespace animtest
