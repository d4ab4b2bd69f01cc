/*
 * Files boxes under the x/z cell that holds their centre, and answers box and segment queries with
 * the handles of items whose packed boxes may meet the query. Set-up runs in a fixed order:
 * bounds, scales, a counting pass over zeroed cells, then the layout that turns the counts into
 * slot ranges. Fixed entries and linked nodes go through the same quantiser, so the queries
 * compare one packed format. A packed box can reach half a cell past its cell on each side, so the
 * queries widen their rows and columns to match.
 */
#include "ENGINE/grid.h"

#include <cmath>

#include "SHARED/error.h"

namespace {

constexpr const char* kPath = "ENGINE/grid";

// Float to int for grid coordinates, clamped far outside any grid so that boxes and segments
// reaching beyond it cannot overflow.
constexpr float kCoordLimit = 268435456.0f;  // 2^28
inline int32_t ToInt(float v) {
  if (!(v > -kCoordLimit)) return -int32_t(kCoordLimit);  // also NaN
  if (v > kCoordLimit) return int32_t(kCoordLimit);
  return int32_t(v);
}
inline int32_t FloorInt(float v) { return ToInt(std::floor(v)); }
inline int32_t CeilInt(float v) { return ToInt(std::ceil(v)); }
inline int32_t Clamp(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : v > hi ? hi : v; }

// x fills bits 0 to 9, z bits 10 to 19 and y bits 20 to 31. z is as wide as x, so one mask serves
// both, and y at the top needs none.
inline uint32_t PackX(uint32_t p) { return p & GRID_PACK_X_MASK; }
inline uint32_t PackZ(uint32_t p) { return (p >> GRID_PACK_Z_SHIFT) & GRID_PACK_X_MASK; }
inline uint32_t PackY(uint32_t p) { return p >> GRID_PACK_Y_SHIFT; }

// The box test of the box query on cell-relative limits.
struct BoxLimits {
  int32_t x0, x1, z0, z1, y0, y1;
};
inline bool PackedOverlaps(uint32_t pmin, uint32_t pmax, const BoxLimits& q) {
  // The casts keep the comparisons signed: a query that starts before the cell's packed range has
  // negative limits, which would turn huge as unsigned values. Equal limits count as overlap.
  return int32_t(PackX(pmin)) <= q.x1 && int32_t(PackX(pmax)) >= q.x0 && int32_t(PackZ(pmin)) <= q.z1 &&
         int32_t(PackZ(pmax)) >= q.z0 && int32_t(PackY(pmax)) >= q.y0 && int32_t(PackY(pmin)) <= q.y1;
}

}  // namespace

// Must run before GRID_Setup, which derives the extent and scales from the values stored here.
// With x from 0 to 64 and 8-unit cells, the grid runs from -4 to 68, giving 72 / 8 = 9 columns.
void GRID_SetBounds(Grid* grid, const VEC3* min, const VEC3* max, float cellX, float cellZ, float band) {
  grid->cellX = cellX;
  grid->cellZ = cellZ;
  grid->min = VEC3{min->x - cellX * 0.5f, min->y - band * 0.5f, min->z - cellZ * 0.5f};
  grid->max = VEC3{max->x + cellX * 0.5f, max->y + band * 0.5f, max->z + cellZ * 0.5f};
  grid->invCellX = 1.0f / cellX;
  grid->invCellZ = 1.0f / cellZ;
  int32_t nx = int32_t(std::ceil((grid->max.x - grid->min.x) / cellX));
  int32_t nz = int32_t(std::ceil((grid->max.z - grid->min.z) / cellZ));
  grid->nx = nx < 1 ? 1 : nx;
  grid->nz = nz < 1 ? 1 : nz;
}

