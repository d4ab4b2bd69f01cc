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

// Sets the world collision mesh of the mesh (surfaces all of one type without flags); false
// with nothing set when the mesh cannot be written.
inline bool SetWorldMesh(const colw::Mesh& mesh, const colw::GridOptions& grid = {}) {
  std::vector<uint8_t> col, std;
  std::string error;
  colw::Surface s;
  s.name = "Ground";
  if (!colw::WriteStd({s}, &std, &error) || !colw::WriteCol(mesh, grid, &col, &error)) return false;
  MEM_AttachBlock(plat::Ptr(plat::kUserMemBase + 0x200000u), 0x1000000u);
  COL_Reset();
  void* stdFile = MEM_Alloc(uint32_t(std.size()), 0, "camtest", __LINE__);
  std::memcpy(stdFile, std.data(), std.size());
  COL_Init(stdFile, uint32_t(std.size()));
  void* colFile = MEM_AllocAligned(64, uint32_t(col.size()), 0, "camtest", __LINE__);
  std::memcpy(colFile, col.data(), col.size());
  ColMesh* m = COL_LoadMesh(colFile, uint32_t(col.size()));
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
