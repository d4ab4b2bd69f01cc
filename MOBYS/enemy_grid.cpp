/*
 * Fills, flags and links a grid node that the caller owns. ENEMYGRID_InitNode has to come first,
 * because ENEMYGRID_Link itself sets only the handle's grid index, not its kind or owner.
 */
#include "MOBYS/enemy_grid.h"

#include <cstring>

#include "CORE/DynaGrid.h"
#include "ENGINE/grid_handle.h"
#include "ENGINE/moby.h"
#include "ENGINE/moby_services.h"

void ENEMYGRID_InitNode(GridNode* node, Moby* owner) {
  std::memset(node, 0, sizeof *node);
  node->handle.kind = OBJ_KIND_MOBY;
  node->handle.owner = owner;
}

uint16_t ENEMYGRID_Flags(const Moby* moby, uint16_t extra) {
  // Moby flag 0x8 comes out as bit 0x400, which the mask can also pass: flags 0x1028 with no form,
  // type or extra give 0x1421.
  uint16_t flags = uint16_t((moby->flags & 0x1420u) | 1u | extra);
  if (const MobyForm* form = MOBY_GetForm(moby)) {
    if (form->prims[0]) flags |= 0x80;
    if (form->prims[1]) flags |= 0x100;
    if (form->colMesh) flags |= 0x200;
  }
  if (moby->type && moby->type->kind == MOBY_KIND_ENEMY) flags |= 0x800;
  if (moby->flags & 0x8) flags |= 0x400;
  return flags;
}

void ENEMYGRID_Link(GridNode* node, Moby* moby, uint16_t extra) {
  // Both early returns leave the node as it was, an earlier link included.
  if (!DYNAGRID_IsActive()) return;
  VEC3 min, max;
  if (!MOBY_GetBounds(&min, &max, moby)) return;
  const uint16_t flags = ENEMYGRID_Flags(moby, extra);
  Grid* grid = &DynaGrid.grids[DYNAGRID_GridFor(&min, &max)];
  node->handle.grid = DYNAGRID_GridFor(&min, &max);
  GRID_LinkBox(grid, node, &min, &max, flags);
}

void ENEMYGRID_Unlink(GridNode* node) { GRID_Unlink(node); }