void GRID_Setup(Grid* grid, float band) {
  grid->extent = V3Sub(grid->max, grid->min);
  // The halved inverses turn low + high straight into the centre's cell number in
  // GRID_QuantiseBox.
  grid->halfInvCellX = 0.5f * grid->invCellX;
  grid->halfInvCellZ = 0.5f * grid->invCellZ;
  grid->scaleX = 512.0f / grid->cellX;
  grid->scaleY = 4096.0f / grid->extent.y;
  grid->scaleZ = 512.0f / grid->cellZ;
  grid->invScaleX = grid->cellX / 512.0f;
  grid->invScaleY = grid->extent.y / 4096.0f;
  grid->invScaleZ = grid->cellZ / 512.0f;
  grid->band = band;
}

// Covers the cells under the box grown by 0.5 units, not just its centre's cell, and ignores
// height. With the grid minimum at -4 and 8-unit cells, x from 10 to 12 gives floor(13.5 / 8) = 1
// to floor(16.5 / 8) = 2, so two columns are reserved. Counts add up in used, so the cells must
// start zeroed.
uint32_t GRID_CountBox(GridCell* cells, const Grid* grid, const VEC3* min, const VEC3* max, uint32_t weight) {
  VEC3 rmin = V3Sub(*min, grid->min), rmax = V3Sub(*max, grid->min);
  int32_t c0 = FloorInt((rmin.x - 0.5f) / grid->cellX);
  int32_t c1 = FloorInt((rmax.x + 0.5f) / grid->cellX) + 1;
  int32_t r0 = FloorInt((rmin.z - 0.5f) / grid->cellZ);
  int32_t r1 = FloorInt((rmax.z + 0.5f) / grid->cellZ) + 1;
  if (c0 < 0) c0 = 0;
  if (r0 < 0) r0 = 0;
  if (c1 > grid->nx) c1 = grid->nx;
  if (r1 > grid->nz) r1 = grid->nz;
  // A box wholly outside the grid leaves an empty range after the clamps and reserves nothing.
  if (c0 >= c1 || r0 >= r1) return 0;
  for (int32_t r = r0; r < r1; ++r)
    for (int32_t c = c0; c < c1; ++c) cells[r * grid->nx + c].used = uint16_t(cells[r * grid->nx + c].used + weight);
  return weight * uint32_t((c1 - c0) * (r1 - r0));
}

// Running sum over the counts: 2, 0 and 3 reserved slots give first slots 0, 2 and 2. total must
// be the sum of what GRID_CountBox returned, and the entry array must hold that many. Each count
// is read before used is reset to mean occupied slots.
void GRID_SetupCells(Grid* grid, uint32_t total) {
  uint32_t cellCount = uint32_t(grid->nx * grid->nz);
  uint32_t slot = 0;
  for (uint32_t i = 0; i < cellCount; ++i) {
    GridCell& cell = grid->cells[i];
    uint32_t reserved = cell.used;
    cell.firstSlot = uint16_t(slot);
    // The stamp lets GRID_Remove find the cell from a slot number alone.
    for (uint32_t s = 0; s < reserved; ++s) grid->entries[slot + s].cell = uint16_t(i);
    cell.used = 0;
    cell.head = nullptr;
    slot += reserved;
  }
  // The sentinel gives the last real cell an end, since GRID_InsertBox reads the first slot of
  // cell c + 1.
  grid->cells[cellCount].firstSlot = uint16_t(total);
  grid->cells[cellCount].used = 0;
  grid->cells[cellCount].head = nullptr;
}

// Keeps the slot ranges and cell stamps, so items can be inserted again without a new count. It
// writes to the stored handles and nodes, so their owners must still exist.
void GRID_Clear(Grid* grid) {
  if (!grid->cells) return;
  uint32_t cellCount = uint32_t(grid->nx * grid->nz);
  for (uint32_t i = 0; i < cellCount; ++i) {
    GridCell& cell = grid->cells[i];
    for (uint32_t s = 0; s < cell.used; ++s) grid->entries[cell.firstSlot + s].handle->index = GRID_NO_SLOT;
    for (GridNode* node = cell.head; node; node = node->next) node->prev = nullptr;
    cell.used = 0;
    cell.head = nullptr;
  }
}

