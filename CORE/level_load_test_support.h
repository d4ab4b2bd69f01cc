// For tests that load levels through the level load: the level-data modules made fresh before a
// test (the pool in user memory, models, BOG, loader, collision, grids) and emptied after it.
#pragma once
#include "CORE/DynaGrid.h"
#include "CORE/level_backup.h"
#include "ENGINE/model.h"
#include "ENGINE/moby.h"
#include "ENGINE/tie.h"
#include "SHARED/BOG/bog.h"
#include "SHARED/Collision/collision.h"
#include "SHARED/WAD/loader.h"
#include "SHARED/mempool.h"
#include "platform/memmap/memmap.h"

namespace shelltest {

inline void FreshLevelData() {
  MEM_AttachBlock(plat::Ptr(plat::kUserMemBase), plat::kUserMemSize);
  MODEL_Reset();
  BOG_Reset();
  LOADER_Reset();
  COL_Reset();
  DynaGrid = DynaGridState{};
}

inline void ClearLevelData() {
  LOADER_SetLevelWad(nullptr);
  MOBY_SetLevel(nullptr);
  TIE_SetLevel(nullptr);
  BOG_Reset();
  MODEL_Reset();
  DynaGrid = DynaGridState{};
  LEVEL_BackupModuleReset();
}

}  // namespace shelltest
