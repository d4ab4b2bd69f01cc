// For tests of level objects on real level data: a level description (JSON, as tools/levelwriter
// reads it) built into a level archive, loaded by the level load (the placed mobys fixed up and
// created with the built-in classes), then stepped frame by frame through the moby update and
// animation passes with a hero that a script moves.
//   class MyTest : public lotest::LevelHarness {};
//   Load(R"({... "mobys": [...]})");
//   Step(60, [](uint32_t frame) { return VEC3{0, 0, 0.1f * frame}; });
//   Moby* m = MobyNamed("nurse 1");
#pragma once
#include <cstring>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "CORE/DynaGrid.h"
#include "CORE/level.h"
#include "CORE/level_backup.h"
#include "CORE/level_load_test_support.h"
#include "CORE/shell_test_support.h"
#include "ENGINE/model.h"
#include "ENGINE/moby.h"
#include "ENGINE/moby_passes.h"
#include "ENGINE/tie.h"
#include "MOBYS/levelobject_test_world.h"
#include "SHARED/BOG/bog.h"
#include "SHARED/Collision/collision.h"
#include "SHARED/WAD/loader.h"
#include "SHARED/mempool.h"
#include "platform/memmap/memmap.h"
#include "tools/colwriter/colwriter.h"
#include "tools/levelwriter/json.h"
#include "tools/levelwriter/leveldesc.h"
#include "tools/levelwriter/levelfixture.h"
#include "tools/wadtool/wadwriter.h"

namespace lotest {

// The folder of the demo level: descriptions name its character files (nurse.char) relative to it.
inline std::string DemoLevelDir() {
  std::string f = __FILE__;
  return f.substr(0, f.rfind("/MOBYS/")) + "/tools/levels/demo";
}

class LevelHarness : public shelltest::ShellTest {
 protected:
  using HeroScript = std::function<VEC3(uint32_t frame)>;

  void SetUp() override {
    ShellTest::SetUp();
    shelltest::FreshLevelData();
    PlaceHero(0, 0, 0);
  }
  void TearDown() override {
    shelltest::ClearLevelData();
    COL_Reset();
    ShellTest::TearDown();
  }

  // Builds and loads the description; files it names are found in `dir`.
  void Load(const std::string& json, const std::string& dir = DemoLevelDir()) {
    lvlw::Json root;
    std::string error;
    ASSERT_TRUE(lvlw::Json::Parse(json, &root, &error)) << error;
    lvlw::LevelBuild level;
    ASSERT_TRUE(lvlw::BuildLevel(root, dir, &level, &error)) << error;
    WadImage* image = lvlw::MakePoolImage(level.assets, &error);
    ASSERT_NE(image, nullptr) << error;
    LOADER_SetLevelWad(image);
    LOADER_COLInit(colw::kSurfaceAssetSignature);
    LEVEL_LoadLevel(LOADER_LEVEL_WAD_PATH);
    ASSERT_NE(MOBY_GetLevel(), nullptr);
  }

  // Frames of the moby passes; before each the script (if any) places the hero.
  void Step(uint32_t frames, const HeroScript& hero = nullptr) {
    for (uint32_t i = 0; i < frames; ++i) {
      ++frame_;
      if (hero) {
        const VEC3 p = hero(frame_);
        PlaceHero(p.x, p.y, p.z);
      }
      MOBY_UpdateAll(1.0f / 30.0f);
      MOBY_RunFrameCallbacks();
      MOBY_AnimateAll(1.0f / 30.0f);
    }
  }

  Moby* MobyNamed(const char* name) {
    const MobyLevel* level = MOBY_GetLevel();
    const Signature uid = wadw::NameSignature(name);
    for (uint32_t i = 0; level && i < level->mobyCount; ++i)
      if (level->mobys[i].uid == uid) return &level->mobys[i];
    return nullptr;
  }
  static float FlatDistance(const Moby* m, const VEC3& p) {
    const float dx = m->matrix.m[12] - p.x, dz = m->matrix.m[14] - p.z;
    return std::sqrt(dx * dx + dz * dz);
  }

  uint32_t frame_ = 0;
};

}  // namespace lotest