// The outputs are written only on success. Callers that pass a node's own fields therefore keep
// the old packing when the box is refused.
int32_t GRID_QuantiseBox(const Grid* grid, const VEC3* min, const VEC3* max, uint32_t* cell, uint32_t* packedMin,
                         uint32_t* packedMax) {
  VEC3 rmin = V3Sub(*min, grid->min), rmax = V3Sub(*max, grid->min);
  // Written as negated tests so that NaN heights are refused too. A box that only touches the
  // bottom or top of the height range is also refused.
  if (!(rmin.y < grid->extent.y) || !(rmax.y > 0.0f)) return 0;
  int32_t column = FloorInt((rmin.x + rmax.x) * grid->halfInvCellX);
  int32_t row = FloorInt((rmin.z + rmax.z) * grid->halfInvCellZ);
  if (column < 0 || column > grid->nx - 1 || row < 0 || row > grid->nz - 1) return 0;
  // Packed zero lies half a cell before the cell's low edge, so 1024 units span two cell widths.
  // Column 1 of 8-unit cells starts at 512 units and packs from 256.
  int32_t baseX = 512 * column - 256, baseZ = 512 * row - 256;
  // Low sides round down and high sides up, so packing never shrinks a box within the range; the
  // clamp cuts what lies beyond. At 64 units per world unit, offsets 14 to 16 in column 1 become
  // 896 - 256 = 640 and 1024 - 256 = 768.
  int32_t x0 = Clamp(FloorInt(rmin.x * grid->scaleX) - baseX, 0, 1023);
  int32_t x1 = Clamp(CeilInt(rmax.x * grid->scaleX) - baseX, 0, 1023);
  int32_t z0 = Clamp(FloorInt(rmin.z * grid->scaleZ) - baseZ, 0, 1023);
  int32_t z1 = Clamp(CeilInt(rmax.z * grid->scaleZ) - baseZ, 0, 1023);
  int32_t y0 = Clamp(FloorInt(rmin.y * grid->scaleY), 0, 4095);
  int32_t y1 = Clamp(CeilInt(rmax.y * grid->scaleY), 0, 4095);
  *cell = uint32_t(grid->nx * row + column);
  *packedMin = uint32_t(x0) | uint32_t(z0) << GRID_PACK_Z_SHIFT | uint32_t(y0) << GRID_PACK_Y_SHIFT;
  *packedMax = uint32_t(x1) | uint32_t(z1) << GRID_PACK_Z_SHIFT | uint32_t(y1) << GRID_PACK_Y_SHIFT;
  return 1;
}

// The entry keeps a pointer to the handle, so the handle must stay at its address until removed or
// cleared. With no slots reserved the full test returns first, and a null entry array is never
// touched.
int32_t GRID_InsertBox(Grid* grid, GridHandle* handle, const VEC3* min, const VEC3* max, uint16_t flags) {
  uint32_t c, pmin, pmax;
  if (!grid->cells || !GRID_QuantiseBox(grid, min, max, &c, &pmin, &pmax)) return 0;
  GridCell& cell = grid->cells[c];
  uint32_t reserved = uint32_t(grid->cells[c + 1].firstSlot) - cell.firstSlot;
  if (cell.used >= reserved) {
    // Only the slots counted at level load exist; a box placed where nothing was counted for
    // it would overwrite the next cell's entries.
    ERR_SetContext(ERR_WARNING, "GRID_InsertBox", kPath, __LINE__, "");
    ERR_Report("Grid cell %u is full (%u slots reserved).", c, reserved);
    return 0;
  }
  uint32_t slot = cell.firstSlot + cell.used;
  handle->index = uint16_t(slot);
  GridEntry& e = grid->entries[slot];
  e.packedMin = pmin;
  e.packedMax = pmax;
  e.flags = flags;
  e.handle = handle;
  ++cell.used;
  return 1;
}

