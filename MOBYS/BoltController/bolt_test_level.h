// For tests and benchmarks of the bolts: a level description with a 64 x 64 ground, the bolt
// controller and the Bolt type with its three model forms, loaded by the level load, and frames
// that run the moby passes, the actor update and the actor draws as the play frame does.
#pragma once
#include <string>

#include "CORE/level_backup.h"
#include "ENGINE/actor.h"
#include "ENGINE/camera.h"
#include "ENGINE/moby_passes.h"
#include "ENGINE/par.h"
#include "ENGINE/view.h"
#include "MOBYS/BoltController/BoltActor.h"
#include "MOBYS/levelobject_harness.h"

namespace bolttest {

// The models, the ground and the two bolt types; mobys and further types follow.
inline std::string Level(const std::string& collision, const std::string& moreTypes, const std::string& mobys) {
  return R"({
  "models": {"ground": {"kind": "static", "tiles": {"size": 16, "count": 4, "divisions": 1}},
             "bolt": {"kind": "static", "shape": {"box": [0.05, 0.05, 0.15]}},
             "thing": {"kind": "static", "shape": {"box": [0.5, 0.5, 0.5]}}},
  "world": "ground",
  "collision": {"text": ")" + collision + R"("},
  "mobyTypes": [
    {"name": "BoltController", "pvars": "u32 boltAmnt; u32 boltAmountReplay; u32 pad[ 2 ];"},
    {"name": "Bolt", "forms": [{"name": "Bolt", "model": "bolt"},
                               {"name": "bolt 5", "signature": "0x2E8F4524", "model": "bolt"},
                               {"name": "bolt big", "signature": "0x9BC6D3EF", "model": "bolt"}]}
    )" + moreTypes + R"(],
  "mobys": [)" + mobys + "]}";
}

constexpr char kGround[] = R"(surface Ground\nuse Ground\nbox -32 -1 -32 32 0 32\n)";

class BoltLevel : public lotest::LevelHarness {
 protected:
  void TearDown() override {
    PAR_Shutdown();  // its blocks lie in this test's pool
    LevelHarness::TearDown();
  }
  void LoadBolts(const std::string& moreTypes, const std::string& mobys, const std::string& collision = kGround) {
    Load(Level(collision, moreTypes, mobys));
    BootPools();
    SetCamera({0.0f, 2.0f, 0.0f});
  }
  // The pools the boot builds after the level load: actors and the particle memory it asked for.
  static void BootPools() {
    ACTOR_InitPools();
    PAR_AllocateMemory();
  }
  // The view camera at a point, looking along +z with the boot projection.
  static void SetCamera(VEC3 at) {
    if (!CAM_GetViewCamera()) CAM_Update();  // no camera mode: the view camera of the frame before
    MATRIX4* cam = CAM_GetViewCamera();
    *cam = MATRIX4{};
    cam->m[0] = cam->m[5] = cam->m[10] = cam->m[15] = 1.0f;
    cam->m[12] = at.x;
    cam->m[13] = at.y;
    cam->m[14] = at.z;
    VIEW_SetCamera(cam);
    VIEW_SetPerspective(VIEW_HorizontalFov(VIEW_BOOT_FOV), VIEW_BOOT_FOV, 1.0f, 10000.0f);
    VIEW_LoadMatrices();
    VIEW_BuildFrustum(nullptr, nullptr, nullptr, nullptr);
    FRUSTUM_SetCurrent(nullptr);
  }
  // Frames of the play order: moby update (with the type frame hooks), frame callbacks, actor
  // update, the type draw hooks and the actor draws.
  void Frames(uint32_t frames) {
    for (uint32_t i = 0; i < frames; ++i) {
      ++frame_;
      MOBY_UpdateAll(1.0f / 30.0f);
      ACTOR_UpdateAll();
      MOBY_RunFrameCallbacks();
      ACTOR_DrawAll();
      MOBY_BuildDrawLists();
      ACTOR_LateDrawAll();
    }
  }
  static void PlaceHero(float x, float y, float z) { lotest::PlaceHero(x, y, z); }
  static std::vector<BoltActor*> Live() {
    std::vector<BoltActor*> out;
    BoltActor_ForEach([&](BoltActor* b) { out.push_back(b); });
    return out;
  }
};

}  // namespace bolttest
