// For the benchmarks on level data: a level description built by the level writer and loaded by
// the level load (its reports dropped), the actor pools made, and the view camera set looking
// along +z from a point.
#pragma once
#include <string>

#include "CORE/level.h"
#include "CORE/level_load_test_support.h"
#include "ENGINE/actor.h"
#include "ENGINE/camera.h"
#include "ENGINE/moby.h"
#include "ENGINE/view.h"
#include "SHARED/error.h"
#include "tools/colwriter/colwriter.h"
#include "tools/levelwriter/json.h"
#include "tools/levelwriter/leveldesc.h"
#include "tools/levelwriter/levelfixture.h"

namespace benchlevel {

inline bool Load(const std::string& description, std::string* error) {
  shelltest::FreshLevelData();
  lvlw::Json root;
  lvlw::LevelBuild level;
  if (!lvlw::Json::Parse(description, &root, error)) return false;
  if (!lvlw::BuildLevel(root, ".", &level, error)) return false;
  WadImage* image = lvlw::MakePoolImage(level.assets, error);
  if (!image) return false;
  LOADER_SetLevelWad(image);
  LOADER_COLInit(colw::kSurfaceAssetSignature);
  ERR_SetReportSink([](int, const char*) { return 0; });
  LEVEL_LoadLevel(LOADER_LEVEL_WAD_PATH);
  ERR_SetReportSink(nullptr);
  if (!MOBY_GetLevel()) {
    *error = "no level";
    return false;
  }
  ACTOR_InitPools();
  return true;
}

inline void CameraAlongZ(float x, float y, float z) {
  if (!CAM_GetViewCamera()) CAM_Update();
  MATRIX4* cam = CAM_GetViewCamera();
  *cam = MATRIX4{};
  cam->m[0] = cam->m[5] = cam->m[10] = cam->m[15] = 1.0f;
  cam->m[12] = x, cam->m[13] = y, cam->m[14] = z;
  VIEW_SetCamera(cam);
  VIEW_SetPerspective(VIEW_HorizontalFov(VIEW_BOOT_FOV), VIEW_BOOT_FOV, 1.0f, 10000.0f);
  VIEW_LoadMatrices();
  VIEW_BuildFrustum(nullptr, nullptr, nullptr, nullptr);
  FRUSTUM_SetCurrent(nullptr);
}

}  // namespace benchlevel
