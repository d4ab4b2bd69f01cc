// The DynaGrid: the two grids of the level (0 fine, 8-unit cells; 1 coarse, the level's cell
// size) and the candidate buffer that the collision queries share. Built once at level load,
// emptied at every level start.
#pragma once
#include <cstdint>

#include "ENGINE/grid.h"

struct DynaGridState {
  Grid grids[2];
  uint8_t built;
  float coarseCellSize;
  GridHandle** candidates;    // the shared candidate buffer
  uint32_t candidateCapacity; // handles it can receive (it holds one pointer more)
};

extern DynaGridState DynaGrid;

// Fine cell size, and the widest box (x and z) that goes into the fine grid.
constexpr float DYNAGRID_FINE_CELL = 8.0f;

void DYNAGRID_Init(float coarseCellSize);
void DYNAGRID_Reset();
int32_t DYNAGRID_IsActive();
// Level bounds: the world mesh, every placed moby's grid box, tie and shrub boxes, grown by 1.
void DYNAGRID_ComputeBounds(VEC3* min, VEC3* max);
// Which grid a box belongs in: 0 when it spans at most 8 units in x and in z, else 1.
uint8_t DYNAGRID_GridFor(const VEC3* min, const VEC3* max);
