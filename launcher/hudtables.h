// The HUD tables the launcher owns in system memory: the glyph tables of the two fonts, read
// from the disc, and the level-name tables and system dialogue block the game fills whenever it
// loads a language.
#pragma once
#include <cstdint>
#include <string>

#include "CORE/launch.h"
#include "tools/wadhost/wadhost.h"

#define LAUNCHER_GLYPH_FILE0 "disc0:/PSP_GAME/USRDIR/CODE/HUD/DATA/FONT0.GLY"
#define LAUNCHER_GLYPH_FILE1 "disc0:/PSP_GAME/USRDIR/CODE/HUD/DATA/FONT1.GLY"
constexpr uint32_t LAUNCHER_NAME_TABLE_BYTES = 11 * 64, LAUNCHER_DIALOG_BYTES = 0x4600;

// Sets +436 and +440 (0 for a font whose table is missing or damaged; `why` says which) and
// allocates and clears +444, +448 and +452. False when memory ran out.
bool LAUNCHER_LoadHudTables(LauncherBlock* block, const WadHostMemory& memory, std::string* why);
