// The level that this build of the game module plays: fixed data of the build.
#pragma once
#include <cstdint>

constexpr int32_t GAME_LEVEL_NUMBER = 6;
constexpr char GAME_LEVEL_ARCHIVE[40] = "ART/LEVELS/level06/DATA/level06.mb.wad";
