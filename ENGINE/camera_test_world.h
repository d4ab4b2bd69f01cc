// For tests and benchmarks of the follow camera: a world collision mesh built from a triangle
// soup (or the demo level's description) and set as the level's, a game-state block for the
// camera options, and a pad whose held buttons the test chooses.
#pragma once
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "CORE/gamestate_block.h"
#include "ENGINE/controller.h"
#include "SHARED/Collision/collision.h"
#include "SHARED/mempool.h"
#include "platform/ctrl/ctrl.h"
#include "platform/memmap/memmap.h"
#include "tools/colwriter/colwriter.h"

namespace camtest {

inline uint32_t& HeldButtons() {
  static uint32_t held = 0;
  return held;
}

inline bool PadSource(uint32_t* buttons, uint8_t* lx, uint8_t* ly) {
  *buttons = HeldButtons();
  *lx = *ly = 128;
  return true;
}

// The game state (camera options at their defaults) and the pad, enabled for the hero.
inline GameStateBlock* SetUpGameAndPad() {
  static GameStateBlock block;
  GS_Attach(&block, 1);
  block.cameraSwing = 0;
  block.cameraYawScale = 1.0f;
  block.cameraPitchScale = -1.0f;
  block.toggles = 0;
  plat::CtrlReset();
  plat::CtrlSetLiveSource(PadSource);
  CONTROLLER_Init();
  CONTROLLER_SetEnabledMask(2);
  HeldButtons() = 0;
  return &block;
}

// One frame of the pad with these buttons held.
inline void SamplePad(uint32_t buttons) {
  HeldButtons() = buttons;
  plat::CtrlSample();
  CONTROLLER_Update();
}

// A mesh (an object's, or the world's) loaded into the pool of the world set by SetWorldMesh;
// null when it cannot be written.
inline ColMesh* LoadMesh(const colw::Mesh& mesh, const colw::GridOptions& grid = {}) {
  std::vector<uint8_t> col;
  std::string error;
  if (!colw::WriteCol(mesh, grid, &col, &error)) return nullptr;
  void* colFile = MEM_AllocAligned(64, uint32_t(col.size()), 0, "camtest", __LINE__);
  if (colFile == nullptr) return nullptr;
  std::memcpy(colFile, col.data(), col.size());
  return COL_LoadMesh(colFile, uint32_t(col.size()));
}

// Sets the world collision mesh of the mesh (by default its surfaces all one type "Ground"
// without flags); false when the mesh cannot be written.
inline bool SetWorldMesh(const colw::Mesh& mesh, const colw::GridOptions& grid = {},
                         std::vector<colw::Surface> surfaces = {}) {
  std::vector<uint8_t> std;
  std::string error;
  if (surfaces.empty()) {
    surfaces.emplace_back();
    surfaces.back().name = "Ground";
  }
  if (!colw::WriteStd(surfaces, &std, &error)) return false;
  MEM_AttachBlock(plat::Ptr(plat::kUserMemBase + 0x200000u), 0x1000000u);
  COL_Reset();
  void* stdFile = MEM_Alloc(uint32_t(std.size()), 0, "camtest", __LINE__);
  std::memcpy(stdFile, std.data(), std.size());
  COL_Init(stdFile, uint32_t(std.size()));
  ColMesh* m = LoadMesh(mesh, grid);
  if (m == nullptr) return false;
  COL_SetWorldMesh(m);
  return true;
}

// The demo level's collision (tools/levels/demo/world.coldesc under the repository root).
inline bool SetDemoWorld(const std::string& repoRoot) {
  std::ifstream in(repoRoot + "/tools/levels/demo/world.coldesc");
  std::stringstream text;
  text << in.rdbuf();
  colw::Description d;
  std::string error;
  return colw::ParseDescription(text.str(), &d, &error) && SetWorldMesh(d.mesh, d.grid);
}

inline void ClearWorld() { COL_Reset(); }

}  // namespace camtest