// Fills the hole with the cell's last entry, so used slots stay contiguous from firstSlot as the
// queries expect. slot must lie within the entry array, because its stamp is read first. The
// removed owner's handle is not written.
void GRID_Remove(Grid* grid, uint16_t slot) {
  GridEntry& e = grid->entries[slot];
  GridCell& cell = grid->cells[e.cell];
  uint32_t last = uint32_t(cell.firstSlot) + cell.used - 1;
  // The empty test comes first because last wraps round when used and firstSlot are both zero.
  if (cell.used == 0 || slot < cell.firstSlot || slot > last) return;  // not a used slot
  if (slot != last) {
    GridEntry& moved = grid->entries[last];
    // The cell stamp is not copied, as both slots belong to the same cell.
    e.packedMin = moved.packedMin;
    e.packedMax = moved.packedMax;
    e.flags = moved.flags;
    e.handle = moved.handle;
    // The moved owner must learn its new slot, or its next removal would name the wrong entry.
    e.handle->index = slot;
  }
  --cell.used;
}

void GRID_Unlink(GridNode* node) {
  if (!node->prev) return;
  // For the first node this write lands on the cell's head, so no separate case is needed. The
  // node's own next is left stale; a null prev is what marks it unlinked.
  static_cast<GridNode*>(node->prev)->next = node->next;  // a cell's head is laid out as a next
  if (node->next) node->next->prev = node->prev;
  node->prev = nullptr;
}

// The node's prev must be null or valid beforehand, since unlinking reads it. A refused box leaves
// the node in no list, not in its former cell.
int32_t GRID_LinkBox(Grid* grid, GridNode* node, const VEC3* min, const VEC3* max, uint16_t flags) {
  uint32_t c;
  if (!grid->cells) return 0;
  GRID_Unlink(node);  // a node is in one list at most
  if (!GRID_QuantiseBox(grid, min, max, &c, &node->packedMin, &node->packedMax)) return 0;
  GridCell& cell = grid->cells[c];
  node->handle.index = flags;
  node->prev = &cell;
  node->next = cell.head;
  if (cell.head) cell.head->prev = node;
  cell.head = node;
  return 1;
}

uint32_t GRID_QueryBox(GridHandle** out, uint32_t capacity, const Grid* grid, const VEC3* min, const VEC3* max,
                       uint16_t mask, uint16_t value) {
  if (!grid->cells || capacity == 0) return 0;
  BoxLimits q;
  q.y0 = FloorInt((min->y - grid->min.y) * grid->scaleY);
  if (q.y0 >= 4096) return 0;
  q.y1 = CeilInt((max->y - grid->min.y) * grid->scaleY);
  if (q.y1 < 0) return 0;
  // Adding 256 moves to units in which subtracting 512 * col gives the cell's packed coordinate
  // directly.
  int32_t X0 = FloorInt((min->x - grid->min.x) * grid->scaleX) + 256;
  int32_t X1 = CeilInt((max->x - grid->min.x) * grid->scaleX) + 256;
  int32_t Z0 = FloorInt((min->z - grid->min.z) * grid->scaleZ) + 256;
  int32_t Z1 = CeilInt((max->z - grid->min.z) * grid->scaleZ) + 256;
  // A cell's boxes reach 1024 units from 512 * col, so the search starts one column early. For x
  // from 12 to 13 with the minimum at -4, the limits are 1280 and 1344, giving columns 1 to 2. The
  // shifts round negative values down.
  int32_t c0 = (X0 >> 9) - 1, c1 = X1 >> 9, r0 = (Z0 >> 9) - 1, r1 = Z1 >> 9;
  // Must precede the clamps, which would otherwise pull a query outside the grid onto its edge
  // cells.
  if (c0 > grid->nx - 1 || c1 < 0 || r0 > grid->nz - 1 || r1 < 0) return 0;
  c0 = Clamp(c0, 0, grid->nx - 1);
  c1 = Clamp(c1, 0, grid->nx - 1);
  r0 = Clamp(r0, 0, grid->nz - 1);
  r1 = Clamp(r1, 0, grid->nz - 1);
  uint32_t n = 0;
  for (int32_t row = r0; row <= r1; ++row) {
    q.z0 = Z0 - 512 * row;
    q.z1 = Z1 - 512 * row;
    for (int32_t col = c0; col <= c1; ++col) {
      q.x0 = X0 - 512 * col;
      q.x1 = X1 - 512 * col;
      const GridCell& cell = grid->cells[row * grid->nx + col];
      const GridEntry* e = grid->entries + cell.firstSlot;
      for (uint32_t s = 0; s < cell.used; ++s, ++e) {
        // The handle is stored first and n advances only on a match, so a rejected one is
        // overwritten by the next. Returning at capacity keeps out[n] within the array.
        out[n] = e->handle;
        n += PackedOverlaps(e->packedMin, e->packedMax, q) && (e->flags & mask) == value;
        if (n == capacity) return n;
      }
      for (GridNode* node = cell.head; node; node = node->next) {
        out[n] = &node->handle;
        n += PackedOverlaps(node->packedMin, node->packedMax, q) && (node->handle.index & mask) == value;
        if (n == capacity) return n;
      }
    }
  }
  return n;
}

