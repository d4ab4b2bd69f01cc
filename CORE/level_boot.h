// Level boot: brings the whole module up for the one level of this build, between the start-up
// and the first frame. The level archive is loaded under the power lock, the launcher's start
// handshake follows, graphics start with the level's display-list size, the animation cache
// pools are sized for the level, every subsystem is set up in a fixed order, the level's content
// is loaded and game state 1 is requested. The tables are indexed by level number so that every
// build shares them.
#pragma once
#include <cstdint>

// 1 when the level archive was loaded, else 0; every step runs in either case. Called once, with
// the power lock held.
int32_t GAME_BootLevel();
// The level-specific resets of the boot: tallies, level entry and continue point, the world and
// sky matrices, the enabled input and the launcher's callbacks.
void LEVEL_BootReset();

// Bytes of one display-list buffer for a level.
uint32_t LEVEL_GetDisplayListSize(int32_t level);
// The animation cache pool classes of a level: `*count` pairs {key caches per block, blocks}.
const uint32_t* LEVEL_GetAnimPoolClasses(int32_t level, uint32_t* count);
