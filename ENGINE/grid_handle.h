// The handle by which the spatial grids know an object, and the kinds of object the collision
// code tells apart. A handle is part of its owner (a moby's collision node, a tie or shrub
// instance, a breakable's record); grid queries hand back pointers to handles.
#pragma once
#include <cstddef>
#include <cstdint>

enum {
  OBJ_KIND_NONE = 0,
  OBJ_KIND_WORLD = 1,  // the world collision mesh (collision results only)
  OBJ_KIND_MOBY = 2,
  OBJ_KIND_TIE = 3,
  OBJ_KIND_SHRUB = 4,
};

// Slot index of a fixed entry owner that holds no slot.
constexpr uint16_t GRID_NO_SLOT = 0xFFFF;

struct GridHandle {
  // For a node: its grid flags. For the owner of a fixed entry: its slot index in the entry
  // array, GRID_NO_SLOT when it holds none.
  uint16_t index;
  uint8_t kind;  // OBJ_KIND_MOBY, OBJ_KIND_TIE or OBJ_KIND_SHRUB
  uint8_t grid;  // 0 fine grid, 1 coarse grid
  void* owner;   // the object the handle stands for
};

static_assert(sizeof(GridHandle) == 8);
static_assert(offsetof(GridHandle, index) == 0 && offsetof(GridHandle, kind) == 2);
static_assert(offsetof(GridHandle, grid) == 3 && offsetof(GridHandle, owner) == 4);
