// The collision-grid entry that an enemy keeps at the head of its private block, so that shots
// and other queries find it: linked into the fine grid when its box spans at most 8 units in x
// and z, else into the coarse one, with the flags the moby's state and form give.
#pragma once
#include <cstdint>

#include "ENGINE/grid.h"

struct Moby;

// The standard grid flags of a moby entry: its flags' 0x1420 bits, its form's collision records,
// the enemy kind and flag 8, with the base bits `extra` (1 is always set).
uint16_t ENEMYGRID_Flags(const Moby* moby, uint16_t extra);
// Makes the node a moby entry of its owner, linked nowhere.
void ENEMYGRID_InitNode(GridNode* node, Moby* owner);
// (Re-)links the node at the moby's current bounds with its standard flags plus extra; nothing
// while the level's grids are not built or the moby has no bounds.
void ENEMYGRID_Link(GridNode* node, Moby* moby, uint16_t extra);
void ENEMYGRID_Unlink(GridNode* node);
