// Types that exist so that the level data can place or spawn mobys of their names: the companion
// robot's ship and head forms, a moby without behaviour, the crate crusher item, and the one-shot
// object that shows the crate crusher's help once no menu screen is open. (The companion's pack
// is MOBYS/CogsyPack.)
#pragma once
#include <cstdint>

#include "ENGINE/moby.h"

extern const MobyClass MatrixMoby_Class;
extern const MobyClass CogsyForShipAnim_Class;
extern const MobyClass CogsyHead_Class;
extern const MobyClass CrateCrusher_Class;
extern const MobyClass CrateCrusherHelp_Class;

constexpr Signature CRATECRUSHERHELP_NAME = 0x14845C97u;
constexpr int32_t CRATECRUSHERHELP_TEXT = -114;

// Spawns the help object when the level has its type; nothing otherwise.
void CrateCrusherHelp_Spawn();
void CrateCrusherHelp_Update(Moby* help, float dt);