namespace {

// The segment's slab test against one packed box of cell (col, row); A is the segment's start
// relative to the grid minimum.
struct RaySlabs {
  VEC3 a;
  // sy and sz mirror y and z so the direction counts as positive; ax, ay and az are its
  // magnitudes, and lx is the segment's run along x.
  float sy, sz, ax, ay, az, lx;
};
inline bool SegmentMeetsPacked(const Grid* grid, const RaySlabs& r, int32_t col, int32_t row, uint32_t pmin,
                               uint32_t pmax) {
  float bx = float(col * 512 - 256), bz = float(row * 512 - 256);
  float x0 = (bx + float(PackX(pmin))) * grid->invScaleX, x1 = (bx + float(PackX(pmax))) * grid->invScaleX;
  float z0 = (bz + float(PackZ(pmin))) * grid->invScaleZ, z1 = (bz + float(PackZ(pmax))) * grid->invScaleZ;
  float y0 = float(PackY(pmin)) * grid->invScaleY, y1 = float(PackY(pmax)) * grid->invScaleY;
  float mx = (x0 + x1) * 0.5f - r.a.x, hx = (x1 - x0) * 0.5f;
  float my = ((y0 + y1) * 0.5f - r.a.y) * r.sy, hy = (y1 - y0) * 0.5f;
  float mz = ((z0 + z1) * 0.5f - r.a.z) * r.sz, hz = (z1 - z0) * 0.5f;
  // The slab limits are compared without dividing: each step multiplies by the magnitudes still
  // missing, so the final limits are distances along the segment times ax * ay * az. The factors
  // are positive, so the order of the limits holds.
  float lo1 = std::fmax((mx - hx) * r.ay, 0.0f);
  float hi1 = r.ay * std::fmin(mx + hx, r.lx);
  float lo2 = std::fmax((my - hy) * r.ax, lo1);
  float hi2 = std::fmin((my + hy) * r.ax, hi1);
  float axay = r.ax * r.ay;
  float lo3 = std::fmax((mz - hz) * axay, r.az * lo2);
  float hi3 = std::fmin((mz + hz) * axay, r.az * hi2);
  // The margin is absolute while the products shrink with the direction's components, so a nearly
  // axis-parallel segment also keeps boxes it passes by. The results are candidates.
  return 2.0f * lo3 <= 2.0f * hi3 + 0x1p-11f;
}

}  // namespace

