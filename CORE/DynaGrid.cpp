#include "CORE/DynaGrid.h"

#include "ENGINE/moby.h"
#include "ENGINE/moby_internal.h"
#include "ENGINE/moby_services.h"
#include "ENGINE/tie.h"
#include "SHARED/maths.h"
#include "SHARED/Collision/collision.h"
#include "SHARED/error.h"
#include "SHARED/geom_boxes.h"
#include "SHARED/mempool.h"

DynaGridState DynaGrid = {};

namespace {

constexpr const char* kPath = "CORE/DynaGrid";
constexpr float kLevelMargin = 1.0f;

template <typename Fn>
void ForEachTie(Fn fn) {
  const SceneryLevel* level = TIE_GetLevel();
  if (!level) return;
  for (uint32_t t = 0; t < level->tieTypeCount; ++t) {
    TieInstance* tie = level->tieTypes[t].instances;
    for (uint32_t i = 0; tie && i < level->tieTypes[t].instanceCount; ++i, tie = TIE_NextInstance(tie)) fn(tie);
  }
}

template <typename Fn>
void ForEachShrub(Fn fn) {
  const SceneryLevel* level = TIE_GetLevel();
  if (!level) return;
  for (uint32_t t = 0; t < level->shrubTypeCount; ++t) {
    ShrubInstance* shrub = level->shrubTypes[t].instances;
    for (uint32_t i = 0; shrub && i < level->shrubTypes[t].instanceCount; ++i, shrub = SHRUB_NextInstance(shrub))
      fn(shrub);
  }
}

// Reserves the slots of every object in one grid's cells; gives the total.
uint32_t CountEntries(Grid* grid) {
  uint32_t cellCount = uint32_t(grid->nx * grid->nz) + 1;
  for (uint32_t i = 0; i < cellCount; ++i) grid->cells[i] = GridCell{};
  uint32_t total = 0;
  if (const MobyLevel* level = MOBY_GetLevel()) {
    for (uint32_t i = 0; i < level->mobyCount; ++i) {
      VEC3 lo, hi;
      int32_t slots = MOBY_GetGridBounds(&lo, &hi, &level->mobys[i]);
      if (slots > 0) total += GRID_CountBox(grid->cells, grid, &lo, &hi, uint32_t(slots));
    }
  }
  ForEachTie([&](TieInstance* tie) {
    VEC3 lo, hi;
    if (TIE_GetCentreGridBox(&lo, &hi, tie)) total += GRID_CountBox(grid->cells, grid, &lo, &hi, 1);
  });
  ForEachShrub([&](ShrubInstance* shrub) {
    VEC3 lo, hi;
    if (SHRUB_GetCentreGridBox(&lo, &hi, shrub)) total += GRID_CountBox(grid->cells, grid, &lo, &hi, 1);
  });
  return total;
}

}  // namespace

void DYNAGRID_ComputeBounds(VEC3* min, VEC3* max) {
  if (const ColMesh* world = COL_GetWorldMesh()) {
    MOBY_MeshBox(world, min, max);
  } else {
    *min = V3(1000, 1000, 1000);
    *max = V3(-1000, -1000, -1000);
  }
  if (const MobyLevel* level = MOBY_GetLevel())
    for (uint32_t i = 0; i < level->mobyCount; ++i) MOBY_AddGridBounds(min, max, &level->mobys[i]);
  ForEachTie([&](TieInstance* tie) { TIE_AddGridBox(min, max, tie); });
  ForEachShrub([&](ShrubInstance* shrub) { SHRUB_AddGridBox(min, max, shrub); });
  *min = V3Sub(*min, V3(kLevelMargin, kLevelMargin, kLevelMargin));
  *max = V3Add(*max, V3(kLevelMargin, kLevelMargin, kLevelMargin));
}

void DYNAGRID_Init(float coarseCellSize) {
  DynaGrid = DynaGridState{};
  DynaGrid.coarseCellSize = coarseCellSize;
  VEC3 min, max;
  DYNAGRID_ComputeBounds(&min, &max);
  if (!(max.x > min.x && max.y > min.y && max.z > min.z)) return;
  DynaGrid.built = 1;
  const float cells[2] = {DYNAGRID_FINE_CELL, coarseCellSize};
  uint32_t reserved = 0;
  for (int g = 0; g < 2; ++g) {
    Grid* grid = &DynaGrid.grids[g];
    float band = 4.0f * cells[g];
    GRID_SetBounds(grid, &min, &max, cells[g], cells[g], band);
    GRID_Setup(grid, band);
    grid->cells = static_cast<GridCell*>(
        MEM_AllocZeroed(uint32_t(grid->nx * grid->nz + 1), sizeof(GridCell), 0, kPath, 167));
    if (!grid->cells) continue;
    uint32_t total = CountEntries(grid);
    if (total > 0xFFFFu) {
      // Slot indices are 16-bit: a level that reserves more cannot be laid out.
      ERR_SetContext(ERR_WARNING, "DYNAGRID_Init", kPath, __LINE__, "");
      ERR_Report("Grid %d reserves %u slots; at most %u fit.", g, total, 0xFFFFu);
      total = 0;
      for (uint32_t i = 0; i <= uint32_t(grid->nx * grid->nz); ++i) grid->cells[i].used = 0;
    }
    grid->entries = total ? static_cast<GridEntry*>(MEM_AllocZeroed(total, sizeof(GridEntry), 0, kPath, 175)) : nullptr;
    if (!grid->entries) {
      total = 0;
      for (uint32_t i = 0; i <= uint32_t(grid->nx * grid->nz); ++i) grid->cells[i].used = 0;
    }
    GRID_SetupCells(grid, total);
    reserved += total;
  }
  // One handle per moby, tie and shrub, plus every slot a type reserves beyond its first (a
  // moby type may register several items), plus the spare.
  uint32_t objects = 0;
  if (const MobyLevel* level = MOBY_GetLevel()) objects += level->mobyCount;
  if (const SceneryLevel* scenery = TIE_GetLevel()) objects += scenery->tieCount + scenery->shrubCount;
  DynaGrid.candidateCapacity = objects + reserved;
  DynaGrid.candidates = static_cast<GridHandle**>(
      MEM_AllocZeroed(DynaGrid.candidateCapacity + 1, sizeof(GridHandle*), 0, kPath, __LINE__));
  if (!DynaGrid.candidates) DynaGrid.candidateCapacity = 0;
}

void DYNAGRID_Reset() {
  if (!DynaGrid.built) return;
  GRID_Clear(&DynaGrid.grids[0]);
  GRID_Clear(&DynaGrid.grids[1]);
}

int32_t DYNAGRID_IsActive() { return DynaGrid.built; }

uint8_t DYNAGRID_GridFor(const VEC3* min, const VEC3* max) {
  return (max->x - min->x <= DYNAGRID_FINE_CELL && max->z - min->z <= DYNAGRID_FINE_CELL) ? 0 : 1;
}
