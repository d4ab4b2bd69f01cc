// Flat 2-D grids over the level's x/z extent: the broad phase of collision for mobys, ties and
// shrubs. Each item sits in the one cell holding its box's centre, its box packed relative to the
// cell (x and z in cell/512 units from half a cell before the cell's low edge, y in extent/4096
// units from the grid's minimum). Fixed entries live in per-cell slot ranges counted at level
// load; moving objects link nodes of their own into cell lists. Queries write candidate handles.
#pragma once
#include <cstddef>
#include <cstdint>

#include "ENGINE/grid_handle.h"
#include "SHARED/maths.h"

struct GridNode;

struct GridCell {
  GridNode* head;       // first node of the cell's list, null when empty
  uint16_t firstSlot;   // first slot of the cell's range in the entry array
  uint16_t used;        // used slots (during the counting pass: slots reserved)
};
static_assert(sizeof(GridCell) == 8 && offsetof(GridCell, firstSlot) == 4 && offsetof(GridCell, used) == 6);

// A fixed slot in a cell's range.
struct GridEntry {
  uint32_t packedMin;
  uint32_t packedMax;
  uint16_t flags;
  uint16_t cell;        // index of the owning cell, stamped at set-up
  GridHandle* handle;   // the owner's handle
};
static_assert(sizeof(GridEntry) == 16 && offsetof(GridEntry, flags) == 8 && offsetof(GridEntry, handle) == 12);

// A node owned by a moving object, linked into one cell's list. The cell's head pointer and the
// node's next pointer both come first, so `prev` may point at either and unlinking writes the same
// field. prev is null while the node is in no list.
struct GridNode {
  GridNode* next;
  uint32_t packedMin;
  uint32_t packedMax;
  GridHandle handle;    // index = the node's grid flags
  void* prev;           // previous node, or the cell when first, or null when unlinked
};
static_assert(sizeof(GridNode) == 24 && offsetof(GridNode, handle) == 12 && offsetof(GridNode, prev) == 20);

struct Grid {
  int32_t nx, nz;          // columns along x, rows along z
  VEC3 min, max, extent;
  float cellX, cellZ;
  float invCellX, invCellZ;
  float halfInvCellX, halfInvCellZ;
  float scaleX, scaleY, scaleZ;           // 512 / cell x, 4096 / extent y, 512 / cell z
  float invScaleX, invScaleY, invScaleZ;  // their inverses
  float band;              // margin added to the height range
  GridCell* cells;         // nx * nz + 1 cells; the last is a sentinel closing the slot ranges
  GridEntry* entries;      // null when no slots were counted
};

// Packed box fields.
constexpr uint32_t GRID_PACK_X_MASK = 0x3FF;
constexpr uint32_t GRID_PACK_Z_SHIFT = 10;
constexpr uint32_t GRID_PACK_Y_SHIFT = 20;

// Set-up: bounds (grown by half a cell and half the band), cell counts and the scales.
void GRID_SetBounds(Grid* grid, const VEC3* min, const VEC3* max, float cellX, float cellZ, float band);
void GRID_Setup(Grid* grid, float band);
// Reserves weight slots in every cell a box can be stored in; gives weight x cells (0: none).
uint32_t GRID_CountBox(GridCell* cells, const Grid* grid, const VEC3* min, const VEC3* max, uint32_t weight);
// Lays the reserved slot ranges out in cell order and stamps each slot with its cell.
void GRID_SetupCells(Grid* grid, uint32_t total);
// Empties the grid: fixed-entry owners read GRID_NO_SLOT, nodes read unlinked.
void GRID_Clear(Grid* grid);
// Packs a box into its cell: 1 with the cell index and packed corners, 0 when it cannot be placed.
int32_t GRID_QuantiseBox(const Grid* grid, const VEC3* min, const VEC3* max, uint32_t* cell, uint32_t* packedMin,
                         uint32_t* packedMax);

// Fixed entries: 1 with the new slot in handle->index, 0 when the box cannot be placed or the
// cell's reserved slots are all used (handle untouched).
int32_t GRID_InsertBox(Grid* grid, GridHandle* handle, const VEC3* min, const VEC3* max, uint16_t flags);
void GRID_Remove(Grid* grid, uint16_t slot);
// Nodes: links an unlinked node at the head of its cell's list; 0 when it cannot be placed.
int32_t GRID_LinkBox(Grid* grid, GridNode* node, const VEC3* min, const VEC3* max, uint16_t flags);
// Takes a node out of its list (nothing when it is in none).
void GRID_Unlink(GridNode* node);

// Queries write the handles of the items whose boxes meet the query and whose (flags & mask) ==
// value into out, at most capacity of them (a query that fills out stops there), and give how
// many they wrote. Candidates are visited row by row in increasing z (a segment walks its rows in
// its own z direction), cells in increasing x.
uint32_t GRID_QueryBox(GridHandle** out, uint32_t capacity, const Grid* grid, const VEC3* min, const VEC3* max,
                       uint16_t mask, uint16_t value);
uint32_t GRID_QueryRay(GridHandle** out, uint32_t capacity, const Grid* grid, const VEC3* origin,
                       const VEC3* direction, uint16_t mask, uint16_t value, float length);