uint32_t GRID_QueryRay(GridHandle** out, uint32_t capacity, const Grid* grid, const VEC3* origin,
                       const VEC3* direction, uint16_t mask, uint16_t value, float length) {
  if (!grid->cells || capacity == 0) return 0;
  VEC3 a = *origin, d = *direction;
  VEC3 b = V3MulAdd(a, d, length);
  // Turning the segment to run towards +x keeps columns ascending and makes opposite segments walk
  // the same cells.
  if (d.x < 0.0f) {
    VEC3 t = a;
    a = b;
    b = t;
    d = V3Scale(d, -1.0f);
  }
  a = V3Sub(a, grid->min);
  b = V3Sub(b, grid->min);
  RaySlabs r;
  r.a = a;
  r.sy = d.y < 0.0f ? -1.0f : 1.0f;
  r.sz = d.z < 0.0f ? -1.0f : 1.0f;
  // A zero component would wipe out the other axes' limits, which are multiplied by it.
  r.ax = std::fmax(d.x, 1e-6f);
  r.ay = std::fmax(std::fabs(d.y), 1e-6f);
  r.az = std::fmax(std::fabs(d.z), 1e-6f);
  r.lx = r.ax * length;

  int32_t rowFrom, rowTo, rowStep;
  if (d.z < 0.0f) {
    // Row r holds boxes from 512 * r - 256 to 512 * r + 768, hence the offsets of 256. At 608
    // units, (608 - 256) >> 9 = 0 and (608 + 256) >> 9 = 1, so rows 0 and 1 are searched.
    rowFrom = (FloorInt(a.z * grid->scaleZ) + 256) >> 9;
    rowTo = (CeilInt(b.z * grid->scaleZ) - 256) >> 9;
    rowStep = -1;
    if (rowTo > grid->nz - 1 || rowFrom < 0) return 0;
  } else {
    rowFrom = (FloorInt(a.z * grid->scaleZ) - 256) >> 9;
    rowTo = (CeilInt(b.z * grid->scaleZ) + 256) >> 9;
    rowStep = 1;
    if (rowFrom > grid->nz - 1 || rowTo < 0) return 0;
  }
  rowFrom = Clamp(rowFrom, 0, grid->nz - 1);
  rowTo = Clamp(rowTo, 0, grid->nz - 1);

  uint32_t n = 0;
  for (int32_t row = rowFrom;; row += rowStep) {
    float x0 = a.x, x1 = b.x;
    // For falling or nearly level z the whole x run is scanned in each row, which visits more
    // cells but loses none.
    if (!(d.z < 1e-4f)) {
      // Where the segment runs through the z band that objects of this row can reach.
      float bandLo = float(row * 512 - 256) * grid->invScaleZ;
      float bandHi = float(row * 512 + 768) * grid->invScaleZ;
      float t0 = std::fmin(std::fmax((bandLo - a.z) / d.z, 0.0f), length);
      float t1 = std::fmin(std::fmax((bandHi - a.z) / d.z, 0.0f), length);
      x0 = a.x + d.x * t0;
      x1 = a.x + d.x * t1;
    }
    int32_t c0 = (FloorInt(x0 * grid->scaleX) - 256) >> 9;
    int32_t c1 = (CeilInt(x1 * grid->scaleX) + 256) >> 9;
    // x0 never falls from one row to the next, so no later row can come back into the grid. A
    // negative c1 only skips the row, since the segment may still enter.
    if (c0 >= grid->nx) break;
    if (c1 >= 0) {
      c0 = Clamp(c0, 0, grid->nx - 1);
      c1 = Clamp(c1, 0, grid->nx - 1);
      for (int32_t col = c0; col <= c1; ++col) {
        const GridCell& cell = grid->cells[row * grid->nx + col];
        // Nodes come before entries here, the reverse of GRID_QueryBox, and the tests pin both
        // orders.
        for (GridNode* node = cell.head; node; node = node->next) {
          if ((node->handle.index & mask) != value) continue;
          out[n] = &node->handle;
          n += SegmentMeetsPacked(grid, r, col, row, node->packedMin, node->packedMax);
          if (n == capacity) return n;
        }
        const GridEntry* e = grid->entries + cell.firstSlot;
        for (uint32_t s = 0; s < cell.used; ++s, ++e) {
          if ((e->flags & mask) != value) continue;
          out[n] = e->handle;
          n += SegmentMeetsPacked(grid, r, col, row, e->packedMin, e->packedMax);
          if (n == capacity) return n;
        }
      }
    }
    if (row == rowTo) break;
  }
  return n;
}
